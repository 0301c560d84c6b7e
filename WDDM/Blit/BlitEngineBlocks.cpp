// The blit engine's vertex draws: the stored vertex programs and their
// binding, the vertex layouts of the point and block draws, the block draws
// from one or two reference surfaces, the coefficient points, and the draws
// of the rectangle vertex streams.
//
// Where the draw state lives in the state record: the vertex streams in the
// program part (bit 6), the element layout, program memory, program start
// and program-control words and the constant records in the vertex-input
// part (registers 0x23, 0x69, 0x6A, 0x6D and the constant slots), the
// output control word with its output-count field (bits 24-28) in the draw
// part's register 0x22, the primitive-mode bits in the low bits of 0xEF.
#include <cstring>

#include "WDDM/Blit/BlitEngine.h"
#include "WDDM/Blit/ColorConverter.h"
#include "WDDM/RsDevice.h"
#include "WDDM/RsStateEmitter.h"
#include "WDDM/Resources/RsSurface.h"

namespace B1 = Group1Blocks;
namespace BU = UnitBlocks;
namespace B4 = Group4Blocks;
namespace B6 = Group6Blocks;
namespace B9 = ProgramBlocks;

namespace {

constexpr MUINT32 kSamplerWord = 280;
// The low seven bits are 0x12, or 18, the value SetLookupTexture writes for index -1, so a block
// draw without a lookup keeps this word unchanged.
constexpr MUINT32 kBlockFormat = 0x12401012u;
constexpr MUINT32 kStreamFormat = 0x12401000u;
constexpr MUINT32 kDrawCommand = 0x400u | 0xC0000000u;
constexpr MUINT32 kPointCommand = 0x400u | 0x06000000u;
constexpr MUINT32 kOutputCountShift = 24;
constexpr MUINT32 kRangePacket = 0x23000001u;   // {first, end}
constexpr MUINT32 kStreamPacket = 0x53000001u;  // {first, vertex count}, rectangle primitives

constexpr MUINT32 SizeFlags(MUINT32 bpp) { return bpp <= 8 ? 0x10000000u : bpp <= 32 ? 0x08000000u : 0; }
MUINT32 Bits(float f) { return __builtin_bit_cast(MUINT32, f); }

// The three vertex layouts: element count and descriptors.
struct Layout {
    MUINT32 uiCount;
    MUINT32 auiElement[7];
};
constexpr Layout kPointLayout = {2, {VertexElement(0x20, 0x39, 0x00, 0x00), VertexElement(0x21, 0x69, 0xD0, 0x00)}};
constexpr Layout kHalfBlockLayout = {5,
                                     {VertexElement(0x08, 0x69, 0x00, 0x00), VertexElement(0x36, 0x38, 0x00, 0x01),
                                      VertexElement(0x88, 0x66, 0x10, 0x02), VertexElement(0x88, 0x66, 0x20, 0x04),
                                      VertexElement(0x88, 0x66, 0x30, 0x06)}};
constexpr Layout kBlockLayout = {7,
                                 {VertexElement(0x88, 0x66, 0x00, 0x00), VertexElement(0x20, 0x39, 0xD0, 0x02),
                                  VertexElement(0x64, 0x98, 0x40, 0x02), VertexElement(0x36, 0x92, 0xD0, 0x03),
                                  VertexElement(0x88, 0x66, 0x10, 0x04), VertexElement(0x08, 0x69, 0x20, 0x06),
                                  VertexElement(0x88, 0x9D, 0x40, 0x07)}};
// Pins the byte order the descriptors rely on: the first argument of VertexElement is the lowest
// byte and the last the highest, so 0x88, 0x9D, 0x40, 0x07 read as 0x07409D88.
static_assert(kBlockLayout.auiElement[6] == 0x07409D88u);

// Puts the layout in two places that must agree, the element list of the vertex-input part and the
// output count in register 0x22. The count field holds one less than the elements, so seven give
// 0x06000000 there and two give 0x01000000. A layout of no elements would wrap that subtraction
// and spill over the neighbouring bits.
void Write(HwStateGroup9& g9, HwStateGroup1& g1, const Layout& l) {
    g9.uiStreamCount = l.uiCount;
    for (MUINT32 i = 0; i < l.uiCount; ++i) g9.auStream[i] = l.auiElement[i];
    g9.uiDirty |= B9::Flag(B9::kStream);
    const MUINT32 out = (g1.uiReg22 & ~(0x1Fu << kOutputCountShift)) | (l.uiCount - 1) << kOutputCountShift;
    if (out != g1.uiReg22) {
        g1.uiReg22 = out;
        g1.uiDirty |= B1::Flag(B1::kReg22);
    }
}

// Writes a register word and adds its dirty bit only when the value differs; a bit already set is
// never cleared here. Field and value must have the same type for T to be deduced.
template <class T>
void Set(T& field, T value, MUINT32& dirty, MUINT32 bit) {
    if (field != value) {
        field = value;
        dirty |= bit;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Stored programs

MBOOL BlitEngine::SetStoredProgramWords(MUINT32 r, const MUINT32* puiWords, MUINT32 uiDwords) {
    // The words are accepted only as the expected program: the length must be two dwords for each
    // program word, and the first two dwords must match the table. Nothing is locked until all of
    // this holds.
    if (r > 3 || puiWords == nullptr) return MFALSE;
    const blit_engine::StoredProgramDesc& p = blit_engine::kStoredPrograms[r];
    if (uiDwords != 2 * p.uiWords || puiWords[0] != p.auiFirst[0] || puiWords[1] != p.auiFirst[1]) return MFALSE;
    RsSurface* m = m_apoStoredMemory[p.uiMemory];
    if (m == nullptr) return MFALSE;
    RsLockRequest l{};
    l.uiFlags = kLockBit1;
    if (m->Lock(&l) != 1) return MFALSE;
    // uiStart counts program words of two dwords each, while the append works in dwords: a program
    // that starts at word 40 begins at dword 80.
    MUINT32 position = 2 * m_aoStoredRef[r].uiStart;
    const MBOOL ok =
        AppendProgramWords(static_cast<MUINT32*>(l.pvData), 4 * m->GetWidth(), &position, puiWords, uiDwords);
    m->Unlock(&l);
    // The mark is set only after the words are in memory, and SelectStoredProgram refuses a
    // reference without it.
    if (ok) m_abStoredPresent[r] = true;
    return ok;
}

MBOOL BlitEngine::SelectStoredProgram(MUINT32 uiReference) {
    // Words that were never supplied are not run.
    if (uiReference > 3 || !m_abStoredPresent[uiReference]) return MFALSE;
    const StoredProgramRef& r = m_aoStoredRef[uiReference];
    // The four references share at most two memories and differ inside one only in their start, so
    // a memory already bound needs no new address. The caller follows with SetProgramStart, which
    // picks the program within the memory.
    if (MINT32(r.uiMemory) == m_iBoundMemory) return MTRUE;
    if (r.uiMemory > 1 || m_apoStoredMemory[r.uiMemory] == nullptr) return MFALSE;
    HwStateGroup9& g9 = m_oProgram.Inputs();
    SurfaceAddress a;
    if (!m_apoStoredMemory[r.uiMemory]->GetLocation(5, &a, nullptr, nullptr)) return MFALSE;
    g9.oProgramSurface = a;
    g9.uiDirty |= B9::Flag(B9::kProgramSurface);
    g9.uiInUse |= B9::Flag(B9::kProgramSurface);
    // Recorded only after the address is in the record, so a failed lookup is tried again on the
    // next call. The index must stay in step with oProgramSurface, or the early return above would
    // leave the wrong memory bound.
    m_iBoundMemory = static_cast<MINT32>(r.uiMemory);
    return MTRUE;
}

void BlitEngine::SetProgramStart(MUINT32 uiReference) {
    HwStateGroup9& g9 = m_oProgram.Inputs();
    // The mask folds a reference above 3 back into the table, so 4 reads entry 0. A start of 0x40
    // makes register 0x6A 0x00400040, while 0x6D takes the start in its low half and keeps its
    // upper one.
    const MUINT32 start = m_aoStoredRef[uiReference & 3].uiStart & 0xFFFF;
    Set(g9.uiReg6A, start | start << 16, g9.uiDirty, B9::Flag(B9::kReg6A));
    Set(g9.uiReg6D, (g9.uiReg6D & ~0xFFFFu) | start, g9.uiDirty, B9::Flag(B9::kReg6D));
}

// ---------------------------------------------------------------------------
// Layouts, constants, textures

void BlitEngine::SetPointLayout() { Write(m_oProgram.Inputs(), m_oProgram.Output(), kPointLayout); }
void BlitEngine::SetBlockLayoutHalf() { Write(m_oProgram.Inputs(), m_oProgram.Output(), kHalfBlockLayout); }
void BlitEngine::SetBlockLayout() { Write(m_oProgram.Inputs(), m_oProgram.Output(), kBlockLayout); }

// Updates the engine's copy and the values of the matching slot, but not the slot's register
// number or its dirty flags. LoadConstantRecords does those, so a draw has to call it after its
// last constant and before it emits.
void BlitEngine::WriteConstantRecord(MUINT32 i, const float v[4]) {
    BlitConstantRecord& c = m_aoConstantRecord[i & 3];
    c.Write(v);
    HwConstantSlot& s = m_oProgram.Inputs().aConstant[i & 3];
    for (MUINT32 k = 0; k < 4; ++k) std::memcpy(&s.auValue[k], &c.afValue[k], 4);
}

void BlitEngine::LoadConstantRecords() {
    HwStateGroup9& g9 = m_oProgram.Inputs();
    for (MUINT32 i = 0; i < 4; ++i) {
        BlitConstantRecord& c = m_aoConstantRecord[i];
        HwConstantSlot& s = g9.aConstant[i];
        s.uiRegister = c.uiRegister << 1;
        for (MUINT32 k = 0; k < 4; ++k) std::memcpy(&s.auValue[k], &c.afValue[k], 4);
        // Values are copied for all four slots, but only changed ones are flagged. Clearing the
        // mask keeps the next draw from flagging the same values again.
        if (c.uiChangeMask != 0) {
            s.bDirty = s.bInUse = 1;
            g9.uiDirty |= B9::Flag(B9::kConstantSlots);
            c.uiChangeMask = 0;
        }
    }
}

MBOOL BlitEngine::SetLookupTexture(HwStateGroup2& u, MINT32 iIndex) {
    MUINT32 format = u.uiReg7C;
    if (iIndex == -1) {
        format = (format & ~0x7Fu) | 18;
    } else if (iIndex == 0) {
        if (m_auiLookupBinding[0] != 0 || m_poLookupSurface == nullptr) return MFALSE;
        SurfaceAddress a;
        if (!m_poLookupSurface->GetLocation(5, &a, nullptr, nullptr)) return MFALSE;
        // For a unit set up with kBlockFormat the mask keeps 0x10000000, and the result is
        // 0x12401024: the low seven bits go from 0x12 to 0x24 and the rest comes out as before.
        format = (format & 0xF03FAF80u) | 0x02401024u;
        const SurfaceAddress lookup = a.At(m_auiLookupBinding[2] != 0 ? 0x78 : 0);
        if (!lookup.SameAs(u.oAuxSurface)) u.uiDirty |= BU::Flag(BU::kAuxSurface);
        u.oAuxSurface = lookup;
        Set(u.uiUnitReg, (u.uiUnitReg & ~(3u << 14)) | (m_auiLookupBinding[1] & 3) << 14, u.uiDirty, 1u);
    } else {
        return MFALSE;
    }
    Set(u.uiReg7C, format, u.uiDirty, BU::Flag(BU::kReg7C));
    return MTRUE;
}

// A texture record read by the vertex draws: format word, the two words
// after it cleared, no lookup address, the sampler word.
static void SetDrawTexture(HwStateGroup2& u, MUINT32 uiFormat) {
    if (u.uiReg7C != uiFormat || u.uiReg7D != 0 || u.uiReg7E != 0) u.uiDirty |= BU::Flag(BU::kReg7C);
    u.uiReg7C = uiFormat;
    u.uiReg7D = u.uiReg7E = 0;
    if (!u.oAuxSurface.SameAs(kDefaultSurfaceAddress)) u.uiDirty |= BU::Flag(BU::kAuxSurface);
    u.oAuxSurface = kDefaultSurfaceAddress;
    u.uiUnitReg = kSamplerWord;
}

// ---------------------------------------------------------------------------
// Block draws

MBOOL BlitEngine::DrawTail(MUINT32 uiHeader, MUINT32 uiFirst, MUINT32 uiSecond, bool bFull) {
    StreamWriterSubclass* w = m_poDevice->GetMainWriter();
    RsStateEmitter* e = m_poDevice->Emitter();
    // The draw packet below is written through a bare pointer, so its dwords have to be covered by
    // this reservation together with the packet for register 0xE6.
    if (w == nullptr || e == nullptr || !w->Room(10)) return MFALSE;
    {
        RsPacket p(*w);
        p.Index(RegIndex(0xE6)).Data(3);
        p.End();
    }
    // The draw packet, counted like every packet of this writer.
    MUINT32* p = w->m_puiWrite;
    // A counting writer gets an extra leading dword, 2, and the packet starts at it; otherwise the
    // start is recorded one dword before the header. m_puiWrite moves on only after the whole
    // packet is in place.
    w->m_puiPacketStart = w->IsCounting() ? p : p - 1;
    if (w->IsCounting()) *p++ = 2;
    *p++ = uiHeader;
    *p++ = uiFirst;
    *p++ = uiSecond;
    w->m_puiWrite = p;
    e->StampReferencedResources();
    if (!bFull) {
        w->MarkSubmissionStart();
        return w->HasBuffer() ? MTRUE : MFALSE;
    }
    w->EmitTagWait(~0ull);
    HwStateGroup1& g1 = m_oProgram.Output();
    // Takes back the 0x50 that the block and point draws put into register 0x22. The packet below
    // sends the new value at once, so the record and the hardware agree without a dirty bit.
    g1.uiReg22 &= ~(7u << 4);
    if (!w->Room(3)) return MFALSE;
    RsPacket q(*w);
    q.Index(RegIndex(0x22)).Data(g1.uiReg22);
    q.End();
    w->MarkSubmissionStart();
    return w->HasBuffer() ? MTRUE : MFALSE;
}

// Fills the record for both kinds of block draw but emits nothing. The caller must have packed the
// records and set the layout first, since the block buffer, its stride and the output count are
// taken as they stand. Afterwards it has to load the constants, emit and call DrawTail. A failure
// midway leaves the record partly rewritten.
MBOOL BlitEngine::SetupBlockDraw(MUINT32 uiFlags, MINT32 a, MINT32 b, RsSurface* D, RsSurface* const* ppoRefs,
                                 MUINT32 uiEntry, MUINT32 uiReference) {
    if (D == nullptr || ppoRefs[0] == nullptr || ((uiFlags & 1) && ppoRefs[1] == nullptr)) return MFALSE;
    const MUINT32 refs = (uiFlags & 1) ? 2 : 1;
    BlitAccess access(ppoRefs[0], refs == 2 ? ppoRefs[1] : nullptr, D);
    HwStateRecordWithParts& s = m_oProgram.State();
    s.r.uiKind = 0;
    HwStateGroup1& g1 = s.g1;
    Set(g1.uiRegF0, kDrawCommand | Entry(uiEntry).uiStart << 16, g1.uiDirty, 1u);
    Set(g1.uiRegD7, 2060u, g1.uiDirty, 1u);
    Set(g1.uiRegEF, (g1.uiRegEF & ~3u) | 2, g1.uiDirty, 1u);
    Set(g1.uiReg22, (g1.uiReg22 & ~0x2Fu) | 0x50, g1.uiDirty, B1::Flag(B1::kReg22));

    if (!SelectStoredProgram(uiReference)) return MFALSE;
    SetProgramStart(uiReference);
    if (!D->GetLocation(6, &s.g6.aoColorTarget[0], &s.g6.auColorTargetReg[0], nullptr)) return MFALSE;
    s.g6.uiColorTargetCount = s.g6.uiColorTargetCount != 0 ? s.g6.uiColorTargetCount : 1;
    s.g6.uiDirty |= B6::Flag(B6::kColorTarget);

    // The block records as vertex stream 0.
    HwStateGroup4& g4 = s.g4;
    if (m_poBlockBuffer == nullptr || !m_poBlockBuffer->GetLocation(0, &g4.aoTexture[0], nullptr, nullptr))
        return MFALSE;
    g4.uiTextureCount = 1;
    g4.auTexturePairReg[0] = m_usVertexStride;
    g4.uiDirty |= B4::Flag(B4::kTextures);
    g4.uiInUse |= B4::Flag(B4::kTextures);
    g4.uiUnitCount = g4.uiAuxUnitCount = 0;

    MUINT32 enables = 0;
    MUINT32 size[2] = {0, 0};
    for (MUINT32 i = 0; i < refs; ++i) {
        HwStateGroup2& u = s.units[i];
        SetDrawTexture(u, kBlockFormat);
        if (!ppoRefs[i]->GetLocation(2, &u.oTexture, &u.uiReg79, &u.uiReg7A)) return MFALSE;
        if (i == 0) size[0] = u.uiReg79 & 0xFFFF, size[1] = u.uiReg7A & 0xFFFF;
        u.uiDirty |= BU::Flag(BU::kTexture);
        ++g4.uiUnitCount;
        // Each unit takes two enable bits counted from bit 0 and one counted from bit 20: one
        // reference gives 0x00100003, two give 0x0030000F.
        enables |= 3u << (2 * i) | 1u << (20 + i);
    }
    Set(g4.uiReg88, (g4.uiReg88 & 0x000E0000u) | enables | 0x01000000u, g4.uiDirty, 1u);
    Set(g4.uiReg89, (g4.uiReg89 & ~7u) | BlitFormatClass(s.g6.auColorTargetReg[0] >> 25), g4.uiDirty, 1u);
    // Set skips a value that is already there. A record whose control part is not yet in use has
    // to send it all the same, so the flag is raised here.
    if (!(g4.uiInUse & B4::Flag(B4::kControl))) g4.uiDirty |= B4::Flag(B4::kControl);
    const float c39[4] = {0.5f * float(a), float(b), float(size[0]), float(size[1])};
    WriteConstantRecord(1, c39);
    s.r.bProgramPartsChanged = s.r.bContextPartsChanged = 1;
    return MTRUE;
}

MBOOL BlitEngine::DrawPredictedBlocks(const BlockDrawRequest& q) {
    RsStateEmitter* e = m_poDevice != nullptr ? m_poDevice->Emitter() : nullptr;
    if (e == nullptr || !PackBlockRecords(q)) return MFALSE;
    SetBlockLayout();
    const MUINT32 entry = (q.uiFlags & 5) == 5 ? 13 : 12;
    if (!SetupBlockDraw(q.uiFlags, q.iA, q.iB, q.poDestination, q.apoReference, entry, 3)) return MFALSE;
    HwStateGroup4& g4 = m_oProgram.Shading();
    // Replaces the top byte that SetupBlockDraw wrote: with bits 17-19 clear, two references go
    // from 0x0130000F to 0x3130000F.
    Set(g4.uiReg88, (g4.uiReg88 & 0xFFFFFFu) | 0x31000000u, g4.uiDirty, 1u);
    // Has to follow SetupBlockDraw, which resets the format word and the lookup address of each
    // unit it enables.
    for (MUINT32 i = 0; i < g4.uiUnitCount; ++i)
        if (!SetLookupTexture(m_oProgram.State().units[i], q.iLookup)) return MFALSE;
    if (g4.uiReg9C != Bits(1.0f) || g4.uiReg9D != Bits(0.0f)) g4.uiDirty |= B4::Flag(B4::kReg9C);
    g4.uiReg9C = Bits(1.0f);
    g4.uiReg9D = Bits(0.0f);
    LoadConstantRecords();
    if (!e->Emit(&m_oProgram.Record(), 1, 0)) return MFALSE;
    return DrawTail(kRangePacket, 0, q.uiCount, true);
}

MBOOL BlitEngine::DrawPredictedBlocksHalf(const HalfBlockDrawRequest& q) {
    RsStateEmitter* e = m_poDevice != nullptr ? m_poDevice->Emitter() : nullptr;
    if (e == nullptr || !PackBlockRecordsHalf(q)) return MFALSE;
    SetBlockLayoutHalf();
    if (!SetupBlockDraw(q.uiFlags, q.iA, q.iB, q.poDestination, q.apoReference, (q.uiFlags & 1) ? 9 : 8, 0))
        return MFALSE;
    const float c35[4] = {float(q.aiE[2]), float(q.aiE[3]), float(q.aiE[0]), float(q.aiE[1])};
    WriteConstantRecord(0, c35);
    // The last two components are read back from the record, so whatever was last written there
    // survives this draw.
    const BlitConstantRecord& old = m_aoConstantRecord[2];
    const float c43[4] = {float(q.iC), float(q.iD), old.afValue[2], old.afValue[3]};
    WriteConstantRecord(2, c43);
    LoadConstantRecords();
    if (!e->Emit(&m_oProgram.Record(), 1, 0)) return MFALSE;
    return DrawTail(kRangePacket, 0, q.uiCount, true);
}

MBOOL BlitEngine::DrawCoefficientPoints(MUINT32 bx, MUINT32 by, RsSurface* C, const CoefficientBatch& q) {
    RsStateEmitter* e = m_poDevice != nullptr ? m_poDevice->Emitter() : nullptr;
    if (e == nullptr || C == nullptr || q.poList == nullptr) return MFALSE;
    BlitAccess access(q.poList, C);
    HwStateRecordWithParts& s = m_oProgram.State();
    m_usVertexStride = 4;
    SetPointLayout();
    s.r.uiKind = 0;
    if (!C->GetLocation(7, &s.g6.aoColorTarget[0], &s.g6.auColorTargetReg[0], nullptr)) return MFALSE;
    s.g6.uiColorTargetCount = s.g6.uiColorTargetCount != 0 ? s.g6.uiColorTargetCount : 1;
    s.g6.uiDirty |= B6::Flag(B6::kColorTarget);

    // The coefficient list as vertex stream 0, one entry per vertex.
    HwStateGroup4& g4 = s.g4;
    if (!q.poList->GetLocation(0, &g4.aoTexture[0], nullptr, nullptr)) return MFALSE;
    g4.uiTextureCount = 1;
    g4.auTexturePairReg[0] = 4;
    g4.uiDirty |= B4::Flag(B4::kTextures);
    g4.uiInUse |= B4::Flag(B4::kTextures);
    const MUINT32 bpp = C->GetBitsPerPixel();
    const MUINT32 cls = bpp > 64 ? 2 : bpp > 32 ? 1 : 0;
    Set(g4.uiReg89, (g4.uiReg89 & ~7u) | cls, g4.uiDirty, 1u);
    Set(g4.uiReg88, Entry(3).uiInputMask | 0x31000000u, g4.uiDirty, 1u);
    g4.uiUnitCount = g4.uiAuxUnitCount = 0;

    if (!SelectStoredProgram(2)) return MFALSE;
    SetProgramStart(2);
    HwStateGroup1& g1 = s.g1;
    const MUINT32 linear = C->GetDescriptor()->m_eMode == 0 ? 0x20000000u : 0;
    Set(g1.uiRegF0, kPointCommand | Entry(3).uiStart << 16 | SizeFlags(bpp) | linear, g1.uiDirty, 1u);
    Set(g1.uiRegD7, 0u, g1.uiDirty, 1u);
    g1.uiRegEC = 0;
    g1.uiRegF4 = 0x00010001u;
    g1.uiDirty |= B1::Flag(B1::kRectangle);
    Set(g1.uiReg22, (g1.uiReg22 & ~0x2Fu) | 0x50, g1.uiDirty, B1::Flag(B1::kReg22));
    const BlitConstantRecord& old = m_aoConstantRecord[3];
    // The third component is the integer 1 as a bit pattern, not 1.0f, which is why the constants
    // travel by byte copy. The first two are the block size times bx and by: blocks 8 wide with bx
    // of 45 give 360.
    const float c47[4] = {float(q.uiBlockWidth * bx), float(q.uiBlockHeight * by), __builtin_bit_cast(float, 1u),
                          old.afValue[3]};
    WriteConstantRecord(3, c47);
    LoadConstantRecords();
    s.r.bProgramPartsChanged = s.r.bContextPartsChanged = 1;
    if (!e->Emit(&s.r, 1, 0)) return MFALSE;
    // kRangePacket wants an end and not a count: 50 points from entry 100 are sent as 100 and 150.
    return DrawTail(kRangePacket, q.uiFirst, q.uiFirst + q.uiCount, true);
}

// ---------------------------------------------------------------------------
// Rectangle stream draws

MBOOL BlitEngine::DrawStream(BlitRectStreamBase* Q, RsSurface* D, RsSurface* S, bool bPair) {
    RsStateEmitter* e = m_poDevice != nullptr ? m_poDevice->Emitter() : nullptr;
    if (Q == nullptr || D == nullptr || S == nullptr || e == nullptr) return MFALSE;
    BlitAccess access(S, D);
    HwStateRecordWithParts& s = m_oProgram.State();
    if (!D->GetLocation(6, &s.g6.aoColorTarget[0], &s.g6.auColorTargetReg[0], nullptr)) return MFALSE;
    s.g6.uiColorTargetCount = s.g6.uiColorTargetCount != 0 ? s.g6.uiColorTargetCount : 1;
    s.g6.uiDirty |= B6::Flag(B6::kColorTarget);
    const MUINT32 cls = BlitFormatClass(s.g6.auColorTargetReg[0] >> 25);
    // The class comes from the target word just read, so the target has to be set before the entry
    // is chosen. Class 0 takes entry 14 in a pair draw and 18 in a single one.
    const MUINT32 entry = bPair ? (cls != 0 ? 15 : 14) : (cls != 0 ? 17 : 18);

    s.r.uiKind = 0;
    HwStateGroup1& g1 = s.g1;
    Set(g1.uiRegF0, kDrawCommand | Entry(entry).uiStart << 16, g1.uiDirty, 1u);
    Set(g1.uiRegD7, 3u, g1.uiDirty, 1u);
    Set(g1.uiRegEF, (g1.uiRegEF & ~3u) | 2, g1.uiDirty, 1u);
    if (!Q->Bind(&s.r)) return MFALSE;

    HwStateGroup4& g4 = s.g4;
    g4.uiUnitCount = g4.uiAuxUnitCount = 0;
    for (MUINT32 i = 0; i < (bPair ? 2u : 1u); ++i) {
        HwStateGroup2& u = s.units[i];
        SetDrawTexture(u, kStreamFormat);
        if (!S->GetLocation(2, &u.oTexture, &u.uiReg79, &u.uiReg7A)) return MFALSE;
        u.uiDirty |= BU::Flag(BU::kTexture);
        ++g4.uiUnitCount;
    }
    const MUINT32 control = bPair ? 0x0330000Fu : 0x00100003u;
    Set(g4.uiReg88, (g4.uiReg88 & 0xE0000u) | control, g4.uiDirty, 1u);
    Set(g4.uiReg89, (g4.uiReg89 & ~7u) | cls, g4.uiDirty, 1u);
    if (!(g4.uiInUse & B4::Flag(B4::kControl))) g4.uiDirty |= B4::Flag(B4::kControl);
    s.r.bProgramPartsChanged = s.r.bContextPartsChanged = 1;
    if (!e->Emit(&s.r, 1, 0)) return MFALSE;
    return DrawTail(kStreamPacket, 0, Q->GetVertexCount(), false);
}

MBOOL BlitEngine::DrawRectStreamPair(BlitRectStreamBase* Q, RsSurface* D, RsSurface* S) {
    return DrawStream(Q, D, S, true);
}
MBOOL BlitEngine::DrawRectStream(BlitRectStreamBase* Q, RsSurface* D, RsSurface* S) {
    return DrawStream(Q, D, S, false);
}

// ---------------------------------------------------------------------------
// Filtered block composition

namespace {

// The four taps by fraction, as the signed bytes of a vertex colour.
constexpr MINT8 kTaps[4][4] = {{0, 1, 0, 0}, {-4, 53, 18, -3}, {-1, 9, 9, -1}, {-3, 18, 53, -4}};

// The float table T by position: the vertical pass reads 0-15, the
// horizontal one 16-31.
constexpr float kScale[32] = {1,        1,         1,         1,         1.f / 64, 1.f / 32,  1.f / 8,   1.f / 32,
                              1.f / 16, 1.f / 8,   1.f / 2,   1.f / 8,   1.f / 64, 1.f / 32,  1.f / 8,   1.f / 32,
                              1,        1.f / 64,  1.f / 16,  1.f / 64,  1,        1.f / 128, 1.f / 128, 1.f / 128,
                              1,        1.f / 128, 1.f / 128, 1.f / 128, 1,        1.f / 128, 1.f / 128, 1.f / 128};

// The rounding term K[i] for the rounding value r.
float Rounding(MUINT32 i, float r) {
    // The index is 4 * fy + fx, plus 16 for the horizontal pass. Where a pass divides by more than
    // 1, add is half that divisor, less one in the vertical terms, and the horizontal terms
    // subtract r instead of adding it. With r of 1, index 5 gives (15 + 1) / 8192 and index 17
    // gives (32 - 1) / 16384.
    struct Term {
        float add, sign, div;  // (add + sign r) / div
    };
    static constexpr Term kTerms[32] = {
        {0, 1, 256},     {0, 1, 256},     {0, 1, 256},     {0, 1, 256},     {31, 1, 16384},  {15, 1, 8192},
        {3, 1, 2048},    {15, 1, 8192},   {7, 1, 4096},    {3, 1, 2048},    {0, 1, 512},     {3, 1, 2048},
        {31, 1, 16384},  {15, 1, 8192},   {3, 1, 2048},    {15, 1, 8192},   {0, -1, 256},    {32, -1, 16384},
        {8, -1, 4096},   {32, -1, 16384}, {0, -1, 256},    {64, -1, 32768}, {64, -1, 32768}, {64, -1, 32768},
        {0, -1, 256},    {64, -1, 32768}, {64, -1, 32768}, {64, -1, 32768}, {0, -1, 256},    {64, -1, 32768},
        {64, -1, 32768}, {64, -1, 32768}};
    const Term& t = kTerms[i & 31];
    return (t.add + t.sign * r) / t.div;
}

// Packs a row of taps into one dword in memory order; fraction 1 gives the bytes FC 35 12 FD. The
// rows add up to 1, 64, 16 and 64, the divisors that the scales in kScale make good.
MUINT32 TapColour(MUINT32 f) {
    MUINT32 c;
    std::memcpy(&c, kTaps[f & 3], 4);
    return c;
}

MINT32 W(const Rect32& r) { return r.right - r.left; }
MINT32 H(const Rect32& r) { return r.bottom - r.top; }
MRECT32 M(const Rect32& r) { return MRECT32{r.left, r.top, r.right, r.bottom}; }

// {from origin, to origin, extents}, the extents positive.
::BlitRect Move(MINT32 sx, MINT32 sy, const Rect32& to) { return {sx, sy, to.left, to.top, W(to), H(to)}; }
// The same rectangle in place, its columns counted in fours.
::BlitRect Quarter(const Rect32& r) { return {r.left / 4, r.top, r.left / 4, r.top, (W(r) + 3) >> 2, H(r)}; }

}  // namespace

// Runs in two halves. The loop over the blocks only allocates regions and writes records and
// vertices; the passes after it draw all blocks together, one pass at a time. The destination is
// written by the last pass alone, so a failure before that leaves it as it was.
MBOOL BlitEngine::ComposeRequests(const ComposeRequest& q) {
    if (!(q.uiFlags & ComposeRequest::kRequired) || q.iLookup != -1 || q.uiCount > ComposeRequest::kMaxBlocks)
        return MFALSE;
    RsSurface* D = q.poDestination;
    RsSurface* ref = q.poReference;
    StreamWriterSubclass* w = m_poDevice != nullptr ? m_poDevice->GetMainWriter() : nullptr;
    if (D == nullptr || ref == nullptr || w == nullptr || m_poRects == nullptr || m_poStreamB == nullptr ||
        m_apoStreamA[0] == nullptr || m_apoStreamA[1] == nullptr || (q.uiCount != 0 && q.puiBlocks == nullptr))
        return MFALSE;
    const MUINT32 n = q.uiCount;

    // The work surfaces, square and large enough for the destination.
    BlitSurfaceDesc d{};
    MUINT32 sizes[3];
    if (!DescribeSurfaceLike(D, &d, sizes, 0)) return MFALSE;
    // Adds 32 to the larger side and rounds up to a multiple of 128: 1920 gives 2048. Being
    // square, the surfaces take transposed regions equally well.
    const MUINT32 side = ((d.auiSize[0] > d.auiSize[1] ? d.auiSize[0] : d.auiSize[1]) + 159) & ~127u;
    struct Work {
        MUINT32 slot, format;
        bool linear;
        MUINT32 width;
    };
    // The last two surfaces are a quarter as wide because one of their elements stands for four
    // columns of the others, which is what Quarter computes.
    const Work work[6] = {{3, 43, true, side},  {4, 45, true, side},      {1, 43, false, side},
                          {2, 45, false, side}, {5, 14, false, side / 4}, {6, 18, false, side / 4}};
    for (const Work& k : work) {
        BlitSurfaceDesc x = d;
        x.uiFormatId = k.format;
        x.uiFlags = k.linear ? (x.uiFlags | BlitSurfaceDesc::kLinear) : (x.uiFlags & ~BlitSurfaceDesc::kLinear);
        x.auiSize[0] = k.width;
        x.auiSize[1] = side;
        if (!EnsureSurface(x, &m_apoScratch[k.slot])) return MFALSE;
    }
    RsSurface* const work1 = m_apoScratch[1];
    RsSurface* const work2 = m_apoScratch[2];
    RsSurface* const work3 = m_apoScratch[3];
    RsSurface* const work4 = m_apoScratch[4];
    RsSurface* const comp1 = m_apoScratch[5];
    RsSurface* const comp2 = m_apoScratch[6];
    RectPacker packer[3];
    for (RectPacker& p : packer) p.Init(Rect32{0, 0, MINT32(side), MINT32(side)}, 4, 1);

    // Groups of 512 records; with a linear reference the gather records
    // come first.
    const bool linearRef = ref->GetDescriptor()->m_eMode == 0;
    const MUINT32 base = linearRef ? 512 : 0;
    // A group holds 512 records, so a call must not bring more blocks than that. With a linear
    // reference the gather records take the first 512 and group 8 ends at record 5120.
    auto group = [&](MUINT32 k) { return m_poRects + base + 512 * k; };
    ::BlitRect* const gather = m_poRects;

    BlitRectStreamA& A0 = *m_apoStreamA[0];
    BlitRectStreamA& A1 = *m_apoStreamA[1];
    BlitRectStreamB& B = *m_poStreamB;
    if (!A1.Create(m_poDevice, n != 0 ? n : 1) || !A1.Begin() || !A0.Create(m_poDevice, n != 0 ? n : 1) ||
        !A0.Begin() || !B.Create(m_poDevice, n != 0 ? n : 1) || !B.Begin()) {
        A1.End(), A0.End(), B.End();
        return MFALSE;
    }
    MUINT32 w1 = 0, w2 = 0, r1 = 0, r2 = 0;
    if (!comp1->GetLocation(2, nullptr, &w1, &w2) || !ref->GetLocation(2, nullptr, &r1, &r2) || (w1 & 0xFFFF) == 0 ||
        (w2 & 0xFFFF) == 0 || (r1 & 0xFFFF) == 0 || (r2 & 0xFFFF) == 0) {
        A1.End(), A0.End(), B.End();
        return MFALSE;
    }
    // A0 samples comp1 and A1 samples comp2, yet one size serves both because the two were made
    // equally large. B samples the reference and takes its size.
    A0.SetTextureScale(w1 & 0xFFFF, w2 & 0xFFFF);
    A1.SetTextureScale(w1 & 0xFFFF, w2 & 0xFFFF);
    B.SetTextureScale(r1 & 0xFFFF, r2 & 0xFFFF);

    const float r = (q.uiFlags & ComposeRequest::kRounding) ? 1.0f : 0.0f;
    MUINT32 inside = 0, edge = 0;
    bool ok = true;
    for (MUINT32 i = 0; i < n && ok; ++i) {
        const MUINT32* b = q.puiBlocks + 21 * i;
        const Rect32 block{MINT32(b[1]), MINT32(b[2]), MINT32(b[3]), MINT32(b[4])};
        const MINT32 mvx = static_cast<MINT16>(b[7] & 0xFFFF), mvy = static_cast<MINT16>(b[7] >> 16);
        // Quarter steps split into a whole part rounded down and a fraction of 0 to 3. For -3 the
        // shift gives -1 and the mask 1, which is -1 + 1/4.
        const MINT32 ix = mvx >> 2, iy = mvy >> 2;
        const MUINT32 fx = MUINT32(mvx) & 3, fy = MUINT32(mvy) & 3, qi = 4 * fy + fx;
        // The four taps need one sample before and two after each position, so the area grows by
        // three along each axis. An 8 by 8 block at (16, 16) with vector (5, -3) reads {16, 14,
        // 27, 25}, which is 11 by 11.
        const Rect32 F{block.left + ix - 1, block.top + iy - 1, block.right + ix + 2, block.bottom + iy + 2};
        Rect32 scaled = block;
        scaled.Scale(HalfToFloat(static_cast<MUINT16>(b[5] & 0xFFFF)), HalfToFloat(static_cast<MUINT16>(b[5] >> 16)));

        Rect32 R1, R2, R3;
        // F is three larger than the block, so 3 or less means the block is empty or inverted. R1
        // is asked for with width and height exchanged, for the transposing pass: a 16 by 8 block
        // has an F of 19 by 11, an R1 of 11 by 19 and an R2 of 19 by 8.
        if (W(F) <= 3 || H(F) <= 3 || !packer[0].Allocate(H(F), W(F), &R1) ||
            !packer[1].Allocate(W(F), H(F) - 3, &R2)) {
            ok = false;
            break;
        }
        // In R1 the reference's lines stand as columns, so the three extra lines used up by the
        // vertical filter come off its width.
        Rect32 R1p = R1;
        R1p.right -= 3;
        if (F.left >= 0 && F.top >= 0 && F.right <= MINT32(q.uiRefWidth) && F.bottom <= MINT32(q.uiRefHeight)) {
            // A linear reference is first gathered into R3 on work1 and moved to R1 from there;
            // one of another mode is read in place.
            if (linearRef) {
                if (!packer[2].Allocate(W(F), H(F), &R3)) {
                    ok = false;
                    break;
                }
                gather[inside] = Move(F.left, F.top, R3);
                group(0)[inside] = Move(R3.left, R3.top, R1);
            } else {
                group(0)[inside] = Move(F.left, F.top, R1);
            }
            ++inside;
        } else {
            // An area that reaches over the reference's border is drawn as a textured rectangle
            // into R3 instead of being copied. It shares packer 2 with the gathered areas because
            // both lie on work1 and must not overlap.
            if (!packer[2].Allocate(W(F), H(F), &R3) || !B.AddRect(M(R3), M(F))) {
                ok = false;
                break;
            }
            group(1)[edge++] = Move(R3.left, R3.top, R1);
        }
        // Quarter divides the left edge and rounds the width up: a region at column 8 that is 22
        // wide becomes column 2 and width 6. The left edge has to be a multiple of 4 to come out
        // exact.
        group(2)[i] = Quarter(R1);
        group(3)[i] = Quarter(R1p);
        group(4)[i] = Move(R1p.left, R1p.top, R1p);
        group(5)[i] = Move(R1p.left, R1p.top, R2);
        group(6)[i] = Quarter(R2);
        group(7)[i] = Quarter(scaled);
        group(8)[i] = Move(scaled.left, scaled.top, scaled);

        const MUINT32 tapY = TapColour(fy), tapX = TapColour(fx);
        // The two scales multiply to the whole divisor: with both fractions 1, 1/32 here and 1/128
        // in the second pass make 1/4096, or 1 over 64 times 64. The first pass also divides by
        // 256 and adds 0.5; the second takes 0xBF000000, which is -0.5f, and multiplies by 256
        // again.
        ok = A0.AddRect(M(R1p), M(R1), &tapY, 0, Bits(kScale[qi] / 256), Bits(0.5f + Rounding(qi, r) / 256)) &&
             A1.AddRect(M(scaled), M(R2), &tapX, 0xBF000000u, Bits(256 * kScale[qi + 16]), Bits(Rounding(qi + 16, r)));
    }
    const bool ended = A1.End() && A0.End() && B.End();
    if (!ok || !ended) return MFALSE;

    // The reference areas into the regions R1 (transposed), filtered down
    // the columns, back into the regions R2, filtered along the rows.
    if (edge != 0 && (!DrawRectStream(&B, work1, ref) || !RunPassPair(group(1), nullptr, edge, work3, work1, nullptr)))
        return MFALSE;
    if (inside != 0) {
        const MBOOL placed = linearRef ? RunPassPair(group(0), gather, inside, work3, work1, ref)
                                       : RunPassPair(group(0), nullptr, inside, work3, ref, nullptr);
        if (!placed) return MFALSE;
    }
    if (!CopyElementsA(group(2), nullptr, n, comp1, work3, nullptr)) return MFALSE;
    // comp1 has just been written by the copy and is sampled by the next draw, so the wait stands
    // between them.
    w->EmitTagWait(~0ull);
    // The first filtered result lands in comp2, goes through work4 into work2, is transposed back
    // into R2 on work4 and is packed into comp2 again, whose earlier contents have been copied out
    // by then.
    if (!DrawRectStreamPair(&A0, comp2, comp1) || !CopyElementsB(group(4), group(3), n, work2, work4, comp2) ||
        !RunPassPair(group(5), nullptr, n, work4, work2, nullptr) ||
        !CopyElementsA(group(6), nullptr, n, comp2, work4, nullptr))
        return MFALSE;
    w->EmitTagWait(~0ull);
    if (!DrawRectStreamPair(&A1, comp1, comp2)) return MFALSE;
    // Format 43 is that of work surfaces 1 and 3, so such a destination takes the element copy
    // directly.
    if (D->GetFormat() == 43) return CopyElementsB(group(8), group(7), n, D, work3, comp1);

    // Other destinations take the blocks through the first work surface.
    if (!CopyElementsB(group(8), group(7), n, work1, work3, comp1)) return MFALSE;
    w->EmitTagWait(~0ull);
    MUINT32 t1 = 0, t2 = 0;
    // B is created anew: its first rectangles read the reference and were already drawn, while the
    // new ones read work1 and need work1's size.
    if (!work1->GetLocation(2, nullptr, &t1, &t2) || (t1 & 0xFFFF) == 0 || (t2 & 0xFFFF) == 0 ||
        !B.Create(m_poDevice, n != 0 ? n : 1) || !B.Begin())
        return MFALSE;
    B.SetTextureScale(t1 & 0xFFFF, t2 & 0xFFFF);
    for (MUINT32 i = 0; i < n && ok; ++i) {
        const ::BlitRect& s = group(8)[i];
        const MRECT32 rect{s.iDestX, s.iDestY, s.iDestX + s.iWidth, s.iDestY + s.iHeight};
        ok = B.AddRect(rect, rect);
    }
    if (!B.End() || !ok) return MFALSE;
    return DrawRectStream(&B, D, work1);
}
