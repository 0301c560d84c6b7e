/*
 * Turns indexed-free runs of vertices into batches of rasterized triangles on the CPU. Run reads
 * vertices from a store that keeps each register in its own plane, and the assembler groups them
 * into triangles and gives each corner barycentric weights. The clipper cuts those triangles
 * against the view volume and clip distances and hands screen vertices to the rasterizer, whose
 * sink is the processor. EmitTriangle joins the screen vertices with the source attributes still
 * in the assembler's ring and writes them to the output store, which the target draws batch by
 * batch. Init and ProcessVertices must come before Run, which relies on their target, viewports
 * and extra-attribute flag.
 */
#include "shader/sw/CpuVertexProcessor.h"

#include <string.h>

#include "WDDM/Interface/RsDrawDevice.h"
#include "shader/sw/ShaderMath.h"

namespace FF = FlushedFloat;

namespace {

// Marks a register the declaration did not name. As the largest 32-bit value it also fails the
// "register >= count" tests, so a missing register needs no check of its own.
constexpr MUINT32 kNone = 0xFFFFFFFFu;
constexpr MUINT32 kHalf = 0x3F000000u;
constexpr MUINT32 kMinusHalf = 0xBF000000u;
constexpr MUINT32 kInputLockFlags = 1, kOutputLockFlags = 10;
constexpr MUINT32 kTriangleList = 5, kTriangleStrip = 6;

// Floats travel as bit patterns. NaN and -0 both answer false here, so callers that must reject
// NaN test for it separately.
bool Below0(MUINT32 d) { return FF::F(d) < 0.0f; }
MUINT32 Lerp(MUINT32 a, MUINT32 t, MUINT32 b) { return FF::Add(a, FF::Mul(t, FF::Sub(b, a))); }

// Vertices a store of S bytes holds for N registers: floor(S / (16N + 4) / 64) x 64.
MUINT32 PlaneCapacity(MUINT32 bytes, MUINT32 registers) { return bytes / (16 * registers + 4) / 64 * 64; }

}  // namespace

// ---------------------------------------------------------------------------
// The clipper

void CpuClipper::SetViewports(MUINT32 n, const CpuViewportRecord* vp) {
    // Each row holds a scale in t[0..2] and an offset in t[3..5]. A 640x480 viewport at (0, 0)
    // gives x scale 320 and offset 320, y scale -240 and offset 240, so y/w = 1 lands on row 0 and
    // y/w = -1 on row 480.
    m_uiViewportCount = n < kViewports ? n : kViewports;
    for (MUINT32 i = 0; i < m_uiViewportCount; ++i) {
        MUINT32* t = m_aauiViewport[i];
        const MUINT32 minD = FF::Bits(vp[i].fMinDepth), maxD = FF::Bits(vp[i].fMaxDepth);
        t[0] = FF::Mul(FF::FromInt(static_cast<MUINT32>(vp[i].iWidth)), kHalf);
        t[1] = FF::Neg(FF::Mul(FF::FromInt(static_cast<MUINT32>(vp[i].iHeight)), kHalf));
        t[2] = FF::Sub(maxD, minD);
        t[3] = FF::Add(t[0], FF::FromInt(static_cast<MUINT32>(vp[i].iTopLeftX)));
        t[4] = FF::Sub(FF::FromInt(static_cast<MUINT32>(vp[i].iTopLeftY)), t[1]);
        t[5] = FF::Flush(minD);
    }
}

// Needs SetViewports first, since it reads the stored row. The upper limit is rebuilt as minimum
// plus scale, the same sum ToScreen forms for z/w = 1, so both round alike. An index past the
// count gives an empty depth range, and ToScreen then leaves x, y and z at zero.
void CpuClipper::SelectViewport(MUINT32 i) {
    m_uiViewport = i;
    if (m_poRasterizer == nullptr) return;
    if (i < m_uiViewportCount) {
        const MUINT32* t = m_aauiViewport[i];
        m_poRasterizer->SetDepthRange(t[5], FF::Add(t[5], t[2]));
    } else {
        m_poRasterizer->SetDepthRange(0, 0);
    }
}

// Planes 0 to 5 are the view volume and clip distances follow from 6. Cull distances come after
// the clip distances, so the plane count is also the index of the first cull distance.
MBOOL CpuClipper::SetDistanceCounts(MUINT32 clip, MUINT32 cull) {
    if (clip + cull > CpuPrimitiveAssembler::kMaxDistances) return MFALSE;
    m_uiPlaneCount = 6 + clip;
    m_uiCullCount = cull;
    return MTRUE;
}

ScreenVertex CpuClipper::ToScreen(const ClipVertex& c) const {
    ScreenVertex s{};
    const MUINT32 rw = FF::Div(FF::kOne, c.v[3]);
    if (m_uiViewport < m_uiViewportCount) {
        const MUINT32* t = m_aauiViewport[m_uiViewport];
        for (MUINT32 k = 0; k < 3; ++k) s.v[k] = FF::Add(FF::Mul(t[k], FF::Mul(c.v[k], rw)), t[3 + k]);
    }
    s.v[3] = rw;
    // Weights divided by w vary linearly across the screen, as 1/w in v[3] does; dividing one by
    // the other at a pixel gives back the perspective-correct weight.
    s.v[4] = FF::Mul(c.v[ClipVertex::kB0], rw);
    s.v[5] = FF::Mul(c.v[ClipVertex::kB1], rw);
    return s;
}

// Discards a triangle when a single cull distance is negative or NaN at all three corners. Corners
// failing on different distances do not count together. It reads only entries filled by
// BuildClipVertices, so it can run before the six view-volume distances exist.
bool CpuClipper::IsCulledByDistances(const ClipVertex* r) const {
    for (MUINT32 i = m_uiPlaneCount; i < m_uiPlaneCount + m_uiCullCount; ++i) {
        bool all = true;
        for (MUINT32 k = 0; k < 3; ++k) {
            const MUINT32 d = r[k].v[4 + i];
            all &= Below0(d) || FF::IsNan(d);
        }
        if (all) return true;
    }
    return false;
}

// The counter advances only for triangles the rasterizer accepted. A failure travels back through
// AddVertex and ends the run.
MBOOL CpuClipper::Draw(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c) {
    if (m_poRasterizer == nullptr || !m_poRasterizer->DrawTriangle(ToScreen(a), ToScreen(b), ToScreen(c)))
        return MFALSE;
    if (m_pullTriangles != nullptr) ++*m_pullTriangles;
    return MTRUE;
}

// A triangle that is culled or wholly clipped away still answers MTRUE; MFALSE means only that a
// draw failed.
MBOOL CpuClipper::ProcessTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c) {
    ClipVertex* in = m_aaPolygon[0];
    in[0] = a;
    in[1] = b;
    in[2] = c;
    if (IsCulledByDistances(in)) return MTRUE;
    m_uiOutcodes = 0;
    for (MUINT32 k = 0; k < 3; ++k) {
        ClipVertex& r = in[k];
        const MUINT32 x = r.v[0], y = r.v[1], z = r.v[2], w = r.v[3];
        r.Distance(0) = FF::Sub(w, x);
        r.Distance(1) = FF::Add(w, x);
        r.Distance(2) = FF::Sub(w, y);
        r.Distance(3) = FF::Add(w, y);
        // With depth clipping off both depth distances are zero, which counts as inside, so these
        // planes cut nothing.
        r.Distance(4) = m_bDepthClip ? FF::Sub(w, z) : 0;
        r.Distance(5) = m_bDepthClip ? FF::Flush(z) : 0;
    }
    for (MUINT32 i = 0; i < m_uiPlaneCount; ++i) {
        MUINT32 outside = 0;
        for (MUINT32 k = 0; k < 3; ++k) {
            const MUINT32 d = in[k].Distance(i);
            // Below0 would take a NaN distance for inside, so the whole triangle is dropped here
            // before any interpolation can use it.
            if (FF::IsNan(d)) return MTRUE;
            if (Below0(d)) ++outside;
        }
        // Bit i records that some corner is outside plane i, so the loop below visits only those
        // planes. All three corners outside one plane means nothing can be visible.
        if (outside != 0) m_uiOutcodes |= 1u << i;
        if (outside == 3) return MTRUE;
    }
    if (m_uiOutcodes == 0) return Draw(in[0], in[1], in[2]);

    // Sutherland-Hodgman over the planes some vertex is outside of.
    MUINT32 count = 3, from = 0;
    for (MUINT32 p = 0; p < m_uiPlaneCount; ++p) {
        if ((m_uiOutcodes & (1u << p)) == 0) continue;
        const ClipVertex* src = m_aaPolygon[from];
        // The two polygon buffers swap roles after each plane, so the source is not overwritten
        // while it is read.
        ClipVertex* dst = m_aaPolygon[1 - from];
        MUINT32 n = 0;
        // Both calls pass the inside vertex first, whichever way the edge is walked, so an edge
        // shared by two triangles is cut with the same arithmetic. Distances 3 inside and -1
        // outside give t = 3 / 4.
        auto intersect = [&](const ClipVertex& inside, const ClipVertex& outside) {
            if (n >= kPolygon) return;
            const MUINT32 da = inside.v[4 + p], db = outside.v[4 + p];
            const MUINT32 t = FF::Div(da, FF::Sub(da, db));
            ClipVertex r = inside;
            for (MUINT32 k = 0; k < 4; ++k) r.v[k] = Lerp(inside.v[k], t, outside.v[k]);
            r.v[ClipVertex::kB0] = Lerp(inside.v[ClipVertex::kB0], t, outside.v[ClipVertex::kB0]);
            r.v[ClipVertex::kB1] = Lerp(inside.v[ClipVertex::kB1], t, outside.v[ClipVertex::kB1]);
            // Planes are handled in rising order, so only the distances of later planes are still
            // needed. Entries for this plane and earlier ones keep the inside vertex's values,
            // which are not read again.
            for (MUINT32 q = p + 1; q < m_uiPlaneCount; ++q) r.v[4 + q] = Lerp(inside.v[4 + q], t, outside.v[4 + q]);
            dst[n++] = r;
        };
        for (MUINT32 k = 0; k < count; ++k) {
            const ClipVertex& cur = src[k];
            const ClipVertex& next = src[(k + 1) % count];
            const bool curIn = !Below0(cur.v[4 + p]), nextIn = !Below0(next.v[4 + p]);
            if (curIn) {
                if (n < kPolygon) dst[n++] = cur;
                if (!nextIn) intersect(cur, next);
            } else if (nextIn) {
                intersect(next, cur);
            }
        }
        count = n;
        from = 1 - from;
        if (count == 0) return MTRUE;
    }
    const ClipVertex* poly = m_aaPolygon[from];
    // Draws the convex remainder as a fan around its first vertex, keeping the winding: five
    // vertices give (0,1,2), (0,2,3) and (0,3,4).
    for (MUINT32 i = 2; i < count; ++i)
        if (!Draw(poly[0], poly[i - 1], poly[i])) return MFALSE;
    return MTRUE;
}

// ---------------------------------------------------------------------------
// The assembler

MBOOL CpuPrimitiveAssembler::Begin(MUINT32 type, MUINT32 registers, const CpuDistanceLayout* layout,
                                   const CpuSpecialRegisters* special) {
    // The register limit is tested again because the extra attribute can add one to a declaration
    // that already uses the maximum.
    if ((type != kTriangleList && type != kTriangleStrip) || registers > kRegisters || layout == nullptr ||
        special == nullptr)
        return MFALSE;
    m_uiType = type;
    m_uiRegisters = registers;
    m_poLayout = layout;
    m_poSpecial = special;
    m_uiRing = 0;
    m_bStripStarted = 0;
    // AddVertex flips the parity before using it, so starting at 1 gives the first strip triangle
    // parity 0.
    m_uiParity = 1;
    MUINT32 counts[2] = {0, 0};
    m_uiDistanceCount = 0;
    const MUINT32* regs[2] = {layout->auiClip, layout->auiCull};
    const MUINT32* masks[2] = {layout->auiClipMask, layout->auiCullMask};
    for (MUINT32 kind = 0; kind < 2; ++kind)
        for (MUINT32 slot = 0; slot < 2; ++slot)
            for (MUINT32 c = 0; c < 4; ++c) {
                if ((masks[kind][slot] & (1u << c)) == 0) continue;
                ++counts[kind];
                // Packs register and component into one index: register 2, component y is 2 * 4 +
                // 1 = 9. Clip distances are gathered before cull distances, the order the clipper
                // expects. Past the limit only the counting goes on, and SetDistanceCounts then
                // refuses the total.
                if (m_uiDistanceCount < kMaxDistances) m_auiDistance[m_uiDistanceCount] = regs[kind][slot] * 4 + c;
                ++m_uiDistanceCount;
            }
    if (m_poClipper == nullptr || !m_poClipper->SetDistanceCounts(counts[0], counts[1])) return MFALSE;
    return MTRUE;
}

// Builds the three corners from the ring, starting at slot s, the oldest vertex. Weights describe
// a position within this unclipped triangle, so they stay meaningful for vertices the clipper
// creates.
void CpuPrimitiveAssembler::BuildClipVertices(MUINT32 s, ClipVertex* r) {
    const MUINT32 pos = m_poLayout->uiPosition;
    MUINT32 xw[3], yw[3];
    for (MUINT32 k = 0; k < 3; ++k) {
        const Vertex& v = m_aRing[(s + k) % 3];
        memset(&r[k], 0, sizeof r[k]);
        for (MUINT32 c = 0; c < 4; ++c) r[k].v[c] = v[pos][c];
        for (MUINT32 j = 0; j < m_uiDistanceCount; ++j) {
            const MUINT32 src = m_auiDistance[j];
            r[k].Distance(6 + j) = FF::Flush(v[src / 4][src % 4]);
        }
        xw[k] = FF::Div(r[k].v[0], r[k].v[3]);
        yw[k] = FF::Div(r[k].v[1], r[k].v[3]);
    }
    MUINT32 origin = 0;
    for (MUINT32 k = 1; k < 3; ++k) {
        const float x = FF::F(xw[k]), xo = FF::F(xw[origin]);
        // The origin is the corner with the smallest x/w, ties going to the larger y/w. For x/w of
        // -0.5, -0.5, 0.2 and y/w of 0.1, 0.9, 0 it is corner 1; corner 2 then gets weights (1, 0)
        // and corner 0 gets (0, 1).
        if (x < xo || (x == xo && FF::F(yw[k]) > FF::F(yw[origin]))) origin = k;
    }
    r[origin].v[ClipVertex::kB0] = r[origin].v[ClipVertex::kB1] = 0;
    r[(origin + 1) % 3].v[ClipVertex::kB0] = FF::kOne;
    r[(origin + 1) % 3].v[ClipVertex::kB1] = 0;
    r[(origin + 2) % 3].v[ClipVertex::kB0] = 0;
    r[(origin + 2) % 3].v[ClipVertex::kB1] = FF::kOne;
    // EmitTriangle reads these two while the triangle is being drawn, so they must be set before
    // ProcessTriangle.
    m_uiFirst = s;
    m_uiOrigin = origin;
}

MBOOL CpuPrimitiveAssembler::AddVertex(const Vertex& v) {
    memcpy(m_aRing[m_uiRing], v, m_uiRegisters * 16u);
    // After the step the index names the slot written longest ago, which is both the next to be
    // overwritten and the first corner of a strip triangle.
    m_uiRing = (m_uiRing + 1) % 3;
    ClipVertex r[3];
    if (m_uiType == kTriangleList) {
        if (m_uiRing != 0) return MTRUE;
        BuildClipVertices(0, r);
        return m_poClipper->ProcessTriangle(r[0], r[1], r[2]);
    }
    if (!m_bStripStarted) {
        if (m_uiRing != 0) return MTRUE;
        m_bStripStarted = 1;
    }
    m_uiParity ^= 1;
    BuildClipVertices(m_uiRing, r);
    // Every second strip triangle swaps its last two corners to keep one winding: vertices 0 to 4
    // give (0,1,2), (1,3,2), (2,3,4).
    return m_uiParity == 0 ? m_poClipper->ProcessTriangle(r[0], r[1], r[2])
                           : m_poClipper->ProcessTriangle(r[0], r[2], r[1]);
}

// Output vertex k takes its position and weights from s[k] but its attributes from source corner
// k, even where clipping moved the vertex. The three output vertices together thus carry all
// source corners, and the weights tell where each lies among them.
void CpuPrimitiveAssembler::EmitTriangle(const ScreenVertex* s) {
    const CpuSpecialRegisters& sp = *m_poSpecial;
    for (MUINT32 k = 0; k < 3; ++k) {
        const ScreenVertex& P = s[k];
        const ScreenVertex& N = s[(k + 1) % 3];
        Vertex w;
        memcpy(w, m_aRing[(m_uiFirst + k) % 3], sizeof w);
        for (MUINT32 c = 0; c < 4; ++c) w[sp.uiScreen][c] = P.v[c];
        w[sp.uiBarycentric][0] = P.v[4];
        w[sp.uiBarycentric][1] = P.v[5];
        // The origin corner, 0 to 2, is stored as an integer in the top four bits: corner 2
        // becomes 0x20000000.
        w[sp.uiBarycentric][2] = m_uiOrigin << 28;
        w[sp.uiBarycentric][3] = 0;
        // Written last, because the step register may be the position or first clip register; its
        // x and y are then replaced, after clipping has used them.
        w[sp.uiStep][0] = FF::Sub(N.v[4], P.v[4]);
        w[sp.uiStep][1] = FF::Sub(N.v[5], P.v[5]);
        m_poProcessor->WriteOutputVertex(w);
    }
}

// ---------------------------------------------------------------------------
// The processor

CpuVertexProcessor::CpuVertexProcessor() {
    m_oAssembler.m_poClipper = &m_oClipper;
    m_oAssembler.m_poProcessor = this;
    m_oClipper.m_poRasterizer = &m_oRasterizer;
    m_oRasterizer.SetSink(this);
}

MBOOL CpuVertexProcessor::Init(CpuBatchTarget* t) {
    m_poTarget = t;
    m_poOutput = t != nullptr ? t->OutputStore() : nullptr;
    m_pbInput = m_pbOutput = nullptr;
    m_bExtraAttribute = 0;
    m_oClipper.m_pullTriangles = t != nullptr ? t->TriangleCounter() : nullptr;
    return MTRUE;
}

void CpuVertexProcessor::ProcessVertices(const CpuDrawState& s) {
    m_bExtraAttribute = s.bExtraAttribute ? 1 : 0;
    m_oClipper.SetViewports(s.uiViewportCount, s.aViewports);
    const CpuRasterizerRecord& r = s.oRasterizer;
    m_oClipper.m_bDepthClip = r.bDepthClip ? 1 : 0;
    MUINT32 constant = 0, slope = 0, floatMode = 0;
    if (r.bDepthBias) {
        const MUINT32 unit = FF::Bits(r.fBiasUnit);
        // A nonzero unit scales the integer bias here, so a unit of 0.001 and a bias of 4 give
        // 0.004. A zero unit passes the bias on as a plain float and sets the mode flag instead.
        if (!(r.fBiasUnit == 0.0f)) {
            constant = FF::Mul(unit, FF::FromInt(static_cast<MUINT32>(r.iDepthBias)));
        } else {
            constant = FF::FromInt(static_cast<MUINT32>(r.iDepthBias));
            floatMode = 1;
        }
        slope = FF::Bits(r.fSlopeScaledBias);
    }
    m_oRasterizer.SetState(r.uiCullMode & 3, floatMode, constant, slope, FF::Bits(r.fBiasClamp),
                           s.uiForceScanValue > 255 ? 1 : 0);
}

// Reads a count followed by that many entries and finds the registers with a special role. It uses
// the extra-attribute flag, so ProcessVertices must have run for the current state.
MBOOL CpuVertexProcessor::ParseOutputDecl(const MUINT32* decl) {
    CpuDistanceLayout& L = m_oLayout;
    CpuSpecialRegisters& S = m_oSpecial;
    L.uiPosition = S.uiScreen = S.uiBarycentric = S.uiStep = kNone;
    L.auiClip[0] = L.auiClip[1] = L.auiCull[0] = L.auiCull[1] = kNone;
    L.auiClipMask[0] = L.auiClipMask[1] = L.auiCullMask[0] = L.auiCullMask[1] = 0;
    const MUINT32 count = decl[0];
    if (count > CpuPrimitiveAssembler::kRegisters) return MFALSE;
    m_uiInputRegisters = count;
    const CpuDeclEntry* e = reinterpret_cast<const CpuDeclEntry*>(decl + 1);
    for (MUINT32 i = 0; i < count; ++i) {
        const MUINT32 reg = e[i].ucRegister & 0x3F, usage = (e[i].usUsageWord >> 5) & 0x3FF, mask = e[i].ucMask & 0xF;
        // The low five bits give the kind and the upper bits an index, so usage 32 is kind 0 with
        // index 1.
        const MUINT32 low = usage & 31;
        if (usage == 0) {
            L.uiPosition = reg;
        } else if (usage == 32) {
            S.uiStep = reg;
        } else if (low == 9) {
            S.uiScreen = reg;
        } else if (low == 16) {
            S.uiBarycentric = reg;
        } else if (low == 18 || low == 19) {
            MUINT32* regs = low == 18 ? L.auiClip : L.auiCull;
            MUINT32* masks = low == 18 ? L.auiClipMask : L.auiCullMask;
            // A slot counts as free while its mask is zero. At most two registers of each kind
            // fit; a further one fails the declaration.
            const MUINT32 slot = masks[0] == 0 ? 0 : masks[1] == 0 ? 1 : 2;
            if (slot == 2) return MFALSE;
            // A distance register must lie inside the vertex.
            if (reg >= count) return MFALSE;
            regs[slot] = reg;
            masks[slot] = mask;
            // The first clip register doubles as the step register. An entry with usage 32 also
            // sets it, and whichever comes later in the declaration wins.
            if (low == 18 && slot == 0) S.uiStep = reg;
        }
    }
    if (S.uiStep == kNone) S.uiStep = L.uiPosition;
    if (L.uiPosition >= count || S.uiScreen >= count || S.uiBarycentric >= count || S.uiStep >= count) return MFALSE;
    m_uiOutputRegisters = count + m_bExtraAttribute;
    return MTRUE;
}

void CpuVertexProcessor::ReadInputVertex(CpuPrimitiveAssembler::Vertex& v) {
    // Register r of vertex i lies at r * stride + 16 * i. With a stride of 19456, register 2 of
    // vertex 5 is at 38992. The base pointer moves 16 bytes per vertex, and the 64-bit product
    // cannot wrap.
    for (MUINT32 r = 0; r < m_uiInputRegisters; ++r) memcpy(v[r], m_pbInput + MUINT64(r) * m_uiInputStride, 16);
    m_pbInput += 16;
    if (m_bExtraAttribute && m_puiExtra != nullptr) {
        memcpy(v[m_uiInputRegisters], m_puiExtra, 12);
        m_puiExtra += 3;
    }
}

void CpuVertexProcessor::WriteOutputVertex(const CpuPrimitiveAssembler::Vertex& v) {
    // A vertex without a lock or beyond the batch is dropped, so room has to be made with
    // ReserveOutput first.
    if (m_pbOutput == nullptr || m_uiBatch >= m_uiBatchCapacity) return;
    for (MUINT32 r = 0; r < m_uiInputRegisters; ++r) memcpy(m_pbOutput + MUINT64(r) * m_uiOutputStride, v[r], 16);
    if (m_bExtraAttribute)
        memcpy(m_pbOutput + MUINT64(m_uiInputRegisters) * m_uiOutputStride, v[m_uiInputRegisters], 12);
    m_pbOutput += 16;
    ++m_uiBatch;
}

MBOOL CpuVertexProcessor::LockOutput() {
    RsDrawLock l{};
    l.uiFlags = kOutputLockFlags;
    if (m_poOutput->Lock(&l) != 1 || l.pvData == nullptr) return MFALSE;
    m_pbOutput = static_cast<MUINT8*>(l.pvData);
    return MTRUE;
}

// Makes room for n vertices together, so a triangle is not split between batches. With capacity
// 1216 and 1215 vertices written, asking for 3 draws the 1215 and starts again at vertex 0.
MBOOL CpuVertexProcessor::ReserveOutput(MUINT32 n) {
    // A batch that could never hold n vertices would never drain.
    if (n > m_uiBatchCapacity || m_pbOutput == nullptr) return MFALSE;
    if (m_uiBatch + n <= m_uiBatchCapacity) return MTRUE;
    m_poOutput->Unlock();
    // Cleared so that EndRun does not unlock a second time if the new lock fails.
    m_pbOutput = nullptr;
    m_poTarget->DrawBatch(m_poOutput, m_uiBatch);
    m_poTarget->PrimitiveHook();
    m_uiBatch = 0;
    return LockOutput();
}

void CpuVertexProcessor::EndRun() {
    if (m_pbInput != nullptr) m_poInput->Unlock();
    if (m_pbOutput != nullptr) m_poOutput->Unlock();
    m_pbInput = m_pbOutput = nullptr;
}

MBOOL CpuVertexProcessor::Run(MUINT32 type, MUINT32 viewport, MUINT32 vertices, RsDrawResource* input,
                              const MUINT32* decl, const MUINT32* extra, MUINT32 bBatchLimit) {
    if (m_poTarget == nullptr || m_poOutput == nullptr || input == nullptr || decl == nullptr) return MFALSE;
    if (!ParseOutputDecl(decl) || !m_oAssembler.Begin(type, m_uiOutputRegisters, &m_oLayout, &m_oSpecial))
        return MFALSE;
    m_oClipper.SelectViewport(viewport);
    if (m_bExtraAttribute && extra == nullptr) return MFALSE;
    // Planes are sized by whole groups of 64 vertices: 65536 bytes and 3 registers give 65536 / 52
    // = 1260, rounded down to 1216. Whoever fills the input store must use the same rule, or the
    // planes will not line up.
    const MUINT32 outCapacity = PlaneCapacity(m_poOutput->GetSize(), m_uiOutputRegisters);
    const MUINT32 inCapacity = PlaneCapacity(input->GetSize(), m_uiInputRegisters);
    // The run reads only the vertices the input planes hold.
    if (vertices > inCapacity) return MFALSE;
    if (!LockOutput()) return MFALSE;
    m_uiOutputStride = 16 * outCapacity;
    m_poInput = input;
    RsDrawLock l{};
    l.uiFlags = kInputLockFlags;
    if (input->Lock(&l) != 1 || l.pvData == nullptr) {
        EndRun();
        return MFALSE;
    }
    m_pbInput = static_cast<MUINT8*>(l.pvData);
    m_uiInputStride = 16 * inCapacity;
    m_uiBatch = 0;
    m_puiExtra = extra;
    // A batch never holds more than the output planes do.
    m_uiBatchCapacity = bBatchLimit && outCapacity > kBatchLimit ? kBatchLimit : outCapacity;
    CpuPrimitiveAssembler::Vertex v;
    // The extra attribute fills only three components, so its fourth stays zero from here on.
    memset(v, 0, sizeof v);
    for (MUINT32 i = 0; i < vertices; ++i) {
        ReadInputVertex(v);
        if (!m_oAssembler.AddVertex(v)) {
            // The unfinished batch is given up on failure, while batches flushed earlier have
            // already been drawn.
            EndRun();
            return MFALSE;
        }
    }
    // The output must be unlocked before the last batch is drawn from it.
    EndRun();
    if (m_uiBatch != 0) m_poTarget->DrawBatch(m_poOutput, m_uiBatch);
    m_uiBatch = 0;
    m_poTarget->PrimitiveHook();
    return MTRUE;
}
