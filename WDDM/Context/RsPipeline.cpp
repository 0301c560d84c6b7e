// The pipeline's life, its copy and update from the context's pipeline,
// the generation and finish of its programs and the resources it references.
#include "WDDM/Context/RsPipeline.h"

#include <math.h>
#include <string.h>

#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Draw/RsDrawEngine.h"

namespace B4 = Group4Blocks;

RsPipeline::RsPipeline() {
    oState.Init();
    oState.InitParts();
}

RsPipeline::~RsPipeline() {
    if (m_poHolder != nullptr && m_poHolder->GetDrawEngine() != nullptr)
        m_poHolder->GetDrawEngine()->ForgetPipeline(this);
    Reset();
    oResources.FreeStorage();
    oState.Release();
}

void RsPipeline::Reset() {
    m_poHolder = nullptr;
    m_uiInitValue = 0;
    pMain = nullptr;
    pOutput = nullptr;
    pFog = nullptr;
    pAux = nullptr;
    pRaster = nullptr;
    pSetupTable = nullptr;
    pGeometry = nullptr;
}

MBOOL RsPipeline::Init(RsContextHolder* poHolder, MUINT32 uiInitValue) {
    m_poHolder = poHolder;
    m_uiInitValue = uiInitValue;
    // The set-up stage builds records from the holder's program library; a
    // holder without one draws the fixed-function path only.
    if (!oGenerator.Init(this) || !oShader.Init(this) || !oSetup.Init(this) || !oGs.Init(this)) {
        Reset();
        return MFALSE;
    }
    MarkAll(false);
    // The record of the pipeline's passes: parts re-initialised, contributions merged.
    oState.Init();
    oState.pStateLink = this;
    oResources.Reserve(64);
    return MTRUE;
}

void RsPipeline::MarkAll(bool bVersions) {
    pMain->ullFlags |= MainFlags::kMarkedSet;
    pOutput->uiFlags = 0xFFFFFFFFu;
    pFog->uiFlags = 0xFFFFFFFFu;
    pAux->auiWord[0] = 0xFFFFFFFFu;
    pVertex->RaiseFlags();
    pLighting->RaiseFlags();
    pPixel->RaiseFlags();
    oShader.oStageTable.MarkAll();
    pRaster->uiFlags = 0xFFFFFFFFu;
    pSetupTable->m_uiDirty = 0xFFFFFFFFu;
    VertexPasses().MarkAll();
    PixelPasses().MarkAll();
    oGs.MarkAll();
    if (!bVersions) return;
    // Every version word: the next comparison against a mirror copies everything.
    MainStateGroup& m = *pMain;
    for (MUINT32* v : {&m.uiTargetVersion, &m.uiDepthVersion, &m.uiSlot8Version, &m.uiSlot4Version,
                       &m.uiDepthRangeVersion, &m.uiStencilVersion, &m.uiWindowVersion, &m.uiScissorVersion,
                       &m.uiWindowClipVersion, &m.uiBlendFactorVersion})
        *v = 0xFFFFFFFFu;
    pFog->uiVersion = 0xFFFFFFFFu;
    PixelStageGroup& p = *pPixel;
    for (PixelStageGroup::Slot* s : {&p.oSlot5, &p.oSlot7, &p.oSlot1, &p.oSlot2, &p.oSlot3, &p.oStipple, &p.oSlot9})
        s->uiVersion = 0xFFFFFFFFu;
    p.uiConstantVersion = p.uiBoolVersion = p.uiIntVersion = p.uiFixedVersion = 0xFFFFFFFFu;
    for (SamplerRecord& r : p.oSamplers) r.uiTextureVersion = r.uiLodVersion = 0xFFFFFFFFu;
    for (TextureStageRecord& t : p.oStages) t.uiVersion = 0xFFFFFFFFu;
    for (SamplerRecord& r : pVertex->oSamplers) r.uiTextureVersion = r.uiLodVersion = 0xFFFFFFFFu;
    pLighting->oFront.uiVersion = pLighting->oBack.uiVersion = 0xFFFFFFFFu;
    pRaster->uiSlot6Version = pRaster->uiSlot10Version = 0xFFFFFFFFu;
}

void RsPipeline::ClearMarks() {
    pMain->ullFlags &= ~MainFlags::kMarkedSet;
    pOutput->uiFlags = 0;
    pFog->uiFlags = 0;
    pAux->auiWord[0] = 0;
    pVertex->ClearFlags();
    pLighting->ClearFlags();
    for (MUINT32& w : pPixel->auiFlagWords) w = 0;
    for (SamplerRecord& r : pPixel->oSamplers) r.auiFlags[0] = r.auiFlags[1] = 0;
    for (TextureStageRecord& t : pPixel->oStages) t.uiFlags = 0;
    oShader.oStageTable.uiFlags = 0;
    for (MUINT32 i = 0; i < oShader.oStageTable.uiCount; ++i)
        for (MUINT32& f : oShader.oStageTable.aEntries[i].auiFlags) f = 0;
    pRaster->uiFlags = 0;
    pSetupTable->m_uiDirty = 0;
    VertexPasses().ClearMarks();
    PixelPasses().ClearMarks();
    oGs.ClearFlags();
}

MBOOL RsPipeline::CopyFrom(RsPipeline& s) {
    if (!pPixel->CopyFrom(*s.pPixel) || !pVertex->CopyFrom(*s.pVertex) || !pLighting->CopyFrom(*s.pLighting))
        return MFALSE;
    oGs.CopyFrom(s.oGs);
    *pFog = *s.pFog;
    *pMain = *s.pMain;
    *pRaster = *s.pRaster;
    for (MUINT32 k : {kKeyMain, kKeyFog, kKeyVertex, kKeyLighting, kKeyPixel, kKeyRaster, kKeyGeometry})
        m_aoKey[k] = s.m_aoKey[k];
    uiWrittenCount = s.uiWrittenCount;
    uiOtherCount = s.uiOtherCount;
    MarkAll(false);
    return MTRUE;
}

void RsPipeline::UpdateFog(const FogStateGroup& s) {
    FogStateGroup& f = *pFog;
    f.uiFlags = 0;
    if (f.uiVersion == s.uiVersion) return;
    f.uiVersion = s.uiVersion;
    f.fRangeStart = s.fRangeStart;
    f.fRangeEnd = s.fRangeEnd;
    f.uiStart = s.uiStart;
    f.uiEnd = s.uiEnd;
    f.uiDensity = s.uiDensity;
    f.fDepthScale = s.fDepthScale;
    f.uiFlags |= FogFlags::Flag(FogFlags::kValues);
    if (f.uiColour != s.uiColour) f.uiFlags |= FogFlags::Flag(FogFlags::kColour);
    f.uiColour = s.uiColour;
}

void MainStateGroup::UpdateFrom(const MainStateGroup& s) {
    using namespace MainBits;
    ullFlags &= ~MainFlags::kMarkedSet;
    auto raise = [this](MUINT32 bit, bool on) {
        if (on) ullFlags |= MainFlags::Flag(bit);
    };
    if (uiDepthBits != s.uiDepthBits) {
        const MUINT32 d = uiDepthBits ^ s.uiDepthBits;
        raise(MainFlags::kDither, d & kDither.Mask());
        raise(MainFlags::kDepth, d & (kDepthWrite.Mask() | kDepthEnable.Mask() | kDepthFunc.Mask()));
        raise(MainFlags::kScissor, d & kScissorTest.Mask());
        raise(MainFlags::kStencil, d & (kStencil.Mask() | kTwoSided.Mask()));
        raise(MainFlags::kFillMode, d & kFill.Mask());
        raise(MainFlags::kExtended23, d & (kExt23Bit2.Mask() | kExtended24.Mask()));
        raise(MainFlags::kState213, d & kState213.Mask());
        uiDepthBits = s.uiDepthBits;
    }
    if (memcmp(aucStencilOps, s.aucStencilOps, 4) != 0 || uiStencilVersion != s.uiStencilVersion) {
        memcpy(aucStencilOps, s.aucStencilOps, 4);
        uiStencilVersion = s.uiStencilVersion;
        memcpy(auiStencil, s.auiStencil, sizeof auiStencil);
        raise(MainFlags::kStencil, true);
    }
    if (uiDepthVersion != s.uiDepthVersion) {
        uiDepthVersion = s.uiDepthVersion;
        poDepth = s.poDepth;
        raise(MainFlags::kDepthSurface, true);
    }
    // A block that travels with its version: copied whole when the version differs.
    auto versioned = [&](MUINT32& ver, MUINT32 sourceVer, auto& block, const auto& source, MUINT32 bit) {
        if (ver == sourceVer) return;
        ver = sourceVer;
        memcpy(&block, &source, sizeof block);
        raise(bit, true);
    };
    versioned(uiTargetVersion, s.uiTargetVersion, apTarget, s.apTarget, MainFlags::kRenderTarget);  // all eight targets
    versioned(uiDepthRangeVersion, s.uiDepthRangeVersion, afDepthRange, s.afDepthRange, MainFlags::kDepthRange);
    if (uiWindowVersion != s.uiWindowVersion) {
        uiWindowVersion = s.uiWindowVersion;
        if (memcmp(aiWindow, s.aiWindow, sizeof aiWindow) != 0) {
            memcpy(aiWindow, s.aiWindow, sizeof aiWindow);
            raise(MainFlags::kWindow, true);
        }
        if (memcmp(aiWindowOffset, s.aiWindowOffset, sizeof aiWindowOffset) != 0) {
            memcpy(aiWindowOffset, s.aiWindowOffset, sizeof aiWindowOffset);
            raise(MainFlags::kWindowOffset, true);
        }
        if (uiWindowValue != s.uiWindowValue) {
            uiWindowValue = s.uiWindowValue;
            raise(MainFlags::kWindow, true);
        }
    }
    versioned(uiScissorVersion, s.uiScissorVersion, aiScissor, s.aiScissor, MainFlags::kScissor);
    versioned(uiWindowClipVersion, s.uiWindowClipVersion, aiWindowClip, s.aiWindowClip, MainFlags::kScissor);
    if (uiBlendFactorVersion != s.uiBlendFactorVersion) {
        uiBlendFactorVersion = s.uiBlendFactorVersion;
        uiBlendFactor = s.uiBlendFactor;
        memcpy(afBlendColour, s.afBlendColour, sizeof afBlendColour);
        raise(MainFlags::kBlendFactor, true);
    }
    if (uiAlphaRef != s.uiAlphaRef) {
        uiAlphaRef = s.uiAlphaRef;
        raise(MainFlags::kAlphaTest, true);
    }
    float a, b;
    memcpy(&a, &uiExtended25, 4);
    memcpy(&b, &s.uiExtended25, 4);
    if (!(a == b)) {
        uiExtended25 = s.uiExtended25;
        raise(MainFlags::kExtended23, true);
    }
    if (uiMultisampleMode != s.uiMultisampleMode) {
        uiMultisampleMode = s.uiMultisampleMode;
        raise(MainFlags::kMultisample, true);
    }
    if (uiMultisampleMask != s.uiMultisampleMask) {
        uiMultisampleMask = s.uiMultisampleMask;
        raise(MainFlags::kMultisample, true);
    }
}

MBOOL MainStateGroup::NeedsAlternateDependencies() const {
    for (RsDrawResource* t : apTarget) {
        if (t == nullptr) continue;
        const MUINT32 k = t->GetKind(0);
        if (k != 0 && k != 4) return MTRUE;
    }
    return MFALSE;
}

MBOOL MainStateGroup::IsTriangleInPolygonMode() const {
    const MUINT32 t = MainBits::kPrimClass.Get(uiDepthBits);
    const bool tri = t == 5 || t == 6 || t == 7 || t == 9 || t == 10 || t == 13;
    return tri && MainBits::kFill.Get(uiDepthBits) < 3 ? MTRUE : MFALSE;
}

void RsPipeline::UpdateRaster(const RasterGroup& s) {
    using namespace RasterBits;
    RasterGroup& r = *pRaster;
    r.uiFlags = 0;
    const MUINT32 d = (r.uiRasterBits ^ s.uiRasterBits) & 0xFF;
    if (d & kCull.Mask()) r.uiFlags |= RasterFlags::Flag(RasterFlags::kCull);
    if (d & kDepthEnable.Mask()) r.uiFlags |= RasterFlags::Flag(RasterFlags::kDepthEnable);
    if (d & kClipping.Mask()) r.uiFlags |= RasterFlags::Flag(RasterFlags::kClipping);
    if (d & (kExtended.Mask() | kExtended16.Mask() | kExtended17.Mask() | kExtended18.Mask()))
        r.uiFlags |= RasterFlags::Flag(RasterFlags::kDepthBias);
    r.uiRasterBits = (r.uiRasterBits & ~0xFFu) | (s.uiRasterBits & 0xFF);
    if (memcmp(r.afPointSize, s.afPointSize, sizeof r.afPointSize) != 0 ||
        memcmp(r.afPointScale, s.afPointScale, sizeof r.afPointScale) != 0) {
        memcpy(r.afPointSize, s.afPointSize, sizeof r.afPointSize);
        memcpy(r.afPointScale, s.afPointScale, sizeof r.afPointScale);
        r.uiFlags |= RasterFlags::Flag(RasterFlags::kPointSize);
    }
    if (r.uiSlopeBias != s.uiSlopeBias || r.uiDepthBias != s.uiDepthBias) {
        r.uiSlopeBias = s.uiSlopeBias;
        r.uiDepthBias = s.uiDepthBias;
        r.uiFlags |= RasterFlags::Flag(RasterFlags::kDepthBias);
    }
    if (r.uiSlopeBias != 0 || r.uiDepthBias != 0) {
        if (r.uiState220 != s.uiState220 || memcmp(&r.fDepthScale, &s.fDepthScale, 4) != 0) {
            r.uiState220 = s.uiState220;
            r.fDepthScale = s.fDepthScale;
            r.uiFlags |= RasterFlags::Flag(RasterFlags::kDepthBias);
        }
    }
    if (r.uiRasterValue != s.uiRasterValue) {
        r.uiRasterValue = s.uiRasterValue;
        r.uiFlags |= RasterFlags::Flag(RasterFlags::kRasterValue);
    }
    if (memcmp(&r.fLineWidth, &s.fLineWidth, 4) != 0) {
        r.fLineWidth = s.fLineWidth;
        r.uiFlags |= RasterFlags::Flag(RasterFlags::kLineWidth);
    }
    if (r.uiSlot6Version != s.uiSlot6Version) {
        r.uiSlot6Version = s.uiSlot6Version;
        r.poSlot6 = s.poSlot6;
        r.uiFlags |= RasterFlags::Flag(RasterFlags::kSlot6);
    }
    if (r.uiSlot10Version != s.uiSlot10Version) {
        r.uiSlot10Version = s.uiSlot10Version;
        r.poSlot10 = s.poSlot10;
        r.uiFlags |= RasterFlags::Flag(RasterFlags::kSlot10);
    }
}

MBOOL RsPipeline::UpdateFrom(RsPipeline& s) {
    UpdateFog(*s.pFog);
    pMain->UpdateFrom(*s.pMain);
    pVertex->UpdateFrom(*s.pVertex);
    pLighting->UpdateFrom(*s.pLighting);
    pPixel->UpdateFrom(*s.pPixel);
    UpdateRaster(*s.pRaster);
    oGs.UpdateFrom(s.oGs);
    return MTRUE;
}

MBOOL RsPipeline::KeysEqual(const RsPipeline& o) const {
    for (MUINT32 k : {kKeyMain, kKeyFog, kKeyVertex, kKeyLighting, kKeyPixel, kKeyRaster, kKeyGeometry})
        if (m_aoKey[k].m_uiValue != o.m_aoKey[k].m_uiValue) return MFALSE;
    return MTRUE;
}

bool RsPipeline::UsesShaders() const {
    // A newer device counts every vertex handle as a shader: a pipeline
    // without one keeps the fixed-function path.
    return oShader.m_oPixelRecord.uiPixelShader != 0 ||
           (oShader.m_oVertexRecord.uiProgram != 0 && oShader.VertexShaderInUse());
}

MBOOL RsPipeline::GeneratePrograms() {
    oShader.BeginDrawPasses();
    oSetup.Generate();
    // The stage set's preparation and the set-up stage's build run under
    // shaders and under fixed-function state alike: without them a draw
    // carries neither a vertex program nor the interpolator descriptors of
    // its pixel program's inputs. Below level 6 the stage set generates the
    // fixed-function vertex program; a device of level 6 or above without
    // shaders has none to link and keeps the generator's program alone.
    m_bLinked = UsesShaders() || (m_poHolder != nullptr && m_poHolder->Level() <= 5);
    // The shaders and the declaration are resolved before the program
    // generator runs: it takes the pixel shader's facts. The stage decision
    // reads the targets of the generator's state, loaded first.
    if (m_bLinked) oGenerator.LoadState(*pMain);
    if (m_bLinked && (m_poHolder->Library() == nullptr || !oShader.ResolveShaders())) return MFALSE;
    const bool resolved = m_bLinked;
    // Without shaders, a pipeline whose vertices come transformed and that
    // writes no target runs neither stage: it has no program to link.
    if (m_bLinked && !UsesShaders() && oShader.m_bVertexStage == 0 && oShader.m_bPixelStage == 0) m_bLinked = false;
    if (!oGenerator.GeneratePrograms() || !oGs.Generate() || !oShader.SetMainPass()) return MFALSE;
    if (!m_bLinked) {
        // The fixed-function pass reads the streams of the declaration the
        // vertex state names; without one it reads none.
        if (!resolved) oShader.AttachVertexDeclaration();
        oSetup.TakeDeclaredInputs(oShader.m_poVertexDecl);
        return oShader.BindTextureStages();
    }
    if (!oShader.Prepare()) return MFALSE;
    oSetup.RefreshSources(true);
    if (!oSetup.Build() || !oShader.SetLinkedPasses() || !m_auiLinkedConstantVersion.Reserve(VertexPasses().uiCount))
        return MFALSE;
    oSetup.AddDeclaredStreams(oShader.m_poVertexDecl);
    for (MUINT32& v : m_auiLinkedConstantVersion) v = ~oShader.m_oPixelRecord.uiConstantVersion;
    return MTRUE;
}

MBOOL RsPipeline::ClearChangeFlags() {
    if (!oGenerator.Validate() || !oGs.Finish() || !oShader.Finish() || !CollectReferencedResources()) return MFALSE;
    // The draw-time update and the set-up stage read the change flags the
    // update from the context raised: they run before the marks go.
    if (m_bLinked) {
        if (!oShader.UpdateForDraw()) return MFALSE;
        oSetup.RefreshSources();
        if (!oSetup.Update()) return MFALSE;
    } else {
        oSetup.AnalyseRasterModes();
        // The texture stages' samplers follow their records.
        if (!oShader.m_oPixelBinding.Refresh()) return MFALSE;
    }
    ClearMarks();
    // The passes' state after the marks are cleared: what validation
    // changed is sent at the next emission of this pipeline, on the fast
    // path too. A pipeline of linked programs draws one pass per program
    // record: the pixel programs' passes write the generator's targets, the
    // vertex programs' passes the vertex store. Otherwise the generator's
    // output state and program go to the main pass.
    const PipelineProgramTable& t = oShader.m_oProgramTable;
    if (m_bLinked && t.m_poProgramRecords != nullptr && t.m_uiRecordCount != 0) {
        const MUINT32 pixels = oShader.m_oPixelPrograms.m_usCount;
        const bool handsOn = pixels > 1 && oShader.m_oPixelPrograms.m_usLinkSlotCount != 0;
        for (MUINT32 i = 0; i < t.m_uiRecordCount && i < VertexPasses().uiCount; ++i) {
            VertexPassRecord& r = VertexPasses().aRecords[i];
            const ProgramStatePart& rec = t.m_poProgramRecords[i];
            FillLinkedProgramPart(&r.oRecord, rec.oProgram, i, i < pixels);
            if (i < pixels) FillDepthOutputField(&r.oRecord, rec);
            FillPassSamplers(&r, rec);
            if (i < pixels) {
                oGenerator.FillStateParts(&r.oVertexStage, nullptr);
                if (handsOn) FillPixelLinkSlots(&r.oVertexStage, rec.oOutput);
            } else
                FillVertexOutputStage(&r.oVertexStage, rec.oOutput);
        }
    } else {
        const MUINT32 main = Draw().uiOutputPassCount;
        if (main < PassRoom() && main < VertexPasses().uiCount) {
            VertexPassRecord& r = VertexPasses().aRecords[main];
            oGenerator.FillStateParts(&r.oVertexStage, &r.oRecord);
            FillPassSamplers(&r, oShader.m_oStageSamplers);
        }
    }
    // The draw's pass carries what the records' gathered constants ask:
    // their marks are met.
    if (m_bLinked && oShader.m_oProgramTable.m_poProgramRecords != nullptr)
        for (MUINT32 i = 0; i < oShader.m_oProgramTable.m_uiRecordCount; ++i)
            oShader.m_oProgramTable.m_poProgramRecords[i].oProgram.uiDirty &= ~B4::Flag(B4::kConstants);
    return MTRUE;
}

void RsPipeline::FillLinkedProgramPart(HwStateGroup4* p, const HwStateGroup4& s, MUINT32 uiPass, bool bPixel) {
    const auto mark = [p](MUINT32 bit) {
        p->uiDirty |= bit;
        p->uiChanged |= bit;
    };
    // The words from the instruction buffer when the record has its
    // address there, else inline.
    if (!p->oProgramSurface.SameAs(s.oProgramSurface) || p->pProgramWords != s.pProgramWords ||
        p->uiProgramLength != s.uiProgramLength) {
        p->oProgramSurface = s.oProgramSurface;
        p->pProgramWords = s.pProgramWords;
        p->uiProgramLength = s.uiProgramLength;
        mark(B4::Flag(B4::kProgram));
    }
    p->uiInUse |= B4::Flag(B4::kProgram);
    // The constant list names where each value lives: it is taken again for
    // a new program, when the record's constants were gathered again, and
    // for a pixel program when the stage's constants moved.
    const MUINT32 version = bPixel ? oShader.m_oPixelRecord.uiConstantVersion : 0;
    MUINT32& last = m_auiLinkedConstantVersion[uiPass];
    if ((p->uiDirty & B4::Flag(B4::kProgram)) != 0 || (s.uiDirty & B4::Flag(B4::kConstants)) != 0 || version != last ||
        p->uiVectorConstantCount != s.uiVectorConstantCount || p->uiScalarConstantCount != s.uiScalarConstantCount) {
        p->uiReg8C = s.uiReg8C;
        p->oReg8DSurface = s.oReg8DSurface;
        p->oReg8ESurface = s.oReg8ESurface;
        p->uiVectorConstantCount = s.uiVectorConstantCount;
        p->uiScalarConstantCount = s.uiScalarConstantCount;
        memcpy(p->aVectorConstant, s.aVectorConstant, sizeof p->aVectorConstant);
        memcpy(p->aScalarConstant, s.aScalarConstant, sizeof p->aScalarConstant);
        p->uiConstantId = s.uiConstantId;
        last = version;
        mark(B4::Flag(B4::kConstants));
    }
}

// The pixel program's fifth channel field (register 0x89 bits 12-14): 1
// when the program has the output without a target, whose register 33
// holds the fragment's depth; 7 (no output) otherwise, so that a program
// which keeps a temporary in register 33 leaves the fragment its
// interpolated depth.
void RsPipeline::FillDepthOutputField(HwStateGroup4* p, const ProgramStatePart& rec) {
    constexpr MUINT32 kShift = 12, kField = 7u << kShift;
    const MUINT32 v = (p->uiReg89 & ~kField) | (rec.auiChannel[4] & 7u) << kShift;
    if (v != p->uiReg89 || !(p->uiInUse & B4::Flag(B4::kControl))) {
        p->uiReg89 = v;
        p->uiDirty |= B4::Flag(B4::kControl);
        p->uiChanged |= B4::Flag(B4::kControl);
    }
    p->uiInUse |= B4::Flag(B4::kControl);
}

// A program's samplers into its pass: sampler j's slot into texture unit j,
// its texture into the pass's texture list.
void RsPipeline::FillPassSamplers(VertexPassRecord* r, const ProgramStatePart& rec) {
    HwStateGroup4& g = r->oRecord;
    const MUINT32 n = rec.uiSamplerCount < VertexPassRecord::kUnits ? rec.uiSamplerCount : VertexPassRecord::kUnits;
    for (MUINT32 j = 0; j < n; ++j) {
        WriteSamplerUnit(rec.aSamplers[j], &r->aA[j].oPart);
        if (!g.aoTexture[j].SameAs(rec.aSamplers[j].oAddress)) {
            g.aoTexture[j] = rec.aSamplers[j].oAddress;
            g.uiDirty |= B4::Flag(B4::kTextures);
            g.uiChanged |= B4::Flag(B4::kTextures);
        }
    }
    // The units that read an earlier program's values follow the samplers'
    // units; they sample no texture, so the texture list stays the
    // samplers' (each unit names the output buffer itself).
    MUINT32 units = n;
    for (MUINT32 k = 0; k < rec.uiUnitCount && k < ProgramStatePart::kUnits; ++k) {
        const UnitSlot& s = rec.aUnits[k];
        const MUINT32 j = s.uiIndex;
        if (s.uiCoordinateSource != 3 || j < n || j >= VertexPassRecord::kUnits) continue;
        WriteLinkUnit(s, &r->aA[j].oPart);
        units = j + 1 > units ? j + 1 : units;
    }
    // A sampler whose coordinates an earlier program computed (coordinate
    // mode 1, source 4 + j) takes them from the auxiliary unit its source
    // names, which reads them from the output buffer. An auxiliary part
    // that comes into use is sent whole: while out of use the emitter left
    // its register at the value of no work.
    MUINT32 aux = 0;
    for (MUINT32 k = 0; k < rec.uiUnitCount && k < ProgramStatePart::kUnits; ++k) {
        const UnitSlot& s = rec.aUnits[k];
        const MUINT32 j = s.uiIndex;
        if (s.uiCoordinateSource != 4 + j || j >= n) continue;
        HwStateGroup3& b = r->aB[j].oPart;
        WriteCoordinateUnit(s, &b);
        if (j >= g.uiAuxUnitCount) {
            b.uiDirty |= b.uiInUse;
            b.uiChanged |= b.uiInUse;
        }
        aux = j + 1 > aux ? j + 1 : aux;
    }
    g.uiAuxUnitCount = aux;
    if (g.uiTextureCount != n || g.uiUnitCount != units) {
        g.uiTextureCount = n;
        g.uiUnitCount = units;
        g.uiDirty |= B4::Flag(B4::kTextures);
        g.uiChanged |= B4::Flag(B4::kTextures);
    }
    if (n != 0)
        g.uiInUse |= B4::Flag(B4::kTextures);
    else
        g.uiInUse &= ~B4::Flag(B4::kTextures);
}

void RsPipeline::FillVertexOutputStage(HwStateGroup6* o, const OutputPart& out) {
    const auto mark = [o](MUINT32 bit) {
        o->uiDirty |= bit;
        o->uiChanged |= bit;
    };
    const MUINT32 groups = out.uiGroupCount < HwStateGroup6::kTargets ? out.uiGroupCount : HwStateGroup6::kTargets;
    // Every slot is sent, those past the program's groups as the default:
    // the slot registers are the board's, shared by every pass, and a slot
    // an earlier pass left in its link buffer's format would take this
    // program's registers of that group into the buffer, over the values
    // this pass hands on. So they count as in use, and a pass that sends
    // its whole state sends them too.
    for (MUINT32 g = 0; g < HwStateGroup6::kTargets; ++g) {
        const MUINT32 bit = 1u << g;
        const SurfaceAddress a = g < groups ? out.aoColour[g] : kDefaultSurfaceAddress;
        const MUINT32 f = g < groups ? out.auiColourFormat[g] : 0;
        if (!o->aoColorTarget[g].SameAs(a) || o->auColorTargetReg[g] != f) {
            o->aoColorTarget[g] = a;
            o->auColorTargetReg[g] = f;
            mark(bit);
        }
        o->uiInUse |= bit;
    }
    o->uiColorTargetCount = HwStateGroup6::kTargets;
    // The depth slot: the store plane of the program's depth output.
    if (!o->oRegB8Surface.SameAs(out.aDepth[0].oAddress) || o->uiRegB9 != out.aDepth[0].uiExtra) {
        o->oRegB8Surface = out.aDepth[0].oAddress;
        o->uiRegB9 = out.aDepth[0].uiExtra;
        mark(1u << 4);
    }
}

// A pass of a pixel set whose programs hand each other values: the colour
// slots of the program's output declarations name the pixel link store in
// place of the targets. The slot registers are shared by every pass, so
// each pass of such a set sends all four slots: a slot an earlier pass
// left in the link store's format would take a later program's registers
// of that group into the store, and the last pass's slots are the targets
// again.
void RsPipeline::FillPixelLinkSlots(HwStateGroup6* o, const OutputPart& out) {
    const auto mark = [o](MUINT32 bit) {
        o->uiDirty |= bit;
        o->uiChanged |= bit;
    };
    for (MUINT32 g = 0; g < HwStateGroup6::kTargets; ++g) {
        const MUINT32 bit = Group6Blocks::kFirstColorTarget << g;
        if (((out.uiLinkGroups >> g) & 1) != 0 &&
            (!o->aoColorTarget[g].SameAs(out.aoColour[g]) || o->auColorTargetReg[g] != out.auiColourFormat[g])) {
            o->aoColorTarget[g] = out.aoColour[g];
            o->auColorTargetReg[g] = out.auiColourFormat[g];
            mark(bit);
        }
        if (!(o->uiInUse & bit)) mark(bit);
        o->uiInUse |= bit;
    }
    o->uiColorTargetCount = HwStateGroup6::kTargets;
}

MBOOL RsPipeline::HasResource(const RsDrawResource* r) const {
    for (const ReferencedResource& e : oResources)
        if (e.poResource == r) return MTRUE;
    return MFALSE;
}

MBOOL RsPipeline::AddResource(RsDrawResource* r, MUINT32 bWritten, bool bUnique) {
    if (r == nullptr || (bUnique && HasResource(r))) return MTRUE;
    return oResources.Append(ReferencedResource{r, bWritten});
}

MBOOL RsPipeline::CollectReferencedResources() {
    oResources.Clear();
    uiWrittenCount = uiOtherCount = 0;
    const OutputBindingGroup& o = *pOutput;
    bool ok = true;
    for (MUINT32 i = 0; i < o.ucCount && i < OutputBindingGroup::kTargets; ++i) {
        RsDrawResource* t = o.apTarget[i];
        if (t != nullptr && !HasResource(t)) {
            ok &= AddResource(t, 1, true) != 0;
            if (t->IsWriteTarget()) ++uiWrittenCount;
        }
        if (o.ucSecondMask & (1u << i)) ok &= AddResource(o.apSecond[i], 1, true) != 0;
    }
    ok &= AddResource(o.poFurther, 1, false) != 0;
    if (o.bFlagged) ok &= AddResource(o.poFlagged, 1, false) != 0;
    const StageTableGroup& st = oShader.oStageTable;
    for (MUINT32 i = 0; i < st.uiCount && i < StageTableGroup::kMaxEntries; ++i)
        for (RsDrawResource* t : st.aEntries[i].apTexture) {
            if (t == nullptr || HasResource(t)) continue;
            ok &= AddResource(t, 0, true) != 0;
            if (t->IsWritten()) {
                if (oShader.bCountWritten && i < oShader.uiWrittenLimit)
                    ++uiWrittenCount;
                else
                    ++uiOtherCount;
            }
        }
    for (RsDrawResource* b : oShader.apBound) ok &= AddResource(b, 0, false) != 0;
    for (MUINT32 i = 0; i < 3; ++i) ok &= AddResource(oSetup.BoundResource(i), 0, false) != 0;
    return ok ? MTRUE : MFALSE;
}
