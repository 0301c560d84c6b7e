// r7v-run step of the shader code generator: a few instruction records
// lowered into hardware nodes (a MAD with a constant, a CMP, a reciprocal,
// a loop over an integer constant and a conditional on a boolean constant),
// the block tree walked into the pass form, and every record expanded into
// instruction words, printed decoded.
#include <cstdio>

#include "core/runtime/GlobalAllocator.h"
#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/CodeGenHwInstr.h"
#include "shader/codegen/PassForm.h"
#include "shader/hw/HwProgram.h"
#include "testbed/run/RunSteps.h"

namespace tb {
namespace {

// Packs an operand word: twice the register number in the low half, the swizzle from bit 16 up
// with two bits per lane. The default 0xE4 is x, y, z, w in order. Temp(4, 0x1B) gives 0x001B0008,
// which is r4.wzyx.
constexpr OperandWord Temp(MUINT32 n, MUINT32 swizzle = 0xE4) { return (swizzle << 16) | (2 * n); }
// Shares the low half with Temp, but bits 16 up hold a write mask with one bit per lane. Dest(5,
// 0x5) gives 0x0005000A, so only x and z of r5 are written.
constexpr OperandWord Dest(MUINT32 n, MUINT32 mask) { return (mask << 16) | (2 * n); }

// Fills the opcode, the first destination and three sources. Sources a caller leaves out are
// stored as 0, and the other members keep what the record's constructor gave them.
CodeGenInstr Record(MUINT32 op, OperandWord d, OperandWord s0, OperandWord s1 = 0, OperandWord s2 = 0) {
    CodeGenInstr r;
    r.m_uiOpcode = op;
    r.m_auiDest[0] = d;
    r.m_auiSrc[0] = s0;
    r.m_auiSrc[1] = s1;
    r.m_auiSrc[2] = s2;
    return r;
}

// The program: r1 = r2 * c3 + r4.wzyx; r6 = r1 >= 0 ? r2 : r4; r5.xz =
// 1 / r1.x; a loop of three iterations over integer constant i2 moving
// r5 into r6.xy; a conditional on boolean constant b3 moving r1 into r7.
bool Lower(CodeGenContext& ctx) {
    // The constant operand is written out because Temp has no room for a register kind. 0x20E40006
    // is Temp(3), 0x00E40006, with 0x20 added in the top byte; the low half 6 is again twice the
    // register number 3.
    CodeGenInstr mad = Record(4, Dest(1, 0xF), Temp(2), 0x20E40006, Temp(4, 0x1B));
    ctx.AppendTernaryB(mad);
    CodeGenInstr cmp = Record(88, Dest(6, 0xF), Temp(1), Temp(2), Temp(4));
    ctx.AppendTernaryB(cmp);
    CodeGenInstr rcp = Record(6, Dest(5, 0x5), Temp(1));
    ctx.EmitTempSequence2(rcp);

    // This has to be the first entry pushed, because RunCodeGen prints the loop count from entry
    // 0, value 0. The leading 3 of the four values is that count, and the entry carries register
    // 2, the one the loop block and its flow calls name.
    ctx.m_vVectorConsts.PushBack(CgVectorConst{2, 2, {3, 0, 1, 0}, 1, 0});
    ctx.SetOption(CodeGenContext::kOptionStaticLoops, 1);
    CodeGenLoopBlock* loop = CodeGenLoopBlock::Create();
    if (loop == nullptr) return false;
    loop->m_uiRegister = 2;
    // The order builds the nesting: the opening flow record and the loop node go into the
    // enclosing block, and after PushBlock the appends land inside the loop. PopBlock must come
    // before AppendFlowClose, or the closing record would end up in the body.
    ctx.AppendFlowOpen(2, 0, 0, loop);
    ctx.AppendNode(loop);
    ctx.PushBlock(loop);
    // Swizzle 0x08 is 00 00 10 00 in binary, so lane x reads x and lane y reads z. With mask 0x3
    // this moves r5.x and r5.z, the two lanes the reciprocal wrote, into r6.xy.
    CodeGenInstr mov = Record(1, Dest(6, 0x3), Temp(5, 0x08));
    ctx.AppendUnary(mov);
    ctx.AppendFlowStep(2);
    ctx.PopBlock();
    ctx.AppendFlowClose(2, 0, 0, loop);
    // Gives up the reference obtained from Create. The block is still reached later through the
    // tree, so the pointer must not be used here after this line.
    loop->Release();

    CodeGenCondBlock* cond = CodeGenCondBlock::Create();
    if (cond == nullptr) return false;
    cond->m_uiRegister = 3;
    // The identifier ties three places together: the block, AppendBoolBranch(3, 1) and
    // AppendBlockEnd(1) must all carry the same 1, while 3 is the boolean register.
    cond->m_iIdentifier = 1;
    ctx.AppendBoolBranch(3, 1);
    ctx.AppendNode(cond);
    ctx.PushBlock(cond);
    CodeGenInstr copy = Record(1, Dest(7, 0xF), Temp(1));
    ctx.AppendUnary(copy);
    ctx.PopBlock();
    ctx.AppendBlockEnd(1);
    cond->Release();
    // The append calls above are not checked one by one; the context's failure state answers for
    // all of them here.
    return !ctx.HasFailed();
}

void PrintOperand(const char* name, OperandWord w) {
    // An empty operand prints nothing, so a record shows only the operands it really has.
    if (IsEmptyOperand(w)) return;
    std::printf(" %s %X:%04X.%u", name, OperandKindOf(w), OperandRegister(w), OperandLanes(w));
}

const char* KindName(MUINT32 kind) {
    switch (kind) {
    case 0: return "instr";
    case 1: return "sample";
    case 4: return "copy";
    case 9: return "flow";
    case 10: return "unit-10";
    case 16: return "p1-copy";
    case 7: return "loop{";
    case 8: return "}loop";
    case 11: return "if{";
    case 13: return "}if";
    default: return "other";
    }
}

void PrintRecord(MUINT32 i, const IrInstr& I) {
    std::printf("   %3u  %-7s kind %2u", i, KindName(I.m_uiKind), I.m_uiKind);
    PrintOperand("dest", I.m_uiDest);
    for (MUINT32 k = 0; k < I.OperandCount(); ++k) PrintOperand("src", I.Operand(k));
    // The kind decides the type the node is cast to: 0, 4 and 10 are read as hardware
    // instructions, 9 as a flow instruction. Other kinds print no bracketed part, so their node is
    // not touched. The selector byte is split into its low five and top three bits: 0x25 prints as
    // 5.1.
    if (I.m_uiKind == 0 || I.m_uiKind == 4 || I.m_uiKind == 10) {
        const CodeGenHwInstr& n = *static_cast<const CodeGenHwInstr*>(I.m_pNode);
        std::printf("   [unit %u op %u/%u sel %u.%u]", n.Unit(), n.GetOpcode(), n.GetSecondaryOp(), n.m_ucSelector & 31,
                    n.m_ucSelector >> 5);
    } else if (I.m_uiKind == 9) {
        const CodeGenFlowInstr& f = *static_cast<const CodeGenFlowInstr*>(I.m_pNode);
        std::printf("   [flow op %u target %08X]", f.FlowOpcode(), f.m_uiTarget);
    }
    std::printf("\n");
}

// One word by the fields of its layout: an instruction word, or a flow word.
void PrintWord(MUINT64 w, bool flow) {
    // Cuts a field of the given width out of the word, starting at bit lo. The width must stay
    // below 64 for the shift to be defined, and the result is narrowed to 32 bits, the widest
    // field asked for. bits(60, 4) is the top hex digit.
    const auto bits = [w](int lo, int width) { return static_cast<MUINT32>((w >> lo) & ((1ull << width) - 1)); };
    if (flow) {
        std::printf("          %016llX  flow unit %u op %2u flags %02X bit40 %u low %08X\n",
                    static_cast<unsigned long long>(w), bits(60, 4), bits(54, 5), bits(32, 8), bits(40, 1),
                    bits(0, 32));
        return;
    }
    std::printf("          %016llX  unit %2u op %2u sel %2u.%u dest %3u rA %3u rB %3u rC %3u rD %3u flags %03X\n",
                static_cast<unsigned long long>(w), bits(60, 4), bits(53, 5), bits(0, 5), bits(5, 3), bits(8, 7),
                bits(29, 7), bits(22, 7), bits(15, 7), bits(46, 7), bits(36, 10));
}

}  // namespace

bool RunCodeGen() {
    // The allocator is held around the inner braces, so the context and the pass form are
    // destroyed before the matching Release.
    GlobalAllocator::Acquire();
    bool ok = false;
    {
        CodeGenContext ctx;
        if (Lower(ctx)) {
            PassContext P;
            P.m_pContext = &ctx;
            P.m_passForm.Reserve(1024);
            // The walk fills the pass form through P, so the context pointer must be set first. A
            // walk that returns 0 still has its record count printed, but its records are not
            // expanded.
            ok = ctx.FirstBlock()->Accept(P) != 0;
            std::printf("   pass form: %u records%s; the loop's count from integer constant i2: %u\n",
                        P.m_passForm.Size(), ok ? "" : " (the walk failed)", ctx.m_vVectorConsts[0].m_aiValues[0]);
            HwProgram* program = HwProgram::Create();
            ok = ok && program != nullptr;
            for (MUINT32 i = 0; ok && i < P.m_passForm.Size(); ++i) {
                const IrInstr& I = P.m_passForm[i];
                PrintRecord(i, I);
                // Loop and conditional brackets only mark structure: they are listed by
                // PrintRecord but produce no words, as do records without a node.
                const bool marker = I.m_uiKind == 7 || I.m_uiKind == 8 || I.m_uiKind == 11 || I.m_uiKind == 13;
                if (I.m_pNode == nullptr || marker) continue;
                // One record may add several words or none, so the count before Expand marks where
                // its own words begin. They are read through the program again afterwards and
                // printed even when Expand reports failure; the outer loop stops after that.
                const MUINT32 first = program->m_uiWordCount;
                ok = I.m_pNode->Expand(*program, I) != 0;
                for (MUINT32 w = first; w < program->m_uiWordCount; ++w)
                    PrintWord(program->m_pWords[w].m_ullBits, I.m_uiKind == 9);
            }
            // The program is created even after a failed walk, so it is destroyed on the way out
            // whatever ok says.
            if (program != nullptr) {
                std::printf("   expanded: %u words, program flags %02X\n", program->m_uiWordCount, program->m_ucFlags);
                HwProgram::Destroy(program);
            }
        }
    }
    GlobalAllocator::Release();
    return ok;
}

}  // namespace tb
