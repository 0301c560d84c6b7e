// One program of the scalar shader unit as the driver keeps it between
// generation and submission: its instruction words and the interface records
// that say which registers it reads as inputs, writes as outputs or uses as
// temporaries, which constant registers are loaded with which values, which
// units it samples and which special registers it binds.
//
// "Registers" here are operand codes 0 to 33 (a register number r below 32
// written into a word is code 2r). Masks are 64 bits, bit r for register r;
// every number that comes from a caller or a record is tested against its
// limit before it touches a mask, a map or a table.
//
// A plain record without virtual operations: arrays of programs count in
// whole records. The constant entries (4-byte little-endian words: value in
// bits 0-21, constant register in bits 22-31) and the instruction words live
// in one block outside the record, the words 8-byte aligned right after the
// constant area. Operations answer 1 for success and 0 for failure.
#pragma once

#include <type_traits>

#include "core/runtime/MTypes.h"
#include "shader/hw/HwInstructionWord.h"

class RegisterMap;
struct HwProgramSet;
struct InstrRecord;

// Value and kind bound to a register when it becomes an input.
struct HwInputLink {
    MUINT32 m_uiValue;
    MUINT32 m_uiKind;
};

// A value read into two registers (the second carries value + 1), with the
// links the value comes through and their link slots.
struct HwPairedInput {
    MUINT16 m_usValue;
    MUINT16 m_usFirstLink;
    MUINT16 m_usSecondLink;
    MUINT16 m_usFirstLinkSlot;   // 9 bits, all ones = unassigned
    MUINT16 m_usSecondLinkSlot;  // 9 bits
    MUINT16 m_usFieldG;          // 10 bits
    MUINT8 m_ucFirstReg;         // 63 = none
    MUINT8 m_ucSecondReg;        // 63 = none
    MUINT8 m_ucSlot;             // 5 bits
    MUINT8 m_ucFlag;             // 1 bit
    MUINT8 m_ucCount;            // 3 bits
    MUINT8 m_ucEffectiveCount;   // 4 when any of flags b, c, d, e is set, else count
    MUINT8 m_ucFirstKind;        // 2 bits
    MUINT8 m_ucSecondKind;       // 2 bits
    MUINT8 m_aucField[4];        // f1 to f4, 4 bits each
    MUINT8 m_ucFlagB, m_ucFlagC, m_ucFlagD, m_ucFlagE, m_ucFlagF;
    MUINT8 m_ucSpare;
};

// An input declaration, extra input or output declaration.
struct HwLinkDecl {
    MUINT16 m_usValue;      // link value
    MUINT8 m_ucRegister;    // 6 bits
    MUINT8 m_ucNoProducer;  // input declarations: no program of the set produces the value
    MUINT16 m_usKind;       // 9 bits; twice the link slot once slots are assigned
};

struct HwUnitBinding {
    MUINT16 m_usValue;
    MUINT8 m_ucUnit;   // 0 to 11
    MUINT8 m_ucMode1;  // 4 bits
    MUINT8 m_ucMode2;  // 2 bits
    MUINT8 m_ucMode3;  // 4 bits
    MUINT8 m_ucMode4;  // 2 bits
    MUINT8 m_ucMode5;  // 1 bit
    MUINT8 m_ucMode6;  // 1 bit
    MUINT8 m_ucSpare;
};

struct HwSpecialRecord {
    MUINT16 m_usValue;
    MUINT16 m_usIndex;  // register minus 32 (10 bits)
};

struct HwOutputPair {
    MUINT16 m_usValue;
    MUINT8 m_ucFirstReg;
    MUINT8 m_ucSecondReg;  // 63 = none
};

struct HwSideEntry {
    MUINT16 m_usFirst;
    MUINT16 m_usSecond;
};

inline constexpr MUINT32 kHwRegisterLimit = 33;  // registers 0 to 33
inline constexpr MUINT32 kHwNoRegister = 63;     // register field: none
inline constexpr MUINT32 kHwOwnedWords = 256;
inline constexpr MUINT32 kHwOwnedConstants = 64;
inline constexpr MUINT32 kHwOwnedBlockBytes = 4 * kHwOwnedConstants + 8 * kHwOwnedWords;
static_assert(kHwOwnedBlockBytes == 2304);
inline constexpr MUINT16 kHwUnassignedLinkSlot = 0x1FF;

// Program flags.
inline constexpr MUINT8 kHwFlagNoOptimize = 0x20;  // takes no part in post-link optimisation
inline constexpr MUINT8 kHwFlagFuseClass = 0x40;   // must agree between two programs for fusion
inline constexpr MUINT8 kHwFlagCompact = 0x80;     // compact storage

constexpr MUINT64 HwBit(MUINT32 r) { return r < 64 ? MUINT64{1} << r : 0; }
constexpr MUINT32 HwConstantEntry(MUINT32 value, MUINT32 reg) { return (value & 0x3FFFFF) | (reg << 22); }

struct HwProgram {
    static constexpr MUINT32 kMaxPaired = 4;
    static constexpr MUINT32 kMaxInputDecls = 8;
    static constexpr MUINT32 kMaxExtra = 2;
    static constexpr MUINT32 kMaxUnits = 12;
    static constexpr MUINT32 kMaxSpecials = 16;
    static constexpr MUINT32 kMaxOutputPairs = 4;
    static constexpr MUINT32 kMaxOutputDecls = 8;
    static constexpr MUINT32 kInterfaceSlots = 8;  // inputs (a paired record counts twice); outputs likewise

    MUINT32 m_uiWordCapacity;
    MUINT32 m_uiWordCount;
    HwInstructionWord* m_pWords;
    MUINT64 m_ullTempMask;
    MUINT64 m_ullInputMask;
    MUINT64 m_ullUnitMask;
    MUINT64 m_ullConstMask;
    MUINT64 m_ullSpecialMask;  // bit i: special register 32 + i
    MUINT64 m_ullOutputMask;
    HwInputLink m_aInputLinks[kHwRegisterLimit + 1];
    MUINT32 m_auiConstValues[kHwOwnedConstants];
    MUINT8 m_ucPairedCount;
    HwPairedInput m_aPaired[kMaxPaired];
    MUINT8 m_ucInputDeclCount;
    HwLinkDecl m_aInputDecls[kMaxInputDecls];
    MUINT8 m_ucExtraCount;
    HwLinkDecl m_aExtra[kMaxExtra];
    MUINT8 m_ucUnitCount;
    HwUnitBinding m_aUnits[kMaxUnits];
    MUINT8 m_ucSpecialCount;
    HwSpecialRecord m_aSpecials[kMaxSpecials];
    MUINT16 m_usSlotMask;
    MUINT8 m_ucConstLimit;  // entries the block has room for; bound of constant registers
    MUINT8 m_ucConstEntryCount;
    MUINT32* m_puiBlock;  // constant entries, then the words
    MUINT8 m_ucOutputPairCount;
    HwOutputPair m_aOutputPairs[kMaxOutputPairs];
    MUINT8 m_ucOutputDeclCount;
    HwLinkDecl m_aOutputDecls[kMaxOutputDecls];
    void* m_pBorrowedBlock;      // null when the program owns its block
    MUINT32 m_uiSavedWordCount;  // kept by Finish, restored by RestoreSavedLength
    MUINT16 m_usPairMask;
    MUINT8 m_ucFlags;
    MUINT8 m_ucGroupLength;  // word group of RemapWords; 0 = none
    MUINT8 m_ucMarkedIndex;
    MUINT16 m_usEmissionMark;
    HwSideEntry* m_pSideList;
    MUINT16 m_usSideListCapacity;
    MUINT16 m_usSideListCount;
    MUINT8 m_ucSideListFlag;
    MUINT16 m_usReserved;

    // ---- creation and storage

    // Clears the record and gives it an owned block (256 words, 64
    // constants); when the allocation fails the capacity, the constant
    // limit, the block and the words are all 0.
    void Init();
    // Clears the record and takes the block from the caller's cursor, which
    // advances past it.
    void InitAt(MUINT8** ppCursor, MUINT32 uiWordCapacity, MUINT32 uiConstLimit);
    // A new program with an owned block, or null.
    static HwProgram* Create();
    // Release and free a program made by Create.
    static void Destroy(HwProgram* p);
    // Frees the owned block and the side list.
    void Release();
    // Copies everything but the storage (capacity, limit, block, marker,
    // emission mark, side list and flag bit 7); 0 without change when the
    // source's words or constant entries do not fit this program.
    MBOOL CopyFrom(const HwProgram& src);
    MUINT32 GetBlockSize(MUINT32 uiCompact) const;
    // Moves the constants and words into a block of exactly their size
    // (compact) or into a full owned block; a compact program refuses appends
    // and new constants until it is full again.
    MBOOL SetCompactStorage(MUINT32 uiCompact);
    // Reopens a finished program: marker off, saved length, full storage.
    MBOOL RestoreSavedLength();

    // ---- words

    MBOOL AppendInstruction(MUINT64 ullWord);
    MBOOL InsertWord(MUINT64 ullWord, MUINT32 uiIndex);
    MBOOL AppendProgramWords(const HwProgram& other);
    void RemapWords(const RegisterMap& reg, const RegisterMap& cons, const RegisterMap& special, MUINT32 uiFirst,
                    MUINT32 uiEnd);

    // ---- registers and records

    MBOOL MarkRegisterUsed(MUINT32 uiReg);
    MBOOL DeclareRegister(MUINT32 uiReg, MUINT32 uiLinkValue, MUINT32 uiKind);
    // Appends the record (registers, value and fields from the prototype;
    // the effective count derived), then binds its registers.
    MBOOL AddPairedInput(const HwPairedInput& rec);
    MBOOL AddExtraInput(MUINT32 uiReg, MUINT32 uiLinkValue, MUINT32 uiKind);
    MBOOL AssignPairedRegister(MUINT32 uiReg, MUINT32 uiValue, MUINT32 uiMode, MUINT32 uiKind);
    MBOOL FindPairedRecord(MUINT32 uiValue, MUINT32* puiIndex) const;
    MBOOL FindOutputDeclaration(MUINT32 uiValue, MUINT32* puiIndex) const;
    MBOOL AddUnitBinding(const HwUnitBinding& binding);
    MBOOL MapConstant(MUINT32 uiConstReg, MUINT32 uiValue);
    MBOOL AddSpecialRegister(MUINT32 uiReg, MUINT32 uiValue);
    // Bits 0 to 15 of the slot mask; a larger bit number is refused.
    MBOOL MarkSlotBit(MUINT32 n);
    MBOOL AddOutputPair(MUINT32 uiFirst, MUINT32 uiSecond, MUINT32 uiValue);
    MBOOL AddOutputDeclaration(MUINT32 uiReg, MUINT32 uiLinkValue, MUINT32 uiKind);

    // ---- transformations

    // Fuses B (which runs after this program) into this program; 0 with this
    // program unchanged when they cannot be fused.
    MUINT32 Fuse(const HwProgram* pB);
    void GatherUsage(const HwProgramSet& set, MUINT32* puiUsageA, MUINT32* puiUsageB, MUINT32 uiForce) const;
    MBOOL NormalizeRegisters();
    void ComputePairMask();
    MBOOL ImportPairedInputs(HwProgramSet& set);
    void AppendTrailingNop();
    // Pads and marks a generated program and compacts it; 0, with the
    // program as it was, when the words do not fit its capacity.
    MBOOL Finish();
    MBOOL Optimize(MUINT32 uiOption);

    // ---- post-link optimisation passes over the records of one program

    // Forward copy propagation through moves, renaming of registers written
    // more than once, removal of moves whose results are never read
    // directly; 0 (nothing changed) when its working memory is missing.
    static MBOOL PropagateCopies(InstrRecord* pRecs, MUINT32 n, HwProgram& program, MUINT64* pullWrittenOutputs);
    // Backward coalescing of a move into the instruction that produced the
    // moved value, and packing of a move into a free slot.
    static void FoldMoves(InstrRecord* pRecs, MUINT32 n, MUINT64 ullOutputMask);
    // Drops empty records and moves dependent instructions apart.
    static void Reorder(InstrRecord* pRecs, MUINT32* pn);
    static bool Hoist(MUINT32 uiIndex, InstrRecord* pRecs);
    static bool Sink(MUINT32 uiIndex, MUINT32 uiCount, InstrRecord* pRecs, bool bStillDependent);
    // A register no interface or temporary uses (above 33 when none is left).
    MUINT32 FindFreeRegister() const;

    // ---- helpers

    MUINT32* ConstantEntries() { return m_puiBlock; }
    const MUINT32* ConstantEntries() const { return m_puiBlock; }
    bool IsCompact() const { return (m_ucFlags & kHwFlagCompact) != 0; }

private:
    MBOOL BindInput(MUINT32 uiReg, MUINT32 uiValue, MUINT32 uiKind);
    void ClearRecord();
    MBOOL CanTakeWords(MUINT32 n) const;
};

static_assert(std::is_trivial_v<HwProgram> && std::is_standard_layout_v<HwProgram>);
// The interface records have no padding, so equal records compare equal bytewise.
static_assert(std::has_unique_object_representations_v<HwPairedInput> &&
              std::has_unique_object_representations_v<HwLinkDecl> &&
              std::has_unique_object_representations_v<HwUnitBinding> &&
              std::has_unique_object_representations_v<HwSpecialRecord> &&
              std::has_unique_object_representations_v<HwOutputPair> &&
              std::has_unique_object_representations_v<HwInputLink>);
static_assert(alignof(HwProgram) == 8);

// The lowest clear bit of the mask, set and written out; 0 when it is above
// 33.
MBOOL AllocateLowestFree(MUINT64* pullMask, MUINT32* puiReg);
