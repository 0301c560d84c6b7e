// glReadPixels on the simulated board: colour, depth and stencil reads of
// the window and of framebuffer objects, clipped and placed by the pack
// settings, on plain and doubled screens, and beside Mesa.
#include "gl_pixelengine/BoardPixelTest.h"
#include "testbed/render/StreamDecoder.h"

namespace ctxtest {
namespace {

// A read partly outside the drawable fills exactly the visible pixels at
// the places the clipped skips give; the rest of the client memory stays.
TEST_F(BoardPixelTest, ReadPixelsPartlyOutsideWritesOnlyTheVisiblePixels) {
    struct Case {
        GLenum format, type;
        MINT32 alignment;
    };
    // The blit (RGBA/BGRA bytes), the read-back pipeline (floats), and the
    // blit refused for an alignment that pads the rows.
    for (const Case& c :
         {Case{kRgba, kUbyte, 4}, Case{kBgra, kUbyte, 4}, Case{kRgba, kFloat, 4}, Case{kRgba, kUbyte, 8}}) {
        E::glPixelStorei(0x0D05, c.alignment);
        const MINT32 w = 10, h = 10, x0 = -2, y0 = -3;
        const MUINT32 uiSize = c.type == kFloat ? 16 : 4;
        // Rows of 10 pixels; alignment 8 pads them to 40 bytes (no padding)...
        // use 9 pixels a row for the padded case.
        const MINT32 rowPixels = c.alignment == 8 ? 9 : w;
        const MINT32 ww = c.alignment == 8 ? 9 : w;
        const MUINT64 rowBytes = c.alignment == 8 ? 40 : MUINT64(rowPixels) * uiSize;
        std::vector<MUINT8> v(rowBytes * h, 0xEE);
        E::glReadPixels(x0, y0, ww, h, c.format, c.type, v.data());
        ASSERT_EQ(Error(), 0u);
        for (MINT32 r = 0; r < h; ++r)
            for (MINT32 i = 0; i < ww; ++i) {
                const MINT32 x = x0 + i, y = y0 + r;
                const MUINT8* p = v.data() + MUINT64(r) * rowBytes + MUINT64(i) * uiSize;
                if (x < 0 || y < 0) {
                    for (MUINT32 k = 0; k < uiSize; ++k) ASSERT_EQ(p[k], 0xEE) << "untouched " << i << "," << r;
                    continue;
                }
                const Rgba e = Pattern(x, y);
                if (c.type == kFloat) {
                    GLfloat f[4];
                    std::memcpy(f, p, 16);
                    EXPECT_FLOAT_EQ(f[0], e.r / 255.0f);
                    EXPECT_FLOAT_EQ(f[1], e.g / 255.0f);
                    EXPECT_FLOAT_EQ(f[2], e.b / 255.0f);
                    EXPECT_FLOAT_EQ(f[3], e.a / 255.0f);
                } else {
                    const Rgba got = c.format == kRgba ? Rgba{p[0], p[1], p[2], p[3]} : Rgba{p[2], p[1], p[0], p[3]};
                    ASSERT_EQ(got, e) << std::hex << c.format << std::dec << " at " << x << "," << y;
                }
            }
        // The padding bytes of the padded rows are not written.
        if (c.alignment == 8) {
            EXPECT_EQ(v[5 * 40 + 36], 0xEE);
        }
    }
    E::glPixelStorei(0x0D05, 4);
}

TEST_F(BoardPixelTest, ReadPixelsEntirelyOutsideWritesNothing) {
    std::vector<MUINT8> v(64, 0xEE);
    E::glReadPixels(kW, 0, 4, 4, kRgba, kUbyte, v.data());
    E::glReadPixels(-10, -10, 4, 4, kRgba, kFloat, v.data());
    EXPECT_EQ(Error(), 0u);
    EXPECT_EQ(v, std::vector<MUINT8>(64, 0xEE));
}

TEST_F(BoardPixelTest, ReadPixelsConvertsThroughThePixelPath) {
    // Luminance is R + G + B of each pixel, after the transfer operations.
    GLfloat afLum[3];
    E::glReadPixels(1, 2, 3, 1, 0x1909, kFloat, afLum);
    for (MINT32 i = 0; i < 3; ++i) {
        const Rgba e = Pattern(1 + i, 2);
        EXPECT_NEAR(afLum[i], (e.r + e.g + e.b) / 255.0f, 1e-6f) << i;
    }
    E::glPixelTransferf(0x0D14, 0.5f);  // GL_RED_SCALE: the blit is refused, the pipeline scales
    GLubyte aucRgba[4];
    E::glReadPixels(20, 10, 1, 1, kRgba, kUbyte, aucRgba);
    const Rgba e = Pattern(20, 10);
    EXPECT_NEAR(aucRgba[0], e.r * 0.5, 1.0);
    EXPECT_EQ(aucRgba[1], e.g);
    E::glPixelTransferf(0x0D14, 1.0f);
    // Packed 5_6_5 of one pixel.
    GLushort us = 0;
    E::glReadPixels(30, 40, 1, 1, 0x1907, 0x8363, &us);
    const Rgba p = Pattern(30, 40);
    EXPECT_EQ(us >> 11, (p.r * 31 + 127) / 255);
    EXPECT_EQ(us & 0x1F, (p.b * 31 + 127) / 255);
    EXPECT_EQ(Error(), 0u);
}

// Reads of one span, one after another, each in the state it is made in:
// a read that builds its conversion as the one before did may keep that
// conversion, but the transfer, the byte order, the client type and the
// pack layout of each read are its own.
TEST_F(BoardPixelTest, SuccessiveReadsOfOneSpanFollowTheStateOfEachRead) {
    struct Step {
        GLfloat redScale;
        GLint swapBytes, rowLength;
        GLenum format, type;
    };
    constexpr GLenum kRgb = 0x1907, k565 = 0x8363;
    const Step kSteps[] = {
        {1.0f, 0, 0, kRgba, kUbyte}, {0.5f, 0, 0, kRgba, kUbyte}, {1.0f, 0, 5, kRgba, kUbyte}, {1.0f, 1, 0, kRgb, k565},
        {1.0f, 0, 0, kRgb, k565},    {1.0f, 1, 7, kRgb, k565},    {1.0f, 0, 0, kRgba, kUbyte},
    };
    constexpr MINT32 x0 = 5, y0 = 2, w = 3, h = 2;
    E::glPixelStorei(0x0D05, 1);  // GL_PACK_ALIGNMENT: rows of row-length pixels
    for (size_t k = 0; k < std::size(kSteps); ++k) {
        const Step& t = kSteps[k];
        E::glPixelTransferf(0x0D14, t.redScale);  // GL_RED_SCALE
        E::glPixelStorei(0x0D00, t.swapBytes);    // GL_PACK_SWAP_BYTES
        E::glPixelStorei(0x0D02, t.rowLength);    // GL_PACK_ROW_LENGTH
        const size_t bytes = t.type == kUbyte ? 4 : 2, row = size_t(t.rowLength > 0 ? t.rowLength : w) * bytes;
        std::vector<MUINT8> v(row * h, 0xEE);
        E::glReadPixels(x0, y0, w, h, t.format, t.type, v.data());
        ASSERT_EQ(Error(), 0u) << "step " << k;
        for (MINT32 r = 0; r < h; ++r)
            for (MINT32 i = 0; i < w; ++i) {
                const Rgba e = Pattern(x0 + i, y0 + r);
                const MUINT8* p = v.data() + r * row + i * bytes;
                if (t.type == kUbyte) {
                    EXPECT_NEAR(p[0], e.r * t.redScale, 1.0) << "step " << k << " pixel " << i << "," << r;
                    EXPECT_EQ(p[1], e.g) << "step " << k << " pixel " << i << "," << r;
                    EXPECT_EQ(p[2], e.b) << "step " << k << " pixel " << i << "," << r;
                    continue;
                }
                const MUINT32 low = t.swapBytes ? p[1] : p[0], high = t.swapBytes ? p[0] : p[1];
                const MUINT32 us = high << 8 | low;
                EXPECT_EQ(us >> 11, (e.r * 31u + 127) / 255) << "step " << k << " pixel " << i << "," << r;
                EXPECT_EQ(us & 0x1F, (e.b * 31u + 127) / 255) << "step " << k << " pixel " << i << "," << r;
            }
        // Between the rows of a longer row length the client memory stays.
        if (t.rowLength > w) {
            EXPECT_EQ(v[w * bytes], 0xEE) << "step " << k;
        }
    }
    E::glPixelTransferf(0x0D14, 1.0f);
    E::glPixelStorei(0x0D00, 0);
    E::glPixelStorei(0x0D02, 0);
    E::glPixelStorei(0x0D05, 4);
}

TEST_F(BoardPixelTest, DepthAndStencilReadFromTheDepthBuffer) {
    GLuint auiDepth[3];
    E::glReadPixels(5, 6, 3, 1, 0x1902, 0x1405, auiDepth);  // GL_UNSIGNED_INT
    for (MINT32 i = 0; i < 3; ++i) {
        // 24 bits widened to 32: d << 8 | d >> 16.
        const MUINT32 d = DepthPattern(5 + i, 6);
        EXPECT_NEAR(double(auiDepth[i]), double(d) / 0xFFFFFF * 4294967295.0, 300.0) << i;
    }
    GLubyte aucStencil[4];
    E::glReadPixels(3, 9, 4, 1, 0x1901, kUbyte, aucStencil);
    for (MINT32 i = 0; i < 4; ++i) EXPECT_EQ(aucStencil[i], StencilPattern(3 + i, 9)) << i;
    GLuint auiPacked[2];
    E::glReadPixels(7, 1, 2, 1, 0x84F9, 0x84FA, auiPacked);
    for (MINT32 i = 0; i < 2; ++i) EXPECT_EQ(auiPacked[i], DepthPattern(7 + i, 1) << 8 | StencilPattern(7 + i, 1)) << i;
    EXPECT_EQ(Error(), 0u);
}

// With a framebuffer object bound, row 0 of the client image is the
// object's row y: its rows run downwards in the surface, not upwards.
TEST_F(BoardPixelTest, AFramebufferObjectIsReadRowByRowFromItsFirstRow) {
    GLuint uiFramebuffer = 0, uiRenderbuffer = 0;
    E::glGenFramebuffersEXT(1, &uiFramebuffer);
    E::glGenRenderbuffersEXT(1, &uiRenderbuffer);
    E::glBindFramebufferEXT(0x8D40, uiFramebuffer);
    E::glBindRenderbufferEXT(0x8D41, uiRenderbuffer);
    E::glRenderbufferStorageEXT(0x8D41, 0x8058, 16, 8);  // GL_RGBA8
    E::glFramebufferRenderbufferEXT(0x8D40, 0x8CE0, 0x8D41, uiRenderbuffer);
    ASSERT_EQ(E::glCheckFramebufferStatusEXT(0x8D40), 0x8CD5u);
    GLSurface* poImage = Context().GetReadSurface();
    ASSERT_NE(poImage, nullptr);
    ASSERT_TRUE(poImage->Format() == 21 || poImage->Format() == 31) << poImage->Format();
    const MUINT32 uiSaved = m_uiColorFormat;
    m_uiColorFormat = poImage->Format();
    SurfaceLockRecord oLock;
    oLock.write = 1;
    ASSERT_TRUE(poImage->Lock(&oLock));
    for (MUINT32 r = 0; r < 8; ++r)
        for (MUINT32 c = 0; c < 16; ++c) {
            const MUINT32 v = Pack(Rgba{MUINT8(c), MUINT8(r), 7, 255});
            std::memcpy(static_cast<MUINT8*>(oLock.mapped) + r * oLock.rowPitch + 4 * c, &v, 4);
        }
    poImage->Unlock();
    for (GLenum eType : {kUbyte, kFloat}) {
        GLfloat af[2 * 3 * 4];
        GLubyte auc[2 * 3 * 4];
        E::glReadPixels(5, 2, 3, 2, kRgba, eType, eType == kFloat ? static_cast<void*>(af) : auc);
        ASSERT_EQ(Error(), 0u);
        for (MUINT32 r = 0; r < 2; ++r)
            for (MUINT32 i = 0; i < 3; ++i) {
                const size_t k = (r * 3 + i) * 4;
                const MUINT32 red = eType == kFloat ? MUINT32(af[k] * 255.0f + 0.5f) : auc[k];
                const MUINT32 green = eType == kFloat ? MUINT32(af[k + 1] * 255.0f + 0.5f) : auc[k + 1];
                EXPECT_EQ(red, 5 + i) << r << "," << i;
                EXPECT_EQ(green, 2 + r) << "client row " << r << " is the object's row " << 2 + r;
            }
    }
    m_uiColorFormat = uiSaved;
    E::glBindFramebufferEXT(0x8D40, 0);
    E::glDeleteFramebuffersEXT(1, &uiFramebuffer);
    E::glDeleteRenderbuffersEXT(1, &uiRenderbuffer);
}

// Whether two client images of 32-bit elements agree: every element equal,
// except that values made from 8-bit channels may differ where the 32-bit
// and 10-bit types hold more bits than the channels carried (the two sides
// widen through different paths, luminance as a sum of three): 1 unit in the
// last place of a float, 2^-20 of the range of an integer, 1 step of a
// 10-bit field. A luminance sum above 1 is clamped to the largest integer
// here; Mesa's conversion of it is undefined (it gives 0), so such elements
// of ours (a, the first image) are taken as they are.
bool SameWidened(const std::vector<MUINT8>& a, const std::vector<MUINT8>& b, GLenum type, bool swap, bool luminance) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i + 4 <= a.size(); i += 4) {
        MUINT32 u, v;
        std::memcpy(&u, &a[i], 4);
        std::memcpy(&v, &b[i], 4);
        if (u == v) continue;
        if (swap) {
            u = __builtin_bswap32(u);
            v = __builtin_bswap32(v);
        }
        if (type == kFloat) {
            GLfloat f, g;
            std::memcpy(&f, &u, 4);
            std::memcpy(&g, &v, 4);
            if (Ulps(f, g) > 1) return false;
        } else if (type == 0x1404) {
            if (luminance && u == 0x7FFFFFFFu) continue;
            if (std::llabs(MINT64(MINT32(u)) - MINT64(MINT32(v))) > 2048) return false;
        } else if (type == 0x1405) {
            if (luminance && u == 0xFFFFFFFFu) continue;
            if (std::llabs(MINT64(u) - MINT64(v)) > 4096) return false;
        } else {
            // 10_10_10_2: fields at 22, 12, 2 and 0; 2_10_10_10_REV: 0, 10, 20 and 30.
            const MUINT32 kFields[4][2] = {{22, 10}, {12, 10}, {2, 10}, {0, 2}};
            const MUINT32 kRevFields[4][2] = {{0, 10}, {10, 10}, {20, 10}, {30, 2}};
            for (const auto& f : type == 0x8036 ? kFields : kRevFields) {
                const MINT64 x = (u >> f[0]) & ((1u << f[1]) - 1), y = (v >> f[0]) & ((1u << f[1]) - 1);
                if (std::llabs(x - y) > (f[1] == 10 ? 1 : 0)) return false;
            }
        }
    }
    return true;
}

// Every accepted colour format and type under four pack settings, read
// partly outside the drawable on both sides: the number of reads whose
// client memory differs from Mesa's. fnMesaTarget makes Mesa's read and draw
// target (its window when it does nothing) before the pattern is drawn into
// it; ours reads what the current context's read buffer holds.
size_t ColorReadsUnlikeMesas(const std::function<void()>& fnMesaTarget) {
    constexpr GLenum kFormats[] = {0x1903, 0x1904, 0x1905, 0x1906, 0x1907, 0x1908, 0x1909, 0x190A, 0x80E0, 0x80E1};
    constexpr GLenum kPlain[] = {0x1400, 0x1401, 0x1402, 0x1403, 0x1404, 0x1405, 0x1406};
    constexpr GLenum kPackedRgb[] = {0x8032, 0x8362, 0x8363, 0x8364};
    constexpr GLenum kPackedRgba[] = {0x8033, 0x8365, 0x8034, 0x8366, 0x8035, 0x8367, 0x8036, 0x8368};
    struct Job {
        GLenum format, type;
    };
    std::vector<Job> jobs;
    for (GLenum f : kFormats)
        for (GLenum t : kPlain) jobs.push_back({f, t});
    for (GLenum t : kPackedRgb) jobs.push_back({0x1907, t});
    for (GLenum t : kPackedRgba) {
        jobs.push_back({0x1908, t});
        jobs.push_back({0x80E1, t});
    }
    const PackCase kPacks[] = {{4, 0, 0, 0, 0}, {1, 13, 2, 1, 0}, {8, 11, 1, 2, 1}, {2, 0, 3, 0, 0}};
    const GLint x = -3, y = 40;
    const GLsizei w = 11, h = 12;
    constexpr size_t kBytes = 13 * 16 * 20 + 64;
    // Mesa's answers, on a thread of their own.
    std::vector<std::vector<MUINT8>> mesa;
    OnNewThread([&] {
        std::vector<MUINT8> frame(size_t(kW) * kH * 4);
        for (MINT32 yy = 0; yy < kH; ++yy)
            for (MINT32 xx = 0; xx < kW; ++xx) {
                const Rgba c = Pattern(xx, yy);
                std::memcpy(&frame[(size_t(yy) * kW + xx) * 4], &c, 4);
            }
        std::vector<MUINT8> buffer(frame.size());
        mesapeer::MesaContext oMesa(OSMESA_RGBA, 24, 8);
        ASSERT_NE(oMesa.Get(), nullptr);
        ASSERT_TRUE(oMesa.MakeCurrent(buffer.data(), 0x1401, kW, kH));
        fnMesaTarget();
        // Mesa draws into buffers of its own: the pattern goes in by glDrawPixels.
        R7V_PROC(glpeer::PeerProc, glWindowPos2i)(0, 0);
        R7V_PROC(glpeer::PeerProc, glDrawPixels)(kW, kH, kRgba, kUbyte, frame.data());
        for (const PackCase& p : kPacks)
            for (const Job& j : jobs) {
                std::vector<MUINT8> v(kBytes, 0xEE);
                ReadWith(glpeer::PeerProc, p, x, y, w, h, j.format, j.type, v.data());
                mesa.push_back(std::move(v));
            }
    });
    if (mesa.size() != std::size(kPacks) * jobs.size()) {
        ADD_FAILURE() << "Mesa read " << mesa.size() << " images";
        return ~size_t{0};
    }
    size_t k = 0, mismatches = 0;
    for (const PackCase& p : kPacks)
        for (const Job& j : jobs) {
            std::vector<MUINT8> v(kBytes, 0xEE);
            ReadWith(glpeer::OurProc, p, x, y, w, h, j.format, j.type, v.data());
            EXPECT_EQ(R7V_PROC(glpeer::OurProc, glGetError)(), 0u);
            const std::vector<MUINT8>& m = mesa[k++];
            const bool bWidened =
                j.type == 0x1404 || j.type == 0x1405 || j.type == kFloat || j.type == 0x8036 || j.type == 0x8368;
            if (bWidened ? SameWidened(v, m, j.type, p.swapBytes != 0, j.format == 0x1909 || j.format == 0x190A)
                         : v == m)
                continue;
            if (++mismatches < 12) {
                size_t i = 0;
                while (i < v.size() && v[i] == m[i]) ++i;
                ADD_FAILURE() << std::hex << "format " << j.format << " type " << j.type << std::dec << " alignment "
                              << p.alignment << " swap " << p.swapBytes << ": byte " << i << " differs";
            }
        }
    return mismatches;
}

// Every accepted colour format and type under pack settings, partly outside
// the drawable: the client memory equals Mesa's over a buffer of the same
// pattern. With a second adapter's monitor on the link the window is still
// read whole from the one monitor the link finds for it.
TEST_F(BoardPixelTest, ReadPixelsEqualsMesaForEveryColorFormatAndType) {
    EXPECT_EQ(ColorReadsUnlikeMesas([] {}), 0u);
    ASSERT_TRUE(m_oBoard.AddSecondAdapter(&m_oAdapter));
    EXPECT_EQ(ColorReadsUnlikeMesas([] {}), 0u) << "two adapters";
}

// The same reads from a framebuffer object's colour renderbuffer (rows from
// the object's first, not counted from the window's top) equal Mesa's from
// an object holding the same pattern. A renderbuffer of no alpha keeps the
// pattern's alpha byte in its texels, yet reads alpha 1 through every
// format and type (GL 2.0 4.3.2), as Mesa's does.
TEST_F(BoardPixelTest, FramebufferObjectReadsEqualMesas) {
    for (const GLenum eInternal : {GLenum{0x8058}, GLenum{0x8051}}) {  // GL_RGBA8, GL_RGB8
        SCOPED_TRACE(::testing::Message() << "internal format " << std::hex << eInternal);
        auto object = [eInternal](glpeer::Resolver pfn) {
            GLuint uiFramebuffer = 0, uiRenderbuffer = 0;
            R7V_PROC(pfn, glGenFramebuffersEXT)(1, &uiFramebuffer);
            R7V_PROC(pfn, glGenRenderbuffersEXT)(1, &uiRenderbuffer);
            R7V_PROC(pfn, glBindFramebufferEXT)(0x8D40, uiFramebuffer);
            R7V_PROC(pfn, glBindRenderbufferEXT)(0x8D41, uiRenderbuffer);
            R7V_PROC(pfn, glRenderbufferStorageEXT)(0x8D41, eInternal, kW, kH);
            R7V_PROC(pfn, glFramebufferRenderbufferEXT)(0x8D40, 0x8CE0, 0x8D41, uiRenderbuffer);
            R7V_PROC(pfn, glReadBuffer)(0x8CE0);
            R7V_PROC(pfn, glDrawBuffer)(0x8CE0);
            return R7V_PROC(pfn, glCheckFramebufferStatusEXT)(0x8D40);
        };
        // The window's buffers hold something else.
        E::glBindFramebufferEXT(0x8D40, 0);
        m_uiColorFormat = Context().GetReadSurface()->Format();
        FillColor(Context().GetReadSurface(), [](MINT32, MINT32) { return Rgba{1, 2, 3, 4}; });
        FillColor(Context().GetDrawSurface(), [](MINT32, MINT32) { return Rgba{1, 2, 3, 4}; });
        ASSERT_EQ(object(glpeer::OurProc), 0x8CD5u);
        ASSERT_EQ(Error(), 0u);
        GLSurface* poImage = Context().GetReadSurface();
        ASSERT_NE(poImage, nullptr);
        // The RGB codes keep the texels of their RGBA twins, 21 and 31.
        const MUINT32 uiCode = poImage->Format();
        ASSERT_TRUE(eInternal == 0x8058 ? uiCode == 21 || uiCode == 31 : uiCode == 22 || uiCode == 32) << uiCode;
        m_uiColorFormat = uiCode == 22 || uiCode == 32 ? uiCode - 1 : uiCode;
        ASSERT_EQ((std::vector<MUINT32>{poImage->Width(), poImage->Height()}), (std::vector<MUINT32>{kW, kH}));
        // The object's row y is surface row y.
        SurfaceLockRecord oLock;
        oLock.write = 1;
        ASSERT_TRUE(poImage->Lock(&oLock));
        for (MINT32 yy = 0; yy < kH; ++yy)
            for (MINT32 xx = 0; xx < kW; ++xx) {
                const MUINT32 v = Pack(Pattern(xx, yy));
                std::memcpy(static_cast<MUINT8*>(oLock.mapped) + MUINT64(yy) * oLock.rowPitch + 4 * xx, &v, 4);
            }
        poImage->Unlock();
        EXPECT_EQ(ColorReadsUnlikeMesas([&] { EXPECT_EQ(object(glpeer::PeerProc), 0x8CD5u); }), 0u);
    }
}

// A clear writes the alpha field that the texels of an RGB attachment keep
// (to 0 here); the read gives alpha 1 all the same (GL 2.0 4.3.2) through
// the CPU read path of every no-alpha format and through the blit, and
// takes the texels of the columns it names in the half and float formats.
TEST_F(BoardPixelTest, AnAttachmentOfNoAlphaReadsAlphaOne) {
    struct Case {
        GLenum internal;
        float step;  // the colour's precision
    };
    // GL_RGB, GL_RGB5, GL_RGB8, GL_RGB10, GL_RGB16F, GL_RGB32F.
    for (const Case& c : {Case{0x1907, 1 / 255.0f}, Case{0x8050, 1 / 31.0f}, Case{0x8051, 1 / 255.0f},
                          Case{0x8052, 1 / 255.0f}, Case{0x881B, 1 / 255.0f}, Case{0x8815, 1 / 255.0f}}) {
        SCOPED_TRACE(::testing::Message() << "internal format " << std::hex << c.internal);
        GLuint uiFramebuffer = 0, uiTexture = 0;
        E::glGenTextures(1, &uiTexture);
        E::glBindTexture(0x0DE1, uiTexture);
        E::glTexImage2D(0x0DE1, 0, GLint(c.internal), 8, 4, 0, 0x1907, kFloat, nullptr);
        E::glGenFramebuffersEXT(1, &uiFramebuffer);
        E::glBindFramebufferEXT(0x8D40, uiFramebuffer);
        E::glFramebufferTexture2DEXT(0x8D40, 0x8CE0, 0x0DE1, uiTexture, 0);
        ASSERT_EQ(E::glCheckFramebufferStatusEXT(0x8D40), 0x8CD5u);
        E::glClearColor(0.25f, 0.5f, 0.75f, 0.0f);
        E::glClear(0x4000);
        // Column 0 white: the reads from column 3 take their own texels.
        E::glEnable(0x0C11);  // GL_SCISSOR_TEST
        E::glScissor(0, 0, 1, 4);
        E::glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
        E::glClear(0x4000);
        E::glDisable(0x0C11);
        GLfloat af[2 * 2 * 4] = {};
        E::glReadPixels(3, 1, 2, 2, kRgba, kFloat, af);
        GLubyte aucAlpha[4], aucBgra[4 * 4];
        E::glPixelStorei(0x0D05, 1);                            // GL_PACK_ALIGNMENT: rows of two bytes
        E::glReadPixels(3, 1, 2, 2, 0x1906, kUbyte, aucAlpha);  // GL_ALPHA
        E::glPixelStorei(0x0D05, 4);
        E::glReadPixels(3, 1, 2, 2, kBgra, kUbyte, aucBgra);
        ASSERT_EQ(Error(), 0u);
        for (MUINT32 i = 0; i < 4; ++i) {
            EXPECT_NEAR(af[4 * i], 0.25f, c.step) << i;
            EXPECT_NEAR(af[4 * i + 2], 0.75f, c.step) << i;
            EXPECT_EQ(af[4 * i + 3], 1.0f) << i;
            EXPECT_EQ(aucAlpha[i], 255) << i;
            EXPECT_EQ(aucBgra[4 * i + 3], 255) << i;
            EXPECT_NEAR(aucBgra[4 * i], 191, 2) << i;
        }
        E::glBindFramebufferEXT(0x8D40, 0);
        E::glDeleteFramebuffersEXT(1, &uiFramebuffer);
        E::glDeleteTextures(1, &uiTexture);
    }
}

// A doubled screen shows a 32 x 24 drawable on the 64 x 48 surfaces: each
// window pixel is a 2 x 2 block, of which a read keeps one, placed by the
// pack settings; under compensation the rectangle is in surface pixels.
TEST_F(BoardPixelTest, ADoubledScreenReadsOnePixelOfEachBlock) {
    ScreenScope oScreen;
    oScreen.primary.active = 1;
    oScreen.primary.doubling = 1;
    Exec().SetDrawableSize(kW / 2, kH / 2);
    struct Case {
        GLenum type;
        MUINT8 compensated;
        MINT32 x, y;
    };
    // GL_UNSIGNED_BYTE takes the blit, GL_FLOAT the read-back pipeline;
    // x = -1 leaves the first client pixel of each row untouched.
    for (const Case& c : {Case{kUbyte, 0, 3, 2}, Case{kFloat, 0, 3, 2}, Case{kUbyte, 0, -1, 20},
                          Case{kFloat, 0, -1, 20}, Case{kUbyte, 1, 7, 5}, Case{kFloat, 1, 57, 40}}) {
        Exec().State().m_ucPixelScaleOverride = c.compensated;
        constexpr MINT32 w = 5, h = 3, kRow = 8;
        const MUINT32 uiSize = c.type == kFloat ? 16 : 4;
        E::glPixelStorei(0x0D02, kRow);  // GL_PACK_ROW_LENGTH
        std::vector<MUINT8> v(size_t(kRow) * h * uiSize, 0xEE);
        E::glReadPixels(c.x, c.y, w, h, kRgba, c.type, v.data());
        ASSERT_EQ(Error(), 0u);
        const MINT32 k = c.compensated ? 1 : 2;
        for (MINT32 r = 0; r < h; ++r)
            for (MINT32 i = 0; i < kRow; ++i) {
                const MUINT8* p = v.data() + (size_t(r) * kRow + i) * uiSize;
                const MINT32 x = c.x + i, y = c.y + r;
                const bool bInside = i < w && x >= 0 && x < kW / k && y < kH / k;
                if (!bInside) {
                    ASSERT_EQ(p[0], 0xEE) << "untouched " << i << "," << r;
                    continue;
                }
                const Rgba e = Pattern(k * x, k * y);
                Rgba got;
                if (c.type == kFloat) {
                    GLfloat f[4];
                    std::memcpy(f, p, 16);
                    got = Rgba{MUINT8(std::lround(f[0] * 255)), MUINT8(std::lround(f[1] * 255)),
                               MUINT8(std::lround(f[2] * 255)), MUINT8(std::lround(f[3] * 255))};
                } else {
                    got = Rgba{p[0], p[1], p[2], p[3]};
                }
                ASSERT_EQ(got, e) << "type " << std::hex << c.type << std::dec << " compensated " << int(c.compensated)
                                  << " at " << x << "," << y;
            }
    }
    E::glPixelStorei(0x0D02, 0);
    Exec().State().m_ucPixelScaleOverride = 0;
    Exec().SetDrawableSize(kW, kH);
}

// The right buffer of a stereo window that the screen shows mirrored is
// read from the mirrored columns, right to left; the blit stays out.
TEST_F(BoardPixelTest, AMirroredRightBufferIsReadRightToLeft) {
    ScreenScope oScreen;
    WGLICDLink& l = WGLICDLink::Instance();
    const MUINT8 ucSecond = l.m_ucHasSecondAdapter;
    const AdapterCaps oSecond = l.m_oSecondCaps;
    l.m_ucHasSecondAdapter = 1;
    l.m_oSecondCaps.frontRightSurface = Context().GetReadSurface();  // holds the pattern
    Context().m_ucStereo = 1;
    ASSERT_TRUE(Context().HasRightBuffers());
    E::glReadBuffer(0x0401);  // GL_FRONT_RIGHT
    ASSERT_EQ(Error(), 0u);
    oScreen.window.active = 1;
    oScreen.window.left = 0;
    oScreen.window.right = kW;
    for (MUINT8 ucMirrored : {0, 1}) {
        oScreen.window.mirroredRight = ucMirrored;
        for (GLenum eType : {kUbyte, kFloat}) {
            const MUINT32 uiSize = eType == kFloat ? 16 : 4;
            std::vector<MUINT8> v(4 * 2 * uiSize);
            E::glReadPixels(3, 5, 4, 2, kRgba, eType, v.data());
            for (MINT32 r = 0; r < 2; ++r)
                for (MINT32 i = 0; i < 4; ++i) {
                    const MUINT8* p = v.data() + (size_t(r) * 4 + i) * uiSize;
                    GLfloat f[4] = {};
                    if (eType == kFloat) std::memcpy(f, p, 16);
                    const MUINT8 red = eType == kFloat ? MUINT8(std::lround(f[0] * 255)) : p[0];
                    const MINT32 x = ucMirrored ? kW - 1 - (3 + i) : 3 + i;
                    EXPECT_EQ(red, Pattern(x, 5 + r).r) << int(ucMirrored) << " " << eType << " " << i << "," << r;
                }
        }
    }
    E::glReadBuffer(0x0405);
    Context().m_ucStereo = 0;
    l.m_oSecondCaps = oSecond;
    l.m_ucHasSecondAdapter = ucSecond;
}

// Whether two client images of w x h elements of `size` bytes placed by the
// pack settings agree: every byte outside the elements equal, every pair of
// elements equal by fnSame (values in host order after any byte swap).
template <class F>
bool SameElements(const std::vector<MUINT8>& a, const std::vector<MUINT8>& b, const PackCase& p, GLsizei w, GLsizei h,
                  MUINT32 size, F fnSame) {
    if (a.size() != b.size()) return false;
    const MUINT64 rowLength = p.rowLength > 0 ? MUINT64(p.rowLength) : MUINT64(w);
    const MUINT64 stride = (rowLength * size + p.alignment - 1) / p.alignment * p.alignment;
    std::vector<bool> inElement(a.size(), false);
    for (GLsizei r = 0; r < h; ++r)
        for (GLsizei i = 0; i < w; ++i) {
            const MUINT64 o = MUINT64(p.skipRows + r) * stride + MUINT64(p.skipPixels + i) * size;
            if (o + size > a.size()) return false;
            for (MUINT32 k = 0; k < size; ++k) inElement[o + k] = true;
            if (std::memcmp(&a[o], &b[o], size) == 0) continue;
            MUINT8 x[4], y[4];
            for (MUINT32 k = 0; k < size; ++k) {
                x[k] = a[o + (p.swapBytes ? size - 1 - k : k)];
                y[k] = b[o + (p.swapBytes ? size - 1 - k : k)];
            }
            if (!fnSame(x, y)) return false;
        }
    for (size_t k = 0; k < a.size(); ++k)
        if (!inElement[k] && a[k] != b[k]) return false;
    return true;
}

// Depth and stencil reads of every accepted type under pack settings and
// transfer operations, partly outside the drawable: the client memory
// equals Mesa's over the same depth and stencil words, but for two named
// rows. Mesa truncates depth to the integer types; ours rounds to nearest
// (GL's conversion rule), so byte and short depths and the depth field of
// GL_UNSIGNED_INT_24_8 under a depth scale may be one step higher. Mesa
// keeps shifted stencil indices in 8 bits; ours keeps the whole index
// (masked to the type's bits), so under the overflowing shift the indices
// agree modulo 256.
TEST_F(BoardPixelTest, DepthAndStencilReadsEqualMesas) {
    struct Job {
        GLenum format, type;
    };
    std::vector<Job> jobs;
    for (GLenum t = 0x1400; t <= 0x1406; ++t) {
        jobs.push_back({0x1902, t});
        jobs.push_back({0x1901, t});
    }
    jobs.push_back({0x84F9, 0x84FA});
    struct Transfer {
        GLfloat depthScale, depthBias;
        GLint indexShift, indexOffset;
    };
    const Transfer kTransfers[] = {{1, 0, 0, 0}, {0.5f, 0.25f, 1, 3}, {2.0f, -0.5f, -2, 0}};
    const PackCase kPacks[] = {{4, 0, 0, 0, 0}, {1, 13, 2, 1, 0}, {8, 11, 1, 2, 1}, {2, 0, 3, 0, 0}};
    const GLint x = -3, y = 40;
    const GLsizei w = 11, h = 12;
    constexpr size_t kBytes = 13 * 4 * 20 + 64;
    auto transfer = [](glpeer::Resolver pfn, const Transfer& t) {
        R7V_PROC(pfn, glPixelTransferf)(0x0D1E, t.depthScale);
        R7V_PROC(pfn, glPixelTransferf)(0x0D1F, t.depthBias);
        R7V_PROC(pfn, glPixelTransferi)(0x0D12, t.indexShift);
        R7V_PROC(pfn, glPixelTransferi)(0x0D13, t.indexOffset);
    };
    auto run = [&](glpeer::Resolver pfn, std::vector<std::vector<MUINT8>>* pOut) {
        for (const Transfer& t : kTransfers) {
            transfer(pfn, t);
            for (const PackCase& p : kPacks)
                for (const Job& j : jobs) {
                    std::vector<MUINT8> v(kBytes, 0xEE);
                    ReadWith(pfn, p, x, y, w, h, j.format, j.type, v.data());
                    pOut->push_back(std::move(v));
                }
        }
        transfer(pfn, kTransfers[0]);
    };
    std::vector<std::vector<MUINT8>> mesa, ours;
    std::vector<GLuint> held;
    OnNewThread([&] {
        MesaFrame oFrame(WideDepthStencil);
        ASSERT_TRUE(oFrame.loaded);
        held = oFrame.held;
        run(glpeer::PeerProc, &mesa);
    });
    ASSERT_EQ(held.size(), size_t(kW) * kH);
    FillDepth([&](MINT32 xx, MINT32 yy) { return held[size_t(yy) * kW + xx]; });
    run(glpeer::OurProc, &ours);
    EXPECT_EQ(Error(), 0u);
    ASSERT_EQ(mesa.size(), ours.size());
    auto value = [](const MUINT8* e, GLenum type) -> double {
        switch (type) {
        case 0x1400: return MINT8(e[0]);
        case 0x1401: return e[0];
        case 0x1402: return MINT16(e[0] | e[1] << 8);
        case 0x1403: return MUINT16(e[0] | e[1] << 8);
        default: break;
        }
        MUINT32 u;
        std::memcpy(&u, e, 4);
        if (type == kFloat) {
            GLfloat f;
            std::memcpy(&f, &u, 4);
            return f;
        }
        return type == 0x1404 ? double(MINT32(u)) : double(u);
    };
    size_t k = 0, mismatches = 0;
    for (const Transfer& t : kTransfers)
        for (const PackCase& p : kPacks)
            for (const Job& j : jobs) {
                const std::vector<MUINT8>& m = mesa[k];
                const std::vector<MUINT8>& v = ours[k++];
                const MUINT32 size = j.type <= 0x1401 ? 1 : j.type <= 0x1403 ? 2 : 4;
                bool bSame = false;
                if (j.format == 0x1902 && j.type >= 0x1404) {
                    bSame = SameWidened(v, m, j.type, p.swapBytes != 0, false);
                } else if (j.format == 0x1902) {
                    bSame = SameElements(v, m, p, w, h, size, [&](const MUINT8* a, const MUINT8* b) {
                        return value(a, j.type) - value(b, j.type) == 1;
                    });
                } else if (j.format == 0x84F9) {
                    bSame = SameElements(v, m, p, w, h, 4, [](const MUINT8* a, const MUINT8* b) {
                        MUINT32 u, uu;
                        std::memcpy(&u, a, 4);
                        std::memcpy(&uu, b, 4);
                        return (u & 0xFF) == (uu & 0xFF) && (u >> 8) - (uu >> 8) == 1;
                    });
                } else {
                    bSame = SameElements(v, m, p, w, h, size, [&](const MUINT8* a, const MUINT8* b) {
                        return t.indexShift > 0 && std::fmod(value(a, j.type) - value(b, j.type), 256.0) == 0;
                    });
                }
                if (bSame) continue;
                if (++mismatches < 12) {
                    size_t i = 0;
                    while (i < v.size() && v[i] == m[i]) ++i;
                    ADD_FAILURE() << std::hex << "format " << j.format << " type " << j.type << std::dec
                                  << " depth scale " << t.depthScale << " shift " << t.indexShift << " alignment "
                                  << p.alignment << " swap " << p.swapBytes << ": byte " << i << " differs ("
                                  << int(v[i]) << " beside " << int(m[i]) << ")";
                }
            }
    EXPECT_EQ(mismatches, 0u);
    // The overflowing shift keeps the whole index: stencil 140 at (20, 0)
    // becomes 283 as a short, and 283 & 0xFF as a byte.
    ASSERT_EQ(held[20] & 0xFF, 140u);
    transfer(glpeer::OurProc, kTransfers[1]);
    ReadWith(glpeer::OurProc, PackCase{1, 0, 0, 0, 0}, 0, 0, 0, 0, kRgba, kUbyte, nullptr);
    GLushort usIndex = 0;
    GLubyte ucIndex = 0;
    E::glReadPixels(20, 0, 1, 1, 0x1901, 0x1403, &usIndex);
    E::glReadPixels(20, 0, 1, 1, 0x1901, kUbyte, &ucIndex);
    transfer(glpeer::OurProc, kTransfers[0]);
    EXPECT_EQ(usIndex, 283);
    EXPECT_EQ(ucIndex, 283 & 0xFF);
}

// Reading a window that nothing drew into since the last read submits no
// command buffer that only ends itself: the reads of an unchanged window
// submit either work (the copies that bring the window to the CPU) or,
// once the window's CPU copy is kept, nothing at all. A draw between two
// reads is read all the same, and the read after it submits nothing again.
TEST_F(BoardPixelTest, ReadsOfAnUnchangedWindowSubmitNoEmptyBuffer) {
    std::vector<MUINT8> v(size_t(kW) * kH * 4);
    auto read = [&](int k) -> size_t {
        const size_t before = m_oBoard.Submissions();
        std::fill(v.begin(), v.end(), MUINT8(0xEE));
        E::glReadPixels(0, 0, kW, kH, kRgba, kUbyte, v.data());
        EXPECT_EQ(Error(), 0u) << "read " << k;
        for (size_t i = before; i < m_oBoard.Submissions(); ++i)
            EXPECT_TRUE(m_oBoard.SubmissionCarriesWork(i)) << "read " << k << ": submission " << i - before;
        return m_oBoard.Submissions() - before;
    };
    auto at = [&](MINT32 x, MINT32 y) {
        const MUINT8* p = v.data() + (size_t(y) * kW + size_t(x)) * 4;
        return Rgba{p[0], p[1], p[2], p[3]};
    };
    size_t last = 0;
    for (int k = 0; k < 30; ++k) {
        last = read(k);
        ASSERT_EQ(at(0, 0), Pattern(0, 0)) << "read " << k;
        ASSERT_EQ(at(kW - 1, kH - 1), Pattern(kW - 1, kH - 1)) << "read " << k;
    }
    EXPECT_EQ(last, 0u) << "the last reads of the unchanged window submit nothing";

    DrawThroughDmaBuffer(
        {.bindTarget = false, .generic = true},
        [&] {
            E::glColor3ub(90, 160, 30);
            E::glBegin(GL_TRIANGLES);
            E::glVertex2f(-0.8f, -0.8f), E::glVertex2f(0.8f, -0.8f), E::glVertex2f(0, 0.8f);
            E::glEnd();
        },
        [&] {
            tb::render::StreamDecoder d;
            ASSERT_TRUE(m_oBoard.SubmitAndDecode(&d)) << d.Error();
        });
    if (HasFatalFailure()) return;
    E::glFinish();
    for (int k = 0; k < 2; ++k) {
        const size_t submitted = read(100 + k);
        EXPECT_EQ(at(kW / 2, kH / 2), (Rgba{90, 160, 30, 255})) << "the draw is read, read " << k;
        EXPECT_EQ(at(0, kH - 1), Pattern(0, kH - 1)) << "outside the triangle, read " << k;
        if (k == 1) {
            EXPECT_EQ(submitted, 0u) << "the read after the read of the draw submits nothing";
        }
    }
}

}  // namespace
}  // namespace ctxtest
