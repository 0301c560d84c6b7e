/*
 * Keeps the tables of sharing GL contexts alive while the group has members. Create hands the
 * stores over only after its last step that can fail, so on null the caller still owns them.
 * AddContext and RemoveContext change the member list and its count under the group's lock, and
 * the removal that brings the count to 0 deletes the group with its stores.
 */
#include "Common/ICD/OS/WDDM/GLShareGroup.h"

#include "Common/ICD/GL/HwBackEnd/BufferRegion.h"
#include "Common/ICD/GL/HwBackEnd/GLHwStateEmitter.h"
#include "Common/ICD/GL/Lists/GLDisplayListCompiler.h"
#include "Common/ICD/GL/Program/ProgramStates.h"
#include "Common/ICD/GL/State/FramebufferState.h"
#include "Common/ICD/GL/Texture/TextureState.h"
#include "Common/ICD/GL/Vertex/VertexArrayState.h"

GLShareGroup::GLShareGroup() { InitializeCriticalSection(&m_oLock); }

GLShareGroup::~GLShareGroup() {
    MDelete(m_oStores.lists);
    MDelete(m_oStores.textures);
    MDelete(m_oStores.regions);
    MDelete(m_oStores.buffers);
    MDelete(m_oStores.fragmentShaders);
    delete m_oStores.programNames;
    delete m_oStores.declarations;
    MDelete(m_oStores.renderbuffers);
    MDelete(m_oStores.framebuffers);
    while (Member* po = m_poFirst) {
        m_poFirst = po->next;
        g_poAllocator->Free(po);
    }
    DeleteCriticalSection(&m_oLock);
}

GLShareGroup* GLShareGroup::Create(GLContext* poFirst, const GLShareStores& oStores) {
    GLShareGroup* poGroup = MNew<GLShareGroup>();
    if (poGroup == nullptr) return nullptr;
    BufferObjectTable* poBuffers = MNew<BufferObjectTable>();
    if (poBuffers == nullptr || !poGroup->AddContext(poFirst)) {
        MDelete(poBuffers);
        MDelete(poGroup);  // owns no store yet
        return nullptr;
    }
    // The whole struct is copied first; in the other order the copy would overwrite the group's
    // own buffer table.
    poGroup->m_oStores = oStores;
    poGroup->m_oStores.buffers = poBuffers;
    return poGroup;
}

bool GLShareGroup::AddContext(GLContext* poContext) {
    Member* poMember = static_cast<Member*>(g_poAllocator->Alloc(sizeof(Member)));
    if (poMember == nullptr) return false;
    CriticalSectionGuard oGuard(&m_oLock);
    poMember->context = poContext;
    poMember->next = nullptr;
    Member** ppo = &m_poFirst;
    while (*ppo != nullptr) ppo = &(*ppo)->next;
    *ppo = poMember;
    m_uiMembers += 1;
    return true;
}

void GLShareGroup::RemoveContext(GLContext* poContext) {
    {
        CriticalSectionGuard oGuard(&m_oLock);
        // Walks the links rather than the nodes, so unlinking the first member needs no special
        // case.
        for (Member** ppo = &m_poFirst; *ppo != nullptr;) {
            Member* po = *ppo;
            if (po->context != poContext) {
                ppo = &po->next;
                continue;
            }
            *ppo = po->next;
            g_poAllocator->Free(po);
        }
        m_uiMembers -= 1;
        if (m_uiMembers != 0) return;
    }
    // Runs after the guard's scope has closed, because the destructor deletes the critical section
    // the guard would still have to leave.
    MDelete(this);
}

bool GLShareGroup::HasObjects() {
    // A missing table counts as empty. Buffers, programs and the other stores do not affect the
    // answer.
    const bool bLists = m_oStores.lists != nullptr && m_oStores.lists->HoldsNames();
    return bLists || (m_oStores.textures != nullptr && m_oStores.textures->Count() != 0);
}
