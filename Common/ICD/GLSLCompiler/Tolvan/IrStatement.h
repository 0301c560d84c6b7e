// The structured form of the back end's IR: a tree of statements. Groups own
// ordered lists of child statements (plain groups, selections, loops and
// functions); instructions (IrInstruction.h) are the leaves.
//
// Four protocols run over the tree: the walk (visit, with enter, endIteration
// and leave hooks per group, whose work depends on the walk context's mode),
// writing to and reading from the token stream (every group as a begin and an
// end marker instruction around its children), printing, and cloning. All
// statements live in the compiling thread's pool and are never freed one by
// one.
#pragma once

#include "core/runtime/MTypes.h"
#include "Common/ICD/GLSLCompiler/Include/InfoSink.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrOperand.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrPool.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrTokenLayout.h"

class IrWalkContext;
class IrGroupNode;
class IrInstruction;

enum IrStatementKind : MUINT32 {
    IrKindSelection = 0,
    IrKindLoop = 1,
    IrKindFunction = 2,
    IrKindGroup = 3,
    IrKindInstruction = 4,
};

// A read-only view of token words, the input of every decoder.
struct IrTokenSpan {
    const MUINT32* words = nullptr;
    MUINT32 count = 0;

    IrTokenSpan() = default;
    IrTokenSpan(const MUINT32* puiWords, MUINT32 uiCount) : words(puiWords), count(uiCount) {}
    IrTokenSpan(const IrWordVector& v) : words(v.data()), count(v.size()) {}  // NOLINT: a view of it
};

// A source location: line and source-string index, -1 when there is none.
struct IrSourceLoc {
    MINT32 line;
    MINT32 stringIndex;
};

class IrStatement {
public:
    IrStatement() = default;
    IrStatement(const IrStatement& source) : line(source.line), stringIndex(source.stringIndex) {}
    IrStatement& operator=(const IrStatement&) = delete;
    virtual ~IrStatement() {}

    virtual bool visit(IrWalkContext& ctx) = 0;
    virtual bool writeTokens(IrWordVector& tokens) = 0;
    // Writes the statement's header line to the sink's debug stream.
    virtual bool print(TInfoSink& sink, MINT32 iIndent) = 0;
    // Takes the results of the passes back from the statement's group node.
    virtual bool updateFromNode(IrGroupNode* pNode) = 0;
    virtual MUINT32 getKind() const = 0;
    // A copy in the calling thread's pool; null when the pool fails.
    virtual IrStatement* clone() const = 0;

    void setSourceLoc(MINT32 iLine, MINT32 iStringIndex) {
        line = iLine;
        stringIndex = iStringIndex;
    }
    IrSourceLoc getSourceLoc() const { return {line, stringIndex}; }

    MINT32 line = -1;
    MINT32 stringIndex = -1;
};

// The children of a group: a pointer list in the pool. Positions are 0-based;
// out-of-range positions change nothing.
class IrStatementList {
public:
    MUINT32 size() const { return items.size(); }
    IrStatement* at(MUINT32 i) const { return items[i]; }
    bool pushBack(IrStatement* p) { return items.pushBack(p); }
    bool pushFront(IrStatement* p) { return items.insert(0, p); }
    // Expect a non-empty list.
    IrStatement* popBack() {
        IrStatement* p = items.back();
        items.popBack();
        return p;
    }
    IrStatement* popFront() { return items.erase(0); }
    // Inserts before entry i (0 <= i < size); false otherwise or when the pool fails.
    bool insertAt(IrStatement* p, MINT32 i) {
        return i >= 0 && static_cast<MUINT32>(i) < items.size() && items.insert(static_cast<MUINT32>(i), p);
    }
    // The removed entry, or null for a position outside the list.
    IrStatement* removeAt(MINT32 i) {
        return i >= 0 && static_cast<MUINT32>(i) < items.size() ? items.erase(static_cast<MUINT32>(i)) : nullptr;
    }
    // The old entry, or null (nothing changed) for a position outside the list.
    IrStatement* replaceAt(IrStatement* p, MINT32 i) {
        if (i < 0 || static_cast<MUINT32>(i) >= items.size()) return nullptr;
        IrStatement* pOld = items[static_cast<MUINT32>(i)];
        items[static_cast<MUINT32>(i)] = p;
        return pOld;
    }
    MINT32 indexOf(const IrStatement* p) const {
        for (MUINT32 i = 0; i < items.size(); ++i) {
            if (items[i] == p) return static_cast<MINT32>(i);
        }
        return -1;
    }
    // The index of an entry the list holds once, looked for from entry
    // uiHint on and then before it: indexOf's answer, found at once by a
    // caller that knows about where the entry is.
    MINT32 indexFrom(const IrStatement* p, MUINT32 uiHint) const {
        const MUINT32 n = items.size();
        for (MUINT32 i = uiHint; i < n; ++i) {
            if (items[i] == p) return static_cast<MINT32>(i);
        }
        for (MUINT32 i = 0; i < uiHint && i < n; ++i) {
            if (items[i] == p) return static_cast<MINT32>(i);
        }
        return -1;
    }
    // The index of an entry the list holds once, looked for from the entry
    // the last call found downwards, then from the end: indexOf's answer,
    // found at once by a walk that takes entries out from the end towards
    // the start, even when it takes them from several lists in turn.
    MINT32 indexDownFromLast(const IrStatement* p) {
        const MUINT32 n = items.size();
        MINT32 i = lastIndexBefore(p, lastFound < n ? lastFound + 1 : n);
        if (i < 0) i = lastIndexBefore(p, n);
        if (i >= 0) lastFound = static_cast<MUINT32>(i);
        return i;
    }
    // The same for a walk that takes entries out from the start towards the
    // end: looked for from the entry the last call found upwards, then
    // before it.
    MINT32 indexUpFromLast(const IrStatement* p) {
        const MINT32 i = indexFrom(p, lastFound < items.size() ? lastFound : 0);
        if (i >= 0) lastFound = static_cast<MUINT32>(i);
        return i;
    }
    // The last index of p before entry uiEnd, or -1.
    MINT32 lastIndexBefore(const IrStatement* p, MUINT32 uiEnd) const {
        for (MUINT32 i = uiEnd < items.size() ? uiEnd : items.size(); i-- > 0;) {
            if (items[i] == p) return static_cast<MINT32>(i);
        }
        return -1;
    }
    void clear() {
        items.clear();
        holes = 0;
    }
    // Empties entry i without moving the ones after it: a removal that a
    // pass making many of them over one long list collects, to close all
    // the holes in one sweep (closeHoles) before anything else walks the
    // list. The old entry, or null (nothing changed) outside the list.
    IrStatement* clearAt(MINT32 i) {
        if (i < 0 || static_cast<MUINT32>(i) >= items.size() || items[static_cast<MUINT32>(i)] == nullptr)
            return nullptr;
        IrStatement* pOld = items[static_cast<MUINT32>(i)];
        items[static_cast<MUINT32>(i)] = nullptr;
        ++holes;
        return pOld;
    }
    MUINT32 holeCount() const { return holes; }
    // Drops the emptied entries, keeping the order of the rest.
    void closeHoles() {
        if (holes == 0) return;
        MUINT32 n = 0;
        for (MUINT32 i = 0; i < items.size(); ++i) {
            if (items[i] != nullptr) items[n++] = items[i];
        }
        while (items.size() > n) items.popBack();
        holes = 0;
    }

private:
    IrPoolVector<IrStatement*> items;
    MUINT32 holes = 0;        // entries emptied by clearAt and not yet dropped
    MUINT32 lastFound = ~0u;  // the entry indexDownFromLast or indexUpFromLast found last
};

// The plain group (kind 3), and the base of the selection, loop and function
// groups.
class IrGroup : public IrStatement {
public:
    static IrGroup* create();
    static IrGroup* createCopy(const IrGroup& source);

    bool appendChild(IrStatement* pChild) { return children.pushBack(pChild); }

    bool visit(IrWalkContext& ctx) override;
    bool writeTokens(IrWordVector& tokens) override;
    bool print(TInfoSink&, MINT32) override { return true; }
    bool updateFromNode(IrGroupNode*) override { return true; }
    MUINT32 getKind() const override { return IrKindGroup; }
    IrStatement* clone() const override { return createCopy(*this); }

    // Walk hooks: before the first iteration, after each, after the last.
    virtual bool enter(IrWalkContext& ctx);
    virtual bool endIteration(IrWalkContext&) { return true; }
    virtual bool leave(IrWalkContext& ctx);
    // Marker hooks.
    virtual bool writeBegin(IrWordVector& tokens);
    virtual bool writeEnd(IrWordVector& tokens);
    virtual bool readBegin(IrTokenSpan tokens, MUINT32& uiCursor);
    virtual bool readEnd(IrTokenSpan tokens, MUINT32& uiCursor);
    // Dispatches the marker at the cursor to readBegin or readEnd by its opcode.
    bool readMarker(IrTokenSpan tokens, MUINT32& uiCursor);

    IrStatementList children;
    MUINT32 repeatCount = 1;    // iterations the walk still makes
    MUINT32 conditionFlag = 0;  // the group runs under a condition
    MUINT32 groupId = 0;

protected:
    IrGroup() = default;
    template <class T, class... Args>
    friend T* IrPoolNew(Args&&... args);
    // Clones every child of the source in order, then copies the group's
    // fields; false when a clone or the list fails.
    bool copyGroup(const IrGroup& source);

    // The opening (enter) or closing (leave) group node of a walk in mode 2:
    // a pre-order label pushed or popped, the condition as the first input
    // when given, the gp operand as input and output under the condition
    // flag, statement and parent; appended to the context's node list.
    bool appendBoundaryNode(IrWalkContext& ctx, MUINT32 uiNodeKind, bool bOpening, const IrOperand* pCondition);
    // The enter and leave hooks of a group whose condition is a value
    // (selections and loops): the boundary nodes in mode 2; in mode 3 the
    // condition pushed on the conditional stack, the body skipped when the
    // new top is 0, and the stack popped again.
    bool enterWithCondition(IrWalkContext& ctx, MUINT32 uiNodeKind, const IrOperand& condition, MUINT32 uiModifier);
    // The leave hook of every group kind with its own node kind.
    bool leaveAs(IrWalkContext& ctx, MUINT32 uiNodeKind);
    // A begin marker carrying a condition in its predicate slot (and, when
    // given, a source 0 with its modifier cleared), written.
    bool writeConditionMarker(IrWordVector& tokens, MUINT32 uiOpcode, const IrOperand& condition, MUINT32 uiModifier,
                              const IrOperand* pSource0);
    // Reads such a marker (one of two opcodes) into the flag, the condition,
    // the low bits of the modifier and the location; null on failure.
    IrInstruction* readConditionMarker(IrTokenSpan tokens, MUINT32& uiCursor, MUINT32 uiOpcodeA, MUINT32 uiOpcodeB,
                                       IrOperand& condition, MUINT32& uiModifier);
    // Pops the conditional stack when the group runs under a condition.
    bool executeConditionalExit(IrWalkContext& ctx);
    // The marker instruction of this group at its location.
    IrInstruction* newMarker(MUINT32 uiOpcode, bool bWithLocation) const;
    // Decodes one marker at the cursor; null unless it decodes and its
    // opcode is one of the two given.
    static IrInstruction* readMarkerInstruction(IrTokenSpan tokens, MUINT32& uiCursor, MUINT32 uiOpcodeA,
                                                MUINT32 uiOpcodeB);

private:
    // A plain group inside a loop whose group id is not 0 runs conditionally.
    void decideConditionFlag(const IrWalkContext& ctx);
};

// One entry of a function's signature or side-effect table.
struct IrOperandEntry {
    IrOperand operand;
    MUINT32 flags = 0;  // side effects: bit 0 written ("W"), bit 1 "E"
};
static_assert(sizeof(IrOperandEntry) == 15 * 4);

enum : MUINT32 {
    IrSideEffectWritten = 1u << 0,
    IrSideEffectExpand = 1u << 1,  // on the final mark: call sites take in the caller's effects too
};

// Flag bits of a function group.
enum : MUINT32 {
    IrFunctionDefined = 1u << 0,
    IrFunctionDeclaredOnly = 1u << 1,
    IrFunctionCalled = 1u << 2,
    IrFunctionMain = 1u << 3,
    IrFunctionInline = 1u << 4,  // takes a sampler parameter: every call is expanded in place
};

typedef IrSortedMap<MUINT32, IrOperandEntry> IrOperandTable;

// One GLSL function (kind 2): the body as children, the function's id as
// groupId, its signature, parameter order, side effects and flags.
class IrFunctionGroup : public IrGroup {
public:
    static IrFunctionGroup* create();
    static IrFunctionGroup* createCopy(const IrFunctionGroup& source);

    IrPoolVector<MUINT32>& getParameterKeys() { return parameterKeys; }
    IrOperandTable& getSideEffects() { return sideEffects; }
    // The entry under the key; a missing one is made with a default operand
    // and flags 0. Null when the pool fails.
    static IrOperandEntry* findOrInsert(IrOperandTable& table, MUINT32 uiKey) {
        return table.findOrInsert(uiKey, IrOperandEntry{});
    }

    bool print(TInfoSink& sink, MINT32 iIndent) override;
    bool updateFromNode(IrGroupNode* pNode) override;
    MUINT32 getKind() const override { return IrKindFunction; }
    IrStatement* clone() const override { return createCopy(*this); }
    bool enter(IrWalkContext& ctx) override;
    bool leave(IrWalkContext& ctx) override;
    bool writeBegin(IrWordVector& tokens) override;
    bool writeEnd(IrWordVector& tokens) override;
    bool readBegin(IrTokenSpan tokens, MUINT32& uiCursor) override;
    bool readEnd(IrTokenSpan tokens, MUINT32& uiCursor) override;

    IrOperandTable signature;             // return value under groupId, parameters under their numbers
    IrPoolVector<MUINT32> parameterKeys;  // parameters in declaration order
    IrOperandTable sideEffects;           // registers the function reads or writes; key 0 = final mark
    MUINT32 flags = 0;

private:
    IrFunctionGroup() = default;
    template <class T, class... Args>
    friend T* IrPoolNew(Args&&... args);
};

// One branch of an if (kind 0). An else branch holds the if's condition with
// the not modifier and isElse set.
class IrSelectionGroup : public IrGroup {
public:
    static IrSelectionGroup* create();
    static IrSelectionGroup* createCopy(const IrSelectionGroup& source);

    bool print(TInfoSink& sink, MINT32 iIndent) override;
    bool updateFromNode(IrGroupNode* pNode) override;
    MUINT32 getKind() const override { return IrKindSelection; }
    IrStatement* clone() const override { return createCopy(*this); }
    bool enter(IrWalkContext& ctx) override;
    bool leave(IrWalkContext& ctx) override;
    bool writeBegin(IrWordVector& tokens) override;
    bool writeEnd(IrWordVector& tokens) override;
    bool readBegin(IrTokenSpan tokens, MUINT32& uiCursor) override;
    bool readEnd(IrTokenSpan tokens, MUINT32& uiCursor) override;

    IrOperand condition;
    MUINT32 conditionModifier = 0;  // low 4 bits: source modifier of the condition
    MUINT32 isElse = 0;

private:
    IrSelectionGroup() = default;
    template <class T, class... Args>
    friend T* IrPoolNew(Args&&... args);
};

// A loop (kind 1): the body runs while the condition holds. countOperand
// carries the iteration count once a pass has found it.
class IrLoopGroup : public IrGroup {
public:
    static IrLoopGroup* create();
    // The copy's countOperand stays empty.
    static IrLoopGroup* createCopy(const IrLoopGroup& source);

    bool print(TInfoSink& sink, MINT32 iIndent) override;
    bool updateFromNode(IrGroupNode* pNode) override;
    MUINT32 getKind() const override { return IrKindLoop; }
    IrStatement* clone() const override { return createCopy(*this); }
    bool enter(IrWalkContext& ctx) override;
    bool endIteration(IrWalkContext& ctx) override;
    bool leave(IrWalkContext& ctx) override;
    bool writeBegin(IrWordVector& tokens) override;
    bool writeEnd(IrWordVector& tokens) override;
    bool readBegin(IrTokenSpan tokens, MUINT32& uiCursor) override;
    bool readEnd(IrTokenSpan tokens, MUINT32& uiCursor) override;

    IrOperand condition;
    MUINT32 conditionModifier = 0;
    IrOperand countOperand;
    // The count is exact (found by running the loop's own condition), not
    // the bound of the arrays the loop indexes.
    MUINT32 countExact = 0;
    // A loop the pass cannot count whose test compares a counter with a
    // uniform: the uniform (boundOperand), how the counter is compared with
    // it (an IrLoopBoundCompare, IrBoundNone for no such shape), the
    // counter's start, its step and the whole number the uniform is scaled
    // by before the comparison; for a bound that divides, the divisor and
    // the literal added to the uniform before the division (1 and 0 for
    // none).
    // The loop marker carries both: the uniform as its second source, and
    // as its third an integer literal of start, step, comparison and scale
    // (boundShape).
    IrOperand boundOperand;
    IrOperand boundShape;
    MUINT32 boundCompare = 0;
    MINT32 boundStart = 0;
    MINT32 boundStep = 0;
    MINT32 boundScale = 1;
    MINT32 boundDivisor = 1;
    MINT32 boundAdded = 0;

private:
    IrLoopGroup() = default;
    template <class T, class... Args>
    friend T* IrPoolNew(Args&&... args);
};

// The statement kinds below a statement, for checked downcasts.
inline IrGroup* AsGroup(IrStatement* p) {
    return p != nullptr && p->getKind() != IrKindInstruction ? static_cast<IrGroup*>(p) : nullptr;
}
inline IrFunctionGroup* AsFunctionGroup(IrStatement* p) {
    return p != nullptr && p->getKind() == IrKindFunction ? static_cast<IrFunctionGroup*>(p) : nullptr;
}
