// Definition links, one per lane of every operand, with the use and reader
// counts they imply.
#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/Passes.h"

using namespace pfw;

// The records in order, each operand linked to the nearest record before
// its own whose destination names its register (kind and number), which a
// table of the newest definition of each register answers; the counts the
// links imply do not depend on the order the records are taken in. Then the
// sample pairs, from the last record to the first.
MUINT32 LinkDefinitions(PassContext& P) {
    IndexList definers, counted;
    definers.Reserve(256);
    counted.Reserve(256);
    CgRegisterTable newest;
    const MUINT32 size = P.m_passForm.Size();
    if (size > 0x10000) return 0;
    for (MUINT32 i = 0; i < size; ++i) {
        definers.Clear();
        counted.Clear();
        IrInstr& I = P.m_passForm[i];
        const MUINT32 n = I.OperandCount();
        for (MUINT32 k = 0; k < n; ++k) {
            OperandEntry& e = I.m_operands.Entry(k);
            e.m_usLink0 = e.m_usLink1 = 0xFFFF;
            if (!IsRegisterKind(OperandKindOf(e.m_uiWord))) continue;
            const MUINT32 d = newest.Get(e.m_uiWord);
            if (d == CgRegisterTable::kNone) continue;
            if (!definers.PushBack(static_cast<MUINT16>(d))) return 0;
            IrInstr& D = P.m_passForm[d];
            if ((e.m_uiWord & kLane0) != 0) {
                e.m_usLink0 = static_cast<MUINT16>(d);
                ++D.m_usLane0Uses;
            }
            if ((e.m_uiWord & kLane1) != 0) {
                e.m_usLink1 = static_cast<MUINT16>(d);
                ++D.m_usLane1Uses;
            }
        }
        for (MUINT16 d : definers) {
            if (Contains(counted, d)) continue;
            IrInstr& D = P.m_passForm[d];
            if (++D.m_usReaderCount > 1) D.m_uiMultipleReaders = 1;
            if (!counted.PushBack(d)) return 0;
        }
        const OperandWord dest = P.m_passForm[i].m_uiDest;
        if (IsRegisterKind(OperandKindOf(dest)) && !newest.Set(dest, i)) return 0;
    }
    for (MUINT32 i = size; i-- > 0;) {
        IrInstr& I = P.m_passForm[i];
        if (I.m_uiKind == kIrSample && I.m_uiPairing != 0 && i + 1 < size &&
            P.m_passForm[i + 1].m_uiKind == kIrSample) {
            I.m_usPartner = static_cast<MUINT16>(i + 1);
            P.m_passForm[i + 1].m_usPartner = static_cast<MUINT16>(i);
        }
    }
    return 1;
}
