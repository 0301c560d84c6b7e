/*
 * Builds a simulated board and the surroundings the X driver looks for, then routes the driver's
 * accesses to it. The constructor makes a temporary tree, creates either a link to a kernel
 * process or a board with display, CPU window and engine in this process, and last the platform
 * and the tree's files. From then on each access picks its path by whether link_ is set. A step
 * that fails leaves Ready() false, and the destructor copes with whatever was built by then.
 */
#include "testbed/xboard/SimXBoard.h"

#include "testbed/board/SimClock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "Linux/xdrv/XdrvDriver.h"
#include "kernel/KmProtocol.h"
#include "testbed/board/SimCpuWindow.h"
#include "testbed/board/SimDisplayDevices.h"
#include "testbed/board/SimEngine.h"
#include "testbed/board/SimMmBoard.h"
#include "testbed/kdevice/KdeviceWire.h"
#include "testbed/kdevice/KernelDeviceLink.h"
#include "testbed/shaderunit/BoardUnits.h"

namespace tb {
namespace {

bool WriteFile(const std::string& path, const void* data, std::size_t bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = bytes == 0 || std::fwrite(data, 1, bytes, f) == bytes;
    // fclose comes first in the expression so that the file is closed even after a short write;
    // its result counts because buffered data may fail only at the flush.
    return std::fclose(f) == 0 && ok;
}

bool WriteText(const std::string& path, const std::string& text) { return WriteFile(path, text.data(), text.size()); }

// Makes each parent in turn, then the path itself. Starting at index 1 makes the first part of an
// absolute path "/", which exists already and is accepted like any other existing directory.
bool MakeDirs(const std::string& path) {
    for (std::size_t at = 1; at != std::string::npos; at = path.find('/', at + 1)) {
        const std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

// Bus and slot are two hex digits each, in PCI domain 0: the default options give
// /sys/bus/pci/devices/0000:01:00.0 beneath the root.
std::string ConfigPath(const std::string& root, const SimXBoardOptions& o) {
    char name[96];
    std::snprintf(name, sizeof name, "/sys/bus/pci/devices/0000:%02x:%02x.%u", o.bus, o.slot, o.function);
    return root + name;
}

// The kernel module's nodes through the device link, with the module's
// version as the test wants it.
class LinkSeam final : public KmDeviceSeam {
public:
    // A null link stands for a system without the kernel module: loading, opening and ioctls then
    // fail and mapping gives null. The version pointer is kept, not copied, so the array must
    // outlive the seam.
    LinkSeam(KernelDeviceLink* link, const std::uint32_t* version) : link_(link), version_(version) {}
    MBOOL LoadKernelModule() override { return link_ != nullptr ? link_->LoadKernelModule() : MFALSE; }
    MINT32 OpenDevice(MUINT32 n) override { return link_ != nullptr ? link_->OpenDevice(n) : -1; }
    void CloseDevice(MINT32 node) override {
        if (link_ != nullptr) link_->CloseDevice(node);
    }
    MINT32 Ioctl(MINT32 node, MUINT32 request, void* argument) override {
        if (link_ == nullptr) return -1;
        const MINT32 result = link_->Ioctl(node, request, argument);
        // Only a successful version query is overwritten; a failed one reaches the driver with its
        // result and record as the link left them.
        if (result == 0 && request == kKmWordGetKernelVersion && argument != nullptr) {
            KmRecVersion* v = static_cast<KmRecVersion*>(argument);
            *v = KmRecVersion{version_[0], version_[1], version_[2]};
        }
        return result;
    }
    void* MapDevice(MINT32 node, MUINT32 length, MUINT32 offset) override {
        return link_ != nullptr ? link_->MapDevice(node, length, offset) : nullptr;
    }
    void UnmapDevice(void* address, MUINT32 length) override {
        if (link_ != nullptr) link_->UnmapDevice(address, length);
    }

private:
    KernelDeviceLink* link_;
    const std::uint32_t* version_;
};

}  // namespace

class SimXBoard::SimPlatform final : public XdrvPlatform {
public:
    // The link's pointer is copied here, so the platform has to be constructed after link_ is set,
    // or the driver would see no kernel module.
    explicit SimPlatform(SimXBoard& b) : b_(b), seam_(b.link_.get(), b.options_.kernelVersion) {}

    MUINT64 BarSize(MUINT32, MUINT32 bar) override {
        // A 64-bit base address register takes up two slots, so the frame buffer in 0 and 1 moves
        // the registers from 1 to 2.
        const MUINT32 regBar = b_.options_.bar0Is64 ? 2 : 1;
        return bar == 0 ? kWindowBytes : bar == regBar ? kRegisterBytes : 0;
    }
    void* MapAperture(const XdrvBoardLocation&, MUINT64 base, MUINT32 size, MBOOL frameBuffer) override {
        if (b_.options_.failMapping) return nullptr;
        // With the kernel module present the board's memory is the kernel
        // process's, reached through its frame-buffer aperture (the CPU window).
        std::uint8_t* memory = b_.link_ ? b_.link_->CpuWindow() : b_.window_ ? b_.window_->Cpu() : nullptr;
        // The base must match exactly while the size may be smaller than the aperture; anything
        // else maps as null.
        if (frameBuffer) return base == kFrameBufferBus && size <= kWindowBytes ? memory : nullptr;
        // The placeholder merely gives the driver a non-null address. The register accessors below
        // ignore the pointer and work from the offset, so nothing may be read or written through
        // it directly.
        return base == kRegisterBus && size <= kRegisterBytes ? registerPlaceholder_ : nullptr;
    }
    // Nothing to release: both kinds of mapping point at storage owned elsewhere in the board or
    // the platform.
    void UnmapAperture(const XdrvBoardLocation&, void*, MUINT32) override {}
    MUINT32 ReadReg32(volatile void*, MUINT32 offset) override { return b_.ReadRegister(offset); }
    void WriteReg32(volatile void*, MUINT32 offset, MUINT32 value) override { b_.WriteRegister(offset, value); }
    MUINT8 ReadReg8(volatile void*, MUINT32 offset) override {
        if (b_.link_) return static_cast<MUINT8>(b_.link_->ReadRegister(offset, 1));
        return b_.board_->Registers().Read8(offset);
    }
    void WriteReg8(volatile void*, MUINT32 offset, MUINT8 value) override {
        if (b_.link_)
            b_.link_->WriteRegister(offset, value, 1);
        else
            b_.board_->Registers().Write8(offset, value);
    }
    KmDeviceSeam* DeviceSeam() override { return &seam_; }
    // The display library's waits let simulated time pass where the board
    // lives (posted: what follows them is register accesses).
    void DelayUs(MUINT32 us) override {
        // Widening before the addition keeps the longest wait from wrapping: 0xFFFFFFFF becomes
        // 0x100000000, not 0. A wait of 0 still posts one microsecond.
        if (b_.link_)
            b_.link_->PostAdvanceUs(std::uint64_t(us) + 1);
        else
            SimDelayUs(us);
    }

private:
    SimXBoard& b_;
    LinkSeam seam_;
    alignas(16) std::uint8_t registerPlaceholder_[16] = {};
};

SimXBoard::SimXBoard(const SimXBoardOptions& options) : options_(options) {
    // Defaults are filled into the stored options, so Options() reports the same ids that the
    // configuration file and the BIOS image carry.
    if (options_.vendor == 0) options_.vendor = kXdrvVendorId;
    if (options_.device == 0) options_.device = kXdrvDeviceId;
    // The tree stands in for sysfs and procfs, which live in memory: on a
    // memory file system, the driver's full bus scan at each bring-up costs
    // no disk lookups, and making and removing the tree no journal writes.
    std::string templ = access("/dev/shm", W_OK) == 0 ? "/dev/shm/r7v-xtree-XXXXXX" : "/tmp/r7v-xtree-XXXXXX";
    // mkdtemp replaces the X's in place. root_ is set only once it succeeds, so the destructor
    // never removes a directory that was not made here.
    if (mkdtemp(templ.data()) == nullptr) return;
    root_ = templ;
    if (options_.kernel) {
        link_ = std::make_unique<KernelDeviceLink>();
        if (!link_->Start()) return;
    } else {
        board_ = std::make_unique<SimMmBoard>(kMemoryBytes, kWindowBytes);
        board_->Registers().Poke(SimMmBoard::kPresenceRegister, 0);
        display_ = std::make_unique<SimXDisplay>(board_->Base(), options_.displayBios);
        window_ = std::make_unique<SimCpuWindow>(board_->Registers(), kMemoryBytes, kWindowBytes);
        std::uint8_t* memory = window_->Board();
        const std::uint64_t bytes = window_->BoardBytes();
        engine_ = std::make_unique<SimEngine>(board_->Registers(), [memory, bytes](std::uint32_t gpu, std::uint32_t n) {
            // Comparing against the remainder avoids overflow in gpu + n. With bytes at
            // 0x20000000, gpu 0x1FFFFFF0 leaves 16 bytes, so a request for 32 gives null.
            return gpu <= bytes && bytes - gpu >= n ? memory + gpu : nullptr;
        });
        // This hook and the memory lambda above hold raw pointers into the window, so the engine
        // must be destroyed before it.
        engine_->WatchRuns([w = window_.get()](bool after, const std::vector<std::uint32_t>& written) {
            w->AroundEngine(after, written);
        });
        // The board draws GL's 3D work on the word simulator.
        wordsim::AttachBoardUnits(*engine_);
        // A read of the presence register crosses the bus like any other: the
        // reader spends a microsecond in it, in which the engine runs on (the
        // driver's tag waits read it on every pass).
        board_->Registers().OnRead(SimMmBoard::kPresenceRegister, [](std::uint32_t, std::uint32_t stored) {
            SimClock::Instance().AdvanceUs(1);
            return stored;
        });
    }
    // Comes after both branches because the platform's seam takes its link pointer at
    // construction.
    platform_ = std::make_unique<SimPlatform>(*this);
    ready_ = WriteTree();
}

SimXBoard::~SimXBoard() {
    // The driver's platform pointer is cleared before the object goes. The rest follows in reverse
    // order of dependence: engine before window, window and display before the board they were
    // built on.
    XdrvSetPlatform(nullptr);
    platform_.reset();
    if (link_) link_->Stop();
    engine_.reset();
    window_.reset();
    display_.reset();
    board_.reset();
    if (!root_.empty()) {
        // The error code overload reports a failed removal instead of throwing out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
        if (ec) std::fprintf(stderr, "could not remove %s\n", root_.c_str());
    }
}

XdrvPlatform* SimXBoard::Platform() { return platform_.get(); }

bool SimXBoard::WriteTree() {
    const std::string dir = ConfigPath(root_, options_);
    if (!MakeDirs(root_ + "/proc") || !MakeDirs(dir) || !MakeDirs(root_ + "/dev")) return false;
    // The two lists agree with the mode: r7v appears as a module and as character major 226 only
    // when a kernel process backs it.
    if (!WriteText(root_ + "/proc/modules",
                   options_.kernel ? "r7v 1048576 0 - Live 0x0000000000000000\n" : "snd 1 0 - Live 0x0\n"))
        return false;
    if (!WriteText(root_ + "/proc/devices",
                   options_.kernel ? "Character devices:\n  1 mem\n226 r7v\n" : "Character devices:\n  1 mem\n"))
        return false;
    // The display board's configuration space at the X board's apertures.
    PciConfigSpace c;
    SimPciSetup pci{options_.vendor, options_.device};
    pci.command = 0x02;  // memory space on; the driver turns bus mastering on
    pci.bars64 = options_.bar0Is64;
    // A zero base leaves the register unassigned, which lets a test present a board whose aperture
    // has no bus address.
    pci.frameBuffer = options_.zeroFrameBufferBar ? 0 : kFrameBufferBus;
    pci.registers = options_.zeroRegisterBar ? 0 : kRegisterBus;
    ConfigurePci(c, pci);
    c.Write16(0x06, 0x0010);  // capabilities list
    std::uint8_t bytes[256];
    for (std::uint32_t i = 0; i < sizeof bytes; ++i) bytes[i] = c.Read8(i);
    if (!WriteFile(dir + "/config", bytes, sizeof bytes)) return false;
    // /dev/mem: the legacy video BIOS window at 0xC0000.
    const int fd = open((root_ + "/dev/mem").c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
    if (fd < 0) return false;
    // The file ends at 0xE0000, and the stretch not written below reads as zeros, so without a
    // shadow BIOS the driver finds no signature there.
    bool ok = ftruncate(fd, 0xE0000) == 0;
    if (ok && options_.shadowBios) {
        std::uint8_t image[0x8000] = {};
        image[0] = 0x55;
        image[1] = 0xAA;
        // The word at 0x18 holds the offset of the PCI data structure, here 0x40, where the "PCIR"
        // mark is followed by the ids.
        const std::uint16_t pcir = 0x40;
        std::memcpy(image + 0x18, &pcir, 2);
        std::memcpy(image + pcir, "PCIR", 4);
        // Vendor goes in the low half and device in the high half: 0x1234 and 0x5678 make
        // 0x56781234. The cast keeps the shift unsigned.
        const std::uint32_t ids = options_.vendor + (static_cast<std::uint32_t>(options_.device) << 16);
        std::memcpy(image + pcir + 4, &ids, 4);
        // In the file this word lands at 0xC0000 + 0x7FF6 = 0xC7FF6, inside the 32 KiB image.
        std::memcpy(image + 0x7FF6, &options_.primaryWord, 2);
        ok = pwrite(fd, image, sizeof image, 0xC0000) == static_cast<ssize_t>(sizeof image);
    }
    close(fd);
    return ok;
}

// Needs link_ or board_ to exist, as they do once Ready() is true; the same holds for writes.
std::uint32_t SimXBoard::ReadRegister(std::uint32_t offset) {
    return link_ ? link_->ReadRegister(offset) : board_->Registers().Read32(offset);
}

void SimXBoard::WriteRegister(std::uint32_t offset, std::uint32_t value) {
    if (link_)
        link_->WriteRegister(offset, value);
    else
        board_->Registers().Write32(offset, value);
}

// Null with the kernel module, where the register file lives in the other process, so callers
// shared by both modes must test it.
RegisterFile* SimXBoard::Registers() { return board_ ? &board_->Registers() : nullptr; }

// Reads the file afresh on each call, so writes the driver made to it show up. A file that cannot
// be opened gives a default-constructed space, and a short one fills only the bytes read.
PciConfigSpace SimXBoard::Config() const {
    PciConfigSpace c;
    FILE* f = std::fopen((ConfigPath(root_, options_) + "/config").c_str(), "rb");
    if (f == nullptr) return c;
    std::uint8_t bytes[256] = {};
    const std::size_t n = std::fread(bytes, 1, sizeof bytes, f);
    std::fclose(f);
    for (std::size_t i = 0; i < n; ++i) c.Write8(static_cast<std::uint32_t>(i), bytes[i]);
    return c;
}

bool SimXBoard::Plug(unsigned head, bool monitor) {
    return link_ ? link_->Plug(head, monitor) : display_->Plug(head, monitor);
}

SimHeadState SimXBoard::Head(unsigned head) {
    if (link_) return link_->HeadState(head);
    return display_->Head(head);
}

// The address is added without a range check, so the caller keeps it within board memory. Null
// comes back only in kernel mode, when the link has no board memory to offer.
std::uint8_t* SimXBoard::Memory(std::uint32_t address) {
    if (link_) return link_->BoardMemory() != nullptr ? link_->BoardMemory() + address : nullptr;
    return window_->Board() + address;
}

void SimXBoard::Unplug() {
    // Acts on the in-process board only; with the kernel module the call does nothing.
    if (board_) board_->Unplug();
}

}  // namespace tb
