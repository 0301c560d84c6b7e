// Lighting: colour-material tracking, the front and back materials, the
// light model, the eight lights, the GL_LIGHTING switch and the shade model.
// Light positions and spot directions are taken to eye coordinates when they
// are given, with the model-view matrix of that moment.
#pragma once

#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/GL/State/GLSaveStack.h"

class GLAttribSink;
class TransformState;

constexpr MUINT32 kLights = 8;

struct MaterialRecord {
    GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    GLfloat specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    GLfloat emission[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    GLfloat shininess = 0.0f;
    GLfloat colorIndexes[3] = {0.0f, 1.0f, 1.0f};
};

struct LightRecord {
    MUINT8 enabled = 0;
    GLfloat ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    GLfloat diffuse[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    GLfloat specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    GLfloat position[4] = {0.0f, 0.0f, 1.0f, 0.0f};         // eye coordinates
    GLfloat derivedPosition[4] = {0.0f, 0.0f, 1.0f, 0.0f};  // divided by w, or the direction for w = 0
    GLfloat spotDirection[3] = {0.0f, 0.0f, -1.0f};         // eye coordinates
    GLfloat spotExponent = 0.0f;
    GLfloat spotCutoff = 180.0f;
    GLfloat constantAttenuation = 1.0f;
    GLfloat linearAttenuation = 0.0f;
    GLfloat quadraticAttenuation = 0.0f;
    MUINT8 directional = 1;
};

// What glPushAttrib(GL_LIGHTING_BIT) saves: every field before the dirty word.
struct LightingRecord {
    LightingRecord();

    GLenum colorMaterialFace = glenum::FRONT_AND_BACK;
    GLenum colorMaterialMode = glenum::AMBIENT_AND_DIFFUSE;
    MUINT8 colorMaterialEnabled = 0;
    GLenum routedFace = glenum::FRONT_AND_BACK;
    GLenum routedMode = glenum::AMBIENT_AND_DIFFUSE;
    MUINT8 routed = 0;                // the vertex path feeds a material colour itself
    GLfloat* routedTarget = nullptr;  // the colour it feeds while routed
    MaterialRecord front;
    MaterialRecord back;
    GLfloat modelAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    MUINT8 localViewer = 0;
    MUINT8 twoSide = 0;
    GLenum colorControl = glenum::SINGLE_COLOR;
    LightRecord lights[kLights];
    MUINT8 lightingEnabled = 0;
    GLenum shadeModel = glenum::SMOOTH;
};

// Dirty bits of the group.
enum : MUINT32 {
    kLightingDirtyEnable = 0x1,
    kLightingDirtyColorMaterial = 0x2,
    kLightingDirtyModelAmbient = 0x4,
    kLightingDirtyModel = 0x8,  // local viewer, two side, colour control
    kLightingDirtyMaterial = 0x10,
    kLightingDirtyShadeModel = 0x20,
    kLightingDirtyLight0 = 0x40,  // << light
};

class LightingState : public SavedGroup<LightingRecord> {
public:
    LightingState(GLErrorRecord* poErrors, GLAttribSink* poSink, TransformState* poTransform);

    // While colour material is on: the current colour into the tracked material.
    void ApplyColorMaterial();
    // glColorMaterial (after the old setting was applied); false for bad enums.
    bool SetColorMaterial(GLenum eFace, GLenum eMode);

    void SetLightf(GLenum eLight, GLenum ePname, GLfloat fParam);
    void SetLightfv(GLenum eLight, GLenum ePname, const GLfloat* pfParams);
    void SetLighti(GLenum eLight, GLenum ePname, GLint iParam);
    void SetLightiv(GLenum eLight, GLenum ePname, const GLint* piParams);
    // Whether a value changed.
    bool SetLightModelf(GLenum ePname, GLfloat fParam);
    bool SetLightModelfv(GLenum ePname, const GLfloat* pfParams);
    bool SetLightModeli(GLenum ePname, GLint iParam);
    bool SetLightModeliv(GLenum ePname, const GLint* piParams);
    void SetMaterialf(GLenum eFace, GLenum ePname, GLfloat fParam);
    void SetMaterialfv(GLenum eFace, GLenum ePname, const GLfloat* pfParams);
    void SetMateriali(GLenum eFace, GLenum ePname, GLint iParam);
    void SetMaterialiv(GLenum eFace, GLenum ePname, const GLint* piParams);
    // Whether the mode changed (bad enums: GL_INVALID_ENUM, false).
    bool SetShadeModel(GLenum eMode);

    void SetLightEnabled(MUINT32 uiLight, MUINT8 ucFlag) {
        UseLight(uiLight);
        lights[uiLight].enabled = ucFlag;
        m_uiDirty |= kLightingDirtyLight0 << uiLight;
    }
    void SetLightingEnabled(MUINT8 ucFlag) {
        lightingEnabled = ucFlag;
        m_uiDirty |= kLightingDirtyEnable;
    }
    // glEnable/glDisable(GL_COLOR_MATERIAL): the current colour applied first.
    void SetColorMaterialEnabled(MUINT8 ucFlag);

    // glPushAttrib(GL_LIGHTING_BIT): the record, but of the lights only
    // those below the used mark (the others hold their initial values).
    void Save();
    // glPopAttrib(GL_LIGHTING_BIT): the record back, the lights first used
    // since the save at their initial values, everything dirty.
    void RestoreAttributes();

    MUINT32 m_uiDirty = ~0u;
    GLErrorRecord* m_poErrors;
    GLAttribSink* m_poSink;
    TransformState* m_poTransform;

private:
    // Lights from this one up hold their initial values: no command ever
    // set them (light 0's initial values are its own, so it is always saved).
    MUINT32 m_uiUsedLights = 1;
    MUINT32 m_auiSavedLights[kAttribStackDepth] = {};
    void UseLight(MUINT32 uiLight) {
        if (uiLight >= m_uiUsedLights) m_uiUsedLights = uiLight + 1;
    }

    template <class T>
    void SetLight(GLenum eLight, GLenum ePname, const T* pParams, bool bVector);
    template <class T>
    bool SetLightModel(GLenum ePname, const T* pParams, bool bVector);
    template <class T>
    void SetMaterial(GLenum eFace, GLenum ePname, const T* pParams, bool bVector);
    // One material's checks and store; false (nothing stored) when refused.
    template <class T>
    bool CheckMaterial(GLenum ePname, const T* pParams, bool bVector);
    template <class T>
    void StoreMaterial(MaterialRecord& oMaterial, GLenum ePname, const T* pParams);
};
