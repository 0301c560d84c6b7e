// A render-core device as the X side's LinuxDevice builds one, for the tests
// and r7v-run: RsDevice over an embedded RsDeviceBase with the X side's
// configuration record, its resource subclasses, and the standard Create
// operations. With bGLSide it answers as the GL side does (depth and
// fragment-pointer buffers are supported).
#pragma once

#include "WDDM/RsDeviceCreate.h"
#include "WDDM/RsDeviceConfig.h"
#include "core/runtime/RsObjectLinkList.h"

namespace tb::render {

// The X side's texture: the base-2 logarithms of its extents besides.
class StandInTexture : public RsTexture {
public:
    MUINT32 auiLog2[3] = {0, 0, 0};
};

// The X side's space-3 resource with its element layout.
class StandInSpace3Resource : public RsSpace3Resource {
public:
    void* GetElementPart() override { return &m_uiElements; }
    void Notify() override { ++m_uiNotified; }
    MUINT32 m_uiElements = 0;
    MUINT32 m_uiNotified = 0;
};

class StandInDevice : public RsDevice, public RsDeviceBase {
public:
    explicit StandInDevice(bool bGLSide = false);
    ~StandInDevice() override;

    // The X side's configuration record: filled, then its defaults.
    static void FillXSideOptions(RsDeviceConfig* poConfig);

    // RsDeviceBase::Init with the record, engine count 1 and the services' memory configuration.
    MBOOL Start(IServices* poServices);
    MBOOL Stop() { return Shutdown(); }
    RsDeviceConfig& Config() { return m_oConfig; }
    RsObjectLinkList& Links() { return m_oLinks; }

    MUINT32 SetCurrentContext(void*) override { return 1; }
    MBOOL IsGLSide() override { return m_bGLSide ? MTRUE : MFALSE; }
    CommandStreamBase* GetMainEngine() override { return RsDeviceBase::GetMainEngine(); }
    RsTexture* CreateTexture(MUINT32 w, MUINT32 h, MUINT32 d, MUINT32 levels, MUINT32 fmt, MUINT32 pool) override;
    RsObject* CreateBuffer(MUINT32 bytes, MUINT32 pool) override { return NewBuffer(bytes, pool); }
    RsDwordBuffer* CreateEngineBuffer(MUINT32 bytes, MUINT32 pool) override { return NewEngineBuffer(bytes, pool); }
    RsDwordBuffer* CreateDwordBuffer(MUINT32 bytes, MUINT32 pool) override { return NewDwordBuffer(bytes, pool); }
    RsPlanarSurface* CreatePlanarSurface(MUINT32 w, MUINT32 h, MUINT32, MUINT32 fmt, MUINT32 pool) override {
        return NewPlanarSurface(w, h, fmt, pool);
    }
    Zor::RsZBuffer* CreateZBuffer(MUINT32 w, MUINT32 h, MUINT32, MUINT32 fmt, MUINT32 pool) override;
    RsStreamBuffer* CreateStreamBuffer(MUINT32 bytes, MUINT32 pool) override { return NewStreamBuffer(bytes, pool); }
    RsObject* CreateVec4Store(MUINT32 bytes, MUINT32 pool) override {
        return NewVec4Store<StandInSpace3Resource>(bytes, pool);
    }
    RsSpace5Resource* CreateSpace5Resource(MUINT32, MUINT32 pool) override {
        return NewSpaceResource<RsSpace5Resource>(pool);
    }
    RsSpace4Resource* CreateSpace4Resource(MUINT32, MUINT32 pool) override {
        return NewSpaceResource<RsSpace4Resource>(pool);
    }
    RsRawBuffer* CreateRawBuffer(MUINT32 bytes, MUINT32 pool) override { return NewRawBuffer(bytes, pool); }
    Zor::RsFragPtrsBuffer* CreateFragPtrsBuffer(MUINT32 bytes, MUINT32 pool) override;
    RsSpace6Resource* CreateSpace6Resource(MUINT32, MUINT32 pool) override {
        return NewSpaceResource<RsSpace6Resource>(pool);
    }
    void* GetDeviceValue() override { return &m_oLinks; }

private:
    bool m_bGLSide;
    RsDeviceConfig m_oConfig;
    RsObjectLinkList m_oLinks;
};

}  // namespace tb::render
