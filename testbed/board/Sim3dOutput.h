// The output stage of the simulated board's 3D path: what happens to a
// fragment the rasteriser produced, in GL's order: the scissor test, the
// alpha test, the stencil test, the depth test, the stencil operations,
// blending, the logic operation and the colour write under its channel
// mask.
//
// The colour target holds 32-bit elements of blue, green, red and alpha
// bytes (register formats 102 and 120), or, through WriteFloats, halves or
// floats taken as they stand; the depth buffer 32-bit elements of
// depth (24-bit fixed point, bits 8-31) and stencil (bits 0-7), or depth
// alone in 16- or 32-bit fixed point (`depthBits`), which the depth test
// compares and writes at that precision; a buffer without stencil passes
// the stencil test and keeps no stencil, as GL has it without one. A
// fragment's colour is converted to the target's fixed point first, by
// round(c x 255) with c clamped to [0, 1], as GL converts colours for a
// fixed-point buffer: the alpha test compares that alpha with the reference
// converted the same way, and blending reads source and target channels as
// v / 255, blends in floating point and converts the result again.
//
// Header-only: the kernel-side test programs build the engine from source.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "testbed/board/Sim3dRaster.h"

namespace tb {

class Sim3dOutput {
public:
    // Comparison functions in GL's order (NEVER, LESS, EQUAL, LEQUAL,
    // GREATER, NOTEQUAL, GEQUAL, ALWAYS): whether `incoming` passes against
    // `reference`.
    enum class Func : std::uint32_t { Never, Less, Equal, LEqual, Greater, NotEqual, GEqual, Always };
    template <class T>
    static bool Passes(Func f, T incoming, T reference) {
        switch (f) {
        case Func::Never: return false;
        case Func::Less: return incoming < reference;
        case Func::Equal: return incoming == reference;
        case Func::LEqual: return incoming <= reference;
        case Func::Greater: return incoming > reference;
        case Func::NotEqual: return incoming != reference;
        case Func::GEqual: return incoming >= reference;
        case Func::Always: return true;
        }
        return false;
    }
    // Stencil operations (KEEP, ZERO, REPLACE, INCR, DECR, INVERT, INCR_WRAP, DECR_WRAP).
    enum class StencilOp : std::uint32_t { Keep, Zero, Replace, Incr, Decr, Invert, IncrWrap, DecrWrap };
    // Blend factors and equations.
    enum class Factor : std::uint32_t {
        Zero,
        One,
        SrcColour,
        OneMinusSrcColour,
        DstColour,
        OneMinusDstColour,
        SrcAlpha,
        OneMinusSrcAlpha,
        DstAlpha,
        OneMinusDstAlpha,
        ConstColour,
        OneMinusConstColour,
        ConstAlpha,
        OneMinusConstAlpha,
        SrcAlphaSaturate
    };
    enum class Equation : std::uint32_t { Add, Subtract, ReverseSubtract, Min, Max };

    struct Stencil {
        Func func = Func::Always;
        std::uint32_t ref = 0, valueMask = 0xFF, writeMask = 0xFF;
        StencilOp fail = StencilOp::Keep, depthFail = StencilOp::Keep, pass = StencilOp::Keep;
    };

    // State.
    bool scissor = false;
    std::int32_t scissorX = 0, scissorY = 0, scissorW = 0, scissorH = 0;  // window coordinates, y from the bottom
    bool alphaTest = false;
    Func alphaFunc = Func::Always;
    float alphaRef = 0;
    bool stencilTest = false;
    Stencil front, back;
    bool depthTest = false, depthWrite = true;
    Func depthFunc = Func::Less;
    // The depth buffer's element: depth of `depthBits` bits over 8 bits of
    // stencil (24 and a stencil: 32-bit elements), or depth alone in the
    // whole element (16 or 32 bits).
    std::uint32_t depthBits = 24;
    bool depthStencil = true;
    bool blend = false;
    Factor srcRgb = Factor::One, dstRgb = Factor::Zero, srcAlpha = Factor::One, dstAlpha = Factor::Zero;
    Equation eqRgb = Equation::Add, eqAlpha = Equation::Add;
    float blendColour[4] = {0, 0, 0, 0};
    bool logicOp = false;
    std::uint32_t logicCode = 3;    // GL's order from CLEAR (0) to SET (15); 3 COPY
    std::uint32_t colourMask = 15;  // bit 0 red to bit 3 alpha

    // A window depth as the fixed-point value of `bits` bits a depth buffer
    // holds: round(z (2^bits - 1)), z clamped to [0, 1].
    static std::uint32_t DepthFixed(float z, std::uint32_t bits) {
        const double m = double((std::uint64_t(1) << bits) - 1);
        const double d = z != z ? 0.0 : std::clamp(double(z), 0.0, 1.0) * m;
        return static_cast<std::uint32_t>(std::llround(d));
    }
    static std::uint32_t Depth24(float z) { return DepthFixed(z, 24); }
    // A channel as an unsigned normalised field of `bits` bits.
    static std::uint32_t Unorm(float c, int bits) {
        const double m = double((1u << bits) - 1);
        const double v = c != c ? 0.0 : std::clamp(double(c), 0.0, 1.0) * m;
        return static_cast<std::uint32_t>(std::lround(v));
    }

    // One fragment of colour `colour` (red, green, blue, alpha) at the
    // fragment's pixel; null elements are buffers the target does not have.
    // Answers whether the colour was written.
    bool Write(const Sim3dRaster::Fragment& f, const float colour[4], std::uint8_t* colourElement,
               std::uint8_t* depthElement) const {
        float in[4];
        for (int ch = 0; ch < 4; ++ch) in[ch] = static_cast<float>(Unorm(colour[ch], 8)) / 255.0f;
        const bool alphaPasses = !alphaTest || Passes(alphaFunc, Unorm(colour[3], 8), Unorm(alphaRef, 8));
        if (!Tested(f, alphaPasses, depthElement) || colourElement == nullptr) return false;

        static constexpr int kByte[4] = {2, 1, 0, 3};  // red, green, blue, alpha in the element
        float d[4];
        for (int ch = 0; ch < 4; ++ch) d[ch] = colourElement[kByte[ch]] / 255.0f;
        float out[4];
        for (int ch = 0; ch < 4; ++ch) out[ch] = in[ch];
        // With a logic operation on, colours are not blended.
        if (blend && !logicOp) Blend(out, d);
        std::uint32_t v[4];
        for (int ch = 0; ch < 4; ++ch) v[ch] = Unorm(out[ch], 8);
        if (logicOp)
            for (int ch = 0; ch < 4; ++ch) v[ch] = Logic(logicCode, v[ch], colourElement[kByte[ch]]) & 0xFF;
        for (int ch = 0; ch < 4; ++ch)
            if (colourMask & (1u << ch)) colourElement[kByte[ch]] = static_cast<std::uint8_t>(v[ch]);
        return true;
    }
    // The same for a target of halves or floats, whose pixel `rgba` holds
    // red, green, blue and alpha as floats: the colour is neither clamped
    // nor converted, the alpha test compares it as it stands, blending
    // reads the pixel as it stands, and a logic operation, which works on
    // the bits of fixed-point channels, leaves the colour as it is (and
    // still turns blending off).
    bool WriteFloats(const Sim3dRaster::Fragment& f, const float colour[4], float rgba[4],
                     std::uint8_t* depthElement) const {
        const bool alphaPasses = !alphaTest || Passes(alphaFunc, colour[3], alphaRef);
        if (!Tested(f, alphaPasses, depthElement) || rgba == nullptr) return false;
        float out[4];
        for (int ch = 0; ch < 4; ++ch) out[ch] = colour[ch];
        if (blend && !logicOp) Blend(out, rgba);
        for (int ch = 0; ch < 4; ++ch)
            if (colourMask & (1u << ch)) rgba[ch] = out[ch];
        return true;
    }

    // GL's sixteen logic operations on source s and destination d.
    static std::uint32_t Logic(std::uint32_t code, std::uint32_t s, std::uint32_t d) {
        switch (code & 15) {
        case 0: return 0;
        case 1: return s & d;
        case 2: return s & ~d;
        case 3: return s;
        case 4: return ~s & d;
        case 5: return d;
        case 6: return s ^ d;
        case 7: return s | d;
        case 8: return ~(s | d);
        case 9: return ~(s ^ d);
        case 10: return ~d;
        case 11: return s | ~d;
        case 12: return ~s;
        case 13: return ~s | d;
        case 14: return ~(s & d);
        default: return 0xFF;
        }
    }

private:
    // The scissor test, the alpha test's answer, the stencil and depth
    // tests and their writes to the depth element: whether the fragment's
    // colour is to be written.
    bool Tested(const Sim3dRaster::Fragment& f, bool alphaPasses, std::uint8_t* depthElement) const {
        if (scissor && (f.x < scissorX || f.y < scissorY || f.x >= scissorX + scissorW || f.y >= scissorY + scissorH))
            return false;
        if (!alphaPasses) return false;
        std::uint32_t ds = 0;
        if (depthElement != nullptr) std::memcpy(&ds, depthElement, DepthBytes());
        const std::uint32_t stored = depthStencil ? ds >> 8 : ds;
        std::uint32_t stencil = depthStencil ? ds & 0xFF : 0;
        const Stencil& st = f.front ? front : back;
        const bool hasStencil = stencilTest && depthElement != nullptr && depthStencil;
        if (hasStencil && !Passes(st.func, st.ref & st.valueMask & 0xFF, stencil & st.valueMask)) {
            stencil = Apply(st.fail, stencil, st);
            Store(depthElement, stored, stencil);
            return false;
        }
        bool depthPass = true;
        std::uint32_t depth = stored;
        if (depthTest && depthElement != nullptr) {
            const std::uint32_t z = DepthFixed(f.z, depthBits);
            depthPass = Passes(depthFunc, z, stored);
            if (depthPass && depthWrite) depth = z;
        }
        if (hasStencil) stencil = Apply(depthPass ? st.pass : st.depthFail, stencil, st);
        if (depthElement != nullptr && (hasStencil || depth != stored)) Store(depthElement, depth, stencil);
        return depthPass;
    }
    std::uint32_t DepthBytes() const { return depthStencil ? 4 : depthBits / 8; }
    // Blends source `out` with destination d in place, channel by channel.
    void Blend(float out[4], const float d[4]) const {
        float sf[4], df[4];
        for (int ch = 0; ch < 4; ++ch) {
            sf[ch] = FactorOf(ch < 3 ? srcRgb : srcAlpha, ch, out, d);
            df[ch] = FactorOf(ch < 3 ? dstRgb : dstAlpha, ch, out, d);
        }
        for (int ch = 0; ch < 4; ++ch) {
            const float s = out[ch] * sf[ch], t = d[ch] * df[ch];
            float r = 0;
            switch (ch < 3 ? eqRgb : eqAlpha) {
            case Equation::Add: r = s + t; break;
            case Equation::Subtract: r = s - t; break;
            case Equation::ReverseSubtract: r = t - s; break;
            case Equation::Min: r = std::min(out[ch], d[ch]); break;
            case Equation::Max: r = std::max(out[ch], d[ch]); break;
            }
            out[ch] = r;
        }
    }
    void Store(std::uint8_t* element, std::uint32_t depth, std::uint32_t stencil) const {
        const std::uint32_t w = depthStencil ? (depth << 8) | (stencil & 0xFF) : depth;
        std::memcpy(element, &w, DepthBytes());
    }
    static std::uint32_t Apply(StencilOp op, std::uint32_t s, const Stencil& st) {
        std::uint32_t r = s;
        switch (op) {
        case StencilOp::Keep: r = s; break;
        case StencilOp::Zero: r = 0; break;
        case StencilOp::Replace: r = st.ref & 0xFF; break;
        case StencilOp::Incr: r = s < 0xFF ? s + 1 : 0xFF; break;
        case StencilOp::Decr: r = s > 0 ? s - 1 : 0; break;
        case StencilOp::Invert: r = ~s & 0xFF; break;
        case StencilOp::IncrWrap: r = (s + 1) & 0xFF; break;
        case StencilOp::DecrWrap: r = (s - 1) & 0xFF; break;
        }
        // Only the bits of the write mask change.
        return (s & ~st.writeMask) | (r & st.writeMask);
    }
    float FactorOf(Factor f, int ch, const float s[4], const float d[4]) const {
        switch (f) {
        case Factor::Zero: return 0;
        case Factor::One: return 1;
        case Factor::SrcColour: return s[ch];
        case Factor::OneMinusSrcColour: return 1 - s[ch];
        case Factor::DstColour: return d[ch];
        case Factor::OneMinusDstColour: return 1 - d[ch];
        case Factor::SrcAlpha: return s[3];
        case Factor::OneMinusSrcAlpha: return 1 - s[3];
        case Factor::DstAlpha: return d[3];
        case Factor::OneMinusDstAlpha: return 1 - d[3];
        case Factor::ConstColour: return std::clamp(blendColour[ch], 0.0f, 1.0f);
        case Factor::OneMinusConstColour: return 1 - std::clamp(blendColour[ch], 0.0f, 1.0f);
        case Factor::ConstAlpha: return std::clamp(blendColour[3], 0.0f, 1.0f);
        case Factor::OneMinusConstAlpha: return 1 - std::clamp(blendColour[3], 0.0f, 1.0f);
        case Factor::SrcAlphaSaturate: return ch == 3 ? 1 : std::min(s[3], 1 - d[3]);
        }
        return 0;
    }
};

}  // namespace tb
