// The leaf statement of the IR: one instruction with a predicate, a
// destination and up to four sources, in the register model of shader
// assembly with typed integer and boolean registers added. The same record
// marks the begin and end of every group in the token stream.
#pragma once

#include "core/runtime/MTypes.h"
#include "Common/ICD/GLSLCompiler/Tolvan/IrStatement.h"

// Opcodes (low 16 bits of the opcode word).
enum IrOpcode : MUINT32 {
    IrOpNop = 0,
    IrOpMov = 1,
    IrOpAdd = 2,
    IrOpSub = 3,
    IrOpMad = 4,
    IrOpMul = 5,
    IrOpRcp = 6,
    IrOpRsq = 7,
    IrOpDp3 = 8,
    IrOpDp4 = 9,
    IrOpMin = 10,
    IrOpMax = 11,
    IrOpExp = 12,
    IrOpLog = 13,
    IrOpLrp = 16,
    IrOpFrc = 17,
    IrOpM4x4 = 18,
    IrOpM4x3 = 19,
    IrOpM3x4 = 20,
    IrOpM3x3 = 21,
    IrOpM3x2 = 22,
    IrOpCall = 23,
    IrOpCallForm = 24,
    IrOpFunctionEnd = 26,
    IrOpFunctionBegin = 28,
    IrOpPow = 30,
    IrOpSgn = 31,
    IrOpAbs = 32,
    IrOpNrm = 33,
    IrOpSinCos = 34,
    IrOpLoopBegin = 35,
    IrOpLoopEnd = 36,
    IrOpSelectionBegin = 37,
    IrOpElseBegin = 39,
    IrOpSelectionEnd = 40,
    IrOpBreak = 41,
    IrOpBreakForm = 42,
    IrOpKill = 45,
    IrOpTexld = 46,
    IrOpCmp = 48,
    IrOpDsx = 49,
    IrOpDsy = 50,
    IrOpTexldd = 51,
    IrOpSetp = 52,
    IrOpTexldl = 53,
    IrOpTexldb = 54,
    IrOpTexldp = 55,
    IrOpAnd = 256,
    IrOpFtoi = 257,
    IrOpFtou = 258,
    IrOpIadd = 259,
    IrOpIsLt = 260,
    IrOpIsGe = 261,
    IrOpImad = 262,
    IrOpImax = 263,
    IrOpImin = 264,
    IrOpImul = 265,
    IrOpIneg = 266,
    IrOpIshl = 267,
    IrOpIshr = 268,
    IrOpItof = 269,
    IrOpNot = 270,
    IrOpOr = 271,
    IrOpUdiv = 272,
    IrOpUmod = 273,
    IrOpUsLt = 274,
    IrOpUsGe = 275,
    IrOpUmul = 276,
    IrOpUmad = 277,
    IrOpUmax = 278,
    IrOpUmin = 279,
    IrOpUshr = 280,
    IrOpUtof = 281,
    IrOpXor = 282,
    IrOpIcmp = 283,
    IrOpSin = 285,
    IrOpCos = 286,
    IrOpFloor = 0x8000,
    IrOpCeil = 0x8001,
    IrOpTrunc = 0x8002,
    IrOpSetCompare = 0x8003,
    IrOpDp2 = 0x8004,
    IrOpM2x2 = 0x8005,
    IrOpGroupBegin = 0x8006,
    IrOpGroupEnd = 0x8007,
};

// Comparison codes of the compare byte.
enum IrCompare : MUINT32 {
    IrCmpGt = 1,
    IrCmpEq = 2,
    IrCmpGe = 3,
    IrCmpLt = 4,
    IrCmpNe = 5,
    IrCmpLe = 6,
};

// Break kinds in the compare byte of opcode 41; any other value breaks the loop.
enum : MUINT32 {
    IrBreakKill = 253,      // break and kill: leaves nothing
    IrBreakGroup = 254,     // leaves the nearest plain group
    IrBreakFunction = 255,  // leaves the nearest function
};

// Result modifier (low nibble of the modifier byte) and shift (high nibble).
enum : MUINT32 {
    IrResultSaturate = 1,
    IrResultPartial = 2,
    IrResultCentroid = 4,
};

// A source or predicate modifier word: bits 0-3 the modifier code, bit 4 the
// flag the instruction's group-node input takes (1 by default).
enum : MUINT32 {
    IrModifierCodeMask = 0xF,
    IrModifierSourceFlag = 0x10,
};

// The sources of an instruction, and its predicate. A long program makes
// two instructions a statement, and nearly all of them read one or two
// sources without a predicate: so sources 0 and 1 are kept inline, and
// sources 2 and 3 with the predicate in a block of the thread's pool that
// the first writable access to one of them makes. Until then they read as
// absent operands. Writable access to them (the non-const subscript, the
// writable predicate) makes the block, so code that only reads goes through
// a const reference.
class IrSourceOperands {
public:
    IrSourceOperands() = default;
    // The inline sources only: IrInstruction::clone copies the block.
    IrSourceOperands(const IrSourceOperands& source)
        : inlineSources{source.inlineSources[0], source.inlineSources[1]} {}
    IrSourceOperands& operator=(const IrSourceOperands&) = delete;

    const IrOperand& operator[](MUINT32 i) const {
        if (i < kInline) return inlineSources[i];
        return more != nullptr && i < kSources ? more->sources[i - kInline] : Absent();
    }
    // Source i for writing. When the pool cannot give the block, a scratch
    // operand: the pool then fails the compile.
    IrOperand& operator[](MUINT32 i) {
        return i < kInline ? inlineSources[i] : writableMore().sources[(i - kInline) & 1];
    }
    const IrOperand& predicate() const { return more != nullptr ? more->predicate : Absent(); }
    IrOperand& writablePredicate() { return writableMore().predicate; }
    // Makes the block; false when the pool cannot give it.
    bool makeRoom();
    // Source i from its words, or the predicate for kPredicateSlot; the
    // block is made only for words other than the absent operand's. False
    // when the pool cannot give it.
    static constexpr MUINT32 kPredicateSlot = 4;
    bool fromWords(MUINT32 i, const MUINT32* puiWords);
    // Takes copies of the other's block operands; false on a pool failure.
    bool copyMoreFrom(const IrSourceOperands& source);

    template <class Owner, class Operand>
    class Iterator {
    public:
        Iterator(Owner* pOwner, MUINT32 i) : owner(pOwner), index(i) {}
        Operand& operator*() const { return (*owner)[index]; }
        Iterator& operator++() {
            ++index;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return index != other.index; }

    private:
        Owner* owner;
        MUINT32 index;
    };
    Iterator<const IrSourceOperands, const IrOperand> begin() const { return {this, 0}; }
    Iterator<const IrSourceOperands, const IrOperand> end() const { return {this, kSources}; }
    Iterator<IrSourceOperands, IrOperand> begin() { return {this, 0}; }
    Iterator<IrSourceOperands, IrOperand> end() { return {this, kSources}; }

private:
    static constexpr MUINT32 kInline = 2;
    static constexpr MUINT32 kSources = 4;
    struct More {
        IrOperand sources[kSources - kInline];
        IrOperand predicate;
    };
    static const IrOperand& Absent();
    More& writableMore();

    IrOperand inlineSources[kInline];
    More* more = nullptr;
};

class IrInstruction : public IrStatement {
public:
    // A new instruction with every field at its default; null when the pool fails.
    static IrInstruction* create();
    // A copy of the source, location included; null when the pool fails.
    static IrInstruction* clone(const IrInstruction& source);

    bool visit(IrWalkContext& ctx) override;
    bool writeTokens(IrWordVector& tokens) override;
    bool print(TInfoSink& sink, MINT32 iIndent) override;
    bool updateFromNode(IrGroupNode* pNode) override;
    MUINT32 getKind() const override { return IrKindInstruction; }
    IrStatement* clone() const override { return clone(*this); }

    // Fills the instruction from the 93-word record at the cursor and
    // advances the cursor by 93. Accepts a record only when at least one word
    // follows it (the stream always ends with its end token).
    bool readTokens(IrTokenSpan tokens, MUINT32& uiCursor);

    // The group node of the instruction (walk mode 2), appended to the
    // context's node list.
    bool buildGroupNode(IrWalkContext& ctx);
    // Walk mode 5: a call of a function that takes a sampler is replaced by
    // a copy of the function, which is then walked in the same mode.
    bool expandCall(IrWalkContext& ctx);

    // The number of present sources (filled from source 0 without gaps).
    MUINT32 sourceCount() const;
    MUINT32 opcodeWord() const { return opcode | compare << 16 | (resultModifier | resultShift << 4) << 24; }
    void setOpcodeWord(MUINT32 uiWord) {
        opcode = static_cast<MUINT16>(uiWord);
        compare = static_cast<MUINT8>(uiWord >> 16);
        resultModifier = (uiWord >> 24) & 15u;
        resultShift = (uiWord >> 28) & 15u;
    }
    MUINT32 flagsWord() const { return markFlag | predicated << 1 | reservedFlags << 2; }
    void setFlagsWord(MUINT32 uiWord) {
        markFlag = uiWord & 1u;
        predicated = (uiWord >> 1) & 1u;
        reservedFlags = uiWord >> 2;
    }

    MUINT16 opcode = IrOpNop;
    MUINT8 compare = 0;             // comparison code, or the break kind of opcode 41
    MUINT8 resultModifier : 4 = 0;  // 0 none, 1 "_sat", 2 "_pp", 4 "_centroid"
    MUINT8 resultShift : 4 = 0;     // 1 x2, 2 x4, 3 x8, 13 /8, 14 /4, 15 /2
    MUINT32 markFlag : 1 = 0;       // a group marker's condition flag
    MUINT32 predicated : 1 = 0;
    MUINT32 reservedFlags : 30 = 0;
    const IrOperand& predicate() const { return src.predicate(); }
    IrOperand& writablePredicate() { return src.writablePredicate(); }

    IrOperand dest;
    IrSourceOperands src;
    MUINT32 srcModifier[4] = {IrModifierSourceFlag, IrModifierSourceFlag, IrModifierSourceFlag, IrModifierSourceFlag};
    MUINT32 predicateModifier = IrModifierSourceFlag;

private:
    IrInstruction() = default;
    IrInstruction(const IrInstruction& source) = default;
    template <class T, class... Args>
    friend T* IrPoolNew(Args&&... args);
};
