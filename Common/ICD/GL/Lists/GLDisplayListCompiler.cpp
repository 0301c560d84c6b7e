#include "Common/ICD/GL/Lists/GLDisplayListCompiler.h"

#include "Common/ICD/GL/Context/GLApiExec.h"

DisplayListTable::DisplayListTable() {
    InitializeCriticalSection(&m_oLock);
    m_auiBucketCounts[0] = 1;  // the compile entry of name 0
}

DisplayListTable::~DisplayListTable() { DeleteCriticalSection(&m_oLock); }

MUINT32 DisplayListTable::EntryCount() {
    CriticalSectionGuard oGuard(&m_oLock);
    MUINT32 uiSum = 0;
    for (MUINT32 uiCount : m_auiBucketCounts) uiSum += uiCount;
    return uiSum;
}

GLDisplayListCompiler::GLDisplayListCompiler(GLApiExec* poExec) : m_poExec(poExec) {
    m_poTable = MNew<DisplayListTable>();
}

GLDisplayListCompiler::~GLDisplayListCompiler() {
    if (m_bOwnsTable) MDelete(m_poTable);
}

void GLDisplayListCompiler::SetListTable(DisplayListTable* poTable) {
    if (m_bOwnsTable) MDelete(m_poTable);
    m_bOwnsTable = false;
    m_poTable = poTable;
}

// ---- List names ------------------------------------------------------------------

namespace {
bool Used(const MUINT64* pul, GLuint n) { return (pul[n / 64] >> (n % 64)) & 1; }
}  // namespace

GLuint DisplayListTable::Generate(GLuint uiCount) {
    CriticalSectionGuard oGuard(&m_oLock);
    GLuint uiRun = 0;
    for (GLuint n = 1; n < kNames; ++n) {
        uiRun = Used(m_aulUsed, n) ? 0 : uiRun + 1;
        if (uiRun < uiCount) continue;
        const GLuint uiFirst = n + 1 - uiCount;
        for (GLuint k = uiFirst; k <= n; ++k) {
            m_aulUsed[k / 64] |= 1ull << (k % 64);
            m_auiBucketCounts[k % kBuckets] += 1;
        }
        return uiFirst;
    }
    return 0;
}

bool DisplayListTable::Contains(GLuint uiName) {
    CriticalSectionGuard oGuard(&m_oLock);
    return uiName != 0 && uiName < kNames && Used(m_aulUsed, uiName);
}

void DisplayListTable::Delete(GLuint uiFirst, GLuint uiCount) {
    CriticalSectionGuard oGuard(&m_oLock);
    // In 64 bits: a range that reaches past the last name stops there.
    const MUINT64 ulEnd = static_cast<MUINT64>(uiFirst) + uiCount;
    for (MUINT64 n = uiFirst == 0 ? 1 : uiFirst; n < ulEnd && n < kNames; ++n) {
        if (!Used(m_aulUsed, static_cast<GLuint>(n))) continue;
        m_aulUsed[n / 64] &= ~(1ull << (n % 64));
        m_auiBucketCounts[n % kBuckets] -= 1;
    }
}

// ---- The display-list commands --------------------------------------------------------

void GLDisplayListCompiler::NewList(GLuint uiList, GLenum eMode) {
    if (uiList == 0) {
        m_poExec->m_oErrorRecord.Record(glenum::INVALID_VALUE);
        return;
    }
    if (eMode != 0x1300 && eMode != 0x1301) {  // GL_COMPILE, GL_COMPILE_AND_EXECUTE
        m_poExec->m_oErrorRecord.Record(glenum::INVALID_ENUM);
        return;
    }
    m_oLastCall = Call{'N', uiList, eMode, 0};
}

void GLDisplayListCompiler::CallList(GLuint uiList) { m_oLastCall = Call{'C', uiList, 0, 1}; }

void GLDisplayListCompiler::CallLists(GLsizei n, GLenum eType, const void*) {
    if (n < 0) {
        m_poExec->m_oErrorRecord.Record(glenum::INVALID_VALUE);
        return;
    }
    // GL_BYTE .. GL_FLOAT, GL_2_BYTES .. GL_4_BYTES.
    if (eType < glenum::BYTE || eType > glenum::FOUR_BYTES) {
        m_poExec->m_oErrorRecord.Record(glenum::INVALID_ENUM);
        return;
    }
    m_oLastCall = Call{'L', 0, eType, n};
}

GLuint GLDisplayListCompiler::GenLists(GLsizei iRange) {
    if (iRange < 0) {
        m_poExec->m_oErrorRecord.Record(glenum::INVALID_VALUE);
        return 0;
    }
    if (iRange == 0 || m_poTable == nullptr) return 0;
    return m_poTable->Generate(static_cast<GLuint>(iRange));
}

GLboolean GLDisplayListCompiler::IsList(GLuint uiList) {
    return m_poTable != nullptr && m_poTable->Contains(uiList) ? 1 : 0;
}

void GLDisplayListCompiler::DeleteLists(GLuint uiList, GLsizei iRange) {
    if (iRange < 0) {
        m_poExec->m_oErrorRecord.Record(glenum::INVALID_VALUE);
        return;
    }
    if (m_poTable != nullptr) m_poTable->Delete(uiList, static_cast<GLuint>(iRange));
}
