// A growable set of bit flags in 32-bit words from the global allocator.
//
// Bit i lives in word i / 32 at bit position i % 32. The capacity is always a
// whole number of words (a request for n bits is rounded up to a multiple of
// 32) and at most kMaxBits. Indexes at or above the capacity are ignored by
// the setters and read as 0. Allocation failure is the only failure: the
// operations that allocate answer false and leave a set that reads as empty,
// and the operators that build a new set return one without storage.
//
// Word-wise operations between two sets touch the words both have (the
// common words); the words only the longer one has are its extra words.
#pragma once

#include "core/runtime/MTypes.h"

// (n + 31) rounded down to a multiple of 32.
constexpr MUINT32 RoundUpTo32(MUINT32 n) { return (n + 31) & ~31u; }
static_assert(RoundUpTo32(33) == 64 && RoundUpTo32(32) == 32 && RoundUpTo32(0) == 0);

class BitSet {
public:
    // The capacity is kept in 16 bits: at most 2047 words.
    static constexpr MUINT32 kMaxBits = 65504;
    static_assert(RoundUpTo32(kMaxBits) / 32 == 2047);

    BitSet() = default;
    // Storage for nBits, all zero, then word 0 = first and words 1 up to
    // nInitial - 1 (as far as the set reaches) from further, in order.
    // Without storage when nBits is 0, too large, or the allocation fails.
    template <class... Words>
    BitSet(MUINT32 nBits, MUINT32 nInitial, MUINT32 first, Words... further) {
        const MUINT32 words[] = {first, static_cast<MUINT32>(further)...};
        InitWords(nBits, nInitial, words, 1 + sizeof...(further));
    }
    // Takes storage of another set (as Adopt passes it), or allocates zeroed
    // storage when it is null.
    BitSet(MUINT32 nBits, MUINT32* puiStorage);
    BitSet(const BitSet& other);  // deep copy
    BitSet(BitSet&& other);       // takes other's storage
    ~BitSet();

    // Frees the storage, then builds the set as the constructor above does;
    // false only when the allocation fails.
    template <class... Words>
    MBOOL Reset(MUINT32 nBits, MUINT32 nInitial, MUINT32 first, Words... further) {
        Free();
        const MUINT32 words[] = {first, static_cast<MUINT32>(further)...};
        return InitWords(nBits, nInitial, words, 1 + sizeof...(further));
    }

    // Gives the storage back to the allocator; the set is then empty.
    void Free();
    // Forgets the storage without freeing it (it has gone to another owner).
    void Release();
    // Frees this set's storage and takes over other's, which is released.
    MBOOL Adopt(BitSet& other);
    // Sets the capacity for nBits: clears the words when it does not change,
    // else takes puiStorage as the words (without clearing them) or allocates
    // zeroed ones. False, with the set empty, when the allocation fails or
    // nBits is above kMaxBits.
    MBOOL Resize(MUINT32 nBits, MUINT32* puiStorage = nullptr);
    // Enlarges to at least nBits keeping every bit; false, with the old
    // storage and values kept, when the allocation fails.
    MBOOL Grow(MUINT32 nBits);
    // Deep copy; false only when the allocation fails (the set is then empty).
    MBOOL Assign(const BitSet& other);
    // Copies values into the existing storage: common words are copied, this
    // set's extra words become 0. A set without storage gets a deep copy.
    BitSet& operator=(const BitSet& other);
    // As operator=, but nothing changes when other has no storage.
    void CopyFrom(const BitSet& other);
    // Copies this set's values into other's storage (other's extra words
    // become 0); a deep copy when other has none; frees other when this set
    // has none.
    void CopyTo(BitSet& other) const;

    MBOOL HasStorage() const { return m_puiWords != nullptr ? MTRUE : MFALSE; }
    MUINT32 BitCount() const { return m_usBitCount; }
    MUINT32 WordCount() const { return m_usWordCount; }
    // Address of word i; null when the set has no word i.
    MUINT32* WordAt(MUINT32 i) const { return i < m_usWordCount ? &m_puiWords[i] : nullptr; }
    // Word i = *puiValue; false (and nothing written) when there is no word i.
    MBOOL SetWord(MUINT32 i, const MUINT32* puiValue);
    // Byte i of the words' little-endian image; false when i >= capacity / 8.
    MBOOL GetByte(MUINT32 i, MUINT8& out) const;

    void SetBit(MUINT32 index);
    void ClearBit(MUINT32 index);
    MBOOL TestBit(MUINT32 index) const;
    void ClearAll();
    MBOOL IsEmpty() const;
    MUINT32 CountSet() const;

    // Lowest set bit; false when none.
    MBOOL FindFirst(MUINT32& out) const;
    // Lowest set bit above `after` (0xFFFFFFFF starts at bit 0).
    MBOOL FindNext(MUINT32 after, MUINT32& out) const;
    // Index of the n-th lowest set bit (n = 0 the lowest).
    MBOOL FindNth(MUINT32 n, MUINT32& out) const;
    // Lowest set bit in the words from wordIndex on; wordIndex becomes the
    // word holding it, or the word count when there is none.
    MBOOL FindFirstInWords(MUINT32& out, MUINT32& wordIndex) const;
    // out = only the lowest set bit of this set (within the common words).
    MBOOL LowestBitOnly(BitSet& out) const;
    // As LowestBitOnly from word wordIndex on; wordIndex as FindFirstInWords.
    MBOOL LowestBitOnlyFrom(BitSet& out, MUINT32& wordIndex) const;
    // out = only the n-th lowest set bit of this set (within the common words).
    MBOOL NthBitOnly(MUINT32 n, BitSet& out) const;

    BitSet& operator|=(const BitSet& other);
    BitSet& operator^=(const BitSet& other);
    BitSet& operator&=(const BitSet& other);  // this set's extra words become 0
    // this AND NOT other over the common words.
    BitSet& Remove(const BitSet& other);

    MBOOL Intersects(const BitSet& other) const;
    // Every set bit of this set is set in other.
    MBOOL IsSubsetOf(const BitSet& other) const;
    // The same bits are set in both.
    MBOOL Equals(const BitSet& other) const;
    bool operator==(const BitSet& other) const { return Equals(other) != 0; }

    // Shifts toward lower, respectively higher, indexes within the capacity;
    // vacated bits become 0.
    BitSet& operator>>=(MUINT32 n);
    BitSet& operator<<=(MUINT32 n);

    // New sets with a's capacity (see the file comment).
    friend BitSet operator|(const BitSet& a, const BitSet& b);
    friend BitSet operator^(const BitSet& a, const BitSet& b);
    friend BitSet operator-(const BitSet& a, const BitSet& b);
    friend BitSet operator&(const BitSet& a, const BitSet& b);
    friend BitSet operator>>(const BitSet& a, MUINT32 n);
    friend BitSet operator<<(const BitSet& a, MUINT32 n);
    BitSet operator~() const;

private:
    MBOOL InitWords(MUINT32 nBits, MUINT32 nInitial, const MUINT32* puiWords, MUINT32 nGiven);
    MUINT32 CommonWords(const BitSet& other) const {
        return m_usWordCount < other.m_usWordCount ? m_usWordCount : other.m_usWordCount;
    }
    MBOOL OnlyBitOf(MUINT32 wordIndex, MUINT32 bit, BitSet& out) const;

    MUINT32* m_puiWords = nullptr;
    MUINT16 m_usWordCount = 0;
    MUINT16 m_usBitCount = 0;
};
