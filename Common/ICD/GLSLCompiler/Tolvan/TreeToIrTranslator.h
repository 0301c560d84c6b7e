// The translation of one shader's intermediate tree into the back end's IR.
//
// The translator is a tree visitor: it fills the traversal record's eight
// callbacks, each of which dispatches on the node's operator code to a
// pre-visit and a post-visit handler. Pre-visits mostly push a marker on the
// operand stack, the children push their result operands above it, and the
// post-visit pops them, appends instructions to the innermost open group and
// pushes its own result. Handler results are folded into the success flag,
// which the compile reads after the walk.
//
// It also owns what the whole program shares: the constant table, the
// register maps, the group and function maps and the register counter, which
// the passes and the object-code writer use after the walk.
#pragma once

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"
#include "Common/ICD/GLSLCompiler/Include/intermediate.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrStatement.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrTokenLayout.h"
#include "Common/ICD/GLSLCompiler/Tolvan/XlateNodeList.h"

class BackEndCompiler;

// Marker codes of the translator's own constructs (beside the tree's codes).
enum : MUINT32 {
    XlateMarkerConditional = 161,
    XlateMarkerIf = 162,
    XlateMarkerElse = 163,
    XlateMarkerLoop = 164,
};

// One four-component constant of a ConstantVectorList (global allocator).
struct ConstantVector {
    ConstantVector* next;
    ConstantVector* prev;
    MUINT32 registerNumber;  // set when the vector gets a register of its own
    MUINT32 flags;           // IrConstantDescriptor layout
    MUINT32 values[4];       // a short vector repeats its last component
};
static_assert(sizeof(ConstantVector) == 40);

// A list of constant vectors; the owner frees the records (clear()).
class ConstantVectorList {
public:
    ConstantVectorList() {
        sentinel.next = &sentinel;
        sentinel.prev = &sentinel;
    }
    ~ConstantVectorList() { clear(); }
    ConstantVectorList(const ConstantVectorList&) = delete;
    ConstantVectorList& operator=(const ConstantVectorList&) = delete;

    // A new record at the tail; null when the global allocator fails.
    ConstantVector* append(MUINT32 uiFlags, const MUINT32* puiValues);
    void clear();
    MUINT32 size() const { return count; }
    ConstantVector* first() { return sentinel.next; }
    ConstantVector* end() { return &sentinel; }

private:
    ConstantVector sentinel{};
    MUINT32 count = 0;
};

// One constant register of the table.
struct ConstantRegister {
    MUINT32 outputNumber;  // the number the writer emits it under
    MUINT32 flags;         // IrConstantDescriptor layout
    MUINT32 values[4];
};

// A run of constants already in the table, found by the CRC of its list.
struct ConstantRunEntry {
    MUINT32 firstRegister;
    MUINT32 vectorCount;
};

// What the built-in variable mapping records.
struct XlateAttributeRecord {
    const TString* name;
    MUINT32 usageIndex;
    MUINT32 isVector;
    MUINT32 isMatrix;
    MINT32 size;
};
struct XlateVaryingRecord {
    MUINT32 firstSlot;
    MUINT32 slotCount;
    const TString* name;
    const TString* typeKey;
};
struct XlateVariableName {
    const TString* name;
    const TType* type;
    MINT8 samplerNumber;
};

class TreeToIrTranslator : public TTreeTraverser {
public:
    typedef MBOOL (*AggregateHandler)(TreeToIrTranslator*, TIntermAggregate*, TTreeTraverser*);

    explicit TreeToIrTranslator(BackEndCompiler* pCompilerView);
    virtual ~TreeToIrTranslator();
    TreeToIrTranslator(const TreeToIrTranslator&) = delete;
    TreeToIrTranslator& operator=(const TreeToIrTranslator&) = delete;

    static TreeToIrTranslator* fromTraverser(TTreeTraverser* pTraverser) {
        return static_cast<TreeToIrTranslator*>(pTraverser);
    }

    // ---- the walk
    static void traceNode(BackEndCompiler* pCompilerView, TTreeNode* pNode, MINT32 iDepth);
    MBOOL pushOperatorMarker(MUINT32 uiCode);
    static void visitSymbol(TTreeSymbolNode* pNode, TTreeTraverser* pTraverser);
    static void visitConstant(TTreeConstantNode* pNode, TTreeTraverser* pTraverser);
    static MBOOL visitBinary(MBOOL bPreVisit, TTreeBinaryNode* pNode, TTreeTraverser* pTraverser);
    static MBOOL visitUnary(MBOOL bPreVisit, TTreeUnaryNode* pNode, TTreeTraverser* pTraverser);
    static MBOOL visitSelection(MBOOL bPreVisit, TTreeSelectionNode* pNode, TTreeTraverser* pTraverser);
    static MBOOL visitAggregate(MBOOL bPreVisit, TIntermAggregate* pNode, TTreeTraverser* pTraverser);
    static MBOOL visitLoop(MBOOL bPreVisit, TTreeLoopNode* pNode, TTreeTraverser* pTraverser);
    static MBOOL visitBranch(MBOOL bPreVisit, TTreeBranchNode* pNode, TTreeTraverser* pTraverser);
    // The aggregate dispatch table: pre-visit and post-visit handler by code.
    static AggregateHandler aggregateHandler(MUINT32 uiCode, bool bPreVisit);

    // ---- the compile's steps around the walk
    // Sets the do-not-inline bit from the pragma (exactly "true" sets it).
    void readInlinePragma(const TPragmaTable* pPragmas);
    // Creates the root block (id 1), enters it in blockMap and opens it.
    bool openRootBlock();
    // The innermost open group must be the root block; closes it, and the
    // group stack must then be empty.
    bool closeRootBlock();
    // Expands, in every function that has a body, the calls of functions
    // taking samplers (walk mode 5).
    bool expandSamplerCalls(TInfoSink* pSink);
    // Closes every function's side-effect table over the call graph; sets
    // *pbHasMain when a function carries the main flag.
    bool propagateAllCallAccesses(bool* pbHasMain);

    // ---- the newest top-level statements
    bool appendTopLevel(IrStatement* pStatement) { return topLevelStatements.pushBack(pStatement); }
    MUINT32 lastGroupIdOfKind(MUINT32 uiKind) const;
    IrStatement* lastStatementOfKind(MUINT32 uiKind) const;
    // Id of the innermost open group of the kind, or 0.
    MUINT32 innermostGroupId(MUINT32 uiKind) const;

    // ---- function access tables
    MBOOL recordAccess(MUINT32 uiFunctionId, const IrOperand& operand, MUINT32 uiWritten);
    static MBOOL mergeAccessTable(IrFunctionGroup* pGroup, const IrOperandTable& calleeTable);
    MBOOL mergeCalleeAccesses(MUINT32 uiFunctionId, const IrOperandTable& calleeTable);
    MBOOL propagateCallAccesses(IrFunctionGroup* pGroup, MUINT32 uiDepth);

    // ---- the constant table (each returns the run's first register, 0 on failure)
    MUINT32 defineFloatConstants(const MUINT32* puiValues, MUINT32 uiFirstWord, MUINT32 uiComponents,
                                 MUINT32 uiCount);
    MUINT32 defineIntConstants(const MUINT32* puiValues, MUINT32 uiFirstWord, MUINT32 uiComponents,
                               MUINT32 uiCount);
    MUINT32 defineBoolConstants(const MUINT32* puiValues, MUINT32 uiFirstWord, MUINT32 uiComponents,
                                MUINT32 uiCount);
    MUINT32 defineTypedConstants(const TType& type, const MUINT32* puiValues, MUINT32* puiWordIndex,
                                 MUINT32* puiVectorCount);
    MUINT32 internConstants(ConstantVectorList& list);
    static bool appendVectors(MUINT32 uiKind, const MUINT32* puiValues, MUINT32 uiFirstWord,
                              MUINT32 uiComponents, MUINT32 uiCount, bool bSingleRequest,
                              ConstantVectorList& list);
    static bool appendTypedVectors(const TType& type, const MUINT32* puiValues, MUINT32* puiWordIndex,
                                   MUINT32* puiVectorCount, bool bSingleRequest, ConstantVectorList& list);
    static bool hashConstantList(ConstantVectorList& list, MUINT32* puiCrc);
    MUINT32 findConstantRun(ConstantVectorList& list);

    IrSortedMap<MUINT32, ConstantRegister> constantTable;
    IrSortedMap<MUINT32, ConstantRunEntry> constantIndex;
    IrSortedMap<MUINT32, IrRegisterDeclaration> samplerMap;
    IrSortedMap<MUINT32, IrRegisterDeclaration> inputMap;
    IrSortedMap<MUINT32, IrRegisterDeclaration> outputMap;
    IrSortedMap<MUINT32, IrRegisterDeclaration> uniformMap;
    IrSortedMap<MUINT32, IrGroup*> blockMap;
    IrSortedMap<MUINT32, IrFunctionGroup*> functionMap;
    IrSortedMap<MUINT32, IrLoopGroup*> loopMap;
    IrSortedMap<MUINT32, IrSelectionGroup*> selectionMap;
    IrPoolVector<IrGroup*> groupStack;  // open groups, outermost first
    IrPoolVector<XlateAttributeRecord> attributeList;
    IrPoolVector<XlateVaryingRecord> varyingList;
    IrSortedMap<MUINT32, XlateVariableName> variableNameMap;
    IrPoolVector<IrStatement*> topLevelStatements;
    MUINT32 writtenOutputs = 0;
    MUINT32 texCoordCount = 0;
    MUINT32 fogCoordRead = 0;
    MUINT32 secondaryColorRead = 0;
    MUINT32 success = 1;
    MUINT8 options = 0;  // bit 0: do not inline function calls
    BackEndCompiler* compilerView;
    MINT32 currentBlockId = 0;
    MINT32 currentFunctionId = 0;
    MINT32 currentLoopId = 0;
    MINT32 currentSelectionId = 0;
    MUINT32 nextGroupId = 0;
    MUINT32 registerCounter = 0;  // the last register number handed out
    XlateNodeList operandStack;
    MUINT32 frontFacingDone = 0;
    MUINT32 fragCoordDone = 0;
    MUINT8 samplerCounter = 0;
};

enum : MUINT8 {
    XlateOptionDoNotInline = 1,
};

// The depth to which the compile follows call chains.
constexpr MUINT32 kXlateCallDepth = 32;
