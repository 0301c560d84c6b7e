// Devices behind the display library's transmitter links and board link:
// the TV/DVI encoder with its identification, lock status and load sense,
// the serial-digital serializer with 16-bit sub-addresses, the external
// display processor with its ready bits, firmware version and table memory,
// and the board-link controller that selects the boards' EEPROMs, with each
// board's link device and the gate through which a selected EEPROM answers.
#pragma once

#include <cstdint>

#include "testbed/board/SimI2c.h"

namespace tb {

// The TV/DVI encoder of variant 0, 1 or 2 (identification registers 0x4A
// and 0x4B). Its digital link locks (bit 2 of register 0x4D) after a number
// of status reads since it was enabled or last re-locked, or never.
class SimTvEncoder : public SimI2cRegisters {
public:
    SimTvEncoder(std::uint8_t address, unsigned variant);
    unsigned lockAfterReads = 3;
    bool neverLocks = false;
    std::uint8_t senseValue = 0;  // register 0x20 as read right after a sense pulse
    void HotPlug(bool asserted) { regs[0x20] = std::uint8_t(asserted ? regs[0x20] | 0x20 : regs[0x20] & ~0x20); }
    unsigned relocks = 0, secondRelocks = 0, lockReads = 0;

private:
    std::uint8_t r48_ = 0, r49_ = 0, r20_ = 0;
    unsigned sinceRelock_ = 0;
    bool sensed_ = false;
};

// The serial-digital serializers (base 0x1400 and 0x1500).
class SimSdiSerializer : public SimI2cRegisters {
public:
    explicit SimSdiSerializer(std::uint8_t address) : SimI2cRegisters(address, 0x1600, 2) {}
};

// The external display processor: register 38 bit 0 and register 84 (bit 0
// ready, bit 2 busy) as set here, the firmware version in 39-41.
class SimDisplayProcessor : public SimI2cRegisters {
public:
    SimDisplayProcessor(std::uint8_t address, std::uint8_t major, std::uint8_t minor, std::uint8_t build);
    bool ready = true, busy = false;
};

// The board-link controller (2-byte sub-addresses): identifier 0x08, date
// 0x16-0x17, EEPROM select 0xFC, EEPROM control 0xFD, synchronisation 0xFF
// whose status bits 6-7 come from syncStatus.
class SimLinkController : public SimI2cRegisters {
public:
    explicit SimLinkController(std::uint8_t address);
    void SetDate(unsigned year, unsigned month, unsigned day);
    bool Selected(unsigned board) const { return (regs[0xFC] >> board) & 1; }
    std::uint8_t syncStatus = 0xC0;
};

// A board's link device (2-byte sub-addresses): version 0x00, revision 0x01,
// control bits 0x100.
class SimLinkDevice : public SimI2cRegisters {
public:
    SimLinkDevice(std::uint8_t address, std::uint8_t version, std::uint8_t revision);
};

// On a board's bus, the board's EEPROM at 0xA0 while the controller selects
// the board.
class SimEepromGate : public SimI2cDevice {
public:
    SimEepromGate(const SimLinkController* controller, unsigned board) : controller_(controller), board_(board) {}
    std::uint8_t Address() const override { return 0x01; }  // never addressed itself
    bool Write(std::uint8_t) override { return false; }
    std::uint8_t Read() override { return 0xFF; }
    SimI2cDevice* Route(std::uint8_t address) override {
        return (address == 0xA0 && controller_->Selected(board_)) ? &eeprom : nullptr;
    }
    SimI2cRegisters eeprom{0xA0, 256};

private:
    const SimLinkController* controller_;
    unsigned board_;
};

}  // namespace tb
