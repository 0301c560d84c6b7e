// The shader store's vertex declarations made from Direct3D 9 vertex
// elements under the caller's handle.
#include "shader/frontend/VertexDeclaration.h"
#include "shader/program/ShaderStore.h"

MBOOL ShaderStore::CreateVertexDeclaration(MUINT32 uiHandle, const void* pvElements, MUINT32 uiCount) {
    // Declaration handles are odd, so that they never read as FVF codes.
    if (pvElements == nullptr || uiCount == 0 || (uiHandle & 1) == 0) return MFALSE;
    NotifierB* d = MNew<NotifierB>();
    if (d == nullptr) return MFALSE;
    if (d->SetElements(static_cast<const VertexElement9*>(pvElements), uiCount) != MTRUE) {
        delete d;
        return MFALSE;
    }
    bool inserted = false;
    if (m_oDeclarations.Insert(uiHandle, d, &inserted) == nullptr) {
        delete d;
        return MFALSE;
    }
    if (!inserted) {
        // The handle keeps its earlier declaration; nothing would refer to
        // the new one.
        delete d;
        return MTRUE;
    }
    // Kept alive: detaching listeners never deletes it.
    d->m_uiKeepAlive = 1;
    return MTRUE;
}
