// The entry points: which slot, draw-table entry or sink entry each reaches,
// and the conversions they make on the way.
#include <cmath>

#include "GLDispatchSupport.h"

namespace gltest {
namespace {

class EntryPointTest : public GLDispatchTest {
protected:
    void SetUp() override {
        GLDispatchTest::SetUp();
        m_poThread = std::make_unique<RecordingThread>();
    }
    void TearDown() override {
        m_poThread.reset();
        GLDispatchTest::TearDown();
    }
    RecordingCommands& Commands() { return m_poThread->commands; }
    RecordingDrawTable& Draw() { return m_poThread->draw; }
    RecordingSink& Sink() { return m_poThread->sink; }
    // The calls the command set saw, glIsEnabled's asking for the override left out.
    std::vector<RecordedCall> SlotCalls() {
        std::vector<RecordedCall> calls;
        for (const RecordedCall& oCall : Commands().calls)
            if (oCall.index != 172) calls.push_back(oCall);
        return calls;
    }
    std::unique_ptr<RecordingThread> m_poThread;
};

using Calls = std::vector<RecordedCall>;

TEST_F(EntryPointTest, WindowSpaceValuesAreHalvedWhileThePixelScaleOverrideIsOn) {
    Commands().scaleOverride = true;
    GLEntry::glViewport(-3, 5, 7, 9);
    GLEntry::glWindowPos3f(3.0f, 5.0f, 7.0f);
    GLEntry::glWindowPos2i(-3, 3);
    const GLshort asPosition[2] = {-5, 9};
    GLEntry::glWindowPos2sv(asPosition);
    const GLdouble adPosition[3] = {3.0, -1.0, 0.75};
    GLEntry::glWindowPos3dv(adPosition);
    EXPECT_EQ(
        SlotCalls(),
        (Calls{
            {157, {-1, 2, 3, 4}}, {239, {1.5, 2.5, 7.0}}, {233, {-1, 1}}, {236, {-2, 4}}, {238, {1.5, -0.5, 0.75}}}));
    EXPECT_EQ(asPosition[0], -5) << "the caller's array is not changed";
    // Each asked slot 172 for the override first.
    EXPECT_EQ(Commands().calls.front(), (RecordedCall{172, {glenum::PIXEL_SCALE_OVERRIDE_QEL}}));
    EXPECT_EQ(Commands().calls.size(), 10u);

    Commands().calls.clear();
    Commands().scaleOverride = false;
    GLEntry::glScissor(-3, 5, 7, 9);
    GLEntry::glWindowPos2sv(asPosition);
    EXPECT_EQ(SlotCalls(), (Calls{{48, {-3, 5, 7, 9}}, {236, {-5, 9}}}));
}

TEST_F(EntryPointTest, FurtherNamesReachTheirSlotConverted) {
    GLEntry::glPointParameteri(glenum::POINT_SIZE_MIN, 5);
    const GLint aiMin[3] = {4, 100, 100};
    GLEntry::glPointParameteriv(glenum::POINT_SIZE_MIN, aiMin);
    const GLint aiAttenuation[3] = {1, 2, 3};
    GLEntry::glPointParameteriv(glenum::POINT_DISTANCE_ATTENUATION, aiAttenuation);
    GLEntry::glUniform3i(7, 10, 20, 30);
    GLEntry::glUniform1f(2, 0.5f);
    GLEntry::glUniform4f(3, 1, 2, 3, 4);
    GLEntry::glFragProcAlphaOp1QEL(1, 2, 3);
    GLEntry::glFragProcRGBAOp2QEL(1, 2, 3, 4);
    GLEntry::glTexAddressOp1QEL(1, 2);
    GLEntry::glTexAddressOp2QEL(1, 2, 3);
    GLEntry::glSelectTextureSGIS(0x835F);
    GLuint uiResult = 0;
    GLEntry::glGetQueryObjectuiv(9, 0x8866, &uiResult);
    constexpr double P = glenum::UNUSED_OPERAND_QEL;
    EXPECT_EQ(Commands().calls, (Calls{{290, {glenum::POINT_SIZE_MIN, 5.0}},
                                       {291, {glenum::POINT_SIZE_MIN, 4.0}},
                                       {291, {glenum::POINT_DISTANCE_ATTENUATION, 1.0, 2.0, 3.0}},
                                       {324, {7, 1, 10, 20, 30}},
                                       {318, {2, 1, 0.5}},
                                       {321, {3, 1, 1, 2, 3, 4}},
                                       {259, {1, 2, 3, P, P}},
                                       {261, {1, 2, 3, 4, P}},
                                       {280, {1, 2, P, P, P}},
                                       {280, {1, 2, 3, P, P}},
                                       {49, {0x835F}},
                                       {299, {9, 0x8866}}}));
    EXPECT_EQ(uiResult, 77u);
}

TEST_F(EntryPointTest, DrawingCommandsReachTheirEntryOfTheLiveTable) {
    GLEntry::glBegin(glenum::TRIANGLES);
    GLEntry::glVertex3f(1, 2, 3);
    GLEntry::glVertex2s(-7, 8);
    GLEntry::glEvalCoord1d(0.1);
    const GLdouble adUV[2] = {0.1, 0.2};
    GLEntry::glEvalCoord2dv(adUV);
    GLEntry::glEvalCoord2f(0.25f, 0.75f);
    GLEntry::glRects(-1, 2, -3, 4);
    const GLfloat afA[2] = {1, 2}, afB[2] = {3, 4};
    GLEntry::glRectfv(afA, afB);
    GLEntry::glDrawRangeElements(glenum::TRIANGLES, 0, 5, 6, glenum::UNSIGNED_SHORT, nullptr);
    GLEntry::glDrawArrays(glenum::LINES, 2, 4);
    GLEntry::glEnd();
    const double f01 = static_cast<GLfloat>(0.1), f02 = static_cast<GLfloat>(0.2);
    EXPECT_EQ(Draw().calls, (Calls{{0, {glenum::TRIANGLES}},
                                   {31, {1, 2, 3}},
                                   {17, {-7, 8}},
                                   {10, {f01}},
                                   {13, {f01, f02}},
                                   {13, {0.25, 0.75}},
                                   {8, {-1, 2, -3, 4}},
                                   {5, {1, 2, 3, 4}},
                                   {43, {glenum::TRIANGLES, 0, 5, 6, glenum::UNSIGNED_SHORT, 0}},
                                   {44, {glenum::LINES, 2, 4}},
                                   {1, {}}}));
}

TEST_F(EntryPointTest, AttributesReachTheirSinkEntry) {
    GLEntry::glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
    const GLubyte aucColour[3] = {1, 2, 255};
    GLEntry::glColor3ubv(aucColour);
    GLEntry::glSecondaryColor3s(-1, 0, 1);
    GLEntry::glNormal3b(-128, 0, 127);
    GLEntry::glEdgeFlag(1);
    GLEntry::glTexCoord2f(0.5f, 0.25f);
    GLEntry::glTexCoord4dv(std::array<GLdouble, 4>{1, 2, 3, 4}.data());
    GLEntry::glMultiTexCoord2f(glenum::TEXTURE0 + 3, 0.5f, 0.25f);
    GLEntry::glMTexCoord2fSGIS(0x8360, 1.0f, 2.0f);
    GLEntry::glMultiTexCoord4f(glenum::TEXTURE0 + 8, 1, 2, 3, 4);
    GLEntry::glMultiTexCoord1s(glenum::TEXTURE0 - 1, 9);
    GLEntry::glMultiTexCoord3iv(glenum::TEXTURE0 + 7, std::array<GLint, 3>{5, 6, 7}.data());
    const double f01 = 0.1f, f02 = 0.2f, f03 = 0.3f, f04 = 0.4f;
    EXPECT_EQ(Sink().calls, (Calls{{22, {f01, f02, f03, f04}},
                                   {9, {1, 2, 255}},
                                   {34, {-1, 0, 1}},
                                   {52, {-128, 0, 127}},
                                   {48, {1}},
                                   {83, {0.5, 0.25}},
                                   {104, {1, 2, 3, 4}},
                                   {211, {0.5, 0.25}},
                                   {179, {1, 2}},
                                   {131, {1, 2, 3, 4}},
                                   {105, {9}},
                                   {105 + 32 * 7 + 21, {5, 6, 7}}}));
}

TEST_F(EntryPointTest, ColourIndicesAndFogCoordinatesAreConvertedByTheEntryPoint) {
    GLEntry::glIndexf(2.9f);
    GLEntry::glIndexd(-2.9);
    GLEntry::glIndexs(-5);
    GLEntry::glIndexub(200);
    const GLdouble dHuge = 1e20;
    GLEntry::glIndexdv(&dHuge);
    GLEntry::glIndexd(NAN);
    GLEntry::glFogCoordd(0.1);
    const GLfloat fFog = 2.5f;
    GLEntry::glFogCoordfv(&fFog);
    EXPECT_EQ(Sink().calls, (Calls{{50, {2}},
                                   {50, {-2}},
                                   {50, {-5}},
                                   {50, {200}},
                                   {50, {INT32_MIN}},
                                   {50, {INT32_MIN}},
                                   {51, {static_cast<GLfloat>(0.1)}},
                                   {51, {2.5}}}));
}

TEST_F(EntryPointTest, GenericAttributeZeroIsAVertex) {
    GLEntry::glVertexAttrib4f(0, 1, 2, 3, 4);
    GLEntry::glVertexAttrib1f(0, 5);
    GLEntry::glVertexAttrib3f(0, 1, 2, 3);
    GLEntry::glVertexAttrib1s(0, 6);
    GLEntry::glVertexAttrib4Nubv(0, std::array<GLubyte, 4>{255, 0, 51, 255}.data());
    GLEntry::glVertexAttrib4Nub(0, 0, 255, 0, 255);
    GLEntry::glVertexAttrib4bv(0, std::array<GLbyte, 4>{-1, 2, -3, 4}.data());
    GLEntry::glVertexAttrib2dv(0, std::array<GLdouble, 2>{7, 8}.data());
    GLEntry::glVertexAttrib4Nsv(0, std::array<GLshort, 4>{32767, -32768, 0, 0}.data());
    const double fSmall = static_cast<GLfloat>(1.0 / 65535.0);
    EXPECT_EQ(Draw().calls, (Calls{{35, {1, 2, 3, 4}},
                                   {19, {5, 0}},
                                   {31, {1, 2, 3}},
                                   {19, {6, 0}},
                                   {35, {1.0, 0.0, static_cast<GLfloat>(0.2), 1.0}},
                                   {35, {0, 1, 0, 1}},
                                   {39, {-1, 2, -3, 4}},
                                   {24, {7, 8}},
                                   {35, {1.0, -1.0, fSmall, fSmall}}}));
    EXPECT_TRUE(Sink().calls.empty());
}

TEST_F(EntryPointTest, GenericAttributesOneToFifteenFillTheMissingComponents) {
    GLEntry::glVertexAttrib3f(2, 1, 2, 3);
    GLEntry::glVertexAttrib1sv(5, std::array<GLshort, 1>{7}.data());
    GLEntry::glVertexAttrib2s(3, 4, 5);
    GLEntry::glVertexAttrib1d(1, 0.1);
    GLEntry::glVertexAttrib4iv(15, std::array<GLint, 4>{1, -2, 3, 16777217}.data());
    GLEntry::glVertexAttrib4Nub(9, 1, 2, 3, 4);
    GLEntry::glVertexAttrib4usv(4, std::array<GLushort, 4>{1, 2, 3, 65535}.data());
    GLEntry::glVertexAttrib4f(16, 1, 2, 3, 4);
    GLEntry::glVertexAttrib4Nusv(99, std::array<GLushort, 4>{1, 2, 3, 4}.data());
    EXPECT_EQ(Sink().calls, (Calls{{62, {2, 1, 2, 3, 1}},
                                   {63, {5, 7, 0, 0, 1}},
                                   {62, {3, 4, 5, 0, 1}},
                                   {62, {1, static_cast<GLfloat>(0.1), 0, 0, 1}},
                                   {62, {15, 1, -2, 3, 16777216}},
                                   {70, {9, 1, 2, 3, 4}},
                                   {65, {4, 1, 2, 3, 65535}}}));
    EXPECT_TRUE(Draw().calls.empty());
}

TEST_F(EntryPointTest, FixedEntryPointsAnswerWithoutACommandSet) {
    GLfloat fX = -1, fY = -1;
    GLEntry::glGetScaleFactorQEL(&fX, &fY);
    EXPECT_EQ(fX, 1.0f);
    EXPECT_EQ(fY, 1.0f);
    WGLICDLink::Instance().m_ucDoubleScale = 1;
    GLEntry::glGetScaleFactorQEL(&fX, &fY);
    EXPECT_EQ(fX, 2.0f);
    EXPECT_EQ(fY, 2.0f);
    GLEntry::glGetScaleFactorQEL(nullptr, nullptr);
    EXPECT_EQ(GLEntry::glInitValidBackBufferHintAutodesk(), 1);
    GLboolean aucResident[2] = {7, 7};
    const GLuint auiTextures[2] = {1, 2};
    EXPECT_EQ(GLEntry::glAreTexturesResident(2, auiTextures, aucResident), 0) << "no context";
    EXPECT_EQ(aucResident[0] + aucResident[1], 14);
    GLEntry::glIgnored339();
    GLEntry::glIgnoredExport2();
    EXPECT_TRUE(Commands().calls.empty() && Draw().calls.empty() && Sink().calls.empty());
}

TEST_F(EntryPointTest, CommandsTakeTheLiveSetOfTheMomentTheyAreCalled) {
    RecordingCommands oOther;
    GLEntry::glMatrixMode(0x1700);
    ThreadCurrentRecord()->commands = &oOther;
    GLEntry::glMatrixMode(0x1701);
    EXPECT_EQ(Commands().calls, (Calls{{0, {0x1700}}}));
    EXPECT_EQ(oOther.calls, (Calls{{0, {0x1701}}}));
}

}  // namespace
}  // namespace gltest
