/*
 * Checks the layers beneath directive handling one at a time: atom table, memory pool, packed
 * source location, token streams and symbol scopes. The AtomTableTest cases work on a table of
 * their own, so their first user atom is 290, while the PpTest cases share the globals of a
 * started preprocessor (atable, cpp, MacroScope), where the keywords have already taken numbers up
 * to 311. Exact atom numbers, byte offsets and log texts are compared, so adding a fixed atom or a
 * keyword, or changing a layout, shifts the expected values here. Within a test the order of
 * InternString calls matters, because new names are numbered in sequence.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Common/ICD/GLSLCompiler/MachineIndependent/preprocessor/Preprocessor.h"
#include "PpFixture.h"

namespace {

class AtomTableTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no case runs on a table that was not
    // created.
    void SetUp() override { ASSERT_EQ(CreateAtomTable(&table, 0), 1); }
    void TearDown() override { ReleaseAtomTable(&table); }
    PpAtomTable table;
};

TEST_F(AtomTableTest, FixedAndUserAtoms) {
    EXPECT_EQ(table.htable.size, 2047);
    // The number PP_FIRST_USER_ATOM itself is taken by the end marker checked at the bottom of
    // this test, so user names start one later, at 290.
    EXPECT_EQ(table.nextFree, PP_FIRST_USER_ATOM + 1);
    EXPECT_EQ(InternString(&table, "&&"), PP_AND_OP);
    EXPECT_EQ(InternString(&table, "<<="), PP_LEFT_ASSIGN);
    EXPECT_EQ(InternString(&table, "+"), '+');
    // Taken after the lookups of fixed atoms, so that the difference below counts only the new
    // names.
    const int used = table.stable.nextFree;
    EXPECT_EQ(InternString(&table, "alpha"), 290);
    EXPECT_EQ(InternString(&table, "beta"), 291);
    EXPECT_EQ(InternString(&table, "alpha"), 290);
    // "alpha" takes 5 characters and a terminator, "beta" 4 and a terminator. The second "alpha"
    // adds nothing.
    EXPECT_EQ(table.stable.nextFree, used + 6 + 5) << "a string is stored once";
    EXPECT_EQ(InternString(&table, "$"), 292) << "'$' is not one of the single-character atoms";
    EXPECT_EQ(InternString(&table, "error"), 293) << "\"error\" is an ordinary name by default";

    EXPECT_STREQ(GetAtomString(&table, 290), "alpha");
    EXPECT_STREQ(GetAtomString(&table, PP_XOR_OP), "^^");
    EXPECT_STREQ(GetAtomString(&table, 258), "<undefined>");
    EXPECT_STREQ(GetAtomString(&table, 0), "<null atom>");
    EXPECT_STREQ(GetAtomString(&table, -1), "<EOF>");
    EXPECT_STREQ(GetAtomString(&table, -5), "<invalid atom>");
    // nextFree is one past the last atom in use, hence the first number with no text.
    EXPECT_STREQ(GetAtomString(&table, table.nextFree), "<invalid atom>");
    EXPECT_STREQ(GetAtomString(&table, PP_FIRST_USER_ATOM), "<*** end fixed atoms ***>");

    // The key is the atom's low 20 bits in reverse order: bit 0 moves to bit 19, giving 0x80000.
    EXPECT_EQ(GetAtomKey(&table, 1), 0x80000);
    // 290 has bits 1, 5 and 8 set. They move to bits 18, 14 and 11: 0x40000 + 0x4000 + 0x800 =
    // 0x44800.
    EXPECT_EQ(GetAtomKey(&table, 290), 0x44800);
    // A number beyond the table has no stored key and comes back unchanged.
    EXPECT_EQ(GetAtomKey(&table, table.nextFree + 3), table.nextFree + 3);
}

TEST_F(AtomTableTest, GrowthKeepsEveryAtomAndText) {
    // Enough names to overflow a probe sequence and to outgrow the 16 KiB
    // string store several times.
    std::vector<std::string> names;
    // The names are distinct, and each takes at least 20 bytes with its terminator, so 6000 of
    // them need at least 120,000 bytes.
    for (int i = 0; i < 6000; ++i) names.push_back("identifier_number_" + std::to_string(i * 7919));
    for (size_t i = 0; i < names.size(); ++i)
        ASSERT_EQ(InternString(&table, names[i].c_str()), 290 + static_cast<int>(i));
    EXPECT_GE(table.htable.size, 4095);
    EXPECT_GT(table.stable.size, 16384);
    // Checks both directions once all growth is over: number to text, and text to the old number.
    // An entry lost while growing would get a fresh number here.
    for (size_t i = 0; i < names.size(); ++i) {
        ASSERT_STREQ(GetAtomString(&table, 290 + static_cast<int>(i)), names[i].c_str());
        ASSERT_EQ(InternString(&table, names[i].c_str()), 290 + static_cast<int>(i));
    }
    EXPECT_EQ(InternString(&table, "&&"), PP_AND_OP);
}

TEST_F(AtomTableTest, FirstGrowthGoesTo4095) {
    int atom = 0;
    // Stops at the name whose insertion made the table grow, the one most likely to be lost in the
    // move.
    for (int i = 0; table.htable.size == 2047; ++i) atom = InternString(&table, ("n" + std::to_string(i)).c_str());
    EXPECT_EQ(table.htable.size, 4095);
    // n0 gets atom 290, n1 gets 291 and so on, so atom - 290 recovers the number in the name.
    EXPECT_STREQ(GetAtomString(&table, atom), ("n" + std::to_string(atom - 290)).c_str());
}

// Every start of the preprocessor copies the table of the first one.
TEST_F(AtomTableTest, CopyHoldsEveryAtomAndStandsAlone) {
    ASSERT_EQ(InternString(&table, "alpha"), 290);
    PpAtomTable copy;
    // No CreateAtomTable call comes first: CopyAtomTable sets up the target itself.
    ASSERT_EQ(CopyAtomTable(&copy, &table), 1);
    EXPECT_EQ(InternString(&copy, "alpha"), 290);
    EXPECT_EQ(InternString(&copy, "&&"), PP_AND_OP);
    EXPECT_EQ(GetAtomKey(&copy, 290), 0x44800);
    EXPECT_EQ(InternString(&copy, "beta"), 291);
    // Both tables give 291 to different strings, which works only if counter and text storage are
    // separate.
    EXPECT_EQ(InternString(&table, "gamma"), 291) << "the source does not see the copy's atoms";
    EXPECT_STREQ(GetAtomString(&copy, 291), "beta");
    // Released before the source is read again, so storage shared by the two would show up below.
    ReleaseAtomTable(&copy);
    EXPECT_STREQ(GetAtomString(&table, 291), "gamma");
    EXPECT_STREQ(GetAtomString(&table, 290), "alpha");
}

TEST_F(PpTest, KeywordAtomsAndRestart) {
    EXPECT_EQ(defineAtom, 293);
    EXPECT_EQ(extensionAtom, 311);
    // The keywords end at 311, which makes 312 the first number for a name from the source.
    EXPECT_EQ(InternString(atable, "fresh"), 312);
    // A second start without a stop leaves one valid state; stop twice is harmless.
    ASSERT_EQ(StartPreprocessor(), 0);
    EXPECT_EQ(InternString(atable, "again"), 312) << "user atoms restart with every parse";
    EXPECT_EQ(StopPreprocessor(), 0);
    EXPECT_EQ(StopPreprocessor(), 0);
    EXPECT_EQ(cpp, nullptr);
    EXPECT_EQ(MacroScope, nullptr);
    ASSERT_EQ(StartPreprocessor(), 0);
}

TEST(PpPool, AllocationAndArguments) {
    EXPECT_EQ(CreatePpPool(0, 3), nullptr) << "alignment not a power of two";
    EXPECT_EQ(CreatePpPool(16, 8), nullptr) << "smaller than the pool record";
    EXPECT_EQ(CreatePpPool(1000, 16), nullptr) << "not a multiple of the alignment";

    // Zero for both arguments selects the defaults. The checks below rely on an alignment of 8.
    PpMemoryPool* pool = CreatePpPool(0, 0);
    ASSERT_NE(pool, nullptr);
    char* a = static_cast<char*>(PpPoolAlloc(pool, 100));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
    char* b = static_cast<char*>(PpPoolAlloc(pool, 0));
    // 100 bytes are rounded up to 104. A request for zero bytes still returns an address and uses
    // 8 bytes, so c below lies at a + 112.
    EXPECT_EQ(b, a + 104);
    char* big = static_cast<char*>(PpPoolAlloc(pool, 70000));
    ASSERT_NE(big, nullptr);
    // Writes to the whole range, so that a block that is too short shows under a memory checker.
    memset(big, 0x5A, 70000);
    char* c = static_cast<char*>(PpPoolAlloc(pool, 8));
    EXPECT_EQ(c, b + 8) << "small requests still come from the first block";
    // Fill past the first block: a new block becomes current.
    for (int i = 0; i < 100; ++i) ASSERT_NE(PpPoolAlloc(pool, 1000), nullptr);

    // Static because the cleanup must be a lambda without captures to convert to a plain function
    // pointer.
    static int calls;
    // The static keeps its value between runs in one process, so a repeated test has to reset it.
    calls = 0;
    static int order[2];
    EXPECT_EQ(PpPoolAddCleanup(
                  pool, [](void* p) { order[calls++] = *static_cast<int*>(p); }, &order[0] + 0),
              0);
    // Runs the cleanup exactly once. The addresses handed out above are invalid from here on.
    ReleasePpPool(pool);
    EXPECT_EQ(calls, 1);
}

TEST(PpLocation, WordArithmetic) {
    CurrentLocation = 0;
    PreviousSourceLine();
    EXPECT_EQ(CurrentLocation, 0);
    SetSourceString(2);
    // Only the low 16 bits are kept, so 0x12345 becomes 0x2345 and the extra bit does not reach
    // the string number 2.
    SetSourceLine(0x12345);
    EXPECT_EQ(GetSourceString(), 2);
    EXPECT_EQ(GetSourceLine(), 0x2345);
    NextSourceLine();
    EXPECT_EQ(GetSourceLine(), 0x2346);
    // The string number is read back with its sign, so -1 does not turn into 65535.
    SetSourceString(-1);
    EXPECT_EQ(GetSourceString(), -1);
}

TEST_F(PpTest, WarningLocationWithAndWithoutLine) {
    Begin({""});
    CurrentLocation = (2 << 16) | 0;
    PpWarning("w");
    CurrentLocation = (2 << 16) | 7;
    PpWarning("v");
    EXPECT_EQ(host.log, "WARNING: 2:? : w\nWARNING: 2:7: v\n");
    EXPECT_EQ(host.errors, 0);
    PpWarning("%s%n");  // texts are never formats
    EXPECT_NE(host.log.find("%s%n"), std::string::npos);
}

TEST_F(PpTest, TokenStreamFormatAndReplay) {
    PpTokenStream* s = CreateTokenStream("a.b/c-d", nullptr);
    ASSERT_NE(s, nullptr);
    // In the stored name '.' and '/' become '_' and '-' is dropped.
    EXPECT_STREQ(s->name, "a_b_cd");
    PpTokenValue v{};
    v.atom = InternString(atable, "a");
    AppendToken(s, PP_IDENTIFIER, &v);
    AppendToken(s, PP_ADD_ASSIGN, &v);
    v.number = 1;
    AppendToken(s, '(', &v);
    snprintf(v.text, sizeof v.text, "17");
    AppendToken(s, PP_INTCONSTANT, &v);
    snprintf(v.text, sizeof v.text, "0x10");
    AppendToken(s, PP_INTCONSTANT, &v);
    snprintf(v.text, sizeof v.text, "017");
    AppendToken(s, PP_INTCONSTANT, &v);

    // Identifiers and integer constants are stored as text up to a zero byte, '(' is followed by
    // one byte with its number, and PP_ADD_ASSIGN has no data although a value was passed.
    const std::vector<unsigned char> expected = {0x8E, 'a', 0,   0x85, '(', 1,    0x8F, '1', '7', 0, 0x8F,
                                                 '0',  'x', '1', '0',  0,   0x8F, '0',  '1', '7', 0};
    EXPECT_EQ(std::vector<unsigned char>(s->head->data, s->head->data + s->head->count), expected);

    for (int pass = 0; pass < 2; ++pass) {
        // Reading needs a rewind first, after appending as well as after an earlier pass.
        RestartTokenStream(s);
        PpTokenValue r{};
        EXPECT_EQ(ReadToken(s, &r), PP_IDENTIFIER);
        EXPECT_EQ(r.atom, v.atom);
        EXPECT_EQ(ReadToken(s, &r), PP_ADD_ASSIGN);
        EXPECT_EQ(ReadToken(s, &r), '(');
        EXPECT_EQ(r.number, 1);
        EXPECT_EQ(ReadToken(s, &r), PP_INTCONSTANT);
        EXPECT_STREQ(r.text, "17");
        EXPECT_EQ(r.number, 17);
        // Replayed constants keep their base (not read as decimal).
        EXPECT_EQ(ReadToken(s, &r), PP_INTCONSTANT);
        EXPECT_STREQ(r.text, "0x10");
        EXPECT_EQ(r.number, 16);
        EXPECT_EQ(ReadToken(s, &r), PP_INTCONSTANT);
        // 017 is octal: 1 * 8 + 7 = 15.
        EXPECT_EQ(r.number, 15);
        EXPECT_EQ(ReadToken(s, &r), -1);
    }
    DestroyTokenStream(s);
}

TEST_F(PpTest, LongStreamSpansBlocks) {
    // Runs once with a stream that owns its memory and once with one allocated from a pool.
    for (PpMemoryPool* pool : {static_cast<PpMemoryPool*>(nullptr), MacroScope->pool}) {
        PpTokenStream* s = CreateTokenStream("long", pool);
        PpTokenValue v{};
        // The names alone take 2290 bytes with their terminators, enough to need a second block.
        for (int i = 0; i < 300; ++i) {
            v.atom = InternString(atable, ("name" + std::to_string(i)).c_str());
            AppendToken(s, PP_IDENTIFIER, &v);
            AppendToken(s, ',', &v);
        }
        EXPECT_NE(s->head->next, nullptr);
        for (int pass = 0; pass < 2; ++pass) {
            RestartTokenStream(s);
            PpTokenValue r{};
            for (int i = 0; i < 300; ++i) {
                ASSERT_EQ(ReadToken(s, &r), PP_IDENTIFIER);
                ASSERT_STREQ(GetAtomString(atable, r.atom), ("name" + std::to_string(i)).c_str());
                ASSERT_EQ(ReadToken(s, &r), ',');
            }
            EXPECT_EQ(ReadToken(s, &r), -1);
        }
        DestroyTokenStream(s);  // a pool stream is left to its pool
    }
}

TEST_F(PpTest, SymbolsFoundByAtomKey) {
    PpScope* scope = CreateScope(MacroScope->pool);
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(AllScopes, scope);
    const int atoms[] = {InternString(atable, "x0"), InternString(atable, "x1"), InternString(atable, "x2")};
    for (int a : atoms) ASSERT_NE(InsertSymbol(0, scope, a, PpMacroSymbol), nullptr);
    for (int a : atoms) {
        PpSymbol* sym = FindSymbolInScope(scope, a);
        ASSERT_NE(sym, nullptr);
        EXPECT_EQ(sym->name, a);
    }
    // The atom exists, but no symbol was inserted for it, so the lookup gives null.
    EXPECT_EQ(FindSymbolInScope(scope, InternString(atable, "never")), nullptr);
    // Linked by hand: FindSymbol goes on to the parent, and "outer" is inserted only there.
    scope->parent = MacroScope;
    ASSERT_NE(InsertSymbol(0, MacroScope, InternString(atable, "outer"), PpMacroSymbol), nullptr);
    EXPECT_NE(FindSymbol(scope, InternString(atable, "outer")), nullptr);
}

}  // namespace
