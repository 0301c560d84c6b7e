// The render context as the GL context drives it at attach and teardown: its
// transform group and its numbered render states. Each setter stores the
// value and counts the call; drawing with the state comes with the render
// context itself.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MathMatrix.h"
#include "core/runtime/MTypes.h"

class GlRenderContext : public MObject {
public:
    static constexpr MUINT32 kRenderStates = 256;
    static constexpr MUINT32 kTransforms = 8;

    GlRenderContext();

    // Stores the matrix in the transform group and marks it dirty.
    void SetTransform(MUINT32 uiIndex, const Mat4f& oMatrix);
    // Sets a render state (below 256); skipped when it is locked or unchanged.
    void SetRenderState(MUINT32 uiState, MUINT32 uiValue);
    void LockRenderState(MUINT32 uiState, bool bLocked);

    const Mat4f& Transform(MUINT32 uiIndex) const { return m_aoTransforms[uiIndex]; }
    MUINT32 RenderState(MUINT32 uiState) const { return m_auiRenderStates[uiState]; }
    MUINT32 TransformDirty() const { return m_uiTransformDirty; }
    // Calls that changed a render state.
    MUINT32 RenderStateWrites() const { return m_uiRenderStateWrites; }

private:
    Mat4f m_aoTransforms[kTransforms];
    MUINT32 m_uiTransformDirty = 0;
    MUINT32 m_auiRenderStates[kRenderStates] = {};
    MUINT8 m_aucLocked[kRenderStates] = {};
    MUINT32 m_uiRenderStateWrites = 0;
};
