/*
 * Gives plain register-file devices their live behaviour: constructors seed identification and
 * version bytes in regs, and hooks supply what depends on history or on public flags. The
 * encoder's write hook only tracks bit edges; the read hooks change the value on its way out and
 * leave regs alone. The hooks capture this, so a copied device would still act on the original's
 * state.
 */
#include "testbed/board/SimLinkDevices.h"

namespace tb {

SimTvEncoder::SimTvEncoder(std::uint8_t address, unsigned variant) : SimI2cRegisters(address) {
    static constexpr std::uint8_t kIds[3][2] = {{128, 57}, {131, 71}, {129, 29}};
    regs[0x4A] = kIds[variant < 3 ? variant : 0][0];
    regs[0x4B] = kIds[variant < 3 ? variant : 0][1];
    onWrite = [this](std::uint32_t r, std::uint8_t v) {
        // Re-lock pulses: bit 3 of 0x48 and bit 6 of 0x49 rising again.
        if (r == 0x48) {
            // The previous value starts at 0, so writing 8, 8, 0, 8 counts two pulses. The comma
            // keeps the reset under the if.
            if (!(r48_ & 8) && (v & 8)) ++relocks, sinceRelock_ = 0;
            r48_ = v;
        } else if (r == 0x49) {
            if (!(r49_ & 0x40) && (v & 0x40)) ++secondRelocks;
            r49_ = v;
        } else if (r == 0x20) {
            if ((r20_ & 1) && !(v & 1)) sensed_ = true;
            r20_ = v;
        }
    };
    onRead = [this](std::uint32_t r, std::uint8_t v) -> std::uint8_t {
        if (r == 0x4D) {
            ++lockReads;
            const bool bEnabled = (regs[0x23] & 4) && (regs[0x35] & 0x40);
            // The count advances only on reads made while enabled and allowed to lock. With
            // lockAfterReads at 3, two reads show bit 2 clear and the third shows it set.
            const bool bLocked = bEnabled && !neverLocks && ++sinceRelock_ >= lockAfterReads;
            return std::uint8_t(bLocked ? (v | 4) : (v & ~4));
        }
        if (r == 0x20 && sensed_) {
            // The read right after a sense pulse gives the sensed levels.
            sensed_ = false;
            return senseValue;
        }
        return v;
    };
}

SimDisplayProcessor::SimDisplayProcessor(std::uint8_t address, std::uint8_t major, std::uint8_t minor,
                                         std::uint8_t build)
    : SimI2cRegisters(address, 2048, 2) {
    regs[39] = major;
    regs[40] = minor;
    regs[41] = build;
    onRead = [this](std::uint32_t r, std::uint8_t v) -> std::uint8_t {
        if (r == 38) return std::uint8_t((v & ~1) | (ready ? 1 : 0));
        // Bits 0 and 2 are cleared first, so a stored value cannot override the flags.
        if (r == 84) return std::uint8_t((v & ~5) | (ready ? 1 : 0) | (busy ? 4 : 0));
        return v;
    };
}

SimLinkController::SimLinkController(std::uint8_t address) : SimI2cRegisters(address, 256, 2) {
    onRead = [this](std::uint32_t r, std::uint8_t v) -> std::uint8_t {
        return r == 0xFF ? std::uint8_t((v & 0x3F) | syncStatus) : v;
    };
}

void SimLinkController::SetDate(unsigned year, unsigned month, unsigned day) {
    // The year gets four bits, which fits 2000 to 2015: May 2013 gives 0xD5.
    regs[0x16] = std::uint8_t((year - 2000) << 4 | month);
    // Binary-coded decimal: day 27 is stored as 0x27.
    regs[0x17] = std::uint8_t((day / 10) << 4 | day % 10);
}

SimLinkDevice::SimLinkDevice(std::uint8_t address, std::uint8_t version, std::uint8_t revision)
    : SimI2cRegisters(address, 0x200, 2) {
    regs[0x00] = version;
    regs[0x01] = revision;
}

}  // namespace tb
