/*
 * Collects glBegin/glEnd vertices into parallel attribute streams and passes them in batches
 * through software stages to the output buffers. Begin takes the context's buffer set, fixes which
 * attributes are stored and selects the stages; vertex commands go to the current primitive stage,
 * and AddVertex and its companions write at the stream cursors. FlushStage runs the driver stage,
 * submits the result in render mode and rewinds the streams, and End does this a last time. The
 * cursors of the streams in use must advance together, so the stored set changes only while the
 * streams are empty.
 */
#include "Common/ICD/GL/Vertex/SoftwareVertexPath.h"

#include <string.h>

#include <type_traits>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/HwBackEnd/GLHwStateEmitter.h"
#include "Common/ICD/GL/Immediate/GLAttribSink.h"
#include "Common/ICD/GL/NeighbourCalls.h"
#include "Common/ICD/GL/Program/GLSLProgramState.h"
#include "Common/ICD/GL/State/EvaluatorState.h"
#include "Common/ICD/GL/State/RenderModeState.h"
#include "Common/ICD/GL/State/ViewportState.h"
#include "Common/ICD/GL/Vertex/GLBufferSetPool.h"
#include "Common/ICD/GL/swtnl/SwEyeSpace.h"
#include "Common/ICD/OS/MSOS/WGLMonitor.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"

namespace {

// The entry's own pointer type supplies the parameter types, so each vertex entry gets the
// do-nothing template instance with exactly its signature.
template <auto Member, class... A>
constexpr auto IgnoreFor(void (GLDrawTable::*)(A...)) {
    return static_cast<void (GLDrawTable::*)(A...)>(&SoftwareVertexPath::template IgnoreVertex<Member, A...>);
}

// The vertex entries inside glBegin/glEnd (converting to four floats) and outside (doing nothing).
struct VertexEntrySets {
    // Both sets are filled from the same table; outside differs only from Vertex2s to Vertex4dv,
    // so attribute commands keep working between primitives.
    GLDrawEntries inside{};
    GLDrawEntries outside{};
    VertexEntrySets() {
        FillDrawEntries<SoftwareVertexPath>(inside);
        outside = inside;
// clang-format off
#define R7V_SW_IDLE_VERTEX(Index, Entry, Params)                                        \
    if constexpr (Index >= kDrawEntryIndex<&GLDrawEntries::Vertex2s> &&                  \
                  Index <= kDrawEntryIndex<&GLDrawEntries::Vertex4dv>)                   \
        outside.Entry = IgnoreFor<&GLDrawEntries::Entry>(outside.Entry);
        // clang-format on
        R7V_GL_DRAW_ENTRIES(R7V_SW_IDLE_VERTEX)
#undef R7V_SW_IDLE_VERTEX
    }
};
const VertexEntrySets& EntrySets() {
    // Built on first use and shared read-only by all paths; a path copies entries out of it and
    // never changes it.
    static const VertexEntrySets s_oSets;
    return s_oSets;
}

template <class T>
inline void Put(SwVertexStream& s, const T& v) {
    // Copies the value's size but advances by the stream's stride, so a two-byte edge flag may sit
    // in a wider element.
    memcpy(s.cursor, &v, sizeof(T));
    s.cursor += s.stride;
}
inline void Put4(SwVertexStream& s, const GLfloat* pf) {
    memcpy(s.cursor, pf, 16);
    // The step is fixed at 16 bytes, so streams written this way need a stride of 16 for Element
    // to find the same vertex again.
    s.cursor += 16;
}
inline void PutElement(SwVertexStream& s, const MUINT8* pucFrom) {
    memcpy(s.cursor, pucFrom, s.stride);
    s.cursor += s.stride;
}
// Widening before the multiplication keeps the byte offset from wrapping at 32 bits.
inline const MUINT8* Element(const SwVertexStream& s, MUINT32 i) { return s.first + static_cast<size_t>(i) * s.stride; }

// The attribute streams a stored vertex fills, without the materials.
constexpr MUINT32 kAttributeStreams[] = {
    kSwPosition, kSwFrontColor, kSwBackColor, kSwFrontSecondaryColor, kSwBackSecondaryColor, kSwFogCoord,
    kSwNormal,   kSwEdgeFlag,   kSwTexCoord0, kSwTexCoord0 + 1,       kSwTexCoord0 + 2,      kSwTexCoord0 + 3};
static_assert(sizeof(kAttributeStreams) / sizeof(kAttributeStreams[0]) == 12,
              "the common case stores twelve elements a vertex");
// The streams of each kStore bit of a stored vertex; the first entry,
// the position and edge flag, every vertex fills.
struct StoredGroup {
    MUINT8 bit, count, streams[3];
};
constexpr StoredGroup kStoredGroups[] = {
    {0, 2, {kSwPosition, kSwEdgeFlag}},
    {SoftwareVertexPath::kStoreColor, 2, {kSwFrontColor, kSwBackColor}},
    {SoftwareVertexPath::kStoreSecondary, 2, {kSwFrontSecondaryColor, kSwBackSecondaryColor}},
    {SoftwareVertexPath::kStoreFog, 1, {kSwFogCoord}},
    {SoftwareVertexPath::kStoreNormal, 1, {kSwNormal}},
    {SoftwareVertexPath::kStoreTexCoord0, 1, {kSwTexCoord0}},
    {SoftwareVertexPath::kStoreTexCoords, 3, {kSwTexCoord0 + 1, kSwTexCoord0 + 2, kSwTexCoord0 + 3}}};
// Checks at compile time that the groups name known streams, that their bits make up kStoreAll and
// that their counts add up: 2 + 2 + 2 + 1 + 1 + 1 + 3 = 12. A stream added to one table but not
// the other stops the build.
constexpr bool GroupsCoverAttributeStreams() {
    MUINT32 uiBits = 0, uiCount = 0;
    for (const StoredGroup& g : kStoredGroups) {
        uiBits |= g.bit;
        for (MUINT32 i = 0; i < g.count; ++i) {
            bool bFound = false;
            for (MUINT32 k : kAttributeStreams) bFound |= k == g.streams[i];
            if (!bFound) return false;
            ++uiCount;
        }
    }
    return uiBits == SoftwareVertexPath::kStoreAll &&
           uiCount == sizeof(kAttributeStreams) / sizeof(kAttributeStreams[0]);
}
static_assert(GroupsCoverAttributeStreams(), "the groups hold each attribute stream once");
static_assert(std::extent_v<decltype(SoftwareVertexPath::storedStreams)> ==
                  sizeof(kAttributeStreams) / sizeof(kAttributeStreams[0]),
              "every attribute stream has a place in the stored list");

}  // namespace

// ---- Construction and binding ------------------------------------------------------

SoftwareVertexPath::SoftwareVertexPath(GLApiExec* poExec, GLAttribSink* poSink, GLHwStateEmitter* poEmitter)
    : m_poExec(poExec),
      m_poSink(poSink),
      m_poEmitter(poEmitter),
      m_poCurrent(poSink != nullptr ? poSink->CurrentAttributes() : nullptr) {
    // A new path is outside any primitive, so its vertex entries start as the ones that do
    // nothing.
    entries = EntrySets().outside;
    for (GLDmaBuffer* b : {&views[0].dma, &views[1].dma}) b->Init();
    for (SavedVertex& s : m_aoSaved) s = SavedVertex{};
    SetStoredAttributes(kStoreAll);
    m_oSubmitter.Init(nullptr);
    // The primary monitor's size, when its capabilities are known.
    if (const WGLMonitor* m = WGLICDLink::Instance().GetPrimaryMonitor(); m != nullptr && m->m_ucCapsFilled) {
        viewport.monitorWidth = static_cast<GLfloat>(m->m_oRect.right - m->m_oRect.left);
        viewport.monitorHeight = static_cast<GLfloat>(m->m_oRect.bottom - m->m_oRect.top);
    }
}

SoftwareVertexPath::~SoftwareVertexPath() {
    // The views borrow the set's buffers: nothing of theirs to release.
    for (GLDmaBuffer* b : {&views[0].dma, &views[1].dma}) b->Clear();
}

void SoftwareVertexPath::Bind(GLCurrentRecord* poRecord) {
    m_poRecord = poRecord;
    // Dropping the set makes the next Begin attach the context's one, since it compares the two
    // pointers.
    m_poSet = nullptr;
    m_poStreams = nullptr;
    m_ucInBegin = 0;
    primitiveStages.Reset();
    storedVertices = indexCount = 0;
    indexBudget = kIndexBudget;
    for (SwOutputView& v : views) v.remaining = v.capacity = v.firstIndex = v.nextIndex = 0;
    primitiveMode = kNoPrimitive;
    outputRecord[0] = ~0u;
}

void SoftwareVertexPath::AttachBufferSet(GLBufferSet* poSet) {
    m_poSet = poSet;
    m_poStreams = nullptr;
    // Cleared first, so that a set without a mirror, or no set at all, leaves the loops over the
    // views with view 0 alone.
    mirrorInUse = 0;
    if (poSet != nullptr) {
        views[0].Borrow(poSet->m_oVertices);
        if (const GLDmaBuffer* m = poSet->VertexMirror(); m != nullptr && m->AllocationHandle() != 0) {
            views[1].Borrow(*m);
            mirrorInUse = 1;
        } else {
            views[1].dma.Clear();
        }
        // A set whose streams lack storage is unusable: the path draws nothing with it.
        if (poSet->m_oStreams.Usable()) m_poStreams = &poSet->m_oStreams;
    }
    primitiveMode = kNoPrimitive;
    outputRecord[0] = ~0u;
}

GLenum SoftwareVertexPath::RenderMode() const {
    // Without an execution context the path behaves as in GL_RENDER, the mode GL starts in.
    return m_poExec != nullptr ? m_poExec->RenderMode().m_eRenderMode : glenum::RENDER;
}

// ---- Draw-table operations ---------------------------------------------------------

void SoftwareVertexPath::Flush() {
    NoteNeighbourCall(NeighbourCall::PathFlush);
    // Pending submissions are finished before the buffers below are begun again and handed back.
    m_oSubmitter.Finish();
    // View 1 takes part only while a mirror is in use: the bound is 1 or 2.
    for (MUINT32 k = 0; k < 1u + mirrorInUse; ++k) views[k].dma.Begin();
    for (SwOutputView& v : views) v.remaining = v.capacity = 0;
    if (m_poSet == nullptr) return;
    ReturnView(views[0], m_poSet->m_oVertices);
    if (GLDmaBuffer* m = m_poSet->VertexMirror(); mirrorInUse && m != nullptr) ReturnView(views[1], *m);
}

// Hands the output position of a view back to the set's buffer, so that other paths continue
// behind this path's vertices. Three cases count: the set's buffer moved on its own, the view
// moved to fresh memory, or both are still in the same memory.
void SoftwareVertexPath::ReturnView(SwOutputView& v, GLDmaBuffer& b) {
    // The set's buffer owns the memory the view borrows. One that took
    // fresh memory since the view was taken leaves the view stale: the
    // path takes it again when it is next selected.
    if (b.Start() != v.borrowedStart) return;
    if (v.dma.Start() != b.Start()) {
        // The view ran full in a buffer mapped by lock and took fresh
        // memory of the set's resource, which maps only that memory now:
        // the set's buffer takes it. Left in the old memory, the vertices
        // the other paths write there would never reach the engine.
        b.TakeMemoryOf(v.dma);
        // Records the new start, so that the next return does not mistake the view for a stale
        // one.
        v.borrowedStart = b.Start();
    } else if (v.dma.WritePointer() > b.WritePointer()) {
        // It continues where the output stopped; a view that wrapped to
        // the start leaves it where it was, past memory the engine is done
        // with.
        b.Advance(static_cast<MUINT32>(v.dma.WritePointer() - b.WritePointer()));
        b.Begin();
    }
}

void SoftwareVertexPath::Validate() {
    // The current material follows the lighting state outside a primitive.
    if (m_poExec != nullptr && !m_ucInBegin) {
        // Inside a primitive the copy is left alone, because TakeMaterialChange still needs the
        // old material for vertices already stored.
        currentMaterial[0] = m_poExec->Lighting().front;
        currentMaterial[1] = m_poExec->Lighting().back;
    }
    UpdateViewport();
    // The fixed fragment state for processed vertices, which carry their
    // primary colour (none held constant), unless the vendor fragment
    // shader stands in for it.
    if (m_poEmitter != nullptr && !m_poExec->FragShader().m_ucEnabled && !m_poExec->GlslProgram().HasFragmentShader())
        m_poEmitter->EmitTextureEnvironment(0);
    // Comes last, after the viewport and the fragment state have been brought up to date.
    UpdateOutputFormat();
}

void SoftwareVertexPath::UpdateViewport() {
    const ViewportRecord& r = m_poExec->Viewport();
    SoftwareViewport& v = viewport;
    v.width = static_cast<GLfloat>(r.width);
    v.height = static_cast<GLfloat>(r.height);
    v.depthSpan = r.depthFar - r.depthNear;
    v.x = static_cast<GLfloat>(r.x);
    // Origin plus height: y = 10 with height 480 gives 490. With a framebuffer object bound the
    // origin is glY instead of y.
    v.topY = static_cast<GLfloat>((m_poExec->Framebuffer().IsObjectBound() ? r.glY : r.y) + r.height);
    v.nearZ = r.depthNear;
    // A factor that is not above 0 (no monitor, or an empty viewport) is 1.
    auto factor = [](GLfloat fMonitor, MINT32 iOrigin, GLfloat fSize) {
        // A monitor width of 1920, an origin of -120 or 120 and a viewport width of 900 give 1800
        // / 900 = 2. The size test avoids a division by zero, and an origin beyond the monitor
        // gives a negative value, which becomes 1 below.
        const GLfloat f =
            fSize > 0.0f ? (fMonitor - static_cast<GLfloat>(iOrigin < 0 ? -iOrigin : iOrigin)) / fSize : 0.0f;
        return f > 0.0f ? f : 1.0f;
    };
    v.clipX = factor(v.monitorWidth, r.originX, v.width);
    v.clipY = factor(v.monitorHeight, r.originY, v.height);
    v.one = 1.0f;
}

void SoftwareVertexPath::Activate() {
    NoteNeighbourCall(NeighbourCall::PathActivate);
    primitiveMode = kNoPrimitive;
    // All ones first, then words 1 and 2 are set to zero, so the order of these two lines matters.
    for (MUINT32& w : outputRecord) w = ~0u;
    outputRecord[1] = outputRecord[2] = 0;
    if (m_poSet != nullptr) {
        // The set's buffers may have advanced while another path was selected, so the views are
        // taken again from their present state.
        views[0].Borrow(m_poSet->m_oVertices);
        if (const GLDmaBuffer* m = m_poSet->VertexMirror(); mirrorInUse && m != nullptr) views[1].Borrow(*m);
    }
    pointSizeFlag = 0;
}

// ---- glBegin, glEnd and the vertex commands ----------------------------------------

void SoftwareVertexPath::InstallVertexEntries(bool bInside) {
    // Copies just the entries from Vertex2s to Vertex4dv; the rest of the path's own table stays
    // as it is.
    const GLDrawEntries& s = bInside ? EntrySets().inside : EntrySets().outside;
// clang-format off
#define R7V_SW_COPY_VERTEX(Index, Entry, Params)                                          \
    if constexpr (Index >= kDrawEntryIndex<&GLDrawEntries::Vertex2s> &&                    \
                  Index <= kDrawEntryIndex<&GLDrawEntries::Vertex4dv>)                     \
        entries.Entry = s.Entry;
    // clang-format on
    R7V_GL_DRAW_ENTRIES(R7V_SW_COPY_VERTEX)
#undef R7V_SW_COPY_VERTEX
}

void SoftwareVertexPath::Begin(GLenum eMode) {
    if (m_ucInBegin) {
        // A nested glBegin records the error and leaves the open primitive, its stages and its
        // stored vertices untouched.
        m_poExec->m_oErrorRecord.Record(glenum::INVALID_OPERATION);
        return;
    }
    // The path stores into the buffer set its context holds now.
    GLContext* poContext = m_poExec->m_poContext;
    GLBufferSet* poSet = poContext != nullptr ? poContext->m_poBufferSet : nullptr;
    // Attached only on a change, since attaching borrows the buffers anew and resets the output
    // record.
    if (poSet != m_poSet) AttachBufferSet(poSet);
    primitiveMode = eMode;
    InstallVertexEntries(true);
    // A mode past GL_POLYGON is an invalid enum, lit or not, as on the
    // hardware path; the primitive it opens takes no vertices.
    if (eMode > 9) m_poExec->m_oErrorRecord.Record(glenum::INVALID_ENUM);
    m_ucInBegin = 1;
    storedVertices = indexCount = 0;
    indexBudget = kIndexBudget;
    perVertexMaterial = m_poExec->m_ucMaterialPending;
    // Must precede the first vertex: AddVertex, DuplicateVertex and RewindStreams all go by the
    // set chosen here.
    SelectStoredAttributes();
    // Without a usable buffer set nothing is stored: the null stage takes the vertices.
    if (Usable()) {
        SelectRenderModeStage(drivers, *this);
        vertexStages.SelectStages(*this);
        primitiveStages.Select(*this, eMode);
    } else {
        primitiveStages.Reset();
    }
    for (MUINT32 k = 0; k < 1u + mirrorInUse; ++k) {
        SwOutputView& v = views[k];
        const MUINT32 uiSize = format.size != 0 ? format.size : 32;
        // Turns the write position into a vertex number: 640 bytes past the reservation start at
        // 32 bytes a vertex is index 20. The fallback of 32 avoids dividing by zero while no
        // format is set.
        v.nextIndex = v.firstIndex = static_cast<MUINT32>((v.dma.WritePointer() - v.dma.ReservationStart()) / uiSize);
    }
    // Swaps the command table for the one valid between glBegin and glEnd; End swaps it back.
    if (m_poRecord != nullptr) m_poRecord->commands = m_poRecord->insidePrimitiveCommands;
}

void SoftwareVertexPath::End() {
    if (!m_ucInBegin) {
        m_poExec->m_oErrorRecord.Record(glenum::INVALID_OPERATION);
        return;
    }
    // The primitive stage finishes first, while the vertices it refers to are still in the
    // streams; only then is it reset and the remaining batch flushed.
    primitiveStages.current->End(*this);
    primitiveStages.Reset();
    FlushStage();
    m_ucInBegin = 0;
    // From here on vertex commands do nothing until the next Begin.
    InstallVertexEntries(false);
    if (m_poRecord != nullptr) m_poRecord->commands = m_poRecord->outsidePrimitiveCommands;
    m_poExec->SetDirtyModeFlag(0);
}

void SoftwareVertexPath::Vertex4f(GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    // Needs no test for an open primitive, because Reset leaves a stage in place that takes stray
    // vertices.
    primitiveStages.current->Vertex(*this, x, y, z, w);
}

// ---- The vertex store --------------------------------------------------------------

void SoftwareVertexPath::WriteVertexAttributes(const CurrentAttribRecord& c) {
    SwVertexStreamSet& s = *m_poStreams;
    Put4(s[kSwFrontColor], c.color);
    // Both faces start from the same colour, which is why SaveVertex needs to keep only the front
    // one.
    Put4(s[kSwBackColor], c.color);
    Put4(s[kSwFrontSecondaryColor], c.secondaryColor);
    Put4(s[kSwBackSecondaryColor], c.secondaryColor);
    Put(s[kSwFogCoord], c.fogCoord);
    // The current normal has three components; the fourth is filled with 1 to complete the 16-byte
    // element.
    const GLfloat afNormal[4] = {c.normal[0], c.normal[1], c.normal[2], 1.0f};
    Put4(s[kSwNormal], afNormal);
    Put(s[kSwEdgeFlag], static_cast<MUINT16>(c.edgeFlag & 0xFF));
    for (MUINT32 u = 0; u < 4; ++u) Put4(s[kSwTexCoord0 + u], c.texCoords[u]);
}

void SoftwareVertexPath::SelectStoredAttributes() {
    const GLenum eMode = RenderMode();
    // Render mode keeps everything; the reduced sets below apply to selection and feedback only.
    MUINT8 ucStored = kStoreAll;
    if (eMode == glenum::SELECT || eMode == glenum::FEEDBACK) {
        // Selection reads the window depth of what is visible, feedback the
        // window position, clip w and the values of its type. The normal is
        // read by lighting and texture generation only; lighting reads the
        // colour too (colour material may make it set the material). Fog and
        // the secondary colour reach neither.
        ucStored = 0;
        // Colour goes along with the normal here even if feedback does not return it, since
        // lighting may read it.
        if (SwEyeSpaceStage::NeedsEyeNormals(SwStageState::Of(*m_poExec))) ucStored |= kStoreNormal | kStoreColor;
        if (eMode == glenum::FEEDBACK) {
            // GL_3D_COLOR on hold the colour, GL_3D_COLOR_TEXTURE on unit 0's coordinate.
            const MUINT32 uiValues = m_poExec->Feedback().m_uiValuesPerVertex;
            // In RGBA mode GL_3D_COLOR returns 3 + 4 = 7 values, and a texture coordinate adds 4
            // more to make 11. At 11 both tests hold, so colour and coordinate are both stored.
            if (uiValues >= 7) ucStored |= kStoreColor;
            if (uiValues >= 11) ucStored |= kStoreTexCoord0;
        }
    }
    SetStoredAttributes(ucStored);
}

// Also lists the streams in use, so that copying and rewinding can loop without testing bits.
// Colour and normal alone give 2 + 2 + 1 = 5 streams, the position and edge flag being in the
// group with bit 0. A change while vertices are stored would leave some cursors behind the others.
void SoftwareVertexPath::SetStoredAttributes(MUINT8 ucStored) {
    storedAttributes = ucStored;
    storedStreamCount = 0;
    for (const StoredGroup& g : kStoredGroups)
        if (g.bit == 0 || (ucStored & g.bit) != 0)
            for (MUINT32 i = 0; i < g.count; ++i) storedStreams[storedStreamCount++] = g.streams[i];
}

// The general form of WriteVertexAttributes: skips attributes outside the stored set and lets
// evaluator maps replace current values. The streams written must match storedStreams, or later
// duplicates and rewinds would mix up vertices.
void SoftwareVertexPath::WriteStoredAttributes(const CurrentAttribRecord& c, bool bEvaluated) {
    SwVertexStreamSet& s = *m_poStreams;
    const MUINT8 ucStored = storedAttributes;
    // A vertex of glEvalCoord: the colour, normal and texture maps of its
    // kind stand in for the current values.
    EvaluatorState& e = m_poExec->Evaluator();
    const bool bTwo = pendingEval.kind == 2;
    const EvaluatorSelectors& sel = bTwo ? e.selectors2 : e.selectors1;
    // Picks the one- or two-dimensional map by the pending kind; false means the caller has to
    // fall back on the current value.
    auto eval = [&](MUINT32 uiMap, GLfloat* pf) {
        return bTwo ? e.maps2[uiMap].Evaluate(pf, pendingEval.u, pendingEval.v) != 0
                    : e.maps1[uiMap].Evaluate(pf, pendingEval.u) != 0;
    };
    if (ucStored & kStoreColor) {
        GLfloat afColor[4];
        // No evaluated vertex, no colour map or a failed evaluation all end in the current colour.
        // The copy comes after the attempt, so it overwrites anything a failed one left.
        if (!bEvaluated || sel.color == kNoMap || !eval(sel.color, afColor)) memcpy(afColor, c.color, 16);
        Put4(s[kSwFrontColor], afColor);
        Put4(s[kSwBackColor], afColor);
    }
    if (ucStored & kStoreSecondary) {
        Put4(s[kSwFrontSecondaryColor], c.secondaryColor);
        Put4(s[kSwBackSecondaryColor], c.secondaryColor);
    }
    if (ucStored & kStoreFog) Put(s[kSwFogCoord], c.fogCoord);
    if (ucStored & kStoreNormal) {
        GLfloat afNormal[4] = {c.normal[0], c.normal[1], c.normal[2], 1.0f};
        // Automatic normals take precedence over a normal map and exist for two-dimensional
        // evaluation only.
        if (bEvaluated && bTwo && e.autoNormal) {
            memcpy(afNormal, pendingEval.normal, 12);
        } else if (bEvaluated && sel.normal != kNoMap) {
            // Evaluates into a temporary, so a failure leaves the current normal in place.
            GLfloat af[4];
            if (eval(sel.normal, af)) memcpy(afNormal, af, 12);
        }
        afNormal[3] = 1.0f;
        Put4(s[kSwNormal], afNormal);
    }
    // Written without a test because its group has no bit: every stored vertex has an edge flag,
    // as it has a position.
    Put(s[kSwEdgeFlag], static_cast<MUINT16>(c.edgeFlag & 0xFF));
    if (ucStored & kStoreTexCoord0) {
        // Should the map write fewer than four coordinates, the rest keep the GL defaults, r = 0
        // and q = 1. The maps feed unit 0 only; units 1 to 3 take their current values even for an
        // evaluated vertex.
        GLfloat afTex[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        if (!bEvaluated || sel.texture == kNoMap || !eval(sel.texture, afTex)) memcpy(afTex, c.texCoords[0], 16);
        Put4(s[kSwTexCoord0], afTex);
    }
    if (ucStored & kStoreTexCoords)
        for (MUINT32 u = 1; u < 4; ++u) Put4(s[kSwTexCoord0 + u], c.texCoords[u]);
}

// Appends one vertex at the cursors from the position given and the current attributes. The
// streams must be usable, and storedVertices is not changed here.
void SoftwareVertexPath::AddVertex(GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    SwVertexStreamSet& s = *m_poStreams;
    const GLfloat afPosition[4] = {x, y, z, w};
    Put4(s[kSwPosition], afPosition);
    const CurrentAttribRecord& c = *m_poCurrent;
    const bool bEvaluated = pendingEval.kind == 1 || pendingEval.kind == 2;
    if (storedAttributes == kStoreAll && !bEvaluated)
        WriteVertexAttributes(c);
    else
        WriteStoredAttributes(c, bEvaluated);
    // The material streams move only while materials differ within the primitive; FillMaterial
    // brings them level when that begins midway.
    if (perVertexMaterial) {
        Put(s[kSwFrontMaterial], currentMaterial[0]);
        Put(s[kSwBackMaterial], currentMaterial[1]);
    }
    // An evaluation serves a single vertex; left set, it would replace the attributes of the next
    // plain one.
    pendingEval.kind = 0;
}

// Appends a copy of stored vertex i, which must lie before the cursors. The copy is per element,
// so it costs only the streams in use.
void SoftwareVertexPath::DuplicateVertex(MUINT32 i) {
    SwVertexStreamSet& s = *m_poStreams;
    for (MUINT32 n = 0; n < storedStreamCount; ++n) {
        const MUINT32 k = storedStreams[n];
        PutElement(s[k], Element(s[k], i));
    }
    if (perVertexMaterial)
        for (MUINT32 k : {kSwFrontMaterial, kSwBackMaterial}) PutElement(s[k], Element(s[k], i));
}

// Takes back the last n vertices by moving the cursors; their bytes stay until overwritten. n must
// not exceed the number of vertices written, or the cursors would pass the start of the streams.
void SoftwareVertexPath::RewindStreams(MUINT32 n) {
    SwVertexStreamSet& s = *m_poStreams;
    for (MUINT32 m = 0; m < storedStreamCount; ++m) {
        const MUINT32 k = storedStreams[m];
        s[k].cursor -= static_cast<size_t>(n) * s[k].stride;
    }
    if (perVertexMaterial)
        for (MUINT32 k : {kSwFrontMaterial, kSwBackMaterial}) s[k].cursor -= static_cast<size_t>(n) * s[k].stride;
}

// Copies vertex i out of the streams, so that it outlives the rewind of a flush. All attributes
// are read even if not stored in this mode; RestoreVertex writes back only the stored ones, so the
// others are never used.
void SoftwareVertexPath::SaveVertex(MUINT32 uiSlot, MUINT32 i) {
    SwVertexStreamSet& s = *m_poStreams;
    SavedVertex& v = m_aoSaved[uiSlot];
    memcpy(v.position, Element(s[kSwPosition], i), 16);
    memcpy(v.normal, Element(s[kSwNormal], i), 16);
    memcpy(v.color, Element(s[kSwFrontColor], i), 16);
    memcpy(v.secondaryColor, Element(s[kSwFrontSecondaryColor], i), 16);
    memcpy(v.fog, Element(s[kSwFogCoord], i), 4);
    memcpy(&v.edgeFlag, Element(s[kSwEdgeFlag], i), 2);
    for (MUINT32 u = 0; u < 4; ++u) memcpy(v.texCoords[u], Element(s[kSwTexCoord0 + u], i), 16);
    if (perVertexMaterial) {
        memcpy(&v.material[0], Element(s[kSwFrontMaterial], i), sizeof(MaterialRecord));
        memcpy(&v.material[1], Element(s[kSwBackMaterial], i), sizeof(MaterialRecord));
    }
}

// Appends the saved vertex at the cursors, as AddVertex would. It has to advance exactly the
// streams in the stored set, hence the same tests as in WriteStoredAttributes.
void SoftwareVertexPath::RestoreVertex(MUINT32 uiSlot) {
    SwVertexStreamSet& s = *m_poStreams;
    const SavedVertex& v = m_aoSaved[uiSlot];
    const MUINT8 ucStored = storedAttributes;
    Put4(s[kSwPosition], v.position);
    if (ucStored & kStoreNormal) Put4(s[kSwNormal], v.normal);
    if (ucStored & kStoreColor) {
        Put4(s[kSwFrontColor], v.color);
        // The one saved colour serves both faces, as it did when the vertex was first stored.
        Put4(s[kSwBackColor], v.color);
    }
    if (ucStored & kStoreSecondary) {
        Put4(s[kSwFrontSecondaryColor], v.secondaryColor);
        Put4(s[kSwBackSecondaryColor], v.secondaryColor);
    }
    if (ucStored & kStoreFog) Put(s[kSwFogCoord], v.fog[0]);
    Put(s[kSwEdgeFlag], v.edgeFlag);
    if (ucStored & kStoreTexCoord0) Put4(s[kSwTexCoord0], v.texCoords[0]);
    if (ucStored & kStoreTexCoords)
        for (MUINT32 u = 1; u < 4; ++u) Put4(s[kSwTexCoord0 + u], v.texCoords[u]);
    if (perVertexMaterial) {
        Put(s[kSwFrontMaterial], v.material[0]);
        Put(s[kSwBackMaterial], v.material[1]);
    }
}

// Gives vertices uiFirst up to, but not including, uiEnd the same pair of materials and places the
// material cursors behind them.
void SoftwareVertexPath::FillMaterial(MUINT32 uiFirst, MUINT32 uiEnd, const MaterialRecord& oFront,
                                      const MaterialRecord& oBack) {
    SwVertexStreamSet& s = *m_poStreams;
    for (MUINT32 k = uiFirst; k < uiEnd; ++k) {
        memcpy(s[kSwFrontMaterial].first + static_cast<size_t>(k) * s[kSwFrontMaterial].stride, &oFront,
               sizeof(MaterialRecord));
        memcpy(s[kSwBackMaterial].first + static_cast<size_t>(k) * s[kSwBackMaterial].stride, &oBack,
               sizeof(MaterialRecord));
    }
    // For 0 to 5 the cursors end at element 5, level with the other streams; an empty range leaves
    // them at uiFirst.
    const MUINT32 uiAt = uiFirst >= uiEnd ? uiFirst : uiEnd;
    for (MUINT32 k : {kSwFrontMaterial, kSwBackMaterial})
        s[k].cursor = s[k].first + static_cast<size_t>(uiAt) * s[k].stride;
}

// Handles a material change inside a primitive. The first one switches to per-vertex materials:
// vertices stored so far get the old material, and later ones the new.
void SoftwareVertexPath::TakeMaterialChange() {
    if (m_poExec == nullptr) return;
    const LightingState& oLighting = m_poExec->Lighting();
    // Outside a primitive the next validation copies the state; unlit
    // vertices show no material.
    if (m_ucInBegin && oLighting.lightingEnabled && !perVertexMaterial) {
        // currentMaterial still holds the old values here, so the fill has to come before the copy
        // at the end. With five vertices stored, elements 0 to 4 get the old material and the
        // sixth vertex the new one.
        if (m_poStreams != nullptr) FillMaterial(0, storedVertices, currentMaterial[0], currentMaterial[1]);
        // Saved vertices were taken without a material as well and may return to the streams after
        // a flush, so they get the old one too.
        for (SavedVertex& v : m_aoSaved) {
            v.material[0] = currentMaterial[0];
            v.material[1] = currentMaterial[1];
        }
        perVertexMaterial = 1;
    }
    // Done for every change, including those outside a primitive or without lighting.
    currentMaterial[0] = oLighting.front;
    currentMaterial[1] = oLighting.back;
}

void SoftwareVertexPath::FlushStage() {
    // Without indices there is nothing to draw; the stored vertices are then dropped by the reset
    // below.
    if (indexCount != 0) {
        if (drivers.current != nullptr) drivers.current->Run(*this);
        // Selection and feedback produce no hardware output, so submission and the index update
        // are for GL_RENDER alone.
        if (RenderMode() == glenum::RENDER) {
            SubmitPending();
            // The next batch starts where this one ended in the output buffer.
            for (MUINT32 k = 0; k < 1u + mirrorInUse; ++k) views[k].firstIndex = views[k].nextIndex;
        }
    }
    storedVertices = indexCount = 0;
    indexBudget = kIndexBudget;
    // Rewinds the cursors to match storedVertices = 0; a primitive that continues has to restore
    // the vertices it still needs.
    ResetVertexStore();
}

MUINT16* SoftwareVertexPath::TwoModeStorage(MUINT32 n) {
    // Three lists of 9216 16-bit indices: 3 * 9216 * 2 = 55296 bytes.
    constexpr MUINT32 kLists = 3 * 9216 * sizeof(MUINT16);
    // Allocated on first need and kept for later calls; after a failure the next call tries again.
    if (twoModeClip.allocation == nullptr && twoModeClip.Allocate(kTwoModeClipBytes)) {
        twoModeClip.inUse = 1;
        twoModeClip.componentCount = 4;
        twoModeClip.glType = glenum::FLOAT;
        twoModeClip.stride = 16;
    }
    if (twoModeLists.allocation == nullptr) twoModeLists.Allocate(kLists);
    // Null tells the caller that the work does not fit: a buffer is missing, a list would need
    // more than 9216 entries, or the stored vertices exceed the clip buffer at 16 bytes each.
    if (twoModeClip.allocation == nullptr || twoModeLists.allocation == nullptr || n > 9216 ||
        storedVertices > kTwoModeClipBytes / 16)
        return nullptr;
    return reinterpret_cast<MUINT16*>(twoModeLists.base);
}

// Allocated on first use and then reused, so the contents last only until the next user writes;
// null when the memory cannot be had.
GLfloat* SoftwareVertexPath::PlaneDistances() {
    if (planeDistances.allocation == nullptr && !planeDistances.Allocate(kPlaneDistances * sizeof(GLfloat)))
        return nullptr;
    return reinterpret_cast<GLfloat*>(planeDistances.base);
}

void SoftwareVertexPath::ResetVertexStore() {
    // Without usable streams there is nothing to rewind, which lets FlushStage run even when no
    // buffer set is attached.
    if (m_poStreams != nullptr) m_poStreams->Rewind();
}
