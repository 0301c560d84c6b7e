// The stand-in shim's side of the boundary with the kernel-side core: it
// drives the core's entry table as the outside kernel shim does (module
// initialise and exit, device create and attach, detach and destroy, client
// open and release per open of a node, the interrupt and its deferred work,
// request dispatch), answers requests 0x80 to 0x88 itself, and serves mmap
// of the shared memory it hands out. Records travel through the shim's
// copy-from-user and copy-to-user, so a bad user range fails as in a kernel.
//
// Like a kernel shim it keeps a board's requests, its DOS pass and its
// deferred work apart: an interrupt raised while a request runs is only
// claimed, and its DOS pass runs once the request is done.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "kernel/KmOsServices.h"

struct KmDevice;
struct KmClient;

namespace tb {

struct ShimBoardSpec {
    std::uint32_t bus = 1, device = 0, function = 0;
    KmBoardInfo info{};
    void* pciDevice = nullptr;
    std::uint32_t owner = 0x7F00;
};

class ShimDevice {
public:
    // Module initialise; false when the core refuses.
    ShimDevice();
    // Releases every client, detaches and destroys every board, module exit.
    ~ShimDevice();
    ShimDevice(const ShimDevice&) = delete;
    ShimDevice& operator=(const ShimDevice&) = delete;

    // Creates and attaches a board: its index (node index + 1 reaches it;
    // board 0 also answers on the control node), or -1 when the core
    // refused. An incomplete attach is detached and destroyed again.
    int AddBoard(const ShimBoardSpec& spec);
    KmDevice* Device(int board) const;

    // Node files. Open gives a file number (> 0), -1 when the node has no
    // board; every open makes a client of the core.
    int Open(unsigned node);
    void Close(int file);
    // The ioctl system call: 0 or -1.
    int Ioctl(int file, std::uint32_t requestWord, void* userArgument);
    KmClient* Client(int file) const;

    // The board raised its interrupt line.
    void Interrupt(int board);
    // Runs deferred work that claimed interrupts left.
    void RunDeferred();
    // Interrupt installed / removed (the core answers IsInterruptAvailable).
    void InterruptOn(int board);
    void InterruptOff(int board);

    // Shared memory of request 0x84: the CPU address behind a handle of
    // the file, null for handles of other files or unknown ones.
    void* SharedMemory(int file, std::uint32_t handle, std::uint32_t bytes) const;
    // Shared memory comes from this memfd when set (mapped by a peer process).
    void UseSharedMemoryFd(int fd, std::uint32_t bytes);
    int SharedMemoryFd() const { return sharedFd_; }
    std::uint8_t* SharedMemoryBase() const { return shared_; }

    std::uint64_t Interrupts() const { return interrupts_; }
    std::uint64_t DeferredRuns() const { return deferredRuns_; }

    static constexpr std::uint32_t kSharedBase = 0x80000000u;

private:
    struct Board {
        ShimBoardSpec spec;
        KmDevice* device = nullptr;
        bool deferred = false;
    };
    struct File {
        int board;
        KmClient* client;
    };
    struct SharedBlock {
        std::uint32_t bytes;
        int file;
    };
    // Free pages of the shared pool, for first-fit placement in O(log n):
    // a segment tree whose nodes keep the free run at their start, at their
    // end and the longest one inside.
    class PageRuns {
    public:
        void Reset(std::uint32_t pages);
        // First page of the lowest run of `count` free pages, or -1.
        std::int64_t FindFirst(std::uint32_t count) const;
        void Mark(std::uint32_t first, std::uint32_t count, bool used);

    private:
        struct Node {
            std::uint32_t prefix, suffix, best;
        };
        void Pull(std::size_t node, std::uint32_t width);
        std::uint32_t pages_ = 0, leaves_ = 0;
        std::vector<Node> nodes_;  // 1-based heap order; leaves at [leaves_, 2 * leaves_)
    };
    void ResetSharedPages();
    int ShimRequest(int file, std::uint32_t number, void* user);
    bool initialised_ = false;
    std::vector<Board> boards_;
    std::map<int, File> files_;
    int nextFile_ = 3;
    int dispatching_ = -1;                               // board whose request runs, -1 none
    std::map<std::uint32_t, SharedBlock> sharedBlocks_;  // offset in the pool -> block
    PageRuns sharedPages_;
    std::uint8_t* shared_ = nullptr;
    std::uint32_t sharedBytes_ = 0;
    int sharedFd_ = -1;
    bool sharedOwned_ = false;
    std::uint64_t interrupts_ = 0, deferredRuns_ = 0;
};

}  // namespace tb
