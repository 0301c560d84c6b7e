// OSMesa as a peer: without a current context the entry points with a result
// answer as OSMesa's do, and on a context whose vertex path keeps the
// glBegin/glEnd contract the errors that command sequences leave (inside a
// primitive, glAccum's refusals, draws on an incomplete framebuffer) are the
// ones OSMesa leaves.
#include <GL/osmesa.h>

#include <cstring>
#include <string_view>

#include "GLDispatchSupport.h"
#include "GLPeerResolver.h"
#include "tests/OSMesaContext.h"

extern "C" GLProc r7vGLGetProcAddress(const char* pszName);

namespace gltest {
namespace {

using glpeer::OurProc;
using glpeer::PeerProc;
using glpeer::Resolver;

// Each command with a result, called through a resolver with fixed arguments;
// every pointer argument is an array the call must leave as it is.
struct NoContextRow {
    const char* name;
    MUINT64 (*call)(Resolver);
};
GLuint g_auiNames[4] = {5, 6, 7, 8};
GLboolean g_aucResident[4] = {9, 9, 9, 9};
#define R7V_NO_CONTEXT(name, ...)                               \
    {                                                           \
#name, [](Resolver r) -> MUINT64 {                            \
         auto pfn = R7V_PROC(r, name);                             \
         return pfn ? (MUINT64)(uintptr_t)pfn(__VA_ARGS__) : ~0ull; \
     } \
    }
const NoContextRow kNoContextRows[] = {
    R7V_NO_CONTEXT(glIsTexture, 1),
    R7V_NO_CONTEXT(glIsBuffer, 1),
    R7V_NO_CONTEXT(glMapBuffer, 0x8892, 0x88B8),
    R7V_NO_CONTEXT(glUnmapBuffer, 0x8892),
    R7V_NO_CONTEXT(glRenderMode, glenum::SELECT),
    R7V_NO_CONTEXT(glIsEnabled, glenum::LIGHTING),
    R7V_NO_CONTEXT(glGetError),
    R7V_NO_CONTEXT(glGenLists, 3),
    R7V_NO_CONTEXT(glIsList, 1),
    R7V_NO_CONTEXT(glIsQuery, 1),
    R7V_NO_CONTEXT(glCreateShader, 0x8B31),
    R7V_NO_CONTEXT(glCreateProgram),
    R7V_NO_CONTEXT(glGetUniformLocation, 1, "u"),
    R7V_NO_CONTEXT(glIsProgram, 1),
    R7V_NO_CONTEXT(glIsShader, 1),
    R7V_NO_CONTEXT(glGetAttribLocation, 1, "a"),
    R7V_NO_CONTEXT(glIsProgramARB, 1),
    R7V_NO_CONTEXT(glIsRenderbufferEXT, 1),
    R7V_NO_CONTEXT(glIsFramebufferEXT, 1),
    R7V_NO_CONTEXT(glCheckFramebufferStatusEXT, glenum::FRAMEBUFFER_EXT),
    R7V_NO_CONTEXT(glGetString, glenum::VENDOR),
    R7V_NO_CONTEXT(glGetString, glenum::EXTENSIONS),
    R7V_NO_CONTEXT(glAreTexturesResident, 4, g_auiNames, g_aucResident),
    R7V_NO_CONTEXT(glIsObjectBufferATI, 1),
    R7V_NO_CONTEXT(glNewObjectBufferATI, 4, nullptr, 0x8760),
};
#undef R7V_NO_CONTEXT

class OSMesaPeerTest : public GLDispatchTest {};

TEST_F(OSMesaPeerTest, WithoutAContextResultsAreOSMesas) {
    OnNewThread([] {
        MUINT32 uiCompared = 0;
        for (const NoContextRow& oRow : kNoContextRows) {
            const MUINT64 uiTheirs = oRow.call(PeerProc);
            if (uiTheirs == ~0ull) continue;  // OSMesa lacks the command
            EXPECT_EQ(oRow.call(OurProc), uiTheirs) << oRow.name;
            uiCompared += 1;
        }
        EXPECT_GE(uiCompared, 20u);
        // An invalid call leaves no error behind on either side.
        for (Resolver r : {Resolver(OurProc), Resolver(PeerProc)}) {
            R7V_PROC(r, glEnable)(0x1234);
            EXPECT_EQ(R7V_PROC(r, glGetError)(), glenum::NO_ERROR);
            GLint aiViewport[4] = {1, 2, 3, 4};
            R7V_PROC(r, glGetIntegerv)(0x0BA2, aiViewport);
            EXPECT_EQ(aiViewport[0] + aiViewport[1] + aiViewport[2] + aiViewport[3], 10);
        }
        EXPECT_EQ(g_auiNames[0] + g_auiNames[3], 13u);
        EXPECT_EQ(g_aucResident[0] + g_aucResident[3], 18);
    });
}

// ---- Error sequences -------------------------------------------------------------

// One command of a sequence, through a resolver; glGetError appends its answer.
using Step = void (*)(Resolver, std::vector<GLenum>&);
#define R7V_STEP(...)                             \
    [](Resolver r, std::vector<GLenum>& errors) { \
        (void)r;                                  \
        (void)errors;                             \
        __VA_ARGS__;                              \
    }
const Step kBeginTriangles = R7V_STEP(R7V_PROC(r, glBegin)(glenum::TRIANGLES));
const Step kBeginBadMode = R7V_STEP(R7V_PROC(r, glBegin)(0x20));
const Step kEnd = R7V_STEP(R7V_PROC(r, glEnd)());
const Step kVertex = R7V_STEP(R7V_PROC(r, glVertex3f)(1, 2, 3));
const Step kEnableLighting = R7V_STEP(R7V_PROC(r, glEnable)(glenum::LIGHTING));
const Step kLoadIdentity = R7V_STEP(R7V_PROC(r, glLoadIdentity)());
const Step kGetVendor = R7V_STEP(R7V_PROC(r, glGetString)(glenum::VENDOR));
const Step kDrawArrays = R7V_STEP(R7V_PROC(r, glDrawArrays)(glenum::TRIANGLES, 0, 3));
const Step kAccumAdd = R7V_STEP(R7V_PROC(r, glAccum)(glenum::ADD, 0.5f));
const Step kAccumBadOp = R7V_STEP(R7V_PROC(r, glAccum)(0x105, 1.0f));
const Step kMaterial =
    R7V_STEP(const GLfloat v[4] = {1, 0, 0, 1}; R7V_PROC(r, glMaterialfv)(glenum::FRONT, glenum::AMBIENT, v));
const Step kGetError = R7V_STEP(errors.push_back(R7V_PROC(r, glGetError)()));
#undef R7V_STEP

struct SequenceRow {
    const char* row;
    GLint accumBits;
    bool incompleteFramebuffer;
    std::vector<Step> steps;
    // A named deviation: the errors this driver records where they differ
    // from OSMesa's (empty: the same as OSMesa's).
    std::vector<GLenum> deviation = {};
};

// An OSMesa context current on this thread, 16x16 RGBA.
class PeerContext {
public:
    explicit PeerContext(GLint iAccumBits) : m_aucBuffer(16 * 16 * 4), m_oContext(OSMESA_RGBA, 16, 0, iAccumBits) {
        m_bCurrent = m_oContext.MakeCurrent(m_aucBuffer.data(), GL_UNSIGNED_BYTE, 16, 16);
    }
    bool Current() const { return m_bCurrent; }

private:
    std::vector<unsigned char> m_aucBuffer;
    mesapeer::MesaContext m_oContext;
    bool m_bCurrent = false;
};

std::vector<GLenum> RunSteps(Resolver r, const std::vector<Step>& steps) {
    std::vector<GLenum> errors;
    for (Step step : steps) step(r, errors);
    return errors;
}

TEST_F(OSMesaPeerTest, ErrorSequencesEqualOSMesas) {
    const SequenceRow rows[] = {
        {"refused commands inside a primitive",
         0,
         false,
         {kBeginTriangles, kEnableLighting, kLoadIdentity, kGetError, kVertex, kEnd, kGetError, kGetError}},
        {"glGetString inside a primitive", 0, false, {kBeginTriangles, kGetVendor, kEnd, kGetError, kGetError}},
        {"a material inside a primitive is allowed", 0, false, {kBeginTriangles, kMaterial, kVertex, kEnd, kGetError}},
        {"nested glBegin", 0, false, {kBeginTriangles, kBeginTriangles, kEnd, kGetError, kGetError}},
        {"glEnd without glBegin", 0, false, {kEnd, kGetError, kGetError}},
        {"glBegin with a bad mode", 0, false, {kBeginBadMode, kGetError, kVertex, kEnd, kGetError, kGetError}},
        {"glAccum without an accumulation buffer", 0, false, {kAccumAdd, kGetError, kGetError}},
        {"glAccum with a bad operation", 16, false, {kAccumBadOp, kGetError, kAccumAdd, kGetError}},
        {"draws on an incomplete framebuffer",
         0,
         true,
         {kBeginTriangles, kVertex, kEnd, kGetError, kGetError, kDrawArrays, kGetError, kGetError}},
    };
    for (const SequenceRow& oRow : rows) {
        std::vector<GLenum> theirs, ours;
        OnNewThread([&] {
            PeerContext oPeer(oRow.accumBits);
            ASSERT_TRUE(oPeer.Current()) << oRow.row;
            if (oRow.incompleteFramebuffer) {
                GLuint uiFramebuffer = 0;
                R7V_PROC(PeerProc, glGenFramebuffersEXT)(1, &uiFramebuffer);
                R7V_PROC(PeerProc, glBindFramebufferEXT)(glenum::FRAMEBUFFER_EXT, uiFramebuffer);
            }
            theirs = RunSteps(PeerProc, oRow.steps);
        });
        OnNewThread([&] {
            TestContext oContext(oRow.accumBits != 0 ? kFormatWithAccum : kFormatWithoutAccum);
            ASSERT_TRUE(oContext.MakeCurrent());
            if (oRow.incompleteFramebuffer) {
                BindIncompleteFramebuffer(oContext.Exec());
            }
            ours = RunSteps(OurProc, oRow.steps);
            oContext.Release();
        });
        if (oRow.deviation.empty()) {
            EXPECT_EQ(ours, theirs) << oRow.row;
        } else {
            EXPECT_NE(theirs, oRow.deviation) << oRow.row << ": OSMesa differs";
            EXPECT_EQ(ours, oRow.deviation) << oRow.row;
        }
    }
}

// glGetString of a name it does not know: OSMesa records GL_INVALID_ENUM;
// this driver answers an empty text and records nothing.
TEST_F(OSMesaPeerTest, AnUnknownGetStringNameIsANamedDifference) {
    GLenum eTheirs = 0, eOurs = 0;
    const GLubyte* pucTheirs = nullptr;
    const GLubyte* pucOurs = nullptr;
    OnNewThread([&] {
        PeerContext oPeer(0);
        ASSERT_TRUE(oPeer.Current());
        pucTheirs = R7V_PROC(PeerProc, glGetString)(0x1F04);
        eTheirs = R7V_PROC(PeerProc, glGetError)();
    });
    OnNewThread([&] {
        TestContext oContext;
        ASSERT_TRUE(oContext.MakeCurrent());
        pucOurs = R7V_PROC(OurProc, glGetString)(0x1F04);
        eOurs = R7V_PROC(OurProc, glGetError)();
        oContext.Release();
    });
    EXPECT_EQ(pucTheirs, nullptr);
    EXPECT_EQ(eTheirs, glenum::INVALID_ENUM);
    ASSERT_NE(pucOurs, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(pucOurs), "");
    EXPECT_EQ(eOurs, glenum::NO_ERROR);
}

// GL_ATI_separate_stencil's glStencilFuncSeparateATI (front function, back
// function, reference, mask) sets both faces as OSMesa does; an invalid
// function records GL_INVALID_ENUM and changes neither face.
TEST_F(OSMesaPeerTest, SeparateStencilFunctionsOfTheAtiFormSetBothFacesAsOSMesa) {
    using StencilFuncSeparateAti = void (*)(GLenum, GLenum, GLint, GLuint);
    // Each call, then the error and both faces' function and value mask (the
    // peer's context has no stencil buffer, so it clamps every reference to 0).
    const auto run = [](StencilFuncSeparateAti pfnAti, Resolver r) {
        std::vector<GLint> out;
        const GLenum calls[][2] = {{0x0201, 0x0206}, {0x1234, 0x0203}, {0x0207, 0x0100}, {0x0202, 0x0202}};
        GLint iRef = 3;
        for (const auto& c : calls) {
            pfnAti(c[0], c[1], iRef, 0x0Fu + static_cast<GLuint>(iRef));
            ++iRef;
            out.push_back(static_cast<GLint>(R7V_PROC(r, glGetError)()));
            for (GLenum pname : {0x0B92u, 0x0B93u, 0x8800u, 0x8CA4u}) {
                GLint v = -1;
                R7V_PROC(r, glGetIntegerv)(pname, &v);
                out.push_back(v);
            }
        }
        return out;
    };
    std::vector<GLint> theirs, ours;
    OnNewThread([&] {
        PeerContext oPeer(0);
        ASSERT_TRUE(oPeer.Current());
        auto pfn = reinterpret_cast<StencilFuncSeparateAti>(OSMesaGetProcAddress("glStencilFuncSeparateATI"));
        ASSERT_NE(pfn, nullptr);
        theirs = run(pfn, PeerProc);
    });
    OnNewThread([&] {
        ExtensionRegistry::Instance()->Populate(FullCaps(), 1, 1);
        TestContext oContext;
        ASSERT_TRUE(oContext.MakeCurrent());
        auto pfn = reinterpret_cast<StencilFuncSeparateAti>(r7vGLGetProcAddress("glStencilFuncSeparateATI"));
        ASSERT_NE(pfn, nullptr);
        ours = run(pfn, OurProc);
        oContext.Release();
    });
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(theirs.size(), 20u);
}

}  // namespace
}  // namespace gltest
