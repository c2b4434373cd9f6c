// The viewer in a web page: a host whose clock is performance.now, whose
// waits yield to the browser (through Asyncify) until their moment or a key,
// and whose frames go to a canvas. The page (page.js) owns the canvas, the
// key listeners and the files added to drive C:.
#include <emscripten.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "host/scale.h"
#include "host/scanout.h"
#include "host/web/web_keys.h"
#include "main/main_program.h"
#include "platform/host_interface.h"

// The page's side (web_library.js).
extern "C" {
void tarn_wait(double at_ms);  // returns at that moment of performance.now, or at a key
// The picture scaled to the canvas, and the scan-out's own picture.
void tarn_draw(const uint32_t* scaled, int width, int height, const uint32_t* native, int native_width,
               int native_height);
void tarn_ended(int code);
}

namespace {

// Pixels in the canvas's byte order: R, G, B, opaque.
uint32_t CanvasPixel(uint32_t rgb) {
    return 0xFF000000u | (rgb & 0x00FF00u) | (rgb >> 16 & 0xFFu) | (rgb & 0xFFu) << 16;
}

// The picture scaled to the canvas's place as the window scales it, whole
// multiples and then smooth: the browser then shows it 1:1, with no scaling
// of its own. Rows scaled across are kept for the next picture: the text rows
// that it shows again (a scroll shows all but one) are not scaled again.
class CanvasScale {
public:
    // `pixels` in the canvas's byte order; `repeats`, when known, tells which
    // text rows show again a row of the previous picture scaled.
    void Scale(const uint32_t* pixels, int width, int height, int place_w, int place_h, const RowRepeats* repeats,
               std::vector<uint32_t>& out) {
        const bool same_size =
            sizes_[0] == width && sizes_[1] == height && sizes_[2] == place_w && sizes_[3] == place_h;
        if (!same_size) {
            BuildScaleTaps(taps_x_, width, place_w, PrescaleFactor(width, place_w, 0));
            BuildScaleTaps(taps_y_, height, place_h, PrescaleFactor(height, place_h, 0));
            sizes_[0] = width, sizes_[1] = height, sizes_[2] = place_w, sizes_[3] = place_h;
        }
        const bool reuse = same_size && repeats != nullptr && repeats->known && height == kTextRows * kTextRowHeight;
        const size_t w = static_cast<size_t>(place_w);
        next_.resize(static_cast<size_t>(height) * w);
        for (int y = 0; y < height; ++y) {
            uint32_t* to = next_.data() + static_cast<size_t>(y) * w;
            const int from = reuse ? repeats->from[y / kTextRowHeight] : -1;
            if (from >= 0)
                std::copy_n(across_.data() + static_cast<size_t>(from * kTextRowHeight + y % kTextRowHeight) * w, w,
                            to);
            else
                ScaleRowAcross(taps_x_, pixels + static_cast<size_t>(y) * static_cast<size_t>(width), to);
        }
        across_.swap(next_);
        out.resize(w * static_cast<size_t>(place_h));
        for (size_t y = 0; y < static_cast<size_t>(place_h); ++y) {
            const ScaleTap& t = taps_y_[y];
            uint32_t* to = out.data() + y * w;
            const uint32_t* a = across_.data() + t.a * w;
            // The mixing keeps the opaque alpha byte of every pixel.
            if (t.w == 0)
                std::copy(a, a + w, to);
            else
                MixRows(to, a, across_.data() + t.b * w, place_w, t.w);
        }
    }

private:
    std::vector<ScaleTap> taps_x_, taps_y_;
    std::vector<uint32_t> across_, next_;  // the rows of the last picture scaled, and the next's
    int sizes_[4] = {};                    // what the taps were built for
};

class WebHost : public Host {
public:
    uint64_t NowUs() override { return static_cast<uint64_t>(emscripten_get_now() * 1000.0); }

    void WaitUntil(uint64_t t) override {
        if (events_.empty()) tarn_wait(static_cast<double>(t) / 1000.0);
        if (missed_ && !hidden_) Draw();
    }

    bool NextEvent(HostEvent& ev) override {
        if (events_.empty()) return false;
        ev = events_.front();
        events_.pop_front();
        return true;
    }

    // A hidden page shows nothing: the picture is made when it is seen again.
    void Present() override {
        if (hidden_)
            missed_ = true;
        else
            Draw();
    }

    // The final screen stays on the canvas.
    void Restore() override { Draw(); }

    // Every wake of the page costs the browser a timer and the program an
    // unwind and rewind.
    bool SleepsThroughSteadyFrames() override { return true; }

    void Post(const HostEvent& ev) { events_.push_back(ev); }
    void SetHidden(bool hidden) { hidden_ = hidden; }

    // The canvas's place in device pixels: the picture on it is drawn again
    // at that size.
    void SetPlace(int width, int height) {
        place_w_ = width;
        place_h_ = height;
        if (!native_.empty()) Send();
    }

private:
    // Only a picture that differs from the one on the canvas is drawn again.
    // Text rows that show a row of the last picture again are not scanned
    // but copied from it, which the picture on the canvas always is.
    void Draw() {
        missed_ = false;
        RowRepeats repeats;
        ScanOutRepeats(picture_, record_, repeats);
        if (repeats.known) CopyRepeatedRows(shown_, picture_, repeats);
        if (picture_.width == shown_.width && picture_.height == shown_.height && picture_.pixels == shown_.pixels)
            return;
        std::swap(picture_, shown_);
        native_.resize(shown_.pixels.size());
        std::transform(shown_.pixels.begin(), shown_.pixels.end(), native_.begin(), CanvasPixel);
        Send(&repeats);
    }

    void Send(const RowRepeats* repeats = nullptr) {
        scale_.Scale(native_.data(), shown_.width, shown_.height, place_w_, place_h_, repeats, scaled_);
        tarn_draw(scaled_.data(), place_w_, place_h_, native_.data(), shown_.width, shown_.height);
    }

    std::deque<HostEvent> events_;
    Picture picture_, shown_;
    TextRecord record_;  // what decided the picture last scanned, which shown_ holds
    CanvasScale scale_;
    std::vector<uint32_t> native_, scaled_;  // in the canvas's byte order
    int place_w_ = 640, place_h_ = 480;
    bool hidden_ = false, missed_ = false;
};

WebHost Page;
WebKeys Keys;
// The page writes a KeyboardEvent.code here before it calls tarn_key or
// tarn_pc_key: while the program sleeps in a wait, the run-time's ccall
// cannot pass strings.
char Code[32];

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE char* tarn_code() { return Code; }

// One keydown or keyup of the page; 1 when the PC gets it (the page then
// wakes the program).
EMSCRIPTEN_KEEPALIVE int tarn_key(int down, int repeat, int typed, int alt_graph) {
    HostEvent ev;
    if (!TakeWebKey(Keys, Code, down != 0, repeat != 0, static_cast<char32_t>(typed), alt_graph != 0, ev)) return 0;
    Page.Post(ev);
    return 1;
}

// 1 for a key of the PC keyboard: the page keeps the browser from acting on it.
EMSCRIPTEN_KEEPALIVE int tarn_pc_key() { return PcKeyOfCode(Code) != 0 ? 1 : 0; }

// The page lost the focus: every held key goes up. 1 when any was held.
EMSCRIPTEN_KEEPALIVE int tarn_blur() {
    std::vector<HostEvent> releases;
    ReleaseAllWebKeys(Keys, releases);
    for (const HostEvent& ev : releases) Page.Post(ev);
    return releases.empty() ? 0 : 1;
}

EMSCRIPTEN_KEEPALIVE void tarn_hidden(int hidden) { Page.SetHidden(hidden != 0); }

EMSCRIPTEN_KEEPALIVE void tarn_place(int width, int height) { Page.SetPlace(width, height); }

// The final text screen, for the canvas's text alternative once the program
// has ended.
EMSCRIPTEN_KEEPALIVE const char* tarn_final_text() {
    static std::string text;
    text = FinalScreenText(false);
    return text.c_str();
}

// Powers the PC on and runs the viewer until it ends; again for "Start again".
EMSCRIPTEN_KEEPALIVE void tarn_run() {
    PcSettings& s = Settings();
    s.drive_root = "/c";
    s.start_dir = "/c";
    tarn_ended(RunPc(Page, RunMain));
}

}  // extern "C"

int main() {
    tarn_run();
    return 0;
}
