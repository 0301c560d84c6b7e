// Simulated I2C on the board: open-drain buses whose two lines are the
// wired-AND of every driver (the GPIO pins of the chip, the devices, stuck
// faults), devices that answer at their address, the chip's two GPIO banks
// that the buses hang on, and the hardware I2C engine at 0x1640 that drives
// one bus byte by byte.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tb {

class RegisterFile;

// A device on a bus. Addresses are 8-bit with the read/write bit clear.
class SimI2cDevice {
public:
    virtual ~SimI2cDevice() = default;
    virtual std::uint8_t Address() const = 0;
    // Addressed after a start; bRead: the master reads.
    virtual void Start(bool bRead) { (void)bRead; }
    // A byte from the master: true to acknowledge.
    virtual bool Write(std::uint8_t b) = 0;
    virtual std::uint8_t Read() = 0;
    virtual void Stop() {}
    // A device that owns the bus may pass other addresses on.
    virtual SimI2cDevice* Route(std::uint8_t address) {
        (void)address;
        return nullptr;
    }
};

// A device with a register file behind a 1- or 2-byte register pointer:
// the first bytes written set the pointer, the rest are stored at it,
// reads come from it; the pointer advances.
class SimI2cRegisters : public SimI2cDevice {
public:
    SimI2cRegisters(std::uint8_t address, std::size_t size = 256, unsigned subBytes = 1)
        : regs(size, 0), address_(address), subBytes_(subBytes) {}
    std::uint8_t Address() const override { return address_; }
    void Start(bool bRead) override;
    bool Write(std::uint8_t b) override;
    std::uint8_t Read() override;

    std::vector<std::uint8_t> regs;
    // Seen after each stored byte: (register, value).
    std::function<void(std::uint32_t, std::uint8_t)> onWrite;
    // Replaces the value read from a register.
    std::function<std::uint8_t(std::uint32_t, std::uint8_t)> onRead;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> writes;  // every stored byte
    std::vector<std::uint32_t> pointers;                         // every register pointer a master set
    unsigned nackAfter = ~0u;                                    // bytes acknowledged in one transfer before a refusal
    std::map<std::uint32_t, unsigned> refuseWrites;              // data bytes refused at a register, counted down
    bool present = true;

private:
    std::uint8_t address_;
    unsigned subBytes_;
    unsigned pointerBytes_ = 0;
    unsigned written_ = 0;
    std::uint32_t pointer_ = 0;
};

class SimI2cBus {
public:
    void Attach(SimI2cDevice* d) { devices_.push_back(d); }
    void Detach(SimI2cDevice* d);
    SimI2cDevice* Find(std::uint8_t address) const;

    // Byte level, shared by the line model and the engine.
    void OnStart();
    bool OnByte(std::uint8_t b);  // address or data from the master; true: acknowledged
    std::uint8_t OnRead();        // the next byte from the addressed device
    void OnStop();

    // Line level: the master's pull-downs; the levels as everybody sees them.
    void DriveMaster(bool sclLow, bool sdaLow);
    bool Scl();
    bool Sda();

    // Faults and behaviour.
    bool stuckSdaLow = false;
    bool stuckSclLow = false;
    std::uint32_t stretchUs = 0;    // the device holds the clock after every byte
    std::function<bool()> corrupt;  // while true, bytes read are damaged
    std::uint64_t starts = 0, stops = 0, bytesRead = 0, bytesWritten = 0;

private:
    enum class State { Idle, Receive, ReceiveAck, Transmit, TransmitAck };
    void Update();
    void SclRise();
    void SclFall();

    std::vector<SimI2cDevice*> devices_;
    SimI2cDevice* current_ = nullptr;
    bool addressPhase_ = false;
    bool reading_ = false;
    bool lastWasAddress_ = false;

    bool masterScl_ = false, masterSda_ = false;  // pulled low
    bool deviceSda_ = false;                      // pulled low
    std::uint64_t stretchUntil_ = 0;
    bool scl_ = true, sda_ = true;
    State state_ = State::Idle;
    unsigned bits_ = 0;
    std::uint8_t shift_ = 0;
    bool acked_ = false;
};

// The chip's GPIO banks A (0x1C4C: level 1 << p, enable 1024 << p) and B
// (0x1C48: level 1 << p, enable 0x10000 << p). A pin with its enable bit set
// and its level bit clear pulls its line low; reads give the line levels.
class SimGpio {
public:
    enum Bank { A = 0, B = 1 };
    explicit SimGpio(RegisterFile& regs);
    void WireI2c(Bank bank, unsigned sclPin, unsigned sdaPin, SimI2cBus* bus);
    // A pin not wired to a bus reads this level while it is an input.
    void SetInput(Bank bank, unsigned pin, bool level) { inputs_[Key(bank, pin)] = level; }
    bool Driven(Bank bank, unsigned pin) const;  // enable bit set
    bool Level(Bank bank, unsigned pin) const;   // level bit as written
    std::uint32_t Stored(Bank bank) const { return stored_[bank]; }

private:
    struct Wire {
        Bank bank;
        unsigned scl, sda;
        SimI2cBus* bus;
    };
    static unsigned Key(Bank b, unsigned p) { return b * 32 + p; }
    static std::uint32_t LevelMask(unsigned p) { return 1u << p; }
    static std::uint32_t EnableMask(Bank b, unsigned p) { return b == A ? 1024u << p : 0x10000u << p; }
    bool PullsLow(Bank b, unsigned p) const;
    void Propagate();
    std::uint32_t ReadBank(Bank b);

    std::uint32_t stored_[2] = {0, 0};
    std::vector<Wire> wires_;
    std::map<unsigned, bool> inputs_;
};

// The hardware I2C engine: commands at 0x1640, done bit 25 of 0x8E0,
// cleared through 0x8E4; it carries the bytes of one bus.
class SimI2cEngine {
public:
    SimI2cEngine(RegisterFile& regs, SimI2cBus* bus);
    void SetBus(SimI2cBus* bus) { bus_ = bus; }
    bool stuckBusy = false;  // never finishes
    std::uint64_t commands = 0;

private:
    RegisterFile& regs_;
    SimI2cBus* bus_;
    std::uint32_t result_ = 0;  // bits 4 and 8-15 of the register
    bool done_ = false;
    bool receivedPending_ = false;
};

}  // namespace tb
