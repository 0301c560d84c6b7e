// Texture stage emission: the texture a unit samples, its sampler words on
// the short and the full path, border colours, depth compare state, unit
// keys, and the texture environment bound as a fragment program.
#include "HwBackEndSupport.h"

namespace hwtest {
namespace {

TEST(BorderColorTest, PackedByTheSampledFormat) {
    struct Row {
        GLfloat rgba[4];
        MUINT32 destFormat, word;
    };
    const Row rows[] = {
        {{1.0f, 0.5f, 0.0f, 1.0f}, 31, 0xFFFF8000u},  // RGBA8
        // The alpha and luminance-alpha floats lie in four-channel texels:
        // their colour is packed as every other's, not in a two-channel form.
        {{1.0f, 0.5f, 0.0f, 1.0f}, 107, 0xFFFF8000u},
        {{0.0f, 0.0f, 0.0f, 1.0f}, 108, 0xFF000000u},
        {{0.2f, 0.8f, 0.8f, 0.6f}, 113, 0x9933CCCCu},
        {{0.0f, 0.0f, 0.0f, 0.8f}, 28, 0xCCCCCCCCu},   // A8: alpha in every channel, as its texels read
        {{2.0f, -1.0f, 0.0f, 0.0f}, 31, 0x00FE0000u},  // 510.5 kept to 8 bits; negatives give 0
        {{__builtin_nanf(""), 0.0f, 0.0f, 0.0f}, 31, 0x00000000u},
    };
    for (const Row& r : rows) EXPECT_EQ(PackBorderColor(r.rgba, r.destFormat), r.word) << &r - rows;
    EXPECT_EQ(DepthTextureModeCode(0x1909), 0u);
    EXPECT_EQ(DepthTextureModeCode(0x8049), 1u);
    EXPECT_EQ(DepthTextureModeCode(0x1906), 2u);
    EXPECT_EQ(DepthTextureModeCode(0x1907), 0x7FFFFFFFu);
    EXPECT_EQ(CompareModeCode(0x884E), 1u);
    EXPECT_EQ(CompareModeCode(0x1234), 0x7FFFFFFFu);
    EXPECT_EQ(FormatClassCode(0x1906), 1u);
    EXPECT_EQ(FormatClassCode(0x1909), 4u);
    EXPECT_EQ(FormatClassCode(0x8058), 0u);
}

class TextureStageTest : public BackEndTest {
protected:
    void ValidateTextures(MUINT32 uiTextureDirty) {
        Exec().ClearDirtyState();
        Exec().Texture().MarkDirty(uiTextureDirty, false);
        Exec().m_uiDirtyA = 0;
        calls.clear();
        Emitter().ValidateAndEmitState();
    }
    TextureObject* Bound2D(MUINT32 u) { return Exec().Texture().Bound(u, TextureTarget::Tex2D); }
    MUINT32 SS(MUINT32 s, MUINT32 t) { return Shadow().stageStates[s][t]; }
    MUINT32 SX(MUINT32 s, MUINT32 j) { return Shadow().stageExtras[s][j]; }
};

constexpr GLenum kTex2D = 0x0DE1, kCube = 0x8513, kWrapR = 0x8072, kClampToEdge = 0x812F;

TEST_F(TextureStageTest, TheHighestEnabledTargetIsSampled) {
    Exec().glBindTexture(kTex2D, 5);
    Exec().glBindTexture(kCube, 6);
    Exec().glTexParameteri(kCube, kWrapR, kClampToEdge);
    Exec().glEnable(kTex2D);
    Exec().glEnable(kCube);
    ValidateTextures(0x8);
    const MUINT32 uiCubeWrapR = Exec().Texture().Bound(0, TextureTarget::Cube)->samplerWord >> 12 & 7;
    ASSERT_NE(uiCubeWrapR, 1u);
    EXPECT_EQ(SS(0, 25), uiCubeWrapR) << "the cube map's wrap R, not the 2D texture's 1";
    EXPECT_NE(Emitter().m_auiUnitKeys[0][0] & GLHwStateEmitter::kKeyTextureBound, 0u);
    // Units 1-3 sample nothing: stage texture 0, no texture bit.
    for (MUINT32 u = 1; u < 4; ++u) {
        EXPECT_EQ(Shadow().stageTextures[u], 0u);
        EXPECT_EQ(Emitter().m_auiUnitKeys[u][0] & GLHwStateEmitter::kKeyTextureBound, 0u);
    }
    Exec().glDisable(kCube);
    ValidateTextures(0x2);
    EXPECT_EQ(SS(0, 25), 1u) << "a 2D texture has no R wrap";
    Exec().glDisable(kTex2D);
    ValidateTextures(0x2);
    EXPECT_EQ(Emitter().m_auiUnitKeys[0][0] & GLHwStateEmitter::kKeyTextureBound, 0u);
    EXPECT_EQ(Target().MisLockedCalls(), 0u);
}

TEST_F(TextureStageTest, FullPathSendsAnisotropyBorderAndDepthCompare) {
    Exec().glBindTexture(kTex2D, 5);
    Exec().glEnable(kTex2D);
    TextureObject* po = Bound2D(0);
    po->maxAnisotropy = 2.0f;
    po->compareMode = 0x884E;
    po->compareFunc = 0x203;
    po->borderColor[0] = 1.0f;
    po->borderColor[1] = 0.5f;
    po->borderColor[3] = 1.0f;
    po->baseLevel = 1.6f;
    po->NoteExtendedChange();
    ValidateTextures(0x20);
    EXPECT_EQ(SS(0, 16), 3u) << "magnification anisotropic";
    EXPECT_EQ(SS(0, 17), 3u) << "minification anisotropic";
    EXPECT_EQ(SX(0, 8), F(2.0f));
    EXPECT_EQ(SX(0, 11), 1u);
    EXPECT_EQ(SX(0, 12), 4u);
    EXPECT_EQ(SS(0, 20), 2u) << "base level rounded";
    EXPECT_EQ(SS(0, 15) & 0x00FFFFFFu, 0xFF8000u);
    EXPECT_EQ(board.StageState(0, 17), 3u);
    // Nothing changed: a second pass sends nothing.
    ValidateTextures(0x20);
    EXPECT_EQ(Sent(HwStateTarget::kStageState).size(), 0u);
    EXPECT_EQ(Sent(HwStateTarget::kStageExtra).size(), 0u);
}

TEST_F(TextureStageTest, ShortPathSendsFiltersAndWrapsOnly) {
    Exec().glBindTexture(kTex2D, 5);
    Exec().glEnable(kTex2D);
    ValidateTextures(0x8);  // the first pass after attachment takes the full path
    TextureObject* po = Bound2D(0);
    ASSERT_NE(po->samplerWord & 0x8000, 0);
    po->maxAnisotropy = 4.0f;  // ignored while the object says every extended parameter is default
    Exec().glTexParameteri(kTex2D, 0x2801, 0x2600);  // GL_TEXTURE_MIN_FILTER GL_NEAREST
    ValidateTextures(0x20);
    EXPECT_EQ(Sent(HwStateTarget::kStageExtra).size(), 0u);
    EXPECT_EQ(SS(0, 17), 1u) << "GL_NEAREST";
    EXPECT_EQ(SS(0, 18), 0u) << "no mipmap filter";
}

// The depth-format extra follows the sampled image, whichever path the
// stage takes: a depth texture of default parameters after a colour one,
// and a colour one after it.
TEST_F(TextureStageTest, TheDepthFormatExtraFollowsTheImageOnBothPaths) {
    constexpr GLenum kDepth16 = 0x81A5, kDepthComponent = 0x1902, kUnsignedShort = 0x1403, kRgba = 0x1908,
                     kUnsignedByte = 0x1401;
    Exec().glBindTexture(kTex2D, 5);
    Exec().glTexImage2D(kTex2D, 0, kRgba, 4, 4, 0, kRgba, kUnsignedByte, nullptr);
    Exec().glBindTexture(kTex2D, 6);
    Exec().glTexImage2D(kTex2D, 0, kDepth16, 4, 4, 0, kDepthComponent, kUnsignedShort, nullptr);
    ASSERT_EQ(Exec().glGetError(), 0u);
    Exec().glEnable(kTex2D);
    Exec().glBindTexture(kTex2D, 5);
    ValidateTextures(0x8);
    EXPECT_EQ(SX(0, 9), 0u);
    for (const MUINT32 name : {6u, 5u, 6u}) {
        Exec().glBindTexture(kTex2D, name);
        ASSERT_NE(Bound2D(0)->samplerWord & 0x8000, 0) << "default parameters: the short path";
        ValidateTextures(0x8);
        EXPECT_EQ(SX(0, 9), name == 6 ? 1u : 0u) << "texture " << name;
        EXPECT_EQ(SX(0, 11), 0u) << "no comparison";
    }
}

TEST_F(TextureStageTest, UnitKeysCarryEnvironmentModesAndCombineArguments) {
    Exec().glTexEnvi(0x2300, 0x2200, 0x1E01);  // GL_REPLACE
    Exec().glActiveTexture(0x84C1);
    Exec().glTexEnvi(0x2300, 0x2200, 0x8570);  // GL_COMBINE
    Exec().glTexEnvi(0x2300, 0x8571, 0x8575);  // combine RGB GL_INTERPOLATE
    ValidateTextures(0x10);
    const TextureEnvRecord& e1 = Exec().Texture().units[1].env;
    EXPECT_EQ(Emitter().m_auiUnitKeys[0][0] & 0x3FF, 5u);
    EXPECT_EQ(Emitter().m_auiUnitKeys[0][1], 0u);
    EXPECT_EQ(Emitter().m_auiUnitKeys[1][0] & 0x3FF, 6u | (e1.modeWord & 0x3F8));
    EXPECT_EQ(e1.modeWord >> 3 & 0xF, 6u);
    EXPECT_EQ(Emitter().m_auiUnitKeys[1][1], e1.argumentWord & e1.argumentUse);
    EXPECT_EQ(Emitter().m_auiUnitKeys[2][0] & 0x3FF, 1u) << "GL_MODULATE";
    // The texture area binds the environment's fragment program and saves the keys.
    Exec().ClearDirtyState();
    Exec().m_uiDirtyA = kDirtyTexture;
    calls.clear();
    Emitter().ValidateAndEmitState();
    EXPECT_EQ(Sent(HwStateTarget::kFragmentProgram).size(), 1u);
    EXPECT_EQ(Emitter().m_auiUnitKeys[5][0], Emitter().m_auiUnitKeys[1][0]);
    EXPECT_EQ(Emitter().m_auiUnitKeys[5][1], Emitter().m_auiUnitKeys[1][1]);
}

}  // namespace
}  // namespace hwtest
