// Simulated time of the testbed: delays and busy waits of the driver advance
// it instead of sleeping, so tests cost no real time. Components that react to
// time (vertical sync, engine progress) register callbacks that run as the
// clock passes their deadline.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

namespace tb {

// Host time the simulated board spends on its own work (the engine's
// timers, the CPU window's reads of its page table): work a real board does
// beside the processor. Benchmarks of the driver subtract it from their
// timings. Nested spans count once.
class StandInTime {
public:
    StandInTime() {
        if (depth_++ == 0) startNs_ = HostNs();
    }
    ~StandInTime() {
        if (--depth_ == 0) totalNs_ += HostNs() - startNs_;
    }
    StandInTime(const StandInTime&) = delete;
    StandInTime& operator=(const StandInTime&) = delete;
    // Nanoseconds spent in spans on this thread so far.
    static std::uint64_t TotalNs() { return totalNs_; }

private:
    static std::uint64_t HostNs() {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    }
    static inline thread_local std::uint64_t totalNs_ = 0;
    static inline thread_local std::uint32_t depth_ = 0;
    std::uint64_t startNs_ = 0;
};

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
