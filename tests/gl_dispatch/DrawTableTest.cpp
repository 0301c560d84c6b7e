// The draw tables: the do-nothing and refusing tables, the flushing
// forwarder and the hardware path's front with its deferred validation.
#include <string.h>

#include "Common/ICD/GL/Lists/GeometryBatch.h"
#include "GLDispatchSupport.h"

namespace gltest {
namespace {

using Calls = std::vector<NeighbourCall>;

class DrawTableTest : public GLContextTest {
protected:
    VertexPath* Hardware() { return Device()->GetVertexPath(); }
    void DrawTriangle() {
        GLEntry::glBegin(glenum::TRIANGLES);
        for (int i = 0; i < 3; ++i) GLEntry::glVertex3f(static_cast<GLfloat>(i), 0, 0);
        GLEntry::glEnd();
    }
    void BindIncompleteFramebuffer() { gltest::BindIncompleteFramebuffer(Exec()); }
};

// The prepare step of the hardware front, in order.
const Calls kPrepare = {NeighbourCall::PathFlush,
                        NeighbourCall::UpdateChangedFlags,
                        NeighbourCall::CheckUnitEnableChange,
                        NeighbourCall::ValidateAndEmitState,
                        NeighbourCall::EmitFixedFunctionVertexState,
                        NeighbourCall::EmitPrograms,
                        NeighbourCall::EmitProgramConstants,
                        NeighbourCall::PathValidate};

TEST_F(DrawTableTest, TheFirstDrawAfterAPathSwitchPreparesAndRevalidatesTheSink) {
    GLAttribSink& oSink = m_poContext->Get()->m_oAttribSink;
    oSink.ResetForGenericPath();  // a mode only revalidation leaves
    const MUINT32 uiFormatsBefore = Hardware()->m_uiFormatUpdates;
    GLEntry::glBegin(glenum::TRIANGLES);
    EXPECT_EQ(NeighbourCalls(), kPrepare);
    EXPECT_EQ(oSink.m_ucRevalidate, 0);
    EXPECT_EQ(oSink.ColorModeInstalled(), kColorModeRgb) << "revalidated";
    EXPECT_EQ(Hardware()->m_uiFormatUpdates - uiFormatsBefore, 9u) << "colour and eight units published";
    EXPECT_EQ(Record()->drawTable, Hardware());
    EXPECT_EQ(Exec().m_uiDirtyA, 0u);
    EXPECT_EQ(Exec().m_ucJournalValid, 1);
    // The first glVertex3f widens the position to XYZ, which resets the
    // record's draw entry: the next vertex prepares once more.
    ClearNeighbourCalls();
    for (int i = 0; i < 3; ++i) GLEntry::glVertex3f(static_cast<GLfloat>(i), 0, 0);
    GLEntry::glEnd();
    EXPECT_EQ(NeighbourCalls(), kPrepare);
    EXPECT_EQ(Hardware()->m_uiPositionMode, kPositionXYZ);
    EXPECT_EQ(Hardware()->m_uiVertices, 3u);
    EXPECT_EQ(Record()->drawTable, Hardware());
}

TEST_F(DrawTableTest, OnePreparePerRunOfDraws) {
    DrawTriangle();
    ClearNeighbourCalls();
    DrawTriangle();
    GLEntry::glDrawArrays(glenum::TRIANGLES, 0, 3);
    EXPECT_EQ(NeighbourCalls(), Calls{}) << "the path is live: no check, no emission";
    Record()->ResetDrawEntry();  // a state change
    DrawTriangle();
    GLEntry::glDrawArrays(glenum::TRIANGLES, 0, 3);
    EXPECT_EQ(NeighbourCalls(), kPrepare);
    EXPECT_EQ(Hardware()->m_uiVertices, 9u);
    EXPECT_EQ(Hardware()->m_uiDraws, 2u);
}

TEST_F(DrawTableTest, AnIncompleteFramebufferDropsEveryDraw) {
    BindIncompleteFramebuffer();
    GLEntry::glBegin(glenum::TRIANGLES);
    GLEntry::glVertex3f(1, 2, 3);
    GLEntry::glDrawArrays(glenum::TRIANGLES, 0, 3);
    EXPECT_EQ(NeighbourCalls(), Calls{});
    EXPECT_FALSE(Hardware()->InBeginEnd());
    EXPECT_EQ(Hardware()->m_uiVertices + Hardware()->m_uiDraws, 0u);
    EXPECT_EQ(Record()->drawTable, Device()->GetHwDrawFront());
    EXPECT_EQ(GLEntry::glGetError(), glenum::INVALID_FRAMEBUFFER_OPERATION);
    EXPECT_EQ(GLEntry::glGetError(), glenum::NO_ERROR);
    GLEntry::glDrawArrays(glenum::TRIANGLES, 0, 3);
    EXPECT_EQ(GLEntry::glGetError(), glenum::INVALID_FRAMEBUFFER_OPERATION) << "recorded anew";

    Exec().m_oErrorRecord.Record(glenum::INVALID_ENUM);
    GLEntry::glDrawArrays(glenum::TRIANGLES, 0, 3);
    EXPECT_EQ(GLEntry::glGetError(), glenum::INVALID_ENUM) << "a pending error wins";

    Exec().Framebuffer().m_ucComplete = 1;
    DrawTriangle();
    EXPECT_EQ(Hardware()->m_uiVertices, 3u);
}

TEST_F(DrawTableTest, TheWindowFramebufferIsNeverChecked) {
    Exec().Framebuffer().m_ucComplete = 0;
    Exec().Framebuffer().m_uiFlags = FramebufferState::kChanged;
    DrawTriangle();
    EXPECT_EQ(Hardware()->m_uiVertices, 3u);
    EXPECT_EQ(GLEntry::glGetError(), glenum::NO_ERROR);
}

TEST_F(DrawTableTest, SelectionModeSwitchesToTheSoftwarePathAndBack) {
    DrawTriangle();
    Exec().RenderMode().m_eRenderMode = glenum::SELECT;
    Exec().m_uiDirtyA |= kDirtyRenderMode;
    Record()->ResetDrawEntry();
    ClearNeighbourCalls();
    GLEntry::glBegin(glenum::TRIANGLES);
    GLDrawTable* poSoftware = Device()->GetSoftwareVertexPath();
    EXPECT_TRUE(poSoftware->InBeginEnd()) << "the software path carried the glBegin out";
    EXPECT_FALSE(Hardware()->InBeginEnd());
    EXPECT_EQ(Record()->drawTable, poSoftware);
    EXPECT_EQ(Record()->directDrawTable, poSoftware);
    EXPECT_EQ(Record()->checkingDrawTable, Device()->GetGLDrawFront());
    EXPECT_EQ(Record()->commands, &m_poContext->Get()->m_oWrapper);
    EXPECT_TRUE(Exec().IsSoftwareVertexPathActive());
    GLEntry::glEnd();

    Exec().RenderMode().m_eRenderMode = glenum::RENDER;
    Exec().m_uiDirtyA |= kDirtyRenderMode;
    Record()->ResetDrawEntry();
    DrawTriangle();
    EXPECT_EQ(Record()->drawTable, Hardware());
    EXPECT_EQ(Hardware()->m_uiVertices, 6u);
    EXPECT_EQ(GLEntry::glGetError(), glenum::NO_ERROR);
}

TEST_F(DrawTableTest, FrontOperationsAnswerForTheirPath) {
    HwDrawFront* poFront = Device()->GetHwDrawFront();
    GLEntry::glBegin(glenum::POINTS);
    EXPECT_TRUE(poFront->InBeginEnd());
    GLEntry::glEnd();
    EXPECT_FALSE(poFront->InBeginEnd());
    ClearNeighbourCalls();
    poFront->Flush();
    poFront->EmitRenderTargets();
    EXPECT_EQ(NeighbourCalls(), (Calls{NeighbourCall::PathFlush, NeighbourCall::EmitRenderTargets}));
    // A geometry batch of one empty GL_LINES primitive.
    MUINT8 aucCodes[attribslot::kCount];
    memset(aucCodes, attribslot::kAbsent, sizeof aucCodes);
    aucCodes[attribslot::kPosition] = 3;
    const GeometryGroup oGroup{aucCodes, glenum::LINES, 0, 1, 0, 0};
    std::vector<MUINT64> storage(GeometryBatch::NodeBytes(oGroup, false) / 8 + 1);
    MUINT8* pucWrite = reinterpret_cast<MUINT8*>(storage.data());
    GeometryBatch* poBatch = GeometryBatch::Create(oGroup, &pucWrite, false, DlOpGeometryBatch);
    Record()->ResetDrawEntry();
    GLEntry::glGetError();
    Record()->drawTable->ExecuteListNode(reinterpret_cast<const MUINT32*>(poBatch));
    EXPECT_EQ(poFront->modeWord, glenum::LINES) << "the batch's first mode";
    EXPECT_EQ(Hardware()->m_uiDraws, 1u) << "the node went on to the path";
    poBatch->OnListReleased();
}

TEST_F(DrawTableTest, TheNullTablesIgnoreEverything) {
    for (GLDrawTable* poTable : {static_cast<GLDrawTable*>(NoContextDrawTable::Instance()),
                                 static_cast<GLDrawTable*>(Device()->GetDeviceNullDrawTable())}) {
        Record()->drawTable = poTable;
        DrawTriangle();
        GLEntry::glRectf(0, 0, 1, 1);
        GLEntry::glDrawArrays(glenum::TRIANGLES, 0, 3);
        EXPECT_FALSE(poTable->InBeginEnd());
        EXPECT_EQ(poTable->modeWord, 255u);
    }
    EXPECT_EQ(Device()->GetDeviceNullDrawTable()->apiExec, &Exec());
    EXPECT_EQ(NeighbourCalls(), Calls{});
    EXPECT_EQ(Hardware()->m_uiVertices + Hardware()->m_uiDraws, 0u);
    EXPECT_EQ(GLEntry::glGetError(), glenum::NO_ERROR);
}

TEST_F(DrawTableTest, WhileAFragmentShaderIsRecordedEveryDrawIsRefused) {
    RecordingCommands oRecordingSet;
    RecordingSink oRecordingSink;
    GLCurrentRecord* r = Record();
    r->directDrawTable->Flush();
    PushAttribSink(r, &oRecordingSet, Device()->GetInvalidOperationDrawTable(), &oRecordingSink);
    DrawTriangle();
    GLEntry::glDrawArrays(glenum::TRIANGLES, 0, 3);
    EXPECT_FALSE(r->drawTable->InBeginEnd()) << "a refused glBegin opens nothing";
    EXPECT_EQ(Device()->GetInvalidOperationDrawTable()->modeWord, 255u);
    EXPECT_EQ(Hardware()->m_uiVertices + Hardware()->m_uiDraws, 0u);
    EXPECT_EQ(Exec().m_oErrorRecord.Take(), glenum::INVALID_OPERATION);
    EXPECT_EQ(Exec().m_oErrorRecord.Take(), glenum::NO_ERROR);
    PopAttribSink(r);
    DrawTriangle();
    EXPECT_EQ(Hardware()->m_uiVertices, 3u);
    EXPECT_EQ(GLEntry::glGetError(), glenum::NO_ERROR);
}

TEST_F(DrawTableTest, TheForwarderHandsOverOnceThenThePathDrawsDirectly) {
    DrawTriangle();
    GLCallForwarder* poForwarder = Device()->GetCallForwarder();
    Record()->drawTable = poForwarder;
    ClearNeighbourCalls();
    const GLfloat afVertex[3] = {1, 2, 3};
    GLEntry::glBegin(glenum::POINTS);
    EXPECT_EQ(NeighbourCalls(), (Calls{NeighbourCall::PathFlush, NeighbourCall::ValidateAndEmitState,
                                       NeighbourCall::EmitFixedFunctionVertexState, NeighbourCall::PathValidate}));
    EXPECT_EQ(Record()->drawTable, Hardware());
    EXPECT_TRUE(poForwarder->InBeginEnd()) << "answers for the path";
    ClearNeighbourCalls();
    GLEntry::glVertex3fv(afVertex);
    GLEntry::glVertex3fv(afVertex);
    GLEntry::glEnd();
    EXPECT_EQ(NeighbourCalls(), Calls{});
    EXPECT_EQ(Hardware()->m_uiVertices, 5u);

    // glAccum and glDrawRangeElements are handed on like every other entry.
    Record()->drawTable = poForwarder;
    GLEntry::glDrawRangeElements(glenum::TRIANGLES, 0, 2, 3, glenum::UNSIGNED_SHORT, nullptr);
    EXPECT_EQ(Hardware()->m_uiDraws, 1u);
}

}  // namespace
}  // namespace gltest
