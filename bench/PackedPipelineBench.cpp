// Packed pixel pipelines as the factory builds them, 1024 x 1024, beside
// Mesa's glTexSubImage2D, glGetTexImage and glReadPixels of the same type and
// format in one run, swap-bytes clear and set: 5_6_5 into RGB5, GL_BGRA bytes
// and 8_8_8_8_REV into RGBA8, 2_10_10_10_REV into RGB10_A2, 4_4_4_4 and
// 5_5_5_1 GL_RGBA into RGBA4 and RGB5_A1; readbacks into 5_6_5 and
// 8_8_8_8_REV. Each reports bytes of client data per second.
#include "PixelPipelineHarness.h"

namespace {

using namespace pixelbench;

R7V_PIXEL_UPLOAD(Upload565IntoRgb5, GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 23, 2, 2)
R7V_PIXEL_UPLOAD(UploadBgraBytesIntoRgba8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 21, 4, 4)
R7V_PIXEL_UPLOAD(Upload8888RevIntoRgba8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 21, 4, 4)
R7V_PIXEL_UPLOAD(Upload2101010RevIntoRgb10A2, GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, 40, 4, 4)
R7V_PIXEL_UPLOAD(Upload4444RgbaIntoRgba4, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 26, 2, 2)
R7V_PIXEL_UPLOAD(Upload5551RgbaIntoRgb5A1, GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 25, 2, 2)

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
