// GLMatrix4 against OSMesa: the product of glLoadMatrixf(A) and
// glMultMatrixf(B) read back with glGetFloatv is Multiply(B, A), bit for bit,
// on random pairs; so is the matrix-stack form MultiplyByFloats.
#include <GL/osmesa.h>
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "Common/ICD/GL/swtnl/GLMatrix4.h"
#include "tests/OSMesaContext.h"

namespace {

class MesaMatrixTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(s_ctx.Create(OSMESA_RGBA, 24)); }
    static void TearDownTestSuite() { s_ctx.Reset(); }
    void SetUp() override { ASSERT_TRUE(s_ctx.MakeCurrent(m_aucPixels, GL_UNSIGNED_BYTE, 4, 4)); }

    static inline mesapeer::MesaContext s_ctx;
    unsigned char m_aucPixels[4 * 4 * 4];
};

TEST_F(MesaMatrixTest, MultiplyEqualsMesasMatrixProductBitForBit) {
    std::mt19937 oRandom(20261218);
    std::uniform_real_distribution<float> oValue(-8.0f, 8.0f);
    std::uniform_int_distribution<int> oExponent(-20, 20);
    glMatrixMode(GL_MODELVIEW);
    for (int iPair = 0; iPair < 2000; ++iPair) {
        GLfloat afA[16], afB[16];
        for (int i = 0; i < 16; ++i) {
            // Mixed magnitudes, so that the order of the sums shows in the bits.
            afA[i] = std::ldexp(oValue(oRandom), oExponent(oRandom));
            afB[i] = std::ldexp(oValue(oRandom), oExponent(oRandom));
        }
        glLoadMatrixf(afA);
        glMultMatrixf(afB);
        GLfloat afMesa[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, afMesa);

        GLMatrix4 a, b;
        a.SetFromFloats(afA);
        b.SetFromFloats(afB);
        const GLMatrix4 oProduct = GLMatrix4::Multiply(b, a);
        GLMatrix4 oStack = a;
        oStack.MultiplyByFloats(afB);
        ASSERT_EQ(std::memcmp(oProduct.e, afMesa, 64), 0) << "pair " << iPair;
        ASSERT_EQ(std::memcmp(oStack.e, afMesa, 64), 0) << "pair " << iPair;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
