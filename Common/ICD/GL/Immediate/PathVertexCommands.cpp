// The hardware vertex path's vertex commands. Between glBegin and glEnd the
// 24 glVertex entries of the path hold the commands of its position mode:
// XY while every vertex so far had z = 0 and w = 1, XYZ while w = 1, XYZW
// otherwise. A form with more coordinates than the mode carries tests its
// extra ones; when they hold their defaults the vertex is built in the
// current mode, otherwise the path widens its mode (installing the wider
// set) and calls its own entry again. The glVertex3fv, glVertex3dv and
// glVertex4fv entries of the XYZ and XYZW sets are the path's generic
// emitters, built the same way; for thirteen common layouts glBegin puts a
// fixed-layout emitter into the glVertex3fv (and for five the glVertex3dv)
// entry, which copies the few attributes of its layout straight into the
// vertex.
#include <string.h>

#include <utility>

#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Immediate/AttribConvert.h"
#include "Common/ICD/GL/Immediate/GLAttribSink.h"
#include "Common/ICD/GL/Vertex/VertexPath.h"

namespace {

constexpr MUINT32 kFirstVertexEntry = kDrawEntryIndex<&GLDrawEntries::Vertex2s>;
constexpr MUINT32 kLastVertexEntry = kDrawEntryIndex<&GLDrawEntries::Vertex4dv>;
constexpr MUINT32 VertexComponents(MUINT32 uiEntry) { return (uiEntry - kFirstVertexEntry) / 8 + 2; }
static_assert(VertexComponents(kDrawEntryIndex<&GLDrawEntries::Vertex2dv>) == 2 &&
              VertexComponents(kDrawEntryIndex<&GLDrawEntries::Vertex3fv>) == 3 &&
              VertexComponents(kDrawEntryIndex<&GLDrawEntries::Vertex4s>) == 4);

// The thirteen fixed layouts: position x y z, then the attributes named
// (float component counts; 0 absent), at the path's offsets for them.
struct FixedLayoutRow {
    MUINT8 normal;
    MUINT8 color;
    MUINT8 texCoord0;
    MUINT8 texCoord1;
    bool vertex3dv;  // has a glVertex3dv emitter too
};
constexpr FixedLayoutRow kFixedLayouts[] = {
    {0, 4, 0, 0, true},  {0, 3, 0, 0, true},  {3, 0, 0, 0, true},  {3, 4, 0, 0, false}, {3, 4, 2, 0, false},
    {3, 0, 2, 0, true},  {3, 3, 0, 0, false}, {0, 0, 0, 0, true},  {3, 0, 2, 2, false}, {0, 0, 2, 2, false},
    {0, 0, 2, 0, false}, {0, 3, 2, 0, false}, {0, 4, 2, 0, false},
};
constexpr MUINT32 kFixedLayoutCount = sizeof kFixedLayouts / sizeof kFixedLayouts[0];
constexpr MUINT32 CountVertex3dv() {
    MUINT32 n = 0;
    for (const FixedLayoutRow& r : kFixedLayouts) n += r.vertex3dv;
    return n;
}
static_assert(kFixedLayoutCount == 13 && CountVertex3dv() == 5);
static_assert(kFixedLayouts[7].normal == 0 && kFixedLayouts[7].color == 0 && kFixedLayouts[0].color == 4,
              "layout 8 is the position alone, layout 1 carries an RGBA colour");

bool MatchesRow(const VertexLayout& l, const FixedLayoutRow& r) {
    return l.position == 3 && l.normal == r.normal && l.color == r.color && l.secondaryColor == 0 && l.fogCoord == 0 &&
           l.texCoord[0] == r.texCoord0 && l.texCoord[1] == r.texCoord1 && l.texCoord[2] == 0 && l.texCoord[3] == 0 &&
           l.edgeFlag == 0;
}

}  // namespace

// ---- The commands -----------------------------------------------------------------

template <MUINT32 Mode, MUINT32 Entry, class... A>
void VertexPath::PathVertex(A... args) {
    constexpr MUINT32 N = VertexComponents(Entry);
    // The widening test, on the values as received.
    if constexpr (N == 3 && Mode == kPositionXY) {
        // Every glVertex3f arrives at the glVertex3fv entry: it widens untested.
        constexpr bool bAlwaysWidens = Entry == kDrawEntryIndex<&GLDrawEntries::Vertex3fv>;
        if (bAlwaysWidens || !(attrib::Component<2>(args...) == 0)) {
            SetPositionMode(kPositionXYZ, 0);
            CallDrawEntry<kDrawEntryMember<Entry>>(this, args...);
            return;
        }
    } else if constexpr (N == 4 && Mode != kPositionXYZW) {
        bool bFits = attrib::Component<3>(args...) == 1;
        if constexpr (Mode == kPositionXY) bFits = bFits && attrib::Component<2>(args...) == 0;
        if (!bFits) {
            SetPositionMode(kPositionXYZW, 0);
            CallDrawEntry<kDrawEntryMember<Entry>>(this, args...);
            return;
        }
    }
    GLfloat afPosition[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    attrib::ReadComponents<N, attrib::ByValue>(afPosition, args...);
    EmitVertex(afPosition);
}

void VertexPath::EmitVertex(const GLfloat* pfPosition) {
    FlushIfDirty();
    MUINT8* pucVertex = ReserveOne();
    if (pucVertex == nullptr) return;
    const GLfloat fEdge = (m_poCurrent->edgeFlag & 0xFF) == 1 ? 0.0f : 1.0f;
    const GLfloat afEdgePair[2] = {fEdge, fEdge};
    const GLfloat* apfSources[kWriterCount];
    CurrentSources(pfPosition, afEdgePair, apfSources);
    m_apoWriters[kWriterPosition]->Write(pfPosition, pucVertex);
    // The writers of absent attributes write nothing: only the layout's own are called.
    for (MUINT32 i = 0; i < m_uiLiveSlots; ++i) {
        const MUINT32 s = m_aucLiveSlots[i];
        m_apoWriters[s]->Write(apfSources[s], pucVertex + m_auiOffsets[OffsetIndex(static_cast<WriterSlot>(s))]);
    }
}

template <MUINT32 Row, class T>
void VertexPath::FixedLayoutVertex(const T* v) {
    constexpr FixedLayoutRow r = kFixedLayouts[Row];
    MUINT8* pucVertex = ReserveOne();
    if (pucVertex == nullptr) return;
    GLfloat afPosition[3];
    attrib::ReadComponents<3, attrib::ByValue>(afPosition, v);
    memcpy(pucVertex, afPosition, sizeof afPosition);
    const CurrentAttribRecord* c = m_poCurrent;
    if constexpr (r.normal != 0) memcpy(pucVertex + m_auiOffsets[OffsetIndex(kWriterNormal)], c->normal, 3 * 4);
    if constexpr (r.color != 0)
        memcpy(pucVertex + m_auiOffsets[OffsetIndex(kWriterColor)], m_pfColorSource, r.color * 4);
    if constexpr (r.texCoord0 != 0)
        memcpy(pucVertex + m_auiOffsets[OffsetIndex(kWriterTexCoord0)], c->texCoords[0], 2 * 4);
    if constexpr (r.texCoord1 != 0)
        memcpy(pucVertex + m_auiOffsets[OffsetIndex(kWriterTexCoord1)], c->texCoords[1], 2 * 4);
}

// ---- The sets ------------------------------------------------------------------------

namespace {

// Position modes 1 and 2 take glVertex3fv, glVertex3dv and glVertex4fv from
// the emitters of every attribute with the edge flag (mode 2's glVertex4fv
// keeps w); glBegin puts the emitters of the current layout in their place.
template <MUINT32 Set, MUINT32 Index, class... A>
constexpr auto VertexHandler(void (GLDrawTable::*)(A...)) {
    constexpr bool bWide = Set == kPositionXYZ || Set == kPositionXYZW;
    if constexpr (Set == VertexPath::kIdleSet) {
        return static_cast<void (GLDrawTable::*)(A...)>(&VertexPath::IgnoreVertex<A...>);
    } else if constexpr (bWide && Index == kDrawEntryIndex<&GLDrawEntries::Vertex3fv>) {
        return static_cast<void (GLDrawTable::*)(A...)>(
            &VertexPath::EmitVertexCell<EmitterForm::Float3, 127, 1, GLfloat>);
    } else if constexpr (bWide && Index == kDrawEntryIndex<&GLDrawEntries::Vertex3dv>) {
        return static_cast<void (GLDrawTable::*)(A...)>(
            &VertexPath::EmitVertexCell<EmitterForm::Double3, 127, 1, GLdouble>);
    } else if constexpr (Set == kPositionXYZ && Index == kDrawEntryIndex<&GLDrawEntries::Vertex4fv>) {
        return static_cast<void (GLDrawTable::*)(A...)>(
            &VertexPath::EmitVertexCell<EmitterForm::Float4, 127, 1, GLfloat>);
    } else if constexpr (Set == kPositionXYZW && Index == kDrawEntryIndex<&GLDrawEntries::Vertex4fv>) {
        return static_cast<void (GLDrawTable::*)(A...)>(&VertexPath::EmitFullVertex4fv);
    } else {
        return static_cast<void (GLDrawTable::*)(A...)>(&VertexPath::PathVertex<Set, Index, A...>);
    }
}

template <MUINT32 Set>
constexpr GLDrawEntries PositionEntries() {
    GLDrawEntries e{};
#define R7V_GL_VERTEX_HANDLER(Index, Entry, Params) \
    if constexpr (Index >= kFirstVertexEntry && Index <= kLastVertexEntry) e.Entry = VertexHandler<Set, Index>(e.Entry);
    R7V_GL_DRAW_ENTRIES(R7V_GL_VERTEX_HANDLER)
#undef R7V_GL_VERTEX_HANDLER
    return e;
}

constexpr GLDrawEntries kPositionSets[] = {PositionEntries<kPositionXY>(), PositionEntries<kPositionXYZ>(),
                                           PositionEntries<kPositionXYZW>(), PositionEntries<VertexPath::kIdleSet>()};

template <MUINT32 Row>
constexpr decltype(GLDrawEntries::Vertex3dv) FixedVertex3dv() {
    if constexpr (kFixedLayouts[Row].vertex3dv) {
        return static_cast<decltype(GLDrawEntries::Vertex3dv)>(&VertexPath::FixedLayoutVertex<Row, GLdouble>);
    } else {
        return nullptr;
    }
}

struct FixedEmitters {
    decltype(GLDrawEntries::Vertex3fv) vertex3fv[kFixedLayoutCount];
    decltype(GLDrawEntries::Vertex3dv) vertex3dv[kFixedLayoutCount];
};
template <MUINT32... R>
constexpr FixedEmitters MakeFixedEmitters(std::integer_sequence<MUINT32, R...>) {
    return {{static_cast<decltype(GLDrawEntries::Vertex3fv)>(&VertexPath::FixedLayoutVertex<R, GLfloat>)...},
            {FixedVertex3dv<R>()...}};
}
constexpr FixedEmitters kFixedEmitters = MakeFixedEmitters(std::make_integer_sequence<MUINT32, kFixedLayoutCount>{});

}  // namespace

const GLDrawEntries& VertexPath::PositionSet(MUINT32 uiSet) {
    return kPositionSets[uiSet <= kIdleSet ? uiSet : kIdleSet];
}

bool VertexPath::FixedLayoutEmitters(const VertexLayout& oLayout, SavedVertexEmitters* poEmitters) {
    for (MUINT32 r = 0; r < kFixedLayoutCount; ++r) {
        if (!MatchesRow(oLayout, kFixedLayouts[r])) continue;
        poEmitters->vertex3fv = kFixedEmitters.vertex3fv[r];
        if (kFixedEmitters.vertex3dv[r] != nullptr) poEmitters->vertex3dv = kFixedEmitters.vertex3dv[r];
        return true;
    }
    return false;
}
