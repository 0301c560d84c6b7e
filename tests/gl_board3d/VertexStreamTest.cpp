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

// The pass's sub-program is read where registers 0xC2 (its page, the
// memory-type bits left out) and 0xC3 (its word in the page) name it, and
// ends three words after its first word with the marker: bit 62 in a
// class 8-15 word, bit 60 in a class 0-1 word.
TEST(BoardVertexStreams, ThePassesSubProgramEndsThreeWordsAfterItsMarker) {
    constexpr std::uint64_t kWord = 0xA2DE714FE03F841Cull;  // class 10
    constexpr std::uint64_t kMarked = kWord | 1ull << 62;   // class 14
    constexpr std::uint64_t kMarkedLow = 1ull << 60;        // class 1: a marked filler
    const std::vector<W> streams = {{0xD8, 1}, {0xD9, 0x100}, {0xDA, 48}, {0xDB, 16}};
    const auto put = [](Fixture& f, std::uint32_t at, const std::vector<std::uint64_t>& words) {
        for (std::size_t k = 0; k < words.size(); ++k)
            for (int i = 0; i < 8; ++i) f.memory[at + 8 * k + i] = static_cast<std::uint8_t>(words[k] >> (8 * i));
    };
    struct Case {
        const char* name;
        std::uint32_t c2, c3;
        std::vector<std::uint64_t> words;  // written at 0x2000 + 8 * c3
        std::size_t length;                // 0: refused
        const char* reason;
    } const kCases[] = {
        {"marker on the fourth word from the end",
         0x2001,
         0,
         {kWord, kMarked, kWord, kWord, 0, kWord, kMarked},
         5,
         "a sub-program of 5 words at 0x00002000"},
        {"a marked filler, the program after another",
         0x2000,
         4,
         {kWord, kWord, kMarkedLow, 0, 0, 0},
         6,
         "a sub-program of 6 words at 0x00002020"},
        {"no marker", 0x2000, 0, {kWord}, 0, "carries the end marker"},
        {"a word past board memory", kBoardBytes - 0x1000, 510, {kMarked}, 0, "lies outside board memory"},
        {"a word offset past the page", 0x2000, 512, {}, 0, "word 512 of a 512-word page"},
    };
    for (const Case& c : kCases) {
        Fixture f;
        if (!c.words.empty()) put(f, (c.c2 & ~0xFFFu) + 8 * c.c3, c.words);
        std::vector<W> writes = streams;
        writes.push_back({0xC2, c.c2});
        writes.push_back({0xC3, c.c3});
        EXPECT_EQ(f.Draw(writes, 0, 3), tb::Sim3dPath::Result::Undrawn) << c.name;
        EXPECT_NE(f.path.Reason().find(c.reason), std::string::npos) << c.name << ": " << f.path.Reason();
        if (c.length != 0) {
            EXPECT_EQ(f.path.Program().words, std::vector<std::uint64_t>(c.words.begin(), c.words.begin() + c.length))
                << c.name;
        }
    }
}

}  // namespace
}  // namespace boardstreams
