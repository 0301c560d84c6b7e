// The one factory of texture-path reads: samples, constant-store loads and
// loads of indexed integer halves all end in a sample node made here.
#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/CodeGenHwInstr.h"

namespace {

// The descriptor word of an input register number; numbers beyond the
// table have none.
MUINT32 InputDescriptor(const CodeGenContext& ctx, MUINT32 a) {
    return a < 2 * 32 ? ctx.m_auiDeclTable[a >> 1][a & 1] : 0;
}

}  // namespace

void CodeGenContext::EmitSampleNode(const CodeGenInstr& rec, MUINT32 d, MUINT32 uiBias, MUINT32 uiProjected,
                                    MUINT32 uiExplicitLod, MUINT32 uiGradients, MUINT32 uiSecondFetch, MUINT32 k) {
    CodeGenSampleInstr* n = NewNode<CodeGenSampleInstr>();
    if (n == nullptr) return;
    n->m_usSampleFlags =
        static_cast<MUINT16>((uiProjected & 1) | ((uiBias & 1) << 1) | ((uiGradients & 1) << 2) |
                             ((uiExplicitLod & 1) << 3) | ((uiSecondFetch & 1) << 4) | ((k & 0x3FF) << 5));
    n->m_uiResource = (rec.m_auiSrc[1] & ~kOperandFields) | kBothLanes;
    n->m_uiDest = ((d + 2 * k) & 0xFFFF) | kBothLanes;
    n->m_uiCoord0 = rec.m_auiSrc[0];
    n->m_uiCoord1 = (rec.m_auiSrc[0] & 0xFFFF0000u) | ((rec.m_auiSrc[0] + 1) & 0xFFFF);
    AppendNode(n);

    // The unit's binding: the last record naming the unit's slot.
    for (const CgSamplerBinding& b : m_vSamplerBindings) {
        if (b.m_uiSlot != (n->m_uiResource & 0xFFFF)) continue;
        n->m_auiResourceInfo[0] = b.m_uiSlot;
        for (MUINT32 i = 0; i < 3; ++i) n->m_auiResourceInfo[i + 1] = b.m_auiWords[i];
    }
    // An address in an input register: its declaration and descriptors.
    if ((n->m_uiCoord0 & 0x10000000u) != 0) {
        const MUINT32 a = n->m_uiCoord0 & 0x3FFF;
        const MUINT32 a2 = n->m_uiCoord1 & 0x3FFF;
        for (const CgDeclRecord& r : m_vType10Decls) {
            if (r.m_uiRegister == a >> 1) {
                n->m_auiCoordInfo[0] = r.m_uiRegister;
                n->m_auiCoordInfo[1] = r.m_auiReaderWords[0];
                n->m_auiCoordInfo[2] = r.m_auiReaderWords[1];
                n->m_auiCoordInfo[3] = r.m_uiFields;
            }
            n->m_uiDescriptor0 = InputDescriptor(*this, a);
            n->m_uiDescriptor1 = InputDescriptor(*this, a2);
        }
    }
    n->Release();
}
