/*
 * Turns the texture environment of four units into the fixed-function fragment state: a packed
 * list of stages plus one block per unit. BuildStages walks the units in order and leaves the
 * unit, its texture, the stage being filled and the source of the previous result in members,
 * which the other methods read, so those work only inside its loop. A unit in combine mode is
 * decoded from its packed environment words; the other modes pick a row of a table by the
 * texture's base format. Once the stages are complete, a last pass enables the blocks of the units
 * whose textures they read.
 */
#include "Common/ICD/GL/Texture/TextureStageBuilder.h"

#include <cstring>

#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Immediate/GLAttribSink.h"
#include "Common/ICD/GL/Texture/TextureState.h"

// T is the unit's texture, P the previous result, K the environment colour.
enum class StageForm : MUINT8 {
    Reset,       // the operation stays reset
    NoAlpha,     // (alpha only) the colour operation produces alpha too
    Default,     // P
    MultiplyTP,  // T x P
    Decal,       // T x T.alpha + P x (1 - T.alpha)
    Blend,       // K x T + P x (1 - T)
    AddTP,       // T + P
    SelectT,     // T
};

namespace {

// BuildStages takes kModulate to kReplace as one range that goes to the table, so these five must
// stay consecutive with kCombine outside them.
constexpr MUINT32 kModulate = 1, kDecal = 2, kBlend = 3, kAdd = 4, kReplace = 5, kCombine = 6;

// The first row that fits wins, so a mode's row with format 0 has to be its last; placed earlier
// it would hide the rows after it.
struct FixedRow {
    MUINT32 mode;
    GLenum baseFormat;  // 0: every format no earlier row of the mode names
    StageForm colour, alpha;
};

using S = StageForm;
// Each mode's rows in the order they are tried.
// The stage of an RGB or luminance texture never reads the texel's alpha:
// the fragment's alpha passes, and GL_DECAL takes the texel's colour. Such
// an image may be kept in a layout whose alpha holds what the client gave.
constexpr FixedRow kFixedRows[] = {
    {kModulate, glenum::ALPHA, S::Default, S::MultiplyTP},
    {kModulate, glenum::RGB, S::MultiplyTP, S::Default},
    {kModulate, glenum::LUMINANCE, S::MultiplyTP, S::Default},
    {kModulate, 0, S::MultiplyTP, S::NoAlpha},
    {kDecal, glenum::RGB, S::SelectT, S::Default},
    {kDecal, 0, S::Decal, S::Default},
    {kBlend, glenum::ALPHA, S::Default, S::MultiplyTP},
    {kBlend, glenum::INTENSITY, S::Blend, S::NoAlpha},
    {kBlend, glenum::RGB, S::Blend, S::Default},
    {kBlend, glenum::LUMINANCE, S::Blend, S::Default},
    {kBlend, 0, S::Blend, S::MultiplyTP},
    {kAdd, glenum::ALPHA, S::Default, S::MultiplyTP},
    {kAdd, glenum::INTENSITY, S::AddTP, S::NoAlpha},
    {kAdd, glenum::RGB, S::AddTP, S::Default},
    {kAdd, glenum::LUMINANCE, S::AddTP, S::Default},
    {kAdd, 0, S::AddTP, S::MultiplyTP},
    {kReplace, glenum::ALPHA, S::Default, S::SelectT},
    {kReplace, glenum::RGB, S::SelectT, S::Default},
    {kReplace, glenum::LUMINANCE, S::SelectT, S::Default},
    {kReplace, glenum::RGBA, S::SelectT, S::NoAlpha},
    {kReplace, glenum::LUMINANCE_ALPHA, S::SelectT, S::NoAlpha},
    {kReplace, glenum::INTENSITY, S::SelectT, S::NoAlpha},
    {kReplace, 0, S::SelectT, S::Reset},
};
// A row added or dropped has to be counted here too.
static_assert(sizeof(kFixedRows) / sizeof(kFixedRows[0]) == 23, "the fixed modes' rows");

// Writes the whole argument, so no modifier or alpha select from an earlier use survives.
void SetArg(FixedFragmentArg& oArg, MUINT32 uiSource, MUINT32 uiSelect = 0) { oArg = {uiSource, 0, uiSelect}; }

// The floats' bits, as the stage's constant words hold them.
void StoreFloats(MUINT32* puiWords, const GLfloat* pfValues) { std::memcpy(puiWords, pfValues, 4 * sizeof(GLfloat)); }

}  // namespace

// The default operation is reset once here; afterwards only the source of its argument 0 changes,
// as BuildStages points it at each unit's previous result.
TextureStageBuilder::TextureStageBuilder(GLApiExec* poExec) : m_poExec(poExec) {
    m_oState.Reset();
    m_oDefaultOp.Reset();
    const GLfloat afHalf[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    for (FixedFragmentStage& oStage : m_oState.m_aStages) StoreFloats(oStage.m_auiWordsB, afHalf);
    for (MUINT32 u = 0; u < 4; ++u) {
        m_auiConstantAUnit[u] = kNoConstantA;
        m_aucConstantBUsed[u] = 0;
    }
}

// The stage gets a copy of the colour as it is now; a later change of the current colour reaches
// the stage only when the words are stored again.
void TextureStageBuilder::CurrentColour(MUINT32* puiWords) const {
    StoreFloats(puiWords, m_poExec->m_poAttribSink->CurrentAttributes()->color);
}

// Units without a usable texture yield no stage. With units 0 and 2 textured, stage 0 reads
// texture 0 and stage 1 reads texture 2, so a stage's index is not its unit's number. The two
// constant arrays are indexed by unit.
void TextureStageBuilder::BuildStages(bool bConstantPrimaryColor) {
    TextureState& oTextures = m_poExec->Texture();
    m_oState.m_uiStageCount = 0;
    m_bConstantPrimaryColor = bConstantPrimaryColor;
    for (MUINT32 u = 0; u < 4; ++u) {
        // The count moves on only when a unit completes its stage, so a skipped unit leaves its
        // slot to the next one. The reset clears away what the skipped unit had prepared.
        m_poCurrentStage = &m_oState.m_aStages[m_oState.m_uiStageCount];
        m_poCurrentStage->Reset();
        FixedFragmentBlock& oSampler = m_oState.m_aBlocks[u];
        // Stays off unless the pass after the loop finds a stage that reads this unit's texture.
        oSampler.m_uiEnable = 0;
        oSampler.m_uiWord1 = 1;
        oSampler.m_uiWord2 = 0;
        for (MUINT32& w : oSampler.m_auiWords3To6) w = 4;
        m_auiConstantAUnit[u] = kNoConstantA;
        m_aucConstantBUsed[u] = 0;

        // The previous result: the last stage, or the primary colour.
        if (m_oState.m_uiStageCount != 0) {
            m_uiPreviousSource = kSourcePrevious;
        } else if (bConstantPrimaryColor) {
            // With a constant primary colour the first stage reads it from its own B words, so
            // they are filled before it is known whether the unit has a texture; the stage made
            // when nothing is enabled relies on this too.
            m_uiPreviousSource = kSourceConstantB;
            m_poCurrentStage->m_uiField2 = 1;
            CurrentColour(m_poCurrentStage->m_auiWordsB);
            m_aucConstantBUsed[u] = 1;
        } else {
            m_uiPreviousSource = kSourcePrimary;
            m_poCurrentStage->m_uiField2 = 0;
        }
        // Has to follow the choice of the previous source and precede SetForm, which copies this
        // operation for the Default and SelectT forms.
        m_oDefaultOp.m_aArgs[0].m_uiSource = m_uiPreviousSource;

        m_uiCurrentUnit = u;
        m_poUnitState = &oTextures.units[u];
        // The highest enabled target: cube map, 3-D, rectangle, 2-D, 1-D.
        constexpr struct {
            MUINT8 bit;
            TextureTarget slot;
        } kOrder[] = {{kEnableCube, TextureTarget::Cube},
                      {kEnable3D, TextureTarget::Tex3D},
                      {kEnableRect, TextureTarget::Rect},
                      {kEnable2D, TextureTarget::Tex2D},
                      {kEnable1D, TextureTarget::Tex1D}};
        m_poTexture = nullptr;
        // The search ends at the first enabled target even if nothing usable is bound there: an
        // incomplete cube map turns the unit off and does not fall back to an enabled 2-D texture.
        for (const auto& t : kOrder) {
            if (!(m_poUnitState->enables & t.bit)) continue;
            m_poTexture = oTextures.Bound(u, t.slot);
            break;
        }
        if (m_poTexture == nullptr || !m_poTexture->IsComplete()) continue;

        // A mode value outside the six leaves the stage as the reset made it, yet the stage is
        // still counted.
        const MUINT32 uiMode = m_poUnitState->env.modeWord & texenv::kModeMask;
        if (uiMode == kCombine)
            CombineStage();
        else if (uiMode >= kModulate && uiMode <= kReplace)
            ApplyFixedMode(uiMode, BaseFormat(*m_poTexture));

        // Both constant checks look at the finished arguments, so they come after the mode has
        // been applied. The environment colour is copied into the stage because the stage may sit
        // at another index than its unit.
        if (StageReadsSource(*m_poCurrentStage, kSourceConstantA)) {
            m_poCurrentStage->m_uiField1 = 1;
            StoreFloats(m_poCurrentStage->m_auiWordsA, m_poUnitState->env.color);
            m_auiConstantAUnit[u] = u;
        }
        // A later stage can name the primary colour through GL_PRIMARY_COLOR. Each stage has B
        // words of its own, so the colour is stored again for it.
        if (StageReadsSource(*m_poCurrentStage, kSourceConstantB)) {
            m_poCurrentStage->m_uiField2 = 1;
            CurrentColour(m_poCurrentStage->m_auiWordsB);
            m_aucConstantBUsed[u] = 1;
        }
        // Raised only now: until here the count is both this stage's index and
        // MapCombineArgument's test for whether a previous stage exists.
        m_oState.m_uiStageCount += 1;
    }

    m_oState.m_uiReserved = 0;
    m_oState.m_uiBlockCount = 4;
    // A texture may be bound and complete and still go unread: a GL_REPLACE of the constant in
    // both colour and alpha leaves its unit's block off.
    for (MUINT32 i = 0; i < m_oState.m_uiStageCount; ++i) {
        const FixedFragmentStage& oStage = m_oState.m_aStages[i];
        for (const FixedFragmentArg& a : oStage.m_oColour.m_aArgs) MarkSourceUsed(a.m_uiSource);
        if (oStage.m_uiAlphaEnable)
            for (const FixedFragmentArg& a : oStage.m_oAlpha.m_aArgs) MarkSourceUsed(a.m_uiSource);
    }
    // Nothing enabled: one stage passes the primary colour on.
    if (m_oState.m_uiStageCount == 0) {
        m_oState.m_uiStageCount = 1;
        // With the count still 0, every pass of the loop prepared slot 0, so its B words hold the
        // colour if that is constant, and the default operation's argument 0 names the primary
        // source. Alpha is off, so the colour operation passes all four components.
        m_oState.m_aStages[0].m_oColour = m_oDefaultOp;
        m_oState.m_aStages[0].m_uiAlphaEnable = 0;
    }
}

// Gives the format that selects a table row. Without an image the result is 0, which fits only the
// rows for any format. The caller has already checked that the texture is complete.
GLenum TextureStageBuilder::BaseFormat(const TextureObject& oTexture) {
    GLint iLevel = 0;
    if (oTexture.IsMipmapped()) iLevel = oTexture.BaseLevel();
    const TextureImage* poImage = oTexture.Image(iLevel, 0);
    if (poImage == nullptr) return 0;
    const GLenum eFormat = poImage->texelFormat->glFormat;
    // Depth textures read as their depth texture mode.
    if (eFormat == 0x81A5 || eFormat == 0x81A6 || eFormat == 0x81A7) return oTexture.depthTextureMode;
    return eFormat;
}

// Every table mode ends in a row for any format, so modes 1 to 5 always find one. GL_DECAL with an
// RGBA texture passes over the RGB row and takes the next: colour blended by the texel's alpha,
// alpha from the previous result.
void TextureStageBuilder::ApplyFixedMode(MUINT32 uiMode, GLenum eBaseFormat) {
    for (const FixedRow& oRow : kFixedRows) {
        if (oRow.mode != uiMode || (oRow.baseFormat != 0 && oRow.baseFormat != eBaseFormat)) continue;
        SetForm(m_poCurrentStage->m_oColour, oRow.colour);
        if (oRow.alpha == StageForm::NoAlpha)
            m_poCurrentStage->m_uiAlphaEnable = 0;
        else
            SetForm(m_poCurrentStage->m_oAlpha, oRow.alpha);
        return;
    }
}

// Expects an operation fresh from its reset, since the arguments a form does not name keep what
// they held. The unit's number itself serves as the source number of its texture.
void TextureStageBuilder::SetForm(FixedFragmentOp& oOp, StageForm eForm) const {
    const MUINT32 T = m_uiCurrentUnit, P = m_uiPreviousSource;
    switch (eForm) {
    case StageForm::Reset:
    case StageForm::NoAlpha: return;
    case StageForm::Default: oOp = m_oDefaultOp; return;
    case StageForm::SelectT:
        oOp = m_oDefaultOp;
        SetArg(oOp.m_aArgs[0], T);
        return;
    case StageForm::MultiplyTP:
        oOp.m_uiOperation = kOpMultiply;
        SetArg(oOp.m_aArgs[0], T);
        SetArg(oOp.m_aArgs[1], P);
        return;
    case StageForm::AddTP:
        oOp.m_uiOperation = kOpAdd;
        SetArg(oOp.m_aArgs[0], T);
        SetArg(oOp.m_aArgs[1], P);
        return;
    case StageForm::Decal:
        // The third argument weighs the first against the second: T = 0.8 with alpha 0.25 over P =
        // 0.4 gives 0.2 + 0.3 = 0.5.
        oOp.m_uiOperation = kOpLerp;
        SetArg(oOp.m_aArgs[0], T);
        SetArg(oOp.m_aArgs[1], P);
        SetArg(oOp.m_aArgs[2], T, kSelectAlpha);
        return;
    case StageForm::Blend:
        oOp.m_uiOperation = kOpLerp;
        SetArg(oOp.m_aArgs[0], kSourceConstantA);
        SetArg(oOp.m_aArgs[1], P);
        SetArg(oOp.m_aArgs[2], T);
        return;
    }
}

// Unpacks the sources, operands, scales and functions of the unit's packed words, colour first and
// then alpha, through the same two arrays.
void TextureStageBuilder::CombineStage() {
    using namespace texenv;
    const TextureEnvRecord& oEnv = m_poUnitState->env;
    const MUINT32 w = oEnv.argumentWord;
    MUINT32 auiSources[3], auiOperands[3];
    for (MUINT32 i = 0; i < 3; ++i) {
        auiSources[i] = w >> kSourceRgbShift[i] & 0x7;
        auiOperands[i] = w >> kOperandRgbShift[i] & 0x3;
    }
    BuildCombineOp(m_poCurrentStage->m_oColour, oEnv.modeWord >> kCombineRgbShift & kCombineRgbMask, auiSources,
                   auiOperands, w >> kRgbScaleShift & 0x3);
    // Alpha operands are one bit: source alpha or its complement.
    for (MUINT32 i = 0; i < 3; ++i) {
        auiSources[i] = w >> kSourceAlphaShift[i] & 0x7;
        // The offset of 2 lands on the alpha entries of MapCombineArgument's operand table: bit 0
        // gives 2, alpha, and bit 1 gives 3, its complement.
        auiOperands[i] = 2 + (w >> kOperandAlphaShift[i] & 0x1);
    }
    // Built even when a DOT3_RGBA colour function makes the stage ignore it.
    BuildCombineOp(m_poCurrentStage->m_oAlpha, oEnv.modeWord >> kCombineAlphaShift & kCombineAlphaMask, auiSources,
                   auiOperands, w >> kAlphaScaleShift & 0x3);
}

// Source values 4 to 7 fit in the three-bit field but name nothing here; the argument then keeps
// the source it had from the reset.
void TextureStageBuilder::MapCombineArgument(FixedFragmentArg& oArg, MUINT32 uiSource, MUINT32 uiOperand) const {
    const MUINT32 uiPrimary = m_bConstantPrimaryColor ? kSourceConstantB : kSourcePrimary;
    switch (uiSource) {
    case 0: oArg.m_uiSource = m_uiCurrentUnit; break;                                             // GL_TEXTURE
    case 1: oArg.m_uiSource = kSourceConstantA; break;                                            // GL_CONSTANT
    case 2: oArg.m_uiSource = uiPrimary; break;                                                   // GL_PRIMARY_COLOR
    // The test is on stages made, not on the unit's number: with unit 0 off, GL_PREVIOUS on unit 1
    // is the primary colour.
    case 3: oArg.m_uiSource = m_oState.m_uiStageCount != 0 ? kSourcePrevious : uiPrimary; break;  // GL_PREVIOUS
    default: break;
    }
    // Colour, its complement, alpha, its complement.
    constexpr MUINT32 kOperands[4][2] = {
        {0, 0}, {kModComplement, 0}, {0, kSelectAlpha}, {kModComplement, kSelectAlpha}};
    if (uiOperand < 4) {
        oArg.m_uiField1 = kOperands[uiOperand][0];
        oArg.m_uiField2 = kOperands[uiOperand][1];
    }
}

// Changes only the modifier and leaves the alpha select alone. It reads the modifier
// MapCombineArgument set, so it must run after it: 0.75 expands to 0.5, its complement 0.25 to
// -0.5.
void TextureStageBuilder::SwapColorAlphaSelect(FixedFragmentArg& oArg) {
    oArg.m_uiField1 = oArg.m_uiField1 == kModComplement ? kModComplementExpand : kModExpand;
}

// All three arguments are mapped first, then those the function does not use lose their source.
// Otherwise a leftover source would make the stage seem to read a constant or a texture. A scale
// field of 3 or an unknown function leaves the reset value in place.
void TextureStageBuilder::BuildCombineOp(FixedFragmentOp& oOp, MUINT32 uiFunction, const MUINT32* puiSources,
                                         const MUINT32* puiOperands, MUINT32 uiScale) {
    for (MUINT32 i = 0; i < 3; ++i) MapCombineArgument(oOp.m_aArgs[i], puiSources[i], puiOperands[i]);
    FixedFragmentArg* a = oOp.m_aArgs;
    switch (uiFunction) {
    case 1:  // GL_REPLACE
        oOp.m_uiOperation = kOpSelect;
        a[1].m_uiSource = a[2].m_uiSource = kNoSource;
        break;
    case 2:  // GL_MODULATE
        oOp.m_uiOperation = kOpMultiply;
        a[2].m_uiSource = kNoSource;
        break;
    case 3:  // GL_ADD
        oOp.m_uiOperation = kOpAdd;
        a[2].m_uiSource = kNoSource;
        break;
    case 4:  // GL_ADD_SIGNED: argument 0 biased by -0.5
        oOp.m_uiOperation = kOpAdd;
        a[2].m_uiSource = kNoSource;
        // The bias goes into the argument's modifier because the operation is a plain add: 0.7 and
        // 0.6 give 0.2 + 0.6 = 0.8. A complemented argument needs the modifier that does both.
        a[0].m_uiField1 = a[0].m_uiField1 == 0 ? kModBias : kModComplementBias;
        break;
    case 5:  // GL_SUBTRACT
        oOp.m_uiOperation = kOpSubtract;
        a[2].m_uiSource = kNoSource;
        break;
    case 6: oOp.m_uiOperation = kOpLerp; break;  // GL_INTERPOLATE
    case 7:
    case 8:
    case 9:
    case 10:  // the DOT3 functions: both arguments expanded to [-1, 1]
        oOp.m_uiOperation = kOpDot3;
        SwapColorAlphaSelect(a[0]);
        SwapColorAlphaSelect(a[1]);
        a[2].m_uiSource = kNoSource;
        // The RGBA forms write the dot product to alpha as well.
        if (uiFunction == 8 || uiFunction == 10) m_poCurrentStage->m_uiAlphaEnable = 0;
        break;
    default: break;
    }
    // The extension's DOT3 functions ignore the scale.
    if (uiFunction == 9 || uiFunction == 10)
        oOp.m_uiDestField1 = 0;
    else if (uiScale <= 2)
        oOp.m_uiDestField1 = uiScale;
}

// Alpha arguments count only while the alpha operation is on; a DOT3_RGBA stage still has them
// filled in, but they are not used.
bool TextureStageBuilder::StageReadsSource(const FixedFragmentStage& oStage, MUINT32 uiSource) {
    for (const FixedFragmentArg& a : oStage.m_oColour.m_aArgs)
        if (a.m_uiSource == uiSource) return true;
    if (oStage.m_uiAlphaEnable)
        for (const FixedFragmentArg& a : oStage.m_oAlpha.m_aArgs)
            if (a.m_uiSource == uiSource) return true;
    return false;
}

// Sources below 4 are the units' textures; constants, the primary colour and the previous result
// have no block to enable.
void TextureStageBuilder::MarkSourceUsed(MUINT32 uiSource) {
    if (uiSource < 4) m_oState.m_aBlocks[uiSource].m_uiEnable = 1;
}
