// A render-core device brought up as the X side brings it up, on the
// simulated board through LinuxServices and the direct requester, with
// every submission copied for decoding; helpers to submit and wait, and to
// read what the engine drew through the surfaces' own address swizzle.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "WDDM/RsStateEmitter.h"
#include "WDDM/EngineContextGroup.h"
#include "WDDM/Resources/SurfaceAddressWalker.h"
#include "testbed/render/CallerSurface.h"
#include "testbed/render/RenderDevice.h"
#include "testbed/render/RenderStandIns.h"
#include "testbed/xserver/XServerLog.h"
#include "testbed/board/E2eFixture.h"

namespace rsdev {

using tb::render::CallerSurface;

// The memory manager here places no surfaces of types above 24: those kinds
// (status and fence surfaces 26 and 27, video surfaces 25) go to it as plain
// surfaces and come back as asked.
class PlacesHighKinds : public tb::render::CapturingServices {
public:
    using CapturingServices::CapturingServices;
    MResult Allocate(void* a, MUINT32 b, MHANDLE& c, MUINT32 d, AllocationInfo* info, MHANDLE* value) override {
        auto* p = static_cast<RsAllocationData*>(info->pPrivateDriverData);
        const MUINT32 kind = p->uiKind;
        if (kind > 24) p->uiKind = 3;
        const MResult r = CapturingServices::Allocate(a, b, c, d, info, value);
        p->uiKind = kind;
        return r;
    }
};

class DeviceTest : public e2e::Scope {
protected:
    void SetUp() override {
        if (getenv("RS_LOG") != nullptr) tb::XLogEcho(true);
        rig = std::make_unique<e2e::Rig>();
        ASSERT_TRUE(rig->opened);
        ASSERT_TRUE(rig->services->AcquireDrawingBuffer());
        capture =
            placeHighKinds ? MNew<PlacesHighKinds>(rig->services) : MNew<tb::render::CapturingServices>(rig->services);
        baseAllocations = rig->LiveAllocations();
        device = MNew<tb::render::StandInDevice>(glSide);
        Configure(device->Config());
        if (start) {
            ASSERT_TRUE(device->Start(Services()));
        }
    }
    void TearDown() override {
        delete device;
        device = nullptr;
        delete capture;
        rig.reset();
    }
    // A test's changes to the configuration record before the device starts.
    virtual void Configure(RsDeviceConfig&) {}
    virtual IServices* Services() { return capture; }

    StreamWriterSubclass& Writer() { return *device->GetMainWriter(); }
    RsStateEmitter& Emitter() { return *device->Emitter(); }

    // Submits what was written and runs the board until its tag passed.
    bool SubmitAndWait() {
        const MUINT64 tag = Writer().GetNextTag();
        if (!Emitter().Flush(1)) return false;
        return e2e::RunUntil([&] {
            return !rig->services->IsTagPending(static_cast<MUINT32>(tag), static_cast<MUINT32>(tag >> 32), ~0u);
        });
    }
    // The decoded submission i.
    tb::render::StreamDecoder Decoded(size_t i) {
        tb::render::StreamDecoder d;
        EXPECT_LT(i, capture->submitted.size());
        if (i < capture->submitted.size()) {
            EXPECT_TRUE(d.Decode(capture->submitted[i])) << d.Error();
        }
        return d;
    }

    // Element (x, y) of a surface in video memory, as the engine addresses it.
    std::uint8_t* At(RsSurface* s, MUINT32 x, MUINT32 y) {
        const Zor::MmSurfDescEx& d = *s->GetDescriptor();
        SurfaceAddressWalker w;
        if (s->Allocation() == nullptr || !w.Select(d, SurfaceAddressWalker::ConfigOf(d.m_uiMEMCONFIG),
                                                    SurfaceAddressWalker::BankModeOf(d.m_uiMEMCONFIG)))
            return nullptr;
        const MUINT32 base = s->Allocation()->m_uiBaseAddress + d.Options().m_auiWord[3];
        const std::uint64_t a = w.Address(base, x, y, 0);
        return a + 4 <= rig->window.BoardBytes() ? rig->window.Board() + a : nullptr;
    }
    MUINT32 Pixel32(RsSurface* s, MUINT32 x, MUINT32 y) {
        MUINT32 v = 0xBADBAD00u;
        if (std::uint8_t* p = At(s, x, y)) std::memcpy(&v, p, 4);
        return v;
    }
    void SetPixel32(RsSurface* s, MUINT32 x, MUINT32 y, MUINT32 v) {
        if (std::uint8_t* p = At(s, x, y)) std::memcpy(p, &v, 4);
    }

    std::unique_ptr<e2e::Rig> rig;
    tb::render::CapturingServices* capture = nullptr;
    tb::render::StandInDevice* device = nullptr;
    MUINT32 baseAllocations = 0;
    bool glSide = false;
    bool start = true;
    bool placeHighKinds = false;  // the services place kinds above 24 as plain surfaces
};

}  // namespace rsdev
