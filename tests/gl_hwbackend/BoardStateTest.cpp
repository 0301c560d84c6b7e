// The device's state shadows on the simulated board: a lit quad drawn
// through GL leaves its light, material and transforms in the render
// context of the device record on the board's link; an identical draw sends
// nothing, one changed state only its own group.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Common/ICD/GL/API/GLEntryCalls.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/NeighbourCalls.h"
#include "Common/ICD/GL/Program/VendorFragmentShader.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "CoreContextView.h"
#include "gl_context/ContextTestSupport.h"
#include "gl_pixelengine/BoardContextTest.h"
#include "testbed/glboard/BoardGL.h"
#include "testbed/render/StreamDecoder.h"
#include "testbed/gl/GlslProgramLink.h"

namespace ctxtest {
namespace {

namespace E = GLEntry;
using Fam = HwStateTarget::Family;

constexpr GLenum kLight0 = 0x4000, kLighting = 0x0B50, kQuads = 7, kFront = 0x404;
constexpr GLenum kDiffuse = 0x1201, kPosition = 0x1203, kAmbient = 0x1200, kShininess = 0x1601;
constexpr GLenum kModelView = 0x1700, kProjection = 0x1701;

class BoardStateTest : public BoardContextTest {
protected:
    void SetUp() override {
        StartContext(tb::kFormatDoubleD24S8, 64, 48);
        if (HasFatalFailure()) return;
        ASSERT_NE(Device()->CoreRecord(), nullptr) << "the device reaches the board's render core";
        Main() = hwtest::CoreMain(Device()->CoreRecord());
    }
    HwStateTarget& Target() { return Device()->HwState(); }
    RsContext*& Main() { return m_poMain; }
    GLenum Error() { return m_poContext->m_oExec.glGetError(); }

    // Light 0 (a point light), a front material, a translated model view and
    // a scaling projection; lighting on.
    static void SetUpScene() {
        const GLfloat afPos[4] = {1, 2, 3, 1}, afDiffuse[4] = {0.5f, 0.25f, 0.75f, 1}, afAmbient[4] = {0.125f, 0, 0, 1};
        E::glLightfv(kLight0, kPosition, afPos);
        E::glLightfv(kLight0, kDiffuse, afDiffuse);
        E::glLightfv(kLight0, kAmbient, afAmbient);
        E::glEnable(kLight0);
        E::glEnable(kLighting);
        const GLfloat afMat[4] = {0.2f, 0.4f, 0.6f, 1};
        E::glMaterialfv(kFront, kDiffuse, afMat);
        E::glMaterialf(kFront, kShininess, 16.0f);
        E::glMatrixMode(kProjection);
        E::glScalef(2.0f, 0.5f, 1.0f);
        E::glMatrixMode(kModelView);
        E::glTranslatef(1.0f, 2.0f, 3.0f);
    }
    static void Quad() {
        E::glBegin(kQuads);
        E::glNormal3f(0, 0, 1);
        E::glVertex3f(-0.5f, -0.5f, 0);
        E::glVertex3f(0.5f, -0.5f, 0);
        E::glVertex3f(0.5f, 0.5f, 0);
        E::glVertex3f(-0.5f, 0.5f, 0);
        E::glEnd();
        E::glFlush();
    }
    // The quad's vertices go through a vertex buffer over DMA memory to the
    // device record, whose range draw stays in the command buffer until the
    // board's half submits it: into poDecoded when given, while the vertex
    // buffer still lives (its release sends out what reads it).
    void BufferedQuad(tb::render::StreamDecoder* poDecoded = nullptr) {
        DrawThroughDmaBuffer(
            {},
            [] {
                E::glBegin(kQuads);
                E::glNormal3f(0, 0, 1);
                const GLfloat corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
                for (const auto& c : corners) {
                    E::glTexCoord2f(c[0] + 0.5f, c[1] + 0.5f);
                    E::glVertex3f(c[0], c[1], 0);
                }
                E::glEnd();
            },
            [&] {
                if (poDecoded != nullptr) {
                    ASSERT_TRUE(m_oBoard.SubmitAndDecode(poDecoded)) << poDecoded->Error();
                }
            });
    }
    std::array<MUINT32, HwStateTarget::kFamilies> Counts() {
        std::array<MUINT32, HwStateTarget::kFamilies> a{};
        for (MUINT32 f = 0; f < HwStateTarget::kFamilies; ++f) a[f] = Target().Calls(static_cast<Fam>(f));
        return a;
    }

    RsContext* m_poMain = nullptr;
};

TEST_F(BoardStateTest, LitQuadReachesTheBoardRenderContext) {
    SetUpScene();
    Quad();
    ASSERT_EQ(Error(), 0u);

    // GL light 0 is the render context's light 1: a point light (w = 1).
    const hwtest::CoreLightView l = hwtest::CoreLight(Main(), 1);
    EXPECT_EQ(l.type, 1u);
    EXPECT_TRUE(l.active);
    EXPECT_EQ(l.diffuse[0], 0.5f);
    EXPECT_EQ(l.diffuse[1], 0.25f);
    EXPECT_EQ(l.diffuse[2], 0.75f);
    EXPECT_EQ(l.ambient[0], 0.125f);
    // Set under the identity model view: eye position as given.
    EXPECT_EQ(l.position[0], 1.0f);
    EXPECT_EQ(l.position[1], 2.0f);
    EXPECT_EQ(l.position[2], 3.0f);

    const hwtest::CoreMaterialView m = hwtest::CoreMaterial(Main(), 1);
    EXPECT_EQ(m.diffuse[0], 0.2f);
    EXPECT_EQ(m.diffuse[1], 0.4f);
    EXPECT_EQ(m.diffuse[2], 0.6f);
    EXPECT_EQ(m.power, 16.0f);

    // The render context keeps each matrix row by row: the translation in
    // the last column (elements 3, 7, 11); the product applies the model
    // view first, then the projection's scale (P x MV).
    struct Row {
        MUINT32 type;
        float e[16];
    };
    const Row rows[] = {
        {1, {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}},
        {3, {2, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {7, {2, 0, 0, 2, 0, 0.5f, 0, 1, 0, 0, 1, 3, 0, 0, 0, 1}},
    };
    for (const Row& r : rows) {
        float e[16];
        ASSERT_TRUE(hwtest::CoreTransform(Main(), r.type, e)) << r.type;
        for (int i = 0; i < 16; ++i) EXPECT_EQ(e[i], r.e[i]) << "transform " << r.type << " element " << i;
    }
    EXPECT_EQ(Target().MisLockedCalls(), 0u);
}

TEST_F(BoardStateTest, UnchangedStateSendsNothingAndOneChangeOnlyItsGroup) {
    SetUpScene();
    Quad();
    const auto before = Counts();
    Quad();
    EXPECT_EQ(Counts(), before) << "an identical draw makes no setter call";

    // A new diffuse colour of light 0: only the lighting setters run, and the
    // board's light holds the new colour.
    const GLfloat afDiffuse[4] = {1, 0, 0, 1};
    E::glLightfv(kLight0, kDiffuse, afDiffuse);
    Quad();
    const auto after = Counts();
    for (MUINT32 f = 0; f < HwStateTarget::kFamilies; ++f) {
        if (f == HwStateTarget::kLighting)
            EXPECT_GT(after[f], before[f]);
        else
            EXPECT_EQ(after[f], before[f]) << "family " << f;
    }
    EXPECT_EQ(hwtest::CoreLight(Main(), 1).diffuse[0], 1.0f);
    EXPECT_EQ(hwtest::CoreLight(Main(), 1).diffuse[1], 0.0f);

    // A new model view: only the transforms.
    const auto beforeTransform = Counts();
    E::glTranslatef(1.0f, 0.0f, 0.0f);
    Quad();
    const auto afterTransform = Counts();
    for (MUINT32 f = 0; f < HwStateTarget::kFamilies; ++f) {
        if (f == HwStateTarget::kTransform)
            EXPECT_GT(afterTransform[f], beforeTransform[f]);
        else
            EXPECT_EQ(afterTransform[f], beforeTransform[f]) << "family " << f;
    }
    float e[16];
    ASSERT_TRUE(hwtest::CoreTransform(Main(), 1, e));
    EXPECT_EQ(e[3], 2.0f) << "the new translation in x";
}

// A vendor fragment shader in use: its id and the extension's switch reach
// the render context, and its constants when an invariant changes.
TEST_F(BoardStateTest, TheVendorFragmentShaderSendsItsIdAndConstants) {
    constexpr GLenum kOut = 0x8AB0, kTemp = 0x8AB1, kAdd = 0x8AA1;
    E::glBeginFragShaderQEL();
    const GLuint a = E::glGenFragProcInvariantfvQEL(0), b = E::glGenFragProcInvariantfvQEL(0);
    E::glFragProcRGBAOp2QEL(kAdd, kTemp, a, b);
    E::glFragProcRGBAOp2QEL(kAdd, kOut, kTemp, b);
    E::glEndFragShaderQEL();
    ASSERT_EQ(Error(), 0u);
    // The capability switch itself belongs to the capability table; the
    // extension's record is switched on here.
    m_poContext->m_oExec.FragShader().m_ucEnabled = 1;
    m_poContext->m_oExec.FragShader().m_ucRebindPending = 1;
    Quad();
    const FragShader* poShader = m_poContext->m_oExec.FragShader().Current();
    EXPECT_EQ(hwtest::CoreExtendedState(Main(), 12), 1u) << "the extension's program";
    EXPECT_EQ(hwtest::CoreExtendedState(Main(), 13), poShader->m_uiSerial);
    const GLfloat afA[4] = {0.25f, 0.5f, 0.75f, 1.0f}, afB[4] = {2, 3, 4, 5};
    E::glSetFragProcInvariantfvQEL(a, afA);
    E::glSetFragProcInvariantfvQEL(b, afB);
    const MUINT32 uiBefore = Target().Calls(Fam::kStageConstant);
    Quad();
    // Stage 0 takes a and b; stage 1 b as its first: three calls, into the
    // render context's constants 0 (a) and 1 (b).
    EXPECT_EQ(Target().Calls(Fam::kStageConstant) - uiBefore, 3u);
    float v[4];
    ASSERT_TRUE(hwtest::CoreStageConstant(Main(), 0, v));
    EXPECT_EQ(std::vector<float>(v, v + 4), std::vector<float>(afA, afA + 4));
    ASSERT_TRUE(hwtest::CoreStageConstant(Main(), 1, v));
    EXPECT_EQ(std::vector<float>(v, v + 4), std::vector<float>(afB, afB + 4));
    // Unchanged, the next draw sends no constant.
    const MUINT32 uiAfter = Target().Calls(Fam::kStageConstant);
    Quad();
    EXPECT_EQ(Target().Calls(Fam::kStageConstant), uiAfter);
    EXPECT_EQ(Target().MisLockedCalls(), 0u);
}

// Invariants given their values before the first draw, and a shader whose
// texture check fails: the draw binds the shader's fixed-fragment record
// (its stage count and key) with the stage constants its invariants hold,
// or the pass-through default record (one stage) for the refused shader.
TEST_F(BoardStateTest, TheVendorFragmentShadersRecordIsTheDrawsFragmentProgram) {
    constexpr GLenum kOut = 0x8AB0, kTemp = 0x8AB1, kAdd = 0x8AA1, kTexture0 = 0x84C0;
    const GLfloat afA[4] = {0.25f, 0.5f, 0.75f, 1.0f}, afB[4] = {2, 3, 4, 5};
    for (const bool bSamples : {false, true}) {
        SCOPED_TRACE(bSamples ? "unit 0 sampled without a texture" : "constants only");
        E::glBindFragShaderQEL(bSamples ? 2 : 1);
        E::glBeginFragShaderQEL();
        const GLuint a = E::glGenFragProcInvariantfvQEL(0), b = E::glGenFragProcInvariantfvQEL(0);
        if (bSamples) E::glTexAddressOp1QEL(0x8A8F, kTexture0);
        E::glFragProcRGBAOp2QEL(kAdd, kTemp, bSamples ? kTexture0 : a, b);
        E::glFragProcRGBAOp2QEL(kAdd, kOut, kTemp, b);
        E::glEndFragShaderQEL();
        ASSERT_EQ(Error(), 0u);
        E::glSetFragProcInvariantfvQEL(a, afA);
        E::glSetFragProcInvariantfvQEL(b, afB);
        ASSERT_EQ(Error(), 0u);
        m_poContext->m_oExec.FragShader().m_ucEnabled = 1;
        m_poContext->m_oExec.FragShader().m_ucRebindPending = 1;
        Quad();
        const FragShader& oShader = *m_poContext->m_oExec.FragShader().Current();
        MUINT32 uiStages = 0, uiKey = 0, uiExpectedKey = 0;
        ASSERT_TRUE(hwtest::CoreFixedFragment(Main(), &uiStages, &uiKey));
        if (!bSamples) {
            oShader.m_oState.ComputeKey(&uiExpectedKey);
            EXPECT_EQ(uiStages, 2u);
            EXPECT_EQ(uiKey, uiExpectedKey);
            float v[4];
            ASSERT_TRUE(hwtest::CoreStageConstant(Main(), 0, v));
            EXPECT_EQ(std::vector<float>(v, v + 4), std::vector<float>(afA, afA + 4));
            ASSERT_TRUE(hwtest::CoreStageConstant(Main(), 1, v));
            EXPECT_EQ(std::vector<float>(v, v + 4), std::vector<float>(afB, afB + 4));
        } else {
            DefaultFixedFragmentState().ComputeKey(&uiExpectedKey);
            EXPECT_EQ(uiStages, 1u);
            EXPECT_EQ(uiKey, uiExpectedKey);
        }
    }
    EXPECT_EQ(Target().MisLockedCalls(), 0u);
}

// A recording of a vendor fragment shader begins after the vertex path
// has sent what it holds, so that those vertices draw with the state they
// were given.
TEST_F(BoardStateTest, BeginningAFragmentShaderFlushesTheVertexPath) {
    E::glBegin(kQuads);
    for (int k = 0; k < 4; ++k) E::glVertex3f(GLfloat(k & 1), GLfloat(k >> 1), 0);
    E::glEnd();
    NeighbourCallLog& log = ThreadNeighbourCalls();
    log.uiCount = 0;
    E::glBeginFragShaderQEL();
    bool bFlushed = false;
    for (MUINT32 i = 0; i < log.uiCount && i < NeighbourCallLog::kCapacity; ++i)
        bFlushed |= log.aeCalls[i] == NeighbourCall::PathFlush;
    EXPECT_TRUE(bFlushed);
    E::glEndFragShaderQEL();
}

// A textured draw binds the texture's storage on the board to the stage
// of the render context; with texturing off the stage samples nothing.
TEST_F(BoardStateTest, ATexturedDrawBindsItsStorageToTheStage) {
    const GLubyte aucTexels[4 * 4 * 4] = {1, 2, 3, 4};
    E::glBindTexture(0x0DE1, 3);
    E::glTexImage2D(0x0DE1, 0, 0x8058, 4, 4, 0, 0x1908, 0x1401, aucTexels);
    E::glTexParameteri(0x0DE1, 0x2801, 0x2600);
    E::glEnable(0x0DE1);
    Quad();
    const TextureObject* po = m_poContext->m_oExec.Texture().Bound(0, TextureTarget::Tex2D);
    ASSERT_NE(po->HardwareImage(), nullptr);
    const MUINT32 uiHandle = po->HardwareImage()->Id();
    EXPECT_TRUE(hwtest::CoreStageSamples(Main(), 0, uiHandle));
    E::glDisable(0x0DE1);
    Quad();
    EXPECT_FALSE(hwtest::CoreStageSamples(Main(), 0, uiHandle));
    EXPECT_EQ(Error(), 0u);
}

// The textured quad's command buffer, read back from board memory: texture
// unit 0 reads the texture at its board address, relocated, with the codes
// of the sampler binding's tables for its filters and wraps.
TEST_F(BoardStateTest, ATexturedQuadsStreamNamesTheTextureItsFiltersAndWraps) {
    constexpr GLenum k2D = 0x0DE1;
    E::glBindTexture(k2D, 5);
    std::vector<GLubyte> texels(8 * 8 * 4, 7);
    for (GLint level = 0, n = 8; n >= 1; ++level, n /= 2)
        E::glTexImage2D(k2D, level, 0x8058, n, n, 0, 0x1908, 0x1401, texels.data());
    E::glTexParameteri(k2D, 0x2801, 0x2701);  // minification GL_LINEAR_MIPMAP_NEAREST
    E::glTexParameteri(k2D, 0x2800, 0x2600);  // magnification GL_NEAREST
    E::glTexParameteri(k2D, 0x2802, 0x812F);  // wrap s GL_CLAMP_TO_EDGE
    E::glTexParameteri(k2D, 0x2803, 0x2901);  // wrap t GL_REPEAT
    E::glTexEnvi(0x2300, 0x2200, 0x2100);     // GL_MODULATE
    E::glEnable(k2D);
    tb::render::StreamDecoder d;
    ASSERT_NO_FATAL_FAILURE(BufferedQuad(&d));
    const TextureObject* po = m_poContext->m_oExec.Texture().Bound(0, TextureTarget::Tex2D);
    ASSERT_NE(po->HardwareImage(), nullptr);
    const MUINT32 address = m_oBoard.TextureAddress(po->HardwareImage()->Id());
    ASSERT_NE(address, 0u);
    ASSERT_FALSE(d.Draws().empty()) << d.Listing();
    bool named = false;
    std::vector<MUINT32> sampling;
    // Unit 0 is the bank's low two bits: the pixel program's pass selects
    // the auxiliary bank with the top bit of its set-up mode.
    for (const tb::render::Event& w : d.Writes(0x78)) named |= (w.bank & 3) == 0 && w.patch >= 0 && w.value == address;
    for (const tb::render::Event& w : d.Writes(0x7C))
        if ((w.bank & 3) == 0) sampling.push_back(w.value);
    EXPECT_TRUE(named) << d.Listing();
    ASSERT_FALSE(sampling.empty()) << d.Listing();
    // Nearest magnification: point, code 0; linear minification, code 2;
    // the nearest mip level: point, code 1; clamped s: code 1; repeated t:
    // wrap, code 0.
    const MUINT32 w = sampling.back();
    EXPECT_EQ(w & 7, 0u) << "magnification";
    EXPECT_EQ((w >> 3) & 15, 2u) << "minification";
    EXPECT_EQ((w >> 7) & 3, 1u) << "mip";
    EXPECT_EQ((w >> 22) & 7, 1u) << "s";
    EXPECT_EQ((w >> 25) & 7, 0u) << "t";
    EXPECT_EQ(Error(), 0u);
}

// The words of the pass in which the pixel program draws: the pass whose
// set-up record holds a pixel program's class word (its 0x2000 half, bit 29
// of register 0xD7). The interpolator descriptors of register 0x23 written
// after that pass's write of register 0x28, and its writes of registers
// 0x69 (with whether the dword is relocated) and 0x6A.
struct PixelPassWords {
    bool found = false;
    std::vector<MUINT32> descriptors, a6A;
    std::vector<std::pair<MUINT32, bool>> a69;
};
PixelPassWords FindPixelPass(const tb::render::StreamDecoder& d) {
    PixelPassWords out, pass;
    MUINT32 classWord = 0;
    size_t draw = 0;
    for (const tb::render::Event& w : d.Events()) {
        for (; draw < d.Draws().size() && d.Draws()[draw].offset < w.offset; ++draw)
            if ((classWord >> 29 & 1) != 0 && !out.found) {
                out = pass;
                out.found = true;
            }
        if (w.kind != tb::render::Event::Write) continue;
        if (w.reg == 0xD7 && (w.value >> 29 & 1) != (classWord >> 29 & 1)) pass = PixelPassWords{};
        if (w.reg == 0xD7) classWord = w.value;
        if (w.reg == 0x28) pass.descriptors.clear();
        if (w.reg == 0x23) pass.descriptors.push_back(w.value);
        if (w.reg == 0x69) pass.a69.emplace_back(w.value, w.patch >= 0);
        if (w.reg == 0x6A) pass.a6A.push_back(w.value);
    }
    if (!out.found && (classWord >> 29 & 1) != 0 && draw < d.Draws().size()) {
        out = pass;
        out.found = true;
    }
    return out;
}

// A fixed-function triangle's pixel program reads its inputs through the
// set-up stage: the pass that runs it carries one interpolator descriptor
// per input of the program record, each naming the input's kind (bits
// 20-23) and its place among the registers the inputs read, in first-use
// order (bits 16-19, places of registers below 36 only); the code buffer of the set-up programs (register
// 0x69, relocated); and the start of the first set-up program (the low half
// of register 0x6A, in eight-byte units), program 0 for a solid triangle
// list without clip planes. A textured triangle's program reads texture
// coordinates of set 0 (kind 5) as well.
struct VertexSourceCase {
    const char* name;
    bool textured;
};
class DrawVertexSource : public BoardStateTest, public ::testing::WithParamInterface<VertexSourceCase> {};

TEST_P(DrawVertexSource, APixelProgramsPassCarriesItsInterpolatorsAndSetUpPrograms) {
    constexpr GLenum k2D = 0x0DE1;
    const bool textured = GetParam().textured;
    if (textured) {
        const std::vector<GLubyte> texels(4 * 4 * 4, 200);
        E::glBindTexture(k2D, 7);
        E::glTexImage2D(k2D, 0, 0x8058, 4, 4, 0, 0x1908, 0x1401, texels.data());
        E::glTexParameteri(k2D, 0x2801, 0x2600);
        E::glEnable(k2D);
    }
    BoardGL::PixelRecordFacts facts;
    PixelPassWords words;
    DrawThroughDmaBuffer(
        {.bindTarget = false, .generic = false},
        [&] {
            E::glColor3f(1, 0.5f, 0);
            E::glBegin(4);  // GL_TRIANGLES
            E::glTexCoord2f(0, 0);
            E::glVertex2f(-0.5f, -0.5f);
            E::glTexCoord2f(1, 0);
            E::glVertex2f(0.5f, -0.5f);
            E::glTexCoord2f(0, 1);
            E::glVertex2f(0, 0.5f);
            E::glEnd();
        },
        [&] {
            tb::render::StreamDecoder d;
            ASSERT_TRUE(m_oBoard.SubmitAndDecode(&d)) << d.Error();
            ASSERT_TRUE(BoardGL::FirstPixelRecord(Device()->CoreRecord(), &facts))
                << "the draw's pipeline runs the linked programs of its fixed-function state";
            words = FindPixelPass(d);
            ASSERT_TRUE(words.found) << d.Listing();
            SCOPED_TRACE(d.Listing());
            ASSERT_EQ(words.descriptors.size(), facts.kinds.size());
            // The places of the registers below 36 in first-use order; an
            // input with no element reads register 36, outside the table:
            // place 0.
            std::vector<unsigned> seen;
            for (size_t k = 0; k < facts.kinds.size(); ++k) {
                const unsigned r = facts.registers[k];
                const auto at = std::find(seen.begin(), seen.end(), r);
                const unsigned place = r < 36 ? unsigned(at - seen.begin()) : 0;
                if (r < 36 && at == seen.end()) seen.push_back(r);
                EXPECT_EQ(words.descriptors[k] >> 20 & 15, facts.kinds[k] & 15) << "the kind of input " << k;
                EXPECT_EQ(words.descriptors[k] >> 16 & 15, place & 15) << "the register place of input " << k;
            }
            ASSERT_FALSE(words.a69.empty());
            EXPECT_NE(facts.codeBuffer, 0u);
            EXPECT_EQ(words.a69.back(), std::make_pair(MUINT32(facts.codeBuffer), true));
            ASSERT_FALSE(words.a6A.empty());
            EXPECT_EQ(words.a6A.back() & 0xFFFF, facts.programStart[0] >> 3);
        });
    if (HasFatalFailure()) return;
    const bool coordinates = std::find(facts.kinds.begin(), facts.kinds.end(), 5u) != facts.kinds.end();
    EXPECT_EQ(coordinates, textured) << "texture coordinates of set 0 exactly when the triangle is textured";
    // GL 2.0 3.8, 3.10: the primary colour reaches the fragment, textured
    // (the environment combines it) or not.
    EXPECT_NE(std::find(facts.kinds.begin(), facts.kinds.end(), 1u), facts.kinds.end())
        << "the interpolated primary colour is an input of the pixel program";
    EXPECT_EQ(m_poContext->m_oExec.glGetError(), 0u);
    if (textured) E::glDisable(k2D);
}

INSTANTIATE_TEST_SUITE_P(FixedFunction, DrawVertexSource,
                         ::testing::Values(VertexSourceCase{"Coloured", false}, VertexSourceCase{"Textured", true}),
                         [](const auto& i) { return std::string(i.param.name); });

// A GLSL program's vertices reach the board through the vertex buffer the
// context keeps on its device record, as the fixed-function path's do: the
// generic path builds them there (it used to count them and drop them).
TEST_F(BoardStateTest, AProgramsQuadReachesTheBoardThroughTheContextsVertexBuffer) {
    UseProgram("void main() { gl_Position = gl_Vertex; }\n",
               "void main() { gl_FragColor = vec4(1.0, 0.5, 0.0, 1.0); }\n");
    if (HasFatalFailure()) return;
    ASSERT_NE(Device()->GetGenericVertexPath()->AttachedVertexBuffer(), nullptr);
    EXPECT_EQ(Device()->GetGenericVertexPath()->AttachedVertexBuffer(),
              Device()->GetVertexPath()->AttachedVertexBuffer())
        << "the fixed-function path's buffer";
    const std::uint64_t before = m_oBoard.Draws3d();
    Quad();
    E::glFinish();
    tb::render::StreamDecoder d;
    ASSERT_TRUE(m_oBoard.SubmitAndDecode(&d)) << d.Error();
    EXPECT_GT(m_oBoard.Draws3d(), before) << "the board's engine met the quad's draw";
    E::glUseProgram(0);
    EXPECT_EQ(Error(), 0u);
}

// A GLSL program's sampler reads the texture bound on the unit its uniform
// names, whatever the other units hold: after the draw, the render
// context's stage of the unit the pixel program's sample record reads holds
// that texture's storage on the board, and the command buffer read back from
// board memory names that storage in the unit's surface register. The link's
// device is no level-6 device (its object-code flag is set): the pixel
// program's pass reads the vertex store the vertex program's pass wrote.
class GlslSamplerTest : public BoardStateTest, public ::testing::WithParamInterface<GLint> {
protected:
    // A program whose fragment shader samples one sampler2D at the quad's
    // texture coordinates, current, its sampler on the given unit.
    static GLuint UseSamplingProgram(GLint iUnit) {
        bool bLinked = false;
        const GLuint p = tb::gl::LinkedProgram(
            {{0x8B31, "void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_Position = gl_Vertex; }\n"},
             {0x8B30,
              "uniform sampler2D image;\n"
              "void main() { gl_FragColor = texture2D(image, gl_TexCoord[0].xy); }\n"}},
            {}, &bLinked);
        if (!bLinked) return 0;
        E::glUseProgram(p);
        E::glUniform1i(E::glGetUniformLocation(p, "image"), iUnit);
        return p;
    }
};

TEST_P(GlslSamplerTest, TheSampleRecordsUnitReadsTheTextureOfTheSamplersUnit) {
    ASSERT_TRUE(ShBuildBuiltInTables() && ShStartup());
    constexpr MUINT32 kUnits = 4;
    // A different 2x2 texture on each of units 0-3 (names 10-13).
    for (MUINT32 u = 0; u < kUnits; ++u) {
        const GLubyte aucTexels[2 * 2 * 4] = {GLubyte(u), 1, 2, 3};
        E::glActiveTexture(0x84C0 + u);
        E::glBindTexture(0x0DE1, 10 + u);
        E::glTexParameteri(0x0DE1, 0x2801, 0x2600);  // minification GL_NEAREST
        E::glTexImage2D(0x0DE1, 0, 0x8058, 2, 2, 0, 0x1908, 0x1401, aucTexels);
    }
    E::glActiveTexture(0x84C0);
    const GLint iUnit = GetParam();
    ASSERT_NE(UseSamplingProgram(iUnit), 0u);
    tb::render::StreamDecoder d;
    ASSERT_NO_FATAL_FAILURE(BufferedQuad(&d));
    ASSERT_EQ(Error(), 0u);
    MUINT32 auiHandles[kUnits] = {};
    for (MUINT32 u = 0; u < kUnits; ++u) {
        const TextureObject* po = m_poContext->m_oExec.Texture().Bound(u, TextureTarget::Tex2D);
        ASSERT_NE(po, nullptr);
        auiHandles[u] = po->HardwareImage() != nullptr ? po->HardwareImage()->Id() : 0;
    }
    const MUINT32 uiHandle = auiHandles[iUnit];
    ASSERT_NE(uiHandle, 0u) << "the sampled texture has storage on the board";
    hwtest::CoreSampleView aoSamples[4];
    ASSERT_EQ(hwtest::CorePixelSamples(m_oBoard.Core(), aoSamples, 4), 1u);
    const MUINT32 uiRead = aoSamples[0].unit;
    EXPECT_EQ(aoSamples[0].coordinates, 2u);
    EXPECT_TRUE(hwtest::CoreStageSamples(Main(), uiRead, uiHandle));
    for (MUINT32 u = 0; u < kUnits; ++u) {
        if (u != static_cast<MUINT32>(iUnit)) {
            EXPECT_FALSE(hwtest::CoreStageSamples(Main(), uiRead, auiHandles[u])) << u;
        }
    }
    // The stream: the read unit's surface register carries the sampled
    // texture's board address (relocated), and no unit names another unit's
    // texture. The unit is the bank's low two bits: its auxiliary bit
    // follows the top bit of the set-up mode the vertex program's pass left
    // in the select register.
    MUINT32 auiAddress[kUnits] = {};
    for (MUINT32 u = 0; u < kUnits; ++u) auiAddress[u] = m_oBoard.TextureAddress(auiHandles[u]);
    ASSERT_NE(auiAddress[iUnit], 0u);
    ASSERT_FALSE(d.Draws().empty()) << d.Listing();
    bool bNamed = false;
    for (const tb::render::Event& w : d.Writes(0x78)) {
        bNamed |= (w.bank & 3) == uiRead && w.patch >= 0 && w.value == auiAddress[iUnit];
        for (MUINT32 u = 0; u < kUnits; ++u) {
            if (u != static_cast<MUINT32>(iUnit)) {
                EXPECT_NE(w.value, auiAddress[u]) << "unit " << u << "'s texture";
            }
        }
    }
    EXPECT_TRUE(bNamed) << "unit " << uiRead << ", the texture at 0x" << std::hex << auiAddress[iUnit] << "\n"
                        << d.Listing();
    EXPECT_EQ(Error(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Units, GlslSamplerTest, ::testing::Values(0, 1, 3));

// A vertex shader that samples a sampler2D: after one draw the render
// context's vertex sampler 0 holds the storage on the board of the texture
// bound on unit 0, and no pixel stage is given it.
TEST_F(BoardStateTest, AVertexShadersSamplerReadsTheTextureOfItsUnit) {
    ASSERT_TRUE(ShBuildBuiltInTables() && ShStartup());
    const GLubyte aucTexels[2 * 2 * 4] = {9, 8, 7, 6};
    E::glActiveTexture(0x84C0);
    E::glBindTexture(0x0DE1, 21);
    E::glTexParameteri(0x0DE1, 0x2801, 0x2600);  // minification GL_NEAREST
    E::glTexImage2D(0x0DE1, 0, 0x8058, 2, 2, 0, 0x1908, 0x1401, aucTexels);
    const char* apszText[2] = {
        "uniform sampler2D height;\n"
        "void main() { gl_Position = gl_Vertex + texture2DLod(height, gl_MultiTexCoord0.xy, 0.0); }\n",
        "void main() { gl_FragColor = vec4(1.0); }\n"};
    const GLenum aeType[2] = {0x8B31, 0x8B30};
    const GLuint p = E::glCreateProgram();
    for (int k = 0; k < 2; ++k) {
        const GLuint s = E::glCreateShader(aeType[k]);
        E::glShaderSource(s, 1, &apszText[k], nullptr);
        E::glCompileShader(s);
        GLint iCompiled = 0;
        E::glGetShaderiv(s, 0x8B81, &iCompiled);
        ASSERT_EQ(iCompiled, 1) << k;
        E::glAttachShader(p, s);
    }
    E::glLinkProgram(p);
    GLint iLinked = 0;
    E::glGetProgramiv(p, 0x8B82, &iLinked);
    ASSERT_EQ(iLinked, 1);
    E::glUseProgram(p);
    E::glUniform1i(E::glGetUniformLocation(p, "height"), 0);
    ASSERT_NO_FATAL_FAILURE(BufferedQuad());
    ASSERT_EQ(Error(), 0u);
    const TextureObject* po = m_poContext->m_oExec.Texture().Bound(0, TextureTarget::Tex2D);
    ASSERT_NE(po, nullptr);
    ASSERT_NE(po->HardwareImage(), nullptr) << "the sampled texture has storage on the board";
    const MUINT32 uiHandle = po->HardwareImage()->Id();
    EXPECT_TRUE(hwtest::CoreVertexStageSamples(Main(), 0, uiHandle));
    for (MUINT32 n = 1; n < 4; ++n) EXPECT_FALSE(hwtest::CoreVertexStageSamples(Main(), n, uiHandle)) << n;
    EXPECT_FALSE(hwtest::CoreStageSamples(Main(), 0, uiHandle)) << "no pixel stage samples it";
}

}  // namespace
}  // namespace ctxtest
