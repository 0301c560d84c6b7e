// GL bring-up over a screen table and its teardown, the memory-write hooks,
// the refusals of bring-up and the context operations on a brought-up GL side.
#include <cstring>

#include "BringUpSupport.h"
#include "Common/ICD/GL/API/ExtensionRegistry.h"
#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "Common/ICD/OS/Vista/WGLPixelFormatMgr.h"
#include "Linux/lib/zel/ICDLinuxLib.h"
#include "testbed/gl/HeadlessCoreLink.h"

namespace {

using bringup::WithLedger;

class BringUp : public WithLedger {
protected:
    void SetUp() override {
        WithLedger::SetUp();
        std::memset(aoTable, 0, sizeof aoTable);
    }
    void TearDown() override {
        ICDShutdown();
        bringup::ForgetProcessGL();
        WithLedger::TearDown();
    }
    ZelScreenTableEntry aoTable[kZelTableScreens];
    WGLPixelFormatMgr& mgr = WGLPixelFormatMgr::Instance();
};

TEST_F(BringUp, AThirtyTwoBitScreenBringsUpFourFormats) {
    ASSERT_TRUE(ICDInitScreens(aoTable, 32, 1));
    EXPECT_TRUE(ICDIsBroughtUp());
    EXPECT_FALSE(ICDIsContextBound());
    EXPECT_EQ(ICDScreenTable(), aoTable);
    // The core device reported the monitor's capabilities: both accumulation variants.
    EXPECT_EQ(WGLICDLink::Instance().IncompleteMonitors(), 0u);
    EXPECT_EQ(mgr.FrameBufferBpp(), 32u);
    EXPECT_EQ(mgr.Count(), 4u);
    // A further screen needs the first one's depth and services object.
    EXPECT_TRUE(ICDInitScreens(aoTable, 32, 0));
    EXPECT_FALSE(ICDInitScreens(aoTable, 16, 0));
    ZelScreenTableEntry oOther[1] = {};
    oOther[0].poServices = reinterpret_cast<IServices*>(aoTable);  // another object (never used)
    EXPECT_FALSE(ICDInitScreens(oOther, 32, 0));
    EXPECT_EQ(mgr.Count(), 4u);

    // Teardown, then a bring-up at the other depth.
    ICDShutdown();
    EXPECT_FALSE(ICDIsBroughtUp());
    EXPECT_EQ(mgr.Size(), 0u);
    ASSERT_TRUE(ICDInitScreens(aoTable, 16, 0));
    EXPECT_EQ(mgr.FrameBufferBpp(), 16u);
    MINT32 v = 0;
    ASSERT_TRUE(mgr.GetAttribInt(1, wgl::GREEN_BITS_ARB, &v));
    EXPECT_EQ(v, 6);
}

TEST_F(BringUp, TheWriteHooksStoreAndCopyWordsAndAddresses) {
    ASSERT_TRUE(ICDInitScreens(aoTable, 32, 0));
    MUINT32 uiWord = 0;
    std::uintptr_t uiAddress = 0;
    int iTarget = 0;
    const auto uiWhere = reinterpret_cast<std::uintptr_t>(&iTarget);
    EXPECT_EQ(ZelWriteHook0(&uiAddress, uiWhere), &uiAddress);
    EXPECT_EQ(uiAddress, uiWhere);  // an address keeps its width
    EXPECT_EQ(ZelWriteHook3(&uiWord, 0x1234567890ull), &uiWord);
    EXPECT_EQ(uiWord, 0x34567890u);
    const MUINT32 uiSource = 0xCAFEF00D;
    for (ZelWriteHook pfn : {ZelWriteHook1, ZelWriteHook5, ZelWriteHook6}) {
        MUINT32 aui[2] = {0, 0x55};
        EXPECT_EQ(pfn(aui, reinterpret_cast<std::uintptr_t>(&uiSource)), aui);
        EXPECT_EQ(aui[0], uiSource);
        EXPECT_EQ(aui[1], 0x55u);  // one word only
    }
    for (ZelWriteHook pfn : {ZelWriteHook2, ZelWriteHook4}) {
        std::uintptr_t uiOut = 0;
        pfn(&uiOut, reinterpret_cast<std::uintptr_t>(&uiWhere));
        EXPECT_EQ(uiOut, uiWhere);
    }
}

TEST_F(BringUp, RefusalsLeaveNothingBehind) {
    const size_t uiBefore = ledger->live.size();
    struct Case {
        MUINT32 bpp, multi, count;
    };
    const Case aoCases[] = {{24, 0, 0}, {8, 0, 0}, {0, 0, 0}, {32, 1, 0}, {32, 1, 17}};
    for (const Case& c : aoCases) {
        aoTable[0].uiMultiScreen = c.multi;
        aoTable[0].uiScreenCount = c.count;
        EXPECT_FALSE(ICDInitScreens(aoTable, c.bpp, 0)) << c.bpp << " " << c.count;
        EXPECT_FALSE(ICDIsBroughtUp());
        EXPECT_EQ(ledger->live.size(), uiBefore);
    }
    EXPECT_FALSE(ICDInitScreens(nullptr, 32, 0));
    EXPECT_EQ(mgr.Size(), 0u);
}

TEST_F(BringUp, AnAllocationFailureAnywhereEndsBringUpAndLeaksNothing) {
    // A first bring-up makes what lives for the process (compiler tables,
    // the extension registry); the sweep measures against what is left after it.
    ASSERT_TRUE(ICDInitScreens(aoTable, 32, 0));
    ICDShutdown();
    const size_t uiBaseline = ledger->live.size();
    bool bSucceeded = false;
    for (long k = 0; k < 2000 && !bSucceeded; ++k) {
        ledger->failAt = k;
        const MBOOL bUp = ICDInitScreens(aoTable, 32, 0);
        const bool bHit = ledger->failAt < 0;  // the refused allocation was reached
        ledger->failAt = -1;
        if (bUp) {
            // A format whose record was refused is left out; the others count.
            EXPECT_GE(mgr.Count(), 1u) << k;
            EXPECT_LE(mgr.Count(), 4u) << k;
            // A value object that could not be made leaves its code out.
            MINT32 v = 0;
            if (mgr.GetAttribInt(1, wgl::NUMBER_PIXEL_FORMATS_ARB, &v)) {
                EXPECT_EQ(v, MINT32(mgr.Count())) << k;
            }
            ICDShutdown();
            bSucceeded = !bHit;
        } else {
            EXPECT_FALSE(ICDIsBroughtUp());
            EXPECT_EQ(mgr.Size(), 0u);
        }
        // What lives for the process (the thread keys' pool, the extension
        // registry's texts) may have been given up with the refusal: a whole
        // bring-up makes it again before the count.
        ASSERT_TRUE(ICDInitScreens(aoTable, 32, 0));
        ICDShutdown();
        EXPECT_EQ(ledger->live.size(), uiBaseline) << "refused allocation " << k;
    }
    EXPECT_TRUE(bSucceeded);
}

class Contexts : public BringUp {
protected:
    void SetUp() override {
        BringUp::SetUp();
        ASSERT_TRUE(ICDInitScreens(aoTable, 32, 0));
        WGLICDLink::Instance().SetDevice(&oDevice);
    }
    void TearDown() override {
        ICDMakeCurrent(nullptr, 0, 0);
        WGLICDLink::Instance().SetDevice(nullptr);
        BringUp::TearDown();
    }
    tb::HeadlessCoreLink oDevice;
};

TEST_F(Contexts, CreateForTheChosenFormatBindAndDelete) {
    const MINT32 aiDoubleAccum[] = {wgl::DOUBLE_BUFFER_ARB, 1, wgl::ACCUM_BITS_ARB, 64, 0};
    GLContext* poContext = ICDCreateContext(aiDoubleAccum);
    ASSERT_NE(poContext, nullptr);
    // Format 4, recorded zero-based.
    EXPECT_EQ(mgr.GetContextFormat(poContext), 3);
    EXPECT_FALSE(ICDIsContextBound());
    const MINT32 aiSingle[] = {wgl::DOUBLE_BUFFER_ARB, 0, wgl::ACCUM_BITS_ARB, 0, 0};
    GLContext* poSingle = ICDCreateContext(aiSingle);
    ASSERT_NE(poSingle, nullptr);
    EXPECT_EQ(mgr.GetContextFormat(poSingle), 0);

    ASSERT_TRUE(ICDMakeCurrent(poContext, 200, 150));
    EXPECT_TRUE(ICDIsContextBound());
    EXPECT_EQ(ThreadCurrentRecord()->context, poContext);
    // Binding the other one unbinds the first.
    ASSERT_TRUE(ICDMakeCurrent(poSingle, 10, 10));
    EXPECT_EQ(ThreadCurrentRecord()->context, poSingle);
    EXPECT_FALSE(poContext->m_oBinding.m_ucCurrent.load());
    // A null context leaves the thread without one.
    ASSERT_TRUE(ICDMakeCurrent(nullptr, 0, 0));
    EXPECT_NE(ThreadCurrentRecord()->context, poSingle);

    ICDDeleteContext(poContext);
    ICDDeleteContext(poSingle);
    EXPECT_EQ(mgr.GetContextFormat(poContext), -1);
}

TEST_F(Contexts, NoMatchingFormatMakesNoContext) {
    const size_t uiBefore = ledger->live.size();
    const MINT32 aiStereo[] = {wgl::STEREO_ARB, 1, 0};
    EXPECT_EQ(ICDCreateContext(aiStereo), nullptr);
    const MINT32 aiMissing[] = {wgl::SAMPLES_ARB, 1, 0};
    EXPECT_EQ(ICDCreateContext(aiMissing), nullptr);
    EXPECT_EQ(ICDCreateContextForFormat(5), nullptr);
    EXPECT_EQ(ICDCreateContextForFormat(0), nullptr);
    EXPECT_EQ(ledger->live.size(), uiBefore);
}

TEST_F(Contexts, ANegativeDrawableSizeIsAnInvalidValue) {
    const MINT32 aiDouble[] = {wgl::DOUBLE_BUFFER_ARB, 1, 0};
    GLContext* poContext = ICDCreateContext(aiDouble);
    ASSERT_NE(poContext, nullptr);
    ASSERT_TRUE(ICDMakeCurrent(poContext, 64, 32));
    ICDUpdateDrawableGeometry(poContext, -1, 32);
    EXPECT_EQ(poContext->m_oExec.m_oErrorRecord.Take(), 0x501u);
    ICDMakeCurrent(nullptr, 0, 0);
    ICDDeleteContext(poContext);
}

}  // namespace
