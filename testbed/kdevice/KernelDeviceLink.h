// The X process's end of the testbed's device connection: the kernel
// requester's device seam, served by r7v-kdevice (the kernel-side core on the
// stand-in shim and a simulated board) in a child process. Each ioctl puts
// the request word and its record into the shared mailbox and takes the
// record back; register writes are posted there and go with the next
// request (those that move the CPU window at once); mmap of a node
// maps the child's board memory or shared memory, passed as memfds. A mapping
// of the frame-buffer aperture is the board's CPU window: its pages follow
// the window table the kernel process publishes with every answer.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <vector>

#include "core/mm/BrdgSurface.h"
#include "core/mm/KernelRequester.h"
#include "testbed/board/InertOsServices.h"
#include "testbed/board/SimXDisplay.h"
#include "testbed/kdevice/KdeviceFutex.h"
#include "testbed/kdevice/KdeviceWire.h"

namespace tb {

class KernelDeviceLink final : public KmDeviceSeam {
public:
    KernelDeviceLink() = default;
    ~KernelDeviceLink();
    KernelDeviceLink(const KernelDeviceLink&) = delete;
    KernelDeviceLink& operator=(const KernelDeviceLink&) = delete;

    // Starts the kernel process and maps its memory; false on any failure.
    bool Start(const char* serverPath = R7V_KDEVICE_PATH);
    // Ends the kernel process: every open node is released there, the board
    // detached and the module unloaded. The blocks the module still held
    // afterwards, -1 when the process did not answer.
    long long Stop();

    // Lets simulated time pass on the kernel's side (the engine runs, the
    // interrupt's deferred work follows).
    bool AdvanceUs(std::uint64_t us);
    // The same, posted like a register write: for delays of the X process's
    // own (the display library's), which it follows with register accesses
    // rather than by watching board memory.
    void PostAdvanceUs(std::uint64_t us);
    bool SetInterrupt(bool installed);
    // The board's registers, read and written in the kernel process (all
    // ones when it does not answer).
    std::uint32_t ReadRegister(std::uint32_t offset, std::uint32_t bytes = 4);
    void WriteRegister(std::uint32_t offset, std::uint32_t value, std::uint32_t bytes = 4);
    // What a head's registers show, decoded where the board lives (all zero
    // when the process does not answer).
    SimHeadState HeadState(unsigned head);
    // Plugs the X board's monitor of a head in or pulls it.
    bool Plug(unsigned head, bool monitor);
    // What the board's 3D path did so far, counted where the board lives;
    // false when the process does not answer.
    bool Draws3d(KdDraws3d* out);
    // The board memory as the kernel process sees it (the engine's view).
    std::uint8_t* BoardMemory() const { return board_; }
    // The board memory as the X process's CPU reaches it: the frame-buffer
    // aperture, whose window pages follow the window table.
    std::uint8_t* CpuWindow() const { return window_; }
    std::uint32_t BoardBytes() const { return boardBytes_; }
    std::size_t Mappings() const { return mappings_.size(); }

    MBOOL LoadKernelModule() override { return sock_ >= 0 ? MTRUE : MFALSE; }
    MINT32 OpenDevice(MUINT32 uiNumber) override;
    void CloseDevice(MINT32 iNode) override;
    MINT32 Ioctl(MINT32 iNode, MUINT32 uiRequest, void* pvArgument) override;
    void* MapDevice(MINT32 iNode, MUINT32 uiLength, MUINT32 uiOffset) override;
    void UnmapDevice(void* pvAddress, MUINT32 uiLength) override;

private:
    // One exchange through the mailbox, carrying the posted writes in front
    // of the request: false when the kernel process is gone.
    bool Call(std::uint32_t op, std::int32_t file, std::uint32_t word, std::uint64_t value, const void* record,
              std::uint32_t bytes, std::int64_t* result, void* back, std::uint32_t backBytes,
              std::uint32_t* backGot = nullptr);
    // The set-up exchange on the socket, which passes the descriptors.
    bool CallSocket(std::uint32_t op, std::int64_t* result, int* fds);
    // The kernel process still has its end of the socket open.
    bool PeerAlive() const;
    struct Mapping {
        void* base;
        std::size_t bytes;
        bool window;  // the frame-buffer aperture, from board offset `start`
        std::uint64_t start;
    };
    // Points the window pages of a frame-buffer mapping at the board pages
    // the window names now; FollowWindow after an answer, PointPage for one
    // page of one mapping.
    void FollowWindow();
    bool PointPage(const Mapping& m, std::uint32_t page, std::uint32_t target);
    int sock_ = -1;
    pid_t child_ = -1;
    int boardFd_ = -1, sharedFd_ = -1, hostFd_ = -1, tableFd_ = -1, mailFd_ = -1;
    KdMailbox* box_ = nullptr;
    KdSpin spin_;
    std::uint32_t posted_ = 0;  // writes waiting in the mailbox for the next request
    // The forecast of the last 32-bit register read: the values the next
    // reads of that register give, good while only those reads follow (no
    // other request, nothing else posted, no request of a forked copy).
    struct Forecast {
        std::uint32_t offset = 0;
        std::uint32_t count = 0, next = 0;
        std::uint32_t posted = 0;   // posted_ it holds for
        std::uint32_t request = 0;  // the mailbox's request number it holds for
        std::uint32_t values[kKdForecast];
    } forecast_;
    std::uint8_t* board_ = nullptr;
    std::uint8_t* window_ = nullptr;
    std::uint32_t boardBytes_ = 0;
    const KdWindowTable* table_ = nullptr;
    std::size_t tableBytes_ = 0;
    std::uint32_t tableGeneration_ = 0;
    std::vector<std::uint32_t> targets_;  // what the window mappings show
    std::map<void*, Mapping> mappings_;
    std::vector<std::uint8_t> in_;
};

// The X side's board object when the kernel module runs the board: memory
// through the frame-buffer aperture (the CPU window: the host-access offsets
// the kernel answers are window offsets), registers only through requests.
class KernelLinkBoard : public InertOsServices {
public:
    explicit KernelLinkBoard(KernelDeviceLink& link) : link_(link) {}
    void* GetBoardMemory() override { return link_.CpuWindow(); }
    MUINT32 GetMemorySize() override { return link_.BoardBytes(); }
    MUINT32 GetWindowSize() override { return link_.BoardBytes(); }
    MBOOL HasDirectRegisterAccess() override { return 0; }
    // The check reads the board over the bus, and the engine runs on
    // meanwhile: a client that spins on a tag in board memory between
    // checks sees the board make progress, as on the direct road. The
    // microsecond is posted, so it goes with the next request.
    MBOOL IsBoardPresent() override {
        link_.PostAdvanceUs(1);
        return 1;
    }

private:
    KernelDeviceLink& link_;
};

// A linear client descriptor of `bytes` bytes (format 48, one row) built as
// the X driver builds one: the option words filled, then the options-form
// initialiser. The kernel requester sends only the options and the location
// base and the kernel lays the surface out again from them, so a descriptor
// laid out by the full-form initialiser alone (options left zero) would reach
// the kernel as an empty surface.
inline void InitLinearDesc(BrdgSurfDesc* desc, MUINT32 memConfig, MUINT32 bytes) {
    Zor::SurfDescInitOpt& o = desc->Options();
    for (MUINT32& w : o.m_auiWord) w = 0;
    o.m_auiWord[0] = Zor::SurfDescInitOpt::PackWord0(bytes, 0, 0, 48);
    o.m_auiWord[1] = Zor::SurfDescInitOpt::PackWord1(1, 1, 0);
    o.m_auiWord[12] = memConfig;
    desc->Init(o);
}

}  // namespace tb
