// Pipeline creation: the request's initialisers, the dispatch by GL type and
// the factories that pick an entry of the builder tables.
#include <array>
#include <utility>

#include "Common/ICD/GL/Pixel/ClientStages.h"
#include "Common/ICD/GL/Pixel/DepthStencilBuilders.h"
#include "Common/ICD/GL/Pixel/PackedBuilders.h"
#include "Common/ICD/GL/Pixel/PixelRequest.h"
#include "Common/ICD/GL/Pixel/PlainBuilders.h"
#include "Common/ICD/GL/Pixel/StencilBuilders.h"

// Stores the addresses it is given and copies nothing behind them, so the pointed-to state has to
// outlive the use of the request. The optional parts get their "absent" values: no stencil mask,
// scissor or raster position, and a destination of zero pitch and size. Count, format, type,
// destination format and mode are left for CreatePixelPipeline to fill.
void PixelRequest::init(const PixelStoreHalf* poStore, const PixelModeState* poMode, const PixelDrawTarget* poTarget) {
    pixelStore = poStore;
    pixelMode = poMode;
    stencil = nullptr;
    scissor = nullptr;
    noClip = 0;
    rasterPos = nullptr;
    drawTarget = poTarget;
    destPitch = destWidth = destHeight = 0;
}

// The raster position has to be stored after init, which resets it to null; in the other order the
// caller's pointer would be lost.
void PixelRequest::initWithRange(const PixelStoreHalf* poStore, const PixelModeState* poMode,
                                 const GLfloat* pfRasterPos, const PixelDrawTarget* poTarget) {
    init(poStore, poMode, poTarget);
    rasterPos = pfRasterPos;
}

// Assigns the fields directly instead of going through init, since there is an argument for each
// one init would default. Of the three initialisers this is the one that stores a viewport.
void PixelRequest::initFull(const PixelStoreHalf* poStore, const PixelModeState* poMode, const MUINT32* puiStencilMask,
                            const PixelScissor* poScissor, const MINT32* piViewport, MINT32 iDestPitch,
                            const GLfloat* pfRasterPos, MINT32 iDestWidth, MINT32 iDestHeight,
                            const PixelDrawTarget* poTarget, MUINT32 uiNoClip) {
    pixelStore = poStore;
    pixelMode = poMode;
    stencil = puiStencilMask;
    scissor = poScissor;
    // Kept as a single byte, so the flag must lie in 0 to 255: 1 stays 1, but 0x100 would be
    // stored as 0.
    noClip = static_cast<MUINT8>(uiNoClip);
    viewport = piViewport;
    rasterPos = pfRasterPos;
    drawTarget = poTarget;
    destPitch = iDestPitch;
    destWidth = iDestWidth;
    destHeight = iDestHeight;
}

// One log per thread, constructed on that thread's first call, so builders can update it without a
// lock. The reference must not be kept past the end of the thread or handed to another thread as
// if it were a shared total.
PixelBuilderLog& ThreadPixelBuilderLog() {
    static thread_local PixelBuilderLog s_oLog;
    return s_oLog;
}

namespace {

// The entry of a slot that no builder fills: notes the slot, answers null.
template <PixelBuilderSlot S>
PixelPipeline* UnfilledBuilder(const PixelRequest* poRequest, MUINT32, MUINT32) {
    PixelBuilderLog& oLog = ThreadPixelBuilderLog();
    // S is a compile-time constant, and the plain and packed tables instantiate their slots with
    // mode 0, so the mode actually asked for is copied from the request afterwards. Writing the
    // mode before the slot would lose it.
    oLog.last = S;
    oLog.last.mode = static_cast<MUINT8>(poRequest->pipelineMode);
    ++oLog.reached;
    return nullptr;
}

}  // namespace

// The builder of a slot; the builder issues specialise it for their slots.
template <PixelBuilderSlot S>
inline constexpr PixelPipelineBuilder kPixelBuilder = &UnfilledBuilder<S>;

namespace {
using K = PixelBuilderKind;
// Slots are brace-initialised, which refuses narrowing conversions. The loop variables of
// CountPlainEntries are not constants, so they need an explicit cast to become slot fields.
constexpr MUINT8 U8(MUINT32 v) { return static_cast<MUINT8>(v); }
}  // namespace

// The entry of a slot: the plain types' colour, depth, colour-index and
// stencil pipelines, the packed types' colour pipelines, the GL_BITMAP and
// depth-stencil pipelines are built here, the others by their builders. GL_UNSIGNED_BYTE GL_BGRA has no entry
// of its own: the factory sends it to the 8_8_8_8_REV block.
constexpr bool SlotHasEntry(PixelBuilderSlot S) {
    // False for a single type and format pair in all its colour groups, which is why the count
    // asserted below is 1540 - 22 = 1518.
    return !(S.kind == K::PlainColor && S.type == static_cast<MUINT8>(PlainType::Ubyte) && S.format == kFormatBgra);
}
// The eight packed types with alpha (all but the first four) have a GL_RGBA builder.
constexpr bool HasPackedRgbaBuilder(MUINT32 uiPackedType) { return uiPackedType >= 4 && uiPackedType < kPackedTypes; }
// Maps a slot to a function address at compile time. Slot fields are reused between kinds: a
// depth-stencil slot carries its upload, readback or quads choice in the format field, and a
// bitmap slot is told apart by its mode.
template <PixelBuilderSlot S>
constexpr PixelPipelineBuilder BuilderFor() {
    // The chain must stay if constexpr: discarded branches are not instantiated, so a builder
    // template is never formed for a slot of another kind. The second PackedRgba test matters too.
    // Without it, types 0 to 3 would fall through to kPixelBuilder and get a non-null entry, and
    // CreatePackedPipeline, which tests that entry for null, would stop using their colour groups
    // for GL_RGBA data.
    if constexpr (!SlotHasEntry(S))
        return nullptr;
    else if constexpr (S.kind == K::PlainColor)
        return &pixelbuild::PlainColor<static_cast<PlainType>(S.type), S.format, S.group>;
    else if constexpr (S.kind == K::PlainDepth)
        return &pixelbuild::PlainDepth<static_cast<PlainType>(S.type), S.group>;
    else if constexpr (S.kind == K::PlainColorIndex)
        return &pixelbuild::PlainColorIndex<static_cast<PlainType>(S.type)>;
    else if constexpr (S.kind == K::PlainStencilRead)
        return &pixelbuild::StencilReadback<static_cast<PlainType>(S.type), S.group>;
    else if constexpr (S.kind == K::PlainStencilDraw)
        return &pixelbuild::StencilUnpack<static_cast<PlainType>(S.type), S.group>;
    else if constexpr (S.kind == K::BitmapIndex)
        return &pixelbuild::BitmapIndex<S.mode>;
    else if constexpr (S.kind == K::BitmapStencil)
        return &pixelbuild::BitmapStencil<S.group, S.mode>;
    else if constexpr (S.kind == K::DepthStencil)
        return &pixelbuild::DepthStencil<S.format, S.group>;
    else if constexpr (S.kind == K::PackedColor)
        return &pixelbuild::PackedColor<S.type, S.group>;
    else if constexpr (S.kind == K::PackedRgba && HasPackedRgbaBuilder(S.type))
        return &pixelbuild::PackedRgba<S.type>;
    else if constexpr (S.kind == K::PackedRgba)
        return nullptr;
    else
        return kPixelBuilder<S>;
}

namespace {

template <MUINT32 T, std::size_t... I>
constexpr std::array<PixelPipelineBuilder, kClientFormats * kColorGroups> PlainColorBlock(std::index_sequence<I...>) {
    // Flattens format and group into one index, format first. With 22 groups, I = 47 gives format
    // 47 / 22 = 2 and group 47 % 22 = 3. CreatePlainPipeline computes the same index in reverse,
    // so both must change together.
    return {BuilderFor<PixelBuilderSlot{K::PlainColor, U8(T), U8(I / kColorGroups), U8(I % kColorGroups), 0}>()...};
}

// PlainBlock fills this by position, and several members have the same or a similar type, so
// reordering them here without reordering the initialiser could swap tables silently.
struct PlainTypeBuilders {
    std::array<PixelPipelineBuilder, kClientFormats * kColorGroups> color;
    std::array<PixelPipelineBuilder, kDepthGroups> depth;
    PixelPipelineBuilder colorIndex;
    std::array<PixelPipelineBuilder, kStencilGroups> stencilRead;
    std::array<PixelPipelineBuilder, kStencilGroups> stencilDraw;
};

// D runs over the depth groups alone; the four stencil groups are written out by hand. If
// kStencilGroups grew, the added array elements would be value-initialised to null and yield no
// pipeline until they were listed here.
template <MUINT32 T, std::size_t... D>
constexpr PlainTypeBuilders PlainBlock(std::index_sequence<D...>) {
    return {PlainColorBlock<T>(std::make_index_sequence<kClientFormats * kColorGroups>{}),
            {BuilderFor<PixelBuilderSlot{K::PlainDepth, U8(T), 0, U8(D), 0}>()...},
            BuilderFor<PixelBuilderSlot{K::PlainColorIndex, U8(T), 0, 0, 0}>(),
            {BuilderFor<PixelBuilderSlot{K::PlainStencilRead, U8(T), 0, 0, 0}>(),
             BuilderFor<PixelBuilderSlot{K::PlainStencilRead, U8(T), 0, 1, 0}>(),
             BuilderFor<PixelBuilderSlot{K::PlainStencilRead, U8(T), 0, 2, 0}>(),
             BuilderFor<PixelBuilderSlot{K::PlainStencilRead, U8(T), 0, 3, 0}>()},
            {BuilderFor<PixelBuilderSlot{K::PlainStencilDraw, U8(T), 0, 0, 0}>(),
             BuilderFor<PixelBuilderSlot{K::PlainStencilDraw, U8(T), 0, 1, 0}>(),
             BuilderFor<PixelBuilderSlot{K::PlainStencilDraw, U8(T), 0, 2, 0}>(),
             BuilderFor<PixelBuilderSlot{K::PlainStencilDraw, U8(T), 0, 3, 0}>()}};
}

// The position in this array is the PlainType value, which is also the GL type enum minus 0x1400.
template <std::size_t... T>
constexpr std::array<PlainTypeBuilders, kPlainTypes> PlainTables(std::index_sequence<T...>) {
    return {PlainBlock<T>(std::make_index_sequence<kDepthGroups>{})...};
}
// A constant expression, so the table of function pointers is ready before any code runs and does
// not depend on static initialisation order.
constexpr std::array<PlainTypeBuilders, kPlainTypes> kPlainBuilders =
    PlainTables(std::make_index_sequence<kPlainTypes>{});

// 7 types x 10 formats x 22 groups less GL_UNSIGNED_BYTE GL_BGRA's; 42 depth
// builders, 7 colour-index builders, 56 stencil builders.
constexpr MUINT32 CountPlainEntries(K eKind, MUINT32 uiFormats, MUINT32 uiGroups) {
    // Counts slots by asking SlotHasEntry, not by looking at the pointers in kPlainBuilders. Kinds
    // without a client format pass 1 for the formats, so depth comes to 7 x 1 x 6 = 42.
    MUINT32 n = 0;
    for (MUINT32 t = 0; t < kPlainTypes; ++t)
        for (MUINT32 f = 0; f < uiFormats; ++f)
            for (MUINT32 g = 0; g < uiGroups; ++g) n += SlotHasEntry(PixelBuilderSlot{eKind, U8(t), U8(f), U8(g), 0});
    return n;
}
// Pins the table dimensions: a change to the number of types, formats or groups stops the build
// here until the expected totals are revised. The stencil total is 7 types x 4 groups x 2
// directions = 56.
static_assert(CountPlainEntries(K::PlainColor, kClientFormats, kColorGroups) == 1518 &&
              CountPlainEntries(K::PlainDepth, 1, kDepthGroups) == 42 &&
              CountPlainEntries(K::PlainColorIndex, 1, 1) == 7 &&
              CountPlainEntries(K::PlainStencilRead, 1, kStencilGroups) +
                      CountPlainEntries(K::PlainStencilDraw, 1, kStencilGroups) ==
                  56);
static_assert(sizeof(PlainTypeBuilders::color) / sizeof(PixelPipelineBuilder) == kClientFormats * kColorGroups &&
              sizeof(PlainTypeBuilders::depth) / sizeof(PixelPipelineBuilder) == kDepthGroups);

// A null rgba entry is a signal and not an error: it tells CreatePackedPipeline to choose by
// colour group even when the client data is GL_RGBA.
struct PackedTypeBuilders {
    std::array<PixelPipelineBuilder, kColorGroups> color;
    PixelPipelineBuilder rgba;  // alpha-carrying types with GL_RGBA data
};
// G supplies one colour builder per destination group; the rgba entry has no group, so its slot
// leaves that field 0.
template <MUINT32 T, std::size_t... G>
constexpr PackedTypeBuilders PackedBlock(std::index_sequence<G...>) {
    return {{BuilderFor<PixelBuilderSlot{K::PackedColor, U8(T), 0, U8(G), 0}>()...},
            BuilderFor<PixelBuilderSlot{K::PackedRgba, U8(T), 0, 0, 0}>()};
}
template <std::size_t... T>
constexpr std::array<PackedTypeBuilders, kPackedTypes> PackedTables(std::index_sequence<T...>) {
    return {PackedBlock<T>(std::make_index_sequence<kColorGroups>{})...};
}
// Indexed by position in kPackedTypeEnums, and directly by kPacked8888Rev for GL_BGRA bytes, so
// the order of the packed types must agree in all these places.
constexpr std::array<PackedTypeBuilders, kPackedTypes> kPackedBuilders =
    PackedTables(std::make_index_sequence<kPackedTypes>{});
// 22 group builders for each of the twelve packed types; the GL_RGBA builders
// of the eight with alpha.
constexpr MUINT32 CountRgbaBuilders() {
    MUINT32 n = 0;
    for (MUINT32 t = 0; t < kPackedTypes; ++t) n += HasPackedRgbaBuilder(t);
    return n;
}
// 12 types x 22 groups = 264, and 12 types less the first 4 leaves 8 with an rgba builder.
static_assert(kPackedTypes * std::tuple_size_v<decltype(PackedTypeBuilders::color)> == 264 && CountRgbaBuilders() == 8);

// Depth-stencil pipelines by kind (upload, readback, to quads) and depth group.
template <MUINT32 M, std::size_t... G>
constexpr std::array<PixelPipelineBuilder, kDepthGroups> DepthStencilRow(std::index_sequence<G...>) {
    return {BuilderFor<PixelBuilderSlot{K::DepthStencil, 0, U8(M), U8(G), 0}>()...};
}
// Rows are not indexed by mode: CreateDepthStencilPipeline sends mode 1 to row 0, modes 2 and 3 to
// row 1, and mode 4 to row 2.
constexpr std::array<PixelPipelineBuilder, kDepthGroups> kDepthStencilBuilders[3] = {
    DepthStencilRow<0>(std::make_index_sequence<kDepthGroups>{}),
    DepthStencilRow<1>(std::make_index_sequence<kDepthGroups>{}),
    DepthStencilRow<2>(std::make_index_sequence<kDepthGroups>{}),
};

// GL_BITMAP: colour-index pipelines of modes 4 to 7; stencil pipelines of
// modes 3 and 4 for the 16-bit, 32-bit and 8-bit stencil groups.
constexpr PixelPipelineBuilder kBitmapIndexBuilders[4] = {
    BuilderFor<PixelBuilderSlot{K::BitmapIndex, 0, 0, 0, 4}>(),
    BuilderFor<PixelBuilderSlot{K::BitmapIndex, 0, 0, 0, 5}>(),
    BuilderFor<PixelBuilderSlot{K::BitmapIndex, 0, 0, 0, 6}>(),
    BuilderFor<PixelBuilderSlot{K::BitmapIndex, 0, 0, 0, 7}>(),
};
// Rows follow the numbering of StencilGroupOf and columns are mode - 3. The null row keeps the
// last group at index 3; removing it would shift that group's builders.
constexpr PixelPipelineBuilder kBitmapStencilBuilders[kStencilGroups][2] = {
    {BuilderFor<PixelBuilderSlot{K::BitmapStencil, 0, 0, 0, 3}>(),
     BuilderFor<PixelBuilderSlot{K::BitmapStencil, 0, 0, 0, 4}>()},
    {BuilderFor<PixelBuilderSlot{K::BitmapStencil, 0, 0, 1, 3}>(),
     BuilderFor<PixelBuilderSlot{K::BitmapStencil, 0, 0, 1, 4}>()},
    {nullptr, nullptr},  // group 79: no bitmap stencil pipelines
    {BuilderFor<PixelBuilderSlot{K::BitmapStencil, 0, 0, 3, 3}>(),
     BuilderFor<PixelBuilderSlot{K::BitmapStencil, 0, 0, 3, 4}>()},
};

// Turns an empty table entry into a null pipeline, so the factories need not test entries
// themselves. The two zeros fill the builder signature's remaining parameters.
PixelPipeline* Call(PixelPipelineBuilder pfnBuilder, const PixelRequest* poRequest) {
    return pfnBuilder != nullptr ? pfnBuilder(poRequest, 0, 0) : nullptr;
}

}  // namespace

// Answers null for every combination it cannot serve, so callers must test the result.
PixelPipeline* CreatePixelPipeline(PixelRequest* poRequest, MUINT32 uiCount, GLenum eFormat, GLenum eType,
                                   DestFormatCode uiDestFormat, PixelPipelineMode iMode) {
    // Stored ahead of the checks because the factories below take just the request and read
    // format, destination and mode from it. The fields therefore hold the new values even when
    // null is returned.
    poRequest->count = uiCount;
    poRequest->format = eFormat;
    poRequest->type = eType;
    poRequest->destFormat = uiDestFormat;
    poRequest->pipelineMode = iMode;
    // A span longer than a signed 32-bit count cannot be converted.
    if (uiCount > 0x7FFFFFFFu) return nullptr;
    // The widest range of modes; the factories narrow it further. Depth-stencil accepts 1 to 4,
    // for example, and bitmap stencil 3 and 4.
    if (iMode < 1 || iMode > 7) return nullptr;
    // GL_BYTE to GL_FLOAT are consecutive enums in the order of PlainType, so the subtraction
    // gives the table index: GL_FLOAT, 0x1406, becomes 6.
    if (eType >= 0x1400 && eType <= 0x1406) return CreatePlainPipeline(poRequest, eType - 0x1400);
    if (eType == 0x1A00) return CreateBitmapPipeline(poRequest);
    if (eType == 0x84FA) return CreateDepthStencilPipeline(poRequest);
    // Merely establishes that the type is a packed one; CreatePackedPipeline searches again for
    // its index, since it can also be called with a request alone.
    for (GLenum ePacked : kPackedTypeEnums)
        if (ePacked == eType) return CreatePackedPipeline(poRequest);
    return nullptr;
}

PixelPipeline* CreateBitmapPipeline(const PixelRequest* poRequest) {
    if (poRequest->format == glenum::COLOR_INDEX) return CreateBitmapIndexPipeline(poRequest);
    if (poRequest->format == glenum::STENCIL_INDEX) return CreateBitmapStencilPipeline(poRequest);
    return nullptr;
}

PixelPipeline* CreateBitmapIndexPipeline(const PixelRequest* poRequest) {
    const MINT32 iMode = poRequest->pipelineMode;
    // Texture images take colour-index bitmaps too, through the index maps.
    if (iMode == 1) return pixelbuild::BitmapColorIndexUpload(poRequest);
    // Mode 1 has already returned, so this turns away modes 2 and 3 along with anything out of
    // range. Mode 6, for instance, then reads entry 6 - 4 = 2.
    if (iMode < 4 || iMode > 7) return nullptr;
    return Call(kBitmapIndexBuilders[iMode - 4], poRequest);
}

PixelPipeline* CreateBitmapStencilPipeline(const PixelRequest* poRequest) {
    const MUINT32 uiCode = poRequest->destFormat;
    // StencilGroupOf can answer a negative number, and here its result is used as a row index
    // without a test. Admitting just these three codes beforehand is what keeps the index valid.
    if (uiCode != 50 && uiCode != 74 && uiCode != 75) return nullptr;
    const MINT32 iMode = poRequest->pipelineMode;
    if (iMode != 3 && iMode != 4) return nullptr;
    return Call(kBitmapStencilBuilders[StencilGroupOf(uiCode)][iMode - 3], poRequest);
}

PixelPipeline* CreatePlainPipeline(const PixelRequest* poRequest, MUINT32 uiPlainType) {
    // CreatePixelPipeline passes at most 6; the check covers direct callers, whose index would
    // otherwise run past the table.
    if (uiPlainType >= kPlainTypes) return nullptr;
    const PlainTypeBuilders& oBuilders = kPlainBuilders[uiPlainType];
    const GLenum eFormat = poRequest->format;
    // A negative result means the format is not one of the colour formats, and the depth,
    // colour-index and stencil tests below then get their turn.
    const MINT32 iFormat = ClientFormatOf(eFormat);
    if (iFormat >= 0) {
        const MINT32 iGroup = ColorGroupOf(poRequest->destFormat);
        // A destination without a colour group ends the search here, before a negative group could
        // spoil the index arithmetic below.
        if (iGroup < 0) return nullptr;
        // GL_BGRA bytes are the 8_8_8_8_REV pixels: that type's block serves them.
        if (uiPlainType == static_cast<MUINT32>(PlainType::Ubyte) && eFormat == glenum::BGRA)
            return Call(kPackedBuilders[kPacked8888Rev].color[iGroup], poRequest);
        return Call(oBuilders.color[iFormat * kColorGroups + iGroup], poRequest);
    }
    if (eFormat == glenum::DEPTH_COMPONENT) {
        const MINT32 iGroup = DepthGroupOf(poRequest->destFormat);
        return iGroup < 0 ? nullptr : Call(oBuilders.depth[iGroup], poRequest);
    }
    // Colour-index data has one builder per type and no lookup by destination; the builder
    // receives the whole request and with it the destination format.
    if (eFormat == glenum::COLOR_INDEX) return Call(oBuilders.colorIndex, poRequest);
    if (eFormat == glenum::STENCIL_INDEX) {
        const MINT32 iGroup = StencilGroupOf(poRequest->destFormat);
        if (iGroup < 0) return nullptr;
        // Stencil is the one plain case where the mode picks the table: 3 reads back, 4 draws, and
        // the rest have no pipeline. Colour and depth builders are called whatever the mode.
        if (poRequest->pipelineMode == 3) return Call(oBuilders.stencilRead[iGroup], poRequest);
        if (poRequest->pipelineMode == 4) return Call(oBuilders.stencilDraw[iGroup], poRequest);
        return nullptr;
    }
    return nullptr;
}

// These entry points skip CreatePixelPipeline with its count and mode checks, so the request's
// format, destination format and mode must be set beforehand. The number passed is the PlainType
// value.
PixelPipeline* CreateBytePipeline(const PixelRequest* r) { return CreatePlainPipeline(r, 0); }
PixelPipeline* CreateUbytePipeline(const PixelRequest* r) { return CreatePlainPipeline(r, 1); }
PixelPipeline* CreateShortPipeline(const PixelRequest* r) { return CreatePlainPipeline(r, 2); }
PixelPipeline* CreateUshortPipeline(const PixelRequest* r) { return CreatePlainPipeline(r, 3); }
PixelPipeline* CreateIntPipeline(const PixelRequest* r) { return CreatePlainPipeline(r, 4); }
PixelPipeline* CreateUintPipeline(const PixelRequest* r) { return CreatePlainPipeline(r, 5); }
PixelPipeline* CreateFloatPipeline(const PixelRequest* r) { return CreatePlainPipeline(r, 6); }

PixelPipeline* CreatePackedPipeline(const PixelRequest* poRequest) {
    // One past the last valid index serves as "not found".
    MUINT32 uiType = kPackedTypes;
    for (MUINT32 t = 0; t < kPackedTypes; ++t)
        if (kPackedTypeEnums[t] == poRequest->type) uiType = t;
    if (uiType == kPackedTypes) return nullptr;
    const PackedTypeBuilders& oBuilders = kPackedBuilders[uiType];
    // Tested before the colour group is looked up, so GL_RGBA data of a type with alpha reaches
    // its builder even for a destination that ColorGroupOf does not know. The first four types
    // have a null entry and go on to the group lookup.
    if (oBuilders.rgba != nullptr && poRequest->format == glenum::RGBA) return Call(oBuilders.rgba, poRequest);
    const MINT32 iGroup = ColorGroupOf(poRequest->destFormat);
    return iGroup < 0 ? nullptr : Call(oBuilders.color[iGroup], poRequest);
}

PixelPipeline* CreateDepthStencilPipeline(const PixelRequest* poRequest) {
    if (poRequest->format != glenum::DEPTH_STENCIL_EXT) return nullptr;
    const MINT32 iGroup = DepthGroupOf(poRequest->destFormat);
    if (iGroup < 0) return nullptr;
    // Both readback modes, 2 and 3, share a row, and the builder can still tell them apart through
    // the request. Modes 5 to 7 pass the range check in CreatePixelPipeline but have no
    // depth-stencil pipeline.
    switch (poRequest->pipelineMode) {
    case 1: return Call(kDepthStencilBuilders[0][iGroup], poRequest);
    case 2:
    case 3: return Call(kDepthStencilBuilders[1][iGroup], poRequest);
    case 4: return Call(kDepthStencilBuilders[2][iGroup], poRequest);
    default: return nullptr;
    }
}
