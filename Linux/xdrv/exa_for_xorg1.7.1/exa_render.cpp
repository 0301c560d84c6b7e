// Render acceleration of the EXA layer.
#include "Linux/xdrv/exa_for_xorg1.7.1/exa_priv.h"

Bool exaRenderInit(ScreenPtr, ExaScreenPrivate*) { return TRUE; }
void exaRenderFini(ScreenPtr, ExaScreenPrivate*) {}
