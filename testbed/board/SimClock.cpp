/*
 * Keeps simulated time and a deadline-ordered set of callbacks, which run only from inside
 * AdvanceUs.
 */
#include "testbed/board/SimClock.h"

namespace tb {

SimClock& SimClock::Instance() {
    static SimClock clock;
    return clock;
}

void SimClock::AdvanceUs(std::uint64_t us) {
    const std::uint64_t target = now_ + us;
    if (timers_.empty() || timers_.begin()->first > target) {
        now_ = target;
        return;
    }
    const StandInTime span;
    while (!timers_.empty() && timers_.begin()->first <= target) {
        auto it = timers_.begin();
        now_ = it->first;
        // The timer leaves the map before its callback runs, so the callback may add or cancel
        // timers freely.
        Callback cb = std::move(it->second.cb);
        timers_.erase(it);
        cb(now_);
    }
    now_ = target;
}

std::uint64_t SimClock::At(std::uint64_t afterUs, Callback cb) {
    const std::uint64_t id = nextId_++;
    // Timers with equal deadlines run in the order they were added.
    timers_.emplace(now_ + afterUs, Timer{id, std::move(cb)});
    return id;
}

void SimClock::Cancel(std::uint64_t id) {
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.id == id) {
            timers_.erase(it);
            return;
        }
    }
}

void SimClock::Reset() {
    // nextId_ keeps counting, so an old id cannot cancel a newer timer.
    now_ = 0;
    timers_.clear();
}

}  // namespace tb
