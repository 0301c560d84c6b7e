#include "Linux/lib/libqarn/LinuxDevice.h"
#include "Linux/lib/libqarn/QarnGL.h"

#include "Linux/lib/libqarn/PBoard.h"
#include "Linux/lib/libqarn/Qarn2D.h"

QarnGLScreenTable g_oQarnGLScreens = {};
QarnGLBringUpProc g_pfnQarnGLBringUp = nullptr;

MUINT32 QarnGLInit(PBoard* poBoard, MUINT32 uiBpp, MUINT32 uiOptionBits) {
    g_oQarnGLScreens.poBoard = poBoard;
    g_oQarnGLScreens.pvServices = poBoard != nullptr ? static_cast<void*>(poBoard->m_poGLServices) : nullptr;
    g_oQarnGLScreens.pvReserved = nullptr;
    g_oQarnGLScreens.uiScreenCount = 0;
    return g_pfnQarnGLBringUp != nullptr ? g_pfnQarnGLBringUp(&g_oQarnGLScreens, uiBpp, uiOptionBits) : 0;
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
