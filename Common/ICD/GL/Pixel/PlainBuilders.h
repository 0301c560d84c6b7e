// Builders of the plain client types' pipelines (GL_BYTE to GL_FLOAT): one
// template over (type, format, group) for the ten colour formats, with depth
// over (type, depth group) and colour indices over the type as its policies.
// A builder picks the pipeline class by mode, wires the client classes of
// the type and format to the group's reader, writer or direct stage, and
// answers null for any other mode. A pipeline whose member cannot be
// allocated is destroyed: the builder answers null and leaves nothing.
//
// The factory's tables reach the builders through the declarations below;
// each plain type's instances are made in a translation unit of their own
// (PlainBuilders<Type>.cpp) through R7V_PLAIN_BUILDERS.
#pragma once

#include "Common/ICD/GL/Pixel/ClientStages.h"
#include "Common/ICD/GL/Pixel/PixelRequest.h"

namespace pixelbuild {

template <PlainType K, MUINT32 F, MUINT32 G>
PixelPipeline* PlainColor(const PixelRequest* r, MUINT32, MUINT32);
// The readback of (K, F, G) through quads, also where PlainColor reads
// directly: the reference of the direct readback stages.
template <PlainType K, MUINT32 F, MUINT32 G>
PixelPipeline* PlainQuadReadback(const PixelRequest* r);
template <PlainType K, MUINT32 D>
PixelPipeline* PlainDepth(const PixelRequest* r, MUINT32, MUINT32);
template <PlainType K>
PixelPipeline* PlainColorIndex(const PixelRequest* r, MUINT32, MUINT32);
// GL_COLOR_INDEX GL_BITMAP images uploaded (mode 1) into the index groups.
PixelPipeline* BitmapColorIndexUpload(const PixelRequest* r);

// Destination codes whose group takes colour indices (mode 1 and 4): the
// fixed-point groups of up to 8-bit fields.
constexpr bool IsIndexGroup(MUINT32 uiGroup) {
    switch (kColorGroupLayouts[uiGroup].code) {
    case 28:
    case 50:
    case 53:
    case 51:
    case 90:
    case 26:
    case 24:
    case 23:
    case 20:
    case 31: return true;
    default: return false;
    }
}

}  // namespace pixelbuild

#ifdef R7V_PLAIN_BUILDERS_DEFINE

#include "Common/ICD/GL/Pixel/ColorBuilders.h"
#include "Common/ICD/GL/Pixel/ColorPipelines.h"
#include "Common/ICD/GL/Pixel/DepthIndexPipelines.h"
#include "Common/ICD/GL/Pixel/PackedStages.h"
#include "Common/ICD/GL/Pixel/StencilBuilders.h"
#include "Common/ICD/GL/State/PixelState.h"

namespace pixelbuild {

// The client classes of a type and format: the type's own, or where the
// client pixel is laid out as a texel, the classes of that layout
// (GL_UNSIGNED_BYTE RGBA: group 31's reader and writer and the
// 8_8_8_8_REV-as-RGBA direct stages; GL_FLOAT RGBA: group 104's reader and
// writer).
template <PlainType K, MUINT32 F>
struct ClientClasses {
    using Reader = ClientToQuadStage<K, F>;
    using Writer = QuadToClientStage<K, F>;
    template <MUINT32 G>
    using Direct = DirectStage<K, F, G>;
};
template <>
struct ClientClasses<PlainType::Ubyte, kFormatRgba> {
    using Reader = Dest31ToQuad;
    using Writer = QuadToDest31;
    template <MUINT32 G>
    using Direct = PackedDirectStage<kPacked8888RevRgba, G>;
};
template <>
struct ClientClasses<PlainType::Float, kFormatRgba> {
    using Reader = Dest104ToQuad;
    using Writer = QuadToDest104;
    template <MUINT32 G>
    using Direct = DirectStage<PlainType::Float, kFormatRgba, G>;
};

// The plain client policy of the colour builder template.
template <PlainType K, MUINT32 F>
struct PlainClient : ClientClasses<K, F> {
    using Swap = ClientSwapStage<K, kClientFormatLayouts[F].comps>;
    // Swapped pixels under the identity transfer: byte order, then the direct
    // stage (which writes the quad route's texels).
    static constexpr bool kSwapDirect = true;
    static constexpr MUINT32 kPixelBytes = kClientPixelBytes<K, F>;
    static constexpr bool kLuminance = F == kFormatLuminance || F == kFormatLuminanceAlpha;

    static bool Sum(const PixelRequest* r) { return kLuminance && r->pipelineMode == 3; }
    static constexpr bool HasReadbackDirect(bool) { return true; }
    static PixelConverter* NewWriter(MINT32 n, bool bSum) {
        if constexpr (kLuminance)
            if (bSum) return MNew<QuadToClientSumStage<K, F>>(n);
        return MNew<typename ClientClasses<K, F>::Writer>(n);
    }
    static ByteSwapStage* ByteOrder(const PixelRequest* r, MINT32 n, bool bBuffer) {
        return ClientByteOrder<Swap>(r, n, kPixelBytes, bBuffer);
    }
    template <MUINT32 G>
    static ReadbackDirectConverter* NewReadbackDirect(MINT32 n, bool bSum) {
        if constexpr (kLuminance)
            if (bSum) return MNew<ReadbackDirectStage<G, K, F, true>>(n);
        return MNew<ReadbackDirectStage<G, K, F>>(n);
    }
};

template <PlainType K, MUINT32 F, MUINT32 G>
PixelPipeline* PlainColor(const PixelRequest* r, MUINT32, MUINT32) {
    return ColorBuilder<PlainClient<K, F>, G>(r);
}

template <PlainType K, MUINT32 F, MUINT32 G>
PixelPipeline* PlainQuadReadback(const PixelRequest* r) {
    return BuildQuadReadback(r, kColorConstructors<PlainClient<K, F>, G>);
}

template <PlainType K, MUINT32 D>
PixelPipeline* PlainDepth(const PixelRequest* r, MUINT32, MUINT32) {
    using Swap = ClientSwapStage<K, 1>;
    const MINT32 n = static_cast<MINT32>(r->count);
    switch (r->pipelineMode) {
    case 2:
    case 3: {
        auto* p = MNew<DepthReadbackPipeline>(r->pixelStore, r->pixelMode, n);
        if (p == nullptr) return nullptr;
        p->scratch = static_cast<GLfloat*>(AllocPixelSpan(n, 4));
        p->destReader = MNew<DepthTexelReader<D>>(n);
        p->clientWriter = MNew<FloatToClientDepthStage<K>>(n);
        p->byteOrder = ClientByteOrder<Swap>(r, n, kComponentBytes<K>, false);
        return Complete(p, p->scratch && p->destReader && p->clientWriter && p->byteOrder);
    }
    case 4: {
        auto* p = MNew<DepthToQuadsPipeline>(r->pixelStore, r->pixelMode, n, r->rasterPos, r->drawTarget);
        if (p == nullptr) return nullptr;
        p->scratch = static_cast<GLfloat*>(AllocPixelSpan(n, 4));
        p->clientReader = MNew<ClientDepthToFloatStage<K>>(n);
        p->byteOrder = ClientByteOrder<Swap>(r, n, kComponentBytes<K>, true);
        return Complete(p, p->scratch && p->clientReader && p->byteOrder);
    }
    case 1: {
        // No direct route: the depth transfer always runs.
        auto* p = MNew<DepthUploadPipeline>(r->pixelStore, r->pixelMode, n);
        if (p == nullptr) return nullptr;
        p->scratch = static_cast<GLfloat*>(AllocPixelSpan(n, 4));
        p->clientReader = MNew<ClientDepthToFloatStage<K>>(n);
        p->destWriter = MNew<DepthTexelWriter<D>>(n);
        p->byteOrder = ClientByteOrder<Swap>(r, n, kComponentBytes<K>, true);
        return Complete(p, p->scratch && p->clientReader && p->destWriter && p->byteOrder);
    }
    default: return nullptr;
    }
}

// The colour writer of an index group, by the group's position.
template <MUINT32 G>
PixelConverter* MakeColorWriter(MINT32 n) {
    return MNew<QuadToDestStage<G>>(n);
}
template <std::size_t... G>
constexpr auto IndexWriterTable(std::index_sequence<G...>) {
    struct {
        PixelConverter* (*make[kColorGroups])(MINT32);
    } t{{(IsIndexGroup(G) ? &MakeColorWriter<G> : nullptr)...}};
    return t;
}
inline constexpr auto kIndexWriters = IndexWriterTable(std::make_index_sequence<kColorGroups>{});

// A mode 1 index pipeline with its spans and the group's writer, but no
// client stages yet; null when a member cannot be had.
inline IndexPipeline* MakeIndexUpload(const PixelRequest* r, MINT32 iGroup) {
    const MINT32 n = static_cast<MINT32>(r->count);
    auto* p = MNew<IndexPipeline>(r->pixelStore, r->pixelMode, n);
    if (p == nullptr) return nullptr;
    p->indices = static_cast<GLfloat*>(AllocPixelSpan(n, 4));
    p->quads = static_cast<FloatQuad*>(AllocPixelSpan(n, sizeof(FloatQuad)));
    p->destWriter = kIndexWriters.make[iGroup](n);
    if (p->indices && p->quads && p->destWriter) return p;
    delete p;
    return nullptr;
}

template <PlainType K>
PixelPipeline* PlainColorIndex(const PixelRequest* r, MUINT32, MUINT32) {
    using Swap = ClientSwapStage<K, 1>;
    const MINT32 iGroup = ColorGroupOf(r->destFormat);
    if (iGroup < 0 || !IsIndexGroup(static_cast<MUINT32>(iGroup))) return nullptr;
    const MINT32 n = static_cast<MINT32>(r->count);
    if (r->pipelineMode == 1) {
        IndexPipeline* p = MakeIndexUpload(r, iGroup);
        if (p == nullptr) return nullptr;
        p->clientReader = MNew<ClientIndexStage<K>>(n);
        p->byteOrder = ClientByteOrder<Swap>(r, n, kComponentBytes<K>, true);
        return Complete(p, p->clientReader && p->byteOrder);
    }
    if (r->pipelineMode == 4) {
        auto* p = MNew<IndexMapPipeline>(r->pixelStore, r->pixelMode, n, r->rasterPos, r->drawTarget);
        if (p == nullptr) return nullptr;
        p->indices = static_cast<GLfloat*>(AllocPixelSpan(n, 4));
        p->clientReader = MNew<ClientIndexStage<K>>(n);
        p->byteOrder = ClientByteOrder<Swap>(r, n, kComponentBytes<K>, true);
        return Complete(p, p->indices && p->clientReader && p->byteOrder);
    }
    return nullptr;
}

}  // namespace pixelbuild

// The instances of one plain type: 10 formats x 22 groups, 6 depth groups,
// the colour-index builder.
#define R7V_PB_COLOR(K, F, G)                                                                       \
    template PixelPipeline* pixelbuild::PlainColor<K, F, G>(const PixelRequest*, MUINT32, MUINT32); \
    template PixelPipeline* pixelbuild::PlainQuadReadback<K, F, G>(const PixelRequest*);
// clang-format off
#define R7V_PB_FORMAT(K, F)                                                                                         \
    R7V_PB_COLOR(K, F, 0) R7V_PB_COLOR(K, F, 1) R7V_PB_COLOR(K, F, 2) R7V_PB_COLOR(K, F, 3) R7V_PB_COLOR(K, F, 4)     \
    R7V_PB_COLOR(K, F, 5) R7V_PB_COLOR(K, F, 6) R7V_PB_COLOR(K, F, 7) R7V_PB_COLOR(K, F, 8) R7V_PB_COLOR(K, F, 9)     \
    R7V_PB_COLOR(K, F, 10) R7V_PB_COLOR(K, F, 11) R7V_PB_COLOR(K, F, 12) R7V_PB_COLOR(K, F, 13)                       \
    R7V_PB_COLOR(K, F, 14) R7V_PB_COLOR(K, F, 15) R7V_PB_COLOR(K, F, 16) R7V_PB_COLOR(K, F, 17)                       \
    R7V_PB_COLOR(K, F, 18) R7V_PB_COLOR(K, F, 19) R7V_PB_COLOR(K, F, 20) R7V_PB_COLOR(K, F, 21)
// clang-format on
#define R7V_PB_DEPTH(K, D) template PixelPipeline* pixelbuild::PlainDepth<K, D>(const PixelRequest*, MUINT32, MUINT32);
// clang-format off
#define R7V_PLAIN_BUILDERS(K)                                                                                       \
    R7V_PB_FORMAT(K, 0) R7V_PB_FORMAT(K, 1) R7V_PB_FORMAT(K, 2) R7V_PB_FORMAT(K, 3) R7V_PB_FORMAT(K, 4)               \
    R7V_PB_FORMAT(K, 5) R7V_PB_FORMAT(K, 6) R7V_PB_FORMAT(K, 7) R7V_PB_FORMAT(K, 8) R7V_PB_FORMAT(K, 9)               \
    R7V_PB_DEPTH(K, 0) R7V_PB_DEPTH(K, 1) R7V_PB_DEPTH(K, 2) R7V_PB_DEPTH(K, 3) R7V_PB_DEPTH(K, 4) R7V_PB_DEPTH(K, 5) \
    template PixelPipeline* pixelbuild::PlainColorIndex<K>(const PixelRequest*, MUINT32, MUINT32);
// clang-format on

#endif  // R7V_PLAIN_BUILDERS_DEFINE
