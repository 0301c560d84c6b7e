// Render mode, feedback and selection commands, and the occlusion queries.
#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "core/runtime/LogPrintf.h"

GLint GLApiExec::glRenderMode(GLenum mode) {
    if (mode != RenderMode().m_eRenderMode) {
        m_uiDirtyA |= kDirtyRenderMode;
        m_ucJournalValid = 0;
        if (m_poCurrentRecord != nullptr) m_poCurrentRecord->drawTable = m_poCurrentRecord->checkingDrawTable;
    }
    return RenderMode().SetMode(mode);
}

void GLApiExec::glSelectBuffer(GLsizei size, GLuint* buffer) {
    Selection().SetBuffer(size, buffer, RenderMode().m_eRenderMode);
}
void GLApiExec::glInitNames() { Selection().InitNames(RenderMode().m_eRenderMode); }
void GLApiExec::glLoadName(GLuint name) { Selection().LoadName(name, RenderMode().m_eRenderMode); }
void GLApiExec::glPopName() { Selection().PopName(RenderMode().m_eRenderMode); }
void GLApiExec::glPushName(GLuint name) { Selection().PushName(name, RenderMode().m_eRenderMode); }
void GLApiExec::glFeedbackBuffer(GLsizei size, GLenum type, GLfloat* buffer) {
    Feedback().SetBuffer(size, type, buffer, RenderMode().m_eRenderMode);
}
void GLApiExec::glPassThrough(GLfloat token) { Feedback().WritePassThrough(token, RenderMode().m_eRenderMode); }

// ---- Queries ---------------------------------------------------------------------

namespace {
// Flushes what the record's direct table holds, so a query covers the draws before it.
void FlushDirect(GLCurrentRecord* poRecord) {
    if (poRecord != nullptr && poRecord->directDrawTable != nullptr) poRecord->directDrawTable->Flush();
}
}  // namespace

void GLApiExec::glGenQueries(GLsizei n, GLuint* ids) {
    if (n < 0) {
        m_oErrorRecord.Record(glenum::INVALID_VALUE);
    } else if (Query().m_uiActive != 0) {
        m_oErrorRecord.Record(glenum::INVALID_OPERATION);
    } else if (!Query().Generate(n, ids)) {
        m_oErrorRecord.Record(glenum::OUT_OF_MEMORY);
    }
}

void GLApiExec::glDeleteQueries(GLsizei n, const GLuint* ids) {
    if (n < 0)
        m_oErrorRecord.Record(glenum::INVALID_VALUE);
    else if (Query().m_uiActive != 0)
        m_oErrorRecord.Record(glenum::INVALID_OPERATION);
    else
        Query().Delete(n, ids);
}

GLboolean GLApiExec::glIsQuery(GLuint id) { return Query().IsQuery(id) ? 1 : 0; }

void GLApiExec::glBeginQuery(GLenum target, GLuint id) {
    if (target != glenum::SAMPLES_PASSED) {
        m_oErrorRecord.Record(glenum::INVALID_ENUM);
        return;
    }
    if (Query().m_uiActive != 0 || id == 0) {
        m_oErrorRecord.Record(glenum::INVALID_OPERATION);
        return;
    }
    FlushDirect(m_poCurrentRecord);
    if (!Query().Begin(id)) m_oErrorRecord.Record(glenum::OUT_OF_MEMORY);
}

void GLApiExec::glEndQuery(GLenum target) {
    if (target != glenum::SAMPLES_PASSED) {
        m_oErrorRecord.Record(glenum::INVALID_ENUM);
        return;
    }
    if (Query().m_uiActive == 0) {
        m_oErrorRecord.Record(glenum::INVALID_OPERATION);
        return;
    }
    FlushDirect(m_poCurrentRecord);
    Query().End();
}

void GLApiExec::glGetQueryiv(GLenum target, GLenum pname, GLint* params) {
    if (target != glenum::SAMPLES_PASSED) {
        *params = 0;
        m_oErrorRecord.Record(glenum::INVALID_ENUM);
    } else if (pname == glenum::QUERY_COUNTER_BITS) {
        *params = 32;
    } else if (pname == glenum::CURRENT_QUERY) {
        *params = static_cast<GLint>(Query().m_uiActive);
    } else {
        m_oErrorRecord.Record(glenum::INVALID_ENUM);
    }
}

bool GLApiExec::WaitForQueryResult(GLuint uiId) {
    for (MUINT32 uiRound = 0; uiRound < QueryState::s_uiMaxResultWaits; ++uiRound) {
        GLint iAvailable = 0;
        glGetQueryObjectiv(uiId, glenum::QUERY_RESULT_AVAILABLE, &iAvailable);
        if (iAvailable != 0) return true;
    }
    LogPrintf(LOG_LEVEL_ERROR, "GL query %u: no result from the device, answering 0\n", uiId);
    return false;
}

void GLApiExec::glGetQueryObjectiv(GLuint id, GLenum pname, GLint* params) {
    QueryState& oQueries = Query();
    QueryObject* poObject = oQueries.m_oTable.Find(id);
    if (poObject == nullptr || poObject->GetState() == QueryObject::kNeverEnded || id == oQueries.m_uiActive) {
        *params = 0;
        m_oErrorRecord.Record(glenum::INVALID_OPERATION);
        return;
    }
    if (pname == glenum::QUERY_RESULT) {
        if (!WaitForQueryResult(id)) {
            *params = 0;
            return;
        }
        MUINT32 uiResult = poObject->TakeResult();
        for (MUINT32 u = 0; u < kQueryUnits; ++u) oQueries.m_pucUnitMask[u] = 0;
        const MultisampleState& oMultisample = Multisample();
        if (oMultisample.m_ucForcedMultisample == 1 && oMultisample.samples > 0) uiResult *= oMultisample.samples;
        *params = static_cast<GLint>(uiResult);
        return;
    }
    if (pname == glenum::QUERY_RESULT_AVAILABLE) {
        if (poObject->GetState() == QueryObject::kAvailable) {
            *params = 1;
            return;
        }
        *params = 0;
        if (m_poCurrentRecord != nullptr && m_poCurrentRecord->drawTable != nullptr)
            m_poCurrentRecord->drawTable->Flush();
        if (m_poDevice != nullptr) m_poDevice->Flush();
        return;
    }
    *params = 0;
    m_oErrorRecord.Record(glenum::INVALID_ENUM);
}
