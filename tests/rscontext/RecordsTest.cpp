// Material, light, sampler and stage records, the pass-record tables and
// the small services beside them.
#include <cmath>
#include <cstring>

#include "WDDM/Interface/RsPassRecords.h"
#include "WDDM/Context/RsPipeline.h"
#include "WDDM/Context/RsShaderSubstitution.h"
#include "tests/rscontext/ContextFixture.h"

namespace {

using rctest::Bits;
using rctest::ContextTest;

// Holds the global allocator for the length of one test. Derived fixtures build their members
// after this constructor and destroy them before this destructor, so what they allocate stays
// within the acquired span.
class Records : public ::testing::Test {
protected:
    Records() { GlobalAllocator::Acquire(); }
    ~Records() override { GlobalAllocator::Release(); }
};

// All words are zero but the last, which gives bits 0, 2, 4, 6 and 9.
TEST_F(Records, MaterialDerivedBitsTestExactPatterns) {
    RsMaterialRecord m{};
    float d[17] = {};
    d[16] = 1.0f;
    m.Set(d);
    EXPECT_EQ(m.uiDerived & 0x3FF, (1u << 0) | (1u << 2) | (1u << 4) | (1u << 6) | (1u << 9));
    // A float comparison would treat -0.0f as equal to 0.0f. Bit 0 must clear here, so the derived
    // bits have to compare bit patterns.
    d[0] = -0.0f;  // not exactly 0
    m.Set(d);
    EXPECT_EQ(m.uiDerived & 1, 0u);
    // Get puts the power where the specular alpha was.
    float out[17];
    // Word 11 went in as 0 and comes out as 1.0, the value of word 16, so Get is not an exact
    // inverse of Set.
    m.Get(out);
    EXPECT_EQ(out[11], 1.0f);
    EXPECT_EQ(out[16], 1.0f);
}

TEST_F(Records, LightDerivedBitsAndUpdates) {
    RsLightRecord l{};
    l.Reset();
    MUINT32 desc[26] = {};
    desc[0] = 3;  // directional
    l.Set(4, desc);
    EXPECT_EQ(l.uiDerived & 0xFF, (1u << 1) | (1u << 2) | (1u << 7));
    EXPECT_EQ(l.afPosition[3], 1.0f);
    // The mirror starts as a full copy, so updating it from the same record finds no difference
    // and must leave its flags at zero.
    RsLightRecord mirror = l;
    mirror.UpdateFrom(l);
    EXPECT_EQ(mirror.uiFlags, 0u);
    desc[20] = Bits(0.5f);  // falloff of a point light is not derived
    desc[0] = 1;
    l.Set(4, desc);
    mirror.UpdateFrom(l);
    EXPECT_EQ(mirror.uiFlags, 0xFFFFFFFFu);  // the type changed
    // The type stays 1 this time, so the update goes by field. Word 22 is the middle attenuation
    // factor, between words 21 and 23.
    desc[22] = Bits(2.0f);
    l.Set(4, desc);
    mirror.UpdateFrom(l);
    EXPECT_EQ(mirror.uiFlags & ((1u << 4) | (1u << 5)), (1u << 4) | (1u << 5));
    EXPECT_NE(mirror.uiFlags & (1u << 8), 0u);
    EXPECT_EQ(mirror.uiDerived & 1, 1u);
    MUINT32 back[26], index = 0;
    l.Get(back, &index);
    EXPECT_EQ(std::memcmp(back, desc, sizeof desc), 0);
    EXPECT_EQ(index, 4u);
    // Each word of the description lands in its field: word i holds float i.
    for (MUINT32 i = 1; i < 26; ++i) desc[i] = Bits(float(i));
    // Word 0 keeps its 1, so the type is unchanged. Position takes words 13 to 15 and direction 16
    // to 18; the fourth component of each has no word in the description, and Set fills it with
    // 1.0.
    l.Set(7, desc);
    EXPECT_EQ(l.uiType, 1u);
    EXPECT_EQ(l.afDiffuse[3], 4.0f);
    EXPECT_EQ(l.afSpecular[0], 5.0f);
    EXPECT_EQ(l.afAmbient[3], 12.0f);
    EXPECT_EQ(l.afPosition[0], 13.0f);
    EXPECT_EQ(l.afPosition[3], 1.0f);
    EXPECT_EQ(l.afDirection[2], 18.0f);
    EXPECT_EQ(l.afDirection[3], 1.0f);
    EXPECT_EQ(l.fRange, 19.0f);
    EXPECT_EQ(l.fFalloff, 20.0f);
    EXPECT_EQ(l.afAttenuation[2], 23.0f);
    EXPECT_EQ(l.fTheta, 24.0f);
    EXPECT_EQ(l.fPhi, 25.0f);
    // Get has to leave out those filled-in fourth components, or all words after the position
    // would shift and the comparison would fail.
    l.Get(back, &index);
    EXPECT_EQ(std::memcmp(back, desc, sizeof desc), 0);
}

TEST_F(Records, GrowingAnArrayOfThirtyTwoByOneGivesSixtyFour) {
    RecordArray<SamplerRecord> a;
    SamplerRecord p{};
    p.Init();
    ASSERT_TRUE(a.Resize(32, p));
    // Inserting at index 32 of a full array of 32 appends one record, and the capacity doubles
    // instead of growing to 33.
    ASSERT_TRUE(a.Insert(32, 1, p));
    EXPECT_EQ(a.Capacity(), 64u);
    EXPECT_EQ(a.Size(), 33u);
    // Inserting no records succeeds and changes nothing, even at the front.
    ASSERT_TRUE(a.Insert(0, 0, p));
    EXPECT_EQ(a.Size(), 33u);
}

TEST_F(ContextTest, ClipPlaneEnableKeepsPlanesThatAreNotZero) {
    Make();
    VertexStageGroup& v = *c->Vertex();
    for (MUINT32 i = 0; i < 6; ++i) v.avClipPlane[i] = Vec4f(1.0f, 0.0f, 0.0f, 0.0f);
    v.avClipPlane[1] = Vec4f(0.0f, 0.0f, 0.0f, 0.0f);
    v.avClipPlane[4] = Vec4f(-0.0f, 0.0f, 0.0f, 0.0f);
    // All six planes are asked for, but planes 1 and 4 are zero: 0x3F less 0x02 and 0x10 is 0x2D.
    // Unlike the material bits, a component of -0.0f counts as zero here.
    v.SetClipPlaneEnable(0x3F);
    EXPECT_EQ(VertexBits::kClipPlanes.Get(v.uiVertexFlags), 0x2Du);
}

TEST_F(ContextTest, GroupUpdatesRaiseOnlyWhatDiffers) {
    Make();
    RsPipeline* mirror = h->Engine().CreatePipeline();
    ASSERT_NE(mirror, nullptr);
    RsPipeline& ctx = *C().Pipeline();
    // The copy makes both pipelines the same, so the flags seen after the first update can only
    // come from UpdateFrom finding a difference where there is none.
    ASSERT_TRUE(mirror->CopyFrom(ctx));
    mirror->UpdateFrom(ctx);
    EXPECT_EQ(mirror->pFog->uiFlags, 0u);
    EXPECT_EQ(mirror->pMain->ullFlags & 0xFFFFFFFFull, 0u);
    EXPECT_EQ(mirror->pRaster->uiFlags, 0u);
    // Only a stage's colour operation: the mirrored stage stays clear.
    C().SetSamplerState(0, 1, 7);
    mirror->UpdateFrom(ctx);
    EXPECT_EQ(mirror->pPixel->oStages[0].uiFlags, 0u);
    // All eight render targets travel with the render-target version.
    auto* t = tb::render::NewResource(tb::render::ResourceKind::Texture, 0, 4, 4, 1, 12);
    C().SetRenderTarget(6, t);
    mirror->UpdateFrom(ctx);
    EXPECT_EQ(mirror->pMain->apTarget[6], t);
    EXPECT_EQ(mirror->pMain->ullFlags & 1, 1u);
    C().SetRenderTarget(6, nullptr);
    RsDrawResource::Drop(t);
    // No update follows the unbinding, so the mirror's slot 6 was last filled with t while the
    // context's is now null. The keys are expected to be equal all the same.
    EXPECT_TRUE(mirror->KeysEqual(ctx));
    delete mirror;
}

TEST_F(ContextTest, AlternateDependenciesFollowTargetKinds) {
    Make();
    auto* t = tb::render::NewResource(tb::render::ResourceKind::Texture, 0, 4, 4, 1, 12);
    C().SetRenderTarget(1, t);
    for (const auto& [kind, alt] : {std::pair{4u, false}, {0u, false}, {2u, true}}) {
        // The kind is changed in the bound resource without binding it again, so the answer must
        // be worked out from the target at the time of the call.
        t->kindQuery = kind;
        EXPECT_EQ(M().NeedsAlternateDependencies() != 0, alt) << kind;
    }
    C().SetRenderState(5 + 3, 2);  // fill mode wireframe
    // Fill mode alone is not enough: with the same mode set, primitive type 5 gives true and type
    // 2 gives false.
    C().SetPrimitiveType(5);
    EXPECT_TRUE(M().IsTriangleInPolygonMode());
    C().SetPrimitiveType(2);
    EXPECT_FALSE(M().IsTriangleInPolygonMode());
    C().SetRenderTarget(1, nullptr);
    RsDrawResource::Drop(t);
}

// ---------------------------------------------------------------------------
// Pass records

class PassTables : public Records {
protected:
    // Both tables are owned by the fixture and freed in its destructor, before the base class
    // releases the allocator. Each test calls Reset on a table before using it.
    VertexPassTable* vt = new VertexPassTable{};
    PixelPassTable* pt = new PixelPassTable{};
    ~PassTables() override {
        delete vt;
        delete pt;
    }
};

// With no previous table, what a record uses counts as changed. The serial is raised before each
// stamp, so starting from 10 the three records get 11, 12 and 13, and the caller's serial is left
// at the last one given out.
TEST_F(PassTables, ChainingAgainstNothingMarksEverythingInUse) {
    vt->Reset();
    vt->uiCount = 3;
    for (VertexPassRecord& r : vt->aRecords) r.oVertexStage.uiInUse = 0x55;
    MUINT32 serial = 10;
    vt->Chain(nullptr, &serial);
    EXPECT_EQ(vt->aRecords[0].oVertexStage.uiChanged, 0x55u);
    EXPECT_EQ(vt->aRecords[0].oRecord.uiCacheStamp, 11u);
    EXPECT_EQ(vt->aRecords[1].oRecord.uiCacheStamp, 12u);
    EXPECT_EQ(vt->aRecords[2].oVertexStage.uiCacheStamp, 13u);
    EXPECT_EQ(serial, 13u);
}

// A pipeline of more passes than the tables hold in place: the tables grow
// to its count, every record initialised in its new place (each record's
// unit references point at its own unit parts), and chaining reaches the
// last record, against a previous table's last record too.
TEST_F(PassTables, TablesGrowToThePipelinesPassCount) {
    // Well past the room in place, so Reserve has to move to larger storage. The capacity checks
    // accept more than this, as growth may round up.
    constexpr MUINT32 kMany = 3 * VertexPassTable::kInlineRecords + 5;
    vt->Reset();
    pt->Reset();
    EXPECT_EQ(vt->Capacity(), VertexPassTable::kInlineRecords);
    ASSERT_TRUE(vt->Reserve(4)) << "room in place";
    EXPECT_EQ(vt->Capacity(), VertexPassTable::kInlineRecords);
    ASSERT_TRUE(vt->Reserve(kMany));
    ASSERT_TRUE(pt->Reserve(kMany));
    ASSERT_GE(vt->Capacity(), kMany);
    ASSERT_GE(pt->Capacity(), kMany);
    for (MUINT32 i = 0; i < kMany; ++i) {
        VertexPassRecord& r = vt->aRecords[i];
        // These pointers refer into the record itself. A record moved byte by byte would still
        // point at the units in its old place.
        ASSERT_EQ(r.oRecord.apUnit[0], &r.aA[0].oPart) << i;
        ASSERT_EQ(r.oRecord.apAuxUnit[3], &r.aB[3].oPart) << i;
        r.oVertexStage.uiInUse = 0x11;
    }
    VertexPassTable previous{};
    previous.Reset();
    previous.uiCount = 2;
    vt->uiCount = kMany;
    pt->uiCount = kMany;
    MUINT32 serial = 0;
    vt->Chain(nullptr, &serial);
    EXPECT_EQ(serial, kMany);
    EXPECT_EQ(vt->aRecords[kMany - 1].oRecord.uiCacheStamp, kMany);
    EXPECT_EQ(vt->aRecords[0].oVertexStage.uiChanged, 0x11u);
    // Chained after the grown table, the first record is compared with its
    // last, the same as it: nothing is raised (against nothing, all it uses).
    previous.aRecords[0].oVertexStage.uiInUse = 0x11;
    // Despite its name, this table is the later one here. The serial carries on from kMany, so its
    // two records get kMany + 1 and kMany + 2.
    previous.Chain(vt, &serial);
    EXPECT_EQ(previous.aRecords[0].oVertexStage.uiChanged, 0u);
    EXPECT_EQ(previous.aRecords[1].oRecord.uiCacheStamp, kMany + 2);
    MUINT32 pixelSerial = 7;
    pt->Chain(nullptr, &pixelSerial);
    // Pixel records are stamped in uiSpare. Starting from 7, the first gets 8 and the last 7 +
    // kMany.
    EXPECT_EQ(pt->aRecords[kMany - 1].oPart.uiSpare, 7 + kMany);
}

TEST_F(PassTables, PixelRecordWithoutPredecessorTakesPendingValues) {
    pt->Reset();
    pt->uiCount = 1;
    PixelPassRecord& r = pt->aRecords[0];
    r.oPart.uiInUse = 1u << 15;
    // Only constant 3 is marked as used, so only it may become dirty; its neighbour 4 shows that
    // the others are not swept along.
    r.oPart.aConstant[3].bInUse = 1;
    MUINT32 serial = 0;
    pt->Chain(nullptr, &serial);
    EXPECT_EQ(r.oPart.aConstant[3].bDirty, 1u);
    EXPECT_EQ(r.oPart.aConstant[4].bDirty, 0u);
    EXPECT_EQ(r.oPart.uiSpare, 1u);
}

TEST_F(PassTables, LimitIsTheSmallerNonZeroWord) {
    vt->Reset();
    // A zero word is skipped, not taken as the minimum: 3 and 0 give 3, where a plain minimum
    // would give 0. Only two zeros give 0.
    for (const auto& [a, b, limit] : {std::tuple{0u, 0u, 0u}, {3u, 0u, 3u}, {0u, 5u, 5u}, {7u, 2u, 2u}}) {
        vt->auiLimit[0] = a;
        vt->auiLimit[1] = b;
        EXPECT_EQ(vt->Limit(), limit);
    }
}

// ---------------------------------------------------------------------------
// Substitution, colour conversion, half floats

TEST_F(Records, PixelShaderSubstitutionNeedsEveryByte) {
    std::vector<MUINT32> known(2196 / 4, 0xFFFF0300u), replacement(6752 / 4, 7);
    const ShaderSubstitution table[1] = {{2196, known.data(), 6752, replacement.data()}};
    std::vector<MUINT32> stream = known;
    // Flips one bit in the top byte of the last word, so a comparison that stops early would
    // wrongly match. The same operation below restores the word.
    stream.back() ^= 0x01000000u;
    MUINT32 size = 2196;
    const MUINT32* p = stream.data();
    SubstituteFromTable(table, 1, &size, &p);
    EXPECT_EQ(p, stream.data());
    EXPECT_EQ(size, 2196u);
    stream.back() ^= 0x01000000u;
    // The stream is a separate copy of the known one, so the match is by content and not by
    // address. Pointer and size are both replaced.
    SubstituteFromTable(table, 1, &size, &p);
    EXPECT_EQ(p, replacement.data());
    EXPECT_EQ(size, 6752u);
    // This build stores no streams: nothing is replaced.
    p = stream.data();
    size = 2196;
    SubstitutePixelShader(&size, &p);
    EXPECT_EQ(p, stream.data());
}

// One conversion case: the input value and format, the expected colour, and the expected return
// value. A colour can be expected even where the return value is 0.
struct ColourRow {
    MUINT32 value, format, out;
    MBOOL fits;
};
class FormatColours : public ::testing::TestWithParam<ColourRow> {};
TEST_P(FormatColours, Expand) {
    const ColourRow r = GetParam();
    // The filler shows whether the output was written: the format 11 row expects it untouched.
    MUINT32 out = 0xDEADBEEF;
    EXPECT_EQ(ConvertFormatColor(&out, r.value, r.format), r.fits);
    EXPECT_EQ(out, r.out);
}
// Narrow channels are shifted up, not replicated: in format 6, 0xF00F gives alpha 0xF0 and blue
// 0xF0. Bits above the format's width return 0 but still write the colour, as with 0x0001F00F.
INSTANTIATE_TEST_SUITE_P(Rows, FormatColours,
                         ::testing::Values(ColourRow{0x0000F00F, 6, 0xF00000F0, 1},
                                           ColourRow{0x0001F00F, 6, 0xF00000F0, 0}, ColourRow{0x8000, 8, 0xF0000000, 1},
                                           ColourRow{0x7C00, 9, 0xFFF80000, 1}, ColourRow{0x07E0, 10, 0xFF00FC00, 1},
                                           ColourRow{0x12345678, 13, 0xFF345678, 1}, ColourRow{0x80, 43, 0xFF808080, 1},
                                           ColourRow{0x9A, 44, 0x90A0A0A0, 1}, ColourRow{0x7F, 47, 0x7F000000, 1},
                                           ColourRow{0x80FF, 48, 0x80FFFFFF, 1}, ColourRow{0x1FF, 43, 0xFFFFFFFF, 0},
                                           ColourRow{0x1234, 11, 0xDEADBEEF, 0}));

TEST(HalfFloats, AllSixtyFiveThousandValuesMatchTheCompiler) {
    // The counter is wider than 16 bits because a 16-bit one would wrap before reaching 65536 and
    // the loop would not end.
    for (MUINT32 h = 0; h < 65536; ++h) {
        _Float16 x;
        const MUINT16 bits = static_cast<MUINT16>(h);
        std::memcpy(&x, &bits, 2);
        const float ref = static_cast<float>(x), got = HalfToFloat(bits);
        // NaN never compares equal and its payload may differ between conversions, so being NaN is
        // enough. Other values are compared by bits, which also tells -0 from +0.
        if (std::isnan(ref)) {
            ASSERT_TRUE(std::isnan(got)) << h;
            continue;
        }
        ASSERT_EQ(Bits(got), Bits(ref)) << h;
    }
}

}  // namespace
