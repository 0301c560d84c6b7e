// The parsed shader-model-4.0 records the translator reads: the parser's own
// program, instruction, operand and binding-information records, under the
// names the translator uses.
#pragma once

#include "shader/sw/Sm4BindingInfo.h"
#include "shader/sw/Sm4Program.h"

namespace sm4least {
using Program = ::Sm4Program;
using Instruction = ::Sm4Instruction;
using Operand = ::Sm4Operand;
using BindingInfo = ::Sm4BindingInfo;
}  // namespace sm4least

// The records the translator reads.
using Sm4SourceProgram = sm4least::Program;
using Sm4SourceInstruction = sm4least::Instruction;
using Sm4SourceOperand = sm4least::Operand;
using Sm4SourceBinding = sm4least::BindingInfo;
