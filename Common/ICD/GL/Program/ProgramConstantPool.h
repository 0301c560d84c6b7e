// The pool of constant vectors from which a context's programs stage their
// constant uploads: blocks of 700 four-float vectors handed out by bumping a
// counter, rewound (not freed) once the hardware back end has sent them.
#pragma once

#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "core/runtime/GlobalAllocator.h"

class ProgramConstantPool {
public:
    static constexpr MUINT32 kBlockVectors = 700;

    explicit ProgramConstantPool(GLErrorRecord* poErrors = nullptr);
    ~ProgramConstantPool();
    ProgramConstantPool(const ProgramConstantPool&) = delete;
    ProgramConstantPool& operator=(const ProgramConstantPool&) = delete;

    // n consecutive vectors (n at most 700), or null with GL_OUT_OF_MEMORY
    // recorded when no block can be had.
    float* AllocConstants(MUINT32 uiVectors);
    // A constant update that found no memory for its queue: GL_OUT_OF_MEMORY
    // in the context's record, as for a block.
    void RecordNoMemory() {
        if (m_poErrors != nullptr) m_poErrors->Record(glenum::OUT_OF_MEMORY);
    }
    // Back to the start of the first block; the blocks stay for reuse.
    void Rewind() {
        m_uiCurrentBlock = 0;
        m_uiUsed = 0;
    }
    MUINT32 BlockCount() const { return m_uiBlocks; }
    MUINT32 CurrentBlock() const { return m_uiCurrentBlock; }
    MUINT32 Used() const { return m_uiUsed; }
    void SetErrorRecord(GLErrorRecord* poErrors) { m_poErrors = poErrors; }

private:
    bool AddBlock();

    GLErrorRecord* m_poErrors;
    float** m_ppfBlocks = nullptr;
    MUINT32 m_uiBlocks = 0;
    MUINT32 m_uiCapacity = 0;
    MUINT32 m_uiCurrentBlock = 0;
    MUINT32 m_uiUsed = 0;
};
