// The pixel commands in feedback and selection mode, beside Mesa.
#include "gl_pixelengine/BoardPixelTest.h"

namespace ctxtest {
namespace {

// ---- Feedback and selection beside Mesa -------------------------------------------------------

// The pixel commands in feedback and selection mode, scripted once for both
// sides: a raster position with a clip w of 2 and a colour and texture
// coordinates of its own, each command once, glBitmap moving the raster
// between them, a pass-through marker between the groups.
GLint PixelRecordsWith(glpeer::Resolver pfn, GLenum eMode, GLfloat* pfFeedback, GLuint* puiSelect) {
    static const GLubyte aucImage[4 * 4 * 4] = {9, 8, 7, 6};
    static const GLubyte aucBits[4] = {0xA0, 0, 0, 0};
    R7V_PROC(pfn, glViewport)(0, 0, kW, kH);
    if (eMode == 0x1C01) R7V_PROC(pfn, glFeedbackBuffer)(200, 0x0604, pfFeedback);  // GL_4D_COLOR_TEXTURE
    if (eMode == 0x1C02) R7V_PROC(pfn, glSelectBuffer)(64, puiSelect);
    R7V_PROC(pfn, glRenderMode)(eMode);
    R7V_PROC(pfn, glInitNames)();
    R7V_PROC(pfn, glPushName)(7);
    R7V_PROC(pfn, glColor4f)(0.25f, 0.5f, 0.75f, 1.0f);
    R7V_PROC(pfn, glTexCoord4f)(0.125f, 0.375f, 0.5f, 2.0f);
    R7V_PROC(pfn, glRasterPos4f)(0.2f, 0.3f, 0.4f, 2.0f);
    R7V_PROC(pfn, glDrawPixels)(4, 4, kRgba, kUbyte, aucImage);
    R7V_PROC(pfn, glPassThrough)(1.0f);
    R7V_PROC(pfn, glBitmap)(3, 1, 0.0f, 0.0f, 5.0f, -2.0f, aucBits);
    R7V_PROC(pfn, glLoadName)(8);
    R7V_PROC(pfn, glPassThrough)(2.0f);
    R7V_PROC(pfn, glCopyPixels)(0, 0, 4, 4, 0x1800);
    R7V_PROC(pfn, glCopyPixels)(2, 2, 3, 3, 0x1801);
    R7V_PROC(pfn, glLoadName)(9);
    R7V_PROC(pfn, glPassThrough)(3.0f);
    R7V_PROC(pfn, glRasterPos3f)(-0.5f, 0.5f, -0.25f);
    R7V_PROC(pfn, glDrawPixels)(1, 1, 0x1901, kUbyte, aucImage);
    R7V_PROC(pfn, glBitmap)(0, 0, 0.0f, 0.0f, 1.0f, 1.0f, nullptr);  // moves only
    R7V_PROC(pfn, glDrawPixels)(1, 1, 0x1902, kUbyte, aucImage);
    R7V_PROC(pfn, glBitmap)(3, 1, 1.0f, 1.0f, 0.0f, 0.0f, aucBits);
    R7V_PROC(pfn, glPopName)();
    return R7V_PROC(pfn, glRenderMode)(0x1C00);
}

// The feedback records (token, window position with the raster's clip w,
// raster colour and texture coordinates) and the selection hits of
// glDrawPixels, glCopyPixels and glBitmap equal Mesa's but for two named
// rows: a glBitmap without an image only moves the raster position (Mesa
// writes a bitmap token for it too), and the pixel commands mark their
// raster position with a hit of their own (Mesa's hits come from the raster
// commands alone), so the copies under name 8 add a record at the raster's
// depth. In selection mode no command writes a pixel.
TEST_F(BoardPixelTest, FeedbackAndSelectionRecordsEqualMesas) {
    std::vector<GLfloat> afMesaFeedback(200, -7.0f), afFeedback(200, -7.0f);
    std::vector<GLuint> auiMesaSelect(64, 0xEEEEEEEEu), auiSelect(64, 0xEEEEEEEEu);
    GLint iMesaValues = 0, iMesaHits = 0;
    OnNewThread([&] {
        std::vector<MUINT8> buffer(size_t(kW) * kH * 4);
        mesapeer::MesaContext oMesa(OSMESA_RGBA, 24, 8);
        ASSERT_NE(oMesa.Get(), nullptr);
        ASSERT_TRUE(oMesa.MakeCurrent(buffer.data(), 0x1401, kW, kH));
        iMesaValues = PixelRecordsWith(glpeer::PeerProc, 0x1C01, afMesaFeedback.data(), nullptr);
        iMesaHits = PixelRecordsWith(glpeer::PeerProc, 0x1C02, nullptr, auiMesaSelect.data());
    });
    // Mesa's records: 13 values each (4-D position, colour, texture
    // coordinates after the token), pass-through markers of 2; the sixth
    // record, after the third marker, is the bitmap without an image.
    constexpr GLint kRecord = 13, kNoImageBitmap = 5 * kRecord + 3 * 2;
    ASSERT_EQ(iMesaValues, 8 * kRecord + 3 * 2);
    ASSERT_EQ(afMesaFeedback[kNoImageBitmap - 13], 0x705) << "the stencil image before it";
    ASSERT_EQ(afMesaFeedback[kNoImageBitmap], 0x704);
    std::vector<GLfloat> afExpected(afMesaFeedback.begin(), afMesaFeedback.begin() + iMesaValues);
    afExpected.erase(afExpected.begin() + kNoImageBitmap, afExpected.begin() + kNoImageBitmap + kRecord);
    ASSERT_EQ(PixelRecordsWith(glpeer::OurProc, 0x1C01, afFeedback.data(), nullptr), GLint(afExpected.size()));
    for (size_t i = 0; i < afExpected.size(); ++i)
        EXPECT_LE(Ulps(afFeedback[i], afExpected[i]), 2)
            << "value " << i << ": " << afFeedback[i] << " beside " << afExpected[i];
    EXPECT_EQ(afFeedback[afExpected.size()], -7.0f) << "nothing past the records";
    // Mesa: the raster positions' hits under names 7 and 9.
    ASSERT_EQ(iMesaHits, 2);
    std::vector<GLuint> auiExpected(auiMesaSelect.begin(), auiMesaSelect.begin() + 8);
    const GLuint auiCopyHit[4] = {1, auiMesaSelect[1], auiMesaSelect[2], 8};
    auiExpected.insert(auiExpected.begin() + 4, auiCopyHit, auiCopyHit + 4);
    ASSERT_EQ(PixelRecordsWith(glpeer::OurProc, 0x1C02, nullptr, auiSelect.data()), 3);
    for (size_t i = 0; i < auiExpected.size(); ++i)
        EXPECT_LE(std::llabs(MINT64(auiSelect[i]) - MINT64(auiExpected[i])), 512)
            << "word " << i << std::hex << ": " << auiSelect[i] << " beside " << auiExpected[i];
    EXPECT_EQ(auiSelect[auiExpected.size()], 0xEEEEEEEEu);
    EXPECT_EQ(Error(), 0u);
    // Nothing was drawn: the copies and images of both modes left the buffers as they were.
    const std::vector<MUINT32> color = SurfaceWords(Context().GetDrawSurface());
    const std::vector<MUINT32> depth = SurfaceWords(Context().GetDepthSurface());
    ASSERT_EQ(color.size(), size_t(kW) * kH);
    ASSERT_EQ(depth.size(), size_t(kW) * kH);
    for (MINT32 y = 0; y < kH; ++y)
        for (MINT32 x = 0; x < kW; ++x) {
            ASSERT_EQ(Unpack(color[size_t(y) * kW + x]), Pattern(x, y)) << x << "," << y;
            ASSERT_EQ(depth[size_t(y) * kW + x], DepthStencilPattern(x, y)) << x << "," << y;
        }
}

}  // namespace
}  // namespace ctxtest
