// Two steps make the picture sharp at any window size: the scan-out is blown
// up by whole multiples with nearest-neighbour sampling, so every source pixel
// becomes an even block, and that is drawn with linear filtering into the 4:3
// rectangle, which only ever shrinks it by less than one multiple. Text rows
// at 1.35 times their height thus keep even strokes instead of rows of two
// heights.
#include "host/sdl/display.h"

#include <algorithm>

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

int PrescaleFactor(int native, int target, int max_size) {
    if (native <= 0) return 1;
    int k = std::max(1, (target + native - 1) / native);
    if (max_size > 0) k = std::min(k, std::max(1, max_size / native));
    return k;
}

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
    d.scaled = nullptr;
    d.picture = nullptr;
    d.picture_w = d.picture_h = 0;
    d.scaled_w = d.scaled_h = 0;
    d.scaled_stale = true;
    d.shown = false;
}

void ShowPicture(Display& d, const Picture& picture) {
    if (picture.width <= 0 || picture.height <= 0) return;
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
    if (d.shown && out_w > 0 && out_h > 0) {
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
