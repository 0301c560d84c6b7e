// The common base of the render core's resources and views, the
// reference-counting interface, and the fixed-space resources: resources that
// own no memory but stand for a fixed region of one of the hardware's memory
// spaces 3 to 6, which the command-stream writers turn into addresses through
// the space bases the services report.
#pragma once

#include "WDDM/Interface/RsSurfaceAddress.h"
#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"

class RsObject : public MObject {
public:
    virtual ~RsObject();
    virtual void SetDmaTag(MUINT32 uiLow, MUINT32 uiHigh, MUINT32 uiKind, MUINT32 uiEngine);
    virtual MUINT64 GetDmaTag(MUINT32 uiEngine);
    virtual MUINT32 Sync(MUINT32 uiCode) = 0;
    virtual MBOOL Release() = 0;
};

// Reference counting of shared resources (their second base).
class IRsObject {
public:
    virtual ~IRsObject();
    virtual MUINT32 AddRef() = 0;
    virtual MUINT32 ReleaseRef() = 0;
};

// What GetAddress reports about a space besides the address.
struct RsSpaceInfo {
    MUINT16 m_usCount;
    MUINT8 m_ucFlag;
    MUINT8 m_ucCode;
};
static_assert(sizeof(RsSpaceInfo) == 4);

// A region of one memory space.
class RsSpaceResource : public RsObject {
public:
    MUINT32 Sync(MUINT32) override { return 0; }
    MBOOL Release() override { return MTRUE; }
    virtual MUINT32 GetSize() = 0;
    virtual MUINT32 GetSizeUnits() = 0;
    // The address (kind 1, field 0, the space number) and the info record,
    // each only when asked for; always 1.
    virtual MBOOL GetAddress(MUINT32 uiIgnored, SurfaceAddress* poAddress, RsSpaceInfo* poInfo) = 0;

    MUINT32 m_uiRefCount = 1;

protected:
    MBOOL FillAddress(MUINT32 uiSpace, RsSpaceInfo oInfo, SurfaceAddress* poAddress, RsSpaceInfo* poInfo);
};

// The fixed regions of spaces 4, 5 and 6: 4 units of 2^shift bytes each.
struct RsSpaceLayout {
    MUINT32 m_uiSpace;
    MUINT32 m_uiUnitShift;
    RsSpaceInfo m_oInfo;
};
inline constexpr RsSpaceLayout kSpace4Layout = {4, 18, {0, 0, 240}};
inline constexpr RsSpaceLayout kSpace5Layout = {5, 20, {0, 1, 238}};
inline constexpr RsSpaceLayout kSpace6Layout = {6, 10, {0, 0, 240}};

template <const RsSpaceLayout& kLayout>
class RsFixedSpaceResource final : public RsSpaceResource {
public:
    MUINT32 GetSize() override { return GetSizeUnits() << kLayout.m_uiUnitShift; }
    MUINT32 GetSizeUnits() override { return 4; }
    MBOOL GetAddress(MUINT32, SurfaceAddress* poAddress, RsSpaceInfo* poInfo) override {
        return FillAddress(kLayout.m_uiSpace, kLayout.m_oInfo, poAddress, poInfo);
    }
};
using RsSpace4Resource = RsFixedSpaceResource<kSpace4Layout>;
using RsSpace5Resource = RsFixedSpaceResource<kSpace5Layout>;
using RsSpace6Resource = RsFixedSpaceResource<kSpace6Layout>;

// A region of space 3 of a size given at Init. Each side derives its own
// class and supplies the two side operations.
class RsSpace3Resource : public RsSpaceResource {
public:
    static constexpr RsSpaceInfo kInfo = {8192, 0, 104};

    MBOOL Init(MUINT32 uiBytes) {
        m_uiBytes = uiBytes;
        return MTRUE;
    }
    MUINT32 GetSize() override { return m_uiBytes; }
    MUINT32 GetSizeUnits() override { return 0; }
    MBOOL GetAddress(MUINT32, SurfaceAddress* poAddress, RsSpaceInfo* poInfo) override {
        return FillAddress(3, kInfo, poAddress, poInfo);
    }
    // The side's element layout part, and the side's notification.
    virtual void* GetElementPart() = 0;
    virtual void Notify() = 0;

private:
    MUINT32 m_uiBytes = 0;
};
