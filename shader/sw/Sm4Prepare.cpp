// Preparation of a parsed program for the code generator: constant-buffer
// sizes, counted-loop limits, the flattening decision and the flattening
// frame around the walk.
#include <math.h>
#include <string.h>

#include "shader/sw/Sm4BindingInfo.h"
#include "shader/sw/Sm4Flatten.h"
#include "shader/sw/Sm4Program.h"

namespace {

bool InPrefix(const Sm4Instruction& in) { return in.IsDeclaration() || in.IsImmediateConstantBuffer(); }

bool IsTemp(const Sm4Operand& o) { return o.m_ucType == kSm4Temp; }

// A constant-buffer operand with a fixed element.
bool FixedBufferElement(const Sm4Operand& o) {
    return o.m_ucType == kSm4ConstantBuffer && !o.HasRelative(0) && !o.HasRelative(1);
}

float AsFloat(MUINT32 u) {
    float f;
    memcpy(&f, &u, 4);
    return f;
}

// One open construct of the counted-loop scan.
struct LoopScanFrame {
    enum Kind : MUINT32 { kPlain = 0, kSwitch = 1, kIf = 2, kCounted = 3 };
    MUINT32 uiKind;
    MUINT32 bImmediate;
    MUINT32 bIntegerCompare;
    MUINT32 bIntegerLimit;
    MINT32 iLimit;
    MUINT32 uiSlot, uiElement, uiComponent;
    MUINT32 uiCounter, uiCounterComponent;
    MUINT32 uiLoop;
    MUINT32 uiIncrement;
};

// Recognises MOV counter, 0; LOOP; GE/IGE/UGE test, counter, limit; BREAKC
// on the test at position i; fills the frame or answers false.
bool RecogniseCountedLoop(const Sm4Program& p, MUINT32 i, LoopScanFrame* f) {
    // The pattern spans i - 1 to i + 2, so all four positions must exist; the 64-bit sum cannot
    // wrap.
    if (i == 0 || MUINT64(i) + 2 >= p.Count()) return false;
    const Sm4Instruction& mov = *p.At(i - 1);
    if (mov.m_ucOpcode != kSm4Mov || !IsTemp(mov.m_aDest[0])) return false;
    const MUINT32 cc = mov.m_aDest[0].WrittenComponent();
    if (cc > 3 || mov.m_aSrc[0].m_ucType != kSm4Immediate32) return false;
    // The raw bits are compared, so integer 0 and float 0.0 both pass with one test, while -0.0
    // (0x80000000) does not.
    if (mov.m_aSrc[0].m_auiValue[mov.m_aSrc[0].SourceComponent(cc)] != 0) return false;
    f->uiCounter = mov.m_aDest[0].m_aIndex[0].m_uiValue;
    f->uiCounterComponent = cc;

    const Sm4Instruction& cmp = *p.At(i + 1);
    const MUINT32 op = cmp.m_ucOpcode;
    if (op != kSm4Ge && op != kSm4IGe && op != kSm4UGe) return false;
    f->bIntegerCompare = op != kSm4Ge;
    if (!IsTemp(cmp.m_aDest[0])) return false;
    const MUINT32 tc = cmp.m_aDest[0].WrittenComponent();
    if (tc > 3) return false;
    const MUINT32 testReg = cmp.m_aDest[0].m_aIndex[0].m_uiValue;
    const Sm4Operand& a = cmp.m_aSrc[0];
    // The counter component must be the one that feeds the tested component: for a test written to
    // r1.y, the y lane of this source has to select the counter's component.
    if (!IsTemp(a) || a.HasRelative(0) || a.m_aIndex[0].m_uiValue != f->uiCounter || a.SourceComponent(tc) != cc)
        return false;
    const Sm4Operand& lim = cmp.m_aSrc[1];
    f->bImmediate = 0;
    if (lim.m_ucType == kSm4Immediate32) {
        const MUINT32 v = lim.m_auiValue[lim.SourceComponent(tc)];
        f->bImmediate = 1;
        f->iLimit = op == kSm4Ge ? static_cast<MINT32>(truncf(AsFloat(v))) : static_cast<MINT32>(v);
        f->bIntegerLimit = 1;
    } else if (FixedBufferElement(lim)) {
        f->uiSlot = lim.m_aIndex[0].m_uiValue;
        f->uiElement = lim.m_aIndex[1].m_uiValue;
        f->uiComponent = lim.SourceComponent(tc);
        // A buffer value compared directly has the type of the comparison: integer for IGE and
        // UGE, float for GE.
        f->bIntegerLimit = f->bIntegerCompare;
    } else if (IsTemp(lim) && !lim.HasRelative(0)) {
        const MUINT32 reg = lim.m_aIndex[0].m_uiValue;
        const MUINT32 comp = lim.SourceComponent(tc);
        const Sm4Instruction* writer = nullptr;
        // Searches backwards for the last write of the limit, starting at i - 2 because i - 1 is
        // the MOV of the counter. It gives up at the ends of branches and switches, at loop
        // boundaries, calls and labels, since across those the nearest write in program order need
        // not be the last one executed.
        for (MUINT32 j = i - 1; j-- > 0;) {
            const Sm4Instruction& w = *p.At(j);
            const MUINT32 wo = w.m_ucOpcode;
            if (wo == kSm4EndIf || wo == kSm4EndSwitch || wo == kSm4Loop || wo == kSm4EndLoop || wo == kSm4Call ||
                wo == kSm4CallC || wo == kSm4Label)
                return false;
            if (w.m_ucDestCount > 0 && IsTemp(w.m_aDest[0]) && w.m_aDest[0].m_aIndex[0].m_uiValue == reg &&
                (w.m_aDest[0].WriteMask() & (1u << comp)) != 0) {
                writer = &w;
                break;
            }
        }
        if (writer == nullptr) return false;
        const MUINT32 wo = writer->m_ucOpcode;
        // The limit may come from a buffer element through one conversion, but it must convert to
        // the type the comparison works in.
        const bool convOk = op == kSm4Ge ? (wo == kSm4ItoF || wo == kSm4UtoF) : (wo == kSm4FtoI || wo == kSm4FtoU);
        if (!convOk || !FixedBufferElement(writer->m_aSrc[0])) return false;
        f->uiSlot = writer->m_aSrc[0].m_aIndex[0].m_uiValue;
        f->uiElement = writer->m_aSrc[0].m_aIndex[1].m_uiValue;
        f->uiComponent = writer->m_aSrc[0].SourceComponent(comp);
        // The limit is recorded as it lies in the buffer, before the conversion, so its type is
        // the opposite of the comparison's. With ITOF r1.x, cb0[2].x followed by GE against r1.x,
        // the comparison is float and the recorded limit cb0[2].x is an integer.
        f->bIntegerLimit = !f->bIntegerCompare;
    } else {
        return false;
    }
    const Sm4Instruction& brk = *p.At(i + 2);
    if (brk.m_ucOpcode != kSm4BreakC || brk.m_uiWordA != 1) return false;
    const Sm4Operand& c = brk.m_aSrc[0];
    // The break must read the very component the comparison wrote, otherwise the limit found above
    // does not control this loop.
    if (!IsTemp(c) || c.m_aIndex[0].m_uiValue != testReg || c.SourceComponent(0) != tc) return false;
    f->uiKind = LoopScanFrame::kCounted;
    // An increment position equal to the loop position means that no increment has been seen yet.
    f->uiLoop = f->uiIncrement = i;
    return true;
}

// The scan's stack: a small growable array of frames, top at the end.
using ScanStack = RecordArray<LoopScanFrame>;

}  // namespace

// Reads the declarations at the head of the program, stopping at the first instruction outside
// that prefix. When a slot is declared twice, the later declaration replaces both the size and the
// index bit.
void Sm4Program::CollectConstantBuffers(Sm4BindingInfo* info) const {
    for (MUINT32 i = 0; i < m_uiCount && InPrefix(*m_ppInstructions[i]); ++i) {
        const Sm4Instruction& in = *m_ppInstructions[i];
        if (in.m_ucOpcode != kSm4DclConstantBuffer) continue;
        const MUINT32 slot = in.m_aSrc[0].m_aIndex[0].m_uiValue;
        // A slot past the table has no size to record.
        if (slot >= Sm4BindingInfo::kConstantBufferSlots) continue;
        MUINT32 size = in.m_aSrc[0].m_aIndex[1].m_uiValue;
        // A declared size of 0 or above 2048 is recorded as 2048, so 3000 becomes 2048 while 12
        // stays 12.
        if (size == 0 || size > 2048) size = 2048;
        info->m_auiConstantBufferSize[slot] = size;
        if (in.m_uiWordA == 1)
            info->m_usDynamicIndexMask |= static_cast<MUINT16>(1u << slot);
        else
            info->m_usDynamicIndexMask &= static_cast<MUINT16>(~(1u << slot));
    }
}

// Finds loops that count from zero in steps of one up to a fixed limit, and stores that limit as a
// source of their LOOP instruction. A loop that matches at its head is pushed as kCounted and is
// demoted to kPlain as soon as its body does something that could change the number of passes.
// What is still counted at ENDLOOP gets annotated. The result is 0 only when an append to the
// stack or to the limit list fails.
MBOOL Sm4Program::AnnotateCountedLoops(Sm4BindingInfo* info) {
    ScanStack stack;
    auto top = [&]() -> LoopScanFrame* { return stack.IsEmpty() ? nullptr : &stack[stack.Size() - 1]; };
    auto pop = [&] {
        if (!stack.IsEmpty()) stack.Resize(stack.Size() - 1, LoopScanFrame{});
    };
    for (MUINT32 i = 0; i < m_uiCount; ++i) {
        Sm4Instruction& in = *m_ppInstructions[i];
        const MUINT32 op = in.m_ucOpcode;
        if (op == kSm4Loop) {
            LoopScanFrame f = {};
            const bool counted = RecogniseCountedLoop(*this, i, &f);
            if (!counted) {
                // A failed match may have filled some of the fields already, so the frame is
                // cleared before it is used as a plain loop.
                f = {};
                f.uiKind = LoopScanFrame::kPlain;
                f.uiLoop = f.uiIncrement = i;
            }
            if (!stack.Append(f)) return MFALSE;
            // Steps over the comparison and the BREAKC of the pattern; the BREAKC would otherwise
            // reach the break case below and demote the loop it belongs to.
            if (counted) i += 2;
            continue;
        }
        if (stack.IsEmpty()) continue;
        bool checkDest = true;
        switch (op) {
        case kSm4If:
        case kSm4Switch: {
            LoopScanFrame f = {};
            f.uiKind = op == kSm4If ? LoopScanFrame::kIf : LoopScanFrame::kSwitch;
            f.uiLoop = f.uiIncrement = i;
            f.uiCounter = 0xFFFFFFFFu;
            if (!stack.Append(f)) return MFALSE;
            checkDest = false;
            break;
        }
        case kSm4EndIf:
        case kSm4EndSwitch:
            pop();
            checkDest = false;
            break;
        case kSm4Add:
        case kSm4IAdd: {
            LoopScanFrame* f = top();
            const Sm4Operand& d = in.m_aDest[0];
            const Sm4Operand& a = in.m_aSrc[0];
            const Sm4Operand& b = in.m_aSrc[1];
            // Accepts the step only when the counted loop itself is the innermost construct, as an
            // increment inside an IF or a switch might not run on each pass. The form is fixed:
            // counter = counter + 1, counter first, writing just that component, with IADD for
            // integer comparisons and ADD of 0x3F800000 (1.0f) for float ones. An addition to the
            // counter that fails this test, including a second step, is not recorded and so
            // demotes the loop in the destination check at the bottom.
            if (f != nullptr && f->uiKind == LoopScanFrame::kCounted && f->uiIncrement == f->uiLoop &&
                (op == kSm4IAdd) == (f->bIntegerCompare != 0) && IsTemp(d) && !d.HasRelative(0) &&
                d.m_aIndex[0].m_uiValue == f->uiCounter && d.WriteMask() == (1u << f->uiCounterComponent) &&
                IsTemp(a) && !a.HasRelative(0) && a.m_aIndex[0].m_uiValue == f->uiCounter &&
                a.SourceComponent(f->uiCounterComponent) == f->uiCounterComponent && b.m_ucType == kSm4Immediate32 &&
                b.m_auiValue[b.SourceComponent(f->uiCounterComponent)] == (op == kSm4IAdd ? 1u : 0x3F800000u))
                f->uiIncrement = i;
            break;
        }
        case kSm4Continue:
        case kSm4ContinueC:
            // A CONTINUE can jump over the increment, so the nearest enclosing loop stops being
            // counted; IF and switch frames in between are passed over.
            for (MUINT32 k = stack.Size(); k-- > 0;)
                if (stack[k].uiKind == LoopScanFrame::kPlain || stack[k].uiKind == LoopScanFrame::kCounted) {
                    stack[k].uiKind = LoopScanFrame::kPlain;
                    break;
                }
            break;
        case kSm4Break:
        case kSm4BreakC:
            // A break leaves the nearest switch or loop. With a switch in between, the loop
            // outside it keeps its count; otherwise the loop gains a second exit and is demoted.
            for (MUINT32 k = stack.Size(); k-- > 0;) {
                if (stack[k].uiKind == LoopScanFrame::kIf) continue;
                if (stack[k].uiKind == LoopScanFrame::kCounted) stack[k].uiKind = LoopScanFrame::kPlain;
                break;
            }
            break;
        case kSm4Call:
        case kSm4CallC:
        case kSm4Ret:
        case kSm4RetC:
            // A return can leave all the open loops at once and a called routine may write their
            // counters, so the whole stack is demoted, not just the top.
            for (LoopScanFrame& f : stack)
                if (f.uiKind == LoopScanFrame::kCounted) f.uiKind = LoopScanFrame::kPlain;
            break;
        case kSm4EndLoop: {
            // The stack cannot be empty here, as that case was skipped above. The frame is copied
            // because the pop removes it from the array.
            const LoopScanFrame f = *top();
            pop();
            checkDest = false;
            // Without a recorded increment the limit says nothing about the number of passes, so
            // the LOOP stays as it is.
            if (f.uiKind != LoopScanFrame::kCounted || f.uiIncrement <= f.uiLoop) break;
            Sm4Instruction& loop = *m_ppInstructions[f.uiLoop];
            if (f.bImmediate) {
                loop.SetImmediateSource(static_cast<MUINT32>(f.iLimit));
                break;
            }
            // The limit list holds at most 16 entries. Once it is full, later loops with a buffer
            // limit are left without annotation, while immediate limits need no entry and still go
            // through.
            if (info->m_aLoopLimits.Size() > 15) break;
            loop.SetConstantBufferSource(f.uiSlot, f.uiElement, f.uiComponent, f.bIntegerLimit);
            const MUINT32 e = Sm4BindingInfo::MakeLimit(f.uiSlot, f.uiElement, f.uiComponent, f.bIntegerLimit);
            bool present = false;
            // Loops bounded by the same buffer element and type share one entry.
            for (MUINT32 x : info->m_aLoopLimits) present = present || x == e;
            if (!present && !info->m_aLoopLimits.Append(e)) return MFALSE;
            break;
        }
        default: break;
        }
        if (!checkDest) continue;
        for (MUINT32 d = 0; d < in.m_ucDestCount; ++d) {
            const Sm4Operand& o = in.m_aDest[d];
            if (!IsTemp(o)) continue;
            // Any other write to a counter component demotes its loop, at whatever depth the write
            // stands, so the whole stack is searched. The recorded increment is exempt through its
            // position. For a counter in r0.x, a write to r0.yz is harmless because the masks do
            // not overlap.
            for (LoopScanFrame& f : stack)
                if (f.uiKind == LoopScanFrame::kCounted && f.uiIncrement != i &&
                    f.uiCounter == o.m_aIndex[0].m_uiValue && (o.WriteMask() & (1u << f.uiCounterComponent)) != 0)
                    f.uiKind = LoopScanFrame::kPlain;
        }
    }
    return MTRUE;
}

// Decides from instruction counts alone whether the program goes through the flattening walk. More
// than 4095 instructions or 32 flow constructs are enough by themselves; one construct suffices
// together with an index range declaration, and two together with an indexable temp larger than
// 64.
MBOOL Sm4Program::NeedsFlattening() const {
    if (m_uiCount > 4095) return MTRUE;
    MUINT32 flow = 0, largest = 0;
    bool range = false;
    for (MUINT32 i = 0; i < m_uiCount; ++i) {
        const Sm4Instruction& in = *m_ppInstructions[i];
        switch (in.m_ucOpcode) {
        case kSm4Call:
        case kSm4CallC:
        case kSm4If:
        case kSm4Loop:
        case kSm4Switch: ++flow; break;
        case kSm4DclIndexRange: range = true; break;
        case kSm4DclIndexableTemp: {
            // Takes the 13 bits from bit 12 upwards: 0x41000 gives 65, which is just over the
            // threshold of 64 used below.
            const MUINT32 n = (in.m_uiWordA >> 12) & 0x1FFF;
            if (n > largest) largest = n;
            break;
        }
        default: break;
        }
    }
    return (flow >= 32 || (flow >= 1 && range) || (flow >= 2 && largest > 64)) ? MTRUE : MFALSE;
}

// Works as an iterator: the caller keeps the position between calls, and it moves past a
// declaration only when one is returned. At the end of the prefix or of the program it stays where
// it was.
MBOOL Sm4Program::NextOutputDeclaration(MUINT32* puiPosition, Sm4OutputDescription* out) const {
    for (MUINT32 i = *puiPosition; i < m_uiCount; ++i) {
        const Sm4Instruction& in = *m_ppInstructions[i];
        if (!InPrefix(in)) return MFALSE;
        // The range test relies on the output declaration opcodes being numbered contiguously from
        // kSm4DclOutput to kSm4DclOutputSiv.
        if (in.m_ucOpcode < kSm4DclOutput || in.m_ucOpcode > kSm4DclOutputSiv) continue;
        *puiPosition = i + 1;
        out->uiRegister = in.m_aDest[0].m_aIndex[0].m_uiValue & 0x1F;
        out->uiMask = in.m_aDest[0].m_ucMask & 0xF;
        out->uiUsage = in.GetDeclarationUsage() & 0x1F;
        out->uiSecondRegister =
            out->uiUsage == kSm4UsagePosition || out->uiUsage == kSm4UsageDepth ? 0 : out->uiRegister;
        return MTRUE;
    }
    return MFALSE;
}

MUINT32 Sm4Program::InputAttributeMask(const Sm4VertexElement* e, MUINT32 uiCount) const {
    MUINT32 mask = 0;
    for (MUINT32 i = 0; i < m_uiCount && InPrefix(*m_ppInstructions[i]); ++i) {
        const Sm4Instruction& in = *m_ppInstructions[i];
        if (in.m_ucOpcode != kSm4DclInput) continue;
        const MUINT32 reg = in.m_aDest[0].m_aIndex[0].m_uiValue;
        // An element counts when its usage is kSm4UsageOther and its usage index equals the
        // declared register. With register 2 declared, an element of usage index 2 in slot 5 adds
        // 0x20. Slots from 32 up are left out, since a 32-bit shift cannot reach them.
        for (MUINT32 k = 0; k < uiCount; ++k)
            if (e[k].uiUsage == kSm4UsageOther && e[k].uiUsageIndex == reg && e[k].uiSlot < 32)
                mask |= 1u << e[k].uiSlot;
    }
    return mask;
}

// ---- flattening

MBOOL Sm4Program::Flatten(Sm4FlattenState* poState) {
    // Replaces the instruction list by the output of the walk. The old list is only read until the
    // walk has finished, so a failure before that point leaves the program as it was.
    Sm4FlattenState* s = poState;
    if (s == nullptr && (s = MNew<Sm4FlattenState>()) == nullptr) return MFALSE;
    // Deletes the state on each return path, but only if it was created here; a state passed in
    // stays with the caller.
    struct Owned {
        Sm4FlattenState* p;
        ~Owned() { delete p; }
    } owned{poState == nullptr ? s : nullptr};

    // The result is not checked because the reservation merely saves regrowth; appending enlarges
    // the array on demand.
    if (s->m_aOutput.Capacity() < Sm4FlattenState::kReservedRecords)
        s->m_aOutput.Reserve(Sm4FlattenState::kReservedRecords);
    if (!s->ScanControlFlow(*this)) return MFALSE;

    // The walk.
    while (s->m_uiPc < m_uiCount) {
        const Sm4Instruction& in = *m_ppInstructions[s->m_uiPc];
        if (!s->ExecuteInstruction(in)) return MFALSE;
        // A nonzero skip after a step means that the code following the instruction must not run,
        // and the position where the walk resumes is searched for here.
        if (s->m_uiSkip == 0) continue;
        s->m_uiSkip = 0;
        if (in.m_ucOpcode == kSm4If || in.m_ucOpcode == kSm4Else) {
            MUINT32 depth = 0, pc = s->m_uiPc;
            // The search starts at m_uiPc and relies on the step having moved it past the IF or
            // ELSE; starting on the IF itself would count it as nested. In IF, IF, ELSE, ENDIF,
            // ELSE the inner ELSE is met at depth 1 and ignored, and the walk resumes after the
            // outer one.
            for (;; ++pc) {
                if (pc >= m_uiCount) return MFALSE;
                const MUINT32 op = m_ppInstructions[pc]->m_ucOpcode;
                if (depth == 0 && (op == kSm4EndIf || op == kSm4Else)) break;
                if (op == kSm4If) ++depth;
                if (op == kSm4EndIf) --depth;
            }
            s->m_uiPc = pc + 1;
        } else if (in.m_ucOpcode == kSm4Switch) {
            MUINT32 depth = 0, pc = s->m_uiPc, dflt = FlowTable::kNotFound;
            for (;; ++pc) {
                if (pc >= m_uiCount) return MFALSE;
                const Sm4Instruction& c = *m_ppInstructions[pc];
                const MUINT32 op = c.m_ucOpcode;
                if (op == kSm4Switch) {
                    ++depth;
                } else if (op == kSm4EndSwitch) {
                    if (depth == 0) {
                        // DEFAULT is chosen only here, once all cases have failed, so its place
                        // among them does not matter. Without one the walk resumes on the
                        // ENDSWITCH itself, which is then executed like any other instruction.
                        s->m_uiPc = dflt != FlowTable::kNotFound ? dflt + 1 : pc;
                        break;
                    }
                    --depth;
                } else if (depth == 0 && op == kSm4Default) {
                    dflt = pc;
                } else if (depth == 0 && op == kSm4Case) {
                    // The step works at m_uiPc, so the position is moved to the CASE before it is
                    // tried. Cases of nested switches are not tried, because depth is above 0
                    // there.
                    s->m_uiPc = pc;
                    if (!s->ExecuteInstruction(c)) return MFALSE;
                    if (s->m_uiSkip == 0) break;  // the case matches: go on after it
                    s->m_uiSkip = 0;
                }
            }
        }
    }

    // Results that reach the outputs keep their moves.
    auto use = [&](const ValueSlot* r) {
        for (MUINT32 c = 0; c < 4; ++c)
            if (r[c].iProducer >= 0 && static_cast<MUINT32>(r[c].iProducer) < s->m_aOutput.Size())
                ++s->m_aOutput[static_cast<MUINT32>(r[c].iProducer)].m_uiUseCount;
    };
    // The outputs are read by no later record, so their final values are counted as uses here.
    // Without this, a constant move that feeds only an output would have a use count of 0 and be
    // dropped below.
    use(s->m_aDepth);
    for (const auto& o : s->m_aOutputs) use(o);

    // Rebuild the list from the kept records, dropping empty IF/ENDIF pairs.
    ClearList();
    bool pendingIf = false;
    for (MUINT32 i = 0; i < s->m_aOutput.Size(); ++i) {
        const Sm4Instruction& r = s->m_aOutput[i];
        if (r.m_uiUseCount == 0) continue;
        if (pendingIf && r.m_ucOpcode == kSm4EndIf) {
            DropLast();
            // Removing a pair can leave an outer IF as the last instruction, so the flag is taken
            // from the list again. IF, IF, ENDIF, ENDIF thus disappears completely: the first
            // ENDIF removes the inner IF and the second the outer one.
            pendingIf = m_uiCount != 0 && m_ppInstructions[m_uiCount - 1]->m_ucOpcode == kSm4If;
            continue;
        }
        Sm4Instruction* copy = CreateInstruction();
        if (copy == nullptr) return MFALSE;
        *copy = r;
        if (!Append(copy)) {
            // The list takes over the copy only when the append succeeds, so a failed one is
            // deleted here.
            delete copy;
            return MFALSE;
        }
        pendingIf = r.m_ucOpcode == kSm4If;
    }
    return MTRUE;
}
