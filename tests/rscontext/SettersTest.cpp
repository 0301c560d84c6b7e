// The render context's setters: numbered states, sampler states, and the
// setters of surfaces, streams, draw set-up, constants, lights and rectangles.
#include <cmath>
#include <limits>

#include "shader/program/ShaderStore.h"
#include "tests/rscontext/ContextFixture.h"

namespace {

using rctest::Bits;
using rctest::ContextTest;
using rctest::Float;

// ---------------------------------------------------------------------------
// Render states: one row per state of the table, what it changes and the
// flag it raises.

enum Group { kM, kF, kV, kL, kP, kR, kD };
// One row drives one parameterised test: the state is set to the value, read must then return
// expected, and bit number flag of the group's flag word must be up. The reader is a plain
// function pointer, so the lambdas in the table can't capture anything.
struct StateRow {
    const char* name;
    // A row's value has to differ from what the state holds after Make(6), because setting an
    // equal value raises no flag and the row would fail.
    MUINT32 state, value;
    Group group;
    // A bit number, not a mask. The test shifts a 64-bit one by it, since the main group uses bits
    // above 31, such as 38 for the slope bias.
    MUINT32 flag;
    // The field the value lands in, read back.
    MUINT32 (*read)(RsContext&);
    // May differ from value where the setter masks or converts: an alpha reference of 0x1234 reads
    // back as 0x34, an integer depth bias of 8 as the bits of 2.0f.
    MUINT32 expected;
};

// Widens each group's flags to 64 bits so that one test body can check every group.
MUINT64 Flags(RsContext& c, Group g) {
    switch (g) {
    case kM: return c.Main()->ullFlags;
    case kF: return c.Fog()->uiFlags;
    case kV: return c.Vertex()->uiFlags;
    case kL: return c.Lighting()->uiFlags;
    case kP: return c.Pixel()->Flags();
    case kR: return c.Raster()->uiFlags;
    // Draw set-up has no flag word of its own here: its flags are the upper half of uiChange, so
    // flag 2 of a kD row is bit 18 of that word.
    default: return c.DrawSetup()->uiChange >> 16;
    }
}
// Clears the whole of uiChange, including the lower half that Flags doesn't show. Without this
// step a flag left over from Make could pass for one raised by the setter.
void ClearFlags(RsContext& c) {
    c.Main()->ullFlags = 0;
    c.Fog()->uiFlags = 0;
    c.Vertex()->uiFlags = 0;
    c.Lighting()->uiFlags = 0;
    c.Pixel()->Flags() = 0;
    c.Raster()->uiFlags = 0;
    c.DrawSetup()->uiChange = 0;
}

// State 7 has two rows because one value feeds two groups: 3 gives a raster bit of 1, 2 gives a
// vertex bit of 0. Wrap modes take four bits per stage, so stage 3 sits at bits 12-15 and 0x1F is
// cut to 15, while stage 9 sits at bit 36 and needs the 64-bit word.
const StateRow kStateRows[] = {
    {"depth func", 23, 7, kM, 20, [](RsContext& c) { return MainBits::kDepthFunc.Get(c.Main()->uiDepthBits); }, 7},
    {"depth enable to raster", 7, 3, kR, 4,
     [](RsContext& c) { return RasterBits::kDepthEnable.Get(c.Raster()->uiRasterBits); }, 1},
    {"depth enable to vertex", 7, 2, kV, 18,
     [](RsContext& c) { return VertexBits::kDepthEnable.Get(c.Vertex()->uiVertexFlags); }, 0},
    {"fill mode to draw set-up", 8, 2, kD, 2,
     [](RsContext& c) { return DrawSetupBits::kFill.Get(c.DrawSetup()->uiModeBits); }, 2},
    {"shade mode flat", 9, 1, kP, 7, [](RsContext& c) { return PixelBits::kFlat.Get(c.Pixel()->uiModeBits); }, 1},
    {"alpha reference masked", 24, 0x1234, kM, 13, [](RsContext& c) { return c.Main()->uiAlphaRef; }, 0x34},
    {"blend source", 19, 5, kM, 14, [](RsContext& c) { return MainBits::kSrc.Get(c.Main()->uiBlendBits); }, 5},
    {"fog colour", 34, 0xFF00FF00u, kF, 0, [](RsContext& c) { return c.Fog()->uiColour; }, 0xFF00FF00u},
    {"fog end", 37, 0x40000000u, kF, 2, [](RsContext& c) { return c.Fog()->uiEnd; }, 0x40000000u},
    {"stencil mask", 58, 0xF0, kM, 21, [](RsContext& c) { return c.Main()->auiStencil[1]; }, 0xF0},
    {"back stencil pass", 188, 6, kM, 21, [](RsContext& c) { return MUINT32(c.Main()->aucStencilOps[3] & 15); }, 6},
    {"texture factor", 60, 0x80808080u, kP, 12, [](RsContext& c) { return c.Pixel()->uiTextureFactor; }, 0x80808080u},
    {"wrap stage 3", 131, 0x1F, kP, 9, [](RsContext& c) { return MUINT32(c.Pixel()->ullWrap >> 12) & 15; }, 15},
    {"wrap stage 9", 199, 5, kP, 9, [](RsContext& c) { return MUINT32(c.Pixel()->ullWrap >> 36) & 15; }, 5},
    {"stipple word 2", 66, 0xAA, kP, 16, [](RsContext& c) { return c.Pixel()->auiStipple[2]; }, 0xAA},
    {"lighting off", 137, 0, kL, 0, [](RsContext& c) { return LightingBits::kEnable.Get(c.Lighting()->uiBits); }, 0},
    {"emissive source", 148, 6, kL, 8, [](RsContext& c) { return LightingBits::kEmissive.Get(c.Lighting()->uiBits); },
     2},
    {"point size max", 166, 0x40800000u, kR, 8, [](RsContext& c) { return Bits(c.Raster()->afPointSize[2]); },
     0x40800000u},
    {"vertex blend", 151, 3, kV, 11, [](RsContext& c) { return c.Vertex()->uiBlend; }, 3},
    {"slope bias nonzero", 175, 0x3F000000u, kM, 38,
     [](RsContext& c) { return MainBits::kSlopeNonZero.Get(c.Main()->uiDepthBits); }, 1},
    {"srgb write", 194, 1, kM, 16, [](RsContext& c) { return MainBits::kSrgbWrite.Get(c.Main()->uiOutputBits); }, 1},
    {"driver state 213", 213, 1, kM, 36, [](RsContext& c) { return MainBits::kState213.Get(c.Main()->uiDepthBits); },
     1},
    {"write mask target 5", 216, 3, kM, 7, [](RsContext& c) { return c.Main()->auiWriteMask[5]; }, 3},
    {"plane mask", 13, 0xFF, kM, 10, [](RsContext& c) { return MainBits::kPlaneMaskMode.Get(c.Main()->uiOutputBits); },
     1},
    {"ambient", 139, 0x80FF0000u, kL, 2, [](RsContext& c) { return Bits(c.Lighting()->afAmbient[0]); }, Bits(1.0f)},
    {"integer depth bias", 47, 8, kR, 12, [](RsContext& c) { return c.Raster()->uiSlopeBias; }, Bits(2.0f)},
    {"legacy magnification", 17, 4, kP, 4,
     [](RsContext& c) { return SamplerBits::kMagFilter.Get(c.Pixel()->oSamplers[0].uiPacked); }, 2},
    {"legacy minification 6", 18, 6, kP, 4,
     [](RsContext& c) { return SamplerBits::kMipFilter.Get(c.Pixel()->oSamplers[0].uiPacked); }, 2},
};

class RenderStates : public ContextTest, public ::testing::WithParamInterface<StateRow> {};

// Sets each state twice. The first call must store, translate and flag the value; the second, with
// the flags cleared in between, must find it unchanged and raise nothing in the row's group.
TEST_P(RenderStates, StoreRaiseAndReadBack) {
    const StateRow& r = GetParam();
    Make(6);
    ClearFlags(C());
    C().SetRenderState(r.state, r.value);
    // The stored word is the value as given, even where the translated field keeps only part of
    // it.
    EXPECT_EQ(C().RenderState(r.state), r.value) << r.name;
    EXPECT_EQ(r.read(C()), r.expected) << r.name;
    EXPECT_NE(Flags(C(), r.group) & (MUINT64(1) << r.flag), 0u) << r.name;
    // The same value again changes nothing.
    ClearFlags(C());
    C().SetRenderState(r.state, r.value);
    EXPECT_EQ(Flags(C(), r.group), 0u) << r.name;
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// two rows whose names differ in punctuation alone would collide. "point size max" becomes
// point_size_max.
INSTANTIATE_TEST_SUITE_P(Table, RenderStates, ::testing::ValuesIn(kStateRows), [](const auto& i) {
    std::string n = i.param.name;
    for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST_F(ContextTest, LockedStatesIgnoreTheirSetterUntilReleased) {
    Make();
    ClearFlags(C());
    // State number 256 + n is the lock of state n, so this locks state 7; a nonzero value locks
    // and zero releases.
    C().SetRenderState(256 + 7, 1);
    C().SetRenderState(7, 1);
    // The call made under the lock is dropped altogether: the value isn't kept for later, which is
    // why the test has to set state 7 again after the release.
    EXPECT_EQ(C().RenderState(7), 0u);
    EXPECT_EQ(M().ullFlags, 0u);
    C().SetRenderState(256 + 7, 0);
    C().SetRenderState(7, 1);
    EXPECT_EQ(C().RenderState(7), 1u);
    // Besides the raster and vertex bits of the table, state 7 raises bit 20 of the main group.
    EXPECT_NE(M().ullFlags & (1u << 20), 0u);
    // Lock numbers beyond 511 are ignored.
    C().SetRenderState(512 + 3, 1);
}

// These numbers have no field behind them. The value can be read back, but no group may be told of
// a change.
TEST_F(ContextTest, StateOneAndStatesAbove220AreOnlyStored) {
    Make();
    ClearFlags(C());
    C().SetRenderState(1, 77);
    C().SetRenderState(250, 9);
    EXPECT_EQ(C().RenderState(1), 77u);
    EXPECT_EQ(C().RenderState(250), 9u);
    for (Group g : {kM, kF, kV, kL, kP, kR, kD}) EXPECT_EQ(Flags(C(), g), 0u);
}

// The same nonzero value is stored differently by level: 1 becomes 15 at level 5 and stays 1 at
// level 6, while 0 stays 0.
struct BlendRow {
    MUINT32 level, value, stored;
};
class BlendEnable : public ContextTest, public ::testing::WithParamInterface<BlendRow> {};
TEST_P(BlendEnable, NonZeroIsFifteenUpToLevelFive) {
    Make(GetParam().level);
    C().SetRenderState(27, GetParam().value);
    EXPECT_EQ(M().ucBlendEnable, GetParam().stored);
}
INSTANTIATE_TEST_SUITE_P(Rows, BlendEnable,
                         ::testing::Values(BlendRow{5, 1, 15}, BlendRow{6, 1, 1}, BlendRow{5, 0, 0}));

TEST_F(ContextTest, MultisampleModeAndRasterOperationTranslations) {
    Make();
    // Pairs of given value and resulting mode: 1 gives 0, 2 gives 1, and the remaining values
    // tried, 0 and 3, both give 2.
    for (const auto& [value, mode] : {std::pair{1u, 0u}, {2u, 1u}, {0u, 2u}, {3u, 2u}}) {
        // 5 is none of the tested values, so the next call is a real change. Otherwise a value the
        // state already holds could be skipped and leave the mode untranslated.
        C().SetRenderState(2, 5);
        C().SetRenderState(2, value);
        EXPECT_EQ(M().uiMultisampleMode, mode) << value;
    }
    // Only operation 13 of the two counts as a plain copy; 6 sets the non-copy bit and going back
    // to 13 must clear it.
    C().SetRenderState(12, 6);
    EXPECT_EQ(MainBits::kNonCopy.Get(M().uiOutputBits), 1u);
    C().SetRenderState(12, 13);
    EXPECT_EQ(MainBits::kNonCopy.Get(M().uiOutputBits), 0u);
}

TEST_F(ContextTest, LegacyTextureBlendSetsStageZeroAndDisablesStageOne) {
    Make();
    // One legacy state rewrites several stage fields: value 3 sets stage 0's colour operation, its
    // first argument and its alpha operation, and turns stage 1 off through colour operation 1.
    C().SetRenderState(21, 3);
    const TextureStageRecord& t0 = P().oStages[0];
    EXPECT_EQ(StageBits::kColourOp.Get(t0.uiOp1), 13u);
    EXPECT_EQ(StageBits::kColourArg1.Get(t0.uiOp1), 2u);
    EXPECT_EQ(StageBits::kAlphaOp.Get(t0.uiOp2), 3u);
    EXPECT_EQ(StageBits::kColourOp.Get(P().oStages[1].uiOp1), 1u);
}

TEST_F(ContextTest, ExtendedStates) {
    Make();
    ClearFlags(C());
    // Extended states are numbered apart from the render states. The bits of this one are spread
    // over two words: bits 0 and 3 go to the output bits, bit 2 to the depth bits, with one flag
    // for the change.
    C().SetExtendedState(23, 0xF);
    EXPECT_EQ(MainBits::kExt23Bit0.Get(M().uiOutputBits), 1u);
    EXPECT_EQ(MainBits::kExt23Bit3.Get(M().uiOutputBits), 1u);
    EXPECT_EQ(MainBits::kExt23Bit2.Get(M().uiDepthBits), 1u);
    EXPECT_NE(M().ullFlags & (MUINT64(1) << 33), 0u);
    // The value is split: its upper half, 0x1234, goes to usField and its lowest byte, 0x78, to
    // uiByte. usFieldHigh reads 0xFFFF, which is no part of the value given.
    C().SetExtendedState(22, 0x12345678);
    EXPECT_EQ(C().PixelSetup()->usField, 0x1234u);
    EXPECT_EQ(C().PixelSetup()->usFieldHigh, 0xFFFFu);
    EXPECT_EQ(C().PixelSetup()->uiByte, 0x78u);
    const MUINT32 stipple = P().oStipple.uiVersion;
    C().SetExtendedState(10, 1);
    EXPECT_NE(P().oStipple.uiVersion, stipple);
    // The value 2 has bit 0 clear and bit 1 set, so the two fields must come out different; a
    // setter that tested the value as a whole would fail one of the checks.
    C().SetExtendedState(29, 2);
    EXPECT_EQ(PixelBits::kExt29Bit0.Get(P().uiPixelFlags), 0u);
    EXPECT_EQ(PixelBits::kExt29Bit1.Get(P().uiPixelFlags), 1u);
    C().SetExtendedState(32, 1);  // beyond the states: ignored
    EXPECT_EQ(C().ExtendedState(32), 0u);
}

// ---------------------------------------------------------------------------
// Sampler states

TEST_F(ContextTest, SamplerStatesOfPixelAndVertexSamplers) {
    Make();
    // Numbers from 257 on address the vertex samplers, so 260 is vertex sampler 3.
    C().SetSamplerState(260, 13, 3);
    EXPECT_EQ(SamplerBits::kAddressU.Get(c->Vertex()->oSamplers[3].uiPacked), 3u);
    const MUINT32 before = P().oSamplers[2].uiPacked;
    // 30 lies past the 28 pixel samplers and below the vertex samplers. The call must be dropped
    // and not land in another sampler's record.
    C().SetSamplerState(30, 13, 3);
    EXPECT_EQ(P().oSamplers[2].uiPacked, before);
    C().SetSamplerState(4, 17, 2);
    EXPECT_EQ(SamplerBits::kMinFilter.Get(P().oSamplers[4].uiPacked), 2u);
    EXPECT_NE(P().SamplerFlags()[1] & (1u << 3), 0u);
    // Texture-coordinate index: stage 5's field at bits 15-17; the
    // generation mode from bits 16-18 of the value.
    C().SetSamplerState(5, 11, 0x30002);
    // Each stage has three bits in the index word, so stage 5 starts at bit 15. The value 0x30002
    // carries index 2 in its low bits and generation mode 3 above bit 16.
    EXPECT_EQ((P().ullTexCoordIndex >> 15) & 7, 2u);
    EXPECT_EQ(StageBits::kGenMode.Get(P().oStages[5].uiTexCoord), 3u);
    // Stages beyond the index word keep none, without touching the others.
    const MUINT64 index = P().ullTexCoordIndex;
    // Stage 25 would start at bit 75 of a 64-bit word, and C++ leaves a shift that long undefined,
    // so the setter must not compute one.
    C().SetSamplerState(25, 11, 7);
    EXPECT_EQ(P().ullTexCoordIndex, index);
}

// Two exceptions to the rule that an equal value changes nothing.
TEST_F(ContextTest, ConstantColourAlwaysStampsAndNanBumpAlwaysChanges) {
    Make();
    C().SetSamplerState(1, 32, 0x80FF0000u);
    const MUINT32 v = P().oStages[1].uiVersion;
    // The very same colour again still has to give the stage a new version.
    C().SetSamplerState(1, 32, 0x80FF0000u);
    EXPECT_NE(P().oStages[1].uiVersion, v);
    // A quiet NaN never compares equal to itself, so a setter that compares bump values as floats
    // sees a change on every call. Comparing the bit patterns would break this.
    const MUINT32 nan = 0x7FC00000u;
    C().SetSamplerState(1, 7, nan);
    const MUINT32 v2 = P().oStages[1].uiVersion;
    C().SetSamplerState(1, 7, nan);
    EXPECT_NE(P().oStages[1].uiVersion, v2);
    // Bump elements are kept in the order 00, 10, 01, 11.
    C().SetSamplerState(1, 8, Bits(0.5f));
    // State 8 is element 01, third in that order, so it lands at index 2.
    EXPECT_EQ(P().oStages[1].afBump[2], 0.5f);
}

TEST_F(ContextTest, SamplerBorderParametersAndCapture) {
    Make();
    const MUINT32 colour[4] = {Bits(0.25f), 0, 0, Bits(1.0f)};
    C().SetSamplerBorderColor(2, colour);
    EXPECT_EQ(P().oSamplers[2].uiBorderKind, 1u);
    // With the flag word cleared, setting the same colour again must leave it at zero.
    P().oSamplers[2].auiFlags[1] = 0;
    C().SetSamplerBorderColor(2, colour);
    EXPECT_EQ(P().oSamplers[2].auiFlags[1], 0u);
    C().SetSamplerParameter(2, 0, 0xB);
    EXPECT_EQ(StageBits::kParam[0].Get(P().oStages[2].uiTexCoord), 0xBu);
    // The parameter arrives as the bits of a float and is cut to a whole number, not rounded: 7.9
    // gives 7.
    C().SetSamplerParameter(2, 8, Bits(7.9f));
    EXPECT_EQ(SamplerBits::kMaxAnisotropy.Get(P().oSamplers[2].uiLastWord), 7u);
    C().SetSamplerParameter(2, 15, 1);  // ignored
    // Capture gives back what the setters were given.
    C().SetSamplerState(2, 1, 4);
    C().SetSamplerState(2, 14, 2);
    C().SetSamplerState(2, 24, 0x103);
    C().SetSamplerState(2, 32, 0x80FF4000u);
    // The record is indexed by sampler state number, so rec[14] answers to state 14. The texture
    // comes back through the separate pointer.
    MUINT32 rec[35] = {};
    RsDrawResource* t = nullptr;
    C().CaptureStageState(2, rec, &t);
    EXPECT_EQ(rec[1], 4u);
    EXPECT_EQ(rec[14], 2u);
    EXPECT_EQ(rec[24], 0x103u);
    EXPECT_EQ(rec[32], 0x80FF4000u);
    // Nothing in this test sets state 33, so this is the value it has from the start.
    EXPECT_EQ(rec[33], 1u);
}

// ---------------------------------------------------------------------------
// Surfaces, streams, draw set-up

TEST_F(ContextTest, RenderTargetsAndTextures) {
    Make();
    auto* s = tb::render::NewResource(tb::render::ResourceKind::Texture, 0, 4, 4, 1, 12);
    // Targets run from 0 to 7, so 8 is refused.
    EXPECT_FALSE(C().SetRenderTarget(8, s));
    M().ullFlags = 0;
    EXPECT_TRUE(C().SetRenderTarget(3, s));
    EXPECT_EQ(M().ullFlags & 1, 1u);
    M().ullFlags = 0;
    // Binding the same surface again still succeeds but raises no flag.
    EXPECT_TRUE(C().SetRenderTarget(3, s));
    EXPECT_EQ(M().ullFlags & 1, 0u);
    // Every texture call advances the texture counter; the record takes it
    // only when its binding changes.
    const MUINT32 before = StateGroupVersion::s_auiCounter[kVerTexture];
    EXPECT_FALSE(C().SetSamplerTexture(28, s));
    EXPECT_EQ(StateGroupVersion::s_auiCounter[kVerTexture], before + 1);
    P().oStages[6].uiFlags = 0;
    EXPECT_TRUE(C().SetSamplerTexture(6, s));
    // The refused call for sampler 28 took one step of the counter and this binding took the next,
    // hence before + 2.
    EXPECT_EQ(P().oSamplers[6].uiTextureVersion, before + 2);
    EXPECT_EQ(P().oStages[6].uiFlags & 1, 1u);
    EXPECT_TRUE(C().SetVertexTexture(2, s));
    EXPECT_EQ(c->Vertex()->auiSamplerFlags[1] & 1, 1u);
    // The bindings are taken back before the test drops its own reference, so the context isn't
    // left pointing at the surface.
    C().SetRenderTarget(3, nullptr);
    C().SetSamplerTexture(6, nullptr);
    C().SetVertexTexture(2, nullptr);
    RsDrawResource::Drop(s);
}

TEST_F(ContextTest, StreamsAndDrawCounts) {
    Make();
    // 70000 is clamped to 65534. Keeping only the low 16 bits would have given 4464.
    C().SetStreamStride(0, 70000, 0);
    EXPECT_EQ(C().DrawSetup()->aStreams[0].uiStride, 65534u);
    struct Row {
        // The stored number follows from count and type: 5 of type 6 give 5 + 2 = 7, 5 of type 10
        // give 2 * 5 + 2 = 12, 3 of type 5 give 9, 2 of type 9 give 8. A zero count and the
        // unknown type 15 both give 0.
        MUINT32 count, type, stored;
    };
    for (const Row r : {Row{0, 4, 0}, {5, 6, 7}, {5, 10, 12}, {3, 5, 9}, {2, 9, 8}, {4, 15, 0}})
        EXPECT_EQ(C().SetPrimitiveCount(r.count, r.type), r.stored) << r.type;
    // With the second argument set, a draw count is split in two parts that add up to it: 7
    // becomes 4 + 3 for type 2 and 5 + 2 for type 3.
    C().SetPrimitiveTypeForProgram(2, 1);
    C().SetDrawCount(7);
    EXPECT_EQ(C().DrawSetup()->uiElementCount, 4u);
    EXPECT_EQ(C().DrawSetup()->uiExtraCount, 3u);
    C().SetPrimitiveTypeForProgram(3, 1);
    // The count is given again after each change of type, as the split is checked on what
    // SetDrawCount works out from the current type.
    C().SetDrawCount(7);
    EXPECT_EQ(C().DrawSetup()->uiElementCount, 5u);
    EXPECT_EQ(C().DrawSetup()->uiExtraCount, 2u);
    // Without the program-primitive bit the count is the count.
    C().SetPrimitiveTypeForProgram(3, 0);
    C().SetDrawCount(7);
    EXPECT_EQ(C().DrawSetup()->uiElementCount, 7u);
}

TEST_F(ContextTest, ConstantsClampToTheirArrays) {
    Make(5);
    std::vector<float> v(4 * 10, 2.0f);
    // The array ends at 224 vectors, so only the first four of these ten fit, at 220 to 223. The
    // last one that fits must still be written.
    C().SetPixelShaderConstants(220, 10, v.data(), 0);
    EXPECT_EQ(C().PixelConstants()->Vectors()[223].x, 2.0f);
    // Level 6: counts beyond the array are clamped there too, zero counts included.
    Make(6);
    std::vector<float> w(4 * 8, 3.0f);
    // Four of the eight vectors fit below 31744; the 100 asks for more zeroed vectors than there
    // is room for.
    C().SetVertexShaderConstants(31740, 8, w.data(), 100);
    EXPECT_EQ(C().VertexConstants()->Vectors()[31743].y, 3.0f);
    // Start and zero count add up past 32 bits and would wrap to a small-looking range. The last
    // vector must keep its 3.0, so the bounds check can't rest on that sum.
    C().SetVertexShaderConstants(0xFFFFFFF0u, 1, w.data(), 0xFFFFFFFFu);
    EXPECT_EQ(C().VertexConstants()->Vectors()[31743].y, 3.0f);
    // Boolean and integer constants: 16 each, packed words x, y, z, x.
    const MUINT32 bools[3] = {1, 0, 5};
    // Constants 14 and 15 are set and the third falls past the end. Its nonzero 5 must not turn up
    // in the mask, and the 0 for constant 15 leaves that bit clear.
    C().SetPixelShaderBoolConstants(14, 3, bools);
    EXPECT_EQ(C().PixelBlock()->uiBoolMask, 1u << 14);
    const MINT32 ints[4] = {0x101, 2, 3, 4};
    C().SetPixelShaderIntConstants(0, 1, ints);
    // Each component gives its low byte only, x in the lowest: 0x101 packs as 01, then 02, 03 and
    // x again. The w of 4 doesn't appear.
    EXPECT_EQ(C().PixelBlock()->auiPackedInt[0], 0x01030201u);
}

TEST_F(ContextTest, LightsThirteenthRefusedAndUpdates) {
    Make(6, 1);
    MUINT32 light[26] = {};
    light[0] = 3;
    // Twelve active lights are the limit. The assertions stop the test early if one fails, since
    // the counts below depend on all of them.
    for (MUINT32 i = 0; i < 12; ++i) {
        ASSERT_TRUE(C().SetLight(i, light));
        ASSERT_TRUE(C().EnableLight(i));
    }
    EXPECT_EQ(LightingBits::kCount.Get(c->Lighting()->uiBits), 12u);
    // Defining a thirteenth light is fine; only enabling it is refused, and the count stays at 12.
    ASSERT_TRUE(C().SetLight(12, light));
    EXPECT_FALSE(C().EnableLight(12));
    C().DisableLight(40);  // not active: nothing
    EXPECT_EQ(LightingBits::kCount.Get(c->Lighting()->uiBits), 12u);
    C().DisableLight(3);
    EXPECT_EQ(LightingBits::kCount.Get(c->Lighting()->uiBits), 11u);
    // The table grows to (index + 64) rounded down to 64 entries.
    ASSERT_TRUE(C().StoreLight(100, light));
    // 100 + 64 = 164, rounded down to a multiple of 64, is 128.
    EXPECT_EQ(C().LightTable().Size(), 128u);
    // An index the table cannot hold is refused instead of wrapping.
    EXPECT_FALSE(C().StoreLight(0xFFFFFFF0u, light));
}

TEST_F(ContextTest, ActiveLightsOrderedByDerivedWord) {
    Make(6, 1);
    MUINT32 point[26] = {}, spot[26] = {}, dir[26] = {};
    point[0] = 1;
    spot[0] = 2;
    dir[0] = 3;
    C().SetLight(0, dir);
    C().SetLight(1, point);
    C().SetLight(2, spot);
    // Enabled in the reverse of the expected order, so a list that merely kept the order of the
    // calls would fail.
    C().EnableLight(0);
    C().EnableLight(1);
    C().EnableLight(2);
    const RecordArray<RsLightRecord>& a = c->Lighting()->oActive;
    ASSERT_EQ(a.Size(), 3u);
    EXPECT_EQ(a[0].uiIndex, 2u);  // spot (bit 5) before point (6) before directional (7)
    EXPECT_EQ(a[1].uiIndex, 1u);
    EXPECT_EQ(a[2].uiIndex, 0u);
}

TEST_F(ContextTest, ClipPlanesAndFogRange) {
    Make();
    // Asks for all six planes, yet a plane counts as enabled only while its equation isn't zero,
    // as the next steps show for plane 2.
    C().SetRenderState(152, 0x3F);
    // The -0.0f must count as zero, so the check has to compare floats and not bits.
    const float plane[4] = {1, 0, 0, 0}, zero[4] = {0, -0.0f, 0, 0};
    C().SetClipPlane(2, plane);
    EXPECT_NE(c->Vertex()->uiVertexFlags & VertexBits::kClipPlanes.Put(0, 4), 0u);
    C().SetClipPlane(2, zero);
    EXPECT_EQ(VertexBits::kClipPlanes.Get(c->Vertex()->uiVertexFlags) & 4, 0u);
    // Equal start and end select the unit range. A NaN end equals nothing, so the next call clears
    // it.
    C().SetFogRange(1.0f, 1.0f);
    EXPECT_EQ(FogBits::kUnitRange.Get(c->Fog()->uiMode), 1u);
    C().SetFogRange(1.0f, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(FogBits::kUnitRange.Get(c->Fog()->uiMode), 0u);
    const MUINT32 v = c->Fog()->uiVersion;
    C().SetFogRange(1.0f, std::numeric_limits<float>::quiet_NaN());  // a NaN always changes
    EXPECT_NE(c->Fog()->uiVersion, v);
}

// glBlendColor reaches the program generator, which blends with the packed
// factor of render state 193 outside a windowed context: the floats are
// kept, and the packed word holds alpha, red, green and blue from its high
// byte down, each clamped to [0, 1] and rounded to 8 bits.
TEST_F(ContextTest, TheBlendColourAlsoSetsThePackedBlendFactor) {
    Make();
    const MUINT32 v = M().uiBlendFactorVersion;
    C().SetBlendColor(0.25f, 0.5f, 0.75f, 0.5f);
    EXPECT_EQ(M().afBlendColour[2], 0.75f);
    // Alpha 0.5 gives 127.5, rounded up to 0x80; red 0.25 gives 63.75 and 0x40; green is 0x80 like
    // alpha; blue 0.75 gives 191.25 and 0xBF.
    EXPECT_EQ(M().uiBlendFactor, 0x804080BFu);
    EXPECT_NE(M().uiBlendFactorVersion, v);
    C().SetBlendColor(-1.0f, 2.0f, 0.5f, 1.0f);
    // Red -1 is clamped to 0 and green 2 to 0xFF before the packing, so neither spills into a
    // neighbouring byte.
    EXPECT_EQ(M().uiBlendFactor, 0xFF00FF80u);
}

TEST_F(ContextTest, RectanglesAndSlots) {
    Make();
    const MUINT32 v = M().uiScissorVersion;
    C().SetScissorRect(1, 2, 3, 4);
    EXPECT_NE(M().uiScissorVersion, v);
    const MUINT32 v2 = M().uiScissorVersion;
    C().SetScissorRect(1, 2, 3, 4);
    EXPECT_EQ(M().uiScissorVersion, v2);
    c->Geometry()->uiFlags = 0;
    C().SetWindowOffset(5, 6);
    EXPECT_NE(c->Geometry()->uiFlags & (1u << 6), 0u);
    // 40 is clamped to the limit of 16, not refused.
    C().SetViewportCount(40);
    EXPECT_EQ(c->Geometry()->uiViewportCount, 16u);
    // Slot objects stamp their own counters, only on change.
    const MUINT32 s7 = StateGroupVersion::s_auiCounter[kVerSlot1 + 6];
    auto* r = tb::render::NewResource(tb::render::ResourceKind::Buffer, 16);
    // Slots count from 1 while their counters lie in a row from kVerSlot1, so slot 7 uses the
    // counter at offset 6. Of the two equal calls only the first may stamp it.
    C().SetSlotObject(7, r);
    C().SetSlotObject(7, r);
    EXPECT_EQ(StateGroupVersion::s_auiCounter[kVerSlot1 + 6], s7 + 1);
    EXPECT_FALSE(C().SetSlotObject(11, r));
    C().SetSlotObject(7, nullptr);
    RsDrawResource::Drop(r);
    // Index 14 is the last user word. Past it the setter reports failure and the getter gives
    // null.
    EXPECT_TRUE(C().SetUserWord(14, nullptr));
    EXPECT_FALSE(C().SetUserWord(15, nullptr));
    EXPECT_EQ(C().GetUserWord(15), nullptr);
}

TEST_F(ContextTest, TransformsStoreTheTransposeAndMultiply) {
    Make();
    float m[16];
    // Sixteen different numbers, so an element in the wrong place can't go unnoticed.
    for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i + 1);
    C().SetTransform(2, m);
    const Mat4f* v = C().Transform(2);
    // Word r*4 + c of the stored matrix is given word c*4 + r.
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col) EXPECT_EQ(v->m_aElements[4 * r + col], m[4 * col + r]);
    EXPECT_EQ(c->Vertex()->auiMatrixCount[1], 1u);
    // target x given on the stored (row by row) matrices.
    float scale[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    C().MultiplyTransform(2, scale);
    // The scale doubles columns 0 to 2 of the stored matrix, the fourth row included. Multiplying
    // from the other side would double rows instead and leave row 3 alone.
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col)
            EXPECT_EQ(v->m_aElements[4 * r + col], m[4 * col + r] * (col < 3 ? 2.0f : 1.0f)) << r << col;
    C().SetTransform(300, m);  // ignored
    C().SetTransform(257, m);
    // World matrices are numbered from 256, so 257 is the second and raises bit 1 of the change
    // mask.
    EXPECT_NE(c->Vertex()->uiWorldChanged & 2, 0u);
}

TEST_F(ContextTest, ShaderBindingsAndStoreResults) {
    Make();
    ShaderDescriptor d{42};
    EXPECT_EQ(C().CreatePixelShader(&d, nullptr, 0, 0, 0, 0), 3u);  // nothing to compile
    M().ullFlags = 0;
    C().SetPixelShader(42);
    EXPECT_EQ(P().uiPixelShader, 42u);
    // Deleting a shader that is still bound must also unbind it, so that no draw uses a handle
    // without an entry. The checks that follow look for the cleared handle, the no-shader bit and
    // the flag.
    EXPECT_TRUE(C().DeletePixelShader(42));
    EXPECT_EQ(P().uiPixelShader, 0u);
    EXPECT_EQ(MainBits::kNoPixelShader.Get(M().uiOutputBits), 1u);
    EXPECT_NE(M().ullFlags & (MUINT64(1) << 37), 0u);
    EXPECT_TRUE(C().DeletePixelShader(42));  // a handle without an entry is ignored
    EXPECT_EQ(C().CheckPixelBindings(), 1u);
}

}  // namespace
