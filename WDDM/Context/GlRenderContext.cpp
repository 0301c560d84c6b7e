/*
 * Keeps a table of matrices and a table of numbered values, ignores writes with an out-of-range
 * index, and records which matrices were set and how many value writes took effect.
 */
#include "WDDM/Context/GlRenderContext.h"

GlRenderContext::GlRenderContext() {
    for (Mat4f& oMatrix : m_aoTransforms) oMatrix.SetZero();
}

void GlRenderContext::SetTransform(MUINT32 uiIndex, const Mat4f& oMatrix) {
    if (uiIndex >= kTransforms) return;
    m_aoTransforms[uiIndex] = oMatrix;
    // Index 3 ORs in 8; storing an equal matrix marks it too.
    m_uiTransformDirty |= 1u << uiIndex;
}

void GlRenderContext::SetRenderState(MUINT32 uiState, MUINT32 uiValue) {
    if (uiState >= kRenderStates || m_aucLocked[uiState] || m_auiRenderStates[uiState] == uiValue) return;
    m_auiRenderStates[uiState] = uiValue;
    m_uiRenderStateWrites += 1;
}

void GlRenderContext::LockRenderState(MUINT32 uiState, bool bLocked) {
    if (uiState < kRenderStates) m_aucLocked[uiState] = bLocked ? 1 : 0;
}
