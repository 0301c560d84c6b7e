// The process-wide register of GL contexts: it hands out context ids, the
// smallest one not in use from 1 upwards, and finds contexts by id.
#pragma once

#include "Common/ICD/OS/Vista/linux.h"
#include "core/runtime/MTypes.h"

class GLContext;
class TextureObject;
template <class Object>
class SharedNameTable;

// Drops the hardware storage of the least recently used resident texture of
// a registry that is not in use; true when it dropped one.
using TextureEvictor = bool (*)(SharedNameTable<TextureObject>* poRegistry, GLContext* poContext);

class WGLContextManager {
public:
    static WGLContextManager& Instance();

    WGLContextManager();
    ~WGLContextManager();
    WGLContextManager(const WGLContextManager&) = delete;
    WGLContextManager& operator=(const WGLContextManager&) = delete;

    // The new id of the context; 0 when none can be recorded.
    MUINT32 AddContext(GLContext* poContext);
    GLContext* Find(MUINT32 uiId);
    // Removes the entry of the context's id (none when it has no id).
    void RemoveContext(GLContext* poContext);
    MUINT32 Count();
    // Ids run from 1 to this bound (0 with no context recorded).
    MUINT32 IdBound();
    // Every context, in id order, made current nowhere (unbound on this
    // thread), removed and torn down.
    void ReleaseAll();
    // GL teardown: the register's storage given back (the contexts are the link's to release).
    void Destroy();

    // Video memory ran out: one texture's storage dropped, tried first in the
    // created contexts current on no thread and, only when none of those had
    // anything to give, in the current ones; ids in order. 1 when any
    // registry dropped storage.
    MUINT8 EvictTextures();
    // Replaces the registries' own eviction step (TextureRegistry::EvictOne) when set.
    void SetTextureEvictor(TextureEvictor pfnEvictor) { m_pfnEvictor = pfnEvictor; }

    // State filter: the state emitter may skip a value equal to the last one sent.
    MUINT8 m_ucStateFilter = 1;

private:
    CRITICAL_SECTION m_oLock;
    GLContext** m_ppoSlots = nullptr;  // slot id - 1
    MUINT32 m_uiSlots = 0;
    TextureEvictor m_pfnEvictor = nullptr;
};
