#include "core/mm/MmRegion.h"

#include "core/mm/MmTagCounter.h"

namespace {

MUINT32 s_uiBlockSerial = 0;
MUINT32 s_uiRegionSerial = 0;

constexpr bool IsPowerOfTwo(MUINT64 v) { return v != 0 && (v & (v - 1)) == 0; }
// Offsets are taken in 64 bits so that rounding near the top of the 32-bit
// range cannot wrap.
constexpr MUINT64 AlignUp(MUINT64 v, MUINT64 a) { return (v + a - 1) & ~(a - 1); }
constexpr MUINT64 AlignDown(MUINT64 v, MUINT64 a) { return v & ~(a - 1); }
constexpr MUINT64 EndOf(const MmBlock* p) { return MUINT64(p->m_uiOffset) + p->m_uiSize; }
constexpr MUINT64 Max64(MUINT64 a, MUINT64 b) { return a > b ? a : b; }
constexpr MUINT64 Min64(MUINT64 a, MUINT64 b) { return a < b ? a : b; }

void CopyTags(MmBlock* poTo, const MmBlock* poFrom) {
    poTo->m_ullTag0 = poFrom->m_ullTag0;
    poTo->m_ullTag1 = poFrom->m_ullTag1;
    poTo->m_ullLastUse = poFrom->m_ullLastUse;
}

void KeepLargerTags(MmBlock* poTo, const MmBlock* poFrom) {
    poTo->m_ullTag0 = Max64(poTo->m_ullTag0, poFrom->m_ullTag0);
    poTo->m_ullTag1 = Max64(poTo->m_ullTag1, poFrom->m_ullTag1);
    poTo->m_ullLastUse = Max64(poTo->m_ullLastUse, poFrom->m_ullLastUse);
}

using Link = MmHeapBlock::Link;

// Inserts b into the list of `member` right before `at`.
void LinkBefore(Link MmHeapBlock::*member, MmHeapBlock* b, MmHeapBlock* at) {
    MmHeapBlock* prev = (at->*member).m_poPrev;
    (b->*member).m_poPrev = prev;
    (b->*member).m_poNext = at;
    (prev->*member).m_poNext = b;
    (at->*member).m_poPrev = b;
}

void LinkAfter(Link MmHeapBlock::*member, MmHeapBlock* b, MmHeapBlock* at) {
    LinkBefore(member, b, (at->*member).m_poNext);
}

void Unlink(Link MmHeapBlock::*member, MmHeapBlock* b) {
    MmHeapBlock* prev = (b->*member).m_poPrev;
    MmHeapBlock* next = (b->*member).m_poNext;
    (prev->*member).m_poNext = next;
    (next->*member).m_poPrev = prev;
    (b->*member).m_poPrev = b;
    (b->*member).m_poNext = b;
}

// ---- treaps over the free blocks: a node's priority comes from its block
// serial, so a tree's shape does not follow the order blocks are freed in.

using Tree = MmHeapBlock::TreeLinks;
using TreeMember = Tree MmHeapBlock::*;
using Before = bool (*)(const MmHeapBlock*, const MmHeapBlock*);
using Update = void (*)(MmHeapBlock*);

MUINT32 Priority(const MmHeapBlock* b) {
    MUINT32 x = b->m_uiSerial * 0x9E3779B9u;
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    x *= 0xC2B2AE35u;
    return x ^ (x >> 16);
}

// The free list's order: larger first, equal sizes newest first.
bool ListBefore(const MmHeapBlock* a, const MmHeapBlock* b) {
    return a->m_uiSize != b->m_uiSize ? a->m_uiSize > b->m_uiSize : a->m_ullFreedAt > b->m_ullFreedAt;
}
bool OffsetBefore(const MmHeapBlock* a, const MmHeapBlock* b) { return a->m_uiOffset < b->m_uiOffset; }

// The largest block size in a node's subtree of the offset tree.
void UpdateLargest(MmHeapBlock* b) {
    MUINT32 m = b->m_uiSize;
    const Tree& n = b->m_oOffsetTree;
    if (n.m_poLeft != nullptr && n.m_poLeft->m_uiSubtreeLargest > m) m = n.m_poLeft->m_uiSubtreeLargest;
    if (n.m_poRight != nullptr && n.m_poRight->m_uiSubtreeLargest > m) m = n.m_poRight->m_uiSubtreeLargest;
    b->m_uiSubtreeLargest = m;
}

void Replace(MmHeapBlock** root, TreeMember t, MmHeapBlock* parent, MmHeapBlock* from, MmHeapBlock* to) {
    if (parent == nullptr)
        *root = to;
    else if ((parent->*t).m_poLeft == from)
        (parent->*t).m_poLeft = to;
    else
        (parent->*t).m_poRight = to;
    if (to != nullptr) (to->*t).m_poParent = parent;
}

// Lifts x above its parent.
void RotateUp(MmHeapBlock** root, TreeMember t, MmHeapBlock* x, Update up) {
    MmHeapBlock* p = (x->*t).m_poParent;
    Replace(root, t, (p->*t).m_poParent, p, x);
    if ((p->*t).m_poLeft == x) {
        (p->*t).m_poLeft = (x->*t).m_poRight;
        if ((x->*t).m_poRight != nullptr) ((x->*t).m_poRight->*t).m_poParent = p;
        (x->*t).m_poRight = p;
    } else {
        (p->*t).m_poRight = (x->*t).m_poLeft;
        if ((x->*t).m_poLeft != nullptr) ((x->*t).m_poLeft->*t).m_poParent = p;
        (x->*t).m_poLeft = p;
    }
    (p->*t).m_poParent = x;
    if (up != nullptr) {
        up(p);
        up(x);
    }
}

void UpdatePath(TreeMember t, MmHeapBlock* from, Update up) {
    if (up == nullptr) return;
    for (MmHeapBlock* q = from; q != nullptr; q = (q->*t).m_poParent) up(q);
}

void TreeInsert(MmHeapBlock** root, TreeMember t, MmHeapBlock* b, Before before, Update up) {
    (b->*t) = Tree{};
    MmHeapBlock* parent = nullptr;
    for (MmHeapBlock* at = *root; at != nullptr; at = before(b, at) ? (at->*t).m_poLeft : (at->*t).m_poRight)
        parent = at;
    if (parent == nullptr)
        *root = b;
    else if (before(b, parent))
        (parent->*t).m_poLeft = b;
    else
        (parent->*t).m_poRight = b;
    (b->*t).m_poParent = parent;
    UpdatePath(t, b, up);
    while ((b->*t).m_poParent != nullptr && Priority(b) > Priority((b->*t).m_poParent)) RotateUp(root, t, b, up);
}

void TreeRemove(MmHeapBlock** root, TreeMember t, MmHeapBlock* b, Update up) {
    // Down to at most one child, lifting the child of higher priority.
    while ((b->*t).m_poLeft != nullptr && (b->*t).m_poRight != nullptr) {
        MmHeapBlock* l = (b->*t).m_poLeft;
        MmHeapBlock* r = (b->*t).m_poRight;
        RotateUp(root, t, Priority(l) > Priority(r) ? l : r, up);
    }
    MmHeapBlock* child = (b->*t).m_poLeft != nullptr ? (b->*t).m_poLeft : (b->*t).m_poRight;
    MmHeapBlock* parent = (b->*t).m_poParent;
    Replace(root, t, parent, b, child);
    (b->*t) = Tree{};
    UpdatePath(t, parent, up);
}

// The block after b in the tree's order, or null.
MmHeapBlock* TreeNext(TreeMember t, const MmHeapBlock* b) {
    if (MmHeapBlock* r = (b->*t).m_poRight) {
        while ((r->*t).m_poLeft != nullptr) r = (r->*t).m_poLeft;
        return r;
    }
    const MmHeapBlock* at = b;
    MmHeapBlock* p = (at->*t).m_poParent;
    while (p != nullptr && (p->*t).m_poRight == at) {
        at = p;
        p = (p->*t).m_poParent;
    }
    return p;
}

// The free block of the highest (or lowest) offset that holds an aligned
// piece of the size; subtrees whose largest block is too small are skipped.
MmHeapBlock* ExtremeFit(MmHeapBlock* n, MUINT32 uiSize, MUINT32 uiAlignment, bool bHighest) {
    if (n == nullptr || n->m_uiSubtreeLargest < uiSize) return nullptr;
    MmHeapBlock* first = bHighest ? n->m_oOffsetTree.m_poRight : n->m_oOffsetTree.m_poLeft;
    MmHeapBlock* last = bHighest ? n->m_oOffsetTree.m_poLeft : n->m_oOffsetTree.m_poRight;
    if (MmHeapBlock* b = ExtremeFit(first, uiSize, uiAlignment, bHighest)) return b;
    if (MmHeapRegion::FitsAligned(n, uiSize, uiAlignment)) return n;
    return ExtremeFit(last, uiSize, uiAlignment, bHighest);
}

}  // namespace

// ---------------------------------------------------------------- blocks

MmBlock::MmBlock(MmRegion* poRegion) : m_poRegion(poRegion), m_uiSerial(s_uiBlockSerial++) {}

void MmBlock::UpdateAddresses(MUINT32 uiAdjust) {
    m_uiAddress = m_uiOffset + uiAdjust;
    m_pvCpu = (m_poRegion->m_uiFlags & MM_REGION_HAS_CPU) ? m_poRegion->m_pvCpuBase + m_uiAddress : nullptr;
    m_uiGpu = (m_poRegion->m_uiFlags & MM_REGION_HAS_GPU) ? m_uiAddress + m_poRegion->m_uiGpuBase : 0;
}

MmRegion::MmRegion(MBOOL* pbOk, MUINT32 uiFlags, MUINT32 uiGpuBase, MUINT8* pucCpuBase, MUINT32 uiSize)
    : m_uiFlags(uiFlags),
      m_uiSize(uiSize),
      m_uiGpuBase(uiGpuBase),
      m_pvCpuBase(pucCpuBase),
      m_uiSerial(s_uiRegionSerial++) {
    *pbOk = MTRUE;
}

MmHeapBlock::MmHeapBlock(MmHeapRegion* poHeap, MUINT32 bSentinel)
    : MmBlock(poHeap), m_poHeap(poHeap), m_bSentinel(bSentinel), m_oAddress{this, this}, m_oBySize{this, this} {}

void MmHeapBlock::Release() { m_poHeap->Free(this); }

// ---------------------------------------------------------------- heap

MmHeapRegion::MmHeapRegion(MBOOL* pbOk, void* pvTagSource, MUINT32 uiFlags, MUINT32 uiGpuBase, MUINT8* pucCpuBase,
                           MUINT32 uiSize, MUINT32 uiGranularity)
    : MmRegion(pbOk, uiFlags, uiGpuBase, pucCpuBase, uiSize),
      m_uiGranularity(uiGranularity),
      m_poTagSource(pvTagSource) {
    if (*pbOk) *pbOk = Init();
}

MmHeapRegion::~MmHeapRegion() {
    if (m_poAddressList != nullptr) {
        MmHeapBlock* b = m_poAddressList->m_oAddress.m_poNext;
        while (b != m_poAddressList) {
            MmHeapBlock* next = b->m_oAddress.m_poNext;
            delete b;
            b = next;
        }
        delete m_poAddressList;
    }
    delete m_poFreeList;
}

MBOOL MmHeapRegion::Init() {
    if (m_bInitialized) return MFALSE;
    m_bInitialized = 1;
    if (!IsPowerOfTwo(m_uiGranularity) || m_uiSize % m_uiGranularity != 0) return MFALSE;
    m_poAddressList = MNew<MmHeapBlock>(this, 1u);
    m_poFreeList = MNew<MmHeapBlock>(this, 1u);
    if (m_poAddressList == nullptr || m_poFreeList == nullptr) return MFALSE;
    if (m_uiSize != 0) {
        MmHeapBlock* b = NewFreeBlock(0, m_uiSize, nullptr);
        if (b == nullptr) return MFALSE;
        LinkAfter(&MmHeapBlock::m_oAddress, b, m_poAddressList);
        InsertFree(b);
    }
    m_uiFreeBytes = m_uiSize;
    return MTRUE;
}

MmHeapBlock* MmHeapRegion::NewFreeBlock(MUINT32 uiOffset, MUINT32 uiSize, const MmBlock* poTagsFrom) {
    MmHeapBlock* b = MNew<MmHeapBlock>(this, 0u);
    if (b == nullptr) return nullptr;
    b->m_uiState = MM_BLOCK_FREE;
    b->m_uiOffset = uiOffset;
    b->m_uiSize = uiSize;
    b->m_uiRequested = uiSize;
    if (poTagsFrom != nullptr) CopyTags(b, poTagsFrom);
    b->UpdateAddresses(0);
    return b;
}

MUINT32 MmHeapRegion::LargestFree() {
    MmHeapBlock* b = FirstFree();
    return b ? b->m_uiSize : 0;
}

MmHeapBlock* MmHeapRegion::FirstByAddress() const {
    if (m_poAddressList == nullptr) return nullptr;
    MmHeapBlock* b = m_poAddressList->m_oAddress.m_poNext;
    return b == m_poAddressList ? nullptr : b;
}
MmHeapBlock* MmHeapRegion::NextByAddress(const MmHeapBlock* poBlock) const {
    MmHeapBlock* b = poBlock->m_oAddress.m_poNext;
    return b == m_poAddressList ? nullptr : b;
}
MmHeapBlock* MmHeapRegion::FirstFree() const {
    if (m_poFreeList == nullptr) return nullptr;
    MmHeapBlock* b = m_poFreeList->m_oBySize.m_poNext;
    return b == m_poFreeList ? nullptr : b;
}
MmHeapBlock* MmHeapRegion::NextFree(const MmHeapBlock* poBlock) const {
    MmHeapBlock* b = poBlock->m_oBySize.m_poNext;
    return b == m_poFreeList ? nullptr : b;
}

void MmHeapRegion::InsertFree(MmHeapBlock* poBlock) {
    // Before the first block not larger than it: equal sizes put the newest
    // first. The list tree finds that place; the offset tree keeps the
    // largest size of each subtree for the highest and lowest choices.
    poBlock->m_ullFreedAt = ++m_ullFreeCounter;
    TreeInsert(&m_poListRoot, &MmHeapBlock::m_oListTree, poBlock, ListBefore, nullptr);
    MmHeapBlock* next = TreeNext(&MmHeapBlock::m_oListTree, poBlock);
    LinkBefore(&MmHeapBlock::m_oBySize, poBlock, next != nullptr ? next : m_poFreeList);
    poBlock->m_uiSubtreeLargest = poBlock->m_uiSize;
    TreeInsert(&m_poOffsetRoot, &MmHeapBlock::m_oOffsetTree, poBlock, OffsetBefore, UpdateLargest);
    poBlock->m_bIndexed = 1;
}

void MmHeapRegion::RemoveFree(MmHeapBlock* poBlock) {
    if (!poBlock->m_bIndexed) return;
    Unlink(&MmHeapBlock::m_oBySize, poBlock);
    TreeRemove(&m_poListRoot, &MmHeapBlock::m_oListTree, poBlock, nullptr);
    TreeRemove(&m_poOffsetRoot, &MmHeapBlock::m_oOffsetTree, poBlock, UpdateLargest);
    poBlock->m_bIndexed = 0;
}

MBOOL MmHeapRegion::FitsAligned(const MmBlock* poBlock, MUINT32 uiSize, MUINT32 uiAlignment) {
    MUINT64 pad = AlignUp(poBlock->m_uiOffset, uiAlignment) - poBlock->m_uiOffset;
    return MUINT64(poBlock->m_uiSize) >= MUINT64(uiSize) + pad ? MTRUE : MFALSE;
}

MBOOL MmHeapRegion::FitBottomUp(const MmBlock* poBlock, MUINT32 uiLow, MUINT32 uiHigh, MUINT32 uiSize,
                                MUINT32 uiAlignment, MUINT32* puiStart) {
    MUINT64 begin = AlignUp(Max64(uiLow, poBlock->m_uiOffset), uiAlignment);
    MUINT64 end = Min64(EndOf(poBlock), uiHigh);
    if (end < begin || end - begin < uiSize) return MFALSE;
    *puiStart = static_cast<MUINT32>(begin);
    return MTRUE;
}

MBOOL MmHeapRegion::FitTopDown(const MmBlock* poBlock, MUINT32 uiLow, MUINT32 uiHigh, MUINT32 uiSize,
                               MUINT32 uiAlignment, MUINT32* puiStart) {
    MUINT64 end = Min64(EndOf(poBlock), uiHigh);
    MUINT64 begin = Max64(uiLow, poBlock->m_uiOffset);
    if (end < begin || end - begin < uiSize) return MFALSE;
    MUINT64 start = AlignDown(end - uiSize, uiAlignment);
    if (start < begin) return MFALSE;  // the aligned start would leave the range
    *puiStart = static_cast<MUINT32>(start);
    return MTRUE;
}

MBOOL MmHeapRegion::FitBoth(const MmBlock* poA, const MmBlock* poB, MUINT32 uiSize, MUINT32 uiAlignment,
                            MUINT32* puiStart) {
    MUINT64 low = Max64(poA->m_uiOffset, poB->m_uiOffset);
    MUINT64 high = Min64(EndOf(poA), EndOf(poB));
    if (high <= low) return MFALSE;
    return FitBottomUp(poA, static_cast<MUINT32>(low), static_cast<MUINT32>(Min64(high, 0xFFFFFFFFull)), uiSize,
                       uiAlignment, puiStart);
}

MBOOL MmHeapRegion::FindFreeRange(MUINT32 uiLow, MUINT32 uiHigh, MUINT32 uiSize, MUINT32 uiAlignment, MUINT32* puiStart,
                                  MUINT32* puiLength) {
    if (!IsPowerOfTwo(uiAlignment)) return MFALSE;
    for (MmHeapBlock* b = FirstFree(); b != nullptr; b = NextFree(b)) {
        MUINT32 uiStart = 0;
        if (!FitBottomUp(b, uiLow, uiHigh, uiSize, uiAlignment, &uiStart)) continue;
        *puiStart = uiStart;
        *puiLength = static_cast<MUINT32>(Min64(uiHigh, EndOf(b)) - uiStart);
        return MTRUE;
    }
    return MFALSE;
}

MmHeapBlock* MmHeapRegion::ChooseBlock(MUINT32 uiSize, MUINT32 uiAlignment, MUINT32 uiFlags) {
    // The largest block must hold the request; then the highest or lowest
    // block that does.
    MmHeapBlock* first = FirstFree();
    if (first == nullptr || !FitsAligned(first, uiSize, uiAlignment)) return nullptr;
    if (!(uiFlags & (MM_HEAP_HIGHEST | MM_HEAP_LOWEST))) return first;
    return ExtremeFit(m_poOffsetRoot, uiSize, uiAlignment, (uiFlags & MM_HEAP_HIGHEST) != 0);
}

void MmHeapRegion::SplitKeepHead(MmHeapBlock* poBlock, MUINT32 uiKeep) {
    if (MUINT64(poBlock->m_uiSize) <= MUINT64(m_uiGranularity) + uiKeep) return;
    MmHeapBlock* rest = NewFreeBlock(poBlock->m_uiOffset + uiKeep, poBlock->m_uiSize - uiKeep, poBlock);
    if (rest == nullptr) return;  // the block keeps the excess
    poBlock->m_uiSize = uiKeep;
    poBlock->m_uiRequested = uiKeep;
    poBlock->UpdateAddresses(0);
    LinkAfter(&MmHeapBlock::m_oAddress, rest, poBlock);
    InsertFree(rest);
}

void MmHeapRegion::SplitKeepTail(MmHeapBlock* poBlock, MUINT32 uiKeep) {
    if (MUINT64(poBlock->m_uiSize) <= MUINT64(m_uiGranularity) + uiKeep) return;
    MmHeapBlock* head = NewFreeBlock(poBlock->m_uiOffset, poBlock->m_uiSize - uiKeep, poBlock);
    if (head == nullptr) return;
    poBlock->m_uiOffset += poBlock->m_uiSize - uiKeep;
    poBlock->m_uiSize = uiKeep;
    poBlock->m_uiRequested = uiKeep;
    poBlock->UpdateAddresses(0);
    LinkBefore(&MmHeapBlock::m_oAddress, head, poBlock);
    InsertFree(head);
}

void MmHeapRegion::HandOut(MmHeapBlock* poBlock, MUINT32 uiRequested, MUINT32 uiAdjust) {
    RemoveFree(poBlock);
    poBlock->m_uiState = MM_BLOCK_IN_USE;
    poBlock->m_uiRequested = uiRequested;
    poBlock->UpdateAddresses(uiAdjust);
    m_uiFreeBytes -= poBlock->m_uiSize;
}

MmHeapBlock* MmHeapRegion::AllocateBySize(const MmHeapRequest& roRequest, MUINT32* puiBlockSize) {
    MUINT32 uiSize = roRequest.m_uiSize;
    MUINT32 uiAlign = roRequest.m_uiAlignment;
    if (!IsPowerOfTwo(uiAlign) || FirstFree() == nullptr) return nullptr;
    MmHeapBlock* b = ChooseBlock(uiSize, uiAlign, roRequest.m_uiFlags);
    if (b == nullptr) return nullptr;
    // Out of the free trees before its extent changes.
    RemoveFree(b);
    if (roRequest.m_uiFlags & (MM_HEAP_TOP_DOWN | MM_HEAP_HIGHEST)) {
        MUINT64 start = EndOf(b) - uiSize;
        MUINT64 pad = AlignUp(start, uiAlign) - start;
        MUINT64 length = pad != 0 ? MUINT64(uiSize) + uiAlign - pad : uiSize;
        SplitKeepTail(b, static_cast<MUINT32>(Min64(AlignUp(length, m_uiGranularity), b->m_uiSize)));
    } else {
        MUINT64 adjust = AlignUp(b->m_uiOffset, uiAlign) - b->m_uiOffset;
        SplitKeepHead(b, static_cast<MUINT32>(Min64(AlignUp(adjust + uiSize, m_uiGranularity), b->m_uiSize)));
    }
    // The usable start is the first aligned offset of what the block kept:
    // 0 for a top-down tail cut on an aligned end, but a block that was kept
    // whole, or whose end is not on the granularity, still starts aligned.
    MUINT32 uiAdjust = static_cast<MUINT32>(AlignUp(b->m_uiOffset, uiAlign) - b->m_uiOffset);
    HandOut(b, uiSize, uiAdjust);
    if (puiBlockSize) *puiBlockSize = b->m_uiSize;
    return b;
}

MmHeapBlock* MmHeapRegion::AllocateAt(const MmHeapRequest& roRequest) {
    MUINT64 at = roRequest.m_uiOffset;
    MUINT64 size = roRequest.m_uiSize;
    MmHeapBlock* b = FirstByAddress();
    while (b != nullptr && !(b->m_uiOffset <= at && at < EndOf(b))) b = NextByAddress(b);
    if (b == nullptr || b->m_uiState != MM_BLOCK_FREE || at + size > EndOf(b)) return nullptr;
    RemoveFree(b);

    MUINT64 front = at - b->m_uiOffset;
    MUINT64 back = EndOf(b) - (at + size);
    MmHeapBlock* poFront = nullptr;
    MmHeapBlock* poBack = nullptr;
    bool bPieces = true;
    if (front != 0) bPieces = (poFront = NewFreeBlock(b->m_uiOffset, static_cast<MUINT32>(front), b)) != nullptr;
    if (bPieces && back != 0)
        bPieces = (poBack = NewFreeBlock(static_cast<MUINT32>(at + size), static_cast<MUINT32>(back), b)) != nullptr;
    if (!bPieces) {
        // Without both pieces the block goes out whole at its own offset.
        delete poFront;
        HandOut(b, static_cast<MUINT32>(size), 0);
        return b;
    }
    if (poFront != nullptr) {
        LinkBefore(&MmHeapBlock::m_oAddress, poFront, b);
        InsertFree(poFront);
    }
    if (poBack != nullptr) {
        LinkAfter(&MmHeapBlock::m_oAddress, poBack, b);
        InsertFree(poBack);
    }
    b->m_uiOffset = static_cast<MUINT32>(at);
    b->m_uiSize = static_cast<MUINT32>(size);
    HandOut(b, static_cast<MUINT32>(size), 0);
    return b;
}

MmHeapBlock* MmHeapRegion::Allocate(const MmHeapRequest& roRequest) {
    if (roRequest.m_uiFlags & MM_HEAP_AT_OFFSET) return AllocateAt(roRequest);
    return AllocateBySize(roRequest, nullptr);
}

MmBlock* MmHeapRegion::Allocate(MUINT32 uiSize, MUINT32 uiAlignment, MUINT32 uiWord2, MUINT32 uiWord3) {
    MmHeapRequest oRequest = {uiSize, uiAlignment, uiWord2, uiWord3, 0, 0};
    return AllocateBySize(oRequest, nullptr);
}

void MmHeapRegion::Free(MmHeapBlock* poBlock) {
    if (poBlock == nullptr || poBlock->m_uiState != MM_BLOCK_IN_USE) return;
    poBlock->m_uiState = MM_BLOCK_FREE;
    poBlock->m_uiRequested = poBlock->m_uiSize;
    poBlock->UpdateAddresses(0);
    m_uiFreeBytes += poBlock->m_uiSize;

    MmHeapBlock* next = NextByAddress(poBlock);
    if (next != nullptr && next->m_uiState == MM_BLOCK_FREE) {
        poBlock->m_uiSize += next->m_uiSize;
        if (m_poTagSource != nullptr) KeepLargerTags(poBlock, next);
        Unlink(&MmHeapBlock::m_oAddress, next);
        RemoveFree(next);
        delete next;
    }
    MmHeapBlock* prev = poBlock->m_oAddress.m_poPrev;
    if (prev != m_poAddressList && prev->m_uiState == MM_BLOCK_FREE) {
        poBlock->m_uiSize += prev->m_uiSize;
        poBlock->m_uiOffset = prev->m_uiOffset;
        if (m_poTagSource != nullptr) KeepLargerTags(poBlock, prev);
        Unlink(&MmHeapBlock::m_oAddress, prev);
        RemoveFree(prev);
        delete prev;
    }
    poBlock->m_uiRequested = poBlock->m_uiSize;
    poBlock->UpdateAddresses(0);
    InsertFree(poBlock);
}

// ---------------------------------------------------------------- pages

MmPageBlock::MmPageBlock(MmPageRegion* poRegion) : MmBlock(poRegion), m_poPageRegion(poRegion) {}

void MmPageBlock::Release() { m_poPageRegion->ReleaseBlock(this); }

MmPageRegion::MmPageRegion(MBOOL* pbOk, CoreDevice* poDevice)
    : MmRegion(pbOk, MM_REGION_HAS_GPU | MM_REGION_HAS_CPU, 0, nullptr, 0), m_poDevice(poDevice) {
    if (*pbOk) m_bInitialized = 1;
}

MmBlock* MmPageRegion::Allocate(MUINT32 uiSize, MUINT32 uiAlignment, MUINT32 uiKind, MUINT32 uiFlag) {
    MmPageRequest oRequest = {uiSize, uiAlignment, uiKind, uiFlag};
    return Allocate(oRequest);
}

MmPageBlock* MmPageRegion::Allocate(const MmPageRequest& roRequest) {
    if (!IsPowerOfTwo(roRequest.m_uiAlignment)) return nullptr;
    MUINT64 pages = (MUINT64(roRequest.m_uiAlignment) + roRequest.m_uiSize + 4094) / 4096;
    MUINT64 bytes = pages * 4096;
    if (bytes > 0xFFFFFFFFull) return nullptr;  // the block's size word cannot hold it
    MmPageBlock* b = MNew<MmPageBlock>(this);
    if (b == nullptr) return nullptr;
    void* pvCpu = nullptr;
    MUINT64 ullBus = 0;
    if (!MmAllocLockedPages(m_poDevice, roRequest.m_uiKind, static_cast<MUINT32>(bytes), roRequest.m_uiFlag, &pvCpu,
                            &ullBus) ||
        ullBus + bytes > 0x100000000ull) {
        // GPU addresses are 32-bit words: pages the board cannot address are no use.
        MmFreeLockedPages(m_poDevice, roRequest.m_uiKind, pvCpu);
        delete b;
        return nullptr;
    }
    MUINT64 cpu = reinterpret_cast<MUINT64>(pvCpu);
    MUINT64 aligned = AlignUp(cpu, roRequest.m_uiAlignment);
    b->m_uiPages = static_cast<MUINT32>(pages);
    b->m_uiSize = static_cast<MUINT32>(bytes);
    b->m_pvUnaligned = pvCpu;
    b->m_uiRequested = roRequest.m_uiSize;
    b->m_uiKind = roRequest.m_uiKind;
    b->m_pvCpu = static_cast<MUINT8*>(pvCpu) + (aligned - cpu);
    b->m_uiGpu = static_cast<MUINT32>(aligned - cpu + ullBus);
    b->m_uiState = MM_BLOCK_IN_USE;
    return b;
}

void MmPageRegion::ReleaseBlock(MmPageBlock* poBlock) {
    if (poBlock == nullptr || poBlock->m_uiState != MM_BLOCK_IN_USE) return;
    if (m_poDevice->m_poTagRecord != nullptr)
        WaitFirst(m_poDevice->m_poTagRecord, m_poDevice, poBlock->m_ullLastUse, MTRUE);
    poBlock->m_uiState = MM_BLOCK_FREE;
    MmFreeLockedPages(m_poDevice, poBlock->m_uiKind, poBlock->m_pvUnaligned);
    delete poBlock;
}
