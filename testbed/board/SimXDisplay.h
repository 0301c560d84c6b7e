// The display side of the simulated board that the X driver meets: a
// primary-family display board on the board's registers with its BIOS in
// flash and the monitors of an ordinary desk: an analog monitor on head 0
// (DAC 0), a DVI monitor on head 1 (the on-chip transmitter), DAC 1 without
// a load on head 2 and the external transmitter without a monitor on head 3.
// It lives in the process that owns the board's registers: the X process with
// the direct requester, r7v-kdevice with the kernel module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testbed/board/SimDisplayBoard.h"

namespace tb {

// What the registers of one head show, decoded. Plain data, so that the
// kernel process can hand it to the X process as it is.
struct SimHeadState {
    SimTiming timing;
    SimScanout scanout;
    SimOutputRoute route;
};

class SimXDisplay {
public:
    static constexpr unsigned kHeads = 4;

    // Without `bios` the flash holds nothing.
    explicit SimXDisplay(SimBoard& base, bool bios = true);
    SimXDisplay(const SimXDisplay&) = delete;
    SimXDisplay& operator=(const SimXDisplay&) = delete;

    SimHeadState Head(unsigned head) const;
    // Plugs the head's monitor in (heads 0 and 1 have one) or pulls it;
    // false for a head without one.
    bool Plug(unsigned head, bool monitor);

    SimDisplayBoard board;
};

// One line of what a head shows: "head <n> off" when no output is driven
// from it, else "head <n> timing <kHz> <h active> <h sync start> <h sync end>
// <h total> <v active> <v sync start> <v sync end> <v total> <+h|-h> <+v|-v>
// [interlaced] scanout 0x<address> pitch <pixels> format <code> view
// <x0>,<y0> <x1>,<y1> <dac|transmitter> <n>".
std::string DescribeHead(unsigned head, const SimHeadState& state);

// The EDID of the monitor on a head of the X board; empty when none.
std::vector<std::uint8_t> SimXMonitorEdid(unsigned head);

}  // namespace tb
