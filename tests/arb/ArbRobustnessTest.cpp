// Out of memory at every allocation of a translation, and translators
// running on several threads at once.
#include <atomic>
#include <thread>

#include "Common/ICD/ArbTranslator/ArbParserSupport.h"
#include "tests/arb/ArbTestSupport.h"

using namespace arbtest;

namespace {

// Passes a given number of allocations on to the real allocator and refuses
// the rest; counts what is live so that leaks show.
class RationedAllocator : public IAllocator {
public:
    // The number n is a budget of successful requests, so 0 refuses even the first one.
    RationedAllocator(IAllocator* real, int n) : real(real), left(n) {}
    void* Alloc(MUINT32 size) override {
        // The value is tested before it is decremented: with n = 2 two requests pass and the
        // third, like every later one, is refused. The budget never refills, so code that retries
        // after a refusal fails again.
        if (left-- <= 0) {
            ++refused;
            return nullptr;
        }
        void* p = real->Alloc(size);
        // A null from the real allocator is not counted as live, which matches Free ignoring null;
        // otherwise the balance would drift.
        live += p != nullptr;
        return p;
    }
    void Free(void* p) override {
        if (p == nullptr) return;
        --live;
        real->Free(p);
    }
    IAllocator* real;
    int left;
    int refused = 0;
    int live = 0;
};

// p[3] reaches past the first element group: program.local[0..2] fills entries 0 to 2, so entry 3
// is the constant {1, 2, 3, 4}.
const char kFragment[] =
    "!!ARBfp1.0\nOPTION ARB_fog_exp2;\nOPTION ARB_fragment_program_shadow;\n"
    "PARAM p[] = {program.local[0..2], {1, 2, 3, 4}, state.matrix.texture[1]};\nTEMP r, s;\nALIAS q = r;\n"
    "TEX r, fragment.texcoord[1], texture[2], 2D;\nTXP s, fragment.texcoord, texture[3], SHADOWRECT;\n"
    "MAD_SAT q.xyz, r, p[3], s.x;\nSWZ r, s, -x, 0, 1, w;\nKIL -r;\nMOV result.depth.z, r;\n"
    "MUL result.color, r, state.light[1].diffuse;\nEND";
const char kVertex[] =
    "!!ARBvp1.0\nOPTION ARB_position_invariant;\nADDRESS A0;\nTEMP t;\n"
    "PARAM m[] = {state.matrix.mvp, program.env[0..1]};\nATTRIB n = vertex.attrib[5];\n"
    "ARL A0.x, vertex.position.x;\nDP4 t.x, m[A0.x+1], n;\nLOG t, t.y;\nMOV result.pointsize, t;\n"
    "MOV result.texcoord[2].xy, vertex.texcoord[1];\nEND";
// A syntax error.
const char kLongMessage[] = "!!ARBfp1.0\nTEMP r;\nTEX r, r, texture[0], END";

class ArbRobustnessTest : public ArbTest {};

TEST_F(ArbRobustnessTest, EveryAllocationCanFail) {
    struct Row {
        Lang lang;
        const char* text;
        ArbTranslateResult normal;
    } rows[] = {
        {Lang::Fragment, kFragment, ArbTranslated},
        {Lang::Vertex, kVertex, ArbTranslated},
        {Lang::Fragment, kLongMessage, ArbErrorsReported},
    };
    IAllocator* real = g_poAllocator;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        bool completed = false;
        int failing = 0;
        // Each round grants one allocation more than the last, so the first refusal moves step by
        // step through the factory and then the translation. The limit of 5000 only ends a loop
        // that would not complete, and the check on completed then fails.
        for (int n = 0; n < 5000 && !completed; ++n) {
            RationedAllocator rationed(real, n);
            g_poAllocator = &rationed;
            IArbTranslator* t = Make(row.lang);
            if (t == nullptr) {
                // The global pointer must be restored on this path too, because rationed is
                // destroyed at the end of the round.
                g_poAllocator = real;
                EXPECT_GT(rationed.refused, 0);
                EXPECT_EQ(rationed.live, 0) << "factory at allocation " << n;
                continue;
            }
            const ArbTranslateResult r = t->Translate(row.text, 0);
            // Read before the delete, so that the count covers only creation and translation.
            const int refused = rationed.refused;
            // The translator is deleted while the rationed allocator is still installed, so that
            // its frees lower live to 0.
            delete t;
            g_poAllocator = real;
            EXPECT_EQ(rationed.live, 0) << "translation with " << n << " allocations";
            if (refused == 0) {
                EXPECT_EQ(r, row.normal);
                completed = true;
            } else {
                EXPECT_EQ(r, ArbOutOfMemory) << "with " << n << " allocations";
                ++failing;
            }
        }
        EXPECT_TRUE(completed);
        EXPECT_GT(failing, 0);  // each allocation of the translation was refused once
    }
}

// No syntax message of the two grammars passes the parser's 128-byte buffer
// (the longest is 123 characters); a longer one gets a heap buffer, and
// without one the plain "syntax error" and out of memory.
TEST_F(ArbRobustnessTest, LongSyntaxMessages) {
    IArbTranslator* t = Make(Lang::Fragment);
    ArbTranslator* translator = static_cast<ArbTranslator*>(t);
    ASSERT_EQ(t->Translate("!!ARBfp1.0\nEND", 0), ArbTranslated);
    const char* names[] = {"PROGRAM_MATRIX_FIELD", "FRAGMENT_PROGRAM_1_0", "TEXTURE_SHADOWRECT", "SECONDARY_FIELD"};
    const ArbSourceLocation at = {2, 3, 4, 2, 5, 6};
    // The message text is 142 characters long: the first three names bring it to 123, and " or
    // SECONDARY_FIELD" adds 19, which takes it past 128.
    EXPECT_EQ(ArbReportSyntaxError(translator, &at, "PROGRAM_MATRIX_FIELD", names, 4), 0);
    EXPECT_STREQ(t->GetInfoLog(),
                 "ERROR: (line 2, column 3) : syntax error, unexpected PROGRAM_MATRIX_FIELD, expecting "
                 "PROGRAM_MATRIX_FIELD or FRAGMENT_PROGRAM_1_0 or TEXTURE_SHADOWRECT or SECONDARY_FIELD\n");
    IAllocator* real = g_poAllocator;
    RationedAllocator none(real, 0);
    g_poAllocator = &none;
    const int r = ArbReportSyntaxError(translator, &at, "PROGRAM_MATRIX_FIELD", names, 4);
    // Restored before the delete, since the translator was created with the real allocator.
    g_poAllocator = real;
    EXPECT_EQ(r, 2);
    EXPECT_EQ(none.refused, 2);  // the message buffer, then the log cannot grow
    delete t;
}

TEST_F(ArbRobustnessTest, ThreadsTranslateIndependently) {
    // The expected listings are made before any thread starts; the threads only read them, so they
    // need no lock.
    const Translation fragment = Translate(Lang::Fragment, kFragment);
    const Translation vertex = Translate(Lang::Vertex, kVertex);
    ASSERT_EQ(fragment.result, ArbTranslated) << fragment.log;
    ASSERT_EQ(vertex.result, ArbTranslated) << vertex.log;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int k = 0; k < 50; ++k) {
                if (Translate(Lang::Fragment, kFragment).lines != fragment.lines) ++mismatches;
                if (Translate(Lang::Vertex, kVertex).lines != vertex.lines) ++mismatches;
            }
        });
    }
    // The lambdas capture locals by reference, so the threads must be joined before the count is
    // read and those locals go away. Four threads make 50 rounds of two comparisons, 400 in all.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
