// Draw execution: the fetch checks, index data, the CPU path's limits,
// instancing, shadowed targets and the failures that stop a draw.
#include <vector>

#include "shader/sw/GsEmulator.h"
#include "tests/rsdraw/DrawFixture.h"

namespace {

using rdtest::DrawTest;

// The CPU helpers work on the engine's current pipeline and outputs, so a test has to draw once
// before it calls them. Later draws with the same state find that pipeline again, together with
// the fields the test changed in it.
class ExecuteTest : public DrawTest {
protected:
    // The reference stays the same from draw to draw, while its contents are those of the latest
    // one.
    const DrawRecord& Record() { return *E().Builder()->GetDrawRecord(); }
    // Indices of 16 bits in an index buffer bound to the context.
    void BindIndices(const std::vector<std::uint16_t>& idx) {
        // Packs two indices to a word, the first in the low half, rounding up for an odd count:
        // {0, 1, 8} becomes 0x00010000 and 0x00000008.
        std::vector<std::uint32_t> words((idx.size() + 1) / 2, 0);
        for (size_t i = 0; i < idx.size(); ++i) words[i / 2] |= std::uint32_t(idx[i]) << (16 * (i & 1));
        tb::render::TestResource* previous = indices;
        indices = tb::render::NewResource(tb::render::ResourceKind::Buffer, 0);
        indices->SetWords(words);
        // Cuts the buffer back to the exact byte size. Three indices fill two words, or 8 bytes,
        // and the padding must not pass for a fourth index.
        indices->levels[0].resize(idx.size() * 2);
        C().SetIndexSource(indices);
        // The old buffer is dropped only after the context points at the new one. On the first
        // call it is null.
        RsDrawResource::Drop(previous);
        C().SetIndexSize(2);
    }
    // Marks the current pipeline for CPU vertex processing with a parsed
    // program, so that only the path's own conditions decide; its input v0
    // reads the declaration's generic element 0 in stream 0.
    void CpuVertexPipeline() {
        RsPipeline* p = E().CurrentPipeline();
        ASSERT_NE(p, nullptr);
        p->Draw().bCpuVertex = 1;
        // Without a parsed program the CPU path skips the draw before it locks its output, and the
        // tests of its other conditions would pass for the wrong reason.
        p->Draw().poSm4Program = MNew<Sm4Program>();
        Sm4Program* s = MNew<Sm4Program>();
        ASSERT_NE(s, nullptr);
        s->Reset();
        // One input declaration is enough to tie v0 to a stream element; the program has no
        // instructions that compute anything.
        Sm4Instruction* in = s->CreateInstruction();
        ASSERT_NE(in, nullptr);
        in->m_ucOpcode = kSm4DclInput;
        in->m_ucDestCount = 1;
        in->m_aDest[0].Set(kSm4Input, 0);
        ASSERT_TRUE(s->Append(in));
        p->oShader.m_poVertexSm4 = s;
    }
    // The CPU path locks its output buffer when it runs.
    std::uint32_t CpuRuns() { return static_cast<tb::render::TestResource*>(E().Builder()->apOutput[0])->locks; }
    // The end is exclusive, so Draw(0, 12) uses elements 0 to 11.
    bool Draw(MUINT32 first, MUINT32 end) {
        const MUINT32 r[2] = {first, end};
        return E().DrawB(r, 1) != 0;
    }
};

TEST_F(ExecuteTest, ARangeOneStrideBeyondTheBufferFlagsAndStopsTheChecks) {
    // Eleven vertices of 16 bytes are 176 bytes, so the twelfth would start right at the end of
    // the buffer.
    MakeDraw(6, 0, 11, 0, 2);
    C().SetPrimitiveType(5);
    auto* second = tb::render::NewResource(tb::render::ResourceKind::Stream, 11 * 8);
    C().SetStreamBuffer(1, second);
    C().SetStreamStride(1, 8, 0);
    const MUINT32* from = Mark();
    ASSERT_TRUE(Draw(0, 12));
    const DrawRecord& d = Record();
    EXPECT_EQ(d.bOutOfRange, 1u);
    // A window whose first offset is greater than its last is empty. A valid window ends at the
    // start of the last vertex, as the second stream's 80 shows.
    EXPECT_EQ(d.aStreams[0].auWindow[0], 1u);
    EXPECT_EQ(d.aStreams[0].auWindow[1], 0u);
    // The second stream is as short, but no longer checked: its window stays.
    EXPECT_EQ(d.aStreams[1].auWindow[0], 0u);
    EXPECT_EQ(d.aStreams[1].auWindow[1], 10u * 8);
    EXPECT_FALSE(DrawPackets(Packets(from)).empty()) << "the draw still goes to its path";
    // Eleven vertices fit.
    ASSERT_TRUE(Draw(0, 11));
    EXPECT_EQ(Record().bOutOfRange, 0u);
    // Unbound before the drop, as the fixture's teardown knows nothing of this stream.
    C().SetStreamBuffer(1, nullptr);
    RsDrawResource::Drop(second);
}

TEST_F(ExecuteTest, StrideTimesCountDoesNotWrap) {
    // (2^20) * 4096 is 2^32: a 32-bit product would land inside the buffer.
    MakeDraw(6, 0, 8);
    C().SetPrimitiveType(0);
    // Room for two vertices at the stride of 4096 set below.
    auto* big = tb::render::NewResource(tb::render::ResourceKind::Stream, 8192);
    C().SetStreamBuffer(0, big);
    C().SetStreamStride(0, 4096, 0);
    // A short draw that fits, needed to build the pipeline that is then marked for the CPU.
    ASSERT_TRUE(Draw(0, 1));
    CpuVertexPipeline();  // the long draw is checked, then skipped by the CPU path's limit
    ASSERT_TRUE(Draw(0, (1u << 20) + 1));
    EXPECT_EQ(Record().bOutOfRange, 1u);
    C().SetStreamBuffer(0, stream);
    RsDrawResource::Drop(big);
}

// The bounds' index count decides here, not the record's: the record's six indices would fit, but
// ten need 20 bytes and the buffer has 12.
TEST_F(ExecuteTest, IndexDataShorterThanTheIndexCountEmptiesTheValidRange) {
    MakeDraw();
    C().SetPrimitiveType(5);
    BindIndices({1, 2, 3, 4, 5, 6});
    C().SetDrawBounds(10, 0, 0, 0, 0);  // ten indices asked of six
    DrawSubRecord rec[1] = {{0, 6, 0, 0, 2, 0, 5}};
    const MUINT32* from = Mark();
    ASSERT_TRUE(E().DrawA(rec, 1));
    const DrawRecord& d = Record();
    EXPECT_EQ(d.bOutOfRange, 1u);
    // First past last means that no index may be read from the buffer, which is why the copy is
    // filled with zeros.
    EXPECT_GT(d.pbIndexFirst, d.pbIndexLast);
    // Every index copied reads 0.
    bool sawBlock = false;
    for (const rdtest::Words& p : Packets(from))
        if ((p.header >> 24) == 0x24) {
            // Keeps the loop from passing unnoticed when no packet with index data was written at
            // all.
            sawBlock = true;
            for (std::uint32_t w : p.data) EXPECT_EQ(w, 0u);
        }
    EXPECT_TRUE(sawBlock);
}

// With eight vertices, 0xFFFF would be far out of range if it were treated as an index. It must
// also stay out of the minimum and maximum, which are 0 and 7 here.
TEST_F(ExecuteTest, TheRestartIndexIsNotCheckedAndMarksRestart) {
    MakeDraw(6, 0, 8);
    C().SetPrimitiveType(5);
    BindIndices({0, 1, 0xFFFF, 2, 3, 7});
    DrawSubRecord rec[1] = {{0, 6, 0, 0, 2, 0, 5}};
    const MUINT32* from = Mark();
    ASSERT_TRUE(E().DrawA(rec, 1));
    const DrawRecord& d = Record();
    EXPECT_EQ(d.bRestartSeen, 1u);
    EXPECT_EQ(d.bOutOfRange, 0u);
    EXPECT_EQ(d.uiMinIndex, 0u);
    EXPECT_EQ(d.uiMaxIndex, 7u);
    EXPECT_FALSE(DrawPackets(Packets(from)).empty());
    // An index past the stream flags.
    BindIndices({0, 1, 8});
    DrawSubRecord three[1] = {{0, 3, 0, 0, 2, 0, 5}};
    ASSERT_TRUE(E().DrawA(three, 1));
    EXPECT_EQ(Record().bOutOfRange, 1u);
    // A CPU-processed draw that saw the restart index is skipped.
    BindIndices({0, 1, 0xFFFF, 2, 3, 7});
    CpuVertexPipeline();
    const std::uint32_t runs = CpuRuns();
    // A skipped draw still returns success, so only the count of runs tells the two outcomes
    // apart.
    ASSERT_TRUE(E().DrawA(rec, 1));
    EXPECT_EQ(CpuRuns(), runs);
    // The same draw with an ordinary index in place of the restart index runs, which pins the skip
    // on the restart index.
    BindIndices({0, 1, 2, 2, 3, 7});
    ASSERT_TRUE(E().DrawA(rec, 1));
    EXPECT_EQ(CpuRuns(), runs + 1);
}

TEST_F(ExecuteTest, ARecordDrawWithoutIndexDataFetchesOnTheCpu) {
    MakeDraw();
    C().SetPrimitiveType(5);
    DrawSubRecord rec[1] = {{0, 6, 0, 0, 2, 0, 5}};
    const MUINT32* from = Mark();
    ASSERT_TRUE(E().DrawA(rec, 1));
    const DrawRecord& d = Record();
    // The record asks for 2-byte indices, but with no index source bound the size falls to 0 and
    // the vertices are fetched by the CPU.
    EXPECT_EQ(d.uiIndexSize, 0u);
    EXPECT_EQ(d.bCpuFetch, 1u);
    ASSERT_NE(d.pbIndexData, nullptr);
    EXPECT_EQ(d.pbIndexData, d.pbIndexFirst);
    EXPECT_EQ(*reinterpret_cast<const MUINT32*>(d.pbIndexData), 0u);
    // The stream was mapped for the copy and given back.
    EXPECT_GE(stream->locks, 1u);
    EXPECT_EQ(stream->locks, stream->unlocks);
    EXPECT_FALSE(Packets(from).empty());
}

TEST_F(ExecuteTest, ARecordDrawWithoutIndexDataFailsBelowLevel6) {
    MakeDraw(5);
    C().SetPrimitiveType(5);
    DrawSubRecord rec[1] = {{0, 6, 0, 0, 2, 0, 5}};
    EXPECT_FALSE(E().DrawA(rec, 1)) << "a draw that could not be carried out is reported";
    EXPECT_FALSE(E().Execute());
}

// The division rounds down: 8192 / 68 is 120, and 64 * 120 is 7680. The stream has 7700 vertices,
// so 7681 elements still pass the fetch check and only this limit can stop them.
TEST_F(ExecuteTest, TheCpuPathTakesAtMost7680Elements) {
    // 64 * (8192 / (16 * 4 + 4)) with the pipeline's four outputs.
    MakeDraw(6, 0, 7700);
    C().SetPrimitiveType(5);
    ASSERT_TRUE(Draw(0, 3));
    CpuVertexPipeline();
    const std::uint32_t runs = CpuRuns();
    const MUINT32* from = Mark();
    ASSERT_TRUE(Draw(0, 7681));
    EXPECT_EQ(CpuRuns(), runs) << "skipped";
    EXPECT_TRUE(DrawPackets(Packets(from)).empty());
    ASSERT_TRUE(Draw(0, 7680));
    EXPECT_EQ(CpuRuns(), runs + 1);
    // The hooks of this system cannot run a vertex program: nothing is drawn.
    EXPECT_TRUE(DrawPackets(Packets(from)).empty());
}

TEST_F(ExecuteTest, ACpuPipelineWithoutAParsedProgramSkipsTheDraw) {
    MakeDraw();
    C().SetPrimitiveType(5);
    ASSERT_TRUE(Draw(0, 3));
    // Only the flag is set, with no program to go with it. The draw succeeds without running the
    // CPU path.
    E().CurrentPipeline()->Draw().bCpuVertex = 1;
    const std::uint32_t runs = CpuRuns();
    ASSERT_TRUE(Draw(0, 3));
    EXPECT_EQ(CpuRuns(), runs);
    EXPECT_EQ(E().CurrentPipeline()->Draw().poSm4Program, nullptr);
}

TEST_F(ExecuteTest, ZeroElementsOrInstancesFailOnLevel6) {
    MakeDraw();
    C().SetPrimitiveType(0);
    EXPECT_FALSE(Draw(0, 0));
    EXPECT_TRUE(Draw(0, 1));
    C().SetDrawInstance(0, 0);
    // One element is enough in the draw above, so the failure comes from the instance count of 0.
    EXPECT_FALSE(Draw(0, 1));
}

TEST_F(ExecuteTest, NoStreamsFailBelowLevel6) {
    MakeDraw(5);
    C().SetPrimitiveType(0);
    EXPECT_TRUE(Draw(0, 1));
    // Removing the only stream turns the same draw from success to failure.
    C().SetStreamBuffer(0, nullptr);
    EXPECT_FALSE(Draw(0, 1));
}

TEST_F(ExecuteTest, EveryInstanceIsDrawn) {
    MakeDraw();
    C().SetPrimitiveType(5);
    C().SetDrawInstance(3, 0);
    const MUINT32* from = Mark();
    ASSERT_TRUE(Draw(0, 12));
    auto draws = DrawPackets(Packets(from));
    ASSERT_EQ(draws.size(), 3u);
    // Each instance gets its own packet, with the range unchanged.
    for (const auto& d : draws) EXPECT_EQ(d.data, (std::vector<std::uint32_t>{0, 12}));
    EXPECT_EQ(Record().uiInstanceCount, 3u);
}

TEST_F(ExecuteTest, MultiPassProgramsBeyondThePassTableLimitFail) {
    MakeDraw();
    C().SetPrimitiveType(5);
    ASSERT_TRUE(Draw(0, 3));
    RsPipeline* p = E().CurrentPipeline();
    p->Draw().uiMainPassCount = 2;
    p->Draw().uiMainFlags = 1u << 15;
    // With two passes a limit of 2 fails and 3 is accepted: the limit has to be greater than the
    // pass count.
    p->VertexPasses().auiLimit[0] = 2;
    EXPECT_FALSE(Draw(0, 3));
    p->VertexPasses().auiLimit[0] = 3;
    EXPECT_TRUE(Draw(0, 3));
}

TEST_F(ExecuteTest, ShadowedTargetsAreCopiedAroundTheDraw) {
    MakeDraw();
    C().SetPrimitiveType(5);
    ASSERT_TRUE(Draw(0, 3));
    // Bit 0 stands for target slot 0. The mask is set after a first draw because it lives in the
    // pipeline which that draw builds.
    E().CurrentPipeline()->Draw().ucShadowMask = 1;
    ASSERT_TRUE(Draw(0, 3));
    EXPECT_EQ(target->accessStates, (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(target->shadowCopies, 2u);
}

TEST_F(ExecuteTest, ThePipelineTakesTheLatestTagOfItsResources) {
    MakeDraw();
    C().SetPrimitiveType(5);
    // Wider than 32 bits, so a tag cut to its low word would not compare equal.
    target->tagValue = 0x1234567890ull;
    ASSERT_TRUE(Draw(0, 3));
    ASSERT_TRUE(E().CurrentPipeline()->HasResource(target));
    EXPECT_EQ(E().CurrentPipeline()->ullLatestTag, 0x1234567890ull);
}

TEST_F(ExecuteTest, RangeDrawsOpenTheActiveBounds) {
    MakeDraw();
    C().SetPrimitiveType(5);
    // A narrow upper bound left from before, which the range draw has to overwrite with the widest
    // one.
    E().VertexFetch()->oPart.uiReg18 = 5;
    ASSERT_TRUE(Draw(0, 3));
    EXPECT_EQ(E().VertexFetch()->oPart.uiReg19, 0u);
    EXPECT_EQ(E().VertexFetch()->oPart.uiReg18, 0x7FFFFFFFu);
}

}  // namespace
