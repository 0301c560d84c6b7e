// A surface of the X side in video memory: the desktop, a rotation shadow or
// a 2D back-end surface, with its scan-out address, pitch and CPU mapping.
// This least form allocates one linear image straight through the board's
// bridge; the render core's textures take its place once the X side has its
// own render-core device.
#pragma once

#include "core/mm/BrdgSurface.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class BrdgClient;

class QarnSurface : public MObject {
public:
    // A one-level surface of the size and bits per pixel (8, 16 or 32);
    // null when the format is unknown or the bridge refuses it.
    static QarnSurface* Create(BrdgClient* poBridge, MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiBitsPerPixel);
    ~QarnSurface();

    // CPU address of level 0 (mapped once, kept until Unmap); null on failure.
    void* Map();
    void Unmap();

    MUINT32 PixelWidth() const { return m_uiWidth; }
    MUINT32 PixelHeight() const { return m_uiHeight; }
    MUINT32 PixelBits() const { return m_uiBitsPerPixel; }
    MUINT32 PitchPixels() const { return m_oSurface.m_poMainDesc->m_uiAlignedWidth; }
    MUINT32 ScanoutAddress() const { return m_oSurface.m_poHandle->m_uiGpuAddress; }
    MUINT32 SizeBytes() const { return m_oSurface.m_poHandle->m_uiSize; }

private:
    QarnSurface(BrdgClient* poBridge, MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiBitsPerPixel)
        : m_poBridge(poBridge), m_uiWidth(uiWidth), m_uiHeight(uiHeight), m_uiBitsPerPixel(uiBitsPerPixel) {}
    template <class T, class... A>
    friend T* MNew(A&&...);

    BrdgClient* m_poBridge;
    MUINT32 m_uiWidth, m_uiHeight, m_uiBitsPerPixel;
    BrdgSurface m_oSurface = {};
    MBOOL m_bCreated = MFALSE;
    void* m_pvCpu = nullptr;
};

// The register format of a surface of the bits per pixel: 48 for 4 and 8,
// 78 for 15 and 16, 102 for 24 and 32, 0 for 1; -1 for anything else.
constexpr MINT32 QarnRegisterFormatFromBpp(MUINT32 uiBpp) {
    return uiBpp == 1 ? 0 : (uiBpp == 4 || uiBpp == 8) ? 48 : (uiBpp == 15 || uiBpp == 16) ? 78
         : (uiBpp == 24 || uiBpp == 32) ? 102 : -1;
}
static_assert(QarnRegisterFormatFromBpp(8) << 25 == 0x60000000 && static_cast<MUINT32>(QarnRegisterFormatFromBpp(16)) << 25 == 0x9C000000u &&
              static_cast<MUINT32>(QarnRegisterFormatFromBpp(32)) << 25 == 0xCC000000u);
