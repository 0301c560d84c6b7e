// The messages between the X process and r7v-kdevice, the process that runs
// the kernel-side core on the stand-in shim and the simulated board. The
// socket pair (SOCK_SEQPACKET) carries the set-up, whose answer passes the
// memory descriptors, and tells each side when the other has gone; every
// request after it travels through the mailbox, a shared page pair in which
// one request and then its reply stand at a time.
#pragma once

#include <atomic>
#include <cstdint>

namespace tb {

enum KdOp : std::uint32_t {
    kKdOpen = 1,        // value: node number -> result: file or -1
    kKdClose = 2,       // file
    kKdIoctl = 3,       // file, word, record -> result and the record after the call
    kKdAdvance = 4,     // value: microseconds of simulated time to let pass
    kKdMemory = 5,      // -> board memory, shared memory, host-page, window-table and mailbox descriptors (SCM_RIGHTS)
    kKdInterrupt = 6,   // value: 1 interrupt installed, 0 removed
    kKdQuit = 7,        // -> result: blocks the core still holds
    kKdRegRead = 8,     // word: register offset, value: bytes (1 or 4) -> result: the value read, record: its forecast
    kKdRegWrite = 9,    // word: register offset, value: the value | bytes << 32
    kKdHeadState = 10,  // value: head -> record: SimHeadState, what the head's registers show
    kKdPlug = 11,       // word: head, value: 1 plugs the head's monitor in, 0 pulls it
    kKdFlush = 12,      // nothing beyond the posted writes
    kKdDraws3d = 13,    // -> record: KdDraws3d, what the engine's 3D path did so far
};

struct KdRequest {
    std::uint32_t op;
    std::int32_t file;
    std::uint32_t word;
    std::uint32_t bytes;  // record bytes that follow
    std::uint64_t value;
};
struct KdReply {
    std::int64_t result;
    std::uint32_t bytes;  // record bytes that follow
    std::uint32_t reserved;
};
static_assert(sizeof(KdRequest) == 24 && sizeof(KdReply) == 16);

// The engine's 3D path as the kernel process's board kept count of it: the
// draw packets met, those it could not carry out and the reason of the last
// of them (cut to the record, nul-terminated), the vertices its vertex
// passes ran and the fragments its pixel passes shaded; and all the work it
// did not carry out (those packets, program quads its pixel unit stepped
// over, counter stores) with the last one's reason.
struct KdDraws3d {
    std::uint64_t draws;
    std::uint64_t undrawn;
    std::uint64_t vertices;
    std::uint64_t fragments;
    char reason[480];
    std::uint64_t unrun;
    char unrunReason[504];
};
static_assert(sizeof(KdDraws3d) == 1024);

// The board's CPU window as the kernel process's board sets it, shared with
// the X process so that its mappings of the frame-buffer aperture reach the
// board pages the window's pages name: the board page of every window page,
// published before each reply, and a count that moves with every change.
struct KdWindowTable {
    std::uint32_t generation;
    std::uint32_t pages;
    std::uint32_t target[1];  // `pages` entries
};
constexpr std::uint64_t KdWindowTableBytes(std::uint32_t pages) {
    return sizeof(KdWindowTable) + (std::uint64_t(pages) - 1) * sizeof(std::uint32_t);
}
static_assert(sizeof(KdWindowTable) == 12);

// Records are at most the request word's 14-bit size.
constexpr std::uint32_t kKdMaxRecord = 0x3FFF;

// A register write the X process posts, as the bus posts it: it goes with
// the next request, and the kernel process carries the posted writes out in
// their order before that request, so that every read, ioctl or passage of
// time sees them done.
// A posted passage of simulated time (bytes 0) goes the same way, its
// microseconds in offset (high word) and value (low word).
// A 32-bit read the X process answered from the forecast of the register's
// last read (bytes kKdPostedRead) goes the same way: the kernel process
// carries it out in its place, and a value other than the one the X process
// took ends the kernel process loudly.
struct KdPostedWrite {
    std::uint32_t offset;
    std::uint32_t value;
    std::uint32_t bytes;  // 1 or 4; 0: time passes; kKdPostedRead: a read taken ahead
};
static_assert(sizeof(KdPostedWrite) == 12);
constexpr std::uint32_t kKdMaxPosted = 1024;
constexpr std::uint32_t kKdPostedRead = 0x104;

// The answer to a 32-bit register read carries, as its record, what the
// next reads of the same register give while nothing else reaches the board
// in between (a line counter polled for a line): at most this many values.
// The X process answers those reads itself and posts them.
constexpr std::uint32_t kKdForecast = 256;

// The mailbox. The X process fills the request (posted writes, header,
// record) and then raises `request`; the kernel process answers into the
// header and the record and then sets `reply` to the request's number. Each
// side spins a little for the other before it sleeps on the number's futex,
// and says so in its waiting word so that the other wakes it.
struct KdMailbox {
    std::atomic<std::uint32_t> request;
    std::atomic<std::uint32_t> reply;
    std::atomic<std::uint32_t> serverWaiting;
    std::atomic<std::uint32_t> clientWaiting;
    std::uint32_t posted;  // posted writes in front of the request
    std::uint32_t reserved;
    KdRequest rq;
    KdReply rp;
    KdPostedWrite writes[kKdMaxPosted];
    std::uint8_t record[kKdMaxRecord + 1];  // the request's record, then the reply's
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
constexpr std::uint64_t kKdMailboxBytes = (sizeof(KdMailbox) + 4095) & ~std::uint64_t(4095);
constexpr std::uint32_t kKdSharedBytes = 16u << 20;
// The simulated board's apertures on the bus, as the kernel core knows them.
constexpr std::uint32_t kKdFrameBufferBus = 0xD0000000u;
constexpr std::uint32_t kKdRegisterBus = 0xE0000000u;
constexpr std::uint32_t kKdRegisterBytes = 0x80000u;
// The host pages the core locks for the board (bus-master buffers among
// them) at their bus addresses: the X process maps them through the device
// as it maps the apertures, and the engine reaches them there.
constexpr std::uint32_t kKdHostPagesBus = 0x40000000u;
constexpr std::uint32_t kKdHostPagesBytes = 256u << 20;

}  // namespace tb
