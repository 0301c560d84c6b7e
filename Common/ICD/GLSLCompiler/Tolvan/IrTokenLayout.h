// The records of the object-code token stream that the back end writes and
// the hardware shader code generator reads: the 93-word instruction record
// (also the form of every group marker), the literal-constant and register
// declaration records, and the tags around them. Words are 32 bits in host
// (little-endian) order.
#pragma once

#include <stddef.h>
#include <string.h>

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"
#include "Common/ICD/GLSLCompiler/Include/PoolAlloc.h"
#include "Common/ICD/GLSLCompiler/OSDependent/Linux/osinclude.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrOperand.h"

// A growable word array: the object code and the scratch word buffers of the
// writer. Small storage comes from the global allocator. From kMappedWords
// on (the object code of a long program, tens of megabytes) it is mapped in
// huge-page units, takes a fault per huge page written, and grows by moving
// its pages, not by a copy: a heap block would take a fault per 4 KiB page
// and a copy of all words at each doubling.
class IrWordVector {
public:
    IrWordVector() = default;
    ~IrWordVector() { release(); }
    IrWordVector(const IrWordVector&) = delete;
    IrWordVector& operator=(const IrWordVector&) = delete;

    MUINT32 size() const { return count; }
    MUINT32 room() const { return capacity; }  // words the storage holds
    bool mapped() const { return bMapped; }    // the storage is a mapping of its own
    const MUINT32* data() const { return words; }
    MUINT32* data() { return words; }
    MUINT32 operator[](MUINT32 i) const { return words[i]; }

    // Appends one word; false (nothing appended) when the storage cannot grow.
    bool append(MUINT32 uiWord) {
        if (count == capacity && !grow()) return false;
        words[count++] = uiWord;
        return true;
    }
    // Appends n words at once; false (nothing appended) when the storage cannot grow.
    bool append(const MUINT32* puiWords, MUINT32 n) {
        if (n > 0x0FFFFFFFu - count) return false;
        while (capacity - count < n) {
            if (!grow()) return false;
        }
        if (n != 0) memcpy(words + count, puiWords, static_cast<size_t>(n) * sizeof(MUINT32));
        count += n;
        return true;
    }
    // Room for n words in all; false when the storage cannot be had (the
    // array is unchanged then).
    bool reserve(MUINT64 n) {
        if (n <= capacity) return true;
        if (g_poAllocator == nullptr || n > 0x0FFFFFFFu) return false;
        return resizeStorage(static_cast<MUINT32>(n));
    }
    // Mapped storage made from here on keeps room for n words before the
    // first (less than a huge page), so that insertFront() of at most as
    // many words puts them there instead of moving every word up: the
    // object code's declarations go before tens of megabytes of code.
    void keepFrontRoom(MUINT32 n) { frontWanted = n < kMappedWords ? n : 0; }
    MUINT32 frontRoom() const { return front; }  // words insertFront() can take without moving
    // Inserts n words before the first; false (nothing inserted) when the
    // storage cannot grow.
    bool insertFront(const MUINT32* puiWords, MUINT32 n) {
        if (n != 0 && n <= front) {
            words -= n;
            front -= n;
            capacity += n;
            count += n;
            memcpy(words, puiWords, static_cast<size_t>(n) * sizeof(MUINT32));
            return true;
        }
        if (n > 0x0FFFFFFFu - count) return false;
        if (capacity - count < n && !reserve(static_cast<MUINT64>(count) + n)) return false;
        if (n == 0) return true;
        memmove(words + n, words, static_cast<size_t>(count) * sizeof(MUINT32));
        memcpy(words, puiWords, static_cast<size_t>(n) * sizeof(MUINT32));
        count += n;
        return true;
    }
    // Puts a huge page the caller owns (kMappedWords words aligned to their
    // size, such as a pool's takeChunk()) in place of the first whole huge
    // page of the mapped room past the words and past the pages adopted
    // before: the words appended there later take no fault and no clearing
    // by the kernel. True when the array owns the page now; false (the
    // caller keeps it) when no such room is left or the move fails. The room
    // past the words holds what the page held; nothing reads it, and the
    // words appended overwrite it.
    bool adoptPage(void* pvPage) {
        if (!bMapped || pvPage == nullptr) return false;
        const MUINT32 uiAt = firstAdoptable();
        if (front + capacity - uiAt < kMappedWords) return false;
        if (!OS_MoveMappedPages(pvPage, base() + uiAt, static_cast<size_t>(kMappedWords) * sizeof(MUINT32)))
            return false;
        adoptedEnd = uiAt + kMappedWords;
        return true;
    }
    // Whole huge pages of the mapped room that adoptPage() can still fill.
    MUINT32 adoptableRoom() const {
        if (!bMapped) return 0;
        return (front + capacity - firstAdoptable()) / kMappedWords;
    }
    // Exchanges the words and the storage of the two arrays.
    void swap(IrWordVector& other) {
        MUINT32* const puiWords = words;
        const MUINT32 uiCount = count;
        const MUINT32 uiCapacity = capacity;
        const MUINT32 uiAdopted = adoptedEnd;
        const MUINT32 uiFront = front;
        const MUINT32 uiFrontWanted = frontWanted;
        const bool bWasMapped = bMapped;
        words = other.words, count = other.count, capacity = other.capacity, bMapped = other.bMapped;
        adoptedEnd = other.adoptedEnd, front = other.front, frontWanted = other.frontWanted;
        other.words = puiWords, other.count = uiCount, other.capacity = uiCapacity, other.bMapped = bWasMapped;
        other.adoptedEnd = uiAdopted, other.front = uiFront, other.frontWanted = uiFrontWanted;
    }
    void clear() { count = 0; }
    // Empties the array and gives its storage back.
    // Mapped storage goes back a huge page at a time to the calling thread's
    // node pool as far as that pool handed out pages (adoptPage): so a
    // thread's next compile writes its nodes and then its object code into
    // pages it holds already, as the thread's pool reuses its own pages.
    void release() {
        if (bMapped) {
            MUINT32* const puiBase = base();
            const MUINT32 uiTotal = front + capacity;
            MUINT32 uiKept = 0;
            while (uiKept < uiTotal && ReturnThreadNodeChunk(puiBase + uiKept)) uiKept += kMappedWords;
            if (uiKept < uiTotal)
                OS_UnmapPoolMemory(puiBase + uiKept, static_cast<size_t>(uiTotal - uiKept) * sizeof(MUINT32));
        } else if (words != nullptr && g_poAllocator != nullptr) {
            g_poAllocator->Free(words);
        }
        words = nullptr;
        count = 0;
        capacity = 0;
        adoptedEnd = 0;
        front = 0;
        bMapped = false;
    }

    // The smallest mapped storage, and its unit: one huge page of words.
    static constexpr MUINT32 kMappedWords = (2u << 20) / sizeof(MUINT32);

private:
    bool grow() {
        if (g_poAllocator == nullptr || capacity > 0x0FFFFFFFu) return false;
        return resizeStorage(capacity == 0 ? 64 : capacity * 2);
    }
    bool resizeStorage(MUINT32 uiNew) {
        if (uiNew >= kMappedWords) {
            // Whole huge pages, the front room first; uiNew is below 2^29
            // words and the room below one huge page, so the rounding
            // cannot wrap.
            const MUINT32 uiFront = bMapped ? front : frontWanted;
            const MUINT32 uiRoom = (uiFront + uiNew + kMappedWords - 1) & ~(kMappedWords - 1);
            const size_t cbNew = static_cast<size_t>(uiRoom) * sizeof(MUINT32);
            constexpr size_t kAlignment = static_cast<size_t>(kMappedWords) * sizeof(MUINT32);
            void* pvNew = bMapped ? OS_GrowMappedMemory(base(), static_cast<size_t>(front + capacity) * sizeof(MUINT32),
                                                        cbNew, kAlignment)
                                  : OS_MapGrowableMemory(cbNew, kAlignment);
            if (pvNew == nullptr) return false;
            MUINT32* const puiWords = static_cast<MUINT32*>(pvNew) + uiFront;
            if (!bMapped) {
                if (count != 0) memcpy(puiWords, words, static_cast<size_t>(count) * sizeof(MUINT32));
                if (words != nullptr) g_poAllocator->Free(words);
            }
            words = puiWords;
            front = uiFront;
            capacity = uiRoom - uiFront;
            bMapped = true;
            return true;
        }
        MUINT32* puiNew = static_cast<MUINT32*>(g_poAllocator->Alloc(uiNew * 4));
        if (puiNew == nullptr) return false;
        if (count != 0) memcpy(puiNew, words, static_cast<size_t>(count) * sizeof(MUINT32));
        if (words != nullptr) g_poAllocator->Free(words);
        words = puiNew;
        capacity = uiNew;
        return true;
    }

    // The start of mapped storage (words less the front room).
    MUINT32* base() const { return words - front; }
    // Where adoptPage() puts the next page, in words from base(): the first
    // whole huge page past the words and past the pages adopted before.
    MUINT32 firstAdoptable() const {
        const MUINT32 uiPast = (front + count + kMappedWords - 1) & ~(kMappedWords - 1);
        return uiPast > adoptedEnd ? uiPast : adoptedEnd;
    }

    MUINT32* words = nullptr;
    MUINT32 count = 0;
    MUINT32 capacity = 0;     // words from words on
    MUINT32 adoptedEnd = 0;   // the end of the room adoptPage() filled, in words from base()
    MUINT32 front = 0;        // free words before words (mapped storage only)
    MUINT32 frontWanted = 0;  // the front room mapped storage is made with
    bool bMapped = false;
};

// The instruction record: word positions from its start.
namespace IrTokenRecord {
constexpr MUINT32 kOpcodeWord = 0;  // opcode bits 0-15, sub-operation 16-23, modifier byte 24-31
constexpr MUINT32 kFlagsWord = 1;   // bit 0 marker condition flag, bit 1 predicated
constexpr MUINT32 kPredicate = 2;   // 14 words
constexpr MUINT32 kPredicateModifier = 16;
constexpr MUINT32 kDestination = 17;      // 14 words
constexpr MUINT32 kSources = 31;          // four operands of 14 words
constexpr MUINT32 kSourceModifiers = 87;  // four words
constexpr MUINT32 kLine = 91;
constexpr MUINT32 kStringIndex = 92;
constexpr MUINT32 kWords = 93;

constexpr MUINT32 Source(MUINT32 i) { return kSources + i * IrOperand::kWords; }
static_assert(kDestination == kPredicateModifier + 1 && kPredicateModifier == kPredicate + IrOperand::kWords);
static_assert(Source(0) == kDestination + IrOperand::kWords && Source(4) == kSourceModifiers);
static_assert(kLine == kSourceModifiers + 4 && kWords == kStringIndex + 1 && kWords == 93);
}  // namespace IrTokenRecord

// Tags of the stream.
enum : MUINT32 {
    IrTokenVertexVersion = 0xFFFC0100u,
    IrTokenFragmentVersion = 0xFFFD0100u,
    IrTokenLiteralConstant = 47,
    IrTokenSamplerDecl = 29,
    IrTokenInputDecl = 0x8008,
    IrTokenOutputDecl = 0x8009,
    IrTokenUniformDecl = 0x800A,
    IrTokenEnd = 0x0000FFFFu,
    IrTokenFunctionTrailer = 0x0000FFF9u,
    IrTokenFunctionBlock = 0xFFFAu,  // upper 16 bits: words of the block after the header
};

// Descriptor word of a constant: the literal-constant record's word 2 and the
// flags word of the translator's constant vectors and registers.
namespace IrConstantDescriptor {
constexpr MUINT32 kSingle = 1u << 0;      // defined alone
constexpr MUINT32 kReferenced = 1u << 1;  // needs no uniform declaration of its own
constexpr MUINT32 kKindShift = 2;         // register kind, 5 bits
constexpr MUINT32 kCountShift = 7;        // component count, 3 bits
constexpr MUINT32 Make(MUINT32 uiKind, MUINT32 uiComponents, bool bSingle) {
    return (bSingle ? kSingle : 0u) | (uiKind & 31u) << kKindShift | (uiComponents & 7u) << kCountShift;
}
constexpr MUINT32 Kind(MUINT32 uiDescriptor) { return (uiDescriptor >> kKindShift) & 31u; }
constexpr MUINT32 Components(MUINT32 uiDescriptor) { return (uiDescriptor >> kCountShift) & 7u; }
static_assert(Make(IrRegConstInt, 3, true) == (1u | 7u << 2 | 3u << 7));
}  // namespace IrConstantDescriptor

// Literal constant: tag 47, register number, descriptor, four values.
struct IrLiteralConstantRecord {
    MUINT32 tag;
    MUINT32 registerNumber;
    MUINT32 descriptor;
    MUINT32 values[4];
};
static_assert(sizeof(IrLiteralConstantRecord) == 7 * 4);

// The five words after an input, output, uniform or sampler tag.
struct IrRegisterDeclaration {
    MUINT32 registerNumber;
    MUINT32 reserved0 : 4;
    MUINT32 noSymbol : 1;  // uniform/sampler: an immediate no uniform variable names
    MUINT32 reserved1 : 9;
    MUINT32 componentMask : 4;
    MUINT32 samplerType : 4;  // 1 1D, 2 2D or rectangle, 3 cube, 4 3D; +8 shadow
    MUINT32 usage : 5;        // declaration usage; 30 uniform, 31 sampler, 15 none
    MUINT32 usageIndex : 5;
    MUINT32 registerCount;
    MUINT32 reserved2;
    MUINT32 reserved3;
};
static_assert(sizeof(IrRegisterDeclaration) == 5 * 4);
namespace IrDeclarationLayout {
struct Words {
    MUINT32 w[5];
};
constexpr IrRegisterDeclaration kProbe{1, 0, 1, 0, 0xF, 2, 30, 3, 1, 0, 0};
// clang cannot yet evaluate a bit_cast of bit-fields in a constant
// expression: the layout check is gcc's alone (CI's build).
#if !defined(__clang__)
static_assert(std::bit_cast<Words>(kProbe).w[1] == (1u << 4 | 0xFu << 14 | 2u << 18 | 30u << 22 | 3u << 27));
#endif
}  // namespace IrDeclarationLayout
