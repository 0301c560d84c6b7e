// The offscreen memory manager: one list of blocks that tiles a screen's
// offscreen range in increasing offset. Pixmaps that migrate to video memory
// get a block (first fit, placed at the top of the free block); a full range
// is compacted at most once a second, else the cheapest window of blocks
// (size over age) is evicted. Every handed-out block is backed by a driver
// surface that the driver creates at the block's offset and frees with it.
#include "Linux/xdrv/exa_for_xorg1.7.1/exa_priv.h"

#include <climits>
#include <cstdint>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

ExaOffscreenBlock* NewBlock() { return static_cast<ExaOffscreenBlock*>(calloc(1, sizeof(ExaOffscreenBlock))); }

void MarkFree(ExaOffscreenBlock* pBlock) {
    pBlock->state = ExaOffscreenAvail;
    pBlock->save = nullptr;
    pBlock->lastUse = 0;
    pBlock->evictionCost = 0;
}

// Bytes a request of `iSize` with alignment `iAlign` takes from the top of
// the block: the request plus what lies between its aligned start and the
// top placement.
// The distance from the start to the aligned start is taken in 32 bits (it
// fits whenever the block lies in the range), by a mask for a power of two.
INT32 NeededSize(const ExaOffscreenBlock* pBlock, INT32 iSize, INT32 iAlign) {
    const long long llStart = static_cast<long long>(pBlock->baseOffset) + pBlock->size - iSize;
    const unsigned long long ullDistance = static_cast<unsigned long long>(llStart < 0 ? -llStart : llStart);
    const CARD32 uiAlign = static_cast<CARD32>(iAlign);
    if (ullDistance > 0xFFFFFFFFull) return iSize + static_cast<INT32>(ullDistance % uiAlign);
    const CARD32 uiDistance = static_cast<CARD32>(ullDistance);
    const CARD32 uiRest = (uiAlign & (uiAlign - 1)) == 0 ? uiDistance & (uiAlign - 1) : uiDistance % uiAlign;
    return iSize + static_cast<INT32>(uiRest);
}

// A free block now covers `iSize` bytes: no free block is larger than the
// bound afterwards.
void RaiseFreeBound(ExaScreenPrivate* pExaScr, INT32 iSize) {
    if (iSize > pExaScr->offscreenFreeBound) pExaScr->offscreenFreeBound = iSize;
}

// Makes the free bytes and the bound exact by one walk of the list.
void MeasureFree(ExaScreenPrivate* pExaScr) {
    long long llBytes = 0;
    INT32 iLargest = 0;
    for (const ExaOffscreenBlock* pBlock = pExaScr->info->offScreenAreas; pBlock != nullptr; pBlock = pBlock->next) {
        if (pBlock->state != ExaOffscreenAvail) continue;
        llBytes += pBlock->size;
        if (pBlock->size > iLargest) iLargest = pBlock->size;
    }
    pExaScr->offscreenFreeBytes = llBytes;
    pExaScr->offscreenFreeBound = iLargest;
}

// Links the free block `pBlock` into the free list before `pBefore` (at the
// end when null).
void LinkFree(ExaScreenPrivate* pExaScr, ExaOffscreenBlock* pBlock, ExaOffscreenBlock* pBefore) {
    ExaOffscreenBlock* pAfter = pBefore != nullptr ? pBefore->prevFree : pExaScr->lastFree;
    pBlock->nextFree = pBefore;
    pBlock->prevFree = pAfter;
    if (pBefore != nullptr)
        pBefore->prevFree = pBlock;
    else
        pExaScr->lastFree = pBlock;
    if (pAfter != nullptr)
        pAfter->nextFree = pBlock;
    else
        pExaScr->firstFree = pBlock;
}

void UnlinkFree(ExaScreenPrivate* pExaScr, ExaOffscreenBlock* pBlock) {
    if (pBlock->prevFree != nullptr)
        pBlock->prevFree->nextFree = pBlock->nextFree;
    else
        pExaScr->firstFree = pBlock->nextFree;
    if (pBlock->nextFree != nullptr)
        pBlock->nextFree->prevFree = pBlock->prevFree;
    else
        pExaScr->lastFree = pBlock->prevFree;
    pBlock->nextFree = pBlock->prevFree = nullptr;
}

// The rows beside the list. The scan compares each start with the starts
// of the next kLookAhead rows at once, several rows at a time, so the rows
// have kPad entries to spare after the range's end.
constexpr int kLookAhead = 8;
constexpr int kPad = 16;
constexpr int kMostRows = 1 << 26;

size_t RowBytes(size_t uiCount, size_t uiEach) { return (uiCount * uiEach + 15) & ~static_cast<size_t>(15); }

// Rows for `iCapacity` blocks in one allocation; null when it fails.
ExaOffscreenRows* NewRows(int iCapacity) {
    const size_t uiCap = static_cast<size_t>(iCapacity);
    const size_t uiHeader = RowBytes(1, sizeof(ExaOffscreenRows));
    const size_t uiStarts = RowBytes(uiCap + 1 + kPad, sizeof(INT32));
    const size_t uiBlocks = RowBytes(uiCap, sizeof(ExaOffscreenBlock*));
    const size_t uiWords = RowBytes(uiCap + kPad, sizeof(INT32));
    const size_t uiSums = RowBytes(uiCap + 1, sizeof(unsigned long long));
    char* pBytes = static_cast<char*>(exaOffscreenRowsAlloc(uiHeader + uiStarts + uiBlocks + 2 * uiWords + uiSums));
    if (pBytes == nullptr) return nullptr;
    ExaOffscreenRows* pRows = reinterpret_cast<ExaOffscreenRows*>(pBytes);
    char* pAt = pBytes + uiHeader;
    auto take = [&pAt](size_t uiBytes) {
        char* pHere = pAt;
        pAt += uiBytes;
        return pHere;
    };
    pRows->count = 0;
    pRows->capacity = iCapacity;
    pRows->hint = 0;
    pRows->start = reinterpret_cast<INT32*>(take(uiStarts));
    pRows->block = reinterpret_cast<ExaOffscreenBlock**>(take(uiBlocks));
    pRows->needed = reinterpret_cast<INT32*>(take(uiWords));
    pRows->reach = reinterpret_cast<INT32*>(take(uiWords));
    pRows->costBefore = reinterpret_cast<unsigned long long*>(take(uiSums));
    return pRows;
}

void DropRows(ExaScreenPrivate* pExaScr) {
    free(pExaScr->offscreenRows);
    pExaScr->offscreenRows = nullptr;
}

// Room for `iCount` blocks; false (the rows dropped) when they cannot grow.
bool RoomForRows(ExaScreenPrivate* pExaScr, int iCount) {
    ExaOffscreenRows* pRows = pExaScr->offscreenRows;
    if (iCount <= pRows->capacity) return true;
    int iCapacity = pRows->capacity < 32 ? 32 : pRows->capacity;
    while (iCapacity < iCount && iCapacity <= kMostRows) iCapacity *= 2;
    ExaOffscreenRows* pGrown = iCapacity >= iCount && iCapacity <= kMostRows ? NewRows(iCapacity) : nullptr;
    if (pGrown == nullptr) {
        DropRows(pExaScr);
        return false;
    }
    pGrown->count = pRows->count;
    memcpy(pGrown->start, pRows->start, sizeof(INT32) * static_cast<size_t>(pRows->count + 1));
    memcpy(pGrown->block, pRows->block, sizeof(ExaOffscreenBlock*) * static_cast<size_t>(pRows->count));
    free(pRows);
    pExaScr->offscreenRows = pGrown;
    return true;
}

// Builds the rows from the list; false (no rows) when they cannot be had.
bool BuildRows(ExaScreenPrivate* pExaScr) {
    DropRows(pExaScr);
    int iCount = 0;
    for (const ExaOffscreenBlock* pBlock = pExaScr->info->offScreenAreas; pBlock != nullptr; pBlock = pBlock->next)
        if (++iCount > kMostRows) return false;
    ExaOffscreenRows* pRows = NewRows(iCount < 32 ? 32 : iCount * 2);
    if (pRows == nullptr) return false;
    ExaOffscreenBlock* pBlock = pExaScr->info->offScreenAreas;
    for (int i = 0; i < iCount; ++i, pBlock = pBlock->next) {
        pRows->start[i] = pBlock->baseOffset;
        pRows->block[i] = pBlock;
    }
    pRows->start[iCount] = static_cast<INT32>(pExaScr->info->memorySize);
    pRows->count = iCount;
    pExaScr->offscreenRows = pRows;
    return true;
}

// The row of the block starting at `iStart`: the rows are in increasing
// offset. -1 (the rows dropped, as they no longer match the list) when no
// row starts there. An eviction and its releases and split work on rows
// next to each other, so the last row found and its neighbours are tried
// before a binary search, which moves by selects rather than branches.
int RowOf(ExaScreenPrivate* pExaScr, INT32 iStart) {
    ExaOffscreenRows* pRows = pExaScr->offscreenRows;
    const INT32* pFirst = pRows->start;
    const int iCount = pRows->count;
    const int iHint = pRows->hint;
    for (int iRow = iHint - 1; iRow <= iHint + 1; ++iRow)
        if (iRow >= 0 && iRow < iCount && pFirst[iRow] == iStart) {
            pRows->hint = iRow;
            return iRow;
        }
    if (iCount == 0) {
        DropRows(pExaScr);
        return -1;
    }
    // The last start below iStart, or the first start, narrows to pBase.
    const INT32* pBase = pFirst;
    size_t uiLeft = static_cast<size_t>(iCount);
    while (uiLeft > 1) {
        const size_t uiHalf = uiLeft / 2;
        pBase = pBase[uiHalf] < iStart ? pBase + uiHalf : pBase;
        uiLeft -= uiHalf;
    }
    if (*pBase < iStart) ++pBase;
    if (pBase == pFirst + iCount || *pBase != iStart) {
        DropRows(pExaScr);
        return -1;
    }
    pRows->hint = static_cast<int>(pBase - pFirst);
    return pRows->hint;
}

// `pLow` was split off below `pBlock`, taking the start the two shared.
void SplitRow(ExaScreenPrivate* pExaScr, ExaOffscreenBlock* pLow, ExaOffscreenBlock* pBlock) {
    if (pExaScr->offscreenRows == nullptr) return;
    const int iRow = RowOf(pExaScr, pLow->baseOffset);
    if (iRow < 0 || !RoomForRows(pExaScr, pExaScr->offscreenRows->count + 1)) return;
    ExaOffscreenRows* pRows = pExaScr->offscreenRows;
    const size_t uiAfter = static_cast<size_t>(pRows->count - iRow);
    memmove(pRows->start + iRow + 2, pRows->start + iRow + 1, sizeof(INT32) * uiAfter);
    memmove(pRows->block + iRow + 1, pRows->block + iRow, sizeof(ExaOffscreenBlock*) * uiAfter);
    pRows->start[iRow + 1] = pBlock->baseOffset;
    pRows->block[iRow] = pLow;
    ++pRows->count;
}

// The block after `pBlock` was merged into it.
void MergeRow(ExaScreenPrivate* pExaScr, const ExaOffscreenBlock* pBlock) {
    if (pExaScr->offscreenRows == nullptr) return;
    const int iRow = RowOf(pExaScr, pBlock->baseOffset);
    if (iRow < 0) return;
    ExaOffscreenRows* pRows = pExaScr->offscreenRows;
    const size_t uiAfter = static_cast<size_t>(pRows->count - iRow - 1);
    memmove(pRows->start + iRow + 1, pRows->start + iRow + 2, sizeof(INT32) * uiAfter);
    memmove(pRows->block + iRow + 1, pRows->block + iRow + 2, sizeof(ExaOffscreenBlock*) * (uiAfter - 1));
    --pRows->count;
}

// Merges `pNext` (the block after `pBlock`, both free) into `pBlock`.
void MergeNext(ExaScreenPrivate* pExaScr, ExaOffscreenBlock* pBlock) {
    MergeRow(pExaScr, pBlock);
    ExaOffscreenBlock* pNext = pBlock->next;
    UnlinkFree(pExaScr, pNext);
    pBlock->size += pNext->size;
    pBlock->next = pNext->next;
    if (pNext->next != nullptr)
        pNext->next->prev = pBlock;
    else
        pExaScr->info->offScreenAreas->prev = pBlock;
    free(pNext);
    --pExaScr->freeBlockCount;
}

// Recomputes a block's eviction cost: its size over its age.
CARD32 EvictionCost(ExaScreenPrivate* pExaScr, ExaOffscreenBlock* pBlock) {
    if (pBlock->state == ExaOffscreenAvail) return pBlock->evictionCost;
    CARD32 uiAge = pExaScr->useCounter - pBlock->lastUse;
    if (static_cast<INT32>(uiAge) < 0) {
        uiAge = 0x7FFFFFFF;
        pBlock->lastUse = pExaScr->useCounter - 0x7FFFFFFF;
    }
    pBlock->evictionCost = uiAge == 0 ? static_cast<CARD32>(pBlock->size) : static_cast<CARD32>(pBlock->size) / uiAge;
    return pBlock->evictionCost;
}

// The start of the cheapest window of consecutive blocks that covers the
// request (ties keep the earlier window); null when no window covers it.
ExaOffscreenBlock* FindEvictionWindow(ExaScreenPrivate* pExaScr, INT32 iSize, INT32 iAlign) {
    ExaOffscreenBlock* pBest = nullptr;
    unsigned long long ullBestCost = 0xFFFFFFFF;
    ExaOffscreenBlock* pBegin = pExaScr->info->offScreenAreas;
    ExaOffscreenBlock* pEnd = pBegin;  // first block after the window
    long long llCovered = 0;
    unsigned long long ullCost = 0;
    while (pBegin != nullptr) {
        const INT32 iNeeded = NeededSize(pBegin, iSize, iAlign);
        while (llCovered < iNeeded && pEnd != nullptr) {
            llCovered += pEnd->size;
            ullCost += EvictionCost(pExaScr, pEnd);
            pEnd = pEnd->next;
        }
        if (llCovered >= iNeeded && ullCost < ullBestCost) {
            ullBestCost = ullCost;
            pBest = pBegin;
        }
        if (pEnd == nullptr) break;
        llCovered -= pBegin->size;
        ullCost -= pBegin->evictionCost;
        pBegin = pBegin->next;
    }
    return pBest;
}

// The first row after `iRow` whose start lies at least `iNeeded` (> 0)
// above the start of `iRow`, or the row count when none does. The next
// kLookAhead starts are compared at once: a window is rarely longer.
[[gnu::always_inline]] inline int FirstReach(const INT32* pStart, int iRow, INT32 iNeeded, int iCount) {
    int iFound = kLookAhead;
#if defined(__SSE2__)
    const __m128i xBase = _mm_set1_epi32(pStart[iRow]);
    const __m128i xBelow = _mm_set1_epi32(iNeeded - 1);
    const __m128i xLow = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pStart + iRow + 1)), xBase);
    const __m128i xHigh = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pStart + iRow + 5)), xBase);
    const int iMask = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(xLow, xBelow))) |
                      _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(xHigh, xBelow))) << 4;
    if (iMask != 0) iFound = __builtin_ctz(static_cast<unsigned>(iMask));
#else
    for (int k = 0; k < kLookAhead; ++k)
        if (pStart[iRow + 1 + k] - pStart[iRow] >= iNeeded) {
            iFound = k;
            break;
        }
#endif
    int iReach = iRow + 1 + iFound;
    if (iFound == kLookAhead && iReach < iCount) {
        while (iReach < iCount && pStart[iReach] - pStart[iRow] < iNeeded) ++iReach;
    }
    return iReach < iCount ? iReach : iCount;
}

// Refreshes the cost of every block in the rows as the walk does (an
// allocated block's size over its age, a negative age rewritten; a free
// block keeps its stored cost), and sums them: costBefore[i] is the cost of
// the blocks before row i.
void RefreshCosts(ExaScreenPrivate* pExaScr, ExaOffscreenRows* pRows) {
    const int iCount = pRows->count;
    const CARD32 uiNow = pExaScr->useCounter;
    const INT32* pStart = pRows->start;
    ExaOffscreenBlock* const* pBlocks = pRows->block;
    unsigned long long* pBefore = pRows->costBefore;
    unsigned long long ullSum = 0;
    for (int i = 0; i < iCount; ++i) {
        ExaOffscreenBlock* pBlock = pBlocks[i];
        const bool bFree = pBlock->state == ExaOffscreenAvail;
        CARD32 uiAge = uiNow - pBlock->lastUse;
        if (static_cast<INT32>(uiAge) < 0 && !bFree) {
            uiAge = 0x7FFFFFFF;
            pBlock->lastUse = uiNow - 0x7FFFFFFF;
        }
        const CARD32 uiSize = bFree ? 0 : static_cast<CARD32>(pStart[i + 1] - pStart[i]);
        const CARD32 uiBy = bFree || uiAge == 0 ? 1 : uiAge;
        const CARD32 uiCost = bFree ? pBlock->evictionCost : uiSize / uiBy;
        pBlock->evictionCost = uiCost;
        pBefore[i] = ullSum;
        ullSum += uiCost;
    }
    pBefore[iCount] = ullSum;
}

// Each row's needed size: the request plus the distance from its top
// placement down to the alignment.
template <bool kPowerOfTwo>
INT32 NeededInRow(const INT32* pStart, int iRow, INT32 iSize, CARD32 uiAlign) {
    const long long llTop = static_cast<long long>(pStart[iRow + 1]) - iSize;
    const CARD32 uiDistance = static_cast<CARD32>(llTop < 0 ? -llTop : llTop);
    return iSize + static_cast<INT32>(kPowerOfTwo ? uiDistance & (uiAlign - 1) : uiDistance % uiAlign);
}

// Fills the needed size of every row and the first row that reaches it.
template <bool kPowerOfTwo>
void FindReaches(ExaOffscreenRows* pRows, INT32 iSize, CARD32 uiAlign) {
    const int iCount = pRows->count;
    for (int i = 0; i < iCount; ++i) {
        pRows->needed[i] = NeededInRow<kPowerOfTwo>(pRows->start, i, iSize, uiAlign);
        pRows->reach[i] = FirstReach(pRows->start, i, pRows->needed[i], iCount);
    }
}

#if defined(__x86_64__)
// The same for a power-of-two alignment, eight rows at a time: the starts
// rise, so the rows a window from row i still lacks among the next
// kCounted are counted; a row that they do not reach goes on alone. Six
// rows cover most windows of a churned range, so few rows go on alone,
// and the starts compared stay within the spare entries after the end.
constexpr int kCounted = 6;
static_assert(7 + kCounted <= kPad, "the counted starts lie within the rows' spare entries");
__attribute__((target("avx2"))) void FindReachesAvx2(ExaOffscreenRows* pRows, INT32 iSize, CARD32 uiAlign) {
    const int iCount = pRows->count;
    const INT32* pStart = pRows->start;
    const __m256i ySize = _mm256_set1_epi32(iSize);
    const __m256i yMask = _mm256_set1_epi32(static_cast<int>(uiAlign - 1));
    const __m256i yLanes = _mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8);
    const __m256i yAll = _mm256_set1_epi32(kCounted);
    const __m256i yCount = _mm256_set1_epi32(iCount);
    for (int i = 0; i < iCount; i += 8) {
        const __m256i yBase = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pStart + i));
        const __m256i yTop =
            _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pStart + i + 1)), ySize);
        const __m256i yNeeded = _mm256_add_epi32(ySize, _mm256_and_si256(_mm256_abs_epi32(yTop), yMask));
        __m256i yLacking = _mm256_setzero_si256();
        for (int k = 1; k <= kCounted; ++k) {
            const __m256i yCovered =
                _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pStart + i + k)), yBase);
            yLacking = _mm256_sub_epi32(yLacking, _mm256_cmpgt_epi32(yNeeded, yCovered));
        }
        const __m256i yReach =
            _mm256_min_epi32(_mm256_add_epi32(_mm256_add_epi32(yLanes, yLacking), _mm256_set1_epi32(i)), yCount);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pRows->needed + i), yNeeded);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(pRows->reach + i), yReach);
        unsigned uiFar =
            static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(yLacking, yAll))));
        while (uiFar != 0) {
            const int iRow = i + __builtin_ctz(uiFar);
            uiFar &= uiFar - 1;
            if (iRow < iCount) pRows->reach[iRow] = FirstReach(pStart, iRow, pRows->needed[iRow], iCount);
        }
    }
}
#endif

// The walk of FindEvictionWindow over the rows. A start's window ends at
// its reach, or where the window before it ended when that lies further:
// the window never shrinks from its end. It covers the needed size unless
// it ends at the range's end short of it, which only the last window
// weighed can do: the scan stops at the first window that ends there.
// Windows are weighed from the summed costs.
ExaOffscreenBlock* CheapestWindowInRows(ExaOffscreenRows* pRows) {
    const int iCount = pRows->count;
    const INT32* pStart = pRows->start;
    const INT32* pReach = pRows->reach;
    const unsigned long long* pBefore = pRows->costBefore;
    int iEnd = 0, iBest = -1;
    unsigned long long ullBestCost = 0xFFFFFFFF;
    for (int i = 0; i < iCount; ++i) {
        const int iReach = pReach[i];
        if (iReach > iEnd) iEnd = iReach;
        const unsigned long long ullCost = pBefore[iEnd] - pBefore[i];
        if (iEnd == iCount) {
            const bool bCovers = iReach < iCount || pStart[iCount] - pStart[i] >= pRows->needed[i];
            if (bCovers && ullCost < ullBestCost) iBest = i;
            break;
        }
        // Selects: a better window turns up often early in the range.
        const bool bBetter = ullCost < ullBestCost;
        ullBestCost = bBetter ? ullCost : ullBestCost;
        iBest = bBetter ? i : iBest;
    }
    if (iBest < 0) return nullptr;
    pRows->hint = iBest;
    return pRows->block[iBest];
}

// The cheapest window as FindEvictionWindow chooses it, from the rows when
// they can be had and every sum fits their 32-bit arithmetic; else the walk.
ExaOffscreenBlock* ChooseEvictionWindow(ExaScreenPrivate* pExaScr, INT32 iSize, INT32 iAlign) {
    if (pExaScr->offscreenRows == nullptr) BuildRows(pExaScr);
    ExaOffscreenRows* pRows = pExaScr->offscreenRows;
    if (pRows == nullptr || pRows->count == 0 || pRows->start[0] < 0 || pRows->start[pRows->count] < pRows->start[0] ||
        static_cast<long long>(iSize) + iAlign - 1 > INT32_MAX)
        return FindEvictionWindow(pExaScr, iSize, iAlign);
    RefreshCosts(pExaScr, pRows);
    for (int k = 1; k <= kPad; ++k) pRows->start[pRows->count + k] = INT32_MAX;
    const CARD32 uiAlign = static_cast<CARD32>(iAlign);
    if ((uiAlign & (uiAlign - 1)) != 0) {
        FindReaches<false>(pRows, iSize, uiAlign);
    } else {
#if defined(__x86_64__)
        if (exaOffscreenVectorScan)
            FindReachesAvx2(pRows, iSize, uiAlign);
        else
#endif
            FindReaches<true>(pRows, iSize, uiAlign);
    }
    return CheapestWindowInRows(pRows);
}

void EvictBlock(ScreenPtr pScreen, ExaOffscreenBlock* pBlock) {
    if (pBlock->save != nullptr) pBlock->save(pScreen, pBlock);
}

}  // namespace

void* (*exaOffscreenRowsAlloc)(size_t uiBytes) = malloc;

#if defined(__x86_64__)
bool exaOffscreenVectorScan = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#else
bool exaOffscreenVectorScan = false;
#endif

Bool exaOffscreenSetup(ScreenPtr pScreen) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    ExaOffscreenBlock* pBlock = NewBlock();
    if (pBlock == nullptr) return FALSE;
    pBlock->baseOffset = pBlock->offset = static_cast<INT32>(pExaScr->info->offScreenBase);
    pBlock->size = static_cast<INT32>(pExaScr->info->memorySize - pExaScr->info->offScreenBase);
    pBlock->state = ExaOffscreenAvail;
    pBlock->prev = pBlock;
    pExaScr->info->offScreenAreas = pBlock;
    pExaScr->useCounter = 1;
    pExaScr->freeBlockCount = 1;
    pExaScr->offscreenFreeBytes = pBlock->size;
    pExaScr->offscreenFreeBound = pBlock->size;
    pExaScr->firstFree = pExaScr->lastFree = pBlock;
    // Without rows the scan walks the list.
    BuildRows(pExaScr);
    return TRUE;
}

// Frees the list at screen close: the surfaces go back to the driver; a
// pixmap still holding a block forgets it.
void exaOffscreenFini(ScreenPtr pScreen) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    ExaOffscreenBlock* pBlock = pExaScr->info->offScreenAreas;
    while (pBlock != nullptr) {
        ExaOffscreenBlock* pNext = pBlock->next;
        if (pBlock->state != ExaOffscreenAvail) {
            if (pExaScr->info->OffscreenFree != nullptr && pBlock->surfacePixmap != nullptr)
                pExaScr->info->OffscreenFree(pBlock->surfacePixmap);
            ExaPixmapPrivate* pExaPixmap = pBlock->pixmap != nullptr ? ExaGetPixmapPriv(pBlock->pixmap) : nullptr;
            if (pExaPixmap != nullptr && pExaPixmap->area == pBlock) {
                pExaPixmap->area = nullptr;
                pExaPixmap->fbAddress = nullptr;
            }
        }
        free(pBlock);
        pBlock = pNext;
    }
    pExaScr->info->offScreenAreas = nullptr;
    DropRows(pExaScr);
    pExaScr->freeBlockCount = 0;
    pExaScr->offscreenFreeBytes = 0;
    pExaScr->offscreenFreeBound = 0;
    pExaScr->firstFree = pExaScr->lastFree = nullptr;
}

ExaOffscreenBlock* exaOffscreenAlloc(ScreenPtr pScreen, int iSize, int iAlign, ExaOffscreenSaveProc pfnSave,
                                     PixmapPtr pPixmap) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    ExaDriverRec* pInfo = pExaScr->info;
    if (iAlign <= 0) iAlign = 1;
    if (iSize <= 0) return nullptr;
    if (static_cast<unsigned long>(iSize) > pInfo->memorySize - pInfo->offScreenBase) return nullptr;

    // First fit, over the free blocks in increasing offset. A request larger
    // than every free block fits none (the needed size is never below the
    // request): the walk would end empty, having added up every free block.
    ExaOffscreenBlock* pBlock = nullptr;
    const long long llFreeBytes = pExaScr->offscreenFreeBytes;
    if (iSize <= pExaScr->offscreenFreeBound) {
        INT32 iLargest = 0;
        for (pBlock = pExaScr->firstFree; pBlock != nullptr; pBlock = pBlock->nextFree) {
            if (NeededSize(pBlock, iSize, iAlign) <= pBlock->size) break;
            if (pBlock->size > iLargest) iLargest = pBlock->size;
        }
        if (pBlock == nullptr) pExaScr->offscreenFreeBound = iLargest;
    }

    // Enough free bytes in pieces: compact, at most once a second.
    if (pBlock == nullptr && llFreeBytes >= iSize) {
        const CARD32 uiNow = ExaNowMs();
        const INT32 iSince = static_cast<INT32>(uiNow - pExaScr->lastDefragmentTime);
        if (iSince > 1000 || iSince < -1000) {
            ExaOffscreenBlock* pLargest = ExaOffscreenDefragment(pScreen);
            pExaScr->lastDefragmentTime = uiNow;
            if (pLargest != nullptr && NeededSize(pLargest, iSize, iAlign) <= pLargest->size) pBlock = pLargest;
        }
    }

    INT32 iLoweredBound = -1;  // the bound once the evicted block is split
    // Evict the cheapest window; the merged block is measured again, so an
    // allocation never ends outside its block.
    if (pBlock == nullptr) {
        ExaOffscreenBlock* pWindow = ChooseEvictionWindow(pExaScr, iSize, iAlign);
        if (pWindow == nullptr) return nullptr;
        // The releases below only grow the chosen block; unless a save
        // callback released blocks of its own, every other free block stays
        // within the bound from before, and the bound can come down again
        // once the chosen block is split.
        const INT32 iBoundBefore = pExaScr->offscreenFreeBound;
        const CARD32 uiReleasesBefore = pExaScr->offscreenReleases;
        CARD32 uiOwnReleases = 0;
        pBlock = pWindow;
        if (pBlock->state != ExaOffscreenAvail) {
            EvictBlock(pScreen, pBlock);
            pBlock = exaOffscreenRelease(pScreen, pBlock);
            ++uiOwnReleases;
        }
        while (NeededSize(pBlock, iSize, iAlign) > pBlock->size) {
            ExaOffscreenBlock* pNext = pBlock->next;
            if (pNext == nullptr) return nullptr;
            EvictBlock(pScreen, pNext);
            pBlock = exaOffscreenRelease(pScreen, pNext);
            ++uiOwnReleases;
        }
        if (pExaScr->offscreenReleases - uiReleasesBefore == uiOwnReleases) {
            const INT32 iRest = pBlock->size - NeededSize(pBlock, iSize, iAlign);
            iLoweredBound = iBoundBefore > iRest ? iBoundBefore : iRest;
        }
    }

    // Split: the low part stays free.
    const INT32 iNeeded = NeededSize(pBlock, iSize, iAlign);
    if (iNeeded < pBlock->size) {
        ExaOffscreenBlock* pLow = NewBlock();
        if (pLow == nullptr) return nullptr;
        pLow->baseOffset = pLow->offset = pBlock->baseOffset;
        pLow->size = pBlock->size - iNeeded;
        pLow->state = ExaOffscreenAvail;
        LinkFree(pExaScr, pLow, pBlock);
        pLow->next = pBlock;
        pLow->prev = pBlock->prev;
        if (pBlock == pInfo->offScreenAreas) {
            pInfo->offScreenAreas = pLow;
        } else {
            pBlock->prev->next = pLow;
        }
        pBlock->prev = pLow;
        pBlock->baseOffset += pLow->size;
        pBlock->size = iNeeded;
        SplitRow(pExaScr, pLow, pBlock);
    } else {
        --pExaScr->freeBlockCount;
    }

    UnlinkFree(pExaScr, pBlock);
    pExaScr->offscreenFreeBytes -= pBlock->size;
    if (iLoweredBound >= 0) pExaScr->offscreenFreeBound = iLoweredBound;
    pBlock->state = ExaOffscreenRemovable;
    pBlock->pixmap = pPixmap;
    pBlock->save = pfnSave;
    pBlock->lastUse = pExaScr->useCounter++;
    pBlock->align = iAlign;
    pBlock->offset = (pBlock->baseOffset + iAlign - 1) / iAlign * iAlign;
    pBlock->evictionCost = 0;

    if (pInfo->OffscreenAlloc != nullptr) {
        if (pInfo->OffscreenAlloc(pPixmap, pPixmap->drawable.width, pPixmap->drawable.height, pPixmap->drawable.depth,
                                  static_cast<unsigned>(pBlock->offset)) == nullptr) {
            pBlock->surfacePixmap = nullptr;
            EvictBlock(pScreen, pBlock);
            exaOffscreenRelease(pScreen, pBlock);
            return nullptr;
        }
        pBlock->surfacePixmap = pPixmap;
    }
    return pBlock;
}

ExaOffscreenBlock* exaOffscreenRelease(ScreenPtr pScreen, ExaOffscreenBlock* pBlock) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    ExaDriverRec* pInfo = pExaScr->info;
    if (pInfo->OffscreenFree != nullptr && pBlock->surfacePixmap != nullptr) {
        pInfo->OffscreenFree(pBlock->surfacePixmap);
        pBlock->surfacePixmap = nullptr;
    }
    MarkFree(pBlock);
    pBlock->offset = pBlock->baseOffset;
    ++pExaScr->freeBlockCount;
    // Into the free list at its place: the nearest free block on either
    // side, or an end of the list without one, tells where.
    ExaOffscreenBlock* pAfter = pBlock->next;
    ExaOffscreenBlock* pBefore = pBlock == pInfo->offScreenAreas ? nullptr : pBlock->prev;
    for (;;) {
        if (pAfter == nullptr || pAfter->state == ExaOffscreenAvail) {
            LinkFree(pExaScr, pBlock, pAfter);
            break;
        }
        if (pBefore == nullptr) {
            LinkFree(pExaScr, pBlock, pExaScr->firstFree);
            break;
        }
        if (pBefore->state == ExaOffscreenAvail) {
            LinkFree(pExaScr, pBlock, pBefore->nextFree);
            break;
        }
        pAfter = pAfter->next;
        pBefore = pBefore == pInfo->offScreenAreas ? nullptr : pBefore->prev;
    }
    pExaScr->offscreenFreeBytes += pBlock->size;
    ++pExaScr->offscreenReleases;
    if (pBlock->next != nullptr && pBlock->next->state == ExaOffscreenAvail) MergeNext(pExaScr, pBlock);
    if (pBlock != pInfo->offScreenAreas && pBlock->prev->state == ExaOffscreenAvail) {
        pBlock = pBlock->prev;
        MergeNext(pExaScr, pBlock);
    }
    RaiseFreeBound(pExaScr, pBlock->size);
    return pBlock;
}

void exaOffscreenTouch(PixmapPtr pPixmap) {
    ExaPixmapPrivate* pExaPixmap = ExaGetPixmapPriv(pPixmap);
    if (pExaPixmap == nullptr || pExaPixmap->area == nullptr) return;
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pPixmap->drawable.pScreen);
    pExaPixmap->area->lastUse = pExaScr->useCounter++;
}

ExaOffscreenBlock* ExaOffscreenDefragment(ScreenPtr pScreen) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    ExaDriverRec* pInfo = pExaScr->info;
    PixmapPtr pTemp = pScreen->CreatePixmap(pScreen, 0, 0, 0, 0);
    if (pTemp == nullptr) return nullptr;
    ExaPixmapPrivate* pExaTemp = ExaGetPixmapPriv(pTemp);
    if (pExaTemp == nullptr) {
        pScreen->DestroyPixmap(pTemp);
        return nullptr;
    }
    pExaTemp->useGpuCopy = TRUE;

    ExaOffscreenBlock* pLargest = nullptr;
    INT32 iLargest = 0;
    ExaOffscreenBlock* pBlock = pInfo->offScreenAreas->prev;
    while (pBlock != pInfo->offScreenAreas) {
        ExaOffscreenBlock* pPrev = pBlock->prev;
        if (pBlock->state != ExaOffscreenAvail) {
            pBlock = pPrev;
            continue;
        }
        if (pPrev->state == ExaOffscreenAvail) {
            if (pBlock == pLargest) {
                pLargest = pPrev;
                iLargest += pPrev->size;
            }
            MergeNext(pExaScr, pPrev);
            pBlock = pPrev;
            continue;
        }
        if (pBlock->size > iLargest) {
            pLargest = pBlock;
            iLargest = pBlock->size;
        }
        PixmapPtr pSrc = pPrev->pixmap;
        ExaPixmapPrivate* pExaSrc = ExaGetPixmapPriv(pSrc);
        const INT32 iAlign = pPrev->align > 0 ? pPrev->align : 1;
        long long llDst =
            static_cast<long long>(pBlock->baseOffset) + pBlock->size - pPrev->size + pPrev->baseOffset - pPrev->offset;
        llDst -= llDst % iAlign;
        CARD8* pDstToken = pInfo->memoryBase + llDst;
        pExaTemp->fbAddress = pDstToken;
        // The pixmap block will start where the free block starts: only at
        // an offset of the pixmap's alignment (the board places surfaces there).
        if (pDstToken <= pExaSrc->fbAddress || pDstToken < pExaSrc->fbAddress + pPrev->size ||
            pBlock->offset % iAlign != 0) {
            pBlock = pPrev;
            continue;
        }
        const Bool bSavedGpu = pExaSrc->useGpuCopy;
        const int iSavedPitch = pSrc->devKind;
        pExaSrc->useGpuCopy = TRUE;
        pSrc->devKind = pExaSrc->fbPitch;
        pTemp->drawable.width = pSrc->drawable.width;
        pTemp->drawable.height = pSrc->drawable.height;
        pTemp->drawable.depth = pSrc->drawable.depth;
        pTemp->drawable.bitsPerPixel = pSrc->drawable.bitsPerPixel;
        pTemp->devKind = pSrc->devKind;
        if (pInfo->OffscreenAlloc != nullptr &&
            pInfo->OffscreenAlloc(pTemp, pSrc->drawable.width, pSrc->drawable.height, pSrc->drawable.depth,
                                  static_cast<unsigned>(pBlock->offset)) == nullptr) {
            pExaSrc->useGpuCopy = bSavedGpu;
            pSrc->devKind = iSavedPitch;
            pBlock = pPrev;
            continue;
        }
        if (!pInfo->PrepareCopy(pSrc, pTemp, -1, -1, GXcopy, FB_ALLONES)) {
            if (pInfo->OffscreenFree != nullptr) pInfo->OffscreenFree(pTemp);
            pExaSrc->useGpuCopy = bSavedGpu;
            pSrc->devKind = iSavedPitch;
            pBlock = pPrev;
            continue;
        }
        pInfo->Copy(pTemp, 0, 0, 0, 0, pSrc->drawable.width, pSrc->drawable.height);
        pInfo->DoneCopy(pTemp);
        exaMarkQueuedWork(pScreen);
        if (pInfo->OffscreenFree != nullptr) pInfo->OffscreenFree(pSrc);
        pExaSrc->driverPriv = pExaTemp->driverPriv;
        pExaTemp->driverPriv = nullptr;

        // The free block takes the pixmap block's old place; the pixmap block
        // starts where the free block started and runs to the next block.
        const INT32 iO = pBlock->offset;
        if (!(iO >= static_cast<INT32>(pInfo->offScreenBase) && static_cast<unsigned long>(iO) < pInfo->memorySize))
            FatalError("prev->offset >= pExaScr->info->offScreenBase && prev->offset < pExaScr->info->memorySize\n");
        // In the rows the two exchange records; the starts stay, as the
        // pixmap block starts at O, where the free block started.
        const int iRow = pExaScr->offscreenRows != nullptr ? RowOf(pExaScr, pBlock->baseOffset) : -1;
        if (iRow > 0) {
            ExaOffscreenRows* pRows = pExaScr->offscreenRows;
            pRows->block[iRow - 1] = pBlock;
            pRows->block[iRow] = pPrev;
        } else if (iRow == 0) {
            DropRows(pExaScr);
        }
        ExaOffscreenBlock* pNext = pBlock->next;
        ExaOffscreenBlock* pBefore = pPrev == pInfo->offScreenAreas ? nullptr : pPrev->prev;
        pBlock->baseOffset = pBlock->offset = pPrev->baseOffset;
        pPrev->baseOffset = pPrev->offset = iO;
        pPrev->size = (pNext != nullptr ? pNext->baseOffset : static_cast<INT32>(pInfo->memorySize)) - iO;
        pBlock->size = iO - pBlock->baseOffset;
        // Swap places: ... pBefore, pBlock (free), pPrev (pixmap), pNext ...
        ExaOffscreenBlock* pTail = pNext == nullptr ? pPrev : pInfo->offScreenAreas->prev;
        pBlock->next = pPrev;
        pPrev->prev = pBlock;
        pPrev->next = pNext;
        if (pNext != nullptr) pNext->prev = pPrev;
        if (pBefore != nullptr) {
            pBefore->next = pBlock;
            pBlock->prev = pBefore;
        } else {
            pInfo->offScreenAreas = pBlock;
        }
        pInfo->offScreenAreas->prev = pTail;
        pExaSrc->fbAddress = pInfo->memoryBase + iO;
        pExaSrc->useGpuCopy = bSavedGpu;
        pSrc->devKind = iSavedPitch;
    }

    pTemp->drawable.width = 0;
    pTemp->drawable.height = 0;
    pTemp->drawable.depth = 0;
    pTemp->drawable.bitsPerPixel = 0;
    pScreen->DestroyPixmap(pTemp);
    // Moves change the blocks' sizes by their alignment.
    MeasureFree(pExaScr);

    ExaOffscreenBlock* pHead = pInfo->offScreenAreas;
    if (pHead->state == ExaOffscreenAvail && pHead->size > iLargest) return pHead;
    return pLargest;
}

void exaSetFramebufferAccessScreen(ScreenPtr pScreen, Bool bEnable) {
    ExaScreenPrivate* pExaScr = ExaGetScreenPriv(pScreen);
    if (pExaScr == nullptr || (pExaScr->info->flags & EXA_HANDLES_PIXMAPS)) return;
    if (!bEnable) {
        if (pExaScr->fbAccessDisableDepth++ == 0) {
            for (;;) {
                ExaOffscreenBlock* pBlock = pExaScr->info->offScreenAreas;
                while (pBlock != nullptr && pBlock->state == ExaOffscreenAvail) pBlock = pBlock->next;
                if (pBlock == nullptr) break;
                exaPixmapEvictSave(pScreen, pBlock);
                exaOffscreenRelease(pScreen, pBlock);
            }
            pExaScr->offscreenSwappedOut = TRUE;
        }
    } else if (pExaScr->fbAccessDisableDepth > 0 && --pExaScr->fbAccessDisableDepth == 0) {
        pExaScr->offscreenSwappedOut = FALSE;
    }
}

void exaSetFramebufferAccess(int iScreenIndex, Bool bEnable) {
    ScrnInfoPtr pScrn = XdrvScrnOfIndex(iScreenIndex);
    if (pScrn != nullptr && XdrvScreenOf(pScrn) != nullptr) exaSetFramebufferAccessScreen(XdrvScreenOf(pScrn), bEnable);
}
