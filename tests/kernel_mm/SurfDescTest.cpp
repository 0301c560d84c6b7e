/*
 * Checks the surface descriptors built from packed option words, the bridge surface that owns
 * several of them, and the trace and allocation loggers. Descriptor tests pack their inputs with
 * Opt, call Init, and read the derived sizes and alignments or the refusal. Surface tests compare
 * the kernel shim's count of live blocks before and after, so that Init and Free must balance even
 * when an allocation fails.
 */
#include <gtest/gtest.h>

#include "Linux/lib/resmgr/LogManager.h"
#include "Linux/lib/resmgr/MmAllocLogger.h"
#include "WDDM/Resources/MmSurfDesc.h"
#include "WDDM/Resources/RsFormats.h"
#include "core/mm/BrdgSurface.h"
#include "tests/kernel_mm/MmFixture.h"

namespace {

using mmtest::Board;
using Zor::SurfDescInitOpt;

// Words not set here stay zero, so a test that needs another option, such as the memory type, must
// write it before calling Init.
SurfDescInitOpt Opt(MUINT32 w, MUINT32 h, MUINT32 mode, MUINT32 format, MUINT32 memConfig, MUINT32 flags = 0,
                    MUINT32 depth = 1) {
    SurfDescInitOpt o = {};
    o.m_auiWord[0] = SurfDescInitOpt::PackWord0(w, mode, 0, format);
    o.m_auiWord[1] = SurfDescInitOpt::PackWord1(h, depth, 0);
    o.m_auiWord[11] = flags;
    o.m_auiWord[12] = memConfig;
    return o;
}

TEST(SurfDesc, WorkedExamples) {
    Board b;  // the log goes to the stand-in shim
    struct Row {
        MUINT32 w, h, mode, format, memConfig, flags;
        MUINT32 alignedW, alignedH, pitch, size, heightAlign;
    } rows[] = {
        // Linear 32-bit: 1248 bytes rounded to 128.
        {100, 3, 0, 2, 2, 0, 104, 3, 416, 1280, 1},
        // Tiled 32-bit 16 x 16, column 0: height alignment doubles, small minimum.
        {16, 16, 1, 2, 2, 0, 32, 16, 128, 2048, 8},
        // Tiled 32-bit 1920 x 1080, column 0: large tiles.
        {1920, 1080, 1, 2, 2, 0, 1920, 1088, 7680, 8355840, 32},
        // 16-bit, tail padding of 8 elements when the aligned size has no slack.
        {64, 8, 0, 70, 2, 0x100, 64, 8, 128, 1152, 1},
    };
    for (const Row& r : rows) {
        Zor::MmSurfDescEx d = {};
        d.Init(Opt(r.w, r.h, r.mode, r.format, r.memConfig, r.flags));
        ASSERT_TRUE(d.IsInitialised()) << r.w;
        EXPECT_EQ(d.m_uiAlignedWidth, r.alignedW) << r.w;
        EXPECT_EQ(d.m_uiAlignedHeight, r.alignedH) << r.w;
        EXPECT_EQ(d.m_uiPitch, r.pitch) << r.w;
        EXPECT_EQ(d.m_uiSize, r.size) << r.w;
        EXPECT_EQ(d.m_uiHeightAlign, r.heightAlign) << r.w;
    }
    // Base alignment: 32768 only for column 0 with bits 19-20.
    const MUINT32 configs[][2] = {{0x80002, 32768}, {0x100003, 32768}, {0x80001, 4096}, {2, 4096}, {0, 4096}};
    for (const auto& c : configs) {
        Zor::MmSurfDescEx d = {};
        d.Init(Opt(8, 8, 1, 2, c[0]));
        EXPECT_EQ(d.m_uiBaseAlign, c[1]) << std::hex << c[0];
    }
}

TEST(SurfDesc, TheTwoFormsDiffer) {
    Board b;
    // The render core's form refuses an unset memory configuration.
    Zor::MmSurfDescEx r = {};
    tb::KernelLogClear();
    r.Init(Opt(64, 64, 1, 2, Zor::kMemConfigUnset));
    EXPECT_FALSE(r.IsInitialised());
    // This must stop the test when the log is empty, because back() on an empty log is undefined.
    ASSERT_FALSE(tb::KernelLog().empty());
    EXPECT_NE(tb::KernelLog().back().text.find("Assertion failed"), std::string::npos);
    // The client form accepts it (column 0, wide base) and reads the memory
    // type from option word 4.
    BrdgSurfDesc c = {};
    SurfDescInitOpt o = Opt(64, 64, 1, 2, Zor::kMemConfigUnset);
    // Word 2 gets a different value from word 4, so the memory type of 1 checked below cannot have
    // come from word 2.
    o.m_auiWord[2] = 3;
    o.m_auiWord[4] = 1;
    c.Init(o);
    EXPECT_TRUE(c.IsInitialised());
    EXPECT_EQ(c.m_eMemoryType, 1u);
    EXPECT_EQ(c.m_uiBaseAlign, 32768u);
    // Initialising from its own options works in place.
    c.Init(c.Options());
    EXPECT_TRUE(c.IsInitialised());
    EXPECT_EQ(c.m_uiMEMCONFIG, Zor::kMemConfigUnset);
}

TEST(SurfDesc, SizeBeyond32BitsIsRefused) {
    Board b;
    Zor::MmSurfDescEx d = {};
    // About 2^16 x 2^16 x 2^12 elements of 16 bytes come to roughly 2^48 bytes. A size truncated
    // to 32 bits could look plausible, so the test wants a size of 0 and no initialised state.
    d.Init(Opt(0xFFFF, 0xFFFF, 0, 52, 2, 0, 0xFFF));
    EXPECT_FALSE(d.IsInitialised());
    EXPECT_EQ(d.m_uiSize, 0u);
}

TEST(SurfDesc, LocationResetAndFormats) {
    // Non-zero starting values make the comparison meaningful: after both resets the location must
    // match the slot's empty form byte for byte.
    SurfaceLocation l = {1, 2, 3};
    SurfaceLocation::Reset(&l);
    MmSlot s;
    MmSlot::Reset(&s);
    EXPECT_EQ(std::memcmp(&l, &s, 12), 0);
    EXPECT_EQ(Zor::SurfTileClass(32, 2, 0x40), 3u);
    // Element size alone does not decide the class: the 8-bit formats 21 and 48 give 6 and 5. Flag
    // 0x40 matters as well, moving 32-bit format 2 from class 2 to class 3.
    const MUINT32 classes[][3] = {{16, 70, 4}, {64, 56, 1}, {128, 52, 0}, {32, 2, 2},
                                  {4, 16, 7},  {8, 21, 6},  {8, 48, 5},   {1, 0, 8}};
    for (const auto& c : classes) EXPECT_EQ(Zor::SurfTileClass(c[0], c[1], 0), c[2]) << c[1];
}

TEST(BrdgSurface, InitBuildsTheRequestAndThreeParts) {
    Board b;
    tb::KernelShimReset();
    const size_t live = tb::KernelLiveBlocks();
    BrdgSurface s;
    BrdgSurface::Init(&s, 3);
    EXPECT_EQ(s.m_oRequest.m_uiType, 26u);
    EXPECT_EQ(s.m_oRequest.m_uiPool, 7u);
    EXPECT_EQ(s.m_oRequest.m_uiExplicitSize, 0u);
    EXPECT_EQ(s.m_uiDescCount, 3u);
    ASSERT_NE(s.m_poDescs, nullptr);
    ASSERT_NE(s.m_poMainDesc, nullptr);
    ASSERT_NE(s.m_poHandle, nullptr);
    // The first and last array elements are checked along with the separate main descriptor, so an
    // Init that stopped short of the end of the array would be noticed.
    for (BrdgSurfDesc* d : {&s.m_poDescs[0], &s.m_poDescs[2], s.m_poMainDesc}) {
        const MUINT8* raw = reinterpret_cast<const MUINT8*>(d);
        EXPECT_EQ(d->Options().m_auiWord[12], 0xFFFFFFFFu);
        // The depth occupies the upper half of option word 1, read here as little-endian bytes 6
        // and 7. It starts at 1 although word 0 starts at 0.
        EXPECT_EQ(raw[6] | raw[7] << 8, 1);  // depth option 1
        EXPECT_EQ(d->Options().m_auiWord[0], 0u);
        EXPECT_EQ(d->m_uiStatus, 0u);
        EXPECT_EQ(d->m_aoLocations[22].AddressWord(), 0xFFFFFFFCu);
    }
    EXPECT_EQ(s.m_poHandle->m_uiSurface, 0u);
    BrdgSurface::Free(&s);
    EXPECT_EQ(s.m_poDescs, nullptr);
    EXPECT_EQ(s.m_poHandle, nullptr);
    // Free clears the pointers it releases, which is what makes a second call on the same surface
    // harmless.
    BrdgSurface::Free(&s);  // twice frees nothing
    EXPECT_EQ(tb::KernelLiveBlocks(), live);

    BrdgSurface e;
    // With no part descriptors requested, the main descriptor and the handle record are still
    // allocated.
    BrdgSurface::Init(&e, 0);
    EXPECT_NE(e.m_poMainDesc, nullptr);
    EXPECT_NE(e.m_poHandle, nullptr);
    BrdgSurface::Free(&e);
    EXPECT_EQ(tb::KernelLiveBlocks(), live);
}

TEST(BrdgSurface, HandleRecordClearKeepsWordsTwoAndSeven) {
    // Words count from zero, so the kept values are 3 and 8. Distinct values in every position
    // would expose a word written to the wrong place.
    BrdgHandleRecord r = {1, 2, 3, 4, 5, 6, 7, 8};
    BrdgHandleRecord::Clear(&r);
    const BrdgHandleRecord expect = {0, 0, 3, 0, 0, 0, 0, 8};
    EXPECT_EQ(std::memcmp(&r, &expect, sizeof r), 0);
    const BrdgHandleRecord src = {11, 12, 13, 14, 15, 16, 17, 18};
    // Copy also leaves words 2 and 7 of the destination alone: they stay 3 and 8 instead of
    // becoming 13 and 18.
    BrdgHandleRecord::Copy(&r, &src);
    const BrdgHandleRecord copied = {11, 12, 3, 14, 15, 16, 17, 8};
    EXPECT_EQ(std::memcmp(&r, &copied, sizeof r), 0);
}

TEST(BrdgSurface, AllocationFailureLeavesOnlyThatPartMissing) {
    Board b;
    tb::KernelShimReset();
    const size_t live = tb::KernelLiveBlocks();
    // Init allocates the descriptor array, the main descriptor and the handle record in that
    // order, so failing allocation n removes exactly part n. Each check compares two conditions,
    // which also proves that the other two parts exist.
    for (unsigned n = 1; n <= 3; ++n) {
        tb::KernelFailAllocation(n);
        BrdgSurface s;
        BrdgSurface::Init(&s, 2);
        tb::KernelFailAllocation(0);
        EXPECT_EQ(s.m_poDescs == nullptr, n == 1);
        EXPECT_EQ(s.m_poMainDesc == nullptr, n == 2);
        EXPECT_EQ(s.m_poHandle == nullptr, n == 3);
        // Free has to accept a surface with one null part and still release the other two, or the
        // live count would drift.
        BrdgSurface::Free(&s);
        EXPECT_EQ(tb::KernelLiveBlocks(), live) << n;
    }
}

TEST(KernelTrace, TheTraceAndAllocationLoggerDoNothing) {
    Board b;
    tb::KernelLogClear();
    LogManager* m = LogManager::GetInstance();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(LogManager::GetInstance(), m);
    {
        // The entry lives in its own block so that its destructor has run before the indent is
        // checked.
        LogEntry e("Function", "MmAllocLogger.cpp");
        EXPECT_STREQ(e.GetMessage(), "\n");
        LogManager::EnterScope(&e);
        EXPECT_FALSE(m->IsTraced(&e));
    }
    EXPECT_EQ(m->GetIndent(), 0);
    MmAllocLogger* l = MmAllocLogger::GetInstance();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(MmAllocLogger::GetInstance(), l);
    int x = 0;
    l->Record(&x);
    // Recording leaves no trace: the count stays 0 and the pointer just recorded cannot be found.
    EXPECT_EQ(l->GetCount(), 0u);
    EXPECT_EQ(l->Find(&x), nullptr);
    l->Dump();
    l->Remove(&x);
    EXPECT_TRUE(tb::KernelLog().empty());
}

}  // namespace
