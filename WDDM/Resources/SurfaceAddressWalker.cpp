/*
 * Turns a surface descriptor into the layout record that the shared addressing core reads, so that
 * CPU code can find pixels in a tiled surface. Setup and Select both refill the walker's own
 * layout before they pass it to the core, so one walker can serve several descriptors in turn.
 * SurfaceCpuCopy uses a local walker for a single copy and lends its layout to the request
 * meanwhile.
 */
#include "WDDM/Resources/SurfaceAddressWalker.h"

#include "WDDM/Resources/RsFormats.h"

namespace {

// The shared core's layout of the surface a descriptor describes.
void LayoutOf(const Zor::MmSurfDescEx& d, MmSurfaceLayout* poLayout) {
    MmSurfaceLayout& l = *poLayout;
    l.m_uiState = MM_LAYOUT_INITIALISED | ((d.m_uiStatus & Zor::SURFDESC_LARGE_TILES) ? MUINT32(MM_LAYOUT_WIDE) : 0u);
    l.m_uiWidth = d.m_uiWidth;
    l.m_uiHeight = d.m_uiHeight;
    l.m_uiDepth = d.m_uiDepth;
    l.m_uiDepthGiven = d.m_uiDepth;
    l.m_uiMode = d.m_eMode;
    l.m_uiLevel = d.m_eLevel;
    l.m_uiFormat = d.m_eFormat;
    l.m_uiMemoryType = d.m_eMemoryType;
    l.m_uiInitFlags = d.Options().Flags();
    l.m_uiBitsPerElement = d.m_uiBitsPerPixel;
    l.m_uiClass = d.m_uiTileClass;
    l.m_uiPitchAlign = d.m_uiPitchAlign;
    l.m_uiHeightAlign = d.m_uiHeightAlign;
    l.m_uiSizeAlign = d.m_uiSizeAlign;
    l.m_uiSize = d.m_uiSize;
    l.m_uiAlignedPitch = d.m_uiAlignedWidth;
    l.m_uiAlignedHeight = d.m_uiAlignedHeight;
    l.m_uiRowBytes = d.m_uiPitch;
}

}  // namespace

void SurfaceAddressWalker::Setup(const Zor::MmSurfDescEx& roDesc, MUINT32 uiConfig, MUINT32 uiBankMode) {
    LayoutOf(roDesc, &m_oLayout);
    Init(m_oLayout, uiConfig, uiBankMode);
}

MBOOL SurfaceAddressWalker::Select(const Zor::MmSurfDescEx& roDesc, MUINT32 uiConfig, MUINT32 uiBankMode) {
    LayoutOf(roDesc, &m_oLayout);
    return MmSurfaceAddressing::Select(m_oLayout, uiConfig, uiBankMode);
}

MBOOL SurfaceCpuCopy(const Zor::MmSurfDescEx& roDesc, MmSurfaceCopyRequest* poRequest) {
    if (poRequest == nullptr || !roDesc.IsInitialised() || !Zor::IsCpuCopyFormat(roDesc.m_eFormat)) return MFALSE;
    SurfaceAddressWalker oWalker;
    if (!oWalker.Select(roDesc, SurfaceAddressWalker::ConfigOf(roDesc.m_uiMEMCONFIG),
                        SurfaceAddressWalker::BankModeOf(roDesc.m_uiMEMCONFIG)))
        return MFALSE;
    // The layout belongs to the local walker, so the request may point at it only until this
    // function returns.
    poRequest->m_poLayout = &oWalker.Layout();
    const MBOOL bOk = CopySurfaceRegion(SurfaceAddressWalker::ConfigOf(roDesc.m_uiMEMCONFIG),
                                        SurfaceAddressWalker::BankModeOf(roDesc.m_uiMEMCONFIG), poRequest);
    // Cleared on success and on failure alike; otherwise the caller's request would keep a pointer
    // into a destroyed walker.
    poRequest->m_poLayout = nullptr;
    return bOk;
}
