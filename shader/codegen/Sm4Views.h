// Value types of shader-model-4.0 instructions and the register-touch test
// of the conversion planning.
#pragma once

#include "shader/codegen/CodeGenContext.h"

// The float and integer types of an instruction's sources (uiForSources
// nonzero) or result; the result's float components as a write mask in bits
// 16-19 for the resource loads and samples, 0xF0000 for another float
// result, else 0.
MUINT32 Sm4ValueTypes(const CodeGenContext& ctx, const Sm4Instruction& instr, MUINT32* puiFloat, MUINT32* puiInteger,
                      MUINT32 uiForSources, const Sm4StageRecord* pStage, const Sm4BindingInfo* pBinding);

// Whether the later instruction J reads register R in the asked view
// (*puiRead set, result 0) or fully overwrites it (result 1).
MUINT32 Sm4InstructionTouchesRegister(const CodeGenContext& ctx, const Sm4Operand& R, const Sm4Instruction& J,
                                      MUINT32 uiView, MUINT32* puiRead);

// The swizzle field (bits 16-23) of a parsed operand: the identity, or x
// alone for a one-component operand, without swizzle selection; its
// selection otherwise (one selected component broadcast).
OperandWord Sm4OperandSwizzle(const Sm4Operand& o);

// 1 when the LOOP at index i has a CONTINUE or CONTINUEC of its own (not of
// a nested loop).
MUINT32 Sm4LoopHasDirectContinue(const Sm4Program& program, MUINT32 i);
// 1 when the first RET or RETC from index i on is followed by an
// instruction that is not a LABEL.
MUINT32 Sm4CodeFollowsReturn(const Sm4Program& program, MUINT32 i);
