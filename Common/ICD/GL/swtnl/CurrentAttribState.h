// The current-attribute block of a context: the current value of every vertex
// attribute between vertices and the current raster position, with the
// glPushAttrib(GL_CURRENT_BIT) stack of 16 saved blocks. The immediate-mode
// attribute sink owns it and its setters write it; the vertex paths read the
// attributes, the pixel rectangle operations and the state queries the
// raster position.
//
// The raster position is computed here in software: glRasterPos through the
// cached model-view-projection matrix, the clip test and the viewport, with
// lighting and texture-coordinate generation of the one vertex; glWindowPos
// directly in window coordinates.
#pragma once

#include <cstddef>

#include "Common/ICD/GL/API/GLTypes.h"
#include "Common/ICD/GL/State/GLSaveStack.h"
#include "Common/ICD/GL/swtnl/GLMatrix4.h"
#include "core/runtime/MTypes.h"

class GLApiExec;
class GLContext;

constexpr MUINT32 kSinkTextureUnits = 8;
constexpr MUINT32 kGenericAttributes = 15;  // generic attributes 1 to 15

// The saved part of the block: 156 32-bit words, the attributes first.
struct CurrentAttribRecord {
    CurrentAttribRecord();

    GLfloat color[4];           // R G B A
    GLfloat secondaryColor[4];  // R G B A
    MINT32 colorIndex;
    GLfloat normal[3];
    GLfloat texCoords[kSinkTextureUnits][4];  // s t r q of units 0 to 7
    MUINT32 edgeFlag;                         // the GLboolean given, in a 32-bit slot
    GLfloat fogCoord;
    GLfloat generic[kGenericAttributes][4];  // x y z w of attributes 1 to 15
    GLfloat rasterPosition[4];               // window x, y, z and 1
    GLfloat rasterDistance;                  // stored by glWindowPos
    GLfloat rasterColor[4];
    GLfloat rasterSecondaryColor[4];
    MINT32 rasterIndex;
    GLfloat rasterTexCoords[kSinkTextureUnits][4];
    GLfloat rasterFogCoord;  // the current fog coordinate at the last glRasterPos
    MUINT32 rasterValid;
    GLfloat rasterClipZ;  // clip-space z and w of the raster position
    GLfloat rasterClipW;
};
static_assert(sizeof(CurrentAttribRecord) == 156 * 4, "the block's push and pop save 156 words");
static_assert(offsetof(CurrentAttribRecord, secondaryColor) == 4 * 4 &&
                  offsetof(CurrentAttribRecord, normal) == 9 * 4 &&
                  offsetof(CurrentAttribRecord, texCoords) == 12 * 4 &&
                  offsetof(CurrentAttribRecord, edgeFlag) == 44 * 4 &&
                  offsetof(CurrentAttribRecord, fogCoord) == 45 * 4 &&
                  offsetof(CurrentAttribRecord, generic) == 46 * 4 &&
                  offsetof(CurrentAttribRecord, rasterPosition) == 106 * 4 &&
                  offsetof(CurrentAttribRecord, rasterColor) == 111 * 4 &&
                  offsetof(CurrentAttribRecord, rasterTexCoords) == 120 * 4 &&
                  offsetof(CurrentAttribRecord, rasterValid) == 153 * 4,
              "the attributes lead the block, the raster position follows in this order");

class CurrentAttribState : public SavedGroup<CurrentAttribRecord> {
public:
    // Defaults, the 16 saved blocks allocated (Allocated() tells; the
    // context is not made without them), the cached matrices identity.
    explicit CurrentAttribState(GLApiExec* poExec);

    // glPushAttrib/glPopAttrib(GL_CURRENT_BIT): the attribute-stack commands
    // keep the depth within the stack.
    void Push() { Save(); }
    void Pop() { Restore(); }
    void SetContext(GLContext* poContext) { m_poContext = poContext; }
    GLContext* Context() const { return m_poContext; }

    // The cached model-view and model-view-projection matrices from the
    // stacks; the transform group's raster change word cleared.
    void UpdateCachedMatrices();
    // glRasterPos: p in object coordinates (x, y, z, w).
    void TransformRasterPos(const GLfloat* p);
    // glWindowPos: x, y, z in window coordinates (z through the depth range).
    void SetWindowRasterPos(const GLfloat* p);
    // The eye distance of the last glRasterPos, with its model-view matrix.
    GLfloat ComputeEyeDistance() const;
    // GL_CURRENT_RASTER_DISTANCE: the stored distance after glWindowPos,
    // the eye distance after glRasterPos.
    GLfloat RasterDistance() const { return m_ucWindowDistance ? rasterDistance : ComputeEyeDistance(); }

    const GLMatrix4& CachedModelView() const { return m_oModelView; }
    const GLVec4& ObjectRasterPosition() const { return m_oObjectPosition; }

private:
    GLApiExec* m_poExec;
    GLContext* m_poContext = nullptr;
    GLMatrix4 m_oModelView;
    GLMatrix4 m_oModelViewProjection;
    GLVec4 m_oObjectPosition = {0.0f, 0.0f, 0.0f, 1.0f};
    MUINT8 m_ucWindowDistance = 0;  // the last position was a window position
};

// The last raster-position call on the calling thread: 'T' or 'W' and the
// four floats it received (what the commands hand on, for checks).
struct RasterPosNote {
    char routine = 0;
    GLfloat point[4] = {};
};
RasterPosNote& ThreadRasterPosNote();
