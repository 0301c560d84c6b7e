#include "Common/ICD/GL/Vertex/VertexShaderBinding.h"

#include "Common/ICD/GL/HwBackEnd/HwStateShadow.h"
#include "Common/ICD/GL/HwBackEnd/HwStateTarget.h"
#include "Common/ICD/GL/Program/VertexProgramCache.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/OS/MSOS/WGLContextManager.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"

namespace {

// Device-lock codes of the three render-context operations.
constexpr MUINT32 kLockCreateShader = 98, kLockSetShader = 99, kLockEdgeFlag = 83;

// The render context's handle of a cache entry's shader. The render context
// takes an element list as the declaration of its handle only when the
// handle is odd (an even one, found in no declaration, reads as a
// fixed-function vertex format), and cache ids count 1, 2, 3, ...: entry n
// is shader 2n - 1, so that every entry's elements become its declaration.
// No entry: shader 0.
constexpr MUINT32 RenderContextHandle(MUINT32 uiId) { return uiId == 0 ? 0 : 2 * uiId - 1; }
static_assert(RenderContextHandle(1) == 1 && RenderContextHandle(2) == 3 && RenderContextHandle(0) == 0);

}  // namespace

bool CreatedShaderSet::TryInsert(MUINT32 uiId) {
    if (uiId == 0) {
        m_bZero = true;
        return true;
    }
    // Reserving a name that is already reserved answers 1 and takes no memory.
    return m_oIds.SetIfFree(nullptr, uiId) != 0;
}

void CreatedShaderSet::Erase(MUINT32 uiId) {
    if (uiId == 0)
        m_bZero = false;
    else if (m_oIds.IsUsed(uiId))
        m_oIds.Release(uiId);
}

bool HwStateShadow::BindVertexShader(const DeclarationEntry* poEntry) {
    if (m_poDevice == nullptr) return true;
    HwStateTarget& t = m_poDevice->HwState();
    const bool bFilter = WGLContextManager::Instance().m_ucStateFilter != 0;
    const MUINT32 uiId = poEntry != nullptr ? poEntry->number : 0;
    const MUINT8 ucSwitch = poEntry != nullptr ? poEntry->specialElement : static_cast<MUINT8>(vertexRecord[0] >> 31);
    CreatedShaderSet& oCreated = m_poDevice->CreatedShaders();
    if (poEntry != nullptr && !oCreated.Contains(uiId)) {
        // An entry without elements is entered and never made. An id the set
        // cannot take is made now and again at its next bind.
        oCreated.TryInsert(uiId);
        if (poEntry->count != 0) {
            const bool bMonitors = WGLICDLink::Instance().MonitorCount() > 1;
            if (bMonitors) m_poDevice->Flush();
            bool bMade;
            {
                DeviceLockGuard oLock(m_poDevice, kLockCreateShader);
                bMade = t.CreateVertexShader(RenderContextHandle(uiId), poEntry->count, poEntry->elements);
            }
            if (bMonitors) m_poDevice->Flush();
            // A refused shader does not exist: making it current would let
            // the draw go out with no vertex pass. The id leaves the set so
            // that a later bind makes it again, and nothing is bound.
            if (!bMade) {
                oCreated.Erase(uiId);
                return false;
            }
        }
    }
    if (uiId != pendingVertexProgram || !bFilter) {
        DeviceLockGuard oLock(m_poDevice, kLockSetShader);
        t.SetVertexShader(RenderContextHandle(uiId));
        pendingVertexProgram = uiId;
    }
    if (ucSwitch != vertexModeBit || !bFilter) {
        DeviceLockGuard oLock(m_poDevice, kLockEdgeFlag);
        t.SetVertexMode(ucSwitch);
        vertexModeBit = ucSwitch;
    }
    return true;
}
