// What the program step of draw-time validation reads of the programmable
// pipeline: the program objects active for the vertex and fragment stages,
// each with the hardware program of a stage (found by the handle the
// program was created under, never by its GL name: GLSL and assembly
// program names overlap), its link stamp and its queues of constant updates.
#pragma once

#include "core/runtime/MTypes.h"

class GLContext;

// A queued constant update: registers start to start + count - 1 from the values.
struct HwConstantUpdate {
    MUINT32 start;
    MUINT32 count;
    const void* values;
    MUINT32 unused;
};

// A growable queue of updates, owned by its program object.
struct HwConstantQueue {
    HwConstantUpdate* updates = nullptr;
    MUINT32 count = 0;
};

// The hardware program of one stage of a program object and the link stamp it was built from.
struct HwProgramBinding {
    MUINT32 linkStamp = 0;
};

enum : MUINT32 { kHwVertexStage = 0, kHwFragmentStage = 1 };

// Several draw buffers are drawn one pass each, every pass over one colour
// target, which takes the pixel program's colour output 0. A program that
// writes gl_FragData has, beside its own pixel shader (draw buffer 0), one
// for each later draw buffer k whose colour output 0 is gl_FragData[k],
// created under the program's handle with k in bits 28-29 (GL handles stay
// far below; the shader store's own handles have bit 31 set).
constexpr MUINT32 kFragDataBuffers = 4;
constexpr MUINT32 FragDataPassHandle(MUINT32 uiHandle, MUINT32 uiBuffer) {
    return uiBuffer == 0 ? uiHandle : uiHandle | (uiBuffer & 3u) << 28;
}

class HwProgramObject {
public:
    // The handle under which the object's hardware programs were created.
    virtual MUINT32 Handle() const = 0;
    virtual bool HasVertexShader() const = 0;
    virtual bool HasFragmentShader() const = 0;
    virtual MUINT32 LinkStamp() const = 0;
    // The stage's hardware program, built on first use; null when there is none.
    virtual HwProgramBinding* GetHardwareProgram(MUINT32 uiStage) = 0;
    // Rebuilds the stage's hardware program (GL_VERTEX_SHADER or GL_FRAGMENT_SHADER).
    virtual void Rebuild(MUINT32 eShaderType) = 0;
    // Links the object's vertex and fragment hardware programs together.
    virtual void LinkHardwarePrograms() = 0;
    // Queues the built-in uniforms the object uses.
    virtual void UploadBuiltinUniforms(GLContext* poContext, MUINT32 uiA, MUINT32 uiB) = 0;
    // The pending vertex (stage 0) or pixel (stage 1) constant updates.
    virtual HwConstantQueue& Constants(MUINT32 uiStage) = 0;
    // The stage's current constant values, four floats a register, and their
    // register count; null when the object keeps none.
    virtual const float* ConstantImage(MUINT32 uiStage, MUINT32* puiRegisters) {
        (void)uiStage;
        *puiRegisters = 0;
        return nullptr;
    }

protected:
    ~HwProgramObject() = default;
};

class HwProgramSource {
public:
    // The object active for a stage, or null.
    virtual HwProgramObject* ActiveProgram(MUINT32 uiStage) = 0;
    // Both queues of the active objects are empty: the pending flags go.
    virtual void ClearPendingConstants() = 0;

protected:
    ~HwProgramSource() = default;
};
