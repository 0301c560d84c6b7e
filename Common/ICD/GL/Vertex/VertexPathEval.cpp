// The vertex path's rectangle, evaluator and accumulation commands. glRect and the mesh and
// point commands go through the path's own draw-table entries (glBegin,
// glVertex2f, glEvalCoord and glEnd as installed), so a path that replaces
// one of those entries changes what these commands draw. The coordinate
// commands evaluate the enabled maps and write one vertex straight into the
// buffer with the layout's writers.
#include <stddef.h>
#include <string.h>

#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Immediate/GLAttribSink.h"
#include "Common/ICD/GL/NeighbourCalls.h"
#include "Common/ICD/GL/Vertex/AccumOperation.h"
#include "Common/ICD/GL/Vertex/EntryCommands.h"
#include "Common/ICD/GL/Vertex/VertexPath.h"
#include "Common/ICD/OS/WDDM/GLSurface.h"

namespace {

// Map indices within a dimension: colour 4, index, normal, texture 1-4, vertex 3, vertex 4.
constexpr MUINT32 kMapVertex4 = 8;

}  // namespace

GLfloat GridParameter(MINT64 i, MINT32 n, GLfloat a, GLfloat b) {
    if (i == n) return b;
    // The step is a float before the product: the grid is the same whatever
    // order its points are evaluated in, and its last point is exactly b.
    const GLfloat fStep = (b - a) / static_cast<GLfloat>(n);
    return static_cast<GLfloat>(i) * fStep + a;
}

namespace entrycommands {

void Rect(GLDrawTable* t, GLApiExec* x, GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2) {
    // Between glBegin and glEnd the rectangle is an error that has no
    // effect: its corners must not join the open primitive, nor its glEnd
    // end it.
    if (t->InBeginEnd()) {
        if (x != nullptr) x->m_oErrorRecord.Record(glenum::INVALID_OPERATION);
        return;
    }
    CallDrawEntry<&GLDrawEntries::Begin>(t, static_cast<GLenum>(glenum::QUADS));
    CallDrawEntry<&GLDrawEntries::Vertex2f>(t, x1, y1);
    CallDrawEntry<&GLDrawEntries::Vertex2f>(t, x2, y1);
    CallDrawEntry<&GLDrawEntries::Vertex2f>(t, x2, y2);
    CallDrawEntry<&GLDrawEntries::Vertex2f>(t, x1, y2);
    CallDrawEntry<&GLDrawEntries::End>(t);
}

void EvalMesh1(GLDrawTable* t, GLApiExec& x, bool bOpen, GLenum eMode, GLint i1, GLint i2) {
    if (bOpen) {
        x.m_oErrorRecord.Record(glenum::INVALID_OPERATION);
        return;
    }
    GLenum ePrimitive;
    if (eMode == glenum::POINT) {
        ePrimitive = glenum::POINTS;
    } else if (eMode == glenum::LINE) {
        ePrimitive = glenum::LINE_STRIP;
    } else {
        x.m_oErrorRecord.Record(glenum::INVALID_ENUM);
        return;
    }
    const EvaluatorState& e = x.Evaluator();
    const MINT32 n = e.grid1Un;
    const GLfloat a = e.grid1U1, b = e.grid1U2;
    CallDrawEntry<&GLDrawEntries::Begin>(t, ePrimitive);
    // 64-bit counters: i2 may be the largest GLint.
    for (MINT64 i = i1; i <= i2; ++i) CallDrawEntry<&GLDrawEntries::EvalCoord1f>(t, GridParameter(i, n, a, b));
    CallDrawEntry<&GLDrawEntries::End>(t);
}

void EvalMesh2(GLDrawTable* t, GLApiExec& x, bool bOpen, GLenum eMode, GLint i1, GLint i2, GLint j1, GLint j2) {
    if (bOpen) {
        x.m_oErrorRecord.Record(glenum::INVALID_OPERATION);
        return;
    }
    if (eMode != glenum::POINT && eMode != glenum::LINE && eMode != glenum::FILL) {
        x.m_oErrorRecord.Record(glenum::INVALID_ENUM);
        return;
    }
    const EvaluatorState& e = x.Evaluator();
    auto u = [&](MINT64 i) { return GridParameter(i, e.grid2Un, e.grid2U1, e.grid2U2); };
    auto v = [&](MINT64 j) { return GridParameter(j, e.grid2Vn, e.grid2V1, e.grid2V2); };
    auto coord = [&](MINT64 i, MINT64 j) { CallDrawEntry<&GLDrawEntries::EvalCoord2f>(t, u(i), v(j)); };
    auto begin = [&](GLenum ePrimitive) { CallDrawEntry<&GLDrawEntries::Begin>(t, ePrimitive); };
    auto end = [&] { CallDrawEntry<&GLDrawEntries::End>(t); };
    if (eMode == glenum::LINE) {
        for (MINT64 j = j1; j <= j2; ++j) {
            begin(glenum::LINE_STRIP);
            for (MINT64 i = i1; i <= i2; ++i) coord(i, j);
            end();
        }
        for (MINT64 i = i1; i <= i2; ++i) {
            begin(glenum::LINE_STRIP);
            for (MINT64 j = j1; j <= j2; ++j) coord(i, j);
            end();
        }
    } else if (eMode == glenum::POINT) {
        begin(glenum::POINTS);
        for (MINT64 j = j1; j <= j2; ++j)
            for (MINT64 i = i1; i <= i2; ++i) coord(i, j);
        end();
    } else {
        for (MINT64 j = j1; j < j2; ++j) {
            begin(glenum::QUAD_STRIP);
            for (MINT64 i = i1; i <= i2; ++i) {
                coord(i, j);
                coord(i, j + 1);
            }
            end();
        }
    }
}

void EvalPoint1(GLDrawTable* t, GLApiExec& x, bool bOpen, GLint i) {
    if (!bOpen) return;
    const EvaluatorState& e = x.Evaluator();
    CallDrawEntry<&GLDrawEntries::EvalCoord1f>(t, GridParameter(i, e.grid1Un, e.grid1U1, e.grid1U2));
}

void EvalPoint2(GLDrawTable* t, GLApiExec& x, bool bOpen, GLint i, GLint j) {
    if (!bOpen) return;
    const EvaluatorState& e = x.Evaluator();
    CallDrawEntry<&GLDrawEntries::EvalCoord2f>(t, GridParameter(i, e.grid2Un, e.grid2U1, e.grid2U2),
                                               GridParameter(j, e.grid2Vn, e.grid2V1, e.grid2V2));
}

}  // namespace entrycommands

void VertexPath::RectFloat(GLfloat x1, GLfloat y1, GLfloat x2, GLfloat y2) {
    entrycommands::Rect(this, m_poExec, x1, y1, x2, y2);
}

void VertexPath::EvalMesh1(GLenum eMode, GLint i1, GLint i2) {
    entrycommands::EvalMesh1(this, *m_poExec, InBeginEnd(), eMode, i1, i2);
}

void VertexPath::EvalMesh2(GLenum eMode, GLint i1, GLint i2, GLint j1, GLint j2) {
    entrycommands::EvalMesh2(this, *m_poExec, InBeginEnd(), eMode, i1, i2, j1, j2);
}

void VertexPath::EvalPoint1(GLint i) { entrycommands::EvalPoint1(this, *m_poExec, InBeginEnd(), i); }

void VertexPath::EvalPoint2(GLint i, GLint j) { entrycommands::EvalPoint2(this, *m_poExec, InBeginEnd(), i, j); }

void VertexPath::SelectVertexModeForEval(bool bFour, bool bColorMap) {
    // A colour map gives four components: the layout takes four-component
    // colours (inside a primitive the sink's new format restarts it).
    if (bColorMap && (m_auiFormat[0] & attribformat::kColorRgbaBit) == 0 && m_poSink != nullptr)
        m_poSink->SetColorMode(kColorModeRgba, 1);
    const MUINT32 uiWanted = bFour ? kPositionXYZW : kPositionXYZ;
    if (m_uiPositionMode != uiWanted) SetPositionMode(uiWanted, 0);
}

namespace {

// One evaluated vertex: the sources of the ten writers, the maps' values in
// place of the current attributes they replace.
struct EvalSources {
    GLfloat position[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    GLfloat normal[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GLfloat color[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    GLfloat texCoord0[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

template <class Map, class... P>
const GLfloat* EvaluatedOr(Map* poMaps, MUINT32 uiSelector, GLfloat* pfOut, const GLfloat* pfCurrent, P... params) {
    if (uiSelector == kNoMap || poMaps[uiSelector].Evaluate(pfOut, params...) == 0) return pfCurrent;
    return pfOut;
}

}  // namespace

// What both coordinate commands share once the maps are evaluated: the
// reservation and the writers of the layout. The colour written is the
// current colour (not the material colour the colour source may name), as
// the maps stand in for the current values; the edge flag is the current one.
void VertexPath::WriteEvaluatedVertex(const GLfloat* pfPosition, const GLfloat* pfNormal, const GLfloat* pfColor,
                                      const GLfloat* pfTexCoord0) {
    MUINT8* pucVertex = ReserveOne();
    if (pucVertex == nullptr) {
        if (!TakeHandedOverVertex()) return;
        // The primitive went on on the software path: the evaluated vertex
        // follows through the entry points, and the current values the
        // evaluation does not change are put back.
        const CurrentAttribRecord oSaved = *m_poCurrent;
        GLEntry::glNormal3fv(pfNormal);
        GLEntry::glColor4fv(pfColor);
        GLEntry::glTexCoord4fv(pfTexCoord0);
        GLEntry::glVertex4fv(pfPosition);
        memcpy(m_poCurrent->color, oSaved.color, offsetof(CurrentAttribRecord, generic));
        return;
    }
    const CurrentAttribRecord* c = m_poCurrent;
    const GLfloat fEdge = (c->edgeFlag & 0xFF) == 1 ? 0.0f : 1.0f;
    const GLfloat afEdgePair[2] = {fEdge, fEdge};
    const GLfloat* apfSources[kWriterCount] = {pfPosition,      pfNormal,    pfColor,         c->secondaryColor,
                                               &c->fogCoord,    pfTexCoord0, c->texCoords[1], c->texCoords[2],
                                               c->texCoords[3], afEdgePair};
    m_apoWriters[kWriterPosition]->Write(pfPosition, pucVertex);
    for (MUINT32 i = 0; i < m_uiLiveSlots; ++i) {
        const MUINT32 s = m_aucLiveSlots[i];
        m_apoWriters[s]->Write(apfSources[s], pucVertex + m_auiOffsets[OffsetIndex(static_cast<WriterSlot>(s))]);
    }
}

void VertexPath::EvalCoord1(GLfloat u) {
    if (!InBeginEnd() || m_poCurrent == nullptr) return;
    EvaluatorState& e = m_poExec->Evaluator();
    const EvaluatorSelectors& sel = e.selectors1;
    if (sel.vertex == kNoMap) return;
    SelectVertexModeForEval(sel.vertex == kMapVertex4, sel.color != kNoMap);
    EvalSources o;
    e.maps1[sel.vertex].Evaluate(o.position, u);
    const CurrentAttribRecord* c = m_poCurrent;
    const GLfloat* pfNormal = EvaluatedOr(e.maps1, sel.normal, o.normal, c->normal, u);
    const GLfloat* pfColor = EvaluatedOr(e.maps1, sel.color, o.color, c->color, u);
    const GLfloat* pfTex0 = EvaluatedOr(e.maps1, sel.texture, o.texCoord0, c->texCoords[0], u);
    WriteEvaluatedVertex(o.position, pfNormal, pfColor, pfTex0);
}

void VertexPath::EvalCoord2(GLfloat u, GLfloat v) {
    if (!InBeginEnd() || m_poCurrent == nullptr) return;
    EvaluatorState& e = m_poExec->Evaluator();
    const EvaluatorSelectors& sel = e.selectors2;
    if (sel.vertex == kNoMap) return;
    SelectVertexModeForEval(sel.vertex == kMapVertex4, sel.color != kNoMap);
    EvalSources o;
    const CurrentAttribRecord* c = m_poCurrent;
    const GLfloat* pfNormal;
    if (e.autoNormal && m_oLayout.normal != 0) {
        // The surface normal of the vertex map; normalised here unless
        // GL_NORMALIZE will do it after the transform.
        e.maps2[sel.vertex].EvaluateWithNormal(o.position, o.normal, m_poExec->Transform().normalize == 0, u, v);
        pfNormal = o.normal;
    } else {
        e.maps2[sel.vertex].Evaluate(o.position, u, v);
        pfNormal = EvaluatedOr(e.maps2, sel.normal, o.normal, c->normal, u, v);
    }
    const GLfloat* pfColor = EvaluatedOr(e.maps2, sel.color, o.color, c->color, u, v);
    const GLfloat* pfTex0 = EvaluatedOr(e.maps2, sel.texture, o.texCoord0, c->texCoords[0], u, v);
    WriteEvaluatedVertex(o.position, pfNormal, pfColor, pfTex0);
}

// ---- glAccum ---------------------------------------------------------------------

void VertexPath::Accum(GLenum eOp, GLfloat fValue) {
    NoteNeighbourCall(NeighbourCall::PathAccum);
    if (m_poExec == nullptr) return;
    GLApiExec& oExec = *m_poExec;
    GLContext* poContext = oExec.m_poContext;
    if (poContext == nullptr) return;
    const bool bObject = oExec.Framebuffer().IsObjectBound();
    GLSurface* poSource = poContext->GetReadSurface();
    // The accumulation buffer of the window's drawable; framebuffer objects carry none.
    const MUINT32 uiAccum = bObject ? 0 : poContext->m_auiSurfaceHandles[kHandleAccumulation];
    AccumCommand oCommand;
    GLSurface* poDrawSurface = nullptr;
    switch (eOp) {
    case glenum::ACCUM:
    case glenum::LOAD:
    case glenum::MULT:
    case glenum::ADD: oCommand.destination = uiAccum; break;
    case glenum::RETURN:
        poDrawSurface = poContext->GetDrawSurface();
        oCommand.destination = poDrawSurface != nullptr ? poDrawSurface->Id() : 0;
        break;
    default: break;
    }
    if (poSource == nullptr || oCommand.destination == 0 || uiAccum == 0) return;

    WGLICDLink& oLink = WGLICDLink::Instance();
    const AdapterCaps& oCaps = oLink.PrimaryCaps();
    const ScissorState& oScissor = oExec.Scissor();
    AccumBoxInputs oBox;
    oBox.scissorEnabled = oScissor.enabled != 0;
    oBox.scissorX = oScissor.x;
    oBox.scissorY = oScissor.y;
    oBox.scissorWidth = oScissor.width;
    oBox.scissorHeight = oScissor.height;
    oBox.drawableWidth = oExec.GetDrawableWidth();
    oBox.drawableHeight = oExec.GetDrawableHeight();
    oBox.sourceWidth = static_cast<MINT32>(poSource->Width());
    oBox.sourceHeight = static_cast<MINT32>(poSource->Desc().height);
    oBox.framebufferObject = bObject;
    oBox.hardware = oCaps.valid != 0;
    oBox.doubleSize = oLink.DoubleSize() != 0;
    oBox.thirdWidth = oCaps.middleThirdClears != 0;
    if (!ComputeAccumBox(oBox, oCommand.box)) return;

    const DrawBufferState& oDraw = oExec.DrawBuffer();
    oCommand.op = eOp;
    oCommand.value = fValue;
    oCommand.source = poSource->Id();
    oCommand.accumulation = uiAccum;
    oCommand.writeMask = AccumWriteMask(eOp, oDraw.GetDrawBuffer(0) != glenum::NONE, oDraw.colorMask,
                                        poDrawSurface != nullptr ? static_cast<MINT32>(poDrawSurface->Format()) : 0);
    SendAccumCommand(oCommand);
}
