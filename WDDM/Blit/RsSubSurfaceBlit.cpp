// The converting copy of a level: a video frame in a YCbCr format scaled
// and converted into an RGB level with brightness, contrast, hue and
// saturation. The engine draws it with the colour program (the planes of a
// planar source chained as its texture units); when the engine declines,
// the CPU converts through the surfaces' locks.
#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#include <immintrin.h>
#define R7V_CONVERT_SSE2 1
#endif

#include "WDDM/RsDevice.h"
#include "WDDM/Resources/RsSubSurface.h"

namespace {

// The colour matrix of the controls: a colour row (Y, Cb, Cr) on the unit
// scale becomes (row + a) x M + b x T0, with M = K x H x S x T: contrast on
// Y, the hue rotation of (Cb, Cr), saturation, then the default YCbCr to RGB
// table T; a = (-1/16, -1/2, -1/2) and T0 is T's Y row.
struct Matrix {
    double m[3][3];
    double r[3];
};

constexpr double kYCbCrToRgb[3][3] = {{1.164, 1.164, 1.164}, {0.0, -0.392, 2.017}, {1.596, -0.813, 0.0}};

Matrix ColourMatrix(double b, double c, double h, double s) {
    // K x H x S as rows of input components.
    const double ch = std::cos(h), sh = std::sin(h);
    const double khs[3][3] = {{c, 0, 0}, {0, ch * s, -sh * s}, {0, sh * s, ch * s}};
    Matrix x{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) x.m[i][j] += khs[i][k] * kYCbCrToRgb[k][j];
    const double a[3] = {-1.0 / 16, -0.5, -0.5};
    for (int j = 0; j < 3; ++j) {
        x.r[j] = b * kYCbCrToRgb[0][j];
        for (int i = 0; i < 3; ++i) x.r[j] += a[i] * x.m[i][j];
    }
    return x;
}

MUINT32 Channel(double v) {
    const double c = v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
    return static_cast<MUINT32>(c * 255.0 + 0.5);
}

// A locked surface for the duration of a conversion.
class Locked {
public:
    Locked(RsSurface* s, MUINT32 uiFlags, const RsBox* poBox = nullptr) : m_poSurface(s) {
        m_oRequest.uiFlags = uiFlags;
        m_oRequest.poBox = poBox;
        m_bOk = s != nullptr && s->Lock(&m_oRequest) == kLockDone && m_oRequest.pvData != nullptr;
    }
    ~Locked() {
        if (m_bOk) m_poSurface->Unlock(&m_oRequest);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    bool Ok() const { return m_bOk; }
    const MUINT8* Row(MINT64 y) const {
        return static_cast<const MUINT8*>(m_oRequest.pvData) + y * MINT64(m_oRequest.uiPitch);
    }
    MUINT8* WritableRow(MINT64 y) const {
        return static_cast<MUINT8*>(m_oRequest.pvData) + y * MINT64(m_oRequest.uiPitch);
    }

private:
    RsSurface* m_poSurface;
    RsLockRequest m_oRequest{};
    bool m_bOk = false;
};

bool IsYCbCrSource(MUINT32 f) { return f == 60 || f == 68 || f == 69; }
bool IsRgbDestination(MUINT32 f) { return f == 10 || f == 12 || f == 13; }

// The source coordinate of destination pixel i of n over a source span of m
// starting at o: the source pixel under the destination pixel's centre.
MINT64 Sample(MINT64 o, MINT64 m, MINT64 n, MINT64 i) { return o + ((2 * i + 1) * m) / (2 * n); }

}  // namespace

namespace {

// The colour matrix's products tabulated per component value: entry
// [v][2 - k] is (v / 255) x M[row][k], the very product of the per-pixel
// form, so that ((Y + Cb) + Cr) + r sums the same doubles in the same
// order. Entries are four wide, in the order of a pixel's bytes (blue,
// green, red, then alpha, whose offset rounds to 255), so that a pixel's
// channels are summed as one vector, each lane with the same operations as
// the scalar form.
typedef double Lanes __attribute__((vector_size(32)));
typedef MINT32 IntLanes __attribute__((vector_size(16)));
typedef MUINT8 ByteLanes __attribute__((vector_size(16)));
// The low byte of each of the four integer lanes, in lane order, in the
// first four bytes (both compilers know this builtin; only one knows the
// two-operand shuffle).
inline __attribute__((always_inline)) ByteLanes LowBytes(const IntLanes& q) {
    const ByteLanes x = reinterpret_cast<const ByteLanes&>(q);
    return __builtin_shufflevector(x, x, 0, 4, 8, 12, 0, 4, 8, 12, 0, 4, 8, 12, 0, 4, 8, 12);
}

struct ProductTables {
    alignas(32) double adY[256][4];
    alignas(32) double adCb[256][4];
    alignas(32) double adCr[256][4];
    alignas(32) double adR[4];
    explicit ProductTables(const Matrix& M) {
        for (int v = 0; v < 256; ++v) {
            const double c = v / 255.0;
            for (int k = 0; k < 3; ++k) {
                adY[v][2 - k] = c * M.m[0][k];
                adCb[v][2 - k] = c * M.m[1][k];
                adCr[v][2 - k] = c * M.m[2][k];
            }
            adY[v][3] = adCb[v][3] = adCr[v][3] = 0.0;
        }
        for (int k = 0; k < 3; ++k) adR[2 - k] = M.r[k];
        adR[3] = 2.0;  // alpha: 510.5 clamps to 255
    }
};

// Whether every channel's sum stays below 2^22 in magnitude, so that its
// rounding fits 32 bits (false for controls that are not numbers).
bool Bounded(const ProductTables& t) {
    for (int k = 0; k < 3; ++k) {  // the alpha lane is bounded
        double m = std::fabs(t.adR[k]);
        for (const auto* a : {t.adY, t.adCb, t.adCr})
            m += std::fabs(a[255][k]) > std::fabs(a[0][k]) ? std::fabs(a[255][k]) : std::fabs(a[0][k]);
        if (!(m < 4194304.0)) return false;
    }
    return true;
}

// One span of pixels into 0xFFRRGGBB words, for bounded tables: the
// channels are rounded first and clamped as integers, which needs no
// branch (random video samples clamp unpredictably); within [0, 1] the sum
// is Channel's, below 0 it truncates to at most 0, above 1 to at least 255.
inline __attribute__((always_inline)) void SpanBody(const MUINT8* yr, const MUINT8* cbr, const MUINT8* crr,
                                                    const MUINT32* lumaAt, const MUINT32* chromaAt, MINT64 n,
                                                    const ProductTables& t, MUINT32* out) {
    Lanes r;
    std::memcpy(&r, t.adR, sizeof r);
    for (MINT64 i = 0; i < n; ++i) {
        Lanes y, cb, cr;
        std::memcpy(&y, t.adY[yr[lumaAt[i]]], sizeof y);
        std::memcpy(&cb, t.adCb[cbr[chromaAt[i]]], sizeof cb);
        std::memcpy(&cr, t.adCr[crr[chromaAt[i]]], sizeof cr);
        const Lanes v = (((y + cb) + cr) + r) * 255.0 + 0.5;
        IntLanes q = __builtin_convertvector(v, IntLanes);
        q = q > 0 ? q : 0;
        q = q < 255 ? q : 255;
        // Lanes B, G, R, A: their low bytes are the word's bytes in order.
        const ByteLanes b = LowBytes(q);
        std::memcpy(out + i, &b, 4);
    }
}

// One pixel of the span from its three table rows.
inline __attribute__((always_inline)) MUINT32 PixelWord(const double* py, const Lanes& cb, const Lanes& cr,
                                                        const Lanes& r) {
    Lanes y;
    std::memcpy(&y, py, sizeof y);
    const Lanes v = (((y + cb) + cr) + r) * 255.0 + 0.5;
    IntLanes q = __builtin_convertvector(v, IntLanes);
    q = q > 0 ? q : 0;
    q = q < 255 ? q : 255;
    const ByteLanes b = LowBytes(q);
    MUINT32 w;
    std::memcpy(&w, &b, 4);
    return w;
}

// The span of an unscaled planar row from source column x0: each chroma
// sample serves two columns, so its table rows are fetched once for both.
inline __attribute__((always_inline)) void PairsBody(const MUINT8* yr, const MUINT8* cbr, const MUINT8* crr, MINT64 x0,
                                                     MINT64 n, const ProductTables& t, MUINT32* out) {
    Lanes r, cb, cr;
    std::memcpy(&r, t.adR, sizeof r);
    MINT64 i = 0;
    auto chroma = [&](MINT64 x) {
        std::memcpy(&cb, t.adCb[cbr[x / 2]], sizeof cb);
        std::memcpy(&cr, t.adCr[crr[x / 2]], sizeof cr);
    };
    if ((x0 & 1) != 0 && n > 0) {
        chroma(x0);
        out[0] = PixelWord(t.adY[yr[x0]], cb, cr, r);
        i = 1;
    }
    for (; i + 2 <= n; i += 2) {
        chroma(x0 + i);
        out[i] = PixelWord(t.adY[yr[x0 + i]], cb, cr, r);
        out[i + 1] = PixelWord(t.adY[yr[x0 + i + 1]], cb, cr, r);
    }
    if (i < n) {
        chroma(x0 + i);
        out[i] = PixelWord(t.adY[yr[x0 + i]], cb, cr, r);
    }
}

void PairsBase(const MUINT8* yr, const MUINT8* cbr, const MUINT8* crr, MINT64 x0, MINT64 n, const ProductTables& t,
               MUINT32* out) {
    PairsBody(yr, cbr, crr, x0, n, t, out);
}

__attribute__((target("avx2"))) void PairsAvx2(const MUINT8* yr, const MUINT8* cbr, const MUINT8* crr, MINT64 x0,
                                               MINT64 n, const ProductTables& t, MUINT32* out) {
    PairsBody(yr, cbr, crr, x0, n, t, out);
}

using PairsFn = void (*)(const MUINT8*, const MUINT8*, const MUINT8*, MINT64, MINT64, const ProductTables&, MUINT32*);

PairsFn PairsFor(const ProductTables& t) {
    static const PairsFn s_pfnBounded = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") ? &PairsAvx2 : &PairsBase;
    }();
    return Bounded(t) ? s_pfnBounded : nullptr;
}

void SpanBase(const MUINT8* yr, const MUINT8* cbr, const MUINT8* crr, const MUINT32* lumaAt, const MUINT32* chromaAt,
              MINT64 n, const ProductTables& t, MUINT32* out) {
    SpanBody(yr, cbr, crr, lumaAt, chromaAt, n, t, out);
}

__attribute__((target("avx2"))) void SpanAvx2(const MUINT8* yr, const MUINT8* cbr, const MUINT8* crr,
                                              const MUINT32* lumaAt, const MUINT32* chromaAt, MINT64 n,
                                              const ProductTables& t, MUINT32* out) {
    SpanBody(yr, cbr, crr, lumaAt, chromaAt, n, t, out);
}

// The same span for any tables, through Channel.
void SpanAny(const MUINT8* yr, const MUINT8* cbr, const MUINT8* crr, const MUINT32* lumaAt, const MUINT32* chromaAt,
             MINT64 n, const ProductTables& t, MUINT32* out) {
    for (MINT64 i = 0; i < n; ++i) {
        const double* py = t.adY[yr[lumaAt[i]]];
        const double* pb = t.adCb[cbr[chromaAt[i]]];
        const double* pr = t.adCr[crr[chromaAt[i]]];
        MUINT32 w = 0xFF000000u;
        for (int k = 0; k < 3; ++k) w |= Channel(py[k] + pb[k] + pr[k] + t.adR[k]) << (8 * k);
        out[i] = w;
    }
}

using SpanFn = void (*)(const MUINT8*, const MUINT8*, const MUINT8*, const MUINT32*, const MUINT32*, MINT64,
                        const ProductTables&, MUINT32*);

SpanFn SpanFor(const ProductTables& t) {
    static const SpanFn s_pfnBounded = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") ? &SpanAvx2 : &SpanBase;
    }();
    return Bounded(t) ? s_pfnBounded : &SpanAny;
}

// The pixel word of the reference form: each channel's sum of the table
// products, clamped to [0, 1] and rounded.
inline MUINT32 ReferenceWord(const ProductTables& t, MUINT32 Y, MUINT32 Cb, MUINT32 Cr) {
    MUINT32 w = 0xFF000000u;
    for (int k = 0; k < 3; ++k) w |= Channel(t.adY[Y][k] + t.adCb[Cb][k] + t.adCr[Cr][k] + t.adR[k]) << (8 * k);
    return w;
}

#if R7V_CONVERT_SSE2
// The same sums in 32-bit fixed point: every product x 255 x 2^shift,
// rounded to an integer, so that a channel is the integer part of the sum
// of four entries shifted down (the offset entry holds the 0.5 of the
// rounding). Each entry is within half a unit of its product, so a sum
// that lies more than kNear units from a multiple of 2^shift rounds as the
// double form does; the few closer ones are redone by the reference form.
// The alpha lane's offset is 255.5, which saturates to 255 and is never
// near.
struct FixedTables {
    static constexpr MINT32 kNear = 4;
    alignas(16) MINT32 aiY[256][4];
    alignas(16) MINT32 aiCb[256][4];
    alignas(16) MINT32 aiCr[256][4];
    alignas(16) MINT32 aiR[4];
    int iShift = 0;  // 0: the sums do not fit; use the double form
    explicit FixedTables(const ProductTables& t) {
        double bound = 0.0;
        for (int k = 0; k < 3; ++k) {
            double m = std::fabs(t.adR[k] * 255.0 + 0.5);
            for (const auto* a : {t.adY, t.adCb, t.adCr}) {
                double e = 0.0;
                for (int v = 0; v < 256; ++v) e = std::fmax(e, std::fabs(a[v][k]));
                m += e * 255.0;
            }
            bound = std::fmax(bound, m);
        }
        if (!(bound < 1048576.0)) return;  // also false for controls that are not numbers
        int shift = 22;
        while (shift > 10 && (bound + 256.0) * std::ldexp(1.0, shift) >= 1073741824.0) --shift;
        const double scale = 255.0 * std::ldexp(1.0, shift);
        for (int v = 0; v < 256; ++v) {
            for (int k = 0; k < 3; ++k) {
                aiY[v][k] = static_cast<MINT32>(std::llround(t.adY[v][k] * scale));
                aiCb[v][k] = static_cast<MINT32>(std::llround(t.adCb[v][k] * scale));
                aiCr[v][k] = static_cast<MINT32>(std::llround(t.adCr[v][k] * scale));
            }
            aiY[v][3] = aiCb[v][3] = aiCr[v][3] = 0;
        }
        for (int k = 0; k < 3; ++k)
            aiR[k] = static_cast<MINT32>(std::llround((t.adR[k] * 255.0 + 0.5) * std::ldexp(1.0, shift)));
        aiR[3] = static_cast<MINT32>((255 << shift) + (1 << (shift - 1)));
        iShift = shift;
    }
};

inline __m128i Entry(const MINT32 (&a)[4]) { return _mm_load_si128(reinterpret_cast<const __m128i*>(a)); }

// Four sums (lanes B, G, R, A each) into four pixel words; true when a
// colour lane of any of them lies near a rounding boundary.
inline bool StoreQuad(const FixedTables& f, __m128i s0, __m128i s1, __m128i s2, __m128i s3, MUINT32* out) {
    const __m128i mask = _mm_set1_epi32((1 << f.iShift) - 1), bias = _mm_set1_epi32(FixedTables::kNear);
    const __m128i band = _mm_set1_epi32(2 * FixedTables::kNear);
    auto near = [&](__m128i v) { return _mm_cmplt_epi32(_mm_and_si128(_mm_add_epi32(v, bias), mask), band); };
    const __m128i n = _mm_or_si128(_mm_or_si128(near(s0), near(s1)), _mm_or_si128(near(s2), near(s3)));
    const __m128i count = _mm_cvtsi32_si128(f.iShift);
    // Signed saturation to 16 bits, then unsigned to 8: the clamp to [0, 255].
    const __m128i lo = _mm_packs_epi32(_mm_sra_epi32(s0, count), _mm_sra_epi32(s1, count));
    const __m128i hi = _mm_packs_epi32(_mm_sra_epi32(s2, count), _mm_sra_epi32(s3, count));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(lo, hi));
    return _mm_movemask_epi8(n) != 0;
}

// One pixel; true when it lies near a rounding boundary.
inline bool StoreOne(const FixedTables& f, __m128i s, MUINT32* out) {
    MUINT32 w[4];
    const bool near = StoreQuad(f, s, s, s, s, w);
    *out = w[0];
    return near;
}

// The fixed form of PairsBody: an unscaled planar row from column x0.
void PairsFixed(const MUINT8* yr, const MUINT8* cbr, const MUINT8* crr, MINT64 x0, MINT64 n, const ProductTables& t,
                const FixedTables& f, MUINT32* out) {
    const __m128i r = Entry(f.aiR);
    auto chroma = [&](MINT64 x) {
        return _mm_add_epi32(_mm_add_epi32(Entry(f.aiCb[cbr[x / 2]]), Entry(f.aiCr[crr[x / 2]])), r);
    };
    auto redo = [&](MINT64 i, MINT64 count) {
        for (MINT64 k = i; k < i + count; ++k) {
            const MINT64 x = x0 + k;
            out[k] = ReferenceWord(t, yr[x], cbr[x / 2], crr[x / 2]);
        }
    };
    MINT64 i = 0;
    if ((x0 & 1) != 0 && n > 0) {
        if (StoreOne(f, _mm_add_epi32(chroma(x0), Entry(f.aiY[yr[x0]])), out)) redo(0, 1);
        i = 1;
    }
    for (; i + 4 <= n; i += 4) {
        const MINT64 x = x0 + i;
        const __m128i c0 = chroma(x), c1 = chroma(x + 2);
        if (StoreQuad(f, _mm_add_epi32(c0, Entry(f.aiY[yr[x]])), _mm_add_epi32(c0, Entry(f.aiY[yr[x + 1]])),
                      _mm_add_epi32(c1, Entry(f.aiY[yr[x + 2]])), _mm_add_epi32(c1, Entry(f.aiY[yr[x + 3]])), out + i))
            redo(i, 4);
    }
    for (; i < n; ++i) {
        const MINT64 x = x0 + i;
        if (StoreOne(f, _mm_add_epi32(chroma(x), Entry(f.aiY[yr[x]])), out + i)) redo(i, 1);
    }
}

// The fixed form of SpanBody: any row through the column offsets.
void SpanFixed(const MUINT8* yr, const MUINT8* cbr, const MUINT8* crr, const MUINT32* lumaAt, const MUINT32* chromaAt,
               MINT64 n, const ProductTables& t, const FixedTables& f, MUINT32* out) {
    const __m128i r = Entry(f.aiR);
    auto sum = [&](MINT64 i) {
        const MUINT32 c = chromaAt[i];
        return _mm_add_epi32(_mm_add_epi32(Entry(f.aiY[yr[lumaAt[i]]]), Entry(f.aiCb[cbr[c]])),
                             _mm_add_epi32(Entry(f.aiCr[crr[c]]), r));
    };
    auto redo = [&](MINT64 i, MINT64 count) {
        for (MINT64 k = i; k < i + count; ++k)
            out[k] = ReferenceWord(t, yr[lumaAt[k]], cbr[chromaAt[k]], crr[chromaAt[k]]);
    };
    MINT64 i = 0;
    for (; i + 4 <= n; i += 4)
        if (StoreQuad(f, sum(i), sum(i + 1), sum(i + 2), sum(i + 3), out + i)) redo(i, 4);
    for (; i < n; ++i)
        if (StoreOne(f, sum(i), out + i)) redo(i, 1);
}

// The colour matrix as integer coefficients of the samples themselves, for
// sixteen pixels at a time: channel k = (a Y + b Cb + c Cr + d) >> shift,
// each coefficient its matrix entry x 2^shift rounded (d with the 0.5 of
// the rounding). The sum then differs from the exact one by a known range
// of at most 384 units (each term by the sample times its coefficient's
// rounding), so a sum whose window of that range holds no multiple of
// 2^shift rounds as the double form does; the rare others are redone by
// the reference form. A lane is near when (sum + bias) & (2^shift - 1) is
// below band.
struct LinearCoefficients {
    MINT32 a[3], b[3], c[3], d[3], bias[3], band[3];
    int iShift = 0;  // 0: unusable
    explicit LinearCoefficients(const ProductTables& t) {
        // Entry 255 of a table is its matrix entry: 255 / 255.0 is 1.
        double bound = 0.0;
        for (int k = 0; k < 3; ++k)
            bound = std::fmax(
                bound, 255.0 * (std::fabs(t.adY[255][k]) + std::fabs(t.adCb[255][k]) + std::fabs(t.adCr[255][k])) +
                           std::fabs(t.adR[k] * 255.0 + 0.5));
        if (!(bound < 1048576.0)) return;  // also false for controls that are not numbers
        int shift = 22;
        while (shift > 12 && (bound + 16.0) * std::ldexp(1.0, shift) >= 1073741824.0) --shift;
        if ((bound + 16.0) * std::ldexp(1.0, shift) >= 1073741824.0) return;
        const double scale = std::ldexp(1.0, shift);
        for (int k = 0; k < 3; ++k) {
            const double exact[4] = {t.adY[255][k] * scale, t.adCb[255][k] * scale, t.adCr[255][k] * scale,
                                     (t.adR[k] * 255.0 + 0.5) * scale};
            MINT32* const out[4] = {&a[k], &b[k], &c[k], &d[k]};
            double lo = 0.0, hi = 0.0;  // the range of the sum's error
            for (int i = 0; i < 4; ++i) {
                *out[i] = static_cast<MINT32>(std::llround(exact[i]));
                const double e = (*out[i] - exact[i]) * (i < 3 ? 255.0 : 1.0);
                lo += std::fmin(e, 0.0), hi += std::fmax(e, 0.0);
            }
            bias[k] = static_cast<MINT32>(std::ceil(2.0 - lo));
            band[k] = static_cast<MINT32>(std::ceil(hi - lo)) + 6;
        }
        iShift = shift;
    }
};

// Source layouts of the sixteen-pixel rows: three planes, or 4:2:2 pairs
// with luma in byte 0 (Y Cb Y Cr) or byte 1 (Cb Y Cr Y).
enum Layout { kPlanar, kLumaFirst, kChromaFirst };

// An unscaled row of n pixels (a multiple of 16) from the even source
// column x0 into pixel words.
template <Layout kLayout>
__attribute__((target("avx2"))) void Row16Avx2(const MUINT8* yr, const MUINT8* cbr, const MUINT8* crr, MINT64 x0,
                                               MINT64 n, const ProductTables& t, const LinearCoefficients& L,
                                               MUINT32* out) {
    const __m128i count = _mm_cvtsi32_si128(L.iShift);
    const __m256i mask = _mm256_set1_epi32((1 << L.iShift) - 1), zero = _mm256_setzero_si256();
    const __m256i top = _mm256_set1_epi32(255), alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    __m256i A[3], B[3], C[3], D[3], Bias[3], Band[3];
    for (int k = 0; k < 3; ++k) {
        A[k] = _mm256_set1_epi32(L.a[k]), B[k] = _mm256_set1_epi32(L.b[k]);
        C[k] = _mm256_set1_epi32(L.c[k]), D[k] = _mm256_set1_epi32(L.d[k]);
        Bias[k] = _mm256_set1_epi32(L.bias[k]), Band[k] = _mm256_set1_epi32(L.band[k]);
    }
    // Luma of the pair's first pixel, then Cb and Cr each twice, per 8 pixels.
    const __m128i lumaOf = kLayout == kLumaFirst
                               ? _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, -1, -1, -1, -1, -1, -1, -1, -1)
                               : _mm_setr_epi8(1, 3, 5, 7, 9, 11, 13, 15, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i chromaOf = kLayout == kLumaFirst
                                 ? _mm_setr_epi8(1, 1, 5, 5, 9, 9, 13, 13, 3, 3, 7, 7, 11, 11, 15, 15)
                                 : _mm_setr_epi8(0, 0, 4, 4, 8, 8, 12, 12, 2, 2, 6, 6, 10, 10, 14, 14);
    for (MINT64 i = 0; i < n; i += 16) {
        const MINT64 x = x0 + i;
        __m256i Y[2], Cb[2], Cr[2];
        if (kLayout == kPlanar) {
            Y[0] = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(yr + x)));
            Y[1] = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(yr + x + 8)));
            const __m128i cb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cbr + x / 2));
            const __m128i cr = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(crr + x / 2));
            const __m128i cb2 = _mm_unpacklo_epi8(cb, cb), cr2 = _mm_unpacklo_epi8(cr, cr);
            Cb[0] = _mm256_cvtepu8_epi32(cb2), Cb[1] = _mm256_cvtepu8_epi32(_mm_srli_si128(cb2, 8));
            Cr[0] = _mm256_cvtepu8_epi32(cr2), Cr[1] = _mm256_cvtepu8_epi32(_mm_srli_si128(cr2, 8));
        } else {
#pragma GCC unroll 2
            for (int h = 0; h < 2; ++h) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(yr + (x + 8 * h) * 2));
                const __m128i c = _mm_shuffle_epi8(v, chromaOf);
                Y[h] = _mm256_cvtepu8_epi32(_mm_shuffle_epi8(v, lumaOf));
                Cb[h] = _mm256_cvtepu8_epi32(c);
                Cr[h] = _mm256_cvtepu8_epi32(_mm_srli_si128(c, 8));
            }
        }
        MUINT32 redo = 0;
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            __m256i near = zero;
            // Channel k of the eight pixels, clamped; near gathers the lanes close to a boundary.
#define R7V_CHANNEL(k)                                                                                  \
    _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(Y[h], A[k]), _mm256_mullo_epi32(Cb[h], B[k])), \
                     _mm256_add_epi32(_mm256_mullo_epi32(Cr[h], C[k]), D[k]))
            const __m256i s0 = R7V_CHANNEL(0), s1 = R7V_CHANNEL(1), s2 = R7V_CHANNEL(2);
#undef R7V_CHANNEL
            near = _mm256_or_si256(
                _mm256_or_si256(_mm256_cmpgt_epi32(Band[0], _mm256_and_si256(_mm256_add_epi32(s0, Bias[0]), mask)),
                                _mm256_cmpgt_epi32(Band[1], _mm256_and_si256(_mm256_add_epi32(s1, Bias[1]), mask))),
                _mm256_cmpgt_epi32(Band[2], _mm256_and_si256(_mm256_add_epi32(s2, Bias[2]), mask)));
            const __m256i blue = _mm256_min_epi32(_mm256_max_epi32(_mm256_sra_epi32(s0, count), zero), top);
            const __m256i green = _mm256_min_epi32(_mm256_max_epi32(_mm256_sra_epi32(s1, count), zero), top);
            const __m256i red = _mm256_min_epi32(_mm256_max_epi32(_mm256_sra_epi32(s2, count), zero), top);
            const __m256i word = _mm256_or_si256(
                _mm256_or_si256(alpha, blue), _mm256_or_si256(_mm256_slli_epi32(green, 8), _mm256_slli_epi32(red, 16)));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 8 * h), word);
            redo |= static_cast<MUINT32>(_mm256_movemask_ps(_mm256_castsi256_ps(near))) << (8 * h);
        }
        while (redo != 0) {
            const int b = __builtin_ctz(redo);
            redo &= redo - 1;
            const MINT64 px = x + b;
            if (kLayout == kPlanar) {
                out[i + b] = ReferenceWord(t, yr[px], cbr[px / 2], crr[px / 2]);
            } else {
                const MUINT8* pair = yr + (px & ~MINT64(1)) * 2;
                const int l = kLayout == kLumaFirst ? 0 : 1;
                out[i + b] = ReferenceWord(t, pair[(px & 1) * 2 + l], pair[1 - l], pair[3 - l]);
            }
        }
    }
}

using Row16Fn = void (*)(const MUINT8*, const MUINT8*, const MUINT8*, MINT64, MINT64, const ProductTables&,
                         const LinearCoefficients&, MUINT32*);

// The sixteen-pixel row of a layout where the processor runs it, else none.
Row16Fn Row16For(Layout l) {
    static const bool s_bAvx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    if (!s_bAvx2) return nullptr;
    return l == kPlanar ? &Row16Avx2<kPlanar> : l == kLumaFirst ? &Row16Avx2<kLumaFirst> : &Row16Avx2<kChromaFirst>;
}
#endif

// Columns are done in chunks, their source offsets worked out once per
// chunk for every row.
constexpr MINT64 kChunk = 512;

void ConvertChunks(const RsConvertRowsJob& j, const ProductTables& t) {
    const SpanFn span = SpanFor(t);
    const bool planar = j.uiSourceFormat == 60;
    // Unscaled columns of a planar source: source column sx + i.
    const PairsFn pairs = planar && j.iSw == j.iDw ? PairsFor(t) : nullptr;
#if R7V_CONVERT_SSE2
    const FixedTables f(t);
    const bool fixed = f.iShift != 0;
    // Unscaled rows of sixteen pixels at a time.
    const LinearCoefficients lin(t);
    const Layout layout = planar ? kPlanar : j.uiSourceFormat == 68 ? kChromaFirst : kLumaFirst;
    const Row16Fn row16 = fixed && lin.iShift != 0 && j.iSw == j.iDw ? Row16For(layout) : nullptr;
#endif
    // The destination columns and rows to write: all of the box, or the
    // window of it that the job names.
    const MINT64 c0 = j.bWindow ? j.iWx : 0, c1 = j.bWindow ? j.iWx + j.iWw : j.iDw;
    const MINT64 r0 = j.bWindow ? j.iWy : 0, r1 = j.bWindow ? j.iWy + j.iWh : j.iDh;
    // 16-bit elements take the mask's low half; a mask that keeps every bit
    // of a 32-bit element needs no read of the destination.
    const bool k16 = j.uiDestFormat == 10;
    const bool direct = !k16 && j.uiPlaneMask == 0xFFFFFFFFu;
    MUINT32 lumaAt[kChunk], chromaAt[kChunk], words[kChunk];
    const MUINT32 lumaByte = j.uiSourceFormat == 68 ? 1 : 0, chromaByte = 1 - lumaByte;
    for (MINT64 i0 = c0; i0 < c1; i0 += kChunk) {
        const MINT64 n = c1 - i0 < kChunk ? c1 - i0 : kChunk;
        for (MINT64 i = 0; i < n; ++i) {
            const MINT64 rx = Sample(j.iSx, j.iSw, j.iDw, i0 + i);
            if (planar) {
                lumaAt[i] = static_cast<MUINT32>(rx);
                chromaAt[i] = static_cast<MUINT32>(rx / 2);
            } else {
                lumaAt[i] = static_cast<MUINT32>(rx * 2 + lumaByte);
                chromaAt[i] = static_cast<MUINT32>((rx & ~MINT64(1)) * 2 + chromaByte);
            }
        }
        for (MINT64 r = r0; r < r1; ++r) {
            const MINT64 ry = Sample(j.iSy, j.iSh, j.iDh, r);
            const MUINT8* yr = j.apucPlane[0] + ry * j.aiPitch[0];
            // Planar: Cr from the V plane, Cb from the U plane; packed: Cb
            // and Cr two bytes apart in the pixel pair.
            const MUINT8* cbr = planar ? j.apucPlane[2] + (ry / 2) * j.aiPitch[2] : yr;
            const MUINT8* crr = planar ? j.apucPlane[1] + (ry / 2) * j.aiPitch[1] : yr + 2;
            MUINT8* out = j.pucDst + (j.iDy + r) * j.iDstPitch;
            MUINT32* to = direct ? reinterpret_cast<MUINT32*>(out) + j.iDx + i0 : words;
#if R7V_CONVERT_SSE2
            // From an even source column the rows go sixteen pixels at a
            // time; the columns before and after take the fixed forms below.
            MINT64 head = 0, body = 0;
            if (row16 != nullptr) {
                head = ((j.iSx + i0) & 1) != 0 ? 1 : 0;
                body = n - head > 0 ? (n - head) & ~MINT64(15) : 0;
                if (body != 0) row16(yr, cbr, crr, j.iSx + i0 + head, body, t, lin, to + head);
            }
            if (body != 0) {
                const MINT64 tail = head + body;
                if (planar) {
                    if (head != 0) PairsFixed(yr, cbr, crr, j.iSx + i0, 1, t, f, to);
                    if (tail < n) PairsFixed(yr, cbr, crr, j.iSx + i0 + tail, n - tail, t, f, to + tail);
                } else {
                    if (head != 0) SpanFixed(yr, cbr, crr, lumaAt, chromaAt, 1, t, f, to);
                    if (tail < n) SpanFixed(yr, cbr, crr, lumaAt + tail, chromaAt + tail, n - tail, t, f, to + tail);
                }
            } else if (fixed && planar && j.iSw == j.iDw)
                PairsFixed(yr, cbr, crr, j.iSx + i0, n, t, f, to);
            else if (fixed)
                SpanFixed(yr, cbr, crr, lumaAt, chromaAt, n, t, f, to);
            else
#endif
                if (pairs != nullptr)
                pairs(yr, cbr, crr, j.iSx + i0, n, t, to);
            else
                span(yr, cbr, crr, lumaAt, chromaAt, n, t, to);
            if (direct) continue;
            for (MINT64 i = 0; i < n; ++i) {
                const MINT64 x = j.iDx + i0 + i;
                const MUINT32 w = words[i];
                if (k16) {
                    MUINT16* p = reinterpret_cast<MUINT16*>(out) + x;
                    const MUINT16 v =
                        static_cast<MUINT16>((w >> 19 & 0x1F) << 11 | (w >> 10 & 0x3F) << 5 | (w >> 3 & 0x1F));
                    *p = static_cast<MUINT16>((*p & ~j.uiPlaneMask) | (v & j.uiPlaneMask));
                } else {
                    MUINT32* p = reinterpret_cast<MUINT32*>(out) + x;
                    *p = (*p & ~j.uiPlaneMask) | (w & j.uiPlaneMask);
                }
            }
        }
    }
}

}  // namespace

MUINT32 RsConvertRows(const RsConvertRowsJob& j) {
    if (!IsYCbCrSource(j.uiSourceFormat) || !IsRgbDestination(j.uiDestFormat)) return 0;
    if (j.iSw <= 0 || j.iSh <= 0 || j.iDw <= 0 || j.iDh <= 0) return 1;
    // A window must lie inside the destination box; an empty one writes nothing.
    if (j.bWindow) {
        if (j.iWx < 0 || j.iWy < 0 || j.iWw < 0 || j.iWh < 0 || j.iWx + j.iWw > j.iDw || j.iWy + j.iWh > j.iDh)
            return 0;
        if (j.iWw == 0 || j.iWh == 0) return 1;
    }
    const ProductTables t(ColourMatrix(j.adColour[0], j.adColour[1], j.adColour[2], j.adColour[3]));
    ConvertChunks(j, t);
    return 1;
}

MUINT32 RsConvertByCpu(RsSurface* poDst, RsSurface* poSrc, const RsBlitDescription& q) {
    if (poDst == nullptr || poSrc == nullptr) return 0;
    const MUINT32 sf = poSrc->GetFormat(), df = poDst->GetFormat();
    if (!IsYCbCrSource(sf) || !IsRgbDestination(df)) return 0;
    // Both boxes must lie inside their surfaces; empty boxes draw nothing.
    const MINT64 sx = q.aiSource[0], sy = q.aiSource[1], sw = q.aiSource[3], sh = q.aiSource[4];
    const MINT64 dx = q.aiDestination[0], dy = q.aiDestination[1], dw = q.aiDestination[3], dh = q.aiDestination[4];
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return 1;
    if (sx < 0 || sy < 0 || sx + sw > poSrc->GetWidth() || sy + sh > poSrc->GetHeight() || dx < 0 || dy < 0 ||
        dx + dw > poDst->GetWidth() || dy + dh > poDst->GetHeight())
        return 0;
    const bool adjust = (q.uiFlags & RsBlitDescription::kColourAdjust) != 0;
    const bool planar = sf == 60;
    // With clip rectangles only their parts of the destination box are
    // written: the destination is locked over their bounding box.
    const bool clipped = (q.uiFlags & RsBlitDescription::kClipRects) != 0;
    if (clipped && q.uiClipCount != 0 && q.piClipRects == nullptr) return 0;
    RsBox bound{0, 0, 0, 0, 0, 1};
    MUINT32 parts = 0;
    auto clip = [&](MUINT32 i, MINT64* x0, MINT64* y0, MINT64* x1, MINT64* y1) {
        const MINT32* r = q.piClipRects + 4 * MUINT64(i);
        *x0 = std::max<MINT64>(r[0], dx), *y0 = std::max<MINT64>(r[1], dy);
        *x1 = std::min<MINT64>(MINT64(r[0]) + r[2], dx + dw), *y1 = std::min<MINT64>(MINT64(r[1]) + r[3], dy + dh);
        return *x0 < *x1 && *y0 < *y1;
    };
    for (MUINT32 i = 0; clipped && i < q.uiClipCount; ++i) {
        MINT64 x0, y0, x1, y1;
        if (!clip(i, &x0, &y0, &x1, &y1)) continue;
        const RsBox b{static_cast<MINT32>(x0), static_cast<MINT32>(y0), 0,
                      static_cast<MINT32>(x1), static_cast<MINT32>(y1), 1};
        if (parts++ == 0) {
            bound = b;
        } else {
            bound.x0 = std::min(bound.x0, b.x0), bound.y0 = std::min(bound.y0, b.y0);
            bound.x1 = std::max(bound.x1, b.x1), bound.y1 = std::max(bound.y1, b.y1);
        }
    }
    if (clipped && parts == 0) return 1;  // nothing of the box to write
    Locked y(poSrc, kLockReadOnly);
    Locked v(planar ? poSrc->GetPlane(1) : nullptr, kLockReadOnly);
    Locked u(planar ? poSrc->GetPlane(2) : nullptr, kLockReadOnly);
    if (!y.Ok() || (planar && (!v.Ok() || !u.Ok()))) return 0;
    Locked d(poDst, 0, clipped ? &bound : nullptr);
    if (!d.Ok()) return 0;
    RsConvertRowsJob j{};
    j.uiSourceFormat = sf, j.uiDestFormat = df;
    j.apucPlane[0] = y.Row(0), j.aiPitch[0] = y.Row(1) - y.Row(0);
    if (planar) {
        j.apucPlane[1] = v.Row(0), j.aiPitch[1] = v.Row(1) - v.Row(0);
        j.apucPlane[2] = u.Row(0), j.aiPitch[2] = u.Row(1) - u.Row(0);
    }
    j.pucDst = d.WritableRow(0), j.iDstPitch = d.WritableRow(1) - d.WritableRow(0);
    j.iSx = sx, j.iSy = sy, j.iSw = sw, j.iSh = sh, j.iDx = dx, j.iDy = dy, j.iDw = dw, j.iDh = dh;
    j.uiPlaneMask = (q.uiFlags & RsBlitDescription::kPlaneMask) ? q.uiPlaneMask : 0xFFFFFFFFu;
    if (adjust) {
        j.adColour[0] = q.adColour[0][0], j.adColour[1] = q.adColour[0][1];
        j.adColour[2] = q.adColour[1][0], j.adColour[3] = q.adColour[1][1];
    } else {
        j.adColour[0] = 0.0, j.adColour[1] = 1.0, j.adColour[2] = 0.0, j.adColour[3] = 1.0;
    }
    if (!clipped) return RsConvertRows(j);
    j.bWindow = 1;
    for (MUINT32 i = 0; i < q.uiClipCount; ++i) {
        MINT64 x0, y0, x1, y1;
        if (!clip(i, &x0, &y0, &x1, &y1)) continue;
        j.iWx = x0 - dx, j.iWy = y0 - dy, j.iWw = x1 - x0, j.iWh = y1 - y0;
        if (RsConvertRows(j) != 1) return 0;
    }
    return 1;
}

MUINT32 RsSubSurface::Blit(RsSubSurface* poSource, const RsBlitDescription* poDesc) {
    if (poSource == nullptr || poDesc == nullptr) return 0;
    const RsBlitDescription& d = *poDesc;
    auto box = [](const MINT32 a[6]) { return RsBox{a[0], a[1], a[2], a[0] + a[3], a[1] + a[4], a[2] + a[5]}; };
    RsCopyRequest q = RsCopyRequest::Plain(poSource, box(d.aiSource), box(d.aiDestination));
    q.uiFlags = d.uiFlags & (kCopyPlaneMask | kCopyRop | kCopyFilter);
    q.uiRop = d.uiRop;
    q.uiPlaneMask = d.uiPlaneMask;
    q.uiFilter = d.uiFilter;
    if (d.uiFlags & RsBlitDescription::kColourAdjust) {
        q.uiFlags |= kCopyProcAmp;
        q.adProcAmp[0] = d.adColour[0][0], q.adProcAmp[1] = d.adColour[0][1];
        q.adProcAmp[2] = d.adColour[1][0], q.adProcAmp[3] = d.adColour[1][1];
    }
    // The chroma planes of a planar source follow as further texture units.
    RsCopyRequest planes[2];
    RsCopyRequest* last = &q;
    for (MUINT32 p = 1; p < poSource->GetPlaneCount() && p <= 2; ++p) {
        RsSurface* sp = poSource->GetPlane(p);
        if (sp == nullptr) break;
        RsCopyRequest& r = planes[p - 1];
        r = q;
        r.poSource = sp;
        r.oSrc = RsBox{q.oSrc.x0 / 2, q.oSrc.y0 / 2, q.oSrc.z0, q.oSrc.x1 / 2, q.oSrc.y1 / 2, q.oSrc.z1};
        last->uiFlags |= kCopyChain;
        last->poNext = &r;
        last = &r;
    }
    if (RsSurfaceOps::ProgramCopy(this, &q)) return 1;
    return RsConvertByCpu(this, poSource, d);
}
