// Pixel pipelines of the plain client types as the factory builds them,
// 1024 x 1024, beside Mesa's glTexSubImage2D, glGetTexImage and glReadPixels
// of the same format and type in one run: GL_UNSIGNED_BYTE RGBA, RGB and
// LUMINANCE, GL_SHORT RGBA, GL_FLOAT RGBA into RGBA32F and RGBA16F, swap-bytes
// clear and set; readbacks of the same rows. Each reports bytes of client
// data per second.
#include "PixelPipelineHarness.h"

namespace {

R7V_PIXEL_UPLOAD(UploadUbyteRgbaIntoRgba8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 31, 4, 4)
R7V_PIXEL_UPLOAD(UploadUbyteRgbIntoRgba8, GL_RGBA8, GL_RGB, GL_UNSIGNED_BYTE, 31, 3, 4)
R7V_PIXEL_UPLOAD(UploadUbyteLuminanceIntoL8, GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, 50, 1, 1)
R7V_PIXEL_UPLOAD(UploadShortRgbaIntoRgba8, GL_RGBA8, GL_RGBA, GL_SHORT, 31, 8, 4)
R7V_PIXEL_UPLOAD(UploadFloatRgbaIntoRgba32f, GL_RGBA32F_ARB, GL_RGBA, GL_FLOAT, 104, 16, 16)
R7V_PIXEL_UPLOAD(UploadFloatRgbaIntoRgba16f, GL_RGBA16F_ARB, GL_RGBA, GL_FLOAT, 103, 16, 8)

R7V_PIXEL_READBACK(GetTexUbyteRgbaFromRgba8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 31, 2, 4, 4)
R7V_PIXEL_READBACK(GetTexUbyteRgbFromRgba8, GL_RGBA8, GL_RGB, GL_UNSIGNED_BYTE, 31, 2, 3, 4)
R7V_PIXEL_READBACK(GetTexUbyteLuminanceFromL8, GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, 50, 2, 1, 1)
R7V_PIXEL_READBACK(GetTexShortRgbaFromRgba8, GL_RGBA8, GL_RGBA, GL_SHORT, 31, 2, 8, 4)
R7V_PIXEL_READBACK(GetTexFloatRgbaFromRgba32f, GL_RGBA32F_ARB, GL_RGBA, GL_FLOAT, 104, 2, 16, 16)
R7V_PIXEL_READBACK(GetTexFloatRgbaFromRgba16f, GL_RGBA16F_ARB, GL_RGBA, GL_FLOAT, 103, 2, 16, 8)
R7V_PIXEL_READBACK(PlainReadPixelsUbyteRgba, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 31, 3, 4, 4)
R7V_PIXEL_READBACK(PlainReadPixelsUbyteRgb, GL_RGBA8, GL_RGB, GL_UNSIGNED_BYTE, 31, 3, 3, 4)
R7V_PIXEL_READBACK(PlainReadPixelsUbyteLuminance, GL_RGBA8, GL_LUMINANCE, GL_UNSIGNED_BYTE, 31, 3, 1, 4)
R7V_PIXEL_READBACK(PlainReadPixelsShortRgba, GL_RGBA8, GL_RGBA, GL_SHORT, 31, 3, 8, 4)
R7V_PIXEL_READBACK(PlainReadPixelsFloatRgba, GL_RGBA8, GL_RGBA, GL_FLOAT, 31, 3, 16, 4)

}  // namespace
