// The dispatch layer's part of the GL side's bring-up, which the OS layer
// runs once its link to the adapters stands.
#pragma once

#include "core/runtime/MTypes.h"

struct AdapterCaps;

// Creates the two thread-local keys and the buffer-set pool; when they
// exist, fills the extension registry from the primary adapter's record and
// the link's flags, initialises the default record and binds it on the
// calling thread. False when the keys or the pool could not be made (the
// registry and the default record are then left alone).
bool BringUpDispatch(const AdapterCaps& oCaps, MUINT8 ucAllAdaptersNonPowerOfTwo, MUINT8 ucPerDrawableBackBuffers);

// The glGetString texts that follow the adapter's capabilities.
const char* VendorText(const AdapterCaps& oCaps);
const char* ShadingLanguageText(const AdapterCaps& oCaps);
