// Which top folder may include which: the driver's folders never reach the
// stand-ins, the tests or the benchmarks, and the stand-ins, benchmarks and
// fuzz targets take shared rigs and corpora from testbed/, never from a test
// program's folder. Every include of a file of another top folder must be an
// edge of the table below; a driver edge the tree no longer uses is reported
// too, so that the table stays what the tree is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Edge {
    const char* from;
    const char* to;
    const char* why;
};

// The allowed edges between top folders.
constexpr Edge kEdges[] = {
    // The driver, bottom to top.
    {"core", "kernel", "the requester side of the kernel device protocol"},
    {"core", "Linux", "the memory manager's allocation logger lives with the trace and log in Linux/lib/resmgr"},
    {"core", "WDDM", "surfaces are described by the render core's surface descriptors"},
    {"kernel", "core", "the kernel core builds the allocator, options and memory manager"},
    {"kernel", "Linux", "the kernel core's trace and log (Linux/lib/resmgr)"},
    {"Linux", "core", "the X side on the runtime and the memory manager"},
    {"Linux", "kernel", "the device protocol the X side speaks"},
    {"Linux", "WDDM", "LinuxDevice is a render-core device; the 2D back end draws through it"},
    {"Linux", "shader", "the X side's render-core device binds built-in programs"},
    {"Linux", "Common", "ScreenInit brings the GL side up through the zel library"},
    {"WDDM", "core", "the render core on the runtime and the memory manager"},
    {"WDDM", "Linux", "the render core reaches the memory manager through IServices (Linux/lib/services)"},
    {"WDDM", "shader", "the render context holds the shader pipeline's state and programs"},
    {"shader", "core", "the shader pipeline on the runtime"},
    {"shader", "WDDM", "the shader pipeline's state and records live in the render context"},
    {"Common", "core", "the GL side on the runtime"},
    {"Common", "WDDM", "GLCoreLink is a render-core device"},
    {"Common", "shader", "the GL link hands programs to the shader store"},
    // Outside the driver.
    {"testbed", "core", ""},
    {"testbed", "kernel", ""},
    {"testbed", "Linux", ""},
    {"testbed", "WDDM", ""},
    {"testbed", "shader", ""},
    {"testbed", "Common", ""},
    {"tests", "core", ""},
    {"tests", "kernel", ""},
    {"tests", "Linux", ""},
    {"tests", "WDDM", ""},
    {"tests", "shader", ""},
    {"tests", "Common", ""},
    {"tests", "testbed", ""},
    {"bench", "core", ""},
    {"bench", "kernel", ""},
    {"bench", "Linux", ""},
    {"bench", "WDDM", ""},
    {"bench", "shader", ""},
    {"bench", "Common", ""},
    {"bench", "testbed", ""},
    {"fuzz", "core", ""},
    {"fuzz", "kernel", ""},
    {"fuzz", "Linux", ""},
    {"fuzz", "WDDM", ""},
    {"fuzz", "shader", ""},
    {"fuzz", "Common", ""},
    {"fuzz", "testbed", ""},
};

const std::set<std::string> kTops = {"core",   "kernel",  "Linux", "WDDM",  "shader",
                                     "Common", "testbed", "tests", "bench", "fuzz"};

// The render core (WDDM/) and the shader pipeline (shader/) meet in one
// layer below both, the render core's interface folder: the surface
// address, the hardware state record, the state groups, the pass records,
// the draw-side device and resource interface and the DMA tags. Its headers
// reach only the runtime and each other; the pipeline's headers reach the
// render core only there. Above the pipeline, the render core's headers
// that hold its objects by value (the render context's pipeline holds the
// shader state, program generator and set-up stage; the draw packet
// builder its submitter, CPU vertex processor and geometry emulator) are
// the listed crossings. A crossing not in this list is a new tie; one the
// tree no longer has is reported so that the list only shrinks.
constexpr const char* kInterface = "WDDM/Interface/";
constexpr const char* kHeaderCrossings[][2] = {
    {"WDDM/Builtin/BuiltinColorProgram.h", "shader/hw/HwWordForm.h"},
    {"WDDM/Draw/RsDrawPacketBuilder.h", "shader/setup/RsDrawSubmitter.h"},
    {"WDDM/Draw/RsDrawPacketBuilder.h", "shader/sw/CpuVertexProcessor.h"},
    {"WDDM/Draw/RsDrawPacketBuilder.h", "shader/sw/GsEmulator.h"},
    {"WDDM/Context/RsPipeline.h", "shader/pipeline/PipelineShaderState.h"},
    {"WDDM/Context/RsPipeline.h", "shader/program/ProgramGenerator.h"},
    {"WDDM/Context/RsPipeline.h", "shader/setup/RsSetupStage.h"},
    {"WDDM/Context/RsPipeline.h", "shader/sw/GsStageState.h"},
};

bool Starts(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool Source(const fs::path& p) {
    const std::string e = p.extension().string();
    return e == ".cpp" || e == ".h" || e == ".c" || e == ".hpp" || e == ".inc";
}

}  // namespace

TEST(IncludeLayers, EveryIncludeAcrossTopFoldersIsAnAllowedEdge) {
    const fs::path root = R7V_SOURCE_ROOT;
    std::map<std::pair<std::string, std::string>, std::string> allowed;
    for (const Edge& e : kEdges) allowed[{e.from, e.to}] = e.why;
    std::set<std::pair<std::string, std::string>> used;
    const std::regex include(R"(^\s*#\s*include\s*"([^"/]+)/)");
    unsigned files = 0;
    for (const std::string& top : kTops) {
        if (!fs::is_directory(root / top)) continue;
        for (const fs::directory_entry& f : fs::recursive_directory_iterator(root / top)) {
            if (!f.is_regular_file() || !Source(f.path())) continue;
            ++files;
            std::ifstream in(f.path());
            std::string line;
            for (unsigned n = 1; std::getline(in, line); ++n) {
                std::smatch m;
                if (!std::regex_search(line, m, include)) continue;
                const std::string to = m[1];
                if (to == top || kTops.count(to) == 0) continue;
                used.insert({top, to});
                EXPECT_TRUE(allowed.count({top, to})) << fs::relative(f.path(), root).string() << ":" << n
                                                      << " includes " << to << "/: " << top << " may not reach " << to;
            }
        }
    }
    EXPECT_GT(files, 1000u) << "the tree was not found at " << root;
    // The driver's own edges say why they exist: one the tree no longer uses goes.
    for (const auto& [edge, why] : allowed) {
        if (!why.empty()) {
            EXPECT_TRUE(used.count(edge))
                << edge.first << " -> " << edge.second << " is allowed but no longer used: drop it";
        }
    }
}

// The tests' folder is on the include path of the test programs only, but a
// program outside tests/ given that path could name a test rig without the
// "tests/" prefix, and a build or shell script could take a source or a
// script from there. Neither the driver, the stand-ins, the benchmarks nor
// the fuzz targets reach into tests/ in any of these ways.
TEST(IncludeLayers, NothingOutsideTheTestsReachesIntoTheTestsFolder) {
    const fs::path root = R7V_SOURCE_ROOT;
    const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    const std::regex script(R"re((SOURCE_DIR\}/tests\b|\.\./tests/))re");
    unsigned files = 0;
    for (const std::string& top : kTops) {
        if (top == "tests" || !fs::is_directory(root / top)) continue;
        for (const fs::directory_entry& f : fs::recursive_directory_iterator(root / top)) {
            if (!f.is_regular_file()) continue;
            const std::string name = f.path().filename().string();
            const bool source = Source(f.path());
            const bool build =
                name == "CMakeLists.txt" || f.path().extension() == ".cmake" || f.path().extension() == ".sh";
            if (!source && !build) continue;
            ++files;
            const std::string at = fs::relative(f.path(), root).generic_string();
            std::ifstream in(f.path());
            std::string line;
            for (unsigned n = 1; std::getline(in, line); ++n) {
                std::smatch m;
                if (build) {
                    EXPECT_FALSE(std::regex_search(line, m, script))
                        << at << ":" << n << " takes " << m[1] << " from the tests' folder";
                    continue;
                }
                if (!std::regex_search(line, m, include)) continue;
                const fs::path named = std::string(m[1]);
                const bool elsewhere = fs::exists(root / named) || fs::exists(f.path().parent_path() / named);
                EXPECT_TRUE(elsewhere || !fs::exists(root / "tests" / named))
                    << at << ":" << n << " includes " << named.generic_string() << " from the tests' folder";
            }
        }
    }
    EXPECT_GT(files, 1000u) << "the tree was not found at " << root;
}

TEST(IncludeLayers, RenderCoreAndShaderHeadersCrossOnlyAtTheListedHeaders) {
    const fs::path root = R7V_SOURCE_ROOT;
    std::set<std::pair<std::string, std::string>> allowed, seen;
    for (const auto& c : kHeaderCrossings) allowed.insert({c[0], c[1]});
    const std::regex include(R"re(^\s*#\s*include\s*"((WDDM|shader)/[^"]+)")re");
    for (const char* top : {"WDDM", "shader"}) {
        const std::string other = std::string(top) == "WDDM" ? "shader" : "WDDM";
        for (const fs::directory_entry& f : fs::recursive_directory_iterator(root / top)) {
            if (!f.is_regular_file() || f.path().extension() != ".h") continue;
            const std::string from = fs::relative(f.path(), root).generic_string();
            std::ifstream in(f.path());
            std::string line;
            while (std::getline(in, line)) {
                std::smatch m;
                if (!std::regex_search(line, m, include)) continue;
                const std::string to = m[1];
                if (m[2] != other) continue;
                if (other == "WDDM") {
                    EXPECT_TRUE(Starts(to, kInterface))
                        << from << " includes " << to << ": the shader pipeline reaches the render core only through "
                        << kInterface;
                    continue;
                }
                seen.insert({from, to});
                EXPECT_TRUE(allowed.count({from, to}))
                    << from << " includes " << to << ": a new tie between the render core and the shader pipeline";
            }
        }
    }
    for (const auto& a : allowed)
        EXPECT_TRUE(seen.count(a)) << a.first << " no longer includes " << a.second << ": drop it from the list";
}

// The layers below the others: the runtime, whose headers reach nothing
// above it, and the render core's interface layer, whose headers reach only
// the runtime and each other.
TEST(IncludeLayers, BottomLayerHeadersIncludeOnlyWhatIsBelowThem) {
    const fs::path root = R7V_SOURCE_ROOT;
    struct Layer {
        const char* folder;
        std::vector<std::string> below;  // include prefixes the layer may use
        unsigned minHeaders;
    };
    const Layer layers[] = {
        {"core/runtime/", {"core/runtime/"}, 20},
        {kInterface, {"core/runtime/", kInterface}, 5},
    };
    const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    for (const Layer& l : layers) {
        unsigned headers = 0;
        for (const fs::directory_entry& f : fs::directory_iterator(root / l.folder)) {
            if (f.path().extension() != ".h") continue;
            ++headers;
            std::ifstream in(f.path());
            std::string line;
            while (std::getline(in, line)) {
                std::smatch m;
                if (!std::regex_search(line, m, include)) continue;
                bool ok = false;
                for (const std::string& b : l.below) ok = ok || Starts(m[1], b.c_str());
                EXPECT_TRUE(ok) << l.folder << f.path().filename().string() << " includes " << m[1];
            }
        }
        EXPECT_GT(headers, l.minHeaders) << l.folder;
    }
}
