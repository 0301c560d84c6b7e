#include "Common/ICD/GL/Vertex/VertexArrayState.h"

#include <string.h>

#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/NeighbourCalls.h"
#include "Common/ICD/GL/Vertex/ArrayDraw.h"
#include "Common/ICD/OS/WDDM/GLCoreLink.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLShareGroup.h"
#include "Common/ICD/GL/Context/GLContext.h"

VertexArrayState::VertexArrayState(GLErrorRecord* poErrors, GLSLProgramState*, TransformState*, GLAttribSink*)
    : SavedGroup(ClientArrayRecord{}), m_poErrors(poErrors) {
    for (GLObjectBuffer& o : m_aoDefault) o.InitObjectBuffer();
}

VertexArrayState::~VertexArrayState() {
    SetBinding(0, &m_aoDefault[0]);
    SetBinding(1, &m_aoDefault[1]);
}

bool VertexArrayState::ArrayIndex(GLenum eArray, MUINT32* puiIndex) const {
    switch (eArray) {
    case glenum::VERTEX_ARRAY: *puiIndex = 0; return true;
    case glenum::COLOR_ARRAY: *puiIndex = 1; return true;
    case glenum::NORMAL_ARRAY: *puiIndex = 2; return true;
    case glenum::TEXTURE_COORD_ARRAY: *puiIndex = 3 + clientActiveUnit; return true;
    case glenum::EDGE_FLAG_ARRAY: *puiIndex = 11; return true;
    case glenum::INDEX_ARRAY: *puiIndex = 12; return true;
    case 0x8768: *puiIndex = 13; return true;  // GL_ELEMENT_ARRAY_ATI
    case glenum::SECONDARY_COLOR_ARRAY: *puiIndex = 14; return true;
    case glenum::FOG_COORDINATE_ARRAY: *puiIndex = 15; return true;
    default: return false;
    }
}

MUINT8 VertexArrayState::IsEnabled(GLenum eArray) const {
    MUINT32 uiIndex;
    return ArrayIndex(eArray, &uiIndex) ? enabled[uiIndex] : 0;
}

void VertexArrayState::SetClientState(GLenum eArray, MUINT8 ucFlag) {
    MUINT32 uiIndex;
    if (!ArrayIndex(eArray, &uiIndex)) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    if (enabled[uiIndex] == ucFlag) return;
    const bool bRemain = m_poExec->NoteCapabilityChange(uiIndex, enabled[uiIndex], ucFlag, 0);
    enabled[uiIndex] = ucFlag;
    m_ucChanged = 1;
    m_poExec->MarkCapability(0, bRemain);
    // An edge-flag array takes part in the vertex-path choice.
    if (uiIndex == kArrayEdgeFlag) {
        m_poExec->m_uiDirtyA |= kDirtyPolygon;
        m_poExec->ResetDrawEntry();
    }
}

void VertexArrayState::UpdateChangedFlags() {
    NoteNeighbourCall(NeighbourCall::UpdateChangedFlags);
    for (MUINT32 i = 0; i < 16; ++i) {
        if (m_aucCachedEnabled[i] == enabled[i]) continue;
        m_aucCachedEnabled[i] = enabled[i];
        m_ucChanged = 1;
    }
}

ClientArrayRecord::ClientArrayRecord() {
    formats[kArrayNormal].size = 3;
    formats[kArraySecondaryColor].size = 3;
    formats[kArrayFogCoord].size = 1;
    formats[kArrayIndex].size = 1;
    formats[kArrayEdgeFlag].size = 1;
    formats[kArrayEdgeFlag].type = glenum::UNSIGNED_BYTE;
}

namespace {

// What each pointer command accepts: sizes as a bit mask (bit n: size n) and
// the component types as a bit mask over GL_BYTE..GL_DOUBLE (bit t - GL_BYTE).
struct PointerRule {
    GLenum array;
    MUINT32 index;
    MUINT32 sizes;
    MUINT32 types;
};
constexpr MUINT32 T(GLenum eType) { return 1u << (eType - glenum::BYTE); }
constexpr MUINT32 kSignedTypes = T(glenum::SHORT) | T(glenum::INT) | T(glenum::FLOAT) | T(glenum::DOUBLE);
constexpr MUINT32 kColorTypes = T(glenum::BYTE) | T(glenum::UNSIGNED_BYTE) | T(glenum::SHORT) |
                                T(glenum::UNSIGNED_SHORT) | T(glenum::INT) | T(glenum::UNSIGNED_INT) |
                                T(glenum::FLOAT) | T(glenum::DOUBLE);
constexpr PointerRule kPointerRules[] = {
    {0x8074, kArrayVertex, 0x1C, kSignedTypes},                            // GL_VERTEX_ARRAY: 2-4
    {0x8075, kArrayNormal, 0x08, T(glenum::BYTE) | kSignedTypes},          // GL_NORMAL_ARRAY: 3
    {0x8076, kArrayColor, 0x18, kColorTypes},                              // GL_COLOR_ARRAY: 3-4
    {0x8077, kArrayIndex, 0x02, T(glenum::UNSIGNED_BYTE) | kSignedTypes},  // GL_INDEX_ARRAY
    {0x8078, kArrayTexCoord0, 0x1E, kSignedTypes},                         // GL_TEXTURE_COORD_ARRAY: 1-4
    {0x8079, kArrayEdgeFlag, 0x02, T(glenum::UNSIGNED_BYTE)},              // GL_EDGE_FLAG_ARRAY
    {0x845E, kArraySecondaryColor, 0x08, kColorTypes},                     // GL_SECONDARY_COLOR_ARRAY: 3
    {0x8457, kArrayFogCoord, 0x02, T(glenum::FLOAT) | T(glenum::DOUBLE)},  // GL_FOG_COORDINATE_ARRAY
};

// The offset into the bound buffer object that a pointer command's pointer
// stands for. Buffer sizes are 32-bit, so an offset of 2^32 or more lies past
// the end of every buffer: it is held as the largest 32-bit offset, which is
// at or past the end of every buffer too, so the draws read nothing from it
// (its low 32 bits alone would name another place inside the buffer).
MUINT32 BufferOffset(const void* pvPointer) {
    const MUINT64 ullOffset = reinterpret_cast<uintptr_t>(pvPointer);
    return ullOffset > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<MUINT32>(ullOffset);
}

}  // namespace

void VertexArrayState::ClientActiveTexture(GLenum eTexture) {
    if (eTexture < glenum::TEXTURE0 || eTexture >= glenum::TEXTURE0 + kClientTextureUnits) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    clientActiveUnit = eTexture - glenum::TEXTURE0;
}

bool VertexArrayState::SetFormat(GLenum eArray, GLint iSize, GLenum eType, GLsizei iStride, const void* pvPointer,
                                 GLuint uiBufferName, MUINT32 uiObjectId, MUINT32 uiOffset) {
    for (const PointerRule& oRule : kPointerRules) {
        if (oRule.array != eArray) continue;
        if (iStride < 0 || iSize < 0 || iSize > 4 || !(oRule.sizes & (1u << iSize))) {
            m_poErrors->Record(glenum::INVALID_VALUE);
            return false;
        }
        if (eType < glenum::BYTE || eType > glenum::DOUBLE || !(oRule.types & T(eType))) {
            m_poErrors->Record(glenum::INVALID_ENUM);
            return false;
        }
        const MUINT32 uiIndex = oRule.index == kArrayTexCoord0 ? kArrayTexCoord0 + clientActiveUnit : oRule.index;
        ClientArrayFormat& oFormat = formats[uiIndex];
        oFormat.size = iSize;
        oFormat.type = eType;
        oFormat.stride = iStride;
        oFormat.pointer = pvPointer;
        oFormat.buffer = uiBufferName;
        oFormat.objectId = uiObjectId;
        oFormat.offset = uiOffset;
        oFormat.directFetch = oFormat.genericFetch = 0;
        oFormat.orphaned = 0;
        if (uiObjectId != 0) UpdateFetchFlags(eArray, &oFormat);
        m_ucChanged = 1;
        return true;
    }
    m_poErrors->Record(glenum::INVALID_ENUM);
    return false;
}

namespace {
// The arrays whose pointer command stores only a new pointer when the format
// stays and the array stays in client memory.
bool HasPointerFastPath(GLenum eArray) {
    return eArray == 0x8074 || eArray == 0x8076 || eArray == 0x8078 || eArray == 0x8075;
}
bool SameFormat(const ClientArrayFormat& f, GLint iSize, GLenum eType, GLsizei iStride) {
    return f.size == iSize && f.type == eType && f.stride == iStride && f.pointer != nullptr && f.objectId == 0 &&
           f.buffer == 0 && !f.orphaned;
}
}  // namespace

void VertexArrayState::SetPointer(GLenum eArray, GLint iSize, GLenum eType, GLsizei iStride, const void* pvPointer) {
    // With an ARB buffer bound the pointer is an offset into it.
    const bool bBuffer = IsBufferBound(glbuffer::ARRAY_BUFFER);
    // The same format in client memory again: only the pointer changes, and
    // nothing needs validating (the draws resolve pointers as they read).
    if (!bBuffer && HasPointerFastPath(eArray)) {
        MUINT32 uiIndex;
        if (ArrayIndex(eArray, &uiIndex)) {
            ClientArrayFormat& f = formats[uiIndex];
            if (eArray == 0x8075 ? f.type == eType && f.stride == iStride && f.pointer != nullptr && f.objectId == 0 &&
                                       f.buffer == 0 && !f.orphaned
                                 : SameFormat(f, iSize, eType, iStride)) {
                f.pointer = pvPointer;
                return;
            }
        }
    }
    const MUINT32 uiOffset = bBuffer ? BufferOffset(pvPointer) : 0;
    SetFormat(eArray, iSize, eType, iStride, pvPointer, m_uiArrayBuffer, BoundBufferId(glbuffer::ARRAY_BUFFER),
              uiOffset);
}

const ClientArrayFormat* VertexArrayState::ArrayRecord(GLenum eArray) const {
    MUINT32 uiIndex;
    return ArrayIndex(eArray, &uiIndex) ? &formats[uiIndex] : nullptr;
}

namespace {

// The fourteen layouts of glInterleavedArrays: which arrays they carry, the
// texture-coordinate, colour and vertex sizes, the colour type, the offsets
// of colour, normal and vertex, and the stride of tightly packed elements.
struct InterleavedLayout {
    GLenum format;
    MUINT8 texCoords, colors, normals;  // carried or not
    MINT32 texSize, colorSize, vertexSize;
    GLenum colorType;
    MUINT32 colorOffset, normalOffset, vertexOffset, stride;
};
constexpr MUINT32 F = 4;  // one float
constexpr MUINT32 C = 4;  // four unsigned bytes
constexpr InterleavedLayout kInterleaved[] = {
    {0x2A20, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2 * F},                                      // GL_V2F
    {0x2A21, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3 * F},                                      // GL_V3F
    {0x2A22, 0, 1, 0, 0, 4, 2, glenum::UNSIGNED_BYTE, 0, 0, C, C + 2 * F},              // GL_C4UB_V2F
    {0x2A23, 0, 1, 0, 0, 4, 3, glenum::UNSIGNED_BYTE, 0, 0, C, C + 3 * F},              // GL_C4UB_V3F
    {0x2A24, 0, 1, 0, 0, 3, 3, glenum::FLOAT, 0, 0, 3 * F, 6 * F},                      // GL_C3F_V3F
    {0x2A25, 0, 0, 1, 0, 0, 3, 0, 0, 0, 3 * F, 6 * F},                                  // GL_N3F_V3F
    {0x2A26, 0, 1, 1, 0, 4, 3, glenum::FLOAT, 0, 4 * F, 7 * F, 10 * F},                 // GL_C4F_N3F_V3F
    {0x2A27, 1, 0, 0, 2, 0, 3, 0, 0, 0, 2 * F, 5 * F},                                  // GL_T2F_V3F
    {0x2A28, 1, 0, 0, 4, 0, 4, 0, 0, 0, 4 * F, 8 * F},                                  // GL_T4F_V4F
    {0x2A29, 1, 1, 0, 2, 4, 3, glenum::UNSIGNED_BYTE, 2 * F, 0, C + 2 * F, C + 5 * F},  // GL_T2F_C4UB_V3F
    {0x2A2A, 1, 1, 0, 2, 3, 3, glenum::FLOAT, 2 * F, 0, 5 * F, 8 * F},                  // GL_T2F_C3F_V3F
    {0x2A2B, 1, 0, 1, 2, 0, 3, 0, 0, 2 * F, 5 * F, 8 * F},                              // GL_T2F_N3F_V3F
    {0x2A2C, 1, 1, 1, 2, 4, 3, glenum::FLOAT, 2 * F, 6 * F, 9 * F, 12 * F},             // GL_T2F_C4F_N3F_V3F
    {0x2A2D, 1, 1, 1, 4, 4, 4, glenum::FLOAT, 4 * F, 8 * F, 11 * F, 15 * F},            // GL_T4F_C4F_N3F_V4F
};
static_assert(std::size(kInterleaved) == 14);
static_assert(kInterleaved[13].stride == 60 && kInterleaved[12].vertexOffset == 36);

}  // namespace

void VertexArrayState::InterleavedArrays(GLenum eFormat, GLsizei iStride, const void* pvPointer) {
    if (iStride < 0) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    const InterleavedLayout* po = nullptr;
    for (const InterleavedLayout& o : kInterleaved)
        if (o.format == eFormat) po = &o;
    if (po == nullptr) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    const GLsizei iStep = iStride != 0 ? iStride : static_cast<GLsizei>(po->stride);
    // The pointer may be an offset into a buffer object, so no pointer arithmetic on it.
    const uintptr_t uBase = reinterpret_cast<uintptr_t>(pvPointer);
    auto at = [uBase](MUINT32 uiOffset) { return reinterpret_cast<const void*>(uBase + uiOffset); };
    SetClientState(0x8079, 0);  // GL_EDGE_FLAG_ARRAY
    SetClientState(0x8077, 0);  // GL_INDEX_ARRAY
    SetClientState(0x845E, 0);  // GL_SECONDARY_COLOR_ARRAY
    SetClientState(0x8457, 0);  // GL_FOG_COORDINATE_ARRAY
    SetClientState(0x8078, po->texCoords);
    if (po->texCoords) SetPointer(0x8078, po->texSize, glenum::FLOAT, iStep, pvPointer);
    SetClientState(0x8076, po->colors);
    if (po->colors) SetPointer(0x8076, po->colorSize, po->colorType, iStep, at(po->colorOffset));
    SetClientState(0x8075, po->normals);
    if (po->normals) SetPointer(0x8075, 3, glenum::FLOAT, iStep, at(po->normalOffset));
    SetClientState(0x8074, 1);
    SetPointer(0x8074, po->vertexSize, glenum::FLOAT, iStep, at(po->vertexOffset));
}

void VertexArrayState::ElementPointer(GLenum eType, const void* pvPointer) {
    if (eType != glenum::UNSIGNED_BYTE && eType != glenum::UNSIGNED_SHORT && eType != glenum::UNSIGNED_INT) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    elementType = eType;
    formats[kArrayElement].type = eType;
    formats[kArrayElement].pointer = pvPointer;
    m_ucChanged = 1;
}

void VertexArrayState::LockArrays(GLint iFirst, GLsizei iCount) {
    if (iFirst < 0 || iCount <= 0) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    if (lockCount != 0) {
        m_poErrors->Record(glenum::INVALID_OPERATION);
        return;
    }
    lockFirst = iFirst;
    lockCount = iCount;
}

void VertexArrayState::UnlockArrays() {
    if (lockCount == 0) {
        m_poErrors->Record(glenum::INVALID_OPERATION);
        return;
    }
    lockFirst = 0;
    lockCount = 0;
}

void VertexArrayState::GetPointerv(GLenum ePname, void** ppvParams) {
    MUINT32 uiIndex;
    // GL_VERTEX_ARRAY_POINTER .. GL_EDGE_FLAG_ARRAY_POINTER and the two later arrays.
    switch (ePname) {
    case glenum::VERTEX_ARRAY_POINTER: uiIndex = kArrayVertex; break;
    case glenum::NORMAL_ARRAY_POINTER: uiIndex = kArrayNormal; break;
    case glenum::COLOR_ARRAY_POINTER: uiIndex = kArrayColor; break;
    case glenum::INDEX_ARRAY_POINTER: uiIndex = kArrayIndex; break;
    case glenum::TEXTURE_COORD_ARRAY_POINTER: uiIndex = kArrayTexCoord0 + clientActiveUnit; break;
    case glenum::EDGE_FLAG_ARRAY_POINTER: uiIndex = kArrayEdgeFlag; break;
    case glenum::SECONDARY_COLOR_ARRAY_POINTER: uiIndex = kArraySecondaryColor; break;
    case glenum::FOG_COORDINATE_ARRAY_POINTER: uiIndex = kArrayFogCoord; break;
    default: m_poErrors->Record(glenum::INVALID_ENUM); return;
    }
    if (ppvParams != nullptr) *ppvParams = const_cast<void*>(formats[uiIndex].pointer);
}

// GL index 0 stays with the vertex array: generic arrays are indices 1 to 15,
// and index 0 is refused rather than stored where no draw reads it.
static bool IsGenericArrayIndex(GLuint uiIndex) { return uiIndex != 0 && uiIndex < kGenericArrays; }

// Generic attribute 0 is the vertex: its array is the vertex array, as
// glVertexAttrib with index 0 is glVertex. The vertex array takes the forms
// glVertexPointer takes (2 to 4 shorts, ints, floats or doubles, the fixed
// types not normalised); another form of attribute 0 is refused with
// GL_INVALID_VALUE and changes nothing.
static bool IsVertexForm(GLint iSize, GLenum eType, GLboolean ucNormalized, GLsizei iStride) {
    const bool bFloat = eType == glenum::FLOAT || eType == glenum::DOUBLE;
    const bool bFixed = eType == glenum::SHORT || eType == glenum::INT;
    return iSize >= 2 && iSize <= 4 && iStride >= 0 && (bFloat || (bFixed && !ucNormalized));
}

void VertexArrayState::SetGenericEnabled(GLuint uiIndex, MUINT8 ucFlag) {
    if (uiIndex == 0) {
        SetClientState(0x8074, ucFlag);  // GL_VERTEX_ARRAY
        return;
    }
    if (!IsGenericArrayIndex(uiIndex)) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    if (genericEnabled[uiIndex] == ucFlag) return;
    genericEnabled[uiIndex] = ucFlag;
    m_ucChanged = 1;
}

void VertexArrayState::VertexAttribPointer(GLuint uiIndex, GLint iSize, GLenum eType, GLboolean ucNormalized,
                                           GLsizei iStride, const void* pvPointer) {
    if (uiIndex == 0) {
        if (!IsVertexForm(iSize, eType, ucNormalized, iStride)) {
            m_poErrors->Record(glenum::INVALID_VALUE);
            return;
        }
        SetPointer(0x8074, iSize, eType, iStride, pvPointer);  // GL_VERTEX_ARRAY
        return;
    }
    if (!IsGenericArrayIndex(uiIndex) || iSize < 1 || iSize > 4 || iStride < 0) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    if (eType < glenum::BYTE || eType > glenum::DOUBLE || eType == glenum::TWO_BYTES || eType == glenum::THREE_BYTES ||
        eType == glenum::FOUR_BYTES) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    ClientArrayFormat& oFormat = generic[uiIndex];
    const MUINT8 ucFlag = ucNormalized ? 1 : 0;
    const bool bBuffer = IsBufferBound(glbuffer::ARRAY_BUFFER);
    if (!bBuffer && SameFormat(oFormat, iSize, eType, iStride) && oFormat.normalized == ucFlag) {
        oFormat.pointer = pvPointer;
        return;
    }
    oFormat.size = iSize;
    oFormat.type = eType;
    oFormat.stride = iStride;
    oFormat.pointer = pvPointer;
    oFormat.normalized = ucFlag;
    oFormat.buffer = m_uiArrayBuffer;
    // An array in a buffer object is named by the object's internal id, the
    // pointer being the offset into its data, as for the other arrays.
    oFormat.objectId = BoundBufferId(glbuffer::ARRAY_BUFFER);
    oFormat.offset = bBuffer ? BufferOffset(pvPointer) : 0;
    oFormat.directFetch = oFormat.genericFetch = 0;
    oFormat.orphaned = 0;
    if (oFormat.objectId != 0) UpdateFetchFlags(0x8645, &oFormat);
    m_ucChanged = 1;
}

void VertexArrayState::UpdateFetchFlags(GLenum eKind, ClientArrayFormat* f) {
    f->directFetch = f->genericFetch = 0;
    if (f->objectId == 0) return;  // client memory
    // Vertex streams read strides up to 255 bytes, when the device has them.
    const MUINT32 uiMaxStride = WGLICDLink::Instance().PrimaryCaps().vertexBufferObjects ? 255 : 0;
    const MUINT32 uiStride =
        f->stride != 0 ? static_cast<MUINT32>(f->stride) : static_cast<MUINT32>(f->size) * GLTypeBytes(f->type);
    const bool bFits = uiStride <= uiMaxStride;
    const GLenum t = f->type;
    const MINT32 n = f->size;
    const bool bFloat = t == glenum::FLOAT;
    bool bDirect = false;
    switch (eKind) {
    case glenum::VERTEX_ARRAY: bDirect = bFloat || (t == glenum::SHORT && n == 4); break;  // vertex
    case glenum::NORMAL_ARRAY:
    case glenum::TEXTURE_COORD_ARRAY:
    case glenum::FOG_COORDINATE_ARRAY: bDirect = bFloat; break;  // normal, texture, fog
    case glenum::COLOR_ARRAY:                                    // colour
        bDirect = bFloat || (n == 4 && (t == glenum::BYTE || t == glenum::UNSIGNED_BYTE || t == glenum::SHORT ||
                                        t == glenum::UNSIGNED_SHORT));
        break;
    case glenum::SECONDARY_COLOR_ARRAY: bDirect = bFloat && n == 3; break;                   // secondary colour
    case 0x8768: bDirect = t == glenum::UNSIGNED_SHORT || t == glenum::UNSIGNED_INT; break;  // element array
    default: break;  // colour index, edge flag and generic attributes: never
    }
    bDirect = bDirect && bFits;
    if (eKind == 0x8768) {
        f->directFetch = f->genericFetch = bDirect ? 1 : 0;
    } else {
        const bool bGeneric = eKind != 0x8079 && bFits &&
                              ((n == 4 && (t == glenum::BYTE || t == glenum::UNSIGNED_BYTE)) ||
                               ((n == 2 || n == 4) && (t == glenum::SHORT || t == glenum::UNSIGNED_SHORT)) || bFloat);
        // Both need 4-byte alignment of the offset and the stride.
        const bool bAligned = f->offset % 4 == 0 && uiStride % 4 == 0;
        f->directFetch = bAligned && bDirect ? 1 : 0;
        f->genericFetch = bAligned && bGeneric ? 1 : 0;
    }
    // An object that is gone, or whose device copy is lost, is read by the CPU.
    GLObjectBuffer* po = m_poBuffers != nullptr ? m_poBuffers->RetainId(f->objectId) : nullptr;
    if (po == nullptr || po->m_ucDeviceLost) f->directFetch = f->genericFetch = 0;
    if (po != nullptr) po->Release();
}

void VertexArrayState::GetVertexAttribPointerv(GLuint uiIndex, GLenum ePname, void** ppvPointer) {
    if (uiIndex >= kGenericArrays) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    if (ePname != 0x8645) {  // GL_VERTEX_ATTRIB_ARRAY_POINTER
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    const ClientArrayFormat& oFormat = uiIndex == 0 ? formats[kArrayVertex] : generic[uiIndex];
    if (ppvPointer != nullptr) *ppvPointer = const_cast<void*>(oFormat.pointer);
}

// ---- Object buffers of GL_ATI_vertex_array_object -----------------------------

GLuint VertexArrayState::NewObjectBuffer(GLsizei iSize, const void* pvPointer, GLenum eUsage) {
    if (iSize < 1) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return 0;
    }
    if (eUsage != glbuffer::STATIC_ATI && eUsage != glbuffer::DYNAMIC_ATI) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return 0;
    }
    const GLuint uiName =
        m_poBuffers != nullptr ? m_poBuffers->CreateObjectBuffer(static_cast<MUINT32>(iSize), pvPointer, eUsage) : 0;
    if (uiName == 0) m_poErrors->Record(glenum::OUT_OF_MEMORY);
    return uiName;
}

GLboolean VertexArrayState::IsObjectBuffer(GLuint uiName) {
    return m_poBuffers != nullptr && m_poBuffers->IsObjectBuffer(uiName) ? 1 : 0;
}

void VertexArrayState::FreeObjectBuffer(GLuint uiName) {
    if (m_poBuffers == nullptr || !m_poBuffers->FreeObjectBuffer(uiName)) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    m_ucChanged = 1;
}

void VertexArrayState::UpdateObjectBuffer(GLuint uiName, GLuint uiOffset, GLsizei iSize, const void* pvPointer,
                                          GLenum ePreserve) {
    GLObjectBuffer* po = m_poBuffers != nullptr ? m_poBuffers->RetainObjectBuffer(uiName) : nullptr;
    const bool bInside =
        po != nullptr && iSize >= 0 && static_cast<MUINT64>(uiOffset) + static_cast<MUINT64>(iSize) <= po->m_uiSize;
    if (po != nullptr) po->Release();
    if (pvPointer == nullptr || !bInside) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    // A preserve mode of neither kind changes nothing.
    if (ePreserve != glbuffer::PRESERVE_ATI && ePreserve != glbuffer::DISCARD_ATI) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    if (!m_poBuffers->UpdateObjectBuffer(uiName, uiOffset, static_cast<MUINT32>(iSize), pvPointer, ePreserve))
        m_poErrors->Record(glenum::INVALID_VALUE);
}

void VertexArrayState::ArrayObject(GLenum eArray, GLint iSize, GLenum eType, GLsizei iStride, GLuint uiBuffer,
                                   GLuint uiOffset) {
    MUINT32 uiIndex;
    if (!ArrayIndex(eArray, &uiIndex)) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    GLObjectBuffer* po = m_poBuffers != nullptr ? m_poBuffers->RetainObjectBuffer(uiBuffer) : nullptr;
    if (po == nullptr) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    const MUINT32 uiId = po->m_uiId;
    po->Release();
    const void* pvAt = reinterpret_cast<const void*>(static_cast<uintptr_t>(uiOffset));
    if (uiIndex == kArrayElement) {
        if (iSize != 1) {
            m_poErrors->Record(glenum::INVALID_VALUE);
            return;
        }
        if (eType != glenum::UNSIGNED_BYTE && eType != glenum::UNSIGNED_SHORT && eType != glenum::UNSIGNED_INT) {
            m_poErrors->Record(glenum::INVALID_ENUM);
            return;
        }
        ElementPointer(eType, pvAt);
        formats[kArrayElement].objectId = uiId;
        formats[kArrayElement].offset = uiOffset;
        return;
    }
    SetFormat(eArray, iSize, eType, iStride, pvAt, 0, uiId, uiOffset);
}

// ---- ARB buffer objects ------------------------------------------------------------

GLObjectBuffer** VertexArrayState::Binding(GLenum eTarget) {
    if (eTarget == glbuffer::ARRAY_BUFFER) return &m_apoBinding[0];
    if (eTarget == glbuffer::ELEMENT_ARRAY_BUFFER) return &m_apoBinding[1];
    return nullptr;
}

void VertexArrayState::SetBinding(MUINT32 uiSlot, GLObjectBuffer* poObject) {
    GLObjectBuffer* poOld = m_apoBinding[uiSlot];
    if (poOld == poObject) return;
    // The default objects are the state's own and hold no references.
    if (poObject != &m_aoDefault[uiSlot]) poObject->AddRef();
    m_apoBinding[uiSlot] = poObject;
    (uiSlot == 0 ? m_uiArrayBuffer : m_uiElementBuffer) = poObject->m_uiName;
    if (poOld != &m_aoDefault[uiSlot]) poOld->Release();
    m_ucChanged = 1;
}

bool VertexArrayState::IsBufferBound(GLenum eTarget) const {
    const GLObjectBuffer* po = eTarget == glbuffer::ARRAY_BUFFER           ? m_apoBinding[0]
                               : eTarget == glbuffer::ELEMENT_ARRAY_BUFFER ? m_apoBinding[1]
                                                                           : nullptr;
    return po != nullptr && po->m_uiName != 0 && po->m_uiKind == 1;
}

MUINT32 VertexArrayState::BoundBufferId(GLenum eTarget) const {
    return IsBufferBound(eTarget) ? m_apoBinding[eTarget == glbuffer::ELEMENT_ARRAY_BUFFER]->m_uiId : 0;
}

void VertexArrayState::UnbindBuffer(GLObjectBuffer* poObject) {
    for (MUINT32 uiSlot = 0; uiSlot < 2; ++uiSlot)
        if (m_apoBinding[uiSlot] == poObject) SetBinding(uiSlot, &m_aoDefault[uiSlot]);
    // An array reading from the object goes back to binding 0; its pointer
    // keeps the offset, which a query answers, but no draw reads through it.
    const auto Orphan = [this, poObject](ClientArrayFormat& f) {
        if (f.objectId != poObject->m_uiId) return;
        f.buffer = 0;
        f.objectId = 0;
        f.offset = 0;
        f.directFetch = f.genericFetch = 0;
        f.orphaned = 1;
        m_ucChanged = 1;
    };
    if (poObject->m_uiId == 0) return;
    for (ClientArrayFormat& f : formats) Orphan(f);
    for (ClientArrayFormat& f : generic) Orphan(f);
}

bool VertexArrayState::ReadsArrayWithoutStorage(bool bGenericArrays) const {
    const auto Unbacked = [this](const ClientArrayFormat& f) {
        if (f.orphaned) return true;
        return f.objectId != 0 && (m_poBuffers == nullptr || m_poBuffers->StorageOf(f.objectId) == nullptr);
    };
    for (MUINT32 i = 0; i < kClientArrays; ++i)
        if (enabled[i] && i != kArrayElement && Unbacked(formats[i])) return true;
    for (MUINT32 i = 1; bGenericArrays && i < kGenericArrays; ++i)
        if (genericEnabled[i] && Unbacked(generic[i])) return true;
    return false;
}

void VertexArrayState::GenBuffers(GLsizei n, GLuint* puiNames) {
    if (n < 0) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    if (n == 0) return;
    const MUINT32 uiMade = m_poBuffers != nullptr ? m_poBuffers->GenArbNames(static_cast<MUINT32>(n), puiNames) : 0;
    // Names that could not be had are 0, and the shortage is reported.
    for (MUINT32 i = uiMade; i < static_cast<MUINT32>(n); ++i) puiNames[i] = 0;
    if (uiMade < static_cast<MUINT32>(n)) m_poErrors->Record(glenum::OUT_OF_MEMORY);
}

void VertexArrayState::BindBuffer(GLenum eTarget, GLuint uiName) {
    GLObjectBuffer** ppoBinding = Binding(eTarget);
    if (ppoBinding == nullptr) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    const MUINT32 uiSlot = static_cast<MUINT32>(ppoBinding - m_apoBinding);
    if ((*ppoBinding)->m_uiKind == 1 && (*ppoBinding)->m_uiName == uiName && uiName != 0) return;
    CriticalSectionGuard oShared(SharedObjectLock());
    if (uiName == 0) {
        SetBinding(uiSlot, &m_aoDefault[uiSlot]);
        return;
    }
    GLObjectBuffer* po = m_poBuffers != nullptr ? m_poBuffers->RetainArb(uiName) : nullptr;
    if (po == nullptr && m_poBuffers != nullptr) {
        po = m_poBuffers->CreateArbBuffer(uiName);
        if (po != nullptr) po->AddRef();
    }
    if (po == nullptr) {
        m_poErrors->Record(glenum::OUT_OF_MEMORY);
        return;
    }
    po->m_eTarget = eTarget;
    SetBinding(uiSlot, po);
    po->Release();
}

void VertexArrayState::DeleteBuffers(GLsizei n, const GLuint* puiNames) {
    if (n < 0) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    if (m_poBuffers == nullptr) return;
    CriticalSectionGuard oShared(SharedObjectLock());
    for (GLsizei i = 0; i < n; ++i) {
        // Names without an object (0, unknown, only reserved) stay as they are.
        GLObjectBuffer* po = puiNames[i] != 0 ? m_poBuffers->RetainArb(puiNames[i]) : nullptr;
        if (po == nullptr) continue;
        if (m_poShareGroup != nullptr)
            m_poShareGroup->ForEachMember(
                [po](GLContext* poContext) { poContext->m_oExec.VertexArrays().UnbindBuffer(po); });
        UnbindBuffer(po);
        m_poBuffers->DeleteArbBuffer(puiNames[i]);
        po->Release();
    }
}

GLboolean VertexArrayState::IsBuffer(GLuint uiName) {
    return uiName != 0 && m_poBuffers != nullptr && m_poBuffers->IsArbBuffer(uiName) ? 1 : 0;
}

namespace {

// The object bound to a target, held for the command's duration; null for
// another target. A deletion on another thread unbinds it under the shared
// object lock, so the reference is taken under that lock.
class BoundObject {
public:
    BoundObject(GLObjectBuffer* const* ppoBinding, GLObjectBuffer* poDefault) {
        if (ppoBinding == nullptr) return;
        CriticalSectionGuard oShared(SharedObjectLock());
        m_po = *ppoBinding;
        m_bHeld = m_po != poDefault;
        if (m_bHeld) m_po->AddRef();
    }
    ~BoundObject() {
        if (m_bHeld) m_po->Release();
    }
    BoundObject(const BoundObject&) = delete;
    BoundObject& operator=(const BoundObject&) = delete;

    GLObjectBuffer* operator->() const { return m_po; }
    explicit operator bool() const { return m_po != nullptr; }
    // A default object (name 0) is bound.
    bool IsDefault() const { return m_po->m_uiId == 0; }

private:
    GLObjectBuffer* m_po = nullptr;
    bool m_bHeld = false;
};

// A range inside a store of uiSize bytes, in 64 bits.
bool RangeInside(GLintptr llOffset, GLsizeiptr llSize, MUINT32 uiSize) {
    return llOffset >= 0 && llSize >= 0 && static_cast<MUINT64>(llOffset) <= uiSize &&
           static_cast<MUINT64>(llOffset) + static_cast<MUINT64>(llSize) <= uiSize;
}

}  // namespace

void VertexArrayState::BufferData(GLenum eTarget, GLsizeiptr llSize, const void* pvData, GLenum eUsage) {
    GLObjectBuffer** ppo = Binding(eTarget);
    BoundObject o(ppo, ppo != nullptr ? &m_aoDefault[ppo - m_apoBinding] : nullptr);
    if (!o || o.IsDefault() || llSize < 0 || static_cast<MUINT64>(llSize) > 0xFFFFFFFFu || m_poBuffers == nullptr) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    const MUINT32 uiSize = static_cast<MUINT32>(llSize);
    bool bDone;
    if (o->m_pucSystem != nullptr && o->m_uiSize >= uiSize) {
        // The store is rewritten in place and takes the new size and usage.
        o->m_uiSize = uiSize;
        o->m_eUsage = eUsage;
        bDone = o->Upload(pvData, uiSize, 0, true);
    } else {
        bDone = o->CreateStorage(uiSize, pvData, eUsage) != 0;
    }
    o->m_ucMapped = 0;
    if (!bDone) m_poErrors->Record(glenum::INVALID_VALUE);
}

void VertexArrayState::BufferSubData(GLenum eTarget, GLintptr llOffset, GLsizeiptr llSize, const void* pvData) {
    GLObjectBuffer** ppo = Binding(eTarget);
    BoundObject o(ppo, ppo != nullptr ? &m_aoDefault[ppo - m_apoBinding] : nullptr);
    if (!o || o.IsDefault() || o->m_pucSystem == nullptr || !RangeInside(llOffset, llSize, o->m_uiSize) ||
        (llSize != 0 && pvData == nullptr) ||
        !o->Upload(pvData, static_cast<MUINT32>(llSize), static_cast<MUINT32>(llOffset), false))
        m_poErrors->Record(glenum::INVALID_VALUE);
}

void VertexArrayState::GetBufferSubData(GLenum eTarget, GLintptr llOffset, GLsizeiptr llSize, void* pvData) {
    GLObjectBuffer** ppo = Binding(eTarget);
    if (ppo == nullptr) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    BoundObject o(ppo, &m_aoDefault[ppo - m_apoBinding]);
    if (o.IsDefault() || o->m_pucSystem == nullptr || !RangeInside(llOffset, llSize, o->m_uiSize) ||
        (llSize != 0 && pvData == nullptr)) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    memcpy(pvData, o->m_pucSystem + llOffset, static_cast<size_t>(llSize));
}

void* VertexArrayState::MapBuffer(GLenum eTarget, GLenum eAccess) {
    GLObjectBuffer** ppo = Binding(eTarget);
    if (ppo == nullptr) return nullptr;
    BoundObject o(ppo, &m_aoDefault[ppo - m_apoBinding]);
    if (o.IsDefault()) return nullptr;
    if (o->m_ucMapped) return o->m_pucSystem;
    o->m_eAccess = eAccess;
    o->m_ucMapped = o->m_pucSystem != nullptr ? 1 : 0;
    return o->m_pucSystem;
}

GLboolean VertexArrayState::UnmapBuffer(GLenum eTarget) {
    GLObjectBuffer** ppo = Binding(eTarget);
    if (ppo == nullptr) return 0;
    BoundObject o(ppo, &m_aoDefault[ppo - m_apoBinding]);
    if (!o->m_ucMapped) return 1;
    if (o->m_ucDeviceLost || o->m_uiAllocStatus == glbuffer::kAllocationFailed) {
        o->m_ucMapped = 0;
        return 1;
    }
    // The whole system copy goes to the device copy.
    if (!o->Upload(nullptr, o->m_uiSize, 0, true)) return 0;
    o->m_ucMapped = 0;
    return 1;
}

void VertexArrayState::GetBufferParameteriv(GLenum eTarget, GLenum ePname, GLint* piOut) {
    GLObjectBuffer** ppo = Binding(eTarget);
    if (ppo == nullptr) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    BoundObject o(ppo, &m_aoDefault[ppo - m_apoBinding]);
    GLint iValue;
    switch (ePname) {
    case glbuffer::BUFFER_SIZE: iValue = static_cast<GLint>(o->m_uiSize); break;
    case glbuffer::BUFFER_USAGE: iValue = static_cast<GLint>(o->m_eUsage); break;
    case glbuffer::BUFFER_ACCESS: iValue = static_cast<GLint>(o->m_eAccess); break;
    case glbuffer::BUFFER_MAPPED: iValue = o->m_ucMapped; break;
    default: m_poErrors->Record(glenum::INVALID_ENUM); return;
    }
    if (piOut != nullptr) *piOut = iValue;
}

void VertexArrayState::GetBufferPointerv(GLenum eTarget, GLenum ePname, void** ppvOut) {
    GLObjectBuffer** ppo = Binding(eTarget);
    if (ppo == nullptr) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    BoundObject o(ppo, &m_aoDefault[ppo - m_apoBinding]);
    void* pv = nullptr;
    if (ePname == glbuffer::BUFFER_MAP_POINTER) {
        if (o->m_ucMapped) pv = o->m_pucSystem;
    } else {
        m_poErrors->Record(glenum::INVALID_ENUM);
    }
    if (ppvOut != nullptr) *ppvOut = pv;
}

MUINT32 VertexArrayState::GetVertexAttrib(GLuint uiIndex, GLenum ePname, const GLfloat* pfCurrent, double* pdOut,
                                          bool* pbFloat) {
    if (uiIndex >= kGenericArrays) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return 0;
    }
    const ClientArrayFormat& f = generic[uiIndex];
    *pbFloat = false;
    switch (ePname) {
    case glenum::VERTEX_ATTRIB_ARRAY_ENABLED: pdOut[0] = genericEnabled[uiIndex]; return 1;
    case glenum::VERTEX_ATTRIB_ARRAY_SIZE: pdOut[0] = f.size; return 1;
    case glenum::VERTEX_ATTRIB_ARRAY_STRIDE: pdOut[0] = f.stride; return 1;
    case glenum::VERTEX_ATTRIB_ARRAY_TYPE: pdOut[0] = f.type; return 1;
    case glenum::VERTEX_ATTRIB_ARRAY_NORMALIZED: pdOut[0] = f.normalized; return 1;
    case glenum::VERTEX_ATTRIB_ARRAY_BUFFER_BINDING:
        pdOut[0] = m_poBuffers != nullptr && m_poBuffers->IsArbBuffer(f.buffer) ? f.buffer : 0;
        return 1;
    case glenum::CURRENT_VERTEX_ATTRIB:
        if (uiIndex == 0 || pfCurrent == nullptr) {
            m_poErrors->Record(glenum::INVALID_OPERATION);
            return 0;
        }
        for (MUINT32 k = 0; k < 4; ++k) pdOut[k] = pfCurrent[k];
        *pbFloat = true;
        return 4;
    default: m_poErrors->Record(glenum::INVALID_ENUM); return 0;
    }
}

const MUINT8* ArrayElementAddress(VertexArrayState& a, const ClientArrayFormat& f, GLint i, MUINT32 uiBytes) {
    const MINT64 llStride = f.stride != 0 ? f.stride : uiBytes;
    const MINT64 llAt = static_cast<MINT64>(i) * llStride;
    if (f.buffer == 0 && f.objectId == 0) {
        const MUINT8* pucClient = static_cast<const MUINT8*>(ClientMemory(f));
        return pucClient != nullptr ? pucClient + llAt : nullptr;
    }
    if (f.objectId == 0 || a.SharedObjects() == nullptr || i < 0) return nullptr;
    MUINT32 uiSize = 0;
    const MUINT8* pucData = a.SharedObjects()->StorageOf(f.objectId, &uiSize);
    if (pucData == nullptr || static_cast<MUINT64>(f.offset) + llAt + uiBytes > uiSize) return nullptr;
    return pucData + f.offset + llAt;
}
