// Fixed node sequences for the operations the board has no single
// instruction for: reciprocal, reciprocal square root, base-2 exponential
// and logarithm, sine and cosine, and the cross product. Each is an estimate
// or range reduction, refinement or polynomial steps with built-in
// constants, and one final node per written destination half. The scalar
// operations read source component x and write every written component.
#include "shader/codegen/NodeBuilder.h"
#include "shader/codegen/Sequences.h"

namespace {

// Built-in constant halves of the sequences (both lanes, lane 0, lane 1).
constexpr OperandWord K(MUINT32 n) { return KindBits(kKindConstant) | kBothLanes | n; }
constexpr OperandWord K0(MUINT32 n) { return KindBits(kKindConstant) | kLane0 | n; }
constexpr OperandWord K1(MUINT32 n) { return KindBits(kKindConstant) | kLane1 | n; }
static_assert(K(0xF9C9) == 0x2C00F9C9 && K0(0xF9CA) == 0x2400F9CA && K1(0xF9CA) == 0x2800F9CA);
// Register R with lane 0, lane 1, both lanes.
constexpr OperandWord L0(MUINT32 r) { return kLane0 | (r & 0xFFFF); }
constexpr OperandWord L1(MUINT32 r) { return kLane1 | (r & 0xFFFF); }
constexpr OperandWord LB(MUINT32 r) { return kBothLanes | (r & 0xFFFF); }
// Miscellaneous input 6.
inline constexpr OperandWord kX6Lane0 = 0x44000006;
inline constexpr OperandWord kX6Lane1 = 0x48000006;
inline constexpr OperandWord kX6Both = 0x4C000006;

// What every sequence reads of its record.
struct SeqInput {
    const CodeGenInstr& rec;
    MUINT32 M;       // destination write mask
    MUINT32 p;       // the first written half
    MUINT32 mp;      // lanes written in half p
    MUINT32 e;       // lane of the lowest written component of half p
    MUINT32 l;       // lane of the source's x component
    OperandWord Sx;  // the source's x component: its half, that lane
    bool constant;   // Sx is a constant operand

    explicit SeqInput(const CodeGenInstr& r) : rec(r) {
        M = OperandWriteMask(r.m_auiDest[0]);
        p = (M & 3) != 0 ? 0 : 1;
        mp = ComponentSelector(p, M);
        e = (mp & 1) != 0 ? 0 : 1;
        const OperandWord S = r.m_auiSrc[0];
        l = SwizzleSelectorLowBit(0, S);
        Sx = Lanes(S, SwizzleSelectorHighBit(0, S), 1u << l);
        constant = IsConstantOperand(S);
    }
    // Half 1 is written too by a second final node.
    bool SecondHalf() const { return p == 0 && (M & 0xC) != 0; }
};

// An intermediate node: unit without a mode, destination and result
// filled, selector bits 5-7 0 unless set, a fixed lane code.
void Intermediate(NodeBuilder& b, MUINT32 unit, MUINT32 opcode, MINT32 secondary, OperandWord dest, MUINT32 lane) {
    CodeGenHwInstr& N = b.N();
    N.SetUnit(unit);
    N.SetOpcode(opcode);
    if (secondary >= 0) N.SetSecondaryOp(static_cast<MUINT32>(secondary));
    N.SetStatus(kStatusConditional | kStatusMode2, 0);
    b.ResultModifier(0);
    N.SetLaneCode(lane);
    b.PlaceDest(dest);
}

// A final node writing destination half `half` with the record's lanes,
// result modifier, predicate and mode.
void Final(NodeBuilder& b, const SeqInput& in, MUINT32 unit, MUINT32 opcode, MINT32 secondary, MUINT32 half) {
    CodeGenHwInstr& N = b.N();
    const CodeGenInstr& rec = in.rec;
    N.SetUnitAndMode(unit, ModeOf(rec.m_uiModeWord));
    N.SetOpcode(opcode);
    if (secondary >= 0) N.SetSecondaryOp(static_cast<MUINT32>(secondary));
    b.PlaceDest(Lanes(rec.m_auiDest[0], half, (in.M >> (2 * half)) & 3));
    b.ResultModifier(DestResultModifierCode(rec.m_auiDest[0]));
    N.SetLaneCode(SelectOperandLane(half, rec.m_uiPredicated, rec.m_uiPredicate, in.M));
    b.RecordStatus(rec);
}

// The source in the first node: a general one into its field (control bits
// 26 and 27 set, or 10 and 11 for srcC), a constant one into srcD (srcE on
// unit 9) with those bits cleared.
void PlaceSource(NodeBuilder& b, const SeqInput& in, HwSrc general, MUINT32 unit) {
    const MUINT32 bits = general == kSrcC ? Bits(10, 11) : Bits(26, 27);
    if (in.constant) {
        b.Place(unit == 9 ? kSrcE : kSrcD, in.Sx);
        b.Control(0, bits);
    } else {
        b.Place(general, in.Sx);
        b.Control(bits, 0);
    }
}

// The lane a node reads of an operand for one destination lane: the lane
// the operand names, or with both lanes the destination lane itself.
MUINT32 LaneFor(OperandWord w, MUINT32 uiDestLane) {
    const MUINT32 lanes = OperandLanes(w);
    return lanes == 1 ? 0 : lanes == 2 ? 1 : uiDestLane;
}

// The control bits by which a node reads the registers placed in it, for
// the nodes whose bits the sequence tables leave open: a pair of control
// bits holds, per destination lane (lane 0 the higher bit), the lane read of
// one field. The common form reads the first source (bits 29-35 of the
// word) through bits 9 and 8, marked present by bits 27 and 26, the second
// through bits 7 and 6, and the third (bits 15-21) through bits 5 and 4,
// marked present by bits 11 and 10. The refinement and polynomial steps
// (opcodes 19 and 275) read the first source through bits 7 and 6, the
// second through bits 11 and 10 and the third through bits 27 and 26.
void RouteLanes(NodeBuilder& b) {
    CodeGenHwInstr& N = b.N();
    const bool step = (N.GetOpcode() & 0xFF) == 19;
    const auto route = [&b](MUINT32 hi, OperandWord w) {
        b.ControlTo(Bits(hi), LaneFor(w, 0));
        b.ControlTo(Bits(hi - 1), LaneFor(w, 1));
    };
    if ((N.m_ucPlacement & kPlaceSrcA) != 0) {
        if (!step) b.Control(Bits(26, 27), 0);
        route(step ? 7 : 9, N.m_uiSrcA);
    }
    if ((N.m_ucPlacement & kPlaceSrcB) != 0) route(step ? 11 : 7, N.m_uiSrcB);
    if ((N.m_ucPlacement & kPlaceSrcC) != 0) {
        if (!step) b.Control(Bits(10, 11), 0);
        route(step ? 27 : 5, N.m_uiSrcC);
    }
}

// The final halves: p, then half 1 when written too.
template <class F>
void ForFinalHalves(const SeqInput& in, F f) {
    f(in.p);
    if (in.SecondHalf()) f(1u);
}

}  // namespace

// ---- reciprocal

void CodeGenContext::EmitTempSequence2(CodeGenInstr& rec) {
    const TraceScope trace(*this, kTraceReciprocal, rec);
    const SeqInput in(rec);
    if (in.M == 0) return;
    const MUINT32 T = TakeTemporaries(2);
    const MUINT32 lane1 = SelectOperandLane(in.p, 0, 0, in.M);
    const OperandWord Tm = (in.mp << 26) | T;
    {
        NodeBuilder b(*this);
        if (!b.Ok()) return;
        Intermediate(b, 10, 17, -1, Tm, lane1);
        PlaceSource(b, in, kSrcA, 10);
        b.ControlTo(Bits(8, 9), in.l);
        b.Control(Bits(12, 13), 0);
        b.Append();
    }
    // A refinement step of the estimate in T into T+1.
    const auto refine = [&]() {
        NodeBuilder b(*this);
        if (!b.Ok()) return false;
        Intermediate(b, in.constant ? 9 : 8, 257, 26, LB(T + 1), kLaneCodeBoth);
        if (in.constant) {
            b.Place(kSrcE, in.Sx);
            b.Place(kSrcA, kX6Lane0);
        } else {
            b.Place(kSrcA, in.Sx);
            b.Place(kSrcC, kX6Lane1);
        }
        b.Place(kSrcB, (1u << (26 + in.e)) | T);
        b.Control(Bits(4, 10, 13), 0);
        b.ControlTo(Bits(8, 9), in.l);
        b.ControlTo(Bits(6, 7), in.e);
        b.CompareValue(5);
        b.Append();
        return true;
    };
    // The corrected value: T lane e, the two lanes of T+1 and a constant.
    const auto correct = [&](NodeBuilder& b) {
        b.Place(kSrcA, (1u << (26 + in.e)) | T);
        b.Place(kSrcB, L0(T + 1));
        b.Place(kSrcC, L1(T + 1));
        b.Place(kSrcD, K(0xF9CA));
        b.Control(Bits(8, 9, 26, 27), Bits(4, 5, 10, 11));
        b.ControlTo(Bits(6, 7), in.e);
    };
    if (!refine()) return;
    {
        NodeBuilder b(*this);
        if (!b.Ok()) return;
        Intermediate(b, 10, 19, -1, Tm, lane1);
        correct(b);
        b.Append();
    }
    if (!refine()) return;
    ForFinalHalves(in, [&](MUINT32 half) {
        NodeBuilder b(*this);
        if (!b.Ok()) return;
        Final(b, in, 10, 19, -1, half);
        correct(b);
        b.Append();
    });
}

// ---- reciprocal square root

namespace {

// The first node of the root and logarithm: S.x into lane 0 of T.
void AppendMoveToLane0(CodeGenContext& ctx, const SeqInput& in, MUINT32 T) {
    NodeBuilder b(ctx);
    if (!b.Ok()) return;
    Intermediate(b, 10, 20, -1, L0(T), kLaneCodeLane0);
    PlaceSource(b, in, kSrcC, 10);
    b.ControlTo(Bits(4, 5), in.l);
    b.Control(Bits(12, 13), Bits(8, 9));
    b.Append();
}

}  // namespace

void CodeGenContext::EmitTempSequence2B(CodeGenInstr& rec) {
    const TraceScope trace(*this, kTraceRsq, rec);
    const SeqInput in(rec);
    if (in.M == 0) return;
    const MUINT32 T = TakeTemporaries(2);
    AppendMoveToLane0(*this, in, T);
    {
        NodeBuilder b(*this);
        if (!b.Ok()) return;
        Intermediate(b, 9, 273, 26, LB(T), kLaneCodeBoth);
        b.Place(kSrcA, L0(T));
        b.Place(kSrcB, L0(T));
        b.Place(kSrcE, K0(0xF9CC));
        b.Control(Bits(4, 12, 13, 26, 27), 0);
        b.CompareValue(5);
        b.Append();
    }
    const auto square = [&]() {
        NodeBuilder b(*this);
        if (!b.Ok()) return false;
        Intermediate(b, 10, 257, -1, LB(T + 1), kLaneCodeBoth);
        b.Place(kSrcA, LB(T));
        b.Place(kSrcB, LB(T));
        RouteLanes(b);
        b.Append();
        return true;
    };
    const auto newton = [&](NodeBuilder& b) {
        b.Place(kSrcA, L0(T));
        b.Place(kSrcB, LB(T + 1));
        b.Place(kSrcC, LB(T + 1));
        b.Place(kSrcD, K(0xF9C9));
        RouteLanes(b);
    };
    if (!square()) return;
    {
        NodeBuilder b(*this);
        if (!b.Ok()) return;
        Intermediate(b, 10, 275, -1, L0(T), kLaneCodeLane0);
        newton(b);
        b.ResultModifier(7);
        b.Append();
    }
    if (!square()) return;
    ForFinalHalves(in, [&](MUINT32 half) {
        NodeBuilder b(*this);
        if (!b.Ok()) return;
        Final(b, in, 10, 275, -1, half);
        newton(b);
        b.ResultModifier(7);  // the root keeps its fixed selector: no result modifier
        b.Append();
    });
}

// ---- exponential

void CodeGenContext::EmitTempSequenceExp(CodeGenInstr& rec) {
    const TraceScope trace(*this, kTraceExp, rec);
    const SeqInput in(rec);
    if (in.M == 0) return;
    const MUINT32 T = TakeTemporaries(2);
    {
        // Splits S.x into the lanes of T: lane 0 feeds the final node, lane 1
        // the polynomial.
        NodeBuilder b(*this);
        if (!b.Ok()) return;
        Intermediate(b, 9, 20, 20, LB(T), kLaneCodeBoth);
        PlaceSource(b, in, kSrcA, 9);
        b.ControlTo(Bits(4, 5), in.l);
        b.Control(Bits(6, 8, 12), 0);
        b.Append();
    }
    {
        NodeBuilder b(*this);
        if (!b.Ok()) return;
        Intermediate(b, 9, 1, 2, LB(T + 1), kLaneCodeBoth);
        b.Place(kSrcA, L0(T));
        b.Place(kSrcB, L1(T));
        b.Place(kSrcE, K(0xF9CE));
        RouteLanes(b);
        b.Append();
    }
    for (MUINT32 c : {0xF9CFu, 0xF9D0u}) {
        NodeBuilder b(*this);
        if (!b.Ok()) return;
        Intermediate(b, 10, 19, -1, L1(T + 1), kLaneCodeLane1);
        b.Place(kSrcA, L1(T));
        b.Place(kSrcB, LB(T + 1));
        b.Place(kSrcC, LB(T + 1));
        b.Place(kSrcD, K(c));
        RouteLanes(b);
        b.Append();
    }
    ForFinalHalves(in, [&](MUINT32 half) {
        NodeBuilder b(*this);
        if (!b.Ok()) return;
        Final(b, in, 10, 1, -1, half);
        b.Place(kSrcA, L0(T));
        b.Place(kSrcB, L1(T + 1));
        RouteLanes(b);
        b.Append();
    });
}

// ---- logarithm

void CodeGenContext::EmitTempSequence3(CodeGenInstr& rec, MUINT32 uiPartial) {
    const TraceScope trace(*this, uiPartial != 0 ? kTraceLogPartial : kTraceLog, rec);
    const SeqInput in(rec);
    if (in.M == 0) return;
    const bool partial = uiPartial != 0;
    const MUINT32 T = TakeTemporaries(3);
    AppendMoveToLane0(*this, in, T);
    {
        NodeBuilder b(*this);
        if (!b.Ok()) return;
        Intermediate(b, 9, 20, 20, LB(T), kLaneCodeBoth);
        b.Place(kSrcA, L0(T));
        b.Append();
    }
    if (partial && (in.M & 3) != 0) {
        // x and y: the two parts of T.
        NodeBuilder b(*this);
        if (!b.Ok()) return;
        Final(b, in, 10, 4, -1, 0);
        b.N().SetUnit(10);
        b.Place(kSrcA, LB(T));
        b.Place(kSrcC, kX6Both);
        RouteLanes(b);
        b.Append();
    }
    if (!partial || (in.M & 4) != 0) {
        {
            NodeBuilder b(*this);
            if (!b.Ok()) return;
            Intermediate(b, 9, 2, 1, LB(T + 1), kLaneCodeBoth);
            b.Place(kSrcA, L1(T));
            b.Place(kSrcB, L1(T));
            b.Place(kSrcE, K(0xF9D2));
            RouteLanes(b);
            b.Append();
        }
        // The polynomial of the mantissa into lane 0 of T+2.
        const struct {
            OperandWord b, c;
            MUINT32 k;
        } steps[3] = {{LB(T + 1), LB(T + 1), 0xF9D3}, {L1(T + 1), L0(T + 2), 0xF9D4}, {L1(T + 1), L0(T + 2), 0xF9D5}};
        for (const auto& s : steps) {
            NodeBuilder b(*this);
            if (!b.Ok()) return;
            Intermediate(b, 10, 19, -1, L0(T + 2), kLaneCodeLane0);
            b.Place(kSrcA, L1(T));
            b.Place(kSrcB, s.b);
            b.Place(kSrcC, s.c);
            b.Place(kSrcD, K(s.k));
            RouteLanes(b);
            b.Append();
        }
        // Exponent plus the polynomial: the mantissa (lane 1 of T) times
        // the polynomial, plus the exponent (lane 0 of T), in every lane.
        const auto sum = [&](MUINT32 half, bool bPartialForm) {
            NodeBuilder b(*this);
            if (!b.Ok()) return;
            Final(b, in, bPartialForm ? 9 : 10, 2, bPartialForm ? 20 : -1, half);
            b.Place(kSrcA, L1(T));
            b.Place(kSrcB, L0(T + 2));
            b.Place(kSrcC, L0(T));
            RouteLanes(b);
            b.Append();
        };
        if (partial) {
            sum(1, true);
        } else {
            ForFinalHalves(in, [&](MUINT32 half) { sum(half, false); });
        }
    }
    if (partial && (in.M & 8) != 0 && (in.M & 4) == 0) {
        NodeBuilder b(*this);
        if (!b.Ok()) return;
        Final(b, in, 10, 20, -1, 1);
        b.PlaceDest(Lanes(rec.m_auiDest[0], 1, 2));
        b.N().SetLaneCode(SelectOperandLane(1, rec.m_uiPredicated, rec.m_uiPredicate, 0x8));
        b.Place(kSrcC, kX6Lane0);
        b.Append();
    }
}

// ---- sine and cosine of the shader-IR form

void CodeGenContext::EmitTempSequenceSinCos(CodeGenInstr& rec) {
    const TraceScope trace(*this, kTraceSinCos, rec);
    const SeqInput in(rec);
    if (in.M == 0) return;
    const MUINT32 T = TakeTemporaries(2);
    {
        // Range reduction.
        NodeBuilder b(*this);
        if (!b.Ok()) return;
        Intermediate(b, 9, 20, 1, LB(T), kLaneCodeBoth);
        PlaceSource(b, in, kSrcA, 9);
        b.Place(kSrcB, in.Sx);
        b.ControlTo(Bits(5, 6, 8), in.l);
        b.Append();
    }
    {
        NodeBuilder b(*this);
        if (!b.Ok()) return;
        Intermediate(b, 11, 2, -1, LB(T + 1), kLaneCodeBoth);
        b.Place(kSrcB, L1(T));
        b.Place(kSrcD, K(0xF9D6));
        b.Place(kSrcE, K(0xF9D7));
        b.Append();
    }
    for (MUINT32 c : {0xF9D8u, 0xF9D9u}) {
        NodeBuilder b(*this);
        if (!b.Ok()) return;
        Intermediate(b, 10, 2, -1, LB(T + 1), kLaneCodeBoth);
        b.Place(kSrcA, LB(T + 1));
        b.Place(kSrcB, L1(T));
        b.Place(kSrcD, K(c));
        b.Append();
    }
    {
        NodeBuilder b(*this);
        if (!b.Ok()) return;
        Intermediate(b, 10, 12, -1, LB(T + 1), kLaneCodeBoth);
        b.Place(kSrcA, L1(T));
        b.Place(kSrcB, LB(T + 1));
        b.Place(kSrcC, LB(T + 1));
        b.Place(kSrcD, K(0xF9DA));
        b.Append();
    }
    NodeBuilder b(*this);
    if (!b.Ok()) return;
    Final(b, in, 9, 2, 1, in.p);  // the pair goes to half p only
    b.Place(kSrcA, LB(T + 1));
    b.Place(kSrcB, LB(T));
    b.Place(kSrcE, K0(0xF9C3));
    b.Append();
}

// ---- cross product

void CodeGenContext::EmitTempSequenceCrs(CodeGenInstr& rec) {
    const TraceScope trace(*this, kTraceCross, rec);
    const MUINT32 M = OperandWriteMask(rec.m_auiDest[0]);
    if (M == 0) return;
    // Orientation: keep the constant out of the second place, and the sign
    // of S x S1 through the negations.
    MUINT32 flip = 0;
    if (IsConstantOperand(rec.m_auiSrc[1])) {
        const OperandWord t = rec.m_auiSrc[0];
        rec.m_auiSrc[0] = rec.m_auiSrc[1];
        rec.m_auiSrc[1] = t;
        flip = 1;
    }
    if (OperandModifier(rec.m_auiSrc[0]) == 1) flip ^= 1;
    if (OperandModifier(rec.m_auiSrc[1]) == 1) flip ^= 1;
    const OperandWord S = rec.m_auiSrc[0], S1 = rec.m_auiSrc[1];
    const bool constant = IsConstantOperand(S);
    const MUINT32 T = TakeTemporaries(1);
    const SeqInput in(rec);
    {
        // (S.x, S.y) times S1.z.
        NodeBuilder b(*this);
        if (!b.Ok()) return;
        Intermediate(b, 10, 1, -1, LB(T), kLaneCodeBoth);
        b.Place(constant ? kSrcD : kSrcA, Lanes(S, 0, 3));
        b.Place(kSrcB, Lanes(S1, 1, 1));
        b.Control(Bits(8), 0);
        b.ControlTo(Bits(27, 26), constant ? 0 : 1);
        b.Append();
    }
    if ((M & 3) != 0) {
        // x and y: S.z times (S1.y, S1.x) against T, lanes crossed.
        NodeBuilder b(*this);
        if (!b.Ok()) return;
        Final(b, in, 10, 2, -1, 0);
        b.Place(constant ? kSrcD : kSrcA, Lanes(S, 1, 1));
        b.Place(kSrcB, Lanes(S1, 0, 3));
        b.Place(kSrcC, LB(T));
        b.Control(Bits(7, 5, 11, 10), Bits(6, 4, 9, 8));
        b.ControlTo(Bits(27, 26), constant ? 0 : 1);
        b.ControlTo(Bits(13, 12), flip);
        b.Append();
    }
    if ((M & 0xC) != 0) {
        // z: S.x S1.y - S.y S1.x.
        NodeBuilder b(*this);
        if (!b.Ok()) return;
        if (!constant) {
            Final(b, in, 8, 10, 10, 1);
            b.Place(kSrcA, Lanes(S, 0, 3));
            b.Place(kSrcB, Lanes(S1, 0, 3));
            b.Place(kSrcC, Lanes(S, 0, 3));
            b.Control(Bits(27, 26, 11, 10, 7, 5), Bits(9, 8, 6, 4));
        } else {
            Final(b, in, 10, 11, -1, 1);
            b.Place(kSrcA, Lanes(S1, 0, 3));
            b.Place(kSrcB, Lanes(S1, 0, 3));
            b.Place(kSrcD, Lanes(S, 0, 3));
            b.Control(Bits(27, 26, 7, 9), Bits(8, 6));
        }
        b.ControlTo(Bits(13, 12), flip);
        b.Append();
    }
}

// ---- sine and cosine halves

SinCosPlan SinCosPlanLanes(const CodeGenInstr& rec) {
    SinCosPlan plan = {};
    const MUINT32 M = OperandWriteMask(rec.m_auiDest[0]);
    const MUINT32 W = OperandSwizzle(rec.m_auiSrc[0]);
    if (M == 0) return plan;
    MUINT32 R = M;
    const auto sel = [W](MUINT32 j) { return (W >> (2 * j)) & 3; };
    // Source component c is read when a component still in R selects it.
    const auto read = [&](MUINT32 c) {
        for (MUINT32 j = 0; j < 4; ++j)
            if (((R >> j) & 1) != 0 && sel(j) == c) return true;
        return false;
    };
    const auto take = [&](MUINT32 slot, MUINT32 c) {
        plan.entry[slot] = static_cast<MUINT8>(c);
        plan.valid |= static_cast<MUINT8>(1u << slot);
        for (MUINT32 j = 0; j < 4; ++j)
            if (((R >> j) & 1) != 0 && sel(j) == c) R &= ~(1u << j);
    };
    const auto route = [&](MUINT32 k) {
        plan.lanes &= static_cast<MUINT8>(~(0xFu << (4 * k)));
        plan.routing &= static_cast<MUINT16>(~(0xFFu << (8 * k)));
        const bool v0 = ((plan.valid >> (2 * k)) & 1) != 0, v1 = ((plan.valid >> (2 * k + 1)) & 1) != 0;
        for (MUINT32 j = 0; j < 4; ++j) {
            if (((M >> j) & 1) == 0) continue;
            if (v0 && sel(j) == plan.entry[2 * k]) {
                plan.lanes |= static_cast<MUINT8>(1u << (4 * k + j));
            } else if (v1 && sel(j) == plan.entry[2 * k + 1]) {
                plan.lanes |= static_cast<MUINT8>(1u << (4 * k + j));
                plan.routing |= static_cast<MUINT16>(1u << (8 * k + 2 * j));
            }
        }
    };
    MUINT32 first = 0;
    while (((M >> first) & 1) == 0) ++first;
    const MUINT32 e0 = sel(first);
    take(0, e0);
    const MUINT32 partner = e0 ^ 1, other = e0 ^ 2, otherPartner = other ^ 1;
    if (read(partner))
        take(1, partner);
    else if (read(other) != read(otherPartner))
        take(1, read(other) ? other : otherPartner);
    route(0);
    if (R != 0) {
        MUINT32 j = 0;
        while (((R >> j) & 1) == 0) ++j;
        const MUINT32 e2 = sel(j);
        take(2, e2);
        if (read(e2 ^ 1)) take(3, e2 ^ 1);
        route(1);
    }
    return plan;
}

void CodeGenContext::EmitTempSequenceSinOrCos(CodeGenInstr& rec) {
    const TraceScope trace(*this, kTraceSinCosHalves, rec);
    const MUINT32 M = OperandWriteMask(rec.m_auiDest[0]);
    if (M == 0) return;
    static constexpr MUINT8 kFirstResult[2] = {1, 0};  // sine for 285, cosine for 286
    const MUINT32 op = rec.Opcode();
    const bool sine = op >= 285 && op <= 286 && kFirstResult[op - 285] != 0;
    // The coefficient halves 0xF9D6-0xF9DA hold two series, one a lane: lane
    // 0 that of sin(x/2)/x, lane 1 that of (sin(x)/x - 1)/2y with y = x^2,
    // its last constant just below 1. The two-lane dot products below read
    // one lane twice and so double their product: the sine is
    // x (2 y b + 1) and the cosine 1 - 2 y a^2, b and a the two series.
    const MUINT32 L = sine ? 1 : 0;
    const auto coeff = [L](MUINT32 n) { return L != 0 ? K1(n) : K0(n); };
    const SinCosPlan plan = SinCosPlanLanes(rec);
    const MUINT32 T = TakeTemporaries(2);
    const OperandWord S = rec.m_auiSrc[0];
    const SeqInput in(rec);
    // Per-slot lane selects: the pair of control bits at `hi` gives the lane
    // the first slot reads (the higher bit) and the second slot's.
    const auto lanes = [](NodeBuilder& b, MUINT32 hi, MUINT32 l0, MUINT32 l1) {
        b.ControlTo(Bits(hi), l0);
        b.ControlTo(Bits(hi - 1), l1);
    };
    for (MUINT32 k = 0; k < 2; ++k) {
        const MUINT32 v = (plan.valid >> (2 * k)) & 3;  // bit 0 lane 0 planned, bit 1 lane 1
        if (v == 0) continue;
        const MUINT32 lo = plan.entry[2 * k], hi = plan.entry[2 * k + 1];
        const MUINT32 laneCode = v == 3 ? kLaneCodeBoth : v == 1 ? kLaneCodeLane0 : kLaneCodeLane1;
        // The square of the argument in the planned lanes of T: one node when
        // both lanes read one source half, else one per lane.
        const auto square = [&](MUINT32 lanesOf, MUINT32 half, MUINT32 laneLo, MUINT32 laneHi) {
            NodeBuilder b(*this);
            if (!b.Ok()) return false;
            Intermediate(b, 10, 1, -1, (lanesOf << 26) | T,
                         lanesOf == 3   ? kLaneCodeBoth
                         : lanesOf == 1 ? kLaneCodeLane0
                                        : kLaneCodeLane1);
            const OperandWord w = Lanes(S, half, LaneBitsToMask(laneLo, laneHi, lanesOf));
            b.Place(kSrcA, w);
            b.Place(kSrcB, w);
            b.ControlTo(Bits(9, 7), laneLo);
            b.ControlTo(Bits(8, 6), laneHi);
            b.Control(Bits(27, 26), 0);
            b.Append();
            return true;
        };
        if (v == 3 && (lo >> 1) != (hi >> 1)) {
            if (!square(1, lo >> 1, lo & 1, lo & 1) || !square(2, hi >> 1, hi & 1, hi & 1)) return;
        } else {
            const MUINT32 c = (v & 1) != 0 ? lo : hi;
            if (!square(v, c >> 1, lo & 1, hi & 1)) return;
        }
        const OperandWord Tv = (v << 26) | T, T1v = (v << 26) | (T + 1);
        {
            // The series' start: F9D6 y + F9D7.
            NodeBuilder b(*this);
            if (!b.Ok()) return;
            Intermediate(b, 11, 2, -1, T1v, laneCode);
            b.Place(kSrcB, Tv);
            b.Place(kSrcD, coeff(0xF9D6));
            b.Place(kSrcE, coeff(0xF9D7));
            lanes(b, 9, L, L);
            lanes(b, 7, 0, 1);
            lanes(b, 5, L, L);
            b.Append();
        }
        for (const MUINT32 n : {0xF9D8u, 0xF9D9u}) {
            // Horner steps: T+1 := T+1 y + K.
            NodeBuilder b(*this);
            if (!b.Ok()) return;
            Intermediate(b, 10, 2, -1, T1v, laneCode);
            b.Place(kSrcA, T1v);
            b.Place(kSrcB, Tv);
            b.Place(kSrcD, coeff(n));
            b.Control(Bits(27, 26), 0);
            lanes(b, 9, 0, 1);
            lanes(b, 7, 0, 1);
            lanes(b, 5, L, L);
            b.Append();
        }
        {
            // Sine: 2 y b + F9DA (the quotient sin(x)/x); cosine: -2 a^2.
            NodeBuilder b(*this);
            if (!b.Ok()) return;
            Intermediate(b, 10, 12, -1, T1v, laneCode);
            b.Place(kSrcA, sine ? Tv : T1v);
            b.Place(kSrcB, T1v);
            b.Place(kSrcC, sine ? Tv : T1v);
            b.Place(kSrcD, coeff(0xF9DA));
            for (const MUINT32 hiBit : {9u, 7u, 27u, 11u}) lanes(b, hiBit, 0, 1);
            lanes(b, 5, L, L);
            lanes(b, 13, sine ? 0 : 1, sine ? 0 : 1);
            b.Append();
        }
        // One final node per destination half that takes results of this
        // node half, the routing bits saying which lane each component reads:
        // T+1 times the source (sine) or the square (cosine), plus 0 or 1. Its
        // second product reads the empty field, whose lane 0 is 0. A sine
        // whose two components read different source halves takes a node for
        // each.
        for (MUINT32 half = 0; half < 2; ++half) {
            const MUINT32 both = (plan.lanes >> (4 * k + 2 * half)) & 3;
            if (both == 0) continue;
            const MUINT32 r0 = (plan.routing >> (8 * k + 4 * half)) & 1;
            const MUINT32 r1 = (plan.routing >> (8 * k + 4 * half + 2)) & 1;
            const MUINT32 c0 = plan.entry[2 * k + r0], c1 = plan.entry[2 * k + r1];
            const bool split = sine && both == 3 && (c0 >> 1) != (c1 >> 1);
            for (const MUINT32 part : {1u, 2u}) {
                const MUINT32 ln = split ? (both & part) : part == 1 ? both : 0;
                if (ln == 0) continue;
                NodeBuilder b(*this);
                if (!b.Ok()) return;
                Final(b, in, 10, 12, -1, half);
                b.PlaceDest(Lanes(rec.m_auiDest[0], half, ln));
                b.N().SetLaneCode(SelectOperandLane(half, rec.m_uiPredicated, rec.m_uiPredicate, ln << (2 * half)));
                b.Place(kSrcA, LaneBitsToMask(r0, r1, ln) << 26 | (T + 1));
                lanes(b, 9, r0, r1);
                if (sine) {
                    const MUINT32 c = (ln & 1) != 0 ? c0 : c1;
                    b.Place(kSrcB, Lanes(S, c >> 1, LaneBitsToMask(c0 & 1, c1 & 1, ln)));
                    lanes(b, 7, c0 & 1, c1 & 1);
                    lanes(b, 11, c0 & 1, c1 & 1);
                } else {
                    b.Place(kSrcB, LaneBitsToMask(r0, r1, ln) << 26 | T);
                    lanes(b, 7, r0, r1);
                    lanes(b, 11, r0, r1);
                }
                b.Place(kSrcD, sine ? K0(0xF9C2) : K0(0xF9C3));
                b.Append();
            }
        }
    }
}
