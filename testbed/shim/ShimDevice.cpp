/*
 * Runs the driver core through the r7v_driver entry table and keeps the boards, open files and
 * shared-memory blocks that requests refer to. A file number leads to a board index and a core
 * client; Ioctl passes request numbers below 0x80 to the core and sends the others to ShimRequest.
 * An interrupt can leave deferred work on its board, which Ioctl runs once the core has returned.
 * Shared memory is a single pool: sharedBlocks_ records size and owner, PageRuns the free pages,
 * and both must change together.
 */
#include "testbed/shim/ShimDevice.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "kernel/KernelShim.h"
#include "kernel/KmEntry.h"
#include "kernel/KmProtocol.h"

namespace tb {
namespace {

constexpr std::uint32_t kSharedPoolBytes = 16u << 20;
constexpr std::uint32_t kPage = 4096;

// Copies through the shim's user-copy functions, as the kernel shim does.
bool FromUser(void* dst, const void* user, unsigned long bytes) {
    return KernelClientCopyFromUser(dst, user, bytes) == 0;
}
bool ToUser(void* user, const void* src, unsigned long bytes) { return KernelClientCopyToUser(user, src, bytes) == 0; }

}  // namespace

// The leaf count is rounded up to a power of two so that every node has two equal halves. For 5
// pages there are 8 leaves, and the 3 extra ones stay zero, that is used, so no free run reaches
// past the pool.
void ShimDevice::PageRuns::Reset(std::uint32_t pages) {
    pages_ = pages;
    leaves_ = 1;
    while (leaves_ < pages) leaves_ *= 2;
    nodes_.assign(2 * std::size_t(leaves_), Node{0, 0, 0});
    for (std::uint32_t i = 0; i < pages; ++i) nodes_[leaves_ + i] = Node{1, 1, 1};
    // Node n lies 63 - clz(n) levels below the root and spans leaves_ >> that.
    for (std::size_t n = leaves_ - 1; n >= 1; --n)
        Pull(n, static_cast<std::uint32_t>(leaves_ >> (63 - __builtin_clzll(n))));
}

// Both children must already be up to date. A run crosses the middle only if it fills the half it
// starts from. For four pages with only the first used, the left half is {0, 1, 1} and the right
// {2, 2, 2}: prefix 0, suffix 2 + 1 = 3, best 3.
void ShimDevice::PageRuns::Pull(std::size_t node, std::uint32_t width) {
    const Node& l = nodes_[2 * node];
    const Node& r = nodes_[2 * node + 1];
    const std::uint32_t half = width / 2;
    Node& n = nodes_[node];
    n.prefix = l.prefix == half ? half + r.prefix : l.prefix;
    n.suffix = r.suffix == half ? half + l.suffix : r.suffix;
    n.best = std::max({l.best, r.best, l.suffix + r.prefix});
}

// The root shows at once whether a run is long enough, so the descent cannot fail. Trying the left
// half, then the middle, then the right half yields the lowest page. With 8 pages, 0 and 1 used,
// and a count of 3, the left best is 2, but 2 + 4 pages meet in the middle, so the result is 4 - 2
// = 2.
std::int64_t ShimDevice::PageRuns::FindFirst(std::uint32_t count) const {
    if (count == 0 || nodes_.empty() || nodes_[1].best < count) return -1;
    std::size_t node = 1;
    std::uint32_t start = 0, width = leaves_;
    while (node < leaves_) {
        const Node& l = nodes_[2 * node];
        const Node& r = nodes_[2 * node + 1];
        width /= 2;
        if (l.best >= count) {
            node = 2 * node;
        } else if (l.suffix + r.prefix >= count) {
            return std::int64_t(start) + width - l.suffix;
        } else {
            node = 2 * node + 1;
            start += width;
        }
    }
    return start;
}

// Clipping to pages_ keeps the padding leaves marked as used. It also lets ResetSharedPages pass
// blocks that lie beyond the end of a smaller pool.
void ShimDevice::PageRuns::Mark(std::uint32_t first, std::uint32_t count, bool used) {
    if (first >= pages_) return;
    if (count > pages_ - first) count = pages_ - first;
    if (count == 0) return;
    const Node leaf = used ? Node{0, 0, 0} : Node{1, 1, 1};
    for (std::uint32_t i = 0; i < count; ++i) nodes_[leaves_ + first + i] = leaf;
    // Rebuild the nodes above the changed leaves, one level at a time.
    std::size_t lo = leaves_ + first, hi = leaves_ + first + count - 1;
    // lo and hi are the parents of the changed nodes at each level. Pages 2 to 5 of 8 are leaves
    // 10 to 13, so nodes 5 to 6 are rebuilt with width 2, then 2 to 3 with width 4, then the root
    // with width 8.
    for (std::uint32_t width = 2; lo > 1; width *= 2) {
        lo /= 2;
        hi /= 2;
        for (std::size_t n = lo; n <= hi; ++n) Pull(n, width);
    }
}

// Blocks still held are marked again, since Reset frees every page and a new allocation could
// otherwise overlap them.
void ShimDevice::ResetSharedPages() {
    sharedPages_.Reset(sharedBytes_ / kPage);
    for (const auto& [offset, block] : sharedBlocks_) sharedPages_.Mark(offset / kPage, block.bytes / kPage, true);
}

ShimDevice::ShimDevice() { initialised_ = r7v_driver.m_pfnInit() == 0; }

// Clients go before their devices and devices before the module exit, as each depends on the next.
// Close erases the entry, so the loop takes begin() afresh each time.
ShimDevice::~ShimDevice() {
    while (!files_.empty()) Close(files_.begin()->first);
    for (Board& b : boards_) {
        if (b.device == nullptr) continue;
        r7v_driver.m_pfnInterruptOff(b.device);
        r7v_driver.m_pfnDetach(b.device);
        r7v_driver.m_pfnDestroyDevice(b.device);
        b.device = nullptr;
    }
    if (shared_ != nullptr && sharedOwned_) munmap(shared_, sharedBytes_);
    if (initialised_) r7v_driver.m_pfnExit();
}

int ShimDevice::AddBoard(const ShimBoardSpec& spec) {
    if (!initialised_) return -1;
    KmDevice* device = r7v_driver.m_pfnCreateDevice();
    if (device == nullptr) return -1;
    if (r7v_driver.m_pfnAttach(device, spec.pciDevice, spec.owner, &spec.info) != 0) {
        r7v_driver.m_pfnDetach(device);
        r7v_driver.m_pfnDestroyDevice(device);
        return -1;
    }
    boards_.push_back(Board{spec, device, false});
    return static_cast<int>(boards_.size()) - 1;
}

KmDevice* ShimDevice::Device(int board) const {
    return board >= 0 && board < static_cast<int>(boards_.size()) ? boards_[board].device : nullptr;
}

int ShimDevice::Open(unsigned node) {
    // Node 0 is the control node; it reaches board 0 too.
    const int board = node == 0 ? 0 : static_cast<int>(node) - 1;
    KmDevice* device = Device(board);
    if (device == nullptr) return -1;
    // Numbers count up and are not reused, so a closed file's number cannot reach a later client.
    // A failed open uses one up too.
    const int file = nextFile_++;
    KmClient* client = r7v_driver.m_pfnOpenClient(device, static_cast<std::uint32_t>(file));
    if (client == nullptr) return -1;
    files_[file] = File{board, client};
    return file;
}

// Shared blocks the file still holds are released with it. An unknown number is ignored.
void ShimDevice::Close(int file) {
    auto it = files_.find(file);
    if (it == files_.end()) return;
    for (auto s = sharedBlocks_.begin(); s != sharedBlocks_.end();) {
        if (s->second.file != file) {
            ++s;
            continue;
        }
        sharedPages_.Mark(s->first / kPage, s->second.bytes / kPage, false);
        s = sharedBlocks_.erase(s);
    }
    r7v_driver.m_pfnReleaseClient(it->second.client);
    files_.erase(it);
}

KmClient* ShimDevice::Client(int file) const {
    auto it = files_.find(file);
    return it != files_.end() ? it->second.client : nullptr;
}

int ShimDevice::Ioctl(int file, std::uint32_t word, void* user) {
    auto it = files_.find(file);
    if (it == files_.end() || KmRequestTypeOf(word) != kKmRequestType) return -1;
    const std::uint32_t number = KmRequestNumber(word);
    if (number >= 0x80) return ShimRequest(file, number, user);
    // Set only while the core handles the request, so that Interrupt can tell a nested interrupt
    // of this board. It is cleared before RunDeferred, and an interrupt raised by the deferred
    // work is therefore not limited to the claim.
    dispatching_ = it->second.board;
    const int result = r7v_driver.m_pfnIoctl(it->second.client, number, user, word, 0);
    dispatching_ = -1;
    RunDeferred();
    return result;
}

void ShimDevice::Interrupt(int board) {
    KmDevice* device = Device(board);
    if (device == nullptr) return;
    ++interrupts_;
    // Within a request of the board only the claim runs; the DOS pass waits.
    const bool claimOnly = dispatching_ == board;
    // A result of 1 means the core left work for RunDeferred. An interrupt of board 1 during a
    // request of board 0 is passed with 0 and gets its full handling here.
    if (r7v_driver.m_pfnInterrupt(device, claimOnly ? 1 : 0) == 1) boards_[board].deferred = true;
}

void ShimDevice::RunDeferred() {
    for (Board& b : boards_) {
        if (!b.deferred || b.device == nullptr) continue;
        // Cleared before the call, so an interrupt that arrives during the work can set it again
        // without being lost.
        b.deferred = false;
        ++deferredRuns_;
        r7v_driver.m_pfnDeferredWork(b.device);
    }
}

void ShimDevice::InterruptOn(int board) {
    if (KmDevice* d = Device(board)) r7v_driver.m_pfnInterruptOn(d);
}
void ShimDevice::InterruptOff(int board) {
    if (KmDevice* d = Device(board)) r7v_driver.m_pfnInterruptOff(d);
}

// If mapping fails, the present pool stays in use. The descriptor is only recorded here; the
// destructor unmaps the memory but does not close it.
void ShimDevice::UseSharedMemoryFd(int fd, std::uint32_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) return;
    shared_ = static_cast<std::uint8_t*>(p);
    sharedBytes_ = bytes;
    sharedFd_ = fd;
    sharedOwned_ = true;
    ResetSharedPages();
}

// The handle must name the start of a block: 0x80002000 is the block at offset 0x2000, and an
// address inside a block gives null. The size is checked against whole pages, so a block requested
// with 5000 bytes allows 8192.
void* ShimDevice::SharedMemory(int file, std::uint32_t handle, std::uint32_t bytes) const {
    if (handle < kSharedBase || shared_ == nullptr) return nullptr;
    const std::uint32_t offset = handle - kSharedBase;
    auto it = sharedBlocks_.find(offset);
    if (it == sharedBlocks_.end() || it->second.file != file || bytes > it->second.bytes) return nullptr;
    return shared_ + offset;
}

// Requests 0x80 to 0x88, answered here as a kernel shim answers them.
int ShimDevice::ShimRequest(int file, std::uint32_t number, void* user) {
    const Board& board = boards_[files_.at(file).board];
    switch (number) {
    case KM_REQ_FindBoard: {
        KmRecFindBoard r;
        if (!FromUser(&r, user, sizeof r)) return -1;
        // No match still counts as success, with -1 in the record as the answer.
        r.m_iBoard = -1;
        for (std::size_t i = 0; i < boards_.size(); ++i) {
            const ShimBoardSpec& s = boards_[i].spec;
            if (boards_[i].device != nullptr && s.bus == r.m_uiBus && s.device == r.m_uiDevice &&
                s.function == r.m_uiFunction)
                r.m_iBoard = static_cast<std::int32_t>(i);
        }
        return ToUser(user, &r, sizeof r) ? 0 : -1;
    }
    case KM_REQ_GetKernelVersion: {
        const KmRecVersion r{kKmVersionMajor, kKmVersionMinor, kKmVersionPatch};
        return ToUser(user, &r, sizeof r) ? 0 : -1;
    }
    case KM_REQ_ShimRequest82: {
        const KmRecShimWord r{0, 0};
        return ToUser(user, &r, sizeof r) ? 0 : -1;
    }
    case KM_REQ_ShimRequest83: {
        // The word is read only to make a bad user pointer fail; its value is not used.
        std::uint32_t word = 0;
        return FromUser(&word, user, sizeof word) ? 0 : -1;
    }
    case KM_REQ_AllocSharedMemory: {
        KmRecSharedMemory r;
        if (!FromUser(&r, user, sizeof r)) return -1;
        // The pool is made on the first allocation unless UseSharedMemoryFd has already provided
        // one.
        if (shared_ == nullptr) {
            void* p = mmap(nullptr, kSharedPoolBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) return -1;
            shared_ = static_cast<std::uint8_t*>(p);
            sharedBytes_ = kSharedPoolBytes;
            sharedOwned_ = true;
            ResetSharedPages();
        }
        if (r.m_uiSize == 0 || r.m_uiSize > sharedBytes_) return -1;
        const std::uint32_t bytes = (r.m_uiSize + kPage - 1) & ~(kPage - 1);
        // First fit: the lowest free run of pages that holds the block.
        const std::int64_t page = sharedPages_.FindFirst(bytes / kPage);
        if (page < 0) return -1;
        const std::uint32_t at = static_cast<std::uint32_t>(page) * kPage;
        r.m_uiHandle = kSharedBase + at;
        // The answer is copied out before the block is recorded, so a failed copy leaves the pages
        // free and nothing has to be undone.
        if (!ToUser(user, &r, sizeof r)) return -1;
        // Freeing does not clear memory, so without this the new owner would see what the last one
        // left.
        std::memset(shared_ + at, 0, bytes);
        sharedBlocks_[at] = SharedBlock{bytes, file};
        sharedPages_.Mark(at / kPage, bytes / kPage, true);
        return 0;
    }
    case KM_REQ_FreeSharedMemory: {
        KmRecSharedMemory r;
        if (!FromUser(&r, user, sizeof r) || r.m_uiHandle < kSharedBase) return -1;
        auto it = sharedBlocks_.find(r.m_uiHandle - kSharedBase);
        // A file can free only its own blocks, and only by the handle of the block's start.
        if (it == sharedBlocks_.end() || it->second.file != file) return -1;
        sharedPages_.Mark(it->first / kPage, it->second.bytes / kPage, false);
        sharedBlocks_.erase(it);
        return 0;
    }
    case KM_REQ_ShimRequest86:
    case KM_REQ_ShimRequest87: return 0;
    case KM_REQ_QueryBoardConfig: {
        KmRecBoardConfig r;
        if (!FromUser(&r, user, sizeof r)) return -1;
        const ShimBoardSpec* s = nullptr;
        for (const Board& b : boards_)
            if (b.device != nullptr && b.spec.bus == r.m_oConfig.m_uiBus && b.spec.device == r.m_oConfig.m_uiDevice &&
                b.spec.function == r.m_oConfig.m_uiFunction)
                s = &b.spec;
        // Unlike the board search above, an unknown position is an error here, and the caller's
        // record is left as it was.
        if (s == nullptr) return -1;
        r.m_oConfig.m_uiRegisterBase = s->info.uiRegisterBus;
        r.m_oConfig.m_uiRegisterLength = s->info.uiRegisterSize;
        r.m_oConfig.m_uiFrameBufferBase = s->info.uiFrameBufferBus;
        // The length reported is the size of the CPU window, not of the board's whole memory.
        r.m_oConfig.m_uiFrameBufferLength = s->info.uiWindowSize;
        return ToUser(user, &r, sizeof r) ? 0 : -1;
    }
    default: (void)board; return -1;
    }
}

}  // namespace tb
