#include "Common/ICD/GL/Vertex/VertexPath.h"

#include <string.h>

#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/HwBackEnd/HwStateShadow.h"
#include "Common/ICD/GL/Immediate/GLAttribSink.h"
#include "Common/ICD/GL/Lists/GeometryBatch.h"
#include "Common/ICD/GL/Program/FixedFunctionVertexProgram.h"
#include "Common/ICD/GL/Program/GLSLProgramObject.h"
#include "Common/ICD/GL/Program/GLSLProgramState.h"
#include "Common/ICD/GL/Program/ProgramStates.h"
#include "Common/ICD/GL/NeighbourCalls.h"
#include "Common/ICD/GL/State/DrawBufferState.h"
#include "Common/ICD/GL/State/LightingState.h"
#include "Common/ICD/GL/State/SmallStates.h"
#include "Common/ICD/GL/Texture/TextureState.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/GL/Vertex/ListGeometry.h"
#include "Common/ICD/GL/Vertex/TexCoordTransform.h"
#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"

namespace {

// Copies the first N floats of the source.
template <MUINT32 N>
class FloatWriter final : public AttributeWriter {
public:
    constexpr FloatWriter() = default;
    void Write(const GLfloat* pfSource, MUINT8* pucDest) const override {
        if constexpr (N > 0) memcpy(pucDest, pfSource, N * sizeof(GLfloat));
    }
};

constinit const FloatWriter<0> g_oWriter0;
constinit const FloatWriter<1> g_oWriter1;
constinit const FloatWriter<2> g_oWriter2;
constinit const FloatWriter<3> g_oWriter3;
constinit const FloatWriter<4> g_oWriter4;
// The writer of an attribute of n float components (0: not in the layout).
const AttributeWriter* const kFloatWriters[] = {&g_oWriter0, &g_oWriter1, &g_oWriter2, &g_oWriter3, &g_oWriter4};

// The component counts of a layout in writer-slot order.
void SlotSizes(const VertexLayout& oLayout, MUINT32* puiSizes) {
    const MUINT8 aucSizes[kWriterCount] = {
        oLayout.position,    oLayout.normal,      oLayout.color,       oLayout.secondaryColor, oLayout.fogCoord,
        oLayout.texCoord[0], oLayout.texCoord[1], oLayout.texCoord[2], oLayout.texCoord[3],    oLayout.edgeFlag};
    for (MUINT32 i = 0; i < kWriterCount; ++i) puiSizes[i] = aucSizes[i];
}

// Vertices of an open primitive that later vertices still need: whether the
// first one is, and how many of the last ones.
void CarriedVertices(GLenum eMode, MUINT32 uiCount, bool* pbFirst, MUINT32* puiTail) {
    *pbFirst = false;
    switch (eMode) {
    case 1: *puiTail = uiCount % 2; break;  // lines
    case 2:
    case 6:
    case 9:
        *pbFirst = true;
        *puiTail = 1;
        break;                                  // line loop, fan, polygon
    case 3: *puiTail = 1; break;                // line strip
    case 4: *puiTail = uiCount % 3; break;      // triangles
    case 5: *puiTail = 2; break;                // triangle strip
    case 7: *puiTail = uiCount % 4; break;      // quads
    case 8: *puiTail = 2 + uiCount % 2; break;  // quad strip
    default: *puiTail = 0; break;               // points
    }
}

}  // namespace

MUINT32 LayoutOffsets(const VertexLayout& oLayout, MUINT32* puiOffsets) {
    MUINT32 auiSizes[kWriterCount];
    SlotSizes(oLayout, auiSizes);
    MUINT32 uiOffset = auiSizes[kWriterPosition] * 4;
    for (MUINT32 i = 1; i < kWriterCount; ++i) {
        puiOffsets[i - 1] = uiOffset;
        uiOffset += auiSizes[i] * 4;
    }
    return uiOffset;
}

void DecodeVertex(const VertexLayout& oLayout, const MUINT8* pucVertex, GLfloat (*pafOut)[4]) {
    MUINT32 auiSizes[kWriterCount];
    MUINT32 auiOffsets[kDestinationOffsets];
    SlotSizes(oLayout, auiSizes);
    LayoutOffsets(oLayout, auiOffsets);
    for (MUINT32 i = 0; i < kWriterCount; ++i) {
        GLfloat* pf = pafOut[i];
        pf[0] = pf[1] = pf[2] = 0.0f;
        pf[3] = i == kWriterEdgeFlag ? 0.0f : 1.0f;
        memcpy(pf, pucVertex + (i == 0 ? 0 : auiOffsets[i - 1]), auiSizes[i] * sizeof(GLfloat));
    }
}

// ---- Construction ------------------------------------------------------------------

VertexPath::VertexPath(Kind eKind) : m_eKind(eKind) {
    FillDrawEntries<VertexPath>(entries);
    for (const AttributeWriter*& poWriter : m_apoWriters) poWriter = kFloatWriters[0];
    if (eKind != Kind::Hardware) return;
    InstallEntries(PositionSet(kIdleSet));
    if (g_poAllocator != nullptr)
        m_pucMemory = static_cast<MUINT8*>(g_poAllocator->Alloc(kDefaultCapacity * kMaxVertexBytes));
    m_uiAllocated = m_pucMemory != nullptr ? kDefaultCapacity : 0;
    m_oBuffer.base = m_pucMemory;
    m_oBuffer.capacity = m_uiAllocated;
    m_oPresence.color = true;
    m_pfnArrayEmitter = EmitterTables().arrayRange[kEmitterRows - 1][1];
}

VertexPath::~VertexPath() {
    if (m_pucMemory != nullptr) g_poAllocator->Free(m_pucMemory);
}

void VertexPath::AttachSink(GLAttribSink* poSink) {
    m_poSink = poSink;
    m_poCurrent = poSink->CurrentAttributes();
    SetColorSource(0);
    UpdateLayout();
    m_oWrittenLayout = m_oLayout;
}

void VertexPath::SetCapacity(MUINT32 uiCapacity) {
    m_oBuffer.capacity = uiCapacity < m_uiAllocated ? uiCapacity : m_uiAllocated;
}

void VertexPath::AttachVertexBuffer(VertexBuffer* poBuffer) {
    if (m_eKind != Kind::Hardware || poBuffer == m_poVertexBuffer) return;
    // What the old buffer holds goes out first, in the layout it was written in,
    // and so do the indexed draws queued with its device: nothing reaches them
    // once the path has let go of the buffer, and the device drops them when
    // it goes.
    FlushVertices(0);
    if (VertexBuffer* vb = m_poVertexBuffer; vb != nullptr && vb->device != nullptr) vb->device->FlushPendingUpload();
    m_poVertexBuffer = poBuffer;
    // The path's vertex size reaches the buffer at the next glBegin.
}

void VertexPath::SetAttributePresence(const AttributePresence& oPresence) {
    m_bPresencePinned = true;
    m_oPresence = oPresence;
    m_uiDirty |= kDirtyVertexFormat;
}

// ---- Draw-table operations ------------------------------------------------------

void VertexPath::ExecuteListNode(const MUINT32* puiBatch) {
    m_uiDraws += 1;
    if (puiBatch != nullptr && m_poSink != nullptr) ExecuteListGeometry(GeometryBatch::FromPayload(puiBatch));
}

void VertexPath::Flush() {
    NoteNeighbourCall(NeighbourCall::PathFlush);
    if (m_eKind == Kind::Hardware) FlushVertices(0);
}

void VertexPath::Validate() {
    NoteNeighbourCall(NeighbourCall::PathValidate);
    if (m_eKind != Kind::Hardware) return;
    ValidateState();
    // The array entries and their layout follow the arrays and the layout.
    if (m_poExec != nullptr) ReselectSourceMode();
}

void VertexPath::Activate() { NoteNeighbourCall(NeighbourCall::PathActivate); }

void VertexPath::Configure(MUINT32 uiWord0, MUINT32 uiWord1) {
    if (m_eKind == Kind::Hardware) SetVertexFormat(uiWord0, uiWord1);
}

void VertexPath::ReselectEmitters() {
    if (m_eKind != Kind::Hardware) return;
    // The first flag of GL_FALSE inside a fixed-function primitive drawn as
    // outlines: the primitive goes on on the software path, its vertices so
    // far replayed there with the flags they were given.
    if (m_ucOpen && m_poExec != nullptr && EdgeFlagsMayHideEdges(*m_poExec) && m_poVertexBuffer != nullptr &&
        m_poVertexBuffer->IsUsable()) {
        SubmitPendingCommands();
        ChooseTheSoftwarePath();
        ReplayPending();
        return;
    }
    const GLDrawEntries& oSet = PositionSet(m_uiPositionMode);
    m_oSaved = {oSet.Vertex3fv, oSet.Vertex3dv, oSet.Vertex4fv};
    InstallSavedEmitters();
    entries.ArrayElement = DrawHandlerFor<VertexPath, &GLDrawEntries::ArrayElement>(entries.ArrayElement);
}

void VertexPath::Begin(GLenum eMode) {
    if (m_ucOpen) {
        m_poExec->m_oErrorRecord.Record(glenum::INVALID_OPERATION);
        return;
    }
    // A mode past GL_POLYGON is an invalid enum, as on the other two paths;
    // it opens nothing.
    if (eMode > 9) {
        m_poExec->m_oErrorRecord.Record(glenum::INVALID_ENUM);
        return;
    }
    if (ProgramFailsValidation()) {
        m_poExec->m_oErrorRecord.Record(glenum::INVALID_OPERATION);
        return;
    }
    m_eMode = eMode;
    m_ucHandedOver = 0;
    if (m_eKind == Kind::Hardware && m_poCurrent != nullptr) {
        SetPositionMode(m_uiPositionMode, 1);
        ValidateState();
        InstallSavedEmitters();
    }
    m_poRecord->commands = m_poRecord->insidePrimitiveCommands;
    m_ucOpen = 1;
    if (VertexBuffer* vb = m_poVertexBuffer; vb != nullptr && vb->IsUsable()) {
        // The vertices of an earlier layout go out, with the record they were
        // written for, before the new size and record apply.
        const MUINT32 uiLayoutWord = PackLayout(m_oWrittenLayout);
        if (vb->stride != m_oBuffer.stride || vb->layoutWord != uiLayoutWord || vb->limit == 0) {
            vb->SetStride(m_oBuffer.stride, uiLayoutWord);
        } else if (uiLayoutWord != m_uiRecordWord && !vb->ListEmpty()) {
            vb->Submit();
            vb->start = vb->count;
        }
        EmitVertexRecord(m_oWrittenLayout);
        vb->wholePolygons = DrawsPolygonOutlines(*m_poExec) ? 1 : 0;
        vb->pointPolygons = DrawsPolygonsAsSmoothPoints(*m_poExec) ? 1 : 0;
        vb->OpenPrimitive(eMode);
    }
}

void VertexPath::End() {
    if (!m_ucOpen) m_poExec->m_oErrorRecord.Record(glenum::INVALID_OPERATION);
    const bool bWasOpen = m_ucOpen != 0;
    m_ucOpen = 0;
    if (m_eKind == Kind::Hardware && m_poVertexBuffer != nullptr) {
        if (bWasOpen && m_poVertexBuffer->IsUsable()) m_poVertexBuffer->ClosePrimitive();
        InstallEntries(PositionSet(kIdleSet));
    } else if (m_eKind == Kind::Hardware) {
        FlushVertices(0);
        InstallEntries(PositionSet(kIdleSet));
    }
    m_poRecord->commands = m_poRecord->outsidePrimitiveCommands;
}

// ---- Format, layout and emitters -------------------------------------------------

void VertexPath::InstallEntries(const GLDrawEntries& oSet) {
#define R7V_GL_COPY_VERTEX_ENTRY(Index, Entry, Params)                                                             \
    if (Index >= kDrawEntryIndex<&GLDrawEntries::Vertex2s> && Index <= kDrawEntryIndex<&GLDrawEntries::Vertex4dv>) \
        entries.Entry = oSet.Entry;
    R7V_GL_DRAW_ENTRIES(R7V_GL_COPY_VERTEX_ENTRY)
#undef R7V_GL_COPY_VERTEX_ENTRY
}

void VertexPath::InstallSavedEmitters() {
    entries.Vertex3fv = m_oSaved.vertex3fv;
    entries.Vertex3dv = m_oSaved.vertex3dv;
    entries.Vertex4fv = m_oSaved.vertex4fv;
}

void VertexPath::SetVertexFormat(MUINT32 uiWord0, MUINT32 uiWord1) {
    m_uiFormatUpdates += 1;
    m_auiFormat[0] = (uiWord0 & ~attribformat::kPositionMask) | (m_auiFormat[0] & attribformat::kPositionMask);
    m_auiFormat[1] = uiWord1;
    if (!m_ucOpen) {
        m_uiDirty |= kDirtyVertexFormat;
        return;
    }
    const VertexLayout oBefore = m_oWrittenLayout;
    FlushVertices(0);
    if (m_oLayout != oBefore) {
        // A fixed-layout emitter knows only the layout it was chosen for.
        ReselectEmitters();
    }
}

void VertexPath::SetPositionMode(MUINT32 uiMode, MUINT8 ucInstallOnly) {
    if (uiMode > kPositionXYZW) return;
    const GLDrawEntries& oSet = PositionSet(uiMode);
    InstallEntries(oSet);
    m_uiPositionMode = uiMode;
    if (ucInstallOnly) return;
    m_oSaved = {oSet.Vertex3fv, oSet.Vertex3dv, oSet.Vertex4fv};
    m_auiFormat[0] = (m_auiFormat[0] & ~attribformat::kPositionMask) | (kPositionFormatCodeXY + uiMode);
    if (m_poRecord != nullptr) m_poRecord->ResetDrawEntry();
    SetVertexFormat(m_auiFormat[0], m_auiFormat[1]);
}

void VertexPath::UpdateLayout() {
    using namespace attribformat;
    VertexLayout l;
    l.position = static_cast<MUINT8>(2 + m_uiPositionMode);
    l.normal = m_oPresence.normal ? 3 : 0;
    l.color = m_oPresence.color ? ((m_auiFormat[0] & kColorRgbaBit) != 0 ? 4 : 3) : 0;
    l.secondaryColor = m_oPresence.secondaryColor ? 3 : 0;
    l.fogCoord = m_oPresence.fogCoord ? 1 : 0;
    const MUINT32 uiCounts = m_poSink != nullptr ? m_poSink->m_uiCountWord : 0;
    for (MUINT32 u = 0; u < 4; ++u)
        l.texCoord[u] =
            m_oPresence.texCoord[u] ? static_cast<MUINT8>((uiCounts >> TexCountShift(u)) & kTexCountMask) : 0;
    l.edgeFlag = m_oPipeline.m_ucEdgeFlag ? 1 : 0;  // one word: the first of the edge pair
    m_oLayout = l;
    LayoutOffsets(l, m_auiOffsets);
    MUINT32 auiSizes[kWriterCount];
    SlotSizes(l, auiSizes);
    m_uiLiveSlots = 0;
    for (MUINT32 i = 0; i < kWriterCount; ++i) {
        m_apoWriters[i] = kFloatWriters[auiSizes[i] <= 4 ? auiSizes[i] : 0];
        if (i != kWriterPosition && auiSizes[i] != 0) m_aucLiveSlots[m_uiLiveSlots++] = static_cast<MUINT8>(i);
    }
}

void VertexPath::SyncLayout() {
    UpdateLayout();
    if (m_poVertexBuffer != nullptr && !m_ucOpen) {
        // The buffer's vertices keep their size until the next glBegin submits them.
        m_oWrittenLayout = m_oLayout;
        m_oBuffer.stride = LayoutOffsets(m_oLayout, m_auiOffsets);
    } else if (m_oBuffer.count == 0 && m_poVertexBuffer == nullptr) {
        m_oWrittenLayout = m_oLayout;
        m_oBuffer.stride = LayoutOffsets(m_oLayout, m_auiOffsets);
    } else if (m_oWrittenLayout != m_oLayout) {
        FlushVertices(0);
    }
}

void VertexPath::SelectEmitters() {
    SyncLayout();
    const GLDrawEntries& oSet = PositionSet(m_uiPositionMode);
    m_oSaved = {oSet.Vertex3fv, oSet.Vertex3dv, oSet.Vertex4fv};
    if (m_uiPositionMode == kPositionXYZ || m_uiPositionMode == kPositionXYZW) {
        // The emitters of the layout's row and edge-flag cell (tables 1, 2
        // and 5 for three-component positions, 3, 4 and 6 for four).
        const MUINT32 uiWord = PackLayout(m_oLayout);
        const MUINT32 r = vertexlayout::Row(uiWord), e = vertexlayout::Cell(uiWord);
        const VertexEmitterTables& t = EmitterTables();
        const bool bWide = m_uiPositionMode == kPositionXYZW;
        m_oSaved.vertex3fv = bWide ? t.float3Wide[r][e] : t.float3[r][e];
        m_oSaved.vertex3dv = bWide ? t.double3Wide[r][e] : t.double3[r][e];
        m_oSaved.vertex4fv = bWide ? t.float4Wide[r][e] : t.float4[r][e];
    }
    if (m_uiPositionMode == kPositionXYZ) FixedLayoutEmitters(m_oLayout, &m_oSaved);
    m_uiDirty &= ~kDirtyVertexFormat;
}

void VertexPath::ValidateState() {
    if (m_uiColorRequest & kColorRequestPending) {
        const MUINT32 uiRequest = m_uiColorRequest;
        m_uiColorRequest = 0;
        if (uiRequest & kColorStateBit)
            m_poSink->SetColorMode(uiRequest & 1 ? kColorModeSwitchingConstant : kColorModeFixedConstant, 0);
        else
            m_poSink->SetColorMode(m_auiFormat[0] & attribformat::kColorRgbaBit ? kColorModeRgba : kColorModeRgb, 0);
    }
    if (!m_bPresencePinned) UpdateRequiredPresence();
    if (m_uiDirty & kDirtyVertexFormat) SelectEmitters();
}

void VertexPath::UpdateRequiredPresence() {
    if (m_poExec == nullptr) return;
    RequiredAttributeInputs in;
    const LightingState& oLighting = m_poExec->Lighting();
    in.lighting = oLighting.lightingEnabled != 0;
    in.colorMaterial = oLighting.colorMaterialEnabled != 0;
    in.fastColorMaterial = oLighting.routed != 0;
    const DrawBufferState& oColor = m_poExec->DrawBuffer();
    in.colorWritesNone = !oColor.colorMask[0] && !oColor.colorMask[1] && !oColor.colorMask[2] && !oColor.colorMask[3];
    in.alphaTest = oColor.alphaTestEnabled != 0;
    const TextureState& oTexture = m_poExec->Texture();
    for (MUINT32 k = 0; k < 4; ++k) {
        const TextureUnit& u = oTexture.units[k];
        in.texturing[k] = u.enables != 0;
        for (MUINT32 c = 0; c < 3; ++c) in.texGen[k][c] = u.texGenEnabled[c] ? u.env.genModes[c] : 0;
    }
    const FogState& oFog = m_poExec->Fog();
    in.colorSum = oFog.colorSumEnabled != 0;
    in.fog = oFog.enabled != 0;
    in.fogSource = oFog.coordinateSource;
    in.edgeFlagLatch = m_poExec->m_ucEdgeFlagUsed != 0;
    // A fragment program (ARB or GLSL) under the fixed-function vertex stage
    // may read any coordinate set, whether or not its unit is enabled: each
    // vertex carries all four (those it generates aside). It may read the
    // fog coordinate with fog on or off (GL 2.0 section 3.11.2), so the
    // vertex carries its own while that is the coordinate's source. The
    // program's reads are not kept here, so the secondary byte stays as the
    // state gives it.
    if (FragmentProgramActive()) {
        in.fragmentShader = true;
        for (bool& b : in.shaderReadsTex) b = true;
        in.shaderReadsFog = in.fogSource != glenum::FRAGMENT_DEPTH;
        in.shaderReadsSecondary = in.colorSum;
    }
    // The whole set is derived again at every validation.
    in.fragmentDirty = in.enablesDirty = in.fogDirty = in.textureDirty = true;
    if (!UpdateRequiredAttributes(&m_oRequired, in)) return;
    AttributePresence p;
    p.normal = m_oRequired.normal != 0;
    p.color = m_oRequired.color != 0;
    p.secondaryColor = m_oRequired.secondaryColor != 0;
    p.fogCoord = m_oRequired.fogCoord != 0;
    const MUINT32 uiCounts = m_poSink != nullptr ? m_poSink->m_uiCountWord : 0;
    for (MUINT32 k = 0; k < 4; ++k) {
        // A unit whose coordinates are all generated needs none from the vertex.
        const TextureUnit& u = oTexture.units[k];
        const bool abGenerated[4] = {u.texGenEnabled[0] != 0, u.texGenEnabled[1] != 0, u.texGenEnabled[2] != 0,
                                     u.texGenEnabled[3] != 0};
        const MUINT32 uiSize = (uiCounts >> attribformat::TexCountShift(k)) & attribformat::kTexCountMask;
        p.texCoord[k] = m_oRequired.texCoord[k] != 0 && !AllCoordinatesGenerated(uiSize, abGenerated);
    }
    if (p == m_oPresence) return;
    m_oPresence = p;
    m_uiDirty |= kDirtyVertexFormat;
}

bool VertexPath::FragmentProgramActive() const {
    const GLSLProgramObject* poFragment = m_poExec->GlslProgram().EffectiveFragmentProgram();
    return poFragment != nullptr && poFragment->m_ucHasFragment;
}

void VertexPath::SetColorSource(MUINT8 ucRouted) {
    m_ucColorRouted = ucRouted;
    m_pfColorSource = m_poCurrent->color;
    if (ucRouted && m_poExec != nullptr) {
        // The material colour the vertex path feeds itself (front diffuse).
        LightingState& oLighting = m_poExec->Lighting();
        m_pfColorSource = oLighting.routedTarget != nullptr ? oLighting.routedTarget : oLighting.front.diffuse;
    }
}

void VertexPath::MarkAttribStateDirty(GlDeviceAggregate** ppoDevice) {
    if (ppoDevice == nullptr || *ppoDevice == nullptr) return;
    (*ppoDevice)->GetVertexPath()->m_ucStateFlags |= kAttribStateChanged;
}

void VertexPath::SelectVertexPipeline() {
    if (m_poExec->m_ucEdgeFlagUsed && !m_oPipeline.m_ucEdgeFlag) m_oPipeline.m_ucEdgeFlag = 1;
    m_uiDirty |= kDirtyVertexFormat;
    SyncLayout();
}

// ---- The vertex buffer -----------------------------------------------------------

void VertexPath::Submit(MUINT32 uiCount) {
    if (m_pfnObserver != nullptr)
        m_pfnObserver(m_pvObserverContext, {m_eMode, m_oWrittenLayout, m_oBuffer.stride, uiCount, m_oBuffer.base});
}

void VertexPath::FlushVertices(MUINT8) {
    if (VertexBuffer* vb = m_poVertexBuffer; vb != nullptr) {
        if (!vb->IsUsable()) return;
        if (m_ucOpen) {
            RestartPrimitive();
        } else if (!vb->ListEmpty()) {
            vb->Submit();
        }
        return;
    }
    StagedVertices& b = m_oBuffer;
    // What the open primitive still needs: all of it while no primitive is
    // complete (nothing is submitted then), else the vertices the next ones
    // build on.
    bool bFirst = false;
    MUINT32 uiTail = 0;
    if (m_ucOpen) CarriedVertices(m_eMode, b.count, &bFirst, &uiTail);
    MUINT32 auiCarried[4];
    MUINT32 uiCarried = 0;
    const MUINT32 uiFrom = b.count > uiTail ? b.count - uiTail : 0;
    if (bFirst && uiFrom > 0) auiCarried[uiCarried++] = 0;
    for (MUINT32 i = uiFrom; i < b.count; ++i) auiCarried[uiCarried++] = i;
    if (b.count > uiCarried) Submit(b.count);
    // Read back in the layout they were written in, written again at the
    // start of the buffer in the current one.
    GLfloat aafVertices[4][kWriterCount][4];
    for (MUINT32 i = 0; i < uiCarried; ++i)
        DecodeVertex(m_oWrittenLayout, b.base + auiCarried[i] * b.stride, aafVertices[i]);
    UpdateLayout();
    b.stride = LayoutOffsets(m_oLayout, m_auiOffsets);
    m_oWrittenLayout = m_oLayout;
    b.count = uiCarried <= b.capacity ? uiCarried : 0;
    for (MUINT32 i = 0; i < b.count; ++i) {
        MUINT8* pucVertex = b.base + i * b.stride;
        m_apoWriters[0]->Write(aafVertices[i][0], pucVertex);
        for (MUINT32 s = 1; s < kWriterCount; ++s)
            m_apoWriters[s]->Write(aafVertices[i][s], pucVertex + m_auiOffsets[s - 1]);
    }
}

MUINT8* VertexPath::ReserveInVertexBuffer(MUINT32 uiCount) {
    if (!m_poVertexBuffer->IsUsable() || !m_ucOpen) return nullptr;
    if (HandsOverOutline(uiCount)) return nullptr;
    MUINT8* pucFirst = m_poVertexBuffer->Reserve(uiCount);
    if (pucFirst != nullptr) m_uiVertices += uiCount;
    return pucFirst;
}

namespace {
// A face of polygons drawn as lines: a split polygon would show chords.
bool DrawsPolygonEdges(GLApiExec& roExec) {
    const PolygonRecord& r = roExec.Polygon();
    return r.frontMode == glenum::LINE || r.backMode == glenum::LINE;
}
}  // namespace

bool VertexPath::HandsOverOutline(MUINT32 uiCount) {
    const VertexBuffer& vb = *m_poVertexBuffer;
    if (m_eKind != Kind::Hardware || m_eMode != glenum::POLYGON || !vb.wholePolygons) return false;
    if (!DrawsPolygonEdges(*m_poExec)) return false;
    const MUINT64 ullNeeded = MUINT64(vb.count - vb.start) + uiCount;
    if (MUINT64(vb.count) + uiCount <= vb.limit || ullNeeded <= vb.capacity) return false;
    ChooseTheSoftwarePath();
    ReplayPending();
    m_ucHandedOver = 1;
    return true;
}

bool VertexPath::OutlinePastTheBuffer(GLenum eMode, MUINT64 ullCount) const {
    const VertexBuffer* vb = m_poVertexBuffer;
    return m_eKind == Kind::Hardware && eMode == glenum::POLYGON && vb != nullptr && vb->IsUsable() &&
           ullCount > vb->capacity && DrawsPolygonEdges(*m_poExec);
}

void VertexPath::ChooseTheSoftwarePath() {
    // The next entry call chooses the path again, which the flag makes the
    // software path; its glEnd clears the flag.
    m_poExec->SetDirtyModeFlag(1);
    m_poRecord->drawTable = m_poRecord->checkingDrawTable;
}

void VertexPath::CurrentSources(const GLfloat* pfPosition, const GLfloat* pfEdgePair,
                                const GLfloat** ppfSources) const {
    // Stored one by one: the writers load them one by one, and a block copy
    // through a local array made each vertex wait on its own stores.
    const CurrentAttribRecord* c = m_poCurrent;
    ppfSources[kWriterPosition] = pfPosition;
    ppfSources[kWriterNormal] = c->normal;
    ppfSources[kWriterColor] = m_pfColorSource;
    ppfSources[kWriterSecondaryColor] = c->secondaryColor;
    ppfSources[kWriterFogCoord] = &c->fogCoord;
    ppfSources[kWriterTexCoord0] = c->texCoords[0];
    ppfSources[kWriterTexCoord1] = c->texCoords[1];
    ppfSources[kWriterTexCoord2] = c->texCoords[2];
    ppfSources[kWriterTexCoord3] = c->texCoords[3];
    ppfSources[kWriterEdgeFlag] = pfEdgePair;
}

void VertexPath::WriteDecoded(const GLfloat (*pafVertex)[4], const VertexLayout& oFrom, MUINT8* pucDest) const {
    const GLfloat fEdge = (m_poCurrent->edgeFlag & 0xFF) == 1 ? 0.0f : 1.0f;
    const GLfloat afEdgePair[2] = {fEdge, fEdge};
    const GLfloat* apfCurrent[kWriterCount];
    CurrentSources(pafVertex[kWriterPosition], afEdgePair, apfCurrent);
    MUINT32 auiFrom[kWriterCount];
    SlotSizes(oFrom, auiFrom);
    m_apoWriters[kWriterPosition]->Write(pafVertex[kWriterPosition], pucDest);
    for (MUINT32 i = 0; i < m_uiLiveSlots; ++i) {
        const MUINT32 s = m_aucLiveSlots[i];
        const GLfloat* pfSource = auiFrom[s] != 0 ? pafVertex[s] : apfCurrent[s];
        m_apoWriters[s]->Write(pfSource, pucDest + m_auiOffsets[OffsetIndex(static_cast<WriterSlot>(s))]);
    }
}

void VertexPath::EmitVertexRecord(const VertexLayout& oLayout) {
    const MUINT32 uiWord = PackLayout(oLayout);
    m_uiRecordWord = uiWord;
    HwStateShadow* poShadow = m_poRecord != nullptr ? m_poRecord->hwShadow : nullptr;
    if (poShadow == nullptr || m_poExec == nullptr) return;
    const MUINT32 auiRecord[HwStateShadow::kVertexRecordWords] = {uiWord, 0, 0, ~0u, ~0u, ~0u, ~0u};
    poShadow->WriteVertexRecord(auiRecord);
    // Stage state 24 of units 0-3: how many coordinates each unit's
    // transform makes of what the vertices carry (the point size selects the
    // projected form of four).
    // A fragment program reads every unit's coordinates, generated and
    // transformed as GL gives them whether or not the unit is enabled.
    const TextureState& oTexture = m_poExec->Texture();
    const bool bProgram = FragmentProgramActive();
    for (MUINT32 k = 0; k < 4; ++k) {
        const TextureUnit& u = oTexture.units[k];
        TexCoordUnitState oUnit;
        oUnit.enabled = u.enables != 0 || bProgram;
        for (MUINT32 c = 0; c < 4; ++c) oUnit.generated[c] = u.texGenEnabled[c] != 0;
        oUnit.coordinates = oLayout.texCoord[k];
        oUnit.projected = oTexture.projectiveUnit[k] != 0;
        poShadow->WriteStageState(k, kStageTexCoordTransform, TexCoordTransformFlag(oUnit, m_poExec->Point().size));
    }
}

bool VertexPath::IsPrimitiveRestartable() const {
    const VertexBuffer* vb = m_poVertexBuffer;
    const MUINT32 p = vb != nullptr ? vb->count - vb->start : 0;
    switch (m_eMode) {
    case 1: return p % 2 == 0;  // GL_LINES
    case 4: return p % 3 == 0;  // GL_TRIANGLES
    case 7: return p % 4 == 0;  // GL_QUADS
    default: return false;
    }
}

void VertexPath::SubmitPendingCommands() {
    VertexBuffer* vb = m_poVertexBuffer;
    if (vb == nullptr || !vb->IsUsable() || vb->ListEmpty()) return;
    if (m_ucOpen) {
        vb->ReserveVertices(0);
    } else {
        vb->Submit();
        vb->start = vb->count;
    }
}

void VertexPath::FinishPrimitive(MUINT8 ucFlag) {
    VertexBuffer* vb = m_poVertexBuffer;
    if (vb == nullptr || !vb->IsUsable()) return;
    if (!m_ucOpen) {
        SubmitPendingCommands();
        return;
    }
    if (ucFlag) {
        // A loop whose first vertex already went out with an earlier buffer
        // cannot be handed on whole: it goes on here, restarted.
        if (m_eMode == 2 && vb->firstSaved) return RestartPrimitive();
        SubmitPendingCommands();
        if (vb->count == vb->start) return;
        if (IsPrimitiveRestartable()) {
            const GLenum eMode = m_eMode;
            CallDrawEntry<&GLDrawEntries::End>(this);
            CallDrawEntry<&GLDrawEntries::Begin>(this, eMode);
            return;
        }
        m_poExec->SetDirtyModeFlag(1);
    }
    ReplayPending();
}

void VertexPath::ReplayPending() {
    VertexBuffer& vb = *m_poVertexBuffer;
    const GLenum eMode = m_eMode;
    // The complete part goes out first; a loop still whole and a polygon
    // drawn as lines are handed on with every vertex instead (a split loop
    // would lose its first vertex, a split outline draw its inner edge).
    const bool bWhole = (eMode == 2 && !vb.firstSaved) || (eMode == 9 && DrawsPolygonOutlines(*m_poExec));
    if (!bWhole && (!vb.ListEmpty() || vb.count - vb.start >= kCompleteVertices[eMode])) vb.ReserveVertices(0);
    MUINT32 uiPending = vb.count - vb.start;
    const MUINT32 uiStride = vb.stride;
    const VertexLayout oLayout = m_oWrittenLayout;
    const bool bMaterialColour = m_ucColorRouted != 0;
    MUINT8* pucPending = nullptr;
    if (uiPending != 0) {
        pucPending = static_cast<MUINT8*>(g_poAllocator->Alloc(uiPending * uiStride));
        if (pucPending == nullptr) {
            // Without room for them the pending vertices are lost, not misread.
            m_poExec->m_oErrorRecord.Record(glenum::OUT_OF_MEMORY);
            uiPending = 0;
        } else {
            memcpy(pucPending, vb.base + vb.start * uiStride, uiPending * uiStride);
        }
    }
    // glEnd here draws nothing more: the pending vertices go to the path of the rest.
    vb.primitiveEnd = &VertexBuffer::NoPrimitive;
    CallDrawEntry<&GLDrawEntries::End>(this);
    vb.primitiveEnd = &VertexBuffer::EmitPrimitive;
    vb.DropSavedVertex();
    vb.count = vb.start;
    // Through the GL entry points, as an application's calls arrive.
    GLEntry::glBegin(eMode);
    const CurrentAttribRecord oSaved = *m_poCurrent;
    for (MUINT32 i = 0; i < uiPending; ++i) {
        GLfloat a[kWriterCount][4];
        DecodeVertex(oLayout, pucPending + i * uiStride, a);
        for (MUINT32 u = 0; u < 4; ++u)
            if (oLayout.texCoord[u] != 0) GLEntry::glMultiTexCoord4fv(glenum::TEXTURE0 + u, a[kWriterTexCoord0 + u]);
        if (oLayout.fogCoord != 0) GLEntry::glFogCoordf(a[kWriterFogCoord][0]);
        if (oLayout.secondaryColor != 0) GLEntry::glSecondaryColor3fv(a[kWriterSecondaryColor]);
        if (oLayout.color != 0) {
            // A colour the vertex took from the material goes back to the material.
            if (bMaterialColour)
                GLEntry::glMaterialfv(glenum::FRONT, glenum::DIFFUSE, a[kWriterColor]);
            else
                GLEntry::glColor4fv(a[kWriterColor]);
        }
        if (oLayout.normal != 0) GLEntry::glNormal3fv(a[kWriterNormal]);
        // The edge pair is 0.0 for a flag of GL_TRUE.
        if (oLayout.edgeFlag != 0) GLEntry::glEdgeFlag(a[kWriterEdgeFlag][0] == 0.0f ? 1 : 0);
        if (oLayout.position == 2)
            GLEntry::glVertex2fv(a[kWriterPosition]);
        else if (oLayout.position == 3)
            GLEntry::glVertex3fv(a[kWriterPosition]);
        else
            GLEntry::glVertex4fv(a[kWriterPosition]);
    }
    // The attributes as they were before the replay set them.
    memcpy(m_poCurrent->color, oSaved.color, offsetof(CurrentAttribRecord, generic));
    if (pucPending != nullptr) g_poAllocator->Free(pucPending);
}

void VertexPath::RestartPrimitive() {
    VertexBuffer& vb = *m_poVertexBuffer;
    const MUINT32 uiMode = m_eMode;
    if (uiMode > 9) return;
    // A polygon drawn as lines or points is never split: all its vertices stay pending.
    const bool bWholePolygon = uiMode == 9 && m_poExec != nullptr && DrawsPolygonOutlines(*m_poExec);
    // What is complete goes out first; the buffer keeps what the primitive
    // still needs (at most three vertices) pending, and a line loop's first
    // vertex saved.
    if (!bWholePolygon && (!vb.ListEmpty() || vb.count - vb.start >= kCompleteVertices[uiMode])) vb.ReserveVertices(0);
    const VertexLayout oOld = m_oWrittenLayout;
    const MUINT32 uiOldStride = vb.stride;
    // The pending vertices as written: a few on the stack, a whole polygon
    // in the buffer's scratch area.
    constexpr MUINT32 kStackVertices = 4;
    alignas(4) MUINT8 aucPending[kStackVertices * kMaxVertexBytes];
    MUINT32 uiPending = vb.count - vb.start;
    MUINT8* pucPending = aucPending;
    if (uiPending > kStackVertices || uiPending * uiOldStride > sizeof aucPending) {
        pucPending = vb.Scratch();
        if (pucPending == nullptr) {
            // Without room for them the pending vertices are lost, not misread.
            m_poExec->m_oErrorRecord.Record(glenum::OUT_OF_MEMORY);
            uiPending = 0;
        }
    }
    if (uiPending != 0) memcpy(pucPending, vb.base + vb.start * uiOldStride, uiPending * uiOldStride);
    GLfloat aafFirst[kWriterCount][4];
    const bool bFirst = vb.firstSaved != 0 && vb.savedFirstVertex != nullptr;
    if (bFirst) DecodeVertex(oOld, vb.savedFirstVertex, aafFirst);
    vb.DropSavedVertex();

    // The primitive again, in the new layout.
    UpdateLayout();
    m_oBuffer.stride = LayoutOffsets(m_oLayout, m_auiOffsets);
    m_oWrittenLayout = m_oLayout;
    if (const MUINT32 uiLayoutWord = PackLayout(m_oLayout);
        vb.stride != m_oBuffer.stride || vb.layoutWord != uiLayoutWord) {
        vb.SetStride(m_oBuffer.stride, uiLayoutWord);
    } else {
        if (!vb.ListEmpty()) vb.Submit();
        vb.count = vb.start = 0;
        vb.mode = VertexBuffer::kNoMode;
    }
    EmitVertexRecord(m_oLayout);
    vb.OpenPrimitive(uiMode);
    for (MUINT32 i = 0; i < uiPending; ++i) {
        MUINT8* pucVertex = vb.Reserve(1);
        if (pucVertex == nullptr) return;
        GLfloat aafVertex[kWriterCount][4];
        DecodeVertex(oOld, pucPending + i * uiOldStride, aafVertex);
        WriteDecoded(aafVertex, oOld, pucVertex);
    }
    if (bFirst) {
        alignas(4) MUINT8 aucFirst[kMaxVertexBytes];
        WriteDecoded(aafFirst, oOld, aucFirst);
        vb.SaveFirstVertex(aucFirst);
    }
}

MUINT8* VertexPath::ReserveVertices(MUINT32 uiCount) {
    if (m_poVertexBuffer != nullptr) return ReserveInVertexBuffer(uiCount);
    FlushVertices(0);
    StagedVertices& b = m_oBuffer;
    if (b.count + uiCount > b.capacity) return nullptr;
    MUINT8* pucFirst = b.base + b.count * b.stride;
    b.count += uiCount;
    m_uiVertices += uiCount;
    return pucFirst;
}

// ---- Path selection --------------------------------------------------------------

void VertexPath::InitSelection(VertexPathSelector* poSelector, GLApiExec* poExec, GLAttribSink* poSink) {
    *poSelector = VertexPathSelector{};
    poSelector->m_poExec = poExec;
    poSelector->m_poSink = poSink;
}

void VertexPath::SelectForContext(VertexPathSelector* poSelector, void* pvListCompiler, GLCurrentRecord* poRecord,
                                  GlDeviceAggregate* poDevice) {
    poSelector->m_pvListCompiler = pvListCompiler;
    poSelector->m_poRecord = poRecord;
    poSelector->m_poDevice = poDevice;
    DeriveRenderModeBits(poSelector, 255);
    ApplyRenderModeBits(poSelector);
}

// The board's fixed-function vertex program grows with every enabled light:
// past its limit the program needs more passes than a pipeline holds, and
// the software path lights the vertices instead.
static bool EnabledLightsPastTheBoard(const LightingState& oLighting) {
    if (!oLighting.lightingEnabled) return false;
    MUINT32 uiLights = 0;
    for (const LightRecord& l : oLighting.lights) uiLights += l.enabled != 0;
    return uiLights > kBoardLightLimit;
}

bool DrawsPolygonOutlines(GLApiExec& roExec) {
    const PolygonRecord& r = roExec.Polygon();
    return r.frontMode != glenum::FILL || r.backMode != glenum::FILL;
}

bool DrawsPolygonsAsSmoothPoints(GLApiExec& roExec) {
    const PolygonRecord& r = roExec.Polygon();
    return r.frontMode == glenum::POINT && r.backMode == glenum::POINT &&
           roExec.Lighting().shadeModel == glenum::SMOOTH;
}

bool EdgeFlagsMayHideEdges(GLApiExec& roExec) {
    if (!DrawsPolygonOutlines(roExec) ||
        (roExec.m_ucEdgeFlagUsed == 0 && roExec.VertexArrays().enabled[kArrayEdgeFlag] == 0))
        return false;
    // The software path stipples through a coordinate set of its own; with
    // a texture unit enabled it may find none free and then switches the
    // stipple enables off in the context's state. Such draws stay on the
    // hardware path, flagged-off edges drawn, and the state is kept.
    const bool bStipple =
        (roExec.Line().stippleEnabled && roExec.Line().stipplePattern != 0xFFFF) || roExec.Polygon().stippleEnabled;
    bool bTextured = false;
    for (MUINT32 k = 0; k < 4; ++k) bTextured |= roExec.Texture().units[k].enables != 0;
    return !(bStipple && bTextured);
}

bool ExpandsFlaggedEdges(GLApiExec& roExec, GLenum eMode, bool* pbPoints) {
    const PolygonRecord& r = roExec.Polygon();
    if (eMode != glenum::TRIANGLES && eMode != glenum::QUADS && eMode != glenum::POLYGON) return false;
    if (r.frontMode != r.backMode || (r.frontMode != glenum::LINE && r.frontMode != glenum::POINT)) return false;
    if (roExec.m_ucEdgeFlagUsed == 0 && roExec.VertexArrays().enabled[kArrayEdgeFlag] == 0) return false;
    if (r.cullFaceEnabled || roExec.Lighting().shadeModel != glenum::SMOOTH) return false;
    const bool bPoints = r.frontMode == glenum::POINT;
    const bool bOffset = bPoints ? r.offsetPointEnabled != 0 : r.offsetLineEnabled != 0;
    if (bOffset && (r.offsetFactor != 0.0f || r.offsetUnits != 0.0f)) return false;
    if (!bPoints && roExec.Line().stippleEnabled && roExec.Line().stipplePattern != 0xFFFF) return false;
    *pbPoints = bPoints;
    return true;
}

bool CullsEveryPolygon(GLApiExec& roExec, GLenum eMode) {
    const PolygonRecord& r = roExec.Polygon();
    return eMode >= glenum::TRIANGLES && eMode <= 9 && r.cullFaceEnabled && r.cullFaceMode == glenum::FRONT_AND_BACK;
}

// The hardware vertex format carries texture coordinate sets 0 to 3 only.
// When the fragment stage reads a set past them under the fixed-function
// vertex stage, that stage runs as a vertex program of the driver's own on
// the generic path, which carries all eight sets (GL 2.0 sections 2.7 and
// 3.11.2: each set keeps its current value or array for the fragment
// stage). Every other draw keeps the path it had.
static void SelectFixedFunctionVertexProgram(GLApiExec& roExec, MUINT32 uiBits) {
    ContextArbProgramState& a = roExec.ArbProgram();
    GLSLProgramState& g = roExec.GlslProgram();
    const GLSLProgramObject* poCurrent = g.CurrentProgram();
    const bool bApplicationVertex = (poCurrent != nullptr && poCurrent->m_ucHasVertex) || a.m_ucVertexEnabled;
    MUINT32 uiSets = 0;
    if (!bApplicationVertex && uiBits == 0) {
        const GLSLProgramObject* poFragment = g.EffectiveFragmentProgram();
        const MUINT32 uiReads = poFragment != nullptr ? poFragment->FragmentTexCoordReads() : 0;
        if (uiReads & ffvertex::kSetsPastTheHardwareFormat) uiSets = uiReads & ((1u << ffvertex::kTexCoordSets) - 1);
    }
    if (uiSets != 0 || a.FixedFunctionVertexActive()) a.UseFixedFunctionVertex(&roExec, uiSets);
}

MUINT32 VertexPath::DeriveRenderModeBits(VertexPathSelector* poSelector, MUINT32) {
    GLApiExec* poExec = poSelector->m_poExec;
    // The fixed-function program's text follows normalisation and rescaling
    // too, which change no other bit: it is written again, and the bits
    // derived again only when it could not be.
    bool bDerive = (poExec->m_uiDirtyA & kDirtyRenderModeBits) != 0;
    if (!bDerive && (poExec->m_uiDirtyA & kDirtyTransform) && poExec->ArbProgram().FixedFunctionVertexActive()) {
        SelectFixedFunctionVertexProgram(*poExec, 0);
        bDerive = !poExec->ArbProgram().FixedFunctionVertexActive();
    }
    if (bDerive) {
        MUINT32 uiBits = 0;
        const AdapterCaps& oCaps = WGLICDLink::Instance().PrimaryCaps();
        if (!oCaps.valid || oCaps.vertexProcessing == 0) uiBits |= kModeBitNoHwVertices;
        if (poExec->RenderMode().m_eRenderMode != glenum::RENDER) uiBits |= kModeBitRenderMode;
        if (poExec->m_ucMaterialPending) uiBits |= kModeBitSplitPrimitive;
        SelectFixedFunctionVertexProgram(*poExec, uiBits);
        const GLSLProgramObject* poVertex = poExec->GlslProgram().EffectiveVertexProgram();
        if ((poVertex != nullptr && poVertex->m_ucHasVertex) || poExec->ArbProgram().m_ucVertexEnabled)
            uiBits |= kModeBitGeneric;
        else if (EnabledLightsPastTheBoard(poExec->Lighting()))
            uiBits |= kModeBitManyLights;
        if ((uiBits & kModeBitGeneric) == 0 && CullsEveryPolygon(*poExec, glenum::TRIANGLES))
            uiBits |= kModeBitCullsEveryPolygon;
        if ((uiBits & kModeBitGeneric) == 0 && EdgeFlagsMayHideEdges(*poExec)) uiBits |= kModeBitEdgeFlags;
        poSelector->m_uiModeBits = uiBits;
    }
    return poSelector->m_uiModeBits;
}

void VertexPath::ApplyRenderModeBits(VertexPathSelector* poSelector) {
    GLCurrentRecord* poRecord = poSelector->m_poRecord;
    GlDeviceAggregate* poDevice = poSelector->m_poDevice;
    if (poRecord->directDrawTable != nullptr) poRecord->directDrawTable->Flush();
    GLDrawTable* poPath = poDevice->PathFor(poSelector->m_uiModeBits);
    poRecord->SetDrawTables(poPath, poDevice->FrontFor(poSelector->m_uiModeBits));
    poSelector->m_poExec->MarkAllDirty();
    poSelector->m_poSink->m_ucRevalidate = 1;
    poPath->Activate();
}

MUINT32 VertexPath::OnColorMaterialChange(GlDeviceAggregate* poDevice, GLApiExec* poExec, GLenum eFace, GLenum ePname) {
    VertexPath& p = *poDevice->GetVertexPath();
    VertexBuffer* vb = p.m_poVertexBuffer;
    const bool bBuffer = vb != nullptr && vb->IsUsable() && p.m_ucOpen;
    // Unlit vertices show no material: the primitive goes on as it is.
    if (bBuffer && !poExec->Lighting().lightingEnabled) return 1;
    if (bBuffer) {
        p.SubmitPendingCommands();
        // Nothing written since glBegin: the material holds for the whole primitive.
        if (vb->count == vb->start) return 1;
    } else {
        poDevice->FinishPendingVertices(0);
    }
    const bool bRestartable = bBuffer && p.IsPrimitiveRestartable();
    LightingState& oLighting = poExec->Lighting();
    if (!bRestartable && !oLighting.routed && eFace == glenum::FRONT && ePname == glenum::DIFFUSE &&
        (!bBuffer || p.m_oPresence.color)) {
        // The front diffuse material rides on the vertices as their colour.
        oLighting.routed = 1;
        oLighting.routedTarget = oLighting.front.diffuse;
        oLighting.routedFace = glenum::FRONT;
        oLighting.routedMode = glenum::DIFFUSE;
        oLighting.m_uiDirty |= 0x12;
        poExec->m_uiDirtyA |= kDirtyLighting;
        if (bBuffer) p.UseMaterialColor();
        return 0;
    }
    if (!bBuffer) return 1;
    if (bRestartable) {
        const GLenum eMode = p.m_eMode;
        CallDrawEntry<&GLDrawEntries::End>(&p);
        CallDrawEntry<&GLDrawEntries::Begin>(&p, eMode);
    } else if (poExec->m_poCurrentRecord != nullptr) {
        poExec->m_poCurrentRecord->RestoreDefaultDispatch(1);
    }
    return 1;
}

void VertexPath::UseMaterialColor() {
    // The material is four components: a layout of three-component colours
    // takes four from here on (the sink's new format restarts the primitive,
    // its pending vertices converted); either way what is complete goes out
    // with the colours it was written with.
    if ((m_auiFormat[0] & attribformat::kColorRgbaBit) == 0)
        m_poSink->SetColorMode(kColorModeRgba, 1);
    else
        FlushVertices(1);
    SetColorSource(1);
}
