// One compile of the shader code generator. A reader fills the context from
// its input (declarations, constants, the block tree under the main
// program's function block); the builders lower every instruction record
// through the appenders below into hardware nodes of the current block (the
// last entry of the block list); the compile walks the tree into the pass
// form, runs the passes and emits the hardware sub-programs.
//
// Allocation failures that have no result path of their own (a node that
// cannot be made, a child list that cannot grow, a temporary that would run
// into the input and output registers) make the context failed: the walk
// and the compile then fail instead of producing a shorter program.
#pragma once

#include "shader/codegen/CgContainers.h"
#include "shader/codegen/CodeGenAnswer.h"
#include "shader/codegen/CodeGenBlock.h"
#include "shader/codegen/CodeGenInstr.h"

struct HwProgram;
struct HwProgramSet;
struct ProgramLinkTables;
class CodeGenHwInstr;
class CodeGenFlowInstr;
class PassContext;
struct Sm4StageRecord;
struct Sm4BindingInfo;
struct Sm4Instruction;
struct Sm4Operand;
class Sm4Program;
class ShaderIrInstruction;
class ShaderIrProgram;
struct TextureUnitKeyTable;

// The kind of program a compile works on (a shader-model-4.0 program's kind
// is taken as it stands).
enum CodeGenProgramKind : MINT32 {
    kCgPixelProgram = 0,
    kCgVertexProgram = 1,
    kCgGeometryProgram = 2,
};

// Declaration record. Word 3 carries three fields that serialisation hands
// on: bits 2-5, 9-13 and 14-18.
struct CgDeclRecord {
    MUINT32 m_uiRegister;
    MUINT32 m_auiReaderWords[2];  // as the reader that made the record defines them
    MUINT32 m_uiFields;
};

// A literal constant of the program.
struct CgConstRecord {
    MUINT32 m_uiRegister;
    MUINT32 m_uiReaderWord;
    MUINT32 m_auiValues[4];
};

// An integer vector constant: a loop or counted block reads components 0, 1
// and 2 as iteration count, initial counter value and step.
struct CgVectorConst {
    MUINT32 m_uiRegister;
    MUINT32 m_uiRegister2;
    MINT32 m_aiValues[4];
    MUINT32 m_uiSupplied;  // 1: supplied by the reader's caller; 0: the program defines it
    MUINT32 m_uiUsed;      // bit 0 set by a block that uses the record; kVectorConstDrawTime
};
// A count that the draw loads (a loop bounded by a uniform): never settled
// into the program at compile time, whatever its value in the program.
inline constexpr MUINT32 kVectorConstDrawTime = 2;

// A loop whose passes follow from a uniform: it runs as an outer loop on
// m_uiOuter around an inner one on m_uiInner, integer constants that the
// draw loads from the uniform's value (constant register m_uiUniform,
// component m_uiComponent, scaled by m_iScale; with a divisor, the int
// quotient of the value plus m_iAdded by m_iDivisor, scaled) by the loop's
// start, step and comparison (an IrLoopBoundCompare). Their values in the
// program, 1 and 32 passes, hold until a draw loads them.
struct CgLoopBound {
    MUINT32 m_uiOuter;
    MUINT32 m_uiInner;
    MUINT32 m_uiUniform;
    MUINT32 m_uiComponent;
    MINT32 m_iStart;
    MINT32 m_iStep;
    MUINT32 m_uiCompare;
    MINT32 m_iScale;
    MINT32 m_iDivisor;
    MINT32 m_iAdded;
};

// A boolean constant.
struct CgScalarConst {
    MUINT32 m_uiRegister;
    MUINT32 m_uiRegister2;
    MUINT32 m_uiValue;
    MUINT32 m_uiSupplied;
    MUINT32 m_uiUsed;
};

// Object-code register id to its first register index.
struct CgTempRecord {
    MUINT32 m_uiFirstIndex;
    MUINT32 m_uiId;
    MUINT32 m_auiSpare[2];
};

// The object code's temporaries by id, with unique ids. The back end
// numbers them densely from 1, and every operand looks its id up, so ids
// below kDirectIds index a table that grows (by doubling) as they come; a
// larger id goes to a tree. A failed growth answers as a refused node.
class CgTempMap {
public:
    static constexpr MUINT32 kDirectIds = 1u << 14;

    CgTempMap() = default;
    CgTempMap(const CgTempMap&) = delete;
    CgTempMap& operator=(const CgTempMap&) = delete;

    CgTempRecord* Find(MUINT32 uiId) {
        if (uiId < m_vSlots.Size()) return m_vSlots[uiId].m_uiPresent != 0 ? &m_vSlots[uiId].m_record : nullptr;
        return uiId < kDirectIds ? nullptr : m_mOther.Find(uiId);
    }
    const CgTempRecord* Find(MUINT32 uiId) const { return const_cast<CgTempMap*>(this)->Find(uiId); }
    // Adds a new id; 0 when it is present or no storage can be had. A
    // record found before may move.
    MBOOL Insert(MUINT32 uiId, const CgTempRecord& r) {
        if (uiId >= kDirectIds) return m_mOther.Insert(uiId, r);
        if (!m_vSlots.GrowTo(uiId + 1, Slot{})) return MFALSE;
        Slot& slot = m_vSlots[uiId];
        if (slot.m_uiPresent != 0) return MFALSE;
        slot = Slot{r, 1};
        ++m_uiDirect;
        return MTRUE;
    }
    MUINT32 Size() const { return m_uiDirect + m_mOther.Size(); }
    // Every record gone, the storage given back.
    void Clear() {
        m_vSlots.FreeStorage();
        m_mOther.Clear();
        m_uiDirect = 0;
    }

private:
    struct Slot {
        CgTempRecord m_record;
        MUINT32 m_uiPresent;
    };
    CgVector<Slot> m_vSlots;
    CgMap<MUINT32, CgTempRecord> m_mOther;
    MUINT32 m_uiDirect = 0;
};

struct CgIndexableArray {
    MUINT32 m_uiFirstRegister;
    MUINT32 m_uiLength;
};

// A sampler binding of the program: the texture-unit slot and three words.
struct CgSamplerBinding {
    MUINT32 m_uiSlot;
    MUINT32 m_auiWords[3];
};
static_assert(sizeof(CgSamplerBinding) == 16);

// An observer of the lowering: told of every record an appender or a fixed
// sequence lowers (before its nodes are made) and of every node linked into
// a block outside such a record. Tools that check what lowered code
// computes install one; a compile without it pays one null test per node.
enum CgTraceForm : MUINT32 {
    kTraceUnary,
    kTraceMulMinMax,
    kTraceBinary,
    kTraceTernaryB,
    kTraceSetPredicate,
    kTraceDot,
    kTraceLogic,
    kTraceWithTemp,
    kTraceReciprocal,
    kTraceRsq,
    kTraceExp,
    kTraceLog,
    kTraceLogPartial,
    kTraceSinCos,
    kTraceCross,
    kTraceSinCosHalves,
    kTraceCompare,  // the comparison of a conditional block
    // The control-flow appenders, told through OnFlow.
    kTraceFlowNodes,           // loop open, step and close, block entry and exit: structure only
    kTraceElse,                // the else nodes between an if block and its else block
    kTraceBoolCondition,       // operand: the boolean constant tested
    kTracePredicateCondition,  // operand: the predicate component tested
    kTraceJump,                // level and crossing
    kTracePredicateJump,       // operand, level and crossing
    kTraceCondJump,            // the comparison record, level and crossing
};
class CodeGenTrace {
public:
    virtual void OnRecord(MUINT32 uiForm, const CodeGenInstr& rec) = 0;
    virtual void OnNode(RefCounted* pNode) = 0;
    // A control-flow appender: a jump leaves iLevel + 1 blocks.
    virtual void OnFlow(MUINT32 uiForm, OperandWord operand, MINT32 iLevel, MUINT32 uiCrossing,
                        const CodeGenInstr* pRec) = 0;

protected:
    ~CodeGenTrace() = default;
};

// An observer of the compile: told after the walk, after every pass and
// after the emission, with the pass form as it then stands. Tools that show
// or time the pipeline install one.
class CodeGenPassWatch {
public:
    virtual void OnStep(const char* pszStep, const PassContext& P, MUINT32 uiResult) = 0;

protected:
    ~CodeGenPassWatch() = default;
};

// Construct number to a block (one counted reference per entry), with the
// number being lowered and the number the next construct receives.
class ConstructMap {
public:
    MINT32 m_iCurrent = 0;
    MINT32 m_iNext = 1;

    ~ConstructMap() { Clear(); }
    CodeGenBlock* Find(MINT32 iNumber) const {
        CodeGenBlock* const* p = m_map.Find(iNumber);
        return p != nullptr ? *p : nullptr;
    }
    // Records the block with a reference of its own; 0 for a number already
    // in the map or a failed allocation.
    MBOOL Insert(MINT32 iNumber, CodeGenBlock* pBlock);
    // Removes the entry and releases its reference; 0 when absent.
    MBOOL Erase(MINT32 iNumber);
    // Empties the map (releasing every reference), current 0, next 1.
    void Clear();
    MUINT32 Size() const { return m_map.Size(); }

private:
    CgMap<MINT32, CodeGenBlock*> m_map;
};

class CodeGenContext {
public:
    // Option bits.
    static constexpr MUINT32 kOptionReset = 0;
    static constexpr MUINT32 kOptionRetry = 1;  // conditional lowering
    static constexpr MUINT32 kOptionCountFromRegister = 2;
    static constexpr MUINT32 kOptionStaticLoops = 3;  // loops with a known count are counted at compile time
    static constexpr MUINT32 kOptionRename4 = 4;
    static constexpr MUINT32 kOptionRename5 = 5;
    static constexpr MUINT32 kOptionSm4 = 6;
    // Loops bounded by a uniform run the loop of 32 passes of a loop without
    // a count (a compile the board cannot run with their counted loops).
    static constexpr MUINT32 kOptionNoUniformBounds = 7;

    static constexpr MUINT32 kMaxType1Decls = 32;
    static constexpr MUINT32 kMaxType6Decls = 16;
    static constexpr MUINT32 kMaxConstDecls = 31744;
    static constexpr MUINT32 kMaxSubPrograms = 1024;

    CgVector<CgDeclRecord> m_vResourceDecls;
    CgVector<CgDeclRecord> m_vType10Decls;
    CgVector<CgDeclRecord> m_vType1Decls;
    CgVector<CgDeclRecord> m_vType6Decls;
    CgVector<CgDeclRecord> m_vConstDecls;
    // Object-code id -> its first record in m_vConstDecls, for the records
    // below m_uiConstDeclsIndexed (the conversion extends it as it looks up).
    CgMap<MUINT32, MUINT32> m_mConstDeclIndex;
    MUINT32 m_uiConstDeclsIndexed = 0;
    CgTempMap m_mTemporaries;  // key 0 holds the conversion's allocation counter
    CgVector<CgConstRecord> m_vConstants;
    CgVector<CgVectorConst> m_vVectorConsts;
    CgVector<CgLoopBound> m_vLoopBounds;
    CgVector<CgScalarConst> m_vScalarConsts;
    MUINT32 m_auiFinishMasks[2] = {};
    MUINT32 m_auiDeclTable[32][2] = {};       // zeroed by the constructor only
    MINT32 m_iProgramKind = kCgPixelProgram;  // a CodeGenProgramKind
    MUINT32 m_uiVersion = 0;                  // major in bits 8-15, minor in bits 0-7
    MUINT32 m_uiObjectCodeVersion = 0;
    MUINT32 m_uiOptions = 0;
    CgVector<HwProgram*> m_vSubPrograms;  // owned
    MUINT32 m_uiReaderFlags = 0;          // bit 0: a constant register is addressed relatively
    MUINT32 m_uiLoopFlag = 0;             // loop-has-break: the construct being opened breaks at its own level
    MUINT32 m_auiLabelState[2] = {};      // loop-has-continue, function-has-early-return
    MUINT32 m_uiFlowOpen = 1;             // the flow-state register still needs its set-up
    MUINT32 m_uiSampleFlag = 1;
    ConstructMap m_functions;  // number 0 is the main program; current = the current function
    ConstructMap m_loops;
    ConstructMap m_countedBlocks;
    ConstructMap m_conditionals;
    ConstructMap m_switches;
    ConstructMap m_labels;
    CgList<CodeGenBlock*> m_blockList;  // one reference each; the last is the current block
    MUINT32 m_auiInputRanges[32] = {};
    MUINT32 m_auiOutputRanges[32] = {};
    CgMap<MUINT32, CgIndexableArray> m_mIndexableTemps;
    MINT32 m_iIndexableBase = kIndexableBase;
    CgVector<MUINT32> m_vTranslatorWords;  // one conversion flag per instruction
    MUINT32 m_uiNextTemporary = kFirstTemporary;
    MUINT32 m_uiSecondTemporary = kFirstTemporary;
    MUINT32 m_uiFlowNodeCounter = 0;
    MUINT32 m_uiReaderScratch = 0;
    MINT32 m_iKillTestCount = 0;    // special accumulations of the kill register 0xFFF9
    MINT32 m_iDepthWriteCount = 0;  // writes of the depth output 0xFFF8
    MUINT32 m_auiOutputMasks[2] = {};
    MUINT32 m_uiDefinedVectorConsts = 0;
    MUINT32 m_uiDefinedScalarConsts = 0;
    MINT32 m_aiCachedRegisters[4] = {-1, -1, -1, -1};
    OperandWord m_uiIcbBase = 0;  // the immediate constant buffer's base operand
    MUINT32 m_uiIcbEntries = 0;
    MINT32 m_iPositionInput = -1;
    MUINT32 m_auiTranslatorFlags[3] = {};
    CgVector<CgSamplerBinding> m_vSamplerBindings;
    MUINT32 m_uiBoolConstsUsed = 0;  // bit n: boolean constant n is tested by a condition
    MUINT32 m_uiIntConstsUsed = 0;   // bit n (mod 32): integer constant n drives a loop
    // The integer constants the lowering made for loops without one: per
    // nesting level 0, 1, 2 or deeper, and the division loop; -1 none yet.
    MINT32 m_aiDefaultLoopConst[3] = {-1, -1, -1};
    MINT32 m_iDivisionLoopConst = -1;
    CodeGenTrace* m_pTrace = nullptr;          // kept by Reset
    CodeGenPassWatch* m_pPassWatch = nullptr;  // kept by Reset

    // Empty containers, a zeroed declaration table, then Reset.
    CodeGenContext();
    ~CodeGenContext() { Clear(); }
    CodeGenContext(const CodeGenContext&) = delete;
    CodeGenContext& operator=(const CodeGenContext&) = delete;

    // Back to the constructed state, but for the declaration table and the
    // sub-program list: every construct numbered from 1 again, the block
    // list holding the main program's new function block alone.
    void Reset();
    // The end of the context: everything released, every storage given back.
    void Clear();

    void SetOption(MUINT32 uiBit, MUINT32 uiValue) {
        uiBit &= 31;
        m_uiOptions = (m_uiOptions & ~(1u << uiBit)) | ((uiValue & 1) << uiBit);
    }
    MUINT32 GetOption(MUINT32 uiBit) const { return (m_uiOptions >> (uiBit & 31)) & 1; }

    // ---- failure

    bool HasFailed() const { return m_uiFailed != 0; }
    void MarkFailed() { m_uiFailed = 1; }

    // ---- blocks and nodes

    CodeGenBlock* CurrentBlock() const { return m_blockList.Last() != nullptr ? m_blockList.Last()->value : nullptr; }
    CodeGenBlock* FirstBlock() const { return m_blockList.First() != nullptr ? m_blockList.First()->value : nullptr; }
    // Makes the block current (the list takes a reference); 0 on failure.
    MBOOL PushBlock(CodeGenBlock* pBlock);
    // Drops the current block from the list.
    void PopBlock();
    // Links a node at the end of the current block (or at the front of the
    // first block); the context fails when there is no block or no room.
    void AppendNode(RefCounted* pNode);
    void PrependToFirstBlock(RefCounted* pNode);
    // n fresh register numbers from the temporary counter; the context
    // fails when they would reach the input registers at 0xFF98.
    MUINT32 TakeTemporaries(MUINT32 n);
    // A new hardware node, or null with the context failed.
    CodeGenHwInstr* NewHwInstr();
    CodeGenFlowInstr* NewFlowInstr();
    // The same for any node class the pool's slots hold.
    template <class T>
    T* NewNode() {
        T* p = m_nodePool.Create<T>();
        if (p == nullptr) MarkFailed();
        return p;
    }
    // The storage of the nodes the context makes (kept by Reset).
    NodePool m_nodePool;

    CgVectorConst* FindVectorConst(MUINT32 uiRegister);
    CgScalarConst* FindScalarConst(MUINT32 uiRegister);

    // ---- the compile

    // Walks the block tree into the pass form, runs the fixed pass pipeline
    // and hands the result to the final emission: kCodeGenSuccess,
    // kCodeGenFailure when a walk or a pass failed, else the emission's own
    // answer. A failed compile
    // leaves the sub-program list empty.
    MUINT32 Compile();
    // ---- the output

    // The room a program set needs for the sub-programs: the set header,
    // one program record per sub-program and each one's data.
    MUINT32 GetOutputSize() const;
    // The number of sub-programs (0 when the list has no storage) and the
    // list itself.
    MUINT32 GetSubPrograms(HwProgram* const** pppList) const;
    // Copies of the sub-programs appended to the set, their data at the
    // cursor: kCodeGenSuccess, or the set's own result.
    MUINT32 AppendSubPrograms(HwProgramSet* pSet, MUINT8** ppCursor);
    // The link path: the sub-program list rebuilt from a saved set, the
    // groups the link table (entries of four words, word 0 the status)
    // does not need dropped and renumbered away, the others linked again;
    // a link index at or beyond the table's entries fails. kCodeGenSuccess,
    // kCodeGenListFull (more than 1023 programs), kCodeGenFailure, or the
    // link's own answer; the list is empty after a failure.
    MUINT32 ReemitSaved(const HwProgramSet* pSet, const void* pvLinkTable, MUINT32 uiEntries);
    // A new literal-constant table in the slot (null without memory): the
    // literal constants, then the vector and boolean constants the program
    // defines; 0 when an allocation fails.
    MBOOL BuildConstantTable(ProgramLinkTables** ppSlot);
    // The set written from the compile: flags, version, binding records,
    // sub-programs, and a constant table in the slot; kCodeGenSuccess, or
    // kCodeGenFailure (the slot then empty), or the set's own result.
    MUINT32 Serialize(HwProgramSet* pSet, ProgramLinkTables** ppSlot, MUINT8** ppCursor);

    // The moves of the kill and depth registers at the end of the program.
    void EmitSpecialMoves() { EmitDepthKillOutput(); }

    // ---- hardware-node appenders: one record to its scalar nodes

    void AppendUnary(CodeGenInstr& rec);
    void AppendMulMinMax(CodeGenInstr& rec);
    void AppendBinary(CodeGenInstr& rec);
    void AppendTernaryB(CodeGenInstr& rec);
    void AppendSetPredicate(CodeGenInstr& rec);
    void AppendDot(CodeGenInstr& rec);
    void AppendLogicOp(CodeGenInstr& rec);
    void AppendWithTemp(CodeGenInstr& rec);
    void AppendXyzSequence(MUINT32 uiIgnored, MUINT32 r);
    void AppendSplatSequence(MUINT32 uiIgnored, MUINT32 r, MUINT32 v);
    void AppendSpecialAccumulate(MUINT32 r, MUINT32 uiPredicated, OperandWord predicate, MUINT32 uiModeWord);

    // ---- control-flow appenders

    void AppendFlowOpen(MUINT32 g, MUINT32 uiInherited, MINT32 iNesting, CodeGenBlock* pBlock);
    void AppendFlowStep(MUINT32 g);
    void AppendFlowClose(MUINT32 g, MUINT32 uiLink, MUINT32 uiNesting, CodeGenBlock* pBlock);
    void AppendBoolBranch(OperandWord r, MUINT32 uiFlag);
    void AppendPredicateCondition(OperandWord p);
    void AppendCompare(CodeGenInstr& rec);
    void AppendBranchNode(MUINT32 uiFlag);
    void AppendBlockEnd(MUINT32 uiFlag) { AppendBranchNode(uiFlag); }
    void AppendElse(MUINT32 uiFlag);
    void AppendJump(MUINT32 uiIgnored, MUINT32 uiFlag, MUINT32 n);
    void AppendPredicateJump(OperandWord p, MUINT32 uiFlag, MUINT32 n);
    void AppendCondJump(CodeGenInstr& rec, MUINT32 uiFlag, MUINT32 n);
    void AppendLabel(MUINT32 uiFlag);
    void AppendFlowStateInit();

    // ---- fixed node sequences (scalar functions of source x)

    void EmitTempSequence2(CodeGenInstr& rec);
    void EmitTempSequence2B(CodeGenInstr& rec);
    void EmitTempSequenceExp(CodeGenInstr& rec);
    void EmitTempSequence3(CodeGenInstr& rec, MUINT32 uiPartial);
    void EmitTempSequenceLog(CodeGenInstr& rec) { EmitTempSequence3(rec, 0); }
    void EmitTempSequenceLogPartial(CodeGenInstr& rec) { EmitTempSequence3(rec, 1); }
    void EmitTempSequenceSinCos(CodeGenInstr& rec);
    void EmitTempSequenceCrs(CodeGenInstr& rec);
    void EmitTempSequenceSinOrCos(CodeGenInstr& rec);

    // ---- shader-model-4.0 relative addressing and value views

    void ExpandIndexedSource(OperandWord* puiSource, OperandWord* puiIndex, MUINT32 uiDestMask, MUINT32 uiFloat,
                             MUINT32 uiInteger, MUINT32 n);
    // The relatively addressed sources 0-3 of a decoded record: each kept
    // one read through a select chain into a fresh temporary, each one out
    // of reach dropped (source and index empty).
    void ExpandRelativeSources(CodeGenInstr& rec, const Sm4Instruction& instr, MUINT32 uiDestMask, MUINT32 uiFloat,
                               MUINT32 uiInteger);
    void ScatterIndexedDest(MUINT32 uiArray, OperandWord dest, OperandWord index, OperandWord value, MUINT32 uiFloat,
                            MUINT32 uiInteger, MUINT32 uiModeWord);
    void SyncValueView(OperandWord dest, MUINT32 uiMask, MUINT32 uiModeWord, MUINT32 uiToInteger,
                       const Sm4StageRecord* pStage);
    MBOOL PlanValueConversions(const Sm4Program& program, const Sm4StageRecord* pStage, Sm4BindingInfo* pBinding);
    // The halves of the float view in source 0 into word 5 (high) and
    // word 6 (low); s: signed high halves; g: the value negated.
    void SplitFloatView(const CodeGenInstr& rec, MUINT32 s, MUINT32 g);
    // The float view (word 5) of the halves in source 0 (high) and 1 (low).
    void JoinIntegerHalves(const CodeGenInstr& rec);

    // ---- relative access in reader records (1 done, 0 refused)

    // Sources 0-4 indexed by a general-file register (but constants of a
    // reach above 4) become fresh temporaries filled by compare chains.
    MBOOL ExpandRelativeSources(CodeGenInstr& rec);
    MBOOL ExpandRelativeSource(OperandWord s, OperandWord x, MUINT32 first, MUINT32 last, MUINT32 T);
    // A destination indexed by a general-file register is written into a
    // fresh temporary, unpredicated.
    MBOOL RedirectRelativeDestination(CodeGenInstr& rec);
    // After the builder: the chain that copies the temporary D into the
    // element the saved record's index names, in the lanes its predicate
    // passes when it has one.
    MBOOL FinishRelativeDestination(const CodeGenInstr& saved, OperandWord D);
    MBOOL WriteRelativeDestination(OperandWord d, OperandWord x, MUINT32 first, MUINT32 last, OperandWord D,
                                   MUINT32 uiModeWord, OperandWord predicate = kEmptyOperand);

    // ---- the object-code token-stream reader

    // Reads a compiled GLSL shader (n words, the version token first) into
    // a fresh or reset context; 1 on success, 0 on failure. pvSettings is
    // the PixelInputSettings, pKeys the reader options record; the two
    // default arrays may be null.
    MBOOL ReadTokenStream(MUINT32 n, const MUINT32* puiStream, const void* pvSettings, const TextureUnitKeyTable* pKeys,
                          const void* pvVectors, const void* pvScalars);
    MBOOL ReaderPrologue(const TextureUnitKeyTable* pKeys);
    MBOOL ReaderEpilogue(const TextureUnitKeyTable* pKeys);
    MBOOL SaturateMarkedOutputs();
    // Reads a program of the intermediate form into a fresh or reset
    // context; 1 on success, 0 on failure.
    MBOOL ReadIrProgram(const ShaderIrProgram* pProgram, const TextureUnitKeyTable* pKeys, const void* pvVectors,
                        const void* pvScalars);
    // Translates a parsed shader-model-4.0 program into a fresh or reset
    // context: declarations recorded, flow opened and closed, every
    // executable instruction decoded and lowered; 1 on success, 0 on
    // failure (geometry programs, operands outside their fields, a failed
    // builder of flow). puiDefaults: four values per entry of the binding's
    // register map, or null for {1, 0, 0, 0}.
    MBOOL TranslateSm4Program(const Sm4Program* pProgram, const TextureUnitKeyTable* pKeys,
                              const Sm4StageRecord* pStage, Sm4BindingInfo* pBinding, const MUINT32* puiDefaults);
    // The caller's integer vector and boolean constants for registers 0-15
    // the program did not define; 0 when a list cannot grow.
    MBOOL AddConstantDefaults(const void* pvVectors, const void* pvScalars);

    // ---- decoding of shader-model-4.0 instructions

    // Literal k as constant operand 0x2000F000 + 2k (always a new entry);
    // none, and the compile failed, when the table cannot grow.
    OperandWord AddLiteralConstant(MUINT32 x, MUINT32 y, MUINT32 z, MUINT32 w);
    OperandWord ConvertSm4DestOperand(const Sm4Operand* pOperand) const;
    OperandWord ConvertSm4SourceOperand(const Sm4Operand* pOperand);
    // The integer view of an operand's index register, or none.
    OperandWord ConvertSm4IndexOperand(const Sm4Operand* pOperand) const;
    // The record of an instruction: opcode, operands, index registers, the
    // current block's mode word; relatively addressed sources 0 to 3
    // expanded into select chains.
    void DecodeInstruction(const Sm4Instruction& instr, CodeGenInstr& rec);
    static void DecodeSm4(CodeGenContext& ctx, const Sm4Instruction& instr, CodeGenInstr& rec);
    // The texel-offset operand of a load or sample: the literal (u, v, w,
    // 0), plus 0.5 each for LD and LD_MS, or none when all three are 0.
    OperandWord Sm4TexelOffset(const Sm4Instruction& instr);

    // ---- sample nodes

    // One texture-path read of register d (slice k) into the current block,
    // with the unit's binding and the address's input description copied.
    void EmitSampleNode(const CodeGenInstr& rec, MUINT32 d, MUINT32 uiBias, MUINT32 uiProjected, MUINT32 uiExplicitLod,
                        MUINT32 uiGradients, MUINT32 uiSecondFetch, MUINT32 k);

    // ---- source preparation and the basic arithmetic builders

    // Sources 0 to n - 1 that are addressed relatively become temporaries
    // loaded from the constant store; three address temporaries are taken
    // on every call.
    void LowerRelativeSources(CodeGenInstr& rec, MUINT32 n);
    // Sources 0 to n - 1 with an absolute-value modifier are moved into
    // temporaries; uiKeepMask chooses the destination's write mask for an
    // identity swizzle (else all four components).
    void LowerSourceModifiers(CodeGenInstr& rec, MUINT32 n, MUINT32 uiKeepMask);
    void EmitMov(CodeGenInstr& rec);
    void EmitAdd(CodeGenInstr& rec);
    void EmitMul(CodeGenInstr& rec);
    void EmitMad(CodeGenInstr& rec);
    void EmitReaderMinMax(CodeGenInstr& rec);
    void EmitAbs(CodeGenInstr& rec);
    void EmitSgn(CodeGenInstr& rec);
    void EmitFrc(CodeGenInstr& rec);

    // The constant-store load of source S addressed by index X through the
    // work record A and the address temporaries from T0: the operand that
    // reads the loaded register (S's swizzle and modifier kept).
    OperandWord LoadRelative(const CodeGenInstr& A, OperandWord S, OperandWord X, MUINT32 T0);

    // ---- the split-integer form: 32-bit integers as two 16-bit halves

    // The first-reader mask F and remap swizzle R of a source read under a
    // write mask; the source's selectors of the other components are filled.
    static void DedupSwizzle(OperandWord* puiSource, MUINT32 uiMask, MUINT32* puiFirst, MUINT32* puiRemap);
    // dest = source 0 + source 2 where source 0 compares true against
    // source 1, else source 0.
    void EmitConditionalAdd(const CodeGenInstr& rec);
    // A half of 65536 or more loses 65536; a negative half gains 65536.
    void EmitCarryWrap(const CodeGenInstr& rec);
    void EmitBorrowWrap(const CodeGenInstr& rec);
    // An unsigned half of 32768 or more loses 65536.
    void EmitSignWrap(const CodeGenInstr& rec);
    // Sources 0 to n - 1 in split form in fresh temporaries; s: signed high
    // halves.
    void SplitIntegerSources(CodeGenInstr& rec, MUINT32 n, MUINT32 s);
    // Word 5 (high halves) and word 6 (low halves) of the negated split
    // integer source 0 (high), source 1 (low).
    void NegateHalves(const CodeGenInstr& rec);

    // ---- integer arithmetic and conversions (sources in the opcode word's
    // shader-model-4.0 numbering)

    // Word 5 = floor(source 0 x source 2), word 6 = source 0 - source 1 x
    // that: division by a power of two (source 2 its reciprocal).
    void EmitFloorDivMod(const CodeGenInstr& rec);
    // Word 6 = source 1 mod 65536, word 5 = source 0 + the carry.
    void NormalizeHalves(const CodeGenInstr& rec);
    // The exact product of two 16-bit values as halves (word 5 high).
    void EmitMulHalves(const CodeGenInstr& rec);
    void EmitIntegerAdd(CodeGenInstr& rec);
    void EmitIntegerMul(CodeGenInstr& rec);
    void EmitIntegerMad(CodeGenInstr& rec);
    void EmitIntegerNegate(CodeGenInstr& rec);
    void EmitIntegerMove(CodeGenInstr& rec);
    void EmitIntToFloat(CodeGenInstr& rec);
    void EmitFloatToInt(CodeGenInstr& rec);
    void EmitIntegerCompare(CodeGenInstr& rec);
    void EmitIntegerMinMax(CodeGenInstr& rec);
    void EmitBitwiseLogic(CodeGenInstr& rec);
    void EmitShiftLeft(CodeGenInstr& rec);
    void EmitShiftRight(CodeGenInstr& rec);
    // Set on comparison: mode 0 legalises and appends, mode 1 builds the
    // compare from direct nodes.
    void EmitSetCompare(CodeGenInstr& rec, MUINT32 uiMode);
    void EmitCompareNodes(const CodeGenInstr& rec);
    void EmitSge(CodeGenInstr& rec);
    void EmitSlt(CodeGenInstr& rec);

    // ---- selects and comparisons with their operand legalisation

    void EmitCmp(CodeGenInstr& rec);
    void EmitDerivative(CodeGenInstr& rec);
    void EmitReaderBinary(CodeGenInstr& rec);
    // The shader-model-4.0 MIN and MAX: a NaN result gives source 1.
    void EmitMinMax(CodeGenInstr& rec);
    // The shader-model-4.0 EQ, GE, LT, NE: all ones or 0 in split form.
    void EmitFloatCompare(CodeGenInstr& rec);
    // d = s clamped to [0, 1], NaN to 0.
    void EmitSaturate(OperandWord s, OperandWord d);

    // ---- dot products, matrix rows and the function-sequence builders

    void EmitDp2(CodeGenInstr& rec);
    void EmitDp3(CodeGenInstr& rec);
    void EmitDp4(CodeGenInstr& rec);
    void EmitM4x4(CodeGenInstr& rec);
    void EmitM4x3(CodeGenInstr& rec);
    void EmitM3x4(CodeGenInstr& rec);
    void EmitM3x3(CodeGenInstr& rec);
    void EmitM3x2(CodeGenInstr& rec);
    void EmitDst(CodeGenInstr& rec);
    void EmitNrm(CodeGenInstr& rec);
    void EmitCrs(CodeGenInstr& rec);
    void EmitRcpSequence(CodeGenInstr& rec);
    void EmitRsqSequence(CodeGenInstr& rec);
    void EmitExpSequence(CodeGenInstr& rec);
    void EmitLogSequence(CodeGenInstr& rec);
    void EmitReaderSinCos(CodeGenInstr& rec);
    void EmitSinCosSequence(CodeGenInstr& rec);
    // A source whose x and y selectors name different halves, gathered
    // into a half temporary for the two-lane dot product.
    void GatherHalf(CodeGenInstr& rec, MUINT32 i);
    // The constant pair and (vertex programs) input pair rules on sources
    // 0 and 1: source 0 moves.
    void ApplyPortRules(CodeGenInstr& rec, bool bInputPair);

    // ---- reciprocal, roots, logarithm, sine and cosine

    // RCP (6), RSQ (7), EXP (14) or LOG (15) per component; another opcode
    // word fails the compile.
    void EmitExp(CodeGenInstr& rec);
    void EmitLog(CodeGenInstr& rec);
    void EmitDiv(CodeGenInstr& rec);
    void EmitRsq(CodeGenInstr& rec);
    void EmitSqrt(CodeGenInstr& rec);
    // Word 5 the sine, word 6 the cosine of source 0.
    void EmitSinCos(CodeGenInstr& rec);

    // ---- the block discipline and the conditional blocks (1 done, 0 failed)

    MUINT32 BlockDepth() const;
    // The id of the innermost open block of the kind, 0 when none.
    MINT32 InnermostId(MUINT32 uiKind) const;
    // Takes the kind's next id as the current one and stores the block (the
    // factory's reference) under it: the map's block, or null when the id
    // is taken or the block could not be made or stored.
    CodeGenBlock* MapNewBlock(ConstructMap& map, CodeGenBlock* pBlock);
    // The block as the current block's next node, then on the stack.
    MBOOL AttachAndPush(CodeGenBlock* pBlock);
    // Pops the block the kind's current id names (or, unchecked, the top
    // when no block of the kind is open) and recomputes the current id;
    // *puiFlag the popped block's divergence flag. Null when it may not.
    CodeGenBlock* PopMappedBlock(ConstructMap& map, MUINT32 uiKind, bool bUncheckedClose, MUINT32* puiFlag);
    CodeGenInstr IrComparison(const ShaderIrInstruction& instr, bool bIfRewrites);
    void PrepareComparison(CodeGenInstr& r);
    MBOOL EmitIf(const ShaderIrInstruction& instr);
    MBOOL EmitIfObjectCode(CodeGenInstr& rec);
    MBOOL EmitElse();
    MBOOL EmitEndIf();
    MBOOL EmitEndIfObjectCode() { return EmitEndIf(); }
    // The shader-model-4.0 IF: the integer source 0 tested against 0 by its
    // two halves; uiNonZero: the nonzero test.
    MBOOL EmitIfSm4(const CodeGenInstr& rec, MUINT32 uiNonZero);
    // IF r.x != 0 for intermediate-form temporary r: a comparison conditional
    // block against the form's constant 0.
    MBOOL EmitIfTempNonZero(MUINT32 uiTemp);

    // ---- loops and plain blocks (1 done, 0 failed)

    // Appends the integer-constant record {p, second, v, v, v, v, 0, 0} at
    // position p; 0 (and the compile failed) when the array cannot grow.
    MBOOL AppendIntConst(MUINT32 uiSecond, MINT32 iValue, MUINT32* puiRegister);
    MBOOL EmitRep(const ShaderIrInstruction& instr);
    MBOOL EmitLoop(const ShaderIrInstruction& instr);
    MBOOL EmitEndRep();
    MBOOL EmitEndLoop();
    MBOOL EmitEndLoopObjectCode();
    // A shader-model-4.0 LOOP at nesting depth d on integer constant c (a
    // default constant of the depth when negative).
    MBOOL EmitLoopSm4(const Sm4Instruction& instr, MUINT32 uiDepth, MINT32 iConst, MUINT32 uiFlag);
    // The object code's loop: count from the reader's value table or 32,
    // left where the exit test in word 12 holds.
    MBOOL EmitLoopObjectCode(CodeGenInstr& rec);
    // Opens one loop block of an object-code loop on a new integer constant
    // of the count (uiSecond its second register word); uiCountSplit marks
    // the inner loop of a count split over two.
    MBOOL OpenObjectCodeLoop(MUINT32 uiSecond, MINT32 iCount, MUINT32 uiCountSplit);
    MBOOL OpenPlainBlock();
    MBOOL ClosePlainBlock();

    // ---- functions (1 done, 0 failed)

    MBOOL EmitLabel(MINT32 iLabel);
    MBOOL EmitCall(MINT32 iLabel);
    MBOOL EmitCallNz(const ShaderIrInstruction& instr);
    MBOOL EmitFunctionEnd();
    MBOOL EmitFunctionObjectCode(const CodeGenInstr& rec);
    MBOOL EmitFunctionEndObjectCode();
    MBOOL EmitCallObjectCode(const CodeGenInstr& rec);

    // ---- switches (1 done, 0 failed); records decoded, selector in source 0

    MBOOL EmitSwitch(const CodeGenInstr& rec);
    MBOOL EmitCase(const CodeGenInstr& rec);
    // The program's instructions after the DEFAULT at uiPosition are
    // scanned for the CASE labels of the same switch, each decoded into a
    // record by the translator's decoder.
    using Sm4Decoder = void (*)(CodeGenContext& ctx, const Sm4Instruction& instr, CodeGenInstr& rec);
    MBOOL EmitDefault(const CodeGenInstr& rec, const Sm4Program& program, MUINT32 uiPosition, Sm4Decoder decode);
    MBOOL EmitEndSwitch();

    // ---- jumps out of blocks (1 done, 0 failed)

    MBOOL EmitBreak(const ShaderIrInstruction& instr);
    MBOOL EmitBreakSm4();
    MBOOL EmitContinueSm4();
    MBOOL EmitReturnJump();
    MBOOL EmitBreakObjectCode(const CodeGenInstr& rec);
    // The distance from the top of the block stack of the innermost block
    // of one of the kinds (bit k: kind k), or -1.
    MINT32 DistanceTo(MUINT32 uiKinds) const;

    // ---- texture sizes

    // Bit 16+i of the result is the mask bit that selector i of the swizzle
    // (bits 16-23) names.
    static MUINT32 SwizzleWriteMask(MUINT32 uiMask, MUINT32 uiSwizzle);
    const CgDeclRecord* FindResourceDecl(MUINT32 uiKey) const;
    // Binds a (resource, sampler) register pair to a unit slot and finds the
    // resource's declaration. An undeclared resource or a slot the key table
    // cannot hold fails the compile and answers null.
    const CgDeclRecord* BindResource(Sm4BindingInfo* pBinding, MUINT32 uiResource, MUINT32 uiSampler,
                                     MUINT32 uiWithOffset, MUINT32* puiSlot);
    // The constant of a texture-unit group for a slot (the compile fails
    // for a slot the groups have no room for).
    OperandWord UnitConstant(MUINT32 uiGroup, MUINT32 uiSlot);
    // The size of the mip level in source 0 (a float) of the unit in source
    // 1 (its swizzle the resource's) and the resource in source 2; the
    // size, array and mip masks after the swizzle come back.
    void EmitTextureSize(const CodeGenInstr& rec, MUINT32 uiReciprocal, MUINT32 uiRangeCheck, MUINT32* puiSize,
                         MUINT32* puiArray, MUINT32* puiMip);
    // ---- texture coordinates

    // Address mode (1 wrap, 2 mirror, 3 clamp, 4 border, 5 mirror once;
    // other values wrap) of source 0 into the destination's one component.
    void EmitAddressMode(const CodeGenInstr& rec, MUINT32 uiMode);
    // dest = source 1 + frac(source 0.x) x (source 2 - source 1).
    void EmitLerpByFraction(const CodeGenInstr& rec);
    // The values of sources 1 to 4 at (x0, y0), (x1, y0), (x0, y1), (x1, y1)
    // blended by the fractions of source 0's x and y.
    void EmitBilinearBlend(const CodeGenInstr& rec);
    // dest becomes the average of sources 0 to 2 where source 3 compares
    // true against 0 under code a and source 4 under code b.
    void EmitCornerAverage(const CodeGenInstr& rec, MUINT32 a, MUINT32 b);
    // Per written component: s, t, major axis or face number of the cube
    // face of direction source 1, for the vector source 0; source 2 the
    // axis differences (|x| - |z|, |y| - |z|, |x| - |y|).
    void EmitCubeFaceSelect(const CodeGenInstr& rec);
    // Direction source 0 to face coordinates (word 5: s, t, face) and, with
    // the gradients of sources 1 and 2, face gradients (word 6).
    void EmitCubeCoordinates(const CodeGenInstr& rec);

    // ---- level of detail

    // log2 of the longer gradient (sources 1 and 2) in texels of the slot in
    // source 0, into the destination, for a dimension class.
    void EmitLodFromGradients(const CodeGenInstr& rec, MUINT32 uiDim);
    // The LOD of a sampling operation (opcode 69-74): source 0 coordinate,
    // source 1 the slot, source 2 explicit LOD, bias or x gradient, source
    // 3 the y gradient; destination x the LOD, y (when written) the LOD
    // plus the unit's bias; word 6 the cube face coordinate or none.
    void EmitLevelOfDetail(const CodeGenInstr& rec, MUINT32 uiDim, MUINT32 uiClamp, MUINT32 uiNearest);
    // The coordinate in source 0 moved by offset / level size in the size
    // components (source 1 the slot, 2 the resource, 3 and 4 LOD or
    // gradients); the array and mip components kept.
    void EmitTexelOffset(const CodeGenInstr& rec, MUINT32 uiDim, OperandWord offset, MUINT32 uiNested,
                         MUINT32* puiSize = nullptr, MUINT32* puiArray = nullptr, MUINT32* puiMip = nullptr);

    // ---- sampling

    // The unit's binding record, once per slot, from the resource's
    // declaration.
    void AddSamplerBinding(MUINT32 uiSlot, const CgDeclRecord& decl);
    // The fetched texel in register r converted for the unit's format.
    void ConvertTexelResult(const CodeGenInstr& rec, MUINT32 r, MUINT32 uiSlot, const TextureUnitKeyTable* pKeys);
    void ConvertTexelFormat(const CodeGenInstr& rec, MUINT32 r, MUINT64 key, MUINT32 uiSaturate);
    // A depth texel in x expanded in place by the 2-bit depth mode: 0
    // luminance, 1 intensity, 2 alpha; mode 3 fails the compile.
    void AppendTexelExpand(const CodeGenInstr& rec, MUINT32 r, MUINT32 uiMode);
    // The gradients of a gradient fetch (source 0 the coordinate in a
    // temporary c, source 1 the unit, sources 2 and 3 the x and y
    // gradients, destination c.w) handed to the unit for a dimension class:
    // the level into c.w for three-dimensional textures.
    void EmitGradientSetup(const CodeGenInstr& rec, MUINT32 uiDim);
    // The sample nodes of a prepared record (source 0 coordinate, source 1
    // the unit operand) and the move of the converted texel into the
    // destination through the resource's swizzle.
    void EmitTextureFetch(CodeGenInstr& rec, MUINT32 uiBias, MUINT32 uiProjected, MUINT32 uiExplicitLod,
                          MUINT32 uiGradients, const TextureUnitKeyTable* pKeys, MUINT32 uiArray);
    // TEX, TEXLDL and TEXLDD of the object-code and IR readers: the unit's
    // binding from its sampler declaration (the dimension its nodes read
    // their coordinates by), then the fetch.
    void EmitTextureSample(CodeGenInstr& rec, MUINT32 uiBias, MUINT32 uiProjected, MUINT32 uiExplicitLod,
                           MUINT32 uiGradients, const TextureUnitKeyTable* pKeys);
    // SAMPLE, SAMPLE_L, SAMPLE_B: source 0 coordinate, 1 resource, 2
    // sampler, 3 LOD or bias; offset the texel offset's literal or none.
    void EmitSample(CodeGenInstr& rec, Sm4BindingInfo* pBinding, const TextureUnitKeyTable* pKeys, OperandWord offset,
                    MUINT32 uiClamp, MUINT32 uiNested, MUINT32 uiForceArray);

    // The value among n (at most 64) in the registers from *puiBase that
    // the float index *puiIndex (from 0) names: plain registers and/or
    // their split halves (wide) under the mask, into a fresh temporary that
    // replaces *puiBase; 0.0 when n is 0, and the index becomes none.
    void SelectByIndex(OperandWord* puiBase, OperandWord* puiIndex, MUINT32 uiMask, MUINT32 uiPlain, MUINT32 uiWide,
                       MUINT32 n);
    // Sources 0 to 4 read with an index register: the constant-buffer
    // vector the index names, fetched from the constant-buffer texture.
    void ResolveIndexedSources(CodeGenInstr& rec);
    // Trilinear filtering: two SAMPLE_L at the levels around the LOD,
    // blended by its fraction.
    void EmitSampleMipBlend(CodeGenInstr& rec, Sm4BindingInfo* pBinding, const TextureUnitKeyTable* pKeys,
                            OperandWord offset, MUINT32 uiClamp, MUINT32 uiSlot, MUINT32 uiDim);
    // SAMPLE_L, SAMPLE_D, SAMPLE_B: source 3 the LOD, x gradient or bias,
    // source 4 the y gradient.
    void EmitSampleExplicit(CodeGenInstr& rec, Sm4BindingInfo* pBinding, const TextureUnitKeyTable* pKeys,
                            OperandWord offset);
    // LD, LD_MS: source 0 the integer texel address (w the level), source 1
    // the resource.
    void EmitLoad(CodeGenInstr& rec, Sm4BindingInfo* pBinding, const TextureUnitKeyTable* pKeys, OperandWord offset);
    // A prepared sample (source 0 coordinate, 1 the unit operand) on a
    // unit whose addressing the key has emulated: the address modes, the
    // block of slices the texel lies in, and the fetch of that slice.
    void EmitEmulatedFetch(CodeGenInstr& rec, const TextureUnitKeyTable* pKeys);
    // SAMPLE_C, SAMPLE_C_LZ: source 3 the reference value.
    void EmitSampleCompare(CodeGenInstr& rec, Sm4BindingInfo* pBinding, const TextureUnitKeyTable* pKeys,
                           OperandWord offset);
    // Depth comparison with point or 2 x 2 filtering at the LOD in source 4
    // (x the LOD, y the LOD plus bias); the comparison code in the control
    // word, source 3 the reference.
    void EmitShadowFilter(const CodeGenInstr& rec, MUINT32 uiDim, MUINT32 uiMin, MUINT32 uiMag,
                          Sm4BindingInfo* pBinding, const TextureUnitKeyTable* pKeys, OperandWord offset);

    // RESINFO: return type 0 float, 1 reciprocal float, 2 unsigned integer.
    void EmitResInfo(CodeGenInstr& rec, Sm4BindingInfo* pBinding, MUINT32 uiReturnType);

    // ---- integer division, kills, discards and integer conditions

    // UDIV: quotient into word 5, remainder into word 6; 0 when the loop
    // could not be opened or closed.
    MBOOL EmitUnsignedDivide(CodeGenInstr& rec);
    void EmitTexKill(const CodeGenInstr& rec);
    void EmitDiscard(CodeGenInstr& rec);
    void EmitMovc(CodeGenInstr& rec);
    void EmitFrontFaceInput(MUINT32 i, MUINT32 uiMask);
    void EmitPatternKill(const TextureUnitKeyTable* pKeys);
    void EmitCoverageAlpha(const TextureUnitKeyTable* pKeys);
    void EmitIntegerInput(MUINT32 i, MUINT32 uiMask, MUINT32 a, MUINT32 b);

    // ---- moves at the start and the end of a program

    // The kill and address registers cleared.
    void EmitFixedMove();
    // The depth register cleared and a kill result forced.
    void EmitDepthKillInit();
    // The depth and kill result into the hardware's depth-and-kill register.
    void EmitDepthKillOutput();
    // The written outputs into the hardware output file.
    void EmitOutputMoves();

    // ---- composite arithmetic and rounding

    void EmitPow(CodeGenInstr& rec);
    void EmitLit(CodeGenInstr& rec);
    void EmitLrp(CodeGenInstr& rec);
    // FLOOR (0x8000), CEIL (0x8001), TRUNC (0x8002): the record's own opcode.
    void EmitRoundDown(CodeGenInstr& rec);
    void EmitRoundUp(CodeGenInstr& rec) { EmitRoundDown(rec); }
    void EmitRoundToZero(CodeGenInstr& rec) { EmitRoundDown(rec); }
    void EmitRoundNearestEven(CodeGenInstr& rec);
    void EmitM2x2(CodeGenInstr& rec);

    // The kinds of source move: an absolute-value source, a negated source,
    // a source that takes a port another source needs.
    enum SourceMove : MUINT32 { kModifierMove, kNegateMove, kPortMove };
    // Moves source i of rec through the move record M into a fresh
    // temporary and rewrites the source to read it.
    void MoveSource(CodeGenInstr& rec, MUINT32 i, SourceMove kind, const CodeGenInstr& M, MUINT32 uiKeepMask);
    // The move record of rec: tag words cleared, opcode MOV.
    static CodeGenInstr MoveRecord(const CodeGenInstr& rec);
    // When one of sources 0 to n - 1 names the destination, the record is
    // redirected into a temporary and *pFinal receives the move that writes
    // the destination afterwards (1); else 0 and nothing changes.
    MBOOL RedirectOverlap(CodeGenInstr& rec, MUINT32 n, CodeGenInstr* pFinal);
    // The redirection itself: the record computes into a fresh temporary
    // (tag words cleared, flags kept) and *pFinal moves it into place.
    void RedirectToTemporary(CodeGenInstr& rec, CodeGenInstr* pFinal);

    // Scope of one traced record: nodes made inside it belong to it.
    class TraceScope {
    public:
        TraceScope(CodeGenContext& ctx, MUINT32 uiForm, const CodeGenInstr& rec) : m_ctx(ctx) {
            if (ctx.m_pTrace != nullptr && ctx.m_uiTraceDepth == 0) ctx.m_pTrace->OnRecord(uiForm, rec);
            ++ctx.m_uiTraceDepth;
        }
        ~TraceScope() { --m_ctx.m_uiTraceDepth; }
        TraceScope(const TraceScope&) = delete;
        TraceScope& operator=(const TraceScope&) = delete;

    private:
        CodeGenContext& m_ctx;
    };

    // Scope of one control-flow appender: its nodes belong to it.
    class FlowTraceScope {
    public:
        FlowTraceScope(CodeGenContext& ctx, MUINT32 uiForm, OperandWord operand = kEmptyOperand, MINT32 iLevel = 0,
                       MUINT32 uiCrossing = 0, const CodeGenInstr* pRec = nullptr)
            : m_ctx(ctx) {
            if (ctx.m_pTrace != nullptr && ctx.m_uiTraceDepth == 0)
                ctx.m_pTrace->OnFlow(uiForm, operand, iLevel, uiCrossing, pRec);
            ++ctx.m_uiTraceDepth;
        }
        ~FlowTraceScope() { --m_ctx.m_uiTraceDepth; }
        FlowTraceScope(const FlowTraceScope&) = delete;
        FlowTraceScope& operator=(const FlowTraceScope&) = delete;

    private:
        CodeGenContext& m_ctx;
    };

private:
    // Flags, version, binding records and the constant-declaration count;
    // kCodeGenSuccess or kCodeGenFailure.
    MUINT32 SerializeHeader(HwProgramSet* pSet) const;
    template <class L>
    MBOOL OpenLoop(ConstructMap& map, MUINT32 i);
    template <class L>
    MBOOL CloseLoop(ConstructMap& map, MUINT32 uiKind);
    // The function block of an id, made and stored when the map has none.
    CodeGenFunction* FindOrMakeFunction(MINT32 iId);
    // The switch block of the current switch id, or null.
    CodeGenSwitchBlock* CurrentSwitch();
    // Opens a case body on the flag in T.x (CASE and DEFAULT).
    MBOOL OpenCaseBody(CodeGenSwitchBlock* sw, MUINT32 T);

    MUINT32 m_uiFailed = 0;
    MUINT32 m_uiTraceDepth = 0;
};
