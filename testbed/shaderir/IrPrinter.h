// Prints programs of the shader intermediate form in shader assembly
// notation: one line per instruction, opcode with its modifiers
// (_sat, _x2, texldp), destination with write mask, sources with
// swizzle, modifiers and relative addresses. Registers are named by the
// instruction's kind and level (t at the pixel 1.x/2.x levels, o at the
// vertex 3.0 level, oPos, oD, oT below).
#pragma once

#include <string>

#include "shader/ir/ShaderIr.h"

namespace irprint {

std::string Operand(const ShaderIrInstruction& roInstr, const ShaderIrOperand& roOperand,
                    const ShaderIrOperand* pAddress);
std::string Instruction(const ShaderIrInstruction& roInstr);
// Every instruction, one per line, each line ending in a newline.
std::string Program(const ShaderIrProgram& roProgram);

}  // namespace irprint
