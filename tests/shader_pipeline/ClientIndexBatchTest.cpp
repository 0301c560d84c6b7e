// Client indices of a draw cut into batches: every batch's indices are
// copied into the command stream, and a batch that continues a strip or a
// fan starts with the vertices the primitive needs from the batch before.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/rsdraw/DrawFixture.h"

namespace {

using rdtest::DrawTest;
using rdtest::Words;

class ClientIndexBatches : public DrawTest {
protected:
    // n 16-bit indices 0, 1, 2, ... over as many vertices, drawn as `type`.
    void DrawIndexed(MUINT32 n, MUINT32 type) {
        MakeDraw(6, 0, n);
        std::vector<std::uint32_t> words((n + 1) / 2, 0);
        for (MUINT32 i = 0; i < n; ++i) words[i / 2] |= std::uint32_t(i & 0xFFFF) << (16 * (i & 1));
        indices = tb::render::NewResource(tb::render::ResourceKind::Buffer, 0);
        indices->SetWords(words);
        indices->levels[0].resize(size_t{n} * 2);
        C().SetIndexSource(indices);
        C().SetPrimitiveType(type);
        C().SetIndexSize(2);
        DrawSubRecord rec[1] = {{0, n, 0, 0, 2, 0, type}};
        const MUINT32* from = Mark();
        ASSERT_TRUE(E().DrawA(rec, 1));
        // The index values of every batch's data block. A block right after
        // another is the copy the batch's output passes draw: its indices
        // less the lowest of the block before.
        bool afterBlock = false;
        for (const Words& p : Packets(from)) {
            const bool block = ((p.header >> 24) & ~0x40u) == 0x24;
            std::vector<MUINT32> v;
            for (std::uint32_t w : p.data) v.push_back(w & 0xFFFF), v.push_back(w >> 16);
            if (block && afterBlock) {
                ASSERT_FALSE(blocks.empty());
                const std::vector<MUINT32>& own = blocks.back();
                ASSERT_EQ(v.size(), own.size());
                const MUINT32 lowest = *std::min_element(own.begin(), own.end());
                for (size_t i = 0; i < v.size(); ++i) EXPECT_EQ(v[i], own[i] - lowest) << i;
            } else if (block) {
                blocks.push_back(v);
            }
            afterBlock = block;
        }
    }
    // The length of the run of a block that counts up from position `from`
    // (the batch's own indices; padding repeats the last one).
    static MUINT32 Run(const std::vector<MUINT32>& v, MUINT32 from) {
        MUINT32 k = from;
        while (k + 1 < v.size() && v[k + 1] == v[k] + 1) ++k;
        return k + 1 - from;
    }

    std::vector<std::vector<MUINT32>> blocks;
};

TEST_F(ClientIndexBatches, AStripContinuesWithTheLastTwoIndicesOfTheBatchBefore) {
    const MUINT32 n = 9000;
    DrawIndexed(n, 6);
    ASSERT_GE(blocks.size(), 2u);
    MUINT32 next = 0;  // the next index of the draw not yet written
    for (size_t b = 0; b < blocks.size(); ++b) {
        SCOPED_TRACE(b);
        const std::vector<MUINT32>& v = blocks[b];
        ASSERT_GE(v.size(), 3u);
        if (b == 0) {
            EXPECT_EQ(v[0], 0u);
        } else {
            // The two vertices that close the strip's last triangle, then the new ones.
            EXPECT_EQ(v[0], next - 2);
            EXPECT_EQ(v[1], next - 1);
        }
        next = v[0] + Run(v, 0);
    }
    EXPECT_EQ(next, n) << "every index is drawn once, in order";
}

TEST_F(ClientIndexBatches, AFanContinuesWithItsCentreAndTheLastIndex) {
    const MUINT32 n = 9000;
    DrawIndexed(n, 7);
    ASSERT_GE(blocks.size(), 2u);
    MUINT32 next = Run(blocks[0], 0);
    EXPECT_EQ(blocks[0][0], 0u);
    for (size_t b = 1; b < blocks.size(); ++b) {
        SCOPED_TRACE(b);
        const std::vector<MUINT32>& v = blocks[b];
        ASSERT_GE(v.size(), 3u);
        EXPECT_EQ(v[0], 0u) << "the fan's centre";
        EXPECT_EQ(v[1], next - 1);
        EXPECT_EQ(v[2], next);
        next = v[1] + Run(v, 1);
    }
    EXPECT_EQ(next, n);
}

}  // namespace
