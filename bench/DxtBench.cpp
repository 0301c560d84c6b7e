// DXT1 and DXT5 compression of 256 x 256 images made at run time (gradients,
// noise, flat and two-colour blocks, smooth noise with edges, an alpha ramp)
// by the fast and the high-quality encoder beside libsquish's three colour
// fits and stb_dxt's two modes, and decoding beside libsquish's. Encoders
// report megapixels per second and the per-block RMSE over R, G, B and A
// (mean and worst) of their blocks decoded by one decoder, ours (checked
// against the format's definition by the tests). DXT1 is the opaque format:
// every encoder is given the image with alpha 255 and the blocks are
// compared with it.
#include <benchmark/benchmark.h>
#include <squish.h>
#include <stb/stb_dxt.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Common/ICD/GL/Texture/DxtEncoder.h"

namespace {

constexpr int kSide = 256;

enum ImageKind { kGradient, kNoise, kFlatAndTwoColour, kSmoothEdges, kAlphaRamp, kImageKinds };
const char* const kKindNames[kImageKinds] = {"gradient", "noise", "flat+two-colour", "smooth+edges", "alpha-ramp"};

std::vector<uint8_t> MakeImage(int kind) {
    std::mt19937 rng(1234 + kind);
    std::vector<uint8_t> img(size_t(kSide) * kSide * 4);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            uint8_t* p = &img[(size_t(y) * kSide + x) * 4];
            switch (kind) {
            case kGradient: p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t((x + y) / 2), p[3] = 255; break;
            case kNoise:
                for (int k = 0; k < 4; ++k) p[k] = uint8_t(rng());
                break;
            case kFlatAndTwoColour: {
                const unsigned block = unsigned((y / 4) * 64 + x / 4) * 2654435761u;
                const bool two = (block >> 7) & 1, second = two && ((x ^ y) & 1);
                const unsigned c = second ? block * 40503u : block;
                p[0] = uint8_t(c >> 8), p[1] = uint8_t(c >> 16), p[2] = uint8_t(c >> 24),
                p[3] = uint8_t(second ? 0 : 255);
                break;
            }
            case kSmoothEdges: {
                const double v = 128 + 60 * std::sin(x * 0.05) * std::cos(y * 0.07) + (rng() % 9) - 4;
                const bool edge = (x / 32 + y / 32) & 1;
                p[0] = uint8_t(std::clamp(v + (edge ? 60 : 0), 0.0, 255.0));
                p[1] = uint8_t(std::clamp(v, 0.0, 255.0));
                p[2] = uint8_t(std::clamp(255 - v, 0.0, 255.0));
                p[3] = 255;
                break;
            }
            default: p[0] = uint8_t(x), p[1] = 128, p[2] = uint8_t(255 - x), p[3] = uint8_t(y); break;
            }
        }
    return img;
}

// The images once, and their opaque copies for DXT1.
const std::vector<uint8_t>& Image(int kind, bool opaque) {
    static const std::vector<std::vector<uint8_t>> s_images = [] {
        std::vector<std::vector<uint8_t>> v;
        for (int k = 0; k < kImageKinds; ++k) {
            v.push_back(MakeImage(k));
            v.push_back(v.back());
            for (size_t i = 3; i < v.back().size(); i += 4) v.back()[i] = 255;
        }
        return v;
    }();
    return s_images[size_t(kind) * 2 + (opaque ? 1 : 0)];
}

// Mean and worst per-block RMSE of the decoded image.
void BlockRmse(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, double* mean, double* worst) {
    double sum = 0;
    *worst = 0;
    for (int by = 0; by < kSide; by += 4)
        for (int bx = 0; bx < kSide; bx += 4) {
            double e = 0;
            for (int y = by; y < by + 4; ++y)
                for (int x = bx; x < bx + 4; ++x)
                    for (int k = 0; k < 4; ++k) {
                        const size_t i = (size_t(y) * kSide + x) * 4 + k;
                        e += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
                    }
            const double r = std::sqrt(e / 64);
            sum += r;
            *worst = std::max(*worst, r);
        }
    *mean = sum / ((kSide / 4) * (kSide / 4));
}

// stb_dxt compresses one padded block at a time.
void StbCompress(const uint8_t* img, uint8_t* blocks, bool dxt5, int mode) {
    uint8_t block[64];
    const size_t bytes = dxt5 ? 16 : 8;
    for (int by = 0; by < kSide; by += 4)
        for (int bx = 0; bx < kSide; bx += 4) {
            for (int y = 0; y < 4; ++y) std::memcpy(block + 16 * y, img + (size_t(by + y) * kSide + bx) * 4, 16);
            stb_compress_dxt_block(blocks, block, dxt5 ? 1 : 0, mode);
            blocks += bytes;
        }
}

using EncodeFn = void (*)(const uint8_t* img, uint8_t* blocks, bool dxt5);

struct Encoder {
    const char* name;
    EncodeFn encode;
};

void Squish(const uint8_t* img, uint8_t* blocks, bool dxt5, int fit) {
    squish::CompressImage(img, kSide, kSide, blocks, (dxt5 ? squish::kDxt5 : squish::kDxt1) | fit);
}

const Encoder kEncoders[] = {
    {"Fast", [](const uint8_t* i, uint8_t* b,
                bool d5) { DxtEncoder::CompressFast(kSide, kSide, d5 ? dxt::kRgbaDxt5 : dxt::kRgbDxt1, i, b); }},
    {"Nicest", [](const uint8_t* i, uint8_t* b,
                  bool d5) { DxtEncoder::CompressNicest(kSide, kSide, d5 ? dxt::kRgbaDxt5 : dxt::kRgbDxt1, i, b); }},
    {"SquishRangeFit", [](const uint8_t* i, uint8_t* b, bool d5) { Squish(i, b, d5, squish::kColourRangeFit); }},
    {"SquishClusterFit", [](const uint8_t* i, uint8_t* b, bool d5) { Squish(i, b, d5, squish::kColourClusterFit); }},
    {"SquishIterativeClusterFit",
     [](const uint8_t* i, uint8_t* b, bool d5) { Squish(i, b, d5, squish::kColourIterativeClusterFit); }},
    {"StbNormal", [](const uint8_t* i, uint8_t* b, bool d5) { StbCompress(i, b, d5, STB_DXT_NORMAL); }},
    {"StbHighQual", [](const uint8_t* i, uint8_t* b, bool d5) { StbCompress(i, b, d5, STB_DXT_HIGHQUAL); }},
};

void Encode(benchmark::State& state, EncodeFn encode, bool dxt5, int kind) {
    const GLenum format = dxt5 ? dxt::kRgbaDxt5 : dxt::kRgbDxt1;
    const std::vector<uint8_t>& img = Image(kind, !dxt5);
    std::vector<uint8_t> blocks(DxtEncoder::ImageSize(kSide, kSide, format));
    for (auto _ : state) {
        encode(img.data(), blocks.data(), dxt5);
        benchmark::DoNotOptimize(blocks.data());
        benchmark::ClobberMemory();
    }
    std::vector<uint8_t> out(img.size());
    DxtEncoder::DecodeImage(kSide, kSide, format, blocks.data(), out.data());
    double mean, worst;
    BlockRmse(img, out, &mean, &worst);
    state.counters["MP/s"] =
        benchmark::Counter(double(kSide) * kSide * state.iterations() / 1e6, benchmark::Counter::kIsRate);
    state.counters["rmse_mean"] = mean;
    state.counters["rmse_worst"] = worst;
    state.SetLabel(kKindNames[kind]);
}

// Decoding of the fast encoder's blocks of the smooth image, ours beside squish's.
void Decode(benchmark::State& state, bool dxt5, bool squishDecoder) {
    const GLenum format = dxt5 ? dxt::kRgbaDxt5 : dxt::kRgbDxt1;
    const std::vector<uint8_t>& img = Image(kSmoothEdges, !dxt5);
    std::vector<uint8_t> blocks(DxtEncoder::ImageSize(kSide, kSide, format)), out(img.size());
    DxtEncoder::CompressFast(kSide, kSide, format, img.data(), blocks.data());
    for (auto _ : state) {
        if (squishDecoder)
            squish::DecompressImage(out.data(), kSide, kSide, blocks.data(), dxt5 ? squish::kDxt5 : squish::kDxt1);
        else
            DxtEncoder::DecodeImage(kSide, kSide, format, blocks.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["MP/s"] =
        benchmark::Counter(double(kSide) * kSide * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

// One benchmark per encoder, format and image, in the order of the table.
const bool s_bRegistered = [] {
    for (bool dxt5 : {false, true})
        for (const Encoder& e : kEncoders)
            for (int kind = 0; kind < kImageKinds; ++kind) {
                const std::string name =
                    std::string("BM_DxtEncode") + (dxt5 ? "Dxt5/" : "Dxt1/") + e.name + "/" + kKindNames[kind];
                benchmark::RegisterBenchmark(name.c_str(), Encode, e.encode, dxt5, kind);
            }
    for (bool dxt5 : {false, true})
        for (bool squishDecoder : {false, true}) {
            const std::string name =
                std::string("BM_DxtDecode") + (dxt5 ? "Dxt5/" : "Dxt1/") + (squishDecoder ? "Squish" : "Ours");
            benchmark::RegisterBenchmark(name.c_str(), Decode, dxt5, squishDecoder);
        }
    return true;
}();

}  // namespace
