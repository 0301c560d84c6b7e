#include "shader/pipeline/PipelineShaderState.h"

#include <string.h>

#include <new>

#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Context/RsPipeline.h"
#include "WDDM/Draw/RsDrawPacketBuilder.h"
#include "shader/fixed/FixedFragmentState.h"
#include "shader/program/ShaderStore.h"
#include "shader/sw/GsEmulator.h"
#include "shader/sw/Sm4Program.h"
#include "shader/frontend/TokenTranslator.h"
#include "shader/frontend/VertexDeclaration.h"
#include "shader/program/ProgramObject.h"
#include "shader/program/StageVariantKeys.h"

void StageTableGroup::Init() { memset(this, 0, sizeof *this); }

void StageTableGroup::MarkAll() {
    uiFlags = 0xFFFFFFFFu;
    for (MUINT32 i = 0; i < uiCount && i < kMaxEntries; ++i)
        for (MUINT32& f : aEntries[i].auiFlags) f = 0xFFFFFFFFu;
}

void PipelineProgramTable::Reset() {
    for (MUINT32& w : auiWords) w = 0;
    m_poInstructionBuffer = m_poConstantBuffer = m_poVsConstTexture = m_poPsConstTexture = nullptr;
}

PipelineShaderState::PipelineShaderState()
    : m_uiMatrixCount(0),
      m_uiDirty(0),
      m_poShaderStore(nullptr),
      m_poContextHolder(nullptr),
      m_poOwner(nullptr),
      m_bPixelStage(0),
      m_bVertexStage(0),
      m_bGeometryStage(0),
      m_bVsPassThrough(0),
      m_bVsPassThroughFog(0),
      m_uiProgramCount(0),
      m_uiPixelInputCount(0),
      m_uiSpareWord(0),
      m_auiVsCbSize{},
      m_auiPsCbSize{},
      m_poCurrentDecl(nullptr),
      m_poVertexDecl(nullptr),
      m_poVsOutputDecl(nullptr),
      m_poGsOutputDecl(nullptr),
      m_poPixelEntry(nullptr),
      m_poVertexEntry(nullptr),
      m_poVertexSm4(nullptr),
      m_poGsEmulator(nullptr),
      m_poSelectedResource(nullptr),
      m_uiSelectedKind(0),
      m_uiPixelModeFlag(0),
      m_oControlBlock{},
      m_uiDeviceWord(0) {
    m_oPixelPrograms.Init(nullptr, 0);
    m_oVertexPrograms.Init(nullptr, 0);
    m_oVsFixedDesc.Reset();
    // The vertex record's format words: a marker word, two zero words and
    // four unset ones, until the record's own initialisation.
    static_assert(sizeof m_oVertexRecord.auiRecord / sizeof m_oVertexRecord.auiRecord[0] == 7);
    m_oVertexRecord.auiRecord[0] = kVertexRecordMarker;
    m_oVertexRecord.auiRecord[1] = m_oVertexRecord.auiRecord[2] = 0;
    for (MUINT32 i = 3; i < 7; ++i) m_oVertexRecord.auiRecord[i] = 0xFFFFFFFFu;
    m_aoTransformF[0].SetIdentity();
    m_aoTransformD[0].SetIdentity();
    // A pipeline whose vertex stage is off computes no viewport constants,
    // and its set-up still copies them into the passes' constant blocks:
    // they are zeros (a viewport of no extent), not what the memory held.
    m_oViewportConst = ViewportConstants{};
    // The set-up's constant block carries all six user-plane slots, and an
    // update fills only the enabled ones: the others are zeros until a
    // plane fills them, not what the memory held.
    for (Vec4f& c : m_aoClipPlaneConst) c = Vec4f(0.0f, 0.0f, 0.0f, 0.0f);
    for (float& f : m_afClipPlaneScale) f = 0.0f;
}

void PipelineShaderState::ReleaseProgramTable() {
    PipelineProgramTable& t = m_oProgramTable;
    // The bindings fill the records: they go first.
    m_oVertexBinding.Release();
    m_oPixelBinding.Release();
    // Each device object: its release, then its deletion.
    for (RsDrawResource** pp :
         {&t.m_poInstructionBuffer, &t.m_poConstantBuffer, &t.m_poVsConstTexture, &t.m_poPsConstTexture}) {
        if (*pp == nullptr) continue;
        (*pp)->Release();
        delete *pp;
        *pp = nullptr;
    }
    if (t.m_poProgramRecords != nullptr) g_poAllocator->Free(t.m_poProgramRecords);
    t.m_poProgramRecords = nullptr;
    t.m_uiRecordCount = 0;
}

PipelineShaderState::~PipelineShaderState() {
    if (m_oPixelRecord.poFixed != nullptr) g_poAllocator->Free(m_oPixelRecord.poFixed);
    m_oPixelRecord.poFixed = nullptr;
    delete m_poVertexSm4;
    m_poVertexSm4 = nullptr;
    ReleaseProgramTable();
    delete m_poVsOutputDecl;
    delete m_poGsOutputDecl;
    m_poVsOutputDecl = m_poGsOutputDecl = nullptr;
    m_oVertexPrograms.Release();
    m_oPixelPrograms.Release();
    ResetDraw();
}

// The draw information starts over; the parsed CPU program goes with it.
void PipelineShaderState::ResetDraw() {
    delete oDraw.poSm4Program;
    oDraw = PipelineDrawInfo{};
}

MBOOL PipelineShaderState::Init(RsPipeline* p) {
    m_poOwner = p;
    m_poContextHolder = p != nullptr ? p->Holder() : nullptr;
    m_poShaderStore = m_poContextHolder != nullptr ? m_poContextHolder->Store() : nullptr;
    RsContextHolder* h = m_poContextHolder;
    if (h == nullptr || m_poShaderStore == nullptr || h->Context() == nullptr) {
        if (m_oPixelRecord.poFixed != nullptr) g_poAllocator->Free(m_oPixelRecord.poFixed);
        m_oPixelRecord.poFixed = nullptr;
        return MFALSE;
    }
    p->pVertex = &m_oVertexRecord;
    p->pLighting = &m_oFixedRecord;
    p->pPixel = &m_oPixelRecord;
    p->pStageTable = &oStageTable;
    p->pProgramTable = &m_oProgramTable;
    m_poGsEmulator = h->Emulator();
    m_oProgramTable.m_uiRecordCount = 0;
    m_oVertexRecord.Init(h);
    m_oFixedRecord.Init(h);
    m_oPixelRecord.Init(h);
    m_oProgramTable.Reset();
    oStageTable.Init();
    h->Context()->LinkPixelStores(&m_oPixelRecord);
    h->Context()->LinkVertexStores(&m_oVertexRecord);
    m_uiDirty |= kDirtyAll;
    m_uiDeviceWord = h->ConfigWord(11);
    // The fixed fragment state of the object-code side.
    if (m_oPixelRecord.uiExtendedFlag != 0 && m_oPixelRecord.poFixed == nullptr) {
        void* f = g_poAllocator->Alloc(sizeof(FixedFragmentState));
        if (f == nullptr) return MFALSE;
        memset(f, 0, sizeof(FixedFragmentState));
        m_oPixelRecord.poFixed = new (f) FixedFragmentState;
        m_oPixelRecord.poFixed->Reset();
    }
    for (MUINT32& w : m_auiVsCbSize) w = 0;
    for (MUINT32& w : m_auiPsCbSize) w = 0;
    oVertexPasses.Reset();
    ResetDraw();
    return MTRUE;
}

MUINT32 CountActiveTextureStages(const RecordArray<TextureStageRecord>& st, const RecordArray<SamplerRecord>& sa,
                                 MUINT32) {
    MUINT32 limit = st.Size() < sa.Size() ? st.Size() : sa.Size();
    if (limit > 8) limit = 8;
    if (limit == 0 || StageBits::kColourOp.Get(st[0].uiOp1) == 1) return 0;
    MUINT32 n = 1;
    while (n < limit) {
        const TextureStageRecord& t = st[n];
        if (StageBits::kColourOp.Get(t.uiOp1) == 1) break;
        // A stage that would sample its sampler with no texture bound.
        if (sa[n].poTexture == nullptr && StageBits::kColourArg1.Get(t.uiOp1) == 2) break;
        ++n;
    }
    return n;
}

// ---------------------------------------------------------------------------
// Preparation of a new pipeline

namespace {
// Option bytes of the state records: vertex option byte A is the low byte of
// the vertex flags (bit 0 four-byte last blend weight, bits 1-6 clip planes,
// bit 7 the object-code side), byte B the next; pixel option bytes A and B
// are the low two bytes of the pixel flags.
MUINT32 VertexOptionA(const VertexStageGroup& v) { return v.uiVertexFlags & 0xFF; }
MUINT32 VertexOptionB(const VertexStageGroup& v) { return (v.uiVertexFlags >> 8) & 0xFF; }
MUINT32 PixelOptionA(const PixelStageGroup& p) { return p.uiPixelFlags & 0xFF; }
MUINT32 PixelOptionB(const PixelStageGroup& p) { return (p.uiPixelFlags >> 8) & 0xFF; }
constexpr MUINT32 kUsagePositionTransformed = 9;
}  // namespace

bool PipelineShaderState::VertexShaderInUse() const {
    const MUINT32 g = m_poContextHolder->Level();
    const MUINT32 h = m_oVertexRecord.uiProgram;
    if (g > 5) return true;
    if (m_poContextHolder->Extended() || g == 5) return h != 0;
    bool found = false;
    return (h & 1) != 0 && m_poShaderStore->FindVertexProgram(h, &found) != nullptr;
}

MBOOL PipelineShaderState::ResolveShaders() {
    m_poPixelEntry = m_poVertexEntry = nullptr;
    if (m_poShaderStore == nullptr || m_poContextHolder == nullptr) return MFALSE;
    if (m_oPixelRecord.uiPixelShader != 0) {
        m_poPixelEntry = m_poShaderStore->FindPixelShader(m_oPixelRecord.uiPixelShader, nullptr);
        if (m_poPixelEntry == nullptr) return MFALSE;
        if (m_poPixelEntry->uiSubstituted != 0) m_poOwner->uiSubstitutedProgram = 1;
    }
    if (!ResolveVertexDeclaration()) return MFALSE;
    PublishShaderFacts();
    return MTRUE;
}

bool PassesFormatClass(const ProgramGenState& s) {
    // Bits 3-6 of the record's format byte against the classes that take
    // the description's format bit.
    const MUINT32 c = (MUINT32{s.ucFormatClass} & 0xF) << 3;
    return c == 48 || c == 40 || c == 56 || c == 80 || c == 72 || c == 104;
}

// What the program generator learns of the pixel shader: its level, its
// register flags and declared inputs, and whether the pixel stage's options
// ask for the same as its second register flag; and whether a vertex stage runs.
void PipelineShaderState::PublishShaderFacts() {
    ProgramGenState& gs = m_poOwner->oGenerator.oState;
    const PixelStageGroup& p = m_oPixelRecord;
    const MUINT32 a = PixelOptionA(p);
    MUINT32 facts = 0, second = 0;
    if (const NotifierC* o = m_poPixelEntry; o != nullptr) {
        if (o->uiVersion <= 0x2FF) facts |= 1;
        if (o->uiVersion == 0x200) facts |= 2;
        facts |= (o->uiOutputFlagA & 1) << 2;
        facts |= (o->uiDeclaredInputs & 0xF) << 4;
        second = o->uiOutputFlagB & 1;
    } else {
        facts |= 1;
    }
    if ((p.uiModeBits & 4) != 0)
        second = 1;
    else if ((a & 0x20) != 0 && PassesFormatClass(gs))
        second = 1;
    else if ((a & 0x1C) != 0)
        second = 1;
    facts |= second << 3;
    gs.ucShaderFacts = static_cast<MUINT8>(facts);
    gs.ucStageFlags = static_cast<MUINT8>((gs.ucStageFlags & ~1u) | (m_bVertexStage & 1));
}

MBOOL PipelineShaderState::AttachVertexDeclaration() {
    const VertexStageGroup& v = m_oVertexRecord;
    const MUINT32 g = m_poContextHolder->Level();
    const MUINT32 handle = v.uiShader;
    NotifierB* decl = m_poShaderStore->FindVertexDeclaration(handle);
    bool built = false;
    if (decl == nullptr) {
        DeclarationFrontEnd fe;
        MBOOL ok = MFALSE;
        if ((VertexOptionA(v) & 0x80) != 0)
            ok = fe.BuildFromState(v.auiRecord, &decl);
        else if (g > 5)
            ok = (decl = MNew<NotifierB>()) != nullptr;  // an empty declaration
        else if ((handle & 1) != 0)
            return MFALSE;  // an odd handle is a declaration the store lacks
        else
            ok = fe.BuildFromFvf((VertexOptionA(v) & 1) != 0 ? handle | 0x1000 : handle, &decl);
        if (!ok || decl == nullptr) return MFALSE;
        built = true;
    }
    m_poVertexDecl = decl;
    // Pipeline and declaration keep each other; a declaration built here
    // lives through these attachments alone.
    const bool first = decl->Attach(m_poOwner) != 0;
    if (!first || !m_poOwner->Attach(decl)) {
        // A declaration built here goes (its destructor tells the pipeline,
        // which holds no link to it); a stored one drops its link.
        if (built)
            delete decl;
        else if (first)
            decl->Detach(m_poOwner);
        m_poVertexDecl = nullptr;
        return MFALSE;
    }
    return MTRUE;
}

MBOOL PipelineShaderState::ResolveVertexDeclaration() {
    if (!AttachVertexDeclaration()) return MFALSE;
    const VertexStageGroup& v = m_oVertexRecord;
    const MUINT32 g = m_poContextHolder->Level();
    const NotifierB* decl = m_poVertexDecl;
    // Stage decision: pre-transformed positions pass through or skip the
    // vertex stage.
    bool transformed = false;
    for (MUINT32 i = 0; i < decl->uiElementCount; ++i) {
        const MUINT32 w = decl->aElements[i].uiPacked;
        if (VertexElementBits::kUsage.Get(w) == kUsagePositionTransformed && VertexElementBits::kUsageIndex.Get(w) == 0)
            transformed = true;
    }
    m_bVsPassThrough = m_bVsPassThroughFog = 0;
    m_bVertexStage = 1;
    if (transformed) {
        m_bVertexStage = 0;
        if ((VertexOptionB(v) & 0x0C) != 0 || (PixelOptionB(m_oPixelRecord) & 0x04) != 0) {
            if (m_uiDeviceWord == 0) {
                m_bVertexStage = m_bVsPassThrough = 1;
                m_bVsPassThroughFog = (VertexOptionB(v) >> 3) & 1;
            }
        }
    }
    m_bGeometryStage = 0;
    m_bPixelStage = 1;
    if (g > 5) {
        m_bGeometryStage = m_poOwner->pGeometry != nullptr && m_poOwner->pGeometry->uiProgram != 0 ? 1 : 0;
        // Without a pixel shader the stage runs only for the raster flags
        // that need a pixel program.
        if (m_oPixelRecord.uiPixelShader == 0 && (m_poOwner->oGenerator.oState.ucOutputControl & 0x68) == 0)
            m_bPixelStage = 0;
    }
    // Nothing to write: no pixel stage.
    const ProgramGenState& gs = m_poOwner->oGenerator.oState;
    if (gs.apRenderTargets[0] == nullptr && gs.poDepthSurface == nullptr) m_bPixelStage = 0;
    return MTRUE;
}

MBOOL PipelineShaderState::ResetControlBlock() {
    static constexpr MUINT32 kWords[14] = {0x00041E7E, 0, 0x0000000E, 0,          0x0000005F, 0x0FD30000, 0x00006000,
                                           0,          0, 0x0000001F, 0x000017F8, 0x00000204, 0x00020100, 0x01C00000};
    memcpy(m_oControlBlock.auiWords, kWords, sizeof kWords);
    m_oControlBlock.uiTail = 5;
    return MTRUE;
}

// The texture-coordinate sets the pixel stage reads, as a count from set 0:
// the fixed-function vertex program writes that many. A GL program (ARB or
// GLSL) is scanned for every set it reads, sampled or read as a value: its
// set's version word would stop the plain scan, and a fixed-function vertex
// stage would then give it no coordinates. A GL unit is textured whatever
// the units below it do, so the fixed fragment state counts to its last
// textured unit, not its first untextured one.
MBOOL PipelineShaderState::CountPixelInputs() {
    m_uiPixelInputCount = 0;
    const bool gl = m_poContextHolder->Extended();
    if (m_oPixelRecord.uiPixelShader != 0) {
        if (m_poPixelEntry == nullptr || m_poPixelEntry->poSet == nullptr) return MTRUE;
        MUINT32 a = 0, b = 0;
        m_poPixelEntry->poSet->GatherUsage(&a, &b, gl ? 1 : 0);
        m_uiPixelInputCount = a != 0 ? 32 - static_cast<MUINT32>(__builtin_clz(a)) : 0;
    } else if ((VertexOptionA(m_oVertexRecord) & 0x80) != 0) {
        m_uiPixelInputCount = m_oPixelRecord.poFixed != nullptr ? m_oPixelRecord.poFixed->CountBlocksInUse() : 0;
    } else {
        m_uiPixelInputCount = PsTranslator1x::CountActiveStages(m_oPixelRecord.oStages, m_oPixelRecord.oSamplers,
                                                                m_oPixelRecord.uiHardwareLevel);
    }
    return MTRUE;
}

MBOOL PipelineShaderState::BindTextureStages() {
    CountPixelInputs();
    return m_oPixelBinding.BindStages(this, m_poOwner, m_uiPixelInputCount, &m_oStageSamplers);
}

MBOOL PipelineShaderState::UpdateOutputFlags() {
    m_oProgramTable.m_uiPixelFlag0 = PixelOptionA(m_oPixelRecord) & 1;
    const MUINT32 mode = m_poOwner->pRaster != nullptr ? (m_poOwner->pRaster->uiWord & 0xFF) : 0;
    const MUINT32 low = mode & 0x0F;
    m_oProgramTable.m_bVsExtraOutput = (VertexOptionA(m_oVertexRecord) & 0x80) != 0 &&
                                               (PixelOptionA(m_oPixelRecord) & 0x02) != 0 && m_bVertexStage != 0 &&
                                               (mode & 0x30) != 0x30 && (low == 5 || low == 9 || low == 13)
                                           ? 1
                                           : 0;
    return MTRUE;
}

MBOOL PipelineShaderState::UpdatePixelModeFlag() {
    // Only point sprites on the X side of the newer devices, with the
    // sampler option's bit 3 clear, run the pixel unit's wide mode: the
    // device tells, or a pixel object too long for the narrow one, or the
    // generator's sprite outputs when its output record joins them.
    MUINT32 v = 0;
    const MUINT32 mode = m_poOwner->pRaster != nullptr ? (m_poOwner->pRaster->uiWord & 0xFF) : 0;
    const MUINT32 low = mode & 0x0F;
    if ((VertexOptionA(m_oVertexRecord) & 0x80) == 0 && m_poContextHolder->Level() > 5 && (mode & 0x30) == 0x30 &&
        (m_poContextHolder->ConfigWord(41) & 8) == 0 && (low == 5 || low == 6)) {
        RsDrawDevice* dev = m_poContextHolder->Device();
        v = (dev != nullptr ? dev->QueryPixelMode() & 1 : 0) | (m_poShaderStore->m_uiMaxPixelPrograms > 255 ? 1 : 0);
        const ProgramGenerator& g = m_poOwner->oGenerator;
        if ((g.oRecord.ucOptionByte & 0x10) != 0 && (g.oState.ucOutputControl & 0x60) != 0)
            v |= ((g.oState.ucOutputFlags >> 5) | (g.oState.ucOutputFlags >> 6)) & 1;
    }
    if (v != m_uiPixelModeFlag) {
        m_oPixelRecord.auiFlagWords[0] |= 1u << 14;
        m_uiPixelModeFlag = v;
    }
    return MTRUE;
}

MBOOL PipelineShaderState::Prepare() {
    ResetControlBlock();
    CountPixelInputs();
    UpdateOutputFlags();
    ShaderVariantKey iface;
    if (m_bVertexStage != 0) {
        if (!BuildVertexVariantKey(m_oVertexRecord, &iface) || !LinkVertexProgram(&iface)) return MFALSE;
        if (!BuildVsOutputDeclaration() || !SizeBlendMatrices()) return MFALSE;
        BuildVertexOutputRecord();
    }
    if (m_bGeometryStage != 0 && !BuildGsOutputDeclaration()) return MFALSE;
    if (m_bPixelStage != 0 && (!BuildPixelVariantKey(m_oPixelRecord, &iface) || !LinkPixelProgram(&iface)))
        return MFALSE;
    // The object-code side's value list: pipeline and list keep each other.
    if (m_poContextHolder->Extended() && m_oPixelRecord.uiValueList != 0) {
        NotifierD* l = m_poShaderStore->FindValueList(m_oPixelRecord.uiValueList);
        if (l == nullptr) return MFALSE;
        const bool first = m_poOwner->Attach(l) != 0;
        if (!first || !l->Attach(m_poOwner)) {
            if (first) m_poOwner->Detach(l);
            return MFALSE;
        }
    }
    m_uiProgramCount = MUINT32{m_oPixelPrograms.m_usCount} + m_oVertexPrograms.m_usCount;
    UpdatePixelModeFlag();

    // One program record per hardware program, pixel programs first.
    ReleaseProgramTable();
    m_oProgramTable.m_uiRecordCount = m_uiProgramCount;
    if (m_uiProgramCount != 0) {
        void* r = g_poAllocator->Alloc(static_cast<MUINT32>(sizeof(ProgramStatePart) * m_uiProgramCount));
        if (r == nullptr) return MFALSE;
        ProgramStatePart* records = static_cast<ProgramStatePart*>(r);
        for (MUINT32 i = 0; i < m_uiProgramCount; ++i) ::new (&records[i]) ProgramStatePart{};
        m_oProgramTable.m_poProgramRecords = records;
    }
    m_oProgramTable.Reset();
    if (!CreateConstantTexture(m_oVertexPrograms, &m_oProgramTable.m_poVsConstTexture, m_oVertexRecord.oSamplers, 16) ||
        !CreateConstantTexture(m_oPixelPrograms, &m_oProgramTable.m_poPsConstTexture, m_oPixelRecord.oSamplers, 31))
        return MFALSE;

    // Each stage's programs into their records, pixel programs first; the
    // pixel stage's inputs come from the stage before it.
    ProgramStatePart* records = m_oProgramTable.m_poProgramRecords;
    m_poCurrentDecl = m_bGeometryStage != 0 && m_poGsOutputDecl != nullptr ? m_poGsOutputDecl : m_poVertexDecl;
    if (m_bPixelStage != 0) {
        if (m_bGeometryStage == 0 && m_bVertexStage != 0) m_poCurrentDecl = m_poVsOutputDecl;
        if (!m_oPixelBinding.Bind(this, m_poOwner, &m_oPixelPrograms, records)) return MFALSE;
    }
    if (m_bVertexStage != 0) {
        m_poCurrentDecl = m_poVertexDecl;
        // The constant sources take the matrix arrays' storage once: room
        // for the single matrix the transform step may add.
        if (!m_vWorldView.Reserve(1) || !m_vWorldViewInvT.Reserve(1)) return MFALSE;
        ProgramStatePart* first = records != nullptr ? records + m_oPixelPrograms.m_usCount : nullptr;
        if (!m_oVertexBinding.Bind(this, m_poOwner, &m_oVertexPrograms, first)) return MFALSE;
    }

    // Instruction and constant bytes over all records.
    MUINT32 instructionBytes = 0, constantBytes = 0;
    const HwProgramSet* sets[2] = {&m_oPixelPrograms, &m_oVertexPrograms};
    for (const HwProgramSet* set : sets)
        for (MUINT32 i = 0; i < set->m_usCount; ++i) {
            const HwProgram& p = set->m_pPrograms[i];
            instructionBytes += 8 * p.m_uiWordCount;
            // The constant entries, then the packed words two to a unit.
            constantBytes += 8 * (p.m_ucConstEntryCount + (p.m_ucSpecialCount + 1u) / 2);
        }
    if (m_uiProgramCount != 0) {
        RsDrawDevice* dev = m_poContextHolder->Device();
        if (dev == nullptr) return MFALSE;
        m_oProgramTable.m_poInstructionBuffer = dev->CreateBuffer(instructionBytes, 2);
        m_oProgramTable.m_poConstantBuffer = dev->CreateBuffer(constantBytes, 5);
        if (m_oProgramTable.m_poInstructionBuffer == nullptr || m_oProgramTable.m_poConstantBuffer == nullptr)
            return MFALSE;
        if (!UploadInstructions()) return MFALSE;
    }

    m_uiDirty |= kDirtyAll;
    return MTRUE;
}

// A stage whose programs read constant buffers through a texture gets one
// (2048 texels wide, zeroed), bound to the stage's binding record `uiRecord`
// when the stage has that many records.
MBOOL PipelineShaderState::CreateConstantTexture(const HwProgramSet& roSet, RsDrawResource** ppTexture,
                                                 RecordArray<SamplerRecord>& roRecords, MUINT32 uiRecord) {
    if ((roSet.m_ucFlags & kSetConstantBufferTexture) == 0) return MTRUE;
    RsDrawDevice* dev = m_poContextHolder->Device();
    if (dev == nullptr) return MFALSE;
    const bool newer = m_poContextHolder->Level() >= 6;
    RsDrawResource* t = dev->CreateTexture(2048, newer ? 15 : 1, 1, 1, 22, newer ? 4 : 5);
    if (t == nullptr) return MFALSE;
    *ppTexture = t;  // the program table owns it from here
    RsDrawLock lock{0, 0, 0, nullptr, 0};
    if (t->Lock(&lock) == 0) return MFALSE;
    if (lock.pvData == nullptr) {
        t->Unlock();
        return MFALSE;
    }
    memset(lock.pvData, 0, size_t{t->GetHeight() != 0 ? t->GetHeight() : 1} * lock.uiPitch);
    t->Unlock();
    if (roRecords.Size() > uiRecord) roRecords[uiRecord].poTexture = t;
    return MTRUE;
}

// The declaration of the vertex stage's outputs: those of a CPU-run
// shader-model-4.0 program (parsed once, within its stored size), else those
// of the linked programs.
MBOOL PipelineShaderState::BuildVsOutputDeclaration() {
    NotifierB* d = MNew<NotifierB>();
    if (d == nullptr) return MFALSE;
    MBOOL ok;
    if (oDraw.bCpuVertex != 0) {
        if (m_poVertexSm4 == nullptr) {
            const NotifierC* o = m_poShaderStore->FindVertexProgram(m_oVertexRecord.uiProgram, nullptr);
            if (o != nullptr) {
                m_poVertexSm4 = MNew<Sm4Program>();
                if (m_poVertexSm4 != nullptr && !m_poVertexSm4->Parse(o->puiTokens, o->uiTokenBytes)) {
                    delete m_poVertexSm4;
                    m_poVertexSm4 = nullptr;
                }
            }
        }
        ok = m_poVertexSm4 != nullptr && d->SetFromSm4Outputs(m_poVertexSm4);
    } else {
        ok = d->SetFromProgramOutputs(&m_oVertexPrograms, 0, 0xFFFFFFFFu);
    }
    if (!ok) {
        delete d;
        return MFALSE;
    }
    delete m_poVsOutputDecl;
    m_poVsOutputDecl = d;
    // Two-sided colours of the object-code side swap front and back when
    // the face selection (bits 13-14 of the lighting word) is 3: the
    // rasteriser's front is GL's back, as two-sided lighting swaps its
    // material pair for.
    const bool gl = m_poContextHolder->Extended();
    if (gl && LightingBits::kExtended5.Get(m_oFixedRecord.uiBits) == 3 && (m_oPixelRecord.uiPixelFlags & 0x80) != 0 &&
        m_bVsPassThrough == 0 && VertexShaderInUse())
        for (MUINT32 i = 0; i < d->uiElementCount; ++i) {
            MUINT32& w = d->aElements[i].uiPacked;
            if (VertexElementBits::kUsage.Get(w) == 10) w ^= VertexElementBits::kUsageIndex.Put(2);
        }
    return MTRUE;
}

// The declaration of the geometry stage's outputs: a CPU module's when its
// stream outputs are declared, else the vertex programs' outputs.
MBOOL PipelineShaderState::BuildGsOutputDeclaration() {
    NotifierB* d = MNew<NotifierB>();
    if (d == nullptr) return MFALSE;
    const MUINT32 gs = m_poOwner->pGeometry != nullptr ? m_poOwner->pGeometry->uiProgram : 0;
    const GsModule* module = m_poGsEmulator != nullptr && gs != 0 ? m_poGsEmulator->FindModule(gs) : nullptr;
    const bool streamOut = module != nullptr && module->aDecl.Size() != 0;
    const MBOOL ok =
        streamOut ? d->SetFromGsOutputs(module) : d->SetFromProgramOutputs(&m_oVertexPrograms, 0, 0xFFFFFFFFu);
    if (!ok) {
        delete d;
        return MFALSE;
    }
    delete m_poGsOutputDecl;
    m_poGsOutputDecl = d;
    return MTRUE;
}

// The blend matrices the link's fixed description asks for: 32 for indexed
// blending, else the selector's count; selector 5 keeps one entry each.
MBOOL PipelineShaderState::SizeBlendMatrices() {
    static constexpr MUINT32 kMatrices[6] = {0, 1, 2, 3, 4, 0};
    const MUINT32 sel = m_oVsFixedDesc.m_uiBlendMatrices < 6 ? m_oVsFixedDesc.m_uiBlendMatrices : 0;
    m_uiMatrixCount = (m_oVsFixedDesc.m_usFlags & VsFixedFunctionDesc::kIndexedBlend) != 0 ? 32 : kMatrices[sel];
    const MUINT32 n = sel == 5 && m_uiMatrixCount == 0 ? 1 : m_uiMatrixCount;
    Mat4f zero{};
    return m_vWorldView.Resize(n, zero) && m_vWorldViewInvT.Resize(n, zero) ? MTRUE : MFALSE;
}

void PipelineShaderState::BeginDrawPasses() { oVertexPasses.Reset(); }

// One main pass of default records; the program generator's output state
// and program go to it after each validation of the pipeline.
MBOOL PipelineShaderState::SetMainPass() {
    oVertexPasses.uiCount = 1;
    ResetDraw();
    oDraw.uiMainPassCount = 1;
    oDraw.bHasMainProgram = 1;
    oDraw.bHasVertexOutputRecord = 1;
    oDraw.uiVertexOutputCount = 4;
    oDraw.uiVertexOutputBytes = 0x80000;
    return MTRUE;
}

MBOOL PipelineShaderState::SetLinkedPasses() {
    const MUINT32 n = m_oProgramTable.m_uiRecordCount, P = m_oPixelPrograms.m_usCount;
    if (n == 0 || m_oProgramTable.m_poProgramRecords == nullptr) return MTRUE;
    if (P > n) return MFALSE;
    // The passes draw each program once: a set whose programs repeat would
    // be drawn with its loop run once, which is not the program. Such a
    // draw is not made.
    if (m_bPixelProgramsRepeat != 0 || m_bVertexProgramsRepeat != 0) return MFALSE;
    // One pass record per program record: a pipeline of more passes than
    // the table holds in place gets a table of its own size.
    if (!oVertexPasses.Reserve(n)) return MFALSE;
    oVertexPasses.uiCount = n;
    oDraw.uiOutputPassCount = P;
    oDraw.uiMainPassCount = n - P;
    oDraw.bHasMainProgram = n > P ? 1 : 0;
    m_oOutputPass.uiFlags = 0;
    m_oOutputPass.uiProgramWord = 0;
    m_oOutputPass.puiCountList = m_auiOutputCounts;
    oDraw.apOutputProgram[0] = P != 0 ? &m_oOutputPass : nullptr;
    oDraw.bHasVertexOutputRecord = n > P ? 1 : 0;
    oDraw.uiVertexOutputCount = m_uiOutputElementCount;
    oDraw.uiVertexOutputBytes = RsDrawPacketBuilder::kOutputBufferBytes;
    oDraw.bPixelPassesLinked = PixelPassesLink(m_oPixelPrograms, m_bPixelProgramsRepeat) ? 1 : 0;
    return MTRUE;
}

void PipelineShaderState::BuildVertexOutputRecord() {
    // Every output index the vertex programs' output pairs write (values
    // 0xFFC2 + 2 x index, 0xFFFE for none), one plane each in the order met.
    m_uiOutputElementCount = 0;
    for (MUINT32 i = 0; i < m_oVertexPrograms.m_usCount; ++i) {
        const HwProgram& p = m_oVertexPrograms.m_pPrograms[i];
        for (MUINT32 k = 0; k < p.m_ucOutputPairCount; ++k) {
            const MUINT32 v = p.m_aOutputPairs[k].m_usValue;
            if (v < 0xFFC2 || v == 0xFFFE) continue;
            const MUINT32 index = (((v & ~1u) - 0xFFC2u) / 2) & 31;
            bool seen = false;
            for (MUINT32 e = 0; e < m_uiOutputElementCount; ++e) seen |= m_aOutputElements[e].uiIndex == index;
            if (seen || m_uiOutputElementCount >= kMaxVertexOutputs) continue;
            m_aOutputElements[m_uiOutputElementCount] = BinderState::OutputElement{m_uiOutputElementCount, index};
            ++m_uiOutputElementCount;
        }
    }
    // The output passes read plane p as output register p.
    m_auiOutputCounts[0] = m_uiOutputElementCount;
    for (MUINT32 e = 0; e < m_uiOutputElementCount; ++e) {
        m_auiOutputCounts[1 + 2 * e] = m_aOutputElements[e].uiOffset & OutputCountBits::kRegister;
        m_auiOutputCounts[2 + 2 * e] = 0;
    }
}

// Every program's instruction words, in record order, into the
// instruction buffer; each record takes the address of its words.
MBOOL PipelineShaderState::UploadInstructions() {
    RsDrawResource* b = m_oProgramTable.m_poInstructionBuffer;
    if (b == nullptr) return MFALSE;
    // A plain lock: one that kept its mapping over the unlock would hold a
    // piece of the CPU window for the pipeline's whole life, and a context
    // that has made a few hundred pipelines would find the window full.
    RsDrawLock lock{0, 0, 0, nullptr, 0};
    if (b->Lock(&lock) == 0) return MFALSE;
    if (lock.pvData == nullptr) {
        b->Unlock();
        return MFALSE;
    }
    SurfaceAddress base{};
    const bool addressed = m_poContextHolder->ConfigWord(22) != 0 && b->GetAddress(0, &base);
    MUINT8* cpu = static_cast<MUINT8*>(lock.pvData);
    MUINT32 o = 0, record = 0;
    const HwProgramSet* sets[2] = {&m_oPixelPrograms, &m_oVertexPrograms};
    for (const HwProgramSet* set : sets)
        for (MUINT32 i = 0; i < set->m_usCount && record < m_oProgramTable.m_uiRecordCount; ++i, ++record) {
            const HwProgram& p = set->m_pPrograms[i];
            HwStateGroup4& r = m_oProgramTable.m_poProgramRecords[record].oProgram;
            if (addressed) r.oProgramSurface = base.Plus(8 * o);
            r.uiDirty |= Group4Blocks::Flag(Group4Blocks::kProgram);
            r.uiInUse |= r.uiChanged;
            r.uiProgramLength = p.m_uiWordCount;
            memcpy(cpu + 8 * size_t{o}, p.m_pWords, 8 * size_t{p.m_uiWordCount});
            o += p.m_uiWordCount;
        }
    b->Unlock();
    return MTRUE;
}
