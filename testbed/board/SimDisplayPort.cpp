/*
 * Simulates a DisplayPort transmitter on I2C and the sink plugged into it. Register writes on the
 * main page start link training, AUX transfers or a capability read, and these finish by counting
 * reads of the interrupt status register, not by time. A finished job raises its cause in irq_,
 * which the polling read returns and a later write clears. The sink's DPCD map is the shared
 * state: AUX transfers, training and unplugging change it, and the main page mirrors a few of its
 * bytes.
 */
#include "testbed/board/SimDisplayPort.h"

#include <algorithm>

namespace tb {

namespace {
constexpr std::uint32_t kSystem = 0x00, kPower = 0x0A, kSinkKind = 0x0C, kRate = 0x5D, kLanes = 0x5E, kTraining = 0x5F,
                        kReset = 0x75, kIrq = 0x76, kIrq2 = 0x78, kPll = 0x79, kAux0 = 0x7D, kAux1 = 0x7E,
                        kAuxCommand = 0x7F, kAuxLength = 0x80, kAuxWrite = 0x81, kAuxRead = 0x82, kAuxStart = 0x83,
                        kAuxReply = 0x84, kAuxError = 0x85, kResult = 0x8D;
}  // namespace

SimDpSink::SimDpSink(std::uint8_t rate, std::uint8_t lanes, std::uint8_t downstream) {
    dpcd[0x000] = 0x11;
    dpcd[0x001] = rate;
    // Bit 7 sits beside the lane count, so FinishTraining masks the byte with 0x1F before
    // comparing lanes.
    dpcd[0x002] = std::uint8_t(0x80 | lanes);
    dpcd[0x003] = 0x01;
    dpcd[0x005] = downstream;
    dpcd[0x600] = 1;
}

// Uses find because indexing the map would insert an entry; an address never written reads as 0.
std::uint8_t SimDpSink::Dpcd(std::uint32_t a) const {
    const auto it = dpcd.find(a);
    return it != dpcd.end() ? it->second : 0;
}

// The callbacks and the main page hold this object's address, so a transmitter must not be copied
// or moved once built.
SimDpTransmitter::SimDpTransmitter(std::uint8_t mainAddress, std::uint8_t secondAddress, std::uint8_t thirdAddress)
    : main_(mainAddress, this), second_(secondAddress), third_(thirdAddress) {
    // Starts powered down. Training fails until the driver clears bit 4.
    main_.regs[kPower] = 0x10;
    main_.onWrite = [this](std::uint32_t r, std::uint8_t v) { OnMainWrite(r, v); };
    main_.onRead = [this](std::uint32_t r, std::uint8_t v) { return OnMainRead(r, v); };
    second_.onRead = [this](std::uint32_t r, std::uint8_t v) -> std::uint8_t {
        // Bit 0 reports whether a sink is plugged in, whatever was stored there.
        return r == 0x7C ? std::uint8_t((v & ~1) | (sink_ != nullptr ? 1 : 0)) : v;
    };
    third_.onWrite = [this](std::uint32_t r, std::uint8_t v) {
        if (r == 0x26 && (v & 1)) ++linkStarts;
    };
}

// Hands the bus pointers to members, so the transmitter must remain in place while the bus is
// used.
void SimDpTransmitter::AttachTo(SimI2cBus& bus) {
    bus.Attach(&main_);
    bus.Attach(&second_);
    bus.Attach(&third_);
}

// Answers for the EDID address with the sink's own device, but just while a sink is present and
// bit 1 of the system register is clear. Otherwise it offers no device.
SimI2cDevice* SimDpTransmitter::MainPage::Route(std::uint8_t address) {
    SimDpSink* s = owner->sink_;
    return (address == 0xA0 && s != nullptr && owner->BridgeOn()) ? &s->edid : nullptr;
}

// Copies four receiver capability bytes to the main page, or zeros when nothing is plugged in.
void SimDpTransmitter::MirrorCapabilities() {
    static constexpr std::uint32_t kCopies[4][2] = {{0x51, 0x001}, {0x52, 0x002}, {0x53, 0x003}, {0x55, 0x005}};
    for (const auto& c : kCopies) main_.regs[c[0]] = sink_ != nullptr ? sink_->Dpcd(c[1]) : 0;
}

// The capabilities appear at once and cause 0x40 is raised; cause 0x01 follows when the countdown
// ends. The sink is not owned and must live until it is unplugged.
void SimDpTransmitter::Plug(SimDpSink* sink) {
    sink_ = sink;
    MirrorCapabilities();
    irq_ |= 0x40;
    // At least one read is needed, since Tick ignores a countdown that starts at 0. -1 means the
    // job never ends.
    dpcdReadLeft_ = dpcdReadNeverFinishes ? -1 : int(std::max(1u, statusReadsToFinish));
}

// Clears the link status in the sink before letting go of the pointer, so that it no longer
// reports a trained link. Pending training and capability reads are dropped, while an AUX transfer
// in progress still completes.
void SimDpTransmitter::Unplug() {
    if (sink_ != nullptr)
        for (std::uint32_t a : {0x202u, 0x203u, 0x204u}) sink_->dpcd[a] = 0;
    sink_ = nullptr;
    MirrorCapabilities();
    irq_ |= 0x10;
    trainingLeft_ = dpcdReadLeft_ = -1;
}

void SimDpTransmitter::Toggle(bool bLinkLost) {
    if (bLinkLost && sink_ != nullptr)
        for (std::uint32_t a : {0x202u, 0x203u, 0x204u}) sink_->dpcd[a] = 0;
    irq_ |= 0x04;
}

void SimDpTransmitter::RaiseError(std::uint8_t auxStatus, bool bPll) {
    main_.regs[kAuxError] = auxStatus;
    // The bit stays until a write to the reset register with bit 7 set clears it.
    if (bPll) main_.regs[kPll] |= 1;
    irq_ |= 0x08;
}

std::uint8_t SimDpTransmitter::OnMainRead(std::uint32_t r, std::uint8_t v) {
    switch (r) {
    case kSystem: return std::uint8_t((v & ~4) | ((sink_ != nullptr && sink_->displayPort) ? 4 : 0));
    case kSinkKind:
        return std::uint8_t((v & 0x7F) |
                            ((sink_ != nullptr && !sink_->displayPort && sink_->otherKindBit7) ? 0x80 : 0));
    case kIrq:
        ++statusReads;
        // Runs before the causes are returned, so a job that ends on this read is visible in it.
        // With statusReadsToFinish = 3 the third read shows the cause.
        Tick();
        return irq_;
    case kIrq2: return irq2_;
    case kAuxRead: {
        // Each read consumes one byte, and an empty queue gives 0.
        if (auxRead_.empty()) return 0;
        const std::uint8_t b = auxRead_.front();
        auxRead_.pop_front();
        return b;
    }
    default: return v;
    }
}

void SimDpTransmitter::OnMainWrite(std::uint32_t r, std::uint8_t v) {
    switch (r) {
    case kSystem:
        // The end of a link strobe makes the transmitter read the sink's DPCD.
        if ((system_ & 8) && !(v & 8) && sink_ != nullptr)
            dpcdReadLeft_ = dpcdReadNeverFinishes ? -1 : int(std::max(1u, statusReadsToFinish));
        system_ = v;
        break;
    case kTraining:
        // Training starts on the rising edge of bit 0; writing 1 again without a 0 between starts
        // nothing.
        if (!(training_ & 1) && (v & 1)) {
            ++trainings;
            // The outcome is taken at the start of an attempt, so one that never finishes uses up
            // its entry too.
            trainingOk_ = trainingOutcomes.empty() ? true : trainingOutcomes.front();
            if (!trainingOutcomes.empty()) trainingOutcomes.pop_front();
            trainingLeft_ = (trainingNeverFinishes || sink_ == nullptr) ? -1 : int(std::max(1u, statusReadsToFinish));
        }
        training_ = v;
        break;
    case kReset:
        if (v & 0x80) {
            ++resets;
            main_.regs[kPll] &= std::uint8_t(~1);
        }
        break;
    case kIrq:
        // Writing a 1 clears that cause and writing a 0 leaves it pending.
        if (!stuckCauses) irq_ &= std::uint8_t(~v);
        break;
    case kIrq2: irq2_ &= std::uint8_t(~v); break;
    case kAuxWrite: auxWrite_.push_back(v); break;
    case kAuxStart:
        if (v & 1) RunAux();
        break;
    default: break;
    }
}

void SimDpTransmitter::Tick() {
    // Fires once, on the step from 1 to 0. Values of 0 and -1 stay idle.
    auto step = [](int& left) { return left > 0 && --left == 0; };
    if (step(trainingLeft_)) FinishTraining();
    if (step(dpcdReadLeft_)) {
        MirrorCapabilities();
        irq_ |= 0x01;
    }
    if (step(auxLeft_)) irq_ |= 0x20;
}

// Carries out the whole transfer at once against the sink's DPCD; only the completion cause waits
// for the countdown.
void SimDpTransmitter::RunAux() {
    ++auxTransactions;
    // Builds a 20-bit address from two bytes and the low four command bits. Bytes 0x02 and 0x02
    // with command 0x90 address 0x202 for reading.
    const std::uint32_t a = main_.regs[kAux0] | main_.regs[kAux1] << 8 | (main_.regs[kAuxCommand] & 15u) << 16;
    const bool bWrite = (main_.regs[kAuxCommand] & 0xF0) == 0x80;
    // The register holds the length minus one, so 5 means six bytes; larger requests are cut to
    // 16.
    const std::uint32_t n = std::min(main_.regs[kAuxLength] + 1u, 16u);
    std::uint8_t reply = 0x20;  // no sink: the request is not acknowledged
    auxRead_.clear();
    if (sink_ != nullptr) {
        for (std::uint32_t i = 0; i < n; ++i) {
            if (bWrite) {
                // A write that was given too few bytes is filled up with zeros.
                const std::uint8_t b = auxWrite_.empty() ? 0 : auxWrite_.front();
                if (!auxWrite_.empty()) auxWrite_.pop_front();
                sink_->dpcd[a + i] = b;
                sink_->auxWrites.emplace_back(a + i, b);
            } else {
                auxRead_.push_back(sink_->Dpcd(a + i));
            }
        }
        reply = std::uint8_t(n);
    }
    // Surplus bytes are discarded so that they cannot leak into the next write.
    auxWrite_.clear();
    main_.regs[kAuxReply] = auxReplyOverride >= 0 ? std::uint8_t(auxReplyOverride) : reply;
    auxLeft_ = auxNeverFinishes ? -1 : int(std::max(1u, statusReadsToFinish));
}

// Decides the attempt from the state at its end: the planned outcome, an awake sink, transmitter
// power, and a rate and lane count within the sink's limits. Four lanes on a sink whose byte 0x002
// is 0x82 fail, since 4 > 2.
void SimDpTransmitter::FinishTraining() {
    const std::uint8_t rate = main_.regs[kRate], lanes = main_.regs[kLanes] & 0x1F;
    const bool bOk = trainingOk_ && sink_ != nullptr && !sink_->Asleep() && Powered() &&
                     (lanes == 1 || lanes == 2 || lanes == 4) && lanes <= (sink_->Dpcd(0x002) & 0x1F) &&
                     rate <= sink_->Dpcd(0x001);
    main_.regs[kResult] = bOk ? 0x40 : 0x20;
    if (sink_ != nullptr) {
        sink_->dpcd[0x100] = bOk ? rate : 0;
        sink_->dpcd[0x101] = bOk ? lanes : 0;
        // Each status byte covers two lanes with four bits apiece, so one lane gives 0x07 and two
        // give 0x77; four lanes fill the next byte as well.
        sink_->dpcd[0x202] = bOk ? (lanes >= 2 ? 0x77 : 0x07) : 0;
        sink_->dpcd[0x203] = bOk && lanes == 4 ? 0x77 : 0;
        sink_->dpcd[0x204] = bOk ? 1 : 0;
    }
    // Raised on failure too; the result register tells the two apart.
    irq_ |= 0x02;
}

}  // namespace tb
