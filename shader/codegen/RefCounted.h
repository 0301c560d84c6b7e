// The root of every object of the code generator's program tree, with an
// intrusive reference count, and the growable pointer list that serves as a
// block's child list.
//
// A factory returns its object holding the first reference (count 1);
// linking it into a child list or a pass-form record adds one; the last
// Release destroys it at once: its own destructor, then its storage back to
// the allocator or, for a node a context made, to its slab (below).
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class PassContext;
struct IrInstr;
struct HwProgram;
struct NodeSlab;

class RefCounted : public MObject {
public:
    RefCounted() = default;
    virtual ~RefCounted() = default;

    // The tree walk: nonzero for success.
    virtual MUINT32 Accept(PassContext& P) = 0;
    // Hardware nodes write themselves as words or records of the program:
    // 1, or 0 when the program refused.
    virtual MUINT32 Encode(HwProgram& program) = 0;
    // Final emission: the node writes a copy of itself carrying the
    // registers of its pass-form record.
    virtual MUINT32 Expand(HwProgram& program, const IrInstr& instr) = 0;
    // Queries the hardware nodes answer; 0 for every other node.
    virtual MUINT32 IsSecondaryOp130Or131() { return 0; }
    virtual MUINT32 IsLinkedSecondaryOp130Or131() { return 0; }
    virtual MUINT32 IsSecondaryOp129() { return 0; }
    virtual MUINT32 IsLinkedSecondaryOp129() { return 0; }
    virtual MUINT32 GetLinkStaticCount() { return 0; }
    // Nonzero when the node's linked block is a loop laid out as a run of
    // whole sub-programs.
    virtual MUINT32 GetLinkRunsWhole() { return 0; }
    // Loop nodes: how the emission lays the loop out across sub-programs;
    // every other node answers zeros.
    struct LoopLink {
        MUINT32 m_uiSubPrograms = 0;  // nonzero: the loop is a run of whole sub-programs
        MUINT32 m_uiHardware = 0;     // nonzero: linked by register pairs, else by copies
        MUINT32 m_uiRepeat = 0;       // repeat count of the pair form, 0 to 15
        MUINT16 m_usCopies = 0;       // copies of the body in the copying form
    };
    virtual LoopLink GetLoopLink() { return {}; }
    // Asks a loop node for the whole-sub-program layout: 1 when it takes
    // one (by register pairs over its counter register, else by copies of
    // a known count), 0 when neither can repeat it (every other node).
    virtual MUINT32 LayOutAsSubPrograms() { return 0; }

    void AddRef() { ++m_uiRefCount; }
    // Drops a reference; the last one destroys the node.
    void Release() {
        if (m_uiRefCount == 0) return;  // a release without a reference: nothing to drop
        if (--m_uiRefCount == 0) Destroy();
    }
    MUINT32 RefCount() const { return m_uiRefCount; }

    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

protected:
    // For the copy construction of hardware nodes: the copy starts with no
    // reference.
    struct FreshCount {};
    explicit RefCounted(FreshCount) {}

private:
    friend class NodePool;
    // The destructor, then the storage back to the slab of a pooled node
    // or to the allocator.
    void Destroy();

    MUINT32 m_uiRefCount = 0;
    NodeSlab* m_pSlab = nullptr;  // the slab holding the node; null: from the allocator
};

// A new node of the class holding its first reference, or null.
template <class T>
T* CreateRefCounted() {
    T* p = MNew<T>();
    if (p != nullptr) p->AddRef();
    return p;
}

// Node slots taken from the allocator at once. The nodes a context makes
// die together when its tree goes, so one allocation serves many nodes:
// slots are handed out in order and never reused, and the slab goes back
// to the allocator when its last node is destroyed and the pool has moved
// on from it.
struct NodeSlab {
    static constexpr MUINT32 kSlots = 64;
    static constexpr MUINT32 kSlotSize = 96;

    MUINT32 m_uiLive;  // nodes alive in the slab, plus one while the pool fills it
    MUINT32 m_uiUsed;  // slots handed out
    alignas(16) MUINT8 m_aucSlots[kSlots][kSlotSize];

    void Drop();
};

// The pool of one context's nodes: the slab it fills. Storage it cannot
// have yields null, as the allocator's refusal does.
class NodePool {
public:
    NodePool() = default;
    ~NodePool() { LeaveSlab(); }
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;

    // A new node of the class holding its first reference, or null.
    template <class T>
    T* Create() {
        static_assert(sizeof(T) <= NodeSlab::kSlotSize && alignof(T) <= 16);
        void* pv = TakeSlot();
        if (pv == nullptr) return nullptr;
        T* p = ::new (pv) T();
        p->m_pSlab = m_pSlab;
        p->AddRef();
        return p;
    }
    // Stops filling the current slab; it goes once its nodes are gone.
    void LeaveSlab();

private:
    // Inline while the current slab has room; a new slab out of line.
    void* TakeSlot() {
        if (m_pSlab == nullptr || m_pSlab->m_uiUsed == NodeSlab::kSlots) return TakeSlotInNewSlab();
        ++m_pSlab->m_uiLive;
        return m_pSlab->m_aucSlots[m_pSlab->m_uiUsed++];
    }
    void* TakeSlotInNewSlab();

    NodeSlab* m_pSlab = nullptr;
};

// Takes a reference on the node in the target cell's place: the old node is
// released, the new one referenced (null allowed on both sides).
inline void RefPtrAssign(RefCounted** ppTarget, RefCounted* pSource) {
    if (*ppTarget == pSource) return;
    if (pSource != nullptr) pSource->AddRef();
    if (*ppTarget != nullptr) (*ppTarget)->Release();
    *ppTarget = pSource;
}

// A growable list of node pointers. The plain operations move pointers only;
// the counted ones take or drop one reference per entry. Growth starts at 4
// entries and doubles. Operations that may grow answer 0 when the storage
// cannot be had, with the list unchanged.
struct RefList {
    RefCounted** m_ppData;
    MINT32 m_iCapacity;
    MINT32 m_iCount;

    void Init() {
        m_ppData = nullptr;
        m_iCapacity = 0;
        m_iCount = 0;
    }
    RefCounted* At(MINT32 i) const { return m_ppData[i]; }

    MBOOL Reserve(MINT32 n);
    // Inline: appending is the common growth of a child list.
    MBOOL PushBack(RefCounted* p) {
        if (m_iCount >= m_iCapacity && !Reserve(m_iCount + 1)) return MFALSE;
        m_ppData[m_iCount++] = p;
        return MTRUE;
    }
    MBOOL PushFront(RefCounted* p);
    // Inserts before the entry at the index (the count appends).
    MBOOL InsertAt(RefCounted* p, MINT32 iIndex);
    RefCounted* PopBack();
    RefCounted* PopFront();
    RefCounted* RemoveAt(MINT32 iIndex);
    MINT32 Find(const RefCounted* p) const;
    // Moves n entries from the source index to the destination index within
    // the storage (reserving destination + n entries when moving up).
    MBOOL MoveRange(MINT32 iDest, MINT32 iSource, MINT32 n);
    void FreeStorage();

    MBOOL AppendRef(RefCounted* p) {
        if (!PushBack(p)) return MFALSE;
        p->AddRef();
        return MTRUE;
    }
    MBOOL PrependRef(RefCounted* p);
    MBOOL InsertRefAt(RefCounted* p, MINT32 iIndex);
    // Releases every entry, first to last, then empties the list.
    void ReleaseAll();
    void Destroy() {
        ReleaseAll();
        FreeStorage();
    }
    void RemoveRefAt(MINT32 iIndex) { ReleaseIf(RemoveAt(iIndex)); }
    void PopFrontRef() { ReleaseIf(PopFront()); }
    void PopBackRef() { ReleaseIf(PopBack()); }

private:
    static void ReleaseIf(RefCounted* p) {
        if (p != nullptr) p->Release();
    }
};

// The capacity Reserve gives: 4 from nothing, then doubling from the old
// capacity until n fit.
constexpr MINT32 RefListCapacityFor(MINT32 iCapacity, MINT32 n) {
    MINT32 c = iCapacity == 0 ? 4 : iCapacity;
    while (c < n) c *= 2;
    return c;
}
static_assert(RefListCapacityFor(0, 1) == 4 && RefListCapacityFor(0, 9) == 16 && RefListCapacityFor(4, 5) == 8);
