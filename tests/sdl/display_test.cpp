// The window's picture: first size, the 4:3 rectangle, the whole-multiple
// prescale, and what the renderer actually draws (dummy video, software
// renderer).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/sdl/display.h"

namespace {

TEST(DisplayGeometry, FirstWindowShowsTheTextRowsWholeWhereItFits) {
    const struct {
        int w, h;
        SDL_Point size;
    } cases[] = {
        {1920, 1080, {1067, 800}}, {1920, 1200, {1067, 800}}, {2560, 1440, {1067, 800}},
        {2880, 1800, {1600, 1200}}, {3840, 2160, {2133, 1600}}, {5120, 2880, {2667, 2000}},
        // Too little room for 800 rows, or for their width: the base size.
        {1366, 768, {720, 540}},   {1024, 768, {720, 540}},   {1280, 1024, {720, 540}},
        {640, 480, {720, 540}},    {3000, 1400, {1067, 800}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const SDL_Point size = FirstWindowSize(c.w, c.h);
        EXPECT_EQ(size.x, c.size.x);
        EXPECT_EQ(size.y, c.size.y);
        // It is the 4:3 rectangle itself, and where it is more than the base
        // size every text row is shown as whole rows, none blended.
        const SDL_Rect r = AspectRect(size.x, size.y);
        EXPECT_EQ(r.w, size.x);
        EXPECT_EQ(r.h, size.y);
        if (size.y == BaseHeight) continue;
        std::vector<ScaleTap> taps;
        BuildScaleTaps(taps, 400, size.y, PrescaleFactor(400, size.y, 0));
        for (const ScaleTap& t : taps) ASSERT_EQ(t.w, 0);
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

class DisplayRender : public ::testing::TestWithParam<DrawPath> {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        std::string error;
        ASSERT_TRUE(OpenDisplay(d_, GetParam(), error)) << error;
        ASSERT_EQ(d_.path, GetParam());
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
    // Shows a copy: the display takes the storage of what it is given.
    void Show(const Picture& p) {
        Picture copy = p;
        ShowPicture(d_, copy);
    }
    // What the last present left in the window.
    std::vector<uint32_t> Read(int& w, int& h) {
        std::vector<uint32_t> px;
        if (d_.path == DrawPath::Surface) {
            SDL_Surface* s = SDL_GetWindowSurface(d_.window);
            EXPECT_NE(s, nullptr);
            EXPECT_EQ(s->format->format, SDL_PIXELFORMAT_RGB888);
            w = s->w;
            h = s->h;
            px.resize(static_cast<size_t>(w) * h);
            for (int y = 0; y < h; ++y)
                std::memcpy(px.data() + static_cast<size_t>(y) * w, static_cast<uint8_t*>(s->pixels) + y * s->pitch,
                            static_cast<size_t>(w) * 4);
        } else {
            SDL_GetRendererOutputSize(d_.renderer, &w, &h);
            px.resize(static_cast<size_t>(w) * h);
            EXPECT_EQ(SDL_RenderReadPixels(d_.renderer, nullptr, SDL_PIXELFORMAT_RGB888, px.data(), w * 4), 0)
                << SDL_GetError();
        }
        for (uint32_t& p : px) p &= 0xFFFFFF;
        return px;
    }
    Display d_;
};

INSTANTIATE_TEST_SUITE_P(BothPaths, DisplayRender, ::testing::Values(DrawPath::Surface, DrawPath::Renderer),
                         [](const auto& info) { return info.param == DrawPath::Surface ? "Surface" : "Renderer"; });

TEST_P(DisplayRender, FirstSizeIsTheFirstWindowSizeOfTheDesktopAndBlack) {
    SDL_Rect usable;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
    const SDL_Point first = FirstWindowSize(usable.w, usable.h);
    int w, h;
    SDL_GetWindowSize(d_.window, &w, &h);
    EXPECT_EQ(w, first.x);
    EXPECT_EQ(h, first.y);
    const std::vector<uint32_t> out = Read(w, h);
    EXPECT_EQ(std::count(out.begin(), out.end(), 0u), static_cast<long>(out.size()));
}

// Pictures of every mode come and go in a window of fixed size: the window
// keeps its size and each is drawn into the 4:3 rectangle.
TEST_P(DisplayRender, EveryModeIsLetterboxedFourByThreeWithSharpEdges) {
    const struct {
        int w, h;
    } natives[] = {{720, 400}, {320, 200}, {640, 480}};
    const struct {
        int w, h;
    } windows[] = {{960, 540}, {720, 700}, {1000, 750}, {1067, 800}};
    for (const auto& win : windows) {
        Resize(win.w, win.h);
        for (const auto& n : natives) {
            SCOPED_TRACE(std::to_string(n.w) + "x" + std::to_string(n.h) + " in " + std::to_string(win.w) + "x" +
                         std::to_string(win.h));
            const Picture pic = Blocks(n.w, n.h);
            Show(pic);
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

// A text-like picture: 9x16 cells, each a glyph of a few strokes in one of a
// few colour pairs, with blank rows among them; `seed` picks the cells.
Picture TextLike(int w, int h, uint32_t seed) {
    Picture p;
    p.width = w;
    p.height = h;
    p.pixels.resize(static_cast<size_t>(w) * h);
    const uint32_t colours[] = {0x000000, 0xAAAAAA, 0x0000AA, 0xFFFF55, 0xAA0000, 0x55FFFF};
    for (int cy = 0; cy * 16 < h; ++cy)
        for (int cx = 0; cx * 9 < w; ++cx) {
            uint32_t x = seed * 2654435761u ^ static_cast<uint32_t>(cy * 131 + cx) * 40503u;
            x ^= x >> 13;
            x *= 0x5bd1e995u;
            x ^= x >> 15;
            const bool blank = cy % 5 == 2 || x % 7 == 0;
            const uint32_t fg = colours[x % 6], bg = colours[(x >> 8) % 3];
            for (int y = cy * 16; y < std::min(h, cy * 16 + 16); ++y)
                for (int px = cx * 9; px < std::min(w, cx * 9 + 9); ++px) {
                    const bool ink = !blank && ((px - cx * 9 + (y - cy * 16) * (x >> 20)) % 5 < 2);
                    p.pixels[static_cast<size_t>(y) * w + px] = ink ? fg : bg;
                }
        }
    return p;
}

// The same picture moved up by `rows` (down when negative), the rows coming in
// from `fresh`.
Picture Scrolled(const Picture& p, int rows, const Picture& fresh) {
    Picture q = p;
    for (int y = 0; y < p.height; ++y) {
        const int from = y + rows;
        const Picture& src = from >= 0 && from < p.height ? p : fresh;
        const int row = from >= 0 && from < p.height ? from : (from + p.height) % p.height;
        std::memcpy(q.pixels.data() + static_cast<size_t>(y) * p.width,
                    src.pixels.data() + static_cast<size_t>(row) * p.width, static_cast<size_t>(p.width) * 4);
    }
    return q;
}

uint32_t Blend(uint32_t a, uint32_t b, uint32_t w) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= ((ca * (256 - w) + cb * w) >> 8) << shift;
    }
    return out;
}

// The window as the two steps make it, pixel by pixel from the taps.
std::vector<uint32_t> Expected(const Picture& p, int win_w, int win_h) {
    std::vector<uint32_t> out(static_cast<size_t>(win_w) * win_h, 0);
    const SDL_Rect r = AspectRect(win_w, win_h);
    std::vector<ScaleTap> tx, ty;
    BuildScaleTaps(tx, p.width, r.w, PrescaleFactor(p.width, r.w, 0));
    BuildScaleTaps(ty, p.height, r.h, PrescaleFactor(p.height, r.h, 0));
    auto src = [&](int x, int y) { return p.pixels[static_cast<size_t>(y) * p.width + x]; };
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x) {
            const ScaleTap& h = tx[static_cast<size_t>(x)];
            const ScaleTap& v = ty[static_cast<size_t>(y)];
            const uint32_t top = Blend(src(h.a, v.a), src(h.b, v.a), h.w);
            const uint32_t bottom = Blend(src(h.a, v.b), src(h.b, v.b), h.w);
            out[static_cast<size_t>(r.y + y) * win_w + r.x + x] = Blend(top, bottom, v.w);
        }
    return out;
}

// The window surface's pixels that differ from what the two steps make of `p`.
int WrongPixels(const SDL_Surface* s, const Picture& p) {
    const std::vector<uint32_t> want = Expected(p, s->w, s->h);
    int wrong = 0;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            const uint32_t got = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch)[x];
            wrong += (got & 0xFFFFFF) != want[static_cast<size_t>(y) * s->w + x];
        }
    return wrong;
}

class DisplaySurface : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        std::string error;
        ASSERT_TRUE(OpenDisplay(d, DrawPath::Surface, error)) << error;
    }
    void TearDown() override {
        CloseDisplay(d);
        SDL_Quit();
    }
    Display d;
};

// Scrolls either way, partial changes, repeats, a mode change and resizes:
// after every picture the whole window is what the two steps make of it,
// though only the rows that changed were drawn again.
TEST_F(DisplaySurface, EveryPictureInASequenceIsDrawnWholeAndExact) {
    const Picture a = TextLike(720, 400, 1), b = TextLike(720, 400, 2), c = TextLike(720, 400, 3);
    Picture blink = a;
    for (int y = 160; y < 176; ++y)
        for (int x = 300; x < 380; ++x) blink.pixels[static_cast<size_t>(y) * 720 + x] = 0;
    const Picture small = TextLike(320, 200, 4);
    const std::vector<std::pair<const char*, Picture>> pictures = {
        {"first", a},
        {"one line up", Scrolled(a, 16, b)},
        {"two more up", Scrolled(Scrolled(a, 16, b), 32, c)},
        {"three down", Scrolled(Scrolled(Scrolled(a, 16, b), 32, c), -48, a)},
        {"the same again", Scrolled(Scrolled(Scrolled(a, 16, b), 32, c), -48, a)},
        {"a blink", blink},
        {"blinked back", a},
        {"a pixel row up", Scrolled(a, 1, b)},
        {"another picture", c},
        {"320x200", small},
        {"back to text", b},
    };
    for (const auto& size : {std::pair{1000, 750}, std::pair{1067, 800}, std::pair{720, 540}, std::pair{1440, 1080}}) {
        SDL_SetWindowSize(d.window, size.first, size.second);
        SDL_PumpEvents();
        RedrawDisplay(d);
        for (const auto& [what, pic] : pictures) {
            SCOPED_TRACE(std::string(what) + " at " + std::to_string(size.first) + "x" + std::to_string(size.second));
            Picture copy = pic;
            ShowPicture(d, copy);
            SDL_Surface* s = SDL_GetWindowSurface(d.window);
            ASSERT_EQ(s->w, size.first);
            EXPECT_EQ(WrongPixels(s, pic), 0);
        }
    }
}

// Told which text rows repeat rows of the picture on show, the window takes
// pictures whose other rows were never scanned out (here: garbage) and still
// shows every one exactly: scrolls that only turn the rows kept, moves that
// cross, a blink, and resizes and a renderer switch while the rows are turned.
TEST_F(DisplaySurface, PicturesToldByTheirRepeatsAreDrawnExact) {
    constexpr int kNew = -1;
    auto identity = [] {
        std::vector<int> from(kTextRows);
        for (int row = 0; row < kTextRows; ++row) from[static_cast<size_t>(row)] = row;
        return from;
    };
    auto up = [&](int by) {
        std::vector<int> from(kTextRows);
        for (int row = 0; row < kTextRows; ++row) from[static_cast<size_t>(row)] = row + by < kTextRows ? row + by : kNew;
        return from;
    };
    std::vector<int> down = identity(), blink = identity(), swapped = identity(), pulled = identity();
    for (int row = 0; row < kTextRows; ++row) down[static_cast<size_t>(row)] = row - 1;
    blink[7] = kNew;
    std::swap(swapped[2], swapped[20]);
    pulled[5] = 9;  // rows copied within, one way only
    pulled[6] = kNew;
    std::vector<int> tail = identity();  // the same rows but for the last two, as a scroll's
    tail[23] = 24;
    tail[24] = kNew;
    const std::vector<std::pair<const char*, std::vector<int>>> steps = {
        {"one up", up(1)},          {"three up", up(3)},  {"a blink", blink},  {"one down", down},
        {"nothing", identity()},    {"crossing", swapped}, {"one up again", up(1)}, {"pulled", pulled},
        {"one up more", up(1)},     {"the tail", tail},
    };
    Picture full = TextLike(720, 400, 5);
    Picture copy = full;
    ShowPicture(d, copy);
    int fresh = 6;
    const size_t band = 720 * kTextRowHeight;
    for (const auto& size : {std::pair{1067, 800}, std::pair{720, 540}, std::pair{1000, 750}}) {
        SDL_SetWindowSize(d.window, size.first, size.second);
        SDL_PumpEvents();
        RedrawDisplay(d);
        for (const auto& [what, from] : steps) {
            SCOPED_TRACE(std::string(what) + " at " + std::to_string(size.first) + "x" + std::to_string(size.second));
            const Picture source = TextLike(720, 400, fresh++);
            Picture next = full, told = full;
            std::fill(told.pixels.begin(), told.pixels.end(), 0x00DEAD);
            RowRepeats repeats;
            repeats.known = true;
            for (int row = 0; row < kTextRows; ++row) {
                const int f = from[static_cast<size_t>(row)];
                repeats.from[row] = static_cast<int8_t>(f);
                const Picture& src = f >= 0 ? full : source;
                std::copy_n(src.pixels.begin() + static_cast<long>(band) * (f >= 0 ? f : row), band,
                            next.pixels.begin() + static_cast<long>(band) * row);
                if (f < 0)
                    std::copy_n(source.pixels.begin() + static_cast<long>(band) * row, band,
                                told.pixels.begin() + static_cast<long>(band) * row);
            }
            full = next;
            ShowPicture(d, told, &repeats);
            SDL_Surface* s = SDL_GetWindowSurface(d.window);
            EXPECT_EQ(WrongPixels(s, full), 0);
        }
    }
    EXPECT_EQ(LastPicture(d).pixels, full.pixels);
}

// What is handed to the window system: the rows a blink changes, nothing for
// a picture that did not change, all of it for a scroll.
TEST_F(DisplaySurface, OnlyTheRowsThatChangedAreHandedOver) {
    SDL_SetWindowSize(d.window, 1000, 750);
    SDL_PumpEvents();
    const Picture a = TextLike(720, 400, 1);
    Picture blink = a;
    // Rows 161 to 176: at this size an output row blends row 160 with 161.
    for (int y = 161; y < 177; ++y)
        for (int x = 300; x < 380; ++x) blink.pixels[static_cast<size_t>(y) * 720 + x] ^= 0xFFFFFF;
    Picture copy = a;
    ShowPicture(d, copy);
    const SDL_Rect r = AspectRect(1000, 750);
    ASSERT_EQ(d.bands.size(), 1u);
    EXPECT_EQ(d.bands[0].h, 750);  // all of it, bars too, the first time

    copy = blink;
    ShowPicture(d, copy);
    std::vector<ScaleTap> ty;
    BuildScaleTaps(ty, 400, r.h, PrescaleFactor(400, r.h, 0));
    std::vector<bool> want(static_cast<size_t>(r.h)), got(static_cast<size_t>(r.h));
    for (int y = 0; y < r.h; ++y) {
        const ScaleTap& t = ty[static_cast<size_t>(y)];
        want[static_cast<size_t>(y)] = (t.a >= 161 && t.a < 177) || (t.w != 0 && t.b >= 161 && t.b < 177);
    }
    for (const SDL_Rect& b : d.bands) {
        EXPECT_EQ(b.x, r.x);
        EXPECT_EQ(b.w, r.w);
        for (int y = b.y; y < b.y + b.h; ++y) got[static_cast<size_t>(y - r.y)] = true;
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(d.bands.size(), 1u);

    copy = blink;
    d.bands.assign(3, SDL_Rect{0, 0, 1, 1});
    ShowPicture(d, copy);
    EXPECT_TRUE(d.bands.empty());

    copy = Scrolled(blink, 16, a);
    ShowPicture(d, copy);
    ASSERT_EQ(d.bands.size(), 1u);
    EXPECT_EQ(d.bands[0].y, r.y);
    EXPECT_EQ(d.bands[0].h, r.h);
}

// A probe that finds a graphics card after the window opened: the picture on
// show moves to SDL's renderer.
TEST_F(DisplaySurface, SwitchingToTheRendererShowsThePictureOnShow) {
    const Picture pic = Blocks(720, 400);
    Picture copy = pic;
    ShowPicture(d, copy);
    SwitchToRenderer(d);
    ASSERT_EQ(d.path, DrawPath::Renderer);
    ASSERT_NE(d.renderer, nullptr);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(d.renderer, &w, &h);
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    ASSERT_EQ(SDL_RenderReadPixels(d.renderer, nullptr, SDL_PIXELFORMAT_RGB888, px.data(), w * 4), 0);
    const SDL_Rect r = AspectRect(w, h);
    for (int by = 0; by < 8; ++by)
        for (int bx = 0; bx < 8; ++bx) {
            const int x = r.x + (2 * bx + 1) * r.w / 16, y = r.y + (2 * by + 1) * r.h / 16;
            EXPECT_EQ(px[static_cast<size_t>(y) * w + x] & 0xFFFFFF,
                      pic.pixels[static_cast<size_t>((2 * by + 1) * 25) * 720 + (2 * bx + 1) * 45]);
        }
}

}  // namespace
