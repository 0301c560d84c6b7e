// The code generator's third reader: a parsed shader-model-4.0 program is
// walked once; declarations are recorded in the context, flow constructs are
// opened and closed, and every executable instruction is decoded into one
// record and handed to the builder of its operation. Around each builder the
// translator adds what the builders do not know of shader-model-4.0:
// relatively addressed and saturated destinations go through temporaries,
// and a result whose other view (float or integer) is read later gets it.
#include "shader/codegen/Sm4Input.h"
#include "shader/codegen/Sm4Views.h"

namespace {

// Has to equal the depth register that the operand conversion produces; the walk recognises depth
// writes by it.
constexpr MUINT32 kDepthOutput = 0xFFF8;
// The bit that the destination conversion sets for saturation. It must be stripped before the
// final write, because the walk performs the saturation itself.
constexpr MUINT32 kSaturateBit = 0x100000;
constexpr MUINT32 kNoLoopEntry = 0xFFFFFFFFu;

// Resource dimensions: 1 buffer, 2 1D, 3 2D, 4 2D multisample, 5 3D, 6
// cube, 7-10 the arrays of 1D, 2D, 2D multisample and cube.
MUINT32 CoordinateClass(MUINT32 d) {
    switch (d) {
    case 2:
    case 7: return 1;
    case 1:
    case 3:
    case 4:
    case 8:
    case 9: return 2;
    case 6:
    case 10: return 3;
    default: return 4;
    }
}

// Packs a resource declaration into one field word: four component bits from bit 2, coordinate
// class from bit 6, a fixed 13 from bit 9, array and buffer bits at 20 and 21, sample count from
// bit 22. A 2D multisample resource with 4 samples gives 0x3C | 0x80 | 0x1A00 | 0x1000000 =
// 0x1001ABC. Other kinds count as one sample.
CgDeclRecord ResourceDecl(const Sm4Instruction& I) {
    const MUINT32 dim = I.m_uiWordA & 0xF;
    const MUINT32 samples = dim == 4 || dim == 9 ? (I.m_uiWordA >> 20) & 0xFF : 1;
    MUINT32 f = 0xFu << 2 | CoordinateClass(dim) << 6 | 13u << 9;
    if (dim >= 7 && dim <= 10) f |= 1u << 20;
    if (dim == 1) f |= 1u << 21;
    f |= samples << 22;
    MUINT32 types = (I.m_uiWordA >> 4) & 0xFFFF;
    if (types == 0) types = 5;  // float x, as a declaration without types reads
    // The declared resource is the declaration's source operand.
    return {I.m_aSrc[0].m_aIndex[0].m_uiValue, {0, types}, f};
}

// An input or output record: register (or alias), component mask, usage
// code and, in bits 14-18, the register or the system-value name.
CgDeclRecord IoDecl(MUINT32 uiRegister, MUINT32 uiMask, MUINT32 uiUsage, MUINT32 uiField) {
    return {uiRegister, {0, 0}, (uiMask & 0xF) << 2 | (uiUsage & 0x1F) << 9 | (uiField & 0x1F) << 14};
}

}  // namespace

// Index i must be that of the loop instruction itself, since it raises the depth from 0 to 1. A
// continue in a nested loop is met at depth 2 and ignored, while one inside an if or a switch
// still belongs to this loop. The matching end of the loop stops the search.
MUINT32 Sm4LoopHasDirectContinue(const Sm4Program& program, MUINT32 i) {
    MINT32 depth = 0;
    for (MUINT32 j = i; j < program.m_uiCount; ++j) {
        const MUINT32 op = program.m_ppInstructions[j]->m_ucOpcode;
        if (op == kSm4Loop) {
            ++depth;
        } else if (op == kSm4EndLoop) {
            if (--depth < 1) return 0;
        } else if ((op == kSm4Continue || op == kSm4ContinueC) && depth == 1) {
            return 1;
        }
    }
    return 0;
}

// Only the first return at or after i decides, conditional or not. It yields 1 if that return is
// followed by anything but a label or the end of the program: "retc, mov, ret" gives 1, "mov, ret,
// label" gives 0. The walk asks once for the main body and once per label.
MUINT32 Sm4CodeFollowsReturn(const Sm4Program& program, MUINT32 i) {
    for (MUINT32 j = i; j < program.m_uiCount; ++j) {
        const MUINT32 op = program.m_ppInstructions[j]->m_ucOpcode;
        if (op != kSm4Ret && op != kSm4RetC) continue;
        return j + 1 < program.m_uiCount && program.m_ppInstructions[j + 1]->m_ucOpcode != kSm4Label ? 1 : 0;
    }
    return 0;
}

namespace {

// One translation: the walk's own state beside the context's.
class Sm4Walk {
public:
    Sm4Walk(CodeGenContext& c, const Sm4Program& p, const TextureUnitKeyTable* k, const Sm4StageRecord* s,
            Sm4BindingInfo* b, const MUINT32* d)
        : ctx(c), program(p), keys(k), stage(s), binding(b), defaults(d) {}

    bool Run();

private:
    bool Instruction();
    bool Executable(const Sm4Instruction& I);
    bool Builder(const Sm4Instruction& I);
    // Opens an if block on the instruction's condition and leaves it open. Callers for conditional
    // break, call, continue and return close it themselves with EmitEndIf(); for a plain if the
    // program's own endif does.
    bool Condition(const Sm4Instruction& I) {
        ctx.DecodeInstruction(I, rec);
        return ctx.EmitIfSm4(rec, I.m_uiWordA == 1 ? 1 : 0) != 0;
    }
    // Does nothing unless a wrapping block is open, so both the last return of a body and the end
    // of the walk may call it without closing the block twice.
    bool EndWrap() {
        if (!wrapped) return true;
        rec.Reset();
        wrapped = false;
        return ctx.ClosePlainBlock() != 0;
    }
    bool Loop(const Sm4Instruction& I);
    bool InputDecl(const Sm4Instruction& I);
    bool PixelInputDecl(const Sm4Instruction& I);
    bool OutputDecl(const Sm4Instruction& I);
    bool InputMove(MUINT32 r, MUINT32 mask, bool bFloat, bool bSystem, bool bPixel);
    bool InRange(const Sm4Operand& o) const;
    bool Push(MUINT32 v) { return flow.PushBack(v) != 0; }
    void Pop() {
        if (flow.Size() != 0) flow.PopBack();
    }
    // False also when no construct is open, so a stray break is treated like one in a counted
    // loop.
    bool InnermostBreaks() const { return flow.Size() != 0 && flow[flow.Size() - 1] == 1; }

    CodeGenContext& ctx;
    const Sm4Program& program;
    const TextureUnitKeyTable* keys;
    const Sm4StageRecord* stage;
    Sm4BindingInfo* binding;
    const MUINT32* defaults;
    // The one record reused for every instruction. Decoding overwrites it; where a plain block is
    // opened or closed without decoding, it is reset first so that no stale operands remain.
    CodeGenInstr rec;
    // One entry per open switch or loop: 1 for a switch or an uncounted loop, 0 for a counted
    // loop. Pushes and pops must stay paired, as the top entry decides whether a break is emitted.
    CgVector<MUINT32> flow;
    // The current instruction's index. The look-ahead helpers start from it, and the conversion
    // plan's words are looked up by it, so it must remain the position in the whole program.
    MUINT32 i = 0;
    MUINT32 loops = 0;
    MUINT32 temps = 0;  // the declared temporaries
    bool wrapped = false;
};

// Prepares the context, walks the instructions once and closes the program. The order matters: the
// conversion plan and prologue come before any instruction, and the epilogue only after the
// wrapping block is closed. The first failure ends the translation.
bool Sm4Walk::Run() {
    CodeGenContext& c = ctx;
    c.SetOption(CodeGenContext::kOptionRetry, 1);
    c.m_iKillTestCount = c.m_iDepthWriteCount = 0;
    c.m_auiOutputMasks[0] = c.m_auiOutputMasks[1] = 0;
    // The program kind is carried over below by a bare cast, which is right only while both
    // enumerations agree.
    static_assert(kCgPixelProgram == static_cast<MINT32>(kSm4PixelProgram) &&
                  kCgVertexProgram == static_cast<MINT32>(kSm4VertexProgram) &&
                  kCgGeometryProgram == static_cast<MINT32>(kSm4GeometryProgram));
    c.m_iProgramKind = static_cast<MINT32>(program.m_uiKind);
    c.m_uiVersion = program.m_uiVersion;
    c.m_uiReaderFlags = 0;
    c.m_uiLoopFlag = 0;
    c.m_auiLabelState[0] = 0;
    c.m_uiFlowOpen = 1;
    c.m_uiSampleFlag = 1;
    if (c.PlanValueConversions(program, stage, binding) == 0 || c.HasFailed()) return false;
    c.EmitFixedMove();
    if (c.ReaderPrologue(keys) == 0) return false;
    // Resets the low half of each word and keeps the high half. It has to happen before the walk,
    // because pixel-input declarations then change single bits in that low half.
    for (auto& entry : c.m_auiDeclTable)
        for (MUINT32& w : entry) w = (w & 0xFFFF0000u) | 8;
    // The binding's register map: one supplied vector constant per entry.
    const MUINT32 n = binding != nullptr ? binding->m_aLoopLimits.Size() : 0;
    // One constant per loop limit, in the order of the limits, because a loop later passes the
    // limit's index on as its constant number. Immediate loop counts are appended during the walk
    // and so land behind these. Defaults hold four words per limit, limit 2 starting at word 8;
    // without them the values are 1, 0, 0, 0.
    for (MUINT32 k = 0; k < n; ++k) {
        const MUINT32 at = c.m_vVectorConsts.Size();
        CgVectorConst v{at, at, {1, 0, 0, 0}, 1, 0};
        if (defaults != nullptr)
            for (MUINT32 j = 0; j < 4; ++j) v.m_aiValues[j] = static_cast<MINT32>(defaults[4 * k + j]);
        if (c.m_vVectorConsts.PushBack(v) == 0) return false;
    }
    // If code follows the main body's first return, the body is enclosed in a plain block, which
    // its last return or the end of the walk closes.
    if (Sm4CodeFollowsReturn(program, 0) != 0) {
        rec.Reset();
        if (c.OpenPlainBlock() == 0) return false;
        wrapped = true;
    }
    for (i = 0; i < program.m_uiCount; ++i) {
        // Temporaries live for one instruction: the next one starts again at the same register and
        // overwrites them. Nothing taken from TakeTemporaries() may be expected to survive this
        // point.
        c.m_uiNextTemporary = c.m_uiSecondTemporary;
        c.m_uiFlowNodeCounter = 0;
        c.m_uiReaderScratch = 0;
        // The failure mark is checked after each instruction as well, since some steps, such as
        // adding a literal, report trouble only through the context.
        if (!Instruction() || c.HasFailed()) return false;
    }
    // Covers a program whose last instruction is not a return; after a final return this has
    // nothing left to do.
    if (!EndWrap()) return false;
    return c.ReaderEpilogue(keys) != 0;
}

// Dispatches one instruction: flow and declarations are handled here, the rest goes to
// Executable(). A false result ends the whole translation, so instructions that need no code must
// return true.
bool Sm4Walk::Instruction() {
    const Sm4Instruction& I = *program.m_ppInstructions[i];
    CodeGenContext& c = ctx;
    switch (I.m_ucOpcode) {
    // A break whose innermost construct is a counted loop is dropped and still counts as success.
    case kSm4Break: return !InnermostBreaks() || c.EmitBreakSm4() != 0;
    case kSm4BreakC:
        // Tested before the condition is decoded, so a dropped break opens no if block and adds no
        // literals.
        if (!InnermostBreaks()) return true;
        return Condition(I) && c.EmitBreakSm4() != 0 && c.EmitEndIf() != 0;
    case kSm4Call: return c.EmitCall(static_cast<MINT32>(I.m_aSrc[0].m_aIndex[0].m_uiValue)) != 0;
    case kSm4CallC:
        // The condition takes the first source here, so the label moves to the second; an
        // unconditional call has it in the first.
        return Condition(I) && c.EmitCall(static_cast<MINT32>(I.m_aSrc[1].m_aIndex[0].m_uiValue)) != 0 &&
               c.EmitEndIf() != 0;
    case kSm4Case: c.DecodeInstruction(I, rec); return c.EmitCase(rec) != 0;
    case kSm4Continue: return c.EmitContinueSm4() != 0;
    case kSm4ContinueC: return Condition(I) && c.EmitContinueSm4() != 0 && c.EmitEndIf() != 0;
    case kSm4Cut:
    case kSm4Emit:
    case kSm4EmitThenCut:
    case kSm4DclGsOutputTopology:
    case kSm4DclGsInputPrimitive:
    case kSm4DclMaxOutputVertexCount: return false;  // geometry programs are not translated
    case kSm4Default:
        c.DecodeInstruction(I, rec);
        // Gets the program, the position and the decoder, which lets it read and decode
        // instructions beyond the label on its own.
        return c.EmitDefault(rec, program, i, &CodeGenContext::DecodeSm4) != 0;
    case kSm4Else: return c.EmitElse() != 0;
    case kSm4EndIf: return c.EmitEndIf() != 0;
    case kSm4EndLoop: {
        const CodeGenBlock* b = c.CurrentBlock();
        // A plain block nested in the loop must be closed first, or the end of the loop would meet
        // the wrong block. This bypasses EndWrap(), which belongs to the body's own wrapping
        // block.
        if (b != nullptr && b->m_uiKind == kPlainBlock) {
            rec.Reset();
            if (c.ClosePlainBlock() == 0) return false;
        }
        Pop();
        return c.EmitEndRep() != 0;
    }
    case kSm4EndSwitch: Pop(); return c.EmitEndSwitch() != 0;
    case kSm4If: return Condition(I);
    case kSm4Label: {
        // Looks from the label to the first return after it, so each function is judged
        // separately. The block is opened after EmitLabel() and therefore lies inside the
        // function.
        const bool follows = Sm4CodeFollowsReturn(program, i) != 0;
        if (c.EmitLabel(static_cast<MINT32>(I.m_aSrc[0].m_aIndex[0].m_uiValue)) == 0) return false;
        if (follows) {
            rec.Reset();
            if (c.OpenPlainBlock() == 0) return false;
            wrapped = true;
        }
        return true;
    }
    case kSm4Loop: return Loop(I);
    case kSm4CustomData:
        if (I.m_uiWordA == 3) {
            const Sm4Operand& d = I.m_aSrc[0];
            // Four words make one entry and an incomplete last one is dropped: 10 words give 2
            // entries. A missing data pointer gives none.
            const MUINT32 entries = d.m_puiData != nullptr ? (d.m_uiDataCount / 4) & 0x3FFFFFFF : 0;
            c.m_uiIcbEntries = entries;
            for (MUINT32 k = 0; k < entries; ++k) {
                const MUINT32* v = d.m_puiData + 4 * k;
                const OperandWord w = c.AddLiteralConstant(v[0], v[1], v[2], v[3]);
                // Only the first entry's operand word is kept; a source finds entry r at this base
                // plus 2r. That holds because the loop appends the entries with no other literal
                // between them.
                if (k == 0) c.m_uiIcbBase = w;
            }
        }
        return true;
    // Temporaries grow up from 0 and indexable arrays down from the base, both in halves. Checking
    // here and again at each array declaration catches a collision whichever is declared first.
    case kSm4DclTemps: temps = I.m_uiWordA; return 2 * temps <= static_cast<MUINT32>(c.m_iIndexableBase);
    case kSm4Nop:
    case kSm4DclSampler:
    case kSm4DclGlobalFlags: return true;
    case kSm4Ret: {
        // A return at the end of the program or just before a label finishes its body; any other
        // one becomes a jump. A conditional return is always a jump, as the code after it can
        // still run.
        const bool last = i + 1 >= program.m_uiCount || program.m_ppInstructions[i + 1]->m_ucOpcode == kSm4Label;
        if (!last) return c.EmitReturnJump() != 0;
        if (!EndWrap()) return false;
        return c.BlockDepth() == 0 || c.EmitFunctionEnd() != 0;
    }
    case kSm4RetC: return Condition(I) && c.EmitReturnJump() != 0 && c.EmitEndIf() != 0;
    case kSm4Switch:
        if (!Push(1)) return false;
        c.DecodeInstruction(I, rec);
        return c.EmitSwitch(rec) != 0;
    case kSm4DclResource: return c.m_vResourceDecls.PushBack(ResourceDecl(I)) != 0;
    case kSm4DclConstantBuffer:
        if (I.m_uiWordA == 1) c.m_uiReaderFlags |= 1;
        return true;
    case kSm4DclIndexRange: {
        const Sm4Operand& o = I.m_aDest[0];
        const MUINT32 first = o.m_aIndex[0].m_uiValue, count = (I.m_uiWordA >> 12) & 0x1FFF;
        // Testing first > 32 before the subtraction keeps 32 - first from wrapping. First 30 with
        // count 2 fills the table exactly; count 3 is refused.
        if ((o.m_ucType != kSm4Input && o.m_ucType != kSm4Output) || first > 32 || count > 32 - first) return false;
        MUINT32* table = o.m_ucType == kSm4Input ? c.m_auiInputRanges : c.m_auiOutputRanges;
        for (MUINT32 k = 0; k < count; ++k) table[first + k] = 1;
        return true;
    }
    case kSm4DclInput:
    case kSm4DclInputSgv:
    case kSm4DclInputSiv: return InputDecl(I);
    case kSm4DclInputPs:
    case kSm4DclInputPsSgv:
    case kSm4DclInputPsSiv: return PixelInputDecl(I);
    case kSm4DclOutput:
    case kSm4DclOutputSgv:
    case kSm4DclOutputSiv: return OutputDecl(I);
    case kSm4DclIndexableTemp: {
        // The array number is in the low 12 bits, the element count in the 13 bits above. An
        // element takes two halves, so with the base at 200 an array of 10 starts at 180, which
        // becomes the limit for later arrays and for temporaries.
        const MUINT32 array = I.m_uiWordA & 0xFFF, n = (I.m_uiWordA >> 12) & 0x1FFF;
        if (c.m_mIndexableTemps.Find(array) != nullptr) return false;
        const MINT32 base = c.m_iIndexableBase - 2 * static_cast<MINT32>(n);
        // The arrays grow down towards the program's registers: one that
        // would reach them is refused.
        if (base < 2 * static_cast<MINT32>(temps)) return false;
        c.m_iIndexableBase = base;
        return c.m_mIndexableTemps.Insert(array, {static_cast<MUINT32>(base), n}) != 0;
    }
    default: return Executable(I);
    }
}

// Opens a loop. A source operand makes it counted: its count becomes a new constant if immediate,
// or is looked up among the binding's limits if it lies in a constant buffer. Other sources are
// refused, as are constant-buffer counts without a binding. An uncounted loop passes -1 as its
// constant.
bool Sm4Walk::Loop(const Sm4Instruction& I) {
    CodeGenContext& c = ctx;
    const bool counted = I.m_ucSourceCount != 0;
    MUINT32 entry = kNoLoopEntry;
    MUINT32 flag = 0;
    if (counted) {
        const Sm4Operand& s = I.m_aSrc[0];
        if (s.m_ucType == kSm4Immediate32) {
            const MUINT32 at = c.m_vVectorConsts.Size();
            const MINT32 v = static_cast<MINT32>(s.m_auiValue[0]);
            // The count is copied to all four components, and the constant's index becomes the
            // loop's entry.
            if (c.m_vVectorConsts.PushBack({at, at, {v, v, v, v}, 0, 0}) == 0) return false;
            entry = at;
            ++c.m_uiDefinedVectorConsts;
        } else if (s.m_ucType == kSm4ConstantBuffer && binding != nullptr) {
            const MUINT32 slot = s.m_aIndex[0].m_uiValue, element = s.m_ucDimension > 1 ? s.m_aIndex[1].m_uiValue : 0;
            const MUINT32 component = s.m_ucSelection == kSm4SelectSwizzle ? s.m_ucSwizzle & 3 : 0;
            const MUINT32 want = Sm4BindingInfo::MakeLimit(slot, element, component, I.m_ucIntegerSources);
            // Slot, element, component and integer type are packed into one key and compared in
            // the low 19 bits; the first match wins. A count that the binding does not list cannot
            // be supplied, so the translation fails.
            for (MUINT32 k = 0; k < binding->m_aLoopLimits.Size() && entry == kNoLoopEntry; ++k)
                if ((binding->m_aLoopLimits[k] & 0x7FFFF) == want) entry = k;
            if (entry == kNoLoopEntry) return false;
            // Set when the caller gave no default values, so that the constant holds just the
            // placeholder entered in Run().
            flag = defaults == nullptr ? 1 : 0;
        } else {
            return false;
        }
    }
    c.m_uiLoopFlag = counted ? 0 : 1;
    if (!Push(c.m_uiLoopFlag)) return false;
    // The flow stack and this flag describe the loop about to open, so both are set before
    // EmitLoopSm4().
    c.m_auiLabelState[0] = Sm4LoopHasDirectContinue(program, i);
    const MINT32 constant = entry == kNoLoopEntry ? -1 : static_cast<MINT32>(entry);
    return c.EmitLoopSm4(I, loops++, constant, flag) != 0;
}

bool Sm4Walk::InputMove(MUINT32 r, MUINT32 mask, bool bFloat, bool bSystem, bool bPixel) {
    // A float input is read where it arrives; an integer one is built in
    // both views.
    if (bFloat) return true;
    ctx.EmitIntegerInput(r, mask << 16, bPixel && !bSystem ? 1 : 0, bSystem ? 1 : 0);
    return true;
}

// Declares a non-pixel input. System names 6 and 8 are integer values with mask x and y whatever
// the program declared. For other inputs the stage record decides between float and integer;
// without a record they are all float.
bool Sm4Walk::InputDecl(const Sm4Instruction& I) {
    CodeGenContext& c = ctx;
    const Sm4Operand& o = I.m_aDest[0];
    const MUINT32 r = o.m_aIndex[0].m_uiValue, mask = o.m_ucMask & 0xF;
    if (r >= 32) return false;
    const MUINT32 name = I.m_uiWordA;
    if (I.m_ucOpcode == kSm4DclInputSgv && (name == 6 || name == 8)) {
        c.m_auiTranslatorFlags[0] |= 1;
        if (c.m_vType1Decls.PushBack(IoDecl(r, 3, kSm4UsageSystemId, name)) == 0) return false;
        return InputMove(r, 3, false, true, false);
    }
    const bool integer = stage != nullptr && ((stage->m_usIntegerInputs >> r) & 1) != 0;
    if (!integer) {
        if (c.m_vType1Decls.PushBack(IoDecl(r, mask, kSm4UsageOther, r)) == 0) return false;
    } else if (c.m_vType1Decls.PushBack(IoDecl(0x2000 + 2 * r, mask, kSm4UsageOther, r)) == 0 ||
               c.m_vType1Decls.PushBack(IoDecl(0x2001 + 2 * r, mask, kSm4UsageOther, r)) == 0) {
        return false;
    }
    return InputMove(r, mask, !integer, false, false);
}

bool Sm4Walk::PixelInputDecl(const Sm4Instruction& I) {
    CodeGenContext& c = ctx;
    const Sm4Operand& o = I.m_aDest[0];
    const MUINT32 r = o.m_aIndex[0].m_uiValue, mask = o.m_ucMask & 0xF, name = I.m_uiWordA, mode = I.m_uiWordB;
    if (r >= 32) return false;
    // The position gets no declaration record: only its register is remembered, and source
    // conversion then replaces reads of it by the fixed position register. It returns ahead of the
    // mode check, so it needs no interpolation mode; the same goes for name 9 below.
    if (I.m_ucOpcode == kSm4DclInputPsSiv && name == 1) {
        c.m_iPositionInput = static_cast<MINT32>(r);
        return true;
    }
    if (I.m_ucOpcode == kSm4DclInputPsSgv && name == 9) {
        c.EmitFrontFaceInput(r, mask << 16);
        return true;
    }
    if (mode == 0) return false;
    // Interpolation bits are cleared and set anew for all words of the register. From the reset
    // value 8, mode 1 gives 0x3C8 and mode 5, which sets both single bits, 0xA008. Modes 2 and 6
    // leave the bits clear.
    for (MUINT32& w : c.m_auiDeclTable[r]) {
        w &= ~(0xFu << 6 | 1u << 13 | 1u << 15);
        if (mode == 1) w |= 0xFu << 6;
        if (mode == 3 || mode == 5) w |= 1u << 13;
        if (mode == 4 || mode == 5 || mode == 7) w |= 1u << 15;
    }
    if (I.m_ucOpcode == kSm4DclInputPsSgv && name == 7) {
        if (mode != 1) return false;
        c.m_auiTranslatorFlags[0] |= 1;
        if (c.m_vType1Decls.PushBack(IoDecl(r, 3, kSm4UsageSystemId, name)) == 0) return false;
        return InputMove(r, 3, false, true, true);
    }
    // Unlike the other stages, a pixel input takes its type from the interpolation mode: mode 1
    // means integer, and the stage record is not asked.
    const bool integer = mode == 1;
    if (!integer) {
        if (c.m_vType1Decls.PushBack(IoDecl(r, mask, kSm4UsageOther, r)) == 0) return false;
    } else if (c.m_vType1Decls.PushBack(IoDecl(0x2000 + 2 * r, mask, kSm4UsageOther, r)) == 0 ||
               c.m_vType1Decls.PushBack(IoDecl(0x2001 + 2 * r, mask, kSm4UsageOther, r)) == 0) {
        return false;
    }
    return InputMove(r, mask, !integer, false, true);
}

bool Sm4Walk::OutputDecl(const Sm4Instruction& I) {
    CodeGenContext& c = ctx;
    // Pixel outputs need no record, so they are accepted before any range check.
    if (program.m_uiKind == kSm4PixelProgram) return true;
    const Sm4Operand& o = I.m_aDest[0];
    const MUINT32 r = o.m_aIndex[0].m_uiValue, mask = o.m_ucMask & 0xF;
    if (o.m_ucType == kSm4Output && r >= 16) return false;
    if (I.m_ucOpcode == kSm4DclOutputSiv && I.m_uiWordA == 2) c.m_auiTranslatorFlags[1] |= 1;
    if (I.m_ucOpcode == kSm4DclOutputSiv && I.m_uiWordA == 3) c.m_auiTranslatorFlags[2] |= 1;
    const MUINT32 usage = I.GetDeclarationUsage();
    const MUINT32 field = usage == kSm4UsageDepth || usage == kSm4UsagePosition ? 0 : r;
    // A register may be declared in several pieces. Pieces with the same register and usage share
    // a record whose masks are joined: masks 3 and 4 end as 7. A different usage on the same
    // register gets its own record.
    for (CgDeclRecord& d : c.m_vType6Decls)
        if (d.m_uiRegister == r && ((d.m_uiFields >> 9) & 0x1F) == usage) {
            d.m_uiFields |= mask << 2;
            return true;
        }
    return c.m_vType6Decls.PushBack(IoDecl(r, mask, usage, field)) != 0;
}

// An executable instruction: decoded, destinations redirected, the builder,
// then the saturation, the other view and the indexed write.
bool Sm4Walk::Executable(const Sm4Instruction& I) {
    CodeGenContext& c = ctx;
    if (c.BlockDepth() == 0) return false;
    // Ranges are checked before decoding because decoding masks register numbers: temporary 0x8000
    // would silently become register 0.
    for (MUINT32 d = 0; d < I.m_ucDestCount && d < 2; ++d)
        if (!InRange(I.m_aDest[d])) return false;
    for (MUINT32 k = 0; k < I.m_ucSourceCount && k < 5; ++k)
        if (!InRange(I.m_aSrc[k])) return false;
    c.DecodeInstruction(I, rec);
    struct Redirect {
        bool bIndexed, bSaturated;
        OperandWord uiDest, uiIndex, uiSaturated;
    } red[2] = {};
    for (MUINT32 d = 0; d < 2; ++d) {
        OperandWord& dest = rec.m_auiDest[d];
        OperandWord& index = d == 0 ? rec.m_uiDestIndex0 : rec.m_uiDestIndex1;
        // The temporary keeps the write mask and the saturate bit, so the saturation step below
        // still sees the request. Clearing the index makes the destination look direct to the
        // builder.
        if (!IsEmptyOperand(index)) {
            red[d] = {true, false, dest, index, 0};
            index = kEmptyOperand;
            dest = c.TakeTemporaries(2) | (dest & 0xFF0000u);
        }
        if (!IsEmptyOperand(dest) && (dest & kSaturateBit) != 0) {
            red[d].bSaturated = true;
            red[d].uiSaturated = dest & ~kSaturateBit;
            // Keeps only the write mask; the builder must not see the saturate bit, as the clamp
            // is emitted afterwards.
            dest = c.TakeTemporaries(2) | (dest & 0xF0000u);
        }
    }
    if (IsGeneralRegister(rec.m_auiDest[0]) && OperandRegister(rec.m_auiDest[0]) == kDepthOutput)
        ++c.m_iDepthWriteCount;
    if (!Builder(I)) return false;
    for (MUINT32 d = 0; d < 2; ++d) {
        if (!red[d].bSaturated) continue;
        const OperandWord t = rec.m_auiDest[d];
        c.EmitSaturate((t & 0xFFFF) | 0xE40000u, red[d].uiSaturated);
        // The record points back at the saturated result, so the view synchronisation and the
        // indexed write work on the clamped value.
        rec.m_auiDest[d] = red[d].uiSaturated;
    }
    // The result's float lanes get their integer view, the other lanes of
    // an integer result their float view, within each destination's mask.
    MUINT32 isFloat = 0, isInteger = 0;
    const MUINT32 floatLanes = (Sm4ValueTypes(c, I, &isFloat, &isInteger, 0, stage, binding) >> 16) & 0xF;
    // Views are made only for instructions that the conversion plan marked. With float lanes 3 and
    // a write mask of 7, x and y get an integer view and z a float view.
    if (i < c.m_vTranslatorWords.Size() && c.m_vTranslatorWords[i] != 0) {
        for (MUINT32 d = 0; d < 2; ++d) {
            const OperandWord dest = rec.m_auiDest[d];
            if (IsEmptyOperand(dest)) continue;
            const MUINT32 lanes = OperandWriteMask(dest);
            if (isFloat != 0) c.SyncValueView(dest, floatLanes & lanes, rec.m_uiModeWord, 1, stage);
            if (isInteger != 0) c.SyncValueView(dest, ~floatLanes & lanes, rec.m_uiModeWord, 0, stage);
        }
    }
    // Comes last, so that the value spread over the array is already saturated and has both views
    // where they were asked for.
    for (MUINT32 d = 0; d < 2; ++d) {
        if (!red[d].bIndexed) continue;
        c.ScatterIndexedDest(I.m_aDest[d].m_aIndex[0].m_uiValue, red[d].uiDest, red[d].uiIndex, rec.m_auiDest[d],
                             isFloat, isInteger, rec.m_uiModeWord);
    }
    return true;
}

// Registers the operand words can hold: temporaries below the indexable
// arrays, inputs below 32, outputs below 16, constant-buffer slots and
// elements within their 4- and 11-bit fields.
bool Sm4Walk::InRange(const Sm4Operand& o) const {
    const MUINT32 r = o.m_aIndex[0].m_uiValue;
    switch (o.m_ucType) {
    // The first test also protects the second: for huge register numbers 2 * r would wrap to a
    // small value and pass.
    case kSm4Temp: return r < 0x8000 && 2 * r < static_cast<MUINT32>(ctx.m_iIndexableBase);
    case kSm4Input: return r < 32;
    case kSm4Output: return r < 16;
    // Element 0x7FF doubles to 0xFFE, the last that fits the 12-bit field; 0x800 would wrap to
    // element 0.
    case kSm4ConstantBuffer: return r < 16 && (o.m_ucDimension < 2 || o.m_aIndex[1].m_uiValue < 0x800);
    default: return true;
    }
}

// Picks the builder for a decoded record. Where as() is used, the builder expects another opcode
// number than the parser's; elsewhere the parser's opcode stays in the record, and it is what
// distinguishes operations sharing a builder, such as and, or and xor.
bool Sm4Walk::Builder(const Sm4Instruction& I) {
    CodeGenContext& c = ctx;
    const auto as = [&](MUINT32 op) { rec.m_uiOpcode = op; };
    switch (I.m_ucOpcode) {
    case kSm4Add:
        as(2);
        c.EmitAdd(rec);
        break;
    case kSm4And:
    case kSm4Not:
    case kSm4Or:
    case kSm4Xor: c.EmitBitwiseLogic(rec); break;
    case kSm4DerivRtx:
        as(91);
        c.EmitDerivative(rec);
        break;
    case kSm4DerivRty:
        as(92);
        c.EmitDerivative(rec);
        break;
    case kSm4Discard:
        // Set after decoding, which clears the control word. The instruction's test sense, 1 or
        // otherwise, selects between the two values.
        rec.m_uiControl = I.m_uiWordA == 1 ? 0x20000 : 0x50000;
        c.EmitDiscard(rec);
        break;
    case kSm4Div: c.EmitDiv(rec); break;
    case kSm4Dp2:
        as(90);
        // The instruction has two sources, and this fills the third. Negative zero is the neutral
        // value of a floating-point addition, leaving even a sum of -0 unchanged.
        rec.m_auiSrc[2] = kBuiltinNegatedZero;
        c.EmitDp2(rec);
        break;
    case kSm4Dp3:
        as(8);
        c.EmitDp3(rec);
        break;
    case kSm4Dp4:
        as(9);
        c.EmitDp4(rec);
        break;
    case kSm4Eq:
    case kSm4Ge:
    case kSm4Lt:
    case kSm4Ne: c.EmitFloatCompare(rec); break;
    case kSm4Exp:
        as(14);
        c.EmitExp(rec);
        break;
    case kSm4Frc:
        as(19);
        c.EmitFrc(rec);
        break;
    case kSm4FtoI:
    case kSm4FtoU: c.EmitFloatToInt(rec); break;
    case kSm4IAdd: c.EmitIntegerAdd(rec); break;
    case kSm4IEq:
    case kSm4IGe:
    case kSm4ILt:
    case kSm4INe:
    case kSm4ULt:
    case kSm4UGe: c.EmitIntegerCompare(rec); break;
    case kSm4IMad:
    case kSm4UMad: c.EmitIntegerMad(rec); break;
    case kSm4IMax:
    case kSm4IMin:
    case kSm4UMax:
    case kSm4UMin: c.EmitIntegerMinMax(rec); break;
    case kSm4IMul:
    case kSm4UMul: c.EmitIntegerMul(rec); break;
    case kSm4INeg: c.EmitIntegerNegate(rec); break;
    case kSm4IShl: c.EmitShiftLeft(rec); break;
    case kSm4IShr:
    case kSm4UShr: c.EmitShiftRight(rec); break;
    case kSm4ItoF:
    case kSm4UtoF: c.EmitIntToFloat(rec); break;
    case kSm4Ld:
    // The offset is converted while the arguments are built and may add a literal of its own,
    // behind those of the decoded operands.
    case kSm4LdMs: c.EmitLoad(rec, binding, keys, c.Sm4TexelOffset(I)); break;
    case kSm4Sample: c.EmitSample(rec, binding, keys, c.Sm4TexelOffset(I), 1, 0, 0); break;
    case kSm4SampleC:
    case kSm4SampleCLz: c.EmitSampleCompare(rec, binding, keys, c.Sm4TexelOffset(I)); break;
    case kSm4SampleL:
    case kSm4SampleD:
    case kSm4SampleB: c.EmitSampleExplicit(rec, binding, keys, c.Sm4TexelOffset(I)); break;
    case kSm4Log:
        as(15);
        c.EmitLog(rec);
        break;
    case kSm4Mad:
        as(4);
        c.EmitMad(rec);
        break;
    case kSm4Min:
        as(10);
        c.EmitMinMax(rec);
        break;
    case kSm4Max:
        as(11);
        c.EmitMinMax(rec);
        break;
    case kSm4Mov:
        as(1);
        c.EmitMov(rec);
        break;
    case kSm4Movc: c.EmitMovc(rec); break;
    case kSm4Mul:
        as(5);
        c.EmitMul(rec);
        break;
    case kSm4ResInfo: c.EmitResInfo(rec, binding, I.m_uiWordA); break;
    case kSm4RoundNe: c.EmitRoundNearestEven(rec); break;
    case kSm4RoundNi:
        as(0x8000);
        c.EmitRoundDown(rec);
        break;
    case kSm4RoundPi:
        as(0x8001);
        c.EmitRoundUp(rec);
        break;
    case kSm4RoundZ:
        as(0x8002);
        c.EmitRoundToZero(rec);
        break;
    case kSm4Rsq: c.EmitRsq(rec); break;
    case kSm4Sqrt: c.EmitSqrt(rec); break;
    case kSm4SinCos: c.EmitSinCos(rec); break;
    // The one builder whose result is checked here. Failures of the others are noticed only if
    // they mark the context, which Run() checks after each instruction.
    case kSm4UDiv: return c.EmitUnsignedDivide(rec) != 0;
    default: break;  // above the table: decoded, no builder
    }
    return true;
}

}  // namespace

// Translates one program into this context. Only the program is required by the walk itself:
// without a binding there are no loop limits, without a stage record inputs outside pixel programs
// count as float, and without defaults the limits get placeholder values. A false result can leave
// the context partly filled.
MBOOL CodeGenContext::TranslateSm4Program(const Sm4Program* pProgram, const TextureUnitKeyTable* pKeys,
                                          const Sm4StageRecord* pStage, Sm4BindingInfo* pBinding,
                                          const MUINT32* puiDefaults) {
    if (pProgram == nullptr) return MFALSE;
    Sm4Walk walk(*this, *pProgram, pKeys, pStage, pBinding, puiDefaults);
    return walk.Run() ? MTRUE : MFALSE;
}
