// Dependency links between objects: a ring of nodes, each naming a listener.
// Two objects that depend on each other attach each other; when one is
// destroyed its destructor notifies its listeners, each of which detaches
// the dying object and, unless it is kept alive, destroys itself in turn.
#pragma once

#include "core/runtime/GlobalAllocator.h"

class ListenerList : public MObject {
public:
    struct Node {
        Node* pNext;
        Node* pPrev;
        ListenerList* poListener;
    };

    ListenerList();
    virtual ~ListenerList();
    ListenerList(const ListenerList&) = delete;
    ListenerList& operator=(const ListenerList&) = delete;

    // Notifies every listener: for the first node's listener, removes all of
    // its nodes and tells it to detach this object; until the ring is empty.
    virtual void NotifyAll();
    // Appends a node for the listener (duplicates are kept); 0 without memory.
    virtual MBOOL Attach(ListenerList* poListener);
    // Removes every node of the listener. An object that is not kept alive
    // destroys itself once a node of that listener was removed; it must not
    // be touched afterwards.
    virtual void Detach(ListenerList* poListener);

    MUINT32 Count() const { return m_uiCount; }
    MUINT32 m_uiKeepAlive = 0;

private:
    // Removes and frees every node of the listener; how many there were.
    MUINT32 RemoveNodes(ListenerList* poListener);
    void FreeNodes();

    Node* m_poHead;
    Node m_oSentinel;
    MUINT32 m_uiCount = 0;
};
