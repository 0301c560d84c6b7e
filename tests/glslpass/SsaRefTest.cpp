// SSA construction and reference analysis, read from the group-node dumps
// the pipeline writes after each step.
#include <regex>

#include "PassTestSupport.h"

namespace glsl_pass_test {
namespace {

// The node lines of one dump section: node addresses and locations dropped,
// register numbers of three digits or more written #n in order of
// appearance (an SSA index of a register without one repeats its number).
std::vector<std::string> NodeLines(const tb::GlslRun& run, const char* pszTitle, const char* pszNext) {
    std::vector<std::string> out;
    std::map<std::string, int> numbers;
    std::istringstream in(Section(run.debug, pszTitle, pszNext));
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        line = std::regex_replace(line, std::regex("^0x[0-9a-f]+ : "), "");
        line = std::regex_replace(line, std::regex(" // \\[.*$"), "");
        std::string normal;
        std::smatch m;
        while (std::regex_search(line, m, std::regex("[0-9]{3,}"))) {
            const auto found = numbers.emplace(m.str(), static_cast<int>(numbers.size())).first;
            normal += m.prefix().str() + "#" + std::to_string(found->second);
            line = m.suffix().str();
        }
        out.push_back(normal + line);
    }
    return out;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

class SsaRefTest : public XlateTest {
protected:
    std::vector<std::string> dump(const char* pszBody, const char* pszTitle, const char* pszNext) {
        const tb::GlslRun run = Compile(LanguageFragment,
                                        std::string("uniform vec4 c;\nuniform int i;\nuniform int j;\n"
                                                    "varying vec4 a;\nvarying vec4 b;\n"
                                                    "void main() {\n") +
                                            pszBody + "\n}\n",
                                        kPassOptions | BackEndDumpPasses);
        EXPECT_EQ(run.answer, 1) << run.info;
        return NodeLines(run, pszTitle, pszNext);
    }
};

TEST_F(SsaRefTest, MergesOnClosingNodes) {
    struct Row {
        const char* what;
        const char* body;
        std::vector<const char*> lines;  // lines the SSA dump holds
    };
    const Row kRows[] = {
        {"written twice inside an if and once before: one merge of the before value and the newest inner one",
         "vec4 r = c; if (c.x > 0.5) { r = c * 2.0; r = r + c; } gl_FragColor = r;",
         {"I (0) { C } SCALAR $gp#0_15.x, VECTOR r#1_16.xyzw <= SCALAR $gp#0_8.x___ { P } "
          "Merge: *, VECTOR r#1_3.xyzw De-Merge: *, VECTOR r#1_14.xyzw",
          "  (0) { C } VECTOR $o#9_18.xyzw <= VECTOR r#1_16.xyzw { P }, SCALAR $gp#0_15.x___ "
          "Merge: VECTOR $o#9_17.xyzw { xyzw }"}},
        {"nested brackets: the outer closing node merges the inner merge output",
         "vec4 r = c; if (c.x > 0.5) { if (c.y > 0.5) { r = c * 2.0; } } gl_FragColor = r;",
         {"I (0) { C } SCALAR $gp#0_17.x, VECTOR r#1_18.xyzw <= SCALAR $gp#0_13.x___ { P } "
          "Merge: *, VECTOR r#1_3.xyzw De-Merge: *, VECTOR r#1_16.xyzw",
          "I (0) { C } SCALAR $gp#0_19.x, VECTOR r#1_20.xyzw <= SCALAR $gp#0_17.x___ { P } "
          "Merge: *, VECTOR r#1_3.xyzw De-Merge: *, VECTOR r#1_18.xyzw"}},
        {"an element write: a definition of the whole array (4 indices), the element (4), the element merge (4)",
         "vec4 arr[4]; arr[i] = c; gl_FragColor = arr[j];",
         {"D (0) {  } ARRAY_of_VECTOR r#3_4.xyzw",
          "  (0) { C } VECTOR r#3_8[a#1_3.x+0 RANGE 0..3].xyzw <= VECTOR $c#4_#4.xyzw { P }, SCALAR $gp#0_1.x___ "
          "Merge: VECTOR r#3_4[a#1_3.x+0 RANGE 0..3].xyzw { xyzw }",
          "M (0) {  } ARRAY_of_VECTOR r#3_12.xyzw <= VECTOR r#3_8[a#1_3.x+0 RANGE 0..3].xyzw { P } "
          "Merge: ARRAY_of_VECTOR r#3_4.xyzw",
          "  (0) { C } VECTOR $o#7_19.xyzw <= VECTOR r#3_12[a#5_17.x+0 RANGE 0..3].xyzw { P }, SCALAR $gp#0_1.x___ "
          "Merge: VECTOR $o#7_18.xyzw { xyzw }"}},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.what);
        const std::vector<std::string> lines = dump(row.body, "\nSSA\n\n", "\nREF\n\n");
        for (const char* pszLine : row.lines) EXPECT_TRUE(Has(lines, pszLine)) << pszLine << "\nin\n" << Join(lines);
    }
}

TEST_F(SsaRefTest, ReferrerCounts) {
    // The move t is read through .x and .y by one add: one referrer. The
    // function's gp output is read by six nodes: "M", several referrers.
    // The first write of each temporary merges the value before it, which
    // nothing defines: no definition node, but the merge keeps the SSA index
    // one would have taken. The output register keeps its definition.
    const std::vector<std::string> lines =
        dump("vec4 t = a * b; float s = t.x + t.y; gl_FragColor = vec4(s);", "\nREF\n\n", "\nDEAD\n\n");
    const std::vector<std::string> kExpected = {
        "G (1) {  } SCALAR $gp#0_0.x",
        "F (6) { MC } SCALAR $gp#0_1.x <= SCALAR $gp#0_0.x___ { P }",
        "  (1) { C } VECTOR r#1_3.xyzw <= VECTOR $v#2_#2.xyzw { P }, VECTOR $v#3_#3.xyzw { P }, SCALAR $gp#0_1.x___ "
        "Merge: VECTOR r#1_2.xyzw { xyzw }",
        "  (1) { C } VECTOR r#4_5.xyzw <= VECTOR r#1_3.xyzw { P }, SCALAR $gp#0_1.x___ "
        "Merge: VECTOR r#4_4.xyzw { xyzw }",
        "  (1) { C } SCALAR r#5_7.xyzw <= SCALAR r#4_5.x___ { P }, SCALAR r#4_5.y___ { P }, SCALAR $gp#0_1.x___ "
        "Merge: SCALAR r#5_6.xyzw { x }",
        "  (1) { C } SCALAR r#6_9.xyzw <= SCALAR r#5_7.x___ { P }, SCALAR $gp#0_1.x___ "
        "Merge: SCALAR r#6_8.xyzw { x }",
        "D (1) {  } VECTOR $o#7_10.xyzw",
        "  (0) { C } VECTOR $o#7_11.xyzw <= VECTOR r#6_9.xxxx { P }, SCALAR $gp#0_1.x___ "
        "Merge: VECTOR $o#7_10.xyzw { xyzw }",
        "F (0) { C } SCALAR $gp#0_12.x <= SCALAR $gp#0_1.x___ { P }",
        "G (0) {  } ",
    };
    EXPECT_EQ(Join(lines), Join(kExpected));
}

TEST_F(SsaRefTest, FirstWritesInsideBracketsKeepTheirImplicitDefinition) {
    // Outside every bracket the first write of a temporary names no definer
    // for what it merges; inside a selection or a loop it still gets one (a
    // loop's entry values are read through such nodes).
    struct Row {
        const char* what;
        const char* body;
        std::vector<const char*> present;
        std::vector<const char*> absent;
    };
    const Row kRows[] = {
        {"components written one by one: the second write merges the first",
         "vec4 t; t.x = c.x; t.y = c.y; gl_FragColor = t;",
         {"  (0) { C } SCALAR r#1_3.xyzw <= SCALAR $c#2_#2.x___ { P }, SCALAR $gp#0_1.x___ Merge: SCALAR r#1_2.xyzw { x }",
          "  (0) { C } SCALAR r#1_4.xyzw <= SCALAR $c#2_#2._y__ { P }, SCALAR $gp#0_1.x___ Merge: SCALAR r#1_3.xyzw { y }",
          "D (0) {  } VECTOR $o#3_5.xyzw"},
         {"D (0) {  } SCALAR r#1_2.xyzw", "D (0) {  } VECTOR r#1_2.xyzw"}},
        {"a temporary first written inside an if",
         "vec4 t = c; if (c.x > 0.5) { vec4 u; u.x = c.z; t.y = u.x; } gl_FragColor = t;",
         {"D (0) {  } SCALAR r#6_9.xyzw",
          "  (0) { C } SCALAR r#6_10.xyzw <= SCALAR $c#2_#2.z___ { P }, SCALAR $gp#0_8.x___ Merge: SCALAR r#6_9.xyzw { x }",
          "  (0) { C } VECTOR r#1_3.xyzw <= VECTOR $c#2_#2.xyzw { P }, SCALAR $gp#0_1.x___ Merge: VECTOR r#1_2.xyzw { xyzw }"},
         {"D (0) {  } VECTOR r#1_2.xyzw"}},
        {"a temporary first written inside a loop",
         "vec4 t = c; for (int k = 0; k < i; ++k) { vec4 u; u.x = c.z; t = t + u.xxxx; } gl_FragColor = t;",
         {"D (0) {  } SCALAR r#7_10.xyzw", "D (0) {  } VECTOR r#8_12.xyzw",
          "R (0) { C } SCALAR $gp#0_20.x, SCALAR rb#5_21.xyzw, SCALAR ri#3_22.xyzw, VECTOR r#1_23.xyzw <= SCALAR "
          "$gp#0_15.x___ { P } Merge: *, SCALAR rb#5_7.xyzw, SCALAR ri#3_5.xyzw, VECTOR r#1_3.xyzw De-Merge: *, SCALAR "
          "rb#5_19.xyzw, SCALAR ri#3_16.xyzw, VECTOR r#1_14.xyzw"},
         {"D (0) {  } VECTOR r#1_2.xyzw", "D (0) {  } SCALAR ri#3_4.xyzw"}},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.what);
        const std::vector<std::string> lines = dump(row.body, "\nSSA\n\n", "\nREF\n\n");
        for (const char* pszLine : row.present) EXPECT_TRUE(Has(lines, pszLine)) << pszLine << "\nin\n" << Join(lines);
        for (const char* pszLine : row.absent) EXPECT_FALSE(Has(lines, pszLine)) << pszLine << "\nin\n" << Join(lines);
    }
}

}  // namespace
}  // namespace glsl_pass_test
