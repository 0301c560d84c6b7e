// The accelerated GC operations of the EXA layer.
#include "Linux/xdrv/exa_for_xorg1.7.1/exa_priv.h"

Bool exaGcInit(ScreenPtr, ExaScreenPrivate*) { return TRUE; }
void exaGcFini(ScreenPtr, ExaScreenPrivate*) {}
