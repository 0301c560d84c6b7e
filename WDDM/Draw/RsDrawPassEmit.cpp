// Per-pass state, vertex inputs, primitive setup packets and the stream-
// output binding of the draw engine.
#include <string.h>

#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Draw/RsDrawEngine.h"
#include "WDDM/RsCommandStream.h"
#include "WDDM/RsStateEmitter.h"

namespace B1 = Group1Blocks;
namespace B4 = Group4Blocks;
namespace B5 = Group5Blocks;
namespace B6 = Group6Blocks;
namespace B9 = ProgramBlocks;

namespace {

struct TypeRow {
    MUINT8 uiRasterClass;
    MUINT8 uiSecondClass;
    MUINT8 uiSetupMode;
};
// Hardware primitive types 0-14 (type 8's second class depends on the fill mode).
constexpr TypeRow kTypes[15] = {
    {0, 0, 97}, {0, 0, 97}, {1, 1, 101}, {2, 2, 101}, {2, 2, 101}, {3, 3, 98},   {4, 4, 98},  {5, 5, 98},
    {5, 3, 98}, {6, 6, 98}, {7, 7, 98},  {1, 1, 101}, {3, 3, 98},  {13, 13, 98}, {1, 1, 103},
};

// Serial differences: one step takes the changes, any other the whole.
template <class Part>
void Advance(Part& p, MUINT32 uiLast) {
    const MUINT32 d = p.uiCacheStamp - uiLast;
    if (d == 1)
        p.uiDirty |= p.uiChanged;
    else if (d != 0)
        p.uiDirty |= p.uiInUse;
}

MUINT32 Mode(bool bWide, bool bLastPixel) { return bWide ? (bLastPixel ? 103 : 102) : (bLastPixel ? 101 : 100); }

}  // namespace

void RsDrawEngine::EmitPassState(MUINT32 uiPass, MUINT32 uiArgument) {
    RsPipeline* p = m_poCurrent;
    if (p == nullptr || uiPass >= p->PassRoom()) return;
    VertexPassRecord& vp = p->VertexPasses().aRecords[uiPass];
    HwStateGroup6& vs = vp.oVertexStage;
    PixelPassRecord& pp = p->PixelPasses().aRecords[uiPass];
    vp.oRecord.uiDirty |= VertexPassRecord::kChanged;
    vp.uiElementCount = pp.uiElementCount;
    Advance(vs, m_auiLastSerial[0]);
    const MUINT32 d = vp.oRecord.uiCacheStamp - m_auiLastSerial[1];
    Advance(vp.oRecord, m_auiLastSerial[1]);
    for (MUINT32 u = 0; u < vp.oRecord.uiUnitCount && u < VertexPassRecord::kUnits; ++u) {
        HwStateGroup2& a = vp.aA[u].oPart;
        if (d == 1)
            a.uiDirty |= a.uiChanged;
        else if (d != 0)
            a.uiDirty |= a.uiInUse;
    }
    for (MUINT32 u = 0; u < vp.oRecord.uiAuxUnitCount && u < VertexPassRecord::kUnits; ++u) {
        HwStateGroup3& b = vp.aB[u].oPart;
        if (d == 1)
            b.uiDirty |= b.uiChanged;
        else if (d != 0)
            b.uiDirty |= b.uiInUse;
    }
    const MUINT32 dp = pp.oPart.uiSpare - m_auiLastSerial[2];
    if (dp == 1)
        pp.oPart.uiDirty |= pp.oPart.uiChanged;
    else if (dp != 0)
        pp.oPart.uiDirty |= pp.oPart.uiInUse;
    if (pp.oPart.uiDirty & B9::Flag(B9::kConstantSlots)) pp.TakePending();
    const PipelineDrawInfo& info = p->Draw();
    m_poFetch->uiSelector = uiPass < info.uiOutputPassCount ? m_poFetch->uiOutputSelector : m_poFetch->uiMainSelector;
    m_poFetch->aucSelectorBytes[0] |= 2;
    m_poFetch->aucSelectorBytes[8] |= 2;
    PointStateRecord(p, uiPass);
    p->oState.uiKind = 0;
    m_auiLastSerial[0] = vs.uiCacheStamp;
    m_auiLastSerial[1] = vp.oRecord.uiCacheStamp;
    m_auiLastSerial[2] = pp.oPart.uiSpare;
    vp.uiLastOutputPass =
        uiPass > 0 && m_poHolder->ConfigWord(RsDeviceConfig::kMultiPass) == 0 && uiPass + 1 == info.uiOutputPassCount;
    if (RsStateEmitter* e = m_poHolder->Emitter()) e->Emit(&p->oState, uiArgument, 0);
    m_uiLastRasterizer = m_poOutputSetup->uiRasterizerWord;
    const MUINT32 t = m_poBuilder->GetDrawRecord()->uiType;
    m_uiSpriteState = t <= 1 ? 1 : 0;
    m_uiSetupMask = 0;
    m_uiSetupPass = uiPass;
}

void RsDrawEngine::BindPassInputs(MUINT32 uiPass, MUINT32 bFromStreams, MUINT32 bFixed, MUINT32 uiArgument) {
    RsPipeline* p = m_poCurrent;
    if (p == nullptr || uiPass >= p->PassRoom()) return;
    VertexPassRecord& vp = p->VertexPasses().aRecords[uiPass];
    const PixelPassRecord& pp = p->PixelPasses().aRecords[uiPass];
    const VertexFetchRecord& f = *m_poFetch;
    const DrawRecord& d = *m_poBuilder->GetDrawRecord();
    const MUINT32 k = pp.uiElementCount < VertexPassRecord::kElements ? pp.uiElementCount : VertexPassRecord::kElements;
    for (MUINT32 i = 0; i < k; ++i) {
        const MUINT32 code = pp.aucElement[i];
        PassElement e{0, kDefaultSurfaceAddress, 0};
        if (code <= 33 && bFixed) {
            // Output passes read the registers the emulation output lists.
            e = m_poBuilder->aoOutputElement[code];
        } else if (const PackedElement* el = f.ElementOfStream(code)) {
            // Input register r reads stream r: its element, at its start
            // (per-instance elements start at the draw's instance), or the
            // batch's CPU-fetched copy of it; an input at an offset of the
            // element (a pass that reads the streams itself: the texture
            // coordinates of an interleaved vertex) starts there.
            const MUINT32 at = 4u * pp.aucElementOffset[i];
            const MUINT64 whole = VertexFetchRecord::ReadableBytes(*el);
            const MUINT64 readable = whole > at ? whole - at : 0;
            const MUINT32 n = static_cast<MUINT32>(el - f.aElements);
            if (bFromStreams && n < d.uiStreamCount) {
                // The copy holds the batch's vertices and its padding, and
                // nothing past them is vertex data.
                const MUINT32 stride = (d.aStreams[n].ElementBytes() + 3) & ~3u;
                const MUINT64 full = MUINT64{stride} * (MUINT64{m_poBuilder->uiBatchCount} + m_poBuilder->uiPadding);
                const MUINT64 copy = full > at ? full - at : 0;
                e = PassElement{static_cast<MUINT32>(copy < readable ? copy : readable), d.aStreams[n].oBatch.Plus(at),
                                stride};
            } else {
                // The bytes readable from the start end where the binding's
                // do: the board must not be told it may read past the buffer.
                const MINT64 start = el->iStart;
                const MUINT64 fromStart = start <= 0 ? readable + static_cast<MUINT64>(-start)
                                          : readable > static_cast<MUINT64>(start)
                                              ? readable - static_cast<MUINT64>(start)
                                              : 0;
                e = PassElement{static_cast<MUINT32>(fromStart < 0xFFFFFFFFu ? fromStart : 0xFFFFFFFFu),
                                el->oAddress.Plus(static_cast<MUINT32>(el->iStart) + at), el->uiStride & 0xFFFF};
            }
            if (el->PerInstance()) e.uiStride = 0;
        }
        vp.aElements[i] = e;
    }
    if (k == 0) {
        SurfaceAddress a = kDefaultSurfaceAddress;
        if (p->Draw().poNullStream != nullptr) p->Draw().poNullStream->GetAddress(8, &a);
        vp.aElements[0] = PassElement{0, a, 0};
    }
    const PipelineDrawInfo& info = p->Draw();
    if (info.apOutputProgram[0] != nullptr) {
        if (uiPass == 0) m_poOutputSetup->uiPassFlags |= 1u << 2;
        if (uiPass + 1 == info.uiOutputPassCount) m_poOutputSetup->uiPassFlags |= 1u << 3;
    }
    EmitPassState(uiPass, uiArgument);
}

MUINT32 RsDrawEngine::GetPassStateSize(MUINT32 uiPass) {
    if (m_poCurrent == nullptr) return 0;
    PointStateRecord(m_poCurrent, uiPass);
    return m_poCurrent->oState.GetDwordCount();
}

MUINT32 RsDrawEngine::GetPassPatchCount(MUINT32 uiPass) {
    if (m_poCurrent == nullptr || uiPass >= m_poCurrent->PassRoom()) return 0;
    PointStateRecord(m_poCurrent, uiPass);
    // The state writer makes room for the record's most before it writes
    // the state; after it come a stream address for each of the pass's
    // elements (as GetPassStreamsSize counts them), the draw packet's
    // index address and one for the set-up.
    const MUINT32 n = m_poCurrent->PixelPasses().aRecords[uiPass].uiElementCount,
                  v = m_poCurrent->VertexPasses().aRecords[uiPass].uiElementCount;
    const MUINT32 e = n > v ? n : v, k = e < kPassStreams ? e : kPassStreams;
    return m_poCurrent->oState.GetAllocationCount() + k + 2;
}

MUINT32 RsDrawEngine::GetPassExtraSize(MUINT32 uiPass) {
    if (m_poCurrent == nullptr || m_poHolder->ConfigWord(RsDeviceConfig::kExtraState) == 0) return 0;
    PointStateRecord(m_poCurrent, uiPass);
    return m_poCurrent->oState.GetAllocationCount();
}

void RsDrawEngine::BuildSetupRecord(MUINT32 uiPass, MUINT32 t) {
    RsPipeline& p = *m_poCurrent;
    const RasterGroup& r = *p.pRaster;
    const MUINT32 fill = RasterBits::kFill.Get(r.uiWord);
    const bool lastPixel = RasterBits::kLastPixel.Get(r.uiWord) != 0;
    const bool wide = r.fLineWidth >= 1.5f;
    const MUINT32 cull = RasterBits::kCull.Get(r.uiRasterBits);
    const MUINT32 e21 = RasterBits::kExtended21.Get(r.uiWord);
    // The set-up stage's mode bits 3 (a triangle class with a front fill
    // other than solid) and 7 (a separate back fill).
    const MUINT8 flags = p.oSetup.Mode();
    const bool f3 = (flags & RsSetupStage::kModeFrontNotSolid) != 0,
               f7 = (flags & RsSetupStage::kModeSeparateBack) != 0;
    const bool P = t <= 1 || (fill == 1 && t != 2 && t != 3 && t != 4 && t != 11 && t != 14) || (f7 && e21 == 1);
    const VertexPassRecord& vp = p.VertexPasses().aRecords[uiPass];
    const PixelPassRecord& pp = p.PixelPasses().aRecords[uiPass];
    MUINT32* w = m_aoSetup[t].auiWord;
    const bool lineStyle =
        t == 2 || t == 3 || t == 4 || t == 14 || (t > 1 && MainBits::kFill.Get(p.pMain->uiDepthBits) == 2);
    // Points for the point types and for a point fill of the draw's record.
    const bool point = t <= 1 || DrawSetupBits::kFill.Get(m_poDrawSetup->uiModeBits) == 1;
    w[0] = ((m_poFetch->uiOutputSelector | pp.oPart.uiReg22Part) & ~0xFu & ~(1u << 14)) | kTypes[t].uiRasterClass |
           (point ? 1u << 14 : 0);
    // The set-up programs of the type: first and second start, 8-byte units.
    MUINT16 starts[2];
    p.oSetup.SelectSetupPrograms(t, starts, nullptr);
    w[1] = MUINT32{starts[0]} | MUINT32{starts[1]} << 16;
    MUINT32 mode = kTypes[t].uiSetupMode;
    if (t == 2 || t == 11)
        mode = lastPixel ? 101 : 100;
    else if (t == 3 || t == 4)
        mode = Mode(wide, lastPixel);
    else if (t == 14)
        mode = lastPixel ? 103 : 102;
    if (f3 || f7) {
        if (fill == 1 || e21 == 1)
            mode = 97;
        else if (fill == 2 || e21 == 2)
            mode = Mode(wide, lastPixel);
    }
    mode &= 0x7F;
    w[2] = ((vp.oRecord.uiRegF0Part | vp.oVertexStage.uiRegF0Part | pp.oPart.uiRegF0Part) & 0x01FFFFFFu) | mode << 25;
    const bool polygon = ((t >= 5 && t <= 10) || t == 12 || t == 13) && cull != 1;
    w[3] = ((vp.oRecord.uiRegEFPart | vp.oVertexStage.uiRegEFPart | pp.oPart.uiRegEFPart) & ~(1u << 25)) |
           (polygon ? 1u << 25 : 0);
    const MUINT32 second = t == 8 ? (fill == 3 ? 13 : 3) : kTypes[t].uiSecondClass;
    w[4] = (pp.oPart.uiRegD7Part & ~0xFu) | second;
    const MUINT32 bit1 = (t == 14 || (wide && (t == 3 || t == 4 || fill == 2)) || (f7 && e21 == 2)) ? 1 : 0;
    const MUINT32* block = pp.auiSetup[P ? 0 : bit1 ? 1 : 2];
    w[5] = block[0];
    w[6] = block[2];
    w[7] = block[3];
    w[8] = block[1];
    w[9] = (P ? 1u : 0) | bit1 << 1 | (lineStyle ? 1u << 2 : 0) | (P ? 1u << 3 : 0) | (pp.uiSpriteWord & 31) << 4;
    w[10] = (pp.uiSpriteWord >> 5) & 0xFFFFFF;
    ProgramGenerator::CompleteSetupRecord(&vp, &w[3], lineStyle ? 1 : 0);
    m_uiSetupMask |= 1u << t;
}

const PrimitiveSetupRecord& RsDrawEngine::SetupRecord(MUINT32 uiPass, MUINT32 uiType) {
    if (!(m_uiSetupMask & (1u << uiType))) BuildSetupRecord(uiPass, uiType);
    return m_aoSetup[uiType];
}

MBOOL RsDrawEngine::EmitPrimitiveSetup(StreamWriterSubclass* w, MUINT32 uiPass, MUINT32 t) {
    if (m_poCurrent == nullptr || w == nullptr || t > 14 || uiPass >= m_poCurrent->PassRoom()) return MFALSE;
    const MUINT32* s = SetupRecord(uiPass, t).auiWord;
    if (((s[3] ^ m_uiLastRasterizer) & 0x3000u) != 0) {
        w->EmitTagWait(w->EmitTagWrite(0));
        m_uiLastRasterizer = s[3];
    }
    const MUINT32 sprite = (s[9] >> 3) & 1, spriteCount = (s[9] >> 4) & 31;
    const bool sprites = spriteCount != 0 && sprite != m_uiSpriteState;
    if (sprites) m_uiSpriteState = sprite;
    MUINT32 n = 8 + (s[5] != 0 ? 4 : 0);
    const MUINT32 mask = sprites ? s[10] : 0;
    for (MUINT32 i = 0; i < 24; ++i)
        if (mask & (1u << i)) n += 3;
    if (!w->Room(n + 1)) return MFALSE;
    const PixelPassRecord& pp = m_poCurrent->PixelPasses().aRecords[uiPass];
    RsPacket p(*w);
    p.Index(0x45456A22u).Data(s[0]).Data(s[1]);
    p.Index(0xF4D7EFF0u).Data(s[2]).Data(s[3]).Data(s[4]).Data(s[5]);
    if (s[5] != 0) p.Index(0x45ECEBEAu).Data(s[6]).Data(s[7]).Data(s[8]);
    for (MUINT32 i = 0; i < 24; ++i)
        if (mask & (1u << i)) p.Index(0x45452328u).Data(i).Data((pp.oPart.auStream[i] & 0x7FFFFFFFu) | sprite << 31);
    p.End();
    return MTRUE;
}

// The board's vertex fetch reads the pass's inputs from these registers:
// 0xD8 the number of elements (a write starts the pass's list anew), then
// for each element in the order of the pass's input list 0xD9 its board
// address, 0xDA the bytes readable from that address and 0xDB its stride
// in bits 0-15 with the input register it feeds (the element's source
// code) in bits 16-23; the write of 0xDB completes the element. A stream
// element's size word is its readable bytes; a fixed input of an output
// pass (a plane of the vertex store) holds a size code there instead, and
// the bytes of its plane are sent. An element's address is relocated as
// the stream-output slot's is (patch type 27 + its place). A pass reads
// at most 16 streams.
//
// Then the fetch records of the pass's program, which say what of each
// vertex goes into which input register: 0xDC the record's control word
// (class, the four component selectors, fetch format, destination
// register, offset in the element in 4-byte units) and 0xDD its stream
// word (the source code of the element it reads, 36 for none: the
// defaults alone); the write of 0xDD completes the record, the write of
// 0xD8 starts the list anew. Several inputs can share one stream (the
// position and the colour of one interleaved vertex), and the selectors
// carry the halves' order the program's unit bindings ask. A pipeline
// without linked programs has no fetch records, and sends none.
// The pass's program record, whose fetch records the pass sends (none
// for a pipeline without linked programs), and their count.
const ProgramStatePart* RsDrawEngine::PassFetchRecords(MUINT32 uiPass, MUINT32* puiCount) const {
    *puiCount = 0;
    const PipelineProgramTable& t = m_poCurrent->oShader.m_oProgramTable;
    if (!m_poCurrent->DrawsLinkedPrograms() || t.m_poProgramRecords == nullptr || uiPass >= t.m_uiRecordCount)
        return nullptr;
    const ProgramStatePart* rec = &t.m_poProgramRecords[uiPass];
    *puiCount = rec->uiFetchCount < ProgramStatePart::kMaxFetch ? rec->uiFetchCount : ProgramStatePart::kMaxFetch;
    return rec;
}

// The dwords EmitPassStreams writes for the pass, framing included: the
// pass's elements (as many as its pixel-pass record lists, which the pass
// state hands the vertex-pass record) and its fetch records. The draw's
// reservation counts them with the pass's state, so that the streams
// never land in a later command buffer than the state they belong to.
MUINT32 RsDrawEngine::GetPassStreamsSize(MUINT32 uiPass) const {
    if (m_poCurrent == nullptr || uiPass >= m_poCurrent->PassRoom()) return 0;
    const MUINT32 n = m_poCurrent->PixelPasses().aRecords[uiPass].uiElementCount,
                  v = m_poCurrent->VertexPasses().aRecords[uiPass].uiElementCount;
    const MUINT32 e = n > v ? n : v, k = e < kPassStreams ? e : kPassStreams;
    MUINT32 f = 0;
    PassFetchRecords(uiPass, &f);
    return 3 + 4 * k + 3 * f;
}

MBOOL RsDrawEngine::EmitPassStreams(StreamWriterSubclass* w, MUINT32 uiPass, MUINT32 bFixed) {
    if (m_poCurrent == nullptr || w == nullptr || uiPass >= m_poCurrent->PassRoom()) return MFALSE;
    const VertexPassRecord& vp = m_poCurrent->VertexPasses().aRecords[uiPass];
    const PixelPassRecord& pp = m_poCurrent->PixelPasses().aRecords[uiPass];
    const MUINT32 k = vp.uiElementCount < kPassStreams ? vp.uiElementCount : kPassStreams;
    MUINT32 f = 0;
    const ProgramStatePart* rec = PassFetchRecords(uiPass, &f);
    if (!w->Room(3 + 4 * k + 3 * f)) return MFALSE;
    RsPacket p(*w);
    p.Index(RegIndex(0xD8)).Data(k);
    for (MUINT32 i = 0; i < k; ++i) {
        const PassElement& e = vp.aElements[i];
        const MUINT32 code = pp.aucElement[i];
        const bool plane = bFixed && code <= 33 && m_poBuilder != nullptr;
        p.Index(RegIndex(0xD9, 0xDA, 0xDB))
            .Address(e.oAddress, 27 + i)
            .Data(plane ? m_poBuilder->auiOutputBytes[code] : e.uiSize)
            .Data((e.uiStride & 0xFFFFu) | MUINT32{code} << 16);
    }
    for (MUINT32 i = 0; i < f; ++i)
        p.Index(RegIndex(0xDC, 0xDD)).Data(rec->aFetch[i].uiControl).Data(rec->aFetch[i].uiStream & 63);
    p.End();
    return MTRUE;
}

MBOOL RsDrawEngine::FindStreamSlot(MUINT32 uiPass) {
    m_uiStreamSlot = 16;
    if (m_poCurrent == nullptr || uiPass >= m_poCurrent->PassRoom() || m_poFetch->uiElementCount == 0) return MFALSE;
    const PixelPassRecord& pp = m_poCurrent->PixelPasses().aRecords[uiPass];
    const MUINT32 code = m_poFetch->aElements[0].Stream();
    // The place that reads the element from its start.
    for (MUINT32 i = 0; i < pp.uiElementCount && i < PixelPassRecord::kElements; ++i)
        if (pp.aucElement[i] == code && pp.aucElementOffset[i] == 0) {
            m_uiStreamSlot = i;
            break;
        }
    return m_uiStreamSlot <= 15 ? MTRUE : MFALSE;
}

MBOOL RsDrawEngine::BuildStreamAddress(StreamWriterSubclass* w, MUINT32 uiOffset) {
    if (m_uiStreamSlot > 15 || w == nullptr || m_poFetch->uiElementCount == 0) return MFALSE;
    const PackedElement& s = m_poFetch->aElements[0];
    const MUINT64 size = VertexFetchRecord::ReadableBytes(s);
    const MUINT32 count =
        (size > uiOffset && s.uiStride != 0) ? static_cast<MUINT32>((size - uiOffset) / s.uiStride) : 0;
    const SurfaceAddress a = s.oAddress.Plus(uiOffset);
    if (RsStateEmitter* e = m_poHolder->Emitter()) e->ReferenceResource(a, 1);
    if (!w->Room(4)) return MFALSE;
    RsPacket p(*w);
    p.Index(0x45451800u | m_uiStreamSlot).Address(a, 27 + m_uiStreamSlot).Data(count);
    p.End();
    return MTRUE;
}

void RsDrawEngine::MarkStreamDirty(MUINT32 uiPass) {
    if (m_poCurrent == nullptr || uiPass >= m_poCurrent->PassRoom()) return;
    m_poCurrent->VertexPasses().aRecords[uiPass].oRecord.uiDirty |= B4::Flag(B4::kTextures);
    m_poFetch->oPart.uiDirty |= B5::Flag(B5::kContext);
}

void RsDrawEngine::MarkNextRecordDirty(MUINT32 uiPass) {
    if (m_poCurrent == nullptr) return;
    const PipelineDrawInfo& info = m_poCurrent->Draw();
    const MUINT32 total = info.uiOutputPassCount + info.uiMainPassCount;
    MUINT32 next = uiPass + 1 >= total ? 0 : uiPass + 1;
    if (next >= m_poCurrent->PassRoom()) next = 0;
    m_poCurrent->PixelPasses().aRecords[next].oPart.uiDirty |=
        B9::Flag(B9::kStream) | B9::Flag(B9::kRegEC) | B9::Flag(B9::kReg6A);
    m_poOutputSetup->oPart.uiDirty |= B1::Flag(B1::kControl) | B1::Flag(B1::kReg22);
}

void RsDrawEngine::ApplySelectorOutputs(MUINT32 uiPass, MUINT32 uiViewport, const MINT32* piRects) {
    if (m_poCurrent == nullptr || uiPass >= m_poCurrent->PassRoom()) return;
    VertexPassRecord& vp = m_poCurrent->VertexPasses().aRecords[uiPass];
    for (MUINT32 i = 0; i < 4; ++i) {
        PassElement& e = vp.aElements[i];
        if (e.oAddress.Kind() == 4) {
            e.oAddress = e.oAddress.At((e.oAddress.Field() & ~0xFFFFu) | (uiViewport & 0xFFFF));
            vp.oVertexStage.uiDirty |= B6::kFirstColorTarget << i;
        }
    }
    if (vp.oExtraElement.oAddress.Kind() == 4) {
        vp.oExtraElement.oAddress =
            vp.oExtraElement.oAddress.At((vp.oExtraElement.oAddress.Field() & ~0xFFFFu) | (uiViewport & 0xFFFF));
        vp.oVertexStage.uiDirty |= B6::Flag(B6::kRegB8);
    }
    // The selected viewport and scissor go through the pipeline's rectangle
    // rule (scissor intersection, window origin and clip, clipping to the
    // bound targets and the depth surface) like the pipeline's own.
    MUINT16 d0[2], d1[2], s0[2], s1[2];
    MINT32 r[8];
    if (piRects == nullptr ||
        !m_poCurrent->oGenerator.ComputeDrawRect(piRects[0], piRects[1], piRects[2], piRects[3], piRects[4], piRects[5],
                                                 piRects[6], piRects[7], d0, d1, s0, s1))
        return;
    for (MUINT32 i = 0; i < 2; ++i) {
        r[i] = d0[i];
        r[2 + i] = d1[i];
        r[4 + i] = s0[i];
        r[6 + i] = s1[i];
    }
    ProgramGenerator::ApplySelectorRects(r, &vp.oVertexStage);
    vp.oVertexStage.uiDirty |= B6::Flag(B6::kBounds);
}
