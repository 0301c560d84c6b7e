#include "testbed/glsl/PiglitHarness.h"

#include <dirent.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <unordered_map>

#include "Common/ICD/ArbTranslator/ArbTranslator.h"
#include "Common/ICD/GLSLCompiler/Tolvan/BackEnd.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrInstruction.h"
#include "shader/codegen/TextureUnits.h"
#include "shader/pipeline/SamplerState.h"
#include "testbed/board/DepthCompare.h"
#include "testbed/glsl/CodeGenRoads.h"
#include "testbed/glsl/GlslShaderRunner.h"
#include "testbed/shaderunit/WordSimulator.h"

namespace tb {

namespace {

typedef std::array<float, 4> Vec4;
typedef std::array<float, 16> Mat4;  // column-major

Mat4 Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Mat4 Ortho(float l, float r, float b, float t) {
    Mat4 m = Identity();
    m[0] = 2 / (r - l);
    m[5] = 2 / (t - b);
    m[10] = -1;
    m[12] = -(r + l) / (r - l);
    m[13] = -(t + b) / (t - b);
    return m;
}

Mat4 Frustum(float l, float r, float b, float t, float n, float f) {
    Mat4 m{};
    m[0] = 2 * n / (r - l);
    m[5] = 2 * n / (t - b);
    m[8] = (r + l) / (r - l);
    m[9] = (t + b) / (t - b);
    m[10] = -(f + n) / (f - n);
    m[11] = -1;
    m[14] = -2 * f * n / (f - n);
    return m;
}

Mat4 Transpose(const Mat4& m) {
    Mat4 t;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) t[c * 4 + r] = m[r * 4 + c];
    return t;
}

Vec4 Apply(const Mat4& m, const Vec4& v) {
    Vec4 o{0, 0, 0, 0};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) o[r] += m[c * 4 + r] * v[c];
    return o;
}

std::vector<GlslQuad> Columns(const Mat4& m) {
    return {
        {m[0], m[1], m[2], m[3]}, {m[4], m[5], m[6], m[7]}, {m[8], m[9], m[10], m[11]}, {m[12], m[13], m[14], m[15]}};
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// The words of a command line, parentheses and commas read as blanks.
std::vector<std::string> Words(std::string line) {
    for (char& c : line) {
        if (c == '(' || c == ')' || c == ',' || c == ';') c = ' ';
    }
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Reads count numbers from words[first]; like the reference runner, further
// words are ignored.
bool Numbers(const std::vector<std::string>& words, size_t first, size_t count, float* pOut) {
    if (words.size() < first + count) return false;
    for (size_t i = 0; i < count; ++i) {
        char* end = nullptr;
        pOut[i] = strtof(words[first + i].c_str(), &end);
        if (end == nullptr || *end != 0) return false;
    }
    return true;
}

// A uniform command's value as registers: vectors one register each,
// matrices one register per column.
bool UniformQuads(const std::string& type, const std::vector<std::string>& words, std::vector<GlslQuad>* pOut) {
    struct Shape {
        const char* name;
        int columns;
        int rows;
        int kind;  // 0 float, 1 int (an unsigned value too), 2 bool
    };
    static const Shape kShapes[] = {
        {"float", 1, 1, 0},  {"vec2", 1, 2, 0},   {"vec3", 1, 3, 0},   {"vec4", 1, 4, 0}, {"int", 1, 1, 1},
        {"ivec2", 1, 2, 1},  {"ivec3", 1, 3, 1},  {"ivec4", 1, 4, 1},  {"bool", 1, 1, 2}, {"bvec2", 1, 2, 2},
        {"bvec3", 1, 3, 2},  {"bvec4", 1, 4, 2},  {"mat2", 2, 2, 0},   {"mat3", 3, 3, 0}, {"mat4", 4, 4, 0},
        {"mat2x2", 2, 2, 0}, {"mat3x3", 3, 3, 0}, {"mat4x4", 4, 4, 0}, {"uint", 1, 1, 1}, {"uvec2", 1, 2, 1},
        {"uvec3", 1, 3, 1},  {"uvec4", 1, 4, 1},
    };
    for (const Shape& s : kShapes) {
        if (type != s.name) continue;
        // Missing values read as 0, further ones are ignored, as the reference runner reads them.
        const size_t n = std::min(static_cast<size_t>(s.columns * s.rows), words.size() - 3);
        pOut->assign(static_cast<size_t>(s.columns), GlslQuad{0, 0, 0, 0});
        for (size_t i = 0; i < n; ++i) {
            const std::string& w = words[3 + i];
            float v = 0;
            if (s.kind == 2) {
                v = w == "true" || w == "1" ? 1.0f : 0.0f;
            } else {
                char* end = nullptr;
                if (s.kind == 1) {
                    v = static_cast<float>(strtol(w.c_str(), &end, 0));
                } else if (w.compare(0, 2, "0x") == 0) {
                    // A float given as its bits.
                    const uint32_t bits = static_cast<uint32_t>(strtoul(w.c_str(), &end, 16));
                    memcpy(&v, &bits, sizeof v);
                } else {
                    v = strtof(w.c_str(), &end);
                }
                if (end == nullptr || *end != 0) return false;
            }
            (*pOut)[i / static_cast<size_t>(s.rows)][i % static_cast<size_t>(s.rows)] = v;
        }
        return true;
    }
    return false;
}

// Names declared with the storage keyword in a shader's text (arrays by their base name).
std::vector<std::string> DeclaredNames(const std::string& text, const std::string& keyword) {
    std::vector<std::string> names;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find(keyword);
        if (at == std::string::npos ||
            (at > 0 && (isalnum(static_cast<unsigned char>(line[at - 1])) || line[at - 1] == '_')))
            continue;
        const size_t end = at + keyword.size();
        if (end >= line.size() || !isspace(static_cast<unsigned char>(line[end]))) continue;
        std::string rest = line.substr(end);
        for (char& c : rest) {
            if (c == ',' || c == ';' || c == '[') c = ' ';
        }
        std::istringstream words(rest);
        std::string word;
        std::vector<std::string> list;
        while (words >> word) list.push_back(word);
        // "varying [qualifier] type name[, name...]"
        size_t i = 0;
        if (i < list.size() && (list[i] == "highp" || list[i] == "mediump" || list[i] == "lowp")) ++i;
        for (++i; i < list.size(); ++i) {
            if (isalpha(static_cast<unsigned char>(list[i][0])) || list[i][0] == '_') names.push_back(list[i]);
        }
    }
    return names;
}

// The two stages of a program; ARB programs keep their parameters apart.
enum Stage { kVertexStage, kFragmentStage };

// A user clip plane in eye coordinates.
typedef std::array<float, 4> Plane;

struct Draw {
    GlslValues uniforms;
    Mat4 projection;
    GlslValues stageUniforms[2];  // the ARB programs' parameters, constants and arrays
    GlslValues attributes;        // the current colour and texture coordinates
    // The draw's vertices, each with the attributes it sets over the
    // current ones (gl_Vertex first of all), and its triangles as indices
    // into them, the provoking vertex last.
    std::vector<GlslValues> vertices;
    std::vector<std::array<size_t, 3>> triangles;
    bool flat = false;              // shade model flat: the colours of the provoking vertex
    bool twoSide = false;           // back faces take the back colours
    std::vector<Plane> clipPlanes;  // the enabled user clip planes
};

// The current vertex attributes the test sets (GL's initial values first).
GlslValues InitialAttributes() {
    GlslValues a;
    a["gl_Color"] = {{1, 1, 1, 1}};
    for (int t = 0; t < 8; ++t) a["gl_MultiTexCoord" + std::to_string(t)] = {{0, 0, 0, 1}};
    return a;
}

// What the GLSL of a translated ARB program reads beside the GL state: its
// literal constants and the arrays it addresses relatively, each element
// named by the uniform that holds it.
struct ArbProgramTables {
    GlslValues constants;
    std::vector<std::pair<std::string, std::vector<std::string>>> arrays;
    // Generic attributes by index: 0 is the vertex position, the others
    // keep GL's initial (0, 0, 0, 1).
    std::vector<std::pair<std::string, int>> genericAttributes;
};

// Translates an ARB program into GLSL, one translated line a line; false
// with the translator's log when it refuses the program.
bool TranslateArbProgram(Stage stage, const std::string& text, std::string* pGlsl, ArbProgramTables* pTables,
                         std::string* pLog) {
    MUINT32 uiExtensions = kArbProgramExtensions;
    IArbTranslator* pTranslator = stage == kVertexStage
                                      ? CreateArbVertexTranslator(&kArbVertexProgramLimits, &uiExtensions)
                                      : CreateArbFragmentTranslator(&kArbFragmentProgramLimits, &uiExtensions);
    if (pTranslator == nullptr) {
        *pLog = "no translator";
        return false;
    }
    const bool bOk = pTranslator->Translate(text.c_str(), static_cast<MINT32>(text.size())) == ArbTranslated;
    *pLog = pTranslator->GetInfoLog();
    if (bOk) {
        for (const char* pszLine : pTranslator->GetSourceStrings()) *pGlsl += std::string(pszLine) + "\n";
        for (const ArbConstant& c : pTranslator->GetConstants())
            pTables->constants[c.name] = {{c.value[0], c.value[1], c.value[2], c.value[3]}};
        for (const ParamArrayBinding& a : pTranslator->GetParamArrays()) {
            std::vector<std::string> elements;
            if (a.elements != nullptr) {
                for (const char* pszElement : *a.elements) elements.push_back(pszElement);
            }
            pTables->arrays.emplace_back(a.name, elements);
        }
        for (const AttribBinding& a : pTranslator->GetAttribBindings()) {
            if (a.attribClass == 3) pTables->genericAttributes.emplace_back(a.name, a.index);
        }
    }
    delete pTranslator;
    return bOk;
}

struct Event {
    bool clear;
    Vec4 clearColor;
    size_t draw;  // index of the draw
};

struct Probe {
    size_t events;  // events before the probe
    int x, y, w, h;
    int components;  // 3 or 4
    Vec4 expected;
    std::string text;
};

// A corner of a drawn triangle in window coordinates.
struct Corner {
    float x, y, z, invW;
    GlslValues varyings;
};

// What a draw gives the rasteriser: its corners after clipping and its
// triangles, three corners each in drawing order.
struct DrawShape {
    std::vector<Corner> corners;
    std::vector<std::array<size_t, 3>> triangles;
    bool twoSide = false;
};

constexpr const char* kBuiltinVaryings[] = {"gl_FrontColor",         "gl_BackColor", "gl_FrontSecondaryColor",
                                            "gl_BackSecondaryColor", "gl_TexCoord",  "gl_FogFragCoord"};

void AddArbStateUniforms(GlslValues& values, const Mat4& projection);

// A depth texture's GL state: its comparison (on or off, and GL's
// depth-function code) and its depth texture mode.
struct DepthState {
    bool compare = false;
    uint32_t function = 0x203;
    int mode = 1;  // 1 luminance, 2 intensity, 3 alpha
};

// A texture the test's texture commands make on a unit: one level of
// width x height texels, rows from the bottom (a 1D texture has one row),
// sampled at the nearest texel, clamped to the edge (the reference
// runner's rgbw textures clamp) or, with a border, reading the border
// colour outside [0, 1) (its checkerboard reads red there).
struct TestTexture {
    int width = 1, height = 1;
    std::vector<GlslQuad> texels;
    bool hasBorder = false;
    GlslQuad border{0, 0, 0, 0};
    // A depth texture of the shadow commands: each texel the depth in x,
    // y and z, 1 in w (as the texture unit reads a depth texel), with its
    // comparison and depth texture mode.
    bool depthTexture = false;
    DepthState depthState{};
    // A volume's slices along r: slice k's texels follow those of k - 1.
    int slices = 1;
};

// The rgbw image: red, green along the bottom, blue, white along the top;
// a 1D one red, green, blue and white quarters. The checkerboard: squares
// of half the size, the first colour at the bottom left.
TestTexture RgbwTexture(int w, int h, bool bOneDimensional) {
    static const GlslQuad kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1}, kBlue{0, 0, 1, 1}, kWhite{1, 1, 1, 1};
    TestTexture t{w, bOneDimensional ? 1 : h, {}};
    for (int j = 0; j < t.height; ++j) {
        for (int i = 0; i < w; ++i) {
            if (bOneDimensional) {
                const int q = 4 * i / w;
                t.texels.push_back(q == 0 ? kRed : q == 1 ? kGreen : q == 2 ? kBlue : kWhite);
                continue;
            }
            const bool bRight = 2 * i >= w, bTop = 2 * j >= h;
            t.texels.push_back(bTop ? (bRight ? kWhite : kBlue) : (bRight ? kGreen : kRed));
        }
    }
    return t;
}

TestTexture CheckerboardTexture(int w, int h, GlslQuad first, GlslQuad second) {
    // The texture holds 8-bit components, as GL stores an RGBA texture.
    for (GlslQuad* q : {&first, &second})
        for (float& v : *q) v = roundf(fminf(fmaxf(v, 0.0f), 1.0f) * 255.0f) / 255.0f;
    TestTexture t{w, h, {}, true, {1, 0, 0, 1}};
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) t.texels.push_back(((2 * i >= w) != (2 * j >= h)) ? second : first);
    return t;
}

// The reference runner's depth texture: its depth rises from 0 at the
// first column to 1 at the last, the same in every row. It is compared
// (greater) and read as luminance until texparameter commands change that.
TestTexture DepthTexture(int w, int h) {
    TestTexture t{w, h, {}};
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const float d = w > 1 ? static_cast<float>(i) / (w - 1) : 0.0f;
            t.texels.push_back({d, d, d, 1});
        }
    t.depthTexture = true;
    t.depthState.compare = true;
    t.depthState.function = 0x204;
    return t;
}

// What a depth texture's lookup gives (GL 2.0 3.8.14): with the comparison
// on, 1 where r clamped to [0, 1] and the depth satisfy the function, else
// 0; with it off, the depth; as luminance, intensity or alpha.
GlslQuad DepthLookup(const DepthState& d, float depth, float r) {
    float v = depth;
    if (d.compare) {
        const float rc = fminf(fmaxf(r, 0.0f), 1.0f);
        static const auto kHolds = [](uint32_t function, float rc, float dt) {
            switch (function) {
            case 0x201: return rc < dt;
            case 0x202: return rc == dt;
            case 0x203: return rc <= dt;
            case 0x204: return rc > dt;
            case 0x205: return rc != dt;
            case 0x206: return rc >= dt;
            case 0x207: return true;
            default: return false;
            }
        };
        v = kHolds(d.function, rc, depth) ? 1.0f : 0.0f;
    }
    if (d.mode == 2) return {v, v, v, v};
    if (d.mode == 3) return {0, 0, 0, v};
    return {v, v, v, 1};
}

// The 3D rgbw volume: the rgbw image in its lower half of r; yellow,
// magenta along the bottom, cyan, black along the top in its upper half.
TestTexture RgbwVolume() {
    static const GlslQuad kColours[8] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1},
                                         {1, 1, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {0, 0, 0, 1}};
    TestTexture t{2, 2, {kColours, kColours + 8}};
    t.slices = 2;
    return t;
}

// The texel at coordinates already divided for a projective lookup.
GlslQuad NearestTexel(const TestTexture& t, float s, float u, float r = 0) {
    if (t.hasBorder && (s < 0 || s >= 1 || (t.height > 1 && (u < 0 || u >= 1)))) return t.border;
    const auto index = [](float a, int n) {
        const float i = floorf(a * static_cast<float>(n));
        // NaN (a normalised zero vector) takes the first texel, as the
        // node model does.
        return !(i >= 0) ? 0 : i >= static_cast<float>(n) ? n - 1 : static_cast<int>(i);
    };
    const int j = t.height == 1 ? 0 : index(u, t.height);
    const int k = t.slices == 1 ? 0 : index(r, t.slices);
    return t.texels[static_cast<size_t>((k * t.height + j) * t.width + index(s, t.width))];
}

struct Harness {
    bool useBefore = false;  // probe the programs as translated, not as optimised
    std::string vertex;
    std::string fragment;
    std::string programs[2];     // ARB program texts
    ArbProgramTables tables[2];  // and what their GLSL reads
    bool passthrough = false;
    int width = 250;
    int height = 250;
    std::vector<Draw> draws;
    std::vector<Event> events;
    std::vector<Probe> probes;
    std::vector<DrawShape> corners;  // per draw
    PiglitResult result;
    // The textures of the texture commands by unit, and the units the
    // sampler uniforms name (their last uniform command).
    std::map<int, TestTexture> textures;
    GlslValues lastUniforms;
    bool texturesOn = false;  // the texture commands and 1D, 2D, 3D and shadow lookups run
    int activeUnit = 0;       // the unit of the last texture command
    // The shaders of a stage after its first one.
    std::vector<std::string> moreShaders[2];
    // Several shaders of a stage, joined as a program that has them attached.
    bool linkSeveral();
    // A unit's texel at coordinates (projected ones divided here); GL's
    // (0, 0, 0, 1) where the unit has no texture.
    GlslQuad sample(int unit, const GlslQuad& coords, bool bProjected) const;
    // The texel as the board's texture unit reads it: a depth texture's
    // depth (d, d, d, 1), or with the comparison on its comparison with r
    // (c, c, c, 1), never expanded by the depth texture mode (that is the
    // program's own expand, which the unit's key asks for).
    GlslQuad unitTexel(int unit, const GlslQuad& coords, bool bProjected) const;
    // The texture unit keys the GL side builds for the textures of the
    // units a compiled stage's samplers name: a depth texture's key carries
    // the depth-format bit and the depth texture mode's code.
    StageRoads::UnitKeys unitKeys(ShHandle compiled) const;
    // The unit a sampler uniform names in a run's values, or else as last
    // set (GL's initial 0 without a command).
    int unitOf(const std::string& sampler, const GlslValues* pRun = nullptr) const {
        if (pRun != nullptr) {
            const auto r = pRun->find(sampler);
            if (r != pRun->end() && !r->second.empty()) return static_cast<int>(r->second[0][0]);
        }
        const auto u = lastUniforms.find(sampler);
        return u != lastUniforms.end() && !u->second.empty() ? static_cast<int>(u->second[0][0]) : 0;
    }
    // The sampler uniforms of a compiled stage by their sampler register.
    static std::map<uint32_t, std::string> SamplerNames(ShHandle compiled);
    // Gives the roads the textures of the units a run's sampler uniforms
    // name: a test may point one sampler at another unit between draws.
    void bindTextures(StageRoads& roads, ShHandle compiled, const GlslValues* pRun = nullptr) const;
    // RunRoad with the textures bound anew for every run; the fragment
    // stage's runs go in quads when it takes derivatives.
    bool runRoad(StageRoads& roads, ShHandle compiled, int road, const std::vector<GlslValues>& runs,
                 std::vector<StageRoadResult>* pOut, std::string* pWhy, bool bFragment = true) const;
    GlslShaderRunner::TextureLookup textureLookup() const {
        return [this](int unit, MUINT32 opcode, const GlslQuad& coords, GlslQuad* texel) {
            // Biased and gradient lookups pick a level of a mipmap: one
            // level here, so both give its texel as the others do.
            *texel = sample(unit, coords, opcode == IrOpTexldp);
            return true;
        };
    }

    bool skip(const std::string& why) {
        result.outcome = PiglitOutcome::Skip;
        result.reason = why;
        return false;
    }
    bool fail(const std::string& why) {
        result.outcome = PiglitOutcome::Fail;
        result.reason = why;
        return false;
    }

    bool parse(const std::string& text, bool bTextures, bool bDerivatives);
    // The fragment shader takes derivatives: fragments run in 2x2 quads.
    bool quads = false;
    bool translatePrograms();
    // The values an ARB program stage reads at a draw.
    GlslValues stageValues(Stage stage, const GlslValues& parameters, const Mat4& projection) const;
    bool parseRequire(const std::string& line);
    // The rows of the [vertex data] section, each vertex's attributes.
    std::vector<GlslValues> vertexData;
    bool parseVertexData(const std::vector<std::string>& lines);
    // The test checks that the program links, and probes nothing.
    bool linkOnly = false;
    bool parseTest(const std::vector<std::string>& lines);
    bool runVertex(const PiglitOptions& options);
    // The comparison lines of a simulated compile that found differences.
    void noteMismatches(const char* pszStage, const GlslRun& run);
    bool evaluate(const PiglitOptions& options);

    // A probed pixel: its draws, newest first up to a clear, each with the
    // index of the fragment run it needs.
    struct Sample {
        int x, y;
        size_t firstLayer, layerCount;  // in FragmentRuns::layers
        Vec4 base;
    };
    struct FragmentRuns {
        std::vector<GlslValues> runs;
        std::vector<std::vector<Sample>> samples;       // per probe
        std::vector<std::pair<size_t, size_t>> layers;  // (event, run) of every sample
    };
    FragmentRuns collect(const std::vector<DrawShape>& drawCorners, const PiglitOptions& options) const;
    // The code generator's roads: the corners their vertex outputs give
    // (index 0 the node evaluator, 1 the word simulator), or why they failed.
    std::vector<DrawShape> roadCorners[2];
    std::string roadError[2];
    void evaluateRoads(const FragmentRuns& ir, const std::vector<GlslRunResult>& irResults, const GlslRun& fragmentRun,
                       GlslShaderRunner* runner, const PiglitOptions& options);
    void noteEmission(const char* pszStage, const StageRoads& roads, const PiglitOptions& options);
};

GlslQuad Harness::sample(int unit, const GlslQuad& coords, bool bProjected) const {
    const auto t = textures.find(unit);
    if (t == textures.end()) return {0, 0, 0, 1};
    const float q = bProjected ? coords[3] : 1.0f;
    const GlslQuad texel = NearestTexel(t->second, coords[0] / q, coords[1] / q, coords[2] / q);
    return t->second.depthTexture ? DepthLookup(t->second.depthState, texel[0], coords[2] / q) : texel;
}

// The sampler's comparison code of a GL depth function, as the sampler
// binder takes it from the texture's compare function.
uint32_t UnitComparison(const DepthState& d) { return ComparisonCode(d.function - 0x200 + 1); }

GlslQuad Harness::unitTexel(int unit, const GlslQuad& coords, bool bProjected) const {
    const auto t = textures.find(unit);
    if (t == textures.end()) return {0, 0, 0, 1};
    const float q = bProjected ? coords[3] : 1.0f;
    GlslQuad texel = NearestTexel(t->second, coords[0] / q, coords[1] / q, coords[2] / q);
    if (t->second.depthTexture && t->second.depthState.compare)
        DepthCompare::Texel(UnitComparison(t->second.depthState), DepthCompare::Reference(coords[2] / q), texel[0],
                            texel.data());
    return texel;
}

StageRoads::UnitKeys Harness::unitKeys(ShHandle compiled) const {
    StageRoads::UnitKeys keys;
    for (const auto& [reg, name] : SamplerNames(compiled)) {
        const auto t = textures.find(unitOf(name));
        if (t == textures.end() || !t->second.depthTexture) continue;
        // Conversion options bit 0 the depth format, bits 1-2 the mode:
        // 0 luminance, 1 intensity, 2 alpha.
        const uint64_t options = 1u | static_cast<uint64_t>(t->second.depthState.mode - 1) << 1;
        keys[reg] = options << kKeyConversionOptions.lo;
    }
    return keys;
}

std::map<uint32_t, std::string> Harness::SamplerNames(ShHandle compiled) {
    std::map<uint32_t, std::string> names;
    const auto* pList = static_cast<const TUniformList*>(ShGetSymbolMapB(compiled));
    for (MUINT32 i = 0; pList != nullptr && i < pList->count; ++i) {
        const UniformExportRecord& r = pList->records[i];
        // The sampler types of the export records.
        // A vertex shader's samplers are numbered from 257 there, from 0 in
        // its sample records.
        if (r.basicType >= 5 && r.basicType <= 12)
            names[(r.location + r.offset) >= 0x101 ? r.location + r.offset - 0x101 : r.location + r.offset] = r.name;
    }
    return names;
}

void Harness::bindTextures(StageRoads& roads, ShHandle compiled, const GlslValues* pRun) const {
    const std::map<uint32_t, std::string> names = SamplerNames(compiled);
    std::map<uint32_t, int> units;
    for (const auto& [reg, name] : names) units[reg] = unitOf(name, pRun);
    for (const auto& [reg, name] : names) {
        const auto t = textures.find(units[reg]);
        if (t == textures.end()) {
            roads.SetNodeTexture(reg, 1, 1, {{0, 0, 0, 1}});
            continue;
        }
        roads.SetNodeTexture(reg, static_cast<uint32_t>(t->second.width), static_cast<uint32_t>(t->second.height),
                             t->second.texels, t->second.hasBorder ? &t->second.border : nullptr,
                             static_cast<uint32_t>(t->second.slices));
        if (t->second.depthTexture && t->second.depthState.compare)
            roads.CompareNodeTexture(reg, UnitComparison(t->second.depthState));
    }
    roads.SetTextures([this, names, units](const wordsim::TextureFetch& f, std::array<uint32_t, 4>* out) {
        const auto name = names.find(f.unit);
        // Projected fetches read the divisor from w; biased and
        // explicit-level ones pick the one level. Gradients and second
        // fetches are not modelled.
        if (name == names.end() || (f.flags & ~11u) != 0) return false;
        // A volume and a compared depth texture need the fetch's r: a
        // fetch of fewer than three coordinates has none.
        const auto t = textures.find(units.at(f.unit));
        if (t != textures.end() && (t->second.slices > 1 || (t->second.depthTexture && t->second.depthState.compare)) &&
            f.count < 3 && (f.flags & 11u) == 0)
            return false;
        const GlslQuad c =
            unitTexel(units.at(f.unit), {f.coords[0], f.coords[1], f.coords[2], f.coords[3]}, (f.flags & 1) != 0);
        for (int k = 0; k < 4; ++k) (*out)[static_cast<size_t>(k)] = wordsim::AsBits(c[static_cast<size_t>(k)]);
        return true;
    });
}

bool Harness::parseRequire(const std::string& line) {
    const std::vector<std::string> w = Words(line);
    if (w.empty()) return true;
    if (w[0] == "GLSL") {
        if (w.size() >= 3 && w[1] == "ES") return skip("needs GLSL ES");
        if (w.size() == 3 && (w[1] == ">=" || w[1] == ">") && w[2] != "1.10" && w[2] != "1.00")
            return skip("needs GLSL " + w[2]);
        return true;
    }
    if (w[0] == "GL") {
        if (w.size() == 3 && w[1] == ">=" && atof(w[2].c_str()) > 2.05) return skip("needs GL " + w[2]);
        if (w.size() >= 2 && w[1] == "ES") return skip("needs GL ES");
        return true;
    }
    if (w[0] == "SIZE" && w.size() == 3) {
        width = atoi(w[1].c_str());
        height = atoi(w[2].c_str());
        return true;
    }
    // The ARB program extensions run here: their programs become GLSL.
    if (w[0] == "GL_ARB_vertex_program" || w[0] == "GL_ARB_fragment_program") return true;
    if (w[0].compare(0, 3, "GL_") == 0 && w.size() == 1) return skip("needs extension " + w[0]);
    if (w[0] == "!" || w[0].compare(0, 1, "!") == 0) return true;  // a feature that must be absent
    return true;                                                   // limits
}

bool Harness::parse(const std::string& text, bool bTextures, bool bDerivatives) {
    texturesOn = bTextures;
    std::istringstream in(text);
    std::string section;
    std::vector<std::string> testLines, dataLines;
    for (std::string raw; std::getline(in, raw);) {
        const std::string line = Trim(raw);
        if (!line.empty() && line[0] == '[') {
            section = line.substr(1, line.find(']') - 1);
            if (section == "vertex shader passthrough") passthrough = true;
            // A further shader of a stage is attached beside the first.
            if (section == "vertex shader" || section == "fragment shader") {
                const Stage stage = section == "vertex shader" ? kVertexStage : kFragmentStage;
                if (!(stage == kVertexStage ? vertex : fragment).empty() || !moreShaders[stage].empty())
                    moreShaders[stage].emplace_back();
            }
            if (section != "require" && section != "vertex shader" && section != "fragment shader" &&
                section != "test" && section != "vertex shader passthrough" && section != "vertex program" &&
                section != "fragment program" && section != "vertex data")
                return skip("has a [" + section + "] section");
            continue;
        }
        if (section == "vertex shader" || section == "fragment shader") {
            const Stage stage = section == "vertex shader" ? kVertexStage : kFragmentStage;
            (moreShaders[stage].empty() ? stage == kVertexStage ? vertex : fragment : moreShaders[stage].back()) +=
                raw + "\n";
        } else if (section == "vertex program" || section == "fragment program") {
            programs[section == "vertex program" ? kVertexStage : kFragmentStage] += raw + "\n";
        } else if (section == "require") {
            const std::string cut = Trim(line.substr(0, line.find('#')));
            if (!parseRequire(cut)) return false;
        } else if (section == "test") {
            const std::string cut = Trim(line.substr(0, line.find('#')));
            if (!cut.empty()) testLines.push_back(cut);
        } else if (section == "vertex data") {
            const std::string cut = Trim(line.substr(0, line.find('#')));
            if (!cut.empty()) dataLines.push_back(cut);
        }
    }
    if (!parseVertexData(dataLines)) return false;
    if (!moreShaders[kVertexStage].empty() || !moreShaders[kFragmentStage].empty()) return linkSeveral();
    if (!translatePrograms()) return false;
    for (const std::string* pText : {&vertex, &fragment}) {
        for (const char* fn : {"dFdx", "dFdy", "fwidth"}) {
            if (pText->find(fn) == std::string::npos) continue;
            if (!bDerivatives || pText != &fragment) return skip(std::string("uses derivatives (") + fn + ")");
            quads = true;
        }
        // Lookups of 1D and 2D textures run here, on the test's textures.
        for (const char* fn :
             {"texture1D", "texture2D", "texture3D", "textureCube", "shadow1D", "shadow2D", "sampler"}) {
            if (pText->find(fn) == std::string::npos) continue;
            if (!bTextures || !strcmp(fn, "textureCube")) return skip(std::string("uses textures (") + fn + ")");
        }
        if (bTextures) {
            for (const char* fn : {"samplerCube", "Rect"}) {
                if (pText->find(fn) != std::string::npos) return skip(std::string("uses textures (") + fn + ")");
            }
        }
        if (pText->find("#extension") != std::string::npos) return skip("enables an extension");
    }
    return parseTest(testLines);
}

bool Harness::translatePrograms() {
    static const char* const kNames[] = {"vertex program", "fragment program"};
    for (Stage stage : {kVertexStage, kFragmentStage}) {
        if (programs[stage].empty()) continue;
        std::string& glsl = stage == kVertexStage ? vertex : fragment;
        if (!glsl.empty()) return skip("has both a shader and a program of one stage");
        std::string log;
        if (!TranslateArbProgram(stage, programs[stage], &glsl, &tables[stage], &log))
            return fail(std::string(kNames[stage]) + " does not translate: " + log);
    }
    return true;
}

// The header names each column's attribute, its type and its components
// (name/float/3, or name/float/vec3); a vertex's attribute takes GL's
// (0, 0, 0, 1) in the components the data leaves out.
bool Harness::parseVertexData(const std::vector<std::string>& lines) {
    if (lines.empty()) return true;
    struct Column {
        std::string name;
        size_t components;
        bool integer;
    };
    std::vector<Column> columns;
    std::istringstream header(lines[0]);
    for (std::string word; header >> word;) {
        const size_t a = word.find('/'), b = word.find('/', a + 1);
        if (a == std::string::npos || b == std::string::npos)
            return skip("cannot read the vertex data header: " + word);
        const std::string type = word.substr(a + 1, b - a - 1), count = word.substr(b + 1);
        const bool bInt = type == "int" || type == "uint";
        size_t n = 0;
        if (count.size() == 1 && count[0] >= '1' && count[0] <= '4') n = static_cast<size_t>(count[0] - '0');
        if (count == type) n = 1;
        const std::string vec = bInt ? std::string(1, type[0]) + "vec" : "vec";
        if (count.size() == vec.size() + 1 && count.compare(0, vec.size(), vec) == 0 && count.back() >= '2' &&
            count.back() <= '4')
            n = static_cast<size_t>(count.back() - '0');
        if ((type != "float" && !bInt) || n == 0) return skip("cannot read the vertex data header: " + word);
        columns.push_back({word.substr(0, a), n, bInt});
    }
    for (size_t l = 1; l < lines.size(); ++l) {
        std::istringstream row(lines[l]);
        GlslValues vertex;
        for (const Column& c : columns) {
            GlslQuad q{0, 0, 0, 1};
            for (size_t i = 0; i < c.components; ++i) {
                std::string word;
                char* end = nullptr;
                if (!(row >> word)) return skip("cannot read the vertex data row: " + lines[l]);
                q[i] = c.integer ? static_cast<float>(strtol(word.c_str(), &end, 0)) : strtof(word.c_str(), &end);
                if (end == nullptr || *end != 0) return skip("cannot read the vertex data row: " + lines[l]);
            }
            vertex[c.name] = {q};
        }
        vertexData.push_back(std::move(vertex));
    }
    return true;
}

bool Harness::linkSeveral() {
    // Each shader compiled on its own, as glCompileShader compiles it, and
    // the program's shaders of both stages handed to the compiler's link
    // entry together, as a link of a program with all of them attached.
    std::vector<ShHandle> handles;
    std::string why;
    for (Stage stage : {kVertexStage, kFragmentStage}) {
        std::vector<const std::string*> texts;
        if (!(stage == kVertexStage ? vertex : fragment).empty())
            texts.push_back(stage == kVertexStage ? &vertex : &fragment);
        for (const std::string& text : moreShaders[stage]) texts.push_back(&text);
        for (const std::string* pText : texts) {
            ShHandle h =
                ShCreateCompiler(stage == kVertexStage ? LanguageVertex : LanguageFragment, BackEndEmitObjectCode);
            if (h == nullptr) return fail("no compiler");
            handles.push_back(h);
            const char* psz = pText->c_str();
            if (why.empty() && ShCompileShader(h, &psz, 1, 1, &kDefaultBuiltInResource, 0) != 1)
                why = std::string(stage == kVertexStage ? "a vertex" : "a fragment") +
                      " shader does not compile: " + Trim(ShGetInfoLogText(h) != nullptr ? ShGetInfoLogText(h) : "");
        }
    }
    ShHandle linker = ShCreateLinker(0, 0);
    MINT32 answer = 0;
    if (why.empty() && linker != nullptr) {
        answer = ShLink(linker, handles.data(), static_cast<MINT32>(handles.size()));
        const char* pszLog = ShGetInfoLogText(linker);
        why = "the link of several shaders of one stage answers " + std::to_string(answer) +
              (pszLog != nullptr && *pszLog != 0 ? ": " + Trim(pszLog) : "");
    }
    if (linker != nullptr) ShDeleteHandle(linker);
    for (ShHandle h : handles) ShDeleteHandle(h);
    // A joined program would need the linker's code to run: there is none
    // to run today, and a link that answers 1 says so.
    return fail(answer == 1 ? "the link joins several shaders of one stage; nothing here runs the joined program"
                            : why);
}

GlslValues Harness::stageValues(Stage stage, const GlslValues& parameters, const Mat4& projection) const {
    GlslValues values;
    if (programs[stage].empty()) return values;  // a GLSL shader: its uniforms come from uniform lines
    AddArbStateUniforms(values, projection);
    for (const auto& p : parameters) values[p.first] = p.second;
    for (const auto& c : tables[stage].constants) values[c.first] = c.second;
    // Uniforms of the translated program that no parameter line sets hold 0.
    const std::string& glsl = stage == kVertexStage ? vertex : fragment;
    for (const std::string& name : DeclaredNames(glsl, "uniform")) values.emplace(name, std::vector<GlslQuad>{});
    for (const auto& a : tables[stage].arrays) {
        std::vector<GlslQuad> quads;
        for (const std::string& element : a.second) {
            const auto found = values.find(element);
            quads.push_back(found != values.end() && !found->second.empty() ? found->second[0] : GlslQuad{0, 0, 0, 0});
        }
        values[a.first] = quads;
    }
    return values;
}

bool Harness::parseTest(const std::vector<std::string>& lines) {
    // Uniforms the test never sets keep GL's initial 0.
    GlslValues uniforms;
    for (const std::string* pText : {&vertex, &fragment}) {
        for (const std::string& name : DeclaredNames(*pText, "uniform")) uniforms[name] = {};
    }
    Mat4 projection = Identity();
    Vec4 clearColor{0, 0, 0, 0};
    GlslValues parameters[2];  // program.env and program.local of each stage, GL's 0 until set
    GlslValues attributes = InitialAttributes();
    bool bFlat = false, bTwoSide = false;
    std::array<Plane, 8> planes{};
    std::array<bool, 8> planeOn{};
    const auto addDraw = [&](std::vector<GlslValues> vertices, std::vector<std::array<size_t, 3>> triangles) {
        events.push_back({false, clearColor, draws.size()});
        Draw d{uniforms,
               projection,
               {stageValues(kVertexStage, parameters[kVertexStage], projection),
                stageValues(kFragmentStage, parameters[kFragmentStage], projection)},
               attributes,
               std::move(vertices),
               std::move(triangles),
               bFlat,
               bTwoSide,
               {}};
        for (size_t i = 0; i < planes.size(); ++i)
            if (planeOn[i]) d.clipPlanes.push_back(planes[i]);
        draws.push_back(std::move(d));
    };
    for (const std::string& line : lines) {
        const std::vector<std::string> w = Words(line);
        if (w[0] == "color" || (w[0] == "texcoord" && w.size() == 6)) {
            const bool bColor = w[0] == "color";
            GlslQuad q{0, 0, 0, 1};
            if (w.size() != (bColor ? 5u : 6u) || !Numbers(w, bColor ? 1 : 2, 4, q.data()))
                return skip("cannot read: " + line);
            const int unit = bColor ? 0 : atoi(w[1].c_str());
            if (unit < 0 || unit > 7) return skip("cannot read: " + line);
            attributes[bColor ? std::string("gl_Color") : "gl_MultiTexCoord" + std::to_string(unit)] = {q};
            continue;
        }
        if (w[0] == "parameter" && w.size() >= 7) {
            static const char* const kKinds[] = {"env_vp", "local_vp", "env_fp", "local_fp"};
            const size_t k = static_cast<size_t>(std::find(kKinds, kKinds + 4, w[1]) - kKinds);
            GlslQuad q;
            if (k == 4 || !Numbers(w, 3, 4, q.data())) return skip("cannot read: " + line);
            const char* pszSpace = k % 2 == 0 ? "program_env_" : "program_local_";
            parameters[k < 2 ? kVertexStage : kFragmentStage][pszSpace + w[2]] = {q};
            continue;
        }
        if (w[0] == "clear" && w.size() == 6 && w[1] == "color") {
            if (!Numbers(w, 2, 4, clearColor.data())) return skip("cannot read: " + line);
        } else if (w[0] == "clear" && w.size() == 1) {
            events.push_back({true, clearColor, 0});
        } else if ((w[0] == "enable" || w[0] == "disable") && w.size() == 2) {
            const bool bOn = w[0] == "enable";
            if (w[1] == "GL_VERTEX_PROGRAM_TWO_SIDE") {
                bTwoSide = bOn;
            } else if (w[1].compare(0, 13, "GL_CLIP_PLANE") == 0 && w[1].size() == 14 && w[1][13] >= '0' &&
                       w[1][13] <= '7') {
                planeOn[static_cast<size_t>(w[1][13] - '0')] = bOn;
            } else {
                return skip("uses the command '" + line + "'");
            }
        } else if (w[0] == "clip" && w.size() == 7 && w[1] == "plane") {
            // The plane in eye coordinates: the modelview matrix is the identity.
            float v[5];
            if (!Numbers(w, 2, 5, v) || v[0] < 0 || v[0] > 7) return skip("cannot read: " + line);
            planes[static_cast<size_t>(v[0])] = {v[1], v[2], v[3], v[4]};
        } else if (w[0] == "shade" && w.size() == 3 && w[1] == "model" && (w[2] == "flat" || w[2] == "smooth")) {
            bFlat = w[2] == "flat";
        } else if (w[0] == "hint" && w.size() == 3 && w[1] == "GL_FRAGMENT_SHADER_DERIVATIVE_HINT") {
            // Every road takes fine differences, the nicest.
        } else if (w[0] == "link" && w.size() == 2 && w[1] == "success") {
            linkOnly = true;
        } else if (w[0] == "uniform" && w.size() >= 4) {
            std::vector<GlslQuad> quads;
            if (!UniformQuads(w[1], w, &quads)) return skip("cannot read: " + line);
            uniforms[w[2]] = quads;
            lastUniforms[w[2]] = quads;
        } else if (texturesOn && w[0] == "texture" && w.size() == 4 && w[1] == "rgbw" && w[2] == "3D") {
            // texture rgbw 3D UNIT
            float v;
            if (!Numbers(w, 3, 1, &v)) return skip("cannot read: " + line);
            activeUnit = static_cast<int>(v);
            textures[activeUnit] = RgbwVolume();
        } else if (texturesOn && w[0] == "texture" && w.size() >= 4 && w[1] == "rgbw") {
            // texture rgbw UNIT (W, H) [FORMAT] or texture rgbw 1D UNIT (W)
            const bool b1D = w[2] == "1D";
            // texture rgbw 1D UNIT alone: four texels, one of each colour.
            float v[3] = {0, 4, 1};
            const size_t given = b1D && w.size() == 4 ? 1 : b1D ? 2 : 3;
            if (!Numbers(w, b1D ? 3 : 2, given, v) || v[1] < 1 || (!b1D && v[2] < 1) ||
                w.size() != 2 + given + (b1D ? 1u : 0u))
                return skip("cannot read: " + line);
            activeUnit = static_cast<int>(v[0]);
            textures[activeUnit] = RgbwTexture(static_cast<int>(v[1]), b1D ? 1 : static_cast<int>(v[2]), b1D);
        } else if (texturesOn && w[0] == "texture" && (w[1] == "shadow1D" || w[1] == "shadow2D")) {
            // texture shadow1D UNIT (W) or texture shadow2D UNIT (W, H)
            const bool b1D = w[1] == "shadow1D";
            float v[3] = {0, 1, 1};
            if (w.size() != (b1D ? 4u : 5u) || !Numbers(w, 2, b1D ? 2 : 3, v) || v[1] < 1 || v[2] < 1)
                return skip("cannot read: " + line);
            activeUnit = static_cast<int>(v[0]);
            textures[activeUnit] = DepthTexture(static_cast<int>(v[1]), static_cast<int>(v[2]));
        } else if (texturesOn && w[0] == "texparameter" && w.size() == 4 &&
                   (w[2] == "compare_func" || w[2] == "depth_mode")) {
            // The comparison function or depth texture mode of the texture
            // the last texture command bound, on its target.
            static const char* const kFunctions[] = {"never",   "less",     "equal",  "lequal",
                                                     "greater", "notequal", "gequal", "always"};
            static const char* const kModes[] = {"luminance", "intensity", "alpha"};
            const auto t = textures.find(activeUnit);
            if (t == textures.end() || !t->second.depthTexture || w[1] != (t->second.height == 1 ? "1D" : "2D"))
                return skip("cannot read: " + line);
            const bool bFunction = w[2] == "compare_func";
            const char* const* names = bFunction ? kFunctions : kModes;
            const size_t n = bFunction ? 8 : 3;
            const size_t k = static_cast<size_t>(
                std::find_if(names, names + n, [&](const char* name) { return w[3] == name; }) - names);
            if (k == n) return skip("cannot read: " + line);
            if (bFunction)
                t->second.depthState.function = 0x200 + static_cast<uint32_t>(k);
            else
                t->second.depthState.mode = static_cast<int>(k) + 1;
        } else if (texturesOn && w[0] == "texture" && w.size() == 14 && w[1] == "checkerboard") {
            // texture checkerboard UNIT LEVEL (W, H) (colour) (colour)
            float v[12];
            if (!Numbers(w, 2, 12, v) || v[1] != 0 || v[2] < 1 || v[3] < 1) return skip("cannot read: " + line);
            activeUnit = static_cast<int>(v[0]);
            textures[activeUnit] = CheckerboardTexture(static_cast<int>(v[2]), static_cast<int>(v[3]),
                                                       {v[4], v[5], v[6], v[7]}, {v[8], v[9], v[10], v[11]});
        } else if (w[0] == "ortho") {
            float v[4] = {0, static_cast<float>(width), 0, static_cast<float>(height)};
            if (w.size() != 1 && !Numbers(w, 1, 4, v)) return skip("cannot read: " + line);
            projection = Ortho(v[0], v[1], v[2], v[3]);
        } else if (w[0] == "frustum" && w.size() == 7) {
            float v[6];
            if (!Numbers(w, 1, 6, v)) return skip("cannot read: " + line);
            projection = Frustum(v[0], v[1], v[2], v[3], v[4], v[5]);
        } else if (w[0] == "draw" && w.size() >= 2 && w[1] == "rect") {
            // draw rect [ortho|tex] X Y W H [TX TY TW TH]: texture
            // coordinates of unit 0 at the corners with tex.
            const bool bOrtho = w.size() == 7 && w[2] == "ortho";
            const bool bTex = w.size() == 11 && w[2] == "tex";
            float r[8];
            if (!Numbers(w, bOrtho || bTex ? 3 : 2, bTex ? 8 : 4, r)) return skip("cannot read: " + line);
            if (bOrtho) {
                r[0] = -1 + 2 * r[0] / width;
                r[1] = -1 + 2 * r[1] / height;
                r[2] = 2 * r[2] / width;
                r[3] = 2 * r[3] / height;
            }
            // The corners as a strip: bottom left, bottom right, top left, top right.
            std::vector<GlslValues> corners(4);
            for (size_t k = 0; k < 4; ++k) {
                const float sx = static_cast<float>(k & 1), sy = static_cast<float>(k >> 1);
                corners[k]["gl_Vertex"] = {{r[0] + sx * r[2], r[1] + sy * r[3], 0, 1}};
                corners[k]["piglit_vertex"] = corners[k]["gl_Vertex"];
                if (bTex) {
                    corners[k]["gl_MultiTexCoord0"] = {{r[4] + sx * r[6], r[5] + sy * r[7], 0, 1}};
                    corners[k]["piglit_texcoord"] = corners[k]["gl_MultiTexCoord0"];
                }
            }
            addDraw(std::move(corners), {{0, 1, 2}, {2, 1, 3}});
        } else if (w[0] == "draw" && w.size() == 5 && w[1] == "arrays") {
            // draw arrays MODE FIRST COUNT over the vertex data.
            float v[2];
            if (!Numbers(w, 3, 2, v) || v[0] < 0 || v[1] < 0 || v[0] + v[1] > static_cast<float>(vertexData.size()))
                return skip("cannot read: " + line);
            const size_t first = static_cast<size_t>(v[0]), count = static_cast<size_t>(v[1]);
            std::vector<GlslValues> vertices(vertexData.begin() + static_cast<long>(first),
                                             vertexData.begin() + static_cast<long>(first + count));
            std::vector<std::array<size_t, 3>> triangles;
            if (w[2] == "GL_TRIANGLES") {
                for (size_t k = 0; k + 3 <= count; k += 3) triangles.push_back({k, k + 1, k + 2});
            } else if (w[2] == "GL_TRIANGLE_STRIP") {
                // Every other triangle turned back to the strip's winding.
                for (size_t k = 0; k + 3 <= count; ++k)
                    triangles.push_back(k % 2 == 0 ? std::array<size_t, 3>{k, k + 1, k + 2}
                                                   : std::array<size_t, 3>{k + 1, k, k + 2});
            } else if (w[2] == "GL_TRIANGLE_FAN") {
                for (size_t k = 1; k + 2 <= count; ++k) triangles.push_back({0, k, k + 1});
            } else {
                return skip("draws " + w[2]);
            }
            addDraw(std::move(vertices), std::move(triangles));
        } else if (w[0] == "probe" || (w[0] == "relative" && w.size() > 1 && w[1] == "probe")) {
            const bool bRelative = w[0] == "relative";
            std::vector<std::string> p(w.begin() + (bRelative ? 1 : 0), w.end());
            Probe probe{events.size(), 0, 0, 1, 1, 4, {0, 0, 0, 0}, line};
            size_t at = 1;
            bool bRect = false, bAll = false;
            // A probe that only warns in the reference runner is checked as any other.
            if (p.size() > at && p[at] == "warn") ++at;
            if (p.size() > at && p[at] == "all") bAll = true, ++at;
            if (p.size() > at && p[at] == "rect") bRect = true, ++at;
            if (p.size() <= at || (p[at] != "rgba" && p[at] != "rgb")) return skip("cannot read: " + line);
            probe.components = p[at] == "rgba" ? 4 : 3;
            ++at;
            float pos[4] = {0, 0, 1, 1};
            const size_t posCount = bAll ? 0 : bRect ? 4 : 2;
            if (p.size() < at + posCount + static_cast<size_t>(probe.components)) return skip("cannot read: " + line);
            if (!Numbers(std::vector<std::string>(p.begin() + static_cast<long>(at),
                                                  p.begin() + static_cast<long>(at + posCount)),
                         0, posCount, pos) ||
                !Numbers(std::vector<std::string>(p.begin() + static_cast<long>(at + posCount),
                                                  p.begin() + static_cast<long>(at + posCount) + probe.components),
                         0, static_cast<size_t>(probe.components), probe.expected.data()))
                return skip("cannot read: " + line);
            if (bAll) {
                pos[2] = static_cast<float>(width);
                pos[3] = static_cast<float>(height);
            } else if (bRelative) {
                pos[0] *= width;
                pos[1] *= height;
                if (bRect) {
                    pos[2] *= width;
                    pos[3] *= height;
                }
            }
            // A relative position of 1.0 is the last pixel.
            probe.x = std::min(static_cast<int>(pos[0]), width - 1);
            probe.y = std::min(static_cast<int>(pos[1]), height - 1);
            probe.w = static_cast<int>(pos[2]);
            probe.h = static_cast<int>(pos[3]);
            probes.push_back(probe);
        } else {
            return skip("uses the command '" + w[0] + (w.size() > 1 ? " " + w[1] : "") + "'");
        }
    }
    // A test without commands, like one that asks for a link, passes when
    // its shaders compile.
    if (probes.empty() && !lines.empty() && !linkOnly) return skip("probes nothing");
    return true;
}

// The inverse of an orthographic projection (or the identity), or of a
// frustum.
Mat4 InverseOrtho(const Mat4& projection) {
    if (projection[11] == -1) {
        Mat4 m{};
        m[0] = 1 / projection[0];
        m[12] = projection[8] / projection[0];
        m[5] = 1 / projection[5];
        m[13] = projection[9] / projection[5];
        m[14] = -1;
        m[11] = 1 / projection[14];
        m[15] = projection[10] / projection[14];
        return m;
    }
    Mat4 m = Identity();
    m[0] = 1 / projection[0];
    m[5] = 1 / projection[5];
    m[10] = 1 / projection[10];
    m[12] = -projection[12] / projection[0];
    m[13] = -projection[13] / projection[5];
    m[14] = -projection[14] / projection[10];
    return m;
}

// The GL state that an ARB program's state bindings read, under the names
// the translator gives them: the rows of the modelview, projection and
// modelview-projection matrices (and their inverse, transpose and inverse
// transpose), the texture matrices, and the lights' initial properties.
void AddArbStateUniforms(GlslValues& values, const Mat4& projection) {
    struct Matrix {
        std::string name;
        Mat4 m;
        Mat4 inverse;
    };
    std::vector<Matrix> matrices = {{"modelview", Identity(), Identity()},
                                    {"projection", projection, InverseOrtho(projection)},
                                    {"mvp", projection, InverseOrtho(projection)}};
    for (int t = 0; t < 8; ++t) matrices.push_back({"texture_" + std::to_string(t), Identity(), Identity()});
    for (const Matrix& matrix : matrices) {
        static const struct {
            const char* name;
            bool inverse, transpose;
        } kModifiers[] = {
            {"", false, false}, {"_inverse", true, false}, {"_transpose", false, true}, {"_invtrans", true, true}};
        for (const auto& modifier : kModifiers) {
            const Mat4& base = modifier.inverse ? matrix.inverse : matrix.m;
            const Mat4 m = modifier.transpose ? Transpose(base) : base;
            const std::string prefix = matrix.name + modifier.name;
            for (int r = 0; r < 4; ++r)
                values[prefix + "_" + std::to_string(r)] = {{m[r], m[4 + r], m[8 + r], m[12 + r]}};
        }
    }
    for (int i = 0; i < 8; ++i) {
        const float on = i == 0 ? 1.0f : 0.0f;
        const std::string n = "_" + std::to_string(i);
        values["light_ambient" + n] = {{0, 0, 0, 1}};
        values["light_diffuse" + n] = {{on, on, on, 1}};
        values["light_specular" + n] = {{on, on, on, 1}};
        values["light_position" + n] = {{0, 0, 1, 0}};
    }
}

// The built-in uniforms of the GL state at a draw.
void AddStateUniforms(GlslValues& values, const Mat4& projection) {
    const Mat4 id = Identity();
    const Mat4 pinv = InverseOrtho(projection);
    values["gl_ModelViewMatrix"] = Columns(id);
    values["gl_ModelViewMatrixTranspose"] = Columns(id);
    values["gl_ModelViewMatrixInverse"] = Columns(id);
    values["gl_ModelViewMatrixInverseTranspose"] = Columns(id);
    values["gl_ProjectionMatrix"] = Columns(projection);
    values["gl_ProjectionMatrixTranspose"] = Columns(Transpose(projection));
    values["gl_ProjectionMatrixInverse"] = Columns(pinv);
    values["gl_ProjectionMatrixInverseTranspose"] = Columns(Transpose(pinv));
    values["gl_ModelViewProjectionMatrix"] = Columns(projection);
    values["gl_ModelViewProjectionMatrixTranspose"] = Columns(Transpose(projection));
    values["gl_ModelViewProjectionMatrixInverse"] = Columns(pinv);
    values["gl_ModelViewProjectionMatrixInverseTranspose"] = Columns(Transpose(pinv));
    values["gl_NormalMatrix"] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    // The initial state of the lights: ambient, diffuse, specular, position,
    // half vector, spot direction and exponent, cut-off and its cosine,
    // constant, linear and quadratic attenuation.
    std::vector<GlslQuad> lights;
    for (int i = 0; i < 8; ++i) {
        const float on = i == 0 ? 1.0f : 0.0f;
        const std::vector<GlslQuad> light = {{0, 0, 0, 1},  {on, on, on, 1}, {on, on, on, 1}, {0, 0, 1, 0},
                                             {0, 0, 1, 0},  {0, 0, -1, 0},   {0, 0, 0, 0},    {180, 0, 0, 0},
                                             {-1, 0, 0, 0}, {1, 0, 0, 0},    {0, 0, 0, 0},    {0, 0, 0, 0}};
        lights.insert(lights.end(), light.begin(), light.end());
    }
    values["gl_LightSource"] = lights;
}

MUINT32 RunnerOptions(const PiglitOptions& options) {
    return options.simulate ? BackEndEmitObjectCode | BackEndSimulate | BackEndDebugToDebugger : BackEndEmitObjectCode;
}

void Harness::noteMismatches(const char* pszStage, const GlslRun& run) {
    // An exact count is what a loop without break runs; any count bounds it.
    for (const GlslRunResult& r : run.results) {
        for (const auto& entry : r.loopRuns) {
            const auto found = run.loops.find(entry.first);
            if (found == run.loops.end() || found->second.count < 0 || found->second.count == 255) continue;
            const GlslLoopInfo& loop = found->second;
            const MUINT32 uiCount = static_cast<MUINT32>(loop.count);
            const bool bExact = loop.exact && !loop.hasBreak;
            if (bExact) ++result.loopChecks;
            if (bExact ? entry.second != uiCount : entry.second > uiCount) {
                result.loopMismatches.push_back(std::string(pszStage) + ": loop " + std::to_string(loop.groupId) +
                                                (bExact ? " counted " : " bounded by ") + std::to_string(uiCount) +
                                                ", ran " + std::to_string(entry.second));
            }
        }
    }
    std::istringstream in(run.debug);
    for (std::string line; std::getline(in, line);) {
        if (line.find("### MISMATCH ###") != std::string::npos)
            result.mismatches.push_back(std::string(pszStage) + ": " + line);
    }
}

// A vertex on its way through clipping: its clip position, its distances
// to the enabled user planes, and its outputs.
struct ClipVertex {
    Vec4 clip;
    std::vector<float> user;
    GlslValues outputs;
};

// The point at t from a to b, every output mixed as the position is.
ClipVertex Between(const ClipVertex& a, const ClipVertex& b, float t) {
    ClipVertex m = a;
    const auto mix = [t](float u, float v) { return u + t * (v - u); };
    for (size_t i = 0; i < 4; ++i) m.clip[i] = mix(a.clip[i], b.clip[i]);
    for (size_t i = 0; i < m.user.size(); ++i) m.user[i] = mix(a.user[i], b.user[i]);
    for (auto& e : m.outputs) {
        const auto other = b.outputs.find(e.first);
        if (other == b.outputs.end() || other->second.size() != e.second.size()) continue;
        for (size_t r = 0; r < e.second.size(); ++r)
            for (size_t i = 0; i < 4; ++i) e.second[r][i] = mix(e.second[r][i], other->second[r][i]);
    }
    return m;
}

// Clips a polygon by the near and far planes and the user planes. The
// side planes are left alone: the rasteriser has no limit on coordinates,
// and GL's result inside the window is the same.
std::vector<ClipVertex> ClipPolygon(std::vector<ClipVertex> polygon) {
    const size_t planes = 2 + (polygon.empty() ? 0 : polygon[0].user.size());
    const auto distance = [](const ClipVertex& v, size_t plane) {
        return plane == 0 ? v.clip[2] + v.clip[3] : plane == 1 ? v.clip[3] - v.clip[2] : v.user[plane - 2];
    };
    for (size_t plane = 0; plane < planes && !polygon.empty(); ++plane) {
        std::vector<ClipVertex> kept;
        for (size_t i = 0; i < polygon.size(); ++i) {
            const ClipVertex& cur = polygon[i];
            const ClipVertex& next = polygon[(i + 1) % polygon.size()];
            const float dc = distance(cur, plane), dn = distance(next, plane);
            if (dc >= 0) kept.push_back(cur);
            // The new point is found from the vertex inside, so that the
            // two triangles of an edge find the same one.
            if ((dc >= 0) != (dn >= 0))
                kept.push_back(dc >= 0 ? Between(cur, next, dc / (dc - dn)) : Between(next, cur, dn / (dn - dc)));
        }
        polygon = std::move(kept);
    }
    return polygon;
}

// The colours that flat shading takes from the provoking vertex, and that
// are clamped to [0, 1] before they are interpolated.
constexpr const char* kColourOutputs[] = {"gl_FrontColor", "gl_BackColor", "gl_FrontSecondaryColor",
                                          "gl_BackSecondaryColor"};

// The triangles of each draw from the outputs of its vertices' runs, in
// window coordinates after clipping; false with the reason when a run
// wrote no position (or no clip vertex where user planes clip).
bool MakeCorners(const std::vector<GlslValues>& outputs, const std::vector<Draw>& draws, int width, int height,
                 std::vector<DrawShape>* pShapes, std::string* pWhy) {
    pShapes->assign(draws.size(), DrawShape{});
    size_t first = 0;
    for (size_t d = 0; d < draws.size(); ++d) {
        const Draw& draw = draws[d];
        std::vector<ClipVertex> vertices(draw.vertices.size());
        for (size_t k = 0; k < vertices.size(); ++k) {
            ClipVertex& v = vertices[k];
            v.outputs = outputs[first + k];
            auto found = v.outputs.find("gl_Position");
            if (found == v.outputs.end() || found->second.empty()) {
                *pWhy = "vertex shader writes no gl_Position";
                return false;
            }
            v.clip = found->second[0];
            v.outputs.erase(found);
            // A user plane keeps what gl_ClipVertex, in eye coordinates, lies on the positive side of.
            found = v.outputs.find("gl_ClipVertex");
            if (!draw.clipPlanes.empty() && (found == v.outputs.end() || found->second.empty())) {
                *pWhy = "a user clip plane is on, but the vertex shader writes no gl_ClipVertex";
                return false;
            }
            for (const Plane& p : draw.clipPlanes) {
                const GlslQuad& e = found->second[0];
                v.user.push_back(p[0] * e[0] + p[1] * e[1] + p[2] * e[2] + p[3] * e[3]);
            }
            if (found != v.outputs.end()) v.outputs.erase(found);
            for (const char* name : kColourOutputs) {
                auto colour = v.outputs.find(name);
                if (colour == v.outputs.end()) continue;
                for (GlslQuad& q : colour->second)
                    for (float& c : q) c = fminf(fmaxf(c, 0.0f), 1.0f);
            }
        }
        first += vertices.size();
        DrawShape& shape = (*pShapes)[d];
        shape.twoSide = draw.twoSide;
        for (const std::array<size_t, 3>& t : draw.triangles) {
            std::vector<ClipVertex> polygon = {vertices[t[0]], vertices[t[1]], vertices[t[2]]};
            if (draw.flat) {
                for (const char* name : kColourOutputs) {
                    const auto provoking = polygon[2].outputs.find(name);
                    if (provoking == polygon[2].outputs.end()) continue;
                    for (size_t k = 0; k < 2; ++k) polygon[k].outputs[name] = provoking->second;
                }
            }
            polygon = ClipPolygon(std::move(polygon));
            const size_t base = shape.corners.size();
            for (const ClipVertex& v : polygon) {
                Corner c;
                const float w = v.clip[3];
                c.x = (v.clip[0] / w + 1) * 0.5f * static_cast<float>(width);
                c.y = (v.clip[1] / w + 1) * 0.5f * static_cast<float>(height);
                c.z = (v.clip[2] / w + 1) * 0.5f;
                c.invW = 1 / w;
                c.varyings = v.outputs;
                shape.corners.push_back(std::move(c));
            }
            // The clipped polygon as a fan.
            for (size_t k = 2; k < polygon.size(); ++k) shape.triangles.push_back({base, base + k - 1, base + k});
        }
    }
    return true;
}

// A stage's runs on one of the code generator's roads: their outputs, or
// the road's failure.
bool RunRoad(StageRoads& roads, int road, const std::vector<GlslValues>& runs, std::vector<StageRoadResult>* pOut,
             std::string* pWhy) {
    const std::string& refusal = road == 0 ? roads.NodesRefusal() : roads.WordsRefusal();
    if (!refusal.empty()) {
        *pWhy = refusal;
        return false;
    }
    pOut->clear();
    for (const GlslValues& in : runs) {
        pOut->push_back(road == 0 ? roads.RunNodes(in) : roads.RunWords(in));
        if (!pOut->back().ok) {
            *pWhy = pOut->back().error;
            return false;
        }
    }
    return true;
}

bool Harness::runRoad(StageRoads& roads, ShHandle compiled, int road, const std::vector<GlslValues>& runs,
                      std::vector<StageRoadResult>* pOut, std::string* pWhy, bool bFragment) const {
    pOut->clear();
    if (quads && bFragment) {
        // The runs of each quad's four fragments, which share a draw and
        // its uniforms.
        const std::string& refusal = road == 0 ? roads.NodesRefusal() : roads.WordsRefusal();
        if (!refusal.empty()) {
            *pWhy = refusal;
            return false;
        }
        for (size_t i = 0; i + 4 <= runs.size(); i += 4) {
            bindTextures(roads, compiled, &runs[i]);
            const GlslValues* const in[4] = {&runs[i], &runs[i + 1], &runs[i + 2], &runs[i + 3]};
            StageRoadResult four[4];
            if (!roads.RunQuad(road, in, four, pWhy)) return false;
            pOut->insert(pOut->end(), four, four + 4);
        }
        return true;
    }
    for (const GlslValues& in : runs) {
        bindTextures(roads, compiled, &in);
        std::vector<StageRoadResult> one;
        if (!RunRoad(roads, road, {in}, &one, pWhy)) return false;
        pOut->push_back(one[0]);
    }
    return true;
}

bool Harness::runVertex(const PiglitOptions& options) {
    const std::vector<std::string> varyings = DeclaredNames(vertex, "varying");
    std::vector<GlslValues> runs;
    std::vector<size_t> drawOf;  // of each run
    for (const Draw& d : draws) {
        for (const GlslValues& vertexAttributes : d.vertices) {
            GlslValues values = d.uniforms;
            AddStateUniforms(values, d.projection);
            for (const auto& u : d.stageUniforms[kVertexStage]) values[u.first] = u.second;
            values["gl_Vertex"] = {{0, 0, 0, 1}};
            values["gl_SecondaryColor"] = {{0, 0, 0, 1}};
            values["gl_Normal"] = {{0, 0, 1, 0}};
            for (const auto& a : d.attributes) values[a.first] = a.second;
            for (const auto& a : vertexAttributes) values[a.first] = a.second;
            for (const auto& a : tables[kVertexStage].genericAttributes)
                values[a.first] = a.second == 0 ? values["gl_Vertex"] : std::vector<GlslQuad>{{0, 0, 0, 1}};
            runs.push_back(values);
            drawOf.push_back(static_cast<size_t>(&d - draws.data()));
        }
    }
    std::vector<GlslRunResult> results(runs.size());
    const bool bRoads = options.roads && !useBefore;
    if (vertex.empty() || passthrough) {
        // The fixed-function transform: gl_Position from the matrices, the
        // colour and texture coordinates passed on.
        for (size_t i = 0; i < runs.size(); ++i) {
            const Draw& d = draws[drawOf[i]];
            results[i].executed = true;
            const GlslQuad& v = runs[i]["gl_Vertex"][0];
            results[i].values["gl_Position"] = {Apply(d.projection, Vec4{v[0], v[1], v[2], v[3]})};
            // The clip z and w, as a compiled vertex shader writes them.
            const GlslQuad& p = results[i].values["gl_Position"][0];
            results[i].values[kFragCoordDepthVarying] = {{p[2], p[3], 0, 0}};
            results[i].values["gl_FrontColor"] = runs[i].at("gl_Color");
            // Eye coordinates: the modelview matrix is the identity.
            results[i].values["gl_ClipVertex"] = {v};
            std::vector<GlslQuad>& texCoords = results[i].values["gl_TexCoord"];
            for (int t = 0; t < 8; ++t) texCoords.push_back(runs[i].at("gl_MultiTexCoord" + std::to_string(t))[0]);
        }
    } else {
        GlslShaderRunner runner(LanguageVertex, RunnerOptions(options));
        runner.setTextures(textureLookup());
        runner.watch("gl_Position");
        for (const char* name : kBuiltinVaryings) runner.watch(name);
        for (const std::string& name : varyings) runner.watch(name);
        runner.watch(kFragCoordDepthVarying);
        runner.watch("gl_ClipVertex");
        const GlslRun run = runner.compile(vertex, runs);
        if (run.answer != 1) return fail("vertex shader does not compile: " + run.info);
        result.streams.emplace_back(run.code.begin(), run.code.end());
        noteMismatches("vertex shader", run);
        results = useBefore ? run.resultsBefore : run.results;
        if (bRoads) {
            StageRoads roads(LanguageVertex, run.code, runner.handle(), unitKeys(runner.handle()));
            bindTextures(roads, runner.handle());
            noteEmission("vertex shader", roads, options);
            for (int r = 0; r < 2; ++r) {
                std::vector<StageRoadResult> out;
                std::string why;
                if (!runRoad(roads, runner.handle(), r, runs, &out, &why, false)) {
                    roadError[r] = "vertex shader: " + why;
                    continue;
                }
                std::vector<GlslValues> outputs;
                for (const StageRoadResult& o : out) outputs.push_back(o.values);
                if (!MakeCorners(outputs, draws, width, height, &roadCorners[r], &why))
                    roadError[r] = "vertex shader: " + why;
            }
        }
    }
    std::vector<GlslValues> outputs;
    for (const GlslRunResult& r : results) {
        if (!r.executed) return fail(std::string("vertex shader run failed") + (r.simulable ? "" : " (not simulable)"));
        outputs.push_back(r.values);
    }
    std::string why;
    if (!MakeCorners(outputs, draws, width, height, &corners, &why)) return fail(why);
    if (bRoads && (vertex.empty() || passthrough)) roadCorners[0] = roadCorners[1] = corners;
    return true;
}

// Barycentric coordinates of a point in a triangle; false outside.
bool Barycentric(const Corner& a, const Corner& b, const Corner& c, float px, float py, float* l, bool* pFront) {
    const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (area == 0) return false;
    l[0] = ((b.x - px) * (c.y - py) - (c.x - px) * (b.y - py)) / area;
    l[1] = ((c.x - px) * (a.y - py) - (a.x - px) * (c.y - py)) / area;
    l[2] = 1 - l[0] - l[1];
    *pFront = area > 0;
    return l[0] >= 0 && l[1] >= 0 && l[2] >= 0;
}

// Where a value of a pixel's fragment inputs comes from.
enum class InputKind { Varying, FragCoord, Face, FragCoordCorrection, FaceConversion };

struct InputSlot {
    InputKind kind;
    size_t mix = 0;    // for a varying: its entry in TriangleInputs::mixes
    size_t quads = 1;  // quads of the value
};

// The fragment inputs that a triangle of a draw gives each pixel it covers,
// worked out once a triangle: the names in the order of GlslValues, each
// with the corner values it is interpolated from. A pixel's values then go
// into one flat array, so that the pixels whose inputs repeat an earlier
// pixel's cost no allocation.
struct TriangleInputs {
    const Corner* v[3] = {nullptr, nullptr, nullptr};
    bool used = false;  // false for a triangle without area
    struct Mix {
        const std::vector<GlslQuad>* at[3];  // a varying's quads at the three corners
    };
    std::vector<Mix> mixes;
    std::vector<std::pair<std::string, InputSlot>> slots;  // in name order
    size_t layout = 0;                                     // the draw's index of the names and sizes of the slots
    size_t floats = 0;                                     // the floats of all slots
};

// The inputs of each triangle of a draw: the varyings of its first corner
// interpolated, the raw window position and facing, the two constants of
// their conversions, and gl_Color and gl_SecondaryColor from the front
// colours, or from the back ones on a back face with two-sided colours on.
void PrepareTriangles(const DrawShape& shape, bool bUsesFragCoord, std::vector<TriangleInputs>* pOut,
                      std::vector<std::vector<std::pair<std::string, size_t>>>* pLayouts) {
    pOut->assign(shape.triangles.size(), TriangleInputs{});
    for (size_t t = 0; t < shape.triangles.size(); ++t) {
        TriangleInputs& tri = (*pOut)[t];
        for (size_t k = 0; k < 3; ++k) tri.v[k] = &shape.corners[shape.triangles[t][k]];
        const Corner& a = *tri.v[0];
        const Corner& b = *tri.v[1];
        const Corner& c = *tri.v[2];
        const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        tri.used = area != 0;
        if (!tri.used) continue;
        const bool bFront = area > 0 || !shape.twoSide;
        std::map<std::string, InputSlot> byName;
        for (const auto& e : a.varyings) {
            TriangleInputs::Mix m{{&e.second, nullptr, nullptr}};
            for (int k = 1; k < 3; ++k) {
                auto found = tri.v[k]->varyings.find(e.first);
                m.at[k] = found != tri.v[k]->varyings.end() ? &found->second : &e.second;
            }
            byName[e.first] = InputSlot{InputKind::Varying, tri.mixes.size(), e.second.size()};
            tri.mixes.push_back(m);
        }
        byName[kGlslRawFragCoord] = InputSlot{InputKind::FragCoord};
        byName[kGlslRawFace] = InputSlot{InputKind::Face};
        byName["__Tolvan_FragCoordCorrection"] = InputSlot{InputKind::FragCoordCorrection};
        byName["__Tolvan_FaceConversion"] = InputSlot{InputKind::FaceConversion};
        // The front or back colours become the fragment's gl_Color.
        auto pick = [&](const char* front, const char* back, const char* name) {
            auto f = byName.find(bFront ? front : back);
            if (f != byName.end()) byName[name] = f->second;
        };
        pick("gl_FrontColor", "gl_BackColor", "gl_Color");
        pick("gl_FrontSecondaryColor", "gl_BackSecondaryColor", "gl_SecondaryColor");
        if (!bUsesFragCoord) byName.erase(kGlslRawFragCoord);
        std::vector<std::pair<std::string, size_t>> layout;
        for (const auto& e : byName) {
            tri.slots.push_back(e);
            tri.floats += 4 * e.second.quads;
            layout.emplace_back(e.first, e.second.quads);
        }
        // Triangles whose inputs have the same names and sizes share a
        // layout, so that their equal inputs share a run.
        const auto same = std::find(pLayouts->begin(), pLayouts->end(), layout);
        tri.layout = static_cast<size_t>(same - pLayouts->begin());
        if (same == pLayouts->end()) pLayouts->push_back(std::move(layout));
    }
}

// The fragment inputs of a pixel of a draw, as the flat values of its
// triangle's slots: the triangle (0 or 1), or -1 when the draw misses it.
// With a triangle given, the pixel takes that triangle's inputs inside it
// or not (a quad's helper pixels take them extrapolated).
int FragmentInputs(const std::vector<TriangleInputs>& triangles, float px, float py, int height,
                   std::vector<float>* pOut, int iTriangle = -1) {
    for (int t = 0; t < static_cast<int>(triangles.size()); ++t) {
        const TriangleInputs& tri = triangles[static_cast<size_t>(t)];
        if (!tri.used) continue;
        const Corner& a = *tri.v[0];
        const Corner& b = *tri.v[1];
        const Corner& c = *tri.v[2];
        float l[3];
        bool bFront = true;
        const bool bInside = Barycentric(a, b, c, px, py, l, &bFront);
        if (iTriangle >= 0 ? t != iTriangle : !bInside) continue;
        const float q = l[0] * a.invW + l[1] * b.invW + l[2] * c.invW;
        const float z = l[0] * a.z + l[1] * b.z + l[2] * c.z;
        std::vector<float>& out = *pOut;
        out.resize(tri.floats);
        float* pf = out.data();
        for (const auto& slot : tri.slots) {
            const InputSlot& s = slot.second;
            switch (s.kind) {
            case InputKind::Varying: {
                const TriangleInputs::Mix& m = tri.mixes[s.mix];
                const std::vector<GlslQuad>& first = *m.at[0];
                for (size_t r = 0; r < first.size(); ++r) {
                    for (int i = 0; i < 4; ++i) {
                        float f[3];
                        for (int k = 0; k < 3; ++k) f[k] = r < m.at[k]->size() ? (*m.at[k])[r][i] : 0.0f;
                        // A value equal at the three corners is that value at every pixel.
                        if (f[0] == f[1] && f[1] == f[2]) {
                            pf[i] = first[r][i];
                            continue;
                        }
                        float sum = 0;
                        for (int k = 0; k < 3; ++k) sum += l[k] * tri.v[k]->invW * f[k];
                        pf[i] = sum / q;
                    }
                    pf += 4;
                }
                break;
            }
            case InputKind::FragCoord: {
                const float v[4] = {px, static_cast<float>(height) - py, z, q};
                memcpy(pf, v, sizeof v);
                pf += 4;
                break;
            }
            case InputKind::Face: {
                const float v[4] = {bFront ? 1.0f : -1.0f, 0, 0, 0};
                memcpy(pf, v, sizeof v);
                pf += 4;
                break;
            }
            case InputKind::FragCoordCorrection: {
                // The window's y scale and offset; z and w: the default depth range's half width and centre.
                const float v[4] = {-1.0f, static_cast<float>(height), 0.5f, 0.5f};
                memcpy(pf, v, sizeof v);
                pf += 4;
                break;
            }
            case InputKind::FaceConversion: {
                const float v[4] = {0.5f, 0.5f, 0, 0};
                memcpy(pf, v, sizeof v);
                pf += 4;
                break;
            }
            }
        }
        return t;
    }
    return -1;
}

// The fragment runs that the probed pixels need, without repeats, for the
// draws' corners. Two pixels share a run when their draws, the names and
// sizes of their inputs and the bits of their values are the same.
Harness::FragmentRuns Harness::collect(const std::vector<DrawShape>& drawCorners, const PiglitOptions& options) const {
    FragmentRuns f;
    const bool bUsesFragCoord = fragment.find("gl_FragCoord") != std::string::npos;
    std::vector<std::vector<TriangleInputs>> triangles(drawCorners.size());
    std::vector<std::vector<std::vector<std::pair<std::string, size_t>>>> layouts(drawCorners.size());
    std::vector<bool> prepared(drawCorners.size(), false);
    // The runs so far by the hash of their inputs: their draw, layout and
    // values (at an offset in one pool).
    struct RunInputs {
        size_t draw, layout, offset, floats;
    };
    std::vector<RunInputs> known;
    std::vector<float> pool;
    std::unordered_multimap<uint64_t, size_t> byHash;
    std::vector<float> inputs;
    // The uniforms of each draw's fragment runs, made once a draw: those
    // whose name the fragment shader's text holds (a run's seeds of names
    // the program lacks are passed over), so that each run copies few.
    std::vector<std::unique_ptr<GlslValues>> drawUniforms(drawCorners.size());
    const auto uniforms = [&](size_t uiDraw) -> const GlslValues& {
        if (drawUniforms[uiDraw] == nullptr) {
            GlslValues values = draws[uiDraw].uniforms;
            AddStateUniforms(values, draws[uiDraw].projection);
            for (const auto& u : draws[uiDraw].stageUniforms[kFragmentStage]) values[u.first] = u.second;
            for (auto it = values.begin(); it != values.end();) {
                const std::string& name = it->first;
                const std::string base = name.substr(0, std::min(name.find('['), name.find('.')));
                it = fragment.find(base) == std::string::npos ? values.erase(it) : std::next(it);
            }
            drawUniforms[uiDraw] = std::make_unique<GlslValues>(std::move(values));
        }
        return *drawUniforms[uiDraw];
    };
    f.samples.resize(probes.size());
    for (size_t p = 0; p < probes.size(); ++p) {
        const Probe& probe = probes[p];
        // Every stride-th pixel of each row and column, and the last ones.
        const int stride = std::max(options.probeStride, 1);
        const auto next = [stride](int v, int first, int size) {
            return v + 1 == first + size ? v + 1 : std::min(v + stride, first + size - 1);
        };
        for (int y = probe.y; y < probe.y + probe.h; y = next(y, probe.y, probe.h)) {
            for (int x = probe.x; x < probe.x + probe.w; x = next(x, probe.x, probe.w)) {
                Sample s{x, y, f.layers.size(), 0, {0, 0, 0, 0}};
                const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                for (size_t e = probe.events; e-- > 0;) {
                    const Event& ev = events[e];
                    if (ev.clear) {
                        s.base = ev.clearColor;
                        break;
                    }
                    if (!prepared[ev.draw]) {
                        PrepareTriangles(drawCorners[ev.draw], bUsesFragCoord, &triangles[ev.draw], &layouts[ev.draw]);
                        prepared[ev.draw] = true;
                    }
                    const int t = FragmentInputs(triangles[ev.draw], px, py, height, &inputs);
                    if (t < 0) continue;
                    const TriangleInputs& tri = triangles[ev.draw][static_cast<size_t>(t)];
                    // With quads, the inputs of the pixel's 2x2 quad (a
                    // probe's y, as gl_FragCoord's, counts up), in the
                    // runner's order; the pixel is one corner of it.
                    size_t corner = 0;
                    if (quads) {
                        corner = static_cast<size_t>((x & 1) | ((y & 1) << 1));
                        inputs.clear();
                        std::vector<float> one;
                        for (int k = 0; k < 4; ++k) {
                            const int qx = (x & ~1) + (k & 1), qy = (y & ~1) + (k >> 1);
                            FragmentInputs(triangles[ev.draw], static_cast<float>(qx) + 0.5f,
                                           static_cast<float>(qy) + 0.5f, height, &one, t);
                            inputs.insert(inputs.end(), one.begin(), one.end());
                        }
                    }
                    // FNV-1a over the draw, the layout and the values' bits.
                    uint64_t hash = 14695981039346656037ull;
                    const auto mix = [&hash](const void* pv, size_t uiBytes) {
                        const unsigned char* pb = static_cast<const unsigned char*>(pv);
                        for (size_t i = 0; i < uiBytes; ++i) hash = (hash ^ pb[i]) * 1099511628211ull;
                    };
                    mix(&ev.draw, sizeof ev.draw);
                    mix(&tri.layout, sizeof tri.layout);
                    mix(inputs.data(), inputs.size() * sizeof(float));
                    size_t r = known.size();
                    const auto range = byHash.equal_range(hash);
                    for (auto it = range.first; it != range.second; ++it) {
                        const RunInputs& k = known[it->second];
                        if (k.draw == ev.draw && k.layout == tri.layout && k.floats == inputs.size() &&
                            memcmp(pool.data() + k.offset, inputs.data(), inputs.size() * sizeof(float)) == 0) {
                            r = it->second;
                            break;
                        }
                    }
                    if (r == known.size()) {
                        byHash.emplace(hash, r);
                        known.push_back({ev.draw, tri.layout, pool.size(), inputs.size()});
                        pool.insert(pool.end(), inputs.begin(), inputs.end());
                        // The draw's uniforms, and its GL state, over the inputs.
                        const float* pValue = inputs.data();
                        for (int k = 0; k < (quads ? 4 : 1); ++k) {
                            GlslValues values = uniforms(ev.draw);
                            for (const auto& slot : tri.slots) {
                                std::vector<GlslQuad> slotQuads(slot.second.quads);
                                for (GlslQuad& q : slotQuads) {
                                    memcpy(q.data(), pValue, sizeof q);
                                    pValue += 4;
                                }
                                values.emplace(slot.first, std::move(slotQuads));
                            }
                            f.runs.push_back(std::move(values));
                        }
                    }
                    f.layers.push_back({e, quads ? 4 * r + corner : r});
                    ++s.layerCount;
                }
                f.samples[p].push_back(s);
            }
        }
    }
    return f;
}

// A sample's colour: the newest layer not killed, or the clear colour.
Vec4 SampleColour(const Harness::FragmentRuns& f, const Harness::Sample& s, const std::vector<GlslRunResult>& results) {
    for (size_t l = s.firstLayer; l < s.firstLayer + s.layerCount; ++l) {
        const GlslRunResult& r = results[f.layers[l].second];
        if (r.killed) continue;
        auto c = r.values.find("gl_FragColor");
        if (c == r.values.end() || c->second.empty()) c = r.values.find("gl_FragData");
        return c != r.values.end() && !c->second.empty() ? c->second[0] : GlslQuad{0, 0, 0, 0};
    }
    return s.base;
}

// A colour as the window stores it: clamped and rounded to 8 bits.
float Stored(float v) { return roundf(fminf(fmaxf(v, 0.0f), 1.0f) * 255.0f) / 255.0f; }

bool Harness::evaluate(const PiglitOptions& options) {
    if (!runVertex(options)) return false;
    const bool bRoads = options.roads && !useBefore;
    const FragmentRuns ir = collect(corners, options);
    std::vector<GlslRunResult> results(ir.runs.size());
    std::unique_ptr<GlslShaderRunner> runner;
    GlslRun fragmentRun;
    // A test that probes nothing still compiles its fragment shader.
    if (!ir.runs.empty() || probes.empty()) {
        if (fragment.empty()) {
            for (size_t i = 0; i < ir.runs.size(); ++i) {
                results[i].executed = true;
                auto c = ir.runs[i].find("gl_Color");
                results[i].values["gl_FragColor"] = {c != ir.runs[i].end() ? c->second[0] : GlslQuad{1, 1, 1, 1}};
            }
        } else {
            runner = std::make_unique<GlslShaderRunner>(LanguageFragment, RunnerOptions(options));
            runner->setTextures(textureLookup());
            runner->setQuads(quads);
            runner->watch("gl_FragColor");
            runner->watch("gl_FragData");
            fragmentRun = runner->compile(fragment, ir.runs);
            if (fragmentRun.answer != 1) return fail("fragment shader does not compile: " + fragmentRun.info);
            result.streams.emplace_back(fragmentRun.code.begin(), fragmentRun.code.end());
            noteMismatches("fragment shader", fragmentRun);
            results = useBefore ? fragmentRun.resultsBefore : fragmentRun.results;
        }
    }
    for (const GlslRunResult& r : results) {
        if (!r.executed) {
            // The executor's reason: the last line of its debug text.
            std::string why = Trim(r.message);
            if (const size_t nl = why.rfind('\n'); nl != std::string::npos) why = why.substr(nl + 1);
            return fail(std::string("fragment shader run failed") + (r.simulable ? "" : " (not simulable)") +
                        (why.empty() ? "" : ": " + why));
        }
    }
    bool bPassed = true;
    for (size_t p = 0; p < probes.size(); ++p) {
        const Probe& probe = probes[p];
        for (const Sample& s : ir.samples[p]) {
            const Vec4 colour = SampleColour(ir, s, results);
            bool bOk = true;
            for (int i = 0; i < probe.components; ++i) {
                const float stored = Stored(colour[static_cast<size_t>(i)]);
                if (!(fabsf(stored - probe.expected[static_cast<size_t>(i)]) <= 3.0f / 256.0f)) bOk = false;
            }
            if (options.verbose) {
                char line[200];
                snprintf(line, sizeof line, "  probe (%d, %d): %s (%g, %g, %g, %g), expected (%g, %g, %g, %g)", s.x,
                         s.y, bOk ? "ok" : "WRONG", colour[0], colour[1], colour[2], colour[3], probe.expected[0],
                         probe.expected[1], probe.expected[2], probe.expected[3]);
                result.probes.push_back(line);
            }
            if (!bOk && bPassed) {
                char why[240];
                snprintf(why, sizeof why, "%s: pixel (%d, %d) is (%g, %g, %g, %g)", probe.text.c_str(), s.x, s.y,
                         colour[0], colour[1], colour[2], colour[3]);
                fail(why);
                bPassed = false;
            }
        }
    }
    if (bPassed) result.outcome = PiglitOutcome::Pass;
    if (bRoads) evaluateRoads(ir, results, fragmentRun, runner.get(), options);
    return bPassed;
}

void Harness::evaluateRoads(const FragmentRuns& ir, const std::vector<GlslRunResult>& irResults,
                            const GlslRun& fragmentRun, GlslShaderRunner* runner, const PiglitOptions& options) {
    std::unique_ptr<StageRoads> roads;
    if (runner != nullptr) {
        roads = std::make_unique<StageRoads>(LanguageFragment, fragmentRun.code, runner->handle(),
                                             unitKeys(runner->handle()));
        bindTextures(*roads, runner->handle());
        noteEmission("fragment shader", *roads, options);
    }
    PiglitResult::Road* out[2] = {&result.nodes, &result.words};
    std::vector<Vec4> colours[2];
    for (int r = 0; r < 2; ++r) {
        PiglitResult::Road& road = *out[r];
        road.ran = true;
        if (!roadError[r].empty()) {
            road.reason = roadError[r];
            continue;
        }
        const FragmentRuns f = collect(roadCorners[r], options);
        std::vector<GlslRunResult> results(f.runs.size());
        if (roads != nullptr) {
            std::vector<StageRoadResult> stage;
            std::string why;
            if (!runRoad(*roads, runner->handle(), r, f.runs, &stage, &why)) {
                road.reason = "fragment shader: " + why;
                continue;
            }
            for (size_t i = 0; i < stage.size(); ++i) {
                results[i].executed = true;
                results[i].values = stage[i].values;
                results[i].killed = stage[i].killed;
            }
        } else {
            for (size_t i = 0; i < f.runs.size(); ++i) {
                results[i].executed = true;
                auto c = f.runs[i].find("gl_Color");
                results[i].values["gl_FragColor"] = {c != f.runs[i].end() ? c->second[0] : GlslQuad{1, 1, 1, 1}};
            }
        }
        road.passed = true;
        for (size_t p = 0; p < probes.size() && road.passed; ++p) {
            const Probe& probe = probes[p];
            for (size_t k = 0; k < f.samples[p].size() && road.passed; ++k) {
                const Sample& s = f.samples[p][k];
                const Vec4 colour = SampleColour(f, s, results);
                const bool bProbe = options.roadsAgainstProbes;
                const Vec4 reference = bProbe ? probe.expected : SampleColour(ir, ir.samples[p][k], irResults);
                colours[r].push_back(colour);
                for (int i = 0; i < probe.components; ++i) {
                    const size_t c = static_cast<size_t>(i);
                    const float expected = bProbe ? reference[c] : Stored(reference[c]);
                    if (fabsf(Stored(colour[c]) - expected) <= 3.0f / 256.0f) continue;
                    char why[240];
                    snprintf(why, sizeof why, "%s: pixel (%d, %d) is (%g, %g, %g, %g), %s (%g, %g, %g, %g)",
                             probe.text.c_str(), s.x, s.y, colour[0], colour[1], colour[2], colour[3],
                             bProbe ? "expected" : "the IR executor's", reference[0], reference[1], reference[2],
                             reference[3]);
                    road.reason = why;
                    road.passed = false;
                    break;
                }
            }
        }
    }
    // The roads agree bit for bit at every sample both reached, passing or
    // not (a failing road stops at its first wrong sample).
    const size_t reached = std::min(colours[0].size(), colours[1].size());
    if (reached != 0) {
        size_t k = 0;
        for (size_t p = 0; p < probes.size() && k < reached; ++p) {
            for (size_t n = 0; n < ir.samples[p].size() && k < reached; ++n) {
                const Sample& s = ir.samples[p][n];
                const Vec4 &a = colours[0][k], &b = colours[1][k];
                ++k;
                if (memcmp(a.data(), b.data(), sizeof a) == 0) continue;
                char line[240];
                snprintf(line, sizeof line, "%s: pixel (%d, %d): nodes (%a, %a, %a, %a), words (%a, %a, %a, %a)",
                         probes[p].text.c_str(), s.x, s.y, a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]);
                result.roadDifferences.push_back(line);
                break;
            }
            if (!result.roadDifferences.empty()) break;
        }
    }
}

void Harness::noteEmission(const char* pszStage, const StageRoads& roads, const PiglitOptions& options) {
    result.programs += roads.Programs();
    result.emittedWords += roads.Words();
    if (options.listing) result.probes.push_back(std::string(pszStage) + ":\n" + roads.Listing());
}

}  // namespace

PiglitResult RunPiglitShaderTest(const std::string& text, const PiglitOptions& options) {
    Harness after;
    if (!after.parse(text, options.textures, options.derivatives)) return after.result;
    after.evaluate(options);
    Harness before;
    before.useBefore = true;
    PiglitOptions beforeOptions = options;
    beforeOptions.simulate = false;
    beforeOptions.verbose = false;
    if (before.parse(text, options.textures, options.derivatives)) before.evaluate(beforeOptions);
    PiglitResult result = after.result;
    result.passedAfter = after.result.outcome == PiglitOutcome::Pass;
    result.passedBefore = before.result.outcome == PiglitOutcome::Pass;
    result.reasonBefore = before.result.reason;
    if (result.passedAfter && !result.passedBefore) {
        result.outcome = PiglitOutcome::Fail;
        result.reason = "passes only after optimisation; before it: " + before.result.reason;
    } else if (!result.passedAfter && result.passedBefore) {
        result.reason = "passes only before optimisation; after it: " + result.reason;
    }
    return result;
}

const char* PiglitOutcomeName(PiglitOutcome outcome) {
    switch (outcome) {
    case PiglitOutcome::Pass: return "PASS";
    case PiglitOutcome::Fail: return "FAIL";
    default: return "SKIP";
    }
}

std::vector<std::string> PiglitGlsl110Directories() {
    std::vector<std::string> dirs;
    for (const char* root : {"/usr/lib/x86_64-linux-gnu/piglit", "/usr/lib/piglit"}) {
        for (const char* sub : {"/tests/spec/glsl-1.10/execution", "/generated_tests/spec/glsl-1.10/execution"}) {
            struct stat st;
            const std::string dir = std::string(root) + sub;
            if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) dirs.push_back(dir);
        }
        if (!dirs.empty()) break;
    }
    return dirs;
}

std::vector<std::string> PiglitFilesBelow(const std::string& directory) {
    std::vector<std::string> files;
    std::vector<std::string> pending{directory};
    while (!pending.empty()) {
        const std::string dir = pending.back();
        pending.pop_back();
        DIR* d = opendir(dir.c_str());
        if (d == nullptr) continue;
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            const std::string path = dir + "/" + name;
            struct stat st;
            if (stat(path.c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                pending.push_back(path);
            } else if (name.size() > 12 && name.compare(name.size() - 12, 12, ".shader_test") == 0) {
                files.push_back(path);
            }
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace tb
