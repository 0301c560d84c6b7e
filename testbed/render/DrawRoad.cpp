/*
 * Brings the draw side up on a device that reaches the board through capturing services, then
 * submits work and waits for its tag. The capture sits between device and services for the whole
 * run, so it must be made before the device starts and outlive it. Shutdown uses it to report
 * allocations still held.
 */
#include "testbed/render/DrawRoad.h"

#include "WDDM/RsStateEmitter.h"
#include "shader/frontend/VertexDeclaration.h"
#include "shader/program/ShaderStore.h"

namespace tb::render {

DrawRoad::DrawRoad(LinuxServices* services, RenderRoad::Memory memory, RenderRoad::Tick tick)
    : services_(services), memory_(std::move(memory)), tick_(std::move(tick)) {}

DrawRoad::~DrawRoad() {
    Shutdown();
    // Dropped only after Shutdown, since the device gives its allocations back through it.
    capture_.reset();
    if (drawingBuffer_) services_->ReleaseDrawingBuffer();
}

// The capture is kept, so the count can be read after the device is gone and a repeated call is
// harmless.
int DrawRoad::Shutdown() {
    delete holder_;  // releases the contexts it initialised and its resources
    holder_ = nullptr;
    delete second_;
    delete first_;
    second_ = first_ = nullptr;
    link_.reset();
    if (device_ != nullptr) {
        device_->Stop();
        delete device_;
        device_ = nullptr;
    }
    return capture_ != nullptr ? capture_->live : 0;
}

bool DrawRoad::Start(std::uint32_t level) {
    if (!services_->AcquireDrawingBuffer()) return false;
    // Remembered so that the destructor releases the buffer only if it was acquired, even when a
    // later step fails.
    drawingBuffer_ = true;
    capture_.reset(MNew<CountingCapture>(services_));
    device_ = MNew<StandInDevice>();
    if (capture_ == nullptr || device_ == nullptr) return false;
    RsDeviceConfig::SetDefaults(&device_->Config(), level, 1536, 0);
    if (!device_->Start(capture_.get()) || device_->GetMainWriter() == nullptr || device_->Emitter() == nullptr)
        return false;
    link_.reset(MNew<RsDrawLink>(*device_, *device_, device_->Links()));
    first_ = MNew<RsContext>();
    if (link_ == nullptr || first_ == nullptr) return false;
    RsDeviceConfig& config = device_->Config();
    holder_ = RsContextHolder::Create(link_.get(), &config, device_->Emitter(),
                                      &config.Word(RsDeviceConfig::kHolderWord), first_);
    return holder_ != nullptr;
}

bool DrawRoad::BindSecond() {
    // The context is made once; later calls just bind it again.
    if (second_ == nullptr) second_ = MNew<RsContext>();
    return second_ != nullptr && holder_->Bind(second_);
}

bool DrawRoad::DeclarePositions(RsContext& c) {
    constexpr MUINT32 kHandle = 1;  // declaration handles are odd
    // The second element is the end marker and is included in the count of 2.
    const VertexElement9 positions[] = {{0, 0, kDeclFloat4, 0, kUsagePosition, 0}, {0xFF, 0, kDeclUnused, 0, 0, 0}};
    ShaderStore* s = holder_->Store();
    return s != nullptr &&
           (s->FindVertexDeclaration(kHandle) != nullptr || s->CreateVertexDeclaration(kHandle, positions, 2)) &&
           c.SetVertexShader(kHandle);
}

bool DrawRoad::SubmitAndWait() {
    // Read before the flush, so that it names the work about to be submitted.
    lastTag_ = Writer().GetNextTag();
    if (!device_->Emitter()->Flush(1)) return false;
    // Gives up after a million ticks or when the tick callback refuses. The tag is passed as two
    // halves: 0x100000005 goes in as 5 and 1.
    for (int i = 0; i < 1000000; ++i) {
        if (!services_->IsTagPending(static_cast<MUINT32>(lastTag_), static_cast<MUINT32>(lastTag_ >> 32), ~0u))
            return true;
        if (!tick_()) return false;
    }
    return false;
}

// With nothing submitted yet it returns false and leaves out untouched.
bool DrawRoad::LastFromBoard(CapturedBuffer* out) const {
    return !capture_->submitted.empty() && ReadBackFromBoard(capture_->submitted.back(), memory_, out);
}

}  // namespace tb::render
