// Geometry-shader modules, their handles and selection, the setters and the
// per-draw state update.
#include "shader/sw/GsEmulator.h"

#include <string.h>

#include "WDDM/Context/RsContextHolder.h"

namespace {

// The slot of a system-value name, or kSvSlots for names without one.
MUINT32 SlotOfName(MUINT32 name) {
    // Slots 1 and 2 are not returned here, as no system-value name maps to them; Prepare fills
    // them for the outputs. kSvSlots is one past the last slot, so a caller must test for it
    // before indexing.
    switch (name) {
    case 1: return kSvPosition;
    case 5: return kSvViewportIndex;
    case 4: return kSvRenderTargetIndex;
    case 6: return kSvVertexId;
    case 8: return kSvInstanceId;
    case 7: return kSvPrimitiveId;
    case 9: return kSvFrontFace;
    default: return kSvSlots;
    }
}

// Bytes of a component mask contiguous from its lowest bit; 0 otherwise.
MUINT32 MaskBytes(MUINT32 m) {
    // Four bytes per component: mask 6 (y, z) gives 8, while mask 5 (x, z) has a gap and gives 0.
    switch (m & 0xFF) {
    case 1:
    case 2:
    case 4:
    case 8: return 4;
    case 3:
    case 6:
    case 12: return 8;
    case 7:
    case 14: return 12;
    case 15: return 16;
    default: return 0;
    }
}

}  // namespace

// ---- modules

void GsModule::SetSystemValue(SystemValueRecord* s, MUINT32 name, MUINT32 reg, MUINT32 mask) {
    const MUINT32 slot = SlotOfName(name);
    if (slot == kSvSlots) return;
    // Position is recorded with all four components whatever mask was declared. A second
    // declaration of the same name replaces the first.
    s[slot] = {reg, slot == kSvPosition ? 15u : mask, 1};
}

MBOOL GsModule::AddOutputRecord(const Sm4Instruction& in, MUINT32 uiUsage) {
    const Sm4Operand& d = in.m_aDest[0];
    if (d.m_ucType != kSm4Output && d.m_ucType != kSm4OutputDepth) return MFALSE;
    const MUINT32 r = d.m_aIndex[0].m_uiValue;
    // Output registers beyond o31 have no plane.
    if (d.m_ucType == kSm4Output && r >= 32) return MFALSE;
    // A register declared in pieces, such as o1.xy and then o1.zw, gets one record. The first
    // declaration fixes its plane and usage, and the full mask 15 already covers the later pieces.
    if (uiOutputMask & (1u << (r & 31))) return MTRUE;
    // The size before the append becomes the plane number, so a record's plane equals its index in
    // aOutputs.
    if (!aOutputs.Append({aOutputs.Size(), r, 15, uiUsage})) return MFALSE;
    uiOutputMask |= 1u << (r & 31);
    return MTRUE;
}

MBOOL GsModule::ApplyDeclaration(const Sm4Instruction& in) {
    const MUINT32 v = in.m_uiWordA;
    const Sm4Operand& d = in.m_aDest[0];
    switch (in.m_ucOpcode) {
    case kSm4DclGsOutputTopology: uiOutputTopology = v; break;
    case kSm4DclGsInputPrimitive: uiInputPrimitive = v; break;
    case kSm4DclMaxOutputVertexCount: uiMaxOut = v; break;
    case kSm4DclInputSgv:
    case kSm4DclInputSiv:
    case kSm4DclInputPsSgv:
    case kSm4DclInputPsSiv: SetSystemValue(aInputSv, v, d.m_aIndex[0].m_uiValue, d.WriteMask()); break;
    case kSm4DclOutput: return AddOutputRecord(in, kSm4UsageOther);
    case kSm4DclOutputSgv:
    case kSm4DclOutputSiv: {
        SetSystemValue(aOutputSv, v, d.m_aIndex[0].m_uiValue, d.WriteMask());
        MUINT32 usage = kSm4UsageOther;
        if (in.m_ucOpcode == kSm4DclOutputSgv && v == 7) usage = kSm4UsageSystemId;
        if (in.m_ucOpcode == kSm4DclOutputSiv && v == 1) usage = kSm4UsagePosition;
        return AddOutputRecord(in, usage);
    }
    case kSm4DclTemps: uiTempCount = v; break;
    case kSm4DclIndexableTemp: {
        // The low 12 bits name the array and the next 13 give its element count. Arrays are packed
        // one after another: 0x4000 (x0, 4 elements) gets base 0, then 0x8001 (x1, 8 elements)
        // gets base 4 and the total becomes 12.
        const MUINT32 x = v & 0xFFF;
        // Array numbers may arrive out of order; the entries skipped over hold base 0 until their
        // own declaration comes.
        if (aIndexableBases.Size() < x + 1 && !aIndexableBases.Resize(x + 1, 0)) return MFALSE;
        aIndexableBases[x] = uiIndexableSize;
        uiIndexableSize += (v >> 12) & 0x1FFF;
        break;
    }
    case kSm4DclGlobalFlags: uiGlobalFlags = v; break;
    default: break;
    }
    return MTRUE;
}

MBOOL GsModule::Prepare() {
    // The counts and tables below are accumulated by ApplyDeclaration, so they must start empty.
    // The stream-output declaration is set separately and is not touched.
    uiInputPrimitive = uiOutputTopology = uiMaxOut = uiGlobalFlags = uiTempCount = uiOutputMask = uiIndexableSize = 0;
    aIndexableBases.Clear();
    aOutputs.Clear();
    oFlow.Clear();
    oFlow.m_aEntries.Reserve(1024);
    const Sm4Program& p = Program();
    for (MUINT32 i = 0; i < p.Count(); ++i)
        if (!ApplyDeclaration(*p.At(i))) return MFALSE;
    if (!oFlow.Scan(p)) return MFALSE;
    // These two follow the declared outputs, so with three declared registers the screen position
    // takes plane 3 and the clip code plane 4. The || makes the second Size() run after the first
    // append, which the plane numbers depend on.
    if (!aOutputs.Append({aOutputs.Size(), 32, 15, 9}) || !aOutputs.Append({aOutputs.Size(), 33, 1, 16})) return MFALSE;
    aOutputSv[kSvScreen] = {32, 15, 1};
    aOutputSv[kSvClip] = {33, 1, 1};
    return MTRUE;
}

// A count of 0 is valid, even with a null array, and leaves the module without stream output. The
// byte sizes are also written back into the caller's entries.
MBOOL GsModule::SetStreamOutputDeclaration(StreamOutputDeclEntry* e, MUINT32 n, MUINT32 uiStride) {
    bSingleBuffer = 1;
    aDecl.Clear();
    uiStreamStride = uiStride;
    for (MUINT32 i = 0; i < n; ++i) {
        e[i].uiBytes = MaskBytes(e[i].uiMask);
        // One entry outside slot 0 is enough to end single-buffer mode.
        if (e[i].uiSlot != 0) bSingleBuffer = 0;
        if (!aDecl.Append(e[i])) {
            // No partial declaration is kept, so aDecl is either complete or empty.
            aDecl.Clear();
            return MFALSE;
        }
    }
    return MTRUE;
}

MUINT32 GsModule::GetOutputPrimitiveType() const {
    // Lists and strips share a result because only the primitive kind is reported. An undeclared
    // topology (0) counts as points.
    switch (uiOutputTopology) {
    case 1: return 0;
    case 2:
    case 3: return 2;
    case 4:
    case 5: return 5;
    default: return 0;
    }
}

MUINT32 GsModule::InputVertices() const {
    // Values 6 and 7 are the line and triangle with adjacency. Their maximum of 6 vertices matches
    // GsRegisters::kWindow; 0 means no known primitive was declared.
    switch (uiInputPrimitive) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 6: return 4;
    case 7: return 6;
    default: return 0;
    }
}

// ---- the emulator

GsEmulator::GsEmulator() {
    m_oTextures.Reset();
    ResetAssembly();
}

GsEmulator::~GsEmulator() {
    delete m_poVertexModule;
    // The table owns the modules. m_poCurrent only points at one of them and is not deleted
    // itself.
    for (ModuleEntry& e : m_aModules) delete e.poModule;
    m_aModules.FreeStorage();
    if (m_poRegisters != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(m_poRegisters);
}

MBOOL GsEmulator::AllocateRegisters() {
    // Repeated calls keep the existing block and its contents.
    if (m_poRegisters != nullptr) return MTRUE;
    if (g_poAllocator == nullptr) return MFALSE;
    m_poRegisters = static_cast<GsRegisters*>(g_poAllocator->Alloc(sizeof(GsRegisters)));
    if (m_poRegisters == nullptr) return MFALSE;
    memset(m_poRegisters, 0, sizeof(GsRegisters));
    return MTRUE;
}

MBOOL GsEmulator::Init(RsContextHolder* h) {
    // A null holder releases the register block and returns 0, so that result does not mean an
    // allocation failed.
    if (h == nullptr) {
        if (m_poRegisters != nullptr) g_poAllocator->Free(m_poRegisters);
        m_poRegisters = nullptr;
        return MFALSE;
    }
    m_poHolder = h;
    // Other devices get no register block, and Init still succeeds for them.
    if (h->IsLevel6()) {
        if (!AllocateRegisters()) return MFALSE;
        if (h->Device() != nullptr)
            h->Device()->GetStatisticsCounters(&m_oCounters.pullStreamWritten, &m_oCounters.pullStreamNeeded,
                                               &m_oCounters.pullGsPrimitives, &m_oCounters.pullGsInvocations);
    }
    return MTRUE;
}

MUINT32 GsEmulator::FindEntry(MUINT32 h) const {
    // Binary search for the first entry whose handle is not below h, or Size() if there is none.
    // With handles 2, 5, 9, looking up 5 gives 1, 6 gives 2 and 10 gives 3. The result is also the
    // insertion point, so callers must compare the handle themselves.
    MUINT32 lo = 0, hi = m_aModules.Size();
    while (lo < hi) {
        const MUINT32 mid = (lo + hi) / 2;
        if (m_aModules[mid].uiHandle < h)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

GsModule* GsEmulator::FindModule(MUINT32 h) const {
    if (h == 0) return nullptr;
    const MUINT32 i = FindEntry(h);
    return i < m_aModules.Size() && m_aModules[i].uiHandle == h ? m_aModules[i].poModule : nullptr;
}

MBOOL GsEmulator::CreateSm40Shader(const MUINT32* puiHandle, const MUINT32* puiTokens, MUINT32* puiSizeOut,
                                   StreamOutputDeclEntry* paDecl, MUINT32 uiDeclCount, MUINT32 uiStride,
                                   MUINT32 uiTokenBytes) {
    if (puiHandle == nullptr || *puiHandle == 0) return MFALSE;
    const MUINT32 h = *puiHandle;
    // The new module is completed before the table is touched, so a failed creation leaves a
    // module already held under this handle in place.
    GsModule* m = MNew<GsModule>();
    if (m == nullptr) return MFALSE;
    bool ok = true;
    // Without tokens the module has no program and carries only its stream-output declaration.
    if (puiTokens != nullptr) {
        TokenReader r;
        r.InitHeader(puiTokens, uiTokenBytes);
        ok = m->oProgram.Parse(&r) && m->Prepare();
        if (ok && puiSizeOut != nullptr) *puiSizeOut = r.GetSize();
    }
    // Must come before the next call, which would read entries through the null pointer.
    if (ok && uiDeclCount != 0 && paDecl == nullptr) ok = false;
    ok = ok && m->SetStreamOutputDeclaration(paDecl, uiDeclCount, uiStride);
    if (!ok) {
        delete m;
        return MFALSE;
    }
    const MUINT32 i = FindEntry(h);
    if (i < m_aModules.Size() && m_aModules[i].uiHandle == h) {
        // A handle used again: the module it held goes, and with it the
        // selection when it was current.
        if (m_poCurrent == m_aModules[i].poModule) m_poCurrent = nullptr;
        delete m_aModules[i].poModule;
        m_aModules[i].poModule = m;
        return MTRUE;
    }
    // Inserting at i keeps the table ordered, which FindEntry relies on. Until this succeeds the
    // module belongs to this method, hence the delete on failure.
    if (!m_aModules.Insert(i, 1, {h, m})) {
        delete m;
        return MFALSE;
    }
    return MTRUE;
}

MBOOL GsEmulator::DeleteShader(MUINT32 h) {
    const MUINT32 i = FindEntry(h);
    if (h == 0 || i >= m_aModules.Size() || m_aModules[i].uiHandle != h) return MFALSE;
    // Cleared before the delete so that the selection never points at a freed module.
    if (m_poCurrent == m_aModules[i].poModule) m_poCurrent = nullptr;
    delete m_aModules[i].poModule;
    m_aModules.Erase(i);
    return MTRUE;
}

MBOOL GsEmulator::SetShader(MUINT32 h) {
    m_bWritesSelector = 0;
    if (h == 0) {
        m_poCurrent = nullptr;
        return MTRUE;
    }
    // An unknown handle drops the previous selection as well as returning 0.
    m_poCurrent = FindModule(h);
    return m_poCurrent != nullptr;
}

MBOOL GsEmulator::ModuleWritesPosition(MUINT32 h) const {
    const GsModule* m = FindModule(h);
    return m != nullptr ? m->aOutputSv[kSvPosition].bPresent : 0;
}

MBOOL GsEmulator::SetConstants(MUINT32 n, MUINT32 uiCount, const GsVec4* v) {
    if (n >= kConstantBuffers || (uiCount != 0 && v == nullptr)) return MFALSE;
    RecordArray<GsVec4>& cb = m_aConstants[n];
    // The old contents go first: a count of 0 empties the buffer, and a failed append leaves just
    // the values copied so far.
    cb.Clear();
    for (MUINT32 i = 0; i < uiCount; ++i)
        if (!cb.Append(v[i])) return MFALSE;
    return MTRUE;
}

MBOOL GsEmulator::SetStreamOutputTarget(MUINT32 n, RsDrawResource* b, MUINT32) {
    if (n >= kTargets) return MFALSE;
    m_aTargets[n].poBuffer = b;
    return MTRUE;
}

MBOOL GsEmulator::SetViewports(MUINT32 uiCount, const GsStateBlock::Viewport* v) {
    if (uiCount > kViewports) uiCount = kViewports;
    m_uiViewportCount = uiCount;
    for (MUINT32 i = 0; i < uiCount; ++i) {
        GsViewport& g = m_aViewports[i];
        // A rectangle of x 0, y 0, width 800, height 600 gives half width 400, negated half height
        // -300 and centre (400, 300). The height is negated because clip-space y points up while
        // pixel rows count down.
        g.fHalfWidth = static_cast<float>(v[i].aiRect[2]) * 0.5f;
        g.fNegHalfHeight = -static_cast<float>(v[i].aiRect[3]) * 0.5f;
        g.fDepthRange = v[i].fMaxDepth - v[i].fMinDepth;
        g.fCentreX = static_cast<float>(v[i].aiRect[0]) + g.fHalfWidth;
        g.fCentreY = static_cast<float>(v[i].aiRect[1]) - g.fNegHalfHeight;
        g.fMinDepth = v[i].fMinDepth;
    }
    return MTRUE;
}

MBOOL GsEmulator::SetScissorRects(MUINT32 uiCount, const MINT32 (*r)[4]) {
    if (uiCount > kViewports) uiCount = kViewports;
    m_uiScissorCount = uiCount;
    for (MUINT32 i = 0; i < uiCount; ++i) memcpy(m_aaiScissor[i], r[i], sizeof m_aaiScissor[i]);
    return MTRUE;
}

void GsEmulator::GetViewportRect(MINT32* o) const {
    // kNone, the initial index, also fails this test and yields an empty rectangle.
    if (m_uiViewportIndex >= m_uiViewportCount) {
        o[0] = o[1] = o[2] = o[3] = 0;
        return;
    }
    const GsViewport& g = m_aViewports[m_uiViewportIndex];
    // Turns centre and half sizes back into left, top, right and bottom edges. With centre y 300
    // and negated half height -300, the top is 0 and the bottom 600.
    o[0] = static_cast<MINT32>(g.fCentreX - g.fHalfWidth);
    o[1] = static_cast<MINT32>(g.fCentreY + g.fNegHalfHeight);
    o[2] = static_cast<MINT32>(g.fCentreX + g.fHalfWidth);
    o[3] = static_cast<MINT32>(g.fCentreY - g.fNegHalfHeight);
}

void GsEmulator::GetScissorRect(MINT32* o) const {
    // The scissor rectangle is picked by the viewport index but checked against its own count.
    if (m_uiViewportIndex >= m_uiScissorCount) {
        o[0] = o[1] = o[2] = o[3] = 0;
        return;
    }
    const MINT32* s = m_aaiScissor[m_uiViewportIndex];
    o[0] = s[0];
    o[1] = s[1];
    // Stored as position and size, returned as edges: 10, 20, 100, 50 becomes 10, 20, 110, 70.
    o[2] = s[0] + s[2];
    o[3] = s[1] + s[3];
}

MBOOL GsEmulator::UpdateFromState(GsStageState* st, MUINT32* puiDrawStateWord) {
    if (st == nullptr) return MFALSE;
    // Taken before SetShader can change the selection, for the comparison at the end.
    const bool had = HasShader() != 0;
    const bool all = (st->uiStageFlags & GsStageState::kApplyAll) != 0;
    const GsStateBlock& b = st->oBlock;
    if (all || (b.uiFlags & GsStateBlock::kShaderChanged)) SetShader(b.uiProgram);
    if (all || (b.uiFlags & GsStateBlock::kTargetsChanged))
        for (MUINT32 n = 0; n < kTargets; ++n) SetStreamOutputTarget(n, b.aTargets[n].poBuffer, b.aTargets[n].uiOffset);
    if (all || (b.uiFlags & GsStateBlock::kViewportsGiven)) SetViewports(b.uiViewportCount, b.aViewports);
    if (all || (b.uiFlags & GsStateBlock::kScissorsGiven)) SetScissorRects(b.uiScissorCount, b.aaiScissor);
    // The request to apply everything holds for one update; the block's own change flags are left
    // as they are.
    st->uiStageFlags &= ~GsStageState::kApplyAll;
    // The bit is raised only when a shader appears or disappears, not when one module replaces
    // another.
    if ((HasShader() != 0) != had && puiDrawStateWord != nullptr) *puiDrawStateWord |= 0x4000;
    return MTRUE;
}

MBOOL GsEmulator::RefreshOutputPrimitiveType(GsStageState* st) {
    if (st == nullptr) return MFALSE;
    // Makes the next UpdateFromState apply the whole block, whatever its change flags say.
    st->uiStageFlags |= GsStageState::kApplyAll;
    // Looked up by the block's handle, since the current selection may still be that of an earlier
    // update.
    const GsModule* m = FindModule(st->oBlock.uiProgram);
    // Word 3 tells whether word 2 was filled in. For an unknown handle or a module without a
    // program it stays 0, and word 2 keeps its old value.
    st->oKey.auiWord[3] = 0;
    if (m != nullptr && m->HasProgram()) {
        const MUINT32 t = m->GetOutputPrimitiveType();
        st->oKey.auiWord[2] = t;
        st->oBlock.uiOutputType = t;
        st->oKey.auiWord[3] = 1;
    }
    return MTRUE;
}
