/*
 * Executes texture loads, size queries and filtered samples on the CPU, with floats carried as
 * their bit patterns in MUINT32. An instruction takes its view and sampler from the operand block;
 * the sampler then chooses levels and filter, wraps the coordinates and combines the texels that
 * the view reads. A view remembers its current subresource, cube face and out-of-range flag, so
 * PrepareCoordinates has to run before FetchTexel. Texture memory is locked at the first fetch and
 * stays locked until the subresource changes, a new texture is bound or the mappings are released.
 */
#include "shader/sw/CpuTexture.h"

#include <string.h>

#include "WDDM/Resources/RsTexture.h"
#include "shader/sw/ShaderMath.h"

namespace FF = FlushedFloat;

namespace {

// Float bit patterns: 0.5, 3.0 and the largest finite value, which stands in for a division by
// zero.
constexpr MUINT32 kHalf = 0x3F000000u;
constexpr MUINT32 kThree = 0x40400000u;
constexpr MUINT32 kLargest = 0x7F7FFFFFu;

// The coordinate count leaves out the array slice, which is read from the place just after the
// coordinates. A cube has two, as its direction is projected to a face before texels are
// addressed.
struct DimensionRow {
    MUINT8 coordinates, array, cube;
};
// By dimension code 0 to 10.
constexpr DimensionRow kDimensions[11] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 0, 0}, {3, 0, 0},
                                          {2, 0, 1}, {1, 1, 0}, {2, 1, 0}, {2, 1, 0}, {2, 1, 1}};

struct FormatRow {
    MUINT8 format, components;
};
// A format outside this table cannot be bound. FetchTexel reads each listed component as one
// 32-bit word.
constexpr FormatRow kFormats[] = {{22, 4},  {105, 4}, {106, 4}, {108, 3}, {109, 3},
                                  {112, 2}, {113, 2}, {126, 1}, {127, 1}};

// Size of a mip level, never below 1: 5 texels become 2 at level 1 and 1 at level 3. The level
// test avoids a shift by 32 or more, which C++ leaves undefined.
constexpr MUINT32 Shifted(MUINT32 size, MUINT32 level) {
    const MUINT32 s = level < 32 ? size >> level : 0;
    return s != 0 ? s : 1;
}

// Cube faces: the major axis and the axes of s and t, with their signs.
struct FaceAxes {
    // negMa makes the major component positive: direction (-2, 0, 0) on face 1 gives 2.
    MUINT8 ma, s, t;
    bool negMa, negS, negT;
};
constexpr FaceAxes kFaces[6] = {
    {0, 2, 1, false, true, true},    // +x: s = -z, t = -y
    {0, 2, 1, true, false, true},    // -x: s = +z, t = -y
    {1, 0, 2, false, false, false},  // +y: s = +x, t = +z
    {1, 0, 2, true, false, true},    // -y: s = +x, t = -z
    {2, 0, 1, false, false, true},   // +z: s = +x, t = -y
    {2, 0, 1, true, true, true},     // -z: s = -x, t = -y
};

MUINT32 Signed(MUINT32 v, bool neg) { return neg ? FF::Neg(v) : v; }

// Entered edges of a cube-edge crossing.
enum Edge : MUINT8 { kU0, kUMax, kV0, kVMax };
// Where a step over a face border arrives: the face entered, the edge of it that is met, and
// whether the coordinate along that edge runs the other way.
struct Crossing {
    MUINT8 face;
    Edge edge;
    bool reversed;
};
// By face, then u high, u low, v high, v low.
constexpr Crossing kCrossings[6][4] = {
    {{5, kU0, false}, {4, kUMax, false}, {3, kUMax, false}, {2, kUMax, true}},
    {{4, kU0, false}, {5, kUMax, false}, {3, kU0, true}, {2, kU0, false}},
    {{0, kV0, true}, {1, kV0, false}, {4, kV0, false}, {5, kV0, true}},
    {{0, kVMax, false}, {1, kVMax, true}, {5, kVMax, true}, {4, kVMax, false}},
    {{0, kU0, false}, {1, kUMax, false}, {3, kV0, false}, {2, kVMax, false}},
    {{1, kU0, false}, {0, kUMax, false}, {3, kVMax, true}, {2, kV0, true}},
};

// Answers false for an unknown function and leaves holds unset, so the caller must test the result
// first. With a NaN operand the ordered tests and equality fail, while function 6 holds.
bool Compare(MUINT32 fn, MUINT32 ref, MUINT32 texel, bool* holds) {
    const float r = FF::F(ref), t = FF::F(texel);
    switch (fn) {
    case 1: *holds = false; return true;
    case 2: *holds = r < t; return true;
    case 3: *holds = r == t; return true;
    case 4: *holds = r <= t; return true;
    case 5: *holds = r > t; return true;
    case 6: *holds = !(r == t); return true;
    case 7: *holds = r >= t; return true;
    case 8: *holds = true; return true;
    default: return false;
    }
}

// Euclidean length of the first n components; n must be at least 1.
MUINT32 Length(const MUINT32* v, MUINT32 n) {
    if (n >= 3) return FF::Sqrt(FF::Dot3(v[0], v[1], v[2], v[0], v[1], v[2]));
    if (n == 2) return FF::Sqrt(FF::Dot2(v[0], v[1], v[0], v[1]));
    return FF::Abs(FF::Flush(v[0]));
}

}  // namespace

MUINT32 CpuTexelComponents(MUINT32 f) {
    for (const FormatRow& r : kFormats)
        if (r.format == f) return r.components;
    return 0;
}

// Encodes which side was left, for CrossCubeEdge to decode: with size 8, -1 becomes 9 and anything
// from 8 up becomes 8. Both codes are at least size, so they cannot be taken for a texel.
MUINT32 CubeEdgeCoordinate(MUINT32 size, MINT32 c, MUINT32* out) {
    if (c < 0) {
        *out = size + 1;
        return 1;
    }
    if (static_cast<MINT64>(c) >= static_cast<MINT64>(size)) {
        *out = size;
        return 1;
    }
    *out = static_cast<MUINT32>(c);
    return 0;
}

// Rotates two 3D derivatives into a plane, keeping their lengths and the angle between them, so
// that FootprintAxes can work on two components. X = (3,0,0) and Y = (0,4,0) become (3,0,0) and
// (0,-4,0).
void ReduceDerivatives3d(MUINT32* X, MUINT32* Y) {
    const MUINT32 N[3] = {FF::Dot2(X[1], X[2], Y[2], FF::Neg(Y[1])), FF::Dot2(X[2], X[0], Y[0], FF::Neg(Y[2])),
                          FF::Dot2(X[0], X[1], Y[1], FF::Neg(Y[0]))};
    const MUINT32 P[3] = {FF::Dot2(X[1], X[2], N[2], FF::Neg(N[1])), FF::Dot2(X[2], X[0], N[0], FF::Neg(N[2])),
                          FF::Dot2(X[0], X[1], N[1], FF::Neg(N[0]))};
    const MUINT32 lx = Length(X, 3);
    const MUINT32 a = FF::Div(FF::Dot3(X[0], X[1], X[2], Y[0], Y[1], Y[2]), lx);
    const MUINT32 b = FF::Div(FF::Dot3(P[0], P[1], P[2], Y[0], Y[1], Y[2]), Length(P, 3));
    // A zero X or parallel vectors lead to a division by zero; both vectors are then left as they
    // were, because nothing has been written yet.
    if (FF::IsNanOrInfinite(a) || FF::IsNanOrInfinite(b)) return;
    if (FF::IsZeroOrDenormal(a) && FF::IsZeroOrDenormal(b)) return;
    X[0] = lx;
    X[1] = X[2] = 0;
    Y[0] = a;
    Y[1] = b;
    Y[2] = 0;
}

// Replaces the derivatives with the perpendicular axes of the ellipse they span, so the longer one
// measures the true extent of the footprint. Both are changed in place, and only in their first
// two components.
void FootprintAxes(MUINT32* X, MUINT32* Y) {
    const MUINT32 a0 = X[0], a1 = X[1], b0 = Y[0], b1 = Y[1];
    for (MUINT32 v : {a0, a1, b0, b1})
        if (FF::IsNanOrInfinite(v)) return;
    auto zero = [](MUINT32 v) { return FF::IsZeroOrDenormal(v); };
    if ((zero(a0) && zero(a1)) || (zero(b0) && zero(b1))) return;
    const MUINT32 det = FF::Sub(FF::Mul(a0, b1), FF::Mul(a1, b0));
    // A zero determinant means parallel vectors, which span no ellipse; a zero dot product means
    // they are perpendicular already.
    if (zero(det) || zero(FF::Dot2(a0, a1, b0, b1))) return;
    const MUINT32 E = FF::Add(FF::Mul(a1, a1), FF::Mul(b1, b1));
    const MUINT32 G = FF::Mul(0xC0000000u, FF::Add(FF::Mul(a0, a1), FF::Mul(b0, b1)));
    const MUINT32 H = FF::Add(FF::Mul(a0, a0), FF::Mul(b0, b0));
    const MUINT32 F = FF::Mul(det, det);
    const MUINT32 p = FF::Sub(E, H), q = FF::Add(E, H);
    const MUINT32 t = FF::Sqrt(FF::Add(FF::Mul(p, p), FF::Mul(G, G)));
    const bool negative = FF::F(G) < 0.0f;
    const MUINT32 tPlus = FF::Add(t, p), tMinus = FF::Sub(t, p);
    const MUINT32 d1 = FF::Mul(t, FF::Add(q, t)), d2 = FF::Mul(t, FF::Sub(q, t));
    auto root = [&](MUINT32 num, MUINT32 den) { return FF::Sqrt(FF::Div(FF::Mul(F, num), den)); };
    X[0] = root(tPlus, d1);
    // Exactly one of the two cross components is negated, which makes the products in the dot
    // product of the axes cancel.
    X[1] = Signed(root(tMinus, d1), negative);
    Y[0] = Signed(root(tMinus, d2), !negative);
    Y[1] = root(tPlus, d2);
}

// ---------------------------------------------------------------------------
// Views

void CpuResourceView::Reset() {
    *this = CpuResourceView();
    // Starts at the middle of the +z face, the same result ProjectCube gives for a zero direction.
    m_uiFaceS = m_uiFaceT = kHalf;
    m_uiFace = 4;
}

// Attaches a texture and caches its sizes. A null texture or an unlisted format leaves the view
// unbound, and an unbound view reads as zeros.
void CpuResourceView::Bind(RsTexture* t) {
    if (t == nullptr) {
        m_poTexture = nullptr;
        return;
    }
    const MUINT32 n = CpuTexelComponents(t->GetFormat());
    if (n == 0) {
        m_poTexture = nullptr;
        return;
    }
    // A view is rebound between draws; a mapping still held goes first.
    ReleaseMapping();
    m_uiComponents = n;
    // The three-bit class of the format: 0 and 4 keep the stored bits, the
    // others convert float texels to integers. The render core's class 3
    // marks its floating-point formats, whose texels a program reads as
    // stored.
    const MUINT32 raw = t->GetFormatClass();
    const MUINT32 cls = raw == kFloatFormatClass ? 0 : raw & 7;
    m_bConvertToInt = cls != 0 && cls != 4 ? 1 : 0;
    m_poTexture = t;
    m_auiSize[0] = t->GetWidth();
    m_auiSize[1] = t->GetHeight();
    m_auiSize[2] = t->GetDepth();
    m_uiLevels = t->GetLevelCount();
}

// Unlocks with the subresource number used for the lock, so it must run before
// m_uiMappedSubresource changes.
void CpuResourceView::ReleaseMapping() {
    if (m_poTexture == nullptr || m_pbMapped == nullptr) return;
    RsTextureLockRequest q{};
    q.uiFlags = 1;
    q.uiSubresource = m_uiMappedSubresource;
    m_poTexture->Unlock(&q);
    m_pbMapped = nullptr;
}

MUINT32 CpuResourceView::GetCoordinateCount() const {
    return m_uiDimension <= 10 ? kDimensions[m_uiDimension].coordinates : 0;
}
bool CpuResourceView::IsArray() const { return m_uiDimension <= 10 && kDimensions[m_uiDimension].array != 0; }
bool CpuResourceView::IsCube() const { return m_uiDimension <= 10 && kDimensions[m_uiDimension].cube != 0; }

MUINT32 CpuResourceView::LevelSize(MUINT32 axis, MUINT32 level) const {
    return axis < 3 ? Shifted(m_auiSize[axis], level) : 1;
}

// Unsigned addition wraps, so an offset of -1 steps back one texel. A coordinate that falls below
// 0 becomes a huge value, which the range check in FetchTexel rejects. The array slice takes no
// offset.
void CpuResourceView::AddTexelOffsets(MUINT32* c, const MUINT32* off) const {
    const MUINT32 n = GetCoordinateCount();
    for (MUINT32 i = 0; i < n && i < 3; ++i) c[i] += off[i];
}

// Staying on the same subresource keeps its mapping, so neighbouring texels need no new lock.
void CpuResourceView::MoveToSubresource(MUINT32 sub) {
    if (sub == m_uiMappedSubresource) return;
    ReleaseMapping();
    m_uiMappedSubresource = sub;
}

// Scales normalised coordinates to texels of the level in a[3] and selects the subresource. On
// failure it sets m_bOutOfRange, which makes FetchTexel answer zeros.
void CpuResourceView::PrepareCoordinates(const MUINT32* a, MUINT32* scaled) {
    const MUINT32 level = m_uiDimension == kDimBuffer ? 0 : FF::ToUint(a[3]);
    if (m_poTexture == nullptr || level >= m_uiLevels) {
        m_bOutOfRange = 1;
        return;
    }
    MUINT32 slice = 0;
    if (IsCube()) {
        bool differs = false;
        // Projects again only if the direction changed, so the face found by ComputeLod is reused.
        // A NaN never compares equal and therefore always projects anew.
        for (MUINT32 i = 0; i < 3; ++i) differs |= !(FF::F(a[i]) == FF::F(m_auiDirection[i]));
        if (differs) ProjectCube(a, nullptr, nullptr);
        scaled[0] = FF::Mul(FF::FromUint(LevelSize(0, level)), m_uiFaceS);
        scaled[1] = FF::Mul(FF::FromUint(LevelSize(1, level)), m_uiFaceT);
        slice = m_uiFace;
    } else {
        const MUINT32 n = GetCoordinateCount();
        if (IsArray()) {
            slice = FF::ToUint(a[n]);
            // Every texture of the render core has one array slice.
            if (slice >= 1) {
                m_bOutOfRange = 1;
                return;
            }
        }
        for (MUINT32 i = 0; i < n; ++i) scaled[i] = FF::Mul(FF::FromUint(LevelSize(i, level)), a[i]);
    }
    // Levels of one slice or face lie together: with 4 levels, face 2 at level 1 is subresource 9.
    MoveToSubresource(m_uiLevels * slice + level);
    m_bOutOfRange = 0;
}

// Finds the face a direction hits and its position there in 0 to 1. When derivatives are passed,
// they are rewritten in place as texel steps on that face.
void CpuResourceView::ProjectCube(const MUINT32* d, MUINT32* ddx, MUINT32* ddy) {
    for (MUINT32 i = 0; i < 3; ++i) m_auiDirection[i] = d[i];
    const float ax = fabsf(FF::F(d[0])), ay = fabsf(FF::F(d[1])), az = fabsf(FF::F(d[2]));
    MUINT32 face;
    // Ties go to the later axis: (1,1,0) selects +y and (1,1,1) selects +z.
    if (ax > ay && ax > az)
        face = FF::F(d[0]) < 0.0f ? 1 : 0;
    else if (ay > az)
        face = FF::F(d[1]) < 0.0f ? 3 : 2;
    else
        face = FF::F(d[2]) < 0.0f ? 5 : 4;
    const FaceAxes& f = kFaces[face];
    const MUINT32 ma = Signed(d[f.ma], f.negMa), s = Signed(d[f.s], f.negS), t = Signed(d[f.t], f.negT);
    if (ddx != nullptr && ddy != nullptr) {
        MUINT32* pair[2] = {ddx, ddy};
        for (MUINT32* g : pair) {
            // All three components are read before any is written, since the results overwrite the
            // same array.
            const MUINT32 ds = Signed(g[f.s], f.negS), dt = Signed(g[f.t], f.negT), dma = Signed(g[f.ma], f.negMa);
            g[0] = ds;
            g[1] = dt;
            g[2] = dma;
        }
        // The quotient rule gives d(s/ma) = (ma*ds - s*dma) / ma^2. Half the face size turns it
        // into texels: ds = 0.25 with ma = 1, s = 0 and size 64 is 8 texels.
        MUINT32 r = FF::Mul(ma, ma);
        if (FF::IsZeroOrDenormal(r)) {
            // With no usable major axis the derivatives become huge, which pushes the choice of
            // level to the smallest one the sampler permits.
            ddx[0] = ddx[1] = ddy[0] = ddy[1] = kLargest;
        } else {
            r = FF::Div(FF::kOne, r);
            const MUINT32 halfSize[2] = {FF::Mul(kHalf, FF::FromUint(m_auiSize[0])),
                                         FF::Mul(kHalf, FF::FromUint(m_auiSize[1]))};
            for (MUINT32 k = 0; k < 2; ++k) {
                MUINT32* g = pair[k];
                const MUINT32 ds = g[0], dt = g[1], dma = g[2];
                g[0] = FF::Mul(FF::Mul(FF::Dot2(ma, FF::Neg(s), ds, dma), r), halfSize[k]);
                g[1] = FF::Mul(FF::Mul(FF::Dot2(ma, FF::Neg(t), dt, dma), r), halfSize[k]);
            }
        }
    }
    const MUINT32 recip = FF::IsZeroOrDenormal(ma) ? kLargest : FF::Div(FF::kOne, ma);
    // Moves the range -1 to 1 onto 0 to 1: direction (1, 0.5, 0) has t = -0.5 on face 0, which
    // becomes 0.25.
    m_uiFaceS = FF::Add(FF::Mul(FF::Mul(s, recip), kHalf), kHalf);
    m_uiFaceT = FF::Add(FF::Mul(FF::Mul(t, recip), kHalf), kHalf);
    m_uiFace = face;
}

// Carries a coordinate coded by CubeEdgeCoordinate over to the neighbouring face, which it
// returns. With size 8, (3,9) on face 0 left through v low: it enters face 2 at u = 7, the 3 is
// reversed to 4, and the result is (7,4).
MUINT32 CpuResourceView::CrossCubeEdge(MUINT32 size, MUINT32 face, MUINT32 axis, MUINT32* c) const {
    const MUINT32 cross = axis == 0 ? 0 : 1, other = 1 - cross;
    // A value equal to size marks the high side; size + 1 marks the low side.
    const bool high = c[cross] == size;
    const Crossing& x = kCrossings[face % 6][cross * 2 + (high ? 0 : 1)];
    c[cross] = x.edge == kU0 || x.edge == kV0 ? 0 : size - 1;
    if (x.reversed) c[other] = size - 1 - c[other];
    const bool vEdge = x.edge == kV0 || x.edge == kVMax;
    // The entered edge may belong to the other axis than the one crossed; the two coordinates then
    // change places.
    if (vEdge == (cross == 0)) {
        const MUINT32 k = c[0];
        c[0] = c[1];
        c[1] = k;
    }
    return x.face;
}

void CpuResourceView::SelectCubeFace(MUINT32* c) {
    // The level is recovered from the subresource, whichever face an earlier texel left selected.
    // m_uiFace itself stays at the projected face, so each texel of a footprint starts from there.
    const MUINT32 level = m_uiLevels != 0 ? m_uiMappedSubresource % m_uiLevels : 0;
    const MUINT32 size = LevelSize(0, level);
    MUINT32 face = m_uiFace;
    if (c[0] >= size)
        face = CrossCubeEdge(size, face, 0, c);
    else if (c[1] >= size)
        face = CrossCubeEdge(size, face, 1, c);
    MoveToSubresource(m_uiLevels * face + level);
}

// Reads one texel at integer coordinates. Failures give four zeros, whereas components the format
// lacks read as 0, 0, 0, 1, so a valid one-component texel is (r, 0, 0, 1).
void CpuResourceView::FetchTexel(const MUINT32* coords, MUINT32* out) {
    static constexpr MUINT32 kMissing[4] = {0, 0, 0, FF::kOne};
    if (m_bOutOfRange || m_poTexture == nullptr || m_uiLevels == 0) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    MUINT32 c[3] = {coords[0], coords[1], coords[2]};
    if (IsCube()) SelectCubeFace(c);
    const MUINT32 level = m_uiMappedSubresource % m_uiLevels;
    const MUINT32 n = GetCoordinateCount();
    // Every coordinate is checked, a cube's after its face is chosen, so no
    // read leaves the level.
    for (MUINT32 i = 0; i < n; ++i)
        if (c[i] >= LevelSize(i, level)) {
            out[0] = out[1] = out[2] = out[3] = 0;
            return;
        }
    if (m_pbMapped == nullptr) {
        RsTextureLockRequest q{};
        q.uiFlags = 1;
        q.auiUnused[0] = q.auiUnused[1] = q.auiUnused[2] = 1;
        q.uiSubresource = m_uiMappedSubresource;
        // A failed lock leaves m_pbMapped null, so the next fetch tries again.
        if (m_poTexture->Lock(&q) != 1 || q.pvData == nullptr) {
            out[0] = out[1] = out[2] = out[3] = 0;
            return;
        }
        m_pbMapped = static_cast<const MUINT8*>(q.pvData);
        m_uiRowPitch = q.uiRowPitch;
        m_uiSlicePitch = q.uiSlicePitch;
    }
    // Offsets are 64 bits wide so that large pitches cannot overflow: with two components and a
    // row pitch of 256, texel (3,2) is at 2 * 256 + 3 * 8 = 536.
    const MUINT64 texel = 4ull * m_uiComponents;
    MUINT64 offset = 0;
    if (n >= 3) offset += MUINT64(c[2]) * m_uiSlicePitch;
    if (n >= 2) offset += MUINT64(c[1]) * m_uiRowPitch;
    if (n >= 1) offset += MUINT64(c[0]) * texel;
    for (MUINT32 k = 0; k < 4; ++k) {
        if (k >= m_uiComponents) {
            out[k] = kMissing[k];
            continue;
        }
        MUINT32 w;
        // Copying the bytes avoids any demand on the alignment of the mapped memory.
        memcpy(&w, m_pbMapped + offset + 4 * k, 4);
        out[k] = m_bConvertToInt ? FF::ToInt(w) : w;
    }
}

// The longer footprint vector decides: 8 texels per pixel gives level 3. The vectors must already
// be in texel units.
MUINT32 CpuResourceView::LodFromDerivatives(const MUINT32* X, const MUINT32* Y) const {
    const MUINT32 n = GetCoordinateCount();
    MUINT32 lx, ly;
    if (n == 0) {
        lx = ly = 0;
    } else {
        lx = Length(X, n);
        ly = Length(Y, n);
    }
    return FF::Log2(FF::Max(lx, ly));
}

// Computes the level of detail, overwriting X and Y on the way.
MUINT32 CpuResourceView::ComputeLod(const MUINT32* a, MUINT32* X, MUINT32* Y) {
    if (m_poTexture == nullptr) return 0;
    if (IsCube()) {
        // ProjectCube already returns texel steps on the face, so the scaling below must not be
        // applied again.
        ProjectCube(a, X, Y);
        return LodFromDerivatives(X, Y);
    }
    const MUINT32 n = GetCoordinateCount();
    for (MUINT32 i = 0; i < n && i < 3; ++i) {
        const MUINT32 size = FF::FromUint(m_auiSize[i]);
        X[i] = FF::Mul(X[i], size);
        Y[i] = FF::Mul(Y[i], size);
    }
    // The order matters: the reduction leaves the third component at zero, and FootprintAxes looks
    // at just the first two.
    if (n == 3) ReduceDerivatives3d(X, Y);
    if (n >= 2) FootprintAxes(X, Y);
    return LodFromDerivatives(X, Y);
}

// ---------------------------------------------------------------------------
// Sampler states

MUINT32 CpuSamplerState::ApplyAddressMode(MUINT32 mode, MUINT32 uiSize, MINT32 c, MINT32* out) {
    const MINT64 size = uiSize;
    *out = c;
    // Coordinates inside the level pass through in every mode. uiSize must not be 0, as the modes
    // divide by it; LevelSize returns at least 1.
    if (c >= 0 && c < size) return 0;
    // Folds negative positions about the lower edge: -1 becomes 0 and -2 becomes 1.
    const MINT64 m = c < 0 ? -static_cast<MINT64>(c) - 1 : c;
    switch (mode) {
    // Wraps round: with size 8, 9 becomes 1. C++ keeps the sign of the dividend, so -1 % 8 is -1
    // and needs the size added to reach 7.
    case 1: {
        MINT64 r = c % size;
        if (r < 0) r += size;
        *out = static_cast<MINT32>(r);
        return 0;
    }
    // Mirrors repeatedly, with odd repeats running backwards: with size 8, position 8 gives 7 and
    // -9 folds to 8 and also gives 7.
    case 2: {
        const MINT64 q = m / size, r = m % size;
        *out = static_cast<MINT32>((q & 1) == 0 ? r : size - 1 - r);
        return 0;
    }
    case 3: *out = c < 0 ? 0 : static_cast<MINT32>(size - 1); return 0;
    // The coordinate has no texel; the caller must use the border colour.
    case 4: return 1;
    // Mirrors once and then clamps: with size 8, -3 gives 2 and -12 folds to 11 and stops at 7.
    case 5: *out = static_cast<MINT32>(m < size ? m : size - 1); return 0;
    default: return 0;
    }
}

// Reads one texel through the address modes, or across cube edges. Answers 1 when a cube corner
// has no texel, with out left untouched.
MUINT32 CpuSamplerState::FetchAddressed(CpuResourceView& v, const MUINT32* f, const MUINT32* off, MUINT32* out) const {
    const MUINT32 n = v.GetCoordinateCount();
    MUINT32 c[3] = {0, 0, 0};
    for (MUINT32 i = 0; i < n && i < 3; ++i) c[i] = FF::ToInt(f[i]);
    v.AddTexelOffsets(c, off);
    const MUINT32 level = FF::ToUint(f[3]);
    if (v.IsCube()) {
        const MUINT32 uOff = CubeEdgeCoordinate(v.LevelSize(0, level), static_cast<MINT32>(c[0]), &c[0]);
        const MUINT32 vOff = CubeEdgeCoordinate(v.LevelSize(1, level), static_cast<MINT32>(c[1]), &c[1]);
        // Beyond both edges at once lies a corner where three faces meet, so no fourth texel
        // exists.
        if (uOff && vOff) return 1;
        v.FetchTexel(c, out);
    } else {
        bool border = false;
        for (MUINT32 k = 3; k-- > 0;) {
            if (k >= n) continue;
            MINT32 r;
            border |= ApplyAddressMode(AddressMode(k), v.LevelSize(k, level), static_cast<MINT32>(c[k]), &r) != 0;
            c[k] = static_cast<MUINT32>(r);
        }
        // A single axis on the border is enough to replace the whole texel with sampler words 4 to
        // 7.
        if (border)
            memcpy(out, &auiWord[4], 16);
        else
            v.FetchTexel(c, out);
    }
    bool holds;
    // Comparison happens per texel, before weighting, so a linear filter averages the 0 and 1
    // results rather than the stored values.
    if (CompareEnabled() && Compare(CompareFunction(), auiWord[8], out[0], &holds)) out[0] = holds ? FF::kOne : 0;
    return 0;
}

// Samples one mip level, whose number must be in b.a[0].v[3] as a float. The result is zero when
// the level or slice is out of range.
void CpuSamplerState::FilterLevel(CpuResourceView& v, CpuOperandBlock& b, const MUINT32* off, MUINT32 filter,
                                  MUINT32* out) const {
    MUINT32 scaled[4] = {0, 0, 0, 0};
    v.PrepareCoordinates(b.a[0].v, scaled);
    // PrepareCoordinates leaves the fourth value alone, but FetchAddressed needs the level there
    // to find its sizes.
    scaled[3] = b.a[0].v[3];
    out[0] = out[1] = out[2] = out[3] = 0;
    if (v.m_bOutOfRange) return;
    const MUINT32 n = v.GetCoordinateCount();
    if (filter == 1) {
        for (MUINT32 i = 0; i < n && i < 3; ++i) scaled[i] = FF::Floor(scaled[i]);
        FetchAddressed(v, scaled, off, out);
        return;
    }
    // Axes the texture lacks keep a low weight of 1 and take one step, so they do not alter the
    // products.
    MUINT32 lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0}, wLo[3] = {FF::kOne, FF::kOne, FF::kOne}, wHi[3] = {0, 0, 0};
    for (MUINT32 i = 0; i < n && i < 3; ++i) {
        // Texel centres lie at half positions: 3.25 becomes 2.75, which blends texel 2 with weight
        // 0.25 and texel 3 with weight 0.75.
        const MUINT32 c = FF::Sub(scaled[i], kHalf);
        lo[i] = FF::Floor(c);
        hi[i] = FF::Add(lo[i], FF::kOne);
        const MUINT32 frac = FF::Sub(c, lo[i]);
        wLo[i] = FF::Sub(FF::kOne, frac);
        wHi[i] = frac;
    }
    const MUINT32 steps[3] = {n >= 1 ? 2u : 1u, n >= 2 ? 2u : 1u, n >= 3 ? 2u : 1u};
    MUINT32 remembered[3][4] = {};
    MUINT32 rememberedCount = 0;
    MUINT32 missing = 0;
    bool anyMissing = false;
    for (MUINT32 iu = 0; iu < steps[0]; ++iu)
        for (MUINT32 iv = 0; iv < steps[1]; ++iv)
            for (MUINT32 iw = 0; iw < steps[2]; ++iw) {
                const MUINT32 at[3] = {iu, iv, iw};
                MUINT32 coords[4] = {0, 0, 0, scaled[3]};
                MUINT32 weight[3];
                for (MUINT32 i = 0; i < 3; ++i) {
                    coords[i] = at[i] == 0 ? lo[i] : hi[i];
                    weight[i] = at[i] == 0 ? wLo[i] : wHi[i];
                }
                MUINT32 t[4] = {0, 0, 0, 0};
                if (FetchAddressed(v, coords, off, t) != 0) {
                    // The share of the absent corner texel is kept aside so that the result does
                    // not darken.
                    missing = FF::Mul(weight[0], weight[1]);
                    anyMissing = true;
                    continue;
                }
                // The bound keeps the array from overflowing when all four texels of a cube
                // footprint exist.
                if (v.IsCube() && rememberedCount < 3) memcpy(remembered[rememberedCount++], t, 16);
                for (MUINT32 k = 0; k < 4; ++k) {
                    MUINT32 x = t[k];
                    for (MUINT32 i = 0; i < n && i < 3; ++i) x = FF::Mul(x, weight[i]);
                    out[k] = FF::Add(out[k], x);
                }
            }
    if (anyMissing)
        for (MUINT32 k = 0; k < 4; ++k) {
            // The absent weight goes to the mean of the three texels found: a weight of 0.25
            // multiplies their sum, which is then divided by 3.
            const MUINT32 sum = FF::Add(FF::Add(remembered[0][k], remembered[1][k]), remembered[2][k]);
            out[k] = FF::Add(out[k], FF::Div(FF::Mul(sum, missing), kThree));
        }
}

// Picks filter and mip levels from the level of detail in b.a[0].v[3], and overwrites that value
// with the level handed to FilterLevel.
void CpuSamplerState::Sample(CpuResourceView& v, CpuOperandBlock& b, const MUINT32* off, MUINT32* out) const {
    if (!v.IsBound()) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    MUINT32 lod = FF::Add(auiWord[1], b.a[0].v[3]);
    // The filter is chosen from the biased value before any limit applies, so clamping the level
    // does not change it.
    const MUINT32 filter = FF::F(lod) <= 0.0f ? MagFilter() : MinFilter();
    // Adding a half before the floor selects the nearest level: 1.6 becomes 2.1 and uses level 2.
    if (MipFilter() == 1) lod = FF::Add(lod, kHalf);
    // The order sets the priority: the sampler's minimum in word 2 overrides its maximum in word
    // 3, and the levels that exist override both.
    lod = FF::Min(auiWord[3], lod);
    lod = FF::Max(auiWord[2], lod);
    lod = FF::Min(FF::FromUint(v.m_uiLevels != 0 ? v.m_uiLevels - 1 : 0), lod);
    lod = FF::Max(0, lod);
    const MUINT32 base = FF::Floor(lod);
    const MUINT32 frac = FF::Sub(lod, base);
    // Blends two levels: 1.25 takes 0.75 of level 1 and 0.25 of level 2. As lod is limited to the
    // last level, a fraction implies that the next level exists.
    if (MipFilter() != 1 && !FF::IsZeroOrDenormal(frac)) {
        MUINT32 A[4], B[4];
        b.a[0].v[3] = base;
        FilterLevel(v, b, off, filter, A);
        b.a[0].v[3] = FF::Add(base, FF::kOne);
        FilterLevel(v, b, off, filter, B);
        const MUINT32 keep = FF::Sub(FF::kOne, frac);
        for (MUINT32 k = 0; k < 4; ++k) out[k] = FF::Add(FF::Mul(A[k], keep), FF::Mul(B[k], frac));
        return;
    }
    b.a[0].v[3] = base;
    FilterLevel(v, b, off, filter, out);
}

// ---------------------------------------------------------------------------
// Bindings and instructions

void CpuTextureBindings::Reset() {
    for (CpuResourceView& v : aViews) v.Reset();
}

// MFALSE reports a bad index alone. A texture of an unlisted format still answers MTRUE, with the
// view left unbound.
MBOOL CpuTextureBindings::SetResource(MUINT32 r, RsTexture* t) {
    if (r >= kViews) return MFALSE;
    aViews[r].Bind(t);
    return MTRUE;
}

// Copies words 0 to 7 and leaves word 8, the comparison reference, as it is.
MBOOL CpuTextureBindings::SetSampler(MUINT32 r, const MUINT32* s) {
    if (r >= kSamplers || s == nullptr) return MFALSE;
    memcpy(aSamplers[r].auiWord, s, 8 * sizeof(MUINT32));
    return MTRUE;
}

// Closes the locks that fetches opened; the bindings remain and the next fetch locks again.
void CpuTextureBindings::ReleaseMappings() {
    for (CpuResourceView& v : aViews) v.ReleaseMapping();
}

void CpuTextureBindings::DeclareResource(MUINT32 r, MUINT32 dim) {
    if (r < kViews) aViews[r].SetDeclaration(dim & 0xF);
}

// Reads a texel by integer coordinates without sampler or address modes, so a position outside the
// level gives zeros.
void CpuTextureBindings::Load(CpuOperandBlock& b) {
    MUINT32* out = b.a[CpuOperandBlock::kResult].v;
    CpuResourceView* v = ViewOf(b);
    if (v == nullptr) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    MUINT32 f[4], scaled[4];
    // PrepareCoordinates expects floats, but here it serves to select level and slice; its scaled
    // output is not used. The texel itself is addressed with the integers.
    for (MUINT32 k = 0; k < 4; ++k) f[k] = FF::FromUint(b.a[0].v[k]);
    v->PrepareCoordinates(f, scaled);
    v->AddTexelOffsets(b.a[0].v, b.a[2].v);
    v->FetchTexel(b.a[0].v, out);
}

// Reports the sizes of a level and the level count. Type 0 gives floats, type 1 inverts the sizes,
// and higher types give integers: a 64 by 32 texture with 5 levels, asked for level 1 with type 1,
// answers 1/32, 1/16, 0, 5.
void CpuTextureBindings::ResInfo(CpuOperandBlock& b, MUINT32 type) {
    MUINT32* out = b.a[CpuOperandBlock::kResult].v;
    out[0] = out[1] = out[2] = out[3] = 0;
    CpuResourceView* v = ViewOf(b);
    if (v == nullptr || !v->IsBound() || v->m_uiLevels == 0) return;
    const MUINT32 level = b.a[0].v[0], L = v->m_uiLevels, n = v->GetCoordinateCount();
    // A level past the end leaves the sizes at zero, yet the level count is still reported.
    if (level < L) {
        for (MUINT32 i = 0; i < n && i < 3; ++i) out[i] = v->LevelSize(i, level);
        if (v->IsArray() && n < 3) out[n] = 1;
    }
    out[3] = L;
    if (type >= 2) return;
    for (MUINT32 k = 0; k < 4; ++k) out[k] = FF::FromUint(out[k]);
    if (type == 1)
        for (MUINT32 i = 0; i < n && i < 3; ++i) out[i] = FF::Div(FF::kOne, out[i]);
}

// Shared tail of the sampling instructions. The level of detail must already be in b.a[0].v[3];
// offsetSlot names the operand with the texel offsets, which moves with the number of sources.
void CpuTextureBindings::SampleWith(CpuOperandBlock& b, MUINT32 offsetSlot) {
    MUINT32* out = b.a[CpuOperandBlock::kResult].v;
    CpuResourceView* v = ViewOf(b);
    CpuSamplerState* s = SamplerOf(b);
    if (v == nullptr || s == nullptr) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    s->Sample(*v, b, b.a[offsetSlot].v, out);
}

void CpuTextureBindings::SampleL(CpuOperandBlock& b) {
    b.a[0].v[3] = b.a[3].v[3];
    SampleWith(b, 4);
}

// Derives the level from the gradients in operands 3 and 4, which are overwritten, so the offsets
// sit in operand 5.
void CpuTextureBindings::SampleD(CpuOperandBlock& b) {
    CpuResourceView* v = ViewOf(b);
    b.a[0].v[3] = v != nullptr ? v->ComputeLod(b.a[0].v, b.a[3].v, b.a[4].v) : 0;
    SampleWith(b, 5);
}

// Starts from level of detail 0, to which Sample still applies the sampler's bias and limits. The
// reference must be set before sampling, because each texel is compared as it is fetched.
void CpuTextureBindings::SampleCLz(CpuOperandBlock& b) {
    b.a[0].v[3] = 0;
    CpuSamplerState* s = SamplerOf(b);
    if (s != nullptr) s->SetReference(b.a[3].v[0]);
    SampleWith(b, 4);
}
