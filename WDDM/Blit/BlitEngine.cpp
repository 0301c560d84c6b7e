/*
 * Prepares what the driver's blits run on: the assembled program with its entry points, constants
 * and lookup table, the surfaces holding them, and the per-call data of rectangle, coefficient and
 * block draws. The constructor builds the program state once, and the other methods then turn one
 * request each into geometry, half-float coefficients or 32-byte records. Surfaces are made on
 * demand through EnsureSurface and kept in member slots until they no longer fit or the engine is
 * destroyed. Coefficient writes share the lock state in m_oPair, so they must fall between
 * LockPair and UnlockPair. Failures are reported as MFALSE, except in the constructor, which goes
 * on without the surface.
 */
#include "WDDM/Blit/BlitEngine.h"

#include <cmath>
#include <cstring>

#include "WDDM/Blit/ColorConverter.h"
#include "WDDM/RsDevice.h"
#include "WDDM/Resources/RsSurface.h"
#include "core/runtime/GlobalAllocator.h"
#include "shader/hw/HwInstructionWord.h"

namespace B9 = ProgramBlocks;

namespace B4 = Group4Blocks;

namespace {

// Reinterprets the bits and converts nothing, so constants kept as bit patterns arrive exactly.
float FloatOf(MUINT32 bits) { return __builtin_bit_cast(float, bits); }

// Works for alignments that are not powers of two, and 0 or 1 leaves the value as it is. 13
// aligned to 8 gives 20 / 8 * 8 = 16.
MUINT32 RoundUp(MINT32 v, MUINT32 a) {
    const MUINT32 u = static_cast<MUINT32>(v);
    return a <= 1 ? u : (u + a - 1) / a * a;
}

}  // namespace

void BlitConstantRecord::Write(const float v[4]) {
    for (MUINT32 i = 0; i < 4; ++i) {
        // Bits only accumulate here; whoever consumes them has to clear them. Writing {8, 4, 16,
        // 16} over {8, 8, 16, 16} adds bit 1. A NaN counts as changed every time, while going from
        // 0.0 to -0.0 compares equal and sets no bit.
        if (v[i] != afValue[i] || v[i] != v[i]) uiChangeMask |= 1u << i;
        afValue[i] = v[i];
    }
}

// ---------------------------------------------------------------------------
// Construction and destruction

BlitEngine::BlitEngine(RsDeviceBase* poDevice) : m_poDevice(poDevice) {
    for (Vec2f& s : m_aoConstantSlot) s = Vec2f(0.0, 0.0);
    std::memcpy(m_ausHalfTable, blit_engine::kHalfTable, sizeof m_ausHalfTable);
    m_poRects = static_cast<::BlitRect*>(g_poAllocator->Alloc(kRectRecords * sizeof(::BlitRect)));
    m_poStreamB = MNew<BlitRectStreamB>();
    m_apoStreamA[0] = MNew<BlitRectStreamA>();
    m_apoStreamA[1] = MNew<BlitRectStreamA>();

    m_oProgram.Init();
    // The program part: no vertex streams, every input of the entries.
    HwStateGroup4& g4 = m_oProgram.Shading();
    g4.uiTextureCount = 0;
    g4.uiReg88 = (g4.uiReg88 & ~0x1FFFFu) | 0x1FFFF;
    g4.uiDirty |= B4::Flag(B4::kControl);

    // None of these steps can stop construction, and the results of the two loaders are dropped. A
    // surface that could not be made leaves a null slot in an otherwise finished engine.
    AssembleProgram();
    BindTransformConstants();
    LoadStoredPrograms();
    InitConstantRecords();
    LoadLookupTable();
}

BlitEngine::~BlitEngine() {
    delete m_poStreamB;
    delete m_apoStreamA[0];
    delete m_apoStreamA[1];
    m_poStreamB = nullptr;
    m_apoStreamA[0] = m_apoStreamA[1] = nullptr;
    ReleaseSurface(m_poCodeSurface);
    ReleaseSurface(m_apoStoredMemory[0]);
    ReleaseSurface(m_apoStoredMemory[1]);
    ReleaseSurface(m_poLookupSurface);
    for (RsSurface*& s : m_apoScratch) ReleaseSurface(s);
    ReleaseSurface(m_poBlockBuffer);
    // This block came from the allocator as raw memory, so it goes back there and not through
    // delete.
    g_poAllocator->Free(m_poRects);
    m_poRects = nullptr;
}

void BlitEngine::ReleaseSurface(RsSurface*& s) { BlitSurfaces::Release(s); }

// Opens engine access on up to three surfaces for as long as the object lives. A surface passed
// twice is kept once, so its begin and end calls stay paired: passing the same surface three times
// leaves one entry and two nulls.
BlitAccess::BlitAccess(RsSurface* a, RsSurface* b, RsSurface* c) : m_apoSurface{a, b != a ? b : nullptr, c} {
    if (c == a || c == b) m_apoSurface[2] = nullptr;
    for (RsSurface* s : m_apoSurface)
        if (s != nullptr) s->BeginEngineAccess();
}

BlitAccess::~BlitAccess() {
    for (RsSurface* s : m_apoSurface)
        if (s != nullptr) s->EndEngineAccess();
}

// ---------------------------------------------------------------------------
// Surfaces

MBOOL BlitEngine::EnsureSurface(const BlitSurfaceDesc& d, RsSurface** ppoSlot) {
    if (ppoSlot == nullptr) return MFALSE;
    const bool linear = (d.uiFlags & BlitSurfaceDesc::kLinear) != 0;
    if (RsSurface* s = *ppoSlot) {
        // Mode 0 in the descriptor means linear.
        const bool sLinear = s->GetDescriptor()->m_eMode == 0;
        // Sizes must match exactly, with a depth of 0 counting as 1. Callers content with a larger
        // surface test that before calling. Pool, kind and level count are not compared, so a
        // difference in those alone keeps the old surface.
        if (sLinear == linear && s->GetFormat() == d.uiFormatId && s->GetWidth() == d.auiSize[0] &&
            s->GetHeight() == d.auiSize[1] &&
            (s->GetDepth() != 0 ? s->GetDepth() : 1) == (d.auiSize[2] != 0 ? d.auiSize[2] : 1))
            return MTRUE;
        // The old surface goes before the new one is made; if making it fails, the slot ends up
        // null and the old contents are lost.
        ReleaseSurface(*ppoSlot);
    }
    *ppoSlot = BlitSurfaces::Make(m_poDevice, d.uiFormatId, d.uiPool, d.uiKind, linear, d.auiSize[0], d.auiSize[1],
                                  d.auiSize[2], d.uiLevels);
    return *ppoSlot != nullptr ? MTRUE : MFALSE;
}

MBOOL BlitEngine::DescribeSurfaceLike(RsSurface* s, BlitSurfaceDesc* d, MUINT32* puiSizes, MUINT32 bLinear) {
    // Copies only format, width and height from the surface; the depth is 1 even when the surface
    // has more. The size is returned twice, in the description and in puiSizes, which must have
    // room for three values.
    if (s == nullptr || d == nullptr || puiSizes == nullptr) return MFALSE;
    *d = BlitSurfaceDesc{};
    d->uiFormatId = s->GetFormat();
    d->uiPool = 3;
    d->uiCount = 1;
    d->uiKind = 22;
    d->uiLevels = 1;
    puiSizes[0] = s->GetWidth();
    puiSizes[1] = s->GetHeight();
    puiSizes[2] = 1;
    for (int i = 0; i < 3; ++i) d->auiSize[i] = puiSizes[i];
    // The linear flag is set when the argument is 0.
    if (bLinear == 0) d->uiFlags |= BlitSurfaceDesc::kLinear;
    return MTRUE;
}

// ---------------------------------------------------------------------------
// The program, its constants and the stored programs

void BlitEngine::AssembleProgram() {
    using namespace blit_engine;
    // Each 64-bit instruction is stored low half first, so instruction i occupies dwords 2i and 2i
    // + 1.
    for (MUINT32 i = 0; i < kProgramWords; ++i) {
        m_auiProgram[2 * i] = static_cast<MUINT32>(kProgram[i]);
        m_auiProgram[2 * i + 1] = static_cast<MUINT32>(kProgram[i] >> 32);
    }
    for (MUINT32 k = 0; k < kEntries; ++k) {
        const EntryWords& e = kEntryWords[k];
        m_aoEntry[k] = BlitProgramEntry{e.uiStart, e.uiInputMask, e.uiElementFlags};
        // Every entry is a finished program: its fourth word from the end
        // carries the marker.
        const MUINT32 i = e.uiStart + LengthOf(e) - 4;
        HwInstructionWord w{ProgramWord(i)};
        HwInstructionWord::SetMarker(&w, 1);
        m_auiProgram[2 * i] = static_cast<MUINT32>(w.m_ullBits);
        m_auiProgram[2 * i + 1] = static_cast<MUINT32>(w.m_ullBits >> 32);
    }
    HwStateGroup4& p = m_oProgram.Shading();
    p.uiDirty |= B4::Flag(B4::kProgram);
    p.uiProgramId = 0x6371;
    p.uiProgramLength = kProgramWords;
    // The state points at the engine's own array, so the words must stay in place as long as this
    // state is in use.
    p.pProgramWords = m_auiProgram;

    const BlitSurfaceDesc code{49, 3, BlitSurfaceDesc::kLinear, {1024, 1, 1}, 1, 3, 1};
    if (!EnsureSurface(code, &m_poCodeSurface)) return;
    RsLockRequest l{};
    l.uiFlags = kLockBit1;
    if (m_poCodeSurface->Lock(&l) != 1) {
        ReleaseSurface(m_poCodeSurface);
        return;
    }
    // The upload must follow the marker loop, or the surface would hold entries without their
    // markers.
    std::memcpy(l.pvData, m_auiProgram, kProgramWords * 8);
    m_poCodeSurface->Unlock(&l);
    // Without a location the surface is of no use: the state falls back to the default address and
    // the surface is released.
    if (!m_poCodeSurface->GetLocation(5, &p.oProgramSurface, nullptr, nullptr)) {
        p.oProgramSurface = kDefaultSurfaceAddress;
        ReleaseSurface(m_poCodeSurface);
    }
}

void BlitEngine::BindTransformConstants() {
    using namespace blit_engine;
    HwStateGroup4& p = m_oProgram.Shading();
    // Slot i feeds register kTransformFirstRegister + i, so the seven pairs occupy consecutive
    // registers.
    for (MUINT32 i = 0; i < 7; ++i) {
        m_aoConstantSlot[i].x = FloatOf(kTransformConstants[i][0]);
        m_aoConstantSlot[i].y = FloatOf(kTransformConstants[i][1]);
        m_oProgram.BindConstant(i, kTransformFirstRegister + i, &m_aoConstantSlot[i]);
    }
    m_oProgram.SetConstantCount(7);
    p.uiDirty |= B4::Flag(B4::kConstants);
    p.uiConstantId = 0x6372;
}

void BlitEngine::InitConstantRecords() {
    const float first[4] = {8.0f, 8.0f, 16.0f, 16.0f};
    for (MUINT32 i = 0; i < 4; ++i) {
        BlitConstantRecord& r = m_aoConstantRecord[i];
        r.uiRegister = kConstantRegisters[i];
        for (MUINT32 k = 0; k < 4; ++k) r.afValue[k] = i == 0 ? first[k] : 0.0f;
        // All four components start as changed. Write compares with the stored values, so a first
        // write of zeros to records 1 to 3 would otherwise set no bit.
        r.uiChangeMask = 15;
    }
    m_oProgram.Inputs().uiDirty |= B9::Flag(B9::kConstantSlots);
}

MBOOL BlitEngine::AppendProgramWords(MUINT32* puiDest, MUINT32 uiDestBytes, MUINT32* puiPosition,
                                     const MUINT32* puiSource, MUINT32 uiCount) {
    // Positions and counts are in dwords, and a call must start on a whole 64-bit instruction. An
    // odd count is accepted but leaves an odd position, so the next call is refused: 3 dwords from
    // position 4 end at 7.
    if (puiPosition == nullptr || (*puiPosition & 1) != 0) return MFALSE;
    if (uiCount == 0) return MTRUE;
    MUINT32& pos = *puiPosition;
    if (pos + 2 > kMemoryDwords || 4ull * pos >= uiDestBytes) return MFALSE;
    puiDest[pos++] = puiSource[0];
    for (MUINT32 i = 1; i < uiCount; ++i) {
        // The limits are tested before each dword. On failure the dwords already copied stay and
        // the caller's position stands after them.
        if (4ull * pos >= uiDestBytes || pos >= kMemoryDwords - 1) return MFALSE;
        puiDest[pos++] = puiSource[i];
    }
    return MTRUE;
}

MBOOL BlitEngine::LoadStoredPrograms() {
    using namespace blit_engine;
    const BlitSurfaceDesc mem{49, 3, BlitSurfaceDesc::kLinear, {1024, 4, 1}, 1, 3, 1};
    for (RsSurface*& m : m_apoStoredMemory)
        if ((m == nullptr || m->GetWidth() < 1024) && !EnsureSurface(mem, &m)) return MFALSE;
    // The references in the memories' order: the coefficient-point program
    // before the half-block program, the block program before the fourth.
    // Their words are not part of this driver: the integrating code supplies
    // them (SetStoredProgramWords); until then SelectStoredProgram refuses
    // each program.
    static constexpr MUINT32 kOrder[4] = {2, 0, 3, 1};
    // One running position per memory, in dwords. Program lengths and the stored references count
    // 64-bit words, hence the doubling and the halving: after a 100-word program the position is
    // 200 and the next reference in that memory is 100. The offsets therefore hold only if the
    // words are placed in the order of kOrder.
    MUINT32 position[2] = {0, 0};
    for (MUINT32 r : kOrder) {
        const StoredProgramDesc& p = kStoredPrograms[r];
        m_aoStoredRef[r] = StoredProgramRef{p.uiMemory, position[p.uiMemory] / 2};
        position[p.uiMemory] += 2 * p.uiWords;
    }
    return MTRUE;
}

MBOOL BlitEngine::LoadLookupTable() {
    const BlitSurfaceDesc table{49, 3, BlitSurfaceDesc::kLinear, {32, 1, 1}, 1, 3, 1};
    if ((m_poLookupSurface == nullptr || m_poLookupSurface->GetWidth() < 32) &&
        !EnsureSurface(table, &m_poLookupSurface))
        return MFALSE;
    RsLockRequest l{};
    l.uiFlags = kLockBit1;
    if (m_poLookupSurface->Lock(&l) != 1) return MFALSE;
    std::memcpy(l.pvData, blit_engine::kLookupTable.data(), blit_engine::kLookupTable.size());
    // The binding is set only after the table has been copied; when the surface or the lock fails
    // it keeps its earlier value.
    m_auiLookupBinding[2] = 1;
    m_auiLookupBinding[1] &= ~3u;
    m_auiLookupBinding[0] = 0;
    m_poLookupSurface->Unlock(&l);
    return MTRUE;
}

// ---------------------------------------------------------------------------
// Rectangle blits

MBOOL BlitEngine::ComputeBlitGeometry(const BlitRectRequest& q, ::BlitRect* out) const {
    if (out == nullptr || q.poSource == nullptr || q.poDestination == nullptr ||
        !(q.uiFlags & BlitRectRequest::kListMode))
        return MFALSE;
    const MUINT32 flags =
        (q.uiFlags & BlitRectRequest::kOwnElements) ? q.uiElementFlags : Entry(q.uiEntry).uiElementFlags;
    // The low five bits describe the source element and bits 16 to 20 the destination's.
    const BlitElement src = BlitElementOf(flags & 0x1F), dst = BlitElementOf((flags >> 16) & 0x1F);
    // Ratio of a reinterpreted surface: element bits over the surface's.
    auto ratio = [](const BlitElement& e, RsSurface* s, MUINT32* r) {
        *r = 1;
        // An element without a bit size means that the surface is used in its own format, so the
        // ratio stays 1. A 128-bit element on a 32-bit surface gives 4, and an element narrower
        // than the surface's pixel is refused.
        if (e.uiBits == 0) return true;
        const MUINT32 bpp = s->GetBitsPerPixel();
        if (bpp == 0 || e.uiBits < bpp) return false;
        *r = e.uiBits / bpp;
        return true;
    };
    MUINT32 rs = 1, rd = 1;
    if (!ratio(src, q.poSource, &rs) || !ratio(dst, q.poDestination, &rd)) return MFALSE;
    MUINT32 sx = 0, sy = 0, dx = 0, dy = 0;
    MINT32 wf = 0, hf = 0;
    if (q.piSourceRect != nullptr) {
        const MINT32* s = q.piSourceRect;
        // The destination rectangle is looked at only when there is a source rectangle, and then
        // defaults to it. The source supplies just its corner; the size comes from the
        // destination.
        const MINT32* d = q.piDestRect != nullptr ? q.piDestRect : s;
        sx = static_cast<MUINT32>(s[0]), sy = static_cast<MUINT32>(s[1]);
        dx = static_cast<MUINT32>(d[0]), dy = static_cast<MUINT32>(d[1]);
        // Extents are kept negated, left minus right: the rectangle 10, 20, 110, 70 gives -100 and
        // -50.
        wf = d[0] - d[2], hf = d[1] - d[3];
    } else {
        const MUINT32 w = q.poDestination->GetWidth();
        // Without rectangles the whole destination is covered from its origin, with the width
        // counted in elements: 256 pixels at a ratio of 4 give -64.
        wf = -static_cast<MINT32>(dst.uiBits != 0 ? w / rd : w);
        hf = -static_cast<MINT32>(q.poDestination->GetHeight());
    }
    if (q.uiFlags & BlitRectRequest::kByteOffset) {
        const Zor::MmSurfDescEx& d = *q.poSource->GetDescriptor();
        const MUINT32 pitch = d.m_uiPitch;
        const MUINT32 bits = src.uiBits != 0 ? src.uiBits : q.poSource->GetBitsPerPixel();
        // A byte offset becomes whole rows and elements only on a linear surface with a known
        // pitch. With a pitch of 1024 and 32-bit elements, an offset of 4100 adds 4 rows and 1
        // element.
        if (d.m_eMode != 0 || pitch == 0 || bits == 0) return MFALSE;
        sy += q.uiByteOffset / pitch;
        sx += (q.uiByteOffset % pitch) * 8 / bits;
    }
    MUINT32 pair[2] = {sx, sy};
    const MUINT32 extent[2] = {static_cast<MUINT32>(wf), static_cast<MUINT32>(hf)};
    // The orientation adjusts the source corner only, and it is handed the extents in their
    // negated form.
    RsOrientation::AddOffset(q.uiOrientation, pair, extent);
    *out = ::BlitRect{static_cast<MINT32>(pair[0]),
                      static_cast<MINT32>(pair[1]),
                      static_cast<MINT32>(dx),
                      static_cast<MINT32>(dy),
                      wf,
                      hf};
    return MTRUE;
}

// ---------------------------------------------------------------------------
// Block-transform coefficients and block records

MUINT16 BlitEngine::HalfOf(float f) {
    const MUINT32 b = __builtin_bit_cast(MUINT32, f);
    // A NaN keeps its sign and stays a NaN. The three shifts together cover all 23 mantissa bits,
    // so a payload that sits only in the low bits cannot vanish and leave an infinity. 0x7FC00000
    // becomes 0x7E00.
    if (f != f) return static_cast<MUINT16>((b >> 16 & 0x8000) | 0x7C00 | (((b >> 13) | (b >> 3) | b) & 0x3FF));
    return FloatToHalfTruncate(f);
}

MBOOL BlitEngine::LockPair(RsSurface* c, const CoefficientBatch& q) {
    // In direct mode nothing is locked; the pair is only marked as open, so that both modes use
    // the same calls.
    m_oPair.bDirect = (q.uiFlags & CoefficientBatch::kDirect) != 0;
    if (!m_oPair.bDirect) {
        if (c == nullptr || q.poList == nullptr) return MFALSE;
        m_oPair.oList = RsLockRequest{};
        m_oPair.oList.uiFlags = kLockReadOnly;
        if (q.poList->Lock(&m_oPair.oList) != 1) return MFALSE;
        m_oPair.oCoefficients = RsLockRequest{};
        m_oPair.oCoefficients.uiFlags = kLockBit1;
        if (c->Lock(&m_oPair.oCoefficients) != 1) {
            // The list was locked first, so it must be given back when the second lock fails.
            // bLocked is set only after both have succeeded.
            q.poList->Unlock(&m_oPair.oList);
            return MFALSE;
        }
    }
    m_oPair.bLocked = true;
    return MTRUE;
}

MBOOL BlitEngine::UnlockPair(RsSurface* c, const CoefficientBatch& q) {
    if (!m_oPair.bLocked) return MFALSE;
    // The mode recorded by LockPair decides here, not the flags of this call. The caller must pass
    // the same surface and batch again, as the pair does not remember them.
    if (!m_oPair.bDirect) {
        if (q.poList != nullptr) q.poList->Unlock(&m_oPair.oList);
        if (c != nullptr) c->Unlock(&m_oPair.oCoefficients);
    }
    m_oPair.bLocked = false;
    return MTRUE;
}

MBOOL BlitEngine::WriteCoefficients(MUINT32 bx, MUINT32 by, RsSurface* c, const CoefficientBatch& q) {
    if (q.uiFlags & CoefficientBatch::kDirect) return DrawCoefficientPoints(bx, by, c, q);
    return ScatterCoefficients(bx, by, c, q);
}

MBOOL BlitEngine::ScatterCoefficients(MUINT32 bx, MUINT32 by, RsSurface* c, const CoefficientBatch& q) {
    if (!m_oPair.bLocked || m_oPair.bDirect || c == nullptr || q.poList == nullptr) return MFALSE;
    if (q.uiCount == 0) return MTRUE;
    // The entries must lie inside the locked list, every place inside the
    // coefficient surface; nothing is written otherwise.
    const MUINT64 listBytes = MUINT64(q.poList->GetWidth()) * q.poList->GetBitsPerPixel() / 8 * q.poList->GetHeight();
    // Computed in 64 bits, so a large first index plus count cannot wrap around and pass.
    if ((MUINT64(q.uiFirst) + q.uiCount) * sizeof(CoefficientEntry) > listBytes) return MFALSE;
    const CoefficientEntry* e = static_cast<const CoefficientEntry*>(m_oPair.oList.pvData) + q.uiFirst;
    const MUINT32 pitch = m_oPair.oCoefficients.uiPitch;
    const MUINT64 w = c->GetWidth(), h = c->GetHeight();
    if (pitch < 2 * w) return MFALSE;
    for (MUINT32 i = 0; i < q.uiCount; ++i) {
        // Bits 1 to 6 give the place in an 8 by 8 block, row by row, and bit 0 is ignored.
        // Position 21 is place 10, column 2 of row 1; in block (3, 2) that is x = 26, y = 17. A
        // higher bit refuses the batch.
        const MUINT32 p = (e[i].usPosition >> 1) & 63;
        if ((e[i].usPosition & 0xFF80) != 0 || (p & 7) + 8ull * bx >= w || (p >> 3) + 8ull * by >= h) return MFALSE;
    }
    MUINT16* out = static_cast<MUINT16*>(m_oPair.oCoefficients.pvData);
    for (MUINT32 i = 0; i < q.uiCount; ++i) {
        const MUINT32 p = (e[i].usPosition >> 1) & 63;
        const MUINT64 x = (p & 7) + 8ull * bx, y = (p >> 3) + 8ull * by;
        // The pitch is in bytes and a coefficient takes two, so a row is pitch / 2 entries.
        out[x + y * (pitch / 2)] = HalfOf(static_cast<float>(e[i].sLevel));
    }
    return MTRUE;
}

// Reads 21 dwords of one block. The selector picks one of three float pairs in each of two groups,
// so 2 reaches d[20], the last dword.
BlockRecord BlitEngine::MakeBlockRecord(MUINT32* d, MUINT32 s, bool bAdjust) {
    auto lo = [&](MUINT32 k) { return d[k] & 0xFFFF; };
    auto hi = [&](MUINT32 k) { return d[k] >> 16; };
    auto f = [&](MUINT32 k) { return __builtin_bit_cast(float, d[k]); };
    if (bAdjust) {
        // Subtracts half of the signed upper half of d[6] from the upper half of d[8]: 10 with 6
        // becomes 7. The result is written to the caller's array, so packing the same block again
        // with this flag subtracts again. It must precede the record, which copies d[8].
        const MINT32 h13 = static_cast<MINT16>(hi(6));
        const MUINT32 h17 = (hi(8) - static_cast<MUINT32>(h13 >> 1)) & 0xFFFF;
        d[8] = lo(8) | h17 << 16;
    }
    BlockRecord r;
    r.auiWord[0] = lo(1) | lo(2) << 16;
    r.auiWord[1] = lo(3) | lo(4) << 16;
    r.auiWord[2] = lo(0) | MUINT32(HalfOf(f(10 + 2 * s) + f(16 + 2 * s))) << 16;
    r.auiWord[3] = d[5];
    r.auiWord[4] = d[7];
    r.auiWord[5] = d[6];
    r.auiWord[6] = d[8];
    r.auiWord[7] = MUINT32(HalfOf(f(9 + 2 * s))) | MUINT32(HalfOf(f(15 + 2 * s))) << 16;
    return r;
}

BlockRecord BlitEngine::MakeHalfBlockRecord(const MUINT32* e) {
    BlockRecord r;
    // The last two of the 14 dwords lead, in reverse order. The other twelve are packed in pairs,
    // with the even one in the low half.
    r.auiWord[0] = e[13];
    r.auiWord[1] = e[12];
    for (MUINT32 k = 0; k < 6; ++k) r.auiWord[2 + k] = (e[2 * k] & 0xFFFF) | e[2 * k + 1] << 16;
    return r;
}

// Fills the shared block buffer with n records of 32 bytes, asking the callable for each in turn.
// A buffer that is large enough in both directions is reused, so it may be wider or taller than
// asked.
template <class F>
MBOOL BlitEngine::WriteBlockBuffer(MUINT32 w, MUINT32 h, MUINT32 n, F record) {
    m_usVertexStride = 32;
    RsSurface*& b = m_poBlockBuffer;
    if (b == nullptr || b->GetWidth() < w || b->GetHeight() < h) {
        const BlitSurfaceDesc d{43, 3, BlitSurfaceDesc::kLinear, {w, h, 1}, 1, 1, 1};
        ReleaseSurface(b);
        if (!EnsureSurface(d, &b)) return MFALSE;
    }
    RsLockRequest l{};
    l.uiFlags = kLockBit1 | kLockDiscard;
    if (b->Lock(&l) != 1) return MFALSE;
    MUINT8* base = static_cast<MUINT8*>(l.pvData);
    const MUINT32 rowBytes = b->GetWidth() * (b->GetBitsPerPixel() / 8);
    for (MUINT32 i = 0; i < n; ++i) {
        const BlockRecord r = record(i);
        // Records run on from row to row, and the pitch may exceed the bytes used in a row. With
        // 4096-byte rows, record 130 is at 4160, which is row 1, byte 64. Both callers ask for
        // widths that are multiples of 32.
        const MUINT64 at = 32ull * i;
        std::memcpy(base + (at / rowBytes) * l.uiPitch + at % rowBytes, &r, sizeof r);
    }
    b->Unlock(&l);
    return MTRUE;
}

MBOOL BlitEngine::PackBlockRecords(const BlockDrawRequest& q) {
    // The count limit keeps 32 * n within 32 bits: 0x7FFFFFF records give 0xFFFFFFE0. A count of 0
    // is valid and still prepares a buffer of one record's size.
    if (q.uiSelector > 2 || (q.uiCount != 0 && q.puiBlocks == nullptr) || q.uiCount > 0x7FFFFFF) return MFALSE;
    const MUINT32 n = q.uiCount;
    return WriteBlockBuffer(n != 0 ? 32 * n : 32, 1, n, [&](MUINT32 i) {
        return MakeBlockRecord(q.puiBlocks + 21 * i, q.uiSelector, (q.uiFlags & 1) != 0);
    });
}

MBOOL BlitEngine::PackBlockRecordsHalf(const HalfBlockDrawRequest& q) {
    if ((q.uiCount != 0 && q.puiBlocks == nullptr) || q.uiCount > 0x7FFFFFF) return MFALSE;
    const MUINT32 n = q.uiCount;
    // Rounds up to rows of 128 records: 128 need one row and 129 need two. A count of 0 is raised
    // to one row below.
    const MUINT32 h = static_cast<MUINT32>((32ull * n + 4095) >> 12);
    return WriteBlockBuffer(4096, h != 0 ? h : 1, n,
                            [&](MUINT32 i) { return MakeHalfBlockRecord(q.puiBlocks + 14 * i); });
}

// ---------------------------------------------------------------------------
// Composition helpers

void RectPacker::Init(const Rect32& roArea, MUINT32 uiAlignX, MUINT32 uiAlignY) {
    m_oArea = roArea;
    m_uiAlignX = uiAlignX;
    m_uiAlignY = uiAlignY;
    // An empty shelf tells Allocate to start at the area's top left corner.
    m_oShelf = Rect32{0, 0, 0, 0};
}

// Packs from left to right in rows; the shelf is the bounding box of the current row. In a
// 256-wide area aligned to 16, sizes 100x20 and 100x30 land at x = 0 and 112. A third, 100 wide,
// would start at 224 and run past the edge, so it opens a row at y = 32.
bool RectPacker::Allocate(MUINT32 w, MUINT32 h, Rect32* poOut) {
    Rect32 r{0, 0, static_cast<MINT32>(w), static_cast<MINT32>(h)};
    if (m_oShelf.IsPointEmpty()) {
        r.MoveTo(m_oArea.left, m_oArea.top);
    } else {
        const MUINT32 x = RoundUp(m_oShelf.right, m_uiAlignX);
        if (MUINT64(x) + w <= static_cast<MUINT32>(m_oArea.right)) {
            r.MoveTo(static_cast<MINT32>(x), static_cast<MINT32>(RoundUp(m_oShelf.top, m_uiAlignY)));
        } else {
            const MUINT32 y = RoundUp(m_oShelf.bottom, m_uiAlignY);
            // On failure the shelf is left as it was, so a narrower rectangle may still fit in the
            // current row.
            if (MUINT64(y) + h > static_cast<MUINT32>(m_oArea.bottom)) {
                *poOut = Rect32{0, 0, 0, 0};
                return false;
            }
            r.MoveTo(static_cast<MINT32>(RoundUp(m_oShelf.left, m_uiAlignX)), static_cast<MINT32>(y));
            // Drops the finished row, so that the union below does not carry its extent into the
            // new one.
            m_oShelf = Rect32{0, 0, 0, 0};
        }
    }
    m_oShelf.UnionWith(r);
    *poOut = r;
    return true;
}

MBOOL BlitEngine::ComputeScaleOffset(const MUINT16* T, float out[2], const ScaleOffsetParams& P) {
    static constexpr float kFirst[16] = {0.0f,    0.5f,    0.5f, 0.5f,    0.484375f, 0.734375f, 0.546875f, 0.734375f,
                                         0.4375f, 0.6875f, 0.5f, 0.6875f, 0.484375f, 0.734375f, 0.546875f, 0.734375f};
    static constexpr float kSecond[16] = {0.0f,       0.984375f,  0.9375f,    0.984375f,  -0.984375f, 0.0078125f,
                                          0.0078125f, 0.0078125f, -0.234375f, 0.0546875f, 0.0546875f, 0.0546875f,
                                          -0.984375f, 0.0078125f, 0.0078125f, 0.0078125f};
    static constexpr MUINT32 kJ[4] = {0, 2, 1, 2};
    // Both indices select from tables of four. The table T is required in both modes although only
    // a non-zero uiMode reads it, up to entry 9.
    if (T == nullptr || out == nullptr || P.uiIndexA > 3 || P.uiIndexB > 3) return MFALSE;
    float scale = 1.0f, base = 0.0f;
    if (P.uiFlags & 1) {
        const float g = std::ldexp(1.0f, P.iShift);
        scale = g;
        // Scales around 128, which stays fixed: a shift of 1 gives a gain of 2 and a base of -128,
        // and 128 * 2 - 128 is 128 again.
        base = 128.0f - 128.0f * g;
    }
    if (P.pfPair != nullptr) {
        const float q0 = P.pfPair[0], q1 = P.pfPair[1];
        scale *= q0;
        // Mode 0 applies the pair as gain and offset. Other modes ignore the second value and
        // scale around 128 again: a gain of 0.5 after the shift above brings the scale back to 1
        // and the base to 64 - 64 = 0.
        base = P.uiMode == 0 ? base * q0 + q1 : (128.0f - 128.0f * q0) + base * q0;
    }
    const MUINT32 e = P.bFlagE ? 1 : 0;
    float value;
    if (P.uiMode != 0) {
        value = base + HalfToFloat(T[e + 4 * kJ[P.uiIndexA]]);
    } else {
        const float m = FloatOf(0x3FCA6221);
        // Index A runs fastest. A = 1 and B = 2 select entry 9: 0.6875, or 0.7421875 with bFlagE
        // set. The factor m applies to the scale and the base but not to these table values.
        const MUINT32 k = P.uiIndexA + 4 * P.uiIndexB;
        value = (kFirst[k] + static_cast<float>(e) * kSecond[k]) + m * base;
        scale *= m;
    }
    out[0] = scale;
    // Only the offset is divided by 256; the scale is a plain ratio.
    out[1] = value / 256.0f;
    return MTRUE;
}
