// The packed types' builders through the factory: the route matrix of the
// 264 group builders, the GL_BGRA bytes through the 8_8_8_8_REV block and the
// eight GL_RGBA builders (class, members, counts, zeroed spans and buffers,
// reverse, the mode-4 arguments), refusals, worked rows through real
// pipelines, every route against the GL 2.0 oracle, and allocation failures.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <random>
#include <vector>

#include "ClassProbe.h"
#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/Pixel/PackedStages.h"
#include "Common/ICD/GL/Pixel/PixelRequest.h"
#include "PackedOracle.h"
#include "PixelTestSupport.h"

using namespace pixeltest;

namespace {

// A draw table with nothing but the inherited inert entries. It gives the fixture's target a real
// table address, so mode 4 pipelines can be built and their target pointer compared. No test of
// PackedBuilderTest runs a mode 4 pipeline against it; the run with a table that records is in
// PackedOracleTest.
class NoDraw final : public GLInertDrawTable {};

// What the builders of one client block plug in: the unpack class, the pack
// class, the luminance-sum writer and the byte-order class the block names,
// with the buffer of that byte-order class.
struct Block {
    // The client type and format a request names. The pair, not the type alone, tells blocks
    // apart: GL_UNSIGNED_SHORT_4_4_4_4 appears once with GL_BGRA and once with GL_RGBA, each with
    // its own classes.
    GLenum type, format;
    const void* reader;
    const void* writer;
    const void* sum;
    const void* swap;
    // A function and not an offset, because the buffer is a member of the concrete byte-order
    // class and ByteSwapStage does not expose it here. It casts without a check, so it may only be
    // given a stage of this block's own swap class, which is why callers test the swap setting
    // first.
    void* (*bufferOf)(const ByteSwapStage*);
    // Bytes of one client pixel: 1, 2 or 4. It sizes the client rows of the oracle test and the
    // swap buffer that uploads are checked for, 33 pixels of 4 bytes giving 132 bytes.
    MUINT32 pixelBytes;
    MUINT32 layout;  // the driver's layout, for the oracle rows
};

// Turns four stage classes into pointers that can be compared at run time. Vptr gives the value
// for a class and VptrOf the value for a live stage, so equality in CheckRoutes means the builder
// plugged in exactly this class and not a relative with the same base.
template <class Reader, class Writer, class Sum, class Swap>
Block MakeBlock(GLenum eType, GLenum eFormat, MUINT32 uiBytes, MUINT32 uiLayout) {
    // The values are positional and must follow the member order of Block. The swap classes take a
    // second argument, here a null buffer, and the lambda captures nothing, so it converts to the
    // plain function pointer the struct holds.
    return Block{eType,
                 eFormat,
                 Vptr<Reader>(MINT32{0}),
                 Vptr<Writer>(MINT32{0}),
                 Vptr<Sum>(MINT32{0}),
                 Vptr<Swap>(MINT32{0}, static_cast<void*>(nullptr)),
                 [](const ByteSwapStage* b) { return static_cast<const Swap*>(b)->buffer; },
                 uiBytes,
                 uiLayout};
}

// The blocks by their classes' names: the seven layouts that are a group's
// texel take that group's reader and writer; 8_8_8_8_REV words swap as
// words, the same bytes as GL_UNSIGNED_BYTE only copy.
const std::vector<Block>& Blocks() {
    // Built on first use and kept for the whole run, so the returned reference stays valid. The
    // GL_UNSIGNED_BYTE entry shares reader, writer and sum class with the GL_BGRA 8_8_8_8_REV
    // entry above it and differs only in its swap class and its type. A new packed layout needs an
    // entry here to be covered by the route, refusal and oracle tests.
    static const std::vector<Block> v = {
        MakeBlock<Packed332ToQuad, QuadToPacked332, QuadToPacked332Sum, Packed332Swap>(GL_UNSIGNED_BYTE_3_3_2, GL_RGB,
                                                                                       1, kPacked332),
        MakeBlock<Packed233RevToQuad, QuadToPacked233Rev, QuadToPacked233RevSum, Packed233RevSwap>(
            GL_UNSIGNED_BYTE_2_3_3_REV, GL_RGB, 1, kPacked233Rev),
        MakeBlock<Packed565ToQuad, QuadToDest23, QuadToPacked565Sum, Packed565Swap>(GL_UNSIGNED_SHORT_5_6_5, GL_RGB, 2,
                                                                                    kPacked565),
        MakeBlock<Packed565RevToQuad, QuadToPacked565Rev, QuadToPacked565RevSum, Packed565RevSwap>(
            GL_UNSIGNED_SHORT_5_6_5_REV, GL_RGB, 2, kPacked565Rev),
        MakeBlock<Packed4444ToQuad, QuadToPacked4444, QuadToPacked4444Sum, Packed4444Swap>(GL_UNSIGNED_SHORT_4_4_4_4,
                                                                                           GL_BGRA, 2, kPacked4444),
        MakeBlock<Packed4444RevToQuad, QuadToDest26, QuadToPacked4444RevSum, Packed4444RevSwap>(
            GL_UNSIGNED_SHORT_4_4_4_4_REV, GL_BGRA, 2, kPacked4444RevL),
        MakeBlock<Packed5551ToQuad, QuadToPacked5551, QuadToPacked5551Sum, Packed5551Swap>(GL_UNSIGNED_SHORT_5_5_5_1,
                                                                                           GL_BGRA, 2, kPacked5551),
        MakeBlock<Packed1555RevToQuad, QuadToDest24, QuadToPacked1555RevSum, Packed1555RevSwap>(
            GL_UNSIGNED_SHORT_1_5_5_5_REV, GL_BGRA, 2, kPacked1555RevL),
        MakeBlock<Packed8888ToQuad, QuadToPacked8888, QuadToPacked8888Sum, Packed8888Swap>(GL_UNSIGNED_INT_8_8_8_8,
                                                                                           GL_BGRA, 4, kPacked8888),
        MakeBlock<Packed8888RevToQuad, QuadToDest20, QuadToPacked8888RevSum, Packed8888RevWordSwap>(
            GL_UNSIGNED_INT_8_8_8_8_REV, GL_BGRA, 4, kPacked8888RevL),
        MakeBlock<Packed8888RevToQuad, QuadToDest20, QuadToPacked8888RevSum, Packed8888RevSwap>(
            GL_UNSIGNED_BYTE, GL_BGRA, 4, kPacked8888RevL),
        MakeBlock<Packed1010102ToQuad, QuadToPacked1010102, QuadToPacked1010102Sum, Packed1010102Swap>(
            GL_UNSIGNED_INT_10_10_10_2, GL_BGRA, 4, kPacked1010102),
        MakeBlock<Packed2101010RevToQuad, QuadToDest40, QuadToPacked2101010RevSum, Packed2101010RevSwap>(
            GL_UNSIGNED_INT_2_10_10_10_REV, GL_BGRA, 4, kPacked2101010RevL),
        // The GL_RGBA builders.
        MakeBlock<Packed4444RgbaToQuad, QuadToPacked4444Rgba, QuadToPacked4444RgbaSum, Packed4444RgbaSwap>(
            GL_UNSIGNED_SHORT_4_4_4_4, GL_RGBA, 2, kPacked4444Rgba),
        MakeBlock<Packed4444RevRgbaToQuad, QuadToPacked4444RevRgba, QuadToPacked4444RevRgbaSum, Packed4444RevRgbaSwap>(
            GL_UNSIGNED_SHORT_4_4_4_4_REV, GL_RGBA, 2, kPacked4444RevRgba),
        MakeBlock<Packed5551RgbaToQuad, QuadToPacked5551Rgba, QuadToPacked5551RgbaSum, Packed5551RgbaSwap>(
            GL_UNSIGNED_SHORT_5_5_5_1, GL_RGBA, 2, kPacked5551Rgba),
        MakeBlock<Packed1555RevRgbaToQuad, QuadToPacked1555RevRgba, QuadToPacked1555RevRgbaSum, Packed1555RevRgbaSwap>(
            GL_UNSIGNED_SHORT_1_5_5_5_REV, GL_RGBA, 2, kPacked1555RevRgba),
        MakeBlock<Packed8888RgbaToQuad, QuadToPacked8888Rgba, QuadToPacked8888RgbaSum, Packed8888RgbaSwap>(
            GL_UNSIGNED_INT_8_8_8_8, GL_RGBA, 4, kPacked8888Rgba),
        MakeBlock<Dest31ToQuad, QuadToDest31, QuadToPacked8888RevRgbaSum, Packed8888RevRgbaSwap>(
            GL_UNSIGNED_INT_8_8_8_8_REV, GL_RGBA, 4, kPacked8888RevRgba),
        MakeBlock<Packed1010102RgbaToQuad, QuadToPacked1010102Rgba, QuadToPacked1010102RgbaSum, Packed1010102RgbaSwap>(
            GL_UNSIGNED_INT_10_10_10_2, GL_RGBA, 4, kPacked1010102Rgba),
        MakeBlock<Dest42ToQuad, QuadToDest42, QuadToPacked2101010RevRgbaSum, Packed2101010RevRgbaSwap>(
            GL_UNSIGNED_INT_2_10_10_10_REV, GL_RGBA, 4, kPacked2101010RevRgba),
    };
    return v;
}

// The texel side of the routes, indexed by the position of a group in the group table and not by a
// texel code: several codes may share one position.
struct GroupClasses {
    const void* reader[kColorGroups];
    const void* writer[kColorGroups];
};
// Filled once. ForEach hands the lambda each position as a compile-time constant, which is what
// lets G be a template argument of the stage classes as well as an array index.
const GroupClasses& Groups() {
    static const GroupClasses g = [] {
        GroupClasses o{};
        ForEach<kColorGroups>([&](auto G) {
            o.reader[G] = Vptr<DestToQuadStage<G>>(MINT32{0});
            o.writer[G] = Vptr<QuadToDestStage<G>>(MINT32{0});
        });
        return o;
    }();
    return g;
}

class PackedBuilderTest : public PixelTest {
protected:
    // Read by every Create call and never reset inside a test, so a test that sets swapBytes must
    // set it again before a build that needs the other value.
    PixelStoreHalf store;
    NoDraw table;
    // The second member is the colour sink, null here because these tests only build mode 4
    // pipelines and never run them. The oracle test makes its own target with a sink.
    PixelDrawTarget target{&table, nullptr, 3};
    // The first value is non-zero on purpose of the checks: CheckRoutes tells a copied raster
    // position (4) from an untouched one (0) by it, and the oracle test expects pixel i at x = 4 +
    // i.
    GLfloat raster[4] = {4.0f, 5.0f, 0.5f, 1.0f};

    // Builds through the public factory with the current store and transfer state. The raster
    // position and target are passed for every mode, so a pipeline that keeps them outside mode 4
    // is noticed. The request is a local and is gone once this returns; the caller owns the
    // pipeline and deletes it.
    PixelPipeline* Create(MUINT32 n, GLenum eFormat, GLenum eType, MUINT32 uiCode, MINT32 iMode) {
        PixelRequest r;
        r.initWithRange(&store, mode, raster, &target);
        return CreatePixelPipeline(&r, n, eFormat, eType, uiCode, iMode);
    }
    // Starts from a reset so that nothing of an earlier setting remains. The result of
    // IsDefaultTransfer is dropped: it is called for its effect on the mode state, so it has to
    // stay after the last write to scale and bias.
    void SetIdentity(bool bIdentity) {
        ResetTransfer();
        if (!bIdentity) {
            // Every channel changes in its own way, so exchanged channels show. Blue can pass one
            // (0.9 x 1.5 = 1.35) and alpha can fall below zero (0.1 - 0.125), which makes a
            // missing or misplaced clamp visible.
            mode->scale[0] = 0.5f;
            mode->bias[1] = 0.25f;
            mode->scale[2] = 1.5f;
            mode->bias[3] = -0.125f;
        }
        mode->IsDefaultTransfer();
    }
    // The identity, or a transfer that is not the default but leaves colours
    // as they are (a depth bias).
    void SetColourNeutral(bool bIdentity) {
        ResetTransfer();
        // Entry 4 lies behind the four colour entries that the oracle's transfer applies. The
        // state is no longer the default, so uploads take the quad route, yet the expected texels
        // are the same; one expected row can therefore serve both routes.
        if (!bIdentity) mode->bias[4] = 0.5f;
        mode->IsDefaultTransfer();
    }
    void CheckRoutes(const Block& e, MUINT32 uiGroup);
};

// Builds a pipeline for every code, swap setting, transfer state, count and mode of one block and
// group, and inspects its class and members without running it. The ASSERT macros only leave this
// function, so callers must look at HasFatalFailure before they go on.
void PackedBuilderTest::CheckRoutes(const Block& e, MUINT32 G) {
    const GroupClasses& g = Groups();
    for (MUINT32 c : kColorGroupCodes[G]) {
        // Zero marks an unused slot in a group's code list. It is no texel code, and
        // CodesWithoutAGroupGiveNull expects it to be refused.
        if (c == 0) continue;
        // Any non-zero swap-bytes value counts as set.
        for (MUINT8 swap : {0, 1, 0x80})
            for (bool identity : {true, false}) {
                store.swapBytes = swap;
                SetIdentity(identity);
                // An empty span is a valid request: it must still give a complete pipeline with
                // count 0. The inner modes -1, 0 and 5 lie just outside the valid range 1 to 4.
                for (MUINT32 n : {0u, 1u, 33u})
                    for (MINT32 iMode : {-1, 0, 1, 2, 3, 4, 5}) {
                        // Taken before the build, so that a refused mode can be shown to have
                        // allocated nothing at all, not merely to have freed what it took.
                        const long made = counting.made;
                        PixelPipeline* p = Create(n, e.format, e.type, c, iMode);
                        // A lambda, because the streamed text of an assertion is evaluated only
                        // when it fails. The many passing checks then never build the message.
                        const auto where = [&] {
                            return ::testing::Message()
                                   << std::hex << "type " << e.type << " format " << e.format << std::dec << " code "
                                   << c << " swap " << int(swap) << " identity " << identity << " count " << n
                                   << " mode " << iMode;
                        };
                        if (iMode < 1 || iMode > 4) {
                            ASSERT_EQ(p, nullptr) << where();
                            ASSERT_EQ(counting.made, made) << where();
                            continue;
                        }
                        ASSERT_NE(p, nullptr) << where();
                        const MINT32 iN = static_cast<MINT32>(n);
                        ASSERT_EQ(p->count, iN);
                        ASSERT_EQ(p->drawTarget, iMode == 4 ? &target : nullptr) << where();
                        ASSERT_EQ(p->rasterPos[0], iMode == 4 ? raster[0] : 0.0f) << where();
                        ASSERT_EQ(p->row, 0);
                        // Stays null on the direct upload route, which is not checked for a
                        // byte-order stage. The other routes set it below and share the checks at
                        // the end of the loop.
                        ByteSwapStage* b = nullptr;
                        if (iMode == 2 || iMode == 3) {
                            ASSERT_TRUE(IsPipeline<ReadbackPipeline>(p)) << where();
                            auto* q = static_cast<ReadbackPipeline*>(p);
                            ASSERT_EQ(q->reverse, 0);
                            ASSERT_EQ(q->applyTransfer, iMode == 3 ? 1 : 0);
                            // Mode 2 applies no transfer, so it can go straight from texel to
                            // client pixel under any transfer state. Mode 3 can do so only with
                            // the identity: a red scale of 0.5, for example, has to be applied to
                            // quads between reader and writer.
                            ASSERT_EQ(q->directStage != nullptr, iMode == 2 || identity) << where();
                            if (q->directStage != nullptr) {
                                // The direct route never runs the quads: none are made.
                                ASSERT_TRUE(!q->destReader && !q->clientWriter && !q->scratch) << where();
                                ASSERT_EQ(Count(q->directStage), iN);
                            } else {
                                ASSERT_EQ(VptrOf(q->destReader), g.reader[G]) << where();
                                // Modes 2 and 3 build the same pipeline: no luminance format reaches here.
                                ASSERT_EQ(VptrOf(q->clientWriter), e.writer) << where();
                                ASSERT_TRUE(Zero(q->scratch, n * sizeof(FloatQuad))) << where();
                                ASSERT_TRUE(Count(q->destReader) == iN && Count(q->clientWriter) == iN);
                            }
                            // A readback writes client memory anyway, so its swap stage can turn
                            // the bytes where they lie and has no buffer. An upload may not change
                            // the client's bytes and therefore needs one.
                            b = q->byteOrder;
                            ASSERT_TRUE(!swap || e.bufferOf(b) == nullptr) << "a readback swaps in place: " << where();
                        } else if (iMode == 1 && identity && !swap) {
                            // The direct upload needs all three conditions: mode 1, the identity
                            // and no swap. Swap-bytes alone moves the build to the quad route, for
                            // GL_UNSIGNED_BYTE as well, although its bytes then keep their order.
                            ASSERT_TRUE(IsPipeline<DirectUploadPipeline>(p)) << where();
                            auto* q = static_cast<DirectUploadPipeline*>(p);
                            ASSERT_NE(q->directStage, nullptr);
                            ASSERT_EQ(Count(q->directStage), iN);
                        } else if (iMode == 1) {
                            ASSERT_TRUE(IsPipeline<QuadUploadPipeline>(p)) << where();
                            auto* q = static_cast<QuadUploadPipeline*>(p);
                            ASSERT_EQ(VptrOf(q->clientReader), e.reader) << where();
                            ASSERT_EQ(VptrOf(q->destWriter), g.writer[G]) << where();
                            ASSERT_TRUE(Zero(q->scratch, n * sizeof(FloatQuad)));
                            // Only fixed-point groups clamp after the transfer. Float and half
                            // texels keep values outside 0 to 1, and the oracle makes the same
                            // distinction through the texel kind 'u'.
                            ASSERT_EQ(q->clampToUnit, IsFixedGroup(G) ? 1 : 0);
                            ASSERT_TRUE(Count(q->clientReader) == iN && Count(q->destWriter) == iN);
                            b = q->byteOrder;
                        } else {
                            // Mode 4 ends in colours sent to the draw target, so the pipeline has
                            // a reader and quads but no texel writer to check. The texel code only
                            // has to belong to a group.
                            ASSERT_TRUE(IsPipeline<UnpackToQuadsPipeline>(p)) << where();
                            auto* q = static_cast<UnpackToQuadsPipeline*>(p);
                            ASSERT_EQ(VptrOf(q->clientReader), e.reader) << where();
                            ASSERT_TRUE(Zero(q->scratch, n * sizeof(FloatQuad)));
                            ASSERT_EQ(Count(q->clientReader), iN);
                            b = q->byteOrder;
                        }
                        if (swap && (iMode == 1 || iMode == 4)) {
                            // The buffer pointer must be non-null even for a count of 0, where
                            // there is not a single byte to hold. Its n x pixelBytes bytes have to
                            // be zero before the first run.
                            ASSERT_NE(e.bufferOf(b), nullptr) << where();
                            ASSERT_TRUE(Zero(e.bufferOf(b), n * e.pixelBytes)) << where();
                        }
                        if (b != nullptr) {
                            // With swap-bytes clear the stage is a NoByteSwap and not a null
                            // pointer. The buffer accessor of the block must not be used on it, as
                            // its cast would be to the wrong class.
                            ASSERT_EQ(VptrOf(b), swap ? e.swap : Vptr<NoByteSwap>(MINT32{0})) << where();
                            ASSERT_EQ(b->count, iN);
                        }
                        delete p;
                    }
            }
    }
}

// Every group builder of the twelve types, the GL_BGRA bytes and the eight
// GL_RGBA builders.
TEST_F(PackedBuilderTest, EveryBuilderBuildsItsPipelineByMode) {
    // The inner loop stops at the first fatal failure, and the remaining blocks then fall through
    // it without a check, so one fault is reported once and not for every later group.
    for (const Block& e : Blocks())
        for (MUINT32 g = 0; g < kColorGroups && !HasFatalFailure(); ++g) CheckRoutes(e, g);
}

// Codes outside every group reach no builder and allocate nothing, for the
// group builders and the GL_RGBA builders alike.
TEST_F(PackedBuilderTest, CodesWithoutAGroupGiveNull) {
    for (const Block& e : Blocks())
        for (MUINT32 c : {0u, 19u, 27u, 29u, 33u, 44u, 52u, 56u, 74u, 91u, 102u, 115u, 0xFFFFFFFFu})
            for (MINT32 iMode = 1; iMode <= 4; ++iMode) {
                // The modes are all valid and the count is small, so the code is the one reason
                // for a refusal. Comparing the counter shows that the refusal comes before the
                // first allocation.
                const long made = counting.made;
                EXPECT_EQ(Create(4, e.format, e.type, c, iMode), nullptr) << std::hex << e.type << std::dec << " " << c;
                EXPECT_EQ(counting.made, made);
            }
    // A span above 2^31 - 1 pixels, and a direct call with one, are refused.
    const long made = counting.made;
    // 0x80000000 is 2^31, one more than a signed 32-bit count can hold; converted, it would become
    // negative. Code 26 is a valid group code, so the count alone is what gets refused.
    EXPECT_EQ(Create(0x80000000u, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 26, 1), nullptr);
    PixelRequest r;
    r.init(&store, mode, nullptr);
    // The fields are filled by hand to reach CreatePackedPipeline without the factory in front, so
    // this function has to check the count itself. GL_RGBA and then GL_BGRA cover both families of
    // builders.
    r.count = 0x80000000u;
    r.format = GL_RGBA;
    r.type = GL_UNSIGNED_SHORT_4_4_4_4;
    r.destFormat = 26;
    r.pipelineMode = 1;
    EXPECT_EQ(CreatePackedPipeline(&r), nullptr);
    r.format = GL_BGRA;
    EXPECT_EQ(CreatePackedPipeline(&r), nullptr);
    EXPECT_EQ(counting.made, made);
    // 2^28 pixels need 4 GiB of quads: refused before anything is allocated;
    // the direct upload holds no span and is built.
    for (MINT32 iMode : {1, 2, 3, 4}) {
        // Swap-bytes forces the upload onto the quad route. At 16 bytes a quad, 2^28 pixels come
        // to 2^32 bytes, a size that becomes 0 when cut to 32 bits. Mode 2 is refused too, though
        // its direct route holds no quads.
        store.swapBytes = 1;
        EXPECT_EQ(Create(0x10000000u, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 26, iMode), nullptr) << iMode;
        EXPECT_EQ(Create(0x10000000u, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 23, iMode), nullptr) << iMode;
    }
    EXPECT_EQ(counting.made, made);
    // With swap-bytes clear and the default transfer the same count takes the direct upload, whose
    // size does not grow with the span. The pipeline is built and deleted but not run, so no
    // client memory of that length is needed.
    store.swapBytes = 0;
    PixelPipeline* p = Create(0x10000000u, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 23, 1);
    EXPECT_TRUE(IsPipeline<DirectUploadPipeline>(p));
    delete p;
}

// ReadPixels with a luminance format handed to a packed group builder (the
// format check admits none) writes the sum: red R + G + B, alpha packed, the
// other fields left as client memory held them.
TEST_F(PackedBuilderTest, LuminanceReadPixelsPlugsTheSumWriter) {
    const void* const sum1010102 = Vptr<QuadToPacked1010102Sum>(MINT32{0});
    for (GLenum eFormat : {GL_LUMINANCE, GL_LUMINANCE_ALPHA}) {
        // The transfer is the default here, which would give a packed format the direct readback
        // in mode 3. The luminance format must override that and bring in the quads with the sum
        // writer.
        PixelPipeline* p = Create(2, eFormat, GL_UNSIGNED_INT_10_10_10_2, 31, 3);
        ASSERT_TRUE(IsPipeline<ReadbackPipeline>(p));
        EXPECT_EQ(VptrOf(static_cast<ReadbackPipeline*>(p)->clientWriter), sum1010102);
        // The sum has no direct readback: it always runs through quads.
        EXPECT_EQ(static_cast<ReadbackPipeline*>(p)->directStage, nullptr);
        delete p;
        // A texture readback writes no sum: it reads directly.
        p = Create(2, eFormat, GL_UNSIGNED_INT_10_10_10_2, 31, 2);
        ASSERT_TRUE(IsPipeline<ReadbackPipeline>(p));
        EXPECT_NE(static_cast<ReadbackPipeline*>(p)->directStage, nullptr);
        EXPECT_EQ(static_cast<ReadbackPipeline*>(p)->clientWriter, nullptr);
        delete p;
    }
    // 2_10_10_10_REV: red 20-29 takes trunc(0.75 x 1023 + 0.5) = 767, alpha 3,
    // bits 0-19 stay.
    const float texel[4] = {0.25f, 0.25f, 0.25f, 1.0f};
    // The low 20 bits hold a pattern, so a writer that stores a whole word and does not merge its
    // fields would be caught. The expected word is 0xEFFABCDE: alpha 3 and red 0x2FF on top, the
    // pattern below.
    uint32_t client = 0x000ABCDEu;
    PixelPipeline* p = Create(1, GL_LUMINANCE, GL_UNSIGNED_INT_2_10_10_10_REV, 104, 3);
    ASSERT_NE(p, nullptr);
    p->run(&client, const_cast<float*>(texel));
    delete p;
    EXPECT_EQ(client, (3u << 30) | (767u << 20) | 0x000ABCDEu);
}

// ---------------------------------------------------------------------------
// Worked rows: client bytes through an upload (mode 1) or texel bytes through
// a readback (mode 2) of the factory's pipeline.
struct Row {
    const char* what;
    GLenum type, format;
    MUINT32 code;
    MINT32 mode;
    MUINT8 swap;
    bool identity;
    // For mode 1 the input is client bytes and the result texel bytes; for mode 2 it is the other
    // way round. The length of the expected bytes also sets the size of the output, so it must be
    // one whole pixel or texel.
    std::vector<uint8_t> in;
    std::vector<uint8_t> want;
};
// The floats are copied as the host stores them, so expected results are compared bit for bit. The
// literal byte rows of the table are written in little-endian order.
std::vector<uint8_t> FloatBytes(std::initializer_list<float> v) {
    std::vector<uint8_t> out(v.size() * 4);
    std::memcpy(out.data(), v.begin(), out.size());
    return out;
}
// Value 1 of a 2-bit field, whose largest value is 3. The quotient is formed in long double and
// rounded to float once, as the exact comparison needs the nearest float.
const float kThird = static_cast<float>(1.0L / 3.0L);
// The entries are k / 15, the values a 4-bit field k unpacks to, for k from 0 to 4. The rows with
// bytes 21 43 use 1 to 4, so each channel has a different value.
const float kFifteenth[5] = {0.0f, static_cast<float>(1.0L / 15), static_cast<float>(2.0L / 15),
                             static_cast<float>(3.0L / 15), static_cast<float>(4.0L / 15)};

// Checks a handful of pixels by literal bytes, independent of the oracle, so an error shared by
// the pipelines and the oracle's formulas would still show.
TEST_F(PackedBuilderTest, WorkedRows) {
    // 0x47 in 2_3_3_REV is 01 000 111: red 7 of 7, green 0, blue 1 of 3. Into 5_6_5 red becomes 31
    // and blue trunc(31 / 3 + 0.5) = 10, which is 0xF80A, stored as 0A F8. Packing 0.5 gives
    // trunc(7 x 0.5 + 0.5) = 4 for red and green and trunc(3 x 0.5 + 0.5) = 2 for blue: 0x80 +
    // 0x20 + 4 = 0xA4.
    const Row rows[] = {
        {"2_3_3_REV 0x47 unpacks to (1, 0, 1/3, 1)",
         GL_UNSIGNED_BYTE_2_3_3_REV,
         GL_RGB,
         104,
         1,
         0,
         true,
         {0x47},
         FloatBytes({1.0f, 0.0f, kThird, 1.0f})},
        {"the same through quads",
         GL_UNSIGNED_BYTE_2_3_3_REV,
         GL_RGB,
         104,
         1,
         1,
         true,
         {0x47},
         FloatBytes({1.0f, 0.0f, kThird, 1.0f})},
        {"2_3_3_REV 0xFF",
         GL_UNSIGNED_BYTE_2_3_3_REV,
         GL_RGB,
         106,
         1,
         0,
         true,
         {0xFF},
         FloatBytes({1.0f, 1.0f, 1.0f, 1.0f})},
        {"2_3_3_REV 0.5 packs to 0xA4",
         GL_UNSIGNED_BYTE_2_3_3_REV,
         GL_RGB,
         104,
         2,
         0,
         true,
         FloatBytes({0.5f, 0.5f, 0.5f, 1.0f}),
         {0xA4}},
        {"2_3_3_REV 0x47 into group 23", GL_UNSIGNED_BYTE_2_3_3_REV, GL_RGB, 23, 1, 0, true, {0x47}, {0x0A, 0xF8}},
        {"2_3_3_REV 0x47 into group 23 through quads",
         GL_UNSIGNED_BYTE_2_3_3_REV,
         GL_RGB,
         23,
         1,
         0,
         false,
         {0x47},
         {0x0A, 0xF8}},
        {"2_3_3_REV 0x00 into group 26", GL_UNSIGNED_BYTE_2_3_3_REV, GL_RGB, 26, 1, 0, true, {0x00}, {0x00, 0xF0}},
        {"5_6_5 F8 00 swapped is red",
         GL_UNSIGNED_SHORT_5_6_5,
         GL_RGB,
         104,
         1,
         1,
         true,
         {0xF8, 0x00},
         FloatBytes({1.0f, 0.0f, 0.0f, 1.0f})},
        {"5_6_5 0.5 packs to 0x8410",
         GL_UNSIGNED_SHORT_5_6_5,
         GL_RGB,
         104,
         2,
         0,
         true,
         FloatBytes({0.5f, 0.5f, 0.5f, 1.0f}),
         {0x10, 0x84}},
        {"5_6_5 0.5 swapped",
         GL_UNSIGNED_SHORT_5_6_5,
         GL_RGB,
         104,
         2,
         1,
         true,
         FloatBytes({0.5f, 0.5f, 0.5f, 1.0f}),
         {0x84, 0x10}},
        {"5_6_5 into group 23 copies", GL_UNSIGNED_SHORT_5_6_5, GL_RGB, 23, 1, 0, true, {0x34, 0x12}, {0x34, 0x12}},
        {"8_8_8_8_REV into group 21 copies",
         GL_UNSIGNED_INT_8_8_8_8_REV,
         GL_BGRA,
         21,
         1,
         0,
         true,
         {0x10, 0x80, 0xF0, 0xFF},
         {0x10, 0x80, 0xF0, 0xFF}},
        {"8_8_8_8_REV into group 23",
         GL_UNSIGNED_INT_8_8_8_8_REV,
         GL_BGRA,
         23,
         1,
         0,
         true,
         {0x10, 0x80, 0xF0, 0xFF},
         {0x02, 0xEC}},
        {"8_8_8_8_REV into group 31",
         GL_UNSIGNED_INT_8_8_8_8_REV,
         GL_BGRA,
         31,
         1,
         0,
         true,
         {0x10, 0x80, 0xF0, 0xFF},
         {0xF0, 0x80, 0x10, 0xFF}},
        {"8_8_8_8_REV into group 28",
         GL_UNSIGNED_INT_8_8_8_8_REV,
         GL_BGRA,
         28,
         1,
         0,
         true,
         {0x10, 0x80, 0xF0, 0xFF},
         {0xFF}},
        {"GL_BGRA bytes into group 21 copy",
         GL_UNSIGNED_BYTE,
         GL_BGRA,
         21,
         1,
         0,
         true,
         {0x10, 0x80, 0xF0, 0xFF},
         {0x10, 0x80, 0xF0, 0xFF}},
        {"GL_BGRA bytes keep their order with swap set",
         GL_UNSIGNED_BYTE,
         GL_BGRA,
         21,
         1,
         1,
         true,
         {0x10, 0x80, 0xF0, 0xFF},
         {0x10, 0x80, 0xF0, 0xFF}},
        {"8_8_8_8_REV words swap with swap set",
         GL_UNSIGNED_INT_8_8_8_8_REV,
         GL_BGRA,
         21,
         1,
         1,
         true,
         {0x10, 0x80, 0xF0, 0xFF},
         {0xFF, 0xF0, 0x80, 0x10}},
        {"8_8_8_8_REV 00 00 FF 80 unpacks",
         GL_UNSIGNED_INT_8_8_8_8_REV,
         GL_BGRA,
         104,
         1,
         0,
         true,
         {0x00, 0x00, 0xFF, 0x80},
         FloatBytes({1.0f, 0.0f, 0.0f, static_cast<float>(128.0L / 255)})},
        {"8_8_8_8_REV 0.5 packs to 80 80 80 80",
         GL_UNSIGNED_INT_8_8_8_8_REV,
         GL_BGRA,
         104,
         2,
         0,
         true,
         FloatBytes({0.5f, 0.5f, 0.5f, 0.5f}),
         {0x80, 0x80, 0x80, 0x80}},
        {"8_8_8_8_REV GL_RGBA reads as group 31",
         GL_UNSIGNED_INT_8_8_8_8_REV,
         GL_RGBA,
         20,
         1,
         0,
         false,
         {0x10, 0x80, 0xF0, 0xFF},
         {0xF0, 0x80, 0x10, 0xFF}},
        {"4_4_4_4_REV GL_RGBA 21 43",
         GL_UNSIGNED_SHORT_4_4_4_4_REV,
         GL_RGBA,
         104,
         1,
         0,
         true,
         {0x21, 0x43},
         FloatBytes({kFifteenth[1], kFifteenth[2], kFifteenth[3], kFifteenth[4]})},
        {"4_4_4_4_REV GL_RGBA 21 43 swapped",
         GL_UNSIGNED_SHORT_4_4_4_4_REV,
         GL_RGBA,
         104,
         1,
         1,
         true,
         {0x21, 0x43},
         FloatBytes({kFifteenth[3], kFifteenth[4], kFifteenth[1], kFifteenth[2]})},
        {"4_4_4_4_REV GL_RGBA 21 43 into group 26",
         GL_UNSIGNED_SHORT_4_4_4_4_REV,
         GL_RGBA,
         26,
         1,
         0,
         true,
         {0x21, 0x43},
         {0x23, 0x41}},
        {"4_4_4_4 GL_RGBA into group 26",
         GL_UNSIGNED_SHORT_4_4_4_4,
         GL_RGBA,
         26,
         1,
         0,
         true,
         {0x34, 0x12},
         {0x23, 0x41}},
        {"2_10_10_10_REV alpha 0",
         GL_UNSIGNED_INT_2_10_10_10_REV,
         GL_BGRA,
         31,
         1,
         0,
         true,
         {0, 0, 0, 0x00},
         {0, 0, 0, 0}},
        {"2_10_10_10_REV alpha 1",
         GL_UNSIGNED_INT_2_10_10_10_REV,
         GL_BGRA,
         31,
         1,
         0,
         true,
         {0, 0, 0, 0x40},
         {0, 0, 0, 85}},
        {"2_10_10_10_REV alpha 2",
         GL_UNSIGNED_INT_2_10_10_10_REV,
         GL_BGRA,
         31,
         1,
         0,
         false,
         {0, 0, 0, 0x80},
         {0, 0, 0, 170}},
        {"2_10_10_10_REV alpha 3",
         GL_UNSIGNED_INT_2_10_10_10_REV,
         GL_RGBA,
         31,
         1,
         0,
         true,
         {0, 0, 0, 0xC0},
         {0, 0, 0, 255}},
        // Red field 512 into 8, 5 and 16 bits.
        {"red 512 into group 50", GL_UNSIGNED_INT_2_10_10_10_REV, GL_BGRA, 50, 1, 0, true, {0, 0, 0x00, 0x20}, {128}},
        {"red 512 into group 23",
         GL_UNSIGNED_INT_2_10_10_10_REV,
         GL_BGRA,
         23,
         1,
         0,
         true,
         {0, 0, 0x00, 0x20},
         {0x00, 0x80}},
        {"red 512 into group 53",
         GL_UNSIGNED_INT_2_10_10_10_REV,
         GL_BGRA,
         53,
         1,
         0,
         true,
         {0, 0, 0x00, 0x20},
         {0x20, 0x80}},
        {"group 42 exchanges red and blue",
         GL_UNSIGNED_INT_2_10_10_10_REV,
         GL_BGRA,
         42,
         1,
         0,
         true,
         {0x00, 0x00, 0xF0, 0xFF},
         {0xFF, 0x03, 0x00, 0xC0}},
        {"10_10_10_2 GL_BGRA red 1023 into group 40",
         GL_UNSIGNED_INT_10_10_10_2,
         GL_BGRA,
         40,
         1,
         0,
         true,
         {0xFC, 0x0F, 0x00, 0x00},
         {0x00, 0x00, 0xF0, 0x3F}},
        {"10_10_10_2 GL_RGBA red 1023 into group 42",
         GL_UNSIGNED_INT_10_10_10_2,
         GL_RGBA,
         42,
         1,
         1,
         true,
         {0xFF, 0xC0, 0x00, 0x00},
         {0xFF, 0x03, 0x00, 0x00}},
    };
    // Swap and transfer are set for every row, since both persist from the row before. In the rows
    // for red field 512 the same value becomes 128 in 8 bits, 16 in 5 bits (0x8000 in place) and
    // 32800 in 16 bits (0x8020), each by trunc(512 / 1023 x max + 0.5).
    for (const Row& row : rows) {
        store.swapBytes = row.swap;
        SetColourNeutral(row.identity);
        std::vector<uint8_t> in = row.in;
        // The filler 0xEE differs from the zeros many rows expect, so a byte the pipeline fails to
        // write is not mistaken for a result.
        std::vector<uint8_t> out(row.want.size(), 0xEE);
        const MUINT32 n = 1;
        PixelPipeline* p = Create(n, row.format, row.type, row.code, row.mode);
        ASSERT_NE(p, nullptr) << row.what;
        // The client pointer is the first argument of run in both directions. An upload reads it
        // and a readback writes it, so the two buffers change places with the mode.
        if (row.mode == 1)
            p->run(in.data(), out.data());
        else
            p->run(out.data(), in.data());
        delete p;
        EXPECT_EQ(out, row.want) << row.what;
        // Uploads leave client memory as it was.
        EXPECT_EQ(in, row.in) << row.what;
    }
}

// GL_UNSIGNED_BYTE and 8_8_8_8_REV GL_BGRA requests build the same classes
// and bytes, but for the byte order of swapped 8_8_8_8_REV words.
TEST_F(PackedBuilderTest, BgraBytesAndReversedWordsShareTheBlock) {
    std::vector<uint8_t> client(64 * 4);
    // A fixed seed gives the same 64 pixels on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (uint8_t& b : client) b = static_cast<uint8_t>(rng());
    for (MUINT32 g = 0; g < kColorGroups; ++g)
        for (bool identity : {true, false}) {
            SetColourNeutral(identity);
            // The end of each pass sets swap-bytes to 1, so it has to be cleared before the next
            // pair is compared.
            store.swapBytes = 0;
            const MUINT32 c = kColorGroupCodes[g][0];
            // 16 bytes a texel is enough for the largest format, four floats. Smaller texels leave
            // a zero tail in both buffers, which compares equal.
            std::vector<uint8_t> a(64 * 16, 0), b(64 * 16, 0);
            PixelPipeline* p = Create(64, GL_BGRA, GL_UNSIGNED_BYTE, c, 1);
            PixelPipeline* q = Create(64, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, c, 1);
            ASSERT_TRUE(p != nullptr && q != nullptr);
            ASSERT_EQ(VptrOf(p), VptrOf(q));
            p->run(client.data(), a.data());
            q->run(client.data(), b.data());
            delete p;
            delete q;
            ASSERT_EQ(a, b) << "code " << c;
            // GL_UNSIGNED_BYTE ignores swap-bytes: the quad route writes the same texels.
            store.swapBytes = 1;
            std::vector<uint8_t> s(64 * 16, 0);
            p = Create(64, GL_BGRA, GL_UNSIGNED_BYTE, c, 1);
            p->run(client.data(), s.data());
            delete p;
            // Under the identity the first upload took the direct route, while swap-bytes sends
            // this one through quads. The comparison thus covers two things: that bytes are not
            // reordered and that both routes give the same texels.
            if (identity) {
                ASSERT_EQ(s, a) << "code " << c;
            }
        }
}

// ---------------------------------------------------------------------------
// Every block, group, mode, swap-bytes setting and transfer state against the
// GL 2.0 oracle: uploads, texture readbacks (mode 2, no transfer), ReadPixels
// (mode 3) with forward and reversed rows, and mode 4's colours.

// The oracle's texel of an RGBA value, by the texel tables.
std::array<uint8_t, 16> OracleTexel(const gl2::Texel& t, const float rgba[4]) {
    // Sixteen bytes hold the largest texel. They start at zero so that bits no field covers have a
    // defined value; the caller compares just the first t.bytes.
    std::array<uint8_t, 16> out{};
    // Float and half texels are four elements, red to alpha: an element the
    // base format has no channel for holds its constant of the base format's
    // expansion, colour zero and alpha one.
    if (t.kind == 'f') {
        // Offset 12 is the fourth float and, below, offset 6 the fourth half, where 0x3C00 is 1.0.
        // The constant goes in before the field loop, so a format that does store alpha overwrites
        // it.
        const float one = 1.0f;
        std::memcpy(&out[12], &one, 4);
    } else if (t.kind == 'h') {
        const uint16_t one = 0x3C00;
        std::memcpy(&out[6], &one, 2);
    }
    uint64_t word = 0;
    for (int k = 0; k < t.count; ++k) {
        // The shift of a field has two meanings: a bit position for kind 'u', and an element index
        // for float and half texels, where it is multiplied by the element size.
        const gl2::Field& f = t.fields[k];
        const int comp = f.comp == 'R' ? 0 : f.comp == 'G' ? 1 : f.comp == 'B' ? 2 : 3;
        const float v = rgba[comp];
        if (t.kind == 'u') {
            const long double m = std::ldexp(1.0L, f.bits) - 1;
            // Clamp, scale by 2^bits - 1, add a half and take the floor: 0.5 in 5 bits gives
            // floor(15.5 + 0.5) = 16. The clamp keeps the result within the field, so it cannot
            // spill into a neighbour when shifted in.
            word |= static_cast<uint64_t>(std::floor(m * std::fmin(1.0f, std::fmax(0.0f, v)) + 0.5L)) << f.shift;
        } else if (t.kind == 'f') {
            std::memcpy(&out[4 * f.shift], &v, 4);
        } else {
            const uint16_t h = OracleHalf(v);
            std::memcpy(&out[2 * f.shift], &h, 2);
        }
    }
    // Takes the low bytes of the word, which are its first bytes on a little-endian host.
    if (t.kind == 'u') std::memcpy(out.data(), &word, t.bytes);
    return out;
}
// The oracle's RGBA of a texel.
void OracleTexelRgba(const gl2::Texel& t, const uint8_t* p, float rgba[4]) {
    float field[4] = {0, 0, 0, 0};
    uint64_t word = 0;
    // Copies nothing for float and half texels, which are read element by element below and can be
    // larger than the 8-byte word.
    std::memcpy(&word, p, t.kind == 'u' ? t.bytes : 0);
    for (int k = 0; k < t.count; ++k) {
        const gl2::Field& f = t.fields[k];
        if (t.kind == 'u') {
            const uint64_t c = (word >> f.shift) & ((uint64_t{1} << f.bits) - 1);
            field[k] = static_cast<float>(static_cast<long double>(c) / (std::ldexp(1.0L, f.bits) - 1));
        } else if (t.kind == 'f') {
            std::memcpy(&field[k], p + 4 * f.shift, 4);
        } else {
            uint16_t h;
            std::memcpy(&h, p + 2 * f.shift, 2);
            field[k] = static_cast<float>(gl2::HalfValue(h));
        }
    }
    for (int c = 0; c < 4; ++c) {
        // Each channel names its source: 'z' is zero, 'o' is one, and a digit is the index into
        // the texel's own field list, not a channel number. A format without alpha thus reads
        // alpha as one.
        const char r = t.reads[c];
        rgba[c] = r == 'z' ? 0.0f : r == 'o' ? 1.0f : field[r - '0'];
    }
}

// Scale first, then bias, then the clamp if asked for: blue 0.9 under scale 1.5 is 1.35, kept for
// a float texel and cut to 1 with the clamp. The sum is formed in float, as float texels are
// compared bit for bit.
void OracleTransfer(const PixelModeState& m, float rgba[4], bool bClamp) {
    for (int c = 0; c < 4; ++c) {
        const float v = rgba[c] * m.scale[c] + m.bias[c];
        rgba[c] = bClamp ? std::fmin(1.0f, std::fmax(0.0f, v)) : v;
    }
}

uint32_t Swapped(uint32_t p, MUINT32 uiBytes) {
    // The cast drops the bits that the left shift moves above the low 16: 0x1234 gives 0x123412
    // before it and 0x3412 after. One-byte pixels have nothing to exchange and are returned
    // unchanged.
    if (uiBytes == 2) return static_cast<uint16_t>((p >> 8) | (p << 8));
    if (uiBytes == 4) return __builtin_bswap32(p);
    return p;
}

// A colour sink that records what mode 4 emits.
class RecordingSink final : public GLInertDrawTable, public PixelColorSink {
public:
    // Vertices arrive through a member-pointer entry of the table and colours through the virtual
    // Color4f, so the constructor has to plug in the first by hand. The cast to a base-class
    // member pointer holds only as long as the table called is really a RecordingSink.
    RecordingSink() {
        entries.Vertex4f =
            static_cast<void (GLDrawTable::*)(GLfloat, GLfloat, GLfloat, GLfloat)>(&RecordingSink::OnVertex);
    }
    void OnVertex(GLfloat x, GLfloat, GLfloat, GLfloat) { xs.push_back(x); }
    void Color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) override { colors.push_back({r, g, b, a}); }
    // Entry i of the colours and entry i of the x positions belong to the same pixel, which holds
    // when the pipeline emits exactly one of each per pixel. The test checks both lengths before
    // it indexes them.
    std::vector<std::array<float, 4>> colors;
    std::vector<float> xs;
};

// The sanitizer build, there for memory faults, takes fewer samples.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kStep16 = 211, kRandom32 = 128;
#else
// Step 29 takes 2260 of the 65536 words (211 takes 311), and the last word is added separately. A
// 4-byte block runs 1024 patterned words, kRandom32 random ones and the two extremes, 2050 pixels
// here.
constexpr uint32_t kStep16 = 29, kRandom32 = 1024;
#endif

class PackedOracleTest : public PackedBuilderTest {
protected:
    void Check(const Block& e);
};

// Uploads a row of chosen pixels into each group, compares the texels with the oracle, then feeds
// those same texels to the readbacks. The readback's expectation starts from the stored texel and
// not from the original pixel, so precision lost on the way in does not count as an error.
void PackedOracleTest::Check(const Block& e) {
    // The oracle works on packed words, so GL_BGRA bytes are described to it as 8_8_8_8_REV words,
    // which have the same bytes in little-endian memory.
    const PackedVariant v{e.type == GL_UNSIGNED_BYTE ? static_cast<GLenum>(GL_UNSIGNED_INT_8_8_8_8_REV) : e.type,
                          e.format};
    const MUINT32 B = e.pixelBytes;
    // Client pixels: every byte; every 29th 16-bit word (every value of each
    // field, with varied others; every 211th under the sanitizers) and the last; 32-bit words with every value of
    // each 8- or 10-bit field, and random words.
    std::vector<uint32_t> pixels;
    if (B == 1) {
        for (uint32_t p = 0; p < 256; ++p) pixels.push_back(p);
    } else if (B == 2) {
        for (uint32_t p = 0; p < 65536; p += kStep16) pixels.push_back(p);
        pixels.push_back(0xFFFF);
    } else {
        std::mt19937 rng(e.type + e.format);
        // k sits in three adjacent 10-bit places while the top two bits are random, so k = 0 to
        // 1023 runs through all values of those places in few pixels.
        for (uint32_t k = 0; k < 1024; ++k) pixels.push_back((rng() & 0xC0000000u) | k | (k << 10) | (k << 20));
        for (uint32_t k = 0; k < kRandom32; ++k) pixels.push_back(rng());
        pixels.push_back(0);
        pixels.push_back(0xFFFFFFFFu);
    }
    const MINT32 n = static_cast<MINT32>(pixels.size());
    for (MUINT8 swap : {0, 1})
        for (bool identity : {true, false}) {
            store.swapBytes = swap;
            SetIdentity(identity);
            // Client bytes as stored: swapped words when swap-bytes is set (but
            // GL_UNSIGNED_BYTE components have no byte order).
            const bool bSwapsWords = swap && e.type != GL_UNSIGNED_BYTE;
            std::vector<uint8_t> client(n * B);
            for (MINT32 i = 0; i < n; ++i) {
                // The client row holds the swapped word when swap-bytes applies. The pipeline
                // swaps it back, so the oracle always unpacks pixels[i] itself, whatever the
                // setting.
                const uint32_t w = bSwapsWords ? Swapped(pixels[i], B) : pixels[i];
                std::memcpy(&client[i * B], &w, B);
            }
            for (MUINT32 G = 0; G < kColorGroups; ++G) {
                // The oracle's texel table has to be in the same order as the group table, since
                // one index is used for both; the code for the request is taken from the oracle's
                // entry.
                const gl2::Texel& t = gl2::kTexels[G];
                const MUINT32 code = t.code;
                const auto where = [&] {
                    return ::testing::Message()
                           << std::hex << "type " << e.type << " format " << e.format << std::dec << " code " << code
                           << " swap " << int(swap) << " identity " << identity;
                };
                // Upload.
                std::vector<uint8_t> texels(n * t.bytes, 0xEE);
                PixelPipeline* up = Create(n, e.format, e.type, code, 1);
                ASSERT_NE(up, nullptr);
                const std::vector<uint8_t> before = client;
                up->run(client.data(), texels.data());
                delete up;
                ASSERT_EQ(client, before) << "client memory is never written: " << where();
                for (MINT32 i = 0; i < n; ++i) {
                    OracleRgba c = OracleUnpack(v, pixels[i]);
                    // An upload clamps for fixed-point texels alone. The comparison below is a
                    // memcmp without tolerance, so even the sign of a float zero matters.
                    OracleTransfer(*mode, c.c, t.kind == 'u');
                    const std::array<uint8_t, 16> want = OracleTexel(t, c.c);
                    ASSERT_EQ(0, std::memcmp(&texels[i * t.bytes], want.data(), t.bytes))
                        << where() << " pixel " << std::hex << pixels[i];
                }
                // Readback of those texels, modes 2 and 3, forward and reversed.
                for (MINT32 iMode : {2, 3})
                    for (MUINT8 reverse : {0, 1}) {
                        PixelPipeline* rd = Create(n, e.format, e.type, code, iMode);
                        ASSERT_NE(rd, nullptr);
                        // The builder leaves the flag at 0, so the direction is set after the
                        // build and before the run.
                        rd->setReverse(reverse);
                        std::vector<uint8_t> out(n * B, 0xEE);
                        rd->run(out.data(), texels.data());
                        delete rd;
                        for (MINT32 i = 0; i < n; ++i) {
                            float c[4];
                            OracleTexelRgba(t, &texels[i * t.bytes], c);
                            // ReadPixels applies the transfer and clamps, for float texels too. A
                            // texture readback skips the transfer, but a packed field still cannot
                            // hold values outside 0 to 1, so the clamp remains.
                            if (iMode == 3)
                                OracleTransfer(*mode, c, true);
                            else
                                for (float& x : c) x = std::fmin(1.0f, std::fmax(0.0f, x));
                            uint32_t w = OraclePack(v, c);
                            if (bSwapsWords) w = Swapped(w, B);
                            uint32_t got = 0;
                            // Reversed, the first texel lands in the last client pixel: with 256
                            // pixels texel 0 goes to 255 and texel 255 to 0. The bytes within a
                            // pixel keep their order.
                            const MINT32 at = reverse ? n - 1 - i : i;
                            std::memcpy(&got, &out[at * B], B);
                            ASSERT_EQ(got, w)
                                << where() << " mode " << iMode << " reverse " << int(reverse) << " texel " << i;
                        }
                    }
            }
            // Mode 4: the transferred, clamped colours of every pixel in order.
            RecordingSink sink;
            // The one sink object serves as draw table and as colour sink, so both streams end in
            // the same record. It is new for every setting, which keeps colours of an earlier run
            // out of the counts.
            PixelDrawTarget draw{&sink, &sink, 0};
            PixelRequest r;
            r.initWithRange(&store, mode, raster, &draw);
            PixelPipeline* p = CreatePixelPipeline(&r, n, e.format, e.type, 31, 4);
            ASSERT_NE(p, nullptr);
            // Mode 4 has no texel memory, so the second pointer is null. The client row is read
            // and its colours go to the sink.
            p->run(client.data(), nullptr);
            delete p;
            ASSERT_EQ(sink.colors.size(), static_cast<size_t>(n));
            ASSERT_EQ(sink.xs.size(), static_cast<size_t>(n));
            for (MINT32 i = 0; i < n; ++i) {
                ASSERT_EQ(sink.xs[i], raster[0] + static_cast<float>(i));
                OracleRgba c = OracleUnpack(v, pixels[i]);
                OracleTransfer(*mode, c.c, true);
                for (int k = 0; k < 4; ++k) ASSERT_EQ(sink.colors[i][k], c.c[k]) << "mode 4 pixel " << i;
            }
        }
}

TEST_F(PackedOracleTest, EveryRouteEqualsGl2) {
    for (const Block& e : Blocks()) {
        Check(e);
        if (HasFatalFailure()) return;
    }
}

// ---------------------------------------------------------------------------
// Failing each allocation of a build in turn gives null and leaves nothing,
// for every route of a group builder and of a GL_RGBA builder.
TEST_F(PackedBuilderTest, FailingEachAllocationLeavesNothing) {
    // One build request with the store and transfer state that select its route. The table mixes
    // direct and quad uploads, readbacks and mode 4, whose numbers of allocations differ.
    struct Case {
        GLenum format, type;
        MUINT32 code;
        MINT32 mode;
        MUINT8 swap;
        bool identity;
    };
    const Case cases[] = {
        {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 23, 1, 0, true},
        {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 23, 1, 1, true},
        {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 31, 2, 1, true},
        {GL_BGRA, GL_UNSIGNED_BYTE, 21, 4, 1, true},
        {GL_BGRA, GL_UNSIGNED_INT_10_10_10_2, 103, 1, 0, false},
        {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 26, 1, 0, true},
        {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 26, 1, 1, true},
        {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 24, 3, 1, true},
        {GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 113, 4, 1, true},
        {GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, 104, 1, 0, false},
    };
    for (const Case& c : cases) {
        store.swapBytes = c.swap;
        SetIdentity(c.identity);
        // No upper bound is needed: once fail reaches the number of allocations a build makes,
        // nothing fails and the build succeeds. With two allocations, fail 0 and 1 give null and
        // fail 2 leaves the loop.
        for (long fail = 0;; ++fail) {
            // The count restarts for every attempt, since failAt is compared with the number of
            // the allocation within this build, counted from 0.
            counting.made = 0;
            counting.failAt = fail;
            PixelPipeline* p = Create(5, c.format, c.type, c.code, c.mode);
            // Switched off right after the build, before any other allocation, such as one in an
            // assertion message, could be made to fail.
            counting.failAt = -1;
            if (p != nullptr) {
                const long frees = counting.frees;
                delete p;
                ASSERT_EQ(counting.live, baseline);
                // The first success at index fail means that allocations 0 to fail - 1 were all
                // this build made, so deleting the pipeline must free exactly that many blocks.
                ASSERT_EQ(counting.frees - frees, fail) << "every block made is freed once";
                ASSERT_GE(fail, 2) << "a pipeline and at least one member";
                break;
            }
            // Reached only when the build gave null: whatever was allocated before the failing
            // request must have been released by the builder, as the caller has no pointer to
            // release it with.
            ASSERT_EQ(counting.live, baseline) << std::hex << c.format << " " << c.type << std::dec << " fail " << fail;
        }
    }
}

}  // namespace
