// Texture units of a context: unit selection, the defaults of every unit,
// the environment mode given as a float, texture-coordinate generation
// switches, the unit-enable check before draws and dirty bits shared over a
// share group.
#include "gl_context/ContextTestSupport.h"

namespace ctxtest {
namespace {

namespace E = GLEntry;

class TextureUnitsTest : public ContextTest {
protected:
    TextureState& Texture() { return Exec().Texture(); }
};

TEST_F(TextureUnitsTest, ActiveTextureSelectsUnitsOrRefuses) {
    struct Case {
        GLenum unit;
        MUINT32 active;  // the unit afterwards
        GLenum error;
    };
    const Case kCases[] = {
        {0x84C0 + 19, 19, 0},      // GL_TEXTURE19
        {0x84C0 + 20, 19, 0x500},  // past the last unit: unchanged
        {0x8361, 3, 0},            // GL_TEXTURE3_SGIS
        {0x8362, 3, 0x500},        // no fifth SGIS unit
        {0x835E, 0, 0},            // GL_TEXTURE0_SGIS
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.unit);
        E::glActiveTexture(c.unit);
        EXPECT_EQ(Error(), c.error);
        EXPECT_EQ(Texture().ActiveUnit(), c.active);
    }
    // Under GL_TEXTURE matrix mode the new unit's texture matrix becomes current.
    E::glMatrixMode(glenum::TEXTURE);
    E::glActiveTexture(0x84C0 + 6);
    EXPECT_EQ(Exec().Transform().m_poCurrentStack, &Exec().Transform().m_aoTexture[6]);
}

TEST_F(TextureUnitsTest, EveryUnitStartsWithTheDefaults) {
    for (GLenum u = 0; u < 20; ++u) {
        SCOPED_TRACE(u);
        E::glActiveTexture(0x84C0 + u);
        GLint iMode = 0;
        GLfloat afColor[4] = {1, 1, 1, 1};
        E::glGetTexEnviv(0x2300, 0x2200, &iMode);
        E::glGetTexEnvfv(0x2300, 0x2201, afColor);
        EXPECT_EQ(iMode, 0x2100);  // GL_MODULATE
        EXPECT_EQ(Values(afColor, 4), (std::vector<GLfloat>{0, 0, 0, 0}));
        // Units 8-19 have no coordinate set: their generation is refused
        // with GL_INVALID_OPERATION, and nothing is written.
        const bool bCoordSet = u < 8;
        const GLenum eRefused = bCoordSet ? 0 : 0x502;
        for (GLenum c = 0; c < 4; ++c) {
            GLint iGen = -1;
            E::glGetTexGeniv(0x2000 + c, 0x2500, &iGen);
            EXPECT_EQ(iGen, bCoordSet ? 0x2400 : -1);  // GL_EYE_LINEAR
            EXPECT_EQ(Error(), eRefused);
            EXPECT_EQ(E::glIsEnabled(0x0C60 + c), 0);
            EXPECT_EQ(Error(), eRefused);
        }
        GLfloat afS[4] = {-1, -1, -1, -1}, afT[4] = {-1, -1, -1, -1};
        E::glGetTexGenfv(0x2000, 0x2501, afS);
        E::glGetTexGenfv(0x2001, 0x2501, afT);
        EXPECT_EQ(Error(), eRefused);
        EXPECT_EQ(Values(afS, 4), bCoordSet ? (std::vector<GLfloat>{1, 0, 0, 0}) : (std::vector<GLfloat>(4, -1)));
        EXPECT_EQ(Values(afT, 4), bCoordSet ? (std::vector<GLfloat>{0, 1, 0, 0}) : (std::vector<GLfloat>(4, -1)));
        for (MUINT32 t = 0; t < kTextureTargets; ++t)
            EXPECT_EQ(Texture().Bound(u, static_cast<TextureTarget>(t))->name, 0u);
    }
    EXPECT_EQ(Error(), 0u);
}

// The float form compares with the enums' exact values: 8449.0 is GL_DECAL,
// 8449.5 is no mode at all.
TEST_F(TextureUnitsTest, EnvironmentModeAsAFloatMustBeExact) {
    GLint iMode = 0;
    E::glTexEnvf(0x2300, 0x2200, 8449.0f);
    E::glGetTexEnviv(0x2300, 0x2200, &iMode);
    EXPECT_EQ(iMode, 0x2101);
    EXPECT_EQ(Error(), 0u);
    Texture().ClearDirty();
    E::glTexEnvf(0x2300, 0x2200, 8449.5f);
    EXPECT_EQ(Error(), 0x500u);
    E::glGetTexEnviv(0x2300, 0x2200, &iMode);
    EXPECT_EQ(iMode, 0x2101) << "the previous mode stays";
    E::glTexEnvf(0x2300, 0x2200, 34160.0f);  // GL_COMBINE
    E::glGetTexEnviv(0x2300, 0x2200, &iMode);
    EXPECT_EQ(iMode, 0x8570);
    EXPECT_EQ(Error(), 0u);
}

TEST_F(TextureUnitsTest, GenerationSwitchesMarkTheirBit) {
    E::glActiveTexture(0x84C0 + 2);
    Texture().ClearDirty();
    E::glEnable(0x0C62);  // GL_TEXTURE_GEN_R
    EXPECT_EQ(Texture().units[2].texGenEnabled[2], 1);
    EXPECT_NE(Texture().Dirty() & kDirtyTexGen, 0u);
    Texture().SetTexGenEnabled(2, 0x2004, 1);
    EXPECT_EQ(Error(), 0x500u);
}

// Units 8-19 are texture image units only: switching coordinate generation
// there is GL_INVALID_OPERATION and changes nothing (GL 2.0 2.11.2).
TEST_F(TextureUnitsTest, GenerationSwitchesPastTheCoordinateSetsAreRefused) {
    for (GLenum u : {7u, 8u, 19u}) {
        SCOPED_TRACE(u);
        E::glActiveTexture(0x84C0 + u);
        for (GLenum c = 0; c < 4; ++c) {
            E::glEnable(0x0C60 + c);
            EXPECT_EQ(Error(), u < 8 ? 0u : 0x502u);
            EXPECT_EQ(Texture().units[u].texGenEnabled[c], u < 8 ? 1 : 0);
            E::glDisable(0x0C60 + c);
            EXPECT_EQ(Error(), u < 8 ? 0u : 0x502u);
        }
    }
}

// Before each draw: a change of the targets enabled on units 0-3 marks bit
// 0x2 once; units above 3 are not watched.
TEST_F(TextureUnitsTest, UnitEnableChangesMarkOncePerChange) {
    Texture().CheckUnitEnableChange();
    Texture().ClearDirty();
    E::glActiveTexture(0x84C0 + 2);
    E::glEnable(glenum::TEXTURE_2D);
    Texture().ClearDirty();
    Texture().CheckUnitEnableChange();
    EXPECT_NE(Texture().Dirty() & kDirtyUnitEnables, 0u);
    Texture().ClearDirty();
    Texture().CheckUnitEnableChange();
    EXPECT_EQ(Texture().Dirty() & kDirtyUnitEnables, 0u) << "no change since";
    E::glActiveTexture(0x84C0 + 5);
    E::glEnable(glenum::TEXTURE_2D);
    Texture().ClearDirty();
    Texture().CheckUnitEnableChange();
    EXPECT_EQ(Texture().Dirty() & kDirtyUnitEnables, 0u) << "unit 5";
}

// A parameter change or a binding in one context of a share group marks the
// other context too.
TEST_F(TextureUnitsTest, DirtyBitsReachEveryContextOfTheShareGroup) {
    GLContext* poOther = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    ASSERT_NE(poOther, nullptr);
    ASSERT_TRUE(poOther->ShareLists(m_poContext));
    TextureState& oOther = poOther->m_oExec.Texture();
    oOther.ClearDirty();
    E::glTexParameteri(glenum::TEXTURE_2D, 0x2801, 0x2600);
    EXPECT_NE(oOther.Dirty() & 0x20, 0u);
    oOther.ClearDirty();
    E::glBindTexture(glenum::TEXTURE_2D, 12);
    EXPECT_NE(oOther.Dirty() & kDirtyBinding, 0u);
    EXPECT_EQ(Error(), 0u);
    tb::ICDDeleteContext(poOther);
}

// A texture deleted by one context stays bound in another until that
// context's next draw, which drops it on its own thread; the last binding
// frees it.
TEST_F(TextureUnitsTest, DeletionsReachTheOtherContextsBeforeTheirNextDraw) {
    GLContext* poOther = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    ASSERT_NE(poOther, nullptr);
    ASSERT_TRUE(poOther->ShareLists(m_poContext));
    GLApiExec& oOther = poOther->m_oExec;
    oOther.glActiveTexture(0x84C0 + 5);
    oOther.glBindTexture(glenum::TEXTURE_2D, 9);
    TextureObject* poNine = oOther.Texture().Bound(5, TextureTarget::Tex2D);
    ASSERT_EQ(poNine->name, 9u);
    poNine->AddRef();  // kept alive to look at after the last binding goes

    oOther.Texture().ClearDirty();
    const GLuint uiName = 9;
    E::glDeleteTextures(1, &uiName);
    EXPECT_FALSE(E::glIsTexture(9));
    EXPECT_EQ(oOther.Texture().Bound(5, TextureTarget::Tex2D), poNine) << "the other thread's binding is its own";
    EXPECT_TRUE(poNine->Deleted());
    EXPECT_NE(oOther.Texture().Dirty() & kDirtyBinding, 0u);

    oOther.Texture().CheckUnitEnableChange();  // what its next draw does first
    EXPECT_EQ(oOther.Texture().Bound(5, TextureTarget::Tex2D)->name, 0u);
    EXPECT_EQ(oOther.Texture().units[5].boundNames[1], 0u);
    poNine->Release();
    tb::ICDDeleteContext(poOther);
    EXPECT_EQ(Error(), 0u);
}

}  // namespace
}  // namespace ctxtest
