// The texture part of draw-time validation: per hardware stage, the texture
// it samples, its sampler state, level and LOD limits, depth compare state
// and hardware image; the fragment keys of units 0-3; and the fixed-function
// texture environment as a fragment program.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/HwBackEnd/GLHwStateEmitter.h"
#include "Common/ICD/GL/HwBackEnd/HwStateTarget.h"
#include "Common/ICD/GL/Program/GLSLProgramObject.h"
#include "Common/ICD/GL/Program/GLSLProgramState.h"
#include "Common/ICD/GL/Program/ProgramStates.h"
#include "Common/ICD/GL/Program/VendorFragmentShader.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/OS/WDDM/GLCoreLink.h"
#include "Common/ICD/OS/WDDM/GLSurface.h"

namespace {

// Stage states and extras of a texture stage.
enum : MUINT32 {
    kSsWrapS = 13,
    kSsWrapT = 14,
    kSsBorder = 15,
    kSsMag = 16,
    kSsMin = 17,
    kSsMip = 18,
    kSsLodBias = 19,
    kSsBaseLevel = 20,
    kSsWrapR = 25,
};
enum : MUINT32 {
    kSxMaxLevel = 5,
    kSxMinLod = 6,
    kSxMaxLod = 7,
    kSxAnisotropy = 8,
    kSxDepthFormat = 9,
    kSxDepthMode = 10,
    kSxCompareMode = 11,
    kSxCompareFunc = 12,
};
constexpr MUINT32 kEsFragmentShaderExt = 12, kEsFragmentShaderId = 13, kEsRectangle = 31;
constexpr MUINT32 kDeviceLockEmit = 12;
constexpr MUINT32 kFixedUnits = 4;
constexpr MUINT32 kTextureStagesDirty = 0x1FF;
constexpr MUINT32 kRectangleEnablesDirty = 0x200;
constexpr MUINT32 kSpriteDirty = 0x80;
constexpr MUINT32 kAnisotropicFilter = 3;

MUINT32 Bits(GLfloat f) { return std::bit_cast<MUINT32>(f); }

// Rounded to the nearest integer, saturated (NaN gives 0).
MUINT32 RoundLevel(GLfloat f) {
    if (!(f == f) || f <= 0.0f) return 0;
    if (f >= 4294967295.0f) return 0xFFFFFFFFu;
    return static_cast<MUINT32>(std::lround(static_cast<double>(f)));
}

// The texture a unit samples without a program: the highest enabled target
// in the order cube map, 3D, rectangle, 2D, 1D.
TextureObject* EnabledObject(const TextureState& ts, MUINT32 u) {
    constexpr struct {
        MUINT8 bit;
        TextureTarget slot;
    } kOrder[] = {{kEnableCube, TextureTarget::Cube},
                  {kEnable3D, TextureTarget::Tex3D},
                  {kEnableRect, TextureTarget::Rect},
                  {kEnable2D, TextureTarget::Tex2D},
                  {kEnable1D, TextureTarget::Tex1D}};
    for (const auto& o : kOrder)
        if (ts.units[u].enables & o.bit) return ts.Bound(u, o.slot);
    return nullptr;
}

// The sampler slot of an ARB fragment program that stage s holds: the
// program's sampler s, which names its unit and, by the instruction, its
// target, whatever the unit enables. The program's samplers are numbered in
// the order its instructions name them, not by unit (a program that samples
// only unit 1 samples it through sampler 0), and sampler s reads stage s, as
// a GLSL program's does. Null when the program has no sampler s.
const GLSLSamplerSlot* ArbSamplerSlot(const GLSLProgramObject& oProgram, MUINT32 s) {
    const MINT32 n = std::clamp(oProgram.m_iFragmentSamplerCount, 0, MINT32(GLSLProgramObject::kSamplerSlots));
    if (MINT32(s) >= n || oProgram.m_aoSamplers[s].samplerType == 0) return nullptr;
    return &oProgram.m_aoSamplers[s];
}

// The texture a GLSL program's sampler slot samples: its unit (0 until set)
// and the target of its sampler type; null for a slot without a sampler.
TextureObject* ProgramObject(const TextureState& ts, const GLSLSamplerSlot& oSlot, MUINT32* puiUnit) {
    const MUINT32 uiUnit =
        oSlot.unit >= 0 && oSlot.unit < GLSLSamplerSlot::kUnits ? static_cast<MUINT32>(oSlot.unit) : 0;
    *puiUnit = uiUnit;
    switch (oSlot.samplerType) {
    case 5:
    case 9: return ts.Bound(uiUnit, TextureTarget::Tex1D);
    case 6:
    case 10: return ts.Bound(uiUnit, TextureTarget::Tex2D);
    case 7: return ts.Bound(uiUnit, TextureTarget::Tex3D);
    case 8: return ts.Bound(uiUnit, TextureTarget::Cube);
    case 11:
    case 12: return ts.Bound(uiUnit, TextureTarget::Rect);
    default: return nullptr;
    }
}

}  // namespace

void BorderAsBaseFormat(const GLfloat* pfRgba, GLenum eBaseFormat, GLfloat* pfOut) {
    const GLfloat r = pfRgba[0], a = pfRgba[3];
    const GLfloat afRgb[4] = {r, pfRgba[1], pfRgba[2], 1.0f};
    const GLfloat afAlpha[4] = {0.0f, 0.0f, 0.0f, a};
    const GLfloat afLuminance[4] = {r, r, r, 1.0f};
    const GLfloat afLuminanceAlpha[4] = {r, r, r, a};
    const GLfloat afIntensity[4] = {r, r, r, r};
    const GLfloat* pf = eBaseFormat == glenum::RGB               ? afRgb
                        : eBaseFormat == glenum::ALPHA           ? afAlpha
                        : eBaseFormat == glenum::LUMINANCE       ? afLuminance
                        : eBaseFormat == glenum::LUMINANCE_ALPHA ? afLuminanceAlpha
                        : eBaseFormat == glenum::INTENSITY       ? afIntensity
                                                                 : pfRgba;
    for (int i = 0; i < 4; ++i) pfOut[i] = pf[i];
}

MUINT32 PackBorderColor(const GLfloat* c, MUINT32 uiDestFormat) {
    auto channel = [](GLfloat v) {
        const double d = static_cast<double>(v) * 255.0 + 0.5;
        if (!(d == d) || d <= 0.0) return 0u;
        return d >= 4294967295.0 ? 0xFFu : static_cast<MUINT32>(d) & 0xFF;
    };
    const MUINT32 r = channel(c[0]), g = channel(c[1]), b = channel(c[2]), a = channel(c[3]);
    // Every format takes the colour as alpha, red, green and blue: the
    // alpha and luminance-alpha floats too, whose texels hold all four
    // channels (the colour already given as the base format reads it).
    // GL_ALPHA8's alpha goes in every channel, as its texels are read.
    if (uiDestFormat == 28) return a * 0x01010101u;
    return a << 24 | r << 16 | g << 8 | b;
}

MUINT32 DepthTextureModeCode(GLenum e) {
    return e == glenum::LUMINANCE ? 0 : e == 0x8049 ? 1 : e == glenum::ALPHA ? 2 : 0x7FFFFFFF;
}

MUINT32 CompareModeCode(GLenum e) { return e == glenum::NONE ? 0 : e == 0x884E ? 1 : 0x7FFFFFFF; }

MUINT32 FormatClassCode(GLenum e) {
    return e == glenum::ALPHA ? 1 : e == 0x8049 ? 2 : e == glenum::RGB || e == glenum::LUMINANCE ? 4 : 0;
}

void GLHwStateEmitter::EmitTextureSelection() {
    GLApiExec& x = *m_poExec;
    TextureState& ts = x.Texture();
    const MUINT32 uiTexDirty = ts.Dirty();
    const bool bProgram = x.GlslProgram().CurrentProgram() != nullptr;
    if (uiTexDirty & kRectangleEnablesDirty) {
        bool bRect = false;
        for (MUINT32 u = 0; u < kFixedUnits; ++u) bRect |= (ts.units[u].enables & kEnableRect) != 0;
        WriteExtendedState(kEsRectangle, bRect && !bProgram ? 1 : 0);
    }
    // A GLSL program's samplers are bound from its own sampler tables.
    if (bProgram) {
        GLSLProgramState& p = x.GlslProgram();
        if ((uiTexDirty & 0x100) && p.CurrentProgram() != nullptr) p.CurrentProgram()->FindSamplerConflicts();
        GLSLProgramObject* f = p.EffectiveFragmentProgram();
        if (!(uiTexDirty & (f != nullptr ? 0x16F : kTextureStagesDirty)) && !(x.m_uiDirtyA & kDirtyPrograms)) return;
        if (f != nullptr) {
            EmitTextureStages(0, static_cast<MUINT32>(std::clamp(f->m_iFragmentSamplerCount, 0, 16)), f);
        } else {
            // A program without a fragment stage (a vertex shader alone, or
            // none) leaves the fragments to fixed function, which samples
            // the enabled units.
            EmitTextureStages(0, kFixedUnits);
            UpdateUnitKeys();
        }
        if (GLSLProgramObject* v = p.EffectiveVertexProgram())
            EmitTextureStages(GLSLProgramObject::kVertexSamplerSlot,
                              static_cast<MUINT32>(std::clamp(v->m_iVertexSamplerCount, 0, 4)), v);
        return;
    }
    // An ARB fragment program bound, switched on or off chooses the units' textures anew:
    // the fixed units' stages, and one stage for each of the program's samplers past them.
    if ((uiTexDirty & kTextureStagesDirty) || (x.m_uiDirtyA & kDirtyPrograms)) {
        const GLSLProgramObject* poArb =
            x.ArbProgram().m_ucFragmentEnabled ? x.GlslProgram().EffectiveFragmentProgram() : nullptr;
        const MUINT32 uiSamplers =
            poArb != nullptr ? static_cast<MUINT32>(std::clamp(poArb->m_iFragmentSamplerCount, 0, 16)) : 0;
        EmitTextureStages(0, std::max(kFixedUnits, uiSamplers));
        UpdateUnitKeys();
    }
}

static_assert(GLSLSamplerSlot::kUnits == kTextureUnitCount, "a sampler names any of the context's texture units");

// A program's vertex sampler slots are the shadow's vertex stages.
static_assert(GLSLProgramObject::kVertexSamplerSlot == kFirstVertexStage &&
              GLSLProgramObject::kSamplerSlots == HwStateShadow::kStages);

void GLHwStateEmitter::EmitTextureStages(MUINT32 uiFirst, MUINT32 uiCount, GLSLProgramObject* poProgram) {
    GLApiExec& x = *m_poExec;
    TextureState& ts = x.Texture();
    // An ARB fragment program samples each unit by its instruction's target.
    GLSLProgramObject* poArb = poProgram == nullptr && x.ArbProgram().m_ucFragmentEnabled
                                   ? x.GlslProgram().EffectiveFragmentProgram()
                                   : nullptr;
    for (MUINT32 s = uiFirst; s < uiFirst + uiCount && s < HwStateShadow::kStages; ++s) {
        MUINT32* puiKey = m_auiUnitKeys[s < kFixedUnits ? s : 0];
        const bool bKeyed = s < kFixedUnits && poProgram == nullptr;
        MUINT32 uiUnit = s;
        const GLSLSamplerSlot* poSlot = poProgram != nullptr ? &poProgram->m_aoSamplers[s]
                                        : poArb != nullptr   ? ArbSamplerSlot(*poArb, s)
                                                             : nullptr;
        // A stage the ARB program samples nothing through holds no texture.
        TextureObject* po = poSlot != nullptr  ? ProgramObject(ts, *poSlot, &uiUnit)
                            : poArb != nullptr ? nullptr
                                               : EnabledObject(ts, s);
        // A program samples an incomplete texture as (0, 0, 0, 1): its
        // sampler reads the context's one-texel texture of that colour and
        // of the sampler's target (a unit with no texture of the target
        // holds the default one, which has no image).
        if (poSlot != nullptr && (po == nullptr || !po->IsComplete())) {
            const MINT32 iType = poSlot->samplerType;
            const GLenum eTarget = iType == 5 || iType == 9     ? glenum::TEXTURE_1D
                                   : iType == 6 || iType == 10  ? glenum::TEXTURE_2D
                                   : iType == 7                 ? glenum::TEXTURE_3D
                                   : iType == 8                 ? glenum::TEXTURE_CUBE_MAP
                                   : iType == 11 || iType == 12 ? glenum::TEXTURE_RECTANGLE_ARB
                                                                : 0;
            TextureObject* poStandIn = eTarget != 0 ? ts.IncompleteStandIn(eTarget) : nullptr;
            if (poStandIn != nullptr) po = poStandIn;
        }
        if (po == nullptr) {
            if (bKeyed) puiKey[0] &= ~kKeyTextureBound;
            if (HwStateShadow* poShadow = CurrentShadow()) poShadow->WriteStageTexture(s, 0);
            continue;
        }
        if (bKeyed) puiKey[0] |= kKeyTextureBound;
        // A rectangle lookup of either program scales its texel coordinates
        // by the size constant of its sampler.
        if (poSlot != nullptr) WriteTextureSize(poProgram != nullptr ? *poProgram : *poArb, *poSlot, *po);
        const MUINT32 uiBits = po->samplerWord;
        const bool bShort = (uiBits & sampler::kExtendedDefault) && (m_auiStageSlots[s] & sampler::kExtendedDefault);
        const bool bAnisotropic = !bShort && po->maxAnisotropy > 1.0f;
        WriteStageState(s, kSsMin, bAnisotropic ? kAnisotropicFilter : uiBits & 3);
        WriteStageState(s, kSsMip, uiBits >> 2 & 3);
        WriteStageState(s, kSsMag, bAnisotropic ? kAnisotropicFilter : uiBits >> 4 & 3);
        WriteStageState(s, kSsWrapS, uiBits >> 6 & 7);
        WriteStageState(s, kSsWrapT, po->target == glenum::TEXTURE_1D ? 1 : uiBits >> 9 & 7);
        const bool bTwoAxes = po->target == glenum::TEXTURE_1D || po->target == glenum::TEXTURE_2D;
        WriteStageState(s, kSsWrapR, bTwoAxes ? 1 : uiBits >> 12 & 7);
        // The image sampled first: the base level under a mipmap filter, else level 0.
        const TextureImage* poFirst = po->Image(po->IsMipmapped() ? static_cast<GLint>(RoundLevel(po->baseLevel)) : 0);
        const GLenum eFormat = poFirst != nullptr ? poFirst->internalFormat : 0;
        const bool bDepth = eFormat >= 0x81A5 && eFormat <= 0x81A7;
        // Whether the stage samples a depth texture follows its image, not
        // a parameter at its default: a stage that took the short path
        // would keep the flag of the texture it sampled before.
        WriteStageExtra(s, kSxDepthFormat, bDepth ? 1 : 0);
        if (!bShort) {
            const TextureImage* poLevel0 = po->Image(0);
            const MUINT32 uiDest = poLevel0 != nullptr ? poLevel0->texelFormat->destFormat : 0;
            GLfloat afBorder[4];
            BorderAsBaseFormat(po->borderColor, poLevel0 != nullptr ? poLevel0->texelFormat->glFormat : 0, afBorder);
            WriteStageState(s, kSsBorder, PackBorderColor(afBorder, uiDest));
            WriteStageState(s, kSsBaseLevel, RoundLevel(po->baseLevel));
            WriteStageExtra(s, kSxMaxLevel, RoundLevel(po->maxLevel));
            WriteStageExtra(s, kSxMinLod, Bits(po->minLod));
            WriteStageExtra(s, kSxMaxLod, Bits(po->maxLod));
            WriteStageExtra(s, kSxAnisotropy, Bits(po->maxAnisotropy));
            WriteStageExtra(s, kSxDepthMode, DepthTextureModeCode(po->depthTextureMode));
            WriteStageExtra(s, kSxCompareMode, CompareModeCode(po->compareMode));
            WriteStageExtra(s, kSxCompareFunc, CompareCode(po->compareFunc));
        }
        if (bKeyed) {
            puiKey[0] = bDepth ? puiKey[0] | kKeyDepthFormat : puiKey[0] & ~kKeyDepthFormat;
            puiKey[0] = (puiKey[0] & ~kKeyFormatMask) | FormatClassCode(eFormat) << kKeyFormatShift;
        }
        m_auiStageSlots[s] = uiBits | static_cast<MUINT32>(po->objectFlags) << 16;
        WriteStageState(s, kSsLodBias, Bits(ts.units[uiUnit].env.lodBias + po->lodBias));
        po->Validate();
        const GLSurface* poImage = po->HardwareImage();
        if (HwStateShadow* poShadow = CurrentShadow())
            poShadow->WriteStageTexture(s, poImage != nullptr ? poImage->Id() : 0);
    }
}

void GLHwStateEmitter::WriteTextureSize(GLSLProgramObject& oProgram, const GLSLSamplerSlot& oSlot,
                                        const TextureObject& oTexture) {
    // The program names the constant of a sampler that needs its texture's
    // size by the sampler's number.
    const MUINT32 k = oSlot.samplerByte;
    if (k >= GLSLProgramObject::kTexRectSlots || !(oProgram.m_uiTexRectMask >> k & 1)) return;
    const MINT32 iRecord = oProgram.m_aiTexRectSlots[k];
    if (iRecord < 0 || static_cast<MUINT32>(iRecord) >= oProgram.Uniforms().Size()) return;
    const TextureImage* poBase = oTexture.Image(static_cast<GLint>(RoundLevel(oTexture.baseLevel)));
    if (poBase == nullptr || poBase->width <= 0 || poBase->height <= 0) return;
    // The lookup multiplies its whole coordinate by the constant: z and w
    // are 1, so a projected lookup keeps its q and a comparing one its r.
    const GLfloat afSize[4] = {1.0f / static_cast<GLfloat>(poBase->width), 1.0f / static_cast<GLfloat>(poBase->height),
                               1.0f, 1.0f};
    oProgram.SetUniformFloats(&m_poExec->GlslProgram().ConstantPool(),
                              &oProgram.Uniforms()[static_cast<MUINT32>(iRecord)], 1, 4, afSize);
}

void GLHwStateEmitter::UpdateUnitKeys() {
    TextureState& ts = m_poExec->Texture();
    for (MUINT32 u = 0; u < kFixedUnits; ++u) {
        const TextureEnvRecord& e = ts.units[u].env;
        MUINT32* k = m_auiUnitKeys[u];
        if ((e.modeWord & 7) == 6) {
            k[0] = (k[0] & ~0x3FFu) | 6 | (e.modeWord & 0x3F8);
            k[1] = e.argumentWord & e.argumentUse;
        } else {
            k[0] = (k[0] & ~0x3FFu) | (e.modeWord & texenv::kModeMask);
            k[1] = 0;
        }
        // The fixed-function mode class in bits 11-13, every other bit kept.
        k[0] &= e.classWord | ~(texenv::kClassMask << texenv::kClassShift);
    }
    bool bTexCoord = false;
    for (MUINT32 u = 0; u < kFixedUnits; ++u) bTexCoord |= (m_auiUnitKeys[u][0] & kKeyTexCoordFlag) != 0;
    m_uiFlags = bTexCoord ? m_uiFlags | kFlagTexCoordNeeded : m_uiFlags & ~kFlagTexCoordNeeded;
}

void GLHwStateEmitter::EmitTextureEnvironment(MUINT8 ucConstantPrimaryColor) {
    m_auiUnitKeys[0][0] =
        ucConstantPrimaryColor ? m_auiUnitKeys[0][0] | kKeyConstantPrimary : m_auiUnitKeys[0][0] & ~kKeyConstantPrimary;
    WriteExtendedState(kEsFragmentShaderExt, 0);
    m_oStageBuilder.BuildStages(ucConstantPrimaryColor != 0);
    {
        DeviceLockGuard oLock(m_poDevice, kDeviceLockEmit);
        Target()->SetFixedFragmentProgram(m_oStageBuilder.State());
    }
    for (MUINT32 u = 0; u < kFixedUnits; ++u) {
        m_auiUnitKeys[4 + u][0] = m_auiUnitKeys[u][0];
        m_auiUnitKeys[4 + u][1] = m_auiUnitKeys[u][1];
    }
    m_poExec->Texture().m_uiDirty.fetch_and(~kSpriteDirty, std::memory_order_relaxed);
}

void GLHwStateEmitter::EmitFragmentShaderExtension() {
    GLApiFragShaderRecord& oRecord = m_poExec->FragShader();
    FragShader* poShader = oRecord.Current();
    if (!oRecord.m_ucEnabled || poShader == nullptr) return;
    CriticalSectionGuard oShared(SharedObjectLock());
    WriteExtendedState(kEsFragmentShaderExt, 1);
    WriteExtendedState(kEsFragmentShaderId, poShader->m_uiSerial);
    // The fixed-function environment must be rebuilt when the extension goes away.
    m_auiUnitKeys[4][0] |= kKeyStale;
    const bool bTextures = (m_poExec->Texture().Dirty() & 0x1FF) != 0;
    if (!bTextures && !poShader->m_ucProgramDirty && !poShader->m_ucConstantsDirty && !oRecord.m_ucRebindPending)
        return;
    const bool bChecked = poShader->CheckTextureOperands(m_poExec->Texture());
    const bool bInvalid = poShader->m_uiRecordingState == 2;
    if (bChecked && !poShader->m_ucProgramDirty && !bInvalid && !oRecord.m_ucRebindPending) {
        if (!poShader->m_ucConstantsDirty) return;
        // The stage constants A and B of the stages that use them.
        const FixedFragmentState& f = poShader->m_oState;
        for (MUINT32 i = 0; i < f.m_uiStageCount && i < FixedFragmentState::kMaxStages; ++i) {
            const FixedFragmentStage& st = f.m_aStages[i];
            for (MUINT32 slot = 0; slot < 2; ++slot) {
                if ((slot == 0 ? st.m_uiField1 : st.m_uiField2) == 0) continue;
                float afValue[4];
                std::memcpy(afValue, slot == 0 ? st.m_auiWordsA : st.m_auiWordsB, sizeof afValue);
                DeviceLockGuard oLock(m_poDevice, kDeviceLockEmit);
                Target()->SetStageConstant(i, slot, afValue);
            }
        }
        return;
    }
    // A rebuilt, rebound or refused shader: its fixed-fragment record (the
    // pass-through default when its textures fail the check) becomes the
    // render context's fragment program, with the stage constants its
    // invariants hold, so that values set before the first draw are sent.
    {
        DeviceLockGuard oLock(m_poDevice, kDeviceLockEmit);
        Target()->SetFixedFragmentProgram(bChecked && !bInvalid ? poShader->m_oState : DefaultFixedFragmentState());
    }
    poShader->m_ucHardwareProgram = 1;
}
