#include "Common/ICD/OS/Vista/WGLICDLink.h"

MUINT8 PerDrawableBackBuffers = 1;

WGLICDLink& WGLICDLink::Instance() {
    static WGLICDLink s_oLink;
    return s_oLink;
}

MUINT32 DispatchFiller() { return 0; }
