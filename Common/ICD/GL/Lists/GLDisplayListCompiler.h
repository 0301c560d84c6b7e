// The display-list compiler of a context: glNewList, glEndList, glCallList,
// glCallLists, glGenLists, glIsList and glDeleteLists, and the three
// recording objects (the compile command object, draw table and attribute
// sink) that replace the executing ones on the thread while a list is
// compiled. Lists are kept by name in a table the contexts sharing lists
// have in common; the list being compiled is the context's own until
// glEndList stores it under its name.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "Common/ICD/GL/Lists/DisplayListCompileSink.h"
#include "Common/ICD/GL/Lists/GLApiCompile.h"
#include "Common/ICD/GL/Lists/GLDrawCompile.h"
#include "Common/ICD/OS/Lists/GLNameTable.h"
#include "Common/ICD/OS/Vista/linux.h"
#include "core/runtime/GlobalAllocator.h"

class GLApiExec;
struct GLCurrentRecord;

namespace glenum {
constexpr GLenum COMPILE = 0x1300;
constexpr GLenum COMPILE_AND_EXECUTE = 0x1301;
}  // namespace glenum

// The list-name table of a share group, created by the first context's
// compiler and then held by the group.
class DisplayListTable : public MObject {
public:
    DisplayListTable() {
        InitializeCriticalSection(&m_oLock);
        GLNameTable::Init(&names);
    }
    ~DisplayListTable() {
        GLNameTable::Destroy(&names);
        DeleteCriticalSection(&m_oLock);
    }
    DisplayListTable(const DisplayListTable&) = delete;
    DisplayListTable& operator=(const DisplayListTable&) = delete;
    // Whether any list name is in use (handed out or defined).
    bool HoldsNames() const { return names.Mark() != 0; }

    // Held by every list command, by glCallList and glCallLists for the whole
    // run of the called lists: lists of a shared table run one thread at a
    // time and are not replaced or deleted while they run.
    CRITICAL_SECTION m_oLock;
    GLNameTable names;
};

class GLDisplayListCompiler {
public:
    // Lists may nest this deep (GL_MAX_LIST_NESTING).
    static constexpr MUINT32 kMaxNesting = 65;

    explicit GLDisplayListCompiler(GLApiExec* poExec);
    ~GLDisplayListCompiler();
    GLDisplayListCompiler(const GLDisplayListCompiler&) = delete;
    GLDisplayListCompiler& operator=(const GLDisplayListCompiler&) = delete;
    bool Allocated() const { return m_poTable != nullptr && m_poCompileList != nullptr; }

    // Once, while the context is initialised.
    void SetContextRecord(GLCurrentRecord* poRecord);
    // The context's list sharing: the table of the group joined.
    void SetNameTable(DisplayListTable* poTable);
    // The share group holds the table from now on.
    void GiveUpListTable() { m_bOwnsTable = false; }
    DisplayListTable* ListTable() const { return m_poTable; }
    bool Compiling() const { return m_uiListName != 0; }

    // The list commands, checked as GL checks them.
    void NewList(GLuint uiName, GLenum eMode);
    // After the compile command object finished the list.
    void EndList();
    // A list under compilation is dropped and the executing objects come back
    // (the context goes away).
    void AbandonList();
    void CallList(GLuint uiName);
    void CallLists(GLsizei n, GLenum eType, const void* pvLists);
    GLuint GenLists(GLsizei iRange);
    GLboolean IsList(GLuint uiName);
    void DeleteLists(GLuint uiFirst, GLsizei iRange);

    // Runs a list within the nesting limit.
    void ExecuteList(DisplayList* poList, DisplayListEntry* poEntry);
    void EnterCompileMode();
    void LeaveCompileMode();
    // Whether a call of lists leaves compile mode around them (and enters it again after).
    MUINT32 CompileModeToLeave() const;
    void ResetRedundancyCaches();

    GLApiExec* Exec() const { return m_poExec; }
    GLCurrentRecord* Record() const { return m_poRecord; }
    DisplayList* CompileList() const { return m_poCompileList; }
    MUINT32 CallDepth() const { return m_uiCallDepth; }

    GLenum m_eCompileMode = 0;  // GL_LIST_MODE: the mode of the list being compiled, else 0
    GLuint m_uiListIndex = 0;   // GL_LIST_INDEX: its name, else 0

private:
    void RecordError(GLenum eError);
    // The name's list, looked up without making an entry; null when none.
    DisplayList* FindList(GLuint uiName, DisplayListEntry** ppoEntry);

    GLApiExec* m_poExec;
    DisplayListTable* m_poTable = nullptr;
    bool m_bOwnsTable = true;
    ClientArraySet m_oArrays;
    GLDrawCompile m_oDrawCompile;
    GLApiCompile m_oApiCompile;
    DisplayListCompileSink m_oSinkCompile;
    GLCurrentRecord* m_poRecord = nullptr;
    DisplayList* m_poCompileList = nullptr;  // this context's compile slot
    MUINT32 m_uiExecuting = 0;
    GLuint m_uiListName = 0;
    MUINT32 m_uiCallDepth = 0;
};
