// The video overlay and its chain of converted frames on a device of the
// simulated board: picture controls, colour keys, field alternation, the
// ring of shown surfaces, the services' overlay calls and the fallback to
// the surface's own blit.
#include "WDDM/Video/VideoOverlay.h"
#include "tests/builtin/DeviceFixture.h"

namespace {

using builtin_test::DeviceTest;

// Set starts from the neutral values, and each bit of uiValid lets one given field through, in
// declaration order: 0x1 | 0x8 takes the first (1) and fourth (4) and leaves the rest neutral. The
// mask itself is stored as given. The sixth given value is 0 against a neutral 1, so bit 0x20
// shows in the result too.
TEST(OverlayControls, AssignTakesGivenValuesAndNeutralOthers) {
    OverlayColorControls given{1, 2, 3, 4, 5, 0, 0};
    struct Row {
        MUINT32 valid;
        OverlayColorControls expected;
    };
    const Row rows[] = {
        {0, {750, 10000, 0, 10000, 100, 1, 0}},
        {0x1 | 0x8, {1, 10000, 0, 4, 100, 1, 0x9}},
        {0x3F, {1, 2, 3, 4, 5, 0, 0x3F}},
        {0x4 | 0x20, {750, 10000, 3, 10000, 100, 0, 0x24}},
    };
    for (const Row& r : rows) {
        given.uiValid = r.valid;
        // Every field is prefilled with a value that no row expects, so a field Set failed to
        // write would break the comparison.
        OverlayColorControls d{9, 9, 9, 9, 9, 9, 0xFF};
        OverlayColorControls::Set(&d, given);
        EXPECT_EQ(std::memcmp(&d, &r.expected, sizeof d), 0) << r.valid;
    }
    OverlayColorControls v{};
    // A non-zero mask beforehand proves that SetValues clears uiValid instead of leaving it alone.
    v.uiValid = 7;
    v.SetValues(1, 2, -3, 4, 5, 6);
    EXPECT_EQ(v.iHue, -3);
    EXPECT_EQ(v.uiValid, 0u);
}

TEST(OverlayKeys, ChooseTheFirstGivenKey) {
    ScaledCopyChainOp op;
    OverlayInfo i{};
    i.uiDestKeyLow = 0x10, i.uiDestKeyHigh = 0x20, i.uiSourceKeyLow = 0x30, i.uiSourceKeyHigh = 0x40;
    struct Row {
        MUINT32 flags;
        OverlayKeyState key;
    };
    // The destination key (type 2) wins over the source key (type 1). Flags 0x1 and 0x4 use the
    // low value for both ends, 0x2 and 0x8 the low to high range. Without a flag the type is 0 and
    // the range 0 to 0x3FFFFFFF.
    const Row rows[] = {
        {0x1 | 0x4, {2, 0x10, 0x10, -1, 100, 0}}, {0x2, {2, 0x10, 0x20, -1, 100, 0}},
        {0x4, {1, 0x30, 0x30, -1, 100, 0}},  // no surface: no format
        {0x8, {1, 0x30, 0x40, -1, 100, 0}},       {0, {0, 0, 0x3FFFFFFF, -1, 100, 0}},
    };
    for (const Row& r : rows) {
        i.uiFlags = r.flags;
        // A fresh default for each row keeps one row's key from leaking into the next.
        OverlayKeyState k = OverlayKeyState::Default();
        ASSERT_TRUE(op.GetColorKey(i, &k));
        EXPECT_EQ(std::memcmp(&k, &r.key, sizeof k), 0) << r.flags;
    }
}

class Overlay : public DeviceTest {
protected:
    void SetUp() override { ASSERT_TRUE(Start()); }
    // Returns a 64 x 32 surface whose 32-bit words tell their own position, or null if creating or
    // locking it fails. The word at x = 5, y = 3 is 0xFF000305.
    RsSurface* Video(MUINT32 format) {
        RsSurface* s = Surface(format, 64, 32);
        if (s == nullptr) return nullptr;
        RsLockRequest l{};
        if (s->Lock(&l) != 1) return nullptr;
        // uiPitch is in bytes, so a row has uiPitch / 4 words; the loop fills the whole pitch, not
        // just the visible width.
        for (MUINT32 y = 0; y < 32; ++y)
            for (MUINT32 x = 0; x < l.uiPitch / 4; ++x)
                static_cast<MUINT32*>(l.pvData)[y * (l.uiPitch / 4) + x] = 0xFF000000u | y << 8 | x;
        s->Unlock(&l);
        return s;
    }
    // Source and destination are both 64 x 32 (164 - 100 by 82 - 50), so the picture is moved but
    // not scaled.
    static OverlayInfo Info(RsSurface* s, MUINT32 flags = 0) {
        OverlayInfo i{};
        i.uiVideoSourceId = 2;
        i.poSurface = s;
        i.oSource = {0, 0, 64, 32};
        i.oDestination = {100, 50, 164, 82};
        i.uiFlags = flags;
        return i;
    }
    MUINT32 Pixel(RsSurface* s, MUINT32 x, MUINT32 y) {
        RsLockRequest l{};
        l.uiFlags = kLockReadOnly;
        if (s->Lock(&l) != 1) return 0xBAD;
        const MUINT32 v = static_cast<MUINT32*>(l.pvData)[y * (l.uiPitch / 4) + x];
        s->Unlock(&l);
        return v;
    }
};

TEST_F(Overlay, RingsOfTwoOrThreeOnly) {
    ScaledCopyChainOp op;
    ASSERT_TRUE(op.Create(device, Info(Video(12))));
    EXPECT_FALSE(op.CreateRing(16, 16, 0, 1));
    EXPECT_FALSE(op.CreateRing(16, 16, 0, 4));
    // The third argument ends up in the allocation's m_auiCopied[0]. The ring's format is 17
    // although the video was made with 12.
    ASSERT_TRUE(op.CreateRing(16, 16, 5, 3));
    EXPECT_EQ(op.RingIndex(), 3u) << "the count before the first frame";
    EXPECT_EQ(op.Ring(2)->GetFormat(), 17u);
    EXPECT_EQ(op.Ring(2)->Allocation()->m_auiCopied[0], 5u);
    EXPECT_TRUE(op.Destroy());
}

TEST_F(Overlay, UpdatesAndFlipsShowTheRingInTurn) {
    RsSurface* video = Video(12);
    ASSERT_NE(video, nullptr);
    ScaledCopyChainOp op;
    // Create also shows the first frame, so the services record a create and then an update.
    ASSERT_TRUE(op.Create(device, Info(video, OverlayInfo::kBob)));
    ASSERT_GE(services->overlay.size(), 2u);
    EXPECT_EQ(services->overlay[0].op, 'C');
    ASSERT_NE(op.Ring(0)->Allocation()->m_hAllocation, nullptr);
    EXPECT_EQ(services->overlay[0].allocation, op.Ring(0)->Allocation()->m_hAllocation)
        << "shown: the ring, not the video";
    const auto& u = services->overlay[1];
    EXPECT_EQ(u.op, 'U');
    EXPECT_EQ(u.allocation, op.Ring(0)->Allocation()->m_hAllocation) << "the first frame goes to ring surface 0";
    EXPECT_EQ(u.a.left, 0);
    EXPECT_EQ(u.a.right, 64) << "shown area: (0, 0, width, height)";
    EXPECT_EQ(u.a.bottom, 32);
    EXPECT_EQ(u.b.left, 100);
    // This is the no-key state of GetColorKey passed on as words; its -1 arrives as 0xFFFFFFFF.
    EXPECT_EQ(u.key, (std::vector<MUINT32>{0, 0, 0x3FFFFFFF, 0xFFFFFFFFu, 100, 0}));
    // Field content without a selection: the frames alternate their field.
    EXPECT_EQ(op.Info().uiFlags & OverlayInfo::kFieldSelection, OverlayInfo::kSecondField);
    EXPECT_EQ(op.LastField(), 1u);

    ASSERT_EQ(op.Flip(device, OverlayFlip{video, 0}), 0u);
    EXPECT_EQ(services->overlay.back().op, 'F');
    EXPECT_EQ(services->overlay.back().allocation, op.Ring(1)->Allocation()->m_hAllocation);
    EXPECT_EQ(op.Info().uiFlags & OverlayInfo::kFieldSelection, OverlayInfo::kFirstField);
    EXPECT_EQ(op.LastField(), 2u);
    // The new info again carries no field selection, yet the alternation goes on from the previous
    // frame, and the ring wraps from surface 1 to 0.
    ASSERT_EQ(op.Update(device, Info(video, OverlayInfo::kBob)), 0u);
    EXPECT_EQ(services->overlay.back().allocation, op.Ring(0)->Allocation()->m_hAllocation);
    EXPECT_EQ(op.Info().uiFlags & OverlayInfo::kFieldSelection, OverlayInfo::kSecondField);

    // A failing answer of the services is returned and nothing is stored.
    services->overlayResult = 9;
    EXPECT_EQ(op.Flip(device, OverlayFlip{video, 1}), 9u);
    // A successful flip would have moved this from 1 to 2, as the first one did.
    EXPECT_EQ(op.LastField(), 1u);
    // overlayResult is still 9 here; Destroy is expected to succeed and clear the handle all the
    // same.
    EXPECT_TRUE(op.Destroy());
    EXPECT_EQ(services->overlay.back().op, 'D');
    EXPECT_EQ(op.Handle(), nullptr);
}

TEST_F(Overlay, WithoutTheVideoBlitTheSurfaceBlitConverts) {
    RsSurface* video = Video(17);
    ASSERT_NE(video, nullptr);
    ScaledCopyChainOp op;
    // The blit has to be replaced before Create for its refusal to be seen.
    op.SetBlit(MNew<NullVideoProcessBlit>());
    // Create refuses a blit that cannot start.
    EXPECT_FALSE(op.Create(device, Info(video)));

    ScaledCopyChainOp chain;
    ASSERT_TRUE(chain.Create(device, Info(video)));
    // Replaced only after Create has succeeded, so the next frame is the first to meet a blit that
    // cannot convert.
    chain.SetBlit(MNew<NullVideoProcessBlit>());
    ASSERT_EQ(chain.Flip(device, OverlayFlip{video, 0}), 0u) << "the surface blit takes over";
    // Create's own frame took surface 0, so the flip lands on 1 and the mirrored update below
    // wraps to 0.
    EXPECT_EQ(chain.RingIndex(), 1u);
    EXPECT_EQ(services->overlay.back().op, 'F');
    EXPECT_EQ(services->overlay.back().allocation, chain.Ring(1)->Allocation()->m_hAllocation);
    ASSERT_EQ(chain.Update(device, Info(video, OverlayInfo::kMirrorLeftRight | OverlayInfo::kMirrorUpDown)), 0u);
    EXPECT_EQ(chain.RingIndex(), 0u);
    EXPECT_TRUE(chain.Destroy());
}

}  // namespace
