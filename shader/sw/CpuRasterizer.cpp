// Triangle set-up and scan conversion of the CPU primitive processing.
#include <math.h>
#include <string.h>

#include "shader/sw/CpuVertexProcessor.h"
#include "shader/sw/ShaderMath.h"

namespace FF = FlushedFloat;

namespace {

// Both flags share m_uiFlags with the cull mode, which fills bits 0 and 1, so further flags must
// start above bit 3.
constexpr MUINT32 kFlagFloatBias = 4, kFlagBiasActive = 8;
constexpr MUINT32 kHalf = 0x3F000000u;
// The order follows components 2 to 5 of a ScreenVertex: Setup feeds plane p from component 2 + p.
enum Plane : MUINT32 { kDepth, kRhw, kB0, kB1 };

// floor(a / b) for b > 0.
MINT64 FloorDiv(MINT64 a, MINT64 b) {
    MINT64 q = a / b;
    // C++ division rounds towards zero, so a negative inexact quotient needs one step down: -1 /
    // 256 gives 0 and becomes -1.
    if ((a % b) != 0 && a < 0) --q;
    return q;
}
MINT64 CeilDiv(MINT64 a, MINT64 b) { return -FloorDiv(-a, b); }

// The first pixel whose centre lies at or right of the edge (xa, ya) -
// (xb, yb) at the fixed-point row centre yc, in exact integer arithmetic.
MINT64 FirstCentreRightOf(MINT64 xa, MINT64 ya, MINT64 xb, MINT64 yb, MINT64 yc) {
    // The edge must run downwards, since FloorDiv needs a positive divisor; the half-open row
    // ranges in Rasterize skip horizontal edges.
    const MINT64 dy = yb - ya;
    // centre i*256 + 128 >= xa + (xb - xa)(yc - ya) / dy
    const MINT64 n = xa * dy + (xb - xa) * (yc - ya);
    // A centre exactly on the edge counts as right of it: a vertical edge at 384 (1.5 pixels)
    // gives 256 / 256 = 1, the pixel whose centre is 1.5.
    return CeilDiv(n - 128 * dy, 256 * dy);
}

MUINT32 PixelCentre(MINT64 i) { return FF::Bits(static_cast<float>(static_cast<double>(i) + 0.5)); }

}  // namespace

// Snaps a coordinate to 1/256 pixel. NaN becomes 0, and values outside the range saturate, at just
// under 32768 above and at -65536 below, which keeps the 64-bit products of Setup and Rasterize
// from overflowing.
MINT32 CpuTriangleRasterizer::FloatToFixed24_8(MUINT32 u) {
    if (FF::IsNan(u)) return 0;
    if ((u & 0x80000000u) == 0 && u > 0x46FFFFFDu) return 0x7FFFFF;
    const float f = FF::ToFloat(u);
    if (f <= -65536.0f) return -0x1000000;
    if (fabsf(f) < 1.0f / 512.0f) return 0;
    return static_cast<MINT32>(nearbyint(static_cast<double>(f) * 256.0));
}

MUINT32 CpuTriangleRasterizer::Fixed24_8ToFloat(MINT32 i) { return FF::Bits(static_cast<float>(i) / 256.0f); }

// Converts a product of two 24.8 values, which has 16 fraction bits. The shift rounds down and the
// fraction is added back as a positive part, so -1 gives -1 + 65535/65536.
double CpuTriangleRasterizer::Fixed48_16ToDouble(MINT64 i) {
    return static_cast<double>(i >> 16) + static_cast<double>(i & 0xFFFF) / 65536.0;
}

void CpuTriangleRasterizer::SetState(MUINT32 cull, MUINT32 floatMode, MUINT32 constant, MUINT32 slope, MUINT32 clamp,
                                     MUINT32 forceScan) {
    m_uiFlags = (cull & 3) | ((floatMode & 1) << 2);
    m_uiConstantBias = FF::Flush(constant);
    m_uiSlopeFactor = FF::Flush(slope);
    m_uiClamp = FF::Flush(clamp);
    m_bForceScan = forceScan ? 1 : 0;
    // The test reads the values as given: a denormal or a NaN counts as set.
    if ((constant & 0x7FFFFFFFu) != 0 || (slope & 0x7FFFFFFFu) != 0) m_uiFlags |= kFlagBiasActive;
}

// Solves the attribute gradient from the edges and reciprocal area, which Setup must have stored
// first. For (0,0), (4,0), (0,4) with values 0, 8, 0 the area term is 16 and dx = 4 * 8 / 16 = 2.
void CpuTriangleRasterizer::Derivatives(MUINT32 a0, MUINT32 a1, MUINT32 a2, MUINT32* dx, MUINT32* dy) const {
    const MUINT32 d1 = FF::Sub(a1, a0), d2 = FF::Sub(a2, a0);
    *dx = FF::Mul(FF::Add(FF::Mul(m_auiEdge[3], d1), FF::Mul(m_auiEdge[2], d2)), m_uiReciprocalArea);
    *dy = FF::Mul(FF::Add(FF::Mul(m_auiEdge[1], d1), FF::Mul(m_auiEdge[0], d2)), m_uiReciprocalArea);
}

void CpuTriangleRasterizer::SetupPlane(MUINT32 p, MUINT32 a0, MUINT32 a1, MUINT32 a2) {
    MUINT32 dx, dy;
    Derivatives(a0, a1, a2, &dx, &dy);
    m_aauiPlane[p][0] = dx;
    m_aauiPlane[p][1] = dy;
    // The constant term makes the plane pass through vertex 0 at its snapped position.
    m_aauiPlane[p][2] = FF::Sub(FF::Sub(a0, FF::Mul(dx, m_aauiSetup[0][0])), FF::Mul(dy, m_aauiSetup[0][1]));
}

MUINT32 CpuTriangleRasterizer::PlaneValue(MUINT32 p, MUINT32 x, MUINT32 y) const {
    const MUINT32* e = m_aauiPlane[p & 3];
    return FF::Add(FF::Add(FF::Mul(e[0], x), FF::Mul(e[1], y)), e[2]);
}

ScreenVertex CpuTriangleRasterizer::At(MUINT32 x, MUINT32 y) const {
    return {{x, y, PlaneValue(kDepth, x, y), PlaneValue(kRhw, x, y), PlaneValue(kB0, x, y), PlaneValue(kB1, x, y)}};
}

// Shifts the three depths in place, using the same gradient solver as the planes.
void CpuTriangleRasterizer::ApplyDepthBias(ScreenVertex* v) {
    MUINT32 constant = m_uiConstantBias;
    if (m_uiFlags & kFlagFloatBias) {
        const MUINT32 m = FF::Max(FF::Max(v[0].v[2], v[1].v[2]), v[2].v[2]);
        const MUINT32 e = (m >> 23) & 0xFF;
        // One unit is the last mantissa place of the largest depth: for 1.0 the exponent is 127,
        // so the unit is 2^-23. Exponents up to 23 give 0, as the unit would no longer be a normal
        // float.
        const MUINT32 unit = e > 23 ? (e - 23) << 23 : 0;
        constant = FF::Mul(constant, unit);
    }
    MUINT32 dx, dy;
    Derivatives(v[0].v[2], v[1].v[2], v[2].v[2], &dx, &dy);
    const MUINT32 slope = FF::Max(FF::Abs(dx), FF::Abs(dy));
    MUINT32 bias = FF::Add(FF::Mul(m_uiSlopeFactor, slope), constant);
    // The sign of the clamp picks its direction: positive caps the bias from above, negative from
    // below, and zero leaves it free.
    if (FF::F(m_uiClamp) > 0.0f)
        bias = FF::Min(bias, m_uiClamp);
    else if (FF::F(m_uiClamp) < 0.0f)
        bias = FF::Max(bias, m_uiClamp);
    // A zero bias leaves the depths as they came, without limiting them to the depth range.
    if (FF::F(bias) == 0.0f) return;
    for (MUINT32 k = 0; k < 3; ++k) {
        MUINT32 d = FF::Add(v[k].v[2], bias);
        if (FF::IsNan(d) || FF::F(d) < FF::F(m_uiMinDepth)) d = m_uiMinDepth;
        if (FF::F(d) > FF::F(m_uiMaxDepth)) d = m_uiMaxDepth;
        v[k].v[2] = d;
    }
}

// Snaps the vertices, rejects empty or culled triangles and prepares the four planes. MFALSE means
// there is nothing to draw.
MBOOL CpuTriangleRasterizer::Setup(ScreenVertex* v) {
    for (MUINT32 k = 0; k < 3; ++k) {
        m_aiFixed[2 * k] = FloatToFixed24_8(v[k].v[0]);
        m_aiFixed[2 * k + 1] = FloatToFixed24_8(v[k].v[1]);
    }
    const MINT64 x0 = m_aiFixed[0], y0 = m_aiFixed[1], x1 = m_aiFixed[2], y1 = m_aiFixed[3], x2 = m_aiFixed[4],
                 y2 = m_aiFixed[5];
    // Twice the signed area in 48.16 fixed point, computed exactly. It is positive when the
    // vertices run clockwise with y pointing down.
    m_llArea = (y2 - y0) * (x1 - x0) - (y0 - y1) * (x0 - x2);
    if (m_llArea == 0) return MFALSE;
    const MUINT32 cull = m_uiFlags & 3;
    if ((cull == 2 && m_llArea > 0) || (cull == 3 && m_llArea < 0)) return MFALSE;
    // Later arithmetic uses the snapped positions, so planes and coverage agree on where the
    // vertices are.
    for (MUINT32 k = 0; k < 3; ++k) {
        m_aauiSetup[k][0] = Fixed24_8ToFloat(m_aiFixed[2 * k]);
        m_aauiSetup[k][1] = Fixed24_8ToFloat(m_aiFixed[2 * k + 1]);
    }
    m_uiReciprocalArea = FF::Div(FF::kOne, FF::Bits(static_cast<float>(Fixed48_16ToDouble(m_llArea))));
    m_auiEdge[0] = FF::Sub(m_aauiSetup[1][0], m_aauiSetup[0][0]);
    m_auiEdge[1] = FF::Sub(m_aauiSetup[0][0], m_aauiSetup[2][0]);
    m_auiEdge[2] = FF::Sub(m_aauiSetup[0][1], m_aauiSetup[1][1]);
    m_auiEdge[3] = FF::Sub(m_aauiSetup[2][1], m_aauiSetup[0][1]);
    // Bias needs the edges and reciprocal area above, and must come before the planes are built so
    // that the depth plane includes it.
    if (m_uiFlags & kFlagBiasActive) ApplyDepthBias(v);
    for (MUINT32 k = 0; k < 3; ++k) {
        m_aauiSetup[k][2] = v[k].v[2];
        m_aauiSetup[k][3] = v[k].v[3];
    }
    for (MUINT32 p = 0; p < 4; ++p) SetupPlane(p, v[0].v[2 + p], v[1].v[2 + p], v[2].v[2 + p]);
    return MTRUE;
}

MBOOL CpuTriangleRasterizer::Rasterize(const ScreenVertex*) {
    bool onGrid = true;
    // A multiple of 16 is a whole 1/16 pixel. If all six coordinates are on that grid, the
    // triangle goes out in one piece; 10.03125 pixels is 2568, leaves 8 and forces the row scan.
    for (MINT32 c : m_aiFixed) onGrid &= (c & 15) == 0;
    if (!m_bForceScan && onGrid) {
        if (m_poSink == nullptr || !m_poSink->ReserveOutput(3)) return MFALSE;
        ScreenVertex out[3];
        for (MUINT32 k = 0; k < 3; ++k) out[k] = At(m_aauiSetup[k][0], m_aauiSetup[k][1]);
        m_poSink->EmitTriangle(out);
        return MTRUE;
    }

    // Top, middle, bottom by (y, x).
    MUINT32 o[3] = {0, 1, 2};
    auto before = [&](MUINT32 a, MUINT32 b) {
        const MINT32 ya = m_aiFixed[2 * a + 1], yb = m_aiFixed[2 * b + 1];
        return ya < yb || (ya == yb && m_aiFixed[2 * a] < m_aiFixed[2 * b]);
    };
    for (MUINT32 i = 0; i < 3; ++i)
        for (MUINT32 j = i + 1; j < 3; ++j)
            if (before(o[j], o[i])) {
                const MUINT32 t = o[i];
                o[i] = o[j];
                o[j] = t;
            }
    const MINT64 xt = m_aiFixed[2 * o[0]], yt = m_aiFixed[2 * o[0] + 1];
    const MINT64 xm = m_aiFixed[2 * o[1]], ym = m_aiFixed[2 * o[1] + 1];
    const MINT64 xb = m_aiFixed[2 * o[2]], yb = m_aiFixed[2 * o[2] + 1];
    // Tells whether the middle vertex lies right of the long edge: top (0,0), middle (4,2), bottom
    // (0,4) gives 16, so the long edge bounds the spans on the left.
    const bool longLeft = (xm - xt) * (yb - yt) - (ym - yt) * (xb - xt) >= 0;
    // Swapping the half-pixel step between the two left corners gives the row triangles the
    // winding of the source triangle.
    const MUINT32 a = m_llArea > 0 ? 0 : kHalf, b = m_llArea > 0 ? kHalf : 0;

    // Rows whose centre lies in [from, to), between the long edge and the
    // short edge (sa - sb).
    auto part = [&](MINT64 from, MINT64 to, MINT64 sxa, MINT64 sya, MINT64 sxb, MINT64 syb) {
        // Starts at the first centre not above the range. As the end is exclusive, a centre level
        // with the middle vertex belongs to the lower part alone.
        for (MINT64 j = CeilDiv(from - 128, 256); j * 256 + 128 < to; ++j) {
            const MINT64 yc = j * 256 + 128;
            const MINT64 onLong = FirstCentreRightOf(xt, yt, xb, yb, yc);
            const MINT64 onShort = FirstCentreRightOf(sxa, sya, sxb, syb, yc);
            const MINT64 l = longLeft ? onLong : onShort, r = longLeft ? onShort : onLong;
            // The right bound is exclusive: l = 3 and r = 5 cover pixels 3 and 4, with corners at
            // 3.5 and 5.5.
            if (r <= l) continue;
            // Space is reserved row by row, so a refusal here leaves the rows already emitted in
            // the sink.
            if (m_poSink == nullptr || !m_poSink->ReserveOutput(3)) return false;
            const MUINT32 xl = PixelCentre(l), xr = PixelCentre(r), y = PixelCentre(j);
            const ScreenVertex out[3] = {At(xl, FF::Add(y, a)), At(xr, y), At(xl, FF::Add(y, b))};
            m_poSink->EmitTriangle(out);
        }
        return true;
    };
    if (!part(yt, ym, xt, yt, xm, ym)) return MFALSE;
    if (!part(ym, yb, xm, ym, xb, yb)) return MFALSE;
    return MTRUE;
}

MBOOL CpuTriangleRasterizer::DrawTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c) {
    const ScreenVertex in[3] = {a, b, c};
    MUINT32 first = 0;
    // Starts from the leftmost vertex, the upper one on a tie. Rotating keeps the winding, and the
    // plane arithmetic no longer depends on which vertex was submitted first.
    for (MUINT32 k = 1; k < 3; ++k) {
        const float x = FF::F(in[k].v[0]), xf = FF::F(in[first].v[0]);
        if (x < xf || (x == xf && FF::F(in[k].v[1]) < FF::F(in[first].v[1]))) first = k;
    }
    ScreenVertex v[3] = {in[first], in[(first + 1) % 3], in[(first + 2) % 3]};
    // A culled or empty triangle counts as success; MFALSE is left for a sink that is absent or
    // refuses space.
    if (!Setup(v)) return MTRUE;
    return Rasterize(v);
}
