// r7v-kdevice: the kernel-side core (r7v.o) on the stand-in shim and a
// simulated board, in a process of its own, serving one X process over the
// socket pair whose end is given as the first argument. The core and the X
// driver each have their own allocator and log, so they never share a
// process; records are copied into this process's memory, dispatched as the
// shim dispatches an ioctl, and copied back. Board memory and the shim's
// shared memory are memfds that the X process maps; the board's CPU window
// translates the core's CPU accesses, and its table is shared so that the X
// process's frame-buffer mappings translate the same way.
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "kernel/KmProtocol.h"
#include "testbed/board/SimClock.h"
#include "testbed/board/SimXDisplay.h"
#include "testbed/kdevice/KdeviceFutex.h"
#include "testbed/kdevice/KdeviceWire.h"
#include "testbed/shim/KernelShimStandIn.h"
#include "testbed/shim/ShimDevice.h"
#include "testbed/shaderunit/BoardUnits.h"
#include "testbed/shim/ShimSimBoard.h"

namespace {

// The window table the X process follows, brought up to date before every
// reply: whatever the request did to the window, the X process sees it when
// the answer arrives.
tb::SimCpuWindow* g_window = nullptr;
tb::KdWindowTable* g_table = nullptr;

void PublishWindow() {
    if (g_window == nullptr || g_table == nullptr || g_table->generation == g_window->Generation()) return;
    const std::vector<std::uint32_t>& targets = g_window->Targets();
    std::memcpy(g_table->target, targets.data(), targets.size() * sizeof(std::uint32_t));
    g_table->generation = g_window->Generation();
}

tb::KdMailbox* g_box = nullptr;

// Puts the answer to request `number` into the mailbox and hands it over.
void Answer(tb::KdMailbox* box, std::uint32_t number, std::int64_t result, const void* record, std::uint32_t bytes) {
    PublishWindow();
    if (bytes > tb::kKdMaxRecord) bytes = tb::kKdMaxRecord;
    if (bytes != 0) std::memcpy(box->record, record, bytes);
    box->rp = tb::KdReply{result, bytes, 0};
    box->posted = 0;
    tb::KdPublish(box->reply, number, box->clientWaiting);
}

bool SendReply(int sock, std::int64_t result, const void* record, std::uint32_t bytes, const int* fds = nullptr,
               int fdCount = 0) {
    PublishWindow();
    std::vector<std::uint8_t> out(sizeof(tb::KdReply) + bytes);
    const tb::KdReply reply{result, bytes, 0};
    std::memcpy(out.data(), &reply, sizeof reply);
    if (bytes != 0) std::memcpy(out.data() + sizeof reply, record, bytes);
    iovec io{out.data(), out.size()};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(5 * sizeof(int))] = {};
    if (fdCount > 0) {
        msg.msg_control = control;
        msg.msg_controllen = CMSG_SPACE(fdCount * sizeof(int));
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(fdCount * sizeof(int));
        std::memcpy(CMSG_DATA(c), fds, fdCount * sizeof(int));
    }
    ssize_t sent;
    do sent = sendmsg(sock, &msg, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(out.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: r7v-kdevice <socket descriptor>\n");
        return 2;
    }
    const int sock = std::atoi(argv[1]);
    tb::KernelShimReset();
    tb::SimClock::Instance().Reset();

    int sharedFd = memfd_create("r7v-shared-memory", 0);
    if (sharedFd < 0 || ftruncate(sharedFd, tb::kKdSharedBytes) != 0) {
        std::perror("r7v-kdevice: shared memory");
        return 1;
    }
    // The host pages the core locks, shared with the X process as well.
    int hostFd = memfd_create("r7v-host-pages", 0);
    void* hostPages = hostFd < 0 || ftruncate(hostFd, tb::kKdHostPagesBytes) != 0
                          ? MAP_FAILED
                          : mmap(nullptr, tb::kKdHostPagesBytes, PROT_READ | PROT_WRITE, MAP_SHARED, hostFd, 0);
    if (hostPages == MAP_FAILED) {
        std::perror("r7v-kdevice: host pages");
        return 1;
    }
    static_assert(tb::kKdHostPagesBus == tb::kHostPagesBus);
    tb::KernelShareHostPages(static_cast<std::uint8_t*>(hostPages), tb::kKdHostPagesBytes);
    std::int64_t leftBlocks = 0;
    {
        tb::ShimSimBoard board(true);
        // The kernel build's own memory-manager flags, with its pool of
        // system pages (the X build has none), and the engine reaching those
        // pages at their bus addresses.
        board.Board().Registry().erase("MmFlags");
        // Nothing in this process reads the register-write log: kept, it
        // grew by about 1.2 MB each x11perf run of a living server.
        board.Board().Registers().LimitLog(0);
        board.Engine().Map(tb::kKdHostPagesBus, tb::kKdHostPagesBytes, static_cast<std::uint8_t*>(hostPages));
        // The board draws GL's 3D work on the word simulator, and the render
        // core's program quads (filtered and converting copies, mipmap
        // generation) on its pixel unit, which reports a quad it cannot run
        // and steps over it rather than stopping the X server's engine.
        wordsim::AttachBoardUnits(board.Engine());
        board.Engine().EnablePixelUnit(true, true);
        // The display board with its monitors on the board's registers.
        tb::SimXDisplay display(board.Board().Base());
        tb::ShimDevice shim;
        shim.UseSharedMemoryFd(sharedFd, tb::kKdSharedBytes);
        const int index = shim.AddBoard(board.Spec());
        if (index != 0) {
            std::fprintf(stderr, "r7v-kdevice: the core refused the simulated board\n");
            return 1;
        }
        board.Connect(shim, index);
        // The window table the X process follows.
        tb::SimCpuWindow& window = *board.Window();
        const std::uint32_t pages = static_cast<std::uint32_t>(window.Targets().size());
        const std::uint64_t tableBytes = tb::KdWindowTableBytes(pages);
        const int tableFd = memfd_create("r7v-window-table", 0);
        void* table = tableFd < 0 || ftruncate(tableFd, static_cast<off_t>(tableBytes)) != 0
                          ? MAP_FAILED
                          : mmap(nullptr, tableBytes, PROT_READ | PROT_WRITE, MAP_SHARED, tableFd, 0);
        if (table == MAP_FAILED) {
            std::perror("r7v-kdevice: window table");
            return 1;
        }
        g_table = static_cast<tb::KdWindowTable*>(table);
        g_table->pages = pages;
        g_table->generation = window.Generation() - 1;  // published with the first reply
        g_window = &window;

        // The mailbox every request after the set-up comes through.
        const int mailFd = memfd_create("r7v-link-mailbox", 0);
        void* mail = mailFd < 0 || ftruncate(mailFd, static_cast<off_t>(tb::kKdMailboxBytes)) != 0
                         ? MAP_FAILED
                         : mmap(nullptr, tb::kKdMailboxBytes, PROT_READ | PROT_WRITE, MAP_SHARED, mailFd, 0);
        if (mail == MAP_FAILED) {
            std::perror("r7v-kdevice: mailbox");
            return 1;
        }
        tb::KdMailbox* box = static_cast<tb::KdMailbox*>(mail);

        // The set-up on the socket: the memory descriptors.
        bool running = false;
        {
            std::vector<std::uint8_t> in(sizeof(tb::KdRequest) + tb::kKdMaxRecord);
            ssize_t n;
            do n = recv(sock, in.data(), in.size(), 0);
            while (n < 0 && errno == EINTR);
            tb::KdRequest rq{};
            if (n >= static_cast<ssize_t>(sizeof rq)) std::memcpy(&rq, in.data(), sizeof rq);
            if (n >= static_cast<ssize_t>(sizeof rq) && rq.op == tb::kKdMemory) {
                const int fds[5] = {board.MemoryFd(), sharedFd, hostFd, tableFd, mailFd};
                running = SendReply(sock, tb::ShimSimBoard::kMemoryBytes, nullptr, 0, fds, 5);
            }
        }
        // The X process is there while its end of the socket is open (it
        // never writes to it again: anything to read is its end closing).
        auto alive = [sock] {
            pollfd p{sock, POLLIN, 0};
            return poll(&p, 1, 0) == 0;
        };

        // The record the core sees: this process's own memory, sized exactly.
        std::vector<std::uint8_t> record;
        std::uint32_t seen = 0;
        tb::KdSpin spin;
        while (running) {
            if (!tb::KdWaitChange(box->request, seen, box->serverWaiting, spin, 100, alive))
                break;  // the X process went away
            seen = box->request.load(std::memory_order_acquire);
            tb::RegisterFile& regs = board.Board().Registers();
            // The writes and delays posted before the request, in their order.
            const std::uint32_t posted = box->posted < tb::kKdMaxPosted ? box->posted : tb::kKdMaxPosted;
            for (std::uint32_t i = 0; i < posted; ++i) {
                const tb::KdPostedWrite& w = box->writes[i];
                if (w.bytes == 0) {
                    tb::SimClock::Instance().AdvanceUs(std::uint64_t(w.offset) << 32 | w.value);
                    shim.RunDeferred();
                } else if (w.bytes == tb::kKdPostedRead) {
                    const std::uint32_t v = regs.Read32(w.offset);
                    if (v != w.value) {
                        std::fprintf(stderr,
                                     "r7v-kdevice: register 0x%X read 0x%X where the X process took 0x%X ahead\n",
                                     w.offset, v, w.value);
                        std::abort();
                    }
                } else if (w.bytes == 1) {
                    regs.Write8(w.offset, static_cast<std::uint8_t>(w.value));
                } else {
                    regs.Write32(w.offset, w.value);
                }
            }
            const tb::KdRequest rq = box->rq;
            std::int64_t result = 0;
            std::uint32_t replyBytes = 0;
            const void* reply = nullptr;
            tb::SimHeadState state;
            tb::KdDraws3d draws;
            std::uint32_t forecast[tb::kKdForecast];
            static_assert(sizeof forecast <= tb::kKdMaxRecord);
            if (rq.bytes > tb::kKdMaxRecord) {
                result = -1;
            } else {
                switch (rq.op) {
                case tb::kKdOpen: result = shim.Open(static_cast<unsigned>(rq.value)); break;
                case tb::kKdClose: shim.Close(rq.file); break;
                case tb::kKdIoctl: {
                    record.assign(box->record, box->record + rq.bytes);
                    result = shim.Ioctl(rq.file, rq.word, record.empty() ? nullptr : record.data());
                    // The shim writes its answers into the caller's record whatever
                    // the word's direction says (0x84 hands back a handle).
                    const bool back = (KmRequestDir(rq.word) & 2) != 0 || KmRequestNumber(rq.word) >= 0x80;
                    if (back) {
                        reply = record.data();
                        replyBytes = rq.bytes;
                    }
                    break;
                }
                case tb::kKdAdvance:
                    tb::SimClock::Instance().AdvanceUs(rq.value);
                    shim.RunDeferred();
                    break;
                case tb::kKdInterrupt:
                    if (rq.value != 0)
                        shim.InterruptOn(index);
                    else
                        shim.InterruptOff(index);
                    break;
                case tb::kKdRegRead:
                    if (rq.value == 1) {
                        result = regs.Read8(rq.word);
                        break;
                    }
                    result = regs.Read32(rq.word);
                    replyBytes = 4 * regs.Forecast(rq.word, forecast, tb::kKdForecast);
                    reply = forecast;
                    break;
                case tb::kKdRegWrite:
                    if ((rq.value >> 32) == 1)
                        regs.Write8(rq.word, static_cast<std::uint8_t>(rq.value));
                    else
                        regs.Write32(rq.word, static_cast<std::uint32_t>(rq.value));
                    break;
                case tb::kKdFlush: break;
                case tb::kKdHeadState:
                    static_assert(std::is_trivially_copyable_v<tb::SimHeadState>);
                    state = display.Head(static_cast<unsigned>(rq.value));
                    reply = &state;
                    replyBytes = sizeof state;
                    break;
                case tb::kKdPlug: result = display.Plug(rq.word, rq.value != 0) ? 0 : -1; break;
                case tb::kKdDraws3d: {
                    tb::SimEngine& e = board.Engine();
                    draws = tb::KdDraws3d{e.GetStats().draws3d,
                                          e.GetStats().undrawn3d,
                                          e.VerticesRun3d(),
                                          e.FragmentsRun3d(),
                                          {},
                                          e.GetStats().unrun,
                                          {}};
                    std::snprintf(draws.reason, sizeof draws.reason, "%s", e.Undrawn3dReason().c_str());
                    std::snprintf(draws.unrunReason, sizeof draws.unrunReason, "%s", e.UnrunReason().c_str());
                    reply = &draws;
                    replyBytes = sizeof draws;
                    break;
                }
                case tb::kKdQuit: running = false; break;
                default: result = -1; break;
                }
            }
            if (!running) break;  // the answer to the quit follows the release
            Answer(box, seen, result, reply, replyBytes);
        }
        g_box = box;
        board.Disconnect();
        g_window = nullptr;
        g_table = nullptr;
        munmap(table, tableBytes);
        close(tableFd);
        close(mailFd);
    }
    // Everything is released with the shim: what the module still holds leaked.
    leftBlocks = static_cast<std::int64_t>(tb::KernelLiveBlocks());
    if (g_box != nullptr) Answer(g_box, g_box->request.load(std::memory_order_acquire), leftBlocks, nullptr, 0);
    if (g_box != nullptr) munmap(g_box, tb::kKdMailboxBytes);
    close(sock);
    close(sharedFd);
    tb::KernelShareHostPages(nullptr, 0);
    munmap(hostPages, tb::kKdHostPagesBytes);
    close(hostFd);
    return 0;
}
