// CRC-32 table build and the block routines for long buffers.
//
// Two block routines give results identical to the byte step:
// - table slices: sixteen 256-entry tables derived from the byte table, so
//   sixteen bytes cost sixteen independent loads;
// - carry-less multiplication: the buffer is folded 64 bytes at a time with
//   PCLMULQDQ, then reduced to 32 bits (Barrett). Chosen at BuildTable when the
//   CPU has the instruction.
#include "core/runtime/Crc32.h"

#include <bit>
#include <string.h>

#if defined(__x86_64__)
#include <immintrin.h>
#define R7V_CRC32_CLMUL 1
#endif

static_assert(std::endian::native == std::endian::little, "slices read little-endian words");

namespace {

constexpr MUINT32 kPolyReflected = 0xEDB88320u;
constexpr int kSlices = 16;

// Slice s maps a byte to the CRC register after that byte and s zero bytes;
// slice 0 is the byte table itself.
MUINT32 s_auiSlice[kSlices][256];

MUINT32 LoadLe32(const MUINT8* pb) {
    MUINT32 v;
    memcpy(&v, pb, sizeof v);
    return v;
}

#if R7V_CRC32_CLMUL
// x^n mod P in the reflected bit order (bit 31 is x^0).
constexpr MUINT32 XPowModReflected(int n) {
    MUINT32 c = 0x80000000u;
    for (int i = 0; i < n; ++i) c = (c & 1u) ? (c >> 1) ^ kPolyReflected : c >> 1;
    return c;
}

// Folding constant for a distance of n bits, in the layout the reflected
// carry-less product needs (one bit up).
constexpr MUINT64 FoldConstant(int n) { return static_cast<MUINT64>(XPowModReflected(n)) << 1; }

// floor(x^64 / P) reflected over 33 bits: the Barrett constant.
constexpr MUINT64 BarrettMu() {
    constexpr unsigned __int128 kPoly = 0x104C11DB7u;
    unsigned __int128 rem = static_cast<unsigned __int128>(1) << 64;
    MUINT64 q = 0;
    for (int i = 64; i >= 32; --i) {
        if ((rem >> i) & 1u) {
            rem ^= kPoly << (i - 32);
            q |= static_cast<MUINT64>(1) << (i - 32);
        }
    }
    MUINT64 r = 0;
    for (int i = 0; i < 33; ++i) r |= ((q >> i) & 1u) << (32 - i);
    return r;
}

constexpr MUINT64 kFold512Lo = FoldConstant(4 * 128 + 32);
constexpr MUINT64 kFold512Hi = FoldConstant(4 * 128 - 32);
constexpr MUINT64 kFold128Lo = FoldConstant(128 + 32);
constexpr MUINT64 kFold128Hi = FoldConstant(128 - 32);
constexpr MUINT64 kFold64 = FoldConstant(64);
constexpr MUINT64 kPolyFull = (static_cast<MUINT64>(kPolyReflected) << 1) | 1u;
constexpr MUINT64 kMu = BarrettMu();
// The derivations agree with the published constants of this polynomial.
static_assert(kFold512Lo == 0x154442BD4u && kFold512Hi == 0x1C6E41596u);
static_assert(kFold128Lo == 0x1751997D0u && kFold128Hi == 0x0CCAA009Eu);
static_assert(kFold64 == 0x163CD6124u && kPolyFull == 0x1DB710641u && kMu == 0x1F7011641u);

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i acc, __m128i k, __m128i data) {
    const __m128i lo = _mm_clmulepi64_si128(acc, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(acc, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), data);
}

__attribute__((target("pclmul,sse2"))) MUINT32 AddBlockClmul(MUINT32 uiRunning, const MUINT8* pb, size_t uiSize) {
    if (uiSize < 64) return Crc32::AddBlockPortable(uiRunning, pb, uiSize);
    auto load = [](const MUINT8* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };

    // Four 128-bit lanes, the running register folded into the first.
    __m128i x0 = _mm_xor_si128(load(pb), _mm_cvtsi32_si128(static_cast<int>(uiRunning)));
    __m128i x1 = load(pb + 16);
    __m128i x2 = load(pb + 32);
    __m128i x3 = load(pb + 48);
    pb += 64;
    uiSize -= 64;

    const __m128i k512 = _mm_set_epi64x(static_cast<long long>(kFold512Hi), static_cast<long long>(kFold512Lo));
    while (uiSize >= 64) {
        x0 = Fold(x0, k512, load(pb));
        x1 = Fold(x1, k512, load(pb + 16));
        x2 = Fold(x2, k512, load(pb + 32));
        x3 = Fold(x3, k512, load(pb + 48));
        pb += 64;
        uiSize -= 64;
    }

    // Four lanes into one, then the remaining whole 16-byte blocks.
    const __m128i k128 = _mm_set_epi64x(static_cast<long long>(kFold128Hi), static_cast<long long>(kFold128Lo));
    x0 = Fold(x0, k128, x1);
    x0 = Fold(x0, k128, x2);
    x0 = Fold(x0, k128, x3);
    while (uiSize >= 16) {
        x0 = Fold(x0, k128, load(pb));
        pb += 16;
        uiSize -= 16;
    }

    // 128 bits to 64.
    const __m128i mask32 = _mm_set_epi32(0, -1, 0, -1);
    __m128i t = _mm_clmulepi64_si128(x0, k128, 0x10);
    x0 = _mm_xor_si128(_mm_srli_si128(x0, 8), t);
    t = _mm_srli_si128(x0, 4);
    x0 = _mm_and_si128(x0, mask32);
    x0 = _mm_clmulepi64_si128(x0, _mm_set_epi64x(0, static_cast<long long>(kFold64)), 0x00);
    x0 = _mm_xor_si128(x0, t);

    // 64 bits to 32 (Barrett reduction).
    const __m128i polyMu = _mm_set_epi64x(static_cast<long long>(kMu), static_cast<long long>(kPolyFull));
    t = _mm_and_si128(x0, mask32);
    t = _mm_clmulepi64_si128(t, polyMu, 0x10);
    t = _mm_and_si128(t, mask32);
    t = _mm_clmulepi64_si128(t, polyMu, 0x00);
    x0 = _mm_xor_si128(x0, t);
    const MUINT32 running = static_cast<MUINT32>(_mm_cvtsi128_si32(_mm_srli_si128(x0, 4)));

    return Crc32::AddBlockPortable(running, pb, uiSize);
}
#endif

}  // namespace

MUINT32 Crc32::s_auiTable[256];
Crc32::AddBlockFn Crc32::s_pfnAddBlock = &Crc32::AddBlockBytewise;

void Crc32::BuildTable() {
    for (MUINT32 i = 0; i < 256; ++i) {
        MUINT32 c = i;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? (c >> 1) ^ kPolyReflected : c >> 1;
        s_auiTable[i] = c;
    }
    for (int i = 0; i < 256; ++i) s_auiSlice[0][i] = s_auiTable[i];
    for (int s = 1; s < kSlices; ++s) {
        for (int i = 0; i < 256; ++i) {
            const MUINT32 prev = s_auiSlice[s - 1][i];
            s_auiSlice[s][i] = (prev >> 8) ^ s_auiTable[prev & 0xFFu];
        }
    }

    AddBlockFn pfn = &Crc32::AddBlockPortable;
#if R7V_CRC32_CLMUL
    __builtin_cpu_init();
    if (__builtin_cpu_supports("pclmul")) pfn = &AddBlockClmul;
#endif
    s_pfnAddBlock = pfn;
}

MUINT32 Crc32::AddBlockBytewise(MUINT32 uiRunning, const MUINT8* pb, size_t uiSize) {
    for (size_t i = 0; i < uiSize; ++i) uiRunning = (uiRunning >> 8) ^ s_auiTable[(uiRunning ^ pb[i]) & 0xFFu];
    return uiRunning;
}

MUINT32 Crc32::AddBlockPortable(MUINT32 uiRunning, const MUINT8* pb, size_t uiSize) {
    MUINT32 c = uiRunning;
    while (uiSize >= 16) {
        const MUINT32 w0 = c ^ LoadLe32(pb);
        const MUINT32 w1 = LoadLe32(pb + 4);
        const MUINT32 w2 = LoadLe32(pb + 8);
        const MUINT32 w3 = LoadLe32(pb + 12);
        // Byte b of the block still has 15 - b bytes after it.
        c = s_auiSlice[15][w0 & 0xFFu] ^ s_auiSlice[14][(w0 >> 8) & 0xFFu] ^ s_auiSlice[13][(w0 >> 16) & 0xFFu] ^
            s_auiSlice[12][w0 >> 24] ^ s_auiSlice[11][w1 & 0xFFu] ^ s_auiSlice[10][(w1 >> 8) & 0xFFu] ^
            s_auiSlice[9][(w1 >> 16) & 0xFFu] ^ s_auiSlice[8][w1 >> 24] ^ s_auiSlice[7][w2 & 0xFFu] ^
            s_auiSlice[6][(w2 >> 8) & 0xFFu] ^ s_auiSlice[5][(w2 >> 16) & 0xFFu] ^ s_auiSlice[4][w2 >> 24] ^
            s_auiSlice[3][w3 & 0xFFu] ^ s_auiSlice[2][(w3 >> 8) & 0xFFu] ^ s_auiSlice[1][(w3 >> 16) & 0xFFu] ^
            s_auiSlice[0][w3 >> 24];
        pb += 16;
        uiSize -= 16;
    }
    return AddBlockBytewise(c, pb, uiSize);
}
