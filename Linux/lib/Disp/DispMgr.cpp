/*
 * Connects a display driver's CRTC and output objects to the display library. DispMgr owns the
 * objects and the OS glue, and its entry points find the engine through each object's back
 * pointer; DispEngine owns the library's memory blocks and turns requests into library calls.
 * Engine initialisation must succeed first, since it creates the context and registers one CRTC
 * and one output for each head present. A mode change is built in a reserved CRTC record and then
 * committed, while validation builds the same record and discards it. Return conventions differ:
 * some calls return 1 for success, others a status where 0 is success.
 */
#include "Linux/lib/Disp/DispMgr.h"

#include <cstdlib>

#include "Linux/lib/Disp/DispBoardConfig.h"
#include "Linux/lib/Disp/DispBringUp.h"
#include "Linux/lib/Disp/DispCrtcRecord.h"
#include "Linux/lib/Disp/DispDetect.h"
#include "Linux/lib/Disp/DispGamma.h"
#include "Linux/lib/Disp/DispHelpers.h"
#include "Linux/lib/Disp/DispEscape.h"
#include "Linux/lib/Disp/DispModeList.h"
#include "Linux/lib/Disp/DispShared.h"
#include "core/runtime/LogPrintf.h"

namespace {

// Does not return, so the code after a check can rely on the condition.
[[noreturn]] void DispMgrAssertFailed(const char* pszExpression, const char* pszFunction) {
    LogPrintf(LOG_LEVEL_ERROR, "Assertion failed: %s, %s, %s\n", pszExpression, "Linux/lib/Disp/DispMgr", pszFunction);
    abort();
}

template <class T>
T* AllocBlock(MUINT32 uiSize) {
    // Returns raw memory without running a constructor, so the caller has to fill the block before
    // use. A missing allocator looks the same as a failed allocation.
    return g_poAllocator != nullptr ? static_cast<T*>(g_poAllocator->Alloc(uiSize)) : nullptr;
}

void FreeBlock(void* pv) {
    // Accepting null lets the engine's destructor run after an Init that stopped part of the way.
    if (pv != nullptr && g_poAllocator != nullptr) g_poAllocator->Free(pv);
}

IDispEngine* EngineOf(const DispMgr* m) { return m != nullptr ? m->GetEngine() : nullptr; }

}  // namespace

// ---------------------------------------------------------------------------
// Display engine.

DispEngine::~DispEngine() {
    FreeBlock(m_poShared);
    FreeBlock(m_poContext);
    FreeBlock(m_pucRecordArea);
}

MUINT32 DispEngine::ValidateSystem(const char* pszManufacturer, const char* pszProduct) {
    return m_poContext != nullptr ? LL_MatchSystem(m_poContext, pszManufacturer, pszProduct) : 0;
}

// Each stage needs the one before it: the blocks are bound before register access starts, and the
// BIOS data gives the size of the record area. A failure returns 0 at once and leaves the blocks
// already allocated to the destructor.
MBOOL DispEngine::Init() {
    MUINT32 uiShared = 0;
    LL_GetSharedDataSize(&uiShared);
    m_poShared = AllocBlock<DispSharedData>(uiShared);
    m_poContext = AllocBlock<DispContext>(LL_GetContextSize());
    if (m_poShared == nullptr || m_poContext == nullptr) return 0;
    LL_MemSet(m_poShared, 0, uiShared);
    *m_poContext = DispContext{};
    DispContext* ctx = m_poContext;
    // The context is given the address of the owner's glue, not a copy made here, so the manager
    // has to outlive the engine's use of it.
    if (LL_BindSharedData(ctx, m_poShared) != 0 || LL_BindOsGlue(ctx, &m_poOwner->GetGlue()) != 0) return 0;
    LL_InitSharedHeader(ctx);
    LL_InitRegisterAccess(ctx);
    MUINT32 uiArea = 0;
    LL_InitBiosData(ctx, &uiArea);
    m_pucRecordArea = AllocBlock<MUINT8>(uiArea);
    if (m_pucRecordArea == nullptr || LL_BindRecordArea(ctx, m_pucRecordArea, uiArea) != 0) return 0;
    const DispPropertyOverride oCrtcRecords{0, 5};
    LL_InitLibrary(ctx, uiArea, &oCrtcRecords, 1);

    DispBoardInfo bi;
    // Board information is optional: on failure the board word keeps its earlier value and
    // initialisation goes on.
    if (LL_GetBoardInfo(ctx, &bi) == 0) m_uiBoardWord = bi.uiBoardWord;
    MUINT32 uiMax = 0, uiHeads = 0, presence[4] = {};
    if (LL_GetMaxHeads(ctx, &uiMax) != 0) return 0;
    // Drops any error left by the steps above, so that the head query starts from a clear status.
    LL_ClearStatus(ctx);
    if (LL_GetBoardHeads(ctx, &uiHeads, presence, 4) != 0) return 0;
    // The limit of 4 protects the presence array as well as the manager's tables. With heads 0 and
    // 2 present, this adds output 1 with mask 1 and output 3 with mask 4.
    for (MUINT32 i = 0; i < uiHeads && i < uiMax && i < 4; ++i) {
        if (!presence[i]) continue;
        if (!m_poOwner->AddCrtc(i) || !m_poOwner->AddOutput(i + 1, 1u << i)) return 0;
    }
    // A board on which no head is present counts as a failed initialisation.
    return m_poOwner->GetCrtcCount() != 0 ? 1 : 0;
}

MUINT32 DispEngine::EnableHardware(MUINT32 bFull) {
    if (m_poContext == nullptr) return 0;
    if (bFull)
        LL_PrepareDisplay(m_poContext);
    else
        LL_MarkHardwareInitialised(m_poContext);
    return 1;
}

MUINT32 DispEngine::InvalidateHardware() {
    return m_poContext != nullptr ? LL_RequestBoardInit(m_poContext) : DISP_ERR_BAD_ARGUMENT;
}

// Goes back to VGA first and then reapplies each head. uiHeads starts at 0, so a head query that
// stores nothing leaves the loop empty.
MUINT32 DispEngine::RestoreHeads() {
    if (m_poContext == nullptr) return 0;
    LL_ReturnToVga(m_poContext);
    MUINT32 uiHeads = 0;
    LL_GetMaxHeads(m_poContext, &uiHeads);
    for (MUINT32 h = 0; h < uiHeads; ++h) LL_ReapplyHead(m_poContext, h);
    return 1;
}

// Converts absolute sync positions to porch widths. Horizontal 1920, 2008, 2052, 2200 gives 88, 44
// and 148. The subtractions are unsigned, so the positions must not decrease.
void DispEngine::ToTiming(const DispModeDesc* m, DispModeTiming* t) {
    *t = DispModeTiming{};
    const bool bInterlaced = (m->uiFlags & DISP_MODE_INTERLACED) != 0;
    t->uiPixelClock = m->uiClock;
    t->uiHActive = m->uiHDisplay;
    t->uiHFrontPorch = m->uiHSyncStart - m->uiHDisplay;
    t->uiHSync = m->uiHSyncEnd - m->uiHSyncStart;
    t->uiHBackPorch = m->uiHTotal - m->uiHSyncEnd;
    t->uiVActive = m->uiVDisplay;
    // An interlaced X mode counts its vertical positions in frame lines; the
    // library's vertical porches are per field.
    const MUINT32 uiDiv = bInterlaced ? 2 : 1;
    // Interlaced values are halved with the remainder dropped: 1080, 1084, 1094, 1125 gives 2, 5
    // and 15. The active height is not halved.
    t->uiVFrontPorch = (m->uiVSyncStart - m->uiVDisplay) / uiDiv;
    t->uiVSync = (m->uiVSyncEnd - m->uiVSyncStart) / uiDiv;
    t->uiVBackPorch = (m->uiVTotal - m->uiVSyncEnd) / uiDiv;
    if (m->uiFlags & DISP_MODE_HSYNC_POSITIVE) t->uiFlags |= DISP_FLAG_HSYNC_POS;
    if (m->uiFlags & DISP_MODE_VSYNC_POSITIVE) t->uiFlags |= DISP_FLAG_VSYNC_POS;
    if (bInterlaced) t->uiFlags |= DISP_FLAG_INTERLACED;
}

// Depths without a code, such as 24, give 0, which Prepare passes on to LL_SetScanoutFormat.
MUINT32 DispEngine::PixelFormat(MUINT32 uiBpp) {
    switch (uiBpp) {
    case 8: return 1;
    case 15: return 2;
    case 16: return 3;
    case 32: return 5;
    case 30: return 6;
    default: return 0;
    }
}

// Builds a complete CRTC record for one head without committing it. With puiCrtc set, success
// hands the record to the caller, who must commit or release it; with null the request is only
// checked and nothing is kept.
MUINT32 DispEngine::Prepare(const DispModeSet* req, MUINT32* puiCrtc) {
    DispContext* ctx = m_poContext;
    if (ctx == nullptr || req == nullptr || req->pMode == nullptr || req->uiHead > 3) return 0;
    const MUINT32 h = req->uiHead;
    DispModeTiming t;
    ToTiming(req->pMode, &t);
    // ToTiming sets no rates, so they are computed here before the timing is used for the search.
    LL_ComputeModeRates(&t);
    DispModeId id = 0;
    if (LL_FindListModeByTiming(ctx, &t, h, &id) != 0) return 0;
    // The mode asked for joins the list; a mode only validated leaves it again.
    bool bAdded = false;
    // An id of 0 after a successful search means that the list has no such mode.
    if (id == 0) {
        if (LL_AddCustomTiming(ctx, &t, &id, 0) != 0 || id == 0) return 0;
        // Limits later removal to custom modes, so an id from another source is never deleted
        // here.
        bAdded = DispModeSource(id) == DISP_SRC_CUSTOM;
    }
    // Does nothing for a mode that was already listed. The id leaves the list before the custom
    // mode behind it is deleted.
    auto dropAdded = [&] {
        if (!bAdded) return;
        LL_RemoveModeId(ctx, id);
        LL_DeleteCustomMode(ctx, id);
    };
    MUINT32 uiCur = 0, uiNew = 0;
    if (LL_GetCurrentCrtcId(ctx, &uiCur) != 0 || LL_ReserveCrtc(ctx, &uiNew) != 0) {
        dropAdded();
        return 0;
    }
    const MUINT32 sources[1] = {h}, slots[1] = {h};
    // Starting from a copy of the current record keeps the setup of the other heads. The chain
    // stops at the first failure; note that LL_CheckHeadConfig signals success with a nonzero
    // value, unlike the calls before it.
    const bool bOk = LL_CopyCrtcRecord(ctx, uiCur, uiNew) == 0 &&
                     LL_SetScanoutFormat(ctx, uiNew, h, PixelFormat(req->uiBitsPerPixel)) == 0 &&
                     LL_SetScanoutAddress(ctx, uiNew, h, req->uiOffset) == 0 &&
                     LL_SetScanoutSize(ctx, uiNew, h, req->uiWidth, req->uiHeight) == 0 &&
                     LL_SetScanoutPitch(ctx, uiNew, h, req->uiPitch) == 0 &&
                     LL_SetViewport(ctx, uiNew, h, req->uiPanX, req->uiPanY, t.uiHActive, t.uiVActive) == 0 &&
                     LL_RouteOutputs(ctx, uiNew, sources, slots, 1) == 0 && LL_SetModeById(ctx, uiNew, h, id) == 0 &&
                     LL_CheckHeadConfig(ctx, h, t.uiHActive, t.uiVActive, t.uiPixelClock, 0, 0) != 0;
    if (bOk && puiCrtc != nullptr) {
        *puiCrtc = uiNew;
        return 1;
    }
    // Reached on failure and also after a successful check, so validating a mode leaves neither a
    // reserved record nor an added mode behind.
    LL_ReleaseCrtc(ctx, uiNew);
    dropAdded();
    return bOk ? 1 : 0;
}

MUINT32 DispEngine::ValidateMode(const DispModeDesc* mode, MUINT32 uiHead) {
    if (mode == nullptr) return 0;
    // Checks the mode as a 32-bit surface of exactly its own size, at offset 0 and without
    // panning.
    const DispModeSet req{mode, uiHead, 32, 0, mode->uiHDisplay, mode->uiVDisplay, mode->uiHDisplay, 0, 0};
    return Prepare(&req, nullptr);
}

MUINT32 DispEngine::SetMode(const DispModeSet* req) {
    MUINT32 uiCrtc = 0;
    if (!Prepare(req, &uiCrtc)) return 0;
    // Power mode 0 means on. It is applied after the commit, when the head already has its new
    // record.
    if (LL_CommitCrtc(m_poContext, uiCrtc) != 0 || SetCrtcPower(0, req->uiHead) != 0) {
        LL_ReleaseCrtc(m_poContext, uiCrtc);
        return 0;
    }
    return 1;
}

MUINT32 DispEngine::SetCrtcPower(MUINT32 uiMode, MUINT32 uiHead) {
    if (m_poContext == nullptr) return DISP_ERR_BAD_ARGUMENT;
    // Mode 0 switches the output on and all other values switch it off; no intermediate states are
    // kept apart.
    return LL_SetOutputPower(m_poContext, uiHead, uiMode == 0 ? 1 : 0);
}

MUINT32 DispEngine::SetGamma(MUINT32 uiHead, const MUINT16* r, const MUINT16* g, const MUINT16* b) {
    if (m_poContext == nullptr || r == nullptr || g == nullptr || b == nullptr) return DISP_ERR_BAD_ARGUMENT;
    DispGammaRamp256 ramp;
    ramp.uiSize = 0;
    // Copies a full channel whatever the caller supplied, so each array must hold that many
    // entries. DispMgr::SetGamma checks the size before calling.
    LL_MemCpy(ramp.ausChannel[0], r, sizeof(ramp.ausChannel[0]));
    LL_MemCpy(ramp.ausChannel[1], g, sizeof(ramp.ausChannel[1]));
    LL_MemCpy(ramp.ausChannel[2], b, sizeof(ramp.ausChannel[2]));
    return LL_LoadGamma(m_poContext, &ramp, uiHead);
}

MUINT32 DispEngine::DetectOutput(MUINT32 uiHead) {
    MUINT32 uiPresent = 0;
    // Cleared first, so an error left by an earlier call is not taken for a failed detection.
    if (m_poContext != nullptr) LL_ClearStatus(m_poContext);
    // A failed query counts as connected, so an output is not lost because detection could not
    // run.
    if (m_poContext == nullptr || LL_GetMonitorPresent(m_poContext, uiHead, &uiPresent) != 0) return 1;
    return uiPresent;
}

MUINT32 DispEngine::IsDigitalOutput(MUINT32 uiHead) {
    MUINT32 uiDigital = 0;
    if (m_poContext != nullptr) LL_ClearStatus(m_poContext);
    // Here a failed query answers 0, that is, not digital.
    if (m_poContext == nullptr || LL_IsDigitalSink(m_poContext, uiHead, &uiDigital) != 0) return 0;
    return uiDigital;
}

MUINT32 DispEngine::ReadEdid(MUINT32 uiHead, MUINT8* pucBuffer, MUINT32 uiSize) {
    if (m_poContext == nullptr) return 0;
    MUINT32 uiLength = 0, uiPresent = 0;
    if (LL_GetEdidInfo(m_poContext, uiHead, &uiLength, &uiPresent) != 0) return uiPresent;
    if (!uiPresent) return 0;
    // The copy is bounded by the caller's buffer: a shorter one fails (38).
    MUINT32 uiOk = 0;
    if (LL_GetEdid(m_poContext, uiHead, uiSize, pucBuffer, &uiOk) != 0) return uiOk;
    return 1;
}

MUINT32 DispEngine::HasDisplayPort() {
    if (m_poContext == nullptr) return 0;
    const MUINT32 uiIn = 1;
    // Preset to zero, so an escape that returns success without filling the reply reads as no
    // DisplayPort.
    MUINT32 reply[2] = {0, 0};
    return LL_Escape(m_poContext, 4, &uiIn, sizeof(uiIn), reply, sizeof(reply)) == 0 ? reply[0] : 0;
}

MUINT32 DispEngine::HandleHotPlug(MUINT32 uiHead) {
    if (m_poContext != nullptr) LL_Escape(m_poContext, 5, &uiHead, sizeof(uiHead), nullptr, 0);
    return 0;
}

// Answers 0 until Init has allocated the shared data.
MUINT32 DispEngine::GetMemorySize() { return m_poShared != nullptr ? m_poShared->oBoardInfo.uiMemorySize : 0; }

// ---------------------------------------------------------------------------
// Display manager.

DispMgr::DispMgr(IOsServices* poBoard) : m_poBoard(poBoard) {
    m_oGlue.poBoard = poBoard;
    // The allocation can fail, which is why the entry points below test the engine pointer before
    // using it.
    m_poEngine = MNew<DispEngine>(this);
}

DispMgr::~DispMgr() {
    for (MUINT32 i = 0; i < m_uiNbCrtc; ++i) delete m_apoCrtc[i];
    for (MUINT32 i = 0; i < m_uiNbOutput; ++i) delete m_apoOutput[i];
    // Deleted in the destructor body, while the glue member that the engine's context was bound to
    // still exists.
    delete m_poEngine;
}

MBOOL DispMgr::AddCrtc(MUINT32 uiHead) {
    if (!(m_uiNbCrtc < 4)) DispMgrAssertFailed("m_uiNbCrtc<4", "void DispMgr::AddCrtc(MUINT32)");
    DispCrtc* c = MNew<DispCrtc>();
    if (c == nullptr) return 0;
    c->uiHead = uiHead;
    c->uiPanX = c->uiPanY = c->uiWidth = c->uiHeight = 0;
    c->poMgr = this;
    m_apoCrtc[m_uiNbCrtc] = c;
    // A second reference to the same object, not a second owner: the destructor deletes through
    // m_apoCrtc.
    m_apoCrtcDesc[m_uiNbCrtc] = c;
    ++m_uiNbCrtc;
    return 1;
}

MBOOL DispMgr::AddOutput(MUINT32 uiId, MUINT32 uiCrtcMask) {
    if (!(m_uiNbOutput < 4)) DispMgrAssertFailed("m_uiNbOutput<4", "void DispMgr::AddOutput(MUINT32, MUINT32)");
    DispOutput* o = MNew<DispOutput>();
    if (o == nullptr) return 0;
    o->poMgr = this;
    o->uiId = uiId;
    // Output ids start at 1 and heads at 0. An id of 0 would wrap to 0xFFFFFFFF, so callers must
    // pass at least 1.
    o->uiHead = uiId - 1;
    m_apoOutput[m_uiNbOutput] = o;
    m_aoOutputDesc[m_uiNbOutput] = {o, uiId, uiCrtcMask, 0};
    ++m_uiNbOutput;
    return 1;
}

MUINT32 DispMgr::SetForceDvi(MUINT32 uiHead, MUINT32 uiValue) {
    if (uiHead > 3) return 0;
    // Stored in the glue the library was bound to, so the engine itself is not called.
    m_oGlue.auiForceDvi[uiHead] = uiValue;
    return 1;
}

MUINT32 DispMgr::ValidateMode(DispOutput* o, const DispModeDesc* mode) {
    IDispEngine* e = o != nullptr ? EngineOf(o->poMgr) : nullptr;
    // Turns the engine's answer round: 0 means that the mode is accepted, and 1 that it was
    // refused or there is no engine.
    return (e != nullptr && e->ValidateMode(mode, o->uiHead)) ? 0 : 1;
}

MUINT32 DispMgr::SetMode(DispOutput* o, DispCrtc* c, const DispModeDesc* mode, MUINT32 uiBpp, MUINT32 uiOffset,
                         MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiPitch) {
    IDispEngine* e = o != nullptr ? EngineOf(o->poMgr) : nullptr;
    if (e == nullptr || c == nullptr || mode == nullptr) return 0;
    // The size is recorded before the engine is asked and stays even if the mode is refused;
    // SetCrtcOriginAndPan uses it later.
    c->uiWidth = mode->uiHDisplay;
    c->uiHeight = mode->uiVDisplay;
    // The head comes from the output, while the pan origin is the one last stored in the CRTC.
    const DispModeSet req{mode, o->uiHead, uiBpp, uiOffset, uiWidth, uiHeight, uiPitch, c->uiPanX, c->uiPanY};
    return e->SetMode(&req);
}

MUINT32 DispMgr::DetectOutput(DispOutput* o) {
    IDispEngine* e = o != nullptr ? EngineOf(o->poMgr) : nullptr;
    // Without an engine the output is reported as connected, in line with the engine's own answer
    // to a failed query.
    return (e == nullptr || e->DetectOutput(o->uiHead)) ? DISP_OUTPUT_CONNECTED : DISP_OUTPUT_DISCONNECTED;
}

MUINT32 DispMgr::IsDigitalOutput(DispOutput* o) {
    IDispEngine* e = o != nullptr ? EngineOf(o->poMgr) : nullptr;
    return e != nullptr ? e->IsDigitalOutput(o->uiHead) : 0;
}

MUINT32 DispMgr::ReadEdid(DispOutput* o, MUINT8* pucBuffer, MUINT32 uiSize) {
    IDispEngine* e = o != nullptr ? EngineOf(o->poMgr) : nullptr;
    return e != nullptr ? e->ReadEdid(o->uiHead, pucBuffer, uiSize) : 0;
}

MUINT32 DispMgr::SetCrtcPower(DispCrtc* c, MUINT32 uiMode) {
    IDispEngine* e = c != nullptr ? EngineOf(c->poMgr) : nullptr;
    return e != nullptr ? e->SetCrtcPower(uiMode, c->uiHead) : DISP_ERR_BAD_ARGUMENT;
}

// Stores the origin without touching the hardware; it takes effect with the next SetMode or
// through SetCrtcOriginAndPan.
void DispMgr::SetCrtcOrigin(DispCrtc* c, MUINT32 uiX, MUINT32 uiY) {
    if (c == nullptr) return;
    c->uiPanX = uiX;
    c->uiPanY = uiY;
}

void DispMgr::SetCrtcOriginAndPan(DispCrtc* c, MUINT32 uiX, MUINT32 uiY) {
    SetCrtcOrigin(c, uiX, uiY);
    IDispEngine* e = c != nullptr ? EngineOf(c->poMgr) : nullptr;
    // The size is 0 until SetMode has recorded one, so before that the origin is kept for later
    // and no pan is sent.
    if (e != nullptr && c->uiWidth != 0 && c->uiHeight != 0)
        e->SetPanning(uiX, uiY, c->uiWidth, c->uiHeight, c->uiHead);
}

MUINT32 DispMgr::SetGamma(DispCrtc* c, const MUINT16* r, const MUINT16* g, const MUINT16* b, MUINT32 uiSize) {
    // The engine copies a fixed number of entries per channel and has no size to check, so shorter
    // arrays must be stopped here.
    if (uiSize != DISP_GAMMA_SIZE) {
        LogPrintf(LOG_LEVEL_ERROR, "invalid gamma set size (should be 256)");
        return 0;
    }
    IDispEngine* e = c != nullptr ? EngineOf(c->poMgr) : nullptr;
    return e != nullptr ? e->SetGamma(c->uiHead, r, g, b) : DISP_ERR_BAD_ARGUMENT;
}
