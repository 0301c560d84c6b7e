// The converting copy of a level: a video frame in a YCbCr format scaled
// and converted into an RGB level with brightness, contrast, hue and
// saturation. The engine draws it with the colour program (the planes of a
// planar source chained as its texture units); when the engine declines,
// the CPU converts through the surfaces' locks.
#include <cmath>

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
    const Matrix M = adjust ? ColourMatrix(q.adColour[0][0], q.adColour[0][1], q.adColour[1][0], q.adColour[1][1])
                            : ColourMatrix(0.0, 1.0, 0.0, 1.0);
    const bool planar = sf == 60;
    Locked y(poSrc, kLockReadOnly);
    Locked v(planar ? poSrc->GetPlane(1) : nullptr, kLockReadOnly);
    Locked u(planar ? poSrc->GetPlane(2) : nullptr, kLockReadOnly);
    if (!y.Ok() || (planar && (!v.Ok() || !u.Ok()))) return 0;
    Locked d(poDst, 0);
    if (!d.Ok()) return 0;
    const MUINT32 lumaByte = sf == 68 ? 1 : 0, chromaByte = 1 - lumaByte;
    const MUINT32 planeMask = (q.uiFlags & RsBlitDescription::kPlaneMask) ? q.uiPlaneMask : 0xFFFFFFFFu;
    for (MINT64 j = 0; j < dh; ++j) {
        const MINT64 ry = Sample(sy, sh, dh, j);
        const MUINT8* yr = y.Row(ry);
        const MUINT8* vr = planar ? v.Row(ry / 2) : nullptr;
        const MUINT8* ur = planar ? u.Row(ry / 2) : nullptr;
        MUINT8* out = d.WritableRow(dy + j);
        for (MINT64 i = 0; i < dw; ++i) {
            const MINT64 rx = Sample(sx, sw, dw, i);
            MUINT32 Y, Cb, Cr;
            if (planar) {
                Y = yr[rx], Cr = vr[rx / 2], Cb = ur[rx / 2];
            } else {
                const MUINT8* pair = yr + (rx & ~MINT64(1)) * 2;
                Y = yr[rx * 2 + lumaByte];
                Cb = pair[chromaByte], Cr = pair[2 + chromaByte];
            }
            const double c[3] = {Y / 255.0, Cb / 255.0, Cr / 255.0};
            MUINT32 rgb[3];
            for (int k = 0; k < 3; ++k) rgb[k] = Channel(c[0] * M.m[0][k] + c[1] * M.m[1][k] + c[2] * M.m[2][k] + M.r[k]);
            const MINT64 x = dx + i;
            if (df == 10) {
                MUINT16* p = reinterpret_cast<MUINT16*>(out) + x;
                const MUINT16 n = static_cast<MUINT16>((rgb[0] >> 3) << 11 | (rgb[1] >> 2) << 5 | rgb[2] >> 3);
                *p = static_cast<MUINT16>((*p & ~planeMask) | (n & planeMask));
            } else {
                MUINT32* p = reinterpret_cast<MUINT32*>(out) + x;
                const MUINT32 n = 0xFF000000u | rgb[0] << 16 | rgb[1] << 8 | rgb[2];
                *p = (*p & ~planeMask) | (n & planeMask);
            }
        }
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
