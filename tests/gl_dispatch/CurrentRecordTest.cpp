// The current-context record: its words through every change of mode, the
// two thread-local keys, and the default record of threads without a context.
#include "GLDispatchSupport.h"

namespace gltest {
namespace {

class CurrentRecordTest : public GLDispatchTest {};

TEST_F(CurrentRecordTest, InitLeavesTheLiveWordsEmptyAndSavesTheGivenTriple) {
    RecordingDrawTable oDraw;
    RecordingCommands oCommands;
    RecordingSink oSink;
    GLCurrentRecord oRecord;
    memset(static_cast<void*>(&oRecord), 0xA5, sizeof(oRecord));
    oRecord.Init(&oDraw, &oCommands, &oSink);
    EXPECT_EQ(oRecord.drawTable, NoContextDrawTable::Instance());
    EXPECT_EQ(oRecord.commands, NullGlCommands::Instance());
    EXPECT_EQ(oRecord.savedDrawTable, &oDraw);
    EXPECT_EQ(oRecord.savedCommands, &oCommands);
    EXPECT_EQ(oRecord.savedSink, &oSink);
    for (void* pvWord :
         {(void*)oRecord.context, (void*)oRecord.homeCommands, (void*)oRecord.hwShadow, (void*)oRecord.baseCommands,
          (void*)oRecord.baseDrawTable, (void*)oRecord.baseSink, (void*)oRecord.insidePrimitiveCommands,
          (void*)oRecord.outsidePrimitiveCommands, (void*)oRecord.directDrawTable, (void*)oRecord.checkingDrawTable})
        EXPECT_EQ(pvWord, nullptr);
    EXPECT_EQ(oRecord.overrideActive, 0);
}

TEST_F(CurrentRecordTest, AContextRecordStartsAtItsFrontAndTakesABufferSetWhenBound) {
    TestContext oContext;
    GLCurrentRecord* poRecord = oContext.Record();
    GlDeviceAggregate* poDevice = oContext.Device();
    EXPECT_EQ(poRecord->context, oContext.Get());
    EXPECT_EQ(poRecord->homeCommands, &oContext.Exec());
    EXPECT_EQ(poRecord->insidePrimitiveCommands, &oContext->m_oWrapper);
    EXPECT_EQ(poRecord->outsidePrimitiveCommands, &oContext.Exec());
    EXPECT_EQ(poRecord->directDrawTable, poDevice->GetVertexPath());
    EXPECT_EQ(poRecord->checkingDrawTable, poDevice->GetHwDrawFront());
    // The path choice reset the record while it was bound nowhere: validation first.
    EXPECT_EQ(poRecord->savedDrawTable, poDevice->GetHwDrawFront());

    ASSERT_TRUE(oContext.MakeCurrent());
    EXPECT_EQ(ThreadCurrentRecord(), poRecord);
    EXPECT_EQ(ThreadAttribSink(), &oContext->m_oAttribSink);
    EXPECT_EQ(poRecord->drawTable, poDevice->GetHwDrawFront());
    EXPECT_EQ(poRecord->commands, &oContext.Exec());
    ASSERT_NE(oContext->m_poBufferSet, nullptr);
    EXPECT_EQ(oContext->m_poBufferSet->m_poOwner, oContext.Get());

    oContext.Release();
    EXPECT_EQ(ThreadCurrentRecord(), &DefaultCurrentRecord);
    EXPECT_EQ(ThreadAttribSink(), &NullAttribSink);
    EXPECT_EQ(oContext->m_poBufferSet->m_poOwner, nullptr) << "the set went back to the pool";
}

TEST_F(CurrentRecordTest, AContextReleasedInsideAPrimitiveResumesInsideIt) {
    TestContext oContext;
    ASSERT_TRUE(oContext.MakeCurrent());
    GLEntry::glBegin(glenum::TRIANGLES);
    ASSERT_EQ(oContext.Record()->commands, &oContext->m_oWrapper);
    oContext.Release();
    EXPECT_EQ(GLEntry::glGetError(), glenum::NO_ERROR) << "no context: nothing recorded, nothing read";

    ASSERT_TRUE(oContext.MakeCurrent());
    EXPECT_EQ(oContext.Record()->commands, &oContext->m_oWrapper);
    GLEntry::glLoadIdentity();
    GLEntry::glEnd();
    EXPECT_EQ(GLEntry::glGetError(), glenum::INVALID_OPERATION);
}

TEST_F(CurrentRecordTest, AStateChangeElsewhereMovesOnlyTheSavedTable) {
    TestContext oContext;
    GLCurrentRecord* poRecord = oContext.Record();
    ASSERT_TRUE(oContext.MakeCurrent());
    GLEntry::glVertex3f(1, 2, 3);  // validates: the path is live
    ASSERT_EQ(poRecord->drawTable, poRecord->directDrawTable);
    oContext.Release();

    poRecord->savedDrawTable = poRecord->directDrawTable;
    OnNewThread([&] {
        poRecord->ResetDrawEntry();  // not this thread's record
    });
    EXPECT_EQ(poRecord->savedDrawTable, poRecord->checkingDrawTable);
    EXPECT_EQ(oContext.Exec().m_ucJournalValid, 1) << "the journal belongs to the thread that holds the context";

    ASSERT_TRUE(oContext.MakeCurrent());
    poRecord->ResetDrawEntry();
    EXPECT_EQ(poRecord->drawTable, poRecord->checkingDrawTable);
    EXPECT_EQ(oContext.Exec().m_ucJournalValid, 0);
}

// Each row: a sequence of mode changes and the words it leaves.
TEST_F(CurrentRecordTest, ModeChangesLeaveTheWordsTheirCallersExpect) {
    TestContext oContext;
    GLCurrentRecord* r = oContext.Record();
    ASSERT_TRUE(oContext.MakeCurrent());
    RecordingCommands oRecordingSet, oCompileSet;
    RecordingDrawTable oRecordingTable, oCompileTable;
    RecordingSink oRecordingSink, oCompileSink;
    GLApi* const poExec = &oContext.Exec();
    GLDrawTable* const poPath = r->directDrawTable;
    AttributeSinkTable* const poSink = ThreadAttribSink();

    // Push then pop: dispatch as before, validation pending.
    GLEntry::glVertex3f(0, 0, 0);
    ASSERT_EQ(r->drawTable, poPath);
    PushAttribSink(r, &oRecordingSet, &oRecordingTable, &oRecordingSink);
    EXPECT_EQ(r->commands, &oRecordingSet);
    EXPECT_EQ(r->drawTable, &oRecordingTable);
    EXPECT_EQ(r->directDrawTable, &oRecordingTable);
    EXPECT_EQ(ThreadAttribSink(), &oRecordingSink);
    PopAttribSink(r);
    EXPECT_EQ(r->commands, poExec);
    EXPECT_EQ(r->directDrawTable, poPath);
    EXPECT_EQ(ThreadAttribSink(), poSink);
    EXPECT_EQ(r->drawTable, r->checkingDrawTable);

    // An override begun while validation is pending keeps the checking table.
    r->BeginCompile(&oCompileSet, &oCompileTable, &oCompileSink);
    EXPECT_EQ(r->overrideActive, 1);
    EXPECT_EQ(r->drawTable, r->checkingDrawTable);
    EXPECT_EQ(r->directDrawTable, &oCompileTable);
    EXPECT_EQ(r->commands, &oCompileSet);
    EXPECT_EQ(ThreadAttribSink(), &oCompileSink);
    EXPECT_EQ(r->baseCommands, poExec) << "the base triple stays";
    // A push during the override changes only the triples.
    PushAttribSink(r, &oRecordingSet, &oRecordingTable, &oRecordingSink);
    EXPECT_EQ(r->commands, &oCompileSet);
    EXPECT_EQ(r->baseCommands, &oRecordingSet);
    PopAttribSink(r);
    r->EndCompile();
    EXPECT_EQ(r->overrideActive, 0);
    EXPECT_EQ(r->commands, poExec);
    EXPECT_EQ(r->directDrawTable, poPath);
    EXPECT_EQ(ThreadAttribSink(), poSink);

    // An end without a begin changes nothing.
    const GLCurrentRecord oBefore = *r;
    r->EndCompile();
    EXPECT_EQ(memcmp(&oBefore, r, sizeof(oBefore)), 0);

    // Compile and execute: glBegin runs through the base table, then the
    // compile set is live again and the inside set becomes the base set.
    GLEntry::glVertex3f(0, 0, 0);
    r->BeginCompile(&oCompileSet, &oCompileTable, &oCompileSink);
    CallDrawEntry<&GLDrawEntries::Begin>(r->baseDrawTable, glenum::TRIANGLES);
    r->SwitchToAlternateSink();
    EXPECT_EQ(r->commands, &oCompileSet);
    EXPECT_EQ(r->baseCommands, &oContext->m_oWrapper);
    r->EndCompile();
    EXPECT_EQ(r->commands, &oContext->m_oWrapper);
    GLEntry::glEnd();
    EXPECT_EQ(r->commands, poExec);
}

TEST_F(CurrentRecordTest, SetDrawTablesDuringAnOverrideKeepsTheOverridesTable) {
    TestContext oContext;
    GLCurrentRecord* r = oContext.Record();
    ASSERT_TRUE(oContext.MakeCurrent());
    RecordingDrawTable oCompileTable, oPath, oFront;
    RecordingCommands oCompileSet;
    RecordingSink oCompileSink;
    r->BeginCompile(&oCompileSet, &oCompileTable, &oCompileSink);
    r->SetDrawTables(&oPath, &oFront);
    EXPECT_EQ(r->baseDrawTable, &oPath);
    EXPECT_EQ(r->checkingDrawTable, &oFront);
    EXPECT_EQ(r->directDrawTable, &oCompileTable);
    EXPECT_EQ(r->drawTable, &oFront);
    r->EndCompile();
    EXPECT_EQ(r->directDrawTable, &oPath);
    EXPECT_EQ(r->drawTable, &oFront) << "validation still pending";
}

TEST_F(CurrentRecordTest, RestoreDefaultDispatchLetsTheHardwarePathsFinish) {
    TestContext oContext;
    GLCurrentRecord* r = oContext.Record();
    ASSERT_TRUE(oContext.MakeCurrent());
    GLEntry::glVertex3f(0, 0, 0);
    ClearNeighbourCalls();
    r->RestoreDefaultDispatch(1);
    EXPECT_EQ(r->drawTable, r->checkingDrawTable);
    EXPECT_EQ(oContext.Exec().m_ucJournalValid, 0);
    EXPECT_EQ(NeighbourCalls(), std::vector<NeighbourCall>{NeighbourCall::FinishPendingVertices});
}

TEST_F(CurrentRecordTest, TwoThreadsRecordsNeverMix) {
    TestContext oFirst, oSecond;
    ASSERT_TRUE(oFirst.MakeCurrent());
    OnNewThread([&] {
        EXPECT_EQ(ThreadCurrentRecord(), &DefaultCurrentRecord) << "a thread that never bound a record";
        EXPECT_FALSE(oFirst.MakeCurrent()) << "current elsewhere";
        ASSERT_TRUE(oSecond.MakeCurrent());
        GLEntry::glBegin(glenum::LINES);
        GLEntry::glBegin(glenum::LINES);  // nested: an error in the second context
        EXPECT_EQ(ThreadCurrentRecord(), oSecond.Record());
        GLEntry::glEnd();
        oSecond.Release();
    });
    EXPECT_EQ(ThreadCurrentRecord(), oFirst.Record());
    EXPECT_EQ(oFirst.Record()->commands, &oFirst.Exec());
    EXPECT_EQ(GLEntry::glGetError(), glenum::NO_ERROR);
    EXPECT_EQ(oSecond.Exec().m_oErrorRecord.code, glenum::INVALID_OPERATION);
}

TEST_F(CurrentRecordTest, WithoutKeysEveryThreadIsServedByTheDefaultRecord) {
    DeleteContextKeys();
    EXPECT_EQ(CurrentRecordKey, kNoThreadKey);
    EXPECT_EQ(ThreadCurrentRecord(), &DefaultCurrentRecord);
    EXPECT_EQ(ThreadAttribSink(), &NullAttribSink);
    GLint aiValues[2] = {7, 8};
    GLEntry::glGetIntegerv(0x0BA2, aiValues);
    GLEntry::glColor4f(1, 2, 3, 4);
    GLEntry::glVertex3f(1, 2, 3);
    EXPECT_EQ(GLEntry::glIsEnabled(glenum::LIGHTING), 0);
    EXPECT_EQ(aiValues[0], 7);
    EXPECT_EQ(aiValues[1], 8);
    EXPECT_EQ(GLEntry::glGetString(glenum::VENDOR), nullptr);
}

TEST_F(CurrentRecordTest, ASecondKeyCreationReplacesTheFirst) {
    GLBufferSetPool* poFirstPool = ContextBufferSetPool();
    ASSERT_NE(poFirstPool, nullptr);
    ASSERT_TRUE(CreateContextKeys());
    EXPECT_NE(CurrentRecordKey, kNoThreadKey);
    EXPECT_NE(ContextBufferSetPool(), nullptr);
    BindCurrentContext(&DefaultCurrentRecord);
    EXPECT_EQ(ThreadCurrentRecord(), &DefaultCurrentRecord);
}

TEST_F(CurrentRecordTest, AFailedPoolAllocationFailsTheKeys) {
    DeleteContextKeys();
    GlobalAllocator::Release();  // the allocator now refuses every allocation
    EXPECT_FALSE(CreateContextKeys());
    EXPECT_NE(CurrentRecordKey, kNoThreadKey) << "the keys exist";
    EXPECT_EQ(ContextBufferSetPool(), nullptr);
    GlobalAllocator::Acquire();
}

TEST_F(CurrentRecordTest, ClearZeroesBothWordsOfEverySinkEntry) {
    RecordingSink oSink;
    oSink.Clear();
    const unsigned char* pucBytes = reinterpret_cast<const unsigned char*>(static_cast<AttributeSinkTable*>(&oSink));
    for (size_t i = 0; i < sizeof(AttributeSinkTable); ++i) ASSERT_EQ(pucBytes[i], 0) << i;
}

}  // namespace
}  // namespace gltest
