// The simulated board's 3D path: pixels per second its rasteriser and
// output stage carry out into a 256 x 256 target, so that a slow board
// model is seen rather than guessed. Flat fills (two triangles over the
// target), smooth-shaded triangles with the depth test, blended ones and
// ones textured (a 64 x 64 image sampled linearly, repeated, modulating
// the colour); each iteration draws the whole batch. The pixel pass row
// draws smooth-shaded triangles the way a draw packet does: vertices read
// from the store's planes, the fixed-function colour program run on the
// word simulator for every fragment, the colour written into the target.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>
#include <cstdint>
#include <random>
#include <vector>

#include "core/runtime/GlobalAllocator.h"
#include "testbed/board/Sim3dOutput.h"
#include "testbed/board/Sim3dPixelPass.h"
#include "testbed/board/Sim3dRaster.h"
#include "testbed/board/Sim3dTexture.h"
#include "testbed/shaderunit/BoardUnit.h"

namespace {

constexpr int kSide = 256;

struct Target {
    std::vector<std::uint8_t> colour = std::vector<std::uint8_t>(size_t(kSide) * kSide * 4, 0);
    std::vector<std::uint32_t> depth = std::vector<std::uint32_t>(size_t(kSide) * kSide, 0xFFFFFF00u);
};

using Tri = std::array<tb::Sim3dRaster::Vertex, 3>;

tb::Sim3dRaster::Vertex Vertex(float x, float y, float z, float r, float g, float b, float a) {
    tb::Sim3dRaster::Vertex v;
    v.x = x, v.y = y, v.z = z;
    v.in[0][0] = r, v.in[0][1] = g, v.in[0][2] = b, v.in[0][3] = a;
    return v;
}

std::vector<Tri> Triangles(unsigned seed, int n) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> pos(0, kSide), unit(0, 1);
    std::vector<Tri> t(static_cast<size_t>(n));
    for (Tri& tri : t)
        for (auto& v : tri) v = Vertex(pos(gen), pos(gen), unit(gen), unit(gen), unit(gen), unit(gen), unit(gen));
    return t;
}

void Draw(benchmark::State& state, const std::vector<Tri>& tris, const tb::Sim3dOutput& out, int flatFrom,
          const tb::Sim3dTexture::Image* image = nullptr) {
    tb::Sim3dTexture::Sampler sampler;
    sampler.filter = tb::Sim3dTexture::Filter::Linear;
    Target t;
    std::uint64_t pixels = 0;
    for (auto _ : state) {
        for (const Tri& tri : tris)
            pixels += tb::Sim3dRaster::Triangle(
                tri[0], tri[1], tri[2], kSide, kSide, image != nullptr ? 2 : 1, true, tb::Sim3dRaster::Cull::None,
                flatFrom, [&](const tb::Sim3dRaster::Fragment& f) {
                    const size_t i = size_t(f.y) * kSide + size_t(f.x);
                    float c[4] = {f.in[0][0], f.in[0][1], f.in[0][2], f.in[0][3]};
                    if (image != nullptr) {
                        float texel[4];
                        tb::Sim3dTexture::Sample(*image, sampler, f.in[1][0], f.in[1][1], texel);
                        for (int k = 0; k < 4; ++k) c[k] *= texel[k];
                    }
                    out.Write(f, c, &t.colour[4 * i], reinterpret_cast<std::uint8_t*>(&t.depth[i]));
                });
        benchmark::DoNotOptimize(t.colour.data());
    }
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate);
}

void BM_Board3dFlatFill(benchmark::State& state) {
    const std::vector<Tri> tris = {
        {Vertex(0, 0, 0.5f, 1, 0, 0, 1), Vertex(kSide, 0, 0.5f, 1, 0, 0, 1), Vertex(kSide, kSide, 0.5f, 1, 0, 0, 1)},
        {Vertex(0, 0, 0.5f, 1, 0, 0, 1), Vertex(kSide, kSide, 0.5f, 1, 0, 0, 1), Vertex(0, kSide, 0.5f, 1, 0, 0, 1)}};
    Draw(state, tris, tb::Sim3dOutput{}, 2);
}
BENCHMARK(BM_Board3dFlatFill);

void BM_Board3dShadedDepthTested(benchmark::State& state) {
    tb::Sim3dOutput out;
    out.depthTest = true;
    out.depthFunc = tb::Sim3dOutput::Func::Always;  // every fragment writes: the cost does not fall with the depth
    Draw(state, Triangles(1, 64), out, -1);
}
BENCHMARK(BM_Board3dShadedDepthTested);

void BM_Board3dShadedBlended(benchmark::State& state) {
    tb::Sim3dOutput out;
    out.blend = true;
    out.srcRgb = out.srcAlpha = tb::Sim3dOutput::Factor::SrcAlpha;
    out.dstRgb = out.dstAlpha = tb::Sim3dOutput::Factor::OneMinusSrcAlpha;
    Draw(state, Triangles(2, 64), out, -1);
}
BENCHMARK(BM_Board3dShadedBlended);

void BM_Board3dTextured(benchmark::State& state) {
    std::vector<std::uint8_t> texels(64 * 64 * 4);
    std::mt19937 gen(3);
    for (auto& b : texels) b = static_cast<std::uint8_t>(gen());
    tb::Sim3dTexture::Image image;
    image.texels = texels.data();
    image.width = image.height = 64;
    image.pitch = 64 * 4;
    std::vector<Tri> tris = Triangles(4, 64);
    std::uniform_real_distribution<float> st(-2, 3);
    for (Tri& tri : tris)
        for (auto& v : tri) v.in[1][0] = st(gen), v.in[1][1] = st(gen);
    Draw(state, tris, tb::Sim3dOutput{}, -1, &image);
}
BENCHMARK(BM_Board3dTextured);

// The pixel pass of a shaded draw: 64 triangles in the store's planes, the
// fixed-function colour program's words (its colour input moved to the
// output), run on the word simulator's pixel stage for every fragment.
void BM_Board3dPixelPassShaded(benchmark::State& state) {
    constexpr std::uint32_t kBase = 0x10000, kColour = kBase, kPosition = kBase + 0x2000, kTarget = kBase + 0x4000;
    std::vector<std::uint8_t> memory(kTarget - kBase + size_t(kSide) * kSide * 4);
    const tb::Sim3dAssembly::Access at = [&](std::uint32_t a, std::uint32_t n) -> std::uint8_t* {
        return a >= kBase && a - kBase <= memory.size() && memory.size() - (a - kBase) >= n ? &memory[a - kBase]
                                                                                            : nullptr;
    };
    const std::vector<Tri> tris = Triangles(5, 64);
    std::vector<tb::Sim3dAssembly::Primitive> prims;
    for (std::uint32_t t = 0; t < tris.size(); ++t) {
        tb::Sim3dAssembly::Primitive p;
        p.kind = tb::Sim3dAssembly::Kind::Triangle, p.count = 3;
        for (std::uint32_t i = 0; i < 3; ++i) {
            const std::uint32_t v = 3 * t + i;
            p.v[i] = v;
            const tb::Sim3dRaster::Vertex& w = tris[t][i];
            // Window position, rows from the top, clip w 1; the colour.
            const float pos[4] = {w.x, kSide - w.y, w.z, 1};
            std::memcpy(at(kPosition + 16 * v, 16), pos, 16);
            std::memcpy(at(kColour + 16 * v, 16), w.in[0], 16);
        }
        p.provoking = p.v[2];
        prims.push_back(p);
    }
    tb::render::RegisterState st;
    st.Apply(0xB0, kTarget);
    st.Apply(0xB1, 102u << 25 | kSide);
    st.Apply(0xF5, 0), st.Apply(0xC4, 0);
    st.Apply(0xF6, kSide << 16 | kSide), st.Apply(0xC5, kSide << 16 | kSide);
    st.Apply(0x22, 0x2103);
    const std::uint32_t last = 3 * static_cast<std::uint32_t>(tris.size()) - 1;
    const std::vector<tb::Sim3dPixelPass::Element> elements = {{kColour, 0x2000, 16}, {kPosition, 0x2000, 16}};
    const std::vector<tb::Sim3dPixelPass::Input> inputs = {{0, 1, false, 0x688}, {1, 0, false, 0x688}};
    const std::vector<std::uint64_t> words = {0xee003c18be612d9eull, 0xae003c189e602d9dull, 0xa01fc00fffff801cull,
                                              0xa01fc00fffff801cull};
    // The board's own pixel unit, as a board started for GL draws attaches it.
    const tb::Sim3dPixelUnit unit = wordsim::BoardPixelUnit();
    const auto none = [](std::uint32_t, std::uint32_t*) { return false; };
    // The word simulator builds its programs with the driver's allocator.
    GlobalAllocator::Acquire();
    std::uint64_t pixels = 0;
    for (auto _ : state) {
        std::string why;
        std::uint64_t n = 0;
        if (!tb::Sim3dPixelPass::Run(st, prims, 0, last, elements, inputs, words, unit, none, at, 0, &why, &n)) {
            state.SkipWithError(why.c_str());
            break;
        }
        pixels += n;
        benchmark::DoNotOptimize(memory.data());
    }
    GlobalAllocator::Release();
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Board3dPixelPassShaded);

}  // namespace
