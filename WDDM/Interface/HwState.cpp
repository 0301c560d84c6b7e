// Defaults, dword budgets and diffs of the hardware state records.
#include "WDDM/Interface/HwState.h"

#include <string.h>

#include "WDDM/RsStateEmitter.h"
#include "core/runtime/GlobalAllocator.h"

namespace {

constexpr MUINT32 kOne = 0x3F800000u;  // 1.0f

bool Differs(const SurfaceAddress& a, const SurfaceAddress& b) { return !a.SameAs(b); }

// Copies the bit pattern instead of converting the value, so 1.0f gives 0x3F800000 and not 1.
// Going through memcpy avoids reading a float through an integer pointer, which the language does
// not allow.
MUINT32 FloatBits(float f) {
    MUINT32 u;
    memcpy(&u, &f, 4);
    return u;
}

// The reset program blocks: three packets for registers 0x48, 0x49, 0x4A,
// each with 0x4C, 0x4E and the block's own register 0x55 + k.
void FillBlock(MUINT32* b, MUINT32 k, const MUINT32 (&e)[3][2]) {
    // Word 0 holds the number of words that follow, three packets of five.
    // HwStateGroup9::GetDwordCount reads it back and charges this count plus one, so it must match
    // what the loop writes.
    b[0] = 15;
    for (MUINT32 i = 0; i < 3; ++i) {
        MUINT32* p = b + 1 + 5 * i;
        // Adding i only touches the low byte, as i stays below 3, and k selects the top byte. For
        // k = 2 and i = 1 the word is 0x574E4C49.
        p[0] = (0x4E4C48u + i) | (0x55u + k) << 24;
        p[1] = 0;
        p[2] = 0;
        p[3] = e[i][0];
        p[4] = e[i][1];
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Defaults

void HwStateGroup1::Init() {
    // Init leaves the flush list alone. InitFlushList sets that up separately, so running Init
    // again does not lose nodes that are still queued.
    uiDirty = uiChanged = uiInUse = 0;
    uiActions = uiActionsInUse = 0;
    uiRegEC = 0;
    uiRegEE = 0xFFFF0000u;
    uiRegEF = 0;
    uiRegF0 = 0;
    uiRegF2 = uiRegF3 = uiRegF4 = 0;
    uiMaskA7 = uiMaskC6 = 0x00FFFFFFu;
    oSyncSurfaceA = kDefaultSurfaceAddress;
    uiMaskA7Alt = uiMaskC6Alt = 0x00FFFFFFu;
    bRawMasks = bLastRawMasks = bRawMasksAllowed = 0;
    oSyncSurfaceB = kDefaultSurfaceAddress;
    oStoreSurface = kDefaultSurfaceAddress;
    oStoreAuxSurface = kDefaultSurfaceAddress;
}

void HwStateGroup1::InitFlushList() {
    // The list is circular and an empty one is the sentinel linked to itself, so linking and
    // unlinking need no null checks. These pointers refer to this very object, so a bytewise copy
    // of the group would still point into the source.
    oFlushSentinel.pNext = oFlushSentinel.pPrev = &oFlushSentinel;
    oFlushSentinel.oAddress = kDefaultSurfaceAddress;
    pFlushList = &oFlushSentinel;
    uiFlushCount = 0;
}

// Appends a node at the tail, just before the sentinel, so the order of queueing is kept.
// Duplicate addresses are not merged. With no allocator or a failed allocation it returns MFALSE
// and leaves the list and the count as they were. InitFlushList must have run first.
MBOOL HwStateGroup1::QueueFlush(const SurfaceAddress& roAddress) {
    HwFlushNode* n =
        g_poAllocator != nullptr ? static_cast<HwFlushNode*>(g_poAllocator->Alloc(sizeof(HwFlushNode))) : nullptr;
    if (n == nullptr) return MFALSE;
    n->oAddress = roAddress;
    n->pNext = pFlushList;
    n->pPrev = pFlushList->pPrev;
    pFlushList->pPrev->pNext = n;
    pFlushList->pPrev = n;
    ++uiFlushCount;
    return MTRUE;
}

void HwStateGroup1::FreeFlushList() {
    // The count drives the loop, not the links, so the two must agree. Nodes are taken from the
    // head; when the count reaches zero the sentinel links to itself again and the list can be
    // reused. On an empty list the allocator is not touched.
    while (uiFlushCount != 0) {
        HwFlushNode* n = pFlushList->pNext;
        n->pPrev->pNext = n->pNext;
        n->pNext->pPrev = n->pPrev;
        g_poAllocator->Free(n);
        --uiFlushCount;
    }
}

void HwStateGroup2::Init() {
    // uiUnit is not reset here or in HwStateGroup3::Init. The HwStateParts constructor assigns it,
    // and the unit diffs depend on it.
    uiDirty = uiChanged = uiInUse = 0;
    uiUnitReg = 0;
    uiReg7C = 0x00000200;
    uiReg7D = 0x0FF80000;
    uiReg7E = uiReg7F = 0;
    uiReg80 = 0xFFFFFFFFu;
    uiReg81 = 0;
    uiReg82 = uiReg83 = uiReg84 = uiReg85 = 0;
    oAuxSurface = kDefaultSurfaceAddress;
    oTexture = kDefaultSurfaceAddress;
    uiReg79 = 0xCC010001u;
    uiReg7A = 0x00010001u;
    uiReg87 = 0;
}

void HwStateGroup3::Init() {
    uiDirty = uiChanged = uiInUse = 0;
    uiUnitReg = 0x00000100;
    oSurface = kDefaultSurfaceAddress;
    uiReg79 = 1;
}

void HwStateGroup4::Init() {
    uiDirty = uiChanged = uiInUse = 0;
    uiCacheStamp = 0;
    uiReg88 = 0;
    uiReg89 = 0x10000000u;
    uiReg8A = uiRegC1 = 0;
    uiTextureCount = 0;
    for (SurfaceAddress& a : aoTexture) a = kDefaultSurfaceAddress;
    for (MUINT32& r : auTexturePairReg) r = 0;
    oProgramSurface = kDefaultSurfaceAddress;
    uiReg8C = 0;
    oReg8DSurface = oReg8ESurface = kDefaultSurfaceAddress;
    uiRegF0Part = uiRegEFPart = 0;
    uiProgramId = 0;
    uiProgramLength = 0;
    uiConstantId = 0;
    uiVectorConstantCount = 0;
    // A null value pointer is a valid entry: ReadVectorConstant and ReadScalarConstant turn it
    // into zero.
    for (HwVectorConstant& c : aVectorConstant) c = HwVectorConstant{0, nullptr};
    uiScalarConstantCount = 0;
    for (HwScalarConstant& c : aScalarConstant) c = HwScalarConstant{0, nullptr};
    uiUnitCount = uiAuxUnitCount = 0;
    for (MUINT32 u = 0; u < kUnits; ++u) {
        // This drops the links to the unit records, so they have to be attached after Init has
        // run, as the HwStateParts constructor does.
        apUnit[u] = nullptr;
        apAuxUnit[u] = nullptr;
    }
    uiReg90 = uiReg91 = uiReg92 = 0;
    uiReg94 = uiReg95 = uiReg96 = uiReg97 = 0;
    uiReg9E = uiReg9F = uiReg9C = 0;
    uiReg9D = kOne;
    bForceSolidColour = 0;
}

void HwStateGroup5::Init() {
    uiDirty = uiChanged = uiInUse = 0;
    uiReg19 = 0;
    uiReg18 = 0x7FFFFFFFu;
    uiReg22Part = 0;
    uiContextWord = 0x0008000Eu;
    fContextRange = 1000000.0f;
}

void HwStateGroup6::Init() {
    uiDirty = uiChanged = uiInUse = 0;
    uiCacheStamp = uiSyncStamp = 0;
    uiRegA8 = uiRegA9 = uiRegAA = 0;
    uiRegAB = uiRegAC = 0xFFFFFFFFu;
    uiRegAD = 0x20;
    uiRegAF = 0;
    uiRegAE = 0x22444442u;
    uiColorTargetCount = 1;
    for (MUINT32 i = 0; i < kTargets; ++i) {
        aoColorTarget[i] = kDefaultSurfaceAddress;
        auColorTargetReg[i] = 0xCC010100u;
    }
    oRegB8Surface = kDefaultSurfaceAddress;
    uiRegB9 = 0xB8010001u;
    oRegBASurface = kDefaultSurfaceAddress;
    uiRegBB = 4026597632u;
    oRegBCSurface = kDefaultSurfaceAddress;
    uiAuxWord = 0x68000000u;
    oRegBESurface = oRegBDSurface = oReg24Surface = kDefaultSurfaceAddress;
    uiRegF5 = 0;
    uiRegF6 = 0x7FFF7FFFu;
    uiRegC4 = 0;
    uiRegC5 = 0x7FFF7FFFu;
    uiRegF0Part = 0x00008000u;
    uiRegEFPart = 0;
    uiRegF1 = 0;
}
// Ties the decimal literal used for uiRegBB to its hexadecimal form. It compares the two literals
// only, so a changed default in Init would not trip it.
static_assert(4026597632u == 0xF0010100u);

// Runs before HwStateGroup10::Init in the HwStateParts constructor. That second pass overwrites
// many of these values with working defaults but does not touch aConstant, so the slots get their
// kNoRegister state only here.
void HwStateGroup9::Init() {
    for (MUINT32& w : auStream) w = 0;
    uiReg22Part = uiReg30 = 0;
    uiRegF0Part = uiRegEFPart = uiRegD7Part = 0;
    uiRegF4 = uiRegEC = uiRegEA = uiRegEB = 0;
    uiRegD0 = uiRegD1 = 0;
    oProgramSurface = SurfaceAddress{0, 0};
    uiReg6A = 0;
    oConstantSurface = SurfaceAddress{0, 0};
    uiReg6B = 0;
    uiReg6D = 0;
    for (HwConstantSlot& s : aConstant) s = HwConstantSlot{kNoRegister, {0, 0, 0, 0}, 0, 0};
    oAuxSurfaceB = SurfaceAddress{0, 0};
    uiAuxWord0 = uiAuxWord1 = uiAuxWord2 = uiAuxValue = 0;
    oAuxSurfaceA = SurfaceAddress{0, 0};
}

// Works entirely on the program part passed in, which must not be null; InitParts checks this
// before calling.
void HwStateGroup10::Init(HwStateGroup9* p) {
    p->uiDirty = p->uiChanged = p->uiInUse = 0;
    p->uiSpare = 0;
    p->uiStreamCount = 0;
    for (MUINT32& w : p->auStream) w = 0;
    p->uiReg22Part = p->uiReg30 = 0;
    p->uiRegF0Part = p->uiRegEFPart = p->uiRegD7Part = 0;
    p->uiRegF4 = p->uiRegEC = p->uiRegEA = 0;
    p->uiRegEB = 0x46000000u;  // 8192.0
    p->uiRegD0 = p->uiRegD1 = 0;
    p->oProgramSurface = kDefaultSurfaceAddress;
    p->uiReg6A = 0;
    p->oConstantSurface = kDefaultSurfaceAddress;
    p->uiReg6B = 0;
    p->uiConstantMode = 0;
    p->uiReg6D = 0;
    for (Vec4f& v : p->avFixedA) v = Vec4f{0.0f, 0.0f, 0.0f, 0.0f};
    for (Vec4f& v : p->avFixedB) v = Vec4f{0.0f, 0.0f, 0.0f, 0.0f};
    p->uiFixedAW1 = p->uiFixedAW0 = 0;
    p->fAuxX = p->fAuxY = 0;
    p->oAuxSurfaceB = kDefaultSurfaceAddress;
    p->uiAuxWord0 = p->uiAuxWord1 = p->uiAuxWord2 = p->uiAuxValue = 0;
    p->oAuxSurfaceA = kDefaultSurfaceAddress;
    // Row i supplies the last two words of packet i as float bits. Between the two tables the
    // first column is inverted and the second is the same: row 2 is (1.0, 0.0) here and (0.0, 0.0)
    // in kAlt.
    static constexpr MUINT32 kPrimary[3][2] = {{0, 0}, {0, kOne}, {kOne, 0}};
    // The alternative set flips t (the lower-left origin) for every unit
    // alike: s runs from 0 at the left side to 1 at the right.
    static constexpr MUINT32 kAlt[3][2] = {{kOne, 0}, {kOne, kOne}, {0, 0}};
    for (MUINT32 k = 0; k < HwStateGroup9::kBlocks; ++k) {
        FillBlock(p->aBlock[k], k, kPrimary);
        FillBlock(p->aAltBlock[k], k, kAlt);
        // Both variants are filled for every block up front, but none counts as present yet, so
        // GetDwordCount adds nothing for them until this flag is set.
        p->abBlockPresent[k] = 0;
    }
    p->bUseAltBlocks = 0;
    p->bSplitReg6D = 0;
    p->uiTrailerA = p->uiTrailerB = 0;
    p->uiCpuBlockBytes = 0;
    p->pCpuBlock = nullptr;
}

// ---------------------------------------------------------------------------
// The record

HwStateParts::HwStateParts() {
    g9.Init();
    // InitParts is a method of the record, so a temporary one is attached just to reach the parts.
    // Attach stores pointers in the record only, so nothing refers to it after the constructor
    // returns.
    HwStateRecord r{};
    Attach(&r);
    r.InitParts();
    g1.InitFlushList();
    for (MUINT32 u = 0; u < HwStateGroup4::kUnits; ++u) {
        units[u].uiUnit = u;
        units[u].Init();
        aux[u].uiUnit = u;
        aux[u].Init();
        // Must follow InitParts, because HwStateGroup4::Init sets these pointers to null.
        g4.apUnit[u] = &units[u];
        g4.apAuxUnit[u] = &aux[u];
    }
}

HwStateParts::~HwStateParts() {
    // Only the queued nodes and whatever g9 releases need explicit work; the unit records are
    // members and go with the object.
    g1.FreeFlushList();
    g9.Release();
}

void HwStateParts::Attach(HwStateRecord* r) {
    // The record borrows these pointers, so the parts must outlive it or be replaced by another
    // Attach.
    r->pGroup1 = &g1;
    r->pGroup4 = &g4;
    r->pGroup5 = &g5;
    r->pGroup6 = &g6;
    r->pProgramPart = &g9;
}

void HwStateRecord::Init() {
    // The group pointers are not cleared here, so a record that is already attached stays
    // attached.
    pStateLink = nullptr;
    bFixupPending = 0;
    uiEmitFlags = 0;
    uiKind = 0;
    ullWaitTag = 0;
    pOwner = nullptr;
    bProgramPartsChanged = 0;
    bContextPartsChanged = 0;
}

void HwStateRecord::InitParts() {
    // All or nothing: if one part is missing, none is initialised, and the caller gets no sign of
    // it.
    if (pGroup6 == nullptr || pGroup4 == nullptr || pProgramPart == nullptr || pGroup5 == nullptr || pGroup1 == nullptr)
        return;
    pGroup6->Init();
    pGroup4->Init();
    HwStateGroup10::Init(pProgramPart);
    pGroup5->Init();
    pGroup1->Init();
}

void HwStateRecord::Release() {
    // Tells the owner to drop its reference to this record. Without an owner nothing happens, and
    // the record's parts are left alone.
    if (pOwner != nullptr) pOwner->ForgetRecord(this);
}

MUINT32 HwStateRecord::GetDwordCount() const {
    // Groups 1 and 5 are counted by qualified calls, not through pGroup1 and pGroup5, so they
    // contribute even when those pointers are null. The other groups add their share only if
    // attached.
    MUINT32 n = HwStateGroup1::GetDwordCount() + HwStateGroup5::GetDwordCount() + 30;
    if (pGroup6 != nullptr) n += pGroup6->GetDwordCount();
    if (pGroup4 != nullptr) n += pGroup4->GetDwordCount();
    if (pProgramPart != nullptr) n += pProgramPart->GetDwordCount();
    switch (uiKind) {
    case 1:
    case 2: return n + 3;
    // The extra cost depends on the kind. Kind 5 with a count of 2 adds 11 + 32 = 43 dwords, and
    // kind 6 with a count of 4 adds 5 + 12 = 17.
    case 5: return n + 11 + 16 * uiKind5Count;
    case 6: return n + 5 + 3 * uiKind6Count;
    default: return n;
    }
}

MUINT32 HwStateRecord::GetAllocationCount() const {
    MUINT32 n =
        HwStateGroup1::GetAllocationCount() + HwStateGroup9::GetAllocationCount() + HwStateGroup5::GetAllocationCount();
    if (pGroup6 != nullptr) n += pGroup6->GetAllocationCount();
    if (pGroup4 != nullptr) n += pGroup4->GetAllocationCount();
    return n;
}

// ---------------------------------------------------------------------------
// Budgets

MUINT32 HwStateGroup4::GetDwordCount() const {
    MUINT32 n = 5 * uiTextureCount + 8 * uiUnitCount + 10 * uiAuxUnitCount + 57;
    // Without a program surface the cost grows with the program itself: a length of 4 adds 25 + 20
    // = 45 dwords, against a flat 22 when the surface is set.
    n += oProgramSurface.IsSet() ? 22 : 25 + 5 * uiProgramLength;
    if (InlineConstants()) n += 5 * uiVectorConstantCount + 4 * uiScalarConstantCount + 8;
    return n;
}

MUINT32 HwStateGroup4::GetAllocationCount() const {
    // The texture count is rounded up to an even number, and auxiliary units cost one entry in
    // total however many there are. Two units, three textures and one auxiliary unit give 2 + 6 +
    // 4 + 1 = 13.
    return uiUnitCount + 6 + ((uiTextureCount + 1) & ~1u) + (uiAuxUnitCount != 0 ? 1 : 0);
}

MUINT32 HwStateGroup6::GetAllocationCount() const {
    // The surfaces for BC and BD share one entry even when both are set, while BE takes two.
    return uiColorTargetCount + 1 + (oRegB8Surface.IsSet() ? 1 : 0) + (oRegBASurface.IsSet() ? 1 : 0) +
           (oRegBESurface.IsSet() ? 2 : 0) + ((oRegBCSurface.IsSet() || oRegBDSurface.IsSet()) ? 1 : 0);
}

// Two registers share one address, the even one first. An odd register can follow on from the
// previous slot if that had the same address; an even one always needs its own. Registers 6 and 7
// both map to 131, so 6 needs the address and 7 does not. The caller must pass the same piPrevious
// through the slots in order, since each call updates it.
bool HwStateGroup9::SlotNeedsAddress(MUINT32 j, MINT32* piPrevious) const {
    const MUINT32 r = aConstant[j].uiRegister;
    const MINT32 a = static_cast<MINT32>((r >> 1) + 128);
    const bool bNeeds = !((r & 1) && a == *piPrevious);
    *piPrevious = a;
    return bNeeds;
}

MUINT32 HwStateGroup9::GetDwordCount() const {
    MUINT32 n = 12 + 6 * uiStreamCount + 4;
    // The size is taken from aBlock even when the alternative blocks are selected; FillBlock gives
    // both variants the same length, so each present block costs 16 dwords.
    for (MUINT32 k = 0; k < kBlocks; ++k)
        if (abBlockPresent[k]) n += aBlock[k][0] + 1;
    if (uiDirty & ProgramBlocks::Flag(ProgramBlocks::kConstantSlots)) {
        // No register maps to -1, so the first dirty slot always pays for an address. Clean slots
        // are skipped and leave prev alone. Dirty slots with registers 6 and 7 in a row cost 9 + 6
        // = 15.
        MINT32 prev = -1;
        for (MUINT32 j = 0; j < kSlots; ++j)
            if (aConstant[j].bDirty) n += 6 + (SlotNeedsAddress(j, &prev) ? 3 : 0);
    }
    // Without a program surface the CPU block is paid for in 32-byte steps: 64 bytes and no
    // constant surface give 30 + 10 + 77 = 117 dwords.
    if (!oProgramSurface.IsSet())
        n += 15 * (uiCpuBlockBytes / 32) + 10 + (oConstantSurface.IsSet() ? 20 : 77);
    else
        n += oConstantSurface.IsSet() ? 29 : 86;
    return n;
}

// ---------------------------------------------------------------------------
// Diffs against the previous program-cache entry

void HwStateGroup2::Diff(const HwStateGroup2& q) {
    using namespace UnitBlocks;
    // Equal register values mean nothing if they belong to different units, so a changed unit
    // number counts as a difference in the tests that use U.
    const bool U = uiUnit != q.uiUnit;
    uiChanged = 0;
    if (U || uiUnitReg != q.uiUnitReg) uiChanged |= Flag(kUnitReg);
    if (U || Differs(oTexture, q.oTexture) || uiReg79 != q.uiReg79 || uiReg7A != q.uiReg7A) uiChanged |= Flag(kTexture);
    if (U || uiReg7C != q.uiReg7C || uiReg7D != q.uiReg7D || uiReg87 != q.uiReg87) uiChanged |= Flag(kReg7C);
    // Registers 82 to 85 are compared only while bits 12 and 13 of uiUnitReg hold 2, as in 0x2000.
    // In other modes their differences are ignored.
    if (((uiUnitReg >> 12) & 3) == 2 &&
        (U || uiReg82 != q.uiReg82 || uiReg83 != q.uiReg83 || uiReg84 != q.uiReg84 || uiReg85 != q.uiReg85))
        uiChanged |= Flag(kReg82);
    // Looks at three 3-bit fields of uiReg7C. Registers 7E and 7F matter only if one of them is 6
    // or 7; 0x01800000 puts 6 in the lowest field and so brings them into the comparison.
    const bool bWideFilter = ((uiReg7C >> 22) & 7) >= 6 || ((uiReg7C >> 25) & 7) >= 6 || ((uiReg7C >> 28) & 7) >= 6;
    if (U || uiReg80 != q.uiReg80 || uiReg81 != q.uiReg81 ||
        (bWideFilter && (U || uiReg7E != q.uiReg7E || uiReg7F != q.uiReg7F)))
        uiChanged |= Flag(kReg80);
    if (Differs(oAuxSurface, q.oAuxSurface)) uiChanged |= Flag(kAuxSurface);
}

void HwStateGroup3::Diff(const HwStateGroup3& q) {
    using namespace AuxUnitBlocks;
    const bool U = uiUnit != q.uiUnit;
    uiChanged = 0;
    if (U || uiUnitReg != q.uiUnitReg) uiChanged |= Flag(kUnitReg);
    if (U || Differs(oSurface, q.oSurface) || uiReg79 != q.uiReg79) uiChanged |= Flag(kSurface);
}

void HwStateGroup4::Diff(const HwStateGroup4& q) {
    using namespace Group4Blocks;
    uiChanged = 0;
    if (uiReg88 != q.uiReg88 || uiReg89 != q.uiReg89 || uiReg8A != q.uiReg8A || uiRegC1 != q.uiRegC1)
        uiChanged |= Flag(kControl);
    if (Differs(oProgramSurface, q.oProgramSurface) || uiProgramId != q.uiProgramId) uiChanged |= Flag(kProgram);
    if (uiReg8C != q.uiReg8C || Differs(oReg8DSurface, q.oReg8DSurface) || Differs(oReg8ESurface, q.oReg8ESurface) ||
        uiConstantId != q.uiConstantId)
        uiChanged |= Flag(kConstants);
    if (uiRegF0Part != q.uiRegF0Part || uiRegEFPart != q.uiRegEFPart) uiChanged |= Flag(kContributions);
    // Units are matched by index, and the bound on kUnits keeps a large count inside the array. A
    // unit with no counterpart in q has nothing to compare, so all its blocks in use are marked.
    // With three units here and two in q, units 0 and 1 are diffed and unit 2 is marked whole.
    for (MUINT32 j = 0; j < uiUnitCount && j < kUnits; ++j) {
        if (apUnit[j] == nullptr) continue;
        if (j < q.uiUnitCount && q.apUnit[j] != nullptr)
            apUnit[j]->Diff(*q.apUnit[j]);
        else
            apUnit[j]->uiChanged |= apUnit[j]->uiInUse;
    }
    for (MUINT32 j = 0; j < uiAuxUnitCount && j < kUnits; ++j) {
        if (apAuxUnit[j] == nullptr) continue;
        if (j < q.uiAuxUnitCount && q.apAuxUnit[j] != nullptr)
            apAuxUnit[j]->Diff(*q.apAuxUnit[j]);
        else
            apAuxUnit[j]->uiChanged |= apAuxUnit[j]->uiInUse;
    }
}

void HwStateGroup6::Diff(const HwStateGroup6& q) {
    using namespace Group6Blocks;
    uiChanged = 0;
    // Covers all kTargets entries, not just uiColorTargetCount, so a change in a target beyond the
    // count is still seen. kFirstColorTarget is already a mask and is shifted directly, one bit
    // per target.
    for (MUINT32 i = 0; i < kTargets; ++i)
        if (Differs(aoColorTarget[i], q.aoColorTarget[i]) || auColorTargetReg[i] != q.auColorTargetReg[i])
            uiChanged |= kFirstColorTarget << i;
    if (Differs(oRegB8Surface, q.oRegB8Surface) || uiRegB9 != q.uiRegB9) uiChanged |= Flag(kRegB8);
    if (Differs(oRegBASurface, q.oRegBASurface) || uiRegBB != q.uiRegBB) uiChanged |= Flag(kRegBA);
    if (Differs(oRegBCSurface, q.oRegBCSurface) || Differs(oRegBDSurface, q.oRegBDSurface)) uiChanged |= Flag(kRegBC);
    if (uiRegAD != q.uiRegAD || uiRegAF != q.uiRegAF) uiChanged |= Flag(kRegAD);
    if (uiRegA8 != q.uiRegA8 || uiRegA9 != q.uiRegA9 || uiRegAA != q.uiRegAA) uiChanged |= Flag(kRegA8);
    if (uiRegAB != q.uiRegAB || uiRegAC != q.uiRegAC || uiRegAE != q.uiRegAE) uiChanged |= Flag(kRegAB);
    if (uiRegF5 != q.uiRegF5 || uiRegF6 != q.uiRegF6 || uiRegC4 != q.uiRegC4 || uiRegC5 != q.uiRegC5)
        uiChanged |= Flag(kBounds);
    if (Differs(oRegBESurface, q.oRegBESurface)) uiChanged |= Flag(kRegBE);
    if (uiRegF1 != q.uiRegF1) uiChanged |= Flag(kRegF1);
    if (uiRegF0Part != q.uiRegF0Part || uiRegEFPart != q.uiRegEFPart) uiChanged |= Flag(kContributions);
}

void HwStateGroup9::Diff(const HwStateGroup9& q) {
    using namespace ProgramBlocks;
    uiChanged = 0;
    // The counts are compared first, so memcmp runs only when both sides have the same length.
    // Words past kStreamWords are not stored, hence the cap; a count of zero compares nothing and
    // reports no change.
    if (uiStreamCount != q.uiStreamCount ||
        memcmp(auStream, q.auStream, 4 * (uiStreamCount < kStreamWords ? uiStreamCount : kStreamWords)) != 0)
        uiChanged |= Flag(kStream);
    if (uiRegF0Part != q.uiRegF0Part || uiRegEFPart != q.uiRegEFPart || uiRegD7Part != q.uiRegD7Part)
        uiChanged |= Flag(kContributions);
    // Only the choice of variant and the presence flags are compared. The words inside the blocks
    // are not, so a rewrite of a block's contents alone goes unnoticed here.
    bool blocks = bUseAltBlocks != q.bUseAltBlocks;
    for (MUINT32 k = 0; k < kBlocks; ++k) blocks |= abBlockPresent[k] != q.abBlockPresent[k];
    if (blocks) uiChanged |= Flag(ProgramBlocks::kReadyBlocks);
    // Only bits 4 to 7 of uiRegEC count: 0x10 against 0x1F is no change, while 0x10 against 0x20
    // is.
    if (uiRegF4 != q.uiRegF4 || ((uiRegEC ^ q.uiRegEC) & 0xF0) != 0 || uiRegEA != q.uiRegEA || uiRegEB != q.uiRegEB)
        uiChanged |= Flag(kRegEC);
    if (uiRegD0 != q.uiRegD0 || uiRegD1 != q.uiRegD1) uiChanged |= Flag(kRegD0);
    if (uiReg22Part != q.uiReg22Part) uiChanged |= Flag(kReg22Part);
    // Set without a comparison, so this diff never leaves uiChanged at zero.
    uiChanged |= Flag(kReg30);
    if (uiReg6A != q.uiReg6A) uiChanged |= Flag(kReg6A);
    if (uiReg6D != q.uiReg6D) uiChanged |= Flag(kReg6D);
    if (Differs(oProgramSurface, q.oProgramSurface)) uiChanged |= Flag(kProgramSurface);
    for (MUINT32 i = 0; i < 2; ++i)
        if (avFixedA[i].x != q.avFixedA[i].x || avFixedA[i].y != q.avFixedA[i].y || avFixedA[i].z != q.avFixedA[i].z ||
            avFixedA[i].w != q.avFixedA[i].w)
            uiChanged |= Flag(kFixedA);
    if (uiConstantMode != q.uiConstantMode) uiChanged |= kConstantSource;
    // Compares bytes, unlike the float comparison of avFixedA above: 0.0 and -0.0 differ here but
    // are equal there.
    if (memcmp(avFixedB, q.avFixedB, sizeof avFixedB) != 0) uiChanged |= Flag(kFixedB);
    if (uiFixedAW1 != q.uiFixedAW1) uiChanged |= Flag(kFixedAW1);
    if (uiFixedAW0 != q.uiFixedAW0) uiChanged |= Flag(kFixedAW0);
    if (fAuxX != q.fAuxX || fAuxY != q.fAuxY || uiAuxWord0 != q.uiAuxWord0 || uiAuxWord1 != q.uiAuxWord1 ||
        uiAuxWord2 != q.uiAuxWord2 || uiAuxValue != q.uiAuxValue)
        uiChanged |= Flag(kSlot168);
}

// ---------------------------------------------------------------------------
// Solid colour and constants

void HwStateGroup4::SetSolidColour(MUINT32 uiArgb) {
    // Program length is counted in pairs of words, hence the factor of two.
    static constexpr MUINT32 kProgram[2 * kSolidColourLength] = {0xFFFF801C, 0xE280331F, 0xFFFF821C, 0xA280731F,
                                                                 0xFFC02D1D, 0xA29FFF1F, 0xFFC12D1E, 0xA29FFF1F};
    uiReg88 = 0;
    uiReg89 = 0x10007FF8u;
    uiReg8A = 0;
    uiRegC1 = 0;
    oProgramSurface = oReg8DSurface = oReg8ESurface = kDefaultSurfaceAddress;
    uiReg8C = 0;
    uiRegF0Part = uiRegEFPart = 0;
    // An id that differs from the one in q makes Diff flag the program and the constants. Diff
    // does not look at the colour values, so two solid colours have equal ids and a new colour is
    // announced through uiDirty below.
    uiProgramId = uiConstantId = 0xFFFFFFFFu;
    memcpy(auSolidProgram, kProgram, sizeof kProgram);
    // Points into this object, as the vector constants below do, so a plain copy of the group
    // would keep referring to the source's arrays.
    pProgramWords = auSolidProgram;
    uiProgramLength = kSolidColourLength;
    // The colour arrives as ARGB and is stored as RGBA floats. 0x80FF4000 becomes about 1.0,
    // 0.251, 0.0 and 0.502.
    afSolidColour[0] = static_cast<float>((uiArgb >> 16) & 0xFF) / 255.0f;
    afSolidColour[1] = static_cast<float>((uiArgb >> 8) & 0xFF) / 255.0f;
    afSolidColour[2] = static_cast<float>(uiArgb & 0xFF) / 255.0f;
    afSolidColour[3] = static_cast<float>(uiArgb >> 24) / 255.0f;
    // The four floats go out as two pairs, red with green and blue with alpha. Both headers have
    // bit 0 clear, so ReadVectorConstant does not clamp them.
    aVectorConstant[0] = HwVectorConstant{0, &afSolidColour[0]};
    aVectorConstant[1] = HwVectorConstant{2, &afSolidColour[2]};
    uiVectorConstantCount = 2;
    uiScalarConstantCount = 0;
    // Zero counts are enough to take the units out of the budgets and of Diff; the pointers stay
    // attached for later use.
    uiUnitCount = 0;
    uiAuxUnitCount = 0;
    uiReg90 = uiReg91 = uiReg92 = 0;
    uiReg94 = uiReg95 = uiReg96 = uiReg97 = 0;
    uiReg9C = uiReg9E = uiReg9F = 0;
    uiReg9D = FloatBits(1.0f);
    namespace B = Group4Blocks;
    // Adds to the bits already pending instead of replacing them.
    uiDirty |= B::Flag(B::kControl) | B::Flag(B::kProgram) | B::Flag(B::kConstants) | B::Flag(B::kTextures);
}

void HwStateGroup4::ReadVectorConstant(const HwVectorConstant& r, float* pfOut) {
    // Always writes two floats and reads the source at the time of the call, so the storage behind
    // pfValues must still exist. Bit 0 of the header asks for clamping to -1..1: 1.5 becomes 1.0
    // and -3.0 becomes -1.0. A NaN fails both comparisons and passes through.
    for (MUINT32 i = 0; i < 2; ++i) {
        float v = r.pfValues != nullptr ? r.pfValues[i] : 0.0f;
        if (r.usHeader & 1) v = v <= -1.0f ? -1.0f : v >= 1.0f ? 1.0f : v;
        pfOut[i] = v;
    }
}

// Passes the word on as raw bits with no clamping, and gives zero for a null pointer.
void HwStateGroup4::ReadScalarConstant(const HwScalarConstant& r, MUINT32* puiOut) {
    *puiOut = r.puiValue != nullptr ? *r.puiValue : 0;
}
