/*
 * Maps one memory file twice, as the engine's fixed view and as the CPU's window, and remaps
 * window pages as the board's registers and page table direct. Register hooks store the new value
 * and then call Refresh, which compares wanted targets with target_ and maps only what differs.
 * Descriptor views live in the file past board memory; Take fills them from the tiled surface and
 * Store carries the CPU's changes back. Store has to come before anything that overwrites a view
 * or its settings, or those changes are lost.
 */
#include "testbed/board/SimCpuWindow.h"

#include "testbed/board/SimClock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "testbed/board/Sim2dEngine.h"

namespace tb {

namespace {

// Prints errno, so it must directly follow the call that failed.
[[noreturn]] void Fail(const char* what) {
    std::perror(what);
    std::abort();
}

// A null address lets the system choose the place. Any other address is taken over with MAP_FIXED,
// which replaces what is mapped there; redirecting window pages relies on that.
void* MapShared(void* at, std::uint64_t bytes, int fd, std::uint64_t offset) {
    const int flags = MAP_SHARED | (at != nullptr ? MAP_FIXED : 0);
    void* p = mmap(at, bytes, PROT_READ | PROT_WRITE, flags, fd, static_cast<off_t>(offset));
    if (p == MAP_FAILED) Fail("simulated CPU window: mmap");
    return p;
}

}  // namespace

// Both sizes are rounded down to whole pages and the window is cut to the board: a board of
// 0x10800 bytes with a window of 0x20000 gives 0x10000 for both. boardBytes_ must be initialised
// before windowBytes_, which reads it.
SimCpuWindow::SimCpuWindow(RegisterFile& registers, std::uint64_t boardBytes, std::uint32_t windowBytes,
                           std::uint8_t* place)
    : regs_(registers),
      boardBytes_(boardBytes & ~std::uint64_t(kPage - 1)),
      windowBytes_(static_cast<std::uint32_t>(windowBytes < boardBytes_ ? windowBytes : boardBytes_) & ~(kPage - 1)),
      placed_(place != nullptr) {
    fd_ = memfd_create("r7v-board-memory", MFD_CLOEXEC);
    if (fd_ < 0) Fail("simulated CPU window: memfd_create");
    // Board memory, then the descriptors' view area of one page per window page.
    if (ftruncate(fd_, static_cast<off_t>(boardBytes_ + windowBytes_)) != 0) Fail("simulated CPU window: ftruncate");
    board_ = static_cast<std::uint8_t*>(MapShared(place, boardBytes_, fd_, 0));
    cpu_ = static_cast<std::uint8_t*>(MapShared(nullptr, boardBytes_, fd_, 0));
    if (windowBytes_ != 0) aperture_ = static_cast<std::uint8_t*>(MapShared(nullptr, windowBytes_, fd_, boardBytes_));
    target_.resize(windowBytes_ / kPage);
    // Matches the straight mapping just made at cpu_, so the first Refresh maps only pages that
    // need another target.
    for (std::uint32_t p = 0; p < target_.size(); ++p) target_[p] = p;

    auto follow = [this](std::uint32_t offset, std::uint32_t, std::uint32_t value) {
        // Refresh reads the registers back with Peek, so the value has to be stored first.
        regs_.Poke(offset, value);
        Refresh();
        return value;
    };
    for (std::uint32_t r : {kEnableRegister, kTableLowRegister, kTableHighRegister}) regs_.OnWrite(r, follow);
    // The cache-control register brackets CPU writes: every code flushes the
    // host path (the views' changes go into their surfaces); the codes that
    // close a write into a table (any but 0, which only ends host access)
    // also drop the window's translations, so the table is read again.
    regs_.OnWrite(kCacheControlRegister, [this](std::uint32_t offset, std::uint32_t, std::uint32_t value) {
        regs_.Poke(offset, value);
        for (View& v : views_)
            if (v.on) Store(v);
        if (value != 0) Refresh();
        return value;
    });
    for (std::uint32_t r = 0; r < kDescriptors * 16; r += 4)
        regs_.OnWrite(r, [this](std::uint32_t offset, std::uint32_t, std::uint32_t value) {
            regs_.Poke(offset, value);
            // Only word 0 programs the descriptor, so words 1 to 3 must be written before it. A
            // write to 0x24 is just stored; a write to 0x20 then programs descriptor 2.
            if ((offset & 15) == 0) Program(offset / 16);
            return value;
        });
    Refresh();
}

SimCpuWindow::~SimCpuWindow() {
    // The registers outlive the window: their hooks become plain stores.
    for (std::uint32_t r : {kEnableRegister, kCacheControlRegister, kTableLowRegister, kTableHighRegister})
        regs_.OnWrite(r, [](std::uint32_t, std::uint32_t, std::uint32_t value) { return value; });
    for (std::uint32_t r = 0; r < kDescriptors * 16; r += 4)
        regs_.OnWrite(r, [](std::uint32_t, std::uint32_t, std::uint32_t value) { return value; });
    munmap(cpu_, boardBytes_);
    if (aperture_ != nullptr) munmap(aperture_, windowBytes_);
    if (placed_) {
        // Mapping over the range replaces the file mapping in one step, so the address range is
        // never left free for another mapping.
        void* p = mmap(board_, boardBytes_, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
        if (p == MAP_FAILED) Fail("simulated CPU window: giving the board range back");
    } else {
        munmap(board_, boardBytes_);
    }
    close(fd_);
}

// Returns the page itself whenever translation does not apply. An entry of 0x5008 has the valid
// bit set and the scatter bit clear, so it names board page 5. The caller must ensure that the
// table lies within board memory.
std::uint32_t SimCpuWindow::TargetPage(std::uint32_t page, std::uint64_t tableBase, std::uint64_t tableEntries,
                                       bool on) const {
    if (!on || page >= tableEntries) return page;
    std::uint32_t entry;
    std::memcpy(&entry, board_ + tableBase + std::uint64_t(page) * 4, 4);
    // A scatter entry names system memory, which this window does not reach.
    if (!(entry & kEntryValid) || (entry & kEntryScatter)) return page;
    const std::uint32_t target = entry >> 12;
    return std::uint64_t(target) * kPage < boardBytes_ ? target : page;
}

void SimCpuWindow::Refresh() {
    const StandInTime span;
    const std::uint64_t low = regs_.Peek(kTableLowRegister) & ~(kPage - 1);
    // The high register names the table's last page, so one page is added to get the end. Low and
    // high both 0x10000 give a table of 4096 bytes, which is 1024 entries.
    const std::uint64_t end = std::uint64_t(regs_.Peek(kTableHighRegister) & ~(kPage - 1)) + kPage;
    const bool on = regs_.Peek(kEnableRegister) != 0 && end > low && end <= boardBytes_;
    const std::uint64_t entries = on ? (end - low) / 4 : 0;
    // Nothing to do when neither the registers, the table's entries for the
    // window's pages nor the views changed since the last time.
    const std::uint64_t used = entries < target_.size() ? entries : target_.size();
    const std::uint8_t* table = board_ + low;
    // Equal entry counts give equal used, because target_ keeps its size, so the comparison stays
    // within seen_.table.
    if (!viewsChanged_ && on == seen_.on && low == seen_.low && entries == seen_.entries &&
        (used == 0 || std::memcmp(table, seen_.table.data(), used * 4) == 0))
        return;
    viewsChanged_ = false;
    seen_.on = on;
    seen_.low = low;
    seen_.entries = entries;
    seen_.table.assign(table, table + used * 4);
    redirected_ = 0;
    // The pages of a view show the view's area.
    const std::uint32_t boardPages = static_cast<std::uint32_t>(boardBytes_ / kPage);
    auto viewed = [this](std::uint32_t p) {
        for (const View& v : views_)
            if (v.on && p >= v.first && p <= v.last) return true;
        return false;
    };
    const bool anyView = ActiveViews() != 0;
    // A view takes precedence over the page table. Its target is a file page past board memory:
    // with 256 board pages, window page 3 goes to file page 259.
    auto targetOf = [&](std::uint32_t p) {
        return anyView && viewed(p) ? boardPages + p : TargetPage(p, low, entries, on);
    };
    // Pages that change to consecutive targets are mapped as one run.
    const std::uint32_t size = static_cast<std::uint32_t>(target_.size());
    // If pages 4, 5 and 6 change to 9, 10 and 11, one mapping of three pages covers them. A run
    // stops at a page that already has its target. redirected_ counts every page away from its own
    // offset, changed or not.
    for (std::uint32_t p = 0; p < size;) {
        const std::uint32_t t = targetOf(p);
        if (t != p) ++redirected_;
        std::uint32_t n = 1;
        if (t != target_[p]) {
            for (; p + n < size; ++n) {
                const std::uint32_t u = targetOf(p + n);
                if (u != t + n || u == target_[p + n]) break;
                if (u != p + n) ++redirected_;
            }
            MapPages(p, t, n);
        }
        p += n;
    }
}

void SimCpuWindow::MapPages(std::uint32_t page, std::uint32_t target, std::uint32_t count) {
    MapShared(cpu_ + std::uint64_t(page) * kPage, std::uint64_t(count) * kPage, fd_, std::uint64_t(target) * kPage);
    for (std::uint32_t i = 0; i < count; ++i) target_[page + i] = target + i;
    // Moves once per mapped run, not once per page.
    ++generation_;
}

// With target_[2] at 7, offset 0x2010 gives 0x7010. For a page under a descriptor view the result
// lies at or past BoardBytes(), in the views' area.
std::uint64_t SimCpuWindow::BoardAddress(std::uint64_t offset) const {
    if (offset >= windowBytes_) return offset;
    return std::uint64_t(target_[offset / kPage]) * kPage + (offset & (kPage - 1));
}

// ---------------------------------------------------------------------------
// Tiled host descriptors

template <class Fn>
void SimCpuWindow::ForEachElement(const View& v, Fn fn) const {
    // Walks the surface row by row, pairing each element's linear place in the view with its tiled
    // board address. Take and Store both go through here, so they agree on which elements a view
    // holds.
    const Sim2dEngine::Surface s = Sim2dEngine::Surface::From(v.address, v.word1, v.word2);
    const std::uint32_t memConfig = regs_.Peek(kMemConfigRegister);
    const std::uint32_t bytes = s.bpp / 8;
    if (bytes == 0 || (v.address & 3) != 0) return;
    const std::uint64_t viewBytes = std::uint64_t(v.last - v.first + 1) * kPage;
    const std::uint32_t pitch = s.Pitch(memConfig & 3);
    for (std::uint32_t y = 0; y < s.height; ++y)
        for (std::uint32_t x = 0; x < pitch; ++x) {
            // With 4-byte elements and a pitch of 64, the element at x 2, y 1 lies at (64 + 2) * 4
            // = 264.
            const std::uint64_t at = (std::uint64_t(y) * pitch + x) * bytes;
            const std::uint64_t a = Sim2dEngine::PixelAddress(s, x, y, memConfig);
            // View offsets only grow, so the first element that does not fit ends the walk. An
            // element without a usable board address is merely skipped.
            if (at + bytes > viewBytes) return;
            if (a == ~0ull || a + bytes > boardBytes_) continue;
            fn(at, a, bytes);
        }
}

void SimCpuWindow::Take(View& v) {
    std::uint8_t* view = aperture_ + std::uint64_t(v.first) * kPage;
    // View and copy start from the same zeroes and receive the same elements, so any later
    // difference between them is a CPU write.
    v.copy.assign(std::uint64_t(v.last - v.first + 1) * kPage, 0);
    std::memset(view, 0, v.copy.size());
    ForEachElement(v, [&](std::uint64_t at, std::uint64_t a, std::uint32_t n) {
        std::memcpy(view + at, board_ + a, n);
        std::memcpy(v.copy.data() + at, board_ + a, n);
    });
}

void SimCpuWindow::Store(View& v) {
    const std::uint8_t* view = aperture_ + std::uint64_t(v.first) * kPage;
    if (std::memcmp(view, v.copy.data(), v.copy.size()) == 0) return;
    ForEachElement(v, [&](std::uint64_t at, std::uint64_t a, std::uint32_t n) {
        // Writing back only changed elements keeps stale view data from overwriting what the
        // engine has drawn since the last Take.
        if (std::memcmp(view + at, v.copy.data() + at, n) == 0) return;
        std::memcpy(board_ + a, view + at, n);
        // Brings the copy level with the view, so the same change is not stored twice.
        std::memcpy(v.copy.data() + at, view + at, n);
    });
}

void SimCpuWindow::Program(std::uint32_t n) {
    if (n >= kDescriptors || aperture_ == nullptr) return;
    View& v = views_[n];
    const bool wasOn = v.on;
    // Must run while v still holds the old pages and surface; the registers already hold the new
    // ones.
    if (v.on) Store(v);
    const std::uint32_t range = regs_.Peek(16 * n);
    // A range of 0x00070004 names window pages 4 to 7.
    const std::uint32_t first = range & 0xFFFF, last = range >> 16;
    const std::uint32_t word1 = regs_.Peek(16 * n + 8);
    // Only tiled surfaces in board memory need the board's view; a window
    // range past the window is none.
    v.on = first != kDescriptorOff && first <= last && last < target_.size() && ((word1 >> 16) & 7) != 0 &&
           (regs_.Peek(16 * n + 4) & 3) == 0;
    if (v.on) {
        v.first = first;
        v.last = last;
        v.address = regs_.Peek(16 * n + 4);
        v.word1 = word1;
        v.word2 = regs_.Peek(16 * n + 12);
        Take(v);
    } else {
        v.copy.clear();
    }
    // A descriptor that stays off changes no window page.
    if (!v.on && !wasOn) return;
    // The page table may be unchanged, so without this flag Refresh would return early and leave
    // the window pages on their old targets.
    viewsChanged_ = true;
    Refresh();
}

void SimCpuWindow::AroundEngine(bool bAfter, const std::vector<std::uint32_t>& written) {
    for (View& v : views_) {
        if (!v.on) continue;
        if (!bAfter) {
            Store(v);
            continue;
        }
        // A view counts as drawn when a written address falls within as many bytes from its
        // surface address as the view spans.
        const std::uint64_t begin = v.address & ~3u, end = begin + std::uint64_t(v.last - v.first + 1) * kPage;
        bool drawn = false;
        for (std::uint32_t a : written) drawn |= a == ~0u || (a >= begin && a < end);
        if (!drawn) continue;
        // Take overwrites the view, so CPU writes made since the last Store are saved first. Where
        // the engine drew the same element, the CPU's value wins.
        Store(v);
        Take(v);
    }
}

std::uint32_t SimCpuWindow::ActiveViews() const {
    std::uint32_t n = 0;
    for (const View& v : views_) n += v.on ? 1 : 0;
    return n;
}

}  // namespace tb
