// The plain client types' builders through the factory: the route matrix of
// every colour builder (class, members, counts, zeroed spans and buffers,
// reverse, the mode-4 arguments), the depth and colour-index builders and
// their refusals, the worked rows of the GL_RED, depth and colour-index
// builders through real pipelines, and allocation failures on every family.
#include <GL/gl.h>

#include <new>
#include <vector>

#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/Pixel/DepthIndexPipelines.h"
#include "Common/ICD/GL/Pixel/PackedStages.h"
#include "ClassProbe.h"
#include "PipelineAssembly.h"

using namespace pixeltest;

namespace {

// A draw table that draws nothing.
class NoDraw final : public GLInertDrawTable {};

// The base stage carries the count, so it can be read before the concrete swap class is known.
MINT32 SwapCount(const ByteSwapStage* s) { return s->count; }

// What a colour builder of one type and format must plug in, as vtable
// words: the client classes of the builder's table (the type's own, but for the
// exception rows: GL_UNSIGNED_BYTE RGBA takes group 31's reader and writer and
// the 8_8_8_8_REV-as-RGBA direct stages, GL_FLOAT RGBA group 104's reader and
// writer), the byte-order class, and per group the destination reader and
// writer; the direct stage's class is checked where a row names it.
struct Expect {
    // Expected client reader of the quad routes: mode 1 when it cannot go direct, and mode 4.
    const void* reader;
    // Expected client writer of a readback through quads, which CheckRoutes reaches only in mode 3
    // with a transfer that is not the identity.
    const void* writer;
    const void* sum;  // luminance formats in mode 3
    const void* swap;
    // Takes the base pointer and casts it down to this row's swap class, so ask it only about a
    // stage built with swap set.
    const void* (*bufferOf)(const ByteSwapStage*);
    // Indexed by group, not by group code. A null entry means that the class is not checked, only
    // that a direct stage exists.
    const void* direct[kColorGroups];
    // Size of one client pixel; count times this is the length of the zeroed swap buffer.
    MUINT32 pixelBytes;
    bool luminance;
    GLenum format, type;
};
struct GroupClasses {
    const void* reader[kColorGroups];
    const void* writer[kColorGroups];
};
// Built once on the first call and shared by the checks that follow, since the destination classes
// depend on the group alone and not on the client type or format.
const GroupClasses& Groups() {
    static const GroupClasses g = [] {
        GroupClasses o{};
        // G arrives as a compile-time constant, which is why it can be both a template argument
        // and an array index.
        ForEach<kColorGroups>([&](auto G) {
            o.reader[G] = Vptr<DestToQuadStage<G>>(MINT32{0});
            o.writer[G] = Vptr<QuadToDestStage<G>>(MINT32{0});
        });
        return o;
    }();
    return g;
}
// Works out the expected parts of one type and format at compile time, independently of the
// factory, and hands them to CheckRoutes as plain run-time values so that the checking code is
// compiled once.
template <PlainType K, MUINT32 F>
Expect ExpectFor() {
    using Swap = ClientSwapStage<K, kClientFormatLayouts[F].comps>;
    constexpr bool kLuminance = F == kFormatLuminance || F == kFormatLuminanceAlpha;
    Expect e{};
    if constexpr (K == PlainType::Ubyte && F == kFormatRgba) {
        // 9 is the index of the group that holds code 31, not a code itself; 13 below is likewise
        // the index of the group that holds code 104. Reordering the groups means changing both
        // numbers.
        e.reader = Vptr<DestToQuadStage<9>>(MINT32{0});
        e.writer = Vptr<QuadToDestStage<9>>(MINT32{0});
        ForEach<kColorGroups>([&](auto G) { e.direct[G] = Vptr<PackedDirectStage<kPacked8888RevRgba, G>>(MINT32{0}); });
    } else if constexpr (K == PlainType::Float && F == kFormatRgba) {
        e.reader = Vptr<DestToQuadStage<13>>(MINT32{0});
        e.writer = Vptr<QuadToDestStage<13>>(MINT32{0});
    } else {
        e.reader = Vptr<ClientToQuadStage<K, F>>(MINT32{0});
        e.writer = Vptr<QuadToClientStage<K, F>>(MINT32{0});
    }
    // The condition is a compile-time one, so the summing writer is never instantiated for a
    // format without luminance; sum then stays null and the luminance flag keeps it from being
    // compared.
    if constexpr (kLuminance) e.sum = Vptr<QuadToClientSumStage<K, F>>(MINT32{0});
    e.swap = Vptr<Swap>(MINT32{0}, static_cast<void*>(nullptr));
    // The lambda captures nothing, so it converts to the plain function pointer in Expect while
    // still knowing the exact swap class of this type and format.
    e.bufferOf = [](const ByteSwapStage* b) -> const void* { return static_cast<const Swap*>(b)->buffer; };
    e.pixelBytes = kClientPixelBytes<K, F>;
    e.luminance = kLuminance;
    e.format = kClientFormatLayouts[F].format;
    // GL numbers its plain types from GL_BYTE, 0x1400, to GL_FLOAT, 0x1406. PlainType has to count
    // from zero in the same order: Float as 6 gives 0x1406.
    e.type = 0x1400 + static_cast<GLenum>(K);
    return e;
}

// Holds what a request points to, so that these objects outlive each pipeline a test builds.
// swapBytes keeps its value between builds, so a test sets it before each build that depends on
// it.
class BuilderTest : public PixelTest {
protected:
    PixelStoreHalf store;
    NoDraw table;
    PixelDrawTarget target{&table, nullptr, 3};
    // The first value is not zero, so a pipeline that copied the raster position can be told from
    // one that left it at 0.
    GLfloat raster[4] = {4.0f, 5.0f, 0.5f, 1.0f};

    // Builds through the factory with the request a caller fills.
    PixelPipeline* Create(MUINT32 n, GLenum eFormat, GLenum eType, MUINT32 uiCode, MINT32 iMode) {
        // The request is a local and is gone before the caller runs the pipeline, so a pipeline
        // may keep the pointers it carries, such as the draw target, but not its address. The
        // caller deletes the result, which is null when the build is refused or an allocation
        // fails.
        PixelRequest r;
        r.initWithRange(&store, mode, raster, &target);
        return CreatePixelPipeline(&r, n, eFormat, eType, uiCode, iMode);
    }

    void CheckRoutes(const Expect& e, MUINT32 uiGroup);
};

// Builds each code of one group under each setting and compares the parts with the expected ones.
// A fatal assertion only returns from this method, so the caller has to ask HasFatalFailure before
// it goes on.
void BuilderTest::CheckRoutes(const Expect& e, MUINT32 G) {
    const GroupClasses& g = Groups();
    const void* const vReadback = IsPipelineVptr<ReadbackPipeline>();
    for (MUINT32 c : kColorGroupCodes[G]) {
        // A zero in the group's row is not a code and is skipped.
        if (c == 0) continue;
        // Each code gets 2 swap settings x 2 transfers x 3 counts x 9 modes = 108 builds, of which
        // the 48 with modes 1 to 4 must succeed.
        for (MUINT8 swap : {0, 1})
            for (bool identity : {true, false}) {
                store.swapBytes = swap;
                // Undoes the bias that an earlier pass may have left; without it the identity
                // passes would see a changed transfer.
                ResetTransfer();
                if (!identity) {
                    // One bias that is not zero is enough to end the identity transfer, which
                    // closes the direct route in modes 1 and 3 but not in mode 2.
                    mode->bias[0] = 0.25f;
                    mode->IsDefaultTransfer();
                }
                // Zero pixels must still build a full pipeline, with empty buffers; 33 makes a
                // wrong buffer length show.
                for (MUINT32 n : {0u, 1u, 33u})
                    for (MINT32 iMode : {-1, 0, 1, 2, 3, 4, 5, 6, 7}) {
                        // Taken before each build, so that a refused mode can be shown to have
                        // allocated nothing at all.
                        const long made = counting.made;
                        PixelPipeline* p = Create(n, e.format, e.type, c, iMode);
                        // A lambda, because the assertions stream it only when they fail; the many
                        // passing checks then never pay for building the text.
                        const auto where = [&] {
                            return ::testing::Message()
                                   << std::hex << "type " << e.type << " format " << e.format << std::dec << " code "
                                   << c << " swap " << int(swap) << " identity " << identity << " count " << n
                                   << " mode " << iMode;
                        };
                        // An unknown mode is refused before the first allocation, not built and
                        // then thrown away.
                        if (iMode < 1 || iMode > 4) {
                            ASSERT_EQ(p, nullptr) << where();
                            ASSERT_EQ(counting.made, made) << where();
                            continue;
                        }
                        ASSERT_NE(p, nullptr) << where();
                        const MINT32 iN = static_cast<MINT32>(n);
                        ASSERT_EQ(p->count, iN);
                        // Only mode 4 draws, so only there do the draw target and raster position
                        // reach the pipeline; the other modes must leave them null and 0.
                        ASSERT_EQ(p->drawTarget, iMode == 4 ? &target : nullptr) << where();
                        ASSERT_EQ(p->rasterPos[0], iMode == 4 ? raster[0] : 0.0f) << where();
                        ByteSwapStage* b = nullptr;
                        if (iMode == 2 || iMode == 3) {
                            ASSERT_EQ(VptrOf(p), vReadback) << where();
                            auto* q = static_cast<ReadbackPipeline*>(p);
                            ASSERT_EQ(q->reverse, 0);
                            // Mode 3 is the readback that applies the pixel transfer; mode 2 reads
                            // back without it.
                            ASSERT_EQ(q->applyTransfer, iMode == 3 ? 1 : 0);
                            // Mode 2 has no transfer to apply and always goes direct. Mode 3 goes
                            // direct only while the transfer is the identity; with the bias set it
                            // must go through quads.
                            ASSERT_EQ(q->directStage != nullptr, iMode == 2 || identity) << where();
                            if (q->directStage != nullptr) {
                                // The direct route never runs the quads: none are made.
                                ASSERT_TRUE(!q->destReader && !q->clientWriter && !q->scratch) << where();
                                ASSERT_EQ(Count(q->directStage), iN);
                            } else {
                                ASSERT_EQ(VptrOf(q->destReader), g.reader[G]) << where();
                                // Mode 2 went direct above, so this is mode 3, where a luminance
                                // format needs the summing writer.
                                ASSERT_EQ(VptrOf(q->clientWriter), e.luminance && iMode == 3 ? e.sum : e.writer)
                                    << where();
                                ASSERT_TRUE(Zero(q->scratch, n * sizeof(FloatQuad))) << where();
                                ASSERT_TRUE(Count(q->destReader) == iN && Count(q->clientWriter) == iN);
                            }
                            b = q->byteOrder;
                            // The swap test comes first because bufferOf casts to the swap class,
                            // which the stage is not when swap is off.
                            ASSERT_TRUE(!swap || e.bufferOf(b) == nullptr) << "a readback swaps in place: " << where();
                        } else if (iMode == 1 && identity && !swap) {
                            // The direct upload needs both an identity transfer and no swapping. b
                            // stays null here, so the byte-order checks below are skipped for this
                            // route.
                            ASSERT_EQ(VptrOf(p), IsPipelineVptr<DirectUploadPipeline>()) << where();
                            auto* q = static_cast<DirectUploadPipeline*>(p);
                            ASSERT_NE(q->directStage, nullptr);
                            // Only GL_UNSIGNED_BYTE RGBA names its direct class; for the other
                            // rows the presence and count of the stage are checked.
                            if (e.direct[G] != nullptr) {
                                ASSERT_EQ(VptrOf(q->directStage), e.direct[G]) << where();
                            }
                            ASSERT_EQ(Count(q->directStage), iN);
                        } else {
                            if (iMode == 1) {
                                // Reached when swap is set, the transfer is not the identity, or
                                // both; either one alone is enough to force quads.
                                ASSERT_EQ(VptrOf(p), IsPipelineVptr<QuadUploadPipeline>()) << where();
                                auto* q = static_cast<QuadUploadPipeline*>(p);
                                ASSERT_EQ(VptrOf(q->clientReader), e.reader) << where();
                                ASSERT_EQ(VptrOf(q->destWriter), g.writer[G]) << where();
                                ASSERT_TRUE(Zero(q->scratch, n * sizeof(FloatQuad)));
                                // Fixed-point groups clamp to 0..1 before writing; float groups
                                // must not, or a decoded -1.0 would be stored as 0.
                                ASSERT_EQ(q->clampToUnit, IsFixedGroup(G) ? 1 : 0);
                                ASSERT_TRUE(Count(q->clientReader) == iN && Count(q->destWriter) == iN);
                                b = q->byteOrder;
                            } else {
                                // Mode 4 goes to quads whatever the swap setting and transfer are,
                                // and has no destination writer to check since its pixels are
                                // drawn.
                                ASSERT_EQ(VptrOf(p), IsPipelineVptr<UnpackToQuadsPipeline>()) << where();
                                auto* q = static_cast<UnpackToQuadsPipeline*>(p);
                                ASSERT_EQ(VptrOf(q->clientReader), e.reader) << where();
                                ASSERT_TRUE(Zero(q->scratch, n * sizeof(FloatQuad)));
                                ASSERT_EQ(Count(q->clientReader), iN);
                                b = q->byteOrder;
                            }
                            if (swap) {
                                // A row of client pixels, zeroed (a shorter buffer faults under the sanitizers).
                                ASSERT_NE(e.bufferOf(b), nullptr) << where();
                                // The length follows the client pixel, not the quad: 33 pixels of
                                // GL_FLOAT RGBA at 16 bytes each make 528 zero bytes.
                                ASSERT_TRUE(Zero(e.bufferOf(b), n * e.pixelBytes)) << where();
                            }
                        }
                        if (b != nullptr) {
                            // With swap off the quad and readback routes still hold a stage, of
                            // the NoByteSwap class, and not a null. With swap on even the one-byte
                            // types get their own swap class.
                            ASSERT_EQ(VptrOf(b), swap ? e.swap : Vptr<NoByteSwap>(MINT32{0})) << where();
                            ASSERT_EQ(SwapCount(b), iN);
                        }
                        delete p;
                    }
            }
    }
}

// Every colour builder of every plain type, format and group.
class BuilderRoutes : public BuilderTest {
public:
    template <PlainType K>
    void Type() {
        ForEach<kClientFormats>([&](auto F) {
            // GL_UNSIGNED_BYTE with BGRA is left out at compile time, so ExpectFor is not
            // instantiated for that pair.
            if constexpr (!(K == PlainType::Ubyte && F == kFormatBgra)) {
                const Expect e = ExpectFor<K, F>();
                // Once a check has failed fatally this loop does not start again for the later
                // formats, so one fault does not flood the output.
                for (MUINT32 g = 0; g < kColorGroups && !HasFatalFailure(); ++g) CheckRoutes(e, g);
            }
        });
    }
};

// One call for each of the seven plain types, as the type is a template argument and cannot come
// from a run-time loop.
TEST_F(BuilderRoutes, EveryColourBuilderBuildsThePartsPipelineByMode) {
    Type<PlainType::Byte>();
    Type<PlainType::Ubyte>();
    Type<PlainType::Short>();
    Type<PlainType::Ushort>();
    Type<PlainType::Int>();
    Type<PlainType::Uint>();
    Type<PlainType::Float>();
}

// ---------------------------------------------------------------------------
// Worked rows of GL_RED GL_BYTE uploads, direct and (swap-bytes set) through
// quads, and readbacks.
struct RedRow {
    MUINT32 code;
    int8_t value;
    // Expected bytes in memory order, low byte first for the wider texels; its size also sets the
    // length of the destination.
    std::vector<uint8_t> texel;
};

TEST_F(BuilderTest, GlRedByteRowsThroughBothUploadRoutes) {
    // GL decodes a signed byte c as (2c + 1) / 255, so 64 is 129/255 and 0 is 1/255, not 0. The
    // field then rounds to nearest: in code 23, with 5 bits of red at bit 11, 64 gives 15.68,
    // stored as 16 (0x8000), and 63 gives 15.44, stored as 15 (0x7800). Negative values clamp to
    // 0.
    const RedRow rows[] = {
        {31, 127, {255, 0, 0, 255}},
        {31, 64, {129, 0, 0, 255}},
        {31, 63, {127, 0, 0, 255}},
        {31, 1, {3, 0, 0, 255}},
        {31, 0, {1, 0, 0, 255}},
        {31, -1, {0, 0, 0, 255}},
        {32, -128, {0, 0, 0, 255}},
        {20, 127, {0, 0, 255, 255}},
        {50, 127, {255}},
        {54, 64, {129}},
        {50, 0, {1}},
        {50, -1, {0}},
        {53, 127, {0xFF, 0xFF}},
        {55, 64, {0x81, 0x81}},
        {53, 0, {0x01, 0x01}},
        {53, -128, {0, 0}},
        {51, 127, {255, 255}},
        {51, 0, {1, 255}},
        {90, 64, {129, 129}},
        {26, 127, {0x00, 0xFF}},
        {26, 64, {0x00, 0xF8}},
        {26, 63, {0x00, 0xF7}},
        {26, 0, {0x00, 0xF0}},
        {26, -5, {0x00, 0xF0}},
        {24, 127, {0x00, 0xFC}},
        {25, 64, {0x00, 0xC0}},
        {24, 63, {0x00, 0xBC}},
        {24, 0, {0x00, 0x80}},
        {24, -5, {0x00, 0x80}},
        {23, 127, {0x00, 0xF8}},
        {23, 64, {0x00, 0x80}},
        {23, 63, {0x00, 0x78}},
        {23, 1, {0x00, 0x00}},
        {23, -5, {0x00, 0x00}},
        // 10-bit red 1023, 518, 509, 12, 4 and 0 with alpha 3 (groups 40: red at bit 20; 42: at bit 0).
        {40, 127, {0x00, 0x00, 0xF0, 0xFF}},
        {41, 64, {0x00, 0x00, 0x60, 0xE0}},
        {40, 63, {0x00, 0x00, 0xD0, 0xDF}},
        {40, 1, {0x00, 0x00, 0xC0, 0xC0}},
        {40, 0, {0x00, 0x00, 0x40, 0xC0}},
        {40, -5, {0x00, 0x00, 0x00, 0xC0}},
        {42, 127, {0xFF, 0x03, 0x00, 0xC0}},
        {43, 64, {0x06, 0x02, 0x00, 0xC0}},
        {42, 1, {0x0C, 0x00, 0x00, 0xC0}},
        {28, -77, {255}},
    };
    for (const RedRow& row : rows)
        for (MUINT8 swap : {0, 1}) {
            // Swapping one-byte elements changes no data, but it moves the upload from the direct
            // stage to the quads, so both routes must give the same texel.
            store.swapBytes = swap;
            // No row expects 0xEE, so a byte the run leaves unwritten shows as a mismatch.
            std::vector<uint8_t> texel(row.texel.size(), 0xEE);
            PixelPipeline* p = Create(1, GL_RED, GL_BYTE, row.code, 1);
            ASSERT_NE(p, nullptr);
            int8_t v = row.value;
            p->run(&v, texel.data());
            delete p;
            EXPECT_EQ(texel, row.texel) << "code " << row.code << " value " << int(row.value) << " swap " << int(swap);
        }
}

// Float groups take the decoded value unclamped on both upload routes (the
// quad route's clamp serves fixed-point groups only), so swap-bytes, which
// sends GL_BYTE data through quads, never shows in a texel.
TEST_F(BuilderTest, GlRedByteIntoFloatGroupsKeepsTheSignOnBothRoutes) {
    struct Row {
        MUINT32 code;
        int8_t value;
        MUINT8 swap;
        std::vector<float> want;
    };
    // -128 decodes to (-256 + 1) / 255 = -1.0 exactly, and 127 to 1.0, so the results can be
    // compared without a tolerance.
    const Row rows[] = {
        {104, -128, 0, {-1.0f, 0.0f, 0.0f, 1.0f}},
        {106, 127, 0, {1.0f, 0.0f, 0.0f, 1.0f}},
        {104, -128, 1, {-1.0f, 0.0f, 0.0f, 1.0f}},
        // Intensity (I, I, I, I), luminance (L, L, L, 1), luminance-alpha
        // (L, L, L, A; A one as GL_RED has none), alpha (0, 0, 0, A).
        {110, -128, 0, {-1.0f, -1.0f, -1.0f, -1.0f}},
        {112, -128, 0, {-1.0f, -1.0f, -1.0f, 1.0f}},
        {114, -128, 0, {-1.0f, -1.0f, -1.0f, 1.0f}},
        {110, -128, 1, {-1.0f, -1.0f, -1.0f, -1.0f}},
        {108, -128, 0, {0.0f, 0.0f, 0.0f, 1.0f}},
    };
    for (const Row& row : rows) {
        store.swapBytes = row.swap;
        // 9.0 is not an expected value, so a component that was never written is noticed.
        std::vector<float> texel(row.want.size(), 9.0f);
        PixelPipeline* p = Create(1, GL_RED, GL_BYTE, row.code, 1);
        ASSERT_NE(p, nullptr);
        int8_t v = row.value;
        p->run(&v, texel.data());
        delete p;
        EXPECT_EQ(texel, row.want) << "code " << row.code << " swap " << int(row.swap);
    }
}

TEST_F(BuilderTest, GlRedByteReadbackRows) {
    // Red 1.0 gives 127, 0.5 gives 63, the decoded 64 gives 64, 0.0 gives 0;
    // modes 2 and 3 alike.
    const float decoded64 = static_cast<float>(129.0 / 255.0);
    // The inverse of the signed byte decoding, (255f - 1) / 2, gives 127, 63.25, 64 and -0.5 for
    // these reds, which are stored as 127, 63, 64 and 0.
    const float texels[4][4] = {{1.0f, 0, 0, 1}, {0.5f, 0, 0, 1}, {decoded64, 0, 0, 1}, {0.0f, 0, 0, 1}};
    for (MINT32 iMode : {2, 3}) {
        int8_t out[4] = {9, 9, 9, 9};
        PixelPipeline* p = Create(4, GL_RED, GL_BYTE, 104, iMode);
        ASSERT_NE(p, nullptr);
        // run takes the client side first and the texels second in both directions, so a readback
        // writes through its first argument. The cast is needed because the texel pointer is not
        // const.
        p->run(out, const_cast<float*>(&texels[0][0]));
        delete p;
        EXPECT_EQ(out[0], 127);
        EXPECT_EQ(out[1], 63);
        EXPECT_EQ(out[2], 64);
        EXPECT_EQ(out[3], 0);
    }
}

// Depth: every type, depth group and mode 1-4 builds; GL_BYTE 0 decodes to
// 1/255, which a 16-bit depth texel stores as 257; readback returns it.
TEST_F(BuilderTest, DepthBuildersAndTheByteZeroRow) {
    const MUINT32 codes[] = {80, 81, 73, 74, 75, 77, 79};
    // The GL type values are consecutive from GL_BYTE to GL_FLOAT, so counting up visits the seven
    // plain types.
    for (GLenum eType = GL_BYTE; eType <= GL_FLOAT; ++eType)
        for (MUINT32 c : codes)
            for (MINT32 iMode : {-1, 0, 1, 2, 3, 4, 5})
                for (MUINT8 swap : {0, 1}) {
                    store.swapBytes = swap;
                    PixelPipeline* p = Create(3, GL_DEPTH_COMPONENT, eType, c, iMode);
                    ASSERT_EQ(p != nullptr, iMode >= 1 && iMode <= 4) << eType << " " << c << " " << iMode;
                    if (iMode == 1) {
                        ASSERT_TRUE(IsPipeline<DepthUploadPipeline>(p));
                        ByteSwapStage* b = static_cast<DepthUploadPipeline*>(p)->byteOrder;
                        // A swap stage is expected for each type when swap is set, the one-byte
                        // types included.
                        ASSERT_EQ(swap != 0, !IsStage<NoByteSwap>(b));
                    }
                    if (iMode == 2 || iMode == 3) {
                        ASSERT_TRUE(IsPipeline<DepthReadbackPipeline>(p));
                    }
                    if (iMode == 4) {
                        ASSERT_TRUE(IsPipeline<DepthToQuadsPipeline>(p));
                    }
                    delete p;
                }
    // The loops above end with swap set; the worked row starts again from the plain setting.
    store.swapBytes = 0;
    const int8_t zero = 0;
    uint16_t texel = 0;
    PixelPipeline* up = Create(1, GL_DEPTH_COMPONENT, GL_BYTE, 80, 1);
    ASSERT_NE(up, nullptr);
    up->run(const_cast<int8_t*>(&zero), &texel);
    delete up;
    EXPECT_EQ(texel, 257);
    int8_t back = 9;
    // The texel written above is the input here: 257/65535 is 1/255 again, which encodes to (1 -
    // 1) / 2 = 0. back started as 9, so the 0 must have been written.
    PixelPipeline* rd = Create(1, GL_DEPTH_COMPONENT, GL_BYTE, 80, 3);
    ASSERT_NE(rd, nullptr);
    rd->run(&back, &texel);
    delete rd;
    EXPECT_EQ(back, 0);
}

// Colour indices: modes 1 and 4 into the ten groups of 8-bit fields or less;
// readbacks, wider and float groups refused. The byte -1 is the index
// 0xFFFFFFFF and takes the last entry of each map; 5 takes entry 5.
TEST_F(BuilderTest, ColourIndexBuildersAndMapRows) {
    // Runs over the whole range and not just known codes, so numbers that belong to no group must
    // be refused as well.
    for (MUINT32 c = 0; c <= 120; ++c)
        for (MINT32 iMode : {1, 2, 3, 4}) {
            PixelPipeline* p = Create(2, GL_COLOR_INDEX, GL_BYTE, c, iMode);
            const bool bGroup = c == 20 || c == 21 || c == 22 || c == 23 || c == 24 || c == 25 || c == 26 || c == 28 ||
                                c == 31 || c == 32 || c == 50 || c == 51 || c == 53 || c == 54 || c == 55 || c == 90;
            ASSERT_EQ(p != nullptr, bGroup && (iMode == 1 || iMode == 4)) << c << " " << iMode;
            if (p != nullptr) {
                // Mode 1 writes mapped texels and mode 4 maps for drawing, each with a pipeline
                // class of its own.
                ASSERT_TRUE(iMode == 1 ? IsPipeline<IndexPipeline>(p) : IsPipeline<IndexMapPipeline>(p));
            }
            delete p;
        }
    std::vector<float> ramp(8);
    // Entry 7 is exactly 1.0 and entry 5 is 5/7, so the two indices used below give different
    // texels.
    for (int i = 0; i < 8; ++i) ramp[i] = i / 7.0f;
    for (GLenum eMap : {GL_PIXEL_MAP_I_TO_R, GL_PIXEL_MAP_I_TO_G, GL_PIXEL_MAP_I_TO_B, GL_PIXEL_MAP_I_TO_A})
        mode->SetMap(eMap, 8, ramp.data());
    // GL masks an index with the map size less one: 0xFFFFFFFF & 7 is 7, the last entry, and 5 & 7
    // stays 5.
    const int8_t idx[2] = {-1, 5};
    uint8_t texels[8] = {};
    PixelPipeline* p = Create(2, GL_COLOR_INDEX, GL_BYTE, 31, 1);
    ASSERT_NE(p, nullptr);
    p->run(const_cast<int8_t*>(idx), texels);
    delete p;
    // 5/7 x 255 + 0.5 is 182.64, cut to 182. The four maps share one ramp, so the four channels of
    // a texel are equal.
    const uint8_t five = static_cast<uint8_t>(5.0 / 7.0 * 255.0 + 0.5);
    const uint8_t want[8] = {255, 255, 255, 255, five, five, five, five};
    EXPECT_EQ(0, std::memcmp(texels, want, 8));
}

// Failing the n-th allocation of a build gives null and leaves nothing, for
// the colour routes (swap set: the buffers too), depth and colour indices.
TEST_F(BuilderTest, FailingEachAllocationOfEveryFamilyLeavesNothing) {
    struct Case {
        GLenum format, type;
        MUINT32 code;
        MINT32 mode;
        MUINT8 swap;
    };
    // Each row must be a combination that the factory accepts: the loop below ends only on a
    // successful build, so a refused row would never finish.
    const Case cases[] = {
        {GL_RGB, GL_SHORT, 31, 1, 1},
        {GL_RGBA, GL_FLOAT, 104, 1, 0},
        {GL_LUMINANCE, GL_UNSIGNED_BYTE, 50, 3, 1},
        {GL_RGBA, GL_UNSIGNED_BYTE, 31, 2, 0},
        {GL_BGR, GL_INT, 23, 4, 1},
        {GL_DEPTH_COMPONENT, GL_FLOAT, 75, 1, 1},
        {GL_DEPTH_COMPONENT, GL_BYTE, 80, 3, 1},
        {GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 73, 4, 1},
        {GL_COLOR_INDEX, GL_BYTE, 31, 1, 1},
        {GL_COLOR_INDEX, GL_UNSIGNED_INT, 90, 4, 1},
    };
    for (const Case& c : cases) {
        store.swapBytes = c.swap;
        // Moves the failure one allocation further each time. A build that makes 5 allocations
        // fails for 0 to 4 and succeeds at 5, which ends the case.
        for (long fail = 0;; ++fail) {
            // Counting starts anew for each build, so that fail is a position within this build
            // alone.
            counting.made = 0;
            counting.failAt = fail;
            PixelPipeline* p = Create(5, c.format, c.type, c.code, c.mode);
            // Switched off before anything else runs, so that the checks and their messages do not
            // meet the failure.
            counting.failAt = -1;
            if (p != nullptr) {
                delete p;
                // Deleting the pipeline must also free the stages and buffers it owns.
                ASSERT_EQ(counting.live, baseline);
                // fail now equals the number of allocations the build needed, so this asks for at
                // least two.
                ASSERT_GT(fail, 1) << "a pipeline and at least one member";
                break;
            }
            // The build was cut short; what it had made up to that point must already be freed, as
            // the caller got only null.
            ASSERT_EQ(counting.live, baseline) << std::hex << c.format << " " << c.type << std::dec << " fail " << fail;
        }
    }
}

}  // namespace
