#include "core/mm/MmSurfaceAddressing.h"

#include "core/runtime/MemOps.h"
#include "core/mm/MmDevice.h"
#include "core/mm/MmSurfaceLayout.h"

namespace {

// ---------------------------------------------------------------------------
// Description of the address functions.
//
// A swizzle bit is the exclusive or of some bits of x, y and z, written as in
// "x3^x2^z0^y3"; the second bit of the two-dimensional tiles also carries an
// and-term, "...^(y3^y2^x2)&x3". Element bits are written "x0:4 y0:5": bit 0
// of x goes to address bit 4, bit 0 of y to address bit 5.

struct XorBits {
    MUINT32 x = 0, y = 0, z = 0;
};

struct SwizzleBit {
    XorBits term;
    XorBits andTerm;      // parity of these, and-ed with bit andBit of x
    MUINT32 andBit = 32;  // 32: no and-term
};

struct ElementBit {
    MUINT8 coord = 0;  // 0 x, 1 y
    MUINT8 from = 0;
    MUINT8 to = 0;
};

constexpr MUINT32 kMaxElementBits = 8;
struct ElementBits {
    ElementBit bits[kMaxElementBits] = {};
    MUINT32 count = 0;
    constexpr MUINT32 XMask() const {
        MUINT32 m = 0;
        for (MUINT32 i = 0; i < count; ++i)
            if (bits[i].coord == 0) m |= 1u << bits[i].from;
        return m;
    }
};

constexpr MUINT32 ParseNumber(const char*& p) {
    MUINT32 v = 0;
    while (*p >= '0' && *p <= '9') v = v * 10 + static_cast<MUINT32>(*p++ - '0');
    return v;
}

constexpr void AddBit(XorBits& t, char c, MUINT32 bit) { (c == 'x' ? t.x : c == 'y' ? t.y : t.z) ^= 1u << bit; }

constexpr SwizzleBit Swz(const char* p) {
    SwizzleBit s;
    XorBits* cur = &s.term;
    while (*p != 0) {
        const char c = *p++;
        if (c == 'x' || c == 'y' || c == 'z') {
            AddBit(*cur, c, ParseNumber(p));
        } else if (c == '(') {
            cur = &s.andTerm;
        } else if (c == ')') {
            cur = &s.term;
        } else if (c == '&') {
            ++p;  // the and-bit is always a bit of x
            s.andBit = ParseNumber(p);
        }
    }
    return s;
}

constexpr ElementBits Elem(const char* p) {
    ElementBits e;
    while (*p != 0) {
        const char c = *p++;
        if (c == 'x' || c == 'y') {
            ElementBit& b = e.bits[e.count++];
            b.coord = c == 'x' ? 0 : 1;
            b.from = static_cast<MUINT8>(ParseNumber(p));
            ++p;  // ':'
            b.to = static_cast<MUINT8>(ParseNumber(p));
        }
    }
    return e;
}

// Element bits by family; family 2 has a second form for formats 61 and 62.
enum : MUINT32 { kFam1, kFam2, kFam2TP, kFam3, kFam4, kFam5, kFam6, kFam7, kFam8, kFamThin, kFamNone, kFamCount };
constexpr ElementBits kElementBits[kFamCount] = {
    Elem("x0:4 y0:5 x1:6 y1:7"),
    Elem("x0:3 x1:4 y0:5 y1:6 x2:7"),
    Elem("x0:2 x1:3 x2:4 y0:5 y1:6"),
    Elem("x0:2 x1:3 x2:4 y0:5 y1:6 x3:7"),
    Elem("x0:1 x1:2 x2:3 x3:4 y0:5 y1:6"),
    Elem("x0:0 x1:1 x2:2 x3:3 y0:4 y1:5"),
    Elem("y0:0 y1:1 x3:2 x4:3 x5:4 y2:5 y3:6 x6:7"),
    Elem("x2:3 x3:4 y2:5 y3:6"),
    Elem("x2:4 y2:5 x3:6"),
    Elem("x0:2 y0:3 y2:4 y1:5 x1:6 x2:7"),
    Elem(""),
};
static_assert(kElementBits[kFam6].count == 8 && kElementBits[kFam6].bits[7].from == 6 &&
              kElementBits[kFam6].bits[7].to == 7);
static_assert(kElementBits[kFam3].XMask() == 0xF && kElementBits[kFam8].XMask() == 0xC);

// Shapes of address.
enum : MUINT8 {
    kShapeLinear,       // b + ((((z·H + y)·P + x)·bpp) >> 3)
    kShapeLinearBlock,  // b + ((((z·H + y)·P + 4x)·bpp) >> 3)
    kShapeNone,         // 0
    kShapeThin,         // 8 x 8 tiles of 256 bytes
    kShapeA,            // stacked rows
    kShapeB,            // two-dimensional tiles
    kShapeC,            // stacked rows, second form
    kShapeD,            // two-dimensional tiles, second form
    kShape2C,           // function 2c
    kShapeRowsP5,       // functions 7c and 8c: row group chosen by bit 5 of P
};

enum : MUINT8 { kRotNone, kRot1, kRot2, kRot3 };

struct AddrDesc {
    MUINT8 shape = kShapeNone;
    MUINT8 S = 0;  // tile shift
    MUINT8 family = kFamNone;
    MUINT8 rotation = kRotNone;
    MUINT8 s = 0;           // A, C: row shift before subtracting K; RowsP5: shift when P bit 5 is set
    MUINT8 s2 = 0;          // RowsP5: shift when P bit 5 is clear
    MUINT8 p = 0, q = 0;    // C: bits of y in the slice flip; RowsP5: p is the y bit of the flip
    MUINT8 hy = 0, tw = 0;  // B, D, Thin: tile height and width shifts (H >> hy, y >> hy; P >> tw, x >> tw)
    MUINT8 clearBits = 0;   // B: bits of b cleared for every M (0: S - 1 when M = 1, else S)
    SwizzleBit h[4];
};

// The parts every shape has; the row and tile forms add their own.
constexpr AddrDesc Simple(MUINT8 shape, MUINT8 S = 0, MUINT8 fam = kFamNone, MUINT8 rot = kRotNone, MUINT8 hy = 0,
                          MUINT8 tw = 0) {
    AddrDesc d;
    d.shape = shape;
    d.S = S;
    d.family = fam;
    d.rotation = rot;
    d.hy = hy;
    d.tw = tw;
    return d;
}

constexpr AddrDesc Rows(MUINT8 shape, MUINT8 S, MUINT8 fam, MUINT8 rot, MUINT8 s, const char* h1, const char* h2,
                        MUINT8 p = 0, MUINT8 q = 0) {
    AddrDesc d = Simple(shape, S, fam, rot);
    d.s = s;
    d.p = p;
    d.q = q;
    d.h[0] = Swz(h1);
    d.h[1] = Swz(h2);
    return d;
}

constexpr AddrDesc Tiles(MUINT8 shape, MUINT8 S, MUINT8 fam, MUINT8 rot, MUINT8 hy, MUINT8 tw, const char* h1,
                         const char* h2, const char* h3, const char* h4 = "", MUINT8 clearBits = 0) {
    AddrDesc d = Simple(shape, S, fam, rot, hy, tw);
    d.clearBits = clearBits;
    d.h[0] = Swz(h1);
    d.h[1] = Swz(h2);
    d.h[2] = Swz(h3);
    d.h[3] = Swz(h4);
    return d;
}

constexpr AddrDesc RowsP5(MUINT8 fam, MUINT8 flipBit, MUINT8 sSet, MUINT8 sClear, const char* h1, const char* h2) {
    AddrDesc d = Rows(kShapeRowsP5, 9, fam, kRot2, sSet, h1, h2, flipBit);
    d.s2 = sClear;
    return d;
}

// In the order of MM_ADDR_FUNCTIONS.
constexpr AddrDesc kAddrDesc[] = {
    Simple(kShapeLinear),
    Simple(kShapeLinearBlock),
    Simple(kShapeNone),
    Simple(kShapeThin, 8, kFamThin, kRot1, 3, 3),
    // Family 1: 128-bit elements.
    Rows(kShapeA, 10, kFam1, kRot1, 3, "x3^x2^z0^y3", "y2^z0^x2"),
    Tiles(kShapeB, 11, kFam1, kRot1, 4, 3, "y3^x3", "x4^x3^x2^y4^(y3^y2^x2)&x3", "y2^x2^z0"),
    Tiles(kShapeD, 12, kFam1, kRot1, 4, 4, "x3^x5^y5^y3", "x5^x4^x3^y4^z1", "z0^y3^x2^y2", "y2^x3"),
    // Family 2: 64-bit elements.
    Rows(kShapeA, 10, kFam2, kRot1, 3, "x4^x3^z0^y3", "y2^z0^x3"),
    Tiles(kShapeB, 11, kFam2, kRot1, 4, 4, "y3^x4", "x5^x3^x4^y4^(x3^y2^y3)&x4", "z0^y2^x3"),
    Rows(kShape2C, 10, kFam2, kRot1, 2, "z0^y3^x3^y4", "x4^y2"),
    Tiles(kShapeD, 12, kFam2, kRot1, 4, 5, "x4^x6^y5^y3", "x6^x5^x4^y4^z1", "z0^y3^x3^y2", "x4^y2"),
    // Family 3: 32-bit elements.
    Rows(kShapeA, 10, kFam3, kRot1, 3, "x5^x4^z0^y3", "y2^z0^x4"),
    Tiles(kShapeB, 11, kFam3, kRot1, 4, 5, "y3^x5", "x6^x4^y4^x5^(y2^x4^y3)&x5", "z0^y2^x4"),
    Rows(kShapeC, 10, kFam3, kRot1, 3, "y2^y4^x5^z0^y3", "x4^y2", 4, 2),
    Tiles(kShapeD, 12, kFam3, kRot1, 5, 5, "x7^x5^y5^y3", "y4^x7^x5^x6^z1", "z0^y3^x5^y2", "x4^y2"),
    // Family 4: 16-bit elements.
    Rows(kShapeA, 9, kFam4, kRot2, 3, "x5^x4^z0^y3", "y2^z0^x4"),
    Tiles(kShapeB, 10, kFam4, kRot2, 4, 5, "y3^x5", "x6^x4^x5^y4^(y3^y2^x4)&x5", "z0^y2^x4"),
    Rows(kShapeC, 9, kFam4, kRot2, 3, "y2^y4^x5^z0^y3", "x4^y2", 4, 2),
    Tiles(kShapeD, 11, kFam4, kRot2, 5, 5, "y5^x7^x5^y3", "y4^x7^x5^x6^z1", "z0^y3^x5^y2", "x4^y2"),
    // Family 5: 8-bit elements.
    Rows(kShapeA, 8, kFam5, kRot3, 3, "x5^x4^z0^y3", "y2^z0^x4"),
    Tiles(kShapeB, 9, kFam5, kRot3, 4, 5, "x5^y3", "x6^x4^x5^y4^(y3^y2^x4)&x5", "z0^y2^x4"),
    Rows(kShapeC, 8, kFam5, kRot3, 3, "y2^y4^x5^z0^y3", "x4^y2", 4, 2),
    Tiles(kShapeD, 10, kFam5, kRot3, 5, 5, "y5^x7^x5^y3", "y4^x7^x5^x6^z1", "z0^y3^x5^y2", "x4^y2"),
    // Family 6: 1-bit elements (x counts bits, the address is of the byte).
    Rows(kShapeA, 10, kFam6, kRot1, 5, "x8^x7^z0^y5", "y4^z0^x7"),
    Tiles(kShapeB, 11, kFam6, kRot1, 6, 8, "y5^x8", "x9^x7^y6^x8^(x7^y4^y5)&x8", "z0^y4^x7", "", 10),
    Rows(kShapeC, 10, kFam6, kRot1, 5, "y4^y6^x8^z0^y5", "x7^y4", 6, 4),
    Tiles(kShapeD, 12, kFam6, kRot1, 7, 8, "x10^x8^y7^y5", "y6^x10^x8^x9^z1", "z0^y5^x8^y4", "x7^y4"),
    // Family 7: format 16, 8-byte blocks of 4 x 4 (x, y in pixels).
    Rows(kShapeA, 9, kFam7, kRot2, 5, "x5^x4^z0^y5", "y4^z0^x4"),
    Tiles(kShapeB, 10, kFam7, kRot2, 6, 5, "y5^x5", "x6^x4^x5^y6^(y5^y4^x4)&x5", "z0^y4^x4"),
    RowsP5(kFam7, 5, 5, 4, "y5^z0^x5^y4", "x4^x5^y4^y6"),
    Tiles(kShapeD, 11, kFam7, kRot2, 6, 6, "x5^x7^y7^y5", "x7^x6^x5^y6^z1", "z0^y5^x4^y4", "y4^x5"),
    // Family 8: formats 21 and 23, 16-byte blocks of 4 x 4.
    Rows(kShapeA, 9, kFam8, kRot2, 4, "x5^x4^z0^y4", "y3^z0^x4"),
    Tiles(kShapeB, 10, kFam8, kRot2, 5, 5, "y4^x5", "x6^x4^x5^y5^(y4^y3^x4)&x5", "z0^y3^x4"),
    RowsP5(kFam8, 4, 4, 3, "y4^z0^x5^y3", "x4^x5^y3^y5"),
    Tiles(kShapeD, 11, kFam8, kRot2, 5, 6, "x5^x7^y6^y4", "x7^x6^x5^y5^z1", "z0^y4^x4^y3", "y3^x5"),
};
static_assert(sizeof(kAddrDesc) / sizeof(kAddrDesc[0]) == static_cast<MUINT32>(MmAddrFn::Count));
// Spot checks against the function table.
static_assert(kAddrDesc[static_cast<MUINT32>(MmAddrFn::F1b)].h[1].term.x == 0x1C &&
              kAddrDesc[static_cast<MUINT32>(MmAddrFn::F1b)].h[1].term.y == 0x10 &&
              kAddrDesc[static_cast<MUINT32>(MmAddrFn::F1b)].h[1].andTerm.y == 0x0C &&
              kAddrDesc[static_cast<MUINT32>(MmAddrFn::F1b)].h[1].andTerm.x == 0x04 &&
              kAddrDesc[static_cast<MUINT32>(MmAddrFn::F1b)].h[1].andBit == 3);
static_assert(kAddrDesc[static_cast<MUINT32>(MmAddrFn::F6d)].h[0].term.x == 0x500 &&
              kAddrDesc[static_cast<MUINT32>(MmAddrFn::F6d)].h[1].term.z == 0x2);
static_assert(kAddrDesc[static_cast<MUINT32>(MmAddrFn::F8c)].h[1].term.y == 0x28 &&
              kAddrDesc[static_cast<MUINT32>(MmAddrFn::F8d)].shape == kShapeD);

// Highest bit of x (plus one) that an address function reads below its tile
// part.
constexpr MUINT32 XBitsUsed(const AddrDesc& d, MUINT32 family) {
    MUINT32 m = kElementBits[family].XMask();
    for (const SwizzleBit& h : d.h) m |= h.term.x | h.andTerm.x | (h.andBit < 32 ? 1u << h.andBit : 0u);
    if (d.shape == kShape2C) m |= 1u << 5;
    MUINT32 n = 0;
    while (n < 32 && (m >> n) != 0) ++n;
    return n;
}

// ---------------------------------------------------------------------------
// Evaluation.

inline MUINT32 Parity(MUINT32 v) {
    v ^= v >> 16;
    v ^= v >> 8;
    v ^= v >> 4;
    return (0x6996u >> (v & 15)) & 1;
}

// Both take constant descriptions: inlined, they fold to masks and shifts.
inline MUINT64 SwzBit(const SwizzleBit& h, MUINT32 x, MUINT32 y, MUINT32 z) {
    MUINT32 v = Parity((x & h.term.x) ^ (y & h.term.y) ^ (z & h.term.z));
    if (h.andBit < 32) v ^= Parity((x & h.andTerm.x) ^ (y & h.andTerm.y)) & (x >> h.andBit) & 1;
    return v;
}

inline MUINT32 ElementPart(const ElementBits& e, MUINT32 x, MUINT32 y) {
    MUINT32 r = 0;
    for (MUINT32 i = 0; i < e.count; ++i) r |= (((e.bits[i].coord == 0 ? x : y) >> e.bits[i].from) & 1) << e.bits[i].to;
    return r;
}

inline MUINT64 Rotate(const MmSurfaceAddressing& c, MUINT64 a) {
    if (c.m_uiRotWidth == 0) return a;
    const MUINT64 mask = (1ull << c.m_uiRotWidth) - 1;
    const MUINT64 f = (a >> c.m_uiRotLow) & mask;
    const MUINT64 r = ((f << c.m_uiRotBy) | (f >> (c.m_uiRotWidth - c.m_uiRotBy))) & mask;
    return (a & ~(mask << c.m_uiRotLow)) | (r << c.m_uiRotLow);
}

inline MUINT64 ClearLow(MUINT32 b, MUINT32 bits) { return b & ~((1ull << bits) - 1); }

template <MUINT32 kFn, bool kTP>
MUINT64 Eval(const MmSurfaceAddressing& c, MUINT32 b, MUINT32 x, MUINT32 y, MUINT32 z) {
    constexpr const AddrDesc& d = kAddrDesc[kFn];
    constexpr MUINT32 S = d.S;
    const MUINT64 P = c.m_uiPitch, H = c.m_uiHeight, D = c.m_uiDepth;
    if constexpr (d.shape == kShapeNone) {
        return 0;
    } else if constexpr (d.shape == kShapeLinear) {
        return b + (((MUINT64(z) * H + y) * P + x) * c.m_uiBpp >> 3);
    } else if constexpr (d.shape == kShapeLinearBlock) {
        return b + (((MUINT64(z) * H + y) * P + 4ull * x) * c.m_uiBpp >> 3);
    } else {
        constexpr MUINT32 fam = (d.family == kFam2 && kTP) ? MUINT32(kFam2TP) : MUINT32(d.family);
        const MUINT32 elem = ElementPart(kElementBits[fam], x, y);
        constexpr const SwizzleBit& h1 = d.h[0];
        constexpr const SwizzleBit& h2 = d.h[1];
        constexpr const SwizzleBit& h3 = d.h[2];
        constexpr const SwizzleBit& h4 = d.h[3];
        MUINT64 a = 0;
        if constexpr (d.shape == kShapeThin) {
            const MUINT64 B = ClearLow(b, (c.m_uiM == 1 || c.m_uiM == 2) ? 10 : 11);
            a = B + ((MUINT64(y >> 3) * (P >> 3) + (x >> 3)) << 8) + elem;
        } else if constexpr (d.shape == kShapeA) {
            const MUINT32 r = y >> (d.s - c.m_uiK);
            const MUINT64 t = (z ^ (c.m_uiE2 & r)) + MUINT64(r) * D;
            a = ClearLow(b, S) + (t << S) + (SwzBit(h1, x, y, z) << (S - 1)) + (SwzBit(h2, x, y, z) << (S - 2)) + elem;
        } else if constexpr (d.shape == kShapeC) {
            const MUINT32 t = (((y >> d.p) & c.m_uiE2) + 2 * ((y >> d.q) & c.m_uiE4)) ^ z;
            const MUINT64 u = t + MUINT64(y >> (d.s - c.m_uiK)) * D;
            a = ClearLow(b, S) + (u << S) + (SwzBit(h1, x, y, z) << (S - 1)) + (SwzBit(h2, x, y, z) << (S - 2)) + elem;
        } else if constexpr (d.shape == kShape2C) {
            const MUINT64 t = ((((y >> 3) & c.m_uiE2)) ^ z) + MUINT64(y >> 2) * D;
            const MUINT64 u = (t << c.m_uiK) + ((((x >> 5) ^ (y >> 4)) & 1) & c.m_uiK);
            a = ClearLow(b, S) + (u << S) + (SwzBit(h1, x, y, z) << (S - 1)) + (SwzBit(h2, x, y, z) << (S - 2)) + elem;
        } else if constexpr (d.shape == kShapeRowsP5) {
            const MUINT32 r = y >> ((c.m_uiPitch & 0x20) ? d.s : d.s2);
            const MUINT64 t = (((y >> d.p) & c.m_uiE2) ^ z) + MUINT64(r) * D;
            a = ClearLow(b, S) + (t << S) + (SwzBit(h1, x, y, z) << (S - 1)) + (SwzBit(h2, x, y, z) << (S - 2)) + elem;
        } else {
            // Two-dimensional tiles: B or D.
            const MUINT64 T = ((H >> d.hy) * z + (y >> d.hy)) * (P >> d.tw) + (x >> d.tw);
            MUINT64 B;
            MUINT64 low =
                (SwzBit(h1, x, y, z) << (S - 1)) + (SwzBit(h2, x, y, z) << (S - 2)) + (SwzBit(h3, x, y, z) << (S - 3));
            if constexpr (d.shape == kShapeB) {
                B = ClearLow(b, d.clearBits != 0 ? d.clearBits : c.m_uiM == 1 ? S - 1 : S);
            } else {
                B = ClearLow(b, S - 2);
                low += SwzBit(h4, x, y, z) << (S - 4);
            }
            a = B + (T << S) + low + elem;
        }
        return Rotate(c, a);
    }
}

template <MUINT32 kFn>
constexpr MmAddressFunction kPair[2] = {&Eval<kFn, false>, &Eval<kFn, true>};

constexpr const MmAddressFunction* kFunctions[] = {
#define MM_ADDR_PTR(name) kPair<static_cast<MUINT32>(MmAddrFn::name)>,
    MM_ADDR_FUNCTIONS(MM_ADDR_PTR)
#undef MM_ADDR_PTR
};
static_assert(sizeof(kFunctions) / sizeof(kFunctions[0]) == static_cast<MUINT32>(MmAddrFn::Count));

// ---------------------------------------------------------------------------
// Choice of the address function.

// Row alignment R by element class and M (0, 1, other).
constexpr MUINT32 kRowAlignment[9][3] = {
    {8, 8, 16},   {16, 16, 32}, {32, 32, 32}, {8, 8, 8},       {32, 32, 32},
    {32, 32, 32}, {32, 32, 64}, {32, 32, 64}, {256, 256, 256},
};

// Formats whose elements are not byte-addressable runs.
constexpr MUINT32 kSingleElementFormats[] = {50, 82, 83, 86, 96, 98, 118, 119, 122};

bool IsSingleElementFormat(MUINT32 f) {
    for (MUINT32 g : kSingleElementFormats)
        if (f == g) return true;
    return false;
}

bool IsBlockFormat(MUINT32 f) { return f == 16 || f == 21 || f == 23; }

// Rotation fields: {low bit, width, left by}, for rotation kind and the
// (M, Q) case.
struct RotField {
    MUINT8 low, width, by;
};

RotField RotationFor(MUINT32 kind, MUINT32 M, MUINT32 Q) {
    const bool mOther = M != 1 && M != 2;
    const bool wide = M == 2 || (M == 1 && Q != 0);  // R2, R3 first case
    const bool mid = (M == 1 && Q == 0) || (mOther && Q == 1);
    switch (kind) {
    case kRot1:
        // New bit 8 = old 9, 9 = old 10, 10 = old 8: bits 8..10 turned by two.
        if (!mOther || Q == 1) return {0, 0, 0};
        return {8, 3, 2};
    case kRot2:
        if (wide) return {7, 5, 1};
        if (mid) return {7, 4, 1};
        return {0, 0, 0};
    case kRot3:
        if (wide) return {6, 6, 2};
        if (mid) return {6, 5, 2};
        return {7, 3, 1};
    default: return {0, 0, 0};
    }
}

MmAddrFn FamilyFunction(MUINT32 family, MUINT32 column) {
    // Family 1..8, column a, b, c, d.
    static constexpr MmAddrFn kTable[8][4] = {
        {MmAddrFn::F1a, MmAddrFn::F1b, MmAddrFn::None, MmAddrFn::F1d},
        {MmAddrFn::F2a, MmAddrFn::F2b, MmAddrFn::F2c, MmAddrFn::F2d},
        {MmAddrFn::F3a, MmAddrFn::F3b, MmAddrFn::F3c, MmAddrFn::F3d},
        {MmAddrFn::F4a, MmAddrFn::F4b, MmAddrFn::F4c, MmAddrFn::F4d},
        {MmAddrFn::F5a, MmAddrFn::F5b, MmAddrFn::F5c, MmAddrFn::F5d},
        {MmAddrFn::F6a, MmAddrFn::F6b, MmAddrFn::F6c, MmAddrFn::F6d},
        {MmAddrFn::F7a, MmAddrFn::F7b, MmAddrFn::F7c, MmAddrFn::F7d},
        {MmAddrFn::F8a, MmAddrFn::F8b, MmAddrFn::F8c, MmAddrFn::F8d},
    };
    return kTable[family - 1][column];
}

}  // namespace

void MmSurfaceAddressing::Init(const MmSurfaceLayout& oLayout, MUINT32 uiM, MUINT32 uiQ) {
    m_uiPitch = oLayout.m_uiAlignedPitch;
    m_uiHeight = oLayout.m_uiAlignedHeight;
    m_uiDepth = oLayout.m_uiDepth;
    const MUINT32 cls = oLayout.m_uiClass < 9 ? oLayout.m_uiClass : 2;
    const MUINT32 R = kRowAlignment[cls][uiM == 0 ? 0 : uiM == 1 ? 1 : 2];
    m_uiK = (m_uiPitch % (2 * R)) == 0 ? 1 : 0;
    m_uiNotK = 1 - m_uiK;
    m_uiBpp = oLayout.m_uiBitsPerElement;
    m_uiE2 = (m_uiDepth % 2) == 0 ? 1 : 0;
    m_uiE4 = (m_uiDepth % 4) == 0 ? 1 : 0;
    const MUINT32 f = oLayout.m_uiFormat;
    m_uiTP = (f == 61 || f == 62) ? 1 : 0;
    m_ullLastAddress = 0;
    m_uiM = uiM;
    m_uiQ = uiQ;
    if (oLayout.m_uiMode == 0) {
        m_uiSpan = oLayout.m_uiLevel == 3 ? m_uiPitch : oLayout.m_uiWidth;
    } else if (f == 16) {
        m_uiSpan = 16;
    } else if (f == 21 || f == 23) {
        m_uiSpan = 8;
    } else if (IsSingleElementFormat(f)) {
        m_uiSpan = 1;
    } else if (oLayout.m_uiInitFlags & MM_INIT_CLASS3) {
        m_uiSpan = 2;
    } else if (m_uiBpp == 8 || m_uiBpp == 16) {
        m_uiSpan = 16;
    } else if (m_uiBpp == 64) {
        m_uiSpan = m_uiTP ? 1 : 4;
    } else if (m_uiBpp == 128) {
        m_uiSpan = 2;
    } else {
        m_uiSpan = 8;
    }
}

MBOOL MmSurfaceAddressing::Select(const MmSurfaceLayout& oLayout, MUINT32 uiM, MUINT32 uiQ) {
    Init(oLayout, uiM, uiQ);
    const MUINT32 f = oLayout.m_uiFormat;
    const MUINT32 column = (uiM == 2 ? 2 : 0) + ((oLayout.m_uiState & MM_LAYOUT_WIDE) ? 1 : 0);
    MmAddrFn fn;
    if (oLayout.m_uiMode == 0) {
        fn = IsBlockFormat(f) ? MmAddrFn::LinearBlock : MmAddrFn::Linear;
    } else if (f == 16) {
        fn = FamilyFunction(7, column);
    } else if (f == 21 || f == 23) {
        fn = FamilyFunction(8, column);
    } else if (oLayout.m_uiInitFlags & MM_INIT_CLASS3) {
        fn = MmAddrFn::Thin32;
    } else {
        switch (m_uiBpp) {
        case 1: fn = FamilyFunction(6, column); break;
        case 8: fn = FamilyFunction(5, column); break;
        case 16: fn = FamilyFunction(4, column); break;
        case 32: fn = FamilyFunction(3, column); break;
        case 64: fn = FamilyFunction(2, column); break;
        case 128: fn = FamilyFunction(1, column); break;
        default: return MFALSE;
        }
    }
    m_eFunction = fn;
    const AddrDesc& d = kAddrDesc[static_cast<MUINT32>(fn)];
    m_pfnAddress = kFunctions[static_cast<MUINT32>(fn)][m_uiTP];
    const RotField rot = RotationFor(d.rotation, uiM, uiQ);
    m_uiRotLow = rot.low;
    m_uiRotWidth = rot.width;
    m_uiRotBy = rot.by;

    // Period in x of the swizzle: every x bit the function reads below its
    // tile part lies below it, and for tiled shapes one period moves the
    // address by whole 4 KiB blocks, which the final rotation never crosses.
    m_uiPeriod = 0;
    m_ullPeriodStep = 0;
    if (d.shape != kShapeLinear && d.shape != kShapeLinearBlock && d.shape != kShapeNone) {
        const MUINT32 fam = (d.family == kFam2 && m_uiTP) ? MUINT32(kFam2TP) : MUINT32(d.family);
        MUINT32 bits = XBitsUsed(d, fam);
        const bool tiled = d.shape == kShapeB || d.shape == kShapeD || d.shape == kShapeThin;
        if (tiled) {
            if (bits < d.tw) bits = d.tw;
            const MUINT32 tileShift = d.shape == kShapeThin ? 8 : d.S;
            while (bits - d.tw + tileShift < 12) ++bits;
            m_ullPeriodStep = 1ull << (bits - d.tw + tileShift);
        }
        m_uiPeriod = 1u << bits;
    }
    return MTRUE;
}

MBOOL MmSurfaceAddressing::Select(const MmSurfaceLayout& oLayout, const MmManagerRecord* poRecord) {
    return Select(oLayout, poRecord != nullptr ? poRecord->m_uiMemConfigType : 0,
                  poRecord != nullptr ? poRecord->m_uiAlignSelector : 0);
}

MUINT64 MmSurfaceAddressing::UpperBound(MUINT32 b) const {
    const AddrDesc& d = kAddrDesc[static_cast<MUINT32>(m_eFunction)];
    const MUINT64 P = m_uiPitch, H = m_uiHeight, D = m_uiDepth;
    if (P == 0 || H == 0 || D == 0) return b;
    const MUINT64 ym = H - 1;
    MUINT64 units = 0, tileShift = d.S;
    switch (d.shape) {
    case kShapeNone: return MUINT64(m_uiSpan) * m_uiBpp / 8;  // every piece at address 0
    case kShapeLinear:
    case kShapeLinearBlock:
        // The last row's pieces end at the start of the row after it; the
        // halves of formats 61 and 62 reach 128 bytes further.
        return b + (D * H * P * m_uiBpp + 7) / 8 + (m_uiTP ? 128 : 0);
    case kShapeThin:
        units = (ym >> 3) * (P >> 3) + ((P - 1) >> 3) + 1;
        tileShift = 8;
        break;
    case kShapeA: units = (ym >> (d.s - m_uiK)) * D + D; break;
    case kShapeC: units = (ym >> (d.s - m_uiK)) * D + D; break;
    case kShape2C: units = (((ym >> 2) * D + D - 1) << m_uiK) + m_uiK + 1; break;
    case kShapeRowsP5: units = (ym >> ((P & 0x20) ? d.s : d.s2)) * D + D; break;
    default: units = ((H >> d.hy) * (D - 1) + (ym >> d.hy)) * (P >> d.tw) + ((P - 1) >> d.tw) + 1; break;
    }
    const MUINT64 end = b + (units << tileShift);
    return (end + 0xFFF) & ~0xFFFull;
}

MBOOL IsCopyableFormat(const MmSurfaceLayout& oLayout) {
    return IsSingleElementFormat(oLayout.m_uiFormat) ? MFALSE : MTRUE;
}

void SwapElementBytes(MUINT8* pbRange, MUINT32 uiBpp, MUINT32 uiBytes) {
    if (uiBpp == 16) {
        for (MUINT32 i = 0; i + 2 <= uiBytes; i += 2) {
            const MUINT8 t = pbRange[i];
            pbRange[i] = pbRange[i + 1];
            pbRange[i + 1] = t;
        }
    } else if (uiBpp == 32) {
        for (MUINT32 i = 0; i + 4 <= uiBytes; i += 4) {
            MUINT8 t = pbRange[i];
            pbRange[i] = pbRange[i + 3];
            pbRange[i + 3] = t;
            t = pbRange[i + 1];
            pbRange[i + 1] = pbRange[i + 2];
            pbRange[i + 2] = t;
        }
    }
}

// ---------------------------------------------------------------------------
// Region copy.

namespace {

constexpr MUINT32 kChunk = 4096;

// The region copy's table of one period of a band of rows: at most this many
// pieces, from at most this many rows, sorted over at most kBlocks surface
// blocks (each at least a cache line).
constexpr MUINT32 kBandPieces = 256;
constexpr MUINT32 kMaxBandRows = 32;
constexpr MUINT32 kBlocks = 256;

// Copies a 32-byte piece to d; on x86-64 with non-temporal stores of plain
// 64-bit registers, which need no vector state and so build into the
// kernel-side core as well. Ordered by StreamFence.
inline void StreamPiece32(MUINT8* d, const MUINT8* s) {
#if defined(__x86_64__)
    MUINT64 v[4];
    __builtin_memcpy(v, s, 32);
    for (MUINT32 i = 0; i < 4; ++i)
        __asm__ __volatile__("movnti %1, %0" : "=m"(*reinterpret_cast<MUINT64*>(d + 8 * i)) : "r"(v[i]));
#else
    __builtin_memcpy(d, s, 32);
#endif
}

// Makes streamed stores visible to every later load and store, of this CPU
// and any other agent, before the copy returns.
inline void StreamFence() {
#if defined(__x86_64__)
    __asm__ __volatile__("sfence" ::: "memory");
#endif
}

// One piece of a band's period: its offsets from the band's lowest surface
// address and from the band's first linear row.
struct PieceRef {
    MUINT32 surf;
    MUINT32 lin;
};

struct Region {
    MINT64 left, top, right, bottom, front, back;  // surface side
    MINT64 linLeft, linTop, linFront;              // linear origin
};

MINT64 Clamp(MINT64 v, MINT64 lo, MINT64 hi) { return v < lo ? lo : v > hi ? hi : v; }
MINT64 RoundDown(MINT64 v, MINT64 m) { return v >= 0 ? v / m * m : -((-v + m - 1) / m * m); }
MINT64 RoundUp(MINT64 v, MINT64 m) { return -RoundDown(-v, m); }

inline void CopyBytes(MUINT8* d, const MUINT8* s, MUINT32 n) {
    switch (n) {
    case 8: __builtin_memcpy(d, s, 8); break;
    case 16: __builtin_memcpy(d, s, 16); break;
    case 32: __builtin_memcpy(d, s, 32); break;
    case 64: __builtin_memcpy(d, s, 64); break;
    default: MemCopy(d, s, n); break;
    }
}

class RegionCopy {
public:
    RegionCopy(MmSurfaceCopyRequest& r, MmSurfaceAddressing& a, const Region& g, MUINT32 rowStep)
        : m_r(r),
          m_a(a),
          m_g(g),
          m_rowStep(rowStep),
          m_toLinear(r.m_uiDirection == 1),
          m_swap((r.m_uiFlags & MM_COPY_SWAP) && (r.m_poLayout->m_uiInitFlags & MM_INIT_BIT2)),
          m_translate((r.m_uiFlags & MM_COPY_PAGE_TABLE) != 0),
          m_halves(a.m_uiTP && r.m_poLayout->m_uiMode != 0),
          m_offset((r.m_uiFlags & MM_COPY_ADD_OFFSET) ? r.m_uiSurfaceOffset : 0) {}

    // Pieces one by one, page by page: the page table, byte swapping and
    // split elements. kCheck walks the region without copying and says
    // whether every surface byte it would touch is reachable.
    template <bool kCheck>
    bool Walk() {
        for (MINT64 z = m_g.front; z < m_g.back; ++z) {
            for (MINT64 y = m_g.top; y < m_g.bottom; y += m_rowStep) {
                MUINT64 L = LinearRow(y, z);
                MINT64 x = m_g.left;
                while (x < m_g.right) {
                    const MUINT32 k = static_cast<MUINT32>(x % m_a.m_uiSpan);
                    const MUINT64 n = Min(m_a.m_uiSpan - k, m_g.right - x);
                    const MUINT64 bits = n * m_rowStep * m_a.m_uiBpp;
                    const MUINT64 S = m_a.Address(m_r.m_uiSurfaceAddress, static_cast<MUINT32>(x),
                                                  static_cast<MUINT32>(y), static_cast<MUINT32>(z));
                    if (bits >= 8 && !Piece<kCheck>(S, L, static_cast<MUINT32>(bits / 8))) return false;
                    x += m_a.m_uiSpan - k;
                    L += bits / 8;
                }
            }
        }
        return true;
    }

    // Whole pieces straight from memory to memory, every address already
    // known to lie inside the surface memory.
    //
    // A period further along x is the same swizzle pattern whole 4 KiB
    // blocks on, so the addresses of one period of a band of rows are
    // evaluated once and reused for every whole period along the band. The
    // band's pieces are put in surface order, block by block (rows in order
    // inside a block): the surface is then walked densely, cache line after
    // cache line, instead of a row at a time touching a few bytes of every
    // tile it crosses, while each linear row still gets whole runs of bytes.
    void Fast() {
        const MUINT32 span = m_a.m_uiSpan;
        const MUINT32 period = m_a.m_uiPeriod;
        const MUINT32 left = static_cast<MUINT32>(m_g.left), right = static_cast<MUINT32>(m_g.right);
        const MUINT32 spanBytes = static_cast<MUINT32>(MUINT64(span) * m_rowStep * m_a.m_uiBpp / 8);
        const bool pow2 = span != 0 && (span & (span - 1)) == 0 && span <= period && spanBytes != 0;
        const MUINT32 entries = pow2 ? period / span : 0;
        // Leading pieces up to a period boundary, whole periods, trailing pieces.
        MUINT32 start = left, whole = 0;
        if (entries != 0 && entries <= kBandPieces) {
            start = (left + period - 1) & ~(period - 1);
            if (start < right) whole = (right - start) / period;
            if (whole < 2) whole = 0;
        }
        const MUINT32 end = whole != 0 ? start + whole * period : left;
        // Linear distance between two rows of a band; a band's linear
        // offsets must fit the 32-bit table.
        const MUINT64 rowBytes = MUINT64(m_r.m_uiLinearPitch) * m_rowStep;
        MUINT32 band = whole != 0 ? kBandPieces / entries : 1;
        if (band > kMaxBandRows) band = kMaxBandRows;
        while (band > 1 && rowBytes * (band - 1) + MUINT64(entries) * spanBytes > 0xFFFFFFFFull) band /= 2;
        const MUINT64 periodLinBytes = MUINT64(entries) * spanBytes;

        for (MINT64 z = m_g.front; z < m_g.back; ++z) {
            for (MINT64 y0 = m_g.top; y0 < m_g.bottom; y0 += MINT64(band) * m_rowStep) {
                MUINT32 rows = 0;
                MUINT8* lin0 = nullptr;
                for (MINT64 y = y0; y < m_g.bottom && rows < band; y += m_rowStep, ++rows) {
                    MUINT8* lin = m_r.m_pbLinear + LinearRow(y, z);
                    if (whole == 0) {
                        Pieces(left, right, y, z, lin);
                        continue;
                    }
                    lin = Pieces(left, start, y, z, lin);
                    if (rows == 0) lin0 = lin;
                }
                if (whole == 0) continue;
                if (!Periods(y0, z, rows, entries, lin0, rowBytes, MUINT64(start / period), whole, spanBytes,
                             periodLinBytes)) {
                    // Addresses too far apart for the table: piece by piece.
                    MINT64 y = y0;
                    for (MUINT32 r = 0; r < rows; ++r, y += m_rowStep) Pieces(start, end, y, z, lin0 + r * rowBytes);
                }
                MINT64 y = y0;
                for (MUINT32 r = 0; r < rows; ++r, y += m_rowStep)
                    Pieces(end, right, y, z, lin0 + r * rowBytes + whole * periodLinBytes);
            }
        }
        if (m_streamed) StreamFence();
        m_a.m_ullLastAddress = 0;
    }

    // The whole periods of a band of `rows` rows from row y0: `whole`
    // periods from period `first` on, the band's first linear row at lin0.
    // False, with nothing copied, when the band's addresses within a period
    // lie too far apart for 32-bit offsets.
    bool Periods(MINT64 y0, MINT64 z, MUINT32 rows, MUINT32 entries, MUINT8* lin0, MUINT64 rowBytes, MUINT64 first,
                 MUINT32 whole, MUINT32 spanBytes, MUINT64 periodLinBytes) {
        const MUINT32 n = rows * entries;
        // Surface offsets of the band's pieces from the first one's, in
        // two's complement: a band spans far less than 2 GiB either way.
        MUINT32 rel[kBandPieces];
        MUINT64 origin = 0;
        MINT64 lo = 0, hi = 0;
        for (MUINT32 r = 0, i = 0; r < rows; ++r) {
            const MUINT32 y = static_cast<MUINT32>(y0 + MINT64(r) * m_rowStep);
            for (MUINT32 j = 0; j < entries; ++j, ++i) {
                const MUINT64 A =
                    m_a.m_pfnAddress(m_a, m_r.m_uiSurfaceAddress, j * m_a.m_uiSpan, y, static_cast<MUINT32>(z));
                if (i == 0) origin = A;
                const MINT64 d = static_cast<MINT64>(A - origin);
                if (d < lo) lo = d;
                if (d > hi) hi = d;
                rel[i] = static_cast<MUINT32>(d);
            }
        }
        if (hi - lo > MINT64(0x7FFFFFFF)) return false;
        // Stable counting sort of the pieces by surface block: cache lines,
        // larger blocks when the band spreads over more than kBlocks lines.
        MUINT32 shift = 6;
        while (((hi - lo) >> shift) >= MINT64(kBlocks)) ++shift;
        MUINT16 first16[kBlocks + 1] = {};
        const MUINT32 base = static_cast<MUINT32>(lo);
        for (MUINT32 i = 0; i < n; ++i) ++first16[((rel[i] - base) >> shift) + 1];
        for (MUINT32 b = 1; b <= kBlocks; ++b) first16[b] = static_cast<MUINT16>(first16[b] + first16[b - 1]);
        PieceRef table[kBandPieces];
        for (MUINT32 r = 0, i = 0; r < rows; ++r) {
            for (MUINT32 j = 0; j < entries; ++j, ++i) {
                PieceRef& e = table[first16[(rel[i] - base) >> shift]++];
                e.surf = rel[i] - base;
                e.lin = static_cast<MUINT32>(r * rowBytes + MUINT64(j) * spanBytes);
            }
        }
        MUINT8* surf =
            m_r.m_pbSurfaceMemory + m_offset + (origin + static_cast<MUINT64>(lo)) + first * m_a.m_ullPeriodStep;
        MUINT8* lin = lin0;
        for (MUINT32 p = 0; p < whole; ++p, surf += m_a.m_ullPeriodStep, lin += periodLinBytes) {
            if (spanBytes == 32) {
                // The common span: 8 elements of 32 bits, 16 of 16 bits, 4 of 64 bits.
                if (m_toLinear) {
                    // The reads wait on memory: ask for the next period's
                    // lines while this one is copied.
                    const MUINT64 ahead = p + 1 < whole ? m_a.m_ullPeriodStep : 0;
                    for (MUINT32 i = 0; i < n; ++i) {
                        __builtin_prefetch(surf + ahead + table[i].surf, 0);
                        __builtin_memcpy(lin + table[i].lin, surf + table[i].surf, 32);
                    }
                } else {
                    // In surface order the pieces fill whole cache lines one
                    // after another: streamed past the caches.
                    for (MUINT32 i = 0; i < n; ++i) StreamPiece32(surf + table[i].surf, lin + table[i].lin);
                    m_streamed = true;
                }
            } else if (m_toLinear) {
                for (MUINT32 i = 0; i < n; ++i) CopyBytes(lin + table[i].lin, surf + table[i].surf, spanBytes);
            } else {
                for (MUINT32 i = 0; i < n; ++i) CopyBytes(surf + table[i].surf, lin + table[i].lin, spanBytes);
            }
        }
        return true;
    }

    // The pieces of row y, slice z from x up to `to`, each through the
    // address function; returns the linear position after them.
    MUINT8* Pieces(MUINT32 x, MUINT32 to, MINT64 y, MINT64 z, MUINT8* lin) {
        const MUINT32 span = m_a.m_uiSpan;
        MUINT8* const mem = m_r.m_pbSurfaceMemory + m_offset;
        while (x < to) {
            const MUINT32 k = x % span;
            const MUINT32 n = span - k < to - x ? span - k : to - x;
            const MUINT64 bits = MUINT64(n) * m_rowStep * m_a.m_uiBpp;
            const MUINT32 bytes = static_cast<MUINT32>(bits / 8);
            if (bits >= 8) {
                const MUINT64 S =
                    m_a.m_pfnAddress(m_a, m_r.m_uiSurfaceAddress, x, static_cast<MUINT32>(y), static_cast<MUINT32>(z));
                if (m_toLinear)
                    CopyBytes(lin, mem + S, bytes);
                else
                    CopyBytes(mem + S, lin, bytes);
            }
            x += span - k;
            lin += bytes;
        }
        return lin;
    }

    MUINT64 LinearRow(MINT64 y, MINT64 z) const {
        const MINT64 bpp = m_a.m_uiBpp;
        return static_cast<MUINT64>(m_g.linLeft * bpp * m_rowStep / 8 +
                                    (m_g.linFront + z - m_g.front) * MINT64(m_r.m_uiLinearSlicePitch) +
                                    (m_g.linTop + y - m_g.top) * MINT64(m_r.m_uiLinearPitch));
    }

private:
    static MUINT64 Min(MUINT64 a, MINT64 b) { return a < static_cast<MUINT64>(b) ? a : static_cast<MUINT64>(b); }

    // CPU address of `len` surface bytes at surface address A (page table and
    // offset applied), or null when they are not all reachable.
    MUINT8* Surface(MUINT64 A, MUINT32 len) const {
        MUINT64 addr = A;
        if (m_translate) {
            const MUINT64 page = A >> 12;
            if (m_r.m_puiPageTable == nullptr || page >= m_r.m_uiPageCount) return nullptr;
            const MUINT32 entry = m_r.m_puiPageTable[page];
            if (!(entry & 8)) return nullptr;
            addr = (entry & ~0xFFFu) | (A & 0xFFF);
        }
        addr += m_offset;
        if (addr > m_r.m_ullSurfaceBytes || len > m_r.m_ullSurfaceBytes - addr) return nullptr;
        return m_r.m_pbSurfaceMemory + addr;
    }

    template <bool kCheck>
    bool Move(MUINT64 A, MUINT64 L, MUINT32 len) {
        // With the page table, a run never crosses a surface page: each page
        // has its own entry.
        while (len != 0) {
            const MUINT32 run = m_translate ? static_cast<MUINT32>(Min(4096 - (A & 0xFFF), len)) : len;
            MUINT8* s = Surface(A, run);
            if (s == nullptr) return false;
            if constexpr (!kCheck) {
                MUINT8* l = m_r.m_pbLinear + L;
                if (m_toLinear)
                    MemCopy(l, s, run);
                else
                    MemCopy(s, l, run);
                if (m_swap) SwapElementBytes(m_toLinear ? l : s, m_a.m_uiBpp, run);
            }
            A += run;
            L += run;
            len -= run;
        }
        return true;
    }

    template <bool kCheck>
    bool Piece(MUINT64 S, MUINT64 L, MUINT32 bytes) {
        for (MUINT32 done = 0; done < bytes; done += kChunk) {
            const MUINT32 chunk = bytes - done < kChunk ? bytes - done : kChunk;
            if (m_halves) {
                // The two halves of these elements lie 128 bytes apart.
                const MUINT32 half = chunk / 2;
                if (!Move<kCheck>(S + done, L + done, half)) return false;
                if (!Move<kCheck>(S + done + 128, L + done + half, chunk - half)) return false;
            } else if (!Move<kCheck>(S + done, L + done, chunk)) {
                return false;
            }
        }
        return true;
    }

    MmSurfaceCopyRequest& m_r;
    MmSurfaceAddressing& m_a;
    const Region& m_g;
    const MUINT32 m_rowStep;
    const bool m_toLinear, m_swap, m_translate, m_halves;
    const MUINT64 m_offset;
    bool m_streamed = false;
};

}  // namespace

MBOOL CopySurfaceRegion(MUINT32 uiM, MUINT32 uiQ, MmSurfaceCopyRequest* poRequest) {
    if (poRequest == nullptr || poRequest->m_poLayout == nullptr) return MFALSE;
    MmSurfaceCopyRequest& r = *poRequest;
    const MmSurfaceLayout& l = *r.m_poLayout;
    if (!(l.m_uiState & MM_LAYOUT_INITIALISED) || !IsCopyableFormat(l)) return MFALSE;
    MmSurfaceAddressing a;
    if (!a.Select(l, uiM, uiQ)) return MFALSE;

    // Surface and linear ranges.
    Region g = {};
    const bool toLinear = r.m_uiDirection == 1;
    if (r.m_uiFlags & MM_COPY_WHOLE) {
        MUINT32 W = l.m_uiWidth;
        if (l.m_uiMode == 0 && l.m_uiLevel == 3) {
            W = l.m_uiAlignedPitch;
            r.m_uiFlags &= ~MM_COPY_CLIP;
        }
        g = {0, 0, W, l.m_uiHeight, 0, l.m_uiDepth, 0, 0, 0};
    } else if (r.m_uiFlags & MM_COPY_BOXES) {
        const MINT32* s = toLinear ? r.m_aiSrcBox : r.m_aiDstBox;
        const MINT32* n = toLinear ? r.m_aiDstBox : r.m_aiSrcBox;
        g = {s[MM_BOX_LEFT], s[MM_BOX_TOP],  s[MM_BOX_RIGHT], s[MM_BOX_BOTTOM], s[MM_BOX_FRONT],
             s[MM_BOX_BACK], n[MM_BOX_LEFT], n[MM_BOX_TOP],   n[MM_BOX_FRONT]};
    } else {
        const Rect32& s = toLinear ? r.m_oSrcRect : r.m_oDstRect;
        const Rect32& n = toLinear ? r.m_oDstRect : r.m_oSrcRect;
        g = {s.left, s.top, s.right, s.bottom, 0, 1, n.left, n.top, 0};
    }
    if (r.m_uiFlags & MM_COPY_ADD_X) {
        g.left += r.m_uiXOffset;
        g.right += r.m_uiXOffset;
    }
    if (r.m_uiFlags & MM_COPY_ADD_Y) {
        g.top += r.m_uiYOffset;
        g.bottom += r.m_uiYOffset;
    }
    if (r.m_uiFlags & MM_COPY_CLIP) {
        g.left = Clamp(g.left, 0, l.m_uiWidth);
        g.right = Clamp(g.right, 0, l.m_uiWidth);
        g.top = Clamp(g.top, 0, l.m_uiHeight);
        g.bottom = Clamp(g.bottom, 0, l.m_uiHeight);
        g.front = Clamp(g.front, 0, l.m_uiDepth);
        g.back = Clamp(g.back, 0, l.m_uiDepth);
        if (g.linLeft < 0) g.linLeft = 0;
        if (g.linTop < 0) g.linTop = 0;
        if (g.linFront < 0) g.linFront = 0;
    }
    MUINT32 rowStep = 1;
    if (IsBlockFormat(l.m_uiFormat)) {
        g.left = RoundDown(g.left, 4);
        g.top = RoundDown(g.top, 4);
        g.right = RoundUp(g.right, 4);
        g.bottom = RoundUp(g.bottom, 4);
        g.linLeft = RoundDown(g.linLeft, 4);
        g.linTop = RoundDown(g.linTop, 4);
        rowStep = 4;
        a.m_uiSpan = (a.m_uiSpan + 3) & ~3u;
    } else if (l.m_uiFormat == 88) {
        g.left = RoundDown(g.left, 2);
        g.right = RoundUp(g.right, 2);
        g.linLeft = RoundDown(g.linLeft, 2);
    }
    if (g.left >= g.right || g.top >= g.bottom || g.front >= g.back) return MTRUE;  // nothing to copy

    // The region must lie inside the surface and the linear buffer: refused
    // whole, before any byte moves.
    if (a.m_uiSpan == 0 || g.left < 0 || g.top < 0 || g.front < 0 || g.right > MINT64(a.m_uiPitch) ||
        g.bottom > MINT64(a.m_uiHeight) || g.back > MINT64(a.m_uiDepth) || g.linLeft < 0 || g.linTop < 0 ||
        g.linFront < 0 || r.m_pbLinear == nullptr || r.m_pbSurfaceMemory == nullptr)
        return MFALSE;
    const MINT64 lastY = g.top + (g.bottom - 1 - g.top) / rowStep * rowStep;
    RegionCopy copy(r, a, g, rowStep);
    const MUINT64 linEnd =
        copy.LinearRow(lastY, g.back - 1) + static_cast<MUINT64>(g.right - g.left) * rowStep * a.m_uiBpp / 8;
    if (linEnd > r.m_ullLinearBytes) return MFALSE;

    const bool fast = !(r.m_uiFlags & (MM_COPY_PAGE_TABLE)) &&
                      !((r.m_uiFlags & MM_COPY_SWAP) && (l.m_uiInitFlags & MM_INIT_BIT2)) &&
                      !(a.m_uiTP && l.m_uiMode != 0);
    if (r.m_uiFlags & MM_COPY_PAGE_TABLE) {
        if (!copy.Walk<true>()) return MFALSE;
    } else {
        const MUINT64 offset = (r.m_uiFlags & MM_COPY_ADD_OFFSET) ? r.m_uiSurfaceOffset : 0;
        if (a.UpperBound(r.m_uiSurfaceAddress) + offset > r.m_ullSurfaceBytes) return MFALSE;
    }
    if (fast)
        copy.Fast();
    else
        copy.Walk<false>();
    return MTRUE;
}

MBOOL CopySurfaceRegion(CoreDevice* poDevice, MmSurfaceCopyRequest* poRequest) {
    const MmManagerRecord* rec = poDevice != nullptr ? poDevice->m_poMmRecord : nullptr;
    return CopySurfaceRegion(rec != nullptr ? rec->m_uiMemConfigType : 0, rec != nullptr ? rec->m_uiAlignSelector : 0,
                             poRequest);
}
