/*
 * Hands a set's sub-programs to one machine in a single run, answers its constant and input
 * requests by register half, then gathers the stored link values into outputs.
 */
#include "testbed/shaderunit/ProgramSetRun.h"

#include <vector>

#include "shader/hw/HwProgramSet.h"

namespace wordsim {

namespace {

constexpr uint32_t kFirstOutput = 0xFFC2, kOutputs = 16;

// The half of a register a map value or binding names.
bool Half(const RegisterSource& source, uint32_t value, Pair* out) {
    Quad q{};
    if (!source || !source(value >> 1, &q)) return false;
    // Value 5 is the upper half of register 2: q[2] and q[3], copied as bits.
    out->v[0] = AsBits(q[2 * (value & 1)]);
    out->v[1] = AsBits(q[2 * (value & 1) + 1]);
    return true;
}

}  // namespace

SetRun RunProgramSet(const HwProgramSet& set, Stage stage, const RegisterSource& constants,
                     const RegisterSource& inputs) {
    Environment env;
    env.stage = stage;
    env.constant = [&](uint32_t value, Pair* out) { return Half(constants, value, out); };
    env.input = [&](uint32_t value, Pair* out) { return Half(inputs, value, out); };
    std::vector<const HwProgram*> list;
    for (uint32_t i = 0; i < set.m_usCount; ++i) list.push_back(&set.m_pPrograms[i]);
    WordMachine machine(env);
    SetRun r;
    r.run = machine.Run(list.data(), static_cast<uint32_t>(list.size()));
    // A failed run leaves outputs empty, so callers check run.ok first.
    if (!r.run.ok) return r;
    for (uint32_t k = 0; k < kOutputs; ++k) {
        Quad q{};
        bool any = false;
        for (uint32_t h = 0; h < 2; ++h) {
            Pair p;
            if (!machine.Link(kFirstOutput + 2 * k + h, &p)) continue;
            any = true;
            // One bit per lane: for k = 1, h = 1, a mask of 2 zeroes q[2] and fills q[3] from link
            // value 0xFFC5.
            const unsigned lanes = machine.LinkLanes(kFirstOutput + 2 * k + h);
            for (uint32_t lane = 0; lane < 2; ++lane)
                q[2 * h + lane] = (lanes >> lane & 1) != 0 ? AsFloat(p.v[lane]) : 0.0f;
        }
        // With neither half stored, the output gets no entry rather than four zeros.
        if (any) r.outputs[k] = q;
    }
    return r;
}

std::string ListProgramSet(const HwProgramSet& set) {
    std::string s;
    for (uint32_t i = 0; i < set.m_usCount; ++i)
        s += "sub-program " + std::to_string(i) + ":\n" + ListProgram(set.m_pPrograms[i]);
    return s;
}

}  // namespace wordsim
