// The converting copy of a level: a video frame in a YCbCr format scaled
// and converted into an RGB level with brightness, contrast, hue and
// saturation. The engine draws it with the colour program (the planes of a
// planar source chained as its texture units); when the engine declines,
// the CPU converts through the surfaces' locks.
#include <cmath>
#include <cstring>

#include "WDDM/RsDevice.h"
#include "WDDM/RsSubSurface.h"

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
    Locked(RsSurface* s, MUINT32 uiFlags) : m_poSurface(s) {
        m_oRequest.uiFlags = uiFlags;
        m_bOk = s != nullptr && s->Lock(&m_oRequest) == kLockDone && m_oRequest.pvData != nullptr;
    }
    ~Locked() {
        if (m_bOk) m_poSurface->Unlock(&m_oRequest);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    bool Ok() const { return m_bOk; }
    const MUINT8* Row(MINT64 y) const { return static_cast<const MUINT8*>(m_oRequest.pvData) + y * MINT64(m_oRequest.uiPitch); }
    MUINT8* WritableRow(MINT64 y) const { return static_cast<MUINT8*>(m_oRequest.pvData) + y * MINT64(m_oRequest.uiPitch); }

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

// Columns are done in chunks, their source offsets worked out once per
// chunk for every row.
constexpr MINT64 kChunk = 512;

void ConvertChunks(const RsConvertRowsJob& j, const ProductTables& t) {
    const SpanFn span = SpanFor(t);
    const bool planar = j.uiSourceFormat == 60;
    // Unscaled columns of a planar source: source column sx + i.
    const PairsFn pairs = planar && j.iSw == j.iDw ? PairsFor(t) : nullptr;
    // 16-bit elements take the mask's low half; a mask that keeps every bit
    // of a 32-bit element needs no read of the destination.
    const bool k16 = j.uiDestFormat == 10;
    const bool direct = !k16 && j.uiPlaneMask == 0xFFFFFFFFu;
    MUINT32 lumaAt[kChunk], chromaAt[kChunk], words[kChunk];
    const MUINT32 lumaByte = j.uiSourceFormat == 68 ? 1 : 0, chromaByte = 1 - lumaByte;
    for (MINT64 i0 = 0; i0 < j.iDw; i0 += kChunk) {
        const MINT64 n = j.iDw - i0 < kChunk ? j.iDw - i0 : kChunk;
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
        for (MINT64 r = 0; r < j.iDh; ++r) {
            const MINT64 ry = Sample(j.iSy, j.iSh, j.iDh, r);
            const MUINT8* yr = j.apucPlane[0] + ry * j.aiPitch[0];
            // Planar: Cr from the V plane, Cb from the U plane; packed: Cb
            // and Cr two bytes apart in the pixel pair.
            const MUINT8* cbr = planar ? j.apucPlane[2] + (ry / 2) * j.aiPitch[2] : yr;
            const MUINT8* crr = planar ? j.apucPlane[1] + (ry / 2) * j.aiPitch[1] : yr + 2;
            MUINT8* out = j.pucDst + (j.iDy + r) * j.iDstPitch;
            MUINT32* to = direct ? reinterpret_cast<MUINT32*>(out) + j.iDx + i0 : words;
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
                    const MUINT16 v = static_cast<MUINT16>((w >> 19 & 0x1F) << 11 | (w >> 10 & 0x3F) << 5 | (w >> 3 & 0x1F));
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
    Locked y(poSrc, kLockReadOnly);
    Locked v(planar ? poSrc->GetPlane(1) : nullptr, kLockReadOnly);
    Locked u(planar ? poSrc->GetPlane(2) : nullptr, kLockReadOnly);
    if (!y.Ok() || (planar && (!v.Ok() || !u.Ok()))) return 0;
    Locked d(poDst, 0);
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
    return RsConvertRows(j);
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
