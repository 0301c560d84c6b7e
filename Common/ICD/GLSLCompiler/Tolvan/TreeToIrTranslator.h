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

class TSymbolTable;
class IrInstruction;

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
// The sampler register declared for a sampler (or sampler array) field of
// a uniform structure: the uniform's register and the field's first
// register inside it.
struct XlateFieldSampler {
    MUINT32 uniformRegister;
    MUINT32 firstRegister;
    MUINT32 samplerRegister;
};

// A for loop that runs a number of passes known at compile time: an int
// counter set to a constant just before the loop, compared with a constant
// and moved by a constant step, that its body does not write and leaves by
// no break, continue or return. Such a loop is translated as one copy of
// its body a pass, the counter a literal in each, so that what the counter
// indexes (gl_FragData, sampler and uniform arrays) is indexed by constants.
struct XlateUnrollPlan {
    TTreeSymbolNode* counter = nullptr;  // the counter as the loop's test reads it
    MINT32 start = 0;
    MINT32 step = 0;
    MUINT32 passes = 0;
};
// The counter of a loop whose copy is being translated and the literal it
// stands for there.
struct XlateUnrolledCounter {
    MUINT32 symbolId;
    TTreeConstantNode* value;
};
// Passes of an unrolled loop, and tree nodes its copies may take together
// (a loop nested in the body counts as kXlateUnrollPasses copies of its own).
constexpr MUINT32 kXlateUnrollPasses = 32;
constexpr MUINT32 kXlateUnrollNodes = 4096;

class TreeToIrTranslator : public TTreeTraverser {
public:
    // A pre-visit or post-visit handler of an operator node.
    typedef MBOOL (*NodeHandler)(TreeToIrTranslator*, TTreeOperatorNode*);
    typedef NodeHandler AggregateHandler;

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
    // Visits a sequence's statements, dropping what each leaves on the
    // operand stack once it is done.
    void walkStatements(TIntermAggregate* pSequence);
    static MBOOL visitLoop(MBOOL bPreVisit, TTreeLoopNode* pNode, TTreeTraverser* pTraverser);
    // Whether the loop, after the statement pInit, runs a known number of
    // passes that may be translated as copies of its body; fills the plan.
    bool planUnroll(TTreeNode* pInit, TTreeLoopNode* pLoop, XlateUnrollPlan* pPlan) const;
    // The copies of the body, then the counter's value after the loop.
    MBOOL translateUnrolledLoop(TTreeLoopNode* pLoop, const XlateUnrollPlan& plan);
    // A one-cell literal node in the pool (an int or float word); null when
    // the pool fails.
    static TTreeConstantNode* makeLiteral(MUINT32 uiBasic, MUINT32 uiWord, MUINT32 uiLocation);
    // The literal a counter stands for in the copy being translated, or null.
    TTreeConstantNode* unrolledValue(MUINT32 uiSymbolId) const;
    static MBOOL visitBranch(MBOOL bPreVisit, TTreeBranchNode* pNode, TTreeTraverser* pTraverser);
    // The dispatch tables: pre-visit and post-visit handler by code, or null.
    static NodeHandler aggregateHandler(MUINT32 uiCode, bool bPreVisit);
    static NodeHandler binaryHandler(MUINT32 uiCode, bool bPreVisit);
    static NodeHandler unaryHandler(MUINT32 uiCode, bool bPreVisit);

    // ---- operand typing and emission
    // Shape, register file (within its family), mask and register counts
    // from a front-end type; always 1.
    static MBOOL setOperandType(const TType& type, IrOperand& operand);
    // The type of field n and, added to *puiCounter, the registers of the
    // fields before it; n = ~0u adds the whole structure and gives null.
    static const TType* findStructField(const TStructFieldList* pFields, MUINT32 n, MUINT32* puiCounter);
    static MUINT32 structRegisterCount(const TType& type);
    // Whether register k of a value of the type holds a sampler (a field
    // of a structure, or of a structure in an array).
    static MBOOL registerHoldsSampler(const TType& type, MUINT32 k);
    static MBOOL holdsSampler(const TType& type);
    static MBOOL matchesLayout(const TType& type, MUINT32 uiShape, MUINT32 uiElementShape);
    // Appends the instruction to the innermost open group, one copy per
    // register when the destination spans several.
    // A destination of several registers takes one copy per register. Given
    // the value's type, a register of a structure holding a sampler is read
    // as a sampler, so that the sampler it names can be followed to its
    // declaration.
    MBOOL emitInstruction(IrInstruction* pInsn, MUINT32 uiSourceCount, const TType* pType = nullptr);
    static MBOOL isWriteMarker(const IrOperand& operand);

    // ---- shared pieces of the handlers
    // A new instruction at the node's source position; null when the pool fails.
    IrInstruction* newInstruction(MUINT32 uiOpcode, const TTreeNode* pNode);
    // Appends a statement to the innermost open group.
    MBOOL appendStatement(IrStatement* pStatement);
    // A new temporary of the type (the file picks the family: r, or a constant file).
    IrOperand newTemporary(const TType& type, MUINT32 uiKind = IrRegTemp);
    // A new float temporary with the shape and write mask of another operand.
    IrOperand newTemporaryLike(const IrOperand& like);
    // A new one-component predicate register (written by a set-predicate).
    IrOperand newPredicate();
    // Scalar immediates of the constant files (read .xxxx), and a float
    // vector constant; a register number of 0 reports a constant-table failure.
    IrOperand floatImmediate(MUINT32 uiBits, MUINT32 uiMask);
    IrOperand intImmediate(MINT32 iValue, MUINT32 uiMask);
    IrOperand boolImmediate(MUINT32 uiValue, MUINT32 uiMask);
    IrOperand floatVectorConstant(const MUINT32* puiBits, MUINT32 uiCount);
    // The n entries above the topmost marker, oldest first; false unless
    // exactly n lie there and the top entry is no marker.
    bool operandsAboveMarker(MUINT32 n, XlateNode** ppOut) const;
    // The same, each entry carrying a type.
    bool typedOperands(MUINT32 n, XlateNode** ppOut) const;
    // The number of entries above the topmost marker and the marker; -1 when
    // there is no marker.
    MINT32 countAboveMarker(XlateNode** ppMarker = nullptr) const;
    // Pops the entries above the topmost marker and the marker, which must carry the code.
    bool popOperands(MUINT32 uiCode);
    // Pushes a result entry.
    MBOOL pushResult(const IrOperand& operand, const TType* pType, TTreeNode* pProducer = nullptr);
    // The end of an operator: its operands and marker popped, its result pushed with the node's type.
    MBOOL finishOperator(TTreeOperatorNode* pNode, const IrOperand& result);
    // The thread's front-end symbol table, or null outside a compile.
    static TSymbolTable* symbolTable();

    // ---- symbols, constants and the built-in variable mapping
    MBOOL translateSymbol(TTreeSymbolNode* pNode);
    MBOOL translateConstant(TTreeConstantNode* pNode);
    MBOOL recordWrittenOutput(const TType& type, MUINT32 uiWritten);
    MBOOL mapSymbolStorage(const TType& type, const TString* pName, const IrOperand& operand);
    MBOOL mapVariable(const TType& type, const TString* pName, const IrOperand& operand);
    // A read of a sampler held by a uniform structure (the uniform's
    // register, the field's register as a constant offset) becomes a read of
    // the field's own sampler register, declared at its first read under the
    // field's name ("u.s.tex", "u[1].t"), so that it is numbered, reported and
    // bound like any sampler uniform.
    MBOOL fieldSamplerOperand(IrOperand& operand);
    // The operand of a built-in uniform (kind c) or attribute (kind v), mapped.
    MBOOL namedBuiltinOperand(const char* pszName, MUINT32 uiKind, IrOperand* pOut);
    // The board's position input carries a pixel's x and y only. A vertex
    // shader that writes gl_Position also writes its clip z and w to the
    // hidden varying kFragCoordDepthVarying (ShaderLang.h); a fragment shader that reads
    // gl_FragCoord.z or .w takes them from there (perspective-correct, so
    // z/w is the window-linear depth). Run once the tree is translated.
    MBOOL finishFragCoordDepth(bool bVertex);

    // ---- functions and calls
    MBOOL beginFunctionDefinition(TTreeOperatorNode* pNode);
    MBOOL endFunctionDefinition(TTreeOperatorNode* pNode);
    MBOOL endFunctionParameters(TTreeOperatorNode* pNode);
    MBOOL endFunctionCall(TTreeOperatorNode* pNode);
    MBOOL declareCalledFunction(TTreeOperatorNode* pNode);

    // ---- operators
    MBOOL rejectOperator(TTreeOperatorNode* pNode);
    MBOOL closeAddSub(TTreeOperatorNode* pNode);
    MBOOL closeMultiply(TTreeOperatorNode* pNode);
    MBOOL closeDivide(TTreeOperatorNode* pNode);
    MBOOL closeMatrixScale(TTreeOperatorNode* pNode);
    MBOOL closeAssign(TTreeOperatorNode* pNode);
    MBOOL openCompoundAssignment(TTreeOperatorNode* pNode);
    MBOOL closeCompoundAssignment(TTreeOperatorNode* pNode);
    MBOOL closeIndexDirect(TTreeOperatorNode* pNode);
    MBOOL closeIndexStruct(TTreeOperatorNode* pNode);
    MBOOL closeVectorSwizzle(TTreeOperatorNode* pNode);
    MBOOL closeSwizzleIndices(TTreeOperatorNode* pNode);
    MBOOL closeIndexIndirect(TTreeOperatorNode* pNode);
    // Writes the value into the vector component an index chose at run time.
    MBOOL writeIndirectComponent(TTreeNode* pNode, const XlateNodeRecord* pTarget, const IrOperand& value);
    MBOOL closeVectorTimesMatrix(TTreeOperatorNode* pNode);
    MBOOL closeMatrixTimesVector(TTreeOperatorNode* pNode);
    MBOOL closeMatrixMultiply(TTreeOperatorNode* pNode);
    MBOOL closeCompare(TTreeOperatorNode* pNode);
    MBOOL accumulateDifferences(TTreeOperatorNode* pNode, const IrOperand& difference, const IrOperand& accumulator,
                                const TType& type, MUINT32 uiOffset, bool bInElement, MUINT32* puiWidest);
    MBOOL closeLogical(TTreeOperatorNode* pNode);
    MBOOL closeNegate(TTreeOperatorNode* pNode);
    MBOOL closeLogicalNot(TTreeOperatorNode* pNode);
    MBOOL closeVectorNot(TTreeOperatorNode* pNode);
    MBOOL closePostIncrement(TTreeOperatorNode* pNode);
    MBOOL closePreIncrement(TTreeOperatorNode* pNode);
    MBOOL closeConversion(TTreeOperatorNode* pNode);
    MBOOL closeRefiling(TTreeOperatorNode* pNode);
    MBOOL closeComma(TTreeOperatorNode* pNode);
    MBOOL closeScalarConstructor(TTreeOperatorNode* pNode);
    MBOOL closeVectorConstructor(TTreeOperatorNode* pNode);
    MBOOL closeMatrixConstructor(TTreeOperatorNode* pNode);
    MBOOL closeStructConstructor(TTreeOperatorNode* pNode);

    // ---- control flow
    MBOOL openIfGroup(TTreeNode* pNode);
    MBOOL closeIfGroup(TTreeNode* pNode);
    MBOOL openElseGroup(TTreeNode* pNode);
    MBOOL closeElseGroup(TTreeNode* pNode);
    MBOOL closeConditional(TTreeSelectionNode* pNode);
    MBOOL openLoopGroups(TTreeLoopNode* pNode);
    MBOOL closeLoopBody();
    MBOOL closeLoop(TTreeLoopNode* pNode);
    MBOOL closeBranchJump(TTreeBranchNode* pNode);
    MBOOL closeReturn(TTreeBranchNode* pNode);
    // Walks a subtree with this translator.
    void walkChild(TTreeNode* pChild, TTreeNode* pParent);
    // Whether evaluating the subtree may change state (an assignment, an
    // increment, a discard or a call of a user function).
    static bool hasSideEffects(TTreeNode* pNode);
    // The && and || whose right operand changes state, and the conditional
    // expression whose alternatives do: the operand runs in a selection.
    MBOOL translateGuardedLogical(TTreeBinaryNode* pNode);
    MBOOL translateGuardedConditional(TTreeSelectionNode* pNode);

    // ---- lowering library
    MBOOL emitPerComponent(TTreeNode* pNode, MUINT32 uiOpcode, const IrOperand& x, const IrOperand& d);
    MBOOL emitReciprocal(TTreeNode* pNode, const IrOperand& x, const IrOperand& d);
    MBOOL emitReciprocalSqrt(TTreeNode* pNode, const IrOperand& x, const IrOperand& d);
    MBOOL emitExp2(TTreeNode* pNode, const IrOperand& x, const IrOperand& d);
    MBOOL emitLog2(TTreeNode* pNode, const IrOperand& x, const IrOperand& d);
    MBOOL lowerSqrt(TTreeNode* pNode, const IrOperand& x, const IrOperand& d);
    MBOOL emitDot(TTreeNode* pNode, MUINT32 n, const IrOperand& a, const IrOperand& b, const IrOperand& d);
    MBOOL emitVectorTest(TTreeNode* pNode, MUINT32 uiCompare, MUINT32 n, MUINT32 k, const IrOperand& x,
                         const IrOperand& d);
    MBOOL emitPolynomial(TTreeNode* pNode, const IrOperand& x, const IrOperand& d, const MUINT32* puiCoefficients,
                         MUINT32 n);
    MBOOL emitPolynomialHorner(TTreeNode* pNode, const IrOperand& x, const IrOperand& d, const MUINT32* puiCoefficients,
                               MUINT32 n);
    MBOOL emitPolynomialTwoLane(TTreeNode* pNode, const IrOperand& x, const IrOperand& d,
                                const MUINT32* puiCoefficients, MUINT32 n);
    MBOOL emitRangeReduce(TTreeNode* pNode, const IrOperand& x, const IrOperand& d, MUINT32 uiLoBits, MUINT32 uiHiBits);
    MBOOL emitAtanCore(TTreeNode* pNode, const IrOperand& x, const IrOperand& d);
    MBOOL lowerAtan(TTreeNode* pNode, const IrOperand& x, const IrOperand& d);
    MBOOL lowerAtan2(TTreeNode* pNode, const IrOperand& y, const IrOperand& x, const IrOperand& d);
    MBOOL lowerAsinAcos(TTreeNode* pNode, MUINT32 uiCode, const IrOperand& x, const IrOperand& d);
    MBOOL lowerTan(TTreeNode* pNode, const IrOperand& x, const IrOperand& d);

    // ---- built-in functions
    MBOOL closeUnaryBuiltin(TTreeOperatorNode* pNode);
    MBOOL closeLength(TTreeOperatorNode* pNode);
    MBOOL closeAnyAll(TTreeOperatorNode* pNode);
    MBOOL rejectVendorOperator(TTreeOperatorNode* pNode);
    MBOOL translateVectorCompare(TTreeOperatorNode* pNode);
    MBOOL translateVectorEquality(TTreeOperatorNode* pNode);
    MBOOL translateTwoArgumentBuiltin(TTreeOperatorNode* pNode);
    MBOOL translateDotOrDistance(TTreeOperatorNode* pNode);
    MBOOL translateCross(TTreeOperatorNode* pNode);
    MBOOL translateMatrixCompMult(TTreeOperatorNode* pNode);
    MBOOL translateThreeArgumentBuiltin(TTreeOperatorNode* pNode);
    MBOOL translateRefract(TTreeOperatorNode* pNode);
    MBOOL translateTextureLookup(TTreeOperatorNode* pNode);
    MBOOL translateFtransform(TTreeOperatorNode* pNode);
    // The result operand of a built-in call, typed from the node.
    IrOperand newResult(TTreeOperatorNode* pNode);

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
    MUINT32 defineFloatConstants(const MUINT32* puiValues, MUINT32 uiFirstWord, MUINT32 uiComponents, MUINT32 uiCount);
    MUINT32 defineIntConstants(const MUINT32* puiValues, MUINT32 uiFirstWord, MUINT32 uiComponents, MUINT32 uiCount);
    MUINT32 defineBoolConstants(const MUINT32* puiValues, MUINT32 uiFirstWord, MUINT32 uiComponents, MUINT32 uiCount);
    MUINT32 defineTypedConstants(const TType& type, const MUINT32* puiValues, MUINT32* puiWordIndex,
                                 MUINT32* puiVectorCount);
    MUINT32 internConstants(ConstantVectorList& list);
    static bool appendVectors(MUINT32 uiKind, const MUINT32* puiValues, MUINT32 uiFirstWord, MUINT32 uiComponents,
                              MUINT32 uiCount, bool bSingleRequest, ConstantVectorList& list);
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
    IrPoolVector<XlateFieldSampler> fieldSamplers;
    IrPoolVector<IrStatement*> topLevelStatements;
    IrPoolVector<XlateUnrolledCounter> unrolledCounters;  // innermost last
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
    // The gl_FragCoord operand and its set-up, for finishFragCoordDepth.
    IrOperand fragCoordOperand;
    IrInstruction* fragCoordSetUp = nullptr;
    TString fragCoordDepthName;
    MUINT8 samplerCounter = 0;
    // Instructions in the bodies of the defined functions, by function id,
    // and the instructions that inlined copies have added to this compile.
    IrSortedMap<MUINT32, MUINT32> functionSizes;
    MUINT32 inlinedInstructions = 0;
    MUINT32 emittedInstructions = 0;  // appended to groups by this translation
    // The info sink of the compile, for the few failures that say why.
    TInfoSink* infoSink = nullptr;
};

enum : MUINT8 {
    XlateOptionDoNotInline = 1,
};

// Bits of the written-outputs word.
enum : MUINT32 {
    kXlateWritesPosition = 1u << 0,
    kXlateWritesPointSize = 1u << 1,
    kXlateWritesClipVertex = 1u << 2,
    kXlateWritesFragColor = 1u << 3,
    kXlateWritesFragData = 1u << 4,
    kXlateWritesFragDepth = 1u << 5,
    kXlateDiscardUsed = 1u << 6,  // a discard was translated
};

// The depth to which the compile follows call chains.
constexpr MUINT32 kXlateCallDepth = 32;
// Instructions that inlined calls may add to one compile; calls past it stay
// calls (a fan-out call chain would otherwise double its code per level).
constexpr MUINT32 kXlateInlineBudget = 1u << 12;
