// A display board of the primary family on the simulated board: its SPI
// flash with a BIOS image, the management controller, the four DDC buses on
// GPIO bank B, the board's internal bus on bank A with the board EEPROM, two
// TMDS transmitters and an I/O expander, the hardware I2C engine, and the
// monitors plugged in. The standard layout:
//   bank B pins 2i, 2i+1: DDC clock and data of head i (functions 2i+1, 2i+2)
//   bank A pins 0, 1: data and clock of I2C line 9 (functions 1, 2); pin 5
//   the controller status (function 23); pins 6, 7 the reset lines of
//   outputs 0 and 1 (functions 21, 22)
//   connector 0: DAC 0; 1: DAC 1 and TMDS variant 3 (code 18); 2: encoder 2;
//   3: TMDS variant 2 (code 20)
// The BIOS data also carries the clock synthesiser limits (VCO 400-1600 MHz,
// FOUT1 10-400 MHz), a 200 MHz memory clock on synthesiser 0 and 512 MiB of
// memory. A secondary-family board has its synthesiser, clock-source and
// memory-controller values instead.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "testbed/board/SimBoard.h"
#include "testbed/board/SimDisplayDevices.h"
#include "testbed/board/SimDisplayPipe.h"
#include "testbed/board/SimI2c.h"

namespace tb {

class SimDisplayBoard {
public:
    explicit SimDisplayBoard(SimBoard& board, bool primary = true);

    // The BIOS data block of the standard layout (callers may change it before Flash()).
    BiosDataBuilder bios;
    // Writes the flash with a legacy and an EFI image and the BIOS data.
    void Flash(SimFlash::Chip chip = SimFlash::St);
    // Plugs a monitor with this EDID into head i (empty: unplugs).
    void Plug(unsigned head, const std::vector<std::uint8_t>& edid);
    // The board EEPROM's image: signature, board type, text and feature codes.
    void SetEeprom(std::uint16_t type, const std::vector<std::uint16_t>& features);

    SimBoard& board;
    SimGpio gpio;
    SimHmc hmc;
    std::array<SimI2cBus, 4> ddc;
    SimI2cBus internal;
    SimI2cEngine engine;
    std::unique_ptr<SimFlash> flash;
    SimI2cRegisters eeprom{0xA8};
    SimTmds tmds1{0x70, 3};
    SimTmds tmds3{0x72, 2};
    SimIoExpander expander{0x40};
    std::array<std::unique_ptr<SimI2cRegisters>, 4> monitors;
    SimDisplayPipe pipe;
};

// Test monitors: an analog EDID 1.3, a DVI EDID 1.3 with a CEA-861
// extension, and a deep-colour DisplayPort EDID 1.4.
std::vector<std::uint8_t> AnalogMonitorEdid();
std::vector<std::uint8_t> DviCeaMonitorEdid();
std::vector<std::uint8_t> DeepColourMonitorEdid();

}  // namespace tb
