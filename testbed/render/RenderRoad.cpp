/*
 * Drives the render core over the services: Start builds the capture, the writer and the emitter
 * in that order, Fill and Copy load one scratch record and have the emitter write it to the
 * drawing buffer, and SubmitAndWait flushes the buffer and runs the board until the submission's
 * tag has passed. Start has to succeed before anything is drawn, and Pixel shows a drawing only
 * after that wait. Fields set by one drawing stay in the scratch record for the next, so each
 * drawing rewrites its fields and marks their groups dirty.
 */
#include "testbed/render/RenderRoad.h"

#include <cstring>

#include "WDDM/Resources/SurfaceAddressWalker.h"

namespace tb::render {

RenderRoad::RenderRoad(LinuxServices* services, Memory memory, Tick tick)
    : services_(services), memory_(std::move(memory)), tick_(std::move(tick)) {}

RenderRoad::~RenderRoad() {
    scratch_.r.Release();
    // The emitter was set up on the writer, so it goes before the set that deletes the writer. The
    // capturing services the writer was given are a member and outlive both.
    delete emitter_;
    delete set_;  // releases and deletes the writer
    if (services_ != nullptr) services_->ReleaseDrawingBuffer();
}

bool RenderRoad::Start() {
    if (!services_->AcquireDrawingBuffer()) return false;
    capture_.reset(MNew<CapturingServices>(services_));
    if (capture_ == nullptr) return false;
    set_ = MNew<EngineContextGroup>(1u, 1u);
    writer_ = MNew<StreamWriterSubclass>();
    if (set_ == nullptr || writer_ == nullptr) return false;
    if (!writer_->Init(options_, capture_.get(), nullptr, nullptr, 1, set_, &ring_)) {
        // After a failed Init the writer is deleted here and its pointer cleared; after a
        // successful one the set owns it.
        delete writer_;
        writer_ = nullptr;
        return false;
    }
    emitter_ = MNew<RsStateEmitter>();
    return emitter_ != nullptr &&
           emitter_->Init(writer_, RsStateEmitter::kOptReserve | RsStateEmitter::kOptRebindOnFlush) &&
           emitter_->EmitDefaults();
}

bool RenderRoad::Allocate(RoadSurface* s, std::uint32_t w, std::uint32_t h, bool tiled) {
    RsAllocationRequest<1> req;
    RsAllocationData& r = req.oHeader;
    r.uiKind = 3;
    r.uiFormatId = 12;  // 8:8:8:8
    r.uiAttributes = RsAllocationData::PackAttributes(102, tiled ? 1 : 0, 0, 0, 0, 0);
    r.uiWidth = w;
    r.uiHeight = h;
    r.uiDepth = 1;
    r.uiCount = 1;
    IServices::AllocationInfo info{};
    info.pPrivateDriverData = &r;
    // The size spans the whole request, header and image, because the image part is read back
    // below to build the descriptor and the base address.
    info.uiPrivateDataSize = sizeof req;
    MHANDLE unused = nullptr, value = nullptr;
    if (services_->Allocate(nullptr, 0, unused, 0, &info, &value) != kServicesOk) return false;
    s->handle = info.hAllocation;
    s->gpu = static_cast<std::uint32_t>(reinterpret_cast<uintptr_t>(value));
    std::memset(&s->desc, 0, sizeof s->desc);
    for (SurfaceLocation& l : s->desc.m_aoLocations) SurfaceLocation::Reset(&l);
    s->desc.Init(req.aoImages[0]);
    s->record.m_hAllocation = s->handle;
    // Word 3 of the image is added to the allocation's address, so the surface may begin some way
    // into its allocation.
    s->record.m_uiBaseAddress = s->gpu + req.aoImages[0].m_auiWord[3];
    s->record.m_uiAddressBits = s->desc.m_eMemoryType & 3;
    // On false the allocation still exists and s->handle is set, so the caller has to call Free in
    // this case too.
    return s->desc.IsInitialised();
}

// Surfaces belong to the caller, as the destructor does not free them. Clearing the handle makes a
// second Free of the same surface do nothing.
void RenderRoad::Free(RoadSurface* s) {
    if (s->handle != nullptr) services_->Deallocate(s->handle);
    s->handle = nullptr;
}

namespace {
// Raster operations that do not read the destination.
constexpr bool IgnoresDestination(std::uint32_t rop) { return rop == 0 || rop == 3 || rop == 12 || rop == 15; }
}  // namespace

// Counts bytes from the end of the services' command header, with the pointers in dwords: a write
// pointer 10 dwords past the start gives 40 less the header's size. Without a buffer the answer is
// 0.
std::uint32_t RenderRoad::Offset() const {
    return writer_->HasBuffer() ? static_cast<std::uint32_t>((writer_->m_puiWrite - writer_->m_puiStart) * 4) -
                                      static_cast<std::uint32_t>(sizeof(ServicesCommandHeader))
                                : 0;
}

bool RenderRoad::Fill(RoadSurface& s, const std::vector<RsFillRect>& rects, std::uint32_t value, std::uint32_t rop) {
    // An empty list counts as success and leaves LastFrom and LastTo at the previous drawing's
    // values.
    if (rects.empty()) return true;
    lastFrom_ = Offset();
    HwStateRecordWithParts& k = scratch_;
    emitter_->AddPendingWork(0);
    k.g4.uiUnitCount = k.g4.uiAuxUnitCount = 0;
    k.g4.uiReg90 = value;
    k.g4.uiReg92 = 0xFFFFFFFF;
    k.g4.uiDirty |= 1u << 4;
    // The low four bits are the raster operation, and bit 24 is added when it reads the
    // destination. The default 12 gives 0x0E00000C, while 6 gives 0x0F000006.
    const std::uint32_t control = (rop & 15) | 0x6000000u | (IgnoresDestination(rop) ? 0 : 0x1000000u) | 0x8000000u;
    k.r.uiKind = 2;
    const bool linear = ((s.desc.GetLocationRecord(8).m_uiWord1 >> 16) & 7) == 0;
    k.g1.uiRegF0 = control | (linear ? 0x20000000u : 0);
    k.g1.uiRegEF = (k.g1.uiRegEF & ~3u) | 2;
    const RsFillRect& f = rects.front();
    // Left and top share one dword, width and height the next, so each must fit 16 bits. Right and
    // bottom are edges: 10, 20 to 110, 70 gives 0x0014000A and a size of 0x00320064.
    k.g1.uiRegF3 = f.uiLeft | f.uiTop << 16;
    k.g1.uiRegF4 = (f.uiRight - f.uiLeft) | (f.uiBottom - f.uiTop) << 16;
    k.g1.uiDirty |= 1 | 4;
    k.g6.aoColorTarget[0] = s.Address();
    k.g6.auColorTargetReg[0] = s.desc.GetLocationRecord(7).m_uiWord1;
    k.g6.uiDirty |= 1;
    k.r.bFixupPending = 1;
    k.r.bProgramPartsChanged = k.r.bContextPartsChanged = 1;
    k.r.uiKind6Count = static_cast<MUINT32>(rects.size());
    if (!emitter_->Emit(&k.r, 1, 0)) return false;
    const bool ok = emitter_->WriteFillRects(rects.data(), 1, 1);
    // Bit 2 was set with the rectangle fields above; setting it again after the list is written
    // makes the next emission treat them as changed.
    k.g1.uiDirty |= 1u << 2;
    lastTo_ = Offset();
    return ok;
}

bool RenderRoad::Copy(RoadSurface& dst, RoadSurface& src, std::uint32_t sx, std::uint32_t sy, std::uint32_t dx,
                      std::uint32_t dy, std::uint32_t w, std::uint32_t h) {
    HwStateRecordWithParts& k = scratch_;
    lastFrom_ = Offset();
    emitter_->AddPendingWork(0);
    const bool linear = dst.desc.m_eMode == 0;
    const bool same = &dst == &src;
    std::uint32_t width = w, height = h;
    // Within one surface the sign of the size carries the direction of the move: going left
    // negates the width and going up the height, in 16 bits, so 16 becomes 0xFFF0. Between two
    // surfaces both stay positive.
    if (same && dx < sx) width = static_cast<std::uint32_t>(-static_cast<std::int32_t>(w)) & 0xFFFF;
    if (same && dy < sy) height = static_cast<std::uint32_t>(-static_cast<std::int32_t>(h)) & 0xFFFF;
    k.r.uiKind = 1;
    k.r.uiEmitFlags = 0;
    k.g4.uiRegC1 = 0;
    k.g4.uiReg90 = k.g4.uiReg91 = 0;
    k.g4.uiReg92 = 0xFFFFFFFF;
    k.g4.uiDirty |= 1 | (1u << 4);
    k.g4.uiUnitCount = 1;
    k.g4.uiAuxUnitCount = 0;
    HwStateGroup2& u = k.units[0];
    u.oTexture = src.Address();
    u.uiReg79 = src.desc.GetLocationRecord(1).m_uiWord1;
    u.uiReg7A = src.desc.GetLocationRecord(1).m_uiWord2;
    u.uiDirty |= 2;
    // Raster operation 12 ignores the destination, as in Fill. Bit 29 follows the destination's
    // layout alone, and bit 25 marks a copy within one surface.
    k.g1.uiRegF0 = 0xC0000u | 12 | 0x8000000u | (linear ? 0x20000000u : 0) | (same ? 0x2000000u : 0);
    k.g1.uiRegF2 = sx | sy << 16;
    k.g1.uiRegF3 = dx | dy << 16;
    k.g1.uiRegF4 = width | height << 16;
    k.g1.uiDirty |= 1 | 4;
    k.g6.aoColorTarget[0] = dst.Address();
    k.g6.auColorTargetReg[0] = dst.desc.GetLocationRecord(7).m_uiWord1;
    k.g6.uiDirty |= 1;
    k.r.bFixupPending = 1;
    k.r.bProgramPartsChanged = k.r.bContextPartsChanged = 1;
    // The engine blit's emission tail: the record, the wait for the last
    // writes of what it reads, the size that starts the copy, the stamps.
    if (!emitter_->Emit(&k.r, 1, 0) || writer_->IsUnsubmittable()) return false;
    emitter_->WaitForReadSources();
    // Room for one packet: count dword, index dword and one data dword.
    if (!writer_->Room(3)) return false;
    RsPacket p(*writer_);
    p.Index(RegIndex(0xFC)).Data(k.g1.uiRegF4);
    p.End();
    emitter_->StampReferencedResources();
    lastTo_ = Offset();
    return true;
}

bool RenderRoad::SubmitAndWait() {
    // Read before Submit, while the next tag is still the one this submission will take.
    lastTag_ = writer_->GetNextTag();
    ring_.backlogged = true;  // Submit flushes
    const bool ok = emitter_->Submit(1);
    // Cleared before the result is looked at, so a failed submission does not leave the ring
    // backlogged.
    ring_.backlogged = false;
    if (!ok) return false;
    // The tag is tested before each tick, so finished work needs none. The wait fails after 100000
    // rounds or once the board can run no more.
    for (int i = 0; i < 100000; ++i) {
        if (!services_->IsTagPending(static_cast<MUINT32>(lastTag_), static_cast<MUINT32>(lastTag_ >> 32), ~0u))
            return true;
        if (!tick_()) return false;
    }
    return false;
}

std::uint32_t RenderRoad::Pixel(RoadSurface& s, std::uint32_t x, std::uint32_t y) {
    SurfaceAddressWalker w;
    // The two marker values tell failures apart: 0xBADBAD00 when the walker does not accept the
    // layout, 0xBADBAD01 when the address exceeds 32 bits or memory_ gives null. A drawn pixel
    // could hold the same value.
    if (!w.Select(s.desc, SurfaceAddressWalker::ConfigOf(s.desc.m_uiMEMCONFIG),
                  SurfaceAddressWalker::BankModeOf(s.desc.m_uiMEMCONFIG)))
        return 0xBADBAD00u;
    const std::uint64_t a = w.Address(s.record.m_uiBaseAddress, x, y, 0);
    std::uint8_t* p = a >> 32 ? nullptr : memory_(static_cast<std::uint32_t>(a), 4);
    std::uint32_t v = 0xBADBAD01u;
    if (p != nullptr) std::memcpy(&v, p, 4);
    return v;
}

}  // namespace tb::render
