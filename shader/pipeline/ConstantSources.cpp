/*
 * Turns the constant codes of a hardware program into source addresses and stores them, with
 * destination headers, in a state group for a later gather to copy. BuildConstantSources splits
 * each entry into register, code and half, and the resolver of the stage picks the source by code
 * range: caller areas, built-in tables or computed vectors. A resolver never answers null, because
 * a missing source becomes the shared zero vector. Only pointers are stored, so the caller's areas
 * must stay valid until the values have been read.
 */
#include "shader/pipeline/ConstantSources.h"

#include "WDDM/Interface/RsStateGroups.h"

#include <bit>

namespace {

// Vectors are kept as raw words, so infinities, NaN and negative zero reach the destination bit
// for bit.
constexpr MUINT32 B(float f) { return std::bit_cast<MUINT32>(f); }
constexpr MUINT32 kInf = 0x7F800000u, kNegInf = 0xFF800000u, kNaN = 0x7FC00000u, kNegZero = 0x80000000u;

// Codes common to both stages.
constexpr BuiltinConstant kCommon[] = {
    {31969, {B(0), B(1), B(1), B(0.5f)}},
    {31970, {B(2), B(3), B(4), B(5)}},
    {31971, {0x3EAAAAABu, B(0), B(0), B(0)}},
    {31972, {B(0), B(1), B(0), B(3)}},
    {31973, {B(0), B(2), B(0), B(0)}},
    {31974, {kInf, kNegInf, kNaN, kNegZero}},
    {31975, {0x3AF71C15u, 0x3C130514u, 0x3D64B436u, 0x3E75EA9Eu}},
    {31976, {0x3F317271u, B(1), B(0), B(0)}},
    {31977, {0xBC188576u, 0x3D553BD2u, 0xBE0CD266u, 0x3E77AB67u}},
    {31978, {0xBEB1D173u, 0x3EF51608u, 0xBF389E52u, 0x3FB8AA10u}},
    {31979, {0xB5C08E8Au, 0x35902424u, 0x39881741u, 0xB8CA0212u}},
    {31980, {0xBCAAA5D9u, 0x3B882268u, 0x3EFFFFC7u, 0xBDAA9F95u}},
    {31981, {B(0), 0x3F7FFEA6u, B(0), B(0)}},
    {31982, {0x40490FDBu, 0x40C90FDBu, 0x3E22F983u, B(0.5f)}},
    {31983, {B(-0.5f), 0xBD810625u, B(-0.5f), B(0)}},
    {31984, {B(0), 0x3F94FDF4u, 0x3FCC49BAu, B(0)}},
    {31985, {0xBEC8B439u, 0x3F94FDF4u, 0xBF5020C5u, B(0)}},
    {31986, {0x40011687u, 0x3F94FDF4u, B(0), B(0)}},
    {31987, {0x42FFFE01u, 0xC2FFFE01u, B(1040), B(1072)}},
    {31988, {0x00002000u, 0x00002000u, 0x40000001u, B(1)}},
    {31989, {0x3A000000u, 0x39800000u, 0x3A000000u, 0x39800000u}},
    {31990, {B(0.03125f), B(-0.03125f), B(-33), B(33)}},
    {31991, {B(1024), B(0), B(1024), B(0)}},
    {31992, {0x00800000u, B(0.734375f), 0x7F7FFFFFu, B(-1)}},
    {31993, {0x3F7FFF00u, 0x3F7FFE00u, 0x3F800080u, 0x3F800100u}},
    {31994, {0x3F7F0000u, 0x3F808081u, 0x3F7F0000u, 0x3F808081u}},
    {31995, {B(8192), 0x39000000u, B(8), B(0)}},
    {31996, {B(256), B(1.0f / 256), B(65536), B(1.0f / 65536)}},
    {31997, {B(16), B(32), B(0.03125f), B(32768)}},
    {31998, {B(131071), B(65535), 0x4F800000u, 0x34000000u}},
    {31999, {B(128), B(1.0f / 128), B(127), B(255)}},
    {32000, {B(32767), 0x2F800000u, 0x37800080u, 0x3B808081u}},
    {32001, {B(1024), B(1023), B(1.0f / 1024), B(-32768)}},
    {32002, {B(0), B(4294967296.0f), B(-2147483648.0f), B(2147483648.0f)}},
    {32003, {B(65408), B(65280), B(2048), B(0)}},
};
static_assert(sizeof kCommon / sizeof kCommon[0] == 32003 - 31969 + 1);

// These codes are sparse, and the pixel resolver names each of them explicitly before its range
// tests.
constexpr BuiltinConstant kPixel[] = {
    {31776, {B(65024), B(64512), B(65024), B(64512)}},
    {31777, {B(131072), B(262144), B(131072), B(262144)}},
    {31940, {0x3E9599F2u, 0x3F35B1E5u, 0xBB83BE56u, 0x3B2F11F1u}},
    {31941, {0x3D9E8391u, 0x3B473EE4u, B(1), 0x4019D384u}},
    {31942, {0x4025A952u, 0x3FBD1EE1u, 0x3EAFD83Bu, 0x3D561F36u}},
    {31943, {0x3B3C3AF8u, 0xB789964Au, 0x414EB852u, 0x3D20E411u}},
    {31965, {B(1.0f / 131072), B(1.0f / 512), B(1.0f / 131072), B(1.0f / 512)}},
};

// Codes 31967 and 31968 are built-in vectors only for the vertex stage; the pixel resolver gives
// the same numbers to caller-supplied pairs.
constexpr BuiltinConstant kVertex[] = {
    {31851, {B(1.00390625f), B(1.0078125f), B(1.00390625f), B(1.0078125f)}},
    {31852, {B(1.015625f), B(1.03125f), B(1.015625f), B(1.03125f)}},
    {31853, {B(1.0625f), B(1.125f), B(1.0625f), B(1.125f)}},
    {31854, {B(1.25f), B(1.5f), B(1.25f), B(1.5f)}},
    {31855, {B(127), B(128), B(127), B(128)}},
    {31857, {B(-16352), B(16351), B(-16352), B(16351)}},
    {31967, {B(2), B(4), B(8), B(16)}},
    {31968, {B(8), B(16), B(32), B(64)}},
};

// Fixed-function vertex codes 0, 1 and 190 (and 190 with the material pair swapped).
constexpr MUINT32 kFixed0[4] = {B(7), B(0), B(7), B(0)};
constexpr MUINT32 kFixed1[4] = {B(0), B(0), B(0), B(1)};
constexpr MUINT32 kFixed190[4] = {B(1), B(-1), B(1), B(-1)};
constexpr MUINT32 kFixed190Swapped[4] = {B(-1), B(1), B(-1), B(1)};

// The computed vectors, one table per variant, filled at compile time so
// that no link rewrites values other programs read: vector k of the
// 2048-step table holds v / 2048 for v = 4k .. 4k + 3 (centred: v + 0.5),
// and the 15-step table likewise.
template <int Divisor, int Count, bool Centred>
struct ComputedTable {
    MUINT32 a[Count][4];
    // The quotient is formed in double and narrowed once. Vector 1, element 1 of the centred
    // 2048-step table is (4 + 1 + 0.5) / 2048.
    constexpr ComputedTable() : a{} {
        for (int k = 0; k < Count; ++k)
            for (int i = 0; i < 4; ++i)
                a[k][i] = B(static_cast<float>((4.0 * k + i + (Centred ? 0.5 : 0.0)) / Divisor));
    }
};
constexpr ComputedTable<2048, 512, true> kCentred{};
constexpr ComputedTable<2048, 512, false> kPlain{};
constexpr ComputedTable<15, 4, true> kFifteen{};
static_assert(kCentred.a[0][2] == B(2.5f / 2048) && kCentred.a[0][3] == B(3.5f / 2048));
static_assert(kPlain.a[1][1] == B(5.0f / 2048) && kFifteen.a[0][0] == B(0.5f / 15));

// Codes without a source read this: the emitter loads every address.
constexpr MUINT32 kZero[4] = {};

// Null means the code is not in this table, which lets the caller try the next one.
const MUINT32* Find(const BuiltinConstant* t, size_t n, MUINT32 code) {
    for (size_t i = 0; i < n; ++i)
        if (t[i].uiCode == code) return t[i].auiWords;
    return nullptr;
}

// Half h of a vector; a pair's two halves are the same 8 bytes.
const MUINT32* Half(const MUINT32* v, MUINT32 h) { return v != nullptr ? v + 2 * h : nullptr; }
// Takes no half because the source is only 8 bytes long; stepping to a second half would read past
// it.
const MUINT32* Pair(const MUINT32* p) { return p; }
template <class V>
const MUINT32* Element(const V* a, MUINT32 i, MUINT32 n, MUINT32 h) {
    // A null array or an index past its end yields null, which the resolvers turn into the zero
    // vector.
    return a != nullptr && i < n ? a[i] + 2 * h : nullptr;
}
const MUINT32* Slot(const ConstantAreas& a, MUINT32 n) {
    return a.paValueSlots != nullptr && n < 32 ? a.paValueSlots[n] : nullptr;
}

}  // namespace

// Compares addresses, not contents: a real source that happens to hold zeros answers false.
bool IsZeroSource(const void* pv) { return pv == kZero || pv == kZero + 2; }

// The centring flag affects only the 2048-step table; the 15-step table is centred regardless. An
// unknown code answers null.
const MUINT32* BuiltinVector(MUINT32 code, MUINT32 bVertex, MUINT32 bCentred) {
    if (code >= kComputedFirst && code < kComputed15First)
        return (bCentred ? kCentred.a : kPlain.a)[code - kComputedFirst];
    if (code >= kComputed15First && code < kComputedEnd) return kFifteen.a[code - kComputed15First];
    if (const MUINT32* v = Find(kCommon, sizeof kCommon / sizeof kCommon[0], code)) return v;
    return bVertex ? Find(kVertex, sizeof kVertex / sizeof kVertex[0], code)
                   : Find(kPixel, sizeof kPixel / sizeof kPixel[0], code);
}

// The range tests run in ascending order and each relies on the earlier ones having failed, so
// moving a branch changes which codes it catches.
const MUINT32* ResolvePixelConstant(MUINT32 c, MUINT32 h, MUINT32 uiVersion, const ConstantAreas& a,
                                    ConstantSourceInfo* info, MUINT32* pbClamp) {
    *pbClamp = 0;
    h &= 1;
    const MUINT32* src = nullptr;
    if (c < 31744) {
        // Only codes 0 to 7 below version 0x200 ask for the clamp. The flag ends up in header bit
        // 0, where the gather limits both floats to [-1, 1].
        src = Element(a.paUser, c, a.uiUserCount, h);
        *pbClamp = c < 8 && uiVersion < 0x200;
    } else if (c == 31744) {
        src = Half(a.puiTextureFactor, h);
    } else if (c <= 31768) {
        // The 24 codes form three groups of eight, one code per stage. Code 31758 is 13 past the
        // start, so it reads the first vector of stage 5.
        const MUINT32 k = (c - 31745) % 8, which = (c - 31745) / 8;
        // When stage records are supplied they alone decide: a stage beyond their count reads zero
        // and does not fall back to the texture stages.
        if (a.paStages != nullptr && k < a.uiStageCount) {
            const ConstantAreas::StageRecord& s = a.paStages[k];
            src = which == 0 ? Pair(s.puiPair) : Half(which == 1 ? s.puiFirst : s.puiSecond, h);
        } else if (a.paStages == nullptr && a.paTextureStages != nullptr && k < a.uiTextureStageCount) {
            // The fields are read as raw words, so the pair takes fLuminanceScale and whatever
            // member lies directly after it. The layout of the record matters here.
            const TextureStageRecord& t = a.paTextureStages[k];
            src = which == 0   ? Pair(reinterpret_cast<const MUINT32*>(&t.fLuminanceScale))
                  : which == 1 ? Half(reinterpret_cast<const MUINT32*>(t.afBump), h)
                               : Half(reinterpret_cast<const MUINT32*>(t.afConstant), h);
        }
    } else if (c == 31769) {
        src = Pair(a.puiSignPair);
    } else if (c == 31770) {
        // Half 1 has no source and reads zero.
        if (h == 0) src = Pair(a.puiSamplePair);
    } else if (c == 31771) {
        src = Slot(a, 0);
    } else if (c <= 31775) {
        // The halves come from separate slots, the odd half from the lower one: code 31772 reads
        // slot 2 for half 0 and slot 1 for half 1.
        src = Slot(a, 2 * (c - 31771) - h);
    } else if (c == 31776 || c == 31777 || (c >= 31940 && c <= 31943) || c == 31965) {
        // Must precede the ranges below, which would otherwise claim these codes: 31940 would be
        // taken as a slot or auxiliary code.
        src = Half(BuiltinVector(c, 0, 0), h);
    } else if (c <= 31781) {
        src = Slot(a, 9 + (c - 31778));
    } else if (c <= 31795) {
        src = Slot(a, 15 + (c - 31782));
    } else if (c == 31796) {
        src = Slot(a, 13);
    } else if (c <= 31936) {
        src = Element(a.paPixelBlock, c - 31797, 140, h);
        // Set by the reference alone, even when the block is absent and the code reads zero.
        if (info != nullptr) info->bPixelBlock = 1;
    } else if (c == 31937) {
        src = Slot(a, 30);
    } else if (c == 31938) {
        src = Slot(a, 29);
    } else if (c == 31939) {
        src = Pair(a.puiAfterPixel[0]);
    } else if (c <= 31963) {
        // After the first code, two neighbours share a vector: 31944 reads vector 0, 31945 and
        // 31946 read vector 1, and 31963 reads vector 10.
        src = Element(a.paAux, (c - 31944 + 1) >> 1, a.uiAuxCount, h);
    } else if (c == 31964) {
        // The two halves are unrelated sources here, not parts of one vector.
        src = h == 0 ? Pair(a.puiFogPair) : Pair(a.puiDrawSlot);
    } else if (c == 31966) {
        src = Slot(a, 31);
    } else if (c == 31967) {
        src = Pair(a.puiAfterPixel[1]);
    } else if (c == 31968) {
        src = Pair(a.puiLeading);
    } else {
        src = Half(BuiltinVector(c, 0, a.bCentred), h);
    }
    return src != nullptr ? src : kZero;
}

const MUINT32* ResolveVertexConstant(MUINT32 c, MUINT32 h, const ConstantAreas& a, ConstantSourceInfo* info) {
    h &= 1;
    const MUINT32* src = nullptr;
    if (c < 31839) {
        // Below 31839 the meaning of a code depends on the mode. With a vertex program only user
        // constants exist, and codes from 31744 up to here read zero.
        if (!a.bFixedFunction) {
            if (c < 31744) src = Element(a.paUser, c, a.uiUserCount, h);
        } else if (c == 0) {
            src = Half(kFixed0, h);
        } else if (c == 1) {
            src = Half(kFixed1, h);
        } else if (c <= 29) {
            // Four groups of seven vectors: four from the first matrix array, three from the
            // second, whose fourth row is skipped. Code 13 gives q = 1 and r = 4, hence vector 4
            // of the second array.
            const MUINT32 k = c - 2, q = k / 7, r = k % 7;
            src = r < 4 ? Element(a.paMatricesA, 4 * q + r, a.auiMatrixVectors[0], h)
                        : Element(a.paMatricesB, 4 * q + r - 4, a.auiMatrixVectors[1], h);
        } else if (c <= 33) {
            src = Element(a.paBlock4, c - 30, 4, h);
        } else if (c <= 65) {
            const MUINT32 k = c - 34;
            // The index works out to k itself, so the 32 codes cover eight consecutive matrices of
            // four vectors.
            src = Element(a.paGroupMatrices, 4 * (k >> 2) + (k & 3), a.uiGroupMatrixVectors, h);
        } else if (c == 66) {
            src = Pair(a.apPair[4]);
        } else if (c <= 74) {
            // Pair 2k + h of a material area is half h of its vector k.
            const MUINT32 k = c <= 70 ? c - 67 : c - 71;
            // The swap flag exchanges the two areas without changing the vector: code 72 reads
            // vector 1 of area 1, or of area 0 when swapped.
            const bool second = (c >= 71) != (a.bMaterialSwapped != 0);
            src = Element(a.apMaterialArea[second ? 1 : 0], k, 4, h);
        } else if (c == 75) {
            src = Element(a.paMaterialLeading, 0, 1, h);
        } else if (c <= 187) {
            src = Element(a.paRecords, c - 76, a.uiRecordVectors, h);
        } else if (c == 188) {
            src = Half(a.apVector[5], h);
        } else if (c == 189) {
            src = Pair(a.apPair[3]);
        } else if (c == 190) {
            src = Half(a.bMaterialSwapped ? kFixed190Swapped : kFixed190, h);
        }
    } else if (c <= 31841) {
        static constexpr MUINT8 kV[3] = {1, 0, 3};  // V2, V1, V4
        src = Half(a.apVector[kV[c - 31839]], h);
    } else if (c <= 31847) {
        src = Element(a.paBlock6, c - 31842, 6, h);
    } else if (c <= 31850) {
        src = Pair(a.apPair[c - 31848]);
    } else if (c == 31856) {
        // This code and 31858 are tested before the built-in range and the parameter block,
        // because 31856 lies inside the former and 31858 just before the latter's first vector.
        src = Half(a.apVector[4], h);
    } else if (c == 31858) {
        src = Half(a.apVector[2], h);
    } else if (c <= 31857) {
        src = Half(BuiltinVector(c, 1, 0), h);
    } else if (c <= 31938) {
        src = Element(a.paParameters, c - 31859, 80, h);
        if (info != nullptr) info->bParameterBlock = 1;
    } else if (c <= 31966) {
        src = Element(a.paExtra, c - 31939, 28, h);
        if (info != nullptr) info->bExtraBlock = 1;
    } else {
        src = Half(BuiltinVector(c, 1, a.bCentred), h);
    }
    return src != nullptr ? src : kZero;
}

MBOOL BuildConstantSources(const HwProgram& p, MUINT32 bVertex, MUINT32 uiVersion, const ConstantAreas& a,
                           HwStateGroup4* part, ConstantSourceInfo* info) {
    *info = ConstantSourceInfo{};
    // All counts are checked before the first write, so a refusal leaves the state group
    // untouched, with info already reset. Unlike the resolvers, this function needs a non-null
    // info.
    if (p.m_ucConstEntryCount > HwStateGroup4::kMaxVectorConstants ||
        p.m_ucSpecialCount > HwStateGroup4::kMaxScalarConstants ||
        (p.m_ucConstEntryCount != 0 && p.ConstantEntries() == nullptr))
        return MFALSE;
    for (MUINT32 i = 0; i < p.m_ucConstEntryCount; ++i) {
        // Bits 0 to 21 hold the code and its half, the bits above the register. Entry 0x0140F801
        // is register 5, code 31744, half 1, and its header becomes 10.
        const MUINT32 e = p.ConstantEntries()[i], value = e & 0x3FFFFF, reg = e >> 22;
        MUINT32 clamp = 0;
        const MUINT32* src = bVertex ? ResolveVertexConstant(value >> 1, value & 1, a, info)
                                     : ResolvePixelConstant(value >> 1, value & 1, uiVersion, a, info, &clamp);
        part->aVectorConstant[i].usHeader = static_cast<MUINT16>(reg << 1 | clamp);
        part->aVectorConstant[i].pfValues = reinterpret_cast<const float*>(src);
        // Keeps one past the highest register written: registers 2 and 5 give 6, whatever their
        // order.
        if (reg + 1 > info->uiVectorLimit) info->uiVectorLimit = reg + 1;
    }
    part->uiVectorConstantCount = p.m_ucConstEntryCount;
    for (MUINT32 i = 0; i < p.m_ucSpecialCount; ++i) {
        const HwSpecialRecord& s = p.m_aSpecials[i];
        // 65535 selects the default scalar and is tested first, so it is never treated as an
        // index. Other values must lie within the scalar count or they read zero.
        const MUINT32* src = s.m_usValue == 65535                                       ? a.puiDefaultScalar
                             : a.puiScalars != nullptr && s.m_usValue < a.uiScalarCount ? a.puiScalars + s.m_usValue
                                                                                        : nullptr;
        part->aScalarConstant[i].usHeader = static_cast<MUINT16>(s.m_usIndex << 1);
        part->aScalarConstant[i].puiValue = src != nullptr ? src : kZero;
        if (s.m_usIndex + 1u > info->uiSpecialLimit) info->uiSpecialLimit = s.m_usIndex + 1u;
    }
    part->uiScalarConstantCount = p.m_ucSpecialCount;
    return MTRUE;
}
