// Requests and pipeline creation: the initialisers, and for every type,
// format, destination code 0-120 and mode 0-8 the builder entry reached (or
// none), against an oracle written from the coverage of the factories.
#include <algorithm>
#include <iterator>
#include <optional>

#include "Common/ICD/GL/Pixel/PixelRequest.h"
#include "PixelTestSupport.h"

using namespace pixeltest;

namespace {

TEST(PixelRequestInit, InitialisersFillTheirFields) {
    PixelStoreHalf store;
    GLErrorRecord errors;
    const MUINT32 mask = 0xFF;
    PixelScissor scissor;
    const MINT32 viewport[4] = {0, 0, 64, 48};
    const GLfloat raster[4] = {1, 2, 3, 4};
    PixelDrawTarget target;
    PixelRequest r;
    r.initFull(&store, nullptr, &mask, &scissor, viewport, -256, raster, 64, 48, &target, 0x101);
    EXPECT_EQ(r.stencil, &mask);
    EXPECT_EQ(r.noClip, 1);  // the low byte
    EXPECT_EQ(r.destPitch, -256);
    EXPECT_EQ(r.destWidth, 64);
    EXPECT_EQ(r.destHeight, 48);
    r.init(&store, nullptr, &target);
    EXPECT_EQ(r.viewport, viewport);  // kept
    EXPECT_EQ(r.stencil, nullptr);
    EXPECT_EQ(r.scissor, nullptr);
    EXPECT_EQ(r.noClip, 0);
    EXPECT_EQ(r.rasterPos, nullptr);
    EXPECT_EQ(r.drawTarget, &target);
    EXPECT_EQ(r.destPitch, 0);
    EXPECT_EQ(r.destWidth, 0);
    EXPECT_EQ(r.destHeight, 0);
    r.initWithRange(&store, nullptr, raster, &target);
    EXPECT_EQ(r.rasterPos, raster);
    EXPECT_EQ(r.stencil, nullptr);
    // The five values are stored also when no pipeline results.
    EXPECT_EQ(CreatePixelPipeline(&r, 9, 0x1908, 0x140B, 31, 1), nullptr);
    EXPECT_EQ(r.count, 9u);
    EXPECT_EQ(r.format, 0x1908u);
    EXPECT_EQ(r.type, 0x140Bu);
    EXPECT_EQ(r.destFormat, 31u);
    EXPECT_EQ(r.pipelineMode, 1);
    EXPECT_EQ(CreatePixelPipeline(&r, 9, 0x1908, 0x1A00, 31, 5), nullptr);
    EXPECT_EQ(r.type, 0x1A00u);
}

// The oracle: colour groups, depth groups and stencil groups by code.
int ColorGroup(unsigned code) {
    static const unsigned groups[22][3] = {
        {28},     {50, 54},   {53, 55},   {51},  {90},  {26},  {24, 25}, {23},  {20, 21, 22}, {31, 32}, {40, 41},
        {42, 43}, {103, 105}, {104, 106}, {108}, {112}, {110}, {114},    {107}, {111},        {109},    {113}};
    for (int g = 0; g < 22; ++g)
        for (unsigned c : groups[g])
            if (c != 0 && c == code) return g;
    return -1;
}
int DepthGroup(unsigned code) {
    switch (code) {
    case 80:
    case 81: return 0;
    case 73: return 1;
    case 74: return 2;
    case 75: return 3;
    case 77: return 4;
    case 79: return 5;
    default: return -1;
    }
}
int StencilGroup(unsigned code) {
    switch (code) {
    case 73:
    case 74:
    case 80: return 0;
    case 75: return 1;
    case 79: return 2;
    case 50: return 3;
    default: return -1;
    }
}
int ColorFormat(unsigned f) {
    const unsigned formats[10] = {0x1903, 0x1904, 0x1905, 0x1906, 0x1907, 0x80E0, 0x1908, 0x80E1, 0x1909, 0x190A};
    for (int i = 0; i < 10; ++i)
        if (formats[i] == f) return i;
    return -1;
}
int PackedIndex(unsigned t) {
    const unsigned types[12] = {0x8032, 0x8362, 0x8363, 0x8364, 0x8033, 0x8365,
                                0x8034, 0x8366, 0x8035, 0x8367, 0x8036, 0x8368};
    for (int i = 0; i < 12; ++i)
        if (types[i] == t) return i;
    return -1;
}

using Slot = PixelBuilderSlot;
using K = PixelBuilderKind;
Slot S(K k, int type, int format, int group) {
    return Slot{k, static_cast<MUINT8>(type), static_cast<MUINT8>(format), static_cast<MUINT8>(group), 0};
}

std::optional<Slot> Expected(unsigned type, unsigned format, unsigned code, int mode) {
    if (mode < 1 || mode > 7) return std::nullopt;
    const int cf = ColorFormat(format);
    if (type >= 0x1400 && type <= 0x1406) {
        const int t = static_cast<int>(type - 0x1400);
        if (cf >= 0) {
            const int g = ColorGroup(code);
            if (g < 0) return std::nullopt;
            if (type == 0x1401 && format == 0x80E1) return S(K::PackedColor, 9, 0, g);  // the 8_8_8_8_REV block
            return S(K::PlainColor, t, cf, g);
        }
        if (format == 0x1902) {
            const int g = DepthGroup(code);
            return g < 0 ? std::nullopt : std::optional(S(K::PlainDepth, t, 0, g));
        }
        if (format == 0x1900) return S(K::PlainColorIndex, t, 0, 0);
        if (format == 0x1901) {
            const int g = StencilGroup(code);
            if (g < 0 || (mode != 3 && mode != 4)) return std::nullopt;
            return S(mode == 3 ? K::PlainStencilRead : K::PlainStencilDraw, t, 0, g);
        }
        return std::nullopt;
    }
    if (type == 0x1A00) {
        if (format == 0x1900) return mode >= 4 || mode == 1 ? std::optional(S(K::BitmapIndex, 0, 0, 0)) : std::nullopt;
        if (format == 0x1901 && (mode == 3 || mode == 4) && (code == 50 || code == 74 || code == 75))
            return S(K::BitmapStencil, 0, 0, StencilGroup(code));
        return std::nullopt;
    }
    const int p = PackedIndex(type);
    if (p >= 0) {
        if (p >= 4 && format == 0x1908) return S(K::PackedRgba, p, 0, 0);
        const int g = ColorGroup(code);
        return g < 0 ? std::nullopt : std::optional(S(K::PackedColor, p, 0, g));
    }
    if (type == 0x84FA && format == 0x84F9) {
        const int g = DepthGroup(code);
        if (g < 0 || mode > 4) return std::nullopt;
        return S(K::DepthStencil, 0, mode == 1 ? 0 : mode == 4 ? 2 : 1, g);
    }
    return std::nullopt;
}

bool BuiltHere(K k) {
    return k == K::PlainColor || k == K::PlainDepth || k == K::PlainColorIndex || k == K::PlainStencilRead ||
           k == K::PlainStencilDraw || k == K::PackedColor || k == K::PackedRgba || k == K::BitmapIndex ||
           k == K::BitmapStencil || k == K::DepthStencil;
}
// Whether an entry built here gives a pipeline: colour and depth builders in
// modes 1 to 4 (a GL_RGBA builder of a packed type for the codes of a colour
// group); colour indices in modes 1 and 4 into the fixed-point groups of up
// to 8-bit fields; the others whenever they are reached.
bool Builds(const Slot& s, unsigned code, int mode) {
    if (s.kind == K::PlainColor || s.kind == K::PlainDepth || s.kind == K::PackedColor) return mode >= 1 && mode <= 4;
    if (s.kind == K::PackedRgba) return mode >= 1 && mode <= 4 && ColorGroup(code) >= 0;
    const unsigned codes[] = {20, 21, 22, 23, 24, 25, 26, 28, 31, 32, 50, 51, 53, 54, 55, 90};
    const bool bIndexCode = std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
    if (s.kind == K::PlainColorIndex) return (mode == 1 || mode == 4) && bIndexCode;
    // Colour-index bitmaps uploaded into textures take the same codes.
    if (s.kind == K::BitmapIndex && mode == 1) return bIndexCode;
    return true;
}

TEST_F(PixelTest, EveryCombinationReachesItsEntryOrNone) {
    const unsigned types[] = {0x1400, 0x1401, 0x1402, 0x1403, 0x1404, 0x1405, 0x1406, 0x1407, 0x140B,
                              0x1A00, 0x8032, 0x8362, 0x8363, 0x8364, 0x8033, 0x8365, 0x8034, 0x8366,
                              0x8035, 0x8367, 0x8036, 0x8368, 0x84FA, 0x8037, 0};
    const unsigned formats[] = {0x1900, 0x1901, 0x1902, 0x1903, 0x1904, 0x1905, 0x1906, 0x1907,
                                0x1908, 0x1909, 0x190A, 0x80E0, 0x80E1, 0x84F9, 0x190B, 0};
    PixelStoreHalf store;
    const MUINT32 mask = 0xFF;
    PixelScissor scissor;
    const MINT32 viewport[4] = {0, 0, 16, 16};
    const GLfloat raster[4] = {0, 0, 0, 1};
    PixelDrawTarget target;
    PixelRequest r;
    r.initFull(&store, mode, &mask, &scissor, viewport, 16, raster, 16, 16, &target, 1);
    PixelBuilderLog& log = ThreadPixelBuilderLog();
    unsigned long reached = 0, built = 0;
    for (unsigned type : types)
        for (unsigned format : formats)
            for (unsigned code = 0; code <= 120; ++code)
                for (int iMode = 0; iMode <= 8; ++iMode) {
                    const MUINT32 before = log.reached;
                    PixelPipeline* p = CreatePixelPipeline(&r, 4, format, type, code, iMode);
                    const std::optional<Slot> want = Expected(type, format, code, iMode);
                    if (want && BuiltHere(want->kind)) {
                        ASSERT_EQ(p != nullptr, Builds(*want, code, iMode))
                            << std::hex << type << " " << format << std::dec << " " << code << " " << iMode;
                        ASSERT_EQ(log.reached, before);
                        built += p != nullptr;
                        delete p;
                        continue;
                    }
                    ASSERT_EQ(p, nullptr);
                    if (!want) {
                        ASSERT_EQ(log.reached, before)
                            << std::hex << type << " " << format << std::dec << " " << code << " " << iMode;
                        continue;
                    }
                    ASSERT_EQ(log.reached, before + 1)
                        << std::hex << type << " " << format << std::dec << " " << code << " " << iMode;
                    Slot w = *want;
                    w.mode = static_cast<MUINT8>(iMode);
                    ASSERT_TRUE(log.last == w)
                        << std::hex << type << " " << format << std::dec << " " << code << " " << iMode
                        << " reached kind " << int(log.last.kind) << " type " << int(log.last.type) << " format "
                        << int(log.last.format) << " group " << int(log.last.group);
                    ++reached;
                }
    // No entry is left unfilled.
    EXPECT_EQ(reached, 0u);
    // Colour per plain type, format and group code in modes 1 to 4 (GL_BGRA
    // bytes through the 8_8_8_8_REV block); per packed type, any of the 16
    // formats listed and group code in modes 1 to 4; depth per type and code;
    // colour indices; stencil per type; colour-index bitmaps for any code in
    // modes 4 to 7 and for the 16 index codes in mode 1; stencil bitmaps; the
    // depth-stencil pipelines of seven codes in modes 1 to 4.
    EXPECT_EQ(built, 7u * 10 * 32 * 4 + 12u * 16 * 32 * 4 + 7 * 7 * 4 + 7 * 16 * 2 + 7u * 6 * 2 + 4 * 121 + 16 + 3 * 2 +
                         7 * 4);
}

// A span count above 2^31 - 1 gives no pipeline and reaches no builder.
TEST(PixelFactories, HugeCountsAreRefused) {
    PixelStoreHalf store;
    PixelRequest r;
    r.init(&store, nullptr, nullptr);
    const MUINT32 before = ThreadPixelBuilderLog().reached;
    EXPECT_EQ(CreatePixelPipeline(&r, 0x80000000u, 0x1908, 0x1400, 31, 1), nullptr);
    EXPECT_EQ(ThreadPixelBuilderLog().reached, before);
    EXPECT_EQ(r.count, 0x80000000u);
}

}  // namespace
