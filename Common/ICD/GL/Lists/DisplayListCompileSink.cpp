#include "Common/ICD/GL/Lists/DisplayListCompileSink.h"

#include <string.h>

void RecordNormal3f(DisplayListCompileSink* poSink, const GLfloat* pfNormal) {
    if (poSink->m_ucExecute && poSink->m_poExecuting != nullptr)
        CallSinkEntry<sinkentry::Normal3fv>(poSink->m_poExecuting, pfNormal);
    if (poSink->m_poList == nullptr) return;
    MUINT32* puiPayload = poSink->m_poList->AllocNode(listnode::kNormal3f, -1);
    if (puiPayload == nullptr) return;
    memcpy(puiPayload, pfNormal, 3 * sizeof(GLfloat));
    poSink->m_poList->NoteNormal();
}
