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

    CRITICAL_SECTION m_oLock;
    MUINT32          m_auiBucketCounts[kBuckets] = {};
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

    GLenum m_eCompileMode = 0;  // GL_LIST_MODE
    GLuint m_uiListIndex = 0;   // GL_LIST_INDEX

private:
    GLApiExec*        m_poExec;
    GLCurrentRecord*  m_poRecord = nullptr;
    DisplayListTable* m_poTable = nullptr;
    bool              m_bOwnsTable = true;
};
