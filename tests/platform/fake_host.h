// A host for platform tests: a virtual clock that jumps to the time asked for
// (or to the next queued event), events at given moments, and counts of the
// calls the platform made.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/host_interface.h"

class FakeHost : public Host {
public:
    uint64_t now = 1000;  // the host clock need not start at 0
    int waits = 0;
    int restores = 0;
    std::vector<uint64_t> presents;  // host times of Present()
    // A program that waits past this moment is ended as if its window closed.
    uint64_t quit_after = 600ull * 1000000;

    void Key(uint64_t at, uint16_t key, bool down, uint8_t ascii = 0) {
        HostEvent ev;
        ev.key = key;
        ev.down = down;
        ev.ascii = ascii;
        Push(at, ev);
    }
    void Tap(uint64_t at, uint16_t key, uint8_t ascii = 0) {
        Key(at, key, true, ascii);
        Key(at, key, false);
    }
    void IceToggle(uint64_t at) {
        HostEvent ev;
        ev.kind = HostEvent::IceToggle;
        Push(at, ev);
    }
    void Quit(uint64_t at) {
        HostEvent ev;
        ev.kind = HostEvent::Quit;
        Push(at, ev);
    }

    uint64_t NowUs() override { return now; }
    void WaitUntil(uint64_t t) override {
        ++waits;
        if (!events_.empty() && events_.front().at < t) t = events_.front().at;
        if (t > now) now = t;
        if (now > quit_after && !quit_sent_) {
            quit_sent_ = true;
            Quit(now);
        }
    }
    bool NextEvent(HostEvent& ev) override {
        if (events_.empty() || events_.front().at > now) return false;
        ev = events_.front().event;
        events_.pop_front();
        return true;
    }
    void Present() override { presents.push_back(now); }
    void Restore() override { ++restores; }

private:
    struct Timed {
        uint64_t at;
        HostEvent event;
    };
    void Push(uint64_t at, const HostEvent& ev) {
        auto it = events_.begin();
        while (it != events_.end() && it->at <= at) ++it;
        events_.insert(it, {at, ev});
    }
    std::deque<Timed> events_;
    bool quit_sent_ = false;
};
