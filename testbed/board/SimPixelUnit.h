// The simulated board's pixel unit: it runs the quad draws of the render
// core's colour program (fills, copies, scaled and colour-converted blits)
// and writes their pixels into board memory.
//
// It watches the register writes of the command engine:
//   - the program words: inline in the windows 0-23 (register 0x8F selects
//     window k / 8, registers 0x90 + (2k mod 16) and the next one hold word
//     k, low half first);
//   - the constant registers: constant r in the vector-constant window
//     24 + r / 8 (0x8F bit 30), registers 0x90 + 2 (r mod 8) and the next;
//   - the program control word, register 0xF0: bits 16-23 the first word run;
//   - the texture units: a write of 0x70 + u opens unit u (the value is its
//     mode word), whose surface (0x78 address, 0x79 location word, 0x7A
//     height word), sampling word (0x7C: low bits 0 point, 0x12 linear) and
//     level word (0x7D) follow, up to the first write of a register that is
//     not a unit's; 0x74 + u opens a view, whose writes are not a unit's;
//     a mode word with bit 19 samples a level of a packed mip tail: the
//     surface is the tail's first level, the level word's bits 15-18 the
//     tail index i, and the level is the first one's size halved i times
//     (at least 1), its texels at the tail position of index i (x 0, 16,
//     24, 16, 24 and y 0, 0, 0, 8, 8 in elements);
//   - the enabled sources, bits 20-23 of register 0x88;
//   - the draw: per source i the corners top-left, top-right and bottom-left
//     (0x48, 0x49, 0x4A opening a corner, 0x4C its slice coordinate, 0x4E its
//     t and 0x55 + i its s), then the quad (0x50 x, 0x4E y, 0x4F height and
//     0x5E width, whose write draws);
//   - colour target 0: 0xB0 address, 0xB1 location word.
//
// The program is read from the start word to three words past the first
// word carrying the marker. Its words are recognised as the stages of the
// colour program by their forms, with the operand fields, the half-select
// pair (bits 38-39) and the marker left out of the comparison, and each
// stage is evaluated with its own maths:
//   - output pair: two words writing the target from two register codes
//     (channels 0, 1 from the first, 2, 3 from the second); also the
//     variant into the colour outputs 17 and 19, which multiplies both
//     halves of its second operand by the low half of the constant its
//     SrcE names (16: by 1; the scale pair of the wide formats otherwise);
//   - fill tail (7 words, or 15 keeping x inside a span): the colour from
//     the two constants its output words name, pixels outside [x0, x1) of
//     the span constant left alone;
//   - colour matrix: three multiply-add pairs, out = R + sum of in_k x row_k,
//     in_k the half of the input code its word selects (bits 38-39: 3 the
//     high half, 0 the low), and the optional word copying the input's
//     alpha into the result;
//   - average of n samples: sum of the samples' pairs times (1/n, 0)'s 1/n;
//   - luminance (five words): L = w0 c0 + w1 c1 + w2 c2 with the weights
//     (w0, w1) and (w2, w3) of its two constants, and alpha times w3. Its
//     last two words write the colour output (alias code 45): the first
//     (both lanes reading the low halves) L into channels 0 and 1, the
//     second L into channel 2 and c3 x w3 into channel 3, the high half of
//     its addend being cleared by the third word. The weights add up to w3
//     = 256/255, so a white source (255/256 in every channel) gives 1.0.
//     Its second word carries the marker, so the program ends with the
//     stage's output writes: the output pair the tail closes with never
//     runs;
//   - rounding (a word pair per register code, its slot code choosing the
//     halves: 28 both, 29 the low, 30 the high): a signed value v becomes
//     the fraction c v + 1 - floor(c v + 1) of its field, c the low half of
//     the stage's constant: the two's complement of v in a field whose
//     largest positive value is c (0.5 for sources whose 8-bit signed
//     channels are fractions of 128, 127/256, 511/1024 or 32767/65536 for
//     sources whose values reach 1.0), written through the target's
//     unsigned conversion;
//   - gamma, decoding (ten words) and encoding (22): per colour channel the
//     polynomials whose coefficient rows its constants hold, evaluated from
//     the highest coefficient down; decoding gives the split pair's high
//     half below its low half (11/255), encoding the upper curve from the
//     split's low half (19/255) on and register 16's low half below its
//     high half (1/255). Alpha runs through the rows' alpha entries (0 0 1
//     0 ...: unchanged) and is never replaced.
// Any other word fails the draw with its index and value in Error().
//
// A register code holds two channels (low and high half). Source sample i
// arrives in codes 4i (channels 0, 1) and 4i + 2 (channels 2, 3): red,
// green, blue, alpha for colour textures; for the 4:2:2 formats the sample
// is (Cb, Y, Cr, 1), the order the matrix stage reads (Y the high half of
// the first code, Cb its low half, Cr the low half of the second). A
// one-channel texture gives (v, v, v, 1), a luminance-alpha one (L, L, L,
// A), a two-channel one (c0, c1, 0, 1): the planar layouts' matrix words
// read Y from the high half of the first plane's first code and chroma
// from the low or high halves the words select.
//
// Attributes are interpolated at the pixel's top-left corner: the driver's
// corner records already carry the half-pixel offset of the pixel centres.
// Point sampling takes texel floor(s x width); linear sampling weights the
// four texels around s x width - 0.5, clamped to the edges. Channels of 8
// bits are fractions of 256 (the driver unpacks colour keys so, and its
// colour matrices subtract 1/16 and 1/2 for luma 16 and chroma 128), signed
// 8-bit channels fractions of 128; those of 16 bits are unsigned normalised
// (v / 65535, as the driver packs them). The packed 16-bit colour formats
// (78, 70, 74) and the luminance ones (48, 81) are read and written as the
// 3D path's colour targets read and write them; 80 is one 16-bit channel,
// as the 3D texture units read it (the built-in copies view 8- and 16-bit
// surfaces as elements of 48 and 80); the 4:2:2 surfaces are 88. The float
// formats, four halves (60) or four floats (52), are read and written
// unclamped, as the colour targets hold them. The target takes each channel
// rounded to the nearest step, clamped to the field; a signed target's
// fields are written as unsigned ones (the rounding stage has encoded them).
//
// Header-only: the kernel-side test programs build the engine from source.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "testbed/board/Sim2dEngine.h"
#include "testbed/board/Sim3dTarget.h"
#include "testbed/render/PacketDecode.h"

namespace tb {

class SimPixelUnit {
public:
    using Access = std::function<std::uint8_t*(std::uint32_t gpu, std::uint32_t bytes)>;
    // The byte address of element (x, y) of a surface given by its address
    // and location word, for the tiled layouts this model does not know
    // (elements other than 32 bits); ~0 when the rig does not know it either.
    using Layout =
        std::function<std::uint64_t(std::uint32_t address, std::uint32_t word1, std::uint32_t x, std::uint32_t y)>;
    enum class Result { None, Drawn, Fault };

    void SetLayout(Layout layout) { layout_ = std::move(layout); }

    static constexpr std::uint32_t kMaxWords = 192;
    static constexpr std::uint32_t kSources = 4;

    // Takes one register write the engine applied to `st`; answers Drawn or
    // Fault for the write that draws, None for the others.
    Result Observe(const render::RegisterState& st, std::uint8_t reg, std::uint32_t value, std::uint32_t memConfig,
                   const Access& at) {
        if (reg >= 0x70 && reg <= 0x73) {
            unit_ = static_cast<int>(reg - 0x70);
            units_[unit_].mode = value;
        } else if (reg >= 0x74 && reg <= 0x77) {
            unit_ = -1;
        } else if (unit_ >= 0 && (reg == 0x78 || reg == 0x79 || reg == 0x7A || reg == 0x7C || reg == 0x7D)) {
            Unit& u = units_[unit_];
            if (reg == 0x78) u.address = value;
            if (reg == 0x79) u.location = value;
            if (reg == 0x7A) u.height = value;
            if (reg == 0x7C) u.sampling = value;
            if (reg == 0x7D) u.level = value;
        } else if (!render::RegisterState::IsUnitBanked(reg)) {
            unit_ = -1;  // the unit's writes are over: 0x78-0x7A now belong to others (the 2D engine's source)
        }
        switch (reg) {
        case 0x48:
        case 0x49:
        case 0x4A: corner_ = reg - 0x48u; break;
        case 0x4C: slice_ = F(value); break;
        case 0x4E: t_ = F(value); break;
        case 0x55:
        case 0x56:
        case 0x57:
        case 0x58: {
            Corner& c = corners_[reg - 0x55][corner_ % 3];
            c = Corner{F(value), t_, slice_};
            break;
        }
        case 0x50: quadX_ = F(value), quadY_ = t_; break;
        case 0x4F: quadH_ = F(value); break;
        case 0x5E: return Draw(st, F(value), memConfig, at);
        default: break;
        }
        return Result::None;
    }

    const std::string& Error() const { return error_; }
    std::uint32_t Draws() const { return draws_; }

    // Word field access, as this unit reads the words.
    static constexpr std::uint64_t kDest = 0x7Full << 8, kSrcA = 0x7Full << 15, kSrcB = 0x7Full << 22,
                                   kSrcE = 0x7Full << 46, kHalf = 3ull << 38;
    static std::uint32_t Class(std::uint64_t w) { return static_cast<std::uint32_t>(w >> 60); }
    static bool Marked(std::uint64_t w) { return Class(w) == 1 || Class(w) >= 12; }
    static std::uint64_t Unmarked(std::uint64_t w) {
        if (Class(w) == 1) return w & ~(1ull << 60);
        if (Class(w) >= 12) return w & ~(1ull << 62);
        return w;
    }
    static std::uint32_t Dest(std::uint64_t w) { return (w >> 8) & 0x7F; }
    static std::uint32_t SrcA(std::uint64_t w) { return (w >> 15) & 0x7F; }
    static std::uint32_t SrcB(std::uint64_t w) { return (w >> 22) & 0x7F; }
    static std::uint32_t SrcE(std::uint64_t w) { return (w >> 46) & 0x7F; }
    static bool HighHalf(std::uint64_t w) { return ((w >> 38) & 3) == 3; }

private:
    struct Unit {
        std::uint32_t mode = 0, address = 0, location = 0, height = 0, sampling = 0, level = 0;
    };
    // Positions of the levels of a packed mip tail, by tail index.
    static constexpr std::uint32_t kTailX[5] = {0, 16, 24, 16, 24}, kTailY[5] = {0, 0, 0, 8, 8};
    static constexpr std::uint32_t kTailLevel = 1u << 19;
    struct Corner {
        float s = 0, t = 0, r = 0;
    };
    struct Pair {
        float lo = 0, hi = 0;
    };
    struct Colour {
        float c[4] = {0, 0, 0, 0};
    };

    // The stages of a program, in order.
    struct Stage {
        enum Kind { Output, Fill, Matrix, Average, Luma, Round, Gamma } kind;
        std::uint32_t a = 0, b = 0;     // output codes; fill colour constants
        std::uint32_t span = 0;         // fill span constant (0: none)
        std::uint32_t mRow[3][2] = {};  // matrix: constant rows (two per row)
        std::uint32_t mOffset[2] = {};  // matrix: offset constants
        std::uint32_t mIn[3] = {};      // matrix: input codes
        bool mHigh[3] = {};             // matrix: which half of each input
        std::uint32_t mOut[2] = {};     // matrix: result codes
        int alphaFrom = -1;             // matrix: input code whose high half becomes the result's
        std::uint32_t samples = 0;      // average: the samples' first codes are 4i, second 4i + 2
        std::uint32_t scale = 0;  // average: the (1/n, 0) constant; luma: the second weight pair; round: its constant
        std::uint32_t in[2] =
            {};               // luma: the sample's codes; round: the code (in[0]) and its halves (in[1]: 1 low, 2 high)
        bool encode = false;  // gamma: encoding (lower and upper curve) or decoding
        std::uint32_t x[2] = {};         // gamma: input codes of channels 0-1 and 2-3
        std::uint32_t lower[4][2] = {};  // gamma: coefficient k of the (lower) curve, per code
        std::uint32_t upper[5][2] = {};  // gamma, encoding: coefficient k of the upper curve
        std::uint32_t split = 0;         // gamma: the split pair
        std::uint32_t below = 0;         // gamma: the register the selection takes below the split
        bool belowHigh = false;          //        and its half
    };

    static float F(std::uint32_t v) { return __builtin_bit_cast(float, v); }
    static std::uint32_t Bits(float f) { return __builtin_bit_cast(std::uint32_t, f); }

    bool Fail(const std::string& why) {
        error_ = why;
        return false;
    }
    static std::string Hex(std::uint64_t v) {
        char b[24];
        std::snprintf(b, sizeof b, "%016llX", static_cast<unsigned long long>(v));
        return b;
    }

    static std::uint64_t Word(const render::RegisterState& st, std::uint32_t k) {
        const std::uint32_t bank = k >> 3;
        const std::uint8_t lo = static_cast<std::uint8_t>(0x90 + ((2 * k) & 15));
        return std::uint64_t(st.Window(bank, static_cast<std::uint8_t>(lo + 1))) << 32 | st.Window(bank, lo);
    }
    static Pair Constant(const render::RegisterState& st, std::uint32_t r) {
        const std::uint32_t bank = 64 + (((r >> 3) + 24) & 63);
        const std::uint8_t x = static_cast<std::uint8_t>(0x90 + 2 * (r & 7));
        return Pair{F(st.Window(bank, x)), F(st.Window(bank, static_cast<std::uint8_t>(x + 1)))};
    }

    // Word forms, unmarked, with their variable fields cleared.
    static bool Is(std::uint64_t w, std::uint64_t form, std::uint64_t variable) {
        return (Unmarked(w) & ~variable) == (Unmarked(form) & ~variable);
    }
    static constexpr std::uint64_t kOutLow = 0xA0840C1FFFC02D1Dull, kOutHigh = 0xA0840C1FFFC12D1Eull;
    static constexpr std::uint64_t kOutColourLow = 0xA024034FE03F911Cull, kOutColourHigh = 0xA024034FE0BF931Cull;
    static constexpr std::uint64_t kMadConstant = 0xB04601DFE00B041Cull, kMadRegister = 0xA0468D1FE002061Cull;
    static constexpr std::uint64_t kAlphaCopy = 0xA0840C3FFFC1091Eull;
    static constexpr std::uint64_t kAverageFirst = 0xA025804FE03F841Cull, kAverageNext = 0xA0458C5FE104001Cull;
    // Luminance: two weighted sums into temporaries, the clearing of the
    // addend's high half, and the two writes of the colour output.
    static constexpr std::uint64_t kLuma[5] = {0xA025800FE03F841Dull, 0xE0458FCFE002051Dull, 0xAE9FCF0FFFFF851Eull,
                                               0xA045CC0FE082AD1Dull, 0xA045CD5FE082AD1Eull};
    // Rounding: (c v + 1) into a temporary, then its fraction back.
    static constexpr std::uint64_t kRoundScale = 0xA045807FE03F841Cull, kRoundFraction = 0xA29FCF1FFFC2001Cull;
    static constexpr std::uint64_t kSlot = 0x1Full, kSrcC = 0x7Full << 29,
                                   kOperands = kDest | kSrcA | kSrcB | kSrcC | kSrcE;
    // Gamma: decoding, then encoding (lower curve, upper curve, selections).
    static constexpr std::uint64_t kGammaDecode[10] = {
        0xB047015FE00D041Cull, 0xB047415FE08D851Cull, 0xAC460150803F861Cull, 0xAC464150A0BF871Cull,
        0xAC458150C03F841Cull, 0xAC45C150E0BF851Cull, 0xA3C7804FE03F831Cull, 0xAE87833FFFFF840Cull,
        0xA3C7804FE0BF811Cull, 0xAE87833FFFFF8508ull};
    static constexpr std::uint64_t kGammaEncode[22] = {
        0xB047015FE00D041Cull, 0xB047415FE08D851Cull, 0xAC460150803F861Cull, 0xAC464150A0BF871Cull,
        0xAC458150C03F841Cull, 0xAC45C150E0BF851Cull, 0xB049815FE012081Cull, 0xB049C15FE092891Cull,
        0xAC488151003F861Cull, 0xAC48C15120BF871Cull, 0xAC480150C03F881Cull, 0xAC484150E0BF891Cull,
        0xAC478151003F861Cull, 0xAC47C15120BF871Cull, 0xA3CA004FE03F837Cull, 0xAE9FCF1FFFC3040Cull,
        0xA3CA004FE0BF837Cull, 0xAE9FCF1FFFC3850Cull, 0xA3CA034FE03F831Cull, 0xAE84030FFFFF840Cull,
        0xE3CA034FE0BF811Cull, 0xAE84030FFFFF8508ull};
    static bool Matches(const std::uint64_t* w, const std::uint64_t* form, std::uint32_t n, std::uint32_t have) {
        if (have < n) return false;
        for (std::uint32_t k = 0; k < n; ++k)
            if (!Is(w[k], form[k], kOperands)) return false;
        return true;
    }
    static std::uint32_t SrcC(std::uint64_t w) { return (w >> 29) & 0x7F; }
    static bool HighE(std::uint64_t w) {
        return ((w >> 36) & 3) == 3;
    }  // both lanes read the high half of the third operand

    // The fill tail: seven words, and eight more that keep x inside a span.
    static constexpr std::uint64_t kFill[15] = {0xAC85800F5FFF841Dull, 0xA2C5F30FE13F851Dull, 0xA3C5C30FE17F83BCull,
                                                0xAE86031FFFFF9100ull, 0xAE86031FFFFF9300ull, 0xAE86431FFFFF9110ull,
                                                0xAE86431FFFFF9310ull, 0xA2C6F10FE13F951Cull, 0xAC8581F2BFFF961Cull,
                                                0xB045C0DFE588171Cull, 0xAC9FCC12DFCB941Cull, 0xA3C6804FE53F8C1Cull,
                                                0xA3C6834FE53F8C2Full, 0xAE9FCF1FFFCC1102ull, 0xAE9FCF1FFFCD1303ull};

    // Recognises the program's stages; false with the reason in error_.
    bool Decode(const std::uint64_t* w, std::uint32_t n, std::uint32_t start, std::vector<Stage>* out) {
        std::uint32_t p = 0;
        auto bad = [&](const char* what) {
            return Fail(std::string(what) + " at word " + std::to_string(start + p) + ": " + Hex(w[p]));
        };
        while (p < n) {
            const std::uint64_t x = w[p];
            if (Unmarked(x) == 0) {  // filler
                ++p;
                continue;
            }
            Stage s{};
            if (p + 1 < n && Is(x, kOutLow, kSrcA) && Is(w[p + 1], kOutHigh, kSrcA)) {
                s.kind = Stage::Output, s.a = SrcA(x), s.b = SrcA(w[p + 1]);
                p += 2;
            } else if (p + 1 < n && Is(x, kOutColourLow, kSrcB | kSrcE) &&
                       Is(w[p + 1], kOutColourHigh, kSrcB | kSrcE)) {
                // A product of the second operand's halves and the low half
                // of the constant pair its SrcE names: 16 the unit value, or
                // the scale pair of the wide destinations.
                if (SrcE(x) != SrcE(w[p + 1])) return bad("an output pair through two scale pairs");
                s.kind = Stage::Output, s.a = SrcB(x), s.b = SrcB(w[p + 1]), s.scale = SrcE(x);
                p += 2;
            } else if (p + 7 <= n && Is(x, kFill[0], 0)) {
                for (std::uint32_t k = 0; k < 7; ++k)
                    if (!Is(w[p + k], kFill[k], k >= 3 ? kSrcE : 0)) return bad("a fill tail word out of form");
                s.kind = Stage::Fill, s.a = SrcE(w[p + 3]), s.b = SrcE(w[p + 5]);
                p += 7;
                if (p + 8 <= n && Unmarked(w[p]) != 0) {
                    for (std::uint32_t k = 7; k < 15; ++k)
                        if (!Is(w[p + k - 7], kFill[k], k == 11 ? kSrcE : 0))
                            return bad("a fill span word out of form");
                    s.span = SrcE(w[p + 4]);
                    p += 8;
                }
            } else if (Matches(w + p, kGammaEncode, 22, n - p) || Matches(w + p, kGammaDecode, 10, n - p)) {
                const std::uint64_t* g = w + p;
                s.kind = Stage::Gamma, s.encode = Matches(w + p, kGammaEncode, 22, n - p);
                // The lower (or only) curve: c3 x + c2, then x (that) + c1, then x (that) + c0.
                for (int h = 0; h < 2; ++h) {
                    s.x[h] = SrcB(g[h]);
                    s.lower[3][h] = SrcE(g[h]), s.lower[2][h] = SrcA(g[h]);
                    s.lower[1][h] = SrcE(g[2 + h]), s.lower[0][h] = SrcE(g[4 + h]);
                    if (SrcC(g[2 + h]) != Dest(g[h]) || SrcC(g[4 + h]) != Dest(g[2 + h]) || SrcB(g[2 + h]) != s.x[h] ||
                        SrcB(g[4 + h]) != s.x[h])
                        return bad("a gamma curve word out of its chain");
                }
                const std::uint32_t res[2] = {Dest(g[4]), Dest(g[5])};
                std::uint32_t sel = 6;
                if (s.encode) {
                    for (int h = 0; h < 2; ++h) {
                        s.upper[4][h] = SrcE(g[6 + h]), s.upper[3][h] = SrcA(g[6 + h]);
                        for (int k = 2; k >= 0; --k) s.upper[k][h] = SrcE(g[6 + 2 * (3 - k) + h]);
                        for (int k = 1; k <= 3; ++k)
                            if (SrcC(g[6 + 2 * k + h]) != Dest(g[4 + 2 * k + h]) || SrcB(g[6 + 2 * k + h]) != s.x[h])
                                return bad("a gamma curve word out of its chain");
                        // The upper result replaces the lower one from the split on.
                        if (SrcB(g[14 + 2 * h]) != s.x[h] || SrcA(g[15 + 2 * h]) != Dest(g[12 + h]) ||
                            Dest(g[15 + 2 * h]) != res[h])
                            return bad("a gamma selection of other registers");
                    }
                    sel = 18;
                }
                s.split = SrcE(g[sel]), s.below = SrcE(g[sel + 1]), s.belowHigh = HighE(g[sel + 1]);
                if (SrcB(g[sel]) != s.x[0] || SrcB(g[sel + 2]) != s.x[1] || SrcE(g[sel + 2]) != s.split ||
                    Dest(g[sel + 1]) != res[0] || Dest(g[sel + 3]) != res[1] || SrcE(g[sel + 3]) != s.below)
                    return bad("a gamma selection of other registers");
                s.a = res[0], s.b = res[1];
                p += s.encode ? 22 : 10;
            } else if (p + 6 <= n && Is(x, kMadConstant, kDest | kSrcA | kSrcB | kSrcE | kHalf)) {
                s.kind = Stage::Matrix;
                for (std::uint32_t r = 0; r < 3; ++r) {
                    const std::uint64_t a = w[p + 2 * r], b = w[p + 2 * r + 1];
                    const std::uint64_t form = r == 0 ? kMadConstant : kMadRegister;
                    if (!Is(a, form, kDest | kSrcA | kSrcB | kSrcE | kHalf) ||
                        !Is(b, form, kDest | kSrcA | kSrcB | kSrcE | kHalf))
                        return bad("a matrix word out of form");
                    if (SrcB(a) != SrcB(b) || HighHalf(a) != HighHalf(b))
                        return bad("a matrix pair reading two inputs");
                    if (r > 0 && (SrcA(a) != s.mOut[0] || SrcA(b) != s.mOut[1]))
                        return bad("a matrix row not adding to the previous one");
                    if (r == 0) s.mOffset[0] = SrcA(a), s.mOffset[1] = SrcA(b);
                    s.mRow[r][0] = SrcE(a), s.mRow[r][1] = SrcE(b);
                    s.mIn[r] = SrcB(a), s.mHigh[r] = HighHalf(a);
                    s.mOut[0] = Dest(a), s.mOut[1] = Dest(b);
                }
                p += 6;
                if (p < n && Is(w[p], kAlphaCopy, kDest | kSrcA)) {
                    if (Dest(w[p]) != s.mOut[1]) return bad("an alpha copy into another register");
                    s.alphaFrom = static_cast<int>(SrcA(w[p]));
                    ++p;
                }
            } else if (p + 2 <= n && Is(x, kAverageFirst, kDest | kSrcB | kSrcE)) {
                // (1/n) x sample 0, then sample i added at 1/n into sample i - 1's codes.
                s.kind = Stage::Average, s.scale = SrcE(x);
                if (SrcB(x) != 0 || !Is(w[p + 1], kAverageFirst, kDest | kSrcB | kSrcE) || SrcB(w[p + 1]) != 2 ||
                    SrcE(w[p + 1]) != s.scale)
                    return bad("an average not starting from sample 0");
                std::uint32_t k = 2, i = 1;
                while (p + k + 2 <= n && Is(w[p + k], kAverageNext, kDest | kSrcA | kSrcB | kSrcE) &&
                       Is(w[p + k + 1], kAverageNext, kDest | kSrcA | kSrcB | kSrcE)) {
                    if (SrcB(w[p + k]) != 4 * i || SrcB(w[p + k + 1]) != 4 * i + 2)
                        return bad("an average out of order");
                    k += 2, ++i;
                }
                s.samples = i, s.a = Dest(w[p + k - 2]), s.b = Dest(w[p + k - 1]);
                p += k;
            } else if (Matches(w + p, kLuma, 5, n - p)) {
                const std::uint64_t* l = w + p;
                const std::uint32_t t0 = Dest(l[0]), t1 = Dest(l[1]);
                if (SrcA(l[1]) != t0 || SrcB(l[1]) != SrcB(l[0]) || SrcE(l[1]) != SrcE(l[0]) || Dest(l[2]) != t1 ||
                    SrcA(l[3]) != t1 || SrcA(l[4]) != t1 || SrcB(l[3]) != SrcB(l[4]) || SrcE(l[3]) != SrcE(l[4]) ||
                    Dest(l[3]) != 45 || Dest(l[4]) != 45)
                    return bad("a luminance word reading other registers");
                s.kind = Stage::Luma, s.a = t0, s.b = t1, s.in[0] = SrcB(l[0]), s.in[1] = SrcB(l[3]);
                s.span = SrcE(l[0]), s.scale = SrcE(l[3]);
                p += 5;
            } else if (p + 2 <= n && Is(x, kRoundScale, kOperands | kSlot) &&
                       Is(w[p + 1], kRoundFraction, kOperands | kSlot)) {
                const std::uint32_t slot = x & kSlot;
                if ((w[p + 1] & kSlot) != slot || (slot != 28 && slot != 29 && slot != 30))
                    return bad("a rounding pair on other slots");
                if (SrcA(w[p + 1]) != Dest(x) || Dest(w[p + 1]) != SrcB(x))
                    return bad("a rounding pair on two registers");
                s.kind = Stage::Round, s.in[0] = SrcB(x),
                s.in[1] = slot == 28   ? 3
                          : slot == 29 ? 1
                                       : 2,
                s.scale = SrcE(x);
                p += 2;
            } else {
                return bad("a word of no stage this unit runs");
            }
            out->push_back(s);
        }
        if (out->empty() ||
            (out->back().kind != Stage::Output && out->back().kind != Stage::Fill && out->back().kind != Stage::Luma))
            return Fail("the program writes no output");
        return true;
    }

    // Element (x, y) of a surface: tiled surfaces of other than 32-bit
    // elements through the rig's layout when it has one for them, everything
    // else by the 2D engine's model.
    std::uint8_t* ElementAt(const Sim2dEngine::Surface& s, std::uint32_t address, std::uint32_t word1, std::uint32_t x,
                            std::uint32_t y, std::uint32_t memConfig, const Access& at, std::uint32_t bytes) {
        std::uint64_t a = ~0ull;
        if (s.mode != 0 && s.bpp != 32 && s.bpp != 0 && layout_) a = layout_(address, word1, x, y);
        if (a == ~0ull) a = Sim2dEngine::PixelAddress(s, x, y, memConfig);
        if (a == ~0ull) {
            Fail("no layout for a tiled surface of " + std::to_string(s.bpp) + "-bit elements");
            return nullptr;
        }
        std::uint8_t* p = a >> 32 ? nullptr : at(static_cast<std::uint32_t>(a), bytes);
        if (p == nullptr) Fail("an element outside memory");
        return p;
    }

    // Texel (x, y) of a unit's surface as four channels; false when the
    // format is not one this unit reads.
    bool Texel(const Unit& u, const Sim2dEngine::Surface& s, std::uint32_t regFormat, std::uint32_t x, std::uint32_t y,
               std::uint32_t memConfig, const Access& at, Colour* out) {
        const std::uint8_t* p = ElementAt(s, u.address, u.location, x, y, memConfig, at, s.bpp / 8);
        if (p == nullptr) return false;
        switch (regFormat) {
        case 102:
        case 120:  // blue, green, red, alpha bytes
            for (int k = 0; k < 4; ++k) out->c[k] = p[k == 3 ? 3 : 2 - k] / 256.0f;
            return true;
        case 56:
        case 59:
        case 61:
        case 62:  // red, green, blue, alpha as 16-bit unsigned normalised
            for (int k = 0; k < 4; ++k) out->c[k] = static_cast<float>(p[2 * k] | p[2 * k + 1] << 8) / 65535.0f;
            return true;
        case 100:  // four unsigned bytes, channel k in byte k
            for (int k = 0; k < 4; ++k) out->c[k] = p[k] / 256.0f;
            return true;
        case 101:  // four signed bytes, channel k in byte k
            for (int k = 0; k < 4; ++k) out->c[k] = static_cast<std::int8_t>(p[k]) / 128.0f;
            return true;
        case 48:  // one channel
            out->c[0] = out->c[1] = out->c[2] = p[0] / 256.0f, out->c[3] = 1.0f;
            return true;
        case 81:  // luminance, alpha
            out->c[0] = out->c[1] = out->c[2] = p[0] / 256.0f, out->c[3] = p[1] / 256.0f;
            return true;
        case 60:  // red, green, blue, alpha as halves
            for (int k = 0; k < 4; ++k)
                out->c[k] = Sim3dTarget::FloatOfHalf(static_cast<std::uint16_t>(p[2 * k] | p[2 * k + 1] << 8));
            return true;
        case 52:  // red, green, blue, alpha as floats
            std::memcpy(out->c, p, 16);
            return true;
        case 80:  // one 16-bit channel, unsigned normalised, as the 3D texture units read it
            out->c[0] = out->c[1] = out->c[2] = static_cast<float>(p[0] | p[1] << 8) / 65535.0f, out->c[3] = 1.0f;
            return true;
        case 88: {  // 4:2:2 pairs Y0 Cb Y1 Cr
            const std::uint8_t* q = ElementAt(s, u.address, u.location, x & ~1u, y, memConfig, at, 4);
            if (q == nullptr) return false;
            out->c[0] = q[1] / 256.0f, out->c[1] = q[(x & 1) * 2] / 256.0f, out->c[2] = q[3] / 256.0f, out->c[3] = 1.0f;
            return true;
        }
        default: {
            // The packed 16-bit colour formats, as the colour targets read
            // them (each field widened by repeating its top bits); a channel
            // the format lacks reads 1.
            Sim3dTarget form;
            if (!Sim3dTarget::OfFormat(regFormat, &form) || form.Floats() || form.ElementBytes() != s.bpp / 8)
                return Fail("texture register format " + std::to_string(regFormat) + " is not read");
            std::uint8_t bgra[4];
            form.Load(p, bgra);
            for (int k = 0; k < 4; ++k) {
                const std::uint8_t b = bgra[k == 3 ? 3 : 2 - k];
                out->c[k] = b == 255 ? 1.0f : b / 256.0f;
            }
            return true;
        }
        }
    }

    bool Sample(std::uint32_t i, float s, float t, std::uint32_t memConfig, const Access& at, Colour* out) {
        const Unit& u = units_[i];
        // With its height word: a tiled surface of at most 16 x 16 elements
        // has a pitch of 32, whatever its width.
        const Sim2dEngine::Surface surf = Sim2dEngine::Surface::From(u.address, u.location, u.height);
        const std::uint32_t fmt = u.location >> 25;
        std::uint32_t W = u.location & 0xFFFF, H = u.height & 0xFFFF, ox = 0, oy = 0;
        if (W == 0 || H == 0) return Fail("source " + std::to_string(i) + " has no size");
        if (u.mode & kTailLevel) {
            const std::uint32_t tail = (u.level >> 15) & 15;
            if (tail >= 5) return Fail("tail index " + std::to_string(tail) + " has no position");
            W = W >> tail != 0 ? W >> tail : 1, H = H >> tail != 0 ? H >> tail : 1;
            ox = kTailX[tail], oy = kTailY[tail];
        }
        auto clampTo = [ox, oy](long v, std::uint32_t n, bool y) {
            return static_cast<std::uint32_t>(v < 0 ? 0 : v >= long(n) ? n - 1 : v) + (y ? oy : ox);
        };
        const std::uint32_t filter = u.sampling & 0x7F;
        if (filter == 0) {
            return Texel(u, surf, fmt, clampTo(std::lround(std::floor(double(s) * W)), W, false),
                         clampTo(std::lround(std::floor(double(t) * H)), H, true), memConfig, at, out);
        }
        if (filter != 0x12) return Fail("sampling word " + Hex(u.sampling) + " is not modelled");
        if (fmt == 88) return Fail("linear sampling of a 4:2:2 texture is not modelled");
        const double px = double(s) * W - 0.5, py = double(t) * H - 0.5;
        const double fx = std::floor(px), fy = std::floor(py);
        const double ax = px - fx, ay = py - fy;
        Colour q[4];
        const long x0 = static_cast<long>(fx), y0 = static_cast<long>(fy);
        for (int k = 0; k < 4; ++k)
            if (!Texel(u, surf, fmt, clampTo(x0 + (k & 1), W, false), clampTo(y0 + (k >> 1), H, true), memConfig, at,
                       &q[k]))
                return false;
        for (int c = 0; c < 4; ++c)
            out->c[c] = static_cast<float>((q[0].c[c] * (1 - ax) + q[1].c[c] * ax) * (1 - ay) +
                                           (q[2].c[c] * (1 - ax) + q[3].c[c] * ax) * ay);
        return true;
    }

    // Writes one pixel of colour target 0.
    bool Store(const render::RegisterState& st, const Sim2dEngine::Surface& d, std::uint32_t fmt, std::uint32_t x,
               std::uint32_t y, const Colour& c, std::uint32_t memConfig, const Access& at) {
        std::uint8_t* p = ElementAt(d, st.Reg(0xB0), st.Reg(0xB1), x, y, memConfig, at, d.bpp / 8);
        if (p == nullptr) return false;
        // m: the scale (256 for 8-bit fractions, 65535 for 16-bit unsigned
        // normalised channels); results clamped to the field.
        auto unorm = [](float v, double m) {
            const double k = v != v ? 0.0 : v < 0 ? 0.0 : double(v) * m;
            const long r = std::lround(k);
            return static_cast<std::uint32_t>(r > long(m > 256 ? m : 255) ? long(m > 256 ? m : 255) : r);
        };
        switch (fmt) {
        case 102:
        case 120: {
            const std::uint32_t v =
                unorm(c.c[2], 256) | unorm(c.c[1], 256) << 8 | unorm(c.c[0], 256) << 16 | unorm(c.c[3], 256) << 24;
            std::memcpy(p, &v, 4);
            return true;
        }
        case 100:
        case 101:  // four 8-bit fields, channel k in byte k
            for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(unorm(c.c[k], 256));
            return true;
        case 56:
        case 59:
        case 61:
        case 62:
            for (int k = 0; k < 4; ++k) {
                const std::uint32_t v = unorm(c.c[k], 65535);
                p[2 * k] = static_cast<std::uint8_t>(v), p[2 * k + 1] = static_cast<std::uint8_t>(v >> 8);
            }
            return true;
        case 60:  // halves, rounded to the nearest, unclamped, as the colour targets write them
            for (int k = 0; k < 4; ++k) {
                const std::uint16_t h = Sim3dTarget::HalfOf(c.c[k]);
                p[2 * k] = static_cast<std::uint8_t>(h), p[2 * k + 1] = static_cast<std::uint8_t>(h >> 8);
            }
            return true;
        case 52: std::memcpy(p, c.c, 16); return true;
        case 80: {  // one 16-bit channel from channel 0
            const std::uint32_t v = unorm(c.c[0], 65535);
            p[0] = static_cast<std::uint8_t>(v), p[1] = static_cast<std::uint8_t>(v >> 8);
            return true;
        }
        default: {
            // The packed 16-bit and the luminance formats, as the colour
            // targets write them: each channel taken to a byte, then rounded
            // to its field.
            Sim3dTarget form;
            if (!Sim3dTarget::OfFormat(fmt, &form) || form.Floats() || form.ElementBytes() != d.bpp / 8)
                return Fail("target register format " + std::to_string(fmt) + " is not written");
            const std::uint8_t bgra[4] = {
                static_cast<std::uint8_t>(unorm(c.c[2], 256)), static_cast<std::uint8_t>(unorm(c.c[1], 256)),
                static_cast<std::uint8_t>(unorm(c.c[0], 256)), static_cast<std::uint8_t>(unorm(c.c[3], 256))};
            form.Store(bgra, p);
            return true;
        }
        }
    }

    Result Draw(const render::RegisterState& st, float quadW, std::uint32_t memConfig, const Access& at) {
        ++draws_;
        error_.clear();
        return Run(st, quadW, memConfig, at) ? Result::Drawn : Result::Fault;
    }

    bool Run(const render::RegisterState& st, float quadW, std::uint32_t memConfig, const Access& at) {
        const std::uint32_t start = (st.Reg(0xF0) >> 16) & 0xFF;
        std::uint64_t words[kMaxWords];
        // The program ends three words after the first marked one.
        std::uint32_t n = 0, end = 0;
        for (std::uint32_t k = start; k < kMaxWords && (end == 0 || k < end); ++k) {
            words[n++] = Word(st, k);
            if (end == 0 && Marked(words[n - 1])) end = k + 4;
        }
        if (end == 0 || end > kMaxWords)
            return Fail("no word from " + std::to_string(start) + " carries the marker three words before the end");
        std::vector<Stage> stages;
        if (!Decode(words, n, start, &stages)) return false;

        const std::uint32_t sources = (st.Reg(0x88) >> 20) & 15;
        for (std::uint32_t i = 0; i < kSources; ++i)
            if ((sources >> i) & 1 && i > 0 && !((sources >> (i - 1)) & 1))
                return Fail("the enabled sources have a gap");
        const Sim2dEngine::Surface target = Sim2dEngine::Surface::Target(st.Reg(0xB0), st.Reg(0xB1));
        const std::uint32_t targetFormat = st.Reg(0xB1) >> 25;
        const float qx = quadX_, qy = quadY_, qw = quadW, qh = quadH_;
        if (!(qw > 0) || !(qh > 0)) return Fail("a quad of negative or no size is not modelled");
        const long x0 = std::lround(std::ceil(qx)), y0 = std::lround(std::ceil(qy));
        const long x1 = std::lround(std::ceil(qx + qw)), y1 = std::lround(std::ceil(qy + qh));
        if (x0 < 0 || y0 < 0) return Fail("a quad left of or above the target");
        Pair reg[128];
        for (long y = y0; y < y1; ++y)
            for (long x = x0; x < x1; ++x) {
                const float u = (float(x) - qx) / qw, v = (float(y) - qy) / qh;
                for (std::uint32_t i = 0; i < kSources && ((sources >> i) & 1); ++i) {
                    const Corner* c = corners_[i];
                    const float s = c[0].s + u * (c[1].s - c[0].s) + v * (c[2].s - c[0].s);
                    const float t = c[0].t + u * (c[1].t - c[0].t) + v * (c[2].t - c[0].t);
                    Colour k;
                    if (!Sample(i, s, t, memConfig, at, &k)) return false;
                    reg[4 * i] = Pair{k.c[0], k.c[1]}, reg[4 * i + 2] = Pair{k.c[2], k.c[3]};
                }
                Colour out;
                bool write = true;
                for (const Stage& g : stages) {
                    switch (g.kind) {
                    case Stage::Output: {
                        const float k = g.scale == 0 || g.scale == 16 ? 1.0f : Constant(st, g.scale).lo;
                        out = Colour{{reg[g.a].lo * k, reg[g.a].hi * k, reg[g.b].lo * k, reg[g.b].hi * k}};
                        break;
                    }
                    case Stage::Fill: {
                        const Pair a = Constant(st, g.a), b = Constant(st, g.b);
                        out = Colour{{a.lo, a.hi, b.lo, b.hi}};
                        if (g.span != 0) {
                            const Pair sp = Constant(st, g.span);
                            write = float(x) >= sp.lo && float(x) < sp.hi;
                        }
                        break;
                    }
                    case Stage::Matrix: {
                        Pair acc[2] = {Constant(st, g.mOffset[0]), Constant(st, g.mOffset[1])};
                        for (int r = 0; r < 3; ++r) {
                            const float in = g.mHigh[r] ? reg[g.mIn[r]].hi : reg[g.mIn[r]].lo;
                            for (int h = 0; h < 2; ++h) {
                                const Pair m = Constant(st, g.mRow[r][h]);
                                acc[h].lo += in * m.lo, acc[h].hi += in * m.hi;
                            }
                        }
                        if (g.alphaFrom >= 0) acc[1].hi = reg[g.alphaFrom].hi;
                        reg[g.mOut[0]] = acc[0], reg[g.mOut[1]] = acc[1];
                        break;
                    }
                    case Stage::Luma: {
                        const Pair a = reg[g.in[0]], b = reg[g.in[1]], w0 = Constant(st, g.span),
                                   w1 = Constant(st, g.scale);
                        const float l = b.lo * w1.lo + (a.hi * w0.hi + a.lo * w0.lo);
                        const float alpha = b.hi * w1.hi;
                        out = Colour{{l, l, l, alpha}};
                        break;
                    }
                    case Stage::Round: {
                        const float c = Constant(st, g.scale).lo;
                        auto fraction = [c](float v) {
                            const float t = c * v + 1.0f;
                            return t - std::floor(t);
                        };
                        Pair& r = reg[g.in[0]];
                        if (g.in[1] & 1) r.lo = fraction(r.lo);
                        if (g.in[1] & 2) r.hi = fraction(r.hi);
                        break;
                    }
                    case Stage::Gamma: {
                        float v[4] = {reg[g.x[0]].lo, reg[g.x[0]].hi, reg[g.x[1]].lo, reg[g.x[1]].hi};
                        const Pair split = Constant(st, g.split), below = Constant(st, g.below);
                        auto half = [](const Pair& p, int c) { return (c & 1) ? p.hi : p.lo; };
                        float out[4];
                        for (int c = 0; c < 4; ++c) {
                            const int h = c >> 1;
                            auto curve = [&](const std::uint32_t(*coef)[2], int degree) {
                                float y = half(Constant(st, coef[degree][h]), c) * v[c] +
                                          half(Constant(st, coef[degree - 1][h]), c);
                                for (int k = degree - 2; k >= 0; --k) y = v[c] * y + half(Constant(st, coef[k][h]), c);
                                return y;
                            };
                            out[c] = curve(g.lower, 3);
                            if (c == 3) continue;  // alpha: the identity row of either curve
                            if (g.encode) {
                                if (v[c] >= split.lo) out[c] = curve(g.upper, 4);
                                if (v[c] < split.hi) out[c] = g.belowHigh ? below.hi : below.lo;
                            } else if (v[c] < split.lo) {
                                out[c] = g.belowHigh ? below.hi : below.lo;
                            }
                        }
                        reg[g.a] = Pair{out[0], out[1]}, reg[g.b] = Pair{out[2], out[3]};
                        break;
                    }
                    case Stage::Average: {
                        // The first pair's words read the constant's low half in
                        // both slots (Pair36 0): one sample is scaled by it, as
                        // the scale stage of the wide formats does with
                        // (1 + 2^-16, 1 - 2^-16). The words that add further
                        // samples are modelled for the pair (1/n, 0) only.
                        if (g.samples > 1 && Constant(st, g.scale).hi != 0.0f)
                            return Fail("a scale pair over several samples is not modelled");
                        const float f = Constant(st, g.scale).lo;
                        Pair sum[2] = {};
                        for (std::uint32_t i = 0; i < g.samples; ++i)
                            for (int h = 0; h < 2; ++h)
                                sum[h].lo += f * reg[4 * i + 2 * h].lo, sum[h].hi += f * reg[4 * i + 2 * h].hi;
                        reg[g.a] = sum[0], reg[g.b] = sum[1];
                        break;
                    }
                    }
                }
                if (write && !Store(st, target, targetFormat, static_cast<std::uint32_t>(x),
                                    static_cast<std::uint32_t>(y), out, memConfig, at))
                    return false;
            }
        return true;
    }

    Unit units_[kSources];
    int unit_ = -1;
    Corner corners_[kSources][3];
    std::uint32_t corner_ = 0;
    float slice_ = 0, t_ = 0, quadX_ = 0, quadY_ = 0, quadH_ = 0;
    std::string error_;
    std::uint32_t draws_ = 0;
    Layout layout_;
};

}  // namespace tb
