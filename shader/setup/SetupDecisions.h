// The decisions the pipeline's set-up stage takes for each program record
// when a pipeline is built: the set-up code and primitive class of the
// primitive and fill modes, whether points are rasterised or lines are
// wide, and the interpolator descriptors of a program's inputs with the
// input register table they index.
#pragma once

#include "core/runtime/MTypes.h"
#include "shader/objects/ProgramFragmentLibrary.h"

namespace setup {

// Hardware primitive types 0-14 fall into three classes.
enum class PrimClass : MUINT8 { kPoint, kLine, kTriangle };
constexpr PrimClass ClassOf(MUINT32 p) {
    return p <= 1 ? PrimClass::kPoint : (p <= 4 || p == 11 || p == 14) ? PrimClass::kLine : PrimClass::kTriangle;
}

// Fill modes: 1 point, 2 line, 3 solid.
inline constexpr MUINT32 kFillPoint = 1, kFillLine = 2, kFillSolid = 3;
inline constexpr float kWideLine = 1.5f;

// The set-up code of a vertex-program record and its primitive class.
inline constexpr MUINT32 kVertexRecordCode = 120, kVertexRecordClass = 14;

struct Modes {
    MUINT32 uiPrimitive;  // hardware primitive type, 0-14
    MUINT32 uiFrontFill, uiBackFill;
    bool bSeparateBack;  // a separate back-face fill mode (triangle class only)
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
    bool bPoints;        // points are rasterised
    bool bPointClass;    // the primitive is of the point class
    bool bSeparateBack;  // triangle class with a separate back fill mode
    bool bPointSprite;
    MUINT32 uiUnitSpriteBits;  // bit u: bit 0 of the program's unit record u
    // The inputs are read straight from the vertex streams (no vertex
    // stage): an input at another offset of its element (word 2 of the
    // input, in 4-byte units) takes a table place of its own.
    bool bStreamOffsets = false;
};

struct Interpolators {
    static constexpr MUINT32 kDescriptors = 24, kInputTable = 16, kRegisters = 36;
    MUINT32 uiCount;  // descriptors written
    MUINT32 auiDescriptor[kDescriptors];
    MUINT32 uiPackedInput;  // bits 0-4 counter, bits 5-28 descriptor mask
    MUINT32 uiTableCount;
    MUINT8 aucTable[kInputTable];        // registers in first-use order
    MUINT8 aucTableOffset[kInputTable];  // each place's offset in its element, 4-byte units
    MUINT64 ullSeen;                     // registers seen
};

// The descriptors of a program record's inputs. Answers 0 when the inputs
// need more descriptors or input registers than the unit has.
MBOOL BuildInterpolators(const InterpolatorInput& in, Interpolators* out);

// ---- per-draw choices

// The stage's mode bits of a pixel record (m_ucMode, and m_ucModeEx in the
// high byte): points, wide lines, triangle class, non-solid front fill,
// user clip planes, face-dependent state, direct depth bias, separate back
// fill; second position, identity clip rows, set option bit 5, depth bias
// in the constant block.
enum ModeBits : MUINT32 {
    kModePoints = 1u << 0,
    kModeWide = 1u << 1,
    kModeTriangle = 1u << 2,
    kModeFrontNotSolid = 1u << 3,
    kModeClip = 1u << 4,
    kModeFace = 1u << 5,
    kModeBias = 1u << 6,
    kModeSeparateBack = 1u << 7,
    kModeSecondPosition = 1u << 8,
    kModeIdentityRows = 1u << 9,
    kModeOption5 = 1u << 10,
    kModeBlockBias = 1u << 11,
};

struct ProgramChoice {
    MUINT32 uiFirst, uiSecond, uiFallback;  // program numbers of the library
};

// The first, second and fallback set-up programs of primitive type p under
// the mode bits, the front and back fill modes, the cull mode and bit 2 of
// the pixel program set's option byte.
ProgramChoice ChooseSetupPrograms(MUINT32 uiModes, MUINT32 p, MUINT32 uiFront, MUINT32 uiBack, MUINT32 uiCull,
                                  bool bSetOption2);

// The point size in 12.4 fixed point between its limits (a minimum not
// above 0 is 0, a maximum at most 8192), and the sign the point-sign
// target takes: -1 when bits 3 and 4 of the fixed value differ.
struct PointSize {
    MUINT32 uiFixed;
    float fLo, fHi;
    float fSign;
};
PointSize FixPointSize(float fSize, float fMin, float fMax);

// A line width limited to [0, 8192] (NaN and larger values 8192).
float ClampLineWidth(float fWidth);

// The code of a fill mode in the back-face line word: 2 (lines) by width and
// last pixel 1-4, 3 (solid) 0, 1 (points) 5, 0 all ones.
MUINT32 FillModeCode(MUINT32 uiMode, float fWidth, bool bLastPixel);

// The guard-band exponent of an edge value n: 7 below 2, else
// (floor(log2 n) - 1) & 7.
MUINT32 GuardBandExponent(MUINT32 n);

// A record's own set-up code: the byte offsets of its first and second
// programs and the total size, rounded up to 32 bytes. A first program whose
// pair exceeds 3071 bytes is replaced by the fallback once; 0 when even
// that does not fit.
struct CodeLayout {
    MUINT32 uiFirst;                      // the first program actually used
    MUINT32 uiFirstUnits, uiSecondUnits;  // offsets in eight-byte units
    MUINT32 uiTotal;                      // bytes, a multiple of 32
};
MBOOL LayOutSetupCode(const ProgramChoice& c, const ProgramFragmentLibrary& roLibrary, CodeLayout* poOut);

}  // namespace setup
