// The headless host: script steps run as the virtual clock reaches them.
#include "host/headless/headless_host.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>

#include "platform/vga_state.h"

namespace {

constexpr uint16_t kLeftShift = 0x2A;

// The US layout: the key of each printable character and whether it needs shift.
struct CharKey {
    uint8_t key;
    bool shifted;
};

bool FindCharKey(char c, CharKey& out) {
    static const char* const kPlain = "`1234567890-=qwertyuiop[]\\asdfghjkl;'zxcvbnm,./ ";
    static const char* const kShift = "~!@#$%^&*()_+QWERTYUIOP{}|ASDFGHJKL:\"ZXCVBNM<>?";
    static const uint8_t kKeys[] = {
        0x29, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,  // ` 1-0 - =
        0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x2B,  // q-p [ ] \ .
        0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28,              // a-l ; '
        0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35,                    // z-m , . /
        0x39,                                                                          // space
    };
    static_assert(sizeof(kKeys) == 48);
    if (c == '\0') return false;
    if (const char* p = std::strchr(kPlain, c)) {
        out = {kKeys[p - kPlain], false};
        return true;
    }
    if (const char* p = std::strchr(kShift, c)) {
        out = {kKeys[p - kShift], true};
        return true;
    }
    return false;
}

}  // namespace

bool KeyForChar(char c, uint16_t& key, bool& shifted) {
    CharKey k;
    if (!FindCharKey(c, k)) return false;
    key = k.key;
    shifted = k.shifted;
    return true;
}

void HeadlessHost::Frames(int n) {
    Step s;
    s.kind = Step::WaitFrames;
    s.amount = static_cast<uint64_t>(n);
    steps_.push_back(std::move(s));
}

void HeadlessHost::Ms(int ms) {
    Step s;
    s.kind = Step::Wait;
    s.amount = static_cast<uint64_t>(ms) * 1000;
    steps_.push_back(std::move(s));
}

void HeadlessHost::Press(uint16_t key, uint8_t ascii) {
    Step s;
    s.kind = Step::Key;
    s.event = HostEvent{HostEvent::Key, key, true, ascii};
    steps_.push_back(std::move(s));
}

void HeadlessHost::Release(uint16_t key) {
    Step s;
    s.kind = Step::Key;
    s.event = HostEvent{HostEvent::Key, key, false, 0};
    steps_.push_back(std::move(s));
}

void HeadlessHost::Tap(uint16_t key, uint8_t ascii) {
    Press(key, ascii);
    Frames(1);
    Step s;
    s.kind = Step::KeyAtWait;
    s.event = HostEvent{HostEvent::Key, key, false, 0};
    steps_.push_back(std::move(s));
}

void HeadlessHost::Type(std::string text) {
    Step s;
    s.kind = Step::Type;
    s.text = std::move(text);
    steps_.push_back(std::move(s));
}

void HeadlessHost::At(std::function<void()> check) {
    Step s;
    s.kind = Step::Call;
    s.call = std::move(check);
    steps_.push_back(std::move(s));
}

void HeadlessHost::EndNow() {
    steps_.clear();
    waiting_ = false;
    key_at_wait_reached_ = false;
}

uint64_t HeadlessHost::NowUs() { return now_; }

// Runs every step that is due at now_: key steps queue their event, calls run,
// a text puts the steps of its next character before itself, and a wait step
// starts (its length counted from now) and holds the rest back, as does a
// release that waits for the program's next wait.
void HeadlessHost::RunDueSteps(bool wait_entry) {
    while (!steps_.empty()) {
        Step& s = steps_.front();
        if (waiting_) {
            if (now_ < step_until_) return;
            waiting_ = false;
            steps_.pop_front();
            continue;
        }
        switch (s.kind) {
        case Step::Wait:
            step_until_ = now_ + s.amount;
            waiting_ = true;
            break;
        case Step::WaitFrames:
            // Rounded up, so that n refreshes have surely begun when it ends.
            step_until_ = now_ + static_cast<uint64_t>(std::ceil(static_cast<double>(s.amount) * (1e6 / RefreshRate())));
            waiting_ = true;
            break;
        case Step::Key:
            events_.push_back(s.event);
            steps_.pop_front();
            break;
        case Step::KeyAtWait:
            // Reached during a wait or between waits, it goes at the start of
            // a later wait: the program has run once more in between.
            if (!key_at_wait_reached_ || !wait_entry) {
                key_at_wait_reached_ = true;
                return;
            }
            key_at_wait_reached_ = false;
            events_.push_back(s.event);
            steps_.pop_front();
            break;
        case Step::Type: {
            if (s.amount == s.text.size()) {
                steps_.pop_front();
                break;
            }
            const char c = s.text[s.amount++];
            uint16_t key;
            bool shifted;
            if (!KeyForChar(c, key, shifted)) break;  // no key on the layout types it
            // The character's steps are made in an empty queue, then go
            // before the rest of the text.
            std::deque<Step> made;
            made.swap(steps_);
            if (shifted) Press(kLeftShift);
            Tap(key, static_cast<uint8_t>(c));
            if (shifted) Release(kLeftShift);
            made.swap(steps_);
            steps_.insert(steps_.begin(), std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
            break;
        }
        case Step::Call: {
            // The call may add steps of its own; it leaves the queue first.
            std::function<void()> call = std::move(s.call);
            steps_.pop_front();
            call();
            break;
        }
        }
    }
}

void HeadlessHost::WaitUntil(uint64_t t) {
    for (bool entry = true;; entry = false) {
        RunDueSteps(entry);
        if (!events_.empty()) return;
        // A release waits for the program's next wait: the program runs first.
        if (key_at_wait_reached_ && !entry) return;
        if (steps_.empty() && !quit_sent_) return;  // the window closes now
        if (now_ >= t) return;
        uint64_t next = t;
        if (waiting_ && step_until_ < next) next = step_until_;
        now_ = next;
    }
}

bool HeadlessHost::NextEvent(HostEvent& ev) {
    RunDueSteps();
    if (!events_.empty()) {
        ev = events_.front();
        events_.pop_front();
        return true;
    }
    if (steps_.empty() && !quit_sent_) {
        quit_sent_ = true;
        ev = HostEvent{HostEvent::Quit};
        return true;
    }
    return false;
}

void HeadlessHost::Present() { ++presented_; }

bool KeyByName(const std::string& name, uint16_t& key, uint8_t& ascii) {
    struct Named {
        const char* name;
        uint16_t key;
        uint8_t ascii;
    };
    // The six navigation keys as the grey keys of a 101-key keyboard send
    // them. "+" lives on the "=" key with shift: the host names the character
    // so that it arrives as "+" without a shift press.
    static const Named kNamed[] = {
        {"Esc", 0x01, 0},     {"Enter", 0x1C, 0},   {"Up", 0xE048, 0},     {"Down", 0xE050, 0},
        {"PgUp", 0xE049, 0},  {"PgDn", 0xE051, 0},  {"Home", 0xE047, 0},   {"End", 0xE04F, 0},
        {"Plus", 0x0D, '+'},  {"Minus", 0x0C, 0},   {"KpPlus", 0x4E, 0},   {"KpMinus", 0x4A, 0},
        {"LShift", 0x2A, 0},  {"LCtrl", 0x1D, 0},   {"Break", 0xE046, 0},
    };
    auto same = [](const std::string& a, const char* b) {
        if (a.size() != std::strlen(b)) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    };
    for (const Named& n : kNamed) {
        if (same(name, n.name)) {
            key = n.key;
            ascii = n.ascii;
            return true;
        }
    }
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
        bool shifted;
        ascii = 0;
        return KeyForChar(static_cast<char>(std::tolower(static_cast<unsigned char>(name[0]))), key, shifted);
    }
    return false;
}

bool KeyByName(const std::string& name, uint16_t& key) {
    uint8_t ascii;
    return KeyByName(name, key, ascii);
}
