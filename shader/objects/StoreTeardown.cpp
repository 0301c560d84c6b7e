// The release of everything a shader store holds: its declarations, every
// shader object (each once, through its content bucket, whatever its
// reference count), and its value lists.
#include "shader/frontend/VertexDeclaration.h"
#include "shader/program/ShaderStore.h"

namespace {

// Entries removed smallest key first; each value destroyed after its entry.
template <class T>
void DestroyOwned(RbMap<T*>& m) {
    while (typename RbMap<T*>::Node* n = m.First()) {
        T* v = n->oValue;
        m.Erase(n);
        delete v;
    }
}

// Buckets in increasing token size, their objects oldest first.
void DestroyContentIndex(ShaderStore::SizeMap& m) {
    while (ShaderStore::SizeMap::Node* n = m.First()) {
        ShaderStore::SizeList* l = n->oValue;
        if (l != nullptr) {
            while (l->oRing.pNext != &l->oRing) {
                ShaderStore::SizeNode* x = l->oRing.pNext;
                x->pPrev->pNext = x->pNext;
                x->pNext->pPrev = x->pPrev;
                NotifierC* o = x->poObject;
                g_poAllocator->Free(x);
                --l->uiCount;
                delete o;
            }
        }
        m.Erase(n);
        g_poAllocator->Free(l);
    }
}

}  // namespace

ShaderStore::~ShaderStore() {
    DestroyOwned(m_oDeclarations);
    DestroyContentIndex(m_oPixelSizes);
    DestroyContentIndex(m_oVertexSizes);
    // Their objects went with the content indices.
    m_oPixelPrograms.Clear();
    m_oVertexPrograms.Clear();
    DestroyOwned(m_oValueLists);
    DestroyOwned(m_oObjects);
    DestroyOwned(m_oPixelObjects);
}
