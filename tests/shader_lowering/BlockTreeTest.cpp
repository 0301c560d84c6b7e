// Switches, functions and jumps: the block trees they lower into, run on
// the shader-unit model as the same control flow written in C++, and the
// level counts and failures they are known to give.
#include <functional>

#include "shader/codegen/Sm4Input.h"
#include "shader/ir/ShaderIr.h"
#include "testbed/shaderunit/BorrowedProgram.h"
#include "tests/shader_lowering/LoweringKit.h"

namespace {

using namespace lowertest;

// Constant register 20 holds (1, 3, 5, 0): the increments of the programs.
constexpr uint32_t kAddOne = 0x20000028;    // c20.x broadcast
constexpr uint32_t kAddThree = 0x20550028;  // c20.y
constexpr uint32_t kFive = 0x20AA0028;      // c20.z

class TreeTest : public IrLoweringTest {
protected:
    void Start() {
        m->Set(2, 20, {{1, 3, 5, 0}});
        for (uint32_t r = 0; r < 4; ++r) m->Set(0, r, {{0, 0, 0, 0}});
    }
    // ADD r.x = r.x + k.
    void Add(uint32_t r, uint32_t k) {
        CodeGenInstr rec = Record(2, D(r, 1), R(r), k);
        ctx->EmitAdd(rec);
    }
    // IFC r.x <code> k (1 GT, 2 EQ, 3 GE, 4 LT, 5 NE, 6 LE).
    ShaderIrInstruction& Ifc(uint32_t code, uint32_t r, uint32_t constReg, uint32_t sw) {
        instr->Reset();
        instr->m_uiOpcode = 41;
        instr->m_uiControl = code;
        instr->m_apSource[0]->SetRegister(kIrRegTemp, r);
        instr->m_apSource[0]->m_uiWord3 = ShaderIrOperand::Swizzle::Set(0, 0x00);
        instr->m_apSource[1]->SetRegister(kIrRegConst, constReg);
        instr->m_apSource[1]->m_uiWord3 = ShaderIrOperand::Swizzle::Set(0, sw);
        return *instr;
    }
    void Run(const CodeGenBlock* root) {
        ASSERT_FALSE(ctx->HasFailed());
        m->RunTree(root);
        EXPECT_TRUE(m->errors.empty()) << m->Errors();
    }
    // The levels and crossing flags of the jumps lowered so far.
    std::vector<std::pair<int, uint32_t>> Jumps() const {
        std::vector<std::pair<int, uint32_t>> v;
        for (const auto& e : m->Events())
            if (e.form == kTraceJump || e.form == kTraceCondJump || e.form == kTracePredicateJump)
                v.emplace_back(e.level, e.crossing);
        return v;
    }
};

// ---- switches

// A switch lowered from a list of labels: CASE v (the value in split form in
// register 10 + label index), DEFAULT, SWITCH/ENDSWITCH of a nested switch,
// bodies adding to r0 and BREAKs.
struct Label {
    enum Kind { kCase, kDefault, kBreak, kNestedSwitch } kind;
    uint32_t value = 0;
    uint32_t add = 0;  // the body: r0.x += c20 component (0 none)
};

// The labels are decoded as the translator decodes them.
constexpr CodeGenContext::Sm4Decoder DecodeTestCase = CodeGenContext::DecodeSm4;

class SwitchTest : public TreeTest {
protected:
    // Lowers switch (selector) { labels } and runs it; r0.x the result.
    float RunSwitch(uint32_t selector, const std::vector<Label>& labels) {
        Restart();
        Start();
        const uint32_t sel[4] = {selector, 0, 0, 0};
        SetInt(9, sel);
        // The program's instruction list, for the DEFAULT's scan: a nested
        // switch is SWITCH, CASE, ENDSWITCH.
        std::vector<Sm4Instruction> prog;
        std::vector<size_t> at;  // each label's position
        const auto push = [&](MUINT32 op, uint32_t reg) {
            Sm4Instruction I = {};
            I.m_ucOpcode = static_cast<MUINT8>(op);
            I.m_ucSourceCount = 1;
            I.m_aSrc[0].Set(kSm4Temp, reg);
            prog.push_back(I);
        };
        push(kSm4Switch, 9);
        for (size_t i = 0; i < labels.size(); ++i) {
            const uint32_t reg = 10 + static_cast<uint32_t>(i);
            const uint32_t v[4] = {labels[i].value, 0, 0, 0};
            SetInt(reg, v);
            at.push_back(prog.size());
            switch (labels[i].kind) {
            case Label::kCase: push(kSm4Case, reg); break;
            case Label::kDefault: push(kSm4Default, reg); break;
            case Label::kBreak: push(kSm4Break, reg); break;
            case Label::kNestedSwitch:
                push(kSm4Switch, reg);
                push(kSm4Case, reg);
                push(kSm4EndSwitch, reg);
                break;
            }
        }
        push(kSm4EndSwitch, 0);
        std::vector<Sm4Instruction*> ptrs;
        for (Sm4Instruction& I : prog) ptrs.push_back(&I);
        const shaderunit::BorrowedProgram view(ptrs.data(), static_cast<MUINT32>(ptrs.size()));
        const Sm4Program& program = view.Program();

        CodeGenInstr s;
        s.m_auiSrc[0] = R(9, 0x00);
        EXPECT_TRUE(ctx->EmitSwitch(s));
        for (size_t i = 0; i < labels.size(); ++i) {
            const Label& l = labels[i];
            CodeGenInstr rec;
            DecodeTestCase(*ctx, prog[at[i]], rec);
            switch (l.kind) {
            case Label::kCase: EXPECT_TRUE(ctx->EmitCase(rec)); break;
            case Label::kDefault:
                EXPECT_TRUE(ctx->EmitDefault(rec, program, static_cast<MUINT32>(at[i]), DecodeTestCase));
                break;
            case Label::kBreak: EXPECT_TRUE(ctx->EmitBreakSm4()); break;
            case Label::kNestedSwitch:
                // An empty inner switch with a label of the same value.
                EXPECT_TRUE(ctx->EmitSwitch(rec));
                EXPECT_TRUE(ctx->EmitCase(rec));
                EXPECT_TRUE(ctx->EmitEndSwitch());

                break;
            }
            if (l.add != 0) Add(0, kAddOne | ((l.add - 1) * 0x550000));
        }
        EXPECT_TRUE(ctx->EmitEndSwitch());
        EXPECT_EQ(ctx->BlockDepth(), 1u);
        Run(ctx->FirstBlock());
        return m->Lane(0, 0, 0);
    }
};

TEST_F(SwitchTest, FallThroughBreakAndDefaultAgainstCpp) {
    // switch (s) { case 1: r += 1;  case 2: r += 3; break;  case 7: r += 5;
    //              default: r += 1; case 0x10001: r += 3; }   (nested switch
    // between DEFAULT and ENDSWITCH, whose CASE 7 is not counted)
    const std::vector<Label> labels = {
        {Label::kCase, 1, 1},       {Label::kCase, 2, 2},    {Label::kBreak},
        {Label::kCase, 7, 3},       {Label::kDefault, 0, 1}, {Label::kNestedSwitch, 7, 0},
        {Label::kCase, 0x10001, 2},
    };
    const auto cpp = [](uint32_t s) {
        float r = 0;
        switch (s) {
        case 1: r += 1; [[fallthrough]];
        case 2: r += 3; break;
        case 7: r += 5; [[fallthrough]];
        default: r += 1; [[fallthrough]];
        case 0x10001: r += 3;
        }
        return r;
    };
    for (uint32_t s : {1u, 2u, 7u, 0x10001u, 0x10007u, 0u, 0xFFFFFFFFu})
        EXPECT_EQ(RunSwitch(s, labels), cpp(s)) << std::hex << s;
}

TEST_F(SwitchTest, DefaultFirstAndEmptyCases) {
    // switch (s) { default: r += 5; break; case 1: case 2: r += 1; }
    const std::vector<Label> labels = {
        {Label::kDefault, 0, 3}, {Label::kBreak}, {Label::kCase, 1, 0}, {Label::kCase, 2, 1}};
    for (uint32_t s : {0u, 1u, 2u, 3u, 0x20001u}) EXPECT_EQ(RunSwitch(s, labels), s == 1 || s == 2 ? 1.0f : 5.0f) << s;
    // CASE 1 directly before CASE 2: the first body holds the flag move alone.
    const CodeGenBlock* sw = nullptr;
    for (MINT32 i = 0; i < ctx->FirstBlock()->ChildCount(); ++i)
        if (shaderunit::IsBlock(ctx->FirstBlock()->Child(i)))
            sw = static_cast<const CodeGenBlock*>(ctx->FirstBlock()->Child(i));
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->m_uiKind, static_cast<MUINT32>(kSwitchBlock));
    std::vector<const CodeGenBlock*> bodies;
    for (MINT32 i = 0; i < sw->ChildCount(); ++i)
        if (shaderunit::IsBlock(sw->Child(i))) bodies.push_back(static_cast<const CodeGenBlock*>(sw->Child(i)));
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(bodies[1]->ChildCount(), 1);
}

TEST_F(SwitchTest, TemporariesHeldAndFailures) {
    Start();
    CodeGenInstr s;
    s.m_auiSrc[0] = R(9, 0x00);
    ctx->m_uiSecondTemporary = 0x8000;
    ASSERT_TRUE(ctx->EmitSwitch(s));
    const auto* sw = static_cast<const CodeGenSwitchBlock*>(ctx->CurrentBlock());
    EXPECT_EQ(ctx->m_uiSecondTemporary, ctx->m_uiNextTemporary);
    EXPECT_LT(sw->m_uiMatchedFlag, ctx->m_uiSecondTemporary);
    EXPECT_EQ(sw->m_uiModeWord, 1u);
    // A DEFAULT without its ENDSWITCH later in the program fails.
    Sm4Instruction def = {};
    def.m_ucOpcode = kSm4Default;
    Sm4Instruction* list[] = {&def};
    const shaderunit::BorrowedProgram view(list, 1);
    const Sm4Program& program = view.Program();
    ASSERT_TRUE(ctx->EmitEndSwitch());
    EXPECT_EQ(ctx->m_uiSecondTemporary, 0x8000u);
    ASSERT_TRUE(ctx->EmitSwitch(s));
    EXPECT_FALSE(ctx->EmitDefault(s, program, 0, DecodeTestCase));
    // No switch open: the labels and the end fail.
    Restart();
    EXPECT_FALSE(ctx->EmitCase(s));
    EXPECT_FALSE(ctx->EmitEndSwitch());
    // A switch under another open block: the end fails while it is on top.
    ASSERT_TRUE(ctx->EmitSwitch(s));
    ASSERT_TRUE(ctx->OpenPlainBlock());
    EXPECT_FALSE(ctx->EmitEndSwitch());
}

// ---- functions

class FunctionTest : public TreeTest {};

TEST_F(FunctionTest, CallsBeforeLabelsAndIdLists) {
    Start();
    CodeGenBlock* main = ctx->FirstBlock();
    // main: CALL 3; CALL 3; r0 += 1; RET.   LABEL 3: r0 += 3; CALL 4; RET.
    // LABEL 4: r1 += 5; RET.
    ASSERT_TRUE(ctx->EmitCall(3));
    auto* f3 = static_cast<CodeGenFunction*>(ctx->m_functions.Find(4));
    ASSERT_NE(f3, nullptr);
    ASSERT_TRUE(ctx->EmitCall(3));
    Add(0, kAddOne);
    EXPECT_FALSE(ctx->EmitLabel(3));  // the main program is still open
    ASSERT_TRUE(ctx->EmitFunctionEnd());
    EXPECT_EQ(ctx->BlockDepth(), 0u);
    EXPECT_EQ(static_cast<CodeGenFunction*>(main)->CalleeCount(), 1u);  // two calls, one id
    EXPECT_EQ(static_cast<CodeGenFunction*>(main)->GetCallee(0), 4u);
    ASSERT_TRUE(ctx->EmitLabel(3));
    EXPECT_EQ(ctx->CurrentBlock(), f3);  // the block the CALL made
    Add(0, kAddThree);
    ASSERT_TRUE(ctx->EmitCall(4));
    ASSERT_TRUE(ctx->EmitFunctionEnd());
    ASSERT_TRUE(ctx->EmitLabel(4));
    Add(1, kFive);
    ASSERT_TRUE(ctx->EmitFunctionEnd());
    Run(main);
    EXPECT_EQ(m->Lane(0, 0, 0), 3.0f + 3.0f + 1.0f);
    EXPECT_EQ(m->Lane(0, 2, 0), 10.0f);
    // Labels out of range.
    EXPECT_FALSE(ctx->EmitLabel(255));
    EXPECT_FALSE(ctx->EmitLabel(-2));
    ASSERT_TRUE(ctx->EmitLabel(-1));  // the main program again
    EXPECT_EQ(ctx->CurrentBlock(), main);
    EXPECT_FALSE(ctx->EmitCall(255));
}

TEST_F(FunctionTest, DivergenceFixedByTheFirstCallerAndCallNz) {
    ctx->CurrentBlock()->m_uiModeWord = 1;
    ASSERT_TRUE(ctx->EmitCall(0));
    ctx->CurrentBlock()->m_uiModeWord = 0;
    ASSERT_TRUE(ctx->EmitCall(0));
    EXPECT_EQ(ctx->m_functions.Find(1)->m_uiModeWord, 1u);
    // CALLNZ b2: a conditional block whose only node is the call.
    Restart();
    Start();
    instr->Reset();
    instr->m_uiOpcode = 26;
    instr->m_apSource[0]->SetRegister(kIrRegTemp, 7);  // label 7
    instr->m_apSource[1]->SetRegister(kIrRegConstBool, 2);
    ASSERT_TRUE(ctx->EmitCallNz(*instr));
    const CodeGenBlock* main = ctx->FirstBlock();
    const CodeGenBlock* cond = static_cast<const CodeGenBlock*>(main->Child(main->ChildCount() - 1));
    ASSERT_EQ(cond->m_uiKind, static_cast<MUINT32>(kCondBlock));
    ASSERT_EQ(cond->ChildCount(), 1);
    EXPECT_EQ(cond->Child(0), ctx->m_functions.Find(8));
    ASSERT_TRUE(ctx->EmitFunctionEnd());
    ASSERT_TRUE(ctx->EmitLabel(7));
    Add(0, kFive);
    ASSERT_TRUE(ctx->EmitFunctionEnd());
    m->boolConstants = 1u << 2;
    Run(main);
    EXPECT_EQ(m->Lane(0, 0, 0), 5.0f);
}

TEST_F(FunctionTest, ObjectCodeFunctionsAndCalls) {
    // At depth 0 the id is the function number; nested bodies take negated
    // plain-block numbers and are nodes of the current block.
    ctx->PopBlock();
    CodeGenInstr rec;
    rec.m_auiSrc[0] = 6;
    ctx->m_uiLoopFlag = 1;
    ASSERT_TRUE(ctx->EmitFunctionObjectCode(rec));
    CodeGenBlock* f6 = ctx->CurrentBlock();
    EXPECT_EQ(f6->m_iIdentifier, 6);
    EXPECT_EQ(f6->m_uiModeWord, 1u);
    ASSERT_TRUE(ctx->EmitFunctionObjectCode(rec));
    EXPECT_EQ(ctx->CurrentBlock()->m_iIdentifier, -1);
    EXPECT_EQ(ctx->m_labels.m_iNext, 2);
    EXPECT_EQ(f6->Child(f6->ChildCount() - 1), ctx->CurrentBlock());
    ASSERT_TRUE(ctx->EmitFunctionEndObjectCode());
    EXPECT_EQ(ctx->m_functions.m_iCurrent, 6);
    rec.m_auiSrc[0] = 9;
    ASSERT_TRUE(ctx->EmitCallObjectCode(rec));
    auto* f9 = static_cast<CodeGenFunction*>(ctx->m_functions.Find(9));
    ASSERT_NE(f9, nullptr);
    EXPECT_EQ(f9->GetCallee(0), 9u);  // the callee's own list
    EXPECT_EQ(f9->m_uiModeWord, 1u);
    ASSERT_TRUE(ctx->EmitFunctionEndObjectCode());
    EXPECT_EQ(ctx->BlockDepth(), 0u);
    EXPECT_FALSE(ctx->EmitFunctionEndObjectCode());
    EXPECT_FALSE(ctx->EmitCallObjectCode(rec));
}

// ---- jumps

class JumpTest : public TreeTest {};

TEST_F(JumpTest, LevelCountsOfTheParts) {
    Sm4Instruction sm4 = {};
    // BREAK directly in a switch inside a loop leaves the switch (0); in
    // an IF inside a loop: 1, crossing.
    ctx->m_uiLoopFlag = 1;
    ASSERT_TRUE(ctx->EmitLoopSm4(sm4, 0, -1, 0));
    CodeGenInstr s;
    s.m_auiSrc[0] = R(9, 0x00);
    ASSERT_TRUE(ctx->EmitSwitch(s));
    ASSERT_TRUE(ctx->EmitBreakSm4());
    ASSERT_TRUE(ctx->EmitEndSwitch());
    ASSERT_TRUE(ctx->EmitIf(Ifc(2, 0, 20, 0x00)));
    ASSERT_TRUE(ctx->EmitBreakSm4());
    ASSERT_TRUE(ctx->EmitEndIf());
    ASSERT_TRUE(ctx->EmitEndRep());
    // CONTINUE in the plain block of its loop: 0; in an IF there: 1.
    ctx->m_auiLabelState[0] = 1;
    ASSERT_TRUE(ctx->EmitLoopSm4(sm4, 0, -1, 0));
    ASSERT_TRUE(ctx->EmitContinueSm4());
    ASSERT_TRUE(ctx->EmitIf(Ifc(2, 0, 20, 0x00)));
    ASSERT_TRUE(ctx->EmitContinueSm4());
    ASSERT_TRUE(ctx->EmitEndIf());
    ASSERT_TRUE(ctx->ClosePlainBlock());
    ASSERT_TRUE(ctx->EmitContinueSm4());  // directly in the loop: -1
    ASSERT_TRUE(ctx->EmitEndRep());
    // Early RET in the function's plain block: 0; inside a loop there: 1;
    // directly in the function block: -1.
    ctx->m_auiLabelState[0] = 0;
    ASSERT_TRUE(ctx->OpenPlainBlock());
    ASSERT_TRUE(ctx->EmitReturnJump());
    ASSERT_TRUE(ctx->EmitLoopSm4(sm4, 0, -1, 0));
    ASSERT_TRUE(ctx->EmitReturnJump());
    ASSERT_TRUE(ctx->EmitEndRep());
    ASSERT_TRUE(ctx->ClosePlainBlock());
    ASSERT_TRUE(ctx->EmitReturnJump());
    const std::vector<std::pair<int, uint32_t>> want = {{0, 0},  {1, 1}, {0, 0}, {1, 1},
                                                        {-1, 0}, {0, 0}, {1, 1}, {-1, 0}};
    EXPECT_EQ(Jumps(), want);
    // Outside any function: -2; nothing to leave: dropped.
    Restart();
    ctx->PopBlock();
    ASSERT_TRUE(ctx->EmitReturnJump());
    EXPECT_EQ(Jumps(), (std::vector<std::pair<int, uint32_t>>{{-2, 0}}));
    EXPECT_FALSE(ctx->EmitBreakSm4());
    Restart();
    ASSERT_TRUE(ctx->EmitBreakSm4());
    ASSERT_TRUE(ctx->EmitContinueSm4());
    EXPECT_TRUE(Jumps().empty());
}

TEST_F(JumpTest, LoopsWithBreakContinueAndReturnRunAsInCpp) {
    Start();
    Sm4Instruction sm4 = {};
    // loop { if (r0 == 5) break; r0 += 1; }          (default 16 iterations)
    ctx->m_uiLoopFlag = 1;
    ASSERT_TRUE(ctx->EmitLoopSm4(sm4, 0, -1, 0));
    ASSERT_TRUE(ctx->EmitIf(Ifc(2, 0, 20, 0xAA)));
    ASSERT_TRUE(ctx->EmitBreakSm4());
    ASSERT_TRUE(ctx->EmitEndIf());
    Add(0, kAddOne);
    ASSERT_TRUE(ctx->EmitEndRep());
    // loop (4) { r1 += 1; if (r1 >= 3) continue; r2 += 1; }
    ctx->m_uiLoopFlag = 0;
    ctx->m_auiLabelState[0] = 1;
    m->intConstants[9] = {4, 0, 0, 0};
    ASSERT_TRUE(ctx->EmitLoopSm4(sm4, 0, 9, 0));
    Add(1, kAddOne);
    ASSERT_TRUE(ctx->EmitIf(Ifc(3, 1, 20, 0x55)));
    ASSERT_TRUE(ctx->EmitContinueSm4());
    ASSERT_TRUE(ctx->EmitEndIf());
    Add(2, kAddOne);
    ASSERT_TRUE(ctx->ClosePlainBlock());
    ASSERT_TRUE(ctx->EmitEndRep());
    // if (r0 == 5) { r3 += 1; return; }  r3 += 3;   (in the main program's
    // plain block of a function that returns early)
    ctx->m_auiLabelState[0] = 0;
    ctx->m_auiLabelState[1] = 1;
    ASSERT_TRUE(ctx->OpenPlainBlock());
    ASSERT_TRUE(ctx->EmitIf(Ifc(2, 0, 20, 0xAA)));
    Add(3, kAddOne);
    ASSERT_TRUE(ctx->EmitReturnJump());
    ASSERT_TRUE(ctx->EmitEndIf());
    Add(3, kAddThree);
    ASSERT_TRUE(ctx->ClosePlainBlock());
    Run(ctx->FirstBlock());
    float r0 = 0, r1 = 0, r2 = 0, r3 = 0;
    for (int i = 0; i < 16; ++i) {
        if (r0 == 5) break;
        r0 += 1;
    }
    for (int i = 0; i < 4; ++i) {
        r1 += 1;
        if (r1 >= 3) continue;
        r2 += 1;
    }
    [&] {
        if (r0 == 5) {
            r3 += 1;
            return;
        }
        r3 += 3;
    }();
    EXPECT_EQ(m->Lane(0, 0, 0), r0);
    EXPECT_EQ(m->Lane(0, 2, 0), r1);
    EXPECT_EQ(m->Lane(0, 4, 0), r2);
    EXPECT_EQ(m->Lane(0, 6, 0), r3);
}

TEST_F(JumpTest, IntermediateFormAndObjectCodeBreaks) {
    Start();
    ShaderIrInstruction* rep = ShaderIrInstruction::Create();
    ASSERT_NE(rep, nullptr);
    rep->m_apSource[0]->SetRegister(kIrRegConstInt, 2);
    m->intConstants[2] = {10, 0, 0, 0};
    // rep (10) { r0 += 1; breakc (c20.x < c20.z) }: two constants, source 0
    // moved; then rep (10) { r1 += 1; breakc (r1.x == -r1.x) }: kept.
    ASSERT_TRUE(ctx->EmitRep(*rep));
    Add(0, kAddOne);
    ShaderIrInstruction& b = Ifc(4, 0, 20, 0xAA);
    b.m_uiOpcode = 45;
    b.m_apSource[0]->SetRegister(kIrRegConst, 20);
    ASSERT_TRUE(ctx->EmitBreak(b));
    ASSERT_TRUE(ctx->EmitEndRep());
    ASSERT_TRUE(ctx->EmitRep(*rep));
    Add(1, kAddOne);
    ShaderIrInstruction& b2 = Ifc(2, 1, 0, 0x00);
    b2.m_uiOpcode = 45;
    b2.m_apSource[1]->SetRegister(kIrRegTemp, 1);
    b2.m_apSource[1]->m_uiWord3 = ShaderIrOperand::SourceModifier::Set(0, 1);
    ASSERT_TRUE(ctx->EmitBreak(b2));
    ASSERT_TRUE(ctx->EmitEndRep());
    MDelete(rep);
    int condJumps = 0;
    for (const auto& e : m->Events())
        if (e.form == kTraceCondJump) {
            ++condJumps;
            EXPECT_NE(OperandKindOf(e.rec.m_auiSrc[0]), static_cast<uint32_t>(kKindConstant));
            EXPECT_NE(e.rec.m_auiSrc[1], 0x2000F9C2u);
        }
    EXPECT_EQ(condJumps, 2);
    Run(ctx->FirstBlock());
    EXPECT_EQ(m->Lane(0, 0, 0), 1.0f);   // 1 < 5: left after the first pass
    EXPECT_EQ(m->Lane(0, 2, 0), 10.0f);  // r1 == -r1 never holds for r1 > 0
    // The object code's break_group: dropped while no plain block, loop or
    // function is current; a failure when the plain-block id names none.
    Restart();
    CodeGenInstr g;
    g.m_uiControl = 254u << 16;
    ASSERT_TRUE(ctx->EmitBreakObjectCode(g));
    EXPECT_TRUE(m->Events().empty());
    ctx->m_labels.m_iCurrent = 5;
    EXPECT_FALSE(ctx->EmitBreakObjectCode(g));
    // break_kill kills whatever is open.
    g.m_uiControl = 253u << 16;
    ASSERT_TRUE(ctx->EmitBreakObjectCode(g));
    m->Run();
    EXPECT_EQ(m->Lane(0, 0xFFF9, 0), 1.0f);
    EXPECT_EQ(m->Lane(0, 0xFFF9, 1), 1.0f);
}

TEST(LoweringAllocation, SwitchFunctionsAndJumps) {
    SweepAllocationFailures([](CodeGenContext& ctx) {
        Sm4Instruction def = {}, end = {}, cs = {};
        def.m_ucOpcode = kSm4Default;
        cs.m_ucOpcode = kSm4Case;
        end.m_ucOpcode = kSm4EndSwitch;
        Sm4Instruction* list[] = {&def, &cs, &end};
        const shaderunit::BorrowedProgram view(list, 3);
        const Sm4Program& program = view.Program();
        CodeGenInstr s;
        s.m_auiSrc[0] = R(9, 0x00);
        Sm4Instruction sm4 = {};
        ctx.m_uiLoopFlag = 1;
        const bool ok = ctx.EmitLoopSm4(sm4, 0, -1, 0) && ctx.EmitSwitch(s) && ctx.EmitCase(s) && ctx.EmitBreakSm4() &&
                        ctx.EmitDefault(s, program, 0, DecodeTestCase) && ctx.EmitCase(s) && ctx.EmitEndSwitch() &&
                        ctx.EmitCall(4) && ctx.EmitEndRep() && ctx.EmitFunctionEnd() && ctx.EmitLabel(4) &&
                        ctx.EmitIfSm4(s, 1) && ctx.EmitReturnJump() && ctx.EmitEndIf() && ctx.EmitFunctionEnd() &&
                        ctx.EmitLabel(-1);
        if (!ok) ctx.MarkFailed();
    });
}

}  // namespace
