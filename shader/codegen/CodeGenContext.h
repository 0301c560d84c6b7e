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
#include "shader/codegen/CodeGenBlock.h"
#include "shader/codegen/CodeGenInstr.h"

struct HwProgram;
class CodeGenHwInstr;
class CodeGenFlowInstr;
struct Sm4StageRecord;
struct Sm4BindingInfo;
struct Sm4Instruction;
struct Sm4Operand;
class Sm4Program;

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
    MUINT32 m_uiUsed;      // bit 0 set by a block that uses the record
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

struct CgIndexableArray {
    MUINT32 m_uiFirstRegister;
    MUINT32 m_uiLength;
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
    static constexpr MUINT32 kOptionRetry = 1;        // conditional lowering
    static constexpr MUINT32 kOptionCountFromRegister = 2;
    static constexpr MUINT32 kOptionStaticLoops = 3;  // loops with a known count are counted at compile time
    static constexpr MUINT32 kOptionRename4 = 4;
    static constexpr MUINT32 kOptionRename5 = 5;
    static constexpr MUINT32 kOptionSm4 = 6;

    static constexpr MUINT32 kMaxType1Decls = 32;
    static constexpr MUINT32 kMaxType6Decls = 16;
    static constexpr MUINT32 kMaxConstDecls = 31744;
    static constexpr MUINT32 kMaxSubPrograms = 1024;

    CgVector<CgDeclRecord> m_vResourceDecls;
    CgVector<CgDeclRecord> m_vType10Decls;
    CgVector<CgDeclRecord> m_vType1Decls;
    CgVector<CgDeclRecord> m_vType6Decls;
    CgVector<CgDeclRecord> m_vConstDecls;
    CgMap<MUINT32, CgTempRecord> m_mTemporaries;  // key 0 holds the conversion's allocation counter
    CgVector<CgConstRecord> m_vConstants;
    CgVector<CgVectorConst> m_vVectorConsts;
    CgVector<CgScalarConst> m_vScalarConsts;
    MUINT32 m_auiFinishMasks[2] = {};
    MUINT32 m_auiDeclTable[32][2] = {};  // zeroed by the constructor only
    MINT32 m_iProgramKind = 0;           // 1 vertex, 0 pixel
    MUINT32 m_uiVersion = 0;             // major in bits 8-15, minor in bits 0-7
    MUINT32 m_uiObjectCodeVersion = 0;
    MUINT32 m_uiOptions = 0;
    CgVector<HwProgram*> m_vSubPrograms;  // owned
    MUINT32 m_uiReaderFlags = 0;          // bit 0: a constant register is addressed relatively
    MUINT32 m_uiLoopFlag = 0;
    MUINT32 m_auiLabelState[2] = {};
    MUINT32 m_uiFlowOpen = 1;             // the flow-state register still needs its set-up
    MUINT32 m_uiSampleFlag = 1;
    ConstructMap m_functions;             // number 0 is the main program; current = the current function
    ConstructMap m_loops;
    ConstructMap m_countedBlocks;
    ConstructMap m_conditionals;
    ConstructMap m_switches;
    ConstructMap m_labels;
    CgList<CodeGenBlock*> m_blockList;    // one reference each; the last is the current block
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

    CgVectorConst* FindVectorConst(MUINT32 uiRegister);
    CgScalarConst* FindScalarConst(MUINT32 uiRegister);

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

    void EmitReciprocalSequence(CodeGenInstr& rec);
    void EmitRsqSequence(CodeGenInstr& rec);
    void EmitExpSequence(CodeGenInstr& rec);
    void EmitLogSequence(CodeGenInstr& rec, MUINT32 uiPartial);
    void EmitLogSequenceFull(CodeGenInstr& rec) { EmitLogSequence(rec, 0); }
    void EmitSinCosSequence(CodeGenInstr& rec);
    void EmitCrossSequence(CodeGenInstr& rec);
    void EmitSinCosHalves(CodeGenInstr& rec);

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
    // The second-view builders of the integer lowering (nothing is appended
    // until the lowering supplies them).
    void SplitFloatView(CodeGenInstr& rec, MUINT32 uiFirst, MUINT32 uiSecond);
    void JoinIntegerHalves(CodeGenInstr& rec);

private:
    MUINT32 m_uiFailed = 0;
};
