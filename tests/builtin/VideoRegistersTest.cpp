// The video-processing register image written into a context: register
// pairs in the engine's order, relocations for the addresses, the filter
// tables and the control word last.
#include <gtest/gtest.h>

#include <vector>

#include "WDDM/EngineContextGroup.h"
#include "WDDM/Video/VideoProcessRegisters.h"
#include "testbed/render/RenderStandIns.h"

namespace {

// Gives each test a fresh context on fake services. A test fills the image, calls Write, then uses
// Submit to flush the context and read back what the services recorded.
struct Image : ::testing::Test {
    tb::render::FakeServices services;
    EngineContextGroup group{1, 0};
    StreamWriterAux* context = nullptr;
    DmaTagRecord source, destination;
    VideoProcessRegisters image{};

    void SetUp() override {
        context = MNew<StreamWriterAux>();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // context that failed to initialise.
        ASSERT_TRUE(context->Init(&services, 0, 1, &group));
        // The two handles differ so that a test can tell which surface a relocation refers to.
        source.m_hAllocation = reinterpret_cast<MHANDLE>(uintptr_t(0x51));
        destination.m_hAllocation = reinterpret_cast<MHANDLE>(uintptr_t(0xD7));
        image.Reset();
    }
    // The pairs after the header, as submitted.
    std::vector<RegisterPair> Submit() {
        EXPECT_TRUE(context->FlushThroughGroup());
        std::vector<RegisterPair> out;
        // Calling back() on an empty vector is undefined, so a flush that recorded nothing returns
        // an empty list.
        if (services.raw.empty()) return out;
        const std::vector<std::uint32_t>& w = services.raw.back().words;
        // Three header words come before the first pair, and the i + 1 bound keeps a lone trailing
        // word from being read as a pair.
        for (size_t i = 3; i + 1 < w.size(); i += 2) out.push_back(RegisterPair{w[i], w[i + 1]});
        return out;
    }
};

TEST_F(Image, ResetValues) {
    image.uiControl = 7;
    image.auiFilter[0][0] = 0x123;
    image.Reset();
    EXPECT_EQ(image.uiControl, 0u);
    // 0x10000 is 1.0 with 16 fraction bits, so a reset image does not scale.
    EXPECT_EQ(image.uiScaleX, 0x10000u);
    EXPECT_EQ(image.uiScaleY, 0x10000u);
    EXPECT_EQ(image.auiFilter[0][0], 0x123u) << "the filter tables stay";
}

TEST_F(Image, OneInputOneDestination) {
    image.uiSourceSize = 0x001F003F;
    image.aoInput[0] = {0, SurfaceAddress::OfResource(&source, 0x100)};
    image.uiControl = 0x800F03C1u;
    ASSERT_TRUE(image.Write(context));
    const std::vector<RegisterPair> pairs = Submit();
    // The total is 333 pairs; 309 of them are the three filter tables at 103 pairs each.
    ASSERT_EQ(pairs.size(), 3 + 1 + 3 + 1 + 5 + 10 + 309 + 1u);
    EXPECT_EQ(pairs[0].uiRegister, 0x1504u);
    EXPECT_EQ(pairs[0].uiValue, 0x001F003Fu);
    EXPECT_EQ(pairs[3].uiRegister, 0x150Cu) << "the one input plane";
    EXPECT_EQ(pairs[6].uiRegister, 0x1538u) << "the destination even without an address";
    size_t histories = 0;
    for (const RegisterPair& p : pairs) histories += p.uiRegister == 0x1584 || p.uiRegister == 0x1588;
    EXPECT_EQ(histories, 0u);
    EXPECT_EQ(pairs.back().uiRegister, 0x1500u);
    EXPECT_EQ(pairs.back().uiValue, 0x800F03C1u);
    const auto& raw = services.raw.back();
    // The destination was not set in this test, yet it gets a relocation beside the one for the
    // input.
    ASSERT_EQ(raw.patches.size(), 2u);
    EXPECT_EQ(raw.patches[0].uiPatchType, 49u);
    EXPECT_EQ(raw.patches[0].uiAddend, 0x100u);
    // This is byte 40: a 12-byte header, three 8-byte pairs, and the register word of the fourth
    // pair.
    EXPECT_EQ(raw.patches[0].uiPatchOffset, 12u + 3 * 8 + 4) << "the value word of 0x150C";
    EXPECT_EQ(raw.allocations[raw.patches[0].uiAllocationIndex].hAllocation, source.m_hAllocation);
    EXPECT_EQ(raw.allocations[raw.patches[0].uiAllocationIndex].uiFlags, 0u) << "read only";
    EXPECT_EQ(raw.patches[1].uiPatchType, 58u);
    EXPECT_EQ(raw.allocations[raw.patches[1].uiAllocationIndex].uiFlags, 1u) << "written";
}

TEST_F(Image, HistoriesAndTheDeviceSurface) {
    image.oDestAddress = SurfaceAddress::OfResource(&destination, 0);
    image.oHistoryAAddress = SurfaceAddress::OfResource(&destination, 0x40);
    image.oHistoryBAddress = SurfaceAddress::OfResource(&destination, 0x80);
    image.oDeviceAddress = SurfaceAddress::OfResource(&source, 0);
    ASSERT_TRUE(image.Write(context));
    const std::vector<RegisterPair> pairs = Submit();
    const auto& raw = services.raw.back();
    // With no input plane the destination's relocation comes first, at index 0; the two histories
    // and the device surface follow.
    ASSERT_EQ(raw.patches.size(), 4u);
    EXPECT_EQ(raw.patches[1].uiPatchType, 59u);
    EXPECT_EQ(raw.patches[2].uiPatchType, 60u);
    EXPECT_EQ(raw.patches[3].uiPatchType, 64u);
    // The device surface's relocation shares a value word with the second history's, so its place
    // depends on being recorded after it.
    EXPECT_EQ(raw.patches[3].uiPatchOffset, raw.patches[2].uiPatchOffset) << "at the last recorded value word";
    size_t n1588 = 0;
    for (const RegisterPair& p : pairs) n1588 += p.uiRegister == 0x1588;
    EXPECT_EQ(n1588, 1u);
}

TEST_F(Image, InactiveContextKeepsOverwriting) {
    context->SetActive(false);
    ASSERT_TRUE(context->WriteRegister(0x1504, 1));
    ASSERT_TRUE(context->WriteRegister(0x1508, 2));
    // 12 bytes is the header alone: neither inactive write moved the position. The active write
    // below adds one 8-byte pair and makes it 20.
    EXPECT_EQ(context->BytesUsed(), 12u);
    context->SetActive(true);
    ASSERT_TRUE(context->WriteRegister(0x1530, 3));
    EXPECT_EQ(context->BytesUsed(), 20u);
}

}  // namespace
