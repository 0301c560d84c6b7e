// The present-time scaled copy on a device of the simulated board: the
// claim escapes, the scratch surface made after the display description,
// the display query and its reply, and the copy of a presented surface
// into the scratch surface as the board executes it.
#include <cstring>

#include "WDDM/Blit/ScaledCopy.h"
#include "tests/builtin/DeviceFixture.h"

namespace {

using builtin_test::DeviceTest;

class ScaledCopyTest : public DeviceTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(Start(1));
        copy = device->GetScaledCopy();
        ASSERT_NE(copy, nullptr);
    }
    // A reply describing one display that mirrors source id, format code,
    // size, rectangles and rotation.
    void Describe(MINT32 source, MUINT32 code, MUINT32 w, MUINT32 h, Rect32 from, Rect32 to, MUINT32 rotation,
                  MUINT32 index = 1) {
        ScaledCopyDisplayReply r{};
        std::memcpy(r.aucId, ScaledCopy::kReplyId, 16);
        r.uiDescribed = 1;
        r.uiIndex = index;
        ScaledCopyDisplay& e = r.aoEntry[index < 2 ? index : 0];
        e.iSourceId = source;
        e.auiDesc[0] = (w & 0xFFFF) | code << 25;
        e.auiDesc[1] = h;
        e.oSource = from;
        e.oDestination = to;
        e.uiRotation = rotation;
        e.auiPassedB[4] = 0xABCD;
        services->reply.assign(reinterpret_cast<MUINT8*>(&r), reinterpret_cast<MUINT8*>(&r) + sizeof r);
    }
    // A presented 32 x 16 surface of display source 3 holding a pattern.
    RsSurface* Presented() {
        RsSurface* s = Surface(12, 32, 16);
        if (s == nullptr) return nullptr;
        s->Allocation()->m_auiCopied[0] = 3;
        RsLockRequest l{};
        if (s->Lock(&l) != 1) return nullptr;
        for (MUINT32 y = 0; y < 16; ++y)
            for (MUINT32 x = 0; x < 32; ++x)
                static_cast<MUINT32*>(l.pvData)[y * (l.uiPitch / 4) + x] = 0xFF000000u | y << 8 | x;
        s->Unlock(&l);
        return s;
    }
    ScaledCopy* copy = nullptr;
};

TEST_F(ScaledCopyTest, ClaimAndUnclaimThroughEscapes) {
    EXPECT_EQ(copy->Flags(), ScaledCopy::kEnabled);
    ASSERT_TRUE(copy->Refresh());
    EXPECT_EQ(copy->Flags(), ScaledCopy::kEnabled | ScaledCopy::kClaimed);
    EXPECT_EQ(copy->ClaimHandle(), 0x77u);
    ASSERT_EQ(services->escapes.size(), 1u);
    EXPECT_EQ(services->escapes[0], (std::vector<MUINT32>{4124, 12, 12, 0, 0, 0}));
    EXPECT_TRUE(copy->Claim()) << "claimed already: no escape";
    EXPECT_EQ(services->escapes.size(), 1u);
    copy->Unclaim();
    ASSERT_EQ(services->escapes.size(), 2u);
    EXPECT_EQ(services->escapes[1], (std::vector<MUINT32>{4125, 12, 12, 0, 0, 0x77}));
    EXPECT_EQ(copy->Flags() & ScaledCopy::kClaimed, 0u);
    copy->Unclaim();
    EXPECT_EQ(services->escapes.size(), 2u) << "without a handle nothing is sent";

    services->claimHandle = 0;
    EXPECT_FALSE(copy->Claim()) << "a handle of 0 is no claim";
    EXPECT_FALSE(copy->Refresh());

    ScaledCopy off(device, 0);
    EXPECT_FALSE(off.Refresh());
    EXPECT_EQ(off.Flags(), 0u);
}

TEST_F(ScaledCopyTest, ScratchFollowsTheDisplayFormat) {
    struct Row {
        MUINT32 code;
        bool made;
        MUINT32 format, bits;
    };
    const Row rows[] = {{78, true, 10, 16}, {102, true, 12, 32}, {77, false, 0, 0}, {0, false, 0, 0}};
    copy->SetFlags(ScaledCopy::kEnabled | ScaledCopy::kClaimed | ScaledCopy::kDescValid);
    for (const Row& r : rows) {
        copy->DisplayDesc()[0] = 40 | r.code << 25;
        copy->DisplayDesc()[1] = 24;
        EXPECT_EQ(copy->CreateScratch() != 0, r.made) << r.code;
        if (!r.made) {
            EXPECT_EQ(copy->Scratch(), nullptr) << r.code;
            continue;
        }
        ASSERT_NE(copy->Scratch(), nullptr);
        EXPECT_EQ(copy->Scratch()->GetFormat(), r.format);
        EXPECT_EQ(copy->Scratch()->GetBitsPerPixel(), r.bits);
        EXPECT_EQ(copy->Scratch()->GetWidth(), 40u);
        EXPECT_EQ(copy->Scratch()->GetHeight(), 24u);
        copy->ReleaseScratch();
    }
    copy->SetFlags(ScaledCopy::kEnabled | ScaledCopy::kDescValid);
    copy->DisplayDesc()[0] = 40 | 102u << 25;
    EXPECT_FALSE(copy->CreateScratch()) << "not claimed";
}

TEST_F(ScaledCopyTest, PresentsWithoutTheFlagOrWithABadReplyDoNothing) {
    RsSurface* s = Presented();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(copy->Refresh());
    EXPECT_TRUE(copy->Run(0, s));
    EXPECT_EQ(services->queries, 0u) << "flag bit 0 clear: no query";
    EXPECT_FALSE(copy->Run(1, nullptr));

    services->reply.assign(256, 0);  // no identifier
    EXPECT_TRUE(copy->Run(1, s));
    EXPECT_EQ(services->queries, 1u);
    EXPECT_EQ(copy->Flags(), ScaledCopy::kEnabled) << "claim and description dropped";
    EXPECT_TRUE(copy->Run(1, s));
    EXPECT_EQ(services->queries, 1u) << "no query until claimed again";

    // An entry index past the reply's entries is no display.
    ASSERT_TRUE(copy->Refresh());
    Describe(3, 102, 32, 16, {0, 0, 32, 16}, {0, 0, 32, 16}, 0, 7);
    EXPECT_TRUE(copy->Run(1, s));
    EXPECT_EQ(copy->Scratch(), nullptr);
}

TEST_F(ScaledCopyTest, CopiesTheMirroredSourceIntoTheScratch) {
    RsSurface* s = Presented();
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(copy->Refresh());
    // A source rectangle past the surface is cut to it; rotation 5 is none.
    Describe(3, 102, 32, 16, {0, 0, 40, 20}, {0, 0, 32, 16}, 5);
    ASSERT_TRUE(copy->Run(1, s));
    ASSERT_NE(copy->Scratch(), nullptr);
    EXPECT_EQ(copy->Display().oSource, (Rect32{0, 0, 32, 16}));
    EXPECT_EQ(copy->Display().uiTaken, 1u);
    EXPECT_EQ(copy->Display().auiPassedB[4], 0xABCDu) << "passed through";
    EXPECT_EQ(copy->LastSourceA(), 3);
    EXPECT_EQ(copy->LastSourceB(), 3);
    EXPECT_EQ(copy->LastRect(), (Rect32{0, 0, 32, 16}));
    EXPECT_EQ(copy->ClearCount(), 1u);
    ASSERT_TRUE(Finish());

    // The same destination again: cleared only while fewer than two clears.
    ASSERT_TRUE(copy->Run(1, s));
    EXPECT_EQ(copy->ClearCount(), 2u);
    ASSERT_TRUE(copy->Run(1, s));
    EXPECT_EQ(copy->ClearCount(), 2u);

    // A half turn into another place: the scratch stays, the rectangle is kept.
    Describe(3, 102, 32, 16, {0, 0, 32, 16}, {2, 2, 30, 14}, 2);
    ASSERT_TRUE(copy->Run(1, s));
    EXPECT_EQ(copy->LastRect(), (Rect32{2, 2, 30, 14}));
    EXPECT_EQ(copy->ClearCount(), 1u) << "a new destination clears and counts afresh";
    ASSERT_TRUE(Finish());

    // A surface of another display source is not copied.
    const RsSurface* before = copy->Scratch();
    s->Allocation()->m_auiCopied[0] = 4;
    const Rect32 last = copy->LastRect();
    Describe(3, 102, 32, 16, {0, 0, 32, 16}, {4, 4, 20, 12}, 0);
    ASSERT_TRUE(copy->Run(1, s));
    EXPECT_EQ(copy->LastRect(), last);
    EXPECT_EQ(copy->Scratch(), before);
}

}  // namespace
