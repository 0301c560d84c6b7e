/*
 * Executes a shader program for a single element in two passes: the first loads the constants that
 * the program defines, the second works through the instructions in list order. Each arithmetic
 * instruction gathers its operands through Read, computes four floats and hands them to Write, and
 * both find their storage through Register. The caller fills the public input, constant and texel
 * arrays before Run and picks up the outputs, depth and killed flag afterwards. Nothing is cleared
 * between runs, so a second run on the same Machine starts from the registers and killed flag of
 * the first.
 */
#include "testbed/shaderir/IrInterpreter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace irrun {
namespace {

float Dot(const Vec& a, const Vec& b, int n) {
    float s = 0;
    for (int i = 0; i < n; ++i) s += a[i] * b[i];
    return s;
}
Vec Splat(float f) { return {f, f, f, f}; }

}  // namespace

// Resolves a register type and number to its storage, so that Read and Write share one mapping.
// The flag is only ever cleared here, so a caller sets it to true first. A type or number outside
// the files answers a shared dummy, because a reference has to refer to something.
Vec& Machine::Register(MUINT32 type, MUINT32 n, bool* ok) {
    static Vec sink;
    switch (type) {
    case 0:
        if (n < m_temps.size()) return m_temps[n];
        break;
    case 1:
        if (n < inputs.size()) return inputs[n];
        break;
    case 6:
        if (n < outputs.size()) return outputs[n];
        break;
    case 8:
        if (n < colourOut.size()) return colourOut[n];
        break;
    default: break;
    }
    *ok = false;
    return sink;
}

// Fetches the register, then applies the swizzle, then the source modifier. The result is a copy,
// so later writes to the register do not change it.
Vec Machine::Read(const ShaderIrOperand& o) const {
    Vec r{};
    const MUINT32 type = o.Type(), n = o.Register();
    if (type == 2) {
        // A lookup with find leaves the map alone and lets an undefined constant read as zeros.
        auto it = constants.find(n);
        if (it != constants.end()) r = it->second;
    } else if (type == 10) {
        r = n < texels.size() ? texels[n] : Vec{};
    } else {
        bool ok = true;
        r = const_cast<Machine*>(this)->Register(type, n, &ok);
    }
    Vec s;
    // Two bits per component, lowest first: 0xE4 gives x, y, z, w, and 0x55 gives y four times.
    for (int c = 0; c < 4; ++c) s[c] = r[(o.SwizzleBits() >> (2 * c)) & 3];
    for (float& x : s) {
        // Works on the swizzled value. Code 4 turns 0.75 into 0.5; a code without a case leaves
        // the value as it is.
        switch (o.SourceMod()) {
        case 1: x = -x; break;
        case 2: x = x - 0.5f; break;
        case 3: x = -(x - 0.5f); break;
        case 4: x = 2 * x - 1; break;
        case 5: x = -(2 * x - 1); break;
        case 6: x = 1 - x; break;
        case 7: x = 2 * x; break;
        case 8: x = -2 * x; break;
        case 11: x = std::fabs(x); break;
        case 12: x = -std::fabs(x); break;
        default: break;
        }
    }
    return s;
}

// The order is shift, saturate, mask: 0.3 with shift 2 becomes 1.2 and saturates to 1, while
// clamping first would store 1.2.
void Machine::Write(const ShaderIrOperand& d, const Vec& v) {
    // Indexed by the shift as a signed four-bit number: 1 doubles, 15 stands for -1 and halves, 13
    // for -3 and divides by 8.
    static const float kShift[16] = {1,         2,         4,        8,        16,       32,      64,      128,
                                     1.f / 256, 1.f / 128, 1.f / 64, 1.f / 32, 1.f / 16, 1.f / 8, 1.f / 4, 1.f / 2};
    Vec x = v;
    for (float& f : x) {
        f *= kShift[d.Shift() & 15];
        // With the arguments in this order a NaN compares false inside max and comes out as 0.
        if (d.ResultMod() & 1) f = std::min(1.f, std::max(0.f, f));
    }
    // Depth is a single float outside the register arrays, so it takes x alone and returns before
    // the lookup.
    if (d.Type() == 9) {
        if (d.Mask() & 1) depthOut = x[0];
        return;
    }
    bool ok = true;
    Vec& r = Register(d.Type(), d.Register(), &ok);
    // Components outside the mask keep their earlier value.
    for (int c = 0; c < 4; ++c)
        if (d.Mask() >> c & 1) r[c] = x[c];
}

// Stops with false at the first opcode without a case; what earlier instructions wrote stays in
// the machine.
bool Machine::Run(const ShaderIrProgram& p) {
    // Definitions hold whatever their place in the list.
    for (MUINT32 i = 0; i < p.m_uiCount; ++i) {
        const ShaderIrInstruction& in = *p.m_apInstructions[i];
        if (in.m_uiOpcode != 81) continue;
        Vec v;
        std::memcpy(v.data(), in.m_auiLiterals, 16);
        // Replaces a value the caller set for the same number; of two definitions of one register
        // the later wins.
        constants[in.m_pDest->Register()] = v;
    }
    for (MUINT32 i = 0; i < p.m_uiCount; ++i) {
        const ShaderIrInstruction& in = *p.m_apInstructions[i];
        const ShaderIrOperand& d = *in.m_pDest;
        // Sources are read by value before Write stores anything, so an instruction may use its
        // destination as a source.
        auto S = [&](int k) { return Read(*in.m_apSource[k]); };
        Vec r{};
        switch (in.m_uiOpcode) {
        case 0:
        case 31:
        case 81:
        case 0xFFFE: continue;
        case 1: r = S(0); break;
        case 2: {
            Vec a = S(0), b = S(1);
            for (int c = 0; c < 4; ++c) r[c] = a[c] + b[c];
            break;
        }
        case 3: {
            Vec a = S(0), b = S(1);
            for (int c = 0; c < 4; ++c) r[c] = a[c] - b[c];
            break;
        }
        case 4: {
            Vec a = S(0), b = S(1), e = S(2);
            for (int c = 0; c < 4; ++c) r[c] = a[c] * b[c] + e[c];
            break;
        }
        case 5: {
            Vec a = S(0), b = S(1);
            for (int c = 0; c < 4; ++c) r[c] = a[c] * b[c];
            break;
        }
        // Scalar operations take the first component after the swizzle and copy the result to all
        // four.
        case 6: r = Splat(1.f / S(0)[0]); break;
        case 7: r = Splat(1.f / std::sqrt(std::fabs(S(0)[0]))); break;
        case 8: r = Splat(Dot(S(0), S(1), 3)); break;
        case 9: r = Splat(Dot(S(0), S(1), 4)); break;
        case 10: {
            Vec a = S(0), b = S(1);
            for (int c = 0; c < 4; ++c) r[c] = std::min(a[c], b[c]);
            break;
        }
        case 11: {
            Vec a = S(0), b = S(1);
            for (int c = 0; c < 4; ++c) r[c] = std::max(a[c], b[c]);
            break;
        }
        case 12: {
            Vec a = S(0), b = S(1);
            for (int c = 0; c < 4; ++c) r[c] = a[c] < b[c] ? 1.f : 0.f;
            break;
        }
        case 13: {
            Vec a = S(0), b = S(1);
            for (int c = 0; c < 4; ++c) r[c] = a[c] >= b[c] ? 1.f : 0.f;
            break;
        }
        case 14: r = Splat(std::exp2(S(0)[0])); break;
        case 15: r = Splat(std::log2(std::fabs(S(0)[0]))); break;
        case 18: {
            Vec f = S(0), a = S(1), b = S(2);
            for (int c = 0; c < 4; ++c) r[c] = f[c] * a[c] + (1 - f[c]) * b[c];
            break;
        }
        case 19: {
            Vec a = S(0);
            for (int c = 0; c < 4; ++c) r[c] = a[c] - std::floor(a[c]);
            break;
        }
        case 35: {
            Vec a = S(0);
            for (int c = 0; c < 4; ++c) r[c] = std::fabs(a[c]);
            break;
        }
        case 66: r = S(1); break;  // 1x1 textures: the sampler's texel
        // The tested register sits in the destination slot. Only x, y and z count, and the program
        // runs on after a kill, so later writes still happen.
        case 65: {
            Vec a = Read(d);
            for (int c = 0; c < 3; ++c)
                if (a[c] < 0) killed = true;
            continue;
        }
        case 88: {
            Vec a = S(0), b = S(1), e = S(2);
            for (int c = 0; c < 4; ++c) r[c] = a[c] >= 0 ? b[c] : e[c];
            break;
        }
        case 90: {
            Vec a = S(0), b = S(1), e = S(2);
            r = Splat(a[0] * b[0] + a[1] * b[1] + e[0]);
            break;
        }
        case 16: {  // lit: (1, max(x, 0), x > 0 ? max(y, 0)^clamp(w, -128, 128) : 0, 1)
            const Vec a = S(0);
            const float x = std::max(a[0], 0.f), y = std::max(a[1], 0.f), w = std::min(128.f, std::max(-128.f, a[3]));
            r = {1.f, x, a[0] > 0 ? (y == 0 && w == 0 ? 1.f : std::pow(y, w)) : 0.f, 1.f};
            break;
        }
        case 17: {
            Vec a = S(0), b = S(1);
            r = {1.f, a[1] * b[1], a[2], b[3]};
            break;
        }  // dst
        case 20:
        case 21:
        case 22:
        case 23:
        case 24: {
            // m4x4, m4x3, m3x4, m3x3, m3x2: a dot product with each of the
            // rows of consecutive registers from the second source on.
            static constexpr int kRows[5] = {4, 3, 4, 3, 2}, kWidth[5] = {4, 4, 3, 3, 3};
            // Opcode 21 gives k = 1: three rows of four components. From c4 on it reads c4, c5 and
            // c6, and r[3] stays 0.
            const int k = static_cast<int>(in.m_uiOpcode) - 20;
            const Vec a = S(0);
            // A local operand steps through the rows, so the program's own operand is not changed.
            ShaderIrOperand row;
            row.m_uiWord1 = in.m_apSource[1]->m_uiWord1;
            row.m_uiWord2 = in.m_apSource[1]->m_uiWord2;
            row.m_uiWord3 = in.m_apSource[1]->m_uiWord3;
            for (int i = 0; i < kRows[k]; ++i) {
                row.SetRegister(in.m_apSource[1]->Type(), in.m_apSource[1]->Register() + i);
                r[i] = Dot(a, Read(row), kWidth[k]);
            }
            break;
        }
        case 32: r = Splat(std::pow(std::fabs(S(0)[0]), S(1)[0])); break;  // pow
        case 36: {                                                         // nrm: the xyz of the source over its length
            const Vec a = S(0);
            const float l = Dot(a, a, 3);
            // A zero vector gives zeros instead of a division by zero. For (3, 0, 4, 10) l is 25
            // and k 0.2, so w is scaled too and becomes 2.
            const float k = l > 0 ? 1.f / std::sqrt(l) : 0.f;
            r = {a[0] * k, a[1] * k, a[2] * k, a[3] * k};
            break;
        }
        default: return false;
        }
        Write(d, r);
    }
    return true;
}

}  // namespace irrun
