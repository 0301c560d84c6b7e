// The software path's rectangles, evaluators, glArrayElement and array draws:
// each becomes glBegin, Vertex4f calls and glEnd through the path's own draw
// table, so the receivers see them exactly like immediate-mode primitives.
#include <string.h>

#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Immediate/GLAttribSink.h"
#include "Common/ICD/GL/State/EvaluatorState.h"
#include "Common/ICD/GL/Texture/TextureState.h"
#include "Common/ICD/GL/Vertex/SoftwareVertexPath.h"
#include "Common/ICD/GL/Vertex/VertexArrayState.h"
#include "Common/ICD/GL/Vertex/VertexPath.h"

namespace {

// Bytes of one component. An unknown type gives 0, so a caller that divides by the result must
// rule that out first, as DrawElements and DrawElementArray do.
MUINT32 TypeBytes(GLenum eType) {
    switch (eType) {
    case glenum::BYTE:
    case glenum::UNSIGNED_BYTE: return 1;
    case glenum::SHORT:
    case glenum::UNSIGNED_SHORT: return 2;
    case glenum::INT:
    case glenum::UNSIGNED_INT:
    case glenum::FLOAT: return 4;
    case glenum::DOUBLE: return 8;
    default: return 0;
    }
}

// Component k of an element as a float: plain, or normalised as the GL
// converts colours and normals of integer types.
template <class T>
GLfloat Read(const MUINT8* p, MUINT32 k) {
    // Array data may lie at any byte address, so the value is copied out rather than read through
    // a cast pointer.
    T v;
    memcpy(&v, p + k * sizeof(T), sizeof(T));
    return static_cast<GLfloat>(v);
}
// p points at the element's first component and k counts components, not bytes. Float and double
// values come back as they are, whatever bNormalise says.
GLfloat Component(const MUINT8* p, GLenum eType, MUINT32 k, bool bNormalise) {
    switch (eType) {
    case glenum::BYTE: {
        const GLfloat f = Read<GLbyte>(p, k);
        // Maps the signed range onto -1 to 1 with both ends exact: -128 gives -255/255 = -1 and
        // 127 gives 255/255 = 1. Zero becomes 1/255, not 0. The short and int cases follow the
        // same rule.
        return bNormalise ? (2.0f * f + 1.0f) / 255.0f : f;
    }
    case glenum::UNSIGNED_BYTE: return bNormalise ? Read<GLubyte>(p, k) / 255.0f : Read<GLubyte>(p, k);
    case glenum::SHORT: {
        const GLfloat f = Read<GLshort>(p, k);
        return bNormalise ? (2.0f * f + 1.0f) / 65535.0f : f;
    }
    case glenum::UNSIGNED_SHORT: return bNormalise ? Read<GLushort>(p, k) / 65535.0f : Read<GLushort>(p, k);
    case glenum::INT: {
        GLint i;
        memcpy(&i, p + 4 * k, 4);
        // Worked out in double, because a float holds 24 significant bits and would round a large
        // 32-bit value before the division.
        return bNormalise ? static_cast<GLfloat>((2.0 * i + 1.0) / 4294967295.0) : static_cast<GLfloat>(i);
    }
    case glenum::UNSIGNED_INT: {
        GLuint u;
        memcpy(&u, p + 4 * k, 4);
        return bNormalise ? static_cast<GLfloat>(u / 4294967295.0) : static_cast<GLfloat>(u);
    }
    case glenum::FLOAT: return Read<GLfloat>(p, k);
    // Whatever is not listed above is read as an eight-byte double, so callers test the type with
    // ColorType, TexType or a list of their own before they come here.
    default: return Read<GLdouble>(p, k);
    }
}

}  // namespace

// ---- Rectangles ------------------------------------------------------------------

void SoftwareVertexPath::Rect(GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2) {
    // Between glBegin and glEnd an error with no effect, as in the other
    // paths.
    if (m_ucInBegin) {
        // This is the one command here that allows for a missing context: the error is then
        // dropped, but the rectangle is still refused.
        if (m_poExec != nullptr) m_poExec->m_oErrorRecord.Record(glenum::INVALID_OPERATION);
        return;
    }
    // Mode 9 is GL_POLYGON. The corners follow the outline from (x1, y1) by way of (x2, y1), so
    // swapping the two x values or the two y values reverses the winding and with it the facing.
    CallDrawEntry<&GLDrawEntries::Begin>(this, static_cast<GLenum>(9));
    Vertex4f(x1, y1, 0.0f, 1.0f);
    Vertex4f(x2, y1, 0.0f, 1.0f);
    Vertex4f(x2, y2, 0.0f, 1.0f);
    Vertex4f(x1, y2, 0.0f, 1.0f);
    CallDrawEntry<&GLDrawEntries::End>(this);
}

// ---- Evaluators ------------------------------------------------------------------

void SoftwareVertexPath::EvalCoord1f(GLfloat u) {
    EvaluatorState& e = m_poExec->Evaluator();
    // Without an enabled vertex map the call makes no vertex at all; the map index is used below
    // and must not be kNoMap.
    if (!m_ucInBegin || e.selectors1.vertex == kNoMap) return;
    // The evaluation has to be pending before Vertex4f runs: that call carries the position alone,
    // and the parameters reach the vertex code through pendingEval.
    pendingEval.kind = 1;
    pendingEval.u = u;
    pendingEval.v = 0.0f;
    // The position starts as (0, 0, 0, 1), so w stays 1 when a map supplies just three components.
    GLfloat af[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    e.maps1[e.selectors1.vertex].Evaluate(af, u);
    Vertex4f(af[0], af[1], af[2], af[3]);
    // A vertex the base receiver dropped leaves no evaluation pending.
    pendingEval.kind = 0;
}

void SoftwareVertexPath::EvalCoord2f(GLfloat u, GLfloat v) {
    EvaluatorState& e = m_poExec->Evaluator();
    if (!m_ucInBegin || e.selectors2.vertex == kNoMap) return;
    pendingEval.kind = 2;
    pendingEval.u = u;
    pendingEval.v = v;
    GLfloat af[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // With automatic normals the surface normal comes out of the same evaluation as the position
    // and travels in pendingEval.normal. The flag passed along is true when the GL's own
    // normalisation of normals is off.
    if (e.autoNormal) {
        e.maps2[e.selectors2.vertex].EvaluateWithNormal(af, pendingEval.normal, m_poExec->Transform().normalize == 0, u,
                                                        v);
    } else {
        e.maps2[e.selectors2.vertex].Evaluate(af, u, v);
    }
    Vertex4f(af[0], af[1], af[2], af[3]);
    pendingEval.kind = 0;
}

void SoftwareVertexPath::EvalPoint1(GLint i) {
    const EvaluatorState& e = m_poExec->Evaluator();
    // Turns the grid index into a parameter of the one-dimensional grid; EvalCoord1f then makes
    // the tests for glBegin and for an enabled map.
    EvalCoord1f(GridParameter(i, e.grid1Un, e.grid1U1, e.grid1U2));
}

void SoftwareVertexPath::EvalPoint2(GLint i, GLint j) {
    const EvaluatorState& e = m_poExec->Evaluator();
    EvalCoord2f(GridParameter(i, e.grid2Un, e.grid2U1, e.grid2U2), GridParameter(j, e.grid2Vn, e.grid2V1, e.grid2V2));
}

void SoftwareVertexPath::EvalMesh1(GLenum eMode, GLint i1, GLint i2) {
    if (m_ucInBegin) {
        m_poExec->m_oErrorRecord.Record(glenum::INVALID_OPERATION);
        return;
    }
    if (eMode != glenum::POINT && eMode != glenum::LINE) {
        m_poExec->m_oErrorRecord.Record(glenum::INVALID_ENUM);
        return;
    }
    const EvaluatorState& e = m_poExec->Evaluator();
    // Mode 0 is points and 3 a line strip. Begin has to come before the loop, since EvalCoord1f
    // does nothing while m_ucInBegin is clear.
    CallDrawEntry<&GLDrawEntries::Begin>(this, static_cast<GLenum>(eMode == glenum::POINT ? 0 : 3));
    // The counter is 64 bits wide so that the loop ends when i2 is the largest GLint; a 32-bit one
    // would overflow on its last step. With i1 > i2 the primitive stays empty.
    for (MINT64 i = i1; i <= i2; ++i) EvalCoord1f(GridParameter(i, e.grid1Un, e.grid1U1, e.grid1U2));
    CallDrawEntry<&GLDrawEntries::End>(this);
}

void SoftwareVertexPath::EvalMesh2(GLenum eMode, GLint i1, GLint i2, GLint j1, GLint j2) {
    if (m_ucInBegin) {
        m_poExec->m_oErrorRecord.Record(glenum::INVALID_OPERATION);
        return;
    }
    const EvaluatorState& e = m_poExec->Evaluator();
    // These helpers take 64-bit indices because the mesh loops count in 64 bits and the fill case
    // also asks for row j + 1.
    auto u = [&](MINT64 i) { return GridParameter(i, e.grid2Un, e.grid2U1, e.grid2U2); };
    auto v = [&](MINT64 j) { return GridParameter(j, e.grid2Vn, e.grid2V1, e.grid2V2); };
    auto begin = [&](GLenum m) { CallDrawEntry<&GLDrawEntries::Begin>(this, m); };
    auto end = [&] { CallDrawEntry<&GLDrawEntries::End>(this); };
    switch (eMode) {
    case glenum::POINT:
        begin(0);
        for (MINT64 j = j1; j <= j2; ++j)
            for (MINT64 i = i1; i <= i2; ++i) EvalCoord2f(u(i), v(j));
        end();
        return;
    case glenum::LINE:
        // First one strip along i for each row j, then one strip along j for each column i.
        // Indices 0 to 2 by 0 to 1 give two strips of three vertices and three strips of two.
        for (MINT64 j = j1; j <= j2; ++j) {
            begin(3);
            for (MINT64 i = i1; i <= i2; ++i) EvalCoord2f(u(i), v(j));
            end();
        }
        if (i1 > i2) return;
        for (MINT64 i = i1; i <= i2; ++i) {
            begin(3);
            for (MINT64 j = j1; j <= j2; ++j) EvalCoord2f(u(i), v(j));
            end();
        }
        return;
    case glenum::FILL:
        // One quad strip (mode 8) per pair of neighbouring rows, hence j < j2: rows 0 to 3 give
        // three strips. Within a strip the vertices alternate between row j and row j + 1, so i
        // from 0 to 2 gives six vertices, that is two quads.
        for (MINT64 j = j1; j < j2; ++j) {
            begin(8);
            for (MINT64 i = i1; i <= i2; ++i) {
                EvalCoord2f(u(i), v(j));
                EvalCoord2f(u(i), v(j + 1));
            }
            end();
        }
        return;
    default: m_poExec->m_oErrorRecord.Record(glenum::INVALID_ENUM);
    }
}

// ---- glArrayElement --------------------------------------------------------------

namespace {

// The address of element i of an array, or null when it has no data there.
const MUINT8* ElementAt(VertexArrayState& a, const ClientArrayFormat& f, GLint i) {
    // The last argument is the size of the whole element in bytes: three floats make 12.
    return ArrayElementAddress(a, f, i, static_cast<MUINT32>(f.size) * TypeBytes(f.type));
}

// The GL numbers the types from GL_BYTE to GL_FLOAT without gaps, but other codes lie between
// GL_FLOAT and GL_DOUBLE, so double is tested by itself.
bool ColorType(GLenum t) { return (t >= glenum::BYTE && t <= glenum::FLOAT) || t == glenum::DOUBLE; }
// Also the test for vertex positions, which take the same four types.
bool TexType(GLenum t) { return t == glenum::SHORT || t == glenum::INT || t == glenum::FLOAT || t == glenum::DOUBLE; }

}  // namespace

// Loads the enabled arrays' element i into the current attributes and sends the position last,
// because a GL vertex takes the attributes current at the moment it is specified. Moving the
// position up would give the vertex the previous element's values.
void SoftwareVertexPath::ArrayElement(GLint i) {
    VertexArrayState& a = m_poExec->VertexArrays();
    CurrentAttribRecord& c = *m_poCurrent;
    // The same object seen as its plain record, not a copy.
    const ClientArrayRecord& r = a;
    // Null for a disabled array or for an element without data; the attribute then keeps its
    // current value.
    auto array = [&](MUINT32 k) -> const MUINT8* { return r.enabled[k] ? ElementAt(a, r.formats[k], i) : nullptr; };
    // Texture units 0-3 (4-7 are not read on this path). A unit's array
    // sets its coordinates whether or not the unit textures: feedback
    // reports unit 0's coordinates, and they stay current after the call.
    for (MUINT32 u = 0; u < 4; ++u) {
        const ClientArrayFormat& f = r.formats[kArrayTexCoord0 + u];
        if (!TexType(f.type) || f.size < 1 || f.size > 4) continue;
        if (const MUINT8* p = array(kArrayTexCoord0 + u)) {
            // Components the array lacks take the GL defaults: a two-component array gives (s, t,
            // 0, 1), with nothing left over from the previous coordinates.
            GLfloat af[4] = {0.0f, 0.0f, 0.0f, 1.0f};
            for (MINT32 k = 0; k < f.size; ++k) af[k] = Component(p, f.type, k, false);
            memcpy(c.texCoords[u], af, 16);
        }
    }
    if (const MUINT8* p = array(kArrayColor); p != nullptr && ColorType(r.formats[kArrayColor].type)) {
        const ClientArrayFormat& f = r.formats[kArrayColor];
        const MUINT32 n = f.size == 3 ? 3 : 4;
        for (MUINT32 k = 0; k < n; ++k) c.color[k] = Component(p, f.type, k, true);
        // A three-component colour sets alpha to 1 instead of keeping the alpha of an earlier
        // colour.
        if (n == 3) c.color[3] = 1.0f;
    }
    if (const MUINT8* p = array(kArraySecondaryColor);
        p != nullptr && ColorType(r.formats[kArraySecondaryColor].type)) {
        // Three components are read whatever the array's size, and any fourth component of the
        // current value stays as it is.
        for (MUINT32 k = 0; k < 3; ++k)
            c.secondaryColor[k] = Component(p, r.formats[kArraySecondaryColor].type, k, true);
    }
    if (const MUINT8* p = array(kArrayFogCoord)) {
        const GLenum t = r.formats[kArrayFogCoord].type;
        if (t == glenum::FLOAT || t == glenum::DOUBLE) c.fogCoord = Component(p, t, 0, false);
    }
    if (const MUINT8* p = array(kArrayNormal)) {
        const GLenum t = r.formats[kArrayNormal].type;
        // Unsigned types are no normal types in the GL, so such an array leaves the current normal
        // alone.
        if (t == glenum::BYTE || t == glenum::SHORT || t == glenum::INT || t == glenum::FLOAT || t == glenum::DOUBLE)
            for (MUINT32 k = 0; k < 3; ++k) c.normal[k] = Component(p, t, k, true);
    }
    if (const MUINT8* p = array(kArrayEdgeFlag)) c.edgeFlag = *p;
    const ClientArrayFormat& f = r.formats[kArrayVertex];
    // An unusable position format ends the call without a vertex, but the attributes loaded above
    // stay changed.
    if (!TexType(f.type) || f.size < 2 || f.size > 4) return;
    if (const MUINT8* p = array(kArrayVertex)) {
        GLfloat af[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        for (MINT32 k = 0; k < f.size; ++k) af[k] = Component(p, f.type, k, false);
        // Outside glBegin/glEnd the base receiver drops the vertex.
        Vertex4f(af[0], af[1], af[2], af[3]);
    }
}

// ---- Array draws -----------------------------------------------------------------

bool SoftwareVertexPath::CheckPrimitiveCount(GLenum eMode, GLsizei* piCount) {
    // {least count, multiple the count is rounded down to} per mode.
    static constexpr MINT32 kRule[10][2] = {{1, 1}, {2, 2}, {2, 1}, {2, 1}, {3, 3},
                                            {3, 1}, {3, 1}, {4, 4}, {4, 2}, {3, 1}};
    // GLenum is unsigned, so this one comparison keeps the table index below within 0 to 9.
    if (eMode > 9) {
        m_poExec->m_oErrorRecord.Record(glenum::INVALID_ENUM);
        return false;
    }
    const GLsizei n = *piCount;
    // Too few vertices for one primitive is no error: the caller gets false and nothing is
    // recorded.
    if (n <= 0 || n < kRule[eMode][0]) return false;
    *piCount = n - n % kRule[eMode][1];
    return true;
}

void SoftwareVertexPath::DrawArrays(GLenum eMode, GLint iFirst, GLsizei iCount) {
    if (iCount < 0) {
        m_poExec->m_oErrorRecord.Record(glenum::INVALID_VALUE);
        return;
    }
    if (m_ucInBegin) {
        m_poExec->m_oErrorRecord.Record(glenum::INVALID_OPERATION);
        return;
    }
    // A copy, because CheckPrimitiveCount writes the rounded count back and the loop below needs
    // the count as passed.
    GLsizei iRounded = iCount;
    // The mode is tested before the vertex array, so a bad mode is recorded even when that array
    // is disabled. Two vertices of GL_TRIANGLES stop here, before any Begin.
    if (!CheckPrimitiveCount(eMode, &iRounded) ||
        !static_cast<const ClientArrayRecord&>(m_poExec->VertexArrays()).enabled[kArrayVertex])
        return;
    CallDrawEntry<&GLDrawEntries::Begin>(this, eMode);
    // Every element as passed, not rounded: the receivers drop an incomplete primitive.
    for (GLsizei k = 0; k < iCount; ++k) ArrayElement(iFirst + k);
    CallDrawEntry<&GLDrawEntries::End>(this);
}

void SoftwareVertexPath::DrawElements(GLenum eMode, GLsizei iCount, GLenum eType, const void* pvIndices) {
    if (m_ucInBegin) {
        m_poExec->m_oErrorRecord.Record(glenum::INVALID_OPERATION);
        return;
    }
    if (iCount < 0) {
        m_poExec->m_oErrorRecord.Record(glenum::INVALID_VALUE);
        return;
    }
    if (iCount == 0) return;
    VertexArrayState& a = m_poExec->VertexArrays();
    const MUINT8* pucIndices = static_cast<const MUINT8*>(pvIndices);
    // Client memory comes without a size, so the limit starts at the largest value and cuts
    // nothing off.
    MUINT64 ullLimit = ~0ull;  // index bytes readable at pucIndices
    if (a.IsBufferBound(glbuffer::ELEMENT_ARRAY_BUFFER)) {
        // The indices lie in the bound element buffer at the given offset.
        MUINT32 uiSize = 0;
        const MUINT8* pucData =
            a.SharedObjects() != nullptr
                ? a.SharedObjects()->StorageOf(a.BoundBufferId(glbuffer::ELEMENT_ARRAY_BUFFER), &uiSize)
                : nullptr;
        // With an element buffer bound, the pointer argument is a byte offset, not an address.
        const MUINT64 ullOffset = reinterpret_cast<std::uintptr_t>(pvIndices);
        // An offset equal to the size is accepted and leaves 0 readable bytes. Testing the offset
        // first also keeps the subtraction below from wrapping around.
        pucIndices = pucData != nullptr && ullOffset <= uiSize ? pucData + ullOffset : nullptr;
        ullLimit = pucIndices != nullptr ? uiSize - ullOffset : 0;
    }
    CallDrawEntry<&GLDrawEntries::Begin>(this, eMode);
    // Unlike DrawArrays, the loop below runs to the rounded count: seven indices of GL_TRIANGLES
    // read six.
    GLsizei n = iCount;
    if (CheckPrimitiveCount(eMode, &n)) {
        // This is 0 for an unknown type. The division by it below is reached after the type test,
        // when it is 1, 2 or 4.
        const MUINT32 uiBytes = TypeBytes(eType);
        // A bad index type is an error whether or not the vertex array is enabled.
        if (eType != glenum::UNSIGNED_BYTE && eType != glenum::UNSIGNED_SHORT && eType != glenum::UNSIGNED_INT) {
            m_poExec->m_oErrorRecord.Record(glenum::INVALID_VALUE);
        } else if (pucIndices != nullptr && static_cast<const ClientArrayRecord&>(a).enabled[kArrayVertex]) {
            // Indices beyond the element buffer's storage are not read.
            const MUINT64 ullReadable = ullLimit / uiBytes;
            // Takes the smaller of the two counts: a 100-byte buffer with offset 40 leaves 60
            // bytes, so 30 16-bit indices, however many were asked for.
            const GLsizei m = static_cast<MUINT64>(n) < ullReadable ? n : static_cast<GLsizei>(ullReadable);
            for (GLsizei k = 0; k < m; ++k) {
                MUINT32 uiIndex;
                if (uiBytes == 1)
                    uiIndex = pucIndices[k];
                else if (uiBytes == 2)
                    uiIndex = Read<GLushort>(pucIndices, k);
                else
                    memcpy(&uiIndex, pucIndices + 4 * k, 4);
                ArrayElement(static_cast<GLint>(uiIndex));
            }
        }
    }
    // Stays outside the tests above, so that the Begin is matched even when no index was read.
    CallDrawEntry<&GLDrawEntries::End>(this);
}

void SoftwareVertexPath::DrawRangeElements(GLenum eMode, GLuint uiStart, GLuint uiEnd, GLsizei iCount, GLenum eType,
                                           const void* pvIndices) {
    if (uiEnd < uiStart) {
        m_poExec->m_oErrorRecord.Record(glenum::INVALID_VALUE);
        return;
    }
    ClientArrayRecord& r = m_poExec->VertexArrays();
    // The range is handed over through the lock fields of the array record for the length of this
    // draw: 10 to 19 gives first 10 and count 10. DrawElements reports its errors by returning, so
    // the reset below runs after a refused draw as well.
    r.lockFirst = static_cast<MINT32>(uiStart);
    r.lockCount = static_cast<MINT32>(uiEnd - uiStart + 1);
    DrawElements(eMode, iCount, eType, pvIndices);
    r.lockFirst = r.lockCount = 0;
}

void SoftwareVertexPath::DrawElementArray(GLenum eMode, GLsizei iCount) {
    VertexArrayState& a = m_poExec->VertexArrays();
    const ClientArrayRecord& r = a;
    const ClientArrayFormat& f = r.formats[kArrayElement];
    const void* pv = f.pointer;
    // Either field being set marks the array as lying in a buffer object; otherwise the stored
    // pointer is used as it is.
    if (f.buffer != 0 || f.objectId != 0) {
        // The element array lies in a buffer object: its storage from the offset.
        MUINT32 uiSize = 0;
        const MUINT8* pucData =
            a.SharedObjects() != nullptr ? a.SharedObjects()->StorageOf(f.objectId, &uiSize) : nullptr;
        // Without storage, or with the offset past its end, the draw ends silently before mode,
        // count and type are looked at.
        if (pucData == nullptr || f.offset > uiSize) return;
        // An unknown type counts as one byte here, which keeps the division below valid;
        // DrawElements is left to record the bad type.
        const MUINT32 uiBytes = TypeBytes(r.elementType) != 0 ? TypeBytes(r.elementType) : 1;
        // The count is cut here because a plain address carries no size with it. The product is
        // formed in 64 bits, since a large count times four would overflow 32. A negative count
        // passes unchanged, so that DrawElements records the error.
        if (iCount > 0 && static_cast<MUINT64>(iCount) * uiBytes > uiSize - f.offset)
            iCount = static_cast<GLsizei>((uiSize - f.offset) / uiBytes);
        pv = pucData + f.offset;
    }
    DrawElements(eMode, iCount, r.elementType, pv);
}

void SoftwareVertexPath::DrawRangeElementArray(GLenum eMode, GLuint uiStart, GLuint uiEnd, GLsizei iCount) {
    // Tested before the record is touched, so a refused call leaves the lock fields as they were.
    if (uiEnd < uiStart) {
        m_poExec->m_oErrorRecord.Record(glenum::INVALID_VALUE);
        return;
    }
    ClientArrayRecord& r = m_poExec->VertexArrays();
    // Held for this one draw, as in DrawRangeElements; the early returns of DrawElementArray come
    // back here too, so the fields are still cleared.
    r.lockFirst = static_cast<MINT32>(uiStart);
    r.lockCount = static_cast<MINT32>(uiEnd - uiStart + 1);
    DrawElementArray(eMode, iCount);
    r.lockFirst = r.lockCount = 0;
}

void SoftwareVertexPath::MultiDrawArrays(GLenum eMode, const GLint* piFirst, const GLsizei* piCount,
                                         GLsizei iPrimcount) {
    // Four satisfies the least count of all ten modes, so the check can fail on the mode alone. A
    // bad mode is thus recorded once, and even when there are no draws to make.
    GLsizei iFour = 4;
    if (!CheckPrimitiveCount(eMode, &iFour)) return;
    if (iPrimcount < 0) {
        m_poExec->m_oErrorRecord.Record(glenum::INVALID_VALUE);
        return;
    }
    // Draws with a count of zero or less are skipped. There is no test for glBegin here: the
    // DrawArrays calls record that error themselves.
    for (GLsizei k = 0; k < iPrimcount; ++k)
        if (piCount[k] > 0) DrawArrays(eMode, piFirst[k], piCount[k]);
}

void SoftwareVertexPath::MultiDrawElements(GLenum eMode, const GLsizei* piCount, GLenum eType,
                                           const void* const* ppvIndices, GLsizei iPrimcount) {
    GLsizei iFour = 4;
    if (!CheckPrimitiveCount(eMode, &iFour)) return;
    if (iPrimcount < 0) {
        m_poExec->m_oErrorRecord.Record(glenum::INVALID_VALUE);
        return;
    }
    // DrawElements decides for each entry whether it is an address or an offset into the bound
    // element buffer. It also tests the index type, so with no draws to make a bad type goes
    // unreported.
    for (GLsizei k = 0; k < iPrimcount; ++k)
        if (piCount[k] > 0) DrawElements(eMode, piCount[k], eType, ppvIndices[k]);
}
