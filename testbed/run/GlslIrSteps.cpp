// r7v-run step of the GLSL back end's IR: a program built by hand (a loop
// holding a selection and a break), printed as a listing, written as token
// records and run by the program executor with its trace.
#include <cstdio>

#include "Common/ICD/GLSLCompiler/Include/PoolAlloc.h"
#include "Common/ICD/GLSLCompiler/OGLCompilersDLL/InitializeDll.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrSimulator.h"
#include "core/runtime/GlobalAllocator.h"
#include "testbed/glsl/GlslIrBuilder.h"
#include "testbed/run/RunSteps.h"

namespace tb {
namespace {

// Kept apart from the numbers 1 to 4 that the program's registers use.
constexpr MUINT32 kGroupPredicate = 900;

// r1 = 0; r2 = 1; loop while r2.x { r1 = r1 + 1; r3 = r1 >= 3; if (r3.x) break; o4 = r1 * 2 }
bool BuildProgram(GlslIrBuilder& b) {
    const IrOperand one = b.floatConstant({1.0f});
    const IrOperand two = b.floatConstant({2.0f});
    const IrOperand three = b.floatConstant({3.0f});
    const IrOperand zero = b.floatConstant({0.0f});
    b.emit(IrOpMov, IrTemp(1, IrMaskX), {zero}, 1);
    b.emit(IrOpMov, IrTemp(2, IrMaskX), {one}, 2);
    // r2 stays 1, so only the break ends the loop.
    b.beginLoop(IrScalar(IrRegTemp, 2))->setSourceLoc(3, 0);
    b.emit(IrOpAdd, IrTemp(1, IrMaskX), {IrScalar(IrRegTemp, 1), one}, 4);
    IrInstruction* pCompare = b.emit(IrOpSetCompare, IrTemp(3, IrMaskX), {IrScalar(IrRegTemp, 1), three}, 5);
    // Checked because the comparison kind is set through the pointer next.
    if (pCompare == nullptr) return false;
    pCompare->compare = IrCmpGe;
    b.beginIf(IrScalar(IrRegTemp, 3))->setSourceLoc(6, 0);
    b.emit(IrOpBreak, IrOperand{}, {}, 7);
    b.end();
    // Skipped in the round that breaks: r1 = 1 writes 2, r1 = 2 writes 4, and at r1 = 3 the loop
    // ends, so o4 finishes as 4.
    b.emit(IrOpMul, IrReg(IrRegOutput, 4, IrMaskX), {IrScalar(IrRegTemp, 1), two}, 8);
    b.end();
    return true;
}

bool Run(TInfoSink& sink) {
    GlslIrBuilder b;
    if (!b.ok() || !BuildProgram(b)) return false;

    std::printf("   listing:\n");
    IrWalkContext print(&sink);
    print.mode = IrWalkPrint;
    print.printIndent = 1;
    if (!b.root->visit(print)) return false;
    std::printf("%s", sink.debug.c_str());
    // The same sink collects the trace later, so the listing is cleared or it would be printed
    // twice.
    sink.debug.erase();

    IrWordVector tokens;
    if (!b.root->writeTokens(tokens)) return false;
    std::printf("   records (%u words):\n", tokens.size());
    for (MUINT32 r = 0; r * IrTokenRecord::kWords < tokens.size(); ++r) {
        const MUINT32* w = tokens.data() + r * IrTokenRecord::kWords;
        std::printf("      %2u: opcode 0x%08x flags 0x%x predicate %u dest %u src0 %u src1 %u at [%d:%d]\n", r,
                    w[IrTokenRecord::kOpcodeWord], w[IrTokenRecord::kFlagsWord], w[IrTokenRecord::kPredicate + 2],
                    w[IrTokenRecord::kDestination + 2], w[IrTokenRecord::Source(0) + 2],
                    w[IrTokenRecord::Source(1) + 2], static_cast<int>(w[IrTokenRecord::kStringIndex]),
                    static_cast<int>(w[IrTokenRecord::kLine]));
    }

    std::printf("   execution:\n");
    IrWalkContext run(&sink);
    run.mode = IrWalkExecute;
    run.program = b.program;
    run.groupPredicateNumber = kGroupPredicate;
    run.valueMode = kIrValueModeFloat;
    // The switch is shared by all executors, so it is on for this visit only and goes off even if
    // the run fails.
    IrSimulator::executorTrace = 1;
    const bool bRan = b.root->visit(run);
    IrSimulator::executorTrace = 0;
    // Printed before bRan is tested, so a failed run still shows its trace.
    std::printf("%s", sink.debug.c_str());
    sink.debug.erase();
    // Looks up number 4, the output register; null means no value was recorded for it.
    IrSimValue** ppOutput = run.executionValues.find(4);
    if (!bRan || ppOutput == nullptr) return false;
    std::printf("   output o4: ");
    (*ppOutput)->dump(sink, true);
    std::printf("%s\n", sink.debug.c_str());
    return true;
}

}  // namespace

bool RunGlslIr() {
    // Returns before anything is acquired or pushed, so there is nothing to undo.
    if (!InitProcess() || !InitThread()) return false;
    GlobalAllocator::Acquire();
    TMemoryPool* pPool = GetThreadMemoryPool();
    pPool->push();
    bool bOk;
    {
        // The inner block destroys the sink before the pop, so that nothing it holds from the pool
        // outlives that memory.
        TInfoSink sink;
        bOk = Run(sink);
    }
    pPool->pop();
    GlobalAllocator::Release();
    return bOk;
}

}  // namespace tb
