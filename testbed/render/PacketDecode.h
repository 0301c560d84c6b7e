// Decoding of the render core's command packets, shared by the stream
// decoder of the tests and the simulated board's engine (which also builds
// it into the kernel-side test programs, so it stays header-only and uses
// nothing of the driver).
//
// A counted packet: a count dword (bits 24-31 zero) holding the number of
// dwords after the first index dword, then index dwords of four 8-bit
// register lanes (0x45 empty) each followed by one data dword per lane in
// lane order. After an index group that writes a draw command to register
// 0xE6 (0x2000nnnn: n + 1 rectangles) the rectangles' dwords follow, one
// dword per lane of the layout word in register 0x2A.
//
// Draw packets are counted too, but carry a header instead of an index
// dword: the operation in the top byte (0x22 vertex list, 0x23 vertex range,
// 0x13 rectangle vertex range, 0x24 data block, 0x26 and 0x27 16- and 32-bit
// index draws; bit 30 the per-draw fetch flag) and the count of data dwords
// minus one in the low 24 bits, which the count dword repeats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tb::render {

constexpr std::uint8_t kEmptyLane = 0x45;
constexpr std::uint8_t kRegLayout = 0x2A;
constexpr std::uint8_t kRegCommand = 0xE6;
constexpr std::uint8_t kRegTagValue = 0xE3;
constexpr std::uint8_t kRegWindow = 0x8F;
constexpr std::uint8_t kRegSelect = 0xF0;

inline bool IsDrawCommand(std::uint32_t v) { return (v & 0xFFFF0000u) == 0x20000000u; }
// Whether a counted packet whose count dword is `count` starts with a draw
// packet header.
inline bool IsDrawHeader(std::uint32_t count, std::uint32_t header) {
    const std::uint32_t op = (header >> 24) & ~0x40u;
    return (op == 0x13 || op == 0x22 || op == 0x23 || op == 0x24 || op == 0x26 || op == 0x27) &&
           count == (header & 0xFFFFFFu) + 1;
}
inline bool IsCountWord(std::uint32_t v) { return (v >> 24) == 0; }

// One register write of a packet: the register, the value and the dword's
// position from the packet's first dword.
struct LaneWrite {
    std::uint8_t reg;
    std::uint32_t value;
    std::uint32_t word;
};

struct Packet {
    std::uint32_t words = 0;  // dwords of the packet, count dword included
    bool counted = false;
    std::vector<LaneWrite> writes;
    std::uint32_t drawHeader = 0;         // a draw packet's header (no register writes)
    std::vector<std::uint32_t> drawData;  // and its data dwords
    std::string error;
};

// The registers an index dword names, in lane order.
inline std::vector<std::uint8_t> Lanes(std::uint32_t index) {
    std::vector<std::uint8_t> lanes;
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t r = static_cast<std::uint8_t>(index >> (8 * i));
        if (r != kEmptyLane) lanes.push_back(r);
    }
    return lanes;
}

// Decodes the packet at p, of which `avail` dwords are readable. With
// `counted` the packet must begin with its count dword. False with the
// reason in out->error when it does not parse.
inline bool DecodePacket(const std::uint32_t* p, std::size_t avail, bool counted, Packet* out) {
    *out = Packet{};
    out->counted = counted;
    auto fail = [&](const std::string& why) {
        out->error = why;
        return false;
    };
    std::size_t total = 0, pos = 0;
    if (counted) {
        if (avail == 0) return fail("no dwords left");
        if (!IsCountWord(p[0])) return fail("count dword " + std::to_string(p[0]) + " has bits above 23");
        total = std::size_t(p[0]) + 2;
        if (total > avail) return fail("packet of " + std::to_string(total) + " dwords runs past the end");
        pos = 1;
        if (IsDrawHeader(p[0], p[1])) {
            out->drawHeader = p[1];
            out->drawData.assign(p + 2, p + total);
            out->words = static_cast<std::uint32_t>(total);
            return true;
        }
    }
    std::uint32_t layout = 0;
    do {
        if (pos >= (counted ? total : avail)) return fail("no index dword");
        const std::uint32_t index = p[pos++];
        const std::vector<std::uint8_t> lanes = Lanes(index);
        if (lanes.empty()) return fail("index dword without registers");
        bool draw = false;
        std::uint32_t command = 0;
        for (std::uint8_t r : lanes) {
            if (pos >= (counted ? total : avail)) return fail("packet ends inside the data of an index dword");
            out->writes.push_back({r, p[pos], static_cast<std::uint32_t>(pos)});
            if (r == kRegLayout) layout = p[pos];
            if (r == kRegCommand && IsDrawCommand(p[pos])) {
                draw = true;
                command = p[pos];
            }
            ++pos;
        }
        if (draw) {
            const std::vector<std::uint8_t> rect = Lanes(layout);
            if (rect.empty()) return fail("draw command without a layout");
            const std::size_t n = (command & 0xFFFF) + 1;
            for (std::size_t i = 0; i < n; ++i)
                for (std::uint8_t r : rect) {
                    if (pos >= (counted ? total : avail)) return fail("rectangle dwords run past the packet");
                    out->writes.push_back({r, p[pos], static_cast<std::uint32_t>(pos)});
                    ++pos;
                }
        }
    } while (counted && pos < total);
    out->words = static_cast<std::uint32_t>(pos);
    return true;
}

// The register state behind the packets: registers 0x90-0x9F are banked by
// the window register 0x8F selects (window number in bits 6-11, bit 30 for
// the vector-constant windows); registers 0x78-0x87 and 0xC0 by the unit
// register 0xF0 selects (bits 13-14; bit 31 the auxiliary bank).
class RegisterState {
public:
    static constexpr std::uint32_t kWindowBanks = 128;
    static constexpr std::uint32_t kUnitBanks = 8;

    RegisterState() : window_(kWindowBanks * 16), unit_(kUnitBanks * 17) {}

    static bool IsWindowed(std::uint8_t r) { return r >= 0x90 && r <= 0x9F; }
    static bool IsUnitBanked(std::uint8_t r) { return (r >= 0x78 && r <= 0x87) || r == 0xC0; }
    static std::uint32_t UnitSlot(std::uint8_t r) { return r == 0xC0 ? 16 : r - 0x78u; }

    std::uint32_t WindowBank() const {
        return ((plain_[kRegWindow] >> 6) & 63) | ((plain_[kRegWindow] >> 30) & 1) << 6;
    }
    std::uint32_t UnitBank() const { return ((plain_[kRegSelect] >> 13) & 3) | (plain_[kRegSelect] >> 31) << 2; }
    // The bank a write of r goes to now (0 for plain registers).
    std::uint32_t BankOf(std::uint8_t r) const {
        return IsWindowed(r) ? WindowBank() : IsUnitBanked(r) ? UnitBank() : 0;
    }

    void Apply(std::uint8_t r, std::uint32_t v) {
        if (IsWindowed(r)) window_[WindowBank() * 16 + (r - 0x90u)] = v;
        if (IsUnitBanked(r)) unit_[UnitBank() * 17 + UnitSlot(r)] = v;
        plain_[r] = v;
        written_[r] = true;
    }
    // The last value written to r, whatever its bank.
    std::uint32_t Reg(std::uint8_t r) const { return plain_[r]; }
    bool Written(std::uint8_t r) const { return written_[r]; }
    std::uint32_t Window(std::uint32_t bank, std::uint8_t r) const {
        return window_[(bank % kWindowBanks) * 16 + (r & 15)];
    }
    std::uint32_t Unit(std::uint32_t bank, std::uint8_t r) const {
        return unit_[(bank % kUnitBanks) * 17 + UnitSlot(r)];
    }

private:
    std::uint32_t plain_[256] = {};
    bool written_[256] = {};
    std::vector<std::uint32_t> window_;
    std::vector<std::uint32_t> unit_;
};

}  // namespace tb::render
