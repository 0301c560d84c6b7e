/*
 * Brings up dispatch on the calling thread, creating the keys first because a bind without them
 * would leave the thread's record and sink unset.
 */
#include "Common/ICD/GL/API/GLDispatchBringUp.h"

#include "Common/ICD/GL/API/ExtensionRegistry.h"
#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/API/NullGlCommands.h"

bool BringUpDispatch(const AdapterCaps& oCaps, MUINT8 ucAllAdaptersNonPowerOfTwo, MUINT8 ucPerDrawableBackBuffers) {
    if (!CreateContextKeys()) return false;
    // Without a registry the extensions stay unfilled, but bring-up goes on and still succeeds.
    if (ExtensionRegistry* poRegistry = ExtensionRegistry::Instance())
        poRegistry->Populate(oCaps, ucAllAdaptersNonPowerOfTwo, ucPerDrawableBackBuffers);
    DefaultCurrentRecord.Init(NoContextDrawTable::Instance(), NullGlCommands::Instance(), &NullAttribSink);
    BindCurrentContext(&DefaultCurrentRecord);
    return true;
}
