#include "Common/ICD/GL/Vertex/VertexArrayState.h"

#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/NeighbourCalls.h"

VertexArrayState::VertexArrayState(GLErrorRecord* poErrors, GLSLProgramState*, TransformState*, GLAttribSink*)
    : SavedGroup(ClientArrayRecord{}), m_poErrors(poErrors) {}

bool VertexArrayState::ArrayIndex(GLenum eArray, MUINT32* puiIndex) const {
    switch (eArray) {
    case 0x8074: *puiIndex = 0; return true;   // GL_VERTEX_ARRAY
    case 0x8076: *puiIndex = 1; return true;   // GL_COLOR_ARRAY
    case 0x8075: *puiIndex = 2; return true;   // GL_NORMAL_ARRAY
    case 0x8078: *puiIndex = 3 + clientActiveUnit; return true;  // GL_TEXTURE_COORD_ARRAY
    case 0x8079: *puiIndex = 11; return true;  // GL_EDGE_FLAG_ARRAY
    case 0x8077: *puiIndex = 12; return true;  // GL_INDEX_ARRAY
    case 0x8768: *puiIndex = 13; return true;  // GL_ELEMENT_ARRAY_ATI
    case 0x845E: *puiIndex = 14; return true;  // GL_SECONDARY_COLOR_ARRAY
    case 0x8457: *puiIndex = 15; return true;  // GL_FOG_COORDINATE_ARRAY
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
    GLenum  array;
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
    {0x8074, kArrayVertex, 0x1C, kSignedTypes},                                       // GL_VERTEX_ARRAY: 2-4
    {0x8075, kArrayNormal, 0x08, T(glenum::BYTE) | kSignedTypes},                     // GL_NORMAL_ARRAY: 3
    {0x8076, kArrayColor, 0x18, kColorTypes},                                         // GL_COLOR_ARRAY: 3-4
    {0x8077, kArrayIndex, 0x02, T(glenum::UNSIGNED_BYTE) | kSignedTypes},             // GL_INDEX_ARRAY
    {0x8078, kArrayTexCoord0, 0x1E, kSignedTypes},                                    // GL_TEXTURE_COORD_ARRAY: 1-4
    {0x8079, kArrayEdgeFlag, 0x02, T(glenum::UNSIGNED_BYTE)},                         // GL_EDGE_FLAG_ARRAY
    {0x845E, kArraySecondaryColor, 0x08, kColorTypes},                                // GL_SECONDARY_COLOR_ARRAY: 3
    {0x8457, kArrayFogCoord, 0x02, T(glenum::FLOAT) | T(glenum::DOUBLE)},             // GL_FOG_COORDINATE_ARRAY
};

}  // namespace

void VertexArrayState::ClientActiveTexture(GLenum eTexture) {
    if (eTexture < glenum::TEXTURE0 || eTexture >= glenum::TEXTURE0 + kClientTextureUnits) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    clientActiveUnit = eTexture - glenum::TEXTURE0;
}

void VertexArrayState::SetPointer(GLenum eArray, GLint iSize, GLenum eType, GLsizei iStride, const void* pvPointer) {
    for (const PointerRule& oRule : kPointerRules) {
        if (oRule.array != eArray) continue;
        if (iStride < 0 || iSize < 0 || iSize > 4 || !(oRule.sizes & (1u << iSize))) {
            m_poErrors->Record(glenum::INVALID_VALUE);
            return;
        }
        if (eType < glenum::BYTE || eType > glenum::DOUBLE || !(oRule.types & T(eType))) {
            m_poErrors->Record(glenum::INVALID_ENUM);
            return;
        }
        const MUINT32 uiIndex = oRule.index == kArrayTexCoord0 ? kArrayTexCoord0 + clientActiveUnit : oRule.index;
        ClientArrayFormat& oFormat = formats[uiIndex];
        oFormat.size = iSize;
        oFormat.type = eType;
        oFormat.stride = iStride;
        oFormat.pointer = pvPointer;
        oFormat.buffer = m_uiArrayBuffer;
        m_ucChanged = 1;
        return;
    }
    m_poErrors->Record(glenum::INVALID_ENUM);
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
    case 0x808E: uiIndex = kArrayVertex; break;
    case 0x808F: uiIndex = kArrayNormal; break;
    case 0x8090: uiIndex = kArrayColor; break;
    case 0x8091: uiIndex = kArrayIndex; break;
    case 0x8092: uiIndex = kArrayTexCoord0 + clientActiveUnit; break;
    case 0x8093: uiIndex = kArrayEdgeFlag; break;
    case 0x845D: uiIndex = kArraySecondaryColor; break;
    case 0x8456: uiIndex = kArrayFogCoord; break;
    default: m_poErrors->Record(glenum::INVALID_ENUM); return;
    }
    if (ppvParams != nullptr) *ppvParams = const_cast<void*>(formats[uiIndex].pointer);
}

void VertexArrayState::SetGenericEnabled(GLuint uiIndex, MUINT8 ucFlag) {
    if (uiIndex >= kGenericArrays) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    if (genericEnabled[uiIndex] == ucFlag) return;
    genericEnabled[uiIndex] = ucFlag;
    m_ucChanged = 1;
}

void VertexArrayState::VertexAttribPointer(GLuint uiIndex, GLint iSize, GLenum eType, GLboolean ucNormalized,
                                           GLsizei iStride, const void* pvPointer) {
    if (uiIndex >= kGenericArrays || iSize < 1 || iSize > 4 || iStride < 0) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    if (eType < glenum::BYTE || eType > glenum::DOUBLE || eType == glenum::TWO_BYTES || eType == glenum::THREE_BYTES ||
        eType == glenum::FOUR_BYTES) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    ClientArrayFormat& oFormat = generic[uiIndex];
    oFormat.size = iSize;
    oFormat.type = eType;
    oFormat.stride = iStride;
    oFormat.pointer = pvPointer;
    oFormat.normalized = ucNormalized ? 1 : 0;
    oFormat.buffer = m_uiArrayBuffer;
    m_ucChanged = 1;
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
    if (ppvPointer != nullptr) *ppvPointer = const_cast<void*>(generic[uiIndex].pointer);
}

// ---- Buffer objects ---------------------------------------------------------

BufferObject* GLBufferObjectStore::Find(GLuint uiName) {
    for (BufferObject& o : m_aoObjects)
        if (o.name == uiName && uiName != 0) return &o;
    return nullptr;
}

bool GLBufferObjectStore::Create(GLuint uiName) {
    CriticalSectionGuard oGuard(&m_oLock);
    if (uiName == 0 || Find(uiName) != nullptr) return true;
    for (BufferObject& o : m_aoObjects) {
        if (o.name != 0) continue;
        o = BufferObject{m_uiNextId++, uiName, 1, 0, 0x88E4};
        m_uiCount += 1;
        return true;
    }
    return false;
}

bool GLBufferObjectStore::Generate(GLsizei n, GLuint* puiNames) {
    CriticalSectionGuard oGuard(&m_oLock);
    GLuint uiCandidate = 1;
    for (GLsizei i = 0; i < n; ++i) {
        while (Find(uiCandidate) != nullptr) uiCandidate += 1;
        if (!Create(uiCandidate)) return false;
        puiNames[i] = uiCandidate++;
    }
    return true;
}

GLuint GLBufferObjectStore::FindBuffer(GLuint uiName) {
    CriticalSectionGuard oGuard(&m_oLock);
    const BufferObject* po = Find(uiName);
    return po != nullptr && po->kind == 1 ? po->name : 0;
}

void GLBufferObjectStore::Delete(GLuint uiName) {
    CriticalSectionGuard oGuard(&m_oLock);
    if (BufferObject* po = Find(uiName)) {
        *po = BufferObject{};
        po->name = 0;
        m_uiCount -= 1;
    }
}

void VertexArrayState::GenBuffers(GLsizei n, GLuint* puiNames) {
    if (n < 0) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    if (m_poBuffers == nullptr || !m_poBuffers->Generate(n, puiNames)) m_poErrors->Record(glenum::OUT_OF_MEMORY);
}

void VertexArrayState::BindBuffer(GLenum eTarget, GLuint uiName) {
    if (eTarget != 0x8892 && eTarget != 0x8893) {  // GL_ARRAY_BUFFER, GL_ELEMENT_ARRAY_BUFFER
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    if (uiName != 0 && (m_poBuffers == nullptr || !m_poBuffers->Create(uiName))) {
        m_poErrors->Record(glenum::OUT_OF_MEMORY);
        return;
    }
    (eTarget == 0x8892 ? m_uiArrayBuffer : m_uiElementBuffer) = uiName;
}

void VertexArrayState::DeleteBuffers(GLsizei n, const GLuint* puiNames) {
    if (n < 0) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    for (GLsizei i = 0; i < n; ++i) {
        if (puiNames[i] == 0 || m_poBuffers == nullptr) continue;
        if (m_uiArrayBuffer == puiNames[i]) m_uiArrayBuffer = 0;
        if (m_uiElementBuffer == puiNames[i]) m_uiElementBuffer = 0;
        m_poBuffers->Delete(puiNames[i]);
    }
}

GLboolean VertexArrayState::IsBuffer(GLuint uiName) {
    return m_poBuffers != nullptr && m_poBuffers->FindBuffer(uiName) != 0 ? 1 : 0;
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
    case 0x8622: pdOut[0] = genericEnabled[uiIndex]; return 1;  // GL_VERTEX_ATTRIB_ARRAY_ENABLED
    case 0x8623: pdOut[0] = f.size; return 1;                   // _SIZE
    case 0x8624: pdOut[0] = f.stride; return 1;                 // _STRIDE
    case 0x8625: pdOut[0] = f.type; return 1;                   // _TYPE
    case 0x886A: pdOut[0] = f.normalized; return 1;             // _NORMALIZED
    case 0x889F:                                                // _BUFFER_BINDING
        pdOut[0] = m_poBuffers != nullptr ? m_poBuffers->FindBuffer(f.buffer) : 0;
        return 1;
    case 0x8626:  // GL_CURRENT_VERTEX_ATTRIB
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
