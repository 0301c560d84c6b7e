#include "Common/ICD/GL/Lists/GLDisplayListCompiler.h"

#include <math.h>
#include <string.h>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/Context/GLApiExec.h"

GLDisplayListCompiler::GLDisplayListCompiler(GLApiExec* poExec) : m_poExec(poExec), m_oDrawCompile(poExec, &m_oArrays) {
    m_poTable = MNew<DisplayListTable>();
    m_poCompileList = MNew<DisplayList>();
    m_oDrawCompile.ReadArraysFromContext();
}

GLDisplayListCompiler::~GLDisplayListCompiler() {
    MDelete(m_poCompileList);
    if (m_bOwnsTable) MDelete(m_poTable);
}

void GLDisplayListCompiler::SetContextRecord(GLCurrentRecord* poRecord) {
    m_poRecord = poRecord;
    m_oDrawCompile.AttachRecord(poRecord);
    m_oApiCompile.BindContext(this, poRecord);
}

void GLDisplayListCompiler::SetNameTable(DisplayListTable* poTable) {
    if (m_bOwnsTable) MDelete(m_poTable);
    m_bOwnsTable = false;
    m_poTable = poTable;
}

void GLDisplayListCompiler::RecordError(GLenum eError) { m_poExec->m_oErrorRecord.Record(eError); }

// ---- Compile mode ----------------------------------------------------------------

void GLDisplayListCompiler::EnterCompileMode() {
    if (m_poRecord != nullptr) m_poRecord->BeginCompile(&m_oApiCompile, &m_oDrawCompile, &m_oSinkCompile);
}

void GLDisplayListCompiler::LeaveCompileMode() {
    if (m_poRecord != nullptr) m_poRecord->EndCompile();
}

void GLDisplayListCompiler::ResetRedundancyCaches() {
    m_oApiCompile.ResetRedundancyCache();
    m_oSinkCompile.ResetColorCache();
}

void GLDisplayListCompiler::NewList(GLuint uiName, GLenum eMode) {
    if (uiName == 0) {
        RecordError(glenum::INVALID_VALUE);
        return;
    }
    if (eMode != glenum::COMPILE && eMode != glenum::COMPILE_AND_EXECUTE) {
        RecordError(glenum::INVALID_ENUM);
        return;
    }
    if (m_poCompileList == nullptr) m_poCompileList = MNew<DisplayList>();
    if (m_poCompileList == nullptr) {
        RecordError(glenum::OUT_OF_MEMORY);
        return;
    }
    // The slot was made when the previous list ended; the list takes the
    // tracking setting in force now, at its glNewList.
    m_poCompileList->InitTracking();
    m_uiExecuting = eMode == glenum::COMPILE_AND_EXECUTE ? 1 : 0;
    m_eCompileMode = eMode;
    m_uiListName = m_uiListIndex = uiName;
    const MUINT8 ucExecute = static_cast<MUINT8>(m_uiExecuting);
    m_oApiCompile.BeginList(m_poCompileList, ucExecute);
    m_oSinkCompile.SetExecutingSink(m_poRecord != nullptr ? m_poRecord->baseSink : nullptr);
    m_oSinkCompile.SetList(m_poCompileList, ucExecute);
    m_oDrawCompile.SetTargetList(m_poCompileList, ucExecute, &m_oSinkCompile);
    EnterCompileMode();
}

void GLDisplayListCompiler::EndList() {
    m_uiExecuting = 0;
    LeaveCompileMode();
    DisplayList* poList = m_poCompileList;
    {
        CriticalSectionGuard oGuard(&m_poTable->m_oLock);
        GLNameTable* poNames = &m_poTable->names;
        DisplayListEntry* poEntry = GLNameTable::Find(poNames, m_uiListName);
        if (poEntry == nullptr) {
            // No entry can be had: the new list is lost, the old one stays.
            RecordError(glenum::OUT_OF_MEMORY);
            poList->Release();
        } else {
            // The old list goes only now that the new one is complete.
            if (poEntry->poList != nullptr) {
                poEntry->poList->ReleaseContents();
                delete poEntry->poList;
            }
            poEntry->poList = poList;
            m_poCompileList = MNew<DisplayList>();
            GLNameTable::MarkDefined(poNames, m_uiListName);
        }
    }
    m_uiListName = m_uiListIndex = 0;
    m_eCompileMode = 0;
}

void GLDisplayListCompiler::AbandonList() {
    if (!Compiling()) return;
    m_uiExecuting = 0;
    LeaveCompileMode();
    if (m_poCompileList != nullptr) {
        MDelete(m_poCompileList);
        m_poCompileList = MNew<DisplayList>();
    }
    m_uiListName = m_uiListIndex = 0;
    m_eCompileMode = 0;
}

// ---- Execution --------------------------------------------------------------------

DisplayList* GLDisplayListCompiler::FindList(GLuint uiName, DisplayListEntry** ppoEntry) {
    GLNameTable* poNames = &m_poTable->names;
    // Only a name that holds a list is looked up, so no entry is made for it.
    if (uiName == 0 || !GLNameTable::IsName(poNames, uiName)) return nullptr;
    DisplayListEntry* poEntry = GLNameTable::Find(poNames, uiName);
    if (poEntry == nullptr) return nullptr;
    *ppoEntry = poEntry;
    return static_cast<DisplayList*>(poEntry->poList);
}

void GLDisplayListCompiler::ExecuteList(DisplayList* poList, DisplayListEntry* poEntry) {
    if (poList == nullptr || m_uiCallDepth >= kMaxNesting) return;
    m_uiCallDepth += 1;
    poList->Execute(poEntry, m_poRecord);
    m_uiCallDepth -= 1;
}

// A glCallList or glCallLists recorded in compile-and-execute mode runs its
// lists outside compile mode. A call made by one of those lists is already
// outside it: only the outermost call goes back, else the rest of the outer
// list's body would be recorded into the list being compiled.
MUINT32 GLDisplayListCompiler::CompileModeToLeave() const { return m_uiExecuting != 0 && m_uiCallDepth == 0 ? 1 : 0; }

void GLDisplayListCompiler::CallList(GLuint uiName) {
    if (uiName == 0) return;
    CriticalSectionGuard oGuard(&m_poTable->m_oLock);
    const MUINT32 uiExecuting = CompileModeToLeave();
    if (uiExecuting) LeaveCompileMode();
    DisplayListEntry* poEntry = nullptr;
    ExecuteList(FindList(uiName, &poEntry), poEntry);
    if (uiExecuting) EnterCompileMode();
}

namespace {

template <class T>
T Element(const MUINT8* puc) {
    T value;
    memcpy(&value, puc, sizeof value);
    return value;
}

// GL_FLOAT list names: truncated toward zero into 64 bits, low 32 bits; a
// value beyond the 64-bit range saturates, NaN gives 0.
MUINT32 FloatName(GLfloat f) {
    if (isnan(f)) return 0;
    if (f >= 9223372036854775808.0f) return static_cast<MUINT32>(0x7FFFFFFFFFFFFFFFll);
    if (f < -9223372036854775808.0f) return 0;
    return static_cast<MUINT32>(static_cast<MINT64>(f));
}

// Element i of a glCallLists array as its type reads it.
MUINT32 ListNameValue(GLenum eType, const MUINT8* puc, MUINT32 i) {
    switch (eType) {
    case glenum::BYTE: return static_cast<MUINT32>(static_cast<MINT32>(Element<GLbyte>(puc + i)));
    case glenum::UNSIGNED_BYTE: return puc[i];
    case glenum::SHORT: return static_cast<MUINT32>(static_cast<MINT32>(Element<GLshort>(puc + 2 * i)));
    case glenum::UNSIGNED_SHORT: return Element<GLushort>(puc + 2 * i);
    case glenum::INT:
    case glenum::UNSIGNED_INT: return Element<MUINT32>(puc + 4 * i);
    case glenum::FLOAT: return FloatName(Element<GLfloat>(puc + 4 * i));
    case glenum::TWO_BYTES: return 256u * puc[2 * i] + puc[2 * i + 1];
    case glenum::THREE_BYTES: return 65536u * puc[3 * i] + 256u * puc[3 * i + 1] + puc[3 * i + 2];
    default: return 16777216u * puc[4 * i] + 65536u * puc[4 * i + 1] + 256u * puc[4 * i + 2] + puc[4 * i + 3];
    }
}

}  // namespace

void GLDisplayListCompiler::CallLists(GLsizei n, GLenum eType, const void* pvLists) {
    if (n < 0) {
        RecordError(glenum::INVALID_VALUE);
        return;
    }
    CriticalSectionGuard oGuard(&m_poTable->m_oLock);
    const MUINT32 uiExecuting = CompileModeToLeave();
    if (uiExecuting) LeaveCompileMode();
    if (eType < glenum::BYTE || eType > glenum::FOUR_BYTES) {
        RecordError(glenum::INVALID_ENUM);
    } else if (pvLists != nullptr) {
        const MUINT8* puc = static_cast<const MUINT8*>(pvLists);
        for (MUINT32 i = 0; i < static_cast<MUINT32>(n); ++i) {
            // The base is read for every element: a called list may change it.
            const GLuint uiName = ListNameValue(eType, puc, i) + m_poExec->ListBase().base;
            if (uiName == 0) continue;
            DisplayListEntry* poEntry = nullptr;
            ExecuteList(FindList(uiName, &poEntry), poEntry);
        }
    }
    if (uiExecuting) EnterCompileMode();
}

// ---- Names ------------------------------------------------------------------------

GLuint GLDisplayListCompiler::GenLists(GLsizei iRange) {
    if (iRange < 0) {
        RecordError(glenum::INVALID_VALUE);
        return 0;
    }
    if (iRange == 0) return 0;
    CriticalSectionGuard oGuard(&m_poTable->m_oLock);
    return GLNameTable::GenRange(&m_poTable->names, static_cast<MUINT32>(iRange));
}

GLboolean GLDisplayListCompiler::IsList(GLuint uiName) {
    CriticalSectionGuard oGuard(&m_poTable->m_oLock);
    DisplayListEntry* poEntry = nullptr;
    return FindList(uiName, &poEntry) != nullptr ? 1 : 0;
}

void GLDisplayListCompiler::DeleteLists(GLuint uiFirst, GLsizei iRange) {
    if (iRange < 0) {
        RecordError(glenum::INVALID_VALUE);
        return;
    }
    MUINT32 uiCount = static_cast<MUINT32>(iRange);
    if (uiCount == 0) return;
    // Name 0 is no list name.
    if (uiFirst == 0) {
        uiFirst = 1;
        uiCount -= 1;
        if (uiCount == 0) return;
    }
    CriticalSectionGuard oGuard(&m_poTable->m_oLock);
    GLNameTable::DeleteRange(&m_poTable->names, uiFirst, uiCount);
}
