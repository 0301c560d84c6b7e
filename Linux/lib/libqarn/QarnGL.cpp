#include "Linux/lib/libqarn/LinuxDevice.h"
#include "Linux/lib/libqarn/QarnGL.h"

#include "Linux/lib/libqarn/PBoard.h"
#include "Linux/lib/libqarn/Qarn2D.h"
#include "Linux/lib/services/LinuxServices.h"
#include "Linux/lib/zel/ICDLinuxLib.h"

ZelScreenTableEntry g_oQarnGLScreens = {};

namespace {
MUINT32 g_uiGLScreens = 0;  // screens that brought the GL side up
}

MUINT32 QarnGLInit(PBoard* poBoard, MUINT32 uiBpp, MUINT32 uiOptionBits) {
    if (poBoard == nullptr || poBoard->m_poGLServices == nullptr) return 0;
    if (!ICDIsBroughtUp()) {
        g_oQarnGLScreens = ZelScreenTableEntry{};
        g_oQarnGLScreens.pvDevice = poBoard;
        g_oQarnGLScreens.poServices = poBoard->m_poGLServices;
    }
    // A further screen passes its own services object: it is accepted only
    // when it is the first screen's (one board, one depth).
    ZelScreenTableEntry oScreen = g_oQarnGLScreens;
    oScreen.poServices = poBoard->m_poGLServices;
    const MBOOL bUp = ICDIsBroughtUp() ? ICDInitialize(oScreen.poServices, uiBpp, uiOptionBits)
                                       : ICDInitScreens(&g_oQarnGLScreens, uiBpp, uiOptionBits);
    if (bUp) g_uiGLScreens += 1;
    return bUp;
}

void QarnGLShutdown() {
    if (g_uiGLScreens == 0) return;
    if (--g_uiGLScreens == 0) ICDShutdown();
}

void QarnGetZelBoardValues(PBoard* poBoard, MUINT32* puiAreaHandle, void** ppvArea) {
    *puiAreaHandle = poBoard != nullptr ? poBoard->m_uiSharedHandle : 0;
    *ppvArea = poBoard != nullptr ? poBoard->m_pucSharedBlock : nullptr;
}

MUINT32 QarnBoardOperation(PBoard* poBoard, MUINT32) {
    // The requester has no call that carries a value to the shim yet; the
    // answer is the direct requester's.
    (void)poBoard;
    return 0;
}

MUINT32 QarnFlushScreen2D(PBoard* poBoard) {
    if (poBoard == nullptr || poBoard->m_po2D == nullptr) return 0;
    Qarn2DFlushAndWait(poBoard->m_po2D);
    return 1;
}

void QarnGetSurfaceInfo(LinuxTexture* poSurface, MUINT32* puiAddress, MUINT32* puiWidth, MUINT32* puiHeight,
                        MUINT32* puiBpp) {
    if (poSurface == nullptr) {
        *puiAddress = 0;
        return;
    }
    *puiAddress = poSurface->GetAddress();
    *puiWidth = poSurface->GetWidth();
    *puiHeight = poSurface->GetHeight();
    *puiBpp = poSurface->GetBitsPerPixel();
}
