// The stage binder: the program binders of a stage's program set, made
// and refreshed together.
#include "shader/pipeline/ProgramBinders.h"

#include <new>

// The count is set first, then the binders are allocated and all constructed before the first is
// initialised. Release can therefore undo a failure at any point: if program 2 of 4 fails, it
// still destroys four constructed objects. The parts stay the caller's; only their contents are
// reset here.
MBOOL StageBinder::Init(BinderState* s, HwProgramSet* set, ProgramStatePart* parts) {
    Release();
    if (s == nullptr || set == nullptr || parts == nullptr) return MFALSE;
    poState = s;
    poSet = set;
    paParts = parts;
    uiCount = set->m_usCount;
    if (uiCount == 0) {
        uiDirty = BinderFlags::Flag(BinderFlags::kRefresh);
        return MTRUE;
    }
    void* mem = g_poAllocator != nullptr ? g_poAllocator->Alloc(static_cast<MUINT32>(sizeof(ProgramBinder) * uiCount))
                                         : nullptr;
    if (mem == nullptr) {
        Release();
        return MFALSE;
    }
    paBinders = static_cast<ProgramBinder*>(mem);
    for (MUINT32 i = 0; i < uiCount; ++i) ::new (&paBinders[i]) ProgramBinder();
    // Each binder gets the same two variables by address, in program order, so what one leaves
    // there the next one finds.
    MUINT32 seen = 0, toggle = 0;
    for (MUINT32 i = 0; i < uiCount; ++i) {
        parts[i].Reset();
        if (!paBinders[i].Init(s, &parts[i], set, i, uiCount, &seen, &toggle)) {
            Release();
            return MFALSE;
        }
    }
    uiDirty = BinderFlags::Flag(BinderFlags::kRefresh);
    return MTRUE;
}

MBOOL StageBinder::Update(MUINT32 uiWatched) {
    if ((!(uiDirty & BinderFlags::Flag(BinderFlags::kRefresh)) && uiWatched == 0) || paBinders == nullptr) return MTRUE;
    for (MUINT32 i = 0; i < uiCount; ++i)
        if (!paBinders[i].Update()) return MFALSE;
    // Cleared only after the last binder succeeded: a failure part way leaves a pending refresh
    // standing, and the next call runs the whole set again.
    uiDirty &= ~BinderFlags::Flag(BinderFlags::kRefresh);
    return MTRUE;
}

// The binders go and the stage forgets its set: a stage whose binding
// failed refreshes nothing.
void StageBinder::Release() {
    if (paBinders != nullptr) {
        for (MUINT32 i = uiCount; i-- > 0;) paBinders[i].~ProgramBinder();
        g_poAllocator->Free(paBinders);
        paBinders = nullptr;
    }
    uiCount = 0;
    uiDirty = 0;
    poSet = nullptr;
    paParts = nullptr;
}
