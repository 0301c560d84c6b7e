// The model of the shader unit's pixel stage the GL-level board tests give
// the board, on the word simulator.
#pragma once

#include <cstdint>
#include <string>

#include "testbed/board/Sim3dPixelPass.h"
#include "testbed/shaderunit/WordDecoder.h"
#include "testbed/shaderunit/WordSimulator.h"

namespace wordunits {

// Every operand of the pixel stage holds four channels,
// two in each lane, where the word simulator holds one value a lane. It
// runs the words twice, once on the first channel of each lane and once on
// the second, which gives the stage's result for words that keep the
// channels of a lane apart (moves, adds and multiply-adds of whole lanes,
// as the fixed-function colour programs are). A constant register's two
// words are the two channels of a lane.
//
// The model gives no texture samples: registers the unit's sample set-up
// would fill before the first word are not modelled, so a program that
// reads a general register before a word of it writes one (in word order)
// is refused with the register named. Nor does it give the fragment's
// position (gl_FragCoord): a program that reads it is refused.
inline bool RunPixelWords(tb::Sim3dPixelRun& run) {
    {
        bool written[34] = {};
        const auto reg = [](std::uint32_t code) {
            return code >= 45 && code <= 59 && (code & 1) != 0 ? code - 28 : code;
        };
        for (std::size_t i = 0; i < run.words->size(); ++i) {
            const wordsim::DecodedWord d = wordsim::Decode((*run.words)[i]);
            for (const std::uint32_t src : {d.regA, d.regB, d.regC}) {
                if (src == 122) {
                    run.error = "word " + std::to_string(i) +
                                " reads the fragment's position (operand 122), which the board does not give the model";
                    return false;
                }
                const std::uint32_t r = reg(src);
                if ((r < 32 || r == 33) && !written[r]) {
                    run.error = "word " + std::to_string(i) + " reads register " + std::to_string(r) +
                                " before any word writes it: the texture samples the unit fetches before the words "
                                "run are not modelled";
                    return false;
                }
            }
            const std::uint32_t dest = reg(d.dest);
            if (d.writeSlots != 0 && (dest < 32 || dest == 33)) written[dest] = true;
        }
    }
    for (unsigned c = 0; c < 2; ++c) {
        wordsim::Environment env;
        env.stage = wordsim::Stage::Pixel;
        env.inputCode = [&run, c](uint32_t code, wordsim::Pair* out) {
            std::uint32_t ch[4];
            if (!run.input(code, ch)) return false;
            out->v[0] = ch[c], out->v[1] = ch[2 + c];
            return true;
        };
        // A constant register holds one half of a constant (its first and
        // second channels, one 32-bit word each): the pixel stage reads the
        // pair as the two channels of a lane, in each lane.
        env.constantRegister = [&run, c](uint32_t reg, wordsim::Pair* out) {
            std::uint32_t words[2];
            if (!run.constant(reg, words)) return false;
            out->v[0] = out->v[1] = words[c];
            return true;
        };
        wordsim::WordMachine m(env);
        const wordsim::RunResult r = m.RunWords(run.words->data(), static_cast<uint32_t>(run.words->size()));
        if (!r.ok) {
            run.error = r.error;
            return false;
        }
        for (unsigned k = 0; k < tb::Sim3dPixelRun::kRegisters; ++k) {
            wordsim::Pair p;
            unsigned lanes = 0;
            m.Register(k, &p, &lanes);
            run.reg[k][c] = p.v[0], run.reg[k][2 + c] = p.v[1];
            run.written[k] = c == 0 ? lanes : run.written[k] & lanes;
        }
    }
    return true;
}

}  // namespace wordunits
