// Range lists drawn through the draw submitter's emitters: a list of pairs
// writes one range packet per pair, a list block sends the primitive set-up
// of each new mode before the group's first packet and none for a group in
// the type already set up, and a second pass of the draw writes the list
// again.
#include <gtest/gtest.h>

#include <vector>

#include "testbed/render/StreamDecoder.h"
#include "tests/rsdraw/DrawFixture.h"

namespace {

using rdtest::DrawTest;
using W = std::vector<std::uint32_t>;

// The draw packets and the offsets of the primitive set-ups (register 0x6A
// of the set-up packet) that a draw wrote.
struct Written {
    std::vector<tb::render::DrawPacket> draws;
    std::vector<std::uint32_t> setups;
};

class SubDrawRanges : public DrawTest {
protected:
    Written Decode(const MUINT32* from) {
        const std::vector<std::uint32_t> words = h->WrittenSince(from);
        tb::render::StreamDecoder dec;
        EXPECT_TRUE(dec.DecodeWords(words.data(), words.size())) << dec.Error();
        Written w;
        for (const tb::render::DrawPacket& d : dec.Draws())
            if (((d.header >> 24) & ~0x40u) == 0x23) w.draws.push_back(d);
        for (const tb::render::Event& e : dec.Writes(0x6A)) w.setups.push_back(e.offset);
        return w;
    }
    // Set-ups written between two byte offsets.
    static size_t SetupsBetween(const Written& w, std::uint32_t from, std::uint32_t to) {
        size_t n = 0;
        for (std::uint32_t o : w.setups) n += o > from && o < to;
        return n;
    }
};

TEST_F(SubDrawRanges, PairsWriteOneRangePacketEach) {
    MakeDraw();
    C().SetPrimitiveType(6);  // a strip: its pairs are not merged
    const MUINT32 pairs[] = {0, 3, 3, 6, 10, 14};
    const MUINT32* from = Mark();
    ASSERT_TRUE(E().DrawB(pairs, 3));
    ASSERT_EQ(E().Builder()->GetDrawRecord()->uiSubDrawCount, 3u);
    const Written w = Decode(from);
    ASSERT_EQ(w.draws.size(), 3u);
    const W want[3] = {{0, 3}, {3, 6}, {10, 14}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(w.draws[i].header, MUINT32(kPacketRange)) << i;
        EXPECT_EQ(w.draws[i].data, want[i]) << i;
    }
    EXPECT_EQ(SetupsBetween(w, w.draws[0].offset, w.draws[2].offset), 0u) << "one type: no set-up between";
}

// A list block: a group of one range in the draw's type, then GL mode 5 (a
// triangle strip, type 6) with two ranges.
TEST_F(SubDrawRanges, ListBlockSetsUpEachNewMode) {
    MakeDraw();
    C().SetPrimitiveType(5);
    const MUINT32 block[] = {0, 1, 0, 3, 5, 2, 3, 6, 6, 9, kListBlockEnd, 0};
    const MUINT32* from = Mark();
    ASSERT_TRUE(E().DrawB(block, 0));
    ASSERT_EQ(E().Builder()->GetDrawRecord()->uiSubDrawCount, 3u);
    const Written w = Decode(from);
    ASSERT_EQ(w.draws.size(), 3u);
    EXPECT_EQ(w.draws[0].data, (W{0, 3}));
    EXPECT_EQ(w.draws[1].data, (W{3, 6}));
    EXPECT_EQ(w.draws[2].data, (W{6, 9}));
    EXPECT_EQ(SetupsBetween(w, w.draws[0].offset, w.draws[1].offset), 1u) << "the strip is set up before its group";
    EXPECT_EQ(SetupsBetween(w, w.draws[1].offset, w.draws[2].offset), 0u);

    // An empty group is passed over: one set-up, for the fan (GL mode 6)
    // that follows it, none for the strip it names.
    const MUINT32 gap[] = {0, 1, 0, 3, 5, 0, 6, 1, 3, 6, kListBlockEnd, 0};
    from = Mark();
    ASSERT_TRUE(E().DrawB(gap, 0));
    const Written g = Decode(from);
    ASSERT_EQ(g.draws.size(), 2u);
    EXPECT_EQ(g.draws[1].data, (W{3, 6}));
    EXPECT_EQ(SetupsBetween(g, g.draws[0].offset, g.draws[1].offset), 1u);

    // A header above the mode table names a hardware type itself: 21 is
    // type 5, the draw's own, so nothing is set up before its group.
    const MUINT32 raw[] = {0, 1, 0, 3, 21, 1, 4, 6, kListBlockEnd, 0};
    from = Mark();
    ASSERT_TRUE(E().DrawB(raw, 0));
    const Written r = Decode(from);
    ASSERT_EQ(r.draws.size(), 2u);
    EXPECT_EQ(r.draws[1].data, (W{4, 6}));
    EXPECT_EQ(SetupsBetween(r, r.draws[0].offset, r.draws[1].offset), 0u);

    // Back to the type already set up: no set-up at all between the groups.
    const MUINT32 back[] = {0, 1, 0, 3, 5, 0, 4, 1, 3, 6, kListBlockEnd, 0};
    from = Mark();
    ASSERT_TRUE(E().DrawB(back, 0));
    const Written b = Decode(from);
    ASSERT_EQ(b.draws.size(), 2u);
    EXPECT_EQ(SetupsBetween(b, b.draws[0].offset, b.draws[1].offset), 0u);
}

}  // namespace
