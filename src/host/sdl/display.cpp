// Two steps make the picture sharp at any window size: the scan-out is blown
// up by whole multiples with nearest-neighbour sampling, so every source pixel
// becomes an even block, and that is drawn with linear filtering into the 4:3
// rectangle, which only ever shrinks it by less than one multiple. Text rows
// at 1.35 times their height thus keep even strokes instead of rows of two
// heights. A graphics card does both steps with two textures; on the CPU the
// same samples come from tables made once per size, in one pass that writes
// each window pixel once.
#include "host/sdl/display.h"

#include <algorithm>
#include <cstring>

SDL_Point FirstWindowSize(int desktop_w, int desktop_h) {
    constexpr int kTextRows = 400;
    const int room_w = desktop_w * 4 / 5, room_h = desktop_h * 4 / 5;
    for (int m = room_h / kTextRows; m >= 2; --m) {
        const int h = kTextRows * m, w = (h * 4 + 1) / 3;
        if (w <= room_w) return {w, h};
    }
    return {BaseWidth, BaseHeight};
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

// Native rows scaled across the frame are kept by their content: a scrolled
// picture shows most of its rows again at other heights, and they need not be
// scaled again. The key finds a row; the pixels themselves decide.
uint64_t RowKey(const uint32_t* row, int n) {
    uint64_t h[4] = {0, 0, 0, 0};
    const int words = n / 2;
    int i = 0;
    for (; i + 4 <= words; i += 4)
        for (int k = 0; k < 4; ++k) {
            uint64_t v;
            std::memcpy(&v, row + 2 * (i + k), 8);
            h[k] = (h[k] + v) * 0x9E3779B97F4A7C15ull;
        }
    for (int x = 2 * i; x < n; ++x) h[0] = (h[0] + row[x]) * 0x9E3779B97F4A7C15ull;
    uint64_t key = h[0] ^ (h[1] << 16 | h[1] >> 48) ^ (h[2] << 32 | h[2] >> 32) ^ (h[3] << 48 | h[3] >> 16);
    return key ^ key >> 29;
}

const uint32_t* NativeRow(const Picture& p, int r) { return p.pixels.data() + static_cast<size_t>(r) * p.width; }

// Native row r of the picture on show, whose text rows may be turned.
const uint32_t* LastRow(const Display& d, int r) {
    if (d.last_turn == 0) return NativeRow(d.last, r);
    const int band = (r / kTextRowHeight + d.last_turn) % kTextRows;
    return NativeRow(d.last, band * kTextRowHeight + r % kTextRowHeight);
}

uint32_t* Slot(Display& d, int slot) { return d.across.data() + static_cast<size_t>(slot) * d.frame.w; }

// Native row `r` of the picture on show, scaled across the frame.
const uint32_t* Across(Display& d, int r) {
    if (d.across.empty()) return LastRow(d, r);  // one to one
    return Slot(d, d.row_slot[static_cast<size_t>(r)]);
}

void ScaleAllRows(Display& d) {
    const int h = d.last.height;
    if (d.last.width == d.frame.w) {
        d.across.clear();
        return;
    }
    // Twice the rows: a new picture's rows go to slots the old one leaves.
    d.across.resize(2 * static_cast<size_t>(h) * d.frame.w);
    d.row_slot.resize(static_cast<size_t>(h));
    d.row_key.resize(static_cast<size_t>(h));
    for (int r = 0; r < h; ++r) {
        d.row_slot[static_cast<size_t>(r)] = r;
        d.row_key[static_cast<size_t>(r)] = RowKey(LastRow(d, r), d.last.width);
        ScaleRowAcross(d.taps_x, LastRow(d, r), Slot(d, r));
    }
}

// The old row that a changed row `r` of `picture` shows again, or -1. A
// scroll moves every row by the same distance, so that is tried first.
int FindOldRow(Display& d, const Picture& picture, int r, int& shift) {
    const size_t bytes = static_cast<size_t>(picture.width) * 4;
    const uint32_t* row = NativeRow(picture, r);
    const int guess = r + shift;
    if (shift != 0 && guess >= 0 && guess < picture.height && std::memcmp(row, LastRow(d, guess), bytes) == 0) {
        d.next_key[static_cast<size_t>(r)] = d.row_key[static_cast<size_t>(guess)];
        return guess;
    }
    const uint64_t key = RowKey(row, picture.width);
    d.next_key[static_cast<size_t>(r)] = key;
    if (d.by_key.empty()) {
        for (size_t j = 0; j < d.row_key.size(); ++j) d.by_key.emplace_back(d.row_key[j], static_cast<int>(j));
        std::sort(d.by_key.begin(), d.by_key.end());
    }
    for (auto it = std::lower_bound(d.by_key.begin(), d.by_key.end(), std::make_pair(key, 0));
         it != d.by_key.end() && it->first == key; ++it) {
        if (std::memcmp(row, LastRow(d, it->second), bytes) == 0) {
            shift = it->second - r;
            return it->second;
        }
    }
    return -1;
}

// Undoes the turn of the picture on show's text rows.
void StraightenLast(Display& d) {
    if (d.last_turn == 0) return;
    const auto band = static_cast<std::ptrdiff_t>(d.last.width) * kTextRowHeight;
    std::rotate(d.last.pixels.begin(), d.last.pixels.begin() + band * d.last_turn, d.last.pixels.end());
    d.last_turn = 0;
}

// Makes the picture on show the one told by `repeats`. A scroll, where every
// repeated row comes from the same distance, only turns its rows; other
// repeated rows move within it, which is safe in one pass when they all move
// the same way, else through `picture`, which then takes its place. The
// scanned rows come from `picture`.
void TakeRepeats(Display& d, Picture& picture, const RowRepeats& repeats) {
    Picture& last = d.last;
    const size_t band = static_cast<size_t>(picture.width) * kTextRowHeight;
    auto band_of = [&](Picture& p, int row) { return p.pixels.data() + band * static_cast<size_t>(row); };
    int shift = kTextRows;  // none found yet
    bool scroll = true, up = false, down = false;
    for (int row = 0; row < kTextRows; ++row) {
        const int from = repeats.from[row];
        if (from < 0) continue;
        if (shift == kTextRows) shift = from - row;
        scroll = scroll && from - row == shift;
        if (from != row) (from > row ? up : down) = true;
    }
    if (scroll && shift != 0 && shift != kTextRows) {
        d.last_turn = ((d.last_turn + shift) % kTextRows + kTextRows) % kTextRows;
        for (int row = 0; row < kTextRows; ++row)
            if (repeats.from[row] < 0)
                std::memcpy(band_of(last, (row + d.last_turn) % kTextRows), band_of(picture, row), band * 4);
        return;
    }
    StraightenLast(d);
    if (up && down) {
        CopyRepeatedRows(last, picture, repeats);
        std::swap(last, picture);
        return;
    }
    for (int i = 0; i < kTextRows; ++i) {
        const int row = up ? i : kTextRows - 1 - i, from = repeats.from[row];
        if (from >= 0 && from != row) std::memcpy(band_of(last, row), band_of(last, from), band * 4);
    }
    for (int row = 0; row < kTextRows; ++row)
        if (repeats.from[row] < 0) std::memcpy(band_of(last, row), band_of(picture, row), band * 4);
}

// Takes a picture of the size on show in its place: marks the rows that
// changed, and scales across those of them not on show before at any height.
// Told which text rows repeat which, it compares nothing.
void TakeRows(Display& d, Picture& picture, const RowRepeats* repeats) {
    const size_t h = static_cast<size_t>(picture.height), bytes = static_cast<size_t>(picture.width) * 4;
    const bool told = repeats != nullptr;
    // The native row of the picture on show that row r repeats, or -1.
    auto told_from = [&](size_t r) {
        const int row = static_cast<int>(r) / kTextRowHeight, from = repeats->from[row];
        return from < 0 ? -1 : static_cast<int>(r) + (from - row) * kTextRowHeight;
    };
    bool any = false;
    for (size_t r = 0; r < h; ++r) {
        const int row = static_cast<int>(r);
        d.row_changed[r] = told ? told_from(r) != row
                                : std::memcmp(NativeRow(picture, row), LastRow(d, row), bytes) != 0;
        any = any || d.row_changed[r] != 0;
    }
    if (!any) return;
    auto take = [&] {
        if (told) {
            TakeRepeats(d, picture, *repeats);
        } else {
            std::swap(d.last, picture);
            d.last_turn = 0;
        }
    };
    if (d.across.empty()) {
        take();
        return;
    }
    d.by_key.clear();
    d.next_key.assign(d.row_key.begin(), d.row_key.end());
    d.next_slot.assign(d.row_slot.begin(), d.row_slot.end());
    for (size_t r = 0; r < h; ++r) {
        if (d.row_changed[r] == 0) continue;
        const int old = told ? told_from(r) : FindOldRow(d, picture, static_cast<int>(r), d.shift);
        if (told && old >= 0) d.next_key[r] = d.row_key[static_cast<size_t>(old)];
        d.next_slot[r] = old >= 0 ? d.row_slot[static_cast<size_t>(old)] : -1;
    }
    take();
    d.slot_used.assign(2 * h, 0);
    for (int slot : d.next_slot)
        if (slot >= 0) d.slot_used[static_cast<size_t>(slot)] = 1;
    size_t free = 0;
    for (size_t r = 0; r < h; ++r) {
        if (d.next_slot[r] >= 0) continue;
        while (d.slot_used[free] != 0) ++free;
        d.slot_used[free] = 1;
        d.next_slot[r] = static_cast<int>(free);
        const uint32_t* row = LastRow(d, static_cast<int>(r));
        if (told) d.next_key[r] = RowKey(row, d.last.width);
        ScaleRowAcross(d.taps_x, row, Slot(d, static_cast<int>(free)));
    }
    d.row_slot.swap(d.next_slot);
    d.row_key.swap(d.next_key);
}

// The surface the rows are drawn into.
SDL_Surface* Target(Display& d) { return d.staging != nullptr ? d.staging : d.surface; }

// Takes the window's surface as it is now; `fresh` when it or the picture's
// size is new since the last drawing, so that all of it must be drawn.
bool PrepareSurface(Display& d, bool& fresh) {
    SDL_Surface* s = SDL_GetWindowSurface(d.window);
    // A new surface may come at the address of the old one.
    fresh = s == nullptr || s != d.surface || s->w != d.surface_w || s->h != d.surface_h ||
            d.taps_for_w != d.last.width || d.taps_for_h != d.last.height;
    if (!fresh) return true;
    // Until this is done, whatever comes next is drawn whole.
    d.surface = nullptr;
    if (d.staging != nullptr) SDL_FreeSurface(d.staging);
    d.staging = nullptr;
    if (s == nullptr) return false;
    if (s->format->format != SDL_PIXELFORMAT_RGB888) {
        d.staging = SDL_CreateRGBSurfaceWithFormat(0, s->w, s->h, 32, SDL_PIXELFORMAT_RGB888);
        if (d.staging == nullptr) return false;
    }
    d.frame = AspectRect(s->w, s->h);
    if (d.shown) {
        BuildScaleTaps(d.taps_x, d.last.width, d.frame.w, PrescaleFactor(d.last.width, d.frame.w, 0));
        BuildScaleTaps(d.taps_y, d.last.height, d.frame.h, PrescaleFactor(d.last.height, d.frame.h, 0));
        d.taps_for_w = d.last.width;
        d.taps_for_h = d.last.height;
        ScaleAllRows(d);
    }
    d.surface = s;
    d.surface_w = s->w;
    d.surface_h = s->h;
    return true;
}

// Frame rows [y0, y1) from the picture on show.
void DrawRows(Display& d, int y0, int y1) {
    SDL_Surface* target = Target(d);
    auto* base = static_cast<uint8_t*>(target->pixels) + static_cast<size_t>(d.frame.y) * target->pitch +
                 static_cast<size_t>(d.frame.x) * 4;
    for (int y = y0; y < y1; ++y) {
        const ScaleTap& t = d.taps_y[static_cast<size_t>(y)];
        auto* out = reinterpret_cast<uint32_t*>(base + static_cast<size_t>(y) * target->pitch);
        if (t.w == 0) {
            std::memcpy(out, Across(d, t.a), static_cast<size_t>(d.frame.w) * 4);
        } else {
            MixRows(out, Across(d, t.a), Across(d, t.b), d.frame.w, t.w);
        }
    }
}

// Draws the bands (frame rows, in window coordinates), or all of the window,
// and hands them to the window system.
void DrawAndUpdate(Display& d, bool whole) {
    SDL_Surface* target = Target(d);
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
    if (whole) {
        SDL_FillRect(target, nullptr, 0);
        if (d.shown) DrawRows(d, 0, d.frame.h);
        d.bands.assign(1, SDL_Rect{0, 0, target->w, target->h});
    } else {
        for (const SDL_Rect& b : d.bands) DrawRows(d, b.y - d.frame.y, b.y - d.frame.y + b.h);
    }
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    if (d.staging != nullptr)
        for (SDL_Rect b : d.bands) SDL_BlitSurface(d.staging, &b, d.surface, &b);
    SDL_UpdateWindowSurfaceRects(d.window, d.bands.data(), static_cast<int>(d.bands.size()));
}

// A new picture on the surface: only the frame rows that read a changed
// native row are drawn again (a blink phase, a moved cursor); a scrolled
// screen changes every row.
void ShowOnSurface(Display& d, Picture& picture, const RowRepeats* repeats) {
    d.row_changed.assign(static_cast<size_t>(picture.height), 1);
    if (d.shown && picture.width == d.last.width && picture.height == d.last.height) {
        TakeRows(d, picture, repeats);
    } else {
        std::swap(d.last, picture);
        d.last_turn = 0;
        d.shown = true;
    }
    bool fresh = false;
    if (!PrepareSurface(d, fresh)) return;
    if (fresh) {
        DrawAndUpdate(d, true);
        return;
    }
    d.bands.clear();
    for (int y = 0; y < d.frame.h; ++y) {
        const ScaleTap& t = d.taps_y[static_cast<size_t>(y)];
        if (d.row_changed[t.a] == 0 && (t.w == 0 || d.row_changed[t.b] == 0)) continue;
        if (!d.bands.empty() && d.bands.back().y + d.bands.back().h == d.frame.y + y) {
            ++d.bands.back().h;
        } else {
            d.bands.push_back(SDL_Rect{d.frame.x, d.frame.y + y, d.frame.w, 1});
        }
    }
    if (!d.bands.empty()) DrawAndUpdate(d, false);
}

void ShowOnRenderer(Display& d, Picture& picture) {
    // Kept even when it cannot be drawn: the next picture is told against it.
    std::swap(d.last, picture);
    d.last_turn = 0;
    if (d.picture == nullptr || d.last.width != d.picture_w || d.last.height != d.picture_h) {
        if (d.picture != nullptr) SDL_DestroyTexture(d.picture);
        d.picture = SDL_CreateTexture(d.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                      d.last.width, d.last.height);
        if (d.picture == nullptr) return;
        SDL_SetTextureScaleMode(d.picture, SDL_ScaleModeNearest);
        d.picture_w = d.last.width;
        d.picture_h = d.last.height;
    }
    SDL_UpdateTexture(d.picture, nullptr, d.last.pixels.data(), d.last.width * 4);
    d.scaled_stale = true;
    d.shown = true;
    RedrawDisplay(d);
}

void RedrawRenderer(Display& d) {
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

// SDL's renderer as SDL picks it, with vsync where the display has it.
bool StartRenderer(Display& d) {
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
    d.renderer = SDL_CreateRenderer(d.window, -1, SDL_RENDERER_TARGETTEXTURE);
    if (d.renderer == nullptr) return false;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(d.renderer, &info) == 0) {
        d.max_texture_w = info.max_texture_width;
        d.max_texture_h = info.max_texture_height;
    }
    return true;
}

}  // namespace

bool OpenDisplay(Display& d, DrawPath path, std::string& error) {
    SDL_Rect usable{0, 0, BaseWidth, BaseHeight};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0) usable = {0, 0, mode.w, mode.h};
    }
    const SDL_Point size = FirstWindowSize(usable.w, usable.h);
    d.window = SDL_CreateWindow("Tarnwick ANSI Viewer", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x,
                                size.y, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (d.window == nullptr) {
        error = SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(d.window, BaseWidth / 4, BaseHeight / 4);
    d.path = path;
    if (path == DrawPath::Surface) {
        // Else SDL keeps the window's surface in a texture of an OpenGL
        // renderer where it can, which is what the surface is here to avoid.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // A video driver without surfaces of its own leaves the renderer.
        if (SDL_GetWindowSurface(d.window) != nullptr) {
            RedrawDisplay(d);  // black until the first picture comes
            return true;
        }
        d.path = DrawPath::Renderer;
    }
    if (!StartRenderer(d)) {
        error = SDL_GetError();
        SDL_DestroyWindow(d.window);
        d.window = nullptr;
        return false;
    }
    RedrawDisplay(d);
    return true;
}

void SwitchToRenderer(Display& d) {
    if (d.path == DrawPath::Renderer) return;
    // SDL makes the window again for OpenGL, without its surface.
    d.surface = nullptr;
    if (d.staging != nullptr) SDL_FreeSurface(d.staging);
    d.staging = nullptr;
    if (!StartRenderer(d)) return;
    d.path = DrawPath::Renderer;
    if (!d.shown) {
        RedrawDisplay(d);
        return;
    }
    Picture again = LastPicture(d);
    ShowPicture(d, again);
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

const Picture& LastPicture(Display& d) {
    StraightenLast(d);
    return d.last;
}

void ShowPicture(Display& d, Picture& picture, const RowRepeats* repeats) {
    if (picture.width <= 0 || picture.height <= 0) return;
    if (repeats != nullptr && !repeats->known) repeats = nullptr;
    if (repeats != nullptr) {
        // Told against the picture on show, the surface takes just the rows
        // that changed; anything else needs the whole picture.
        const bool same = d.last.width == picture.width && d.last.height == picture.height &&
                          picture.height == kTextRows * kTextRowHeight;
        if (!same || d.path != DrawPath::Surface || !d.shown) {
            if (same) CopyRepeatedRows(LastPicture(d), picture, *repeats);
            repeats = nullptr;
        }
    }
    if (d.path == DrawPath::Surface) {
        ShowOnSurface(d, picture, repeats);
    } else {
        ShowOnRenderer(d, picture);
    }
}

void RedrawDisplay(Display& d) {
    if (d.path == DrawPath::Renderer) {
        RedrawRenderer(d);
        return;
    }
    bool fresh = false;
    if (PrepareSurface(d, fresh)) DrawAndUpdate(d, true);
}

void ToggleFullScreen(Display& d) {
    const bool full = (SDL_GetWindowFlags(d.window) & SDL_WINDOW_FULLSCREEN) != 0;
    SDL_SetWindowFullscreen(d.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void CloseDisplay(Display& d) {
    ForgetTextures(d);
    if (d.staging != nullptr) SDL_FreeSurface(d.staging);
    d.staging = nullptr;
    d.surface = nullptr;
    if (d.renderer != nullptr) SDL_DestroyRenderer(d.renderer);
    if (d.window != nullptr) SDL_DestroyWindow(d.window);
    d.renderer = nullptr;
    d.window = nullptr;
}
