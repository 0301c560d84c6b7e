// r7v-run step of the colour program's draws on the simulated board with its
// pixel unit on: a 64-bit fill of an unaligned span, a 32-bit copy enlarged
// 2x, one reduced 2:1 with filtering, and a YUY2 surface converted into
// 32-bit RGB with the BT.709 matrix, a luminance copy and a gamma-encoding
// copy, all through the surfaces' fill and copy, read back from board memory
// and checked against values worked out here.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "WDDM/RsStateEmitter.h"
#include "WDDM/Resources/RsSurface.h"
#include "WDDM/Resources/SurfaceAddressWalker.h"
#include "testbed/render/DirectRenderBoard.h"
#include "testbed/render/RenderDevice.h"
#include "testbed/run/RenderBoards.h"
#include "testbed/run/RunSteps.h"

namespace tb {
namespace {

using Board = render::DirectRenderBoard<RunServices>;

// Returns a pointer into the board's memory for one element of a surface. The result is null when
// the surface has no allocation, the walker cannot take up the descriptor's layout, or the address
// does not fit in 32 bits. x goes to the walker as given, so callers of the 64-bit surface pass 2
// * x, and the YUY2 code passes the even pixel of a pair.
std::uint8_t* ElementOf(Board& board, RsSurface* s, MUINT32 x, MUINT32 y) {
    const Zor::MmSurfDescEx& d = *s->GetDescriptor();
    SurfaceAddressWalker w;
    if (s->Allocation() == nullptr || !w.Select(d, SurfaceAddressWalker::ConfigOf(d.m_uiMEMCONFIG),
                                                SurfaceAddressWalker::BankModeOf(d.m_uiMEMCONFIG)))
        return nullptr;
    const std::uint64_t a = w.Address(s->Allocation()->m_uiBaseAddress + d.Options().m_auiWord[3], x, y, 0);
    return a >> 32 ? nullptr : board.At(static_cast<std::uint32_t>(a), 4);
}

// Flushes what the device has written and steps the board until that work's tag retires. True
// means the tag retired and the engine has not faulted; a tag still pending after 200000 ticks
// counts as failure.
bool Finish(Board& board, render::StandInDevice* device) {
    // Read before the flush, since a later read could already name a tag that none of the flushed
    // work carries.
    const MUINT64 tag = device->GetMainWriter()->GetNextTag();
    if (!device->Emitter()->Flush(1)) return false;
    for (int i = 0; i < 200000; ++i) {
        if (!board.Services()->IsTagPending(MUINT32(tag), MUINT32(tag >> 32), ~0u)) return !board.Engine().Faulted();
        Board::Tick();
    }
    return false;
}

// Runs the draws one after another, each stage only if the ones before it passed. Failure is
// carried in ok instead of returning early, so the layout hook and the surfaces at the end are
// cleaned up on every path.
bool PixelRoads(Board& board, render::StandInDevice* device) {
    bool ok = true;
    // Sources linear (kind 3), targets tiled (kind 16): the colour program
    // draws into tiled surfaces only.
    auto make = [&](MUINT32 fmt, MUINT32 w, MUINT32 h, MUINT32 kind) {
        return device->CreateSurface(kind, fmt, w, h, 1, 1, nullptr);
    };
    RsSurface* wide = make(41, 64, 4, 16);
    RsSurface* small = make(12, 16, 8, 3);
    RsSurface* big = make(12, 32, 16, 16);
    RsSurface* half = make(12, 8, 4, 16);
    RsSurface* yuv = make(69, 16, 4, 3);
    RsSurface* rgb = make(12, 16, 4, 16);
    RsSurface* grey = make(12, 16, 8, 16);
    RsSurface* encoded = make(12, 16, 8, 16);
    ok = RenderCheck(wide && small && big && half && yuv && rgb && grey && encoded,
                     "three linear sources and six tiled targets");
    // The board model knows 32-bit tiles only; the 64-bit target's layout
    // comes from its descriptor (32-bit elements of a row twice as wide).
    if (ok)
        board.Engine().SetPixelLayout(
            [&board, wide](std::uint32_t address, std::uint32_t, std::uint32_t x, std::uint32_t y) -> std::uint64_t {
                const Zor::MmSurfDescEx& d = *wide->GetDescriptor();
                const MUINT32 base = wide->Allocation()->m_uiBaseAddress + d.Options().m_auiWord[3];
                SurfaceAddressWalker w;
                // The low two address bits are masked off before the comparison. An address other
                // than the wide surface's base gets all ones in place of a location, so the hook
                // answers for that one surface.
                if ((address & ~3u) != base || !w.Select(d, SurfaceAddressWalker::ConfigOf(d.m_uiMEMCONFIG),
                                                         SurfaceAddressWalker::BankModeOf(d.m_uiMEMCONFIG)))
                    return ~std::uint64_t{0};
                (void)board;
                // A 64-bit pixel spans two 32-bit elements: pixel 3 starts at element 6.
                return w.Address(base, 2 * x, y, 0);
            });
    // The counter runs on for the engine's life, so the check at the end works on the difference
    // from here.
    const std::uint64_t drawsBefore = board.Engine().GetStats().pixelDraws;

    // The fill: x 3 to 21 of rows 1 and 2, the rest left as it was.
    if (ok) {
        // Every pixel gets a known value first, so that a write outside the box shows up as well
        // as a missing one inside it.
        for (MUINT32 y = 0; y < 4; ++y)
            for (MUINT32 x = 0; x < 64; ++x) std::memset(ElementOf(board, wide, 2 * x, y), 0x5A, 8);
        RsFillRequest f{};
        // Left, top, front, then right, bottom, back, with the ends exclusive: (21 - 3) * (3 - 1)
        // = 36 pixels inside, which leaves 64 * 4 - 36 = 220 outside.
        f.oBox = RsBox{3, 1, 0, 21, 3, 1};
        // The first word is the low half of the pixel, so the two read back as 0x4444333322221111.
        f.auiValue[0] = 0x22221111u, f.auiValue[1] = 0x44443333u;
        ok = RenderCheck(wide->Fill(&f) == 1 && Finish(board, device), "the fill, run by the pixel unit");
        MUINT32 inside = 0, kept = 0;
        for (MUINT32 y = 0; y < 4; ++y)
            for (MUINT32 x = 0; x < 64; ++x) {
                std::uint64_t v;
                std::memcpy(&v, ElementOf(board, wide, 2 * x, y), 8);
                const bool in = x >= 3 && x < 21 && y >= 1 && y < 3;
                inside += in && v == 0x4444333322221111ull;
                kept += !in && v == 0x5A5A5A5A5A5A5A5Aull;
            }
        std::printf(
            "   64-bit fill (format 41) of x 3..21 (tail widened to 0..24): %u of 36 pixels hold 0x4444333322221111, "
            "%u of 220 outside kept\n",
            inside, kept);
        ok = ok && RenderCheck(inside == 36 && kept == 220, "the fill's pixels");
    }
    // The copies: a pattern enlarged 2x (each source pixel becomes a 2 x 2
    // block) and reduced 2:1 filtered (each result the mean of a 2 x 2 block).
    if (ok) {
        for (MUINT32 y = 0; y < 8; ++y)
            for (MUINT32 x = 0; x < 16; ++x) {
                // Red identifies the column, green the row, and blue alternates like a chessboard.
                // At x 3, y 2 this gives red 0x30, green 0x40 and blue 0xFF, so 0xFF3040FF. Any 2
                // x 2 block holds two blues of 0 and two of 255, so a reduction that picked one
                // pixel instead of averaging would miss the mean by about 127.
                const MUINT32 v = 0xFF000000u | (x * 16) << 16 | (y * 32) << 8 | ((x + y) & 1) * 0xFF;
                std::memcpy(ElementOf(board, small, x, y), &v, 4);
            }
        RsCopyRequest up = RsCopyRequest::Plain(small, RsBox{0, 0, 0, 16, 8, 1}, RsBox{0, 0, 0, 32, 16, 1});
        ok = RenderCheck(big->Copy(&up) == 1 && Finish(board, device), "the 2x copy, run by the pixel unit");
        MUINT32 same = 0;
        // With ok in the loop condition a failed copy is not compared at all, and the count
        // printed below stays 0.
        for (MUINT32 y = 0; y < 16 && ok; ++y)
            for (MUINT32 x = 0; x < 32; ++x)
                same += std::memcmp(ElementOf(board, big, x, y), ElementOf(board, small, x / 2, y / 2), 4) == 0;
        std::printf("   16 x 8 enlarged to 32 x 16 unfiltered: %u of 512 pixels are their source pixel\n", same);
        ok = ok && RenderCheck(same == 512, "the enlarged copy");
        RsCopyRequest down = RsCopyRequest::Plain(small, RsBox{0, 0, 0, 16, 8, 1}, RsBox{0, 0, 0, 8, 4, 1});
        down.uiFlags |= kCopyFilter, down.uiFilter = 1;
        ok = ok && RenderCheck(half->Copy(&down) == 1 && Finish(board, device), "the filtered 2:1 copy");
        int worst = 0;
        for (MUINT32 y = 0; y < 4 && ok; ++y)
            for (MUINT32 x = 0; x < 8; ++x)
                for (int k = 0; k < 4; ++k) {
                    int sum = 0;
                    for (MUINT32 j = 0; j < 4; ++j) sum += ElementOf(board, small, 2 * x + (j & 1), 2 * y + j / 2)[k];
                    // Four times the result is compared with the sum of the block, which keeps the
                    // arithmetic in integers. A blue sum of 510 against a result of 128 gives 512
                    // - 510 = 2, printed as 0.50. The limit of 4 below is therefore one full step
                    // of a channel.
                    const int d = std::abs(ElementOf(board, half, x, y)[k] * 4 - sum);
                    worst = d > worst ? d : worst;
                }
        std::printf("   16 x 8 reduced to 8 x 4 filtered: largest distance from the 2 x 2 mean %.2f\n", worst / 4.0);
        ok = ok && RenderCheck(worst <= 4, "the reduced copy");
    }
    // YUY2 to 32-bit RGB with the BT.709 matrix (transfer matrix code 1).
    if (ok) {
        for (MUINT32 y = 0; y < 4; ++y)
            for (MUINT32 x = 0; x < 16; x += 2) {
                // One group of four bytes carries two pixels: first luma, Cb, second luma, Cr. The
                // luma sums can pass 255 and wrap, as at x 14, y 3, where 318 is stored as 62.
                // This does no harm to the check, which works from the stored bytes.
                const std::uint8_t p[4] = {std::uint8_t(16 + 13 * x + 40 * y), std::uint8_t(40 + 12 * x),
                                           std::uint8_t(30 + 11 * x + 50 * y), std::uint8_t(200 - 30 * y)};
                std::memcpy(ElementOf(board, yuv, x, y), p, 4);
            }
        RsCopyRequest q = RsCopyRequest::Plain(yuv, RsBox{0, 0, 0, 16, 4, 1}, RsBox{0, 0, 0, 16, 4, 1});
        q.uiFlags |= kCopyStrictFormats;
        q.uiConversion = 1;
        ok = RenderCheck(rgb->Copy(&q) == 1 && Finish(board, device), "the YUY2 blit, run by the pixel unit");
        double worst = 0;
        for (MUINT32 y = 0; y < 4 && ok; ++y)
            for (MUINT32 x = 0; x < 16; ++x) {
                // Both pixels of a pair use the same group: the odd one takes its luma from byte 2
                // and shares the chroma, with no interpolation towards the next pair.
                const std::uint8_t* p = ElementOf(board, yuv, x & ~1u, y);
                // Video range: luma 16 to 235 maps to 0 to 1, and chroma is centred on 128 with a
                // span of 224. The first group, 16, 40, 30, 200, gives its first pixel Y = 0, pb =
                // -0.393 and pr = 0.321, hence a red of about 129, while green and blue fall below
                // zero and are clamped.
                const double Y = (p[(x & 1) * 2] - 16) / 219.0, pb = (p[1] - 128) / 224.0, pr = (p[3] - 128) / 224.0;
                const double kr = 0.2126, kb = 0.0722;
                // Green comes from solving Y = kr * r + kg * g + kb * b, where kg is 1 - kr - kb.
                const double r = Y + 2 * (1 - kr) * pr, b = Y + 2 * (1 - kb) * pb,
                             g = (Y - kr * r - kb * b) / (1 - kr - kb);
                const double want[3] = {r, g, b};
                const std::uint8_t* o = ElementOf(board, rgb, x, y);
                for (int k = 0; k < 3; ++k) {
                    // Pixels are stored blue first, so red, index 0 in want, is byte 2. Clamping
                    // the expected value matters because many of the test colours lie outside the
                    // RGB range.
                    const double d = std::fabs(o[2 - k] - std::fmin(255.0, std::fmax(0.0, 255 * want[k])));
                    worst = d > worst ? d : worst;
                }
            }
        std::printf("   16 x 4 YUY2 to RGB (BT.709): largest distance from the standard's equations %.2f\n", worst);
        ok = ok && RenderCheck(worst <= 1.0, "the converted pixels");
    }
    // The luminance and the gamma-encoding stages on the copies' pattern:
    // grey (76.5 R + 150.25 G + 29.25 B) / 255 in every colour channel, and
    // each channel through the sRGB curve.
    if (ok) {
        RsCopyRequest q = RsCopyRequest::Plain(small, RsBox{0, 0, 0, 16, 8, 1}, RsBox{0, 0, 0, 16, 8, 1});
        q.uiFlags |= 1u << 29;  // F3 bit 5: luminance
        ok = RenderCheck(grey->Copy(&q) == 1 && Finish(board, device), "the luminance copy, run by the pixel unit");
        // Assigned, not or-ed in: the request is used a second time and the luminance bit must not
        // carry over into this copy.
        q.uiFlags = 1u << 10;  // F1 bit 2: gamma encode
        ok = ok && RenderCheck(encoded->Copy(&q) == 1 && Finish(board, device), "the gamma-encoding copy");
        double worstGrey = 0, worstGamma = 0;
        for (MUINT32 y = 0; y < 8 && ok; ++y)
            for (MUINT32 x = 0; x < 16; ++x) {
                const std::uint8_t* p = ElementOf(board, small, x, y);
                const std::uint8_t* g = ElementOf(board, grey, x, y);
                const std::uint8_t* e = ElementOf(board, encoded, x, y);
                // The weights add up to 256, not 255, so white would come to 256; hence the clamp.
                const double l = std::fmin(255.0, (76.5 * p[2] + 150.25 * p[1] + 29.25 * p[0]) / 255.0);
                for (int k = 0; k < 3; ++k) {
                    worstGrey = std::fmax(worstGrey, std::fabs(g[k] - l));
                    // Input and result are both scaled by 256 here: a channel of 128 gives v =
                    // 0.5, the curve gives 0.735, and about 188 is expected. Channel values 0 and
                    // 1 are left out of the comparison below, since 1 / 256 is less than 1 / 255.
                    const double v = p[k] / 256.0;
                    const double srgb = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
                    if (v >= 1 / 255.0)
                        worstGamma = std::fmax(worstGamma, std::fabs(e[k] - std::fmin(255.0, 256 * srgb)));
                }
            }
        std::printf(
            "   16 x 8 luminance copy: largest distance from the weighted grey %.2f; gamma-encoded copy: largest "
            "distance from the sRGB curve %.2f steps\n",
            worstGrey, worstGamma);
        // Half a step is what rounding to the nearest integer can cost; the extra 1e-3 absorbs
        // floating-point error. The gamma curve gets a wider margin.
        ok = ok && RenderCheck(worstGrey <= 0.5 + 1e-3 && worstGamma <= 2.5, "the grey and encoded pixels");
    }
    const std::uint64_t draws = board.Engine().GetStats().pixelDraws - drawsBefore;
    std::printf("   quads drawn by the pixel unit: %llu\n", static_cast<unsigned long long>(draws));
    // One quad each for the fill, the enlarged, reduced, YUY2, luminance and gamma copies. Right
    // pixels alone would not show that the pixel unit produced them.
    ok = ok && RenderCheck(draws == 6, "every road drawn by the pixel unit");
    // The hook holds a pointer to the wide surface, so it has to go before that surface is
    // deleted.
    board.Engine().SetPixelLayout(nullptr);
    for (RsSurface* s : {wide, small, big, half, yuv, rgb, grey, encoded})
        if (s != nullptr) {
            s->Release();
            delete s;
        }
    return ok;
}

}  // namespace

// Sets up the allocator, clock, board, drawing buffer and device in that order and takes them down
// in reverse. The inner scope makes the board's destructor run before the clock is reset and the
// allocator released.
bool RunPixelUnit() {
    GlobalAllocator::Acquire();
    SimClock::Instance().Reset();
    bool ok;
    {
        Board board;
        board.Engine().EnablePixelUnit(true);
        ok = RenderCheck(board.Services() != nullptr && board.Services()->AcquireDrawingBuffer(), "the drawing buffer");
        render::StandInDevice* device = ok ? MNew<render::StandInDevice>() : nullptr;
        ok = ok && RenderCheck(device != nullptr && device->Start(board.Services()), "device bring-up");
        if (ok) ok = PixelRoads(board, device);
        // Printed while the board still exists, as the error text belongs to its engine.
        if (!ok && board.Engine().Faulted())
            std::printf("   the pixel unit: %s\n", board.Engine().PixelUnitError().c_str());
        if (device != nullptr) {
            device->Stop();
            delete device;
        }
        if (board.Services() != nullptr) board.Services()->ReleaseDrawingBuffer();
    }
    SimClock::Instance().Reset();
    GlobalAllocator::Release();
    return ok;
}

}  // namespace tb
