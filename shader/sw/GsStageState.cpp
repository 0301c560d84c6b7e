/*
 * Tracks what changed in the geometry-stage state and hands that state to the emulator. Merge
 * leaves its findings in uiFlags, and UpdateKey reads them to decide whether the key word needs
 * recomputing. Until Init supplies the holder, MarkAll and Finish find no emulator and skip that
 * step.
 */
#include "shader/sw/GsStageState.h"

#include <string.h>

#include "WDDM/Context/RsContextHolder.h"
#include "WDDM/Context/RsPipeline.h"
#include "shader/sw/GsEmulator.h"

void GsStateBlock::Init() { memset(this, 0, sizeof *this); }

MBOOL GsStateBlock::CopyHead(GsStateBlock* d, const GsStateBlock& s) {
    d->uiFlags = s.uiFlags;
    d->auiReserved[0] = s.auiReserved[0];
    d->auiReserved[1] = s.auiReserved[1];
    d->uiProgram = s.uiProgram;
    d->uiOutputType = s.uiOutputType;
    for (MUINT32 i = 0; i < kTargets; ++i) d->aTargets[i] = s.aTargets[i];
    return MTRUE;
}

void GsStateBlock::Merge(GsStateBlock* c, const GsStateBlock& in) {
    // Flags are rebuilt from zero, so they describe this merge alone.
    c->uiFlags = 0;
    c->auiReserved[0] = c->auiReserved[1] = 0;
    if (c->uiProgram != in.uiProgram) {
        c->uiProgram = in.uiProgram;
        c->uiFlags |= kShaderChanged;
    }
    for (MUINT32 i = 0; i < kTargets; ++i) {
        const Target& t = in.aTargets[i];
        Target& o = c->aTargets[i];
        // One bit covers all the targets. A new offset or size sets it too, although UpdateKey
        // hashes only the buffer pointers.
        if (o.poBuffer != t.poBuffer || o.uiOffset != t.uiOffset || o.uiSize != t.uiSize) {
            o = t;
            c->uiFlags |= kTargetsChanged;
        }
    }
    // Taken on the incoming flag, not by comparison: the whole array is copied whatever the count,
    // and without the flag the earlier viewports and count stay.
    if (in.uiFlags & kViewportsGiven) {
        memcpy(c->aViewports, in.aViewports, sizeof c->aViewports);
        c->uiViewportCount = in.uiViewportCount;
        c->uiFlags |= kViewportsGiven;
    }
    if (in.uiFlags & kScissorsGiven) {
        memcpy(c->aaiScissor, in.aaiScissor, sizeof c->aaiScissor);
        c->uiScissorCount = in.uiScissorCount;
        c->uiFlags |= kScissorsGiven;
    }
}

MBOOL GsStateBlock::UpdateKey(MUINT32* puiKey, GsEmulator* e) const {
    // Success here leaves *puiKey untouched, so the caller must still hold the previous value.
    // Viewport or scissor flags alone (0x40, 0x80) end here.
    if ((uiFlags & (kShaderChanged | kTargetsChanged)) == 0) return MTRUE;
    // The running register only: no final inversion.
    Crc32 c;
    c.Add(uiProgram);
    const GsModule* m = e != nullptr ? e->FindModule(uiProgram) : nullptr;
    c.Add(m);
    c.Add(uiOutputType);
    for (const Target& t : aTargets) c.Add(t.poBuffer);
    *puiKey = c.RunningValue();
    return MTRUE;
}

MBOOL GsStageState::Init(RsPipeline* p) {
    if (p == nullptr) return MFALSE;
    poPipeline = p;
    poHolder = p->Holder();
    // The pipeline now points into this object, which must therefore stay at its address while the
    // pipeline uses it.
    p->pGeometry = &oBlock;
    oBlock.Init();
    oKey.Reset();
    oBlock.Reset();
    uiStageFlags |= kApplyAll;
    return MTRUE;
}

void GsStageState::MarkAll() {
    oBlock.uiFlags = 0xFFFFFFFFu;
    uiStageFlags |= kApplyAll;
    GsEmulator* e = poHolder != nullptr ? poHolder->Emulator() : nullptr;
    if (e != nullptr) e->RefreshOutputPrimitiveType(this);
}

MBOOL GsStageState::Finish() {
    GsEmulator* e = poHolder != nullptr ? poHolder->Emulator() : nullptr;
    // Having no emulator counts as success.
    return e == nullptr || e->UpdateFromState(this, nullptr) ? MTRUE : MFALSE;
}
