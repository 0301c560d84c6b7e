/*
 * Sets up the simulated display board for its four heads and turns what its registers hold into
 * text. The constructor describes the connectors, plugs the monitors and provides the flash, and
 * Plug can swap a head's EDID later. Head reads the decoded state from the board's pipe at the
 * time of the call. DescribeHead works from that copy alone and needs no board.
 */
#include "testbed/board/SimXDisplay.h"

#include <cstdio>

namespace tb {

SimXDisplay::SimXDisplay(SimBoard& base, bool bios) : board(base, true) {
    // Connector 1 drives the on-chip transmitter only, connector 2 DAC 1.
    board.bios.Connector(1, 0, 18, 0, 0).Connector(2, 2, 0, 0, 0);
    for (unsigned h = 0; h < kHeads; ++h) board.Plug(h, SimXMonitorEdid(h));
    // A board without BIOS still gets a flash part, 64 KiB (0x10000 bytes) of 0xFF, so a reader
    // finds a chip with nothing written in it.
    if (bios)
        board.Flash();
    else
        board.flash =
            std::make_unique<SimFlash>(base.Registers(), SimFlash::St, std::vector<std::uint8_t>(0x10000, 0xFF));
}

bool SimXDisplay::Plug(unsigned head, bool monitor) {
    const std::vector<std::uint8_t> edid = SimXMonitorEdid(head);
    // Heads 2 and 3 have an empty EDID and are refused here, so below an empty vector can stand
    // for a pulled monitor.
    if (head >= kHeads || edid.empty()) return false;
    board.Plug(head, monitor ? edid : std::vector<std::uint8_t>());
    return true;
}

SimHeadState SimXDisplay::Head(unsigned head) const {
    return SimHeadState{board.pipe.Timing(head), board.pipe.Scanout(head), board.pipe.Route(head)};
}

std::string DescribeHead(unsigned head, const SimHeadState& s) {
    char line[320];
    if (!s.route.driven) {
        std::snprintf(line, sizeof line, "head %u off", head);
        return line;
    }
    const SimTiming& t = s.timing;
    const SimScanout& o = s.scanout;
    std::snprintf(
        line, sizeof line,
        "head %u timing %.0f %u %u %u %u %u %u %u %u %ch %cv%s scanout 0x%08X pitch %u format %u view %u,%u %u,%u %s %d",
        head, t.clockKhz, t.hActive, t.hSyncStart, t.hSyncEnd, t.hTotal, t.vActive, t.vSyncStart, t.vSyncEnd, t.vTotal,
        s.route.hsyncPositive ? '+' : '-', s.route.vsyncPositive ? '+' : '-', t.interlaced ? " interlaced" : "",
        o.address, o.pitch, o.formatCode, o.startX, o.startY, o.endX, o.endY, s.route.dac >= 0 ? "dac" : "transmitter",
        s.route.dac >= 0 ? s.route.dac : s.route.transmitter);
    return line;
}

std::vector<std::uint8_t> SimXMonitorEdid(unsigned head) {
    switch (head) {
    case 0: return AnalogMonitorEdid();
    case 1: return DviCeaMonitorEdid();
    default: return {};
    }
}

}  // namespace tb
