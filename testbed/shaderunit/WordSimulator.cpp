#include "testbed/shaderunit/WordSimulator.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "shader/hw/HwProgram.h"
#include "testbed/shaderunit/ShaderUnit.h"
#include "testbed/shaderunit/WordDecoder.h"

namespace wordsim {

float AsFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

uint32_t AsBits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

namespace {

// Operand code 127 names no operand; a field holding it reads the fixed
// pair (0, 1), the value the code generator's miscellaneous input 6 stands
// for (its flow patterns compare against lane 0 for "not zero").
constexpr Pair kFixedPair{{0x00000000, 0x3F800000}};

// Hardware comparison codes: 0 greater, 1 less or equal, 2 greater or
// equal, 3 less, 4 equal, 5 not equal.
bool Compare(uint32_t code, float a, float b, bool* known) {
    *known = true;
    switch (code) {
    case 0: return a > b;
    case 1: return a <= b;
    case 2: return a >= b;
    case 3: return a < b;
    case 4: return a == b;
    case 5: return a != b;
    default: *known = false; return false;
    }
}

// The result modifier of selector bits 5-7: scales 2, 4, 8, saturation,
// divisions by 8, 4, 2.
float ResultModifier(uint32_t code, float v) {
    switch (code & 7) {
    case 1: return v * 2.0f;
    case 2: return v * 4.0f;
    case 3: return v * 8.0f;
    case 4: return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;  // NaN saturates to 0
    case 5: return v / 8.0f;
    case 6: return v / 4.0f;
    case 7: return v / 2.0f;
    default: return v;
    }
}

float Sign(float x) { return x > 0.0f ? 1.0f : x < 0.0f ? -1.0f : x; }

// A flow register holds a count as a plain integer; the flow state of
// conditions is a nesting depth held as a float (0: the element runs).
constexpr uint32_t kSlotRegister = 31;

}  // namespace

bool WordMachine::Link(uint32_t value, Pair* out) const {
    const auto it = m_links.find(value);
    if (it == m_links.end()) return false;
    *out = it->second;
    return true;
}

unsigned WordMachine::LinkLanes(uint32_t value) const {
    const auto it = m_linkLanes.find(value);
    return it == m_linkLanes.end() ? 0 : it->second;
}

bool WordMachine::Register(uint32_t reg, Pair* out, unsigned* lanes) const {
    if (reg >= 34) return false;
    *out = m_gen[reg];
    *lanes = (m_written[reg][0] ? 1u : 0u) | (m_written[reg][1] ? 2u : 0u);
    return true;
}

// One run of the program list.
struct Executor {
    Executor(WordMachine& machine, const Environment& environment) : m(machine), env(environment) {}
    WordMachine& m;
    const Environment& env;
    uint32_t program = 0;
    uint32_t address = 0;
    std::string error;
    uint64_t words = 0;
    Pair in[128];
    bool inSet[128] = {};
    // The register the latest loop step counted.
    uint32_t stepped = 0xFFFFFFFF;
    // The latest flow state written (the depth p5 follows).
    float flowDepth = 0.0f;
    // The slot whose operands are being read.
    unsigned slotNow = 0;

    bool Fail(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        if (!error.empty()) return false;
        char buf[256];
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        char where[64];
        std::snprintf(where, sizeof where, "program %u word %u: ", program, address);
        error = std::string(where) + buf;
        return false;
    }

    // A read of flow register r: a special register (32-47) must have been
    // loaded (by a special-register record, or by the board before the
    // words run); the others are the words' own.
    bool Special(uint32_t r) {
        if (r >= 48) return Fail("a word reads flow register %u, past the flow file", r);
        if (r < 32 || m.m_specialSet[r - 32]) return true;
        return Fail("a word reads special register %u (a loop count), which nothing loaded", r);
    }

    // ---- program records

    bool LoadProgram(const HwProgram& p);
    bool StoreOutputs(const HwProgram& p);
    bool RunWords(const HwProgram& p);

    // ---- operand fields

    // The odd output registers 17 to 31 are also named by their alias codes
    // 45 to 59 (register + 28).
    static uint32_t Unaliased(uint32_t code) { return code >= 45 && code <= 59 && (code & 1) != 0 ? code - 28 : code; }
    // The general registers: 0 to 33, by their own codes in every field.
    static constexpr uint32_t kRegisters = 34;

    // A general field: registers 0-33 (the odd ones from 17 to 31 also by
    // their aliases), the input file 64-120, the special inputs 121-126, the
    // fixed pair 127.
    bool General(uint32_t code, unsigned lane, uint32_t* out) {
        code = Unaliased(code);
        if (code < kRegisters) {
            *out = m.m_gen[code].v[lane];
            return true;
        }
        if (code == kNoOperand) {
            *out = kFixedPair.v[lane];
            return true;
        }
        if (code == 121) {  // the base of the input set-ups: the element is at (0, 0)
            *out = 0;
            return true;
        }
        if (code == 122) {
            *out = env.position.v[lane];
            return true;
        }
        if (code == 123) {
            *out = env.face.v[lane];
            return true;
        }
        if (code == 125 || code == 126) {
            if (!env.hasConversionOffsets)
                return Fail(
                    "general field names operand code %u, a conversion offset to a fixed-point target's "
                    "bytes, which this run has none of",
                    code);
            *out = env.conversionOffset[code - 125].v[lane];
            return true;
        }
        if (code >= 64 && code < 121 && inSet[code]) {
            *out = in[code].v[lane];
            return true;
        }
        if (code >= 64 && code < 121 && env.inputCode) {
            if (!env.inputCode(code, &in[code]))
                return Fail("general field names input operand code %u, which no fetched element holds", code);
            inSet[code] = true;
            *out = in[code].v[lane];
            return true;
        }
        return Fail("general field names operand code %u, which no register or bound input holds", code);
    }
    // A constant field: constant registers 0-63, flow registers from 64.
    bool Constant(uint32_t code, unsigned lane, uint32_t* out) {
        if (code == kNoOperand) {
            *out = kFixedPair.v[lane];
            return true;
        }
        if (code >= 64) {
            if (!Special(code - 64)) return false;
            *out = m.m_flow[code - 64];
            return true;
        }
        if (!m.m_constSet[code] && env.constantRegister) {
            if (!env.constantRegister(code, &m.m_const[code]))
                return Fail("constant register %u was never loaded", code);
            m.m_constSet[code] = true;
        }
        if (!m.m_constSet[code]) return Fail("constant register %u is not in the program's constant map", code);
        *out = m.m_const[code].v[lane];
        return true;
    }

    bool RunAlu(uint64_t word);
    bool RunFlow(uint64_t word, const HwProgram& p, uint32_t* next);
};

namespace {

// The operation a slot runs and its fields, as the word gives them.
struct Slot {
    unsigned s;
    uint32_t op;
    uint32_t a, b, c, d, e;  // the slot's bits of pairs 40, 38, 58, 42, 36
    uint32_t f;              // the slot's bit of pair 44
};

}  // namespace

bool Executor::RunAlu(uint64_t word) {
    const DecodedWord d = Decode(word);
    const WordFields& w = d.f;
    // The four-channel pixel mode: through an output register's alias code
    // slot s of the word's row stands for lane s, both channels of the lane
    // written under that slot's condition (a one-slot word writes one lane);
    // any other word runs in both lanes as its slot code says, each slot
    // under its own condition. The predicates are the element's, as in the
    // two-lane form: each lane's run writes and tests the same ones.
    // A word of one code space whose operation is 0 writes nothing, in
    // whichever slots its code chooses.
    if (env.pixelLane >= 0 && !d.dual && d.opA == 0) return true;
    SlotRow row = SlotTable(d.block, w.slotCode);
    if (env.pixelLane >= 0 && w.dest >= 45 && w.dest <= 59 && (w.dest & 1) != 0 && d.dest != kNoOperand) {
        const SlotCondition lane = row.slot[env.pixelLane];
        if (!lane.runs) return true;  // the other lane's word
        row.slot[0] = row.slot[1] = lane;
    }
    bool runs[2];
    for (unsigned s = 0; s < 2; ++s) {
        const SlotCondition& c = row.slot[s];
        runs[s] = c.runs;
        for (unsigned n = 0; n < 6 && runs[s]; ++n) {
            if (((c.need >> n) & 1) != 0 && !m.m_pred[n]) runs[s] = false;
            if (((c.needNot >> n) & 1) != 0 && m.m_pred[n]) runs[s] = false;
        }
    }
    const bool oddClass = (w.cls & 1) != 0;
    // The three operand roles of a slot: the first (the register of bits
    // 29-35 when pair 58 says so, else the constant of bits 46-52, or of
    // bits 15-21 in a dual word), the second (bits 22-28) and the third
    // (bits 15-21: a register in the register form when pair 42 says so,
    // else the constant there or in bits 46-52; in the dual words of the
    // constant form, whose bits 15-21 hold a constant, pair 42 makes it the
    // register of bits 29-35 instead).
    const auto first = [&](const Slot& sl, uint32_t lane, uint32_t* v) {
        if (sl.c != 0) return General(w.srcC, lane, v);
        if (d.dual) return oddClass ? Constant(w.srcA, lane, v) : (*v = kFixedPair.v[lane], true);
        return Constant(w.srcE, lane, v);
    };
    const auto second = [&](uint32_t lane, uint32_t* v) { return General(w.srcB, lane, v); };
    const auto third = [&](const Slot& sl, uint32_t lane, uint32_t* v) {
        if (d.registerForm) {
            if (sl.d != 0) return General(w.srcA, lane, v);
            return d.dual ? (*v = kFixedPair.v[lane], true) : Constant(w.srcE, lane, v);
        }
        if (d.dual && sl.d != 0) return General(w.srcC, lane, v);
        return Constant(w.srcA, lane, v);
    };
    const auto F = [](uint32_t bits) { return AsFloat(bits); };
    uint32_t result[2] = {0, 0};
    bool writes[2] = {false, false};
    // Flow-state operations write the flow state and the predicates that
    // follow it.
    bool flowWrite = false, jumped[2] = {false, false}, counterWrite = false;
    // Predicates written by a compare into predicates.
    bool predWrite[6] = {}, predValue[6] = {};
    for (unsigned s = 0; s < 2; ++s) {
        Slot sl{s,
                s == 0 ? d.opA : d.opB,
                SlotBit(w.pair40, s),
                SlotBit(w.pair38, s),
                SlotBit(w.pair58, s),
                SlotBit(w.pair42, s),
                SlotBit(w.pair36, s),
                SlotBit(w.pair44, s)};
        // The plane loop's mark of user clip plane j (a logic word whose
        // constant is the plane's flag 1 + 2^(j - 8), in the clip code's
        // first lane) follows the comparison of the vertex's distance to
        // that plane: the unit hands that distance to the clipper, whether
        // or not the vertex lies outside and the mark is made.
        if (s == 0 && env.pixelLane < 0 && !d.dual && sl.op == 22 && sl.c == 0 && m.m_compared && w.srcE < 64 &&
            w.srcE != kNoOperand) {
            bool loaded = m.m_constSet[w.srcE];
            if (!loaded && env.constantRegister && env.constantRegister(w.srcE, &m.m_const[w.srcE]))
                loaded = m.m_constSet[w.srcE] = true;
            const uint32_t flag = loaded ? m.m_const[w.srcE].v[sl.a] : 0u;
            const uint32_t fraction = flag & 0x7FFFFF;
            if ((flag & 0xFF800000u) == 0x3F800000u && fraction != 0 && (fraction & (fraction - 1)) == 0) {
                const unsigned bit = static_cast<unsigned>(__builtin_ctz(fraction));
                if (bit >= 15 && bit < 21) {
                    m.m_planeDistance[bit - 15] = m.m_comparedValue;
                    m.m_planeDistances |= 1u << (bit - 15);
                }
            }
        }
        if (!runs[s]) continue;
        slotNow = s;
        uint32_t x = 0, y = 0, z = 0;
        float r = 0.0f;
        bool modifier = true;  // selector bits 5-7 are a result modifier
        if (d.dual && d.opA == 0) {
            // The second code space: one operation for both slots.
            const uint32_t sec =
                128 + w.srcE % 32 + (w.srcE % 32 == 2 || w.srcE % 32 == 3 ? 256 * SlotBit(w.pair58, 1) : 0);
            const bool unit9 = oddClass;
            if (sec == 133) {  // set on comparison: 1.0 or 0.0
                if (!(unit9 && sl.c == 0 ? Constant(w.srcA, sl.a, &x) : General(w.srcC, sl.a, &x)) || !second(sl.b, &y))
                    return false;
                bool known;
                const bool t = Compare(w.modeBits, F(x), F(y), &known);
                if (!known) return Fail("set on comparison with comparison code %u", w.modeBits);
                result[s] = AsBits(t ? 1.0f : 0.0f);
                writes[s] = true;
                continue;
            }
            if (sec == 135 && !unit9) {
                // The clip test: the code word (bits 15-21, a value in
                // [1, 2) whose fraction bits are the code) gains the bits of
                // two tests of the value (bits 22-28) against the bound
                // (bits 29-35): mode 0 the x planes (bit 0 value > bound,
                // bit 1 -bound > value), 1 the y planes (bits 3 and 4),
                // 2 the z planes (bits 6 and 7), 3 the z planes with the
                // near plane at 0 (bit 7: 0 > value). Unordered values set
                // no bit.
                if (!first(sl, sl.a, &x) || !second(sl.b, &y) || !third(sl, sl.e, &z)) return false;
                if (w.modeBits > 3) return Fail("clip test with mode %u", w.modeBits);
                if ((z & 0xFF800000u) != 0x3F800000u)
                    return Fail("clip test on code word %08x, which is not in [1, 2)", z);
                const float v = F(y), bound = F(x);
                const unsigned base = w.modeBits == 3 ? 6 : 3 * w.modeBits;
                const bool above = v > bound, below = w.modeBits == 3 ? 0.0f > v : -bound > v;
                result[s] = z | (above ? 1u << base : 0u) | (below ? 2u << base : 0u);
                writes[s] = true;
                continue;
            }
            if (sec == 136 || sec == 137) {
                // The derivatives of the source in the first role (its lanes
                // in pair 40): across the quad, or 0 for one element.
                float diff = 0.0f;
                if (env.derivative) {
                    uint32_t bits = 0;
                    if (!first(sl, sl.a, &x)) return false;
                    if (!env.derivative(sec, x, &bits))
                        return Fail("derivative %u: no neighbour of the quad holds its source", sec);
                    diff = F(bits);
                }
                result[s] = AsBits(ResultModifier(w.modeBits, diff));
                writes[s] = true;
                continue;
            }
            if (sec == 129 || sec == 130 || sec == 131 || sec == 386 || sec == 387) {
                // The flow state: unit 8 reads it from bits 15-21 and the
                // compared value from bits 29-35; unit 9 the other way
                // round, the compared value a constant.
                uint32_t fs = 0, av = 0, bv = 0;
                const unsigned la = SlotBit(w.pair40, 0), lb = SlotBit(w.pair38, 0);
                if (sec == 129 || sec == 130 || sec == 386) {
                    if (!General(w.srcA, 0, &fs)) return false;
                } else if (unit9) {
                    if (!General(w.srcC, 0, &fs) || !Constant(w.srcA, la, &av) || !second(lb, &bv)) return false;
                } else {
                    if (!General(w.srcA, 0, &fs) || !General(w.srcC, la, &av) || !second(lb, &bv)) return false;
                }
                const float depth = F(fs);
                if (!(depth >= 0.0f && depth == std::floor(depth)))
                    return Fail("flow state %g is not a nesting depth", static_cast<double>(depth));
                const bool active = depth == 0.0f;
                float next = depth;
                if (sec == 129) {
                    next = depth > 0.0f ? depth - 1.0f : 0.0f;
                } else if (sec == 130 || sec == 386) {
                    const uint32_t k = w.modeBits;
                    if (k > 5) return Fail("predicate test of predicate %u", k);
                    const bool p = m.m_pred[k] != (SlotBit(w.pair44, 0) != 0);
                    if (sec == 130)
                        next = active ? (p ? 0.0f : 1.0f) : depth + 1.0f;
                    else if (active && p)
                        next = 1.0f, jumped[s] = true;
                } else if (sec == 387 && SlotBit(w.pair44, 0) == 0) {
                    // The jump: the element leaves the current block.
                    if (active) next = 1.0f, jumped[s] = true;
                } else if (w.modeBits == 6) {
                    // The alternative: the saved state (bits 29-35) says
                    // whether the element ran around the conditional.
                    const float saved = depth, current = F(bv);
                    next = saved == 0.0f ? (current == 0.0f ? 1.0f : 0.0f) : current;
                } else {
                    bool known;
                    bool t = Compare(w.modeBits, F(av), F(bv), &known);
                    if (!known) return Fail("flow test with comparison code %u", w.modeBits);
                    if (sec == 131)
                        next = active ? (t ? 0.0f : 1.0f) : depth + 1.0f;
                    else if (active && t)
                        next = 1.0f, jumped[s] = true;  // conditional jump
                }
                result[s] = AsBits(next);
                writes[s] = true;
                flowWrite = true;
                continue;
            }
            return Fail("secondary operation %u on a dual word of class %u", sec, w.cls);
        }
        // Dual words of classes 9 and 13 running 20 in both slots split a
        // value for the exponential (slot 1 bit of pair 44 set) and the
        // logarithm: lane 0 carries the named function of the value, lane 1
        // the factor (1) or term (0) the polynomial steps pass on.
        if (d.dual && oddClass && d.opA == 20 && d.opB == 20) {
            const uint32_t l = SlotBit(w.pair36, 0);
            if (!(w.srcC != kNoOperand ? General(w.srcC, w.pair58 != 0 ? l : 0, &x) : Constant(w.srcA, l, &x)))
                return false;
            const bool exp = SlotBit(w.pair44, 1) != 0;
            if (s == 0)
                r = exp ? std::exp2(F(x)) : std::log2(F(x));
            else
                r = exp ? 1.0f : 0.0f;
            result[s] = AsBits(r);
            writes[s] = true;
            continue;
        }
        const uint32_t op = sl.op;
        bool known = true;
        switch (op) {
        case 0: continue;  // nothing written
        case 1:            // multiply (257: the variant of the same product)
            if (!first(sl, sl.a, &x) || !second(sl.b, &y)) return false;
            r = F(x) * F(y);
            if (sl.f) r = -r;
            break;
        case 2:
        case 3: {  // multiply and add; 3 subtracts the third operand
            if (!first(sl, sl.a, &x) || !second(sl.b, &y) || !third(sl, sl.e, &z)) return false;
            float p = F(x) * F(y);
            if (sl.f) p = -p;
            const float t = op == 3 ? -F(z) : F(z);
            r = p + t;
            break;
        }
        case 4: {  // add; pair 38 negates the third operand (260)
            if (!first(sl, sl.a, &x) || !third(sl, sl.e, &z)) return false;
            const float u = sl.f ? -F(x) : F(x);
            const float t = sl.b ? -F(z) : F(z);
            r = u + t;
            break;
        }
        case 5: {
            // The blend of two terms sharing a factor register: the first
            // operand (bits 29-35) times the second (bits 22-28) read by pair
            // 38, plus the third (bits 15-21, read by pair 58) times one minus
            // the second read by pair 42; pair 44 negates the first term,
            // pair 36 the second.
            uint32_t q = 0, t = 0;
            if (!General(w.srcC, sl.a, &x) || !second(sl.b, &y) || !second(sl.d, &q) || !General(w.srcA, sl.c, &t))
                return false;
            const float u = F(x) * F(y), v = F(t) * (1.0f - F(q));
            r = (sl.f ? -u : u) + (sl.e ? -v : v);
            break;
        }
        case 7: {
            // The blend of a constant factor and a complemented register
            // factor: the first operand (bits 29-35, read by pair 38) times
            // the constant of bits 46-52 (read by pair 40), plus the third
            // (bits 15-21, read by pair 58) times one minus the second
            // (bits 22-28, read by pair 42); pair 44 negates the first
            // term, pair 36 the second. The odd classes give it no meaning.
            if (oddClass) return Fail("operation %u of class %u has no meaning", op, w.cls);
            uint32_t k = 0, t = 0, q = 0;
            if (!General(w.srcC, sl.b, &x) || !Constant(w.srcE, sl.a, &k) || !General(w.srcA, sl.c, &t) ||
                !second(sl.d, &q))
                return false;
            const float u = F(x) * F(k), v = F(t) * (1.0f - F(q));
            r = (sl.f ? -u : u) + (sl.e ? -v : v);
            break;
        }
        case 8: {
            // The blend of a constant factor and a register factor that is
            // the first operand's own register: the first operand (bits
            // 29-35, read by pair 38) times the constant of bits 46-52 (read
            // by pair 40), plus the second (bits 22-28, read by pair 42)
            // times the first operand read by pair 58. Pair 44 keeps the
            // first term's sign (clear negates it), pair 36 negates the
            // second. Only the constant form gives it a meaning.
            if (!oddClass || d.dual) return Fail("operation %u of class %u has no meaning", op, w.cls);
            uint32_t k = 0, t = 0, q = 0;
            if (!General(w.srcC, sl.b, &x) || !Constant(w.srcE, sl.a, &k) || !second(sl.d, &t) ||
                !General(w.srcC, sl.c, &q))
                return false;
            const float u = F(x) * F(k), v = F(t) * F(q);
            r = (sl.f ? u : -u) + (sl.e ? -v : v);
            break;
        }
        case 10:
        case 11: {
            // Operation 10: two products a x b and c x d of two halves,
            // pair 44 negating the first and pair 36 the second (the cross
            // term a x b - c x d sets pair 36 in both slots, a blend of two
            // register factors neither or as its operation asks); 11: the
            // same with both first factors from the constant of bits 46-52
            // (the user clip planes' test: a x + b y of the plane's first
            // half, with neither negated).
            uint32_t p = 0, q = 0;
            if (op == 11 && oddClass) {
                // The constant form: two terms of two constants, the
                // first (bits 46-52, read by pair 40) times the first
                // operand (bits 29-35, by pair 38), the second (bits 15-21,
                // by pair 58) times the second operand (bits 22-28, by pair
                // 42); pair 44 negates the first term, pair 36 the second
                // (the blend of two constant factors).
                if (!Constant(w.srcE, sl.a, &x) || !General(w.srcC, sl.b, &y) || !Constant(w.srcA, sl.c, &p) ||
                    !second(sl.d, &q))
                    return false;
                const float u = F(x) * F(y), v = F(p) * F(q);
                r = (sl.f ? -u : u) + (sl.e ? -v : v);
                break;
            }
            if (op == 10) {
                if (!General(w.srcC, sl.a, &x) || !second(sl.b, &y) || !General(w.srcA, sl.c, &p) || !second(sl.d, &q))
                    return false;
            } else {
                if (!Constant(w.srcE, sl.a, &x) || !General(w.srcC, sl.b, &y) || !Constant(w.srcE, sl.c, &p) ||
                    !second(sl.d, &q))
                    return false;
            }
            const float u = F(x) * F(y), v = F(p) * F(q);
            r = (sl.f ? -u : u) + (sl.e ? -v : v);
            break;
        }
        case 12:
        case 13:
        case 14:
        case 15:
        case 16: {
            // Two-lane dot products plus a third value: lanes a and c of
            // the first vector with lanes b and d of the second.
            uint32_t xa = 0, xc = 0, yb = 0, yd = 0, t = 0;
            bool negateDot = sl.f != 0, negateThird = op == 13 || op == 15;
            if (op == 16) {
                const uint32_t a0 = SlotBit(w.pair40, 0), a1 = SlotBit(w.pair38, 0);
                negateThird = SlotBit(w.pair40, 1) != 0;
                negateDot = SlotBit(w.pair38, 1) != 0;
                const bool general = SlotBit(w.pair44, 0) != 0;  // 272: both vectors in registers
                if (general) {
                    if (!General(w.srcC, a0, &xa) || !General(w.srcC, sl.c, &xc) || !General(w.srcA, sl.e, &t))
                        return false;
                } else {
                    if (!Constant(w.srcE, a0, &xa) || !Constant(w.srcE, sl.c, &xc) || !Constant(w.srcA, sl.e, &t))
                        return false;
                }
                if (!second(a1, &yb) || !second(sl.d, &yd)) return false;
            } else if (op <= 13) {
                // The first product's first factor in bits 29-35, the
                // second's in bits 15-21 (a plain dot product repeats its
                // first vector there; an empty field reads the fixed pair,
                // so lane 0 of it drops the second product), both second
                // factors in bits 22-28, the added value a constant.
                if (w.srcB == kNoOperand) return Fail("two-lane dot product %u without its second vector", op);
                if (!General(w.srcC, sl.a, &xa) || !General(w.srcA, sl.c, &xc) || !second(sl.b, &yb) ||
                    !second(sl.d, &yd) || !Constant(w.srcE, sl.e, &t))
                    return false;
            } else {
                if (!Constant(w.srcE, sl.a, &xa) || !Constant(w.srcE, sl.c, &xc) || !second(sl.b, &yb) ||
                    !second(sl.d, &yd) || !General(w.srcA, sl.e, &t))
                    return false;
            }
            float dot = F(xa) * F(yb) + F(xc) * F(yd);
            if (negateDot) dot = -dot;
            r = dot + (negateThird ? -F(t) : F(t));
            break;
        }
        case 17:  // the estimates: the reciprocal, or with pair 38 the reciprocal square root, exactly
            if (!first(sl, sl.a, &x)) return false;
            r = (w.pair38 & 2) != 0 ? 1.0f / std::sqrt(F(x)) : 1.0f / F(x);
            break;
        case 19:  // a refinement or polynomial step of an exact estimate keeps it
            if (oddClass && !d.dual) {
                // The constant form: the blend of the constant of bits
                // 46-52 (read by pair 40) and the second operand (bits
                // 22-28, read by pair 42) by the first operand (bits 29-35,
                // read by pair 38): t x constant + (1 - t) x second, the fog
                // blend of the output colour with the fog colour, t one
                // minus the fog factor.
                uint32_t k = 0;
                if (!General(w.srcC, sl.b, &x) || !second(sl.d, &y) || !Constant(w.srcE, sl.a, &k)) return false;
                r = F(x) * F(k) + (1.0f - F(x)) * F(y);
                break;
            }
            if (!General(w.srcC, sl.b, &x)) return false;
            r = F(x);
            modifier = (w.pair44 & 2) == 0;  // 275 keeps its fixed selector
            break;
        case 20:
        case 21: {
            // Moves and the rounding family of one operand: pair 58 moves
            // it as it is; otherwise pairs 40, 38 and 44 choose the function.
            if (!third(sl, sl.e, &z)) return false;
            const float v = F(z);
            const unsigned form = sl.a * 4 + sl.b * 2 + sl.f;
            if (sl.c || form == 5)
                r = v;  // move
            else if (form == 4 && op == 20)
                r = v - std::floor(v);  // fraction
            else if (form == 1)
                r = std::fabs(v);  // absolute value
            else if (form == 2)
                r = std::floor(v);
            else if (form == 0)
                r = std::ceil(v);
            else if (form == 6)
                r = std::trunc(v);
            else if (form == 3)
                r = Sign(v);
            else
                return Fail("operation %u with flags %u%u%u has no meaning", op, sl.a, sl.b, sl.f);
            if (op == 21) r = -r;
            break;
        }
        case 24:
        case 25: {  // selects on a comparison
            uint32_t t;
            if (!first(sl, sl.a, &x) || !second(sl.b, &y) || !third(sl, sl.e, &t)) return false;
            const bool c = op == 24 ? Compare(w.modeBits, F(x), F(y), &known) : Compare(w.modeBits, F(y), F(x), &known);
            if (!known) return Fail("select with comparison code %u", w.modeBits);
            result[s] = c ? (op == 24 ? y : x) : t;
            writes[s] = true;
            continue;
        }
        case 26:
        case 27: {  // a choice by the comparison of one value with 0
            uint32_t t;
            if (!first(sl, sl.a, &x) || !second(sl.b, &y) || !third(sl, sl.e, &t)) return false;
            const bool c = Compare(w.modeBits, op == 26 ? F(x) : F(y), 0.0f, &known);
            if (!known) return Fail("choice with comparison code %u", w.modeBits);
            result[s] = c ? (op == 26 ? y : x) : t;
            writes[s] = true;
            continue;
        }
        case 22: {
            // Bitwise logic of two values 65536 + p (the first operand) and
            // 65536 + q (bits 22-28): bit k of the result's 16 bits is bit
            // (2 x bit k of p + bit k of q) of the slot's truth table, whose
            // bit 0 is the slot's selector bit (7 or 6) and bits 1 to 3 its
            // bits of pairs 36, 42 and 44. The first operand takes the
            // doubled place: the output stage's raster operations, whose
            // codes are truth tables over (source, destination), name the
            // source colour first and the destination in bits 22-28, and
            // GL's copy must give the source. (The code generator's tables,
            // and, or and exclusive or, do not tell the operands apart.)
            if (!first(sl, sl.a, &x) || !second(sl.b, &y)) return false;
            if (sl.c == 0 && w.srcE >= 64 && w.srcE != kNoOperand) {
                // The counter test after a jump: the counter's mantissa
                // holds the bits from n + 1 up for a jump leaving n + 1
                // blocks. The first slot (under p4, the element that
                // jumped) combines it with the flow state: in this model
                // the element stays out for n + 1 block ends. The second
                // slot (truth table 10) copies the counter.
                if (s == 1) {
                    result[s] = x;
                    writes[s] = true;
                    continue;
                }
                const uint32_t mantissa = x & 0x7FFFFF;
                if ((x & 0xFF800000) != 0x3F800000 || mantissa == 0)
                    return Fail("jump counter %08x leaves no block", x);
                result[s] = AsBits(static_cast<float>(__builtin_ctz(mantissa)));
                writes[s] = true;
                counterWrite = true;
                continue;
            }
            // The unit combines the mantissas of two values bit by bit and
            // keeps the first operand's sign and exponent. The integers
            // 65536 + p and 65536 + q give 65536 + r over their 16 bits; the
            // values in [1, 2) whose fraction bits are flags (the clip
            // test's codes, the plane masks 1 + 2^-8 ... 1 + 2^-1 that the
            // plane loop tests, the colours 1 + c the raster operations
            // combine) combine all 23. A value of another exponent masks the
            // first operand's fraction bits (the raster operations' cut of a
            // colour to its leading fraction bits, a value in [0, 1] and the
            // mask 0x3FFFF000).
            const auto parts = [](uint32_t v, uint32_t* e, uint32_t* mantissa) {
                *e = (v >> 23) & 0xFF;
                *mantissa = v & 0x7FFFFF;
                return *e != 0xFF;
            };
            // A colour of 1.0 raised by 1 to 2.0 reads as a fraction of all
            // ones beside a value in [1, 2): saturated.
            if (x == 0x40000000u && (y >> 23) == 127) x = 0x3FFFFFFFu;
            if (y == 0x40000000u && (x >> 23) == 127) y = 0x3FFFFFFFu;
            uint32_t ep = 0, eq = 0, p = 0, q = 0;
            if (!parts(x, &ep, &p) || !parts(y, &eq, &q) || (y >> 31) != 0 || eq == 0 ||
                (ep != eq && ((x >> 31) != 0 || eq != 127)))
                return Fail("logic operands %g, %g are no two positive values of one exponent",
                            static_cast<double>(F(x)), static_cast<double>(F(y)));
            constexpr uint32_t kIntegerExponent = 127 + 16;  // 65536 to 131071
            const bool integers = ep == kIntegerExponent && eq == ep;
            if (integers && ((p | q) & 0x7F) != 0)
                return Fail("logic operands %g, %g outside 65536 + a 16-bit value", static_cast<double>(F(x)),
                            static_cast<double>(F(y)));
            const unsigned low = integers ? 7 : 0;
            if (ep == 127 && eq == 127) m.m_planeFlags = true;
            const uint32_t table = ((w.modeBits >> (s == 0 ? 2 : 1)) & 1) | sl.e << 1 | sl.d << 2 | sl.f << 3;
            uint32_t bits = 0;
            for (unsigned k = low; k < 23; ++k) bits |= ((table >> (2 * ((p >> k) & 1) + ((q >> k) & 1))) & 1) << k;
            r = F((x & 0xFF800000u) | bits);
            modifier = false;
            break;
        }
        case 31:
            // The pixel's kill after an earlier one (the program's own kill
            // result tested after the alpha test's): the same comparison,
            // and a pixel an earlier word killed stays killed. Only the kill
            // destination gives it a meaning.
            if (env.pixelLane < 0 || w.dest != 64) return Fail("operation %u of class %u has no meaning", op, w.cls);
            [[fallthrough]];
        case 30: {  // a comparison into predicates
            if (!first(sl, sl.a, &x) || !second(sl.b, &y)) return false;
            const bool c = Compare(w.modeBits, F(x), F(y), &known);
            if (!known) return Fail("predicate comparison with comparison code %u", w.modeBits);
            const uint32_t mask = w.dest;
            if (s == 0 && env.pixelLane < 0) m.m_compared = true, m.m_comparedValue = F(x);
            if (env.pixelLane >= 0 && mask == 64) {
                // The pixel's kill: lane 0's first channel decides.
                if (s == 0 && env.pixelLane == 0 && c) m.m_killed = true;
                continue;
            }
            for (unsigned h = 0; h < 3; ++h)
                if ((mask >> (2 * h + s)) & 1) predWrite[2 * h + s] = true, predValue[2 * h + s] = c;
            continue;
        }
        default: return Fail("operation %u of class %u has no meaning", op, w.cls);
        }
        // In a dual word whose other slot compares, selector bits 5-7 are
        // that slot's comparison code.
        const auto compares = [](uint32_t o) { return o >= 24 && o <= 27; };
        if (d.dual && (compares(d.opA) || compares(d.opB))) modifier = false;
        if (modifier) r = ResultModifier(w.modeBits, r);
        result[s] = AsBits(r);
        writes[s] = true;
    }
    if (d.opA == 30 || (d.dual && d.opB == 30)) {
        for (unsigned n = 0; n < 6; ++n)
            if (predWrite[n]) m.m_pred[n] = predValue[n];
        return true;
    }
    const uint32_t dest = Unaliased(w.dest);
    if (dest >= kRegisters && (writes[0] || writes[1]))
        return Fail("destination operand code %u is no register", w.dest);
    for (unsigned s = 0; s < 2; ++s)
        if (writes[s]) {
            m.m_gen[dest].v[s] = result[s];
            m.m_written[dest][s] = true;
        }
    if (env.trace) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "p%u w%u: r%u = (%s%g, %s%g)", program, address, dest, writes[0] ? "" : "-",
                      static_cast<double>(AsFloat(m.m_gen[dest].v[0])), writes[1] ? "" : "-",
                      static_cast<double>(AsFloat(m.m_gen[dest].v[1])));
        env.trace(buf);
    }
    if (counterWrite) {
        flowDepth = AsFloat(result[0]);
        m.m_pred[5] = false;
    }
    if (flowWrite) {
        // p5 follows the flow state; p4 marks an element that jumped.
        const unsigned s = writes[1] ? 1 : 0;
        flowDepth = AsFloat(result[s]);
        m.m_pred[5] = flowDepth == 0.0f;
        m.m_pred[4] = jumped[0] || jumped[1];
    }
    return true;
}

bool Executor::RunFlow(uint64_t word, const HwProgram& p, uint32_t* next) {
    (void)p;
    const FlowFields f = Flow(word);
    *next = address + 1;
    if (word == 0) return true;  // a filler word
    // The operations that read flow register ra.
    if ((f.op == 3 || f.op == 5 || f.op == 9 || f.op == 14) && !Special(f.ra)) return false;
    switch (f.op) {
    case 1:  // load the immediate
        m.m_flow[f.rb] = f.immediate;
        return true;
    case 3:  // a move between flow registers
        m.m_flow[f.rb] = m.m_flow[f.ra];
        return true;
    case 5:  // the loop count, or (marked) its step
        if (f.mark) {
            m.m_flow[f.rb] = m.m_flow[f.ra] - 1;
            stepped = f.rb;
        } else {
            m.m_flow[f.rb] = m.m_flow[f.ra];
        }
        return true;
    case 14:  // a count shifted by the immediate
        if (f.immediate == 0xFFFFFFFF)
            m.m_flow[f.rb] = m.m_flow[f.ra];
        else
            return Fail("flow operation 14 with immediate %08x", f.immediate);
        return true;
    case 19: {
        const int32_t imm = static_cast<int32_t>(f.immediate);
        if ((f.condition & 0x7F) == 0x05) {  // the loop's back branch
            if (stepped == 0xFFFFFFFF) return Fail("loop branch without a counted loop");
            if (static_cast<int32_t>(m.m_flow[stepped]) > 0)
                *next = static_cast<uint32_t>(static_cast<int32_t>(address) + imm + 4);
            return true;
        }
        return Fail("branch with condition %02x", f.condition);
    }
    case 9:
    case 23:
    case 24:
    case 26:
        // The nesting slots of divergent flow: one element keeps its state
        // in the flow state, so the slot words only restore p5 from it.
        if (f.op == 9) m.m_flow[f.rb] = m.m_flow[f.ra] & f.immediate;
        if (f.op == 23) m.m_pred[5] = flowDepth == 0.0f;
        return true;
    default: return Fail("flow operation %u has no meaning", f.op);
    }
}

bool Executor::LoadProgram(const HwProgram& p) {
    for (bool& b : m.m_constSet) b = false;
    for (uint32_t i = 0; i < p.m_ucConstEntryCount && p.m_puiBlock != nullptr; ++i) {
        const uint32_t e = p.m_puiBlock[i], reg = e >> 22, value = e & 0x3FFFFF;
        if (reg >= 64) return Fail("constant map entry for register %u", reg);
        Pair v;
        uint32_t bits[4];
        if (shaderunit::BuiltinConstantBits(value >> 1, bits)) {
            v.v[0] = bits[2 * (value & 1)];
            v.v[1] = bits[2 * (value & 1) + 1];
        } else if (!env.constant || !env.constant(value, &v)) {
            return Fail("constant map value 0x%X (register %u) has no source", value, reg);
        }
        m.m_const[reg] = v;
        m.m_constSet[reg] = true;
    }
    for (uint32_t i = 0; i < p.m_ucSpecialCount; ++i) {
        const uint32_t reg = 32 + p.m_aSpecials[i].m_usIndex;
        uint32_t v = 0;
        if (reg >= 48 || !env.scalar || !env.scalar(p.m_aSpecials[i].m_usValue, &v))
            return Fail("special register %u of scalar %u has no value", reg, p.m_aSpecials[i].m_usValue);
        // A loop count: the counter's count byte holds at most 255 passes.
        if (v > 255)
            return Fail("special register %u of scalar %u: loop count %u, more than the counter holds", reg,
                        p.m_aSpecials[i].m_usValue, v);
        m.m_flow[reg] = v;
        m.m_specialSet[reg - 32] = true;
    }
    for (uint32_t i = 0; i < p.m_ucUnitCount; ++i) {
        const HwUnitBinding& u = p.m_aUnits[i];
        const uint32_t q = u.m_ucUnit, j = q / 2, h = q & 1;
        Pair v;
        if (!env.input || !env.input(u.m_usValue, &v))
            return Fail("input binding of value 0x%X has no input", u.m_usValue);
        if (env.stage == Stage::Vertex) {
            in[70 + 8 * j + h] = v, inSet[70 + 8 * j + h] = true;
        } else if (((u.m_ucMode3 >> h) & 1) != 0 && ((u.m_ucMode2 >> h) & 1) == 0) {
            in[68 + 8 * j + h] = v, inSet[68 + 8 * j + h] = true;  // read directly
        } else {
            // Set up from the value at 64 + 8j + 2h and the gradients at
            // 68 + 8j + h, which the element at (0, 0) multiplies by 0
            // (negative zeros keep the value's sign).
            in[64 + 8 * j + 2 * h] = v, inSet[64 + 8 * j + 2 * h] = true;
            in[68 + 8 * j + h] = Pair{{0x80000000, 0x80000000}}, inSet[68 + 8 * j + h] = true;
        }
    }
    for (uint32_t i = 0; i < p.m_ucInputDeclCount; ++i) {
        const HwLinkDecl& d = p.m_aInputDecls[i];
        Pair v;
        if (d.m_ucRegister >= kRegisters) return Fail("input declaration of register %u", d.m_ucRegister);
        if (!m.Link(d.m_usValue, &v))
            return Fail("input declaration of value 0x%X, which no program stored", d.m_usValue);
        m.m_gen[d.m_ucRegister] = v;
        const unsigned lanes = m.LinkLanes(d.m_usValue);
        m.m_written[d.m_ucRegister][0] = (lanes & 1) != 0;
        m.m_written[d.m_ucRegister][1] = (lanes & 2) != 0;
    }
    // Sample records fetch before the words run: their address is a value
    // stored by an earlier program (or an input, flag set), lane 0 the
    // position and, with a count of 2 or more, lane 1 the bank row; the
    // four components go to the first register (x, y) and the second
    // (z, w).
    for (uint32_t i = 0; i < p.m_ucPairedCount; ++i) {
        const HwPairedInput& q = p.m_aPaired[i];
        const uint32_t storeUnit = env.stage == Stage::Vertex ? 16 : 31;
        // The address: an input (flag set) or a stored link value; a
        // second address (the next input or link) holds components 3 and 4.
        const auto address = [&](uint32_t value, Pair* a) {
            if (q.m_ucFlag != 0) {
                if (!env.input || !env.input(value, a))
                    return Fail("sample record at input 0x%X, which no binding holds", value);
            } else if (!m.Link(value, a)) {
                return Fail("sample record at link 0x%X, which no program stored", value);
            }
            return true;
        };
        Pair a;
        if (!address(q.m_usFirstLink, &a)) return false;
        std::array<uint32_t, 4> v{};
        if (q.m_ucSlot != storeUnit) {
            TextureFetch f;
            f.unit = q.m_ucSlot;
            f.count = q.m_ucCount;
            f.flags = q.m_ucFlagB | q.m_ucFlagC << 1 | q.m_ucFlagD << 2 | q.m_ucFlagE << 3 | q.m_ucFlagF << 4;
            if (f.count == 0 || f.count > 4)
                return Fail("sample record of unit %u with %u coordinates", f.unit, f.count);
            // A fetch with a flag of bits 0 to 3 reads all four
            // coordinates, as the record's effective count says: w holds
            // the divisor, the bias or the level.
            Pair b;
            const uint32_t read = q.m_ucEffectiveCount > f.count ? q.m_ucEffectiveCount : f.count;
            if (read >= 3 && !address(q.m_usSecondLink, &b)) return false;
            for (uint32_t c = 0; c < read && c < 4; ++c) f.coords[c] = AsFloat(c < 2 ? a.v[c] : b.v[c - 2]);
            if (!env.texture || !env.texture(f, &v))
                return Fail("sample record of unit %u: no texture answers it", f.unit);
        } else {
            const float x = AsFloat(a.v[0]) * 2048.0f, y = q.m_ucCount >= 2 ? AsFloat(a.v[1]) : 0.0f;
            if (!(x >= 0.0f && x < 65536.0f) || !(y >= 0.0f && y < 16.0f))
                return Fail("constant store address (%g, %g) outside the store", static_cast<double>(x),
                            static_cast<double>(y));
            const uint32_t column = static_cast<uint32_t>(std::lround(x)), row = static_cast<uint32_t>(std::lround(y));
            if (!env.store || !env.store(column, row, &v))
                return Fail("constant store column %u row %u holds nothing", column, row);
        }
        const uint8_t regs[2] = {q.m_ucFirstReg, q.m_ucSecondReg};
        for (unsigned h = 0; h < 2; ++h) {
            if (regs[h] == 63) continue;
            if (regs[h] >= kRegisters) return Fail("sample record into register %u", regs[h]);
            m.m_gen[regs[h]] = Pair{{v[2 * h], v[2 * h + 1]}};
            m.m_written[regs[h]][0] = m.m_written[regs[h]][1] = true;
        }
    }
    return true;
}

bool Executor::StoreOutputs(const HwProgram& p) {
    for (uint32_t i = 0; i < p.m_ucOutputDeclCount; ++i) {
        const HwLinkDecl& d = p.m_aOutputDecls[i];
        if (d.m_ucRegister >= kRegisters) return Fail("output declaration of register %u", d.m_ucRegister);
        m.m_links[d.m_usValue] = m.m_gen[d.m_ucRegister];
        m.m_linkLanes[d.m_usValue] =
            (m.m_written[d.m_ucRegister][0] ? 1u : 0u) | (m.m_written[d.m_ucRegister][1] ? 2u : 0u);
    }
    return true;
}

bool Executor::RunWords(const HwProgram& p) {
    address = 0;
    while (address < p.m_uiWordCount) {
        if (++words > env.wordLimit)
            return Fail("more than %llu words run", static_cast<unsigned long long>(env.wordLimit));
        const uint64_t w = p.m_pWords[address].m_ullBits;
        if (IsFlowClass(Bits(w, 60, 4))) {
            uint32_t next;
            if (!RunFlow(w, p, &next)) return false;
            if (next > p.m_uiWordCount) return Fail("branch to word %u of %u", next, p.m_uiWordCount);
            address = next;
            continue;
        }
        if (!RunAlu(w)) return false;
        ++address;
    }
    return true;
}

RunResult WordMachine::Run(const HwProgram* const* programs, uint32_t count) {
    Executor x(*this, m_env);
    RunResult r;
    // The loop links: a program whose loop length is set repeats the
    // programs of its body.
    std::map<uint32_t, uint32_t> repeats;  // program index -> iterations left
    for (uint32_t i = 0; i < count; ++i) {
        x.program = i;
        x.address = 0;
        const HwProgram& p = *programs[i];
        // Every program run counts as a word, so that repeated empty
        // programs end too.
        if (++x.words > m_env.wordLimit) {
            x.Fail("more than %llu words run", static_cast<unsigned long long>(m_env.wordLimit));
            break;
        }
        if (!x.LoadProgram(p) || !x.RunWords(p) || !x.StoreOutputs(p)) break;
        const uint32_t length = p.m_usReserved;
        if (length == 0) continue;
        if (length > i + 1) {
            x.Fail("loop of %u programs ending at program %u", length, i);
            break;
        }
        // The repeat count names the integer constant that drives the loop.
        auto it = repeats.find(i);
        if (it == repeats.end()) {
            uint32_t n = 0;
            if (!m_env.scalar || !m_env.scalar(p.m_ucSideListFlag, &n)) {
                x.Fail("loop on integer constant %u, which has no value", p.m_ucSideListFlag);
                break;
            }
            it = repeats.emplace(i, n).first;
        }
        if (it->second > 1) {
            --it->second;
            // The back edge: each pair's second value becomes its first.
            for (uint32_t k = 0; k < p.m_usSideListCount && p.m_pSideList != nullptr; ++k) {
                Pair v;
                if (Link(p.m_pSideList[k].m_usSecond, &v)) {
                    m_links[p.m_pSideList[k].m_usFirst] = v;
                    m_linkLanes[p.m_pSideList[k].m_usFirst] = LinkLanes(p.m_pSideList[k].m_usSecond);
                }
            }
            i -= length;
        } else {
            repeats.erase(it);
        }
    }
    r.ok = x.error.empty();
    r.error = x.error;
    r.words = x.words;
    return r;
}

std::string ListProgram(const HwProgram& p) {
    std::string s;
    char buf[320];
    const auto line = [&s, &buf]() { s += buf, s += '\n'; };
    std::snprintf(buf, sizeof buf, "  %u words, flags 0x%02X, temporaries 0x%llX", p.m_uiWordCount, p.m_ucFlags,
                  static_cast<unsigned long long>(p.m_ullTempMask));
    line();
    for (uint32_t i = 0; i < p.m_ucConstEntryCount && p.m_puiBlock != nullptr; ++i) {
        const uint32_t e = p.m_puiBlock[i], value = e & 0x3FFFFF;
        std::snprintf(buf, sizeof buf, "  constant c%u <- source %u half %u", e >> 22, value >> 1, value & 1);
        line();
    }
    for (uint32_t i = 0; i < p.m_ucUnitCount; ++i) {
        const HwUnitBinding& u = p.m_aUnits[i];
        std::snprintf(buf, sizeof buf, "  input %u <- input register %u half %u (modes %u %u %u %u %u %u)", u.m_ucUnit,
                      u.m_usValue >> 1, u.m_usValue & 1, u.m_ucMode1, u.m_ucMode2, u.m_ucMode3, u.m_ucMode4,
                      u.m_ucMode5, u.m_ucMode6);
        line();
    }
    for (uint32_t i = 0; i < p.m_ucSpecialCount; ++i) {
        std::snprintf(buf, sizeof buf, "  special register %u <- scalar %u", 32 + p.m_aSpecials[i].m_usIndex,
                      p.m_aSpecials[i].m_usValue);
        line();
    }
    for (uint32_t i = 0; i < p.m_ucInputDeclCount; ++i) {
        std::snprintf(buf, sizeof buf, "  r%u <- link 0x%X", p.m_aInputDecls[i].m_ucRegister,
                      p.m_aInputDecls[i].m_usValue);
        line();
    }
    for (uint32_t i = 0; i < p.m_ucPairedCount; ++i) {
        const HwPairedInput& q = p.m_aPaired[i];
        std::snprintf(buf, sizeof buf,
                      "  sample of unit %u at %s 0x%X, 0x%X into link 0x%X (registers %u, %u; count %u, kinds %u %u, "
                      "fields %u %u %u %u, flags %u%u%u%u%u, g %u)",
                      q.m_ucSlot, q.m_ucFlag != 0 ? "inputs" : "links", q.m_usFirstLink, q.m_usSecondLink, q.m_usValue,
                      q.m_ucFirstReg, q.m_ucSecondReg, q.m_ucCount, q.m_ucFirstKind, q.m_ucSecondKind, q.m_aucField[0],
                      q.m_aucField[1], q.m_aucField[2], q.m_aucField[3], q.m_ucFlagB, q.m_ucFlagC, q.m_ucFlagD,
                      q.m_ucFlagE, q.m_ucFlagF, q.m_usFieldG);
        line();
    }
    for (uint32_t i = 0; i < p.m_ucOutputDeclCount; ++i) {
        std::snprintf(buf, sizeof buf, "  r%u -> link 0x%X", p.m_aOutputDecls[i].m_ucRegister,
                      p.m_aOutputDecls[i].m_usValue);
        line();
    }
    if (p.m_usReserved != 0) {
        std::snprintf(buf, sizeof buf, "  repeats the last %u programs on integer constant %u", p.m_usReserved,
                      p.m_ucSideListFlag);
        line();
    }
    for (uint32_t i = 0; i < p.m_usSideListCount && p.m_pSideList != nullptr; ++i) {
        std::snprintf(buf, sizeof buf, "  loop pair: link 0x%X <- link 0x%X", p.m_pSideList[i].m_usFirst,
                      p.m_pSideList[i].m_usSecond);
        line();
    }
    for (uint32_t k = 0; k < p.m_uiWordCount; ++k) s += "  " + ListWord(k, p.m_pWords[k].m_ullBits) + "\n";
    return s;
}

bool WordMachine::PreloadSpecial(uint32_t index, uint32_t value) {
    if (index >= 16) return false;
    m_flow[32 + index] = value;
    m_specialSet[index] = true;
    return true;
}

bool WordMachine::Preload(uint32_t reg, const Pair& value) {
    if (reg >= 34) return false;
    m_gen[reg] = value;
    m_written[reg][0] = m_written[reg][1] = true;
    return true;
}

RunResult WordMachine::RunWords(const uint64_t* words, uint32_t count) {
    RunResult r;
    HwProgram* p = HwProgram::Create();
    if (p == nullptr) {
        r.error = "no room for the program";
        return r;
    }
    for (uint32_t k = 0; k < count; ++k) {
        if (!p->AppendInstruction(words[k])) {
            HwProgram::Destroy(p);
            r.error = "program of " + std::to_string(count) + " words is longer than a program holds";
            return r;
        }
    }
    const HwProgram* list[1] = {p};
    r = Run(list, 1);
    HwProgram::Destroy(p);
    return r;
}

}  // namespace wordsim
