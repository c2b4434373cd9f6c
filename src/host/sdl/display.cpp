// Two steps make the picture sharp at any window size: the scan-out is blown
// up by whole multiples with nearest-neighbour sampling, so every source pixel
// becomes an even block, and that is drawn with linear filtering into the 4:3
// rectangle, which only ever shrinks it by less than one multiple. Text rows
// at 1.35 times their height thus keep even strokes instead of rows of two
// heights. A graphics card does both steps with two textures; for a renderer
// that draws with the CPU the same samples come from tables made once per
// size.
#include "host/sdl/display.h"

#include <algorithm>
#include <cstring>

int FirstWindowScale(int desktop_w, int desktop_h) {
    const int by_w = desktop_w * 4 / 5 / BaseWidth;
    const int by_h = desktop_h * 4 / 5 / BaseHeight;
    return std::max(1, std::min(by_w, by_h));
}

SDL_Rect AspectRect(int out_w, int out_h) {
    SDL_Rect r{0, 0, out_w, out_h};
    if (static_cast<int64_t>(out_w) * 3 > static_cast<int64_t>(out_h) * 4) {
        r.w = static_cast<int>((static_cast<int64_t>(out_h) * 4 + 1) / 3);
    } else {
        r.h = static_cast<int>((static_cast<int64_t>(out_w) * 3 + 2) / 4);
    }
    r.w = std::min(r.w, out_w);
    r.h = std::min(r.h, out_h);
    r.x = (out_w - r.w) / 2;
    r.y = (out_h - r.h) / 2;
    return r;
}

namespace {

// Native row `r` scaled across into one of the two row buffers.
const uint32_t* ScaledRow(Display& d, int r) {
    for (int i = 0; i < 2; ++i)
        if (d.row_of[i] == r) return d.rows.data() + static_cast<size_t>(i) * d.frame_w;
    // Rows are asked for top to bottom: the older of the two makes way.
    const int slot = d.row_of[0] < d.row_of[1] ? 0 : 1;
    uint32_t* out = d.rows.data() + static_cast<size_t>(slot) * d.frame_w;
    const uint32_t* src = d.last.pixels.data() + static_cast<size_t>(r) * d.last.width;
    if (d.across_one_to_one) {
        std::memcpy(out, src, static_cast<size_t>(d.frame_w) * 4);
        d.row_of[slot] = r;
        return out;
    }
    // Without a branch: a weight of 0 gives pixel a as it is.
    for (int x = 0; x < d.frame_w; ++x) {
        const ScaleTap& t = d.taps_x[static_cast<size_t>(x)];
        out[x] = Mix(src[t.a], src[t.b], t.w);
    }
    d.row_of[slot] = r;
    return out;
}

// The two steps on the CPU, into the frame texture.
void ComposeFrame(Display& d, const SDL_Rect& dst) {
    const Picture& pic = d.last;
    if (d.frame == nullptr || d.frame_w != dst.w || d.frame_h != dst.h) {
        if (d.frame != nullptr) SDL_DestroyTexture(d.frame);
        d.frame = SDL_CreateTexture(d.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, dst.w, dst.h);
        d.frame_w = dst.w;
        d.frame_h = dst.h;
        d.taps_for_w = d.taps_for_h = 0;
        if (d.frame == nullptr) return;
    }
    if (d.taps_for_w != pic.width || d.taps_for_h != pic.height) {
        BuildScaleTaps(d.taps_x, pic.width, dst.w, PrescaleFactor(pic.width, dst.w, 0));
        BuildScaleTaps(d.taps_y, pic.height, dst.h, PrescaleFactor(pic.height, dst.h, 0));
        d.rows.resize(2 * static_cast<size_t>(dst.w));
        d.across_one_to_one = pic.width == dst.w;
        d.taps_for_w = pic.width;
        d.taps_for_h = pic.height;
    }
    d.row_of[0] = d.row_of[1] = -1;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(d.frame, nullptr, &pixels, &pitch) != 0) return;
    for (int y = 0; y < dst.h; ++y) {
        const ScaleTap& t = d.taps_y[static_cast<size_t>(y)];
        auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * pitch);
        const uint32_t* a = ScaledRow(d, t.a);
        if (t.w == 0) {
            std::memcpy(out, a, static_cast<size_t>(dst.w) * 4);
            continue;
        }
        const uint32_t* b = ScaledRow(d, t.b);
        MixRows(out, a, b, dst.w, t.w);
    }
    SDL_UnlockTexture(d.frame);
}

}  // namespace

bool OpenDisplay(Display& d, std::string& error) {
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
    SDL_Rect usable{0, 0, BaseWidth, BaseHeight};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0) usable = {0, 0, mode.w, mode.h};
    }
    const int n = FirstWindowScale(usable.w, usable.h);
    d.window = SDL_CreateWindow("Tarnwick ANSI Viewer", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                BaseWidth * n, BaseHeight * n, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (d.window == nullptr) {
        error = SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(d.window, BaseWidth / 4, BaseHeight / 4);
    d.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_TARGETTEXTURE);
    if (d.renderer == nullptr) {
        error = SDL_GetError();
        SDL_DestroyWindow(d.window);
        d.window = nullptr;
        return false;
    }
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(d.renderer, &info) == 0) {
        d.max_texture_w = info.max_texture_width;
        d.max_texture_h = info.max_texture_height;
        d.software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    }
    // Black until the first picture comes.
    SDL_SetRenderDrawColor(d.renderer, 0, 0, 0, 255);
    SDL_RenderClear(d.renderer);
    SDL_RenderPresent(d.renderer);
    return true;
}

void ForgetTextures(Display& d) {
    if (d.scaled != nullptr) SDL_DestroyTexture(d.scaled);
    if (d.picture != nullptr) SDL_DestroyTexture(d.picture);
    if (d.frame != nullptr) SDL_DestroyTexture(d.frame);
    d.scaled = nullptr;
    d.picture = nullptr;
    d.frame = nullptr;
    d.frame_w = d.frame_h = 0;
    d.picture_w = d.picture_h = 0;
    d.scaled_w = d.scaled_h = 0;
    d.scaled_stale = true;
    d.shown = false;
}

void ShowPicture(Display& d, const Picture& picture) {
    if (picture.width <= 0 || picture.height <= 0) return;
    if (d.software) {
        d.last.width = picture.width;
        d.last.height = picture.height;
        d.last.pixels.assign(picture.pixels.begin(), picture.pixels.end());
        d.scaled_stale = true;
        d.shown = true;
        RedrawDisplay(d);
        return;
    }
    if (d.picture == nullptr || picture.width != d.picture_w || picture.height != d.picture_h) {
        if (d.picture != nullptr) SDL_DestroyTexture(d.picture);
        d.picture = SDL_CreateTexture(d.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                      picture.width, picture.height);
        if (d.picture == nullptr) return;
        SDL_SetTextureScaleMode(d.picture, SDL_ScaleModeNearest);
        d.picture_w = picture.width;
        d.picture_h = picture.height;
    }
    SDL_UpdateTexture(d.picture, nullptr, picture.pixels.data(), picture.width * 4);
    d.scaled_stale = true;
    d.shown = true;
    RedrawDisplay(d);
}

void RedrawDisplay(Display& d) {
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(d.renderer, &out_w, &out_h);
    SDL_SetRenderDrawColor(d.renderer, 0, 0, 0, 255);
    SDL_RenderClear(d.renderer);
    if (d.shown && out_w > 0 && out_h > 0 && d.software) {
        const SDL_Rect dst = AspectRect(out_w, out_h);
        if (d.scaled_stale || d.frame_w != dst.w || d.frame_h != dst.h) ComposeFrame(d, dst);
        d.scaled_stale = false;
        if (d.frame != nullptr) SDL_RenderCopy(d.renderer, d.frame, nullptr, &dst);
    } else if (d.shown && out_w > 0 && out_h > 0) {
        const SDL_Rect dst = AspectRect(out_w, out_h);
        const int w = d.picture_w * PrescaleFactor(d.picture_w, dst.w, d.max_texture_w);
        const int h = d.picture_h * PrescaleFactor(d.picture_h, dst.h, d.max_texture_h);
        if (d.scaled == nullptr || w != d.scaled_w || h != d.scaled_h) {
            if (d.scaled != nullptr) SDL_DestroyTexture(d.scaled);
            d.scaled = SDL_CreateTexture(d.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, w, h);
            if (d.scaled != nullptr) SDL_SetTextureScaleMode(d.scaled, SDL_ScaleModeLinear);
            d.scaled_w = w;
            d.scaled_h = h;
            d.scaled_stale = true;
        }
        if (d.scaled != nullptr) {
            if (d.scaled_stale) {
                SDL_SetRenderTarget(d.renderer, d.scaled);
                SDL_RenderCopy(d.renderer, d.picture, nullptr, nullptr);
                SDL_SetRenderTarget(d.renderer, nullptr);
                d.scaled_stale = false;
            }
            SDL_RenderCopy(d.renderer, d.scaled, nullptr, &dst);
        } else {
            // No room for the intermediate texture: nearest all the way.
            SDL_RenderCopy(d.renderer, d.picture, nullptr, &dst);
        }
    }
    SDL_RenderPresent(d.renderer);
}

void ToggleFullScreen(Display& d) {
    const bool full = (SDL_GetWindowFlags(d.window) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(d.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void CloseDisplay(Display& d) {
    ForgetTextures(d);
    if (d.renderer != nullptr) SDL_DestroyRenderer(d.renderer);
    if (d.window != nullptr) SDL_DestroyWindow(d.window);
    d.renderer = nullptr;
    d.window = nullptr;
}
