// Draws of one pipeline with another record's state sent between them: a
// built-in program's record leaves its own pixel-stage words on the board,
// and the next draw puts its pipeline's back.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "WDDM/Builtin/BuiltinColorProgram.h"
#include "WDDM/Builtin/BuiltinProgram.h"
#include "WDDM/RsStateEmitter.h"
#include "testbed/render/StreamDecoder.h"
#include "tests/rsdraw/DrawFixture.h"

namespace {

using rdtest::DrawTest;
// A register with its bank, and the value the board holds there.
using Held = std::map<std::pair<std::uint8_t, std::uint32_t>, std::uint32_t>;

// What the board holds when it reaches each draw packet of the stream.
std::vector<Held> HeldAtDraws(const tb::render::StreamDecoder& d, std::vector<Held>* poAfterWrites = nullptr) {
    std::vector<Held> out;
    Held held;
    size_t e = 0;
    const auto& events = d.Events();
    for (const tb::render::DrawPacket& p : d.Draws()) {
        for (; e < events.size() && events[e].offset < p.offset; ++e)
            if (events[e].kind == tb::render::Event::Write) held[{events[e].reg, events[e].bank}] = events[e].value;
        out.push_back(held);
    }
    if (poAfterWrites != nullptr) {
        for (; e < events.size(); ++e)
            if (events[e].kind == tb::render::Event::Write) held[{events[e].reg, events[e].bank}] = events[e].value;
        poAfterWrites->push_back(held);
    }
    return out;
}

// The five built-in programs, constructed in place (they are not made with
// the global operator new).
struct Programs {
    BuiltinBlitProgram blit;
    BuiltinColorProgram colour;
    BuiltinDepthProgramA depthA;
    BuiltinDepthProgramB depthB;
    BuiltinSubSurfaceProgram subSurface;
    // Each program's own initialisation (not virtual).
    bool Init() { return blit.Init() && colour.Init() && depthA.Init() && depthB.Init() && subSurface.Init(); }
    BuiltinProgram& operator[](MUINT32 i) {
        BuiltinProgram* const all[] = {&blit, &colour, &depthA, &depthB, &subSurface};
        return *all[i];
    }
};
struct ProgramCase {
    const char* name;
    MUINT32 index;
};
void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }
const ProgramCase kPrograms[] = {{"Blit", 0}, {"Colour", 1}, {"DepthA", 2}, {"DepthB", 3}, {"SubSurface", 4}};

class BuiltinBetweenDraws : public DrawTest, public ::testing::WithParamInterface<ProgramCase> {};

// Every register the board held at the first draw holds the same value at
// the second draw's packets (the tag counter aside), whatever the built-in
// program's record wrote in between.
TEST_P(BuiltinBetweenDraws, TheNextDrawSendsItsPipelineStateAgain) {
    MakeDraw();
    C().SetPrimitiveType(5);
    const MUINT32 ranges[2] = {0, 12};
    const MUINT32* from = Mark();
    ASSERT_TRUE(E().DrawB(ranges, 1));
    Programs programs;
    BuiltinProgram* program = &programs[GetParam().index];
    ASSERT_TRUE(programs.Init());
    program->State().r.uiKind = 1;  // one rectangle
    const MUINT32* between = Mark();
    ASSERT_TRUE(h->emitter->Emit(&program->State().r, 1, 0));
    const MUINT32* second = Mark();
    ASSERT_TRUE(E().DrawB(ranges, 1));
    const std::vector<std::uint32_t> words = h->WrittenSince(from);

    tb::render::StreamDecoder dec;
    ASSERT_TRUE(dec.DecodeWords(words.data(), words.size())) << dec.Error();
    std::vector<Held> afterProgram;
    tb::render::StreamDecoder upToProgram;
    const size_t firstAndProgram = static_cast<size_t>(second - from);
    ASSERT_TRUE(upToProgram.DecodeWords(words.data(), firstAndProgram)) << upToProgram.Error();
    const std::vector<Held> first = HeldAtDraws(upToProgram, &afterProgram);
    const std::vector<Held> all = HeldAtDraws(dec);
    ASSERT_EQ(first.size(), 1u) << "one draw packet before the program's state";
    ASSERT_EQ(all.size(), 2u);
    ASSERT_GT(second, between);

    constexpr std::uint8_t kRegTagValue = 0xE3;
    MUINT32 uiChangedByProgram = 0;
    for (const auto& [reg, value] : first[0]) {
        if (reg.first == kRegTagValue) continue;
        const auto it = afterProgram[0].find(reg);
        uiChangedByProgram += it != afterProgram[0].end() && it->second != value ? 1 : 0;
        const auto at = all[1].find(reg);
        ASSERT_NE(at, all[1].end());
        EXPECT_EQ(at->second, value) << std::hex << "register 0x" << unsigned(reg.first) << " bank " << reg.second;
    }
    EXPECT_NE(uiChangedByProgram, 0u) << "the program's record changes registers the draw held";
}

INSTANTIATE_TEST_SUITE_P(Programs, BuiltinBetweenDraws, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
