// The draw packet builder's routine selection, its copies of CPU-fetched
// vertices and sub-draw indices into the command stream, and the CPU and
// geometry-shader paths with their output passes.
#include <string.h>

#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Draw/RsDrawEngine.h"
#include "WDDM/RsCommandStream.h"
#include "WDDM/RsStateEmitter.h"
#include "shader/pipeline/DrawRoutines.h"

namespace B5 = Group5Blocks;

namespace {

// The bit pattern of 1.0f, stored in a vertex's edge flag dword.
constexpr MUINT32 kOne = 0x3F800000u;

// The primitive number of element e (types 1, 2, 3, 5, 6; 0 for the others).
MUINT32 PrimitiveNumber(MUINT32 t, MUINT32 e) {
    switch (t) {
    case 1:
    case 3:
    case 6: return e;
    // Lists divide by the vertices per primitive: element 7 of type 5 lies in primitive 2.
    case 2: return e / 2;
    case 5: return e / 3;
    default: return 0;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Routine table

void RsDrawPacketBuilder::SelectRoutines(MUINT32 bIndexedOutputPass) {
    using namespace DrawRoutines;
    const DrawRecord& d = m_oRecord;
    RoutineTable& r = oRoutines;
    r = RoutineTable{};
    const bool hw = HwIndexed();
    // Sizes other than 4 are drawn as 16-bit indices, which is also how CopySubDrawIndices stores
    // them.
    const DrawRoutine indexed = d.uiIndexSize == 4 ? &Indexed32 : &Indexed16;
    if (d.uiSubDrawCount != 0) {
        r.pfnSubDrawIndex = &SubDrawIndex;
        r.pfnSubDrawFit = &SubDrawFit;
        if (!hw) {
            r.pfnMain = r.pfnOutput = &SubDrawRanges;
        } else {
            r.pfnIndexCopy = [](RsDrawPacketBuilder& b) { return b.CopySubDrawIndices(); };
            r.pfnMain = indexed;
            r.pfnOutput = bIndexedOutputPass ? indexed : &SubDrawRanges;
        }
        return;
    }
    if (!hw) {
        r.pfnMain = r.pfnOutput = &PlainRange;
        return;
    }
    r.pfnMain = indexed;
    r.pfnIndexCopy = d.uiIndexSize == 4 ? &IndexCopy32 : d.uiIndexSize == 2 ? &IndexCopy16 : &IndexCopyGeneric;
    r.pfnOutput = bIndexedOutputPass ? indexed : &PlainRange;
}

// The indices of the sub-draw records, one after another, each record's
// part padded to whole dwords; word 2 of a record takes the dwords it used.
MBOOL RsDrawPacketBuilder::CopySubDrawIndices() {
    const DrawRecord& d = m_oRecord;
    DrawSubRecord* r = static_cast<DrawSubRecord*>(const_cast<void*>(d.pvSubDraws));
    if (r == nullptr || d.pbIndexFirst == nullptr) return MFALSE;
    MUINT64 total = 0;
    for (MUINT32 i = 0; i < uiSubDrawCount; ++i) {
        const MUINT32 size = r[i].uiIndexSize != 0 ? r[i].uiIndexSize : 2;
        const MUINT32 bytes = size == 4 ? 4 * r[i].uiCount : 2 * r[i].uiCount;
        // Rounds up to dwords and then to a multiple of four dwords: nine 16-bit indices are 18
        // bytes, 5 dwords, and take 8.
        r[i].uiDwordsUsed = ((bytes + 3) / 4 + 3) & ~3u;
        total += r[i].uiDwordsUsed;
    }
    if (total > 0xFFFFFF) return MFALSE;
    MUINT32* p = DrawRoutines::OpenDataBlock(*this, total == 0 ? 1 : static_cast<MUINT32>(total), &oBatchData);
    if (p == nullptr) return MFALSE;
    // Zeroing is required, not just tidy: 16-bit indices are ORed into their dwords, and the
    // padding between records is never written.
    memset(p, 0, 4 * (total == 0 ? 1 : total));
    for (MUINT32 i = 0; i < uiSubDrawCount; ++i) {
        const MUINT32 size = r[i].uiIndexSize != 0 ? r[i].uiIndexSize : 2;
        // uiStart is added to a byte pointer, so it is a byte offset and not an index number.
        const MUINT8* src = d.pbIndexFirst + r[i].uiStart;
        for (MUINT32 k = 0; k < r[i].uiCount; ++k) {
            const MUINT8* at = src + MUINT64(k) * size;
            // The test is on the address where an index starts, with pbIndexLast itself allowed.
            // An index outside the range reads as 0 and the copy goes on.
            const MUINT32 v = (at >= d.pbIndexFirst && at <= d.pbIndexLast) ? ReadDrawIndex(at, size) : 0;
            if (size == 4)
                p[k] = v;
            else
                p[k / 2] |= (v & 0xFFFF) << (16 * (k & 1));
        }
        p += r[i].uiDwordsUsed;
    }
    // The sub-draws are never split, so the batch takes everything that remains.
    uiBatchCount = uiRemaining;
    return MTRUE;
}

// ---------------------------------------------------------------------------
// CPU-fetched vertices

MBOOL RsDrawPacketBuilder::CopyVertices() {
    DrawRecord& d = m_oRecord;
    // Padding counts towards N because every plane's start is scaled by N. The padded slots keep
    // the zeros of the memset.
    const MUINT32 N = uiBatchCount + uiPadding;
    const MUINT32 dwords = d.uiVertexDwords * N;
    MUINT32* block = DrawRoutines::OpenDataBlock(*this, dwords == 0 ? 1 : dwords, &oBatchData);
    if (block == nullptr) return MFALSE;
    memset(block, 0, 4 * (dwords == 0 ? 1 : dwords));
    // Stands in for a stream without data or with an address outside its window. The copy below is
    // capped at this array's 256 bytes, so the two sizes must change together.
    static const MUINT8 s_aucZero[256] = {};
    const MUINT32 restart = d.uiIndexSize == 2 ? 0xFFFF : 0xFFFFFFFFu;
    MUINT32 written = 0;
    // A fan or polygon continued from the batch before takes over its last
    // two vertices; the block's first is the fan's centre in place of the
    // first of them, which the batch's packets name as the centre.
    const bool centre = bContinuedBatch != 0 && (d.uiType == 7 || d.uiType == 8 || d.uiType == 13);
    for (MUINT32 e = 0; e < uiBatchCount; ++e) {
        // With uiFirstElement 0, a continued batch starting at 62 fetches vertices 0, 63, 64 and
        // so on.
        MUINT32 v = centre && e == 0 ? d.uiFirstElement : uiBatchStart + e;
        if (d.bRecordMode && d.uiIndexSize != 0) {
            const MUINT8* at = centre && e == 0 ? d.pbIndexData : pbIndexCursor + MUINT64(e) * d.uiIndexSize;
            v = (at >= d.pbIndexFirst && at <= d.pbIndexLast) ? ReadDrawIndex(at, d.uiIndexSize) : 0;
            // A skipped restart index does not advance written, so the following vertices close up
            // and the unused slots at the end stay zero.
            if (IsLevel6() && v == restart) continue;
            // The upper bound is exclusive: with bounds 10 and 20, index 25 becomes 19 and index 3
            // becomes 10.
            if (v < d.auiBounds[0])
                v = d.auiBounds[0];
            else if (v >= d.auiBounds[1])
                v = d.auiBounds[1] - 1;
        }
        for (MUINT32 s = 0; s < d.uiStreamCount; ++s) {
            const DrawStream& st = d.aStreams[s];
            const MUINT32 bytes = st.ElementBytes(), sd = (bytes + 3) / 4;
            // Instance 7 with divisor 3 reads element 2. A divisor of zero keeps every instance on
            // element 0.
            const MUINT64 element = st.PerInstance() ? (st.Divisor() != 0 ? d.uiInstance / st.Divisor() : 0) : v;
            // The address is formed as an integer so that it can be compared before any pointer is
            // made from it. The window limits where an element may start, both ends included.
            const uintptr_t a = reinterpret_cast<uintptr_t>(st.pbData) + element * st.Stride();
            const MUINT8* src = st.pbData != nullptr && a >= st.auWindow[0] && a <= st.auWindow[1]
                                    ? reinterpret_cast<const MUINT8*>(a)
                                    : s_aucZero;
            // With N = 10, an input offset of 4 and three dwords per element, the vertex written
            // third starts at dword 4 * 10 + 2 * 3 = 46.
            memcpy(block + st.uiInputOffset * N + written * sd, src, bytes < 256 ? bytes : 256);
        }
        if (d.bEdgeFlag) block[d.uiEdgeOffset * N + written] = kOne;
        if (d.bSystemValues) {
            MUINT32* sv = block + d.uiSystemOffset * N + 3 * written;
            sv[0] = d.bRecordMode ? v : e;
            sv[1] = PrimitiveNumber(d.uiType, e);
            sv[2] = d.uiInstance;
        }
        ++written;
    }
    // The next batch reads the indices that follow this one's (a continued
    // primitive moves the cursor back over those it takes over).
    if (d.bRecordMode && d.uiIndexSize != 0) pbIndexCursor += MUINT64(uiBatchCount) * d.uiIndexSize;
    // Subtracts no more than is left, so the unsigned count stops at zero instead of wrapping.
    uiRemaining -= uiBatchCount < uiRemaining ? uiBatchCount : uiRemaining;
    return MTRUE;
}

// Fans drawn as triangle lists: every third vertex is the fan's centre.
MBOOL RsDrawPacketBuilder::CopyVerticesStrided() {
    DrawRecord& d = m_oRecord;
    const MUINT32 N = uiBatchCount + uiPadding;
    const MUINT32 dw = d.uiVertexDwords != 0 ? d.uiVertexDwords : 1;
    MUINT32* block = DrawRoutines::OpenDataBlock(*this, dw * N == 0 ? 1 : dw * N, &oBatchData);
    if (block == nullptr) return MFALSE;
    memset(block, 0, 4 * (dw * N == 0 ? 1 : dw * N));
    for (MUINT32 e = 0; e < uiBatchCount; ++e) {
        const MUINT32 tri = e / 3, corner = e % 3;
        // Elements 0 to 5 read vertices 0, 1, 2 and 0, 2, 3 counted from uiBatchStart: corner 0 is
        // the centre, and the other two move on by one per triangle.
        const MUINT32 v = uiBatchStart + (corner == 0 ? 0 : tri + corner);
        MUINT32* out = block + e * dw;
        for (MUINT32 s = 0; s < d.uiStreamCount; ++s) {
            const DrawStream& st = d.aStreams[s];
            const uintptr_t a = reinterpret_cast<uintptr_t>(st.pbData) + MUINT64(v) * st.Stride();
            // An address outside the window is skipped, which leaves the zeros of the memset in
            // place.
            if (st.pbData != nullptr && a >= st.auWindow[0] && a <= st.auWindow[1])
                memcpy(out + st.uiInputOffset, reinterpret_cast<const MUINT8*>(a), st.ElementBytes() & ~3u);
        }
        if (d.bEdgeFlag) out[d.uiEdgeOffset] = kOne;
    }
    uiRemaining -= uiBatchCount < uiRemaining ? uiBatchCount : uiRemaining;
    return MTRUE;
}

// ---------------------------------------------------------------------------
// The CPU path

MBOOL RsDrawPacketBuilder::RunCpuVertexProgram() {
    DrawRecord& d = m_oRecord;
    RsPipeline* p = Pipeline();
    if (poCurrentOutput == nullptr || p == nullptr) return MFALSE;
    CpuVertexRun run{};
    run.poProgram = d.poSm4Program;
    run.uiMinIndex = d.uiMinIndex;
    run.uiMaxIndex = d.uiMaxIndex;
    run.uiInstance = d.uiInstance;
    run.uiIdBase = d.bRecordMode ? 0 : d.uiMinIndex;
    // Every stream's CPU pointer: client data and system memory directly,
    // video memory by locking; the stream's element starts at its offset.
    RsDrawResource* lockedStreams[VertexFetchRecord::kStreams] = {};
    RsDrawResource* lockedWords[RsContext::kUserWords] = {};
    bool outputLocked = false;
    // Too many streams must fail before the loop, which writes run.aStreams by stream number.
    bool ok = d.uiStreamCount <= CpuVertexRun::kStreams;
    for (MUINT32 s = 0; ok && s < d.uiStreamCount; ++s) {
        const DrawStream& f = d.aStreams[s];
        const MUINT32 element = f.ElementBytes() < 16 ? f.ElementBytes() : 16;
        const MUINT32 stream = f.poElement->Stream();
        if (f.pbData != nullptr) {
            // Already fetched for the CPU: elements start inside the window.
            const uintptr_t a = reinterpret_cast<uintptr_t>(f.pbData);
            const MUINT32 last = f.Stride() > element ? f.Stride() : element;
            // The readable bytes run from the element's start to the last permitted start plus one
            // stride or element, whichever is larger. From 1000 with a window ending at 1090 and a
            // stride of 12 that is 102. A start outside the window gives 0.
            const MUINT64 bytes = f.auWindow[0] <= a && a <= f.auWindow[1] ? MUINT64(f.auWindow[1] - a) + last : 0;
            run.aStreams[s] =
                CpuVertexStream{f.pbData, bytes, f.Stride(), element, stream, f.PerInstance() ? 1u : 0u, f.Divisor()};
            continue;
        }
        const MUINT8* base = static_cast<const MUINT8*>(f.ClientData());
        RsDrawResource* b = f.Buffer();
        // The binding's size holds for client data; for a buffer it is replaced by the buffer's
        // own size.
        MUINT64 bytes = f.poElement->poBinding->m_uiSize;
        if (base == nullptr && b != nullptr) {
            bytes = b->GetSize();
            if (b->GetMemoryKind() == 1) {
                base = static_cast<const MUINT8*>(b->GetSystemAddress());
            } else {
                RsDrawLock l{};
                if (b->Lock(&l) == 1 && l.pvData != nullptr) {
                    // Only streams locked here are remembered, because system memory is read
                    // through its address and needs no unlock.
                    lockedStreams[s] = b;
                    base = static_cast<const MUINT8*>(l.pvData);
                }
            }
        }
        ok = base != nullptr;
        // The element's data from its start; a start below the data reads nothing.
        const MUINT64 offset = f.Start() > 0 ? MUINT64(f.Start()) : 0;
        // A start at or past the end yields a null stream of size 0 and the run continues, while a
        // stream with no base pointer at all fails the run.
        const bool inside = f.Start() >= 0 && bytes > offset;
        run.aStreams[s] = CpuVertexStream{base != nullptr && inside ? base + offset : nullptr,
                                          inside ? bytes - offset : 0,
                                          f.Stride(),
                                          element,
                                          stream,
                                          f.PerInstance() ? 1u : 0u,
                                          f.Divisor()};
    }
    run.uiStreamCount = d.uiStreamCount;
    // The output planes: register j in plane j, each of c 16-byte vertices.
    const MUINT32 n = p->Draw().uiVertexOutputCount;
    RsDrawLock out{};
    ok = ok && n <= CpuVertexRun::kPlanes && poCurrentOutput->Lock(&out) == 1 && out.pvData != nullptr;
    outputLocked = ok;
    if (ok) {
        // Each vertex costs 16 bytes per plane plus 4, and the quotient is rounded down to a
        // multiple of 64, so 1000 would become 960. EmitOutputPasses locates the planes with the
        // same formula applied to the buffer's size, so the two must change together.
        const MUINT32 c = kOutputBufferBytes / (16 * n + 4) / 64 * 64;
        run.uiPlaneCount = n;
        // Planes that would not fit in the buffer give a capacity of 0.
        run.uiCapacity = MUINT64(16) * c * n <= poCurrentOutput->GetSize() ? c : 0;
        for (MUINT32 j = 0; j < n; ++j) run.apPlane[j] = static_cast<MUINT8*>(out.pvData) + size_t(j) * 16 * c;
    }
    // The context's user words 0 to 14: the program's constant buffers.
    RsContext* ctx = m_poHolder->Context();
    for (MUINT32 i = 0; ok && i < RsContext::kUserWords && i < CpuVertexRun::kConstantBuffers; ++i) {
        RsDrawResource* r = ctx != nullptr ? ctx->GetUserWord(i) : nullptr;
        // An unset user word leaves its constant buffer empty, whereas one that cannot be locked
        // fails the run.
        if (r == nullptr) continue;
        RsDrawLock l{};
        if (r->Lock(&l) != 1 || l.pvData == nullptr) {
            ok = false;
            break;
        }
        lockedWords[i] = r;
        run.apConstants[i] = static_cast<const GsVec4*>(l.pvData);
        run.auiConstantCount[i] = r->GetSize() / 16;
    }
    // The program runs on the CPU through the holder's hooks; a draw whose
    // program cannot run is skipped rather than drawn from stale output.
    SwShaderHooks* hooks = m_poHolder->Hooks();
    if (ok) ok = hooks != nullptr && hooks->Run(m_poHolder->Emulator(), run);
    for (RsDrawResource* r : lockedWords)
        if (r != nullptr) r->Unlock();
    for (RsDrawResource* r : lockedStreams)
        if (r != nullptr) r->Unlock();
    // The result of unlocking the output decides the return value, so a run whose output cannot be
    // unlocked counts as failed.
    const MBOOL unlocked = outputLocked ? poCurrentOutput->Unlock() : MFALSE;
    return ok ? unlocked : MFALSE;
}

// Runs the geometry stage over the vertices in poCurrentOutput and leaves the outcome in
// uiEmulationState, which tells RunOutputPasses what to draw: the vertex output (none), the
// stage's own output (ran), or nothing more (drawn).
MBOOL RsDrawPacketBuilder::PrepareEmulation() {
    GsEmulator* gs = m_poHolder->Emulator();
    uiEmulationState = kEmulationNone;
    if (gs == nullptr || !gs->HasShader() || uiEmulationRemaining == 0) {
        // Clearing the remainder ends the loop in RunOutputPasses after a single round when there
        // is no geometry stage.
        uiEmulationRemaining = 0;
        return MTRUE;
    }
    // The vertex stage's outputs lie in the planar input store, register r
    // in plane r; each feeds the geometry stage's input register r.
    RsPipeline* p = Pipeline();
    const MUINT32 n = p == nullptr ? 0 : p->Draw().uiVertexOutputCount;
    oEmulationLayout.uiCount = n < GsRegisters::kInputs ? n : GsRegisters::kInputs;
    for (MUINT32 r = 0; r < oEmulationLayout.uiCount; ++r)
        oEmulationLayout.aElements[r] = {static_cast<MUINT8>(r), {}, static_cast<MUINT16>(r << 4), 0};
    if (!gs->SetInputBuffer(poCurrentOutput) || !gs->SetInputLayout(&oEmulationLayout)) return MFALSE;
    // The output goes to the third store: never the input (the second) nor
    // the CPU processing's own output (the first).
    gs->SetOutputBuffer(apOutput[2]);
    // The remainder is passed by pointer so the run can update it; what is left makes
    // RunOutputPasses come round again.
    if (!gs->Run(m_oRecord.uiClass, &uiEmulationRemaining) || !gs->FinishRun()) return MFALSE;
    uiEmulationState = kEmulationRan;
    // Type 5 output goes through the CPU processing at once. Other types, and an output without
    // vertices, stay in the ran state and are left to EmitOutputPasses.
    if (gs->GetOutputPrimitiveType() == 5 && gs->VerticesSent() != 0) {
        if (!ProcessEmulationOutput(gs)) return MFALSE;
        uiEmulationState = kEmulationDrawn;
    }
    return MTRUE;
}

// Hands the viewports and rasterizer settings to the CPU processing. DrawCpu calls it before any
// vertex work when the draw is pre-transformed or has a geometry shader. Without a raster group
// the rasterizer part keeps its defaults.
void RsDrawPacketBuilder::TakeCpuDrawState(RsPipeline* p) {
    CpuDrawState s{};
    const GsStateBlock& g = p->oGs.oBlock;
    s.uiViewportCount = g.uiViewportCount < CpuDrawState::kViewports ? g.uiViewportCount : CpuDrawState::kViewports;
    for (MUINT32 i = 0; i < s.uiViewportCount; ++i) {
        const GsStateBlock::Viewport& v = g.aViewports[i];
        s.aViewports[i] = {v.aiRect[0], v.aiRect[1], v.aiRect[2], v.aiRect[3], v.fMinDepth, v.fMaxDepth};
    }
    if (const RasterGroup* r = p->pRaster) {
        float slope, bias;
        // Both words hold the bits of a float, so they are copied as bits; an assignment would
        // convert the integer value instead.
        memcpy(&slope, &r->uiSlopeBias, 4);
        memcpy(&bias, &r->uiDepthBias, 4);
        s.oRasterizer.uiCullMode = RasterBits::kCull.Get(r->uiRasterBits);
        // The context's depth bias is already in depth units: one unit of it.
        s.oRasterizer.bDepthBias = (slope != 0.0f || bias != 0.0f) ? 1 : 0;
        s.oRasterizer.fSlopeScaledBias = slope;
        s.oRasterizer.iDepthBias = 1;
        s.oRasterizer.fBiasUnit = bias;
        s.oRasterizer.bDepthClip = RasterBits::kClipping.Get(r->uiRasterBits);
    }
    m_oCpu.ProcessVertices(s);
}

MBOOL RsDrawPacketBuilder::ProcessEmulationOutput(GsEmulator* gs) {
    const GsModule* m = gs->CurrentModule();
    if (m == nullptr) return MFALSE;
    // The output declaration: one entry per output record, its plane being
    // the register the processing reads.
    MUINT32 decl[1 + 2 * GsRegisters::kOutputs] = {};
    // The limit matches decl, which has room for one count and two dwords per output register.
    const MUINT32 n = m->aOutputs.Size() < GsRegisters::kOutputs ? m->aOutputs.Size() : GsRegisters::kOutputs;
    decl[0] = n;
    for (MUINT32 i = 0; i < n; ++i) {
        const GsOutputRecord& o = m->aOutputs[i];
        const CpuDeclEntry e{static_cast<MUINT8>(o.uiPlane & 63),
                             0,
                             static_cast<MUINT16>((o.uiUsage & 0x3FF) << 5),
                             static_cast<MUINT8>(o.uiMask & 15),
                             {}};
        // An entry fills two dwords after the leading count, so entry 2 starts at decl[5].
        memcpy(&decl[1 + 2 * i], &e, 8);
    }
    const MUINT32 vi = gs->GetViewportIndex();
    // A geometry stage that selected no viewport uses viewport 0.
    return m_oCpu.Run(5, vi == GsEmulator::kNone ? 0 : vi, gs->VerticesSent(), gs->OutputBuffer(), decl, nullptr, 0);
}

void RsDrawPacketBuilder::PrimitiveHook() {
    if (m_poHolder != nullptr && m_poHolder->Device() != nullptr) m_poHolder->Device()->PrimitiveHook();
}

// Draws uiEmulationCount vertices from poEmulationBuffer, first pointing the output registers at
// their planes and then emitting each output pass. The callers set the buffer and the count
// beforehand; without a buffer or a count list nothing is drawn.
void RsDrawPacketBuilder::EmitOutputPasses() {
    RsPipeline* p = Pipeline();
    if (p == nullptr || poEmulationBuffer == nullptr || puiEmulationCounts == nullptr) return;
    SurfaceAddress base = kDefaultSurfaceAddress;
    if (!poEmulationBuffer->GetAddress(0, &base)) return;
    const PipelineDrawInfo& info = p->Draw();
    const MUINT32 P = info.uiOutputPassCount;
    // Each listed output register reads its plane of the store: with n
    // outputs the store holds c vertices, plane j from byte 16 c j.
    GsEmulator* gs = m_poHolder->Emulator();
    const bool streamOut = gs != nullptr && gs->HasStreamOutput();
    const MUINT32 pathCode = streamOut || m_oRecord.bPreTransform || bCpuPath ? 16 : m_oRecord.bOutputSize ? 4 : 6;
    const MUINT32 n = puiEmulationCounts[0] < kOutputRegisters ? puiEmulationCounts[0] : kOutputRegisters;
    // With 65536 bytes and n = 4 the quotient is 963, rounded down to 960 vertices, so plane 2
    // starts at byte 16 * 960 * 2 = 30720.
    const MUINT64 c = (MUINT64{poEmulationBuffer->GetSize()} / (16 * MUINT64{n} + 4)) & ~MUINT64{63};
    for (MUINT32 k = 0; k < n; ++k) {
        // The list holds its length in word 0, then two words per entry, the first carrying both
        // the register number and the class that selects the code.
        const MUINT32 e = puiEmulationCounts[1 + 2 * k];
        const MUINT32 reg = e & OutputCountBits::kRegister;
        const MUINT32 code = (e & OutputCountBits::kClassMask) == OutputCountBits::kPathClass ? pathCode : 16;
        aoOutputElement[reg] = PassElement{code, base.Plus(static_cast<MUINT32>(16 * c * reg)), 16};
        auiOutputBytes[reg] = static_cast<MUINT32>(16 * c);
    }
    SetPassSetting(PassCount(info.uiMainPassCount));
    const MUINT32 flag = m_oRecord.bFetchFlag ? kDrawFlagOn : kDrawFlagOff;
    for (MUINT32 i = 0; i < P; ++i) {
        m_poWriter->BeginPass(0, i, P);
        m_poDrawEngine->BindPassInputs(i, m_oRecord.bCpuFetch, 1, i == 0 ? 1 : 0);
        m_poDrawEngine->EmitPassStreams(m_poEngine, i, 1);
        // The store holds the batch's vertices in order from its start (a
        // hardware-indexed batch's indices name the odd triangle themselves),
        // a continued fan's from its centre.
        const MUINT32 header = m_oRecord.bFetchFlag ? MUINT32(kPacketFetchFlag) : 0u;
        // The order of these cases matters: a single odd triangle comes before the fan, and the
        // fan applies only while no geometry stage has run, since after one the buffer holds that
        // stage's output instead of the fan.
        if (bOddTriangle != 0 && uiEmulationCount == 3 && !HwIndexed())
            OddStripTriangle(0, header);
        else if (bStoreFan != 0 && uiEmulationState == kEmulationNone)
            ContinuedFan(0, uiStoreFanStart, uiEmulationCount, header);
        else if (oRoutines.pfnOutput != nullptr)
            oRoutines.pfnOutput(*this, 1, i, i + 1 == P, uiEmulationCount, flag);
        m_poWriter->EndPass(i, P);
    }
}

// Each round prepares the geometry stage, reserves command space, chooses the vertex source and
// emits the passes, until no input remains. A failed preparation returns at once; a failed
// reservation skips that round's drawing and is reported at the end.
MBOOL RsDrawPacketBuilder::RunOutputPasses(MUINT32 bFirst, MUINT32 bBounded) {
    RsPipeline* p = Pipeline();
    if (p == nullptr) return MFALSE;
    const PipelineDrawInfo& info = p->Draw();
    GsEmulator* gs = m_poHolder->Emulator();
    const bool geometry = gs != nullptr && gs->HasShader();
    if (bFirst) {
        uiDrawFlag = info.uiOutputMode != 3 ? 1 : 0;
        if (info.bPreTransform || geometry) {
            ++uiOpenedPasses;
            if (poCurrentOutput != nullptr) poCurrentOutput->NotifyUse(kUseEndKeep);
        }
    }
    VertexFetchRecord* f = m_poDrawEngine->VertexFetch();
    // Output passes whose state finds no room in a command buffer are not
    // drawn, and the draw fails: it is not reported as drawn.
    bool reserved = true;
    do {
        if (!PrepareEmulation()) return MFALSE;
        bool draw = true;
        if (info.uiOutputPassCount != 0 && info.uiOutputMode != 3 && !info.bPreTransform) {
            SetPassSetting(PassCount(info.uiOutputPassCount));
            draw = Reserve(auiStateSize[2], auiStateSize[3],
                           info.apOutputProgram[0] != nullptr ? info.apOutputProgram[0]->uiProgramWord : 0);
            // Accumulated over the rounds, so a later success cannot hide an earlier refusal.
            reserved &= draw;
        }
        const MUINT32 hi = bBounded ? uiCapacity : 0x7FFFFFFF;
        // The block is marked dirty only when a value changes, so repeated rounds with the same
        // limit do not cause it to be emitted again.
        if (f->oPart.uiReg19 != 0 || f->oPart.uiReg18 != hi) {
            f->oPart.uiReg19 = 0;
            f->oPart.uiReg18 = hi;
            f->oPart.uiDirty |= B5::Flag(B5::kContext);
        }
        if (uiEmulationState == kEmulationDrawn) {
            draw = false;  // drawn in batches by the CPU processing
        } else if (uiEmulationState == kEmulationRan) {
            // Points and lines of the geometry stage are drawn as they are.
            const OutputPassProgram* o = gs->HasStreamOutput() && info.apOutputProgram[1] != nullptr
                                             ? info.apOutputProgram[1]
                                             : info.apOutputProgram[0];
            puiEmulationCounts = o != nullptr ? o->puiCountList : nullptr;
            poEmulationBuffer = gs->OutputBuffer();
            uiEmulationCount = gs->VerticesSent();
        } else {
            // No geometry output exists in this case, so the vertex stage's store and uiProcessed
            // are used.
            puiEmulationCounts = info.apOutputProgram[0] != nullptr ? info.apOutputProgram[0]->puiCountList : nullptr;
            poEmulationBuffer = poCurrentOutput;
            uiEmulationCount = uiProcessed;
        }
        if (draw && !info.bPreTransform) EmitOutputPasses();
        if (uiEmulationRemaining != 0) {
            uiDrawFlag = 1;
            if (info.bPreTransform || geometry) ++uiOpenedPasses;
        }
    } while (uiEmulationRemaining != 0);
    return reserved ? MTRUE : MFALSE;
}

// Draws a buffer supplied by the caller through the ordinary output passes. It does not set
// puiEmulationCounts, and EmitOutputPasses draws nothing without that list. If no command space
// can be reserved it returns without counting a closed draw.
void RsDrawPacketBuilder::FlushEmulationOutput(RsDrawResource* poBuffer, MUINT32 uiCount) {
    poEmulationBuffer = poBuffer;
    uiEmulationCount = uiCount;
    RsPipeline* p = Pipeline();
    if (p == nullptr) return;
    const PipelineDrawInfo& info = p->Draw();
    SetPassSetting(PassCount(info.uiOutputPassCount));
    if (!Reserve(auiStateSize[2], auiStateSize[3],
                 info.apOutputProgram[0] != nullptr ? info.apOutputProgram[0]->uiProgramWord : 0))
        return;
    EmitOutputPasses();
    uiClosedDraws += 2;
}

// Runs the vertex program on the CPU into a store, then draws from that store through
// RunOutputPasses. Output state, routines and stream output mappings must be in place before the
// program runs, and the completion work at the end is reached only if every step succeeded.
void RsDrawPacketBuilder::DrawCpu() {
    DrawRecord& d = m_oRecord;
    RsPipeline* p = Pipeline();
    if (p == nullptr) return;
    const MUINT32 t = d.uiType;
    // Too few vertices for one primitive ends the draw before any resource is opened: two vertices
    // of type 5 or 6 draw nothing.
    const MUINT32 need = (t == 5 || t == 6) ? 3 : (t == 2 || t == 3) ? 2 : 1;
    if (d.uiCount < need) return;
    GsEmulator* gs = m_poHolder->Emulator();
    const bool geometry = gs != nullptr && gs->HasShader();
    if (d.bPreTransform || geometry) TakeCpuDrawState(p);
    bCpuPath = 1;
    auiSubDrawExtra[0] = auiSubDrawExtra[1] = 0;
    // A draw that needs further processing puts its vertices in the second store, from which the
    // geometry stage reads while it writes the third. Otherwise the output passes read the first
    // store directly.
    poCurrentOutput = (geometry || d.bPreTransform) ? apOutput[1] : apOutput[0];
    BeginExtraResources();
    CountOutputPassState(0);
    SelectRoutines(1);
    if (gs != nullptr) {
        gs->MapStreamOutputBuffers(t);
    }
    // Every return after BeginExtraResources has to go through this, or the stream output buffers
    // stay mapped and the extra resources open.
    auto end = [&]() {
        if (gs != nullptr) gs->UnmapStreamOutputBuffers();
        EndExtraResources();
    };
    const PipelineDrawInfo& info = p->Draw();
    if (info.uiVertexOutputCount != 0 && !RunCpuVertexProgram()) {
        end();
        return;
    }
    // Indices are needed only when the output passes draw the vertex store directly. The batch
    // fields are set to cover the whole draw, because no batch splitting has filled them on this
    // path.
    if (d.bRecordMode && !(geometry || d.bPreTransform)) {
        // The indices, rebased by the minimum index.
        uiBatchCount = d.uiCount;
        uiPadding = 0;
        pbIndexCursor = d.pbIndexData;
        if (!DrawRoutines::IndexCopy16(*this)) {
            end();
            return;
        }
    }
    // The range is inclusive: minimum 10 and maximum 19 leave 10 vertices to process. uiProcessed
    // counts the draw's elements instead, so 12 indices over those vertices give 12.
    uiEmulationRemaining = d.uiMaxIndex - d.uiMinIndex + 1;
    uiProcessed = d.uiCount;
    // A failure here skips the closed-draw count and the stamp, so the draw is not recorded as
    // finished.
    if (!RunOutputPasses(0, 0)) {
        end();
        return;
    }
    if (!d.bPreTransform) uiClosedDraws += 2;
    end();
    StampAfterDraw(p);
    SetPassSetting(1);
}
