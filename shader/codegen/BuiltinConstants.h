// The constant registers the code generator reads without the program
// declaring them: the built-in vectors that come with every program's
// constants, and the state registers whose values the render state supplies
// when the program is drawn. A vector n is named by the register 2n
// (components x, y) and 2n + 1 (components z, w, read as x and y).
//
// The words below read one component, broadcast to every selector; a node
// that places one in a lane ORs in kLane0, kLane1 or kBothLanes, and a
// negated read ORs in kNegateModifier.
#pragma once

#include "shader/codegen/CodeGenInstr.h"

namespace builtin {

// ---- registers, with their values (x, y, z, w)

inline constexpr MUINT32 kPatternOrigin = 0xF986;    // state: x, y the origin of the screen pattern
inline constexpr MUINT32 kXyzRewrite = 0xF988;       // 0xF988 to 0xF98A: the constants of the xyz rewrite
inline constexpr MUINT32 kFaceCoverage = 0xF9B8;     // state: x, y per-face coverage enable; z the coverage texture
inline constexpr MUINT32 kFaceFactor = 0xF9BE;       // state: x the factor applied to the face value
inline constexpr MUINT32 kSelect = 0xF9C2;           // (0, 1, 1, 0.5)
inline constexpr MUINT32 kFaceNumbers = 0xF9C4;      // (2, 3, 4, 5)
inline constexpr MUINT32 kThirds = 0xF9C6;           // (1/3, 0, 0, 0)
inline constexpr MUINT32 kLaneFill = 0xF9C8;         // what the rest of a renamed partial definition is filled from
inline constexpr MUINT32 kSpecialFloats = 0xF9CC;    // (+infinity, -infinity, NaN, -0)
inline constexpr MUINT32 kCircle = 0xF9DC;           // (pi, 2 pi, 1/(2 pi), 0.5)
inline constexpr MUINT32 kYuvOffsets = 0xF9DE;       // (-0.5, -0.063, -0.5, 0)
inline constexpr MUINT32 kYuvRows = 0xF9E0;          // 0xF9E0, 0xF9E2, 0xF9E4: the rows of the YUV matrix
inline constexpr MUINT32 kLitBounds = 0xF9E6;        // (127.996101, -127.996101, 1040, 1072)
inline constexpr MUINT32 kKillTest = 0xF9E8;         // with 0xF9E9: the constants of the special accumulate
inline constexpr MUINT32 kIndexScales = 0xF9EA;      // (1/2048, 1/4096, 1/2048, 1/4096)
inline constexpr MUINT32 kPatternScales = 0xF9EC;    // (1/32, -1/32, -33, 33)
inline constexpr MUINT32 kFloatLimits = 0xF9F0;      // (smallest normal, 0.734375, largest, -1)
inline constexpr MUINT32 kNormScales = 0xF9F2;       // (65535/65536, 32767/32768, 65536/65535, 32768/32767)
inline constexpr MUINT32 kByteScales = 0xF9F4;       // (0.99609375, 256/255, 0.99609375, 256/255)
inline constexpr MUINT32 kLevelScales = 0xF9F6;      // (8192, 1/8192, 8, 0)
inline constexpr MUINT32 kHalfScales = 0xF9F8;       // (256, 1/256, 65536, 1/65536)
inline constexpr MUINT32 kShiftScales = 0xF9FA;      // (16, 32, 1/32, 32768)
inline constexpr MUINT32 kHalfLimits = 0xF9FC;       // (131071, 65535, 2^32, 2^-23)
inline constexpr MUINT32 kByteLimits = 0xF9FE;       // (128, 1/128, 127, 255)
inline constexpr MUINT32 kShortLimit = 0xFA00;       // (32767, -, -, -)
inline constexpr MUINT32 kTenBitScales = 0xFA02;     // (1024, 1023, 1/1024, -32768)
inline constexpr MUINT32 kWordLimits = 0xFA04;       // (0, 2^32, -2^31, 2^31)
inline constexpr MUINT32 kClassBounds = 0xFA06;      // (65408, 65280, 2048, 0)
inline constexpr MUINT32 kConversionState = 0xF834;  // state: the value texel conversion kind 6 reads (x or y)

// Components z and w of a vector, read as x and y.
constexpr MUINT32 Upper(MUINT32 uiRegister) { return uiRegister + 1; }

// ---- words

enum Component : MUINT32 { kX = 0, kY = 1, kZ = 2, kW = 3 };
inline constexpr MUINT32 kIdentitySwizzle = 0xE4;
inline constexpr MUINT32 kXyxySwizzle = 0x44;

// Register r read with swizzle sw.
constexpr OperandWord Swizzled(MUINT32 r, MUINT32 sw) {
    return KindBits(kKindConstant) | (sw & 0xFF) << 16 | OperandRegister(r);
}
// Component c of register r, broadcast.
constexpr OperandWord Read(MUINT32 r, MUINT32 c) { return Swizzled(r, (c & 3) * 0x55); }
constexpr OperandWord Negated(OperandWord w) { return w | kNegateModifier; }

static_assert(Read(kSelect, kX) == kBuiltinZero && Read(kSelect, kY) == kBuiltinOne &&
              Read(kSelect, kZ) == kBuiltinOneZ && Read(kSelect, kW) == kBuiltinHalf &&
              Negated(kBuiltinZero) == kBuiltinNegatedZero);

inline constexpr OperandWord kOneUpper = Read(Upper(kSelect), kX);  // c[0xF9C2].z through its upper half: 1.0
inline constexpr OperandWord kTwo = Read(kFaceNumbers, kX), kThree = Read(kFaceNumbers, kY),
                             kFour = Read(kFaceNumbers, kZ), kFive = Read(kFaceNumbers, kW);
inline constexpr OperandWord kThird = Read(kThirds, kX);
inline constexpr OperandWord kInfinity = Read(kSpecialFloats, kX), kNan = Read(kSpecialFloats, kZ),
                             kMinusZero = Read(kSpecialFloats, kW);
inline constexpr OperandWord kPi = Read(kCircle, kX), kTwoPi = Read(kCircle, kY), kInvTwoPi = Read(kCircle, kZ),
                             kCircleHalf = Read(kCircle, kW);
inline constexpr OperandWord kExponentMax = Read(kLitBounds, kX), kExponentMin = Read(kLitBounds, kY),
                             k1040 = Read(Upper(kLitBounds), kX);
inline constexpr OperandWord kInv2048 = Read(kIndexScales, kX), kInv4096 = Read(kIndexScales, kY);
inline constexpr OperandWord kPatternStep = Read(kPatternScales, kX), kLevelLow = Read(kPatternScales, kZ),
                             kLevelHigh = Read(kPatternScales, kW);
inline constexpr OperandWord kSmallestNormal = Read(kFloatLimits, kX), k0734375 = Read(kFloatLimits, kY),
                             kLargest = Read(kFloatLimits, kZ), kMinusOne = Read(kFloatLimits, kW);
inline constexpr OperandWord kUnorm16Scale = Read(kNormScales, kZ), kSnorm16Scale = Read(kNormScales, kW);
inline constexpr OperandWord kUnorm8Scale = Read(kByteScales, kY);
inline constexpr OperandWord kInv8192 = Read(kLevelScales, kY), kEight = Read(kLevelScales, kZ);
inline constexpr OperandWord k256 = Read(kHalfScales, kX), kInv256 = Read(kHalfScales, kY),
                             k65536 = Read(kHalfScales, kZ), kInv65536 = Read(kHalfScales, kW);
inline constexpr OperandWord k32 = Read(kShiftScales, kY), kInv32 = Read(kShiftScales, kZ),
                             k32768 = Read(kShiftScales, kW);
inline constexpr OperandWord k131071 = Read(kHalfLimits, kX), k65535 = Read(kHalfLimits, kY),
                             kTwo32 = Read(kHalfLimits, kZ);
inline constexpr OperandWord k128 = Read(kByteLimits, kX), k127 = Read(kByteLimits, kZ), k255 = Read(kByteLimits, kW);
inline constexpr OperandWord k32767 = Read(kShortLimit, kX);
inline constexpr OperandWord k1024 = Read(kTenBitScales, kX), k1023 = Read(kTenBitScales, kY),
                             kInv1024 = Read(kTenBitScales, kZ), kMinus32768 = Read(kTenBitScales, kW);
inline constexpr OperandWord kWordZero = Read(kWordLimits, kX), kWordTwo32 = Read(kWordLimits, kY),
                             kIntMin = Read(kWordLimits, kZ), kIntMax = Read(kWordLimits, kW);
inline constexpr OperandWord k65408 = Read(kClassBounds, kX), k65280 = Read(kClassBounds, kY),
                             k2048 = Read(kClassBounds, kZ);

// The words as the board's programs carry them.
static_assert(kOneUpper == 0x2000F9C3 && kTwo == 0x2000F9C4 && kFive == 0x20FFF9C4 && kThird == 0x2000F9C6);
static_assert(kInfinity == 0x2000F9CC && kNan == 0x20AAF9CC && kMinusZero == 0x20FFF9CC);
static_assert(kPi == 0x2000F9DC && kTwoPi == 0x2055F9DC && kInvTwoPi == 0x20AAF9DC && kCircleHalf == 0x20FFF9DC);
static_assert(kExponentMax == 0x2000F9E6 && kExponentMin == 0x2055F9E6 && k1040 == 0x2000F9E7);
static_assert(kInv2048 == 0x2000F9EA && kInv4096 == 0x2055F9EA);
static_assert(kPatternStep == 0x2000F9EC && kLevelLow == 0x20AAF9EC && kLevelHigh == 0x20FFF9EC);
static_assert(kSmallestNormal == 0x2000F9F0 && k0734375 == 0x2055F9F0 && kLargest == 0x20AAF9F0 &&
              kMinusOne == 0x20FFF9F0);
static_assert(kUnorm16Scale == 0x20AAF9F2 && kSnorm16Scale == 0x20FFF9F2 && kUnorm8Scale == 0x2055F9F4);
static_assert(kInv8192 == 0x2055F9F6 && kEight == 0x20AAF9F6);
static_assert(k256 == 0x2000F9F8 && kInv256 == 0x2055F9F8 && k65536 == 0x20AAF9F8 && kInv65536 == 0x20FFF9F8);
static_assert(k32 == 0x2055F9FA && kInv32 == 0x20AAF9FA && k32768 == 0x20FFF9FA);
static_assert(k131071 == 0x2000F9FC && k65535 == 0x2055F9FC && kTwo32 == 0x20AAF9FC);
static_assert(k128 == 0x2000F9FE && k127 == 0x20AAF9FE && k255 == 0x20FFF9FE && k32767 == 0x2000FA00);
static_assert(k1024 == 0x2000FA02 && k1023 == 0x2055FA02 && kInv1024 == 0x20AAFA02 && kMinus32768 == 0x20FFFA02);
static_assert(kWordZero == 0x2000FA04 && kWordTwo32 == 0x2055FA04 && kIntMin == 0x20AAFA04 && kIntMax == 0x20FFFA04);
static_assert(k65408 == 0x2000FA06 && k65280 == 0x2055FA06 && k2048 == 0x20AAFA06);

}  // namespace builtin
