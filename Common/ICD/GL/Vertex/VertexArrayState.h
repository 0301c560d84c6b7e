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

// A buffer object as the command layer sees it; its storage comes with
// vertex submission, the store keeps what the queries read.
struct BufferObject {
    MUINT32 id = 0;     // internal id
    GLuint  name = 0;   // GL name
    MUINT32 kind = 1;   // 0 object buffer (GL_ATI_vertex_array_object), 1 ARB buffer
    MINT64  size = 0;
    GLenum  usage = 0x88E4;  // GL_STATIC_DRAW
};

// The buffer objects of a share group in two hash maps, by internal id and
// by GL name (bucket = key modulo the bucket count), under an outer and an
// inner critical section, always taken in that order. ARB buffers and object
// buffers share the name space.
class GLBufferObjectStore : public MObject {
public:
    static constexpr MUINT32 kBuckets = 64;

    GLBufferObjectStore();
    ~GLBufferObjectStore();
    GLBufferObjectStore(const GLBufferObjectStore&) = delete;
    GLBufferObjectStore& operator=(const GLBufferObjectStore&) = delete;

    MUINT32 Count() const { return m_uiCount; }
    // Fresh names of new ARB buffers; false when one cannot be made.
    bool Generate(GLsizei n, GLuint* puiNames);
    // The ARB buffer of a name, made when the name is free; false when it
    // cannot be made or the name is an object buffer's.
    bool Create(GLuint uiName);
    // A new object buffer under a fresh name; 0 when it cannot be made.
    GLuint CreateObjectBuffer(MINT64 llSize, GLenum eUsage);
    // The name when it is an ARB buffer's, else 0.
    GLuint FindBuffer(GLuint uiName);
    // A copy of the buffer of a name or of an internal id; false when none.
    bool LookupByName(GLuint uiName, BufferObject* poOut);
    bool LookupById(MUINT32 uiId, BufferObject* poOut);
    // The buffer of a name forgotten (nothing for an unknown name).
    void Delete(GLuint uiName);

private:
    struct Node : MObject {
        BufferObject object;
        Node*        nextById = nullptr;
        Node*        nextByName = nullptr;
    };
    Node*  FindName(GLuint uiName) const;
    Node*  FindId(MUINT32 uiId) const;
    Node*  Insert(GLuint uiName, MUINT32 uiKind);
    GLuint FreeName();

    CRITICAL_SECTION m_oOuter;
    CRITICAL_SECTION m_oInner;
    Node*            m_apoById[kBuckets] = {};
    Node*            m_apoByName[kBuckets] = {};
    MUINT32          m_uiCount = 0;
    MUINT32          m_uiNextId = 1;
    GLuint           m_uiNextName = 1;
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
    MUINT32     objectId = 0;    // internal id of the buffer object the array reads from
    MUINT32     offset = 0;      // offset into that buffer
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
    // glInterleavedArrays: the arrays of one of the fourteen layouts set,
    // enabled and disabled as the layout says.
    void InterleavedArrays(GLenum eFormat, GLsizei iStride, const void* pvPointer);
    // The object-buffer commands of GL_ATI_vertex_array_object.
    GLuint NewObjectBuffer(GLsizei iSize, const void* pvPointer, GLenum eUsage);
    void FreeObjectBuffer(GLuint uiName);
    GLboolean IsObjectBuffer(GLuint uiName);
    void UpdateObjectBuffer(GLuint uiName, GLuint uiOffset, GLsizei iSize, const void* pvPointer, GLenum ePreserve);
    void ArrayObject(GLenum eArray, GLint iSize, GLenum eType, GLsizei iStride, GLuint uiBuffer, GLuint uiOffset);
    // The record of an array enum (the client active unit's texture-coordinate array); null for others.
    const ClientArrayFormat* ArrayRecord(GLenum eArray) const;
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
    // The format of an array after the pointer command's checks; false (with
    // the error recorded) when they refuse it.
    bool SetFormat(GLenum eArray, GLint iSize, GLenum eType, GLsizei iStride, const void* pvPointer,
                   GLuint uiBufferName, MUINT32 uiObjectId, MUINT32 uiOffset);

    GLApiExec*           m_poExec = nullptr;
    void*                m_pvSharedArea = nullptr;
    GLBufferObjectStore* m_poBuffers = nullptr;
    MUINT8               m_aucCachedEnabled[16] = {};
};
