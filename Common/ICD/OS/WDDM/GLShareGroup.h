// The objects that GL contexts created with sharing have in common, and the
// list of those contexts. The group is made with its first context from
// that context's own tables, owns every store from then on, and destroys
// them all when its last member leaves.
#pragma once

#include "Common/ICD/OS/Vista/linux.h"
#include "core/runtime/GlobalAllocator.h"

class BufferRegionList;
class DisplayListTable;
class BufferObjectTable;
class GLContext;
class GLObjectTable;
class FragShaderMap;
class SharedObjectNameTableBase;
class VertexProgramCache;
template <class Object>
class SharedNameTable;
class TextureObject;
class TextureRegistry;
class RenderbufferObject;
class FramebufferObject;

struct GLShareStores {
    DisplayListTable* lists = nullptr;
    TextureRegistry* textures = nullptr;
    BufferRegionList* regions = nullptr;
    BufferObjectTable* buffers = nullptr;  // made by the group
    FragShaderMap* fragmentShaders = nullptr;
    SharedObjectNameTableBase* programNames = nullptr;  // GLSL objects and assembly programs
    VertexProgramCache* declarations = nullptr;
    SharedNameTable<RenderbufferObject>* renderbuffers = nullptr;
    SharedNameTable<FramebufferObject>* framebuffers = nullptr;
};

class GLShareGroup : public MObject {
public:
    // A group of one context owning the given stores (plus its own
    // buffer-object store); null, with nothing taken, when it cannot be made.
    static GLShareGroup* Create(GLContext* poFirst, const GLShareStores& oStores);

    // False when the member cannot be recorded.
    bool AddContext(GLContext* poContext);
    // The last member's departure destroys the group and its stores.
    void RemoveContext(GLContext* poContext);
    // More than the compile entry in the list table, or any texture.
    bool HasObjects();
    MUINT32 MemberCount() const { return m_uiMembers; }
    const GLShareStores& Stores() const { return m_oStores; }

    template <class F>
    void ForEachMember(F f) {
        CriticalSectionGuard oGuard(&m_oLock);
        for (Member* po = m_poFirst; po != nullptr; po = po->next) f(po->context);
    }

    GLShareGroup();
    ~GLShareGroup();

private:
    struct Member {
        Member* next;
        GLContext* context;
    };
    CRITICAL_SECTION m_oLock;
    MUINT32 m_uiMembers = 0;
    Member* m_poFirst = nullptr;
    GLShareStores m_oStores;
};
