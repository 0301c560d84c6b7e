// A DisplayPort output of the simulated board: the external transmitter on
// I2C with its three register pages, and the sink behind it with its DPCD and
// EDID. The transmitter runs AUX transactions against the sink's DPCD,
// mirrors the sink's receiver capabilities once it has read them, trains the
// link when its training bit rises (finishing after some status reads, with
// an outcome per attempt), raises interrupt causes for hot plug, unplug,
// toggles, AUX errors and a lost PLL lock, and bridges the DDC engine to the
// sink's EDID while its bridge is on.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "testbed/board/SimI2c.h"

namespace tb {

class SimDpSink {
public:
    // A DisplayPort sink with a link rate code, a lane count and a downstream
    // port byte (DPCD 0x005); awake (DPCD 0x600 = 1).
    SimDpSink(std::uint8_t rate, std::uint8_t lanes, std::uint8_t downstream = 0);
    std::uint8_t Dpcd(std::uint32_t address) const;
    void SetDpcd(std::uint32_t address, std::uint8_t value) { dpcd[address] = value; }
    void Sleep() { dpcd[0x600] = 2; }
    bool Asleep() const { return Dpcd(0x600) == 2; }
    bool LinkTrained() const { return (Dpcd(0x204) & 1) != 0; }

    std::map<std::uint32_t, std::uint8_t> dpcd;
    SimI2cRegisters edid{0xA0, 256};
    bool displayPort = true;     // false: one of the two other sink kinds
    bool otherKindBit7 = false;  // which of them
    std::vector<std::pair<std::uint32_t, std::uint8_t>> auxWrites;
};

class SimDpTransmitter {
public:
    SimDpTransmitter(std::uint8_t mainAddress, std::uint8_t secondAddress, std::uint8_t thirdAddress);
    void AttachTo(SimI2cBus& bus);

    // Hot plug: a sink attached (asserted, its capabilities read) or removed.
    void Plug(SimDpSink* sink);
    void Unplug();
    // A hot-plug toggle from the sink, with the link lost when bLinkLost.
    void Toggle(bool bLinkLost);
    // A training or AUX error with its AUX status; with bPll the PLL lost lock.
    void RaiseError(std::uint8_t auxStatus, bool bPll);

    std::uint8_t Main(std::uint32_t r) const { return main_.regs[r]; }
    std::uint8_t Third(std::uint32_t r) const { return third_.regs[r]; }
    std::uint8_t PendingCauses() const { return irq_; }
    bool Powered() const { return !(main_.regs[0x0A] & 0x10); }
    bool BridgeOn() const { return !(main_.regs[0x00] & 0x02); }
    SimDpSink* Sink() const { return sink_; }

    // Behaviour.
    unsigned statusReadsToFinish = 3;   // reads of the status register before a cause appears
    std::deque<bool> trainingOutcomes;  // per attempt; success when empty
    bool trainingNeverFinishes = false;
    bool dpcdReadNeverFinishes = false;
    bool auxNeverFinishes = false;
    int auxReplyOverride = -1;  // a reply status to give instead of the real one
    bool stuckCauses = false;   // pending causes do not clear

    // Observations.
    unsigned trainings = 0, linkStarts = 0, auxTransactions = 0, statusReads = 0, resets = 0;

private:
    class MainPage : public SimI2cRegisters {
    public:
        MainPage(std::uint8_t a, SimDpTransmitter* t) : SimI2cRegisters(a), owner(t) {}
        SimI2cDevice* Route(std::uint8_t address) override;
        SimDpTransmitter* owner;
    };
    void OnMainWrite(std::uint32_t r, std::uint8_t v);
    std::uint8_t OnMainRead(std::uint32_t r, std::uint8_t v);
    void Tick();
    void RunAux();
    void FinishTraining();
    void MirrorCapabilities();

    MainPage main_;
    SimI2cRegisters second_, third_;
    SimDpSink* sink_ = nullptr;
    std::uint8_t irq_ = 0, irq2_ = 0;
    std::uint8_t system_ = 0, training_ = 0;
    std::deque<std::uint8_t> auxWrite_, auxRead_;
    // Countdowns (in status reads) of the work in progress; -1 idle.
    int trainingLeft_ = -1, dpcdReadLeft_ = -1, auxLeft_ = -1;
    bool trainingOk_ = false;
};

}  // namespace tb
