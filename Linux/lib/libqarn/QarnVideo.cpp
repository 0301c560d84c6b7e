#include "Linux/lib/libqarn/QarnVideo.h"

#include "Linux/lib/libqarn/LinuxDevice.h"

#include <cstring>

#include "Linux/lib/libqarn/PBoard.h"
#include "Linux/lib/libqarn/Qarn2D.h"
#include "Linux/lib/services/LinuxServices.h"
#include "WDDM/Resources/RsSubSurface.h"
#include "core/mm/BrdgClient.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/LogPrintf.h"

namespace {

constexpr MINT32 kNone = -1;
// Upload and destination surfaces: pool 3, placement 6, laid out in rows:
// the CPU fills the uploads row by row and the destinations are copied into
// pixmaps, which are linear.
constexpr MUINT32 kPool = 3, kPlacement = kPlaceDefaultB | kPlaceLinear;
// The converting copy's filter mode and the plain copy's raster operation.
constexpr MUINT32 kFilter = 3, kRopCopy = 12;

Qarn2DContext* ContextOf(PBoard* poBoard) { return poBoard != nullptr ? poBoard->m_po2D : nullptr; }

// Waits for a fence on the CRTC's counter (-1: the main one) and clears it.
void WaitFence(Qarn2DContext* c, MUINT64& ullFence, MINT32 iCrtc) {
    if (ullFence != 0 && c->poServices != nullptr)
        c->poServices->WaitForTag(static_cast<MUINT32>(ullFence), static_cast<MUINT32>(ullFence >> 32),
                                  static_cast<MUINT32>(iCrtc));
    ullFence = 0;
}

void WaitBoth(Qarn2DContext* c, QarnVideoPort* p) {
    for (MUINT64& f : p->aullFence) WaitFence(c, f, p->iCrtc);
}

void Release(LinuxTexture*& poTexture) {
    if (poTexture != nullptr) LinuxDevice::DestroyResource(poTexture);
    poTexture = nullptr;
}

void ReleasePair(LinuxTexture* (&apo)[2]) {
    Release(apo[0]);
    Release(apo[1]);
}

// Gives a held sync buffer back.
void GiveSyncBack(Qarn2DContext* c, QarnVideoPort* p) {
    if (p->iSyncBuffer >= 0 && p->iCrtc >= 0 && c->poBridge != nullptr)
        c->poBridge->FreeDOSBuffer(static_cast<MUINT32>(p->iCrtc), static_cast<MUINT32>(p->iSyncBuffer));
    p->iSyncBuffer = kNone;
}

// A sync buffer of a CRTC, -1 when none is free.
MINT32 AcquireSync(Qarn2DContext* c, MINT32 iCrtc) {
    if (c->poBridge == nullptr || iCrtc < 0) return kNone;
    const MUINT32 h = c->poBridge->AllocDOSBuffer(static_cast<MUINT32>(iCrtc));
    return static_cast<MINT32>(h) < 0 ? kNone : static_cast<MINT32>(h);
}

// Whether the board synchronises video copies with a CRTC: the requester's
// vertical-sync service.
MINT32 SyncCapable(Qarn2DContext* c) {
    return c != nullptr && c->poBridge != nullptr ? (c->poBridge->IsInterruptAvailable() != 0 ? 1 : 0) : kNone;
}

void ResetPort(QarnVideoPort* p) {
    p->aullFence[0] = p->aullFence[1] = 0;
    p->uiCurrent = 0;
    p->iDestinationFormat = kNone;
    p->uiReserved = 0;
    p->iSyncCapable = p->iCrtc = p->iSyncBuffer = kNone;
}

// Rows of `bytes` from packed source rows into a mapping of `pitch`.
void CopyRows(MUINT8* pucDst, MUINT32 uiPitch, const MUINT8* pucSrc, MUINT32 uiBytes, MUINT32 uiRows) {
    for (MUINT32 r = 0; r < uiRows; ++r)
        std::memcpy(pucDst + MUINT64(r) * uiPitch, pucSrc + MUINT64(r) * uiBytes, uiBytes);
}

// Plane `uiPlane` of level 0 locked for writing, rows copied, unlocked. A
// plane larger than the rows (an image of odd size in a surface of even
// size) repeats the last column and row, so that the conversion's chroma at
// the image's right and bottom edges is the image's own.
MBOOL CopyIntoPlane(LinuxTexture* s, MUINT32 uiPlane, const MUINT8* pucSrc, MUINT32 uiBytes, MUINT32 uiRows) {
    RsSurface* level = s->GetLevelSurfacePart(0);
    RsSurface* plane = level != nullptr ? level->GetPlane(uiPlane) : nullptr;
    if (plane == nullptr || uiBytes == 0 || uiRows == 0 || uiBytes > plane->GetWidth() || uiRows > plane->GetHeight())
        return MFALSE;
    RsLockRequest q{};
    if (plane->Lock(&q) != kLockDone || q.pvData == nullptr) return MFALSE;
    MUINT8* d = static_cast<MUINT8*>(q.pvData);
    CopyRows(d, q.uiPitch, pucSrc, uiBytes, uiRows);
    const MUINT32 w = plane->GetWidth(), h = plane->GetHeight();
    for (MUINT32 r = 0; r < uiRows && uiBytes < w; ++r)
        std::memset(d + MUINT64(r) * q.uiPitch + uiBytes, d[MUINT64(r) * q.uiPitch + uiBytes - 1], w - uiBytes);
    for (MUINT32 r = uiRows; r < h; ++r)
        std::memcpy(d + MUINT64(r) * q.uiPitch, d + MUINT64(uiRows - 1) * q.uiPitch, w);
    return plane->Unlock(&q) != 0 ? MTRUE : MFALSE;
}

// The size of a planar upload surface: even, so that its chroma planes
// cover the image's last column and row.
MUINT32 Even(MUINT32 v) { return (v + 1) & ~1u; }

// The planes a planar image's first and second chroma blocks go to: YV12
// carries V first (plane 1), I420 U first (plane 2).
MUINT32 FirstChromaPlane(MUINT32 uiCode) { return uiCode == QARN_VIDEO_YV12 ? 1 : 2; }

// The kernel requester's upload through the 2D back end's ring.
MBOOL UploadByRing(PBoard* poBoard, LinuxTexture* s, MUINT32 uiCode, const MUINT8* pucBuffer, MUINT32 w, MUINT32 h) {
    if (uiCode == QARN_VIDEO_UYVY || uiCode == QARN_VIDEO_YUY2) {
        const QarnTransferRect r = {0, 0, w, h, s->GetBitsPerPixel()};
        return Qarn2DUpload(poBoard, s, &r, pucBuffer, 2 * w, 0, 0);
    }
    const QarnTransferRect luma = {0, 0, w, h, 8};
    if (!Qarn2DUpload(poBoard, s, &luma, pucBuffer, w, 0, 0)) return MFALSE;
    const QarnTransferRect chroma = {0, 0, w / 2, h / 2, 8};
    const MUINT32 first = FirstChromaPlane(uiCode);
    return Qarn2DUpload(poBoard, s, &chroma, pucBuffer + QarnVideoChromaOffset(0, w, h), w / 2, first, 0) &&
           Qarn2DUpload(poBoard, s, &chroma, pucBuffer + QarnVideoChromaOffset(1, w, h), w / 2, 3 - first, 0);
}

}  // namespace

void QarnCreateVideoPort(PBoard* poBoard, QarnVideoPort** ppoPort) {
    if (ppoPort == nullptr) return;
    QarnVideoPort* p = static_cast<QarnVideoPort*>(g_poAllocator->Alloc(sizeof(QarnVideoPort)));
    *ppoPort = p;
    if (p == nullptr) return;
    std::memset(p, 0, sizeof *p);
    p->poBoard = poBoard;
    ResetPort(p);
    p->fContrast = p->fSaturation = 1.0f;
    p->iSyncCapable = SyncCapable(ContextOf(poBoard));
}

void QarnSetBrightness(QarnVideoPort* p, float f) { p->fBrightness = f; }
void QarnSetContrast(QarnVideoPort* p, float f) { p->fContrast = f; }
void QarnSetHue(QarnVideoPort* p, float f) { p->fHue = f; }
void QarnSetSaturation(QarnVideoPort* p, float f) { p->fSaturation = f; }

MBOOL GetImage_YV12_I420(MINT16 sCode, const MUINT8* pucSource, MINT16 sWidth, MINT16 sHeight,
                         LinuxTexture* poSurface) {
    if (poSurface == nullptr || pucSource == nullptr || sWidth <= 0 || sHeight <= 0) return MFALSE;
    const MUINT32 w = static_cast<MUINT32>(sWidth), h = static_cast<MUINT32>(sHeight);
    const MUINT32 first = FirstChromaPlane(static_cast<MUINT32>(sCode));
    if (!CopyIntoPlane(poSurface, 0, pucSource, w, h) ||
        !CopyIntoPlane(poSurface, first, pucSource + QarnVideoChromaOffset(0, w, h), w / 2, h / 2) ||
        !CopyIntoPlane(poSurface, 3 - first, pucSource + QarnVideoChromaOffset(1, w, h), w / 2, h / 2)) {
        LogPrintf(LOG_LEVEL_ERROR, "GetImage_YV12_I420: the upload surface did not lock; frame skipped\n");
        return MFALSE;
    }
    return MTRUE;
}

MBOOL GetImage_UYVY_YUY2(MINT16, const MUINT8* pucSource, MINT16 sWidth, MINT16 sHeight, LinuxTexture* poTexture) {
    if (poTexture == nullptr || pucSource == nullptr || sWidth <= 0 || sHeight <= 0) return MFALSE;
    void* pv = nullptr;
    MUINT32 pitch = 0;
    if (!poTexture->Lock(&pv, &pitch) || pv == nullptr) {
        LogPrintf(LOG_LEVEL_ERROR, "GetImage_UYVY_YUY2: the upload surface did not lock; frame skipped\n");
        return MFALSE;
    }
    CopyRows(static_cast<MUINT8*>(pv), pitch, pucSource, static_cast<MUINT32>(sWidth / 2) * 4,
             static_cast<MUINT32>(sHeight));
    poTexture->Unlock();
    return MTRUE;
}

MINT32 QarnPutImage(PBoard* poBoard, LinuxTexture* poTarget, QarnVideoPort* p, MINT16 sSrcX, MINT16 sSrcY, MINT16 sDrwX,
                    MINT16 sDrwY, MUINT16 usSrcW, MUINT16 usSrcH, MUINT16 usDrwW, MUINT16 usDrwH, MUINT32 uiFormat,
                    const MUINT8* pucBuffer, MUINT16 usWidth, MUINT16 usHeight, MUINT32 uiBoxes, const QarnBox* poBoxes,
                    MINT32 iXOffset, MINT32 iYOffset) {
    Qarn2DContext* c = ContextOf(poBoard);
    if (p == nullptr || p->poBoard == nullptr || c == nullptr) return QARN_VIDEO_FAILED;
    const MUINT32 kind = poBoard->m_uiRequesterKind;
    if (kind != BRDG_REQUESTER_DIRECT && kind != BRDG_REQUESTER_KERNEL) return QARN_VIDEO_FAILED;
    if (!poBoard->IsBoardPresent() || poTarget == nullptr) return 0;
    LinuxDevice* device = c->poDevice;
    if (device == nullptr || !c->bDeviceUp) return QARN_VIDEO_FAILED;
    const MINT32 uploadFormat = QarnVideoUploadFormat(uiFormat);
    if (uploadFormat < 0 || usDrwW == 0 || usDrwH == 0 || usWidth == 0 || usHeight == 0 || pucBuffer == nullptr)
        return QARN_VIDEO_REFUSED;
    // The source rectangle is clipped to the image; nothing of it: nothing to show.
    MINT32 sx = sSrcX, sy = sSrcY, sw = usSrcW, sh = usSrcH;
    if (sx < 0) sw += sx, sx = 0;
    if (sy < 0) sh += sy, sy = 0;
    if (sx + sw > usWidth) sw = usWidth - sx;
    if (sy + sh > usHeight) sh = usHeight - sy;
    if (sw <= 0 || sh <= 0) return 0;

    if (p->iSyncCapable == kNone) p->iSyncCapable = SyncCapable(c);
    const MINT32 crtc = uiBoxes != 0 && poBoxes != nullptr
                            ? Qarn2DFindScanoutSlot(c, poTarget->GetAddress(), poBoxes[0].sX1, poBoxes[0].sY1)
                            : kNone;
    MUINT32& cur = p->uiCurrent;
    if (p->apoUpload[cur] != nullptr) WaitFence(c, p->aullFence[cur], p->iCrtc);
    if (usWidth != p->usSourceWidth || usHeight != p->usSourceHeight || uiFormat != p->usSourceFormat) {
        WaitBoth(c, p);
        ReleasePair(p->apoUpload);
        GiveSyncBack(c, p);
        p->iCrtc = kNone;
        cur = 0;
    }
    if (p->apoDestination[0] != nullptr &&
        (p->apoDestination[0]->GetWidth() != usDrwW || p->apoDestination[0]->GetHeight() != usDrwH)) {
        WaitBoth(c, p);
        ReleasePair(p->apoDestination);
        cur = 0;
    }
    if (p->apoUpload[0] == nullptr) {
        // Both surfaces first: a failure leaves the port as it was, without uploads.
        const bool planar = uploadFormat == 60;
        const MUINT32 w = planar ? Even(usWidth) : usWidth, h = planar ? Even(usHeight) : usHeight;
        LinuxTexture* made[2] = {};
        for (LinuxTexture*& t : made)
            t = device->CreateTextureEx(w, h, 1, 1, static_cast<MUINT32>(uploadFormat), kPool, kPlacement, 0, nullptr);
        if (made[0] == nullptr || made[1] == nullptr) {
            ReleasePair(made);
            return QARN_VIDEO_NO_MEMORY;
        }
        p->iCrtc = crtc;
        if (p->iSyncCapable == 1 && crtc >= 0 && p->iSyncBuffer < 0) p->iSyncBuffer = AcquireSync(c, crtc);
        p->usSourceWidth = usWidth, p->usSourceHeight = usHeight, p->usSourceFormat = static_cast<MUINT16>(uiFormat);
        p->apoUpload[0] = made[0], p->apoUpload[1] = made[1];
    }
    if (p->apoDestination[0] == nullptr) {
        const MUINT32 format = poTarget->GetFormat();
        LinuxTexture* made[2] = {};
        for (LinuxTexture*& t : made)
            t = device->CreateTextureEx(usDrwW, usDrwH, 1, 1, format, kPool, kPlacement, 0, nullptr);
        if (made[0] == nullptr || made[1] == nullptr) {
            ReleasePair(made);
            return QARN_VIDEO_NO_MEMORY;
        }
        p->iDestinationFormat = static_cast<MINT32>(format);
        p->apoDestination[0] = made[0], p->apoDestination[1] = made[1];
    }

    LinuxTexture* upload = p->apoUpload[cur];
    LinuxTexture* destination = p->apoDestination[cur];
    // The kernel requester uploads through the 2D ring; a surface the ring
    // does not take (its blit writes tiles) is filled by the CPU.
    MBOOL uploaded =
        kind == BRDG_REQUESTER_KERNEL ? UploadByRing(poBoard, upload, uiFormat, pucBuffer, usWidth, usHeight) : MFALSE;
    if (!uploaded)
        uploaded = uploadFormat == 60
                       ? GetImage_YV12_I420(static_cast<MINT16>(uiFormat), pucBuffer, static_cast<MINT16>(usWidth),
                                            static_cast<MINT16>(usHeight), upload)
                       : GetImage_UYVY_YUY2(static_cast<MINT16>(uiFormat), pucBuffer, static_cast<MINT16>(usWidth),
                                            static_cast<MINT16>(usHeight), upload);
    if (!uploaded) return 0;  // the frame is skipped (logged by the copy)

    if (p->iSyncCapable == 1) {
        if (p->iCrtc != crtc) {
            QarnPauseVideo(p);
            GiveSyncBack(c, p);
            p->iCrtc = crtc;
            if (crtc >= 0) p->iSyncBuffer = AcquireSync(c, crtc);
        } else if (p->iSyncBuffer < 0 && p->iCrtc >= 0) {
            p->iSyncBuffer = AcquireSync(c, p->iCrtc);
        }
        if (p->iSyncBuffer < 0) p->iCrtc = kNone;
    }

    const MINT32 src[4] = {sx, sy, sw, sh};
    const MINT32 dst[4] = {0, 0, usDrwW, usDrwH};
    // Only what the clip boxes show of the destination is converted (a
    // conversion on the CPU of a large, mostly hidden drawable is the cost
    // of its frame); without room for the list, all of it.
    MINT32* clip = uiBoxes != 0 && poBoxes != nullptr
                       ? static_cast<MINT32*>(g_poAllocator->Alloc(sizeof(MINT32) * 4 * MUINT64(uiBoxes)))
                       : nullptr;
    const bool clipped = clip != nullptr || uiBoxes == 0 || poBoxes == nullptr;
    for (MUINT32 i = 0; clip != nullptr && i < uiBoxes; ++i) {
        const QarnBox& b = poBoxes[i];
        clip[4 * i + 0] = b.sX1 - sDrwX, clip[4 * i + 1] = b.sY1 - sDrwY;
        clip[4 * i + 2] = b.sX2 - b.sX1, clip[4 * i + 3] = b.sY2 - b.sY1;
    }
    destination->ConvertCopy(upload, src, dst, 0, 0, 0xFFFFFFFFu, kRopCopy, kFilter, 1, p->fBrightness, p->fContrast,
                             p->fHue, p->fSaturation, clip, clip != nullptr ? uiBoxes : 0, clipped ? 1 : 0);
    g_poAllocator->Free(clip);
    if (p->iSyncBuffer >= 0) {
        if (!device->BeginCrtcSync(p->iCrtc, static_cast<MUINT32>(p->iSyncBuffer))) p->iCrtc = kNone;
    } else {
        p->iCrtc = kNone;
    }

    // The visible boxes, in batches of the 2D context's rectangle records.
    MINT32* batch = c->aiBatch;
    MUINT32 n = 0;
    for (MUINT32 i = 0; i < uiBoxes; ++i) {
        const QarnBox& b = poBoxes[i];
        MINT32* r = batch + QARN_COPY_WORDS * n;
        r[0] = b.sX1 - sDrwX, r[1] = b.sY1 - sDrwY;
        r[2] = b.sX1 + iXOffset, r[3] = b.sY1 + iYOffset;
        r[4] = b.sX2 - b.sX1, r[5] = b.sY2 - b.sY1;
        if (++n == QARN_BATCH_ENTRIES) {
            poTarget->CopyRects(destination, reinterpret_cast<const MUINT32*>(batch), n, kRopCopy, 0xFFFFFFFFu);
            n = 0;
        }
    }
    poTarget->CopyRects(destination, reinterpret_cast<const MUINT32*>(batch), n, kRopCopy, 0xFFFFFFFFu);
    p->aullFence[cur] = device->Flush();
    if (p->iSyncBuffer >= 0 && device->CrtcSyncActive()) device->EndCrtcSync();
    cur = 1 - cur;
    return 0;
}

void QarnStopVideo(PBoard* poBoard, MBOOL bTeardown, QarnVideoPort* p) {
    Qarn2DContext* c = ContextOf(poBoard);
    if (p == nullptr || c == nullptr) return;
    const bool present = poBoard->IsBoardPresent() != 0;
    if (!bTeardown) ++p->uiPauses;
    // A port that never put an image has no work of its own on the board.
    const bool used = p->apoUpload[0] != nullptr || p->apoUpload[1] != nullptr || p->apoDestination[0] != nullptr ||
                      p->apoDestination[1] != nullptr;
    if (present && p->iSyncBuffer >= 0) {
        if (c->poDevice != nullptr) c->poDevice->SignalCrtcSync(static_cast<MUINT32>(p->iCrtc));
        WaitBoth(c, p);
    }
    if (bTeardown) {
        GiveSyncBack(c, p);
        ReleasePair(p->apoUpload);
        ReleasePair(p->apoDestination);
        p->usSourceWidth = p->usSourceHeight = p->usSourceFormat = 0;
        ResetPort(p);
    }
    if (used && present && c->poDevice != nullptr && c->bDeviceUp && c->poDevice->IsInitialised()) {
        MUINT64 f = c->poDevice->Flush();
        WaitFence(c, f, kNone);
    }
}

void QarnPauseVideo(QarnVideoPort* p) {
    if (p != nullptr && p->poBoard != nullptr) QarnStopVideo(p->poBoard, MFALSE, p);
}

void QarnDestroyVideoPort(PBoard* poBoard, QarnVideoPort* p) {
    if (p == nullptr) return;
    QarnStopVideo(poBoard, MTRUE, p);
    // Without a 2D context the stop could not free the surfaces.
    ReleasePair(p->apoUpload);
    ReleasePair(p->apoDestination);
    g_poAllocator->Free(p);
}
