/*
 * Fills a configuration record on construction, gives it to the base device's Init in Start and
 * shuts the device down on destruction. The Create operations pass on to the New helpers, and the
 * GL-side flag decides whether depth and fragment-pointer buffers are made or refused with a
 * logged error and null.
 */
#include "testbed/render/RenderDevice.h"

#include "core/runtime/LogPrintf.h"

namespace tb::render {

StandInDevice::StandInDevice(bool bGLSide) : m_bGLSide(bGLSide) { FillXSideOptions(&m_oConfig); }

StandInDevice::~StandInDevice() { Shutdown(); }

void StandInDevice::FillXSideOptions(RsDeviceConfig* poConfig) {
    RsDeviceConfig::Fill(poConfig);
    RsDeviceConfig::SetDefaults(poConfig, 5, 1536, 0);
}

MBOOL StandInDevice::Start(IServices* poServices) {
    return Init(poServices, &m_oConfig, 1, 0, poServices != nullptr ? poServices->GetMemConfig() : 0, 0);
}

RsTexture* StandInDevice::CreateTexture(MUINT32 w, MUINT32 h, MUINT32 d, MUINT32 levels, MUINT32 fmt, MUINT32 pool) {
    StandInTexture* t = NewTexture<StandInTexture>(w, h, d, levels, fmt, pool);
    if (t != nullptr) {
        const MUINT32 v[3] = {w, h, d};
        // Counts up from zero the halvings that bring an extent to 1, so the logarithm is rounded
        // down: 256 gives 8, 5 gives 2, and 0 or 1 gives 0.
        for (MUINT32 i = 0; i < 3; ++i)
            for (MUINT32 x = v[i]; x > 1; x >>= 1) ++t->auiLog2[i];
    }
    return t;
}

Zor::RsZBuffer* StandInDevice::CreateZBuffer(MUINT32 w, MUINT32 h, MUINT32, MUINT32 fmt, MUINT32 pool) {
    if (!m_bGLSide) {
        LogPrintf(LOG_LEVEL_ERROR, "StandInDevice::CreateZBuffer: depth buffers are the GL side's\n");
        return nullptr;
    }
    return NewZBuffer(w, h, fmt, pool);
}

Zor::RsFragPtrsBuffer* StandInDevice::CreateFragPtrsBuffer(MUINT32 bytes, MUINT32 pool) {
    if (!m_bGLSide) {
        LogPrintf(LOG_LEVEL_ERROR, "StandInDevice::CreateFragPtrsBuffer: fragment-pointer buffers are the GL side's\n");
        return nullptr;
    }
    return NewFragPtrsBuffer(bytes, pool);
}

}  // namespace tb::render
