// The driver's XINERAMA extension: each head of each X screen is a Xinerama
// screen.
#pragma once

#include "Linux/xdrv/XdrvCompat.h"
#include "core/runtime/MTypes.h"

// Once per server generation, from the first screen's CreateScreenResources.
void XdrvXineramaInit(ScreenPtr pScreen);
void XdrvXineramaCloseDown(ExtensionEntry* poEntry);
int ProcXdrvXinerama(ClientPtr pClient);
int SProcXdrvXinerama(ClientPtr pClient);
void XdrvXineramaInstallHooks();

// State, for tests.
void XdrvXineramaResetProcessState();
int XdrvXineramaKnownCount();
MUINT32 XdrvXineramaActive();
