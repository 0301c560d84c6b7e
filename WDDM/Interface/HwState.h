// The hardware state of a draw as register shadows in memory: a record with
// the draw kind and five state parts, each shadowing one block of the 3D
// registers with its own mask words. A setter marks a block dirty; the state
// emitter writes only dirty blocks and clears what it wrote.
//
// Mask words of every part: uiDirty (changed since last written), uiChanged
// (differs from the previous program-cache entry), uiInUse (holds state in
// use: its surfaces are referenced on every emission, and binding the record
// anew writes it again).
#pragma once

#include "WDDM/Interface/RsSurfaceAddress.h"
#include "core/runtime/MTypes.h"
#include "core/runtime/MathVector.h"

class RsStateEmitter;
class StreamWriterSubclass;

// The register blocks of each part, by bit number of its three mask words
// (uiDirty, uiChanged, uiInUse); Flag turns a bit number into its mask.

// HwStateGroup1: output masks and modes.
namespace Group1Blocks {
enum : MUINT32 {
    kControl = 0,    // registers 0xF0, 0xEF, 0xD7
    kRegEE = 1,      // register 0xEE
    kRectangle = 2,  // registers 0xEC and the origins and size 0xF2, 0xF3, 0xF4
    kMarkOnly = 3,   // a mark with no block of its own: never written, never cleared
    kReg22 = 4,      // register 0x22
    kMasks = 5,      // the output masks, registers 0xA7 and 0xC6
};
constexpr MUINT32 Flag(MUINT32 uiBit) { return 1u << uiBit; }
// Any of these makes the part write its blocks and pending actions.
inline constexpr MUINT32 kAll = Flag(kMasks + 1) - 1;
static_assert(Flag(kReg22) == 0x10 && kAll == 0x3F);
}  // namespace Group1Blocks

// HwStateGroup2: the texture state of one unit.
namespace UnitBlocks {
enum : MUINT32 {
    kUnitReg = 0,     // register 0x70 + unit
    kTexture = 1,     // registers 0x78, 0x79, 0x7A
    kReg7C = 2,       // registers 0x7C, 0x7D, 0x87
    kReg82 = 3,       // registers 0x82 to 0x85
    kReg80 = 4,       // registers 0x80, 0x81, 0x7E, 0x7F
    kAuxSurface = 5,  // register 0xC0
};
constexpr MUINT32 Flag(MUINT32 uiBit) { return 1u << uiBit; }
static_assert(Flag(kReg82) == 8 && Flag(kAuxSurface) == 0x20);
}  // namespace UnitBlocks

// HwStateGroup3: the auxiliary state of one unit.
namespace AuxUnitBlocks {
enum : MUINT32 {
    kUnitReg = 0,  // register 0x74 + unit
    kSurface = 1,  // registers 0x78, 0x79
};
constexpr MUINT32 Flag(MUINT32 uiBit) { return 1u << uiBit; }
static_assert(Flag(kSurface) == 2);
}  // namespace AuxUnitBlocks

// HwStateGroup4: the pixel stage.
namespace Group4Blocks {
enum : MUINT32 {
    kControl = 0,        // registers 0x88, 0x89, 0x8A, 0xC1
    kProgram = 1,        // the program: inline or its surface
    kConstants = 2,      // register 0x8C, the surfaces of 0x8D, 0x8E and the inline constants
    kContributions = 3,  // uiRegF0Part, uiRegEFPart, merged into HwStateGroup1
    kKey = 4,            // key value, key mask and plane mask, registers 0x90 to 0x92 of bank 0x600
    kFillValue = 5,      // registers 0x94 to 0x97 of bank 0x600
    kTextures = 6,       // the texture (vertex stream) addresses and pair words
    kReg9C = 7,          // registers 0x9C to 0x9F of bank 0x600
};
constexpr MUINT32 Flag(MUINT32 uiBit) { return 1u << uiBit; }
// The blocks of register bank 0x600.
inline constexpr MUINT32 kBank = Flag(kKey) | Flag(kFillValue) | Flag(kReg9C);
static_assert(Flag(kTextures) == 0x40 && kBank == 0xB0);
}  // namespace Group4Blocks

// HwStateGroup5: context registers.
namespace Group5Blocks {
enum : MUINT32 {
    kContext = 0,    // registers 0x19, 0x18
    kReg22Part = 1,  // the contribution to register 0x22
};
constexpr MUINT32 Flag(MUINT32 uiBit) { return 1u << uiBit; }
static_assert(Flag(kReg22Part) == 2);
}  // namespace Group5Blocks

// HwStateGroup6: the output stage.
namespace Group6Blocks {
enum : MUINT32 {
    kColorTarget = 0,     // 0 to 3: colour target i, registers 0xB0 + 2i, 0xB1 + 2i
    kRegB8 = 4,           // registers 0xB8, 0xB9
    kRegBA = 5,           // registers 0xBA, 0xBB
    kRegBC = 6,           // registers 0x24, 0xBC, 0xBD
    kRegAD = 7,           // registers 0xAD (four times) and 0xAF
    kRegA8 = 8,           // registers 0xA8, 0xA9, 0xAA
    kRegAB = 9,           // registers 0xAB, 0xAC, 0xAE
    kBounds = 10,         // registers 0xF5, 0xF6, 0xC4, 0xC5
    kRegBE = 11,          // register 0xBE
    kRegF1 = 12,          // register 0xF1
    kContributions = 13,  // uiRegF0Part, uiRegEFPart, merged into HwStateGroup1
};
constexpr MUINT32 Flag(MUINT32 uiBit) { return 1u << uiBit; }
// Target i's bit is kFirstColorTarget << i.
inline constexpr MUINT32 kFirstColorTarget = Flag(kColorTarget);
inline constexpr MUINT32 kColorTargets = Flag(kColorTarget + 4) - kFirstColorTarget;
// The blocks the part writes itself (the contributions are merged).
inline constexpr MUINT32 kWritten = Flag(kContributions) - 1;
static_assert(kColorTargets == 0xF && kWritten == 0x1FFF && Flag(kBounds) == 0x400);
}  // namespace Group6Blocks

// HwStateGroup9: the program and constant part.
namespace ProgramBlocks {
enum : MUINT32 {
    kStream = 0,          // the words of register 0x23
    kContributions = 1,   // uiRegF0Part, uiRegEFPart, uiRegD7Part, merged into HwStateGroup1
    kReadyBlocks = 2,     // the program blocks of ready register packets
    kRegEC = 3,           // registers 0xEC, 0xF4, 0xEA, 0xEB
    kRegD0 = 4,           // registers 0xD0, 0xD1
    kReg22Part = 5,       // the contribution to register 0x22
    kReg30 = 6,           // register 0x30
    kReg6A = 7,           // register 0x6A
    kReg6D = 8,           // register 0x6D
    kProgramSurface = 9,  // register 0x69
    kFixedA = 10,         // 10 to 13: the constant source; the fixed vectors of slot 152
    kFixedB = 11,         // the fixed vectors of slots 153 to 155
    kFixedAW1 = 12,       // the fourth component of slot 152's high half
    kFixedAW0 = 13,       // the fourth component of slot 152's low half
    kSlot168 = 14,        // constant slot 168
    kConstantSlots = 15,  // the constant slots written on change
};
constexpr MUINT32 Flag(MUINT32 uiBit) { return 1u << uiBit; }
// The program source: the CPU block, or the program surface and its registers.
inline constexpr MUINT32 kProgramSource = Flag(kReg6A) | Flag(kReg6D) | Flag(kProgramSurface);
// The constant source: the constant surface, or the fixed vectors inline.
inline constexpr MUINT32 kConstantSource = Flag(kFixedA) | Flag(kFixedB) | Flag(kFixedAW1) | Flag(kFixedAW0);
static_assert(kProgramSource == 7u << 7 && kConstantSource == 0xFu << 10 && Flag(kConstantSlots) == 0x8000);
}  // namespace ProgramBlocks

// A surface queued for a flush by the output-mask part.
struct HwFlushNode {
    HwFlushNode* pNext;
    HwFlushNode* pPrev;
    SurfaceAddress oAddress;
};

// Output masks and modes, one-off counter and flush actions.
struct HwStateGroup1 {
    // uiActions bits.
    static constexpr MUINT32 kActionReset = 1u << 0;
    static constexpr MUINT32 kActionSyncA = 1u << 1;
    static constexpr MUINT32 kActionSyncB = 1u << 2;
    static constexpr MUINT32 kActionCounters = 1u << 3;

    MUINT32 uiDirty, uiChanged, uiInUse;
    MUINT32 uiActions;
    MUINT32 uiActionsInUse;
    MUINT32 uiRegEC;
    MUINT32 uiRegEE;
    MUINT32 uiRegEF;
    MUINT32 uiRegD7;
    MUINT32 uiRegF0;
    MUINT32 uiRegF2, uiRegF3, uiRegF4;
    MUINT32 uiReg22;
    MUINT32 uiMaskA7, uiMaskC6;
    HwFlushNode* pFlushList;  // the sentinel of the pending-flush list
    HwFlushNode oFlushSentinel;
    MUINT32 uiFlushCount;
    SurfaceAddress oSyncSurfaceA;
    MUINT32 uiMaskA7Alt, uiMaskC6Alt;
    MUINT32 bRawMasks;
    MUINT32 bLastRawMasks;
    MUINT32 bRawMasksAllowed;
    SurfaceAddress oSyncSurfaceB;
    SurfaceAddress oStoreSurface;
    SurfaceAddress oStoreAuxSurface;

    void Init();
    // The owner's set-up of the pending-flush list: empty.
    void InitFlushList();
    // Queues a surface flush; 0 when no node could be allocated.
    MBOOL QueueFlush(const SurfaceAddress& roAddress);
    // Frees every node left in the list.
    void FreeFlushList();
    static constexpr MUINT32 GetDwordCount() { return 164; }
    static constexpr MUINT32 GetAllocationCount() { return 9; }

    void Emit(RsStateEmitter& e);
    void EmitActions(RsStateEmitter& e);
    MBOOL EmitSurfaceFlush(RsStateEmitter& e, const SurfaceAddress& roAddress, MUINT32 uiSlot);
    MBOOL FlushSyncSurface(RsStateEmitter& e) { return EmitSurfaceFlush(e, oSyncSurfaceA, 1); }
    MBOOL EmitSyncCopyA(RsStateEmitter& e);
    void EmitSyncCopyB(RsStateEmitter& e);
    void EmitCounterStores(RsStateEmitter& e, const SurfaceAddress& roStore, const SurfaceAddress& roAux);
    void EmitPendingCounterStores(RsStateEmitter& e);
    void EmitPendingSyncCopyB(RsStateEmitter& e);
};

// Texture state of one unit.
struct HwStateGroup2 {
    MUINT32 uiDirty, uiChanged, uiInUse;
    MUINT32 uiUnit;  // 0-3, set by the owner
    MUINT32 uiUnitReg;
    MUINT32 uiReg7C, uiReg7D;
    MUINT32 uiReg7E, uiReg7F, uiReg80, uiReg81;
    MUINT32 uiReg82, uiReg83, uiReg84, uiReg85;
    SurfaceAddress oAuxSurface;
    SurfaceAddress oTexture;
    MUINT32 uiReg79;
    MUINT32 uiReg7A;
    MUINT32 uiReg87;

    void Init();
    void Emit(RsStateEmitter& e, MUINT32* puiPending, MUINT32* puiSelect);
    void Diff(const HwStateGroup2& roPrevious);
};

// Auxiliary state of one unit.
struct HwStateGroup3 {
    MUINT32 uiDirty, uiChanged, uiInUse;
    MUINT32 uiUnit;  // 0-3, set by the owner
    MUINT32 uiUnitReg;
    SurfaceAddress oSurface;
    MUINT32 uiReg79;

    void Init();
    void Emit(RsStateEmitter& e, MUINT32* puiPending, MUINT32* puiSelect);
    void Diff(const HwStateGroup3& roPrevious);
};

struct HwVectorConstant {
    MUINT16 usHeader;  // bit 0 clamp to -1..1, bits 1-3 register pair, bits 4-15 slot
    const float* pfValues;
};
struct HwScalarConstant {
    MUINT16 usHeader;  // bits 1-15 index
    const MUINT32* puiValue;
};

// The pixel stage: program, constants, textures and the unit lists.
struct HwStateGroup4 {
    static constexpr MUINT32 kMaxTextures = 16;
    static constexpr MUINT32 kMaxVectorConstants = 64;
    static constexpr MUINT32 kMaxScalarConstants = 16;
    static constexpr MUINT32 kUnits = 4;
    static constexpr MUINT32 kSolidColourLength = 4;

    MUINT32 uiDirty, uiChanged, uiInUse;
    MUINT32 uiCacheStamp;
    MUINT32 uiReg88, uiReg89, uiReg8A, uiRegC1;
    // The vertex streams (dirty and in-use bit 6): the addresses go to
    // registers 0-15, pair word p to register 0x10 + p. The rectangle
    // streams' pair word holds the even stream's stride in bits 0-14, the
    // odd one's in bits 16-30 and the two-stream flag in bit 31.
    static constexpr MUINT32 kTwoStreams = 1u << 31;
    MUINT32 uiTextureCount;
    SurfaceAddress aoTexture[kMaxTextures];
    MUINT32 auTexturePairReg[kMaxTextures / 2];
    SurfaceAddress oProgramSurface;
    MUINT32 uiReg8C;
    SurfaceAddress oReg8DSurface, oReg8ESurface;
    MUINT32 uiRegF0Part, uiRegEFPart;
    MUINT32 uiProgramId;
    MUINT32 uiProgramLength;
    const MUINT32* pProgramWords;  // two words per 64-bit instruction, low first
    MUINT32 uiConstantId;
    MUINT32 uiVectorConstantCount;
    HwVectorConstant aVectorConstant[kMaxVectorConstants];
    MUINT32 uiScalarConstantCount;
    HwScalarConstant aScalarConstant[kMaxScalarConstants];
    MUINT32 uiUnitCount;
    HwStateGroup2* apUnit[kUnits];
    MUINT32 uiAuxUnitCount;
    HwStateGroup3* apAuxUnit[kUnits];
    MUINT32 uiReg90, uiReg91, uiReg92;
    MUINT32 uiReg94, uiReg95, uiReg96, uiReg97;
    MUINT32 uiReg9E, uiReg9F, uiReg9C, uiReg9D;
    MUINT32 bForceSolidColour;
    // The solid-colour program and its colour, kept in the part.
    MUINT32 auSolidProgram[2 * kSolidColourLength];
    float afSolidColour[4];

    void Init();
    MUINT32 GetDwordCount() const;
    MUINT32 GetAllocationCount() const;
    // Constants whose bits under this mask are all 0 are written inline.
    bool InlineConstants() const { return (uiReg8C & 0x7F007F00u) == 0; }

    void Emit(RsStateEmitter& e, const MUINT32* puiRegF0);
    void EmitProgram(RsStateEmitter& e);
    void EmitConstants(RsStateEmitter& e);
    void SetSolidColour(MUINT32 uiArgb);
    static void ReadVectorConstant(const HwVectorConstant& roRecord, float* pfOut);
    static void ReadScalarConstant(const HwScalarConstant& roRecord, MUINT32* puiOut);
    void Diff(const HwStateGroup4& roPrevious);
    void UseEmitterProgram(RsStateEmitter& e);
};

// Two context registers and context values merged into other registers.
struct HwStateGroup5 {
    MUINT32 uiDirty, uiChanged, uiInUse;
    MUINT32 uiReg19;
    MUINT32 uiReg18;
    MUINT32 uiReg22Part;
    MUINT32 uiContextWord;
    float fContextRange;

    void Init();
    static constexpr MUINT32 GetDwordCount() { return 4; }
    static constexpr MUINT32 GetAllocationCount() { return 0; }
    void Emit(RsStateEmitter& e);
};

// The output stage: colour targets, further written surfaces, raster and
// bounds words.
struct HwStateGroup6 {
    static constexpr MUINT32 kTargets = 4;

    MUINT32 uiDirty, uiChanged, uiInUse;
    MUINT32 uiCacheStamp;
    MUINT32 uiSyncStamp;
    MUINT32 uiRegA8, uiRegA9, uiRegAA;
    MUINT32 uiRegAB, uiRegAC;
    MUINT32 uiRegAD;
    MUINT32 uiRegAF;
    MUINT32 uiRegAE;
    MUINT32 uiColorTargetCount;
    SurfaceAddress aoColorTarget[kTargets];
    MUINT32 auColorTargetReg[kTargets];
    SurfaceAddress oRegB8Surface;
    MUINT32 uiRegB9;
    SurfaceAddress oRegBASurface;
    MUINT32 uiRegBB;
    SurfaceAddress oRegBCSurface;
    MUINT32 uiAuxWord;
    SurfaceAddress oRegBESurface;
    SurfaceAddress oRegBDSurface;
    SurfaceAddress oReg24Surface;
    MUINT32 uiRegF5, uiRegF6, uiRegC4, uiRegC5;
    MUINT32 uiRegF0Part;
    MUINT32 uiRegEFPart;
    MUINT32 uiRegF1;

    void Init();
    MUINT32 GetDwordCount() const { return 4 * uiColorTargetCount + 51; }
    MUINT32 GetAllocationCount() const;
    void Emit(RsStateEmitter& e);
    void Diff(const HwStateGroup6& roPrevious);
};

// One constant slot of the program part.
struct HwConstantSlot {
    MUINT32 uiRegister;  // bit 0 the high half, bits 1 and up the slot minus 128; all ones: none
    MUINT32 auValue[4];
    MUINT32 bDirty;
    MUINT32 bInUse;
};

// Program and constant state: the vertex-side program.
struct HwStateGroup9 {
    static constexpr MUINT32 kStreamWords = 24;
    static constexpr MUINT32 kBlocks = 4;
    static constexpr MUINT32 kBlockWords = 25;
    static constexpr MUINT32 kSlots = 64;
    static constexpr MUINT32 kNoRegister = 0xFFFFFFFFu;

    MUINT32 uiDirty, uiChanged, uiInUse;
    MUINT32 uiSpare;
    MUINT32 uiStreamCount;
    MUINT32 auStream[kStreamWords];
    MUINT32 uiReg22Part;
    MUINT32 uiReg30;
    MUINT32 uiRegF0Part, uiRegEFPart, uiRegD7Part;
    MUINT32 uiRegF4, uiRegEC, uiRegEA, uiRegEB;
    MUINT32 uiRegD0, uiRegD1;
    SurfaceAddress oProgramSurface;
    MUINT32 uiReg6A;
    SurfaceAddress oConstantSurface;
    MUINT32 uiReg6B;
    MUINT32 uiConstantMode;
    MUINT32 uiReg6D;
    HwConstantSlot aConstant[kSlots];
    Vec4f avFixedA[2];
    Vec4f avFixedB[6];
    MUINT32 uiFixedAW1, uiFixedAW0;
    float fAuxX, fAuxY;
    SurfaceAddress oAuxSurfaceB;
    MUINT32 uiAuxWord0, uiAuxWord1, uiAuxWord2;
    MUINT32 uiAuxValue;
    SurfaceAddress oAuxSurfaceA;
    MUINT32 aBlock[kBlocks][kBlockWords];  // a dword count, then ready register packets
    MUINT32 aAltBlock[kBlocks][kBlockWords];
    MUINT32 abBlockPresent[kBlocks];
    MUINT32 bUseAltBlocks;
    MUINT32 bSplitReg6D;
    MUINT32 uiTrailerA, uiTrailerB;
    MUINT32 uiCpuBlockBytes;
    const MUINT32* pCpuBlock;

    void Init();
    void Release() {}
    MUINT32 GetDwordCount() const;
    static constexpr MUINT32 GetAllocationCount() { return 6; }
    void Diff(const HwStateGroup9& roPrevious);
    void Emit(RsStateEmitter& e);
    // The constant slot at index j would get its own address packet.
    bool SlotNeedsAddress(MUINT32 j, MINT32* piPrevious) const;
};

// The reset of the program part to its defaults.
struct HwStateGroup10 {
    static void Init(HwStateGroup9* poPart);
};

// A colour-target word whose bits 16-18 are 2 or 3 makes the output stage
// ask for a synchronisation after it is written.
constexpr bool IsSyncTargetWord(MUINT32 uiTargetReg) {
    const MUINT32 m = (uiTargetReg >> 16) & 7;
    return m == 2 || m == 3;
}

// The state of one draw: header and the five parts.
struct HwStateRecord {
    static constexpr MUINT32 kDrawParams = 32;

    void* pStateLink;
    MUINT32 bFixupPending;
    MUINT32 uiEmitFlags;
    MUINT32 uiKind;
    MUINT32 uiKind5Count;
    MUINT32 uiKind6Count;
    MUINT32 auDrawParams[kDrawParams];
    MUINT64 ullWaitTag;
    RsStateEmitter* pOwner;
    MUINT32 bProgramPartsChanged;
    MUINT32 bContextPartsChanged;
    HwStateGroup6* pGroup6;
    HwStateGroup4* pGroup4;
    HwStateGroup9* pProgramPart;
    HwStateGroup5* pGroup5;
    HwStateGroup1* pGroup1;

    void Init();
    static MBOOL IsSupported() { return MTRUE; }
    void InitParts();
    void SetContextParts(HwStateGroup5* poGroup5, HwStateGroup1* poGroup1) {
        pGroup5 = poGroup5;
        pGroup1 = poGroup1;
        bContextPartsChanged = 1;
    }
    void Release();
    MUINT32 GetDwordCount() const;
    MUINT32 GetAllocationCount() const;
};

// The five parts of a record and the four unit parts of each kind, set up as
// an owner sets them up: initialised, the pending-flush list empty, unit
// part u for unit u; Attach points a record at them.
struct HwStateParts {
    HwStateGroup1 g1{};
    HwStateGroup4 g4{};
    HwStateGroup5 g5{};
    HwStateGroup6 g6{};
    HwStateGroup9 g9{};
    HwStateGroup2 units[HwStateGroup4::kUnits]{};
    HwStateGroup3 aux[HwStateGroup4::kUnits]{};

    HwStateParts();
    ~HwStateParts();
    HwStateParts(const HwStateParts&) = delete;
    HwStateParts& operator=(const HwStateParts&) = delete;
    void Attach(HwStateRecord* poRecord);
};

// A record with parts of its own.
struct HwStateRecordWithParts : HwStateParts {
    HwStateRecord r{};
    HwStateRecordWithParts() {
        r.Init();
        Attach(&r);
    }
    ~HwStateRecordWithParts() { r.Release(); }
};
