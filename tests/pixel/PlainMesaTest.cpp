// The plain client types' pipelines beside Mesa through OSMesa: for the seven
// types, the ten colour formats and swap-bytes clear and set, glTexImage2D then
// glGetTexImage and glDrawPixels then glReadPixels give the client bytes that
// our upload (mode 1) and readback pipelines (mode 2 for textures, mode 3 with
// the luminance sum for pixel rectangles) give; depth through a 24-bit depth
// buffer and stencil through an 8-bit one likewise.
//
// Named differences, each bounded:
// - signed types: GL 2.0 converts c to (2c + 1) / (2^b - 1) and packs
//   ((2^b - 1) f - 1) / 2, Mesa uses c / (2^(b-1) - 1) both ways: the stored
//   8-bit texel may differ by one, so the client value by one texel step;
// - wider types through 8 bits: Mesa narrows 16- and 32-bit components by
//   dropping bits where the GL rule rounds to nearest, one texel step again;
// - floats read back are one texel's value, the same on both sides within a
//   float ulp of the quotient.
#include <cmath>
#include <vector>

#include "Common/ICD/GL/Pixel/PixelRequest.h"
#include "Common/ICD/GL/Texture/PixelImageWalk.h"
#include "MesaRow.h"
#include "PixelTestSupport.h"

using namespace pixeltest;

namespace {

constexpr int kW = MesaRowTest<0, 0>::kW;

constexpr GLenum kTypeEnums[] = {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT,
                                 GL_INT,  GL_UNSIGNED_INT,  GL_FLOAT};

class PlainMesaTest : public MesaRowTest<24, 8> {
public:
    PixelPipeline* Create(MUINT8 swap, GLenum eFormat, GLenum eType, MUINT32 uiCode, MINT32 iMode) {
        store.swapBytes = swap;
        request.init(&store, mode, nullptr);
        return CreatePixelPipeline(&request, kW, eFormat, eType, uiCode, iMode);
    }

    // Our round trip: the row uploaded into the destination code, read back.
    std::vector<uint8_t> Ours(GLenum eFormat, GLenum eType, MUINT32 uiCode, MINT32 iReadMode, MUINT8 swap,
                              const std::vector<uint8_t>& row) {
        std::vector<uint8_t> texels(kW * 16, 0);
        PixelPipeline* up = Create(swap, eFormat, eType, uiCode, 1);
        PixelPipeline* rd = Create(swap, eFormat, eType, uiCode, iReadMode);
        std::vector<uint8_t> out(row.size(), 0xEE);
        EXPECT_NE(up, nullptr) << std::hex << eFormat << " " << eType << std::dec << " code " << uiCode;
        EXPECT_NE(rd, nullptr) << std::hex << eFormat << " " << eType << std::dec << " code " << uiCode;
        if (up != nullptr && rd != nullptr) {
            up->run(const_cast<uint8_t*>(row.data()), texels.data());
            rd->run(out.data(), texels.data());
        }
        delete up;
        delete rd;
        return out;
    }

    static void Swapping(GLint swap) {
        glPixelStorei(GL_UNPACK_SWAP_BYTES, swap);
        glPixelStorei(GL_PACK_SWAP_BYTES, swap);
    }

    PixelStoreHalf store;
    PixelRequest request;
};

// The component at index i of a client row, its bytes put back in host order.
long double Component(gl2::Type t, const std::vector<uint8_t>& row, int i, MUINT8 swap) {
    uint8_t b[4];
    std::memcpy(b, &row[static_cast<size_t>(i) * gl2::Size(t)], gl2::Size(t));
    if (swap) std::reverse(b, b + gl2::Size(t));
    return gl2::Load(t, b);
}

// How far apart our and Mesa's client values may lie after a round trip
// through 8-bit components (see the named differences above).
long double ColourTolerance(gl2::Type t) {
    if (t == gl2::Type::Float) return 0;
    const long double step = (std::ldexp(1.0L, gl2::Bits(t)) - 1.0L) / 255.0L / (gl2::Signed(t) ? 2.0L : 1.0L);
    // Mesa forms 32-bit products in single precision: one float ulp more.
    const long double ulp = gl2::Bits(t) == 32 ? std::ldexp(1.0L, 32 - 23) : 0;
    return gl2::Bits(t) == 8 && !gl2::Signed(t) ? 0 : std::ceil(step) + 1 + ulp;
}

// Mesa forms a 32-bit component of 1.0 (a luminance sum reaching 1, say) as a
// float product that rounds up to 2^31 or 2^32 and wraps to the type's least
// value; the GL rule gives the greatest.
bool MesaWrapsFullScale(gl2::Type t, long double ours, long double mesa) {
    if (gl2::Bits(t) != 32 || t == gl2::Type::Float) return false;
    return gl2::Signed(t) ? ours == 2147483647.0L && mesa == -2147483648.0L : ours == 4294967295.0L && mesa == 0;
}

void ExpectNear(gl2::Type t, const std::vector<uint8_t>& ours, const std::vector<uint8_t>& mesa, int n, MUINT8 swap,
                long double tolerance, const std::string& what) {
    int failures = 0;
    for (int i = 0; i < n && failures < 4; ++i) {
        const long double a = Component(t, ours, i, swap), b = Component(t, mesa, i, swap);
        const bool ok = t == gl2::Type::Float ? std::fabs(static_cast<float>(a) - static_cast<float>(b)) <=
                                                    std::nextafter(std::fabs(static_cast<float>(b)), INFINITY) -
                                                        std::fabs(static_cast<float>(b)) + tolerance
                                              : std::fabs(a - b) <= tolerance || MesaWrapsFullScale(t, a, b);
        if (!ok) ++failures;
        EXPECT_TRUE(ok) << what << " swap " << int(swap) << " component " << i << ": ours " << static_cast<double>(a)
                        << ", Mesa " << static_cast<double>(b);
    }
}

// Texture images: RGBA8 (code 31) for the colour formats, LUMINANCE8 (50) and
// LUMINANCE8_ALPHA8 (51) for the luminance ones, read back without transfer.
TEST_F(PlainMesaTest, TexImageRoundTripsEqualMesa) {
    if (!ready) GTEST_SKIP() << "no OSMesa context";
    for (int ti = 0; ti < 7; ++ti) {
        const gl2::Type t = gl2::kTypes[ti];
        for (const gl2::Format& f : gl2::kFormats) {
            const bool bLum = f.comps[0] == 'L';
            const GLenum eInternal = !bLum ? GL_RGBA8 : f.comps[1] ? GL_LUMINANCE8_ALPHA8 : GL_LUMINANCE8;
            const MUINT32 uiCode = !bLum ? 31 : f.comps[1] ? 51 : 50;
            const int n = kW * gl2::Components(f);
            for (MUINT8 swap : {0, 1}) {
                const std::vector<uint8_t> row = gl2::ClientRow(t, n, 7 * ti + f.gl, swap);
                Swapping(swap);
                GLuint tex = 0;
                glGenTextures(1, &tex);
                glBindTexture(GL_TEXTURE_2D, tex);
                glTexImage2D(GL_TEXTURE_2D, 0, eInternal, kW, 1, 0, f.gl, kTypeEnums[ti], row.data());
                std::vector<uint8_t> mesa(row.size(), 0xEE);
                glGetTexImage(GL_TEXTURE_2D, 0, f.gl, kTypeEnums[ti], mesa.data());
                glDeleteTextures(1, &tex);
                ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
                const std::vector<uint8_t> ours = Ours(f.gl, kTypeEnums[ti], uiCode, 2, swap, row);
                ExpectNear(t, ours, mesa, n, swap, ColourTolerance(t),
                           std::string("texture type ") + std::to_string(ti) + " " + f.name);
            }
        }
    }
}

// Pixel rectangles through Mesa's RGBA8 frame buffer and through an RGBA8
// surface (code 31), read with ReadPixels' rules (mode 3: L = R + G + B).
TEST_F(PlainMesaTest, DrawPixelsReadPixelsRoundTripsEqualMesa) {
    if (!ready) GTEST_SKIP() << "no OSMesa context";
    for (int ti = 0; ti < 7; ++ti) {
        const gl2::Type t = gl2::kTypes[ti];
        for (const gl2::Format& f : gl2::kFormats) {
            const int n = kW * gl2::Components(f);
            for (MUINT8 swap : {0, 1}) {
                const std::vector<uint8_t> row = gl2::ClientRow(t, n, 11 * ti + f.gl, swap);
                Swapping(swap);
                glRasterPos2i(0, 0);
                glDrawPixels(kW, 1, f.gl, kTypeEnums[ti], row.data());
                std::vector<uint8_t> mesa(row.size(), 0xEE);
                glReadPixels(0, 0, kW, 1, f.gl, kTypeEnums[ti], mesa.data());
                ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
                const std::vector<uint8_t> ours = Ours(f.gl, kTypeEnums[ti], 31, 3, swap, row);
                ExpectNear(t, ours, mesa, n, swap, ColourTolerance(t),
                           std::string("pixel rectangle type ") + std::to_string(ti) + " " + f.name);
            }
        }
    }
}

// Depth through Mesa's 24-bit depth buffer and our 24-bit depth over 8-bit
// stencil texels (code 77): the same client values come back. Mesa truncates
// where the GL rounds to nearest (to the 24-bit value and back), so a 16-bit
// value may come back one lower there and a 32-bit one up to two 24-bit steps
// and a float ulp (Mesa's quotients are single precision).
TEST_F(PlainMesaTest, DepthRoundTripsEqualMesa) {
    if (!ready) GTEST_SKIP() << "no OSMesa context";
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    for (int ti = 0; ti < 7; ++ti) {
        const gl2::Type t = gl2::kTypes[ti];
        const long double tolerance = t == gl2::Type::Float ? 1.0L / 16777215.0L
                                      : gl2::Bits(t) == 32
                                          ? 2 * std::ceil((std::ldexp(1.0L, 32) - 1.0L) / 16777215.0L) + 1 + 512
                                      : gl2::Bits(t) == 16 ? 1
                                                           : 0;
        for (MUINT8 swap : {0, 1}) {
            const std::vector<uint8_t> row = gl2::ClientRow(t, kW, 13 * ti, swap);
            Swapping(swap);
            glRasterPos2i(0, 0);
            glDrawPixels(kW, 1, GL_DEPTH_COMPONENT, kTypeEnums[ti], row.data());
            std::vector<uint8_t> mesa(row.size(), 0xEE);
            glReadPixels(0, 0, kW, 1, GL_DEPTH_COMPONENT, kTypeEnums[ti], mesa.data());
            ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
            const std::vector<uint8_t> ours = Ours(GL_DEPTH_COMPONENT, kTypeEnums[ti], 77, 2, swap, row);
            ExpectNear(t, ours, mesa, kW, swap, tolerance, std::string("depth type ") + std::to_string(ti));
        }
    }
    glDisable(GL_DEPTH_TEST);
}

// Stencil: DrawPixels stores the index's low 8 bits in an 8-bit stencil
// buffer (GL 2.0 section 4.3.1); ReadPixels of those texels (code 50, mode 3)
// gives what glReadPixels gives after glDrawPixels of the same row.
TEST_F(PlainMesaTest, StencilReadPixelsEqualMesa) {
    if (!ready) GTEST_SKIP() << "no OSMesa context";
    glStencilMask(0xFF);
    for (int ti = 0; ti < 7; ++ti) {
        const gl2::Type t = gl2::kTypes[ti];
        for (MUINT8 swap : {0, 1}) {
            std::vector<uint8_t> row = gl2::ClientRow(t, kW, 17 * ti, swap);
            std::vector<uint8_t> texels(kW);
            for (int i = 0; i < kW; ++i) {
                long double c = Component(t, row, i, swap);
                if (t == gl2::Type::Float) {  // whole indices, the fraction does not reach 8 bits
                    c = std::floor(c * 200.0L);
                    float f = static_cast<float>(c);
                    uint8_t* p = &row[static_cast<size_t>(i) * 4];
                    std::memcpy(p, &f, 4);
                    if (swap) std::reverse(p, p + 4);
                }
                texels[i] = static_cast<uint8_t>(static_cast<long long>(c) & 0xFF);
            }
            Swapping(swap);
            glRasterPos2i(0, 0);
            glDrawPixels(kW, 1, GL_STENCIL_INDEX, kTypeEnums[ti], row.data());
            std::vector<uint8_t> mesa(row.size(), 0xEE);
            glReadPixels(0, 0, kW, 1, GL_STENCIL_INDEX, kTypeEnums[ti], mesa.data());
            ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
            PixelPipeline* rd = Create(swap, GL_STENCIL_INDEX, kTypeEnums[ti], 50, 3);
            ASSERT_NE(rd, nullptr);
            std::vector<uint8_t> ours(row.size(), 0xEE);
            rd->run(ours.data(), texels.data());
            delete rd;
            ExpectNear(t, ours, mesa, kW, swap, 0, std::string("stencil type ") + std::to_string(ti));
        }
    }
}

// The same images under the store settings (alignment 1 to 8, row length,
// skipped pixels and rows) through glTexImage2D and glGetTexImage, and through
// our walk of the upload and readback pipelines: the same client bytes,
// padding and skipped bytes left alone on both sides.
TEST_F(PlainMesaTest, StoreSettingsRoundTripsEqualMesa) {
    if (!ready) GTEST_SKIP() << "no OSMesa context";
    constexpr int W = 13, H = 3;
    for (int ti : {1, 2, 6}) {
        const gl2::Type t = gl2::kTypes[ti];
        for (const gl2::Format& f : {gl2::kFormats[4], gl2::kFormats[9]}) {
            const bool bLum = f.comps[0] == 'L';
            for (int alignment : {1, 2, 4, 8}) {
                for (int rowLength : {0, W + 3}) {
                    PixelStoreHalf st;
                    st.alignment = alignment;
                    st.rowLength = rowLength;
                    st.skipPixels = 1;
                    st.skipRows = 1;
                    for (GLenum e : {GL_UNPACK_ALIGNMENT, GL_PACK_ALIGNMENT}) glPixelStorei(e, alignment);
                    for (GLenum e : {GL_UNPACK_ROW_LENGTH, GL_PACK_ROW_LENGTH}) glPixelStorei(e, rowLength);
                    for (GLenum e :
                         {GL_UNPACK_SKIP_PIXELS, GL_PACK_SKIP_PIXELS, GL_UNPACK_SKIP_ROWS, GL_PACK_SKIP_ROWS})
                        glPixelStorei(e, 1);
                    const int n = ((rowLength ? rowLength : W) * (H + 2) + 8) * gl2::Components(f);
                    const std::vector<uint8_t> image = gl2::ClientRow(t, n, 5 * ti + alignment + rowLength, 0);
                    GLuint tex = 0;
                    glGenTextures(1, &tex);
                    glBindTexture(GL_TEXTURE_2D, tex);
                    glTexImage2D(GL_TEXTURE_2D, 0, bLum ? GL_LUMINANCE8_ALPHA8 : GL_RGBA8, W, H, 0, f.gl,
                                 kTypeEnums[ti], image.data());
                    std::vector<uint8_t> mesa(image.size(), 0xEE), ours(image.size(), 0xEE);
                    glGetTexImage(GL_TEXTURE_2D, 0, f.gl, kTypeEnums[ti], mesa.data());
                    glDeleteTextures(1, &tex);
                    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
                    const MUINT32 uiCode = bLum ? 51 : 31, uiTexel = bLum ? 2 : 4;
                    store = st;
                    request.init(&store, mode, nullptr);
                    PixelPipeline* up = CreatePixelPipeline(&request, W, f.gl, kTypeEnums[ti], uiCode, 1);
                    PixelPipeline* rd = CreatePixelPipeline(&request, W, f.gl, kTypeEnums[ti], uiCode, 2);
                    ASSERT_TRUE(up != nullptr && rd != nullptr);
                    std::vector<uint8_t> texels(W * H * uiTexel);
                    PixelPipelineRequest walk;
                    walk.span.Set(up, &store, 0);
                    walk.Init(W, H, f.gl, kTypeEnums[ti], W * uiTexel, image.data(), texels.data());
                    walk.span.Set(rd, &store, 0);
                    walk.Init(W, H, f.gl, kTypeEnums[ti], W * uiTexel, ours.data(), texels.data());
                    delete up;
                    delete rd;
                    store = PixelStoreHalf{};
                    ExpectNear(t, ours, mesa, n, 0, ColourTolerance(t),
                               std::string("type ") + std::to_string(ti) + " " + f.name + " alignment " +
                                   std::to_string(alignment) + " row length " + std::to_string(rowLength));
                }
            }
        }
    }
    for (GLenum e : {GL_UNPACK_ROW_LENGTH, GL_PACK_ROW_LENGTH, GL_UNPACK_SKIP_PIXELS, GL_PACK_SKIP_PIXELS,
                     GL_UNPACK_SKIP_ROWS, GL_PACK_SKIP_ROWS})
        glPixelStorei(e, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
}

}  // namespace
