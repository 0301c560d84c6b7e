// The pipeline base and the zoomed emission of one pixel.
#include "Common/ICD/GL/Pixel/PixelPipelineBase.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/State/PixelState.h"

// Sets up the state a pixel pipeline shares with its drawing code, emits single pixels as
// vertices, and moves rows of pixel bytes with vector instructions. A pipeline captures its
// target, raster position and zoom once; the emitter then reads these with the current row and
// first column to place each pixel. The row helpers are free functions without pipeline state.
// Their entry points pick a form by processor features on first use and keep that choice in a
// function-local static. The forms named by a width call instructions directly, so they may run
// only after such a check.
PixelPipeline::PixelPipeline(const PixelStoreHalf* poStore, const PixelModeState* poMode, MINT32 iCount,
                             const GLfloat* pfRasterPos, const PixelDrawTarget* poTarget)
    : pixelStore(poStore), pixelMode(poMode), count(iCount) {
    // A null position leaves the zeros of the member initialiser, w included.
    if (pfRasterPos != nullptr) std::memcpy(rasterPos, pfRasterPos, sizeof rasterPos);
    // Without a target both sinks stay null, and the emitter then draws nothing. The value and the
    // two sinks are copied out of the target here, so changing those fields in it later does not
    // affect this pipeline.
    if (poTarget != nullptr) {
        drawTarget = poTarget;
        drawValue = poTarget->value;
        colorSink = poTarget->colorSink;
        vertexSink = poTarget->drawTable;
    }
    // The zoom as it is now: later changes do not reach this pipeline.
    zoomX = poMode != nullptr ? poMode->zoomX : 1.0f;
    zoomY = poMode != nullptr ? poMode->zoomY : 1.0f;
}

// Places one pixel relative to the raster position; depth and w pass through unchanged. The column
// is counted within the visible part of the row, and firstColumn shifts it to its place in the
// whole image. With raster x 10, zoomX 2 and final column 3, the quad runs from x = 10 + 6 = 16 to
// 10 + 8 = 18.
void EmitZoomedPixelSpan(PixelPipeline* poPipeline, MUINT32 uiColumn) {
    PixelPipeline& p = *poPipeline;
    GLDrawTable* poTable = p.vertexSink;
    if (poTable == nullptr) return;
    uiColumn += p.firstColumn;
    const GLfloat x0 = p.rasterPos[0];
    const GLfloat y0 = p.rasterPos[1];
    const GLfloat z = p.rasterPos[2];
    const GLfloat w = p.rasterPos[3];
    // Column and row as unsigned values, every product and sum in single precision.
    const GLfloat fColumn = static_cast<GLfloat>(uiColumn);
    const GLfloat fRow = static_cast<GLfloat>(static_cast<MUINT32>(p.row));
    // At unit zoom a single vertex is sent, otherwise four, so the primitive already begun must
    // match this same test on the same captured zoom.
    if (p.zoomX == 1.0f && p.zoomY == 1.0f) {
        const GLfloat x = x0 + fColumn;
        const GLfloat y = y0 + fRow;
        CallDrawEntry<&GLDrawEntries::Vertex4f>(poTable, x, y, z, w);
        return;
    }
    // The far edge is computed from column + 1 rather than by adding the zoom to the near edge.
    // The right edge of column 3 and the left edge of column 4 thus come from the same product and
    // sum, and neighbouring quads meet without a crack or an overlap from rounding. Rows work the
    // same way.
    const GLfloat fColumn1 = static_cast<GLfloat>(uiColumn + 1u);
    const GLfloat fRow1 = static_cast<GLfloat>(static_cast<MUINT32>(p.row) + 1u);
    const GLfloat zx0 = p.zoomX * fColumn;
    const GLfloat zx1 = p.zoomX * fColumn1;
    const GLfloat zy0 = p.zoomY * fRow;
    const GLfloat zy1 = p.zoomY * fRow1;
    const GLfloat xl = x0 + zx0, xr = x0 + zx1, yb = y0 + zy0, yt = y0 + zy1;
    // The corners go round the quad in order. A negative zoom on one axis mirrors the quad and so
    // reverses its winding.
    CallDrawEntry<&GLDrawEntries::Vertex4f>(poTable, xl, yb, z, w);
    CallDrawEntry<&GLDrawEntries::Vertex4f>(poTable, xr, yb, z, w);
    CallDrawEntry<&GLDrawEntries::Vertex4f>(poTable, xr, yt, z, w);
    CallDrawEntry<&GLDrawEntries::Vertex4f>(poTable, xl, yt, z, w);
}

// Null stands for an oversized request, a missing allocator and a failed allocation alike. A count
// of 0 still gives one element, while 2^28 elements of 16 bytes come to 2^32 bytes, which does not
// fit and gives null. The caller owns the span and returns it to the same allocator, as
// ReleaseSpan does.
void* AllocPixelSpan(MINT64 iCount, MUINT32 uiElementSize) {
    const MUINT32 uiBytes = PixelSpanBytes(iCount, uiElementSize);
    if (uiBytes == 0 || g_poAllocator == nullptr) return nullptr;
    void* pv = g_poAllocator->Alloc(uiBytes);
    if (pv != nullptr) std::memset(pv, 0, uiBytes);
    return pv;
}

// Needs at least 16 bytes, because the head and tail each move a full vector whatever the length.
// The buffers must not overlap, since the tail reads source bytes again after most of the
// destination is written.
void CopyPixelBytes16(void* pvDest, const void* pvSource, MUINT64 uiBytes) {
    MUINT8* d = static_cast<MUINT8*>(pvDest);
    const MUINT8* s = static_cast<const MUINT8*>(pvSource);
    // The first and last sixteen bytes unaligned, the rest in aligned stores.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
    // The distance to the next aligned destination address, from 1 to 16, so the head store has
    // already covered every byte skipped. An address ending in 5 gives i = 11; an aligned one
    // gives 16. The source may stay unaligned, hence the unaligned loads.
    MUINT64 i = 16 - (reinterpret_cast<std::uintptr_t>(d) & 15);
    for (; i + 64 <= uiBytes; i += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 32));
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 48));
        _mm_store_si128(reinterpret_cast<__m128i*>(d + i), a);
        _mm_store_si128(reinterpret_cast<__m128i*>(d + i + 16), b);
        _mm_store_si128(reinterpret_cast<__m128i*>(d + i + 32), c);
        _mm_store_si128(reinterpret_cast<__m128i*>(d + i + 48), e);
    }
    for (; i + 16 <= uiBytes; i += 16)
        _mm_store_si128(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
    // Fewer than 16 bytes remain, and this store ends exactly at the row's end, rewriting some
    // bytes with equal values. For 100 bytes and i starting at 11, the loops stop at 91 and the
    // tail writes bytes 84 to 99.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + uiBytes - 16),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + uiBytes - 16)));
}

// Same scheme as the sixteen-byte form, with a minimum of 32 bytes. The target attribute enables
// AVX for this function alone, so the rest of the file still runs on processors without it.
__attribute__((target("avx"))) void CopyPixelBytes32(void* pvDest, const void* pvSource, MUINT64 uiBytes) {
    MUINT8* d = static_cast<MUINT8*>(pvDest);
    const MUINT8* s = static_cast<const MUINT8*>(pvSource);
    // The first and last thirty-two bytes unaligned, the rest in aligned stores.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)));
    // From 1 to 32, as the aligned stores below fault on an address that is not a multiple of 32.
    // With an offset of 8 and 200 bytes, i starts at 24, the loops reach 152 and then 184, and the
    // tail covers bytes 168 to 199.
    MUINT64 i = 32 - (reinterpret_cast<std::uintptr_t>(d) & 31);
    for (; i + 128 <= uiBytes; i += 128) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 32));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 64));
        const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 96));
        _mm256_store_si256(reinterpret_cast<__m256i*>(d + i), a);
        _mm256_store_si256(reinterpret_cast<__m256i*>(d + i + 32), b);
        _mm256_store_si256(reinterpret_cast<__m256i*>(d + i + 64), c);
        _mm256_store_si256(reinterpret_cast<__m256i*>(d + i + 96), e);
    }
    for (; i + 32 <= uiBytes; i += 32)
        _mm256_store_si256(reinterpret_cast<__m256i*>(d + i),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + uiBytes - 32),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + uiBytes - 32)));
}

namespace {

// The last pixels of a span, one at a time, by the first pixel's moves.
void ShuffleTail(MUINT8* d, const MUINT8* s, MUINT64 uiPixels, const MUINT8 aucControl[16], MUINT32 uiSet) {
    for (MUINT64 i = 0; i < uiPixels; ++i) {
        MUINT8 auc[4];
        for (MUINT32 k = 0; k < 4; ++k) auc[k] = aucControl[k] < 0x80 ? s[4 * i + (aucControl[k] & 3)] : 0;
        MUINT32 uiWord;
        std::memcpy(&uiWord, auc, 4);
        uiWord |= uiSet;
        std::memcpy(d + 4 * i, &uiWord, 4);
    }
}

}  // namespace

// Takes sixteen pixels a step, then four, and leaves at most three to ShuffleTail, so no load
// reaches past the row. For 23 pixels that is 16 + 4 + 3. Neither buffer needs alignment.
__attribute__((target("ssse3"))) void ShufflePixelBytes16(void* pvDest, const void* pvSource, MUINT64 uiPixels,
                                                          const MUINT8 aucControl[16], MUINT32 uiSet) {
    MUINT8* d = static_cast<MUINT8*>(pvDest);
    const MUINT8* s = static_cast<const MUINT8*>(pvSource);
    const __m128i control = _mm_loadu_si128(reinterpret_cast<const __m128i*>(aucControl));
    const __m128i set = _mm_set1_epi32(static_cast<int>(uiSet));
    MUINT64 i = 0;
    for (; i + 16 <= uiPixels; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i + 32));
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i + 48));
        // The shuffle zeroes a byte whose control has its top bit set, which lets the OR supply a
        // constant there, such as an opaque alpha.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_or_si128(_mm_shuffle_epi8(a, control), set));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i + 16), _mm_or_si128(_mm_shuffle_epi8(b, control), set));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i + 32), _mm_or_si128(_mm_shuffle_epi8(c, control), set));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i + 48), _mm_or_si128(_mm_shuffle_epi8(e, control), set));
    }
    for (; i + 4 <= uiPixels; i += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * i), _mm_or_si128(_mm_shuffle_epi8(a, control), set));
    }
    ShuffleTail(d + 4 * i, s + 4 * i, uiPixels - i, aucControl, uiSet);
}

// Steps of thirty-two and then eight pixels, with up to seven left for ShuffleTail: 47 pixels go
// as 32 + 8 + 7.
__attribute__((target("avx2"))) void ShufflePixelBytes32(void* pvDest, const void* pvSource, MUINT64 uiPixels,
                                                         const MUINT8 aucControl[16], MUINT32 uiSet) {
    MUINT8* d = static_cast<MUINT8*>(pvDest);
    const MUINT8* s = static_cast<const MUINT8*>(pvSource);
    // The AVX2 shuffle works within each 16-byte half separately, so both halves need their own
    // copy of the control. No pixel crosses a half, so the result equals that of the sixteen-byte
    // form.
    const __m256i control = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(aucControl)));
    const __m256i set = _mm256_set1_epi32(static_cast<int>(uiSet));
    MUINT64 i = 0;
    for (; i + 32 <= uiPixels; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * i + 32));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * i + 64));
        const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * i + 96));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i),
                            _mm256_or_si256(_mm256_shuffle_epi8(a, control), set));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i + 32),
                            _mm256_or_si256(_mm256_shuffle_epi8(b, control), set));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i + 64),
                            _mm256_or_si256(_mm256_shuffle_epi8(c, control), set));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i + 96),
                            _mm256_or_si256(_mm256_shuffle_epi8(e, control), set));
    }
    for (; i + 8 <= uiPixels; i += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * i),
                            _mm256_or_si256(_mm256_shuffle_epi8(a, control), set));
    }
    ShuffleTail(d + 4 * i, s + 4 * i, uiPixels - i, aucControl, uiSet);
}

namespace {

using Shuffle = void (*)(void*, const void*, MUINT64, const MUINT8*, MUINT32);
// The choice is made once, under the thread-safe initialisation of a local static, and a null
// answer is kept as well. AVX2 is tested first because the wider form is preferred where both are
// present.
Shuffle ProcessorShuffle() {
    static const Shuffle s_pfnShuffle = []() -> Shuffle {
        // Fills in the processor data that the support queries read, so it has to come before
        // them, even when a static initialiser leads here.
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2")) return &ShufflePixelBytes32;
        if (__builtin_cpu_supports("ssse3")) return &ShufflePixelBytes16;
        return nullptr;
    }();
    return s_pfnShuffle;
}

}  // namespace

bool ShufflePixelBytes4(void* pvDest, const void* pvSource, MUINT64 uiPixels, const MUINT8 aucControl[16],
                        MUINT32 uiSet) {
    const Shuffle pfnShuffle = ProcessorShuffle();
    if (pfnShuffle == nullptr) return false;
    pfnShuffle(pvDest, pvSource, uiPixels, aucControl, uiSet);
    return true;
}

// Looks up the form once for all rows. The steps are signed, so a negative one walks an image from
// its last row upwards. Zero rows write nothing and still answer true where a shuffle exists.
bool ShufflePixelRows4(MUINT8* pbyDest, MINT64 llDestStep, const MUINT8* pbySource, MINT64 llSourceStep,
                       MUINT64 uiPixels, MUINT32 uiRows, const MUINT8 aucControl[16], MUINT32 uiSet) {
    const Shuffle pfnShuffle = ProcessorShuffle();
    // Tested before the short-row path, although that path needs no vector support, so the answer
    // depends on the processor alone and not on the row length.
    if (pfnShuffle == nullptr) return false;
    // Rows shorter than one vector step go by the pixel, as the tails of
    // longer rows do: entering the vector code would cost more than they.
    if (uiPixels < 8) {
        for (MUINT32 y = 0; y < uiRows; ++y, pbyDest += llDestStep, pbySource += llSourceStep)
            ShuffleTail(pbyDest, pbySource, uiPixels, aucControl, uiSet);
        return true;
    }
    for (MUINT32 y = 0; y < uiRows; ++y, pbyDest += llDestStep, pbySource += llSourceStep)
        pfnShuffle(pbyDest, pbySource, uiPixels, aucControl, uiSet);
    return true;
}

void CopyPixelBytes(void* pvDest, const void* pvSource, MUINT64 uiBytes) {
    // Keeps short rows away from the vector forms, whose head and tail would run outside a row
    // shorter than one vector.
    if (uiBytes < 64) {
        // A zero length may come with null pointers, which memcpy does not permit even for no
        // bytes.
        if (uiBytes != 0) std::memcpy(pvDest, pvSource, uiBytes);
        return;
    }
    static void (*const s_pfnCopy)(void*, const void*, MUINT64) = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") ? &CopyPixelBytes32 : &CopyPixelBytes16;
    }();
    s_pfnCopy(pvDest, pvSource, uiBytes);
}

namespace {

// Serves both as the whole conversion on processors without SSSE3 and as the tail of the vector
// form, so the two must write identical bytes.
void WidenThreeBytePixelsScalar(MUINT8* __restrict pucDest, const MUINT8* __restrict pucSource, MUINT64 uiPixels) {
    for (MUINT64 i = 0; i < uiPixels; ++i) {
        pucDest[4 * i] = pucSource[3 * i];
        pucDest[4 * i + 1] = pucSource[3 * i + 1];
        pucDest[4 * i + 2] = pucSource[3 * i + 2];
        pucDest[4 * i + 3] = 255;
    }
}

__attribute__((target("ssse3"))) void WidenThreeBytePixelsSsse3(MUINT8* pucDest, const MUINT8* pucSource,
                                                                MUINT64 uiPixels) {
    // Four pixels a step: twelve bytes spread to sixteen, the fourth of each
    // set. Each load reads sixteen bytes, so the last five pixels (at least
    // four bytes past the last load's twelve) go by the pixel.
    const __m128i kSpread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i kAlpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    MUINT64 i = 0;
    // The load takes 16 bytes while only 12 are used, so 3 * (pixels left) must be at least 16,
    // which means six pixels. Ten pixels run at i = 0 and 4 and leave two; nine run once and leave
    // five. Fewer than six go entirely by the pixel.
    for (; i + 6 <= uiPixels; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pucSource + 3 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pucDest + 4 * i),
                         _mm_or_si128(_mm_shuffle_epi8(v, kSpread), kAlpha));
    }
    WidenThreeBytePixelsScalar(pucDest + 4 * i, pucSource + 3 * i, uiPixels - i);
}

}  // namespace

// Has no minimum length, unlike the vector copies: either form accepts any count, and zero writes
// nothing.
void WidenThreeBytePixels(MUINT8* pucDest, const MUINT8* pucSource, MUINT64 uiPixels) {
    static void (*const s_pfnWiden)(MUINT8*, const MUINT8*, MUINT64) = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") ? &WidenThreeBytePixelsSsse3 : &WidenThreeBytePixelsScalar;
    }();
    s_pfnWiden(pucDest, pucSource, uiPixels);
}
