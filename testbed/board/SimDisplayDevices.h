// Devices of the simulated board that the display library talks to: the SPI
// flash behind register 0x304, the management controller with its two
// mutexes, the I2C devices (transmitters, expander, a device that owns a bus
// and hands it over on request), the PCI configuration of either device
// family, and builders of the BIOS image and of EDIDs that tests and r7v-run
// load into them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testbed/board/SimI2c.h"

namespace tb {

class RegisterFile;
class PciConfigSpace;

// ---------------------------------------------------------------------------
// SPI flash: drive enable bit 0, clock bit 4, data out bit 8, chip select
// (active low) bit 12, data in bit 16 of register 0x304.
class SimFlash {
public:
    enum Chip { Atmel, St, Sst, Pmc, Unknown };
    SimFlash(RegisterFile& regs, Chip chip, std::vector<std::uint8_t> image);
    std::vector<std::uint8_t> image;
    std::uint64_t bytesSent = 0;

private:
    void Clock(std::uint32_t value);
    RegisterFile& regs_;
    Chip chip_;
    bool clock_ = false, selected_ = false;
    std::vector<std::uint8_t> in_;  // bytes received in this selection
    std::uint8_t inShift_ = 0;
    unsigned inBits_ = 0;
    std::vector<std::uint8_t> out_;  // bytes to send
    std::size_t outBit_ = 0;
    bool dataIn_ = true;
};

// ---------------------------------------------------------------------------
// Management controller: request bits 28 (MISCIO) and 29 (DDC) of 0x318,
// grants in bits 0 and 1 of 0x3B0, arbitration bit 30 of 0x318, reset
// through 0x3C0 and ready bit 31 of 0x3C4, status in 0x3C8.
class SimHmc {
public:
    enum Grant { AtOnce, AfterReads, Never };
    explicit SimHmc(RegisterFile& regs);
    Grant grant[2] = {AtOnce, AtOnce};  // MISCIO, DDC
    unsigned readsNeeded[2] = {0, 0};
    bool readyAfterReset = true;
    std::uint32_t status = 0;
    // DDC traffic the driver makes without holding the DDC mutex while the
    // controller arbitrates the lines is damaged.
    bool DdcCorrupt() const;
    bool Granted(unsigned kind) const { return (grants_ & (1u << kind)) != 0; }
    unsigned resets = 0;

private:
    RegisterFile& regs_;
    std::uint32_t grants_ = 0;
    bool requested_[2] = {false, false};
    unsigned reads_[2] = {0, 0};
    bool inReset_ = false;
};

// ---------------------------------------------------------------------------
// I2C devices.

// A device that owns a bus: register 26 is its bus-request register. A
// request (bit 2) is taken after grantAfterUs and answered with bit 1; while
// granted, the device passes every other address on to its downstream bus.
class SimI2cBusOwner : public SimI2cRegisters {
public:
    SimI2cBusOwner(std::uint8_t address, SimI2cBus* downstream);
    SimI2cDevice* Route(std::uint8_t address) override;
    bool granted = false;
    bool neverGrant = false;
    std::uint32_t grantAfterUs = 50;
    unsigned grants = 0, releases = 0;

private:
    SimI2cBus* downstream_;
    std::uint64_t requestAt_ = 0;
    bool requested_ = false;
};

// An 8-bit I/O expander: registers 0 input, 1 output, 2 polarity, 3
// direction (1 = input). Pins set as outputs read back their output level.
class SimIoExpander : public SimI2cRegisters {
public:
    explicit SimIoExpander(std::uint8_t address);
    std::uint8_t external = 0xFF;  // levels of the input pins
    bool Output(unsigned pin) const { return !(regs[3] & (1u << pin)) && (regs[1] & (1u << pin)); }
};

// A TMDS transmitter of variant 2, 3 or 4, answering the identification of
// its kind-0 probe (registers 0, 2, 6, 7 or, for variant 4, 27 and 28).
class SimTmds : public SimI2cRegisters {
public:
    SimTmds(std::uint8_t address, unsigned variant);
    unsigned variant;
    void HotPlug(bool asserted);
};

// ---------------------------------------------------------------------------
// PCI configuration of either family: identifiers, class code, command byte,
// word 64 (aperture size), 32- or 64-bit base address registers.
struct SimPciSetup {
    std::uint16_t vendor, device;
    std::uint8_t revision = 1;
    bool vga = true;
    std::uint8_t command = 0x07;
    std::uint32_t word64 = 2;  // aperture 0x8000000
    bool bars64 = true;
    std::uint64_t frameBuffer = 0xD0000000ull, registers = 0xFE000000ull;
};
void ConfigurePci(PciConfigSpace& config, const SimPciSetup& s);

// ---------------------------------------------------------------------------
// BIOS data block and flash image.
class BiosDataBuilder {
public:
    BiosDataBuilder();
    BiosDataBuilder& Version(std::uint16_t v);
    BiosDataBuilder& ConnectorKind(unsigned n, std::uint8_t kind);
    BiosDataBuilder& Connector(unsigned n, std::uint8_t a, std::uint8_t b, std::uint8_t e, std::uint8_t flags);
    BiosDataBuilder& GpioB(unsigned pin, std::uint8_t function);  // bytes 80-87
    BiosDataBuilder& GpioA(unsigned pin, std::uint8_t function);  // bytes 108-115
    BiosDataBuilder& Byte(unsigned offset, std::uint8_t v);
    BiosDataBuilder& Word16(unsigned offset, std::uint16_t v);
    BiosDataBuilder& Word32(unsigned offset, std::uint32_t v);
    struct Device {
        std::uint8_t type, id = 0, lowNibble = 0, highNibble = 0;
        std::uint16_t value = 0;
        std::uint8_t byte6 = 0, byte7 = 0;
        std::vector<std::uint32_t> w1 = {}, w2 = {}, w3 = {}, w4 = {};  // empty: absent
        std::vector<std::uint8_t> lines = {};                           // L1, L2 when present
    };
    BiosDataBuilder& AddDevice(const Device& d);
    BiosDataBuilder& RemoveDevice(std::uint8_t type, std::uint8_t id);
    BiosDataBuilder& AddValue(std::uint16_t id, std::uint16_t flags, std::uint32_t a, std::uint32_t b,
                              std::uint32_t alt);
    std::vector<std::uint8_t> Bytes() const;  // the block, chains at 200 and after

private:
    std::vector<std::uint8_t> fixed_;
    std::vector<Device> devices_;
    std::vector<std::uint8_t> values_;
    std::uint16_t version_ = 0x800;
};

struct RomImage {
    std::uint8_t codeType = 0;  // 0 legacy, 3 EFI
    std::string name = "R7V";   // legacy name text (8 bytes after the PCI data)
    std::uint16_t device = 0;
    std::uint8_t revisionLow = 0x12, revisionHigh = 3;
    std::uint32_t blocks = 64;  // 512-byte units
};
// Images from offset 0, the last one flagged; the data block at dataOffset
// with its pointer at 0x7FFC when a legacy image is there and pointer is set.
std::vector<std::uint8_t> BuildFlashImage(const std::vector<RomImage>& images, const std::vector<std::uint8_t>& data,
                                          std::uint32_t dataOffset, bool writePointer, std::uint32_t size = 0x20000);

// ---------------------------------------------------------------------------
// EDIDs.
struct EdidTiming {
    std::uint32_t clockKhz, hActive, hFront, hSync, hBack, vActive, vFront, vSync, vBack;
    bool interlaced = false, hPositive = true, vPositive = true;
};
class EdidBuilder {
public:
    EdidBuilder(const char (&vendor)[4], std::uint16_t product, std::uint8_t revision);
    EdidBuilder& Input(std::uint8_t v);
    EdidBuilder& Established(std::uint16_t bits);  // bytes 35-36, little-endian
    EdidBuilder& Standard(unsigned i, std::uint8_t b0, std::uint8_t b1);
    EdidBuilder& Detailed(unsigned i, const EdidTiming& t);
    EdidBuilder& Name(unsigned i, const char* text);  // a 0xFC descriptor
    EdidBuilder& Preferred(bool p);
    // A CEA-861 extension with short video codes and detailed timings.
    EdidBuilder& Cea(const std::vector<std::uint8_t>& vics, const std::vector<EdidTiming>& timings);
    std::vector<std::uint8_t> Bytes() const;  // 128 or 256 bytes, checksummed

private:
    std::vector<std::uint8_t> base_, ext_;
};
void EncodeEdidTiming(std::uint8_t* d, const EdidTiming& t);

}  // namespace tb
