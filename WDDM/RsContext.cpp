/*
 * Stores transforms and render states and records changes to them: a dirty bit per transform, a
 * running count for states.
 */
#include "WDDM/RsContext.h"

RsContext::RsContext() {
    for (Mat4f& oMatrix : m_aoTransforms) oMatrix.SetZero();
}

void RsContext::SetTransform(MUINT32 uiIndex, const Mat4f& oMatrix) {
    if (uiIndex >= kTransforms) return;
    m_aoTransforms[uiIndex] = oMatrix;
    // Index 3 sets bit 3 (0x8), even when the matrix is unchanged.
    m_uiTransformDirty |= 1u << uiIndex;
}

void RsContext::SetRenderState(MUINT32 uiState, MUINT32 uiValue) {
    // Out-of-range, locked or unchanged states return before the write count moves.
    if (uiState >= kRenderStates || m_aucLocked[uiState] || m_auiRenderStates[uiState] == uiValue) return;
    m_auiRenderStates[uiState] = uiValue;
    m_uiRenderStateWrites += 1;
}

void RsContext::LockRenderState(MUINT32 uiState, bool bLocked) {
    // The stored value stays; only later SetRenderState calls are dropped.
    if (uiState < kRenderStates) m_aucLocked[uiState] = bLocked ? 1 : 0;
}
