#include "WDDM/Blit/ScaledCopy.h"

#include <cstring>

#include "WDDM/RsDevice.h"
#include "WDDM/RsStateEmitter.h"
#include "WDDM/Resources/RsSurface.h"

ScaledCopy::ScaledCopy(RsDeviceBase* poDevice, MUINT32 uiEnable)
    : m_poDevice(poDevice), m_uiFlags(uiEnable != 0 ? kEnabled : 0) {
    m_oDisplay.iSourceId = -1;
}

MBOOL ScaledCopy::ReleaseScratch() {
    // The surface's release frees its memory-backed part with it.
    if (m_poScratch != nullptr) {
        m_poScratch->Release();
        delete m_poScratch;
        m_poScratch = nullptr;
    }
    return MTRUE;
}

MBOOL ScaledCopy::CreateScratch() {
    const MUINT32 all = kEnabled | kClaimed | kDescValid;
    const MUINT32 code = m_oDisplay.auiDesc[0] >> 25;
    if ((m_uiFlags & all) != all || m_poDevice == nullptr || (code != 78 && code != 102)) {
        ReleaseScratch();
        return MFALSE;
    }
    // 32-bit 8:8:8:8 or 16-bit 5:6:5, as the display scans out.
    const MUINT32 format = code == 102 ? 12 : 10;
    const MUINT32 width = m_oDisplay.auiDesc[0] & 0xFFFF;
    const MUINT32 height = m_oDisplay.auiDesc[1] & 0xFFFF;
    const MUINT32 depth = (m_oDisplay.auiDesc[1] >> 16) & 0xFFF;
    // The display's own kind (10) has no memory of its own on this platform:
    // the scratch is an ordinary 2-D surface the engine draws into.
    RsSurfaceMemory m = RsSurfaceMemory::Of(width, height, depth != 0 ? depth : 1);
    m_poScratch = m_poDevice->CreateSurface(kScratchKind, format, width, height, m.uiDepth, 1, &m);
    if (m_poScratch == nullptr) {
        ReleaseScratch();
        return MFALSE;
    }
    m_oLastRect = Rect32{0, 0, 0, 0};
    return MTRUE;
}

MBOOL ScaledCopy::Claim() {
    if (m_uiFlags & kClaimed) return MTRUE;
    if (m_poDevice == nullptr || m_poDevice->GetServices() == nullptr) return MFALSE;
    MUINT32 record[3] = {0, 0, 0};
    if (!m_poDevice->GetServices()->Escape(kEscapeClaim, sizeof record, record, sizeof record, record)) return MFALSE;
    if (record[2] == 0) return MFALSE;
    m_uiClaimHandle = record[2];
    m_uiFlags |= kClaimed;
    return MTRUE;
}

void ScaledCopy::Unclaim() {
    if (m_poDevice != nullptr && m_poDevice->GetServices() != nullptr && m_uiClaimHandle != 0) {
        MUINT32 record[3] = {0, 0, m_uiClaimHandle};
        m_poDevice->GetServices()->Escape(kEscapeUnclaim, sizeof record, record, sizeof record, record);
    }
    m_uiFlags &= ~kClaimed;
    m_uiClaimHandle = 0;
}

MBOOL ScaledCopy::Release() {
    ReleaseScratch();
    if (m_uiFlags & kClaimed) Unclaim();
    return MTRUE;
}

MBOOL ScaledCopy::Refresh() {
    if ((m_uiFlags & kEnabled) && Claim()) return MTRUE;
    Release();
    return MFALSE;
}

MBOOL ScaledCopy::QueryDisplay(ScaledCopyDisplay* poRecord) {
    if (!(m_uiFlags & kClaimed) || poRecord == nullptr) return MFALSE;
    ScaledCopyDisplayReply reply{};
    for (ScaledCopyDisplay& e : reply.aoEntry) e.iSourceId = -1;
    IServices* s = m_poDevice != nullptr ? m_poDevice->GetServices() : nullptr;
    if (s != nullptr && s->Reserved3(m_uiClaimHandle, sizeof reply, &reply) != 0 &&
        std::memcmp(reply.aucId, kReplyId, sizeof kReplyId) == 0) {
        m_uiFlags = reply.uiDescribed != 0 ? m_uiFlags | kDescValid : m_uiFlags & ~kDescValid;
        if (!(m_uiFlags & kDescValid)) return MFALSE;
        // An index past the entries means no display (the reply holds two).
        if (reply.uiIndex >= ScaledCopyDisplayReply::kEntries) {
            m_uiFlags &= ~kDescValid;
            return MFALSE;
        }
        ScaledCopyDisplay& e = reply.aoEntry[reply.uiIndex];
        e.uiTaken = 1;
        *poRecord = e;
        return MTRUE;
    }
    m_uiFlags &= ~(kClaimed | kDescValid);
    return MFALSE;
}

MBOOL ScaledCopy::EnsureScratch() {
    if (m_poScratch != nullptr && m_auiCachedDesc[0] == m_oDisplay.auiDesc[0] &&
        m_auiCachedDesc[1] == m_oDisplay.auiDesc[1])
        return MTRUE;
    ReleaseScratch();
    if (!CreateScratch()) return MFALSE;
    m_auiCachedDesc[0] = m_oDisplay.auiDesc[0];
    m_auiCachedDesc[1] = m_oDisplay.auiDesc[1];
    return MTRUE;
}

MBOOL ScaledCopy::ClearScratch() {
    if (!EnsureScratch()) return MFALSE;
    RsFillRequest f{};
    f.oBox =
        RsBox{0, 0, 0, static_cast<MINT32>(m_poScratch->GetWidth()), static_cast<MINT32>(m_poScratch->GetHeight()), 1};
    if (!m_poScratch->Fill(&f)) return MFALSE;
    ++m_uiClearCount;
    if (m_oDisplay.iSourceId == -1) {
        m_iLastSourceA = -1;
        if (m_uiClearCount > 1) m_iLastSourceB = -1;
    }
    return MTRUE;
}

MBOOL ScaledCopy::Run(MUINT32 uiFlags, RsSurface* s) {
    if (s == nullptr || s->Allocation() == nullptr) return MFALSE;
    if (!(uiFlags & 1) || !(m_uiFlags & kEnabled)) return MTRUE;
    if (!QueryDisplay(&m_oDisplay) || !(m_uiFlags & kDescValid)) return MTRUE;
    RsStateEmitter* e = m_poDevice->Emitter();
    if (e != nullptr) e->Flush(1);
    const MINT32 id = static_cast<MINT32>(s->Allocation()->m_auiCopied[0]);
    const ScaledCopyDisplay& d = m_oDisplay;
    if (id != -1) {
        bool clear;
        if (d.iSourceId == -1) {
            if (id == m_iLastSourceA) {
                m_uiClearCount = 0;
                clear = true;
            } else {
                clear = m_uiClearCount < 2 && m_iLastSourceA == -1 && id == m_iLastSourceB;
            }
        } else if (id == d.iSourceId) {
            const Rect32& r = d.oSource;
            const bool unit = r.right - r.left == 1 && r.bottom - r.top == 1;
            if (!r.IsPointEmpty() && !unit && m_iLastSourceA != -1 && d.oDestination == m_oLastRect) {
                clear = m_uiClearCount < 2;
            } else {
                m_uiClearCount = 0;
                clear = true;
            }
        } else {
            clear = false;
        }
        if (clear && !ClearScratch()) return MFALSE;
    }
    if (id != -1 && id == d.iSourceId) {
        if (!EnsureScratch()) return MFALSE;
        Rect32& r = m_oDisplay.oSource;
        if (r.right > static_cast<MINT32>(s->GetWidth())) r.right = static_cast<MINT32>(s->GetWidth());
        if (r.bottom > static_cast<MINT32>(s->GetHeight())) r.bottom = static_cast<MINT32>(s->GetHeight());
        const Rect32& t = d.oDestination;
        RsCopyRequest q = RsCopyRequest::Plain(s, RsBox{r.left, r.top, 0, r.right, r.bottom, 1},
                                               RsBox{t.left, t.top, 0, t.right, t.bottom, 1});
        if (d.uiRotation != 0 && d.uiRotation <= 3) {
            q.uiFlags |= kCopyRotate;
            q.uiRotation = d.uiRotation;
        }
        if (!m_poScratch->Copy(&q)) return MFALSE;
        m_oLastRect = t;
        m_iLastSourceA = m_iLastSourceB = d.iSourceId;
        SurfaceAddress a = kDefaultSurfaceAddress;
        if (!s->GetLocation(7, &a, nullptr, nullptr)) return MFALSE;
        if (e != nullptr) e->ReferenceResource(a, 0);
    }
    if (e != nullptr) e->Flush(1);
    return MTRUE;
}

MBOOL ScaledCopy::FromSurface(RsDeviceBase* poDevice, MUINT32 uiFlags, RsSurface* poSurface) {
    ScaledCopy* c = poDevice != nullptr ? poDevice->GetScaledCopy() : nullptr;
    return c != nullptr ? c->Run(uiFlags, poSurface) : MTRUE;
}
