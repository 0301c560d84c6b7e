// The start-up picture: read by libXpm as the outside reference, painted on a
// head of the simulated board, and on plain memory heads at every depth and
// rotation with guard bands around them.
#include "testbed/xboard/XdrvRig.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "Linux/xdrv/sorvane_logo.h"
#include "Linux/xdrv/sorvane_zel.h"
#include "xzel/XpmReader.h"

namespace {

using Parsed = zt::XpmPicture;
// Both variants are read with the same rows and height and differ just in the colour lines handed
// in, so a difference between two parsed pictures comes from the palette.
Parsed ParseWithXpm(const char* const* colours) {
    return zt::ReadXpm(colours, kSorvaneLogoColours, kSorvaneLogoRows, kSorvaneLogoHeight);
}

TEST(Logo, LibXpmReadsBothVariantsAsTheSamePictureInTheirColours) {
    const Parsed blue = ParseWithXpm(kSorvaneLogoBlue);
    const Parsed purple = ParseWithXpm(kSorvaneLogoPurple);
    for (const Parsed* p : {&blue, &purple}) {
        EXPECT_EQ(p->width, 440u);
        EXPECT_EQ(p->height, 127u);
        EXPECT_EQ(p->colours, 17u);
        // Stops the test on a wrong size, because the loops below index pixels directly; 440 * 127
        // is 55880 entries.
        ASSERT_EQ(p->pixels.size(), 440u * 127u);
    }
    EXPECT_EQ(blue.pixels[0], 0x0C2D83u);
    EXPECT_EQ(purple.pixels[0], 0x660C84u);
    // Same rows: a pixel is white in one exactly where it is in the other.
    for (size_t i = 0; i < blue.pixels.size(); ++i)
        ASSERT_EQ(blue.pixels[i] == 0xFFFFFF, purple.pixels[i] == 0xFFFFFF) << i;
}

// A memory head with a guard band of `guard` pixels on every side.
struct MemoryHead {
    // Sizes are in pixels and bytes is the size of one pixel, so one struct serves 8, 16 and 32
    // bit surfaces.
    MemoryHead(int w, int h, int bytes, int guard = 8) : w(w), h(h), bytes(bytes), guard(guard) {
        // The pitch counts pixels, not bytes, and includes both side guards: a 640 wide head with
        // guard 8 has a pitch of 656.
        pitch = static_cast<MUINT32>(w + 2 * guard);
        // Guard and head start with the same 0xA5 fill, so a byte that still reads 0xA5 counts as
        // unpainted.
        mem.assign(static_cast<size_t>(pitch) * (h + 2 * guard) * bytes, 0xA5);
    }
    LogoTarget Target(int modeW, int modeH, MUINT32 rotation = RR_Rotate_0) {
        // The base address is that of head pixel (0, 0), past the upper guard rows and the left
        // guard. It points into mem, so the head has to outlive the target.
        return {&mem[(static_cast<size_t>(guard) * pitch + guard) * bytes], pitch, w, h, modeW, modeH, rotation};
    }
    std::uint32_t At(int x, int y) const {
        // Cleared first because memcpy fills just 1 or 2 of the 4 bytes at the lower depths; on a
        // little-endian machine these are the low ones.
        std::uint32_t v = 0;
        std::memcpy(&v, &mem[(static_cast<size_t>(y + guard) * pitch + x + guard) * bytes], static_cast<size_t>(bytes));
        return v;
    }
    bool GuardIntact() const {
        // Negative coordinates reach the guard, so this walks the whole allocation and skips the
        // head itself.
        for (int y = -guard; y < h + guard; ++y)
            for (int x = -guard; x < w + guard; ++x) {
                if (x >= 0 && y >= 0 && x < w && y < h) continue;
                const size_t o = (static_cast<size_t>(y + guard) * pitch + x + guard) * bytes;
                for (int b = 0; b < bytes; ++b)
                    if (mem[o + b] != 0xA5) return false;
            }
        return true;
    }
    int w, h, bytes, guard;
    MUINT32 pitch;
    std::vector<std::uint8_t> mem;
};

TEST(Logo, PixelValuesByDepth) {
    // Background #0C2D83 and white in the blue variant; index 2 is '+' (white).
    struct Row {
        int depth, bytes;
        // Expected values follow from the channels 0C, 2D, 83. Depth 16 keeps 5, 6 and 5 bits: 1
        // << 11 | 0x0B << 5 | 0x10 = 0x0970. Depth 30 shifts each channel left by 2 into 10 bits:
        // 0x30 << 20 | 0xB4 << 10 | 0x20C = 0x0302D20C. Depth 8 stores the palette index.
        std::uint32_t background, white;
    } rows[] = {
        {8, 1, 0, 2},
        {16, 2, 0x0970, 0xFFFF},
        {24, 4, 0x0C2D83, 0xFFFFFF},
        {30, 4, 0x0302D20C, 0x3FCFF3FC},
    };
    const Parsed blue = ParseWithXpm(kSorvaneLogoBlue);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.depth);
        MemoryHead head(640, 480, row.bytes);
        ASSERT_TRUE(SorvaneLogoPaint(kSorvaneLogoBlue, row.depth, head.Target(640, 480)));
        EXPECT_TRUE(head.GuardIntact());
        // Both corners lie outside the picture, which shows that the rest of the head is filled
        // with the background colour too.
        EXPECT_EQ(head.At(0, 0), row.background);
        EXPECT_EQ(head.At(639, 479), row.background);
        // The picture's top-left corner is at ((640 - 440) / 2, (480 - 127) / 2) = (100, 176).
        for (int r = 0; r < 127; ++r)
            for (int c = 0; c < 440; ++c) {
                const std::uint32_t colour = blue.pixels[static_cast<size_t>(r) * 440 + c];
                // White and background are compared because the table gives their value at each
                // depth; pixels of other colours are passed over.
                if (colour == 0xFFFFFF) {
                    ASSERT_EQ(head.At(100 + c, 176 + r), row.white) << c << "," << r;
                } else if (colour == 0x0C2D83) {
                    ASSERT_EQ(head.At(100 + c, 176 + r), row.background) << c << "," << r;
                }
            }
    }
    // Depth 15 paints nothing.
    MemoryHead head(64, 64, 2, 0);
    // The call still answers true at this depth, so the untouched fill below is what shows that
    // nothing was painted.
    ASSERT_TRUE(SorvaneLogoPaint(kSorvaneLogoBlue, 15, head.Target(64, 64)));
    EXPECT_EQ(head.At(0, 0), 0xA5A5u);
}

TEST(Logo, RotationsAndSmallHeadsStayInsideTheirSurface) {
    const Parsed blue = ParseWithXpm(kSorvaneLogoBlue);
    struct Row {
        MUINT32 rotation;
        int w, h;
    } rows[] = {{RR_Rotate_0, 1024, 768},   {RR_Rotate_180, 1024, 768}, {RR_Rotate_90, 1024, 768},
                {RR_Rotate_270, 1024, 768}, {RR_Rotate_0, 300, 100},    {RR_Rotate_90, 300, 100},
                {RR_Rotate_270, 100, 300},  {RR_Rotate_180, 439, 126}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "rotation " << row.rotation << " " << row.w << "x" << row.h);
        // The mode equals the head here. 300 x 100 and 439 x 126 are smaller than the 440 x 127
        // picture, so an unclipped paint would run into the guard.
        MemoryHead head(row.w, row.h, 4);
        ASSERT_TRUE(SorvaneLogoPaint(kSorvaneLogoBlue, 24, head.Target(row.w, row.h, row.rotation)));
        EXPECT_TRUE(head.GuardIntact());
    }
    // Where picture pixel (c, r) lands, by rotation, on a 1024 x 768 head.
    auto landing = [&](MUINT32 rotation, int c, int r) {
        // A new head for each call keeps an earlier rotation's pixels out of the answer.
        MemoryHead head(1024, 768, 4);
        SorvaneLogoPaint(kSorvaneLogoBlue, 24, head.Target(1024, 768, rotation));
        switch (rotation) {
        // The upright picture starts at ((1024 - 440) / 2, (768 - 127) / 2) = (292, 320). Turned
        // by 180 degrees both axes run backwards, so picture pixel (0, 0) lands at (731, 446).
        case RR_Rotate_180: return head.At(292 + 439 - c, 320 + 126 - r);
        // Rows become columns running leftwards: pixel (0, 0) lands at (575, 164), and row 126 at
        // x 449.
        case RR_Rotate_270: return head.At((1024 + 127) / 2 - r, (768 - 440) / 2 + c);
        default: return head.At(292 + c, 320 + r);
        }
    };
    // A white pixel of the picture and a background one.
    int wc = -1, wr = -1;
    // The search ends at the first white pixel; index 441 would be column 1 of row 1.
    for (int i = 0; i < 440 * 127 && wc < 0; ++i)
        if (blue.pixels[i] == 0xFFFFFF) wc = i % 440, wr = i / 440;
    ASSERT_GE(wc, 0);
    // List just rotations that landing has a formula for, since another value would take its
    // unrotated default.
    for (MUINT32 rotation : {RR_Rotate_0, RR_Rotate_180, RR_Rotate_270}) {
        EXPECT_EQ(landing(rotation, wc, wr), 0xFFFFFFu) << rotation;
        EXPECT_EQ(landing(rotation, 0, 0), 0x0C2D83u) << rotation;
    }
}

TEST(Logo, AHeadWithoutAModeIsLeftUntouched) {
    MemoryHead head(64, 64, 4, 0);
    // One zero dimension is enough to paint nothing, and the call still reports success; each
    // dimension gets its turn.
    ASSERT_TRUE(SorvaneLogoPaint(kSorvaneLogoBlue, 24, head.Target(0, 768)));
    ASSERT_TRUE(SorvaneLogoPaint(kSorvaneLogoBlue, 24, head.Target(1024, 0)));
    EXPECT_EQ(head.At(0, 0), 0xA5A5A5A5u);
    EXPECT_EQ(head.At(63, 63), 0xA5A5A5A5u);
}

unsigned g_pauses = 0, g_pausedSeconds = 0;
// Takes the place of the sleep function, so the test counts pauses and adds up their seconds
// without waiting.
void CountPause(MUINT32 seconds) {
    ++g_pauses;
    g_pausedSeconds += seconds;
}

TEST(Logo, TheScreensHeadShowsThePictureAtItsCentre) {
    xt::Rig r;
    ZELResetProcessState();
    r.board.Plug(0, true);
    r.board.Plug(1, false);
    ASSERT_TRUE(r.Up());
    ScrnInfoPtr scrn = r.server.Scrn(0);
    xf86CrtcPtr crtc = r.server.Output(0, "mon0")->crtc;
    // Ends the test here because the next lines read through crtc.
    ASSERT_NE(crtc, nullptr);
    ASSERT_EQ(crtc->mode.HDisplay, 1024);
    ASSERT_EQ(crtc->mode.VDisplay, 768);
    ASSERT_EQ(scrn->depth, 24);
    // The direct requester: the purple variant, read back from board memory.
    const Parsed purple = ParseWithXpm(kSorvaneLogoPurple);
    const auto* fb = static_cast<const std::uint32_t*>(r.Priv()->pvDesktopMap);
    const size_t pitch = static_cast<size_t>(scrn->displayWidth);
    // Coordinates are relative to the head, so the CRTC's origin is added. The mask drops the top
    // byte of the 32 bit pixel, which is no part of the depth 24 colour.
    auto at = [&](int x, int y) { return fb[(crtc->y + y) * pitch + crtc->x + x] & 0xFFFFFF; };
    // Unlike the memory heads, each picture pixel is compared here in its own colour.
    for (int row = 0; row < 127; ++row)
        for (int c = 0; c < 440; ++c)
            ASSERT_EQ(at(292 + c, 320 + row), purple.pixels[static_cast<size_t>(row) * 440 + c]) << c << "," << row;
    EXPECT_EQ(at(0, 0), 0x660C84u);
    EXPECT_EQ(at(1023, 767), 0x660C84u);
    // Column 291 is the last one left of the picture, so a picture drawn one pixel too far left
    // would show here if its edge is not background.
    EXPECT_EQ(at(291, 320), 0x660C84u);
}

TEST(Logo, OnlyTheLastScreenPauses) {
    xt::Rig r(tb::SimXBoardOptions(), xt::Rig::TwoScreenConfig());
    ZELResetProcessState();
    ASSERT_TRUE(r.PreInitTwoScreens());
    // The sleep function is a process-wide pointer; it is kept here and put back at the end for
    // later tests.
    void (*saved)(MUINT32) = g_pfnSorvaneLogoSleep;
    g_pfnSorvaneLogoSleep = CountPause;
    g_pauses = g_pausedSeconds = 0;
    // Screen 0 is not the last of the two, so its start-up must go through without a pause; screen
    // 1 then makes the single pause of 2 seconds.
    ASSERT_TRUE(r.server.ScreenInit(0));
    EXPECT_EQ(g_pauses, 0u);
    ASSERT_TRUE(r.server.ScreenInit(1));
    EXPECT_EQ(g_pauses, 1u);
    EXPECT_EQ(g_pausedSeconds, 2u);
    g_pfnSorvaneLogoSleep = saved;
}

}  // namespace
