/*
 * Models an I2C bus at two levels: byte events (start, byte, read, stop) that go to the addressed
 * device, and a line state machine that turns clock and data levels into those same events.
 * SimGpio drives the lines from register pins, while SimI2cEngine calls the byte events directly
 * from its command register. A line is low as soon as one party pulls it low. Levels are worked
 * out only when the master drives them or someone reads them, so the end of a clock stretch is
 * noticed at the next such call.
 */
#include "testbed/board/SimI2c.h"

#include <algorithm>

#include "testbed/board/RegisterFile.h"
#include "testbed/board/SimClock.h"

namespace tb {

// ---------------------------------------------------------------------------

void SimI2cRegisters::Start(bool bRead) {
    written_ = 0;
    // A write start expects the register pointer again, while a read start keeps it. That is how a
    // repeated start reads from the register just addressed.
    if (!bRead) pointerBytes_ = 0;
}

bool SimI2cRegisters::Write(std::uint8_t b) {
    // The limit counts the bytes since the last start, pointer bytes included.
    if (!present || written_ >= nackAfter) return false;
    ++written_;
    if (pointerBytes_ < subBytes_) {
        // The first byte replaces the old pointer and later ones shift in below it: 0x01 then 0x20
        // gives 0x0120.
        pointer_ = pointerBytes_ == 0 ? b : (pointer_ << 8 | b);
        if (++pointerBytes_ == subBytes_) pointers.push_back(pointer_);
        return true;
    }
    // Addresses wrap at the size of the register array, which must not be empty.
    const std::uint32_t r = pointer_ % regs.size();
    const auto refused = refuseWrites.find(r);
    if (refused != refuseWrites.end() && refused->second > 0) {
        // Each refusal uses up one of the planned ones and leaves the pointer on the same
        // register.
        --refused->second;
        return false;
    }
    ++pointer_;
    regs[r] = b;
    writes.emplace_back(r, b);
    if (onWrite) onWrite(r, b);
    return true;
}

std::uint8_t SimI2cRegisters::Read() {
    const std::uint32_t r = pointer_++ % regs.size();
    const std::uint8_t v = regs[r];
    // The hook changes what the reader gets, not what is stored.
    return onRead ? onRead(r, v) : v;
}

// ---------------------------------------------------------------------------

void SimI2cBus::Detach(SimI2cDevice* d) {
    devices_.erase(std::remove(devices_.begin(), devices_.end(), d), devices_.end());
}

SimI2cDevice* SimI2cBus::Find(std::uint8_t address) const {
    for (SimI2cDevice* d : devices_)
        if (d->Address() == address) return d;
    return nullptr;
}

void SimI2cBus::OnStart() {
    ++starts;
    current_ = nullptr;
    addressPhase_ = true;
}

bool SimI2cBus::OnByte(std::uint8_t b) {
    ++bytesWritten;
    if (addressPhase_) {
        addressPhase_ = false;
        // Bit 0 is the direction and the rest is compared in place, so devices give their address
        // in 8-bit form: 0xA1 reads from the device at 0xA0.
        reading_ = (b & 1) != 0;
        const std::uint8_t a = b & 0xFE;
        current_ = nullptr;
        for (SimI2cDevice* d : devices_)
            if (d->Address() == a) current_ = d;
        // Route is asked only when no device has the address itself, and the first answer that is
        // not null ends the search.
        for (std::size_t i = 0; current_ == nullptr && i < devices_.size(); ++i) current_ = devices_[i]->Route(a);
        if (current_ == nullptr) return false;
        current_->Start(reading_);
        return true;
    }
    return current_ != nullptr && current_->Write(b);
}

std::uint8_t SimI2cBus::OnRead() {
    ++bytesRead;
    // With no device selected the byte reads as all ones, like a released line.
    std::uint8_t b = current_ != nullptr ? current_->Read() : 0xFF;
    if (corrupt && corrupt()) b ^= 0x5A;
    return b;
}

void SimI2cBus::OnStop() {
    ++stops;
    if (current_ != nullptr) current_->Stop();
    current_ = nullptr;
    addressPhase_ = false;
}

void SimI2cBus::DriveMaster(bool sclLow, bool sdaLow) {
    masterScl_ = sclLow;
    masterSda_ = sdaLow;
    Update();
}

bool SimI2cBus::Scl() {
    Update();
    return scl_;
}

bool SimI2cBus::Sda() {
    Update();
    return sda_;
}

void SimI2cBus::Update() {
    const bool scl = !(masterScl_ || stuckSclLow || SimClock::Instance().NowUs() < stretchUntil_);
    if (scl != scl_) {
        scl_ = scl;
        if (scl)
            SclRise();
        else
            SclFall();
        // A clock edge may have changed what the device drives, so the data level is worked out
        // afresh. Returning here keeps a data change that comes with the edge from being taken for
        // a start or a stop.
        sda_ = !(masterSda_ || deviceSda_ || stuckSdaLow);
        return;
    }
    const bool sda = !(masterSda_ || deviceSda_ || stuckSdaLow);
    if (sda == sda_) return;
    sda_ = sda;
    if (!scl_) return;
    // A data change while the clock is high is a start or a stop.
    if (!sda) {
        OnStart();
        state_ = State::Receive;
        bits_ = 0;
        shift_ = 0;
    } else {
        if (state_ != State::Idle || current_ != nullptr)
            OnStop();
        else
            ++stops;
        state_ = State::Idle;
        deviceSda_ = false;
    }
}

void SimI2cBus::SclRise() {
    if (state_ == State::Receive && bits_ < 8) {
        // Bits arrive highest first and are sampled on the rising edge.
        shift_ = std::uint8_t(shift_ << 1 | (sda_ ? 1 : 0));
        ++bits_;
    } else if (state_ == State::TransmitAck) {
        acked_ = !sda_;
    }
}

void SimI2cBus::SclFall() {
    switch (state_) {
    case State::Receive:
        if (bits_ == 8) {
            lastWasAddress_ = addressPhase_;
            // The byte is delivered on the falling edge after its eighth bit, so that the device
            // can hold the data line low through the ninth clock as its acknowledge.
            acked_ = OnByte(shift_);
            deviceSda_ = acked_;
            state_ = State::ReceiveAck;
        }
        break;
    case State::ReceiveAck:
        deviceSda_ = false;
        stretchUntil_ = SimClock::Instance().NowUs() + stretchUs;
        if (!acked_) {
            state_ = State::Idle;
        } else if (lastWasAddress_ && reading_) {
            state_ = State::Transmit;
            shift_ = OnRead();
            bits_ = 0;
            // True pulls the line low, so a 1 bit is sent by releasing it. For 0xA0 the line is
            // released for bit 7 and pulled low for bit 6.
            deviceSda_ = !(shift_ & 0x80);
        } else {
            state_ = State::Receive;
            bits_ = 0;
            shift_ = 0;
        }
        break;
    case State::Transmit:
        ++bits_;
        if (bits_ < 8) {
            deviceSda_ = !((shift_ << bits_) & 0x80);
        } else {
            // Released after the eighth bit so that the master can drive the acknowledge.
            deviceSda_ = false;
            state_ = State::TransmitAck;
        }
        break;
    case State::TransmitAck:
        stretchUntil_ = SimClock::Instance().NowUs() + stretchUs;
        // The next byte is fetched only after an acknowledge, so the byte the master refuses is
        // the last one taken from the device.
        if (acked_) {
            shift_ = OnRead();
            bits_ = 0;
            deviceSda_ = !(shift_ & 0x80);
            state_ = State::Transmit;
        } else {
            deviceSda_ = false;
            state_ = State::Idle;
        }
        break;
    case State::Idle: break;
    }
}

// ---------------------------------------------------------------------------

SimGpio::SimGpio(RegisterFile& regs) {
    const std::uint32_t offsets[2] = {0x1C4C, 0x1C48};
    for (int b = 0; b < 2; ++b) {
        const Bank bank = Bank(b);
        // The hooks keep a pointer to this object, so it must neither move nor go away while the
        // registers are in use.
        regs.OnWrite(offsets[b], [this, bank](std::uint32_t, std::uint32_t, std::uint32_t v) {
            stored_[bank] = v;
            Propagate();
            return v;
        });
        regs.OnRead(offsets[b], [this, bank](std::uint32_t, std::uint32_t) { return ReadBank(bank); });
    }
}

void SimGpio::WireI2c(Bank bank, unsigned sclPin, unsigned sdaPin, SimI2cBus* bus) {
    wires_.push_back({bank, sclPin, sdaPin, bus});
    Propagate();
}

bool SimGpio::Driven(Bank b, unsigned p) const { return (stored_[b] & EnableMask(b, p)) != 0; }
bool SimGpio::Level(Bank b, unsigned p) const { return (stored_[b] & LevelMask(p)) != 0; }
// A pin driven high counts as released, as on an open-drain line, so it cannot override a device
// that pulls low.
bool SimGpio::PullsLow(Bank b, unsigned p) const { return Driven(b, p) && !Level(b, p); }

void SimGpio::Propagate() {
    for (const Wire& w : wires_) w.bus->DriveMaster(PullsLow(w.bank, w.scl), PullsLow(w.bank, w.sda));
}

std::uint32_t SimGpio::ReadBank(Bank b) {
    std::uint32_t v = stored_[b];
    auto put = [&v](unsigned p, bool level) { v = level ? (v | LevelMask(p)) : (v & ~LevelMask(p)); };
    // Keys are bank * 32 + pin, so 37 is pin 5 of bank 1. An outside level shows only on a pin
    // that is not driven.
    for (const auto& [key, level] : inputs_)
        if (key / 32 == unsigned(b) && !Driven(b, key % 32)) put(key % 32, level);
    for (const Wire& w : wires_) {
        if (w.bank != b) continue;
        // Wired pins come last and show the bus level even while driven, which lets the reader see
        // a device holding the line low.
        put(w.scl, w.bus->Scl());
        put(w.sda, w.bus->Sda());
    }
    return v;
}

// ---------------------------------------------------------------------------

SimI2cEngine::SimI2cEngine(RegisterFile& regs, SimI2cBus* bus) : regs_(regs), bus_(bus) {
    regs_.OnWrite(0x1640, [this](std::uint32_t, std::uint32_t, std::uint32_t cmd) {
        ++commands;
        if (stuckBusy || bus_ == nullptr) return cmd;
        // Bit 3 sends the byte in bits 8-15, after a start if bit 0 is set: 0xA009 issues a start
        // and then 0xA0. An acknowledge shows as 0x10 in the result.
        if (cmd & 8) {
            if (cmd & 1) bus_->OnStart();
            const bool ack = bus_->OnByte(std::uint8_t(cmd >> 8));
            result_ = ack ? 0x10u : 0u;
            done_ = true;
        } else if (cmd == 4) {
            result_ = std::uint32_t(bus_->OnRead()) << 8;
            done_ = true;
        } else if (cmd == 2) {
            bus_->OnStop();
            done_ = true;
        }
        return cmd;
    });
    regs_.OnRead(0x1640, [this](std::uint32_t, std::uint32_t) {
        const bool busy = stuckBusy || (bus_ != nullptr && (bus_->stuckSdaLow || bus_->stuckSclLow));
        return result_ | (busy ? 0x40u : 0u);
    });
    regs_.OnRead(0x08E0, [this](std::uint32_t, std::uint32_t stored) {
        // Bit 25 comes from done_ alone, whatever is stored, and stays set until a write to 0x08E4
        // with that bit.
        return done_ ? (stored | (1u << 25)) : (stored & ~(1u << 25));
    });
    regs_.OnWrite(0x08E4, [this](std::uint32_t, std::uint32_t, std::uint32_t v) {
        if (v & (1u << 25)) done_ = false;
        return v;
    });
}

}  // namespace tb
