// Structured control flow as leaves: flow nodes, which the board's flow unit
// executes (loop counters, tests of boolean constants, counter steps), and
// hardware nodes of units 8, 9 and 10 that compute and test the flow-state
// register 0xFFFF through the secondary operations 129-131, 386 and 387. The
// flow state is set up once per program by an Init node put at the front of
// the first block, by whichever pattern first needs it.
#include "shader/codegen/BuiltinConstants.h"
#include "shader/codegen/NodeBuilder.h"

namespace {

inline constexpr OperandWord kFlowState = 0x0C00FFFF;
// Holds the copy AppendElse takes of the flow state, because its second node needs the old value
// and the current one as separate sources.
inline constexpr OperandWord kSavedFlowState = 0x0C00FFFC;
inline constexpr OperandWord kMisc6Lane0 = 0x44000006;
inline constexpr OperandWord kFlowConstant =
    builtin::Read(builtin::Upper(builtin::kKillTest), builtin::kX) | kBothLanes;
inline constexpr OperandWord kLoopCarriedNone = 0xC400FFFF;

// MakeOperand keeps 16 bits of the register number, as the assertion below shows: 0x12345 becomes
// 0x2345 under the kind bits.
constexpr OperandWord LoopRegister(MUINT32 g) { return MakeOperand(kKindLoopRegister, g) | kLane0; }
constexpr OperandWord LoopCarried(MUINT32 g) { return MakeOperand(kKindLoopCarried, g) | kLane0; }
constexpr OperandWord FlowNode(MUINT32 b) { return MakeOperand(kKindFlowNode, b) | kLane0; }
static_assert(LoopRegister(3) == 0x94000003 && LoopCarried(0x12345) == 0xC4002345 && FlowNode(7) == 0xB4000007);

// A hardware-node pattern on the flow-state register.
struct FlowPattern {
    MUINT8 unit;
    MUINT16 secondary;
    // Control-word bits the constructor turns on and off; a bit in neither mask is left to the
    // caller, as kBoolTest leaves bit 13 to AppendBoolBranch.
    MUINT32 set;
    MUINT32 clear;
    MUINT8 selector;
};

inline constexpr FlowPattern kInit = {9, 131, Bits(4, 5, 12), BitRange(6, 11) | Bits(13, 27), 0xBC};
inline constexpr FlowPattern kRestore = {8, 129, Bits(4, 10, 11), Bits(5), 28};
inline constexpr FlowPattern kLoopTest = {9, 131, Bits(4, 10, 11), BitRange(5, 9) | Bits(13, 27), 0xBC};
inline constexpr FlowPattern kBoolTest = {9, 131, Bits(4, 10, 11), BitRange(5, 9) | Bits(27), 0xBC};
inline constexpr FlowPattern kPredicateTest = {8, 130, Bits(4, 10, 11), Bits(5, 8, 9), 28};
inline constexpr FlowPattern kElseSave = {8, 129, Bits(4, 10, 11), Bits(5), 28};
inline constexpr FlowPattern kElseFlip = {9, 131, Bits(4, 10, 11), Bits(5, 7, 9, 12, 13, 27), 0xDC};
inline constexpr FlowPattern kJump = {8, 387, Bits(4, 10, 11, 26, 27), Bits(5, 6, 7, 8, 9, 13), 0xBC};
inline constexpr FlowPattern kPredicateJump = {8, 386, Bits(4, 10, 11), Bits(5, 8, 9), 28};
inline constexpr FlowPattern kLabel = {9, 131, Bits(4, 10, 11), Bits(5, 6, 7, 8, 9, 12, 13, 27), 0xBC};

// One pattern node: the fields are placed by the caller in between.
class FlowStateNode {
public:
    FlowStateNode(CodeGenContext& ctx, const FlowPattern& p) : m_b(ctx) {
        // When no node could be made, nothing is filled in, so a caller must test Ok() before it
        // touches B() or N().
        if (!m_b.Ok()) return;
        CodeGenHwInstr& N = m_b.N();
        N.SetUnit(p.unit);
        N.m_uiControl &= ~(3u << 19);
        N.SetOpcode(0);
        N.SetSecondaryOp(p.secondary);
        // Every pattern writes the flow state unless the caller places another destination
        // afterwards, as AppendElse does for its save.
        m_b.PlaceDest(kFlowState);
        m_b.Control(p.set, p.clear);
        N.m_ucSelector = p.selector;
    }
    bool Ok() const { return m_b.Ok(); }
    NodeBuilder& B() { return m_b; }
    CodeGenHwInstr& N() { return m_b.N(); }
    // Runs last, just before the node is linked in, so its status bits win over whatever the
    // placing calls left there. A node that needs kStatusConditional therefore cannot go through
    // this class; AppendCounter builds its test directly for that reason.
    void Finish() {
        CodeGenHwInstr& N = m_b.N();
        N.m_ucStatus = static_cast<MUINT8>((N.m_ucStatus | kStatusDest) &
                                           ~(kStatusConditional | kStatusSelectorMod | kStatusMode2));
    }
    void Append() {
        Finish();
        m_b.Append();
    }
    void Prepend() {
        Finish();
        m_b.Prepend();
    }

private:
    NodeBuilder m_b;
};

// A flow node.
struct FlowRow {
    MUINT8 opcode;
    MUINT32 target;
    MUINT8 placement;
    OperandWord operand0, operand1, operand2;
    MUINT8 bit8;
};

// Builds one flow node from a row and appends it. If no node can be made it returns without a
// word, and the caller goes on with its next node.
void AppendFlow(CodeGenContext& ctx, const FlowRow& r) {
    CodeGenFlowInstr* n = ctx.NewFlowInstr();
    if (n == nullptr) return;
    n->m_uiControl &= 0x0FFFFFFF;
    n->SetFlowOpcode(r.opcode);
    if (r.bit8 != 0) n->m_uiControl |= 1u << 8;
    n->m_uiTarget = r.target;
    // Placement bits are added to those the new node already has, while the target and operands
    // are overwritten.
    n->m_usPlacement |= r.placement;
    n->m_uiOperand0 = r.operand0;
    n->m_uiOperand1 = r.operand1;
    n->m_uiOperand2 = r.operand2;
    ctx.AppendNode(n);
    // Drops the creator's reference; after this the node belongs to the list and must not be used
    // here.
    n->Release();
}

// Hands out the next flow-node number. A number is used up even when the caller ends up not naming
// it, as in AppendFlowOpen with no nesting and nothing inherited.
MUINT32 TakeFlowNode(CodeGenContext& ctx) { return ctx.m_uiFlowNodeCounter++; }

// The flow-state set-up, once per read, at the front of the first block.
void AppendInitOnce(CodeGenContext& ctx) {
    if (ctx.m_uiFlowOpen == 0) return;
    // Cleared before the node is built, so the set-up is tried once only; a failed attempt is not
    // repeated by the next pattern.
    ctx.m_uiFlowOpen = 0;
    FlowStateNode f(ctx, kInit);
    if (!f.Ok()) return;
    f.B().Place(kSrcB, kMisc6Lane0);
    f.B().Place(kSrcE, kFlowConstant);
    // Prepended rather than appended: the pattern that asks for it may sit deep inside a branch or
    // loop, yet the state must be valid before any flow node that reads it.
    f.Prepend();
}

// Predicate component tested: from the predicate's swizzle.
MUINT32 PredicateComponent(OperandWord p) {
    // Only a swizzle that repeats one component selects y, z or w: 0xAA is 10 10 10 10 in binary,
    // so component 2. Everything else, the identity 0xE4 included, tests x.
    switch (OperandSwizzle(p)) {
    case 0xAA: return 2;
    case 0xFF: return 3;
    case 0x55: return 1;
    default: return 0;
    }
}

// Compare and conditional jump: one lane of each source, the first
// source's lane as its first selector reads it.
void AppendCompareNode(CodeGenContext& ctx, const CodeGenInstr& rec, MUINT32 uiCode, MUINT32 uiSecondary,
                       MUINT32 uiBit13) {
    const OperandWord S0 = rec.m_auiSrc[0], S1 = rec.m_auiSrc[1];
    // The selector's low bit picks the lane and its high bit the half. A first selector of 3 gives
    // high bit 1 and low bit 1, so the lane mask is 1 << 1 = 2 and, for the first source, bit 9
    // gets set below.
    const MUINT32 a0 = SwizzleSelectorLowBit(0, S0), a1 = SwizzleSelectorLowBit(0, S1);
    const OperandWord F0 = Lanes(S0, SwizzleSelectorHighBit(0, S0), 1u << a0);
    const OperandWord F1 = Lanes(S1, SwizzleSelectorHighBit(0, S1), 1u << a1);
    // Only the first source is examined, so CompareCodeExchanging must have run on the record
    // beforehand to bring a constant there. The answer decides the unit and with it the slots: a
    // constant goes in E with the flow state in A, any other value in A with the flow state in C.
    const bool constant = IsConstantOperand(S0);
    const FlowPattern p = {static_cast<MUINT8>(constant ? 9 : 8), static_cast<MUINT16>(uiSecondary),
                           Bits(4, 10, 11) | (uiBit13 != 0 ? Bits(13) : 0), Bits(5) | (uiBit13 != 0 ? 0 : Bits(13)),
                           static_cast<MUINT8>((uiCode << 5) | kLaneCodeBoth)};
    FlowStateNode f(ctx, p);
    if (!f.Ok()) return;
    if (constant) {
        f.B().Control(0, Bits(27));
        f.B().Place(kSrcE, F0);
        f.B().Place(kSrcA, kFlowState);
    } else {
        f.B().Control(Bits(27), 0);
        f.B().Place(kSrcA, F0);
        f.B().Place(kSrcC, kFlowState);
    }
    f.B().Place(kSrcB, F1);
    f.B().ControlTo(Bits(9), a0);
    f.B().ControlTo(Bits(7), a1);
    f.Append();
}

// The comparison code of a record, with the sources exchanged when the
// second one is a constant.
MUINT32 CompareCodeExchanging(CodeGenInstr& rec) {
    // Changes the record itself: its sources stay exchanged for whoever reads it next. The
    // comparison has to be mirrored along with them, since r < c holds exactly when c > r.
    const MUINT32 c = rec.CompareCode();
    if (!IsConstantOperand(rec.m_auiSrc[1])) return MapCompareCode(c, c);
    const OperandWord t = rec.m_auiSrc[0];
    rec.m_auiSrc[0] = rec.m_auiSrc[1];
    rec.m_auiSrc[1] = t;
    return MapCompareCodeSwapped(c);
}

// A counter for a jump: the flow node, then its test.
void AppendCounter(CodeGenContext& ctx, MUINT32 n) {
    // The counter's flow node comes first because the hardware node after it reads FlowNode(b) as
    // its D source.
    const MUINT32 b = TakeFlowNode(ctx);
    // Each step of n clears one more low bit of the 23-bit field: n = 0 gives 0x3FFFFFFE, n = 3
    // gives 0x3FFFFFF0, and from 22 to 31 only 0x3F800000 remains. The mask on n keeps the shift
    // below 32, where C++ would leave it undefined.
    AppendFlow(ctx, {1, ((0xFFFFFFFEu << (n & 31)) & 0x7FFFFF) | 0x3F800000, 0x91, kEmptyOperand, kEmptyOperand,
                     FlowNode(b), 0});
    NodeBuilder nb(ctx);
    if (!nb.Ok()) return;
    CodeGenHwInstr& N = nb.N();
    N.SetUnit(10);
    N.SetOpcode(22);
    nb.Place(kSrcD, FlowNode(b));
    nb.Place(kSrcB, kFlowState);
    nb.PlaceDest(kFlowState);
    nb.Control(Bits(4, 6, 12, 13), Bits(5, 7, 26, 27) | BitRange(8, 11));
    N.SetLaneCode(31);
    N.m_ucStatus |= kStatusConditional;
    nb.Append();
}

}  // namespace

void CodeGenContext::AppendFlowStateInit() { AppendInitOnce(*this); }

void CodeGenContext::AppendFlowOpen(MUINT32 g, MUINT32 uiInherited, MINT32 iNesting, CodeGenBlock* pBlock) {
    const FlowTraceScope trace(*this, kTraceFlowNodes);
    const MUINT32 b = TakeFlowNode(*this);
    // An outermost loop fills LoopCarried(g) straight from its loop register. A nested one first
    // adjusts the value already there, prepares its own in FlowNode(b) and then combines the two,
    // so the enclosing loop's part is not simply overwritten.
    if (iNesting == 0) {
        AppendFlow(*this, {5, 0x01000000, 0x93, LoopRegister(g), kEmptyOperand, LoopCarried(g), 0});
    } else {
        AppendFlow(*this, {5, 0x01000000, 0x93, LoopRegister(g), kEmptyOperand, FlowNode(b), 0});
        // 0xFFFFFFF8 is -8 as a signed word, the opposite of the 8 AppendFlowClose uses on the
        // same register; a nested open needs a close that also passes a nonzero nesting.
        AppendFlow(*this, {14, 0xFFFFFFF8, 0x93, LoopCarried(g), kEmptyOperand, LoopCarried(g), 0});
        AppendFlow(*this, {7, 0xFF000000, 0x93, FlowNode(b), kEmptyOperand, FlowNode(b), 0});
        AppendFlow(*this, {8, 0, 0x96, LoopCarried(g), FlowNode(b), LoopCarried(g), 0});
    }
    if (uiInherited == 0) return;
    // Reuses FlowNode(b), which is possible only because the combining node above has already read
    // the nested value from it.
    AppendFlow(*this, {14, 0xFFFFFFFF, 0x93, LoopRegister(g), kEmptyOperand, FlowNode(b), 0});
    AppendInitOnce(*this);
    FlowStateNode f(*this, kLoopTest);
    if (!f.Ok()) return;
    f.B().Place(kSrcA, kFlowState);
    f.B().Place(kSrcB, kMisc6Lane0);
    f.B().Place(kSrcE, FlowNode(b));
    if (pBlock != nullptr) f.N().LinkTo(pBlock);
    f.Append();
}

void CodeGenContext::AppendFlowStep(MUINT32 g) {
    const FlowTraceScope trace(*this, kTraceFlowNodes);
    // The step names no flow node but still takes a number, so later nodes are numbered as if it
    // had one.
    ++m_uiFlowNodeCounter;
    AppendFlow(*this, {5, 0x01000000, 0x93, LoopCarried(g), kEmptyOperand, LoopCarried(g), 1});
}

void CodeGenContext::AppendFlowClose(MUINT32 g, MUINT32 uiLink, MUINT32 uiNesting, CodeGenBlock* pBlock) {
    const FlowTraceScope trace(*this, kTraceFlowNodes);
    // Depends on the nesting alone, so the register is put back even when uiLink is 0 and no
    // hardware node follows.
    if (uiNesting != 0) AppendFlow(*this, {14, 8, 0x93, LoopCarried(g), kEmptyOperand, LoopCarried(g), 0});
    if (uiLink == 0) return;
    FlowStateNode f(*this, kRestore);
    if (!f.Ok()) return;
    f.B().Place(kSrcC, kFlowState);
    if (pBlock != nullptr) f.N().LinkTo(pBlock);
    f.Append();
}

void CodeGenContext::AppendBoolBranch(OperandWord r, MUINT32 uiFlag) {
    const FlowTraceScope trace(*this, kTraceBoolCondition, r);
    const MUINT32 b = TakeFlowNode(*this);
    // Isolates the constant's bit; the next node moves it to a fixed place. For register 3 the
    // mask is 1 << 3 = 8 and the amount 30 - 3 = 27, so bit 3 ends at bit 30 whichever constant is
    // tested.
    AppendFlow(*this,
               {7, 1u << (r & 31), 0x93, MakeOperand(kKindBoolConst, r) | kLane0, kEmptyOperand, kLoopCarriedNone, 1});
    if (uiFlag == 0) return;
    AppendFlow(*this, {14, 30 - (r & 0xFFFF), 0x93, kLoopCarriedNone, kEmptyOperand, FlowNode(b), 0});
    AppendInitOnce(*this);
    FlowStateNode f(*this, kBoolTest);
    if (!f.Ok()) return;
    // Modifier 0xD turns the sense of the test round through bit 13.
    f.B().ControlTo(Bits(13), OperandModifier(r) == 0xD ? 1 : 0);
    f.B().Place(kSrcA, kFlowState);
    f.B().Place(kSrcB, kMisc6Lane0);
    f.B().Place(kSrcE, FlowNode(b));
    f.Append();
}

void CodeGenContext::AppendPredicateCondition(OperandWord p) {
    const FlowTraceScope trace(*this, kTracePredicateCondition, p);
    AppendInitOnce(*this);
    FlowStateNode f(*this, kPredicateTest);
    if (!f.Ok()) return;
    f.B().ControlTo(Bits(13), OperandModifier(p) == 0xD ? 1 : 0);
    f.N().SetSecondarySelector(PredicateComponent(p));
    f.B().Place(kSrcC, kFlowState);
    f.Append();
}

void CodeGenContext::AppendCompare(CodeGenInstr& rec) {
    const TraceScope trace(*this, kTraceCompare, rec);
    // Must come before the compare node is built, as it may exchange the record's sources.
    const MUINT32 code = CompareCodeExchanging(rec);
    AppendInitOnce(*this);
    AppendCompareNode(*this, rec, code, 131, 0);
}

void CodeGenContext::AppendBranchNode(MUINT32 uiFlag) {
    const FlowTraceScope trace(*this, kTraceFlowNodes);
    if (uiFlag == 0) return;
    FlowStateNode f(*this, kRestore);
    if (!f.Ok()) return;
    f.B().Place(kSrcC, kFlowState);
    f.Append();
}

void CodeGenContext::AppendElse(MUINT32 uiFlag) {
    const FlowTraceScope trace(*this, kTraceElse);
    if (uiFlag == 0) return;
    {
        FlowStateNode f(*this, kElseSave);
        if (!f.Ok()) return;
        f.B().Place(kSrcC, kFlowState);
        // Replaces the destination set by the constructor, so the live flow state is still intact
        // when the flip below reads it.
        f.B().PlaceDest(kSavedFlowState);
        f.Append();
    }
    // Reads both the saved and the current state, so it has to follow the save; if the save could
    // not be built, the function has already returned.
    FlowStateNode f(*this, kElseFlip);
    if (!f.Ok()) return;
    f.B().Place(kSrcA, kSavedFlowState);
    f.B().Place(kSrcB, kFlowState);
    f.B().Place(kSrcE, kFlowConstant);
    f.Append();
}

void CodeGenContext::AppendJump(MUINT32, MUINT32 uiFlag, MUINT32 n) {
    const FlowTraceScope trace(*this, kTraceJump, kEmptyOperand, static_cast<MINT32>(n), uiFlag);
    {
        // Does not ask for the Init node, so an earlier pattern must have set up the flow state.
        FlowStateNode f(*this, kJump);
        if (!f.Ok()) return;
        f.B().Place(kSrcA, kFlowState);
        f.B().Place(kSrcB, kFlowState);
        f.B().Place(kSrcC, kFlowState);
        f.Append();
    }
    if (uiFlag != 0) AppendCounter(*this, n);
}

void CodeGenContext::AppendPredicateJump(OperandWord p, MUINT32 uiFlag, MUINT32 n) {
    const FlowTraceScope trace(*this, kTracePredicateJump, p, static_cast<MINT32>(n), uiFlag);
    {
        FlowStateNode f(*this, kPredicateJump);
        if (!f.Ok()) return;
        // The opposite sense to AppendPredicateCondition: here bit 13 is set for a plain predicate
        // and clear for modifier 0xD.
        f.B().ControlTo(Bits(13), OperandModifier(p) != 0xD ? 1 : 0);
        f.N().SetSecondarySelector(PredicateComponent(p));
        f.B().Place(kSrcC, kFlowState);
        f.Append();
    }
    if (uiFlag != 0) AppendCounter(*this, n);
}

void CodeGenContext::AppendCondJump(CodeGenInstr& rec, MUINT32 uiFlag, MUINT32 n) {
    const FlowTraceScope trace(*this, kTraceCondJump, kEmptyOperand, static_cast<MINT32>(n), uiFlag, &rec);
    const MUINT32 code = CompareCodeExchanging(rec);
    // Same node as AppendCompare's, but with operation 387 in place of 131 and bit 13 set.
    AppendCompareNode(*this, rec, code, 387, 1);
    if (uiFlag != 0) AppendCounter(*this, n);
}

void CodeGenContext::AppendLabel(MUINT32 uiFlag) {
    const FlowTraceScope trace(*this, kTraceFlowNodes);
    if (uiFlag == 0) return;
    AppendInitOnce(*this);
    FlowStateNode f(*this, kLabel);
    if (!f.Ok()) return;
    f.B().Place(kSrcA, kFlowState);
    f.B().Place(kSrcB, kMisc6Lane0);
    f.B().Place(kSrcE, kFlowConstant);
    f.Append();
}
