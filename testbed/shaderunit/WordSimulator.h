// A simulator of the shader unit's written words: it runs a list of
// sub-programs in order on one register file, reading only the programs'
// words and records (constant map, input bindings, declarations, sample
// records, special registers, loop pairs), never the code generator's
// state. What each word computes comes from one table of operations, each
// row standing for a form that the code generator's appenders, sequences,
// flow patterns and emission nodes write; a word or field that no row gives
// a meaning for stops the run with its address.
//
// Register files: 34 general registers of two lanes (0-33, the odd ones
// from 17 also named by their alias codes); the input file and the
// special inputs (operand codes 64 to 127 of a general field; 127 reads as
// the fixed pair 0, 1); 64 constant registers loaded from each program's
// constant map; the flow registers (0-30 the loop and counter registers,
// 31 the slot register, 32-47 the special registers); the six predicates
// p0 to p5. Values pass between sub-programs by link value: a program's
// output declarations store registers under their values, its input
// declarations and sample records load them.
//
// The flow-state register of conditions and jumps is kept as a nesting
// depth (0: the element runs), and p5 follows it: the register's bits
// have no meaning of their own, only the nesting its operations build.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct HwProgram;

namespace wordsim {

// Two lanes of 32-bit values (float bit patterns).
struct Pair {
    uint32_t v[2] = {0, 0};
};

float AsFloat(uint32_t bits);
uint32_t AsBits(float f);

enum class Stage { Pixel, Vertex };

struct TextureFetch {
    uint32_t unit = 0;
    uint32_t count = 0;
    float coords[4] = {};
    uint32_t flags = 0;
};

// Where a run gets what lies outside the programs.
struct Environment {
    Stage stage = Stage::Pixel;
    // A constant map value (a half of a constant source: value >> 1 the
    // code, bit 0 the half); false when there is none. Built-in codes are
    // answered before this is asked.
    std::function<bool(uint32_t value, Pair* out)> constant;
    // A scalar of the stage (the value of a special-register record).
    std::function<bool(uint32_t value, uint32_t* out)> scalar;
    // An input bound by a binding record: the input half it names and the
    // binding's mode fields; the caller answers its two lanes.
    std::function<bool(uint32_t value, Pair* out)> input;
    // The board's road, where a program is only its words: a constant
    // register the program's constant map does not load, answered by its
    // number from the constants loaded into the unit; and an operand code
    // of the input file (64 to 120) that no binding record filled,
    // answered by its code from the fetched vertex elements (on the vertex
    // stage input register j is codes 70 + 8j, components x and y, and
    // 71 + 8j, z and w). Unset, such operands stop the run.
    std::function<bool(uint32_t reg, Pair* out)> constantRegister;
    std::function<bool(uint32_t code, Pair* out)> inputCode;
    // The constant store that sample records of unit 16 (vertex stage) or
    // 31 (pixel stage) read: its four components at a column (2048 to a
    // row, an address of column / 2048) and a bank row.
    std::function<bool(uint32_t column, uint32_t row, std::array<uint32_t, 4>* out)> store;
    // A texture sample of a sample record of any other unit: the record's
    // unit (its sampler register), the coordinates it reads (count of
    // them: x and y from the first address's lanes, z and w from the
    // second's; all four, w the divisor, bias or level, for a fetch with
    // any of flag bits 0 to 3, as the record's effective count says) and its
    // fetch flags (bit 0 projected, 1 bias, 2 gradients, 3 explicit level
    // of detail, 4 second fetch); the caller answers the texel's four
    // components.
    std::function<bool(const TextureFetch& fetch, std::array<uint32_t, 4>* out)> texture;
    // The fragment's position and facing (special inputs 122 and 123). The
    // code generator also reads lane 0 of 123 as a fixed operand whose
    // fraction is 0 and whose absolute value is 1 (the front face, 1.0,
    // where a stage has no facing).
    Pair position{};
    Pair face{{0x3F800000, 0x3F800000}};
    // Special inputs 125 and 126, the pixel stage's conversion offsets of
    // the first and the second channel pair, each 1024 + t: the raster
    // operations' words add 4 t / 256 of a byte's step to a colour before
    // they cut it to its byte, so t = 32 (half a step) rounds to the
    // nearest byte, as GL converts colours. The board does not dither:
    // every fragment reads 1024 + 32 in both. Unset (outside the pixel
    // stage, or for a target of halves or floats, which has no bytes to
    // convert to), a read of them stops the unit.
    bool hasConversionOffsets = false;
    Pair conversionOffset[2]{};
    // The pixel stage's four-channel mode, where every register holds two
    // lanes of two channels (lane 0 channels 0 and 1, lane 1 channels 2
    // and 3) and a run computes one lane: -1 off, else the lane of this
    // run. In a lane the word's two slots are the lane's two channels: slot
    // s computes channel s with its own flag bits, a half selector of slot
    // s choosing which channel of the source's lane (of a constant
    // register, which of its two words) it reads. A word of both slots
    // (slot code 28) writes both channels in both lanes; one of the first
    // or the second slot (29, 30) writes that channel in both lanes, except
    // through an output register's alias code (45 to 59), where it writes
    // both channels of lane 0 (29) or lane 1 (30). A predicated code runs
    // each slot under its condition as in the two-lane form (8: the first
    // channel of each lane when p0 holds), the predicates being the
    // element's, written and tested alike in both lanes' runs; through an
    // alias code slot s's condition decides lane s's two channels. The
    // environment answers a register and an input code with the run's
    // lane; a constant register is the same pair in both.
    int pixelLane = -1;
    // The derivatives (secondary operations 136 across x, 137 across y) of
    // one slot, in the order the run takes them: the caller gets the
    // source's bits and answers the difference across the element's 2x2
    // quad (false: no neighbour holds one, which stops the run). Unset, one
    // element has no neighbours and the derivatives are 0.
    std::function<bool(uint32_t secondary, uint32_t source, uint32_t* out)> derivative;
    // Runs longer than this many words stop (a loop that never ends).
    uint64_t wordLimit = 1u << 22;
    // When set, told every word run with the register it wrote.
    std::function<void(const std::string&)> trace;
};

struct RunResult {
    bool ok = false;
    std::string error;  // "program p word w: what"
    uint64_t words = 0;
};

class WordMachine {
public:
    explicit WordMachine(const Environment& env) : m_env(env) {}

    // Runs the programs in list order; the link values stored by their
    // output declarations stay readable afterwards.
    RunResult Run(const HwProgram* const* programs, uint32_t count);

    // A value stored under a link value by an output declaration.
    bool Link(uint32_t value, Pair* out) const;
    const std::map<uint32_t, Pair>& Links() const { return m_links; }
    // The lanes of a stored value that some word wrote (bit 0 lane 0, bit 1
    // lane 1); a lane no word wrote holds whatever its register held.
    unsigned LinkLanes(uint32_t value) const;
    // A general register (0 to 33) as the last run left it, and the lanes
    // some word wrote (bit 0 lane 0, bit 1 lane 1); false past the file.
    bool Register(uint32_t reg, Pair* out, unsigned* lanes) const;
    // In the pixel stage's four-channel mode: whether a comparison word of
    // destination 64 (the pixel's kill) held in its first channel in lane 0,
    // so that the pixel is not written.
    bool Killed() const { return m_killed; }
    // Whether a logic word combined flag values of [1, 2) (the user clip
    // planes' loop marking the planes a vertex lies outside).
    bool PlaneFlags() const { return m_planeFlags; }
    // The distance of the vertex to the j-th enabled user clip plane, as
    // the plane loop compared it before marking (or not marking) the plane
    // in the clip code; false when the loop tested no such plane.
    bool PlaneDistance(uint32_t j, float* d) const {
        if (j >= 6 || ((m_planeDistances >> j) & 1) == 0) return false;
        *d = m_planeDistance[j];
        return true;
    }

    // Runs one program given by its words alone, as the board reads it
    // from its memory: no records, so its constants, inputs and outputs go
    // through the environment's register and operand-code callbacks and
    // Register().
    RunResult RunWords(const uint64_t* words, uint32_t count);
    // A general register filled before the words run, as the board's units
    // fill a program's input registers; both lanes count as written.
    bool Preload(uint32_t reg, const Pair& value);
    // A special register (flow register 32 + index, index 0 to 15) filled
    // before the words run, as the board loads a program's loop counts.
    bool PreloadSpecial(uint32_t index, uint32_t value);

private:
    friend struct Executor;
    Environment m_env;
    std::map<uint32_t, Pair> m_links;
    std::map<uint32_t, unsigned> m_linkLanes;
    Pair m_gen[34];
    bool m_written[34][2] = {};
    Pair m_const[64];
    bool m_constSet[64] = {};
    uint32_t m_flow[48] = {};
    // The special registers (32-47) a record or a preload filled: a word
    // that reads another one stops the run.
    bool m_specialSet[16] = {};
    bool m_pred[6] = {};
    bool m_killed = false;
    bool m_planeFlags = false;
    // The first operand of the last comparison into predicates (lane 0),
    // and the plane distances taken from it.
    bool m_compared = false;
    float m_comparedValue = 0.0f;
    float m_planeDistance[6] = {};
    uint32_t m_planeDistances = 0;
};

// One line per word of a program, with its records before the words.
std::string ListProgram(const HwProgram& program);

}  // namespace wordsim
