// The board's CPU window (host aperture) with its redirection, and the board
// memory behind it.
//
// The host reaches board memory through a window of the board's memory
// range. A window page whose entry in the window table (page-table groups 2
// and 3, one table the board finds through registers 0x360 and 0x364) is
// valid and names a board page lands on that page; the other pages show the
// board memory at their own offset, which is how the low memory the driver
// uses directly stays reachable. Register 0x30C switches the translation on
// (non-zero) and off. Window offsets at or beyond the window size are never
// translated.
//
// Board memory is a shared memory file, and the window is a second mapping
// of the same file whose pages are mapped onto the pages their entries name,
// so CPU writes through the window land in board memory at once, exactly as
// the engine and the tests see it. The window follows the table whenever
// the driver writes one of the registers above or a code other than 0 to the
// cache-control register 0x31C, whose sequences bracket every write into a
// table (a write of 0 alone ends host access and flushes only the host path).
//
// Tiled host descriptors (registers 16 n to 16 n + 12, n below 20) give the
// host a linear view of a tiled surface. Word 0 names the window pages
// (first in bits 0-15, last in bits 16-31; 0xFFFF: off), word 1 the
// surface's board address, words 2 and 3 its location words as the 2D
// engine reads a source's (width field, tiling, register format; height).
// While one is on, its window pages show the surface's elements row after
// row at the row pitch of its tiles. The board keeps that view in an
// aperture area of the memory file past board memory (a peer process maps
// it as any window page) and keeps it a copy: taken when the descriptor is
// programmed and after every engine run, while the CPU's changes (the
// elements that differ from the last copy) go into the surface before the
// engine runs, at every write of the cache-control register and when the
// descriptor is turned off or moved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "testbed/board/RegisterFile.h"

namespace tb {

class SimCpuWindow {
public:
    static constexpr std::uint32_t kPage = 4096;
    static constexpr std::uint32_t kEnableRegister = 0x30C;
    static constexpr std::uint32_t kCacheControlRegister = 0x31C;
    static constexpr std::uint32_t kTableLowRegister = 0x360;
    static constexpr std::uint32_t kTableHighRegister = 0x364;
    static constexpr std::uint32_t kMemConfigRegister = 0xF04;
    static constexpr std::uint32_t kEntryValid = 1u << 3;
    static constexpr std::uint32_t kEntryScatter = 1u << 1;

    // Board memory of `boardBytes` (a multiple of the page size; sparse:
    // untouched pages cost nothing) and a window over its first
    // `windowBytes`, driven by the board's registers. With `place` the board
    // memory takes over that existing mapping of `boardBytes` (its contents
    // are dropped, as on a board that was just powered), so that everything
    // already holding the address sees the same memory; the destructor gives
    // the range back as fresh anonymous memory. Aborts when the host refuses
    // the mappings.
    SimCpuWindow(RegisterFile& registers, std::uint64_t boardBytes, std::uint32_t windowBytes,
                 std::uint8_t* place = nullptr);
    ~SimCpuWindow();
    SimCpuWindow(const SimCpuWindow&) = delete;
    SimCpuWindow& operator=(const SimCpuWindow&) = delete;

    // Board memory as the engine reaches it (board address 0 first).
    std::uint8_t* Board() const { return board_; }
    std::uint64_t BoardBytes() const { return boardBytes_; }
    // CPU address of window offset 0: the whole board range, of which the
    // first WindowBytes() are translated.
    std::uint8_t* Cpu() const { return cpu_; }
    std::uint32_t WindowBytes() const { return windowBytes_; }

    // Board address that window offset `offset` reaches now.
    std::uint64_t BoardAddress(std::uint64_t offset) const;
    // Window pages redirected away from their own offset.
    std::uint32_t RedirectedPages() const { return redirected_; }

    // Re-reads the window table (the register hooks call it).
    void Refresh();

    static constexpr std::uint32_t kDescriptors = 20;
    static constexpr std::uint32_t kDescriptorOff = 0xFFFF;
    // The tiled host descriptors' views around an engine run: the CPU's
    // changes into the surfaces before (bAfter false), and after it the
    // views of the surfaces at the written board addresses (all ones: every
    // view) taken again. The engine's run watch calls it.
    void AroundEngine(bool bAfter, const std::vector<std::uint32_t>& written);
    // Descriptors on.
    std::uint32_t ActiveViews() const;

    // The board memory file (a peer process maps it to see board memory),
    // the board page each window page reaches now, and a count that moves
    // whenever a window page is pointed elsewhere.
    int Fd() const { return fd_; }
    const std::vector<std::uint32_t>& Targets() const { return target_; }
    std::uint32_t Generation() const { return generation_; }

private:
    struct View {
        bool on = false;
        std::uint32_t first = 0, last = 0;  // window pages
        std::uint32_t address = 0, word1 = 0, word2 = 0;
        std::vector<std::uint8_t> copy;  // the view as last taken
    };
    std::uint32_t TargetPage(std::uint32_t page, std::uint64_t tableBase, std::uint64_t tableEntries, bool on) const;
    // Maps count window pages from page on to the board pages from target on.
    void MapPages(std::uint32_t page, std::uint32_t target, std::uint32_t count);
    // A descriptor's register written: its view given back and taken anew.
    void Program(std::uint32_t n);
    // The view's elements into the surface (those the CPU changed), or the
    // surface's into the view.
    void Store(View& v);
    void Take(View& v);
    // Calls fn(view byte offset, board address, element bytes) for every
    // element of the view.
    template <class Fn>
    void ForEachElement(const View& v, Fn fn) const;

    RegisterFile& regs_;
    std::uint64_t boardBytes_;
    std::uint32_t windowBytes_;
    bool placed_;
    int fd_ = -1;
    std::uint8_t* board_ = nullptr;
    std::uint8_t* cpu_ = nullptr;
    std::uint8_t* aperture_ = nullptr;  // the views' area, one page per window page
    View views_[kDescriptors];
    std::vector<std::uint32_t> target_;  // board page of each window page
    // What the window last followed: the registers and the table's entries
    // for the window's pages; the views changed since.
    struct Seen {
        bool on = false;
        std::uint64_t low = 0, entries = 0;
        std::vector<std::uint8_t> table;
    } seen_;
    bool viewsChanged_ = true;
    std::uint32_t redirected_ = 0;
    std::uint32_t generation_ = 0;
};

}  // namespace tb
