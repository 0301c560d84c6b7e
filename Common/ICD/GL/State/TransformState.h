// TransformState: the matrix mode, the matrix stacks, the six user clip
// planes with their enables and the two normal-processing switches. The
// matrix commands of GLApiExec change it; the hardware emission, the
// raster-position transform and the state queries read it. Clip planes are
// kept in eye coordinates, transformed when they are given.
#pragma once

#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/GL/swtnl/GLMatrix4.h"
#include "Common/ICD/GL/swtnl/SwVertexStream.h"
#include "Common/ICD/GL/State/GLSaveStack.h"

class TextureState;

// A stack of at most 32 matrices (the bottom one included) in a fixed,
// 64-byte aligned store; the stream's current element is the top.
class GLMatrixStack {
public:
    static constexpr MUINT32 kCapacity = 32;
    static constexpr MUINT32 kMatrixBytes = 64;

    // The store with one identity matrix on it.
    bool Allocate();
    GLMatrix4* Top() const { return reinterpret_cast<GLMatrix4*>(m_oStore.cursor); }
    MUINT32 Depth() const { return static_cast<MUINT32>((m_oStore.cursor - m_oStore.base) / kMatrixBytes) + 1; }
    // The top copied one place up; false (nothing changed) when the store is full.
    bool Push();
    // The entry below becomes the top; false when only the bottom entry is left.
    bool Pop();

private:
    SwVertexStream m_oStore;
};
static_assert(GLMatrixStack::kMatrixBytes == sizeof(GLMatrix4));
static_assert(GLMatrixStack::kCapacity * GLMatrixStack::kMatrixBytes == 2048);

constexpr MUINT32 kTextureUnits = 20;
constexpr MUINT32 kProgramMatrices = 8;
constexpr MUINT32 kClipPlanes = 6;

// Transform dirty bits (both dirty words of the group).
enum : MUINT32 {
    kTransformModelView = 0x1,
    kTransformProjection = 0x2,
    kTransformTexture0 = 0x4,  // << unit
    kTransformClipPlanes = 0x400000,
    kTransformNormalize = 0x800000,
    kTransformRescaleNormal = 0x1000000,
    kTransformPrivate = 0x4000000,
    kTransformAll = 0xFBFFFFFF,  // every matrix and switch but the private stack
};

// What glPushAttrib(GL_TRANSFORM_BIT) saves.
struct TransformRecord {
    GLenum matrixMode = glenum::MODELVIEW;
    MUINT8 normalize = 0;
    MUINT8 rescaleNormal = 0;
    GLfloat clipPlanes[kClipPlanes][4] = {};
    MUINT8 clipPlaneEnabled[kClipPlanes] = {};
};

class TransformState : public SavedGroup<TransformRecord> {
public:
    TransformState(GLErrorRecord* poErrors, TextureState* poTexture);

    // Every stack has its store.
    bool Allocated() const { return m_bStoresAllocated && SavedGroup::Allocated(); }

    // The stack of a matrix mode (GL_TEXTURE: the active unit's), or null.
    GLMatrixStack* GetMatrixStack(GLenum eMode);
    void SetMatrixMode(GLenum eMode);
    MUINT32 CurrentMatrixDirtyBit() const;
    GLMatrix4& CurrentMatrix() { return *m_poCurrentStack->Top(); }
    // The dirty bit of the current mode in both words.
    void NoteCurrentMatrixChange() { MarkBoth(CurrentMatrixDirtyBit()); }

    void PushMatrix();
    void PopMatrix();
    void LoadIdentity();
    void Ortho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f);
    void Frustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f);
    void Rotatef(GLfloat fAngle, GLfloat x, GLfloat y, GLfloat z);
    void Rotated(GLdouble dAngle, GLdouble x, GLdouble y, GLdouble z);
    void SetClipPlane(GLenum ePlane, const GLdouble* pdEquation);

    void SetClipPlaneEnabled(GLenum ePlane, MUINT8 ucFlag);
    void SetNormalize(MUINT8 ucFlag);
    void SetRescaleNormal(MUINT8 ucFlag);

    // glPopAttrib(GL_TRANSFORM_BIT): the record back, the restored mode selected again.
    void RestoreAttributes();

    void MarkBoth(MUINT32 uiBits) {
        m_uiDirty |= uiBits;
        m_uiRasterDirty |= uiBits;
    }

    GLMatrixStack m_oModelView;
    GLMatrixStack m_oProjection;
    GLMatrixStack m_oPrivate;
    GLMatrixStack m_aoTexture[kTextureUnits];
    GLMatrixStack m_aoProgram[kProgramMatrices];
    GLMatrixStack* m_poCurrentStack;
    MUINT32 m_uiDirty = kTransformAll;
    MUINT32 m_uiRasterDirty = 0;
    GLErrorRecord* m_poErrors;
    TextureState* m_poTexture;

private:
    // current := current x m, then the change noted.
    void MultiplyCurrent(const GLMatrix4& m);

    bool m_bStoresAllocated = false;
};
