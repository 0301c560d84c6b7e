/*
 * Reaches into the WGLICDLink singleton and edits its lists and counters directly, so that the
 * link seems to have a second adapter. Added monitors carry group 2, and Restore finds them again
 * by that number alone. Adding and restoring both raise the list generation.
 */
#include "testbed/gl/LinkAdapterSeam.h"

#include "Common/ICD/OS/MSOS/WGLMonitor.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"

WGLMonitor* LinkAdapterSeam::AddSecondAdapterMonitor(GLCoreLink* poDevice) {
    WGLICDLink& l = WGLICDLink::Instance();
    if (!l.m_ucReady) return nullptr;
    WGLMonitor* m = MNew<WGLMonitor>();
    if (m == nullptr) return nullptr;
    // Once this append succeeds the monitor belongs to the link, which is why the later failure
    // returns null without deleting it.
    if (!l.m_oOwnedMonitors.Append(m)) {
        delete m;
        return nullptr;
    }
    m->m_ucValid = m->m_ucCapsFilled = 1;
    m->MarkInUse();
    m->m_uiGroup = 2;
    m->m_poAdapterDevice = poDevice;
    if (!l.m_oSecondKind.Append(m) || !l.m_oMonitors.Append(m)) return nullptr;
    l.m_uiMonitorCount += 1;
    l.m_uiGroupCount = 2;
    l.m_uiGeneration += 1;
    return m;
}

void LinkAdapterSeam::SetCountedMonitors(MUINT32 uiCount) { WGLICDLink::Instance().m_uiCountedMonitors = uiCount; }

void LinkAdapterSeam::SetLargeBuffers(MUINT8 ucLarge) { WGLICDLink::Instance().m_ucLargeBuffers = ucLarge; }

void LinkAdapterSeam::ReferenceFirstAdapter() {
    WGLICDLink& l = WGLICDLink::Instance();
    l.m_oReference.Clear();
    for (MUINT32 i = 0; i < l.m_oFirstKind.Size(); ++i) l.m_oReference.Append(l.m_oFirstKind.At(i));
}

void LinkAdapterSeam::Restore() {
    WGLICDLink& l = WGLICDLink::Instance();
    // The owned list comes last because the group is read through the pointer and the delete
    // happens there. Walking backwards keeps EraseAt from shifting entries still to be visited.
    for (PtrVector* v : {&l.m_oSecondKind, &l.m_oMonitors, &l.m_oOwnedMonitors})
        for (MUINT32 i = v->Size(); i-- > 0;)
            if (static_cast<WGLMonitor*>(v->At(i))->m_uiGroup == 2) {
                if (v == &l.m_oOwnedMonitors) delete static_cast<WGLMonitor*>(v->At(i));
                v->EraseAt(i);
            }
    l.m_uiMonitorCount = l.m_oMonitors.Size();
    if (l.m_uiGroupCount == 2) l.m_uiGroupCount = 1;
    l.m_uiCountedMonitors = 0;
    l.m_ucLargeBuffers = 0;
    l.m_oReference.Clear();
    l.m_uiGeneration += 1;
}
