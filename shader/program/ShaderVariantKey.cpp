/*
 * Describes the current sampler, flag and constant state in compact keys, so that a program
 * compiled for one state can be tested against another. A slot key is built from the state, and
 * the match tests compare just the slots named by the masks of the key passed as k. The constant
 * key keeps packed copies of chosen constants and later compares them bit for bit with the live
 * ones. The link tables are deep-copied, so a copy owns its arrays.
 */
#include "shader/program/ShaderVariantKey.h"

#include <string.h>

#include "core/runtime/FixedPoint.h"
#include "core/runtime/GlobalAllocator.h"

using namespace VariantSlot;

namespace {

constexpr MUINT32 Bit(MUINT32 v, MUINT32 n) { return (v >> n) & 1; }

// Flag byte A and B from the state's flag byte and its two mode bytes:
// {destination bit, source byte (0 flags, 1 first mode, 2 second mode), source bit}.
struct FlagSource {
    MUINT8 ucDest, ucByte, ucBit;
};
// The entry {3, 2, 0} takes bit 0 of the second mode byte to flag bit 3. Destinations 8 and 9 lie
// above the low byte.
constexpr FlagSource kFlagSources[] = {
    {0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 2, 0}, {4, 1, 3}, {5, 1, 2}, {6, 1, 4}, {7, 1, 5}, {8, 1, 7}, {9, 2, 1},
};

// An unlisted kind gives 0, which can never exceed the dimension in k when Matches compares the
// two.
MUINT32 DimensionOf(MUINT32 uiKind) {
    switch (uiKind) {
    case 0: return 2;
    case 1:
    case 2: return 3;
    case 3: return 1;
    default: return 0;
    }
}

// Unbound units and bound ones with a code of 0 to 3 all read as 3, so a key cannot tell them
// apart. Larger codes keep their low 10 bits: 0x405 becomes 5.
MUINT32 ResourceCode(const VariantSamplerState& s) {
    return s.bBound && s.uiSamplerCode > 3 ? (s.uiSamplerCode & 0x3FF) : 3;
}

// The unit bits shared by both stages: 1 to 4 from the record's flag bytes.
MUINT32 PutUnitBits(MUINT32 e, const VariantSamplerState& s) {
    e = kUnit1.Put(e, Bit(s.ucFlags1, 5));
    e = kUnit2.Put(e, Bit(s.ucFlags2, 2));
    e = kUnit3.Put(e, Bit(s.ucFlags2, 3));
    return kUnit4.Put(e, Bit(s.ucFlags2, 4));
}

MUINT32 PutResource(MUINT32 e, const VariantSamplerState& s, MUINT32 uiOptions) {
    // An unbound unit leaves the format flag as the caller passed it in.
    if (s.bBound)
        e = kFormatFlag.Put(e, ShaderVariantKey::TestFormatFlag(s.uiFormatWord, Bit(uiOptions, 1), Bit(uiOptions, 2)));
    return kResource.Put(e, ResourceCode(s));
}

// Visits set bits from lowest to highest; packing and comparing folded constants both depend on
// this order. A mask of 0b1010 calls f with 1, then 3.
template <class F>
void ForEachBit(MUINT32 uiMask, F f) {
    for (; uiMask != 0; uiMask &= uiMask - 1) f(static_cast<MUINT32>(__builtin_ctz(uiMask)));
}

}  // namespace

void ShaderVariantKey::Reset(MUINT32 uiProfileValue) {
    uiProfile = uiProfileValue;
    uiVersion = 0;
    uiFlags = uiProfileValue > 5 ? 1u : 0u;
    auiStateWords[0] = auiStateWords[1] = 0;
    uiMaskA = uiMaskB = 0;
    for (MUINT32& e : auiSlots) e = kResetEntry;
}

// Rewrites the flags, state words and slots but leaves uiMaskA and uiMaskB as they were.
MBOOL ShaderVariantKey::Build(const VariantKeyState* s) {
    if (s == nullptr) return MFALSE;
    uiProfile = s->uiProfile;
    uiVersion = 0;
    const MUINT8 bytes[3] = {s->ucFlags, s->aucModes[0], s->aucModes[1]};
    uiFlags = 0;
    for (const FlagSource& f : kFlagSources) uiFlags |= Bit(bytes[f.ucByte], f.ucBit) << f.ucDest;
    auiStateWords[0] = s->auiKeyWords[0];
    auiStateWords[1] = s->auiKeyWords[1];
    const MUINT32 n = s->pSamplers != nullptr ? s->uiSamplerCount : 0;
    for (MUINT32 i = 0; i < kSlots; ++i) {
        if (i >= n) {
            // Slots past the state's records read as unbound.
            auiSlots[i] = kResource.Put(0, 3);
            continue;
        }
        const VariantSamplerState& r = s->pSamplers[i];
        MUINT32 e = 0;
        if (s->pucStageFlags != nullptr && i < s->uiStageCount) e = kCoordFlag.Put(e, Bit(s->pucStageFlags[i], 3));
        // Each slot has three bits of the 64-bit word, so slot 2 starts at bit 6. From slot 22 on
        // the shift would be 66 or more, which is undefined for a 64-bit value, so those slots get
        // 0.
        e = kCoordField.Put(e, 3 * i < 64 ? static_cast<MUINT32>(s->ullCoordFields >> (3 * i)) : 0);
        e = PutUnitBits(e, r);
        e = kUnit5.Put(e, Bit(r.ucFlags2, 0));
        e = kUnitMode.Put(e, r.ucFlags1 >> 6);
        if (r.bBound) e = kDimension.Put(e, DimensionOf(r.uiKind));
        auiSlots[i] = PutResource(e, r, s->uiFormatOptions);
    }
    return MTRUE;
}

// Works on top of the existing slot entries: coordinate, dimension and mode fields survive, and
// slots past the sampler count are untouched. The slots must therefore hold defined values
// beforehand, as Reset gives them.
MBOOL ShaderVariantKey::BuildVertexTextures(const VariantKeyState* s) {
    if (s == nullptr) return MFALSE;
    uiProfile = s->uiProfile;
    uiVersion = 0;
    uiFlags = 0;
    const MUINT32 n = s->pSamplers != nullptr ? s->uiSamplerCount : 0;
    for (MUINT32 i = 0; i < n && i < kSlots; ++i) {
        const VariantSamplerState& r = s->pSamplers[i];
        MUINT32 e = auiSlots[i];
        // The format flag is cleared first because PutResource writes it for bound units only; an
        // old flag would otherwise remain on an unbound one.
        e = kFormatFlag.Put(PutUnitBits(e, r), 0);
        auiSlots[i] = PutResource(e, r, s->uiFormatOptions);
    }
    return MTRUE;
}

// The test is not symmetric: k supplies the version and masks that decide what is compared, and r
// is the state being tried.
MBOOL ShaderVariantKey::Matches(const ShaderVariantKey& k, const ShaderVariantKey* r) {
    if (r == nullptr) return MFALSE;
    if (k.auiStateWords[0] != r->auiStateWords[0] || k.auiStateWords[1] != r->auiStateWords[1]) return MFALSE;
    const MUINT32 x = k.FlagsA() ^ r->FlagsA();
    // Bit 0 and bits 2 to 7 must agree for every version; a difference in bit 1 counts only while
    // k's version is 0.
    if ((x & 1) || (k.uiVersion == 0 && (x & 2)) || (x & 0xFC)) return MFALSE;
    if (k.FlagsB() != r->FlagsB()) return MFALSE;
    const bool early = k.uiVersion <= 0x104;
    bool ok = true;
    // Coordinate fields matter only below version 0x300, and the coordinate flag only up to 0x104.
    if (k.uiVersion < 0x300)
        ForEachBit(k.uiMaskA, [&](MUINT32 i) {
            const MUINT32 a = k.auiSlots[i], b = r->auiSlots[i];
            if (kCoordField.Get(a) != kCoordField.Get(b)) ok = false;
            if (early && kCoordFlag.Get(a) != kCoordFlag.Get(b)) ok = false;
        });
    ForEachBit(k.uiMaskB, [&](MUINT32 i) {
        const MUINT32 a = k.auiSlots[i], b = r->auiSlots[i];
        for (const Field& f : {kUnit1, kUnit2, kUnit5, kResource})
            if (f.Get(a) != f.Get(b)) ok = false;
        // The mode is compared only where unit bit 5 is set; the loop above has already required
        // that bit to agree.
        if (kUnit5.Get(a) && kUnitMode.Get(a) != kUnitMode.Get(b)) ok = false;
        // A larger dimension in k is accepted: 3 against 2 passes, 2 against 3 fails.
        if (early && kDimension.Get(a) < kDimension.Get(b)) ok = false;
        // These fields are read from r alone, so a state with one of them set is refused whatever
        // k holds.
        for (const Field& f : {kReserved, kFormatFlag, kUnit3, kUnit4})
            if (f.Get(b)) ok = false;
    });
    return ok ? MTRUE : MFALSE;
}

// Looks at the low 16 units only and ignores flags, state words, coordinates and dimensions.
MBOOL ShaderVariantKey::MatchesVertexTextures(const ShaderVariantKey& k, const ShaderVariantKey* r) {
    if (r == nullptr) return MFALSE;
    bool ok = true;
    ForEachBit(k.uiMaskB & 0xFFFF, [&](MUINT32 i) {
        const MUINT32 a = k.auiSlots[i], b = r->auiSlots[i];
        for (const Field& f : {kUnit1, kUnit2, kResource})
            if (f.Get(a) != f.Get(b)) ok = false;
        for (const Field& f : {kFormatFlag, kUnit3, kUnit4})
            if (f.Get(b)) ok = false;
    });
    return ok ? MTRUE : MFALSE;
}

// Answers whether any bit of the word is left after the ignored ones are dropped. With both keep
// arguments 0, 0x140 loses bits 6 and 8 and gives false, while 0x41 keeps bit 0 and gives true.
// 0x80 alone gives true only when uiKeepSign is set.
MBOOL ShaderVariantKey::TestFormatFlag(MUINT32 w, MUINT32 uiKeepHighBits, MUINT32 uiKeepSign) {
    if (uiKeepHighBits == 0 && (w & 0x40)) w &= ~0xF40u;
    if (!(w & 0x80) || uiKeepSign) return w != 0 ? MTRUE : MFALSE;
    return (w & ~0xF80u) != 0 ? MTRUE : MFALSE;
}

// ---------------------------------------------------------------------------

void ConstantDependencyKey::Release() {
    if (g_poAllocator != nullptr) {
        g_poAllocator->Free(puiVectors);
        g_poAllocator->Free(puiScalars);
    }
    puiVectors = puiScalars = nullptr;
}

namespace {
// Packs the entries of the mask's set bits, in bit order, into a new array
// of n entries of w words; the count must be the mask's number of bits.
MBOOL Gather(MUINT32 n, MUINT32 uiMask, const void* pvSource, MUINT32 w, MUINT32** ppOut) {
    *ppOut = nullptr;
    // A zero count succeeds even with a nonzero mask; Init then clears that mask.
    if (n == 0) return MTRUE;
    if (pvSource == nullptr || n != PopCount(uiMask) || g_poAllocator == nullptr) return MFALSE;
    // The count equals a 32-bit mask's bit count, so it is at most 32 and this product cannot
    // overflow.
    MUINT32* p = static_cast<MUINT32*>(g_poAllocator->Alloc(n * w * 4));
    if (p == nullptr) return MFALSE;
    const MUINT32* src = static_cast<const MUINT32*>(pvSource);
    MUINT32* d = p;
    ForEachBit(uiMask, [&](MUINT32 i) {
        // The source is indexed by bit number, the result is packed: mask 0b1010 with w 4 copies
        // source words 4 to 7 and 12 to 15 into words 0 to 7.
        memcpy(d, src + i * w, w * 4);
        d += w;
    });
    *ppOut = p;
    return MTRUE;
}

// Compares raw bits, walking the packed copy in the order Gather wrote it. An empty mask reads
// neither array and counts as equal.
bool SameEntries(MUINT32 uiMask, const void* pvSource, const MUINT32* puiFolded, MUINT32 w) {
    const MUINT32* src = static_cast<const MUINT32*>(pvSource);
    bool same = true;
    ForEachBit(uiMask, [&](MUINT32 i) {
        if (memcmp(src + i * w, puiFolded, w * 4) != 0) same = false;
        puiFolded += w;
    });
    return same;
}
}  // namespace

MBOOL ConstantDependencyKey::Init(MUINT32 uiUsed, MUINT32 uiSecond, MUINT32 uiVectorCount, MUINT32 uiVectorMaskValue,
                                  const void* pvVectorSource, MUINT32 uiScalarCount, MUINT32 uiScalarMaskValue,
                                  const void* pvScalarSource) {
    // The old arrays are freed before the sources are read, so a source must not point into this
    // key's own arrays.
    Release();
    uiUsedMask = uiUsed;
    uiSecondWord = uiSecond;
    uiVectorMask = uiVectorMaskValue;
    uiScalarMask = uiScalarMaskValue;
    // A count that disagrees with its mask would let Matches read past the
    // folded arrays: refused.
    if (!Gather(uiVectorCount, uiVectorMask, pvVectorSource, 4, &puiVectors) ||
        !Gather(uiScalarCount, uiScalarMask, pvScalarSource, 1, &puiScalars)) {
        Release();
        // The arrays are null now, so a mask left set would make Matches read through a null
        // pointer.
        uiVectorMask = uiScalarMask = 0;
        return MFALSE;
    }
    if (uiVectorCount == 0) uiVectorMask = 0;
    if (uiScalarCount == 0) uiScalarMask = 0;
    return MTRUE;
}

// Keeps the masks of s but folds fresh values. The masks are passed on by value, so s may be this
// key itself.
MBOOL ConstantDependencyKey::InitFromMasks(const ConstantDependencyKey& s, const void* pvVectors,
                                           const void* pvScalars) {
    const MUINT32 vm = s.uiVectorMask, sm = s.uiScalarMask;
    return Init(s.uiUsedMask, s.uiSecondWord, PopCount(vm), vm, pvVectors, PopCount(sm), sm, pvScalars);
}

MBOOL ConstantDependencyKey::Matches(const ConstantDependencyKey& k, const void* pvVectors, const void* pvScalars) {
    if (pvVectors == nullptr || pvScalars == nullptr) return MFALSE;
    const MUINT32* v = static_cast<const MUINT32*>(pvVectors);
    bool ok = true;
    // Vectors used but not folded need a nonzero first word. With used mask 0b0111 and vector mask
    // 0b0001, words 4 and 8 are tested.
    ForEachBit(k.uiUsedMask & ~k.uiVectorMask, [&](MUINT32 i) {
        if (v[4 * i] == 0) ok = false;
    });
    return ok && SameEntries(k.uiVectorMask, pvVectors, k.puiVectors, 4) &&
                   SameEntries(k.uiScalarMask, pvScalars, k.puiScalars, 1)
               ? MTRUE
               : MFALSE;
}

// ---------------------------------------------------------------------------

void ProgramLinkTables::Release() {
    if (g_poAllocator != nullptr) {
        g_poAllocator->Free(pFloats);
        g_poAllocator->Free(pInts);
        g_poAllocator->Free(pBools);
        g_poAllocator->Free(pLoopBounds);
    }
    Clear();
}

namespace {
template <class T>
MBOOL CopyArray(MUINT32 n, const T* src, T** ppOut) {
    *ppOut = nullptr;
    if (n == 0) return MTRUE;
    // The division keeps n * sizeof(T) from wrapping around in 32 bits and yielding too small a
    // block.
    if (src == nullptr || g_poAllocator == nullptr || n > 0xFFFFFFFFu / sizeof(T)) return MFALSE;
    *ppOut = static_cast<T*>(g_poAllocator->Alloc(static_cast<MUINT32>(n * sizeof(T))));
    if (*ppOut == nullptr) return MFALSE;
    memcpy(*ppOut, src, n * sizeof(T));
    return MTRUE;
}
}  // namespace

MBOOL ProgramLinkTables::CopyFrom(const ProgramLinkTables& s) {
    // Copying onto itself must stop here, since Release would free the very arrays about to be
    // read.
    if (&s == this) return MTRUE;
    Release();
    uiFloatCount = s.uiFloatCount;
    uiIntCount = s.uiIntCount;
    uiBoolCount = s.uiBoolCount;
    uiLoopBoundCount = s.uiLoopBoundCount;
    if (CopyArray(uiFloatCount, s.pFloats, &pFloats) && CopyArray(uiIntCount, s.pInts, &pInts) &&
        CopyArray(uiBoolCount, s.pBools, &pBools) && CopyArray(uiLoopBoundCount, s.pLoopBounds, &pLoopBounds))
        return MTRUE;
    // Frees whatever was copied before the failure. The previous contents are already gone, so a
    // failed copy leaves the tables released, not restored.
    Release();
    return MFALSE;
}
