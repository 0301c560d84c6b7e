// A shader-model-4.0 program over instruction records its caller owns, for
// driving the code generator's scans from hand-made lists: the program
// normally owns and frees its records, so the view hands them back before
// the program is destroyed.
#pragma once

#include "shader/sw/Sm4Program.h"

namespace shaderunit {

class BorrowedProgram {
public:
    BorrowedProgram(Sm4Instruction** ppList, MUINT32 uiCount) {
        m_oProgram.m_ppInstructions = ppList;
        m_oProgram.m_uiCount = uiCount;
    }
    ~BorrowedProgram() {
        m_oProgram.m_ppInstructions = nullptr;
        m_oProgram.m_uiCount = 0;
    }
    BorrowedProgram(const BorrowedProgram&) = delete;
    BorrowedProgram& operator=(const BorrowedProgram&) = delete;
    const Sm4Program& Program() const { return m_oProgram; }

private:
    Sm4Program m_oProgram;
};

}  // namespace shaderunit
