// The headless host: a virtual clock that jumps to the next due moment instead
// of sleeping, and a script of key events and checkpoints that runs as virtual
// time passes. Drives the tests and the scripted runner.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "platform/host_interface.h"

class HeadlessHost : public Host {
public:
    // Script, in order. Each step starts when the previous one has finished;
    // time passes only while the program waits on the machine.
    void Frames(int n);                             // n display refreshes pass
    void Ms(int ms);                                // ms milliseconds pass
    void Press(uint16_t key, uint8_t ascii = 0);    // make (the keyboard repeats it)
    void Release(uint16_t key);                     // break
    // Press, then the release once a refresh has passed and the program has
    // come back to wait on the machine once more: a program that looks at
    // its keys once a frame sees the key down, and only once.
    void Tap(uint16_t key, uint8_t ascii = 0);
    // Taps, Left Shift where needed (US layout); the text is kept as given
    // and each character becomes its steps only when its turn comes.
    void Type(std::string text);
    void At(std::function<void()> check);           // runs at this point of the script
    // When the script is done, the program is ended as if its window were
    // closed. EndNow drops the rest of the script so that this happens at once.
    void EndNow();

    uint64_t NowUs() override;
    void WaitUntil(uint64_t t) override;
    bool NextEvent(HostEvent& ev) override;
    void Present() override;

    uint64_t frames_presented() const { return presented_; }

private:
    struct Step {
        // KeyAtWait: the event goes when the program next waits on the
        // machine after the step was reached.
        enum Kind { Wait, WaitFrames, Key, KeyAtWait, Type, Call } kind = Wait;
        uint64_t amount = 0;  // microseconds, frames, or the next character of `text`
        HostEvent event;
        std::string text;
        std::function<void()> call;
    };
    // `wait_entry`: called as the program begins a wait.
    void RunDueSteps(bool wait_entry = false);
    std::deque<Step> steps_;
    bool key_at_wait_reached_ = false;
    std::deque<HostEvent> events_;
    uint64_t now_ = 0;
    uint64_t step_until_ = 0;  // the running wait step ends here
    bool waiting_ = false;
    bool quit_sent_ = false;
    uint64_t presented_ = 0;
};

// Key names of the runner's scripts (Esc, Enter, Up, ..., A-Z, 0-9, any case)
// to key codes of host_interface.h; false for an unknown name. The second form
// also gives the character the host reports with the key ("+" for Plus, else 0).
bool KeyByName(const std::string& name, uint16_t& key);
bool KeyByName(const std::string& name, uint16_t& key, uint8_t& ascii);

// The key that types a printable ASCII character on a US keyboard and whether
// it needs shift; false for a character no key types.
bool KeyForChar(char c, uint16_t& key, bool& shifted);
