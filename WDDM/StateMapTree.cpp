/*
 * Keeps a red-black tree whose root hangs from the head node's parent link and whose empty links
 * point at one nil node. Emplace passes the position found by Search straight to Insert, so the
 * tree must not change between the two. First and Next walk the keys in ascending unsigned order
 * through the parent links, without a stack.
 */
#include "WDDM/StateMapTree.h"

namespace {
constexpr MUINT32 kRed = 0, kBlack = 1;
}

StateMapTree::StateMapTree() {
    // Nil is black, so Insert can read the colour of an absent uncle like that of a real node. The
    // links hold addresses inside this object, so a memberwise copy would point into its source.
    m_oNil = Node{&m_oNil, &m_oNil, &m_oNil, 0, 0, kBlack, 1};
    m_oHead = Node{&m_oNil, &m_oNil, &m_oNil, 0, 0, kBlack, 1};
}

StateMapTree::Node* StateMapTree::Search(MUINT32 uiKey, bool* pbFound, bool* pbLeft) const {
    // In an empty tree the head itself is returned as the parent, which Insert recognises and
    // turns into a new root.
    Node* parent = const_cast<Node*>(&m_oHead);
    Node* x = m_oHead.pParent;
    bool left = true;
    *pbFound = false;
    while (!IsNil(x)) {
        if (uiKey == x->uiKey) {
            *pbFound = true;
            return x;
        }
        parent = x;
        left = uiKey < x->uiKey;
        x = left ? x->pLeft : x->pRight;
    }
    *pbLeft = left;
    return parent;
}

void StateMapTree::RotateLeft(Node* x) {
    Node* y = x->pRight;
    x->pRight = y->pLeft;
    // The shared nil node must keep its own links, so only a real child gets a new parent.
    if (!IsNil(y->pLeft)) y->pLeft->pParent = x;
    y->pParent = x->pParent;
    // The head refers to the root through pParent, not through a child link, so a rotation at the
    // root needs its own case.
    if (x->pParent == &m_oHead) m_oHead.pParent = y;
    else if (x == x->pParent->pLeft) x->pParent->pLeft = y;
    else x->pParent->pRight = y;
    y->pLeft = x;
    x->pParent = y;
}

void StateMapTree::RotateRight(Node* x) {
    Node* y = x->pLeft;
    x->pLeft = y->pRight;
    if (!IsNil(y->pRight)) y->pRight->pParent = x;
    y->pParent = x->pParent;
    if (x->pParent == &m_oHead) m_oHead.pParent = y;
    else if (x == x->pParent->pRight) x->pParent->pRight = y;
    else x->pParent->pLeft = y;
    y->pRight = x;
    x->pParent = y;
}

MBOOL StateMapTree::Insert(Node* poParent, bool bLeft, MUINT32 uiKey, MUINT32 uiValue, Node** ppoNew) {
    Node* z = g_poAllocator != nullptr ? static_cast<Node*>(g_poAllocator->Alloc(sizeof(Node))) : nullptr;
    if (z == nullptr) return MFALSE;
    *z = Node{&m_oNil, poParent, &m_oNil, uiKey, uiValue, kRed, 0};
    if (poParent == &m_oHead) m_oHead.pParent = z;
    else if (bLeft) poParent->pLeft = z;
    else poParent->pRight = z;
    ++m_uiCount;
    if (ppoNew != nullptr) *ppoNew = z;
    // Rebalance: no red node has a red parent, the root is black.
    Node* x = z;
    while (x->pParent != &m_oHead && x->pParent->uiColour == kRed) {
        Node* p = x->pParent;
        // A red parent cannot be the root, which is kept black, so the grandparent is a real node
        // and not the head.
        Node* g = p->pParent;
        const bool pLeft = p == g->pLeft;
        Node* uncle = pLeft ? g->pRight : g->pLeft;
        // With a red uncle, recolouring is enough here, but it may create a red pair two levels
        // up, so the loop resumes from the grandparent.
        if (uncle->uiColour == kRed) {
            p->uiColour = kBlack;
            uncle->uiColour = kBlack;
            g->uiColour = kRed;
            x = g;
            continue;
        }
        // An inner grandchild is first rotated to the outside. Inserting 10, 30, 20 turns 30
        // right, which puts 20 below 10, and then turns 10 left, leaving 20 as the root above 10
        // and 30.
        if (pLeft && x == p->pRight) {
            x = p;
            RotateLeft(x);
        } else if (!pLeft && x == p->pLeft) {
            x = p;
            RotateRight(x);
        }
        x->pParent->uiColour = kBlack;
        x->pParent->pParent->uiColour = kRed;
        if (pLeft) RotateRight(x->pParent->pParent);
        else RotateLeft(x->pParent->pParent);
    }
    // Covers the first node, which is inserted red, and a root that recolouring has turned red.
    m_oHead.pParent->uiColour = kBlack;
    return MTRUE;
}

StateMapTree::Node* StateMapTree::Emplace(MUINT32 uiKey, MUINT32 uiValue) {
    bool found = false, left = true;
    Node* at = Search(uiKey, &found, &left);
    // An existing key keeps its stored value; uiValue is ignored. A null result therefore means
    // that allocation failed.
    if (found) return at;
    Node* n = nullptr;
    return Insert(at, left, uiKey, uiValue, &n) ? n : nullptr;
}

void StateMapTree::EraseSubtree(Node* poNode) {
    // Right subtrees by recursion, left spines by the loop.
    while (poNode != nullptr && !IsNil(poNode)) {
        EraseSubtree(poNode->pRight);
        // The left link must be read before the node is freed. The parent's link and the count are
        // not updated here; Clear resets both.
        Node* left = poNode->pLeft;
        g_poAllocator->Free(poNode);
        poNode = left;
    }
}

void StateMapTree::Clear() {
    EraseSubtree(m_oHead.pParent);
    m_oHead.pParent = &m_oNil;
    m_uiCount = 0;
}

StateMapTree::Node* StateMapTree::First() const {
    Node* x = m_oHead.pParent;
    if (IsNil(x)) return nullptr;
    while (!IsNil(x->pLeft)) x = x->pLeft;
    return x;
}

StateMapTree::Node* StateMapTree::Next(Node* x) const {
    if (!IsNil(x->pRight)) {
        x = x->pRight;
        while (!IsNil(x->pLeft)) x = x->pLeft;
        return x;
    }
    // Without a right subtree, the successor is the first ancestor reached from its left side.
    // Arriving at the head means that x held the largest key.
    Node* p = x->pParent;
    while (p != &m_oHead && x == p->pRight) {
        x = p;
        p = p->pParent;
    }
    return p == &m_oHead ? nullptr : p;
}
