// A GL surface's CPU access and copies: escapes run by the link on its
// render-core device, the surface lock held from a successful lock to its unlock.
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/WDDM/GLEscapes.h"
#include "Common/ICD/OS/WDDM/GLResourceDesc.h"
#include "Common/ICD/OS/WDDM/GLSurface.h"

// The descriptor's first and third words are the creation flags and type
// the device makes the resource from.
bool GLSurface::Planar() const { return GlResourceDesc::MakesPlanarSurface(m_oDesc.flags, m_oDesc.word2); }

MBOOL GLSurface::Lock(SurfaceLockRecord* poRecord, MBOOL bNoFlush) {
    return LockStatus(poRecord, bNoFlush) == kGlStatusOk ? 1 : 0;
}

MUINT32 GLSurface::LockStatus(SurfaceLockRecord* poRecord, MBOOL bNoFlush) {
    // Taken before the device is asked, so a second thread waits here until the first one's
    // Unlock. The section is recursive: the same thread can enter again, and each successful lock
    // needs its own Unlock.
    EnterCriticalSection(&m_oLock);
    CQelOglEscLockSurface oEscape;
    oEscape.uiHandle = m_uiId;
    oEscape.uiLevel = poRecord->level;
    oEscape.uiFace = poRecord->face;
    // Passed by address, so the caller's record must stay in place during the call.
    oEscape.piRect = poRecord->rect;
    oEscape.bWrite = poRecord->write;
    const MUINT32 uiStatus = WGLICDLink::Instance().CallDriver(oEscape, nullptr, bNoFlush);
    if (uiStatus != kGlStatusOk) {
        // The answer fields of the record are not filled on this path, so mapped means nothing
        // after a failure.
        LeaveCriticalSection(&m_oLock);
        return uiStatus;
    }
    poRecord->rowPitch = oEscape.uiRowPitch;
    poRecord->slicePitch = oEscape.uiSlicePitch;
    poRecord->result = oEscape.uiZero;
    poRecord->mapped = oEscape.pvData;
    // Returns with the section still held; Unlock is what leaves it.
    return kGlStatusOk;
}

bool GLSurface::Unlock(MBOOL bNoFlush, const MUINT32* puiLevelFace) {
    CQelOglEscUnlockSurface oEscape;
    oEscape.uiHandle = m_uiId;
    oEscape.uiLevel = puiLevelFace != nullptr ? puiLevelFace[0] : 0;
    oEscape.uiFace = puiLevelFace != nullptr ? puiLevelFace[1] : 0;
    WGLICDLink::Instance().CallDriver(oEscape, nullptr, bNoFlush);
    // Must run on the thread whose lock succeeded, since a critical section may only be left by
    // its owner.
    LeaveCriticalSection(&m_oLock);
    return false;
}

MUINT32 GLSurface::Copy(const GLSurface* poSource, const MINT32 aiSourceBox[6], const MINT32 aiDestinationBox[6]) {
    CQelOglEscCopySurface oEscape;
    oEscape.uiFlags = 1;
    // A null source is sent as handle 0, and the device's status is the answer.
    oEscape.uiSource = poSource != nullptr ? poSource->m_uiId : 0;
    oEscape.uiDestination = m_uiId;
    for (MUINT32 i = 0; i < 6; ++i) {
        oEscape.aiSourceBox[i] = aiSourceBox[i];
        oEscape.aiDestinationBox[i] = aiDestinationBox[i];
    }
    return WGLICDLink::Instance().CallDriver(oEscape);
}

MUINT32 GLSurface::FillBox(MUINT32 uiValue, const MINT32 aiBox[6], MUINT32 uiC) {
    CQelOglEscCopySurface oEscape;
    // The same escape as Copy, told apart by flag value 2 instead of 1; no source surface is set.
    oEscape.uiFlags = 2;
    oEscape.uiDestination = m_uiId;
    for (MUINT32 i = 0; i < 6; ++i) {
        // A fill has one box, so source and destination both receive it.
        oEscape.aiSourceBox[i] = aiBox[i];
        oEscape.aiDestinationBox[i] = aiBox[i];
    }
    oEscape.uiC = uiC;
    oEscape.uiValue = uiValue;
    return WGLICDLink::Instance().CallDriver(oEscape);
}

bool GLSurface::SendTexImageOp(const MUINT32 auiPair[2]) {
    CQelOglEscTexImageOp oEscape;
    oEscape.auiWords[0] = m_uiId;
    oEscape.auiWords[1] = auiPair[0];
    oEscape.auiWords[2] = auiPair[1];
    oEscape.auiWords[3] = 0xFFFFFFFFu;
    // The status is reduced to true or false, so the reason for a failure does not reach the
    // caller.
    return WGLICDLink::Instance().CallDriver(oEscape) == kGlStatusOk;
}
