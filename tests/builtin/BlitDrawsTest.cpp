// The blit engine's vertex draws on a device of the simulated board: the
// rectangle streams bound into the draw state, the stored vertex programs
// and their binding, the block and coefficient-point draws and the stream
// draws, read from the state record and from the decoded command buffers.
#include <array>
#include <cstring>
#include <vector>

#include "tests/builtin/EngineFixture.h"

namespace {

using builtin_test::EngineTest;
using tb::render::Event;

// The element descriptors as the four bytes each of the tables give.
std::vector<MUINT32> Elements(std::initializer_list<std::array<MUINT8, 4>> bytes) {
    std::vector<MUINT32> out;
    for (const auto& b : bytes) {
        // The copy keeps the bytes in memory order, so on a little-endian host {0x08, 0x4B, 0xE0,
        // 0x01} becomes the dword 0x01E04B08. The draw state and the decoded register writes hold
        // descriptors as such dwords, which lets the tests compare whole vectors.
        MUINT32 w;
        std::memcpy(&w, b.data(), 4);
        out.push_back(w);
    }
    return out;
}

const std::vector<MUINT32> kStreamA = Elements({{0x08, 0x4B, 0x00, 0x00},
                                                {0x08, 0x4B, 0xE0, 0x01},
                                                {0x88, 0xD6, 0x10, 0x02},
                                                {0x88, 0x08, 0x20, 0x03},
                                                {0x08, 0x09, 0x51, 0x00},
                                                {0x08, 0x09, 0x61, 0x02}});
const std::vector<MUINT32> kStreamB =
    Elements({{0x08, 0x4B, 0x00, 0x00}, {0x08, 0x4B, 0xE0, 0x01}, {0x08, 0x09, 0x51, 0x00}});
const std::vector<MUINT32> kBlock = Elements({{0x88, 0x66, 0x00, 0x00},
                                              {0x20, 0x39, 0xD0, 0x02},
                                              {0x64, 0x98, 0x40, 0x02},
                                              {0x36, 0x92, 0xD0, 0x03},
                                              {0x88, 0x66, 0x10, 0x04},
                                              {0x08, 0x69, 0x20, 0x06},
                                              {0x88, 0x9D, 0x40, 0x07}});
const std::vector<MUINT32> kHalfBlock = Elements({{0x08, 0x69, 0x00, 0x00},
                                                  {0x36, 0x38, 0x00, 0x01},
                                                  {0x88, 0x66, 0x10, 0x02},
                                                  {0x88, 0x66, 0x20, 0x04},
                                                  {0x88, 0x66, 0x30, 0x06}});
const std::vector<MUINT32> kPoint = Elements({{0x20, 0x39, 0x00, 0x00}, {0x21, 0x69, 0xD0, 0x00}});

// Stand-in words of a stored program: the first word its table gives, then
// a pattern that shows where each dword lands.
std::vector<MUINT32> StoredWords(MUINT32 words, MUINT32 low, MUINT32 high, MUINT32 tag) {
    // A program word is 64 bits, so the vector has two dwords per word. The largest index is 2 *
    // 337 - 1 = 673, which fits in 16 bits and never runs into the tag: dword 53 of a program
    // tagged 3 is 0x00030035.
    std::vector<MUINT32> w(2 * words);
    w[0] = low, w[1] = high;
    for (MUINT32 i = 2; i < w.size(); ++i) w[i] = tag << 16 | i;
    return w;
}
// The length and the start are counted in 64-bit words and must be doubled to index dwords. The
// last two fields are the halves of the program's first word, low dword first.
struct Stored {
    MUINT32 words, memory, start, low, high;
};
// The index in this table is the program number the engine takes. The programs abut in their
// memories: in memory 0, program 2 fills words 0 to 26 and program 0 follows at 27; in memory 1,
// program 3 fills words 0 to 29 and program 1 follows at 30. A changed length therefore moves its
// neighbour's start.
constexpr Stored kStored[4] = {{337, 0, 27, 0x33FC4FFF, 0x8BFFFFC0},
                               {106, 1, 30, 0x43FC4FFF, 0x8BFFFFC0},
                               {27, 0, 0, 0x53FC4FFF, 0x8BFFFFC0},
                               {30, 1, 0, 0x53FC4FFF, 0x8BFFFFC0}};

// Adds to the engine fixture the steps these tests share: giving a stored program its words, and
// reading back a layout either from the draw state or from the decoded register writes.
class Draws : public EngineTest {
protected:
    bool Supply(MUINT32 r) {
        const Stored& p = kStored[r];
        const std::vector<MUINT32> w = StoredWords(p.words, p.low, p.high, r + 1);
        return engine->SetStoredProgramWords(r, w.data(), static_cast<MUINT32>(w.size())) != 0;
    }
    std::vector<MUINT32> Values(MUINT8 reg) const {
        std::vector<MUINT32> v;
        for (const Event& e : Writes(reg)) v.push_back(e.value);
        return v;
    }
    // Copies just the first uiStreamCount descriptors, so entries a longer layout left behind do
    // not enter the comparison.
    static std::vector<MUINT32> Layout(const HwStateGroup9& g9) {
        return std::vector<MUINT32>(g9.auStream, g9.auStream + g9.uiStreamCount);
    }
};

TEST_F(Draws, RectangleStreamsBindTheirBuffersAndLayouts) {
    HwStateRecordWithParts& s = engine->Program().State();
    struct Row {
        BlitRectStreamBase* stream;
        const std::vector<MUINT32>* elements;
        MUINT32 strides, primitive;
    };
    BlitRectStreamA a;
    BlitRectStreamB b;
    // The packed strides have stream 0 in the low half and stream 1 in the high half: 24 and 16
    // bytes for stream A, 8 and 8 for stream B. They must agree with the vertex sizes by which the
    // buffers are filled.
    const Row rows[] = {{&a, &kStreamA, 24 | 16u << 16, 5}, {&b, &kStreamB, 8 | 8u << 16, 2}};
    for (const Row& r : rows) {
        EXPECT_FALSE(r.stream->Bind(&s.r)) << "no buffers";
        ASSERT_TRUE(r.stream->Create(device, 4));
        ASSERT_TRUE(r.stream->Begin());
        EXPECT_FALSE(r.stream->Bind(&s.r)) << "locked";
        ASSERT_TRUE(r.stream->End());
        // A pattern with both kept and replaced bits: 0x8ABCDEF0 must become 0xFABCDEF3 after
        // binding. Bit 31 and bits 4 to 27 survive, while the low digit goes from 0 to 3 and bits
        // 28 to 30 are set.
        s.g5.uiReg18 = 0x8ABCDEF0u;  // the bits the draw word keeps
        ASSERT_TRUE(r.stream->Bind(&s.r));
        ASSERT_TRUE(r.stream->Bind(&s.r)) << "binding again";
        EXPECT_EQ(s.g4.uiTextureCount, 2u) << "streams 0 and 1, however often bound";
        for (MUINT32 i = 0; i < 2; ++i) {
            SurfaceAddress want;
            ASSERT_TRUE(r.stream->Buffer(i)->GetLocation(0, &want, nullptr, nullptr));
            EXPECT_TRUE(s.g4.aoTexture[i].SameAs(want)) << i;
        }
        // For stream A this is 24 + (16 << 16) with bit 31 set, 0x80100018; for stream B it is
        // 0x80080008.
        EXPECT_EQ(s.g4.auTexturePairReg[0], r.strides | 1u << 31) << "strides and the two-stream flag";
        EXPECT_EQ(Layout(s.g9), *r.elements);
        EXPECT_EQ(s.g5.uiReg18, 0xF0000000u | 0x0ABCDEF3u) << "bits 0-3 = 3, bits 28-30 = 7, the rest kept";
        EXPECT_EQ(s.g5.uiReg19 & 0x1F, r.primitive);
        EXPECT_TRUE(s.g5.uiDirty & 1);
        // The layout reaches the board whole: three and six elements are not
        // multiples of the four lanes of an index word.
        ASSERT_TRUE(device->Emitter()->Emit(&s.r, 1, 0));
        ASSERT_TRUE(Run());
        EXPECT_EQ(Values(0x23), *r.elements);
        ASSERT_EQ(Writes(0x00).size(), 1u);
        EXPECT_GE(Writes(0x00)[0].patch, 0) << "stream 0's address is relocated";
        EXPECT_EQ(Values(0x10), std::vector<MUINT32>{r.strides | 1u << 31});
    }
}

TEST_F(Draws, StoredProgramsAreWrittenAndBoundOnlyWhenSupplied) {
    for (MUINT32 r = 0; r < 4; ++r) EXPECT_FALSE(engine->SelectStoredProgram(r)) << "absent";
    EXPECT_EQ(engine->BoundMemory(), -1);
    // The words must be the program's: its length and its first word.
    std::vector<MUINT32> w = StoredWords(27, 0x53FC4FFF, 0x8BFFFFC0, 3);
    // Program 2 has 27 words, so 54 dwords are the one accepted length; 52 is a whole word short.
    EXPECT_FALSE(engine->SetStoredProgramWords(2, w.data(), 52));
    // Flipping one bit of the low dword spoils the first word while the length stays right, so the
    // next refusal comes from the first-word check.
    w[0] ^= 1;
    EXPECT_FALSE(engine->SetStoredProgramWords(2, w.data(), 54));
    EXPECT_FALSE(engine->SetStoredProgramWords(4, w.data(), 54));
    for (MUINT32 r = 0; r < 4; ++r) ASSERT_TRUE(Supply(r)) << r;

    // Each program lies at its place: memory 0 holds the coefficient-point
    // program from word 0 and the half-block program from word 27.
    for (MUINT32 m = 0; m < 2; ++m) {
        RsSurface* mem = engine->StoredMemory(m);
        RsLockRequest l{};
        l.uiFlags = kLockReadOnly;
        ASSERT_EQ(mem->Lock(&l), 1u);
        const MUINT32* d = static_cast<const MUINT32*>(l.pvData);
        for (MUINT32 r = 0; r < 4; ++r) {
            const Stored& p = kStored[r];
            if (p.memory != m) continue;
            // Starts are doubled to reach dwords: program 0 starts at word 27, so its first word
            // is at d[54] and d[55], and its last dword at d[727] holds 0x000102A1, tag 1 and
            // index 673.
            EXPECT_EQ(d[2 * p.start], p.low) << r;
            EXPECT_EQ(d[2 * p.start + 1], p.high) << r;
            EXPECT_EQ(d[2 * p.start + 2 * p.words - 1], (r + 1) << 16 | (2 * p.words - 1)) << r << ": its last dword";
        }
        mem->Unlock(&l);
    }

    HwStateGroup9& g9 = engine->Program().Inputs();
    ASSERT_TRUE(engine->SelectStoredProgram(3));
    SurfaceAddress want;
    ASSERT_TRUE(engine->StoredMemory(1)->GetLocation(5, &want, nullptr, nullptr));
    EXPECT_TRUE(g9.oProgramSurface.SameAs(want));
    EXPECT_TRUE(g9.uiDirty & (1u << 9));
    EXPECT_EQ(engine->BoundMemory(), 1);
    // Clearing the dirty bit by hand makes the next check meaningful: programs 3 and 1 both lie in
    // memory 1, so selecting program 1 must not set the bit again.
    g9.uiDirty &= ~(1u << 9);
    ASSERT_TRUE(engine->SelectStoredProgram(1));
    EXPECT_FALSE(g9.uiDirty & (1u << 9)) << "the same memory stays bound";
    ASSERT_TRUE(engine->SelectStoredProgram(0));
    EXPECT_EQ(engine->BoundMemory(), 0);
    // A missing memory fails and leaves the bound index.
    RsSurface*& m1 = engine->StoredMemorySlot(1);
    RsSurface* kept = m1;
    m1 = nullptr;
    // Program 3 needs memory 1, whose slot is now null. These checks use EXPECT, which goes on
    // after a failure, so the pointer is put back in either case; an ASSERT would leave the test
    // with the slot still null.
    EXPECT_FALSE(engine->SelectStoredProgram(3));
    EXPECT_EQ(engine->BoundMemory(), 0);
    m1 = kept;
}

TEST_F(Draws, BlockDrawsBindReferencesProgramAndLayout) {
    dest = Surface(12, 64, 32);
    RsSurface* ref0 = Surface(12, 64, 32);
    RsSurface* ref1 = Surface(12, 64, 32);
    ASSERT_NE(ref1, nullptr);
    // Three block descriptions of 21 dwords each, the size MakeBlockRecord reads. The draw turns
    // each into a vertex record of 32 bytes.
    MUINT32 blocks[3 * 21] = {};
    BlockDrawRequest q{0, 6, 3, 3, dest, {ref0, ref1}, 0, blocks, -1};
    EXPECT_FALSE(engine->DrawPredictedBlocks(q)) << "the block program's words are absent";
    ASSERT_TRUE(Supply(3));
    // Runs what has been recorded so far, so that the run after the draw can expect exactly one
    // draw packet.
    ASSERT_TRUE(Run());
    ASSERT_TRUE(engine->DrawPredictedBlocks(q));
    HwStateRecordWithParts& s = engine->Program().State();
    EXPECT_EQ(s.r.uiKind, 0u);
    // The byte at bits 16 to 23 is the entry's first word in the program code. Entry 12 starts at
    // 104, or 0x68, which gives 0xC0680400. Moving an entry in the code changes this expected
    // value too.
    EXPECT_EQ(s.g1.uiRegF0, 0x400u | 0xC0000000u | 104u << 16) << "entry 12";
    EXPECT_EQ(s.g1.uiRegD7, 2060u);
    EXPECT_EQ(s.g1.uiRegEF & 3, 2u);
    EXPECT_EQ(Layout(s.g9), kBlock);
    EXPECT_EQ((s.g1.uiReg22 >> 24) & 0x1F, 6u) << "output count: elements - 1";
    EXPECT_EQ(s.g1.uiReg22 & 0x7F, 0x00u) << "(word & ~0x2F) | 0x50, bits 4-6 cleared after the draw";
    // The request names two references, but with its flags at 0 just reference 0 is bound; the
    // second draw below sets the flags and gets two units.
    EXPECT_EQ(s.g4.uiUnitCount, 1u);
    EXPECT_EQ(s.g4.uiReg88, 0x31000000u | 0x3u | 1u << 20) << "texture 0's bits, bit 24, top byte 0x31";
    EXPECT_EQ(s.units[0].uiReg7C, 0x12401012u) << "no lookup: format 18";
    EXPECT_EQ(s.units[0].uiUnitReg, 280u);
    EXPECT_EQ(s.g4.uiTextureCount, 1u);
    EXPECT_EQ(s.g4.auTexturePairReg[0], 32u) << "block records, 32 bytes each";
    // Constant record 1 belongs to register 39. The request's 6 is halved to 3.0 here, while its 3
    // is stored as it is.
    const BlitConstantRecord& c39 = engine->ConstantRecord(1);
    EXPECT_EQ(c39.afValue[0], 3.0f) << "0.5 a";
    EXPECT_EQ(c39.afValue[1], 3.0f) << "b";
    EXPECT_EQ(c39.afValue[2], 64.0f) << "reference 0's width";
    EXPECT_EQ(c39.afValue[3], 32.0f);
    ASSERT_TRUE(Run());
    EXPECT_EQ(Values(0x23), kBlock);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].header, 0x23000001u);
    EXPECT_EQ(draws[0].data, (std::vector<MUINT32>{0, 3}));
    // The constant record reaches the vertex constants at 128 + 39.
    bool c39Written = false;
    // Looks for the write of register 0x68 with 0x80000000 | 167 << 5 = 0x800014E0, directly
    // followed by the bits of 3.0. Testing i + 1 against the size keeps the look-ahead inside the
    // vector, also when it is empty.
    for (size_t i = 0; i + 1 < decoded.size(); ++i)
        c39Written |= decoded[i].reg == 0x68 && decoded[i].value == (0x80000000u | (128u + 39) << 5) &&
                      decoded[i + 1].value == __builtin_bit_cast(MUINT32, 3.0f);
    EXPECT_TRUE(c39Written);

    // Two references with flag bit 2: entry 13; the lookup table binds.
    q.uiFlags = 5;
    q.iLookup = 0;
    ASSERT_TRUE(engine->DrawPredictedBlocks(q));
    EXPECT_EQ(s.g1.uiRegF0 >> 16 & 0xFF, 112u);
    EXPECT_EQ(s.g4.uiUnitCount, 2u);
    EXPECT_EQ(s.g4.uiReg88, 0x31000000u | 0xFu | 3u << 20) << "both textures' bits";
    EXPECT_EQ(s.units[1].uiReg7C, 0x12401024u) << "(format & 0xF03FAF80) | 0x02401024";
    SurfaceAddress table;
    ASSERT_TRUE(engine->LookupSurface()->GetLocation(5, &table, nullptr, nullptr));
    EXPECT_TRUE(s.units[0].oAuxSurface.SameAs(table.At(0x78))) << "the loaded table";
    // Index 0 bound the table just now; index 1 is refused, so an index past the loaded table
    // fails the draw instead of binding something else.
    q.iLookup = 1;
    EXPECT_FALSE(engine->DrawPredictedBlocks(q));
    ASSERT_TRUE(Run());
}

TEST_F(Draws, HalfBlocksAndCoefficientPoints) {
    dest = Surface(12, 64, 32);
    RsSurface* ref0 = Surface(12, 64, 32);
    ASSERT_TRUE(Supply(0));
    ASSERT_TRUE(Supply(2));
    // Half-block descriptions are 14 dwords each, against 21 for full blocks, so the two kinds of
    // array cannot be exchanged.
    MUINT32 blocks[2 * 14] = {};
    HalfBlockDrawRequest h{0, 2, 4, 2, dest, {ref0, nullptr}, blocks, 7, 9, {1, 2, 3, 4}};
    ASSERT_TRUE(engine->DrawPredictedBlocksHalf(h));
    HwStateRecordWithParts& s = engine->Program().State();
    EXPECT_EQ(s.g1.uiRegF0 >> 16 & 0xFF, 76u) << "entry 8";
    EXPECT_EQ(Layout(s.g9), kHalfBlock);
    // The four values 1, 2, 3, 4 are stored with their pairs exchanged, as (3, 4, 1, 2); component
    // 0 is therefore 3 and component 2 is 1.
    EXPECT_EQ(engine->ConstantRecord(0).afValue[0], 3.0f) << "record 35 = (e2, e3, e0, e1)";
    EXPECT_EQ(engine->ConstantRecord(0).afValue[2], 1.0f);
    EXPECT_EQ(engine->ConstantRecord(2).afValue[1], 9.0f) << "record 43 = (c, d, ...)";
    EXPECT_EQ(s.g9.uiReg6A, 27u | 27u << 16) << "the half-block program starts at word 27";
    ASSERT_TRUE(Run());
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].data, (std::vector<MUINT32>{0, 2}));

    // Coefficients drawn as points: one entry per vertex into the surface.
    RsSurface* list = Make(1, 12, 64, 1);
    // This call has to come before the slot is read: the coefficient surface is taken from scratch
    // slot 0 afterwards, and the test stops if the slot is empty.
    ASSERT_TRUE(engine->ClearCoefficientSurface(dest));
    RsSurface* coeff = engine->ScratchSlot(0);
    ASSERT_NE(coeff, nullptr);
    // The batch starts at entry 4 and has 10 entries. With kDirect the coefficients are drawn as
    // points, so the stored point program supplied above is needed.
    CoefficientBatch b{CoefficientBatch::kDirect, 4, 10, list, {}, 8, 8};
    // The coefficient writes have to lie between LockPair and UnlockPair, and the same batch goes
    // through all three calls.
    ASSERT_TRUE(engine->LockPair(coeff, b));
    ASSERT_TRUE(engine->WriteCoefficients(2, 3, coeff, b));
    ASSERT_TRUE(engine->UnlockPair(coeff, b));
    // Entry 3 starts at word 16, which gives 0x0E100400. A surface of mode 0, the linear one, adds
    // 0x20000000 and makes it 0x2E100400.
    EXPECT_EQ(s.g1.uiRegF0,
              0x400u | 0x06000000u | 16u << 16 | 0x08000000u | (coeff->GetDescriptor()->m_eMode == 0 ? 0x20000000u : 0))
        << "entry 3, 16 bits per element";
    EXPECT_EQ(s.g1.uiRegF4, 0x00010001u);
    EXPECT_EQ(Layout(s.g9), kPoint);
    EXPECT_EQ(engine->VertexStride(), 4u);
    EXPECT_EQ(s.g4.auTexturePairReg[0], 4u);
    const BlitConstantRecord& c47 = engine->ConstantRecord(3);
    // The block position (2, 3) is scaled by the 8 x 8 block size: 2 * 8 = 16 and 3 * 8 = 24.
    EXPECT_EQ(c47.afValue[0], 16.0f);
    EXPECT_EQ(c47.afValue[1], 24.0f);
    // This component carries the integer 1 in a float's place, so its bits are compared; a float
    // 1.0 would read 0x3F800000.
    EXPECT_EQ(__builtin_bit_cast(MUINT32, c47.afValue[2]), 1u);
    EXPECT_EQ(engine->BoundMemory(), 0);
    ASSERT_TRUE(Run());
    // The clear was recorded since the last run as well, so the point draw is looked for at the
    // end of the list and the packets are not counted.
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back().data, (std::vector<MUINT32>{4, 14})) << "first entry, first + count";
}

TEST_F(Draws, StreamDrawsTakeTheirEntriesAndVertexCount) {
    dest = Surface(12, 64, 32);
    RsSurface* src = Surface(12, 64, 32);
    BlitRectStreamA a;
    ASSERT_TRUE(a.Create(device, 4));
    ASSERT_TRUE(a.SetTextureScale(64, 32));
    ASSERT_TRUE(a.Begin());
    const MUINT32 colour = 0xFF102030u;
    // A rectangle is three vertices, so these two make the six the draw packet must show.
    ASSERT_TRUE(a.AddRect({0, 0, 8, 4}, {0, 0, 8, 4}, &colour, 0, 0, 0));
    ASSERT_TRUE(a.AddRect({8, 0, 16, 4}, {8, 0, 16, 4}, &colour, 0, 0, 0));
    EXPECT_FALSE(engine->DrawRectStreamPair(&a, dest, src)) << "still locked";
    ASSERT_TRUE(a.End());
    ASSERT_TRUE(Run());
    HwStateRecordWithParts& s = engine->Program().State();
    // Filling the register with ones shows which bits the draw keeps: bits 17 to 19 survive from
    // this pattern and the others take the draw's values, giving 0x033E000F.
    s.g4.uiReg88 = 0xFFFFFFFFu;
    ASSERT_TRUE(engine->DrawRectStreamPair(&a, dest, src));
    EXPECT_EQ(s.g1.uiRegF0, 0x400u | 0xC0000000u | 122u << 16) << "class 0: entry 14";
    EXPECT_EQ(s.g1.uiRegD7, 3u);
    EXPECT_EQ(s.g4.uiReg88, 0xE0000u | 0x0330000Fu) << "bits 17-19 kept";
    EXPECT_EQ(s.g4.uiUnitCount, 2u);
    EXPECT_EQ(s.units[1].uiReg7C, 0x12401000u);
    EXPECT_EQ(s.g5.uiReg19 & 0x1F, 5u);
    ASSERT_TRUE(Run());
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].header, 0x53000001u);
    EXPECT_EQ(draws[0].data, (std::vector<MUINT32>{0, 6}));
    EXPECT_EQ(Values(0x23), kStreamA);

    BlitRectStreamB b;
    ASSERT_TRUE(b.Create(device, 4));
    ASSERT_TRUE(b.Begin());
    ASSERT_TRUE(b.AddRect({0, 0, 8, 4}, {0, 0, 8, 4}));
    ASSERT_TRUE(b.End());
    ASSERT_TRUE(engine->DrawRectStream(&b, dest, src));
    EXPECT_EQ(s.g1.uiRegF0 >> 16 & 0xFF, 160u) << "class 0: entry 18";
    EXPECT_EQ(s.g4.uiUnitCount, 1u);
    // Bits 17 to 19 still carry the ones written before the first draw, so they are masked out
    // here.
    EXPECT_EQ(s.g4.uiReg88 & ~0xE0000u, 0x00100003u);
    ASSERT_TRUE(Run());
    // One packet, although the previous run also gave one: draws holds the packets of the latest
    // run and does not add up over runs.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].data, (std::vector<MUINT32>{0, 3}));
    EXPECT_EQ(Values(0x23), kStreamB);
}

TEST_F(Draws, CompositionPlacesFiltersAndCopiesBlocks) {
    // A tiled 8-bit reference and an 8-bit destination.
    RsSurface*& refSlot = engine->ScratchSlot(0);
    // The flags are 0, so kLinear is not set and the surface comes out tiled. The descriptor gives
    // 64 x 64, the reference size the request repeats.
    ASSERT_TRUE(engine->EnsureSurface({43, 3, 0, {64, 64, 1}, 1, 22, 1}, &refSlot));
    RsSurface* ref = refSlot;
    dest = Surface(43, 32, 32);
    ASSERT_NE(dest, nullptr);
    // Block 0 inside the reference, motion (-1, 5) quarter samples: integer
    // parts -1 and 1, fractions 3 and 1. Block 1 at the corner: its
    // filter area starts at -1 and is copied through the edge stream.
    const MUINT32 one = 0x3C00u | 0x3C00u << 16;  // scale factors 1.0
    MUINT32 blocks[2 * 21] = {};
    // The block's corners (8, 8) and (16, 16) come after the first dword, and the motion is packed
    // in the last, x in the low half: 0x0005FFFF. Quarter samples split into value >> 2 and value
    // & 3, so -1 gives -1 and 3, and 5 gives 1 and 1.
    const MUINT32 b0[8] = {0, 8, 8, 16, 16, one, 0, (0xFFFFu & MUINT32(-1)) | 5u << 16};
    const MUINT32 b1[8] = {0, 0, 0, 8, 8, one, 0, 0};
    std::memcpy(blocks, b0, sizeof b0);
    std::memcpy(blocks + 21, b1, sizeof b1);
    ComposeRequest q{ComposeRequest::kRequired, 64, 64, 2, dest, ref, blocks, -1};

    // Each bad request is a fresh copy with one field changed, so a refusal has one cause. 513 is
    // one more than the 512 rectangles by which the groups below are spaced.
    ComposeRequest bad = q;
    bad.uiCount = 513;
    EXPECT_FALSE(engine->ComposeRequests(bad));
    bad = q;
    bad.iLookup = 0;
    EXPECT_FALSE(engine->ComposeRequests(bad));
    bad = q;
    bad.uiFlags = 0;
    EXPECT_FALSE(engine->ComposeRequests(bad));

    ASSERT_TRUE(Run());
    ASSERT_TRUE(engine->ComposeRequests(q));
    EXPECT_EQ(engine->ScratchSlot(3)->GetWidth(), 128u) << "(32 + 159) rounded down to 128s";
    EXPECT_EQ(engine->ScratchSlot(5)->GetWidth(), 32u);

    // Filter areas are 11 x 11: R1 regions of the first packer at x 0 and
    // 12 (alignment 4); group 2 counts their columns in fours.
    const BlitRect* g2 = engine->Rects() + 2 * 512;
    EXPECT_EQ(g2[0].iSourceX, 0);
    EXPECT_EQ(g2[0].iWidth, 3);
    EXPECT_EQ(g2[0].iHeight, 11);
    EXPECT_EQ(g2[1].iSourceX, 3) << "12 / 4";
    const BlitRect* g0 = engine->Rects();
    EXPECT_EQ(g0[0].iSourceX, 8 - 1 - 1) << "block x0 + ix - 1";
    EXPECT_EQ(g0[0].iSourceY, 8 + 1 - 1);
    // Group 1 holds edge blocks in the order they occur, not by block number: its entry 0 is block
    // 1, whose region starts at 12, the next multiple of 4 after 11.
    const BlitRect* g1 = engine->Rects() + 512;
    EXPECT_EQ(g1[0].iDestX, 12) << "the edge block's R1";
    const BlitRect* g8 = engine->Rects() + 8 * 512;
    EXPECT_EQ(g8[1].iWidth, 8);
    EXPECT_EQ(g8[1].iDestX, 0);

    // The vertical pass's first vertex: tap row fy = 1 (-4, 53, 18, -3)
    // with red and green exchanged, T[q]/256 and 0.5 + K[q]/256, q = 7.
    IBlitEnginePartA* a0 = engine->StreamA(0);
    EXPECT_EQ(a0->GetVertexCount(), 6u);
    RsLockRequest l{};
    l.uiFlags = kLockReadOnly;
    ASSERT_EQ(a0->Buffer(0)->Lock(&l), 1u);
    BlitVertexA v;
    std::memcpy(&v, l.pvData, sizeof v);
    a0->Buffer(0)->Unlock(&l);
    const MUINT8 taps[4] = {MUINT8(-4), 53, 18, MUINT8(-3)};
    MUINT32 c;
    std::memcpy(&c, taps, 4);
    // The tap bytes read as 0xFD1235FC on a little-endian host. Exchanging the two middle bytes
    // gives 0xFD3512FC, the same exchange stream A applies to any colour.
    EXPECT_EQ(v.uiColor, (c & 0xFF0000FFu) | (c >> 8 & 0xFF00u) | (c << 8 & 0xFF0000u));
    EXPECT_EQ(v.e2, __builtin_bit_cast(MUINT32, (1.0f / 32) / 256));
    EXPECT_EQ(v.e3, __builtin_bit_cast(MUINT32, 0.5f + (15.0f / 8192) / 256));
    EXPECT_EQ(engine->StreamB()->GetVertexCount(), 3u) << "one edge block";

    ASSERT_TRUE(Run());
    size_t pairs = 0, singles = 0;
    for (const tb::render::DrawPacket& d : draws) {
        // Packets with other headers are passed over. Among the stream draws, six vertices mean a
        // pass over both blocks; any other count falls into singles, so a stray draw would upset
        // the totals.
        if (d.header != 0x53000001u) continue;
        (d.data[1] == 6 ? pairs : singles) += 1;
    }
    EXPECT_EQ(pairs, 2u) << "the two filter passes";
    EXPECT_EQ(singles, 1u) << "the edge copy";
}

}  // namespace
