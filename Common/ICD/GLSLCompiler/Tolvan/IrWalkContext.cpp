/*
 * Keeps the state of one statement walk, from enclosing groups to label numbers, and fails an
 * executor run once its steps are used up.
 */
#include "Common/ICD/GLSLCompiler/Tolvan/IrWalkContext.h"

#include "Common/ICD/GLSLCompiler/Tolvan/IrStatement.h"

IrWalkContext::IrWalkContext(TInfoSink* pSink) : infoSink(pSink) {}

IrWalkContext::~IrWalkContext() {
    IrClearValueMap(executionValues);
    statementStack.clear();
    labelStack.clear();
    IrClearValueMap(evaluationValues);
}

MINT32 IrWalkContext::findEnclosingKind(MUINT32 uiKind) const {
    for (MUINT32 p = 0; p < statementStack.size(); ++p) {
        if (enclosing(p)->getKind() == uiKind) return static_cast<MINT32>(p);
    }
    return -1;
}

bool IrWalkContext::pushLabel() {
    // Popping leaves the counter alone, so later labels don't repeat earlier ones; the first is 1,
    // as topLabel answers 0 for an empty stack.
    ++labelCounter;
    return labelStack.pushBack(labelCounter);
}

bool IrWalkContext::stopNotSimulable(MINT32 iStringIndex, MINT32 iLine, const char* pszReason) {
    notSimulable = true;
    if (infoSink != nullptr) {
        infoSink->debug.writeFormatted("[%02i:%04i] NOT SIMULABLE: %s\n", iStringIndex, iLine, pszReason);
    }
    return false;
}

bool IrWalkContext::takeStep(MINT32 iStringIndex, MINT32 iLine) {
    // With a budget of 2, the third call fails and stepsTaken stays 2.
    if (stepsTaken >= stepBudget) return stopNotSimulable(iStringIndex, iLine, "step budget exhausted");
    ++stepsTaken;
    return true;
}
