// The containers of the shader code generator. Every one takes its storage
// from the global allocator and reports a failed allocation through its
// result (nothing is thrown, nothing is left half changed):
// - CgVector: a vector of trivially copyable elements that grows from one
//   element by one while it holds at most one, and by doubling after that;
// - CgList: a doubly linked list with a sentinel, one allocated node per
//   element;
// - CgMap: an ordered map with unique keys, a balanced (AVL) tree;
// - CgRegisterTable: a value per register word (kind and 16-bit number);
// - SortKeys: the ascending sort of the passes' 64-bit index keys.
#pragma once

#include <algorithm>
#include <type_traits>

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"
#include "core/runtime/MemOps.h"

inline void* CgAlloc(size_t uBytes) {
    if (g_poAllocator == nullptr || uBytes > 0xFFFFFFFFu) return nullptr;
    return g_poAllocator->Alloc(static_cast<MUINT32>(uBytes));
}
inline void CgFree(void* pv) {
    if (pv != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(pv);
}

// The growth rule of the code generator's vectors.
constexpr MUINT32 CgGrownCapacity(MUINT32 uiSize) { return uiSize == 0 ? 1 : uiSize <= 1 ? uiSize + 1 : 2 * uiSize; }
static_assert(CgGrownCapacity(0) == 1 && CgGrownCapacity(1) == 2 && CgGrownCapacity(2) == 4 &&
              CgGrownCapacity(5) == 10);

template <class T>
class CgVector {
    static_assert(std::is_trivially_copyable_v<T>, "CgVector moves its elements bytewise");

public:
    CgVector() = default;
    ~CgVector() { FreeStorage(); }
    CgVector(const CgVector&) = delete;
    CgVector& operator=(const CgVector&) = delete;

    MUINT32 Size() const { return m_uiSize; }
    MUINT32 Capacity() const { return m_uiCapacity; }
    bool IsEmpty() const { return m_uiSize == 0; }
    T* Data() { return m_pData; }
    const T* Data() const { return m_pData; }
    T& operator[](MUINT32 i) { return m_pData[i]; }
    const T& operator[](MUINT32 i) const { return m_pData[i]; }
    T* begin() { return m_pData; }
    T* end() { return m_pData + m_uiSize; }
    const T* begin() const { return m_pData; }
    const T* end() const { return m_pData + m_uiSize; }
    T& Back() { return m_pData[m_uiSize - 1]; }

    // Room for at least n elements; 0 when the storage cannot be had.
    MBOOL Reserve(MUINT32 n) {
        if (n <= m_uiCapacity) return MTRUE;
        T* p = static_cast<T*>(CgAlloc(static_cast<size_t>(n) * sizeof(T)));
        if (p == nullptr) return MFALSE;
        if (m_uiSize != 0) MemCopy(p, m_pData, static_cast<size_t>(m_uiSize) * sizeof(T));
        CgFree(m_pData);
        m_pData = p;
        m_uiCapacity = n;
        return MTRUE;
    }
    MBOOL PushBack(const T& v) {
        if (m_uiSize == m_uiCapacity && !Reserve(CgGrownCapacity(m_uiSize))) return MFALSE;
        m_pData[m_uiSize++] = v;
        return MTRUE;
    }
    // Inserts before the element at the index (the size appends).
    MBOOL InsertAt(MUINT32 uiIndex, const T& v) {
        if (uiIndex > m_uiSize) uiIndex = m_uiSize;
        if (m_uiSize == m_uiCapacity && !Reserve(CgGrownCapacity(m_uiSize))) return MFALSE;
        if (uiIndex < m_uiSize)
            MemMove(&m_pData[uiIndex + 1], &m_pData[uiIndex], static_cast<size_t>(m_uiSize - uiIndex) * sizeof(T));
        m_pData[uiIndex] = v;
        ++m_uiSize;
        return MTRUE;
    }
    void EraseAt(MUINT32 uiIndex) {
        if (uiIndex >= m_uiSize) return;
        MemMove(&m_pData[uiIndex], &m_pData[uiIndex + 1], static_cast<size_t>(m_uiSize - uiIndex - 1) * sizeof(T));
        --m_uiSize;
    }
    // At least n elements: the new ones (from the size on) are v; the
    // storage grows by doubling. 0 (unchanged) when it cannot be had.
    MBOOL GrowTo(MUINT32 n, const T& v) {
        if (n <= m_uiSize) return MTRUE;
        if (n > m_uiCapacity && !Reserve(n > 2 * m_uiCapacity ? n : 2 * m_uiCapacity)) return MFALSE;
        for (MUINT32 i = m_uiSize; i < n; ++i) m_pData[i] = v;
        m_uiSize = n;
        return MTRUE;
    }
    // n elements, each v; 0 (unchanged) when the storage cannot be had.
    MBOOL Assign(MUINT32 n, const T& v) {
        if (!Reserve(n)) return MFALSE;
        for (MUINT32 i = 0; i < n; ++i) m_pData[i] = v;
        m_uiSize = n;
        return MTRUE;
    }
    // The first n elements of the storage (n at most the capacity), written
    // through Data() beforehand, become the vector's elements.
    void SetWritten(MUINT32 n) { m_uiSize = n <= m_uiCapacity ? n : m_uiCapacity; }
    void PopBack() {
        if (m_uiSize != 0) --m_uiSize;
    }
    // Empty, storage kept.
    void Clear() { m_uiSize = 0; }
    // Appends the other vector's elements; 0 (unchanged) when the storage
    // cannot be had.
    MBOOL AppendAll(const CgVector& other) {
        if (other.m_uiSize == 0) return MTRUE;
        if (!Reserve(m_uiSize + other.m_uiSize)) return MFALSE;
        MemCopy(m_pData + m_uiSize, other.m_pData, static_cast<size_t>(other.m_uiSize) * sizeof(T));
        m_uiSize += other.m_uiSize;
        return MTRUE;
    }
    // Appends n elements from p (not this vector's own storage); 0
    // (unchanged) when the storage cannot be had.
    MBOOL AppendRange(const T* p, MUINT32 n) {
        if (n == 0) return MTRUE;
        if (m_uiSize + n > m_uiCapacity &&
            !Reserve(m_uiSize + n > CgGrownCapacity(m_uiSize) ? m_uiSize + n : CgGrownCapacity(m_uiSize)))
            return MFALSE;
        MemCopy(m_pData + m_uiSize, p, static_cast<size_t>(n) * sizeof(T));
        m_uiSize += n;
        return MTRUE;
    }
    // Exchanges the elements and the storage of the two vectors.
    void Swap(CgVector& other) {
        T* p = m_pData;
        const MUINT32 n = m_uiSize, c = m_uiCapacity;
        m_pData = other.m_pData;
        m_uiSize = other.m_uiSize;
        m_uiCapacity = other.m_uiCapacity;
        other.m_pData = p;
        other.m_uiSize = n;
        other.m_uiCapacity = c;
    }
    void FreeStorage() {
        CgFree(m_pData);
        m_pData = nullptr;
        m_uiSize = m_uiCapacity = 0;
    }

private:
    T* m_pData = nullptr;
    MUINT32 m_uiSize = 0;
    MUINT32 m_uiCapacity = 0;
};

// The distribution passes of SortKeys over keys that differ in the bits of
// `differing`, with digits of `bits` bits: each digit starts at the lowest
// differing bit above the one before.
constexpr MUINT32 SortKeyPasses(MUINT64 differing, MUINT32 bits) {
    MUINT32 passes = 0;
    while (differing != 0) {
        const MUINT32 shift = static_cast<MUINT32>(__builtin_ctzll(differing));
        differing = shift + bits < 64 ? differing & (~MUINT64{0} << (shift + bits)) : 0;
        ++passes;
    }
    return passes;
}
static_assert(SortKeyPasses(0, 8) == 0 && SortKeyPasses(0xFFBFF000007FFull, 8) == 5 &&
              SortKeyPasses(0xFFBFF000007FFull, 11) == 3 && SortKeyPasses(1ull << 63, 11) == 1);

// Sorts the keys in ascending order (the order std::sort gives). The
// passes' index keys hold a register, a record and an entry in fields of
// which many bits are the same in every key: a long list is sorted by
// digits from the lowest bit in which keys differ, each digit starting at
// the lowest differing bit above the one before (a stable distribution per
// digit, with a second list of the same length), of 8 or 11 bits, whichever
// costs less for the list's length, and from bit 32 when the low halves are
// in order already; a short one, or one for whose second list there is no
// storage, by comparisons.
inline void SortKeys(CgVector<MUINT64>& keys) {
    constexpr MUINT32 kShort = 256;
    constexpr MUINT32 kMaxDigitBits = 11;
    const MUINT32 n = keys.Size();
    CgVector<MUINT64> other;
    if (n < kShort || !other.Reserve(n)) {
        std::sort(keys.begin(), keys.end());
        return;
    }
    // Keys filed record by record often come in the order of their low
    // halves already: sorting (stably) by the high halves then sorts them.
    MUINT64 any = keys[0], every = keys[0];
    bool lowInOrder = true;
    for (MUINT32 i = 1; i < n; ++i) {
        const MUINT64 k = keys[i];
        any |= k;
        every &= k;
        lowInOrder &= static_cast<MUINT32>(k) >= static_cast<MUINT32>(keys[i - 1]);
    }
    MUINT64 differing = any ^ every;
    if (lowInOrder) differing &= ~MUINT64{0xFFFFFFFF};
    // A pass reads and writes every key and clears and sums its counts.
    const auto cost = [&](MUINT32 bits) {
        return static_cast<MUINT64>(SortKeyPasses(differing, bits)) * (2 * MUINT64{n} + (MUINT64{1} << bits));
    };
    const MUINT32 bits = cost(kMaxDigitBits) < cost(8) ? kMaxDigitBits : 8;
    const MUINT64 digitMask = (MUINT64{1} << bits) - 1;
    MUINT64* from = keys.Data();
    MUINT64* to = other.Data();  // written in full by the first pass
    MUINT32 counts[1u << kMaxDigitBits];
    while (differing != 0) {
        const MUINT32 shift = static_cast<MUINT32>(__builtin_ctzll(differing));
        differing = shift + bits < 64 ? differing & (~MUINT64{0} << (shift + bits)) : 0;
        for (MUINT32 b = 0; b <= digitMask; ++b) counts[b] = 0;
        for (MUINT32 i = 0; i < n; ++i) ++counts[(from[i] >> shift) & digitMask];
        MUINT32 start = 0;
        for (MUINT32 b = 0; b <= digitMask; ++b) {
            const MUINT32 t = counts[b];
            counts[b] = start;
            start += t;
        }
        for (MUINT32 i = 0; i < n; ++i) {
            const MUINT64 k = from[i];
            to[counts[(k >> shift) & digitMask]++] = k;
        }
        std::swap(from, to);
    }
    if (from != keys.Data()) MemCopy(keys.Data(), from, static_cast<size_t>(n) * sizeof(MUINT64));
}

// A doubly linked circular list of trivially copyable values.
template <class T>
class CgList {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    struct Node {
        Node* next;
        Node* prev;
        T value;
    };

    CgList() { m_sentinel.next = m_sentinel.prev = &m_sentinel; }
    ~CgList() { Clear(); }
    CgList(const CgList&) = delete;
    CgList& operator=(const CgList&) = delete;

    MUINT32 Size() const { return m_uiCount; }
    bool IsEmpty() const { return m_uiCount == 0; }
    Node* First() const { return m_sentinel.next != &m_sentinel ? m_sentinel.next : nullptr; }
    Node* Last() const { return m_sentinel.prev != &m_sentinel ? m_sentinel.prev : nullptr; }
    Node* Next(const Node* n) const { return n->next != &m_sentinel ? n->next : nullptr; }
    Node* Prev(const Node* n) const { return n->prev != &m_sentinel ? n->prev : nullptr; }

    MBOOL PushBack(const T& v) { return LinkBefore(&m_sentinel, v); }
    MBOOL PushFront(const T& v) { return LinkBefore(m_sentinel.next, v); }
    // Unlinks and frees the node.
    void Erase(Node* n) {
        n->prev->next = n->next;
        n->next->prev = n->prev;
        CgFree(n);
        --m_uiCount;
    }
    // Frees every node (the values are dropped as they are).
    void Clear() {
        while (Node* n = First()) Erase(n);
    }

private:
    MBOOL LinkBefore(Node* at, const T& v) {
        Node* n = static_cast<Node*>(CgAlloc(sizeof(Node)));
        if (n == nullptr) return MFALSE;
        n->value = v;
        n->next = at;
        n->prev = at->prev;
        at->prev->next = n;
        at->prev = n;
        ++m_uiCount;
        return MTRUE;
    }

    Node m_sentinel = {};
    MUINT32 m_uiCount = 0;
};

// An ordered map with unique keys over trivially copyable keys and values,
// ordered by the keys' own comparison (so signed keys compare signed).
template <class K, class V>
class CgMap {
    static_assert(std::is_trivially_copyable_v<K> && std::is_trivially_copyable_v<V>);

public:
    struct Node {
        Node* left;
        Node* right;
        MINT32 height;
        K key;
        V value;
    };

    CgMap() = default;
    ~CgMap() { Clear(); }
    CgMap(const CgMap&) = delete;
    CgMap& operator=(const CgMap&) = delete;

    MUINT32 Size() const { return m_uiCount; }
    bool IsEmpty() const { return m_uiCount == 0; }

    V* Find(const K& key) {
        for (Node* n = m_pRoot; n != nullptr;) {
            if (key < n->key)
                n = n->left;
            else if (n->key < key)
                n = n->right;
            else
                return &n->value;
        }
        return nullptr;
    }
    const V* Find(const K& key) const { return const_cast<CgMap*>(this)->Find(key); }

    // Inserts a new key; 0 when the key is present or no node can be had.
    MBOOL Insert(const K& key, const V& value) {
        bool bAdded = false;
        bool bFailed = false;
        m_pRoot = InsertAt(m_pRoot, key, value, &bAdded, &bFailed);
        if (bAdded) ++m_uiCount;
        return bAdded ? MTRUE : MFALSE;
    }
    // Removes the key; the removed value goes to *pOut when given. 0 when absent.
    MBOOL Erase(const K& key, V* pOut = nullptr) {
        bool bErased = false;
        m_pRoot = EraseAt(m_pRoot, key, pOut, &bErased);
        if (bErased) --m_uiCount;
        return bErased ? MTRUE : MFALSE;
    }
    // Visits the entries in key order: fn(key, value&).
    template <class Fn>
    void ForEach(Fn fn) {
        Visit(m_pRoot, fn);
    }
    // Frees every node, handing each value to fn first.
    template <class Fn>
    void Clear(Fn fn) {
        FreeTree(m_pRoot, fn);
        m_pRoot = nullptr;
        m_uiCount = 0;
    }
    void Clear() {
        Clear([](const K&, V&) {});
    }
    // The height of the tree (0 when empty), for checking the balance.
    MINT32 Height() const { return H(m_pRoot); }

private:
    static MINT32 H(const Node* n) { return n != nullptr ? n->height : 0; }
    static void Fix(Node* n) {
        const MINT32 l = H(n->left), r = H(n->right);
        n->height = (l > r ? l : r) + 1;
    }
    static Node* RotateRight(Node* n) {
        Node* l = n->left;
        n->left = l->right;
        l->right = n;
        Fix(n);
        Fix(l);
        return l;
    }
    static Node* RotateLeft(Node* n) {
        Node* r = n->right;
        n->right = r->left;
        r->left = n;
        Fix(n);
        Fix(r);
        return r;
    }
    static Node* Balance(Node* n) {
        Fix(n);
        const MINT32 b = H(n->left) - H(n->right);
        if (b > 1) {
            if (H(n->left->left) < H(n->left->right)) n->left = RotateLeft(n->left);
            return RotateRight(n);
        }
        if (b < -1) {
            if (H(n->right->right) < H(n->right->left)) n->right = RotateRight(n->right);
            return RotateLeft(n);
        }
        return n;
    }
    static Node* InsertAt(Node* n, const K& key, const V& value, bool* pbAdded, bool* pbFailed) {
        if (n == nullptr) {
            Node* m = static_cast<Node*>(CgAlloc(sizeof(Node)));
            if (m == nullptr) {
                *pbFailed = true;
                return nullptr;
            }
            m->left = m->right = nullptr;
            m->height = 1;
            m->key = key;
            m->value = value;
            *pbAdded = true;
            return m;
        }
        if (key < n->key) {
            Node* c = InsertAt(n->left, key, value, pbAdded, pbFailed);
            if (*pbFailed) return n;
            n->left = c;
        } else if (n->key < key) {
            Node* c = InsertAt(n->right, key, value, pbAdded, pbFailed);
            if (*pbFailed) return n;
            n->right = c;
        } else {
            return n;
        }
        return Balance(n);
    }
    static Node* TakeMin(Node* n, Node** ppMin) {
        if (n->left == nullptr) {
            *ppMin = n;
            return n->right;
        }
        n->left = TakeMin(n->left, ppMin);
        return Balance(n);
    }
    static Node* EraseAt(Node* n, const K& key, V* pOut, bool* pbErased) {
        if (n == nullptr) return nullptr;
        if (key < n->key) {
            n->left = EraseAt(n->left, key, pOut, pbErased);
        } else if (n->key < key) {
            n->right = EraseAt(n->right, key, pOut, pbErased);
        } else {
            if (pOut != nullptr) *pOut = n->value;
            *pbErased = true;
            Node* l = n->left;
            Node* r = n->right;
            CgFree(n);
            if (r == nullptr) return l;
            Node* m = nullptr;
            r = TakeMin(r, &m);
            m->left = l;
            m->right = r;
            return Balance(m);
        }
        return Balance(n);
    }
    template <class Fn>
    static void Visit(Node* n, Fn& fn) {
        if (n == nullptr) return;
        Visit(n->left, fn);
        fn(static_cast<const K&>(n->key), n->value);
        Visit(n->right, fn);
    }
    template <class Fn>
    static void FreeTree(Node* n, Fn& fn) {
        if (n == nullptr) return;
        FreeTree(n->left, fn);
        FreeTree(n->right, fn);
        fn(static_cast<const K&>(n->key), n->value);
        CgFree(n);
    }

    Node* m_pRoot = nullptr;
    MUINT32 m_uiCount = 0;
};

// One 32-bit value per register, the register named as in an operand word
// (kind in bits 28-31, number in bits 0-15; the other bits are ignored):
// per kind a directory of pages by the number's high byte, per page the low
// byte, directories and pages made as they are first needed.
class CgRegisterTable {
public:
    static constexpr MUINT32 kNone = ~0u;

    // The register's value, or kNone.
    MUINT32 Get(MUINT32 uiWord) const {
        const MUINT32 dir = m_auiDirectory[uiWord >> 28];
        const MUINT32 page = dir == 0 ? 0 : m_vCells[(dir - 1) * kPage + ((uiWord >> 8) & 0xFF)];
        return page == 0 ? kNone : m_vCells[(page - 1) * kPage + (uiWord & 0xFF)] - 1;
    }
    // The register's value becomes v (not kNone); false, with nothing
    // changed, when a page cannot be had.
    bool Set(MUINT32 uiWord, MUINT32 v) {
        MUINT32 dir = m_auiDirectory[uiWord >> 28];
        if (dir == 0 && (dir = NewPage()) == 0) return false;
        m_auiDirectory[uiWord >> 28] = dir;
        const MUINT32 slot = (dir - 1) * kPage + ((uiWord >> 8) & 0xFF);
        if (m_vCells[slot] == 0) {
            const MUINT32 page = NewPage();  // may move the cells
            if (page == 0) return false;
            m_vCells[slot] = page;
        }
        m_vCells[(m_vCells[slot] - 1) * kPage + (uiWord & 0xFF)] = v + 1;
        return true;
    }
    // No register has a value; the storage is kept.
    void Clear() {
        for (MUINT32& d : m_auiDirectory) d = 0;
        m_vCells.Clear();
    }

private:
    static constexpr MUINT32 kPage = 256;
    // A cell holds a directory or page number + 1, or the value + 1; 0 for none.
    MUINT32 m_auiDirectory[16] = {};
    CgVector<MUINT32> m_vCells;

    // A new page (or directory) of empty cells: its number + 1, or 0.
    MUINT32 NewPage() {
        const MUINT32 first = m_vCells.Size();
        if (!m_vCells.GrowTo(first + kPage, 0)) return 0;
        return first / kPage + 1;
    }
};
