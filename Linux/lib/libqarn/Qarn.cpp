/*
 * The flat QARN entry points: each takes a board handle or a surface, checks it and passes the
 * work to the board, its display manager, cursors, bridge or 2D back end. QARNOpenCfg creates the
 * handle and takes a reference on the global allocator, and QARNDestroyBoard gives both back. The
 * surface and EXA calls work through the 2D context, so they fail or answer zero until the board
 * has one. Failures come back as a QARN status, a null pointer or a zero, depending on the call;
 * several void calls simply do nothing.
 */
#include "Linux/lib/libqarn/Qarn.h"

#include <cstring>

#include "Linux/lib/libqarn/PCursor.h"
#include "Linux/lib/libqarn/Qarn2D.h"
#include "Linux/lib/libqarn/LinuxDevice.h"
#include "WDDM/Resources/MmSurfDesc.h"
#include "core/mm/BrdgClient.h"
#include "core/mm/KernelRequester.h"
#include "core/runtime/GlobalAllocator.h"

// ---- board life

MUINT32 QARNOpenCfg(QarnBoardConfig* poConfig) {
    if (poConfig == nullptr) return QARN_MISSING;
    // Taken before the board is allocated and held for as long as the board lives; the failure
    // path below drops it again.
    GlobalAllocator::Acquire();
    PBoard* poBoard = MNew<PBoard>(poConfig);
    // Stored even when the allocation failed, so the caller never keeps an old handle in the
    // block.
    poConfig->poBoard = poBoard;
    if (poBoard == nullptr) {
        GlobalAllocator::Release();
        return QARN_NO_MEMORY;
    }
    return QARN_OK;
}

MUINT32 QARNRefreshCfg(QarnBoardConfig* poConfig) {
    if (poConfig == nullptr || poConfig->poBoard == nullptr) return QARN_MISSING;
    PBoard* poBoard = poConfig->poBoard;
    // Runs before the requester is checked, so the apertures are filled in and written back even
    // when the result is QARN_REQUESTER_FAILED.
    poBoard->SetUpMembers(poConfig);
    return poBoard->m_poRequester != nullptr && poBoard->m_poRequester->ShimRequest86() != 0 ? QARN_OK
                                                                                             : QARN_REQUESTER_FAILED;
}

MUINT32 QARNShimConfigQuery(QarnBoardConfig* poConfig) {
    if (poConfig == nullptr || poConfig->poBoard == nullptr) return QARN_MISSING;
    PBoard* poBoard = poConfig->poBoard;
    if (poBoard->m_poRequester == nullptr) return QARN_INIT_FAILED;
    // The board's own configuration words go to the shim.
    BrdgBoardConfig oWords = {poBoard->m_uiBus,
                              poBoard->m_uiDevice,
                              poBoard->m_uiFunction,
                              static_cast<MUINT32>(poBoard->m_ullRegBase),
                              static_cast<MUINT32>(poBoard->m_ullRegSize),
                              static_cast<MUINT32>(poBoard->m_ullFbBase),
                              static_cast<MUINT32>(poBoard->m_ullFbSize)};
    // The query answers in the same words it was given. The caller's block is overwritten only on
    // a result of exactly 1 and otherwise keeps its values.
    if (poBoard->m_poRequester->QueryBoardConfig(&oWords) != 1) return QARN_INIT_FAILED;
    poConfig->uiBus = oWords.m_uiBus;
    poConfig->uiDevice = oWords.m_uiDevice;
    poConfig->uiFunction = oWords.m_uiFunction;
    poConfig->ullRegBase = oWords.m_uiRegisterBase;
    poConfig->ullRegSize = oWords.m_uiRegisterLength;
    poConfig->ullFbBase = oWords.m_uiFrameBufferBase;
    poConfig->ullFbSize = oWords.m_uiFrameBufferLength;
    return QARN_OK;
}

MUINT32 QARNInitRequester(PBoard* poBoard, MUINT32 uiType) {
    if (poBoard == nullptr) return QARN_MISSING;
    return poBoard->SetUpRequester(uiType) ? QARN_OK : QARN_REQUESTER_FAILED;
}

MUINT32 QARNGetRequesterType(PBoard* poBoard) {
    if (poBoard == nullptr || poBoard->m_poBridge == nullptr) return 0;
    const MUINT32 uiKind = poBoard->m_poBridge->GetRequesterType();
    // A kind other than direct or kernel is reported as 0, the same answer as for a board without
    // a bridge.
    return uiKind == BRDG_REQUESTER_DIRECT || uiKind == BRDG_REQUESTER_KERNEL ? uiKind : 0;
}

MUINT32 QARNGetKernelBoardIndex(PBoard* poBoard) {
    // This test guards the downcast below: only a kernel requester may be treated as a
    // KernelRequester.
    if (QARNGetRequesterType(poBoard) != BRDG_REQUESTER_KERNEL) return 0;
    const MINT32 iIndex = static_cast<KernelRequester*>(poBoard->m_poRequester)->BoardIndex();
    // Zero and negative indices both come back as 0, so 0 does not tell board zero from having no
    // index.
    return iIndex > 0 ? static_cast<MUINT32>(iIndex) : 0;
}

void* QARNMapMemory(PBoard* poBoard, MUINT64 ullBusAddress, MUINT32 uiSize) {
    // The bridge takes a 32-bit bus address. Anything above 4 GB is refused, since the cast would
    // turn 0x100000000 into address 0.
    if (poBoard == nullptr || poBoard->m_poBridge == nullptr || ullBusAddress > 0xFFFFFFFFull) return nullptr;
    return poBoard->m_poBridge->MapMemory(static_cast<MUINT32>(ullBusAddress), uiSize);
}

void QARNUnmapMemory(PBoard* poBoard, void* pvAddress, MUINT32 uiSize) {
    if (poBoard != nullptr && poBoard->m_poBridge != nullptr) poBoard->m_poBridge->UnmapMemory(pvAddress, uiSize);
}

void QARNSetAttached(PBoard* poBoard) {
    if (poBoard != nullptr) poBoard->SetAttached();
}
void QARNSetDetached(PBoard* poBoard) {
    if (poBoard != nullptr) poBoard->SetDetached();
}

MUINT32 QARNInit(PBoard* poBoard, void* pvRegMap, void* pvFbMap) {
    if (poBoard == nullptr) return QARN_MISSING;
    return poBoard->InitBoard(pvRegMap, pvFbMap) ? QARN_OK : QARN_INIT_FAILED;
}
MUINT32 QARNInitBoard(PBoard* poBoard, void* pvRegMap, void* pvFbMap) { return QARNInit(poBoard, pvRegMap, pvFbMap); }

MUINT32 QARNGetMemorySize(PBoard* poBoard, MUINT32* puiSize) {
    if (poBoard == nullptr || puiSize == nullptr) return QARN_MISSING;
    *puiSize = poBoard->GetMemorySize();
    return QARN_OK;
}

MUINT32 QARNEnableHardware(PBoard* poBoard, MUINT32 bEnable, MUINT32 bExiting) {
    if (poBoard == nullptr) return QARN_MISSING;
    return poBoard->EnableHardware(bEnable, bExiting) ? QARN_OK : QARN_ENABLE_FAILED;
}

void QARNAcquireHardware(PBoard* poBoard, MUINT32 bAcquire) {
    if (poBoard != nullptr) poBoard->AcquireHardware(bAcquire);
}

MUINT32 QARNShutdownBoard(PBoard* poBoard) {
    if (poBoard == nullptr) return QARN_MISSING;
    // Only the board's objects go; the handle and the allocator reference stay until
    // QARNDestroyBoard.
    poBoard->ReleaseBoardObjects();
    return QARN_OK;
}

MUINT32 QARNDestroyBoard(PBoard* poBoard) {
    if (poBoard == nullptr) return QARN_MISSING;
    // The requester is released explicitly while the board is still whole, ahead of its
    // destructor.
    poBoard->ReleaseRequester();
    delete poBoard;
    // Balances the Acquire in QARNOpenCfg once the destructor has run. A failed open has already
    // released its reference, and its null handle returns early above, so the count is not dropped
    // twice.
    GlobalAllocator::Release();
    return QARN_OK;
}

void QARNShutdownRequester(PBoard* poBoard) {
    if (poBoard == nullptr) return;
    poBoard->ReleaseBoardObjects();
    // Looked up after the board objects are released, so the pointer tested is the one the board
    // holds at that moment. The board itself stays allocated.
    if (poBoard->m_poRequester != nullptr) poBoard->m_poRequester->ShimRequest87();
}

MBOOL QARNIsBoardPresent(PBoard* poBoard) { return poBoard != nullptr ? poBoard->IsBoardPresent() : MFALSE; }

LinuxServices* QARNGetGLServices(PBoard* poBoard) { return poBoard != nullptr ? poBoard->m_poGLServices : nullptr; }

// ---- display

void QARNGetSizeRange(PBoard*, MUINT32* puiMinWidth, MUINT32* puiMinHeight, MUINT32* puiMaxWidth,
                      MUINT32* puiMaxHeight) {
    *puiMinWidth = QARN_MIN_SIZE;
    *puiMinHeight = QARN_MIN_SIZE;
    *puiMaxWidth = QARN_MAX_SIZE;
    *puiMaxHeight = QARN_MAX_SIZE;
}

void QARNGetDisplayObjects(PBoard* poBoard, MUINT32* puiCrtcCount, DispCrtc** ppoCrtcs, MUINT32* puiOutputCount,
                           DispOutputDesc* poOutputs) {
    // Without a display manager neither the counts nor the arrays are written, so the caller
    // should set the counts to zero beforehand.
    if (poBoard == nullptr || poBoard->m_poDispMgr == nullptr) return;
    const DispMgr& m = *poBoard->m_poDispMgr;
    *puiCrtcCount = m.GetCrtcCount();
    // The caller's arrays must have room for every CRTC and output, as no capacity is passed in.
    // CRTCs are handed out as pointers, outputs as copied structures.
    for (MUINT32 i = 0; i < m.GetCrtcCount(); ++i) ppoCrtcs[i] = m.GetCrtcDescriptors()[i];
    *puiOutputCount = m.GetOutputCount();
    for (MUINT32 i = 0; i < m.GetOutputCount(); ++i) poOutputs[i] = m.GetOutputDescriptors()[i];
}

MUINT32 QARNForceDvi(PBoard* poBoard, MUINT32 uiHead) {
    if (poBoard == nullptr || poBoard->m_poDispMgr == nullptr) return QARN_MISSING;
    poBoard->m_poDispMgr->SetForceDvi(uiHead, 1);
    return QARN_OK;
}

void QARNSetScanout(PBoard* poBoard, MUINT32 uiScanout, DispOutput* poOutput, DispCrtc* poCrtc) {
    // The head indexes the scanout slot, so one outside the range is dropped here.
    if (poBoard == nullptr || poOutput == nullptr || poCrtc == nullptr || poOutput->uiHead >= DISP_MAX_HEADS) return;
    // Records the CRTC's pan position and size as the rectangle this head shows of the scanout;
    // QARNFindScanoutHead later looks up a head by a point in these slots.
    Qarn2DSetScanoutSlot(poBoard->m_po2D, poOutput->uiHead, uiScanout, static_cast<MINT32>(poCrtc->uiPanX),
                         static_cast<MINT32>(poCrtc->uiPanY), static_cast<MINT32>(poCrtc->uiWidth),
                         static_cast<MINT32>(poCrtc->uiHeight));
}

MINT32 QARNFindScanoutHead(PBoard* poBoard, MUINT32 uiScanout, MINT32 iX, MINT32 iY) {
    return poBoard != nullptr ? Qarn2DFindScanoutSlot(poBoard->m_po2D, uiScanout, iX, iY) : -1;
}

MBOOL QARNHasDisplayPort(PBoard* poBoard) {
    IDispEngine* poEngine = poBoard != nullptr ? poBoard->DisplayEngine() : nullptr;
    return poEngine != nullptr && poEngine->HasDisplayPort() != 0 ? MTRUE : MFALSE;
}

void QARNHandleHotPlug(PBoard* poBoard, MUINT32 uiHead) {
    if (IDispEngine* poEngine = poBoard != nullptr ? poBoard->DisplayEngine() : nullptr)
        poEngine->HandleHotPlug(uiHead);
}

namespace {
// Hot-plug status bit of each head, in the order the heads are handled.
constexpr MUINT32 kHotPlugBit[DISP_MAX_HEADS] = {1u << 5, 1u << 6, 1u << 26, 1u << 27};
// Keeps the table and the mask in step: QarnDpMonitorPoll tests and acknowledges with the mask but
// dispatches by the table, so a bit in only one of them would be acknowledged unhandled or never
// noticed.
static_assert((kHotPlugBit[0] | kHotPlugBit[1] | kHotPlugBit[2] | kHotPlugBit[3]) == QARN_HOTPLUG_BITS);
}  // namespace

// Reads the hot-plug status once and calls the engine for each head whose bit is set. A status of
// 0x04000020 has bits 5 and 26 set, so head 0 is handled, then head 2. The result is 0 on every
// path and says nothing about whether an event was found.
MUINT32 QarnDpMonitorPoll(PBoard* poBoard) {
    IDispEngine* poEngine = poBoard != nullptr ? poBoard->DisplayEngine() : nullptr;
    if (poEngine == nullptr) return 0;
    MUINT32 uiStatus = 0;
    poBoard->ReadRegister32(QARN_REG_HOTPLUG_STATUS, &uiStatus);
    if ((uiStatus & QARN_HOTPLUG_BITS) == 0) return 0;
    for (MUINT32 uiHead = 0; uiHead < DISP_MAX_HEADS; ++uiHead)
        if (uiStatus & kHotPlugBit[uiHead]) poEngine->HandleHotPlug(uiHead);
    // Acknowledges all four bits together, after the handlers have run, and not just those seen in
    // the status.
    poBoard->WriteRegister32(QARN_REG_HOTPLUG_ACK, QARN_HOTPLUG_BITS);
    return 0;
}

namespace {
// Gives the cursor of the CRTC's head, or null for a missing board or CRTC, a head beyond the
// cursor array or a slot that is still empty. The cursor calls below then do nothing.
PCursor* CursorOf(PBoard* poBoard, DispCrtc* poCrtc) {
    if (poBoard == nullptr || poCrtc == nullptr || poCrtc->uiHead >= PBOARD_CURSORS) return nullptr;
    return poBoard->m_apoCursor[poCrtc->uiHead];
}
}  // namespace

void QARNCursorSetColors(PBoard* poBoard, DispCrtc* poCrtc, MUINT32 uiBackground, MUINT32 uiForeground) {
    if (PCursor* c = CursorOf(poBoard, poCrtc)) c->SetColors(uiBackground, uiForeground);
}
void QARNCursorSetPosition(PBoard* poBoard, DispCrtc* poCrtc, MINT32 iX, MINT32 iY) {
    if (PCursor* c = CursorOf(poBoard, poCrtc)) c->SetPosition(iX, iY);
}
void QARNCursorShow(PBoard* poBoard, DispCrtc* poCrtc) {
    if (PCursor* c = CursorOf(poBoard, poCrtc)) c->Show();
}
void QARNCursorHide(PBoard* poBoard, DispCrtc* poCrtc) {
    if (PCursor* c = CursorOf(poBoard, poCrtc)) c->Hide();
}
void QARNCursorLoadImage(PBoard* poBoard, DispCrtc* poCrtc, const MUINT8* pucImage) {
    if (PCursor* c = CursorOf(poBoard, poCrtc)) c->LoadImage(pucImage);
}
void QARNCursorLoadARGB(PBoard* poBoard, DispCrtc* poCrtc, const MUINT32* puiImage) {
    if (PCursor* c = CursorOf(poBoard, poCrtc)) c->LoadARGB(puiImage);
}

// ---- surfaces

MUINT32 QARNAllocSurface(PBoard* poBoard, QarnSurfaceRequest* poRequest) {
    if (poBoard == nullptr || poBoard->m_po2D == nullptr || poRequest == nullptr) return QARN_MISSING;
    LinuxTexture* poSurface = Qarn2DCreateSurface(poBoard->m_po2D, poRequest->uiWidth, poRequest->uiHeight,
                                                  poRequest->uiBitsPerPixel, poRequest->uiUsage);
    // Written on failure too, as null; the address, pitch and size fields keep their old contents
    // in that case.
    poRequest->poSurface = poSurface;
    if (poSurface == nullptr) return QARN_NO_SURFACE;
    poRequest->uiScanout = poSurface->GetAddress();
    poRequest->uiPitch = poSurface->GetPitchInPixels();
    // The size in bytes, while uiPitch above counts pixels: a pitch of 7680 bytes and 1080 rows
    // give 8294400.
    poRequest->uiAux = poSurface->GetPitchBytes() * poRequest->uiHeight;
    return QARN_OK;
}

MUINT32 QARNMapSurface(LinuxTexture* poSurface, void** ppvAddress) {
    if (poSurface == nullptr || ppvAddress == nullptr) return QARN_MISSING;
    *ppvAddress = nullptr;
    // A failed lock may have left something in the pointer, so it is cleared again and the result
    // can rest on the pointer alone.
    if (!poSurface->Lock(ppvAddress, nullptr)) *ppvAddress = nullptr;
    return *ppvAddress != nullptr ? QARN_OK : QARN_NO_CPU_ADDRESS;
}

MUINT32 QARNUnmapSurface(LinuxTexture* poSurface) {
    if (poSurface == nullptr) return QARN_MISSING;
    poSurface->Unlock();
    return QARN_OK;
}

void QARNReleaseSurface(LinuxTexture* poSurface) { LinuxDevice::DestroyResource(poSurface); }

MUINT32 QARNGetSurfacePitch(LinuxTexture* poSurface) {
    return poSurface != nullptr ? poSurface->GetPitchInPixels() : 0;
}

MUINT32 QarnStreamBufferMap(RsStreamBuffer* poBuffer, void** ppvCpu, MUINT32* puiDevice) {
    if (poBuffer == nullptr) return 0;
    RsStreamLockRequest q{0, 0, 128, nullptr, 0};
    // Any other lock result counts as failure and leaves both outputs untouched.
    if (poBuffer->Lock(&q) != kLockDone) return 0;
    SurfaceAddress a = kDefaultSurfaceAddress;
    MUINT32 uiDevice = 0;
    // The device address is the resource's base plus the offset field: base 0x100000 and field
    // 0x40 give 0x100040. For any other kind of address it stays 0 while the call still succeeds,
    // so a caller that needs it must test for 0.
    if (poBuffer->GetAddress(0, &a, nullptr, nullptr) && a.Kind() == kSurfAddrResource && a.Record() != nullptr)
        uiDevice = a.Record()->m_uiBaseAddress + a.Field();
    if (ppvCpu != nullptr) *ppvCpu = q.pvData;
    if (puiDevice != nullptr) *puiDevice = uiDevice;
    return 1;
}

MUINT32 QarnStreamBufferUnmap(RsStreamBuffer* poBuffer) {
    if (poBuffer == nullptr) return 0;
    RsStreamLockRequest q{0, 0, 0, nullptr, 0};
    return poBuffer->Unlock(&q) != 0 ? 1 : 0;
}

// ---- EXA

void QARNEXAGetSurfaceAttribute(void* pvBoard, MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiBpp, MUINT32* puiPitch,
                                MUINT32* puiSize) {
    *puiPitch = 0;
    *puiSize = 0;
    // The outputs are already zero here, so each early return below reports pitch 0 and size 0,
    // meaning that no layout is available.
    PBoard* poBoard = static_cast<PBoard*>(pvBoard);
    const MINT32 iFormat = QarnRegisterFormatFromBpp(uiBpp);
    // The requester test also proves that the bridge exists, because QARNGetRequesterType answers
    // 0 without one; the bridge is used further down without another check.
    if (poBoard == nullptr || poBoard->m_po2D == nullptr || QARNGetRequesterType(poBoard) != BRDG_REQUESTER_KERNEL ||
        uiWidth == 0 || uiHeight == 0 || iFormat < 0)
        return;
    // Raw memory on which no constructor runs: the memset and the Reset of each location put it in
    // a defined state, and the Reset must come second or the memset would wipe it.
    Zor::MmSurfDescEx* poDesc = static_cast<Zor::MmSurfDescEx*>(g_poAllocator->Alloc(sizeof(Zor::MmSurfDescEx)));
    if (poDesc == nullptr) return;
    std::memset(poDesc, 0, sizeof *poDesc);
    for (SurfaceLocation& l : poDesc->m_aoLocations) SurfaceLocation::Reset(&l);
    Zor::SurfDescInitOpt& o = poDesc->Options();
    // The layout of the surface QARNEXAOffscreenAlloc makes for the pixmap:
    // linear (mode 0). EXA reads and writes the video copy with this pitch,
    // so a tiled layout's (wider for most widths) would put rows where the
    // board does not read them.
    o.m_auiWord[0] = Zor::SurfDescInitOpt::PackWord0(uiWidth, 0, 0, static_cast<MUINT32>(iFormat));
    o.m_auiWord[1] = Zor::SurfDescInitOpt::PackWord1(uiHeight, 1, 0);
    o.m_auiWord[12] = poBoard->m_poBridge->GetMemConfig();
    poDesc->Init(o);
    // A descriptor that rejected the options leaves both outputs at zero.
    if (poDesc->IsInitialised()) {
        *puiPitch = poDesc->m_uiPitch;
        *puiSize = poDesc->m_uiSize;
    }
    g_poAllocator->Free(poDesc);
}

namespace {
// The widest pixmap accepted, 16383 itself included; height is only required to be positive.
constexpr int kExaMaxWidth = 16383;
LinuxDevice* DeviceOf(void* pvBoard) {
    PBoard* b = static_cast<PBoard*>(pvBoard);
    return b != nullptr && b->m_po2D != nullptr ? b->m_po2D->poDevice : nullptr;
}
}  // namespace

void* QARNEXAOffscreenAlloc(void* pvBoard, int iWidth, int iHeight, int iBpp, unsigned int uiOffset) {
    LinuxDevice* d = DeviceOf(pvBoard);
    // The sign is tested before the cast, as a depth of -1 would otherwise reach the lookup as
    // 0xFFFFFFFF.
    const MINT32 iFormat = iBpp > 0 ? QarnFormatFromBpp(static_cast<MUINT32>(iBpp)) : -1;
    if (d == nullptr || iFormat < 0 || iWidth <= 0 || iHeight <= 0 || iWidth > kExaMaxWidth) return nullptr;
    // Places the texture at the offset the caller chose, and linear, so that its rows match the
    // pitch reported by QARNEXAGetSurfaceAttribute.
    return d->CreateTextureEx(static_cast<MUINT32>(iWidth), static_cast<MUINT32>(iHeight), 1, 1,
                              static_cast<MUINT32>(iFormat), 3, kPlaceAtOffset | kPlaceLinear, uiOffset, nullptr);
}

MBOOL QARNEXAModifyPixmapHeader(void* pvBoard, void* pvSurface, int iWidth, int iHeight, int iBpp) {
    LinuxDevice* d = DeviceOf(pvBoard);
    LinuxTexture* t = static_cast<LinuxTexture*>(pvSurface);
    const MINT32 iFormat = iBpp > 0 ? QarnFormatFromBpp(static_cast<MUINT32>(iBpp)) : -1;
    if (d == nullptr || t == nullptr || iWidth <= 0 || iHeight <= 0 || iWidth > kExaMaxWidth) return MFALSE;
    // Equal width and height end the call before the format is looked at, and the surface is left
    // as it is.
    if (t->GetWidth() == static_cast<MUINT32>(iWidth) && t->GetHeight() == static_cast<MUINT32>(iHeight)) return MTRUE;
    if (iFormat < 0) return MFALSE;
    // Passing t has the existing object reshaped, so the caller's pointer remains the one to use.
    // Only getting that same pointer back counts as success.
    return d->CreateTextureEx(static_cast<MUINT32>(iWidth), static_cast<MUINT32>(iHeight), 1, 1,
                              static_cast<MUINT32>(iFormat), 3, kPlaceAtOffset | kPlaceLinear, 0, t) == t
               ? MTRUE
               : MFALSE;
}

void QARNEXAOffscreenFree(void* pvBoard, void* pvSurface) {
    // Without a 2D device nothing is released, so pixmaps have to be freed before the 2D context
    // goes away.
    if (DeviceOf(pvBoard) == nullptr) return;
    LinuxDevice::DestroyResource(static_cast<LinuxTexture*>(pvSurface));
}

MUINT32 QARNGetExaHeapSize(PBoard* poBoard) {
    // The size comes from the bridge, yet a board without its 2D context answers 0 as well, since
    // the offscreen calls above cannot work without it.
    if (poBoard == nullptr || poBoard->m_po2D == nullptr || poBoard->m_poBridge == nullptr) return 0;
    return poBoard->m_poBridge->GetExaHeapSize();
}
