// Writes an intermediate tree as indented text into the debug stream, one
// node per line: the location, two blanks per level, the node's text.
#include <stdio.h>
#include "Common/ICD/GLSLCompiler/Include/intermediate.h"

namespace {

// The callbacks receive only the base traverser, so the sink travels in this derived object. It
// starts null and SinkOf dereferences it untested, so it has to be set before the walk starts.
struct TTreePrintTraverser : TTreeTraverser {
    TInfoSink* sink = nullptr;
};

TInfoSink& SinkOf(TTreeTraverser* it) { return *static_cast<TTreePrintTraverser*>(it)->sink; }

// The label of an operator code on a node class, or null when that class
// does not carry the code.
const char* OperatorLabel(MUINT32 uiOp, MUINT32 uiKind) {
    // The kind mask is checked first, so a valid code sitting on the wrong node class yields null
    // and the caller prints its own fallback text instead of a misleading label.
    return (GetOperatorNodeKinds(uiOp) & uiKind) ? GetOperatorText(uiOp) : nullptr;
}

void WriteTypeSuffix(TInfoStream& out, const TType& type) {
    out.write(" (");
    out.writeString(type.describe());
    out.write(")");
}

// Basic type of each scalar cell of a structure, in layout order.
void CollectCellKinds(const TType& type, TVector<MUINT32>& kinds) {
    // Expands nested structures and arrays recursively, so that entry i describes cell i of the
    // constant. A two-element array of a structure with a vec3 and an int gives float, float,
    // float, int and then the same four again, 8 entries in all.
    const MINT32 iCopies = type.isArrayType() ? type.getArrayLength() : 1;
    for (MINT32 c = 0; c < iCopies; ++c) {
        if (type.getStruct() != nullptr) {
            for (const TStructField& field : *type.getStruct()) CollectCellKinds(*field.type, kinds);
        } else {
            for (MINT32 i = 0; i < type.getComponentCount(); ++i) kinds.push_back(type.getBasic());
        }
    }
}

// Finishes a line whose header the caller has already written. The kind comes in separately from
// the node because the cells of one structure constant can differ in kind.
void WriteConstantCell(TInfoSink& sink, TTreeConstantNode* pNode, MUINT32 uiBasic, const TConstantCell& cell) {
    switch (uiBasic) {
    case BasicBool:
        sink.debug.write(cell.getBool() ? "true" : "false");
        sink.debug.write(" (");
        sink.debug.write("const bool");
        sink.debug.write(")");
        sink.debug.write("\n");
        break;
    case BasicFloat:
        sink.debug.writeFormatted("%f (%s)", static_cast<double>(cell.getFloat()), "const float");
        sink.debug.write("\n");
        break;
    case BasicInt:
        sink.debug.writeFormatted("%d (%s)", cell.getInt(), "const int");
        sink.debug.write("\n");
        break;
    // Reached for kinds that have no constant text, including the BasicVoid that PrintConstantNode
    // passes for a cell without a known kind. The report goes to the info stream, not into the
    // debug dump.
    default: {
        char achLocation[64];
        sink.info.write("INTERNAL ERROR: ");
        sink.info.write(FormatSourceLocation(pNode->getLocation(), achLocation, sizeof achLocation));
        sink.info.write(": ");
        sink.info.write("Unknown constant");
        sink.info.write("\n");
        break;
    }
    }
}

void PrintSymbolNode(TTreeSymbolNode* pNode, TTreeTraverser* it) {
    TInfoSink& sink = SinkOf(it);
    PrintNodeHeader(sink, pNode, it->depth);
    sink.debug.write("'");
    sink.debug.writeString(pNode->getSymbolName());
    sink.debug.write("' (");
    sink.debug.writeString(pNode->getNodeType().describe());
    sink.debug.write(")\n");
}

void PrintConstantNode(TTreeConstantNode* pNode, TTreeTraverser* it) {
    TInfoSink& sink = SinkOf(it);
    const TType& type = pNode->getNodeType();
    const TConstantCell* pCells = pNode->getValues();
    if (type.getBasic() == BasicStruct) {
        // A structure constant prints each cell by the kind of the field it
        // belongs to.
        const MINT32 n = type.getStructComponentCount();
        // Flattened once before the loop, so each cell finds its kind by index instead of walking
        // the fields again.
        TVector<MUINT32> kinds;
        for (const TStructField& field : *type.getStruct()) CollectCellKinds(*field.type, kinds);
        for (MINT32 i = 0; i < n; ++i) {
            PrintNodeHeader(sink, pNode, it->depth);
            // The cell count and the kind list are computed separately, so the index is checked; a
            // cell beyond the list is reported as unknown instead of reading past the end.
            const MUINT32 uiKind = static_cast<size_t>(i) < kinds.size() ? kinds[i] : BasicVoid;
            WriteConstantCell(sink, pNode, uiKind, pCells[i]);
        }
        return;
    }
    const MINT32 n = type.getComponentCount();
    for (MINT32 i = 0; i < n; ++i) {
        PrintNodeHeader(sink, pNode, it->depth);
        WriteConstantCell(sink, pNode, type.getBasic(), pCells[i]);
    }
}

// Returning 1 lets traverse go on to the operands, which then print one level deeper. The unary
// and aggregate printers rely on the same thing.
MBOOL PrintBinaryNode(MBOOL, TTreeBinaryNode* pNode, TTreeTraverser* it) {
    TInfoSink& sink = SinkOf(it);
    PrintNodeHeader(sink, pNode, it->depth);
    const char* pszLabel = OperatorLabel(pNode->getOperator(), KB);
    sink.debug.write(pszLabel != nullptr ? pszLabel : "<unknown op>");
    WriteTypeSuffix(sink.debug, pNode->getNodeType());
    sink.debug.write("\n");
    return 1;
}

MBOOL PrintUnaryNode(MBOOL, TTreeUnaryNode* pNode, TTreeTraverser* it) {
    TInfoSink& sink = SinkOf(it);
    PrintNodeHeader(sink, pNode, it->depth);
    const char* pszLabel = OperatorLabel(pNode->getOperator(), KU);
    if (pszLabel != nullptr) {
        sink.debug.write(pszLabel);
    } else {
        sink.debug.write("ERROR: ");
        sink.debug.write("Bad unary op");
        sink.debug.write("\n");
    }
    WriteTypeSuffix(sink.debug, pNode->getNodeType());
    sink.debug.write("\n");
    return 1;
}

MBOOL PrintAggregateNode(MBOOL, TIntermAggregate* pNode, TTreeTraverser* it) {
    TInfoSink& sink = SinkOf(it);
    const MUINT32 uiOp = pNode->getOperator();
    // Reported before any header is written, so this line carries no location or indentation. The
    // result is still 1, so the children are printed all the same.
    if (uiOp == EOpNull) {
        sink.debug.write("ERROR: ");
        sink.debug.write("node is still EOpNull!");
        sink.debug.write("\n");
        return 1;
    }
    PrintNodeHeader(sink, pNode, it->depth);
    // The cases that return from inside the switch print no type; those that break out of it share
    // the type suffix below.
    switch (uiOp) {
    case OpSequence:
    case OpSwizzlingIndices:
    case OpComma:
        sink.debug.write(GetOperatorText(uiOp));
        sink.debug.write("\n");
        return 1;
    case OpFunctionCall:
    case OpFunctionDefinition:
        sink.debug.write(GetOperatorText(uiOp));
        // The name is written straight after the operator text, so any gap between them has to
        // come from that text.
        sink.debug.writeString(pNode->getFunctionName());
        break;
    case OpFunctionParameters:
        sink.debug.write(GetOperatorText(uiOp));
        sink.debug.write("\n");
        return 1;
    default: {
        const char* pszLabel = OperatorLabel(uiOp, KA);
        if (pszLabel != nullptr) {
            sink.debug.write(pszLabel);
        } else {
            sink.debug.write("ERROR: ");
            sink.debug.write("Bad aggregation op");
            sink.debug.write("\n");
        }
        break;
    }
    }
    WriteTypeSuffix(sink.debug, pNode->getNodeType());
    sink.debug.write("\n");
    return 1;
}

// Walks its children itself, because a heading has to appear before each of them, and returns 0 so
// that traverse does not print them a second time.
MBOOL PrintSelectionNode(MBOOL, TTreeSelectionNode* pNode, TTreeTraverser* it) {
    TInfoSink& sink = SinkOf(it);
    PrintNodeHeader(sink, pNode, it->depth);
    sink.debug.write("Test condition and select");
    WriteTypeSuffix(sink.debug, pNode->getNodeType());
    sink.debug.write("\n");

    // Returning 0 also bypasses the depth change in traverse, so it is made here. Headings and the
    // subtrees under them share this depth: for a selection at depth 1, "Condition" and the root
    // of the condition are both indented by 4 blanks.
    ++it->depth;
    PrintNodeHeader(sink, pNode, it->depth);
    sink.debug.write("Condition\n");
    pNode->getConditionNode()->traverse(it);

    PrintNodeHeader(sink, pNode, it->depth);
    // A missing true case gets a line of its own, while a missing false case prints nothing.
    if (pNode->getTrueNode() != nullptr) {
        sink.debug.write("true case\n");
        pNode->getTrueNode()->traverse(it);
    } else {
        sink.debug.write("true case is null\n");
    }
    if (pNode->getFalseNode() != nullptr) {
        PrintNodeHeader(sink, pNode, it->depth);
        sink.debug.write("false case\n");
        pNode->getFalseNode()->traverse(it);
    }
    --it->depth;
    return 0;
}

// Works like PrintSelectionNode: it prints the headings, walks the parts and returns 0 to keep
// traverse from repeating them. A missing test or body is stated in the dump; a missing terminal
// expression is left out.
MBOOL PrintLoopNode(MBOOL, TTreeLoopNode* pNode, TTreeTraverser* it) {
    TInfoSink& sink = SinkOf(it);
    PrintNodeHeader(sink, pNode, it->depth);
    sink.debug.write("Loop with condition ");
    if (!pNode->testsFirst()) sink.debug.write("not ");
    sink.debug.write("tested first\n");

    ++it->depth;
    PrintNodeHeader(sink, pNode, it->depth);
    if (pNode->getTest() != nullptr) {
        sink.debug.write("Loop Condition\n");
        pNode->getTest()->traverse(it);
    } else {
        sink.debug.write("No loop condition\n");
    }
    PrintNodeHeader(sink, pNode, it->depth);
    if (pNode->getBody() != nullptr) {
        sink.debug.write("Loop Body\n");
        pNode->getBody()->traverse(it);
    } else {
        sink.debug.write("No loop body\n");
    }
    if (pNode->getTerminal() != nullptr) {
        PrintNodeHeader(sink, pNode, it->depth);
        sink.debug.write("Loop Terminal Expression\n");
        pNode->getTerminal()->traverse(it);
    }
    --it->depth;
    return 0;
}

MBOOL PrintBranchNode(MBOOL, TTreeBranchNode* pNode, TTreeTraverser* it) {
    TInfoSink& sink = SinkOf(it);
    PrintNodeHeader(sink, pNode, it->depth);
    const MUINT32 uiOp = pNode->getBranchOp();
    const char* pszLabel = OperatorLabel(uiOp, KR);
    sink.debug.write(pszLabel != nullptr ? pszLabel : "Branch: Unknown Branch");
    if (pNode->getExpression() != nullptr) {
        sink.debug.write(" with expression\n");
        // The expression is walked here, one level deeper, which is why the function returns 0 on
        // every path.
        ++it->depth;
        pNode->getExpression()->traverse(it);
        --it->depth;
    } else {
        sink.debug.write("\n");
    }
    return 0;
}

}  // namespace

void PrintNodeHeader(TInfoSink& sink, TTreeNode* pNode, MINT32 iDepth) {
    char achLocation[64];
    sink.debug.write(FormatSourceLocation(pNode->getLocation(), achLocation, sizeof achLocation));
    // Depth 3 gives 6 blanks; the root at depth 0 gets none, so its text directly follows the
    // location.
    if (iDepth > 0) sink.debug.writeRepeated(2 * iDepth, ' ');
}

// The printing callbacks ignore the visit flag they are given. Turning on both visitBefore and
// visitAfter here would therefore print binary, unary and aggregate nodes twice.
void PrintTree(TInfoSink& sink, TTreeNode* pRoot) {
    if (pRoot == nullptr) return;
    TTreePrintTraverser printer;
    printer.onSymbol = PrintSymbolNode;
    printer.onConstant = PrintConstantNode;
    printer.onBinary = PrintBinaryNode;
    printer.onUnary = PrintUnaryNode;
    printer.onSelection = PrintSelectionNode;
    printer.onAggregate = PrintAggregateNode;
    printer.onLoop = PrintLoopNode;
    printer.onBranch = PrintBranchNode;
    printer.sink = &sink;
    pRoot->traverse(&printer);
}
