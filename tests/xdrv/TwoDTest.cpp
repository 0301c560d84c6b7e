// The X side's render-core device, its resources and the board's 2D back
// end on the simulated board: what the engine leaves in board memory is
// read back.
// The render core's headers go before the X server's, whose macros clash with them.
#include "Linux/lib/libqarn/LinuxDevice.h"
// The board model's 2D engine (its tiled addresses) uses a name the server's macros take.
#include "testbed/board/Sim2dEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Linux/lib/libqarn/Qarn.h"
#include "Linux/lib/libqarn/Qarn2D.h"
#include "Linux/lib/libqarn/QarnCmdBuf.h"
#include "Linux/lib/services/LinuxServices.h"
#include "WDDM/Context/RsContext.h"
#include "WDDM/Resources/RsBuffer.h"
#include "testbed/xboard/XdrvRig.h"
#include "testbed/board/SimEngine.h"

namespace {

using xt::Rig;

// A screen up on the board, with surfaces of the 2D back end.
struct TwoD : Rig {
    explicit TwoD(const tb::SimXBoardOptions& o = tb::SimXBoardOptions()) : Rig(o) {
        ok = Up() && Ctx() != nullptr && Dev() != nullptr;
        if (!ok)
            for (const auto& m : tb::XLogMessages())
                if (m.type == X_ERROR || m.type == X_WARNING) std::fprintf(stderr, "X log: %s", m.text.c_str());
    }
    ~TwoD() {
        for (LinuxTexture* t : made) QARNReleaseSurface(t);
    }
    Qarn2DContext* Ctx() { return Board()->m_po2D; }
    LinuxDevice* Dev() { return Ctx()->poDevice; }

    // A back-end surface of w x h at 32 bits per pixel, cleared through the CPU.
    LinuxTexture* Surface(MUINT32 w, MUINT32 h, MUINT32 bpp = 32, MUINT32 clear = 0) {
        QarnSurfaceRequest rq = {w, h, bpp, QARN_USAGE_DESKTOP, nullptr, 0, 0, 0};  // linear
        if (QARNAllocSurface(Board(), &rq) != QARN_OK) return nullptr;
        made.push_back(rq.poSurface);
        for (MUINT32 y = 0; y < h; ++y)
            for (MUINT32 x = 0; x < w; ++x) Set(rq.poSurface, x, y, clear);
        return rq.poSurface;
    }
    // A pixel in board memory, as the engine reaches it.
    std::uint8_t* At(LinuxTexture* t, MUINT32 x, MUINT32 y) {
        return board.Memory(t->GetAddress() + y * t->GetPitchBytes() + x * t->GetBitsPerPixel() / 8);
    }
    MUINT32 Pixel(LinuxTexture* t, MUINT32 x, MUINT32 y) {
        MUINT32 v = 0;
        std::memcpy(&v, At(t, x, y), t->GetBitsPerPixel() / 8);
        return v;
    }
    void Set(LinuxTexture* t, MUINT32 x, MUINT32 y, MUINT32 v) {
        std::memcpy(At(t, x, y), &v, t->GetBitsPerPixel() / 8);
    }
    // Submits and waits until the engine has passed the submission.
    void Finish() { Qarn2DWaitIdle(Board()); }

    bool ok = false;
    std::vector<LinuxTexture*> made;
};

// ---------------------------------------------------------------------------
// The device and its resources

TEST(LinuxDevice, CreateTableRows) {
    TwoD r;
    ASSERT_TRUE(r.ok);
    LinuxDevice* d = r.Dev();
    EXPECT_EQ(d->CreateTexture(16, 16, 1, 1, 12, 6), nullptr) << "pool 6 refused";
    RsTexture* t5 = d->CreateTexture(16, 16, 1, 1, 12, 5);
    ASSERT_NE(t5, nullptr);
    EXPECT_EQ(t5->GetSubresourceSurface(0)->Pool(), 3u) << "pool 5 becomes 3";
    LinuxDevice::DestroyResource(t5);
    LinuxTexture* empty = d->CreateTextureEx(0, 16, 1, 1, 12, 3, kPlaceDefault, 0, nullptr);
    ASSERT_NE(empty, nullptr) << "a first level without pixels is answered without storage";
    EXPECT_EQ(empty->SubresourceCount(), 0u);
    LinuxDevice::DestroyResource(empty);

    RsStreamBuffer* s = d->CreateStreamBuffer(1, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetCapacity(), 8192u * 16) << "8192 x 1 elements of 16 bytes";
    LinuxDevice::DestroyResource(s);
    RsObject* v6 = d->CreateVec4Store(100, 6);
    ASSERT_NE(v6, nullptr);
    EXPECT_EQ(static_cast<LinuxSpace3Resource*>(v6)->GetSize(), 100u) << "Init records the byte size";
    LinuxDevice::DestroyResource(v6);
    RsObject* v3 = d->CreateVec4Store(200000, 3);
    ASSERT_NE(v3, nullptr);
    EXPECT_EQ(static_cast<RsStreamBuffer*>(v3)->GetCapacity(), 2u * 8192 * 16);
    LinuxDevice::DestroyResource(v3);

    EXPECT_EQ(d->CreateSpace4Resource(0, 3), nullptr);
    EXPECT_EQ(d->CreateSpace5Resource(0, 5), nullptr);
    RsSpace6Resource* sp = d->CreateSpace6Resource(0, 6);
    ASSERT_NE(sp, nullptr);
    LinuxDevice::DestroyResource(sp);
    EXPECT_EQ(d->CreateDwordBuffer(64, 5), nullptr);
    EXPECT_EQ(d->CreateRawBuffer(64, 6), nullptr);
    EXPECT_EQ(d->CreateZBuffer(16, 16, 0, 12, 3), nullptr) << "no depth buffers on the X side";
    EXPECT_EQ(d->CreateFragPtrsBuffer(64, 3), nullptr);
    EXPECT_EQ(d->GetReservedValue(), 0u);
    EXPECT_FALSE(d->IsGLSide());
    EXPECT_NE(d->GetDeviceValue(), nullptr) << "the device's object link list";
}

TEST(LinuxDevice, TextureLogarithmsAndCubeLevels) {
    TwoD r;
    ASSERT_TRUE(r.ok);
    struct Row {
        MUINT32 w, h, log[3];
    } rows[] = {{1, 1, {0, 0, 0}}, {1024, 768, {10, 9, 0}}, {5, 17, {2, 4, 0}}};
    for (const Row& row : rows) {
        LinuxTexture* t = r.Dev()->CreateTextureEx(row.w, row.h, 1, 1, 12, 3, kPlaceDefault, 0, nullptr);
        ASSERT_NE(t, nullptr) << row.w << "x" << row.h;
        EXPECT_EQ(t->Log2()[0], row.log[0]);
        EXPECT_EQ(t->Log2()[1], row.log[1]);
        EXPECT_EQ(t->Log2()[2], row.log[2]);
        EXPECT_EQ(t->GetLevelSurface(1), nullptr) << "one level";
        LinuxDevice::DestroyResource(t);
    }
}

// The view the render context binds answers its texture's levels: the
// samplers bound the level of detail by them (a stream buffer has none).
TEST(LinuxDevice, TheBoundViewAnswersTheLevelsOfItsTexture) {
    TwoD r;
    ASSERT_TRUE(r.ok);
    for (MUINT32 levels : {1u, 3u}) {
        LinuxTexture* t = r.Dev()->CreateTextureEx(16, 16, 1, levels, 12, 3, kPlaceDefault, 0, nullptr);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->View()->GetLevelCount(), levels);
        LinuxDevice::DestroyResource(t);
    }
    LinuxStreamBuffer* s = static_cast<LinuxStreamBuffer*>(r.Dev()->CreateStreamBuffer(64, 3));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->View()->GetLevelCount(), 0u);
    LinuxDevice::DestroyResource(s);
}

// A listener that counts what it is told.
class Recorder : public LinuxStateListener {
public:
    explicit Recorder(std::vector<MUINT32>* kinds) : kinds_(kinds) {}
    MBOOL IsEnabled() override { return MTRUE; }
    void Notify(MUINT32 kind, MUINT32, MUINT32) override { kinds_->push_back(kind); }

private:
    std::vector<MUINT32>* kinds_;
};

TEST(LinuxDevice, SettersNotifyOnlyWhereTheyReachTheContext) {
    TwoD r;
    ASSERT_TRUE(r.ok);
    LinuxDevice* d = r.Dev();
    std::vector<MUINT32> kinds;
    Recorder* rec = MNew<Recorder>(&kinds);
    ASSERT_TRUE(d->Listeners()->Add(rec));
    d->SetRenderState(27, 1);
    EXPECT_TRUE(kinds.empty()) << "the X side's list is inactive";
    d->Listeners()->SetActive(MTRUE);
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_TRUE(d->SetTransform(288, m)) << "out-of-range transforms report success";
    EXPECT_TRUE(d->SetRenderState(300, 1)) << "state 300 reaches the context";
    EXPECT_TRUE(kinds.empty()) << "neither notifies";
    LinuxStreamBuffer* vb = static_cast<LinuxStreamBuffer*>(d->CreateStreamBuffer(4096, 3));
    ASSERT_NE(vb, nullptr);
    EXPECT_FALSE(d->SetStreamSource(16, vb, 32));
    EXPECT_EQ(d->Stream(0), nullptr);
    EXPECT_FALSE(d->SetViewport(0, 0, 0, 10));
    EXPECT_FALSE(d->SetTexture(28, nullptr));
    EXPECT_FALSE(d->SetSamplerState(0, 35, 1));
    EXPECT_FALSE(d->SetRenderTarget(nullptr, 4));
    EXPECT_TRUE(kinds.empty());
    EXPECT_TRUE(d->SetTransform(2, m));
    EXPECT_TRUE(d->SetStreamSource(0, vb, 32));
    EXPECT_EQ(d->Stream(0), vb);
    EXPECT_TRUE(d->SetViewport(0, 0, 64, 64));
    const MINT32 box[6] = {1, 2, 0, 11, 22, 1};
    EXPECT_TRUE(d->SetScissorBox(box));
    EXPECT_TRUE(d->SetSamplerState(258, 13, 1));
    EXPECT_EQ(kinds, (std::vector<MUINT32>{kListenTransform, kListenStream, kListenViewport, kListenScissor,
                                           kListenVertexSampler}));
    d->Listeners()->Remove(rec);
    delete rec;
    LinuxDevice::DestroyResource(vb);
}

TEST(LinuxDevice, BlitProgramWordsLiveInVideoMemory) {
    TwoD r;
    ASSERT_TRUE(r.ok);
    LinuxDevice* d = r.Dev();
    const SurfaceAddress a = d->Program(0).State().g4.oProgramSurface;
    ASSERT_TRUE(a.IsSet());
    ASSERT_EQ(a.Kind(), static_cast<MUINT32>(kSurfAddrResource));
    const std::uint8_t* words = r.board.Memory(a.Record()->m_uiBaseAddress + a.Field());
    EXPECT_EQ(std::memcmp(words, d->Program(0).ProgramWords(), LinuxDevice::kConstantBlockBytes), 0);
    // Teardown puts the words back inline.
    BuiltinProgram& p = d->Program(0);
    EXPECT_TRUE(d->Shutdown());
    EXPECT_FALSE(p.State().g4.oProgramSurface.IsSet());
}

// ---------------------------------------------------------------------------
// Solid fills and copies

TEST(TwoD, SolidFillReachesBoardMemory) {
    TwoD r;
    ASSERT_TRUE(r.ok);
    LinuxTexture* t = r.Surface(64, 32, 32, 0x01010101u);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(QARN2DPrepareSolid(r.Board(), t, 12, 0xFFFFFFFFu, 0xFF336699u));
    Qarn2DSolid(r.Board(), 4, 4, 20, 12);
    Qarn2DSolid(r.Board(), 30, 0, 31, 32);
    Qarn2DSolid(r.Board(), 50, 5, 50, 9);  // empty
    EXPECT_EQ(r.Ctx()->uiSolidCount, 2u);
    EXPECT_TRUE(Qarn2DDoneSolid(r.Board()));
    r.Finish();
    EXPECT_EQ(r.Pixel(t, 4, 4), 0xFF336699u);
    EXPECT_EQ(r.Pixel(t, 19, 11), 0xFF336699u);
    EXPECT_EQ(r.Pixel(t, 20, 11), 0x01010101u) << "right edge exclusive";
    EXPECT_EQ(r.Pixel(t, 19, 12), 0x01010101u) << "bottom edge exclusive";
    EXPECT_EQ(r.Pixel(t, 30, 31), 0xFF336699u);
    EXPECT_EQ(r.Pixel(t, 50, 6), 0x01010101u);
}

TEST(TwoD, RasterOperationAndPlaneMask) {
    TwoD r;
    ASSERT_TRUE(r.ok);
    LinuxTexture* t = r.Surface(16, 16, 32, 0x12345678u);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(QARN2DPrepareSolid(r.Board(), t, 6, 0x00FFFFFFu, 0xFF00FF00u));  // GXxor as code 6
    Qarn2DSolid(r.Board(), 0, 0, 8, 8);
    EXPECT_TRUE(Qarn2DDoneSolid(r.Board()));
    r.Finish();
    EXPECT_EQ(r.Pixel(t, 3, 3), ((0x12345678u ^ 0xFF00FF00u) & 0x00FFFFFFu) | (0x12345678u & 0xFF000000u));
    EXPECT_EQ(r.Pixel(t, 8, 8), 0x12345678u);
}

TEST(TwoD, FullBatchGoesAtOnce) {
    TwoD r;
    ASSERT_TRUE(r.ok);
    LinuxTexture* t = r.Surface(100, 50, 32, 0);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(QARN2DPrepareSolid(r.Board(), t, 12, 0xFFFFFFFFu, 0xAB));
    for (MINT32 i = 0; i < 5000; ++i) Qarn2DSolid(r.Board(), i % 100, i / 100, i % 100 + 1, i / 100 + 1);
    EXPECT_EQ(r.Ctx()->uiSolidCount, 0u) << "the 5000th rectangle sent the batch";
    r.Finish();
    EXPECT_EQ(r.Pixel(t, 0, 0), 0xABu);
    EXPECT_EQ(r.Pixel(t, 99, 49), 0xABu) << "without the done call";
    EXPECT_TRUE(Qarn2DDoneSolid(r.Board())) << "an empty request";
}

TEST(TwoD, CopiesHandleOverlap) {
    TwoD r;
    ASSERT_TRUE(r.ok);
    LinuxTexture* s = r.Surface(32, 8, 32, 0);
    LinuxTexture* d = r.Surface(32, 8, 32, 0xEEEEEEEEu);
    ASSERT_TRUE(s != nullptr && d != nullptr);
    for (MUINT32 x = 0; x < 32; ++x) r.Set(s, x, 1, 0x100 + x);
    ASSERT_TRUE(Qarn2DPrepareCopy(r.Board(), d, s, 12, 0xFFFFFFFFu));
    Qarn2DCopy(r.Board(), 0, 1, 5, 2, 10, 1);
    EXPECT_TRUE(Qarn2DDoneCopy(r.Board()));
    // Within one surface, rightwards over itself.
    ASSERT_TRUE(Qarn2DPrepareCopy(r.Board(), s, s, 12, 0xFFFFFFFFu));
    Qarn2DCopy(r.Board(), 0, 1, 2, 1, 20, 1);
    EXPECT_TRUE(Qarn2DDoneCopy(r.Board()));
    r.Finish();
    for (MUINT32 i = 0; i < 10; ++i) EXPECT_EQ(r.Pixel(d, 5 + i, 2), 0x100 + i) << i;
    EXPECT_EQ(r.Pixel(d, 15, 2), 0xEEEEEEEEu);
    for (MUINT32 i = 0; i < 20; ++i) EXPECT_EQ(r.Pixel(s, 2 + i, 1), 0x100 + i) << i;
}

TEST(TwoD, BatchesRefuseWithoutSurfacesOrBoard) {
    TwoD r;
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(QARN2DPrepareSolid(r.Board(), nullptr, 12, ~0u, 0));
    EXPECT_FALSE(QARN2DPrepareSolid(nullptr, nullptr, 12, ~0u, 0));
    EXPECT_FALSE(Qarn2DPrepareCopy(r.Board(), nullptr, nullptr, 12, ~0u));
    LinuxTexture* t = r.Surface(8, 8);
    ASSERT_TRUE(QARN2DPrepareSolid(r.Board(), t, 12, ~0u, 7));
    QARNSetDetached(r.Board());
    Qarn2DSolid(r.Board(), 0, 0, 4, 4);
    EXPECT_EQ(r.Ctx()->uiSolidCount, 0u) << "a detached board takes nothing";
    EXPECT_FALSE(Qarn2DDoneSolid(r.Board()));
    QARNSetAttached(r.Board());
}

// ---------------------------------------------------------------------------
// Flush

TEST(TwoDDeathTest, FailedSubmissionEndsTheServer) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TwoD r;
            if (!r.ok) std::_Exit(3);
            g_pfnQarnFatalError = [](const char* m) {
                std::fprintf(stderr, "fatal: %s\n", m);
                std::_Exit(1);
            };
            // The writer without a buffer cannot submit.
            r.Dev()->Writer()->DropBuffer();
            Qarn2DFlush(r.Board());
            std::_Exit(0);
        },
        testing::ExitedWithCode(1), "problem with bm flush");
}

TEST(TwoD, FlushSkipsABackloggedEngineAndAnswersTags) {
    TwoD r;
    ASSERT_TRUE(r.ok);
    const MUINT64 before = r.Dev()->LastSubmittedTag();
    Qarn2DFlushAndWait(r.Ctx());
    const MUINT64 after = r.Dev()->LastSubmittedTag();
    EXPECT_GT(after, before);
    EXPECT_EQ(
        r.Ctx()->poServices->IsTagPending(static_cast<MUINT32>(after), static_cast<MUINT32>(after >> 32), 0xFFFFFFFFu),
        0)
        << "waited for";
}

// ---------------------------------------------------------------------------
// Composites

struct CompositeRow {
    MUINT32 op, srcFormat, dstFormat;
    MUINT32 srcBlend, dstBlend;
};

TEST(TwoD, CompositeBlendFactors) {
    // With the picture formats of the format table's rows: a8 = 1, r5g6b5 = 6, a8r8g8b8 = 7, x8r8g8b8 = 8.
    const CompositeRow rows[] = {
        {3, 1, 8, QARN_BLEND_ONE, QARN_BLEND_INV_SRC_ALPHA},   // Over, a8 onto x8r8g8b8
        {5, 7, 6, QARN_BLEND_ONE, QARN_BLEND_ZERO},            // In onto r5g6b5: destination alpha is one
        {4, 7, 1, QARN_BLEND_INV_DEST_COLOR, QARN_BLEND_ONE},  // OverReverse onto a8
        {4, 7, 7, QARN_BLEND_INV_DEST_ALPHA, QARN_BLEND_ONE},
        {11, 7, 8, QARN_BLEND_ZERO, QARN_BLEND_INV_SRC_ALPHA},  // Xor without destination alpha
        {12, 7, 7, QARN_BLEND_ONE, QARN_BLEND_ONE},
    };
    TwoD r;
    ASSERT_TRUE(r.ok);
    for (const CompositeRow& row : rows) {
        MUINT32 s = 0, d = 0;
        QarnCompositeBlend(row.op, row.dstFormat, &s, &d);
        EXPECT_EQ(s, row.srcBlend) << "operator " << row.op << " onto format " << row.dstFormat;
        EXPECT_EQ(d, row.dstBlend) << "operator " << row.op;
    }
}

// A composite picture of a surface.
QarnCompositeSurface Picture(LinuxTexture* t, MUINT32 format, MUINT32 w, MUINT32 h) {
    QarnCompositeSurface p{};
    p.poSurface = t;
    p.uiWidth = w;
    p.uiHeight = h;
    p.uiFormat = format;
    p.bNoTransform = 1;
    return p;
}

TEST(TwoD, CompositeQuadsFillBuffersInTurn) {
    TwoD r;
    ASSERT_TRUE(r.ok);
    LinuxTexture* src = r.Surface(32, 16);
    LinuxTexture* dst = r.Surface(64, 64);
    ASSERT_TRUE(src != nullptr && dst != nullptr);
    const QarnCompositeSurface S = Picture(src, 7, 32, 16), D = Picture(dst, 8, 64, 64);
    ASSERT_TRUE(Qarn2DPrepareComposite(r.Board(), 3, &S, nullptr, &D));
    EXPECT_EQ(r.Dev()->Context()->RenderState(27), 1u) << "alpha blending on from initialisation";
    EXPECT_EQ(r.Dev()->Context()->RenderState(19), QARN_BLEND_ONE);
    EXPECT_EQ(r.Dev()->Context()->RenderState(20), QARN_BLEND_INV_SRC_ALPHA);
    EXPECT_EQ(r.Dev()->RenderTarget(0), dst);
    EXPECT_EQ(r.Dev()->PixelTexture(0), src);
    ASSERT_TRUE(Qarn2DComposite(r.Board(), 8, 4, 0, 0, 10, 20, 16, 8));
    const QarnCompositeVertex* v = reinterpret_cast<const QarnCompositeVertex*>(r.Ctx()->aucStaging);
    const float corners[4][4] = {{9.5f, 19.5f, 0.25f, 0.25f},
                                 {25.5f, 19.5f, 0.75f, 0.25f},
                                 {25.5f, 27.5f, 0.75f, 0.75f},
                                 {9.5f, 27.5f, 0.25f, 0.75f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, corners[i][0]) << i;
        EXPECT_EQ(v[i].y, corners[i][1]) << i;
        EXPECT_EQ(v[i].z, 1.0f);
        EXPECT_EQ(v[i].w, 1.0f);
        EXPECT_EQ(v[i].s0, corners[i][2]) << i;
        EXPECT_EQ(v[i].t0, corners[i][3]) << i;
    }
    for (int i = 1; i < 499; ++i) ASSERT_TRUE(Qarn2DComposite(r.Board(), 0, 0, 0, 0, i % 60, 0, 1, 1));
    EXPECT_EQ(r.Ctx()->uiQuads, 499u);
    EXPECT_EQ(r.Ctx()->uiCurrentBuffer, 0u);
    ASSERT_TRUE(Qarn2DComposite(r.Board(), 0, 0, 0, 0, 1, 1, 1, 1));  // the 500th
    EXPECT_EQ(r.Ctx()->uiQuads, 0u);
    EXPECT_EQ(r.Ctx()->uiCurrentBuffer, 1u) << "switched to the other buffer";
    EXPECT_NE(r.Ctx()->aullVertexTag[0], 0u) << "the first buffer's tag kept";
    EXPECT_EQ(std::memcmp(r.Ctx()->apucVertexCpu[0], r.Ctx()->aucStaging, 500 * QARN_QUAD_BYTES), 0)
        << "the staged quads copied at their byte positions";
    ASSERT_TRUE(Qarn2DComposite(r.Board(), 0, 0, 0, 0, 2, 2, 1, 1));  // the 501st
    EXPECT_EQ(r.Dev()->Stream(0), r.Ctx()->apoVertexBuffer[1]);
    EXPECT_TRUE(Qarn2DDoneComposite(r.Board()));
    EXPECT_EQ(r.Ctx()->uiFirstUndrawn, 1u) << "the done call drew what was staged";
    EXPECT_EQ(r.Dev()->RenderTarget(0), nullptr);
    EXPECT_EQ(r.Dev()->PixelTexture(0), nullptr);
}

TEST(TwoD, CompositeTransformsAndMasks) {
    TwoD r;
    ASSERT_TRUE(r.ok);
    LinuxTexture* src = r.Surface(16, 16);
    LinuxTexture* mask = r.Surface(8, 8, 8);
    LinuxTexture* dst = r.Surface(32, 32);
    ASSERT_TRUE(src != nullptr && mask != nullptr && dst != nullptr);
    QarnCompositeSurface S = Picture(src, 7, 16, 16), M = Picture(mask, 1, 8, 8), D = Picture(dst, 7, 32, 32);
    const float scale[9] = {2, 0, 1, 0, 0.5f, 0, 0, 0, 1};
    std::memcpy(S.afTransform, scale, sizeof scale);
    S.bNoTransform = 0;
    ASSERT_TRUE(Qarn2DPrepareComposite(r.Board(), 3, &S, &M, &D));
    ASSERT_TRUE(Qarn2DComposite(r.Board(), 2, 4, 4, 0, 5, 6, 4, 4));
    // Quad 0: the source through the mask into the tile's corner; quad 1:
    // the tile onto the destination. Each is drawn under its own state.
    const QarnCompositeVertex* v = reinterpret_cast<const QarnCompositeVertex*>(r.Ctx()->aucStaging);
    EXPECT_EQ(v[2].x, 3.5f);
    EXPECT_EQ(v[2].y, 3.5f);
    EXPECT_EQ(v[2].s0, (2.0f * 6 + 1) / 16) << "s = (m00 u + m01 v + m02) / width";
    EXPECT_EQ(v[2].t0, (0.5f * 8) / 16);
    EXPECT_EQ(v[2].s1, 8.0f / 8);
    EXPECT_EQ(v[2].t1, 4.0f / 8);
    EXPECT_EQ(v[6].x, 8.5f);
    EXPECT_EQ(v[6].y, 9.5f);
    EXPECT_EQ(v[6].s0, 4.0f / kQarnInTile);
    EXPECT_EQ(v[6].t0, 4.0f / kQarnInTile);
    EXPECT_EQ(r.Ctx()->uiQuads, 2u);
    EXPECT_EQ(r.Ctx()->uiFirstUndrawn, 2u) << "both passes drawn at once";
    EXPECT_EQ(r.Dev()->RenderTarget(0), dst);
    EXPECT_EQ(r.Dev()->PixelTexture(0), r.Ctx()->poInTile);
    EXPECT_EQ(r.Dev()->PixelTexture(1), nullptr);
    EXPECT_TRUE(Qarn2DDoneComposite(r.Board()));
    // x8b8g8r8 pictures need a surface.
    QarnCompositeSurface none = Picture(nullptr, 10, 8, 8);
    EXPECT_FALSE(Qarn2DPrepareComposite(r.Board(), 3, &none, nullptr, &D));
}

// ---------------------------------------------------------------------------
// Transfers through the ring

// A pattern value for pixel (x, y) of a transfer's source.
MUINT32 PatternAt(MUINT32 x, MUINT32 y) { return 0xA5000000u | y << 12 | x; }
const QarnTransferRect* QarnTransferRectPtr(const QarnTransferRect& rc) { return &rc; }

// Uploads and downloads through the ring with the kernel module: the CPU
// side moves rows between the caller's memory and a ring chunk in system
// memory, the engine moves them between the chunk and the surface.
struct RingTransfers : TwoD {
    RingTransfers() : TwoD(xt::Kernel()) {}
    // A tiled surface (the upload blit's target layout), not mapped.
    LinuxTexture* Tiled(MUINT32 w, MUINT32 h) {
        LinuxTexture* t = Dev()->CreateTextureEx(w, h, 1, 1, 12, 3, kPlaceDefault, 0, nullptr);
        if (t != nullptr) made.push_back(t);
        return t;
    }
    // Pixel (x, y) of a 32-bit tiled surface where the board's engine puts it.
    MUINT32 TiledPixel(LinuxTexture* t, MUINT32 x, MUINT32 y) {
        SurfaceAddress a{};
        MUINT32 word1 = 0, word2 = 0;
        t->GetLocation(7, &a, &word1, &word2);
        tb::Sim2dEngine::Surface sf = tb::Sim2dEngine::Surface::From(t->GetAddress(), word1);
        sf.mode = 1;  // as the upload blit sets it
        MUINT32 v = 0;
        std::memcpy(&v,
                    board.Memory(static_cast<MUINT32>(
                        tb::Sim2dEngine::PixelAddress(sf, x, y, Board()->m_poBridge->GetMemConfig()))),
                    4);
        return v;
    }
    std::vector<MUINT32> Download(LinuxTexture* t, const QarnTransferRect& rc) {
        std::vector<MUINT32> out(std::size_t(rc.uiWidth) * rc.uiHeight, 0);
        EXPECT_TRUE(Qarn2DDownload(Board(), t, &rc, out.data(), rc.uiWidth * 4));
        return out;
    }
};

TEST(TwoD, DownloadsThroughTheRing) {
    RingTransfers r;
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(QarnCmdBufReady(r.Ctx()->poRing)) << "the ring's buffer was created and mapped";
    EXPECT_EQ(r.Ctx()->poRing->uiSize, static_cast<MUINT32>(QARN_RING_BYTES));
    LinuxTexture* t = r.Surface(64, 40);
    for (MUINT32 y = 0; y < 40; ++y)
        for (MUINT32 x = 0; x < 64; ++x) r.Set(t, x, y, PatternAt(x, y));
    // Into a destination pitch wider than the rows: the gap keeps what it held.
    const MUINT32 dstPitch = 12 * 4 + 8;
    std::vector<MUINT32> dst(dstPitch / 4 * 6, 0xDEADBEEFu);
    const QarnTransferRect rc = {5, 3, 12, 6, 32};
    ASSERT_TRUE(Qarn2DDownload(r.Board(), t, &rc, dst.data(), dstPitch));
    for (MUINT32 y = 0; y < 6; ++y) {
        for (MUINT32 x = 0; x < 12; ++x) EXPECT_EQ(dst[y * dstPitch / 4 + x], PatternAt(5 + x, 3 + y)) << x << "," << y;
        EXPECT_EQ(dst[y * dstPitch / 4 + 12], 0xDEADBEEFu);
    }
    // One row is carried out; the rectangle's last column and row are the surface's.
    EXPECT_EQ(r.Download(t, {0, 39, 64, 1, 32})[63], PatternAt(63, 39));
    // A linear surface takes no upload: the upload blit writes tile mode 1.
    std::vector<MUINT32> src(64 * 40, 0);
    EXPECT_FALSE(Qarn2DUpload(r.Board(), t, &rc, src.data(), 64 * 4, 0, 0));
    EXPECT_EQ(r.Pixel(t, 5, 3), PatternAt(5, 3));
}

TEST(TwoD, UploadsThroughTheRingLandInTheSurfaceAndLargeOnesGoInBands) {
    RingTransfers r;
    ASSERT_TRUE(r.ok);
    QarnCmdBuf* ring = r.Ctx()->poRing;
    ASSERT_TRUE(QarnCmdBufReady(ring));
    // More than the ring holds: 512 rows of 2048 bytes go in bands of
    // (768 KiB / 2) / 2048 = 192 rows. The first two fill the ring exactly;
    // the third wraps to the ring's start once the engine passed the first.
    LinuxTexture* big = r.Tiled(512, 512);
    ASSERT_NE(big, nullptr);
    std::vector<MUINT32> image(512 * 512);
    for (MUINT32 y = 0; y < 512; ++y)
        for (MUINT32 x = 0; x < 512; ++x) image[y * 512 + x] = PatternAt(x, y);
    const QarnTransferRect whole = {0, 0, 512, 512, 32};
    ASSERT_TRUE(Qarn2DUpload(r.Board(), big, &whole, image.data(), 512 * 4, 0, 0));
    EXPECT_EQ(ring->poArrayA[1].uiStart, 192u * 2048);
    EXPECT_EQ(ring->poArrayA[2].uiStart, static_cast<MUINT32>(QARN_RING_BYTES)) << "the first pass ended";
    EXPECT_EQ(ring->poCurrentArray, ring->poArrayB);
    EXPECT_EQ(ring->uiChunkStart, 0u);
    EXPECT_EQ(ring->uiChunkEnd, 128u * 2048);
    r.Finish();
    for (MUINT32 y : {0u, 191u, 192u, 383u, 384u, 511u})
        for (MUINT32 x : {0u, 300u, 511u}) EXPECT_EQ(r.TiledPixel(big, x, y), PatternAt(x, y)) << x << "," << y;
    EXPECT_TRUE(r.Download(big, whole) == image) << "every band came back";

    // A rectangle from a source with a wider pitch, onto a cleared surface.
    LinuxTexture* t = r.Tiled(64, 40);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->GetLevelSurfacePart(0)->GetDescriptor()->m_eMode, 1u);
    const std::vector<MUINT32> zero(64 * 40, 0);
    ASSERT_TRUE(Qarn2DUpload(r.Board(), t, QarnTransferRectPtr({0, 0, 64, 40, 32}), zero.data(), 64 * 4, 0, 0));
    const MUINT32 srcPitch = 100 * 4;
    std::vector<MUINT32> src(srcPitch / 4 * 10);
    for (MUINT32 y = 0; y < 10; ++y)
        for (MUINT32 x = 0; x < 20; ++x) src[y * srcPitch / 4 + x] = PatternAt(x, y);
    const QarnTransferRect up = {5, 3, 20, 10, 32};
    ASSERT_TRUE(Qarn2DUpload(r.Board(), t, &up, src.data(), srcPitch, 0, 0));
    r.Finish();
    EXPECT_EQ(r.TiledPixel(t, 5, 3), PatternAt(0, 0));
    EXPECT_EQ(r.TiledPixel(t, 24, 12), PatternAt(19, 9));
    EXPECT_EQ(r.TiledPixel(t, 4, 3), 0u);
    // Read back through the ring: the rectangle and nothing else.
    const std::vector<MUINT32> back = r.Download(t, {0, 0, 64, 40, 32});
    for (MUINT32 y = 0; y < 40; ++y)
        for (MUINT32 x = 0; x < 64; ++x) {
            const bool in = x >= 5 && x < 25 && y >= 3 && y < 13;
            ASSERT_EQ(back[y * 64 + x], in ? PatternAt(x - 5, y - 3) : 0u) << x << "," << y;
        }
    // One row is never uploaded.
    EXPECT_FALSE(Qarn2DUpload(r.Board(), t, QarnTransferRectPtr({0, 0, 64, 1, 32}), zero.data(), 64 * 4, 0, 0));
}

TEST(TwoD, TransfersNeedTheRing) {
    TwoD r;  // direct: no ring
    ASSERT_TRUE(r.ok);
    LinuxTexture* t = r.Surface(16, 16);
    std::vector<MUINT32> rows(16 * 16);
    const QarnTransferRect rect = {0, 0, 16, 16, 32};
    EXPECT_EQ(r.Ctx()->poRing, nullptr);
    EXPECT_FALSE(Qarn2DUpload(r.Board(), t, &rect, rows.data(), 64, 0, 0));
    EXPECT_FALSE(Qarn2DDownload(r.Board(), t, &rect, rows.data(), 64));
}

// ---------------------------------------------------------------------------
// CPU access, stream buffers, EXA entries

// A CPU write through the lock lands in board memory at the surface's
// address, with the X process running the board or the kernel module: the
// CPU reaches board memory through the board's translating window.
TEST(TwoD, CpuAccessMapsTheSurface) {
    for (const bool kernel : {false, true}) {
        SCOPED_TRACE(kernel ? "kernel module" : "direct");
        TwoD r(kernel ? xt::Kernel() : tb::SimXBoardOptions());
        ASSERT_TRUE(r.ok);
        LinuxTexture* t = r.Surface(16, 16);
        ASSERT_NE(t, nullptr);
        MUINT32* p = static_cast<MUINT32*>(Qarn2DBeginAccess(r.Board(), t));
        ASSERT_NE(p, nullptr);
        p[t->GetPitchBytes() / 4 * 2 + 3] = 0xFACEu;
        Qarn2DEndAccess(r.Board(), t);
        r.Finish();
        EXPECT_EQ(r.Pixel(t, 3, 2), 0xFACEu) << "surface at 0x" << std::hex << t->GetAddress();
        // What the engine put there, the CPU reads back through the lock.
        r.Set(t, 5, 7, 0xBEEFu);
        const MUINT32* q = static_cast<const MUINT32*>(Qarn2DBeginAccess(r.Board(), t));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q[t->GetPitchBytes() / 4 * 7 + 5], 0xBEEFu);
        Qarn2DEndAccess(r.Board(), t);
        EXPECT_EQ(Qarn2DBeginAccess(r.Board(), nullptr), nullptr);
    }
}

TEST(TwoD, StreamBufferMapGivesBothAddresses) {
    TwoD r;
    ASSERT_TRUE(r.ok);
    RsStreamBuffer* b = r.Dev()->CreateStreamBuffer(4096, 3);
    ASSERT_NE(b, nullptr);
    void* cpu = nullptr;
    MUINT32 device = 0;
    ASSERT_EQ(QarnStreamBufferMap(b, &cpu, &device), 1u);
    std::memcpy(cpu, "tolvan", 6);
    EXPECT_EQ(std::memcmp(r.board.Memory(device), "tolvan", 6), 0);
    EXPECT_EQ(QarnStreamBufferUnmap(b), 1u);
    EXPECT_EQ(QarnStreamBufferMap(nullptr, &cpu, &device), 0u);
    LinuxDevice::DestroyResource(b);
}

TEST(TwoD, ExaOffscreenSurfaces) {
    TwoD r(xt::Kernel());
    ASSERT_TRUE(r.ok);
    struct Row {
        int bpp;
        MUINT32 format;
    } rows[] = {{8, 47}, {24, 12}, {32, 12}, {16, 10}};
    for (const Row& row : rows) {
        void* s = QARNEXAOffscreenAlloc(r.Board(), 64, 32, row.bpp, 0);
        ASSERT_NE(s, nullptr) << row.bpp;
        EXPECT_EQ(static_cast<LinuxTexture*>(s)->GetFormat(), row.format) << row.bpp;
        QARNEXAOffscreenFree(r.Board(), s);
    }
    EXPECT_EQ(QARNEXAOffscreenAlloc(r.Board(), 64, 32, 12, 0), nullptr);
    EXPECT_EQ(QARNEXAOffscreenAlloc(r.Board(), 16384, 32, 32, 0), nullptr);
    EXPECT_EQ(QARNEXAOffscreenAlloc(nullptr, 64, 32, 32, 0), nullptr);
    void* s = QARNEXAOffscreenAlloc(r.Board(), 64, 32, 32, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(QARNEXAModifyPixmapHeader(r.Board(), s, 64, 32, 32)) << "same size";
    EXPECT_TRUE(QARNEXAModifyPixmapHeader(r.Board(), s, 128, 16, 32)) << "re-made in place";
    EXPECT_EQ(static_cast<LinuxTexture*>(s)->GetWidth(), 128u);
    EXPECT_FALSE(QARNEXAModifyPixmapHeader(r.Board(), s, 16384, 16, 32));
    QARNEXAOffscreenFree(r.Board(), s);
}

}  // namespace
