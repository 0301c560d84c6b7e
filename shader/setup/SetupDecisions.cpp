#include "shader/setup/SetupDecisions.h"

namespace setup {

namespace {
// The default set-up code and class of each primitive type; the line types'
// codes and the class of type 8 depend on the modes (PixelRecordCode).
constexpr MUINT8 kDefaultCode[15] = {97, 97, 101, 101, 101, 98, 98, 98, 98, 98, 98, 101, 98, 98, 103};
constexpr MUINT8 kDefaultClass[15] = {0, 0, 1, 2, 2, 3, 4, 5, 13, 6, 7, 1, 3, 13, 1};
static_assert(kDefaultCode[14] == 103 && kDefaultClass[8] == 13 && kDefaultClass[10] == 7);

constexpr MUINT32 LineCode(float fWidth, MUINT32 lp) { return (fWidth >= kWideLine ? 102 : 100) + lp; }
}  // namespace

CodeAndClass PixelRecordCode(const Modes& m) {
    const MUINT32 p = m.uiPrimitive < 15 ? m.uiPrimitive : 14;
    const MUINT32 lp = m.bLastPixel ? 1 : 0;
    CodeAndClass r{kDefaultCode[p], kDefaultClass[p]};
    if (p == 2 || p == 11) r.uiCode = 100 + lp;
    else if (p == 3 || p == 4) r.uiCode = LineCode(m.fLineWidth, lp);
    else if (p == 14) r.uiCode = 102 + lp;
    if (p == 8) r.uiClass = m.uiFrontFill == kFillSolid ? 13 : 3;
    // A triangle drawn as points or lines takes their set-up program.
    const bool tri = ClassOf(p) == PrimClass::kTriangle;
    const bool back = tri && m.bSeparateBack;
    if ((tri && m.uiFrontFill != kFillSolid) || back) {
        const MUINT32 b = back ? m.uiBackFill : 0;
        if (m.uiFrontFill == kFillPoint || b == kFillPoint) r.uiCode = 97;
        else if (m.uiFrontFill == kFillLine || b == kFillLine) r.uiCode = LineCode(m.fLineWidth, lp);
    }
    return r;
}

PointsAndLines ClassifyPointsAndLines(const Modes& m) {
    const PrimClass c = ClassOf(m.uiPrimitive);
    const bool back = c == PrimClass::kTriangle && m.bSeparateBack;
    const bool wideWidth = m.fLineWidth >= kWideLine;
    PointsAndLines r{};
    r.bPoints = c == PrimClass::kPoint || (c != PrimClass::kLine && m.uiFrontFill == kFillPoint) ||
                (back && m.uiBackFill == kFillPoint);
    // A line list never counts as wide.
    r.bWide = m.uiPrimitive == 14 || (m.uiFrontFill == kFillLine && wideWidth && c == PrimClass::kTriangle) ||
              (back && m.uiBackFill == kFillLine && wideWidth) ||
              ((m.uiPrimitive == 3 || m.uiPrimitive == 4) && wideWidth);
    return r;
}

MBOOL BuildInterpolators(const InterpolatorInput& in, Interpolators* out) {
    *out = Interpolators{};
    MUINT8 remap[Interpolators::kRegisters] = {};
    for (MUINT32 i = 0; i < in.uiCount; ++i) {
        const MUINT32 w0 = in.paElements[i].auiWord[0];
        const MUINT32 k = (w0 >> 13) & 31;
        const MUINT32 r = in.paElements[i].auiWord[1] & 63;
        const bool texture = k >= 5 && k <= 8;
        const bool colour = k >= 1 && k <= 4;
        bool flat = false;
        if (in.bPoints) {
            if (texture && (in.bPointSprite || ((in.uiUnitSpriteBits >> (k - 5)) & 1 && !in.bSeparateBack)))
                continue;
            flat = texture ? in.bPointClass : colour;
        } else if (k == 14) {
            continue;
        }
        if (out->uiCount == Interpolators::kDescriptors) return MFALSE;
        if (r < Interpolators::kRegisters && ((out->ullSeen >> r) & 1) == 0) {
            if (out->uiTableCount == Interpolators::kInputTable) return MFALSE;
            remap[r] = static_cast<MUINT8>(out->uiTableCount);
            out->aucTable[out->uiTableCount++] = static_cast<MUINT8>(r);
            out->ullSeen |= 1ull << r;
        }
        if ((w0 & 1) == 0 && (texture || colour)) {
            out->uiPackedInput |= 1u << (5 + out->uiCount);
            out->uiPackedInput = (out->uiPackedInput & ~31u) | ((out->uiPackedInput + 1) & 31);
        }
        const MUINT32 rr = r < Interpolators::kRegisters ? remap[r] : 0;
        out->auiDescriptor[out->uiCount++] = ((w0 >> 1) & 0x1FF) | ((w0 >> 10) & 7) << 9 | ((w0 >> 18) & 15) << 12 |
                                             (rr & 15) << 16 | (k & 15) << 20 | ((w0 >> 23) & 63) << 24 |
                                             ((w0 >> 22) & 1) << 30 | MUINT32(flat || (w0 & 1)) << 31;
    }
    return MTRUE;
}

}  // namespace setup
