// Simulated time of the testbed: delays and busy waits of the driver advance
// it instead of sleeping, so tests cost no real time. Components that react to
// time (vertical sync, engine progress) register callbacks that run as the
// clock passes their deadline.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

namespace tb {

class SimClock {
public:
    using Callback = std::function<void(std::uint64_t nowUs)>;

    static SimClock& Instance();

    std::uint64_t NowUs() const { return now_; }

    // Deadline of the earliest timer, all ones with none.
    std::uint64_t NextTimerUs() const { return timers_.empty() ? ~std::uint64_t{0} : timers_.begin()->first; }

    // Advances time, running every timer whose deadline is passed, in order.
    void AdvanceUs(std::uint64_t us);

    // Runs cb at now + afterUs; returns an id for Cancel.
    std::uint64_t At(std::uint64_t afterUs, Callback cb);
    void Cancel(std::uint64_t id);

    // Back to time 0 with no timers (between tests).
    void Reset();

private:
    struct Timer {
        std::uint64_t id;
        Callback cb;
    };
    std::uint64_t now_ = 0;
    std::uint64_t nextId_ = 1;
    std::multimap<std::uint64_t, Timer> timers_;
};

}  // namespace tb
