// The compile and link paths over a scripted code generator: retries and
// their options, results passed through, the single allocation of a program
// object, folded constants, output flags and the allocation-failure sweep.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "StoreSupport.h"
#include "shader/program/ShaderCompile.h"
#include "testbed/shaderunit/ProgramKit.h"

namespace {

using storetest::WithCountingAllocator;

// What the scripted context does, and what it saw.
struct Script {
    std::vector<int> reads;     // results of successive reads (missing: success)
    std::vector<MUINT32> runs;  // results of successive compiles (missing: 0)
    MUINT32 serializeResult = 0;
    MUINT32 reemitResult = 0;
    MUINT32 version = 0x200;
    std::vector<HwProgram*> programs;
    ProgramLinkTables tables{};
    std::vector<FoldedConstant> vectors, scalars;
    MUINT32 used = 0, second = 0;

    int contexts = 0, clears = 0, resets = 0;
    // Gets one entry per read, including reads that return 0, so the list shows how many attempts
    // were made and with which options.
    std::vector<MUINT32> optionsAtRead;
    // Filled by the reads and by ReemitSaved alike; back() is the pointer given to the latest of
    // them.
    std::vector<const void*> vectorArgs;
    MUINT32 wordsRead = 0;
    // Neither a new context nor Reset rewinds these. A test that compiles several times from the
    // same lists sets both back to 0 itself.
    size_t readIndex = 0, runIndex = 0;
};
// The compile paths create the context themselves, so the script reaches it through this pointer.
// SetUp sets it before a test body runs.
Script* g_script = nullptr;

class ScriptedContext {
public:
    ScriptedContext() { ++g_script->contexts; }
    void Reset() {
        ++g_script->resets;
        // Dropping the options here means that what the second read records was set after the
        // reset, not left over from the first attempt.
        options = 0;
    }
    void Clear() { ++g_script->clears; }
    // The value must be 0 or 1, since it is shifted into place as it stands. The old bit is
    // cleared first, so an option can also be turned off: from 0x4, (1, 1) gives 0x6, and then (2,
    // 0) gives 0x2.
    void SetOption(MUINT32 bit, MUINT32 on) { options = (options & ~(1u << bit)) | (on << bit); }
    MBOOL Read(const void* vectors) {
        g_script->optionsAtRead.push_back(options);
        g_script->vectorArgs.push_back(vectors);
        // The index moves on even past the end of the list, where the answer is 1; an empty list
        // therefore lets every read succeed.
        const size_t i = g_script->readIndex++;
        return i < g_script->reads.size() ? g_script->reads[i] : 1;
    }
    // Keeps the word count that the path derived from its byte count, ignores the tokens and joins
    // the common Read.
    MBOOL ReadTokenStream(MUINT32 words, const MUINT32*, const void*, const void*, const void* v, const void*) {
        g_script->wordsRead = words;
        return Read(v);
    }
    MBOOL ReadIrProgram(const void*, const void*, const void* v, const void*) { return Read(v); }
    template <class P, class B>
    MBOOL TranslateSm4Instruction(const P&, const void*, B*, const void* v) {
        return Read(v);
    }
    MUINT32 Compile() {
        // With runs {5, 0} the first run returns 5 and the second 0; later runs return 0 as well.
        const size_t i = g_script->runIndex++;
        return i < g_script->runs.size() ? g_script->runs[i] : 0;
    }
    // Returns the scripted code without looking at the saved set, so the programs of a linked
    // object come from the script through Serialize.
    MUINT32 ReemitSaved(const HwProgramSet*, const void* v) {
        g_script->vectorArgs.push_back(v);
        return g_script->reemitResult;
    }
    // The size has to cover what Serialize then places: the set, and for each program its
    // HwProgram and its block. It depends on the script alone, so a test can ask for it again
    // after the compile.
    MUINT32 GetOutputSize() const {
        MUINT32 n = sizeof(HwProgramSet);
        for (HwProgram* p : g_script->programs) n += sizeof(HwProgram) + p->GetBlockSize(1);
        return n;
    }
    MUINT32 GetSubPrograms() const { return static_cast<MUINT32>(g_script->programs.size()); }
    MUINT32 Serialize(HwProgramSet* set, MUINT8** cursor) {
        // An error code is returned before the set or the cursor is touched.
        if (g_script->serializeResult != 0) return g_script->serializeResult;
        set->m_uiVersion = g_script->version;
        // Passing the current count as the index appends the programs in script order, which the
        // word comparison by index relies on.
        for (HwProgram* p : g_script->programs)
            if (set->AddProgram(set->m_usCount, p, cursor) != 0) return 3;
        return 0;
    }
    // On success the caller receives a record that it has to release; on every failure *out stays
    // null.
    MUINT32 Serialize(HwProgramSet* set, ProgramLinkTables** out, MUINT8** cursor) {
        *out = nullptr;
        const MUINT32 r = Serialize(set, cursor);
        if (r != 0) return r;
        // Taken from g_poAllocator, so this allocation is counted and the failure sweep can make
        // it fail.
        auto* t = static_cast<ProgramLinkTables*>(g_poAllocator->Alloc(sizeof(ProgramLinkTables)));
        if (t == nullptr) return 3;
        // Alloc runs no constructor, so the record is brought into a defined state before CopyFrom
        // works on it.
        t->Clear();
        if (!t->CopyFrom(g_script->tables)) {
            // The record has not reached *out yet, so nobody else could free it; without this the
            // sweep would find Live() above its base.
            g_poAllocator->Free(t);
            return 3;
        }
        *out = t;
        return 0;
    }
    MUINT32 GetFolded(MUINT32 list, const FoldedConstant** pp) {
        // List 0 is the vectors and any other number the scalars. The pointer handed out leads
        // into the script's own storage, so the lists must not change while a compile uses it.
        const std::vector<FoldedConstant>& v = list == 0 ? g_script->vectors : g_script->scalars;
        *pp = v.data();
        return static_cast<MUINT32>(v.size());
    }
    void GetDependencyWords(MUINT32* u, MUINT32* s) const {
        *u = g_script->used;
        *s = g_script->second;
    }
    MUINT32 options = 0;
};

// The scripted shader-model-4.0 program.
struct Sm4Script {
    bool parse = true, prepare = true, cpu = false, load = true;
    MUINT32 size = 64;
    int bindingResets = 0, collected = 0;
    // Filled by Flatten alone, so an empty list proves that Flatten was not reached.
    std::vector<MUINT8*> windows;
};
Sm4Script* g_sm4 = nullptr;

struct Binding {};

class ScriptedSm4 {
public:
    // Succeeds only if Remaining() is 1 on arrival, so a successful compile also confirms how the
    // path set up the reader.
    MBOOL Parse(TokenReader& r) { return g_sm4->parse && r.Remaining() == 1; }
    MUINT32 GetSize() const { return g_sm4->size; }
    void ResetBinding(Binding*) { ++g_sm4->bindingResets; }
    void CollectConstantBuffers(Binding*) { ++g_sm4->collected; }
    MBOOL AnnotateCountedLoops(Binding*) { return g_sm4->prepare; }
    MBOOL NeedsFlattening() const { return g_sm4->cpu; }
    MBOOL Flatten(MUINT8* const* w) {
        // Takes fifteen pointers, so the caller's array must hold that many. They are recorded
        // before the load result is returned, so a failed load leaves them here too.
        g_sm4->windows.assign(w, w + 15);
        return g_sm4->load;
    }
};

using Paths = ShaderCompilePaths<ScriptedContext, ScriptedSm4>;

// Builds an option mask from bit numbers below 32: Opt({1, 2, 3}) is 2 | 4 | 8 = 14.
constexpr MUINT32 Opt(std::initializer_list<MUINT32> bits) {
    MUINT32 m = 0;
    for (MUINT32 b : bits) m |= 1u << b;
    return m;
}

// Connects the script to the context and keeps two allocators apart: scripted programs use the
// saved one, while what the compile paths allocate goes to the counting one. Live() can therefore
// be compared with 0 even while scripted programs exist.
class CompileTest : public WithCountingAllocator {
protected:
    void SetUp() override {
        WithCountingAllocator::SetUp();
        g_script = &script;
        g_sm4 = &sm4;
    }
    void TearDown() override {
        // DropPrograms ends by installing the counting allocator, so it has to come before the
        // base class teardown.
        DropPrograms();
        EXPECT_EQ(script.contexts, script.clears) << "every context is cleared";
        WithCountingAllocator::TearDown();
    }
    // The scripted programs live outside the counted allocations.
    void DropPrograms() {
        // The programs were created under the saved allocator and must be destroyed under the same
        // one.
        g_poAllocator = saved;
        for (HwProgram* p : script.programs) HwProgram::Destroy(p);
        g_poAllocator = &counting;
        // An emptied list makes a second call harmless: a test may drop its programs itself and
        // TearDown then finds none to destroy twice.
        script.programs.clear();
    }
    // A program with n words and an output declaration of the link value.
    void AddProgram(MUINT32 words, MUINT32 outputValue = 0) {
        g_poAllocator = saved;
        HwProgram* p = HwProgram::Create();
        // Switched back before the assertion, which returns from this helper when it fails; the
        // counting allocator is then installed either way.
        g_poAllocator = &counting;
        ASSERT_NE(p, nullptr);
        // The words differ from one another, so a comparison notices words that were lost or
        // moved.
        for (MUINT32 i = 0; i < words; ++i) p->m_pWords[i].m_ullBits = 0x1000 + i;
        p->m_uiWordCount = words;
        // The value 0 stands for no declaration, so a program added without the second argument
        // has none.
        if (outputValue != 0) {
            p->m_aOutputDecls[0] = HwLinkDecl{static_cast<MUINT16>(outputValue), 17, 0, 0};
            p->m_ucOutputDeclCount = 1;
        }
        script.programs.push_back(p);
    }
    MUINT32 Tokens(MUINT32 bytes, NotifierC** o) {
        return Paths::CompileTokenStream(bytes, stream, &variant, &stage, o, vectors, scalars);
    }
    Script script;
    Sm4Script sm4;
    MUINT32 stream[16] = {0xFFFE0200, 1, 2, 3};
    MUINT32 variant = 0, stage = 0;
    // Room for registers 0 to 31, four words per vector and one per scalar, which matches the
    // folding modulo 32.
    MUINT32 vectors[4 * 32] = {}, scalars[32] = {};
};

TEST_F(CompileTest, ThreeByteStreamFailsWithoutRunningTheGenerator) {
    // A non-null start value shows that the failing call itself writes null.
    NotifierC* o = reinterpret_cast<NotifierC*>(1);
    // Three bytes do not make up one four-byte word.
    EXPECT_EQ(Tokens(3, &o), 3u);
    EXPECT_EQ(o, nullptr);
    // No context was even constructed, so the arguments are checked ahead of the generator.
    EXPECT_EQ(script.contexts, 0);
    EXPECT_EQ(Paths::CompileTokenStream(16, nullptr, &variant, &stage, &o, vectors, scalars), 3u);
    EXPECT_EQ(Paths::CompileTokenStream(16, stream, &variant, nullptr, &o, vectors, scalars), 3u);
    EXPECT_EQ(script.contexts, 0);
}

TEST_F(CompileTest, RetryWithConservativeOptionsSucceeds) {
    AddProgram(6);
    script.runs = {5, 0};
    NotifierC* o = nullptr;
    // Fourteen bytes hold three whole words; the two bytes left over are dropped, hence wordsRead
    // is 3.
    ASSERT_EQ(Tokens(14, &o), 0u);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(script.wordsRead, 3u);
    EXPECT_EQ(script.resets, 1);
    ASSERT_EQ(script.optionsAtRead.size(), 2u);
    // Bit 2 is set in both attempts, and the retry adds bits 1 and 3. Since Reset clears the
    // options, the path must set bit 2 again for the second read.
    EXPECT_EQ(script.optionsAtRead[0], Opt({2}));
    EXPECT_EQ(script.optionsAtRead[1], Opt({1, 2, 3}));
    EXPECT_EQ(o->uiVersion, 0x200u);
    EXPECT_EQ(o->poSet->m_usCount, 1u);
    delete o;
    // Zero although the scripted program still exists, because that one came from the other
    // allocator.
    EXPECT_EQ(Live(), 0u);
}

TEST_F(CompileTest, ResultsOfTheSecondAttemptAndOfTheReadersPassThrough) {
    // Each row is a pair of attempts. In {3, 7} the first code is dropped and 7 is returned; in
    // {{1, 0}, {4}} the first read succeeds, run 4 causes a retry, and its read returns 0, which
    // becomes result 3.
    struct Row {
        std::vector<int> reads;
        std::vector<MUINT32> runs;
        MUINT32 serialize;
        MUINT32 result;
    } rows[] = {
        {{}, {1, 1}, 0, 1},   // fallback twice: the caller substitutes its fallback program
        {{}, {3, 7}, 0, 7},   // a pass-pipeline code of the second run
        {{0}, {}, 0, 3},      // the first read fails
        {{1, 0}, {4}, 0, 3},  // the second read fails
        {{}, {}, 9, 9},       // a serialisation code
    };
    AddProgram(4);
    for (const Row& r : rows) {
        script.reads = r.reads;
        script.runs = r.runs;
        // The script lives on across the rows, so each row has to start again at the head of its
        // lists.
        script.readIndex = script.runIndex = 0;
        script.serializeResult = r.serialize;
        NotifierC* o = reinterpret_cast<NotifierC*>(1);
        EXPECT_EQ(Tokens(16, &o), r.result);
        EXPECT_EQ(o, nullptr);
        EXPECT_EQ(Live(), 0u);
    }
}

TEST_F(CompileTest, IrProgramOptions) {
    AddProgram(2);
    // The second run lies past the end of the list and returns 0, so the retry succeeds.
    script.runs = {2};
    // Only the addresses count here; the scripted reader ignores what they point to.
    int program = 0, state = 0;
    NotifierC* o = nullptr;
    EXPECT_EQ(Paths::CompileIrProgram(nullptr, &state, &o, vectors, scalars), 3u);
    EXPECT_EQ(Paths::CompileIrProgram(&program, nullptr, &o, vectors, scalars), 3u);
    ASSERT_EQ(Paths::CompileIrProgram(&program, &state, &o, vectors, scalars), 0u);
    // Exactly two entries: the two calls with a null argument did not reach a read. Unlike the
    // token path, this one leaves bit 2 off in both attempts.
    EXPECT_EQ(script.optionsAtRead, (std::vector<MUINT32>{0, Opt({1, 3})}));
    delete o;
}

TEST_F(CompileTest, OneAllocationHoldsObjectSetProgramsAndBlocks) {
    AddProgram(40);
    AddProgram(3);
    AddProgram(200);
    // Taken after the programs are added, so the difference below counts the compile alone.
    const size_t before = Live();
    NotifierC* o = nullptr;
    ASSERT_EQ(Tokens(16, &o), 0u);
    // The object, its link-table record (and no arrays: the tables are empty).
    EXPECT_EQ(Live() - before, 2u);
    const MUINT8* begin = reinterpret_cast<const MUINT8*>(o);
    // An upper bound, not the exact end: GetOutputSize already includes one HwProgramSet, and 8 *
    // 5 = 40 bytes are added on top.
    const MUINT8* end =
        begin + kProgramObjectHeaderBytes + sizeof(HwProgramSet) + 8 * 5 + Paths::Frame().ctx.GetOutputSize();
    auto inside = [&](const void* p) { return p >= begin && p < end; };
    EXPECT_TRUE(inside(o->poSet));
    ASSERT_EQ(o->poSet->m_usCount, 3u);
    for (MUINT32 i = 0; i < 3; ++i) {
        const HwProgram& p = o->poSet->m_pPrograms[i];
        EXPECT_TRUE(inside(&p));
        EXPECT_TRUE(inside(p.m_pWords));
        // The last word is tested as well, since a block could begin inside the allocation and run
        // out of it.
        EXPECT_TRUE(inside(p.m_pWords + p.m_uiWordCount - 1));
        EXPECT_EQ(shadertest::WordsOf(p), shadertest::WordsOf(*script.programs[i]));
    }
    // Deleting the object has to release the link-table record too, as Live() must return to its
    // earlier value.
    delete o;
    EXPECT_EQ(Live(), before);
}

TEST_F(CompileTest, OutputFlagsFromOutputDeclarations) {
    // The values are compared whole, not as bit masks: 0xFFE6 contains the low bits of both 0xFFE2
    // and 0xFFE4 and still sets neither flag, while 0xFFE8 sets both.
    struct Row {
        MUINT32 value, a, b;
    } rows[] = {{0xFFE2, 1, 0}, {0xFFE4, 0, 1}, {0xFFE8, 1, 1}, {0xFFE6, 0, 0}};
    for (const Row& r : rows) {
        // Without this the programs of earlier rows would stay in the script and their
        // declarations would set flags in later rows.
        DropPrograms();
        AddProgram(2);
        // The declaration sits in the second program, so looking at the first alone would not find
        // it.
        AddProgram(2, r.value);
        NotifierC* o = nullptr;
        ASSERT_EQ(Tokens(16, &o), 0u);
        EXPECT_EQ(o->uiOutputFlagA, r.a) << std::hex << r.value;
        EXPECT_EQ(o->uiOutputFlagB, r.b) << std::hex << r.value;
        delete o;
    }
}

TEST_F(CompileTest, FoldedConstantsBecomeTheConstantKey) {
    AddProgram(2);
    for (MUINT32 i = 0; i < 128; ++i) vectors[i] = i;
    for (MUINT32 i = 0; i < 32; ++i) scalars[i] = 100 + i;
    // Counted entries have both flags; the register is taken modulo 32.
    script.vectors = {{3, 1, 1}, {4, 1, 0}, {33 + 4, 1, 1}};
    // Scalar 7 lacks one of the flags and is left out; scalar 2 has both and takes scalars[2] =
    // 102.
    script.scalars = {{2, 1, 1}, {7, 0, 1}};
    script.used = 0x100;
    script.second = 0x55;
    // The script's tables hold a pointer to this local, so it has to live until the compile has
    // copied it.
    LinkFloatConstant f{6, {1, 2, 3, 4}};
    script.tables = ProgramLinkTables{1, &f, 0, nullptr, 0, nullptr};
    NotifierC* o = nullptr;
    ASSERT_EQ(Tokens(16, &o), 0u);
    // Register 3 sets bit 3, and 37 modulo 32 sets bit 5; register 4 has just one flag and sets
    // nothing.
    EXPECT_EQ(o->oConstKey.uiVectorMask, (1u << 3) | (1u << 5));
    EXPECT_EQ(o->oConstKey.uiScalarMask, 1u << 2);
    EXPECT_EQ(o->oConstKey.uiUsedMask, 0x100u);
    EXPECT_EQ(o->oConstKey.uiSecondWord, 0x55u);
    // The values are packed in register order without gaps: vector 3 is words 12 to 15 and vector
    // 5 is words 20 to 23.
    const MUINT32 folded[8] = {12, 13, 14, 15, 20, 21, 22, 23};
    EXPECT_EQ(0, std::memcmp(o->oConstKey.puiVectors, folded, sizeof folded));
    EXPECT_EQ(o->oConstKey.puiScalars[0], 102u);
    ASSERT_NE(o->poLinkTables, nullptr);
    EXPECT_EQ(o->poLinkTables->pFloats[0].auiValue[3], 4u);
    delete o;
    EXPECT_EQ(Live(), 0u);
}

TEST_F(CompileTest, AllocationFailureSweepLeavesNothing) {
    AddProgram(12);
    AddProgram(5, 0xFFE2);
    script.vectors = {{1, 1, 1}};
    script.scalars = {{0, 1, 1}};
    LinkBoolConstant b{3, 1};
    // The count and pointer pairs stand in the order floats, ints, bools. A bool entry, together
    // with the folded constants above, gives the sweep more allocations to fail.
    script.tables = ProgramLinkTables{0, nullptr, 0, nullptr, 1, &b};
    const size_t base = Live();
    for (long ration = 0;; ++ration) {
        script.readIndex = script.runIndex = 0;
        // Each round sets a ration one higher than the last, so the failure moves step by step
        // through the allocations until a round succeeds.
        Ration(ration);
        NotifierC* o = nullptr;
        const MUINT32 r = Tokens(16, &o);
        // Lifts the limit before the checks and the delete, so they run without it.
        Ration(-1);
        if (r == 0) {
            ASSERT_NE(o, nullptr);
            delete o;
            // Rations 0 to 3 must all have failed. A compile that succeeded earlier would mean
            // that some allocation was no longer under the sweep.
            EXPECT_GT(ration, 3);
            break;
        }
        EXPECT_EQ(r, 3u) << ration;
        EXPECT_EQ(o, nullptr);
        EXPECT_EQ(Live(), base) << "ration " << ration;
        // Ends the otherwise endless loop if a compile keeps failing.
        ASSERT_LT(ration, 50);
    }
    EXPECT_EQ(Live(), base);
}

// ---------------------------------------------------------------------------

TEST_F(CompileTest, Sm4PathChecksAndCpuExecution) {
    AddProgram(3);
    Binding binding;
    NotifierC* o = nullptr;
    MUINT32 size = 0;
    EXPECT_EQ(Paths::CompileSm4Program(nullptr, &size, &binding, &stage, &o, nullptr, vectors), 3u);
    EXPECT_EQ(Paths::CompileSm4Program(stream, &size, static_cast<Binding*>(nullptr), &stage, &o, nullptr, vectors),
              3u);
    sm4.parse = false;
    EXPECT_EQ(Paths::CompileSm4Program(stream, &size, &binding, &stage, &o, nullptr, vectors), 3u);
    sm4.parse = true;
    sm4.prepare = false;
    EXPECT_EQ(Paths::CompileSm4Program(stream, &size, &binding, &stage, &o, nullptr, vectors), 3u);
    // The size was 0 at the start, so it is written even when a later step of the compile fails.
    EXPECT_EQ(size, 64u);
    EXPECT_EQ(sm4.bindingResets, 1);  // only a parsed program resets the binding
    EXPECT_EQ(sm4.collected, 1);
    sm4.prepare = true;
    sm4.cpu = true;
    // The program asks for flattening but no execution memory is given: result 2, and the
    // generator is not started.
    EXPECT_EQ(Paths::CompileSm4Program(stream, &size, &binding, &stage, &o, nullptr, vectors), 2u);
    EXPECT_EQ(o, nullptr);
    EXPECT_EQ(script.contexts, 0);
    // Less memory than the fifteen windows need.
    std::vector<MUINT8> memory(15 * 32768);
    // One byte short: 15 * 32768 is 491520 and this offers 491519, which checks the exact limit.
    Sm4ExecutionMemory small{memory.data(), 15 * 32768 - 1};
    EXPECT_EQ(Paths::CompileSm4Program(stream, &size, &binding, &stage, &o, &small, vectors), 2u);
    // The memory is measured before Flatten gets any window.
    EXPECT_TRUE(sm4.windows.empty());
    Sm4ExecutionMemory whole{memory.data(), 15 * 32768};
    sm4.load = false;
    // The memory suffices now, so the failure comes from Flatten and is reported as 3 rather than
    // 2.
    EXPECT_EQ(Paths::CompileSm4Program(stream, &size, &binding, &stage, &o, &whole, vectors), 3u);
    sm4.load = true;
    script.runs = {1, 0};
    ASSERT_EQ(Paths::CompileSm4Program(stream, &size, &binding, &stage, &o, &whole, vectors), 0u);
    ASSERT_EQ(sm4.windows.size(), 15u);
    // Window i begins at 32768 * i, so window 14 begins at 458752 and ends with the buffer.
    for (MUINT32 i = 0; i < 15; ++i) EXPECT_EQ(sm4.windows[i], memory.data() + 32768 * i);
    // Two entries for the whole test: none of the failing calls above reached a read. Bit 6 is
    // kept in the retry, which adds bits 1 and 3.
    EXPECT_EQ(script.optionsAtRead, (std::vector<MUINT32>{Opt({6}), Opt({1, 3, 6})}));
    delete o;
}

TEST_F(CompileTest, Sm4WithoutConstantsFoldsAgainstUnitVectors) {
    AddProgram(3);
    script.vectors = {{0, 1, 1}, {63, 1, 1}};
    Binding binding;
    NotifierC* o = nullptr;
    // The null size pointer is accepted; the size is simply not reported.
    ASSERT_EQ(Paths::CompileSm4Program(stream, nullptr, &binding, &stage, &o, nullptr, nullptr), 0u);
    EXPECT_EQ(script.vectorArgs[0], nullptr);  // the translation sees none; the finish folds against {1, 0, 0, 0}
    const MUINT32 unit[8] = {1, 0, 0, 0, 1, 0, 0, 0};
    // Register 63 is taken modulo 32 and sets bit 31.
    EXPECT_EQ(o->oConstKey.uiVectorMask, 1u | (1u << 31));
    EXPECT_EQ(0, std::memcmp(o->oConstKey.puiVectors, unit, sizeof unit));
    delete o;
    EXPECT_EQ(Live(), 0u);  // the temporary array is gone
    // Not even one allocation succeeds now, and the call reports 3 like other allocation failures.
    Ration(0);
    EXPECT_EQ(Paths::CompileSm4Program(stream, nullptr, &binding, &stage, &o, nullptr, nullptr), 3u);
    Ration(-1);
}

// ---------------------------------------------------------------------------

TEST_F(CompileTest, LinkEmitsSavedProgramsAgainAndCopiesTheSource) {
    AddProgram(7, 0xFFE8);
    LinkIntConstant i{2, {5, 6, 7, 8}};
    script.tables = ProgramLinkTables{0, nullptr, 1, &i, 0, nullptr};
    script.vectors = {{1, 1, 1}};
    for (MUINT32 k = 0; k < 128; ++k) vectors[k] = 1000 + k;
    NotifierC* src = nullptr;
    ASSERT_EQ(Tokens(16, &src), 0u);
    // Changed after the compile to values the script does not produce, so finding them in the
    // linked object proves that they came from the source.
    src->poSet->m_uiHeaderWord = 0x1234;
    src->poSet->m_usLinkSlotCount = 9;
    src->uiVersion = 0x300;

    script.version = 0x111;  // what the re-emission writes is replaced by the source's header
    MUINT32 changed[4 * 32];
    std::memcpy(changed, vectors, sizeof changed);
    // Word 4 is the first word of vector 1, the vector that is folded.
    changed[4] = 77;
    NotifierC* o = nullptr;
    ASSERT_EQ(Paths::LinkPrograms(src, &o, changed), 0u);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(script.vectorArgs.back(), changed);
    EXPECT_EQ(o->uiVersion, 0x300u);
    EXPECT_EQ(o->uiOutputFlagA, 1u);
    EXPECT_EQ(o->uiOutputFlagB, 1u);
    EXPECT_EQ(o->poSet->m_uiHeaderWord, 0x1234u);
    EXPECT_EQ(o->poSet->m_usLinkSlotCount, 9u);
    // Still 0x200 from the first compile, not the 0x111 that the re-emission wrote.
    EXPECT_EQ(o->poSet->m_uiVersion, src->poSet->m_uiVersion);
    EXPECT_EQ(o->oConstKey.uiVectorMask, 2u);
    EXPECT_EQ(o->oConstKey.puiVectors[0], 77u);  // folded from the link's constants
    ASSERT_NE(o->poLinkTables, nullptr);
    // The arrays are copies, so the two objects can be deleted independently and in either order.
    EXPECT_NE(o->poLinkTables->pInts, src->poLinkTables->pInts);
    EXPECT_EQ(o->poLinkTables->pInts[0].aiValue[2], 7);
    delete o;

    script.reemitResult = 6;
    // An error from the re-emission is passed through unchanged, as is one from serialisation
    // below.
    EXPECT_EQ(Paths::LinkPrograms(src, &o, vectors), 6u);
    EXPECT_EQ(o, nullptr);
    script.reemitResult = 0;
    script.serializeResult = 4;
    EXPECT_EQ(Paths::LinkPrograms(src, &o, vectors), 4u);
    script.serializeResult = 0;
    // A key that cannot be built: no object, result 0.
    EXPECT_EQ(Paths::LinkPrograms(src, &o, nullptr), 0u);
    // Result 0 does not guarantee an object, so a caller of LinkPrograms must check the pointer as
    // well.
    EXPECT_EQ(o, nullptr);
    // The source still belongs to the test after successful and failed links alike.
    delete src;
    EXPECT_EQ(Live(), 0u);
}

}  // namespace
