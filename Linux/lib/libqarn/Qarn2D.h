// The board's 2D back end: one context per board, shared by the board's X
// screens, behind the Qarn API's surface and scan-out calls. It holds the
// render-core device configuration, the 2D command ring (with the kernel
// module only) and the four scan-out slots, and creates the X side's
// surfaces. Solid fills, copies, composites and transfers join it with the
// X side's render-core device.
#pragma once

#include "Linux/lib/libqarn/QarnCmdBuf.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class PBoard;
class BrdgClient;
class LinuxServices;
class QarnSurface;
class RsDeviceConfig;

// A head's scan-out: the surface's scan-out address and the rectangle of it shown.
struct Qarn2DScanoutSlot {
    MUINT32 uiScanout;
    MINT16 sX1, sY1, sX2, sY2;   // inclusive
};

enum : MUINT32 {
    QARN_SCANOUT_SLOTS = 4,
    QARN_BATCH_ENTRIES = 5000,
};

struct Qarn2DContext {
    PBoard* poBoard;
    BrdgClient* poBridge;
    LinuxServices* poServices;
    RsDeviceConfig* poConfig;
    QarnCmdBuf* poRing;
    Qarn2DScanoutSlot aoScanout[QARN_SCANOUT_SLOTS];
};

void Qarn2DConstruct(Qarn2DContext* po2D, PBoard* poBoard, LinuxServices* poServices);
// Fills the device configuration and, with the kernel module, builds the ring.
MBOOL Qarn2DInit(Qarn2DContext* po2D);
void Qarn2DShutdown(Qarn2DContext* po2D);
void Qarn2DDestroy(Qarn2DContext* po2D);
// Submits the device's pending commands (none before the device exists).
void Qarn2DFlushDevice(Qarn2DContext* po2D);
// The block handler's flush of a board's pending 2D commands; nothing while
// the board is detached.
void Qarn2DFlush(PBoard* poBoard);
void Qarn2DSetScanoutSlot(Qarn2DContext* po2D, MUINT32 uiSlot, MUINT32 uiScanout, MINT32 iX, MINT32 iY,
                          MINT32 iWidth, MINT32 iHeight);
MINT32 Qarn2DFindScanoutSlot(Qarn2DContext* po2D, MUINT32 uiScanout, MINT32 iX, MINT32 iY);
// A surface for `uiPurpose` (1 desktop, 2 rotation shadow, 3 and 4 back-end
// surfaces); null on failure.
QarnSurface* Qarn2DCreateSurface(Qarn2DContext* po2D, MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiBpp,
                                 MUINT32 uiPurpose);
// Byte alignment of offscreen pixmaps (at least 4096).
MUINT32 Qarn2DGetSurfaceAlignment(PBoard* poBoard);

// Render-core format of bits per pixel or a depth: 1 -> 51, 8 -> 47,
// 15 and 16 -> 10, 24 and 32 -> 12, else -1.
constexpr MINT32 QarnFormatFromBpp(MUINT32 uiBpp) {
    return uiBpp == 1 ? 51 : uiBpp == 8 ? 47 : (uiBpp == 15 || uiBpp == 16) ? 10 : (uiBpp == 24 || uiBpp == 32) ? 12 : -1;
}
static_assert(QarnFormatFromBpp(24) == 12 && QarnFormatFromBpp(4) == -1 && QarnFormatFromBpp(0) == -1 &&
              QarnFormatFromBpp(33) == -1);
