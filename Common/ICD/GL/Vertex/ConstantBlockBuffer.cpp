// The hidden buffer object of the constant block: made and released
// through the buffer-object escapes, under an id of the buffer objects' pool.
#include "Common/ICD/GL/Vertex/BufferObjects.h"
#include "Common/ICD/GL/Vertex/StreamLayout.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLEscapes.h"

namespace {
const MUINT8 kZeroBlock[kConstantBlockBytes] = {};
}  // namespace

MUINT32 ConstantBlockBuffer::Handle() {
    if (m_uiHandle != 0) return m_uiHandle;
    WGLICDLink& l = WGLICDLink::Instance();
    const MUINT32 uiId = l.AllocateId(kIdBufferObject);
    if (uiId == 0) return 0;
    CQelOglEscBufferAlloc oAlloc;
    oAlloc.uiSize = kConstantBlockBytes;
    oAlloc.pvData = kZeroBlock;
    oAlloc.uiUsage = glbuffer::kPlacementDynamicVertices;
    oAlloc.uiHandle = uiId;
    if (l.CallDriver(oAlloc) != 0) {
        l.FreeId(kIdBufferObject, uiId);
        return 0;
    }
    m_uiHandle = uiId;
    return m_uiHandle;
}

void ConstantBlockBuffer::Release() {
    if (m_uiHandle == 0) return;
    WGLICDLink& l = WGLICDLink::Instance();
    CQelOglEscBufferRelease oRelease(m_uiHandle);
    l.CallDriver(oRelease);
    l.FreeId(kIdBufferObject, m_uiHandle);
    m_uiHandle = 0;
}
