// The context of one walk over the statement tree: what the walk does (its
// mode) and the state the statements' hooks share during it: the groups
// being walked, the group nodes built so far, the register values computed
// so far and the group-label bookkeeping.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"
#include "Common/ICD/GLSLCompiler/Include/InfoSink.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrPool.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrSimValue.h"

class IrGroup;
class IrGroupNode;
class IrLoopGroup;
class TreeToIrTranslator;

enum IrWalkMode : MUINT32 {
    IrWalkNone = 0,
    IrWalkPrint = 1,            // each statement prints itself
    IrWalkBuildGroupNodes = 2,  // each statement appends its group nodes
    IrWalkExecute = 3,          // the program executor runs the statements
    IrWalkEvaluate = 4,         // the folding evaluator evaluates single instructions
    IrWalkInlineCalls = 5,      // calls of functions taking samplers are expanded
};

// The value mode under which integer and boolean values are held as floats.
constexpr MUINT32 kIrValueModeFloat = 0x100;

// One entry of a loop in an executor run: how often its body ran.
struct IrLoopRun {
    const IrLoopGroup* loop;
    MUINT32 iterations;
};

// Steps (instructions and loop iterations) an executor run may take before it
// ends as not simulable.
constexpr MUINT32 kIrDefaultStepBudget = 1u << 22;

class IrWalkContext : public MObject {
public:
    explicit IrWalkContext(TInfoSink* pSink);
    // Releases every value of both maps.
    virtual ~IrWalkContext();
    IrWalkContext(const IrWalkContext&) = delete;
    IrWalkContext& operator=(const IrWalkContext&) = delete;

    // The statement stack: the groups being walked, innermost last.
    bool pushStatement(IrGroup* pGroup) { return statementStack.pushBack(pGroup); }
    void popStatement() {
        if (!statementStack.empty()) statementStack.popBack();
    }
    MUINT32 statementDepth() const { return statementStack.size(); }
    // The group at position p counted from the innermost (0), or null.
    IrGroup* enclosing(MUINT32 p) const {
        return p < statementStack.size() ? statementStack[statementStack.size() - 1 - p] : nullptr;
    }
    // Position (0 = innermost) of the nearest group of that statement kind; -1 when none.
    MINT32 findEnclosingKind(MUINT32 uiKind) const;

    // The group-label stack: a new label (counter + 1) pushed; false when
    // the entry cannot be allocated (the counter keeps its new value).
    bool pushLabel();
    MUINT32 topLabel() const { return labelStack.empty() ? 0 : labelStack.back(); }
    void popLabel() {
        if (!labelStack.empty()) labelStack.popBack();
    }
    MUINT32 labelDepth() const { return labelStack.size(); }

    // The value map of this walk's simulator configuration.
    IrSimValueMap& valueMap() { return mode == IrWalkExecute ? executionValues : evaluationValues; }

    // Ends an executor run that cannot be simulated: the reason as a debug
    // line, and the walk fails with notSimulable set.
    bool stopNotSimulable(MINT32 iStringIndex, MINT32 iLine, const char* pszReason);
    // Counts one step of an executor run; false (not simulable) past the budget.
    bool takeStep(MINT32 iStringIndex, MINT32 iLine);

    TreeToIrTranslator* program = nullptr;
    MUINT32 mode = IrWalkNone;
    MINT32 printIndent = 0;
    IrPoolVector<IrGroup*> statementStack;
    TInfoSink* infoSink;
    IrGroupNode* nodeHead = nullptr;
    IrGroupNode* nodeTail = nullptr;
    MUINT64 nodeCount = 0;  // nodes the build walk appended
    IrSimValueMap executionValues;
    MUINT32 groupPredicateNumber = 0;  // register of the gp operand
    IrPoolVector<MUINT32> labelStack;
    MUINT32 labelCounter = 0;
    IrSimValueMap evaluationValues;
    MUINT32 valueMode = 0;

    // Executor limits: steps, and nesting of the conditional stack.
    MUINT32 stepBudget = kIrDefaultStepBudget;
    MUINT32 stepsTaken = 0;
    MUINT32 conditionDepth = 0;
    bool notSimulable = false;
    bool killed = false;  // a break_kill ran under a true condition
    // Executor runs: the iterations of each loop entered, in the order the
    // loops were left, and the counters of the loops still running.
    IrPoolVector<IrLoopRun> loopRuns;
    IrPoolVector<MUINT32> loopIterations;
    // Executor runs: where texture lookups get their texels. Unset, a
    // lookup's destination receives its coordinates (the compiler's own
    // comparisons need no texture). Called with the data word, the
    // lookup's opcode, the value of its sampler operand (component x: the
    // texture unit a sampler uniform names, also through a parameter) and
    // the coordinates as the lookup reads them; it fills the texel's four
    // components, or answers false when it has none (the run then stops
    // as not simulable).
    typedef bool (*TextureLookup)(void* pData, MUINT32 uiOpcode, MUINT32 uiUnit, const MUINT32* puiCoords,
                                  MUINT32* puiTexel);
    TextureLookup textureLookup = nullptr;
    void* textureData = nullptr;
    // Executor runs: where dsx and dsy get their results. Unset, they stop
    // the run as not simulable (one fragment has no neighbours). Called with
    // the data word, the opcode, how many derivatives this run took before
    // this one and the source as read; it fills the four components of the
    // result, or answers false when it has none.
    typedef bool (*Derivative)(void* pData, MUINT32 uiOpcode, MUINT32 uiIndex, const MUINT32* puiSource,
                               MUINT32* puiResult);
    Derivative derivative = nullptr;
    void* derivativeData = nullptr;
    MUINT32 derivativesTaken = 0;
};
