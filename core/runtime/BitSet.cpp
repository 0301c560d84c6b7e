// The bit set.
#include "core/runtime/BitSet.h"

#include "core/runtime/FixedPoint.h"
#include "core/runtime/GlobalAllocator.h"

namespace {

// Count of trailing zeros by lookup: the lowest set bit w & -w of a word is a
// power of two 2^k, and the residues 2^k mod 37 are distinct for k = 0..31,
// so entry (2^k mod 37) holds k. Entry 0 (no bit set) holds 32; the four
// residues that no power of two reaches hold 0.
struct CtzTable {
    MUINT8 entries[37];
};

constexpr CtzTable MakeCtzTable() {
    CtzTable t{};
    t.entries[0] = 32;
    for (MUINT32 k = 0; k < 32; ++k) t.entries[(1ull << k) % 37] = static_cast<MUINT8>(k);
    return t;
}

constexpr CtzTable kCtz = MakeCtzTable();
static_assert(sizeof(kCtz.entries) == 37);
static_assert(kCtz.entries[0] == 32 && kCtz.entries[1] == 0 && kCtz.entries[2] == 1 &&
              kCtz.entries[(1ull << 31) % 37] == 31);

constexpr MUINT32 LowestBit(MUINT32 w) { return w & (0u - w); }
// Index of the lowest set bit of w, 32 or more when w is 0.
constexpr MUINT32 LowestIndex(MUINT32 w) { return kCtz.entries[LowestBit(w) % 37]; }
static_assert(LowestIndex(0x80000000u) == 31 && LowestIndex(0x28) == 3 && LowestIndex(0) == 32);

MUINT32* AllocWords(MUINT32 nWords) {
    if (g_poAllocator == nullptr) return nullptr;
    return static_cast<MUINT32*>(g_poAllocator->Alloc(nWords * sizeof(MUINT32)));
}

void FreeWords(MUINT32* puiWords) {
    if (puiWords != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(puiWords);
}

}  // namespace

// ---------------------------------------------------------------------------
// Storage

BitSet::BitSet(MUINT32 nBits, MUINT32* puiStorage) { Resize(nBits, puiStorage); }

BitSet::BitSet(const BitSet& other) { Assign(other); }

BitSet::BitSet(BitSet&& other)
    : m_puiWords(other.m_puiWords), m_usWordCount(other.m_usWordCount), m_usBitCount(other.m_usBitCount) {
    other.Release();
}

BitSet::~BitSet() { Free(); }

MBOOL BitSet::InitWords(MUINT32 nBits, MUINT32 nInitial, const MUINT32* puiWords, MUINT32 nGiven) {
    if (nBits == 0) return MTRUE;
    if (!Resize(nBits)) return MFALSE;
    // Word 0 is always written; the count of words taken never goes past
    // the set or past the words actually given.
    MUINT32 n = nInitial < m_usWordCount ? nInitial : m_usWordCount;
    if (n > nGiven) n = nGiven;
    if (n == 0) n = 1;
    for (MUINT32 i = 0; i < n; ++i) m_puiWords[i] = puiWords[i];
    return MTRUE;
}

void BitSet::Free() {
    FreeWords(m_puiWords);
    Release();
}

void BitSet::Release() {
    m_puiWords = nullptr;
    m_usWordCount = 0;
    m_usBitCount = 0;
}

MBOOL BitSet::Adopt(BitSet& other) {
    if (&other == this) return MTRUE;
    MUINT32* puiWords = other.m_puiWords;
    const MUINT32 nBits = other.m_usBitCount;
    other.Release();
    Free();
    Resize(nBits, puiWords);
    return MTRUE;
}

MBOOL BitSet::Resize(MUINT32 nBits, MUINT32* puiStorage) {
    const MUINT32 nWords = nBits > kMaxBits ? 0 : RoundUpTo32(nBits) / 32;
    if (m_puiWords != nullptr) {
        if (puiStorage == nullptr && nBits <= kMaxBits && nWords == m_usWordCount) {
            ClearAll();
            return MTRUE;
        }
        Free();
    }
    if (nBits == 0) return MTRUE;
    if (nBits > kMaxBits) return MFALSE;  // beyond what the 16-bit capacity holds
    if (puiStorage == nullptr) {
        puiStorage = AllocWords(nWords);
        if (puiStorage == nullptr) return MFALSE;
        for (MUINT32 i = 0; i < nWords; ++i) puiStorage[i] = 0;
    }
    m_puiWords = puiStorage;
    m_usWordCount = static_cast<MUINT16>(nWords);
    m_usBitCount = static_cast<MUINT16>(nWords * 32);
    return MTRUE;
}

MBOOL BitSet::Grow(MUINT32 nBits) {
    if (m_usBitCount >= nBits) return MTRUE;
    if (nBits > kMaxBits) return MFALSE;
    BitSet old;
    old.Adopt(*this);
    if (!Resize(nBits)) {
        Adopt(old);
        return MFALSE;
    }
    *this = old;
    return MTRUE;
}

MBOOL BitSet::Assign(const BitSet& other) {
    if (&other == this) return MTRUE;
    Free();
    if (other.m_puiWords == nullptr) return MTRUE;
    MUINT32* puiWords = AllocWords(other.m_usWordCount);
    if (puiWords == nullptr) return MFALSE;
    for (MUINT32 i = 0; i < other.m_usWordCount; ++i) puiWords[i] = other.m_puiWords[i];
    m_puiWords = puiWords;
    m_usWordCount = other.m_usWordCount;
    m_usBitCount = other.m_usBitCount;
    return MTRUE;
}

BitSet& BitSet::operator=(const BitSet& other) {
    if (&other == this) return *this;
    if (m_puiWords == nullptr) {
        Assign(other);
        return *this;
    }
    const MUINT32 common = CommonWords(other);
    for (MUINT32 i = 0; i < common; ++i) m_puiWords[i] = other.m_puiWords[i];
    for (MUINT32 i = common; i < m_usWordCount; ++i) m_puiWords[i] = 0;
    return *this;
}

void BitSet::CopyFrom(const BitSet& other) {
    if (other.m_puiWords != nullptr) *this = other;
}

void BitSet::CopyTo(BitSet& other) const {
    if (m_puiWords == nullptr) {
        other.Free();
        return;
    }
    other = *this;  // a deep copy when other has no storage
}

MBOOL BitSet::SetWord(MUINT32 i, const MUINT32* puiValue) {
    if (i >= m_usWordCount || puiValue == nullptr) return MFALSE;
    m_puiWords[i] = *puiValue;
    return MTRUE;
}

MBOOL BitSet::GetByte(MUINT32 i, MUINT8& out) const {
    if (i >= m_usBitCount / 8u) return MFALSE;
    out = static_cast<MUINT8>(m_puiWords[i / 4] >> ((i % 4) * 8));
    return MTRUE;
}

// ---------------------------------------------------------------------------
// Bits and searches

void BitSet::SetBit(MUINT32 index) {
    if (index < m_usBitCount) m_puiWords[index / 32] |= 1u << (index % 32);
}

void BitSet::ClearBit(MUINT32 index) {
    if (index < m_usBitCount) m_puiWords[index / 32] &= ~(1u << (index % 32));
}

MBOOL BitSet::TestBit(MUINT32 index) const {
    if (index >= m_usBitCount) return MFALSE;
    return (m_puiWords[index / 32] >> (index % 32)) & 1u;
}

void BitSet::ClearAll() {
    for (MUINT32 i = 0; i < m_usWordCount; ++i) m_puiWords[i] = 0;
}

MBOOL BitSet::IsEmpty() const {
    for (MUINT32 i = 0; i < m_usWordCount; ++i) {
        if (m_puiWords[i] != 0) return MFALSE;
    }
    return MTRUE;
}

MUINT32 BitSet::CountSet() const {
    MUINT32 n = 0;
    for (MUINT32 i = 0; i < m_usWordCount; ++i) n += PopCount(m_puiWords[i]);
    return n;
}

MBOOL BitSet::FindFirst(MUINT32& out) const {
    for (MUINT32 i = 0; i < m_usWordCount; ++i) {
        const MUINT32 bit = LowestIndex(m_puiWords[i]);
        if (bit < 32) {
            out = i * 32 + bit;
            return MTRUE;
        }
    }
    return MFALSE;
}

MBOOL BitSet::FindNext(MUINT32 after, MUINT32& out) const {
    const MUINT32 start = after + 1;  // 0xFFFFFFFF wraps to bit 0
    if (start >= m_usBitCount) return MFALSE;
    MUINT32 i = start / 32;
    MUINT32 w = m_puiWords[i] & (0xFFFFFFFFu << (start % 32));
    for (;;) {
        const MUINT32 bit = LowestIndex(w);
        if (bit < 32) {
            out = i * 32 + bit;
            return MTRUE;
        }
        if (++i >= m_usWordCount) return MFALSE;
        w = m_puiWords[i];
    }
}

MBOOL BitSet::FindNth(MUINT32 n, MUINT32& out) const {
    if (n >= m_usBitCount) return MFALSE;
    for (MUINT32 i = 0; i < m_usWordCount; ++i) {
        const MUINT32 c = PopCount(m_puiWords[i]);
        if (c <= n) {
            n -= c;
            continue;
        }
        out = i * 32 + PopCount(NthLowestSetBit(n, m_puiWords[i]) - 1);
        return MTRUE;
    }
    return MFALSE;
}

MBOOL BitSet::FindFirstInWords(MUINT32& out, MUINT32& wordIndex) const {
    for (MUINT32 i = wordIndex; i < m_usWordCount; ++i) {
        const MUINT32 bit = PopCount(LowestBit(m_puiWords[i]) - 1);  // 32 for an empty word
        if (bit < 32) {
            out = i * 32 + bit;
            wordIndex = i;
            return MTRUE;
        }
    }
    wordIndex = m_usWordCount;
    return MFALSE;
}

MBOOL BitSet::OnlyBitOf(MUINT32 wordIndex, MUINT32 bit, BitSet& out) const {
    out.m_puiWords[wordIndex] = bit;  // out was cleared by the caller
    return MTRUE;
}

MBOOL BitSet::LowestBitOnly(BitSet& out) const {
    MUINT32 wordIndex = 0;
    return LowestBitOnlyFrom(out, wordIndex);
}

MBOOL BitSet::LowestBitOnlyFrom(BitSet& out, MUINT32& wordIndex) const {
    out.ClearAll();
    const MUINT32 common = CommonWords(out);
    for (MUINT32 i = wordIndex; i < common; ++i) {
        if (m_puiWords[i] != 0) {
            wordIndex = i;
            return OnlyBitOf(i, LowestBit(m_puiWords[i]), out);
        }
    }
    wordIndex = m_usWordCount;
    return MFALSE;
}

MBOOL BitSet::NthBitOnly(MUINT32 n, BitSet& out) const {
    out.ClearAll();
    const MUINT32 common = CommonWords(out);
    for (MUINT32 i = 0; i < common; ++i) {
        const MUINT32 c = PopCount(m_puiWords[i]);
        if (c <= n) {
            n -= c;
            continue;
        }
        return OnlyBitOf(i, NthLowestSetBit(n, m_puiWords[i]), out);
    }
    return MFALSE;
}

// ---------------------------------------------------------------------------
// Set algebra

BitSet& BitSet::operator|=(const BitSet& other) {
    const MUINT32 common = CommonWords(other);
    for (MUINT32 i = 0; i < common; ++i) m_puiWords[i] |= other.m_puiWords[i];
    return *this;
}

BitSet& BitSet::operator^=(const BitSet& other) {
    const MUINT32 common = CommonWords(other);
    for (MUINT32 i = 0; i < common; ++i) m_puiWords[i] ^= other.m_puiWords[i];
    return *this;
}

BitSet& BitSet::operator&=(const BitSet& other) {
    const MUINT32 common = CommonWords(other);
    for (MUINT32 i = 0; i < common; ++i) m_puiWords[i] &= other.m_puiWords[i];
    for (MUINT32 i = common; i < m_usWordCount; ++i) m_puiWords[i] = 0;
    return *this;
}

BitSet& BitSet::Remove(const BitSet& other) {
    const MUINT32 common = CommonWords(other);
    for (MUINT32 i = 0; i < common; ++i) m_puiWords[i] &= ~other.m_puiWords[i];
    return *this;
}

MBOOL BitSet::Intersects(const BitSet& other) const {
    const MUINT32 common = CommonWords(other);
    for (MUINT32 i = 0; i < common; ++i) {
        if (m_puiWords[i] & other.m_puiWords[i]) return MTRUE;
    }
    return MFALSE;
}

MBOOL BitSet::IsSubsetOf(const BitSet& other) const {
    const MUINT32 common = CommonWords(other);
    for (MUINT32 i = 0; i < common; ++i) {
        if (m_puiWords[i] & ~other.m_puiWords[i]) return MFALSE;
    }
    for (MUINT32 i = common; i < m_usWordCount; ++i) {
        if (m_puiWords[i] != 0) return MFALSE;
    }
    return MTRUE;
}

MBOOL BitSet::Equals(const BitSet& other) const {
    const MUINT32 common = CommonWords(other);
    for (MUINT32 i = 0; i < common; ++i) {
        if (m_puiWords[i] != other.m_puiWords[i]) return MFALSE;
    }
    for (MUINT32 i = common; i < m_usWordCount; ++i) {
        if (m_puiWords[i] != 0) return MFALSE;
    }
    for (MUINT32 i = common; i < other.m_usWordCount; ++i) {
        if (other.m_puiWords[i] != 0) return MFALSE;
    }
    return MTRUE;
}

BitSet& BitSet::operator>>=(MUINT32 n) {
    if (n >= m_usBitCount) {
        ClearAll();
        return *this;
    }
    const MUINT32 count = m_usWordCount, w = n / 32, s = n % 32;
    for (MUINT32 i = 0; i + w < count; ++i) {
        const MUINT32 src = i + w;
        MUINT32 v = m_puiWords[src] >> s;
        if (s != 0 && src + 1 < count) v |= m_puiWords[src + 1] << (32 - s);
        m_puiWords[i] = v;
    }
    for (MUINT32 i = count - w; i < count; ++i) m_puiWords[i] = 0;
    return *this;
}

BitSet& BitSet::operator<<=(MUINT32 n) {
    if (n >= m_usBitCount) {
        ClearAll();
        return *this;
    }
    const MUINT32 count = m_usWordCount, w = n / 32, s = n % 32;
    for (MUINT32 i = count; i-- > w;) {
        const MUINT32 src = i - w;
        MUINT32 v = m_puiWords[src] << s;
        if (s != 0 && src >= 1) v |= m_puiWords[src - 1] >> (32 - s);
        m_puiWords[i] = v;
    }
    for (MUINT32 i = 0; i < w; ++i) m_puiWords[i] = 0;
    return *this;
}

BitSet operator|(const BitSet& a, const BitSet& b) {
    BitSet r(a);
    r |= b;
    return r;
}

BitSet operator^(const BitSet& a, const BitSet& b) {
    BitSet r(a);
    r ^= b;
    return r;
}

BitSet operator-(const BitSet& a, const BitSet& b) {
    BitSet r(a);
    r.Remove(b);
    return r;
}

BitSet operator&(const BitSet& a, const BitSet& b) {
    BitSet r(a);
    r &= b;
    return r;
}

BitSet operator>>(const BitSet& a, MUINT32 n) {
    BitSet r(a);
    r >>= n;
    return r;
}

BitSet operator<<(const BitSet& a, MUINT32 n) {
    BitSet r(a);
    r <<= n;
    return r;
}

BitSet BitSet::operator~() const {
    BitSet r(*this);
    for (MUINT32 i = 0; i < r.m_usWordCount; ++i) r.m_puiWords[i] = ~r.m_puiWords[i];
    return r;
}
