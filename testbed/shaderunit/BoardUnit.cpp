#include "testbed/shaderunit/BoardUnit.h"

#include <functional>
#include <string>
#include <vector>

#include "testbed/shaderunit/WordDecoder.h"
#include "testbed/shaderunit/WordSimulator.h"

namespace wordsim {

namespace {

// The loop counts the unit's constant window loaded: special register u
// holds an integer constant's packed word (bytes x, y, z, x), and the
// loop counter counts its x byte. A special register nothing loaded stays
// unset: a word that reads it stops the run.
template <class Run>
void PreloadSpecials(const Run& run, WordMachine* m) {
    if (!run.special) return;
    for (std::uint32_t u = 0; u < 16; ++u)
        if (std::uint32_t v = 0; run.special(u, &v)) m->PreloadSpecial(u, v & 0xFF);
}

}  // namespace

tb::Sim3dShaderUnit BoardUnit() {
    return [](tb::Sim3dRun& run) {
        if (run.words == nullptr) {
            run.error = "no words";
            return false;
        }
        Environment env;
        env.stage = run.vertex ? Stage::Vertex : Stage::Pixel;
        env.inputCode = [&run](uint32_t code, Pair* out) { return run.input && run.input(code, out->v); };
        env.constantRegister = [&run](uint32_t reg, Pair* out) { return run.constant && run.constant(reg, out->v); };
        // One element has no quad: a derivative stops the run.
        env.derivative = [](uint32_t, uint32_t, uint32_t*) { return false; };
        WordMachine m(env);
        PreloadSpecials(run, &m);
        for (uint32_t k = 0; k < tb::Sim3dRun::kRegisters; ++k)
            if (run.preloaded[k] && !m.Preload(k, Pair{{run.preload[k][0], run.preload[k][1]}})) {
                run.error = "register " + std::to_string(k) + " cannot be filled";
                return false;
            }
        const RunResult r = m.RunWords(run.words->data(), static_cast<uint32_t>(run.words->size()));
        if (!r.ok) {
            run.error = r.error;
            return false;
        }
        for (uint32_t k = 0; k < tb::Sim3dRun::kRegisters; ++k) {
            Pair p;
            unsigned lanes = 0;
            if (!m.Register(k, &p, &lanes)) continue;
            run.reg[k][0] = p.v[0];
            run.reg[k][1] = p.v[1];
            run.written[k] = lanes;
        }
        run.planeFlags = m.PlaneFlags();
        run.planeDistances = 0;
        for (uint32_t j = 0; j < 6; ++j)
            if (m.PlaneDistance(j, &run.planeDistance[j])) run.planeDistances |= 1u << j;
        return true;
    };
}

namespace {

// The general registers a word reads before any earlier word writes them,
// in the order the words lie: the first such read, or none.
bool ReadsBeforeWritten(const std::vector<std::uint64_t>& words, std::uint64_t preloaded, std::string* error) {
    bool written[34] = {};
    for (std::uint32_t r = 0; r < 34; ++r) written[r] = ((preloaded >> r) & 1) != 0;
    const auto reg = [](std::uint32_t code) { return code >= 45 && code <= 59 && (code & 1) != 0 ? code - 28 : code; };
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Flow words (loop counts, branches, nesting slots) move flow
        // registers: they read no general register.
        if (IsFlowClass(Fields(words[i]).cls)) continue;
        const DecodedWord d = Decode(words[i]);
        for (const std::uint32_t src : {d.regA, d.regB, d.regC}) {
            const std::uint32_t r = reg(src);
            if ((r < 32 || r == 33) && !written[r]) {
                *error = "word " + std::to_string(i) + " reads register " + std::to_string(r) +
                         " before any word writes it, and no texture unit fills it";
                return true;
            }
        }
        const std::uint32_t dest = reg(d.dest);
        if (d.writeSlots != 0 && (dest < 32 || dest == 33)) written[dest] = true;
    }
    return false;
}

// One fragment's run in the four-channel mode: the words once for each
// lane. derivative(lane, secondary, source, out) answers the lane's
// derivatives; unset, a derivative stops the run.
using LaneDerivative = std::function<bool(unsigned lane, uint32_t secondary, uint32_t source, uint32_t* out)>;

bool RunLanes(tb::Sim3dPixelRun& run, const LaneDerivative& derivative) {
    for (unsigned lane = 0; lane < 2; ++lane) {
        Environment env;
        env.stage = Stage::Pixel;
        env.pixelLane = static_cast<int>(lane);
        // The facing operand, in both lanes: the rasteriser's own
        // winding, whatever the front-face state says: +1.0 on a
        // triangle clockwise in the window, -1.0 on a counter-clockwise
        // one and on points and lines (the set-up's front). The driver
        // makes GL's facing of it: under GL_CCW it exchanges the two
        // colours of two-sided lighting and negates the operand for
        // gl_FrontFacing.
        if (run.front) env.face = Pair{{0xBF800000u, 0xBF800000u}};
        // The fragment's position, a pair of two halves (its pixel centre's
        // x and y) as the facing operand is one, in both lanes.
        env.position = Pair{{run.position[0], run.position[1]}};
        // The conversion offsets of the raster operations (special inputs
        // 125 and 126): rounding to the nearest byte, no dither; none for
        // a target of halves or floats.
        env.hasConversionOffsets = run.conversionOffsets;
        env.conversionOffset[0] = env.conversionOffset[1] = Pair{{AsBits(1056.0f), AsBits(1056.0f)}};
        // Input j's value, one half to a code as the program numbers
        // them (its input 2j + h is half h of input j): codes 64 + 8j
        // and 68 + 8j hold its x and y, codes 66 + 8j and 69 + 8j its z
        // and w, each in both lanes, so that a word of either lane reads
        // the half the program means, also where it makes one half of
        // its result from the other.
        env.inputCode = [&run](uint32_t code, Pair* out) {
            std::uint32_t ch[4];
            if (!run.input || !run.input(code, ch)) return false;
            const unsigned c = (code - 64) & 7;
            const unsigned half = c == 2 || c == 5 ? 1 : 0;
            out->v[0] = ch[2 * half], out->v[1] = ch[2 * half + 1];
            return true;
        };
        // A constant register holds two words, the same in both lanes.
        env.constantRegister = [&run](uint32_t reg, Pair* out) { return run.constant && run.constant(reg, out->v); };
        if (derivative)
            env.derivative = [&derivative, lane](uint32_t secondary, uint32_t source, uint32_t* out) {
                return derivative(lane, secondary, source, out);
            };
        else
            env.derivative = [](uint32_t, uint32_t, uint32_t*) { return false; };
        WordMachine m(env);
        PreloadSpecials(run, &m);
        // A texture unit's sample as an input's value, one half to a
        // register as the program numbers them: register 4u its x and y,
        // register 4u + 2 its z and w, each in both lanes, so that a word
        // of either lane reads the half the program means, also where it
        // makes one half of its result from the other (.abgr, .zwxy).
        for (std::uint32_t k = 0; k < tb::Sim3dPixelRun::kRegisters; ++k) {
            if (!run.preloaded[k]) continue;
            // A link unit's register: each lane as the earlier pass left it.
            const unsigned half = run.laned[k] ? lane : (k & 3) == 2 ? 1 : 0;
            if (!m.Preload(k, Pair{{run.preload[k][2 * half], run.preload[k][2 * half + 1]}})) {
                run.error = "register " + std::to_string(k) + " cannot be filled";
                return false;
            }
        }
        if (run.hasDestination) {
            // The target's pixel, as the program's extra inputs: register
            // 24 its red and green, register 26 its blue and alpha, each
            // in both lanes.
            m.Preload(24, Pair{{run.destination[0], run.destination[1]}});
            m.Preload(26, Pair{{run.destination[2], run.destination[3]}});
        }
        const RunResult r = m.RunWords(run.words->data(), static_cast<uint32_t>(run.words->size()));
        if (!r.ok) {
            run.error = r.error;
            return false;
        }
        for (unsigned k = 0; k < tb::Sim3dPixelRun::kRegisters; ++k) {
            Pair p;
            unsigned channels = 0;
            m.Register(k, &p, &channels);
            run.reg[k][2 * lane] = p.v[0], run.reg[k][2 * lane + 1] = p.v[1];
            // A lane counts as written when both its channels were.
            run.written[k] = (lane == 0 ? 0u : run.written[k]) | (channels == 3 ? 1u << lane : 0u);
            run.channelsWritten[k] = (lane == 0 ? 0u : run.channelsWritten[k]) | channels << (2 * lane);
        }
        if (lane == 0) run.killed = m.Killed();
    }
    return true;
}

// The derivatives' sources of a quad's four fragments, per lane, in the
// order each fragment's run took them: those of the round before and of
// this one.
struct QuadSources {
    std::vector<uint32_t> before[4][2], now[4][2];

    // Fragment k's next derivative of its source own in a lane: the
    // difference to its neighbour's source of the same derivative in the
    // round before (its own, a difference of 0, when the neighbour took
    // none): across x the right fragment's minus the left's, across y the
    // upper one's minus the lower one's.
    uint32_t Take(unsigned k, unsigned lane, bool acrossX, uint32_t own) {
        const size_t i = now[k][lane].size();
        now[k][lane].push_back(own);
        const unsigned bit = acrossX ? 1 : 2;
        const std::vector<uint32_t>& other = before[k ^ bit][lane];
        const float mine = AsFloat(own), theirs = i < other.size() ? AsFloat(other[i]) : mine;
        return AsBits((k & bit) != 0 ? mine - theirs : theirs - mine);
    }
    // Whether this round took the sources of the round before, bit for
    // bit; then starts the next round.
    bool Settle() {
        bool same = true;
        for (unsigned k = 0; k < 4; ++k)
            for (unsigned lane = 0; lane < 2; ++lane) {
                same = same && now[k][lane] == before[k][lane];
                before[k][lane].swap(now[k][lane]);
                now[k][lane].clear();
            }
        return same;
    }
};

// A program that takes derivatives runs on the fragment's whole quad, in
// rounds: each derivative takes its neighbour's source of the same
// derivative from the round before, until every source is the one of the
// round before (one more round for each level of derivatives taken of
// derivatives). Sound where the derivatives lie in uniform control flow,
// the only place where they are defined.
bool RunQuad(tb::Sim3dPixelRun& run) {
    constexpr int kRounds = 8;
    const unsigned own = run.corner & 3;
    if (!run.quad) {
        run.error = "the program takes derivatives (secondary operations 136 and 137) and the pass gives no quad";
        return false;
    }
    tb::Sim3dPixelRun neighbours[4];
    tb::Sim3dPixelRun* quad[4];
    for (unsigned k = 0; k < 4; ++k) {
        quad[k] = k == own ? &run : &neighbours[k];
        if (k == own) continue;
        if (!run.quad(k, &neighbours[k])) {
            run.error = "the quad's fragment " + std::to_string(k) + " has no inputs: " + neighbours[k].error;
            return false;
        }
        neighbours[k].words = run.words;
    }
    QuadSources sources;
    unsigned corner = 0;
    const LaneDerivative derivative = [&](unsigned lane, uint32_t secondary, uint32_t source, uint32_t* out) {
        *out = sources.Take(corner, lane, secondary == 136, source);
        return true;
    };
    for (int r = 0; r < kRounds; ++r) {
        for (corner = 0; corner < 4; ++corner)
            if (!RunLanes(*quad[corner], derivative)) {
                if (corner != own)
                    run.error = "the quad's fragment " + std::to_string(corner) + ": " + quad[corner]->error;
                return false;
            }
        if (sources.Settle()) return true;
    }
    run.error = "the quad's derivatives do not settle";
    return false;
}

}  // namespace

tb::Sim3dPixelUnit BoardPixelUnit() {
    // A pass runs one program for every fragment: its words are checked
    // once, the check kept with a copy of the words it was made on, and
    // so is whether a run of them took a derivative.
    return [checked = std::vector<std::uint64_t>{}, checkedPreload = std::uint64_t{0}, refusal = std::string{},
            derivatives = false](tb::Sim3dPixelRun& run) mutable {
        if (run.words == nullptr) {
            run.error = "no words";
            return false;
        }
        // Registers filled before the words run: the texture units' samples
        // and, for a program that blends, the destination colour.
        std::uint64_t preloaded = run.hasDestination ? (std::uint64_t{1} << 24) | (std::uint64_t{1} << 26) : 0;
        for (std::uint32_t r = 0; r < tb::Sim3dPixelRun::kRegisters; ++r)
            preloaded |= std::uint64_t{run.preloaded[r]} << r;
        if (*run.words != checked || preloaded != checkedPreload) {
            checked = *run.words;
            checkedPreload = preloaded;
            refusal.clear();
            derivatives = false;
            ReadsBeforeWritten(checked, preloaded, &refusal);
        }
        if (!refusal.empty()) {
            run.error = refusal;
            return false;
        }
        if (derivatives) return RunQuad(run);
        // The fragment alone, until a run takes a derivative: that run and
        // every later one of these words take the quad.
        bool took = false;
        const LaneDerivative probe = [&took](unsigned, uint32_t, uint32_t, uint32_t* out) {
            took = true;
            *out = 0;
            return true;
        };
        const bool ok = RunLanes(run, probe);
        if (!took) return ok;
        derivatives = true;
        run.error.clear();
        return RunQuad(run);
    };
}

}  // namespace wordsim
