// The display-list compiler of a context as the context uses it until
// display lists are built: the compile mode and list name that glNewList and
// glEndList keep, and the shared list table whose entries decide whether a
// context may still join another's objects.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "Common/ICD/OS/Vista/linux.h"
#include "core/runtime/GlobalAllocator.h"

class GLApiExec;
struct GLCurrentRecord;

// The display-list name table of a share group: 1024 buckets; name 0
// always holds the compile entry.
class DisplayListTable : public MObject {
public:
    static constexpr MUINT32 kBuckets = 1024;
    DisplayListTable();
    ~DisplayListTable();
    // The entries of all buckets, summed under the table's lock.
    MUINT32 EntryCount();

    // List names until the lists themselves are kept: names 1 to kNames - 1,
    // handed out in contiguous runs.
    static constexpr GLuint kNames = 4096;
    // The first name of a free run of uiCount names, now in use; 0 when no run is free.
    GLuint Generate(GLuint uiCount);
    bool Contains(GLuint uiName);
    void Delete(GLuint uiFirst, GLuint uiCount);

    CRITICAL_SECTION m_oLock;
    MUINT32          m_auiBucketCounts[kBuckets] = {};
    MUINT64          m_aulUsed[kNames / 64] = {};
};

class GLDisplayListCompiler {
public:
    explicit GLDisplayListCompiler(GLApiExec* poExec);
    ~GLDisplayListCompiler();
    bool Allocated() const { return m_poTable != nullptr; }

    void Attach(GLCurrentRecord* poRecord) { m_poRecord = poRecord; }
    void SetListTable(DisplayListTable* poTable);
    void GiveUpListTable() { m_bOwnsTable = false; }
    DisplayListTable* ListTable() const { return m_poTable; }
    bool Compiling() const { return m_eCompileMode != 0; }
    // glEndList of the list under compilation.
    void EndList() {
        m_eCompileMode = 0;
        m_uiListIndex = 0;
    }

    // The display-list commands of the executing command set, checked as GL
    // checks them; names are kept in the share group's table. Compiling and
    // executing lists come with the display lists themselves: until then
    // glNewList and the calls only note what they were asked (LastCall).
    void NewList(GLuint uiList, GLenum eMode);
    void CallList(GLuint uiList);
    void CallLists(GLsizei n, GLenum eType, const void* pvLists);
    GLuint GenLists(GLsizei iRange);
    GLboolean IsList(GLuint uiList);
    void DeleteLists(GLuint uiList, GLsizei iRange);

    struct Call {
        char    op = 0;  // 'N'ew, 'C'all, 'L'ists
        GLuint  list = 0;
        GLenum  mode = 0;
        GLsizei count = 0;
    };
    Call m_oLastCall;

    GLenum m_eCompileMode = 0;  // GL_LIST_MODE
    GLuint m_uiListIndex = 0;   // GL_LIST_INDEX

private:
    GLApiExec*        m_poExec;
    GLCurrentRecord*  m_poRecord = nullptr;
    DisplayListTable* m_poTable = nullptr;
    bool              m_bOwnsTable = true;
};
