// Ordered maps: one red-black tree design over 32-bit
// unsigned keys, with a nil sentinel and a header node kept inside the map.
// The header's parent is the root, its left and right links the smallest and
// the largest element (the header itself while the map is empty), and every
// missing child points at the nil node. Iteration runs from the header's left
// link to the header in ascending key order.
//
// Where the nodes come from is a policy: the global allocator (the plain
// maps), or a shared arena with a two-node reserve in front of the global
// allocator (the state block's maps).
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

template <class V>
struct RbNode {
    RbNode* pLeft;
    RbNode* pParent;
    RbNode* pRight;
    MUINT32 uiKey;
    V oValue;
    MUINT32 uiColour;  // 0 red, 1 black
    MUINT32 bNil;      // 1 only in the nil node
};

// Nodes from the global allocator.
template <class N>
class RbHeapNodes {
protected:
    N* AllocNode() { return g_poAllocator != nullptr ? static_cast<N*>(g_poAllocator->Alloc(sizeof(N))) : nullptr; }
    void FreeNode(N* p) { g_poAllocator->Free(p); }
};

// A block of memory shared by several maps, carved from its start upward;
// freed only as a whole by its owner.
struct StateMapArena {
    MUINT8* pBegin = nullptr;
    MUINT8* pEnd = nullptr;
    MUINT8* pNext = nullptr;

    bool Holds(const void* p) const {
        const MUINT8* b = static_cast<const MUINT8*>(p);
        return pBegin != nullptr && b >= pBegin && b < pEnd;
    }
};

// Nodes from the owner's arena while it has room, then from two reserve
// nodes of the map's own (each handed out once), then from the global
// allocator. Only nodes of the global allocator are given back.
template <class N>
class RbArenaNodes {
public:
    StateMapArena* poArena = nullptr;

    MUINT32 ReserveUsed() const { return m_uiReserveUsed; }

protected:
    N* AllocNode() {
        if (poArena != nullptr && poArena->pBegin != nullptr && poArena->pNext + sizeof(N) <= poArena->pEnd) {
            N* p = reinterpret_cast<N*>(poArena->pNext);
            poArena->pNext += sizeof(N);
            return p;
        }
        if (m_uiReserveUsed < 2) return &m_aReserve[m_uiReserveUsed++];
        return g_poAllocator != nullptr ? static_cast<N*>(g_poAllocator->Alloc(sizeof(N))) : nullptr;
    }
    void FreeNode(N* p) {
        if (p == &m_aReserve[0] || p == &m_aReserve[1]) return;
        if (poArena != nullptr && poArena->Holds(p)) return;
        g_poAllocator->Free(p);
    }

private:
    N m_aReserve[2]{};
    MUINT32 m_uiReserveUsed = 0;
};

template <class V, template <class> class Source = RbHeapNodes>
class RbMap : public Source<RbNode<V>> {
public:
    using Node = RbNode<V>;
    static constexpr MUINT32 kRed = 0, kBlack = 1;

    explicit RbMap(bool bAllowEqual = false) : m_bAllowEqual(bAllowEqual) {
        m_oNil = Node{nullptr, nullptr, nullptr, 0, V{}, kBlack, 1};
        m_oHead = Node{&m_oHead, &m_oNil, &m_oHead, 0, V{}, kRed, 0};
    }
    ~RbMap() { Clear(); }
    RbMap(const RbMap&) = delete;
    RbMap& operator=(const RbMap&) = delete;

    MUINT32 Size() const { return m_uiCount; }
    bool IsNil(const Node* p) const { return p == &m_oNil; }
    Node* Root() const { return m_oHead.pParent; }
    Node* Begin() const { return m_oHead.pLeft; }
    Node* End() const { return const_cast<Node*>(&m_oHead); }

    // The in-order successor; the rightmost element's is the header.
    Node* Increment(Node* n) const {
        if (!IsNil(n->pRight)) {
            n = n->pRight;
            while (!IsNil(n->pLeft)) n = n->pLeft;
            return n;
        }
        Node* p = n->pParent;
        while (n == p->pRight) {
            n = p;
            p = p->pParent;
        }
        if (n->pRight != p) n = p;
        return n;
    }

    // First and Next answer null at the end, for walks that stop on null.
    Node* First() const { return m_uiCount == 0 ? nullptr : Begin(); }
    Node* Next(Node* n) const {
        Node* x = Increment(n);
        return x == End() ? nullptr : x;
    }

    // The first element whose key is not below the key, or the header.
    Node* LowerBound(MUINT32 uiKey) const {
        Node* result = End();
        Node* x = Root();
        while (!IsNil(x)) {
            if (x->uiKey < uiKey)
                x = x->pRight;
            else {
                result = x;
                x = x->pLeft;
            }
        }
        return result;
    }
    // The element of the key, or null.
    Node* Find(MUINT32 uiKey) const {
        Node* n = LowerBound(uiKey);
        return (n != End() && n->uiKey == uiKey) ? n : nullptr;
    }

    // Inserts the key with the value: returns the node and whether it was
    // inserted. Without equal keys an element holding the key is answered
    // and nothing changes; with them the new node goes after its equals. A
    // node that cannot be allocated answers null and changes nothing.
    Node* Insert(MUINT32 uiKey, const V& oValue, bool* pbInserted = nullptr) {
        if (pbInserted != nullptr) *pbInserted = false;
        Node* parent = End();
        Node* x = Root();
        bool left = true;
        while (!IsNil(x)) {
            parent = x;
            left = uiKey < x->uiKey;
            x = left ? x->pLeft : x->pRight;
        }
        if (!m_bAllowEqual) {
            // The in-order neighbour below the insertion point holds the key
            // when any element does.
            Node* below = parent;
            if (left) {
                if (parent == Begin())
                    below = nullptr;
                else
                    below = Decrement(parent);
            }
            if (below != nullptr && below != End() && !(below->uiKey < uiKey)) return below;
        }
        Node* z = this->AllocNode();
        if (z == nullptr) return nullptr;
        *z = Node{&m_oNil, parent, &m_oNil, uiKey, oValue, kRed, 0};
        Link(z, parent, left);
        if (pbInserted != nullptr) *pbInserted = true;
        return z;
    }
    // Inserts the key with a zero value unless present; the key's node.
    Node* InsertKey(MUINT32 uiKey, bool* pbInserted = nullptr) { return Insert(uiKey, V{}, pbInserted); }
    Node* Emplace(MUINT32 uiKey, const V& oValue) { return Insert(uiKey, oValue); }

    // Removes one element with the standard repair; answers its successor.
    Node* Erase(Node* z) {
        Node* next = Increment(z);
        Unlink(z);
        this->FreeNode(z);
        --m_uiCount;
        return next;
    }
    // Removes [first, last): the whole map by one walk, else element by element.
    Node* Erase(Node* first, Node* last) {
        if (first == Begin() && last == End()) {
            Clear();
            return End();
        }
        while (first != last) first = Erase(first);
        return last;
    }
    void Clear() {
        if (m_uiCount != 0) EraseSubtree(Root());
        m_oHead.pParent = &m_oNil;
        m_oHead.pLeft = m_oHead.pRight = &m_oHead;
        m_uiCount = 0;
    }
    // Frees a node and everything below it: the right subtree by recursion,
    // the left spine by the loop. No rebalancing; the count is not touched.
    void EraseSubtree(Node* n) {
        while (n != nullptr && !IsNil(n)) {
            EraseSubtree(n->pRight);
            Node* left = n->pLeft;
            this->FreeNode(n);
            n = left;
        }
    }

private:
    Node* Decrement(Node* n) const {
        if (!IsNil(n->pLeft)) {
            n = n->pLeft;
            while (!IsNil(n->pRight)) n = n->pRight;
            return n;
        }
        Node* p = n->pParent;
        while (p != End() && n == p->pLeft) {
            n = p;
            p = p->pParent;
        }
        return p;
    }

    void SetParentLink(Node* x, Node* y) {
        if (x->pParent == End())
            m_oHead.pParent = y;
        else if (x == x->pParent->pLeft)
            x->pParent->pLeft = y;
        else
            x->pParent->pRight = y;
    }
    // One side of a node and its mirror: the left-hand forms of the
    // rotation and the repairs, with the sides exchanged, are their
    // right-hand forms.
    using Side = Node* Node::*;
    static constexpr Side kLeft = &Node::pLeft;
    static constexpr Side kRight = &Node::pRight;
    static constexpr Side Other(Side a) { return a == kLeft ? kRight : kLeft; }

    // Rotates x towards side a: its child on the other side takes its place.
    void Rotate(Node* x, Side a) {
        const Side b = Other(a);
        Node* y = x->*b;
        x->*b = y->*a;
        if (!IsNil(y->*a)) (y->*a)->pParent = x;
        y->pParent = x->pParent;
        SetParentLink(x, y);
        y->*a = x;
        x->pParent = y;
    }

    void Link(Node* z, Node* parent, bool left) {
        if (parent == End()) {
            m_oHead.pParent = z;
            m_oHead.pLeft = m_oHead.pRight = z;
        } else if (left) {
            parent->pLeft = z;
            if (parent == m_oHead.pLeft) m_oHead.pLeft = z;
        } else {
            parent->pRight = z;
            if (parent == m_oHead.pRight) m_oHead.pRight = z;
        }
        ++m_uiCount;
        Node* x = z;
        while (x->pParent != End() && x->pParent->uiColour == kRed) {
            Node* p = x->pParent;
            Node* g = p->pParent;
            const Side a = p == g->pLeft ? kLeft : kRight, b = Other(a);
            Node* uncle = g->*b;
            if (uncle->uiColour == kRed) {
                p->uiColour = uncle->uiColour = kBlack;
                g->uiColour = kRed;
                x = g;
                continue;
            }
            if (x == p->*b) {
                x = p;
                Rotate(x, a);
            }
            x->pParent->uiColour = kBlack;
            x->pParent->pParent->uiColour = kRed;
            Rotate(x->pParent->pParent, b);
        }
        m_oHead.pParent->uiColour = kBlack;
    }

    void Transplant(Node* u, Node* v) {
        SetParentLink(u, v);
        v->pParent = u->pParent;
    }
    Node* Minimum(Node* x) const {
        while (!IsNil(x->pLeft)) x = x->pLeft;
        return x;
    }
    Node* Maximum(Node* x) const {
        while (!IsNil(x->pRight)) x = x->pRight;
        return x;
    }

    void Unlink(Node* z) {
        Node* y = z;
        MUINT32 yColour = y->uiColour;
        Node* x;
        if (IsNil(z->pLeft)) {
            x = z->pRight;
            Transplant(z, z->pRight);
        } else if (IsNil(z->pRight)) {
            x = z->pLeft;
            Transplant(z, z->pLeft);
        } else {
            y = Minimum(z->pRight);
            yColour = y->uiColour;
            x = y->pRight;
            if (y->pParent == z)
                x->pParent = y;
            else {
                Transplant(y, y->pRight);
                y->pRight = z->pRight;
                y->pRight->pParent = y;
            }
            Transplant(z, y);
            y->pLeft = z->pLeft;
            y->pLeft->pParent = y;
            y->uiColour = z->uiColour;
        }
        if (yColour == kBlack) EraseRepair(x);
        // The nil node's links stay unset outside a repair.
        m_oNil.pParent = m_oNil.pLeft = m_oNil.pRight = nullptr;
        if (IsNil(Root())) {
            m_oHead.pLeft = m_oHead.pRight = End();
        } else {
            m_oHead.pLeft = Minimum(Root());
            m_oHead.pRight = Maximum(Root());
        }
    }

    void EraseRepair(Node* x) {
        while (x != Root() && x->uiColour == kBlack) {
            Node* p = x->pParent;
            const Side a = x == p->pLeft ? kLeft : kRight, b = Other(a);
            Node* w = p->*b;
            if (w->uiColour == kRed) {
                w->uiColour = kBlack;
                p->uiColour = kRed;
                Rotate(p, a);
                w = p->*b;
            }
            if ((w->*a)->uiColour == kBlack && (w->*b)->uiColour == kBlack) {
                w->uiColour = kRed;
                x = p;
            } else {
                if ((w->*b)->uiColour == kBlack) {
                    (w->*a)->uiColour = kBlack;
                    w->uiColour = kRed;
                    Rotate(w, b);
                    w = p->*b;
                }
                w->uiColour = p->uiColour;
                p->uiColour = kBlack;
                (w->*b)->uiColour = kBlack;
                Rotate(p, a);
                x = Root();
            }
        }
        x->uiColour = kBlack;
    }

    Node m_oHead;
    Node m_oNil;
    MUINT32 m_uiCount = 0;
    bool m_bAllowEqual;
};

// The plain map of 32-bit keys to 32-bit values.
using StateMapTree = RbMap<MUINT32>;
