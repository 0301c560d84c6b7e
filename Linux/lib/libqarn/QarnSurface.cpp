/*
 * Builds a video-memory surface through the bridge and maps it for the CPU on demand, with the
 * destructor undoing only the steps that succeeded.
 */
#include "Linux/lib/libqarn/QarnSurface.h"

#include "core/mm/BrdgClient.h"

namespace {
constexpr MUINT32 kRequestType = 18;
constexpr MUINT32 kRequestPool = 4;
}  // namespace

QarnSurface* QarnSurface::Create(BrdgClient* poBridge, MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiBitsPerPixel) {
    const MINT32 iFormat = QarnRegisterFormatFromBpp(uiBitsPerPixel);
    // Zero is refused along with -1, so 1 bit per pixel (format 0) yields null just as an unknown
    // depth such as 12 does.
    if (poBridge == nullptr || iFormat <= 0 || uiWidth == 0 || uiHeight == 0 || uiWidth > 0xFFFF || uiHeight > 0xFFFF)
        return nullptr;
    QarnSurface* poSurface = MNew<QarnSurface>(poBridge, uiWidth, uiHeight, uiBitsPerPixel);
    if (poSurface == nullptr) return nullptr;
    BrdgSurface& s = poSurface->m_oSurface;
    BrdgSurface::Init(&s, 1);
    if (s.m_poMainDesc == nullptr || s.m_poHandle == nullptr) {
        // m_bCreated is still false, so the destructor skips DestroySurface and only frees the
        // descriptor side.
        delete poSurface;
        return nullptr;
    }
    Zor::SurfDescInitOpt& o = s.m_poMainDesc->Options();
    for (MUINT32& w : o.m_auiWord) w = 0;
    o.m_auiWord[0] = Zor::SurfDescInitOpt::PackWord0(uiWidth, 0, 0, static_cast<MUINT32>(iFormat));
    o.m_auiWord[1] = Zor::SurfDescInitOpt::PackWord1(uiHeight, 1, 0);
    o.m_auiWord[12] = poBridge->GetMemConfig();
    s.m_poMainDesc->Init(o);
    s.m_oRequest.m_uiType = kRequestType;
    s.m_oRequest.m_uiPool = kRequestPool;
    if (!s.m_poMainDesc->IsInitialised() || !poBridge->CreateSurface(&s)) {
        delete poSurface;
        return nullptr;
    }
    poSurface->m_bCreated = MTRUE;
    return poSurface;
}

QarnSurface::~QarnSurface() {
    // Host access must end while the bridge's surface still exists, hence before DestroySurface.
    Unmap();
    if (m_bCreated) m_poBridge->DestroySurface(&m_oSurface);
    BrdgSurface::Free(&m_oSurface);
}

void* QarnSurface::Map() {
    // A failed mapping stays null and is retried next call; a successful one is reused, so Unmap's
    // single EndHostAccess balances it.
    if (m_pvCpu == nullptr) {
        MUINT32 uiOffset = 0;
        m_pvCpu = m_poBridge->StartHostAccess(&m_oSurface, &uiOffset);
    }
    return m_pvCpu;
}

void QarnSurface::Unmap() {
    if (m_pvCpu == nullptr) return;
    m_poBridge->EndHostAccess(&m_oSurface);
    m_pvCpu = nullptr;
}
