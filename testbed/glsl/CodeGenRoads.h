// One stage of a compiled GLSL shader run two more ways than the IR
// executor: its object code read into the code generator's block tree and
// run on the node evaluator, and compiled on through the passes and the
// emission into sub-programs that the word simulator runs. Inputs, uniforms
// and outputs are matched by the names the IR runs use, through the object
// code's declarations and the back end's export lists; the word road places
// its constants by each program's constant map and binds inputs through the
// programs' binding records, never through the code generator's state.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "testbed/glsl/GlslShaderRunner.h"

struct HwProgram;
namespace wordsim {
struct Pair;
struct TextureFetch;
}  // namespace wordsim

namespace tb {

struct StageRoadResult {
    bool ok = false;
    std::string error;
    GlslValues values;  // the stage's outputs by the names of the IR runs
    bool killed = false;
};

class StageRoads {
public:
    // The stage's object code and the compiled handle whose export lists
    // name its uniforms, attributes and varyings.
    // The texture unit keys by sampler register are the ones the GL side
    // builds for the textures bound there (none: every key 0).
    using UnitKeys = std::map<uint32_t, uint64_t>;
    StageRoads(EShLanguage language, const std::vector<MUINT32>& code, ShHandle compiled,
               const UnitKeys& unitKeys = {});
    ~StageRoads();
    StageRoads(const StageRoads&) = delete;
    StageRoads& operator=(const StageRoads&) = delete;

    // Why a road cannot run the stage at all (empty when it can).
    const std::string& NodesRefusal() const;
    const std::string& WordsRefusal() const;

    StageRoadResult RunNodes(const GlslValues& inputs);
    StageRoadResult RunWords(const GlslValues& inputs);
    // The same on other sub-programs of the stage (a pipeline's, as board
    // memory holds them), with the values of their constant maps from
    // `constant` (a pipeline's gathered constants).
    StageRoadResult RunWords(const GlslValues& inputs, const HwProgram* const* programs, unsigned count,
                             const std::function<bool(uint32_t value, wordsim::Pair* out)>& constant);

    // The four fragments of a 2x2 quad, in the order (left, bottom),
    // (right, bottom), (left, top), (right, top), on one road (0 the node
    // evaluator, 1 the word simulator). A derivative across x is the right
    // fragment's source minus the left one's on the fragment's row, across
    // y the top one's minus the bottom one's on its column, as the pixel
    // unit takes them from the quad it runs in lockstep. The four run in
    // rounds: each derivative reads its neighbour's source of the same
    // derivative (the same in the order of the run, which pairs them in
    // uniform control flow) from the round before, until every source is
    // the one of the round before, bit for bit (one round more per level of
    // derivatives of derivatives). False with the first failure in pWhy.
    bool RunQuad(int road, const GlslValues* const (&inputs)[4], StageRoadResult (&out)[4], std::string* pWhy);

    // The textures the word road's sample records read (none by default:
    // a texture sample then stops the run).
    using Textures = std::function<bool(const wordsim::TextureFetch& fetch, std::array<uint32_t, 4>* out)>;
    void SetTextures(Textures textures);
    // A texture the node evaluator's sample nodes of a unit (the sampler
    // register) read: one level of width x height texels, rows from the
    // bottom, point sampled and clamped to the edge, or, given a border
    // colour, reading that colour outside [0, 1). A volume has slices of
    // width x height one after another, the fetch's r picking one.
    void SetNodeTexture(uint32_t unit, uint32_t width, uint32_t height, const std::vector<GlslQuad>& texels,
                        const GlslQuad* pBorder = nullptr, uint32_t slices = 1);
    // Makes the node texture of a unit a compared depth texture: each
    // fetch compares its r with the texel's depth by the sampler's
    // comparison code, as the board's texture unit does.
    void CompareNodeTexture(uint32_t unit, uint32_t comparison);

    // The sub-programs as a decoded listing.
    std::string Listing() const;
    // Sub-programs and words of the emission.
    unsigned Programs() const;
    unsigned Words() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m;
};

}  // namespace tb
