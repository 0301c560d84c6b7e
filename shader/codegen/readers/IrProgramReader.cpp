// The reader of the shader pipeline's intermediate form (vertex and pixel
// shader bytecode numbering): declarations, constant definitions and the
// input descriptors are filed into the context, flow control goes to the
// block builders and every other instruction to its builder unchanged.

#include "shader/codegen/TextureUnits.h"
#include "shader/codegen/TokenReader.h"
#include "shader/ir/ShaderIr.h"

namespace {

// ReadIrProgram walks the instructions once, in order, and turns each into work on the context.
// Declarations and constants only add or update records, flow opcodes go straight to their block
// builders, and the rest are converted by Generic into one shared CodeGenInstr and dispatched by
// opcode. ReaderPrologue runs before the first instruction and ReaderEpilogue after the last,
// followed by AddConstantDefaults once all definitions are filed. The first failure ends the read
// with MFALSE and leaves in the context whatever was already emitted.
enum IrOpcode : MUINT32 {
    kCall = 25,
    kCallNz = 26,
    kLoop = 27,
    kRet = 28,
    kEndLoop = 29,
    kLabel = 30,
    kDcl = 31,
    kRep = 38,
    kEndRep = 39,
    kIf = 40,
    kIfc = 41,
    kElse = 42,
    kEndIf = 43,
    kBreak = 44,
    kBreakC = 45,
    kDefB = 47,
    kDefI = 48,
    kDef = 81,
    kBreakP = 96,
    kEnd = 0xFFFF,
};
enum IrRegisterType : MUINT32 { kTypeInput = 1, kTypeOutput = 6, kTypeSampler = 10, kTypeMisc = 17 };

MUINT32 OptionByte(const TextureUnitKeyTable* pKeys) { return pKeys != nullptr ? pKeys->m_uiFlags & 0xFF : 0; }

// Replaces the two infinities by the largest finite float of the same sign. Other bit patterns,
// NaNs included, pass unchanged.
MUINT32 ClampFloat(MUINT32 b) { return b == 0x7F800000 ? 0x7F7FFFFF : b == 0xFF800000 ? 0xFF7FFFFF : b; }

// The builders of the generic path, by opcode (0 to 95).
using Builder = void (CodeGenContext::*)(CodeGenInstr&);
struct GenericRow {
    MUINT8 opcode;
    Builder builder;
};
// Several opcodes share a builder, such as 2 and 3, so the opcode is also carried in the record.
// Each opcode appears once, and the order of rows has no effect on the lookup.
const GenericRow kGeneric[] = {
    {1, &CodeGenContext::EmitMov},           {46, &CodeGenContext::EmitMov},
    {2, &CodeGenContext::EmitAdd},           {3, &CodeGenContext::EmitAdd},
    {4, &CodeGenContext::EmitMad},           {5, &CodeGenContext::EmitMul},
    {6, &CodeGenContext::EmitRcpSequence},   {7, &CodeGenContext::EmitRsq},
    {8, &CodeGenContext::EmitDp3},           {9, &CodeGenContext::EmitDp4},
    {10, &CodeGenContext::EmitReaderMinMax}, {11, &CodeGenContext::EmitReaderMinMax},
    {12, &CodeGenContext::EmitSlt},          {13, &CodeGenContext::EmitSge},
    {14, &CodeGenContext::EmitExp},          {78, &CodeGenContext::EmitExp},
    {15, &CodeGenContext::EmitLog},          {79, &CodeGenContext::EmitLog},
    {16, &CodeGenContext::EmitLit},          {17, &CodeGenContext::EmitDst},
    {18, &CodeGenContext::EmitLrp},          {19, &CodeGenContext::EmitFrc},
    {20, &CodeGenContext::EmitM4x4},         {21, &CodeGenContext::EmitM4x3},
    {22, &CodeGenContext::EmitM3x4},         {23, &CodeGenContext::EmitM3x3},
    {24, &CodeGenContext::EmitM3x2},         {32, &CodeGenContext::EmitPow},
    {33, &CodeGenContext::EmitCrs},          {34, &CodeGenContext::EmitSgn},
    {35, &CodeGenContext::EmitAbs},          {36, &CodeGenContext::EmitNrm},
    {37, &CodeGenContext::EmitReaderSinCos}, {88, &CodeGenContext::EmitCmp},
    {90, &CodeGenContext::EmitDp2},          {91, &CodeGenContext::EmitDerivative},
    {92, &CodeGenContext::EmitDerivative},   {94, &CodeGenContext::EmitReaderBinary},
};

Builder FindBuilder(MUINT32 op) {
    for (const GenericRow& r : kGeneric)
        if (r.opcode == op) return r.builder;
    return nullptr;
}

// Word 3 of a declaration entry.
MUINT32 DeclFields(const ShaderIrInstruction& in, MUINT32 uiUsage) {
    const ShaderIrOperand& d = *in.m_pDest;
    // Bits 0-1 come from the operand's word 2, the write mask starts at bit 2, the declaration
    // value fills bits 6-8, the usage bits 9-13 and the usage index bits 14-18. Usage 10 with
    // index 1 adds 0x1400 and 0x4000.
    return ((d.m_uiWord2 >> 5) & 3) | d.Mask() << 2 | (in.m_uiDeclValue & 7) << 6 | (uiUsage & 31) << 9 |
           (in.m_uiUsageIndex & 31) << 14;
}

bool Declaration(CodeGenContext& ctx, const ShaderIrInstruction& in, const TextureUnitKeyTable* pKeys) {
    if (in.m_pDest == nullptr) return false;
    const MUINT32 n = in.m_pDest->Register();
    switch (in.m_pDest->Type()) {
    case kTypeInput: {
        const MUINT32 f = DeclFields(in, in.m_uiUsage);
        if (ctx.m_vType1Decls.PushBack(CgDeclRecord{n, {0, 0}, f}) == 0) return false;
        const MUINT32 index = in.m_uiUsageIndex & 31;
        // With option bit 3 set, an input of usage 10 and index 0 or 1 is filed twice. Index 1
        // gives a second record for register 11 with usage index 3, all other fields equal to the
        // first.
        if ((OptionByte(pKeys) & 8) != 0 && (in.m_uiUsage & 31) == 10 && index < 2) {
            const CgDeclRecord second{10 + index, {0, 0}, (f & ~(31u << 14)) | (index + 2) << 14};
            if (ctx.m_vType1Decls.PushBack(second) == 0) return false;
        }
        return true;
    }
    case kTypeOutput: return ctx.m_vType6Decls.PushBack(CgDeclRecord{n, {0, 0}, DeclFields(in, in.m_uiUsage)}) != 0;
    case kTypeSampler: {
        MUINT32 f = DeclFields(in, 13);
        // A sampler declared with value 0 is filed as if it had been declared with 4.
        if (((f >> 6) & 7) == 0) f |= 4u << 6;
        return ctx.m_vType10Decls.PushBack(CgDeclRecord{n, {0, 0}, f}) != 0;
    }
    // Registers 0 and 1 of this type are accepted without a record; a higher number fails the
    // read.
    case kTypeMisc: return n <= 1;
    // Other register types are accepted and leave nothing in the tables.
    default: return true;
    }
}

bool Constant(CodeGenContext& ctx, const ShaderIrInstruction& in) {
    if (in.m_pDest == nullptr) return false;
    const MUINT32 n = in.m_pDest->Register();
    const MUINT32* v = in.m_auiLiterals;
    switch (in.m_uiOpcode) {
    case kDefB: {
        const MUINT32 b = v[0] != 0 ? 1 : 0;
        // A repeated definition overwrites the value in place, so the last one wins and the count
        // of defined constants rises only once per new register.
        if (CgScalarConst* c = ctx.FindScalarConst(n)) {
            c->m_uiValue = b;
            return true;
        }
        if (ctx.m_vScalarConsts.PushBack(CgScalarConst{n, 0, b, 0, 0}) == 0) return false;
        ++ctx.m_uiDefinedScalarConsts;
        return true;
    }
    case kDefI: {
        if (CgVectorConst* c = ctx.FindVectorConst(n)) {
            for (MUINT32 k = 0; k < 4; ++k) c->m_aiValues[k] = static_cast<MINT32>(v[k]);
            return true;
        }
        CgVectorConst c{n, 0, {}, 0, 0};
        for (MUINT32 k = 0; k < 4; ++k) c.m_aiValues[k] = static_cast<MINT32>(v[k]);
        if (ctx.m_vVectorConsts.PushBack(c) == 0) return false;
        ++ctx.m_uiDefinedVectorConsts;
        return true;
    }
    // Float definitions are clamped before they are stored, on both the update and the insert
    // path, and have no counter of their own.
    default: {
        MUINT32 x[4];
        for (MUINT32 k = 0; k < 4; ++k) x[k] = ClampFloat(v[k]);
        for (CgConstRecord& c : ctx.m_vConstants)
            if (c.m_uiRegister == n) {
                for (MUINT32 k = 0; k < 4; ++k) c.m_auiValues[k] = x[k];
                return true;
            }
        return ctx.m_vConstants.PushBack(CgConstRecord{n, 0, {x[0], x[1], x[2], x[3]}}) != 0;
    }
    }
}

// RET and END: the open function ends; with nothing open (END behind the
// last function's RET) there is nothing to close.
bool IrReturn(CodeGenContext& ctx) { return ctx.BlockDepth() == 0 || ctx.EmitFunctionEnd() != 0; }

bool Generic(CodeGenContext& ctx, const ShaderIrInstruction& in, CodeGenInstr& r, const TextureUnitKeyTable* pKeys) {
    // Outside an open block there is no current block to take the mode word from, so the
    // instruction is refused.
    if (ctx.BlockDepth() == 0) return false;
    r.m_uiModeWord = ctx.CurrentBlock()->m_uiModeWord;
    r.m_uiPredicated = in.m_uiPredicated;
    r.m_uiRelative = in.m_uiHasAddressOperands;
    r.m_uiOpcode = in.m_uiOpcode;
    // The control bits sit from bit 16 upward in the record. Control 2 becomes 0x20000, and the
    // texture sample case below reads it back as 1 from bit 17 and 0 from bit 16.
    r.m_uiControl = in.m_uiControl << 16;
    r.m_auiDest[0] = ConvertIrDestOperand(in.m_pDest);
    for (MUINT32 k = 0; k < 4; ++k) r.m_auiSrc[k] = ConvertIrSourceOperand(in.m_apSource[k]);
    r.m_uiPredicate = in.m_uiPredicated != 0 ? ConvertIrPredicateOperand(in.m_pPredicate) : kEmptyOperand;
    const auto relative = [](const ShaderIrOperand* p) { return p != nullptr && p->IsRelative() != 0; };
    // An index is converted only when its operand is marked relative; otherwise the slot is
    // explicitly emptied, which also clears what the previous instruction left in the shared
    // record.
    r.m_uiDestIndex0 = relative(in.m_pDest) ? ConvertIrIndexOperand(in.m_pDestAddress) : kEmptyOperand;
    for (MUINT32 k = 0; k < 4; ++k)
        r.m_auiSrcIndex[k] =
            relative(in.m_apSource[k]) ? ConvertIrIndexOperand(in.m_apSourceAddress[k]) : kEmptyOperand;
    // Must follow the conversion of all operands and indexes: it folds loop-counter indexes into
    // the operand words and clears m_uiRelative when no other index remains.
    if (r.m_uiRelative != 0) r.PackIndexedOperand();
    if (IsGeneralRegister(r.m_auiDest[0]) && OperandRegister(r.m_auiDest[0]) == kDepthOutput) ++ctx.m_iDepthWriteCount;
    ctx.m_uiNextTemporary = kFirstTemporary;
    ctx.m_uiFlowNodeCounter = 0;
    ctx.m_uiReaderScratch = 0;
    const MUINT32 op = in.m_uiOpcode;
    // Opcodes above 95 that reach this point emit nothing and still count as success.
    if (op > 95) return true;
    switch (op) {
    case 65: ctx.EmitTexKill(r); return true;
    case 66: ctx.EmitTextureSample(r, (r.m_uiControl >> 17) & 1, (r.m_uiControl >> 16) & 1, 0, 0, pKeys); return true;
    case 93: ctx.EmitTextureSample(r, 0, 0, 0, 1, pKeys); return true;
    case 95: ctx.EmitTextureSample(r, 0, 0, 1, 0, pKeys); return true;
    default: break;
    }
    // An opcode without a row is skipped silently. The builders return nothing, so their failures
    // reach the caller only through HasFailed.
    if (Builder b = FindBuilder(op)) (ctx.*b)(r);
    return true;
}

}  // namespace

// Tells whether the loop opened at u has a break of its own. The scan starts on the opener, so its
// body is at depth 1 and breaks of nested loops, at depth 2 or more, are ignored. LOOP, REP,
// BREAK, ENDREP, ENDLOOP gives 0; another BREAK after ENDREP gives 1. IF blocks do not change the
// depth, so a break inside one counts.
MUINT32 IrFindLoopBreak(const ShaderIrProgram& program, MUINT32 u) {
    MINT32 depth = 0;
    for (; u < program.m_uiCount; ++u) {
        const ShaderIrInstruction* in = program.m_apInstructions[u];
        const MUINT32 op = in != nullptr ? in->m_uiOpcode : 0;
        switch (op) {
        case kLoop:
        case kRep: ++depth; break;
        case kEndLoop:
        case kEndRep:
            if (--depth <= 0) return 0;
            break;
        case kRet:
        case kEnd: return 0;
        case kBreak:
        case kBreakC:
        case kBreakP:
            if (depth <= 1) return 1;
            break;
        default:
            // Reached at depth 0 only when the scan did not start on a loop opener, so there is no
            // loop to search.
            if (depth <= 0) return 0;
            break;
        }
    }
    return 0;
}

MBOOL CodeGenContext::ReadIrProgram(const ShaderIrProgram* pProgram, const TextureUnitKeyTable* pKeys,
                                    const void* pvVectors, const void* pvScalars) {
    if (pProgram == nullptr) return MFALSE;
    SetOption(kOptionRetry, 1);
    m_iKillTestCount = m_iDepthWriteCount = 0;
    m_auiOutputMasks[0] = m_auiOutputMasks[1] = 0;
    m_iProgramKind = static_cast<MINT32>(pProgram->m_uiShaderKind);
    m_uiVersion = pProgram->m_uiIrVersion;
    m_uiReaderFlags = 0;
    m_uiLoopFlag = 0;
    m_uiFlowOpen = 1;
    m_uiSampleFlag = 1;
    EmitFixedMove();
    if (ReaderPrologue(pKeys) == 0) return MFALSE;
    // The input descriptors into the declaration table's low halves.
    ShaderIrProgram& program = const_cast<ShaderIrProgram&>(*pProgram);
    const MUINT32 b = OptionByte(pKeys);
    const MUINT32 descriptors = program.GetMemberCount();
    // At most 32 rows are filled; a null descriptor leaves its row as it was.
    for (MUINT32 i = 0; i < descriptors && i < 32; ++i) {
        const IrInputRecord* d = program.GetMember(i);
        if (d == nullptr) continue;
        const MUINT32 d0 = d->ucField, d1 = d->ucMasks, d2 = d->ucFlags;
        // Flag bits 1 and 2 of the descriptor pass only when option bits 2 and 3 are set. The two
        // halves share the common part and differ in the two-bit fields taken from bits 4-5 and
        // 6-7. For bytes 0x93, 0x4F and 0x01 the common part is 0x13C3, and the halves are 0x13D3
        // and 0x17E3.
        const MUINT32 common = (d0 & 0xF) | (d1 & 0xF) << 6 | (d2 & 1) << 12 | ((d2 >> 1) & (b >> 2) & 1) << 13 |
                               ((d2 >> 2) & (b >> 3) & 1) << 14;
        const MUINT32 half[2] = {common | ((d0 >> 4) & 3) << 4 | ((d1 >> 4) & 3) << 10,
                                 common | ((d0 >> 6) & 3) << 4 | ((d1 >> 6) & 3) << 10};
        // Only the low 16 bits are replaced; the high half of each word survives.
        for (MUINT32 h = 0; h < 2; ++h) m_auiDeclTable[i][h] = (m_auiDeclTable[i][h] & 0xFFFF0000) | half[h];
    }
    // Shared by all generic instructions, so Generic assigns opcode, operands, indexes and
    // predicate anew each time.
    CodeGenInstr r;
    const MUINT32 count = pProgram->m_uiCount < ShaderIrProgram::kMaxInstructions ? pProgram->m_uiCount
                                                                                  : ShaderIrProgram::kMaxInstructions;
    for (MUINT32 u = 0; u < count; ++u) {
        const ShaderIrInstruction* in = pProgram->m_apInstructions[u];
        if (in == nullptr) return MFALSE;
        // Accumulates over the whole program, so one instruction with address operands is enough
        // to set it.
        m_uiReaderFlags |= in->m_uiHasAddressOperands;
        // Temporary numbering restarts here, so consecutive instructions reuse the same numbers
        // and no value should be expected to survive in one.
        m_uiNextTemporary = kFirstTemporary;
        m_uiFlowNodeCounter = 0;
        m_uiReaderScratch = 0;
        bool ok;
        // A missing first source yields -2 in place of a register number.
        const auto label = [&] {
            return in->m_apSource[0] != nullptr ? static_cast<MINT32>(in->m_apSource[0]->Register()) : -2;
        };
        switch (in->m_uiOpcode) {
        case kCall: ok = EmitCall(label()) != 0; break;
        case kCallNz: ok = EmitCallNz(*in) != 0; break;
        case kLoop:
            // Set before EmitLoop runs. A nested loop overwrites it, so it describes the loop
            // opened last.
            m_uiLoopFlag = IrFindLoopBreak(*pProgram, u);
            ok = EmitLoop(*in) != 0;
            break;
        case kRet:
        case kEnd: ok = IrReturn(*this); break;
        case kEndLoop: ok = EmitEndLoop() != 0; break;
        case kLabel: ok = EmitLabel(label()) != 0; break;
        case kDcl: ok = Declaration(*this, *in, pKeys); break;
        case kRep:
            m_uiLoopFlag = IrFindLoopBreak(*pProgram, u);
            ok = EmitRep(*in) != 0;
            break;
        case kEndRep: ok = EmitEndRep() != 0; break;
        case kIf:
        case kIfc: ok = EmitIf(*in) != 0; break;
        case kElse: ok = EmitElse() != 0; break;
        case kEndIf: ok = EmitEndIf() != 0; break;
        case kBreak:
        case kBreakC:
        case kBreakP: ok = EmitBreak(*in) != 0; break;
        case kDefB:
        case kDefI:
        case kDef: ok = Constant(*this, *in); break;
        default: ok = Generic(*this, *in, r, pKeys); break;
        }
        // Both tests are needed: Generic can return true although a builder has marked the context
        // as failed.
        if (!ok || HasFailed()) return MFALSE;
    }
    if (ReaderEpilogue(pKeys) == 0) return MFALSE;
    return AddConstantDefaults(pvVectors, pvScalars);
}
