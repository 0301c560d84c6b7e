#include "testbed/board/SimDisplayPipe.h"

#include <cstdio>

namespace tb {

namespace {

// Primary family: per head its CRTC block, scan-out block, output control
// and pair; the lookup tables of the four CRTCs.
constexpr std::uint32_t kCrtc[4] = {0x1900, 0x1B00, 0x1E00, 0x1F00};
// These tables are indexed by head and the addresses do not rise with it: head 1 scans out at
// 0x1A00 and head 2 at 0x1980. Keep the order of all four tables in step when changing one.
constexpr std::uint32_t kScan[4] = {0x1800, 0x1A00, 0x1980, 0x1B80};
// Heads 1 and 2 are swapped against address order here, so the address cannot be computed as base
// + 4 * head.
constexpr std::uint32_t kOutCtl[4] = {0x1C00, 0x1C08, 0x1C04, 0x1C0C};
// Each entry is the head's kScan address plus 0x38; red, green and blue follow at +4, +8 and +12.
constexpr std::uint32_t kLutIndex[4] = {0x1838, 0x1A38, 0x19B8, 0x1BB8};

constexpr std::uint32_t kPllBase = 0xE30;
constexpr std::uint32_t kMux = 0xE24;
constexpr std::uint32_t kMcIndex = 0xF18, kMcData = 0xF1C, kMcMode = 0xF14, kMcState = 0x0F28;
constexpr std::uint32_t kDac = 0x1C80, kSense = 0x1C88, kTransmitter = 0x1C9C;
constexpr std::uint32_t kBankSelect = 0xFFC;

constexpr double kFrameUs = 16683.0;  // the VGA console's 60 Hz frame
constexpr double kRetraceUs = 64.0;

// Source head codes of the DAC and transmitter controls.
int DacHead(std::uint32_t code) { return code == 0 ? 0 : code == 1 ? 1 : code == 4 ? 2 : code == 5 ? 3 : -1; }
// Bit 3 of the code picks the odd head of a pair and bit 0 the upper pair, so 9 is head 3. A code
// outside the four gives -1, which matches no head in Route.
int TransmitterHead(std::uint32_t code) { return code == 0 ? 0 : code == 8 ? 1 : code == 1 ? 2 : code == 9 ? 3 : -1; }

// bits must stay below 32, because the mask is built by shifting a 32-bit one. Field(0x077F0897,
// 16, 15) gives 0x77F.
std::uint32_t Field(std::uint32_t v, unsigned shift, unsigned bits) { return (v >> shift) & ((1u << bits) - 1); }

}  // namespace

// Both stages multiply and divide a 27000 kHz reference, with each factor stored as its value
// minus one. For 0x00010809 the fields are 9, 0, 1 and 1, so m1 = 10, m2 = 1, p1 = 2, p2 = 2 and
// the result is 27000 * 10 / 2 * 1 / 2 / 2 = 33750 kHz. Bits 20 and up do not enter the result, so
// the lock and programming bits leave the frequency alone.
double SimDisplayPipe::PllFrequencyKhz(std::uint32_t v) {
    if (v == 0) return 0;
    const double m1 = Field(v, 0, 6) + 1, m2 = Field(v, 6, 5) + 1, p1 = Field(v, 11, 5) + 1, p2 = Field(v, 16, 4) + 1;
    return 27000.0 * m1 / p1 * m2 / p2 / 2.0;
}

// The installed callbacks capture this object or references into its members. It must therefore
// stay at one address for as long as the board's registers are in use, and the board must outlive
// it.
SimDisplayPipe::SimDisplayPipe(SimBoard& board, bool isPrimary) : primary(isPrimary), board_(board) {
    InstallCommon();
    if (primary)
        InstallPrimary();
    else
        InstallSecondary();
}

// Computes the lock bit afresh on each read, as a function of how many reads have followed the
// last programming. A synthesiser that was never programmed reads as unlocked whatever its lock
// mode, and such reads are not counted.
std::uint32_t SimDisplayPipe::ReadPll(unsigned n, std::uint32_t stored) {
    SimPll& p = pll[n];
    stored &= ~(1u << 24);
    if (p.programs == 0) return stored;
    // The count is taken before the increment, so the first read after a programming has r = 0.
    // With AfterReads and readsToLock = 3 the reads r = 0, 1 and 2 are unlocked and the fourth one
    // locks; Flapping is locked on the first read and unlocked on the second.
    const unsigned r = p.readsSince++;
    bool locked = false;
    switch (p.lock) {
    case SimPll::AtOnce: locked = true; break;
    case SimPll::AfterReads: locked = r >= p.readsToLock; break;
    case SimPll::Never: locked = false; break;
    case SimPll::Flapping: locked = (r & 1) == 0; break;
    }
    return locked ? stored | (1u << 24) : stored;
}

// Installs the hooks that do not depend on the family: synthesisers, lookup tables and VGA ports.
// It also sets the VGA start state.
void SimDisplayPipe::InstallCommon() {
    RegisterFile& regs = board_.Registers();
    for (unsigned n = 0; n < pll.size(); ++n) {
        const std::uint32_t reg = kPllBase + 4 * n;
        regs.OnRead(reg, [this, n](std::uint32_t, std::uint32_t v) { return ReadPll(n, v); });
        regs.OnWrite(reg, [this, n](std::uint32_t, std::uint32_t old, std::uint32_t v) {
            const std::uint32_t load = (1u << 21) | (1u << 31);
            // A programming counts once, at the write that leaves bits 21 and 31 both clear after
            // at least one was set. Clearing them in two writes still counts once, and rewriting a
            // value with both already clear counts nothing.
            if ((old & load) && !(v & load)) {
                ++pll[n].programs;
                pll[n].readsSince = 0;
            }
            // Bit 24 belongs to ReadPll, so a written one is dropped.
            return v & ~(1u << 24);
        });
    }
    // Colour lookup tables: the index, then red, green and blue of an entry;
    // a blue write with bit 31 completes the entry and moves to the next.
    for (unsigned i = 0; i < 4; ++i) {
        // The lambdas below keep this reference beyond the loop; it stays valid because it names
        // an element of the member array.
        Lut& l = lut[i];
        regs.OnWrite(kLutIndex[i], [&l](std::uint32_t, std::uint32_t, std::uint32_t v) {
            l.index = v & 0x3FF;
            return v;
        });
        std::array<std::uint16_t, 1024>* ch[3] = {&l.r, &l.g, &l.b};
        for (unsigned c = 0; c < 3; ++c)
            regs.OnWrite(kLutIndex[i] + 4 + 4 * c, [&l, p = ch[c], c](std::uint32_t, std::uint32_t, std::uint32_t v) {
                (*p)[l.index] = std::uint16_t(v);
                // Counts channel writes rather than entries, so a complete entry adds three.
                ++l.writes;
                // Without bit 31 on the blue write the index stays put and the next writes
                // overwrite the same entry. After entry 0x3FF it wraps to 0.
                if (c == 2 && (v & 0x80000000u)) l.index = (l.index + 1) & 0x3FF;
                return v;
            });
    }
    // VGA registers: index/data pairs, the attribute flip-flop, the input
    // status with its vertical retrace on the simulated clock.
    auto pair = [&regs](std::uint32_t port, std::uint8_t* index, std::uint8_t* data, std::size_t n) {
        regs.OnByte(
            port, [index] { return *index; }, [index](std::uint8_t v) { *index = v; });
        regs.OnByte(
            port + 1, [index, data, n] { return *index < n ? data[*index] : std::uint8_t(0xFF); },
            [index, data, n](std::uint8_t v) {
                if (*index < n) data[*index] = v;
            });
    };
    pair(0x1FC4, &vga.seqIndex, vga.seq.data(), vga.seq.size());
    pair(0x1FD4, &vga.crtcIndex, vga.crtc.data(), vga.crtc.size());
    pair(0x1FCE, &vga.gfxIndex, vga.gfx.data(), vga.gfx.size());
    regs.OnByte(
        0x1FC0, [this] { return vga.attrIndex; },
        [this](std::uint8_t v) {
            // Index and data share one port and alternate by write. Six index bits are kept so
            // that bit 5 reads back, but the register is selected by the low five.
            if (!vga.attrData)
                vga.attrIndex = v & 0x3F;
            else if ((vga.attrIndex & 0x1F) < vga.attr.size())
                vga.attr[vga.attrIndex & 0x1F] = v;
            vga.attrData = !vga.attrData;
        });
    regs.OnByte(
        0x1FC1, [this] { return vga.attr[vga.attrIndex & 0x1F]; }, nullptr);
    regs.OnByte(0x1FC2, nullptr, [this](std::uint8_t v) { vga.misc = v; });
    regs.OnByte(
        0x1FCC, [this] { return vga.misc; }, nullptr);
    regs.OnByte(
        0x1FDA,
        [this] {
            // Time passes on each status read, so a loop polling for the retrace to begin or end
            // gets there without help from another part of the board.
            SimClock::Instance().AdvanceUs(1);
            // Reading the status makes the next attribute write an index again. Code that skips
            // this read depends on how many writes came before.
            vga.attrData = false;
            const double t = double(SimClock::Instance().NowUs());
            // Takes the time modulo the frame length. At t = 16700 us the position is 17 us,
            // inside the 64 us retrace, and the read gives 0x09; at t = 20000 us it is 3317 us and
            // gives 0.
            const double inFrame = t - kFrameUs * double(std::uint64_t(t / kFrameUs));
            return std::uint8_t(inFrame < kRetraceUs ? 0x09 : 0x00);
        },
        nullptr);
    // The console's mode 3 as the BIOS leaves it.
    static constexpr std::uint8_t kCrtcMode3[25] = {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00,
                                                    0x4F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                                    0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
    for (unsigned i = 0; i < 25; ++i) vga.crtc[i] = kCrtcMode3[i];
    // The remaining three sequencer registers become 0.
    vga.seq = {0x03, 0x00, 0x03, 0x00, 0x02};
}

// Sets the primary family's start values and installs its memory controller, line counters and
// load sense.
void SimDisplayPipe::InstallPrimary() {
    RegisterFile& regs = board_.Registers();
    regs.Poke(kMux, 0x80000000u);
    regs.Poke(0x1C10, 1);  // VGA mode
    // Bits 10, 12 and 24 are set, and Route rejects a DAC with any of them, so both DACs start
    // undriven.
    for (unsigned d = 0; d < 2; ++d) regs.Poke(kDac + 4 * d, 0x1001400);
    // These three bits make Route skip the transmitter, so none drives a head until they are
    // cleared.
    for (unsigned t = 0; t < 4; ++t) regs.Poke(kTransmitter + 4 * t, (1u << 18) | (1u << 19) | (1u << 21));
    // Memory controller: indexed sub-registers behind 0xF18/0xF1C.
    regs.OnWrite(kMcIndex, [this](std::uint32_t, std::uint32_t, std::uint32_t v) {
        // The index write is what triggers the transfer. To store, put the value in the data
        // register first: data 1 followed by index 0x11FFE sets entry 0xFE to 1, as MemoryReady
        // requires. To load, write the 0x10Fxx index first and read the data register afterwards.
        if ((v & ~0xFFu) == 0x11F00)
            mcIndexed_[v & 0xFF] = Reg(kMcData);
        else if ((v & ~0xFFu) == 0x10F00)
            board_.Registers().Poke(kMcData, mcIndexed_[v & 0xFF]);
        return v;
    });
    regs.OnWrite(kMcMode, [this](std::uint32_t, std::uint32_t, std::uint32_t v) {
        // Follows bit 28 of the latest write, so a later write without it makes the memory unready
        // again. Each write with the bit set counts as a bring-up, even when it was set already.
        modeDone_ = (v & (1u << 28)) != 0;
        if (modeDone_) ++memoryBringUps;
        return v;
    });
    regs.OnRead(kMcState, [this](std::uint32_t, std::uint32_t) { return MemoryReady() ? 0x10000u : 0u; });
    board_.memoryWriteFilter = [this](std::uint32_t off, std::uint32_t v) {
        // The comparison includes equality: with stuckBitBringUps = 2 the bit sticks through the
        // second bring-up and holds its value from the third on. With 0 it sticks until the first
        // bring-up.
        return (memoryBringUps <= stuckBitBringUps && off == stuckWordOffset) ? v & ~stuckMask : v;
    };
    // Line counters, with heads held for synchronisation.
    for (unsigned h = 0; h < 4; ++h) {
        regs.OnRead(kCrtc[h] + 0x24, [this, h](std::uint32_t, std::uint32_t) {
            // The clock moves before the line is computed; ForecastLines relies on this order.
            SimClock::Instance().AdvanceUs(1);
            return std::uint32_t(Line(h));
        });
        regs.OnForecast(kCrtc[h] + 0x24, [this, h](std::uint32_t, std::uint32_t* values, std::uint32_t count) {
            return ForecastLines(h, values, count);
        });
        regs.OnWrite(kCrtc[h], [this, h](std::uint32_t, std::uint32_t, std::uint32_t v) {
            // Either of bits 16 and 17 holds the head. Just the change from held to running sets a
            // new epoch, so other control writes do not disturb the line count.
            const bool held = (v & (3u << 16)) != 0;
            if (held_[h] && !held) {
                const double offset = Field(Reg(kCrtc[h] + 0x1C), 16, 14);
                epochNs_[h] = double(SimClock::Instance().NowUs()) * 1000.0 - offset * LineNs(h);
            }
            held_[h] = held;
            return v;
        });
    }
    // DAC load sense: a channel reads 0 when it sees a load while the DAC's
    // sense and test are enabled.
    regs.OnRead(kSense, [this](std::uint32_t, std::uint32_t) {
        std::uint32_t v = 0x3F;
        for (unsigned d = 0; d < 2; ++d) {
            const std::uint32_t c = Reg(kDac + 4 * d);
            // Both the sense bit (28) and the test bit (12) are needed. senses goes up per enabled
            // DAC, so one read can add two.
            if ((c & (1u << 28)) && (c & (1u << 12))) {
                ++senses;
                // Each DAC owns three adjacent bits: a load on DAC 1 alone turns 0x3F into 0x07.
                if (dacLoad[d]) v &= ~(7u << (3 * d));
            }
        }
        return v;
    });
}

// Installs the secondary family's banked registers, its reset through configuration space and the
// line counters of its two heads. Those heads have no hold, so their epoch stays 0 and lines count
// from the start of the simulated clock.
void SimDisplayPipe::InstallSecondary() {
    RegisterFile& regs = board_.Registers();
    regs.Poke(kMux, 0);  // oscillator stopped
    // Banked registers 0xF00-0xFF8: 0xFFC selects bank 1, 2 or both (3).
    regs.OnReadRange(0xF00, 0xFC, [this](std::uint32_t off, std::uint32_t) {
        const std::uint32_t sel = Reg(kBankSelect) & 3;
        // A read can return just one bank: selection 2 gives the second, and 0, 1 and 3 give the
        // first.
        std::uint32_t v = bank[sel == 2 ? 1 : 0][(off - 0xF00) / 4];
        // Bits 9 and 10 are added on top of the banked value while the controller is busy. With
        // bankBusyReads = 3, three reads of 0xFF8 show them and the fourth does not.
        if (off == 0xFF8 && busy_ > 0) {
            --busy_;
            v |= 0x600;
        }
        return v;
    });
    regs.OnWriteRange(0xF00, 0xFC, [this](std::uint32_t off, std::uint32_t, std::uint32_t v) {
        const std::uint32_t sel = Reg(kBankSelect) & 3;
        // Selection 3 stores into both banks and selection 0 into neither.
        if (sel & 1) bank[0][(off - 0xF00) / 4] = v;
        if (sel & 2) bank[1][(off - 0xF00) / 4] = v;
        if (off == 0xFF4 && v == 1) busy_ = bankBusyReads;
        return v;
    });
    // A chip reset through configuration space clears the command word and
    // the base address registers and stops the oscillator.
    board_.onConfigWrite = [this](std::uint32_t off, std::uint32_t v) {
        // Recorded ahead of the filter below, so that the list holds writes that reset nothing as
        // well as the reset itself.
        configWrites.push_back(off);
        if (off != 0xE0 || v != 3) return;
        ++chipResets;
        PciConfigSpace& c = board_.Config();
        c.Write16(0x04, 0);
        // Covers the six base address registers, 0x10 to 0x24.
        for (std::uint32_t o = 0x10; o < 0x28; o += 4) c.Write32(o, 0);
        board_.Registers().Poke(kMux, 0x80000000u);
    };
    for (unsigned h = 0; h < 2; ++h) {
        regs.OnRead(0x1924 + 0x200 * h, [this, h](std::uint32_t, std::uint32_t) {
            SimClock::Instance().AdvanceUs(1);
            return std::uint32_t(Line(h));
        });
        regs.OnForecast(0x1924 + 0x200 * h, [this, h](std::uint32_t, std::uint32_t* values, std::uint32_t count) {
            return ForecastLines(h, values, count);
        });
    }
}

// Derived on demand from the programming steps, which may come in any order. A synthesiser still
// counting reads towards its lock is good enough; one set to Never is not.
bool SimDisplayPipe::MemoryReady() const {
    return !memoryNeverReady && mcIndexed_[0xFE] == 1 && modeDone_ && pll[0].programs > 0 &&
           pll[0].lock != SimPll::Never;
}

// A primary head chooses its synthesiser through bits 1 to 4 of its output control: 1 to 4 select
// pll[3] to pll[6], and another value means no clock, returned as 0. A secondary head uses the
// synthesiser of its own number. The head must be in range, as it is not checked here.
double SimDisplayPipe::HeadClockKhz(unsigned h) const {
    if (!primary) return PllFrequencyKhz(Reg(kPllBase + 4 * h));
    const std::uint32_t select = Field(Reg(kOutCtl[h]), 1, 4);
    return (select >= 1 && select <= 4) ? PllFrequencyKhz(Reg(kPllBase + 4 * (select + 2))) : 0;
}

// Pixels times 1e6 over kHz gives nanoseconds: 2200 pixels at 148500 kHz last about 14815 ns. A
// result of 0 means the head has no clock or no timing, and callers must test for it before
// dividing.
double SimDisplayPipe::LineNs(unsigned h) const {
    const double clock = HeadClockKhz(h);
    const SimTiming t = Timing(h);
    return (clock > 0 && t.hTotal > 0) ? double(t.hTotal) * 1e6 / clock : 0;
}

unsigned SimDisplayPipe::VTotal(unsigned h) const { return Timing(h).vTotal; }

// Gives the line at the present time without moving the clock, unlike a read of the register.
unsigned SimDisplayPipe::Line(unsigned h) {
    std::uint32_t line = 0;
    LinesFrom(h, SimClock::Instance().NowUs(), &line, 1);
    return line;
}

// Evaluates the timing once and applies it to the whole span, so the result holds while no
// register changes. Both Line and ForecastLines come through here, which keeps forecasts and real
// reads in agreement.
void SimDisplayPipe::LinesFrom(unsigned h, std::uint64_t fromUs, std::uint32_t* lines, std::uint32_t count) const {
    auto constant = [&](unsigned value) {
        for (std::uint32_t i = 0; i < count; ++i) lines[i] = value;
    };
    // The range test comes first because it guards the array index beside it. Frozen wins over
    // held, so a frozen head reports 0.
    if (h > 3 || frozen[h]) return constant(0);
    const double lineNs = LineNs(h);
    const unsigned vt = VTotal(h);
    // Tested ahead of the timing, so a held head shows its offset even before it has a clock.
    if (held_[h]) return constant(Field(Reg(kCrtc[h] + 0x1C), 16, 14));
    if (lineNs <= 0 || vt == 0) return constant(0);
    for (std::uint32_t i = 0; i < count; ++i) {
        const double elapsed = double(fromUs + i) * 1000.0 - epochNs_[h];
        const double passed = elapsed > 0 ? elapsed / lineNs : 0;
        lines[i] = unsigned(std::uint64_t(passed) % vt);
    }
}

std::uint32_t SimDisplayPipe::ForecastLines(unsigned h, std::uint32_t* values, std::uint32_t count) const {
    // Each read lets one microsecond pass first; the forecast stops before
    // the read that would run a timer, which may change what the head shows.
    const SimClock& clock = SimClock::Instance();
    const std::uint64_t now = clock.NowUs(), next = clock.NextTimerUs();
    // Also keeps the unsigned subtraction below from wrapping when a timer is already due.
    if (next <= now + 1) return 0;
    // At now = 100 with a timer at 105 the room is 4: reads at 101 to 104 are promised, and the
    // one reaching 105 is left to a real read.
    const std::uint64_t room = next - now - 1;
    const std::uint32_t n = room < count ? static_cast<std::uint32_t>(room) : count;
    LinesFrom(h, now + 1, values, n);
    return n;
}

// Decodes both register layouts into plain counts. An out-of-range head gives an all-zero timing
// without a clock.
SimTiming SimDisplayPipe::Timing(unsigned h) const {
    SimTiming t;
    if (h > 3) return t;
    if (primary) {
        const std::uint32_t c = kCrtc[h];
        // Each register packs two values stored minus one. 0x077F0897 at offset 0x10 means a total
        // of 2200 and 1920 active.
        auto pair15 = [&](std::uint32_t off, unsigned* a, unsigned* b) {
            const std::uint32_t v = Reg(c + off);
            *a = Field(v, 0, 15) + 1;
            *b = Field(v, 16, 15) + 1;
        };
        auto pair14 = [&](std::uint32_t off, unsigned* a, unsigned* b) {
            const std::uint32_t v = Reg(c + off);
            *a = Field(v, 0, 14) + 1;
            *b = Field(v, 16, 14) + 1;
        };
        pair15(0x10, &t.hTotal, &t.hActive);
        pair15(0x08, &t.hBlankStart, &t.hBlankEnd);
        pair15(0x14, &t.hSyncStart, &t.hSyncEnd);
        pair14(0x2C, &t.vTotal, &t.vActive);
        pair14(0x20, &t.vBlankStart, &t.vBlankEnd);
        pair14(0x30, &t.vSyncStart, &t.vSyncEnd);
        t.interlaced = (Reg(c) & 1) != 0;
        // A zero total register marks a head that was never set up. Without this the added ones
        // would make it look like a 1 by 1 mode.
        if (Reg(c + 0x10) == 0) t = SimTiming{};
    } else {
        if (h > 1) return t;
        const std::uint32_t b = 0x200 * h;
        // Horizontal values are stored minus two and vertical ones minus one, hence the add
        // argument. 0x03FE053E at 0x1910 gives a total of 1344 and 1024 active.
        auto pair = [&](std::uint32_t off, unsigned add, unsigned* a, unsigned* z) {
            const std::uint32_t v = Reg(off + b);
            *a = Field(v, 0, 12) + add;
            *z = Field(v, 16, 12) + add;
        };
        pair(0x1910, 2, &t.hTotal, &t.hActive);
        pair(0x1908, 2, &t.hBlankStart, &t.hBlankEnd);
        pair(0x1914, 2, &t.hSyncStart, &t.hSyncEnd);
        pair(0x192C, 1, &t.vTotal, &t.vActive);
        pair(0x1920, 1, &t.vBlankStart, &t.vBlankEnd);
        pair(0x1930, 1, &t.vSyncStart, &t.vSyncEnd);
        t.interlaced = (Reg(0x1900 + b) & 1) != 0;
        if (Reg(0x1910 + b) == 0) t = SimTiming{};
    }
    // Filled in after the reset above, so a head without timing can still report a clock.
    t.clockKhz = HeadClockKhz(h);
    return t;
}

// Fields that a family's branch does not set keep their defaults: a secondary head reports startY
// = 0 and no table bypass.
SimScanout SimDisplayPipe::Scanout(unsigned h) const {
    SimScanout s;
    if (h > 3) return s;
    if (primary) {
        const std::uint32_t b = kScan[h], ctl = Reg(b);
        s.enabled = ctl & 1;
        s.formatCode = Field(ctl, 23, 9);
        s.lutBypass = (ctl >> 14) & 1;
        s.address = Reg(b + 0x48);
        s.pitch = Field(Reg(b + 0x58), 0, 14);
        s.startX = Field(Reg(b + 0x08), 16, 14);
        s.endX = Field(Reg(b + 0x0C), 16, 14);
        s.startY = Field(Reg(b + 0x14), 0, 13);
        s.endY = Field(Reg(b + 0x18), 0, 13);
    } else if (h < 2) {
        const std::uint32_t b = 0x200 * h;
        s.enabled = Reg(0x1800 + b) & 1;
        // The mask leaves an address aligned to 1024 bytes and below 256 MiB.
        s.address = Reg(0x1824 + b) & 0x0FFFFC00u;
        s.pitch = Field(Reg(0x1834 + b), 0, 14);
        s.formatCode = Field(Reg(0x1834 + b), 24, 6);
        s.startX = Reg(0x1804 + b) & 0xFFF;
        s.endX = Reg(0x1808 + b) & 0xFFF;
        s.endY = Reg(0x1848 + b) & 0xFFF;
    }
    return s;
}

// Searches the outputs for ones that name this head and are switched on. The polarity bits are
// inverted: a set bit means negative sync.
SimOutputRoute SimDisplayPipe::Route(unsigned h) const {
    SimOutputRoute r;
    if (primary) {
        for (unsigned d = 0; d < 2; ++d) {
            const std::uint32_t c = Reg(kDac + 4 * d);
            // The DAC must carry the head's code and have bits 10, 12 and 24 clear. Bit 12 is also
            // the load-sense test bit, so a DAC under test does not count as driving.
            if (DacHead(Field(c, 16, 4)) != int(h) || (c & ((1u << 10) | (1u << 12) | (1u << 24)))) continue;
            r.dac = int(d);
            r.driven = true;
            r.hsyncPositive = !(c & (1u << 11));
            r.vsyncPositive = !(c & (1u << 13));
        }
        for (unsigned t = 0; t < 4; ++t) {
            const std::uint32_t c = Reg(kTransmitter + 4 * t);
            if (TransmitterHead(Field(c, 0, 5)) != int(h) || (c & ((1u << 18) | (1u << 19) | (1u << 21)))) continue;
            // An enabled transmitter still drives nothing when its external link reports that it
            // is off.
            if (linkPowered && !linkPowered(t)) continue;
            // Keeps the lowest matching transmitter. The transmitters are examined after the DACs,
            // so their polarity replaces a DAC's when both match.
            if (r.transmitter < 0) r.transmitter = int(t);
            r.driven = true;
            r.hsyncPositive = !(c & (1u << 20));
            r.vsyncPositive = !(c & (1u << 22));
            r.dualLink = (c >> 25) & 1;
        }
    } else {
        for (unsigned d = 0; d < 2; ++d) {
            const std::uint32_t c = Reg(0x1C18 + 4 * d);
            // Here the enabling bits must all be set, the reverse of the primary family, and the
            // last one differs between the two DACs. Bit 14 names the head.
            const std::uint32_t on =
                d == 0 ? (1u << 10) | (1u << 12) | (1u << 15) : (1u << 10) | (1u << 12) | (1u << 16);
            if ((c & on) != on || (((c >> 14) & 1) != (h & 1))) continue;
            r.dac = int(d);
            r.driven = true;
            r.hsyncPositive = !(c & (1u << 11));
            r.vsyncPositive = !(c & (1u << 13));
        }
    }
    return r;
}

// Names the DAC when a DAC and a transmitter both match. A head with no output ends in
// "transmitter -1 off-/-", and text beyond the buffer is cut off.
std::string SimDisplayPipe::Describe(unsigned h) const {
    const SimTiming t = Timing(h);
    const SimScanout s = Scanout(h);
    const SimOutputRoute r = Route(h);
    char buf[320];
    std::snprintf(buf, sizeof(buf),
                  "%ux%u%s %.1f kHz clock: h %u %u-%u %u, v %u %u-%u %u; scan-out %s at 0x%X pitch %u format %u; "
                  "%s%d %s%s%c/%c",
                  t.hActive, t.vActive, t.interlaced ? "i" : "", t.clockKhz, t.hActive, t.hSyncStart, t.hSyncEnd,
                  t.hTotal, t.vActive, t.vSyncStart, t.vSyncEnd, t.vTotal, s.enabled ? "on" : "off", s.address, s.pitch,
                  s.formatCode, r.dac >= 0 ? "DAC " : "transmitter ", r.dac >= 0 ? r.dac : r.transmitter,
                  r.driven ? "driven" : "off", r.dualLink ? " dual" : "", r.hsyncPositive ? '+' : '-',
                  r.vsyncPositive ? '+' : '-');
    return buf;
}

}  // namespace tb
