// The display pipeline of the simulated board, for either device family:
// the clock synthesisers with their lock behaviour, the clock mux, the
// video-memory controller with its memory test window (primary family) or
// its banked registers (secondary family), the CRTC line counters on the
// simulated clock, the DAC load sense, the four colour lookup tables and the
// VGA registers. Decoders read the programmed state back: timings, pixel
// clocks, scan-out, output routing and polarity, lookup tables.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "testbed/board/SimBoard.h"

namespace tb {

// A two-stage clock synthesiser behind its control register. The lock bit
// (24) follows a programming (a write that clears bits 21 and 31).
struct SimPll {
    enum Lock { AtOnce, AfterReads, Never, Flapping };
    Lock lock = AtOnce;
    unsigned readsToLock = 0;
    unsigned programs = 0;    // completed programmings
    unsigned readsSince = 0;  // lock-bit reads since the last programming
};

// One display timing as the registers describe it.
struct SimTiming {
    unsigned hActive = 0, hBlankStart = 0, hSyncStart = 0, hSyncEnd = 0, hBlankEnd = 0, hTotal = 0;
    unsigned vActive = 0, vBlankStart = 0, vSyncStart = 0, vSyncEnd = 0, vBlankEnd = 0, vTotal = 0;
    bool interlaced = false;
    double clockKhz = 0;
};

// What drives a head's output: its DAC or transmitter and its sync polarity.
struct SimOutputRoute {
    int dac = -1, transmitter = -1;
    bool driven = false, hsyncPositive = false, vsyncPositive = false, dualLink = false;
};

// Scan-out of a head.
struct SimScanout {
    bool enabled = false;
    std::uint32_t address = 0, pitch = 0, formatCode = 0;
    unsigned startX = 0, endX = 0, startY = 0, endY = 0;
    bool lutBypass = false;
};

class SimDisplayPipe {
public:
    SimDisplayPipe(SimBoard& board, bool primary);

    // Frequency in kHz that a synthesiser control register gives on its
    // first output (FOUT2 / 2); 0 for a register of 0.
    static double PllFrequencyKhz(std::uint32_t reg);
    std::array<SimPll, 9> pll;

    // Video memory (primary family): whether the controller ever comes up,
    // and a bit stuck at 0 in one word during the first bring-ups.
    bool memoryNeverReady = false;
    unsigned stuckBitBringUps = 0;
    std::uint32_t stuckWordOffset = 0x1234 * 4, stuckMask = 1u << 5;
    unsigned memoryBringUps = 0;  // completed controller bring-ups
    bool MemoryReady() const;

    // Loads on the DAC outputs.
    bool dacLoad[2] = {false, false};
    unsigned senses = 0;  // load-sense reads made with the sense enabled

    // Line counters; a frozen one never moves.
    std::array<bool, 4> frozen{};
    unsigned Line(unsigned head);
    // The lines the next `count` reads of a head's line counter give while
    // nothing else happens on the board (each read lets one microsecond
    // pass): how many it can promise, stopping before the next timer.
    std::uint32_t ForecastLines(unsigned head, std::uint32_t* values, std::uint32_t count) const;

    // Colour lookup tables, 1024 entries per channel.
    struct Lut {
        std::array<std::uint16_t, 1024> r{}, g{}, b{};
        unsigned index = 0;
        unsigned writes = 0;
    };
    std::array<Lut, 4> lut;

    // VGA registers.
    struct Vga {
        std::uint8_t seqIndex = 0, crtcIndex = 0, gfxIndex = 0, attrIndex = 0, misc = 0x67;
        bool attrData = false;  // the attribute port's next write is data
        std::array<std::uint8_t, 8> seq{};
        std::array<std::uint8_t, 32> crtc{};
        std::array<std::uint8_t, 16> gfx{};
        std::array<std::uint8_t, 32> attr{};
    } vga;

    // Secondary family: banked memory-controller registers and chip resets.
    std::array<std::array<std::uint32_t, 64>, 2> bank{};
    unsigned bankBusyReads = 3;
    unsigned chipResets = 0;
    std::vector<std::uint32_t> configWrites;  // offsets of configuration writes, in order

    // Decoders (primary or secondary register layout by the family).
    SimTiming Timing(unsigned head) const;
    SimScanout Scanout(unsigned head) const;
    SimOutputRoute Route(unsigned head) const;
    // Whether the external link an on-chip transmitter feeds passes its
    // signal on (a powered-down TMDS transmitter drives nothing); every
    // transmitter's does when unset.
    std::function<bool(unsigned transmitter)> linkPowered;
    std::string Describe(unsigned head) const;

    bool primary;

private:
    std::uint32_t Reg(std::uint32_t offset) const { return board_.Registers().Peek(offset); }
    void InstallPrimary();
    void InstallSecondary();
    void InstallCommon();
    std::uint32_t ReadPll(unsigned n, std::uint32_t stored);
    double HeadClockKhz(unsigned head) const;
    double LineNs(unsigned head) const;
    unsigned VTotal(unsigned head) const;
    // Lines of a head at fromUs, fromUs + 1, ... (count of them).
    void LinesFrom(unsigned head, std::uint64_t fromUs, std::uint32_t* lines, std::uint32_t count) const;

    SimBoard& board_;
    std::array<double, 4> epochNs_{};  // time of line 0 of each head
    std::array<bool, 4> held_{};
    unsigned busy_ = 0;
    std::array<std::uint32_t, 256> mcIndexed_{};
    bool modeDone_ = false;
};

}  // namespace tb
