// The board work of the Xv adaptor. Each port owns a QarnVideoPort with two
// pairs of surfaces (an upload surface for the client's YUV image and a
// destination texture in the window pixmap's format) used alternately, so
// that the CPU fills one pair while the board may still read the other. A
// put-image uploads the image, converts and scales it with the port's
// colour controls into the destination texture, copies the visible boxes
// into the window's pixmap (optionally synchronised with the CRTC that
// shows it) and keeps the fence of that work for the pair's next use.
#pragma once

#include "core/runtime/MTypes.h"

class PBoard;
class LinuxTexture;

// Image format codes of a put-image.
enum : MUINT32 {
    QARN_VIDEO_YV12 = 1,
    QARN_VIDEO_I420 = 2,
    QARN_VIDEO_UYVY = 3,
    QARN_VIDEO_YUY2 = 4,
};

// Answers of QarnPutImage besides 0.
enum : MINT32 {
    QARN_VIDEO_FAILED = -1,     // no board, no 2D context or an unknown requester
    QARN_VIDEO_NO_MEMORY = -2,  // a surface could not be made (nothing else was touched)
    QARN_VIDEO_REFUSED = -3,    // an empty drawable or an unknown format
};

// A clip box (the X server's box layout): x1, y1 inclusive, x2, y2 exclusive.
struct QarnBox {
    MINT16 sX1, sY1, sX2, sY2;
};
static_assert(sizeof(QarnBox) == 8);

struct QarnVideoPort {
    PBoard* poBoard;
    MUINT32 uiCurrent;
    LinuxTexture* apoUpload[2];
    LinuxTexture* apoDestination[2];
    MUINT64 aullFence[2];
    MINT32 iDestinationFormat;
    MUINT32 uiReserved;
    float fBrightness, fContrast, fHue, fSaturation;
    MUINT16 usSourceWidth, usSourceHeight, usSourceFormat;
    MINT32 iSyncCapable;  // 1 the board synchronises copies with a CRTC, 0 not, -1 not yet known
    MINT32 iCrtc;         // CRTC that shows the target, -1 none
    MINT32 iSyncBuffer;   // the sync buffer held for that CRTC, -1 none
    MUINT32 uiPauses;     // stops without teardown so far (diagnostics)
};

// The upload format of an image code: 60 (three planes) for YV12 and I420,
// 68 for UYVY, 69 for YUY2, -1 for anything else.
constexpr MINT32 QarnVideoUploadFormat(MUINT32 uiCode) {
    return uiCode == QARN_VIDEO_YV12 || uiCode == QARN_VIDEO_I420 ? 60
           : uiCode == QARN_VIDEO_UYVY                            ? 68
           : uiCode == QARN_VIDEO_YUY2                            ? 69
                                                                  : -1;
}
static_assert(QarnVideoUploadFormat(2) == 60 && QarnVideoUploadFormat(3) == 68 && QarnVideoUploadFormat(0) == -1);

// The byte offsets of the two chroma blocks of a planar image of w x h:
// after the luma block and a quarter of it further (the layout the
// adaptor's image attributes give the client).
constexpr MUINT32 QarnVideoChromaOffset(MUINT32 uiBlock, MUINT32 w, MUINT32 h) {
    return uiBlock == 0 ? w * h : w * h + (w * h) / 4;
}
static_assert(QarnVideoChromaOffset(0, 7, 5) == 35 && QarnVideoChromaOffset(1, 7, 5) == 43);

// Creates a port for a board (*ppoPort null when out of memory).
void QarnCreateVideoPort(PBoard* poBoard, QarnVideoPort** ppoPort);
void QarnSetBrightness(QarnVideoPort* poPort, float f);
void QarnSetContrast(QarnVideoPort* poPort, float f);
void QarnSetHue(QarnVideoPort* poPort, float f);
void QarnSetSaturation(QarnVideoPort* poPort, float f);

MINT32 QarnPutImage(PBoard* poBoard, LinuxTexture* poTarget, QarnVideoPort* poPort, MINT16 sSrcX, MINT16 sSrcY,
                    MINT16 sDrwX, MINT16 sDrwY, MUINT16 usSrcW, MUINT16 usSrcH, MUINT16 usDrwW, MUINT16 usDrwH,
                    MUINT32 uiFormat, const MUINT8* pucBuffer, MUINT16 usWidth, MUINT16 usHeight, MUINT32 uiBoxes,
                    const QarnBox* poBoxes, MINT32 iXOffset, MINT32 iYOffset);
// Waits for the port's work; with teardown also frees its surfaces and resets it.
void QarnStopVideo(PBoard* poBoard, MBOOL bTeardown, QarnVideoPort* poPort);
void QarnPauseVideo(QarnVideoPort* poPort);
void QarnDestroyVideoPort(PBoard* poBoard, QarnVideoPort* poPort);

// The CPU copies of an image into an upload surface; 0 (logged) when a
// lock fails.
MBOOL GetImage_YV12_I420(MINT16 sCode, const MUINT8* pucSource, MINT16 sWidth, MINT16 sHeight, LinuxTexture* poSurface);
MBOOL GetImage_UYVY_YUY2(MINT16 sCode, const MUINT8* pucSource, MINT16 sWidth, MINT16 sHeight, LinuxTexture* poTexture);
