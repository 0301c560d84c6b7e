// Validation, the pipeline cache and the draw inputs of the draw engine.
#include "tests/rsdraw/DrawFixture.h"

namespace {

using rdtest::DrawTest;

TEST_F(DrawTest, ListDrawWritesOneRangePacketAndTheSecondDrawBuildsNoPipeline) {
    MakeDraw();
    C().SetPrimitiveType(5);
    const MUINT32 ranges[2] = {0, 12};
    const MUINT32* from = Mark();
    ASSERT_TRUE(E().DrawB(ranges, 1));
    EXPECT_EQ(E().PipelineCount(), 1u);
    auto draws = DrawPackets(Packets(from));
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].header, 0x23000001u);
    EXPECT_EQ(draws[0].data, (std::vector<std::uint32_t>{0, 12}));
    const MUINT32 serial = E().PipelineSerial();
    ASSERT_TRUE(E().DrawB(ranges, 1));
    EXPECT_EQ(E().PipelineSerial(), serial);
    EXPECT_EQ(E().PipelineCount(), 1u);
}

}  // namespace
