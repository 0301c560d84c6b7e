// The colour program's draws run by the simulated board's pixel unit: a
// surface's fill and copies go through the device's emitter, LinuxServices
// and the direct requester, the board runs the quad, and the pixels are read
// back from board memory. References: pixman's nearest and bilinear scaling
// and YUY2 conversion, and the standards' YCbCr equations derived from their
// Kr, Kb.
#include <pixman.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "WDDM/Builtin/BuiltinColorProgram.h"
#include "testbed/board/SimPixelUnit.h"
#include "tests/rsdevice/DeviceFixture.h"

namespace {

class PixelUnit : public rsdev::DeviceTest {
protected:
    void SetUp() override {
        rsdev::DeviceTest::SetUp();
        rig->engine->EnablePixelUnit(true);
        // Tiled surfaces of other than 32-bit elements: laid out as the
        // surface's descriptor says (the pixel unit takes this layout over
        // the board model's). The 64-bit formats used here (41, 42) are laid
        // out as 32-bit elements of a row twice as wide: element x is at 2x.
        rig->engine->SetPixelLayout(
            [this](std::uint32_t address, std::uint32_t, std::uint32_t x, std::uint32_t y) -> std::uint64_t {
                for (RsSurface* s : made) {
                    const Zor::MmSurfDescEx& d = *s->GetDescriptor();
                    if (s->Allocation() == nullptr) continue;
                    const MUINT32 base = s->Allocation()->m_uiBaseAddress + d.Options().m_auiWord[3];
                    SurfaceAddressWalker w;
                    if ((address & ~3u) == base && w.Select(d, SurfaceAddressWalker::ConfigOf(d.m_uiMEMCONFIG),
                                                            SurfaceAddressWalker::BankModeOf(d.m_uiMEMCONFIG)))
                        return w.Address(base, 2 * x, y, 0);
                }
                return ~std::uint64_t{0};
            });
    }
    void TearDown() override {
        for (RsSurface* s : made) {
            s->Release();
            delete s;
        }
        made.clear();
        rsdev::DeviceTest::TearDown();
    }
    // Kind 3: a linear surface; kind 16 a tiled one (the colour program
    // draws only into tiled targets).
    RsSurface* Make(MUINT32 fmt, MUINT32 w, MUINT32 h, MUINT32 kind = 16) {
        RsSurface* s = device->CreateSurface(kind, fmt, w, h, 1, 1, nullptr);
        EXPECT_NE(s, nullptr) << fmt;
        if (s != nullptr) made.push_back(s);
        return s;
    }
    // A linear multi-plane surface: one surface per plane, made as the
    // device makes its own surfaces.
    RsSurface* MakePlanar(MUINT32 fmt, MUINT32 w, MUINT32 h) {
        RsSurfaceMemory m[3] = {RsSurfaceMemory::Default(), RsSurfaceMemory::Default(), RsSurfaceMemory::Default()};
        m[0].uiWidth = w, m[0].uiHeight = h, m[0].uiDepth = 1;
        RsResourceDesc d = RsResourceDesc::Make(fmt, 3, 3, m, 1, 1);
        d.uiFlags2 |= kDesc2Planes;
        const MUINT32 planes = Zor::PlaneCount(fmt);
        Zor::SurfDescInitOpt opt[3] = {};  // one per plane
        RsResourceBase* r = MNew<RsResourceBase>();
        RsSurface* s = MNew<RsSurface>();
        if (r == nullptr || s == nullptr || r->AllocateSurface(device, &d, m, planes, opt, 0, nullptr, 0) != 0) {
            delete s;
            delete r;
            return nullptr;
        }
        if (!s->Init(device, r, &d, m, opt, nullptr)) {
            delete s;
            r->FreeAllocation(1);
            delete r;
            return nullptr;
        }
        made.push_back(s);
        return s;
    }
    // Element (x, y) of a surface, through the surface's own addressing.
    std::uint8_t* Element(RsSurface* s, MUINT32 x, MUINT32 y, MUINT32) { return At(s, x, y); }
    // Runs the device's work on the board; the pixel unit must have drawn.
    void RunOnBoard(std::uint64_t drawsBefore) {
        const bool finished =
            Emitter().Flush(1) && e2e::RunUntil([&] { return rig->engine->Idle() || rig->engine->Faulted(); });
        ASSERT_TRUE(finished) << "the board finished: " << rig->engine->PixelUnitError();
        EXPECT_FALSE(rig->engine->Faulted()) << rig->engine->PixelUnitError();
        EXPECT_GT(rig->engine->GetStats().pixelDraws, drawsBefore) << "the pixel unit drew the quad";
    }
    std::uint64_t Draws() const { return rig->engine->GetStats().pixelDraws; }

    std::vector<RsSurface*> made;
};

// A 64-bit fill of a class-4 format with two different value words goes to
// the colour program's fill tail; the span is widened to multiples of 8 but
// only [x0, x1) may change.
TEST_F(PixelUnit, WideFillWritesItsFourComponentsInsideTheSpanOnly) {
    struct Case {
        MUINT32 format;
        MINT32 x0, x1;
    };
    static constexpr Case kCases[] = {{41, 3, 21}, {42, 8, 24}, {41, 0, 64}, {42, 13, 14}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.format);
        SCOPED_TRACE(c.x0);
        RsSurface* s = Make(c.format, 64, 8);
        ASSERT_NE(s, nullptr);
        for (MUINT32 y = 0; y < 8; ++y)
            for (MUINT32 x = 0; x < 64; ++x) {
                const std::uint64_t v = 0xA5A5000000000000ull | std::uint64_t(y) << 16 | x;
                std::memcpy(Element(s, 2 * x, y, 8), &v, 8);
            }
        RsFillRequest q{};
        q.oBox = RsBox{c.x0, 2, 0, c.x1, 6, 1};
        q.auiValue[0] = 0xFFFF0001u, q.auiValue[1] = 0x80007FFFu;
        const std::uint64_t before = Draws();
        ASSERT_EQ(s->Fill(&q), 1u);
        RunOnBoard(before);
        for (MUINT32 y = 0; y < 8; ++y)
            for (MUINT32 x = 0; x < 64; ++x) {
                std::uint64_t v = 0;
                std::memcpy(&v, Element(s, 2 * x, y, 8), 8);
                const bool inside = MINT32(x) >= c.x0 && MINT32(x) < c.x1 && y >= 2 && y < 6;
                const std::uint64_t want =
                    inside ? 0x80007FFFFFFF0001ull : 0xA5A5000000000000ull | std::uint64_t(y) << 16 | x;
                ASSERT_EQ(v, want) << x << "," << y;
            }
    }
}

class PixelmanImage {
public:
    PixelmanImage(pixman_format_code_t f, int w, int h, int stride) : bits_(size_t(stride) * h / 4 + 1) {
        image_ = pixman_image_create_bits(f, w, h, bits_.data(), stride);
    }
    ~PixelmanImage() { pixman_image_unref(image_); }
    pixman_image_t* get() { return image_; }
    std::uint8_t* bytes() { return reinterpret_cast<std::uint8_t*>(bits_.data()); }
    std::uint32_t* words() { return bits_.data(); }

private:
    std::vector<std::uint32_t> bits_;
    pixman_image_t* image_;
};

// pixman's composite of `src` scaled by 1/scale in both axes into w x h.
std::vector<std::uint32_t> PixmanScaled(pixman_image_t* src, int w, int h, double scale, pixman_filter_t filter) {
    PixelmanImage dst(PIXMAN_a8r8g8b8, w, h, w * 4);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(scale), pixman_double_to_fixed(scale));
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, filter, nullptr, 0);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_PAD);
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst.get(), 0, 0, 0, 0, 0, 0, w, h);
    pixman_image_set_transform(src, nullptr);
    return std::vector<std::uint32_t>(dst.words(), dst.words() + w * h);
}

// 32-bit copies through the colour program: enlarged 2x unfiltered equals
// pixman's nearest scaling; reduced 2:1 filtered is within 1 of its bilinear.
TEST_F(PixelUnit, ScaledCopiesMatchPixmanNearestAndBilinear) {
    struct Case {
        MUINT32 sw, sh, dw, dh;
        bool filter;
        pixman_filter_t reference;
        int tolerance;
    };
    static constexpr Case kCases[] = {
        {32, 24, 64, 48, false, PIXMAN_FILTER_NEAREST, 0},
        {64, 48, 32, 24, true, PIXMAN_FILTER_BILINEAR, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.sw);
        RsSurface* src = Make(12, c.sw, c.sh, 3);
        RsSurface* dst = Make(12, c.dw, c.dh);
        ASSERT_TRUE(src != nullptr && dst != nullptr);
        PixelmanImage ref(PIXMAN_a8r8g8b8, c.sw, c.sh, c.sw * 4);
        std::uint32_t seed = 12345;
        for (MUINT32 y = 0; y < c.sh; ++y)
            for (MUINT32 x = 0; x < c.sw; ++x) {
                seed = seed * 1103515245u + 12345u;
                const std::uint32_t v = seed ^ (seed >> 15);
                ref.words()[y * c.sw + x] = v;
                SetPixel32(src, x, y, v);
            }
        RsCopyRequest q = RsCopyRequest::Plain(src, RsBox{0, 0, 0, MINT32(c.sw), MINT32(c.sh), 1},
                                               RsBox{0, 0, 0, MINT32(c.dw), MINT32(c.dh), 1});
        if (c.filter) q.uiFlags |= kCopyFilter, q.uiFilter = 1;
        const std::uint64_t before = Draws();
        ASSERT_EQ(dst->Copy(&q), 1u);
        RunOnBoard(before);
        const std::vector<std::uint32_t> want = PixmanScaled(ref.get(), c.dw, c.dh, double(c.sw) / c.dw, c.reference);
        for (MUINT32 y = 0; y < c.dh; ++y)
            for (MUINT32 x = 0; x < c.dw; ++x) {
                const std::uint32_t got = Pixel32(dst, x, y), w = want[y * c.dw + x];
                for (int k = 0; k < 32; k += 8)
                    ASSERT_LE(std::abs(int((got >> k) & 255) - int((w >> k) & 255)), c.tolerance)
                        << x << "," << y << " got " << std::hex << got << " want " << w;
            }
    }
}

// Two chained sources with averaging: each pixel is the mean of the two
// sources' pixels (within 1 for the rounding of the halves).
TEST_F(PixelUnit, ChainedSourcesAreAveraged) {
    constexpr int W = 16, H = 8;
    RsSurface* a = Make(12, W, H, 3);
    RsSurface* b = Make(12, W, H, 3);
    RsSurface* dst = Make(12, W, H);
    ASSERT_TRUE(a != nullptr && b != nullptr && dst != nullptr);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            SetPixel32(a, MUINT32(x), MUINT32(y), 0xFF000000u | MUINT32(x * 16) << 16 | MUINT32(y * 30) << 8 | 0x11);
            SetPixel32(b, MUINT32(x), MUINT32(y),
                       0x01000000u | MUINT32(255 - x * 9) << 16 | MUINT32(y * 7) << 8 | 0xF3);
        }
    RsCopyRequest second = RsCopyRequest::Plain(b, RsBox{0, 0, 0, W, H, 1}, RsBox{0, 0, 0, W, H, 1});
    RsCopyRequest q = RsCopyRequest::Plain(a, RsBox{0, 0, 0, W, H, 1}, RsBox{0, 0, 0, W, H, 1});
    q.uiFlags |= kCopyChain | kCopySelector4;
    q.poNext = &second;
    const std::uint64_t before = Draws();
    ASSERT_EQ(RsSurfaceOps::ProgramCopy(dst, &q), 1u);
    RunOnBoard(before);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const std::uint32_t p = Pixel32(a, MUINT32(x), MUINT32(y)), r = Pixel32(b, MUINT32(x), MUINT32(y));
            const std::uint32_t got = Pixel32(dst, MUINT32(x), MUINT32(y));
            for (int k = 0; k < 32; k += 8) {
                const double mean = (((p >> k) & 255) + ((r >> k) & 255)) / 2.0;
                ASSERT_LE(std::fabs(double((got >> k) & 255) - mean), 0.5 + 1e-9) << x << "," << y << " bits " << k;
            }
        }
}

// YCbCr to RGB by the standard's equations from its Kr and Kb, studio range
// (Y 16-235, chroma 16-240), in double precision; channels 0-255 unclamped.
void StandardRgb(double kr, double kb, int Y, int Cb, int Cr, double out[3]) {
    const double kg = 1 - kr - kb;
    const double y = (Y - 16) / 219.0, pb = (Cb - 128) / 224.0, pr = (Cr - 128) / 224.0;
    const double r = y + 2 * (1 - kr) * pr;
    const double b = y + 2 * (1 - kb) * pb;
    const double g = (y - kr * r - kb * b) / kg;
    out[0] = 255 * r, out[1] = 255 * g, out[2] = 255 * b;
}

// A 64x48 YUY2 surface (format 69) blitted 1:1 into format 12 with the
// default and the BT.709 matrix: within 1 per channel of the standard's
// equations, and for the default matrix of pixman's YUY2 conversion.
TEST_F(PixelUnit, PackedYuvBlitMatchesTheStandardsAndPixman) {
    constexpr int W = 64, H = 48;
    struct Case {
        MUINT32 matrix;  // 0 default (studio BT.601), 1 BT.709
        double kr, kb;
        bool pixman;
    };
    static constexpr Case kCases[] = {{0, 0.299, 0.114, true}, {1, 0.2126, 0.0722, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.matrix);
        RsSurface* src = Make(69, W, H, 3);
        RsSurface* dst = Make(12, W, H);
        ASSERT_TRUE(src != nullptr && dst != nullptr);
        PixelmanImage ref(PIXMAN_yuy2, W, H, W * 2);
        // Luma and chroma inside the studio range, every pair different.
        for (int y = 0; y < H; ++y) {
            std::uint8_t* row = Element(src, 0, MUINT32(y), 2);
            ASSERT_NE(row, nullptr);
            for (int x = 0; x < W; x += 2) {
                const std::uint8_t p[4] = {
                    std::uint8_t(16 + (x * 7 + y * 3) % 220), std::uint8_t(16 + (x * 5 + y * 11) % 225),
                    std::uint8_t(16 + (x * 13 + y) % 220), std::uint8_t(16 + (x * 3 + y * 17) % 225)};
                std::memcpy(row + 2 * x, p, 4);
                std::memcpy(ref.bytes() + y * W * 2 + 2 * x, p, 4);
            }
        }
        RsCopyRequest q = RsCopyRequest::Plain(src, RsBox{0, 0, 0, W, H, 1}, RsBox{0, 0, 0, W, H, 1});
        q.uiFlags |= kCopyStrictFormats;
        q.uiConversion = c.matrix;
        const std::uint64_t before = Draws();
        ASSERT_EQ(dst->Copy(&q), 1u);
        RunOnBoard(before);
        std::vector<std::uint32_t> viaPixman;
        if (c.pixman) viaPixman = PixmanScaled(ref.get(), W, H, 1.0, PIXMAN_FILTER_NEAREST);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const std::uint8_t* p = Element(src, MUINT32(x & ~1), MUINT32(y), 2);
                double rgb[3];
                StandardRgb(c.kr, c.kb, p[(x & 1) * 2], p[1], p[3], rgb);
                const std::uint32_t got = Pixel32(dst, MUINT32(x), MUINT32(y));
                for (int k = 0; k < 3; ++k) {
                    const double want = std::fmin(255.0, std::fmax(0.0, rgb[k]));
                    const int g = int((got >> (16 - 8 * k)) & 255);
                    ASSERT_LE(std::fabs(g - want), 1.0 + 1e-9) << x << "," << y << " channel " << k;
                    if (c.pixman) {
                        ASSERT_LE(std::abs(g - int((viaPixman[y * W + x] >> (16 - 8 * k)) & 255)), 1)
                            << x << "," << y << " channel " << k << " against pixman";
                    }
                }
            }
    }
}

// Planar YCbCr sources, each plane a texture unit of the chain the copy
// builds: format 60 (three 8-bit planes: Y, then Cr and Cb at half size in
// both directions), 62 and 65 (Y, then one plane of Cb, Cr byte pairs at a
// quarter and at half the width), 64 x 48 into format 12 with the default
// matrix: within 1 per channel of the studio-range BT.601 equations,
// chroma taken from the plane texel under the pixel (point sampling).
TEST_F(PixelUnit, PlanarYuvBlitMatchesTheStandard) {
    constexpr int W = 64, H = 48;
    struct Case {
        MUINT32 format;
        MUINT32 cbPlane, cbByte, crPlane, crByte, bytesPerChroma;
        int dx, dy;  // chroma subsampling
    };
    static constexpr Case kCases[] = {{60, 2, 0, 1, 0, 1, 2, 2}, {62, 1, 0, 1, 1, 2, 4, 1}, {65, 1, 0, 1, 1, 2, 2, 1}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.format);
        RsSurface* src = MakePlanar(c.format, W, H);
        RsSurface* dst = Make(12, W, H);
        ASSERT_TRUE(src != nullptr && dst != nullptr);
        RsSurface* planes[3] = {src->GetPlane(0), src->GetPlane(1), c.format == 60 ? src->GetPlane(2) : nullptr};
        ASSERT_TRUE(planes[0] != nullptr && planes[1] != nullptr && (c.format != 60 || planes[2] != nullptr));
        auto luma = [](int x, int y) { return 16 + (x * 7 + y * 3) % 220; };
        auto cb = [](int x, int y) { return 16 + (x * 5 + y * 11) % 225; };
        auto cr = [](int x, int y) { return 16 + (x * 13 + y * 17) % 225; };
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                std::uint8_t* p = Element(planes[0], MUINT32(x), MUINT32(y), 1);
                ASSERT_NE(p, nullptr);
                *p = std::uint8_t(luma(x, y));
            }
        for (int y = 0; y < H / c.dy; ++y)
            for (int x = 0; x < W / c.dx; ++x) {
                std::uint8_t* b = Element(planes[c.cbPlane], MUINT32(x), MUINT32(y), c.bytesPerChroma);
                std::uint8_t* r = Element(planes[c.crPlane], MUINT32(x), MUINT32(y), c.bytesPerChroma);
                ASSERT_TRUE(b != nullptr && r != nullptr);
                b[c.cbByte] = std::uint8_t(cb(x, y));
                r[c.crByte] = std::uint8_t(cr(x, y));
            }
        RsCopyRequest q = RsCopyRequest::Plain(src, RsBox{0, 0, 0, W, H, 1}, RsBox{0, 0, 0, W, H, 1});
        const std::uint64_t before = Draws();
        ASSERT_EQ(dst->Copy(&q), 1u);
        RunOnBoard(before);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                double rgb[3];
                StandardRgb(0.299, 0.114, luma(x, y), cb(x / c.dx, y / c.dy), cr(x / c.dx, y / c.dy), rgb);
                const std::uint32_t got = Pixel32(dst, MUINT32(x), MUINT32(y));
                for (int k = 0; k < 3; ++k)
                    ASSERT_LE(std::fabs(int((got >> (16 - 8 * k)) & 255) - std::fmin(255.0, std::fmax(0.0, rgb[k]))),
                              1.0 + 1e-9)
                        << x << "," << y << " channel " << k;
            }
    }
}

// Request bits the engine blit refuses, which select colour-program stages.
constexpr MUINT32 kCopyGammaEncode = 1u << 10;  // F1 bit 2: gamma encode (exponent 1/2.4)
constexpr MUINT32 kCopyGammaDecode = 1u << 11;  // F1 bit 3: gamma decode (2.4)
constexpr MUINT32 kCopyLuminance = 1u << 29;    // F3 bit 5: luminance

// A 16 x 16 ramp of every byte value in each colour channel (red v, green
// 255 - v, blue v * 7 mod 256) with alpha v * 3 mod 256.
std::uint32_t RampPixel(int v) {
    return std::uint32_t(v * 3 & 255) << 24 | std::uint32_t(v) << 16 | std::uint32_t(255 - v) << 8 |
           std::uint32_t(v * 7 & 255);
}

// A luminance copy writes grey: every colour channel gets the weighted sum
// 76.5/255 R + 150.25/255 G + 29.25/255 B of the source, alpha is scaled
// by 256/255 (white stays white), within half a step.
TEST_F(PixelUnit, LuminanceCopyWritesTheWeightedGrey) {
    constexpr int W = 16, H = 16;
    RsSurface* src = Make(12, W, H, 3);
    RsSurface* dst = Make(12, W, H);
    ASSERT_TRUE(src != nullptr && dst != nullptr);
    for (int v = 0; v < W * H; ++v) SetPixel32(src, MUINT32(v % W), MUINT32(v / W), RampPixel(v));
    SetPixel32(src, 0, 0, 0xFFFFFFFFu);
    RsCopyRequest q = RsCopyRequest::Plain(src, RsBox{0, 0, 0, W, H, 1}, RsBox{0, 0, 0, W, H, 1});
    q.uiFlags |= kCopyLuminance;
    const std::uint64_t before = Draws();
    ASSERT_EQ(dst->Copy(&q), 1u);
    RunOnBoard(before);
    for (int v = 0; v < W * H; ++v) {
        const std::uint32_t p = Pixel32(src, MUINT32(v % W), MUINT32(v / W)),
                            got = Pixel32(dst, MUINT32(v % W), MUINT32(v / W));
        const double l = (76.5 * ((p >> 16) & 255) + 150.25 * ((p >> 8) & 255) + 29.25 * (p & 255)) / 255.0;
        const double a = std::fmin(255.0, (p >> 24) * 256.0 / 255.0);
        for (int k = 0; k < 24; k += 8)
            ASSERT_LE(std::fabs(double((got >> k) & 255) - std::fmin(255.0, l)), 0.5 + 1e-3) << v << " bits " << k;
        ASSERT_LE(std::fabs(double(got >> 24) - a), 0.5 + 1e-3) << v;
    }
    EXPECT_EQ(Pixel32(dst, 0, 0), 0xFFFFFFFFu) << "white stays white";
}

// A signed format (56: four signed bytes) copied with a change of size:
// the rounding stage writes each channel as its two's complement in the
// byte. Enlarged 2x unfiltered every byte comes back as it was; reduced 2:1
// filtered each byte, read as signed, is within 1 of the signed mean of the
// four source bytes (an unsigned mean of 0x7F and 0x81 would be 0x80).
TEST_F(PixelUnit, SignedCopiesKeepTheirSignsThroughScaling) {
    constexpr int W = 16, H = 8;
    struct Case {
        int dw, dh;
        bool filter;
    };
    static constexpr Case kCases[] = {{32, 16, false}, {8, 4, true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.dw);
        RsSurface* src = Make(56, W, H, 3);
        RsSurface* dst = Make(56, MUINT32(c.dw), MUINT32(c.dh));
        ASSERT_TRUE(src != nullptr && dst != nullptr);
        std::uint32_t seed = 99;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                seed = seed * 1103515245u + 12345u;
                std::uint32_t v = seed ^ (seed >> 13);
                if ((x + y) % 3 == 0) v = 0x817F7F81u;  // the extremes: -127, 127
                SetPixel32(src, MUINT32(x), MUINT32(y), v);
            }
        RsCopyRequest q = RsCopyRequest::Plain(src, RsBox{0, 0, 0, W, H, 1}, RsBox{0, 0, 0, c.dw, c.dh, 1});
        if (c.filter) q.uiFlags |= kCopyFilter, q.uiFilter = 1;
        const std::uint64_t before = Draws();
        ASSERT_EQ(dst->Copy(&q), 1u);
        RunOnBoard(before);
        for (int y = 0; y < c.dh; ++y)
            for (int x = 0; x < c.dw; ++x) {
                const std::uint32_t got = Pixel32(dst, MUINT32(x), MUINT32(y));
                for (int k = 0; k < 32; k += 8) {
                    const int g = std::int8_t(got >> k);
                    if (!c.filter) {
                        ASSERT_EQ(g, std::int8_t(Pixel32(src, MUINT32(x / 2), MUINT32(y / 2)) >> k))
                            << x << "," << y << " bits " << k;
                        continue;
                    }
                    double mean = 0;
                    for (int j = 0; j < 4; ++j)
                        mean += std::int8_t(Pixel32(src, MUINT32(2 * x + (j & 1)), MUINT32(2 * y + j / 2)) >> k);
                    ASSERT_LE(std::fabs(g - mean / 4), 1.0) << x << "," << y << " bits " << k;
                }
            }
    }
}

// sRGB (IEC 61966-2-1), encode and decode.
double SrgbEncode(double x) { return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055; }
double SrgbDecode(double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); }

// Gamma copies: every byte value through the fitted curves against the
// sRGB curve (fits within 0.0073 when encoding, 0.0008 when decoding, so
// within 2.5 and 1 steps of 256 after rounding); encoding writes 0 below
// 1/255 and decoding below 11/255 (the curves' own cut-offs); alpha is
// copied unchanged.
TEST_F(PixelUnit, GammaCopiesFollowTheSrgbCurve) {
    constexpr int W = 16, H = 16;
    struct Case {
        MUINT32 flag;
        double (*curve)(double);
        double cut, tolerance;
    };
    const Case kCases[] = {{kCopyGammaEncode, SrgbEncode, 1 / 255.0, 2.5},
                           {kCopyGammaDecode, SrgbDecode, 11 / 255.0, 1.0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.flag);
        RsSurface* src = Make(12, W, H, 3);
        RsSurface* dst = Make(12, W, H);
        ASSERT_TRUE(src != nullptr && dst != nullptr);
        for (int v = 0; v < W * H; ++v) SetPixel32(src, MUINT32(v % W), MUINT32(v / W), RampPixel(v));
        RsCopyRequest q = RsCopyRequest::Plain(src, RsBox{0, 0, 0, W, H, 1}, RsBox{0, 0, 0, W, H, 1});
        q.uiFlags |= c.flag;
        const std::uint64_t before = Draws();
        ASSERT_EQ(dst->Copy(&q), 1u);
        RunOnBoard(before);
        for (int v = 0; v < W * H; ++v) {
            const std::uint32_t p = RampPixel(v), got = Pixel32(dst, MUINT32(v % W), MUINT32(v / W));
            for (int k = 0; k < 24; k += 8) {
                const double x = ((p >> k) & 255) / 256.0;
                const double want = x < c.cut ? 0.0 : std::fmin(255.0, 256.0 * c.curve(x));
                ASSERT_LE(std::fabs(double((got >> k) & 255) - want), x < c.cut ? 0.0 : c.tolerance)
                    << v << " bits " << k;
            }
            ASSERT_EQ(got >> 24, p >> 24) << v;
        }
    }
}

// The unit's own decoding, on a register state written as the engine
// writes it: a program whose tail is the output pair draws; one whose words
// are a stage the unit does not run (the sign fix, the bias) or that never
// carries the marker fails the draw with the word named.
class PixelUnitWords : public ::testing::Test {
protected:
    void Put(std::uint8_t r, std::uint32_t v) {
        st.Apply(r, v);
        result = unit.Observe(st, r, v, 0, [this](std::uint32_t gpu, std::uint32_t n) -> std::uint8_t* {
            return gpu + std::uint64_t(n) <= memory.size() ? memory.data() + gpu : nullptr;
        });
    }
    // Program words at 56 on, the control word, a 4 x 1 target of format
    // 102 at 0x100, no sources, and the quad (0, 0, 4, 1).
    void Draw(const std::vector<std::uint64_t>& words) {
        for (std::uint32_t k = 0; k < 192; ++k) {
            const std::uint64_t w = k >= 56 && k - 56 < words.size() ? words[k - 56] : 0;
            Put(0x8F, 0x80000000u | ((8 * k) & 0xFC0));
            Put(static_cast<std::uint8_t>(0x90 + ((2 * k) & 15)), static_cast<std::uint32_t>(w));
            Put(static_cast<std::uint8_t>(0x91 + ((2 * k) & 15)), static_cast<std::uint32_t>(w >> 32));
        }
        Put(0xF0, 0xC0380000u);
        Put(0x88, 0);
        Put(0xB0, 0x100);
        Put(0xB1, 102u << 25 | 4);
        Put(0x48, 0x3F800000u), Put(0x4C, 0), Put(0x4E, 0), Put(0x50, 0);
        Put(0x48, 0x3F800000u), Put(0x4C, 0), Put(0x4F, 0x3F800000u), Put(0x5E, 0x40800000u);
    }
    tb::render::RegisterState st;
    tb::SimPixelUnit unit;
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(0x200, 0xEE);
    tb::SimPixelUnit::Result result = tb::SimPixelUnit::Result::None;
};

TEST_F(PixelUnitWords, RunsWhatItKnowsAndRefusesTheRest) {
    // Output of codes 0 and 2 (all zero without sources), marked, two fillers.
    Draw({0xE0840C1FFFC02D1Dull, 0xA0840C1FFFC12D1Eull, 0, 0});
    EXPECT_EQ(result, tb::SimPixelUnit::Result::Drawn) << unit.Error();
    EXPECT_EQ(memory[0x100], 0) << "the target was written";
    EXPECT_EQ(memory[0x10F], 0);
    EXPECT_EQ(memory[0x110], 0xEE) << "and nothing past the quad";

    // The luminance, rounding and gamma tails as the colour program builds
    // them for one sample (marker on the fourth word from the end).
    const std::pair<const char*, std::vector<std::uint64_t>> kKnown[] = {
        {"luminance",
         {0xA025800FE03F841Dull, 0xE0458FCFE002051Dull, 0xAE9FCF0FFFFF851Eull, 0xE045CC0FE082AD1Dull,
          0xA045CD5FE082AD1Eull, 0xA0840C1FFFC22D1Dull, 0xA0840C1FFFC2AD1Eull}},
        {"rounding",
         {0xA045807FE03F841Cull, 0xA29FCF1FFFC2001Cull, 0xE045807FE0BF851Cull, 0xA29FCF1FFFC2821Cull,
          0xA0840C1FFFC02D1Dull, 0xA0840C1FFFC12D1Eull}},
        {"gamma decoding",
         {0xB047015FE00D041Cull, 0xB047415FE08D851Cull, 0xAC460150803F861Cull, 0xAC464150A0BF871Cull,
          0xAC458150C03F841Cull, 0xAC45C150E0BF851Cull, 0xA3C7804FE03F831Cull, 0xAE87833FFFFF840Cull,
          0xE3C7804FE0BF811Cull, 0xAE87833FFFFF8508ull, 0xA0840C1FFFC22D1Dull, 0xA0840C1FFFC2AD1Eull}},
        {"gamma encoding",
         {0xB047015FE00D041Cull, 0xB047415FE08D851Cull, 0xAC460150803F861Cull, 0xAC464150A0BF871Cull,
          0xAC458150C03F841Cull, 0xAC45C150E0BF851Cull, 0xB049815FE012081Cull, 0xB049C15FE092891Cull,
          0xAC488151003F861Cull, 0xAC48C15120BF871Cull, 0xAC480150C03F881Cull, 0xAC484150E0BF891Cull,
          0xAC478151003F861Cull, 0xAC47C15120BF871Cull, 0xA3CA004FE03F837Cull, 0xAE9FCF1FFFC3040Cull,
          0xA3CA004FE0BF837Cull, 0xAE9FCF1FFFC3850Cull, 0xA3CA034FE03F831Cull, 0xAE84030FFFFF840Cull,
          0xE3CA034FE0BF811Cull, 0xAE84030FFFFF8508ull, 0xA0840C1FFFC22D1Dull, 0xA0840C1FFFC2AD1Eull}},
    };
    for (const auto& k : kKnown) {
        Draw(k.second);
        EXPECT_EQ(result, tb::SimPixelUnit::Result::Drawn) << k.first << ": " << unit.Error();
    }

    struct Refused {
        const char* what;
        std::vector<std::uint64_t> words;
        const char* word;
    };
    const Refused kRefused[] = {
        {"sign fix",
         {0xAF1FCDD01FC0041Cull, 0xAF1FCDD05FC1051Cull, 0xE305804FE13F807Cull, 0xA305804FE17F827Cull,
          0xA0840C1FFFC02D1Dull, 0xA0840C1FFFC12D1Eull},
         "word 56: AF1FCDD01FC0041C"},
        {"bias",
         {0xAC9FCDD01FCC041Cull, 0xAC9FCDD05FCD051Cull, 0xEC5FCF50410C061Cull, 0xAC5FCF50414D071Cull,
          0xA0840C1FFFC32D1Dull, 0xA0840C1FFFC3AD1Eull},
         "word 56: AC9FCDD01FCC041C"},
        {"no marker", {0xA0840C1FFFC02D1Dull, 0xA0840C1FFFC12D1Eull}, "carries the marker"},
        {"a gamma curve out of its chain",
         {0xB047015FE00D041Cull, 0xB047415FE08D851Cull, 0xAC460150803F8C1Cull, 0xAC464150A0BF871Cull,
          0xAC458150C03F841Cull, 0xAC45C150E0BF851Cull, 0xA3C7804FE03F831Cull, 0xAE87833FFFFF840Cull,
          0xE3C7804FE0BF811Cull, 0xAE87833FFFFF8508ull, 0xA0840C1FFFC22D1Dull, 0xA0840C1FFFC2AD1Eull},
         "out of its chain"},
        {"rounding on two registers",
         {0xA045807FE03F841Cull, 0xA29FCF1FFFC3001Cull, 0xA0840C1FFFC02D1Dull, 0xE0840C1FFFC12D1Eull, 0, 0},
         "two registers"},
    };
    for (const Refused& r : kRefused) {
        Draw(r.words);
        EXPECT_EQ(result, tb::SimPixelUnit::Result::Fault) << r.what;
        EXPECT_NE(unit.Error().find(r.word), std::string::npos) << r.what << ": " << unit.Error();
    }
}

}  // namespace
