// The texture objects of a share group and their hardware storage: the
// names (a shared name table), the resident list of the objects that own a
// storage surface, oldest first, the use counter that eviction compares
// with the objects' stamps, and the recursive lock under which validation
// creates, uploads, reads back and drops storage.
#pragma once

#include "Common/ICD/GL/State/SharedNameTable.h"
#include "Common/ICD/OS/Vista/linux.h"
#include "Common/ICD/OS/WDDM/GLSurface.h"
#include "core/runtime/MTypes.h"

class GLContext;
class GLShareGroup;
class TextureObject;

class TextureRegistry : public SharedNameTable<TextureObject> {
public:
    TextureRegistry();
    // Every storage given up (read back first where the hardware holds newer texels).
    ~TextureRegistry();
    TextureRegistry(const TextureRegistry&) = delete;
    TextureRegistry& operator=(const TextureRegistry&) = delete;

    // The object of a name (made for the target when the registry lacks it),
    // with one more reference for the caller; its storage lives in this registry.
    TextureObject* Create(GLuint uiName, GLenum eTarget);
    using SharedNameTable<TextureObject>::Remove;

    // A new storage surface for a descriptor; while the board has no room,
    // textures of the process's registries are evicted one at a time. Null
    // when an eviction pass frees nothing.
    GLSurface* AllocateStorage(const GLSurfaceDesc& oDesc);
    // Drops the object's storage (reading hardware-newer texels back into
    // its images first when asked) and takes it off the resident list.
    void Remove(TextureObject* poObject, bool bReadBack);
    // Copies the storage's levels back into the object's images (those whose
    // client copy is not newer as a whole) and clears hwNewer.
    void ReadBack(TextureObject* poObject);
    // Drops the storage of one resident texture: the least recently bound one
    // that no context of the group is using. False when none could be
    // dropped, and at once when another thread holds the registry.
    bool EvictOne(GLContext* poContext);
    // Every resident storage dropped, hardware-newer contents read back first.
    void ReleaseAllStorage();
    // Objects of the resident list that are neither hwNewer nor rendered to
    // lose their storage; ReadBackMarked reads back those that are.
    void ReleaseUnmarkedStorage();
    void ReadBackMarked();
    // Every image of every resident object marked for upload.
    void MarkAllResidentForUpload();
    void AdvanceUseCounter();
    void AppendResident(TextureObject* poObject);

    void SetShareGroup(GLShareGroup* poGroup) { m_poShareGroup = poGroup; }
    GLShareGroup* ShareGroup() const { return m_poShareGroup; }
    // The context that made the registry: the group of one before a share group exists.
    void SetOwner(GLContext* poContext) { m_poOwner = poContext; }
    // Every context of the share group marks the bits in its texture dirty word.
    void PropagateDirty(MUINT32 uiBits);

    MUINT32 UseCounter() const { return m_uiUseCounter; }
    MUINT32 ResidentCount() const { return m_uiResident; }
    TextureObject* Resident(MUINT32 i) const { return i < m_uiResident ? m_ppoResident[i] : nullptr; }
    CRITICAL_SECTION* StorageLock() { return &m_oLock; }

private:
    template <class F>
    void ForEachContext(F f);
    // Some current context has the texture on units 0-3 (or, with bAny, any context).
    bool BoundOnUnits0to3(const TextureObject* poObject, bool bCurrentOnly);
    void TakeOffResident(TextureObject* poObject);

    CRITICAL_SECTION m_oLock;
    TextureObject** m_ppoResident = nullptr;
    MUINT32 m_uiResident = 0;
    MUINT32 m_uiResidentCapacity = 0;
    MUINT32 m_uiUseCounter = 0;
    GLShareGroup* m_poShareGroup = nullptr;
    GLContext* m_poOwner = nullptr;
};
