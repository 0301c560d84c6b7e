/*
 * Reads a context record's device state and prepares its auxiliary context through the
 * process-wide link, both tolerating a record without a context, and drops the process-lived GL
 * state.
 */
#include "BringUpSupport.h"

#include "Common/ICD/GL/API/ExtensionRegistry.h"
#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Linux/lib/zel/ICDZelScreen.h"

namespace bringup {

ContextHardware HardwareOf(const ZelContextRecord* poRecord) {
    const GLContext* c = poRecord != nullptr ? poRecord->poContext : nullptr;
    // A missing record, context or device gives the defaults: null record, zero handles, zero
    // count.
    if (c == nullptr || c->m_poDevice == nullptr) return {};
    // The handles and count are a snapshot, so later bindings show only in a new call.
    return {c->m_poDevice->CoreRecord(), c->m_auiSurfaceHandles[kHandleBack], c->m_auiSurfaceHandles[kHandleDepth],
            c->m_poDevice->HwState().Calls(HwStateTarget::kRenderTargets)};
}

MUINT8 PrepareAux(const ZelContextRecord* poRecord) {
    // Without a context the link is not asked, and the result is 0.
    return poRecord != nullptr && poRecord->poContext != nullptr
               ? WGLICDLink::Instance().PrepareAuxHwContext(poRecord->poContext)
               : 0;
}

// The BringUp fixture calls this after ICDShutdown, while the test's ledger is still the process
// allocator.
void ForgetProcessGL() {
    BindCurrentContext(&DefaultCurrentRecord);
    ExtensionRegistry::DestroyInstance();
    DeleteContextKeys();
}

}  // namespace bringup
