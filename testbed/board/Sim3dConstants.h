// The set-up stage's constant store on the simulated board: 512 slots of
// two halves of four 32-bit words, written through registers.
//
//   - 0x68 with bit 31 set selects slot (value >> 5) & 0x1FF: the CPU
//     block's program entries take the slots of their entry numbers, the
//     constant slots 128 and up (152 to 155 the fixed vectors, 168 the
//     target constants); 0x68 with bit 31 clear selects no slot (the
//     constants then come from the block in memory at register 0x6C);
//   - 0x60 to 0x63 write words 0 to 3 (x, y, z, w) of the selected slot's
//     low half, 0x64 to 0x67 those of its high half. The selection stays
//     until the next write of 0x68, so that the two halves of a slot share
//     one address, and a packet may start a half in one register group and
//     finish it in the next.
// A value written while no slot is selected has nowhere to go: it is
// counted, and the draw after it is refused with that reason.
//
// Header-only: the kernel-side test programs build the engine from source.
#pragma once

#include <array>
#include <cstdint>

namespace tb {

class Sim3dConstants {
public:
    static constexpr std::uint32_t kSlots = 512;

    // A register write the engine applied.
    void Observe(std::uint8_t reg, std::uint32_t value) {
        if (reg == 0x68) {
            selected_ = (value >> 31) != 0 ? static_cast<int>((value >> 5) & 0x1FF) : -1;
            return;
        }
        if (reg < 0x60 || reg > 0x67) return;
        if (selected_ < 0) {
            ++strays_;
            return;
        }
        const std::uint32_t k = reg - 0x60u;
        words_[static_cast<std::size_t>(selected_)][k] = value;
        written_[static_cast<std::size_t>(selected_)] |= static_cast<std::uint8_t>(1u << k);
    }

    // Word k (0-3 the low half, 4-7 the high half) of a slot; false when no
    // write reached it.
    bool Word(std::uint32_t slot, std::uint32_t k, std::uint32_t* out) const {
        if (slot >= kSlots || k >= 8 || !((written_[slot] >> k) & 1)) return false;
        *out = words_[slot][k];
        return true;
    }
    // Values written with no slot selected, since the store was made.
    std::uint64_t Strays() const { return strays_; }
    int Selected() const { return selected_; }

private:
    std::array<std::array<std::uint32_t, 8>, kSlots> words_{};
    std::array<std::uint8_t, kSlots> written_{};
    int selected_ = -1;
    std::uint64_t strays_ = 0;
};

}  // namespace tb
