// GLCoreLink on the simulated board through LinuxServices, with either
// requester: the device comes up, the escapes' operations create a planar
// surface, a mipmapped texture, buffers and a DMA buffer, write and lock
// them, read a rectangle back in both pixel orders, copy with clipping, and
// a released render target stays bound nowhere.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <pixman.h>

#include "Common/ICD/OS/Vista/WGLLinkDevice.h"
#include "Common/ICD/OS/Vista/Win32Calls.h"
#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "Common/ICD/OS/WDDM/GLDrawPasses.h"
#include "Common/ICD/OS/WDDM/GLEscapes.h"
#include "Common/ICD/OS/WDDM/GLResources.h"
#include "WDDM/Blit/ColorConverter.h"
#include "WDDM/Draw/RsDrawEngine.h"
#include "WDDM/Resources/RsTexture.h"
#include "shader/codegen/TextureUnits.h"
#include "shader/pipeline/PipelineShaderState.h"
#include "tests/gl_link/LinkRoad.h"

namespace {

using rsroad::Mode;
using rsroad::Road;
using namespace GlResourceDesc;

constexpr MUINT32 kPlanar = 1, kTexture = 2, kTarget = 3;

class GlDeviceTest : public gl_link_test::LinkRoad {
protected:
    void Finish() override {
        if (link != nullptr) {
            link->ReleaseSurfaceResource(kPlanar);
            link->ReleaseSurfaceResource(kTexture);
            link->ReleaseSurfaceResource(kTarget);
            link->ReleaseBuffer(7);
            link->ReleaseDmaBuffer(9);
        }
        EndLink();
    }
    void Start() {
        StartLink();
        if (HasFatalFailure()) return;
        ASSERT_EQ(link->CurrentContext(), &context);
        ASSERT_NE(link->DrawEngine(), nullptr);
    }
    // A 64x64 planar surface of FormatID 12.
    MUINT32 CreatePlanar(MUINT32 handle, MUINT32 w = 64, MUINT32 h = 64) {
        const MUINT32 words[8] = {kFlagPlanar, 0, 0, 21, w, h, 0, 0};
        return link->CreateSurfaceResource(words, handle);
    }
    void Fill(MUINT32 handle, MUINT32 w, MUINT32 h) {
        GlLockResult r{};
        ASSERT_EQ(link->LockSurface(handle, 0, 0, nullptr, 1, &r), kGlStatusOk);
        for (MUINT32 y = 0; y < h; ++y)
            for (MUINT32 x = 0; x < w; ++x) {
                const MUINT32 v = 0x11000000u | y << 12 | x;
                std::memcpy(static_cast<MUINT8*>(r.pvData) + y * r.uiRowPitch + 4 * x, &v, 4);
            }
        ASSERT_EQ(link->UnlockSurface(handle, 0, 0), kGlStatusOk);
    }
    // The w x h 32-bit pixels of a surface's level 0 as its lock gives them,
    // row by row; zeros when the lock fails.
    std::vector<MUINT32> ReadPixels(MUINT32 handle, MUINT32 w, MUINT32 h) {
        std::vector<MUINT32> v(w * h);
        GlLockResult r{};
        EXPECT_EQ(link->LockSurface(handle, 0, 0, nullptr, 0, &r), kGlStatusOk);
        if (r.pvData == nullptr) return v;
        for (MUINT32 y = 0; y < h; ++y)
            std::memcpy(&v[y * w], static_cast<MUINT8*>(r.pvData) + y * r.uiRowPitch, 4 * w);
        EXPECT_EQ(link->UnlockSurface(handle, 0, 0), kGlStatusOk);
        return v;
    }

    MUINT32 RunEscapeAlloc(MUINT32 handle, const void* data, MUINT32 size) {
        CQelOglEscBufferAlloc alloc;
        alloc.uiSize = size;
        alloc.pvData = data;
        alloc.uiUsage = 1;
        alloc.uiHandle = handle;
        return RunEscape(*link, alloc);
    }
};

TEST_P(GlDeviceTest, ResourcesOfTheEscapes) {
    Start();
    ASSERT_EQ(CreatePlanar(kPlanar), kGlStatusOk);
    RsDrawObject* planar = link->FindSurfaceByHandle(kPlanar);
    ASSERT_NE(planar, nullptr);
    ASSERT_NE(planar->Planar(), nullptr);
    EXPECT_EQ(planar->Planar()->GetSubSurface(0)->GetFormat(), 12u);

    const MUINT32 tex[8] = {kFlagMipmapped, 0, 2, 21, 64, 64, 1, 6};
    ASSERT_EQ(link->CreateSurfaceResource(tex, kTexture), kGlStatusOk);
    RsTexture* t = link->FindSurfaceByHandle(kTexture)->Texture();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->SubresourceCount(), 7u);
    GlLockResult lr{};
    EXPECT_EQ(link->LockSurface(kTexture, 3, 0, nullptr, 1, &lr), kGlStatusOk);
    EXPECT_NE(lr.pvData, nullptr);
    // A texture image is locked whole: with a rectangle the answer is still
    // the level's first texel, where its caller's offsets start.
    const MINT32 rect[4] = {2, 3, 6, 7};
    GlLockResult boxed{};
    EXPECT_EQ(link->LockSurface(kTexture, 3, 0, rect, 1, &boxed), kGlStatusOk);
    EXPECT_EQ(boxed.pvData, lr.pvData);
    EXPECT_EQ(boxed.uiRowPitch, lr.uiRowPitch);
    EXPECT_EQ(link->UnlockSurface(kTexture, 3, 0), kGlStatusOk);
    EXPECT_EQ(link->UnlockSurface(kTexture, 3, 0), kGlStatusOk);
    EXPECT_EQ(link->LockSurface(99, 0, 0, nullptr, 1, &lr), kGlStatusNoSurface);

    // A buffer object with its data, then a write into it; a DMA buffer.
    std::vector<MUINT8> data(256);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<MUINT8>(i);
    ASSERT_EQ(link->AllocBuffer(256, data.data(), 1, 7), kGlStatusOk);
    const MUINT8 patch[16] = {0xAA, 0xBB, 0xCC, 0xDD, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(link->WriteResource(7, 16, patch, 0, 8), kGlStatusOk);
    EXPECT_EQ(link->WriteResource(7, 16, patch, 0, 248), kGlStatusLockFailed) << "past the end";
    EXPECT_EQ(link->WriteResource(7, 16, patch, 0, 0xFFFFFFF8u), kGlStatusLockFailed) << "no 32-bit wrap";
    RsDrawObject* b = link->FindBufferByHandle(7);
    ASSERT_NE(b, nullptr);
    RsDrawLock l{kLockReadOnly, 0, 256, nullptr, 0};
    ASSERT_EQ(b->Lock(&l), 1u);
    const MUINT8* p = static_cast<const MUINT8*>(l.pvData);
    EXPECT_EQ(p[7], 7);
    EXPECT_EQ(std::memcmp(p + 8, patch, 16), 0);
    EXPECT_EQ(p[24], 24);
    b->Unlock();
    MUINT32 address = 0, size = 0;
    ASSERT_EQ(link->AllocDmaBuffer(4096, 1, 9, &address, &size), kGlStatusOk);
    EXPECT_NE(address, 0u);
    EXPECT_EQ(size, 4096u);
    EXPECT_EQ(link->WriteResource(9, 16, patch, 0, 0), kGlStatusFailed) << "a DMA buffer is not a buffer object";
    EXPECT_NE(link->FindResourceByHandle(9), nullptr);
    EXPECT_EQ(link->ReleaseDmaBuffer(9), kGlStatusOk);
    EXPECT_EQ(link->ReleaseDmaBuffer(9), kGlStatusFailed);
    EXPECT_EQ(link->ReleaseBuffer(7), kGlStatusOk);
    EXPECT_EQ(link->ReleaseSurfaceResource(kTexture), kGlStatusOk);
    EXPECT_EQ(link->ReleaseSurfaceResource(kTexture), kGlStatusReleaseFailed);
}

// A cube texture's faces hold their levels one after another: face 2,
// level 1 of a three-level cube is sub-resource 7 (2 x 3 + 1). What the lock
// escape writes there is what the texture's own sub-resource 7 holds, and
// no neighbouring face or level.
TEST_P(GlDeviceTest, ACubeFaceLevelLocksItsOwnSubresource) {
    Start();
    const MUINT32 cube[8] = {kFlagMipmapped, 0, 4, 21, 8, 8, 0, 2};
    ASSERT_EQ(link->CreateSurfaceResource(cube, kTexture), kGlStatusOk);
    RsTexture* t = link->FindSurfaceByHandle(kTexture)->Texture();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->SubresourceCount(), 18u) << "six faces of three levels";
    GlLockResult r{};
    ASSERT_EQ(link->LockSurface(kTexture, 1, 2, nullptr, 1, &r), kGlStatusOk);
    ASSERT_NE(r.pvData, nullptr);
    const MUINT32 marker = 0x5A6B7C8Du;
    for (MUINT32 y = 0; y < 4; ++y)
        for (MUINT32 x = 0; x < 4; ++x)
            std::memcpy(static_cast<MUINT8*>(r.pvData) + y * r.uiRowPitch + 4 * x, &marker, 4);
    ASSERT_EQ(link->UnlockSurface(kTexture, 1, 2), kGlStatusOk);
    for (MUINT32 sub : {6u, 7u, 8u, 10u}) {
        RsTextureLockRequest q{};
        q.uiFlags = kLockReadOnly;
        q.uiSubresource = sub;
        ASSERT_EQ(t->Lock(&q), 1u) << sub;
        MUINT32 first = 0, last = 0;
        std::memcpy(&first, q.pvData, 4);
        if (sub == 7) std::memcpy(&last, static_cast<const MUINT8*>(q.pvData) + 3 * q.uiRowPitch + 12, 4);
        t->Unlock(&q);
        if (sub == 7) {
            EXPECT_EQ(first, marker);
            EXPECT_EQ(last, marker) << "the whole 4 x 4 level";
        } else {
            EXPECT_NE(first, marker) << sub;
        }
    }
}

TEST_P(GlDeviceTest, ReadBackInBothPixelOrders) {
    Start();
    ASSERT_EQ(CreatePlanar(kPlanar, 16, 8), kGlStatusOk);
    Fill(kPlanar, 16, 8);
    MUINT32 out[2 * 4] = {};
    GlReadRequest q{kPlanar, out, 4, {0, 3, 0}, 0x1908, 2, 5, 4, 7, 1};
    ASSERT_EQ(link->ReadSurfacePixels(q), kGlStatusOk);
    // FormatID 12 read as RGBA: red and blue exchanged; flipped: row 6 first.
    auto swapped = [](MUINT32 v) { return (v & 0xFF00FF00u) | (v >> 16 & 0xFF) | (v & 0xFF) << 16; };
    const MUINT32 p62 = 0x11000000u | 6 << 12 | 2, p63 = 0x11000000u | 6 << 12 | 3;
    const MUINT32 p52 = 0x11000000u | 5 << 12 | 2;
    EXPECT_EQ(out[0], swapped(p62));
    EXPECT_EQ(out[1], swapped(p63));
    EXPECT_EQ(out[4], swapped(p52)) << "the next destination row is 4 pixels on";
    q.uiGlFormat = 0x80E1;  // BGRA: bytes unchanged
    ASSERT_EQ(link->ReadSurfacePixels(q), kGlStatusOk);
    EXPECT_EQ(out[0], p62);
    q.bFlip = 0;  // unflipped: first row is height - bottom = 1
    ASSERT_EQ(link->ReadSurfacePixels(q), kGlStatusOk);
    EXPECT_EQ(out[0], 0x11000000u | 1 << 12 | 2);
    EXPECT_EQ(out[4], 0x11000000u | 2 << 12 | 2);
    // Refusals: another mode, another GL format, a rectangle outside, short rows.
    GlReadRequest bad = q;
    bad.auiMode[1] = 2;
    EXPECT_EQ(link->ReadSurfacePixels(bad), kGlStatusReadRefused);
    bad = q;
    bad.uiGlFormat = 0x1907;
    EXPECT_EQ(link->ReadSurfacePixels(bad), kGlStatusReadRefused);
    bad = q;
    bad.iBottom = 9;
    EXPECT_EQ(link->ReadSurfacePixels(bad), kGlStatusReadRefused);
    bad = q;
    bad.uiDestinationRowPixels = 1;
    EXPECT_EQ(link->ReadSurfacePixels(bad), kGlStatusReadRefused);
}

// Rows wide enough for the sixteen- and thirty-two-byte steps and a tail
// (77 pixels from column 1, into rows of 80): every pixel has red and blue
// exchanged, and the pixels past each row's end are left alone.
TEST_P(GlDeviceTest, ReadBackOfWideRowsExchangesRedAndBlueInEveryPixel) {
    Start();
    constexpr MUINT32 kW = 96, kH = 5, kRow = 80, kLeft = 1, kRight = 78, kTop = 1, kBottom = 4;
    ASSERT_EQ(CreatePlanar(kPlanar, kW, kH), kGlStatusOk);
    Fill(kPlanar, kW, kH);
    std::vector<MUINT32> out(kRow * 3, 0xDEADBEEFu);
    const GlReadRequest q{kPlanar, out.data(), kRow, {0, 3, 0}, 0x1908, kLeft, kTop, kRight, kBottom, 1};
    ASSERT_EQ(link->ReadSurfacePixels(q), kGlStatusOk);
    for (MUINT32 r = 0; r < 3; ++r) {
        // Flipped: the first destination row is the rectangle's last row.
        const MUINT32 y = kBottom - 1 - r;
        for (MUINT32 i = 0; i < kRow; ++i) {
            const MUINT32 x = kLeft + i;
            const MUINT32 v = 0x11000000u | y << 12 | x;
            const MUINT32 want =
                i < kRight - kLeft ? (v & 0xFF00FF00u) | (v >> 16 & 0xFF) | (v & 0xFF) << 16 : 0xDEADBEEFu;
            ASSERT_EQ(out[r * kRow + i], want) << "row " << r << " pixel " << i;
        }
    }
}

// The copy escape with flag bit 1 fills the destination's box with the value
// after c (GLSurface::FillBox's form): a whole-surface fill, then a box cut
// to the surface; the pixels outside the box keep the first value; a missing
// surface answers 1.
TEST_P(GlDeviceTest, TheFillFormOfTheCopyFillsTheBoxOnly) {
    Start();
    const MUINT32 words[8] = {0, 0, 2, 21, 16, 8, 1, 0};  // a texture of one level
    ASSERT_EQ(link->CreateSurfaceResource(words, kTexture), kGlStatusOk);
    constexpr MUINT32 kFirst = 0xFF102030u, kValue = 0xFF20C040u;
    auto fill = [&](MUINT32 handle, const MINT32(&box)[6], MUINT32 value) {
        CQelOglEscCopySurface e;
        e.uiFlags = 2;
        e.uiDestination = handle;
        std::memcpy(e.aiSourceBox, box, sizeof box);
        std::memcpy(e.aiDestinationBox, box, sizeof box);
        e.uiValue = value;
        return RunEscape(*link, e);
    };
    ASSERT_EQ(fill(kTexture, {0, 0, 0, 16, 8, 1}, kFirst), kGlStatusOk);
    ASSERT_EQ(fill(kTexture, {3, 2, 0, 40, 5, 1}, kValue), kGlStatusOk);  // right edge past the surface's 16
    const MUINT64 tag = link->GetMainWriter()->GetNextTag();
    ASSERT_EQ(link->Submit(link->CurrentContext()), 1u);
    ASSERT_TRUE(RunUntil([&] { return !services->IsTagPending(MUINT32(tag), MUINT32(tag >> 32), ~0u); }));
    EXPECT_EQ(fill(99, {0, 0, 0, 1, 1, 1}, kValue), kGlStatusFailed);
    // The pixels as a CPU lock reads them right after the engine wrote them.
    GlLockResult r{};
    ASSERT_EQ(link->LockSurface(kTexture, 0, 0, nullptr, 0, &r), kGlStatusOk);
    int wrong = 0;
    for (MUINT32 y = 0; y < 8; ++y)
        for (MUINT32 x = 0; x < 16; ++x) {
            MUINT32 v;
            std::memcpy(&v, static_cast<MUINT8*>(r.pvData) + y * r.uiRowPitch + 4 * x, 4);
            wrong += v != (x >= 3 && y >= 2 && y < 5 ? kValue : kFirst);
        }
    EXPECT_EQ(wrong, 0);
    ASSERT_EQ(link->UnlockSurface(kTexture, 0, 0), kGlStatusOk);
}

// A copy through the copy escape whose destination box leaves the
// destination surface, on the engine: the destination holds what pixman's
// composite of the same rectangles (source over nothing, no repeat) writes
// into an image of the same pixels, whichever edge the box leaves by; the
// source keeps its pixels.
TEST_P(GlDeviceTest, AClippedCopyLandsWherePixmanPutsTheSameRectangles) {
    Start();
    constexpr MUINT32 kW = 64, kH = 64, kBackground = 0xFF0000FFu;
    ASSERT_EQ(CreatePlanar(kPlanar), kGlStatusOk);
    Fill(kPlanar, kW, kH);
    std::vector<MUINT32> source(kW * kH);
    for (MUINT32 y = 0; y < kH; ++y)
        for (MUINT32 x = 0; x < kW; ++x) source[y * kW + x] = 0x11000000u | y << 12 | x;
    struct Row {
        MINT32 src[4], dst[4];  // left, top, right, bottom
        const char* edge;
    };
    const Row rows[] = {
        {{0, 0, 32, 32}, {48, 8, 80, 40}, "right"},
        {{4, 6, 24, 26}, {30, 54, 50, 74}, "bottom"},
        {{10, 5, 30, 25}, {-8, 20, -8 + 20, 40}, "left"},
        {{3, 20, 23, 40}, {12, -6, 32, 14}, "top"},
        {{0, 0, 40, 40}, {-10, 40, 30, 80}, "left and bottom"},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(CreatePlanar(kTarget), kGlStatusOk);
        {
            GlLockResult r{};
            ASSERT_EQ(link->LockSurface(kTarget, 0, 0, nullptr, 1, &r), kGlStatusOk);
            for (MUINT32 y = 0; y < kH; ++y)
                for (MUINT32 x = 0; x < kW; ++x)
                    std::memcpy(static_cast<MUINT8*>(r.pvData) + y * r.uiRowPitch + 4 * x, &kBackground, 4);
            ASSERT_EQ(link->UnlockSurface(kTarget, 0, 0), kGlStatusOk);
        }
        CQelOglEscCopySurface e;
        e.uiFlags = 1;
        e.uiSource = kPlanar;
        e.uiDestination = kTarget;
        const MINT32 srcBox[6] = {row.src[0], row.src[1], 0, row.src[2], row.src[3], 1};
        const MINT32 dstBox[6] = {row.dst[0], row.dst[1], 0, row.dst[2], row.dst[3], 1};
        std::memcpy(e.aiSourceBox, srcBox, sizeof srcBox);
        std::memcpy(e.aiDestinationBox, dstBox, sizeof dstBox);
        ASSERT_EQ(RunEscape(*link, e), kGlStatusOk) << row.edge;
        const MUINT64 tag = link->GetMainWriter()->GetNextTag();
        ASSERT_EQ(link->Submit(link->CurrentContext()), 1u);
        ASSERT_TRUE(RunUntil([&] { return !services->IsTagPending(MUINT32(tag), MUINT32(tag >> 32), ~0u); }));

        std::vector<MUINT32> want(kW * kH, kBackground);
        pixman_image_t* from = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, source.data(), kW * 4);
        pixman_image_t* to = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, want.data(), kW * 4);
        ASSERT_TRUE(from != nullptr && to != nullptr);
        pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, row.src[0], row.src[1], 0, 0, row.dst[0], row.dst[1],
                                 row.src[2] - row.src[0], row.src[3] - row.src[1]);
        pixman_image_unref(from);
        pixman_image_unref(to);

        const std::vector<MUINT32> got = ReadPixels(kTarget, kW, kH);
        int wrong = 0;
        for (MUINT32 i = 0; i < kW * kH; ++i)
            if (got[i] != want[i] && wrong++ < 3)
                ADD_FAILURE() << row.edge << ": (" << i % kW << ", " << i / kW << ") holds " << std::hex << got[i]
                              << ", pixman " << want[i];
        EXPECT_EQ(wrong, 0) << row.edge;
        // The source beside it is untouched.
        EXPECT_EQ(ReadPixels(kPlanar, kW, kH), source) << row.edge;
        ASSERT_EQ(link->ReleaseSurfaceResource(kTarget), kGlStatusOk);
    }
}

// A depth-stencil image reaches the depth buffer by the copy escape from a
// scratch surface of the buffer's layout (code 75: depth in bits 8-31,
// stencil in bits 0-7): the words land in the destination box as they were,
// the rest of the buffer keeps its words, and the copy runs back out of the
// buffer too. A missing end answers 1.
TEST_P(GlDeviceTest, TheCopyEscapeReachesADepthBuffer) {
    Start();
    constexpr MUINT32 kDepth = 5, kW = 16, kH = 8;
    const MUINT32 depthWords[8] = {kFlagDepth, 0, 1, 75, kW, kH, 0, 0};
    const MUINT32 scratchWords[8] = {0, 0, 2, 75, 4, 2, 1, 0};  // a texture of one level
    ASSERT_EQ(link->CreateSurfaceResource(depthWords, kDepth), kGlStatusOk);
    ASSERT_EQ(link->CreateSurfaceResource(scratchWords, kPlanar), kGlStatusOk);
    ASSERT_EQ(link->CreateSurfaceResource(scratchWords, kTarget), kGlStatusOk);
    auto word = [](MUINT32 x, MUINT32 y, MUINT32 base) { return (base + (x << 12 | y << 4)) << 8 | (x + 16 * y); };
    auto write = [&](MUINT32 handle, MUINT32 w, MUINT32 h, MUINT32 base) {
        GlLockResult r{};
        ASSERT_EQ(link->LockSurface(handle, 0, 0, nullptr, 1, &r), kGlStatusOk);
        for (MUINT32 y = 0; y < h; ++y)
            for (MUINT32 x = 0; x < w; ++x) {
                const MUINT32 v = word(x, y, base);
                std::memcpy(static_cast<MUINT8*>(r.pvData) + y * r.uiRowPitch + 4 * x, &v, 4);
            }
        ASSERT_EQ(link->UnlockSurface(handle, 0, 0), kGlStatusOk);
    };
    auto copy = [&](MUINT32 from, MUINT32 to, const MINT32(&src)[6], const MINT32(&dst)[6]) {
        CQelOglEscCopySurface e;
        e.uiFlags = 1 | 0x18;  // a copy of depth and stencil
        e.uiSource = from;
        e.uiDestination = to;
        std::memcpy(e.aiSourceBox, src, sizeof src);
        std::memcpy(e.aiDestinationBox, dst, sizeof dst);
        return RunEscape(*link, e);
    };
    auto finish = [&] {
        const MUINT64 tag = link->GetMainWriter()->GetNextTag();
        ASSERT_EQ(link->Submit(link->CurrentContext()), 1u);
        ASSERT_TRUE(RunUntil([&] { return !services->IsTagPending(MUINT32(tag), MUINT32(tag >> 32), ~0u); }));
    };
    constexpr MUINT32 kBuffer = 0x100000, kImage = 0x800000;
    write(kDepth, kW, kH, kBuffer);
    write(kPlanar, 4, 2, kImage);
    // Columns 1-3 of the scratch into (9, 5)..(12, 7).
    ASSERT_EQ(copy(kPlanar, kDepth, {1, 0, 0, 4, 2, 1}, {9, 5, 0, 12, 7, 1}), kGlStatusOk);
    finish();
    const std::vector<MUINT32> depth = ReadPixels(kDepth, kW, kH);
    int wrong = 0;
    for (MUINT32 y = 0; y < kH; ++y)
        for (MUINT32 x = 0; x < kW; ++x) {
            const bool in = x >= 9 && x < 12 && y >= 5 && y < 7;
            const MUINT32 e = in ? word(x - 8, y - 5, kImage) : word(x, y, kBuffer);
            wrong += depth[y * kW + x] != e;
            if (depth[y * kW + x] != e && wrong < 4)
                ADD_FAILURE() << std::hex << x << "," << y << ": " << depth[y * kW + x] << " not " << e;
        }
    EXPECT_EQ(wrong, 0);
    // Out of the buffer: (0, 0)..(4, 2) into the second scratch.
    ASSERT_EQ(copy(kDepth, kTarget, {0, 0, 0, 4, 2, 1}, {0, 0, 0, 4, 2, 1}), kGlStatusOk);
    finish();
    const std::vector<MUINT32> back = ReadPixels(kTarget, 4, 2);
    for (MUINT32 y = 0; y < 2; ++y)
        for (MUINT32 x = 0; x < 4; ++x) EXPECT_EQ(back[y * 4 + x], word(x, y, kBuffer)) << x << "," << y;
    EXPECT_EQ(copy(kPlanar, 99, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}), kGlStatusFailed);
    EXPECT_EQ(copy(99, kDepth, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}), kGlStatusFailed);
    link->ReleaseSurfaceResource(kDepth);
}

// An accumulation buffer (a planar surface of half floats per channel) is
// cleared by filling rectangles with the accumulation value; a rectangle
// reaching past the image is cut to it. A CPU lock reads the engine's fill.
TEST_P(GlDeviceTest, AccumulationRectanglesFillWithHalfFloatsCutToTheImage) {
    Start();
    const MUINT32 words[8] = {kFlagPlanar, 0, 1, 103, 16, 8, 0, 0};
    ASSERT_EQ(link->CreateSurfaceResource(words, kTarget), kGlStatusOk);
    const float zero[4] = {0, 0, 0, 0}, value[4] = {0.5f, -0.25f, 1.0f, 0.0f};
    const MINT32 whole[4] = {0, 0, 16, 8};
    ASSERT_EQ(link->ClearSurfaceRects(0, zero, kTarget, 1, whole), 1u);
    const MINT32 rects[8] = {-3, 2, 40, 5, 1, 6, 3, 7};
    ASSERT_EQ(link->ClearSurfaceRects(0, value, kTarget, 2, rects), 1u);
    const MUINT64 tag = link->GetMainWriter()->GetNextTag();
    ASSERT_EQ(link->Submit(link->CurrentContext()), 1u);
    ASSERT_TRUE(RunUntil([&] { return !services->IsTagPending(MUINT32(tag), MUINT32(tag >> 32), ~0u); }));

    // IEEE half floats of 0.5, -0.25, 1.0 and 0.0, red first.
    const MUINT16 kFilled[4] = {0x3800, 0xB400, 0x3C00, 0x0000}, kClear[4] = {};
    GlLockResult r{};
    ASSERT_EQ(link->LockSurface(kTarget, 0, 0, nullptr, 0, &r), kGlStatusOk);
    int wrong = 0;
    for (MUINT32 y = 0; y < 8; ++y)
        for (MUINT32 x = 0; x < 16; ++x) {
            const bool in = (y >= 2 && y < 5) || (y == 6 && x >= 1 && x < 3);
            wrong +=
                std::memcmp(static_cast<MUINT8*>(r.pvData) + y * r.uiRowPitch + 8 * x, in ? kFilled : kClear, 8) != 0;
        }
    EXPECT_EQ(wrong, 0);
    ASSERT_EQ(link->UnlockSurface(kTarget, 0, 0), kGlStatusOk);

    // Refusals: no handle, an unknown one, a format without a float value.
    ASSERT_EQ(CreatePlanar(kPlanar, 8, 8), kGlStatusOk);
    EXPECT_EQ(link->ClearSurfaceRects(0, value, 0, 1, whole), 0u);
    EXPECT_EQ(link->ClearSurfaceRects(0, value, 99, 1, whole), 0u);
    EXPECT_EQ(link->ClearSurfaceRects(0, value, kPlanar, 1, whole), 0u);
    EXPECT_EQ(link->ClearSurfaceRects(0, value, kTarget, 0, nullptr), 1u);
}

// The accumulation operations of the copy escape on the board's memory:
// LOAD, ACCUM, MULT and ADD into a float and a half-float accumulation
// buffer from an 8-bit colour surface, RETURN into a colour surface through
// the write mask; pixels outside the box keep their values.
TEST_P(GlDeviceTest, AccumulationOperationsFollowGlsArithmetic) {
    Start();
    constexpr MUINT32 kColour = kPlanar, kFloats = kTexture, kHalves = kTarget, kReturned = 4;
    constexpr MUINT32 kW = 8, kH = 4;
    ASSERT_EQ(CreatePlanar(kColour, kW, kH), kGlStatusOk);
    ASSERT_EQ(CreatePlanar(kReturned, kW, kH), kGlStatusOk);
    const MUINT32 floats[8] = {0, 0, 2, 104, kW, kH, 1, 0}, halves[8] = {0, 0, 2, 103, kW, kH, 1, 0};
    ASSERT_EQ(link->CreateSurfaceResource(floats, kFloats), kGlStatusOk);
    ASSERT_EQ(link->CreateSurfaceResource(halves, kHalves), kGlStatusOk);
    // Colour pixel (x, y): red 32x, green 64y, blue 255, alpha 128 (0xAARRGGBB).
    auto colour = [](MUINT32 x, MUINT32 y) { return 0x800000FFu | (32 * x) << 16 | (64 * y) << 8; };
    auto write = [&](MUINT32 handle, auto value) {
        GlLockResult r{};
        ASSERT_EQ(link->LockSurface(handle, 0, 0, nullptr, 1, &r), kGlStatusOk);
        for (MUINT32 y = 0; y < kH; ++y)
            for (MUINT32 x = 0; x < kW; ++x) {
                const MUINT32 v = value(x, y);
                std::memcpy(static_cast<MUINT8*>(r.pvData) + y * r.uiRowPitch + 4 * x, &v, 4);
            }
        ASSERT_EQ(link->UnlockSurface(handle, 0, 0), kGlStatusOk);
    };
    write(kColour, colour);
    write(kReturned, [](MUINT32, MUINT32) { return 0x11223344u; });
    auto accum = [&](MUINT32 op, float value, MUINT32 source, MUINT32 destination, const MINT32(&box)[6],
                     MUINT32 mask = 0xFFFFFFFFu) {
        CQelOglEscCopySurface e;
        e.uiFlags = 4;
        e.uiSource = op == 0x102 ? kColour : source;
        e.uiDestination = destination;
        e.uiAccumSource = op == 0x102 ? source : 0;
        std::memcpy(e.aiSourceBox, box, sizeof box);
        std::memcpy(e.aiDestinationBox, box, sizeof box);
        e.uiAccumOp = op;
        std::memcpy(&e.uiAccumValue, &value, 4);
        e.uiWriteMask = mask;
        return RunEscape(*link, e);
    };
    constexpr MINT32 kAll[6] = {0, 0, 0, kW, kH, 1}, kInner[6] = {2, 1, 0, 6, 3, 1};
    constexpr MUINT32 kAccum = 0x100, kLoad = 0x101, kReturn = 0x102, kMult = 0x103, kAdd = 0x104;
    for (MUINT32 a : {kFloats, kHalves}) {
        ASSERT_EQ(accum(kLoad, 0.0f, kColour, a, kAll), kGlStatusOk);
        ASSERT_EQ(accum(kLoad, 0.5f, kColour, a, kInner), kGlStatusOk);
        ASSERT_EQ(accum(kAccum, 0.25f, kColour, a, kInner), kGlStatusOk);
        ASSERT_EQ(accum(kMult, 2.0f, 0, a, kInner), kGlStatusOk);
        ASSERT_EQ(accum(kAdd, -0.125f, 0, a, kInner), kGlStatusOk);
    }
    // Inside the box A = (0.5 S + 0.25 S) 2 - 1/8 = 1.5 S - 1/8, outside 0.
    auto expected = [&](MUINT32 x, MUINT32 y, MUINT32 c) {
        const MUINT32 p = colour(x, y);
        const double s[4] = {((p >> 16) & 0xFF) / 255.0, ((p >> 8) & 0xFF) / 255.0, (p & 0xFF) / 255.0,
                             (p >> 24) / 255.0};
        const bool in = x >= 2 && x < 6 && y >= 1 && y < 3;
        return in ? 1.5 * s[c] - 0.125 : 0.0;
    };
    {
        GlLockResult r{};
        ASSERT_EQ(link->LockSurface(kFloats, 0, 0, nullptr, 0, &r), kGlStatusOk);
        int wrong = 0;
        for (MUINT32 y = 0; y < kH; ++y)
            for (MUINT32 x = 0; x < kW; ++x)
                for (MUINT32 c = 0; c < 4; ++c) {
                    float v;
                    std::memcpy(&v, static_cast<MUINT8*>(r.pvData) + y * r.uiRowPitch + 16 * x + 4 * c, 4);
                    if (std::fabs(v - expected(x, y, c)) > 1e-6) wrong += 1;
                }
        EXPECT_EQ(wrong, 0) << "the float accumulation buffer";
        ASSERT_EQ(link->UnlockSurface(kFloats, 0, 0), kGlStatusOk);
        ASSERT_EQ(link->LockSurface(kHalves, 0, 0, nullptr, 0, &r), kGlStatusOk);
        wrong = 0;
        for (MUINT32 y = 0; y < kH; ++y)
            for (MUINT32 x = 0; x < kW; ++x)
                for (MUINT32 c = 0; c < 4; ++c) {
                    MUINT16 h;
                    std::memcpy(&h, static_cast<MUINT8*>(r.pvData) + y * r.uiRowPitch + 8 * x + 2 * c, 2);
                    // Half floats hold 11 significant bits: within 2^-10 of the value.
                    if (std::fabs(HalfToFloat(h) - expected(x, y, c)) > 1.0 / 1024) wrong += 1;
                }
        EXPECT_EQ(wrong, 0) << "the half-float accumulation buffer";
        ASSERT_EQ(link->UnlockSurface(kHalves, 0, 0), kGlStatusOk);
    }
    // RETURN 0.5 of the whole buffer with red and alpha written: 0.75 S - 1/16
    // clamped to [0, 1], rounded to eight bits; green and blue keep 0x22, 0x33.
    ASSERT_EQ(accum(kReturn, 0.5f, kFloats, kReturned, kAll, 0xFFFF0000u), kGlStatusOk);
    const std::vector<MUINT32> returned = ReadPixels(kReturned, kW, kH);
    int wrong = 0;
    for (MUINT32 y = 0; y < kH; ++y)
        for (MUINT32 x = 0; x < kW; ++x) {
            const MUINT32 v = returned[y * kW + x];
            auto eight = [&](MUINT32 c) {
                const double d = std::clamp(0.5 * expected(x, y, c), 0.0, 1.0) * 255.0;
                return static_cast<MUINT32>(std::floor(d + 0.5));
            };
            const MUINT32 want = eight(3) << 24 | eight(0) << 16 | 0x3344u;
            if (v != want && wrong++ < 4) ADD_FAILURE() << std::hex << x << "," << y << ": " << v << " not " << want;
        }
    EXPECT_EQ(wrong, 0);
    // Refusals: an operation past ADD, a missing surface, a colour surface as
    // both ends.
    EXPECT_EQ(accum(0x105, 1.0f, kColour, kFloats, kAll), kGlStatusFailed);
    EXPECT_EQ(accum(kLoad, 1.0f, 99, kFloats, kAll), kGlStatusFailed);
    EXPECT_EQ(accum(kLoad, 1.0f, kColour, kColour, kAll), kGlStatusFailed);
    link->ReleaseSurfaceResource(kReturned);
}

// What the CPU writes into a tiled planar surface through its lock is what
// the engine reads: a copy of it into a texture of its format holds the
// pixels where the CPU wrote them.
TEST_P(GlDeviceTest, ThePlanarSurfacesCpuViewIsTheEnginesLayout) {
    Start();
    const MUINT32 planar[8] = {kFlagPlanar, 0, 1, 103, 16, 8, 0, 0}, texture[8] = {0, 0, 2, 103, 16, 8, 1, 0};
    ASSERT_EQ(link->CreateSurfaceResource(planar, kPlanar), kGlStatusOk);
    ASSERT_EQ(link->CreateSurfaceResource(texture, kTexture), kGlStatusOk);
    auto pixel = [](MUINT32 x, MUINT32 y) { return MUINT64(0x3C00 + y) << 48 | MUINT64(0x3800 + x) << 16 | (x ^ y); };
    GlLockResult r{};
    ASSERT_EQ(link->LockSurface(kPlanar, 0, 0, nullptr, 1, &r), kGlStatusOk);
    for (MUINT32 y = 0; y < 8; ++y)
        for (MUINT32 x = 0; x < 16; ++x) {
            const MUINT64 v = pixel(x, y);
            std::memcpy(static_cast<MUINT8*>(r.pvData) + y * r.uiRowPitch + 8 * x, &v, 8);
        }
    ASSERT_EQ(link->UnlockSurface(kPlanar, 0, 0), kGlStatusOk);
    GlCopyRequest c{kPlanar, kTexture, {0, 0, 0, 16, 8, 1}, {0, 0, 0, 16, 8, 1}};
    ASSERT_EQ(link->CopySurface(c), kGlStatusOk);
    const MUINT64 tag = link->GetMainWriter()->GetNextTag();
    ASSERT_EQ(link->Submit(link->CurrentContext()), 1u);
    ASSERT_TRUE(RunUntil([&] { return !services->IsTagPending(MUINT32(tag), MUINT32(tag >> 32), ~0u); }));
    ASSERT_EQ(link->LockSurface(kTexture, 0, 0, nullptr, 0, &r), kGlStatusOk);
    int wrong = 0;
    for (MUINT32 y = 0; y < 8; ++y)
        for (MUINT32 x = 0; x < 16; ++x) {
            MUINT64 v = 0;
            std::memcpy(&v, static_cast<MUINT8*>(r.pvData) + y * r.uiRowPitch + 8 * x, 8);
            wrong += v != pixel(x, y);
        }
    EXPECT_EQ(wrong, 0);
    ASSERT_EQ(link->UnlockSurface(kTexture, 0, 0), kGlStatusOk);
}

// The clear value reaches textures only, taken or refused by the texture's
// own format (FormatID 12 holds any value, 10 sixteen bits).
TEST_P(GlDeviceTest, TexturesTakeAClearValueTheirFormatHolds) {
    Start();
    const MUINT32 wide[8] = {0, 0, 2, 21, 16, 8, 1, 0}, narrow[8] = {0, 0, 2, 23, 16, 8, 1, 0};
    ASSERT_EQ(link->CreateSurfaceResource(wide, kTexture), kGlStatusOk);
    ASSERT_EQ(link->CreateSurfaceResource(narrow, kTarget), kGlStatusOk);
    ASSERT_EQ(CreatePlanar(kPlanar, 8, 8), kGlStatusOk);
    GLTexture* texture = GlTextureOf(link->FindSurfaceByHandle(kTexture));
    GLTexture* sixteen = GlTextureOf(link->FindSurfaceByHandle(kTarget));
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(sixteen, nullptr);
    link->SetTextureClearValue(kTexture, 0x80FF00FFu);
    EXPECT_EQ(texture->ClearValue(), 0x80FF00FFu);
    EXPECT_EQ(texture->ClearMarker(), 0xFFFFFFFFu);
    link->SetTextureClearValue(kTarget, 0xF800u);
    EXPECT_EQ(sixteen->ClearValue(), 0xF800u);
    link->SetTextureClearValue(kTarget, 0x1F800u);
    EXPECT_EQ(sixteen->ClearValue(), 0xFFFFFFFFu);
    EXPECT_EQ(sixteen->ClearMarker(), 0u);
    EXPECT_EQ(GlTextureOf(link->FindSurfaceByHandle(kPlanar)), nullptr) << "a planar surface is no texture";
    link->SetTextureClearValue(kPlanar, 5);
    link->SetTextureClearValue(99, 5);  // no such handle: nothing happens
}

// Every resource the link makes is the GL side's class of its kind: the
// escapes' surfaces, buffers and DMA buffers, and what the render core's
// draw side asks the device for.
TEST_P(GlDeviceTest, TheLinksResourcesAreTheGlClassesOfTheirKind) {
    Start();
    struct Case {
        MUINT32 flags, type, code;
        MUINT32 kind;
    };
    const Case cases[] = {
        {0, 2, 21, GlServiceWrapper::kTexture},
        {kFlagPlanar, 0, 21, GlServiceWrapper::kPlanar},
        {kFlagDepth, 0, 75, GlServiceWrapper::kZBuffer},
        {kFlagBuffer, 0, 100, GlServiceWrapper::kStream},
        {kFlagDmaA, 0, 100, GlServiceWrapper::kStream},
        {0, 0, 21, GlServiceWrapper::kTexture},
        {kFlagPlanar, 2, 21, GlServiceWrapper::kTexture},
        {kFlagPlanar | kFlagDepth, 0, 75, GlServiceWrapper::kZBuffer},
        {kFlagPlanar | kFlagBuffer, 0, 100, GlServiceWrapper::kStream},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "flags " << std::hex << c.flags << " type " << c.type);
        RsDrawObject* r = link->CreateResource(c.flags, 0, c.type, c.code, 16, 8, 0, 0, 0);
        ASSERT_NE(r, nullptr);
        ASSERT_NE(GlPartOf(r), nullptr);
        EXPECT_EQ(GlPartOf(r)->GetGlKind(), c.kind);
        // The GL side's own answer, by which the pixel-blit read is tried.
        EXPECT_EQ(MakesPlanarSurface(c.flags, c.type), c.kind == GlServiceWrapper::kPlanar);
        link->DestroyResource(r);
    }
    RsTexture* t = link->CreateTexture(16, 16, 1, 2, 12, 3);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(static_cast<GLTexture*>(t)->GetGlKind(), GlServiceWrapper::kTexture);
    t->ReleaseAll();
    delete t;
    RsPlanarSurface* p = link->CreatePlanarSurface(16, 16, 0, 12, 3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<GLPlanarSurface*>(p)->GetGlKind(), GlServiceWrapper::kPlanar);
    p->Release();
    delete p;
    Zor::RsZBuffer* z = link->CreateZBuffer(16, 16, 0, 41, 3);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(static_cast<GLZBuffer*>(z)->GetGlKind(), GlServiceWrapper::kZBuffer);
    z->Release();
    delete z;
    RsStreamBuffer* b = link->CreateStreamBuffer(4096, 3);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(static_cast<GLStreamBuffer*>(b)->GetGlKind(), GlServiceWrapper::kStream);
    b->Release();
    delete b;
}

// The compile key of a sampler bound to a texture the link made converts
// the texel of a GL_ALPHA8 texture to (0, 0, 0, A) and sets the alpha of a
// colour-only DXT1 texture to 1, and no other: the conversion comes from
// the texture itself, so that a program is keyed anew for each texture it
// samples. A buffer has no descriptor to give.
TEST_P(GlDeviceTest, ASamplersKeyConvertsTheTexelOfAnAlphaOrColourOnlyDxt1TextureOnly) {
    Start();
    struct Case {
        MUINT32 flags, type, code, kind, conversionFlags = 0;
    } cases[] = {{0, 2, 28, kConvertAlpha},
                 {0, 2, 50, 0},
                 {0, 2, 51, 0},
                 {0, 2, 90, 0},
                 {0, 2, 31, 0},
                 {0, 4, 28, kConvertAlpha},
                 {kFlagBuffer, 0, 100, 0},
                 {0, 2, 68, 0, kConvertOneAlpha},
                 {0, 2, 67, 0},
                 {0, 2, 72, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " code " << c.code);
        RsDrawObject* r = link->CreateResource(c.flags, 0, c.type, c.code, 16, 16, 0, 0, 0);
        ASSERT_NE(r, nullptr);
        SamplerRecord record{};
        record.poTexture = r;
        for (bool pixel : {true, false}) {
            const MUINT64 key = SamplerDescEntry(record, pixel, 0, 0);
            EXPECT_EQ(kKeyConversionKind.Get(key), c.kind) << "pixel " << pixel;
            EXPECT_EQ(kKeyConversionFlags.Get(key), c.conversionFlags) << "pixel " << pixel;
        }
        link->DestroyResource(r);
    }
}

// A stream buffer knows while the CPU holds it locked and keeps the mapping
// of a lock that asks it to; a vertex store's buffer records the vertex
// elements it is laid out by, as stream 0's.
TEST_P(GlDeviceTest, StreamBuffersKnowTheirLockAndVertexStoresTheirElements) {
    Start();
    ASSERT_EQ(link->AllocBuffer(256, nullptr, 4, 7), kGlStatusFailed) << "client memory needs an address";
    std::vector<MUINT8> data(256, 1);
    ASSERT_EQ(link->AllocBuffer(256, data.data(), 1, 7), kGlStatusOk);
    RsDrawObject* r = link->FindBufferByHandle(7);
    GLStreamBuffer* g = GlStreamOf(r);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->IsLocked(), 0u);
    RsDrawLock l{0, 16, 32, nullptr, 0};
    ASSERT_EQ(r->Lock(&l), 1u);
    EXPECT_EQ(g->IsLocked(), 1u);
    r->Unlock();
    EXPECT_EQ(g->IsLocked(), 0u);
    // Flag 4, as the GL side's DMA buffers lock: the mapping outlives the
    // unlock, and the next lock answers it without locking the surface again
    // (which would send the queued commands and wait for the engine); flag 8
    // ends the kept mapping.
    RsDrawLock keep{4, 0, 256, nullptr, 0};
    ASSERT_EQ(r->Lock(&keep), 1u);
    r->Unlock();
    EXPECT_TRUE(g->IsKeptLocked()) << "the lock's flag 4 reaches the buffer";
    RsDrawLock again{4, 16, 32, nullptr, 0};
    ASSERT_EQ(r->Lock(&again), 1u);
    EXPECT_EQ(again.pvData, static_cast<MUINT8*>(keep.pvData) + 16);
    r->Unlock();
    EXPECT_TRUE(g->IsKeptLocked());
    RsDrawLock afresh{8, 0, 256, nullptr, 0};
    ASSERT_EQ(r->Lock(&afresh), 1u);
    r->Unlock();
    EXPECT_FALSE(g->IsKeptLocked()) << "flag 8 locks afresh";

    RsObject* store = link->CreateVec4Store(4096, 3);
    ASSERT_NE(store, nullptr);
    auto* n = static_cast<GLNotifyingStreamBuffer*>(static_cast<RsStreamBuffer*>(store));
    std::vector<NotifierA::Element> elements(70);
    for (MUINT32 i = 0; i < elements.size(); ++i) elements[i] = {0xABCD00C5u + (i << 8), i};
    n->RecordElements(elements.data(), 2);
    n->RecordElements(elements.data(), static_cast<MUINT32>(elements.size()));
    EXPECT_EQ(n->Elements().uiElementCount, 64u) << "at most 64";
    EXPECT_EQ(n->Elements().aElements[0].uiPacked, 0xABCD00C0u) << "the stream number cleared";
    EXPECT_EQ(n->Elements().aElements[63].uiPacked, 0xABCD00C0u + (63u << 8));
    EXPECT_EQ(n->Elements().aElements[63].uiComponents, 63u);
    EXPECT_EQ(elements[0].uiPacked, 0xABCD00C5u) << "the given list is left as it is";
    store->Release();
    delete store;
}

// The GL core's hardware queries on the link device live in the draw
// engine's query table: handles are the smallest free numbers from 1, a
// finished query is handed once to its own context only, and a deleted
// handle is reused. A query around no draw counts no samples.
TEST_P(GlDeviceTest, HardwareQueriesComeFromTheEngineTable) {
    Start();
    WGLLinkDevice device(link);
    const MUINT32 a = device.NewQueryHandle(7), b = device.NewQueryHandle(8);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    for (MUINT32 h : {a, b}) {
        device.CreateHwQuery(h, 9);
        device.BeginHwQuery(h);
        device.EndHwQuery(h);
    }
    const MUINT64 tag = link->GetMainWriter()->GetNextTag();
    ASSERT_EQ(link->Submit(link->CurrentContext()), 1u);
    ASSERT_TRUE(RunUntil([&] { return !services->IsTagPending(MUINT32(tag), MUINT32(tag >> 32), ~0u); }));
    FinishedQuery out[4] = {};
    EXPECT_EQ(device.FinishedQueries(9, out, 4), 0u) << "no query of context 9";
    ASSERT_EQ(device.FinishedQueries(7, out, 4), 1u);
    EXPECT_EQ(out[0].handle, a);
    EXPECT_EQ(out[0].samples, 0u);
    EXPECT_EQ(device.FinishedQueries(7, out, 4), 0u) << "handed out once";
    ASSERT_EQ(device.FinishedQueries(8, out, 4), 1u);
    EXPECT_EQ(out[0].handle, b);
    device.DeleteHwQuery(a);
    EXPECT_EQ(device.NewQueryHandle(9), a);
    device.DeleteHwQuery(a);
    device.DeleteHwQuery(b);
}

TEST_P(GlDeviceTest, AReleasedRenderTargetStaysBoundNowhere) {
    Start();
    ASSERT_EQ(CreatePlanar(kTarget), kGlStatusOk);
    RsDrawObject* target = link->FindSurfaceByHandle(kTarget);
    ASSERT_EQ(link->SetRenderTarget(1, kTarget, 0, 0), 1u);
    EXPECT_TRUE(link->IsBound(kSlotRenderTarget, target, 1));
    // A second render context binds it too.
    RsContext other;
    {
        DeviceLockScope lock;
        link->SetCurrentContext(&other);
    }
    ASSERT_EQ(link->SetRenderTarget(0, kTarget, 0, 0), 1u);
    EXPECT_EQ(other.Main()->apTarget[0], target);
    EXPECT_EQ(link->ReleaseSurfaceResource(kTarget), kGlStatusOk);
    EXPECT_EQ(other.Main()->apTarget[0], nullptr);
    EXPECT_EQ(context.Main()->apTarget[1], nullptr);
    EXPECT_FALSE(link->IsBound(kSlotRenderTarget, target, 0));
    link->RemoveContext(&other);
    EXPECT_EQ(link->CurrentContext(), link->DefaultContext());
    EXPECT_EQ(link->BindingRecordCount(), 1u);
}

TEST_P(GlDeviceTest, EscapesRunTheirOperations) {
    Start();
    // 16 twice on one handle: the second resource replaces the first in the map.
    CQelOglEscCreateSurfaceResource create;
    const MUINT32 words[8] = {kFlagPlanar, 0, 0, 21, 32, 32, 0, 0};
    std::memcpy(create.auiCreate, words, sizeof words);
    create.uiHandle = kPlanar;
    ASSERT_EQ(RunEscape(*link, create), kGlStatusOk);
    RsDrawObject* first = link->FindSurfaceByHandle(kPlanar);
    CQelOglEscCreateSurfaceResource again = create;
    again.auiCreate[4] = 16;
    ASSERT_EQ(RunEscape(*link, again), kGlStatusOk);
    RsDrawObject* second = link->FindSurfaceByHandle(kPlanar);
    ASSERT_NE(second, first);
    EXPECT_EQ(second->Planar()->GetSubSurface(0)->GetWidth(), 16u);
    link->DestroyResource(first);  // the map no longer reaches it; its owner frees it

    // 20 on a handle never created: 13, and the result words as the creator set them.
    CQelOglEscLockSurface lock;
    lock.uiHandle = 77;
    lock.uiRowPitch = 0xABCD;
    EXPECT_EQ(RunEscape(*link, lock), kGlStatusNoSurface);
    EXPECT_EQ(lock.uiRowPitch, 0xABCDu);
    EXPECT_EQ(lock.iStatus, -1);
    lock.uiHandle = kPlanar;
    lock.bWrite = 1;
    ASSERT_EQ(RunEscape(*link, lock), kGlStatusOk);
    EXPECT_NE(lock.pvData, nullptr);
    EXPECT_GE(lock.uiRowPitch, 16u * 4);
    CQelOglEscUnlockSurface unlock;
    unlock.uiHandle = kPlanar;
    EXPECT_EQ(RunEscape(*link, unlock), kGlStatusOk);

    // 13, 15 and 14 on a buffer object; 7 and 8 on a DMA buffer.
    const MUINT32 initial[4] = {1, 2, 3, 4};
    CQelOglEscBufferAlloc alloc;
    alloc.uiSize = sizeof initial;
    alloc.pvData = initial;
    alloc.uiUsage = 1;
    alloc.uiHandle = 7;
    ASSERT_EQ(RunEscape(*link, alloc), kGlStatusOk);
    EXPECT_EQ(alloc.GetUndoCode(), 14u);
    CQelOglEscBufferData write;
    const MUINT32 w = 0xCAFE;
    write.uiHandle = 7;
    write.uiOffset = 4;
    write.uiSize = 4;
    write.pvData = &w;
    EXPECT_EQ(RunEscape(*link, write), kGlStatusOk);
    CQelOglEscDmaBufferAlloc dma;
    dma.uiSize = 8192;
    dma.uiUsage = 2;
    dma.uiHandle = 9;
    ASSERT_EQ(RunEscape(*link, dma), kGlStatusOk);
    EXPECT_EQ(dma.uiResultSize, 8192u);
    CQelOglEscDmaBufferRelease dmaRelease(9);
    EXPECT_EQ(RunEscape(*link, dmaRelease), kGlStatusOk);
    CQelOglEscBufferRelease release(7);
    EXPECT_EQ(RunEscape(*link, release), kGlStatusOk);
    EXPECT_EQ(RunEscape(*link, release), kGlStatusFailed);

    // Escapes without a Linux meaning answer their fixed status; 42 fails without stopping.
    CQelOglEscTexImageOp texImage;
    EXPECT_EQ(RunEscape(*link, texImage), 1u);
    CQelOglEscMonitorUpdate monitor;
    EXPECT_EQ(RunEscape(*link, monitor), 0u);
    CQelOglEscLinkInit init;
    EXPECT_EQ(RunEscape(*link, init), 0u);
    EXPECT_EQ(init.uiWord5, 1u);
    const MUINT32 assertions = Win32AssertionCount();
    VertexPathEscapeA vertex;
    EXPECT_EQ(vertex.Execute(*link, 0, 2, 3, 4), kGlStatusFailed);
    EXPECT_EQ(vertex.auiZero[0], 3u);
    EXPECT_EQ(vertex.auiZero[1], 4u);
    EXPECT_EQ(vertex.auiZero[2], 2u);
    EXPECT_EQ(Win32AssertionCount(), assertions + 1);
}

TEST_P(GlDeviceTest, TheSecondPassKeepsToThePixelsOfTheFirst) {
    Start();
    ASSERT_EQ(CreatePlanar(kPlanar), kGlStatusOk);
    ASSERT_EQ(CreatePlanar(kTarget), kGlStatusOk);
    const MUINT32 depthWords[8] = {kFlagDepth, 0, 0, 80, 64, 64, 0, 0};
    const bool depth = link->CreateSurfaceResource(depthWords, 5) == kGlStatusOk;
    RsDrawObject* first = link->FindSurfaceByHandle(kPlanar);
    RsDrawObject* second = link->FindSurfaceByHandle(kTarget);
    const DrawPass passes[2] = {{kPlanar, 5, depth ? 1u : 0u, 0, 0, 0}, {kTarget, 5, depth ? 1u : 0u, 0, 0, 0}};
    DrawPassList list;
    context.SetRenderState(14, 1);  // depth writes
    context.SetRenderState(23, 4);
    context.SetRenderState(56, 7);
    for (MUINT32 st = 53; st <= 55; ++st) context.SetRenderState(st, 2 + st);
    ASSERT_EQ(link->SetRenderTarget(0, kPlanar, 0, 0), 1u);
    list.Init(link, &context);
    ASSERT_TRUE(list.SetPasses(2, passes));
    struct Seen {
        RsDrawResource* target;
        MUINT32 s23, s56, s53, s54, s55;
    };
    std::vector<Seen> seen;
    const MUINT32 failures = list.Run([&] {
        seen.push_back({context.Main()->apTarget[0], context.RenderState(23), context.RenderState(56),
                        context.RenderState(53), context.RenderState(54), context.RenderState(55)});
        return seen.size() != 2;  // the second pass's draw fails: it only counts
    });
    EXPECT_EQ(failures, 1u);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].target, first);
    EXPECT_EQ(seen[0].s56, 7u);
    EXPECT_EQ(seen[1].target, second);
    EXPECT_EQ(seen[1].s56, 3u) << "stencil comparison equal";
    EXPECT_EQ(seen[1].s53, 1u);
    EXPECT_EQ(seen[1].s54, 1u);
    EXPECT_EQ(seen[1].s55, 1u) << "stencil operations keep";
    EXPECT_EQ(seen[1].s23, 3u) << "same depth target with depth writes: depth comparison equal";
    // Afterwards the first pass's target and the saved states.
    EXPECT_EQ(context.Main()->apTarget[0], first);
    EXPECT_EQ(context.RenderState(23), 4u);
    EXPECT_EQ(context.RenderState(56), 7u);
    EXPECT_EQ(context.RenderState(55), 57u);
    // One pass changes nothing.
    ASSERT_TRUE(list.SetPasses(1, passes));
    EXPECT_EQ(list.Run([&] { return context.RenderState(56) == 7; }), 0u);
    ASSERT_TRUE(list.SetPasses(0, nullptr));
    int draws = 0;
    list.Run([&] { return ++draws != 0; });
    EXPECT_EQ(draws, 0) << "no pass records, nothing drawn";
    link->ReleaseSurfaceResource(5);
}

TEST_P(GlDeviceTest, FourThreadsTakeTheLockInTurn) {
    Start();
    constexpr int kThreads = 4;
    RsContext contexts[kThreads];
    std::atomic<int> wrongContext{0}, failures{0}, rounds{0};
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    auto work = [&](int i) {
        const MUINT32 handle = 100 + i;
        MUINT32 data[64] = {};
        if (RunEscapeAlloc(handle, data, sizeof data) != kGlStatusOk) {
            ++failures;
            return;
        }
        while (std::chrono::steady_clock::now() < until) {
            DeviceLock::Acquire(nullptr, 12);  // the lock the draw paths take, recursively below
            {
                DeviceLockScope lock;
                link->SetCurrentContext(&contexts[i]);
                data[0] = static_cast<MUINT32>(i) << 16 | static_cast<MUINT32>(rounds.load() & 0xFFFF);
                CQelOglEscBufferData write;
                write.uiHandle = handle;
                write.uiSize = sizeof data;
                write.pvData = data;
                if (RunEscape(*link, write) != kGlStatusOk) ++failures;
                // The render context switch belongs to the thread holding the lock.
                if (link->CurrentContext() != &contexts[i]) ++wrongContext;
            }
            DeviceLock::Release();
            ++rounds;
        }
        CQelOglEscBufferRelease release(handle);
        if (RunEscape(*link, release) != kGlStatusOk) ++failures;
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) threads.emplace_back(work, i);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(wrongContext.load(), 0);
    EXPECT_GT(rounds.load(), kThreads) << "every thread got the lock";
    EXPECT_EQ(DeviceLock::HeldDepth(), 0u);
    DeviceLockScope lock;
    for (RsContext& c : contexts) link->RemoveContext(&c);
}

INSTANTIATE_TEST_SUITE_P(BothRequesters, GlDeviceTest, ::testing::Values(Mode::Direct, Mode::Kernel), rsroad::ModeName);

}  // namespace
