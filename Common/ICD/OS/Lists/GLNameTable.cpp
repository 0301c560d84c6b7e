/*
 * Hands out display-list names, keeps their entries, and works out how many values or bytes a
 * command reads from client memory. GenRange takes names from the free ranges first and then above
 * the mark; DeleteRange gives them back and destroys their entries. Entries live in buckets picked
 * by the low ten bits of the name, apart from the free ranges, so a name can be handed out without
 * having an entry. Table operations call each other with the lock already held, so it has to be
 * recursive. The parameter and image functions use no table state.
 */
#include "Common/ICD/OS/Lists/GLNameTable.h"

#include <string.h>

// Deletes the list without giving back its contents, so DestroyAllEntries and DeleteName call
// ReleaseContents first.
void DisplayListEntry::Destroy(DisplayListEntry* e) {
    if (e == nullptr) return;
    delete e->poList;
    delete e;
}

// ---------------------------------------------------------------------------
// Free ranges: a sorted array

MUINT32 GLNameTable::LowerRange(MUINT32 uiName) const {
    // Binary search over [lo, hi). With ranges starting at 5, 20 and 40, name 20 gives 1, 21 gives
    // 2 and 41 gives 3, the count, which is where an append goes.
    MUINT32 lo = 0, hi = m_uiRanges;
    while (lo < hi) {
        const MUINT32 mid = lo + (hi - lo) / 2;
        if (m_poRanges[mid].uiFirst < uiName)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

bool GLNameTable::InsertRange(MUINT32 uiAt, Range oRange) {
    if (m_uiRanges == m_uiRangeCapacity) {
        const MUINT32 capacity = m_uiRangeCapacity != 0 ? 2 * m_uiRangeCapacity : 16;
        // Keeps the byte size, 8 per range, within 32 bits. On either failure the old array is
        // still in place, as it is freed only after the copy.
        if (capacity > 0x0FFFFFFFu) return false;
        Range* n = static_cast<Range*>(g_poAllocator->Alloc(capacity * sizeof(Range)));
        if (n == nullptr) return false;
        if (m_uiRanges != 0) memcpy(n, m_poRanges, m_uiRanges * sizeof(Range));
        g_poAllocator->Free(m_poRanges);
        m_poRanges = n;
        m_uiRangeCapacity = capacity;
    }
    memmove(m_poRanges + uiAt + 1, m_poRanges + uiAt, (m_uiRanges - uiAt) * sizeof(Range));
    m_poRanges[uiAt] = oRange;
    ++m_uiRanges;
    return true;
}

void GLNameTable::EraseRange(MUINT32 uiAt) {
    memmove(m_poRanges + uiAt, m_poRanges + uiAt + 1, (m_uiRanges - uiAt - 1) * sizeof(Range));
    --m_uiRanges;
}

bool GLNameTable::AddFreeRange(GLNameTable* t, MUINT32 uiFirst, MUINT32 uiLast) {
    MUINT32 at = t->LowerRange(uiFirst);
    if (at < t->m_uiRanges && t->m_poRanges[at].uiFirst == uiFirst) {
        if (uiLast > t->m_poRanges[at].uiLast) t->m_poRanges[at].uiLast = uiLast;
    } else {
        if (!t->InsertRange(at, Range{uiFirst, uiLast})) return false;
        if (t->m_uiRanges == 1) return true;
        // A predecessor that reaches this range takes it in.
        if (at > 0 && MUINT64(t->m_poRanges[at - 1].uiLast) + 1 >= uiFirst) {
            // Ranges {1, 3} and {10, 12} plus 4..9 become {1, 9} and {10, 12}; plus 4..10 they
            // become {1, 12}. The test above adds in 64 bits because a range may end at
            // 0xFFFFFFFF.
            Range& p = t->m_poRanges[at - 1];
            if (uiLast > p.uiLast) p.uiLast = uiLast;
            t->EraseRange(at);
            --at;
        }
    }
    // Followers that start within the range (not right after it) are absorbed.
    Range& c = t->m_poRanges[at];
    // The reference c stays valid through the loop, since EraseRange moves only what lies behind
    // it and never reallocates.
    while (at + 1 < t->m_uiRanges && t->m_poRanges[at + 1].uiFirst <= c.uiLast) {
        if (t->m_poRanges[at + 1].uiLast > c.uiLast) c.uiLast = t->m_poRanges[at + 1].uiLast;
        t->EraseRange(at + 1);
    }
    return true;
}

// ---------------------------------------------------------------------------
// The table

void GLNameTable::Init(GLNameTable* t) {
    InitializeCriticalSection(&t->m_oLock);
    // A failed allocation is not reported here. The entry operations test for null buckets and
    // give up, while names are still handed out from the ranges and the mark.
    t->m_poBuckets = static_cast<Bucket*>(g_poAllocator->Alloc(sizeof(Bucket) * kBuckets));
    if (t->m_poBuckets != nullptr)
        for (MUINT32 i = 0; i < kBuckets; ++i) new (&t->m_poBuckets[i]) Bucket();
    t->m_poRanges = nullptr;
    t->m_uiRanges = t->m_uiRangeCapacity = 0;
    // A mark of 0 makes 1 the first name handed out, which leaves 0 free to mean failure.
    t->m_uiMark = 0;
}

void GLNameTable::DestroyAllEntries(GLNameTable* t) {
    CriticalSectionGuard oLock(&t->m_oLock);
    if (t->m_poBuckets == nullptr) return;
    for (MUINT32 i = 0; i < kBuckets; ++i) {
        Bucket& b = t->m_poBuckets[i];
        for (Bucket::Node* n = b.First(); n != nullptr; n = b.Next(n)) {
            if (n->oValue != nullptr && n->oValue->poList != nullptr) n->oValue->poList->ReleaseContents();
            DisplayListEntry::Destroy(n->oValue);
            // The node stays with a null value, so Next can go on from it; IsName and DeleteName
            // take such a node for an unknown name.
            n->oValue = nullptr;
        }
    }
}

// DestroyAllEntries has let go of the lock by the time it returns, so the critical section can be
// deleted last. No other thread may still use the table.
void GLNameTable::Destroy(GLNameTable* t) {
    DestroyAllEntries(t);
    g_poAllocator->Free(t->m_poRanges);
    t->m_poRanges = nullptr;
    t->m_uiRanges = t->m_uiRangeCapacity = 0;
    if (t->m_poBuckets != nullptr) {
        for (MUINT32 i = kBuckets; i-- > 0;) t->m_poBuckets[i].~Bucket();
        g_poAllocator->Free(t->m_poBuckets);
        t->m_poBuckets = nullptr;
    }
    DeleteCriticalSection(&t->m_oLock);
}

bool GLNameTable::IsName(GLNameTable* t, MUINT32 uiName) {
    CriticalSectionGuard oLock(&t->m_oLock);
    if (t->m_poBuckets == nullptr) return false;
    Bucket::Node* n = t->m_poBuckets[uiName & (kBuckets - 1)].Find(uiName);
    // An entry alone does not make a name: Find creates empty ones, and only a list turns this
    // true.
    return n != nullptr && n->oValue != nullptr && n->oValue->poList != nullptr;
}

MUINT32 GLNameTable::GenRange(GLNameTable* t, MUINT32 n) {
    if (n == 0) return 0;
    CriticalSectionGuard oLock(&t->m_oLock);
    for (MUINT32 i = 0; i < t->m_uiRanges;) {
        const Range r = t->m_poRanges[i];
        if (MUINT64(r.uiLast) + 1 - r.uiFirst < n) {
            ++i;
            continue;
        }
        // Scan the range for n free names in a row; names in use split it.
        t->EraseRange(i);
        MUINT64 s = r.uiFirst;
        // Here s is the start of the current run of free names. A range can hold names in use
        // because MarkDefined leaves the ranges alone for names at or below the mark. For {5, 12}
        // with 7 in use and n = 3, {5, 6} goes back at 7, the run 8..10 is found, {11, 12} goes
        // back and 8 is returned. The 64-bit counter lets the loop end even when the range reaches
        // 0xFFFFFFFF.
        for (MUINT64 name = r.uiFirst; name <= r.uiLast; ++name) {
            if (IsName(t, static_cast<MUINT32>(name))) {
                if (name > s) AddFreeRange(t, static_cast<MUINT32>(s), static_cast<MUINT32>(name - 1));
                s = name + 1;
            } else if (name + 1 - s == n) {
                if (s + n <= r.uiLast) AddFreeRange(t, static_cast<MUINT32>(s + n), r.uiLast);
                if (s + n - 1 > t->m_uiMark) t->m_uiMark = static_cast<MUINT32>(s + n - 1);
                return static_cast<MUINT32>(s);
            }
        }
        if (s <= r.uiLast) AddFreeRange(t, static_cast<MUINT32>(s), r.uiLast);
        // Go on after the pieces of this range.
        i = r.uiLast == 0xFFFFFFFFu ? t->m_uiRanges : t->LowerRange(r.uiLast + 1);
    }
    // Above the mark.
    if (MUINT64(t->m_uiMark) + n + 1 > 0xFFFFFFFFull && MUINT64(t->m_uiMark) + n != 0xFFFFFFFFull) return 0;
    // The test above lets the mark reach 0xFFFFFFFF but not wrap: from 0xFFFFFFF0, n = 15 returns
    // 0xFFFFFFF1 and n = 16 returns 0.
    const MUINT32 first = t->m_uiMark + 1;
    t->m_uiMark += n;
    return first;
}

void GLNameTable::DeleteRange(GLNameTable* t, MUINT32 uiFirst, MUINT32 uiCount) {
    CriticalSectionGuard oLock(&t->m_oLock);
    if (uiFirst > t->m_uiMark || uiCount == 0) return;
    // Names above the mark are already free, so the range is cut there: with mark 10, 100 names
    // from 8 become 8..10.
    if (MUINT64(uiFirst) + uiCount - 1 > t->m_uiMark) uiCount = t->m_uiMark + 1 - uiFirst;
    const MUINT32 last = uiFirst + uiCount - 1;
    AddFreeRange(t, uiFirst, last);
    // A free range that reaches the mark is dropped and the mark lowered instead. With mark 10 and
    // {5, 7} free, deleting 8..10 first merges into {5, 10}, then leaves mark 4 and no such range.
    if (t->m_uiRanges != 0 && t->m_poRanges[t->m_uiRanges - 1].uiLast >= t->m_uiMark) {
        t->m_uiMark = t->m_poRanges[t->m_uiRanges - 1].uiFirst - 1;
        t->EraseRange(t->m_uiRanges - 1);
    }
    for (MUINT64 name = uiFirst; name <= last; ++name) DeleteName(t, static_cast<MUINT32>(name));
}

void GLNameTable::MarkDefined(GLNameTable* t, MUINT32 uiName) {
    CriticalSectionGuard oLock(&t->m_oLock);
    if (uiName <= t->m_uiMark) return;
    // The names skipped over become a free range: with mark 3, defining 7 frees 4..6, while
    // defining 4 leaves no gap.
    if (uiName - t->m_uiMark > 1) AddFreeRange(t, t->m_uiMark + 1, uiName - 1);
    t->m_uiMark = uiName;
}

DisplayListEntry* GLNameTable::FindOrCreate(GLNameTable* t, MUINT32 uiName, bool bCreateList) {
    CriticalSectionGuard oLock(&t->m_oLock);
    if (t->m_poBuckets == nullptr) return nullptr;
    Bucket& b = t->m_poBuckets[uiName & (kBuckets - 1)];
    Bucket::Node* n = b.Find(uiName);
    if (n == nullptr) {
        DisplayListEntry* e = MNew<DisplayListEntry>();
        if (e == nullptr) return nullptr;
        n = b.Insert(uiName, e);
        if (n == nullptr) {
            delete e;
            return nullptr;
        }
    }
    // Also fills an entry that Find created earlier without a list. If this allocation fails the
    // entry is returned all the same, so callers have to test poList.
    if (bCreateList && n->oValue != nullptr && n->oValue->poList == nullptr)
        n->oValue->poList = MNew<DisplayListObject>();
    return n->oValue;
}

DisplayListEntry* GLNameTable::Find(GLNameTable* t, MUINT32 uiName) {
    CriticalSectionGuard oLock(&t->m_oLock);
    if (t->m_poBuckets == nullptr) return nullptr;
    Bucket::Node* n = t->m_poBuckets[uiName & (kBuckets - 1)].Find(uiName);
    if (n != nullptr && n->oValue != nullptr) return n->oValue;
    return FindOrCreate(t, uiName, false);
}

// Removes the entry and its list only; the free ranges and the mark are left to DeleteRange.
// Unknown names are ignored.
void GLNameTable::DeleteName(GLNameTable* t, MUINT32 uiName) {
    CriticalSectionGuard oLock(&t->m_oLock);
    if (t->m_poBuckets == nullptr) return;
    Bucket& b = t->m_poBuckets[uiName & (kBuckets - 1)];
    Bucket::Node* n = b.Find(uiName);
    if (n == nullptr || n->oValue == nullptr) return;
    if (n->oValue->poList != nullptr) n->oValue->poList->ReleaseContents();
    DisplayListEntry::Destroy(n->oValue);
    b.Erase(n);
}

bool GLNameTable::AliasName(GLNameTable* t, MUINT32 uiFirst, MUINT32 uiSecond) {
    CriticalSectionGuard oLock(&t->m_oLock);
    if (t->m_poBuckets == nullptr) return false;
    DisplayListEntry* e = Find(t, uiFirst);
    Bucket& b = t->m_poBuckets[uiSecond & (kBuckets - 1)];
    // A second name that already has an entry, even an empty one, is refused and keeps it.
    if (e == nullptr || b.Find(uiSecond) != nullptr) return false;
    return b.Insert(uiSecond, e) != nullptr;
}

// ---------------------------------------------------------------------------
// Parameter value counts

namespace {

struct ParamRow {
    MUINT16 uiFirst, uiLast;
    MUINT8 uiCount;
};

// Enumerant ranges (inclusive) and their value counts; every other enumerant passes 1.
constexpr ParamRow kParamCounts[] = {
    {0x0B00, 0x0B00, 4}, {0x0B02, 0x0B02, 3}, {0x0B04, 0x0B04, 4},  {0x0B06, 0x0B07, 4},  {0x0B12, 0x0B12, 2},
    {0x0B22, 0x0B22, 2}, {0x0B40, 0x0B40, 2}, {0x0B53, 0x0B53, 4},  {0x0B66, 0x0B66, 4},  {0x0B70, 0x0B70, 2},
    {0x0B80, 0x0B80, 4}, {0x0BA2, 0x0BA2, 4}, {0x0BA6, 0x0BA8, 16}, {0x0C10, 0x0C10, 4},  {0x0C22, 0x0C23, 4},
    {0x0D3A, 0x0D3A, 2}, {0x0DD0, 0x0DD0, 2}, {0x0DD3, 0x0DD3, 2},  {0x1004, 0x1004, 4},  {0x1200, 0x1203, 4},
    {0x1204, 0x1204, 3}, {0x1600, 0x1600, 4}, {0x1602, 0x1602, 4},  {0x1603, 0x1603, 3},  {0x1900, 0x1900, 3},
    {0x2201, 0x2201, 4}, {0x2501, 0x2502, 4}, {0x8005, 0x8005, 4},  {0x80B1, 0x80B1, 16}, {0x8129, 0x8129, 3},
    {0x846D, 0x846E, 2}, {0x852A, 0x852B, 4}, {0x88C0, 0x88C7, 16},
};

}  // namespace

// Enumerants between rows fall back to 1: 0x1203 gives 4, 0x1204 gives 3 and 0x1205 gives 1.
MUINT32 ParamValueCount(const MUINT32& e) {
    for (const ParamRow& r : kParamCounts)
        if (e >= r.uiFirst && e <= r.uiLast) return r.uiCount;
    return 1;
}

// ---------------------------------------------------------------------------
// Client image sizes

namespace {

constexpr MUINT32 kColorIndex = 0x1900, kBitmap = 0x1A00, kByte = 0x1400;

MUINT64 CeilDiv(MUINT64 a, MUINT64 b) { return (a + b - 1) / b; }

// The settings of a size: false for negative values.
struct UnpackTerms {
    // Image size w, h, d; l pixels to a row in memory; k skipped pixels; c components; s bytes to
    // an element; a the alignment. With a row length set, l takes it and k is 0; otherwise l is
    // the width.
    MUINT64 w, h, d, l, k, c, s, a;
    const PixelStoreUnpack* p;
};

// Fails also on missing pointers and on an alignment that is not positive, since the sizes divide
// by it. Without bThreeD the depth pointer is not needed and the depth is 1.
bool Terms(const ImageDesc& i, bool bThreeD, UnpackTerms* o) {
    const PixelStoreUnpack* p = i.ppoStore != nullptr ? *i.ppoStore : nullptr;
    if (p == nullptr || i.piWidth == nullptr || i.piHeight == nullptr || (bThreeD && i.piDepth == nullptr))
        return false;
    const MINT32 w = *i.piWidth, h = *i.piHeight, d = bThreeD ? *i.piDepth : 1;
    if (w < 0 || h < 0 || d < 0 || p->iRowLength < 0 || p->iSkipPixels < 0 || p->iSkipRows < 0 || p->iImageHeight < 0 ||
        p->iSkipImages < 0 || p->iAlignment <= 0)
        return false;
    o->w = MUINT64(w), o->h = MUINT64(h), o->d = MUINT64(d);
    o->l = p->iRowLength != 0 ? MUINT64(p->iRowLength) : o->w;
    o->k = p->iRowLength != 0 ? 0 : MUINT64(p->iSkipPixels);
    o->c = i.GetComponentCount();
    o->s = i.GetElementSize();
    o->a = MUINT64(p->iAlignment);
    o->p = p;
    return true;
}

MUINT32 Narrow(MUINT64 v) { return v > 0xFFFFFFFFull ? 0 : static_cast<MUINT32>(v); }

}  // namespace

MUINT32 GLTypeElementSize(MUINT32 t) {
    switch (t) {
    case 0x140A: return 8;
    case 0x1404:
    case 0x1405:
    case 0x1406:
    case 0x1409:
    case 0x8035:
    case 0x8036:
    case 0x8367:
    case 0x8368: return 4;
    case 0x1408: return 3;
    case 0x1402:
    case 0x1403:
    case 0x1407:
    case 0x8033:
    case 0x8034:
    case 0x8363:
    case 0x8364:
    case 0x8365:
    case 0x8366: return 2;
    default: return 1;
    }
}

// Only the pointers are kept and the values are read at each size call, so the command's variables
// must outlive the descriptor.
void ImageDesc::Set(const MINT32* w, const MUINT32* f, const MUINT32* t, const PixelStoreUnpack* const* s) {
    piWidth = w, puiFormat = f, puiType = t, ppoStore = s;
}

void ImageDesc::Init(const MINT32* w, const MINT32* h, const MUINT32* f, const MUINT32* t,
                     const PixelStoreUnpack* const* s) {
    Set(w, f, t, s);
    piHeight = h;
}

void ImageDesc::InitWithDepthWord(const MINT32* w, const MINT32* h, const MINT32* d, const MUINT32* f, const MUINT32* t,
                                  const PixelStoreUnpack* const* s) {
    Init(w, h, f, t, s);
    piDepth = d;
}

// The descriptor points into itself here, so a copy of it would still read the original's format
// and type.
void ImageDesc::InitBitmap(const MINT32* w, const MINT32* h, const PixelStoreUnpack* const* s) {
    uiOwnFormat = kColorIndex;
    uiOwnType = kBitmap;
    Init(w, h, &uiOwnFormat, &uiOwnType, s);
}

MUINT32 ImageDesc::GetComponentCount() const {
    switch (puiFormat != nullptr ? *puiFormat : 0) {
    case 0x1908:
    case 0x80E1: return 4;
    case 0x1907:
    case 0x80E0: return 3;
    case 0x190A: return 2;
    case 0x1900:
    case 0x1901:
    case 0x1902:
    case 0x1903:
    case 0x1904:
    case 0x1905:
    case 0x1906:
    case 0x1909: return 1;
    default: return 0;
    }
}

MUINT32 ImageDesc::GetElementSize() const {
    const MUINT32 t = puiType != nullptr ? *puiType : 0;
    return GLTypeElementSize(t == kBitmap ? kByte : t);
}

MUINT32 ImageDesc::GetUnpackSize() const {
    UnpackTerms v;
    if (!Terms(*this, false, &v)) return 0;
    const MUINT64 r = MUINT64(v.p->iSkipRows) + v.h;
    if (*puiType == kBitmap) {
        // Rows of bits are padded to the alignment: 10 one-component pixels at alignment 4 take 32
        // bits, so 3 rows take 96 bits or 12 bytes.
        const MUINT64 row = 8 * v.a * CeilDiv(v.c * v.l, 8 * v.a);
        const MUINT64 bits = r * row + v.c * v.k;
        return Narrow(bits / 8 + (bits % 8 != 0 ? 1 : 0));
    }
    // The stride is counted in elements, so padding needs an element size that divides the
    // alignment; 3-byte elements get none. Three pixels of 3 one-byte components at alignment 4
    // give 4 * 3 = 12 elements, and the last row counts its padding too.
    const bool aligned = (v.s == 1 || v.s == 2 || v.s == 4 || v.s == 8) && v.s < v.a;
    const MUINT64 stride = aligned ? (v.a / v.s) * CeilDiv(v.l * v.s * v.c, v.a) : v.c * v.l;
    return Narrow(r * v.s * stride + v.s * v.k * v.c);
}

MUINT32 ImageDesc::GetUnpackSize3D() const {
    UnpackTerms v;
    if (!Terms(*this, true, &v)) return 0;
    const MUINT64 h = v.p->iImageHeight != 0 ? MUINT64(v.p->iImageHeight) : v.h;
    const MUINT64 j = v.p->iImageHeight != 0 ? 0 : MUINT64(v.p->iSkipRows) * v.l;
    const MUINT64 m = MUINT64(v.p->iSkipImages) + v.d;
    if (*puiType == kBitmap) {
        const MUINT64 bits = j + v.k + m * 8 * v.a * CeilDiv(v.l * h * v.c, 8 * v.a);
        return Narrow(bits / 8 + (bits % 8 != 0 ? 1 : 0));
    }
    const MUINT64 stride = v.s < v.a ? (v.a / v.s) * CeilDiv(v.l * h * v.s * v.c, v.a) : v.l * h * v.c;
    return Narrow((j + v.k + stride * m) * v.s);
}

// Measures one row from its start to the last pixel, ignoring alignment and row length: 2 skipped
// and 5 wanted pixels of 4 one-byte components give 28 bytes, and 7 one-component bitmap pixels
// round up to 1 byte.
MUINT32 ImageDesc::GetRowByteSize() const {
    const PixelStoreUnpack* p = ppoStore != nullptr ? *ppoStore : nullptr;
    if (p == nullptr || piWidth == nullptr || *piWidth < 0 || p->iSkipPixels < 0) return 0;
    const MUINT64 n = MUINT64(p->iSkipPixels) + MUINT64(*piWidth);
    const MUINT64 c = GetComponentCount();
    if (puiType != nullptr && *puiType == kBitmap) return Narrow(CeilDiv(c * n, 8));
    return Narrow(GetElementSize() * c * n);
}
