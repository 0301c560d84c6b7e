// The IR simulator: runs instructions on the CPU with single-precision and
// 32-bit integer arithmetic. Two configurations share every opcode handler:
// the folding evaluator (walk mode Evaluate: single instructions on constants,
// fresh registers zero, constant indexing only) and the program executor
// (mode Execute: whole programs, fresh registers filled with a test pattern,
// address-register indexing, the conditional stack, predication and calls).
//
// Every operation answers true for success and false for failure; an
// executor run that meets something it cannot simulate (an opcode without a
// handler, too deep a conditional stack, an exhausted step budget) ends with
// the context's notSimulable flag set.
#pragma once

#include <atomic>

#include "core/runtime/MTypes.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrInstruction.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrWalkContext.h"

// How a trace line shows a value.
enum class IrSimFormat : MUINT8 { Float, Signed, Unsigned, Hex, Condition };

struct IrSimStoreResult {
    IrSimValue** entry = nullptr;
    bool inserted = false;
};

namespace IrSimulator {

// The process-wide trace switches, one per configuration.
extern std::atomic<MUINT32> evaluatorTrace;
extern std::atomic<MUINT32> executorTrace;

// A new value for the operand with one reference in rpOut; null when the
// global allocator or the pool fails.
IrSimValue* newValue(IrSimValue*& rpOut, const IrOperand& operand);
IrSimValue* newExecutorValue(IrSimValue*& rpOut, const IrOperand& operand);
// Enters key -> value when the key is absent (the map takes a reference);
// a present key changes nothing (inserted false). False when the entry
// cannot be allocated.
bool storeValue(IrSimValueMap& map, MUINT32 uiKey, IrSimValue* pValue, IrSimStoreResult* pResult);

// Reads a source operand's four components (swizzled where its write mask
// enables them) in the context's configuration.
bool fetchSource(IrWalkContext& ctx, const IrOperand& operand, MUINT32* puiOut);
// Writes the components its write mask enables.
bool storeResult(IrWalkContext& ctx, const IrOperand& operand, const MUINT32* puiIn);

bool tracing(const IrWalkContext& ctx);
void traceHeader(IrWalkContext& ctx, IrSourceLoc loc, const char* pszWord);
void traceSource(IrWalkContext& ctx, const IrOperand& operand, const MUINT32* puiWords, IrSimFormat eFormat);
void traceDestination(IrWalkContext& ctx, const IrOperand& operand, const MUINT32* puiWords, IrSimFormat eFormat);

// Result modifiers, applied after the handler stored its result.
bool applyScale(IrWalkContext& ctx, const IrOperand& dest, MUINT32 uiScale, IrSourceLoc loc);
bool applySaturate(IrWalkContext& ctx, const IrOperand& dest, MUINT32 uiSaturate, IrSourceLoc loc);

// The conditional stack in the gp register's x component: bit 0 is the
// current condition, bit k the one saved k levels out.
MUINT32 readCondition(IrWalkContext& ctx, const IrOperand& operand, MUINT32 uiComponent);
bool pushConditionCopy(IrWalkContext& ctx, const IrOperand& gp, IrSourceLoc loc);
bool pushCondition(IrWalkContext& ctx, const IrOperand& gp, const IrOperand& condition, MUINT32 uiInvert,
                   IrSourceLoc loc);
bool popCondition(IrWalkContext& ctx, const IrOperand& gp, IrSourceLoc loc);
bool maskCondition(IrWalkContext& ctx, const IrOperand& gp, MUINT32 uiLevels, IrSourceLoc loc);

// Runs the opcode's handler with the given destination (scale and saturation
// not included); false for an opcode without a handler (*pbHandled false).
bool runHandler(IrWalkContext& ctx, const IrInstruction& insn, const IrOperand& dest, bool* pbHandled);

bool evaluateInstruction(IrInstruction& insn, IrWalkContext& ctx);
bool executeInstruction(IrInstruction& insn, IrWalkContext& ctx);

}  // namespace IrSimulator
