// The simulated board's 3D path: the draw packets of the command stream
// (vertex ranges 0x23, vertex lists 0x22, index draws 0x26 and 0x27,
// rectangle vertex ranges 0x13, data blocks 0x24; bit 30 the per-draw fetch
// flag) and the state they draw with.
//
// The path reads only the registers the engine applied: the primitive
// classes (0x22 the rasterizer class in bits 0-3, 0xD7 the second class),
// the set-up mode (0xF0 bits 25-31) and word (0x6A), the vertex-side
// program state (0x23 the set-up stage's interpolator descriptors, written
// four at a time after a write of 0x28; 0x69 the program surface) and the
// draw bounds (0x18, 0x19). A draw it cannot carry out is never dropped
// silently: it answers Undrawn with the reason, which names the draw and
// what the board lacked to draw it, and the engine records it (or stops,
// when told to be strict).
//
// Header-only: the kernel-side test programs build the engine from source.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "testbed/render/PacketDecode.h"

namespace tb {

class Sim3dPath {
public:
    enum class Result { Drawn, Undrawn };

    // Register writes the engine applied, in order.
    void Observe(std::uint8_t reg, std::uint32_t) {
        if (reg == 0x28) streamWords_ = 0;
        if (reg == 0x23) ++streamWords_;
    }

    // One draw packet, its header and data words, read at board address `at`.
    Result Draw(const render::RegisterState& st, std::uint32_t header, const std::vector<std::uint32_t>& data,
                std::uint32_t at) {
        ++draws_;
        std::string what = Describe(header, data, at);
        what += ", primitive class " + std::to_string(st.Reg(0x22) & 15) + ", set-up mode " +
                std::to_string(st.Reg(0xF0) >> 25);
        // The vertices of a draw come from the vertex stage: its program
        // (in memory at register 0x69) computes them from the fetched
        // elements, and the interpolator descriptors (register 0x23) say
        // which of its outputs the pixel program's inputs take. A draw with
        // neither has no vertex the board could make; a data block carries
        // vertices inline, but no register the board read gives their
        // layout.
        const bool inline_ = ((header >> 24) & ~0x40u) == 0x24;
        if (streamWords_ == 0 && !st.Written(0x69)) {
            reason_ = what + (inline_ ? ": inline vertices of " + std::to_string(data.size()) +
                                            " dwords with no layout (no interpolator descriptors in register 0x23, "
                                            "no program surface in register 0x69)"
                                      : ": no vertex source (no interpolator descriptors in register 0x23, no program "
                                        "surface in register 0x69)");
        } else {
            reason_ = what + ": the board does not run vertex sub-programs yet";
        }
        return Result::Undrawn;
    }

    const std::string& Reason() const { return reason_; }
    std::uint64_t Draws() const { return draws_; }

    // "draw 23000001 {0, 3} at 0x13440000".
    static std::string Describe(std::uint32_t header, const std::vector<std::uint32_t>& data, std::uint32_t at) {
        char b[40];
        std::snprintf(b, sizeof b, "draw %08X {", header);
        std::string s = b;
        for (std::size_t i = 0; i < data.size() && i < 6; ++i) s += (i ? ", " : "") + std::to_string(data[i]);
        if (data.size() > 6) s += ", ...";
        std::snprintf(b, sizeof b, "} at 0x%08X", at);
        return s + b;
    }

private:
    std::uint32_t streamWords_ = 0;
    std::uint64_t draws_ = 0;
    std::string reason_;
};

}  // namespace tb
