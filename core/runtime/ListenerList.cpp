/*
 * Keeps a circular doubly linked list around a sentinel inside the object, so linking needs no end
 * cases. Nodes come from g_poAllocator and m_uiCount tracks them. Destruction can cascade:
 * NotifyAll calls a listener's Detach, which may delete that listener and run its NotifyAll.
 */
#include "core/runtime/ListenerList.h"

ListenerList::ListenerList() : m_poHead(&m_oSentinel) { m_oSentinel = Node{&m_oSentinel, &m_oSentinel, nullptr}; }

ListenerList::~ListenerList() {
    NotifyAll();
    FreeNodes();
}

MBOOL ListenerList::Attach(ListenerList* poListener) {
    Node* n = g_poAllocator != nullptr ? static_cast<Node*>(g_poAllocator->Alloc(sizeof(Node))) : nullptr;
    if (n == nullptr) return MFALSE;
    *n = Node{m_poHead, m_poHead->pPrev, poListener};
    // The old tail is linked before the head's pPrev moves; reversed, the new node would point to
    // itself.
    m_poHead->pPrev->pNext = n;
    m_poHead->pPrev = n;
    ++m_uiCount;
    return MTRUE;
}

MUINT32 ListenerList::RemoveNodes(ListenerList* poListener) {
    MUINT32 removed = 0;
    for (Node* n = m_poHead->pNext; n != m_poHead;) {
        Node* next = n->pNext;
        if (n->poListener == poListener) {
            n->pPrev->pNext = n->pNext;
            n->pNext->pPrev = n->pPrev;
            g_poAllocator->Free(n);
            --m_uiCount;
            ++removed;
        }
        n = next;
    }
    return removed;
}

void ListenerList::Detach(ListenerList* poListener) {
    if (m_uiCount == 0) return;
    // Only a removed link ends the object: a stray detach leaves it alive.
    if (RemoveNodes(poListener) != 0 && m_uiKeepAlive == 0) delete this;
}

void ListenerList::NotifyAll() {
    while (m_uiCount != 0) {
        ListenerList* l = m_poHead->pNext->poListener;
        // Unlinking first keeps l from being picked again after its Detach has deleted it.
        RemoveNodes(l);
        if (l != nullptr) l->Detach(this);
    }
}

void ListenerList::FreeNodes() {
    for (Node* n = m_poHead->pNext; n != m_poHead;) {
        Node* next = n->pNext;
        g_poAllocator->Free(n);
        n = next;
    }
    m_oSentinel.pNext = m_oSentinel.pPrev = &m_oSentinel;
    m_poHead = nullptr;
    // With a zero count, Detach returns before walking the null head.
    m_uiCount = 0;
}
