// The constant data of the blit engine: its own 164-word program with the
// 19 entry points, the transform constants, the lookup table, the half-float
// table and the places of the four stored vertex programs.
#pragma once

#include <array>

#include "core/runtime/MTypes.h"

namespace blit_engine {

inline constexpr MUINT64 kFiller = 0x8C000C0FFFFFFF1Cull;
inline constexpr MUINT32 kProgramWords = 164;
inline constexpr MUINT32 kEntries = 19;

// One entry point: where its words start, how many, the input mask the
// program part takes and the element flags a rectangle blit uses when its
// request gives none.
struct EntryDesc {
    MUINT32 uiStart;
    MUINT32 uiLength;
    MUINT32 uiInputMask;
    MUINT32 uiElementFlags;
};

// The words of the entries, in entry order (entries 6, 11, 13 and 15 repeat
// leading words of 5, 10, 9 and 14).
namespace words {
inline constexpr MUINT64 e0[] = {0xCC20434FE03FA91Dull, 0x8C20434FE0BFA91Eull, kFiller, kFiller};
inline constexpr MUINT64 e1[] = {0xEE9FCF1FFFC0111Cull, 0xAE9FCF1FFFC1131Cull, kFiller, kFiller};
inline constexpr MUINT64 e2[] = {0xCC20434FF13FA91Dull, 0x8C20434FF13FA91Eull, kFiller, kFiller};
inline constexpr MUINT64 e3[] = {0xCC20434FF13FAD1Dull, 0x8C20434FF13FAD1Eull, kFiller, kFiller};
inline constexpr MUINT64 e4[] = {0xCC20434FF13F911Cull, 0x8C20434FF13F931Cull, kFiller, kFiller};
inline constexpr MUINT64 transformHead[18] = {
    0x8E853CCFFFC0081Cull, 0x8E853CFFFFC00A1Cull, 0x8E853CCFFFC10C1Cull, 0x8E853CFFFFC10E1Cull, 0xA5648ED1433F901Cull,
    0x8C810F411FC8121Cull, 0x8C810F71DFC8141Cull, 0xA5644ED2453F961Cull, 0xA5640212453F981Cull, 0xA5648211033F9A1Cull,
    0xA964C12143BF9C1Cull, 0x8C810E139FCD1E1Cull, 0x8C813D239FCD201Cull, 0xB285730FFFCAFF0Dull, 0x88808C53058F101Cull,
    0x88808C52C610121Cull, 0x8880BE230590141Cull, 0x8880BE22C60F161Cull};
inline constexpr MUINT64 e5Tail[] = {0xF041C07FE403AD1Dull, 0xB041C07FE483AD1Eull, 0xB041C07FE503AF1Dull,
                                     0xB041C07FE583AF1Eull};
inline constexpr MUINT64 e6Tail[] = {0xB041C07FE403881Cull, 0xB041C07FE4838A1Cull, 0xB041C07FE5038C1Cull,
                                     0xB041C07FE5838E1Cull, 0xA301804FE23F887Cull, 0xA301804FE2BF8A7Cull,
                                     0xA301804FE33F8C7Cull, 0xA301804FE3BF8E7Cull, 0xE301837FE23FAD1Dull,
                                     0xA301837FE2BFAD1Eull, 0xA301837FE33FAF1Dull, 0xA301837FE3BFAF1Eull};
inline constexpr MUINT64 e7[] = {0xCE853CDFFFC0291Dull, 0x8E853CDFFFC1291Eull, kFiller, kFiller};
inline constexpr MUINT64 e8[] = {0xCC20434FE03F911Cull, 0x8C20434FE0BF931Cull, kFiller, kFiller};
inline constexpr MUINT64 e9[] = {0xA0858F1FFFFC8C1Cull, 0x8C810B0FFFE2081Dull, 0x8EC5B041033F8E1Cull,
                                 0xA3C583CFE3BF819Dull, 0xC2853F1FFFC01100ull, 0x82853F1FFFC11300ull,
                                 0x82853F1FFFC21110ull, 0x82853F1FFFC31310ull};
inline constexpr MUINT64 e10Head[6] = {0x8C810C1FFFC0081Cull, 0x8C810C1FFFC1091Cull, 0x8C810C1FFFC20A1Cull,
                                       0x8C810C1FFFC30B1Cull, 0xCC810D111FC50C1Cull, 0x8C810D113FC58D1Cull};
inline constexpr MUINT64 e10Tail[] = {0xB041C03FE303911Dull, 0xB041C03FE343911Eull};
inline constexpr MUINT64 e11Tail[] = {0xB041C03FE303AD1Dull, 0xB041C03FE343AF1Dull};
inline constexpr MUINT64 e12[] = {0x8C20404C803F881Cull, 0x8C20404C80BF891Cull, 0x8C408F4C81328A1Cull,
                                  0x8C408F4C81B28B1Cull, 0xCC810D111FC50C1Cull, 0x8C810D113FC58D1Cull,
                                  0xB041C07FE303911Cull, 0xB041C07FE343931Cull};
inline constexpr MUINT64 e13Tail[] = {0x8C408C4C80328800ull, 0x8C408C4C80B28900ull, 0xCC408C4C81328810ull,
                                      0x8C408C4C81B28910ull, 0xB041C03FE203911Cull, 0xB041C03FE243931Cull};
inline constexpr MUINT64 e14Head[13] = {
    0x8C810D001FE68C1Cull, 0x8C810D005FE68D1Cull, 0x8C810D009FE68E1Cull, 0x8C810D00DFE68F1Cull, 0x85428D019106881Cull,
    0x85428D01B147091Cull, 0x85428D01B1070A1Cull, 0x8D428F0191468B1Dull, 0x89428E01D1478B1Eull, 0x8142840113058C1Dull,
    0x8142810113048C1Eull, 0xC942810153048D1Dull, 0x8D42810153058D1Eull};
inline constexpr MUINT64 e14Tail[] = {0x8C810D319FE62D1Dull, 0x8C810D31BFE62D1Eull};
inline constexpr MUINT64 e15Tail[] = {0x8C810D319FE6111Cull, 0x8C810D31BFE6131Cull};
inline constexpr MUINT64 e16[] = {0xCC810C1FFFC0111Cull, 0x8C810C1FFFC1131Cull, kFiller, kFiller};
inline constexpr MUINT64 e17[] = {0xCC810C1FFFC0111Dull, 0x8C810C1FFFC1111Eull, kFiller, kFiller};
inline constexpr MUINT64 e18[] = {0xCC810C1FFFC02D1Dull, 0x8C810C1FFFC12D1Eull, kFiller, kFiller};
}  // namespace words

// A run of words of one entry: a pointer and a count.
struct Run {
    const MUINT64* p;
    MUINT32 n;
};
template <MUINT32 N>
constexpr Run RunOf(const MUINT64 (&a)[N], MUINT32 n = N) {
    return Run{a, n};
}

// Entry i's words as up to two runs.
struct EntryWords {
    MUINT32 uiInputMask;
    MUINT32 uiElementFlags;
    MUINT32 uiStart;
    Run a, b;
};

inline constexpr MUINT32 kAll = 0x1FFFF, kElements = 0x10011001;
inline constexpr EntryWords kEntryWords[kEntries] = {
    {kAll, 0, 0, RunOf(words::e0), {}},
    {kAll, 0, 4, RunOf(words::e1), {}},
    {0, 0, 8, RunOf(words::e2), {}},
    {0, 0, 16, RunOf(words::e3), {}},  // entry 4's words lie before entry 3's
    {0, 0, 12, RunOf(words::e4), {}},
    {kAll, kElements, 20, RunOf(words::transformHead), RunOf(words::e5Tail)},
    {kAll, kElements, 42, RunOf(words::transformHead), RunOf(words::e6Tail)},
    {0, kElements, 72, RunOf(words::e7), {}},
    {0, 0, 76, RunOf(words::e8), {}},
    {0, 0, 80, RunOf(words::e9), {}},
    {0, 0, 88, RunOf(words::e10Head), RunOf(words::e10Tail)},
    {0, 0, 96, RunOf(words::e10Head), RunOf(words::e11Tail)},
    {0, 0, 104, RunOf(words::e12), {}},
    {0, 0, 112, RunOf(words::e9, 4), RunOf(words::e13Tail)},
    {0, 0, 122, RunOf(words::e14Head), RunOf(words::e14Tail)},
    {0, 0, 137, RunOf(words::e14Head), RunOf(words::e15Tail)},
    {0, 0, 152, RunOf(words::e16), {}},
    {0, 0, 156, RunOf(words::e17), {}},
    {0, 0, 160, RunOf(words::e18), {}},
};

constexpr MUINT32 LengthOf(const EntryWords& e) { return e.a.n + e.b.n; }
constexpr MUINT64 WordOf(const EntryWords& e, MUINT32 i) { return i < e.a.n ? e.a.p[i] : e.b.p[i - e.a.n]; }

// The program words laid out at their entries' starts.
constexpr std::array<MUINT64, kProgramWords> BuildProgram() {
    std::array<MUINT64, kProgramWords> w{};
    for (const EntryWords& e : kEntryWords)
        for (MUINT32 i = 0; i < LengthOf(e); ++i) w[e.uiStart + i] = WordOf(e, i);
    return w;
}
inline constexpr std::array<MUINT64, kProgramWords> kProgram = BuildProgram();

// The entries tile the 164 words without gaps or overlaps.
constexpr bool EntriesTile() {
    bool used[kProgramWords] = {};
    MUINT32 total = 0;
    for (const EntryWords& e : kEntryWords) {
        for (MUINT32 i = 0; i < LengthOf(e); ++i) {
            if (e.uiStart + i >= kProgramWords || used[e.uiStart + i]) return false;
            used[e.uiStart + i] = true;
        }
        total += LengthOf(e);
    }
    return total == kProgramWords;
}
static_assert(EntriesTile());
static_assert(LengthOf(kEntryWords[5]) == 22 && LengthOf(kEntryWords[6]) == 30 && LengthOf(kEntryWords[13]) == 10 &&
              LengthOf(kEntryWords[14]) == 15 && LengthOf(kEntryWords[15]) == 15);
static_assert(kProgram[16] == 0xCC20434FF13FAD1Dull && kProgram[12] == 0xCC20434FF13F911Cull,
              "entry 3 starts at word 16, entry 4 at word 12");
static_assert(kProgram[163] == kFiller && kProgram[42 + 17] == 0x8880BE22C60F161Cull);

// Transform constants of registers 16 to 22, as bit patterns.
inline constexpr MUINT32 kTransformConstants[7][2] = {
    {0x3E47C5E0, 0x3F7B14BD}, {0x3F54DB47, 0x3F0E39BA}, {0x3F3504DD, 0x3F3504DD}, {0x3EC3EF32, 0x3F6C8359},
    {0x46000000, 0x00000400}, {0x3F800000, 0x3F800000}, {0x3F900000, 0x3F800000}};
inline constexpr MUINT32 kTransformFirstRegister = 16;

// The lookup table: 32 four-byte elements.
constexpr std::array<MUINT8, 128> BuildLookupTable() {
    std::array<MUINT8, 128> t{};
    const MUINT8 a[8] = {0x00, 0x65, 0, 0, 0, 0, 0, 0};
    const MUINT8 b[8] = {0x86, 0x54, 0x1C, 0x85, 0, 0, 0, 0};
    const MUINT8 c[8] = {0x86, 0x39, 0x39, 0x86, 0, 0, 0, 0};
    const MUINT8* rows[8] = {a, a, b, b, b, b, c, c};
    for (MUINT32 half = 0; half < 2; ++half)
        for (MUINT32 r = 0; r < 8; ++r)
            for (MUINT32 k = 0; k < 8; ++k) t[64 * half + 8 * r + k] = rows[r][k];
    return t;
}
inline constexpr std::array<MUINT8, 128> kLookupTable = BuildLookupTable();
static_assert(kLookupTable[1] == 0x65 && kLookupTable[16] == 0x86 && kLookupTable[18] == 0x1C &&
              kLookupTable[49] == 0x39 && kLookupTable[64 + 17] == 0x54);

// Half floats 0, 0, 0.5, 0, 0.5, 0.25, 0.5, 0.375, 0.5, 0.4375.
inline constexpr MUINT16 kHalfTable[10] = {0x0000, 0x0000, 0x3800, 0x0000, 0x3800,
                                           0x3400, 0x3800, 0x3600, 0x3800, 0x3700};

// The stored vertex programs: their lengths, memories, starts (in 64-bit
// words) and first words. Their remaining words are not part of this
// driver; the engine refuses to select a program whose words it lacks.
struct StoredProgramDesc {
    MUINT32 uiWords;
    MUINT32 uiMemory;
    MUINT32 uiStart;
    MUINT32 auiFirst[2];  // low, high
};
inline constexpr StoredProgramDesc kStoredPrograms[4] = {
    {337, 0, 27, {0x33FC4FFF, 0x8BFFFFC0}},  // half-block program
    {106, 1, 30, {0x43FC4FFF, 0x8BFFFFC0}},  // fourth stored program
    {27, 0, 0, {0x53FC4FFF, 0x8BFFFFC0}},    // coefficient-point program
    {30, 1, 0, {0x53FC4FFF, 0x8BFFFFC0}},    // block program
};
static_assert(kStoredPrograms[2].uiWords == kStoredPrograms[0].uiStart &&
                  kStoredPrograms[3].uiWords == kStoredPrograms[1].uiStart,
              "each memory holds two programs back to back");

}  // namespace blit_engine
