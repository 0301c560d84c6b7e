// glBitmap, glCopyPixels and glDrawPixels: the context is prepared (the
// vertex path that matches the render mode selected, pending state
// validated) and the pixel engine does the work. glDrawPixels widens 3-byte
// RGB and BGR images to 4 bytes first.
#include <cstring>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Pixel/PixelPipelineBase.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"

namespace {

// The vertex path of the render mode selected, pending state validated.
void Prepare(GLApiExec& e) {
    GLCurrentRecord* poRecord = e.m_poCurrentRecord;
    if (poRecord == nullptr || e.m_poContext == nullptr) return;
    poRecord->drawTable->modeWord = 255;
    VertexPathSelector* poSelector = &e.m_poContext->m_oSelection;
    const MUINT32 uiBits = VertexPath::DeriveRenderModeBits(poSelector, 255);
    // Only a change of path marks the state all dirty for the path taking
    // over: the live path keeps what it sent, and a state change since the
    // last draw is validated below (which marks the auxiliary context's
    // mirror stale too).
    GlDeviceAggregate* poDevice = e.m_poContext->m_poDevice;
    if (poDevice == nullptr || poRecord->baseDrawTable != poDevice->PathFor(uiBits) ||
        poRecord->checkingDrawTable != poDevice->FrontFor(uiBits))
        VertexPath::ApplyRenderModeBits(poSelector);
    if (poRecord->drawTable == poRecord->checkingDrawTable) poRecord->drawTable->Validate();
}

}  // namespace

void GLApiExec::glBitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,
                         const GLubyte* bitmap) {
    ReplayBitmap(width, height, xorig, yorig, xmove, ymove, bitmap, nullptr);
}

void GLApiExec::ReplayBitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,
                             const GLubyte* bitmap, GLSurfaceRef* poCachedSurface) {
    if (width < 0 || height < 0) {
        m_oErrorRecord.Record(glenum::INVALID_VALUE);
        return;
    }
    Prepare(*this);
    if (m_poContext != nullptr)
        m_poContext->m_oPixelEngine.Bitmap(width, height, xorig, yorig, xmove, ymove, bitmap, poCachedSurface);
}

// The engine checks the type, then the size.
void GLApiExec::glCopyPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum type) {
    if (!FramebufferReady()) return;
    Prepare(*this);
    if (m_poContext != nullptr) m_poContext->m_oPixelEngine.CopyPixels(x, y, width, height, type);
}

void GLApiExec::glDrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels) {
    ReplayDrawPixels(width, height, format, type, pixels, nullptr);
}

void GLApiExec::ReplayDrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels,
                                 PixelListCache* poListCache) {
    if (width < 0 || height < 0) {
        m_oErrorRecord.Record(glenum::INVALID_VALUE);
        return;
    }
    if (!FramebufferReady()) return;
    WGLICDLink::Instance().RestoreIfNeeded();
    Prepare(*this);
    if (m_poContext == nullptr) return;
    GLPixelEngine& oEngine = m_poContext->m_oPixelEngine;
    const PixelStoreHalf oUnpack = PixelStore().unpack;
    const bool bThreeBytes = (format == glenum::RGB || format == glenum::BGR) && type == glenum::UNSIGNED_BYTE;
    if (!bThreeBytes || oUnpack.alignment != 1 || pixels == nullptr) {
        oEngine.DrawPixels(width, height, format, type, pixels, poListCache);
        return;
    }
    // Sizes and offsets in 64 bits: no product of the caller's values wraps.
    const MUINT64 ulWidth = static_cast<MUINT64>(width), ulHeight = static_cast<MUINT64>(height);
    const MUINT64 ulNeed = ulWidth * 4 * ulHeight;
    if (ulNeed > 0xFFFFFFFFull) {
        m_oErrorRecord.Record(glenum::OUT_OF_MEMORY);
        return;
    }
    if (m_uiScratchCapacity < ulNeed) {
        if (m_pvScratch != nullptr) g_poAllocator->Free(m_pvScratch);
        m_uiScratchCapacity = 0;
        m_pvScratch = ulNeed != 0 ? g_poAllocator->Alloc(static_cast<MUINT32>(ulNeed)) : nullptr;
        if (m_pvScratch == nullptr && ulNeed != 0) {
            m_oErrorRecord.Record(glenum::OUT_OF_MEMORY);
            return;
        }
        m_uiScratchCapacity = static_cast<MUINT32>(ulNeed);
    }
    const MUINT64 ulRowLength = oUnpack.rowLength > 0 ? static_cast<MUINT64>(oUnpack.rowLength) : ulWidth;
    const MUINT64 ulSkipRows = oUnpack.skipRows > 0 ? static_cast<MUINT64>(oUnpack.skipRows) : 0;
    const MUINT64 ulSkipPixels = oUnpack.skipPixels > 0 ? static_cast<MUINT64>(oUnpack.skipPixels) : 0;
    const MUINT8* pucSource = static_cast<const MUINT8*>(pixels) + (ulSkipRows * ulRowLength + ulSkipPixels) * 3;
    MUINT8* pucDest = static_cast<MUINT8*>(m_pvScratch);
    for (MUINT64 row = 0; row < ulHeight; ++row)
        WidenThreeBytePixels(pucDest + row * ulWidth * 4, pucSource + row * ulRowLength * 3, ulWidth);
    glPixelStorei(glenum::UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(glenum::UNPACK_SKIP_ROWS, 0);
    glPixelStorei(glenum::UNPACK_ROW_LENGTH, 0);
    glPixelStorei(glenum::UNPACK_ALIGNMENT, 4);
    oEngine.DrawPixels(width, height, format == glenum::RGB ? glenum::RGBA : glenum::BGRA, glenum::UNSIGNED_BYTE,
                       m_pvScratch, poListCache);
    glPixelStorei(glenum::UNPACK_SKIP_PIXELS, oUnpack.skipPixels);
    glPixelStorei(glenum::UNPACK_SKIP_ROWS, oUnpack.skipRows);
    glPixelStorei(glenum::UNPACK_ROW_LENGTH, oUnpack.rowLength);
    glPixelStorei(glenum::UNPACK_ALIGNMENT, 1);
}
