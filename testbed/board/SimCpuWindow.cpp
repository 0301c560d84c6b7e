#include "testbed/board/SimCpuWindow.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tb {

namespace {

[[noreturn]] void Fail(const char* what) {
    std::perror(what);
    std::abort();
}

void* MapShared(void* at, std::uint64_t bytes, int fd, std::uint64_t offset) {
    const int flags = MAP_SHARED | (at != nullptr ? MAP_FIXED : 0);
    void* p = mmap(at, bytes, PROT_READ | PROT_WRITE, flags, fd, static_cast<off_t>(offset));
    if (p == MAP_FAILED) Fail("simulated CPU window: mmap");
    return p;
}

}  // namespace

SimCpuWindow::SimCpuWindow(RegisterFile& registers, std::uint64_t boardBytes, std::uint32_t windowBytes,
                           std::uint8_t* place)
    : regs_(registers),
      boardBytes_(boardBytes & ~std::uint64_t(kPage - 1)),
      windowBytes_(static_cast<std::uint32_t>(windowBytes < boardBytes_ ? windowBytes : boardBytes_) & ~(kPage - 1)),
      placed_(place != nullptr) {
    fd_ = memfd_create("r7v-board-memory", MFD_CLOEXEC);
    if (fd_ < 0) Fail("simulated CPU window: memfd_create");
    if (ftruncate(fd_, static_cast<off_t>(boardBytes_)) != 0) Fail("simulated CPU window: ftruncate");
    board_ = static_cast<std::uint8_t*>(MapShared(place, boardBytes_, fd_, 0));
    cpu_ = static_cast<std::uint8_t*>(MapShared(nullptr, boardBytes_, fd_, 0));
    target_.resize(windowBytes_ / kPage);
    for (std::uint32_t p = 0; p < target_.size(); ++p) target_[p] = p;

    auto follow = [this](std::uint32_t offset, std::uint32_t, std::uint32_t value) {
        regs_.Poke(offset, value);
        Refresh();
        return value;
    };
    for (std::uint32_t r : {kEnableRegister, kCacheControlRegister, kTableLowRegister, kTableHighRegister})
        regs_.OnWrite(r, follow);
    Refresh();
}

SimCpuWindow::~SimCpuWindow() {
    // The registers outlive the window: their hooks become plain stores.
    for (std::uint32_t r : {kEnableRegister, kCacheControlRegister, kTableLowRegister, kTableHighRegister})
        regs_.OnWrite(r, [](std::uint32_t, std::uint32_t, std::uint32_t value) { return value; });
    munmap(cpu_, boardBytes_);
    if (placed_) {
        void* p = mmap(board_, boardBytes_, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
        if (p == MAP_FAILED) Fail("simulated CPU window: giving the board range back");
    } else {
        munmap(board_, boardBytes_);
    }
    close(fd_);
}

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
    const std::uint64_t low = regs_.Peek(kTableLowRegister) & ~(kPage - 1);
    const std::uint64_t end = std::uint64_t(regs_.Peek(kTableHighRegister) & ~(kPage - 1)) + kPage;
    const bool on = regs_.Peek(kEnableRegister) != 0 && end > low && end <= boardBytes_;
    const std::uint64_t entries = on ? (end - low) / 4 : 0;
    redirected_ = 0;
    for (std::uint32_t p = 0; p < target_.size(); ++p) {
        const std::uint32_t t = TargetPage(p, low, entries, on);
        if (t != target_[p]) MapPage(p, t);
        if (t != p) ++redirected_;
    }
}

void SimCpuWindow::MapPage(std::uint32_t page, std::uint32_t target) {
    MapShared(cpu_ + std::uint64_t(page) * kPage, kPage, fd_, std::uint64_t(target) * kPage);
    target_[page] = target;
    ++generation_;
}

std::uint64_t SimCpuWindow::BoardAddress(std::uint64_t offset) const {
    if (offset >= windowBytes_) return offset;
    return std::uint64_t(target_[offset / kPage]) * kPage + (offset & (kPage - 1));
}

}  // namespace tb
