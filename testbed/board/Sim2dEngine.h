// The simulated board's 2D engine: each write of the size register 0xFC
// runs what the control word in 0xF0 selects over the origins in 0xF2
// (source) and 0xF3 (destination) and the size written, into colour target
// 0 (0xB0/0xB1):
//   - bit 26 set: a fill with the value of window 24's 0x90 under the plane
//     mask in window 24's 0x92 (64- and 128-bit elements take their two or
//     four value words from window 24's 0x94 to 0x97);
//   - otherwise a copy from texture unit 0's surface (0x78-0x7A) under the
//     same plane mask.
// Bits 0-3 are the raster operation: result bit = bit ((s << 1) | d) of the
// operation for source bit s and destination bit d. A negative width or
// height in the size word walks that axis upward (an overlapping copy to
// the left or up); a positive one walks it downward.
//
// Surfaces are described by their location words: address with the memory
// field in bits 0-1; width field, tiling mode (bits 16-18), large-tile bit
// (21) and register format (25-31); a source's third word carries its height
// in bits 0-15. Linear and tiled surfaces of 8, 16, 32, 64 and 128 bits are
// drawn (the raster operation applies to each 32-bit word of a wide element,
// the plane mask to elements of up to 32 bits only). Tiled elements lie as
// the board lays them out: thin tiles of stacked rows or large
// two-dimensional tiles, for the memory configuration's type (MEMCONFIG bits
// 0-1) and bank mode (bits 19-20), the row pitch being the width aligned to
// the element size's tile pitch (at least 32 on a surface of at most 16 x 16
// elements). Two tiled layouts are left undrawn and counted: the one the
// board has no addresses for (128-bit elements in thin tiles under
// configuration type 2), and 64-bit elements split in halves 128 bytes apart
// (formats 61 and 62), which this model does not lay out. A copy between
// element sizes, or an element outside memory, stops the engine.
//
// Block-compressed surfaces (formats 16, 21 and 23) are copied block by
// block: an element is a 4 x 4 block of 8 or 16 bytes, rows of blocks the
// pitch apart on linear surfaces, the thin tiles of small images on tiled
// ones (large tiles, configuration type 2 and volumes are left undrawn).
//
// Slices of tiled volumes (thin tiles): the rows of tiles of the D slices
// interleave, tile row r of slice z being tile r x D + (z ^ (r & 1)) when D
// is even (z when it is odd; r & 1 for thin tiles under configuration type
// 2 reads bits 4 and 2 of y), and bit 0 of z joins the bits above the
// element. A source volume (location level bits 19-20 of 2) has its depth in
// bits 16-27 of its third word and its slice in the low 10 bits of unit 0's
// register 0x85. A target slice (bit 22 of its second word) has its slice
// in address bits 2-5, its depth in the width field and, in address bit 6,
// bit 5 of the volume's row pitch. In large tiles a slice's tiles follow
// the slices before it, bits 0 and 1 of z turning banks; a target slice
// there has the slice's offset in its address and its slice in address bits
// 2-5.
//
// Header-only: the kernel-side test programs build the engine from source.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

#include "WDDM/Resources/RsFormats.h"
#include "testbed/render/PacketDecode.h"

namespace tb {

class Sim2dEngine {
public:
    using Access = std::function<std::uint8_t*(std::uint32_t gpu, std::uint32_t bytes)>;

    // A surface as the engine reads it from a location's address, second
    // word and (for sources) height word.
    struct Surface {
        std::uint32_t base = 0;
        std::uint32_t widthField = 0;
        std::uint32_t height = 0;  // 0: not known (destinations carry their pitch)
        std::uint32_t mode = 0;
        bool large = false;
        std::uint32_t format = 0;
        std::uint32_t bpp = 32;
        std::uint32_t depth = 1;  // slices of a tiled volume
        std::uint32_t slice = 0;  // the slice addressed
        int pitchBit5 = -1;       // a thin target slice's bit 5 of its volume's row pitch; -1: from the pitch
        bool sliceInBase = false;  // a target slice in large tiles: its slice's offset is in the base

        static Surface From(std::uint32_t address, std::uint32_t word1, std::uint32_t word2 = 0) {
            Surface s;
            s.base = address & ~3u;
            s.widthField = word1 & 0xFFFF;
            s.height = word2 & 0xFFFF;
            s.mode = (word1 >> 16) & 7;
            s.large = (word1 >> 21) & 1;
            s.format = word1 >> 25;
            s.bpp = BitsOf(s.format);
            if (s.mode != 0 && ((word1 >> 19) & 3) == 2 && ((word2 >> 16) & 0xFFF) > 1) s.depth = (word2 >> 16) & 0xFFF;
            return s;
        }
        // A colour target from its address and second word: a slice of a
        // tiled volume names itself there.
        static Surface Target(std::uint32_t address, std::uint32_t word1) {
            Surface s = From(address, word1);
            if (s.mode == 0 || !((word1 >> 22) & 1)) return s;
            s.slice = (address >> 2) & 15;
            s.pitchBit5 = int((address >> 6) & 1);
            s.base = address & ~0x7Fu;
            // In large tiles the width field stays the pitch and the slice's
            // offset is added to the address; the slice bits only turn the
            // banks.
            if (s.large)
                s.sliceInBase = true;
            else
                s.depth = s.widthField != 0 ? s.widthField : 1;
            return s;
        }
        // Elements per row: the width field on linear surfaces; on tiled ones
        // the width aligned to the tile pitch of the element size under
        // configuration type cfg, and at least 32 on a small surface (at
        // most 16 x 16 elements in fewer than 15 slices).
        std::uint32_t Pitch(std::uint32_t cfg = 0) const {
            if (mode == 0) return widthField;
            const std::uint32_t a = TilePitch(bpp, cfg);
            std::uint32_t p = (widthField + a - 1) / a * a;
            if (p < a) p = a;
            if (p < 32 && height != 0 && widthField <= 16 && height <= 16 && depth < 15) p = 32;
            return p;
        }
    };

    // The block-compressed formats: a 4 x 4 block of texels is one
    // element, 8 bytes (16) or 16 bytes (21, 23).
    static bool IsBlock(std::uint32_t f) { return f == 16 || f == 21 || f == 23; }
    // Element sizes the engine draws (8 to 128 bits); 0 for the others.
    static std::uint32_t BitsOf(std::uint32_t f) {
        if (IsBlock(f)) return f == 16 ? 64 : 128;
        const std::uint32_t b = Zor::BitsPerPixel(f);
        return (b == 8 || b == 16 || b == 32 || b == 64 || b == 128) ? b : 0;
    }
    // Formats whose 64-bit elements lie in two halves 128 bytes apart when
    // tiled: this model does not lay them out.
    static bool IsSplit(std::uint32_t f) { return f == 61 || f == 62; }
    // The row pitch alignment of tiled elements: 128-bit 8 (16 under
    // configuration types 2 and 3), 64-bit 16 (32), the others 32.
    static std::uint32_t TilePitch(std::uint32_t bpp, std::uint32_t cfg) {
        const bool wide = cfg != 0 && cfg != 1;
        if (bpp == 128) return wide ? 16 : 8;
        if (bpp == 64) return wide ? 32 : 16;
        return 32;
    }

    // Byte address of element (x, y) of a tiled surface for memory
    // configuration type cfg (bits 0-1) and bank mode bm (bits 19-20); ~0
    // for the layout without addresses.
    static std::uint64_t Tiled(const Surface& s, std::uint32_t x, std::uint32_t y, std::uint32_t cfg,
                               std::uint32_t bm) {
        if (s.bpp == 0 || IsSplit(s.format)) return ~0ull;
        if (IsBlock(s.format)) return BlockTiled(s, 4 * x, 4 * y, cfg, bm);
        const bool volume = s.depth > 1 || s.slice != 0;
        if (volume && !s.sliceInBase && s.slice >= s.depth) return ~0ull;
        auto X = [x](int k) -> std::uint64_t { return (x >> k) & 1; };
        auto Y = [y](int k) -> std::uint64_t { return (y >> k) & 1; };
        const std::uint32_t P = s.Pitch(cfg), A = TilePitch(s.bpp, cfg);
        // K: the pitch is a multiple of twice the tile pitch. A thin target
        // slice names only bit 5 of its volume's pitch; a thin layout's
        // pitch is the tile pitch or twice it (wider layouts are large), so
        // the pitch is 32 with the bit set and the tile pitch's other
        // multiple (16 or 64) without it.
        const std::uint32_t narrowPitch = s.pitchBit5 > 0 ? 32 : A == 16 ? 16 : 64;
        const std::uint64_t K = (s.pitchBit5 >= 0 ? narrowPitch : P) % (2 * A) == 0 ? 1 : 0;
        const bool two = cfg == 2;
        const std::uint64_t b = s.base;
        // Slices: D and z, z's bit 0, and whether D is even (and a multiple of 4).
        const std::uint64_t D = s.depth, z = s.slice, Z0 = z & 1, E2 = D % 2 == 0, E4 = D % 4 == 0;
        // Large tiles: slice z's tiles follow those of the slices before it,
        // each slice the rows of tiles of the aligned height (LargeRows with
        // tile rows 2^a texels tall); bits 0 (and, under configuration type
        // 2, 1) of z turn the banks.
        const std::uint64_t Z1 = (z >> 1) & 1;
        const auto zRows = [&](int a) -> std::uint64_t {
            return s.large && !s.sliceInBase ? z * (LargeHeight(s, cfg) >> a) : 0;
        };
        // Tile row r of the slice among the interleaved rows of all slices.
        auto row = [&](std::uint64_t r, std::uint64_t flip) { return (z ^ flip) + r * D; };
        // The element's bits inside its tile row.
        std::uint64_t e;
        switch (s.bpp) {
        case 128: e = X(0) << 4 | Y(0) << 5 | X(1) << 6 | Y(1) << 7; break;
        case 64: e = X(0) << 3 | X(1) << 4 | Y(0) << 5 | Y(1) << 6 | X(2) << 7; break;
        case 32: e = X(0) << 2 | X(1) << 3 | X(2) << 4 | Y(0) << 5 | Y(1) << 6 | X(3) << 7; break;
        case 16: e = (x & 15u) << 1 | Y(0) << 5 | Y(1) << 6; break;
        default: e = (x & 15u) | Y(0) << 4 | Y(1) << 5; break;
        }
        auto low = [](std::uint64_t v, int n) { return v & ~((std::uint64_t(1) << n) - 1); };
        // Thin tiles (stacked rows) and large tiles (a row of tiles T) with
        // the bits above the element, highest first, at S - 1 down.
        auto stacked = [&](int S, std::uint64_t h1, std::uint64_t h2) {
            const std::uint64_t r = std::uint64_t(y) >> (3 - K);
            return low(b, S) + (row(r, E2 & r & 1) << S) + ((h1 ^ Z0) << (S - 1)) + ((h2 ^ Z0) << (S - 2)) + e;
        };
        auto tiles = [&](int S, std::uint64_t T, std::initializer_list<std::uint64_t> h) {
            std::uint64_t a = (T << S) + e;
            int k = S;
            for (std::uint64_t v : h) a += v << --k;
            return a;
        };
        std::uint64_t a;
        int rotation;
        if (s.bpp == 128) {
            rotation = 1;
            if (!s.large && !two)
                a = stacked(10, X(3) ^ X(2) ^ Y(3), Y(2) ^ X(2));
            else if (!s.large)
                return ~0ull;
            else if (!two)
                a = low(b, cfg == 1 ? 10 : 11) +
                    tiles(11, std::uint64_t(P >> 3) * ((y >> 4) + zRows(4)) + (x >> 3),
                          {Y(3) ^ X(3), X(4) ^ X(3) ^ X(2) ^ Y(4) ^ ((Y(3) ^ Y(2) ^ X(2)) & X(3)), Y(2) ^ X(2) ^ Z0});
            else
                a = low(b, 10) + tiles(12, ((y >> 4) + zRows(4)) * (P >> 4) + (x >> 4),
                                       {X(3) ^ X(5) ^ Y(5) ^ Y(3), X(5) ^ X(4) ^ X(3) ^ Y(4) ^ Z1,
                                        Y(3) ^ X(2) ^ Y(2) ^ Z0, Y(2) ^ X(3)});
        } else if (s.bpp == 64) {
            rotation = 1;
            if (!s.large && !two) {
                a = stacked(10, X(4) ^ X(3) ^ Y(3), Y(2) ^ X(3));
            } else if (!s.large) {
                const std::uint64_t t = ((Y(3) & E2) ^ z) + (std::uint64_t(y) >> 2) * D;
                const std::uint64_t u = (t << K) + ((X(5) ^ Y(4)) & K);
                a = low(b, 10) + (u << 10) + ((Y(3) ^ X(3) ^ Y(4) ^ Z0) << 9) + ((X(4) ^ Y(2)) << 8) + e;
            } else if (!two) {
                a = low(b, cfg == 1 ? 10 : 11) +
                    tiles(11, ((y >> 4) + zRows(4)) * (P >> 4) + (x >> 4),
                          {Y(3) ^ X(4), X(5) ^ X(3) ^ X(4) ^ Y(4) ^ ((X(3) ^ Y(2) ^ Y(3)) & X(4)), Y(2) ^ X(3) ^ Z0});
            } else {
                a = low(b, 10) + tiles(12, ((y >> 4) + zRows(4)) * (P >> 5) + (x >> 5),
                                       {X(4) ^ X(6) ^ Y(5) ^ Y(3), X(6) ^ X(5) ^ X(4) ^ Y(4) ^ Z1,
                                        Y(3) ^ X(3) ^ Y(2) ^ Z0, X(4) ^ Y(2)});
            }
        } else {
            // 32-, 16- and 8-bit elements share their tile bits; their tiles
            // are 1024, 512 and 256 bytes long in thin rows.
            const int S = s.bpp == 32 ? 10 : s.bpp == 16 ? 9 : 8;
            rotation = s.bpp == 32 ? 1 : s.bpp == 16 ? 2 : 3;
            if (!s.large && !two) {
                a = stacked(S, X(5) ^ X(4) ^ Y(3), Y(2) ^ X(4));
            } else if (!s.large) {
                const std::uint64_t t = ((Y(4) & E2) + 2 * (Y(2) & E4)) ^ z;
                a = low(b, S) + ((t + (std::uint64_t(y) >> (3 - K)) * D) << S) +
                    ((Y(2) ^ Y(4) ^ X(5) ^ Y(3) ^ Z0) << (S - 1)) + ((X(4) ^ Y(2)) << (S - 2)) + e;
            } else if (!two) {
                a = low(b, cfg == 1 ? S : S + 1) +
                    tiles(S + 1, ((y >> 4) + zRows(4)) * (P >> 5) + (x >> 5),
                          {Y(3) ^ X(5), X(6) ^ X(4) ^ X(5) ^ Y(4) ^ ((Y(3) ^ Y(2) ^ X(4)) & X(5)), Y(2) ^ X(4) ^ Z0});
            } else {
                a = low(b, S) + tiles(S + 2, ((y >> 5) + zRows(5)) * (P >> 5) + (x >> 5),
                                      {Y(5) ^ X(7) ^ X(5) ^ Y(3), Y(4) ^ X(7) ^ X(5) ^ X(6) ^ Z1,
                                       Y(3) ^ X(5) ^ Y(2) ^ Z0, X(4) ^ Y(2)});
            }
        }
        return Rotate(a, rotation, cfg, bm);
    }

    // The height of a slice of a volume in large tiles: its height rounded
    // up to the large layout's height alignment for the element size
    // (32 rows for 8- to 32-bit elements under configuration types 2 and 3,
    // else 16).
    static std::uint64_t LargeHeight(const Surface& s, std::uint32_t cfg) {
        const std::uint32_t align = s.bpp <= 32 && (cfg == 2 || cfg == 3) ? 32 : 16;
        return (std::uint64_t(s.height) + align - 1) / align * align;
    }

    // The bank step on the finished address: rotation 1 turns bits 8-10,
    // rotation 2 moves bit 7 up through bit 10 or 11, rotation 3 bits 6 and 7.
    static std::uint64_t Rotate(std::uint64_t a, int rotation, std::uint32_t cfg, std::uint32_t bm) {
        auto bit = [a](int k) -> std::uint64_t { return (a >> k) & 1; };
        const bool full = cfg == 2 || (cfg == 1 && bm != 0);
        const bool part = (cfg == 1 && bm == 0) || (cfg != 1 && cfg != 2 && bm == 1);
        // Bits lo..hi rise by `by`; the `by` bits that overflow come back at lo.
        auto turn = [&](int lo, int hi, int by) {
            const std::uint64_t span = (std::uint64_t(1) << (hi - lo + 1)) - 1;
            const std::uint64_t v = (a >> lo) & span;
            const std::uint64_t r = ((v << by) | (v >> (hi - lo + 1 - by))) & span;
            return (a & ~(span << lo)) | r << lo;
        };
        switch (rotation) {
        case 1:
            if (cfg == 1 || cfg == 2 || bm == 1) return a;
            return (a & ~0x700ull) | bit(9) << 8 | bit(10) << 9 | bit(8) << 10;
        case 2:
            if (full) return turn(7, 11, 1);
            if (part) return turn(7, 10, 1);
            return a;
        default:
            if (full) return turn(6, 11, 2);
            if (part) return turn(6, 10, 2);
            return turn(7, 9, 1);
        }
    }

    // The address of pixel (x, y); ~0 when the engine cannot draw the surface.
    // On a block-compressed surface (x, y) names the block of texels (4x, 4y).
    static std::uint64_t PixelAddress(const Surface& s, std::uint32_t x, std::uint32_t y, std::uint32_t memConfig) {
        if (s.bpp == 0) return ~0ull;
        if (IsBlock(s.format)) {
            if (s.mode == 0) return s.base + (std::uint64_t(4 * y) * s.Pitch() + 16 * x) * (s.bpp / 16) / 8;
        }
        if (s.mode == 0) return s.base + (std::uint64_t(y) * s.Pitch() + x) * s.bpp / 8;
        return Tiled(s, x, y, memConfig & 3, (memConfig >> 19) & 3);
    }

    // The aligned width of a tiled block-compressed surface, in texels: its
    // width rounded up to its layout's pitch step, 32 texels (64 in large
    // tiles under configuration types 2 and 3), and at least 32.
    static std::uint32_t BlockAlignedWidth(const Surface& s, std::uint32_t cfg) {
        const std::uint32_t step = s.large && (cfg == 2 || cfg == 3) ? 64 : 32;
        return std::max((s.widthField + step - 1) / step * step, 32u);
    }

    // The address of the block at texel (x, y) of a tiled block-compressed
    // surface. 8-byte blocks (16) lie in groups of 4 x 4 at bits 3-6 (x2,
    // x3, y2, y3), 16-byte ones (21, 23) in groups of 2 x 2 at bits 4-6
    // (x2, y2, x3); the bank bits above them and the tile or row of tiles
    // they lie in follow the layout:
    //   - thin tiles (configuration types 0, 1 and 3): rows of tiles of 512
    //     bytes stacked every 32 texel rows (16 for 16-byte blocks), or
    //     every 16 (8) when the aligned width is a multiple of twice the
    //     large pitch step (64, 64, 128, 128 by configuration type);
    //   - thin tiles under configuration type 2: the same rows, every 32
    //     (16) rows with bit 5 of the aligned width set, else every 16 (8);
    //   - large tiles: tiles of 1024 bytes, 32 texels wide and 64 tall (32
    //     x 32 for 16-byte blocks) in rows of the aligned width, or of 2048
    //     bytes, 64 x 64 (64 x 32), under configuration type 2;
    // then the configuration's bank step. ~0 for volumes.
    static std::uint64_t BlockTiled(const Surface& s, std::uint32_t x, std::uint32_t y, std::uint32_t cfg,
                                    std::uint32_t bm) {
        if (s.depth > 1 || s.slice != 0) return ~0ull;
        static constexpr std::uint32_t kLargePitch[4] = {32, 32, 64, 64};  // by MEMCONFIG bits 0-1
        const std::uint32_t aw = BlockAlignedWidth(s, cfg);
        const std::uint64_t e = aw % (2 * kLargePitch[cfg]) == 0 ? 1 : 0;
        auto X = [x](int k) -> std::uint64_t { return (x >> k) & 1; };
        auto Y = [y](int k) -> std::uint64_t { return (y >> k) & 1; };
        const bool eight = s.format == 16, two = cfg == 2;
        // j: the row bit one step above the group's, 4 for 8-byte blocks
        // and 3 for 16-byte ones; the 16-byte layouts are the 8-byte ones
        // with every row bit from it one lower.
        const int j = eight ? 4 : 3;
        const std::uint64_t group =
            eight ? (X(2) << 3 | X(3) << 4 | Y(2) << 5 | Y(3) << 6) : (X(2) << 4 | Y(2) << 5 | X(3) << 6);
        const std::uint64_t W5 = (aw >> 5) & 1;
        std::uint64_t a;
        if (!s.large && !two) {
            a = (s.base & ~0x1FFull) + ((std::uint64_t(y) >> (j + 1 - e)) << 9) + ((X(4) ^ Y(j)) << 7) +
                ((X(4) ^ X(5) ^ Y(j + 1)) << 8);
        } else if (!s.large) {
            a = (s.base & ~0x1FFull) + ((std::uint64_t(y) >> (W5 != 0 ? j + 1 : j)) << 9) +
                ((X(4) ^ X(5) ^ Y(j) ^ Y(j + 2)) << 7) + ((X(5) ^ Y(j) ^ Y(j + 1)) << 8);
        } else if (!two) {
            // Tiles 2^(j + 2) texel rows tall and 32 texels wide.
            const std::uint64_t tile = (std::uint64_t(y) >> (j + 2)) * (aw >> 5) + (x >> 5);
            a = (s.base & (cfg == 1 ? ~0x1FFull : ~0x3FFull)) + (tile << 10) + ((X(4) ^ Y(j)) << 7) +
                ((X(4) ^ X(5) ^ X(6) ^ Y(j + 2) ^ ((X(4) ^ Y(j) ^ Y(j + 1)) & X(5))) << 8) + ((X(5) ^ Y(j + 1)) << 9);
        } else {
            // Tiles 2^(j + 2) texel rows tall and 64 texels wide.
            const std::uint64_t tile = (std::uint64_t(y) >> (j + 2)) * (aw >> 6) + (x >> 6);
            a = (s.base & ~0x1FFull) + (tile << 11) + ((X(5) ^ Y(j)) << 7) + ((X(4) ^ Y(j) ^ Y(j + 1)) << 8) +
                ((X(5) ^ X(6) ^ X(7) ^ Y(j + 2)) << 9) + ((X(5) ^ X(7) ^ Y(j + 1) ^ Y(j + 3)) << 10);
        }
        return Rotate(a | group, 2, cfg, bm);
    }

    // Bit (s << 1) | d of the operation, for all 32 bit pairs at once.
    static std::uint32_t Rop(std::uint32_t rop, std::uint32_t s, std::uint32_t d) {
        std::uint32_t r = 0;
        if (rop & 1) r |= ~s & ~d;
        if (rop & 2) r |= ~s & d;
        if (rop & 4) r |= s & ~d;
        if (rop & 8) r |= s & d;
        return r;
    }

    enum class Result { Drawn, Undrawn, Fault };

    // Runs the operation for one size word.
    // `at` maps a board address and a length to host memory (null outside
    // it); any callable, so that the per-element calls inline.
    template <class AccessFn>
    static Result Run(const render::RegisterState& st, std::uint32_t size, std::uint32_t memConfig,
                      const AccessFn& at) {
        const std::uint32_t control = st.Reg(0xF0);
        const std::uint32_t rop = control & 15;
        const Surface dst = Surface::Target(st.Reg(0xB0), st.Reg(0xB1));
        const std::int32_t w = static_cast<std::int16_t>(size & 0xFFFF), h = static_cast<std::int16_t>(size >> 16);
        const std::uint32_t aw = static_cast<std::uint32_t>(w < 0 ? -w : w),
                            ah = static_cast<std::uint32_t>(h < 0 ? -h : h);
        const std::uint32_t dx0 = st.Reg(0xF3) & 0xFFFF, dy0 = st.Reg(0xF3) >> 16;
        const std::uint32_t sx0 = st.Reg(0xF2) & 0xFFFF, sy0 = st.Reg(0xF2) >> 16;
        // An empty size draws nothing, whatever the surfaces.
        if (aw == 0 || ah == 0) return Result::Drawn;
        const bool fill = (control >> 26) & 1;
        Surface src = fill ? Surface{} : Surface::From(st.Unit(0, 0x78), st.Unit(0, 0x79), st.Unit(0, 0x7A));
        if (src.depth > 1) src.slice = st.Unit(0, 0x85) & 0x3FF;
        if (!fill && src.bpp != dst.bpp) return Result::Fault;
        if ((dst.mode != 0 && Tiled(dst, 0, 0, memConfig & 3, 0) == ~0ull) ||
            (!fill && src.mode != 0 && Tiled(src, 0, 0, memConfig & 3, 0) == ~0ull))
            return Result::Undrawn;
        const std::uint32_t bytes = dst.bpp / 8;
        const std::uint32_t words = bytes < 4 ? 1 : bytes / 4;
        const std::uint32_t mask = words > 1 ? 0xFFFFFFFFu : st.Window(24, 0x92);
        const std::uint32_t elementMask = bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
        std::uint32_t value[4] = {st.Window(24, 0x90), 0, 0, 0};
        if (words > 1)
            for (std::uint32_t k = 0; k < 4; ++k) value[k] = st.Window(24, static_cast<std::uint8_t>(0x94 + k));
        for (std::uint32_t j = 0; j < ah; ++j) {
            const std::uint32_t row = h < 0 ? j : ah - 1 - j;
            // A row of linear surfaces is one span of memory: drawn as a
            // span when both ends reach it whole and a copy's source and
            // destination do not overlap in it (then the order of the
            // elements cannot show); otherwise element by element.
            if (dst.mode == 0 && (fill || src.mode == 0)) {
                const std::uint64_t n = std::uint64_t(aw) * bytes;
                const std::uint64_t da = PixelAddress(dst, dx0, dy0 + row, memConfig);
                std::uint8_t* d =
                    (da + n) >> 32 ? nullptr : at(static_cast<std::uint32_t>(da), static_cast<std::uint32_t>(n));
                const std::uint8_t* p = nullptr;
                if (d != nullptr && !fill) {
                    const std::uint64_t sa = PixelAddress(src, sx0, sy0 + row, memConfig);
                    p = (sa + n) >> 32 ? nullptr : at(static_cast<std::uint32_t>(sa), static_cast<std::uint32_t>(n));
                    if (p != nullptr && p < d + n && d < p + n) p = nullptr;
                }
                if (d != nullptr && (fill || p != nullptr)) {
                    Span(d, p, value, aw, bytes, words, rop, mask, elementMask);
                    continue;
                }
            }
            for (std::uint32_t i = 0; i < aw; ++i) {
                const std::uint32_t col = w < 0 ? i : aw - 1 - i;
                const std::uint64_t da = PixelAddress(dst, dx0 + col, dy0 + row, memConfig);
                std::uint8_t* d = da >> 32 ? nullptr : at(static_cast<std::uint32_t>(da), bytes);
                if (d == nullptr) return Result::Fault;
                std::uint32_t s[4] = {0, 0, 0, 0};
                if (fill) {
                    std::memcpy(s, value, sizeof s);
                } else {
                    const std::uint64_t sa = PixelAddress(src, sx0 + col, sy0 + row, memConfig);
                    const std::uint8_t* p = sa >> 32 ? nullptr : at(static_cast<std::uint32_t>(sa), bytes);
                    if (p == nullptr) return Result::Fault;
                    std::memcpy(s, p, bytes);
                }
                for (std::uint32_t k = 0; k < words; ++k) {
                    const std::uint32_t n = bytes < 4 ? bytes : 4;
                    std::uint32_t old = 0;
                    std::memcpy(&old, d + 4 * k, n);
                    const std::uint32_t v = ((old & ~mask) | (Rop(rop, s[k], old) & mask)) & elementMask;
                    std::memcpy(d + 4 * k, &v, n);
                }
            }
        }
        return Result::Drawn;
    }

private:
    // `count` elements at d, from the source elements at p (a fill's value
    // when p is null), as the element loop of Run draws each.
    static void Span(std::uint8_t* d, const std::uint8_t* p, const std::uint32_t* value, std::uint32_t count,
                     std::uint32_t bytes, std::uint32_t words, std::uint32_t rop, std::uint32_t mask,
                     std::uint32_t elementMask) {
        if (bytes == 4 && mask == 0xFFFFFFFFu && (rop == 12 || (rop == 10 && p == nullptr))) {
            // The source itself (rop 12), or a fill leaving the destination (10).
            if (rop == 10) return;
            if (p != nullptr) {
                std::memcpy(d, p, std::size_t(count) * 4);
                return;
            }
            // The first element, then the filled part copied onto the rest.
            const std::size_t total = std::size_t(count) * 4;
            std::memcpy(d, value, 4);
            for (std::size_t done = 4; done < total; done *= 2)
                std::memcpy(d + done, d, done < total - done ? done : total - done);
            return;
        }
        const std::uint32_t n = bytes < 4 ? bytes : 4;
        for (std::uint32_t i = 0; i < count; ++i, d += bytes) {
            std::uint32_t s[4] = {0, 0, 0, 0};
            if (p == nullptr) {
                std::memcpy(s, value, sizeof s);
            } else {
                std::memcpy(s, p, bytes);
                p += bytes;
            }
            for (std::uint32_t k = 0; k < words; ++k) {
                std::uint32_t old = 0;
                std::memcpy(&old, d + 4 * k, n);
                const std::uint32_t v = ((old & ~mask) | (Rop(rop, s[k], old) & mask)) & elementMask;
                std::memcpy(d + 4 * k, &v, n);
            }
        }
    }
};

}  // namespace tb
