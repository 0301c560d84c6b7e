/*
 * Turns the pipeline's fixed-function state into hardware programs, constants and output
 * registers. GeneratePrograms loads the state, lets the templates write one or more programs per
 * render target and raises bit 0 of the change summary. Validate then loads the state again and
 * refreshes surfaces, rectangles, raster bits and constants, skipping groups whose change bits are
 * clear unless that summary bit is up. FillStateParts comes last and copies the output record into
 * the emitter's parts, marking what differs. The steps share the state record, the output record
 * and the templates' slot buffers, so they depend on running in this order.
 */
#include "shader/program/ProgramGenerator.h"

#include <math.h>
#include <string.h>

#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Interface/RsPassRecords.h"
#include "WDDM/Context/RsPipeline.h"
#include "core/runtime/RsObjectLinkList.h"
#include "shader/pipeline/ConstantSources.h"

namespace {

// Declarations of a render target's program pass the kind 0xFFFF.
constexpr MUINT32 kDeclKind = 0xFFFF;
// Cached format of a slot with no target bound, distinct from a surface's format code 0.
constexpr MUINT32 kNoTarget = 0xFFFFFFFFu;

constexpr bool Bit(MUINT32 w, MUINT32 n) { return ((w >> n) & 1) != 0; }
// Both ends are included.
constexpr bool InRange(MUINT32 v, MUINT32 lo, MUINT32 hi) { return v >= lo && v <= hi; }

// Versions of the constant block: only compared for equality, so one
// process-wide counter serves every context.
MUINT32 s_uiConstantVersions = 0;
// Ids of generated program sets: a new generation is a new program for the
// state emitter's comparisons, in whatever pipeline it lies.
MUINT32 s_uiProgramIds = 0;
// Ids of the constant lists handed to the pass's program part.
MUINT32 s_uiConstantIds = 0;

// A rectangle edge sum that cannot overflow: x + width saturated to 32 bits.
MINT32 Edge(MINT32 x, MINT32 w) {
    // Matters for the default rectangles: a clip of width 0x7FFFFFFF at x = 10 would wrap to a
    // negative edge in 32 bits, but comes out as 0x7FFFFFFF.
    const MINT64 v = static_cast<MINT64>(x) + w;
    return v > 0x7FFFFFFF ? 0x7FFFFFFF : v < -0x7FFFFFFF - 1 ? -0x7FFFFFFF - 1 : static_cast<MINT32>(v);
}
MINT32 Max(MINT32 a, MINT32 b) { return a > b ? a : b; }
MINT32 Min(MINT32 a, MINT32 b) { return a < b ? a : b; }

// Clips [x0, x1) x [y0, y1) to a box; y only when the x range stays non-empty.
void ClipTo(MINT32* r, MINT32 bx0, MINT32 by0, MINT32 bx1, MINT32 by1) {
    // The box is given by its edges. An x range that ends up empty stays recognisable as r[2] <=
    // r[0], and ClampRectToDepth later folds it to zero width.
    r[0] = Max(r[0], bx0);
    r[2] = Min(r[2], bx1);
    if (r[2] > r[0]) {
        r[1] = Max(r[1], by0);
        r[3] = Min(r[3], by1);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Adapters

// A target and a depth surface are described by their hardware location
// for the descriptor kind the generator asks for (a location selector):
// the location's address and its second word, which the target registers
// (0xB1, 0xB9) take as the surface's pitch, mode, tiling and format.
MBOOL DrawTargetAdapter::DescribeTarget(MUINT32 uiKind, SurfaceAddress* a, MUINT32* w) {
    return poResource->GetLocationWord(uiKind, a, w);
}
MUINT32 DrawTargetAdapter::GetChannelMask() {
    // A resource that reports none of the four channels is treated as having all of them: 0x30 &
    // 15 is 0, so the result is 15.
    const MUINT32 m = poResource->GetChannelMask() & 15;
    return m != 0 ? m : 15;
}
MBOOL DrawDepthAdapter::DescribeDepth(MUINT32 uiKind, SurfaceAddress* a, MUINT32* w) {
    return poResource->GetLocationWord(uiKind, a, w);
}
RsObjectLinkList* PipelineGeneratorOwner::LinkList() {
    // May be null; BindDepthCompanion then leaves links alone.
    return poHolder != nullptr && poHolder->Device() != nullptr ? poHolder->Device()->GetDeviceValue() : nullptr;
}
MUINT32* PipelineGeneratorOwner::ConstantVersionCounter() { return &s_uiConstantVersions; }

// ---------------------------------------------------------------------------
// Records

void ProgramGenState::Init(ProgramGeneratorOwner* o) {
    // Zeroing clears the surface pointers too, so a fresh record has nothing bound; the lines
    // below set the defaults that are not zero.
    memset(this, 0, sizeof *this);
    ucDepthControl = 2;
    // Functions run from 1 to 8. The alpha function's default, 8, is the value that
    // BuildAuxProgram treats as no test, and it does the same for a depth function of 8.
    uiDepthFunction = 4;
    ucSampleMode = 3;
    aucStencilFuncOps[0] = aucStencilFuncOps[2] = 0x11;
    aucStencilFuncOps[1] = aucStencilFuncOps[3] = 0x81;
    // A width and height of -1 make the draw rectangle empty until a real viewport arrives: the
    // edges become (0, 0, -1, -1) and are clamped to zeros.
    aiViewRect[2] = aiViewRect[3] = -1;
    aiClipRect[2] = aiClipRect[3] = aiWindowRect[2] = aiWindowRect[3] = 0x7FFFFFFF;
    // Bits 2 and 3 stay clear, so colour takes the ordinary path and not the raw one.
    ucOutputControl = 3;
    usProgramControl = 4;
    ucSampleControl = 10;
    uiAlphaFunction = 8;
    uiBlendBits = BlendState::Pack(2, 1, 1, 2, 1, 1, 0);
    for (MUINT32& m : auiColourWriteMask) m = 15;
    ucStageControl = 3;
    uiRasterOp = 13;
    for (float& f : afBlendColour) f = 1.0f;
    uiBlendColourPacked = 0xFFFFFFFFu;
    // Without an owner the window values stay 0.
    if (o != nullptr) {
        iWindowKind = o->WindowKind();
        uiWindowed = o->Windowed();
    }
}

FragmentState ProgramGenState::Fragments() const {
    // The templates get a value snapshot; fields not assigned below are zero, and later changes to
    // the state do not reach it.
    FragmentState f{};
    f.bAlphaTest = AlphaTestEnable();
    f.uiAlphaFunction = uiAlphaFunction;
    f.iAlphaReference = iAlphaReference;
    f.bAlphaTestVariant = Bit(ucOutputControl, 6);
    f.bDiscard = DiscardFlag();
    // Bits 2 and 3, tested together as 0x0C elsewhere, also turn off the lane-mask path in
    // PrepareRenderTargetOutput and select the raw pattern in UpdateRasterBits.
    f.bPlaneMask = Bit(ucOutputControl, 2);
    f.bRasterOp = Bit(ucOutputControl, 3);
    f.uiPlaneMask = uiPlaneMask;
    f.uiRasterOp = uiRasterOp;
    memcpy(f.auiWriteMask, auiColourWriteMask, sizeof f.auiWriteMask);
    f.bOutputAdjust = Bit(ucStageControl, 1);
    f.bFactorStage = Bit(ucStageControl, 2);
    f.bFinalStage = Bit(ucStageControl, 3);
    f.uiSelectBit = ucSampleControl & 1;
    f.auiFactorWords[0] = auiFactorStageWords[0];
    f.auiFactorWords[1] = auiFactorStageWords[1];
    f.uiProgramControl = usProgramControl;
    return f;
}

BlendState ProgramGenState::Blend() const {
    BlendState b{};
    b.uiEnableMask = uiBlendEnableMask;
    b.uiBits = uiBlendBits;
    // Both forms of the blend colour are handed on as the state holds them; neither is derived
    // from the other here.
    b.uiPackedColour = uiBlendColourPacked;
    memcpy(b.afColour, afBlendColour, sizeof b.afColour);
    b.bWindowed = uiWindowed;
    b.iWindowKind = iWindowKind;
    return b;
}

void PipelineOutputRecord::Init() {
    // This overwrites the owned proxy pointers without deleting what they point to, so it belongs
    // before any proxy has been created.
    memset(this, 0, sizeof *this);
    aucDirty[0] = 0x42;
    aucDirty[1] = 0x44;
    aucDirty[2] = 0x44;
    aucDirty[3] = 0x22;
    for (MUINT32 i = 0; i < kTargets; ++i) {
        aoTargetDescriptor[i] = kDefaultSurfaceAddress;
        auiTargetFormatWord[i] = kInitialTargetFormat;
    }
    oDepthAddress = oDepthExtraAddress = kDefaultSurfaceAddress;
    uiDepthFormatWord = kNoDepthFormat;
    uiDepthExtraWord = kNoDepthExtra;
    for (SurfaceAddress& a : aoCompanion) a = kDefaultSurfaceAddress;
    uiCompanionControl = kCompanionControl;
    // Right and bottom edges start at 32767 with left and top at 0, so the rectangles are wide
    // open until UpdateDrawRect runs.
    ausScissorRect[2] = ausScissorRect[3] = ausDrawRect[2] = ausDrawRect[3] = 32767;
}

MUINT32 PipelineOutputRecord::RasterWord() const {
    // Byte 3 is lowest. Bit 15 of the word is therefore bit 7 of byte 4, and bit 16 is bit 0 of
    // byte 5, which is what UpdateRasterBits relies on.
    return aucDirty[3] | MUINT32{aucDirty[4]} << 8 | MUINT32{aucDirty[5]} << 16 | MUINT32{aucDirty[6]} << 24;
}
void PipelineOutputRecord::SetRasterWord(MUINT32 w) {
    // Replaces four bytes at once, including the sample byte 6, so a caller must start from
    // RasterWord and change just its own bits.
    for (MUINT32 i = 0; i < 4; ++i) aucDirty[3 + i] = static_cast<MUINT8>(w >> (8 * i));
}

// ---------------------------------------------------------------------------
// Life cycle

ProgramGenerator::ProgramGenerator() {
    oRecord.Init();
    oProgramSet.Init(nullptr, 0);
    // The saved block starts as zeros, so a first constant pass that yields nothing but zeros
    // counts as unchanged and takes no version.
    memset(auiSavedConstants, 0, sizeof auiSavedConstants);
    oConstants.Clear();
    for (MUINT32 i = 0; i < 8; ++i) aTargetCache[i] = {nullptr, i < 4 ? kNoTarget : 0};
}

ProgramGenerator::~ProgramGenerator() {
    // Proxies were created for this record and are deleted with it; the bound surfaces are only
    // referenced and are left alone.
    for (RenderTargetSurface*& p : oRecord.apTargetProxies) {
        delete p;
        p = nullptr;
    }
    delete oRecord.poDepthProxy;
    oRecord.poDepthProxy = nullptr;
    oProgramSet.Release();
}

MBOOL ProgramGenerator::Init(RsPipeline* poPipeline) {
    RsContextHolder* h = poPipeline != nullptr ? poPipeline->Holder() : nullptr;
    // Checked before anything is stored, so a failed call leaves generator and pipeline as they
    // were.
    if (h == nullptr || h->Device() == nullptr) return MFALSE;
    m_poPipeline = poPipeline;
    m_oPipelineOwner.poHolder = h;
    // The pipeline's state groups are members of this generator, so these pointers are valid only
    // while the generator lives.
    poPipeline->pOutput = &oOutput;
    poPipeline->pMain = &oMain;
    poPipeline->pFog = &oFog;
    poPipeline->pAux = &oAux;
    oFog.SetDefaults(h);
    oAux.SetDefaults();
    oMain.SetDefaults(h);
    oOutput.SetDefaults(h);
    return InitWithOwner(&m_oPipelineOwner);
}

MBOOL ProgramGenerator::InitWithOwner(ProgramGeneratorOwner* o) {
    // The version counter is dereferenced without a further check in UpdateConstants, so an owner
    // without one is refused here.
    if (o == nullptr || o->ConstantVersionCounter() == nullptr) return MFALSE;
    m_poOwner = o;
    // Called directly, without Init, no pipeline is set; LoadState is then skipped and the state
    // record is used as the caller filled it.
    oState.Init(o);
    oRecord.Init();
    poProgramSetLink = &oProgramSet;
    return MTRUE;
}

void ProgramGenerator::LoadState(const MainStateGroup& m) {
    using namespace MainBits;
    ProgramGenState& s = oState;
    s.uiChangeMask = static_cast<MUINT32>(m.ullFlags);
    // This byte is also the top byte of the 32-bit mask above: its bits 1 and 3 are mask bits 25
    // and 27. The next byte starts past the mask, at flag bit 32.
    s.ucChangeFlagsLow = static_cast<MUINT8>(m.ullFlags >> 24);
    s.ucChangeFlags = static_cast<MUINT8>(m.ullFlags >> 32);
    // The depth word: control in bits 0-6, function 7-10, format class
    // 11-14, sample mode 15-16, stencil control in 17-20 (stored as bits 1-4).
    s.ucDepthControl = static_cast<MUINT8>(m.uiDepthBits & 0x7F);
    s.uiDepthFunction = kDepthFunc.Get(m.uiDepthBits);
    s.ucFormatClass = static_cast<MUINT8>(kPrimClass.Get(m.uiDepthBits));
    s.ucSampleMode = static_cast<MUINT8>(kFill.Get(m.uiDepthBits));
    s.ucStencilControl = static_cast<MUINT8>(((m.uiDepthBits >> 17) & 15) << 1);
    memcpy(s.aucStencilFuncOps, m.aucStencilOps, 4);
    for (MUINT32 i = 0; i < 8; ++i) {
        // The adapter objects stay and only the resource behind them changes. An adapter's address
        // therefore tells which slot is meant, not which surface.
        m_aoTargetAdapter[i].poResource = m.apTarget[i];
        s.apRenderTargets[i] = m.apTarget[i] != nullptr ? &m_aoTargetAdapter[i] : nullptr;
    }
    s.uiTargetDepthKey = m.uiTargetVersion;
    // Needed beside the depth pointer: the depth adapter's address is the same for every resource,
    // so BindDepthSurface can see a change of surface only by this key.
    s.uiDepthKey = m.uiDepthVersion;
    m_oDepthAdapter.poResource = m.poDepth;
    s.poDepthSurface = m.poDepth != nullptr ? &m_oDepthAdapter : nullptr;
    memcpy(s.auiStencilMasks, m.auiStencil, sizeof s.auiStencilMasks);
    memcpy(s.aiViewRect, m.aiWindow, sizeof s.aiViewRect);
    memcpy(s.aiWindowOrigin, m.aiWindowOffset, sizeof s.aiWindowOrigin);
    memcpy(s.aiClipRect, m.aiScissor, sizeof s.aiClipRect);
    memcpy(s.aiWindowRect, m.aiWindowClip, sizeof s.aiWindowRect);
    s.iAlphaReference = static_cast<MINT32>(m.uiAlphaRef);
    // The 32 bits are taken over as a float's bit pattern, without conversion.
    memcpy(&s.fOutputScalar, &m.uiExtended25, 4);
    // The output word: control byte, then the program and sample controls.
    s.ucOutputControl = static_cast<MUINT8>(m.uiOutputBits);
    s.uiAlphaFunction = kAlphaFunc.Get(m.uiOutputBits);
    s.usProgramControl = static_cast<MUINT16>(m.uiOutputBits >> 8);
    s.ucSampleControl = static_cast<MUINT8>(m.uiOutputBits >> 16);
    memcpy(s.auiColourWriteMask, m.auiWriteMask, sizeof s.auiColourWriteMask);
    // Bits 2 and 3 are the pixel shader's two register flags, which the
    // shader preparation published: whether its program hands on the
    // depth-and-kill results (link values 0xFFE2, 0xFFE4, 0xFFE8) that the
    // colour program must read and apply.
    s.ucStageControl = static_cast<MUINT8>((m.ucModeByte & ~0x0Cu) | (s.ucShaderFacts & 0x0Cu));
    s.uiPlaneMask = m.uiPlaneMask;
    s.uiRasterOp = m.uiRasterOp;
    // The factor stage clamps a depth the pixel program wrote to the first
    // depth-range pair, (minimum, maximum): (0, 1) unless the device side
    // sets it; the GL side sets only the second pair, so a written depth is
    // clamped to [0, 1].
    static_assert(sizeof m.afDepthRange >= sizeof s.auiFactorStageWords);
    memcpy(s.auiFactorStageWords, m.afDepthRange, sizeof s.auiFactorStageWords);
    s.uiBlendEnableMask = m.ucBlendEnable;
    s.uiBlendBits = m.uiBlendBits;
    s.uiBlendColourPacked = m.uiBlendFactor;
    memcpy(s.afBlendColour, m.afBlendColour, sizeof s.afBlendColour);
    // Read again at each load, so a change of the window values at the owner takes effect without
    // a new Init.
    s.iWindowKind = m_poOwner->WindowKind();
    s.uiWindowed = m_poOwner->Windowed();
}

// ---------------------------------------------------------------------------
// Generation

MBOOL ProgramGenerator::GeneratePrograms() {
    if (m_poOwner == nullptr) return MFALSE;
    if (m_poPipeline != nullptr) LoadState(oMain);
    // The old programs go before the new ones are built. If generation fails, the set holds just
    // what was merged so far, the program id is not advanced and this call does not raise the
    // summary bit.
    oProgramSet.Release();
    oProgramSet.Init(nullptr, 0);
    // GenerateAllPrograms counts up from here.
    oRecord.uiBoundTargetCount = 0;
    if (!GenerateAllPrograms()) return MFALSE;
    FinishPrograms();
    uiProgramId = ++s_uiProgramIds;
    // On wrap-around the id 0 is skipped, so a generated program never carries it.
    if (uiProgramId == 0) uiProgramId = ++s_uiProgramIds;
    // Makes the next Validate run its groups whatever the change masks say.
    uiChangeSummary |= 1;
    return MTRUE;
}

MBOOL ProgramGenerator::FinishPrograms() {
    oRecord.SetDirty(4, 0);
    // Also up for the two-variant formats, even when the blend template reports no special output.
    if (oTemplate171.m_bSpecialOutput || bTwoVariants)
        oRecord.SetDirty(4, 1);
    else
        oRecord.ClearDirty(4, 1);
    oRecord.SetDirty(2, 0);
    oRecord.SetDirty(2, 1);
    oRecord.SetDirty(2, 5);
    // Moves sample-control bits 1-2 to bits 2-3 of the sample byte and keeps the rest: the default
    // 10 gives 10 & 6 = 2, stored as 4. Bits 0 and 1 must survive because BindDepthCompanion reads
    // them.
    oRecord.aucDirty[6] = static_cast<MUINT8>((oRecord.aucDirty[6] & ~0x0Cu) | ((oState.ucSampleControl & 6u) << 1));
    return MTRUE;
}

MBOOL ProgramGenerator::HasExtraRenderTargets() const {
    // Starts at 1: target 0 alone does not count as an extra target.
    for (MUINT32 i = 1; i < 8; ++i)
        if (oState.apRenderTargets[i] != nullptr) return MTRUE;
    return MFALSE;
}

MBOOL ProgramGenerator::GenerateAllPrograms() {
    // Cleared before the loop because the build of one target sets flags that later targets read.
    bSecondTargetMerged = 0;
    bAuxProgramBuilt = 0;
    for (MUINT32 rt = 0; rt < 8; ++rt) {
        RenderTargetSurface* s = oState.apRenderTargets[rt];
        // Target 0's program has then already declared 0xFFC4 and 0xFFC5, the values target 1
        // would declare as 0xFFC2 + 2 and 0xFFC3 + 2. Skipping here also leaves target 1 out of
        // the bound count.
        if (rt == 1 && bSecondTargetMerged) continue;
        if (s != nullptr) {
            const MUINT32 f = s->GetFormatCode();
            aTargetCache[rt] = {s, f};
            ++oRecord.uiBoundTargetCount;
            // Recomputed for each bound target that gets this far. After the loop it keeps the
            // value of the last one, which the dirty bit below and PackDepthStencil use.
            bTwoVariants = f == 152 || f == 153 ? 1 : 0;
            // A two-variant format gets two programs for the same target, variant 0 merged before
            // variant 1.
            if (!GenerateRenderTargetProgram(rt, 0)) return MFALSE;
            if (bTwoVariants && !GenerateRenderTargetProgram(rt, 1)) return MFALSE;
        } else if (rt < 4 && Bit(oState.ucStageControl, 4 + rt)) {
            // An unbound slot from 0 to 3 gets a program without words when its stage-control bit
            // asks for one; slot 2 looks at bit 6.
            if (!AddEmptyProgram(rt)) return MFALSE;
        }
    }
    oRecord.SetDirty(3, 0);
    if (bTwoVariants)
        oRecord.SetDirty(6, 4);
    else
        oRecord.ClearDirty(6, 4);
    return MTRUE;
}

MBOOL ProgramGenerator::AddEmptyProgram(MUINT32 rt) {
    // The program is put in a temporary set and merged from there. AddProgram and Merge return 0
    // on success, and both the set and P are given up here on success and failure alike.
    HwProgramSet S{};
    S.Init(nullptr, 0);
    HwProgram* P = HwProgram::Create();
    const bool ok = P != nullptr && P->DeclareRegister(16, 0xFFC2 + 2 * rt, kDeclKind) &&
                    P->DeclareRegister(18, 0xFFC3 + 2 * rt, kDeclKind) && S.AddProgram(rt, P, nullptr) == 0 &&
                    oProgramSet.Merge(&S) == 0;
    S.Release();
    HwProgram::Destroy(P);
    return ok ? MTRUE : MFALSE;
}

// Builds a separate program for the alpha test and discard, whose result the colour programs read.
// MFALSE has two meanings: with bAuxProgramBuilt 0 the program is not needed, with 1 building it
// failed.
MBOOL ProgramGenerator::BuildAuxProgram(HwProgram* Q, HwProgramSet* S) {
    const ProgramGenState& st = oState;
    // An alpha test with function 8 does not count, but the discard flag alone is enough.
    const bool a = (st.AlphaTestEnable() && st.uiAlphaFunction != 8) || st.DiscardFlag();
    const bool d = st.DepthMode() != 0 && st.uiDepthFunction != 8;
    bAuxProgramBuilt = 0;
    // All three must hold: a test that can drop pixels, an active depth test and more than target
    // 0 bound. With a single target the colour program does the test itself.
    if (!(a && d && HasExtraRenderTargets())) return MFALSE;
    // Set before the declarations so that the caller can tell a failure below from a program that
    // is not needed. It stays up for the targets after 0.
    bAuxProgramBuilt = 1;
    const FragmentState fs = st.Fragments();
    // Output 30 under 0xFFCA is the hand-over: GenerateInto declares register 30 with the same
    // value when this program exists.
    bool ok = Q->DeclareRegister(16, 0xFFC2, kDeclKind) && Q->DeclareRegister(18, 0xFFC3, kDeclKind) &&
              Q->AddOutputDeclaration(30, 0xFFCA, kDeclKind);
    oTemplate26.Generate(fs);
    // Stage-control bits 2-3 as a number: bit 3 alone is 2, both bits are 3. For 2 the declaration
    // moves here, and the colour program leaves its own out.
    const MUINT32 sel = (st.ucStageControl >> 2) & 3;
    if (sel == 2) ok = ok && Q->DeclareRegister(8, 0xFFE4, kDeclKind);
    if (sel == 3) ok = ok && Q->DeclareRegister(8, 0xFFE8, kDeclKind);
    oTemplate160.Generate(fs);
    oTemplate2604.Generate(st);
    Q->m_ucFlags |= 0x10;
    S->m_ucFlags |= 0x80;
    oTemplate26.Emit(Q);
    oTemplate160.Emit(Q);
    Q->MarkRegisterUsed(0);
    Q->m_ucFlags |= 0x08;
    S->m_ucFlags |= 0x40;
    return ok ? MTRUE : MFALSE;
}

// A slot buffer that cannot grow sends further words to a scratch word, so a loss is not seen
// while a template writes. This check afterwards is what stops a shortened fragment from being
// used.
bool ProgramGenerator::AnyTemplateFailed() const {
    const GenProgramTemplate* const all[] = {&oTemplate192,  &oTemplate28,  &oTemplate29, &oEncoder,
                                             &oFogTemplate,  &oTemplate171, &oTemplate30, &oTemplate160,
                                             &oTemplate2604, &oTemplate26,  &oTemplate27, &oTemplate222};
    for (const GenProgramTemplate* t : all)
        if (t->m_oSlots.Failed()) return true;
    return false;
}

MBOOL ProgramGenerator::GenerateRenderTargetProgram(MUINT32 rt, MUINT32 uiVariant) {
    if (rt >= 8) return MFALSE;
    // The target's programs are collected in a local set and merged in one go, so a failure here
    // adds nothing of this target to the generator's set.
    HwProgramSet S{};
    S.Init(nullptr, 0);
    HwProgram* P = S.Reserve(5) ? HwProgram::Create() : nullptr;
    HwProgram* Q = nullptr;
    bool ok = P != nullptr;
    // The separate test program belongs to target 0 and is not tried for the two-variant formats.
    if (ok && !bTwoVariants && rt == 0) {
        Q = HwProgram::Create();
        ok = Q != nullptr;
        // Tells the two meanings of MFALSE apart: it is a failure only when bAuxProgramBuilt is
        // up.
        if (ok && BuildAuxProgram(Q, &S) == MFALSE && bAuxProgramBuilt) ok = false;
    }
    GeneratorInputMap map{};
    ok = ok && GenerateInto(rt, uiVariant, S, P, map);
    // Emptied on failure as well, since GenerateInto may have inserted keys before it gave up.
    map.Clear();
    // The test program has to enter the set before the colour program, which is then added at the
    // set's current count, behind whatever is there.
    if (ok && rt == 0 && bAuxProgramBuilt) ok = S.AddProgram(0, Q, nullptr) == 0;
    ok = ok && S.AddProgram(S.m_usCount, P, nullptr) == 0 && oProgramSet.Merge(&S) == 0;
    S.Release();
    HwProgram::Destroy(P);
    HwProgram::Destroy(Q);
    return ok ? MTRUE : MFALSE;
}

// Steps 1 to 8 of a render target's program: declarations, the templates'
// words in order, bindings and the destination inputs.
MBOOL ProgramGenerator::GenerateInto(MUINT32 rt, MUINT32 uiVariant, HwProgramSet& S, HwProgram* P,
                                     GeneratorInputMap& map) {
    const ProgramGenState& st = oState;
    // Taken from the cache that GenerateAllPrograms filled just before, so the cache entry must be
    // current for this target.
    RenderTargetSurface* s = aTargetCache[rt].poSurface;
    if (s == nullptr) return MFALSE;
    const MUINT32 pc = st.usProgramControl, sc = st.ucStageControl;
    // Fog, template 28 and the alpha test fragments are confined to target 0; the other targets'
    // programs never carry them.
    const bool F = rt == 0 && Bit(sc, 0);
    const bool T28 = rt == 0 && Bit(pc, 3);
    const bool A = rt == 0 && (Bit(st.ucOutputControl, 4) || Bit(st.ucOutputControl, 5));
    const bool E = Bit(pc, 6) && Bit(pc, 8);
    // The same window condition, together with an output lock of 0, clears the target's lane mask
    // at the end of PrepareRenderTargetOutput.
    const bool W = !st.uiWindowed && st.iWindowKind > 5;
    const MUINT32 D = m_poOwner->DeviceKind();
    const bool aux = bAuxProgramBuilt != 0;
    const FragmentState fs = st.Fragments();
    const FragmentTarget ft{s->GetFormatCode(), s->GetConversionKind(0), s->HasSeparateOutputs()};

    bool ok = P->DeclareRegister(16, 0xFFC2 + 2 * rt, kDeclKind) &&
              P->DeclareRegister(18, 0xFFC3 + 2 * rt, kDeclKind) && P->AddOutputPair(20, 22, rt);
    switch ((sc >> 2) & 3) {
    case 1: ok = ok && P->DeclareRegister(8, 0xFFE2, kDeclKind); break;
    case 2:
        // With a test program, 0xFFE4 was declared there instead.
        if (!aux) ok = ok && P->DeclareRegister(8, 0xFFE4, kDeclKind);
        break;
    case 3: ok = ok && P->DeclareRegister(8, 0xFFE8, kDeclKind); break;
    default: break;
    }
    if (E || Bit(sc, 2) || bTwoVariants) ok = ok && P->AddOutputPair(28, 63, 0xFFFE);

    // Generation comes first and emission later, with the failure check between them, so that most
    // fragments reach P only once they are known to be complete.
    oTemplate28.Generate(T28 ? 1 : 0);
    oEncoder.Generate(fs, &ft, E ? 1 : 0, rt);
    // The templates live from target to target. One that is not wanted must be emptied, or its
    // words from an earlier target would be emitted again.
    if (st.uiWindowed)
        oTemplate192.Generate(m_poOwner->DeviceKind(), fs, Bit(pc, 6));
    else
        oTemplate192.m_oSlots.Reset();
    oTemplate29.Generate(fs, &ft, rt, bAuxProgramBuilt, Bit(D, 1), Bit(D, 2), W);
    // Has to run before the blend template: both enter destination inputs in the same map, and
    // this call also decides whether template 30 has words.
    PrepareRenderTargetOutput(rt, &map, P);
    // A destination input that the map could not take drops the blending
    // of this target's program, like the write-mask fragment.
    if (!oTemplate171.Generate(P, st.Blend(), rt, ft.uiFormat, s->GetConversionKind(1), &map)) return MFALSE;
    // Generated for target 0 alone; a later target empties it by the other branch.
    if (F)
        oFogTemplate.Generate(oFog, st.ucFogPathSelect & 1);
    else
        oFogTemplate.m_oSlots.Reset();

    // The flag persists after target 0, so the programs of the later targets read the test result
    // from register 30 as well.
    if (aux) {
        ok = ok && P->DeclareRegister(30, 0xFFCA, kDeclKind);
        oTemplate27.Generate();
        // Emitted at once, which puts its words ahead of the other fragments. A lost word is still
        // caught by the check below, and P is then dropped.
        oTemplate27.Emit(P);
    } else if (A) {
        oTemplate160.Generate(fs);
        oTemplate2604.Generate(st);
    }
    if (AnyTemplateFailed()) return MFALSE;

    // From here the order of the calls is the order of the words in the program: encoder, alpha
    // test, fog, blending, second variant stage, write mask and last template 29.
    if (T28) oTemplate28.Emit(P);
    oEncoder.Emit(P);
    oTemplate192.Emit(P);
    // The alpha test stays inline only when no separate program does it; the two flags record that
    // on the program and on its set.
    if (A && !aux) {
        oTemplate160.Emit(P);
        oTemplate2604.Emit(P);
        P->m_ucFlags |= 0x10;
        S.m_ucFlags |= 0x80;
    }
    if (F) oFogTemplate.Emit(&S, P);
    oTemplate171.EmitTo(P);
    if (bTwoVariants) {
        oTemplate222.Generate(rt, uiVariant, TwoVariantState(), 1, &S, P);
        // Template 222 is generated after the general check, so it needs its own.
        if (oTemplate222.m_oSlots.Failed()) return MFALSE;
    }
    oTemplate30.Emit(P);
    if (rt == 0 && Bit(sc, 3) && !aux) {
        P->m_ucFlags |= 0x10;
        S.m_ucFlags |= 0x80;
    }
    oTemplate29.Emit(P);

    ok = ok && P->MapConstant(0, 0xF9C2) && P->MapConstant(1, 0xF9C3);
    for (MUINT32 r : {0u, 2u, 4u, 6u}) P->MarkRegisterUsed(r);
    // The blend template uses a second source colour: registers 12 and 14 take target 1's pair of
    // values, and the flag keeps target 1 from getting a program of its own.
    if (oTemplate171.m_bSecondColour) {
        ok = ok && P->DeclareRegister(12, 0xFFC4, kDeclKind) && P->DeclareRegister(14, 0xFFC5, kDeclKind);
        bSecondTargetMerged = 1;
    }
    // Inputs are added from the map, keyed by register, after both users have entered theirs, so a
    // register that both asked for is declared once.
    for (GeneratorInputMap::Node* n = map.First(); n != nullptr; n = map.Next(n))
        ok = ok && P->AddExtraInput(n->uiKey, n->oValue, kDeclKind);
    return ok ? MTRUE : MFALSE;
}

// Decides who applies the colour write mask: the lane mask of the output stage, or template 30
// inside the program.
void ProgramGenerator::PrepareRenderTargetOutput(MUINT32 rt, GeneratorInputMap* map, HwProgram* P) {
    oTemplate30.m_oSlots.Reset();
    if (rt > 7 || oState.apRenderTargets[rt] == nullptr) {
        // A slot without a target writes no lanes.
        if (rt <= 7) oRecord.ausTargetLaneMask[rt] = 0;
        oTemplate30.m_oSlots.Reset();
        return;
    }
    RenderTargetSurface* s = oState.apRenderTargets[rt];
    oRecord.aucTargetChannelBits[rt] = 0;
    oRecord.SetDirty(3, 3);
    const MUINT32 f = s->GetFormatCode();
    // Formats 12 and 13 can leave masking to the lane mask as long as no raw colour output is
    // asked for; template 30 then stays empty.
    if ((f == 12 || f == 13) && (oState.ucOutputControl & 0x0C) == 0) {
        const MUINT32 c = oState.auiColourWriteMask[rt] & 15;
        // The write-mask bits 0, 1, 2 and 3 become 4, 2, 1 and 8 in each of four nibbles, so the
        // first and third change places. Mask 5 gives 0x4444 + 0x1111 = 0x5555, and mask 15 gives
        // 0xFFFF.
        MUINT32 m = 0;
        if (c & 1) m = 0x4444;
        if (c & 2) m = (c & 1) ? 0x6666 : 0x2222;
        if (c & 4) m += 0x1111;
        if (c & 8) m += 0x8888;
        oRecord.aucTargetChannelBits[rt] = static_cast<MUINT8>(c);
        oRecord.ausTargetLaneMask[rt] = static_cast<MUINT16>(m);
    } else {
        // All lanes are open here because template 30 does the masking.
        oRecord.ausTargetLaneMask[rt] = 0xFFFF;
        MUINT32 reads = 0;
        oTemplate30.Generate(oState.Fragments(), s->GetChannelMask(), rt, &reads);
        // The fragment needs the destination colour. Its two inputs go in the map under registers
        // 24 and 26; for target 1 they carry 0xFFEE and 0xFFEF.
        if (reads) {
            oRecord.SetDirty(4, 2);
            P->m_ucFlags |= 0x02;
            GeneratorInputMap::Node* a = map->InsertKey(24);
            if (a != nullptr) a->oValue = 0xFFEC + 2 * rt;
            GeneratorInputMap::Node* b = a != nullptr ? map->InsertKey(26) : nullptr;
            if (b != nullptr) b->oValue = 0xFFED + 2 * rt;
            // Without both inputs the fragment cannot work, so the target is closed by a zero lane
            // mask while generation goes on.
            if (a == nullptr || b == nullptr) {
                oRecord.ausTargetLaneMask[rt] = 0;
                oTemplate30.m_oSlots.Reset();
                return;
            }
        }
    }
    // Last on purpose: it overrides the lane mask that either branch chose.
    if (!oState.uiWindowed && oState.iWindowKind > 5 && oState.uiOutputLock == 0) oRecord.ausTargetLaneMask[rt] = 0;
}

// The two-variant fragment of formats 152 and 153 tests in the program what
// the depth unit cannot: the depth mode as its test mode, the depth
// function, the depth-control bits 3 and 4 as its negate and pre-move
// flags, the stencil-control bits 2-3 as its second mode, the sample mode
// and the format class as the codes that choose the fog-prefix binding.
Template222State ProgramGenerator::TwoVariantState() const {
    // Fields are cut to their widths, so stray bits in the state cannot spill into a code that
    // template 222 looks up.
    const ProgramGenState& st = oState;
    Template222State t{};
    t.uiTestMode = st.DepthMode();
    t.uiFunction = st.uiDepthFunction & 15;
    t.bNegate = (st.ucDepthControl >> 3) & 1;
    t.bPreMove = (st.ucDepthControl >> 4) & 1;
    t.uiTestMode2 = (st.ucStencilControl >> 2) & 3;
    t.uiCodeG = st.ucSampleMode & 3;
    t.uiCodeH = st.ucFormatClass & 15;
    return t;
}

// ---------------------------------------------------------------------------
// Validation and the constant pass

MBOOL ProgramGenerator::Validate() {
    if (m_poOwner == nullptr) return MFALSE;
    if (m_poPipeline != nullptr) LoadState(oMain);
    const ProgramGenState& st = oState;
    // Bit 0 is left by GeneratePrograms; new programs can change what the groups below derive, for
    // instance through bTwoVariants.
    const bool P = (uiChangeSummary & 1) != 0;
    const MUINT32 cm = st.uiChangeMask;
    if (P || (cm & 0x02340001u) || Bit(st.ucChangeFlags, 4)) {
        // Depth goes first: it settles poBoundDepth and bDepthFromTarget, which PackDepthStencil
        // reads and BindRenderTarget uses to choose the companion's extent.
        BindDepthSurface();
        PackDepthStencil();
        for (MUINT32 i = 0; i < 8; ++i) BindRenderTarget(i);
    }
    if (P || (cm & 0x03C40001u) || Bit(st.ucChangeFlags, 0)) {
        // Runs after the binding because the rectangle is clipped to the surfaces bound above.
        if (!UpdateDrawRect()) return MFALSE;
    }
    if (P || Bit(st.ucChangeFlagsLow, 1) || Bit(st.ucChangeFlagsLow, 3)) {
        const MUINT32 c = st.ucFormatClass, s = st.ucSampleMode;
        // The two bits exclude each other: the classes 2, 3, 4 and 14 are not in the second list,
        // and for the rest one needs sample mode 2 and the other 3. Class 5 gives the first bit
        // with mode 2 and the second with mode 3.
        const bool b0 = c == 2 || c == 3 || c == 4 || c == 14 || (c != 0 && c != 1 && s == 2);
        const bool b1 = (c == 5 || c == 6 || c == 7 || c == 9 || c == 10 || c == 13) && s == 3;
        if (b0)
            oRecord.SetDirty(6, 0);
        else
            oRecord.ClearDirty(6, 0);
        if (b1)
            oRecord.SetDirty(6, 1);
        else
            oRecord.ClearDirty(6, 1);
    }
    // A target with a companion is checked at every validation. The step follows the sample bits
    // above because it reads them from byte 6.
    if (P || (cm & 0x30041001u) || Bit(st.ucChangeFlags, 1) || bTargetMultisample) {
        if (!BindDepthCompanion()) return MFALSE;
    }
    if (P || (cm & 0x41C00402u)) UpdateRasterBits();
    // Needs no change bit: an unchanged block is found by comparison and costs no new version.
    UpdateConstants();
    if (m_poPipeline != nullptr) BindOutputGroup();
    // Reached only on success; after a failure the summary bit stays up and the next call repeats
    // the work.
    uiChangeSummary = 0;
    return MTRUE;
}

void ProgramGenerator::UpdateConstants() {
    const FragmentState fs = oState.Fragments();
    // The templates first work out their parameters, then write them into the shared block.
    oEncoder.Prepare(fs);
    oTemplate160.Prepare(fs);
    oFogTemplate.UpdateParameters(oFog);
    oTemplate171.Prepare(oState.Blend());
    oTemplate30.Prepare(fs);
    // Entries that no template writes must not keep values of an earlier pass, or the comparison
    // below would depend on history.
    oConstants.Clear();
    oEncoder.WriteConstants(&oConstants);
    oFogTemplate.WriteConstants(&oConstants);
    oTemplate171.WriteConstants(&oConstants);
    oTemplate160.WriteConstants(&oConstants, oState.uiWindowed ? 1 : 0);
    oTemplate30.WriteConstants(&oConstants);
    // Returning here keeps the old version, which tells FillStateParts that the values need not be
    // sent again.
    if (memcmp(oConstants.auiEntry, auiSavedConstants, sizeof auiSavedConstants) == 0) return;
    MUINT32* counter = m_poOwner->ConstantVersionCounter();
    ++*counter;
    oRecord.SetDirty(2, 4);
    uiConstantVersion = *counter;
    // The saved copy is also the storage from which FillStateParts hands the values to the
    // hardware.
    memcpy(auiSavedConstants, oConstants.auiEntry, sizeof auiSavedConstants);
}

// The render context's output-binding group: the surfaces the draw writes.
void ProgramGenerator::BindOutputGroup() {
    OutputBindingGroup& o = oOutput;
    // Becomes the highest bound slot plus one, not the number of targets: slots 0 and 2 give 3.
    o.ucCount = 0;
    for (MUINT32 i = 0; i < OutputBindingGroup::kTargets; ++i) {
        RsDrawResource* t = oMain.apTarget[i];
        o.apTarget[i] = t;
        // Set before the call, so an unbound slot holds the default address.
        o.aoTarget[i] = kDefaultSurfaceAddress;
        if (t == nullptr) continue;
        t->GetAddress(0, &o.aoTarget[i]);
        o.ucCount = static_cast<MUINT8>(i + 1);
    }
    o.poFurther = oMain.poDepth;
    o.oFurther = kDefaultSurfaceAddress;
    if (o.poFurther != nullptr) o.poFurther->GetAddress(0, &o.oFurther);
}

// ---------------------------------------------------------------------------
// Output state: surfaces

void ProgramGenerator::BindDepthSurface() {
    ProgramGenState& st = oState;
    PipelineOutputRecord& r = oRecord;
    RenderTargetSurface* rt0 = st.apRenderTargets[0];
    bDepthFromTarget = 0;
    bTargetMultisample = rt0 != nullptr && rt0->GetCompanionValue() != 0 ? 1 : 0;
    DepthSurface* z;
    MUINT32 key;
    // With depth mode 0 the target's companion depth stands in for the state's depth surface, but
    // not for a windowed pipeline. The key then comes from the target as well.
    if (st.DepthMode() == 0 && bTargetMultisample && !st.uiWindowed) {
        z = rt0->GetCompanionDepth();
        key = st.uiTargetDepthKey;
        bDepthFromTarget = 1;
    } else {
        z = st.poDepthSurface;
        key = st.uiDepthKey;
    }
    // Falls back on the target's companion when no depth surface is set; the key chosen above is
    // kept.
    if (z == nullptr && bTargetMultisample) {
        z = rt0->GetCompanionDepth();
        bDepthFromTarget = 1;
    }
    // The target may have no companion depth either, and the flag must not claim one.
    if (z == nullptr) bDepthFromTarget = 0;
    bool ok = z != nullptr;
    if (ok) {
        const MUINT32 f = z->GetFormatCode();
        // An unbound render target 0 has no format in 12-17.
        if ((f == 41 || f == 42) && (rt0 == nullptr || !InRange(rt0->GetFormatCode(), 12, 17))) {
            // Depth formats 41 and 42 are used directly only beside a target 0 with a format from
            // 12 to 17; otherwise the alternate surface takes over, and without one the depth is
            // unbound.
            z = z->GetAlternate();
            ok = z != nullptr;
        }
    }
    if (ok) {
        // Same surface and same key: the record is still right and nothing is marked.
        // bDepthFromTarget has been refreshed already.
        if (z == m_poLastDepth && key == m_uiLastDepthKey) return;
        m_poLastDepth = z;
        m_uiLastDepthKey = key;
        if (z->NeedsProxy()) {
            r.bDepthProxyUsed = 1;
            DepthSurface* p = r.poDepthProxy;
            // A proxy is kept while format and layout match and replaced otherwise.
            if (p == nullptr || p->GetFormatCode() != z->GetFormatCode() || p->GetLayout() != z->GetLayout()) {
                delete p;
                r.poDepthProxy = p = m_poOwner->CreateDepthProxy(z->GetLayout(), z->GetFormatCode());
            }
            ok = p != nullptr && p->DescribeDepth(6, &r.oDepthAddress, &r.uiDepthFormatWord);
        } else {
            r.bDepthProxyUsed = 0;
            // The surface itself is described with kind 11, a proxy with kind 6.
            ok = z->DescribeDepth(11, &r.oDepthAddress, &r.uiDepthFormatWord);
        }
    }
    if (ok) {
        if (z->DescribeExtra(&r.oDepthExtraAddress, &r.uiDepthExtraWord))
            r.SetDirty(4, 3);
        else
            r.ClearDirty(4, 3);
        r.SetDirty(0, 4);
        r.SetDirty(2, 1);
        r.SetDirty(2, 7);
        r.poBoundDepth = z;
        return;
    }
    // Reached with no depth surface or when describing it failed.
    r.SetDirty(2, 1);
    r.SetDirty(2, 7);
    r.oDepthAddress = kDefaultSurfaceAddress;
    r.uiDepthFormatWord = PipelineOutputRecord::kNoDepthFormat;
    r.uiDepthExtraWord = PipelineOutputRecord::kNoDepthExtra;
    // Forgetting the last surface keeps the next call from taking the early return for one that
    // was never described.
    m_poLastDepth = nullptr;
    m_uiLastDepthKey = 0;
    r.poBoundDepth = nullptr;
}

void ProgramGenerator::BindRenderTarget(MUINT32 i) {
    if (i >= 8) return;
    ProgramGenState& st = oState;
    PipelineOutputRecord& r = oRecord;
    RenderTargetSurface* s = st.apRenderTargets[i];
    r.SetDirty(2, 7);
    bool ok = s != nullptr;
    if (ok) {
        aTargetCache[i] = {s, s->GetFormatCode()};
        // Finds the first bound slot, which alone sets up the companion addresses. With slots 1
        // and 3 bound it is 1, and slot 3 leaves them untouched.
        MUINT32 f = 8;
        for (MUINT32 k = 0; k < 8 && f == 8; ++k)
            if (st.apRenderTargets[k] != nullptr) f = k;
        if (s->NeedsProxy()) {
            // One bit per slot records that a proxy stands in, here and cleared again in the other
            // branch.
            r.ucTargetProxyBits = static_cast<MUINT8>(r.ucTargetProxyBits | (1u << i));
            RenderTargetSurface* p = r.apTargetProxies[i];
            if (p == nullptr || p->GetFormatCode() != s->GetFormatCode() || p->GetLayout() != s->GetLayout()) {
                delete p;
                r.apTargetProxies[i] = p = m_poOwner->CreateTargetProxy(s->GetLayout(), s->GetFormatCode());
            }
            ok = p != nullptr && p->DescribeTarget(6, &r.aoTargetDescriptor[i], &r.auiTargetFormatWord[i]);
        } else {
            r.ucTargetProxyBits = static_cast<MUINT8>(r.ucTargetProxyBits & ~(1u << i));
            ok = s->DescribeTarget(6, &r.aoTargetDescriptor[i], &r.auiTargetFormatWord[i]);
        }
        if (ok) {
            r.apBoundTargets[i] = s;
            if (i == f) {
                // Reset first, so an address that is not described below cannot remain from an
                // earlier target.
                for (SurfaceAddress& a : r.aoCompanion) a = kDefaultSurfaceAddress;
                r.uiCompanionControl = PipelineOutputRecord::kCompanionControl;
                MUINT32 word = 0;
                if (st.poDepthCompanion != nullptr) st.poDepthCompanion->Describe(5, &r.aoCompanion[3], &word);
                if (s->GetCompanionValue() != 0) {
                    bTargetMultisample = 1;
                    s->AttachCompanion(st.poDepthCompanion);
                    bool described = s->DescribeCompanion(&r.aoCompanion[0], &r.aoCompanion[1]);
                    // The extent is wanted only when the depth comes from the target, a choice
                    // BindDepthSurface has made before this runs.
                    if (described && bDepthFromTarget) described = s->DescribeCompanionExtent(&r.aoCompanion[2], &word);
                    // Second try: the companion set in the state, which counts only if it has a
                    // second object and both can be described.
                    if (!described) {
                        CompanionSurface* c = st.poCompanionTarget;
                        CompanionSurface* c2 = c != nullptr ? c->GetSecond() : nullptr;
                        described = c != nullptr && c2 != nullptr && c->Describe(12, &r.aoCompanion[0], &word) &&
                                    c2->Describe(12, &r.aoCompanion[1], &word);
                    }
                    // A companion that cannot be described makes the whole binding fail, and the
                    // target is unbound below.
                    ok = described;
                    if (ok) r.SetDirty(3, 1);
                } else {
                    bTargetMultisample = 0;
                }
            }
            if (ok) {
                r.SetDirty(2, 6);
                r.SetDirty(0, 0);
                return;
            }
        }
    }
    // Slot 0 alone gets a default descriptor, because FillStateParts sends that slot even when
    // nothing is bound.
    if (i == 0) {
        r.aoTargetDescriptor[0] = kDefaultSurfaceAddress;
        r.auiTargetFormatWord[0] = PipelineOutputRecord::kNoTargetFormat;
        r.SetDirty(3, 1);
    }
    // Every unbound target leaves the bound list, so that no later rectangle
    // is clipped to a surface that may be gone.
    r.apBoundTargets[i] = nullptr;
    r.SetDirty(0, 0);
    r.SetDirty(2, 6);
    aTargetCache[i] = {nullptr, kNoTarget};
}

void ProgramGenerator::PackDepthStencil() {
    const ProgramGenState& st = oState;
    PipelineOutputRecord& r = oRecord;
    r.SetDirty(3, 0);
    r.SetDirty(0, 5);
    r.SetDirty(0, 6);
    r.SetDirty(1, 4);
    r.SetDirty(2, 1);
    // The zeros also serve as the stencil masks when the method leaves early for want of a depth
    // surface.
    memset(r.aucDepthStencilControl, 0, sizeof r.aucDepthStencilControl);
    memset(r.aucStencilMaskBytes, 0, sizeof r.aucStencilMaskBytes);
    // Word layout: bit 0 depth test, bit 1 from the depth control, 2-4 the compare code, 5 and 6
    // the gated control bits 3 and 4, 7-18 the first face and 19-30 the second.
    MUINT32 w = 0;
    if (st.DepthMode() == 1) w |= 1;
    if (Bit(st.ucDepthControl, 1)) w |= 2;
    w |= MapCompareFunc(st.uiDepthFunction) << 2;
    // Bits 1 to 4 are replaced by compare code 2 with bit 1 clear, since the two-variant program
    // does the depth test itself.
    if (bTwoVariants) w = (w & ~0x1Eu) | 0x08;
    DepthSurface* z = r.poBoundDepth;
    // Bit 5 needs a bound depth surface whose format is none of the four listed.
    if (Bit(st.ucDepthControl, 3) && z != nullptr) {
        const MUINT32 f = z->GetFormatCode();
        if (f != 27 && f != 31 && f != 40 && f != 41) w |= 0x20;
    }
    switch (st.ucFormatClass) {
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 12:
    case 13:
        if (Bit(st.ucDepthControl, 4)) w |= 0x40;
        break;
    default: break;
    }
    // Stencil functions and operations: face X (GL's front) from bytes
    // 0-1, Y (GL's back) from 2-3. Under two-sided stencil the output stage
    // gives its first face to the triangles of the rasteriser's winding on
    // which the facing operand is positive, its second to the others: GL's
    // back faces are that winding when the front-face field (sample control
    // bits 1-2) is 3, and then Y goes first. The order and the per-face
    // masks follow the winding on every device, windowed or not: the
    // second face with the first face's state, or with its masks, would
    // give GL's back faces the front's stencil.
    struct Face {
        MUINT32 a, b, c, func;
    };
    // Two bytes hold one face, a nibble to a value. The defaults 0x11 and 0x81 give a, b and c as
    // 1 and the function as 8.
    const auto face = [&](MUINT32 k) {
        const MUINT32 lo = st.aucStencilFuncOps[k], hi = st.aucStencilFuncOps[k + 1];
        return Face{lo & 15u, lo >> 4, hi & 15u, hi >> 4};
    };
    const bool twoSided = (w & 0x40) != 0;
    const bool yFirst = Bit(st.ucStencilControl, 4) || ((st.ucSampleControl & 6) == 6 && twoSided);
    const Face F = face(yFirst ? 2 : 0), G = face(yFirst ? 0 : 2);
    w |= MapCompareFunc(F.func) << 7 | MapStencilOp(F.a) << 10 | MapStencilOp(F.b) << 13 | MapStencilOp(F.c) << 16 |
         MapCompareFunc(G.func) << 19 | MapStencilOp(G.a) << 22 | MapStencilOp(G.b) << 25 | MapStencilOp(G.c) << 28;
    // Without a depth surface of its own the draw neither depth-tests nor uses bit 5; the
    // remaining fields stay and the mask bytes remain zero.
    if (bDepthFromTarget || z == nullptr) w &= ~0x21u;
    for (MUINT32 i = 0; i < 4; ++i) r.aucDepthStencilControl[i] = static_cast<MUINT8>(w >> (8 * i));
    if (bDepthFromTarget || z == nullptr) return;
    // Byte 3 is skipped because it carries the depth format code, so the second face's masks start
    // at byte 4.
    static constexpr MUINT8 kPlace[6] = {0, 1, 2, 4, 5, 6};
    static constexpr MUINT8 kWindowedX[6] = {0, 1, 2, 3, 4, 5}, kWindowedY[6] = {3, 4, 5, 0, 1, 2},
                            kPlain[6] = {0, 1, 2, 0, 1, 2};
    // Entries 0-2 are face X's masks and 3-5 face Y's. The plain order repeats X for both faces;
    // with Y first, bytes 0-2 take entries 3-5, matching the order of the operations above.
    const MUINT8* order = !st.uiWindowed && !twoSided ? kPlain : yFirst ? kWindowedY : kWindowedX;
    // Bits the surface's stencil does not have are removed from the state's masks.
    const MUINT32 sm = z->GetStencilMask() & 0xFF;
    for (MUINT32 k = 0; k < 6; ++k)
        r.aucStencilMaskBytes[kPlace[k]] = static_cast<MUINT8>(sm & st.auiStencilMasks[order[k]] & 0xFF);
    r.aucStencilMaskBytes[3] =
        static_cast<MUINT8>((r.aucStencilMaskBytes[3] & 0xF0) | DepthFormatCode(z->GetFormatCode()));
}

// ---------------------------------------------------------------------------
// Output state: rectangles, raster bits, companion

MBOOL ProgramGenerator::UpdateDrawRect() {
    const ProgramGenState& st = oState;
    // Origin and size become edges here; the sums saturate, so a huge width means no limit.
    const MINT32* v = st.aiViewRect;
    const MINT32* c = st.aiClipRect;
    const MBOOL ok = ComputeDrawRect(v[0], v[1], Edge(v[0], v[2]), Edge(v[1], v[3]), c[0], c[1], Edge(c[0], c[2]),
                                     Edge(c[1], c[3]), &oRecord.ausDrawRect[0], &oRecord.ausDrawRect[2],
                                     &oRecord.ausScissorRect[0], &oRecord.ausScissorRect[2]);
    if (ok) oRecord.SetDirty(3, 2);
    return ok;
}

MBOOL ProgramGenerator::ClampRectToDepth(MINT32* r) const {
    // Negative edges become 0, then the start is pulled back to the end, so an inverted range
    // turns empty: (50, 10, 20, 40) becomes (20, 10, 20, 40).
    for (MUINT32 i = 0; i < 4; ++i) r[i] = Max(r[i], 0);
    r[0] = Min(r[0], r[2]);
    r[1] = Min(r[1], r[3]);
    // Without a bound depth surface there is no upper limit here.
    if (DepthSurface* z = oRecord.poBoundDepth) {
        const MINT32 w = static_cast<MINT32>(z->GetWidth() & 0x7FFFFFFF),
                     h = static_cast<MINT32>(z->GetHeight() & 0x7FFFFFFF);
        r[0] = Min(r[0], w);
        r[2] = Min(r[2], w);
        r[1] = Min(r[1], h);
        r[3] = Min(r[3], h);
    }
    return MTRUE;
}

// Clips in a fixed order: scissor, move by the window origin, targets, window rectangle, depth.
// Windowed with origin (5, 5), a view of 0 to 100 and a scissor from (20, 30) to (60, 80) give
// (25, 35, 65, 85), and a 64 x 64 target cuts that to (25, 35, 64, 64).
MBOOL ProgramGenerator::ComputeDrawRect(MINT32 x0, MINT32 y0, MINT32 x1, MINT32 y1, MINT32 sx0, MINT32 sy0, MINT32 sx1,
                                        MINT32 sy1, MUINT16* pDrawTL, MUINT16* pDrawBR, MUINT16* pScisTL,
                                        MUINT16* pScisBR) {
    const ProgramGenState& st = oState;
    MINT32 r[4] = {x0, y0, x1, y1};
    // The scissor shares the view's coordinates, so it has to be applied before the origin is
    // added.
    if (Bit(st.ucDepthControl, 2)) {
        r[0] = Max(r[0], sx0);
        r[2] = Min(r[2], sx1);
        if (r[2] > r[0]) {
            r[1] = Max(r[1], sy0);
            r[3] = Min(r[3], sy1);
        } else {
            // An empty x range empties y too, so no leftover rows survive the later steps.
            r[1] = r[3] = 0;
        }
    }
    const MINT32 ox = st.aiWindowOrigin[0], oy = st.aiWindowOrigin[1];
    if (st.uiWindowed) {
        r[0] = Edge(r[0], ox);
        r[2] = Edge(r[2], ox);
        r[1] = Edge(r[1], oy);
        r[3] = Edge(r[3], oy);
    }
    for (RenderTargetSurface* t : oRecord.apBoundTargets) {
        if (t == nullptr) continue;
        ClipTo(r, 0, 0, static_cast<MINT32>(t->GetWidth() & 0x7FFFFFFF),
               static_cast<MINT32>(t->GetHeight() & 0x7FFFFFFF));
    }
    MINT32 s[4];
    bool split = false;
    if (st.uiWindowed) {
        const MINT32* w = st.aiWindowRect;
        const MINT32 wx1 = Edge(w[0], w[2]), wy1 = Edge(w[1], w[3]);
        ClipTo(r, w[0], w[1], wx1, wy1);
        const MUINT32 c = st.ucFormatClass;
        // For these classes the second rectangle is the whole view inside the window, without the
        // scissor, while the draw rectangle keeps it. The class test is the one Validate uses for
        // sample bit 0.
        if (Bit(st.ucStencilControl, 1) &&
            (c == 2 || c == 3 || c == 4 || c == 14 || (st.ucSampleMode == 2 && c != 0 && c != 1))) {
            const MINT32* v = st.aiViewRect;
            s[0] = Edge(v[0], ox);
            s[1] = Edge(v[1], oy);
            s[2] = Edge(Edge(v[0], v[2]), ox);
            s[3] = Edge(Edge(v[1], v[3]), oy);
            ClipTo(s, w[0], w[1], wx1, wy1);
            ClampRectToDepth(s);
            split = true;
        }
    }
    ClampRectToDepth(r);
    // s is filled only in the split case; otherwise both outputs get the same rectangle.
    const MINT32* sc = split ? s : r;
    // Large edges saturate at 0xFFFF instead of wrapping; negative ones cannot arrive after
    // ClampRectToDepth.
    const auto u16 = [](MINT32 v) { return static_cast<MUINT16>(v > 0xFFFF ? 0xFFFF : v); };
    pDrawTL[0] = u16(r[0]);
    pDrawTL[1] = u16(r[1]);
    pDrawBR[0] = u16(r[2]);
    pDrawBR[1] = u16(r[3]);
    pScisTL[0] = u16(sc[0]);
    pScisTL[1] = u16(sc[1]);
    pScisBR[0] = u16(sc[2]);
    pScisBR[1] = u16(sc[3]);
    return MTRUE;
}

void ProgramGenerator::UpdateRasterBits() {
    const ProgramGenState& st = oState;
    PipelineOutputRecord& r = oRecord;
    // Chooses among three patterns for byte 5's low seven bits: 0x2A with raster mode off, 0 with
    // it on and 0x55 for raw colour output. Bit 7 of that byte passes through unchanged, as
    // BindDepthCompanion manages it.
    const bool d = Bit(st.ucDepthControl, 0);
    MUINT32 w = r.RasterWord();
    MUINT32 b5;
    if (!d) {
        w = (w | 1u << 15) & ~(1u << 16);
        b5 = (((w >> 16) & 0xFF) & 0x80) | 0x0A | 0x20;
    } else {
        w &= ~(3u << 15);
        b5 = ((w >> 16) & 0xFF) & 0x81;
    }
    w = (w & ~0xFF0000u) | b5 << 16;
    // Raw colour output comes last and overrides either raster mode, in bits 15 and 16 as well as
    // in the byte.
    if (st.ucOutputControl & 0x0C) {
        w = (w & ~(3u << 15)) | 1u << 16;
        b5 = (((w >> 16) & 0xFF) & 0x81) | 0x54;
        w = (w & ~0xFF0000u) | b5 << 16;
    }
    r.SetRasterWord(w);
    r.SetDirty(2, 1);
    r.uiWindowPhase = 0;
    if (st.uiWindowed && d) {
        r.SetDirty(3, 4);
        // Distance from the origin back to an 8-pixel grid, in unsigned arithmetic so that
        // negative origins work too. Origin (3, 10) gives 5 and 6, packed as 0x65000000.
        const MUINT32 px = (0u - static_cast<MUINT32>(st.aiWindowOrigin[0])) & 7;
        const MUINT32 py = (0u - static_cast<MUINT32>(st.aiWindowOrigin[1])) & 7;
        r.uiWindowPhase = (px | py << 4) << 24;
    }
}

// Chooses the depth companion mode in bits 4-6 of byte 4 and keeps the link between target 0 and
// the depth surface. MFALSE means that the link ran out of memory.
MBOOL ProgramGenerator::BindDepthCompanion() {
    const ProgramGenState& st = oState;
    PipelineOutputRecord& r = oRecord;
    const MUINT32 pc = st.usProgramControl;
    const bool forced = (m_poOwner->DeviceFlags() & 1) != 0;
    bool v = forced || Bit(st.ucOutputControl, 0) || Bit(pc, 6);
    const MUINT8 sb = r.aucDirty[6];
    bool k = false;
    // Program-control bits 4 and 5 count only together with the sample bits 0 and 1 from Validate.
    // k then skips the companion matching below, unless control bit 6 is set.
    if ((Bit(pc, 4) && Bit(sb, 0)) || (Bit(pc, 5) && Bit(sb, 1))) {
        k = !Bit(pc, 6);
        v = true;
    }
    // The split-scissor bit replaces the decision so far, even a forced one, by the device-state
    // flag.
    if (v && Bit(st.ucStencilControl, 1)) v = !Bit(m_poOwner->DeviceStateFlags(), 5);

    // The neutral values are written first, so an early return below leaves mode 0 and an extent
    // of 32.
    r.ClearDirty(5, 7);
    r.aucDirty[4] &= static_cast<MUINT8>(~0x70u);
    r.uiCompanionExtent = (r.uiCompanionExtent & ~0x1FFFFFu) | 32;
    if (st.uiWindowed && Bit(pc, 6)) {
        // The scalar becomes a fixed-point number with 8 fraction bits, wrapped to 9 bits: 1.5
        // gives 384, 2.5 gives 640 - 512 = 128 and -0.25 gives -64 + 512 = 448. The flags go above
        // it in bits 9 to 11 and the top four bits are kept.
        double q = nearbyint(static_cast<double>(st.fOutputScalar) * 256.0);
        if (!(fabs(q) < 1e15)) q = 0;  // NaN and infinities
        MINT64 n = static_cast<MINT64>(q) % 512;
        if (n < 0) n += 512;
        MUINT32 sc = (r.usScalarControl & 0xF000u) | static_cast<MUINT32>(n);
        if (Bit(st.ucStencilControl, 3)) sc |= 1u << 9;
        if (Bit(st.ucStencilControl, 2)) sc |= 1u << 10;
        if (Bit(st.ucSampleControl, 0)) sc |= 1u << 11;
        r.usScalarControl = static_cast<MUINT16>(sc);
    }
    r.SetDirty(2, 1);
    r.SetDirty(2, 3);

    RenderTargetSurface* rt0 = st.apRenderTargets[0];
    DepthSurface* z = r.poBoundDepth;
    // The companion works with a single target and a bound depth surface; otherwise the neutral
    // values stand.
    if (HasExtraRenderTargets() || z == nullptr || rt0 == nullptr) return MTRUE;
    bTargetMultisample = rt0->GetCompanionValue() != 0 ? 1 : 0;
    bool unlink = false;
    if (!k) {
        if (st.poCompanionTarget == nullptr) return MTRUE;
        if (!forced) {
            if (bDepthFromTarget) {
                if (!rt0->CompanionMatches(0)) return MTRUE;
            } else if (!(z->CompanionReady(0) && rt0->CompanionMatches(0) &&
                         z->CompanionKey() == rt0->CompanionKey())) {
                // Both surfaces must be ready and carry the same key; if not, the old link no
                // longer describes them and is removed.
                unlink = true;
            }
        }
        if (!unlink) {
            const MUINT32 zf = z->GetFormatCode();
            if (!rt0->CompanionMatches(forced ? 1 : 0) || !bTargetMultisample || (zf != 41 && zf != 42)) return MTRUE;
        }
    }
    if (!unlink && !InRange(rt0->GetFormatCode(), 12, 17)) unlink = true;
    if (unlink) {
        RsObjectLinkList* links = m_poOwner->LinkList();
        if (links != nullptr && z->AsLinkTarget() != nullptr) links->UnlinkTarget(z->AsLinkTarget());
        return MTRUE;
    }
    MUINT32 mode;
    // Modes with k: 3 without a target companion, else 5 or 4 by where the depth comes from, or 7
    // when the split-scissor rule cleared v. Without k: 7 or 6, and 1 when v is clear.
    if (k) {
        if (!bTargetMultisample) {
            r.aucDirty[4] = static_cast<MUINT8>(r.aucDirty[4] | 3u << 4);
            return MTRUE;
        }
        mode = v ? (bDepthFromTarget ? 5 : 4) : 7;
    } else {
        mode = v ? (bDepthFromTarget ? 7 : 6) : 1;
    }
    // A plain OR is enough because bits 4-6 were cleared at the start.
    r.aucDirty[4] = static_cast<MUINT8>(r.aucDirty[4] | mode << 4);
    if (!k && !bTargetMultisample) return MTRUE;
    const MUINT32 value = rt0->GetCompanionValue();
    // Bytes become units of 32: 0x100000 gives 0x8000. A value of 0 gives the neutral 32, and
    // values above 0x1FFFFDF are held at 0xFFFFF.
    r.uiCompanionExtent = value > 0x1FFFFDF ? 0xFFFFF : value == 0 ? 32 : (value >> 5) & 0x1FFFFF;
    rt0->DescribeCompanionExtentOnly(&r.aoCompanion[3]);
    r.SetDirty(3, 1);
    RsObjectLinkList* links = m_poOwner->LinkList();
    if (links == nullptr || rt0->AsLinkSource() == nullptr || z->AsLinkTarget() == nullptr) return MTRUE;
    switch (links->Link(rt0->AsLinkSource(), z->AsLinkTarget())) {
    // A new link alone needs the companion finished; one that exists already is left as it is.
    case kRsLinkNew: rt0->FinishCompanion(); return MTRUE;
    case kRsLinkNoMemory: return MFALSE;
    default: return MTRUE;
    }
}

void ProgramGenerator::FillStateParts(HwStateGroup6* o, HwStateGroup4* p) {
    const PipelineOutputRecord& r = oRecord;
    // A field that takes a new value is marked dirty (sent at the next
    // emission) and changed (sent after another pipeline's passes).
    const auto mark = [](auto* part, MUINT32 bit) {
        part->uiDirty |= bit;
        part->uiChanged |= bit;
    };
    // Either part may be null and is then skipped.
    if (o != nullptr) {
        MUINT32 n = 0;
        for (MUINT32 i = 0; i < HwStateGroup6::kTargets; ++i) {
            const MUINT32 bit = Group6Blocks::kFirstColorTarget << i;
            if (!o->aoColorTarget[i].SameAs(r.aoTargetDescriptor[i]) ||
                o->auColorTargetReg[i] != r.auiTargetFormatWord[i]) {
                o->aoColorTarget[i] = r.aoTargetDescriptor[i];
                o->auColorTargetReg[i] = r.auiTargetFormatWord[i];
                mark(o, bit);
            }
            // A slot that comes into use is marked even if its descriptor is the one sent before;
            // a slot that falls out of use just loses its in-use bit.
            if (r.apBoundTargets[i] != nullptr) {
                n = i + 1;
                if (!(o->uiInUse & bit)) mark(o, bit);
                o->uiInUse |= bit;
            } else {
                o->uiInUse &= ~bit;
            }
        }
        // At least target 0's slot is written: an unbound target 0 sends its default descriptor.
        o->uiColorTargetCount = n != 0 ? n : 1;
        if (!o->oRegB8Surface.SameAs(r.oDepthAddress) || o->uiRegB9 != r.uiDepthFormatWord) {
            o->oRegB8Surface = r.oDepthAddress;
            o->uiRegB9 = r.uiDepthFormatWord;
            mark(o, Group6Blocks::Flag(Group6Blocks::kRegB8));
        }
        if (r.poBoundDepth != nullptr)
            o->uiInUse |= Group6Blocks::Flag(Group6Blocks::kRegB8);
        else
            o->uiInUse &= ~Group6Blocks::Flag(Group6Blocks::kRegB8);
        const MINT32 rects[8] = {r.ausDrawRect[0],    r.ausDrawRect[1],    r.ausDrawRect[2],    r.ausDrawRect[3],
                                 r.ausScissorRect[0], r.ausScissorRect[1], r.ausScissorRect[2], r.ausScissorRect[3]};
        const MUINT32 before[4] = {o->uiRegF5, o->uiRegF6, o->uiRegC4, o->uiRegC5};
        // ApplySelectorRects sets the bounds bit unconditionally. The old dirty bits are put back
        // afterwards, and the bit is set again only if one of the four words changed.
        const MUINT32 dirty = o->uiDirty;
        ApplySelectorRects(rects, o);
        o->uiDirty = dirty;
        if (before[0] != o->uiRegF5 || before[1] != o->uiRegF6 || before[2] != o->uiRegC4 || before[3] != o->uiRegC5)
            mark(o, Group6Blocks::Flag(Group6Blocks::kBounds));
        o->uiInUse |= Group6Blocks::Flag(Group6Blocks::kBounds);
        // The depth and stencil tests (0xA8 the control bytes, 0xA9 and
        // 0xAA the stencil mask bytes) and the targets' lane masks, 16 bits
        // a target from the low half of 0xAB (the colour write masks): the
        // output stage reads them from these registers only.
        const auto bytes = [](const MUINT8* p, MUINT32 n) {
            // Lowest byte first: 1, 2, 3, 4 give 0x04030201.
            MUINT32 w = 0;
            for (MUINT32 i = 0; i < n; ++i) w |= MUINT32{p[i]} << (8 * i);
            return w;
        };
        const MUINT32 a8 = bytes(r.aucDepthStencilControl, 4), a9 = bytes(r.aucStencilMaskBytes, 4),
                      aa = bytes(r.aucStencilMaskBytes + 4, 3);
        if (o->uiRegA8 != a8 || o->uiRegA9 != a9 || o->uiRegAA != aa) {
            o->uiRegA8 = a8;
            o->uiRegA9 = a9;
            o->uiRegAA = aa;
            mark(o, Group6Blocks::Flag(Group6Blocks::kRegA8));
        }
        // Target 0 fills the low half and target 1 the high half; targets 2 and 3 follow in the
        // next register.
        const MUINT32 ab = r.ausTargetLaneMask[0] | MUINT32{r.ausTargetLaneMask[1]} << 16,
                      ac = r.ausTargetLaneMask[2] | MUINT32{r.ausTargetLaneMask[3]} << 16;
        if (o->uiRegAB != ab || o->uiRegAC != ac) {
            o->uiRegAB = ab;
            o->uiRegAC = ac;
            mark(o, Group6Blocks::Flag(Group6Blocks::kRegAB));
        }
        o->uiInUse |= Group6Blocks::Flag(Group6Blocks::kRegA8) | Group6Blocks::Flag(Group6Blocks::kRegAB);
    }
    if (p != nullptr) {
        // The first program's words, sent inline (no program surface); a new
        // generation gives the part a new program id.
        const HwProgram* prog = oProgramSet.m_usCount != 0 ? &oProgramSet.m_pPrograms[0] : nullptr;
        const MUINT32 length = prog != nullptr ? prog->m_uiWordCount : 0;
        // The part keeps this pointer into the program set, so it must be filled again after
        // GeneratePrograms has released the old programs.
        const MUINT32* words = prog != nullptr ? reinterpret_cast<const MUINT32*>(prog->m_pWords) : nullptr;
        // The word pointer and length are compared beside the id, and a program surface left in
        // the part also forces the inline form.
        if (p->uiProgramId != uiProgramId || p->pProgramWords != words || p->uiProgramLength != length ||
            p->oProgramSurface.IsSet()) {
            p->oProgramSurface = kDefaultSurfaceAddress;
            p->uiProgramId = uiProgramId;
            p->uiProgramLength = length;
            p->pProgramWords = words;
            mark(p, Group4Blocks::Flag(Group4Blocks::kProgram));
        }
        if (prog != nullptr)
            p->uiInUse |= Group4Blocks::Flag(Group4Blocks::kProgram);
        else
            p->uiInUse &= ~Group4Blocks::Flag(Group4Blocks::kProgram);
        // The program's constants: each register's 8 bytes from the
        // constant block as last handed to the hardware (the render-state
        // value slots) or from the built-in vectors. The list names
        // addresses, so it is rebuilt only for a new program; a new
        // constant version sends the values again.
        // The part's constant id is unique to this list and these values, so
        // another pipeline's part never compares equal to it.
        const bool program = (p->uiDirty & Group4Blocks::Flag(Group4Blocks::kProgram)) != 0;
        // The dirty bit also catches a program marked earlier and not yet sent. The id comparison
        // catches a part whose list was filled by another generator.
        if (program || m_uiHandedConstants != uiConstantVersion || p->uiConstantId != m_uiConstantId) {
            ConstantAreas areas{};
            areas.paValueSlots = reinterpret_cast<const ConstantAreas::Pair*>(auiSavedConstants);
            ConstantSourceInfo info{};
            // Zero counts stand when there is no program or when the list cannot be built, so a
            // half-filled list is never announced.
            p->uiVectorConstantCount = p->uiScalarConstantCount = 0;
            if (prog != nullptr && !BuildConstantSources(*prog, 0, oProgramSet.m_uiVersion, areas, p, &info))
                p->uiVectorConstantCount = p->uiScalarConstantCount = 0;
            m_uiHandedConstants = uiConstantVersion;
            m_uiConstantId = ++s_uiConstantIds;
            p->uiConstantId = m_uiConstantId;
            mark(p, Group4Blocks::Flag(Group4Blocks::kConstants));
        }
    }
}

// ---------------------------------------------------------------------------
// Pass helpers of the draw engine

void ProgramGenerator::ApplySelectorRects(const MINT32* piRects, HwStateGroup6* poPart) {
    // Viewport {left, top, right, bottom} into the bounds words, scissor into the clip words.
    poPart->uiRegF5 = (MUINT32(piRects[0]) & 0xFFFF) | MUINT32(piRects[1]) << 16;
    // The horizontal edge goes in the low half and the vertical one in the high half: right 640
    // and bottom 480 give 0x01E00280.
    poPart->uiRegF6 = (MUINT32(piRects[2]) & 0xFFFF) | MUINT32(piRects[3]) << 16;
    poPart->uiRegC4 = (MUINT32(piRects[4]) & 0xFFFF) | MUINT32(piRects[5]) << 16;
    poPart->uiRegC5 = (MUINT32(piRects[6]) & 0xFFFF) | MUINT32(piRects[7]) << 16;
    poPart->uiDirty |= Group6Blocks::Flag(Group6Blocks::kBounds);
}

void ProgramGenerator::CompleteSetupRecord(const VertexPassRecord* poPass, MUINT32* puiFrom3, MUINT32 uiLineStyle) {
    // Word 3 carries the line-style bit beside the pass's contribution.
    if (poPass != nullptr) puiFrom3[0] |= poPass->oVertexStage.uiRegF1 & 0x00FF0000u;
    // Bit 26 lies outside the pass's bits 16 to 23, so the two cannot disturb each other. Bits are
    // only added, so the caller must pass a word in which they start clear.
    if (uiLineStyle) puiFrom3[0] |= 1u << 26;
}
