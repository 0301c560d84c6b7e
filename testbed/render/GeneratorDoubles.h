// Surfaces and an owner for the program generator outside a device: a
// render target and a depth surface of a given format and size whose storage
// sits at a board address, either as a plain address or through a tag
// record based there (the form the device's own resources take), and an
// owner holding the link list and the constant version counter.
#pragma once

#include "core/runtime/RsObjectLinkList.h"
#include "shader/program/ProgramGenerator.h"

namespace tb {

// What both surfaces share; kDescriptor is the descriptor word's top half.
template <class Base, MUINT32 kDescriptor>
class FixedSurface : public Base {
public:
    FixedSurface(MUINT32 uiFormat, MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 uiBase, bool bViaRecord)
        : format(uiFormat), width(uiWidth), height(uiHeight), viaRecord(bViaRecord) {
        record.m_uiBaseAddress = uiBase;
    }
    MUINT32 GetFormatCode() override { return format; }
    MUINT32 GetWidth() override { return width; }
    MUINT32 GetHeight() override { return height; }

    MUINT32 format, width, height;
    bool viaRecord;
    DmaTagRecord record;

protected:
    MBOOL Describe(SurfaceAddress* a, MUINT32* w) {
        *a = viaRecord ? SurfaceAddress::OfResource(&record, 0) : SurfaceAddress::Make(0, record.m_uiBaseAddress, 0);
        *w = kDescriptor | format;
        return MTRUE;
    }
};

class FixedTarget final : public FixedSurface<RenderTargetSurface, 0xCC010000u> {
public:
    FixedTarget(MUINT32 f, MUINT32 w, MUINT32 h, MUINT32 base, bool viaRecord = false)
        : FixedSurface(f, w, h, base, viaRecord) {}
    MBOOL DescribeTarget(MUINT32, SurfaceAddress* a, MUINT32* w) override { return Describe(a, w); }
};

class FixedDepth final : public FixedSurface<DepthSurface, 0xB8010000u> {
public:
    FixedDepth(MUINT32 f, MUINT32 w, MUINT32 h, MUINT32 base, bool viaRecord = false)
        : FixedSurface(f, w, h, base, viaRecord) {}
    MBOOL DescribeDepth(MUINT32, SurfaceAddress* a, MUINT32* w) override { return Describe(a, w); }
};

class GeneratorOwner final : public ProgramGeneratorOwner {
public:
    RenderTargetSurface* CreateTargetProxy(MUINT32, MUINT32) override { return nullptr; }
    DepthSurface* CreateDepthProxy(MUINT32, MUINT32) override { return nullptr; }
    RsObjectLinkList* LinkList() override { return &links; }
    MUINT32* ConstantVersionCounter() override { return &counter; }
    RsObjectLinkList links;
    MUINT32 counter = 0;
};

}  // namespace tb
