/*
 * Turns a pipeline's raster state, program records and vertex declaration into set-up records, one
 * per program record. Init ties the stage to its pipeline, RefreshSources gathers the pipeline's
 * state into m_oSources, Build derives the records from scratch, and Update reruns the steps whose
 * change bits are set. The steps hand results to one another through two mode bytes, the set-up
 * table's stage bits and the record that m_uiCurrent selects, so their order matters. Depending on
 * the device's capability words, constants go into registers of the record or into one buffer that
 * the stage owns and locks for each write.
 */
#include "shader/setup/RsSetupStage.h"

#include <math.h>
#include <string.h>

#include <initializer_list>

#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Context/RsPipeline.h"
#include "WDDM/RsCommandStream.h"
#include "WDDM/RsDeviceConfig.h"
#include "WDDM/Interface/RsDrawDevice.h"
#include "core/runtime/GlobalAllocator.h"
#include "shader/frontend/VertexDeclaration.h"
#include "shader/objects/ProgramFragmentLibrary.h"
#include "shader/pipeline/RasterConstants.h"

namespace {

using setup::PrimClass;

// Bits of the stage's first mode byte and of the second one.
enum : MUINT8 {
    // The bits are not all settled at the same time. AnalyseRasterModes sets kTriangle,
    // kFrontNotSolid and kSeparateBack, ClassifyPointsAndLines sets kPoints and kWide, and
    // PrepareTransformRows sets kClip. kFace and kBias belong to the update steps for culling and
    // depth bias, which derive them from the others.
    kPoints = 1u << 0,
    kWide = 1u << 1,
    kTriangle = 1u << 2,
    kFrontNotSolid = 1u << 3,
    kClip = 1u << 4,
    kFace = 1u << 5,
    kBias = 1u << 6,
    kSeparateBack = 1u << 7,
};
// SelectSetupPrograms passes both mode bytes as one word with this one in bits 8-15, so the bit
// positions are part of what ChooseSetupPrograms reads and can't be renumbered here alone.
// kBlockBias means that the depth bias lies in words 24-27 of the constant block instead of the
// record's registers.
enum : MUINT8 { kSecondPosition = 1u << 0, kIdentityRows = 1u << 1, kOption5 = 1u << 2, kBlockBias = 1u << 3 };

// Bits of the raster record's option byte beyond the cull mode.
enum : MUINT32 {
    // kOptGl changes the rules of several steps: depth bias then also needs the offset bit that
    // matches the front fill mode, point and line sizes are both written whatever is drawn, and
    // separate back faces get their own mode word.
    kOptDepth = 1u << 2,
    kOptClipping = 1u << 3,
    kOptGl = 1u << 4,
    kOptPointOffset = 1u << 5,
    kOptLineOffset = 1u << 6,
    kOptFillOffset = 1u << 7,
};

// The raster record's change bits the update steps test.
constexpr MUINT32 R(std::initializer_list<MUINT32> bits) {
    // Bit numbers become a mask, so R({2, 6}) is 0x44. Each number must be below 32.
    MUINT32 m = 0;
    for (MUINT32 b : bits) m |= 1u << b;
    return m;
}

// Change-mask bits (M0-M2) of the record parts.
enum : MUINT32 {
    kPartControl = 1u << 1,
    kPartPoints = 1u << 2,
    kPartSize = 1u << 3,
    kPartBias = 1u << 4,
    kPartPrograms = 1u << 7,
    kPartSpecial = 1u << 8,
    kPartResourceA = 1u << 9,
    kPartViewport = 1u << 10,
    kPartClip = 1u << 11,
    kPartClipEnable = 1u << 12,
    kPartClipWords = 1u << 13,
    kPartTarget = 1u << 14,
};

// The limit also holds in sixteenths: 8192 * 16 is 131072, whose integer part after the shift by 4
// is 8192 again and fits the 16 bits a size block has for it.
constexpr float kMaxSize = 8192.0f;

// The copy reads the float's bit pattern without breaking the aliasing rules, as a pointer cast
// would; 1.0f gives 0x3F800000.
MUINT32 Bits(float f) {
    MUINT32 u;
    memcpy(&u, &f, 4);
    return u;
}
float Float(MUINT32 u) {
    float f;
    memcpy(&f, &u, 4);
    return f;
}
void SetBit(MUINT8* b, MUINT32 bit, bool on) { *b = static_cast<MUINT8>(on ? (*b | bit) : (*b & ~bit)); }
// The byte k (0-3) of a word, written.
void PutByte(MUINT32* w, MUINT32 k, MUINT8 v) { *w = (*w & ~(0xFFu << (8 * k))) | MUINT32{v} << (8 * k); }
// The cast drops the higher bytes, so byte 1 of 0x12345678 is 0x56. k must be 0-3, as for PutByte.
MUINT8 GetByte(MUINT32 w, MUINT32 k) { return static_cast<MUINT8>(w >> (8 * k)); }

// A non-negative float rounded to the nearest integer, limited first so
// that the conversion is defined (NaN gives the limit).
MUINT32 RoundLimited(float f, float fLimit) {
    // The tests are negated on purpose: a comparison with NaN is false, so a plain f > fLimit
    // would let NaN through to the conversion. In the default rounding mode lrintf sends ties to
    // the even neighbour, 2.5 to 2 and 3.5 to 4.
    if (!(f <= fLimit)) f = fLimit;
    if (!(f >= 0.0f)) f = 0.0f;
    return static_cast<MUINT32>(lrintf(f));
}

// A size block's integer part, fraction, minimum and maximum.
void WriteSizeBlock(MUINT32* b, MUINT32 uiInteger, MUINT32 uiFraction, float fLo, float fHi) {
    // The top byte of the first word and the bits around the fraction in the second belong to
    // others and are kept. A size of 2.5 is 40 sixteenths: the integer part 2 goes to the low half
    // of b[0] and the fraction 8 to bits 4-7 of b[1], as 0x80.
    b[0] = (b[0] & ~0x00FFFFFFu) | (uiInteger & 0xFFFF);
    b[1] = (b[1] & ~0xF0u) | (uiFraction & 15) << 4;
    b[2] = Bits(fLo);
    b[3] = Bits(fHi);
}

// The record's change masks M0, M1 and M2.
void Mark(SetupRecord& r, MUINT32 m0, MUINT32 m1, MUINT32 m2) {
    // Bits are only added, so several steps that touch the same record in one update combine their
    // marks instead of replacing each other's.
    r.oPart.uiDirty |= m0;
    r.oPart.uiChanged |= m1;
    r.oPart.uiInUse |= m2;
}

// The control words C0-C3 and the active size block in the record's part.
constexpr MUINT32 HwStateGroup9::*kControl[4] = {&HwStateGroup9::uiReg30, &HwStateGroup9::uiRegF0Part,
                                                 &HwStateGroup9::uiRegEFPart, &HwStateGroup9::uiRegD7Part};
// The four words of a size block don't go to neighbouring registers in order, so each index is
// mapped to its member: the integer part to F4, the fraction to EC, the minimum to EA and the
// maximum to EB.
constexpr MUINT32 HwStateGroup9::*kActiveSize[4] = {&HwStateGroup9::uiRegF4, &HwStateGroup9::uiRegEC,
                                                    &HwStateGroup9::uiRegEA, &HwStateGroup9::uiRegEB};
// A reference is returned so that steps can change one byte and leave the rest. Byte 3 of C2 is
// the cull byte; in C3, byte 0 is the class byte and byte 1 the flags byte. Several steps own
// different bits of these bytes, so each one reads, changes its own bits and writes back.
MUINT32& Control(SetupRecord& r, MUINT32 k) { return r.oPart.*kControl[k]; }
void SetActiveSize(SetupRecord& r, const MUINT32* b) {
    for (MUINT32 k = 0; k < 4; ++k) r.oPart.*kActiveSize[k] = b[k];
}

// The interpolator and constant steps copy whole arrays by size with memcpy. These checks tie the
// sizes together: 8 words of viewport constants, and 24 words for six clip planes of four floats.
static_assert(HwStateGroup9::kStreamWords == setup::Interpolators::kDescriptors);
static_assert(PixelPassRecord::kElements >= setup::Interpolators::kInputTable);
static_assert(sizeof(HwStateGroup9::avFixedA) == 8 * 4 && sizeof(HwStateGroup9::avFixedB) == 24 * 4);

// Stands in for a program record that can't be read, so that callers of Program need no null
// check.
const SetupProgramInfo kNoProgram{};

}  // namespace

RsSetupStage::RsSetupStage()
    : m_uiFlags(0),
      m_poProgramLibrary(nullptr),
      m_poContextHolder(nullptr),
      m_poPipeline(nullptr),
      m_uiCurrent(0),
      m_ucMode(0),
      m_ucModeEx(0),
      m_oRaster{},
      m_oSetupTable{},
      m_oPasses{},
      m_uiChoiceCount(0),
      m_pChoices(nullptr),
      m_oSources{} {
    // The set-up table doesn't own its records but points into the pass table's array. Whatever
    // may move that array must set the pointer again, as Init and Build do.
    m_oPasses.Reset();
    m_oSetupTable.m_pRecords = m_oPasses.aRecords.Data();
}

RsSetupStage::~RsSetupStage() {
    if (RsDrawResource* b = m_oSetupTable.m_poConstBlock) {
        b->Release();
        delete b;
        m_oSetupTable.m_poConstBlock = nullptr;
    }
    // This runs over the capacity and not the count, because records beyond the present count may
    // still hold what an earlier, larger build gave them.
    for (MUINT32 i = m_oPasses.Capacity(); i-- > 0;) m_oPasses.aRecords[i].oPart.Release();
    FreeChoices();
}

// Index 0 is resource A, 1 the constant block and 2 resource B. Null means either another index or
// a resource that no step has bound.
RsDrawResource* RsSetupStage::BoundResource(MUINT32 i) const {
    const SetupTable& t = m_oSetupTable;
    return i == 0 ? t.m_poResourceAUsed : i == 1 ? t.m_poConstBlock : i == 2 ? t.m_poResourceBUsed : nullptr;
}

// Each choice owns its assembled code, so the code goes before the array. The records' pCpuBlock
// points into this memory; Build initialises the record parts again before it comes here. The
// count ends at 0, so a second call finds nothing to free.
void RsSetupStage::FreeChoices() {
    for (MUINT32 i = 0; m_pChoices != nullptr && i < m_uiChoiceCount; ++i) {
        if (m_pChoices[i].pqwCode != nullptr) g_poAllocator->Free(m_pChoices[i].pqwCode);
        m_pChoices[i].pqwCode = nullptr;
    }
    if (m_pChoices != nullptr) g_poAllocator->Free(m_pChoices);
    m_pChoices = nullptr;
    m_uiChoiceCount = 0;
}

// ---- sources

MUINT32 RsSetupStage::Cap(MUINT32 n) const { return m_poContextHolder->ConfigWord(n); }

// Without a configuration or without the word the result is 0, so the tests of single bits simply
// come out false.
MUINT32 RsSetupStage::CapFlagWord() const {
    RsDeviceConfig* c = m_poContextHolder->Config();
    const MUINT32* w = c != nullptr ? c->Pointer(kCapFlagWord) : nullptr;
    return w != nullptr ? *w : 0;
}

// A null table and an index past its end both give the default entry, which is how a pipeline
// without readable records is handled.
const SetupProgramInfo& RsSetupStage::Program(MUINT32 i) const {
    return m_oSources.paPrograms != nullptr && i < m_oSources.uiRecordCount ? m_oSources.paPrograms[i] : kNoProgram;
}

// Pixel records come first in the program table. With two pixel programs and three records,
// records 0 and 1 are pixel records and record 2 takes the other branch of each step.
// RefreshSources applies the same rule when it assigns the output surface.
bool RsSetupStage::PixelRecord() const {
    return m_oSources.bPixelStage != 0 && m_uiCurrent < m_oSources.uiPixelProgramCount;
}

// These four read the raster record directly and so see a changed state at once, while the mode
// bytes keep what the last analysis made of it.
MUINT32 RsSetupStage::Primitive() const { return RasterBits::kType.Get(m_oRaster.uiWord); }
MUINT32 RsSetupStage::Front() const { return RasterBits::kFill.Get(m_oRaster.uiWord); }
MUINT32 RsSetupStage::Back() const { return RasterBits::kExtended21.Get(m_oRaster.uiWord); }
MUINT32 RsSetupStage::CullMode() const { return RasterBits::kCull.Get(m_oRaster.uiRasterBits); }

setup::Modes RsSetupStage::Modes() const {
    const MUINT32 w = m_oRaster.uiWord;
    return setup::Modes{Primitive(),
                        Front(),
                        Back(),
                        RasterBits::kExt21NonZero.Get(w) != 0,
                        RasterBits::kLastPixel.Get(w) != 0,
                        RasterBits::kSprite.Get(w) != 0,
                        m_oRaster.fLineWidth};
}

// With bInputs the input elements are built anew. Without it each entry keeps its elements from
// the last full call, and only the units, outputs, flags and pointers are brought up to date.
void RsSetupStage::RefreshSources(bool bInputs) {
    if (m_poPipeline == nullptr) return;
    RsPipeline& p = *m_poPipeline;
    PipelineShaderState& s = p.oShader;
    SetupSources& o = m_oSources;
    o.uiRecordCount = s.m_oProgramTable.m_uiRecordCount;
    o.bRecords = s.m_oProgramTable.m_poProgramRecords != nullptr;
    // Each program record: its fetch records as input elements, its units,
    // and for pixel records the render target its first colour slot writes.
    // A new record list gets room for its records; without memory the
    // stage has no records to read, and its build fails.
    if (bInputs && o.bRecords && (m_aPrograms.Reserve(o.uiRecordCount) == 0 || m_aInputs.Reserve(o.uiRecordCount) == 0))
        o.bRecords = 0;
    // A call without bInputs reserves nothing. If the program table has grown since the last full
    // call, the loop below would run past the arrays, so the records count as unreadable instead.
    if (o.uiRecordCount > m_aPrograms.Capacity() || o.uiRecordCount > m_aInputs.Capacity()) o.bRecords = 0;
    const MUINT32 n = o.uiRecordCount;
    for (MUINT32 i = 0; o.bRecords && i < n; ++i) {
        const ProgramStatePart& r = s.m_oProgramTable.m_poProgramRecords[i];
        SetupProgramInfo& info = m_aPrograms[i];
        if (bInputs) {
            info = SetupProgramInfo{};
            // Fetch records beyond kMaxInputs are left out, since an entry of m_aInputs has room
            // for no more.
            const MUINT32 k = r.uiFetchCount < kMaxInputs ? r.uiFetchCount : kMaxInputs;
            // The element: the fetch record's control word with its kind in
            // bits 13-17 (in place of the fetch format and the low bit of
            // the destination): the four selectors (bits 1-12), the input
            // register pair it feeds (bits 18-21), which the set-up unit
            // needs to place the components in the program's inputs, and
            // bits 22-28; then the stream it reads (the register) and its
            // offset in that stream's element (4-byte units, bits 22-27).
            for (MUINT32 e = 0; e < k; ++e)
                m_aInputs[i].a[e] =
                    setup::InputElement{{(r.aFetch[e].uiControl & 0x1FFC1FFEu) | MUINT32{r.aucFetchKind[e]} << 13,
                                         r.aFetch[e].uiStream, (r.aFetch[e].uiControl >> 22) & 63}};
            // The pointer leads into m_aInputs, whose storage may move when it grows. That happens
            // only in calls with bInputs, and those set this pointer again for each record.
            info.paInputs = m_aInputs[i].a;
            info.uiInputCount = k;
        }
        info.uiUnitCount = r.uiUnitCount;
        // A unit replaces its coordinates with the point's own where its
        // sampler's coordinate-replacement parameter (13) is set.
        info.uiUnitSpriteBits = 0;
        // Unit u is matched with sampler u. Both bounds are needed: the bit mask covers four
        // units, and the pipeline may have fewer samplers than that.
        for (MUINT32 u = 0; p.pPixel != nullptr && u < 4 && u < p.pPixel->oSamplers.Size(); ++u)
            if (SamplerBits::kParam13.Get(p.pPixel->oSamplers[u].uiLastWord)) info.uiUnitSpriteBits |= 1u << u;
        info.uiOutputCount = r.oOutput.uiGroupCount;
        const bool pixel = s.m_bPixelStage != 0 && i < s.m_oPixelPrograms.m_usCount;
        // Stays null for a record that isn't a pixel record or when there is no main state group;
        // UpdateSpecialProgram and UpdateTargetConstants both test for that.
        info.poOutputSurface = pixel && p.pMain != nullptr ? p.pMain->apTarget[0] : nullptr;
        info.oOutputAddress = r.oOutput.aoColour[0];
        info.auiOutputWord[0] = r.oOutput.auiColourFormat[0];
    }
    o.paPrograms = o.bRecords ? m_aPrograms.Data() : nullptr;
    o.bPixelStage = s.m_bPixelStage;
    o.bVertexStage = s.m_bVertexStage;
    o.uiPixelProgramCount = s.m_oPixelPrograms.m_usCount;
    o.uiPixelFlag = s.m_oProgramTable.m_uiPixelFlag0;
    o.bVsExtraOutput = s.m_oProgramTable.m_bVsExtraOutput;
    o.uiPixelModeFlag = s.m_uiPixelModeFlag;
    o.poInputDecl = s.m_poCurrentDecl;
    o.poVertexDecl = s.m_poVertexDecl;
    o.ucVertexOption = static_cast<MUINT8>(s.m_oVertexRecord.uiVertexFlags);
    o.ucVertexSetOption = s.m_oVertexPrograms.m_ucFlags;
    o.ucPixelSetOption = s.m_oPixelPrograms.m_ucFlags;
    // The viewport and clip plane constants are pointers into the pipeline's shader state, not
    // copies. The update steps therefore see later changes of the values without a refresh, and
    // PrepareTransformRows writes into the pipeline through the second pointer.
    o.poViewport = &s.m_oViewportConst;
    o.paClipPlaneConst = s.m_aoClipPlaneConst;
    o.uiP1 = s.m_oPixelRecord.auiFlagWords[0];
    o.uiP6 = s.m_oPixelRecord.auiFlagWords[5];
    o.uiV = s.m_oVertexRecord.uiFlags;
    // The output state's change word is the main group's: its viewport,
    // window offset, depth range and target bits are what the viewport and
    // target steps watch (the output binding's own word is cleared by every
    // draw and raised only when the pipeline is made).
    o.uiO = p.pMain != nullptr ? static_cast<MUINT32>(p.pMain->ullFlags) : 0;
    // Without an auxiliary state group both values are 0: no change of the line state is reported,
    // and line widths are rounded to whole units.
    o.uiA = p.pAux != nullptr ? p.pAux->auiWord[0] : 0;
    o.ucAuxByte5 = p.pAux != nullptr ? GetByte(p.pAux->auiWord[1], 1) : 0;
}

// ---- build

MBOOL RsSetupStage::Init(RsPipeline* poOwner) {
    m_poPipeline = poOwner;
    if (poOwner == nullptr) return MFALSE;
    m_poContextHolder = poOwner->Holder();
    if (m_poContextHolder == nullptr) return MFALSE;
    m_poProgramLibrary = m_poContextHolder->Library();
    // The raster record is the one the render context's setters write; the
    // draw engine reads the table's dirty word.
    poOwner->pRaster = &m_oRaster;
    // The pipeline now holds pointers to two members of this stage, so the stage must stay where
    // it is for as long as the pipeline uses them.
    poOwner->pSetupTable = &m_oSetupTable;
    m_oRaster.Init(m_poContextHolder);
    m_oPasses.Reset();
    m_oSetupTable.m_pRecords = m_oPasses.aRecords.Data();
    // A count of 0 keeps ResetTable's loop away from the records. ResetTable also clears the dirty
    // word, so the line that raises all its bits has to come after it.
    m_oSetupTable.m_uiCount = 0;
    ResetTable();
    // A new pipeline: everything counts as changed.
    m_oSetupTable.m_uiDirty = 0xFFFFFFFFu;
    return MTRUE;
}

// Leaves one pass but no set-up record, so Update runs no step until Build has set the count.
void RsSetupStage::Generate() {
    m_oPasses.Reset();
    m_oPasses.uiCount = 1;
    m_oSetupTable.m_uiCount = 0;
}

// The table's words and every record back to their defaults. The constant
// block stays: the stage owns it and re-locks it for every write.
void RsSetupStage::ResetTable() {
    // The count must be right before the call, since it bounds the loop over the records.
    // Resources A and B are dropped without a release because the table only borrows them.
    SetupTable& t = m_oSetupTable;
    t.m_uiDirty = 0;
    t.m_uiFvfVertexSize = 0;
    t.m_ucPrimModes = t.m_ucStageBits = 0;
    t.m_uiInputMask = 0;
    t.m_poResourceAUsed = t.m_poResourceBUsed = nullptr;
    for (MUINT32 i = 0; i < t.m_uiCount; ++i) t.m_pRecords[i].Init();
}

// The records are those of the pass table: one pass per program record.
MBOOL RsSetupStage::Build() {
    // The record count comes from m_oSources, so RefreshSources has to run first.
    if (m_poPipeline == nullptr || m_poProgramLibrary == nullptr) return MFALSE;
    SetupTable& t = m_oSetupTable;
    const MUINT32 n = m_oSources.uiRecordCount;
    // The count is 0 while the table grows, so a failed Reserve leaves an empty table and not one
    // that claims records it has no room for.
    t.m_uiCount = 0;
    // One set-up record per program record: the pass table grows to the
    // pipeline's count.
    if (!m_oPasses.Reserve(n)) return MFALSE;
    // Reserve may have moved the array, so the pointer is taken again before the records are
    // touched.
    t.m_pRecords = m_oPasses.aRecords.Data();
    t.m_uiCount = n;
    m_oPasses.uiCount = n;
    for (MUINT32 i = 0; i < n; ++i) t.m_pRecords[i].oPart.Init();
    ResetTable();
    // The version is written last, after both rounds of initialisation, so that neither can
    // overwrite it.
    for (MUINT32 i = 0; i < n; ++i) t.m_pRecords[i].uiVersion = 0xFFFFFFFFu;

    // Without shared code each record carries its own copy of the set-up code, and the choice
    // array remembers which programs that copy is made of.
    if (Cap(kCapSharedCode) == 0) {
        FreeChoices();
        if (n != 0) {
            m_pChoices = static_cast<SetupProgramChoice*>(g_poAllocator->Alloc(n * sizeof(SetupProgramChoice)));
            if (m_pChoices == nullptr) return MFALSE;
            // FreeChoices and AssembleSetupCode free a code pointer that isn't null, so the
            // entries must start as zeros.
            memset(static_cast<void*>(m_pChoices), 0, n * sizeof(SetupProgramChoice));
            m_uiChoiceCount = n;
        }
    }
    // The modes must be known before the loop: BuildPrimitiveControl already reads kSeparateBack
    // and kSecondPosition. Inside the loop ClassifyPointsAndLines comes before BuildInterpolators,
    // which needs kPoints. The loop counts in the member because each step finds its record
    // through m_uiCurrent. kRebuild is raised only when all records succeeded.
    if (!AnalyseModes()) return MFALSE;
    for (m_uiCurrent = 0; m_uiCurrent < n; ++m_uiCurrent)
        if (!BuildPrimitiveControl() || !ClassifyPointsAndLines() || !TakeVertexSize() || !BuildInterpolators() ||
            !PrepareTransformRows())
            return MFALSE;
    m_uiFlags |= kRebuild;
    return MTRUE;
}

MBOOL RsSetupStage::AnalyseModes() {
    const SetupSources& s = m_oSources;
    if (!s.bRecords || s.poInputDecl == nullptr) return MFALSE;
    m_ucMode = m_ucModeEx = 0;
    const NotifierB& d = *s.poInputDecl;
    for (MUINT32 i = 0; i < d.uiElementCount && i < NotifierA::kMaxElements; ++i) {
        const MUINT32 w = d.aElements[i].uiPacked;
        // The element's usage lies in bits 21-25 of the packed word and a second field in bits
        // 26-30. A position with the value 1 there counts as the second position, which later
        // affects the control word and the choice of the special program.
        if (((w >> 21) & 31) == kUsagePosition && ((w >> 26) & 31) == 1) m_ucModeEx |= kSecondPosition;
    }
    AnalyseRasterModes();
    SetupTable& t = m_oSetupTable;
    // The upper three bits are kept and the lower five made anew, with the pixel flag in bit 3 and
    // the extra vertex output in bit 4. The bit for wide lines is set again per record by
    // ClassifyPointsAndLines.
    t.m_ucStageBits =
        static_cast<MUINT8>((t.m_ucStageBits & 0xE0) | ((m_ucMode & kSeparateBack) ? kStageSeparateBack : 0) |
                            (s.uiPixelFlag & 1) << 3 | (s.bVsExtraOutput & 1) << 4);
    // Cleared once here and not per record, because BuildInterpolators adds the streams of one
    // record after another.
    t.m_uiInputMask = 0;
    return MTRUE;
}

// The separate back and not-solid bits are limited to triangle primitives, so later steps can test
// them without asking for the primitive class again.
void RsSetupStage::AnalyseRasterModes() {
    const MUINT32 p = Primitive(), front = Front();
    const bool tri = setup::ClassOf(p) == PrimClass::kTriangle;
    SetBit(&m_ucMode, kTriangle, tri);
    SetBit(&m_ucMode, kSeparateBack, tri && RasterBits::kExt21NonZero.Get(m_oRaster.uiWord) != 0);
    SetBit(&m_ucMode, kFrontNotSolid, tri && front != setup::kFillSolid);
    SetupTable& t = m_oSetupTable;
    // The byte packs four two-bit fields: front fill, back fill, shading and, in the two bits kept
    // here, the cull mode that UpdateCullControl adds. Front 1, back 2, shading 1 and cull mode 3
    // give 0x01 | 0x08 | 0x10 | 0xC0 = 0xD9.
    t.m_ucPrimModes = static_cast<MUINT8>((t.m_ucPrimModes & 0xC0) | (front & 3) | (Back() & 3) << 2 |
                                          (RasterBits::kShade.Get(m_oRaster.uiWord) & 3) << 4);
}

// Replaces the stream mask, where AddDeclaredStreams only adds to it. A null declaration gives a
// vertex size of 0 and an empty mask.
void RsSetupStage::TakeDeclaredInputs(const NotifierB* d) {
    SetupTable& t = m_oSetupTable;
    t.m_uiInputMask = 0;
    t.m_uiFvfVertexSize = d != nullptr ? d->uiVertexSize : 0;
    AddDeclaredStreams(d);
}

void RsSetupStage::AddDeclaredStreams(const NotifierB* d) {
    SetupTable& t = m_oSetupTable;
    for (MUINT32 i = 0; d != nullptr && i < d->uiElementCount && i < NotifierA::kMaxElements; ++i) {
        const MUINT32 stream = VertexElementBits::kStream.Get(d->aElements[i].uiPacked);
        // The mask covers 16 streams, and elements on higher ones are passed over. Elements on
        // streams 0, 0 and 2 give the mask 5.
        if (stream < 16) t.m_uiInputMask |= 1u << stream;
    }
}

// Before the first build the code is computed from the current modes. Afterwards it is read back
// from the top seven bits of record 0's C1, where BuildPrimitiveControl puts it for both kinds of
// record.
MUINT32 RsSetupStage::FirstRecordCode() const {
    if (m_oSetupTable.m_uiCount == 0 || m_oSetupTable.m_pRecords == nullptr)
        return setup::PixelRecordCode(Modes()).uiCode;
    return (m_oSetupTable.m_pRecords[0].oPart.uiRegF0Part >> 25) & 0x7F;
}

MBOOL RsSetupStage::BuildPrimitiveControl() {
    SetupRecord& r = Current();
    const bool noGl = Cap(kCapGl) == 0;
    if (!PixelRecord()) {
        for (MUINT32 k = 0; k < 4; ++k) Control(r, k) = 0;
        // Shifted by one inside byte 3, the code lands in bits 25-31, the same place the pixel
        // branch below uses and FirstRecordCode reads.
        PutByte(&Control(r, 1), 3, setup::kVertexRecordCode << 1);
        Control(r, 3) = setup::kVertexRecordClass | (noGl ? 4u : 0u) << 8;
        Mark(r, 0, 0x42, 0x42);
        return MTRUE;
    }
    const setup::CodeAndClass cc = setup::PixelRecordCode(Modes());
    const MUINT32 p = Primitive(), front = Front(), back = Back();
    // Bits 1-6 of the vertex option are the enables of the six clip planes.
    const bool clipPlanes = (m_oSources.ucVertexOption & 0x7E) != 0;
    const bool pointFront = front == setup::kFillPoint;
    // One bit gathers four separate reasons: clip planes together with a second position or,
    // without GL, with points; a separate back face where either side is filled as points; bit 3
    // of the configuration's flag word; or bit 4 or 5 of the vertex set option.
    const bool aid = (clipPlanes && ((m_ucModeEx & kSecondPosition) ||
                                     (noGl && (setup::ClassOf(p) == PrimClass::kPoint || pointFront)))) ||
                     ((m_ucMode & kSeparateBack) && (pointFront || back == setup::kFillPoint)) ||
                     (CapFlagWord() & 8) != 0 || (m_oSources.ucVertexSetOption & 0x30) != 0;
    Control(r, 1) = (cc.uiCode & 0x7F) << 25;
    Control(r, 2) = 0;
    // For class 3 with both flag bits set the word is 3 | 6 << 8 | 0x2000 << 16 = 0x20000603. The
    // update steps for culling, depth bias and the viewport later change single bits of its two
    // low bytes and leave the rest.
    Control(r, 3) = (cc.uiClass & 15) | ((noGl ? 4u : 0u) | (aid ? 2u : 0u)) << 8 | 0x2000u << 16;
    Mark(r, 0, kPartControl, kPartControl);
    return MTRUE;
}

MBOOL RsSetupStage::ClassifyPointsAndLines() {
    if (!m_oSources.bRecords || m_uiCurrent >= m_oSources.uiRecordCount) return MFALSE;
    SetupRecord& r = Current();
    // The mode byte is shared by all records, so the results of the previous record are cleared
    // before this one is classified.
    m_ucMode &= static_cast<MUINT8>(~(kPoints | kWide));
    m_oSetupTable.m_ucStageBits &= static_cast<MUINT8>(~kStageWide);
    const setup::Modes m = Modes();
    const setup::PointsAndLines pl = setup::ClassifyPointsAndLines(m);
    if (pl.bPoints) {
        m_ucMode |= kPoints;
        const SetupProgramInfo& info = Program(m_uiCurrent);
        // A block is present if the program uses the unit and its coordinates are replaced, either
        // for all units by point sprites or by the unit's own bit. With two units, no point sprite
        // and sprite bits 2, only block 1 is present. UpdateBackFaceLines later reports the absent
        // ones.
        for (MUINT32 u = 0; u < 4; ++u)
            r.oPart.abBlockPresent[u] =
                u < info.uiUnitCount && (m.bPointSprite || ((info.uiUnitSpriteBits >> u) & 1)) ? 1 : 0;
        Mark(r, 0, kPartPoints, kPartPoints);
        r.oPart.bUseAltBlocks = RasterBits::kExtended26.Get(m_oRaster.uiWord);
    }
    if (pl.bWide) {
        m_ucMode |= kWide;
        m_oSetupTable.m_ucStageBits |= kStageWide;
    }
    return MTRUE;
}

// Without a vertex declaration this fails, and the build with it. The size belongs to the whole
// table, so each record writes the same value.
MBOOL RsSetupStage::TakeVertexSize() {
    if (m_oSources.poVertexDecl == nullptr) return MFALSE;
    m_oSetupTable.m_uiFvfVertexSize = m_oSources.poVertexDecl->uiVertexSize;
    return MTRUE;
}

MBOOL RsSetupStage::BuildInterpolators() {
    SetupRecord& r = Current();
    const SetupProgramInfo& info = Program(m_uiCurrent);
    const setup::Modes m = Modes();
    // Without a vertex stage the pass reads its inputs from the vertex streams.
    const bool fromStreams = PixelRecord() && !m_oSources.bVertexStage;
    const setup::InterpolatorInput in{info.paInputs,
                                      info.paInputs != nullptr ? info.uiInputCount : 0,
                                      (m_ucMode & kPoints) != 0,
                                      setup::ClassOf(m.uiPrimitive) == PrimClass::kPoint,
                                      (m_ucMode & kSeparateBack) != 0,
                                      m.bPointSprite,
                                      info.uiUnitSpriteBits,
                                      fromStreams};
    setup::Interpolators out;
    if (!setup::BuildInterpolators(in, &out)) return MFALSE;
    r.oPart.uiStreamCount = out.uiCount;
    memcpy(r.oPart.auStream, out.auiDescriptor, sizeof r.oPart.auStream);
    r.uiSpriteWord = out.uiPackedInput;
    r.uiElementCount = out.uiTableCount;
    memcpy(r.aucElement, out.aucTable, sizeof out.aucTable);
    memcpy(r.aucElementOffset, out.aucTableOffset, sizeof out.aucTableOffset);
    // A pixel record behind a vertex stage reads that stage's outputs, so its inputs say nothing
    // about vertex streams and are kept out of the mask. Other records add the streams they read,
    // limited to the 16 the mask covers.
    const SetupSources& s = m_oSources;
    if (!(s.bPixelStage && PixelRecord() && s.bVertexStage))
        m_oSetupTable.m_uiInputMask |= static_cast<MUINT32>(out.ullSeen & 0xFFFF);
    Mark(r, 0, 0x25, 0x25);
    // The register stores the count less one in five bits, so 1 is stored as 0 and 32 as 31. The
    // upper three bits of the byte are kept.
    PutByte(&r.oPart.uiReg22Part, 1,
            static_cast<MUINT8>((GetByte(r.oPart.uiReg22Part, 1) & ~31u) | ((out.uiCount - 1) & 31)));
    return MTRUE;
}

MBOOL RsSetupStage::PrepareTransformRows() {
    const MUINT8 set = m_oSources.ucVertexSetOption;
    SetBit(&m_ucMode, kClip, (m_oSources.ucVertexOption & 0x7E) != 0);
    if (set & 0x10) {
        m_ucModeEx |= kIdentityRows;
        // The identity rows replace the first four clip planes in the pipeline's own constants,
        // not in a copy. UpdateClipConstants then sends them out by the same path as real planes.
        if (Vec4f* c = m_oSources.paClipPlaneConst)
            for (MUINT32 i = 0; i < 4; ++i)
                c[i] = Vec4f{i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f, i == 3 ? 1.0f : 0.0f};
    } else {
        m_ucModeEx &= static_cast<MUINT8>(~kIdentityRows);
    }
    SetBit(&m_ucModeEx, kOption5, (set & 0x20) != 0);
    return MTRUE;
}

// ---- update

MBOOL RsSetupStage::Update() {
    // Runs the steps for each record. A step runs when a change bit it depends on is set, or for
    // all records after a build.
    if (m_poPipeline == nullptr || m_poProgramLibrary == nullptr) return MFALSE;
    const SetupSources& s = m_oSources;
    const MUINT32 r = m_oRaster.uiFlags;
    const bool target = ((s.uiP1 >> 5) & 1) || ((s.uiP6 >> 3) & 1) || (s.uiO & (1u | 1u << 14)) != 0;
    const bool a19 = ((s.uiA >> 19) & 1) != 0;
    const bool ownCode = Cap(kCapSharedCode) == 0;
    for (m_uiCurrent = 0; m_uiCurrent < m_oSetupTable.m_uiCount; ++m_uiCurrent) {
        // kRebuild is cleared only after the last record. If a step fails before that, the bit
        // stays, and the next update runs everything again.
        const bool all = (m_uiFlags & kRebuild) != 0;
        const bool run[12] = {
            all || (r & R({2, 6})),
            all || (r & R({8, 13})) || a19,
            all || (r & R({4, 12})),
            all || (r & R({17})),
            all || (r & R({18})),
            all || (r & R({2, 4, 12})),
            all || (r & R({2, 19})) || target,
            all || (s.uiO & R({19, 23, 24})),
            all || (r & R({8, 19})) || (s.uiV & R({4, 5, 12})),
            all || (r & R({8, 13, 19})) || a19,
            all || (r & R({2, 20})) || target,
            ownCode && (all || (r & R({2, 4, 12, 18, 19})) || target),
        };
        using Step = MBOOL (RsSetupStage::*)();
        // Entry k belongs to entry k of the conditions above, so both lists must change together.
        // The order matters too: culling and depth bias settle kFace, kBias and kBlockBias before
        // the programs are chosen; the special program replaces the second program of that choice
        // and decides whether the target constants are needed; and the code is assembled last,
        // when the choice is final.
        static constexpr Step kSteps[12] = {
            &RsSetupStage::UpdateCullControl,     &RsSetupStage::UpdatePointLineSize,
            &RsSetupStage::UpdateDepthBias,       &RsSetupStage::TakeFirstRecordWord,
            &RsSetupStage::BindResourceA,         &RsSetupStage::UpdateSetupPrograms,
            &RsSetupStage::UpdateSpecialProgram,  &RsSetupStage::UpdateViewportConstants,
            &RsSetupStage::UpdateClipConstants,   &RsSetupStage::UpdateBackFaceLines,
            &RsSetupStage::UpdateTargetConstants, &RsSetupStage::AssembleSetupCode,
        };
        for (MUINT32 k = 0; k < 12; ++k)
            if (run[k] && !(this->*kSteps[k])()) return MFALSE;
    }
    m_uiFlags &= ~kRebuild;
    return MTRUE;
}

MBOOL RsSetupStage::UpdateCullControl() {
    SetupRecord& r = Current();
    m_ucMode &= static_cast<MUINT8>(~kFace);
    const MUINT32 cull = CullMode();
    if (PixelRecord()) {
        MUINT8 flags = r.FlagsByte(), cb = r.CullByte();
        // With a vertex stage the copy bit follows the raster record's clipping option, without
        // one the pixel flag that AnalyseModes stored in the stage bits.
        const bool copy =
            Cap(kCapClipCopy) != 0 && (m_oSources.bVertexStage ? (m_oRaster.uiRasterBits & kOptClipping) != 0
                                                               : (m_oSetupTable.m_ucStageBits & kStagePixelFlag) != 0);
        SetBit(&flags, 1u << 3, copy);
        SetBit(&cb, 1u << 0, cull == 2);
        MUINT8 f;
        const MUINT32 pixelMode = m_oSources.uiPixelModeFlag;
        // Bit 1 of the cull byte is set only for triangles with a cull mode other than 1 and no
        // pixel mode flag. Solid triangles with cull mode 2 and without option 5 get both low bits
        // of the cull byte and no kFace, so the flag bit below depends on kBias alone.
        if (cull == 1 || pixelMode != 0) {
            SetBit(&cb, 1u << 1, false);
            SetBit(
                &m_ucMode, kFace,
                (m_ucMode & kFrontNotSolid) || ((m_ucMode & kTriangle) && (m_ucModeEx & kOption5) && pixelMode == 0));
            f = m_ucMode & (kFace | kBias);
        } else if (m_ucMode & kTriangle) {
            SetBit(&cb, 1u << 1, true);
            SetBit(&m_ucMode, kFace, (m_ucMode & kFrontNotSolid) || (m_ucModeEx & kOption5));
            f = m_ucMode & (kFace | kBias);
        } else {
            SetBit(&cb, 1u << 1, false);
            f = m_ucMode & kBias;
        }
        // The kBias read here may be from the previous update. UpdateDepthBias works out the same
        // flag again once it has settled kBias.
        SetBit(&flags, 1u << 0, f != 0);
        PutByte(&Control(r, 3), 1, flags);
        PutByte(&Control(r, 2), 3, cb);
    }
    Mark(r, kPartControl, kPartControl, 0);
    m_oSetupTable.m_ucPrimModes = static_cast<MUINT8>((m_oSetupTable.m_ucPrimModes & 0x3F) | (cull & 3) << 6);
    return MTRUE;
}

MBOOL RsSetupStage::UpdatePointLineSize() {
    if (!m_oSources.bRecords || m_uiCurrent >= m_oSources.uiRecordCount) return MFALSE;
    SetupRecord& r = Current();
    const MUINT32 parts = kPartSize;
    if (!PixelRecord()) {
        // A record that isn't a pixel record has no point or line size, only this fixed word.
        r.oPart.uiRegF4 = 0x00010004u;
    } else {
        const RasterGroup& g = m_oRaster;
        const bool points = (m_ucMode & kPoints) != 0, wide = (m_ucMode & kWide) != 0;
        const bool gl = (g.uiRasterBits & kOptGl) != 0;
        float lo = 0.0f, hi = kMaxSize;
        // With GL the point and line blocks are both filled whatever is drawn, and the active one
        // is picked at the end. The limits worked out for points then apply to the line block as
        // well; otherwise lines get 0 to 8192.
        if (points || gl) {
            const setup::PointSize ps = setup::FixPointSize(g.afPointSize[0], g.afPointSize[1], g.afPointSize[2]);
            lo = ps.fLo;
            hi = ps.fHi;
            WriteSizeBlock(r.auiSetup[SetupRecord::kPointBlock], ps.uiFixed >> 4, ps.uiFixed & 15, lo, hi);
            if (float* sign = Program(m_uiCurrent).pfPointSign) *sign = ps.fSign;
        }
        if (wide || gl) {
            const float w = setup::ClampLineWidth(g.fLineWidth);
            // Bit 7 selects widths in sixteenths. If the clamp leaves 2.3 as it is, 2.3 * 16
            // rounds to 37, which is integer 2 and fraction 5; without the bit the width becomes 2
            // with no fraction.
            if (m_oSources.ucAuxByte5 & 0x80) {
                const MUINT32 u = RoundLimited(w * 16.0f, kMaxSize * 16.0f);
                WriteSizeBlock(r.auiSetup[SetupRecord::kLineBlock], u >> 4, u & 15, lo, hi);
            } else {
                WriteSizeBlock(r.auiSetup[SetupRecord::kLineBlock], RoundLimited(w, kMaxSize), 0, lo, hi);
            }
        }
        if ((!points && !wide) || gl) memset(r.auiSetup[SetupRecord::kNoneBlock], 0, sizeof r.auiSetup[0]);
        SetActiveSize(r, r.auiSetup[points ? SetupRecord::kPointBlock
                                    : wide ? SetupRecord::kLineBlock
                                           : SetupRecord::kNoneBlock]);
    }
    Mark(r, parts, parts, parts);
    return MTRUE;
}

MBOOL RsSetupStage::IsDepthBiasActive() const {
    const RasterGroup& g = m_oRaster;
    const MUINT32 o = g.uiRasterBits;
    if ((o & kOptDepth) == 0) return MFALSE;
    // The slope is compared as a float, so that -0.0 counts as no slope although its bits aren't
    // zero.
    if (g.uiDepthBias == 0 && Float(g.uiSlopeBias) == 0.0f) return MFALSE;
    if ((o & kOptGl) == 0) return MTRUE;
    if ((m_ucMode & kTriangle) == 0) return MFALSE;
    const MUINT32 front = Front();
    // With GL each fill mode has an offset enable of its own, and only the one for the front fill
    // mode counts.
    return ((o & kOptFillOffset) && front == setup::kFillSolid) ||
                   ((o & kOptLineOffset) && front == setup::kFillLine) ||
                   ((o & kOptPointOffset) && front == setup::kFillPoint)
               ? MTRUE
               : MFALSE;
}

MBOOL RsSetupStage::UpdateDepthBias() {
    if (!PixelRecord()) return MTRUE;
    SetupRecord& r = Current();
    const RasterGroup& g = m_oRaster;
    MUINT8 cb = r.CullByte(), flags = r.FlagsByte();
    const float scale = g.fDepthScale;
    const bool gl = (g.uiRasterBits & kOptGl) != 0;
    const bool older = Cap(kCapLevel) < 6;
    // There are three outcomes: no bias, a bias in the record's registers, or one in the constant
    // block. Each branch sets both kBias and kBlockBias, so that nothing stays from an earlier
    // state.
    if ((m_ucMode & kTriangle) == 0 || !IsDepthBiasActive() || m_oSources.uiPixelModeFlag != 0) {
        SetBit(&cb, 1u << 2, false);
        m_ucModeEx &= static_cast<MUINT8>(~kBlockBias);
        m_ucMode &= static_cast<MUINT8>(~kBias);
    } else if (g.uiState220 == 0 && (gl || older || scale != 0.0f)) {
        // The stored bias has three forms. With GL it holds float bits and is scaled as a float;
        // below capability level 6 the word goes through unchanged; otherwise it is a signed
        // integer, so that a bias of 4 with a scale of 0.5 is stored as 2.0f.
        r.oPart.uiRegD0 = gl      ? Bits(scale * Float(g.uiDepthBias))
                          : older ? g.uiDepthBias
                                  : Bits(scale * static_cast<float>(static_cast<MINT32>(g.uiDepthBias)));
        r.oPart.uiRegD1 = g.uiSlopeBias;
        Mark(r, kPartBias, kPartBias, 0);
        SetBit(&cb, 1u << 2, true);
        // kBias is needed only where the faces aren't all solid with one mode; for plain solid
        // triangles the cull byte's bit is enough.
        SetBit(&m_ucMode, kBias, (m_ucMode & (kFrontNotSolid | kSeparateBack)) != 0);
        m_ucModeEx &= static_cast<MUINT8>(~kBlockBias);
    } else {
        SetBit(&cb, 1u << 2, false);
        m_ucMode &= static_cast<MUINT8>(~kBias);
        m_ucModeEx |= kBlockBias;
        const float value = scale != 0.0f ? scale * static_cast<float>(static_cast<MINT32>(g.uiDepthBias))
                                          : static_cast<float>(static_cast<MINT32>(g.uiDepthBias));
        MUINT32* b = nullptr;
        if (!AcquireConstBlock(&b)) return MFALSE;
        // A scale of 0 can't be multiplied in, so the unscaled bias is stored and word 24 is set
        // to 1 to tell the two cases apart.
        b[24] = scale == 0.0f ? 1 : 0;
        b[25] = Bits(value);
        b[26] = g.uiSlopeBias;
        b[27] = g.uiState220;
        if (!CommitConstBlock()) return MFALSE;
    }
    SetBit(&flags, 1u << 0, (m_ucMode & (kFace | kBias)) != 0);
    PutByte(&Control(r, 2), 3, cb);
    PutByte(&Control(r, 3), 1, flags);
    Mark(r, kPartControl, kPartControl, 0);
    SetBit(&m_oSetupTable.m_ucStageBits, kStageBlockBias, (m_ucModeEx & kBlockBias) != 0);
    return MTRUE;
}

MBOOL RsSetupStage::TakeFirstRecordWord() {
    // The word belongs to the table and not to a record, so it is taken once, with the first
    // record.
    if (m_uiCurrent == 0) m_oSetupTable.m_uiFirstRecordWord = m_oRaster.uiRasterValue;
    return MTRUE;
}

MBOOL RsSetupStage::BindResourceA() {
    SetupRecord& r = Current();
    // With its own code in the record, the surface gets the default address. With shared code the
    // raster record's resource must exist and have an address, or the update fails.
    if (Cap(kCapSharedCode) == 0) {
        r.oPart.oProgramSurface = kDefaultSurfaceAddress;
        m_oSetupTable.m_poResourceAUsed = nullptr;
    } else {
        RsDrawResource* a = m_oRaster.poSlot6;
        if (a == nullptr || !a->GetAddress(kAddressKind, &r.oPart.oProgramSurface)) return MFALSE;
        m_oSetupTable.m_poResourceAUsed = a;
    }
    Mark(r, kPartResourceA, 0, kPartResourceA);
    return MTRUE;
}

void RsSetupStage::SelectSetupPrograms(MUINT32 p, MUINT16* pusOut, SetupProgramChoice* poChoices) {
    const setup::ProgramChoice c =
        setup::ChooseSetupPrograms(MUINT32{m_ucMode} | MUINT32{m_ucModeEx} << 8, p, Front(), Back(), CullMode(),
                                   (m_oSources.ucPixelSetOption & 4) != 0);
    if (m_poProgramLibrary == nullptr) {
        pusOut[0] = pusOut[1] = 0;
        return;
    }
    const MUINT32* start = m_poProgramLibrary->m_auiProgramStart;
    // The start table's values are divided by eight to fit 16 bits: 0x140 becomes 0x28.
    pusOut[0] = static_cast<MUINT16>(start[c.uiFirst] >> 3);
    pusOut[1] = static_cast<MUINT16>(start[c.uiSecond] >> 3);
    // The choice is kept as program numbers, not start values, because AssembleSetupCode needs the
    // numbers to find the code fragments. Callers that use shared code pass null.
    if (poChoices != nullptr && m_uiCurrent < m_uiChoiceCount) {
        SetupProgramChoice& k = poChoices[m_uiCurrent];
        k.uiFirst = c.uiFirst;
        k.uiSecond = c.uiSecond;
        k.uiFallback = c.uiFallback;
    }
}

MBOOL RsSetupStage::UpdateSetupPrograms() {
    SetupRecord& r = Current();
    MUINT16 starts[2];
    SelectSetupPrograms(Primitive(), starts, Cap(kCapSharedCode) != 0 ? nullptr : m_pChoices);
    // The first program goes to the low half and the second to the high half: starts 0x10 and 0x28
    // give 0x00280010.
    r.oPart.uiReg6A = MUINT32{starts[0]} | MUINT32{starts[1]} << 16;
    Mark(r, kPartPrograms, 0, kPartPrograms);
    return MTRUE;
}

MBOOL RsSetupStage::UpdateSpecialProgram() {
    SetupRecord& r = Current();
    const bool x = (m_ucMode & kClip) || (m_ucModeEx & kIdentityRows);
    const MUINT32 p = Primitive(), front = Front(), back = Back();
    MUINT32 s;
    if (m_ucMode & kSeparateBack) {
        // The number of the special program is an index into the library's start table. Separate
        // back faces use 47, or 48 when clip planes meet a second position and either side is
        // filled as points.
        s = 47;
        if ((m_ucMode & kClip) && (m_ucModeEx & kSecondPosition))
            s = front == setup::kFillPoint ? 48 : 47 + (back == setup::kFillPoint ? 1 : 0);
    } else if (m_ucModeEx & kBlockBias) {
        // The number depends on the fill, on kFace and on whether clip planes or identity rows are
        // in use, and the next line takes one off without option 5. Solid faces with none of these
        // give 3 - 1 = 2.
        s = !(m_ucMode & kFrontNotSolid) ? (x ? 8 : 3) : !(m_ucMode & kFace) ? (x ? 14 : 11) : (x ? 22 : 17);
        if (!(m_ucModeEx & kOption5)) --s;
    } else if ((m_ucModeEx & kOption5) && (p == 2 || p == 3)) {
        s = (m_ucModeEx & kIdentityRows) ? 45 : 42;
    } else if (m_uiCurrent != 0) {
        r.oPart.bSplitReg6D = 0;
        return MTRUE;
    } else {
        // Only the first record gets here. It may still need program 53 or 54 for reasons outside
        // the raster modes; if neither applies, the record has no special program and the split
        // flag is cleared.
        MUINT8& bits = m_oSetupTable.m_ucStageBits;
        bits &= static_cast<MUINT8>(~(kStageSpecial53 | kStageSpecial54));
        const MUINT32 flagWord = CapFlagWord();
        if (flagWord & 4) bits |= kStageSpecial53;
        const SetupProgramInfo& p0 = Program(0);
        const SetupSources& src = m_oSources;
        // Program 54 needs all of this at once: its flag bit, exactly one output with a surface
        // whose flags are in range, no culling, solid front faces, and either program 53's bit or
        // two clear option bits. UpdateTargetConstants relies on the surface tested here.
        const bool one = (flagWord & 8) && p0.uiOutputCount == 1 && p0.poOutputSurface != nullptr &&
                         (p0.ucOutputFlagByte & 7) < 3 && ((p0.ucOutputFlagByte >> 3) & 15) < 3 &&
                         (p0.usOutputFlagWord & 0x180) == 0 && src.uiAuxMode == 1 && (src.ucAuxSelector & 0xC0) == 0 &&
                         CullMode() == 1 && front == setup::kFillSolid &&
                         ((bits & kStageSpecial53) || ((src.ucAuxOption & 4) == 0 && (p0.ucOption & 1) == 0));
        if (one) bits |= kStageSpecial54;
        if (bits & kStageSpecial54) {
            s = 54;
        } else if (bits & kStageSpecial53) {
            s = 53;
        } else {
            r.oPart.bSplitReg6D = 0;
            return MTRUE;
        }
    }
    r.oPart.uiReg6D = m_poProgramLibrary->m_auiProgramStart[s] >> 3 & 0xFFFF;
    Mark(r, kPartSpecial, 0, kPartSpecial);
    r.oPart.bSplitReg6D = 1;
    // A record with its own code must contain the special program, so it replaces the second one
    // that UpdateSetupPrograms chose just before.
    if (m_pChoices != nullptr && Cap(kCapSharedCode) == 0 && m_uiCurrent < m_uiChoiceCount)
        m_pChoices[m_uiCurrent].uiSecond = s;
    return MTRUE;
}

MBOOL RsSetupStage::UpdateViewportConstants() {
    SetupRecord& r = Current();
    const ViewportConstants* v = m_oSources.poViewport;
    if (v == nullptr) return MFALSE;
    MUINT32 w[8];
    memcpy(w, v->afV1, sizeof w);
    if (Cap(kCapConstBlock) == 0) {
        memcpy(r.oPart.avFixedA, w, sizeof w);
        r.oPart.oConstantSurface = kDefaultSurfaceAddress;
    } else {
        MUINT32* b = nullptr;
        if (!AcquireConstBlock(&b)) return MFALSE;
        // Words 3 and 7 are left out because other steps own them: UpdateClipConstants writes word
        // 3, and word 7 is the clip enable or the back-face mode word.
        for (MUINT32 i : {0u, 1u, 2u, 4u, 5u, 6u}) b[i] = w[i];
        if (!CommitConstBlock()) return MFALSE;
    }
    Mark(r, kPartViewport, 0, kPartViewport);
    MUINT32 a = 2, c = 2;
    if (Cap(kCapGuardBand) != 0) {
        a = RoundLimited(fabsf(v->fEdgeX), 4294967040.0f);
        c = RoundLimited(fabsf(v->fEdgeY), 4294967040.0f);
    }
    // The horizontal exponent takes bits 4-6 of the flags byte and the vertical one bits 5-7 of
    // the class byte. The masks keep what BuildPrimitiveControl and the cull and bias steps put
    // into the other bits. An exponent must be below 8 to stay in its field.
    PutByte(&Control(r, 3), 1, static_cast<MUINT8>((r.FlagsByte() & 0x8F) | setup::GuardBandExponent(a) << 4));
    PutByte(&Control(r, 3), 0, static_cast<MUINT8>((r.ClassByte() & 0x1F) | setup::GuardBandExponent(c) << 5));
    Mark(r, kPartControl, 0, kPartControl);
    return MTRUE;
}

MBOOL RsSetupStage::UpdateClipConstants() {
    SetupRecord& r = Current();
    const Vec4f* clip = m_oSources.paClipPlaneConst;
    if (clip == nullptr) return MFALSE;
    const MUINT32 p = Primitive(), front = Front();
    const PrimClass k = setup::ClassOf(p);
    MUINT32 v = 0;
    if ((m_oRaster.uiRasterBits & kOptGl) == 0 && (m_ucMode & kClip) &&
        (k == PrimClass::kPoint || (k == PrimClass::kTriangle && front == setup::kFillPoint))) {
        // The word is the float 1.0 with the six plane enables added in bits 8-13. With planes 0
        // and 2 enabled the mask is 5 and the word 0x3F800500.
        v = 0x3F800000u + ((m_oSources.ucVertexOption >> 1) & 0x3F) * 256;
        MUINT32* b = nullptr;
        if (!AcquireConstBlock(&b)) return MFALSE;
        b[7] = v;
        if (!CommitConstBlock()) return MFALSE;
        Mark(r, kPartClipEnable, 0, kPartClipEnable);
    }
    const bool quadLine = Cap(kCapNoQuadLine) == 0 && (m_ucMode & kClip) && (p == 9 || p == 13) &&
                          (front == setup::kFillLine || ((m_ucMode & kSeparateBack) && Back() == setup::kFillLine));
    const MUINT32 flag = quadLine ? 0x8000000u : 0;
    if (Cap(kCapConstBlock) == 0) {
        r.oPart.uiFixedAW1 = v;
        r.oPart.uiFixedAW0 = flag;
        memcpy(r.oPart.avFixedB, clip, sizeof r.oPart.avFixedB);
        r.oPart.oConstantSurface = kDefaultSurfaceAddress;
    } else {
        MUINT32* b = nullptr;
        if (!AcquireConstBlock(&b)) return MFALSE;
        b[3] = flag;
        // The six planes fill words 8-31, but a block bias occupies words 24-27. In that case only
        // the first four planes, 64 bytes, are copied, so that they end at word 23 and leave the
        // bias that UpdateDepthBias has already written.
        memcpy(b + 8, clip, (m_ucModeEx & kBlockBias) ? 64 : 96);
        if (!CommitConstBlock()) return MFALSE;
    }
    Mark(r, kPartClip | kPartClipWords, 0, kPartClip | kPartClipWords);
    return MTRUE;
}

MUINT32 RsSetupStage::FillModeCode(MUINT32 uiMode) const {
    return setup::FillModeCode(uiMode, m_oRaster.fLineWidth, RasterBits::kLastPixel.Get(m_oRaster.uiWord) != 0);
}

MBOOL RsSetupStage::UpdateBackFaceLines() {
    // In the constant block this step and the clip enable share word 7 without a clash: the clip
    // enable is written only without GL, this word only with it.
    if ((m_oRaster.uiRasterBits & kOptGl) == 0 || (m_ucMode & kSeparateBack) == 0 || !PixelRecord()) return MTRUE;
    SetupRecord& r = Current();
    MUINT32 hi = 0;
    if (m_ucMode & kWide) {
        float w = setup::ClampLineWidth(m_oRaster.fLineWidth);
        w = (m_oSources.ucAuxByte5 & 0x80) ? static_cast<float>(RoundLimited(w * 16.0f, kMaxSize * 16.0f)) * 0.0625f
                                           : static_cast<float>(RoundLimited(w, kMaxSize));
        // Only the upper half of the float is kept, because the codes below use the lower half. A
        // width of 2.5, 0x40200000, loses nothing by it.
        hi = Bits(w) & 0xFFFF0000u;
    }
    // The front code starts at bit 0 and the back code at bit 3; bits 6 and 7 are flags, and bits
    // 12-15 mark the units without a sprite block. Bit 7 copies the flag that the cull and bias
    // steps settle, so this step must come after them.
    MUINT32 word = FillModeCode(Front()) | hi | FillModeCode(Back()) << 3;
    if (RasterBits::kExtended26.Get(m_oRaster.uiWord)) word |= 0x40;
    if (r.FlagsByte() & 1) word |= 0x80;
    for (MUINT32 u = 0; u < 4; ++u)
        if (r.oPart.abBlockPresent[u] == 0) word |= 0x1000u << u;
    if (Cap(kCapConstBlock) == 0) {
        r.oPart.uiFixedAW1 = word;
        r.oPart.oConstantSurface = kDefaultSurfaceAddress;
    } else {
        MUINT32* b = nullptr;
        if (!AcquireConstBlock(&b)) return MFALSE;
        b[7] = word;
        if (!CommitConstBlock()) return MFALSE;
    }
    Mark(r, kPartClipEnable, 0, kPartClipEnable);
    return MTRUE;
}

MBOOL RsSetupStage::UpdateTargetConstants() {
    // UpdateSpecialProgram runs earlier in the same pass and decides for record 0 whether program
    // 54 is used. Other records and programs need none of these constants.
    if (m_uiCurrent != 0 || (m_oSetupTable.m_ucStageBits & kStageSpecial54) == 0) return MTRUE;
    SetupRecord& r = Current();
    RsDrawResource* b = m_oRaster.poSlot10;
    SurfaceAddress a{};
    // Bit 2 is only set with an output surface; resource B is checked all the same.
    if (b == nullptr || !b->GetAddress(kAddressKind, &a)) return MFALSE;
    const SetupProgramInfo& p0 = Program(0);
    if (p0.poOutputSurface == nullptr) return MFALSE;
    m_oSetupTable.m_poResourceBUsed = b;
    HwStateGroup9& g = r.oPart;
    g.fAuxX = static_cast<float>(p0.poOutputSurface->GetWidth());
    g.fAuxY = static_cast<float>(p0.poOutputSurface->GetHeight());
    g.oAuxSurfaceB = p0.oOutputAddress;
    g.uiAuxWord0 = p0.uiOutputAddressNext;
    g.uiAuxWord1 = p0.auiOutputWord[0];
    g.uiAuxWord2 = p0.auiOutputWord[1];
    g.uiAuxValue = (p0.ucOutputFlagByte & 7) == 2 ? 0x8000001u : 0x8000000u;
    g.oAuxSurfaceA = a.Plus(8 * m_poProgramLibrary->m_uiAuxCount);
    Mark(r, kPartTarget, 0, kPartTarget);
    return MTRUE;
}

// Creates the block on first use and returns it locked for writing. A caller that gets MTRUE must
// finish with CommitConstBlock, which unlocks it; after MFALSE nothing is left locked.
MBOOL RsSetupStage::AcquireConstBlock(MUINT32** ppuiOut) {
    RsDrawResource*& b = m_oSetupTable.m_poConstBlock;
    const bool bNew = b == nullptr;
    if (bNew) {
        RsDrawDevice* d = m_poContextHolder->Device();
        if (d == nullptr || (b = d->CreateBuffer(kConstBlockBytes, kConstBlockPool)) == nullptr) return MFALSE;
    }
    // This has to come before the lock, because the lock waits only for tags already on the block.
    // A new block has no queued readers.
    if (!bNew) MarkQueuedReads(b);
    RsDrawLock l{0, 0, 0, nullptr, 0};
    const bool bLocked = b->Lock(&l) != 0;
    // A lock that succeeds without giving memory is undone, so that the failure path below starts
    // from an unlocked block.
    if (bLocked && l.pvData == nullptr) b->Unlock();
    if (!bLocked || l.pvData == nullptr) {
        // A new block that could not be cleared is dropped: the next
        // draw makes it anew.
        if (bNew) {
            b->Release();
            delete b;
            b = nullptr;
        }
        return MFALSE;
    }
    // A new block's memory holds what the buffer's last user left there.
    // Word 7 is written only for clipped points and for separate back
    // faces, word 3 only with the clip constants, the depth bias words
    // only with a block bias; the set-up reads word 7 as the faces' fill
    // codes in every draw of polygons as lines or points, so that a stale
    // word there draws the faces in another mode. The block starts as all
    // zeros: filled faces, no clip enable, no flags.
    if (bNew) memset(l.pvData, 0, kConstBlockBytes);
    *ppuiOut = static_cast<MUINT32*>(l.pvData);
    return MTRUE;
}

// The block is written in place, and the board reads it when it runs a
// draw, not when the draw is queued: a write between two draws of one
// command buffer would reach the first draw too (a viewport changed between
// them draws both in the second's). The writer lists the block in a buffer
// when a draw's state names it; that buffer's end tag, stamped on the block
// as a read, makes the block's lock submit the buffer and wait until the
// board is past it. Draws stamp their resources themselves only when the
// device keeps no extra state; the stamp here holds on either kind.
void RsSetupStage::MarkQueuedReads(RsDrawResource* poBlock) {
    DmaTagRecord* rec = poBlock->GetTagRecord();
    RsDrawDevice* d = m_poContextHolder->Device();
    StreamWriterSubclass* w = d != nullptr ? d->GetMainEngine() : nullptr;
    if (rec == nullptr || w == nullptr) return;
    const MUINT32 e = w->GetEngineIndex();
    const MUINT64 listed = rec->GetListedTag(e);
    // A listed tag of 0 means that no buffer names the block, so there is nothing to wait for.
    if (listed == 0) return;
    const MUINT64 end = listed + StreamWriterSubclass::kTagStep;
    // The read tag is only raised. Lowering it would let the lock return while a later reader is
    // still waiting to run.
    if (rec->GetTag(kDmaTagRead, e) < end) rec->SetTag(end, kDmaTagRead, e);
}

MBOOL RsSetupStage::CommitConstBlock() {
    RsDrawResource* b = m_oSetupTable.m_poConstBlock;
    b->Unlock();
    SurfaceAddress a{};
    if (!b->GetAddress(kAddressKind, &a)) return MFALSE;
    SetupRecord& r = Current();
    r.oPart.oConstantSurface = a;
    // The block usually keeps its address between writes, so the stamp is what makes the record
    // differ after each commit. The counter belongs to the program library and is advanced for
    // each commit, even several in one update.
    r.oPart.uiReg6B = ++m_poProgramLibrary->m_uiStamp;
    return MTRUE;
}

MBOOL RsSetupStage::AssembleSetupCode() {
    // The step reads the program numbers that UpdateSetupPrograms and UpdateSpecialProgram left in
    // the choice, so it can't run before them.
    if (m_pChoices == nullptr || m_uiCurrent >= m_uiChoiceCount) return MFALSE;
    SetupProgramChoice& c = m_pChoices[m_uiCurrent];
    setup::CodeLayout lay{};
    // A pair that does not fit even with the fallback first fails the draw.
    if (!setup::LayOutSetupCode(setup::ProgramChoice{c.uiFirst, c.uiSecond, c.uiFallback}, *m_poProgramLibrary, &lay))
        return MFALSE;
    if (c.pqwCode != nullptr) g_poAllocator->Free(c.pqwCode);
    c.pqwCode = static_cast<MUINT64*>(g_poAllocator->Alloc(lay.uiTotal));
    SetupRecord& r = Current();
    if (c.pqwCode == nullptr) {
        // The old code has just been freed, so the record must not go on pointing to it.
        r.oPart.pCpuBlock = nullptr;
        return MFALSE;
    }
    // Bytes of the layout that no fragment covers stay zero.
    memset(c.pqwCode, 0, lay.uiTotal);
    MUINT8* out = reinterpret_cast<MUINT8*>(c.pqwCode);
    // The first program comes from the layout and not from the choice, since the layout may have
    // put the fallback in its place. The fragments are copied end to end, so lay.uiTotal must
    // cover the sizes of both programs.
    for (MUINT32 prog : {lay.uiFirst, c.uiSecond})
        for (const FragmentRef& f : m_poProgramLibrary->m_avFragments[prog]) {
            memcpy(out, f.pqwCode, f.uiBytes);
            out += f.uiBytes;
        }
    r.oPart.uiTrailerA = lay.uiFirstUnits;
    r.oPart.uiTrailerB = lay.uiSecondUnits;
    r.oPart.uiCpuBlockBytes = lay.uiTotal;
    // The record only borrows the code. The choice owns it and frees it at the next assembly or in
    // FreeChoices.
    r.oPart.pCpuBlock = reinterpret_cast<const MUINT32*>(c.pqwCode);
    return MTRUE;
}
