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
// The stage owns the pipeline's raster state record (the raster group the
// render context's setters write through the pointer the pipeline
// publishes) and its pixel-pass table, whose records are the set-up
// records. It reads the context holder's capability words, program library
// and device, and what it needs of the shader state through SetupSources,
// which RefreshSources fills from the pipeline before a build or an update.
// A pipeline that is not built (fixed-function state) draws one pass of
// default records.
#pragma once

#include "WDDM/Interface/RsPassRecords.h"
#include "WDDM/Interface/RsStateGroups.h"
#include "WDDM/Interface/HwState.h"
#include "WDDM/Interface/RsSurfaceAddress.h"
#include "core/runtime/MTypes.h"
#include "core/runtime/MathVector.h"
#include "shader/setup/SetupDecisions.h"

class RsPipeline;
class RsContextHolder;
class RsDrawResource;
class NotifierB;
class ProgramFragmentLibrary;
struct ViewportConstants;

// The hardware state of the set-up unit for one program record: the
// pixel-pass record of the record's pass (its fields are named there).
using SetupRecord = PixelPassRecord;

// The set-up table the pipeline publishes; the draw engine reads its dirty
// word and the records (the records of the pipeline's pixel-pass table).
struct SetupTable {
    MUINT32 m_uiDirty;
    MUINT32 m_uiFvfVertexSize;
    MUINT32 m_uiFirstRecordWord;
    MUINT32 m_uiCount;
    SetupRecord* m_pRecords;
    MUINT8 m_ucPrimModes;  // bits 0-1 front fill, 2-3 back fill, 4-5 shade, 6-7 cull
    MUINT8 m_ucStageBits;  // see RsSetupStage::StageBits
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
    MUINT8 ucOutputFlagByte;  // of the first output descriptor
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
    MUINT32 bRecords;  // the program table has its record array
    MUINT32 bPixelStage, bVertexStage;
    MUINT32 uiPixelProgramCount;
    MUINT32 uiPixelFlag;  // bit 0 goes to stage bit 3
    MUINT32 bVsExtraOutput;
    MUINT32 uiPixelModeFlag;
    const NotifierB* poInputDecl;  // the first program record's input declaration
    const NotifierB* poVertexDecl;
    MUINT8 ucVertexOption;     // bits 1-6 the user clip planes
    MUINT8 ucVertexSetOption;  // bit 4 identity rows, bit 5 program shift
    MUINT8 ucPixelSetOption;   // bit 2
    // The auxiliary state record: byte 5, mode word, selector and option bytes.
    MUINT8 ucAuxByte5;
    MUINT32 uiAuxMode;
    MUINT8 ucAuxSelector, ucAuxOption;
    const ViewportConstants* poViewport;
    Vec4f* paClipPlaneConst;  // six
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
        kCapLevel = 0,
        kCapGl = 2,
        kCapGuardBand = 7,
        kCapSharedCode = 13,
        kCapConstBlock = 14,
        kCapNoQuadLine = 15,
        kCapClipCopy = 38,
        kCapFlagWord = 45,
    };
    // Bits of the first mode byte the draw engine's primitive set-up reads.
    static constexpr MUINT8 kModeFrontNotSolid = 1u << 3, kModeSeparateBack = 1u << 7;
    enum StageBits : MUINT8 {
        kStageSeparateBack = 1u << 0,
        kStageSpecial53 = 1u << 1,
        kStageSpecial54 = 1u << 2,
        kStagePixelFlag = 1u << 3,
        kStageExtraOutput = 1u << 4,
        kStageWide = 1u << 5,
        kStageBlockBias = 1u << 6,
    };

    RsSetupStage();
    ~RsSetupStage();
    RsSetupStage(const RsSetupStage&) = delete;
    RsSetupStage& operator=(const RsSetupStage&) = delete;

    // Binds the stage to its pipeline and the holder's program library,
    // publishes the raster record and the set-up table into the pipeline and
    // resets them and the pass table. 0 without pipeline or holder; a holder
    // without a program library builds no records (Build answers 0).
    MBOOL Init(RsPipeline* poOwner);
    // Before the pipeline's programs are generated: the pass table back to
    // one pass of default records.
    void Generate();
    // Reads the shader state's side of the sources from the pipeline; with
    // bInputs also each program record's input elements (before a build).
    void RefreshSources(bool bInputs = false);
    // One record per program record, each built for the current modes.
    MBOOL Build();
    // Refreshes what changed before a draw; 0 when a step fails.
    MBOOL Update();
    // The mode bits the raster record gives (the triangle class, a front
    // fill other than solid, a separate back fill) and the table's fill,
    // shade and cull modes: part of every build, and what a pipeline that is
    // not built takes before each draw.
    void AnalyseRasterModes();
    // A pipeline without program records reads the streams of its input
    // declaration, each element's stream, with the declaration's vertex size
    // as every element's stride when it has one.
    void TakeDeclaredInputs(const NotifierB* poDeclaration);
    // A built pipeline's vertex program fetches the streams of its vertex
    // declaration too: they join the inputs of its set-up records (which
    // count interpolated inputs only, none when both stages run programs).
    void AddDeclaredStreams(const NotifierB* poDeclaration);
    // The set-up code of record 0; without records, the code the raster
    // modes give a pixel record.
    MUINT32 FirstRecordCode() const;
    // The first and second set-up programs (start addresses in 8-byte units)
    // of primitive type p under the current modes; with choices, the record
    // in work keeps its choice.
    void SelectSetupPrograms(MUINT32 p, MUINT16* pusOut, SetupProgramChoice* poChoices);

    SetupTable& Table() { return m_oSetupTable; }
    RasterGroup& Raster() { return m_oRaster; }
    PixelPassTable& Passes() { return m_oPasses; }
    // The resources the records reference: resource A, the constant block
    // and resource B, as the last update used them.
    RsDrawResource* BoundResource(MUINT32 i) const;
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
    void MarkQueuedReads(RsDrawResource* poBlock);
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
    void FreeChoices();
    void ResetTable();

    MUINT32 m_uiFlags;
    ProgramFragmentLibrary* m_poProgramLibrary;
    RsContextHolder* m_poContextHolder;
    RsPipeline* m_poPipeline;
    MUINT32 m_uiCurrent;
    MUINT8 m_ucMode;
    MUINT8 m_ucModeEx;
    RasterGroup m_oRaster;  // the pipeline's raster state record
    SetupTable m_oSetupTable;
    PixelPassTable m_oPasses;  // its records are the set-up records
    MUINT32 m_uiChoiceCount;
    SetupProgramChoice* m_pChoices;
    SetupSources m_oSources;
    // The program records as the stage reads them, and their input
    // elements: one per fetch record, with the record's selectors, the
    // input's kind (colours 1-4, texture coordinates of units 0-3 5-8) and
    // the stream it reads as the element's register.
    // Both grow with the pass table to the pipeline's record count.
    static constexpr MUINT32 kMaxInputs = 64;
    struct InputRow {
        setup::InputElement a[kMaxInputs];
    };
    InlineRecordArray<SetupProgramInfo, PixelPassTable::kInlineRecords> m_aPrograms;
    InlineRecordArray<InputRow, PixelPassTable::kInlineRecords> m_aInputs;
};
