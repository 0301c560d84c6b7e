// The CPU form of the converting copy (YCbCr video into RGB levels) against
// a plain per-pixel evaluation of its formula on random frames: the colour
// matrix of the controls (contrast on Y, hue rotation and saturation of
// (Cb, Cr), then the default YCbCr-to-RGB table, offsets a = (-1/16, -1/2,
// -1/2) and brightness on Y's row), point sampling at pixel centres, every
// source and destination format, odd sizes, scaling both ways, plane masks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "WDDM/Resources/RsSubSurface.h"

namespace {

// The reference: each destination pixel on its own, in double precision.
struct Reference {
    // Row i of m belongs to an input (Y, Cb, Cr) and column j to an output (R, G, B); r is what is
    // added to each output.
    double m[3][3] = {}, r[3] = {};
    Reference(double b, double c, double h, double s) {
        const double t[3][3] = {{1.164, 1.164, 1.164}, {0.0, -0.392, 2.017}, {1.596, -0.813, 0.0}};
        const double ch = std::cos(h), sh = std::sin(h);
        // Contrast scales Y alone. The lower 2 x 2 part turns the (Cb, Cr) pair by h and scales it
        // by s, and the loop below multiplies this by the table t.
        const double khs[3][3] = {{c, 0, 0}, {0, ch * s, -sh * s}, {0, sh * s, ch * s}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) m[i][j] += khs[i][k] * t[k][j];
        const double a[3] = {-1.0 / 16, -0.5, -0.5};
        for (int j = 0; j < 3; ++j) {
            // Brightness goes through the plain table t, so contrast doesn't scale it, while the
            // offsets a go through the adjusted m. With neutral controls red gets -1.164 / 16 -
            // 1.596 / 2 = -0.87075.
            r[j] = b * t[0][j];
            for (int i = 0; i < 3; ++i) r[j] += a[i] * m[i][j];
        }
    }
    // Clamps first and then rounds halves up, so 0.5 becomes 128 and nothing can leave the byte.
    static unsigned Channel(double v) {
        const double c = v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
        return static_cast<unsigned>(c * 255.0 + 0.5);
    }
    // Rounds only at the very end. With neutral controls and Y = Cb = Cr = 128, red is 0.50196 *
    // 2.76 - 0.87075 = 0.51466, which gives 131.
    unsigned Rgb(unsigned Y, unsigned Cb, unsigned Cr) const {
        const double c[3] = {Y / 255.0, Cb / 255.0, Cr / 255.0};
        unsigned o[3];
        for (int k = 0; k < 3; ++k) o[k] = Channel(c[0] * m[0][k] + c[1] * m[1][k] + c[2] * m[2][k] + r[k]);
        return o[0] << 16 | o[1] << 8 | o[2];
    }
};

// The source position under the centre of destination pixel i, in integers: 4 source pixels over 2
// give offsets 1 and 3, 2 over 4 give 0, 0, 1, 1. With equal sizes it is i itself. No operand is
// negative, so the division rounds down.
long long Sample(long long o, long long m, long long n, long long i) { return o + ((2 * i + 1) * m) / (2 * n); }

TEST(ConvertRows, MatchesThePerPixelFormulaOnRandomFrames) {
    // A fixed seed, so a failing round comes back on every run.
    std::mt19937 rng(75);
    const MUINT32 sources[] = {60, 68, 69}, dests[] = {10, 12, 13};
    for (int round = 0; round < 240; ++round) {
        // The two remainders run through all nine pairs of source and destination format every
        // nine rounds.
        const MUINT32 sf = sources[round % 3], df = dests[(round / 3) % 3];
        const bool planar = sf == 60;
        // Surfaces of odd and even sizes; the packed formats hold pixel pairs.
        const long long sW = 2 + rng() % 70 + (planar ? 0 : 0), sH = 2 + rng() % 50;
        const long long srcW = planar ? sW : (sW + 1) & ~1LL;
        const long long dW = 1 + rng() % 90, dH = 1 + rng() % 60;
        const long long sx = rng() % srcW, sy = rng() % sH;
        // At least one pixel and never past the surface, so every box is a legal one.
        long long sw = 1 + rng() % (srcW - sx);
        const long long sh = 1 + rng() % (sH - sy);
        const long long dx = rng() % dW, dy = rng() % dH;
        long long dw = 1 + rng() % (dW - dx), dh = 1 + rng() % (dH - dy);
        // Every fourth round unscaled across (the columns of a planar source
        // then take their chroma in pairs, from an odd or even column).
        if (round % 4 == 0) sw = dw = std::min(sw, dW - dx);
        // Random slack after each row, so code that takes the pitch for the row length fails. An
        // odd width still needs a chroma sample for its last column, hence the rounding up.
        const long long yPitch = (planar ? srcW : 2 * srcW) + rng() % 9, cPitch = (srcW + 1) / 2 + rng() % 5;
        std::vector<MUINT8> Yp(yPitch * sH), Vp(cPitch * ((sH + 1) / 2)), Up(cPitch * ((sH + 1) / 2));
        for (auto* p : {&Yp, &Vp, &Up})
            for (auto& b : *p) b = static_cast<MUINT8>(rng());
        const int bpp = df == 10 ? 2 : 4;
        const long long dPitch = dW * bpp + 4 * (rng() % 3);
        std::vector<MUINT8> got(dPitch * dH), want;
        // The destination starts out random and want starts as its copy, so the final comparison
        // also covers pixels outside the box, row padding and bits the mask protects.
        for (auto& b : got) b = static_cast<MUINT8>(rng());
        want = got;
        // All bits, alternate bytes, only the lower half random, and wholly random. A 16-bit
        // destination uses just the low 16 bits.
        const MUINT32 masks[] = {0xFFFFFFFFu, 0x00FF00FFu, 0xFFFF0000u | static_cast<MUINT32>(rng() & 0xFFFF),
                                 static_cast<MUINT32>(rng())};
        const MUINT32 mask = masks[rng() % 4];
        double colour[4] = {0.0, 1.0, 0.0, 1.0};
        // Odd rounds get random controls, even ones neutral. The rounds unscaled across are
        // multiples of four and so always run with neutral controls.
        if (round % 2) {
            std::uniform_real_distribution<double> b(-0.5, 0.5), c(0.0, 2.0), h(-3.2, 3.2), s(0.0, 2.0);
            colour[0] = b(rng), colour[1] = c(rng), colour[2] = h(rng), colour[3] = s(rng);
        }
        const Reference ref(colour[0], colour[1], colour[2], colour[3]);
        // Format 68 has luma in the second byte of each 16-bit unit, format 69 in the first, with
        // chroma in the other.
        const unsigned lumaByte = sf == 68 ? 1 : 0, chromaByte = 1 - lumaByte;
        for (long long j = 0; j < dh; ++j) {
            const long long ry = Sample(sy, sh, dh, j);
            for (long long i = 0; i < dw; ++i) {
                const long long rx = Sample(sx, sw, dw, i);
                unsigned Y, Cb, Cr;
                if (planar) {
                    // Chroma is halved by the position in the surface, not in the box, so a box
                    // starting at an odd column or row shares its first sample with a pixel
                    // outside it.
                    Y = Yp[ry * yPitch + rx], Cr = Vp[(ry / 2) * cPitch + rx / 2], Cb = Up[(ry / 2) * cPitch + rx / 2];
                } else {
                    const MUINT8* row = &Yp[ry * yPitch];
                    Y = row[rx * 2 + lumaByte];
                    // Both pixels of a pair share one Cb and one Cr. For rx = 5 in format 69, Y is
                    // at byte 10, Cb at 9 and Cr at 11.
                    Cb = row[(rx & ~1LL) * 2 + chromaByte], Cr = row[(rx & ~1LL) * 2 + 2 + chromaByte];
                }
                const unsigned rgb = ref.Rgb(Y, Cb, Cr);
                MUINT8* at = &want[(dy + j) * dPitch + (dx + i) * bpp];
                if (bpp == 2) {
                    MUINT16 p;
                    std::memcpy(&p, at, 2);
                    // Keeps the top 5, 6 and 5 bits of red, green and blue without rounding again,
                    // so the result depends on the 8-bit values already rounded.
                    const unsigned n = (rgb >> 19) << 11 | ((rgb >> 10) & 0x3F) << 5 | (rgb & 0xFF) >> 3;
                    p = static_cast<MUINT16>((p & ~mask) | (n & mask));
                    std::memcpy(at, &p, 2);
                } else {
                    MUINT32 p;
                    std::memcpy(&p, at, 4);
                    // Alpha is set to 0xFF before the mask is applied, so it too changes only
                    // where the mask allows.
                    p = (p & ~mask) | ((0xFF000000u | rgb) & mask);
                    std::memcpy(at, &p, 4);
                }
            }
        }
        RsConvertRowsJob job{};
        job.uiSourceFormat = sf, job.uiDestFormat = df;
        // The second plane is Cr and the third Cb. Swapping them would exchange the two chroma
        // inputs.
        job.apucPlane[0] = Yp.data(), job.aiPitch[0] = yPitch;
        job.apucPlane[1] = Vp.data(), job.aiPitch[1] = cPitch;
        job.apucPlane[2] = Up.data(), job.aiPitch[2] = cPitch;
        job.pucDst = got.data(), job.iDstPitch = dPitch;
        job.iSx = sx, job.iSy = sy, job.iSw = sw, job.iSh = sh;
        job.iDx = dx, job.iDy = dy, job.iDw = dw, job.iDh = dh;
        job.uiPlaneMask = mask;
        std::memcpy(job.adColour, colour, sizeof colour);
        ASSERT_EQ(RsConvertRows(job), 1u);
        ASSERT_EQ(got, want) << "round " << round << ": format " << sf << " into " << df << ", source box " << sx << ","
                             << sy << " " << sw << "x" << sh << ", destination box " << dx << "," << dy << " " << dw
                             << "x" << dh << ", mask " << std::hex << mask;
    }
}

// The chunked columns of a wide frame (more than one chunk), unscaled.
TEST(ConvertRows, WideFrameMatchesTheFormula) {
    std::mt19937 rng(7);
    // Both sizes are odd, so the last column and the last row each have a chroma sample to
    // themselves: 642 by 3 samples.
    const long long w = 1283, h = 5;
    std::vector<MUINT8> Yp(w * h), Vp(((w + 1) / 2) * 3), Up(((w + 1) / 2) * 3);
    for (auto* p : {&Yp, &Vp, &Up})
        for (auto& b : *p) b = static_cast<MUINT8>(rng());
    std::vector<MUINT32> got(w * h);
    RsConvertRowsJob job{};
    job.uiSourceFormat = 60, job.uiDestFormat = 12;
    job.apucPlane[0] = Yp.data(), job.aiPitch[0] = w;
    job.apucPlane[1] = Vp.data(), job.aiPitch[1] = (w + 1) / 2;
    job.apucPlane[2] = Up.data(), job.aiPitch[2] = (w + 1) / 2;
    job.pucDst = reinterpret_cast<MUINT8*>(got.data()), job.iDstPitch = w * 4;
    job.iSw = job.iDw = w, job.iSh = job.iDh = h;
    job.uiPlaneMask = 0xFFFFFFFFu;
    // The zeroed job would mean contrast and saturation 0, so neutral controls have to be set
    // explicitly.
    job.adColour[1] = job.adColour[3] = 1.0;
    ASSERT_EQ(RsConvertRows(job), 1u);
    const Reference ref(0.0, 1.0, 0.0, 1.0);
    for (long long y = 0; y < h; ++y)
        for (long long x = 0; x < w; ++x) {
            const long long c = (y / 2) * ((w + 1) / 2) + x / 2;
            ASSERT_EQ(got[y * w + x], 0xFF000000u | ref.Rgb(Yp[y * w + x], Up[c], Vp[c])) << x << "," << y;
        }
}

// Every (Y, Cb, Cr) triple once, unscaled: a 4096 x 4096 planar frame
// whose 2 x 2 blocks share a chroma pair, under neutral and adjusted
// controls; and the packed layouts on a random half of the triples. Each
// pixel must be the formula's to the bit, including the sums that fall
// next to a rounding boundary.
struct Frame {
    // The packed formats use only Y, at two bytes a pixel, and leave the chroma planes empty with
    // a pitch of 0.
    long long w, h, yPitch, cPitch;
    std::vector<MUINT8> Y, V, U;
    std::vector<MUINT32> out;
};

Frame EveryTriplePlanar() {
    Frame f{4096, 4096, 4096, 2048, {}, {}, {}, {}};
    f.Y.resize(4096 * 4096), f.V.resize(2048 * 2048), f.U.resize(2048 * 2048), f.out.resize(4096 * 4096);
    for (long long c = 0; c < 2048 * 2048; ++c) {
        const long long cx = c % 2048, cy = c / 2048;
        // The block number c has 22 bits: the low 8 are Cb, the next 8 Cr, and the top 6 choose a
        // group of four luma values, one for each pixel of the block. Block 0x030201 has Cb 1, Cr
        // 2 and lumas 12 to 15. No triple occurs twice.
        f.U[c] = static_cast<MUINT8>(c), f.V[c] = static_cast<MUINT8>(c >> 8);
        const unsigned g = static_cast<unsigned>(c >> 16) * 4;
        for (unsigned q = 0; q < 4; ++q) f.Y[(2 * cy + q / 2) * 4096 + 2 * cx + q % 2] = static_cast<MUINT8>(g + q);
    }
    return f;
}

void Convert(Frame& f, MUINT32 sf, const double (&colour)[4]) {
    RsConvertRowsJob job{};
    job.uiSourceFormat = sf, job.uiDestFormat = 12;
    job.apucPlane[0] = f.Y.data(), job.aiPitch[0] = f.yPitch;
    job.apucPlane[1] = f.V.data(), job.aiPitch[1] = f.cPitch;
    job.apucPlane[2] = f.U.data(), job.aiPitch[2] = f.cPitch;
    job.pucDst = reinterpret_cast<MUINT8*>(f.out.data()), job.iDstPitch = f.w * 4;
    job.iSw = job.iDw = f.w, job.iSh = job.iDh = f.h;
    job.uiPlaneMask = 0xFFFFFFFFu;
    std::memcpy(job.adColour, colour, sizeof colour);
    // A failed assertion leaves only this helper. The calling test goes on and compares whatever
    // the output holds.
    ASSERT_EQ(RsConvertRows(job), 1u);
}

TEST(ConvertRows, EveryTripleMatchesTheFormula) {
    static const double kControls[][4] = {{0.0, 1.0, 0.0, 1.0}, {0.1, 1.3, 0.7, 0.6}, {-0.25, 0.8, -2.5, 1.7}};
    Frame f = EveryTriplePlanar();
    for (const auto& colour : kControls) {
        const Reference ref(colour[0], colour[1], colour[2], colour[3]);
        Convert(f, 60, colour);
        long long wrong = 0;
        for (long long y = 0; y < f.h; ++y)
            for (long long x = 0; x < f.w; ++x) {
                const long long c = (y / 2) * f.cPitch + x / 2;
                const MUINT32 want = 0xFF000000u | ref.Rgb(f.Y[y * f.yPitch + x], f.U[c], f.V[c]);
                // Only a mismatch reaches the counter, so all of them are counted while just the
                // first five are printed; a systematic error would otherwise flood the log.
                if (f.out[y * f.w + x] != want && wrong++ < 5)
                    ADD_FAILURE() << "Y " << int(f.Y[y * f.yPitch + x]) << " Cb " << int(f.U[c]) << " Cr "
                                  << int(f.V[c]) << ": " << std::hex << f.out[y * f.w + x] << " for " << want;
            }
        EXPECT_EQ(wrong, 0) << "controls " << colour[0] << " " << colour[1] << " " << colour[2] << " " << colour[3];
    }
    // The packed layouts: pixel pairs of two luma samples and one chroma pair.
    std::mt19937 rng(71);
    for (const MUINT32 sf : {68u, 69u}) {
        Frame p{2048, 4096, 4096, 0, {}, {}, {}, {}};
        p.Y.resize(4096 * 4096), p.out.resize(2048 * 4096);
        for (auto& b : p.Y) b = static_cast<MUINT8>(rng());
        const double colour[4] = {0.0, 1.0, 0.0, 1.0};
        const Reference ref(0.0, 1.0, 0.0, 1.0);
        Convert(p, sf, colour);
        const unsigned l = sf == 68 ? 1 : 0;
        long long wrong = 0;
        for (long long y = 0; y < p.h; ++y)
            for (long long x = 0; x < p.w; ++x) {
                const MUINT8* pair = &p.Y[y * p.yPitch + (x & ~1LL) * 2];
                // The same layout as seen from the pair: for format 68 the lumas are bytes 1 and
                // 3, Cb is 0 and Cr 2; for format 69 the lumas are 0 and 2, Cb is 1 and Cr 3.
                const MUINT32 want = 0xFF000000u | ref.Rgb(pair[(x & 1) * 2 + l], pair[1 - l], pair[3 - l]);
                if (p.out[y * p.w + x] != want && wrong++ < 5)
                    ADD_FAILURE() << "format " << sf << " at " << x << "," << y;
            }
        EXPECT_EQ(wrong, 0) << "format " << sf;
    }
}

// A window of the destination box: the pixels inside are those the whole
// box gets, every other byte of the destination stays.
TEST(ConvertRows, WindowWritesOnlyItsPixelsAsTheWholeBoxDoes) {
    std::mt19937 rng(9);
    for (const MUINT32 sf : {60u, 68u}) {
        for (int round = 0; round < 20; ++round) {
            // Odd rounds are unscaled and even ones scaled, so both ways of sampling are cut by a
            // window.
            const long long sw = 20 + rng() % 60, sh = 10 + rng() % 30, dw = round % 2 ? sw : 10 + rng() % 90,
                            dh = round % 2 ? sh : 5 + rng() % 40;
            const long long pitch = sf == 60 ? sw : 2 * sw;
            std::vector<MUINT8> Yp(pitch * sh), Vp(sw * sh), Up(sw * sh);
            for (auto* p : {&Yp, &Vp, &Up})
                for (auto& b : *p) b = static_cast<MUINT8>(rng());
            RsConvertRowsJob job{};
            job.uiSourceFormat = sf, job.uiDestFormat = 12;
            job.apucPlane[0] = Yp.data(), job.aiPitch[0] = pitch;
            job.apucPlane[1] = Vp.data(), job.aiPitch[1] = sw;
            job.apucPlane[2] = Up.data(), job.aiPitch[2] = sw;
            job.iSw = sw, job.iSh = sh, job.iDx = 3, job.iDy = 2, job.iDw = dw, job.iDh = dh;
            job.uiPlaneMask = 0xFFFFFFFFu;
            job.adColour[1] = job.adColour[3] = 1.0;
            const long long W = dw + 5, H = dh + 4;
            // Converted pixels have an alpha of 0xFF and can't equal this filler, so a stray write
            // outside the window always shows.
            std::vector<MUINT32> whole(W * H, 0x5A5A5A5Au), part = whole;
            job.iDstPitch = W * 4;
            job.pucDst = reinterpret_cast<MUINT8*>(whole.data());
            ASSERT_EQ(RsConvertRows(job), 1u);
            // The window is relative to the destination box and may be empty; the conversion must
            // then still report success and write nothing.
            const long long wx = rng() % dw, wy = rng() % dh, ww = rng() % (dw - wx + 1), wh = rng() % (dh - wy + 1);
            // The box stays as it was, so sampling has to be worked out from the whole box.
            // Scaling the source to the window would give other pixels.
            job.bWindow = 1, job.iWx = wx, job.iWy = wy, job.iWw = ww, job.iWh = wh;
            job.pucDst = reinterpret_cast<MUINT8*>(part.data());
            ASSERT_EQ(RsConvertRows(job), 1u);
            for (long long y = 0; y < H; ++y)
                for (long long x = 0; x < W; ++x) {
                    const bool in = x >= 3 + wx && x < 3 + wx + ww && y >= 2 + wy && y < 2 + wy + wh;
                    ASSERT_EQ(part[y * W + x], in ? whole[y * W + x] : 0x5A5A5A5Au) << x << "," << y;
                }
        }
    }
    // A window past the box is refused and writes nothing.
    MUINT8 byte = 0, dst[16] = {};
    RsConvertRowsJob job{};
    job.uiSourceFormat = 60, job.uiDestFormat = 12;
    job.apucPlane[0] = job.apucPlane[1] = job.apucPlane[2] = &byte;
    job.pucDst = dst, job.iDstPitch = 8;
    job.iSw = job.iSh = job.iDw = job.iDh = 1;
    // Two columns of window on a box one pixel wide.
    job.bWindow = 1, job.iWw = 2, job.iWh = 1;
    EXPECT_EQ(RsConvertRows(job), 0u);
    EXPECT_EQ(dst[0], 0u);
}

TEST(ConvertRows, RefusesFormatsOutsideTheConversion) {
    MUINT8 byte = 0;
    RsConvertRowsJob job{};
    job.apucPlane[0] = job.apucPlane[1] = job.apucPlane[2] = &byte;
    job.pucDst = &byte;
    job.iSw = job.iSh = job.iDw = job.iDh = 1;
    // Each case pairs one unsupported format with a supported one, so both sides need their own
    // check.
    job.uiSourceFormat = 12, job.uiDestFormat = 12;
    EXPECT_EQ(RsConvertRows(job), 0u);
    job.uiSourceFormat = 60, job.uiDestFormat = 60;
    EXPECT_EQ(RsConvertRows(job), 0u);
}

}  // namespace
