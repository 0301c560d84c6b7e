// The geometry-shader run over a draw's processed vertices: input windows,
// emission and primitive assembly, the viewport transform and clip codes,
// the planar output store, and stream output.
#include <string.h>

#include "WDDM/Context/RsContextHolder.h"
#include "shader/sw/GsEmulator.h"
#include "shader/sw/ShaderMath.h"

namespace FF = FlushedFloat;

namespace {

// Vertices of a planar store of S bytes holding N registers per vertex.
MUINT32 PlanarCapacity(MUINT32 uiBytes, MUINT32 n) { return uiBytes / (16 * n + 4) / 64 * 64; }

// The input vertices of primitive a (absolute, of P in all) of a draw.
MUINT32 WindowOf(MUINT32 ip, MUINT32 t, MUINT32 a, MUINT32 P, MUINT32* v) {
    switch (ip) {
    case 1: v[0] = a; return 1;
    case 2:
        v[0] = t == 3 ? a : 2 * a;
        v[1] = v[0] + 1;
        return 2;
    case 3:
        if (t != 6) {
            for (MUINT32 k = 0; k < 3; ++k) v[k] = 3 * a + k;
        } else {
            v[0] = a;
            // Odd triangles of a strip swap their last two vertices to keep the winding: triangle
            // 1 is 1, 3, 2 and triangle 2 is 2, 3, 4.
            v[1] = a + ((a & 1) ? 2 : 1);
            v[2] = a + ((a & 1) ? 1 : 2);
        }
        return 3;
    case 6:
        for (MUINT32 k = 0; k < 4; ++k) v[k] = (t == 3 ? a : 4 * a) + k;
        return 4;
    case 7: {
        if (t != 6) {
            for (MUINT32 k = 0; k < 6; ++k) v[k] = 6 * a + k;
            return 6;
        }
        // In a strip with adjacency the corners are the even vertices, so triangle a starts at 2a.
        // Entries 0, 2 and 4 of the window are corners, and 1, 3 and 5 are the neighbours across
        // the edges.
        const MUINT32 b = 2 * a;
        // The last triangle has no successor to supply vertex b + 6, so it uses b + 5. With 10
        // vertices there are 3 triangles; the last has b = 4, and vertex 10 would be past the end
        // while 9 exists.
        const bool last = a + 1 == P;
        // A single triangle is both first and last, so it needs its own table.
        if (P == 1) {
            const MUINT32 w[6] = {0, 1, 2, 5, 4, 3};
            memcpy(v, w, sizeof w);
        } else if (a == 0) {
            const MUINT32 w[6] = {0, 1, 2, 6, 4, 3};
            memcpy(v, w, sizeof w);
        } else if ((a & 1) == 0) {
            const MUINT32 w[6] = {b, b - 2, b + 2, last ? b + 5 : b + 6, b + 4, b + 3};
            memcpy(v, w, sizeof w);
        } else {
            // Odd triangles list their corners as b, b + 4, b + 2 for the winding. Triangle 1 of 3
            // reads 2, 5, 6, 8, 4, 0.
            const MUINT32 w[6] = {b, b + 3, b + 4, last ? b + 5 : b + 6, b + 2, b - 2};
            memcpy(v, w, sizeof w);
        }
        return 6;
    }
    default: return 0;
    }
}

// Input vertices consumed by i primitives, for the count left after a suspension.
MUINT32 Consumed(MUINT32 ip, MUINT32 t, MUINT32 i) {
    // A strip gives up one vertex per primitive, or two with triangle adjacency, because the next
    // primitive reuses the rest. This has to match the steps in WindowOf and the primitive counts
    // in Run.
    if (ip == 6) return t == 2 ? 4 * i : i;
    if (ip == 7) return t == 5 ? 6 * i : 2 * i;
    switch (t) {
    case 0:
    case 1:
    case 3:
    case 6: return i;
    case 2: return 2 * i;
    case 5: return 3 * i;
    default: return 0;
    }
}

// Vertices per primitive of a stream-output primitive kind.
MUINT32 KindVertices(MUINT32 k) {
    // The masks hold one bit per kind: 4, 5, 12 and 13 have three vertices, 2, 3, 10 and 11 have
    // two, and other kinds have one. The k < 14 test also keeps the shift within the width of the
    // type.
    if (k < 14 && ((0x3030u >> k) & 1)) return 3;
    if (k < 14 && ((0xC0Cu >> k) & 1)) return 2;
    return 1;
}

}  // namespace

// ---- buffers

MBOOL GsEmulator::OpenInputBuffer() {
    if (m_poInput == nullptr || m_poLayout == nullptr || m_poLayout->uiCount == 0 || m_poLayout->uiCount > 32)
        return MFALSE;
    m_oInputLock = {};
    m_oInputLock.uiFlags = 1;
    if (m_poInput->Lock(&m_oInputLock) != 1 || m_oInputLock.pvData == nullptr) return MFALSE;
    // Records the lock for FinishRun, which keeps it held across a suspension.
    m_bInputLocked = 1;
    const MUINT32 n = m_poLayout->uiCount;
    // The capacity is rounded down to a multiple of 64 vertices. A store of 65536 bytes with 3
    // registers gives 65536 / 52 = 1260, hence 1216 vertices.
    m_uiInputCapacity = PlanarCapacity(m_poInput->GetSize(), n);
    // The pointers are cleared first, so a register that the layout does not mention stays null
    // and is recognised as having no data.
    for (auto& w : m_poRegisters->apInputVertex)
        for (auto& p : w) p = nullptr;
    for (const GsVec4*& p : m_apVertex0) p = nullptr;
    MUINT8* base = static_cast<MUINT8*>(m_oInputLock.pvData);
    for (MUINT32 k = 0; k < n; ++k) {
        const GsLayoutElement& e = m_poLayout->aElements[k];
        const MUINT32 plane = e.ucPlane & 0x3F;
        // The register number is bits 4 to 8 of the field, so 0x50 names register 5 and the result
        // always fits the 32 entries.
        const MUINT32 reg = (e.usRegisterBits >> 4) & 31;
        // A plane past the layout has no storage.
        if (plane >= n) continue;
        // Each plane holds one register for all vertices. With a capacity of 1216, plane 2 starts
        // at byte 38912.
        m_apVertex0[reg] = reinterpret_cast<const GsVec4*>(base + MUINT64(plane) * m_uiInputCapacity * 16);
    }
    return MTRUE;
}

// Called at the start of each run that has primitives to process, resumed ones included. The write
// positions go back to the start of each plane, and the nearly-full mark is cleared so that a
// held-back primitive can be written.
MBOOL GsEmulator::OpenOutputBuffer() {
    const GsModule& m = *m_poCurrent;
    const MUINT32 n = m.aOutputs.Size();
    if (n == 0 || n > GsRegisters::kOutputs || m_poOutput == nullptr) return MFALSE;
    m_oOutputLock = {};
    m_oOutputLock.uiFlags = 10;
    if (m_poOutput->Lock(&m_oOutputLock) != 1 || m_oOutputLock.pvData == nullptr) return MFALSE;
    m_bOutputLocked = 1;
    const MUINT32 k = PlanarCapacity(m_poOutput->GetSize(), n);
    MUINT8* base = static_cast<MUINT8*>(m_oOutputLock.pvData);
    // The capacity and the fill level of a plane are in bytes, and the stride is one full
    // four-component register.
    for (MUINT32 i = 0; i < n; ++i) m_aPlanes[i] = {base + MUINT64(i) * k * 16, k * 16, 16, 0};
    m_bNearlyFull = 0;
    return MTRUE;
}

// Points the window at primitive m_uiPrimitive's input vertices.
void GsEmulator::SetUpFirstWindow() {
    MUINT32 v[6];
    const MUINT32 n = WindowOf(m_poCurrent->uiInputPrimitive, m_uiType, m_uiPrimitive, m_uiPrimitives, v);
    for (MUINT32 w = 0; w < GsRegisters::kWindow; ++w)
        for (MUINT32 r = 0; r < GsRegisters::kInputs; ++r) {
            // w < n has to come first, because entries of v past n are not set. A vertex past the
            // capacity gets a null pointer, and a program that reads it fails.
            const bool in = w < n && m_apVertex0[r] != nullptr && v[w] < m_uiInputCapacity;
            m_poRegisters->apInputVertex[w][r] = in ? m_apVertex0[r] + v[w] : nullptr;
        }
}

// The window is rebuilt from the absolute primitive number instead of being shifted, so strips and
// lists need no separate handling.
void GsEmulator::AdvanceInputPrimitive() {
    ++m_uiPrimitive;
    SetUpFirstWindow();
}

// Moves the base pointers themselves, which SetUpFirstWindow also builds on. Only the run without
// a program steps this way, and OpenInputBuffer sets the pointers up again.
void GsEmulator::AdvanceInputVertex() {
    for (const GsVec4*& p : m_apVertex0)
        if (p != nullptr) ++p;
}

// ---- emission

void GsEmulator::Store(MUINT32 uiSlot) {
    // Takes a snapshot of the whole output register file, so a register the program does not write
    // again keeps its value in the next vertex.
    memcpy(m_aSlots[uiSlot], m_poRegisters->aOutput, sizeof m_aSlots[uiSlot]);
    ++m_uiEmitted;
}

// Collects vertices in m_aSlots until a primitive is complete. Slots from 0 up hold the primitive
// to send, and the strips keep their carried-over vertices in slots 6 to 8.
void GsEmulator::EmitVertex() {
    const GsModule& m = *m_poCurrent;
    // Vertices beyond the declared maximum are dropped without an error, and the program runs on.
    if (m_uiEmitted + 1 > m.uiMaxOut) return;
    const MUINT32 n = m_uiAssembly;
    auto copy = [this](MUINT32 to, MUINT32 from) { memcpy(m_aSlots[to], m_aSlots[from], sizeof m_aSlots[to]); };
    switch (m.uiOutputTopology) {
    case 1:
        Store(n);
        // The count is raised before the send, since SendPrimitive takes the number of vertices
        // from it.
        m_uiAssembly = n + 1;
        SendPrimitive();
        ResetAssembly();
        break;
    case 2:
        if (n == 0) {
            Store(0);
            m_uiAssembly = 1;
        } else if (n == 1) {
            Store(1);
            m_uiAssembly = 2;
            SendPrimitive();
            ResetAssembly();
        }
        break;
    case 3:
        if (n == 0) {
            Store(0);
            m_uiAssembly = 1;
            // Slot 6 keeps the end of the previous line. For emits A, B, C the first line is A-B
            // and slot 6 becomes B; then B returns to slot 0, C goes to slot 1 and the second line
            // is B-C.
            copy(6, 0);
        } else if (n < 6) {
            copy(0, 6);
            Store(n);
            m_uiAssembly = n + 1;
            SendPrimitive();
            copy(6, 1);
            m_uiAssembly = 1;
        }
        break;
    case 4:
        if (n < 2) {
            Store(n);
            m_uiAssembly = n + 1;
        } else if (n == 2) {
            Store(2);
            m_uiAssembly = 3;
            SendPrimitive();
            ResetAssembly();
        }
        break;
    case 5:
        if (n == 0) {
            Store(6);
            m_uiAssembly = 1;
        } else if (n == 1) {
            Store(7);
            m_uiAssembly = 2;
        } else if (n == 2) {
            Store(8);
            copy(0, 6);
            // Slots 6, 7 and 8 hold the last three vertices. With m_uiParity at 1 they are sent in
            // that order, otherwise the last two are swapped. As the parity flips after each
            // triangle, A, B, C is followed by B, D, C.
            copy(1, m_uiParity == 1 ? 7 : 8);
            copy(2, m_uiParity == 1 ? 8 : 7);
            m_uiAssembly = 3;
            SendPrimitive();
            // Shifts the window by one vertex. Slots 0 to 2 are left alone, so a triangle held
            // back by SendPrimitive is still whole when the run resumes.
            copy(6, 7);
            copy(7, 8);
            m_uiAssembly = 2;
            m_uiParity ^= 1;
        }
        break;
    case 10:
    case 11:
        if (n < 3) {
            Store(n);
            m_uiAssembly = n + 1;
        } else if (n == 3) {
            Store(3);
            m_uiAssembly = 4;
            SendPrimitive();
            if (m.uiOutputTopology == 10) ResetAssembly();
        }
        break;
    case 12:
        if (n < 5) {
            Store(n);
            m_uiAssembly = n + 1;
        } else if (n == 5) {
            Store(5);
            m_uiAssembly = 6;
            SendPrimitive();
            ResetAssembly();
        }
        break;
    case 13:
        if (n < 6) {
            Store(n);
            m_uiAssembly = n + 1;
        } else if (n == 6) {
            Store(6);
            m_uiAssembly = 7;
            SendPrimitive();
        }
        break;
    default: break;
    }
}

MUINT32 GsEmulator::SelectorValue(MUINT32 uiSlot, bool* pbPresent) const {
    const SystemValueRecord& s = m_poCurrent->aOutputSv[uiSlot];
    *pbPresent = s.bPresent != 0;
    if (!*pbPresent || s.uiRegister >= GsRegisters::kOutputs) return 0;
    // The one-bit mask is turned into a component number: 2, 4 and 8 give 1, 2 and 3, and other
    // masks give 0.
    const MUINT32 c = s.uiMask == 2 ? 1 : s.uiMask == 4 ? 2 : s.uiMask == 8 ? 3 : 0;
    // The selector comes from the primitive's first vertex; values in its other vertices have no
    // effect.
    return m_aSlots[0][s.uiRegister].v[c];
}

// Either writes the whole assembled primitive or holds it back and suspends the run. One run's
// output therefore covers a single viewport and render target.
void GsEmulator::SendPrimitive() {
    const GsModule& m = *m_poCurrent;
    bool present;
    MUINT32 vi = SelectorValue(kSvViewportIndex, &present);
    if (present) m_bWritesSelector = 1;
    // A viewport index of 16 or more becomes 0. The render target index is passed on unchanged.
    if (vi >= 16) vi = 0;
    const MUINT32 ri = SelectorValue(kSvRenderTargetIndex, &present);
    // kNone matches each index. Run sets it at the start, so the first primitive of a run,
    // including one held back before, decides the pair for the rest.
    const bool sameView = m_uiViewportIndex == kNone || m_uiViewportIndex == vi;
    const bool sameTarget = m_uiRenderTargetIndex == kNone || m_uiRenderTargetIndex == ri;
    if (!sameView || !sameTarget || m_bNearlyFull) {
        m_bSuspended = 1;
        // The callers reset or change m_uiAssembly right after this returns, so the vertex count
        // is saved here. The vertices stay in their slots.
        m_uiHeldBack = m_uiAssembly;
        return;
    }
    m_uiViewportIndex = vi;
    m_uiRenderTargetIndex = ri;
    MUINT32 count = m_uiAssembly;
    if (m_uiHeldBack != 0) {
        count = m_uiHeldBack;
        m_uiHeldBack = 0;
    }
    if (count > 7) count = 7;
    // Decided once per primitive, so stream output gets all of its vertices or none.
    const bool room = m_bStreamActive && m_ullMappedPrimitives < m_uiMaxPrimitives;
    const SystemValueRecord& pos = m.aOutputSv[kSvPosition];
    // Adds the screen position as register 32 and the clip code as register 33 of each vertex.
    // This precedes the writing because output records may name those registers. Requiring a
    // position register below 32 keeps the input of both steps from being overwritten.
    if (pos.bPresent && pos.uiRegister < 32)
        for (MUINT32 k = 0; k < count; ++k) {
            ViewportTransform(m_aSlots[k][pos.uiRegister], &m_aSlots[k][32], vi);
            ComputeClipCode(m_aSlots[k][pos.uiRegister], &m_aSlots[k][33]);
        }
    for (MUINT32 k = 0; k < count; ++k) {
        WriteOutputVertex(m_aSlots[k]);
        if (room) {
            const GsVec4* regs[GsRegisters::kOutputs];
            for (MUINT32 r = 0; r < GsRegisters::kOutputs; ++r) regs[r] = &m_aSlots[k][r];
            WriteStreamOutputVertex(regs);
        }
    }
    if (m_bStreamActive) {
        if (room && m_oCounters.pullStreamWritten != nullptr) ++*m_oCounters.pullStreamWritten;
        // Counted even when the primitive did not fit, so the gap between the two counters shows
        // how many were left out.
        if (m_oCounters.pullStreamNeeded != nullptr) ++*m_oCounters.pullStreamNeeded;
    }
    if (m_oCounters.pullGsPrimitives != nullptr) ++*m_oCounters.pullGsPrimitives;
    ++m_ullPrimitivesSent;
    // Runs on across several runs until the buffers are mapped again, so the limit holds for the
    // whole mapping.
    if (room) ++m_ullMappedPrimitives;
    m_uiVerticesSent += count;
}

void GsEmulator::ViewportTransform(const GsVec4& p, GsVec4* d, MUINT32 vi) const {
    *d = p;
    // The reciprocal of w serves the three divisions and is also stored in the fourth component.
    // With x = 2, w = 4 and a half width and centre of 320, the result is 0.5 * 320 + 320 = 480.
    const MUINT32 r = FF::Div(FF::kOne, p.v[3]);
    if (vi < m_uiViewportCount) {
        const GsViewport& g = m_aViewports[vi];
        d->v[0] = FF::Add(FF::Mul(FF::Mul(p.v[0], r), FF::Bits(g.fHalfWidth)), FF::Bits(g.fCentreX));
        d->v[1] = FF::Add(FF::Mul(FF::Mul(p.v[1], r), FF::Bits(g.fNegHalfHeight)), FF::Bits(g.fCentreY));
        d->v[2] = FF::Add(FF::Mul(FF::Mul(p.v[2], r), FF::Bits(g.fDepthRange)), FF::Bits(g.fMinDepth));
        if (m_poCurrent->uiOutputTopology == 1) {
            d->v[0] = FF::Add(d->v[0], FF::Bits(0.029296875f));
            d->v[1] = FF::Add(d->v[1], FF::Bits(0.029296875f));
        }
    } else {
        // A viewport index with no viewport set gives a zero position, but the fourth component
        // still gets the reciprocal.
        d->v[0] = d->v[1] = d->v[2] = 0;
    }
    d->v[3] = r;
}

// Works on the position before the divide. Bits 1, 2, 8, 16, 64 and 128 mark the sides of the view
// volume, and 4 and 32 mark x or y far outside it. For x = 5, y = 0, z = 3, w = 2 the code is 1 +
// 64 = 65. A point exactly on a plane is not marked.
void GsEmulator::ComputeClipCode(const GsVec4& p, GsVec4* d) {
    const MUINT32 x = p.v[0], y = p.v[1], z = p.v[2], w = p.v[3];
    const MUINT32 aw = FF::Abs(w);
    auto gt = [](MUINT32 a, MUINT32 b) { return FF::Greater(a, b) != 0; };
    MUINT32 c = 0;
    c |= gt(x, w) ? 1u : 0u;
    c |= gt(FF::Neg(w), x) ? 2u : 0u;
    c |= gt(FF::Abs(x), FF::Mul(FF::Bits(15359.0f), aw)) ? 4u : 0u;
    c |= gt(y, w) ? 8u : 0u;
    c |= gt(FF::Neg(w), y) ? 16u : 0u;
    c |= gt(FF::Abs(y), FF::Mul(FF::Bits(15360.0f), aw)) ? 32u : 0u;
    c |= gt(z, w) ? 64u : 0u;
    c |= gt(0, z) ? 128u : 0u;
    // Only the first component is written; the other three keep what the slot held.
    d->v[0] = c;
}

void GsEmulator::WriteOutputVertex(const GsVec4* vtx) {
    const GsModule& m = *m_poCurrent;
    for (MUINT32 k = 0; k < m.aOutputs.Size(); ++k) {
        const GsOutputRecord& rec = m.aOutputs[k];
        GsOutputPlane& pl = m_aPlanes[rec.uiPlane < GsRegisters::kOutputs ? rec.uiPlane : 0];
        // Marks the store once six or fewer vertices fit, so the next primitive is held back
        // instead of being cut. With room for 1216 vertices this happens when 1210 are written.
        // The first test keeps the subtraction from wrapping for a tiny plane.
        if (pl.uiCapacity < 6 * pl.uiStride || pl.uiCapacity - 6 * pl.uiStride <= pl.uiWritten) m_bNearlyFull = 1;
        if (pl.uiCapacity <= pl.uiWritten) return;
        const GsVec4& src = vtx[rec.uiRegister < GsRegisters::kOutputs ? rec.uiRegister : 0];
        MUINT32* d = reinterpret_cast<MUINT32*>(pl.pbWrite);
        // Selected components are packed without gaps: a mask of 1010 puts y and w in the first
        // two words. The write position still moves by the full stride.
        for (MUINT32 c = 0; c < 4; ++c)
            if (rec.uiMask & (1u << c)) *d++ = src.v[c];
        pl.pbWrite += pl.uiStride & ~3u;
        pl.uiWritten += pl.uiStride;
    }
}

// ---- the run

MBOOL GsEmulator::Run(MUINT32 t, MUINT32* puiCount) {
    // On entry *puiCount is the number of input vertices. On success it is 0 when all are done,
    // otherwise the number left after a suspension, and calling again with that number continues
    // the draw.
    m_uiVerticesSent = 0;
    m_ullPrimitivesSent = 0;
    m_uiType = t;
    if (m_poCurrent == nullptr || m_poRegisters == nullptr || puiCount == nullptr) return MFALSE;
    GsModule& m = *m_poCurrent;
    m_bStreamActive = m.aDecl.Size() != 0;
    if (!m.HasProgram()) {
        if (m_bStreamActive) return RunStreamOutputOnly(t, puiCount);
        *puiCount = 0;
        return MTRUE;
    }
    const MUINT32 count = *puiCount;
    MUINT32 P = 0;
    switch (m.uiInputPrimitive) {
    case 1: P = count; break;
    // A strip needs one full primitive before each further vertex adds another: 5 vertices make 3
    // triangles. The conditions keep the unsigned subtraction from wrapping on short draws.
    case 2: P = t == 3 ? (count >= 2 ? count - 1 : 0) : count / 2; break;
    case 3: P = t == 6 ? (count >= 3 ? count - 2 : 0) : count / 3; break;
    case 6: P = t == 3 ? (count >= 4 ? count - 3 : 0) : count / 4; break;
    case 7: P = t == 6 ? (count >= 6 ? count / 2 - 2 : 0) : count / 6; break;
    default: *puiCount = 0; return MTRUE;
    }
    if (P == 0) {
        *puiCount = 0;
        return MTRUE;
    }
    if (!OpenOutputBuffer()) return MFALSE;
    MUINT32 i = 0;
    // A resumed run keeps the input lock, the window, the program counter and the flow frames.
    // m_uiPrimitives also keeps the total of the original draw, because WindowOf needs it to find
    // the last triangle.
    bool resume = m_bSuspended != 0;
    if (!resume) {
        if (!OpenInputBuffer()) return MFALSE;
        m_uiPrimitive = 0;
        m_uiPrimitives = P;
        m_uiInputVertices = count;
        m_uiPc = 0;
        m.oFrames.Clear();
        SetUpFirstWindow();
    }
    m_uiViewportIndex = m_uiRenderTargetIndex = kNone;
    if (resume) {
        // The held-back primitive goes out before the program continues, so the output stays in
        // emission order. The cleared indices and the fresh output store let it pass the tests
        // that stopped it.
        m_bSuspended = 0;
        SendPrimitive();
    }
    RsDrawDevice* dev = m_poHolder != nullptr ? m_poHolder->Device() : nullptr;
    for (;;) {
        if (!m_bSuspended) {
            m_uiEmitted = 0;
            if (m_oCounters.pullGsInvocations != nullptr) ++*m_oCounters.pullGsInvocations;
            ResetAssembly();
        }
        if (!ExecuteProgram()) return MFALSE;
        if (dev != nullptr) dev->PrimitiveHook();
        // A suspended invocation is not finished, so its input window and primitive id must stay
        // as they are.
        if (!m_bSuspended) {
            AdvanceInputPrimitive();
            ++m_poRegisters->uiPrimitiveId;
            ++i;
        }
        // Checked before the suspension. An unfinished primitive is not counted in i, so a
        // suspension in the last primitive does not end the draw here.
        if (i >= P) {
            *puiCount = 0;
            return MTRUE;
        }
        // The vertices of the unfinished primitive still count as left: a triangle list of 30
        // suspended in its fifth triangle returns 30 - 12 = 18.
        if (m_bSuspended) {
            *puiCount = count - Consumed(m.uiInputPrimitive, t, i);
            return MTRUE;
        }
    }
}

MBOOL GsEmulator::FinishRun() {
    m_oTextures.ReleaseMappings();
    MBOOL ok = MTRUE;
    // The input stays locked during a suspension because the window pointers lead into it. The
    // output is released each time, and the next run locks it again.
    if (!m_bSuspended && m_bInputLocked) {
        // Unlock stands to the left of &&, so it is called whatever ok holds.
        ok = (m_poInput->Unlock() & 1) != 0 && ok;
        m_bInputLocked = 0;
    }
    if (m_bOutputLocked) {
        ok = (m_poOutput->Unlock() & 1) != 0 && ok;
        m_bOutputLocked = 0;
    }
    return ok;
}

// ---- stream output

MBOOL GsEmulator::MapStreamOutputBuffers(MUINT32 t) {
    // Starts a new budget: m_uiMaxPrimitives is worked out below for the space left, and this
    // counter is compared with it.
    m_ullMappedPrimitives = 0;
    if (m_poCurrent == nullptr) {
        m_bStreamActive = 0;
        return MFALSE;
    }
    const GsModule& m = *m_poCurrent;
    m_bStreamActive = m.aDecl.Size() != 0;
    if (!m_bStreamActive) return MFALSE;
    for (const StreamOutputDeclEntry& e : m.aDecl) {
        if (e.uiSlot >= kTargets) {
            // A limit of 0 turns stream output off after a failure. Slots mapped before the
            // failure stay mapped until UnmapStreamOutputBuffers.
            m_uiMaxPrimitives = 0;
            return MFALSE;
        }
        StreamOutputSlot& s = m_aTargets[e.uiSlot];
        // Several entries may name the same slot; it is locked and measured for the first one
        // only.
        if (!s.bMapped) {
            if (s.poBuffer == nullptr) {
                m_uiMaxPrimitives = 0;
                return MFALSE;
            }
            s.poBuffer->SyncStream(1);
            s.oLock = {};
            if (s.poBuffer->Lock(&s.oLock) != 1 || s.oLock.pvData == nullptr) {
                m_uiMaxPrimitives = 0;
                return MFALSE;
            }
            s.uiSize = s.poBuffer->GetCapacity();
            s.uiOffset = s.poBuffer->GetStreamOffset();
            s.uiStride = m.bSingleBuffer ? m.uiStreamStride : e.uiBytes;
        }
        s.bMapped = 1;
        s.pbWrite = static_cast<MUINT8*>(s.oLock.pvData) + s.uiOffset;
    }
    const MUINT32 per = KindVertices(m.HasProgram() ? m.uiOutputTopology : t);
    if (m.bSingleBuffer) {
        const StreamOutputSlot& s = m_aTargets[m.aDecl[0].uiSlot];
        const MUINT32 room = s.uiOffset < s.uiSize ? s.uiSize - s.uiOffset : 0;
        const MUINT64 each = MUINT64(s.uiStride) * per;
        // Only whole primitives count. With 900 bytes left, a stride of 16 and 3 vertices per
        // primitive, 900 / 48 gives 18. A zero stride gives a limit of 0.
        m_uiMaxPrimitives = each != 0 ? static_cast<MUINT32>(room / each) : 0;
    } else {
        // With separate buffers the fullest one decides: room for 18 in one and 12 in another
        // allows 12.
        MUINT32 max = 0xFFFFFFFFu;
        for (const StreamOutputDeclEntry& e : m.aDecl) {
            const StreamOutputSlot& s = m_aTargets[e.uiSlot];
            const MUINT32 room = s.uiOffset < s.uiSize ? s.uiSize - s.uiOffset : 0;
            const MUINT64 each = MUINT64(s.uiStride) * per;
            const MUINT32 n = each != 0 ? static_cast<MUINT32>(room / each) : 0;
            if (n < max) max = n;
        }
        m_uiMaxPrimitives = max;
    }
    return MTRUE;
}

void GsEmulator::UnmapStreamOutputBuffers() {
    for (StreamOutputSlot& s : m_aTargets) {
        if (!s.bMapped) continue;
        s.poBuffer->Unlock();
        s.poBuffer->SyncStream(3);
        // Saves how far writing got, so the next mapping appends after it.
        s.poBuffer->SetStreamOffset(s.uiOffset);
        if (m_poCurrent != nullptr && m_poCurrent->bSingleBuffer)
            s.poBuffer->SetStreamStride(m_poCurrent->uiStreamStride);
        s.bMapped = 0;
    }
}

// Writes one vertex by the declaration; nothing past the end of a mapping.
void GsEmulator::WriteStreamOutputVertex(const GsVec4* const* regs) {
    const GsModule& m = *m_poCurrent;
    if (m.aDecl.Size() == 0) return;
    auto put = [&](StreamOutputSlot& s, MUINT8* d, const StreamOutputDeclEntry& e) {
        // A missing register writes nothing and does not advance, so in a shared buffer the
        // following entry takes its place.
        if (e.uiRegister >= GsRegisters::kOutputs || regs[e.uiRegister] == nullptr) return d;
        const MUINT8* end = static_cast<MUINT8*>(s.oLock.pvData) + s.uiSize;
        for (MUINT32 c = 0; c < 4; ++c)
            if (e.uiMask & (1u << c)) {
                // The position advances even when the component did not fit, so later components
                // are dropped too and do not land in the wrong place.
                if (d + 4 <= end) memcpy(d, &regs[e.uiRegister]->v[c], 4);
                d += 4;
            }
        return d;
    };
    if (m.bSingleBuffer) {
        StreamOutputSlot& s = m_aTargets[m.aDecl[0].uiSlot];
        if (!s.bMapped) return;
        MUINT8* d = s.pbWrite;
        for (const StreamOutputDeclEntry& e : m.aDecl) {
            // This register number marks a gap. Masks 1, 3, 7 and 15 skip 4, 8, 12 and 16 bytes,
            // which keep their old contents.
            if (e.uiRegister == 0xFFFFFFFFu) {
                const MUINT32 m4 = e.uiMask & 0xFF;
                d += m4 == 1 ? 4 : m4 == 3 ? 8 : m4 == 7 ? 12 : m4 == 15 ? 16 : 0;
                continue;
            }
            d = put(s, d, e);
        }
        // The next vertex starts one stride on, however many bytes the entries wrote.
        s.pbWrite += m.uiStreamStride & ~3u;
        s.uiOffset += m.uiStreamStride;
        return;
    }
    for (const StreamOutputDeclEntry& e : m.aDecl) {
        StreamOutputSlot& s = m_aTargets[e.uiSlot];
        if (!s.bMapped || e.uiRegister == 0xFFFFFFFFu) continue;
        // Each entry has its own buffer here, so the position returned by put is not needed and
        // the entry's byte size sets the step.
        put(s, s.pbWrite, e);
        s.pbWrite += e.uiBytes & ~3u;
        s.uiOffset += e.uiBytes;
    }
}

// Without a program the input vertices go straight to the stream buffers. R is the number of
// primitives in the draw and W the number that still fit. The vertex count is cut to match W
// before the loop.
MBOOL GsEmulator::RunStreamOutputOnly(MUINT32 t, MUINT32* puiCount) {
    MUINT32 count = *puiCount;
    const MUINT64 left = m_uiMaxPrimitives > m_ullMappedPrimitives ? m_uiMaxPrimitives - m_ullMappedPrimitives : 0;
    auto limit = [&](MUINT32 r) { return r < left ? r : static_cast<MUINT32>(left); };
    MUINT32 R = 0, W = 0;
    bool counted = true;
    switch (t) {
    case 0:
    case 1:
        R = count;
        W = limit(R);
        count = W;
        break;
    case 2:
        R = count / 2;
        W = limit(R);
        count = 2 * W;
        break;
    case 3:
        R = count != 0 ? count - 1 : 0;
        W = limit(R);
        // A strip of W lines needs one vertex more than W: 5 vertices make 4 lines, and with room
        // for 2 the count becomes 3.
        count = W != 0 ? W + 1 : 0;
        break;
    case 5:
        R = count / 3;
        W = limit(R);
        count = 3 * W;
        break;
    case 6:
        R = count >= 2 ? count - 2 : 0;
        W = limit(R);
        count = W != 0 ? W + 2 : 0;
        break;
    // Other primitive types have no limit here and leave the counters alone; the end-of-mapping
    // check in put still applies.
    default: counted = false; break;
    }
    if (!OpenInputBuffer()) return MFALSE;
    ResetAssembly();
    if (count > m_uiInputCapacity) count = m_uiInputCapacity;
    RsDrawDevice* dev = m_poHolder != nullptr ? m_poHolder->Device() : nullptr;
    for (MUINT32 k = 0; k < count; ++k) {
        if (t == 6) {
            // Strips are written out as separate triangles. Registers without input are zero here
            // and take up space, whereas in the other branch their null pointer makes put skip
            // them.
            GsVec4 v[GsRegisters::kOutputs] = {};
            for (MUINT32 r = 0; r < 32; ++r)
                if (m_apVertex0[r] != nullptr) v[r] = *m_apVertex0[r];
            const MUINT32 n = m_uiAssembly;
            if (n < 2) {
                memcpy(m_aSlots[6 + n], v, sizeof v);
                m_uiAssembly = n + 1;
            } else {
                memcpy(m_aSlots[8], v, sizeof v);
                memcpy(m_aSlots[0], m_aSlots[6], sizeof v);
                // Same slot use and parity rule as the triangle strip in EmitVertex.
                memcpy(m_aSlots[1], m_aSlots[m_uiParity == 1 ? 7 : 8], sizeof v);
                memcpy(m_aSlots[2], m_aSlots[m_uiParity == 1 ? 8 : 7], sizeof v);
                for (MUINT32 s = 0; s < 3; ++s) {
                    const GsVec4* regs[GsRegisters::kOutputs];
                    for (MUINT32 r = 0; r < GsRegisters::kOutputs; ++r) regs[r] = &m_aSlots[s][r];
                    WriteStreamOutputVertex(regs);
                }
                memcpy(m_aSlots[6], m_aSlots[7], sizeof v);
                memcpy(m_aSlots[7], m_aSlots[8], sizeof v);
                m_uiParity ^= 1;
            }
        } else {
            const GsVec4* regs[GsRegisters::kOutputs] = {};
            for (MUINT32 r = 0; r < 32; ++r) regs[r] = m_apVertex0[r];
            WriteStreamOutputVertex(regs);
            // Inner vertices of a line strip end one line and begin the next, so they are written
            // twice: A, B, C becomes A, B, B, C.
            if (t == 3 && k != 0 && k + 1 != count) WriteStreamOutputVertex(regs);
        }
        AdvanceInputVertex();
        if (dev != nullptr) dev->PrimitiveHook();
    }
    if (counted) {
        if (m_oCounters.pullStreamNeeded != nullptr) *m_oCounters.pullStreamNeeded += R;
        if (m_oCounters.pullStreamWritten != nullptr) *m_oCounters.pullStreamWritten += W;
        // Carries the used space over to the next draw, which then gets a smaller limit while the
        // mapping lasts.
        m_ullMappedPrimitives += W;
    }
    *puiCount = 0;
    // The whole draw is reported as consumed, including primitives that did not fit, so this path
    // never asks to be resumed.
    return MTRUE;
}
