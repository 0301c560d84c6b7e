// The current-context record and the two thread-local keys through which
// every GL entry point finds its target: key 1 holds the thread's record,
// whose first three words are the live draw table, the live command set and
// the context; key 2 holds the thread's attribute sink. Everything that
// changes how a thread executes GL commands (make-current and release,
// glBegin/glEnd, display-list compilation, vendor fragment-shader recording,
// a state change that needs validation before the next draw) rewrites words
// of the record or the sink key; the entry points never test anything.
//
// A process-wide default record stands for the state without a context: the
// null command set, the no-context draw table and the do-nothing sink. A
// thread whose keys hold nothing (it never bound a record, or the keys do
// not exist yet) is served by it too.
#pragma once

#include <pthread.h>
#include <stddef.h>

#include "Common/ICD/GL/Immediate/AttributeSinkTable.h"
#include "core/runtime/MTypes.h"

class GLApi;
class GLApiExec;
class GLContext;
class GLDrawTable;
class GLBufferSetPool;
class HwStateShadow;

// Twenty pointer-width words; all pointers are borrowed.
struct GLCurrentRecord {
    GLDrawTable* drawTable;           // 0  live draw table
    GLApi* commands;                  // 1  live command set
    GLContext* context;               // 2  null in the default record
    GLApiExec* homeCommands;          // 3  the context's command implementation
    HwStateShadow* hwShadow;          // 4  hardware-state shadow last bound here
    GLApi* savedCommands;             // 5  restored into word 1 by Bind
    GLDrawTable* savedDrawTable;      // 6  restored into word 0 by Bind
    AttributeSinkTable* savedSink;    // 7  put into the sink key by Bind
    GLApi* baseCommands;              // 8  dispatch without a display-list override
    GLDrawTable* baseDrawTable;       // 9
    AttributeSinkTable* baseSink;     // 10
    GLApi* pushedCommands;            // 11 one saved triple (PushAttribSink)
    GLDrawTable* pushedDrawTable;     // 12
    AttributeSinkTable* pushedSink;   // 13
    GLApi* insidePrimitiveCommands;   // 14 the context's GLApiWrapper
    GLApi* outsidePrimitiveCommands;  // 15 the context's GLApiExec
    GLDrawTable* directDrawTable;     // 16 installed once state is validated
    GLDrawTable* checkingDrawTable;   // 17 validates state first
    MUINT8 overrideActive;            // 18 1 while a compile override is installed
    GLApi* overrideCommands;          // 19 the override's command set

    // Words 2-4, 8-10 and 14-17 := 0, overrideActive := 0; the saved triple
    // := (d, c, s); the live words := the no-context draw table and the null
    // command set, whatever is saved.
    void Init(GLDrawTable* d, GLApi* c, AttributeSinkTable* s);
    // Fills the record for a context (context x, command implementation e,
    // sink s, vertex path d, wrapped command set w); takes effect at the next Bind.
    void AttachContext(GLContext* x, GLApiExec* e, AttributeSinkTable* s, GLDrawTable* d, GLApi* w);
    // Before a release: the live dispatch and the thread's sink become the
    // saved triple, so the context resumes in the same mode when bound again.
    void SaveLiveDispatch();
    // Gives the context's buffer set back to the pool.
    void ReleaseBufferSet();
    // A state change the next draw must validate.
    void ResetDrawEntry();
    // Back to the checking table; the hardware vertex paths finish their vertices.
    void RestoreDefaultDispatch(MUINT8 ucFlag);
    // A new vertex path p with its front f.
    void SetDrawTables(GLDrawTable* p, GLDrawTable* f);
    // Display-list compile override (glNewList) and its end (glEndList).
    void BeginCompile(GLApi* c, GLDrawTable* d, AttributeSinkTable* s);
    void EndCompile();
    // Compile-and-execute: what the executed command left live becomes the
    // base command set; the compile command set is live again.
    void SwitchToAlternateSink();
    // While a display list is compiled: whether the executing vertex path
    // (the base draw table) is inside glBegin/glEnd; false when not compiling.
    bool InBeginEndWhileCompiling() const;
};

static_assert(sizeof(GLCurrentRecord) == 20 * sizeof(void*), "twenty pointer-width words");
static_assert(offsetof(GLCurrentRecord, commands) == 1 * sizeof(void*));
static_assert(offsetof(GLCurrentRecord, context) == 2 * sizeof(void*));
static_assert(offsetof(GLCurrentRecord, directDrawTable) == 16 * sizeof(void*));
static_assert(offsetof(GLCurrentRecord, overrideActive) == 18 * sizeof(void*));
static_assert(offsetof(GLCurrentRecord, overrideCommands) == 19 * sizeof(void*));

// A key word that holds no key.
constexpr pthread_key_t kNoThreadKey = static_cast<pthread_key_t>(-1);

extern pthread_key_t CurrentRecordKey;
extern pthread_key_t AttribSinkKey;

// The record of threads without a context.
extern constinit GLCurrentRecord DefaultCurrentRecord;

// The key's value on the calling thread, or null (no key, or nothing bound).
inline void* ThreadKeyValue(pthread_key_t key) { return key == kNoThreadKey ? nullptr : pthread_getspecific(key); }

// Each key is mirrored in a thread-local word of the initial-exec model: the
// entry points read the mirror, one load off the thread pointer, where
// pthread_getspecific is a call. Every write of a key writes its mirror too,
// and only a key that exists is written, so the mirror holds exactly what
// the key holds (null on a thread that never bound a record). Both are
// constant-initialised, so a read needs no check for a thread's first use.
extern constinit thread_local GLCurrentRecord* t_poBoundRecord __attribute__((tls_model("initial-exec")));
extern constinit thread_local AttributeSinkTable* t_poBoundSink __attribute__((tls_model("initial-exec")));

// The record the calling thread bound, or null.
inline GLCurrentRecord* ThreadBoundRecord() { return t_poBoundRecord; }

// The calling thread's record and sink; a thread that holds none has the
// default record and the do-nothing sink.
inline GLCurrentRecord* ThreadCurrentRecord() {
    GLCurrentRecord* poRecord = t_poBoundRecord;
    return poRecord != nullptr ? poRecord : &DefaultCurrentRecord;
}
inline AttributeSinkTable* ThreadAttribSink() {
    AttributeSinkTable* poSink = t_poBoundSink;
    return poSink != nullptr ? poSink : &NullAttribSink;
}

// Creates both keys (no destructor function) and the buffer-set pool; true
// when all three exist. A second call (bring-up again after a shutdown)
// first gives back what the first one made.
bool CreateContextKeys();
// Destroys the pool and deletes the keys; the calling thread's mirrors are
// cleared with them.
void DeleteContextKeys();
// The pool made by CreateContextKeys, or null.
GLBufferSetPool* ContextBufferSetPool();

// Makes the record current on the calling thread: key 1 := record, the live
// words := the saved ones, key 2 := the saved sink; a context record takes a
// buffer set for its context.
void BindCurrentContext(GLCurrentRecord* poRecord);
// Vendor fragment-shader recording: one saved triple.
void PushAttribSink(GLCurrentRecord* poRecord, GLApi* c, GLDrawTable* d, AttributeSinkTable* s);
void PopAttribSink(GLCurrentRecord* poRecord);
// Makes a hardware state shadow the record's current one: the live draw
// table's pending vertices are flushed and the shadow's hardware context is
// bound under the device lock; nothing happens when it is current already.
void BindHwStateShadow(GLCurrentRecord* poRecord, HwStateShadow* poShadow);
