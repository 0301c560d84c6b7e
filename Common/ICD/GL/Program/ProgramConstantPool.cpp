/*
 * Serves runs of constant vectors from fixed-size blocks by advancing a position, and adds a block
 * only when the ones it has are used up.
 */
#include "Common/ICD/GL/Program/ProgramConstantPool.h"

#include <cstring>

ProgramConstantPool::ProgramConstantPool(GLErrorRecord* poErrors) : m_poErrors(poErrors) {}

ProgramConstantPool::~ProgramConstantPool() {
    for (MUINT32 i = 0; i < m_uiBlocks; ++i) g_poAllocator->Free(m_ppfBlocks[i]);
    if (m_ppfBlocks != nullptr) g_poAllocator->Free(m_ppfBlocks);
}

bool ProgramConstantPool::AddBlock() {
    if (g_poAllocator == nullptr) return false;
    if (m_uiBlocks == m_uiCapacity) {
        const MUINT32 uiCapacity = m_uiCapacity != 0 ? m_uiCapacity * 2 : 4;
        auto ppf = static_cast<float**>(g_poAllocator->Alloc(uiCapacity * sizeof(float*)));
        if (ppf == nullptr) return false;
        // Only the array of block pointers is copied (4, 8, 16 entries and so on). The blocks stay
        // where they are, so vectors already handed out remain valid.
        if (m_uiBlocks != 0) std::memcpy(ppf, m_ppfBlocks, m_uiBlocks * sizeof(float*));
        if (m_ppfBlocks != nullptr) g_poAllocator->Free(m_ppfBlocks);
        m_ppfBlocks = ppf;
        m_uiCapacity = uiCapacity;
    }
    auto pf = static_cast<float*>(g_poAllocator->Alloc(kBlockVectors * 4 * sizeof(float)));
    if (pf == nullptr) return false;
    m_ppfBlocks[m_uiBlocks++] = pf;
    return true;
}

float* ProgramConstantPool::AllocConstants(MUINT32 uiVectors) {
    if (uiVectors > kBlockVectors) return nullptr;
    if (m_uiBlocks == 0 && !AddBlock()) {
        if (m_poErrors != nullptr) m_poErrors->Record(glenum::OUT_OF_MEMORY);
        return nullptr;
    }
    // A run never spans two blocks: with 690 vectors used, a request for 20 starts the next block
    // and the last 10 stay unused until the pool is rewound. After a rewind the next block already
    // exists and is reused.
    if (m_uiUsed + uiVectors > kBlockVectors) {
        if (m_uiCurrentBlock + 1 == m_uiBlocks && !AddBlock()) {
            if (m_poErrors != nullptr) m_poErrors->Record(glenum::OUT_OF_MEMORY);
            return nullptr;
        }
        m_uiCurrentBlock += 1;
        m_uiUsed = 0;
    }
    float* pf = m_ppfBlocks[m_uiCurrentBlock] + m_uiUsed * 4;
    m_uiUsed += uiVectors;
    return pf;
}
