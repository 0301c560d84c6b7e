// The resource base: level and tiling selection, memory classes from the
// surface key table, the hardware limits, the private allocation data the
// memory manager receives and answers, locks with the memory manager's
// escapes, busy states, and the allocation identity rotation.
#include <vector>

#include "WDDM/Resources/RsAllocationData.h"
#include "WDDM/Resources/RsTexture.h"
#include "tests/rsdevice/DeviceFixture.h"

namespace {

using rsdev::DeviceTest;
using namespace RsResourceRules;

TEST(ResourceRules, LevelAndTilingSelection) {
    struct Row {
        MUINT32 fmt, pool, kind, flags1, flags2, w, h, count, level, mode;
    };
    static constexpr Row kRows[] = {
        {12, 3, 16, 0, 0, 64, 64, 1, 0, 1},
        {12, 3, 16, kDesc1Levels | kDesc1Cube, 0, 64, 64, 6, 1, 1},
        {12, 3, 16, kDesc1Levels | kDesc1Volume, 0, 64, 64, 1, 2, 1},
        {12, 3, 16, kDesc1Levels | kDesc1Cube | kDesc1Volume, 0, 64, 64, 1, 1, 1},
        {12, 3, 16, kDesc1Levels, 0, 64, 1, 1, 3, 0},  // one row: level 3, linear
        {12, 3, 16, kDesc1Levels, 0, 63, 1, 1, 0, 1},  // 32-bit rows must be even
        {43, 3, 16, kDesc1Levels, 0, 12, 1, 1, 0, 1},  // 8-bit rows: multiples of 8
        {43, 3, 16, kDesc1Levels, 0, 16, 1, 1, 3, 0},
        {10, 3, 16, kDesc1Levels, 0, 12, 1, 1, 3, 0},  // 16-bit: multiples of 4
        {12, 3, 16, kDesc1Levels, 0, 64, 2, 1, 0, 1},
        {12, 3, 16, kDesc1Levels, 0, 64, 1, 2, 0, 1},  // more than one level
        {12, 1, 16, kDesc1Levels, 0, 64, 1, 1, 0, 0},  // pool 1 is linear
        {12, 3, 16, kDesc1Levels, kDesc2Guard, 64, 1, 1, 0, 1},
        {12, 3, 16, kDesc1Levels | kDesc1Bit0, 0, 64, 1, 1, 0, 1},
        {0, 3, 16, kDesc1Levels, 0, 64, 1, 1, 0, 1},  // block-compressed
        {12, 3, 4, 0, 0, 8, 8, 1, 0, 1},
        {12, 3, 4, 0, kDesc2Linear, 8, 8, 1, 0, 0},
        {12, 3, 17, 0, 0, 8, 8, 1, 0, 1},
        {12, 3, 17, kDesc1LinearKind17, 0, 8, 8, 1, 0, 0},
        {12, 3, 3, 0, 0, 8, 8, 1, 0, 0},
        {12, 3, 25, 0, 0, 8, 8, 1, 0, 1},
    };
    for (const Row& r : kRows) {
        RsSurfaceMemory m = RsSurfaceMemory::Of(r.w, r.h, 1);
        RsResourceDesc d = RsResourceDesc::Make(r.fmt, r.pool, r.kind, &m, 1, r.count);
        d.uiFlags1 = r.flags1;
        d.uiFlags2 = r.flags2;
        const MUINT32 level = SelectLevel(d, m);
        EXPECT_EQ(level, r.level) << r.fmt << " " << r.kind << " " << std::hex << r.flags1 << " " << r.w << "x" << r.h;
        EXPECT_EQ(SelectTilingMode(d, level), r.mode) << r.kind << " " << std::hex << r.flags1;
    }
}

// Services that keep a copy of every private allocation data record and
// can change an answer.
class Recording : public rsdev::PlacesHighKinds {
public:
    using PlacesHighKinds::PlacesHighKinds;
    MResult Allocate(void* a, MUINT32 b, MHANDLE& c, MUINT32 d, AllocationInfo* info, MHANDLE* value) override {
        const MResult r = PlacesHighKinds::Allocate(a, b, c, d, info, value);
        const auto* p = static_cast<const MUINT8*>(info->pPrivateDriverData);
        last.assign(p, p + info->uiPrivateDataSize);
        lastInfo = *info;
        if (changeWidth) reinterpret_cast<RsAllocationData*>(info->pPrivateDriverData)->uiWidth += 1;
        return r;
    }
    MBOOL Escape(MUINT32 code, MUINT32 size, void* data, MUINT32 e, void* f) override {
        escapes.push_back(code);
        return CapturingServices::Escape(code, size, data, e, f);
    }
    MBOOL SetPriority(MUINT32 n, MHANDLE* h, MUINT32* p) override {
        priorities.assign(p, p + n);
        handles.assign(h, h + n);
        return MTRUE;
    }
    MResult SetDisplayMode(MHANDLE h, MUINT32 v) override {
        displayMode = h;
        displayValue = v;
        return 7;
    }
    const RsAllocationData& Header() const { return *reinterpret_cast<const RsAllocationData*>(last.data()); }

    std::vector<MUINT8> last;
    AllocationInfo lastInfo{};
    bool changeWidth = false;
    std::vector<MUINT32> escapes;
    std::vector<MUINT32> priorities;
    std::vector<MHANDLE> handles;
    MHANDLE displayMode = nullptr;
    MUINT32 displayValue = 99;
};

class ResourceTest : public DeviceTest {
protected:
    IServices* Services() override {
        if (recording == nullptr) recording = MNew<Recording>(rig->services);
        return recording;
    }
    void TearDown() override {
        DeviceTest::TearDown();
        delete recording;
    }
    // A resource of one memory record; the answer of AllocateSurface.
    MUINT32 Allocate(RsResourceBase& r, MUINT32 fmt, MUINT32 pool, MUINT32 kind, MUINT32 w, MUINT32 h, MUINT32 d,
                     MUINT32 flags1 = 0, MUINT32 flags2 = 0, MUINT32 patches = 0) {
        RsSurfaceMemory m = RsSurfaceMemory::Of(w, h, d);
        RsResourceDesc desc = RsResourceDesc::Make(fmt, pool, kind, &m);
        desc.uiFlags1 = flags1;
        desc.uiFlags2 = flags2;
        Zor::SurfDescInitOpt opt[4] = {};
        const MUINT64 values[3] = {0x1111, 0x2222, 0x3333};
        return r.AllocateSurface(device, &desc, &m, 1, opt, patches, patches != 0 ? values : nullptr, 0x5A);
    }
    Recording* recording = nullptr;
};

TEST_F(ResourceTest, MemoryClassesAndFlagsFromTheKeyTable) {
    struct Row {
        MUINT32 kind, fmt, pool, flags1, w, h;
        MUINT32 cls, flags;  // flags: bits 0-9
    };
    static constexpr Row kRows[] = {
        {16, 12, 3, kDesc1Levels, 256, 256, 0x14846, 0x82},       // tiled texture, direct
        {16, 12, 4, kDesc1Levels, 256, 256, 0xE809, 0x83},        // pool 4: key 0x150, staging
        {1, 92, 4, 0, 128, 1024, 0xEC05, 0x83},                   // an upload buffer
        {3, 49, 3, 0, 1024, 4, 0x2E805, 0x82},                    // a buffer
        {3, 49, 2, kDesc1Bit2, 256, 4, 0x2E805, 0x8F},            // a linear render target in pool 2
        {3, 49, 3, kDesc1ForgetCopyIn, 1024, 4, 0x2E805, 0x202},  // read back: no placement, no tags
        {16, 12, 4, kDesc1Levels | kDesc1ForgetCopyIn, 64, 64, 0xE809, 0x203},
    };
    for (const Row& r : kRows) {
        RsResourceBase res;
        ASSERT_EQ(Allocate(res, r.fmt, r.pool, r.kind, r.w, r.h, 1, r.flags1), 0u) << r.kind << " " << r.pool;
        EXPECT_EQ(res.m_uiMemoryClass, r.cls) << r.kind << " " << r.pool;
        EXPECT_EQ(res.m_uiFlags & 0x3FF, r.flags) << r.kind << " " << r.pool << std::hex << " " << res.m_uiFlags;
        EXPECT_EQ(recording->Header().uiMemoryClass, r.cls) << "the class goes to the memory manager";
        EXPECT_EQ(res.FreeAllocation(1), 1u);
    }
    RsResourceBase none;
    EXPECT_EQ(Allocate(none, 12, 0, 16, 8, 8, 1), 1u) << "pool 0 has no segment";
    EXPECT_EQ(none.m_bAllocated, 0u);
}

TEST_F(ResourceTest, PrivateDataLayoutAndAnswer) {
    RsResourceBase r;
    ASSERT_EQ(Allocate(r, 12, 3, 3, 64, 16, 0, 0, 0, 3), 0u);
    const RsAllocationData& a = recording->Header();
    EXPECT_TRUE(a.HasFormatGuid());
    static constexpr MUINT8 kGuidBytes[16] = {0x6B, 0xB0, 0xC3, 0x59, 0x90, 0x14, 0x36, 0x4C,
                                              0xAA, 0xC6, 0x20, 0x1F, 0x8E, 0xA4, 0x74, 0xF7};
    EXPECT_EQ(std::memcmp(recording->last.data() + 4, kGuidBytes, 16), 0);
    EXPECT_EQ(a.uiKind, 3u);
    EXPECT_EQ(a.uiFormatId, 12u);
    EXPECT_EQ(a.uiWidth, 64u);
    EXPECT_EQ(a.uiDepth, 1u) << "a depth of 0 is 1";
    EXPECT_EQ(r.m_uiDepth, 1u);
    EXPECT_EQ(a.HwFormat(), 102u);
    EXPECT_EQ(a.uiImageCount, 1u);
    EXPECT_EQ(a.uiImageOffset, 108u);
    EXPECT_EQ(a.uiValue, 0x5Au);
    EXPECT_EQ(a.uiPatchOffset, 108u + 52);
    EXPECT_EQ(a.uiTotalSize, 52u + 8 * 3 + 120);
    const MUINT32* patch = reinterpret_cast<const MUINT32*>(recording->last.data() + a.uiPatchOffset);
    EXPECT_EQ(patch[0], 0x80000000u | (8 * 3 + 12));
    EXPECT_EQ(patch[2], 3u);
    EXPECT_EQ(patch[3], 0x1111u);
    EXPECT_EQ(patch[7], 0x3333u);
    EXPECT_EQ(recording->lastInfo.uiPrivateDataSize, a.uiTotalSize);
    EXPECT_EQ(recording->lastInfo.uiAllocationFlags, 0u);
    EXPECT_NE(r.m_hAllocation, nullptr);
    EXPECT_NE(r.m_uiBaseAddress, 0u) << "the allocation's GPU address";
    EXPECT_EQ(r.FreeAllocation(1), 1u);

    // Kind 29 adds its block behind a patch list header without bit 31;
    // kinds 8, 9 and 28 carry the allocation-information flag.
    RsResourceBase k29;
    ASSERT_EQ(Allocate(k29, 12, 3, 29, 16, 16, 1), 0u);
    const RsAllocationData& b = recording->Header();
    EXPECT_EQ(b.uiTotalSize, 52u + 120 + 204);
    const MUINT32* p29 = reinterpret_cast<const MUINT32*>(recording->last.data() + b.uiPatchOffset);
    EXPECT_EQ(p29[0], 12u);
    EXPECT_EQ(p29[3], 172u);
    EXPECT_EQ(p29[4], 1u);
    EXPECT_EQ(p29[3 + 43], 0x80000020u);
    EXPECT_EQ(p29[3 + 44], 2u);
    k29.FreeAllocation(1);
    RsResourceBase k8;
    ASSERT_EQ(Allocate(k8, 12, 3, 8, 16, 16, 1), 0u);
    EXPECT_EQ(recording->lastInfo.uiAllocationFlags, 1u);
    EXPECT_TRUE(k8.m_uiFlags & RsResourceBase::kFlagInfo);
    k8.FreeAllocation(1);

    // An answer that changed the resource fails and gives the allocation back.
    const MUINT32 live = rig->LiveAllocations();
    recording->changeWidth = true;
    RsResourceBase bad;
    EXPECT_EQ(Allocate(bad, 12, 3, 3, 64, 16, 1), 1u);
    EXPECT_EQ(bad.m_bAllocated, 0u);
    EXPECT_EQ(bad.m_hAllocation, nullptr);
    EXPECT_EQ(rig->LiveAllocations(), live);
}

TEST_F(ResourceTest, HardwareLimitsAndNoAllocationClass) {
    // Refolded to the limits: 20000 x 1 of a tiled 32-bit kind is 16320 x 2.
    RsResourceBase folded;
    ASSERT_EQ(Allocate(folded, 12, 2, 4, 20000, 1, 1, 0, kDesc2Limits), 0u);
    EXPECT_EQ(folded.m_uiWidth, 16320u);
    EXPECT_EQ(folded.m_uiHeight, 2u);
    // Kind 4 in pool 2 finds class 0xD420: nothing is allocated.
    EXPECT_EQ(folded.m_uiMemoryClass, 0xD420u);
    EXPECT_EQ(folded.m_bAllocated, 1u);
    EXPECT_EQ(folded.m_hAllocation, nullptr);
    EXPECT_EQ(folded.FreeAllocation(1), 1u);
    RsResourceBase wide;
    EXPECT_EQ(Allocate(wide, 12, 2, 4, 20000, 1, 1), 1u) << "without the refold the width is refused";
    RsResourceBase zero;
    EXPECT_EQ(Allocate(zero, 12, 3, 3, 0, 4, 1), 1u);
}

TEST_F(ResourceTest, LocksEscapesAndBusyStates) {
    // A linear surface (the testbed's CPU window shows tiled surfaces untranslated).
    RsSurface* s = device->CreateSurface(3, 12, 64, 64, 1, 1, nullptr);
    ASSERT_NE(s, nullptr);
    RsResourceBase& r = *s->Allocation();
    ASSERT_EQ(r.MemoryClass(), RsResourceBase::kClassEscapeA);
    recording->escapes.clear();
    RsLockRequest q{};
    ASSERT_EQ(s->Lock(&q), kLockDone);
    ASSERT_EQ(s->Unlock(&q), 1u);
    EXPECT_EQ(recording->escapes, (std::vector<MUINT32>{4097, 4098}));

    // Work on it that the buffer in progress holds: bits 6 and 7 answer busy.
    RsFillRequest f{};
    f.oBox = RsBox{0, 0, 0, 64, 64, 1};
    f.auiValue[0] = 0x12345678u;
    ASSERT_EQ(s->Fill(&f), 1u);
    EXPECT_TRUE(r.HasTagAheadOfDevice());
    RsLockRequest busy{};
    busy.uiFlags = kLockNoWait | kLockBusyAnyEngine;
    EXPECT_EQ(r.Lock(&busy, 0), kLockBusy);
    // Submitted but not done: a lock that may not wait answers busy.
    rig->engine->Stall(true);
    ASSERT_TRUE(Emitter().Flush(1));
    EXPECT_EQ(r.IsBusy(), 1u);
    RsLockRequest nowait{};
    nowait.uiFlags = kLockNoWait;
    EXPECT_EQ(s->Lock(&nowait), kLockBusy);
    rig->engine->Stall(false);
    ASSERT_TRUE(e2e::RunUntil([&] { return r.IsBusy() == 0; }));
    ASSERT_EQ(s->Lock(&nowait), kLockDone);
    EXPECT_EQ(static_cast<MUINT32*>(nowait.pvData)[63 * (nowait.uiPitch / 4) + 63], 0x12345678u) << "the engine's fill";
    s->Unlock(&nowait);

    // The two wrappers of the services this platform does not offer.
    EXPECT_EQ(r.SetPriority(5), 1u);
    EXPECT_EQ(recording->priorities, (std::vector<MUINT32>{5}));
    EXPECT_EQ(recording->handles, (std::vector<MHANDLE>{r.m_hAllocation}));
    EXPECT_EQ(r.SetDisplayMode(), 7u);
    EXPECT_EQ(recording->displayMode, r.m_hAllocation);
    EXPECT_EQ(recording->displayValue, 0u);
    EXPECT_TRUE(s->Release());
    delete s;
}

TEST(ResourceIdentity, RotationMovesHandlesAndTags) {
    GlobalAllocator::Acquire();
    {
        RsResourceBase r[3];
        for (MUINT32 i = 0; i < 3; ++i) {
            r[i].m_hAllocation = reinterpret_cast<MHANDLE>(uintptr_t(0x1000 * (i + 1)));
            r[i].m_uiBaseAddress = 0x100 * (i + 1);
            r[i].SetTag(MUINT64(10 * (i + 1)), kDmaTagWrite, 1);
        }
        RsResourceBase* list[3] = {&r[0], &r[1], &r[2]};
        EXPECT_EQ(RsResourceBase::RotateAllocations(list, 3), 1u);
        EXPECT_EQ(r[0].m_hAllocation, reinterpret_cast<MHANDLE>(uintptr_t(0x2000)));
        EXPECT_EQ(r[1].m_uiBaseAddress, 0x300u);
        EXPECT_EQ(r[2].m_hAllocation, reinterpret_cast<MHANDLE>(uintptr_t(0x1000)));
        EXPECT_EQ(r[0].GetTag(kDmaTagWrite, 1), 20u);
        EXPECT_EQ(r[2].GetTag(kDmaTagWrite, 1), 10u);
    }
    GlobalAllocator::Release();
}

}  // namespace
