/*
 * Writes 64 x 64 cursor images into a video-memory surface and programs the cursor registers of
 * one head. Both image loaders go through Begin, which drops a surface of the wrong shape, obtains
 * one on demand and points the hardware at it. The pixels then go through a CPU aperture that
 * stays mapped as long as the surface lives. The mode recorded by the latest load decides how
 * SetColors and Show behave.
 */
#include "Linux/lib/libqarn/PCursor.h"

#include <cstring>

#include "Linux/lib/libqarn/PBoard.h"
#include "core/mm/BrdgClient.h"
#include "core/runtime/LogPrintf.h"

namespace {

constexpr MUINT32 kMonoRowBytes = 32;  // 16 bytes of the server's row, 16 zero bytes
constexpr MUINT32 kServerRowBytes = 16;
constexpr MUINT32 kRegisterFormat1Bit = 3;  // one bit per element: the image is a byte array
constexpr MUINT32 kRequestType = 18;
constexpr MUINT32 kRequestPool = 4;
// The lowest alpha bit, cleared in each ARGB pixel on upload: 0xFF102030 is stored as 0xFE102030.
constexpr MUINT32 kAlphaLowBit = 1u << 24;

}  // namespace

// The bridge pointer is copied here, so the board needs its bridge before its cursors are built;
// with a null copy AcquireCursor fails.
PCursor::PCursor(PBoard* poBoard, MUINT32 uiHead)
    : m_poBoard(poBoard), m_uiHead(uiHead), m_poBridge(poBoard->m_poBridge) {}

void PCursor::Write(MUINT32 uiRegister, MUINT32 uiValue) {
    m_poBoard->WriteRegister32(PCursorBase(m_uiHead) + uiRegister, uiValue);
}

MBOOL PCursor::AcquireCursor() {
    // An existing surface is reused without a look at its shape, which is why Begin releases it
    // first when the mode changes.
    if (m_poSurface != nullptr) return MTRUE;
    if (m_poBridge == nullptr) return MFALSE;
    BrdgSurface* poSurface = MNew<BrdgSurface>();
    if (poSurface == nullptr) return MFALSE;
    BrdgSurface::Init(poSurface, 1);
    if (poSurface->m_poMainDesc == nullptr || poSurface->m_poHandle == nullptr) {
        BrdgSurface::Free(poSurface);
        MDelete(poSurface);
        return MFALSE;
    }
    // One bit per element: 256 x 64 holds the 32-byte rows, 2048 x 64 the ARGB pixels.
    Zor::SurfDescInitOpt& o = poSurface->m_poMainDesc->Options();
    for (MUINT32& w : o.m_auiWord) w = 0;
    // In ARGB mode 2048 one-bit elements make 256 bytes, a row of 64 four-byte pixels.
    o.m_auiWord[0] =
        Zor::SurfDescInitOpt::PackWord0(m_uiMode == PCURSOR_MODE_ARGB ? 2048 : 256, 0, 0, kRegisterFormat1Bit);
    o.m_auiWord[1] = Zor::SurfDescInitOpt::PackWord1(PCURSOR_SIZE, 1, 0);
    o.m_auiWord[12] = m_poBridge->GetMemConfig();
    poSurface->m_poMainDesc->Init(o);
    poSurface->m_oRequest.m_uiType = kRequestType;
    poSurface->m_oRequest.m_uiPool = kRequestPool;
    if (!m_poBridge->CreateSurface(poSurface)) {
        LogPrintf(LOG_LEVEL_ERROR, "cannot allocate surface for cursor");
        BrdgSurface::Free(poSurface);
        MDelete(poSurface);
        return MFALSE;
    }
    m_uiSurfaceAddress = poSurface->m_poHandle->m_uiGpuAddress;
    MUINT32 uiOffset = 0;
    m_pucAperture = static_cast<MUINT8*>(m_poBridge->StartHostAccess(poSurface, &uiOffset));
    if (m_pucAperture == nullptr) {
        LogPrintf(LOG_LEVEL_ERROR, "cannot allocate apperture for cursor");
        m_poBridge->DestroySurface(poSurface);
        BrdgSurface::Free(poSurface);
        MDelete(poSurface);
        return MFALSE;
    }
    // Set only once the aperture is mapped, so after a failure the member is still null and the
    // next call starts afresh.
    m_poSurface = poSurface;
    return MTRUE;
}

void PCursor::ReleaseCursor() {
    if (m_poSurface == nullptr) return;
    // Host access ends while the surface still exists; the bridge needs the object for both calls,
    // so it is freed last.
    m_poBridge->EndHostAccess(m_poSurface);
    m_poBridge->DestroySurface(m_poSurface);
    BrdgSurface::Free(m_poSurface);
    MDelete(m_poSurface);
    m_poSurface = nullptr;
    m_pucAperture = nullptr;
    m_uiSurfaceAddress = 0;
}

MBOOL PCursor::Begin(MUINT32 uiMode, MUINT32 uiFormat) {
    if (m_uiMode != uiMode) ReleaseCursor();
    // Recorded before the allocation because AcquireCursor picks the surface width from it.
    m_uiMode = uiMode;
    if (!AcquireCursor()) return MFALSE;
    Write(PCURSOR_REG_ADDRESS, m_uiSurfaceAddress);
    Write(PCURSOR_REG_FORMAT, uiFormat);
    return MTRUE;
}

void PCursor::LoadImage(const MUINT8* pucImage) {
    if (pucImage == nullptr || !Begin(PCURSOR_MODE_MONO, PCURSOR_FORMAT_MONO)) return;
    for (MUINT32 uiRow = 0; uiRow < PCURSOR_SIZE; ++uiRow) {
        MUINT8* pucRow = m_pucAperture + uiRow * kMonoRowBytes;
        // Source rows are 16 bytes apart and surface rows 32: row 2 is read at byte 32 and written
        // at byte 64.
        std::memcpy(pucRow, pucImage + uiRow * kServerRowBytes, kServerRowBytes);
        std::memset(pucRow + kServerRowBytes, 0, kMonoRowBytes - kServerRowBytes);
    }
}

void PCursor::LoadARGB(const MUINT32* puiImage) {
    if (puiImage == nullptr || !Begin(PCURSOR_MODE_ARGB, PCURSOR_FORMAT_ARGB)) return;
    for (MUINT32 i = 0; i < PCURSOR_SIZE * PCURSOR_SIZE; ++i) {
        const MUINT32 uiPixel = puiImage[i] & ~kAlphaLowBit;
        std::memcpy(m_pucAperture + 4 * i, &uiPixel, 4);
    }
}

void PCursor::SetColors(MUINT32 uiBackground, MUINT32 uiForeground) {
    if (m_uiMode != PCURSOR_MODE_MONO) return;
    // The control register also selects which colour the next colour write sets, so these writes
    // replace the show word; a visible cursor gets it back at the end.
    Write(PCURSOR_REG_CONTROL, PCURSOR_SELECT_COLOR0);
    Write(PCURSOR_REG_COLOR, uiBackground);
    Write(PCURSOR_REG_CONTROL, PCURSOR_SELECT_COLOR1);
    Write(PCURSOR_REG_COLOR, uiForeground);
    if (m_bVisible) Write(PCURSOR_REG_CONTROL, PCURSOR_SHOW_MONO);
}

void PCursor::SetPosition(MINT32 iX, MINT32 iY) { Write(PCURSOR_REG_POSITION, PCursorPosition(iX, iY)); }

void PCursor::Show() {
    Write(PCURSOR_REG_CONTROL, m_uiMode == PCURSOR_MODE_MONO ? PCURSOR_SHOW_MONO : PCURSOR_SHOW_ARGB);
    m_bVisible = 1;
}

void PCursor::Hide() {
    m_bVisible = 0;
    Write(PCURSOR_REG_CONTROL, PCURSOR_HIDDEN);
}
