// The messages between the X process and r7v-kdevice, the process that runs
// the kernel-side core on the stand-in shim and the simulated board. One
// message a datagram on a SOCK_SEQPACKET socket pair; the request's record
// follows the header.
#pragma once

#include <cstdint>

namespace tb {

enum KdOp : std::uint32_t {
    kKdOpen = 1,      // value: node number -> result: file or -1
    kKdClose = 2,     // file
    kKdIoctl = 3,     // file, word, record -> result and the record after the call
    kKdAdvance = 4,   // value: microseconds of simulated time to let pass
    kKdMemory = 5,    // -> board memory, shared memory, host-page and window-table descriptors (SCM_RIGHTS)
    kKdInterrupt = 6, // value: 1 interrupt installed, 0 removed
    kKdQuit = 7,      // -> result: blocks the core still holds
    kKdRegRead = 8,   // word: register offset, value: bytes (1 or 4) -> result: the value read
    kKdRegWrite = 9,  // word: register offset, value: the value | bytes << 32
    kKdHeadState = 10, // value: head -> record: SimHeadState, what the head's registers show
    kKdPlug = 11,      // word: head, value: 1 plugs the head's monitor in, 0 pulls it
};

struct KdRequest {
    std::uint32_t op;
    std::int32_t file;
    std::uint32_t word;
    std::uint32_t bytes;     // record bytes that follow
    std::uint64_t value;
};
struct KdReply {
    std::int64_t result;
    std::uint32_t bytes;     // record bytes that follow
    std::uint32_t reserved;
};
static_assert(sizeof(KdRequest) == 24 && sizeof(KdReply) == 16);

// The board's CPU window as the kernel process's board sets it, shared with
// the X process so that its mappings of the frame-buffer aperture reach the
// board pages the window's pages name: the board page of every window page,
// published before each reply, and a count that moves with every change.
struct KdWindowTable {
    std::uint32_t generation;
    std::uint32_t pages;
    std::uint32_t target[1];   // `pages` entries
};
constexpr std::uint64_t KdWindowTableBytes(std::uint32_t pages) {
    return sizeof(KdWindowTable) + (std::uint64_t(pages) - 1) * sizeof(std::uint32_t);
}
static_assert(sizeof(KdWindowTable) == 12);

// Records are at most the request word's 14-bit size.
constexpr std::uint32_t kKdMaxRecord = 0x3FFF;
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
