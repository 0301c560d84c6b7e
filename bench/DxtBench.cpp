// DXT1 and DXT5 compression of 256 x 256 images made at run time (gradients,
// noise, flat and two-colour blocks, smooth noise with edges, an alpha ramp)
// by the fast and the high-quality encoder, and decoding. Encoders report
// megapixels per second and the per-block RMSE over R, G, B and A (mean and
// worst) of the decoded result.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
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
                case kNoise: for (int k = 0; k < 4; ++k) p[k] = uint8_t(rng()); break;
                case kFlatAndTwoColour: {
                    const unsigned block = unsigned((y / 4) * 64 + x / 4) * 2654435761u;
                    const bool two = (block >> 7) & 1, second = two && ((x ^ y) & 1);
                    const unsigned c = second ? block * 40503u : block;
                    p[0] = uint8_t(c >> 8), p[1] = uint8_t(c >> 16), p[2] = uint8_t(c >> 24), p[3] = uint8_t(second ? 0 : 255);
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

void Encode(benchmark::State& state, GLenum format, bool nicest) {
    const int kind = int(state.range(0));
    const std::vector<uint8_t> img = MakeImage(kind);
    std::vector<uint8_t> blocks(DxtEncoder::ImageSize(kSide, kSide, format));
    for (auto _ : state) {
        if (nicest)
            DxtEncoder::CompressNicest(kSide, kSide, format, img.data(), blocks.data());
        else
            DxtEncoder::CompressFast(kSide, kSide, format, img.data(), blocks.data());
        benchmark::DoNotOptimize(blocks.data());
    }
    std::vector<uint8_t> out(img.size());
    DxtEncoder::DecodeImage(kSide, kSide, format, blocks.data(), out.data());
    std::vector<uint8_t> ref = img;
    if (format == dxt::kRgbDxt1)
        for (size_t i = 3; i < ref.size(); i += 4) ref[i] = 255;
    double mean, worst;
    BlockRmse(ref, out, &mean, &worst);
    state.counters["MP/s"] = benchmark::Counter(double(kSide) * kSide * state.iterations() / 1e6, benchmark::Counter::kIsRate);
    state.counters["rmse_mean"] = mean;
    state.counters["rmse_worst"] = worst;
    state.SetLabel(kKindNames[kind]);
}

void BM_DxtEncodeFastDxt1(benchmark::State& s) { Encode(s, dxt::kRgbDxt1, false); }
void BM_DxtEncodeNicestDxt1(benchmark::State& s) { Encode(s, dxt::kRgbDxt1, true); }
void BM_DxtEncodeFastDxt5(benchmark::State& s) { Encode(s, dxt::kRgbaDxt5, false); }
void BM_DxtEncodeNicestDxt5(benchmark::State& s) { Encode(s, dxt::kRgbaDxt5, true); }
BENCHMARK(BM_DxtEncodeFastDxt1)->DenseRange(0, kImageKinds - 1);
BENCHMARK(BM_DxtEncodeNicestDxt1)->DenseRange(0, kImageKinds - 1);
BENCHMARK(BM_DxtEncodeFastDxt5)->DenseRange(0, kImageKinds - 1);
BENCHMARK(BM_DxtEncodeNicestDxt5)->DenseRange(0, kImageKinds - 1);

void BM_DxtDecodeDxt5(benchmark::State& state) {
    const std::vector<uint8_t> img = MakeImage(kSmoothEdges);
    std::vector<uint8_t> blocks(DxtEncoder::ImageSize(kSide, kSide, dxt::kRgbaDxt5)), out(img.size());
    DxtEncoder::CompressFast(kSide, kSide, dxt::kRgbaDxt5, img.data(), blocks.data());
    for (auto _ : state) {
        DxtEncoder::DecodeImage(kSide, kSide, dxt::kRgbaDxt5, blocks.data(), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["MP/s"] = benchmark::Counter(double(kSide) * kSide * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DxtDecodeDxt5);

}  // namespace
