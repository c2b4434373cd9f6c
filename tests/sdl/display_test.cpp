// The window's picture: first size, the 4:3 rectangle, the whole-multiple
// prescale, and what the renderer actually draws (dummy video, software
// renderer).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "host/sdl/display.h"

namespace {

TEST(DisplayGeometry, FirstWindowIsTheLargestWholeMultipleInFourFifthsOfTheDesktop) {
    const struct {
        int w, h, scale;
    } cases[] = {
        {1920, 1080, 1}, {1920, 1200, 1}, {2880, 1800, 2}, {2560, 1440, 2}, {3840, 2160, 3},
        {5120, 2880, 4}, {1024, 768, 1},  {640, 480, 1},   {3000, 1400, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(FirstWindowScale(c.w, c.h), c.scale);
    }
}

TEST(DisplayGeometry, AspectRectIsCentredFourByThree) {
    const struct {
        int w, h;
        SDL_Rect r;
    } cases[] = {
        {720, 540, {0, 0, 720, 540}},     {1920, 1080, {240, 0, 1440, 1080}},
        {800, 800, {0, 100, 800, 600}},   {1441, 1080, {0, 0, 1440, 1080}},
        {1000, 541, {139, 0, 721, 541}},  {641, 480, {0, 0, 640, 480}},
        {1, 1, {0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const SDL_Rect r = AspectRect(c.w, c.h);
        EXPECT_EQ(r.x, c.r.x);
        EXPECT_EQ(r.y, c.r.y);
        EXPECT_EQ(r.w, c.r.w);
        EXPECT_EQ(r.h, c.r.h);
    }
}

TEST(DisplayGeometry, PrescaleReachesTheTargetWithinTheTextureLimit) {
    const struct {
        int native, target, max, k;
    } cases[] = {
        {400, 540, 0, 2},   {720, 720, 0, 1},   {720, 1440, 0, 2},   {720, 1441, 0, 3},
        {400, 1080, 0, 3},  {200, 1080, 0, 6},  {480, 480, 0, 1},    {720, 100, 0, 1},
        {720, 8000, 4096, 5}, {720, 8000, 500, 1}, {0, 540, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.native) + " to " + std::to_string(c.target));
        EXPECT_EQ(PrescaleFactor(c.native, c.target, c.max), c.k);
    }
}

// A picture of 8 x 8 even blocks, each of its own colour.
Picture Blocks(int w, int h) {
    Picture p;
    p.width = w;
    p.height = h;
    p.pixels.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t bx = static_cast<uint32_t>(x * 8 / w), by = static_cast<uint32_t>(y * 8 / h);
            p.pixels[static_cast<size_t>(y) * w + x] = (bx * 32 + 16) << 16 | (by * 32 + 16) << 8 | ((bx ^ by) & 1) * 200;
        }
    return p;
}

class DisplayRender : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        std::string error;
        ASSERT_TRUE(OpenDisplay(d_, error)) << error;
    }
    void TearDown() override {
        CloseDisplay(d_);
        SDL_Quit();
    }
    void Resize(int w, int h) {
        SDL_SetWindowSize(d_.window, w, h);
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    // What the last present left in the window.
    std::vector<uint32_t> Read(int& w, int& h) {
        SDL_GetRendererOutputSize(d_.renderer, &w, &h);
        std::vector<uint32_t> px(static_cast<size_t>(w) * h);
        EXPECT_EQ(SDL_RenderReadPixels(d_.renderer, nullptr, SDL_PIXELFORMAT_RGB888, px.data(), w * 4), 0)
            << SDL_GetError();
        for (uint32_t& p : px) p &= 0xFFFFFF;
        return px;
    }
    Display d_;
};

TEST_F(DisplayRender, FirstSizeIsTheBaseAndThePictureFillsIt) {
    int w, h;
    SDL_GetWindowSize(d_.window, &w, &h);
    EXPECT_EQ(w % BaseWidth, 0);
    EXPECT_EQ(w / BaseWidth * BaseHeight, h);
}

// Pictures of every mode come and go in a window of fixed size: the window
// keeps its size and each is drawn into the 4:3 rectangle.
TEST_F(DisplayRender, EveryModeIsLetterboxedFourByThreeWithSharpEdges) {
    const struct {
        int w, h;
    } natives[] = {{720, 400}, {320, 200}, {640, 480}};
    const struct {
        int w, h;
    } windows[] = {{960, 540}, {720, 700}, {1000, 750}};
    for (const auto& win : windows) {
        Resize(win.w, win.h);
        for (const auto& n : natives) {
            SCOPED_TRACE(std::to_string(n.w) + "x" + std::to_string(n.h) + " in " + std::to_string(win.w) + "x" +
                         std::to_string(win.h));
            const Picture pic = Blocks(n.w, n.h);
            ShowPicture(d_, pic);
            int ow, oh;
            const std::vector<uint32_t> out = Read(ow, oh);
            ASSERT_EQ(ow, win.w);
            ASSERT_EQ(oh, win.h);
            const SDL_Rect r = AspectRect(ow, oh);
            auto at = [&](int x, int y) { return out[static_cast<size_t>(y) * ow + x]; };
            // The bars stay black.
            if (r.x > 0) {
                EXPECT_EQ(at(r.x / 2, oh / 2), 0u);
            }
            if (r.y > 0) {
                EXPECT_EQ(at(ow / 2, r.y / 2), 0u);
            }
            // Each block shows its own colour at its centre.
            for (int by = 0; by < 8; ++by)
                for (int bx = 0; bx < 8; ++bx) {
                    const int x = r.x + (2 * bx + 1) * r.w / 16, y = r.y + (2 * by + 1) * r.h / 16;
                    EXPECT_EQ(at(x, y), pic.pixels[static_cast<size_t>((2 * by + 1) * n.h / 16) * n.w +
                                                   (2 * bx + 1) * n.w / 16]);
                }
            // Along a column through the block centres, every edge between two
            // blocks is at most one blended row: smooth, not smeared.
            for (int bx = 0; bx < 8; ++bx) {
                const int x = r.x + (2 * bx + 1) * r.w / 16;
                int blended = 0;
                for (int y = r.y + 1; y < r.y + r.h - 1; ++y) {
                    const bool mixed = at(x, y) != at(x, y - 1) && at(x, y) != at(x, y + 1);
                    blended = mixed ? blended + 1 : 0;
                    EXPECT_LE(blended, 1) << "row " << y;
                }
            }
        }
    }
}

}  // namespace
