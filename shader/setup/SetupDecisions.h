// The decisions the pipeline's set-up stage takes for each program record
// when a pipeline is built: the set-up code and primitive class of the
// primitive and fill modes, whether points are rasterised or lines are
// wide, and the interpolator descriptors of a program's inputs with the
// input register table they index.
#pragma once

#include "core/runtime/MTypes.h"

namespace setup {

// Hardware primitive types 0-14 fall into three classes.
enum class PrimClass : MUINT8 { kPoint, kLine, kTriangle };
constexpr PrimClass ClassOf(MUINT32 p) {
    return p <= 1 ? PrimClass::kPoint
                  : (p <= 4 || p == 11 || p == 14) ? PrimClass::kLine : PrimClass::kTriangle;
}

// Fill modes: 1 point, 2 line, 3 solid.
inline constexpr MUINT32 kFillPoint = 1, kFillLine = 2, kFillSolid = 3;
inline constexpr float kWideLine = 1.5f;

// The set-up code of a vertex-program record and its primitive class.
inline constexpr MUINT32 kVertexRecordCode = 120, kVertexRecordClass = 14;

struct Modes {
    MUINT32 uiPrimitive;  // hardware primitive type, 0-14
    MUINT32 uiFrontFill, uiBackFill;
    bool bSeparateBack;   // a separate back-face fill mode (triangle class only)
    bool bLastPixel;
    bool bPointSprite;
    float fLineWidth;
};

struct CodeAndClass {
    MUINT32 uiCode;   // the 7-bit set-up code
    MUINT32 uiClass;  // the 4-bit primitive class
};

// The set-up code and primitive class of a pixel-program record.
CodeAndClass PixelRecordCode(const Modes& m);

struct PointsAndLines {
    bool bPoints;  // points are rasterised
    bool bWide;    // wide lines
};
PointsAndLines ClassifyPointsAndLines(const Modes& m);

// One input element of a program record: three words. Bit 0 of the first
// word keeps the input flat, bits 13-17 are its kind; the low 6 bits of the
// second word its register.
struct InputElement {
    MUINT32 auiWord[3];
};

struct InterpolatorInput {
    const InputElement* paElements;
    MUINT32 uiCount;
    bool bPoints;                    // points are rasterised
    bool bPointClass;                // the primitive is of the point class
    bool bSeparateBack;              // triangle class with a separate back fill mode
    bool bPointSprite;
    MUINT32 uiUnitSpriteBits;        // bit u: bit 0 of the program's unit record u
};

struct Interpolators {
    static constexpr MUINT32 kDescriptors = 24, kInputTable = 16, kRegisters = 36;
    MUINT32 uiCount;                  // descriptors written
    MUINT32 auiDescriptor[kDescriptors];
    MUINT32 uiPackedInput;            // bits 0-4 counter, bits 5-28 descriptor mask
    MUINT32 uiTableCount;
    MUINT8 aucTable[kInputTable];     // registers in first-use order
    MUINT64 ullSeen;                  // registers seen
};

// The descriptors of a program record's inputs. Answers 0 when the inputs
// need more descriptors or input registers than the unit has.
MBOOL BuildInterpolators(const InterpolatorInput& in, Interpolators* out);

}  // namespace setup
