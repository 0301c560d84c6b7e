// The object-code token stream of the GLSL back end as the code generator
// reads it: record tags and lengths, the fields of the 14-word operand and
// of the 93-word instruction record, and the entry points of the reader.
#pragma once

#include "shader/codegen/CodeGenContext.h"

namespace TokenStream {

// Tags in the low 16 bits of a token's first word.
inline constexpr MUINT32 kSamplerDecl = 29;
inline constexpr MUINT32 kInputDecl = 0x8008;
inline constexpr MUINT32 kOutputDecl = 0x8009;
inline constexpr MUINT32 kConstantDecl = 0x800A;
inline constexpr MUINT32 kConstant = 47;
inline constexpr MUINT32 kRefused = 0xFFFE;
inline constexpr MUINT32 kEnd = 0xFFFF;

inline constexpr MUINT32 kDeclWords = 6;
inline constexpr MUINT32 kConstantWords = 7;
inline constexpr MUINT32 kInstrWords = 93;

// Instruction record word positions.
inline constexpr MUINT32 kPredicate = 2;
inline constexpr MUINT32 kPredicateModifier = 16;
inline constexpr MUINT32 kDest = 17;
inline constexpr MUINT32 kSource0 = 31;
inline constexpr MUINT32 kSourceModifiers = 87;
inline constexpr MUINT32 kOperandWords = 14;
constexpr MUINT32 Source(MUINT32 i) { return kSource0 + i * kOperandWords; }
static_assert(kDest + kOperandWords == kSource0 && Source(4) == kSourceModifiers &&
              kSourceModifiers + 6 == kInstrWords);

// Operand word 0 fields.
constexpr MUINT32 Kind(const MUINT32* op) { return op[0] & 31; }
constexpr bool Relative(const MUINT32* op) { return ((op[0] >> 5) & 1) != 0; }
constexpr MUINT32 IndexKind(const MUINT32* op) { return (op[0] >> 6) & 31; }
constexpr MUINT32 IndexComponent(const MUINT32* op) { return (op[0] >> 11) & 3; }
constexpr MUINT32 WriteMask(const MUINT32* op) { return (op[0] >> 13) & 0xF; }
constexpr MUINT32 Swizzle(const MUINT32* op) { return (op[0] >> 17) & 0xFF; }
inline constexpr MUINT32 kId = 2, kSize = 4, kOffset = 5, kRelativeSize = 6, kIndexId = 8, kFirst = 10, kLast = 11;

// Index-register kinds that are not registers: no index, the loop counter.
inline constexpr MUINT32 kNoIndexKind = 7;
inline constexpr MUINT32 kLoopCounterKind = 15;

// The highest register number an operand may name.
inline constexpr MUINT32 kMaxRegister = 0x3FFF;

}  // namespace TokenStream

// The swizzle (bits 16-23) that spreads the written components of a mask
// over the unwritten ones: an unwritten component reads a written
// neighbour, below it where there is one (y and w alone: z reads w).
inline constexpr MUINT32 kMaskReplicateSwizzle[16] = {
    0x000000, 0x000000, 0x550000, 0x540000, 0xAA0000, 0xA00000, 0xA50000, 0xA40000,
    0xFF0000, 0xC00000, 0xF50000, 0xD40000, 0xEA0000, 0xE00000, 0xE50000, 0xE40000,
};
// Written components select themselves in every entry.
constexpr bool CheckMaskReplicateSwizzle() {
    for (MUINT32 m = 0; m < 16; ++m)
        for (MUINT32 c = 0; c < 4; ++c)
            if (((m >> c) & 1) != 0 && ((kMaskReplicateSwizzle[m] >> (16 + 2 * c)) & 3) != c) return false;
    return true;
}
static_assert(CheckMaskReplicateSwizzle());

// Converters of one object-code operand (14 words) into an operand word;
// each first sets *pOut to the empty word and answers 0 when it refuses.
MBOOL ConvertTokenSourceOperand(CodeGenContext& ctx, const MUINT32* pOperand, OperandWord* pOut);
MBOOL ConvertTokenDestOperand(CodeGenContext& ctx, const MUINT32* pOperand, OperandWord* pOut);
MBOOL ConvertTokenPredicateOperand(CodeGenContext& ctx, const MUINT32* pOperand, OperandWord* pOut);
// The index register of an operand (the operand's own words name it).
MBOOL ConvertTokenIndexOperand(CodeGenContext& ctx, const MUINT32* pOperand, OperandWord* pOut);
// One 93-word instruction record into rec; the trailer is not read.
MBOOL ConvertTokenInstruction(CodeGenContext& ctx, const MUINT32* pRecord, const MUINT32* pTrailer, CodeGenInstr& rec);

// Scans forward from word uiStart of the stream, up to the construct's end,
// for a break of the kind that leaves the construct (unless a construct of
// its own kind nested inside stands in between): *puiFlag 1 when one is
// found. 0 when the scan met a refused tag, the end tag or a truncated
// record first.
MBOOL TokenFindConstructBreak(const MUINT32* pWords, MUINT32 uiCount, MUINT32 uiStart, MUINT32 uiKind,
                              MUINT32* puiFlag);

// The settings of the pixel inputs the reader's caller supplies.
struct PixelInputSettings {
    MUINT32 uiUseUsage10Mask;  // use the component mask of usage-10 inputs
    MUINT64 ulInputMask;       // four mask bits per usage index of usage-5 inputs
};

// The settings of a GL program. Colours (usage 10) are read without their
// component masks: with a mask, a colour is read straight from its direct
// input register, 68 + 8p + h, without a set-up. GL interpolates the
// colours as any other varying, so they take the set-up every varying and
// the fixed-function programs' colours take: value plus gradient times the
// pixel offset. A texture
// coordinate (usage 5) component whose mask bit is set takes the seven-word
// set-up sequence instead of the plain interpolation (value plus gradient
// times the pixel offset); its high half reads the unit entry
// 64 + 8p + 2h + 1. GL interpolates every texture coordinate as any other
// varying, so no component takes that sequence.
inline constexpr PixelInputSettings kGlPixelInputSettings{0, 0};

// Whether the LOOP or REP at instruction u of an intermediate-form program
// holds a break at its own level.
class ShaderIrProgram;
MUINT32 IrFindLoopBreak(const ShaderIrProgram& program, MUINT32 u);
