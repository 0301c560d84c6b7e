// GLAttribSink: the immediate-mode attribute sink of a context. Its table is
// what the attribute entry points call while the context is current outside
// of a display-list compile. It keeps the current-attribute block, which
// glPushAttrib(GL_CURRENT_BIT) saves and the lighting state reads. Until
// immediate mode is built its handlers ignore the attributes; the block, the
// revalidation flag and Revalidate are the parts the context and the draw
// fronts use.
#pragma once

#include "Common/ICD/GL/Immediate/AttributeSinkTable.h"
#include "Common/ICD/GL/State/GLSaveStack.h"

class GLApiExec;
class GlDeviceAggregate;
struct GLErrorRecord;
struct GLCurrentRecord;

constexpr MUINT32 kSinkTextureUnits = 8;
constexpr MUINT32 kGenericAttributes = 15;

// The current attributes and the raster position.
struct CurrentAttribRecord {
    CurrentAttribRecord();

    GLfloat color[4];  // the first four floats: the current colour
    GLfloat secondaryColor[4];
    MINT32  colorIndex;
    GLfloat normal[3];
    GLfloat texCoords[kSinkTextureUnits][4];
    MUINT32 edgeFlag;  // the GLboolean given, in a 32-bit slot
    GLfloat fogCoord;
    GLfloat generic[kGenericAttributes][4];  // attributes 1 to 15
    GLfloat rasterPosition[4];
    GLfloat rasterColor[4];
    MINT32  rasterIndex;
    MUINT32 rasterValid;
    GLfloat rasterTexCoords[kSinkTextureUnits][4];
    GLfloat rasterEyePoint[4];
};

// The block with its glPushAttrib stack.
class CurrentAttribStack : public SavedGroup<CurrentAttribRecord> {
public:
    CurrentAttribStack() : SavedGroup(CurrentAttribRecord{}) {}
    void Push() { Save(); }
    void Pop() { Restore(); }
};

class GLAttribSink : public AttributeSinkTable {
public:
    explicit GLAttribSink(GLApiExec* poExec);

    template <class... A>
    void Handle(A...) {}

    // At context initialisation: the device slot and the record.
    void AttachDevice(GlDeviceAggregate** ppoDevice, GLCurrentRecord* poRecord) {
        m_ppoDevice = ppoDevice;
        m_poRecord = poRecord;
    }
    void SetSoftwareVertexPath(void* pvPath) { m_pvSoftwarePath = pvPath; }
    // Re-installs the vertex emit entry of the selected vertex path and
    // resets the per-unit texture-coordinate selectors.
    void Revalidate();

    CurrentAttribRecord* CurrentAttributes() { return &m_oCurrent; }

    CurrentAttribStack  m_oCurrent;
    GLApiExec*          m_poExec;
    GlDeviceAggregate** m_ppoDevice = nullptr;
    GLCurrentRecord*    m_poRecord = nullptr;
    void*               m_pvSoftwarePath = nullptr;
    // Set whenever a vertex path is selected; the hardware front revalidates
    // the sink once and clears it.
    MUINT8 m_ucRevalidate = 0;
};

// A table whose every handler records GL_INVALID_OPERATION (unless an error
// is pending): the context's table for the modes that refuse attributes.
class InvalidOperationAttribSink : public AttributeSinkTable {
public:
    explicit InvalidOperationAttribSink(GLErrorRecord* poErrors) : m_poErrors(poErrors) {
        Clear();
        FillSinkEntries<InvalidOperationAttribSink>(*this);
    }
    template <class... A>
    void Handle(A...) {
        Refuse();
    }

    GLErrorRecord* m_poErrors;

private:
    void Refuse();
};
