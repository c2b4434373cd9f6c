// The window's picture: the scan-out shown at 4:3, sharp, in a resizable,
// letterboxed window, with its full-screen toggle. Used on the window's thread.
#pragma once

#include <SDL.h>
#include <string>
#include <utility>
#include <vector>

#include "host/scale.h"
#include "host/scanout.h"
#include "host/sdl/video_choice.h"

// The smallest first window, in window points: the text mode's 720 dots one
// to one across, 4:3.
constexpr int BaseWidth = 720;
constexpr int BaseHeight = 540;

struct Display {
    SDL_Window* window = nullptr;
    DrawPath path = DrawPath::Surface;
    bool shown = false;  // a picture has been drawn
    Picture last;        // the picture on show, its text rows turned by:
    int last_turn = 0;   // its text row R is kept at row (R + last_turn) % 25

    // DrawPath::Renderer: a graphics card does the two steps with two textures.
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* picture = nullptr;  // the scan-out at its native size
    SDL_Texture* scaled = nullptr;   // whole multiples of it, drawn with nearest
    int picture_w = 0, picture_h = 0;
    int scaled_w = 0, scaled_h = 0;
    bool scaled_stale = true;  // the picture changed since it was last scaled
    int max_texture_w = 0, max_texture_h = 0;  // 0: no limit

    // DrawPath::Surface: the two steps in one pass on the CPU, straight into
    // the window's surface, from tables made once per size; only the rows
    // that changed are drawn and handed to the window system.
    SDL_Surface* surface = nullptr;   // the window's surface it was drawn into
    int surface_w = 0, surface_h = 0;
    SDL_Surface* staging = nullptr;   // 0x00RRGGBB rows, for a surface of another format
    SDL_Rect frame{0, 0, 0, 0};       // the 4:3 rectangle the taps are for
    int taps_for_w = 0, taps_for_h = 0;  // the picture size the taps were made for
    std::vector<ScaleTap> taps_x, taps_y;
    // Per native row of the picture on show: a key of its pixels, and its
    // slot in `across` (none when the picture is as wide as the frame).
    std::vector<uint64_t> row_key;
    std::vector<int> row_slot;
    std::vector<uint32_t> across;      // native rows scaled across, one slot each
    std::vector<uint8_t> row_changed;  // per native row, by the last picture
    std::vector<SDL_Rect> bands;       // the window rows drawn anew
    // Working space of a new picture.
    std::vector<std::pair<uint64_t, int>> by_key;
    std::vector<uint64_t> next_key;
    std::vector<int> next_slot;
    int shift = 0;  // old row less new row of the last row found again
    std::vector<uint8_t> slot_used;
};

// The first window: the largest 4:3 size whose height is a whole multiple
// of the text mode's 400 rows of at least 800, within about 80% of a desktop
// of w x h points, so that text rows are never blended at the start; the base
// size where none fits.
SDL_Point FirstWindowSize(int desktop_w, int desktop_h);
// The largest 4:3 rectangle centred in an output of w x h pixels.
SDL_Rect AspectRect(int out_w, int out_h);

// Opens the window to draw on `path`; false with the reason in `error`.
bool OpenDisplay(Display& d, DrawPath path, std::string& error);
// Leaves the surface for SDL's renderer (when a probe finds a graphics card
// after the window opened); stays on the surface if no renderer can be made.
void SwitchToRenderer(Display& d);
// Draws a new picture and keeps it as `last`, in exchange for the storage of
// the picture shown before it, which `picture` is left with. `repeats`, when
// known, says which text rows show again rows of `last`, so that nothing is
// compared to find them.
void ShowPicture(Display& d, Picture& picture, const RowRepeats* repeats = nullptr);
// The picture on show, its rows in order.
const Picture& LastPicture(Display& d);
// Draws the last picture again for the window as it is now (resized, exposed).
void RedrawDisplay(Display& d);
// The textures are lost (render device reset): they are made again at the next
// picture.
void ForgetTextures(Display& d);
void ToggleFullScreen(Display& d);
void CloseDisplay(Display& d);
