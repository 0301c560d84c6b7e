// The execution half of a draw: the draw record filled from the bound
// context's records and the current pipeline, every fetch checked against
// the buffers it reads, and the draw handed to its path.
#include <string.h>

#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Draw/RsDrawEngine.h"
#include "shader/program/ShaderStore.h"
#include "shader/sw/GsEmulator.h"

namespace B5 = Group5Blocks;

namespace {

// Carries out the draw that validation prepared. Execute rebuilds the draw record from the inputs
// and the current pipeline, locates the index data, checks or maps the vertex streams, and then
// calls the builder's hardware or CPU draw between two shadow copies of the targets. The steps
// share the builder's draw record, in which out-of-range fetches are flagged rather than failed.
// Index and stream uses begun on the way must be ended on each exit, early failures included.
constexpr MUINT32 kSaturated = 0x7FFFFFFF;
constexpr MUINT32 kZeroIndex = 0;  // stands in for missing index data

MUINT64 BufferSize(const DrawStream& s) { return VertexFetchRecord::ReadableBytes(*s.poElement); }

// A stream's window emptied: it reads nothing.
void EmptyWindow(DrawStream& s) {
    // The low bound lies above the high one, so no position can satisfy both comparisons. Adding
    // the same base address to both later keeps the window empty.
    s.auWindow[0] = 1;
    s.auWindow[1] = 0;
}

}  // namespace

// Finds the CPU address of the index data and the first and last places an index may be read from.
// A lock taken here outlives the call: *pbLocked tells Execute to release it, even when this
// function returns MFALSE.
MBOOL RsDrawEngine::LocateIndexData(bool* pbLocked) {
    DrawRecord& d = *m_poBuilder->GetDrawRecord();
    StreamBinding& index = m_poFetch->oIndex;
    *pbLocked = false;
    index.Sync(kUseBegin);
    const MUINT8* ptr = nullptr;
    MUINT64 length = index.m_uiSize;
    if (index.m_uiType == 1) {
        ptr = static_cast<const MUINT8*>(index.m_pClientData);
        // Client index data may be read beyond the binding's size by its extent.
        length += index.m_uiExtent;
    } else if (index.m_poBuffer != nullptr) {
        RsDrawLock lock{};
        if (index.m_poBuffer->Lock(&lock) == 1 && lock.pvData != nullptr) {
            ptr = static_cast<const MUINT8*>(lock.pvData);
            *pbLocked = true;
        }
    }
    // A draw by ranges reads no indices, so missing index data is no failure for it.
    if (!d.bRecordMode) return MTRUE;
    if (ptr == nullptr) {
        if (!IsLevel6()) return MFALSE;
        static const MUINT32 s_uiZero = kZeroIndex;
        d.pbIndexData = d.pbIndexFirst = d.pbIndexLast = reinterpret_cast<const MUINT8*>(&s_uiZero);
        d.uiIndexSize = 0;
        return MTRUE;
    }
    if (length > kSaturated) length = kSaturated;
    const MUINT32 size = d.uiIndexSize;
    d.pbIndexFirst = ptr;
    // The last address at which a whole index still fits: 12 bytes of two-byte indices end at ptr
    // + 10.
    d.pbIndexLast = ptr + length - size;
    const MUINT64 needed = MUINT64(m_poDrawSetup->IndexCount()) * size;
    if (length < m_poDrawSetup->IndexByteMinimum() || length < needed || length < size) {
        d.bOutOfRange = 1;
        // First above last makes each index address fall outside the limits, as an emptied window
        // does for a stream.
        d.pbIndexFirst = ptr + 1;
        d.pbIndexLast = ptr;
    }
    d.pbIndexData = ptr + m_poDrawSetup->StartOffset();
    return MTRUE;
}

// Level-6 fetch checks: every stream's valid window, then the vertices or
// indices the draw reads. Out-of-range fetches flag the record and empty the
// stream's window; they never fail the draw. A stream's offset word is its
// element's start: where vertex 0 lies in its data; vertices at negative
// bytes lie outside it.
MBOOL RsDrawEngine::CheckFetchRanges(MUINT32 N) {
    DrawRecord& d = *m_poBuilder->GetDrawRecord();
    const MINT64 base = m_poDrawSetup->BaseVertex();
    for (MUINT32 i = 0; i < d.uiStreamCount; ++i) {
        DrawStream& s = d.aStreams[i];
        const MUINT64 size = BufferSize(s), stride = s.Stride();
        // The last byte at which a whole stride still fits: 100 bytes with a stride of 16 give 84.
        // A buffer smaller than one stride gives 0 and is caught by the stride test below.
        const MUINT64 end = size >= stride ? size - stride : 0;
        const MINT64 offset = s.Start();
        s.auWindow[0] = static_cast<uintptr_t>(offset > 0 ? offset : 0);
        s.auWindow[1] = static_cast<uintptr_t>(end);
        const MUINT64 start =
            s.PerInstance() ? stride * m_poDrawSetup->StartInstance() : stride * MUINT64(base > 0 ? base : 0);
        if (stride > size || offset > MINT64(end) || start > end) {
            d.bOutOfRange = 1;
            EmptyWindow(s);
        }
    }
    // The scan below is pointless once a stream is unusable. The result goes back through
    // bOutOfRange, as this function returns MTRUE on each path.
    if (d.bOutOfRange) return MTRUE;
    // Where vertex v of a stream lies, and whether that is inside its window.
    const auto inside = [](const DrawStream& s, MINT64 v) {
        const MINT64 at = v * s.Stride() + s.Start();
        return at >= 0 && MUINT64(at) >= s.auWindow[0] && MUINT64(at) <= s.auWindow[1];
    };
    if (!d.bRecordMode) {
        d.uiMinIndex = 0;
        d.uiMaxIndex = N - 1;
        for (MUINT32 i = 0; i < d.uiStreamCount; ++i) {
            DrawStream& s = d.aStreams[i];
            if (s.PerInstance() || s.Stride() == 0) continue;
            // Without indices the positions only grow, so testing the last vertex is enough. With
            // N 4 and base vertex 2 that is vertex 5, at byte 80 for a stride of 16 and start 0; a
            // 96-byte buffer just holds it. Execute has ruled out N of 0, which would wrap in N -
            // 1 above.
            if (!inside(s, MINT64(N) + base - 1)) {
                d.bOutOfRange = 1;
                EmptyWindow(s);
                return MTRUE;
            }
        }
        return MTRUE;
    }
    // Reversed limits mean that no index has been seen. They stay so when no stream needs the
    // index scan, and ChooseCpuPath then declines the draw.
    d.uiMinIndex = 0xFFFFFFFFu;
    d.uiMaxIndex = 0;
    const MUINT32 size = d.uiIndexSize;
    if (size != 0 && d.pbIndexData + MUINT64(size) * (N - 1) > d.pbIndexLast) d.bOutOfRange = 1;
    const MUINT32 restart = size == 2 ? 0xFFFF : 0xFFFFFFFFu;
    for (MUINT32 i = 0; i < d.uiStreamCount && !d.bOutOfRange; ++i) {
        DrawStream& s = d.aStreams[i];
        if (s.Stride() == 0) continue;
        if (s.PerInstance()) {
            // The position read by the last instance. Ten instances with divisor 4 advance two
            // steps; with stride 16, start 8 and start instance 1 that is 32 + 8 + 16 = 56. A
            // divisor of 0 does not advance at all.
            const MINT64 reach =
                MINT64(s.Divisor() != 0 ? MUINT64(d.uiInstanceCount - 1) / s.Divisor() : 0) * s.Stride() + s.Start() +
                MINT64(s.Stride()) * m_poDrawSetup->StartInstance();
            if (reach < 0 || MUINT64(reach) > s.auWindow[1]) d.bOutOfRange = 1;
        } else {
            for (MUINT32 k = 0; k < N && size != 0; ++k) {
                const MUINT8* p = d.pbIndexData + MUINT64(k) * size;
                if (p < d.pbIndexFirst || p > d.pbIndexLast) {
                    d.bOutOfRange = 1;
                    break;
                }
                const MUINT32 x = ReadDrawIndex(p, size);
                // A restart index names no vertex, so it is kept out of the limits and of the
                // window test; taken as a vertex it would push the maximum far out of range.
                if (x == restart) {
                    d.bRestartSeen = 1;
                    continue;
                }
                // The base vertex is added in 64 bits so that a negative sum shows as such. The
                // minimum and maximum below hold the raw indices, without the base.
                const MINT64 v = MINT64(x) + base;
                if (v < 0) {
                    d.bOutOfRange = 1;
                    break;
                }
                if (x < d.uiMinIndex) d.uiMinIndex = x;
                if (x > d.uiMaxIndex) d.uiMaxIndex = x;
                if (!inside(s, v)) {
                    d.bOutOfRange = 1;
                    break;
                }
            }
        }
        if (d.bOutOfRange) EmptyWindow(s);
    }
    return MTRUE;
}

// CPU fetch: every stream gets a CPU pointer; the windows become addresses.
MBOOL RsDrawEngine::PrepareCpuFetch(MUINT32 N) {
    DrawRecord& d = *m_poBuilder->GetDrawRecord();
    MUINT32 dwords = 0;
    for (MUINT32 i = 0; i < d.uiStreamCount; ++i) {
        DrawStream& s = d.aStreams[i];
        const MUINT8* ptr = static_cast<const MUINT8*>(s.ClientData());
        RsDrawResource* b = s.Buffer();
        if (ptr == nullptr && b != nullptr) {
            if (b->GetMemoryKind() == 1) {
                ptr = static_cast<const MUINT8*>(b->GetSystemAddress());
            } else {
                RsDrawLock lock{};
                if (b->Lock(&lock) == 1) {
                    ptr = static_cast<const MUINT8*>(lock.pvData);
                    // Tells EndStreamUse which buffers to unlock, also when a later stream fails
                    // and only some of them have been locked.
                    s.bLocked = 1;
                }
            }
        }
        if (ptr == nullptr) return MFALSE;
        const MUINT64 size = BufferSize(s);
        const uintptr_t base = reinterpret_cast<uintptr_t>(ptr);
        if (IsLevel6()) {
            // At level 6 CheckFetchRanges has set the windows as byte offsets, so the address is
            // added. Below level 6 that check does not run and the window is built here from the
            // buffer's size.
            s.auWindow[0] += base;
            s.auWindow[1] += base;
        } else {
            s.auWindow[0] = base;
            s.auWindow[1] = base + (size >= s.Stride() ? size - s.Stride() : 0);
            // A range draw below level 6 fails when its last vertex starts beyond the window. A
            // 64-byte buffer with stride 16 has its last start at 48, so N of 5, reaching byte 64,
            // is turned down.
            if (!d.bRecordMode && N != 0 &&
                MINT64(base) + MINT64(N - 1) * s.Stride() + s.Start() > MINT64(s.auWindow[1]))
                return MFALSE;
        }
        s.pbData = reinterpret_cast<const MUINT8*>(base + static_cast<uintptr_t>(s.Start()));
        s.uiInputOffset = dwords;
        // Elements are packed in whole dwords: sizes of 12, 6 and 4 bytes get offsets 0, 3 and 5,
        // six dwords in total.
        dwords += (s.ElementBytes() + 3) / 4;
    }
    // A fan of n vertices becomes n - 2 separate triangles, so 5 vertices give 9. The range checks
    // use N, which Execute worked out from the count before this change.
    if (m_poFetch->abAssemblyFlag[0] != 0 && d.uiCount >= 2) d.uiCount = d.uiCount * 3 - 6;
    d.uiInputDwords = dwords;
    return MTRUE;
}

// Ends what Execute began for the streams: unlocks after CPU fetch, or the closing use notice
// otherwise. bCpuFetch must be the value the uses began with, or locks would stay held.
void RsDrawEngine::EndStreamUse(bool bCpuFetch) {
    DrawRecord& d = *m_poBuilder->GetDrawRecord();
    for (MUINT32 i = 0; i < d.uiStreamCount; ++i) {
        DrawStream& s = d.aStreams[i];
        RsDrawResource* b = s.Buffer();
        if (b == nullptr) continue;
        if (bCpuFetch) {
            if (s.bLocked) b->Unlock();
            s.bLocked = 0;
        } else {
            b->NotifyUse(kUseEnd);
        }
    }
}

void RsDrawEngine::ShadowTargets(RsPipeline* p, bool bBefore) {
    const PipelineDrawInfo& info = p->Draw();
    for (MUINT32 i = 0; i < 9; ++i) {
        // Slots 0 to 7 are targets picked by their bit in the mask, and slot 8 is the shadowed
        // depth. A mask of 5 picks targets 0 and 2.
        RsDrawResource* t =
            i < 8 ? ((info.ucShadowMask & (1u << i)) ? p->pMain->apTarget[i] : nullptr) : info.poShadowDepth;
        if (t == nullptr) continue;
        const MINT32 box[4] = {0, 0, static_cast<MINT32>(t->GetWidth()), static_cast<MINT32>(t->GetHeight())};
        if (bBefore) {
            t->GetShadowHandle();
            t->SetAccessState(1);
            t->CopyToShadow(box);
        } else {
            t->CopyFromShadow(box);
            t->SetAccessState(3);
        }
    }
}

// Whether the CPU path may draw this draw (it needs a parsed program).
MBOOL RsDrawEngine::ChooseCpuPath(RsPipeline* p, bool* pbRun) {
    DrawRecord& d = *m_poBuilder->GetDrawRecord();
    const PipelineDrawInfo& info = p->Draw();
    *pbRun = false;
    const MUINT32 n = info.uiVertexOutputCount;
    // The division rounds down to whole vertices before the factor of 64: four outputs give 8192 /
    // 68 = 120, so the limit is 7680 elements.
    const MUINT64 limit = 64 * MUINT64(8192 / (16 * n + 4));
    const bool gs = m_poHolder->Emulator() != nullptr && m_poHolder->Emulator()->HasShader();
    MUINT64 elements = d.uiCount;
    // Here the size is the span of indices, not their number: three indices between 10 and 1000
    // count as 991. A reversed minimum and maximum would wrap, but the next test declines that
    // case.
    if (d.bRecordMode && !gs && !info.bPreTransform) elements = MUINT64(d.uiMaxIndex) - d.uiMinIndex + 1;
    if (d.uiMinIndex > d.uiMaxIndex || d.bInstancing || d.uiInstanceCount != 1 || (d.uiWord0 & 0x100100) ||
        (info.uiOutputPassFlags & 8) || d.bRestartSeen || elements > limit)
        return MTRUE;
    if (d.poSm4Program == nullptr) {
        bool found = false;
        NotifierC* o = m_poHolder->Store() != nullptr
                           ? m_poHolder->Store()->FindVertexProgram(p->pVertex->uiProgram, &found)
                           : nullptr;
        Sm4Program* s = MNew<Sm4Program>();
        if (s == nullptr || o == nullptr || !s->Parse(o->puiTokens, o->uiTokenBytes)) {
            delete s;
            return MTRUE;
        }
        // Kept in the pipeline's draw info so that later draws skip the parse; Execute copies it
        // into each new draw record. A failed parse stores nothing and is tried again next time.
        p->Draw().poSm4Program = s;
        d.poSm4Program = s;
    }
    *pbRun = true;
    return MTRUE;
}

MBOOL RsDrawEngine::Execute() {
    RsPipeline* p = m_poCurrent;
    if (p == nullptr) return MFALSE;
    PipelineDrawInfo& info = p->Draw();
    if (info.bUnusable) {
        // An unusable pipeline is dropped as current, and the draw counts as done although nothing
        // is drawn.
        ForgetCurrent();
        return MTRUE;
    }
    VertexFetchRecord& f = *m_poFetch;
    const bool level6 = IsLevel6();
    if (f.uiElementCount == 0 && !level6) return MFALSE;

    // The record, keeping the draw inputs.
    DrawRecord& d = *m_poBuilder->GetDrawRecord();
    {
        // The record is reset so that no result of the last draw, such as flags, windows or
        // limits, carries over. A new field filled by SetRecordInputs or SetRangeInputs must be
        // copied back here, or it is lost before it is used.
        DrawRecord in = d;
        d = DrawRecord{};
        d.uiCount = in.uiCount;
        d.pvSubDraws = in.pvSubDraws;
        d.uiSubDrawCount = in.uiSubDrawCount;
        d.uiListMode = in.uiListMode;
        d.bTypeChanged = in.bTypeChanged;
        d.bContiguous = in.bContiguous;
        d.uiStoredType = in.uiStoredType;
        d.uiFirstElement = in.uiFirstElement;
        d.uiWord0 = in.uiWord0;
    }
    d.uiStreamCount = f.uiElementCount;
    for (MUINT32 i = 0; i < d.uiStreamCount; ++i)
        d.aStreams[i] = DrawStream{&f.aElements[i], {0, 0}, nullptr, 0, 0, kDefaultSurfaceAddress};
    d.uiIndexSize = f.oIndex.m_uiStride & 7;
    d.uiFirstPass = info.apOutputProgram[0] != nullptr ? info.uiOutputPassCount : 0;
    d.uiPassCount = info.uiMainPassCount;
    d.uiType = m_poDrawSetup->uiPrimitiveType & 15;
    d.uiClass = m_poDrawSetup->uiProgramPrimitiveType & 15;
    d.bRecordMode = m_uiRecordMode;
    d.bFetchFlag = f.uiFetchMode & 1;
    d.bFanConversion = f.abAssemblyFlag[0];

    // Instancing.
    d.uiFirstInstance = 0;
    if (level6) {
        d.uiInstanceCount = m_poDrawSetup->InstanceCount();
        for (MUINT32 i = 0; i < d.uiStreamCount; ++i) d.bInstancing |= d.aStreams[i].PerInstance() ? 1 : 0;
    } else {
        d.uiInstanceCount = 1;
        // Below level 6, stream 0 decides instancing for the whole draw: bit 30 of its frequency
        // turns it on and the low 30 bits are the count, so 0x40000005 means five instances.
        const MUINT32 freq = d.uiStreamCount != 0 ? d.aStreams[0].Frequency() : 0;
        bool qualifies = m_poHolder->Level() >= 6 ||
                         ((m_poHolder->Level() == 5 || m_poHolder->Extended()) ? p->pVertex->uiShader != 0 : false);
        if (!qualifies && (p->pVertex->uiShader & 1) && m_poHolder->Store() != nullptr) {
            bool found = false;
            qualifies = m_poHolder->Store()->FindShaderObject(p->pVertex->uiShader, &found) != nullptr;
        }
        if (info.uiTransformedPosition == 0 && (freq & (1u << 30)) && qualifies) {
            d.bInstancing = 1;
            d.uiInstanceCount = freq & 0x3FFFFFFF;
        }
    }

    bool locked = false;
    // The index binding's use ends, and the lock taken for CPU reads goes.
    const auto endIndexUse = [&]() {
        if (f.oIndex.m_poBuffer == nullptr) return;
        f.oIndex.Sync(kUseEnd);
        if (locked) f.oIndex.m_poBuffer->Unlock();
    };
    // Ends the index use only. A failure after the streams' use has begun must call EndStreamUse
    // first.
    auto fail = [&]() -> MBOOL {
        endIndexUse();
        return MFALSE;
    };
    if (!LocateIndexData(&locked)) return fail();

    d.bSystemValues = ((info.uiMainFlags | info.uiOutputPassFlags) >> 3) & 1;
    d.bStreamOutput = m_poDrawSetup->Flag(4) && !(info.bGeometryActive && info.uiGeometryOutputTarget != 0);

    const MUINT32 N = d.uiCount + m_poDrawSetup->StartWord();
    if (level6) {
        // Both counts are reduced by one in CheckFetchRanges, so a zero would wrap to a huge
        // reach.
        if (N == 0 || d.uiInstanceCount == 0) return fail();
        CheckFetchRanges(N);
    }

    d.bCpuFetch = (f.bCpuData | f.abAssemblyFlag[0]) != 0 || (d.uiWord0 & 0x180100) != 0 ||
                  (d.bRecordMode && d.uiIndexSize == 0) || d.uiClass == 12;
    if (d.bCpuFetch) {
        if (!PrepareCpuFetch(N)) {
            EndStreamUse(true);
            return fail();
        }
    } else {
        for (MUINT32 i = 0; i < d.uiStreamCount; ++i)
            if (RsDrawResource* b = d.aStreams[i].Buffer()) b->NotifyUse(kUseBegin);
    }

    const MUINT32 tableFlags = p->PixelPasses().uiTableFlags;
    d.bEdgeFlag = (tableFlags & PixelPassTable::kEdgeFlag) != 0;
    // The extra values follow the stream inputs. With six input dwords and an edge flag, the flag
    // sits at 6, the three system values start at 7 and a vertex takes 10 dwords. Without the flag
    // the system values start at 6.
    d.uiEdgeOffset = d.uiInputDwords;
    d.uiSystemOffset = d.uiInputDwords + (d.bEdgeFlag ? 1 : 0);
    d.uiVertexDwords = d.uiSystemOffset + (d.bSystemValues ? 3 : 0);
    d.bOutputSize = (tableFlags & PixelPassTable::kOutputSize) || (info.uiMainFlags & (1u << 5));

    if (level6) {
        d.auiBounds[0] = 0;
        d.auiBounds[1] = 0x7FFFFFFF;
    } else {
        d.auiBounds[0] = f.uiLowest;
        d.auiBounds[1] = f.uiHighest;
    }
    // The index bounds matter only for an indexed draw fetched by the hardware; other draws get
    // the full range. The registers are marked dirty only on a change, which spares an emission
    // when consecutive draws share their bounds.
    const bool open = !d.bRecordMode || d.bCpuFetch;
    const MUINT32 lo = open ? 0 : d.auiBounds[0], hi = open ? 0x7FFFFFFF : d.auiBounds[1];
    if (f.oPart.uiReg19 != lo || f.oPart.uiReg18 != hi) {
        f.oPart.uiReg19 = lo;
        f.oPart.uiReg18 = hi;
        f.oPart.uiDirty |= B5::Flag(B5::kContext);
    }

    d.uiPassLimit = p->VertexPasses().Limit();
    d.uiFirstLimit = p->VertexPasses().auiLimit[0];
    d.uiOutputWord = p->pPixel->aucModeBytes[0];
    d.apOutputProgram[0] = info.apOutputProgram[0];
    d.apOutputProgram[1] = info.apOutputProgram[1];
    d.pvDrawConstants = info.pvDrawConstants;
    // Mode 0 gives 1, mode 1 gives 3, mode 2 gives 5 and mode 3 gives 0.
    d.uiOutputModeBits =
        (info.uiOutputMode != 3 ? 1 : 0) | (info.uiOutputMode == 1 ? 2 : 0) | (info.uiOutputMode == 2 ? 4 : 0);
    d.bPreTransform = info.bPreTransform;
    d.bLargeVertexStore = m_poHolder->Store() != nullptr && m_poHolder->Store()->VertexShaderCount() >= 256;
    d.poSm4Program = info.poSm4Program;

    // Multi-pass programs beyond the pass tables' limits.
    const MUINT32 kLimitBits = 0x1FF8000;
    if ((info.uiMainPassCount >= 2 && p->VertexPasses().auiLimit[0] <= 2 && info.bHasMainProgram &&
         (info.uiMainFlags & kLimitBits)) ||
        (info.uiOutputPassCount >= 2 && d.uiPassLimit <= 2 && info.apOutputProgram[0] != nullptr &&
         (info.apOutputProgram[0]->uiFlags & kLimitBits))) {
        EndStreamUse(d.bCpuFetch);
        return fail();
    }

    // The last early return lies above this line, so each copy to the shadows is matched by the
    // copy back after the draw.
    ShadowTargets(p, true);
    if (m_poHolder->ConfigWord(RsDeviceConfig::kExtraState) == 0) {
        MUINT64 latest = 0;
        // Keeps the highest tag among the pipeline's resources: tags 5, 9 and 7 store 9, and a
        // pipeline without resources stores 0.
        for (const RsPipeline::ReferencedResource& e : p->oResources) {
            const MUINT64 t = e.poResource->GetTagValue(1);
            if (t > latest) latest = t;
        }
        p->ullLatestTag = latest;
    }
    MBOOL result = MTRUE;
    if (!info.bCpuVertex) {
        result = m_poBuilder->DrawHardware();
    } else {
        bool run = false;
        ChooseCpuPath(p, &run);
        if (run) m_poBuilder->DrawCpu();
    }
    ShadowTargets(p, false);
    // The uses end after the draw has been built and the targets copied back, and they end for a
    // failed hardware draw as well; its result is returned only afterwards.
    endIndexUse();
    EndStreamUse(d.bCpuFetch);
    return result;
}
