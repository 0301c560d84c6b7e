// The current-attribute block of a context: the current value of every vertex
// attribute between vertices and the current raster position, with the
// glPushAttrib(GL_CURRENT_BIT) stack. The immediate-mode attribute sink owns
// it and its setters write it; the vertex paths read it when they build a
// vertex, the raster-position operations and the lighting state read it too.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "Common/ICD/GL/State/GLSaveStack.h"
#include "core/runtime/MTypes.h"

class GLContext;
struct GLErrorRecord;

constexpr MUINT32 kSinkTextureUnits = 8;
constexpr MUINT32 kGenericAttributes = 15;  // generic attributes 1 to 15

// The saved part of the block: 156 32-bit words, the attributes first.
struct CurrentAttribRecord {
    CurrentAttribRecord();

    GLfloat color[4];                        // R G B A
    GLfloat secondaryColor[4];               // R G B A
    MINT32  colorIndex;
    GLfloat normal[3];
    GLfloat texCoords[kSinkTextureUnits][4];  // s t r q of units 0 to 7
    MUINT32 edgeFlag;                        // the GLboolean given, in a 32-bit slot
    GLfloat fogCoord;
    GLfloat generic[kGenericAttributes][4];  // x y z w of attributes 1 to 15
    GLfloat rasterPosition[4];
    GLfloat rasterColor[4];
    GLfloat rasterSecondaryColor[4];
    MINT32  rasterIndex;
    MUINT32 rasterValid;
    GLfloat rasterTexCoords[kSinkTextureUnits][4];
    GLfloat rasterEyePoint[4];
};
static_assert(sizeof(CurrentAttribRecord) == 156 * 4, "the block's push and pop save 156 words");
static_assert(offsetof(CurrentAttribRecord, secondaryColor) == 4 * 4 && offsetof(CurrentAttribRecord, normal) == 9 * 4 &&
              offsetof(CurrentAttribRecord, texCoords) == 12 * 4 && offsetof(CurrentAttribRecord, edgeFlag) == 44 * 4 &&
              offsetof(CurrentAttribRecord, fogCoord) == 45 * 4 && offsetof(CurrentAttribRecord, generic) == 46 * 4 &&
              offsetof(CurrentAttribRecord, rasterPosition) == 106 * 4,
              "the attributes lead the block in this order");

// The block with its stack of 16 saved records (the attribute-stack
// commands decide whether a push or pop is accepted), the context's error
// record and the context.
class CurrentAttribStack : public SavedGroup<CurrentAttribRecord> {
public:
    explicit CurrentAttribStack(GLErrorRecord* poErrors) : SavedGroup(CurrentAttribRecord{}), m_poErrors(poErrors) {}

    void Push() { Save(); }
    void Pop() { Restore(); }
    void SetContext(GLContext* poContext) { m_poContext = poContext; }
    GLContext* Context() const { return m_poContext; }
    GLErrorRecord* Errors() const { return m_poErrors; }

private:
    GLErrorRecord* m_poErrors;
    GLContext*     m_poContext = nullptr;
};
