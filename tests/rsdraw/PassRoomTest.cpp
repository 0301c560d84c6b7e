// The room a draw reserves before its passes covers every dword a pass
// writes up to its draw packet: its state at the most it can be, its vertex
// streams and its set-up packet. So a pass near a command buffer's end
// flushes before its state, and its streams, which the board reads with
// the state, never land in the next buffer.
#include <vector>

#include "WDDM/Draw/RsDrawPacketBuilder.h"
#include "tests/rsdraw/DrawFixture.h"

namespace {

using rdtest::DrawTest;

TEST_F(DrawTest, TheMainPassReservationCoversThePassesStreams) {
    MakeDraw(6, 0, 64, 0, 2);  // a pass of two streams
    C().SetPrimitiveType(5);
    const MUINT32 ranges[2] = {0, 3};
    ASSERT_TRUE(E().DrawB(ranges, 1));
    RsDrawPacketBuilder* b = E().Builder();
    ASSERT_NE(b, nullptr);
    const MUINT32 pass = b->GetDrawRecord()->uiFirstPass;
    ASSERT_EQ(b->GetDrawRecord()->uiPassCount, 1u);
    // The pass reads both streams (registers 0 and 1).
    PixelPassRecord& pp = E().CurrentPipeline()->PixelPasses().aRecords[pass];
    pp.uiElementCount = 2;
    pp.aucElement[0] = 0;
    pp.aucElement[1] = 1;
    E().BindPassInputs(pass, 0, 0, 1);
    // What the pass writes after its state, measured in the stream.
    const MUINT32* from = Mark();
    ASSERT_TRUE(E().EmitPassStreams(h->writer, pass, 0));
    const size_t streams = h->WrittenSince(from).size();
    from = Mark();
    ASSERT_TRUE(E().EmitPrimitiveSetup(h->writer, pass, b->GetDrawRecord()->uiType));
    const size_t setup = h->WrittenSince(from).size();
    ASSERT_GE(streams, 3u + 4u * 2u) << "the element count and two elements";
    b->CountMainPassState();
    EXPECT_GE(b->auiStateSize[0], E().GetPassStateSize(pass) + streams + setup)
        << streams << " dwords of streams, " << setup << " of set-up";
}

}  // namespace
