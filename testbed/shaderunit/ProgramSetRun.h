// A compiled shader's sub-programs (the program set of a store object) run
// on the word simulator over the shader's own registers: a constant map
// value names the shader's constant register (value >> 1) and its half, an
// input binding the input register and its half. The results are the
// stage's hardware outputs: output k is stored under the link values
// 0xFFC2 + 2k (components x, y) and 0xFFC3 + 2k (z, w); a component no word
// wrote reads 0.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "testbed/shaderunit/WordSimulator.h"

struct HwProgramSet;

namespace wordsim {

using Quad = std::array<float, 4>;
// The four components of a register; false when the caller has none.
using RegisterSource = std::function<bool(uint32_t reg, Quad* out)>;

struct SetRun {
    RunResult run;
    std::map<uint32_t, Quad> outputs;  // by hardware output index
};

SetRun RunProgramSet(const HwProgramSet& set, Stage stage, const RegisterSource& constants,
                     const RegisterSource& inputs);

// Every program of the set as a decoded listing, one header line each.
std::string ListProgramSet(const HwProgramSet& set);

}  // namespace wordsim
