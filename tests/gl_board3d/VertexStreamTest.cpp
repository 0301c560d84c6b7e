// The vertex streams of the board's 3D path: registers 0xD8 to 0xDB name
// each stream's address, readable size, stride and input register; a draw
// whose vertices a stream cannot give (past its size, outside board
// memory, fewer streams given than named) is refused with that reason
// before anything is read.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testbed/board/Sim3dPath.h"

namespace boardstreams {
namespace {

struct W {
    std::uint8_t reg;
    std::uint32_t value;
};

// 64 KiB of board memory at address 0.
constexpr std::uint32_t kBoardBytes = 1u << 16;

struct Fixture {
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(kBoardBytes);
    tb::Sim3dPath path;
    tb::render::RegisterState st;
    tb::Sim3dPath::Result Draw(const std::vector<W>& writes, std::uint32_t first, std::uint32_t end) {
        st.Apply(0x22, 3);  // triangles
        for (const W& w : writes) {
            st.Apply(w.reg, w.value);
            path.Observe(w.reg, w.value);
        }
        const auto at = [this](std::uint32_t a, std::uint32_t n) -> std::uint8_t* {
            return std::uint64_t{a} + n <= memory.size() ? memory.data() + a : nullptr;
        };
        return path.Draw(st, 0x23000001, {first, end}, 0x1000, at);
    }
};

TEST(BoardVertexStreams, TheRegistersGiveEachStreamAndItsInput) {
    Fixture f;
    f.Draw(
        {{0xD8, 2}, {0xD9, 0x100}, {0xDA, 48}, {0xDB, 16 | 0u << 16}, {0xD9, 0x400}, {0xDA, 36}, {0xDB, 12 | 3u << 16}},
        0, 3);
    ASSERT_EQ(f.path.Streams().size(), 2u);
    EXPECT_EQ(f.path.Streams()[0].address, 0x100u);
    EXPECT_EQ(f.path.Streams()[0].size, 48u);
    EXPECT_EQ(f.path.Streams()[0].stride, 16u);
    EXPECT_EQ(f.path.Streams()[1].input, 3u);
    EXPECT_EQ(f.path.Streams()[1].stride, 12u);
    // Both readable: the path goes on to what it lacks next.
    EXPECT_NE(f.path.Reason().find("no vertex sub-program run (2 vertex streams readable"), std::string::npos)
        << f.path.Reason();
    // A new list replaces the old one.
    f.Draw({{0xD8, 1}, {0xD9, 0x200}, {0xDA, 64}, {0xDB, 16}}, 0, 3);
    ASSERT_EQ(f.path.Streams().size(), 1u);
    EXPECT_EQ(f.path.Streams()[0].address, 0x200u);
}

TEST(BoardVertexStreams, AStreamThatCannotGiveTheDrawsVerticesIsRefusedWithItsReason) {
    struct Case {
        const char* name;
        std::vector<W> writes;
        std::uint32_t first, end;
        const char* reason;
    } const kCases[] = {
        {"never named", {}, 0, 3, "register 0xD8 never named"},
        {"no streams", {{0xD8, 0}}, 0, 3, "names 0 vertex streams"},
        {"fewer given than named", {{0xD8, 2}, {0xD9, 0}, {0xDA, 48}, {0xDB, 16}}, 0, 3, "names 2 vertex streams, 1"},
        // Three vertices of 16 bytes need 36 bytes at least (the last one's
        // first component); 32 hold only two.
        {"past its size", {{0xD8, 1}, {0xD9, 0}, {0xDA, 32}, {0xDB, 16}}, 0, 3, "vertex 2 lies past the stream's 32"},
        {"past board memory",
         {{0xD8, 1}, {0xD9, kBoardBytes - 16}, {0xDA, 48}, {0xDB, 16}},
         0,
         3,
         "lies outside board memory"},
        // The last vertex's offset overflows 32 bits: refused, not wrapped.
        {"beyond 4 GiB",
         {{0xD8, 1}, {0xD9, 0xFFFFF000u}, {0xDA, 0xFFFFFFFFu}, {0xDB, 0x8000}},
         0,
         3,
         "lies outside board memory"},
    };
    for (const Case& c : kCases) {
        Fixture f;
        EXPECT_EQ(f.Draw(c.writes, c.first, c.end), tb::Sim3dPath::Result::Undrawn) << c.name;
        EXPECT_NE(f.path.Reason().find(c.reason), std::string::npos) << c.name << ": " << f.path.Reason();
        EXPECT_NE(f.path.Reason().find("draw 23000001"), std::string::npos) << c.name << ": " << f.path.Reason();
    }
}

}  // namespace
}  // namespace boardstreams
