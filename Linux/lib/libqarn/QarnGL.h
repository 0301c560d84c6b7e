// The Qarn calls the zel interface makes: bringing the GL side up, the
// board's drawable area, the board operation for GL clients, the 2D flush
// before the area changes hands, and where a surface's pixels are.
#pragma once

#include "core/runtime/MTypes.h"

class PBoard;
class LinuxTexture;

// The GL side's process-wide screen table: the board and its GL services
// object in the first entry; a count of 0 makes the GL side use that
// services object directly.
struct QarnGLScreenTable {
    PBoard* poBoard;
    void* pvServices;
    void* pvReserved;
    MUINT32 uiScreenCount;
};
extern QarnGLScreenTable g_oQarnGLScreens;

// The GL side's bring-up; non-zero when it came up. Until the GL side is
// linked in, it does not come up.
typedef MUINT32 (*QarnGLBringUpProc)(QarnGLScreenTable* poTable, MUINT32 uiBpp, MUINT32 uiOptionBits);
extern QarnGLBringUpProc g_pfnQarnGLBringUp;

MUINT32 QarnGLInit(PBoard* poBoard, MUINT32 uiBpp, MUINT32 uiOptionBits);
// The board's area handle (0 in direct mode) and address.
void QarnGetZelBoardValues(PBoard* poBoard, MUINT32* puiAreaHandle, void** ppvArea);
// Passes a value to the kernel shim: 1 success, 0 failure (always 0 with the
// direct requester).
MUINT32 QarnBoardOperation(PBoard* poBoard, MUINT32 uiValue);
// Flushes the board's pending 2D work and waits for it; 0 without a 2D context.
MUINT32 QarnFlushScreen2D(PBoard* poBoard);
// Level 0's board address, width, height and bits per pixel; no surface:
// address 0 and nothing else.
void QarnGetSurfaceInfo(LinuxTexture* poSurface, MUINT32* puiAddress, MUINT32* puiWidth, MUINT32* puiHeight,
                        MUINT32* puiBpp);
