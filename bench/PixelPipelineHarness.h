// What the pixel-pipeline benchmarks share: 1024 x 1024 client images, one
// factory pipeline run over every row, and Mesa's glTexSubImage2D,
// glGetTexImage and glReadPixels of the same data through OSMesa. Each
// reports bytes of client data per second.
#pragma once

#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <vector>

#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/GL/Pixel/PixelRequest.h"
#include "Common/ICD/GL/State/PixelState.h"

namespace pixelbench {

constexpr int kSide = 1024;

// Random bytes; a GL_FLOAT image holds floats in [0, 1) instead.
inline std::vector<uint8_t> Image(size_t uiBytes, GLenum eType = 0) {
    std::vector<uint8_t> v(uiBytes);
    uint32_t s = 5;
    if (eType == GL_FLOAT) {
        for (size_t i = 0; i + 4 <= uiBytes; i += 4) {
            const float f = static_cast<float>((s = s * 1103515245u + 12345u) >> 8) / 16777216.0f;
            std::memcpy(&v[i], &f, 4);
        }
        return v;
    }
    for (uint8_t& b : v) b = static_cast<uint8_t>((s = s * 1103515245u + 12345u) >> 24);
    return v;
}

// One pipeline of the factory over every row; mode 1 reads the client image,
// modes 2 and 3 write it. The transfer is the identity unless setTransfer
// changes it.
inline void Ours(benchmark::State& state, GLenum eFormat, GLenum eType, MUINT32 uiCode, MINT32 iMode, MUINT8 swap,
                 size_t uiPixel, size_t uiTexel, void (*setTransfer)(PixelModeState&) = nullptr) {
    GlobalAllocator::Acquire();
    {
        GLErrorRecord errors;
        PixelModeState mode(&errors, nullptr);
        if (setTransfer != nullptr) setTransfer(mode);
        PixelStoreHalf store;
        store.swapBytes = swap;
        PixelRequest r;
        r.init(&store, &mode, nullptr);
        std::vector<uint8_t> client = Image(uiPixel * kSide * kSide, eType), texels = Image(uiTexel * kSide * kSide);
        PixelPipeline* p = CreatePixelPipeline(&r, kSide, eFormat, eType, uiCode, iMode);
        if (p == nullptr) {
            state.SkipWithError("no pipeline");
        } else {
            for (auto _ : state) {
                for (int y = 0; y < kSide; ++y)
                    p->run(client.data() + y * uiPixel * kSide, texels.data() + y * uiTexel * kSide);
                benchmark::ClobberMemory();
            }
            state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * client.size());
        }
        delete p;
    }
    GlobalAllocator::Release();
}

// An OSMesa RGBA context over a square frame of kW pixels (with a stencil
// buffer of the given bits), byte-aligned pixel store.
template <int kW>
struct MesaFrameOf {
    explicit MesaFrameOf(GLint iStencilBits = 0) : pixels(4 * kW * kW) {
        context = OSMesaCreateContextExt(OSMESA_RGBA, 0, iStencilBits, 0, nullptr);
        ok = context != nullptr && OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, kW, kW);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
    }
    ~MesaFrameOf() {
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        if (context != nullptr) OSMesaDestroyContext(context);
    }
    std::vector<uint8_t> pixels;
    OSMesaContext context = nullptr;
    bool ok = false;
};
using MesaFrame = MesaFrameOf<kSide>;

enum class MesaOp { SubImage, GetTexImage, ReadPixels };

inline void Mesa(benchmark::State& state, MesaOp op, GLenum eInternal, GLenum eFormat, GLenum eType, MUINT8 swap,
                 size_t uiPixel) {
    MesaFrame m;
    if (!m.ok) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    std::vector<uint8_t> client = Image(uiPixel * kSide * kSide, eType);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, eInternal, kSide, kSide, 0, eFormat, eType, client.data());
    glPixelStorei(GL_UNPACK_SWAP_BYTES, swap);
    glPixelStorei(GL_PACK_SWAP_BYTES, swap);
    for (auto _ : state) {
        switch (op) {
        case MesaOp::SubImage:
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSide, kSide, eFormat, eType, client.data());
            break;
        case MesaOp::GetTexImage: glGetTexImage(GL_TEXTURE_2D, 0, eFormat, eType, client.data()); break;
        case MesaOp::ReadPixels: glReadPixels(0, 0, kSide, kSide, eFormat, eType, client.data()); break;
        }
        benchmark::ClobberMemory();
    }
    glDeleteTextures(1, &tex);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * client.size());
}

}  // namespace pixelbench

// Uploads: (ours, Mesa) per row, swap-bytes clear and set.
#define R7V_PIXEL_UPLOAD(Name, Internal, Format, Type, Code, Pixel, Texel)                                     \
    void BM_##Name(benchmark::State& s) { pixelbench::Ours(s, Format, Type, Code, 1, 0, Pixel, Texel); }       \
    void BM_##Name##Swap(benchmark::State& s) { pixelbench::Ours(s, Format, Type, Code, 1, 1, Pixel, Texel); } \
    void BM_Mesa##Name(benchmark::State& s) {                                                                  \
        pixelbench::Mesa(s, pixelbench::MesaOp::SubImage, Internal, Format, Type, 0, Pixel);                   \
    }                                                                                                          \
    void BM_Mesa##Name##Swap(benchmark::State& s) {                                                            \
        pixelbench::Mesa(s, pixelbench::MesaOp::SubImage, Internal, Format, Type, 1, Pixel);                   \
    }                                                                                                          \
    BENCHMARK(BM_##Name)->Unit(benchmark::kMillisecond);                                                       \
    BENCHMARK(BM_Mesa##Name)->Unit(benchmark::kMillisecond);                                                   \
    BENCHMARK(BM_##Name##Swap)->Unit(benchmark::kMillisecond);                                                 \
    BENCHMARK(BM_Mesa##Name##Swap)->Unit(benchmark::kMillisecond);

// Readbacks: ours in mode 2 (a texture image) beside glGetTexImage, or in
// mode 3 (pixels, from texels of the code) beside glReadPixels of Mesa's
// RGBA8 frame.
#define R7V_PIXEL_READBACK(Name, Internal, Format, Type, Code, Mode, Pixel, Texel)                                  \
    void BM_##Name(benchmark::State& s) { pixelbench::Ours(s, Format, Type, Code, Mode, 0, Pixel, Texel); }         \
    void BM_Mesa##Name(benchmark::State& s) {                                                                       \
        pixelbench::Mesa(s, Mode == 2 ? pixelbench::MesaOp::GetTexImage : pixelbench::MesaOp::ReadPixels, Internal, \
                         Format, Type, 0, Pixel);                                                                   \
    }                                                                                                               \
    BENCHMARK(BM_##Name)->Unit(benchmark::kMillisecond);                                                            \
    BENCHMARK(BM_Mesa##Name)->Unit(benchmark::kMillisecond);
