// The buffer regions on the simulated board: saved into hidden surfaces or
// into client memory, and restored elsewhere.
#include "gl_pixelengine/BoardPixelTest.h"

namespace ctxtest {
namespace {

// A region saved from the back buffer keeps the rectangle in a hidden
// surface, remembers the monitor the rectangle lies on with that monitor's
// group as its content state, and puts the rectangle back elsewhere with a
// surface copy. With a second adapter's monitor (group 2) and a refresh
// pending (nothing on this platform marks one: the test does, as a change of
// monitors would), the restore first tries to bring the hidden copy through
// client memory to the other group; the link reads no region's hidden
// surface (it reads planar surfaces only, and a hidden surface takes the
// window buffer's kind), so the refresh stays pending, its client copy is
// freed again, the region keeps its hidden surface, and the restore draws
// what the single-monitor restore draws.
TEST_F(BoardPixelTest, ABufferRegionRestoresItsPixelsElsewhere) {
    GLSurface* poBack = Context().GetDrawSurface();
    WGLMonitor* poPrimary = WGLICDLink::Instance().GetPrimaryMonitor();
    ASSERT_NE(poPrimary, nullptr);
    for (const bool bTwoAdapters : {false, true}) {
        SCOPED_TRACE(bTwoAdapters ? "two adapters, a refresh pending" : "one monitor");
        if (bTwoAdapters) {
            ASSERT_TRUE(m_oBoard.AddSecondAdapter(&m_oAdapter));
            ASSERT_EQ(WGLICDLink::Instance().MonitorCount(), 2u);
        }
        FillColor(poBack, Pattern);
        const GLuint uiId = E::glNewBufferRegion(1);  // the back buffer
        ASSERT_NE(uiId, 0u);
        E::glReadBufferRegion(uiId, 4, 5, 6, 3);
        BufferRegion* r = Exec().m_poBufferRegions->Find(uiId);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->hwMode, 1) << "kept in a hidden surface";
        const GLSurface* poHidden = r->hiddenSurface;
        EXPECT_EQ(r->monitor, poPrimary);
        EXPECT_EQ(r->contentState, 1u) << "the group the link gave the primary monitor";
        FillColor(poBack, [](MINT32, MINT32) { return Rgba{1, 2, 3, 4}; });
        if (bTwoAdapters) r->refreshPending = 1;
        // Put (4, 5)..(10, 8) back at (20, 30).
        E::glDrawBufferRegion(uiId, 4, 5, 6, 3, 20, 30);
        EXPECT_EQ(r->refreshPending, bTwoAdapters ? 1 : 0);
        EXPECT_EQ(r->clientCopy, nullptr);
        EXPECT_EQ(r->hwMode, 1);
        EXPECT_EQ(r->hiddenSurface, poHidden);
        EXPECT_EQ(r->contentState, 1u);
        for (MINT32 y = 0; y < 3; ++y)
            for (MINT32 i = 0; i < 6; ++i)
                ASSERT_EQ(ColorAt(poBack, 20 + i, 30 + y), Pattern(4 + i, 5 + y)) << i << "," << y;
        EXPECT_EQ(ColorAt(poBack, 26, 30), (Rgba{1, 2, 3, 4}));
        EXPECT_EQ(ColorAt(poBack, 4, 5), (Rgba{1, 2, 3, 4})) << "nothing at the saved place";
        E::glDeleteBufferRegion(uiId);
    }
}

// A hidden surface the board refuses (its memory used up) demotes the
// regions of the share group's other contexts: one with nothing saved lets
// its surface go, and the new region gets the memory given back; one
// holding a save stays as it was, since the link reads no hidden surface
// into client memory (it reads planar surfaces only), and restores its
// pixels exactly.
TEST_F(BoardPixelTest, ARefusedHiddenSurfaceDemotesTheOtherContextsRegions) {
    GLSurface* poBack = Context().GetDrawSurface();
    const GLuint uiSaved = E::glNewBufferRegion(1), uiEmpty = E::glNewBufferRegion(1);
    ASSERT_NE(uiSaved, 0u);
    ASSERT_NE(uiEmpty, 0u);
    E::glReadBufferRegion(uiSaved, 4, 5, 6, 3);
    BufferRegion* s = Exec().m_poBufferRegions->Find(uiSaved);
    BufferRegion* n = Exec().m_poBufferRegions->Find(uiEmpty);
    ASSERT_TRUE(s != nullptr && n != nullptr);
    ASSERT_TRUE(s->hiddenSurface != nullptr && n->hiddenSurface != nullptr);
    const GLSurface* poSavedSurface = s->hiddenSurface;
    const MUINT32 uiSavedSurface = s->hiddenSurface->Id(), uiEmptySurface = n->hiddenSurface->Id();
    ASSERT_TRUE(m_oBoard.HoldsSurface(uiSavedSurface) && m_oBoard.HoldsSurface(uiEmptySurface));

    GLContext* poOther = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    ASSERT_NE(poOther, nullptr);
    ASSERT_TRUE(poOther->ShareLists(m_poContext));
    ASSERT_TRUE(tb::ICDMakeCurrent(poOther, kW, kH));
    const int iLive = m_oBoard.LiveAllocations();
    m_oBoard.SetMemoryFull(true);
    const GLuint uiNew = E::glNewBufferRegion(1);
    ASSERT_NE(uiNew, 0u);
    EXPECT_EQ(WGLICDLink::Instance().m_ucSurfaceCreationAllowed, 0u) << "the refusal ends later attempts to move back";
    const BufferRegion* o = Exec().m_poBufferRegions->Find(uiNew);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(o->hiddenSurface, nullptr) << "made again once the empty region's surface was given back";
    EXPECT_EQ(o->hwMode, 1u);
    EXPECT_TRUE(m_oBoard.HoldsSurface(o->hiddenSurface->Id()));

    EXPECT_EQ(n->hiddenSurface, nullptr);
    EXPECT_EQ(n->hwMode, 0u);
    EXPECT_EQ(n->contentState, BufferRegion::kNothingSaved);
    EXPECT_EQ(m_oBoard.LiveAllocations(), iLive) << "the empty region's memory given back and taken by the new one";
    EXPECT_EQ(s->hiddenSurface, poSavedSurface) << "the refused read leaves the region as it was";
    EXPECT_EQ(s->hwMode, 1u);
    EXPECT_EQ(s->contentState, 1u);
    EXPECT_EQ(s->clientCopy, nullptr);
    EXPECT_TRUE(m_oBoard.HoldsSurface(uiSavedSurface));

    // Back in the first context, the save comes back at (20, 30); the
    // empty region draws nothing.
    ASSERT_TRUE(tb::ICDMakeCurrent(m_poContext, kW, kH));
    FillColor(poBack, [](MINT32, MINT32) { return Rgba{1, 2, 3, 4}; });
    E::glDrawBufferRegion(uiEmpty, 4, 5, 6, 3, 20, 30);
    E::glDrawBufferRegion(uiSaved, 4, 5, 6, 3, 20, 30);
    EXPECT_EQ(Error(), 0u);
    for (MINT32 y = 0; y < 3; ++y)
        for (MINT32 i = 0; i < 6; ++i)
            ASSERT_EQ(ColorAt(poBack, 20 + i, 30 + y), Pattern(4 + i, 5 + y)) << i << "," << y;
    EXPECT_EQ(ColorAt(poBack, 26, 30), (Rgba{1, 2, 3, 4}));
    for (GLuint uiId : {uiSaved, uiEmpty, uiNew}) E::glDeleteBufferRegion(uiId);
    tb::ICDDeleteContext(poOther);
}

// A region without a hidden surface (as after a refused creation) saves
// into client memory with glReadPixels — BGRA bytes, rows of the region's
// width, each pixel at its window place — and restores with glDrawPixels of
// the whole saved image placed so that the rectangle lands on the
// destination, cut to it by the scissor box. Each restore first asks for a
// new hidden surface to move the copy into, and gives it back when the link
// refuses to write the copy there; once the board has refused a surface,
// restores ask for none.
TEST_F(BoardPixelTest, ARegionInClientMemorySavesAndRestoresThroughThePixelCommands) {
    const GLuint uiId = E::glNewBufferRegion(1);
    ASSERT_NE(uiId, 0u);
    BufferRegion* r = Exec().m_poBufferRegions->Find(uiId);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->hiddenSurface, nullptr);
    r->hiddenSurface->Release();
    r->hiddenSurface = nullptr;
    r->hwMode = 0;
    E::glPixelStorei(0x0D02, 7);  // the application's pack settings do not apply
    E::glReadBufferRegion(uiId, 4, 5, 6, 3);
    EXPECT_EQ(r->contentState, BufferRegion::kSavedInClientMemory);
    EXPECT_EQ(r->hwMode, 0u);
    ASSERT_NE(r->clientCopy, nullptr);
    const MUINT8* pucCopy = static_cast<const MUINT8*>(r->clientCopy);
    for (MINT32 y = 5; y < 8; ++y)
        for (MINT32 x = 4; x < 10; ++x) {
            const MUINT8* p = pucCopy + (size_t(y) * r->storage.width + x) * 4;
            const Rgba e = Pattern(x, y);
            ASSERT_EQ((Rgba{p[2], p[1], p[0], p[3]}), e) << x << "," << y;
        }
    E::glDrawBufferRegion(uiId, 4, 5, 6, 3, 20, 30);
    EXPECT_EQ(Error(), 0u);
    EXPECT_EQ(r->hwMode, 0u) << "still in client memory";
    EXPECT_EQ(r->hiddenSurface, nullptr);
    const DrawnImage d = LastHardwareImage();
    ASSERT_TRUE(d.valid);
    EXPECT_EQ((std::vector<MINT32>{d.box[0], d.box[1], d.box[2], d.box[3]}),
              (std::vector<MINT32>{16, 25, 16 + kW, 25 + kH}))
        << "the whole image, (4, 5) at (20, 30)";
    RsContext* poAux = hwtest::CoreAux(Context().m_poDevice->CoreRecord());
    EXPECT_EQ(hwtest::CoreRenderState(poAux, 174), 1u) << "cut by the scissor box";
    for (MINT32 y = 30; y < 33; ++y)
        for (MINT32 x = 20; x < 26; ++x) EXPECT_EQ(d.At(x, y), Pattern(x - 16, y - 25)) << x << "," << y;
    // The application's state is back.
    EXPECT_EQ(Exec().Scissor().enabled, 0u);
    EXPECT_EQ(Exec().PixelStore().pack.rowLength, 7);
    // Two more restores, the board's memory refused to a surface between
    // them: the first asks the board for one more allocation than the
    // second (the hidden surface) and keeps no more than it (the surface
    // went back; each keeps its scratch tile in the engine's cache); the
    // second asks for no hidden surface.
    auto restore = [&](int* piKept) {
        const unsigned uiCalls = m_oBoard.AllocateCalls();
        const int iLive = m_oBoard.LiveAllocations();
        E::glDrawBufferRegion(uiId, 4, 5, 6, 3, 20, 30);
        EXPECT_EQ(LastHardwareImage().At(20, 30), Pattern(4, 5));
        *piKept = m_oBoard.LiveAllocations() - iLive;
        return m_oBoard.AllocateCalls() - uiCalls;
    };
    int iKeptWith = 0, iKeptWithout = 0;
    const unsigned uiWith = restore(&iKeptWith);
    m_oBoard.SetMemoryFull(true);
    EXPECT_EQ(CreateGLSurface(r->storage), nullptr);
    m_oBoard.SetMemoryFull(false);
    EXPECT_EQ(WGLICDLink::Instance().m_ucSurfaceCreationAllowed, 0u);
    const unsigned uiWithout = restore(&iKeptWithout);
    EXPECT_EQ(uiWith, uiWithout + 1);
    EXPECT_EQ(iKeptWith, iKeptWithout);
    E::glDeleteBufferRegion(uiId);
}

}  // namespace
}  // namespace ctxtest
