/*
 * Implements matrix and 3-vector helpers, and the memory handling of a vertex stream. A stream
 * either owns a block from the global allocator or borrows another stream's range; FreeOwned drops
 * either kind before the stream changes role. Allocate refuses a stream that still holds or
 * borrows memory, so Init or Reset must come first when one is reused.
 */
#include "Common/ICD/GL/Math/GLMath.h"

#include <cmath>

#include "core/runtime/GlobalAllocator.h"

namespace GLMatrix4 {

void SetIdentity(GLMatrix& m) { m.SetIdentity(); }

void Assign(GLMatrix& oDest, const GLMatrix& oSource) {
    if (&oDest != &oSource) oDest = oSource;
}

// In double precision, rounded once: the single-precision adjugate loses
// digits to cancellation on the translations of ordinary model-view matrices.
void Invert(GLMatrix& oDest, const GLMatrix& oSource) {
    Mat4d oWide;
    oWide.Load(&oSource[0]);
    const Mat4d oInverse = oWide.Inverse();
    oDest.Load(&oInverse[0]);
}

void Transpose(GLMatrix& oDest, const GLMatrix& oSource) { oDest = oSource.Transposed(); }

// b goes on the right, so with TransformPoint's m * v it acts on a point before the old m does.
void MultiplyInPlace(GLMatrix& m, const GLMatrix& b) { m = m * b; }

void MultiplyByFloats(GLMatrix& m, const GLfloat* pfValues) {
    GLMatrix b;
    b.Load(pfValues);
    m = m * b;
}

void MultiplyByDoubles(GLMatrix& m, const GLdouble* pdValues) {
    GLMatrix b;
    b.Load(pdValues);
    m = m * b;
}

void TransformPoint(GLfloat* pfOut, const GLfloat* pfV, const GLMatrix& m) {
    const Vec4f v{pfV[0], pfV[1], pfV[2], pfV[3]};
    // The result is complete before anything is written, so pfOut may be the same array as pfV.
    const Vec4f r = m * v;
    pfOut[0] = r.x;
    pfOut[1] = r.y;
    pfOut[2] = r.z;
    pfOut[3] = r.w;
}

}  // namespace GLMatrix4

namespace GLVec3 {

bool NearlyEqual(const GLfloat* a, const GLfloat* b) {
    for (int i = 0; i < 3; ++i)
        if (std::fabs(a[i] - b[i]) > 1e-6f) return false;
    return true;
}

void Normalized(GLfloat* pfOut, const GLfloat* v) {
    const GLfloat fLength = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero length copies v unchanged instead of dividing by zero; (3, 0, 4) has length 5 and
    // gives (0.6, 0, 0.8).
    for (int i = 0; i < 3; ++i) pfOut[i] = fLength == 0.0f ? v[i] : v[i] / fLength;
}

}  // namespace GLVec3

SwVertexStream::~SwVertexStream() { FreeOwned(); }

void SwVertexStream::FreeOwned() {
    // Borrowed memory is not freed, only forgotten below.
    if (m_ucOwns && m_pvBlock != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(m_pvBlock);
    m_pvBlock = nullptr;
    m_pucBegin = m_pucEnd = current = mark = limit = nullptr;
}

void SwVertexStream::Init() {
    FreeOwned();
    m_ucExternal = 0;
    m_ucOwns = 1;
    m_ucValid = 1;
}

bool SwVertexStream::Allocate(MUINT32 uiSize) {
    if (m_pvBlock != nullptr || m_pucBegin != nullptr || m_ucExternal || g_poAllocator == nullptr) return false;
    void* pvBlock = g_poAllocator->Alloc(uiSize + 64);
    if (pvBlock == nullptr) return false;
    m_pvBlock = pvBlock;
    // Rounds up to a multiple of 64: 0x1010 becomes 0x1040. At most 63 bytes are skipped, which
    // the 64 extra cover; m_pvBlock keeps the unrounded address for Free.
    const uintptr_t uiAligned = (reinterpret_cast<uintptr_t>(pvBlock) + 63) & ~uintptr_t(63);
    m_pucBegin = reinterpret_cast<MUINT8*>(uiAligned);
    m_pucEnd = limit = m_pucBegin + uiSize;
    current = mark = m_pucBegin;
    m_ucOwns = 1;
    m_ucValid = 1;
    return true;
}

void SwVertexStream::AttachExternal(const SwVertexStream& roOther) {
    FreeOwned();
    formatFlag = roOther.formatFlag;
    components = roOther.components;
    type = roOther.type;
    stride = roOther.stride;
    // Only the range is shared, so the other stream's memory must outlive this use; reading starts
    // at its beginning, not at its current position.
    m_pucBegin = current = mark = roOther.m_pucBegin;
    m_pucEnd = limit = roOther.m_pucEnd;
    m_ucExternal = 1;
    m_ucOwns = 0;
    m_ucValid = 1;
}

void SwVertexStream::Reset() {
    FreeOwned();
    m_ucExternal = 0;
}

void SwVertexStream::Release() {
    FreeOwned();
    // m_ucExternal is left as it was, so a stream that was borrowing still needs Init or Reset
    // before Allocate.
    m_ucValid = 0;
}
