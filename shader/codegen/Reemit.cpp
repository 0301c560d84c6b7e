// Re-emission of a saved program set at link time: the sub-program list is
// rebuilt from the saved records, groups the link table does not need are
// dropped (their values renumbered onto the values they stood for), and the
// groups kept are linked again.
#include "shader/codegen/CodeGenContext.h"
#include "shader/codegen/Emission.h"
#include "shader/hw/HwProgramSet.h"

namespace {

constexpr MUINT32 kMaxArguments = 16;

struct Pending {
    MUINT16 usFirst, usLast, usListSize, usArguments;
};

// Every index field the renumbering rewrites, in one place: the input
// declarations, the paired inputs (index and the values they read, the
// second only when the record reads two or more) and the output
// declarations.
template <class F>
void ForEachIndex(HwProgram& p, F&& f) {
    for (MUINT32 i = 0; i < p.m_ucInputDeclCount && i < HwProgram::kMaxInputDecls; ++i) f(p.m_aInputDecls[i].m_usValue);
    for (MUINT32 i = 0; i < p.m_ucPairedCount && i < HwProgram::kMaxPaired; ++i) {
        HwPairedInput& r = p.m_aPaired[i];
        f(r.m_usValue);
        f(r.m_usFirstLink);
        if (r.m_ucCount >= 3) f(r.m_usSecondLink);
    }
    for (MUINT32 i = 0; i < p.m_ucOutputDeclCount && i < HwProgram::kMaxOutputDecls; ++i)
        f(p.m_aOutputDecls[i].m_usValue);
}

MUINT16 Bound(const HwProgramSet& S) {
    MUINT16 bound = 0;
    const auto widen = [&](MUINT32 v) {
        const MINT16 s = static_cast<MINT16>(v);
        const MUINT16 u = s < 0 ? 0 : static_cast<MUINT16>(s);
        if (u > bound) bound = u;
    };
    for (MUINT32 i = S.m_usCount; i-- > 0;) {
        HwProgram& p = S.m_pPrograms[i];
        for (MUINT32 k = 0; k < p.m_ucInputDeclCount && k < HwProgram::kMaxInputDecls; ++k)
            widen(p.m_aInputDecls[k].m_usValue);
        for (MUINT32 k = 0; k < p.m_ucPairedCount && k < HwProgram::kMaxPaired; ++k) {
            const HwPairedInput& r = p.m_aPaired[k];
            const MUINT32 next = static_cast<MUINT32>(r.m_usValue) + 1;
            widen(next > 0x7FFF ? 0 : next);
            widen(r.m_usFirstLink);
            if (r.m_ucCount >= 3) widen(r.m_usSecondLink);
        }
        for (MUINT32 k = 0; k < p.m_ucOutputDeclCount && k < HwProgram::kMaxOutputDecls; ++k)
            widen(p.m_aOutputDecls[k].m_usValue);
    }
    return bound;
}

}  // namespace

MUINT32 CodeGenContext::ReemitSaved(const HwProgramSet* pSet, const void* pvLinkTable, MUINT32 uiEntries) {
    const MINT32(*L)[4] = static_cast<const MINT32(*)[4]>(pvLinkTable);
    CgVector<HwProgram*>& list = m_vSubPrograms;
    CgVector<MUINT16> remap;
    CgVector<Pending> pending;
    EmissionState es;
    HwProgram* fresh = nullptr;
    MUINT32 r = kCodeGenSuccess;
    const auto fail = [&](MUINT32 code) {
        if (fresh != nullptr) HwProgram::Destroy(fresh);
        for (HwProgram* p : list) HwProgram::Destroy(p);
        list.Clear();
        return code != kCodeGenSuccess ? code : MUINT32{kCodeGenFailure};
    };
    if (pSet == nullptr) return fail(kCodeGenFailure);
    if (pSet->m_usCount == 0) return kCodeGenSuccess;
    if (list.Capacity() < kMaxSubPrograms && !list.Reserve(kMaxSubPrograms)) return fail(kCodeGenFailure);
    if (pSet->m_pPrograms == nullptr) return fail(kCodeGenFailure);
    const MUINT16 bound = Bound(*pSet);
    MUINT16 counter = bound;
    for (MINT32 i = static_cast<MINT32>(pSet->m_usCount) - 1; i >= 0; --i) {
        const HwProgram& rec = pSet->m_pPrograms[i];
        const MUINT32 s = rec.m_usReserved;
        if (s != 0) {
            if (L == nullptr || rec.m_ucSideListFlag >= uiEntries) return fail(kCodeGenFailure);  // no entry to read
            const MINT32 status = L[rec.m_ucSideListFlag][0];
            if (status < 0) return fail(kCodeGenFailure);
            if (status == 0) {
                if (remap.IsEmpty()) {
                    if (!remap.Reserve(bound)) return fail(kCodeGenFailure);
                    for (MUINT32 k = 0; k < bound; ++k) remap.PushBack(static_cast<MUINT16>(k));
                }
                for (MUINT32 k = 0; k < rec.m_usSideListCount && rec.m_pSideList != nullptr; ++k)
                    if (rec.m_pSideList[k].m_usSecond < bound)
                        remap[rec.m_pSideList[k].m_usSecond] = rec.m_pSideList[k].m_usFirst;
                i -= static_cast<MINT32>(s) - 1;  // the group's other records go with it
                continue;
            }
            if (static_cast<MINT32>(s) - 1 > i) return fail(kCodeGenFailure);
            const MUINT32 args =
                static_cast<MUINT32>(status) < kMaxArguments ? static_cast<MUINT32>(status) : kMaxArguments;
            if (!pending.PushBack(Pending{static_cast<MUINT16>(i - static_cast<MINT32>(s) + 1), static_cast<MUINT16>(i),
                                          static_cast<MUINT16>(list.Size()), static_cast<MUINT16>(args)}))
                return fail(kCodeGenFailure);
        }
        if (list.Size() > 1023) return fail(kCodeGenListFull);
        fresh = HwProgram::Create();
        if (fresh == nullptr || !fresh->CopyFrom(rec)) return fail(kCodeGenFailure);
        if (!list.InsertAt(0, fresh)) return fail(kCodeGenFailure);
        fresh = nullptr;
        if (!pending.IsEmpty() && pending.Back().usFirst == static_cast<MUINT32>(i)) {
            const Pending e = pending.Back();
            pending.PopBack();
            const HwProgram& T = pSet->m_pPrograms[e.usLast];
            IrInstrTemp open, close;
            open->m_uiKind = kIrLoopOpen;
            close->m_uiKind = kIrLoopClose;
            for (MUINT32 k = 0; k < T.m_usSideListCount && T.m_pSideList != nullptr; ++k)
                if (!open->AddOperand(T.m_pSideList[k].m_usFirst | kBothLanes) ||
                    !close->AddOperand(T.m_pSideList[k].m_usSecond | kBothLanes))
                    return fail(kCodeGenFailure);
            const MUINT32 last = list.Size() - 1;
            r = es.UnrollLoop(counter, list, open.Get(), close.Get(), last, e.usListSize, e.usArguments);
            if (r != kCodeGenSuccess) return fail(r);
        }
    }
    if (!remap.IsEmpty()) {
        // A chain longer than the bound goes round in a circle.
        bool circular = false;
        for (HwProgram* p : list)
            ForEachIndex(*p, [&](MUINT16& v) {
                MUINT32 steps = 0;
                while (v < bound && remap[v] != v) {
                    if (++steps > bound) {
                        circular = true;
                        return;
                    }
                    v = remap[v];
                }
            });
        if (circular) return fail(kCodeGenFailure);
    }
    return kCodeGenSuccess;
}
