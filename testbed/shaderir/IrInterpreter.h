// Runs a 3.0-level program of the shader intermediate form for one vertex
// or pixel, written from the published semantics of the shader assembly
// instructions: register files of four floats, source modifiers (negate,
// bias, sign-scale, complement, times two, absolute value), swizzles, write
// masks, saturation and result shifts. Textures are 1x1: a sample answers
// the texel of the sampler whatever its coordinate.
#pragma once

#include <array>
#include <map>

#include "shader/ir/ShaderIr.h"

namespace irrun {

using Vec = std::array<float, 4>;

struct Machine {
    // Inputs v0-v15; constants by number (internal ones included); the texel
    // of each sampler.
    std::array<Vec, 16> inputs{};
    std::map<MUINT32, Vec> constants;
    std::array<Vec, 16> texels{};
    // Results.
    std::array<Vec, 4> colourOut{};
    std::array<Vec, 16> outputs{};
    float depthOut = 0;
    bool killed = false;

    // Runs the program; false for an instruction it does not know.
    bool Run(const ShaderIrProgram& roProgram);

private:
    std::array<Vec, 32> m_temps{};
    Vec Read(const ShaderIrOperand& o) const;
    void Write(const ShaderIrOperand& d, const Vec& v);
    Vec& Register(MUINT32 uiType, MUINT32 uiNumber, bool* pbOk);
};

}  // namespace irrun
