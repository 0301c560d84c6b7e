// The flow form of the IR that the optimisation passes work on: one flat,
// doubly linked list of group nodes, built by a walk in mode BuildGroupNodes.
// Each node lists the operands its statement reads (inputs) and the registers
// it writes (outputs); every operand slot names the nodes that define the
// values it reads.
//
// Storage differs by kind: the group kinds and calls keep their records in
// growable pool arrays, instructions in six inputs and two outputs inside the
// node, implicit definitions in one output and no input, element merges in
// one of each. Every record accessor clamps its index into the records
// present (a growable node) or the storage (a fixed node); a growable node
// asked for a record it does not have, or an implicit definition asked for an
// input, is an internal fault, answered with a scratch record, never memory
// outside the node.
//
// Only the closing node of a selection or a loop splits values off (its
// de-merges, one per output), so only the growable nodes keep a de-merge slot
// beside each output record. The nodes a long program has millions of
// (instructions, implicit definitions, element merges) keep none: their
// de-merge reads as an empty slot, as it did when every node carried one
// that nothing wrote.
#pragma once

#include <stdint.h>

#include "core/runtime/MTypes.h"
#include "Common/ICD/GLSLCompiler/Include/InfoSink.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrOperand.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrPool.h"

class IrStatement;
class IrGroup;
class IrFunctionGroup;

enum IrGroupNodeKind : MUINT32 {
    IrNodeSelection = 0,    // "I"
    IrNodeLoop = 1,         // "R"
    IrNodeFunction = 2,     // "F"
    IrNodeGroup = 3,        // "G"
    IrNodeInstruction = 4,  // " "
    IrNodeCall = 5,         // "C"
    IrNodeDefinition = 6,   // "D"
    IrNodeMerge = 7,        // "M"
};

// Node flag bits.
enum : MUINT32 {
    IrNodeFlagShared = 1u << 0,       // "M": two or more referrers
    IrNodeFlagPredicated = 1u << 1,   // "P"
    IrNodeFlagConditional = 1u << 2,  // "C": reads and writes the gp operand
};

// Which word of a slot: the definer of the value, or of its address register.
enum IrSlotWord : MUINT32 {
    IrSlotDef = 0,
    IrSlotAddressDef = 1,
};

class IrGroupNode;

struct IrOperandSlot {
    IrOperand operand;
    IrGroupNode* defNode = nullptr;
    IrGroupNode* addressDefNode = nullptr;

    IrGroupNode** word(MUINT32 uiWhich) { return uiWhich == IrSlotDef ? &defNode : &addressDefNode; }
};

struct IrGroupNodeInput {
    IrOperandSlot slot;
    MUINT32 flags = 1;  // bit 0: P, the input may be narrowed
};

// The de-merge of an output (the value the definition splits off, register
// 0: none) is kept apart from it, see above.
struct IrGroupNodeOutput {
    IrOperandSlot def;               // the operand written
    IrOperandSlot merge;             // the value merging into this definition (register 0: none)
    MUINT32 uses[4] = {0, 0, 0, 0};  // readers per component
    MUINT32 mergeMask = 0;           // 4-bit component mask
};

// Flag bits of IrGroupNode::findOperand.
enum : MUINT32 {
    IrFindShape = 0x1,
    IrFindKind = 0x2,
    IrFindRegister = 0x4,
    IrFindIndex = 0x8,
    IrFindComponents = 0x10,  // enables the per-component tests
    IrFindComponentX = 0x100,
    IrFindInInputs = 0x1000,
    IrFindInOutputs = 0x2000,
    IrFindInMerges = 0x4000,
    IrFindInDeMerges = 0x8000,
};

class IrGroupNode {
public:
    IrGroupNode(const IrGroupNode&) = delete;
    IrGroupNode& operator=(const IrGroupNode&) = delete;
    virtual ~IrGroupNode() {}

    MUINT32 getKind() const { return kind; }
    // Appends an input made from a copy of the operand; false when nothing
    // was added (pool failure or full fixed storage).
    virtual bool addInput(const IrOperand& operand) = 0;
    MUINT32 inputCount() const { return inputs; }
    virtual void clearInputs() = 0;
    virtual bool addOutput(const IrOperand& operand) = 0;
    // Takes over the input records of a node that has left the list, as
    // they are (operands, definers, flags), in place of copies; the other
    // node is left without inputs, so a stray read of them is a fault. False,
    // with both nodes as they were, when this node's storage cannot take
    // records it does not hold itself (then the caller copies them).
    bool takeInputsOf(IrGroupNode* pFrom) {
        if (!takesForeignInputs() || pFrom == nullptr || pFrom == this || pFrom->inputRoom == 0) return false;
        setInputs(pFrom->inputArray, pFrom->inputRoom, pFrom->inputs);
        pFrom->setInputs(nullptr, 0, 0);
        return true;
    }
    MUINT32 outputCount() const { return outputs; }
    // The records, their index clamped as the node's storage says (see above).
    IrGroupNodeInput& inputRecord(MUINT32 i) {
        return inputRoom != 0 ? inputArray[i < inputRoom ? i : inputRoom - 1] : missingInput();
    }
    IrGroupNodeOutput& outputRecord(MUINT32 i) {
        return outputRoom != 0 ? outputArray[i < outputRoom ? i : outputRoom - 1] : missingOutput();
    }

    // Output i's de-merge slot, its index clamped as outputRecord's; an
    // empty slot on a node that keeps none (what is written to it is lost).
    IrOperandSlot& deMergeSlot(MUINT32 i) {
        if (outputRoom == 0) return missingDeMerge();
        return deMergeArray != nullptr ? deMergeArray[i < outputRoom ? i : outputRoom - 1] : emptyDeMerge();
    }

    // The records present, as arrays of inputCount() and outputCount()
    // records, for the walks over all of them (no index to clamp). The
    // de-merge slots are null on a node that keeps none: every one of its
    // de-merges is empty then, which names no definer and reads nothing.
    IrGroupNodeInput* presentInputs() { return inputArray; }
    IrGroupNodeOutput* presentOutputs() { return outputArray; }
    IrOperandSlot* presentDeMerges() { return deMergeArray; }

    // The slot operations, all through the two record accessors.
    IrGroupNode** inputRef(MUINT32 i, MUINT32 uiWhich) { return inputRecord(i).slot.word(uiWhich); }
    IrOperand* input(MUINT32 i) { return &inputRecord(i).slot.operand; }
    IrGroupNode** outputRef(MUINT32 i, MUINT32 uiWhich) { return outputRecord(i).def.word(uiWhich); }
    IrOperand* output(MUINT32 i) { return &outputRecord(i).def.operand; }
    IrGroupNode** mergeRef(MUINT32 i, MUINT32 uiWhich) { return outputRecord(i).merge.word(uiWhich); }
    IrOperand* merge(MUINT32 i) { return &outputRecord(i).merge.operand; }
    IrGroupNode** deMergeRef(MUINT32 i, MUINT32 uiWhich) { return deMergeSlot(i).word(uiWhich); }
    IrOperand* deMerge(MUINT32 i) { return &deMergeSlot(i).operand; }
    void setInputPFlag(MUINT32 i, MUINT32 uiBit) {
        IrGroupNodeInput& r = inputRecord(i);
        r.flags = (r.flags & ~1u) | (uiBit & 1u);
    }
    MUINT32 inputPFlag(MUINT32 i) { return inputRecord(i).flags & 1u; }
    void setMergeMask(MUINT32 i, MUINT32 uiMask) { outputRecord(i).mergeMask = uiMask & IrMaskXYZW; }
    MUINT32 mergeMask(MUINT32 i) { return outputRecord(i).mergeMask; }
    void addUse(MUINT32 i, MUINT32 c) {
        ++outputRecord(i).uses[c & 3];
        countsChanged = 1;
    }
    void removeUse(MUINT32 i, MUINT32 c) {
        MUINT32& u = outputRecord(i).uses[c & 3];
        if (u != 0) --u;
        countsChanged = 1;
    }
    void clearUse(MUINT32 i, MUINT32 c, MUINT32 uiAll) {
        if (uiAll != 0) {
            countsChanged = 1;
            outputRecord(i).uses[c & 3] = 0;
        } else {
            removeUse(i, c);
        }
    }
    MUINT32 useCount(MUINT32 i, MUINT32 c) { return outputRecord(i).uses[c & 3]; }
    // One use more, or one less (clearUse without uiAll), of each component
    // in the 4-bit set, on output i's record found once.
    void addUses(MUINT32 i, MUINT32 uiComponents) {
        if (uiComponents == 0) return;
        MUINT32* puiUses = outputRecord(i).uses;
        for (MUINT32 c = 0; c < 4; ++c) {
            if (uiComponents & (1u << c)) ++puiUses[c];
        }
        countsChanged = 1;
    }
    void removeUses(MUINT32 i, MUINT32 uiComponents) {
        if (uiComponents == 0) return;
        MUINT32* puiUses = outputRecord(i).uses;
        for (MUINT32 c = 0; c < 4; ++c) {
            if ((uiComponents & (1u << c)) && puiUses[c] != 0) --puiUses[c];
        }
        countsChanged = 1;
    }

    // True when a selected operand of the node matches (IrFind* flags).
    bool findOperand(const IrOperand& operand, MUINT32 uiFlags);
    // The dump line, to the sink's debug stream.
    void dump(TInfoSink& sink);

    // List operations on a list given by the addresses of its head and tail.
    static void append(IrGroupNode* pNode, IrGroupNode** ppHead, IrGroupNode** ppTail);
    static void prepend(IrGroupNode* pNode, IrGroupNode** ppHead, IrGroupNode** ppTail);
    static void insertAfter(IrGroupNode* pNode, IrGroupNode** ppHead, IrGroupNode** ppTail, IrGroupNode* pPosition);
    static void insertBefore(IrGroupNode* pNode, IrGroupNode** ppHead, IrGroupNode** ppTail, IrGroupNode* pPosition);
    static void unlink(IrGroupNode* pNode, IrGroupNode** ppHead, IrGroupNode** ppTail);

    void addReferrer() {
        ++referrerCount;
        countsChanged = 1;
        setShared(referrerCount >= 2);
    }
    void releaseReferrer(MUINT32 uiReset) {
        countsChanged = 1;
        if (uiReset != 0) {
            referrerCount = 0;
        } else if (referrerCount != 0) {
            --referrerCount;
        }
        setShared(referrerCount > 1);
    }

    // Index of the first output whose def operand names the operand's
    // register value (number and index), or -1.
    MINT32 findOutput(const IrOperand& operand) {
        for (MUINT32 i = 0; i < outputs; ++i) {
            if (outputArray[i].def.operand.sameValue(operand)) return static_cast<MINT32>(i);
        }
        return -1;
    }
    // Whether two nodes run under the same condition: no predicate input on
    // either, and the same gp operand or none on both.
    static bool sameCondition(IrGroupNode* const* ppA, IrGroupNode* const* ppB, bool* pbResult);
    // Inserts every definer the node's slots name into the set; false when
    // an entry cannot be allocated.
    bool collectReferences(IrSortedMap<uintptr_t, IrGroupNode*>& set);

    IrStatement* statement = nullptr;  // the statement the node stands for
    IrGroup* parent = nullptr;         // the group enclosing that statement
    IrGroupNode* prev = nullptr;
    IrGroupNode* next = nullptr;
    MUINT32 referrerCount = 0;  // distinct nodes naming this one as a definer
    MUINT32 preOrderGroupLabel = 0;
    MUINT32 pathMark = 0;
    MUINT32 flags = 0;
    // Set by every change of a use count or of the referrer count; the
    // dead-code pass clears it as it visits the node, and its later sweeps
    // visit again only the nodes whose counts moved since (see there).
    MUINT16 countsChanged = 0;

private:
    // Beside the flag above, so that the two share one word.
    MUINT16 kind;

public:
    MUINT32 referenceMark = 0;  // the reference pass's last reader that counted this node
    MUINT64 settleMark = 0;     // the slot snapshot's mark of its last settle naming this node

protected:
    explicit IrGroupNode(MUINT32 uiKind) : kind(static_cast<MUINT16>(uiKind)) {}
    // Whether the node reaches its inputs only through the record array,
    // wherever that lies (see takeInputsOf).
    virtual bool takesForeignInputs() const { return false; }
    IrGroupNodeInput* inputStorage() { return inputArray; }
    MUINT32 inputStorageRoom() const { return inputRoom; }
    // The node's records as its storage holds them: the first, how many
    // the accessors reach, how many are present.
    void setInputs(IrGroupNodeInput* pFirst, MUINT32 uiRoom, MUINT32 uiCount) {
        inputArray = pFirst, inputRoom = uiRoom, inputs = uiCount;
    }
    void setOutputs(IrGroupNodeOutput* pFirst, MUINT32 uiRoom, MUINT32 uiCount) {
        outputArray = pFirst, outputRoom = uiRoom, outputs = uiCount;
    }
    // The de-merge slots, one per output record of the storage (null: none).
    void setDeMerges(IrOperandSlot* pFirst) { deMergeArray = pFirst; }
    // One more output in the node's own records (room of them); false when
    // they are full.
    bool appendOutput(IrGroupNodeOutput* pRecords, MUINT32 uiRoom, const IrOperand& operand) {
        if (outputCount() == uiRoom) return false;
        pRecords[outputCount()].def.operand = operand;
        setOutputs(pRecords, uiRoom, outputCount() + 1);
        return true;
    }

private:
    void setShared(bool b) { flags = b ? (flags | IrNodeFlagShared) : (flags & ~IrNodeFlagShared); }
    // A record asked of a node without any: an internal fault, answered with
    // a scratch record of the thread.
    static IrGroupNodeInput& missingInput();
    static IrGroupNodeOutput& missingOutput();
    static IrOperandSlot& missingDeMerge();
    // The de-merge of a node that keeps none: a scratch slot of the thread,
    // empty again at every call.
    static IrOperandSlot& emptyDeMerge();

    IrGroupNodeInput* inputArray = nullptr;
    MUINT32 inputRoom = 0;
    MUINT32 inputs = 0;
    IrGroupNodeOutput* outputArray = nullptr;
    MUINT32 outputRoom = 0;
    MUINT32 outputs = 0;
    IrOperandSlot* deMergeArray = nullptr;
};

// The orders in which the passes enumerate a node's use operands.
enum IrUseOrder : MUINT32 {
    IrUseAll,           // inputs, merges, de-merges
    IrUseFirstOutput,   // inputs, merge 0, de-merge 0
    IrUseLaterOutputs,  // merge 1, de-merge 1, merge 2, ...
};
inline MUINT32 IrUsePositionCount(IrGroupNode* pNode, IrUseOrder eOrder) {
    const MUINT32 m = pNode->outputCount();
    switch (eOrder) {
    case IrUseAll: return pNode->inputCount() + 2 * m;
    case IrUseFirstOutput: return m > 0 ? pNode->inputCount() + 2 : pNode->inputCount();
    case IrUseLaterOutputs:
    default: return m > 0 ? 2 * m - 2 : 0;
    }
}
// The slot at position p: its operand and both definer words, found once.
inline IrOperandSlot& IrUseSlot(IrGroupNode* pNode, IrUseOrder eOrder, MUINT32 p) {
    if (eOrder == IrUseLaterOutputs) {
        return (p & 1) == 0 ? pNode->outputRecord(p / 2 + 1).merge : pNode->deMergeSlot(p / 2 + 1);
    }
    // A position inside the records present reads them directly; any other
    // goes through the clamped lookup.
    const MUINT32 n = pNode->inputCount();
    if (p < n) return pNode->presentInputs()[p].slot;
    if (eOrder == IrUseFirstOutput) return p == n ? pNode->outputRecord(0).merge : pNode->deMergeSlot(0);
    const MUINT32 m = pNode->outputCount();
    if (p < n + m) return pNode->presentOutputs()[p - n].merge;
    return pNode->deMergeSlot(p - n - m);
}
inline IrOperand* IrUseOperand(IrGroupNode* pNode, IrUseOrder eOrder, MUINT32 p) {
    return &IrUseSlot(pNode, eOrder, p).operand;
}
inline IrGroupNode** IrUseSlotWord(IrGroupNode* pNode, IrUseOrder eOrder, MUINT32 p, MUINT32 uiWhich) {
    return IrUseSlot(pNode, eOrder, p).word(uiWhich);
}
// Whether the use operand at position p (all-uses order) may be narrowed.
bool IrUseNarrowable(IrGroupNode* pNode, MUINT32 p);

// A pass walking a long node list reads every node's records and its
// statement, and crosses into a new page of each every few nodes. Asking for
// the node one step ahead (its records and statement) and for the header of
// the node after it, while the current node is being worked on, hides most
// of that latency. Only a hint: it changes nothing the walk sees, and it
// never faults, so a null or stale address needs no test. (The compiler
// drops a plain prefetch built-in in these walks, so x86 gets the
// instruction itself.)
inline void IrPrefetch(const void* pv) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 (%0)" : : "r"(pv));
#else
    __builtin_prefetch(pv);
#endif
}
inline void IrPrefetchAhead(IrGroupNode* pNext, bool bForward) {
    if (pNext == nullptr) return;
    IrPrefetch(bForward ? pNext->next : pNext->prev);
    IrPrefetch(pNext->statement);
    const char* const pInputs = reinterpret_cast<const char*>(pNext->presentInputs());
    const char* const pOutputs = reinterpret_cast<const char*>(pNext->presentOutputs());
    const size_t cbInputs = pNext->inputCount() * sizeof(IrGroupNodeInput);
    const size_t cbOutputs = pNext->outputCount() * sizeof(IrGroupNodeOutput);
    for (size_t cb = 0; cb < cbInputs; cb += 64) IrPrefetch(pInputs + cb);
    for (size_t cb = 0; cb < cbOutputs; cb += 64) IrPrefetch(pOutputs + cb);
}

// The node of a group (kinds 0, 1, 2, 3) or a call (5): records in pool arrays.
class IrDefaultGroupNode : public IrGroupNode {
public:
    static IrDefaultGroupNode* create(MUINT32 uiKind = IrNodeGroup);

    bool addInput(const IrOperand& operand) override;
    void clearInputs() override {
        inputRecords.clear();
        setInputs(inputRecords.data(), 0, 0);
    }
    bool addOutput(const IrOperand& operand) override;

    MUINT32 isOpening = 1;  // cleared on the closing node of a group

private:
    explicit IrDefaultGroupNode(MUINT32 uiKind) : IrGroupNode(uiKind) {}
    template <class T, class... Args>
    friend T* IrNodePoolNew(Args&&... args);

    IrPoolVector<IrGroupNodeInput> inputRecords;
    IrPoolVector<IrGroupNodeOutput> outputRecords;
    IrPoolVector<IrOperandSlot> deMergeRecords;  // one per output record
};

// Room for kCount de-merge slots inside a fixed node; none takes no room.
template <MUINT32 kCount>
struct IrDeMergeRoom {
    IrOperandSlot slots[kCount];
    IrOperandSlot* first() { return slots; }
};
template <>
struct IrDeMergeRoom<0> {
    IrOperandSlot* first() { return nullptr; }
};

// Room for kCount input records inside a fixed node; none takes no room.
template <MUINT32 kCount>
struct IrInputRoom {
    IrGroupNodeInput records[kCount];
    IrGroupNodeInput* first() { return records; }
};
template <>
struct IrInputRoom<0> {
    IrGroupNodeInput* first() { return nullptr; }
};

// A node with fixed storage: instructions (six inputs and two outputs, or
// one output for the instructions that write at most one register: kind 4),
// implicit definitions (kind 6: one output and no input, since such a node
// stands for the value a register holds before anything writes it) and
// element merges (kind 7: one of each); with de-merge slots only when
// kDeMerges says so.
template <MUINT32 kKind, MUINT32 kInputs, MUINT32 kOutputs, bool kDeMerges = false>
class IrFixedGroupNode : public IrGroupNode {
public:
    static IrFixedGroupNode* create() { return IrNodePoolNew<IrFixedGroupNode>(); }

    bool addInput(const IrOperand& operand) override {
        if constexpr (kInputs == 0) {
            (void)operand;
            return false;
        } else {
            if (inputCount() == kInputs) return false;
            inputRecords.records[inputCount()].slot.operand = operand;
            setInputs(inputRecords.first(), kInputs, inputCount() + 1);
            return true;
        }
    }
    void clearInputs() override {
        for (MUINT32 i = 0; i < kInputs; ++i) inputRecords.first()[i] = IrGroupNodeInput{};
        setInputs(inputRecords.first(), kInputs, 0);
    }
    bool addOutput(const IrOperand& operand) override { return appendOutput(outputRecords, kOutputs, operand); }

private:
    IrFixedGroupNode() : IrGroupNode(kKind) {
        setInputs(inputRecords.first(), kInputs, 0);
        setOutputs(outputRecords, kOutputs, 0);
        setDeMerges(deMerges.first());
    }
    template <class T, class... Args>
    friend T* IrNodePoolNew(Args&&... args);

    [[no_unique_address]] IrInputRoom<kInputs> inputRecords;
    IrGroupNodeOutput outputRecords[kOutputs];
    [[no_unique_address]] IrDeMergeRoom<kDeMerges ? kOutputs : 0> deMerges;
};

typedef IrFixedGroupNode<IrNodeInstruction, 6, 2, true> IrInstructionGroupNode;

// The node the walk builds for an instruction (kind 4): in the node, room for
// the inputs the instruction has (kInputs of them at most) and for its
// outputs. Only a break that also writes a register has two outputs, and
// most instructions read one or two operands, so a long program's nodes are
// far smaller than six inputs and two outputs each. A node can still take up
// to six inputs, as every instruction node could: past its own room, its
// records move to a six-record array in the pool. A plain move that replaces
// the definition it copies takes that node's records over (takeInputsOf), so
// a move needs no room beyond its own source.
template <MUINT32 kInputs, MUINT32 kOutputs>
class IrInstructionNode : public IrGroupNode {
public:
    static constexpr MUINT32 kMostInputs = 6;
    static_assert(kInputs >= 1 && kInputs <= kMostInputs && kOutputs >= 1 && kOutputs <= 2);

    static IrInstructionNode* create() { return IrNodePoolNew<IrInstructionNode>(); }

    bool addInput(const IrOperand& operand) override {
        const MUINT32 n = inputCount();
        MUINT32 uiRoom = inputStorageRoom();
        if (n == uiRoom) {
            if (uiRoom >= kMostInputs) return false;
            void* pv = PoolNew(kMostInputs * sizeof(IrGroupNodeInput));
            if (pv == nullptr) return false;
            IrGroupNodeInput* pMoved = static_cast<IrGroupNodeInput*>(pv);
            for (MUINT32 i = 0; i < kMostInputs; ++i)
                ::new (pMoved + i) IrGroupNodeInput(i < uiRoom ? inputStorage()[i] : IrGroupNodeInput{});
            uiRoom = kMostInputs;
            setInputs(pMoved, uiRoom, n);
        }
        inputStorage()[n].slot.operand = operand;
        setInputs(inputStorage(), uiRoom, n + 1);
        return true;
    }
    void clearInputs() override {
        for (MUINT32 i = 0; i < inputStorageRoom(); ++i) inputStorage()[i] = IrGroupNodeInput{};
        setInputs(inputStorage(), inputStorageRoom(), 0);
    }
    bool addOutput(const IrOperand& operand) override { return appendOutput(outputRecords, kOutputs, operand); }

protected:
    bool takesForeignInputs() const override { return true; }

private:
    IrInstructionNode() : IrGroupNode(IrNodeInstruction) {
        setInputs(inputRecords, kInputs, 0);
        setOutputs(outputRecords, kOutputs, 0);
    }
    template <class T, class... Args>
    friend T* IrNodePoolNew(Args&&... args);

    IrGroupNodeInput inputRecords[kInputs];
    IrGroupNodeOutput outputRecords[kOutputs];
};

// The node for an instruction of that many inputs and outputs (at most six
// and two); null when the pool fails.
IrGroupNode* IrNewInstructionNode(MUINT32 uiInputs, MUINT32 uiOutputs);
typedef IrFixedGroupNode<IrNodeDefinition, 0, 1> IrDefinitionGroupNode;
typedef IrFixedGroupNode<IrNodeMerge, 1, 1> IrMergeGroupNode;

// The call node (kind 5): a default node that also takes the side effects of
// the called function.
namespace IrCallGroupNode {
inline IrDefaultGroupNode* create() { return IrDefaultGroupNode::create(IrNodeCall); }
// Adds the function's side effects (ascending register order) to the node:
// a written register as an input and an output (merging the old value under
// a predicate or condition), a read one as an input; label entries, and with
// bSkipInterface the function-interface registers, are skipped. *pbExpand
// receives the "E" bit of the function's final mark (0 without a mark).
// False when a record cannot be added.
bool addSideEffects(IrGroupNode* pNode, IrFunctionGroup* pFunction, bool bSkipInterface, bool* pbExpand);
}  // namespace IrCallGroupNode
