// The optimisation passes of the back end and the tables they share.
//
// Every pass works on the flat group-node list of one compiled unit (the
// top-level group or one function) that the compiler holds while its pass
// pipeline runs. SSA construction numbers every definition and links every
// read to its definer; reference analysis counts those links on the defining
// side (per-component uses of each output, distinct referrers of each node);
// the later passes rewrite operands and keep both counts exact, so that dead
// code is whatever the counts show nobody reads. The statement write-back
// carries the nodes' state back into the statements, which the object-code
// writer and the executor read.
//
// Each pass object lives for one pipeline step; its entry points answer true
// for success and false for a failure that fails the compile.
#pragma once

#include <stdint.h>

#include "core/runtime/GlobalAllocator.h"
#include "core/runtime/MTypes.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrGroupNode.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrPool.h"

class BackEndCompiler;
class IrInstruction;
class IrStatementList;
class IrWalkContext;

// A set of nodes, ordered by address.
typedef IrSortedMap<uintptr_t, IrGroupNode*> IrNodeSet;

// The SSA version map: SSA index to the node defining it. Indices are handed
// out densely in list order, so the map is an array; an erased index holds
// no node.
class SsaVersionMap : public MObject {
public:
    explicit SsaVersionMap(TMemoryPool* pPool) : nodes(pPool) {}

    // Enters index -> node; a present index keeps its node. False when the
    // pool fails.
    bool insert(MUINT32 uiIndex, IrGroupNode* pNode);
    IrGroupNode* find(MUINT32 uiIndex) const { return uiIndex < nodes.size() ? nodes[uiIndex] : nullptr; }
    // False when the index is not in the map.
    bool erase(MUINT32 uiIndex);
    void clear() {
        nodes.clear();
        count = 0;
    }
    MUINT32 size() const { return count; }

private:
    IrPoolVector<IrGroupNode*> nodes;
    MUINT32 count = 0;
};

// Register number -> how often a loop-carried value's path meets it.
class CyclicPathNameSet : public MObject {
public:
    explicit CyclicPathNameSet(TMemoryPool* pPool) : names(pPool) {}
    IrSortedMap<MUINT32, MUINT32> names;
};

// SSA index of a loop-carried value -> the registers on its path around the loop.
class CyclicPathInfo : public MObject {
public:
    explicit CyclicPathInfo(TMemoryPool* pPool) : paths(pPool) {}
    ~CyclicPathInfo() { releaseSets(); }
    // Frees every name set and empties the map.
    void releaseSets();
    IrSortedMap<MUINT32, CyclicPathNameSet*> paths;
};

// Writes the table: a title, then one line per loop-carried value in index
// order, "Offset = 12 : Names = (3, 1), (5, 2)", and an empty line.
void WriteCyclicPathReport(TInfoSink& sink, const CyclicPathInfo& paths);

// ---- helpers shared by the passes

// The scalar operand naming the index source of a relative operand: the
// address register (or the loop counter, or the constant offset) as a read
// of one component. The default operand for an operand that is not relative.
IrOperand IrAddressOperand(const IrOperand& relative);
// Copies the identity of an operand (its register, SSA index, value and
// flags) and leaves its addressing, swizzle and mask.
void IrTakeRegister(IrOperand& to, const IrOperand& from);
// Takes one use of each component the operand reads from its definer, and of
// the address component from its address definer; false when a definer has
// no output for what the operand names.
bool IrReleaseOperandUses(const IrOperand& operand, IrGroupNode* pDefNode, IrGroupNode* pAddressDefNode);
// Adds them back (the same accounting for a new definer).
bool IrAddOperandUses(const IrOperand& operand, IrGroupNode* pDefNode, IrGroupNode* pAddressDefNode);
// The swizzle of an operand read through another: selector c of the reader
// (for each component c it enables) names the component the inner operand's
// selector picks.
void IrComposeSwizzle(IrOperand& reader, const IrOperand& inner);
// Referrer accounting around a change of one node's slots: the definers the
// node names before (collected by the caller) against those it names now.
// Each definer it no longer names loses one referrer, each new one gains one;
// *pbReleased is set when one was released. False when a set cannot grow.
bool IrSettleReferrers(IrGroupNode* pNode, IrNodeSet& before, IrNodeSet& after, bool* pbReleased);
// The definers a node's slots name, word by word (nulls kept), taken before
// the first change of one of them in a visit. Most visits change no slot:
// nothing is taken then, and no referrer count moves; a visit that changes
// some compares the words afterwards, which shows whether a count moves, and
// settles as IrSettleReferrers does, by marks on the definers instead of
// sets. A pass keeps one snapshot for all its visits, so it allocates once.
class IrSlotSnapshot {
public:
    // At the start of a visit of a node.
    void begin() { touched = false; }
    // Before the visit changes one of the node's definer links; the first
    // call takes the words. False when they cannot be stored.
    bool touch(IrGroupNode* pNode) {
        if (touched) return true;
        touched = true;
        return take(pNode);
    }
    // At the end of the visit: settles as IrSettleReferrers does, against
    // the node's slots now (nothing to settle when no link was touched).
    bool settle(IrGroupNode* pNode, bool* pbReleased) { return !touched || settleTaken(pNode, pbReleased); }

private:
    bool take(IrGroupNode* pNode);
    bool settleTaken(IrGroupNode* pNode, bool* pbReleased);
    bool unchanged(IrGroupNode* pNode) const;

    IrPoolVector<IrGroupNode*> words;
    MUINT32 inputs = 0;
    MUINT32 outputs = 0;
    bool touched = false;
};
// Rewrites a read of its definer's output to read what the definer copied
// (the replacement, with its definer and address definer): register, index
// and addressing by the rules for whole registers, elements and blocks of a
// range, the swizzle composed, and the uses moved to the new definers.
// Unchanged when the replacement addresses another element than the read;
// Failed, with nothing changed, when the sizes do not agree.
enum class IrRetarget : MUINT8 { Done, Unchanged, Failed };
IrRetarget IrRetargetRead(IrOperand& use, IrGroupNode** ppDefNode, IrGroupNode** ppAddressDefNode,
                          const IrOperand& replacement, IrGroupNode* pReplacementDef, IrGroupNode* pReplacementAddress);
// Whether a boundary node (kinds 0 to 3) is an opening node.
bool IrIsOpeningNode(IrGroupNode* pNode);
// The instruction of an instruction node, or null.
IrInstruction* IrInstructionOf(IrGroupNode* pNode);
// A plain move: an instruction node whose mov has no result modifier, no
// shift and no source modifier.
bool IrIsPlainMove(IrGroupNode* pNode);

// ---- the passes, in pipeline order

class SsaPass {
public:
    explicit SsaPass(BackEndCompiler& compiler);
    virtual ~SsaPass() {}
    SsaPass(const SsaPass&) = delete;
    SsaPass& operator=(const SsaPass&) = delete;

    bool run();
    // Carries every node's state back into its statement and removes the
    // statements whose nodes no longer write anything of their own.
    bool writeBackStatements();

private:
    // One definition visible in the scopes: its definer and the output of
    // the definer that holds the operand with its SSA index, and the older
    // definition of the same register. The operand is read through the node
    // rather than copied (a few records a statement in a long program): no
    // output operand changes once the walk has defined it, and an output
    // array that grows may move, so the record keeps the output's number
    // rather than its address.
    struct Record {
        IrGroupNode* defNode;
        MUINT32 output;
        MUINT32 older;

        const IrOperand& definition() const { return *defNode->output(output); }
    };
    static constexpr MUINT32 kNone = ~0u;

    bool pushScope() { return scopeStarts.pushBack(records.size()); }
    void popScope() { scopeStarts.popBack(); }
    // The newest definition of the operand's register, in every scope or in
    // the scopes enclosing the innermost one.
    const Record* findVisible(const IrOperand& operand) const;
    const Record* findOuter(const IrOperand& operand) const;
    bool append(IrGroupNode* pDefNode, MUINT32 uiOutput);
    // Output uiOutput of the node becomes a definition that takes the next
    // SSA indices (count of them).
    bool define(IrGroupNode* pDefNode, MUINT32 uiOutput, MUINT32 uiCount);
    // An implicit definition node before the current node, defining op.
    bool defineImplicitly(IrOperand definition, MUINT32 uiCount, IrGroupNode** ppNode);
    bool resolveAddressUse(IrOperand& operand, IrGroupNode** ppAddressDefNode);
    bool resolveUse(IrOperand& operand, IrGroupNode** ppDefNode);
    // The merge slot of an output of the current node (see there).
    bool resolveMerge(IrOperandSlot& slot);
    bool defineOutput(IrGroupNode* pWriter, MUINT32 i, IrGroupNode** ppLastMerge);
    bool addMergeOutputs(IrGroupNode* pClosing);

    BackEndCompiler& compiler;
    IrGroupNode* current = nullptr;
    MUINT32 nextIndex = 0;
    // Every scope's records, oldest first: one per definition, a few per
    // statement of a long program, so they are kept in segments. A segment
    // of 16 records (256 bytes) fits the rest of a page among the implicit
    // definition nodes made between them.
    IrPoolSegmentedVector<Record, 4> records;
    IrPoolVector<MUINT32> scopeStarts;  // first record of each open scope
    IrPoolVector<MUINT32> newest;       // register number -> newest record (kNone)
};

class ReferencePass {
public:
    explicit ReferencePass(BackEndCompiler& c) : compiler(c) {}
    virtual ~ReferencePass() {}
    ReferencePass(const ReferencePass&) = delete;
    ReferencePass& operator=(const ReferencePass&) = delete;

    bool run();

private:
    BackEndCompiler& compiler;
    IrGroupNode* current = nullptr;
};

class DeadCodePass {
public:
    explicit DeadCodePass(BackEndCompiler& c) : compiler(c) {}
    virtual ~DeadCodePass() {}
    DeadCodePass(const DeadCodePass&) = delete;
    DeadCodePass& operator=(const DeadCodePass&) = delete;

    bool run();

    bool isPinnedOutput(const IrOperand& def) const;
    bool scopeHasNoWork(IrGroupNode* pNode, bool* pbEmpty) const;
    bool isLoopLive(IrGroupNode* pNode, bool* pbLive) const;
    bool buildCyclicPaths(IrGroupNode* pLoop);
    bool hasPathConflict(IrGroupNode* pLoop, MUINT32 j, bool* pbConflict) const;
    // Whether a node inside the loop reads the value that output j's
    // register carries into the loop (the next iteration then reads what
    // the body leaves in it).
    bool loopReadsEntryValue(IrGroupNode* pLoop, MUINT32 j) const;

private:
    bool visit(IrGroupNode* pNode, bool* pbChanged, bool* pbReleased);
    bool narrowFirstOutputUses(IrGroupNode* pNode, bool* pbChanged);
    bool narrowCarriedUses(IrGroupNode* pNode, bool* pbChanged);
    bool traceCyclicPath(IrGroupNode* pStart, IrGroupNode* pStop, IrGroupNode* pLoop, MUINT32 j);
    // The register numbers of the loop's de-merges (a de-merge without one
    // counts as register 0), sorted, for the path walk's membership test; kept
    // for the loop until another one asks, as the dead-code pass changes no
    // register of a de-merge.
    bool takeDeMergeRegisters(IrGroupNode* pLoop);
    bool deleteNode(IrGroupNode* pNode, bool* pbReleased);

    BackEndCompiler& compiler;
    IrGroupNode* current = nullptr;
    IrSlotSnapshot slots;                       // the visited node's definers before the visit
    IrGroupNode* pathsComplete = nullptr;       // the last loop whose carried values all have path sets
    IrPoolVector<CyclicPathNameSet*> loopSets;  // that loop's sets by output (none for output 0)
    IrGroupNode* deMergeLoop = nullptr;         // the loop deMergeRegisters holds
    IrPoolVector<MUINT32> deMergeRegisters;
    // A node on the path walk's stack: its next step, its use positions and
    // its steps (two per use position, one per output), which the walk does
    // not change.
    struct PathFrame {
        IrGroupNode* node;
        MUINT32 step;
        MUINT32 uses;
        MUINT32 steps;
    };
    IrPoolVector<PathFrame> pathStack;
    // A deleted node's statement leaves an empty entry in its list (see
    // IrStatementList::clearAt); the lists with such entries are closed when
    // the pass ends.
    IrPoolVector<IrStatementList*> holedLists;
};

class UselessCodePass {
public:
    explicit UselessCodePass(BackEndCompiler& c);
    virtual ~UselessCodePass() {}
    UselessCodePass(const UselessCodePass&) = delete;
    UselessCodePass& operator=(const UselessCodePass&) = delete;

    // Phase 1: a single-use computation merges into the plain move that copies it.
    bool coalesceMoves();
    // Phase 2: readers of plain moves and element merges read the source directly.
    bool propagateCopies();

private:
    bool recordDefinition(const IrOperand& def, MUINT32 uiKind);
    bool isCurrent(MUINT32 uiRegister, MUINT32 uiIndex) const;
    // Starts a walk: every register counts as not yet written.
    void forgetDefinitions();
    bool mergeIntoMove();
    bool spliceDefinition(IrGroupNode* pDefinition);
    bool bypassOperand(IrOperand& use, IrGroupNode** ppDefNode, IrGroupNode** ppAddressDefNode, bool bFirst,
                       bool bMergeOrDeMerge);
    bool retargetOperand(IrOperand& use, IrGroupNode** ppDefNode, IrGroupNode** ppAddressDefNode,
                         const IrOperand& replacement, IrGroupNode* pReplacementDef, IrGroupNode* pReplacementAddress);

    BackEndCompiler& compiler;
    IrGroupNode* current = nullptr;
    // Register number -> the SSA index of its newest definition met so far
    // in the walk (every write counts, whole or element); 0 for a register
    // not yet written, which every index passes. Register numbers are dense,
    // so the table is an array.
    IrPoolVector<MUINT32> definitions;
    IrSlotSnapshot slots;    // the visited node's definers before the visit
    MUINT32 spliceHint = 0;  // where the last merge left its computation in its statement list
    // Statement lists whose moved computations left holes, closed at the
    // end of phase 1: removing each at once would shift the rest of a long
    // list every time, quadratic in straight-line code.
    IrPoolVector<IrStatementList*> holedLists;
};

class FoldPass {
public:
    explicit FoldPass(BackEndCompiler& c) : compiler(c) {}
    virtual ~FoldPass() {}
    FoldPass(const FoldPass&) = delete;
    FoldPass& operator=(const FoldPass&) = delete;

    bool run();

private:
    bool foldOperand(IrGroupNode* pNode, IrOperand& operand, IrGroupNode** ppDefNode, IrGroupNode** ppAddressDefNode,
                     bool bFirst);
    bool isFoldableDefinition(IrGroupNode* pNode) const;
    bool foldValue(IrOperand& operand, IrGroupNode** ppDefNode, IrGroupNode** ppAddressDefNode);
    bool foldAddress(IrOperand& operand, IrGroupNode** ppDefNode, IrGroupNode** ppAddressDefNode);
    // The definer's instruction evaluated for its output: the constant
    // register holding the result in *pFolded; *pbFolded false when it cannot
    // be evaluated (the operand then stays as it is).
    bool evaluateDefinition(IrGroupNode* pDefinition, const IrOperand& out, IrOperand* pFolded, bool* pbFolded);

    BackEndCompiler& compiler;
    IrGroupNode* current = nullptr;
    bool folded = false;
    IrSlotSnapshot slots;  // the visited node's definers before the visit
};

class SamplerForwardPass {
public:
    explicit SamplerForwardPass(BackEndCompiler& c) : compiler(c) {}
    virtual ~SamplerForwardPass() {}
    SamplerForwardPass(const SamplerForwardPass&) = delete;
    SamplerForwardPass& operator=(const SamplerForwardPass&) = delete;

    bool run();

private:
    bool forwardOnce(IrOperand& use, IrGroupNode** ppDefNode, IrGroupNode** ppAddressDefNode);
    bool substitute(IrOperand& use, IrGroupNode** ppDefNode, IrGroupNode** ppAddressDefNode,
                    const IrOperand& replacement, IrGroupNode* pReplacementDef, IrGroupNode* pReplacementAddress);

    BackEndCompiler& compiler;
    IrGroupNode* current = nullptr;
};

class LoopCountPass {
public:
    explicit LoopCountPass(BackEndCompiler& c);
    virtual ~LoopCountPass();
    LoopCountPass(const LoopCountPass&) = delete;
    LoopCountPass& operator=(const LoopCountPass&) = delete;

    bool assignExactCounts();
    bool assignMaximumCounts();

    // The count of a loop whose passes cannot be counted: the passes the
    // board runs of a loop that only its condition or a break ends.
    static constexpr MUINT32 kUnbounded = 255;
    // Loops are counted exactly up to this many passes less one: the code
    // generator runs a count the board's counter cannot hold (255) as two
    // nested counted loops, at most 255 x 255 passes.
    static constexpr MUINT32 kCountLimit = 255 * 255 + 1;
    // What the passes after the 254th of all loops of a compile may execute:
    // a few loops of the longest counted length.
    static constexpr MUINT32 kExecutionBudget = 1u << 19;

private:
    struct IndexRange {
        MINT32 lowest;
        MINT32 highest;
    };
    struct GroupStackEntry {
        MUINT32 breakSeen;
        MUINT32 kind;
    };

    // Gathers the instructions that compute pZ under the condition of pX or
    // pY, following loop-carried reads around pStop when it is given; pSkip
    // (a node whose value the run already holds) is not followed.
    bool collectDefinitions(IrGroupNode* pStop, IrGroupNode* pX, IrGroupNode* pY, IrGroupNode* pZ,
                            IrGroupNode* pSkip = nullptr);
    bool collectLoopIndexDefinitions(IrGroupNode* pLoop, IrGroupNode* pEntry);
    bool executeDefinitions();
    // Runs the gathered step until the loop's condition is false (or, without
    // one, an index leaves its array): the count, or kUnbounded when the
    // loop still runs after kCountLimit - 1 passes.
    bool iterate(IrGroupNode* pLoop, const IrOperand* pCondition, MUINT32* puiCount);
    // The selection node of a break that every pass of the loop whose
    // closing node is given reaches: a selection straight in the loop's body
    // holding a break of that loop straight in its scope; null when there
    // is none, or when a continue of the loop may skip it.
    static IrGroupNode* findPassBreak(IrGroupNode* pLoopClose);
    bool runInitialValue(IrGroupNode* pEntry);
    bool countIterations(IrGroupNode* pLoop, IrGroupNode* pEntry, IrGroupNode* pBack, const IrOperand& condition,
                         MUINT32* puiCount);
    bool recordIndexRanges(IrGroupNode* pNode);
    bool indexOutOfRange(IrGroupNode* pLoop, bool* pbOut);
    bool countIterationsInRange(IrGroupNode* pLoop, IrGroupNode* pEntry, IrGroupNode* pBack, MUINT32* puiCount);
    bool belongsToLoop(IrGroupNode* pNode, IrGroupNode* pLoop) const;
    // Stage 2 on the closing loop node at the walk's cursor.
    bool boundLoop();
    bool recordUniformBound(IrGroupNode* pLoop, IrGroupNode* pEntry, IrGroupNode* pBack);
    bool makeContext();
    void dropContext();
    bool storeCount(IrGroupNode* pLoop, MUINT32 uiCount, bool bExact);
    bool failStage();

    BackEndCompiler& compiler;
    IrGroupNode* current = nullptr;
    IrWalkContext* context = nullptr;
    // The condition of the loop's break that every pass reaches, while a
    // loop is counted by stage 1 (null: none); true ends the loop.
    const IrOperand* breakCondition = nullptr;
    IrSortedMap<MUINT32, IrInstruction*> definitions;
    IrSortedMap<uintptr_t, IndexRange> indexRanges;
    IrPoolVector<GroupStackEntry> groupStack;
    MUINT32 loopsExamined = 0;
    MUINT32 loopsCounted = 0;
    // The instructions the runs of passes after the 254th may still
    // execute in this compile.
    MUINT32 executionBudget = kExecutionBudget;
};
