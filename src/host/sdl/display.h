// The window's picture: the scan-out shown at 4:3, sharp, in a resizable,
// letterboxed window, with its full-screen toggle. Used on the window's thread.
#pragma once

#include <SDL.h>
#include <string>
#include <vector>

#include "host/scale.h"
#include "host/scanout.h"

// The monitor's picture at its first size, in window points: 720 pixels wide
// (the text mode's dots one to one) and 4:3.
constexpr int BaseWidth = 720;
constexpr int BaseHeight = 540;

struct Display {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* picture = nullptr;  // the scan-out at its native size
    SDL_Texture* scaled = nullptr;   // whole multiples of it, drawn with nearest
    int picture_w = 0, picture_h = 0;
    int scaled_w = 0, scaled_h = 0;
    bool scaled_stale = true;  // the picture changed since it was last scaled
    bool shown = false;        // a picture has been uploaded
    int max_texture_w = 0, max_texture_h = 0;  // 0: no limit

    // A renderer that draws with the CPU scales far slower than the same two
    // steps worked out once per window size: there they are done here, into
    // a texture of the 4:3 rectangle's size that is drawn one to one.
    bool software = false;
    Picture last;                  // the picture to scale again after a resize
    SDL_Texture* frame = nullptr;  // the scaled picture
    int frame_w = 0, frame_h = 0;
    int taps_for_w = 0, taps_for_h = 0;  // the picture size the taps were made for
    std::vector<ScaleTap> taps_x, taps_y;
    bool across_one_to_one = false;  // the picture is as wide as the rectangle
    std::vector<uint32_t> rows;  // two native rows scaled across, and which ones
    int row_of[2] = {-1, -1};
};

// The largest whole multiple of the base size within about 80% of a desktop
// of w x h points; at least 1.
int FirstWindowScale(int desktop_w, int desktop_h);
// The largest 4:3 rectangle centred in an output of w x h pixels.
SDL_Rect AspectRect(int out_w, int out_h);

// Opens the window and its renderer (vsync where the display has it); false
// with the reason in `error`.
bool OpenDisplay(Display& d, std::string& error);
// Uploads a new picture and draws it.
void ShowPicture(Display& d, const Picture& picture);
// Draws the last picture again for the window as it is now (resized, exposed).
void RedrawDisplay(Display& d);
// The textures are lost (render device reset): they are made again at the next
// picture.
void ForgetTextures(Display& d);
void ToggleFullScreen(Display& d);
void CloseDisplay(Display& d);
