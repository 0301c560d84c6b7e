// GLSL programs on the board: a link makes the hardware vertex and pixel
// shaders and the linked program under the program object's handle in the
// render context's shader store, the next draw binds them by that handle,
// a relink replaces them, a deletion destroys them, and a shader the store
// cannot make fails the link and leaves the program unusable.
#include <array>
#include <string>

#include "Common/ICD/GL/API/HwDrawFront.h"
#include "Common/ICD/GL/Program/GLSLProgramObject.h"
#include "Common/ICD/GL/Program/GLSLProgramState.h"
#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "HwBackEndSupport.h"
#include "WDDM/Context/RsContext.h"
#include "WDDM/Context/RsContextHolder.h"
#include "shader/program/ShaderStore.h"
#include "testbed/gl/GlslProgramLink.h"

namespace hwtest {
namespace {

namespace E = GLEntry;

constexpr GLenum kVertex = 0x8B31, kFragment = 0x8B30;
constexpr GLenum kLinkStatus = 0x8B82, kInfoLogLength = 0x8B84;

constexpr char kPassVertex[] =
    "varying vec4 c;\n"
    "void main() { c = gl_Color; gl_Position = gl_Vertex; }";
constexpr char kColourFragment[] =
    "varying vec4 c;\n"
    "void main() { gl_FragColor = c; }";
constexpr char kScaledVertex[] =
    "uniform float s;\n"
    "varying vec4 c;\n"
    "void main() { c = gl_Color * s; gl_Position = gl_Vertex; }";

class ProgramLinkTest : public BackEndTest {
protected:
    void SetUp() override {
        BackEndTest::SetUp();
        ASSERT_TRUE(ShBuildBuiltInTables() && ShStartup());
    }
    GLuint Shader(GLenum eType, const char* pszText) { return tb::gl::CompiledShader(eType, pszText); }
    // The two shaders attached, not linked.
    GLuint Program(const char* pszVertex, const char* pszFragment) {
        return tb::gl::ProgramOf({{kVertex, pszVertex}, {kFragment, pszFragment}});
    }
    GLint Param(GLuint uiProgram, GLenum e) {
        GLint i = -1;
        E::glGetProgramiv(uiProgram, e, &i);
        return i;
    }
    std::string InfoLog(GLuint uiProgram) {
        char ac[512] = {};
        E::glGetProgramInfoLog(uiProgram, sizeof ac, nullptr, ac);
        return ac;
    }
    // The handle the program object's hardware objects live under.
    MUINT32 HandleOf(GLuint uiProgram) {
        GLSLObject* po = Exec().GlslProgram().ObjectTable()->Find(kGlslObjectKind, uiProgram);
        return po != nullptr ? po->Handle() : 0;
    }
    bool HasAll(MUINT32 uiHandle) {
        return Device()->HasShader(uiHandle, true) && Device()->HasShader(uiHandle, false) &&
               Device()->FindLinkedProgram(uiHandle) != nullptr;
    }
    bool HasNone(MUINT32 uiHandle) {
        return !Device()->HasShader(uiHandle, true) && !Device()->HasShader(uiHandle, false) &&
               Device()->FindLinkedProgram(uiHandle) == nullptr;
    }
    // What the next draw prepares: the front the hardware path's front
    // hands over to (the generic path's while a vertex shader is current).
    void Validate() {
        Device()->GetHwDrawFront()->Prepare();
        Record()->checkingDrawTable->Validate();
    }
    // A linked program's two stages as the render context holds them: the
    // stage's program object in the shader store, and the context's integer
    // constants of that stage with their packed words (what the board's
    // loops read).
    struct LoopStage {
        const char* name;
        const NotifierC* object;
        MINT32 (*ints)[4];
        const MUINT32* packed;
    };
    std::array<LoopStage, 2> LoopStages(GLuint uiProgram) {
        const MUINT32 uiHandle = HandleOf(uiProgram);
        RsContext* c = board.Context();
        ShaderStore* store = c->Holder()->Store();
        return {
            {{"vertex", store->FindVertexProgram(uiHandle, nullptr), c->Vertex()->paiInt, c->Vertex()->puiPackedInt},
             {"pixel", store->FindPixelShader(uiHandle, nullptr), c->Pixel()->paiInt, c->Pixel()->puiPackedInt}}};
    }
    // Each stage's link tables hold one loop bound, whose counts go to two
    // distinct integer registers.
    static void ExpectOneLoopBoundEach(const std::array<LoopStage, 2>& stages) {
        for (const LoopStage& st : stages) {
            ASSERT_NE(st.object, nullptr) << st.name;
            ASSERT_NE(st.object->poLinkTables, nullptr) << st.name;
            ASSERT_EQ(st.object->poLinkTables->uiLoopBoundCount, 1u) << st.name;
            const LinkLoopBound& b = st.object->poLinkTables->pLoopBounds[0];
            ASSERT_LT(b.uiOuterRegister, 16u) << st.name;
            ASSERT_LT(b.uiInnerRegister, 16u) << st.name;
            ASSERT_NE(b.uiOuterRegister, b.uiInnerRegister) << st.name;
        }
    }
};

TEST_F(ProgramLinkTest, ALinkMakesTheHardwareObjectsUnderTheHandleAndADrawBindsThem) {
    const GLuint uiProgram = Program(kPassVertex, kColourFragment);
    E::glLinkProgram(uiProgram);
    ASSERT_EQ(Param(uiProgram, kLinkStatus), 1) << InfoLog(uiProgram);
    const MUINT32 uiHandle = HandleOf(uiProgram);
    ASSERT_NE(uiHandle, 0u);
    // GLSL names and handles differ: the objects are found by handle only.
    EXPECT_TRUE(HasAll(uiHandle));
    // The one varying of both stages joins vertex slot to fragment slot.
    const auto* poLinked = Device()->FindLinkedProgram(uiHandle);
    ASSERT_NE(poLinked, nullptr);
    ASSERT_GE(poLinked->count, 1u);
    EXPECT_GE(poLinked->varyingMap[poLinked->count - 1], 0);
    // Nothing is bound before the program is used and drawn with.
    EXPECT_EQ(board.VertexProgram(), 0u);
    EXPECT_EQ(Target().ProgramPair(), 0u);

    E::glUseProgram(uiProgram);
    Validate();
    EXPECT_EQ(board.VertexProgram(), uiHandle);
    EXPECT_EQ(board.PixelShader(), uiHandle);
    EXPECT_EQ(Target().ProgramPair(), uiHandle);
    EXPECT_EQ(Error(), 0u);
}

TEST_F(ProgramLinkTest, ARelinkReplacesAndADeletionDestroys) {
    const GLuint uiProgram = Program(kPassVertex, kColourFragment);
    E::glLinkProgram(uiProgram);
    const MUINT32 uiHandle = HandleOf(uiProgram);
    ASSERT_TRUE(HasAll(uiHandle));
    const MUINT32 uiShadersBefore = Device()->LinkedProgramCount();

    // The relink with another vertex shader: one set under the handle still.
    GLuint auiShaders[2] = {};
    E::glGetAttachedShaders(uiProgram, 2, nullptr, auiShaders);
    for (GLuint ui : auiShaders) {
        GLint iType = 0;
        E::glGetShaderiv(ui, 0x8B4F, &iType);
        if (static_cast<GLenum>(iType) == kVertex) E::glDetachShader(uiProgram, ui);
    }
    E::glAttachShader(uiProgram, Shader(kVertex, kScaledVertex));
    E::glLinkProgram(uiProgram);
    ASSERT_EQ(Param(uiProgram, kLinkStatus), 1) << InfoLog(uiProgram);
    EXPECT_TRUE(HasAll(uiHandle));
    EXPECT_EQ(Device()->LinkedProgramCount(), uiShadersBefore);

    E::glUseProgram(uiProgram);
    Validate();
    EXPECT_EQ(board.VertexProgram(), uiHandle);

    // Deleted while current: it lives until it is no longer used.
    E::glDeleteProgram(uiProgram);
    EXPECT_TRUE(HasAll(uiHandle));
    E::glUseProgram(0);
    EXPECT_TRUE(HasNone(uiHandle));
    // What the board had bound under the handle is gone with it.
    EXPECT_EQ(board.VertexProgram(), 0u);
    EXPECT_EQ(board.PixelShader(), 0u);
    EXPECT_EQ(Target().ProgramPair(), 0u);
    EXPECT_EQ(Error(), 0u);
}

TEST_F(ProgramLinkTest, AShaderTheStoreCannotMakeFailsTheLinkWithALogLine) {
    const GLuint uiProgram = Program(kPassVertex, kColourFragment);
    board.FailShaderCompiles(true);
    E::glLinkProgram(uiProgram);
    board.FailShaderCompiles(false);
    EXPECT_EQ(Param(uiProgram, kLinkStatus), 0);
    const std::string sLog = InfoLog(uiProgram);
    EXPECT_NE(sLog.find("Failed linking Vertex Shaders"), std::string::npos) << sLog;
    const MUINT32 uiHandle = HandleOf(uiProgram);
    EXPECT_FALSE(Device()->HasShader(uiHandle, true));
    EXPECT_FALSE(Device()->HasShader(uiHandle, false));
    // A program that did not link cannot be used: nothing reaches the board.
    E::glUseProgram(uiProgram);
    EXPECT_EQ(Error(), 0x502u);
    Validate();
    EXPECT_EQ(board.VertexProgram(), 0u);
    EXPECT_EQ(Target().ProgramPair(), 0u);
}

// The store's own limit: a linked program joins at most 15 varying slots.
TEST_F(ProgramLinkTest, TheStoreRefusesMoreThanFifteenVaryingSlots) {
    MINT32 aiMap[16];
    for (MINT32 i = 0; i < 16; ++i) aiMap[i] = i;
    EXPECT_TRUE(Device()->CreateLinkedProgram(40, aiMap, 15));
    ASSERT_NE(Device()->FindLinkedProgram(40), nullptr);
    EXPECT_EQ(Device()->FindLinkedProgram(40)->varyingMap[14], 14);
    // A refused replacement leaves no linked program under the handle.
    EXPECT_FALSE(Device()->CreateLinkedProgram(40, aiMap, 16));
    EXPECT_EQ(Device()->FindLinkedProgram(40), nullptr);
}

// Under a GLSL vertex shader the enabled user clip planes clip only when
// the shader writes gl_ClipVertex; without a program they always do.
TEST_F(ProgramLinkTest, ClipPlanesApplyToAShaderOnlyWhenItWritesAClipVertex) {
    constexpr char kClipVertex[] =
        "varying vec4 c;\n"
        "void main() { c = gl_Color; gl_ClipVertex = gl_Vertex; gl_Position = gl_Vertex; }";
    const GLuint uiPlain = Program(kPassVertex, kColourFragment), uiClipping = Program(kClipVertex, kColourFragment);
    E::glLinkProgram(uiPlain);
    E::glLinkProgram(uiClipping);
    ASSERT_EQ(Param(uiClipping, kLinkStatus), 1) << InfoLog(uiClipping);
    const GLdouble adPlane[4] = {1, 0, 0, 0};
    E::glClipPlane(0x3000, adPlane);
    E::glEnable(0x3000);
    E::glEnable(0x3002);
    struct Row {
        GLuint program;
        MUINT32 mask;
    } rows[] = {{uiPlain, 0}, {uiClipping, 0x5}, {0, 0x5}};
    for (const Row& r : rows) {
        E::glUseProgram(r.program);
        // The clip planes changed: the program's switch alone marks them again.
        Exec().Transform().m_uiDirty |= kTransformClipPlanes;
        Emitter().EmitVertexProgramRasterState();
        EXPECT_EQ(board.RenderState(152), r.mask) << "program " << r.program;
    }
}

// A GLSL program's sampler is bound from its table: stage 0 samples the
// 2D texture of the unit its uniform names, not unit 0's.
TEST_F(ProgramLinkTest, ProgramSamplersSampleTheUnitTheirUniformNames) {
    constexpr char kSampling[] =
        "varying vec4 c;\n"
        "uniform sampler2D t;\n"
        "void main() { gl_FragColor = c * texture2D(t, vec2(0.5)); }";
    const GLuint uiProgram = Program(kPassVertex, kSampling);
    E::glLinkProgram(uiProgram);
    ASSERT_EQ(Param(uiProgram, kLinkStatus), 1) << InfoLog(uiProgram);
    E::glUseProgram(uiProgram);
    E::glUniform1i(E::glGetUniformLocation(uiProgram, "t"), 2);
    E::glActiveTexture(0x84C2);
    E::glBindTexture(0x0DE1, 7);
    // A complete texture: an incomplete one samples the context's stand-in.
    const GLubyte texel[4] = {10, 20, 30, 40};
    E::glTexImage2D(0x0DE1, 0, 0x1908, 1, 1, 0, 0x1908, 0x1401, texel);
    E::glTexParameteri(0x0DE1, 0x2802, 0x812F);  // wrap S: clamp to edge
    E::glTexParameteri(0x0DE1, 0x2801, 0x2600);  // min filter: nearest
    E::glActiveTexture(0x84C0);
    Exec().Texture().MarkDirty(0x8, false);
    Emitter().ValidateAndEmitState();
    const TextureObject* po = Exec().Texture().Bound(2, TextureTarget::Tex2D);
    const TextureObject* poUnit0 = Exec().Texture().Bound(0, TextureTarget::Tex2D);
    ASSERT_NE(po->samplerWord >> 6 & 7, poUnit0->samplerWord >> 6 & 7);
    EXPECT_EQ(Shadow().stageStates[0][13], po->samplerWord >> 6 & 7) << "unit 2's wrap S";
    EXPECT_EQ(Shadow().stageStates[0][17], po->samplerWord & 3) << "unit 2's minification";
    EXPECT_EQ(board.StageState(0, 13), po->samplerWord >> 6 & 7);
    EXPECT_EQ(Error(), 0u);
}

// A rectangle sampler reads texel coordinates: the program's constant of
// that sampler takes the reciprocal size of the texture's base image.
TEST_F(ProgramLinkTest, ARectangleSamplerGetsItsTexturesReciprocalSize) {
    constexpr char kRect[] =
        "#extension GL_ARB_texture_rectangle : enable\n"
        "varying vec4 c;\n"
        "uniform sampler2DRect t;\n"
        "void main() { gl_FragColor = c * texture2DRect(t, vec2(3.0, 2.0)); }";
    const GLuint uiProgram = Program(kPassVertex, kRect);
    E::glLinkProgram(uiProgram);
    ASSERT_EQ(Param(uiProgram, kLinkStatus), 1) << InfoLog(uiProgram);
    auto* po = static_cast<GLSLProgramObject*>(Exec().GlslProgram().ObjectTable()->Find(kGlslObjectKind, uiProgram));
    ASSERT_NE(po, nullptr);
    const MUINT32 k = po->m_aoSamplers[0].samplerByte;
    ASSERT_LT(k, GLSLProgramObject::kTexRectSlots);
    ASSERT_TRUE(po->m_uiTexRectMask >> k & 1) << "the sampler's size constant";
    const GLSLUniformRecord& r = po->Uniforms()[po->m_aiTexRectSlots[k]];
    ASSERT_GE(r.fragmentRegister, 0);
    E::glUseProgram(uiProgram);
    const GLubyte aucTexels[16 * 8 * 4] = {};
    E::glBindTexture(0x84F5, 4);  // GL_TEXTURE_RECTANGLE_ARB
    E::glTexImage2D(0x84F5, 0, 0x8058, 16, 8, 0, 0x1908, 0x1401, aucTexels);
    po->FragmentUpdates().Clear();
    Exec().Texture().MarkDirty(0x8, false);
    Emitter().ValidateAndEmitState();
    const float* pf = po->FragmentImage() + 4 * r.fragmentRegister;
    EXPECT_EQ(pf[0], 1.0f / 16.0f);
    EXPECT_EQ(pf[1], 1.0f / 8.0f);
    // The lookup multiplies r and q by it too: a shadow lookup's reference
    // and a projective lookup's divisor pass unchanged.
    EXPECT_EQ(pf[2], 1.0f) << "r";
    EXPECT_EQ(pf[3], 1.0f) << "q";
    ASSERT_EQ(po->FragmentUpdates().Size(), 1u) << "queued for the next draw";
    EXPECT_EQ(po->FragmentUpdates()[0].firstRegister, static_cast<MUINT32>(r.fragmentRegister));
    // The same size again queues nothing.
    Exec().Texture().MarkDirty(0x8, false);
    Emitter().ValidateAndEmitState();
    EXPECT_EQ(po->FragmentUpdates().Size(), 1u);
    EXPECT_EQ(Error(), 0u);
}

// A counted loop's count is a constant of the program itself: selecting the
// program loads every integer constant of its link tables into the render
// context, where the draw's scalar array (the packed count, start and step
// bytes) reads it. Without it the loop reaches the board with count 0.
// (Loops of more passes than the compiler copies out, so that they stay
// loops.)
TEST_F(ProgramLinkTest, SelectingAProgramLoadsTheCountsOfItsLoops) {
    constexpr char kLoopVertex[] =
        "uniform vec4 s;\n"
        "varying vec4 c;\n"
        "void main() { vec4 a = vec4(0.0); for (int i = 0; i < 40; i++) a += gl_Color * s; c = a;\n"
        "  gl_Position = gl_Vertex; }";
    constexpr char kLoopFragment[] =
        "uniform vec4 t;\n"
        "varying vec4 c;\n"
        "void main() { vec4 a = c; for (int i = 0; i < 36; i++) a = a * t + c; gl_FragColor = a; }";
    const GLuint uiProgram = Program(kLoopVertex, kLoopFragment);
    E::glLinkProgram(uiProgram);
    ASSERT_EQ(Param(uiProgram, kLinkStatus), 1) << InfoLog(uiProgram);
    const std::array<LoopStage, 2> stages = LoopStages(uiProgram);
    const MINT32 aiCounts[2] = {40, 36};  // the vertex loop's passes, the fragment loop's
    for (MUINT32 n = 0; n < 2; ++n) {
        const LoopStage& st = stages[n];
        ASSERT_NE(st.object, nullptr);
        ASSERT_NE(st.object->poLinkTables, nullptr);
        const ProgramLinkTables& t = *st.object->poLinkTables;
        bool counted = false;
        for (MUINT32 i = 0; i < t.uiIntCount; ++i) counted = counted || t.pInts[i].aiValue[0] == aiCounts[n];
        ASSERT_TRUE(counted) << "the loop of " << aiCounts[n] << " passes is counted";
    }
    E::glUseProgram(uiProgram);
    Validate();
    for (const LoopStage& st : stages) {
        SCOPED_TRACE(st.name);
        const ProgramLinkTables& t = *st.object->poLinkTables;
        for (MUINT32 i = 0; i < t.uiIntCount; ++i) {
            const LinkIntConstant& k = t.pInts[i];
            ASSERT_LT(k.uiRegister, 16u);
            for (MUINT32 j = 0; j < 4; ++j)
                EXPECT_EQ(st.ints[k.uiRegister][j], k.aiValue[j]) << "register " << k.uiRegister;
            EXPECT_EQ(st.packed[k.uiRegister] & 0xFF, static_cast<MUINT32>(k.aiValue[0]) & 0xFF);
        }
    }
    EXPECT_EQ(Error(), 0u);
}

// A loop bounded by a uniform runs max(u, 0) passes of `i < u` from 0 by 1.
// The board counts at most 255 passes a loop, so the program nests two loops
// on integer registers that each draw loads from the uniform's current value:
// n passes as ceil(n / 255) outer passes around ceil(n / outer) inner ones,
// 0 and 0 when the loop never runs. Other uniforms and a literal lie before
// u among the constants, each holding a value that would give other counts,
// so that counts read from the wrong register show.
TEST_F(ProgramLinkTest, ADrawLoadsTheCountsOfALoopBoundedByAUniform) {
    constexpr char kLoopVertex[] =
        "uniform vec4 a;\n"
        "uniform mat2 m;\n"
        "uniform int u;\n"
        "varying vec4 c;\n"
        "void main() { vec4 s = vec4(0.0); for (int i = 0; i < u; i++) s += a * 0.375 + vec4(m[1], 0.0, 0.0);\n"
        "  c = s; gl_Position = gl_Vertex; }";
    constexpr char kLoopFragment[] =
        "uniform float k;\n"
        "uniform int u;\n"
        "varying vec4 c;\n"
        "void main() { vec4 s = c; for (int j = 0; j < u; j++) s = s * k + vec4(0.25); gl_FragColor = s; }";
    const GLuint uiProgram = Program(kLoopVertex, kLoopFragment);
    E::glLinkProgram(uiProgram);
    ASSERT_EQ(Param(uiProgram, kLinkStatus), 1) << InfoLog(uiProgram);
    const std::array<LoopStage, 2> stages = LoopStages(uiProgram);
    // Only the registers of the two counts come from the program.
    ExpectOneLoopBoundEach(stages);
    if (HasFatalFailure()) return;
    E::glUseProgram(uiProgram);
    const GLfloat afA[4] = {7, 7, 7, 7}, afM[4] = {9, 9, 9, 9};
    E::glUniform4fv(E::glGetUniformLocation(uiProgram, "a"), 1, afA);
    E::glUniformMatrix2fv(E::glGetUniformLocation(uiProgram, "m"), 1, 0, afM);
    E::glUniform1f(E::glGetUniformLocation(uiProgram, "k"), 11.0f);
    const GLint iU = E::glGetUniformLocation(uiProgram, "u");
    ASSERT_GE(iU, 0);
    auto expect = [&](MINT32 iOuter, MINT32 iInner) {
        for (const LoopStage& st : stages) {
            SCOPED_TRACE(st.name);
            const LinkLoopBound& b = st.object->poLinkTables->pLoopBounds[0];
            for (MUINT32 j = 0; j < 4; ++j) {
                EXPECT_EQ(st.ints[b.uiOuterRegister][j], iOuter);
                EXPECT_EQ(st.ints[b.uiInnerRegister][j], iInner);
            }
            // The count byte the board's loop reads.
            EXPECT_EQ(st.packed[b.uiOuterRegister] & 0xFF, static_cast<MUINT32>(iOuter));
            EXPECT_EQ(st.packed[b.uiInnerRegister] & 0xFF, static_cast<MUINT32>(iInner));
        }
    };
    struct Case {
        GLint u;
        MINT32 outer, inner;
    };
    // Each draw changes u: 0 passes, 1, 33, 300 (2 x 150), none for -4, and
    // the most the two loops hold (255 x 255) for a bound past it.
    const Case cases[] = {{0, 0, 0},  {1, 1, 1},     {33, 1, 33},   {300, 2, 150},
                          {-4, 0, 0}, {255, 1, 255}, {256, 2, 128}, {70000, 255, 255}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.u);
        E::glUniform1i(iU, k.u);
        Validate();
        expect(k.outer, k.inner);
    }
    // Selecting the program again loads its own counts (1 x 32 passes):
    // the counts of u, unchanged, load again after them.
    E::glUniform1i(iU, 300);
    Validate();
    E::glUseProgram(0);
    Validate();
    E::glUseProgram(uiProgram);
    Validate();
    expect(2, 150);
    EXPECT_EQ(Error(), 0u);
}

// A bound computed from the uniform counts, at the draw, the passes the
// uniform's value asks for:
// - scaled and moved, i < u * 3 + 1 and i <= 2 * u: u = 100 gives 301
//   passes (2 x 151) in the vertex stage and 201 (1 x 201) in the fragment
//   stage;
// - divided, with the int quotient, not the float one: (u + 2) / 4 * 3 for
//   u = 401 is 100 * 3 (2 x 150 passes; 2 x 152 for the float 302.25), and
//   v / 3 - 1 for v = 611 is 202 (1 x 202; 1 x 203 for the float 202.67).
TEST_F(ProgramLinkTest, ADrawCountsTheLoopsOfABoundComputedFromTheUniform) {
    struct Case {
        const char* name;
        const char* vertexBound;
        const char* fragmentTest;
        const char* fragmentUniform;
        MINT32 u, fragmentValue;
        MINT32 counts[2][2];
    };
    const Case cases[] = {
        {"scaled", "i < u * 3 + 1", "j <= 2 * u", "u", 100, 100, {{2, 151}, {1, 201}}},
        {"divided", "i < (u + 2) / 4 * 3", "j < v / 3 - 1", "v", 401, 611, {{2, 150}, {1, 202}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string vertex = std::string(
                                       "uniform int u;\n"
                                       "varying vec4 c;\n"
                                       "void main() { vec4 s = vec4(0.0); for (int i = 0; ") +
                                   c.vertexBound +
                                   "; i++) s += gl_Color;\n"
                                   "  c = s; gl_Position = gl_Vertex; }";
        const std::string fragment = std::string("uniform int ") + c.fragmentUniform +
                                     ";\n"
                                     "varying vec4 c;\n"
                                     "void main() { vec4 s = c; for (int j = 0; " +
                                     c.fragmentTest + "; j++) s = s * 0.5 + c; gl_FragColor = s; }";
        const GLuint uiProgram = Program(vertex.c_str(), fragment.c_str());
        E::glLinkProgram(uiProgram);
        ASSERT_EQ(Param(uiProgram, kLinkStatus), 1) << InfoLog(uiProgram);
        const std::array<LoopStage, 2> stages = LoopStages(uiProgram);
        ExpectOneLoopBoundEach(stages);
        if (HasFatalFailure()) return;
        E::glUseProgram(uiProgram);
        E::glUniform1i(E::glGetUniformLocation(uiProgram, "u"), c.u);
        if (std::string(c.fragmentUniform) != "u")
            E::glUniform1i(E::glGetUniformLocation(uiProgram, c.fragmentUniform), c.fragmentValue);
        Validate();
        for (MUINT32 n = 0; n < 2; ++n) {
            const LoopStage& st = stages[n];
            SCOPED_TRACE(st.name);
            const LinkLoopBound& b = st.object->poLinkTables->pLoopBounds[0];
            EXPECT_EQ(st.ints[b.uiOuterRegister][0], c.counts[n][0]);
            EXPECT_EQ(st.ints[b.uiInnerRegister][0], c.counts[n][1]);
        }
        EXPECT_EQ(Error(), 0u);
    }
}

}  // namespace
}  // namespace hwtest
