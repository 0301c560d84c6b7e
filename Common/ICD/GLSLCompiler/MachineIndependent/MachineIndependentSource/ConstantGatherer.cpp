// Collects the constant leaves of a constructor's argument tree into the
// cells of the constructed type, converting the cells of constant variables
// and replicating a single scalar argument as the constructor requires.
#include <stdio.h>
#include "Common/ICD/GLSLCompiler/Include/intermediate.h"
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/Intermediate.h"
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/SymbolTable.h"

namespace {

bool IsScalarBasic(MUINT32 uiBasic) { return uiBasic == BasicFloat || uiBasic == BasicInt || uiBasic == BasicBool; }

struct TConstantGatherer : TTreeTraverser {
    // Index of the next cell to fill, shared by the handlers: each argument carries on where the
    // one before it stopped, so the order of traversal decides the layout of the result.
    MINT32 nextIndex = 0;
    // The caller's array; the gatherer writes into it but neither allocates nor frees it.
    TConstantCell* values = nullptr;
    TType targetType{BasicVoid};
    MUINT32 constructorOp = EOpNull;
    MBOOL singleArgument = 0;
    TInfoStream* messageSink = nullptr;
    TSymbolTable* symbols = nullptr;
    // Once set, no handler clears it, so a single bad argument fails the whole gathering even if
    // later ones are fine.
    MBOOL failed = 0;
    // Cells the constructor being visited must produce from its one constant. It comes from that
    // constructor's own type, not from targetType, so an inner vec2 fills two cells even inside a
    // vec4.
    MINT32 singleSize = 0;
    MBOOL singleIsMatrix = 0;
    MINT32 singleMatrixSize = 0;
};

// The downcast holds because these handlers are installed on a TConstantGatherer, in
// gatherConstants; putting one on another traverser would make the cast invalid.
TConstantGatherer& GathererOf(TTreeTraverser* it) { return *static_cast<TConstantGatherer*>(it); }

// Components of one value of a type, counting a structure's fields.
MINT32 ComponentsOf(const TType& type) {
    return type.getBasic() == BasicStruct ? type.getStructComponentCount() : type.getComponentCount();
}

// Cells of the target type; a cell is written only below this.
MINT32 TargetSize(const TType& type) {
    if (type.getBasic() == BasicStruct) return type.getStructComponentCount();
    // For a matrix the vector size is the length of one side, so a mat3 gives 3 * 3 = 9 cells.
    const MINT32 n = type.getVectorSize();
    return type.isMatrixType() ? n * n : n;
}

// One message line: prefix, the node's location, ": ", the text, newline.
// The text is built from pieces, so no name is ever cut.
void Message(TConstantGatherer& g, MUINT32 uiSeverity, TTreeNode* pNode, const char* pszBefore,
             const TString* pArgument = nullptr, const char* pszAfter = "") {
    TInfoStream& out = *g.messageSink;
    out.prefix(uiSeverity);
    out.location(pNode->getLocation());
    out.write(pszBefore);
    if (pArgument != nullptr) out.writeString(*pArgument);
    out.write(pszAfter);
    out.write("\n");
}

void AssigningNonConstant(TConstantGatherer& g, TTreeNode* pNode, bool bQuoted) {
    // Kept in a local because Message takes the text by pointer and needs it alive until the line
    // is written.
    const TString target = g.targetType.describe();
    if (bQuoted) {
        Message(g, SeverityError, pNode, "'constructor' : assigning non-constant to '", &target, "'");
    } else {
        Message(g, SeverityError, pNode, "'constructor' : assigning non-constant to ", &target);
    }
    g.failed = 1;
}

void GatherFromSymbol(TTreeSymbolNode* pNode, TTreeTraverser* it) {
    TConstantGatherer& g = GathererOf(it);
    const MINT32 S = TargetSize(g.targetType);
    if (g.nextIndex >= S) return;
    if (pNode->getStorage() != QualConst) {
        AssigningNonConstant(g, pNode, false);
        return;
    }
    // The node supplies only the name here; the cells come from the variable in the symbol table.
    // A name that is not found, a symbol that is no variable and a variable without values all end
    // in the same message.
    TSymbol* pSymbol = g.symbols->find(pNode->getSymbolName());
    TVariable* pVariable = pSymbol != nullptr ? pSymbol->asVariable() : nullptr;
    const TConstantCell* pCells = pVariable != nullptr ? pVariable->peekConstantValues() : nullptr;
    if (pCells == nullptr) {
        Message(g, SeverityError, pNode, "'constructor' : constant '", &pNode->getSymbolName(),
                "' has not been initialized correctly");
        g.failed = 1;
        return;
    }
    const TType& from = pVariable->getType();
    const MUINT32 uiFrom = from.getBasic();
    const MUINT32 uiTo = g.targetType.getBasic();
    const MINT32 n = ComponentsOf(from);
    // Bounded by both the source and the target: a vec3 constant arriving at nextIndex 2 of a vec4
    // fills cells 2 and 3, and its third component is dropped.
    for (MINT32 i = 0; i < n && g.nextIndex < S; ++i, ++g.nextIndex) {
        const TConstantCell& src = pCells[i];
        TConstantCell& dst = g.values[g.nextIndex];
        // A structure's cells can differ in kind from field to field, so there is no single kind
        // to convert to and they are copied as they are.
        if (uiFrom == uiTo || uiTo == BasicStruct) {
            dst = src;
        } else if (IsScalarBasic(uiFrom) && IsScalarBasic(uiTo)) {
            dst = ConvertConstantCell(src, uiFrom, uiTo);  // the rule of every constant conversion
        } else {
            Message(g, SeverityInternalError, pNode, "Incorrect type, cannot parse symbol");
            g.failed = 1;
        }
    }
}

void GatherFromConstant(TTreeConstantNode* pNode, TTreeTraverser* it) {
    TConstantGatherer& g = GathererOf(it);
    const MINT32 S = TargetSize(g.targetType);
    if (g.nextIndex >= S) return;
    const MINT32 n = ComponentsOf(pNode->getNodeType());
    const TConstantCell* src = pNode->getValues();
    if (src == nullptr || n <= 0) return;

    if (!g.singleArgument) {
        // One of several arguments: its cells are appended in order, up to the end of the target.
        for (MINT32 j = 0; j < n && g.nextIndex < S; ++j) g.values[g.nextIndex++] = src[j];
        return;
    }

    const MINT32 s = g.nextIndex;
    // Summed in 64 bits so that the addition cannot overflow before the result is limited to S.
    const MINT64 llEnd = static_cast<MINT64>(s) + g.singleSize;
    const MINT32 iEnd = llEnd < S ? static_cast<MINT32>(llEnd) : S;
    MINT32 j = 0;
    for (MINT32 k = 0; s + k < iEnd; ++k) {
        TConstantCell& dst = g.values[s + k];
        if (g.singleIsMatrix && n == 1) {
            // A scalar fills the diagonal of a matrix, zero elsewhere.
            if (k % (g.singleMatrixSize + 1) == 0) {
                dst = src[0];
            } else {
                dst.setWord(0);
            }
        } else {
            // A scalar is replicated; a vector or structure is taken component
            // by component, and never read past its own cells.
            if (j >= n) break;
            dst = src[j];
            if (n > 1) ++j;
        }
        // Moved on only after a cell is written, so leaving the loop early keeps nextIndex just
        // past the last filled cell.
        g.nextIndex = s + k + 1;
    }
}

// Visits the children itself instead of leaving that to the traverser, because the single-argument
// state must be set before the constant child is reached and cleared right after it.
MBOOL GatherFromAggregate(MBOOL, TIntermAggregate* pNode, TTreeTraverser* it) {
    TConstantGatherer& g = GathererOf(it);
    const MUINT32 uiOp = pNode->getOperator();
    if (!IsConstructorCode(uiOp) && uiOp != OpComma) {
        AssigningNonConstant(g, pNode, true);
        return 0;
    }
    TNodeSequence& children = pNode->getChildren();
    if (children.empty()) {
        g.failed = 1;
        return 0;
    }
    bool bSetSingle = false;
    // Only a lone constant child turns replication on. In vec4(vec2(0.5), 1.0, 2.0) the inner vec2
    // fills cells 0 and 1 from one scalar, then 1.0 and 2.0 take one cell each.
    if (children.size() == 1 && children[0]->asConstant() != nullptr) {
        g.singleArgument = 1;
        g.constructorOp = uiOp;
        const TType& type = pNode->getNodeType();
        g.singleSize = ComponentsOf(type);
        if (type.isMatrixType()) {
            g.singleIsMatrix = 1;
            g.singleMatrixSize = type.getVectorSize();
        }
        bSetSingle = true;
    }
    for (size_t i = 0; i < children.size(); ++i) {
        // Each operand of a comma expression starts again at cell 0, so a later operand overwrites
        // what an earlier one wrote.
        if (uiOp == OpComma) g.nextIndex = 0;
        children[i]->traverse(it);
    }
    if (bSetSingle) {
        // Without this reset, constants that follow in an enclosing constructor would be
        // replicated too.
        g.singleArgument = 0;
        g.constructorOp = EOpNull;
        g.singleSize = 0;
        g.singleIsMatrix = 0;
        g.singleMatrixSize = 0;
    }
    return 0;
}

MBOOL GatherFromBinary(MBOOL, TTreeBinaryNode* pNode, TTreeTraverser* it) {
    TConstantGatherer& g = GathererOf(it);
    // A non-constant operand is an error in the shader, while a constant one is reported as an
    // internal error, since binary nodes are not evaluated here.
    if (pNode->getStorage() != QualConst) {
        AssigningNonConstant(g, pNode, false);
    } else {
        Message(g, SeverityInternalError, pNode, "Binary Node found in constant constructor");
        g.failed = 1;
    }
    return 0;
}

MBOOL GatherFromUnary(MBOOL, TTreeUnaryNode* pNode, TTreeTraverser* it) {
    AssigningNonConstant(GathererOf(it), pNode, true);
    return 0;
}

MBOOL GatherFromSelection(MBOOL, TTreeSelectionNode* pNode, TTreeTraverser* it) {
    TConstantGatherer& g = GathererOf(it);
    Message(g, SeverityInternalError, pNode, "Selection Node found in constant constructor");
    g.failed = 1;
    return 0;
}

MBOOL GatherFromLoop(MBOOL, TTreeLoopNode* pNode, TTreeTraverser* it) {
    TConstantGatherer& g = GathererOf(it);
    Message(g, SeverityInternalError, pNode, "Loop Node found in constant constructor");
    g.failed = 1;
    return 0;
}

MBOOL GatherFromBranch(MBOOL, TTreeBranchNode* pNode, TTreeTraverser* it) {
    TConstantGatherer& g = GathererOf(it);
    Message(g, SeverityInternalError, pNode, "Branch Node found in constant constructor");
    g.failed = 1;
    return 0;
}

}  // namespace

// Returns the failure flag, so a true result means the cells must not be used; some may already
// have been written by then. pValues needs room for every cell of target, and cells that no
// argument reaches keep their old contents. A null root counts as no failure and writes nothing.
MBOOL TTreeBuilder::gatherConstants(MUINT32, TTreeNode* pRoot, TConstantCell* pValues, MUINT32 uiOp,
                                    TSymbolTable& symbols, const TType& target, MBOOL bSingleArgument) {
    if (pRoot == nullptr) return MFALSE;
    TConstantGatherer g;
    g.onSymbol = GatherFromSymbol;
    g.onConstant = GatherFromConstant;
    g.onBinary = GatherFromBinary;
    g.onUnary = GatherFromUnary;
    g.onSelection = GatherFromSelection;
    g.onAggregate = GatherFromAggregate;
    g.onLoop = GatherFromLoop;
    g.onBranch = GatherFromBranch;
    g.values = pValues;
    g.constructorOp = uiOp;
    g.targetType = target;
    g.singleArgument = bSingleArgument;
    g.messageSink = &sink();
    g.symbols = &symbols;
    pRoot->traverse(&g);
    return g.failed;
}
