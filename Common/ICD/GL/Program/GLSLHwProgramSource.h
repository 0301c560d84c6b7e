// The GLSL program objects as draw-time validation reads them: the program
// active for each stage, its hardware programs (kept under the object's
// handle, created by the link and rebuilt when this context's binding saw
// an older link), and its queued constant updates.
#pragma once

#include "Common/ICD/GL/HwBackEnd/HwProgramSource.h"
#include "core/runtime/RecordArray.h"

class GLSLProgramObject;
class GLSLProgramState;
class ProgramHardwareLink;
struct ProgramBinding;

class GLSLHwProgramSource final : public HwProgramSource {
public:
    void Bind(GLSLProgramState* poState, ProgramHardwareLink* poLink) {
        m_poState = poState;
        m_poLink = poLink;
    }
    HwProgramObject* ActiveProgram(MUINT32 uiStage) override;
    void ClearPendingConstants() override;

private:
    // One stage's view of its active program object.
    class StageProgram final : public HwProgramObject {
    public:
        MUINT32 Handle() const override;
        bool HasVertexShader() const override;
        bool HasFragmentShader() const override;
        MUINT32 LinkStamp() const override;
        HwProgramBinding* GetHardwareProgram(MUINT32 uiStage) override;
        void Rebuild(MUINT32 eShaderType) override;
        void LinkHardwarePrograms() override;
        void UploadBuiltinUniforms(GLContext* poContext, MUINT32 uiA, MUINT32 uiB) override;
        HwConstantQueue& Constants(MUINT32 uiStage) override;
        const float* ConstantImage(MUINT32 uiStage, MUINT32* puiRegisters) override;

        GLSLHwProgramSource* source = nullptr;
        GLSLProgramObject* program = nullptr;

    private:
        ProgramBinding* Binding() const;
        HwProgramBinding m_aoHardware[2];
        HwConstantQueue m_aoQueues[2];
        RecordArray<HwConstantUpdate> m_aoUpdates[2];
        // A stage whose held runs could not grow sends instead the span of
        // its constant image the runs cover (the image holds their values).
        HwConstantUpdate m_aoSpan[2] = {};
        bool m_abSpan[2] = {};
    };

    GLSLProgramState* m_poState = nullptr;
    ProgramHardwareLink* m_poLink = nullptr;
    StageProgram m_aoStages[2];
};
