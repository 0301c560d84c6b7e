// The client-array state of a context as the capability commands and the
// attribute stacks use it until vertex submission is built: the enables of
// the client arrays, the client active texture unit, the changed flag draw
// validation reads, and the shared buffer-object store.
#pragma once

#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/GL/State/GLSaveStack.h"

class GLApiExec;
class GLAttribSink;
class GLSLProgramState;
class TransformState;

constexpr MUINT32 kClientTextureUnits = 8;

// The buffer objects of a share group (their storage comes with vertex submission).
class GLBufferObjectStore : public MObject {
public:
    MUINT32 Count() const { return m_uiCount; }
    MUINT32 m_uiCount = 0;
};

// The enables glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT) saves, in
// capability-journal order (0-15).
struct ClientArrayRecord {
    MUINT8  enabled[16] = {};
    MUINT32 clientActiveUnit = 0;
};

class VertexArrayState : public SavedGroup<ClientArrayRecord> {
public:
    VertexArrayState(GLErrorRecord* poErrors, GLSLProgramState* poGlsl, TransformState* poTransform,
                     GLAttribSink* poSink);

    void SetOwners(GLApiExec* poExec, void* pvSharedArea) {
        m_poExec = poExec;
        m_pvSharedArea = pvSharedArea;
    }
    void AttachSharedObjects(GLBufferObjectStore* poStore) { m_poBuffers = poStore; }
    GLBufferObjectStore* SharedObjects() const { return m_poBuffers; }

    // The journal index of a client array (the texture-coordinate array of
    // the client active unit); false for another enum.
    bool ArrayIndex(GLenum eArray, MUINT32* puiIndex) const;
    // glEnableClientState / glDisableClientState: the enable with its journal
    // note and capability marking; GL_INVALID_ENUM for another array.
    void EnableClientState(GLenum eArray) { SetClientState(eArray, 1); }
    void DisableClientState(GLenum eArray) { SetClientState(eArray, 0); }
    // The enable of an array enum (0 for others).
    MUINT8 IsEnabled(GLenum eArray) const;
    void UpdateChangedFlags();
    void Push() { Save(); }
    void Pop() { m_ucChanged = Restore() ? 1 : m_ucChanged; }

    MUINT8         m_ucChanged = 1;
    GLErrorRecord* m_poErrors;

private:
    void SetClientState(GLenum eArray, MUINT8 ucFlag);

    GLApiExec*           m_poExec = nullptr;
    void*                m_pvSharedArea = nullptr;
    GLBufferObjectStore* m_poBuffers = nullptr;
    MUINT8               m_aucCachedEnabled[16] = {};
};
