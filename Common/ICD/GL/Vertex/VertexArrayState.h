// The client-array state of a context as the capability commands and the
// attribute stacks use it until vertex submission is built: the enables of
// the client arrays, the client active texture unit, the changed flag draw
// validation reads, and the shared buffer-object store.
#pragma once

#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/GL/State/GLSaveStack.h"
#include "Common/ICD/OS/Vista/linux.h"

class GLApiExec;
class GLAttribSink;
class GLSLProgramState;
class TransformState;

constexpr MUINT32 kClientTextureUnits = 8;

// The buffer objects of a share group (their storage comes with vertex submission).
// A buffer object as the command layer sees it.
struct BufferObject {
    MUINT32 id = 0;     // internal id
    GLuint  name = 0;   // GL name
    MUINT32 kind = 1;   // 0 object buffer (GL_ATI_vertex_array_object), 1 ARB buffer
    MINT64  size = 0;
    GLenum  usage = 0x88E4;  // GL_STATIC_DRAW
};

// The buffer objects of a share group, by GL name, under their own lock.
class GLBufferObjectStore : public MObject {
public:
    static constexpr MUINT32 kCapacity = 256;

    GLBufferObjectStore() { InitializeCriticalSection(&m_oLock); }
    ~GLBufferObjectStore() { DeleteCriticalSection(&m_oLock); }

    MUINT32 Count() const { return m_uiCount; }
    // Names of ARB buffers: fresh ones, and the name of an existing ARB buffer (else 0).
    bool Generate(GLsizei n, GLuint* puiNames);
    bool Create(GLuint uiName);
    GLuint FindBuffer(GLuint uiName);
    void Delete(GLuint uiName);

    MUINT32 m_uiCount = 0;

private:
    BufferObject* Find(GLuint uiName);

    CRITICAL_SECTION m_oLock;
    BufferObject     m_aoObjects[kCapacity];
    MUINT32          m_uiNextId = 1;
};

// The enables glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT) saves, in
// capability-journal order (0-15).
// The format of one client array as its pointer command gave it.
struct ClientArrayFormat {
    MINT32      size = 4;
    GLenum      type = glenum::FLOAT;
    MINT32      stride = 0;
    const void* pointer = nullptr;
    GLuint      buffer = 0;      // buffer-object name recorded with the pointer
    MUINT8      normalized = 0;  // generic attributes
};

constexpr MUINT32 kClientArrays = 16;
constexpr MUINT32 kGenericArrays = 16;

// Client-array indices (also the capability-journal entries 0-15).
enum : MUINT32 {
    kArrayVertex = 0, kArrayColor = 1, kArrayNormal = 2, kArrayTexCoord0 = 3, kArrayEdgeFlag = 11,
    kArrayIndex = 12, kArrayElement = 13, kArraySecondaryColor = 14, kArrayFogCoord = 15,
};

struct ClientArrayRecord {
    ClientArrayRecord();

    MUINT8            enabled[kClientArrays] = {};
    MUINT32           clientActiveUnit = 0;
    ClientArrayFormat formats[kClientArrays];
    MUINT8            genericEnabled[kGenericArrays] = {};
    ClientArrayFormat generic[kGenericArrays];
    MINT32            lockFirst = 0;  // glLockArraysEXT
    MINT32            lockCount = 0;
    GLenum            elementType = 0;  // glElementPointerATI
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

    // The commands the context hands on unchanged; each validates its
    // arguments and records its own errors.
    void ClientActiveTexture(GLenum eTexture);
    void SetPointer(GLenum eArray, GLint iSize, GLenum eType, GLsizei iStride, const void* pvPointer);
    void ElementPointer(GLenum eType, const void* pvPointer);
    void LockArrays(GLint iFirst, GLsizei iCount);
    void UnlockArrays();
    void GetPointerv(GLenum ePname, void** ppvParams);
    void SetGenericEnabled(GLuint uiIndex, MUINT8 ucFlag);
    void VertexAttribPointer(GLuint uiIndex, GLint iSize, GLenum eType, GLboolean ucNormalized, GLsizei iStride,
                             const void* pvPointer);
    void GetVertexAttribPointerv(GLuint uiIndex, GLenum ePname, void** ppvPointer);
    // GL_ARB_vertex_buffer_object names and bindings.
    void GenBuffers(GLsizei n, GLuint* puiNames);
    void BindBuffer(GLenum eTarget, GLuint uiName);
    void DeleteBuffers(GLsizei n, const GLuint* puiNames);
    GLboolean IsBuffer(GLuint uiName);
    // glGetVertexAttrib: the conversion is the caller's (one value per
    // double); how many were written, 0 after a refusal.
    MUINT32 GetVertexAttrib(GLuint uiIndex, GLenum ePname, const GLfloat* pfCurrent, double* pdOut, bool* pbFloat);

    // The buffer bound to GL_ARRAY_BUFFER, recorded with every pointer.
    GLuint m_uiArrayBuffer = 0;
    GLuint m_uiElementBuffer = 0;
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
