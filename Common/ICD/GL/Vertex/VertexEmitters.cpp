// The emitter templates of the hardware vertex path and the seven tables of
// their instances (see VertexEmitters.h).
#include "Common/ICD/GL/Vertex/VertexEmitters.h"

#include <string.h>

#include <utility>

#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/GL/Immediate/GLAttribSink.h"
#include "Common/ICD/GL/Vertex/AttributeConverter.h"
#include "Common/ICD/GL/Vertex/VertexPath.h"

namespace {

// Row bits, most significant first: the attribute each adds.
constexpr MUINT32 kRowNormal = 64, kRowSecondaryColor = 32, kRowFogCoord = 16;
constexpr MUINT32 RowTexCoord(MUINT32 uiUnit) { return 8u >> uiUnit; }

// The edge-flag value a vertex carries: 0 for a flag of exactly GL_TRUE, 1
// for every other byte.
inline GLfloat EdgeValue(MUINT8 ucFlag) { return ucFlag == 1 ? 0.0f : 1.0f; }

}  // namespace

MUINT32 PackLayout(const VertexLayout& l) {
    using namespace vertexlayout;
    MUINT32 w = l.position >= 2 && l.position <= 4 ? l.position - 2u : 0u;
    if (l.normal != 0) w |= 1u << kNormalShift;
    if (l.color != 0) w |= (l.color == 4 ? kColorFourFloats : kColorThreeFloats) << kColorShift;
    if (l.secondaryColor != 0) w |= 1u << kSecondaryColorShift;
    if (l.fogCoord != 0) w |= 1u << kFogCoordShift;
    for (MUINT32 u = 0; u < 4; ++u) w |= static_cast<MUINT32>(l.texCoord[u] & 7) << TexCoordShift(u);
    if (l.edgeFlag != 0) w |= kEdgeFlagBit;
    return w;
}

// ---- Immediate-mode emitters -------------------------------------------------------

void VertexPath::FlushIfDirty() {
    if (m_poExec->m_ucEdgeFlagUsed != 1 || m_oPipeline.m_ucEdgeFlag != 0) return;
    m_poRecord->ResetDrawEntry();
    FlushVertices(0);
    SelectVertexPipeline();
}

template <EmitterForm Form, MUINT32 Row, MUINT32 Cell, class T>
void VertexPath::EmitVertexCell(const T* v) {
    static_assert(Row < kEmitterRows && Cell < kEmitterCells);
    GLfloat afPosition[4];
    if constexpr (Form == EmitterForm::Float4) {
        // Only an exact 1 (not a NaN) is written here; any other w widens the
        // positions and goes to the emitter that keeps it.
        if (!(v[3] == 1.0f)) {
            SetPositionMode(kPositionXYZW, m_uiPositionMode == kPositionXYZW);
            CallDrawEntry<&GLDrawEntries::Vertex4fv>(this, v);
            return;
        }
    }
    if constexpr (Form == EmitterForm::Double3) {
        for (MUINT32 i = 0; i < 3; ++i) afPosition[i] = static_cast<GLfloat>(v[i]);
        afPosition[3] = 1.0f;
    } else if constexpr (Form == EmitterForm::Float4W) {
        memcpy(afPosition, v, 4 * sizeof(GLfloat));
    } else {
        // Bit patterns: negative zero and NaN payloads pass unchanged.
        memcpy(afPosition, v, 3 * sizeof(GLfloat));
        afPosition[3] = 1.0f;
    }
    FlushIfDirty();
    MUINT8* pucVertex = ReserveOne();
    if (pucVertex == nullptr) {
        // The primitive went on on the software path: so does this vertex.
        if (TakeHandedOverVertex()) GLEntry::glVertex4fv(afPosition);
        return;
    }
    // Writers, offsets and sources are read after the flush: a selection it
    // made applies to this vertex.
    const CurrentAttribRecord* c = m_poCurrent;
    const auto write = [this, pucVertex](WriterSlot eSlot, const GLfloat* pfSource) {
        m_apoWriters[eSlot]->Write(pfSource, pucVertex + m_auiOffsets[OffsetIndex(eSlot)]);
    };
    m_apoWriters[kWriterPosition]->Write(afPosition, pucVertex);
    if constexpr (Row == kEmitterRows - 1) {
        // The row of every attribute: only the layout's own writers are
        // called (the others write nothing).
        const GLfloat fEdge = EdgeValue(static_cast<MUINT8>(c->edgeFlag));
        const GLfloat afEdgePair[2] = {fEdge, fEdge};
        const GLfloat* apfSources[kWriterCount];
        CurrentSources(afPosition, afEdgePair, apfSources);
        for (MUINT32 i = 0; i < m_uiLiveSlots; ++i) {
            const MUINT32 uiSlot = m_aucLiveSlots[i];
            if (Cell == 0 && uiSlot == kWriterEdgeFlag) continue;
            write(static_cast<WriterSlot>(uiSlot), apfSources[uiSlot]);
        }
        return;
    }
    if constexpr ((Row & kRowNormal) != 0) write(kWriterNormal, c->normal);
    write(kWriterColor, m_pfColorSource);
    if constexpr ((Row & kRowSecondaryColor) != 0) write(kWriterSecondaryColor, c->secondaryColor);
    if constexpr ((Row & kRowFogCoord) != 0) write(kWriterFogCoord, &c->fogCoord);
    if constexpr ((Row & RowTexCoord(0)) != 0) write(kWriterTexCoord0, c->texCoords[0]);
    if constexpr ((Row & RowTexCoord(1)) != 0) write(kWriterTexCoord1, c->texCoords[1]);
    if constexpr ((Row & RowTexCoord(2)) != 0) write(kWriterTexCoord2, c->texCoords[2]);
    if constexpr ((Row & RowTexCoord(3)) != 0) write(kWriterTexCoord3, c->texCoords[3]);
    if constexpr (Cell != 0) {
        const GLfloat fEdge = EdgeValue(static_cast<MUINT8>(c->edgeFlag));
        const GLfloat afEdgePair[2] = {fEdge, fEdge};
        write(kWriterEdgeFlag, afEdgePair);
    }
}

// The defaults of position modes 1 and 2 (installed by the vertex commands).
template void VertexPath::EmitVertexCell<EmitterForm::Float3, 127, 1, GLfloat>(const GLfloat*);
template void VertexPath::EmitVertexCell<EmitterForm::Double3, 127, 1, GLdouble>(const GLdouble*);
template void VertexPath::EmitVertexCell<EmitterForm::Float4, 127, 1, GLfloat>(const GLfloat*);
template void VertexPath::EmitVertexCell<EmitterForm::Float4W, 127, 1, GLfloat>(const GLfloat*);

// ---- Array range emitters ----------------------------------------------------------

namespace {

constexpr MUINT8 kComponentBytes[11] = {1, 1, 2, 2, 4, 4, 4, 2, 3, 4, 8};  // by GL type - GL_BYTE

// A writer that writes nothing: an attribute whose array cannot be read
// takes it for the whole call, with a source that is never read.
class SkippedWriter final : public AttributeConverter {
public:
    constexpr SkippedWriter() = default;
    void Convert(const void*, void*) const override {}
    void ConvertRun(const void*, MUINT32, MUINT32, MUINT32, void*) const override {}
};

// Vertices an array range emitter writes attribute by attribute: a run
// this long of one attribute, then the next, keeps the vertices' bytes in
// the processor's cache until each is complete.
constexpr MUINT32 kEmitterRun = 64;
constinit const SkippedWriter g_oSkipped;
constinit const MUINT8 g_aucNoSource[32] = {};

// One attribute of an array range call: its writer, the source of the next
// vertex and the step between sources, and its offset in the vertex.
struct ConverterRun {
    const AttributeConverter* writer;
    const MUINT8* source;
    MUINT32 step;
    MUINT32 offset;
};

// The widest move of one attribute: every attribute of the layout is at most
// four 32-bit components.
constexpr MUINT32 kMoveBytes = 16;

template <MUINT32 K, MUINT32... I>
void MoveVertices(const MUINT8* const* ppucSource, const MUINT32* puiStep, const MUINT32* puiOffset, MUINT32 uiStride,
                  MUINT32 uiCount, MUINT8* pucVertex, std::integer_sequence<MUINT32, I...>) {
    const MUINT8* apucSource[K] = {ppucSource[I]...};
    const MUINT32 auiStep[K] = {puiStep[I]...}, auiOffset[K] = {puiOffset[I]...};
    for (MUINT32 i = 0; i < uiCount; ++i, pucVertex += uiStride)
        ((__builtin_memcpy(pucVertex + auiOffset[I], apucSource[I], kMoveBytes), apucSource[I] += auiStep[I]), ...);
}

// The leading vertices of an array range call whose attributes all move
// their source bytes unchanged and fill the vertex without a gap, written
// with one 16-byte move per attribute in the order of the offsets. A move
// past an attribute's end writes bytes that a later attribute of the same
// vertex, or a later vertex, writes again; a move past a source's element
// reads bytes of the same array. Only vertices whose moves stay inside the
// call's vertices and inside the arrays' last elements are moved this way.
// Returns how many were written; the runs' sources are advanced past them.
MUINT32 MoveCopiedVertices(ConverterRun* pRuns, MUINT32 uiRuns, MUINT32 uiStride, MUINT32 uiCount, MUINT8* pucVertex) {
    constexpr MUINT32 kMaxMoved = 6;
    if (uiCount < 2) return 0;
    const MUINT8* apucSource[kMaxMoved];
    MUINT32 auiStep[kMaxMoved], auiOffset[kMaxMoved], auiRun[kMaxMoved];
    // Current values (a step of 0) are read from a copy with room for the move.
    alignas(16) MUINT8 aucCurrent[kMaxMoved][kMoveBytes] = {};
    MUINT32 uiMoved = 0, uiNext = 0, uiFast = uiCount;
    for (MUINT32 k = 0; k < uiRuns; ++k) {
        const MINT32 iBytes = pRuns[k].writer->CopiedBytes();
        if (iBytes < 0) return 0;
        if (iBytes == 0) continue;
        const MUINT32 uiBytes = static_cast<MUINT32>(iBytes);
        if (uiMoved == kMaxMoved || pRuns[k].offset != uiNext || uiBytes > kMoveBytes) return 0;
        uiNext += uiBytes;
        const MUINT32 uiStep = pRuns[k].step;
        if (uiStep == 0) {
            __builtin_memcpy(aucCurrent[uiMoved], pRuns[k].source, uiBytes);
            apucSource[uiMoved] = aucCurrent[uiMoved];
        } else {
            if (uiStep < uiBytes) return 0;
            apucSource[uiMoved] = pRuns[k].source;
            // Vertex i reads [i * step, i * step + 16) of the source, which
            // must end inside the last element, at (count - 1) * step + bytes.
            const MUINT64 ullLastEnd = MUINT64{uiCount - 1} * uiStep + uiBytes;
            const MUINT32 uiReadable =
                ullLastEnd < kMoveBytes ? 0 : static_cast<MUINT32>((ullLastEnd - kMoveBytes) / uiStep + 1);
            if (uiReadable < uiFast) uiFast = uiReadable;
        }
        auiStep[uiMoved] = uiStep;
        auiOffset[uiMoved] = pRuns[k].offset;
        auiRun[uiMoved++] = k;
    }
    if (uiMoved == 0 || uiNext != uiStride) return 0;
    // Vertex i writes up to i * stride + offset + 16, which must end inside
    // the call's count * stride bytes.
    const MUINT64 ullWriteEnd = auiOffset[uiMoved - 1] + MUINT64{kMoveBytes};
    const MUINT64 ullTotal = MUINT64{uiCount} * uiStride;
    const MUINT32 uiWritable =
        ullTotal < ullWriteEnd ? 0 : static_cast<MUINT32>((ullTotal - ullWriteEnd) / uiStride + 1);
    if (uiWritable < uiFast) uiFast = uiWritable;
    if (uiFast == 0) return 0;
    switch (uiMoved) {
#define R7V_MOVE_CASE(n)                                                             \
    case n:                                                                          \
        MoveVertices<n>(apucSource, auiStep, auiOffset, uiStride, uiFast, pucVertex, \
                        std::make_integer_sequence<MUINT32, n>{});                   \
        break;
        R7V_MOVE_CASE(1)
        R7V_MOVE_CASE(2)
        R7V_MOVE_CASE(3)
        R7V_MOVE_CASE(4)
        R7V_MOVE_CASE(5)
        R7V_MOVE_CASE(6)
#undef R7V_MOVE_CASE
    }
    for (MUINT32 m = 0; m < uiMoved; ++m) pRuns[auiRun[m]].source += size_t(auiStep[m]) * uiFast;
    return uiFast;
}

}  // namespace

MUINT32 ArrayElementBytes(const ClientArray& a) {
    const MUINT32 uiType = a.type - 0x1400u;  // GL_BYTE
    const MUINT32 uiSize = a.size > 0 ? static_cast<MUINT32>(a.size) : 0;
    return uiType < sizeof kComponentBytes ? uiSize * kComponentBytes[uiType] : 0;
}

const MUINT8* ElementRangeAddress(const ClientArray& a, const ClientArraySet& s, MUINT32 uiFirst, MUINT32 uiEnd) {
    if (a.pointer != nullptr) return static_cast<const MUINT8*>(a.pointer) + uiFirst * a.stride;
    MUINT32 uiBytes = 0;
    const MUINT8* pucData = ResolveArrayPointer(&s, a.buffer, &uiBytes);
    if (pucData == nullptr) return nullptr;
    // The last element read must lie inside the object's data.
    const MUINT32 uiLast = uiEnd > uiFirst ? uiEnd - 1 : uiFirst;
    const MUINT64 ullEnd = MUINT64{uiLast} * a.stride + a.offset + ArrayElementBytes(a);
    if (ullEnd > uiBytes) return nullptr;
    return pucData + (uiFirst * a.stride + a.offset);
}

const MUINT8* ElementAddress(const ClientArray& a, const ClientArraySet& s, MUINT32 uiIndex) {
    return ElementRangeAddress(a, s, uiIndex, uiIndex + 1);
}

template <MUINT32 Row, MUINT32 Cell>
void VertexPath::EmitArrayRange(MUINT8* pucDest, MUINT32 uiFirst, MUINT32 uiEnd) {
    const ArrayEmitterState& st = m_oArrayEmitter;
    if (st.arrays == nullptr) return;  // no array layout set up yet
    const ClientArraySet& s = *st.arrays;
    const CurrentAttribRecord* c = m_poCurrent;
    // Sources and writers for the whole call; an attribute whose data cannot
    // be read is skipped on every vertex.
    const AttributeConverter* apoWriters[kWriterCount];
    const MUINT8* apucSource[kWriterCount] = {};
    MUINT32 auiStep[kWriterCount] = {};
    const auto source = [&](WriterSlot eSlot, const MUINT8* pucSource, MUINT32 uiStep) {
        const bool bReadable = pucSource != nullptr && st.writers[eSlot] != nullptr;
        apoWriters[eSlot] = bReadable ? st.writers[eSlot] : &g_oSkipped;
        apucSource[eSlot] = pucSource != nullptr ? pucSource : g_aucNoSource;
        auiStep[eSlot] = pucSource != nullptr ? uiStep : 0;
    };
    const auto array = [&](WriterSlot eSlot, const ClientArray& a, const void* pvCurrent) {
        if (a.enabled != 0)
            source(eSlot, ElementRangeAddress(a, s, uiFirst, uiEnd), st.steps[eSlot]);
        else
            source(eSlot, static_cast<const MUINT8*>(pvCurrent), 0);
    };
    source(kWriterPosition, ElementRangeAddress(s.vertex, s, uiFirst, uiEnd), s.vertex.stride);
    if constexpr ((Row & kRowNormal) != 0)
        source(kWriterNormal, st.normal.base != nullptr ? st.normal.base + uiFirst * st.normal.stride : nullptr,
               st.normal.stride);
    array(kWriterColor, s.color, m_pfColorSource);
    if constexpr ((Row & kRowSecondaryColor) != 0) array(kWriterSecondaryColor, s.secondaryColor, c->secondaryColor);
    if constexpr ((Row & kRowFogCoord) != 0) array(kWriterFogCoord, s.fogCoord, &c->fogCoord);
    if constexpr ((Row & RowTexCoord(0)) != 0) array(kWriterTexCoord0, s.texCoord[0], c->texCoords[0]);
    if constexpr ((Row & RowTexCoord(1)) != 0) array(kWriterTexCoord1, s.texCoord[1], c->texCoords[1]);
    if constexpr ((Row & RowTexCoord(2)) != 0) array(kWriterTexCoord2, s.texCoord[2], c->texCoords[2]);
    if constexpr ((Row & RowTexCoord(3)) != 0) array(kWriterTexCoord3, s.texCoord[3], c->texCoords[3]);
    if constexpr (Cell != 0) array(kWriterEdgeFlag, s.edgeFlag, &c->edgeFlag);
    if (uiFirst >= uiEnd) return;

    // The row's attributes in their order, each converted a run of vertices
    // at a time by one call; the writers that write nothing drop out.
    ConverterRun aRuns[kWriterCount];
    MUINT32 uiRuns = 0;
    const auto run = [&](WriterSlot eSlot) {
        if (apoWriters[eSlot] == &g_oSkipped) return;
        const MUINT32 uiOffset = eSlot == kWriterPosition ? 0 : st.offsets[OffsetIndex(eSlot)];
        aRuns[uiRuns++] = {apoWriters[eSlot], apucSource[eSlot], auiStep[eSlot], uiOffset};
    };
    run(kWriterPosition);
    if constexpr ((Row & kRowNormal) != 0) run(kWriterNormal);
    run(kWriterColor);
    if constexpr ((Row & kRowSecondaryColor) != 0) run(kWriterSecondaryColor);
    if constexpr ((Row & kRowFogCoord) != 0) run(kWriterFogCoord);
    if constexpr ((Row & RowTexCoord(0)) != 0) run(kWriterTexCoord0);
    if constexpr ((Row & RowTexCoord(1)) != 0) run(kWriterTexCoord1);
    if constexpr ((Row & RowTexCoord(2)) != 0) run(kWriterTexCoord2);
    if constexpr ((Row & RowTexCoord(3)) != 0) run(kWriterTexCoord3);
    const MUINT32 uiStride = st.vertexSize;
    MUINT8* pucVertex = pucDest;
    MUINT32 i = uiFirst;
    if constexpr (Cell == 0) {
        const MUINT32 uiMoved = MoveCopiedVertices(aRuns, uiRuns, uiStride, uiEnd - uiFirst, pucVertex);
        i += uiMoved;
        pucVertex += size_t(uiStride) * uiMoved;
    }
    while (i < uiEnd) {
        const MUINT32 n = uiEnd - i < kEmitterRun ? uiEnd - i : kEmitterRun;
        for (MUINT32 k = 0; k < uiRuns; ++k) {
            ConverterRun& r = aRuns[k];
            r.writer->ConvertRun(r.source, r.step, n, uiStride, pucVertex + r.offset);
            r.source += size_t(r.step) * n;
        }
        if constexpr (Cell != 0) {
            // The edge flag: each byte's value, then its writer over the run.
            if (apoWriters[kWriterEdgeFlag] != &g_oSkipped) {
                GLfloat afEdge[kEmitterRun];
                const MUINT8*& pucFlag = apucSource[kWriterEdgeFlag];
                for (MUINT32 j = 0; j < n; ++j, pucFlag += auiStep[kWriterEdgeFlag]) afEdge[j] = EdgeValue(*pucFlag);
                apoWriters[kWriterEdgeFlag]->ConvertRun(afEdge, sizeof(GLfloat), n, uiStride,
                                                        pucVertex + st.offsets[OffsetIndex(kWriterEdgeFlag)]);
            }
        }
        pucVertex += size_t(uiStride) * n;
        i += n;
    }
}

void VertexPath::SelectArrayEmitter(MUINT32 uiLayoutWord) {
    m_pfnArrayEmitter = EmitterTables().arrayRange[vertexlayout::Row(uiLayoutWord)][vertexlayout::Cell(uiLayoutWord)];
}

// ---- The tables ------------------------------------------------------------------------

namespace {

// The tables, and how many cells were written (each exactly once).
struct FilledTables {
    VertexEmitterTables tables{};
    MUINT32 cells = 0;
};

template <MUINT32... K>
constexpr FilledTables MakeEmitterTables(std::integer_sequence<MUINT32, K...>) {
    // Cell K: row K / 2, edge-flag cell K % 2.
    FilledTables f;
    VertexEmitterTables& t = f.tables;
    ((t.arrayRange[K / 2][K % 2] = &VertexPath::EmitArrayRange<K / 2, K % 2>, f.cells += 1), ...);
    ((t.float3[K / 2][K % 2] =
          static_cast<Vertex3fvEmitter>(&VertexPath::EmitVertexCell<EmitterForm::Float3, K / 2, K % 2, GLfloat>),
      f.cells += 1),
     ...);
    ((t.double3[K / 2][K % 2] =
          static_cast<Vertex3dvEmitter>(&VertexPath::EmitVertexCell<EmitterForm::Double3, K / 2, K % 2, GLdouble>),
      f.cells += 1),
     ...);
    ((t.float4[K / 2][K % 2] =
          static_cast<Vertex4fvEmitter>(&VertexPath::EmitVertexCell<EmitterForm::Float4, K / 2, K % 2, GLfloat>),
      f.cells += 1),
     ...);
    // Position mode 2 reads the same emitters: only the position writer differs.
    for (MUINT32 r = 0; r < kEmitterRows; ++r) {
        for (MUINT32 e = 0; e < kEmitterCells; ++e) {
            t.float3Wide[r][e] = t.float3[r][e];
            t.double3Wide[r][e] = t.double3[r][e];
            t.float4Wide[r][e] = t.float4[r][e];
            f.cells += 3;
        }
    }
    return f;
}

constexpr FilledTables kFilledTables =
    MakeEmitterTables(std::make_integer_sequence<MUINT32, kEmitterRows * kEmitterCells>{});
static_assert(kFilledTables.cells == 1792, "all 1,792 cells hold an emitter");

}  // namespace

const VertexEmitterTables& VertexPath::EmitterTables() { return kFilledTables.tables; }
