// Levels 0 to 2 of 2D textures of the one- and two-channel, 16-bit, float
// and compressed internal formats, read back with glGetTexImage, beside OSMesa doing
// the same. The levels come either from glTexImage2D, one generated image a
// level (the driver's client copies answer), or from GL_GENERATE_MIPMAP on
// level 0 (GL 2.0 3.8.8), whose lower levels the board builds with its
// filtered copies and the driver reads back from board memory (the levels
// of a compressed base the driver builds itself). A textured
// quad is drawn first, so that the texture has its board copy. The level
// queries name the same components present as OSMesa's.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Common/ICD/GL/API/GLEntryCalls.h"
#include "gl_pixelengine/BoardContextTest.h"
#include "testbed/render/StreamDecoder.h"
#include "tests/OSMesaContext.h"

namespace ctxtest {
namespace levelreadback {

constexpr int kBase = 64, kLevels = 3;

// One internal format and how closely its read-back texels must agree:
// the largest difference of a channel, as a fraction of 1.
struct FormatCase {
    const char* name;
    GLenum internal;
    float tolerance;
};
constexpr float kByte = 1.5f / 255, kShort = 1.0f / 4096, kHalf = 1.0f / 1024, kFloat = 1e-6f;
// Compressed blocks hold two 5:6:5 end points and 2-bit indices; the two
// encoders may pick other end points for the same block.
constexpr float kBlock = 40.0f / 255;
// A 1-bit alpha block with transparent texels has three colours, not four.
constexpr float kPunchThrough = 64.0f / 255;
bool Compressed(GLenum e) { return e == GL_COMPRESSED_RGB || e == GL_COMPRESSED_RGBA || (e >= 0x83F0 && e <= 0x83F3); }
constexpr FormatCase kFormats[] = {
    {"ALPHA8", GL_ALPHA8, kByte},
    {"LUMINANCE8", GL_LUMINANCE8, kByte},
    {"LUMINANCE8_ALPHA8", GL_LUMINANCE8_ALPHA8, kByte},
    {"INTENSITY8", GL_INTENSITY8, kByte},
    {"ALPHA16", GL_ALPHA16, kShort},
    {"LUMINANCE16", GL_LUMINANCE16, kShort},
    {"LUMINANCE16_ALPHA16", GL_LUMINANCE16_ALPHA16, kShort},
    {"INTENSITY16", GL_INTENSITY16, kShort},
    {"RGB16", GL_RGB16, kShort},
    {"RGBA16", GL_RGBA16, kShort},
    {"RGB16F", GL_RGB16F_ARB, kHalf},
    {"RGBA16F", GL_RGBA16F_ARB, kHalf},
    {"ALPHA16F", GL_ALPHA16F_ARB, kHalf},
    {"LUMINANCE16F", GL_LUMINANCE16F_ARB, kHalf},
    {"LUMINANCE_ALPHA16F", GL_LUMINANCE_ALPHA16F_ARB, kHalf},
    {"INTENSITY16F", GL_INTENSITY16F_ARB, kHalf},
    {"RGB32F", GL_RGB32F_ARB, kFloat},
    {"RGBA32F", GL_RGBA32F_ARB, kFloat},
    {"ALPHA32F", GL_ALPHA32F_ARB, kFloat},
    {"LUMINANCE32F", GL_LUMINANCE32F_ARB, kFloat},
    {"LUMINANCE_ALPHA32F", GL_LUMINANCE_ALPHA32F_ARB, kFloat},
    {"INTENSITY32F", GL_INTENSITY32F_ARB, kFloat},
    {"COMPRESSED_RGB", GL_COMPRESSED_RGB, kBlock},
    {"COMPRESSED_RGBA", GL_COMPRESSED_RGBA, kBlock},
    {"DXT1_RGB", GL_COMPRESSED_RGB_S3TC_DXT1_EXT, kBlock},
    {"DXT1_RGBA", GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, kPunchThrough},
    {"DXT3", GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, kBlock},
    {"DXT5", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, kBlock},
};

// Level l's image, side d: smooth ramps (which the block formats keep
// closely), each level its own, and alpha full or zero in a checker of
// 4 x 4 squares on level 0 (whole blocks, which a 1-bit alpha holds).
std::vector<GLubyte> LevelImage(int l, int d) {
    std::vector<GLubyte> v(size_t(d) * d * 4);
    for (int y = 0; y < d; ++y)
        for (int x = 0; x < d; ++x) {
            GLubyte* p = &v[(size_t(y) * d + x) * 4];
            p[0] = GLubyte(40 + 200 * x / d);
            p[1] = GLubyte(230 - 180 * y / d);
            p[2] = GLubyte(60 + 60 * l + 40 * (x + y) / d);
            p[3] = ((x / 4 + y / 4) & 1) ? 255 : GLubyte(l == 0 ? 0 : 255);
        }
    return v;
}

// The GL calls of one side.
// clang-format off
#define R7V_READBACK_CALLS(X)                                                                                 \
    X(glGenTextures) X(glBindTexture) X(glTexImage2D) X(glTexParameteri) X(glGetTexImage) X(glTexEnvi)        \
    X(glEnable) X(glDisable) X(glBegin) X(glEnd) X(glTexCoord2f) X(glVertex2f) X(glFinish) X(glDeleteTextures)  \
    X(glGetTexLevelParameteriv)
// clang-format on
struct MesaGl {
#define R7V_MESA_CALL(n) static constexpr auto n = &::n;
    R7V_READBACK_CALLS(R7V_MESA_CALL)
#undef R7V_MESA_CALL
};
struct BoardGl {
#define R7V_BOARD_CALL(n) static constexpr auto n = &GLEntry::n;
    R7V_READBACK_CALLS(R7V_BOARD_CALL)
#undef R7V_BOARD_CALL
};
#undef R7V_READBACK_CALLS

// A texture of levels 0 to 2, bound, and a quad drawn that samples it; with
// bGenerate only level 0 is given and GL_GENERATE_MIPMAP builds the others.
template <class G>
GLuint Define(GLenum eInternal, bool bGenerate) {
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_2D, name);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    G::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, kLevels - 1);
    if (bGenerate) G::glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    for (int l = 0, d = kBase; l < (bGenerate ? 1 : kLevels); ++l, d /= 2)
        G::glTexImage2D(GL_TEXTURE_2D, l, GLint(eInternal), d, d, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                        LevelImage(l, d).data());
    // A quad that samples the texture: the board then holds its levels. The
    // board's texture units do not sample a mipmapped tiled image of blocks:
    // a compressed texture is validated by the draw, not sampled.
    G::glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    if (!Compressed(eInternal)) G::glEnable(GL_TEXTURE_2D);
    G::glBegin(GL_QUADS);
    G::glTexCoord2f(0, 0), G::glVertex2f(-1, -1);
    G::glTexCoord2f(1, 0), G::glVertex2f(0, -1);
    G::glTexCoord2f(1, 1), G::glVertex2f(0, 0);
    G::glTexCoord2f(0, 1), G::glVertex2f(-1, 0);
    G::glEnd();
    G::glDisable(GL_TEXTURE_2D);
    G::glFinish();
    return name;
}
// Levels 0 to 2 of the bound texture as glGetTexImage gives them in GL_RGBA
// floats, one after the other; the texture is deleted.
template <class G>
std::vector<float> ReadBack(GLuint name) {
    std::vector<float> out;
    for (int l = 0, d = kBase; l < kLevels; ++l, d /= 2) {
        std::vector<float> level(size_t(d) * d * 4, -1.0f);
        G::glGetTexImage(GL_TEXTURE_2D, l, GL_RGBA, GL_FLOAT, level.data());
        out.insert(out.end(), level.begin(), level.end());
    }
    G::glDeleteTextures(1, &name);
    return out;
}

// Runs fn in an OSMesa context of a kBase x kBase window: "" when it ran
// and OSMesa recorded no error, else what went wrong.
template <class F>
std::string OnOSMesa(F&& fn) {
    std::vector<GLubyte> window(size_t(kBase) * kBase * 4);
    mesapeer::MesaContext mesa(OSMESA_RGBA, 0);
    if (!mesa.MakeCurrent(window.data(), GL_UNSIGNED_BYTE, kBase, kBase)) return "OSMesa made no context";
    fn();
    return ::glGetError() == 0u ? "" : "OSMesa recorded a GL error";
}

struct ReadCase {
    FormatCase format;
    bool generate;
};

class TexLevelReadBack : public BoardContextTest, public ::testing::WithParamInterface<ReadCase> {
protected:
    void SetUp() override { StartContext(tb::kFormatDoubleD24S8, kBase, kBase); }
};

TEST_P(TexLevelReadBack, LevelsReadBackAsOSMesaGivesThem) {
    const ReadCase& c = GetParam();
    std::vector<float> want;
    ASSERT_EQ(OnOSMesa([&] { want = ReadBack<MesaGl>(Define<MesaGl>(c.format.internal, c.generate)); }), "");
    const std::uint64_t undrawnBefore = m_oBoard.Undrawn3d();
    GLuint name = 0;
    DrawThroughDmaBuffer(
        {.bindTarget = false}, [&] { name = Define<BoardGl>(c.format.internal, c.generate); },
        [&] {
            tb::render::StreamDecoder d;
            ASSERT_TRUE(m_oBoard.SubmitAndDecode(&d)) << d.Error();
        });
    if (HasFatalFailure()) return;
    GLEntry::glFinish();
    EXPECT_EQ(m_oBoard.Undrawn3d(), undrawnBefore) << m_oBoard.Undrawn3dReason();
    const std::vector<float> got = ReadBack<BoardGl>(name);
    ASSERT_EQ(m_poContext->m_oExec.glGetError(), 0u);
    ASSERT_EQ(got.size(), want.size());
    // A generated level averages its texels; the two sides may round the
    // average of a stored value differently by one step.
    const float tolerance = c.format.tolerance + (c.generate ? 1.0f / 255 : 0.0f);
    size_t at = 0;
    for (int l = 0, d = kBase; l < kLevels; ++l, d /= 2) {
        int bad = 0;
        std::string first;
        for (int i = 0; i < d * d; ++i)
            for (int k = 0; k < 4; ++k) {
                const float w = want[at + 4 * size_t(i) + k], g = got[at + 4 * size_t(i) + k];
                if (!(std::fabs(w - g) <= tolerance) && bad++ == 0) {
                    char b[160];
                    std::snprintf(b, sizeof b, "level %d texel (%d, %d) channel %d: OSMesa %.5f board %.5f", l, i % d,
                                  i / d, k, w, g);
                    first = b;
                }
            }
        EXPECT_EQ(bad, 0) << first;
        at += size_t(d) * d * 4;
    }
}

// The components a level of each internal format has, as the level
// queries give them: a size of 0 means the base format lacks the
// component (GL 2.0 3.8.1, table 3.15), whatever bits the driver keeps.
// The sizes themselves are each implementation's own.
template <class G>
std::vector<bool> ComponentsPresent(GLenum eInternal) {
    GLuint name = 0;
    G::glGenTextures(1, &name);
    G::glBindTexture(GL_TEXTURE_2D, name);
    G::glTexImage2D(GL_TEXTURE_2D, 0, GLint(eInternal), 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, LevelImage(0, 8).data());
    std::vector<bool> present;
    for (GLenum pname : {GL_TEXTURE_RED_SIZE, GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE, GL_TEXTURE_ALPHA_SIZE,
                         GL_TEXTURE_LUMINANCE_SIZE, GL_TEXTURE_INTENSITY_SIZE}) {
        GLint size = -1;
        G::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, pname, &size);
        present.push_back(size != 0);
    }
    G::glDeleteTextures(1, &name);
    return present;
}

class TexLevelComponents : public BoardContextTest, public ::testing::WithParamInterface<FormatCase> {
protected:
    void SetUp() override { StartContext(tb::kFormatDoubleD24S8, kBase, kBase); }
};

TEST_P(TexLevelComponents, PresentAsOSMesaHasThem) {
    const FormatCase& f = GetParam();
    std::vector<bool> want;
    ASSERT_EQ(OnOSMesa([&] { want = ComponentsPresent<MesaGl>(f.internal); }), "");
    const std::vector<bool> got = ComponentsPresent<BoardGl>(f.internal);
    ASSERT_EQ(m_poContext->m_oExec.glGetError(), 0u);
    static const char* const kNames[] = {"red", "green", "blue", "alpha", "luminance", "intensity"};
    for (size_t k = 0; k < want.size(); ++k)
        EXPECT_EQ(got[k], want[k]) << kNames[k] << (want[k] ? " missing" : " present where the format has none");
}

std::vector<ReadCase> AllCases() {
    std::vector<ReadCase> v;
    for (const bool generate : {false, true})
        for (const FormatCase& f : kFormats) v.push_back({f, generate});
    return v;
}

INSTANTIATE_TEST_SUITE_P(Formats, TexLevelReadBack, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<ReadCase>& i) {
                             return std::string(i.param.generate ? "Generated" : "Uploaded") + "_" +
                                    i.param.format.name;
                         });

INSTANTIATE_TEST_SUITE_P(Formats, TexLevelComponents, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<FormatCase>& i) { return std::string(i.param.name); });

}  // namespace levelreadback
}  // namespace ctxtest
