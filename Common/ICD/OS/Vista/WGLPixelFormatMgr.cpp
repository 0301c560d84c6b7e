#include "Common/ICD/OS/Vista/WGLPixelFormatMgr.h"

WGLPixelFormatMgr& WGLPixelFormatMgr::Instance() {
    static WGLPixelFormatMgr s_oManager;
    return s_oManager;
}

const PixelFormatDescriptor* WGLPixelFormatMgr::Describe(MINT32 iIndex) const {
    if (iIndex < 1 || static_cast<MUINT32>(iIndex) > m_uiCount) return nullptr;
    return &m_aoFormats[iIndex - 1];
}

MINT32 WGLPixelFormatMgr::Add(const PixelFormatDescriptor& oFormat) {
    if (m_uiCount == kMaxFormats) return -1;
    m_aoFormats[m_uiCount] = oFormat;
    m_uiCount += 1;
    return static_cast<MINT32>(m_uiCount);
}
