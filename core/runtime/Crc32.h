// CRC-32 accumulator behind the driver's cache keys: the standard reflected
// CRC (polynomial 0xEDB88320, start value 0xFFFFFFFF, final complement) fed
// byte by byte in memory order through one process-wide 256-entry table that
// BuildTable fills at start-up. The byte step is inline so callers hash their
// fields in place; long buffers go through AddBytes, which gives the same
// result as the byte step but many bytes per cycle.
//
// Only the X-side module carries this; the kernel-side core does not.
#pragma once

#include <stddef.h>
#include <type_traits>

#include "core/runtime/MTypes.h"

class Crc32 {
public:
    // Fills the table (and the tables derived from it for long buffers) and
    // picks the fastest block routine of this CPU. Idempotent: every
    // initialisation path calls it before its own hashing.
    static void BuildTable();

    Crc32() : m_uiValue(0xFFFFFFFFu) {}
    ~Crc32() = default;

    void AddByte(MUINT8 ucByte) { m_uiValue = (m_uiValue >> 8) ^ s_auiTable[(m_uiValue ^ ucByte) & 0xFFu]; }

    // Every byte of the value's in-memory image, lowest address first. Hash
    // explicit fields, not whole records with padding.
    template <class T>
    requires std::is_trivially_copyable_v<T>
    void Add(const T& value) {
        const MUINT8* pb = reinterpret_cast<const MUINT8*>(&value);
        for (size_t i = 0; i < sizeof(T); ++i) AddByte(pb[i]);
    }

    // A byte range in memory order; equal to AddByte over each byte.
    void AddBytes(const void* pvData, size_t uiSize) {
        const MUINT8* pb = static_cast<const MUINT8*>(pvData);
        if (uiSize < kBlockThreshold) {
            for (size_t i = 0; i < uiSize; ++i) AddByte(pb[i]);
            return;
        }
        m_uiValue = s_pfnAddBlock(m_uiValue, pb, uiSize);
    }

    // The CRC of the bytes fed so far; the object can be fed further.
    MUINT32 Value() const { return ~m_uiValue; }

    // The running register itself (no final complement), which some keys keep.
    MUINT32 RunningValue() const { return m_uiValue; }

    // The shared byte table, for callers that run the byte step themselves.
    static const MUINT32* Table() { return s_auiTable; }

    // Block routine that works on every CPU (table slices); AddBytes uses it
    // where carry-less multiplication is missing. Takes and returns the
    // running register.
    static MUINT32 AddBlockPortable(MUINT32 uiRunning, const MUINT8* pb, size_t uiSize);

    MUINT32 m_uiValue;

private:
    static constexpr size_t kBlockThreshold = 64;
    using AddBlockFn = MUINT32 (*)(MUINT32, const MUINT8*, size_t);

    static MUINT32 AddBlockBytewise(MUINT32 uiRunning, const MUINT8* pb, size_t uiSize);

    static MUINT32 s_auiTable[256];
    static AddBlockFn s_pfnAddBlock;
};

static_assert(sizeof(Crc32) == 4 && std::is_standard_layout_v<Crc32>);
