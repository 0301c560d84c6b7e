// The pipeline's primitive set-up stage: one set-up record per program
// record of the pipeline, holding what the primitive set-up and interpolation
// unit needs for that program: the start addresses of the built-in set-up
// programs chosen for the primitive and raster modes, the interpolator
// descriptors of the program's inputs, point and line sizes, face and cull
// control, depth bias and the constants the set-up programs read (in the
// record, or in a small constant block in video memory).
//
// Build runs once per pipeline build, after the shader state prepared its
// program records; Update runs before every draw and refreshes only the
// parts whose source state changed (the raster record's change bits and
// those of the pipeline's other records), or everything after a build.
//
// The stage reads the raster state record of its pipeline (the raster
// group the render context's setters write) by field, the context holder's
// capability words, program library and device, and what it needs of the
// shader state through SetupSources, which RefreshSources fills from the
// pipeline before a build or an update.
#pragma once

#include "WDDM/Context/RsStateGroups.h"
#include "WDDM/HwState.h"
#include "WDDM/RsSurfaceAddress.h"
#include "core/runtime/MTypes.h"
#include "core/runtime/MathVector.h"
#include "shader/setup/SetupDecisions.h"

class RsPipeline;
class RsContextHolder;
class RsDrawResource;
class NotifierB;
class ProgramFragmentLibrary;
struct ViewportConstants;

// One of the record's size blocks: word 0 bits 0-15 the integer size and
// bits 16-23 a flag byte, word 1 bits 4-7 the 4-bit fraction, words 2 and 3
// the minimum and maximum (float bits).
struct SetupSizeBlock {
    MUINT32 auiWord[4];
};
static_assert(sizeof(SetupSizeBlock) == 16);

// The hardware state of the set-up unit for one program record. The part
// of the state emitter comes first; what follows is written by the stage.
struct SetupRecord {
    static constexpr MUINT32 kDescriptors = setup::Interpolators::kDescriptors;
    static constexpr MUINT32 kInputTable = setup::Interpolators::kInputTable;
    enum : MUINT32 { kPointBlock, kLineBlock, kNoneBlock, kExtBlocks };

    HwStateGroup9 oPart;
    MUINT32 auiChange[3];  // change masks M0-M2: which parts the emitter writes
    MUINT32 m_uiInterpCount;
    MUINT32 m_auiInterp[kDescriptors];
    MUINT32 uiInterpCountWord;  // second byte, bits 0-4: descriptor count - 1
    // C0-C3. C1's top byte: the set-up code in bits 1-7. C2's top byte: cull
    // byte (bit 0 cull mode 2, bit 1 culling, bit 2 depth bias). C3: class
    // byte, flags byte, 0x2000.
    MUINT32 auiControl[4];
    SetupSizeBlock oActiveSize;
    MUINT32 uiDepthBias;       // float bits (raw bias word on older devices)
    MUINT32 uiSlopeScaleBias;  // float bits
    SurfaceAddress oResourceA;
    MUINT16 ausStart[2];       // first and second set-up program, 8-byte units
    SurfaceAddress oConstBlock;
    MUINT32 uiConstStamp;
    MUINT16 usSpecialStart;
    MUINT32 auiViewport[8];
    MUINT32 auiClip[24];
    MUINT32 uiClipEnable;      // clip-enable word or back-face line word
    MUINT32 uiQuadLine;
    float fTargetWidth, fTargetHeight;
    SurfaceAddress oTarget;
    MUINT32 uiTargetNext;
    MUINT32 auiTargetWord[2];
    MUINT32 uiTargetKind;
    SurfaceAddress oResourceB;
    MUINT32 auiPointCoord[4];
    MUINT32 uiOptionCopy;
    MUINT32 uiSpecialPresent;
    MUINT32 uiCodeFirst, uiCodeSecond;  // 8-byte units
    MUINT32 uiCodeBytes;
    const MUINT64* pqwCode;
    MUINT32 uiDirty;
    MUINT32 uiPackedInput;  // bits 0-4 counter, bits 5-28 descriptor mask
    MUINT32 uiInputCount;
    MUINT8 aucInputTable[kInputTable];
    // The stage's own: the point, wide-line and none size blocks.
    SetupSizeBlock aoExt[kExtBlocks];

    // Named bytes of the control words.
    MUINT8 SetupCode() const { return static_cast<MUINT8>(auiControl[1] >> 25); }
    MUINT8 CullByte() const { return static_cast<MUINT8>(auiControl[2] >> 24); }
    MUINT8 ClassByte() const { return static_cast<MUINT8>(auiControl[3]); }
    MUINT8 FlagsByte() const { return static_cast<MUINT8>(auiControl[3] >> 8); }
};

// The set-up table the pipeline publishes; the draw engine reads its dirty
// word and the records.
struct SetupTable {
    MUINT32 m_uiDirty;
    MUINT32 m_uiFvfVertexSize;
    MUINT32 m_uiFirstRecordWord;
    MUINT32 m_uiCount;
    SetupRecord* m_pRecords;
    MUINT8 m_ucPrimModes;   // bits 0-1 front fill, 2-3 back fill, 4-5 shade, 6-7 cull
    MUINT8 m_ucStageBits;   // see RsSetupStage::StageBits
    MUINT32 m_uiInputMask;
    RsDrawResource* m_poResourceAUsed;
    RsDrawResource* m_poConstBlock;  // owned
    RsDrawResource* m_poResourceBUsed;
};

// The program choice of one record when records assemble their own code.
struct SetupProgramChoice {
    MUINT32 uiFirst, uiSecond, uiFallback;
    MUINT64* pqwCode;  // owned
};

// One program record as the stage reads it.
struct SetupProgramInfo {
    const setup::InputElement* paInputs;
    MUINT32 uiInputCount;
    MUINT32 uiUnitCount;
    MUINT32 uiUnitSpriteBits;  // bit u: bit 0 of unit record u
    float* pfPointSign;        // the point-sign target, or null
    MUINT32 uiOutputCount;
    RsDrawResource* poOutputSurface;
    MUINT8 ucOutputFlagByte;   // of the first output descriptor
    MUINT16 usOutputFlagWord;
    MUINT8 ucOption;
    SurfaceAddress oOutputAddress;
    MUINT32 uiOutputAddressNext;
    MUINT32 auiOutputWord[2];
};

// What the stage reads of the rest of the pipeline.
struct SetupSources {
    const SetupProgramInfo* paPrograms;  // uiRecordCount entries, or null: records without inputs
    MUINT32 uiRecordCount;
    MUINT32 bRecords;                    // the program table has its record array
    MUINT32 bPixelStage, bVertexStage;
    MUINT32 uiPixelProgramCount;
    MUINT32 uiPixelFlag;                 // bit 0 goes to stage bit 3
    MUINT32 bVsExtraOutput;
    MUINT32 uiPixelModeFlag;
    const NotifierB* poInputDecl;        // the first program record's input declaration
    const NotifierB* poVertexDecl;
    MUINT8 ucVertexOption;               // bits 1-6 the user clip planes
    MUINT8 ucVertexSetOption;            // bit 4 identity rows, bit 5 program shift
    MUINT8 ucPixelSetOption;             // bit 2
    // The auxiliary state record: byte 5, mode word, selector and option bytes.
    MUINT8 ucAuxByte5;
    MUINT32 uiAuxMode;
    MUINT8 ucAuxSelector, ucAuxOption;
    const ViewportConstants* poViewport;
    Vec4f* paClipPlaneConst;             // six
    // Change words: the pixel record's first and sixth, the vertex record's,
    // the output record's and the auxiliary record's.
    MUINT32 uiP1, uiP6, uiV, uiO, uiA;
};

class RsSetupStage {
public:
    static constexpr MUINT32 kRebuild = 1u << 0;
    static constexpr MUINT32 kConstBlockBytes = 128, kConstBlockPool = 5, kAddressKind = 5;
    static constexpr MUINT32 kCodeLimit = 3071;
    // Capability words the stage reads.
    enum : MUINT32 {
        kCapLevel = 0, kCapGl = 2, kCapGuardBand = 7, kCapSharedCode = 13, kCapConstBlock = 14,
        kCapNoQuadLine = 15, kCapClipCopy = 38, kCapFlagWord = 45,
    };
    enum StageBits : MUINT8 {
        kStageSeparateBack = 1u << 0, kStageSpecial53 = 1u << 1, kStageSpecial54 = 1u << 2, kStagePixelFlag = 1u << 3,
        kStageExtraOutput = 1u << 4, kStageWide = 1u << 5, kStageBlockBias = 1u << 6,
    };

    RsSetupStage();
    ~RsSetupStage();
    RsSetupStage(const RsSetupStage&) = delete;
    RsSetupStage& operator=(const RsSetupStage&) = delete;

    // Binds the stage to its pipeline and the holder's program library, and
    // resets the raster record and the set-up table. The raster record is
    // the one the pipeline publishes to the render context's setters; a
    // pipeline without one gets the stage's own. 0 without pipeline, holder
    // or library.
    MBOOL Init(RsPipeline* poOwner);
    // Reads the shader state's side of the sources from the pipeline.
    void RefreshSources();
    // One record per program record, each built for the current modes.
    MBOOL Build();
    // Refreshes what changed before a draw; 0 when a step fails.
    MBOOL Update();
    // The first and second set-up programs (start addresses in 8-byte units)
    // of primitive type p under the current modes; with choices, the record
    // in work keeps its choice.
    void SelectSetupPrograms(MUINT32 p, MUINT16* pusOut, SetupProgramChoice* poChoices);

    SetupTable& Table() { return m_oSetupTable; }
    RasterGroup& Raster() { return *m_poRaster; }
    SetupSources& Sources() { return m_oSources; }
    SetupRecord& Record(MUINT32 i) { return m_oSetupTable.m_pRecords[i]; }
    const SetupProgramChoice* Choices() const { return m_pChoices; }
    MUINT32 Flags() const { return m_uiFlags; }
    MUINT8 Mode() const { return m_ucMode; }
    MUINT8 ModeEx() const { return m_ucModeEx; }

private:
    // Build's steps.
    MBOOL AnalyseModes();
    MBOOL BuildPrimitiveControl();
    MBOOL ClassifyPointsAndLines();
    MBOOL TakeVertexSize();
    MBOOL BuildInterpolators();
    MBOOL PrepareTransformRows();
    // Update's steps.
    MBOOL UpdateCullControl();
    MBOOL UpdatePointLineSize();
    MBOOL UpdateDepthBias();
    MBOOL TakeFirstRecordWord();
    MBOOL BindResourceA();
    MBOOL UpdateSetupPrograms();
    MBOOL UpdateSpecialProgram();
    MBOOL UpdateViewportConstants();
    MBOOL UpdateClipConstants();
    MBOOL UpdateBackFaceLines();
    MBOOL UpdateTargetConstants();
    MBOOL AssembleSetupCode();
    // Shared operations.
    MBOOL AcquireConstBlock(MUINT32** ppuiOut);
    MBOOL CommitConstBlock();
    MBOOL IsDepthBiasActive() const;
    MUINT32 FillModeCode(MUINT32 uiMode) const;

    MUINT32 Cap(MUINT32 n) const;
    MUINT32 CapFlagWord() const;
    bool PixelRecord() const;
    const SetupProgramInfo& Program(MUINT32 i) const;
    setup::Modes Modes() const;
    MUINT32 Primitive() const;
    MUINT32 Front() const;
    MUINT32 Back() const;
    MUINT32 CullMode() const;
    SetupRecord& Current() { return m_oSetupTable.m_pRecords[m_uiCurrent]; }
    void FreeRecords();
    void FreeChoices();
    void ResetTable();

    MUINT32 m_uiFlags;
    ProgramFragmentLibrary* m_poProgramLibrary;
    RsContextHolder* m_poContextHolder;
    RsPipeline* m_poPipeline;
    MUINT32 m_uiCurrent;
    MUINT8 m_ucMode;
    MUINT8 m_ucModeEx;
    RasterGroup* m_poRaster;  // the pipeline's raster state record
    RasterGroup m_oRaster;    // published as it when the pipeline has none yet
    SetupTable m_oSetupTable;
    MUINT32 m_uiChoiceCount;
    SetupProgramChoice* m_pChoices;
    SetupSources m_oSources;
};
