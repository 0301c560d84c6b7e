// Waiting on a word of the device link's mailbox, shared by the two
// processes: a short spin, then the word's futex (not process-private),
// woken by the other side when it changes the word.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace tb {

inline void KdPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// How long a side spins for the other before it sleeps, in passes: a
// register access takes the other side well under the longest spin when it
// has a processor. The spin adapts: it grows while the answers come within
// it and shrinks while they do not (the other side busy with long work, or
// waiting for a processor this one would keep from it).
struct KdSpin {
    static constexpr int kMaxPasses = 1024;
    int passes = 64;
    void Caught() { passes = passes * 2 > kMaxPasses ? kMaxPasses : passes * 2; }
    void Missed() { passes /= 2; }
};

// Waits until `word` differs from `seen`, sleeping in slices of `sliceMs`;
// between slices `alive` says whether the other side is still there. True
// when the word changed, false when the other side went away.
template <typename Alive>
bool KdWaitChange(std::atomic<std::uint32_t>& word, std::uint32_t seen, std::atomic<std::uint32_t>& waiting,
                  KdSpin& spin, long sliceMs, Alive alive) {
    // Even a side that stopped spinning tries now and then, to see whether
    // the other has become quick again.
    const int passes = spin.passes > 0 ? spin.passes : 8;
    for (int i = 0; i < passes; ++i) {
        if (word.load(std::memory_order_acquire) != seen) {
            spin.Caught();
            return true;
        }
        KdPause();
    }
    spin.Missed();
    for (;;) {
        waiting.store(1, std::memory_order_seq_cst);
        if (word.load(std::memory_order_seq_cst) != seen) {
            waiting.store(0, std::memory_order_relaxed);
            return true;
        }
        const timespec slice{sliceMs / 1000, (sliceMs % 1000) * 1000000L};
        syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT, seen, &slice, nullptr, 0);
        waiting.store(0, std::memory_order_relaxed);
        if (word.load(std::memory_order_acquire) != seen) return true;
        if (!alive()) return false;
    }
}

// Publishes a new value of `word` and wakes the other side when it sleeps.
inline void KdPublish(std::atomic<std::uint32_t>& word, std::uint32_t value, std::atomic<std::uint32_t>& waiting) {
    word.store(value, std::memory_order_seq_cst);
    if (waiting.load(std::memory_order_seq_cst) != 0)
        syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
}

}  // namespace tb
