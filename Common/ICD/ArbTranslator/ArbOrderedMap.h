// An ordered map from signed 32-bit keys to values: a red-black tree with a
// nil sentinel, unique keys, and nodes either from the translator's pool
// (never freed one by one) or from the process allocator (freed by Clear).
#pragma once

#include <new>

#include "Common/ICD/ArbTranslator/ArbPool.h"

template <class V>
class ArbOrderedMap {
public:
    struct Node {
        Node* left;
        Node* parent;
        Node* right;
        MINT32 key;
        V value;
        bool red;
    };

    // Nodes from the pool when one is given, else from the process allocator.
    explicit ArbOrderedMap(ArbPool* pool = nullptr) : pool(pool) {
        nil.left = nil.right = nil.parent = &nil;
        nil.red = false;
        root = &nil;
    }
    ~ArbOrderedMap() { Clear(); }
    ArbOrderedMap(const ArbOrderedMap&) = delete;
    ArbOrderedMap& operator=(const ArbOrderedMap&) = delete;

    // Inserts key with a copy of value unless the key is present. *entry then
    // designates the new or the existing value and *inserted tells which.
    // False only when no node could be had; the map is then unchanged.
    bool Insert(MINT32 key, const V& value, V** entry, bool* inserted) {
        Node* parent = &nil;
        Node* at = root;
        while (at != &nil) {
            parent = at;
            if (key == at->key) {
                if (entry != nullptr) *entry = &at->value;
                if (inserted != nullptr) *inserted = false;
                return true;
            }
            at = key < at->key ? at->left : at->right;
        }
        void* storage = pool != nullptr            ? pool->Allocate(sizeof(Node))
                        : g_poAllocator != nullptr ? g_poAllocator->Alloc(sizeof(Node))
                                                   : nullptr;
        if (storage == nullptr) return false;
        Node* node = ::new (storage) Node{&nil, parent, &nil, key, value, true};
        if (parent == &nil) {
            root = node;
        } else if (key < parent->key) {
            parent->left = node;
        } else {
            parent->right = node;
        }
        ++count;
        Rebalance(node);
        if (entry != nullptr) *entry = &node->value;
        if (inserted != nullptr) *inserted = true;
        return true;
    }

    V* Find(MINT32 key) {
        Node* at = root;
        while (at != &nil && at->key != key) at = key < at->key ? at->left : at->right;
        return at != &nil ? &at->value : nullptr;
    }
    const V* Find(MINT32 key) const { return const_cast<ArbOrderedMap*>(this)->Find(key); }

    // The first node whose key is not below key, or null.
    const Node* LowerBound(MINT32 key) const {
        const Node* best = nullptr;
        const Node* at = root;
        while (at != &nil) {
            if (at->key < key) {
                at = at->right;
            } else {
                best = at;
                at = at->left;
            }
        }
        return best;
    }

    // In-order iteration: First, then Next until null.
    const Node* First() const {
        if (root == &nil) return nullptr;
        const Node* at = root;
        while (at->left != &nil) at = at->left;
        return at;
    }
    const Node* Next(const Node* at) const {
        if (at->right != &nil) {
            at = at->right;
            while (at->left != &nil) at = at->left;
            return at;
        }
        const Node* up = at->parent;
        while (up != &nil && at == up->right) {
            at = up;
            up = up->parent;
        }
        return up != &nil ? up : nullptr;
    }

    // Removes every node; allocator nodes go back, pool nodes die with the pool.
    void Clear() {
        Node* at = root;
        while (at != &nil) {  // post-order walk without recursion
            if (at->left != &nil) {
                at = at->left;
            } else if (at->right != &nil) {
                at = at->right;
            } else {
                Node* up = at->parent;
                if (up != &nil) (up->left == at ? up->left : up->right) = &nil;
                at->~Node();
                if (pool == nullptr && g_poAllocator != nullptr) g_poAllocator->Free(at);
                at = up;
            }
        }
        root = &nil;
        count = 0;
    }

    MUINT32 Size() const { return count; }

private:
    void Rotate(Node* x, bool left) {
        Node* y = left ? x->right : x->left;
        Node*& inner = left ? y->left : y->right;
        (left ? x->right : x->left) = inner;
        if (inner != &nil) inner->parent = x;
        y->parent = x->parent;
        if (x->parent == &nil) {
            root = y;
        } else if (x == x->parent->left) {
            x->parent->left = y;
        } else {
            x->parent->right = y;
        }
        inner = x;
        x->parent = y;
    }

    void Rebalance(Node* z) {
        while (z->parent->red) {
            Node* p = z->parent;
            Node* g = p->parent;
            const bool parentIsLeft = p == g->left;
            Node* uncle = parentIsLeft ? g->right : g->left;
            if (uncle->red) {
                p->red = false;
                uncle->red = false;
                g->red = true;
                z = g;
                continue;
            }
            if (z == (parentIsLeft ? p->right : p->left)) {
                z = p;
                Rotate(z, parentIsLeft);
                p = z->parent;
            }
            p->red = false;
            g->red = true;
            Rotate(g, !parentIsLeft);
        }
        root->red = false;
    }

    ArbPool* pool;
    Node* root;
    Node nil{};
    MUINT32 count = 0;
};
