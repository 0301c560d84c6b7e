// The printer of IR and final code in shader-assembly form, for the back
// end's debug dumps and the simulator's trace. Everything goes to the debug
// stream of an info sink, one formatted write per piece of text.
#pragma once

#include "core/runtime/MTypes.h"
#include "Common/ICD/GLSLCompiler/Include/InfoSink.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrOperand.h"

class IrInstruction;

// Option bits of the operand formats.
enum : MUINT32 {
    IrPrintShape = 1,                                  // the shape name and a blank first
    IrPrintNumbers = 2,                                // register number and index as "%i_%i"
    IrPrintImmediate = 4,                              // an immediate's value in braces (source form)
    IrPrintListing = IrPrintShape | IrPrintImmediate,  // instructions, groups, trace
    IrPrintNodeDump = IrPrintShape | IrPrintNumbers,   // group-node dumps
};

namespace FinalCodePrinter {

const char* resultModifierName(MUINT32 uiModifier);
const char* resultShiftName(MUINT32 uiShift);
const char* sourceModifierName(MUINT32 uiModifier);
const char* compareName(MUINT32 uiCompare);
const char* registerKindName(MUINT32 uiKind, MUINT32 uiIndex);
const char* shapeName(MUINT32 uiShape, MUINT32 uiElementShape);
const char* indexRegisterName(MUINT32 uiRelativeMode);
// The write-mask suffix: "" for 0, else a point and the letters of the set bits.
const char* writeMaskName(MUINT32 uiMask);
// "_" when bit c of the mask is clear, else the letter swizzle selector c names.
char swizzleChar(MUINT32 uiSwizzle, MUINT32 uiMask, MUINT32 c);

void formatDestOperand(const IrOperand& operand, TInfoSink& sink, MUINT32 uiOptions);
void formatOperand(const IrOperand& operand, TInfoSink& sink, MUINT32 uiModifier, MUINT32 uiOptions);

// One instruction line: indentation, predicate, mnemonic and operands,
// location comment.
void printInstruction(const IrInstruction& insn, TInfoSink& sink, MINT32 iIndent);
// Four blanks per level.
void printIndent(TInfoSink& sink, MINT32 iIndent);

}  // namespace FinalCodePrinter
