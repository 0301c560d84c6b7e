// An ordered map of 32-bit keys to 32-bit values: a red-black tree with a
// head node and one shared nil node, whose nodes come from the global
// allocator.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class StateMapTree {
public:
    struct Node {
        Node* pLeft;
        Node* pParent;
        Node* pRight;
        MUINT32 uiKey;
        MUINT32 uiValue;
        MUINT32 uiColour;  // 0 red, 1 black
        MUINT32 bNil;
    };

    StateMapTree();
    ~StateMapTree() { Clear(); }
    StateMapTree(const StateMapTree&) = delete;
    StateMapTree& operator=(const StateMapTree&) = delete;

    // Where a key goes: the node holding it (*pbFound), or the parent a new
    // node goes below and on which side.
    Node* Search(MUINT32 uiKey, bool* pbFound, bool* pbLeft) const;
    // Inserts (key, value) below the parent a search found and rebalances;
    // 0 when the node cannot be allocated (the tree is then unchanged).
    MBOOL Insert(Node* poParent, bool bLeft, MUINT32 uiKey, MUINT32 uiValue, Node** ppoNew);
    // Search, then Insert when the key is new; the key's node either way.
    Node* Emplace(MUINT32 uiKey, MUINT32 uiValue);
    // Frees a node and everything below it.
    void EraseSubtree(Node* poNode);
    void Clear();

    MUINT32 Size() const { return m_uiCount; }
    Node* First() const;
    Node* Next(Node* poNode) const;
    bool IsNil(const Node* p) const { return p == &m_oNil; }
    Node* Root() const { return m_oHead.pParent; }

private:
    void RotateLeft(Node* x);
    void RotateRight(Node* x);

    Node m_oHead;  // its parent is the root
    Node m_oNil;
    MUINT32 m_uiCount = 0;
};
