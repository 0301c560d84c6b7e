#include "testbed/kdevice/KernelDeviceLink.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/KmProtocol.h"
#include "testbed/kdevice/KdeviceFutex.h"
#include "testbed/kdevice/KdeviceWire.h"
#include "testbed/shim/ShimDevice.h"

namespace tb {
namespace {

constexpr std::uint64_t kPage = 4096;
// Descriptors the memory message carries: board memory, shared memory, host
// pages, window table, mailbox.
constexpr int kFds = 5;

// Registers whose writes change what the CPU window shows (the host
// descriptors, translation on and off, the cache control that brackets table
// writes, the table's address, the memory configuration): the X process's
// own accesses to board memory must find them done, so they are not posted.
bool ChangesTheWindow(std::uint32_t offset) {
    const std::uint32_t r = offset & ~3u;
    return r < 0x140 || r == 0x30C || r == 0x31C || r == 0x360 || r == 0x364 || r == 0xF04;
}

}  // namespace

KernelDeviceLink::~KernelDeviceLink() { Stop(); }

bool KernelDeviceLink::Start(const char* serverPath) {
    if (sock_ >= 0) return true;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
    std::fflush(nullptr);
    child_ = fork();
    if (child_ < 0) {
        close(pair[0]);
        close(pair[1]);
        return false;
    }
    if (child_ == 0) {
        // The child keeps only its end, across exec.
        close(pair[0]);
        fcntl(pair[1], F_SETFD, 0);
        char arg[16];
        std::snprintf(arg, sizeof arg, "%d", pair[1]);
        execl(serverPath, serverPath, arg, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pair[1]);
    sock_ = pair[0];
    std::int64_t bytes = 0;
    int fds[kFds] = {-1, -1, -1, -1, -1};
    if (!CallSocket(kKdMemory, &bytes, fds) || bytes <= 0 || fds[0] < 0 || fds[1] < 0 || fds[2] < 0 || fds[3] < 0 ||
        fds[4] < 0) {
        for (int fd : fds)
            if (fd >= 0) close(fd);
        Stop();
        return false;
    }
    boardFd_ = fds[0];
    sharedFd_ = fds[1];
    hostFd_ = fds[2];
    tableFd_ = fds[3];
    mailFd_ = fds[4];
    boardBytes_ = static_cast<std::uint32_t>(bytes);
    void* mail = mmap(nullptr, kKdMailboxBytes, PROT_READ | PROT_WRITE, MAP_SHARED, mailFd_, 0);
    if (mail == MAP_FAILED) {
        Stop();
        return false;
    }
    box_ = static_cast<KdMailbox*>(mail);
    posted_ = 0;
    forecast_.count = 0;  // a new kernel process: nothing foretold yet
    void* p = mmap(nullptr, boardBytes_, PROT_READ | PROT_WRITE, MAP_SHARED, boardFd_, 0);
    if (p == MAP_FAILED) {
        Stop();
        return false;
    }
    board_ = static_cast<std::uint8_t*>(p);
    // The window table: its size first, then all of it.
    void* head = mmap(nullptr, sizeof(KdWindowTable), PROT_READ, MAP_SHARED, tableFd_, 0);
    if (head == MAP_FAILED) {
        Stop();
        return false;
    }
    const std::uint32_t pages = static_cast<const KdWindowTable*>(head)->pages;
    munmap(head, sizeof(KdWindowTable));
    if (pages == 0 || std::uint64_t(pages) * kPage > boardBytes_) {
        Stop();
        return false;
    }
    tableBytes_ = KdWindowTableBytes(pages);
    void* table = mmap(nullptr, tableBytes_, PROT_READ, MAP_SHARED, tableFd_, 0);
    if (table == MAP_FAILED) {
        Stop();
        return false;
    }
    table_ = static_cast<const KdWindowTable*>(table);
    targets_.resize(pages);
    for (std::uint32_t i = 0; i < pages; ++i) targets_[i] = i;
    tableGeneration_ = table_->generation - 1;
    FollowWindow();
    // The X process's CPU view of board memory, kept until Stop.
    window_ = static_cast<std::uint8_t*>(MapDevice(0, boardBytes_, kKdFrameBufferBus));
    if (window_ == nullptr) {
        Stop();
        return false;
    }
    return true;
}

bool KernelDeviceLink::PointPage(const Mapping& m, std::uint32_t page, std::uint32_t target) {
    const std::uint64_t at = std::uint64_t(page) * kPage;
    if (at < m.start || at - m.start >= m.bytes) return true;
    void* p = mmap(static_cast<std::uint8_t*>(m.base) + (at - m.start), kPage, PROT_READ | PROT_WRITE,
                   MAP_SHARED | MAP_FIXED, boardFd_, static_cast<off_t>(std::uint64_t(target) * kPage));
    return p != MAP_FAILED;
}

void KernelDeviceLink::FollowWindow() {
    if (table_ == nullptr || table_->generation == tableGeneration_) return;
    tableGeneration_ = table_->generation;
    const std::uint32_t pages = static_cast<std::uint32_t>(targets_.size());
    for (std::uint32_t page = 0; page < pages; ++page) {
        // Board pages, or the pages of the host descriptors' views after them.
        std::uint32_t target = table_->target[page];
        if (std::uint64_t(target) * kPage >= boardBytes_ + std::uint64_t(pages) * kPage) target = page;
        if (target == targets_[page]) continue;
        targets_[page] = target;
        for (const auto& [address, m] : mappings_)
            if (m.window && !PointPage(m, page, target))
                std::fprintf(stderr, "kernel device link: window page %u not remapped\n", page);
    }
}

long long KernelDeviceLink::Stop() {
    long long left = -1;
    if (sock_ >= 0) {
        std::int64_t result = -1;
        if (box_ != nullptr && Call(kKdQuit, 0, 0, 0, nullptr, 0, &result, nullptr, 0)) left = result;
        close(sock_);
        sock_ = -1;
    }
    if (box_ != nullptr) munmap(box_, kKdMailboxBytes);
    box_ = nullptr;
    posted_ = 0;
    forecast_.count = 0;
    if (child_ > 0) {
        int status = 0;
        while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {
        }
        child_ = -1;
    }
    for (auto& [address, m] : mappings_) munmap(m.base, m.bytes);
    mappings_.clear();
    window_ = nullptr;
    if (board_ != nullptr) munmap(board_, boardBytes_);
    board_ = nullptr;
    if (table_ != nullptr) munmap(const_cast<KdWindowTable*>(table_), tableBytes_);
    table_ = nullptr;
    targets_.clear();
    if (boardFd_ >= 0) close(boardFd_);
    if (sharedFd_ >= 0) close(sharedFd_);
    if (hostFd_ >= 0) close(hostFd_);
    if (tableFd_ >= 0) close(tableFd_);
    if (mailFd_ >= 0) close(mailFd_);
    boardFd_ = sharedFd_ = hostFd_ = tableFd_ = mailFd_ = -1;
    return left;
}

bool KernelDeviceLink::CallSocket(std::uint32_t op, std::int64_t* result, int* fds) {
    if (sock_ < 0) return false;
    const KdRequest rq{op, 0, 0, 0, 0};
    // The X server's signal handlers do not restart system calls: a signal
    // (SIGTERM among them) landing in the exchange must not lose the request
    // or leave its reply to be read as the next request's.
    ssize_t sent;
    do sent = send(sock_, &rq, sizeof rq, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    if (sent != static_cast<ssize_t>(sizeof rq)) return false;

    in_.resize(sizeof(KdReply) + kKdMaxRecord);
    iovec io{in_.data(), in_.size()};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(kFds * sizeof(int))] = {};
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n;
    do n = recvmsg(sock_, &msg, MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    if (n < static_cast<ssize_t>(sizeof(KdReply))) return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        int got[kFds] = {-1, -1, -1, -1, -1};
        std::memcpy(got, CMSG_DATA(c), (count < kFds ? count : kFds) * sizeof(int));
        for (int i = 0; i < kFds; ++i) fds[i] = got[i];
    }
    KdReply reply;
    std::memcpy(&reply, in_.data(), sizeof reply);
    *result = reply.result;
    return true;
}

bool KernelDeviceLink::PeerAlive() const {
    // The kernel process never writes to the socket after the set-up:
    // anything to read there is its end closing.
    pollfd p{sock_, POLLIN, 0};
    return sock_ >= 0 && poll(&p, 1, 0) == 0;
}

bool KernelDeviceLink::Call(std::uint32_t op, std::int32_t file, std::uint32_t word, std::uint64_t value,
                            const void* record, std::uint32_t bytes, std::int64_t* result, void* back,
                            std::uint32_t backBytes, std::uint32_t* backGot) {
    forecast_.count = 0;
    if (sock_ < 0 || box_ == nullptr || bytes > kKdMaxRecord) return false;
    box_->posted = posted_;
    posted_ = 0;
    box_->rq = KdRequest{op, file, word, bytes, value};
    if (bytes != 0) std::memcpy(box_->record, record, bytes);
    // Numbered from the mailbox, not from this object: a forked copy of the
    // process may have asked in between.
    const std::uint32_t number = box_->request.load(std::memory_order_acquire) + 1;
    const std::uint32_t before = box_->reply.load(std::memory_order_acquire);
    KdPublish(box_->request, number, box_->serverWaiting);
    // A signal landing in the wait only ends one futex sleep of it.
    if (!KdWaitChange(box_->reply, before, box_->clientWaiting, spin_, 50, [this] { return PeerAlive(); }) ||
        box_->reply.load(std::memory_order_acquire) != number) {
        // The kernel process is gone: nothing answers any more.
        close(sock_);
        sock_ = -1;
        return false;
    }
    const KdReply reply = box_->rp;
    if (reply.bytes > kKdMaxRecord) return false;
    const std::uint32_t got = back != nullptr ? (reply.bytes < backBytes ? reply.bytes : backBytes) : 0;
    if (got != 0) std::memcpy(back, box_->record, got);
    if (backGot != nullptr) *backGot = got;
    *result = reply.result;
    FollowWindow();
    return true;
}

MINT32 KernelDeviceLink::OpenDevice(MUINT32 uiNumber) {
    std::int64_t file = -1;
    return Call(kKdOpen, 0, 0, uiNumber, nullptr, 0, &file, nullptr, 0) ? static_cast<MINT32>(file) : -1;
}

void KernelDeviceLink::CloseDevice(MINT32 iNode) {
    std::int64_t result = 0;
    Call(kKdClose, iNode, 0, 0, nullptr, 0, &result, nullptr, 0);
}

MINT32 KernelDeviceLink::Ioctl(MINT32 iNode, MUINT32 uiRequest, void* pvArgument) {
    const std::uint32_t bytes = KmRequestSize(uiRequest);
    // A record the caller does not have is a fault, as in the system call.
    if (bytes != 0 && pvArgument == nullptr && KmRequestDir(uiRequest) != 0) return -1;
    std::int64_t result = -1;
    if (!Call(kKdIoctl, iNode, uiRequest, 0, pvArgument, pvArgument != nullptr ? bytes : 0, &result, pvArgument,
              pvArgument != nullptr ? bytes : 0))
        return -1;
    return result == 0 ? 0 : -1;
}

void* KernelDeviceLink::MapDevice(MINT32, MUINT32 uiLength, MUINT32 uiOffset) {
    // The board's apertures at their bus addresses: the frame buffer is board
    // memory; the register aperture a placeholder (registers travel as
    // messages). Host pages the core locked lie at their bus addresses;
    // other offsets from the shim's shared base are its shared memory; the
    // rest board memory. Mappings start on a page, as mmap does.
    int fd = boardFd_;
    bool window = false;
    std::uint64_t offset = uiOffset, limit = boardBytes_;
    if (uiOffset >= kKdRegisterBus && uiOffset - kKdRegisterBus < kKdRegisterBytes) {
        if (uiLength == 0 || uiLength > kKdRegisterBytes) return nullptr;
        void* base = mmap(nullptr, uiLength, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) return nullptr;
        mappings_[base] = Mapping{base, uiLength, false, 0};
        return base;
    }
    if (uiOffset >= kKdFrameBufferBus && uiOffset - kKdFrameBufferBus < boardBytes_) {
        // The frame-buffer aperture is the board's CPU window over the whole
        // board memory from its start: the window's pages reach the board
        // pages its table names, the others (and board addresses past the
        // window) their own offset.
        offset = uiOffset - kKdFrameBufferBus;
        window = true;
        if (offset == 0 && uiLength < boardBytes_) uiLength = boardBytes_;
    } else if (uiOffset >= kKdHostPagesBus && uiOffset - kKdHostPagesBus < kKdHostPagesBytes) {
        fd = hostFd_;
        offset = uiOffset - kKdHostPagesBus;
        limit = kKdHostPagesBytes;
    } else if (uiOffset >= ShimDevice::kSharedBase) {
        fd = sharedFd_;
        offset = uiOffset - ShimDevice::kSharedBase;
        limit = kKdSharedBytes;
    }
    if (fd < 0 || uiLength == 0 || offset > limit || limit - offset < uiLength) return nullptr;
    const std::uint64_t start = offset & ~(kPage - 1);
    const std::size_t bytes = ((offset - start + uiLength + kPage - 1) & ~(kPage - 1));
    void* base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(start));
    if (base == MAP_FAILED) return nullptr;
    void* address = static_cast<std::uint8_t*>(base) + (offset - start);
    const Mapping m{base, bytes, window && fd == boardFd_, start};
    if (m.window)
        for (std::uint32_t page = 0; page < targets_.size(); ++page)
            if (targets_[page] != page && !PointPage(m, page, targets_[page])) {
                munmap(base, bytes);
                return nullptr;
            }
    mappings_[address] = m;
    return address;
}

void KernelDeviceLink::UnmapDevice(void* pvAddress, MUINT32) {
    auto it = mappings_.find(pvAddress);
    if (it == mappings_.end()) return;
    munmap(it->second.base, it->second.bytes);
    mappings_.erase(it);
}

bool KernelDeviceLink::AdvanceUs(std::uint64_t us) {
    std::int64_t result = -1;
    return Call(kKdAdvance, 0, 0, us, nullptr, 0, &result, nullptr, 0) && result == 0;
}

void KernelDeviceLink::PostAdvanceUs(std::uint64_t us) {
    if (box_ == nullptr) return;
    if (posted_ == kKdMaxPosted) {
        AdvanceUs(us);
        return;
    }
    box_->writes[posted_++] = KdPostedWrite{static_cast<std::uint32_t>(us >> 32), static_cast<std::uint32_t>(us), 0};
}

std::uint32_t KernelDeviceLink::ReadRegister(std::uint32_t offset, std::uint32_t bytes) {
    Forecast& f = forecast_;
    // The next read of a register polled with nothing in between: answered
    // from the forecast and posted, so that the kernel process carries it
    // out in its place before anything that follows.
    if (bytes == 4 && offset == f.offset && f.next < f.count && posted_ == f.posted && posted_ < kKdMaxPosted &&
        box_ != nullptr && box_->request.load(std::memory_order_acquire) == f.request) {
        const std::uint32_t v = f.values[f.next++];
        box_->writes[posted_++] = KdPostedWrite{offset, v, kKdPostedRead};
        f.posted = posted_;
        return v;
    }
    std::int64_t result = -1;
    std::uint32_t got = 0;
    if (!Call(kKdRegRead, 0, offset, bytes, nullptr, 0, &result, f.values, bytes == 4 ? sizeof f.values : 0, &got))
        return bytes == 1 ? 0xFF : 0xFFFFFFFFu;
    if (bytes == 4) {
        f.offset = offset;
        f.count = got / 4;
        f.next = 0;
        f.posted = posted_;
        f.request = box_->request.load(std::memory_order_acquire);
    }
    return static_cast<std::uint32_t>(result);
}

void KernelDeviceLink::WriteRegister(std::uint32_t offset, std::uint32_t value, std::uint32_t bytes) {
    if (box_ == nullptr) return;
    // Posted, as on the bus; the writes that move the window, and a full
    // mailbox, go at once.
    if (ChangesTheWindow(offset) || posted_ == kKdMaxPosted) {
        std::int64_t result = -1;
        Call(kKdRegWrite, 0, offset, static_cast<std::uint64_t>(bytes) << 32 | value, nullptr, 0, &result, nullptr, 0);
        return;
    }
    box_->writes[posted_++] = KdPostedWrite{offset, value, bytes};
}

bool KernelDeviceLink::Plug(unsigned head, bool monitor) {
    std::int64_t result = -1;
    return Call(kKdPlug, 0, head, monitor ? 1 : 0, nullptr, 0, &result, nullptr, 0) && result == 0;
}

bool KernelDeviceLink::Draws3d(KdDraws3d* out) {
    std::int64_t result = -1;
    std::uint32_t got = 0;
    if (!Call(kKdDraws3d, 0, 0, 0, nullptr, 0, &result, out, sizeof *out, &got) || result != 0 || got != sizeof *out)
        return false;
    out->reason[sizeof out->reason - 1] = 0;
    return true;
}

SimHeadState KernelDeviceLink::HeadState(unsigned head) {
    SimHeadState state;
    std::int64_t result = -1;
    if (!Call(kKdHeadState, 0, 0, head, nullptr, 0, &result, &state, sizeof state) || result != 0)
        return SimHeadState{};
    return state;
}

bool KernelDeviceLink::SetInterrupt(bool installed) {
    std::int64_t result = -1;
    return Call(kKdInterrupt, 0, 0, installed ? 1 : 0, nullptr, 0, &result, nullptr, 0) && result == 0;
}

}  // namespace tb
