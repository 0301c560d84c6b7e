// glGetString and the entry points that work on the thread's context itself.
#include <cstring>

#include "GLDispatchSupport.h"

namespace gltest {
namespace {

std::string Text(const GLubyte* pucText) { return pucText ? reinterpret_cast<const char*>(pucText) : "(null)"; }

struct TextRow {
    const char* row;
    AdapterCaps caps;
    const char* vendor;
    const char* shadingLanguage;
};

AdapterCaps WithVendorStyle(AdapterCaps oCaps, MUINT8 ucStyle) {
    oCaps.vendorStyle = ucStyle;
    return oCaps;
}

class GetStringTest : public GLDispatchTest {};

TEST_F(GetStringTest, TextsFollowTheCapabilityRow) {
    const TextRow rows[] = {
        {"level 6", FullCaps(), "Tolvan Graphics Inc ", "1.10 Tolvan GLSL compiler "},
        {"level 7",
         [] {
             AdapterCaps c = FullCaps();
             c.featureLevel = 7;
             return c;
         }(),
         "Tolvan Graphics Inc ", "1.10 Tolvan GLSL compiler "},
        {"level 5", Level5Caps(), "Tolvan Graphics Inc ", " "},
        {"vendor style 0", WithVendorStyle(FullCaps(), 0), "Tolvan Graphics Inc. ", "1.10 Tolvan GLSL compiler "},
        {"not valid", InvalidCaps(), "Tolvan Graphics Inc. ", " "},
    };
    TestContext oContext;
    ASSERT_TRUE(oContext.MakeCurrent());
    for (const TextRow& oRow : rows) {
        WGLICDLink::Instance().m_oPrimaryCaps = oRow.caps;
        EXPECT_EQ(Text(GLEntry::glGetString(glenum::VENDOR)), oRow.vendor) << oRow.row;
        EXPECT_EQ(Text(GLEntry::glGetString(glenum::SHADING_LANGUAGE_VERSION)), oRow.shadingLanguage) << oRow.row;
        EXPECT_EQ(Text(GLEntry::glGetString(glenum::RENDERER)), "Tolvan ICD for Vantrel ") << oRow.row;
        EXPECT_EQ(Text(GLEntry::glGetString(glenum::VERSION)), "2.0 ") << oRow.row;
    }
    EXPECT_EQ(std::strlen("1.10 Tolvan GLSL compiler "), 26u);
    EXPECT_EQ(GLEntry::glGetError(), glenum::NO_ERROR);
}

TEST_F(GetStringTest, OtherNamesAnswerTheirOwnersStringsOrNothing) {
    TestContext oContext;
    ASSERT_TRUE(oContext.MakeCurrent());
    EXPECT_EQ(Text(GLEntry::glGetString(0x1F04)), "");
    EXPECT_EQ(GLEntry::glGetError(), glenum::NO_ERROR) << "an unknown name is no error";
    // The assembly-program state's own string, empty before any load.
    EXPECT_EQ(GLEntry::glGetString(glenum::PROGRAM_ERROR_STRING_ARB),
              reinterpret_cast<const GLubyte*>(oContext.Exec().ArbProgram().ErrorCString()));
    EXPECT_EQ(Text(GLEntry::glGetString(glenum::PROGRAM_ERROR_STRING_ARB)), "");
    EXPECT_EQ(reinterpret_cast<const char*>(GLEntry::glGetString(glenum::EXTENSIONS)),
              ExtensionRegistry::Instance()->GetExtensionString());
}

TEST_F(GetStringTest, InsideAPrimitiveTheAnswerIsEmptyAndAnErrorIsRecorded) {
    TestContext oContext;
    ASSERT_TRUE(oContext.MakeCurrent());
    GLEntry::glBegin(glenum::POINTS);
    EXPECT_EQ(Text(GLEntry::glGetString(glenum::VENDOR)), "");
    GLEntry::glEnd();
    EXPECT_EQ(GLEntry::glGetError(), glenum::INVALID_OPERATION);
}

TEST_F(GetStringTest, WithoutAContextTheAnswerIsNull) {
    EXPECT_EQ(GLEntry::glGetString(glenum::VENDOR), nullptr);
    EXPECT_EQ(GLEntry::glGetString(glenum::EXTENSIONS), nullptr);
}

TEST_F(GetStringTest, BeforeTheRegistryIsFilledTheExtensionsAreEmpty) {
    ExtensionRegistry::DestroyInstance();
    TestContext oContext;
    ASSERT_TRUE(oContext.MakeCurrent());
    EXPECT_EQ(Text(GLEntry::glGetString(glenum::EXTENSIONS)), "");
    EXPECT_NE(ExtensionRegistry::Instance(), nullptr) << "created on the spot";
}

// ---- glFlush, glFinish ---------------------------------------------------------

MUINT32 CountDrawableCallback(void* pvCount) { return ++*static_cast<MUINT32*>(pvCount); }

class FlushTest : public GLContextTest {
protected:
    void SetUp() override {
        GLContextTest::SetUp();
        Context()->m_pfnDrawableCallback = CountDrawableCallback;
        Context()->m_pvDrawableCallbackArgument = &m_uiShown;
    }
    void DrawTo(GLenum eBuffer) { Exec().DrawBuffer().windowDrawBuffers[0] = eBuffer; }

    MUINT32 m_uiShown = 0;
};

using Calls = std::vector<NeighbourCall>;

TEST_F(FlushTest, FlushToTheBackBufferDoesNothing) {
    DrawTo(glenum::BACK);
    GLEntry::glFlush();
    EXPECT_EQ(NeighbourCalls(), Calls{});
    EXPECT_EQ(m_uiShown, 0u);
}

TEST_F(FlushTest, FlushToAFrontBufferSubmitsAndShowsIt) {
    for (GLenum eFront : {glenum::FRONT_LEFT, glenum::FRONT_RIGHT, glenum::FRONT, glenum::LEFT, glenum::RIGHT,
                          glenum::FRONT_AND_BACK}) {
        DrawTo(eFront);
        ClearNeighbourCalls();
        GLEntry::glFlush();
        EXPECT_EQ(NeighbourCalls(), (Calls{NeighbourCall::PathFlush, NeighbourCall::DeviceFlush})) << eFront;
    }
    EXPECT_EQ(m_uiShown, 6u);
}

TEST_F(FlushTest, FinishAlwaysSubmitsAndShowsOnlyAFrontBuffer) {
    DrawTo(glenum::BACK);
    GLEntry::glFinish();
    EXPECT_EQ(NeighbourCalls(), (Calls{NeighbourCall::PathFlush, NeighbourCall::DeviceFlush}));
    EXPECT_EQ(m_uiShown, 0u);
    DrawTo(glenum::FRONT);
    GLEntry::glFinish();
    EXPECT_EQ(m_uiShown, 1u);
}

TEST_F(FlushTest, InsideAPrimitiveFinishRecordsAnErrorYetShowsTheFront) {
    DrawTo(glenum::FRONT);
    GLEntry::glBegin(glenum::LINES);
    ClearNeighbourCalls();
    GLEntry::glFinish();
    GLEntry::glFlush();
    EXPECT_EQ(NeighbourCalls(), Calls{}) << "nothing submitted";
    EXPECT_EQ(m_uiShown, 2u);
    GLEntry::glEnd();
    EXPECT_EQ(GLEntry::glGetError(), glenum::INVALID_OPERATION);
}

TEST_F(FlushTest, TheOsLayersFlushIfDrawingToFrontHonoursTheForceFlag) {
    DrawTo(glenum::BACK);
    Context()->FlushIfDrawingToFront(false);
    EXPECT_EQ(NeighbourCalls(), Calls{});
    Context()->FlushIfDrawingToFront(true);
    EXPECT_EQ(NeighbourCalls(), (Calls{NeighbourCall::PathFlush, NeighbourCall::DeviceFlush}));
}

// ---- glAccum, glReadPixels and the vendor entry points ---------------------------

class AccumTest : public GLDispatchTest {};

TEST_F(AccumTest, WithoutAnAccumulationBufferEveryOperationIsInvalid) {
    TestContext oContext(kFormatWithoutAccum);
    ASSERT_TRUE(oContext.MakeCurrent());
    GLEntry::glAccum(glenum::ADD, 0.5f);
    EXPECT_EQ(GLEntry::glGetError(), glenum::INVALID_OPERATION);
    GLEntry::glAccum(0x105, 1.0f);
    EXPECT_EQ(GLEntry::glGetError(), glenum::INVALID_OPERATION) << "the buffer is checked before the operation";
}

TEST_F(AccumTest, AnUnknownOperationIsAnInvalidEnum) {
    TestContext oContext(kFormatWithAccum);
    ASSERT_TRUE(oContext.MakeCurrent());
    ClearNeighbourCalls();
    GLEntry::glAccum(0x105, 1.0f);
    EXPECT_EQ(GLEntry::glGetError(), glenum::INVALID_ENUM);
    EXPECT_EQ(NeighbourCalls(), Calls{});
}

TEST_F(AccumTest, TheHardwarePathCarriesItOutWhateverTheRenderModeAndFramebuffer) {
    TestContext oContext(kFormatWithAccum);
    ASSERT_TRUE(oContext.MakeCurrent());
    GLApiExec& oExec = oContext.Exec();
    oExec.RenderMode().m_eRenderMode = glenum::SELECT;
    oExec.m_uiDirtyA |= kDirtyRenderMode;
    GLEntry::glBegin(glenum::POINTS);
    GLEntry::glEnd();
    ASSERT_EQ(oContext.Record()->directDrawTable, oContext.Device()->GetSoftwareVertexPath());

    BindIncompleteFramebuffer(oExec);
    ClearNeighbourCalls();
    GLEntry::glAccum(glenum::ACCUM, 0.25f);
    EXPECT_EQ(oContext.Record()->directDrawTable, oContext.Device()->GetVertexPath());
    EXPECT_EQ(oContext.Record()->drawTable, oContext.Device()->GetHwDrawFront());
    EXPECT_EQ(NeighbourCalls(), (Calls{NeighbourCall::PathFlush, NeighbourCall::PathActivate, NeighbourCall::PathFlush,
                                       NeighbourCall::PathAccum}));
    EXPECT_EQ(GLEntry::glGetError(), glenum::NO_ERROR);
    EXPECT_EQ(oContext->m_oSelection.m_uiModeBits, kModeBitRenderMode) << "the mode bits are restored";
}

TEST_F(AccumTest, ReadPixelsGoesToThePixelEngineOrNowhere) {
    GLubyte aucPixels[4] = {1, 2, 3, 4};
    GLEntry::glReadPixels(0, 0, 1, 1, 0x1908, glenum::UNSIGNED_BYTE, aucPixels);
    EXPECT_EQ(NeighbourCalls(), Calls{});
    EXPECT_EQ(aucPixels[0] + aucPixels[1] + aucPixels[2] + aucPixels[3], 10);
    TestContext oContext;
    ASSERT_TRUE(oContext.MakeCurrent());
    // Inside a primitive the engine checks the format itself (an entry point
    // refusing the call would record GL_INVALID_OPERATION instead).
    GLEntry::glBegin(glenum::POINTS);
    GLEntry::glReadPixels(0, 0, 1, 1, 0x1234, glenum::UNSIGNED_BYTE, aucPixels);
    GLEntry::glEnd();
    EXPECT_EQ(GLEntry::glGetError(), glenum::INVALID_ENUM) << "not refused inside a primitive";
}

TEST_F(AccumTest, TheBackBufferHintAnswersForTheThreadsContext) {
    EXPECT_EQ(GLEntry::glValidBackBufferHint(), 0) << "no context";
    TestContext oContext;
    ASSERT_TRUE(oContext.MakeCurrent());
    EXPECT_EQ(GLEntry::glValidBackBufferHint(), 1);
    oContext->m_ucBackBufferValid = 0;
    EXPECT_EQ(GLEntry::glValidBackBufferHint(), 0);
    EXPECT_EQ(GLEntry::glValidBackBufferHint(), 1) << "the first answer marked it valid";
    PerDrawableBackBuffers = 0;
    EXPECT_EQ(GLEntry::glValidBackBufferHint(), 0);
    PerDrawableBackBuffers = 1;
}

TEST_F(AccumTest, WithAContextEveryTextureIsResidentAndNothingIsWritten) {
    TestContext oContext;
    ASSERT_TRUE(oContext.MakeCurrent());
    const GLuint auiTextures[2] = {1, 2};
    GLboolean aucResident[2] = {7, 7};
    EXPECT_EQ(GLEntry::glAreTexturesResident(2, auiTextures, aucResident), 1);
    EXPECT_EQ(aucResident[0] + aucResident[1], 14);
}

}  // namespace
}  // namespace gltest
