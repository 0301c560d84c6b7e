// The pixel pass of the simulated board's 3D path: a pass whose set-up
// record is a pixel record (0xD7 bit 29 set) reads its vertices from the
// vertex store's planes, which its vertex streams name, rasterises each
// triangle of the draw (Sim3dRaster.h), runs its pixel sub-program once per
// fragment on the shader unit with the interpolated inputs and writes the
// colour the sub-program leaves through the output stage (Sim3dOutput.h)
// into colour target 0 (Sim3dTarget.h).
//
// What it reads:
//   - the interpolator descriptors (0x23 after 0x28, Sim3dInterpolator):
//     one per fetch record of the pixel program: its kind (0 the position,
//     1-4 colours, 5-8 texture coordinates), its place in the program's
//     input table, the flat bit, the program's input register it feeds
//     (bits 12-15) and the selectors of that register's x, y, z and w
//     (bits 0-11, 3 bits each: the stream's component x-w, 4 the value
//     0.0, 5 the value 1.0, 6 not written; the driver exchanges an
//     input's halves so, when the program reads its z and w first). Place j of the table comes
//     from the pass's j-th vertex stream: the set-up stage lists the
//     vertex outputs the program reads in first-use order and the draw
//     names one stream for each, in that order. A stream holds four 32-bit
//     floats per vertex. An input register gathers its components from
//     every descriptor of it, so that a value may lie in either half of a
//     register and two values may share one (a float beside a vec2).
//   - the position: window coordinates as the vertex program's last words
//     leave them: x in pixels from the left, y in pixels from the top row
//     of the target, z the window depth and the fourth component 1 / w
//     of the clip coordinates (for perspective-correct interpolation). GL counts window rows from the bottom, the
//     target from the top: the pass rasterises in a window whose rows run up from the bottom of the largest target
//     (kRows), so that pixel centres and the edges' rule fall as in GL's window.
//   - the draw rectangles (0xF5, 0xF6 and 0xC4, 0xC5): fragments outside
//     either are not written (the scissor box within the window).
//   - culling: the cull byte in register 0xEF bits 24-31.
//   - flat shading: register 0x22 bit 14 gives every fragment the
//     provoking vertex's colours (kinds 1-4), a descriptor's flat bit the
//     provoking vertex's value of that input.
//   - the pixel program's inputs: input register j reaches the program in
//     two forms. The set-up form: its value at operand code 64 + 8j
//     (components x, y) and 66 + 8j (z, w), which a set-up word adds to
//     the product of 68 + 8j (69 + 8j) with the fragment's offset from the
//     set-up origin (code 121). And the direct input registers 68 + 8j
//     (x, y) and 69 + 8j (z, w), which a program reads as the input itself
//     (the code generator's direct inputs, and the one-register set-up
//     that moves 68 + 8j + h). The board interpolates every input at the
//     fragment's centre, its own origin: the offset is zero, and both
//     forms hold the interpolated value.
//   - the texture units (Sim3dTextureUnits, registers 0x70-0x87): a unit
//     whose control word names a texture kind samples its image at the
//     coordinates of the program's sample u (place u + its coordinate
//     source of the input table: the set-up lists the samples' coordinates
//     first, in the program's order: the first descriptor of that place)
//     and fills registers 4u and 4u + 2 before the words run; that
//     descriptor is then no input of the program's own (another of the
//     same place still is). On points, a unit whose point-coordinate
//     corners the set-up wrote (Sim3dSprite) and whose texture
//     coordinates (kind 5 + u) it dropped samples at the coordinates the
//     corners give across the point's square; the places of the units
//     after it move down by one.
//   - the colour: register 17 of the pixel stage, all four channels,
//     unless the program killed the pixel (the alpha test).
//   - the depth: the first channel of register 33 where the program wrote
//     it and the pass's fifth channel field (register 0x89 bits 12-14) is
//     1, the depth-and-kill output; otherwise register 33 is a temporary
//     like any other and the fragment keeps its interpolated depth.
//   - the destination colour: the target's pixel under the fragment, in
//     its format, which the unit places in registers 24 and 26 for a
//     program that blends. The output stage writes in the fragments' order
//     into copies of the elements, so that a fragment blends with the
//     draw's fragments before it; the copies reach board memory when every
//     fragment is shaded.
//
// The output stage: the stencil and depth tests against the depth buffer
// of 0xB8 and 0xB9, and colour target 0's lane mask (0xAB), as
// ReadOutputState reads them; the alpha test and blending are the
// program's own words. Output state the board does not model is refused:
// registers 0xAE, 0xAF and 0xEF (outside its cull bits) holding other than
// the values of GL's default fragment operations undraw the pass with the
// register named. Triangles, lines of width 1 and points are carried out
// (a point of its vertex's own size where the pass has the point-size
// input, else of the set-up's size block: registers 0xF4, 0xEC, 0xEA and
// 0xEB);
// a vertex with a window depth outside [0, 1], a clip w that is not
// positive or a position that is not finite needs the clipping the pass
// carries out only through a viewport it can invert (a depth scale of 0,
// a depth range of no extent, clips in x, y and w with the window depth
// kept), and refuses the draw otherwise. Primitives under a viewport of no extent (pre-transformed
// vertices) are drawn as their window positions stand. User clip planes
// cut the same way: each primitive by the planes that one of its vertices
// lies outside, as the vertex program's clip code, which the vertex store
// keeps beside each vertex, names them, where the distances the program's
// plane loop measured (kept beside the code) cross 0. Every check is made
// before anything is written.
//
// Header-only: the kernel-side test programs build the engine from source.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "testbed/board/Sim3dAssembly.h"
#include "testbed/board/Sim3dClip.h"
#include "testbed/board/Sim3dOutput.h"
#include "testbed/board/Sim3dRaster.h"
#include "testbed/board/Sim3dSprite.h"
#include "testbed/board/Sim3dTarget.h"
#include "testbed/board/Sim3dTexture.h"
#include "testbed/render/PacketDecode.h"

namespace tb {

// A texture unit of the vertex pass that reads the values an earlier pass's
// program handed on (0x70 + u bits 0-2 coordinate source 3), from the link
// buffer where the earlier pass wrote them (Sim3dLinkGroup). 0x70 + u: the
// coordinate count in bits 21-22 (1: the two halves of one link, 3: those
// of two), the set's link-slot count in bits 24-30 (0: no program of the
// set produces the values); with unit u selected (0xF0 bits 13-14, or,
// with 0xF0 bit 31 set, the last of 0x70-0x77 written), 0x78 the
// buffer's address and 0x79 its four link bytes, read in the order bits
// 24-31, 0-7, 8-15, 16-23. Link half h of vertex v lies at address +
// 16 x (v - first) x count + 8 h, first the lowest vertex of the packet,
// as in the store's planes (a link slot s is halves 2s and 2s + 1); the k-th
// half read fills general register 4u + k, both lanes, before the words
// run (the program's input declarations of unit u are registers 4u and
// 4u + 2). A pixel pass's unit reads the same registers, at the link
// entry of the fragment instead of the vertex (Sim3dLinkGroup): the k-th
// half read fills lane k mod 2 (channels 2 (k mod 2) and the one after)
// of general register 4u + 2 (k / 2), a pixel register holding four
// channels.
// The auxiliary units 4 to 7 (0x74 to 0x77, their 0x78 and 0x79 loaded as
// a unit's) give the pixel pass's texture units the coordinates an earlier
// program computed: a texture unit of coordinate mode 1 and source n
// (0x70 + n bit 3 and bits 0-2) samples at the halves auxiliary unit n
// reads at the fragment's link entry, its word 0x70 + n bits 0-4 clear
// and the count and link-slot fields as above (0x00000100, the word of an
// auxiliary unit at rest, gives none). The halves fill the sample's
// pair of registers as a link unit's fill them: s and t are the first
// half (lane 0 of the first register), r and q the third (lane 0 of the
// second); the second and fourth are the lanes 1 beside them. A mipmapped
// sample takes its level of detail from the halves at the entries of the
// fragment's 2 x 2 quad, as an interpolated one takes it from the quad's
// plane.
struct Sim3dLinkUnit {
    static constexpr std::uint32_t kSource = 3;
    std::uint32_t control = 0, address = 0, links = 0;
    bool controlSet = false, addressSet = false, linksSet = false;
    bool Reads() const { return controlSet && (control & 7) == kSource; }
    bool GivesCoordinates() const { return controlSet && (control & 0x1F) == 0 && ((control >> 8) & 15) == 0; }
    std::uint32_t Count() const { return (control >> 24) & 0x7F; }
    std::uint32_t Halves() const { return ((control >> 21) & 3) + 1; }
    std::uint32_t Half(unsigned k) const { return (links >> (8 * ((k + 3) % 4))) & 0xFF; }
    // Why unit u, which reads link values, cannot: a register never written
    // for it, or a half past its set of slots; empty when it can.
    std::string Refusal(unsigned u) const {
        char b[160];
        if (!addressSet || !linksSet) {
            std::snprintf(b, sizeof b, "unit %u reads link values, but register %s was never written for it", u,
                          addressSet ? "0x79" : "0x78");
            return b;
        }
        for (unsigned k = 0; k < Halves(); ++k)
            if (Count() != 0 && Half(k) >= 2 * Count()) {
                std::snprintf(b, sizeof b, "unit %u reads link half %u of a set of %u slots", u, Half(k), Count());
                return b;
            }
        return {};
    }
    // The auxiliary unit of links[0 to 7] that gives texture unit u, bound
    // as `bound` with computed coordinates, its coordinates; null with the
    // reason when that unit does not read them, names no buffer or set, or
    // reads fewer halves than the sample needs.
    static const Sim3dLinkUnit* CoordinatesOf(std::uint32_t u, const Sim3dTextureUnits::Bound& bound,
                                              const Sim3dLinkUnit* links, std::string* why) {
        char b[200];
        const std::uint32_t n = bound.source;
        const Sim3dLinkUnit* l = links != nullptr ? &links[n] : nullptr;
        if (l == nullptr || !l->GivesCoordinates()) {
            std::snprintf(b, sizeof b,
                          "texture unit %u takes computed coordinates from unit %u, whose word 0x%02X "
                          "(0x%08X) does not read them",
                          u, n, 0x70 + n, l != nullptr ? l->control : 0);
            *why = b;
            return nullptr;
        }
        if (std::string r = l->Refusal(n); !r.empty()) {
            *why = "texture unit " + std::to_string(u) + ": " + r;
            return nullptr;
        }
        // Address 0 is the driver's surface of none, and a set of no slots
        // has no program that computed them.
        if (l->Count() == 0 || l->address == 0) {
            std::snprintf(b, sizeof b, "texture unit %u takes computed coordinates from unit %u, which names %s", u, n,
                          l->Count() == 0 ? "a set of no link slots" : "no link buffer in register 0x78");
            *why = b;
            return nullptr;
        }
        // s and t are the first half, r and q the third: a sample that
        // reads r, q or w needs the third.
        const bool needsR = bound.kind != 0 || bound.texture.sampler.compare;
        const bool needsW = bound.biased || bound.explicitLevel;
        if ((needsR || bound.projected || needsW) && l->Halves() < 3) {
            std::snprintf(b, sizeof b, "texture unit %u reads %s, but unit %u reads %u link half%s (s and t alone)", u,
                          bound.projected                  ? "q"
                          : bound.biased && !needsR        ? "the bias, w"
                          : bound.explicitLevel && !needsR ? "the level, w"
                                                           : "r",
                          n, l->Halves(), l->Halves() == 1 ? "" : "s");
            *why = b;
            return nullptr;
        }
        return l;
    }
};

// A colour slot of the vertex pass whose format word (0xB1 + 2g) has mode
// 1 or 3 (bits 16-17) takes the program's output declarations of group g
// into the link buffer at its address (0xB0 + 2g): register 17 + 4g, both
// lanes, at link slot s of vertex v (address + 16 ((v - first) x count +
// s), counted from the packet's lowest vertex as the planes are), s half
// the format word's second byte and the count its low seven bits; with mode
// 3 also register 19 + 4g at slot s + 1 (the set gives the two declarations
// of a group consecutive slots). Mode 0 is a plane of the vertex store.
// A pixel pass's slot of that form writes the fragment's registers, all
// four channels, at its link entry instead: the fragment at target column
// x and row y, within the draw bounds of 0xF5 (first column and row) and
// 0xF6 (one past the last), has entry e = (y - top) x (right - left) +
// x - left, and link slot s of entry e lies at address + 16 (e x count +
// s), halves 2s (channels 0 and 1) and 2s + 1 (channels 2 and 3). A pass
// whose slot 0 hands values on so writes no colour target and runs no
// output stage: its fragments' colours are the later passes' to write. It
// runs whole quads: the helper pixels of a fragment's quad (its neighbours
// within the bounds that no fragment of the pass covers) hand on the
// values of the sub-program run on the fragment's primitive at their
// centres too, and write no kill.
struct Sim3dLinkGroup {
    // Mode 1 or 3 with register format 0 (bits 25-31: the buffer's 32-bit
    // values) and a set of slots; a colour slot a pass before left (a
    // render target's word, which names its register format) is none.
    static bool Links(std::uint32_t format) {
        const std::uint32_t mode = (format >> 16) & 3;
        return (mode == 1 || mode == 3) && (format >> 25) == 0 && Count(format) != 0;
    }
    static bool Both(std::uint32_t format) { return ((format >> 16) & 3) == 3; }
    static std::uint32_t Count(std::uint32_t format) { return format & 0x7F; }
    static std::uint32_t Slot(std::uint32_t format) { return ((format >> 8) & 0xFF) / 2; }
};

// A fragment's run of the pixel sub-program: every operand of the pixel
// stage holds four channels, two in each lane (lane 0 channels 0 and 1,
// lane 1 channels 2 and 3). The board answers input codes with four words;
// the unit leaves the general registers' four channels and the lanes a word
// wrote.
struct Sim3dPixelRun {
    static constexpr std::uint32_t kRegisters = 34;
    const std::vector<std::uint64_t>* words = nullptr;
    std::function<bool(std::uint32_t code, std::uint32_t* channels)> input;
    std::function<bool(std::uint32_t reg, std::uint32_t* lanes)> constant;
    // Special register u's packed word (a loop count), as the unit's
    // constant window loaded it; false when none was loaded.
    std::function<bool(std::uint32_t u, std::uint32_t* value)> special;
    // General registers the texture units fill before the words run, all
    // four channels.
    std::uint32_t preload[kRegisters][4] = {};
    bool preloaded[kRegisters] = {};
    // A register a link unit fills holds in preload its two lanes as the
    // earlier pass's register held them: lane l's two channels are
    // preload[2l] and preload[2l + 1]. A texture unit's sample is a value
    // of four channels instead, which the unit gives the words one half to
    // a register (register 4u its first two, 4u + 2 its last two).
    bool laned[kRegisters] = {};
    // The colour target's pixel under the fragment (red, green, blue,
    // alpha as floats in [0, 1], converted from the target's format), which
    // the unit places in the program's extra input registers 24 (red and
    // green) and 26 (blue and alpha) before the words run: the destination
    // colour a program that blends reads.
    bool hasDestination = false;
    std::uint32_t destination[4] = {};
    // Whether the unit answers special inputs 125 and 126, the offsets of
    // the conversion to a fixed-point target's bytes: a target of halves
    // or floats has no such conversion, and a program that reads them (the
    // raster operations' words, which cut a colour to bytes) stops the
    // unit.
    bool conversionOffsets = true;
    std::uint32_t reg[kRegisters][4] = {};
    unsigned written[kRegisters] = {};
    // The channels the words wrote (bit c channel c), where a lane's one
    // channel counts too.
    unsigned channelsWritten[kRegisters] = {};
    // The fragment's facing as the set-up sees it: true for a triangle
    // counter-clockwise in GL's window (rows counted up) and for points and
    // lines. The facing operand (code 123) the program reads is -1.0 then
    // and +1.0 on a clockwise triangle: the rasteriser's winding, which the
    // front-face state does not change; the driver's programs make GL's
    // facing of it for the winding GL names.
    bool front = true;
    // The fragment's position (operand 122), as float bits: the centre of
    // its pixel in the board's window, x counted from the target's left
    // column and y from its top row (x + 0.5, row + 0.5; the integer
    // coordinates themselves for a draw whose pixel centres lie there).
    // The operand is a pair of two halves, x and y, in both lanes of the
    // unit's four-channel mode, as the facing operand is.
    std::uint32_t position[2] = {};
    // The program killed the pixel (the alpha test): nothing is written.
    bool killed = false;
    // The fragment's place in its 2 x 2 quad (the quad at even window
    // coordinates, rows counted up as GL counts them): 0 the lower left, 1
    // the lower right, 2 the upper left, 3 the upper right. A program that
    // takes derivatives runs on the whole quad: quad(k, run) fills the run
    // of the fragment's neighbour at place k as this run is filled, its
    // inputs those of the fragment's triangle at the neighbour's centre
    // (extrapolated where the triangle does not cover it); false with the
    // reason in run->error where the pass cannot give it (points and lines,
    // which have no plane to extend).
    unsigned corner = 0;
    std::function<bool(unsigned corner, Sim3dPixelRun* run)> quad;
    std::string error;
};
using Sim3dPixelUnit = std::function<bool(Sim3dPixelRun& run)>;

class Sim3dPixelPass {
public:
    static constexpr std::uint32_t kColourRegister = 17;
    static constexpr std::uint32_t kDepthRegister = 33;
    // Register 0x89 bits 12-14, the fifth of the program's channel fields
    // (one per register group from 16, four registers each): 1 when group 4
    // holds the depth-and-kill output, register 33.
    static constexpr std::uint32_t kDepthFieldShift = 12, kDepthOutputField = 1;
    // The largest target the pass draws into, in rows and columns.
    static constexpr std::int32_t kRows = 8192;
    // A window y (rows from the target's top) as a y of the pass's window,
    // whose rows run up from the bottom of kRows rows. The board snaps a
    // position to its sub-pixel grid in its own rows; snapped first, the
    // flip is exact in a float (the grid's 2^21 points over kRows rows fit
    // in its 24 bits). kRows - y of the float itself would round y to the
    // float's step near kRows (1/1024 of a pixel), so that two draws of
    // one vertex whose rows run in opposite directions (a window's and a
    // framebuffer object's) could land on neighbouring grid points.
    static float RowsUp(float top) {
        constexpr float kGrid = float(1 << Sim3dRaster::kSubBits);
        if (!std::isfinite(top) || std::fabs(top) > Sim3dRaster::kReach) return float(kRows) - top;
        return float(kRows) - float(std::llround(double(top) * kGrid)) / kGrid;
    }
    // Register 0x22 bit 14: flat shading, the colours (kinds 1-4) the
    // provoking vertex's; texture coordinates and the other inputs are
    // interpolated as ever.
    static constexpr std::uint32_t kFlatShading = 1u << 14;
    // Register 0xD7 bit 10 (bit 2 of the set-up record's flags byte): the
    // draw is not a GL device's, and its pixel centres lie at integer
    // window coordinates (x, y counted from the top-left corner), where
    // GL's lie at half-integers. The pass rasterises such a draw in GL's
    // window with every position moved by half a pixel right and down.
    static constexpr std::uint32_t kIntegerCentres = 1u << 10;
    // Register 0xD7 bit 11 (bit 3 of the flags byte): the clipping copy,
    // each vertex's clip position, which the vertex program writes into
    // the store plane before the one of its window position.
    static constexpr std::uint32_t kClippingCopy = 1u << 11;
    // A plane of the vertex store and the plane the same vertex pass wrote
    // its output before into (registers 0xB0 + 2k and 0xB0 + 2(k - 1) of
    // that pass): where the clipping copy of a position read from `plane`
    // lies. The pixel pass's own 0xB0 names its colour target, and its
    // 0xB2 to 0xB6 hold whatever the last pass left there.
    struct StorePlanes {
        std::uint32_t plane = 0, before = 0;
    };

    struct Element {
        std::uint32_t address = 0, size = 0, stride = 0;
    };
    struct Input {
        std::uint32_t slot = 0, kind = 0;
        bool flat = false;
        std::uint32_t selectors = 0;  // the descriptor's bits 0-11: components x, y, z, w (3 bits each, 6 none)
        std::uint32_t pair = 0;       // bits 12-15: the program's input register the components go to
        // The selector of component c: 0-3 the stream's x-w, 4 the value
        // 0.0, 5 the value 1.0, 6 not written by this descriptor.
        std::uint32_t Selector(unsigned c) const { return (selectors >> (3 * c)) & 7; }
    };
    // The selectors of a four-component input, x, y, z, w in order: the
    // position's; a descriptor of kind 0 with others (the point size, x
    // alone) is an input like any other, which the set-up also reads as
    // the size of a point (kPointSizePair).
    static constexpr std::uint32_t kFourComponents = 0 | 1 << 3 | 2 << 6 | 3 << 9;
    // The input pair of the point size: the program's input register 14.
    static constexpr std::uint32_t kPointSizePair = 7;

    // The output registers and the values GL's default fragment operations
    // give them: a pass whose registers hold others is refused.
    static constexpr std::uint8_t kPlainRegs[] = {0xAE, 0xAF, 0xEF};
    static constexpr std::uint32_t kPlainValues[] = {0, 0, 0};
    // 0xAE, the output control word: 0 (the built-in programs' value) or
    // its reset value, which every GL draw's output state sends, are GL's
    // default fragment operations.
    static constexpr std::uint32_t kOutputControlReset = 0x22444442u;
    // Register 0xEF bits 24-31, the set-up's cull byte: bit 1 culling on,
    // bit 0 the winding it culls (set: the clockwise triangles of GL's
    // window, rows counted up; clear: the counter-clockwise ones); bit 2
    // the depth bias of filled polygons: window depth + 0xD1 x m + 0xD0,
    // m the larger of |dz/dx| and |dz/dy| over the polygon (0xD0 the
    // constant bias in window depth, the units already scaled by the
    // depth buffer's unit; 0xD1 the slope factor, both floats). Its other
    // bits are refused with the rest.
    static constexpr std::uint32_t kCullBits = 3u << 24;
    static constexpr std::uint32_t kDepthBias = 4u << 24;
    static_assert(sizeof kPlainRegs == sizeof kPlainValues / sizeof kPlainValues[0]);

    // Carries out the draw's primitives; false with the reason, before
    // anything is written, when the board cannot.
    static bool Run(const render::RegisterState& st, const std::vector<Sim3dAssembly::Primitive>& primitives,
                    std::uint32_t first, std::uint32_t last, const std::vector<Element>& elements,
                    const std::vector<Input>& descriptors, const std::vector<std::uint64_t>& words,
                    const Sim3dPixelUnit& unit, const std::function<bool(std::uint32_t, std::uint32_t*)>& constant,
                    const Sim3dAssembly::Access& memory, std::uint32_t memConfig, std::string* why,
                    std::uint64_t* fragments, const Sim3dTextureUnits* textures = nullptr,
                    const std::function<bool(std::uint32_t, std::uint32_t*)>& special = {},
                    std::uint64_t* passed = nullptr, const std::vector<Sim3dClip::PlaneRecord>* userCodes = nullptr,
                    const Sim3dLinkUnit* linkUnits = nullptr, std::vector<std::uint8_t>* killedEntries = nullptr,
                    const Sim3dSprite* sprite = nullptr, const std::vector<StorePlanes>* store = nullptr) {
        char b[200];
        if (!unit) {
            *why = "no pixel shader unit model attached";
            return false;
        }
        // The position and the program's inputs.
        int position = -1;
        std::vector<Input> inputs;
        for (const Input& d : descriptors) {
            if (d.slot >= elements.size()) {
                std::snprintf(b, sizeof b, "an interpolator descriptor names input %u of %zu vertex streams", d.slot,
                              elements.size());
                *why = b;
                return false;
            }
            if (d.kind == 0 && d.selectors == kFourComponents) {
                if (position >= 0) {
                    *why = "two interpolator descriptors of the position";
                    return false;
                }
                position = static_cast<int>(d.slot);
            } else if (inputs.size() < Sim3dRaster::kInputs) {
                inputs.push_back(d);
            } else {
                *why = "more interpolated inputs than the rasteriser carries";
                return false;
            }
        }
        if (position < 0) {
            *why = "no interpolator descriptor of the position in register 0x23";
            return false;
        }
        for (const Sim3dAssembly::Primitive& p : primitives)
            if (!(p.kind == Sim3dAssembly::Kind::Triangle && p.count == 3) &&
                !(p.kind == Sim3dAssembly::Kind::Line && p.count == 2) &&
                !(p.kind == Sim3dAssembly::Kind::Point && p.count == 1)) {
                *why = "a primitive of no known kind";
                return false;
            }
        // The texture units that sample: each reads its coordinates from
        // the input at its coordinate source's place, which is then no
        // input of the program's own.
        struct Sampling {
            std::uint32_t unit = 0;
            std::size_t input = 0;
            Sim3dTextureUnits::Bound bound;
            const Sim3dLinkUnit* coordinates = nullptr;  // the auxiliary unit of computed coordinates
            bool sprite = false;                         // the coordinates run across a point's square (Sim3dSprite)
            bool quadLod = false;  // computed coordinates whose level of detail the quad's entries give
        };
        std::vector<Sampling> sampling;
        // Bit k: descriptor k is a unit's coordinates. Another descriptor
        // of the same place (an input the program reads from that stream,
        // or one of constant components beside it) stays the program's.
        std::uint32_t taken = 0;
        std::uint32_t spriteUnits = 0;  // units before u that take point coordinates
        for (std::uint32_t u = 0; textures != nullptr && u < Sim3dTextureUnits::kUnits; ++u) {
            if (!textures->At(u).Samples()) continue;
            Sampling sa;
            sa.unit = u;
            std::string sub;
            if (!textures->Bind(u, memConfig, memory, &sa.bound, &sub)) {
                *why = sub;
                return false;
            }
            // Computed coordinates (mode 1): the auxiliary unit the source
            // names reads them at the fragment's link entry, where an
            // earlier pass of the set wrote them.
            if (sa.bound.computed) {
                const Sim3dLinkUnit* l = Sim3dLinkUnit::CoordinatesOf(u, sa.bound, linkUnits, why);
                if (l == nullptr) return false;
                // A sample whose level of detail chooses levels or filters
                // takes it from the coordinates' differences across the
                // fragment's quad: the earlier pass wrote the entries of the
                // quad's helper pixels beside those of the fragments it
                // covered.
                sa.quadLod = !sa.bound.explicitLevel && sa.bound.texture.ChoosesByLevelOfDetail();
                sa.coordinates = l;
                sampling.push_back(std::move(sa));
                continue;
            }
            // Point coordinates: on points (set-up code 97 draws a
            // polygon's as points), a unit whose corners the set-up wrote
            // and whose own texture coordinates (kind 5 + u) it dropped
            // takes its coordinates from the corners, unless a value no
            // sprite replaces (kind 9) lies at its place; a fragment of a
            // line or polygon is refused as it is shaded.
            const auto kindAt = [&](std::uint32_t kind, bool atPlace) {
                const std::size_t at = u + sa.bound.source - spriteUnits;
                for (std::size_t k = 0; k < inputs.size(); ++k)
                    if (inputs[k].kind == kind && (!atPlace || k == at)) return true;
                return false;
            };
            bool pointsDrawn = (st.Reg(0xF0) >> 25) == 97;
            for (const Sim3dAssembly::Primitive& p : primitives) pointsDrawn |= p.kind == Sim3dAssembly::Kind::Point;
            if (sprite != nullptr && sprite->Complete(u) && pointsDrawn && !kindAt(5 + u, false) && !kindAt(9, true)) {
                sa.sprite = true;
                ++spriteUnits;
                sampling.push_back(std::move(sa));
                continue;
            }
            // Interpolated coordinates (mode 0): unit u serves the
            // program's sample u, whose coordinates the set-up lists u-th
            // among the units that interpolate: the descriptor at place
            // u + source of the interpolated inputs, less the units before
            // it that take point coordinates. The place counts descriptors,
            // not input-table entries: units that sample at one coordinate
            // set each have a descriptor of their own, all of the set's
            // single table entry.
            const std::uint32_t place = u + sa.bound.source - spriteUnits;
            const std::size_t k = place;
            if (k >= inputs.size()) {
                std::snprintf(b, sizeof b,
                              "texture unit %u takes its coordinates from input %u, which no interpolator "
                              "descriptor gives",
                              u, place);
                *why = b;
                return false;
            }
            // A projected sample's q, and a biased sample's bias w, come
            // from the input's fourth component; an input that does not
            // give it has no divisor or bias (a projected sample is named
            // first when it is both).
            if ((sa.bound.projected || sa.bound.biased || sa.bound.explicitLevel) && inputs[k].Selector(3) == 6) {
                std::snprintf(b, sizeof b,
                              "texture unit %u samples %s, but input %u gives no %c (descriptor selectors 0x%03X)", u,
                              sa.bound.projected ? "projected" : "biased", sa.bound.source,
                              sa.bound.projected ? 'q' : 'w', inputs[k].selectors);
                *why = b;
                return false;
            }
            sa.input = k;
            taken |= 1u << k;
            sampling.push_back(std::move(sa));
        }
        bool points = false, lines = false, onlyPoints = true;
        for (const Sim3dAssembly::Primitive& p : primitives) {
            points |= p.kind == Sim3dAssembly::Kind::Point, lines |= p.kind == Sim3dAssembly::Kind::Line;
            onlyPoints &= p.kind == Sim3dAssembly::Kind::Point;
        }
        // A unit whose level of detail chooses levels or filters takes it
        // from its coordinates' differences across the fragment's quad: a
        // polygon's plane, a line's steps along its major axis, none on a
        // point (whose fragments all take its vertex's coordinates).
        std::uint32_t derivativeMask = 0;
        for (const Sampling& sa : sampling)
            if (sa.coordinates == nullptr && !sa.sprite && sa.bound.texture.ChoosesByLevelOfDetail())
                derivativeMask |= 1u << sa.input;
        // GL draws a point only when its vertex lies in the view volume: the
        // viewport of the set-up's constant block (register 0x6C: words 0
        // and 1 the x and y scales, 4 and 5 the centre) bounds its centre.
        // The same block's words 2 and 6 are the depth scale and offset:
        // with it, a primitive with a vertex outside the view volume is
        // clipped (Sim3dClip.h) in the clip coordinates that the window
        // position and 1 / w give back.
        float viewport[8] = {};
        const std::uint8_t* blk = st.Written(0x6C) && memory ? memory(st.Reg(0x6C) & ~7u, 32) : nullptr;
        if (points && blk == nullptr) {
            *why = "points without the set-up's constant block (register 0x6C) in board memory";
            return false;
        }
        if (blk != nullptr) std::memcpy(viewport, blk, 32);
        // The user clip planes: the vertex store keeps, beside each vertex,
        // the bits of the enabled planes (by slot) it lies outside and its
        // distances to them, as the vertex program's plane loop found them
        // (on the position, or on a clip vertex the program computed). A
        // primitive is cut by each plane one of its vertices lies outside,
        // where the distance interpolated along an edge crosses 0.
        const auto userBits = [&](std::uint32_t v) -> std::uint32_t {
            return userCodes != nullptr && v < userCodes->size() ? (*userCodes)[v].outside : 0u;
        };
        std::uint32_t userAny = 0;
        for (std::uint32_t v = first; v <= last; ++v) userAny |= userBits(v);
        Sim3dClip::UserPlanes userPlanes;
        for (std::uint32_t v = first; v <= last && userAny != 0; ++v) {
            const Sim3dClip::PlaneRecord r = v < userCodes->size() ? (*userCodes)[v] : Sim3dClip::PlaneRecord{};
            const std::uint32_t missing = userAny & ~std::uint32_t{r.measured};
            if (missing != 0) {
                std::snprintf(b, sizeof b,
                              "vertex %u: no distance to user clip plane %d, which a vertex of the draw lies outside, "
                              "came from its vertex pass",
                              v, __builtin_ctz(missing));
                *why = b;
                return false;
            }
            // The code's bit and the distance come from one comparison.
            for (std::uint32_t j = 0; j < Sim3dClip::kUserPlanes; ++j)
                if (((userAny >> j) & 1) != 0 && ((r.outside >> j) & 1) != (r.distance[j] < 0 ? 1u : 0u)) {
                    std::snprintf(b, sizeof b,
                                  "vertex %u: its clip code says it lies %s user clip plane %u, its distance %g "
                                  "otherwise",
                                  v, ((r.outside >> j) & 1) != 0 ? "outside" : "inside", j, r.distance[j]);
                    *why = b;
                    return false;
                }
        }
        Sim3dClip::Mapping mapping;
        mapping.sx = viewport[0], mapping.sy = viewport[1], mapping.zs = viewport[2];
        mapping.ox = viewport[4], mapping.oy = viewport[5], mapping.zo = viewport[6];
        // A depth range of no extent (GL's glDepthRange(n, n)) gives every
        // vertex the window depth n: the depth scale is 0, and clip z cannot
        // be had back from the window's (below).
        const bool flatDepth = mapping.zs == 0 && mapping.sx != 0 && mapping.sy != 0;
        // The active size block: 0xF4 bits 0-15 the size in whole pixels,
        // 0xEC bits 4-7 its sixteenths, 0xEA and 0xEB the minimum and the
        // maximum (floats).
        const float size = float(st.Reg(0xF4) & 0xFFFF) + float((st.Reg(0xEC) >> 4) & 15) / 16.0f;
        // A point takes its vertex's own size where the pass has the
        // point-size input: the program's input register 14 (pair 7), its
        // x alone (a descriptor of kind 0 whose other components are
        // unwritten), which the set-up reads from the vertex's point-size
        // output; clamped to the size block's minimum and maximum. Without
        // that input every point takes the size block's size.
        Sim3dRaster::PointSizes pointSizes;
        pointSizes.size = size;
        for (std::size_t k = 0; k < inputs.size(); ++k)
            if (inputs[k].kind == 0 && inputs[k].pair == kPointSizePair && inputs[k].Selector(0) <= 3 &&
                inputs[k].Selector(1) == 6 && inputs[k].Selector(2) == 6 && inputs[k].Selector(3) == 6)
                pointSizes.input = static_cast<int>(k);
        if (st.Written(0xEA)) pointSizes.min = std::max(FloatOf(st.Reg(0xEA)), 0.0f);
        if (st.Written(0xEB)) pointSizes.max = std::min(FloatOf(st.Reg(0xEB)), Sim3dRaster::kMaxSize);
        // Lines: the size is their width (0 for lines of width 1, which
        // the set-up draws as such); register 0xEE their stipple, the
        // pattern in bits 16-31 and the repeat factor in bits 0-7 (0 for
        // 256). A pattern of all ones draws every fragment: the word of
        // unstippled lines, 0xFFFF0000, is one.
        const float lineWidth = size > 1 ? size : 1.0f;
        Sim3dRaster::Stipple stipple;
        Sim3dRaster::Mode frontMode = Sim3dRaster::Mode::Fill, backMode = Sim3dRaster::Mode::Fill;
        float polygonLineWidth = 1.0f;
        // A strip's segments run the stipple's counter on; each line of a
        // list starts it anew.
        const bool strip = (st.Reg(0x22) & 15) == 2;
        if (lines && st.Written(0xEE)) {
            const std::uint32_t word = st.Reg(0xEE);
            if ((word & 0xFF00u) != 0) {
                std::snprintf(b, sizeof b,
                              "line stipple word 0x%08X in register 0xEE: bits 8-15 set beside the repeat factor",
                              word);
                *why = b;
                return false;
            }
            stipple.pattern = std::uint16_t(word >> 16);
            stipple.factor = (word & 0xFFu) != 0 ? (word & 0xFFu) : 256u;
            stipple.on = stipple.pattern != 0xFFFFu;
        }
        // Set-up codes 97 (a polygon mode of points) and 100 to 103 (of
        // lines; 102 and 103 wide, their width the active size block's) on
        // triangles: both faces take that mode, unless a back face has a
        // mode of its own. Then the set-up's constant block's word 7 holds
        // each face's code, the front's in bits 0-2 and the back's in bits
        // 3-5 (0 filled, 1 and 2 lines of width 1, 3 and 4 wide lines, 5
        // points; a clip-enable word there has these bits clear), and the
        // width of wide lines as a float in bits 16-31. Each triangle draws
        // the edges and vertices of its GL polygon that the assembly gave
        // it (a quad's diagonal, a polygon's inner edges are not drawn).
        const std::uint32_t setupCode = st.Reg(0xF0) >> 25;
        const std::uint32_t assemblyClass = st.Reg(0x22) & 15;
        bool triangles = false;
        for (const Sim3dAssembly::Primitive& p : primitives) triangles |= p.kind == Sim3dAssembly::Kind::Triangle;
        if (triangles && (setupCode == 97 || (setupCode >= 100 && setupCode <= 103))) {
            std::uint32_t faceWord = 0;
            if (blk != nullptr) std::memcpy(&faceWord, blk + 28, 4);
            const bool pointMode = setupCode == 97;
            frontMode = backMode = pointMode ? Sim3dRaster::Mode::Point : Sim3dRaster::Mode::Line;
            polygonLineWidth = setupCode >= 102 ? lineWidth : 1.0f;
            bool known = true;
            if ((faceWord & 0x3Fu) != 0) {
                const auto mode = [&](std::uint32_t code, Sim3dRaster::Mode* m) {
                    *m = code == 0   ? Sim3dRaster::Mode::Fill
                         : code == 5 ? Sim3dRaster::Mode::Point
                                     : Sim3dRaster::Mode::Line;
                    if (code == 3 || code == 4) polygonLineWidth = std::max(1.0f, FloatOf(faceWord & 0xFFFF0000u));
                    known &= code <= 5;
                };
                mode(faceWord & 7, &frontMode);
                mode((faceWord >> 3) & 7, &backMode);
            }
            const bool anyPoints = frontMode == Sim3dRaster::Mode::Point || backMode == Sim3dRaster::Mode::Point;
            const bool classDrawn = (assemblyClass >= 3 && assemblyClass <= 7) || assemblyClass == 13;
            if (!known || !classDrawn) {
                std::snprintf(b, sizeof b,
                              "set-up code %u (register 0xF0) on triangles of assembly class %u, constant block word "
                              "7 0x%08X: polygons drawn as %s %s are not modelled",
                              setupCode, assemblyClass, faceWord, anyPoints ? "points" : "lines",
                              !known ? "with a face code above 5" : "of this class");
                *why = b;
                return false;
            }
        }
        for (std::size_t i = 0; i < sizeof kPlainRegs; ++i) {
            const std::uint8_t r = kPlainRegs[i];
            const std::uint32_t value = r == 0xEF ? st.Reg(r) & ~(kCullBits | kDepthBias) : st.Reg(r);
            if (st.Written(r) && value != kPlainValues[i] && !(r == 0xAE && value == kOutputControlReset)) {
                std::snprintf(
                    b, sizeof b,
                    "output register 0x%02X holds 0x%08X, not 0x%08X: an output state the board does not model", r,
                    st.Reg(r), kPlainValues[i]);
                *why = b;
                return false;
            }
        }
        Sim3dOutput out;
        if (!ReadOutputState(st, &out, why)) return false;
        // Every element holds 16 bytes per vertex within its bytes and board memory.
        for (std::size_t e = 0; e < elements.size(); ++e) {
            const Element& el = elements[e];
            const std::uint64_t hi = std::uint64_t{last} * el.stride + 16;
            if (el.stride < 16 || hi > el.size || std::uint64_t{el.address} + hi > 0x100000000ull ||
                memory == nullptr ||
                memory(el.address + first * el.stride,
                       static_cast<std::uint32_t>(hi - std::uint64_t{first} * el.stride)) == nullptr) {
                std::snprintf(b, sizeof b,
                              "vertex stream %zu at 0x%08X (%u bytes, stride %u) does not hold vertices %u to %u of 16 "
                              "bytes in board memory",
                              e, el.address, el.size, el.stride, first, last);
                *why = b;
                return false;
            }
        }
        // The rectangles fragments may be written in, in target pixels from
        // the top-left corner: 0xF5 and 0xC4 the first column (bits 0-15)
        // and row (bits 16-31) of each, 0xF6 and 0xC5 one past the last;
        // the scissor box within the window. A fragment lies in both.
        if (!st.Written(0xF6) || !st.Written(0xC5)) {
            *why = "no draw rectangle in registers 0xF5, 0xF6, 0xC4 and 0xC5";
            return false;
        }
        const std::int32_t x0 = static_cast<std::int32_t>(std::max(st.Reg(0xF5) & 0xFFFF, st.Reg(0xC4) & 0xFFFF)),
                           y0 = static_cast<std::int32_t>(std::max(st.Reg(0xF5) >> 16, st.Reg(0xC4) >> 16)),
                           x1 = static_cast<std::int32_t>(std::min(st.Reg(0xF6) & 0xFFFF, st.Reg(0xC5) & 0xFFFF)),
                           y1 = static_cast<std::int32_t>(std::min(st.Reg(0xF6) >> 16, st.Reg(0xC5) >> 16));
        if (x1 > kRows || y1 > kRows) {
            std::snprintf(b, sizeof b, "the draw rectangle reaches past %d pixels", kRows);
            *why = b;
            return false;
        }
        // Rows are counted from the top in the target and from the bottom
        // in GL's window: the pass rasterises in a window kRows tall whose
        // row kRows - 1 - r is target row r, so that a pixel's centre and
        // the edges' rule are those of GL's window rows.
        // The link store of a pixel set whose sub-programs hand each other
        // values: a fragment's entry counts from the draw bounds' first
        // column and row (Sim3dLinkGroup). The colour slots that hand the
        // pass's values on, and the units that read what a pass before
        // handed on (checked as the vertex pass checks them).
        const std::int32_t bx0 = static_cast<std::int32_t>(st.Reg(0xF5) & 0xFFFF),
                           by0 = static_cast<std::int32_t>(st.Reg(0xF5) >> 16),
                           bx1 = static_cast<std::int32_t>(st.Reg(0xF6) & 0xFFFF),
                           by1 = static_cast<std::int32_t>(st.Reg(0xF6) >> 16);
        const auto entry = [&](std::int32_t x, std::int32_t row, std::uint64_t* e) {
            if (x < bx0 || x >= bx1 || row < by0 || row >= by1) return false;
            *e = std::uint64_t(row - by0) * std::uint64_t(bx1 - bx0) + std::uint64_t(x - bx0);
            return true;
        };
        std::uint32_t linkFormat[4] = {}, linkAddress[4] = {};
        for (std::uint32_t g = 0; g < 4; ++g)
            if (st.Written(0xB1 + 2 * g) && Sim3dLinkGroup::Links(st.Reg(0xB1 + 2 * g))) {
                linkFormat[g] = st.Reg(0xB1 + 2 * g);
                linkAddress[g] = st.Reg(0xB0 + 2 * g);
                const std::uint32_t n = Sim3dLinkGroup::Count(linkFormat[g]);
                if (Sim3dLinkGroup::Slot(linkFormat[g]) + (Sim3dLinkGroup::Both(linkFormat[g]) ? 1 : 0) >= n) {
                    std::snprintf(b, sizeof b, "colour slot %u writes link slot %u of a set of %u slots", g,
                                  Sim3dLinkGroup::Slot(linkFormat[g]) + (Sim3dLinkGroup::Both(linkFormat[g]) ? 1 : 0),
                                  n);
                    *why = b;
                    return false;
                }
            }
        const bool handsOn = linkFormat[0] != 0;
        std::vector<unsigned> linked;
        for (unsigned u = 0; linkUnits != nullptr && u < 4; ++u) {
            const Sim3dLinkUnit& l = linkUnits[u];
            // A unit that samples a texture is the texture units' (its
            // kind, bits 8-11, names the image).
            if (!l.Reads() || ((l.control >> 8) & 15) != 0) continue;
            if (std::string r = l.Refusal(u); !r.empty()) {
                *why = r;
                return false;
            }
            // Address 0 is the driver's surface of none: no earlier pass
            // wrote link values there.
            if (l.Count() != 0 && l.address == 0) {
                std::snprintf(b, sizeof b, "unit %u reads link values, but register 0x78 names no link buffer", u);
                *why = b;
                return false;
            }
            linked.push_back(u);
        }
        // The pass reads what an earlier one handed on: in link units, or
        // in the auxiliary units of computed coordinates.
        const bool reads = !linked.empty() || std::any_of(sampling.begin(), sampling.end(),
                                                          [](const Sampling& sa) { return sa.coordinates != nullptr; });
        if ((handsOn || reads) && (bx1 <= bx0 || by1 <= by0)) {
            *why = "a pass that hands on or reads link values under draw bounds (0xF5, 0xF6) of no extent";
            return false;
        }
        // A fragment an earlier pass of the set killed stays killed: the
        // board keeps a mark by link entry from the set's first pass (one
        // that hands values on and reads none) to its last (the one that
        // writes the target), as the unit keeps a fragment's kill across
        // the sub-programs of one program.
        std::vector<std::uint8_t> noKills;
        std::vector<std::uint8_t>& killedAt = killedEntries != nullptr ? *killedEntries : noKills;
        if (handsOn && !reads) killedAt.clear();
        if (handsOn || reads)
            killedAt.resize(std::size_t(std::max(bx1 - bx0, 0)) * std::size_t(std::max(by1 - by0, 0)), 0);
        // The link entries the pass's fragments reached: an entry holds the
        // values of one fragment from one pass to the next, so two
        // fragments of one pass at the same pixel (primitives of the draw
        // that overlap) would hand each other's values on. The board cannot
        // keep both, and refuses the pass.
        std::vector<std::uint8_t> reached(handsOn || reads ? killedAt.size() : 0, 0);
        // The link values the pass writes, in the fragments' order once
        // every fragment is shaded.
        struct LinkWrite {
            std::uint8_t* at;
            std::uint64_t entry;
            std::uint32_t words[4];
        };
        std::vector<LinkWrite> linkWrites;
        // Those of the quads' helper pixels (Shade), and by entry whether a
        // covered fragment of the pass hands values on there and whether a
        // helper pixel has: a helper's values land only where no covered
        // fragment's do, and each helper entry runs once.
        std::vector<LinkWrite> helperWrites;
        std::vector<std::uint8_t> handed(handsOn ? reached.size() : 0, 0), helped(handed.size(), 0);
        Sim3dTarget target, depth;
        std::string sub;
        if ((!handsOn && !Sim3dTarget::Colour(st, kRows, &target, &sub)) ||
            (!handsOn && (out.depthTest || out.stencilTest) && !Sim3dTarget::Depth(st, kRows, &depth, &sub))) {
            *why = sub;
            return false;
        }
        if (!handsOn && (out.depthTest || out.stencilTest)) {
            out.depthBits = depth.DepthElement().bits;
            out.depthStencil = depth.DepthElement().stencil;
        }
        const bool flatShaded = (st.Reg(0x22) & kFlatShading) != 0;
        const bool depthOutput = ((st.Reg(0x89) >> kDepthFieldShift) & 7) == kDepthOutputField;
        // The vertices, in window coordinates, checked before any is drawn.
        std::vector<Sim3dRaster::Vertex> vertex(std::size_t(last - first) + 1);
        std::vector<Sim3dClip::Vertex> clip(vertex.size());
        std::vector<char> outside(vertex.size(), 0);
        const float centre = (st.Reg(0xD7) & kIntegerCentres) != 0 ? 0.5f : 0.0f;
        // A viewport of no extent in x and y (both scales 0: the window
        // positions of pre-transformed vertices, which no viewport maps)
        // bounds no view volume: triangles, lines and points of plain
        // window positions are drawn as they stand, within the draw
        // rectangles (what made the positions has clipped them). (A GL
        // viewport of no extent leaves every triangle of no area either way.)
        const bool unclipped = blk != nullptr && viewport[0] == 0 && viewport[1] == 0;
        // The clipping copy's plane: the store plane the vertex pass that
        // wrote the position's plane wrote its output before into. A
        // vertex set of several passes writes both in its last, whose
        // planes need not be the pixel pass's 0xB2 to 0xB6; positions no
        // vertex pass wrote have no copy.
        std::uint32_t copyPlane = 0;
        for (std::size_t i = 0; store != nullptr && (st.Reg(0xD7) & kClippingCopy) != 0 && i < store->size(); ++i)
            if ((*store)[i].plane == elements[position].address) copyPlane = (*store)[i].before;
        // Under a depth range of no extent the clipping copy is where clip
        // z lies: every vertex is clipped on its copy, in z too (GL clips
        // against -w <= z <= w before the depth range applies), and what
        // clipping leaves takes the window depth n from the viewport's
        // offset. Without a copy the draw's words hold no clip z at all:
        // the pass tests the near and far planes on the window depth
        // ([0, 1], as for every vertex), clips in x, y and w and carries z
        // as the window depth times w, so that every vertex clipping makes
        // keeps the depth n, GL's window depth for the whole primitive.
        const bool allFromCopy = flatDepth && copyPlane != 0;
        if (flatDepth && !allFromCopy) mapping.zs = 1, mapping.zo = 0;
        const bool invertible = allFromCopy || mapping.Invertible();
        for (std::uint32_t v = first; v <= last; ++v) {
            Sim3dRaster::Vertex& w = vertex[v - first];
            float p[4];
            Read(elements[position], v, memory, p);
            p[0] += centre, p[1] += centre;
            // The fourth component is 1 / w of the clip coordinates.
            w.x = p[0], w.y = RowsUp(p[1]), w.z = p[2], w.w = 1.0f / p[3];
            for (std::size_t k = 0; k < inputs.size(); ++k) {
                float raw[4];
                Read(elements[inputs[k].slot], v, memory, raw);
                for (unsigned c = 0; c < 4; ++c) {
                    const std::uint32_t sel = inputs[k].Selector(c);
                    w.in[k][c] = sel <= 3 ? raw[sel] : sel == 5 ? 1.0f : 0.0f;
                }
            }
            const bool plain =
                std::isfinite(p[0]) && std::isfinite(p[1]) && p[2] >= 0 && p[2] <= 1 && p[3] > 0 && std::isfinite(w.w);
            if ((blk == nullptr || unclipped) && plain && userBits(v) == 0) continue;
            // A vertex at w = 0 or infinitely far leaves no window position
            // its clip coordinates can be had back from. A point there lies
            // outside the view volume (at w = 0 only the origin lies on
            // every plane, and it has no window position either): it is
            // dropped. Lines and triangles take the vertex's clip
            // coordinates from the clipping copy of the position, when the
            // set-up asked the vertex pass for one; the copy is the
            // position the window position was divided from: its 1 / w is
            // the window's.
            const bool lost = !std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]) || !(p[3] != 0) ||
                              !std::isfinite(p[3]);
            float copy[4] = {};
            const std::uint8_t* held =
                (lost || allFromCopy) && copyPlane != 0 && std::uint64_t{copyPlane} + 16ull * v + 16 <= 0x100000000ull
                    ? memory(copyPlane + 16 * v, 16)
                    : nullptr;
            if (held != nullptr) std::memcpy(copy, held, 16);
            const bool fromCopy = blk != nullptr && invertible && mapping.Finite() && held != nullptr &&
                                  (1.0f / copy[3] == p[3] || (std::isnan(p[3]) && std::isnan(copy[3])));
            if (lost && onlyPoints) {
                outside[v - first] = 1;
                continue;
            }
            if (fromCopy) {
                std::memcpy(clip[v - first].c, copy, sizeof copy);
            } else if (allFromCopy && blk != nullptr && mapping.Finite()) {
                // The copy is not the position the window's was divided
                // from: the plane before the position's holds something
                // else, and clip z is not to be had.
                std::snprintf(b, sizeof b,
                              "vertex %u with 1 / w %g: under a depth scale of 0 its clip z lies in the clipping "
                              "copy at 0x%08X, %s",
                              v, p[3], copyPlane + 16 * v,
                              held == nullptr ? "outside board memory" : "whose w does not give the window's 1 / w");
                *why = b;
                return false;
            } else if (blk == nullptr || !invertible || !mapping.Finite() || lost) {
                std::snprintf(b, sizeof b,
                              "vertex %u at window (%g, %g, %g) with 1 / w %g needs clipping, which the pixel pass "
                              "cannot carry out %s",
                              v, p[0], p[1], p[2], p[3],
                              blk == nullptr      ? "without the set-up's constant block (register 0x6C)"
                              : !mapping.Finite() ? "with a viewport that is not a number"
                              : !invertible       ? "with a viewport of no extent"
                                                  : "from that position");
                *why = b;
                return false;
            } else {
                clip[v - first] = mapping.ToClip(p);
            }
            for (std::size_t k = 0; k < inputs.size(); ++k) std::memcpy(clip[v - first].in[k], w.in[k], 16);
            // A vertex at w = 0 is cut away even where it lies on every
            // plane (x = y = z = 0): it has no window position.
            outside[v - first] = !Sim3dClip::Inside(clip[v - first]) || !(clip[v - first].c[3] > 0);
            if (userAny != 0) std::memcpy(clip[v - first].d, (*userCodes)[v].distance, sizeof clip[v - first].d);
        }
        // A vertex that clipping made, back in the pass's window.
        const auto toWindow = [&](const Sim3dClip::Vertex& c) {
            Sim3dRaster::Vertex w;
            float p[4];
            mapping.ToWindow(c, p);
            w.x = p[0], w.y = RowsUp(p[1]), w.z = p[2], w.w = c.c[3];
            for (std::size_t k = 0; k < inputs.size(); ++k) std::memcpy(w.in[k], c.in[k], 16);
            return w;
        };
        // The sub-program runs for every fragment before anything is
        // written, so that a run the unit stops writes nothing: the output
        // stage writes, in the fragments' order, into copies of the elements
        // it touches, which reach board memory once every fragment is
        // shaded. A fragment's destination colour is its element's copy, so
        // that a blended fragment sees the fragments of the draw before it.
        // Colour elements are copied as blue, green, red and alpha bytes,
        // or as four floats for a target of halves or floats
        // (Sim3dTarget::Copy), in the target's format again when written
        // back.
        std::map<std::uint8_t*, Sim3dTarget::Copy> copies;
        std::map<std::uint8_t*, std::array<std::uint8_t, 4>> depthCopies;
        const auto copy = [&copies, &target](std::uint8_t* e) -> Sim3dTarget::Copy* {
            if (e == nullptr) return nullptr;
            auto it = copies.find(e);
            if (it == copies.end()) {
                Sim3dTarget::Copy a;
                target.Load(e, &a);
                it = copies.emplace(e, a).first;
            }
            return &it->second;
        };
        // A depth element's copy: its bytes (2 or 4), the rest zero.
        const auto copyDepth = [&depthCopies, &depth](std::uint8_t* e) -> std::uint8_t* {
            if (e == nullptr) return nullptr;
            auto it = depthCopies.find(e);
            if (it == depthCopies.end()) {
                std::array<std::uint8_t, 4> a{};
                std::memcpy(a.data(), e, depth.ElementBytes());
                it = depthCopies.emplace(e, a).first;
            }
            return it->second.data();
        };
        std::uint64_t shaded = 0, kept = 0;
        std::string stopped;
        // Fills a run of the sub-program for fragment f (the fragment
        // itself or a neighbour of its quad, which f must outlive): its
        // inputs, the texture units' samples and the target's pixel under
        // it (the element's copy when the draw has one). False with the
        // reason in *error.
        const auto prepare = [&](const Sim3dRaster::Fragment& f, Sim3dPixelRun& run, std::string* error) {
            run.front = f.front;
            run.conversionOffsets = handsOn || !target.Floats();
            const float position[2] = {float(f.x) + 0.5f - centre, float(kRows - 1 - f.y) + 0.5f - centre};
            std::memcpy(run.position, position, sizeof position);
            run.words = &words;
            run.constant = constant;
            run.special = special;
            run.input = [&](std::uint32_t code, std::uint32_t* ch) {
                if (code < 64 || code > 120) return false;
                const std::uint32_t j = (code - 64) / 8, c = (code - 64) & 7;
                // 0 and 2 the set-up form, 4 and 5 the direct registers:
                // the value, interpolated at the fragment's centre.
                if (c != 0 && c != 2 && c != 4 && c != 5) return false;
                // Input j gathers the components of every descriptor of
                // register j: each component from the descriptor that
                // writes it; one that none writes reads 0.0.
                bool any = false;
                for (int i = 0; i < 4; ++i) ch[i] = 0u;
                for (std::size_t k = 0; k < inputs.size(); ++k) {
                    if (((taken >> k) & 1) != 0 || inputs[k].pair != j) continue;
                    any = true;
                    for (unsigned i = 0; i < 4; ++i)
                        if (inputs[k].Selector(i) != 6) std::memcpy(ch + i, f.in[k] + i, 4);
                }
                return any;
            };
            // Each unit's sample at the fragment's coordinates, into
            // registers 4u and 4u + 2. A unit whose level of detail chooses
            // levels or filters takes it from the quad's differences.
            for (const Sampling& sa : sampling) {
                float texel[4];
                const float* c = f.in[sa.input];
                const float* dx = f.ddx[sa.input];
                const float* dy = f.ddy[sa.input];
                // Computed coordinates: the first and third halves the
                // auxiliary unit reads at the fragment's entry (r and q 0
                // and 1 when it reads fewer). Such a sample's
                // differences come from the entries of the fragment's quad
                // as the plane's do: dx along its upper row, dy up its left
                // column; other samples take no level of detail.
                float computed[4] = {0.0f, 0.0f, 0.0f, 1.0f}, cdx[4] = {}, cdy[4] = {};
                if (sa.coordinates != nullptr) {
                    const auto read = [&](std::int32_t x, std::int32_t y, float out[4]) {
                        const Sim3dLinkUnit& l = *sa.coordinates;
                        const std::int32_t row = kRows - 1 - y;
                        out[0] = out[1] = out[2] = 0.0f, out[3] = 1.0f;
                        std::uint64_t e = 0;
                        if (!entry(x, row, &e)) {
                            *error = "texture unit " + std::to_string(sa.unit) + ": the " +
                                     (x == f.x && y == f.y ? "fragment" : "quad's pixel") + " at (" +
                                     std::to_string(x) + ", " + std::to_string(row) +
                                     ") lies outside the draw bounds, which have no link entry for its coordinates";
                            return false;
                        }
                        for (unsigned k = 0; k < l.Halves() && k < 3; k += 2) {
                            const std::uint64_t at =
                                std::uint64_t{l.address} + 16ull * e * l.Count() + 8ull * l.Half(k);
                            const std::uint8_t* p =
                                at + 8 <= 0x100000000ull ? memory(static_cast<std::uint32_t>(at), 8) : nullptr;
                            if (p == nullptr) {
                                char m[140];
                                std::snprintf(m, sizeof m,
                                              "texture unit %u: link half %u of entry %llu at 0x%08llX lies outside "
                                              "board memory",
                                              sa.unit, l.Half(k), static_cast<unsigned long long>(e),
                                              static_cast<unsigned long long>(at));
                                *error = m;
                                return false;
                            }
                            std::memcpy(out + k, p, 8);
                        }
                        return true;
                    };
                    if (!read(f.x, f.y, computed)) return false;
                    if (sa.quadLod) {
                        const std::int32_t qx = f.x & ~1, qy = f.y & ~1;
                        float p00[4], p01[4], p11[4];
                        if (!read(qx, qy, p00) || !read(qx, qy + 1, p01) || !read(qx + 1, qy + 1, p11)) return false;
                        for (int ch = 0; ch < 4; ++ch) cdx[ch] = p11[ch] - p01[ch], cdy[ch] = p01[ch] - p00[ch];
                    }
                    c = computed, dx = cdx, dy = cdy;
                }
                // A point's sprite coordinates (GL 2.0 3.3.1): across its
                // square of side `size` centred at its vertex (x_w, y_w),
                // a = 1/2 + (x_f + 1/2 - x_w) / size from its left side and
                // b = 1/2 - (y_f + 1/2 - y_w) / size from its top; the
                // corners give what runs along each. The differences are
                // those to the next pixel of the row and of the column.
                if (sa.sprite) {
                    if (f.plane == nullptr || f.plane->kind != Sim3dRaster::Plane::Kind::Point) {
                        *error = "texture unit " + std::to_string(sa.unit) +
                                 " takes point coordinates, but a fragment belongs to a line or a polygon";
                        return false;
                    }
                    const Sim3dRaster::Vertex& pv = *f.plane->v[0];
                    const float size = f.plane->size;
                    const auto at = [&](float x, float y, float out[4]) {
                        const float a = 0.5f + (x + 0.5f - pv.x) / size, bb = 0.5f - (y + 0.5f - pv.y) / size;
                        sprite->At(sa.unit, a, bb, out);
                    };
                    float right[4], up[4];
                    at(float(f.x), float(f.y), computed);
                    at(float(f.x + 1), float(f.y), right);
                    at(float(f.x), float(f.y + 1), up);
                    for (int ch = 0; ch < 4; ++ch) cdx[ch] = right[ch] - computed[ch], cdy[ch] = up[ch] - computed[ch];
                    c = computed, dx = cdx, dy = cdy;
                }
                if (!Sim3dTextureUnits::SampleBound(sa.bound, sa.unit, c, dx, dy, texel, error)) return false;
                for (const std::uint32_t r : {4 * sa.unit, 4 * sa.unit + 2}) {
                    std::memcpy(run.preload[r], texel, 16);
                    run.preloaded[r] = true;
                }
            }
            // Each link unit's halves, from the fragment's link entry.
            for (const unsigned u : linked) {
                const Sim3dLinkUnit& l = linkUnits[u];
                const std::int32_t row = kRows - 1 - f.y;
                std::uint64_t e = 0;
                for (unsigned k = 0; k < l.Halves(); ++k) {
                    const unsigned r = 4 * u + 2 * (k / 2), lane = k % 2;
                    run.preloaded[r] = true;
                    run.laned[r] = true;
                    // No producer: the values are undefined; the board reads none.
                    if (l.Count() == 0) continue;
                    if (!entry(f.x, row, &e)) {
                        *error = "unit " + std::to_string(u) + ": the fragment at (" + std::to_string(f.x) + ", " +
                                 std::to_string(row) +
                                 ") lies outside the draw bounds, which have no link entry for it";
                        return false;
                    }
                    const std::uint64_t at = std::uint64_t{l.address} + 16ull * e * l.Count() + 8ull * l.Half(k);
                    const std::uint8_t* p =
                        at + 8 <= 0x100000000ull ? memory(static_cast<std::uint32_t>(at), 8) : nullptr;
                    if (p == nullptr) {
                        char m[120];
                        std::snprintf(
                            m, sizeof m, "unit %u: link half %u of entry %llu at 0x%08llX lies outside board memory", u,
                            l.Half(k), static_cast<unsigned long long>(e), static_cast<unsigned long long>(at));
                        *error = m;
                        return false;
                    }
                    std::memcpy(&run.preload[r][2 * lane], p, 8);
                }
            }
            return true;
        };
        // Gives a run of fragment f its quad: the neighbours on f's plane,
        // filled into `neighbour` (which the run must not outlive). Their
        // target pixels are read from the element copies where the draw has
        // written them; one outside the target reads as zero. They write
        // nothing.
        const auto onQuad = [&](const Sim3dRaster::Fragment& f, Sim3dPixelRun& run, Sim3dRaster::Fragment* neighbour) {
            run.corner = static_cast<unsigned>((f.x & 1) | (f.y & 1) << 1);
            const Sim3dRaster::Fragment* const base = &f;
            const Sim3dPixelRun* const own = &run;
            run.quad = [&, base, own, neighbour](unsigned k, Sim3dPixelRun* n) {
                const Sim3dRaster::Fragment& f = *base;
                if (f.plane == nullptr) {
                    n->error = "the program takes derivatives on a primitive with no plane for the fragment's quad";
                    return false;
                }
                Sim3dRaster::Fragment& g = neighbour[k & 3];
                g = f;
                g.x = (f.x & ~1) + static_cast<std::int32_t>(k & 1),
                g.y = (f.y & ~1) + static_cast<std::int32_t>(k >> 1 & 1);
                f.plane->Inputs(g.x, g.y, g.in);
                if (!prepare(g, *n, &n->error)) return false;
                n->hasDestination = own->hasDestination;
                std::uint8_t* ne = handsOn ? nullptr : target.Element(g.x, g.y, memConfig, memory);
                float v[4] = {};
                if (ne != nullptr) {
                    Sim3dTarget::Copy held;
                    const auto it = copies.find(ne);
                    if (it != copies.end())
                        held = it->second;
                    else
                        target.Load(ne, &held);
                    target.Colour(held, v);
                }
                std::memcpy(n->destination, v, sizeof v);
                return true;
            };
        };
        // The values a run of fragment f hands on, into *to: each link
        // slot's registers that the words wrote (one a pass before left
        // takes nothing). False with the reason in *error.
        const auto collect = [&](const Sim3dRaster::Fragment& f, const Sim3dPixelRun& run, std::vector<LinkWrite>* to,
                                 std::string* error) {
            for (std::uint32_t k = 0; k < 4; ++k) {
                if (linkFormat[k] == 0) continue;
                std::uint64_t en = 0;
                if (!entry(f.x, kRows - 1 - f.y, &en)) {
                    *error = "colour slot " + std::to_string(k) + ": the fragment at (" + std::to_string(f.x) + ", " +
                             std::to_string(kRows - 1 - f.y) +
                             ") lies outside the draw bounds, which have no link entry for it";
                    return false;
                }
                const std::uint32_t n = Sim3dLinkGroup::Count(linkFormat[k]);
                for (unsigned d = 0; d < (Sim3dLinkGroup::Both(linkFormat[k]) ? 2u : 1u); ++d) {
                    const unsigned r = (d == 0 ? 17 : 19) + 4 * k;
                    // A register no word wrote a channel of (one a pass
                    // before left) takes nothing.
                    if (run.channelsWritten[r] == 0) continue;
                    const std::uint64_t at =
                        std::uint64_t{linkAddress[k]} + 16ull * (en * n + Sim3dLinkGroup::Slot(linkFormat[k]) + d);
                    std::uint8_t* p = at + 16 <= 0x100000000ull ? memory(static_cast<std::uint32_t>(at), 16) : nullptr;
                    if (p == nullptr) {
                        char m[120];
                        std::snprintf(m, sizeof m, "entry %llu of link group %u at 0x%08X lies outside board memory",
                                      static_cast<unsigned long long>(en), k, linkAddress[k]);
                        *error = m;
                        return false;
                    }
                    LinkWrite w{p, en, {}};
                    std::memcpy(w.words, run.reg[r], 16);
                    to->push_back(w);
                }
            }
            return true;
        };
        const auto shade = [&](const Sim3dRaster::Fragment& f) {
            const std::int32_t row = kRows - 1 - f.y;
            if (!stopped.empty() || f.x < x0 || f.x >= x1 || row < y0 || row >= y1) return;
            std::uint64_t at = 0;
            const bool inSet = (handsOn || reads) && entry(f.x, row, &at) && at < killedAt.size();
            if (inSet && reached[at] != 0) {
                stopped = "two fragments of the pass at (" + std::to_string(f.x) + ", " + std::to_string(row) +
                          ") share one link entry: primitives of one draw packet that overlap, under sub-programs "
                          "that hand each other values by pixel";
                return;
            }
            if (inSet) reached[at] = 1;
            if (inSet && killedAt[at] != 0) return;
            Sim3dPixelRun run;
            if (!prepare(f, run, &stopped)) return;
            // The quad's neighbours, on the fragment's plane.
            Sim3dRaster::Fragment neighbour[4];
            onQuad(f, run, neighbour);
            Sim3dTarget::Copy* const e = handsOn ? nullptr : copy(target.Element(f.x, f.y, memConfig, memory));
            std::uint8_t* z = e != nullptr && (out.depthTest || out.stencilTest)
                                  ? copyDepth(depth.Element(f.x, f.y, memConfig, memory))
                                  : nullptr;
            if (e != nullptr) {
                // The target's pixel: its copy's bytes as fractions of 255,
                // or its halves or floats as they stand.
                float v[4];
                target.Colour(*e, v);
                run.hasDestination = true;
                std::memcpy(run.destination, v, sizeof v);
            }
            if (!unit(run)) {
                stopped = "fragment (" + std::to_string(f.x) + ", " + std::to_string(f.y) +
                          "): the shader unit stopped: " + run.error;
                return;
            }
            if (run.written[kColourRegister] != 3 && !run.killed && !handsOn) {
                stopped = "the pixel sub-program left register 17, the colour, unwritten";
                return;
            }
            ++shaded;
            if (inSet && run.killed && handsOn) killedAt[at] = 1;
            // The values the fragment hands on. A fragment the program
            // killed hands nothing on.
            if (handsOn && !run.killed) {
                if (!collect(f, run, &linkWrites, &stopped)) return;
                if (inSet) handed[at] = 1;
            }
            // The quad's helper pixels: the neighbours within the draw bounds
            // whose entries no fragment of the pass has handed values on to.
            // They run the sub-program on the fragment's plane and hand their
            // values on too, so that a later pass finds the whole quad's
            // values where it takes differences (a mipmapped sample's level
            // of detail); they write no kill, and no entry a covered fragment
            // of the pass hands on to (those are written first, below).
            for (unsigned k = 0; handsOn && f.plane != nullptr && k < 4; ++k) {
                const std::int32_t hx = (f.x & ~1) + static_cast<std::int32_t>(k & 1),
                                   hy = (f.y & ~1) + static_cast<std::int32_t>(k >> 1 & 1);
                std::uint64_t he = 0;
                if ((hx == f.x && hy == f.y) || !entry(hx, kRows - 1 - hy, &he) || he >= handed.size() ||
                    handed[he] != 0 || helped[he] != 0)
                    continue;
                helped[he] = 1;
                Sim3dRaster::Fragment g = f;
                g.x = hx, g.y = hy;
                f.plane->Inputs(g.x, g.y, g.in);
                Sim3dPixelRun helper;
                std::string error;
                Sim3dRaster::Fragment hn[4];
                bool ok = prepare(g, helper, &error);
                if (ok) onQuad(g, helper, hn);
                if (ok && !unit(helper)) ok = false, error = "the shader unit stopped: " + helper.error;
                if (ok) ok = collect(g, helper, &helperWrites, &error);
                if (!ok) {
                    stopped = "helper pixel (" + std::to_string(hx) + ", " + std::to_string(kRows - 1 - hy) +
                              ") of the quad of fragment (" + std::to_string(f.x) + ", " + std::to_string(f.y) +
                              "): " + error;
                    return;
                }
            }
            if (handsOn) return;
            float colour[4];
            std::memcpy(colour, run.reg[kColourRegister], 16);
            // A program that writes the fragment's depth leaves it in the
            // first channel of register 33 (the depth-and-kill output: x
            // the depth); the tests take it clamped to [0, 1] in place of
            // the interpolated depth. Register 33 is that output only where
            // the pass's fifth channel field says so (0x89 bits 12-14 of 1):
            // any other program may keep a temporary there.
            Sim3dRaster::Fragment g = f;
            if (depthOutput && (run.channelsWritten[kDepthRegister] & 1) != 0) {
                float d;
                std::memcpy(&d, &run.reg[kDepthRegister][0], 4);
                g.z = d > 0.0f ? (d < 1.0f ? d : 1.0f) : 0.0f;
            }
            bool written = false;
            if (e != nullptr && !run.killed && target.Floats()) {
                float rgba[4];
                std::memcpy(rgba, e->data(), sizeof rgba);
                written = out.WriteFloats(g, colour, rgba, z);
                std::memcpy(e->data(), rgba, sizeof rgba);
            } else if (e != nullptr && !run.killed) {
                written = out.Write(g, colour, e->data(), z);
            }
            if (written) {
                // The sample passed the scissor, alpha, stencil and depth
                // tests: the occlusion counter counts it.
                ++kept;
                // A later fragment of the draw blends with what the element
                // holds: the colour as its format keeps it.
                std::uint8_t stored[16];
                target.Store(*e, stored);
                target.Load(stored, e);
            }
        };
        // Lines are GL's non-antialiased lines of width 1: the active size
        // block's size (0xF4 bits 0-15) is 0 for them.
        const bool drawnAsFilled = frontMode == Sim3dRaster::Mode::Fill && backMode == Sim3dRaster::Mode::Fill;
        const char* const drawnAs =
            frontMode == Sim3dRaster::Mode::Point || backMode == Sim3dRaster::Mode::Point ? "points" : "lines";
        for (const Sim3dAssembly::Primitive& p : primitives) {
            Sim3dRaster::Vertex v[3];
            for (std::uint32_t i = 0; i < p.count; ++i) v[i] = vertex[p.v[i] - first];
            const std::uint32_t n = static_cast<std::uint32_t>(inputs.size());
            bool cut = false;
            Sim3dClip::Vertex c[3];
            Sim3dClip::UserPlanes user = userPlanes;
            user.mask = 0;
            for (std::uint32_t i = 0; i < p.count; ++i) {
                user.mask |= userBits(p.v[i]);
                cut |= outside[p.v[i] - first] != 0 || userBits(p.v[i]) != 0;
                c[i] = clip[p.v[i] - first];
                for (std::size_t k = 0; k < inputs.size(); ++k) std::memcpy(c[i].in[k], v[i].in[k], 16);
            }
            // A flat input takes the provoking vertex's value. In a pass
            // that draws a face as points the set-up marks the colours (kinds
            // 1-4) flat, as points take them: a triangle drawn as points
            // gives each point its own vertex's inputs, and one drawn filled
            // or as lines interpolates those colours, as a pass without
            // points would; flat shading makes the colours the provoking
            // vertex's in every mode, and leaves the other inputs
            // interpolated, as GL's shade model does.
            const bool triangle = p.kind == Sim3dAssembly::Kind::Triangle;
            Sim3dRaster::Mode faceMode = frontMode;
            if (triangle && frontMode != backMode) {
                // The face, from the signed area of what the view volume
                // leaves of the triangle, as the set-up finds it.
                double area = 0;
                Sim3dRaster::Vertex w[Sim3dClip::kMaxVertices];
                std::uint32_t m = 3;
                if (!cut) {
                    for (std::uint32_t i = 0; i < 3; ++i) w[i] = v[i];
                } else {
                    Sim3dClip::Vertex left[Sim3dClip::kMaxVertices];
                    Sim3dClip::UserPlanes u = user;
                    m = Sim3dClip::Triangle(c[0], c[1], c[2], n, left, &u);
                    for (std::uint32_t i = 0; i < m; ++i) w[i] = toWindow(left[i]);
                }
                for (std::uint32_t i = 0; i < m; ++i)
                    area += double(w[i].x) * w[(i + 1) % m].y - double(w[(i + 1) % m].x) * w[i].y;
                faceMode = area > 0 ? frontMode : backMode;
            }
            const bool pointPass = frontMode == Sim3dRaster::Mode::Point || backMode == Sim3dRaster::Mode::Point;
            for (std::size_t k = 0; k < inputs.size(); ++k) {
                const bool colour = inputs[k].kind >= 1 && inputs[k].kind <= 4;
                bool flat = inputs[k].flat || (flatShaded && colour);
                if (triangle && !flatShaded && pointPass)
                    flat = faceMode != Sim3dRaster::Mode::Point && inputs[k].flat && !colour;
                if (!flat) continue;
                for (std::uint32_t i = 0; i < p.count; ++i) {
                    std::memcpy(v[i].in[k], vertex[p.provoking - first].in[k], 16);
                    std::memcpy(c[i].in[k], vertex[p.provoking - first].in[k], 16);
                }
            }
            if (p.kind == Sim3dAssembly::Kind::Point) {
                // GL draws a point only when its vertex lies in the view volume.
                const float top = float(kRows) - v[0].y;  // rows from the target's top
                if (!cut && (unclipped || (std::fabs(v[0].x - viewport[4]) <= std::fabs(viewport[0]) &&
                                           std::fabs(top - viewport[5]) <= std::fabs(viewport[1]))))
                    Sim3dRaster::Point(v[0], pointSizes.Of(v[0]), kRows, kRows, n, shade);
            } else if (p.kind == Sim3dAssembly::Kind::Line) {
                if (!strip) stipple.counter = 0;
                if (!cut)
                    Sim3dRaster::Line(v[0], v[1], lineWidth, kRows, kRows, n, false, &stipple, shade, derivativeMask);
                else if (Sim3dClip::Line(&c[0], &c[1], n, &user))
                    Sim3dRaster::Line(toWindow(c[0]), toWindow(c[1]), lineWidth, kRows, kRows, n, false, &stipple,
                                      shade, derivativeMask);
            } else {
                Sim3dRaster::PolygonState ps;
                const std::uint32_t cull = st.Reg(0xEF) >> 24;
                ps.cull = (cull & 2) == 0   ? Sim3dRaster::Cull::None
                          : (cull & 1) != 0 ? Sim3dRaster::Cull::Back
                                            : Sim3dRaster::Cull::Front;
                // The set-up's polygon mode; a wide line mode's width and a
                // point mode's size are the active size block's.
                ps.front = frontMode, ps.back = backMode;
                ps.derivativeMask = derivativeMask;
                ps.lineWidth = polygonLineWidth;
                ps.sizes = pointSizes;
                if ((st.Reg(0xEF) & kDepthBias) != 0) {
                    ps.offsetFill = ps.offsetLine = ps.offsetPoint = true;
                    ps.offsetFactor = FloatOf(st.Reg(0xD1));
                    ps.offsetUnits = FloatOf(st.Reg(0xD0));
                    ps.offsetUnit = 1.0f;
                }
                // The triangle's share of its GL polygon's edges and
                // vertices (Sim3dAssembly.h), for the line and point modes.
                const bool part = p.edges != 7 || p.corners != 7;
                if (part) ps.edges = p.edges, ps.corners = p.corners;
                if (!drawnAsFilled && p.continued) {
                    std::snprintf(b, sizeof b,
                                  "a polygon of assembly class %u drawn as %s continues from an earlier draw "
                                  "packet, which drew its closing edge: a polygon split over packets is not modelled",
                                  assemblyClass, drawnAs);
                    *why = b;
                    return false;
                }
                if (!cut) {
                    Sim3dRaster::Polygon(v[0], v[1], v[2], kRows, kRows, n, ps, shade);
                } else if (part && !drawnAsFilled) {
                    // What the view volume leaves of a part of a polygon: an
                    // edge along one of the triangle's edges is drawn as that
                    // edge is, one along a clip plane is drawn (clipping
                    // makes boundary edges), and so is a vertex, unless it is
                    // a triangle's vertex the polygon has already given or it
                    // lies on an inner edge. The triangle's barycentric
                    // coordinates, carried through the clipper as one input
                    // more, tell which edge a vertex lies on: the one whose
                    // opposite vertex's weight is exactly 0.
                    if (n >= Sim3dRaster::kInputs) {
                        std::snprintf(b, sizeof b,
                                      "a triangle of assembly class %u drawn as %s needs clipping with %u inputs: "
                                      "the pass has no input left to tell its polygon's edges by",
                                      assemblyClass, drawnAs, n);
                        *why = b;
                        return false;
                    }
                    for (std::uint32_t i = 0; i < 3; ++i)
                        for (std::uint32_t j = 0; j < 4; ++j) c[i].in[n][j] = i == j ? 1.0f : 0.0f;
                    Sim3dClip::Vertex left[Sim3dClip::kMaxVertices];
                    const std::uint32_t m = Sim3dClip::Triangle(c[0], c[1], c[2], n + 1, left, &user);
                    Sim3dRaster::Vertex w[Sim3dClip::kMaxVertices];
                    // bit i: the vertex lies on the triangle's edge i (from
                    // its vertex i to i + 1); 8 + i: it is vertex i.
                    std::uint32_t on[Sim3dClip::kMaxVertices] = {};
                    for (std::uint32_t i = 0; i < m; ++i) {
                        w[i] = toWindow(left[i]);
                        for (std::uint32_t e = 0; e < 3; ++e) {
                            if (left[i].in[n][(e + 2) % 3] == 0.0f) on[i] |= 1u << e;
                            if (left[i].in[n][e] == 1.0f) on[i] |= 0x100u << e;
                        }
                    }
                    ps.edges = ps.corners = 0;
                    for (std::uint32_t i = 0; i < m; ++i) {
                        const std::uint32_t along = on[i] & on[(i + 1) % m] & 7u;
                        if (along == 0 || (along & p.edges) != 0) ps.edges |= 1u << i;
                        const std::uint32_t corner = (on[i] >> 8) & 7u;
                        const bool drawn = corner != 0 ? (corner & p.corners) != 0 : (on[i] & 7u & ~p.edges) == 0;
                        if (drawn) ps.corners |= 1u << i;
                    }
                    if (m >= 3) Sim3dRaster::Polygon(w, m, kRows, kRows, n, ps, shade);
                } else {
                    // The polygon the view volume leaves of the triangle;
                    // facing and culling from its own signed area, which
                    // clipping keeps.
                    Sim3dClip::Vertex left[Sim3dClip::kMaxVertices];
                    const std::uint32_t m = Sim3dClip::Triangle(c[0], c[1], c[2], n, left, &user);
                    Sim3dRaster::Vertex w[Sim3dClip::kMaxVertices];
                    for (std::uint32_t i = 0; i < m; ++i) w[i] = toWindow(left[i]);
                    if (m >= 3) Sim3dRaster::Polygon(w, m, kRows, kRows, n, ps, shade);
                }
            }
            if (!stopped.empty()) {
                *why = stopped;
                return false;
            }
        }
        for (const auto& [element, held] : copies) target.Store(held, element);
        for (const auto& [element, bytes] : depthCopies) std::memcpy(element, bytes.data(), depth.ElementBytes());
        for (const LinkWrite& w : linkWrites) std::memcpy(w.at, w.words, 16);
        for (const LinkWrite& w : helperWrites)
            if (handed[w.entry] == 0) std::memcpy(w.at, w.words, 16);
        // The set's last pass: its kills are done with.
        if (!handsOn) killedAt.clear();
        *fragments = shaded;
        if (passed != nullptr) *passed = kept;
        return true;
    }

private:
    // The output stage's registers as Sim3dOutput's state. 0xA8, the depth
    // and stencil control: bit 0 the depth test, bit 1 depth writes, bits
    // 2-4 the comparison (bit 2 passes equal depths, bit 3 lesser, bit 4
    // greater ones), bit 5 the stencil test, bit 6 two-sided stencil (the
    // first face's state for triangles clockwise in GL's window, on which
    // the facing operand is +1.0, the second face's for the others and for
    // points and lines; clear, the first face's state holds for every
    // fragment); bits 7-18 the first face's stencil
    // function (7-9, in the depth
    // comparison's code) and its operations on a failed stencil test
    // (10-12), a failed depth test (13-15) and a pass (16-18), bits 19-30
    // the second face's the same way. The operation codes: 0 keep, 1
    // replace, 2 invert, 3 zero, 4 increment and 5 decrement with wrap, 6
    // increment and 7 decrement with saturation. 0xA9 bytes 0-2 and 0xAA
    // bytes 0-2: the two faces' reference, value mask and write mask. 0xAB
    // bits 0-15, colour target 0's lane mask: bit b of each four-bit group
    // writes byte b of an element (blue, green, red, alpha). A lane mask
    // that differs between the groups is refused. The masks of targets 1
    // to 3 (0xAB bits 16-31, 0xAC) are not read: the pass writes target 0
    // alone.
    static bool ReadOutputState(const render::RegisterState& st, Sim3dOutput* out, std::string* why) {
        char b[200];
        const std::uint32_t a8 = st.Reg(0xA8);
        if ((a8 >> 31) != 0) {
            std::snprintf(b, sizeof b, "output register 0xA8 holds 0x%08X: bit 31 is not modelled", a8);
            *why = b;
            return false;
        }
        out->depthTest = (a8 & 1u) != 0;
        out->depthWrite = (a8 & 2u) != 0;
        static constexpr Sim3dOutput::Func kCompare[8] = {Sim3dOutput::Func::Never,    Sim3dOutput::Func::Equal,
                                                          Sim3dOutput::Func::Less,     Sim3dOutput::Func::LEqual,
                                                          Sim3dOutput::Func::Greater,  Sim3dOutput::Func::GEqual,
                                                          Sim3dOutput::Func::NotEqual, Sim3dOutput::Func::Always};
        out->depthFunc = kCompare[(a8 >> 2) & 7];
        out->stencilTest = (a8 & 0x20u) != 0;
        if (out->stencilTest) {
            using Op = Sim3dOutput::StencilOp;
            static constexpr Op kOp[8] = {Op::Keep,     Op::Replace,  Op::Invert, Op::Zero,
                                          Op::IncrWrap, Op::DecrWrap, Op::Incr,   Op::Decr};
            const auto face = [&](std::uint32_t bits, std::uint32_t masks) {
                Sim3dOutput::Stencil f;
                f.func = kCompare[bits & 7];
                f.fail = kOp[(bits >> 3) & 7], f.depthFail = kOp[(bits >> 6) & 7], f.pass = kOp[(bits >> 9) & 7];
                f.ref = masks & 0xFF, f.valueMask = (masks >> 8) & 0xFF, f.writeMask = (masks >> 16) & 0xFF;
                return f;
            };
            const std::uint32_t first = (a8 >> 7) & 0xFFF, second = (a8 >> 19) & 0xFFF;
            const std::uint32_t firstMasks = st.Reg(0xA9) & 0xFFFFFF, secondMasks = st.Reg(0xAA) & 0xFFFFFF;
            // The output stage's front is the set-up's (counter-clockwise
            // triangles, points and lines), its back the clockwise triangles.
            out->back = face(first, firstMasks);
            out->front = (a8 & 0x40u) != 0 ? face(second, secondMasks) : out->back;
        }
        // A register never written holds its reset value: every byte written.
        const std::uint32_t lanes = st.Written(0xAB) ? st.Reg(0xAB) & 0xFFFF : 0xFFFF;
        const std::uint32_t group = lanes & 15;
        if (lanes != group * 0x1111u) {
            std::snprintf(b, sizeof b, "colour target 0's lane mask 0x%04X (0xAB) differs between its pixels", lanes);
            *why = b;
            return false;
        }
        static constexpr std::uint32_t kChannelByte[4] = {2, 1, 0, 3};  // red, green, blue, alpha
        out->colourMask = 0;
        for (std::uint32_t ch = 0; ch < 4; ++ch)
            if (group & (1u << kChannelByte[ch])) out->colourMask |= 1u << ch;
        return true;
    }

    static float FloatOf(std::uint32_t bits) {
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }

    static void Read(const Element& e, std::uint32_t v, const Sim3dAssembly::Access& memory, float out[4]) {
        // Checked by Run for every vertex of the draw.
        std::memcpy(out, memory(e.address + v * e.stride, 16), 16);
    }
};

}  // namespace tb
