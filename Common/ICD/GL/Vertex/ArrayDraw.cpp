// The hardware path's array draws in copy mode: the commands and their
// checks, the copy layout, and the range copy into the vertex buffer with its
// splitting of draws that do not fit.
#include "Common/ICD/GL/Vertex/ArrayDraw.h"

#include <string.h>

#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Immediate/GLAttribSink.h"
#include "Common/ICD/GL/Program/GLSLProgramObject.h"
#include "Common/ICD/GL/Program/GLSLProgramState.h"
#include "Common/ICD/GL/Vertex/ArrayCopy.h"
#include "Common/ICD/GL/Vertex/AttributeConverterSet.h"
#include "Common/ICD/GL/Vertex/ListGeometry.h"
#include "Common/ICD/GL/Vertex/VertexArrayState.h"
#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "Common/ICD/GL/Vertex/VertexPath.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"

static_assert(kArraySlots == kWriterCount, "one source per writer slot");

namespace {

// Restates the slot sizes of the copy layout as a VertexLayout, the form in which offsets, emitter
// choice and the comparison with the immediate-mode layout are made. Slots 5 to 8 are the texture
// units 0 to 3.
VertexLayout LayoutOf(const ArrayDrawState& s) {
    VertexLayout l;
    l.position = s.sizes[0];
    l.normal = s.sizes[1];
    l.color = s.sizes[2];
    l.secondaryColor = s.sizes[3];
    l.fogCoord = s.sizes[4];
    for (MUINT32 u = 0; u < 4; ++u) l.texCoord[u] = s.sizes[5 + u];
    l.edgeFlag = s.sizes[kArraySlotEdgeFlag];
    return l;
}

// The vertices of a chunk of a split draw: limit - 6 rounded to whole
// primitives of the mode (0: the mode cannot be split at this limit).
MUINT32 SplitChunk(GLenum eMode, MUINT32 uiLimit) {
    // Six vertices stay free because CopyRangeIntoBuffer submits as soon as fewer than six are
    // left. With a limit of 100, c is 94: lines and quad strips take 94, triangles 93, quads 92.
    // Mode 2, the line loop, falls to the default, as it is turned into a strip before it gets
    // here.
    const MUINT32 c = uiLimit > 6 ? uiLimit - 6 : 0;
    switch (eMode) {
    case 0: return c;
    case 1: return c & ~1u;
    case 3: return c > 1 ? c : 0;
    case 4: return c > 2 ? c - c % 3 : 0;
    case 5:
    case 6:
    case 9: return c > 2 ? c : 0;
    case 7: return c & ~3u;
    case 8: return c > 3 ? c & ~1u : 0;
    default: return 0;
    }
}

}  // namespace

// ---- Source modes ------------------------------------------------------------------

void VertexPath::ChooseSourceMode(MUINT32* puiMode) {
    // Counts the streams a direct fetch of the enabled arrays would need and picks stream mode if
    // the device can take them. The result is only proposed through the pointer; SetSourceMode
    // puts it into effect.
    const VertexArrayState& a = m_poExec->VertexArrays();
    const ClientArrayRecord& r = a;
    ArrayDrawState& s = m_oArrays;
    s.allFetchable = 1;
    s.constantNeeded = 0;
    *puiMode = kSourceModeCopy;
    // Without a vertex array the mode stays copy, and the two flags keep the neutral values just
    // set.
    if (!r.enabled[kArrayVertex]) return;
    const MUINT8 aucUsed[kArraySlots] = {1,
                                         m_oLayout.normal,
                                         m_oLayout.color,
                                         m_oLayout.secondaryColor,
                                         m_oLayout.fogCoord,
                                         m_oLayout.texCoord[0],
                                         m_oLayout.texCoord[1],
                                         m_oLayout.texCoord[2],
                                         m_oLayout.texCoord[3],
                                         m_oLayout.edgeFlag};
    // Vertex, colour, secondary colour, fog, normal, edge flag, texture units
    // 0-3: every enabled array a stream while all of them are fetchable; an
    // attribute of the layout without an array comes from the constant stream.
    constexpr MUINT32 kOrder[kArraySlots] = {
        kWriterPosition,    kWriterColor,     kWriterSecondaryColor, kWriterFogCoord,  kWriterNormal,
        kArraySlotEdgeFlag, kWriterTexCoord0, kWriterTexCoord1,      kWriterTexCoord2, kWriterTexCoord3};
    MUINT32 n = 0;
    for (MUINT32 k : kOrder) {
        const MUINT32 uiArray = kSlotArrays[k];
        if (r.enabled[uiArray]) {
            // allFetchable is sticky: once one array cannot be fetched it stays 0, and neither
            // that array nor a later one adds to n.
            s.allFetchable &= DirectFetchable(a, uiArray, r.formats[uiArray]) ? 1 : 0;
            n += s.allFetchable;
        } else if (aucUsed[k]) {
            s.constantNeeded = 1;
        }
    }
    // One constant stream serves every attribute that lacks an array. Position and colour arrays
    // with a normal from the current value make 2 + 1 = 3 streams.
    if (s.constantNeeded) n += 1;
    // Stream mode needs at least one stream, all arrays fetchable, buffer support in the primary
    // device and no more streams than kMaxStreams. A bound element buffer selects it even when one
    // of these fails.
    if (n > 0 && s.allFetchable && WGLICDLink::Instance().PrimaryCaps().vertexBufferObjects != 0 && n <= kMaxStreams)
        *puiMode = kSourceModeStream;
    else if (a.IsBufferBound(glbuffer::ELEMENT_ARRAY_BUFFER))
        *puiMode = kSourceModeStream;
}

// Points the draw entries at the routines of a mode and sets up that mode's layout. The casts turn
// VertexPath members into members of the table's class, which holds only because the table is
// called on an object that is a VertexPath.
void VertexPath::SetSourceMode(MUINT32 uiMode, MUINT32) {
    using T = GLDrawTable;
    if (uiMode == kSourceModeCopy) {
        entries.ArrayElement = static_cast<void (T::*)(GLint)>(&VertexPath::ArrayElementSelect);
        entries.DrawElements =
            static_cast<void (T::*)(GLenum, GLsizei, GLenum, const void*)>(&VertexPath::DrawElementsCopy);
        entries.DrawRangeElements = static_cast<void (T::*)(GLenum, GLuint, GLuint, GLsizei, GLenum, const void*)>(
            &VertexPath::DrawRangeElementsCopy);
        entries.DrawArrays = static_cast<void (T::*)(GLenum, GLint, GLsizei)>(&VertexPath::DrawArraysCopy);
        entries.DrawElementArray = static_cast<void (T::*)(GLenum, GLsizei)>(&VertexPath::DrawElementArrayCopy);
        entries.DrawRangeElementArray =
            static_cast<void (T::*)(GLenum, GLuint, GLuint, GLsizei)>(&VertexPath::DrawRangeElementArrayCopy);
        entries.MultiDrawArrays =
            static_cast<void (T::*)(GLenum, const GLint*, const GLsizei*, GLsizei)>(&VertexPath::MultiDrawArraysCopy);
        SetupCopyLayout();
    } else if (uiMode == kSourceModeStream) {
        entries.ArrayElement = static_cast<void (T::*)(GLint)>(&VertexPath::ArrayElementGeneral);
        entries.DrawElements =
            static_cast<void (T::*)(GLenum, GLsizei, GLenum, const void*)>(&VertexPath::DrawElementsStream);
        entries.DrawRangeElements = static_cast<void (T::*)(GLenum, GLuint, GLuint, GLsizei, GLenum, const void*)>(
            &VertexPath::DrawRangeElementsStream);
        entries.DrawArrays = static_cast<void (T::*)(GLenum, GLint, GLsizei)>(&VertexPath::DrawArraysStream);
        // In stream mode the two element array draws go to a refusing entry. DrawElementArrayCopy,
        // the copy-mode entry, calls SwitchToStreamForElementBuffer only after its own draw.
        entries.DrawElementArray =
            static_cast<void (T::*)(GLenum, GLsizei)>(&VertexPath::RefuseElementArrayDraw<GLenum, GLsizei>);
        entries.DrawRangeElementArray = static_cast<void (T::*)(GLenum, GLuint, GLuint, GLsizei)>(
            &VertexPath::RefuseElementArrayDraw<GLenum, GLuint, GLuint, GLsizei>);
        entries.MultiDrawArrays =
            static_cast<void (T::*)(GLenum, const GLint*, const GLsizei*, GLsizei)>(&VertexPath::MultiDrawArraysStream);
        SetupStreamLayout();
    } else {
        // Any other mode is only recorded: entries, layout and dirty bits stay as they were.
        m_oArrays.sourceMode = uiMode;
        return;
    }
    // One routine serves both modes, since it issues each of its draws through the DrawElements
    // entry set above.
    entries.MultiDrawElements = static_cast<void (T::*)(GLenum, const GLsizei*, GLenum, const void* const*, GLsizei)>(
        &VertexPath::MultiDrawElements);
    // The layout was set up again in either case, but the dirty bits are raised only when the mode
    // really changes, so choosing the same mode again costs no extra validation.
    if (m_oArrays.sourceMode != uiMode) {
        m_uiDirty |= 0x0A;
        m_oArrays.sourceMode = uiMode;
    }
}

// Runs the choice and the installation together, so that the entries follow the present state of
// the arrays.
void VertexPath::ReselectSourceMode() {
    MUINT32 uiMode = kSourceModeCopy;
    ChooseSourceMode(&uiMode);
    SetSourceMode(uiMode, 1);
}

// ---- Copy layout -------------------------------------------------------------------

void VertexPath::SetupCopyLayout() {
    // Decides for each slot whether it is part of the copied vertex, how many components it has,
    // and which converter writes it from its array or from the current value. Then it lays out the
    // offsets and picks a fast routine or the table emitter. No data address is taken here;
    // ResolveArraySources does that at each draw.
    const ClientArrayRecord& r = m_poExec->VertexArrays();
    AttributeConverterSet& c = ArrayConverters();
    ArrayDrawState& s = m_oArrays;
    ArrayCopySetup& o = s.copy;
    // The sizes as they were, kept so that layoutUpdates counts only the calls that change them.
    const MUINT8 aucBefore[kArraySlots] = {s.sizes[0], s.sizes[1], s.sizes[2], s.sizes[3], s.sizes[4],
                                           s.sizes[5], s.sizes[6], s.sizes[7], s.sizes[8], s.sizes[9]};
    s.vertexEnabled = r.enabled[kArrayVertex];

    // Position: always the vertex array, as floats of its own size.
    const ClientArrayFormat& p = r.formats[kArrayVertex];
    // The low four bits of a GL type name serve as the converter row: GL_FLOAT, 0x1406, gives 6
    // and GL_DOUBLE, 0x140A, gives 10.
    const MUINT32 t = p.type & 0xF;
    // These tests guard the table lookup below: size - 2 must lie in 0 to 2 and the row inside the
    // table. The converter keeps the component count, so a position of size 3 uses [1][1].
    const bool bPositionValid = p.size >= 2 && p.size <= 4 && t < kTypeRows;
    s.sizes[0] = bPositionValid ? static_cast<MUINT8>(p.size) : 0;
    s.types[0] = p.type;
    s.arrays[0] = 1;
    o.slots[0].converter = bPositionValid ? c.m_apoPosition[t][p.size - 2][p.size - 2] : nullptr;
    o.slots[0].fromArray = 1;
    // Without a position converter nothing can be copied. Clearing vertexEnabled makes the draws
    // skip both the resolving of sources and the copy, although the array is enabled.
    if (o.slots[0].converter == nullptr) s.vertexEnabled = 0;

    // The other slots: in the layout when the immediate-mode layout carries
    // them; from their array when it is enabled and of a type the
    // converters serve, else from the current value.
    const MUINT8 aucLayout[kArraySlots] = {0,
                                           m_oLayout.normal,
                                           m_oLayout.color,
                                           m_oLayout.secondaryColor,
                                           m_oLayout.fogCoord,
                                           m_oLayout.texCoord[0],
                                           m_oLayout.texCoord[1],
                                           m_oLayout.texCoord[2],
                                           m_oLayout.texCoord[3],
                                           m_oLayout.edgeFlag};
    constexpr MUINT32 F = glenum::FLOAT & 0xF;
    for (MUINT32 k = 1; k < kArraySlots; ++k) {
        ArraySlotSource& src = o.slots[k];
        const ClientArrayFormat& f = r.formats[kSlotArrays[k]];
        const MUINT32 ft = f.type & 0xF;
        const MUINT32 L = aucLayout[k];
        src.fromArray = 0;
        src.converter = nullptr;
        s.sizes[k] = static_cast<MUINT8>(L);
        s.types[k] = glenum::FLOAT;
        // A slot the layout lacks keeps size 0, and the later steps go by that size before they
        // use anything else of the slot.
        if (L == 0) continue;
        const AttributeConverter* poArray = nullptr;
        MUINT32 uiSize = L;
        // A type without a byte size has no converter row to use, so such an array is passed over
        // and the slot falls back to the current value.
        if (r.enabled[kSlotArrays[k]] && GLTypeBytes(f.type) != 0) {
            switch (k) {
            case 1: poArray = f.size == 3 ? c.m_apoNormal[ft][1] : nullptr; break;
            case 2:
                // The array's own component count replaces that of the immediate-mode layout. A
                // layout with three colour components and an array of four gives a copied vertex
                // with four, so the two layouts can differ; EndArrayDraw deals with that.
                if (f.size == 3 || f.size == 4) {
                    uiSize = static_cast<MUINT32>(f.size);
                    poArray = c.m_apoColor[ft][f.size - 3][uiSize == 4 ? 5 : 1];
                }
                break;
            case 3: poArray = f.size == 3 || f.size == 4 ? c.m_apoColor[ft][f.size - 3][1] : nullptr; break;
            case 4: poArray = f.size == 1 ? c.m_apoFogCoord[ft][1] : nullptr; break;
            // The edge flag is marked as read from its array but gets no converter here;
            // UseTableEmitter sets its writer.
            case kArraySlotEdgeFlag: src.fromArray = 1; break;
            default:
                // As with the colour, the array's size wins: a unit with two components in the
                // layout and an array of three is copied with three.
                if (f.size >= 1 && f.size <= 4) {
                    uiSize = static_cast<MUINT32>(f.size);
                    poArray = c.m_apoTexCoord[ft][f.size - 1][uiSize];
                }
                break;
            }
        }
        // Only here does the slot take the array's size and type. FindFastCopyRow relies on the
        // type to turn down arrays that are not of floats.
        if (poArray != nullptr) {
            src.fromArray = 1;
            src.converter = poArray;
            s.sizes[k] = static_cast<MUINT8>(uiSize);
            s.types[k] = f.type;
        } else if (k != kArraySlotEdgeFlag) {
            // The current value: four floats (three for the normal, one for the fog coordinate).
            uiSize = L;
            // The current value is always held as floats, hence row F. The source index is that of
            // the full value, [1] for a four-component colour and [3] for four texture
            // coordinates, while the last index follows the size wanted in the vertex.
            switch (k) {
            case 1: src.converter = c.m_apoNormal[F][1]; break;
            case 2: src.converter = c.m_apoColor[F][1][L == 4 ? 5 : 1]; break;
            case 3: src.converter = c.m_apoColor[F][1][1]; break;
            case 4: src.converter = c.m_apoFogCoord[F][1]; break;
            default: src.converter = c.m_apoTexCoord[F][3][L]; break;
            }
        }
        s.arrays[k] = src.fromArray;
    }

    MUINT32 auiOffsets[kDestinationOffsets];
    o.vertexSize = LayoutOffsets(LayoutOf(s), auiOffsets);
    // The offset list starts with the slot after the position, so slot k finds its offset at k -
    // 1.
    for (MUINT32 k = 1; k < kArraySlots; ++k) o.slots[k].offset = auiOffsets[k - 1];
    if (memcmp(aucBefore, s.sizes, sizeof aucBefore) != 0) s.layoutUpdates += 1;

    // Sizes, types and array flags of all slots must be final before the search, as a row matches
    // on all of them. Rows count from 1, so that 0 can mean none.
    s.fastRow = FindFastCopyRow(s);
    if (s.fastRow != 0) {
        s.routine = FastCopyRoutine(s.fastRow);
        const FastCopyRow& row = kFastCopyRows[s.fastRow - 1];
        // A kTwinWithoutColorArray row offers its indexed routine only while the colour comes from
        // the current value. With a colour array enabled, s.indexed is null and the plain routine
        // alone remains.
        s.indexed = row.twin == kTwin || (row.twin == kTwinWithoutColorArray && !s.arrays[2]) ? FastCopyTwin(s.fastRow)
                                                                                              : nullptr;
        return;
    }
    UseTableEmitter();
}

void VertexPath::UseTableEmitter() {
    // The layout's emitter of table 0 (entry 128 normal + 64 secondary
    // colour + 32 fog + 16, 8, 4, 2 units 0-3 + 1 edge flag), with the
    // writers and offsets of the copy layout; the sources follow at each
    // draw (ResolveArraySources).
    ArrayDrawState& s = m_oArrays;
    const ArrayCopySetup& o = s.copy;
    s.routine = nullptr;
    s.indexed = nullptr;
    SelectArrayEmitter(PackLayout(LayoutOf(s)));
    ArrayEmitterState& st = m_oArrayEmitter;
    // The emitter keeps a pointer to the array set, not a copy, so what ResolveArraySources writes
    // there later is what it reads.
    st.arrays = &s.arraySet;
    for (MUINT32 k = 0; k < kArraySlots; ++k) st.writers[k] = o.slots[k].converter;
    // This replaces the null that the loop above copied for the edge flag, whose slot has no
    // converter in either case.
    st.writers[kArraySlotEdgeFlag] = s.sizes[kArraySlotEdgeFlag] != 0 ? ArrayConverters().m_apoEdgeFlag[1][1] : nullptr;
    for (MUINT32 k = 1; k < kArraySlots; ++k) st.offsets[k - 1] = o.slots[k].offset;
    st.vertexSize = o.vertexSize;
}

// Gives every slot in use its address, its stride and the number of elements it can supply, then
// mirrors them into the emitter's records. It needs the slots as SetupCopyLayout left them. The
// result is false when an array in use has no readable data. The copy draws test vertexEnabled
// before they call it, which keeps out a position without a converter.
bool VertexPath::ResolveArraySources() {
    VertexArrayState& a = m_poExec->VertexArrays();
    const ClientArrayRecord& r = a;
    ArrayCopySetup& o = m_oArrays.copy;
    const CurrentAttribRecord* c = m_poCurrent;
    if (c == nullptr) return false;  // no sink: no current values to complete a vertex
    const MUINT8* const apucCurrent[kArraySlots] = {nullptr,
                                                    reinterpret_cast<const MUINT8*>(c->normal),
                                                    reinterpret_cast<const MUINT8*>(m_pfColorSource),
                                                    reinterpret_cast<const MUINT8*>(c->secondaryColor),
                                                    reinterpret_cast<const MUINT8*>(&c->fogCoord),
                                                    reinterpret_cast<const MUINT8*>(c->texCoords[0]),
                                                    reinterpret_cast<const MUINT8*>(c->texCoords[1]),
                                                    reinterpret_cast<const MUINT8*>(c->texCoords[2]),
                                                    reinterpret_cast<const MUINT8*>(c->texCoords[3]),
                                                    nullptr};
    bool bAll = true;
    for (MUINT32 k = 0; k < kArraySlots; ++k) {
        ArraySlotSource& s = o.slots[k];
        if (k != 0 && m_oArrays.sizes[k] == 0) continue;
        // Stride 0 makes every index read the same address, so one current value serves the whole
        // draw, and the element count of all ones keeps it from limiting the range.
        if (!s.fromArray) {
            s.base = apucCurrent[k];
            s.stride = 0;
            s.elements = ~0ull;
            continue;
        }
        const ClientArrayFormat& f = r.formats[kSlotArrays[k]];
        const MUINT32 uiBytes = k == kArraySlotEdgeFlag ? 1 : static_cast<MUINT32>(f.size) * GLTypeBytes(f.type);
        // A stride of 0 means tightly packed elements in GL: three floats are then 12 bytes apart.
        // From here on the stride holds a real distance.
        s.stride = f.stride != 0 ? static_cast<MUINT32>(f.stride) : uiBytes;
        if (f.buffer == 0 && f.objectId == 0) {
            // Client memory: its extent is the application's to keep.
            s.base = static_cast<const MUINT8*>(ClientMemory(f));
            s.elements = s.base != nullptr ? ~0ull : 0;
        } else {
            // A buffer object: only elements wholly inside its storage are read.
            MUINT32 uiSize = 0;
            const MUINT8* pucData =
                a.SharedObjects() != nullptr ? a.SharedObjects()->StorageOf(f.objectId, &uiSize) : nullptr;
            const MUINT64 ullStart = f.offset;
            // The first element must fit whole, which also keeps the subtraction below from going
            // under zero.
            if (pucData == nullptr || ullStart + uiBytes > uiSize) {
                s.base = nullptr;
                s.elements = 0;
            } else {
                s.base = pucData + ullStart;
                // The last element need not be followed by its padding. With 100 bytes of storage,
                // offset 4, elements of 12 bytes and stride 16, (100 - 4 - 12) / 16 + 1 gives 6;
                // the sixth ends at byte 96.
                s.elements = (uiSize - ullStart - uiBytes) / s.stride + 1;
            }
        }
        // The loop runs on after a missing array, so the emitter records below are filled for all
        // slots even when the result is false.
        if (s.base == nullptr) bAll = false;
    }
    // The table-0 emitters read the same sources: arrays at their resolved
    // data (already bounded by the draw's element checks), current values
    // where no array is read.
    ClientArraySet& cs = m_oArrays.arraySet;
    // The emitter's arrays in slot order, so that one index serves both records.
    ClientArray* const apoArrays[kArraySlots] = {&cs.vertex,      &cs.normal,      &cs.color,       &cs.secondaryColor,
                                                 &cs.fogCoord,    &cs.texCoord[0], &cs.texCoord[1], &cs.texCoord[2],
                                                 &cs.texCoord[3], &cs.edgeFlag};
    for (MUINT32 k = 0; k < kArraySlots; ++k) {
        const ArraySlotSource& src = o.slots[k];
        ClientArray& a = *apoArrays[k];
        // Slots that are not read from an array are cleared as well, or a pointer from an earlier
        // draw would stay behind in the record.
        a.enabled = (k == 0 || m_oArrays.sizes[k] != 0) && src.fromArray ? 1 : 0;
        a.pointer = a.enabled ? src.base : nullptr;
        a.stride = a.enabled ? src.stride : 0;
        m_oArrayEmitter.steps[k] = a.stride;
    }
    // The normal is also kept as a pair of step and address. Without an array the step is 0 and
    // the address is that of the current normal, so it repeats for each vertex.
    m_oArrayEmitter.normal = {cs.normal.stride, cs.normal.enabled ? static_cast<const MUINT8*>(cs.normal.pointer)
                                                                  : reinterpret_cast<const MUINT8*>(c->normal)};
    return bAll;
}

// The smallest element count over the arrays in use bounds the draw. Positions for 6 elements and
// colours for 4 give 4, so a draw of 3 vertices from element 2 is refused. When all arrays lie in
// client memory the result is all ones and sets no bound.
MUINT64 ReadableElements(const ArrayDrawState& s) {
    MUINT64 n = ~0ull;
    for (MUINT32 k = 0; k < kArraySlots; ++k)
        if ((k == 0 || s.sizes[k] != 0) && s.copy.slots[k].fromArray && s.copy.slots[k].elements < n)
            n = s.copy.slots[k].elements;
    return n;
}

// ---- Preparation and range copy ----------------------------------------------------

void VertexPath::PrepareArrayDraw() {
    // A format the sink published since the last validation (a current value
    // of another size) reaches the layout before the copy layout follows it.
    if (m_uiDirty & kDirtyVertexFormat) SelectEmitters();
    // The layout is worked out anew for each draw, since the array state may have changed since
    // the mode was chosen.
    SetupCopyLayout();
    VertexBuffer* vb = m_poVertexBuffer;
    const VertexLayout oLayout = LayoutOf(m_oArrays);
    const MUINT32 uiSize = m_oArrays.copy.vertexSize;
    // A limit of 0 is the mark EndArrayDraw leaves behind, so it forces the stride to be set again
    // even if the size happens to be equal.
    if (vb->stride != uiSize || vb->limit == 0 || m_oWrittenLayout != oLayout) {
        // The vertices of another layout go out first; the device draws the
        // following ones at the array layout's size.
        m_oWrittenLayout = oLayout;
        vb->SetStride(uiSize, PackLayout(oLayout));
    }
    vb->pointPolygons = DrawsPolygonsAsSmoothPoints(*m_poExec) ? 1 : 0;
    // The render context reads the array vertices by their own record.
    EmitVertexRecord(oLayout);
}

// The counterpart of PrepareArrayDraw, to be called on each way out after it, including a draw
// that copied nothing or moves to the software path.
void VertexPath::EndArrayDraw() {
    const VertexLayout oLayout = LayoutOf(m_oArrays);
    if (oLayout == m_oLayout) return;
    // The buffer holds vertices of the array layout: the next glBegin sets
    // its own vertex size again (which submits them first), and the next
    // array draw finds the layout it left.
    m_oWrittenLayout = m_oLayout;
    m_poVertexBuffer->limit = 0;
}

// Copies a range of vertices into the buffer through a callback that fetches the elements from one
// index up to, but not including, another. A draw that fits goes in as one reservation; a longer
// one is split into chunks. The fetch has no way to report a failure, so the range must be checked
// before.
void CopyRangeIntoBuffer(VertexBuffer& vb, MUINT32 uiSize, GLenum eMode, MUINT32 uiFirst, MUINT32 uiCount,
                         RangeFetch pfnFetch, void* pvContext) {
    // A line loop is a line strip closed by a second copy of its first
    // vertex; GL closes a loop of two vertices as well (back to the first).
    const bool bClose = eMode == glenum::LINE_LOOP && uiCount >= 2;
    const GLenum eDraw = eMode == glenum::LINE_LOOP ? glenum::LINE_STRIP : eMode;
    // The limit is 0 after a draw with an array layout. Opening the buffer again also resets the
    // mode, so that the comparison further down sees a new primitive.
    if (vb.limit == 0) {
        vb.limit = vb.capacity;
        vb.mode = VertexBuffer::kNoMode;
    }
    MUINT32 n = uiCount + (bClose ? 1 : 0);
    // The closing vertex can wrap the count: 0xFFFFFFFF + 1 is 0, which would look like a small
    // draw. In that case the split path takes over with uiCount itself.
    if (n >= uiCount) {
        // The count goes in by address, and the fetches below use the value it holds after the
        // call.
        if (MUINT8* pucRoom = vb.ReservePrimitive(&n, eDraw); pucRoom != nullptr) {
            if (bClose) {
                // A loop of 4 vertices from element 10 has n = 5: elements 10 to 13 fill the first
                // four places, and element 10 is fetched once more into the fifth.
                pfnFetch(pvContext, pucRoom, uiFirst, uiFirst + n - 1);
                pfnFetch(pvContext, pucRoom + size_t(n - 1) * uiSize, uiFirst, uiFirst + 1);
            } else {
                pfnFetch(pvContext, pucRoom, uiFirst, uiFirst + n);
            }
            // The buffer is submitted early so that the six spare vertices SplitChunk counts on
            // are there for the next draw.
            if (vb.count + 6 > vb.limit) {
                vb.Submit();
                vb.start = vb.count;
            }
            return;
        }
    }
    // The draw does not fit: chunks of whole primitives, the open primitive's
    // shared vertices carried across each submit by ReserveVertices.
    if (!vb.ListEmpty()) vb.Submit();
    // The mode is compared after the submit. Only a change of mode begins a new primitive and
    // records it in both mode fields.
    if (static_cast<MINT32>(eDraw) != vb.mode) {
        vb.BeginPrimitive(eDraw);
        vb.mode = static_cast<MINT32>(eDraw);
        vb.beginMode = eDraw;
    }
    vb.start = vb.count;
    const MUINT32 uiChunk = SplitChunk(eDraw, vb.limit);
    // A chunk of 0 means that this mode cannot be split at this limit, and the draw is dropped;
    // going on would take 0 vertices at each turn and not end.
    if (uiChunk == 0) return;
    // Hands out room for k vertices. While they fit, the address is computed and the count moved
    // here; otherwise ReserveVertices finds the room, and its null result ends the copy.
    auto room = [&vb, uiSize](MUINT32 k) -> MUINT8* {
        if (vb.count + k > vb.limit) return vb.ReserveVertices(k);
        MUINT8* p = vb.base + size_t(vb.count) * uiSize;
        vb.count += k;
        return p;
    };
    MUINT32 uiRemaining = uiCount;
    MUINT32 uiAt = uiFirst;
    // With a limit of 100, 210 triangle vertices go out as 93, 93 and 24. Each chunk but the last
    // is of full size, so the cuts fall between primitives.
    while (uiRemaining > 0) {
        const MUINT32 uiTake = uiChunk < uiRemaining ? uiChunk : uiRemaining;
        uiRemaining -= uiTake;
        MUINT8* pucRoom = room(uiTake);
        if (pucRoom == nullptr) break;
        pfnFetch(pvContext, pucRoom, uiAt, uiAt + uiTake);
        uiAt += uiTake;
    }
    // The closing vertex of a loop is fetched after all chunks, again from the first element, as
    // the batch that held it may be gone by now.
    if (bClose) {
        if (MUINT8* pucRoom = room(1); pucRoom != nullptr) pfnFetch(pvContext, pucRoom, uiFirst, uiFirst + 1);
    }
    vb.CallPrimitiveEnd();
    if (vb.count + 6 > vb.limit) {
        vb.Submit();
        vb.start = vb.count;
    }
}

void VertexPath::CopyArrayRange(GLenum eMode, MUINT32 uiFirst, MUINT32 uiCount) {
    // The lambda captures nothing, so it converts to a plain function pointer; the object travels
    // as the context argument instead.
    const RangeFetch pfnFetch = [](void* pv, MUINT8* pucDest, MUINT32 uiFrom, MUINT32 uiEnd) {
        static_cast<VertexPath*>(pv)->CopyArrayElements(pucDest, uiFrom, uiEnd);
    };
    CopyRangeIntoBuffer(*m_poVertexBuffer, m_oArrays.copy.vertexSize, eMode, uiFirst, uiCount, pfnFetch, this);
}

// ---- The commands ------------------------------------------------------------------

bool ArrayProgramsFailValidation(GLApiExec& oExec) {
    // Only the programs in effect for the two stages are asked. A stage without a program gives
    // null and cannot fail.
    GLSLProgramState& g = oExec.GlslProgram();
    for (const GLSLProgramObject* po : {g.EffectiveVertexProgram(), g.EffectiveFragmentProgram()})
        if (po != nullptr && po->FailsValidation()) return true;
    return false;
}

bool VertexPath::ProgramFailsValidation() { return ArrayProgramsFailValidation(*m_poExec); }

// True when a draw must end in INVALID_OPERATION, either because of a program or because an array
// that would be read has no storage.
bool ArrayDrawFailsValidation(GLApiExec& oExec) {
    if (ArrayProgramsFailValidation(oExec)) return true;
    // Generic arrays are read only by a vertex program.
    const bool bGeneric = oExec.GlslProgram().EffectiveVertexProgram() != nullptr;
    return oExec.VertexArrays().ReadsArrayWithoutStorage(bGeneric);
}

// Records at most one error, testing mode first, then the numbers, then the state. A disabled
// vertex array gives false without an error, so the command silently draws nothing.
bool CheckDrawArrays(GLApiExec& oExec, bool bInside, GLenum eMode, GLint iFirst, GLsizei iCount) {
    GLErrorRecord& e = oExec.m_oErrorRecord;
    if (eMode > 9) return e.Record(glenum::INVALID_ENUM), false;
    if (iCount < 0 || iFirst < 0) return e.Record(glenum::INVALID_VALUE), false;
    if (bInside || ArrayDrawFailsValidation(oExec)) return e.Record(glenum::INVALID_OPERATION), false;
    return static_cast<const ClientArrayRecord&>(oExec.VertexArrays()).enabled[kArrayVertex] != 0;
}

// Checks only what concerns the whole command. The vertex array and the single counts are left to
// the callers: MultiDrawArraysCopy tests them itself, and MultiDrawElements leaves the array to
// each DrawElements.
bool CheckMultiDraw(GLApiExec& oExec, GLenum eMode, GLsizei iPrimcount) {
    GLErrorRecord& e = oExec.m_oErrorRecord;
    if (eMode > 9) return e.Record(glenum::INVALID_ENUM), false;
    if (iPrimcount < 0) return e.Record(glenum::INVALID_VALUE), false;
    if (ArrayDrawFailsValidation(oExec)) return e.Record(glenum::INVALID_OPERATION), false;
    return true;
}

// The result tells two things apart: modeTaken says that the mode was accepted, and a null indices
// pointer says that nothing is to be drawn, with or without an error. The order of the tests
// decides which error an application sees when several apply.
ElementDraw CheckDrawElements(GLApiExec& oExec, bool bInside, bool bClientIndices, GLenum eMode, GLsizei iCount,
                              GLenum eType, const void* pvIndices) {
    ElementDraw d;
    GLErrorRecord& e = oExec.m_oErrorRecord;
    if (bInside || ArrayDrawFailsValidation(oExec)) return e.Record(glenum::INVALID_OPERATION), d;
    if (iCount < 0) return e.Record(glenum::INVALID_VALUE), d;
    if (iCount == 0) return d;
    // CheckPrimitiveCount gets the count by address, so the later size check and the result use n
    // and not iCount.
    GLsizei n = iCount;
    if (CheckPrimitiveCount(&e, eMode, &n) == kHwCodeNone) return d;
    d.modeTaken = true;
    VertexArrayState& a = oExec.VertexArrays();
    // A bad index type is an error whether or not the vertex array is enabled.
    const MUINT32 uiBytes =
        eType == glenum::UNSIGNED_BYTE || eType == glenum::UNSIGNED_SHORT || eType == glenum::UNSIGNED_INT
            ? GLTypeBytes(eType)
            : 0;
    if (uiBytes == 0) return e.Record(glenum::INVALID_VALUE), d;
    if (!static_cast<const ClientArrayRecord&>(a).enabled[kArrayVertex]) return d;
    const MUINT8* pucIndices = static_cast<const MUINT8*>(pvIndices);
    if (!bClientIndices && a.IsBufferBound(glbuffer::ELEMENT_ARRAY_BUFFER)) {
        // The indices lie in the bound element buffer from the given offset;
        // a list that passes the end of its storage is not drawn.
        MUINT32 uiSize = 0;
        const MUINT8* pucData =
            a.SharedObjects() != nullptr
                ? a.SharedObjects()->StorageOf(a.BoundBufferId(glbuffer::ELEMENT_ARRAY_BUFFER), &uiSize)
                : nullptr;
        // With an element buffer bound, GL passes a byte offset in the pointer argument. The sum
        // is made in 64 bits: six shorts from offset 4 need 4 + 6 * 2 = 16 bytes of storage.
        const MUINT64 ullOffset = reinterpret_cast<std::uintptr_t>(pvIndices);
        if (pucData == nullptr || ullOffset + MUINT64(n) * uiBytes > uiSize) return d;
        pucIndices = pucData + ullOffset;
    }
    d.indices = pucIndices;
    d.count = static_cast<MUINT32>(n);
    d.indexBytes = uiBytes;
    return d;
}

// Holds an array lock for the length of a scope. It is taken only when no lock is held, which a
// count of 0 shows; both ends belong to the range, so elements 5 to 9 give a count of 5.
ArrayRangeLock::ArrayRangeLock(ClientArrayRecord& r, GLuint uiStart, GLuint uiEnd)
    : m_oRecord(r), m_iFirst(r.lockFirst), m_iCount(r.lockCount) {
    if (m_iCount == 0) {
        r.lockFirst = static_cast<MINT32>(uiStart);
        r.lockCount = static_cast<MINT32>(uiEnd - uiStart + 1);
    }
}

// The saved values are written back in either case: they undo the lock taken here, and they equal
// what is there if one was held before.
ArrayRangeLock::~ArrayRangeLock() {
    m_oRecord.lockFirst = m_iFirst;
    m_oRecord.lockCount = m_iCount;
}

// Draws a range of the arrays by copying it into the vertex buffer. The steps depend on their
// order: the checks, then the layout, then the sources, then the bounds, and at last EndArrayDraw.
void VertexPath::DrawArraysCopy(GLenum eMode, GLint iFirst, GLsizei iCount) {
    m_uiDraws += 1;
    if (!CheckDrawArrays(*m_poExec, m_ucOpen != 0, eMode, iFirst, iCount)) return;
    m_oArrays.currentMode = eMode;
    if (m_poVertexBuffer == nullptr || !m_poVertexBuffer->IsUsable()) {
        // Without a vertex buffer the path builds vertices one by one.
        CallDrawEntry<&GLDrawEntries::Begin>(this, eMode);
        for (GLsizei k = 0; k < iCount; ++k) ArrayElementGeneral(iFirst + k);
        CallDrawEntry<&GLDrawEntries::End>(this);
        return;
    }
    PrepareArrayDraw();
    // Every element the draw reads lies inside its array's storage, or nothing is drawn.
    if (m_oArrays.vertexEnabled && ResolveArraySources() &&
        MUINT64(iFirst) + MUINT64(iCount) <= ReadableElements(m_oArrays)) {
        // A polygon outline of more vertices than a batch is drawn whole, on the software path.
        if (OutlinePastTheBuffer(eMode, MUINT64(iCount))) {
            // EndArrayDraw comes before the change of path, while the buffer still belongs to this
            // one. The command is then issued again from the start, which is why nothing may have
            // been copied yet.
            EndArrayDraw();
            ChooseTheSoftwarePath();
            return GLEntry::glDrawArrays(eMode, iFirst, iCount);
        }
        CopyArrayRange(eMode, static_cast<MUINT32>(iFirst), static_cast<MUINT32>(iCount));
    }
    EndArrayDraw();
}

// Draws several ranges under one preparation, so that the layout and the sources are worked out
// once. A range with no vertices or a negative start is passed over without an error, and the
// others are still drawn.
void VertexPath::MultiDrawArraysCopy(GLenum eMode, const GLint* piFirst, const GLsizei* piCount, GLsizei iPrimcount) {
    m_uiDraws += 1;
    if (!CheckMultiDraw(*m_poExec, eMode, iPrimcount)) return;
    if (!static_cast<const ClientArrayRecord&>(m_poExec->VertexArrays()).enabled[kArrayVertex]) return;
    m_oArrays.currentMode = eMode;
    if (m_poVertexBuffer == nullptr || !m_poVertexBuffer->IsUsable()) {
        for (GLsizei i = 0; i < iPrimcount; ++i) {
            if (piCount[i] < 1 || piFirst[i] < 0) continue;
            CallDrawEntry<&GLDrawEntries::Begin>(this, eMode);
            for (GLsizei k = 0; k < piCount[i]; ++k) ArrayElementGeneral(piFirst[i] + k);
            CallDrawEntry<&GLDrawEntries::End>(this);
        }
        return;
    }
    PrepareArrayDraw();
    if (m_oArrays.vertexEnabled && ResolveArraySources()) {
        const MUINT64 ullReadable = ReadableElements(m_oArrays);
        // A polygon outline of more vertices than a batch: the whole draw
        // goes to the software path, which draws every polygon whole.
        for (GLsizei i = 0; i < iPrimcount; ++i) {
            if (piCount[i] < 1 || !OutlinePastTheBuffer(eMode, MUINT64(piCount[i]))) continue;
            EndArrayDraw();
            ChooseTheSoftwarePath();
            return GLEntry::glMultiDrawArrays(eMode, piFirst, piCount, iPrimcount);
        }
        for (GLsizei i = 0; i < iPrimcount; ++i) {
            if (piCount[i] < 1 || piFirst[i] < 0) continue;
            // A range that passes the end of an array is left out on its own; with 4 readable
            // elements, a first of 2 and a count of 3 is skipped.
            if (MUINT64(piFirst[i]) + MUINT64(piCount[i]) > ullReadable) continue;
            CopyArrayRange(eMode, static_cast<MUINT32>(piFirst[i]), static_cast<MUINT32>(piCount[i]));
        }
    }
    EndArrayDraw();
}

void VertexPath::DrawElementsCopy(GLenum eMode, GLsizei iCount, GLenum eType, const void* pvIndices) {
    m_uiDraws += 1;
    const ElementDraw d =
        CheckDrawElements(*m_poExec, m_ucOpen != 0, m_oArrays.clientIndices != 0, eMode, iCount, eType, pvIndices);
    // The mode is recorded as soon as it was accepted, even if the draw then ends for lack of
    // indices.
    if (d.modeTaken) m_oArrays.currentMode = eMode;
    if (d.indices == nullptr) return;
    const GLsizei n = static_cast<GLsizei>(d.count);
    // CheckDrawElements lets through only index sizes of 1, 2 and 4 bytes, so the default is the
    // 32-bit case.
    switch (d.indexBytes) {
    case 1: return DrawIndexed(n, d.indices, eMode);
    case 2: return DrawIndexed(n, reinterpret_cast<const MUINT16*>(d.indices), eMode);
    default: return DrawIndexed(n, reinterpret_cast<const MUINT32*>(d.indices), eMode);
    }
}

void VertexPath::DrawRangeElementsCopy(GLenum eMode, GLuint uiStart, GLuint uiEnd, GLsizei iCount, GLenum eType,
                                       const void* pvIndices) {
    // This error is raised before the lock is built, as uiEnd - uiStart + 1 makes sense only for
    // an ordered range.
    if (uiEnd < uiStart) return m_poExec->m_oErrorRecord.Record(glenum::INVALID_VALUE);
    // The range locks the arrays for the draw; a lock the application holds
    // is kept as it was.
    ArrayRangeLock oLock(m_poExec->VertexArrays(), uiStart, uiEnd);
    // The call goes through the entry table, so it reaches the routine installed for the present
    // mode, with the range lock still in force until the scope ends.
    CallDrawEntry<&GLDrawEntries::DrawElements>(this, eMode, iCount, eType, pvIndices);
}

// Finds the element array's indices and how many bytes can be read there. Client memory has no
// known extent and reports all ones; a buffer without storage, or an offset past its end, gives
// null.
const MUINT8* ElementArrayData(VertexArrayState& a, MUINT64* pullBytes) {
    const ClientArrayRecord& r = a;
    const ClientArrayFormat& f = r.formats[kArrayElement];
    *pullBytes = ~0ull;
    if (f.buffer == 0 && f.objectId == 0) return static_cast<const MUINT8*>(ClientMemory(f));
    MUINT32 uiSize = 0;
    const MUINT8* pucData = a.SharedObjects() != nullptr ? a.SharedObjects()->StorageOf(f.objectId, &uiSize) : nullptr;
    // An offset equal to the size is let through with 0 bytes left; ElementArrayFits then turns
    // down any draw with a positive count and a known type.
    if (pucData == nullptr || f.offset > uiSize) return nullptr;
    *pullBytes = uiSize - f.offset;
    return pucData + f.offset;
}

bool ElementArrayFits(VertexArrayState& a, GLsizei iCount, const MUINT8** ppucIndices, GLenum* peType) {
    MUINT64 ullBytes = 0;
    *ppucIndices = ElementArrayData(a, &ullBytes);
    *peType = static_cast<const ClientArrayRecord&>(a).elementType;
    // An unknown type has a size of 0 and passes the test below, so that CheckDrawElements can
    // report it. With shorts, 100 indices need 200 bytes.
    const MUINT32 uiBytes = GLTypeBytes(*peType);
    // An element array in a buffer object draws only when its storage holds every index.
    if (ullBytes != ~0ull && iCount > 0 && uiBytes != 0 && MUINT64(iCount) * uiBytes > ullBytes) return false;
    // A null pointer is accepted for counts of 0 or less, so that a negative count still reaches
    // the check that records its error.
    return *ppucIndices != nullptr || iCount <= 0;
}

void VertexPath::DrawElementArrayCopy(GLenum eMode, GLsizei iCount) {
    const MUINT8* pucIndices = nullptr;
    GLenum eType = 0;
    if (ElementArrayFits(m_poExec->VertexArrays(), iCount, &pucIndices, &eType)) {
        // The element buffer binding does not apply to the element array's pointer.
        m_oArrays.clientIndices = 1;
        CallDrawEntry<&GLDrawEntries::DrawElements>(this, eMode, iCount, eType, static_cast<const void*>(pucIndices));
        m_oArrays.clientIndices = 0;
    }
    // This runs whether or not anything was drawn, and after the flag is back at 0.
    SwitchToStreamForElementBuffer();
}

void VertexPath::DrawRangeElementArrayCopy(GLenum eMode, GLuint uiStart, GLuint uiEnd, GLsizei iCount) {
    if (uiEnd < uiStart) return m_poExec->m_oErrorRecord.Record(glenum::INVALID_VALUE);
    // The lock has to stay alive over the call below, which finds the vertices through the same
    // array record.
    ArrayRangeLock oLock(m_poExec->VertexArrays(), uiStart, uiEnd);
    DrawElementArrayCopy(eMode, iCount);
}

void VertexPath::MultiDrawElements(GLenum eMode, const GLsizei* piCount, GLenum eType, const void* const* ppvIndices,
                                   GLsizei iPrimcount) {
    if (!CheckMultiDraw(*m_poExec, eMode, iPrimcount)) return;
    // Each list goes through the DrawElements entry and is checked there by itself, so one that
    // fails does not stop the next. The entry is looked up again for each list, which allows for a
    // change of path in between.
    for (GLsizei i = 0; i < iPrimcount; ++i)
        if (piCount[i] > 0) CallDrawEntry<&GLDrawEntries::DrawElements>(this, eMode, piCount[i], eType, ppvIndices[i]);
}
