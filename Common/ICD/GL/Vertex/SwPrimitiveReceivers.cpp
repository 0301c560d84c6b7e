#include "Common/ICD/GL/Vertex/SwPrimitiveReceivers.h"

#include <string.h>

#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/State/RenderModeState.h"
#include "Common/ICD/GL/Vertex/SoftwareVertexPath.h"

namespace {

// Per GL mode: the independent primitives written, the vertices of one
// primitive (0: a strip, fan or loop), and how many earlier vertices a
// strip-like primitive keeps (fans and loops keep their first as well).
struct ModeRow {
    SwIndexKind kind;
    MUINT32 group;
    MUINT32 tail;
    bool keepsFirst;
};
constexpr ModeRow kModes[10] = {
    {SwIndexKind::Points, 1, 0, false},     // GL_POINTS
    {SwIndexKind::Lines, 2, 0, false},      // GL_LINES
    {SwIndexKind::Lines, 0, 1, true},       // GL_LINE_LOOP
    {SwIndexKind::Lines, 0, 1, false},      // GL_LINE_STRIP
    {SwIndexKind::Triangles, 3, 0, false},  // GL_TRIANGLES
    {SwIndexKind::Triangles, 0, 2, false},  // GL_TRIANGLE_STRIP
    {SwIndexKind::Triangles, 0, 1, true},   // GL_TRIANGLE_FAN
    {SwIndexKind::Triangles, 4, 0, false},  // GL_QUADS
    {SwIndexKind::Triangles, 0, 2, false},  // GL_QUAD_STRIP
    {SwIndexKind::Triangles, 0, 1, true},   // GL_POLYGON
};
// Indices one step of each mode writes at most (a quad: two triangles).
constexpr MUINT32 kStepIndices[10] = {1, 2, 2, 2, 3, 3, 3, 6, 6, 3};

void PutIndex(SwVertexStream& s, MUINT32 i) {
    const MUINT16 us = static_cast<MUINT16>(i);
    memcpy(s.cursor, &us, 2);
    s.cursor += 2;
}
MUINT32 IndexAt(const SwVertexStream& s, MUINT32 k) {
    MUINT16 us;
    memcpy(&us, s.first + 2 * static_cast<size_t>(k), 2);
    return us;
}

}  // namespace

SwIndexKind SwReceiver::Kind() const { return m_uiMode < 10 ? kModes[m_uiMode].kind : SwIndexKind::Points; }

void SwReceiver::Begin(SoftwareVertexPath&) {
    m_uiSeen = 0;
    m_bFirstParked = false;
    m_iFirst = -1;
}

MUINT32 SwReceiver::Store(SoftwareVertexPath& p, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    p.AddVertex(x, y, z, w);
    return p.storedVertices++;
}

MUINT32 SwReceiver::RestoreInto(SoftwareVertexPath& p, MUINT32 uiSlot) {
    p.RestoreVertex(uiSlot);
    return p.storedVertices++;
}

void SwReceiver::Emit(SoftwareVertexPath& p, const MUINT32* puiIndices, MUINT32 n, bool bLineStart) {
    SwVertexStreamSet& s = *p.Streams();
    for (MUINT32 k = 0; k < n; ++k) PutIndex(s[kSwPrimitiveIndices], puiIndices[k]);
    if (Kind() == SwIndexKind::Lines) PutIndex(s[kSwWorkIndices], bLineStart ? 1 : 0);
    p.indexCount += n;
    p.indexBudget = p.indexBudget > n ? p.indexBudget - n : 0;
}

bool SwReceiver::MakeRoom(SoftwareVertexPath& p, MUINT32 n) {
    // The vertex store holds fewer elements than indices: a batch also ends
    // before its stored vertices could outgrow the streams.
    if (p.indexBudget >= n && p.storedVertices + 8 < SoftwareVertexPath::kIndexBudget) return false;
    const ModeRow& r = kModes[m_uiMode];
    // Park what the open primitive still needs: slot 0 the first vertex of
    // a fan or loop (once), slot 1 and slot 0 the last vertices of a strip.
    MUINT32 uiHeld = 0;
    if (r.group == 0 && m_uiSeen > 0) {
        if (r.keepsFirst) {
            if (!m_bFirstParked && m_iFirst >= 0) p.SaveVertex(0, static_cast<MUINT32>(m_iFirst));
            m_bFirstParked = true;
            // With only the first vertex seen, the last one is the first itself.
            if (m_uiSeen > 1) p.SaveVertex(1, static_cast<MUINT32>(m_aiHeld[0]));
            uiHeld = 1;
        } else {
            uiHeld = m_uiSeen < r.tail ? m_uiSeen : r.tail;
            for (MUINT32 k = 0; k < uiHeld; ++k) p.SaveVertex(k, static_cast<MUINT32>(m_aiHeld[k]));
        }
    }
    p.FlushStage();
    if (r.group == 0 && r.keepsFirst && m_uiSeen > 0) {
        // A fan's centre is stored again for the triangles to come; a loop's
        // first vertex stays parked until the loop closes.
        const MINT32 iCentre = m_uiMode != 2 ? static_cast<MINT32>(RestoreInto(p, 0)) : -1;
        m_iFirst = iCentre;
        if (m_uiSeen > 1) m_aiHeld[0] = static_cast<MINT32>(RestoreInto(p, 1));
        else m_aiHeld[0] = iCentre >= 0 ? iCentre : static_cast<MINT32>(RestoreInto(p, 0));
    } else {
        for (MUINT32 k = 0; k < uiHeld; ++k) m_aiHeld[k] = static_cast<MINT32>(RestoreInto(p, k));
    }
    return true;
}

void SwReceiver::Vertex(SoftwareVertexPath& p, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    if (m_uiMode > 9) return;  // the base receiver accepts no vertices
    const ModeRow& r = kModes[m_uiMode];
    // Independent primitives make room at their first vertex, a quad strip
    // at the first vertex of each pair, the other strips at every vertex.
    const bool bStep = r.group != 0 ? m_uiSeen % r.group == 0 : (m_uiMode != 8 || m_uiSeen % 2 == 0);
    if (bStep) MakeRoom(p, kStepIndices[m_uiMode]);
    const MUINT32 i = Store(p, x, y, z, w);
    const MUINT32 n = m_uiSeen++;
    if (r.group != 0) {
        // Points, lines, triangles, quads: the group's vertices, then its indices.
        const MUINT32 k = n % r.group;
        if (k + 1 < r.group) {
            m_aiHeld[k] = static_cast<MINT32>(i);
            return;
        }
        if (r.group == 1) {
            Emit(p, &i, 1, false);
        } else if (r.group == 2) {
            const MUINT32 a[2] = {static_cast<MUINT32>(m_aiHeld[0]), i};
            Emit(p, a, 2, true);
        } else if (r.group == 3) {
            const MUINT32 a[3] = {static_cast<MUINT32>(m_aiHeld[0]), static_cast<MUINT32>(m_aiHeld[1]), i};
            Emit(p, a, 3, false);
        } else {
            const MUINT32 q0 = m_aiHeld[0], q1 = m_aiHeld[1], q2 = m_aiHeld[2];
            const MUINT32 a[6] = {q0, q1, q2, q0, q2, i};
            Emit(p, a, 6, false);
        }
        return;
    }
    switch (m_uiMode) {
        case 2:  // line loop
        case 3:  // line strip
            if (n == 0) {
                m_iFirst = static_cast<MINT32>(i);
            } else {
                const MUINT32 a[2] = {static_cast<MUINT32>(m_aiHeld[0]), i};
                Emit(p, a, 2, n == 1);
            }
            m_aiHeld[0] = static_cast<MINT32>(i);
            return;
        case 5:  // triangle strip: the winding alternates
            if (n >= 2) {
                const MUINT32 a0 = m_aiHeld[0], a1 = m_aiHeld[1];
                const MUINT32 a[3] = {n % 2 ? a1 : a0, n % 2 ? a0 : a1, i};
                Emit(p, a, 3, false);
            }
            if (n == 0) m_aiHeld[0] = static_cast<MINT32>(i);
            else if (n == 1) m_aiHeld[1] = static_cast<MINT32>(i);
            else {
                m_aiHeld[0] = m_aiHeld[1];
                m_aiHeld[1] = static_cast<MINT32>(i);
            }
            return;
        case 8:  // quad strip: a quad per new pair
            if (n >= 3 && n % 2 == 1) {
                const MUINT32 a0 = m_aiHeld[0], a1 = m_aiHeld[1], a2 = m_aiHeld[2];
                // The quad (a0, a1, i, a2) as two triangles.
                const MUINT32 a[6] = {a0, a1, i, a0, i, a2};
                Emit(p, a, 6, false);
            }
            if (n % 2 == 0 && n >= 2) {
                m_aiHeld[2] = static_cast<MINT32>(i);
                return;
            }
            if (n % 2 == 0) {
                m_aiHeld[0] = static_cast<MINT32>(i);
            } else if (n == 1) {
                m_aiHeld[1] = static_cast<MINT32>(i);
            } else {
                m_aiHeld[0] = m_aiHeld[2];
                m_aiHeld[1] = static_cast<MINT32>(i);
            }
            return;
        default:  // triangle fan, polygon
            if (n == 0) {
                m_iFirst = static_cast<MINT32>(i);
            } else if (n >= 2) {
                const MUINT32 a[3] = {static_cast<MUINT32>(m_iFirst), static_cast<MUINT32>(m_aiHeld[0]), i};
                Emit(p, a, 3, false);
            }
            m_aiHeld[0] = static_cast<MINT32>(i);
            return;
    }
}

void SwReceiver::End(SoftwareVertexPath& p) {
    if (m_uiMode != 2 || m_uiSeen < 2) return;
    // The loop closes with a copy of its first vertex.
    MakeRoom(p, 2);
    MUINT32 uiFirst;
    if (m_bFirstParked) {
        uiFirst = RestoreInto(p, 0);
    } else {
        p.DuplicateVertex(static_cast<MUINT32>(m_iFirst));
        uiFirst = p.storedVertices++;
    }
    const MUINT32 a[2] = {static_cast<MUINT32>(m_aiHeld[0]), uiFirst};
    Emit(p, a, 2, false);
}

SwPrimitiveStage::SwPrimitiveStage() : current(&base) {
    base.Init(10);
    for (MUINT32 m = 0; m < 10; ++m) receivers[m].Init(m);
}

void SwPrimitiveStage::Select(SoftwareVertexPath& p, MUINT32 uiMode) {
    current = uiMode < 10 ? &receivers[uiMode] : &base;
    current->Begin(p);
}

// ---- The render-mode stage ----------------------------------------------------------

namespace {

FeedbackVertex FeedbackOf(const SwVertexStreamSet& s, MUINT32 i) {
    FeedbackVertex v;
    memcpy(&v.values[0], s[kSwPosition].first + 16 * static_cast<size_t>(i), 16);
    memcpy(&v.values[4], s[kSwFrontColor].first + 16 * static_cast<size_t>(i), 16);
    memcpy(&v.values[8], s[kSwTexCoord0].first + 16 * static_cast<size_t>(i), 16);
    return v;
}

}  // namespace

void SwRunRenderModeStage(SoftwareVertexPath& p) {
    SwVertexStreamSet& s = *p.Streams();
    const MUINT32 uiMode = p.primitiveMode;
    if (uiMode > 9) return;
    const SwIndexKind eKind = kModes[uiMode].kind;
    const MUINT32 uiGroup = static_cast<MUINT32>(eKind);
    const MUINT32 n = p.indexCount;
    const SwVertexStream& oIndices = s[kSwPrimitiveIndices];
    switch (p.RenderMode()) {
        case glenum::FEEDBACK: {
            FeedbackState& f = p.Exec()->Feedback();
            for (MUINT32 k = 0; k + uiGroup <= n; k += uiGroup) {
                const FeedbackVertex a = FeedbackOf(s, IndexAt(oIndices, k));
                if (eKind == SwIndexKind::Points) {
                    f.WritePoint(a);
                } else if (eKind == SwIndexKind::Lines) {
                    const FeedbackVertex b = FeedbackOf(s, IndexAt(oIndices, k + 1));
                    if (IndexAt(s[kSwWorkIndices], k / 2)) f.WriteLineReset(a, b);
                    else f.WriteLine(a, b);
                } else {
                    f.WriteTriangle(a, FeedbackOf(s, IndexAt(oIndices, k + 1)), FeedbackOf(s, IndexAt(oIndices, k + 2)));
                }
            }
            return;
        }
        case glenum::SELECT: {
            // Every primitive is a hit; the record keeps the depth range.
            SelectionState& r = p.Exec()->Selection();
            for (MUINT32 k = 0; k + uiGroup <= n; k += uiGroup) {
                GLfloat fMin = 0.0f, fMax = 0.0f;
                for (MUINT32 j = 0; j < uiGroup; ++j) {
                    GLfloat z;
                    memcpy(&z, s[kSwPosition].first + 16 * static_cast<size_t>(IndexAt(oIndices, k + j)) + 8, 4);
                    if (j == 0 || z < fMin) fMin = z;
                    if (j == 0 || z > fMax) fMax = z;
                }
                r.RecordHit(fMin, fMax);
            }
            return;
        }
        default: {
            // The stored positions are the window positions; the processed
            // vertices follow the index list.
            memcpy(s[kSwWindowPosition].first, s[kSwPosition].first, 16 * static_cast<size_t>(p.storedVertices));
            for (MUINT32 u = 0; u < 4; ++u)
                memcpy(s[kSwTexCoordOut0 + u].first, s[kSwTexCoord0 + u].first, 16 * static_cast<size_t>(p.storedVertices));
            static constexpr MUINT32 kCodes[4] = {0, 0, 1, 4};  // points, lines, triangles
            p.SetPrimitiveMode(kCodes[uiGroup]);
            for (MUINT32 k = 0; k + uiGroup <= n; k += uiGroup) {
                if (!p.EnsureCapacity(uiGroup)) return;  // no room: the batch emits nothing more
                for (MUINT32 j = 0; j < uiGroup; ++j) p.EmitProcessedVertex(IndexAt(oIndices, k + j), false, 0.0f, 1.0f, 0);
            }
            return;
        }
    }
}
