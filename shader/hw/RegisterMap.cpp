/*
 * Keeps a renumbering as two arrays that mirror each other under exchanges, slot to position and
 * position to slot. Init must succeed before a swap or move has an effect, since with a count of 0
 * every index is out of range. Ranges are handled one position at a time in ascending order, so
 * where two ranges overlap, later steps see the result of earlier ones.
 */
#include "shader/hw/RegisterMap.h"

#include "core/runtime/GlobalAllocator.h"

MBOOL RegisterMap::Init(MUINT32 n) {
    if (m_uiCount != 0 || m_puiForward != nullptr || g_poAllocator == nullptr || n == 0) {
        Free();
        return MFALSE;
    }
    m_puiForward = static_cast<MUINT32*>(g_poAllocator->Alloc(n * 4));
    m_puiInverse = static_cast<MUINT32*>(g_poAllocator->Alloc(n * 4));
    if (m_puiForward == nullptr || m_puiInverse == nullptr) {
        Free();
        return MFALSE;
    }
    // Set only once both arrays exist, because the count alone guards array access in the other
    // methods.
    m_uiCount = n;
    ResetIdentity();
    return MTRUE;
}

void RegisterMap::ResetIdentity() {
    for (MUINT32 i = 0; i < m_uiCount; ++i) m_puiForward[i] = m_puiInverse[i] = i;
}

void RegisterMap::Free() {
    if (g_poAllocator != nullptr) {
        g_poAllocator->Free(m_puiForward);
        g_poAllocator->Free(m_puiInverse);
    }
    m_puiForward = m_puiInverse = nullptr;
    m_uiCount = 0;
}

void RegisterMap::SwapOne(MUINT32 p, MUINT32 q) {
    if (p == q || p >= m_uiCount || q >= m_uiCount) return;
    const MUINT32 sp = m_puiInverse[p];
    const MUINT32 sq = m_puiInverse[q];
    if (sq == kEmpty || sp == kEmpty) {
        // One side holds nothing: the slot that exists moves over.
        const MUINT32 s = sq == kEmpty ? sp : sq;
        if (s == kEmpty || s >= m_uiCount) return;
        const MUINT32 to = sq == kEmpty ? q : p;
        m_puiForward[s] = to;
        m_puiInverse[to] = s;
        m_puiInverse[to == q ? p : q] = kEmpty;
        return;
    }
    if (sp >= m_uiCount || sq >= m_uiCount) return;
    // On an identity map, SwapOne(1, 3) leaves forward[1] = 3 and forward[3] = 1, and the inverse
    // likewise.
    const MUINT32 f = m_puiForward[sp];
    m_puiForward[sp] = m_puiForward[sq];
    m_puiForward[sq] = f;
    m_puiInverse[p] = sq;
    m_puiInverse[q] = sp;
}

void RegisterMap::Swap(MUINT32 a, MUINT32 b, bool companions, MUINT32 count) {
    if (a == b) return;
    for (MUINT32 i = 0; i < count; ++i) {
        const MUINT32 p = a + i;
        const MUINT32 q = b + i;
        SwapOne(p, q);
        // Swapping 1 and 3 also swaps 35 and 37; SwapOne ignores a companion beyond the count.
        if (companions && p <= 33 && q <= 33) SwapOne(CompanionOf(p), CompanionOf(q));
    }
}

void RegisterMap::MoveOne(MUINT32 a, MUINT32 b) {
    if (a >= m_uiCount || b >= m_uiCount) return;
    const MUINT32 s = m_puiInverse[a];
    if (s == kEmpty || s >= m_uiCount) return;
    // The inverse entry of b is not touched: it keeps naming the slot it held before.
    m_puiForward[s] = b;
    m_puiInverse[a] = kEmpty;
}

void RegisterMap::Move(MUINT32 a, MUINT32 b, bool pair32, MUINT32 count) {
    if (a == b) return;
    for (MUINT32 i = 0; i < count; ++i) {
        MoveOne(a + i, b + i);
        if (pair32 && a + i < 32 && b + i < 32) MoveOne(a + i + 32, b + i + 32);
    }
}
