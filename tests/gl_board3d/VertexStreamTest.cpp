// The vertex streams of the board's 3D path: registers 0xD8 to 0xDB name
// each stream's address, readable size, stride and input register; a draw
// whose vertices a stream cannot give (past its size, outside board
// memory, fewer streams given than named) is refused with that reason
// before anything is read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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

// Index data that lies in the command buffer of the packet lies whole in a
// data block of that buffer written before the packet: anywhere else in the
// buffer the packet would read commands as its indices (a draw whose passes
// went on in a later buffer than the indices they name, or a packet naming
// more indices than its block holds).
TEST(BoardIndexData, IndexDataInTheCommandBufferIsReadOnlyFromItsDataBlocksBeforeThePacket) {
    Fixture f;
    f.st.Apply(0x22, 3);
    const auto at = [&f](std::uint32_t a, std::uint32_t n) -> std::uint8_t* {
        return std::uint64_t{a} + n <= f.memory.size() ? f.memory.data() + a : nullptr;
    };
    // A 16-bit packet's end word: whole dwords, bit 1 for an end in the
    // middle of the last one (one index, 2 bytes, by default).
    const auto refused = [&](std::uint32_t first, std::uint32_t packet, std::uint32_t end = 0) {
        const std::uint32_t e = end != 0 ? end : first + 6;
        const bool undrawn = f.path.Draw(f.st, 0x26000001, {first, e}, packet, at) == tb::Sim3dPath::Result::Undrawn;
        return undrawn && f.path.Reason().find("outside the data blocks") != std::string::npos;
    };
    f.path.BeginBuffer(0x1000, 0x2000);
    EXPECT_TRUE(refused(0x1010, 0x1100)) << "no data block in the buffer yet";
    // A data block of three words at 0x1008 (its count and header first).
    EXPECT_EQ(f.path.Draw(f.st, 0x24000002, {0, 0, 0}, 0x1008, at), tb::Sim3dPath::Result::Data);
    f.path.DataBlock(0x1008, 0x101C);
    EXPECT_FALSE(refused(0x1010, 0x1100)) << f.path.Reason();
    EXPECT_FALSE(refused(0x1010, 0x101C)) << "the packet right after the block: " << f.path.Reason();
    EXPECT_TRUE(refused(0x101C, 0x1100)) << "from the block's end";
    // The whole range counts: three 16-bit indices in the block's last two
    // words end 2 bytes before it; a fourth dword runs past it.
    EXPECT_FALSE(refused(0x1014, 0x1100, (0x1014 + 8) | 2)) << f.path.Reason();
    EXPECT_FALSE(refused(0x1010, 0x1100, 0x1010 + 12)) << "all three words: " << f.path.Reason();
    EXPECT_TRUE(refused(0x1014, 0x1100, (0x1014 + 12) | 2)) << "five indices, the last past the block";
    EXPECT_TRUE(refused(0x1010, 0x1100, 0x1010 + 16)) << "a dword past the block";
    EXPECT_TRUE(refused(0x1010, 0x1010)) << "a block after the packet";
    // Index data outside the buffer (an element buffer) is not the buffer's.
    EXPECT_FALSE(refused(0x3000, 0x1100)) << f.path.Reason();
    // The next buffer at the same place starts without blocks.
    f.path.BeginBuffer(0x1000, 0x2000);
    EXPECT_TRUE(refused(0x1010, 0x1100));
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

// The set-up stage holds 24 interpolator descriptors: a pixel pass given
// more is refused with the count, not drawn without the inputs past them.
TEST(BoardVertexStreams, APixelPassWithMoreInterpolatorDescriptorsThanTheSetUpHoldsIsRefused) {
    for (const std::uint32_t n : {24u, 25u, 32u}) {
        Fixture f;
        std::vector<W> writes = {{0xD7, 1u << 29}, {0x28, 0}, {0xD8, 1}, {0xD9, 0x100}, {0xDA, 48}, {0xDB, 16}};
        for (std::uint32_t k = 0; k < n; ++k) writes.push_back({0x23, k});
        EXPECT_EQ(f.Draw(writes, 0, 3), tb::Sim3dPath::Result::Undrawn) << n;
        const bool refused =
            f.path.Reason().find(std::to_string(n) + " interpolator descriptors in register 0x23, more than the 24") !=
            std::string::npos;
        EXPECT_EQ(refused, n > 24) << n << ": " << f.path.Reason();
        EXPECT_EQ(f.path.StreamWords(), n);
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

// The vertex pass: the fetch records fill the input registers from the
// pass's elements (two inputs of one interleaved stream at their offsets,
// the halves where the selectors put them, the defaults of a record of no
// element only where no element fed the register), the constant window
// loads the registers the program reads, and output pairs 0 and 1
// (registers 17, 19 and 21, 23) land in planes 0 and 1 at 16 bytes per
// vertex. The shader unit is a stand-in that adds what the test says.
struct VertexPass : Fixture {
    static constexpr std::uint32_t kStream = 0x100, kProgram = 0x8000, kPlane0 = 0x4000, kPlane1 = 0x5000;
    static std::uint32_t Fetch(std::initializer_list<std::uint32_t> sel, std::uint32_t format, std::uint32_t reg,
                               std::uint32_t offsetWords) {
        std::uint32_t c = format << 13 | reg << 17 | offsetWords << 22, i = 0;
        for (std::uint32_t v : sel) c |= v << (1 + 3 * i++);
        return c;
    }
    static std::uint32_t Bits(float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    }
    static float Float(const std::uint8_t* p) {
        float f;
        std::memcpy(&f, p, 4);
        return f;
    }
    // Vertex v: x, y, then r, g, b.
    float vertex[3][5] = {{-0.5f, 0.25f, 1, 0.5f, 0}, {0.75f, -1, 0, 1, 0.25f}, {2, 3, 0.125f, 0, 1}};
    std::vector<std::uint32_t> asked;
    VertexPass() {
        std::memcpy(memory.data() + kStream, vertex, sizeof vertex);
        memory[kProgram + 7] = 0x10;  // one marked word, three more
        path.SetShaderUnit([this](tb::Sim3dRun& run) {
            std::uint32_t p[4][2], c[2];
            for (const std::uint32_t code : {71u, 70u, 78u, 79u, 86u}) asked.push_back(code);
            if (!run.input(71, p[0]) || !run.input(70, p[1]) || !run.input(78, p[2]) || !run.input(79, p[3]) ||
                !run.constant(3, c)) {
                run.error = "an operand the board did not answer";
                return false;
            }
            std::uint32_t d[2];
            if (!run.input(86, d) || Float(reinterpret_cast<std::uint8_t*>(d)) != 1.0f) {
                run.error = "register 4 does not hold its defaults";
                return false;
            }
            run.reg[17][0] = p[0][0], run.reg[17][1] = p[0][1], run.reg[19][0] = p[1][0], run.reg[19][1] = p[1][1];
            for (int l = 0; l < 2; ++l)
                run.reg[21][l] = Bits(Float(reinterpret_cast<std::uint8_t*>(&p[2][l])) +
                                      Float(reinterpret_cast<std::uint8_t*>(&c[l])));
            run.reg[23][0] = p[3][0], run.reg[23][1] = p[3][1];
            for (int r : {17, 19, 21, 23}) run.written[r] = 3;
            return true;
        });
    }
    std::vector<W> Writes(std::vector<W> more = {}) const {
        std::vector<W> w = {{0xB0, kPlane0},
                            {0xB2, kPlane1},
                            {0xC2, kProgram},
                            {0xC3, 0},
                            {0x8F, 0xC0000600u},
                            {0x96, Bits(0.5f)},
                            {0x97, Bits(-0.25f)},
                            {0xD8, 1},
                            {0xD9, kStream},
                            {0xDA, 60},
                            {0xDB, 20},
                            // The position: x, y on the odd half.
                            {0xDC, Fetch({4, 5, 0, 1}, 0, 0, 0)},
                            {0xDD, 0},
                            // The colour at 8 bytes: r, g, b, 1.
                            {0xDC, Fetch({0, 1, 2, 5}, 0, 2, 2)},
                            {0xDD, 0},
                            // Defaults for a register an element fed, and for one none did.
                            {0xDC, Fetch({4, 4, 4, 5}, 4, 0, 0)},
                            {0xDD, 36},
                            {0xDC, Fetch({5, 5, 5, 5}, 4, 4, 0)},
                            {0xDD, 36}};
        w.insert(w.end(), more.begin(), more.end());
        return w;
    }
};

TEST(BoardVertexPass, TheFetchRecordsFeedTheProgramAndItsOutputsFillThePlanes) {
    VertexPass f;
    ASSERT_EQ(f.Draw(f.Writes(), 0, 3), tb::Sim3dPath::Result::Drawn) << f.path.Reason();
    EXPECT_EQ(f.path.VerticesRun(), 3u);
    for (int v = 0; v < 3; ++v) {
        SCOPED_TRACE(v);
        const std::uint8_t* p0 = f.memory.data() + VertexPass::kPlane0 + 16 * v;
        const std::uint8_t* p1 = f.memory.data() + VertexPass::kPlane1 + 16 * v;
        const float* x = f.vertex[v];
        EXPECT_EQ((std::vector<float>{VertexPass::Float(p0), VertexPass::Float(p0 + 4), VertexPass::Float(p0 + 8),
                                      VertexPass::Float(p0 + 12)}),
                  (std::vector<float>{x[0], x[1], 0, 1}));
        EXPECT_EQ((std::vector<float>{VertexPass::Float(p1), VertexPass::Float(p1 + 4), VertexPass::Float(p1 + 8),
                                      VertexPass::Float(p1 + 12)}),
                  (std::vector<float>{x[2] + 0.5f, x[3] - 0.25f, x[4], 1}));
    }
    // A vertex the packet does not name is not computed.
    EXPECT_EQ(VertexPass::Float(f.memory.data() + VertexPass::kPlane0 + 48), 0.0f);
}

// Fetch format 6: the element's signed 16-bit integers, taken as they are
// (not scaled), here the position's x and y of an element whose first word
// holds them and whose colour follows at 8 bytes.
TEST(BoardVertexPass, FetchFormat6ReadsSignedShortsAsTheyAre) {
    VertexPass f;
    constexpr std::uint32_t kShorts = 0x200;
    const std::int16_t xy[3][2] = {{-3, 7}, {32767, -32768}, {0, -1}};
    for (int v = 0; v < 3; ++v) {
        std::memcpy(f.memory.data() + kShorts + 20 * v, xy[v], 4);
        std::memcpy(f.memory.data() + kShorts + 20 * v + 8, &f.vertex[v][2], 12);
    }
    std::vector<W> writes = f.Writes();
    for (W& w : writes) {
        if (w.reg == 0xD9) w.value = kShorts;
        if (w.value == VertexPass::Fetch({4, 5, 0, 1}, 0, 0, 0)) w.value = VertexPass::Fetch({4, 5, 0, 1}, 6, 0, 0);
    }
    ASSERT_EQ(f.Draw(writes, 0, 3), tb::Sim3dPath::Result::Drawn) << f.path.Reason();
    for (int v = 0; v < 3; ++v) {
        SCOPED_TRACE(v);
        const std::uint8_t* p0 = f.memory.data() + VertexPass::kPlane0 + 16 * v;
        EXPECT_EQ((std::vector<float>{VertexPass::Float(p0), VertexPass::Float(p0 + 4), VertexPass::Float(p0 + 8),
                                      VertexPass::Float(p0 + 12)}),
                  (std::vector<float>{float(xy[v][0]), float(xy[v][1]), 0, 1}));
    }
}

// The integer fetch formats: the position's x and y from the element's
// first two components, 16-bit integers or bytes (the byte formats read the
// four bytes whole), as they are or scaled, unsigned c / (2^b - 1) and signed
// c / (2^(b-1) - 1) but at least -1. Formats 7 and 14 are the
// fixed-function forms of 8 and 15.
TEST(BoardVertexPass, TheIntegerFetchFormatsReadTheirComponentsAsTheyAreOrScaled) {
    struct Case {
        std::uint32_t format;
        bool bytes;
        std::int32_t c[3][2];
        float want[3][2];
    } const kCases[] = {
        {4, false, {{0, 1}, {65535, 32768}, {7, 300}}, {{0, 1}, {65535, 32768}, {7, 300}}},
        {5, false, {{0, 65535}, {32768, 1}, {13107, 52428}}, {{0, 1}, {32768 / 65535.0f, 1 / 65535.0f}, {0.2f, 0.8f}}},
        {7, false, {{-32768, 32767}, {0, -32767}, {-1, 16384}}, {{-1, 1}, {0, -1}, {-1 / 32767.0f, 16384 / 32767.0f}}},
        {8, false, {{-32768, 32767}, {0, -32767}, {-1, 16384}}, {{-1, 1}, {0, -1}, {-1 / 32767.0f, 16384 / 32767.0f}}},
        {11, true, {{0, 255}, {128, 1}, {17, 200}}, {{0, 255}, {128, 1}, {17, 200}}},
        {13, true, {{-128, 127}, {0, -1}, {-77, 64}}, {{-128, 127}, {0, -1}, {-77, 64}}},
        {14, true, {{-128, 127}, {0, -127}, {-1, 64}}, {{-1, 1}, {0, -1}, {-1 / 127.0f, 64 / 127.0f}}},
        {15, true, {{-128, 127}, {0, -127}, {-1, 64}}, {{-1, 1}, {0, -1}, {-1 / 127.0f, 64 / 127.0f}}},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.format);
        VertexPass f;
        constexpr std::uint32_t kElements = 0x200;
        for (int v = 0; v < 3; ++v) {
            std::uint8_t e[8] = {};
            for (int c = 0; c < 2; ++c) {
                if (k.bytes) {
                    e[c] = static_cast<std::uint8_t>(k.c[v][c]);
                } else {
                    const std::uint16_t h = static_cast<std::uint16_t>(k.c[v][c]);
                    std::memcpy(e + 2 * c, &h, 2);
                }
            }
            if (k.bytes) e[2] = 0x80, e[3] = 0xFF;  // read with the first two, not taken
            std::memcpy(f.memory.data() + kElements + 20 * v, e, 8);
            std::memcpy(f.memory.data() + kElements + 20 * v + 8, &f.vertex[v][2], 12);
        }
        std::vector<W> writes = f.Writes();
        for (W& w : writes) {
            if (w.reg == 0xD9) w.value = kElements;
            if (w.value == VertexPass::Fetch({4, 5, 0, 1}, 0, 0, 0))
                w.value = VertexPass::Fetch({4, 5, 0, 1}, k.format, 0, 0);
        }
        ASSERT_EQ(f.Draw(writes, 0, 3), tb::Sim3dPath::Result::Drawn) << f.path.Reason();
        for (int v = 0; v < 3; ++v) {
            SCOPED_TRACE(v);
            const std::uint8_t* p0 = f.memory.data() + VertexPass::kPlane0 + 16 * v;
            EXPECT_FLOAT_EQ(VertexPass::Float(p0), k.want[v][0]);
            EXPECT_FLOAT_EQ(VertexPass::Float(p0 + 4), k.want[v][1]);
            EXPECT_EQ(VertexPass::Float(p0 + 8), 0.0f);
            EXPECT_EQ(VertexPass::Float(p0 + 12), 1.0f);
        }
    }
}

TEST(BoardVertexPass, APassTheBoardCannotCarryOutIsRefusedWithItsReasonAndWritesNothing) {
    struct Case {
        const char* name;
        std::vector<W> more;
        const char* reason;
    } const kCases[] = {
        {"no fetch records",
         {{0xD8, 1}, {0xD9, VertexPass::kStream}, {0xDA, 60}, {0xDB, 20}},
         "no fetch records in registers 0xDC and 0xDD"},
        {"a stream no element holds",
         {{0xDC, VertexPass::Fetch({0, 1, 2, 3}, 0, 6, 0)}, {0xDD, 3}},
         "fetch record 4 reads stream 3, which no element of the pass holds"},
        {"a format the board does not read",
         {{0xDC, VertexPass::Fetch({0, 1, 2, 3}, 9, 6, 0)}, {0xDD, 0}},
         "fetch format 9"},
        {"past the element's bytes",
         {{0xDC, VertexPass::Fetch({0, 1, 2, 3}, 0, 6, 2)}, {0xDD, 0}},
         "fetch record 4: vertex 2 lies past"},
        {"an input no record fed",
         {{0xD8, 1},
          {0xD9, VertexPass::kStream},
          {0xDA, 60},
          {0xDB, 20},
          {0xDC, VertexPass::Fetch({0, 1, 2, 3}, 0, 0, 0)},
          {0xDD, 0}},
         "the shader unit stopped: an operand the board did not answer"},
        {"a pixel record's pass", {{0xD7, 1u << 29}}, "no pixel sub-program run (1 vertex stream readable"},
        {"outputs no plane takes",
         {{0xB0, 0}},
         "vertex 0: the program wrote output 0 (registers 17 and 19), but register 0xB0 names no plane"},
        {"planes closer than the pass's vertices",
         {{0xB2, VertexPass::kPlane0 + 32}},
         "vertices 0 to 2 take 3 entries of plane 0 at 0x00004000, which reach plane 1 at 0x00004020: the store's "
         "planes hold 2 entries"},
    };
    for (const Case& c : kCases) {
        VertexPass f;
        EXPECT_EQ(f.Draw(f.Writes(c.more), 0, 3), tb::Sim3dPath::Result::Undrawn) << c.name;
        EXPECT_NE(f.path.Reason().find(c.reason), std::string::npos) << c.name << ": " << f.path.Reason();
        EXPECT_EQ(f.path.VerticesRun(), 0u) << c.name;
        EXPECT_EQ(VertexPass::Float(f.memory.data() + VertexPass::kPlane0), 0.0f) << c.name;
        EXPECT_EQ(VertexPass::Float(f.memory.data() + VertexPass::kPlane1), 0.0f) << c.name;
    }
    // Without a shader unit the vertex pass is left undrawn, and says why.
    Fixture g;
    VertexPass f;
    g.memory = f.memory;
    EXPECT_EQ(g.Draw(f.Writes(), 0, 3), tb::Sim3dPath::Result::Undrawn);
    EXPECT_NE(g.path.Reason().find("no vertex sub-program run (1 vertex stream readable; a sub-program of 4 words"),
              std::string::npos)
        << g.path.Reason();
    EXPECT_NE(g.path.Reason().find("no shader unit model attached"), std::string::npos) << g.path.Reason();
}

// A vertex set of two passes: the first pass's colour slot 0 takes its
// output declarations into the link buffer (format word: mode 3, link slot
// 1 of 3, register format 0), register 17 at slot 1 and register 19 at
// slot 2 of each vertex, while colour slot 1 stays a plane; the second
// pass fetches nothing and its unit 1 (coordinate source 3, two links of
// two halves) fills registers 4 to 7 from halves 2 to 5 before its words
// run, which hand registers 4 and 6 on to plane 0 of its own.
struct LinkedPasses : VertexPass {
    static constexpr std::uint32_t kLinks = 0x6000, kOut = 0x7000;
    static constexpr std::uint32_t kLinkFormat = 3u << 16 | 2u << 8 | 3u;
    // Unit 1: source 3, coordinate count 3, a set of 3 slots.
    static constexpr std::uint32_t kUnit = 3u | 3u << 21 | 3u << 24;
    // Halves read in the order bits 24-31, 0-7, 8-15, 16-23: 2, 3, 4, 5.
    static constexpr std::uint32_t kHalves = 3u | 4u << 8 | 5u << 16 | 2u << 24;
    std::vector<W> First(std::vector<W> more = {}) const {
        std::vector<W> w = Writes({{0xB0, kLinks}, {0xB1, kLinkFormat}});
        w.insert(w.end(), more.begin(), more.end());
        return w;
    }
    std::vector<W> Second(std::vector<W> more = {}) const {
        std::vector<W> w = {{0xD8, 0},       {0x71, kUnit}, {0xF0, 1u << 13}, {0x78, kLinks},
                            {0x79, kHalves}, {0xB0, kOut},  {0xB1, 0},        {0xB2, 0}};
        w.insert(w.end(), more.begin(), more.end());
        return w;
    }
    void ReadingUnit() {
        path.SetShaderUnit([](tb::Sim3dRun& run) {
            for (unsigned r = 4; r < 8; ++r)
                if (!run.preloaded[r]) {
                    run.error = "register " + std::to_string(r) + " was not filled";
                    return false;
                }
            for (int l = 0; l < 2; ++l) run.reg[17][l] = run.preload[4][l], run.reg[19][l] = run.preload[6][l];
            run.written[17] = run.written[19] = 3;
            return true;
        });
    }
};

TEST(BoardVertexPass, ALinkedSetsPassesHandTheirValuesThroughTheLinkBuffer) {
    LinkedPasses f;
    ASSERT_EQ(f.Draw(f.First(), 0, 3), tb::Sim3dPath::Result::Drawn) << f.path.Reason();
    for (int v = 0; v < 3; ++v) {
        SCOPED_TRACE(v);
        const std::uint8_t* at = f.memory.data() + LinkedPasses::kLinks + 16 * 3 * v;
        const float* x = f.vertex[v];
        // Registers 17 (x, y) and 19 (0, 1) at slots 1 and 2; slot 0 and
        // the second halves untouched; plane 1 as before.
        EXPECT_EQ((std::vector<float>{VertexPass::Float(at + 16), VertexPass::Float(at + 20),
                                      VertexPass::Float(at + 32), VertexPass::Float(at + 36)}),
                  (std::vector<float>{x[0], x[1], 0, 1}));
        for (const int o : {0, 4, 8, 12, 24, 28, 40, 44}) EXPECT_EQ(VertexPass::Float(at + o), 0.0f) << o;
        EXPECT_EQ(VertexPass::Float(f.memory.data() + VertexPass::kPlane1 + 16 * v + 8), x[4]);
    }
    EXPECT_EQ(VertexPass::Float(f.memory.data() + VertexPass::kPlane0), 0.0f) << "no plane at 0x4000 this time";
    f.ReadingUnit();
    ASSERT_EQ(f.Draw(f.Second(), 0, 3), tb::Sim3dPath::Result::Drawn) << f.path.Reason();
    for (int v = 0; v < 3; ++v) {
        SCOPED_TRACE(v);
        const std::uint8_t* p = f.memory.data() + LinkedPasses::kOut + 16 * v;
        const float* x = f.vertex[v];
        EXPECT_EQ((std::vector<float>{VertexPass::Float(p), VertexPass::Float(p + 4), VertexPass::Float(p + 8),
                                      VertexPass::Float(p + 12)}),
                  (std::vector<float>{x[0], x[1], 0, 1}));
    }
}

// The link buffer holds a batch's vertices as the planes do, from the
// packet's lowest vertex: a triangle of vertices 1 to 3 (the fourth a
// zeroed one past the three given) writes and reads its vertices from
// entry 0 (a buffer sized for one batch is not passed by later ones).
TEST(BoardVertexPass, ALinkedSetsLinksAreCountedFromThePacketsFirstVertex) {
    LinkedPasses f;
    std::vector<W> first = f.First();
    for (W& w : first)
        if (w.reg == 0xDA) w.value = 80;
    ASSERT_EQ(f.Draw(first, 1, 4), tb::Sim3dPath::Result::Drawn) << f.path.Reason();
    for (int v = 1; v < 3; ++v) {
        SCOPED_TRACE(v);
        const std::uint8_t* at = f.memory.data() + LinkedPasses::kLinks + 16 * 3 * (v - 1);
        EXPECT_EQ(VertexPass::Float(at + 16), f.vertex[v][0]);
        EXPECT_EQ(VertexPass::Float(at + 20), f.vertex[v][1]);
    }
    f.ReadingUnit();
    ASSERT_EQ(f.Draw(f.Second(), 1, 4), tb::Sim3dPath::Result::Drawn) << f.path.Reason();
    for (int v = 1; v < 3; ++v) {
        SCOPED_TRACE(v);
        const std::uint8_t* p = f.memory.data() + LinkedPasses::kOut + 16 * (v - 1);
        EXPECT_EQ(VertexPass::Float(p), f.vertex[v][0]);
        EXPECT_EQ(VertexPass::Float(p + 4), f.vertex[v][1]);
    }
}

TEST(BoardVertexPass, ALinkThePassCannotReachIsRefusedWithItsReasonAndWritesNothing) {
    struct Case {
        const char* name;
        bool second;  // the reading pass (after a first pass that drew)
        std::vector<W> more;
        const char* reason;
    } const kCases[] = {
        {"a second declaration past the set's slots",
         false,
         {{0xB1, 3u << 16 | 4u << 8 | 3u}},
         "colour slot 0 writes link slot 3 of a set of 3 slots"},
        {"a link group past board memory",
         false,
         {{0xB0, kBoardBytes - 16}},
         "vertex 0 of link group 0 at 0x0000FFF0 lies outside board memory"},
        {"a unit whose buffer was never named",
         true,
         {{0x72, LinkedPasses::kUnit}},
         "unit 2 reads link values, but register 0x78"},
        {"a half past the set's slots",
         true,
         {{0x79, 3u | 4u << 8 | 6u << 16 | 2u << 24}},
         "unit 1 reads link half 6 of a set of 3 slots"},
        {"a link buffer past board memory",
         true,
         {{0x78, kBoardBytes - 64}},
         "vertex 1: link half 2 of unit 1 at 0x00010000 lies outside board memory"},
    };
    for (const Case& c : kCases) {
        LinkedPasses f;
        if (c.second) {
            ASSERT_EQ(f.Draw(f.First(), 0, 3), tb::Sim3dPath::Result::Drawn) << c.name << ": " << f.path.Reason();
            f.ReadingUnit();
        }
        EXPECT_EQ(f.Draw(c.second ? f.Second(c.more) : f.First(c.more), 0, 3), tb::Sim3dPath::Result::Undrawn)
            << c.name;
        EXPECT_NE(f.path.Reason().find(c.reason), std::string::npos) << c.name << ": " << f.path.Reason();
        const std::uint32_t written = c.second ? LinkedPasses::kOut : LinkedPasses::kLinks + 16;
        EXPECT_EQ(VertexPass::Float(f.memory.data() + written), 0.0f) << c.name;
        EXPECT_EQ(VertexPass::Float(f.memory.data() + VertexPass::kPlane1 + 8), c.second ? f.vertex[0][4] : 0.0f)
            << c.name;
    }
}

}  // namespace
}  // namespace boardstreams
