#include "Common/ICD/GL/Lists/GLDisplayListCompiler.h"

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
