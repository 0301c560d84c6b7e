/*
 * Assembles a display board from simulated parts and fills in BIOS data that describes the same
 * wiring, so that a driver reading the tables finds matching devices. The constructor wires the
 * buses, attaches the devices and writes the tables common to both families before the family's
 * own. Plug, SetEeprom and AttachDisplayPort then vary the board, and Flash builds a ROM from the
 * BIOS data as it stands at that call. The functions at the end produce EDIDs that can be given to
 * Plug.
 */
#include "testbed/board/SimDisplayBoard.h"

namespace tb {

namespace {
constexpr std::uint16_t kVendor = 0x1F7C, kPrimary = 0x0740, kSecondary = 0x0750;

// Board facts, clock synthesisers and memory of the primary family.
void PrimaryClockAndMemory(BiosDataBuilder& b) {
    b.Word16(20, 0x1234);
    const char serial[] = "R7V-0001";
    // sizeof counts the closing zero, so the nine bytes fill 22 to 30.
    for (unsigned i = 0; i < sizeof(serial); ++i) b.Byte(22 + i, std::uint8_t(serial[i]));
    b.Word16(44, 0x0125);
    // Byte 70 lies inside the word at 68, so it has to be written after that word.
    b.Word32(64, 1).Word32(68, 0x44).Byte(70, 1);
    const std::uint16_t limits[6] = {400, 1600, 400, 1600, 10, 400};  // VCO1, VCO2, FOUT1 (MHz)
    // Each 16-bit limit sits in a slot of four bytes, from 224 to 244; the secondary family packs
    // the same limits two bytes apart.
    for (unsigned i = 0; i < 6; ++i) b.Word16(224 + 4 * i, limits[i]);
    b.Word32(248, 200000);  // memory clock on synthesiser 0
    b.Word32(284, 0x06);    // clock select 0 takes synthesiser 0
    b.Word32(320, 0);
    b.Byte(168, 0x25).Byte(169, 0x03).Byte(172, 0x25).Byte(173, 0x03);
}

// The secondary family's BIOS: synthesisers 0 and 1 paired with heads 0 and
// 1 (their values at 36-75; synthesisers 2 and 3 would lie on the connector
// and GPIO tables), the oscillator running, the memory-controller table.
void SecondaryClockAndMemory(BiosDataBuilder& b) {
    const std::uint16_t limits[6] = {400, 1600, 400, 1600, 10, 400};
    // Each synthesiser takes 20 bytes: the second one's value is at 56 and its limits run from 64
    // to 75.
    for (unsigned n = 0; n < 2; ++n) {
        b.Word32(36 + 20 * n, n == 0 ? 25175 : 65000);
        b.Word32(40 + 20 * n, 0);
        for (unsigned i = 0; i < 6; ++i) b.Word16(44 + 20 * n + 2 * i, limits[i]);
    }
    b.Word32(372, 0x1FF | (0x0AB << 9)).Word32(400, 0x1200).Word32(404, 0x77).Word32(412, 0x5A);
    b.Word32(512, 0x10).Word32(516, 0x14).Word32(520, 0).Word32(524, 0x40000000);
    // Each word carries its own index, so a read from the wrong place shows: word 132, at byte
    // 528, holds 0x1084.
    for (unsigned w = 132; w <= 175; ++w) b.Word32(4 * w, 0x1000 + w);
}
}  // namespace

SimDisplayBoard::SimDisplayBoard(SimBoard& b, bool primary)
    : board(b), gpio(b.Registers()), hmc(b.Registers()), engine(b.Registers(), &ddc[0]), pipe(b, primary) {
    SimPciSetup pci{kVendor, primary ? kPrimary : kSecondary};
    ConfigurePci(b.Config(), pci);
    for (unsigned i = 0; i < 4; ++i) {
        gpio.WireI2c(SimGpio::B, 2 * i, 2 * i + 1, &ddc[i]);
        // This callback and linkPowered capture this, so the object has to stay at its address
        // while they are in use.
        ddc[i].corrupt = [this] { return hmc.DdcCorrupt(); };
    }
    gpio.WireI2c(SimGpio::A, 1, 0, &internal);
    internal.Attach(&eeprom);
    internal.Attach(&tmds1);
    internal.Attach(&tmds3);
    // Transmitters 1 and 3 feed the two TMDS transmitters of connectors 1
    // and 3, which drive their links while register 8's power bit is set.
    pipe.linkPowered = [this](unsigned t) {
        // The register is read at each call, so a power change by the driver takes effect without
        // further notice.
        if (t == 1) return (tmds1.regs[8] & 1) != 0;
        if (t == 3) return (tmds3.regs[8] & 1) != 0;
        return true;
    };
    internal.Attach(&expander);
    SetEeprom(44, {6, 27});

    bios.Version(0x800);
    for (unsigned i = 0; i < 4; ++i)
        bios.GpioB(2 * i, std::uint8_t(2 * i + 1)).GpioB(2 * i + 1, std::uint8_t(2 * i + 2));
    bios.GpioA(0, 1).GpioA(1, 2).GpioA(5, 23).GpioA(6, 21).GpioA(7, 22);
    bios.Byte(200, 1);
    // The third argument matches a device id: 18 and 20 are the ids of the transmitter entries
    // added below. Changing one side alone breaks the link.
    bios.Connector(0, 1, 0, 0, 0).Connector(1, 2, 18, 0, 0).Connector(2, 0, 19, 0, 0).Connector(3, 0, 20, 0, 0);
    // The board EEPROM, the two transmitters and the expander on line 9 (entry line code 1).
    bios.AddDevice({.type = 1, .id = 1, .value = 0xA8, .byte6 = 1});
    bios.AddDevice({.type = 6, .id = 18, .highNibble = 2, .value = 0x70, .byte6 = 1, .w1 = {16500u << 16}});
    bios.AddDevice({.type = 5, .id = 20, .highNibble = 4, .value = 0x72, .byte6 = 1});
    bios.AddDevice({.type = 2, .id = 2, .value = 0x40, .byte6 = 1, .w2 = {0x0A090807u}, .w3 = {0}});
    bios.AddValue(0x1C68, 0x0107, 0x11, 0x22, 0x33);
    if (primary)
        PrimaryClockAndMemory(bios);
    else
        SecondaryClockAndMemory(bios);
}

// Changes to bios, such as those of AttachDisplayPort, must come before this call to appear in the
// image.
void SimDisplayBoard::Flash(SimFlash::Chip chip) {
    std::vector<RomImage> images(2);
    images[0].name = "R7V-A01";
    images[0].revisionLow = 0x21;
    images[0].revisionHigh = 7;
    images[1].codeType = 3;
    images[1].device = kPrimary;
    images[1].revisionLow = 0x13;
    images[1].revisionHigh = 4;
    images[1].blocks = 32;
    flash = std::make_unique<SimFlash>(board.Registers(), chip, BuildFlashImage(images, bios.Bytes(), 0xC000, true));
}

// An empty EDID unplugs the head. Otherwise head must be a valid index and the EDID must fit the
// 256 registers, since the copy does not check its length.
void SimDisplayBoard::Plug(unsigned head, const std::vector<std::uint8_t>& edid) {
    // The bus was given a raw pointer, so the old monitor is detached before it is destroyed.
    if (monitors[head]) ddc[head].Detach(monitors[head].get());
    monitors[head].reset();
    if (edid.empty()) return;
    monitors[head] = std::make_unique<SimI2cRegisters>(0xA0, 256);
    std::copy(edid.begin(), edid.end(), monitors[head]->regs.begin());
    ddc[head].Attach(monitors[head].get());
}

void SimDisplayBoard::SetEeprom(std::uint16_t type, const std::vector<std::uint16_t>& features) {
    // Clears everything first, so a shorter feature list leaves nothing of an earlier one behind.
    std::fill(eeprom.regs.begin(), eeprom.regs.end(), 0);
    const std::uint32_t sig = 0x000825D3;
    // Stored low byte first, as D3 25 08 00.
    for (int i = 0; i < 4; ++i) eeprom.regs[i] = std::uint8_t(sig >> (8 * i));
    eeprom.regs[10] = std::uint8_t(type);
    eeprom.regs[11] = std::uint8_t(type >> 8);
    const char text[] = "R7V QUAD DVI";
    for (std::size_t i = 0; i < sizeof(text); ++i) eeprom.regs[12 + i] = std::uint8_t(text[i]);
    // Features are 16-bit values, low byte first, from byte 28 on. The second one, 27 by default,
    // gives 0x1B at 30 and 0 at 31. Those past the sixteenth are dropped.
    for (std::size_t i = 0; i < features.size() && i < 16; ++i) {
        eeprom.regs[28 + 2 * i] = std::uint8_t(features[i]);
        eeprom.regs[29 + 2 * i] = std::uint8_t(features[i] >> 8);
    }
}

void SimDisplayBoard::AttachDisplayPort(SimDpTransmitter& tx) {
    bios.RemoveDevice(5, 20);
    bios.GpioB(6, 0).GpioB(7, 0);
    bios.Connector(3, 0, 69, 0, 0);
    bios.AddDevice({.type = 26, .id = 69, .highNibble = 4, .value = 0x90, .byte6 = 1});
    bios.AddDevice({.type = 27, .id = 69, .value = 0x92, .byte6 = 1});
    bios.AddDevice({.type = 28, .id = 69, .value = 0x94, .byte6 = 1});
    tx.AttachTo(internal);
}

std::vector<std::uint8_t> AnalogMonitorEdid() {
    // 1280x1024@60 (DMT) as its detailed timing, analog input.
    EdidBuilder e("DEL", 0x4014, 3);
    e.Input(0x68).Established(0x0F2F).Preferred(true);
    e.Standard(0, 0x81, 0x80).Standard(1, 0x71, 0x40).Standard(2, 0xA9, 0x40);
    // The totals are 1688 by 1066, and 108000 kHz over them gives about 60 Hz.
    e.Detailed(0, {108000, 1280, 48, 112, 248, 1024, 1, 3, 38});
    e.Name(3, "U2410");
    return e.Bytes();
}

std::vector<std::uint8_t> DviCeaMonitorEdid() {
    EdidBuilder e("SAM", 0x0615, 3);
    e.Input(0x80).Established(0x0021).Preferred(true);
    e.Standard(0, 0xD1, 0xC0).Standard(1, 0x81, 0xC0);
    e.Detailed(0, {148500, 1920, 88, 44, 148, 1080, 4, 5, 36});
    // The interlaced mode gives the full height of 1080 but the vertical blanking of one field. At
    // 2200 by 1125 per frame, 74250 kHz makes 30 frames or 60 fields a second.
    e.Detailed(1, {74250, 1920, 88, 44, 148, 1080, 2, 5, 15, true});
    e.Name(3, "SyncMaster");
    e.Cea({16, 4, 31, 3, 97},
          {{74250, 1280, 110, 40, 220, 720, 5, 5, 20}, {27000, 720, 16, 62, 60, 480, 9, 6, 30, false, false, false}});
    return e.Bytes();
}

std::vector<std::uint8_t> DeepColourMonitorEdid() {
    EdidBuilder e("NEC", 0x6854, 4);
    // EDID 1.4 reads 0xB5 as a digital input with 10 bits per colour over DisplayPort; earlier
    // revisions do not define the depth bits.
    e.Input(0xB5).Preferred(true);
    e.Standard(0, 0xD1, 0x00).Standard(1, 0xB3, 0x00);
    // Horizontal blanking is only 48 + 32 + 80 = 160 pixels, which keeps the clock at 268500 kHz
    // for about 60 Hz.
    e.Detailed(0, {268500, 2560, 48, 32, 80, 1600, 3, 6, 37, false, true, false});
    e.Name(3, "PA301W");
    return e.Bytes();
}

std::vector<std::uint8_t> DisplayPortMonitorEdid() {
    EdidBuilder e("NEC", 0x6855, 4);
    e.Input(0xB5).Preferred(true);
    e.Detailed(0, {148500, 1920, 88, 44, 148, 1080, 4, 5, 36});
    e.Name(3, "EA244UHD");
    return e.Bytes();
}

}  // namespace tb
