// Generated GLSL 1.10 programs (testbed/glslgen) with the colours Mesa's
// llvmpipe draws for them (scripts/glsl-mesa-corpus) through every road a
// shader takes here: the IR executor with the programs as translated and as
// optimised, the code generator's block tree on the node evaluator, and the
// emitted sub-programs on the word simulator. Each road's colour at every
// probe must be Mesa's within 3/256. One line per program that fails a road:
// the roads and the first one's first differing probe.
//
// GLSLGEN_CORPUS names another directory of such files, for more seeds:
//   scripts/glsl-mesa-corpus --first 5000 --count 500 --out /tmp/more
//   GLSLGEN_CORPUS=/tmp/more ctest -R GeneratedGlsl
// GLSLGEN_FILTER runs only the files whose name holds the text;
// GLSLGEN_VERBOSE prints the colour at every probe; GLSLGEN_LISTING the
// records and emitted words of every stage; GLSLGEN_AGAINST_IR compares the
// node and word roads with the IR executor instead of the probes (to reduce
// a program whose roads disagree, whatever colour the reduced one draws).
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "core/runtime/GlobalAllocator.h"
#include "glslxlate/XlateTestSupport.h"
#include "testbed/glsl/PiglitHarness.h"

namespace {

// The roads, in the order a program takes them.
enum Road { kTranslated, kOptimised, kNodes, kWords, kRoads };
const char* const kRoadNames[kRoads] = {"translated", "optimised", "nodes", "words"};

// Programs that fail today, by fault class: the roads it shows on, its
// cause where known, a short program that shows it, and the corpus files.
struct FaultClass {
    const char* name;
    const char* roads;
    const char* cause;
    const char* repro;
    std::vector<const char*> files;
};
#include "KnownFailures.inc"

const FaultClass* KnownClass(const std::string& name) {
    for (const FaultClass& c : kFaultClasses) {
        for (const char* f : c.files)
            if (name == f) return &c;
    }
    return nullptr;
}

// The files run in shards that CTest runs side by side.
constexpr int kShards = 10;

std::string CorpusDirectory() {
    const char* psz = getenv("GLSLGEN_CORPUS");
    return psz != nullptr ? psz : GLSLGEN_CORPUS_DIR;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.substr(0, name.size() - 12);
}

class GeneratedGlsl : public glsl_xlate_test::CompilerSetUp<::testing::TestWithParam<int>> {};

TEST_P(GeneratedGlsl, EveryRoadDrawsMesasColours) {
    const std::vector<std::string> files = tb::PiglitFilesBelow(CorpusDirectory());
    ASSERT_FALSE(files.empty()) << "no corpus in " << CorpusDirectory();
    tb::PiglitOptions options;
    options.roads = true;
    options.roadsAgainstProbes = getenv("GLSLGEN_AGAINST_IR") == nullptr;
    options.textures = true;
    options.derivatives = true;
    options.verbose = getenv("GLSLGEN_VERBOSE") != nullptr;
    options.listing = getenv("GLSLGEN_LISTING") != nullptr;
    const char* pszFilter = getenv("GLSLGEN_FILTER");
    int programs = 0;
    int agree[kRoads] = {0, 0, 0, 0};
    int all = 0;
    std::vector<std::string> unexpected;
    for (size_t index = 0; index < files.size(); ++index) {
        if (static_cast<int>(index % kShards) != GetParam()) continue;
        const std::string name = BaseName(files[index]);
        if (pszFilter != nullptr && name.find(pszFilter) == std::string::npos) continue;
        std::ifstream in(files[index]);
        std::stringstream text;
        text << in.rdbuf();
        const tb::PiglitResult r = tb::RunPiglitShaderTest(text.str(), options);
        ++programs;
        if (r.outcome == tb::PiglitOutcome::Skip) {
            unexpected.push_back(name + ": left out: " + r.reason);
            continue;
        }
        // A road that did not run (the program did not compile or its IR
        // run failed) disagrees.
        const bool pass[kRoads] = {r.passedBefore, r.passedAfter, r.nodes.ran && r.nodes.passed,
                                   r.words.ran && r.words.passed};
        const std::string reasons[kRoads] = {r.reasonBefore, r.passedAfter ? "" : r.reason,
                                             r.nodes.ran ? r.nodes.reason : r.reason,
                                             r.words.ran ? r.words.reason : r.reason};
        // One line per failing program: its failing roads and the first
        // one's first differing probe; then the other roads whose reason
        // differs.
        std::string failing;
        int first = -1;
        for (int k = 0; k < kRoads; ++k) {
            if (pass[k]) {
                ++agree[k];
                continue;
            }
            failing += std::string(failing.empty() ? "" : ",") + kRoadNames[k];
            if (first < 0) first = k;
        }
        const bool bAll = first < 0;
        if (!bAll) printf("FAIL %s %s: %s\n", name.c_str(), failing.c_str(), reasons[first].c_str());
        for (int k = first + 1; first >= 0 && k < kRoads; ++k) {
            if (!pass[k] && reasons[k] != reasons[first]) printf("    %s: %s\n", kRoadNames[k], reasons[k].c_str());
        }
        for (const std::string& line : r.probes) printf("%s %s\n", name.c_str(), line.c_str());
        all += bAll ? 1 : 0;
        const FaultClass* known = KnownClass(name);
        if (!bAll && known == nullptr) unexpected.push_back(name + ": fails and is in no fault class");
        if (!bAll && known != nullptr) printf("    (known: %s: %s)\n", known->name, known->cause);
        // Other branches mend the classes: a listed program that passes is
        // a note for whoever trims the lists, not a failure.
        if (bAll && known != nullptr) printf("NOTE %s passes every road now (listed: %s)\n", name.c_str(), known->name);
    }
    printf(
        "generated GLSL, shard %d of %d: %d programs; agree with Mesa: translated %d, optimised %d, nodes %d, "
        "words %d, every road %d\n",
        GetParam() + 1, kShards, programs, agree[kTranslated], agree[kOptimised], agree[kNodes], agree[kWords], all);
    for (const std::string& u : unexpected) ADD_FAILURE() << u;
}

INSTANTIATE_TEST_SUITE_P(Shards, GeneratedGlsl, ::testing::Range(0, kShards));

// Short programs of the fault classes that were mended, reduced from the
// corpus or written to show the fault, with the colours Mesa draws for them
// (each file passes on llvmpipe through shader_runner): every road draws
// them.
class ReducedGlsl : public glsl_xlate_test::CompilerSetUp<::testing::Test> {};

TEST_F(ReducedGlsl, EveryRoadDrawsMesasColours) {
    const std::vector<std::string> files = tb::PiglitFilesBelow(GLSLGEN_REDUCED_DIR);
    ASSERT_FALSE(files.empty());
    tb::PiglitOptions options;
    options.roads = true;
    options.roadsAgainstProbes = true;
    options.textures = true;
    options.derivatives = true;
    options.verbose = getenv("GLSLGEN_VERBOSE") != nullptr;
    options.listing = getenv("GLSLGEN_LISTING") != nullptr;
    for (const std::string& path : files) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        const tb::PiglitResult r = tb::RunPiglitShaderTest(text.str(), options);
        const std::string name = BaseName(path);
        for (const std::string& line : r.probes) printf("%s %s\n", name.c_str(), line.c_str());
        ASSERT_NE(r.outcome, tb::PiglitOutcome::Skip) << name << ": " << r.reason;
        EXPECT_TRUE(r.passedBefore) << name << " as translated: " << r.reasonBefore;
        EXPECT_TRUE(r.passedAfter) << name << " as optimised: " << r.reason;
        EXPECT_TRUE(r.nodes.ran && r.nodes.passed) << name << " nodes: " << (r.nodes.ran ? r.nodes.reason : r.reason);
        EXPECT_TRUE(r.words.ran && r.words.passed) << name << " words: " << (r.words.ran ? r.words.reason : r.reason);
    }
}

// The shaders of a shader_test file: its text from the first section up to
// the [test] section.
std::string Shaders(const std::string& text) {
    const size_t begin = text.find("[vertex shader]");
    const size_t end = text.find("[test]");
    return begin == std::string::npos || end == std::string::npos ? "" : text.substr(begin, end - begin);
}

// The generator in the tree still writes the corpus's programs: the same
// seed gives the same shaders (the corpus files hold Mesa's colours in
// place of the generator's placeholder probes).
TEST(GlslGenerator, WritesTheCorpusProgramsFromTheirSeeds) {
    if (getenv("GLSLGEN_CORPUS") != nullptr) GTEST_SKIP() << "another corpus";
    const std::vector<std::string> files = tb::PiglitFilesBelow(GLSLGEN_CORPUS_DIR);
    ASSERT_FALSE(files.empty());
    // Eight files spread over the corpus, and the last (the newest seed range).
    std::vector<size_t> picked;
    for (size_t i = 0; i < files.size(); i += files.size() / 8 + 1) picked.push_back(i);
    if (picked.back() != files.size() - 1) picked.push_back(files.size() - 1);
    int checked = 0;
    for (const size_t i : picked) {
        const std::string name = BaseName(files[i]);
        std::string command = "python3 ";
        for (const std::string& part :
             {std::string(GLSLGEN_GENERATOR), std::string(" "), std::to_string(atoi(name.c_str()))})
            command += part;
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string generated;
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) != 0;) generated.append(buffer, n);
        if (pclose(pipe) != 0 && generated.empty()) GTEST_SKIP() << "python3 does not run the generator";
        std::ifstream in(files[i]);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(Shaders(generated), Shaders(text.str())) << name;
        ++checked;
    }
    EXPECT_GE(checked, 8);
}

}  // namespace
