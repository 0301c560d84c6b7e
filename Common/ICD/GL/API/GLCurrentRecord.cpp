/*
 * Steers a thread's GL calls by rewriting the words of its record and its sink key. Dispatch is
 * kept in layers: the live words, the saved triple that a bind copies into them, and the base
 * triple that a display-list compile leaves alone so that it can be restored. Changed state is
 * routed through the checking table, which validates before directDrawTable takes over. The keys
 * must exist before a bind has any effect on the thread.
 */
#include "Common/ICD/GL/API/GLCurrentRecord.h"

#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/API/NullGlCommands.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/HwBackEnd/GLHwStateEmitter.h"
#include "Common/ICD/OS/WDDM/GLCoreLink.h"
#include "Common/ICD/GL/Vertex/GLBufferSetPool.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"

pthread_key_t CurrentRecordKey = kNoThreadKey;
pthread_key_t AttribSinkKey = kNoThreadKey;
constinit thread_local GLCurrentRecord* t_poBoundRecord = nullptr;
constinit thread_local AttributeSinkTable* t_poBoundSink = nullptr;

namespace {
GLBufferSetPool* g_poBufferSetPool = nullptr;

bool IsCallingThreadRecord(const GLCurrentRecord* poRecord) { return ThreadBoundRecord() == poRecord; }

void SetThreadRecord(GLCurrentRecord* poRecord) {
    if (CurrentRecordKey == kNoThreadKey) return;
    pthread_setspecific(CurrentRecordKey, poRecord);
    t_poBoundRecord = poRecord;
}

void SetThreadSink(AttributeSinkTable* poSink) {
    if (AttribSinkKey == kNoThreadKey) return;
    pthread_setspecific(AttribSinkKey, poSink);
    t_poBoundSink = poSink;
}
}  // namespace

// As GLCurrentRecord::Init leaves it with the null dispatch saved, so that a
// GL call before bring-up already does nothing.
constinit GLCurrentRecord DefaultCurrentRecord = {
    .drawTable = NoContextDrawTable::Instance(),
    .commands = NullGlCommands::Instance(),
    .context = nullptr,
    .homeCommands = nullptr,
    .hwShadow = nullptr,
    .savedCommands = NullGlCommands::Instance(),
    .savedDrawTable = NoContextDrawTable::Instance(),
    .savedSink = &NullAttribSink,
    .baseCommands = nullptr,
    .baseDrawTable = nullptr,
    .baseSink = nullptr,
    .pushedCommands = nullptr,
    .pushedDrawTable = nullptr,
    .pushedSink = nullptr,
    .insidePrimitiveCommands = nullptr,
    .outsidePrimitiveCommands = nullptr,
    .directDrawTable = nullptr,
    .checkingDrawTable = nullptr,
    .overrideActive = 0,
    .overrideCommands = nullptr,
};

// The pushed triple and overrideCommands keep their old values, so PopAttribSink and
// SwitchToAlternateSink rely on an earlier PushAttribSink and BeginCompile.
void GLCurrentRecord::Init(GLDrawTable* d, GLApi* c, AttributeSinkTable* s) {
    context = nullptr;
    homeCommands = nullptr;
    hwShadow = nullptr;
    baseCommands = nullptr;
    baseDrawTable = nullptr;
    baseSink = nullptr;
    insidePrimitiveCommands = nullptr;
    outsidePrimitiveCommands = nullptr;
    directDrawTable = nullptr;
    checkingDrawTable = nullptr;
    overrideActive = 0;
    savedDrawTable = d;
    savedCommands = c;
    savedSink = s;
    drawTable = NoContextDrawTable::Instance();
    commands = NullGlCommands::Instance();
}

// checkingDrawTable is not filled here; after Init it stays null until SetDrawTables, which must
// therefore come before the first ResetDrawEntry.
void GLCurrentRecord::AttachContext(GLContext* x, GLApiExec* e, AttributeSinkTable* s, GLDrawTable* d, GLApi* w) {
    context = x;
    homeCommands = e;
    savedCommands = e;
    baseCommands = e;
    outsidePrimitiveCommands = e;
    savedSink = s;
    baseSink = s;
    savedDrawTable = d;
    baseDrawTable = d;
    directDrawTable = d;
    insidePrimitiveCommands = w;
}

// The sink is read from the calling thread, not from the record, so this must run where the record
// is bound, before another bind replaces the sink.
void GLCurrentRecord::SaveLiveDispatch() {
    savedDrawTable = drawTable;
    savedCommands = commands;
    savedSink = ThreadAttribSink();
}

void GLCurrentRecord::ReleaseBufferSet() {
    if (g_poBufferSetPool != nullptr && context != nullptr) GLBufferSetPool::Release(g_poBufferSetPool, context);
}

void GLCurrentRecord::ResetDrawEntry() {
    if (IsCallingThreadRecord(this)) {
        if (homeCommands != nullptr) homeCommands->m_ucJournalValid = 0;
        drawTable = checkingDrawTable;
    } else {
        // A bind copies savedDrawTable over drawTable, so for a record not bound on this thread a
        // write to the live word would be lost.
        savedDrawTable = checkingDrawTable;
    }
}

void GLCurrentRecord::RestoreDefaultDispatch(MUINT8 ucFlag) {
    drawTable = checkingDrawTable;
    if (homeCommands == nullptr) return;
    homeCommands->m_ucJournalValid = 0;
    // The context's device, as its command implementation holds it.
    if (homeCommands->m_poDevice != nullptr) homeCommands->m_poDevice->FinishPendingVertices(ucFlag);
}

void GLCurrentRecord::SetDrawTables(GLDrawTable* p, GLDrawTable* f) {
    baseDrawTable = p;
    checkingDrawTable = f;
    // During a compile the compiler's table stays direct; the new path waits in baseDrawTable
    // until EndCompile installs it.
    if (overrideActive == 0) directDrawTable = p;
    ResetDrawEntry();
}

void GLCurrentRecord::BeginCompile(GLApi* c, GLDrawTable* d, AttributeSinkTable* s) {
    overrideActive = 1;
    // A pending validation stays in force: the checking table installs d after validating.
    if (drawTable != checkingDrawTable) drawTable = d;
    directDrawTable = d;
    commands = c;
    SetThreadSink(s);
    overrideCommands = c;
}

void GLCurrentRecord::EndCompile() {
    if (overrideActive != 1) return;
    overrideActive = 0;
    if (drawTable != checkingDrawTable) drawTable = baseDrawTable;
    directDrawTable = baseDrawTable;
    commands = baseCommands;
    SetThreadSink(baseSink);
}

// On entry the executing command set must be live, not the compile set; otherwise the compile set
// would become the base and EndCompile would leave it in force.
void GLCurrentRecord::SwitchToAlternateSink() {
    baseCommands = commands;
    commands = overrideCommands;
}

namespace {
// The device-lock request of a shadow binding.
constexpr MUINT32 kDeviceLockBindShadow = 81;
}  // namespace

bool GLCurrentRecord::InBeginEndWhileCompiling() const {
    if (overrideActive == 0 || baseDrawTable == nullptr) return false;
    return baseDrawTable->InBeginEnd();
}

void BindHwStateShadow(GLCurrentRecord* poRecord, HwStateShadow* poShadow) {
    if (poRecord->hwShadow == poShadow) return;
    // Flushing comes before the switch so that geometry already gathered is submitted while the
    // earlier shadow is still bound.
    if (poRecord->drawTable != nullptr) poRecord->drawTable->Flush();
    GlDeviceAggregate* poDevice = poRecord->context != nullptr ? poRecord->context->m_poDevice : nullptr;
    // A null shadow is recorded without a device call. Going from shadow A to null and back to A
    // therefore binds A's hardware context again, since the equality test above compares A with
    // null.
    if (poDevice != nullptr && poShadow != nullptr) {
        DeviceLockGuard oLock(poDevice, kDeviceLockBindShadow);
        poDevice->BindShadowContext(poShadow->m_uiHardwareContextId);
    }
    poRecord->hwShadow = poShadow;
}

bool CreateContextKeys() {
    // A bring-up after a shutdown replaces what the earlier one made.
    DeleteContextKeys();
    if (pthread_key_create(&CurrentRecordKey, nullptr) != 0) CurrentRecordKey = kNoThreadKey;
    if (pthread_key_create(&AttribSinkKey, nullptr) != 0) AttribSinkKey = kNoThreadKey;
    // If only one key could be made it is kept, and the next DeleteContextKeys, or the one at the
    // start of a new bring-up, deletes it.
    if (CurrentRecordKey == kNoThreadKey || AttribSinkKey == kNoThreadKey) return false;
    g_poBufferSetPool = MNew<GLBufferSetPool>();
    return g_poBufferSetPool != nullptr;
}

void DeleteContextKeys() {
    if (g_poBufferSetPool != nullptr) {
        MDelete(g_poBufferSetPool);
        g_poBufferSetPool = nullptr;
    }
    // A key created later reads null on this thread until it is set, so a mirror left standing
    // would disagree with it.
    t_poBoundRecord = nullptr;
    t_poBoundSink = nullptr;
    for (pthread_key_t* pKey : {&CurrentRecordKey, &AttribSinkKey}) {
        if (*pKey == kNoThreadKey) continue;
        pthread_key_delete(*pKey);
        *pKey = kNoThreadKey;
    }
}

GLBufferSetPool* ContextBufferSetPool() { return g_poBufferSetPool; }

// The record must not be null; DefaultCurrentRecord serves to leave a context. The outgoing record
// is not touched, so its SaveLiveDispatch and ReleaseBufferSet are the caller's task.
void BindCurrentContext(GLCurrentRecord* poRecord) {
    SetThreadRecord(poRecord);
    poRecord->drawTable = poRecord->savedDrawTable;
    poRecord->commands = poRecord->savedCommands;
    SetThreadSink(poRecord->savedSink);
    if (poRecord->context != nullptr && g_poBufferSetPool != nullptr)
        poRecord->context->m_poBufferSet = GLBufferSetPool::Acquire(g_poBufferSetPool, poRecord->context);
}

// There is one level only: a second push before the pop overwrites the first saved triple.
void PushAttribSink(GLCurrentRecord* poRecord, GLApi* c, GLDrawTable* d, AttributeSinkTable* s) {
    poRecord->pushedCommands = poRecord->baseCommands;
    poRecord->pushedDrawTable = poRecord->baseDrawTable;
    poRecord->pushedSink = poRecord->baseSink;
    poRecord->baseCommands = c;
    poRecord->baseDrawTable = d;
    poRecord->baseSink = s;
    // While a list is compiled only the base changes, so the pushed dispatch goes live at
    // EndCompile.
    if (poRecord->overrideActive != 0) return;
    poRecord->directDrawTable = d;
    poRecord->commands = c;
    SetThreadSink(s);
    poRecord->drawTable = d;
}

void PopAttribSink(GLCurrentRecord* poRecord) {
    poRecord->baseCommands = poRecord->pushedCommands;
    poRecord->baseDrawTable = poRecord->pushedDrawTable;
    poRecord->baseSink = poRecord->pushedSink;
    if (poRecord->overrideActive == 0) {
        poRecord->directDrawTable = poRecord->baseDrawTable;
        poRecord->commands = poRecord->baseCommands;
        SetThreadSink(poRecord->baseSink);
    }
    // This happens during a compile too: the next draw validates first, and directDrawTable, still
    // the compiler's table, then takes over.
    poRecord->drawTable = poRecord->checkingDrawTable;
}
