// The Qarn API: the flat interface through which the X driver glue reaches
// a board. Its handle is the board object; every call checks the handle and
// the member it needs first. Result codes: 0 success, 1 no memory for the
// board object, 3 no CPU address, 4 surface not created, 5 requester refused
// or failed, 6 board initialisation failed, 7 hardware enable failed,
// 8 missing handle or member.
#pragma once

#include "Linux/lib/Disp/DispMgr.h"
#include "Linux/lib/libqarn/PBoard.h"
#include "core/runtime/MTypes.h"

class LinuxTexture;
class LinuxServices;
class RsStreamBuffer;

enum : MUINT32 {
    QARN_OK = 0,
    QARN_NO_MEMORY = 1,
    QARN_NO_CPU_ADDRESS = 3,
    QARN_NO_SURFACE = 4,
    QARN_REQUESTER_FAILED = 5,
    QARN_INIT_FAILED = 6,
    QARN_ENABLE_FAILED = 7,
    QARN_MISSING = 8,
};

enum : MUINT32 {
    QARN_USAGE_DESKTOP = 1,
    QARN_USAGE_SHADOW = 2,
    QARN_MIN_SIZE = 32,
    QARN_MAX_SIZE = 16384,
    QARN_REG_HOTPLUG_STATUS = 0x8E0,
    QARN_REG_HOTPLUG_ACK = 0x8E4,
    QARN_HOTPLUG_BITS = 0x0C000060,
};

// Desktop-surface request: the size and format in, the surface out.
struct QarnSurfaceRequest {
    MUINT32 uiWidth;
    MUINT32 uiHeight;
    MUINT32 uiBitsPerPixel;
    MUINT32 uiUsage;
    LinuxTexture* poSurface;
    MUINT32 uiScanout;
    MUINT32 uiPitch;  // pixels
    MUINT32 uiAux;
};

// Board life.
MUINT32 QARNOpenCfg(QarnBoardConfig* poConfig);
MUINT32 QARNRefreshCfg(QarnBoardConfig* poConfig);
MUINT32 QARNShimConfigQuery(QarnBoardConfig* poConfig);
MUINT32 QARNInitRequester(PBoard* poBoard, MUINT32 uiType);
MUINT32 QARNGetRequesterType(PBoard* poBoard);
MUINT32 QARNGetKernelBoardIndex(PBoard* poBoard);
void* QARNMapMemory(PBoard* poBoard, MUINT64 ullBusAddress, MUINT32 uiSize);
void QARNUnmapMemory(PBoard* poBoard, void* pvAddress, MUINT32 uiSize);
void QARNSetAttached(PBoard* poBoard);
void QARNSetDetached(PBoard* poBoard);
MUINT32 QARNInit(PBoard* poBoard, void* pvRegMap, void* pvFbMap);
MUINT32 QARNInitBoard(PBoard* poBoard, void* pvRegMap, void* pvFbMap);
MUINT32 QARNGetMemorySize(PBoard* poBoard, MUINT32* puiSize);
MUINT32 QARNEnableHardware(PBoard* poBoard, MUINT32 bEnable, MUINT32 bExiting);
void QARNAcquireHardware(PBoard* poBoard, MUINT32 bAcquire);
MUINT32 QARNShutdownBoard(PBoard* poBoard);
MUINT32 QARNDestroyBoard(PBoard* poBoard);
void QARNShutdownRequester(PBoard* poBoard);
MBOOL QARNIsBoardPresent(PBoard* poBoard);
LinuxServices* QARNGetGLServices(PBoard* poBoard);

// Display.
void QARNGetSizeRange(PBoard* poBoard, MUINT32* puiMinWidth, MUINT32* puiMinHeight, MUINT32* puiMaxWidth,
                      MUINT32* puiMaxHeight);
// Copies the CRTC objects (at most DISP_MAX_HEADS) and the output descriptors.
void QARNGetDisplayObjects(PBoard* poBoard, MUINT32* puiCrtcCount, DispCrtc** ppoCrtcs, MUINT32* puiOutputCount,
                           DispOutputDesc* poOutputs);
MUINT32 QARNForceDvi(PBoard* poBoard, MUINT32 uiHead);
void QARNSetScanout(PBoard* poBoard, MUINT32 uiScanout, DispOutput* poOutput, DispCrtc* poCrtc);
MINT32 QARNFindScanoutHead(PBoard* poBoard, MUINT32 uiScanout, MINT32 iX, MINT32 iY);
MBOOL QARNHasDisplayPort(PBoard* poBoard);
void QARNHandleHotPlug(PBoard* poBoard, MUINT32 uiHead);
MUINT32 QarnDpMonitorPoll(PBoard* poBoard);
void QARNCursorSetColors(PBoard* poBoard, DispCrtc* poCrtc, MUINT32 uiBackground, MUINT32 uiForeground);
void QARNCursorSetPosition(PBoard* poBoard, DispCrtc* poCrtc, MINT32 iX, MINT32 iY);
void QARNCursorShow(PBoard* poBoard, DispCrtc* poCrtc);
void QARNCursorHide(PBoard* poBoard, DispCrtc* poCrtc);
void QARNCursorLoadImage(PBoard* poBoard, DispCrtc* poCrtc, const MUINT8* pucImage);
void QARNCursorLoadARGB(PBoard* poBoard, DispCrtc* poCrtc, const MUINT32* puiImage);

// Surfaces.
MUINT32 QARNAllocSurface(PBoard* poBoard, QarnSurfaceRequest* poRequest);
MUINT32 QARNMapSurface(LinuxTexture* poSurface, void** ppvAddress);
MUINT32 QARNUnmapSurface(LinuxTexture* poSurface);
void QARNReleaseSurface(LinuxTexture* poSurface);
MUINT32 QARNGetSurfacePitch(LinuxTexture* poSurface);

// Stream buffers: the first 128 bytes locked (CPU and device address out); 1 on success.
MUINT32 QarnStreamBufferMap(RsStreamBuffer* poBuffer, void** ppvCpu, MUINT32* puiDevice);
MUINT32 QarnStreamBufferUnmap(RsStreamBuffer* poBuffer);

// EXA.
// A surface placed at a byte offset of video memory; null without a 2D back
// end, for an unknown depth or a width of 16384 and above.
void* QARNEXAOffscreenAlloc(void* pvBoard, int iWidth, int iHeight, int iBpp, unsigned int uiOffset);
// Re-makes a surface in place at a new size; TRUE when the same object serves.
MBOOL QARNEXAModifyPixmapHeader(void* pvBoard, void* pvSurface, int iWidth, int iHeight, int iBpp);
void QARNEXAOffscreenFree(void* pvBoard, void* pvSurface);
void QARNEXAGetSurfaceAttribute(void* pvBoard, MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiBpp, MUINT32* puiPitch,
                                MUINT32* puiSize);
MUINT32 QARNGetExaHeapSize(PBoard* poBoard);
