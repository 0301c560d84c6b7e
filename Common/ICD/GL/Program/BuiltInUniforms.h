// The built-in state uniforms of shading-language programs (gl_ModelViewMatrix,
// gl_LightSource, gl_Fog ... and the two vendor uniforms of the built-in
// text) computed from a context's GL state and written into the program's
// constant images. The work goes by upload group: a group is written when
// forced or when its state counter moved since this program's last upload
// in this context (its stamp); the stamp then takes the counter.
#pragma once

#include "Common/ICD/GL/API/GLTypes.h"
#include "Common/ICD/GL/Program/ArbTrackedState.h"
#include "Common/ICD/GL/swtnl/GLMatrix4.h"

class GLApiExec;
class GLSLProgramObject;
class ProgramConstantPool;
struct FogRecord;
struct LightingRecord;
struct PointRecord;
struct TextureEnvRecord;
struct TransformRecord;
struct ViewportRecord;

// The GL state the built-ins read.
class BuiltInStateSource {
public:
    virtual const GLMatrix4& ModelView() = 0;
    virtual const GLMatrix4& Projection() = 0;
    virtual const GLMatrix4& TextureMatrix(MUINT32 uiUnit) = 0;  // units 0-7
    virtual const TransformRecord& Transform() = 0;              // the clip planes
    virtual const PointRecord& Point() = 0;
    virtual const ViewportRecord& Viewport() = 0;
    // The height of the current draw target (framebuffer object, else drawable).
    virtual MINT32 DrawHeight() = 0;
    // Whether that target is a framebuffer object.
    virtual bool DrawsIntoObject() = 0;
    virtual const LightingRecord& Lighting() = 0;
    virtual const TextureEnvRecord& TextureEnv(MUINT32 uiUnit) = 0;  // units 0-15
    virtual const FogRecord& Fog() = 0;
    virtual GLenum FrontFace() = 0;

protected:
    ~BuiltInStateSource() = default;
};

// The state of a context, read in place.
class ExecBuiltInState final : public BuiltInStateSource {
public:
    explicit ExecBuiltInState(GLApiExec& oExec) : m_oExec(oExec) {}
    const GLMatrix4& ModelView() override;
    const GLMatrix4& Projection() override;
    const GLMatrix4& TextureMatrix(MUINT32 uiUnit) override;
    const TransformRecord& Transform() override;
    const PointRecord& Point() override;
    const ViewportRecord& Viewport() override;
    MINT32 DrawHeight() override;
    bool DrawsIntoObject() override;
    const LightingRecord& Lighting() override;
    const TextureEnvRecord& TextureEnv(MUINT32 uiUnit) override;
    const FogRecord& Fog() override;
    GLenum FrontFace() override;

private:
    GLApiExec& m_oExec;
};

// Writes the program's built-ins of every group due (all of them when
// forced) and brings the stamps of those groups up to the counters. A
// program without built-ins leaves the stamps alone. Records are queued for
// the hardware when the record flag is set.
void UploadBuiltinUniforms(GLSLProgramObject& oProgram, BuiltInStateSource& oState, ProgramConstantPool* poPool,
                           MUINT32 (&auiStamps)[kUploadGroupCount], const MUINT32 (&auiCounters)[kUploadGroupCount],
                           MUINT32 uiRecord, MUINT32 uiForce);
