// The program binders: at link time every hardware program of a stage's
// program set becomes a state part the state emitter can send (where its
// words are, which vertex data or interpolated values feed which input
// register, how each texture unit is sampled, where each constant comes
// from, which registers are live); before draws the parts that depend on
// the render state are refreshed.
//
// Inputs and declaration elements use the element layout of NotifierA: the
// packed word holds stream (for a program input: its register), offset in
// 4-byte units, type, usage and usage index; the second word holds the
// components in bits 0-3 and, for program inputs, the default-1.0 bits in
// 4-7, the class mask in 13-16, the swap flag in 17, the wide flag in 18 and
// the high flag in 19.
#pragma once

#include "shader/frontend/VertexDeclaration.h"
#include "shader/hw/HwProgramSet.h"
#include "shader/pipeline/ConstantSources.h"
#include "shader/pipeline/SamplerState.h"
#include "shader/program/ShaderVariantKey.h"

// One program input: register, type, usage, index, components and defaults.
struct BinderInput {
    MUINT32 uiRegister, uiType, uiUsage, uiIndex, uiComponents, uiDefaults;
    MUINT32 uiClassMask, bSwap, bWide, bHigh;
    NotifierA::Element Pack() const;
    static BinderInput Unpack(const NotifierA::Element& e);
};

// A fetch record: the control word (class bit, four 3-bit selectors, fetch
// format, destination register, element offset) and the stream word.
namespace FetchBits {
inline constexpr VertexElementBits::Field kClass{0, 1}, kX{1, 3}, kY{4, 3}, kZ{7, 3}, kW{10, 3}, kFormat{13, 4},
    kRegister{17, 5}, kOffset{22, 6};
inline constexpr VertexElementBits::Field kSelector[4] = {kX, kY, kZ, kW};
inline constexpr MUINT32 kZero = 4, kOne = 5, kUnwritten = 6, kNoFormat = 0xF;
}  // namespace FetchBits
struct FetchRecord {
    MUINT32 uiControl;
    MUINT32 uiStream;
};

// The resource bound to a sampler, as the sampler binder asks it.
class BinderResource : public MObject {
public:
    virtual ~BinderResource() = default;
    virtual MUINT32 GetKind() { return 1; }       // 1-7 RGB-like, 8 YCbCr-like
    virtual MUINT32 GetDimension() { return 2; }  // 3 for three-dimensional resources
    virtual MUINT32 GetMirror() { return 0; }
    virtual BinderResource* GetResolved() { return nullptr; }
    virtual BinderResource* GetParentView() { return nullptr; }
    virtual MUINT32 HasSurface() { return 1; }  // the surface query: 1 a usable surface
    virtual MUINT32 GetFormatCode() = 0;
    virtual MUINT32 GetRegisterFormat() = 0;
    // Mode 2: the address with its kind, the attributes and the level range.
    virtual MBOOL GetSurfaceAddress(SurfaceAddress* poAddress, MUINT32* puiAttributes, MUINT32* puiLevels) = 0;
    // The same location's two words (the texture's width, layout and
    // register format; its height and depth), which a texture unit needs to
    // read the image at all; false when the resource has none.
    virtual MBOOL GetLocationWords(MUINT32* puiWord1, MUINT32* puiWord2) = 0;
    virtual MUINT32 GetAlias() { return 0; }
};

// A texture-stage record of the render state: its change byte (bit 1 the
// matrix) and its first vector.
struct BinderStageRecord {
    MUINT8 ucChange;
    float afFirst[4];
};

// A sampler record of the render state (the render state's 74-byte sampler record, by field).
struct BinderSamplerRecord {
    MUINT32 auiDirty[2];
    BinderResource* poResource;
    MUINT32 uiMagnification, uiMinification, uiMinificationLow, uiMip;
    MUINT32 auiAddress[3];  // u, v, w
    MINT32 iBaseLevel, iLevelLimit;
    float afLevelOffset[2];
    float fBias;
    MUINT32 uiLevelField, uiLevelCount;
    MUINT8 aucBorder[4];  // blue, green, red, alpha
    float afBorder[4];
    MUINT32 bFloatBorder;
    MUINT32 uiFlags1;  // bits 0-4 maximum anisotropy
    MUINT32 uiFlags2;  // bits 1 state, 2-3 LOD clamp, 3 point filters, 4 level match
    MUINT32 bCompare, bCompareEnable, uiComparison;
    MUINT32 bPacked, uiPackingWord;
};

// The per-sampler slot of a state part.
struct SamplerSlot {
    MUINT32 uiCoordinateSource, uiCoordinateMode, uiTextureKind, uiStateBit, uiControlBits;
    MUINT32 auiFilterCode[3], uiKernelShape, bKernelAddress;
    SurfaceAddress oAddress;
    MUINT32 auiLocation[2];  // the texture's location words (registers 0x79 and 0x7A)
    MUINT32 uiLevels, uiAttributes, uiAttributeField;
    MUINT32 uiConversion, auiConversionMask[2], bFormatChannel;
    LodFields oLod;
    MUINT32 auiAddressCode[3], bBorderTest;
    MUINT32 auiBorder[4], bBorderMode;
    MUINT32 uiCompareCode, bCompare, uiAnisotropy;
    MINT32 aiStageMatrix[4];
    MUINT32 auiDirty[2];
};

// A unit slot: where a unit's coordinates come from and its output buffer.
struct UnitSlot {
    MUINT32 uiIndex, uiCoordinateSource, uiCoordinateCount;
    MUINT8 aucLink[4];  // first link + 1, second link, second link + 1 (or kind fields), first link
    MUINT32 uiLinkSlotByte;
    SurfaceAddress oAddress;
    MUINT32 uiFormatBits, uiRegisterFormat;
    MUINT32 uiFieldBits;
};

// Format words of colour slots: the 2-bit mode field and the register format.
namespace OutputFormatBits {
inline constexpr VertexElementBits::Field kMode{16, 2}, kRegisterFormat{25, 7};
}

// The render state's output group.
struct BinderOutputGroup {
    MUINT8 ucChange1, ucChange2;  // C1, C2
    MUINT8 ucKind, ucKindNext;    // K and the byte after it
    MUINT32 uiFlags;              // bit 0 format flag, bit 4 alternate buffer
    struct Target {
        SurfaceAddress oAddress;
        MUINT32 uiFormatWord;
        MUINT32 uiKind;  // the target object's kind; 0 without an object
    } aTargets[8];
    MUINT16 ausSample[8];
    MUINT32 uiMask, uiControl, auiFurther[2];
    struct Surface {
        SurfaceAddress oAddress;
        MUINT32 uiExtra;
    } aSurfaces[5];  // depth, second depth, three auxiliary
    MUINT32 auiControl[5];
    MUINT32 auiDepthWords[2];  // the low byte of the first is the depth slot's flag byte
    MUINT8 ucDepthFlags;
    MUINT32 uiDepthSampleClass, uiDepthFormat, uiDepthCount;
};

// The output part of a program's state part; every field written sets its
// field bit in the first two field words.
struct OutputPart {
    MUINT32 auiFieldBits[3];
    SurfaceAddress aoColour[4];
    MUINT32 auiColourFormat[4];
    MUINT32 uiGroupCount;
    struct DepthSlot {
        SurfaceAddress oAddress;
        MUINT32 uiExtra;
        MUINT32 auiWords[2];
        MUINT8 ucFlagByte;
        MUINT32 uiWrite, uiOutputMode;  // 2 bits each
    } aDepth[2];
    SurfaceAddress aoAux[3];
    MUINT32 uiAuxExtra, auiFurther[2];
    SurfaceAddress oObject;
    MUINT32 uiMask, uiControl, auiControl[5];
    // Bit g: colour slot g takes the program's output declarations of
    // register group g into the output buffer (the values it hands on).
    MUINT32 uiLinkGroups;
    MUINT32 auiKind[2];  // kind word 1: output kind in bits 4-6, target codes in bits 8-15
    MUINT32 uiModeWord, auiEnable[2];
    MUINT16 ausSample[4];
    // Per channel x, y, z, w: write-mask bits, format class and key; the override bit and blend bits.
    MUINT32 auiChannelMask[4], auiChannelClass[4], auiChannelKey[4], bOverride, uiBlendBits;
    void Mark(MUINT32 uiField) {
        auiFieldBits[0] |= 1u << uiField;
        auiFieldBits[1] |= 1u << uiField;
    }
};

// A program's state part.
struct ProgramStatePart {
    static constexpr MUINT32 kMaxFetch = 64, kSamplers = 4, kUnits = 4;
    MUINT32 auiDirty[3];
    HwStateGroup4 oProgram;  // words, version and constant lists
    const NotifierA* poDeclaration;
    MUINT32 uiFetchCount;
    FetchRecord aFetch[kMaxFetch];
    MUINT8 aucFetchKind[kMaxFetch];  // the input's kind: colours 1-4, texture coordinates 5-8, else 0
    MUINT32 uiSamplerCount;
    SamplerSlot aSamplers[kSamplers];
    MUINT32 uiUnitCount;
    UnitSlot aUnits[kUnits];
    MUINT32 uiPassMode;  // 2 bits; the bit below it cleared
    MUINT32 bModeA, bModeB, uiProgramFlag;
    MUINT32 uiVersion, uiInstructionCount;
    const void* pvInstructions;
    MUINT32 uiRegisterWord;  // pair mask, group bits 16-19, unit bits 20-25, flag 26, version bit 27
    MUINT32 auiChannel[5];   // 3-bit channel fields
    MUINT32 uiTextureEnable, uiSamplerBits;
    MUINT32 uiConstantBuffer;
    SurfaceAddress aoProgramAddress[3];
    MUINT32 auiSampleCount[2];
    MUINT32 uiBlendBit;
    MUINT32 auiWriteMode[4];
    OutputPart oOutput;
    void Reset();
};

// What the binders read of the render state and the link object.
struct BinderState {
    // Program state record.
    MUINT32 uiProfile;
    MUINT32 bFixedFunction;
    MUINT32 bSpriteWord, bPassWord, bConstantBuffer;
    MUINT32 auiChange[2];
    MUINT32 uiDirty;  // bits 4, 5, 6
    MUINT32 bFilterExtension, bSamplerMode;
    MUINT8 aucFilterOverride[3];
    MUINT32 auiConversionBits[2];
    MUINT32 uiColour;  // blue, green, red, alpha bytes
    MUINT32 auiSampleCount[2];
    MUINT32 bMultisampleChanged;
    MUINT64 ullCoordinateFields;  // 3-bit fields
    BinderSamplerRecord* paSamplers;
    MUINT32 uiSamplerCount;
    BinderSamplerRecord* paVertexSamplers;
    MUINT32 uiVertexSamplerCount;
    BinderResource* poDefaultResource;
    BinderStageRecord* paStages;
    MUINT32 uiStageCount;
    MUINT32 bKernel;  // the kernel object answers its query
    // Sprite and texture-mode group.
    MUINT8 ucSpriteMode, ucSpriteBits;
    MUINT32 uiVertexBlend;  // blend byte of the vertex state group
    // Link object.
    const NotifierA* poDeclaration;
    MUINT32 bLinkFixedFunction, uiVertexShaderHandle, bVertexShaderLive;
    MUINT32 auiExtraFetch[2], bExtraFetch;
    MUINT32 bPointSprites, bPointSize, bSpriteCoordinates;
    MUINT32 bProfileFlag;
    const MUINT32* puiIndexTable;  // index-table object: entries
    MUINT32 uiIndexCount;
    MUINT32 bIndexTable;
    MUINT32* puiVersionCounter;  // the shader store's program-version counter
    // Texture-coordinate replacement of early pixel programs: the link
    // object's stage records carry flags, the device takes the replaced
    // index for the projection test, and the stages' projection bits.
    MUINT32 bLinkStageFlags, bReplacedProjection, uiStageProjection;
    const ConstantAreas* poAreas;  // null: every area reads as zero
    // The format packing test of a sampler's packed conversion.
    MUINT32 (*pfnPacking)(MUINT32 uiFormat, MUINT32 uiWord);
    // Outputs: the output group, the pass-control group's output bit, and
    // the answers of the output-control object (query 13) and the
    // output-buffer object (query 14); null objects fail the refresh.
    BinderOutputGroup* poOutputGroup;
    MUINT32 bPassControlOutput;
    const SurfaceAddress* poOutputControl;
    const SurfaceAddress* poOutputBuffer;
    MUINT32 uiOutputBufferFormat;
    // The link object's output object (query 8: base and format word, query
    // 9: the depth output, and its size) and its output element table.
    const SurfaceAddress* poLinkOutput;
    MUINT32 uiLinkOutputFormat, uiLinkOutputSize;
    const SurfaceAddress* poLinkOutputDepth;
    MUINT32 uiLinkOutputDepthWord;
    struct OutputElement {
        MUINT32 uiOffset;  // 6 bits
        MUINT32 uiIndex;   // 5 bits
    };
    const OutputElement* paOutputElements;
    MUINT32 uiOutputElementCount;
};

class ProgramBinder;

class SamplerBinder {
public:
    MBOOL Init(ProgramBinder* poBinder, MUINT32 uiIndex, BinderState* poState, SamplerSlot* poSlot,
               const HwPairedInput* poPaired, UnitSlot* poUnit);
    void SelectFilters();
    MBOOL Update();

    MUINT32 uiIndex = 0;
    SamplerSlot* poSlot = nullptr;
    UnitSlot* poUnit = nullptr;
    const HwPairedInput* poPaired = nullptr;
    ProgramBinder* poBinder = nullptr;
    BinderResource* poResource = nullptr;
    BinderState* poState = nullptr;
    BinderSamplerRecord* poRecord = nullptr;
    BinderStageRecord* poStage = nullptr;
    MUINT32 auiField[3] = {};
    MUINT32 uiFormat = 0xFFFFFFFFu;
    MUINT32 uiAttributes = 0, uiRememberedAttributes = 0xFFFFFFFFu;
    MUINT32 auiAccumulated[2] = {};
    MUINT32 uiAlias = 0;
    MUINT32 bFormatChannel = 0, bBorderTest = 0, bExtended = 0;
    // The register format the slot's border colour was converted for.
    MUINT32 uiBorderFormat = 0xFFFFFFFFu;
};

// The binders' own flag words, by bit number: ProgramBinder::uiFlags, and
// the refresh bit of StageBinder::uiDirty.
namespace BinderFlags {
enum : MUINT32 {
    kRefresh = 0,            // refresh at the next draw (the binder, or the whole stage)
    kTargetKindChanged = 3,  // a render target's kind changed (ProgramBinder)
};
constexpr MUINT32 Flag(MUINT32 uiBit) { return 1u << uiBit; }
// Either asks a program binder's update to redo its outputs; the update
// clears both.
inline constexpr MUINT32 kRefreshBits = Flag(kRefresh) | Flag(kTargetKindChanged);
static_assert(Flag(kRefresh) == 1 && kRefreshBits == 9);
}  // namespace BinderFlags

class UnitBinder {
public:
    // The output buffer's address and format into the unit slot when its
    // state changed; 0 without an output buffer.
    MBOOL Update(BinderState* poState);
    MBOOL InitFromPairedInput(MUINT32 uiIndex, const HwPairedInput& r, const HwProgramSet& set, UnitSlot* poSlot);
    MBOOL InitFromDeclarations(MUINT32 uiIndex, const HwLinkDecl& a, const HwLinkDecl* b, const HwProgramSet& set,
                               UnitSlot* poSlot);
    UnitSlot* poSlot = nullptr;
    MUINT32 uiDirty = 0;
};

class ProgramBinder {
public:
    static constexpr MUINT32 kMaxInputs = 64;
    MBOOL Init(BinderState* poState, ProgramStatePart* poPart, HwProgramSet* poSet, MUINT32 uiIndex, MUINT32 uiCount,
               MUINT32* pbDeclarationSeen, MUINT32* puiPassToggle);
    // The input list (the program's inputs read from its set, then the
    // appended ones) and its fetch records.
    MBOOL BindInputs();
    MBOOL AppendInput(const BinderInput& in);
    MBOOL BindSamplers();
    void SetPassFlags(MUINT32* pbDeclarationSeen, MUINT32* puiPassToggle);
    MBOOL FinishInstructions();
    void SetRegisterState();
    MBOOL Update();
    void SetDepthOutputState();
    MBOOL UpdatePixelOutputs();
    MBOOL UpdateVertexOutputs();
    void BindOutputDeclarations();
    void FinishOutputs(MUINT32 uiKind);
    // The depth slot's write mode W and, through AdjustOutputMode, its
    // output mode O; the output kind into *puiOut bits 4-6.
    void ResolveOutputFormat(OutputPart::DepthSlot* poSlot, MUINT32* puiOut, MUINT32 bFlag);
    void AdjustOutputMode(OutputPart::DepthSlot* poSlot, MUINT32 uiPass, MUINT32 uiKind);
    // Builds the fetch records of one input into the part's list.
    static MBOOL AddFetchRecord(ProgramStatePart* poPart, const NotifierA::Element* poElement, const BinderInput& in,
                                MUINT32 bProjection, MUINT32 bFlagB, MUINT32 bSprite, MUINT32 bFixedFunction);

    MUINT32 uiFlags = 0;
    BinderState* poState = nullptr;
    ProgramStatePart* poPart = nullptr;
    HwProgram* poProgram = nullptr;
    HwProgramSet* poSet = nullptr;
    NotifierB oLayout;  // the input list
    MUINT32 bVertex = 0, uiVersion = 0;
    MUINT32 uiSamplerCount = 0;
    SamplerBinder aSamplers[4];
    MUINT32 uiUnitCount = 0;
    UnitBinder aUnits[4];
    MUINT32 uiIndex = 0, uiCount = 0;
    float afFogPair[2] = {1.0f, 1.0f};
    float afTextureFactor[4] = {};
    float afSignPair[2] = {1.0f, 128.0f};
    float afSamplePair[2] = {128.0f, 1.0f};
    MUINT32 auiExtraFetch[2] = {}, bExtraFetch = 0;
    MUINT32 uiPassToggle = 0;
    MUINT32 auiTargetKind[4] = {};
    MUINT32 bNoTarget = 0;
};

class StageBinder {
public:
    StageBinder() = default;
    ~StageBinder() { Release(); }
    StageBinder(const StageBinder&) = delete;
    StageBinder& operator=(const StageBinder&) = delete;

    // paParts: one state part per program.
    MBOOL Init(BinderState* poState, HwProgramSet* poSet, ProgramStatePart* paParts);
    MBOOL Update(MUINT32 uiWatched);
    void Release();

    MUINT32 uiDirty = 0;
    BinderState* poState = nullptr;
    HwProgramSet* poSet = nullptr;
    ProgramStatePart* paParts = nullptr;
    MUINT32 uiCount = 0;
    ProgramBinder* paBinders = nullptr;
};

// A sampler slot into the registers of its texture unit's part: register
// 0x70 + unit (coordinate source bits 0-2, coordinate mode bit 3, state bit
// 4, texture kind bits 8-11, attribute field bits 12-13, kernel shape bits
// 14-15, control bits 16-19, compare bit 20); 0x78 the texture's address;
// 0x7C the sampling word (magnification code bits 0-2, minification code
// bits 3-6, mip code bits 7-8, anisotropy code bits 13-14, border mode bit
// 15, comparison code bits 16-18, the three address codes in bits 22-24,
// 25-27 and 28-30; bits 9-12 keep their value); 0x7D the level of detail
// (bias bits 0-9, minimum bits 10-18, maximum bits 19-27: 0, 0 and 511
// without the enable bit); 0x80, 0x81, 0x7E and 0x7F the border colour's
// red, green, blue and alpha; 0x82-0x85 the stage matrix; 0x87 the
// conversion field (bits 0-1) and the format-channel bit (bit 2). The
// part's dirty and changed bits of every block that differs are raised and
// the blocks it writes are in use.
void WriteSamplerUnit(const SamplerSlot& roSlot, HwStateGroup2* poUnit);
// A unit slot that reads an earlier program's values (coordinate source 3)
// into its texture unit's state part, where no sampler is: 0x70 + unit the
// coordinate source (bits 0-2), the coordinate count (bits 21-22) and the
// set's link-slot byte (bits 24-31); the texture address (0x78) the output
// buffer's; 0x79 the four link bytes, first link + 1 in bits 0-7, second
// link, second link + 1, first link in bits 24-31; 0x7A the format bits
// (bits 0-3) and the register format (bits 25-31). Raised and in use as
// WriteSamplerUnit raises its blocks.
void WriteLinkUnit(const UnitSlot& roSlot, HwStateGroup2* poUnit);
// A unit slot that gives a sampler the coordinates an earlier program of
// the set computed (coordinate source 4 + sampler, the sampler's coordinate
// mode 1) into the auxiliary part of the sampler's unit: 0x74 + unit the
// coordinate count (bits 21-22) and the set's link-slot byte (bits 24-31),
// bits 0-4 clear; 0x78 the output buffer; 0x79 the four link bytes in
// WriteLinkUnit's order. The sampler's source names the auxiliary unit
// (register 0x70 + source). Raised and in use by block as WriteLinkUnit's.
void WriteCoordinateUnit(const UnitSlot& roSlot, HwStateGroup3* poUnit);

// 3-bit channel source code of a register format and mode.
MUINT32 SelectChannelSource(MUINT32 uiFormat, MUINT32 uiMode);
// The write-mode code of each channel x, y, z, w (0 masked).
struct ChannelWriteInput {
    MUINT32 abMasked[4], abNarrow[4], abOpen[4];
    MUINT32 bOverride, uiBlendBits, bFlags4, uiPass, uiKind;
};
void SetChannelWriteModes(const ChannelWriteInput& in, MUINT32* puiCodes);
