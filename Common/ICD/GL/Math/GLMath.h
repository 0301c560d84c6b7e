// The GL side's matrix and vector operations: 4x4 float matrices in GL
// column-major order (element 4 x column + row) over the runtime's Matrix,
// the few vector helpers the state groups use, and the vertex stream that
// serves as the fixed store of a matrix stack. Every float step is rounded
// before the next one.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/MathMatrix.h"
#include "core/runtime/MTypes.h"

using GLMatrix = Mat4f;

namespace GLMatrix4 {

void SetIdentity(GLMatrix& m);
// Copying onto itself is allowed.
void Assign(GLMatrix& oDest, const GLMatrix& oSource);
// A singular matrix (determinant 0) gives the identity.
void Invert(GLMatrix& oDest, const GLMatrix& oSource);
// Alias-safe.
void Transpose(GLMatrix& oDest, const GLMatrix& oSource);
// m := m x b.
void MultiplyInPlace(GLMatrix& m, const GLMatrix& b);
// m := m x the given column-major matrix.
void MultiplyByFloats(GLMatrix& m, const GLfloat* pfValues);
void MultiplyByDoubles(GLMatrix& m, const GLdouble* pdValues);
// out := m x v for a 4-component column vector (out may be v).
void TransformPoint(GLfloat* pfOut, const GLfloat* pfV, const GLMatrix& m);

}  // namespace GLMatrix4

namespace GLVec3 {
inline void Set(GLfloat* v, GLfloat x, GLfloat y, GLfloat z) {
    v[0] = x;
    v[1] = y;
    v[2] = z;
}
// Every component differs by at most 1e-6.
bool NearlyEqual(const GLfloat* a, const GLfloat* b);
// v divided by its length; a zero vector is copied unchanged.
void Normalized(GLfloat* pfOut, const GLfloat* v);
}  // namespace GLVec3

namespace GLVec4 {
inline void SetDefaultPosition(GLfloat* v) {
    v[0] = 0.0f;
    v[1] = 0.0f;
    v[2] = 0.0f;
    v[3] = 1.0f;
}
inline void Assign(GLfloat* d, const GLfloat* s) {
    for (int i = 0; i < 4; ++i) d[i] = s[i];
}
inline void DividedBy(GLfloat* pfOut, const GLfloat* v, GLfloat s) {
    for (int i = 0; i < 4; ++i) pfOut[i] = v[i] / s;
}
}  // namespace GLVec4

// A stream of vertex elements in storage aligned to 64 bytes, its own or
// another stream's. The software vertex pipeline keeps one per attribute of
// a batch; a matrix stack uses one as a fixed store (elements of 16 floats
// with a stride of 64, the current element as the top of the stack).
class SwVertexStream {
public:
    SwVertexStream() = default;
    ~SwVertexStream();
    SwVertexStream(const SwVertexStream&) = delete;
    SwVertexStream& operator=(const SwVertexStream&) = delete;

    // An empty, owning, valid stream (frees what it owned).
    void Init();
    // size + 64 bytes through the allocator, begin aligned to 64, cursor and
    // mark at the begin; fails when the stream already has storage, uses
    // another's or the allocation fails.
    bool Allocate(MUINT32 uiSize);
    // The other stream's format and storage, not owned.
    void AttachExternal(const SwVertexStream& roOther);
    // Frees owned storage and forgets the storage and the external flag.
    void Reset();
    // Frees owned storage, forgets it and becomes invalid.
    void Release();
    // The cursor back to the mark.
    void Rewind() { current = mark; }

    MUINT8* Begin() const { return m_pucBegin; }
    MUINT8* End() const { return m_pucEnd; }
    bool HasStorage() const { return m_pucBegin != nullptr; }
    bool Owns() const { return m_ucOwns != 0; }
    bool IsExternal() const { return m_ucExternal != 0; }
    bool IsValid() const { return m_ucValid != 0; }

    MUINT32 formatFlag = 0;
    MUINT32 components = 16;
    GLenum  type = glenum::FLOAT;
    MUINT32 stride = 64;
    MUINT8* current = nullptr;  // the cursor
    MUINT8* mark = nullptr;
    MUINT8* limit = nullptr;

private:
    void    FreeOwned();

    void*   m_pvBlock = nullptr;
    MUINT8* m_pucBegin = nullptr;
    MUINT8* m_pucEnd = nullptr;
    MUINT8  m_ucExternal = 0;
    MUINT8  m_ucValid = 0;
    MUINT8  m_ucOwns = 0;
};
