// The blit engine: its program words and entries word for word, the
// program-code surface, transform constants, lookup table and stored-program
// places on a device of the simulated board; the shelf packer, the
// composition scale and offset, and the rectangle vertex streams.
#include <cmath>
#include <cstdlib>
#include <string>

#include "WDDM/Blit/BlitEngine.h"
#include "WDDM/Blit/ColorConverter.h"
#include "shader/hw/HwInstructionWord.h"
#include "tests/builtin/DeviceFixture.h"

namespace {

using builtin_test::DeviceTest;

// The entries as listed: start, input mask, element flags, words.
struct EntryRow {
    // uiStart's counterpart here counts 64-bit words from the beginning of the code, and the words
    // are hexadecimal text with the first one at that start.
    MUINT32 start, mask, flags;
    const char* words;
};
// The row index is the entry number that the draws select. Starts are not in row order: entry 3
// begins at 16 and entry 4 at 12. Where a list runs over several literals, the space at the end of
// a literal keeps the neighbouring words apart when they are joined.
const EntryRow kRows[19] = {
    {0, 0x1FFFF, 0, "CC20434FE03FA91D 8C20434FE0BFA91E 8C000C0FFFFFFF1C 8C000C0FFFFFFF1C"},
    {4, 0x1FFFF, 0, "EE9FCF1FFFC0111C AE9FCF1FFFC1131C 8C000C0FFFFFFF1C 8C000C0FFFFFFF1C"},
    {8, 0, 0, "CC20434FF13FA91D 8C20434FF13FA91E 8C000C0FFFFFFF1C 8C000C0FFFFFFF1C"},
    {16, 0, 0, "CC20434FF13FAD1D 8C20434FF13FAD1E 8C000C0FFFFFFF1C 8C000C0FFFFFFF1C"},
    {12, 0, 0, "CC20434FF13F911C 8C20434FF13F931C 8C000C0FFFFFFF1C 8C000C0FFFFFFF1C"},
    {20, 0x1FFFF, 0x10011001,
     "8E853CCFFFC0081C 8E853CFFFFC00A1C 8E853CCFFFC10C1C 8E853CFFFFC10E1C A5648ED1433F901C 8C810F411FC8121C "
     "8C810F71DFC8141C A5644ED2453F961C A5640212453F981C A5648211033F9A1C A964C12143BF9C1C 8C810E139FCD1E1C "
     "8C813D239FCD201C B285730FFFCAFF0D 88808C53058F101C 88808C52C610121C 8880BE230590141C 8880BE22C60F161C "
     "F041C07FE403AD1D B041C07FE483AD1E B041C07FE503AF1D B041C07FE583AF1E"},
    {42, 0x1FFFF, 0x10011001,
     "8E853CCFFFC0081C 8E853CFFFFC00A1C 8E853CCFFFC10C1C 8E853CFFFFC10E1C A5648ED1433F901C 8C810F411FC8121C "
     "8C810F71DFC8141C A5644ED2453F961C A5640212453F981C A5648211033F9A1C A964C12143BF9C1C 8C810E139FCD1E1C "
     "8C813D239FCD201C B285730FFFCAFF0D 88808C53058F101C 88808C52C610121C 8880BE230590141C 8880BE22C60F161C "
     "B041C07FE403881C B041C07FE4838A1C B041C07FE5038C1C B041C07FE5838E1C A301804FE23F887C A301804FE2BF8A7C "
     "A301804FE33F8C7C A301804FE3BF8E7C E301837FE23FAD1D A301837FE2BFAD1E A301837FE33FAF1D A301837FE3BFAF1E"},
    {72, 0, 0x10011001, "CE853CDFFFC0291D 8E853CDFFFC1291E 8C000C0FFFFFFF1C 8C000C0FFFFFFF1C"},
    {76, 0, 0, "CC20434FE03F911C 8C20434FE0BF931C 8C000C0FFFFFFF1C 8C000C0FFFFFFF1C"},
    {80, 0, 0,
     "A0858F1FFFFC8C1C 8C810B0FFFE2081D 8EC5B041033F8E1C A3C583CFE3BF819D C2853F1FFFC01100 82853F1FFFC11300 "
     "82853F1FFFC21110 82853F1FFFC31310"},
    {88, 0, 0,
     "8C810C1FFFC0081C 8C810C1FFFC1091C 8C810C1FFFC20A1C 8C810C1FFFC30B1C CC810D111FC50C1C 8C810D113FC58D1C "
     "B041C03FE303911D B041C03FE343911E"},
    {96, 0, 0,
     "8C810C1FFFC0081C 8C810C1FFFC1091C 8C810C1FFFC20A1C 8C810C1FFFC30B1C CC810D111FC50C1C 8C810D113FC58D1C "
     "B041C03FE303AD1D B041C03FE343AF1D"},
    {104, 0, 0,
     "8C20404C803F881C 8C20404C80BF891C 8C408F4C81328A1C 8C408F4C81B28B1C CC810D111FC50C1C 8C810D113FC58D1C "
     "B041C07FE303911C B041C07FE343931C"},
    {112, 0, 0,
     "A0858F1FFFFC8C1C 8C810B0FFFE2081D 8EC5B041033F8E1C A3C583CFE3BF819D 8C408C4C80328800 8C408C4C80B28900 "
     "CC408C4C81328810 8C408C4C81B28910 B041C03FE203911C B041C03FE243931C"},
    {122, 0, 0,
     "8C810D001FE68C1C 8C810D005FE68D1C 8C810D009FE68E1C 8C810D00DFE68F1C 85428D019106881C 85428D01B147091C "
     "85428D01B1070A1C 8D428F0191468B1D 89428E01D1478B1E 8142840113058C1D 8142810113048C1E C942810153048D1D "
     "8D42810153058D1E 8C810D319FE62D1D 8C810D31BFE62D1E"},
    {137, 0, 0,
     "8C810D001FE68C1C 8C810D005FE68D1C 8C810D009FE68E1C 8C810D00DFE68F1C 85428D019106881C 85428D01B147091C "
     "85428D01B1070A1C 8D428F0191468B1D 89428E01D1478B1E 8142840113058C1D 8142810113048C1E C942810153048D1D "
     "8D42810153058D1E 8C810D319FE6111C 8C810D31BFE6131C"},
    {152, 0, 0, "CC810C1FFFC0111C 8C810C1FFFC1131C 8C000C0FFFFFFF1C 8C000C0FFFFFFF1C"},
    {156, 0, 0, "CC810C1FFFC0111D 8C810C1FFFC1111E 8C000C0FFFFFFF1C 8C000C0FFFFFFF1C"},
    {160, 0, 0, "CC810C1FFFC02D1D 8C810C1FFFC12D1E 8C000C0FFFFFFF1C 8C000C0FFFFFFF1C"},
};

// Parses words separated by blanks. strtoull skips leading blanks and leaves end behind the
// number, where the next round goes on.
std::vector<MUINT64> Words(const char* s) {
    std::vector<MUINT64> out;
    char* end = nullptr;
    for (const char* p = s; *p != 0; p = end) {
        out.push_back(std::strtoull(p, &end, 16));
        // When no digits can be read, end stays at p and the loop would never finish. The break
        // comes after the push, so text ending in a blank would give one extra zero word; the
        // tables therefore end on a digit.
        if (end == p) break;
    }
    return out;
}

class Engine : public DeviceTest {
protected:
    // A fatal failure in SetUp makes the test framework skip the test body, so no engine is built
    // on a device that did not start.
    void SetUp() override { ASSERT_TRUE(Start()); }
};

TEST_F(Engine, ProgramWordsEntriesAndCodeSurface) {
    BlitEngine e(device);
    MUINT32 covered = 0;
    // Each entry is compared through its absolute position, start + i, so a wrong start shows up
    // as wrong words as well. The shortest entries have four words, which keeps the size - 4 below
    // from wrapping. For entry 5, with 22 words from 20, the marked word is at position 38.
    for (MUINT32 k = 0; k < 19; ++k) {
        const EntryRow& r = kRows[k];
        EXPECT_EQ(e.Entry(k).uiStart, r.start) << k;
        EXPECT_EQ(e.Entry(k).uiInputMask, r.mask) << k;
        EXPECT_EQ(e.Entry(k).uiElementFlags, r.flags) << k;
        const std::vector<MUINT64> w = Words(r.words);
        for (MUINT32 i = 0; i < w.size(); ++i) EXPECT_EQ(e.ProgramWord(r.start + i), w[i]) << k << ":" << i;
        // A finished program: the marker on its fourth word from the end.
        EXPECT_TRUE(HwInstructionWord{e.ProgramWord(r.start + static_cast<MUINT32>(w.size()) - 4)}.HasMarker()) << k;
        covered += static_cast<MUINT32>(w.size());
    }
    // The last entry starts at 160 with four words, so the code ends at 164. The lengths adding up
    // to the same number means that the entries leave no gaps and share no words.
    EXPECT_EQ(covered, 164u);
    HwStateGroup4& p = e.Program().Shading();
    EXPECT_EQ(p.uiProgramLength, 164u);
    EXPECT_EQ(p.uiProgramId, 0x6371u);
    EXPECT_EQ(p.uiConstantId, 0x6372u);

    // The code surface holds the words in the order of the start column.
    ASSERT_NE(e.CodeSurface(), nullptr);
    EXPECT_EQ(e.CodeSurface()->GetFormat(), 49u);
    EXPECT_EQ(e.CodeSurface()->GetWidth(), 1024u);
    EXPECT_TRUE(p.oProgramSurface.IsSet());
    RsLockRequest l{};
    l.uiFlags = kLockReadOnly;
    ASSERT_EQ(e.CodeSurface()->Lock(&l), 1u);
    // Read as 64-bit values, the surface can be indexed by the same word numbers as the starts.
    const MUINT64* code = static_cast<const MUINT64*>(l.pvData);
    // Entries 3 and 4 are the pair whose numbers and places are in opposite order, so they show
    // that the surface follows the starts and not the entry numbers.
    EXPECT_EQ(code[16], 0xCC20434FF13FAD1Dull) << "entry 3";
    EXPECT_EQ(code[17], 0x8C20434FF13FAD1Eull);
    EXPECT_EQ(code[12], 0xCC20434FF13F911Cull) << "entry 4";
    EXPECT_EQ(code[163], 0x8C000C0FFFFFFF1Cull);
    e.CodeSurface()->Unlock(&l);
}

TEST_F(Engine, ConstantsTablesAndStoredProgramPlaces) {
    BlitEngine e(device);
    const float expected[7][2] = {{0.19509077f, 0.98078519f},
                                  {0.83147091f, 0.55556834f},
                                  {0.70710546f, 0.70710546f},
                                  {0.38268429f, 0.92387921f},
                                  {8192.0f, 0.0f},
                                  {1.0f, 1.0f},
                                  {1.125f, 1.0f}};
    BuiltinColorProgram& p = e.Program();
    ASSERT_EQ(p.ConstantCount(), 7u);
    for (MUINT32 i = 0; i < 7; ++i) {
        EXPECT_EQ(p.ConstantRegister(i), 16 + i);
        EXPECT_FLOAT_EQ(p.ConstantData(i)[0], expected[i][0]) << i;
        // The second component of register 20 holds integer bits. Read as a float, 1024 is a tiny
        // value 1024 steps above zero, far beyond the four steps EXPECT_FLOAT_EQ allows, so it is
        // checked by its bits below.
        if (i != 4) {
            EXPECT_FLOAT_EQ(p.ConstantData(i)[1], expected[i][1]) << i;
        }
    }
    MUINT32 bits;
    std::memcpy(&bits, &p.ConstantData(4)[1], 4);
    EXPECT_EQ(bits, 1024u) << "register 20 carries the integer 1024";
    // The stored constants differ from the exact sine and cosine by some 4e-7, more than a float
    // comparison would accept, hence the absolute tolerance.
    EXPECT_NEAR(p.ConstantData(0)[0], std::sin(M_PI / 16), 1e-6);
    EXPECT_NEAR(p.ConstantData(3)[1], std::cos(M_PI / 8), 1e-6);

    // The records lie four registers apart. Their mask starts at 15, with all four components
    // marked as changed.
    const MUINT32 regs[4] = {35, 39, 43, 47};
    for (MUINT32 i = 0; i < 4; ++i) {
        EXPECT_EQ(e.ConstantRecord(i).uiRegister, regs[i]);
        EXPECT_EQ(e.ConstantRecord(i).uiChangeMask, 15u);
    }
    EXPECT_EQ(e.ConstantRecord(0).afValue[2], 16.0f);
    // Working on a copy leaves the engine's own record and its change mask as they were.
    BlitConstantRecord r = e.ConstantRecord(1);
    r.uiChangeMask = 0;
    // Components 0 and 2 equal what the record holds and stay unmarked. Component 1 changes, which
    // sets bit 1. NaN is unequal to everything, itself included, so component 3 sets bit 3
    // whatever was stored: 2 + 8 = 0xA.
    const float v[4] = {0.0f, 2.0f, 0.0f, NAN};
    r.Write(v);
    EXPECT_EQ(r.uiChangeMask, 0xAu) << "changed and NaN components";

    // Every value here has an exact half representation, so the comparison can be exact.
    const float halves[10] = {0, 0, 0.5f, 0, 0.5f, 0.25f, 0.5f, 0.375f, 0.5f, 0.4375f};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(HalfToFloat(e.HalfTable()[i]), halves[i]) << i;

    // The lookup table as bytes.
    ASSERT_NE(e.LookupSurface(), nullptr);
    RsLockRequest l{};
    l.uiFlags = kLockReadOnly;
    ASSERT_EQ(e.LookupSurface()->Lock(&l), 1u);
    const MUINT8* b = static_cast<const MUINT8*>(l.pvData);
    const MUINT8 row0[8] = {0x00, 0x65, 0, 0, 0, 0, 0, 0}, row2[8] = {0x86, 0x54, 0x1C, 0x85, 0, 0, 0, 0},
                 row6[8] = {0x86, 0x39, 0x39, 0x86, 0, 0, 0, 0};
    // The table is two equal halves of 64 bytes, each of eight rows of eight bytes: rows 0 and 1
    // are alike, then rows 2 to 5, then rows 6 and 7.
    for (int half = 0; half < 2; ++half) {
        EXPECT_EQ(std::memcmp(b + 64 * half, row0, 8), 0);
        EXPECT_EQ(std::memcmp(b + 64 * half + 8, row0, 8), 0);
        for (int r = 2; r < 6; ++r) EXPECT_EQ(std::memcmp(b + 64 * half + 8 * r, row2, 8), 0) << r;
        for (int r = 6; r < 8; ++r) EXPECT_EQ(std::memcmp(b + 64 * half + 8 * r, row6, 8), 0) << r;
    }
    e.LookupSurface()->Unlock(&l);

    // Positions in 64-bit words: (0, 27), (1, 30), (0, 0), (1, 0).
    const StoredProgramRef refs[4] = {{0, 27}, {1, 30}, {0, 0}, {1, 0}};
    for (MUINT32 i = 0; i < 4; ++i) {
        EXPECT_EQ(e.StoredRef(i).uiMemory, refs[i].uiMemory) << i;
        EXPECT_EQ(e.StoredRef(i).uiStart, refs[i].uiStart) << i;
    }
    ASSERT_NE(e.StoredMemory(0), nullptr);
    EXPECT_EQ(e.StoredMemory(0)->GetWidth(), 1024u);
    EXPECT_EQ(e.StoredMemory(1)->GetHeight(), 4u);
    // The places are known as soon as the engine exists, but a program cannot be selected before
    // its words are supplied. The failed tries leave the bound index at -1.
    for (MUINT32 i = 0; i < 4; ++i) EXPECT_FALSE(e.SelectStoredProgram(i)) << "the stored words are absent";
    EXPECT_EQ(e.BoundMemory(), -1);
}

TEST_F(Engine, EnsureSurfaceKeepsOnlyAnEqualSurface) {
    BlitEngine e(device);
    // A reference to the engine's slot, so each EnsureSurface call below shows its effect here at
    // once, including the null after a failure.
    RsSurface*& slot = e.ScratchSlot(0);
    BlitSurfaceDesc d{43, 3, BlitSurfaceDesc::kLinear, {64, 32, 1}, 1, 22, 1};
    ASSERT_TRUE(e.EnsureSurface(d, &slot));
    RsSurface* first = slot;
    EXPECT_EQ(first->GetDescriptor()->m_eMode, 0u) << "linear";
    ASSERT_TRUE(e.EnsureSurface(d, &slot));
    EXPECT_EQ(slot, first) << "fits: kept";
    // A surface that is merely big enough does not count as a match. A caller holding the old
    // pointer must read the slot again after each call that may change the description.
    d.auiSize[0] = 32;
    ASSERT_TRUE(e.EnsureSurface(d, &slot));
    EXPECT_EQ(slot->GetWidth(), 32u) << "a larger surface is replaced too";
    d.uiKind = 36;
    // The size changes together with the kind, so the request differs from the surface in the slot
    // in both. The failed creation also costs the caller the old surface, since the slot ends up
    // null.
    d.auiSize[0] = 16;
    EXPECT_FALSE(e.EnsureSurface(d, &slot));
    EXPECT_EQ(slot, nullptr) << "no half-built surface stays";

    BlitSurfaceDesc like{};
    MUINT32 sizes[3] = {};
    EXPECT_FALSE(BlitEngine::DescribeSurfaceLike(nullptr, &like, sizes, 0));
    ASSERT_TRUE(BlitEngine::DescribeSurfaceLike(e.CodeSurface(), &like, sizes, 0));
    EXPECT_EQ(like.uiFormatId, 49u);
    EXPECT_EQ(like.uiKind, 22u);
    EXPECT_EQ(sizes[0], 1024u);
    EXPECT_EQ(like.uiFlags & BlitSurfaceDesc::kLinear, BlitSurfaceDesc::kLinear) << "set when the argument is 0";
    // The same descriptor is passed again with the linear flag still set from the call before, so
    // the flag must be cleared actively and not just left unset.
    ASSERT_TRUE(BlitEngine::DescribeSurfaceLike(e.CodeSurface(), &like, sizes, 1));
    EXPECT_EQ(like.uiFlags & BlitSurfaceDesc::kLinear, 0u);
}

TEST_F(Engine, RectangleGeometryInElements) {
    BlitEngine e(device);
    const BlitSurfaceDesc d32{12, 3, BlitSurfaceDesc::kLinear, {64, 8, 1}, 1, 22, 1};
    const BlitSurfaceDesc wide{12, 3, BlitSurfaceDesc::kLinear, {102, 8, 1}, 1, 22, 1};
    RsSurface*& a = e.ScratchSlot(0);
    RsSurface*& b = e.ScratchSlot(1);
    RsSurface*& w = e.ScratchSlot(2);
    ASSERT_TRUE(e.EnsureSurface(d32, &a));
    ASSERT_TRUE(e.EnsureSurface(d32, &b));
    ASSERT_TRUE(e.EnsureSurface(wide, &w));
    ASSERT_EQ(a->GetBitsPerPixel(), 32u);
    // Left, top, right, bottom: 8 wide and 2 high. The results store extents negated, hence -8 and
    // -2 in the rows below.
    const MINT32 rect[4] = {4, 1, 12, 3};
    // The byte offset row is built from the real pitch, as the pitch is the device's choice: 2 *
    // pitch + 12 is two rows down and 12 / 4 = 3 pixels across.
    const MUINT32 pitch = a->GetDescriptor()->m_uiPitch;
    struct Row {
        const char* what;
        BlitRectRequest q;
        bool ok;
        BlitRect r;
    };
    // An element code of 0x10001 stands for 128 bits, four 32-bit pixels, so 64 pixels become 16
    // elements and 102 become 25, rounded down. Without kOwnElements the size comes from the
    // entry's element flags: entry 5 has some, entry 0 has none. In the orientation rows the
    // negated extents are added to the source position, e.g. 4 - 8 = -4.
    const MUINT32 list = BlitRectRequest::kListMode, own = BlitRectRequest::kOwnElements;
    const Row rows[] = {
        {"whole, 128-bit views: a quarter as wide",
         {list | own, 0, a, b, nullptr, nullptr, 0, 0, 0x10001},
         true,
         {0, 0, 0, 0, -16, -8}},
        {"rectangles read in elements",
         {list | own, 0, a, b, rect, nullptr, 0, 0, 0x10001},
         true,
         {4, 1, 4, 1, -8, -2}},
        {"102 pixels as 128-bit elements",
         {list | own, 0, a, w, nullptr, nullptr, 0, 0, 0x10001},
         true,
         {0, 0, 0, 0, -25, -8}},
        {"the entry's elements (entry 5: 128-bit)",
         {list, 5, a, w, nullptr, nullptr, 0, 0, 0},
         true,
         {0, 0, 0, 0, -25, -8}},
        {"entry 0 names none", {list, 0, a, w, nullptr, nullptr, 0, 0, 0}, true, {0, 0, 0, 0, -102, -8}},
        {"byte offset to rows and columns",
         {list | BlitRectRequest::kByteOffset, 0, a, b, rect, nullptr, 0, 2 * pitch + 12, 0},
         true,
         {4 + 3, 1 + 2, 4, 1, -8, -2}},
        {"orientation 1 adds the width field",
         {list, 0, a, b, rect, nullptr, 0x01000000, 0, 0},
         true,
         {4 - 8, 1, 4, 1, -8, -2}},
        {"orientation 7 crosses the fields",
         {list, 0, a, b, rect, nullptr, 0x07000000, 0, 0},
         true,
         {4 - 2, 1 - 8, 4, 1, -8, -2}},
        {"8-bit elements of a 32-bit surface", {list | own, 0, a, b, nullptr, nullptr, 0, 0, 0x100010}, false, {}},
        {"not in list mode", {own, 0, a, b, nullptr, nullptr, 0, 0, 0}, false, {}},
        {"no destination", {list, 0, a, nullptr, nullptr, nullptr, 0, 0, 0}, false, {}},
    };
    for (const Row& r : rows) {
        BlitRect out{};
        ASSERT_EQ(e.ComputeBlitGeometry(r.q, &out) != 0, r.ok) << r.what;
        // For a refused request just the return value counts; what is left in the output is not
        // compared.
        if (!r.ok) continue;
        EXPECT_EQ(std::memcmp(&out, &r.r, sizeof out), 0)
            << r.what << ": " << out.iSourceX << "," << out.iSourceY << " " << out.iDestX << "," << out.iDestY << " "
            << out.iWidth << "x" << out.iHeight;
    }
}

TEST(BlitEngineWords, AppendKeepsWithinTheMemory) {
    // The fill value marks dwords no append has written, while the source holds index + 1, so each
    // stored dword tells which source dword it came from.
    std::vector<MUINT32> mem(1024 * 4, 0xEEEEEEEE);
    std::vector<MUINT32> src(800);
    for (MUINT32 i = 0; i < src.size(); ++i) src[i] = i + 1;
    const MUINT32 bytes = static_cast<MUINT32>(mem.size() * 4);
    // Positions count dwords but must lie on a 64-bit word, so an odd one is refused before
    // anything is copied.
    MUINT32 pos = 1;
    EXPECT_FALSE(BlitEngine::AppendProgramWords(mem.data(), bytes, &pos, src.data(), 2)) << "odd position";
    pos = 0;
    EXPECT_TRUE(BlitEngine::AppendProgramWords(mem.data(), bytes, &pos, src.data(), 0));
    EXPECT_EQ(pos, 0u);
    // 54 and then 674 dwords are the lengths of stored programs 2 and 0, in the order they lie in
    // memory 0. The position moves on by the count each time.
    ASSERT_TRUE(BlitEngine::AppendProgramWords(mem.data(), bytes, &pos, src.data(), 54));
    EXPECT_EQ(pos, 54u);
    EXPECT_EQ(mem[53], 54u);
    ASSERT_TRUE(BlitEngine::AppendProgramWords(mem.data(), bytes, &pos, src.data(), 674));
    EXPECT_EQ(pos, 728u) << "27 + 337 words";
    // Positions 0 to 768 only: 41 dwords more do not fit.
    EXPECT_FALSE(BlitEngine::AppendProgramWords(mem.data(), bytes, &pos, src.data(), 41));
    EXPECT_EQ(mem[769], 0xEEEEEEEEu) << "nothing past position 768";
    // The position is set by hand, because a refused append may already have moved it. 768 is
    // even, so the refusal is about room and not about alignment.
    pos = 768;
    EXPECT_FALSE(BlitEngine::AppendProgramWords(mem.data(), bytes, &pos, src.data(), 1));
    pos = 0;
    // 16 bytes hold four dwords, so the first four of the six are written before the call fails.
    EXPECT_FALSE(BlitEngine::AppendProgramWords(mem.data(), 16, &pos, src.data(), 6)) << "the destination's size";
    EXPECT_EQ(mem[4], 5u);
    // The position stays behind the four dwords written; a failed append is not rolled back, and a
    // caller who wants to try again must reset the position.
    EXPECT_EQ(pos, 4u);
}

TEST(BlitEngineCompose, PackerPlacesOnShelves) {
    RectPacker p;
    // The area is 20 wide and 12 high, with x aligned to 4 and y to 1. Rectangles go to the right
    // on the current shelf until one does not fit, then a shelf opens below the tallest one so
    // far.
    p.Init(Rect32{0, 0, 20, 12}, 4, 1);
    Rect32 r{};
    ASSERT_TRUE(p.Allocate(9, 3, &r));
    EXPECT_EQ(r, (Rect32{0, 0, 9, 3}));
    ASSERT_TRUE(p.Allocate(5, 4, &r));
    EXPECT_EQ(r, (Rect32{12, 0, 17, 4})) << "after a shelf ending at x = 9, aligned to 4";
    // The next free x is 17, aligned to 20, and 20 + 6 passes the right edge. The new shelf starts
    // at 4, the bottom of the second rectangle and not the 3 of the first.
    ASSERT_TRUE(p.Allocate(6, 5, &r));
    EXPECT_EQ(r, (Rect32{0, 4, 6, 9})) << "a new shelf below the old one's bottom";
    // On the current shelf 8 + 16 = 24 is wider than 20, and a new shelf at 9 would end at 13,
    // past 12. A failed call clears the result rather than leaving the previous rectangle in it.
    EXPECT_FALSE(p.Allocate(16, 4, &r)) << "no room below";
    EXPECT_EQ(r, (Rect32{0, 0, 0, 0}));
}

TEST(BlitEngineCompose, ScaleOffsetFromTheTables) {
    MUINT16 table[10];
    // The table is copied as raw halves, the form in which ComputeScaleOffset takes it.
    std::memcpy(table, blit_engine::kHalfTable, sizeof table);
    const float m = 1.5811197f;
    const float pair[2] = {0.5f, 3.0f};
    struct Row {
        ScaleOffsetParams p;
        float scale, offset;
    };
    const Row rows[] = {
        // Mode 1: base 0 plus table entry e + 4j: a = 1 -> j = 2, e = 1 -> entry 9 = 0.4375.
        {{0, 1, 1, 0, 1, 0, nullptr}, 1.0f, 0.4375f / 256},
        // Gain 2^-1: scale 0.5, base 64; a = 2 -> j = 1, entry 4 = 0.5.
        {{1, 1, 2, 0, 0, -1, nullptr}, 0.5f, 64.5f / 256},
        // Mode 0 with a pair: scale q0 m, base q1; a + 4b = 5: 0.734375 + 0.0078125.
        {{0, 0, 1, 1, 1, 0, pair}, 0.5f * m, (0.734375f + 0.0078125f + m * 3.0f) / 256},
        // Mode 2 with a pair over a gain of 2: base 128 - 64 + (-128) / 2 = 0.
        {{1, 2, 0, 3, 0, 1, pair}, 1.0f, 0.0f},
    };
    // The expected offsets carry the division by 256, as the computed ones do. They are compared
    // with an absolute tolerance, since the last row expects 0.
    for (const Row& r : rows) {
        float out[2] = {};
        ASSERT_TRUE(BlitEngine::ComputeScaleOffset(table, out, r.p));
        EXPECT_FLOAT_EQ(out[0], r.scale);
        EXPECT_NEAR(out[1], r.offset, 1e-7);
    }
    float out[2];
    // The third and fourth fields are indices from 0 to 3. The first bad case has A at 4; the
    // second sets A back to 0, so the refusal can come from B alone.
    ScaleOffsetParams bad{0, 0, 4, 0, 0, 0, nullptr};
    EXPECT_FALSE(BlitEngine::ComputeScaleOffset(table, out, bad));
    bad.uiIndexA = 0, bad.uiIndexB = 4;
    EXPECT_FALSE(BlitEngine::ComputeScaleOffset(table, out, bad));
}

class Streams : public DeviceTest {
protected:
    void SetUp() override { ASSERT_TRUE(Start()); }
    template <class T>
    T Read(RsSurface* s, MUINT32 offset) {
        T v{};
        RsLockRequest l{};
        l.uiFlags = kLockReadOnly;
        // A failed lock gives back a zeroed value, so it shows up as a mismatch in the calling
        // test and not as a read through a null pointer.
        if (s->Lock(&l) != 1) return v;
        std::memcpy(&v, static_cast<const MUINT8*>(l.pvData) + (offset / 4096) * l.uiPitch + offset % 4096, sizeof v);
        s->Unlock(&l);
        return v;
    }
};

TEST_F(Streams, StreamBWritesThreeCornersWhileThereIsRoom) {
    BlitRectStreamB b;
    EXPECT_FALSE(b.AddRect({0, 0, 1, 1}, {0, 0, 1, 1})) << "no buffers";
    ASSERT_TRUE(b.Create(device, 4));
    // Four rectangles were asked for, but the capacity fills the row: a rectangle takes three
    // vertices of 8 bytes, so 4096 / 24 = 170 fit.
    const MUINT32 capacity = b.Capacity();
    EXPECT_EQ(capacity, 4096u / 24) << "one row of each buffer: floor(4096 / 24)";
    RsSurface* buffer = b.Buffer(0);
    ASSERT_TRUE(b.Create(device, 2));
    EXPECT_EQ(b.Buffer(0), buffer) << "a smaller capacity keeps the buffers";
    EXPECT_FALSE(b.AddRect({0, 0, 1, 1}, {0, 0, 1, 1})) << "unlocked";
    EXPECT_EQ(b.GetVertexCount(), 0u);
    ASSERT_TRUE(b.SetTextureScale(64, 32));
    ASSERT_TRUE(b.Begin());
    // A second Begin without an End is refused and leaves the first lock in force, so the next
    // rectangle is still accepted.
    EXPECT_FALSE(b.Begin());
    ASSERT_TRUE(b.AddRect({10, 20, 30, 26}, {1, 2, 21, 8}));
    // Vertex coordinates are stored in 16 bits, so 65536 does not fit. The refused rectangle adds
    // no vertices, which the count of 3 after End confirms.
    EXPECT_FALSE(b.AddRect({0, 0, 65536, 1}, {0, 0, 1, 1})) << "a coordinate past 16 bits";
    ASSERT_TRUE(b.End());
    EXPECT_EQ(b.GetVertexCount(), 3u);
    // Vertices are 8 bytes and come in the order top left, top right, bottom left, so offset 8 is
    // the top right one and offset 16 the bottom left. Each vertex repeats the rectangle's width
    // and height, here 30 - 10 and 26 - 20.
    const BlitVertexB tr = Read<BlitVertexB>(b.Buffer(0), 8);
    EXPECT_EQ(tr.x, 30);
    EXPECT_EQ(tr.y, 20);
    EXPECT_EQ(tr.w, 20);
    EXPECT_EQ(tr.h, 6);
    const BlitTexB bl = Read<BlitTexB>(b.Buffer(1), 16);
    // Texture positions are texel centres divided by the scale: the source left 1 gives (1 + 0.5)
    // / 64, and the bottom 8 gives (8 + 0.5) / 32.
    EXPECT_FLOAT_EQ(bl.u, 1.5f / 64);
    EXPECT_FLOAT_EQ(bl.v, 8.5f / 32);

    // Full: no rectangle past the capacity.
    ASSERT_TRUE(b.Begin());
    MUINT32 added = 0;
    while (b.AddRect({0, 0, 1, 1}, {0, 0, 1, 1})) ++added;
    EXPECT_EQ(added, capacity);
    ASSERT_TRUE(b.End());
}

TEST_F(Streams, StreamAPacksQuarterColumnsAndTwoSamples) {
    BlitRectStreamA a;
    ASSERT_TRUE(a.Create(device, 8));
    ASSERT_TRUE(a.SetTextureScale(16, 8));
    ASSERT_TRUE(a.Begin());
    const MUINT32 colour = 0x11223344u;
    // Four horizontal samples share one column, so x positions are divided by 4 with the left edge
    // rounded down, while width and height stay in samples: 22 - 9 = 13 and 10 - 4 = 6.
    ASSERT_TRUE(a.AddRect({9, 4, 22, 10}, {8, 1, 21, 7}, &colour, 0xE1, 0xE2, 0xE3));
    ASSERT_TRUE(a.AddRect({0, 0, 4, 4}, {0, 0, 2, 4}, &colour, 0, 0, 0));
    ASSERT_TRUE(a.End());
    EXPECT_EQ(a.GetVertexCount(), 6u);
    // Vertices in buffer 0 are 24 bytes and texture vertices in buffer 1 are 16, matching the
    // strides the binding puts in the draw state.
    const BlitVertexA tl = Read<BlitVertexA>(a.Buffer(0), 0), tr = Read<BlitVertexA>(a.Buffer(0), 24);
    EXPECT_EQ(tl.x, 2) << "9 / 4";
    EXPECT_EQ(tr.x, 5) << "(22 + 1) / 4";
    EXPECT_EQ(tl.w, 13);
    EXPECT_EQ(tl.h, 6);
    EXPECT_EQ(tl.uiColor, 0x11332244u) << "red and green exchanged";
    EXPECT_EQ(tl.e2, 0xE2u);
    EXPECT_EQ(tl.e3, 0xE3u);
    EXPECT_EQ(tl.e1, 0xE1u);
    const BlitTexA t0 = Read<BlitTexA>(a.Buffer(1), 0), t1 = Read<BlitTexA>(a.Buffer(1), 16);
    EXPECT_FLOAT_EQ(t0.u, 2.5f / 16) << "source left 8 / 4";
    EXPECT_FLOAT_EQ(t0.u2, 3.5f / 16) << "one texel on";
    EXPECT_FLOAT_EQ(t0.v, 1.5f / 8);
    // The right edge is taken back by 3 before the division: (21 - 3) / 4 rounds down to column 4,
    // and its centre is 4.5.
    EXPECT_FLOAT_EQ(t1.u, 4.5f / 16) << "(21 - 3) / 4";
    // The second rectangle starts at vertex 3, so this is its top right vertex. Its source right
    // edge of 2 is divided without taking off 3, which would give a negative column.
    const BlitTexA small = Read<BlitTexA>(a.Buffer(1), 3 * 16 + 16);
    EXPECT_FLOAT_EQ(small.u, 0.5f / 16) << "source right 2 < 3: 2 / 4";
}

}  // namespace

namespace {

using builtin_test::DeviceTest;

TEST(BlockTransform, HalvesTruncateWithTheirOwnNaNRule) {
    struct Row {
        MUINT32 in;
        MUINT16 out;
    };
    // Half floats near 2049 are 2 apart, so the value is cut to 2048. The NaN row keeps payload
    // bits from three shifts of the input: 0x200, 0 and 1 are joined under 0x7C00 to 0x7E01. The
    // last row is 2^-25, below the smallest half, and becomes 0.
    const Row rows[] = {
        {0x45001000, 0x6800},  // 2049.0 -> 2048
        {0xC5001000, 0xE800},
        {0x3F800000, 0x3C00},
        {0x477FE001, 0x7BFF},  // above 65504: the largest finite half
        {0x7F800000, 0x7C00},
        {0x7FC00001, static_cast<MUINT16>(0x7C00 | ((0x7FC00001u >> 13 | 0x7FC00001u >> 3 | 0x7FC00001u) & 0x3FF))},
        {0x33800000, 0x0001},  // 2^-24
        {0x33000000, 0x0000},
    };
    for (const Row& r : rows) EXPECT_EQ(BlitEngine::HalfOf(__builtin_bit_cast(float, r.in)), r.out) << std::hex << r.in;
}

TEST(BlockTransform, BlockRecordsFromDescriptions) {
    MUINT32 d[21];
    // Each dword gets a different value, so a field taken from the wrong place is noticed.
    for (MUINT32 k = 0; k < 21; ++k) d[k] = 0x1000u * (k + 1) + k;
    auto put = [&](MUINT32 k, float f) { d[k] = __builtin_bit_cast(MUINT32, f); };
    // With selector 1 the record reads dwords 11, 12, 17 and 18. Dwords 12 and 18 are added before
    // the conversion, 1.5 + 2.0 = 3.5, and the other two are converted singly.
    put(12, 1.5f), put(18, 2.0f), put(11, 0.25f), put(17, -3.0f);  // selector 1
    d[6] = 0xFFFA0006;                                             // h13 = -6
    d[8] = 0x00640008;                                             // h16 = 8, h17 = 100
    const BlockRecord r = BlitEngine::MakeBlockRecord(d, 1, true);
    EXPECT_EQ(r.auiWord[0], (d[1] & 0xFFFF) | (d[2] & 0xFFFF) << 16);
    EXPECT_EQ(r.auiWord[1], (d[3] & 0xFFFF) | (d[4] & 0xFFFF) << 16);
    EXPECT_EQ(r.auiWord[2], (d[0] & 0xFFFF) | 0x4300u << 16) << "half(1.5 + 2.0)";
    EXPECT_EQ(r.auiWord[3], d[5]);
    EXPECT_EQ(r.auiWord[4], d[7]);
    EXPECT_EQ(r.auiWord[5], d[6]);
    EXPECT_EQ(r.auiWord[6], 8u | 103u << 16) << "h17 - (h13 >> 1) = 100 + 3";
    // With the last argument true the call changes its input. Calling it again with true on the
    // same description would move the value by another 3, to 106, so a description should be
    // adjusted once.
    EXPECT_EQ(d[8], 8u | 103u << 16) << "written back";
    EXPECT_EQ(r.auiWord[7], 0x3400u | 0xC200u << 16);
    // With false the halves of dword 8 are copied as they stand, here with the 103 that the first
    // call left there.
    const BlockRecord plain = BlitEngine::MakeBlockRecord(d, 1, false);
    EXPECT_EQ(plain.auiWord[6], d[8]);

    MUINT32 e[14];
    // Both halves of a dword hold k + 1, so the test shows where each goes, but not which half was
    // taken.
    for (MUINT32 k = 0; k < 14; ++k) e[k] = 0x10001u * (k + 1);
    const BlockRecord h = BlitEngine::MakeHalfBlockRecord(e);
    EXPECT_EQ(h.auiWord[0], e[13]);
    EXPECT_EQ(h.auiWord[1], e[12]);
    // The twelve other dwords are packed in pairs by their low halves: words 0 and 1 hold 1 and 2
    // and give 0x00020001. The shift by 16 drops the upper half of the second one.
    for (MUINT32 k = 0; k < 6; ++k) EXPECT_EQ(h.auiWord[2 + k], (e[2 * k] & 0xFFFF) | e[2 * k + 1] << 16) << k;
}

class Coefficients : public DeviceTest {
protected:
    void SetUp() override { ASSERT_TRUE(Start()); }
};

TEST_F(Coefficients, ScatterWritesInsideTheLockedSurfacesOnly) {
    BlitEngine e(device);
    RsSurface*& list = e.ScratchSlot(0);
    RsSurface*& coeff = e.ScratchSlot(1);
    ASSERT_TRUE(e.EnsureSurface({12, 3, BlitSurfaceDesc::kLinear, {64, 1, 1}, 1, 22, 1}, &list));
    ASSERT_TRUE(e.EnsureSurface({45, 3, BlitSurfaceDesc::kLinear, {16, 16, 1}, 1, 22, 1}, &coeff));
    ASSERT_EQ(coeff->GetBitsPerPixel(), 16u);
    {
        RsLockRequest l{};
        ASSERT_EQ(list->Lock(&l), 1u);
        auto* entries = static_cast<CoefficientEntry*>(l.pvData);
        entries[0] = {0, 0};
        // The position is p << 1 in an 8 x 8 block, with p = 8 * row + column. Bit 0 is set on
        // purpose to show that it does not matter.
        entries[1] = {static_cast<MUINT16>(9 << 1 | 1), 2049};  // p 9: column 1, row 1; bit 0 not read
        entries[2] = {static_cast<MUINT16>(63 << 1), -5};
        entries[3] = {0x80, 7};  // bit 7 set: refused
        list->Unlock(&l);
    }
    // The batch takes two entries from index 1, so entry 0 and the malformed entry 3 stay outside
    // it. With flags of 0 the coefficients are written by the processor, under the locks LockPair
    // takes.
    CoefficientBatch b{0, 1, 2, list, {}, 8, 8};
    EXPECT_FALSE(e.ScatterCoefficients(0, 0, coeff, b)) << "without the pair lock";
    ASSERT_TRUE(e.LockPair(coeff, b));
    ASSERT_TRUE(e.WriteCoefficients(1, 0, coeff, b));
    CoefficientBatch bad = b;
    // Three entries now reach the malformed one. Its two predecessors are valid, and the check at
    // (1, 9) further down shows that they were not written either: the batch is checked as a whole
    // before the first write.
    bad.uiCount = 3;
    EXPECT_FALSE(e.ScatterCoefficients(0, 1, coeff, bad)) << "a position word with bits 7-15";
    bad = b;
    // 63 + 2 passes the 64 entries of the list, although the first one still lies in it.
    bad.uiFirst = 63;
    EXPECT_FALSE(e.ScatterCoefficients(0, 1, coeff, bad)) << "entries past the list";
    // Block column 2 would begin at x = 16, just past the surface's 16 columns.
    EXPECT_FALSE(e.ScatterCoefficients(2, 0, coeff, b)) << "a block past the surface";
    ASSERT_TRUE(e.UnlockPair(coeff, b));
    EXPECT_FALSE(e.UnlockPair(coeff, b));

    RsLockRequest l{};
    l.uiFlags = kLockReadOnly;
    ASSERT_EQ(coeff->Lock(&l), 1u);
    const MUINT16* px = static_cast<const MUINT16*>(l.pvData);
    // The pitch is in bytes and a pixel has two, so half of it steps one row in the 16-bit array.
    const MUINT32 row = l.uiPitch / 2;
    // Block (1, 0) begins at x = 8, so p 9 lands at column 8 + 1, row 1, and p 63 at column 8 + 7,
    // row 7.
    EXPECT_EQ(px[9 + 1 * row], 0x6800u) << "2049 truncates to 2048";
    EXPECT_EQ(px[15 + 7 * row], 0xC500u) << "-5";
    EXPECT_NE(px[1 + 9 * row], 0x6800u) << "the refused batch wrote nothing";
    coeff->Unlock(&l);

    CoefficientBatch direct = b;
    direct.uiFlags = CoefficientBatch::kDirect;
    ASSERT_TRUE(e.LockPair(coeff, direct));
    EXPECT_FALSE(e.WriteCoefficients(0, 0, coeff, direct)) << "the point program's words are absent";
    // The failed write leaves the pair locked; releasing it remains the caller's task.
    EXPECT_TRUE(e.UnlockPair(coeff, direct));
}

TEST_F(Coefficients, BlockRecordsGoIntoTheBuffer) {
    BlitEngine e(device);
    MUINT32 blocks[2 * 21] = {};
    for (MUINT32 k = 0; k < 42; ++k) blocks[k] = k * 3;
    // Zeroing the request selects set 0, no lookup change and no flags, so the expected record
    // below is made with selector 0 and without the adjustment of dword 8.
    BlockDrawRequest q{};
    q.uiCount = 2;
    q.puiBlocks = blocks;
    ASSERT_TRUE(e.PackBlockRecords(q));
    EXPECT_EQ(e.VertexStride(), 32u);
    ASSERT_NE(e.BlockBuffer(), nullptr);
    RsLockRequest l{};
    l.uiFlags = kLockReadOnly;
    ASSERT_EQ(e.BlockBuffer()->Lock(&l), 1u);
    BlockRecord second;
    // Records lie 32 bytes apart, so the second begins at byte 32, while its description begins 21
    // dwords into the input. Checking the second one covers both steps.
    std::memcpy(&second, static_cast<const MUINT8*>(l.pvData) + 32, 32);
    e.BlockBuffer()->Unlock(&l);
    const BlockRecord expected = BlitEngine::MakeBlockRecord(blocks + 21, 0, false);
    EXPECT_EQ(std::memcmp(&second, &expected, 32), 0);
    // Selectors 0 and 1 are used in these tests; 3 is out of range and is refused before a draw
    // could use the records.
    q.uiSelector = 3;
    EXPECT_FALSE(e.PackBlockRecords(q));
}

}  // namespace
