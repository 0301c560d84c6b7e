// Simulated PCI configuration space of one board function (4 KiB, extended
// configuration space included). Little-endian, as on the bus.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace tb {

class PciConfigSpace {
public:
    static constexpr std::uint32_t kSize = 4096;

    PciConfigSpace() { bytes_.fill(0); }

    // Fills the identification words as a probe reads them.
    void SetIds(std::uint16_t vendor, std::uint16_t device, std::uint8_t revision = 0) {
        Write16(0x00, vendor);
        Write16(0x02, device);
        Write8(0x08, revision);
    }

    // Reads outside the space answer all ones, as a missing function does;
    // writes outside it are dropped.
    std::uint8_t Read8(std::uint32_t off) const { return off < kSize ? bytes_[off] : 0xFF; }
    std::uint16_t Read16(std::uint32_t off) const { return static_cast<std::uint16_t>(Read(off, 2)); }
    std::uint32_t Read32(std::uint32_t off) const { return Read(off, 4); }
    void Write8(std::uint32_t off, std::uint8_t v) {
        if (off < kSize) bytes_[off] = v;
    }
    void Write16(std::uint32_t off, std::uint16_t v) { Write(off, v, 2); }
    void Write32(std::uint32_t off, std::uint32_t v) { Write(off, v, 4); }

    std::uint32_t Reads() const { return reads_; }

private:
    std::uint32_t Read(std::uint32_t off, std::uint32_t n) const {
        if (off > kSize - n) return n == 4 ? 0xFFFFFFFFu : 0xFFFFu;
        std::uint32_t v = 0;
        for (std::uint32_t i = 0; i < n; ++i) v |= std::uint32_t(bytes_[off + i]) << (8 * i);
        ++reads_;
        return v;
    }
    void Write(std::uint32_t off, std::uint32_t v, std::uint32_t n) {
        if (off > kSize - n) return;
        for (std::uint32_t i = 0; i < n; ++i) bytes_[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }

    std::array<std::uint8_t, kSize> bytes_;
    mutable std::uint32_t reads_ = 0;
};

}  // namespace tb
