/*
 * Builds a new program set from the output records of a vertex set and the output state.
 * BuildVertexOutputPrograms first has BuildVertexOutputMain turn the state into flags, sort the
 * records and assemble one main program, then has BuildOutputCopyPrograms make plain move programs
 * for the remaining records, which are merged in behind it. The two steps are tied by the skip
 * pointer, which names the position record the main program has already written. It is compared by
 * address, so both steps must work on the same vertex set. On failure the caller gets a null set
 * and the partly built one is freed.
 */
#include "shader/pipeline/VertexOutputPrograms.h"

#include <memory>

#include "core/runtime/GlobalAllocator.h"

namespace {

constexpr MUINT32 kOutputBinding = 6;
constexpr MUINT32 kAnyKind = 0xFFFF;
constexpr MUINT32 kAppend = 0xFFFFFFFFu;

// The special register pair of an output record of value v.
constexpr MUINT32 First(MUINT32 v) { return 0xFFC2 + 2 * v; }
// For v = 3 the pair is 0xFFC8 and 0xFFC9; neighbouring values never overlap, as each takes two
// registers.
constexpr MUINT32 Second(MUINT32 v) { return 0xFFC3 + 2 * v; }

// A colour slot: usage index and component mask (0: empty).
struct ColourSlot {
    MUINT32 uiIndex = 0;
    MUINT32 uiMask = 0;
    bool Used() const { return uiMask != 0; }
};

// Slot A, then slot B, then the first empty one; a third index fails.
bool FillColourSlots(ColourSlot (&slots)[2], MUINT32 index, MUINT32 mask) {
    for (ColourSlot& s : slots)
        if (s.Used() && s.uiIndex == index) {
            s.uiMask |= mask;
            return true;
        }
    // Reached only when no used slot holds this index. A zero mask leaves the slot empty yet
    // succeeds, so a record without components takes no room from a later one.
    for (ColourSlot& s : slots)
        if (!s.Used()) {
            s.uiIndex = index;
            s.uiMask = mask;
            return s.Used() || mask == 0;
        }
    return false;
}

struct ProgramDestroyer {
    void operator()(HwProgram* p) const { HwProgram::Destroy(p); }
};

// An owned set: released and freed unless handed out.
struct SetHolder {
    HwProgramSet* p = nullptr;
    // Whoever hands the set out must null p first, otherwise the caller is left with a freed set.
    ~SetHolder() {
        if (p == nullptr) return;
        p->Release();
        MDelete(p);
    }
};

// Adds the program at the end of the set, growing it by one; 0 on success.
MUINT32 AddAtEnd(HwProgramSet& set, const HwProgram* program) {
    if (!set.Reserve(set.m_usCount + 1u)) return 3;
    return set.AddProgram(set.m_usCount, program, nullptr);
}

}  // namespace

// Packs the output records into programs of up to four register pairs each: pair k is read from
// registers 2k and 2k + 1 and written from 2k + 16 and 2k + 17. Five distinct records thus give
// two programs, with four pairs and one. On failure the programs already added stay in temp for
// the caller to release.
MBOOL BuildOutputCopyPrograms(const HwProgramSet& vs, const HwBinding* pos, MUINT32 newMove, HwProgramSet& temp) {
    MUINT32 seen = 0;
    HwProgram* open = nullptr;
    MUINT32 k = 0;
    auto close = [&]() -> bool {
        const MUINT32 r = AddAtEnd(temp, open);
        // The program is destroyed whether or not the add succeeded, and open is nulled so that
        // the next record starts a fresh one.
        HwProgram::Destroy(open);
        open = nullptr;
        k = 0;
        return r == 0;
    };
    for (MUINT32 i = 0; i < vs.m_ucBindingCount; ++i) {
        const HwBinding& b = vs.m_aBindings[i];
        if (b.m_ucType != kOutputBinding || &b == pos) continue;
        const MUINT32 v = b.m_usValue;
        if (v < 16) {
            // Records sharing a value name the same special registers, so one copy is enough.
            // Values of 16 and above fall outside the bitmap's check and are copied each time.
            if ((seen >> v) & 1) continue;
            seen |= 1u << v;
        }
        if (open == nullptr && (open = HwProgram::Create()) == nullptr) return MFALSE;
        const bool ok =
            open->DeclareRegister(2 * k, First(v), kAnyKind) && open->DeclareRegister(2 * k + 1, Second(v), kAnyKind);
        AppendOutputMove(open, 2 * k + 16, 2 * k, newMove);
        AppendOutputMove(open, 2 * k + 17, 2 * k + 1, newMove);
        if (!ok || !open->AddOutputPair(2 * k + 16, 2 * k + 17, First(v))) {
            HwProgram::Destroy(open);
            return MFALSE;
        }
        if (++k == 4 && !close()) return MFALSE;
    }
    // Adds a last program holding fewer than four pairs. With no record to copy none was opened,
    // and the result is success with nothing added.
    return open == nullptr || close() ? MTRUE : MFALSE;
}

void AppendOutputMove(HwProgram* poProgram, MUINT32 uiDestination, MUINT32 uiSource, MUINT32 bFlag) {
    poProgram->AppendInstruction(VertexOutputWords::OutputMove(uiDestination, uiSource, bFlag));
}

MBOOL BuildVertexOutputMain(const VertexOutputState& st, VertexOutputTemplates& tpl, HwProgramSet* vs,
                            HwProgramSet** ppOut, const HwBinding** ppSkip) {
    *ppOut = nullptr;
    *ppSkip = nullptr;
    // 1. Flags.
    const MUINT32 gl = (st.ucVertexOptionA >> 7) & 1;
    const MUINT32 clipBits = (st.ucVertexOptionA >> 1) & 0x3F;
    const MUINT32 vsInUse = gl != 0 && st.bPassThrough == 0 && st.bShaderInUse != 0 ? 1 : 0;
    const MUINT32 ffVertex = vsInUse ^ 1;
    const MUINT32 spriteMode = (st.ucPointMode >> 4) & 3;
    MUINT32 pointSprite = 0;
    // Needs bit 4 of ucPointOptionB, and then either sprite mode 1 or the value 1 in bits 5 and 6
    // of the same byte.
    if ((st.ucPointOptionB >> 4) & 1) pointSprite = spriteMode == 1 ? 1 : (((st.ucPointOptionB >> 5) & 3) == 1 ? 1 : 0);
    const MUINT32 pointExtra = vsInUse != 0 && clipBits != 0 && pointSprite != 0 ? 1 : 0;
    MUINT32 formatFlag = 0;
    if (gl == 0) {
        const MUINT32 t = st.ucPointMode & 0xF;
        if (t <= 1)
            formatFlag = 1;
        else if (spriteMode == 1)
            formatFlag = (0x36E0u >> t) & 1;  // t in {5, 6, 7, 9, 10, 12, 13}
    }
    const MUINT32 gsFlag = st.uiGsFlag;
    if (vs == nullptr) return MFALSE;

    // 2. The output records of the vertex set.
    HwBinding* pos = nullptr;
    const HwBinding* pos1 = nullptr;
    const HwBinding* psize = nullptr;
    ColourSlot colours18[2], colours19[2];
    for (MUINT32 i = 0; i < vs->m_ucBindingCount; ++i) {
        HwBinding& b = vs->m_aBindings[i];
        if (b.m_ucType != kOutputBinding) continue;
        if (b.m_ucKind == 0 && b.m_ucSlot == 0) {
            pos = &b;
        } else if (b.m_ucKind == 0 && b.m_ucSlot == 1) {
            pos1 = &b;
        } else if (b.m_ucKind == 4 && b.m_ucSlot == 0) {
            psize = &b;
        } else if (b.m_ucKind == 18 || b.m_ucKind == 19) {
            if (!FillColourSlots(b.m_ucKind == 18 ? colours18 : colours19, b.m_ucSlot, b.m_ucGroup & 0xF))
                return MFALSE;
        }
    }
    // Zero implies that a point size record exists, which the later declaration of register 16
    // relies on when it dereferences psize unchecked.
    const MUINT32 addPointSize = psize == nullptr ? 1 : (gl != 0 ? ((st.ucPixelOptionA >> 6) & 1) ^ 1 : 0);

    // 3. Checks.
    if (pos == nullptr && gsFlag == 0 && st.bPixelStage != 0) return MFALSE;
    // This check also guarantees pos1 for step 8: pointExtra requires vsInUse and clipBits, so it
    // cannot be set past this point while pos1 is null.
    if (vsInUse != 0 && pos1 == nullptr && clipBits != 0) return MFALSE;

    // 4. The output set and its main program.
    SetHolder out;
    out.p = MNew<HwProgramSet>();
    if (out.p == nullptr) return MFALSE;
    out.p->Init(nullptr, 0);
    if (!out.p->Reserve(5)) return MFALSE;
    // The program stays owned here through every return, including the successful one after it has
    // been added to the set.
    std::unique_ptr<HwProgram, ProgramDestroyer> owned(HwProgram::Create());
    if (owned == nullptr) return MFALSE;
    HwProgram* m = owned.get();

    // 5. Point size.
    if (st.bPassThrough == 0 && st.bShaderInUse != 0 && addPointSize != 0 &&
        (pointSprite != 0 || (formatFlag != 0 && clipBits != 0))) {
        // Value 10 matches the pair routed below: First(10) = 0xFFC2 + 20 = 0xFFD6.
        if (psize == nullptr) out.p->InsertBinding(kOutputBinding, 10, 1, 4, 0, 0, kAppend);
        m->AppendInstruction(VertexOutputWords::kPointSize);
        if (psize == nullptr)
            m->AddOutputPair(20, 22, 0xFFD6);
        else if (pointExtra == 0)
            m->AddOutputPair(20, 22, First(psize->m_usValue));
        m->MapConstant(31, 0xF8E1);
    }

    // 6. The position's registers.
    if (pos != nullptr) {
        m->DeclareRegister(12, First(pos->m_usValue), kAnyKind);
        m->DeclareRegister(14, Second(pos->m_usValue), kAnyKind);
    }

    // 7. Main body.
    if (gsFlag == 0) {
        const MUINT32 passThrough = st.bPassThrough != 0 ? 1 : 0;
        if (passThrough != 0) {
            // This changes the caller's vertex set: its position record moves from kind 0 to kind
            // 9, while the record added to the new set gets 0. The other branch leaves the vertex
            // set alone and gives the new record 9.
            if (pos != nullptr) pos->m_ucKind = 9;
            out.p->InsertBinding(kOutputBinding, 16, 15, 0, 0, 0, kAppend);
            tpl.oPosition.GenerateB(12, 14, 6, st.uiCapabilityWord);
        } else {
            out.p->InsertBinding(kOutputBinding, 16, 15, 9, 0, 0, kAppend);
            tpl.oPosition.GenerateA(12, 6, st.uiCapabilityWord);
            AppendOutputMove(m, 28, 12, 0);
            AppendOutputMove(m, 30, 14, 0);
        }
        // The position goes out under its own value here, which is why it is returned as the
        // record to skip. With gsFlag set this body is not run, skip stays null and a copy program
        // carries the position instead.
        if (pos != nullptr) m->AddOutputPair(28, 30, First(pos->m_usValue));
        tpl.oPosition.Emit(m);
        // 0xFFE2 is First(16), the registers of the value 16 record inserted above.
        m->AddOutputPair(24, 26, 0xFFE2);

        if (st.bVsExtraOutput != 0) {
            HwUnitBinding unit = {};
            unit.m_ucUnit = 0;
            unit.m_usValue = 32;
            unit.m_ucMode1 = 3;
            m->AddUnitBinding(unit);
            out.p->InsertBinding(1, 16, 3, 16, 0, 0, kAppend);
        }
        if (addPointSize == 0) m->DeclareRegister(16, First(psize->m_usValue), kAnyKind);
        if (pos1 != nullptr) {
            m->DeclareRegister(8, First(pos1->m_usValue), kAnyKind);
            m->DeclareRegister(10, Second(pos1->m_usValue), kAnyKind);
        }
        const ColourSlot& a18 = colours18[0];
        if (a18.Used()) {
            m->DeclareRegister(8, First(a18.uiIndex), kAnyKind);
            m->DeclareRegister(10, Second(a18.uiIndex), kAnyKind);
        }

        const MUINT32 second = passThrough != 0 ? 12 : 6;
        // Pass-through forces ffVertex to 1, so without a kind 18 colour it gives 12 here; a fixed
        // vertex stage without pass-through gives 6. A used colour or an active vertex shader
        // gives 4.
        const MUINT32 kind = !a18.Used() && ffVertex != 0 ? second : 4;
        // The initialisers are positional and must follow the struct's field order. With no kind
        // 18 colour the sixth falls back to clipBits, while the eighth stays 0.
        const LinkFragmentParams params = {
            passThrough,
            formatFlag,
            st.bVsExtraOutput != 0 ? 1u : 0u,
            (st.ucVertexOptionB >> 1) & 1u,
            gl,
            a18.Used() ? a18.uiMask : clipBits,
            (st.ucPointOptionB >> 7) & 1u,
            a18.uiMask,
            colours19[0].Used() ? 1u : 0u,
        };
        tpl.oOutputs.Generate(16, second, kind, 70, 8, params);
        tpl.oOutputs.Emit(m, params);

        if (colours19[0].Used()) {
            const ColourSlot& a = colours19[0];
            const ColourSlot& b = colours19[1];
            // Mask bits 0 and 1 need the pair's first register, bits 2 and 3 its second: 0x3
            // declares only register 16, 0x5 both 16 and 17. An empty second slot has mask 0 and
            // declares nothing.
            if (a.uiMask & 3) m->DeclareRegister(16, First(a.uiIndex), kAnyKind);
            if (a.uiMask & 12) m->DeclareRegister(17, Second(a.uiIndex), kAnyKind);
            if (b.uiMask & 3) m->DeclareRegister(18, First(b.uiIndex), kAnyKind);
            if (b.uiMask & 12) m->DeclareRegister(19, Second(b.uiIndex), kAnyKind);
            tpl.oSecondColours.Generate(16, 8, 9, a.uiMask, b.uiMask);
            tpl.oSecondColours.Emit(m, a.uiMask, b.uiMask);
        }
        m->AddOutputPair(32, 63, 0xFFFE);
        out.p->InsertBinding(kOutputBinding, 17, 1, 16, 0, 0, kAppend);
    }

    // 8. The sprite's second position.
    if (pointExtra != 0) {
        m->AppendInstruction(addPointSize != 0 ? VertexOutputWords::kPointExtraAdd
                                               : VertexOutputWords::kPointExtraKeep);
        AppendOutputMove(m, 20, 8, 0);
        // Registers 20 and 22 carry the second position here; for an existing point size record,
        // step 5 left this pair unrouted when pointExtra was set.
        m->AddOutputPair(20, 22, First(pos1->m_usValue));
        m->MapConstant(0, 0xF9C2);
    }

    // 9. The main program ends the set.
    if (AddAtEnd(*out.p, m) != 0) return MFALSE;
    *ppSkip = gsFlag == 0 ? pos : nullptr;
    *ppOut = out.p;
    out.p = nullptr;
    return MTRUE;
}

MBOOL BuildVertexOutputPrograms(const VertexOutputState& st, VertexOutputTemplates& tpl, HwProgramSet* vs,
                                HwProgramSet** ppOut) {
    *ppOut = nullptr;
    // The main set is written straight into the holder, so a failure in the copy or merge step
    // below frees it.
    SetHolder out;
    const HwBinding* skip = nullptr;
    if (!BuildVertexOutputMain(st, tpl, vs, &out.p, &skip)) return MFALSE;
    // 10, 11. Copy programs, merged after the main program.
    const MUINT32 newMove = (st.ucVertexOptionA & 0x80) == 0 && st.uiVertexGeneration > 5 ? 1 : 0;
    HwProgramSet temp{};
    temp.Init(nullptr, 0);
    const MBOOL copied = temp.Reserve(5) && BuildOutputCopyPrograms(*vs, skip, newMove, temp);
    // A failed copy step is folded into the same non-zero result as a failed merge, so temp is
    // released once on both paths before the result is tested.
    const MUINT32 merged = copied ? out.p->Merge(&temp) : 3;
    temp.Release();
    if (merged != 0) return MFALSE;
    *ppOut = out.p;
    out.p = nullptr;
    return MTRUE;
}
