#include "Common/ICD/GL/HwBackEnd/GLHwStateEmitter.h"

#include <bit>
#include <cstring>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Immediate/GLAttribSink.h"
#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/NeighbourCalls.h"
#include "Common/ICD/GL/HwBackEnd/HwStateTarget.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/OS/MSOS/WGLMonitor.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "core/runtime/GlobalAllocator.h"

void GLHwStateEmitter::AttachDevice(GLCurrentRecord* poRecord, GlDeviceAggregate* poDevice) {
    m_poRecord = poRecord;
    m_poDevice = poDevice;
    const WGLMonitor* poPrimary = WGLICDLink::Instance().GetPrimaryMonitor();
    m_ucCapsValid = poPrimary != nullptr && poPrimary->m_ucValid;
    m_ucWideSpanMode = 0;
    m_uiFlags = 0;
    for (MUINT32& ui : m_auiStageSlots) ui &= ~kSlotStale;
    m_auiUnitKeys[4][0] |= kKeyStale;
    NoteNeighbourCall(NeighbourCall::EmitterAttachDevice);
}

HwStateShadow* GLHwStateEmitter::CurrentShadow() const {
    return m_poRecord != nullptr ? m_poRecord->hwShadow : nullptr;
}

HwStateTarget* GLHwStateEmitter::Target() const { return &m_poDevice->HwState(); }

void GLHwStateEmitter::SetRegister(MUINT32 uiRenderState, MUINT32 uiValue) {
    if (HwStateShadow* po = CurrentShadow()) po->WriteRenderState(uiRenderState, uiValue);
}
void GLHwStateEmitter::WriteExtendedState(MUINT32 uiType, MUINT32 uiValue) {
    if (HwStateShadow* po = CurrentShadow()) po->WriteExtendedState(uiType, uiValue);
}
void GLHwStateEmitter::WriteStageState(MUINT32 uiStage, MUINT32 uiType, MUINT32 uiValue) {
    if (HwStateShadow* po = CurrentShadow()) po->WriteStageState(uiStage, uiType, uiValue);
}
void GLHwStateEmitter::WriteStageExtra(MUINT32 uiStage, MUINT32 uiExtra, MUINT32 uiValue) {
    if (HwStateShadow* po = CurrentShadow()) po->WriteStageExtra(uiStage, uiExtra, uiValue);
}

void GLHwStateEmitter::Release() {
    NoteNeighbourCall(NeighbourCall::EmitterRelease);
    for (TargetBuffer& b : m_aoTargetBuffers) {
        if (b.data != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(b.data);
        b = TargetBuffer{};
    }
    for (void*& pvBuffer : m_apvWorkBuffers) {
        if (pvBuffer != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(pvBuffer);
        pvBuffer = nullptr;
    }
    // Frees the tree without a stack: a node with a left child is rotated
    // right until the smallest node is on top, which then goes.
    StateNode* poNode = m_poStateRoot;
    while (poNode != nullptr) {
        if (poNode->left != nullptr) {
            StateNode* poLeft = poNode->left;
            poNode->left = poLeft->right;
            poLeft->right = poNode;
            poNode = poLeft;
            continue;
        }
        StateNode* poNext = poNode->right;
        if (g_poAllocator != nullptr) g_poAllocator->Free(poNode);
        poNode = poNext;
    }
    m_poStateRoot = nullptr;
}

bool GLHwStateEmitter::ReserveWorkBuffer(MUINT32 uiIndex, MUINT32 uiBytes) {
    if (uiIndex >= 2 || g_poAllocator == nullptr) return false;
    void* pvBuffer = g_poAllocator->Alloc(uiBytes);
    if (pvBuffer == nullptr) return false;
    if (m_apvWorkBuffers[uiIndex] != nullptr) g_poAllocator->Free(m_apvWorkBuffers[uiIndex]);
    m_apvWorkBuffers[uiIndex] = pvBuffer;
    return true;
}

bool GLHwStateEmitter::RecordState(MUINT32 uiKey, MUINT32 uiValue) {
    StateNode** ppoAt = &m_poStateRoot;
    while (*ppoAt != nullptr && (*ppoAt)->key != uiKey)
        ppoAt = uiKey < (*ppoAt)->key ? &(*ppoAt)->left : &(*ppoAt)->right;
    if (*ppoAt != nullptr) {
        (*ppoAt)->value = uiValue;
        return true;
    }
    StateNode* poNode = MNew<StateNode>(StateNode{uiKey, uiValue, nullptr, nullptr});
    if (poNode == nullptr) return false;
    *ppoAt = poNode;
    return true;
}

const MUINT32* GLHwStateEmitter::EmittedState(MUINT32 uiKey) const {
    for (const StateNode* poNode = m_poStateRoot; poNode != nullptr;
         poNode = uiKey < poNode->key ? poNode->left : poNode->right) {
        if (poNode->key == uiKey) return &poNode->value;
    }
    return nullptr;
}


void GLPixelEngine::ReadPixels(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, GLvoid*) {
    NoteNeighbourCall(NeighbourCall::ReadPixels);
}

namespace {

// Bytes of a tightly packed width x height image (0 for what is not known here).
MUINT64 ImageBytes(GLsizei width, GLsizei height, GLenum format, GLenum type) {
    if (width <= 0 || height <= 0) return 0;
    MUINT64 ulComponents;
    switch (format) {
    case glenum::RGBA:
    case glenum::BGRA: ulComponents = 4; break;
    case glenum::RGB:
    case glenum::BGR: ulComponents = 3; break;
    case glenum::LUMINANCE_ALPHA: ulComponents = 2; break;
    default: ulComponents = 1; break;
    }
    MUINT64 ulPixel;
    if (type == glenum::UNSIGNED_BYTE || type == glenum::BYTE) ulPixel = ulComponents;
    else if (type == glenum::UNSIGNED_SHORT || type == glenum::SHORT) ulPixel = 2 * ulComponents;
    else if (type == glenum::UNSIGNED_INT || type == glenum::INT || type == glenum::FLOAT) ulPixel = 4 * ulComponents;
    else if (type >= 0x8032 && type <= 0x8036) ulPixel = type == 0x8032 ? 1 : (type == 0x8035 || type == 0x8036 ? 4 : 2);
    else return 0;
    return ulPixel * static_cast<MUINT64>(width) * static_cast<MUINT64>(height);
}

// The feedback vertex of the current raster position.
FeedbackVertex RasterFeedbackVertex(GLAttribSink* poSink) {
    const CurrentAttribRecord& r = *poSink->CurrentAttributes();
    FeedbackVertex v;
    for (MUINT32 k = 0; k < 4; ++k) {
        v.values[k] = r.rasterPosition[k];
        v.values[4 + k] = r.rasterColor[k];
        v.values[8 + k] = r.rasterTexCoords[0][k];
    }
    return v;
}

}  // namespace

void GLPixelEngine::Bitmap(GLsizei width, GLsizei height, GLfloat, GLfloat, GLfloat xmove, GLfloat ymove,
                           const GLubyte* bitmap, MUINT32) {
    m_oLastCall = Call{'B', width, height, 0, 0, 0, 0, {}, m_oLastCall.calls + 1};
    if (bitmap != nullptr && width > 0 && height > 0) {
        const MUINT64 ulBytes = static_cast<MUINT64>((width + 7) / 8) * static_cast<MUINT64>(height);
        std::memcpy(m_oLastCall.firstBytes, bitmap, ulBytes < 16 ? ulBytes : 16);
    }
    if (m_poExec->RenderMode().m_eRenderMode == glenum::FEEDBACK)
        m_poExec->Feedback().WritePixelToken(kBitmapToken, RasterFeedbackVertex(m_poSink));
    // The raster position moves by the bitmap's advance.
    CurrentAttribRecord& r = *m_poSink->CurrentAttributes();
    if (r.rasterValid) {
        r.rasterPosition[0] += xmove;
        r.rasterPosition[1] += ymove;
    }
}

void GLPixelEngine::DrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels,
                               MUINT32) {
    const PixelStoreHalf& oUnpack = m_poExec->PixelStore().unpack;
    m_oLastCall = Call{'D', width, height, format, type, oUnpack.rowLength, oUnpack.alignment, {},
                       m_oLastCall.calls + 1};
    const MUINT64 ulBytes = ImageBytes(width, height, format, type);
    if (pixels != nullptr) std::memcpy(m_oLastCall.firstBytes, pixels, ulBytes < 16 ? ulBytes : 16);
    if (m_poExec->RenderMode().m_eRenderMode == glenum::FEEDBACK)
        m_poExec->Feedback().WritePixelToken(kDrawPixelToken, RasterFeedbackVertex(m_poSink));
}

void GLPixelEngine::CopyPixels(GLint, GLint, GLsizei width, GLsizei height, GLenum type) {
    if (type != glenum::COLOR && type != glenum::DEPTH && type != glenum::STENCIL) {
        m_poExec->m_oErrorRecord.Record(glenum::INVALID_ENUM);
        return;
    }
    m_oLastCall = Call{'C', width, height, 0, type, 0, 0, {}, m_oLastCall.calls + 1};
    if (m_poExec->RenderMode().m_eRenderMode == glenum::FEEDBACK)
        m_poExec->Feedback().WritePixelToken(kCopyPixelToken, RasterFeedbackVertex(m_poSink));
}

GLuint BufferRegionManager::NewRegion(GLenum, GLContext*) {
    m_uiRegions += 1;
    return m_uiNextName++;
}

void BufferRegionManager::DeleteRegion(GLenum eRegion) {
    if (eRegion != 0 && eRegion < m_uiNextName && m_uiRegions != 0) m_uiRegions -= 1;
}

void BufferRegionManager::ReadRegion(GLenum, GLint, GLint, GLsizei, GLsizei) { m_uiReads += 1; }

void BufferRegionManager::DrawRegion(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLint) { m_uiDraws += 1; }

void InitVertexFormatHeader(MUINT8* pucHeader, void*) {
    for (int i = 0; i < 16; ++i) pucHeader[i] = 0;
}


