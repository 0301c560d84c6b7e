// The Qarn calls the zel interface makes: bringing the GL side up, the
// board's drawable area, the board operation for GL clients, the 2D flush
// before the area changes hands, and where a surface's pixels are.
#pragma once

#include "core/runtime/MTypes.h"

class PBoard;
class LinuxTexture;

#include "Linux/lib/zel/ZelGlxRecords.h"

// The X side's screen table of GL bring-up: one element, the board and its GL
// services object, the multi-screen flag 0 (that services object serves).
extern ZelScreenTableEntry g_oQarnGLScreens;

// Brings the GL side up for a screen of the board; non-zero when it came up.
MUINT32 QarnGLInit(PBoard* poBoard, MUINT32 uiBpp, MUINT32 uiOptionBits);
// The GL side's teardown after the board's last GL screen closed.
void QarnGLShutdown();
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
