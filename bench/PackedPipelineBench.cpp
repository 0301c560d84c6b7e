// Packed pixel pipelines as the factory builds them, 1024 x 1024, beside
// Mesa's glTexSubImage2D, glGetTexImage and glReadPixels of the same type and
// format in one run, swap-bytes clear and set: 5_6_5 into RGB5, GL_BGRA bytes
// and 8_8_8_8_REV into RGBA8, 2_10_10_10_REV into RGB10_A2, 4_4_4_4 and
// 5_5_5_1 GL_RGBA into RGBA4 and RGB5_A1; readbacks into 5_6_5 and
// 8_8_8_8_REV. Each reports bytes of client data per second.
#include <benchmark/benchmark.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/GL/Pixel/PixelRequest.h"
#include "Common/ICD/GL/State/PixelState.h"

namespace {

constexpr int kSide = 1024;

std::vector<uint8_t> Image(size_t uiBytes) {
    std::vector<uint8_t> v(uiBytes);
    uint32_t s = 5;
    for (uint8_t& b : v) b = static_cast<uint8_t>((s = s * 1103515245u + 12345u) >> 24);
    return v;
}

// One pipeline of the factory over every row; mode 1 reads the client image,
// modes 2 and 3 write it.
void Ours(benchmark::State& state, GLenum eFormat, GLenum eType, MUINT32 uiCode, MINT32 iMode, MUINT8 swap,
          size_t uiPixel, size_t uiTexel) {
    GlobalAllocator::Acquire();
    {
        GLErrorRecord errors;
        PixelModeState mode(&errors, nullptr);
        PixelStoreHalf store;
        store.swapBytes = swap;
        PixelRequest r;
        r.init(&store, &mode, nullptr);
        std::vector<uint8_t> client = Image(uiPixel * kSide * kSide), texels = Image(uiTexel * kSide * kSide);
        PixelPipeline* p = CreatePixelPipeline(&r, kSide, eFormat, eType, uiCode, iMode);
        if (p == nullptr) {
            state.SkipWithError("no pipeline");
        } else {
            for (auto _ : state) {
                for (int y = 0; y < kSide; ++y) p->run(client.data() + y * uiPixel * kSide, texels.data() + y * uiTexel * kSide);
                benchmark::ClobberMemory();
            }
            state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * client.size());
        }
        delete p;
    }
    GlobalAllocator::Release();
}

struct MesaFrame {
    MesaFrame() : pixels(4 * kSide * kSide) {
        context = OSMesaCreateContextExt(OSMESA_RGBA, 0, 0, 0, nullptr);
        ok = context != nullptr && OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, kSide, kSide);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
    }
    ~MesaFrame() {
        OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
        if (context != nullptr) OSMesaDestroyContext(context);
    }
    std::vector<uint8_t> pixels;
    OSMesaContext context = nullptr;
    bool ok = false;
};

enum class MesaOp { SubImage, GetTexImage, ReadPixels };

void Mesa(benchmark::State& state, MesaOp op, GLenum eInternal, GLenum eFormat, GLenum eType, MUINT8 swap,
          size_t uiPixel) {
    MesaFrame m;
    if (!m.ok) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    std::vector<uint8_t> client = Image(uiPixel * kSide * kSide);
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
        case MesaOp::GetTexImage:
            glGetTexImage(GL_TEXTURE_2D, 0, eFormat, eType, client.data());
            break;
        case MesaOp::ReadPixels:
            glReadPixels(0, 0, kSide, kSide, eFormat, eType, client.data());
            break;
        }
        benchmark::ClobberMemory();
    }
    glDeleteTextures(1, &tex);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * client.size());
}

// Uploads: (ours, Mesa) per row, swap-bytes clear and set.
#define R7V_PACKED_UPLOAD(Name, Internal, Format, Type, Code, Pixel, Texel)                                        \
    void BM_##Name(benchmark::State& s) { Ours(s, Format, Type, Code, 1, 0, Pixel, Texel); }                        \
    void BM_##Name##Swap(benchmark::State& s) { Ours(s, Format, Type, Code, 1, 1, Pixel, Texel); }                  \
    void BM_Mesa##Name(benchmark::State& s) { Mesa(s, MesaOp::SubImage, Internal, Format, Type, 0, Pixel); }       \
    void BM_Mesa##Name##Swap(benchmark::State& s) { Mesa(s, MesaOp::SubImage, Internal, Format, Type, 1, Pixel); } \
    BENCHMARK(BM_##Name)->Unit(benchmark::kMillisecond);                                                            \
    BENCHMARK(BM_Mesa##Name)->Unit(benchmark::kMillisecond);                                                        \
    BENCHMARK(BM_##Name##Swap)->Unit(benchmark::kMillisecond);                                                      \
    BENCHMARK(BM_Mesa##Name##Swap)->Unit(benchmark::kMillisecond);

R7V_PACKED_UPLOAD(Upload565IntoRgb5, GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 23, 2, 2)
R7V_PACKED_UPLOAD(UploadBgraBytesIntoRgba8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 21, 4, 4)
R7V_PACKED_UPLOAD(Upload8888RevIntoRgba8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 21, 4, 4)
R7V_PACKED_UPLOAD(Upload2101010RevIntoRgb10A2, GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, 40, 4, 4)
R7V_PACKED_UPLOAD(Upload4444RgbaIntoRgba4, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 26, 2, 2)
R7V_PACKED_UPLOAD(Upload5551RgbaIntoRgb5A1, GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 25, 2, 2)
#undef R7V_PACKED_UPLOAD

// Readbacks: a texture image (mode 2) beside glGetTexImage, pixels (mode 3,
// from RGBA8 texels) beside glReadPixels of Mesa's RGBA8 frame.
void BM_GetTex565FromRgb5(benchmark::State& s) { Ours(s, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 23, 2, 0, 2, 2); }
void BM_MesaGetTex565FromRgb5(benchmark::State& s) {
    Mesa(s, MesaOp::GetTexImage, GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0, 2);
}
void BM_GetTex8888RevFromRgba8(benchmark::State& s) { Ours(s, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 21, 2, 0, 4, 4); }
void BM_MesaGetTex8888RevFromRgba8(benchmark::State& s) {
    Mesa(s, MesaOp::GetTexImage, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 0, 4);
}
void BM_ReadPixels565(benchmark::State& s) { Ours(s, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 31, 3, 0, 2, 4); }
void BM_MesaReadPixels565(benchmark::State& s) {
    Mesa(s, MesaOp::ReadPixels, GL_RGBA8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0, 2);
}
void BM_ReadPixels8888Rev(benchmark::State& s) { Ours(s, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 31, 3, 0, 4, 4); }
void BM_MesaReadPixels8888Rev(benchmark::State& s) {
    Mesa(s, MesaOp::ReadPixels, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 0, 4);
}
BENCHMARK(BM_GetTex565FromRgb5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MesaGetTex565FromRgb5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetTex8888RevFromRgba8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MesaGetTex8888RevFromRgba8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPixels565)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MesaReadPixels565)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPixels8888Rev)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MesaReadPixels8888Rev)->Unit(benchmark::kMillisecond);

}  // namespace
