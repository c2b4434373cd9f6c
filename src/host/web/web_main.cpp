// The viewer in a web page: a host whose clock is performance.now, whose
// waits yield to the browser (through Asyncify) until their moment or a key,
// and whose frames go to a canvas. The page (page.js) owns the canvas, the
// key listeners and the files added to drive C:.
#include <emscripten.h>

#include <deque>
#include <string>
#include <vector>

#include "host/scanout.h"
#include "host/web/web_keys.h"
#include "main/main_program.h"
#include "platform/host_interface.h"

// The page's side (web_library.js).
extern "C" {
void tarn_wait(double at_ms);  // returns at that moment of performance.now, or at a key
void tarn_draw(const uint8_t* rgba, int width, int height);
void tarn_ended(int code);
}

namespace {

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

private:
    // Only a picture that differs from the one on the canvas is drawn again.
    void Draw() {
        missed_ = false;
        ScanOut(picture_);
        if (picture_.width == shown_.width && picture_.height == shown_.height && picture_.pixels == shown_.pixels)
            return;
        std::swap(picture_, shown_);
        rgba_.resize(shown_.pixels.size() * 4);
        for (size_t i = 0; i < shown_.pixels.size(); ++i) {
            const uint32_t p = shown_.pixels[i];
            rgba_[4 * i] = static_cast<uint8_t>(p >> 16);
            rgba_[4 * i + 1] = static_cast<uint8_t>(p >> 8);
            rgba_[4 * i + 2] = static_cast<uint8_t>(p);
            rgba_[4 * i + 3] = 0xFF;
        }
        tarn_draw(rgba_.data(), shown_.width, shown_.height);
    }

    std::deque<HostEvent> events_;
    Picture picture_, shown_;
    std::vector<uint8_t> rgba_;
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
