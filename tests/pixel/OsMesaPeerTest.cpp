// The pipelines beside Mesa through OSMesa: unsigned and float client data
// uploaded into RGBA8 and RGB10_A2 textures equal what glTexImage2D stores
// (read raw by glGetTexImage), and ReadPixels with scale, bias and the
// luminance sum equals glReadPixels. Signed client types are left out: Mesa
// converts them as c / (2^(b-1) - 1), GL 2.0 as (2c + 1) / (2^b - 1).
#define GL_GLEXT_PROTOTYPES 1
#include <GL/osmesa.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <bit>
#include <cstdlib>
#include <vector>

#include "Common/ICD/GL/Pixel/PackedStages.h"
#include "PackedVariants.h"
#include "PipelineAssembly.h"
#include "tests/OSMesaContext.h"

using namespace pixeltest;

namespace {

constexpr int kW = 64, kH = 4;

class MesaPeerTest : public PixelTest {
public:
    void SetUp() override {
        PixelTest::SetUp();
        ready = context.Create(OSMESA_RGBA, 0) && context.MakeCurrent(frame.data(), GL_UNSIGNED_BYTE, kW, kH);
    }
    void TearDown() override {
        context.Reset();
        PixelTest::TearDown();
    }

    // Mesa's texels of the client row uploaded into an internal format.
    std::vector<uint8_t> MesaTexels(GLenum eInternal, GLenum eType, const void* pvRow, GLenum eReadType,
                                    size_t uiTexel) {
        GLuint tex = 0;
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, eInternal, kW, 1, 0, GL_RGBA, eType, pvRow);
        std::vector<uint8_t> out(kW * uiTexel);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, eReadType, out.data());
        glDeleteTextures(1, &tex);
        return out;
    }

    mesapeer::MesaContext context;
    bool ready = false;
    std::vector<uint8_t> frame = std::vector<uint8_t>(kW * kH * 4);
    PixelStoreHalf store;
};

template <PlainType K>
std::vector<uint8_t> Row(uint32_t uiSeed) {
    using T = typename ClientComponent<K>::T;
    std::vector<uint8_t> v(kW * 4 * sizeof(T));
    for (int i = 0; i < kW * 4; ++i) {
        T c;
        uiSeed = uiSeed * 1103515245u + 12345u;
        if constexpr (K == PlainType::Float)
            c = static_cast<float>(uiSeed >> 8) / 16777215.0f * 1.2f - 0.1f;
        else
            c = static_cast<T>(uiSeed >> (32 - 8 * sizeof(T) > 0 ? 32 - 8 * sizeof(T) : 0));
        std::memcpy(&v[i * sizeof(T)], &c, sizeof(T));
    }
    return v;
}

template <PlainType K>
void CompareUpload(MesaPeerTest& t, PixelModeState* poMode, const PixelStoreHalf& oStore, GLenum eType) {
    const std::vector<uint8_t> row = Row<K>(7);
    // RGBA8: group 31, read raw as unsigned bytes.
    PixelPipeline* p = AssembleColor<K, kFormatRgba, 9>(&oStore, poMode, kW, 1);
    std::vector<uint8_t> ours(kW * 4);
    p->run(const_cast<uint8_t*>(row.data()), ours.data());
    delete p;
    const std::vector<uint8_t> mesa = t.MesaTexels(GL_RGBA8, eType, row.data(), GL_UNSIGNED_BYTE, 4);
    for (int i = 0; i < kW * 4; ++i) ASSERT_NEAR(ours[i], mesa[i], 0) << "type " << int(K) << " byte " << i;
    // RGB10_A2: group 42 (R in the low bits), 10-bit fields within 1 of Mesa's.
    p = AssembleColor<K, kFormatRgba, 11>(&oStore, poMode, kW, 1);
    std::vector<uint32_t> ours10(kW);
    p->run(const_cast<uint8_t*>(row.data()), ours10.data());
    delete p;
    const std::vector<uint8_t> raw = t.MesaTexels(GL_RGB10_A2, eType, row.data(), GL_UNSIGNED_INT_2_10_10_10_REV, 4);
    for (int i = 0; i < kW; ++i) {
        uint32_t m;
        std::memcpy(&m, &raw[4 * i], 4);
        for (int f = 0; f < 3; ++f)
            ASSERT_NEAR(static_cast<int>((ours10[i] >> (10 * f)) & 1023), static_cast<int>((m >> (10 * f)) & 1023), 1)
                << "type " << int(K) << " texel " << i << " field " << f;
        ASSERT_EQ(ours10[i] >> 30, m >> 30) << "type " << int(K) << " texel " << i;
    }
}

TEST_F(MesaPeerTest, UploadsEqualGlTexImage) {
    if (!ready) GTEST_SKIP() << "no OSMesa context";
    CompareUpload<PlainType::Ubyte>(*this, mode, store, GL_UNSIGNED_BYTE);
    CompareUpload<PlainType::Ushort>(*this, mode, store, GL_UNSIGNED_SHORT);
    CompareUpload<PlainType::Uint>(*this, mode, store, GL_UNSIGNED_INT);
    CompareUpload<PlainType::Float>(*this, mode, store, GL_FLOAT);
}

TEST_F(MesaPeerTest, ReadPixelsUnderScaleBiasMapsAndLuminanceSumEqualsGlReadPixels) {
    if (!ready) GTEST_SKIP() << "no OSMesa context";
    // Fill Mesa's frame buffer, then read it both ways.
    const std::vector<uint8_t> pixels = Row<PlainType::Ubyte>(99);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glViewport(0, 0, kW, kH);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kW, 0, kH, -1, 1);
    glRasterPos2i(0, 0);
    glDrawPixels(kW, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::vector<uint8_t> texels(kW * 4);
    glReadPixels(0, 0, kW, 1, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    ASSERT_EQ(texels, pixels);

    // An inverting G_TO_G map of 256 entries: the index is the component
    // times 255 truncated here (as the pixel path specifies) and rounded by
    // Mesa, so the two may pick neighbouring entries, 1/255 apart.
    float map[256];
    for (int i = 0; i < 256; ++i) map[i] = 1.0f - i / 255.0f;
    struct Setting {
        GLenum pname;
        float value;
    };
    const Setting settings[] = {
        {GL_RED_SCALE, 0.5f}, {GL_GREEN_BIAS, 0.125f}, {GL_BLUE_SCALE, 1.5f}, {GL_ALPHA_BIAS, -0.25f}};
    for (const Setting& s : settings) glPixelTransferf(s.pname, s.value);
    mode->scale[0] = 0.5f;
    mode->bias[1] = 0.125f;
    mode->scale[2] = 1.5f;
    mode->bias[3] = -0.25f;
    for (int iMaps = 0; iMaps < 2; ++iMaps) {
        if (iMaps) {
            glPixelMapfv(GL_PIXEL_MAP_G_TO_G, 256, map);
            glPixelTransferi(GL_MAP_COLOR, GL_TRUE);
            mode->SetMap(0x0C77, 256, map);
            mode->mapColor = 1;
        }
        mode->IsDefaultTransfer();
        for (GLenum eFormat : {GL_RGBA, GL_LUMINANCE, GL_LUMINANCE_ALPHA}) {
            const size_t n = eFormat == GL_RGBA ? 4 : eFormat == GL_LUMINANCE ? 1 : 2;
            std::vector<uint8_t> theirs(kW * n), ours(kW * n);
            glReadPixels(0, 0, kW, 1, eFormat, GL_UNSIGNED_BYTE, theirs.data());
            PixelPipeline* p = eFormat == GL_RGBA ? AssembleColor<PlainType::Ubyte, kFormatRgba, 9>(&store, mode, kW, 3)
                               : eFormat == GL_LUMINANCE
                                   ? AssembleColor<PlainType::Ubyte, kFormatLuminance, 9>(&store, mode, kW, 3)
                                   : AssembleColor<PlainType::Ubyte, kFormatLuminanceAlpha, 9>(&store, mode, kW, 3);
            p->run(ours.data(), texels.data());
            delete p;
            // Within 1: a scaled value on a half rounds up here and to even in Mesa.
            for (size_t i = 0; i < ours.size(); ++i)
                ASSERT_NEAR(ours[i], theirs[i], 1)
                    << "format " << std::hex << eFormat << std::dec << " maps " << iMaps << " byte " << i;
        }
    }
}

// ---------------------------------------------------------------------------
// Packed client pixels of every layout into RGBA8, RGBA32F, RGBA16F, ALPHA8
// and LUMINANCE8 (groups 31, 104, 103, 28, 50) beside Mesa's glTexImage2D,
// read back raw. Named differences: Mesa widens a narrow field by repeating
// its bits where GL 2.0 rounds (5-bit 3 gives 24 there, 25 here) and narrows
// 10-bit fields by dropping bits, so integer fields agree within 1; Mesa
// rounds halves to nearest where the pixel path truncates, within one step.
struct MesaTarget {
    GLenum internal;
    MUINT32 group;  // position in the colour group table
    GLenum readFormat;
    GLenum readType;
    MUINT32 elements;  // per texel
};
constexpr MesaTarget kMesaTargets[] = {
    {GL_RGBA8, 9, GL_RGBA, GL_UNSIGNED_BYTE, 4},
    {GL_RGBA32F_ARB, 13, GL_RGBA, GL_FLOAT, 4},
    {GL_RGBA16F_ARB, 12, GL_RGBA, GL_FLOAT, 4},
    {GL_ALPHA8, 0, GL_ALPHA, GL_UNSIGNED_BYTE, 1},
    {GL_LUMINANCE8, 1, GL_LUMINANCE, GL_UNSIGNED_BYTE, 1},
};

template <MUINT32 V, MUINT32 G>
std::vector<uint8_t> OurTexels(const std::vector<uint8_t>& row) {
    std::vector<uint8_t> out(kW * kColorGroupLayouts[G].texelBytes);
    PackedDirectStage<V, G> s(kW);
    s.process(row.data(), out.data(), 0);
    return out;
}

template <MUINT32 V>
void ComparePacked() {
    const PackedVariant& mv = kPackedVariants[V];
    std::vector<uint8_t> row(kW * kPackedLayoutTable[V].bytes);
    uint32_t seed = 17 + V;
    for (uint8_t& b : row) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    // Extreme pixels first: all zeros and all ones.
    std::memset(row.data(), 0, kPackedLayoutTable[V].bytes);
    std::memset(row.data() + kPackedLayoutTable[V].bytes, 0xFF, kPackedLayoutTable[V].bytes);
    for (const MesaTarget& target : kMesaTargets) {
        GLuint tex = 0;
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, target.internal, kW, 1, 0, mv.format, mv.type, row.data());
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "layout " << V;
        const bool bFloat = target.readType == GL_FLOAT;
        std::vector<uint8_t> mesa(kW * target.elements * (bFloat ? 4 : 1));
        glGetTexImage(GL_TEXTURE_2D, 0, target.readFormat, target.readType, mesa.data());
        glDeleteTextures(1, &tex);
        std::vector<uint8_t> ours;
        switch (target.group) {
        case 9: ours = OurTexels<V, 9>(row); break;
        case 13: ours = OurTexels<V, 13>(row); break;
        case 12: ours = OurTexels<V, 12>(row); break;
        case 0: ours = OurTexels<V, 0>(row); break;
        default: ours = OurTexels<V, 1>(row); break;
        }
        for (MUINT32 i = 0; i < kW * target.elements; ++i) {
            if (target.group == 13) {
                uint32_t a, b;
                std::memcpy(&a, &ours[4 * i], 4);
                std::memcpy(&b, &mesa[4 * i], 4);
                ASSERT_LE(a > b ? a - b : b - a, 1u) << "layout " << V << " RGBA32F element " << i;
            } else if (target.group == 12) {
                uint16_t h;
                float f;
                std::memcpy(&h, &ours[2 * i], 2);
                std::memcpy(&f, &mesa[4 * i], 4);
                const uint16_t m = FloatBitsToHalf(std::bit_cast<uint32_t>(f));
                ASSERT_LE(m > h ? m - h : h - m, 1) << "layout " << V << " RGBA16F element " << i;
            } else {
                ASSERT_NEAR(ours[i], mesa[i], 1)
                    << "layout " << V << " internal " << std::hex << target.internal << std::dec << " element " << i;
            }
        }
    }
}

TEST_F(MesaPeerTest, PackedUploadsEqualGlTexImage) {
    if (!ready) GTEST_SKIP() << "no OSMesa context";
    [&]<MUINT32... V>(std::integer_sequence<MUINT32, V...>) { (ComparePacked<V>(), ...); }
    (std::make_integer_sequence<MUINT32, kPackedLayouts>{});
}

}  // namespace
