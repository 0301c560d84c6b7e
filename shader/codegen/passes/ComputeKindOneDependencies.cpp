// The kind-1 (sample) instructions numbered, with the dependency rows of
// every instruction on them.
#include "shader/codegen/passes/GroupPassSupport.h"

using namespace pfw;
using namespace grouppass;

MUINT32 ComputeKindOneDependencies(PassContext& P) {
    const MUINT32 n = P.m_passForm.Size();
    MUINT32 counter = 0;
    for (MUINT32 i = 0; i < n; ++i) {
        IrInstr& I = P.m_passForm[i];
        if (I.m_uiKind != kIrSample) continue;
        const MUINT32 j = I.m_usPartner;
        const OperandWord dj = j < n ? P.m_passForm[j].m_uiDest : kEmptyOperand;
        if (I.m_uiPairing != 0 || OperandKindOf(dj) == kKindNone || OperandLaneBits(dj) == 0) {
            I.m_uiKindOneNumber = counter;
            if (j < n) P.m_passForm[j].m_uiKindOneNumber = counter;
            ++counter;
        }
    }
    const MUINT32 W = n == 0 ? 0 : (counter + 31) / 32;
    P.m_uiRowLength = W;
    P.m_vDependencyMatrix.Clear();
    if (!P.m_vDependencyMatrix.Assign(W * n, 0)) return 0;
    if (W == 0) return 1;
    MUINT32* m = P.m_vDependencyMatrix.begin();
    for (MUINT32 i = 0; i < n; ++i) {
        const IrInstr& I = P.m_passForm[i];
        MUINT32* row = m + i * W;
        const MUINT32 c = I.OperandCount();
        for (MUINT32 k = 0; k < c; ++k) {
            const OperandEntry& e = I.m_operands.Entry(k);
            for (MUINT16 d : {e.m_usLink0, e.m_usLink1}) {
                if (d == 0xFFFF || d >= n) continue;  // (a lane-1 link equal to the lane-0 link adds nothing)
                const IrInstr& D = P.m_passForm[d];
                if (D.m_uiKind == kIrSample) {
                    // A number from outside this run lies past the rows: it names nothing here.
                    if (D.m_uiKindOneNumber < W * 32) row[D.m_uiKindOneNumber / 32] |= 1u << (D.m_uiKindOneNumber % 32);
                } else if (d != i) {
                    const MUINT32* src = m + static_cast<MUINT32>(d) * W;
                    for (MUINT32 w = 0; w < W; ++w) row[w] |= src[w];
                }
            }
        }
    }
    return 1;
}
