// Pixel transfers of 2048 x 2048 images beside memcpy and Mesa in one run:
// GL_UNSIGNED_BYTE and GL_BYTE RGBA rows into RGBA8, RGB5 and RGBA16F texels
// (straight, and through quads under a red scale), ReadPixels rows with and
// without transfer, and 512 x 512 stencil draws at zoom 1 and 2. Each reports
// bytes of client data per second. The upload and read-back rows named
// StageOnly time our conversion stages alone over the rows, those named
// MesaWholeCall Mesa's whole glTexImage2D or glReadPixels call: the names say
// that the two sides do not do the same work.
#include <benchmark/benchmark.h>

// Has to precede the GL headers, which declare the extension prototypes only when it is set.
// PixelPipelineHarness.h defines the same macro again, which is legal only while both definitions
// are identical.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>

#include <cstring>
#include <vector>

#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/GL/Pixel/ClientStages.h"
#include "Common/ICD/GL/Pixel/ColorPipelines.h"
#include "Common/ICD/GL/Pixel/PixelRequest.h"
#include "Common/ICD/GL/State/PixelState.h"
#include "PixelPipelineHarness.h"

namespace {

// Separate from pixelbench::kSide, which is 1024; code here that calls into the harness by its
// qualified name gets the harness's size. At four bytes a pixel, one image is 4 * 2048 * 2048
// bytes, or 16 MiB.
constexpr int kSide = 2048;

// Holds the allocator reference and the pixel state for one benchmark. mode is a pointer so that
// it is built after Acquire and deleted before Release; as a plain member it would be constructed
// before the constructor's body and destroyed after the destructor's. Declare an instance ahead of
// pipelines and stages, so that they are gone before the allocator is released.
struct PixelBenchState {
    PixelBenchState() {
        GlobalAllocator::Acquire();
        mode = new PixelModeState(&errors, nullptr);
    }
    ~PixelBenchState() {
        delete mode;
        GlobalAllocator::Release();
    }
    GLErrorRecord errors;
    PixelModeState* mode;
    PixelStoreHalf store;
};

// A fixed seed gives our side and Mesa's side the same bytes in every run. The top byte of each
// state is taken because the low bits of a power-of-two congruential generator repeat after short
// periods. From seed 1 the first state is 1103527590, and shifted right by 24 it gives 65.
std::vector<uint8_t> Image(size_t uiBytes) {
    std::vector<uint8_t> v(uiBytes);
    uint32_t s = 1;
    for (uint8_t& b : v) b = static_cast<uint8_t>((s = s * 1103515245u + 12345u) >> 24);
    return v;
}

// Runs a pipeline over every row of a 2048-row image.
void RunRows(benchmark::State& state, PixelPipeline* p, uint8_t* client, size_t uiClientPitch, uint8_t* surface,
             size_t uiSurfacePitch) {
    // One iteration is a whole image, so a row's share of the loop overhead stays small.
    for (auto _ : state) {
        for (int y = 0; y < kSide; ++y) p->run(client + y * uiClientPitch, surface + y * uiSurfacePitch);
        // Makes the compiler treat the written rows as observed, so the stores cannot be dropped.
        benchmark::ClobberMemory();
    }
    // Counts client bytes, not surface bytes, whichever way the data flows. A four-byte pixel
    // gives 8192 * 2048 bytes, 16 MiB per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * uiClientPitch * kSide);
    // Ownership of p passes to RunRows, so a caller must not touch or delete the pipeline after
    // the call.
    delete p;
}

// K is the client component type and G the index into kColorGroupLayouts. The pipeline is
// assembled by hand, bypassing CreatePixelPipeline, so the choice between the direct and the quad
// route is made here.
template <PlainType K, MUINT32 G>
void Upload(benchmark::State& state, bool bRedScale) {
    PixelBenchState s;
    if (bRedScale) s.mode->scale[0] = 0.5f;
    // The return value is dropped; the branch below reads mode->identity. The call therefore
    // belongs after the change of scale and before that test.
    s.mode->IsDefaultTransfer();
    constexpr size_t uiPixel = kClientPixelBytes<K, kFormatRgba>;
    constexpr size_t uiTexel = kColorGroupLayouts[G].texelBytes;
    std::vector<uint8_t> client = Image(uiPixel * kSide * kSide), texels(uiTexel * kSide * kSide);
    PixelPipeline* p;
    // With no transfer in force a single stage converts client pixels straight to texels. Under
    // the red scale each row is first read into float quads, transferred there and then written
    // out as texels.
    if (s.mode->identity) {
        auto* d = MNew<DirectUploadPipeline>(&s.store, s.mode, kSide);
        d->directStage = MNew<DirectStage<K, kFormatRgba, G>>(kSide);
        p = d;
    } else {
        auto* q = MNew<QuadUploadPipeline>(&s.store, s.mode, kSide);
        q->clientReader = MNew<ClientToQuadStage<K, kFormatRgba>>(kSide);
        q->destWriter = MNew<QuadToDestStage<G>>(kSide);
        // The scratch span holds one row of quads, so its length has to match the width given to
        // the stages.
        q->scratch = static_cast<FloatQuad*>(AllocPixelSpan(kSide, sizeof(FloatQuad)));
        q->byteOrder = MNew<NoByteSwap>(kSide);
        // Clamping depends on the destination group alone, not on the client type.
        q->clampToUnit = IsFixedGroup(G) ? 1 : 0;
        p = q;
    }
    RunRows(state, p, client.data(), uiPixel * kSide, texels.data(), uiTexel * kSide);
}

// A plain copy of 16 MiB per iteration, the yardstick for the four-byte rows of the 2048 x 2048
// benchmarks.
void BM_Memcpy(benchmark::State& state) {
    std::vector<uint8_t> a = Image(4 * kSide * kSide), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * a.size());
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

// The number in a name is the texel format code, while the template argument is the group index:
// code 31 is group 9, code 23 is group 7 and code 103 is group 12. The flag at the end switches on
// the red scale and with it the quad route.
void BM_StageOnlyUbyteRgbaTo31(benchmark::State& state) { Upload<PlainType::Ubyte, 9>(state, false); }
void BM_StageOnlyByteRgbaTo31(benchmark::State& state) { Upload<PlainType::Byte, 9>(state, false); }
void BM_StageOnlyByteRgbaTo23(benchmark::State& state) { Upload<PlainType::Byte, 7>(state, false); }
void BM_StageOnlyByteRgbaTo103(benchmark::State& state) { Upload<PlainType::Byte, 12>(state, false); }
void BM_StageOnlyByteRgbaTo31RedScale(benchmark::State& state) { Upload<PlainType::Byte, 9>(state, true); }
void BM_StageOnlyByteRgbaTo23RedScale(benchmark::State& state) { Upload<PlainType::Byte, 7>(state, true); }
void BM_StageOnlyByteRgbaTo103RedScale(benchmark::State& state) { Upload<PlainType::Byte, 12>(state, true); }
BENCHMARK(BM_StageOnlyUbyteRgbaTo31)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageOnlyByteRgbaTo31)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageOnlyByteRgbaTo23)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageOnlyByteRgbaTo103)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageOnlyByteRgbaTo31RedScale)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageOnlyByteRgbaTo23RedScale)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageOnlyByteRgbaTo103RedScale)->Unit(benchmark::kMillisecond);

// ReadPixels of GL_UNSIGNED_BYTE RGBA from RGBA8 (31) or BGRA8 (20) texels:
// without transfer straight from the texels, as a builder chooses it, with
// a bias (or, for comparison, without transfer but forced) through quads.
template <MUINT32 G>
void ReadPixels(benchmark::State& state, bool bTransfer, bool bQuads) {
    PixelBenchState s;
    // Index 1 is green, matching the GL_GREEN_BIAS of 0.125 that the Mesa counterpart sets.
    if (bTransfer) s.mode->bias[1] = 0.125f;
    s.mode->IsDefaultTransfer();
    // Four bytes per texel are assumed here and in the pitches below, not looked up in the layout
    // table as Upload does, so G must be a group with four-byte texels.
    std::vector<uint8_t> texels = Image(4 * kSide * kSide), client(texels.size());
    auto* p = MNew<ReadbackPipeline>(&s.store, s.mode, kSide);
    p->byteOrder = MNew<NoByteSwap>(kSide);
    // bQuads forces the long route even when the transfer is the identity, which separates the
    // cost of the quads from that of the bias. A bias clears the identity and leads to the quads
    // by itself.
    if (s.mode->identity && !bQuads) {
        p->directStage = MNew<ReadbackDirectStage<G, PlainType::Ubyte, kFormatRgba>>(kSide);
    } else {
        p->destReader = MNew<DestToQuadStage<G>>(kSide);
        p->clientWriter = MNew<QuadToClientStage<PlainType::Ubyte, kFormatRgba>>(kSide);
        p->scratch = static_cast<FloatQuad*>(AllocPixelSpan(kSide, sizeof(FloatQuad)));
    }
    RunRows(state, p, client.data(), 4 * kSide, texels.data(), 4 * kSide);
}
// Groups 9 and 8 stand for codes 31 and 20. The two flags are the transfer and the forced quad
// route: both clear gives the direct stage, only the second gives quads without a transfer.
void BM_StageOnlyReadPixelsUbyteRgba(benchmark::State& state) { ReadPixels<9>(state, false, false); }
void BM_StageOnlyReadPixelsUbyteRgbaFrom20(benchmark::State& state) { ReadPixels<8>(state, false, false); }
void BM_StageOnlyReadPixelsUbyteRgbaQuadRoute(benchmark::State& state) { ReadPixels<9>(state, false, true); }
void BM_StageOnlyReadPixelsUbyteRgbaBias(benchmark::State& state) { ReadPixels<9>(state, true, true); }
BENCHMARK(BM_StageOnlyReadPixelsUbyteRgba)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageOnlyReadPixelsUbyteRgbaFrom20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageOnlyReadPixelsUbyteRgbaQuadRoute)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StageOnlyReadPixelsUbyteRgbaBias)->Unit(benchmark::kMillisecond);

// Draws a 512 x 512 stencil image onto a 1024 x 1024 surface. At zoom 2 the image covers 512 * 2 =
// 1024 pixels each way and fills the surface; at zoom 1 it covers a quarter of it.
void StencilDraw(benchmark::State& state, float fZoom) {
    PixelBenchState s;
    s.mode->SetZoom(fZoom, fZoom);
    constexpr int kImage = 512, kSurface = 1024;
    std::vector<uint8_t> client = Image(kImage * kImage), surface(kSurface * kSurface);
    const MUINT32 mask = 0xFF;
    PixelScissor scissor;
    const MINT32 viewport[4] = {0, 0, kSurface, kSurface};
    const GLfloat raster[4] = {0, 0, 0, 1};
    PixelDrawTarget target;
    for (auto _ : state) {
        // The request and the pipeline are built and deleted inside the timed loop, so set-up
        // counts towards the result, as it does within Mesa's glDrawPixels call.
        PixelRequest r;
        r.initFull(&s.store, s.mode, &mask, &scissor, viewport, kSurface, raster, kSurface, kSurface, &target, 1);
        // 0x1901 and 0x1401 are GL_STENCIL_INDEX and GL_UNSIGNED_BYTE, the pair that
        // MesaStencilDraw passes.
        PixelPipeline* p = CreatePixelPipeline(&r, kImage, 0x1901, 0x1401, 50, 4);
        for (int y = 0; y < kImage; ++y) p->run(client.data() + y * kImage, surface.data() + y * kSurface);
        delete p;
        benchmark::ClobberMemory();
    }
    // Client bytes are counted, 262144 per image at either zoom, so at zoom 2 each counted byte
    // stands for four surface pixels.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImage * kImage);
}
void BM_StencilDrawZoom1(benchmark::State& state) { StencilDraw(state, 1.0f); }
void BM_StencilDrawZoom2(benchmark::State& state) { StencilDraw(state, 2.0f); }
// Mesa rasterises in worker threads: both sides are timed by the clock.
BENCHMARK(BM_StencilDrawZoom1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StencilDrawZoom2)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- Mesa through OSMesa, the same data.
using MesaFrame = pixelbench::MesaFrameOf<kSide>;

// eType has to be a one-byte type, because the client image is sized at four bytes per RGBA pixel
// and GL would read past its end for a wider one. The transfer scale belongs to the context, which
// goes away with the frame, so nothing is restored afterwards.
void MesaTexImage(benchmark::State& state, GLenum eType, GLenum eInternal, float fRedScale) {
    MesaFrame m;
    if (!m.ok) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    glPixelTransferf(GL_RED_SCALE, fRedScale);
    std::vector<uint8_t> client = Image(4 * kSide * kSide);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // The image is specified anew in every iteration, so the time covers Mesa's handling of the
    // texture storage as well as the conversion.
    for (auto _ : state) glTexImage2D(GL_TEXTURE_2D, 0, eInternal, kSide, kSide, 0, GL_RGBA, eType, client.data());
    glDeleteTextures(1, &tex);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * client.size());
}
void BM_MesaWholeCallTexImageUbyteRgba8(benchmark::State& state) {
    MesaTexImage(state, GL_UNSIGNED_BYTE, GL_RGBA8, 1.0f);
}
void BM_MesaWholeCallTexImageByteRgba8(benchmark::State& state) { MesaTexImage(state, GL_BYTE, GL_RGBA8, 1.0f); }
void BM_MesaWholeCallTexImageByteRgb5(benchmark::State& state) { MesaTexImage(state, GL_BYTE, GL_RGB5, 1.0f); }
// 0x881A is GL_RGBA16F, the counterpart of code 103 above.
void BM_MesaWholeCallTexImageByteRgba16f(benchmark::State& state) { MesaTexImage(state, GL_BYTE, 0x881A, 1.0f); }
void BM_MesaWholeCallTexImageByteRgba8RedScale(benchmark::State& state) {
    MesaTexImage(state, GL_BYTE, GL_RGBA8, 0.5f);
}
BENCHMARK(BM_MesaWholeCallTexImageUbyteRgba8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MesaWholeCallTexImageByteRgba8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MesaWholeCallTexImageByteRgb5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MesaWholeCallTexImageByteRgba16f)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MesaWholeCallTexImageByteRgba8RedScale)->Unit(benchmark::kMillisecond);

// The frame is never drawn to, so the pixels read are those of the zero-filled vector in
// MesaFrameOf. No glFinish is needed, since glReadPixels into client memory returns only when the
// data is there.
void MesaReadPixels(benchmark::State& state, float fBias) {
    MesaFrame m;
    if (!m.ok) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    glPixelTransferf(GL_GREEN_BIAS, fBias);
    std::vector<uint8_t> client(4 * kSide * kSide);
    for (auto _ : state) glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, client.data());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * client.size());
}
void BM_MesaWholeCallReadPixelsUbyteRgba(benchmark::State& state) { MesaReadPixels(state, 0.0f); }
void BM_MesaWholeCallReadPixelsUbyteRgbaBias(benchmark::State& state) { MesaReadPixels(state, 0.125f); }
BENCHMARK(BM_MesaWholeCallReadPixelsUbyteRgba)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MesaWholeCallReadPixelsUbyteRgbaBias)->Unit(benchmark::kMillisecond);

// The same stencil draws into Mesa's 8-bit stencil buffer of a 1024 x 1024
// frame: glDrawPixels of GL_STENCIL_INDEX bytes at the window's origin.
void MesaStencilDraw(benchmark::State& state, float fZoom) {
    constexpr int kImage = 512;
    // Eight stencil bits are requested because the default of MesaFrameOf is none. The frame's
    // side equals kSurface in StencilDraw, so both sides draw onto the same area.
    pixelbench::MesaFrameOf<1024> m(8);
    if (!m.ok) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    std::vector<uint8_t> client = Image(kImage * kImage);
    // Sets the raster position directly in window coordinates, untouched by the matrices, to match
    // the raster origin of StencilDraw.
    glWindowPos2i(0, 0);
    glPixelZoom(fZoom, fZoom);
    for (auto _ : state) {
        glDrawPixels(kImage, kImage, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, client.data());
        // glDrawPixels may return before the pixels are written; waiting here keeps the
        // rasterising inside the iteration that asked for it.
        glFinish();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImage * kImage);
}
void BM_MesaStencilDrawZoom1(benchmark::State& state) { MesaStencilDraw(state, 1.0f); }
void BM_MesaStencilDrawZoom2(benchmark::State& state) { MesaStencilDraw(state, 2.0f); }
BENCHMARK(BM_MesaStencilDrawZoom1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MesaStencilDrawZoom2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// ---- Packed client layouts, 1024 x 1024, beside glTexSubImage2D of the same
// type and format: word copies, converting stages, and 24_8 into group 75.
#include "Common/ICD/GL/Pixel/DepthStencilStages.h"
#include "Common/ICD/GL/Pixel/PackedStages.h"

namespace {

constexpr int kPackedSide = 1024;

// V selects the packed client layout and G the texel group. The stage runs directly, with no
// pipeline around it, so neither a byte swap nor a transfer is involved; s is there for its
// allocator reference.
template <MUINT32 V, MUINT32 G>
void PackedUpload(benchmark::State& state) {
    PixelBenchState s;
    constexpr size_t uiPixel = kPackedLayoutTable[V].bytes;
    constexpr size_t uiTexel = kColorGroupLayouts[G].texelBytes;
    std::vector<uint8_t> client = Image(uiPixel * kPackedSide * kPackedSide),
                         texels(uiTexel * kPackedSide * kPackedSide);
    PackedDirectStage<V, G> st(kPackedSide);
    for (auto _ : state) {
        for (int y = 0; y < kPackedSide; ++y)
            st.process(client.data() + y * uiPixel * kPackedSide, texels.data() + y * uiTexel * kPackedSide, 0);
        benchmark::ClobberMemory();
    }
    // The rate is in client bytes. A 5_6_5 row into RGBA8 texels reads two bytes and writes four
    // per pixel but counts two, so compare it with the Mesa row of the same type.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * client.size());
}
// As above, names carry format codes and arguments carry group indices: 23 is 7, 26 is 5, 20 is 8,
// 31 is 9, 103 is 12 and 104 is 13.
void BM_Packed565To23(benchmark::State& state) { PackedUpload<kPacked565, 7>(state); }
void BM_Packed4444RevTo26(benchmark::State& state) { PackedUpload<kPacked4444RevL, 5>(state); }
void BM_Packed8888RevTo20(benchmark::State& state) { PackedUpload<kPacked8888RevL, 8>(state); }
void BM_Packed565To31(benchmark::State& state) { PackedUpload<kPacked565, 9>(state); }
void BM_Packed8888To31(benchmark::State& state) { PackedUpload<kPacked8888, 9>(state); }
void BM_Packed2101010RevTo31(benchmark::State& state) { PackedUpload<kPacked2101010RevL, 9>(state); }
void BM_Packed2101010RevTo103(benchmark::State& state) { PackedUpload<kPacked2101010RevL, 12>(state); }
void BM_Packed332To104(benchmark::State& state) { PackedUpload<kPacked332, 13>(state); }
BENCHMARK(BM_Packed565To23)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Packed4444RevTo26)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Packed8888RevTo20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Packed565To31)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Packed8888To31)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Packed2101010RevTo31)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Packed2101010RevTo103)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Packed332To104)->Unit(benchmark::kMillisecond);

// As the factory builds it: under the identity transfer the client word is
// group 75's texel and the row is copied; with a depth scale, client stage,
// transfer and writer.
void BM_DepthStencil248To75(benchmark::State& state) { pixelbench::Ours(state, 0x84F9, 0x84FA, 75, 1, 0, 4, 4); }
void BM_DepthStencil248To75DepthScale(benchmark::State& state) {
    // 0x0D1E is GL_DEPTH_SCALE. The lambda captures nothing, as it must to convert to the plain
    // function pointer that Ours takes.
    pixelbench::Ours(state, 0x84F9, 0x84FA, 75, 1, 0, 4, 4, [](PixelModeState& m) { m.SetTransfer(0x0D1E, 0.5f); });
}
BENCHMARK(BM_DepthStencil248To75)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DepthStencil248To75DepthScale)->Unit(benchmark::kMillisecond);

// iPixelBytes has to be the size of one eType pixel, for example 2 for 5_6_5, since it alone sizes
// the buffer that GL reads.
void MesaTexSubImage(benchmark::State& state, GLenum eInternal, GLenum eFormat, GLenum eType, int iPixelBytes,
                     float fDepthScale = 1.0f) {
    MesaFrame m;
    if (!m.ok) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    glPixelTransferf(GL_DEPTH_SCALE, fDepthScale);
    std::vector<uint8_t> client = Image(static_cast<size_t>(iPixelBytes) * kPackedSide * kPackedSide);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // Storage is defined once, outside the timing, so the loop measures only the replacement of
    // the texels.
    glTexImage2D(GL_TEXTURE_2D, 0, eInternal, kPackedSide, kPackedSide, 0, eFormat, eType, client.data());
    for (auto _ : state)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kPackedSide, kPackedSide, eFormat, eType, client.data());
    glDeleteTextures(1, &tex);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * client.size());
}
// The hexadecimal arguments are GL enumerants: 0x8D62 is GL_RGB565 and 0x8363 is
// GL_UNSIGNED_SHORT_5_6_5. The rows follow the order of the packed uploads above.
void BM_MesaSub565Rgb565(benchmark::State& s) { MesaTexSubImage(s, 0x8D62, GL_RGB, 0x8363, 2); }
void BM_MesaSub4444RevRgba4(benchmark::State& s) { MesaTexSubImage(s, GL_RGBA4, GL_BGRA, 0x8365, 2); }
void BM_MesaSub8888RevRgba8(benchmark::State& s) { MesaTexSubImage(s, GL_RGBA8, GL_BGRA, 0x8367, 4); }
void BM_MesaSub565Rgba8(benchmark::State& s) { MesaTexSubImage(s, GL_RGBA8, GL_RGB, 0x8363, 2); }
// Differs from the 8888Rev row in the type alone: 0x8035 is GL_UNSIGNED_INT_8_8_8_8, whose
// components lie in the opposite order within the word.
void BM_MesaSub8888Rgba8(benchmark::State& s) { MesaTexSubImage(s, GL_RGBA8, GL_BGRA, 0x8035, 4); }
void BM_MesaSub2101010RevRgba8(benchmark::State& s) { MesaTexSubImage(s, GL_RGBA8, GL_BGRA, 0x8368, 4); }
void BM_MesaSub2101010RevRgba16f(benchmark::State& s) { MesaTexSubImage(s, 0x881A, GL_BGRA, 0x8368, 4); }
void BM_MesaSub332Rgba32f(benchmark::State& s) { MesaTexSubImage(s, 0x8814, GL_RGB, 0x8032, 1); }
// Internal format GL_DEPTH24_STENCIL8 with GL_DEPTH_STENCIL data of type GL_UNSIGNED_INT_24_8, the
// same client pair as the group 75 rows.
void BM_MesaSub248Depth24Stencil8(benchmark::State& s) { MesaTexSubImage(s, 0x88F0, 0x84F9, 0x84FA, 4); }
void BM_MesaSub248Depth24Stencil8DepthScale(benchmark::State& s) {
    MesaTexSubImage(s, 0x88F0, 0x84F9, 0x84FA, 4, 0.5f);
}
BENCHMARK(BM_MesaSub565Rgb565)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MesaSub4444RevRgba4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MesaSub8888RevRgba8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MesaSub565Rgba8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MesaSub8888Rgba8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MesaSub2101010RevRgba8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MesaSub2101010RevRgba16f)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MesaSub332Rgba32f)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MesaSub248Depth24Stencil8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MesaSub248Depth24Stencil8DepthScale)->Unit(benchmark::kMillisecond);

// Copies 4 MiB per iteration against the 16 MiB of BM_Memcpy. Caches treat the two sizes
// differently, so the 1024 x 1024 rows are better compared with this one.
void BM_Memcpy1024(benchmark::State& state) {
    std::vector<uint8_t> a = Image(4 * kPackedSide * kPackedSide), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * a.size());
}
BENCHMARK(BM_Memcpy1024)->Unit(benchmark::kMillisecond);

}  // namespace
