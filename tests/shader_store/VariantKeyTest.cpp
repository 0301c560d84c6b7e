// Variant keys, constant-dependency keys and the small compile records.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "StoreSupport.h"
#include "shader/ir/TokenReader.h"
#include "shader/program/ShaderVariantKey.h"

namespace {

using storetest::WithCountingAllocator;

// Slot-entry fields, written out from the key's bit table.
constexpr MUINT32 kCoordFlag = 1u << 0, kFormat = 1u << 5, kUnit1 = 1u << 9, kUnit2 = 1u << 10, kUnit3 = 1u << 11,
                  kUnit4 = 1u << 12, kUnit5 = 1u << 13, kReservedBit = 1u << 4;
// None of these four helpers masks its argument, so a value too wide spills into the next field.
// Dim takes 0 to 7 (bits 1 to 3), Coord 0 to 7 (bits 6 to 8), Mode 0 to 3 (bits 14 and 15), and
// Res starts at bit 16. Dim(8), for one, would set the reserved bit 4.
constexpr MUINT32 Dim(MUINT32 d) { return d << 1; }
constexpr MUINT32 Coord(MUINT32 c) { return c << 6; }
constexpr MUINT32 Mode(MUINT32 m) { return m << 14; }
constexpr MUINT32 Res(MUINT32 r) { return r << 16; }

// The record is value-initialised, so both flag bytes stay zero until a test sets them, and a slot
// built from it alone has no unit bits.
VariantSamplerState Bound(MUINT32 kind, MUINT32 code, MUINT32 formatWord = 0) {
    VariantSamplerState s{};
    s.bBound = 1;
    s.uiKind = kind;
    s.uiSamplerCode = code;
    s.uiFormatWord = formatWord;
    return s;
}

// EXPECT_TRUE is used because gtest's fatal assertions cannot stand in a function that returns a
// value. If Build fails, the caller still gets the key and goes on with its own checks.
ShaderVariantKey FromState(const VariantKeyState& st) {
    ShaderVariantKey k;
    k.Reset(0);
    EXPECT_TRUE(k.Build(&st));
    return k;
}

TEST(VariantKey, ResetGivesDimensionAndResourceThreeAndProfileFlag) {
    ShaderVariantKey k;
    k.Reset(5);
    EXPECT_EQ(k.uiProfile, 5u);
    EXPECT_EQ(k.uiFlags, 0u);
    // Dim(3) | Res(3) is 0x30006, the same in each slot. Build writes dimension 0 for an unbound
    // slot, so a freshly reset key and one built from an empty state differ here.
    for (MUINT32 e : k.auiSlots) EXPECT_EQ(e, Dim(3) | Res(3));
    k.Reset(6);
    // Profile 5 leaves flag bit 0 clear and profile 6 sets it. The key is reset a second time in
    // place, so Reset has to work on a used key too.
    EXPECT_EQ(k.uiFlags, 1u);
}

TEST(VariantKey, FlagBytesComeFromTheStateFlagAndModeBytes) {
    // {flag byte, first mode byte, second mode byte} -> key flag bit.
    struct Row {
        MUINT8 flags, mode0, mode1;
        // This is a bit number, not a mask. 99 stands for no bit at all, and the check below maps
        // anything from 32 up to zero, because shifting a 32-bit one that far is undefined.
        MUINT32 keyBit;
    } rows[] = {
        {1, 0, 0, 0},  {2, 0, 0, 1},  {4, 0, 0, 2},   {0, 0, 1, 3}, {0, 8, 0, 4},        {0, 4, 0, 5},
        {0, 16, 0, 6}, {0, 32, 0, 7}, {0, 128, 0, 8}, {0, 0, 2, 9}, {8, 0x43, 0xFC, 99},  // bits that feed nothing
    };
    // Each row but the last sets a single state bit, which ties one source bit to one key bit. The
    // order is not monotonic: first mode byte 4 gives key bit 5, while 8 gives key bit 4. The last
    // row sets bits 0, 1 and 6 of that byte, the ones the other rows leave out.
    for (const Row& r : rows) {
        VariantKeyState st{};
        st.ucFlags = r.flags;
        st.aucModes[0] = r.mode0;
        st.aucModes[1] = r.mode1;
        ShaderVariantKey k = FromState(st);
        EXPECT_EQ(k.uiFlags, r.keyBit < 32 ? 1u << r.keyBit : 0u)
            << int(r.flags) << " " << int(r.mode0) << " " << int(r.mode1);
    }
}

TEST(VariantKey, SlotEntryFromSamplerStageAndCoordinateWord) {
    VariantSamplerState s[4] = {Bound(0, 1), Bound(1, 7), Bound(3, 0x7FF), {}};
    s[0].ucFlags1 = 0xE0;  // unit bit 1, unit mode 3
    s[0].ucFlags2 = 0x1D;  // unit bits 5, 2, 3, 4
    s[3].ucFlags1 = 0x1F;  // anisotropy only: nothing in the key
    // Bit 3 of a stage byte becomes the coordinate flag of the slot with the same index. Slots 2
    // and 3 have sampler records but no stage byte, and their flag must come out clear.
    const MUINT8 stageFlags[2] = {0x08, 0x00};
    VariantKeyState st{};
    st.pSamplers = s;
    st.uiSamplerCount = 4;
    st.pucStageFlags = stageFlags;
    st.uiStageCount = 2;
    // The word holds three bits per slot, slot 0 lowest, so slots 0 to 3 get coordinates 5, 2, 7
    // and 1.
    st.ullCoordFields = 5 | (2u << 3) | (7u << 6) | (1u << 9);
    st.auiKeyWords[0] = 0x11;
    st.auiKeyWords[1] = 0x22;
    ShaderVariantKey k = FromState(st);
    EXPECT_EQ(k.auiSlots[0],
              kCoordFlag | Dim(2) | Coord(5) | kUnit1 | kUnit2 | kUnit3 | kUnit4 | kUnit5 | Mode(3) | Res(3));
    EXPECT_EQ(k.auiSlots[1], Dim(3) | Coord(2) | Res(7));
    // The sampler code was 0x7FF, eleven bits. The key keeps ten, so 0x3FF arrives and nothing
    // runs over the top of the entry.
    EXPECT_EQ(k.auiSlots[2], Dim(1) | Coord(7) | Res(0x3FF));
    // The coordinate comes from the state word and not from the sampler record, so an unbound slot
    // still carries it. Its dimension is 0 and its resource code 3.
    EXPECT_EQ(k.auiSlots[3], Coord(1) | Res(3));  // nothing bound
    EXPECT_EQ(k.auiSlots[4], Res(3));             // past the records: unbound
    EXPECT_EQ(k.auiStateWords[0], 0x11u);
    EXPECT_EQ(k.auiStateWords[1], 0x22u);
    EXPECT_EQ(k.uiVersion, 0u);
}

TEST(VariantKey, DimensionCodeByResourceKind) {
    const MUINT32 expected[] = {2, 3, 3, 1, 0, 0};
    for (MUINT32 kind = 0; kind < 6; ++kind) {
        VariantSamplerState s = Bound(kind, 1);
        VariantKeyState st{};
        st.pSamplers = &s;
        st.uiSamplerCount = 1;
        // Shifting by one drops the coordinate flag and the mask of 7 keeps the three dimension
        // bits, so the other fields cannot disturb the comparison.
        EXPECT_EQ((FromState(st).auiSlots[0] >> 1) & 7, expected[kind]) << kind;
    }
}

TEST(VariantKey, FormatFlagTest) {
    struct Row {
        // With both options off, 0x40 and 0x80 give 0. Adding 0x900 or 0xF00 to them changes
        // nothing, while adding 0x1000 gives 1. keepHigh makes 0x40 count and keepSign makes 0x80
        // count.
        MUINT32 w, keepHigh, keepSign, result;
    } rows[] = {
        {0, 0, 0, 0},    {0x40, 0, 0, 0}, {0x40, 1, 0, 1},  {0x940, 0, 0, 0}, {0x1040, 0, 0, 1},
        {0x80, 0, 0, 0}, {0x80, 0, 1, 1}, {0xF80, 0, 0, 0}, {0x81, 0, 0, 1},  {0x1080, 0, 0, 1},
        {0x3, 0, 0, 1},  {0xC0, 0, 0, 0}, {0xC0, 1, 0, 1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ShaderVariantKey::TestFormatFlag(r.w, r.keepHigh, r.keepSign), r.result)
            << std::hex << r.w << " " << r.keepHigh << r.keepSign;
    // The state's options byte: bit 1 keeps the high bits, bit 2 the sign.
    VariantSamplerState s = Bound(0, 1, 0x40);
    VariantKeyState st{};
    st.pSamplers = &s;
    st.uiSamplerCount = 1;
    EXPECT_EQ(FromState(st).auiSlots[0] & kFormat, 0u);
    // The value 2 is bit 1 of the options byte. It turns the result for format word 0x40 from 0 to
    // 1, as in the second and third rows above.
    st.uiFormatOptions = 2;
    EXPECT_EQ(FromState(st).auiSlots[0] & kFormat, kFormat);
}

class MatchTest : public ::testing::Test {
protected:
    ShaderVariantKey stored, requested;
    // Both keys start out identical, so a mismatch in a test comes from the field that test
    // changes.
    void SetUp() override {
        stored.Reset(3);
        requested.Reset(3);
    }
    // The two sides have different roles. The tests set masks and version on the stored key alone,
    // and those choose which slots and fields of the requested key are compared.
    bool Match() const { return ShaderVariantKey::Matches(stored, &requested); }
};

TEST_F(MatchTest, ResetKeyMatchesKeyBuiltFromUnboundState) {
    VariantKeyState st{};
    st.uiProfile = 3;
    ShaderVariantKey k;
    ASSERT_TRUE(k.Build(&st));
    // The slots of the two keys do differ: dimension 3 after Reset, dimension 0 after Build with
    // nothing bound. With both masks zero no slot is compared, so the keys match.
    stored.uiMaskA = stored.uiMaskB = 0;
    EXPECT_TRUE(ShaderVariantKey::Matches(stored, &k));
    EXPECT_FALSE(ShaderVariantKey::Matches(stored, nullptr));
    EXPECT_FALSE(ShaderVariantKey::MatchesVertexTextures(stored, nullptr));
    EXPECT_FALSE(k.Build(nullptr));
}

TEST_F(MatchTest, HeaderWordsAndFlags) {
    requested.auiStateWords[1] = 1;
    EXPECT_FALSE(Match());
    requested.auiStateWords[1] = 0;
    requested.uiFlags = 2;  // bit A1 differs
    EXPECT_FALSE(Match());
    stored.uiVersion = 0x200;
    EXPECT_TRUE(Match());
    // The version is still 0x200 here, where flag bit 1 is ignored. These bits must go on
    // counting, and each is set alone so that it is the only difference.
    for (MUINT32 bit : {0u, 2u, 5u, 7u, 8u, 9u}) {
        requested.uiFlags = 1u << bit;
        EXPECT_FALSE(Match()) << bit;
    }
}

TEST_F(MatchTest, MaskAComparesCoordinatesBelowVersion3) {
    // Bit n of the mask selects slot n, so only slot 4 has its coordinates compared.
    stored.uiMaskA = 1u << 4;
    stored.uiVersion = 0x200;
    requested.auiSlots[4] |= Coord(2);
    EXPECT_FALSE(Match());
    stored.uiVersion = 0x300;
    EXPECT_TRUE(Match());
    // Coordinate flags matter only up to 1.4.
    requested.auiSlots[4] = stored.auiSlots[4] | kCoordFlag;
    stored.uiVersion = 0x200;
    EXPECT_TRUE(Match());
    // The high byte of the version is the major number and the low byte the minor one, so 0x104 is
    // 1.4.
    stored.uiVersion = 0x104;
    EXPECT_FALSE(Match());
    requested.auiSlots[5] |= Coord(1);  // outside the mask
    requested.auiSlots[4] = stored.auiSlots[4];
    EXPECT_TRUE(Match());
}

TEST_F(MatchTest, MaskBDimensionAndRefusedBits) {
    stored.uiMaskB = 1u << 2;
    stored.uiVersion = 0x104;
    auto slot = [](MUINT32 dim) { return Dim(dim) | Res(3); };
    // The dimension check is one-sided. A stored 3 accepts a requested 2, but a stored 2 refuses a
    // requested 3.
    stored.auiSlots[2] = slot(3);
    requested.auiSlots[2] = slot(2);
    EXPECT_TRUE(Match());
    stored.auiSlots[2] = slot(2);
    requested.auiSlots[2] = slot(3);
    EXPECT_FALSE(Match());
    stored.uiVersion = 0x200;  // dimension no longer compared
    EXPECT_TRUE(Match());
    for (MUINT32 refused : {kFormat, kReservedBit, kUnit3, kUnit4}) {
        requested.auiSlots[2] = stored.auiSlots[2] | refused;
        stored.auiSlots[2] |= refused;  // even when the stored key has it too
        EXPECT_FALSE(Match()) << refused;
        stored.auiSlots[2] = slot(2);
    }
    // XOR changes just the named field: the clear unit bits become set, and Res(3) ^ Res(4) gives
    // Res(7).
    for (MUINT32 differs : {kUnit1, kUnit2, kUnit5, Res(4)}) {
        requested.auiSlots[2] = stored.auiSlots[2] ^ differs;
        EXPECT_FALSE(Match()) << differs;
    }
    // Unit modes are compared only when the stored unit bit 5 is set.
    requested.auiSlots[2] = stored.auiSlots[2] | Mode(2);
    EXPECT_TRUE(Match());
    stored.auiSlots[2] |= kUnit5;
    // Bit 5 goes into both keys so that it is not itself the difference. What remains is mode 2
    // against mode 0.
    requested.auiSlots[2] |= kUnit5;
    EXPECT_FALSE(Match());
}

TEST_F(MatchTest, VertexTextures) {
    stored.uiMaskB = (1u << 1) | (1u << 20);
    requested.uiProfile = 9;  // headers are not compared
    requested.uiFlags = 0xFF;
    EXPECT_TRUE(ShaderVariantKey::MatchesVertexTextures(stored, &requested));
    requested.auiSlots[20] |= kFormat;  // slot above 15: not examined
    EXPECT_TRUE(ShaderVariantKey::MatchesVertexTextures(stored, &requested));
    for (MUINT32 bad : {kFormat, kUnit3, kUnit4, kUnit1, kUnit2, Res(4)}) {
        requested.auiSlots[1] = stored.auiSlots[1] ^ bad;
        EXPECT_FALSE(ShaderVariantKey::MatchesVertexTextures(stored, &requested)) << bad;
    }
    // This comparison ignores unit bit 5 and the dimension, unlike the full Matches, which refuses
    // a difference in bit 5 and, at version 1.4, a requested dimension the stored one does not
    // accept.
    requested.auiSlots[1] = stored.auiSlots[1] | kUnit5 | Dim(7);
    EXPECT_TRUE(ShaderVariantKey::MatchesVertexTextures(stored, &requested));
}

TEST(VariantKey, VertexBuildLeavesCoordinatesAndDimension) {
    VariantSamplerState s[2] = {Bound(0, 9, 0x1), {}};
    s[0].ucFlags1 = 0xE0;
    s[0].ucFlags2 = 0x1D;
    VariantKeyState st{};
    st.uiProfile = 4;
    st.pSamplers = s;
    st.uiSamplerCount = 2;
    ShaderVariantKey k;
    k.Reset(0);
    // These values are planted to show what the vertex build touches. The coordinate and mask A
    // must survive, while the format flag in the unbound slot 1 must be cleared.
    k.auiSlots[0] |= Coord(6);
    k.auiSlots[1] |= kFormat;
    k.uiMaskA = 0x55;
    ASSERT_TRUE(k.BuildVertexTextures(&st));
    EXPECT_EQ(k.uiProfile, 4u);
    EXPECT_EQ(k.uiMaskA, 0x55u);
    // The flag bytes are those of the full-build test, yet unit bit 5 and the mode stay clear, and
    // the dimension keeps Reset's 3 where a full build gives 2 for kind 0. Format word 1 sets the
    // format flag without any option.
    EXPECT_EQ(k.auiSlots[0], Dim(3) | Coord(6) | kUnit1 | kUnit2 | kUnit3 | kUnit4 | kFormat | Res(9));
    EXPECT_EQ(k.auiSlots[1], Dim(3) | Res(3));
}

// ---------------------------------------------------------------------------

class DependencyTest : public WithCountingAllocator {};

TEST_F(DependencyTest, EmptyMasksMatchAnyArrays) {
    ConstantDependencyKey k;
    MUINT32 v[4] = {}, s[1] = {};
    EXPECT_TRUE(ConstantDependencyKey::Matches(k, v, s));
    // Null arrays are refused even though the empty masks leave nothing to read from them.
    EXPECT_FALSE(ConstantDependencyKey::Matches(k, nullptr, s));
    EXPECT_FALSE(ConstantDependencyKey::Matches(k, v, nullptr));
}

TEST_F(DependencyTest, FoldedVectorsAndScalarsInBitOrder) {
    std::vector<MUINT32> vectors(4 * 8), scalars(8);
    for (MUINT32 i = 0; i < vectors.size(); ++i) vectors[i] = 100 + i;
    for (MUINT32 i = 0; i < scalars.size(); ++i) scalars[i] = 7 * i;
    {
        ConstantDependencyKey k;
        // The used mask is 0x85, entries 0, 2 and 7. Folded mask 0x05 stores entries 0 and 2,
        // words 100 to 103 and 108 to 111. Scalar mask 0x12 stores scalars 1 and 4, values 7 and
        // 28. The counts must equal the number of bits set in their masks.
        ASSERT_TRUE(k.Init(0x80 | 0x05, 42, 2, 0x05, vectors.data(), 2, 0x12, scalars.data()));
        EXPECT_EQ(k.uiSecondWord, 42u);
        const MUINT32 folded[8] = {100, 101, 102, 103, 108, 109, 110, 111};
        EXPECT_EQ(0, std::memcmp(k.puiVectors, folded, sizeof folded));
        EXPECT_EQ(k.puiScalars[0], 7u);
        EXPECT_EQ(k.puiScalars[1], 28u);
        EXPECT_EQ(Live(), 2u);
        EXPECT_TRUE(ConstantDependencyKey::Matches(k, vectors.data(), scalars.data()));
        vectors[9] ^= 1;  // entry 2 folded
        EXPECT_FALSE(ConstantDependencyKey::Matches(k, vectors.data(), scalars.data()));
        vectors[9] ^= 1;
        scalars[4] = 0;
        EXPECT_FALSE(ConstantDependencyKey::Matches(k, vectors.data(), scalars.data()));
        scalars[4] = 28;
        vectors[4 * 7] = 0;  // used, not folded: its first word must be non-zero
        EXPECT_FALSE(ConstantDependencyKey::Matches(k, vectors.data(), scalars.data()));
        // The word held 128 before. Any non-zero value will do for an entry that is used but not
        // folded, so 5 matches too.
        vectors[4 * 7] = 5;
        EXPECT_TRUE(ConstantDependencyKey::Matches(k, vectors.data(), scalars.data()));

        ConstantDependencyKey copy;
        // The masks come from k but the values are taken afresh from the arrays passed in, so the
        // copy matches those arrays.
        ASSERT_TRUE(copy.InitFromMasks(k, vectors.data(), scalars.data()));
        EXPECT_EQ(copy.uiUsedMask, 0x85u);
        EXPECT_TRUE(ConstantDependencyKey::Matches(copy, vectors.data(), scalars.data()));
    }
    // Both keys have left the scope above, so their destructors must have given back the arrays.
    EXPECT_EQ(Live(), 0u);
}

TEST_F(DependencyTest, InitFailures) {
    MUINT32 v[16] = {};
    ConstantDependencyKey k;
    EXPECT_FALSE(k.Init(0, 0, 1, 1, nullptr, 0, 0, nullptr));  // missing vector source
    EXPECT_FALSE(k.Init(0, 0, 0, 0, nullptr, 1, 1, nullptr));  // missing scalar source
    EXPECT_FALSE(k.Init(0, 0, 3, 1, v, 0, 0, nullptr));        // count disagrees with the mask
    // One allocation succeeds and the next fails, so Init has to give the vector array back and
    // clear its pointer. A stale pointer would be freed a second time by the destructor.
    Ration(1);
    EXPECT_FALSE(k.Init(0, 0, 1, 1, v, 1, 1, v));  // the scalar array cannot be had
    EXPECT_EQ(k.puiVectors, nullptr);
    EXPECT_EQ(Live(), 0u);
}

TEST_F(DependencyTest, LinkTablesDeepCopyAndFailedCopyLeavesEmptyRecord) {
    LinkFloatConstant f[2] = {{3, {1, 2, 3, 4}}, {9, {5, 6, 7, 8}}};
    LinkIntConstant i[1] = {{1, {-1, 0, 1, 2}}};
    LinkBoolConstant b[3] = {{0, 1}, {1, 0}, {15, 1}};
    LinkLoopBound l[2] = {{4, 5, 12, 2, 0, 1, 1, 1, 1, 0}, {6, 7, 3, 0, 10, -2, 4, -3, 8, -7}};
    ProgramLinkTables src{2, f, 1, i, 3, b, 2, l};
    ProgramLinkTables t{};
    ASSERT_TRUE(t.CopyFrom(src));
    EXPECT_NE(t.pFloats, f);
    EXPECT_EQ(0, std::memcmp(t.pFloats, f, sizeof f));
    EXPECT_EQ(0, std::memcmp(t.pInts, i, sizeof i));
    EXPECT_EQ(0, std::memcmp(t.pBools, b, sizeof b));
    ASSERT_EQ(t.uiLoopBoundCount, 2u);
    EXPECT_NE(t.pLoopBounds, l);
    EXPECT_EQ(0, std::memcmp(t.pLoopBounds, l, sizeof l));
    EXPECT_EQ(Live(), 4u);
    // Four arrays are allocated, so rations 0 to 3 fail at each of them in turn. On the first pass
    // t still holds the earlier copy, and a live count of zero shows that the old tables are
    // released as well.
    for (long ration = 0; ration < 4; ++ration) {
        Ration(ration);
        EXPECT_FALSE(t.CopyFrom(src));
        EXPECT_EQ(t.uiFloatCount + t.uiIntCount + t.uiBoolCount + t.uiLoopBoundCount, 0u);
        EXPECT_EQ(t.pFloats, nullptr);
        EXPECT_EQ(t.pLoopBounds, nullptr);
        EXPECT_EQ(Live(), 0u);
    }
    Ration(-1);
    t.Release();
}

TEST(SmallRecords, TokenReaderEndIsWholeTokensAndLayoutStartsEmpty) {
    MUINT32 buf[4] = {};
    TokenReader r;
    r.Init(buf, 10);
    // Ten bytes hold two whole four-byte tokens, so the end lies 8 bytes in and the odd two bytes
    // are never read as a token.
    EXPECT_EQ(reinterpret_cast<const char*>(r.m_puiEnd) - reinterpret_cast<const char*>(buf), 8);
    EXPECT_EQ(r.m_puiCursor, buf);
    namespace E = VertexElementBits;
    const MUINT32 w =
        E::kStream.Put(3) | E::kOffset.Put(12) | E::kType.Put(2) | E::kUsage.Put(5) | E::kUsageIndex.Put(1);
    // The fields begin at bits 0, 6, 12, 21 and 26, which gives 0x4A02303. The values are all
    // non-zero, so a field that moved would change the word.
    EXPECT_EQ(w, 3u | (12u << 6) | (2u << 12) | (5u << 21) | (1u << 26));
}

}  // namespace
