// The split-integer form. The shader unit computes in 32-bit floating point
// only, so a 32-bit integer is held as two 16-bit halves, each a whole
// number in a float register: the low half of component c of register r in
// component c of L(r), the high half in component c of L(r) + 2. Every
// step below computes on whole numbers a float holds exactly.
#include "shader/codegen/CodeGenHwInstr.h"
#include "shader/codegen/IntegerOps.h"

using namespace intops;

namespace {

// Written as a modifier on the 65536 constant, so the wraps can subtract through the same
// multiply-add that adds.
inline constexpr OperandWord kMinusTwo16 = builtin::Negated(builtin::k65536);
inline constexpr OperandWord kTwo15 = builtin::k32768;
inline constexpr OperandWord kMinusTwo15 = builtin::kMinus32768;
inline constexpr MUINT32 kMaskXY = 0x30000;
inline constexpr MUINT32 kMaskZW = 0xC0000;

// Replaces the two selector bits of component c, which start at bit 16 + 2c: on the identity
// 0xE40000, component 0 set to 3 gives 0xE70000.
constexpr OperandWord SetSelector(OperandWord w, MUINT32 c, MUINT32 sel) {
    return (w & ~(3u << (16 + 2 * c))) | ((sel & 3) << (16 + 2 * c));
}

// A work record of rec: word 0 cleared (tag false) or kept.
CodeGenInstr Work(const CodeGenInstr& rec, bool tagged) {
    CodeGenInstr w = rec;
    if (!tagged) w.m_uiModeWord = 0;
    return w;
}

}  // namespace

// ---- swizzle deduplication and the half wraps

void CodeGenContext::DedupSwizzle(OperandWord* puiSource, MUINT32 uiMask, MUINT32* puiFirst, MUINT32* puiRemap) {
    // Finds the components that really need computing. Of the masked components that read the same
    // source component, only the first goes into F, and R sends the others to it. With all four
    // masked and the swizzle x, x, y, y, F is x and z and R reads x, x, z, z, so a split does its
    // work for two components instead of four.
    OperandWord S = *puiSource;
    MUINT32 F = 0, R = 0, last = 0;
    MINT32 P[4] = {-1, -1, -1, -1};
    const auto in = [](MUINT32 m, MUINT32 c) { return ((m >> (16 + c)) & 1) != 0; };
    const auto field = [](MUINT32 w, MUINT32 c) { return (w >> (16 + 2 * c)) & 3; };
    for (MUINT32 c = 0; c < 4; ++c) {
        if (!in(uiMask, c)) continue;
        const MUINT32 s = field(S, c);
        const bool first = P[s] < 0;
        if (first) {
            P[s] = static_cast<MINT32>(c);
            F |= 0x10000u << c;
        }
        // Tracks the highest first reader so far; it starts at 0, so component 0 needs no case of
        // its own.
        if (c == 1) last = first ? 1 : 0;
        if (c >= 2 && first) last = c;
        R = SetSelector(R, c, static_cast<MUINT32>(P[s]));
    }
    // Each component without a first read of its own takes its partner's
    // selector (or the last first reader), seeing the steps before it.
    for (MUINT32 c = 0; c < 4; ++c) {
        const MUINT32 partner = c ^ 1;
        // These components are not in F, so their selectors only fill the swizzle and do not
        // affect a result written under F.
        if (!in(F, c)) S = SetSelector(S, c, in(F, partner) ? field(S, partner) : last);
        if (!in(uiMask, c)) R = SetSelector(R, c, in(uiMask, partner) ? field(R, partner) : last);
    }
    *puiSource = S;
    *puiFirst = F;
    *puiRemap = R;
}

void CodeGenContext::EmitConditionalAdd(const CodeGenInstr& rec) {
    // Computes source 0 + (source 0 compared with source 1 ? source 2 : 0) without a branch: the
    // comparison leaves 1 or 0 in T, and a multiply-add scales the addend by it. The comparison
    // comes from the record's control word. The destination is written only in the last step, so
    // source 0 is intact for both reads.
    CodeGenInstr A = rec;
    A.m_uiModeWord = 0;
    A.m_uiOpcode = 0x8003;
    const MUINT32 T = TakeTemporaries(2);
    A.m_auiDest[0] = T | Mask(rec.m_auiDest[0]);
    AppendMulMinMax(A);
    CodeGenInstr B = rec;
    B.m_uiOpcode = 4;
    B.m_auiSrc[0] = rec.m_auiSrc[2];
    B.m_auiSrc[1] = T | kIdentitySwizzle;
    B.m_auiSrc[2] = rec.m_auiSrc[0];
    AppendTernaryB(B);
}

namespace {
// The three fixed conditional adds: comparison, bound, addend.
struct WrapForm {
    MUINT32 control;
    OperandWord bound;
    OperandWord addend;
};
// Corrects by one step only, so the input must be below 131072.
inline constexpr WrapForm kCarryWrap = {0x30000, kTwo16, kMinusTwo16};    // >= 65536: - 65536
// Likewise one step, for inputs from -65536 up; a value that is already unsigned passes unchanged.
inline constexpr WrapForm kBorrowWrap = {0x40000, kBuiltinZero, kTwo16};  // < 0: + 65536
// Meant for a half in either form: 65535 becomes -1, while -1 is below the bound and stays -1.
inline constexpr WrapForm kSignWrap = {0x30000, kTwo15, kMinusTwo16};     // >= 32768: - 65536

void Wrap(CodeGenContext& ctx, const CodeGenInstr& rec, const WrapForm& f) {
    // Works on a copy and overwrites sources 1 and 2, so a caller has to set only the destination
    // and source 0.
    CodeGenInstr r = rec;
    r.m_uiControl = f.control;
    r.m_auiSrc[1] = f.bound;
    r.m_auiSrc[2] = f.addend;
    ctx.EmitConditionalAdd(r);
}
}  // namespace

void CodeGenContext::EmitCarryWrap(const CodeGenInstr& rec) { Wrap(*this, rec, kCarryWrap); }
void CodeGenContext::EmitBorrowWrap(const CodeGenInstr& rec) { Wrap(*this, rec, kBorrowWrap); }
void CodeGenContext::EmitSignWrap(const CodeGenInstr& rec) { Wrap(*this, rec, kSignWrap); }

// ---- negation

void CodeGenContext::NegateHalves(const CodeGenInstr& rec) {
    // Destination 0 and source 0 are the high halves, destination 1 and source 1 the low ones. The
    // high half must arrive signed. For 1 (0 and 1) the borrow is 1, giving low 65535 and high -1;
    // for 65536 (1 and 0) there is no borrow, giving 0 and -1.
    const MUINT32 m = (rec.m_auiDest[0] | rec.m_auiDest[1]) & 0xF0000;
    const MUINT32 t = TakeTemporaries(4);
    // t: 1 where the low half is not 0 (a borrow from the high half).
    CodeGenInstr r = Work(rec, false);
    r.m_uiOpcode = 0x8003;
    r.m_uiControl = 0x50000;
    r.m_auiDest[0] = t | m;
    r.m_auiSrc[0] = rec.m_auiSrc[1];
    r.m_auiSrc[1] = kBuiltinZero;
    AppendMulMinMax(r);
    // Low: 65536 x borrow - low.
    r = Work(rec, true);
    r.m_uiOpcode = 4;
    r.m_auiDest[0] = rec.m_auiDest[1];
    r.m_auiSrc[0] = kTwo16;
    r.m_auiSrc[1] = t | kIdentitySwizzle;
    r.m_auiSrc[2] = Negated(rec.m_auiSrc[1]);
    // The low destination is written before the high source is read, so those two must not share a
    // register.
    AppendTernaryB(r);
    // High: -borrow - high, with 32768 (the negation of -32768) back to -32768.
    r = Work(rec, false);
    r.m_uiOpcode = 3;
    r.m_uiControl = 0;
    r.m_auiDest[0] = (t + 2) | m;
    r.m_auiSrc[0] = Negated(t | kIdentitySwizzle);
    r.m_auiSrc[1] = rec.m_auiSrc[0];
    AppendBinary(r);
    r = Work(rec, true);
    r.m_uiOpcode = 0x800B;
    r.m_uiControl = 0x50000;
    r.m_auiDest[0] = rec.m_auiDest[0];
    r.m_auiSrc[0] = kTwo15;
    r.m_auiSrc[1] = (t + 2) | kIdentitySwizzle;
    r.m_auiSrc[2] = kMinusTwo15;
    AppendTernaryB(r);
}

// ---- sources into split form

void CodeGenContext::SplitIntegerSources(CodeGenInstr& rec, MUINT32 n, MUINT32 s) {
    // Rewrites the first n sources so that the builders can read plain halves: modifier, relative
    // index and source kind are all resolved into temporaries. s = 1 asks for high halves from
    // -32768 to 32767, s = 0 for 0 to 65535. As the results live in temporaries, a builder may
    // write its destination even where it is also a source.
    const CodeGenInstr W = Work(rec, false);
    const MUINT32 u = TakeTemporaries(4);
    // Both destinations count, since a multiplication may write different components of its high
    // and low results.
    const MUINT32 M = (rec.m_auiDest[0] | rec.m_auiDest[1]) & 0xF0000;
    const auto move = [&](OperandWord dest, OperandWord src) {
        CodeGenInstr r = W;
        r.m_uiOpcode = 1;
        r.m_auiDest[0] = dest;
        r.m_auiSrc[0] = src;
        AppendUnary(r);
    };
    const auto unary = [&](void (CodeGenContext::*emit)(const CodeGenInstr&), OperandWord dest, OperandWord src) {
        CodeGenInstr r = W;
        r.m_auiDest[0] = dest;
        r.m_auiSrc[0] = src;
        (this->*emit)(r);
    };
    for (MUINT32 j = 0; j < n && j < 4; ++j) {
        // Each source keeps its own result pair, while u is scratch that the next source reuses.
        const MUINT32 tj = TakeTemporaries(2);
        const bool g = OperandModifier(rec.m_auiSrc[j]) == 1;
        // The negation is taken off the operand because negating the halves one by one would leave
        // the low half outside 0 to 65535; NegateHalves does it with a borrow.
        OperandWord S = rec.m_auiSrc[j] & ~kModifierField;
        MUINT32 F, Q;
        DedupSwizzle(&S, M, &F, &Q);
        const OperandWord X = rec.m_auiSrcIndex[j];
        const OperandWord lo = Lo(tj) | F, hi = Hi(tj) | F;
        const MUINT32 kind = OperandKindOf(S);
        // These registers already hold split halves. Constants and the other kind below hold one
        // 32-bit value and go through SplitFloatView.
        if (kind == kKindGeneral || kind == kKindInput) {
            OperandWord A = Lo(S), B = Hi(S);
            for (OperandWord* half : {&A, &B}) {
                const MUINT32 T0 = TakeTemporaries(6);
                if (!IsEmptyOperand(X)) *half = LoadRelative(W, *half, X, T0);
            }
            if (!g) {
                move(lo, A);
            } else {
                // The stored high half may be in unsigned form, so it is made signed before
                // NegateHalves sees it.
                unary(&CodeGenContext::EmitSignWrap, u | F, B);
                CodeGenInstr r = W;
                r.m_auiSrc[0] = u | kIdentitySwizzle;
                r.m_auiSrc[1] = A;
                r.m_auiDest[0] = (u + 2) | F;
                r.m_auiDest[1] = lo;
                NegateHalves(r);
                B = (u + 2) | kIdentitySwizzle;
            }
            // The high half is brought to the range asked for. After a negation it is already
            // signed, so a signed request needs only a move.
            if (s == 0)
                unary(&CodeGenContext::EmitBorrowWrap, hi, B);
            else if (g)
                move(hi, B);
            else
                unary(&CodeGenContext::EmitSignWrap, hi, B);
        } else if (kind == kKindConstant || kind == kKindMisc) {
            OperandWord A = S;
            const MUINT32 T0 = TakeTemporaries(6);
            if (!IsEmptyOperand(X)) A = LoadRelative(W, A, X, T0);
            CodeGenInstr r = W;
            r.m_auiSrc[0] = A;
            r.m_auiDest[0] = hi;
            r.m_auiDest[1] = lo;
            SplitFloatView(r, s, g ? 1 : 0);
        }
        rec.m_auiSrcIndex[j] = kEmptyOperand;
        // Q reads each component from the one that was computed for it; the dropped modifier and
        // index must not be applied again.
        rec.m_auiSrc[j] = tj | Q;
    }
}

// ---- the float view

void CodeGenContext::SplitFloatView(const CodeGenInstr& rec, MUINT32 s, MUINT32 g) {
    const CodeGenInstr W1 = Work(rec, false), W2 = Work(rec, true);
    // Only this case writes the high halves straight to the destination, so it needs no temporary
    // at u + 6.
    const bool signedOnly = s == 1 && g == 0;
    const MUINT32 u = TakeTemporaries(signedOnly ? 6 : 8);
    const MUINT32 m5 = Mask(rec.m_auiDest[0]), m6 = Mask(rec.m_auiDest[1]);
    // A negation needs the low half of each component whose high half is written, because the
    // borrow comes from it.
    const MUINT32 M = m5 | m6, H = g != 0 ? M : m6;
    const OperandWord S = rec.m_auiSrc[0];
    const auto move = [this](const CodeGenInstr& W, OperandWord dest, OperandWord src) {
        CodeGenInstr r = W;
        r.m_uiOpcode = 1;
        r.m_auiDest[0] = dest;
        r.m_auiSrc[0] = src;
        AppendUnary(r);
    };
    const auto borrow = [this](const CodeGenInstr& W, OperandWord dest, OperandWord src) {
        CodeGenInstr r = W;
        r.m_auiDest[0] = dest;
        r.m_auiSrc[0] = src;
        EmitBorrowWrap(r);
    };

    // Component c of S into its halves in register u + c: low in lane 0,
    // high in lane 1.
    for (MUINT32 c = 0; c < 4; ++c) {
        if (((M >> (16 + c)) & 1) == 0) continue;
        // A four-component operand spans two registers, x and y in the first, z and w in the
        // second. The high selector bit picks the register and the low bit the lane: z is lane 0
        // of the second.
        const MUINT32 h = SwizzleSelectorHighBit(c, S), p = SwizzleSelectorLowBit(c, S);
        const OperandWord O = ((S & kIdentityMask) + h) | (p != 0 ? kLane1 : kLane0);
        CodeGenHwInstr* N = NewHwInstr();
        if (N == nullptr) return;
        N->m_ucStatus |= kStatusMade;
        N->SetUnit(10);
        N->SetOpcode(20);
        N->SetControl(3u << 26, 1);
        N->SetControl(3u << 6, 0);
        N->SetControl(3u << 8, 0);
        N->SetControl(3u << 12, 1);
        N->SetStatus(kStatusConditional | kStatusMode2, 0);
        N->SetStatus(kStatusSelectorMod, 1);
        if (IsConstantOperand(S)) {
            N->SetControl(3u << 10, 0);
            N->m_uiSrcD = O;
            N->SetPlacement(kPlaceSrcD, 1);
            N->SetPlacement(kPlaceAltD, 0);
            N->SetSrcDModifier(p, p, 3);
        } else {
            N->SetControl(3u << 10, 1);
            N->m_uiSrcC = O;
            N->SetPlacement(kPlaceSrcC, 1);
            N->SetPlacement(kPlaceSrcE, 0);
            N->SetSrcCModifier(p, p, 3);
        }
        N->SetControl(1u << 5, p);
        N->SetControl(1u << 4, p);
        N->SetLaneCode(kLaneCodeBoth);
        N->SetPlacement(kPlaceDest, 1);
        N->SetStatus(kStatusDest, 1);
        N->m_uiDest = ((u + c) & 0xFFFF) | kBothLanes;
        AppendNode(N);
        N->Release();
    }
    // The low halves gathered into u + 4 (x, z of u; x, z of u + 2).
    move(W1, (u + 4) | (H & kMaskXY), u | 0xA80000);
    // By the same layout, lane 0 of registers u + 2 and u + 3 is read as x and z of u + 2.
    move(W1, (u + 4) | (H & kMaskZW), (u + 2) | 0x800000);
    if (signedOnly) {
        move(W2, (rec.m_auiDest[0] & ~0xF0000u) | (m5 & kMaskXY), u | 0xFD0000);
        move(W2, (rec.m_auiDest[0] & ~0xF0000u) | (m5 & kMaskZW), (u + 2) | 0xD50000);
        // The low half can arrive negative, so it is wrapped: -1 becomes 65535. The high half is
        // already signed and was only moved.
        borrow(W2, rec.m_auiDest[1], (u + 4) | kIdentitySwizzle);
        return;
    }
    move(W1, (u + 6) | (m5 & kMaskXY), u | 0xFD0000);
    move(W1, (u + 6) | (m5 & kMaskZW), (u + 2) | 0xD50000);
    if (g == 0) {
        borrow(W2, rec.m_auiDest[1], (u + 4) | kIdentitySwizzle);
        borrow(W2, rec.m_auiDest[0], (u + 6) | kIdentitySwizzle);
        return;
    }
    // From here u to u + 3 are free again, since both gathers have read them.
    borrow(W1, u | H, (u + 4) | kIdentitySwizzle);
    // A signed result goes straight to the destination, with the tag. An unsigned one stays in
    // temporaries, untagged, because its high half still needs the wrap below.
    CodeGenInstr r = s != 0 ? W2 : W1;
    r.m_auiSrc[0] = (u + 6) | kIdentitySwizzle;
    r.m_auiSrc[1] = u | kIdentitySwizzle;
    if (s == 0) {
        r.m_auiDest[0] = (u + 2) | m5;
        r.m_auiDest[1] = (u + 4) | H;
    }
    NegateHalves(r);
    if (s == 0) {
        move(W2, rec.m_auiDest[1], (u + 4) | kIdentitySwizzle);
        borrow(W2, rec.m_auiDest[0], (u + 2) | kIdentitySwizzle);
    }
}

void CodeGenContext::JoinIntegerHalves(const CodeGenInstr& rec) {
    // Source 0 holds the high halves, source 1 the low ones. They are joined one component at a
    // time through the pair in t + 4, low in x and high in y.
    const CodeGenInstr W1 = Work(rec, false), W2 = Work(rec, true);
    const MUINT32 t = TakeTemporaries(6);
    const MUINT32 m = Mask(rec.m_auiDest[0]);
    const auto exNode = [this](const CodeGenInstr& r, bool head) {
        CodeGenHwInstrEx* N = NewNode<CodeGenHwInstrEx>();
        if (N == nullptr) return;
        N->m_ucStatus |= kStatusMade;
        if (head)
            N->InitHead(r);
        else
            N->InitComponent(r);
        AppendNode(N);
        N->Release();
    };
    // 65536 into t.x.
    CodeGenInstr r = W1;
    r.m_auiSrc[0] = t | kIdentitySwizzle;
    exNode(r, true);
    // The high halves made unsigned.
    r = W1;
    r.m_auiDest[0] = (t + 2) | m;
    EmitBorrowWrap(r);
    for (MUINT32 c = 0; c < 4; ++c) {
        if (((m >> (16 + c)) & 1) == 0) continue;
        // The low half is read through source 1's own swizzle. Multiplying by 0x55 repeats the
        // selector in all four fields: 2 becomes 0xAA.
        const MUINT32 sel = ComponentSelector(c, OperandSwizzle(rec.m_auiSrc[1]));
        CodeGenInstr mv = W1;
        mv.m_uiOpcode = 1;
        mv.m_auiDest[0] = (t + 4) | 0x10000;
        mv.m_auiSrc[0] = (rec.m_auiSrc[1] & ~kSwizzleField) | (sel * 0x55u << 16);
        AppendUnary(mv);
        mv = W1;
        mv.m_uiOpcode = 1;
        mv.m_auiDest[0] = (t + 4) | 0x20000;
        // The wrap has already applied source 0's swizzle, so component c is read directly.
        mv.m_auiSrc[0] = (t + 2) | (c * 0x55u << 16);
        AppendUnary(mv);
        r = W2;
        r.m_auiSrc[0] = t + 4;
        r.m_auiSrc[1] = t;
        // Earlier components are already written when a later round reads source 1, so the
        // destination must not overlap the low halves unless each component reads itself.
        r.m_auiDest[0] = (rec.m_auiDest[0] & ~0xF0000u) | (0x10000u << c);
        exNode(r, false);
    }
}
