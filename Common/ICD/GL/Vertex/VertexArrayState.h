// The client-array state of a context as the capability commands and the
// attribute stacks use it until vertex submission is built: the enables of
// the client arrays, the client active texture unit, the changed flag draw
// validation reads, and the shared buffer-object store.
#pragma once

#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/GL/State/GLSaveStack.h"
#include "Common/ICD/GL/Vertex/BufferObjects.h"
#include "Common/ICD/OS/Vista/linux.h"

class GLApiExec;
class GLAttribSink;
class GLSLProgramState;
class GLShareGroup;
class TransformState;

constexpr MUINT32 kClientTextureUnits = 8;

// The enables glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT) saves, in
// capability-journal order (0-15).
// The format of one client array as its pointer command gave it.
struct ClientArrayFormat {
    MINT32 size = 4;
    GLenum type = glenum::FLOAT;
    MINT32 stride = 0;
    const void* pointer = nullptr;
    GLuint buffer = 0;      // buffer-object name recorded with the pointer
    MUINT32 objectId = 0;   // internal id of the buffer object the array reads from
    MUINT32 offset = 0;     // offset into that buffer
    MUINT8 normalized = 0;  // generic attributes
    // The array lies in a buffer object the hardware can read it from as it
    // is (direct) or as a generic vertex element (generic).
    MUINT8 directFetch = 0;
    MUINT8 genericFetch = 0;
    // The array's buffer object was deleted: its binding went back to 0 and
    // its pointer is the old offset, which names no memory the draws may read.
    MUINT8 orphaned = 0;
};

// The client memory an array reads when it lies in no buffer object: its
// pointer, or null when its buffer object was deleted (the pointer is then an
// old offset, no address).
inline const void* ClientMemory(const ClientArrayFormat& f) { return f.orphaned ? nullptr : f.pointer; }

constexpr MUINT32 kClientArrays = 16;
constexpr MUINT32 kGenericArrays = 16;

// Client-array indices (also the capability-journal entries 0-15).
enum : MUINT32 {
    kArrayVertex = 0,
    kArrayColor = 1,
    kArrayNormal = 2,
    kArrayTexCoord0 = 3,
    kArrayEdgeFlag = 11,
    kArrayIndex = 12,
    kArrayElement = 13,
    kArraySecondaryColor = 14,
    kArrayFogCoord = 15,
};

struct ClientArrayRecord {
    ClientArrayRecord();

    MUINT8 enabled[kClientArrays] = {};
    MUINT32 clientActiveUnit = 0;
    ClientArrayFormat formats[kClientArrays];
    MUINT8 genericEnabled[kGenericArrays] = {};
    ClientArrayFormat generic[kGenericArrays];
    MINT32 lockFirst = 0;  // glLockArraysEXT
    MINT32 lockCount = 0;
    GLenum elementType = 0;  // glElementPointerATI
};

class VertexArrayState : public SavedGroup<ClientArrayRecord> {
public:
    VertexArrayState(GLErrorRecord* poErrors, GLSLProgramState* poGlsl, TransformState* poTransform,
                     GLAttribSink* poSink);

    void SetOwners(GLApiExec* poExec, void* pvSharedArea) {
        m_poExec = poExec;
        m_pvSharedArea = pvSharedArea;
    }
    // The share group's buffer objects; with the group, deleting a buffer
    // unbinds it in every context of the group.
    void AttachSharedObjects(BufferObjectTable* poTable, GLShareGroup* poGroup = nullptr) {
        m_poBuffers = poTable;
        m_poShareGroup = poGroup;
    }
    BufferObjectTable* SharedObjects() const { return m_poBuffers; }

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
    // The two fetch flags of an array of a kind (an array enum; generic
    // attributes GL_VERTEX_ATTRIB_ARRAY_POINTER) from its format, its
    // buffer object and the device's stream limits.
    void UpdateFetchFlags(GLenum eKind, ClientArrayFormat* poFormat);
    // GL_ARB_vertex_buffer_object names and bindings.
    void GenBuffers(GLsizei n, GLuint* puiNames);
    void BindBuffer(GLenum eTarget, GLuint uiName);
    void DeleteBuffers(GLsizei n, const GLuint* puiNames);
    GLboolean IsBuffer(GLuint uiName);
    // The data commands on the bound buffer.
    void BufferData(GLenum eTarget, GLsizeiptr llSize, const void* pvData, GLenum eUsage);
    void BufferSubData(GLenum eTarget, GLintptr llOffset, GLsizeiptr llSize, const void* pvData);
    void GetBufferSubData(GLenum eTarget, GLintptr llOffset, GLsizeiptr llSize, void* pvData);
    void* MapBuffer(GLenum eTarget, GLenum eAccess);
    GLboolean UnmapBuffer(GLenum eTarget);
    void GetBufferParameteriv(GLenum eTarget, GLenum ePname, GLint* piOut);
    void GetBufferPointerv(GLenum eTarget, GLenum ePname, void** ppvOut);
    // A buffer other than a default object bound to the target.
    bool IsBufferBound(GLenum eTarget) const;
    // The internal id of the bound object (0 for a default object).
    MUINT32 BoundBufferId(GLenum eTarget) const;
    GLObjectBuffer* DefaultBuffer(GLenum eTarget) { return &m_aoDefault[eTarget == glbuffer::ELEMENT_ARRAY_BUFFER]; }
    // Every binding that holds the object goes back to name 0: the two
    // targets and the array buffer binding of each array reading from it.
    void UnbindBuffer(GLObjectBuffer* poObject);
    // Whether a draw would read an enabled array that has no memory behind
    // it: one whose buffer object was deleted, or one naming an object with
    // no storage. The generic arrays count only under a vertex program.
    bool ReadsArrayWithoutStorage(bool bGenericArrays) const;
    // glGetVertexAttrib: the conversion is the caller's (one value per
    // double); how many were written, 0 after a refusal.
    MUINT32 GetVertexAttrib(GLuint uiIndex, GLenum ePname, const GLfloat* pfCurrent, double* pdOut, bool* pbFloat);

    // The names bound to GL_ARRAY_BUFFER (recorded with every pointer) and
    // GL_ELEMENT_ARRAY_BUFFER, and the objects behind them.
    GLuint m_uiArrayBuffer = 0;
    GLuint m_uiElementBuffer = 0;
    GLObjectBuffer* m_apoBinding[2] = {&m_aoDefault[0], &m_aoDefault[1]};
    ~VertexArrayState();
    void Push() { Save(); }
    void Pop() { m_ucChanged = Restore() ? 1 : m_ucChanged; }

    MUINT8 m_ucChanged = 1;
    GLErrorRecord* m_poErrors;

private:
    void SetClientState(GLenum eArray, MUINT8 ucFlag);
    // The format of an array after the pointer command's checks; false (with
    // the error recorded) when they refuse it.
    bool SetFormat(GLenum eArray, GLint iSize, GLenum eType, GLsizei iStride, const void* pvPointer,
                   GLuint uiBufferName, MUINT32 uiObjectId, MUINT32 uiOffset);

    GLApiExec* m_poExec = nullptr;
    void* m_pvSharedArea = nullptr;
    // The target's binding slot: 0 array, 1 element array; null for another target.
    GLObjectBuffer** Binding(GLenum eTarget);
    void SetBinding(MUINT32 uiSlot, GLObjectBuffer* poObject);

    BufferObjectTable* m_poBuffers = nullptr;
    GLShareGroup* m_poShareGroup = nullptr;
    GLObjectBuffer m_aoDefault[2];
    MUINT8 m_aucCachedEnabled[16] = {};
};

// The address of element i of an array whose elements take uiBytes, or null
// when it has no data there: client memory, or its buffer object's storage
// (the pointer is then an offset, and the element must lie wholly inside
// the storage); an array whose object is gone has no data.
const MUINT8* ArrayElementAddress(VertexArrayState& a, const ClientArrayFormat& f, GLint i, MUINT32 uiBytes);
