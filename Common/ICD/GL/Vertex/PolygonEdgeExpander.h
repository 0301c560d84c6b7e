// PolygonEdgeExpander: the separate triangles, separate quads and polygons
// of one glBegin/glEnd primitive or array draw, given one vertex at a time
// with its edge flag, turned into the primitives polygon mode GL_LINE or
// GL_POINT makes of them: the line segment of each edge whose starting
// vertex is flagged TRUE, or the point of each vertex flagged TRUE (a
// vertex that starts a boundary edge). A primitive left incomplete
// (fewer than three vertices of a polygon, a triangle or quad short of
// vertices at the end) gives nothing, as GL draws nothing of it.
//
// The output goes vertex by vertex to a sink: two vertices a segment, one
// a point, each a copy of the bytes written for the vertex, so that the
// vertex program runs on every output vertex as on the input vertex.
//
// A vertex is written into the slot Next returns and taken at the next
// Next or at End: the writer fills the slot after asking for it.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "core/runtime/MTypes.h"

class PolygonEdgeExpander {
public:
    static constexpr MUINT32 kMaxVertexBytes = 512;
    using Sink = void (*)(void* pvContext, const MUINT8* pucVertex);

    // Starts a primitive of eMode (GL_TRIANGLES, GL_QUADS or GL_POLYGON)
    // drawn as points (bPoints) or lines, of vertices uiStride bytes long.
    // False, and nothing started, for another mode or a larger vertex.
    bool Begin(GLenum eMode, bool bPoints, MUINT32 uiStride, Sink pfnSink, void* pvContext) {
        m_uiCorners = eMode == glenum::TRIANGLES ? 3 : eMode == glenum::QUADS ? 4 : eMode == glenum::POLYGON ? 0 : 9;
        if (m_uiCorners == 9 || uiStride == 0 || uiStride > kMaxVertexBytes || pfnSink == nullptr) return false;
        m_bPoints = bPoints;
        m_pfnSink = pfnSink;
        m_pvContext = pvContext;
        m_uiCount = 0;
        m_bPending = false;
        m_bActive = true;
        return true;
    }
    bool Active() const { return m_bActive; }

    // The slot of the next vertex, whose edge flag is bFlag; the vertex
    // given before it is taken now.
    MUINT8* Next(bool bFlag) {
        if (m_bPending) Take();
        m_bPending = true;
        const MUINT32 s = SlotOf(m_uiCount);
        m_abFlags[s] = bFlag;
        return m_aaucSlots[s];
    }

    // The last vertex taken and a polygon's closing edge drawn.
    void End() {
        if (!m_bActive) return;
        if (m_bPending) Take();
        m_bPending = false;
        m_bActive = false;
        if (m_uiCorners == 0 && m_uiCount >= 3 && !m_bPoints) {
            const MUINT32 last = SlotOf(m_uiCount - 1);
            if (m_abFlags[last]) Segment(last, 0);
        }
    }

private:
    // Slots: a triangle's or quad's vertices by their place in it; a
    // polygon's first vertex in slot 0, the others alternating between
    // slots 1 and 2, so that the previous vertex is always kept.
    MUINT32 SlotOf(MUINT32 n) const {
        if (m_uiCorners != 0) return n % m_uiCorners;
        return n == 0 ? 0 : 1 + (n - 1) % 2;
    }
    void Emit(MUINT32 s) { m_pfnSink(m_pvContext, m_aaucSlots[s]); }
    void Segment(MUINT32 a, MUINT32 b) {
        Emit(a);
        Emit(b);
    }
    void Take() {
        const MUINT32 n = m_uiCount++;
        if (m_uiCorners != 0) {
            if (n % m_uiCorners != m_uiCorners - 1) return;
            for (MUINT32 i = 0; i < m_uiCorners; ++i) {
                if (!m_abFlags[i]) continue;
                if (m_bPoints)
                    Emit(i);
                else
                    Segment(i, (i + 1) % m_uiCorners);
            }
            return;
        }
        // A polygon: nothing until its third vertex, then its edges as
        // they become known.
        if (n < 2) return;
        const MUINT32 s = SlotOf(n), prev = SlotOf(n - 1);
        if (n == 2) {
            if (m_bPoints) {
                if (m_abFlags[0]) Emit(0);
                if (m_abFlags[1]) Emit(1);
            } else if (m_abFlags[0]) {
                Segment(0, 1);
            }
        }
        if (m_bPoints) {
            if (m_abFlags[s]) Emit(s);
        } else if (m_abFlags[prev]) {
            Segment(prev, s);
        }
    }

    alignas(16) MUINT8 m_aaucSlots[4][kMaxVertexBytes] = {};
    bool m_abFlags[4] = {};
    MUINT32 m_uiCorners = 0;  // 3 or 4 for separate triangles or quads, 0 for a polygon
    MUINT32 m_uiCount = 0;    // vertices taken
    Sink m_pfnSink = nullptr;
    void* m_pvContext = nullptr;
    bool m_bPoints = false;
    bool m_bPending = false;
    bool m_bActive = false;
};
