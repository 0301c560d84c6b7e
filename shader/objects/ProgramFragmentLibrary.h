// The fixed hardware programs every draw may use: 57 programs, each the
// concatenation of a few of 48 constant code fragments. The library lists
// each program's fragments in execution order, the byte offset at which each
// program starts when all of them lie end to end (the layout of the code
// buffer the context holder uploads) and their total size, and builds the
// four auxiliary code words the holder uploads beside them. Two words of the
// device capability record (the object-code flag and word 15) choose
// variants of a few programs.
#pragma once

#include "core/runtime/RecordArray.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class RsContextHolder;

// One fragment of a program: its constant instruction words, never copied
// into the library.
struct FragmentRef {
    const MUINT64* pqwCode;
    MUINT32 uiBytes;  // a multiple of 8
};
using FragmentList = RecordArray<FragmentRef>;

namespace fragments {

inline constexpr MUINT32 kFragments = 48, kPrograms = 57, kMaxProgramFragments = 10;

// Sizes in bytes of fragments 0 to 47, in the order their data lies.
inline constexpr MUINT32 kFragmentBytes[kFragments] = {
    168,  576, 296, 184, 88,   128,  8,   216,  256, 160,  1088, 1384, 520, 184,  184, 1112,
    1408, 784, 832, 120, 2496, 728,  280, 624,  32,  584,  688,  656,  32,  88,   40,  32,
    120,  440, 184, 96,  640,  1000, 944, 1584, 64,  2272, 88,   56,   56,  2408, 32,  32};

constexpr MUINT32 FragmentOffsetWords(MUINT32 f) {
    MUINT32 o = 0;
    for (MUINT32 i = 0; i < f; ++i) o += kFragmentBytes[i] / 8;
    return o;
}
inline constexpr MUINT32 kDataWords = FragmentOffsetWords(kFragments);
static_assert(kDataWords * 8 == 25992 && kDataWords == 3249);

// The fragments' words whose values this driver carries; every other word
// of the data is zero and stands for a word the board's programs hold.
struct KnownWord {
    MUINT32 uiFragment, uiIndex;
    MUINT64 qwWord;
};
inline constexpr KnownWord kKnownWords[] = {
    {6, 0, 0x8BFFFFC0FFFC0FFFull},
    {31, 0, 0x1000000000000000ull},
    {31, 1, 0x8BFFFFC0FFFC0FFFull},
    {31, 2, 0},
    {31, 3, 0},
    {47, 0, 0xCBFFFFC0FFFC0FFFull},
    {47, 1, 0x8BFFFFC08BF9E03Full},
    {47, 2, 0},
    {47, 3, 0},
};
// Fragments whose words are all carried.
inline constexpr bool FragmentKnown(MUINT32 f) { return f == 6 || f == 31 || f == 47; }

// The fragments of program k under the two selecting flags, into out[];
// answers their count.
constexpr MUINT32 ProgramFragments(MUINT32 k, bool bObjectCode, bool bFlag15, MUINT8* out) {
    constexpr MUINT8 kTable[kPrograms][kMaxProgramFragments + 1] = {
        // count, fragments
        {4, 0, 1, 2, 3},
        {7, 4, 5, 6, 0, 1, 2, 3},
        {7, 7, 8, 0, 1, 2, 9, 3},
        {10, 7, 8, 4, 5, 6, 0, 1, 2, 9, 3},
        {4, 0, 10, 2, 3},
        {4, 0, 11, 2, 3},
        {7, 4, 5, 6, 0, 11, 2, 3},
        {7, 7, 8, 0, 11, 2, 9, 3},
        {10, 7, 8, 4, 5, 6, 0, 11, 2, 9, 3},
        {4, 0, 1, 12, 13},
        {7, 7, 8, 0, 1, 12, 9, 13},
        {4, 0, 10, 12, 13},
        {4, 14, 16, 12, 13},
        {7, 7, 8, 14, 16, 12, 9, 13},
        {4, 0, 1, 17, 13},
        {5, 4, 0, 1, 17, 13},
        {7, 7, 8, 0, 1, 17, 9, 13},
        {8, 7, 8, 4, 0, 1, 17, 9, 13},
        {4, 0, 10, 17, 13},
        {4, 14, 16, 17, 13},
        {5, 4, 14, 16, 17, 13},
        {7, 7, 8, 14, 16, 17, 9, 13},
        {8, 7, 8, 4, 14, 16, 17, 9, 13},
        {4, 0, 1, 18, 13},
        {5, 4, 0, 1, 18, 13},
        {4, 0, 10, 18, 13},
        {4, 14, 16, 18, 13},
        {5, 4, 14, 16, 18, 13},
        {1, 19},
        {5, 20, 0, 21, 22, 3},
        {4, 0, 1, 23, 3},
        {6, 24, 20, 0, 10, 25, 3},
        {4, 0, 11, 23, 3},
        {4, 0, 1, 26, 3},
        {6, 24, 20, 0, 10, 27, 3},
        {4, 0, 11, 26, 3},
        {2, 7, 28},
        {3, 29, 7, 28},
        {2, 5, 30},
        {3, 29, 5, 30},
        {1, 31},
        {4, 32, 33, 34, 3},
        {5, 35, 32, 33, 34, 3},
        {5, 32, 33, 36, 34, 3},
        {5, 32, 33, 37, 34, 3},
        {6, 35, 32, 33, 37, 34, 3},
        {5, 38, 0, 21, 22, 3},
        {1, 39},
        {2, 40, 39},
        {4, 14, 1, 41, 13},
        {4, 14, 15, 41, 13},
        {4, 14, 16, 41, 13},
        {6, 14, 42, 16, 43, 41, 13},
        {1, 44},
        {1, 45},
        {1, 46},
        {1, 47},
    };
    // The object-code variants of programs 29, 31 and 34 replace them whole.
    if (bObjectCode && k == 29) {
        out[0] = 19;
        return 1;
    }
    if (bObjectCode && (k == 31 || k == 34)) {
        const MUINT8 v[4] = {0, 10, static_cast<MUINT8>(k == 31 ? 23 : 26), 3};
        for (MUINT32 i = 0; i < 4; ++i) out[i] = v[i];
        return 4;
    }
    const MUINT32 n = kTable[k][0];
    for (MUINT32 i = 0; i < n; ++i) out[i] = kTable[k][1 + i];
    const bool pairA = k == 12 || k == 13 || k == 19 || k == 20 || k == 21 || k == 22 || k == 26 || k == 27;
    for (MUINT32 i = 0; i + 1 < n; ++i) {
        // Word 15: the pair 14, 16 becomes 0, 11. The object-code flag alone:
        // the pair 0, 10 of programs 11, 18 and 25 becomes 14, 15.
        if (bFlag15 && pairA && out[i] == 14 && out[i + 1] == 16) out[i] = 0, out[i + 1] = 11;
        if (bObjectCode && !bFlag15 && (k == 11 || k == 18 || k == 25) && out[i] == 0 && out[i + 1] == 10)
            out[i] = 14, out[i + 1] = 15;
    }
    if (bFlag15)
        for (MUINT32 i = 0; i < n; ++i) {
            if (k == 50 && out[i] == 15) out[i] = 10;
            if ((k == 51 || k == 52) && out[i] == 16) out[i] = 11;
        }
    return n;
}

constexpr MUINT32 ProgramBytes(MUINT32 k, bool bObjectCode, bool bFlag15) {
    MUINT8 f[kMaxProgramFragments] = {};
    const MUINT32 n = ProgramFragments(k, bObjectCode, bFlag15, f);
    MUINT32 b = 0;
    for (MUINT32 i = 0; i < n; ++i) b += kFragmentBytes[f[i]];
    return b;
}

constexpr MUINT32 ProgramStart(MUINT32 k, bool bObjectCode, bool bFlag15) {
    MUINT32 o = 0;
    for (MUINT32 i = 0; i < k; ++i) o += ProgramBytes(i, bObjectCode, bFlag15);
    return o;
}

constexpr MUINT32 TotalBytes(bool bObjectCode, bool bFlag15) {
    return ProgramStart(kPrograms - 1, bObjectCode, bFlag15) + 32;
}

// The layout the set-up stage and the holder rely on.
static_assert(ProgramBytes(0, false, false) == 1224 && ProgramBytes(29, false, false) == 3856 &&
              ProgramBytes(31, false, false) == 4552 && ProgramBytes(52, false, false) == 4192);
static_assert(ProgramStart(1, false, false) == 1224 && ProgramStart(28, false, false) == 62272 &&
              ProgramStart(56, false, false) == 115128);
static_assert(TotalBytes(false, false) == 115160 && TotalBytes(false, true) == 114768 &&
              TotalBytes(true, false) == 106560 && TotalBytes(true, true) == 106048);
static_assert(ProgramBytes(12, false, true) == 2296 - 40 && ProgramBytes(50, false, true) == 3752 - 24 &&
              ProgramBytes(11, true, false) == 1960 + 40 && ProgramBytes(11, true, true) == 1960);
static_assert(ProgramBytes(29, true, false) == 120 && ProgramBytes(31, true, true) == 2064 &&
              ProgramBytes(34, true, false) == 2128);
static_assert(ProgramBytes(56, false, false) == 32 && ProgramBytes(55, true, true) == 32 &&
              ProgramBytes(40, false, false) == 32 && ProgramBytes(53, false, false) == 56);

// The fragments' data, each at its size.
struct FragmentData {
    MUINT64 aqwWords[kDataWords];
};
constexpr FragmentData MakeFragmentData() {
    FragmentData d{};
    for (const KnownWord& w : kKnownWords) d.aqwWords[FragmentOffsetWords(w.uiFragment) + w.uiIndex] = w.qwWord;
    return d;
}
extern const FragmentData kData;
inline const MUINT64* FragmentCode(MUINT32 f) { return kData.aqwWords + FragmentOffsetWords(f); }

// An auxiliary code word assembled from its fields (bit ranges low to high).
struct AuxFields {
    MUINT32 a0_4, a8_14, a15_21, a22_28, a29_31, a32_35, a36, a40_45, a46_52, a53_57, a60_63;
};
constexpr MUINT64 AuxWord(const AuxFields& f) {
    return MUINT64{f.a0_4} | MUINT64{f.a8_14} << 8 | MUINT64{f.a15_21} << 15 | MUINT64{f.a22_28} << 22 |
           MUINT64{f.a29_31} << 29 | MUINT64{f.a32_35} << 32 | MUINT64{f.a36} << 36 | MUINT64{f.a40_45} << 40 |
           MUINT64{f.a46_52} << 46 | MUINT64{f.a53_57} << 53 | MUINT64{f.a60_63} << 60;
}
inline constexpr MUINT64 kAuxWords[4] = {AuxWord({29, 41, 0, 127, 7, 15, 1, 63, 127, 20, 14}),
                                         AuxWord({30, 41, 2, 127, 7, 15, 1, 63, 127, 20, 10}), 0, 0};
static_assert(kAuxWords[0] == 0xE29FFF1FFFC0291Dull && kAuxWords[1] == 0xA29FFF1FFFC1291Eull);

}  // namespace fragments

class ProgramFragmentLibrary : public MObject {
public:
    static constexpr MUINT32 kPrograms = fragments::kPrograms, kAuxWords = 16;
    // Programs 55 and 56 stand in for a first program whose pair is too
    // large for a code buffer of its own; 36 to 40 serve as second programs.

    ProgramFragmentLibrary();
    ~ProgramFragmentLibrary();
    ProgramFragmentLibrary(const ProgramFragmentLibrary&) = delete;
    ProgramFragmentLibrary& operator=(const ProgramFragmentLibrary&) = delete;

    // Stores the owner, builds the programs (0 when a list cannot grow),
    // then the auxiliary words.
    MBOOL Init(RsContextHolder* poHolder);
    MBOOL BuildPrograms();
    MBOOL BuildAuxTable();

    // Program k's size in bytes.
    MUINT32 ProgramSize(MUINT32 k) const {
        return k + 1 < kPrograms ? m_auiProgramStart[k + 1] - m_auiProgramStart[k]
                                 : m_uiTotalBytes - m_auiProgramStart[k];
    }

    FragmentList m_avFragments[kPrograms];
    MUINT32 m_uiAuxCount = 0;
    MUINT64 m_aqwAuxWords[kAuxWords] = {};
    RsContextHolder* m_poHolder = nullptr;
    MUINT32 m_auiProgramStart[kPrograms] = {};
    MUINT32 m_uiStamp = 0;
    MUINT32 m_uiTotalBytes = 0;
};
