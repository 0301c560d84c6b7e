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

#include "WDDM/RsSubSurface.h"

namespace {

// The reference: each destination pixel on its own, in double precision.
struct Reference {
    double m[3][3] = {}, r[3] = {};
    Reference(double b, double c, double h, double s) {
        const double t[3][3] = {{1.164, 1.164, 1.164}, {0.0, -0.392, 2.017}, {1.596, -0.813, 0.0}};
        const double ch = std::cos(h), sh = std::sin(h);
        const double khs[3][3] = {{c, 0, 0}, {0, ch * s, -sh * s}, {0, sh * s, ch * s}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) m[i][j] += khs[i][k] * t[k][j];
        const double a[3] = {-1.0 / 16, -0.5, -0.5};
        for (int j = 0; j < 3; ++j) {
            r[j] = b * t[0][j];
            for (int i = 0; i < 3; ++i) r[j] += a[i] * m[i][j];
        }
    }
    static unsigned Channel(double v) {
        const double c = v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
        return static_cast<unsigned>(c * 255.0 + 0.5);
    }
    unsigned Rgb(unsigned Y, unsigned Cb, unsigned Cr) const {
        const double c[3] = {Y / 255.0, Cb / 255.0, Cr / 255.0};
        unsigned o[3];
        for (int k = 0; k < 3; ++k) o[k] = Channel(c[0] * m[0][k] + c[1] * m[1][k] + c[2] * m[2][k] + r[k]);
        return o[0] << 16 | o[1] << 8 | o[2];
    }
};

long long Sample(long long o, long long m, long long n, long long i) { return o + ((2 * i + 1) * m) / (2 * n); }

TEST(ConvertRows, MatchesThePerPixelFormulaOnRandomFrames) {
    std::mt19937 rng(75);
    const MUINT32 sources[] = {60, 68, 69}, dests[] = {10, 12, 13};
    for (int round = 0; round < 240; ++round) {
        const MUINT32 sf = sources[round % 3], df = dests[(round / 3) % 3];
        const bool planar = sf == 60;
        // Surfaces of odd and even sizes; the packed formats hold pixel pairs.
        const long long sW = 2 + rng() % 70 + (planar ? 0 : 0), sH = 2 + rng() % 50;
        const long long srcW = planar ? sW : (sW + 1) & ~1LL;
        const long long dW = 1 + rng() % 90, dH = 1 + rng() % 60;
        const long long sx = rng() % srcW, sy = rng() % sH;
        long long sw = 1 + rng() % (srcW - sx);
        const long long sh = 1 + rng() % (sH - sy);
        const long long dx = rng() % dW, dy = rng() % dH;
        long long dw = 1 + rng() % (dW - dx), dh = 1 + rng() % (dH - dy);
        // Every fourth round unscaled across (the columns of a planar source
        // then take their chroma in pairs, from an odd or even column).
        if (round % 4 == 0) sw = dw = std::min(sw, dW - dx);
        const long long yPitch = (planar ? srcW : 2 * srcW) + rng() % 9, cPitch = (srcW + 1) / 2 + rng() % 5;
        std::vector<MUINT8> Yp(yPitch * sH), Vp(cPitch * ((sH + 1) / 2)), Up(cPitch * ((sH + 1) / 2));
        for (auto* p : {&Yp, &Vp, &Up})
            for (auto& b : *p) b = static_cast<MUINT8>(rng());
        const int bpp = df == 10 ? 2 : 4;
        const long long dPitch = dW * bpp + 4 * (rng() % 3);
        std::vector<MUINT8> got(dPitch * dH), want;
        for (auto& b : got) b = static_cast<MUINT8>(rng());
        want = got;
        const MUINT32 masks[] = {0xFFFFFFFFu, 0x00FF00FFu, 0xFFFF0000u | static_cast<MUINT32>(rng() & 0xFFFF), static_cast<MUINT32>(rng())};
        const MUINT32 mask = masks[rng() % 4];
        double colour[4] = {0.0, 1.0, 0.0, 1.0};
        if (round % 2) {
            std::uniform_real_distribution<double> b(-0.5, 0.5), c(0.0, 2.0), h(-3.2, 3.2), s(0.0, 2.0);
            colour[0] = b(rng), colour[1] = c(rng), colour[2] = h(rng), colour[3] = s(rng);
        }
        const Reference ref(colour[0], colour[1], colour[2], colour[3]);
        const unsigned lumaByte = sf == 68 ? 1 : 0, chromaByte = 1 - lumaByte;
        for (long long j = 0; j < dh; ++j) {
            const long long ry = Sample(sy, sh, dh, j);
            for (long long i = 0; i < dw; ++i) {
                const long long rx = Sample(sx, sw, dw, i);
                unsigned Y, Cb, Cr;
                if (planar) {
                    Y = Yp[ry * yPitch + rx], Cr = Vp[(ry / 2) * cPitch + rx / 2], Cb = Up[(ry / 2) * cPitch + rx / 2];
                } else {
                    const MUINT8* row = &Yp[ry * yPitch];
                    Y = row[rx * 2 + lumaByte];
                    Cb = row[(rx & ~1LL) * 2 + chromaByte], Cr = row[(rx & ~1LL) * 2 + 2 + chromaByte];
                }
                const unsigned rgb = ref.Rgb(Y, Cb, Cr);
                MUINT8* at = &want[(dy + j) * dPitch + (dx + i) * bpp];
                if (bpp == 2) {
                    MUINT16 p;
                    std::memcpy(&p, at, 2);
                    const unsigned n = (rgb >> 19) << 11 | ((rgb >> 10) & 0x3F) << 5 | (rgb & 0xFF) >> 3;
                    p = static_cast<MUINT16>((p & ~mask) | (n & mask));
                    std::memcpy(at, &p, 2);
                } else {
                    MUINT32 p;
                    std::memcpy(&p, at, 4);
                    p = (p & ~mask) | ((0xFF000000u | rgb) & mask);
                    std::memcpy(at, &p, 4);
                }
            }
        }
        RsConvertRowsJob job{};
        job.uiSourceFormat = sf, job.uiDestFormat = df;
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
    job.adColour[1] = job.adColour[3] = 1.0;
    ASSERT_EQ(RsConvertRows(job), 1u);
    const Reference ref(0.0, 1.0, 0.0, 1.0);
    for (long long y = 0; y < h; ++y)
        for (long long x = 0; x < w; ++x) {
            const long long c = (y / 2) * ((w + 1) / 2) + x / 2;
            ASSERT_EQ(got[y * w + x], 0xFF000000u | ref.Rgb(Yp[y * w + x], Up[c], Vp[c])) << x << "," << y;
        }
}

TEST(ConvertRows, RefusesFormatsOutsideTheConversion) {
    MUINT8 byte = 0;
    RsConvertRowsJob job{};
    job.apucPlane[0] = job.apucPlane[1] = job.apucPlane[2] = &byte;
    job.pucDst = &byte;
    job.iSw = job.iSh = job.iDw = job.iDh = 1;
    job.uiSourceFormat = 12, job.uiDestFormat = 12;
    EXPECT_EQ(RsConvertRows(job), 0u);
    job.uiSourceFormat = 60, job.uiDestFormat = 60;
    EXPECT_EQ(RsConvertRows(job), 0u);
}

}  // namespace
