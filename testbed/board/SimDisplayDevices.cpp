/*
 * Register and I2C hooks turn the driver's accesses into small state machines, and byte builders
 * supply the data those devices serve. The flash and the management controller attach callbacks to
 * a RegisterFile, so a register write clocks in a bit or asks for a mutex, and a read reports the
 * outcome. A waiting request, at the controller or at the bus owner, is answered inside a read, so
 * the caller has to poll. The callbacks capture this, so a device must stay at its address as long
 * as they can run. The builders collect fields and settle offsets, lengths and checksums in
 * Bytes().
 */
#include "testbed/board/SimDisplayDevices.h"

#include <algorithm>
#include <cstring>

#include "testbed/board/PciConfigSpace.h"
#include "testbed/board/RegisterFile.h"
#include "testbed/board/SimClock.h"

namespace tb {

// ---------------------------------------------------------------------------

SimFlash::SimFlash(RegisterFile& regs, Chip chip, std::vector<std::uint8_t> img)
    : image(std::move(img)), regs_(regs), chip_(chip) {
    regs_.OnWrite(0x304, [this](std::uint32_t, std::uint32_t, std::uint32_t v) {
        Clock(v);
        return v;
    });
    // Bit 16 is replaced by the level the flash drives, whatever was written there.
    regs_.OnRead(0x304, [this](std::uint32_t, std::uint32_t stored) {
        return (stored & ~(1u << 16)) | (dataIn_ ? (1u << 16) : 0u);
    });
}

// Works on the difference from the previous write: a new selection empties both byte queues, and a
// bit moves only on a rising clock while selected. Deselected, the data line rests at 1.
void SimFlash::Clock(std::uint32_t v) {
    const bool drive = v & 1, clock = (v >> 4) & 1, data = (v >> 8) & 1, select = drive && !((v >> 12) & 1);
    if (select && !selected_) {
        in_.clear();
        out_.clear();
        inBits_ = 0;
        outBit_ = 0;
    }
    selected_ = select;
    if (!select) dataIn_ = true;
    const bool rising = clock && !clock_;
    // Stored before the return below, so a clock raised while deselected is not taken for an edge
    // at the next selected write.
    clock_ = clock;
    if (!select || !rising) return;
    // A read (0x03) needs its three address bytes first. From then on, or once an identification
    // reply is queued, incoming data bits are ignored until the chip is deselected.
    if (!out_.empty() || (!in_.empty() && in_[0] == 0x03 && in_.size() >= 4)) {
        // Output phase: one bit per rising edge, most significant first.
        if (outBit_ / 8 >= out_.size()) {
            if (!in_.empty() && in_[0] == 0x03) {
                // Bytes are fetched one at a time, and out_.size() doubles as the offset from the
                // start address: with address 0x100 and two bytes already queued, the next comes
                // from 0x102. Beyond the image it reads 0xFF.
                const std::uint32_t a =
                    (std::uint32_t(in_[1]) << 16 | std::uint32_t(in_[2]) << 8 | in_[3]) + std::uint32_t(out_.size());
                out_.push_back(a < image.size() ? image[a] : 0xFF);
            } else {
                out_.push_back(0xFF);
            }
        }
        dataIn_ = (out_[outBit_ / 8] >> (7 - outBit_ % 8)) & 1;
        ++outBit_;
        return;
    }
    // inShift_ needs no clearing on selection, because eight shifts push out any older bits.
    inShift_ = std::uint8_t(inShift_ << 1 | (data ? 1 : 0));
    if (++inBits_ < 8) return;
    inBits_ = 0;
    in_.push_back(inShift_);
    ++bytesSent;
    const std::uint8_t cmd = in_[0];
    if (cmd == 0x15 && in_.size() == 1) {
        out_ = chip_ == Atmel ? std::vector<std::uint8_t>{0x1F, 0x60} : std::vector<std::uint8_t>{0xFF, 0xFF};
    } else if (cmd == 0xAB && in_.size() == 4) {
        switch (chip_) {
        case St: out_ = {0x10, 0x10}; break;
        case Sst: out_ = {0xBF, 0x49}; break;
        case Pmc: out_ = {0x9D, 0x7C}; break;
        case Unknown: out_ = {0xBF, 0x48}; break;
        case Atmel: out_ = {0xFF, 0xFF}; break;
        }
    }
}

// ---------------------------------------------------------------------------

SimHmc::SimHmc(RegisterFile& regs) : regs_(regs) {
    regs_.OnWrite(0x318, [this](std::uint32_t, std::uint32_t, std::uint32_t v) {
        // The request bits work inverted: set releases the mutex, clear asks for it. Writing clear
        // again while a request waits or the mutex is held changes nothing, so the read count does
        // not restart.
        for (unsigned k = 0; k < 2; ++k) {
            const bool release = (v >> (28 + k)) & 1;
            if (release) {
                grants_ &= ~(1u << k);
                requested_[k] = false;
                reads_[k] = 0;
            } else if (!requested_[k] && !Granted(k)) {
                requested_[k] = true;
                reads_[k] = 0;
            }
        }
        return v;
    });
    regs_.Poke(0x318, (1u << 28) | (1u << 29) | (1u << 30));
    regs_.OnRead(0x3B0, [this](std::uint32_t, std::uint32_t) {
        // Waiting is measured in reads of 0x3B0: with AfterReads and readsNeeded 3, two reads
        // return the bit clear and the third returns it set. A need of 0 or 1 grants at the first
        // read.
        for (unsigned k = 0; k < 2; ++k) {
            if (!requested_[k] || Granted(k)) continue;
            ++reads_[k];
            if (grant[k] == AtOnce || (grant[k] == AfterReads && reads_[k] >= readsNeeded[k])) {
                grants_ |= 1u << k;
                requested_[k] = false;
            }
        }
        return grants_;
    });
    regs_.OnWrite(0x3B0, [this](std::uint32_t, std::uint32_t, std::uint32_t v) {
        grants_ = v & 3;
        return v;
    });
    regs_.OnWrite(0x3C0, [this](std::uint32_t, std::uint32_t old, std::uint32_t v) {
        const std::uint32_t hold = (1u << 16) | (1u << 20);
        // Only the step from neither hold bit to at least one counts as a reset, so raising bit 20
        // while bit 16 is set leaves the count alone. The reset ends when both are clear.
        if ((v & hold) && !(old & hold)) {
            inReset_ = true;
            ++resets;
        }
        if (!(v & hold)) inReset_ = false;
        return v;
    });
    regs_.OnRead(0x3C4,
                 [this](std::uint32_t, std::uint32_t) { return (!inReset_ || readyAfterReset) ? (1u << 31) : 0u; });
    regs_.OnRead(0x3C8, [this](std::uint32_t, std::uint32_t) { return status; });
}

bool SimHmc::DdcCorrupt() const { return (regs_.Peek(0x318) & (1u << 30)) && !Granted(1); }

// ---------------------------------------------------------------------------

SimI2cBusOwner::SimI2cBusOwner(std::uint8_t address, SimI2cBus* downstream)
    : SimI2cRegisters(address), downstream_(downstream) {
    // A request only records its time and drops bit 2 from the register; bit 1 appears later, in
    // onRead. A write with bits 1 and 2 clear gives the bus back, and counts as a release only if
    // it was granted.
    onWrite = [this](std::uint32_t r, std::uint8_t v) {
        if (r != 26) return;
        if (v & 4) {
            requested_ = true;
            requestAt_ = SimClock::Instance().NowUs();
            regs[26] = std::uint8_t(v & ~4);
        } else if (!(v & 6) && granted) {
            granted = false;
            ++releases;
        }
    };
    onRead = [this](std::uint32_t r, std::uint8_t v) -> std::uint8_t {
        if (r != 26 || !requested_ || neverGrant) return v;
        // With a request at 100 us and grantAfterUs 50, reads before 150 us return the register
        // unchanged and the first read from 150 us on grants. Polling without advancing the
        // simulated clock therefore gets nowhere.
        if (SimClock::Instance().NowUs() < requestAt_ + grantAfterUs) return v;
        requested_ = false;
        granted = true;
        ++grants;
        regs[26] = std::uint8_t(regs[26] | 2);
        return regs[26];
    };
}

SimI2cDevice* SimI2cBusOwner::Route(std::uint8_t address) {
    return (granted && downstream_ != nullptr) ? downstream_->Find(address) : nullptr;
}

SimIoExpander::SimIoExpander(std::uint8_t address) : SimI2cRegisters(address, 4) {
    regs[3] = 0xFF;
    onRead = [this](std::uint32_t r, std::uint8_t v) -> std::uint8_t {
        if (r != 0) return v;
        // With direction 0xF0, output 0x05, external 0xA0 and polarity 0x01, the pins combine to
        // 0xA5 and the read gives 0xA4. Polarity inverts output pins too.
        return std::uint8_t(((regs[1] & ~regs[3]) | (external & regs[3])) ^ regs[2]);
    };
}

SimTmds::SimTmds(std::uint8_t address, unsigned v) : SimI2cRegisters(address), variant(v) {
    switch (v) {
    case 2:
        regs[2] = 6;
        regs[6] = 20;
        break;
    case 3:
        regs[2] = 6;
        regs[6] = 7;
        regs[7] = 165;
        break;
    default:
        regs[27] = 176;
        regs[28] = 0x30;
        break;
    }
    regs[9] = 1;  // no event pending
}

// The whole register is assigned, so for register 9 the 1 set by the constructor disappears on
// plugging and unplugging alike.
void SimTmds::HotPlug(bool asserted) {
    if (variant == 4)
        regs[61] = std::uint8_t(2 | (asserted ? 8 : 0));
    else
        regs[9] = std::uint8_t(asserted ? 4 : 0);
}

// ---------------------------------------------------------------------------

void ConfigurePci(PciConfigSpace& c, const SimPciSetup& s) {
    c.SetIds(s.vendor, s.device, s.revision);
    c.Write8(0x0A, s.vga ? 0x00 : 0x80);
    c.Write8(0x0B, 0x03);
    c.Write8(0x04, s.command);
    c.Write32(64, s.word64);
    c.Write32(44, 0x12345678);
    if (s.bars64) {
        // A 64-bit base register takes two words, which moves the register aperture to 0x18. The
        // low bits mark type and prefetching: frame buffer 0xD0000000 is written as 0xD000000C,
        // then 0 for the upper half.
        c.Write32(0x10, std::uint32_t(s.frameBuffer) | 0x0C);
        c.Write32(0x14, std::uint32_t(s.frameBuffer >> 32));
        c.Write32(0x18, std::uint32_t(s.registers) | 0x04);
        c.Write32(0x1C, std::uint32_t(s.registers >> 32));
    } else {
        // Only the low 32 bits are kept here, so both apertures must lie below 4 GiB.
        c.Write32(0x10, std::uint32_t(s.frameBuffer) | 0x08);
        c.Write32(0x14, std::uint32_t(s.registers));
    }
}

// ---------------------------------------------------------------------------

namespace {
// Stores little-endian and grows the vector when needed, which is what lets Append32 write at
// v.size(). Bits above 15 are dropped.
void Put16(std::vector<std::uint8_t>& v, std::size_t off, std::uint32_t x) {
    if (v.size() < off + 2) v.resize(off + 2, 0);
    v[off] = std::uint8_t(x);
    v[off + 1] = std::uint8_t(x >> 8);
}
void Put32(std::vector<std::uint8_t>& v, std::size_t off, std::uint32_t x) {
    Put16(v, off, x & 0xFFFF);
    Put16(v, off + 2, x >> 16);
}
void Append32(std::vector<std::uint8_t>& v, std::uint32_t x) { Put32(v, v.size(), x); }
constexpr std::size_t kChainStart = 480;
}  // namespace

BiosDataBuilder::BiosDataBuilder() : fixed_(kChainStart, 0) {}
BiosDataBuilder& BiosDataBuilder::Version(std::uint16_t v) {
    version_ = v;
    return *this;
}
BiosDataBuilder& BiosDataBuilder::ConnectorKind(unsigned n, std::uint8_t k) {
    fixed_[72 + n] = k;
    return *this;
}
// Four bytes per connector from 92: connector 3 fills 104 to 107, and a higher index would run
// into the GpioA bytes at 108.
BiosDataBuilder& BiosDataBuilder::Connector(unsigned n, std::uint8_t a, std::uint8_t b, std::uint8_t e,
                                            std::uint8_t f) {
    fixed_[92 + 4 * n] = a;
    fixed_[93 + 4 * n] = b;
    fixed_[94 + 4 * n] = e;
    fixed_[95 + 4 * n] = f;
    return *this;
}
BiosDataBuilder& BiosDataBuilder::GpioB(unsigned pin, std::uint8_t f) {
    fixed_[80 + pin] = f;
    return *this;
}
BiosDataBuilder& BiosDataBuilder::GpioA(unsigned pin, std::uint8_t f) {
    fixed_[108 + pin] = f;
    return *this;
}
// Writing past the end enlarges the fixed part and so moves the chains: Byte(500, v) makes the
// device chain start at 501 instead of 480.
BiosDataBuilder& BiosDataBuilder::Byte(unsigned off, std::uint8_t v) {
    if (fixed_.size() <= off) fixed_.resize(off + 1, 0);
    fixed_[off] = v;
    return *this;
}
BiosDataBuilder& BiosDataBuilder::Word16(unsigned off, std::uint16_t v) {
    Put16(fixed_, off, v);
    return *this;
}
BiosDataBuilder& BiosDataBuilder::Word32(unsigned off, std::uint32_t v) {
    Put32(fixed_, off, v);
    return *this;
}

BiosDataBuilder& BiosDataBuilder::AddDevice(const Device& d) {
    devices_.push_back(d);
    return *this;
}

// Removes all devices with this type and id; without a match nothing changes.
BiosDataBuilder& BiosDataBuilder::RemoveDevice(std::uint8_t type, std::uint8_t id) {
    devices_.erase(
        std::remove_if(devices_.begin(), devices_.end(), [&](const Device& d) { return d.type == type && d.id == id; }),
        devices_.end());
    return *this;
}

namespace {
// The flags tell a reader which optional words follow the 8-byte head, so their order must stay
// w1, w2, w3, lines, w4. Only the first element of each w list is written. With w1 and lines {3,
// 4}, flags is 9, the record is 16 bytes long and its last word is 0x0403.
void AppendDevice(std::vector<std::uint8_t>& out, const BiosDataBuilder::Device& d) {
    std::uint8_t flags = 0;
    if (!d.w1.empty()) flags |= 1;
    if (!d.w2.empty()) flags |= 2;
    if (!d.w3.empty()) flags |= 4;
    if (!d.lines.empty()) flags |= 8;
    if (!d.w4.empty()) flags |= 16;
    const std::size_t at = out.size();
    out.resize(at + 8, 0);
    out[at] = d.type;
    out[at + 1] = d.id;
    out[at + 2] = std::uint8_t(d.lowNibble | d.highNibble << 4);
    out[at + 3] = flags;
    Put16(out, at + 4, d.value);
    out[at + 6] = d.byte6;
    out[at + 7] = d.byte7;
    if (!d.w1.empty()) Append32(out, d.w1[0]);
    if (!d.w2.empty()) Append32(out, d.w2[0]);
    if (!d.w3.empty()) Append32(out, d.w3[0]);
    if (!d.lines.empty()) Append32(out, d.lines[0] | (d.lines.size() > 1 ? std::uint32_t(d.lines[1]) << 8 : 0));
    if (!d.w4.empty()) Append32(out, d.w4[0]);
}
}  // namespace

// Serialised at once, so values keep the order of the calls. Arguments whose flag bit is clear are
// dropped: flags 5 writes the head, a and alt, 12 bytes in all.
BiosDataBuilder& BiosDataBuilder::AddValue(std::uint16_t id, std::uint16_t flags, std::uint32_t a, std::uint32_t b,
                                           std::uint32_t alt) {
    const std::size_t at = values_.size();
    Put16(values_, at, id);
    Put16(values_, at + 2, flags);
    if (flags & 1) Append32(values_, a);
    if (flags & 2) Append32(values_, b);
    if (flags & 4) Append32(values_, alt);
    return *this;
}

// Works on copies, so the builder can be changed and asked again. With the default fixed part, one
// bare device and one value with flags 1, the devices start at 480, the values at 488, the
// terminator at 496, and the size is 500.
std::vector<std::uint8_t> BiosDataBuilder::Bytes() const {
    std::vector<std::uint8_t> v = fixed_;
    std::vector<std::uint8_t> devices;
    for (const Device& d : devices_) AppendDevice(devices, d);
    // Fields written past the usual start push the chains behind them.
    const std::size_t devStart = fixed_.size(), valStart = devStart + devices.size();
    v.insert(v.end(), devices.begin(), devices.end());
    v.insert(v.end(), values_.begin(), values_.end());
    const std::size_t end = v.size();
    v.resize(end + 4, 0);  // terminator
    // Written last, so these header fields replace anything set at the same offsets through Byte
    // or the Word calls. Size and offsets are 16 bits wide, which limits the block to 65535 bytes.
    Put16(v, 0, 0x412E);
    Put16(v, 2, std::uint16_t(v.size()));
    Put16(v, 4, version_);
    Put16(v, 12, std::uint16_t(devStart));
    Put16(v, 14, std::uint16_t(valStart));
    Put16(v, 16, std::uint16_t(end));
    return v;
}

std::vector<std::uint8_t> BuildFlashImage(const std::vector<RomImage>& images, const std::vector<std::uint8_t>& data,
                                          std::uint32_t dataOffset, bool writePointer, std::uint32_t size) {
    std::vector<std::uint8_t> f(size, 0xFF);
    std::uint32_t off = 0;
    for (std::size_t i = 0; i < images.size(); ++i) {
        const RomImage& r = images[i];
        // The area is zeroed first, leaving unset header fields 0 while flash outside the images
        // stays at 0xFF. An image of 64 blocks takes 0x8000 bytes, so the next one starts there.
        std::memset(&f[off], 0, std::min<std::size_t>(r.blocks * 512, size - off));
        f[off] = 0x55;
        f[off + 1] = 0xAA;
        f[off + 2] = std::uint8_t(r.blocks);
        Put16(f, off + 24, 0x40);
        std::uint8_t* p = &f[off + 0x40];
        std::memset(p, 0, 32);
        std::memcpy(p, "PCIR", 4);
        p[6] = std::uint8_t(r.device);
        p[7] = std::uint8_t(r.device >> 8);
        p[18] = r.revisionLow;
        p[19] = r.revisionHigh;
        p[20] = r.codeType;
        p[21] = i + 1 == images.size() ? 0x80 : 0x00;
        std::memcpy(p + 24, r.name.data(), r.name.size() < 8 ? r.name.size() : 8);
        off += r.blocks * 512;
    }
    // Data and pointer come after the images, whose clearing would otherwise wipe them: 0x7FFC
    // lies inside a first image of 64 blocks. The data must fit between dataOffset and the end of
    // the flash.
    std::memcpy(&f[dataOffset], data.data(), data.size());
    if (writePointer) Put16(f, 0x7FFC, dataOffset);
    return f;
}

// ---------------------------------------------------------------------------

void EncodeEdidTiming(std::uint8_t* d, const EdidTiming& t) {
    // The clock is stored in units of 10 kHz: 148500 kHz becomes 14850, bytes 0x02 0x3A. Front
    // porch, sync and back porch add up to the blanking.
    const std::uint32_t c = t.clockKhz / 10, hb = t.hFront + t.hSync + t.hBack, vb = t.vFront + t.vSync + t.vBack;
    // Interlaced modes store the lines of one field, so 1080 becomes 540; the vertical blanking
    // values are used as given.
    const std::uint32_t va = t.interlaced ? t.vActive / 2 : t.vActive;
    d[0] = std::uint8_t(c);
    d[1] = std::uint8_t(c >> 8);
    d[2] = std::uint8_t(t.hActive);
    d[3] = std::uint8_t(hb);
    d[4] = std::uint8_t((t.hActive >> 8) << 4 | (hb >> 8));
    d[5] = std::uint8_t(va);
    d[6] = std::uint8_t(vb);
    d[7] = std::uint8_t((va >> 8) << 4 | (vb >> 8));
    d[8] = std::uint8_t(t.hFront);
    d[9] = std::uint8_t(t.hSync);
    d[10] = std::uint8_t((t.vFront & 15) << 4 | (t.vSync & 15));
    // Collects the bits that did not fit in bytes 8 to 10. Horizontal porch and sync must stay
    // below 1024 and the vertical ones below 64, or they spill into neighbouring fields.
    d[11] = std::uint8_t((t.hFront >> 8) << 6 | (t.hSync >> 8) << 4 | (t.vFront >> 4) << 2 | (t.vSync >> 4));
    d[12] = 0x40;
    d[13] = 0x84;
    d[14] = 0x63;
    d[15] = d[16] = 0;
    d[17] = std::uint8_t(0x18 | (t.interlaced ? 0x80 : 0) | (t.vPositive ? 4 : 0) | (t.hPositive ? 2 : 0));
}

EdidBuilder::EdidBuilder(const char (&v)[4], std::uint16_t product, std::uint8_t revision) : base_(128, 0) {
    static const std::uint8_t header[8] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    std::memcpy(base_.data(), header, 8);
    // Packs three capital letters into five bits each, with A as 1: "ABC" gives 0x0443. This code
    // is stored high byte first, unlike the product number.
    const std::uint16_t code = std::uint16_t((v[0] - 64) << 10 | (v[1] - 64) << 5 | (v[2] - 64));
    base_[8] = std::uint8_t(code >> 8);
    base_[9] = std::uint8_t(code);
    base_[10] = std::uint8_t(product);
    base_[11] = std::uint8_t(product >> 8);
    base_[12] = 0x01;
    base_[16] = 10;
    base_[17] = 20;
    base_[18] = 1;
    base_[19] = revision;
    base_[20] = revision >= 4 ? 0xA5 : 0x80;
    base_[21] = 52;
    base_[22] = 32;
    base_[23] = 120;
    base_[24] = 0x0A;
    // The pair 0x01 0x01 marks a standard timing slot as unused.
    for (unsigned i = 0; i < 8; ++i) base_[38 + 2 * i] = base_[39 + 2 * i] = 0x01;
    for (unsigned i = 0; i < 4; ++i) base_[54 + 18 * i + 3] = 0x10;  // dummy descriptors
}
EdidBuilder& EdidBuilder::Input(std::uint8_t v) {
    base_[20] = v;
    return *this;
}
EdidBuilder& EdidBuilder::Established(std::uint16_t bits) {
    base_[35] = std::uint8_t(bits);
    base_[36] = std::uint8_t(bits >> 8);
    return *this;
}
EdidBuilder& EdidBuilder::Standard(unsigned i, std::uint8_t b0, std::uint8_t b1) {
    base_[38 + 2 * i] = b0;
    base_[39 + 2 * i] = b1;
    return *this;
}
EdidBuilder& EdidBuilder::Detailed(unsigned i, const EdidTiming& t) {
    EncodeEdidTiming(&base_[54 + 18 * i], t);
    return *this;
}
// Takes over descriptor slot i, 0 to 3, including a timing stored there. A text shorter than 13
// characters ends in 0x0A and is padded with spaces; a longer one is cut to 13 with no terminator.
EdidBuilder& EdidBuilder::Name(unsigned i, const char* text) {
    std::uint8_t* d = &base_[54 + 18 * i];
    std::memset(d, 0, 18);
    d[3] = 0xFC;
    std::size_t n = std::strlen(text);
    if (n > 13) n = 13;
    std::memcpy(d + 5, text, n);
    if (n < 13) {
        d[5 + n] = 0x0A;
        for (std::size_t k = n + 1; k < 13; ++k) d[5 + k] = 0x20;
    }
    return *this;
}
EdidBuilder& EdidBuilder::Preferred(bool p) {
    base_[24] = std::uint8_t(p ? (base_[24] | 2) : (base_[24] & ~2));
    return *this;
}
// Replaces any earlier extension. Three codes give a block header of 0x43 and timings from byte 8,
// leaving room for six before the checksum. More than 31 codes would overflow the length bits into
// the block tag.
EdidBuilder& EdidBuilder::Cea(const std::vector<std::uint8_t>& vics, const std::vector<EdidTiming>& timings) {
    ext_.assign(128, 0);
    ext_[0] = 2;
    ext_[1] = 3;
    ext_[4] = std::uint8_t(2 << 5 | vics.size());
    for (std::size_t i = 0; i < vics.size(); ++i) ext_[5 + i] = vics[i];
    const std::size_t d = 5 + vics.size();
    ext_[2] = std::uint8_t(d);
    ext_[3] = std::uint8_t(0xF0 | timings.size());
    for (std::size_t i = 0; i < timings.size(); ++i) EncodeEdidTiming(&ext_[d + 18 * i], timings[i]);
    return *this;
}

std::vector<std::uint8_t> EdidBuilder::Bytes() const {
    std::vector<std::uint8_t> v = base_;
    // The extension count is covered by the checksum, so it has to be set before sum runs.
    v[126] = ext_.empty() ? 0 : 1;
    auto sum = [](std::vector<std::uint8_t>& b, std::size_t at) {
        std::uint32_t s = 0;
        for (std::size_t i = at; i < at + 127; ++i) s += b[i];
        // Makes the 128 bytes add up to 0 modulo 256: a sum of 0x1234 gives 0xCC.
        b[at + 127] = std::uint8_t(0u - s);
    };
    sum(v, 0);
    if (!ext_.empty()) {
        v.insert(v.end(), ext_.begin(), ext_.end());
        sum(v, 128);
    }
    return v;
}

}  // namespace tb
