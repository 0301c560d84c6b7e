// Stages of GL_UNSIGNED_INT_24_8 depth-stencil transfers: client words and
// the texels of the six depth groups to and from DepthStencilPairs, from one
// table of the groups' texels, and the byte order of the client words.
#pragma once

#include "Common/ICD/GL/Pixel/DepthIndexPipelines.h"
#include "Common/ICD/GL/Pixel/DestStages.h"

// The texel of a depth group as the depth-stencil stages see it: the depth
// field and its full scale, the stencil field the reader reports (width 0:
// none, read as 0), and what the writer keeps of the old texel. The writers
// never store the stencil, but group 75's, whose texel is the client word.
struct DepthStencilLayout {
    MUINT32 code;
    MUINT8 texelBytes;
    MUINT8 depthShift;
    MUINT8 depthWidth;
    MUINT8 stencilShift;
    MUINT8 stencilWidth;
    MUINT8 writesStencil;
    MUINT32 keep;
};
// In the order of kDepthLayouts (80, 73, 74, 75, 77, 79).
inline constexpr DepthStencilLayout kDepthStencilLayouts[kDepthGroups] = {
    {80, 2, 0, 16, 0, 0, 0, 0}, {73, 4, 0, 32, 0, 0, 0, 0},    {74, 2, 1, 15, 0, 1, 0, 0x1},
    {75, 4, 8, 24, 0, 8, 1, 0}, {77, 4, 8, 24, 0, 8, 0, 0xFF}, {79, 4, 0, 24, 24, 7, 0, 0xFF000000u},
};
constexpr bool DepthStencilLayoutsAgree() {
    for (MUINT32 g = 0; g < kDepthGroups; ++g) {
        const DepthStencilLayout& L = kDepthStencilLayouts[g];
        const DepthFieldLayout& D = kDepthLayouts[g];
        if (L.code != D.code || L.texelBytes != D.wordBytes || L.depthShift != D.shift || L.depthWidth != D.width)
            return false;
    }
    return true;
}
static_assert(DepthStencilLayoutsAgree());

// Field to 32-bit depth and back, each through one single-precision step.
constexpr MUINT32 DepthFieldToPair(MUINT32 k, double dScale) {
    const GLfloat f = static_cast<GLfloat>(static_cast<double>(k) / dScale);
    return static_cast<MUINT32>(TruncUnsigned(static_cast<double>(f) * 4294967295.0 + 0.5, 4294967295.0));
}
constexpr MUINT32 PairToDepthField(MUINT32 uiDepth, double dScale) {
    const GLfloat f = static_cast<GLfloat>(static_cast<double>(uiDepth) / 4294967295.0);
    return static_cast<MUINT32>(TruncUnsigned(static_cast<double>(f) * dScale + 0.5, dScale));
}
static_assert(DepthFieldToPair(1, 16777215.0) == 256 && DepthFieldToPair(16777214, 16777215.0) == 4294967039u &&
              DepthFieldToPair(65535, 65535.0) == 4294967295u &&
              DepthFieldToPair(123456789, 4294967295.0) == 123456792u &&
              DepthFieldToPair(4294967294u, 4294967295.0) == 4294967295u);

template <MUINT32 G>
inline MUINT32 LoadDepthTexel(const MUINT8* p) {
    if constexpr (kDepthStencilLayouts[G].texelBytes == 2)
        return LoadUnaligned<MUINT16>(p);
    else
        return LoadUnaligned<MUINT32>(p);
}

// Texels (or client words, group 75) to pairs.
template <MUINT32 G>
class DepthStencilReaderStage final : public PixelConverter {
public:
    using PixelConverter::PixelConverter;
    static constexpr DepthStencilLayout L = kDepthStencilLayouts[G];
    void process(const void* pvSource, void* pvDest, MUINT8 ucReverse) override {
        ConvertSpan<L.texelBytes, sizeof(DepthStencilPair)>(
            pvSource, pvDest, count, ucReverse, [](const MUINT8* s, MUINT8* d) {
                const MUINT32 t = LoadDepthTexel<G>(s);
                DepthStencilPair p;
                p.depth = DepthFieldToPair(static_cast<MUINT32>((t >> L.depthShift) & FieldMask(L.depthWidth)),
                                           FieldScale(L.depthWidth));
                p.stencil =
                    L.stencilWidth != 0 ? static_cast<MUINT32>((t >> L.stencilShift) & FieldMask(L.stencilWidth)) : 0u;
                StoreUnaligned(d, p);
            });
    }
};

// Pairs to texels: the depth field, the kept bits of the old texel, and for
// group 75 the low 8 bits of the stencil.
template <MUINT32 G>
class DepthStencilWriterStage final : public PixelConverter {
public:
    using PixelConverter::PixelConverter;
    static constexpr DepthStencilLayout L = kDepthStencilLayouts[G];
    void process(const void* pvSource, void* pvDest, MUINT8 ucReverse) override {
        ConvertSpan<sizeof(DepthStencilPair), L.texelBytes>(
            pvSource, pvDest, count, ucReverse, [](const MUINT8* s, MUINT8* d) {
                const DepthStencilPair p = LoadUnaligned<DepthStencilPair>(s);
                MUINT32 t = (PairToDepthField(p.depth, FieldScale(L.depthWidth)) &
                             static_cast<MUINT32>(FieldMask(L.depthWidth)))
                            << L.depthShift;
                if constexpr (L.writesStencil)
                    t |= (p.stencil & static_cast<MUINT32>(FieldMask(L.stencilWidth))) << L.stencilShift;
                if constexpr (L.keep != 0) t |= LoadDepthTexel<G>(d) & L.keep;
                if constexpr (L.texelBytes == 2)
                    StoreUnaligned(d, static_cast<MUINT16>(t));
                else
                    StoreUnaligned(d, t);
            });
    }
};

// The twelve converters by their names: the client stages are group 75's.
using DepthStencilUploadStage14 = DepthStencilReaderStage<3>;
using DepthStencilReadbackStage15 = DepthStencilWriterStage<3>;
using DepthStencilReadbackStage14Dest80 = DepthStencilReaderStage<0>;
using DepthStencilUploadStage15Dest80 = DepthStencilWriterStage<0>;
using DepthStencilReadbackStage14Dest73 = DepthStencilReaderStage<1>;
using DepthStencilUploadStage15Dest73 = DepthStencilWriterStage<1>;
using DepthStencilReadbackStage14Dest74 = DepthStencilReaderStage<2>;
using DepthStencilUploadStage15Dest74 = DepthStencilWriterStage<2>;
using DepthStencilReadbackStage14Dest77 = DepthStencilReaderStage<4>;
using DepthStencilUploadStage15Dest77 = DepthStencilWriterStage<4>;
using DepthStencilReadbackStage14Dest79 = DepthStencilReaderStage<5>;
using DepthStencilUploadStage15Dest79 = DepthStencilWriterStage<5>;
using DepthStencil248ToPair = DepthStencilUploadStage14;
using PairToDepthStencil248 = DepthStencilReadbackStage15;

// Group 75's texel is the client word, and its reader and writer give every
// word back unchanged (the depth field through its 32-bit pair, the stencil
// byte as it is): under the identity transfer, which changes no pair, a row
// of words is copied, from client to texels and back.
class DepthStencil248Copy final : public PixelConverter {
public:
    using PixelConverter::PixelConverter;
    void process(const void* pvSource, void* pvDest, MUINT8 ucReverse) override {
        if (!ucReverse) {
            if (count > 0) CopyPixelBytes(pvDest, pvSource, static_cast<MUINT64>(count) * 4);
            return;
        }
        ConvertSpan<4, 4>(pvSource, pvDest, count, ucReverse, [](const MUINT8* s, MUINT8* d) { std::memcpy(d, s, 4); });
    }
};
constexpr MUINT32 kDepthStencilWordGroup = 3;  // group 75
static_assert(kDepthStencilLayouts[kDepthStencilWordGroup].code == 75 &&
              kDepthStencilLayouts[kDepthStencilWordGroup].writesStencil &&
              kDepthStencilLayouts[kDepthStencilWordGroup].depthShift == 8 &&
              kDepthStencilLayouts[kDepthStencilWordGroup].depthWidth == 24 &&
              kDepthStencilLayouts[kDepthStencilWordGroup].stencilShift == 0 &&
              kDepthStencilLayouts[kDepthStencilWordGroup].stencilWidth == 8);

// Byte order of the client words: four bytes reversed per word.
class DepthStencil248Swap final : public ByteSwapStage {
public:
    DepthStencil248Swap(MINT32 iCount, void* pvBuffer) : ByteSwapStage(iCount), buffer(pvBuffer) {}
    ~DepthStencil248Swap() override { ReleaseSpan(buffer); }
    const void* get(const void* pvClient) override {
        const MUINT8* s = static_cast<const MUINT8*>(pvClient);
        MUINT8* d = static_cast<MUINT8*>(buffer);
        for (MINT64 i = 0; i < count; ++i)
            StoreUnaligned(d + 4 * i, __builtin_bswap32(LoadUnaligned<MUINT32>(s + 4 * i)));
        return buffer;
    }
    void swapInPlace(void* pvClient) override {
        MUINT8* p = static_cast<MUINT8*>(pvClient);
        for (MINT64 i = 0; i < count; ++i)
            StoreUnaligned(p + 4 * i, __builtin_bswap32(LoadUnaligned<MUINT32>(p + 4 * i)));
    }

    void* buffer;
};
