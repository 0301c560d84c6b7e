/*
 * Checks and stores the GL lighting settings, and saves and restores them for the attribute stack.
 * The public setters pass a scalar or vector call to one template per command, with a flag telling
 * whether pParams points at one value or at an array. Refused calls leave the settings alone,
 * accepted values are stored mostly as floats, and changes gather as bits in m_uiDirty. Save and
 * RestoreAttributes copy only the lights below a used mark, so code that writes a light must raise
 * that mark. Colour material depends on the sink's current colour, light positions and spot
 * directions on the top model-view matrix.
 */
#include "Common/ICD/GL/State/LightingState.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "Common/ICD/GL/Immediate/GLAttribSink.h"
#include "Common/ICD/GL/swtnl/GLMatrix4.h"
#include "Common/ICD/GL/State/GLStateConvert.h"
#include "Common/ICD/GL/State/TransformState.h"

// Light 0 alone starts with white diffuse and specular. ResetLight would give it the black of the
// other lights, so the loops that call it must start at light 1 or above.
LightingRecord::LightingRecord() {
    for (int c = 0; c < 4; ++c) lights[0].diffuse[c] = lights[0].specular[c] = 1.0f;
}

namespace {

// The record in three parts: what lies before the lights, the lights, and
// what follows them.
constexpr size_t kLightsAt = offsetof(LightingRecord, lights);
constexpr size_t kAfterLights = offsetof(LightingRecord, lightingEnabled);
// CopySavedPart jumps from the last saved light straight to kAfterLights. A field or gap between
// the array and lightingEnabled would fall into neither of its copies, so the build stops if one
// appears.
static_assert(kAfterLights == kLightsAt + sizeof(LightRecord) * kLights, "the lights lie together");
static_assert(std::is_trivially_copyable_v<LightingRecord>, "the record is copied as bytes");
// No tail padding, which a derived class could use: a copy of the whole
// record's bytes into the group writes only the record's fields.
static_assert(offsetof(LightingRecord, shadeModel) + sizeof(GLenum) == sizeof(LightingRecord),
              "the record ends with its last field");

// One offset serves both sides, so the range must lie inside the record.
void CopyRecordPart(LightingRecord& oTo, const LightingRecord& oFrom, size_t uStart, size_t uBytes) {
    std::memcpy(reinterpret_cast<MUINT8*>(&oTo) + uStart, reinterpret_cast<const MUINT8*>(&oFrom) + uStart, uBytes);
}

// Everything but the lights past the first `uiLights`.
void CopySavedPart(LightingRecord& oTo, const LightingRecord& oFrom, MUINT32 uiLights) {
    // With uiLights = 1 the first copy ends after light 0 and the second starts at
    // lightingEnabled. Lights 1-7 of the target keep their old bytes, which is why a restore has
    // to reset some of them itself.
    CopyRecordPart(oTo, oFrom, 0, kLightsAt + sizeof(LightRecord) * uiLights);
    CopyRecordPart(oTo, oFrom, kAfterLights, sizeof(LightingRecord) - kAfterLights);
}

// A light as no command has set it, padding included (a static object's
// padding is zero): lights 1-7 start as its bytes, and a restore writes its
// bytes into a light first set since the save, so an unchanged record reads
// back byte for byte.
constexpr LightRecord kInitialLight{};
void ResetLight(LightRecord& oLight) { std::memcpy(&oLight, &kInitialLight, sizeof(LightRecord)); }

}  // namespace

LightingState::LightingState(GLErrorRecord* poErrors, GLAttribSink* poSink, TransformState* poTransform)
    : SavedGroup(LightingRecord{}), m_poErrors(poErrors), m_poSink(poSink), m_poTransform(poTransform) {
    for (MUINT32 l = 1; l < kLights; ++l) ResetLight(lights[l]);
}

void LightingState::Save() {
    // Read before SaveEntry, which raises the depth: the first save takes entry 0 and must note
    // its light count in slot 0.
    const MUINT32 uiDepth = SaveDepth();
    LightingRecord* poEntry = SaveEntry();
    if (poEntry == nullptr) return;
    CopySavedPart(*poEntry, *this, m_uiUsedLights);
    // The entry's lights from this count up were not written by this save, so the restore needs
    // the count to know where to stop reading.
    m_auiSavedLights[uiDepth] = m_uiUsedLights;
}

void LightingState::RestoreAttributes() {
    const LightingRecord* poEntry = RestoreEntry();
    if (poEntry == nullptr) return;
    // RestoreEntry has already lowered the depth, so SaveDepth is now the index of the entry just
    // taken, the same slot Save filled.
    const MUINT32 uiSaved = m_auiSavedLights[SaveDepth()];
    // If only light 0 was in use at the save and light 3 was set afterwards, uiSaved is 1 and the
    // used mark 4: light 0 is copied back and lights 1-3 are reset. The mark only grows, so
    // uiSaved is never above it.
    CopySavedPart(*this, *poEntry, uiSaved);
    // Lights first set since the save were at their initial values then.
    for (MUINT32 l = uiSaved; l < m_uiUsedLights; ++l) ResetLight(lights[l]);
    // The restored values are not compared with the ones they replace, so every bit has to be
    // raised.
    m_uiDirty = ~0u;
}

namespace {

bool IsFace(GLenum e) { return e == glenum::FRONT || e == glenum::BACK || e == glenum::FRONT_AND_BACK; }

// Each of these modes is also a vector name CheckMaterial accepts, so ApplyColorMaterial can pass
// a stored mode on without raising an error.
bool IsColorMaterialMode(GLenum e) {
    return e == glenum::AMBIENT || e == glenum::DIFFUSE || e == glenum::SPECULAR || e == glenum::EMISSION ||
           e == glenum::AMBIENT_AND_DIFFUSE;
}

void Copy4(GLfloat* pfDest, const GLfloat* pfSource) {
    for (int i = 0; i < 4; ++i) pfDest[i] = pfSource[i];
}

// A vector parameter: four colour components, or n values converted directly.
template <class T>
void Colors(GLfloat* pfOut, const T* pValues) {
    // T picks the ColorComponent overload: floats pass unchanged, while the integer 2147483647
    // becomes (2 * 2147483647 + 1) / 4294967295 = 1.0.
    for (int i = 0; i < 4; ++i) pfOut[i] = ColorComponent(pValues[i]);
}
template <class T>
void Values(GLfloat* pfOut, const T* pValues, int n) {
    // No colour scaling here: an integer position coordinate of 5 has to become 5.0.
    for (int i = 0; i < n; ++i) pfOut[i] = ScalarValue(pValues[i]);
}

}  // namespace

// Takes the ordinary material path, so the colour reaches whichever faces are tracked and the
// material dirty bit is raised with it.
void LightingState::ApplyColorMaterial() {
    if (!colorMaterialEnabled) return;
    SetMaterialfv(colorMaterialFace, colorMaterialMode, m_poSink->m_oCurrent.color);
}

bool LightingState::SetColorMaterial(GLenum eFace, GLenum eMode) {
    // Raised before the checks, so a refused call marks the bit too, although both fields stay as
    // they were.
    m_uiDirty |= kLightingDirtyColorMaterial;
    if (!IsFace(eFace) || !IsColorMaterialMode(eMode)) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return false;
    }
    colorMaterialFace = eFace;
    colorMaterialMode = eMode;
    return true;
}

void LightingState::SetColorMaterialEnabled(MUINT8 ucFlag) {
    // Must run before the flag changes: when tracking is switched off the flag still reads 1 here,
    // so the material keeps the last current colour.
    ApplyColorMaterial();
    colorMaterialEnabled = ucFlag;
    m_uiDirty |= kLightingDirtyColorMaterial;
}

// Names with a single value are handled in the outer switch for both call forms; names that need
// an array sit under its default. A successful store returns, while a break out of the outer
// switch means a value out of range and ends in INVALID_VALUE.
template <class T>
void LightingState::SetLight(GLenum eLight, GLenum ePname, const T* pParams, bool bVector) {
    if (eLight < glenum::LIGHT0 || eLight >= glenum::LIGHT0 + kLights) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    const MUINT32 uiLight = eLight - glenum::LIGHT0;
    // Without the raised mark, Save would skip this light and a restore would neither copy nor
    // reset it, so the newer value would survive the pop. A parameter refused further down still
    // counts the light as used, which only makes later saves copy more.
    UseLight(uiLight);
    LightRecord& oLight = lights[uiLight];
    // Each light has its own bit: light 3 gives 0x40 << 3 = 0x200.
    m_uiDirty |= kLightingDirtyLight0 << uiLight;
    const T value = pParams[0];
    switch (ePname) {
    case glenum::SPOT_EXPONENT:
        if (value < 0 || value > 128) break;
        oLight.spotExponent = ScalarValue(value);
        return;
    case glenum::SPOT_CUTOFF:
        // 180 is accepted as a single value outside the range 0 to 90; 120, for example, is
        // refused.
        if ((value < 0 || value > 90) && value != 180) break;
        oLight.spotCutoff = ScalarValue(value);
        return;
    case glenum::CONSTANT_ATTENUATION:
    case glenum::LINEAR_ATTENUATION:
    case glenum::QUADRATIC_ATTENUATION: {
        if (value < 0) break;
        GLfloat* pfTarget = ePname == glenum::CONSTANT_ATTENUATION ? &oLight.constantAttenuation
                            : ePname == glenum::LINEAR_ATTENUATION ? &oLight.linearAttenuation
                                                                   : &oLight.quadraticAttenuation;
        *pfTarget = ScalarValue(value);
        return;
    }
    default:
        // In a scalar call pParams points at one value, and reading four components through it
        // would run past the caller's argument. Array names are therefore refused here together
        // with unknown ones.
        if (!bVector) {
            m_poErrors->Record(glenum::INVALID_ENUM);
            return;
        }
        switch (ePname) {
        case glenum::AMBIENT: Colors(oLight.ambient, pParams); return;
        case glenum::DIFFUSE: Colors(oLight.diffuse, pParams); return;
        case glenum::SPECULAR: Colors(oLight.specular, pParams); return;
        case glenum::POSITION: {
            GLfloat afP[4];
            Values(afP, pParams, 4);
            const GLMatrix4& oModelView = *m_poTransform->m_oModelView.Top();
            const GLVec4 oPosition = GLMatrix4::TransformPoint(GLVec4::Load(afP), oModelView);
            oPosition.Store(oLight.position);
            if (oPosition.w == 0.0f) {
                // A direction is carried by the model-view matrix itself
                // like any position (GL 2.0 section 2.14.1); its inverse
                // transpose, which carries normals, would turn the light
                // under a scale that is not the same on every axis.
                oLight.directional = 1;
                oPosition.Store(oLight.derivedPosition);
            } else {
                oLight.directional = 0;
                // The position field keeps its own w, while the derived one is divided: (2, 4, 6,
                // 2) gives (1, 2, 3). The branch rules out a division by zero.
                oPosition.DividedBy(oPosition.w).Store(oLight.derivedPosition);
            }
            return;
        }
        case glenum::SPOT_DIRECTION: {
            GLfloat afD[4];
            Values(afD, pParams, 3);
            // With w = 0 the matrix's translation drops out, so the direction is turned and scaled
            // but not moved.
            afD[3] = 0.0f;
            GLfloat afEye[4];
            GLMatrix4::TransformPoint(GLVec4::Load(afD), *m_poTransform->m_oModelView.Top()).Store(afEye);
            for (int i = 0; i < 3; ++i) oLight.spotDirection[i] = afEye[i];
            return;
        }
        default: m_poErrors->Record(glenum::INVALID_ENUM); return;
        }
    }
    m_poErrors->Record(glenum::INVALID_VALUE);
}

void LightingState::SetLightf(GLenum eLight, GLenum ePname, GLfloat fParam) {
    SetLight(eLight, ePname, &fParam, false);
}
void LightingState::SetLighti(GLenum eLight, GLenum ePname, GLint iParam) { SetLight(eLight, ePname, &iParam, false); }
void LightingState::SetLightfv(GLenum eLight, GLenum ePname, const GLfloat* pf) { SetLight(eLight, ePname, pf, true); }
void LightingState::SetLightiv(GLenum eLight, GLenum ePname, const GLint* pi) { SetLight(eLight, ePname, pi, true); }

// Unlike the light and material setters, this one compares first: an equal value returns false and
// raises no dirty bit, so a caller can tell a change from a repeat.
template <class T>
bool LightingState::SetLightModel(GLenum ePname, const T* pParams, bool bVector) {
    switch (ePname) {
    case glenum::LIGHT_MODEL_LOCAL_VIEWER:
    case glenum::LIGHT_MODEL_TWO_SIDE: {
        // A float flag is cut toward zero first, so 0.5 switches off and 2.7 is kept as 2.
        const MUINT8 ucFlag = static_cast<MUINT8>(TruncateToInt(pParams[0]) & 0xFF);
        MUINT8& ucStored = ePname == glenum::LIGHT_MODEL_LOCAL_VIEWER ? localViewer : twoSide;
        if (ucFlag == ucStored) return false;
        ucStored = ucFlag;
        m_uiDirty |= kLightingDirtyModel;
        return true;
    }
    case glenum::LIGHT_MODEL_COLOR_CONTROL: {
        const GLenum eControl = static_cast<GLenum>(TruncateToInt(pParams[0]));
        if (eControl != glenum::SINGLE_COLOR && eControl != glenum::SEPARATE_SPECULAR_COLOR) {
            if (!bVector) m_poErrors->Record(glenum::INVALID_OPERATION);
            return false;
        }
        if (eControl == colorControl) return false;
        colorControl = eControl;
        m_uiDirty |= kLightingDirtyModel;
        return true;
    }
    case glenum::LIGHT_MODEL_AMBIENT: {
        if (!bVector) break;
        GLfloat afAmbient[4];
        Colors(afAmbient, pParams);
        // Compared after conversion and bit for bit: -0.0 against 0.0 counts as a change, the same
        // NaN given again does not.
        if (std::memcmp(afAmbient, modelAmbient, sizeof afAmbient) == 0) return false;
        Copy4(modelAmbient, afAmbient);
        m_uiDirty |= kLightingDirtyModelAmbient;
        return true;
    }
    default: break;
    }
    m_poErrors->Record(glenum::INVALID_ENUM);
    return false;
}

bool LightingState::SetLightModelf(GLenum ePname, GLfloat fParam) { return SetLightModel(ePname, &fParam, false); }
bool LightingState::SetLightModeli(GLenum ePname, GLint iParam) { return SetLightModel(ePname, &iParam, false); }
bool LightingState::SetLightModelfv(GLenum ePname, const GLfloat* pf) { return SetLightModel(ePname, pf, true); }
bool LightingState::SetLightModeliv(GLenum ePname, const GLint* pi) { return SetLightModel(ePname, pi, true); }

// Writes no material, so SetMaterial can ask once before it touches either face. SHININESS is the
// only name a scalar call may use.
template <class T>
bool LightingState::CheckMaterial(GLenum ePname, const T* pParams, bool bVector) {
    switch (ePname) {
    case glenum::SHININESS:
        if (pParams[0] < 0 || pParams[0] > 128) {
            m_poErrors->Record(glenum::INVALID_VALUE);
            return false;
        }
        return true;
    case glenum::AMBIENT:
    case glenum::DIFFUSE:
    case glenum::SPECULAR:
    case glenum::EMISSION:
    case glenum::AMBIENT_AND_DIFFUSE:
    case glenum::COLOR_INDEXES:
        if (bVector) return true;
        break;
    default: break;
    }
    m_poErrors->Record(glenum::INVALID_ENUM);
    return false;
}

// Relies on CheckMaterial having passed the name and the call form: default can then only be
// COLOR_INDEXES, whose three values are converted directly.
template <class T>
void LightingState::StoreMaterial(MaterialRecord& oMaterial, GLenum ePname, const T* pParams) {
    switch (ePname) {
    case glenum::SHININESS: oMaterial.shininess = ScalarValue(pParams[0]); return;
    case glenum::AMBIENT: Colors(oMaterial.ambient, pParams); return;
    case glenum::DIFFUSE: Colors(oMaterial.diffuse, pParams); return;
    case glenum::SPECULAR: Colors(oMaterial.specular, pParams); return;
    case glenum::EMISSION: Colors(oMaterial.emission, pParams); return;
    case glenum::AMBIENT_AND_DIFFUSE:
        Colors(oMaterial.diffuse, pParams);
        Colors(oMaterial.ambient, pParams);
        return;
    default: Values(oMaterial.colorIndexes, pParams, 3); return;
    }
}

template <class T>
void LightingState::SetMaterial(GLenum eFace, GLenum ePname, const T* pParams, bool bVector) {
    if (!IsFace(eFace)) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    m_uiDirty |= kLightingDirtyMaterial;
    // Both faces take the same checks: one refusal changes neither.
    if (!CheckMaterial(ePname, pParams, bVector)) return;
    // FRONT_AND_BACK passes both tests; BACK passes only this one and FRONT only the next.
    if (eFace != glenum::FRONT) StoreMaterial(back, ePname, pParams);
    if (eFace != glenum::BACK) StoreMaterial(front, ePname, pParams);
}

void LightingState::SetMaterialf(GLenum eFace, GLenum ePname, GLfloat f) { SetMaterial(eFace, ePname, &f, false); }
void LightingState::SetMateriali(GLenum eFace, GLenum ePname, GLint i) { SetMaterial(eFace, ePname, &i, false); }
void LightingState::SetMaterialfv(GLenum eFace, GLenum ePname, const GLfloat* pf) {
    SetMaterial(eFace, ePname, pf, true);
}
void LightingState::SetMaterialiv(GLenum eFace, GLenum ePname, const GLint* pi) {
    SetMaterial(eFace, ePname, pi, true);
}

// False covers a refused mode as well as a repeated one; only the refused one leaves an error.
bool LightingState::SetShadeModel(GLenum eMode) {
    if (eMode != glenum::FLAT && eMode != glenum::SMOOTH) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return false;
    }
    if (eMode == shadeModel) return false;
    shadeModel = eMode;
    m_uiDirty |= kLightingDirtyShadeModel;
    return true;
}
