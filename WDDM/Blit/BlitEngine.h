// The blit engine: a self-contained service on one device that draws with
// its own hardware program (164 words with 19 entry points) through the
// state record of an embedded colour program. It keeps the program's code
// surface, the stored vertex programs' memories, a lookup table, scratch
// surfaces made on demand, a batch of rectangle records and three rectangle
// vertex streams. No path of the driver creates one; the code integrating
// the render core constructs it on a device when it wants its operations.
#pragma once

#include "WDDM/Blit/BlitEngineTables.h"
#include "WDDM/Blit/BlitRectStream.h"
#include "WDDM/Builtin/BuiltinColorProgram.h"
#include "core/runtime/MathVector.h"
#include "core/runtime/Rect32.h"
#include "WDDM/Resources/MmSurfDesc.h"

class RsDeviceBase;
class RsSurface;

// Engine access to the surfaces of one operation: begun on each surface
// given (what the CPU wrote reaches the board first) and ended on the same
// surfaces on every way out of the operation (their CPU copies are then
// stale).
class BlitAccess {
public:
    BlitAccess(RsSurface* a, RsSurface* b = nullptr, RsSurface* c = nullptr);
    ~BlitAccess();
    BlitAccess(const BlitAccess&) = delete;
    BlitAccess& operator=(const BlitAccess&) = delete;

private:
    RsSurface* m_apoSurface[3];
};

// What a surface of the engine is made from.
struct BlitSurfaceDesc {
    static constexpr MUINT32 kLinear = 1u << 2;
    MUINT32 uiFormatId;
    MUINT32 uiPool;   // 3; 1: no memory of its own
    MUINT32 uiFlags;  // bit 2 linear
    MUINT32 auiSize[3];
    MUINT32 uiCount;  // 1
    MUINT32 uiKind;   // 1, 3, 22, 23; 36 has no surface class
    MUINT32 uiLevels;
};

// A rectangle record of a batch: source x, y, destination x, y and the
// width and height fields (negated extents for ordinary copies).
struct BlitRect {
    MINT32 iSourceX, iSourceY, iDestX, iDestY, iWidth, iHeight;
};
static_assert(sizeof(BlitRect) == 24);

// A rectangle blit: entry, surfaces, rectangles (x0, y0, x1, y1, the far
// edges exclusive), orientation word, byte offset and element flags.
struct BlitRectRequest {
    static constexpr MUINT32 kByteOffset = 1u << 0, kListMode = 1u << 1, kOwnElements = 1u << 2;
    MUINT32 uiFlags;
    MUINT32 uiEntry;
    RsSurface* poSource;
    RsSurface* poDestination;
    const MINT32* piSourceRect;
    const MINT32* piDestRect;
    MUINT32 uiOrientation;
    MUINT32 uiByteOffset;
    MUINT32 uiElementFlags;  // bits 0-4 the source's element size, bits 16-20 the destination's
};

// Element sizes of a half of the element flags: the first set bit of
// bits 0-4 names 128, 64, 32, 16 or 8 bits (register formats 52, 59, 120,
// 80, 48); 0 when none is set.
struct BlitElement {
    MUINT32 uiBits;
    MUINT32 uiFormat;
};
constexpr BlitElement BlitElementOf(MUINT32 uiHalf) {
    constexpr BlitElement kSizes[5] = {{128, 52}, {64, 59}, {32, 120}, {16, 80}, {8, 48}};
    for (MUINT32 i = 0; i < 5; ++i)
        if (uiHalf & (1u << i)) return kSizes[i];
    return BlitElement{0, 0};
}
static_assert(BlitElementOf(0x11).uiBits == 128 && BlitElementOf(0x18).uiFormat == 80 && BlitElementOf(0).uiBits == 0);

// The class of a render target's register format: 52, 56, 60 give 2;
// 59, 80, 84, 116, 117, 120 give 1; the others 0.
constexpr MUINT32 BlitFormatClass(MUINT32 uiRegFormat) {
    switch (uiRegFormat & 0x7F) {
    case 52:
    case 56:
    case 60: return 2;
    case 59:
    case 80:
    case 84:
    case 116:
    case 117:
    case 120: return 1;
    default: return 0;
    }
}
static_assert(BlitFormatClass(56) == 2 && BlitFormatClass(117) == 1 && BlitFormatClass(48) == 0);

// One transform coefficient: position word (bits 1-6 the place p in the
// 8 x 8 block in row order; bit 0 not read; bits 7-15 zero) and level.
struct CoefficientEntry {
    MUINT16 usPosition;
    MINT16 sLevel;
};
static_assert(sizeof(CoefficientEntry) == 4);

struct CoefficientBatch {
    static constexpr MUINT32 kDirect = 1;
    MUINT32 uiFlags;  // bit 0: draw directly, no CPU lock
    MUINT32 uiFirst;
    MUINT32 uiCount;
    RsSurface* poList;  // the CoefficientEntry array
    MUINT32 auiUnused[3];
    MUINT32 uiBlockWidth, uiBlockHeight;
};

// The inverse transform's request.
struct TransformRequest {
    static constexpr MUINT32 kOneRect = 1u << 1;
    static constexpr MUINT32 kNoRangeLow = 0x00800000u, kNoRangeHigh = 0x7F7FFFFFu;
    MUINT32 uiFlags;  // bit 1: the single rectangle below
    RsSurface* poDestination;
    float fScale, fBias;
    MUINT32 uiRangeLow, uiRangeHigh;  // float bits; the smallest normal and the largest float: no range
    MUINT32 uiRectCount;              // at most 5120
    const MINT32* piRects;            // x0, y0, x1, y1 each
    MINT32 aiRect[4];
};

// Rectangles of two sources; flags non-zero bind source 0 directly.
struct TwoSourceRequest {
    MUINT32 uiFlags;
    RsSurface* poDestination;
    RsSurface* const* ppoSources;  // two
    const MINT32* piRects;         // x0, y0, x1, y1 each, or none
    MUINT32 uiRectCount;
    float fScale, fBias;
};

// The block draws' requests: the fields the record packing reads.
struct BlockDrawRequest {
    MUINT32 uiFlags;  // bit 0 two references; bit 2 with bit 0 entry 13
    MINT32 iA, iB;
    MUINT32 uiCount;
    RsSurface* poDestination;
    RsSurface* apoReference[2];
    MUINT32 uiSelector;  // 0 to 2
    MUINT32* puiBlocks;  // 21 words per block
    MINT32 iLookup;
};
struct HalfBlockDrawRequest {
    MUINT32 uiFlags;
    MINT32 iA, iB;
    MUINT32 uiCount;
    RsSurface* poDestination;
    RsSurface* apoReference[2];
    const MUINT32* puiBlocks;  // 14 words per block
    MINT32 iC, iD;
    MINT32 aiE[4];
};

// The filtered composition's request: up to 512 blocks of 21 words (d1-d4
// the block rectangle, the halves of d5 two half-float scale factors, those
// of d7 the motion vector in quarter samples).
struct ComposeRequest {
    static constexpr MUINT32 kRequired = 1u << 2, kRounding = 1u << 3;
    static constexpr MUINT32 kMaxBlocks = 512;
    MUINT32 uiFlags;  // bit 2 must be set; bit 3 the rounding value
    MUINT32 uiRefWidth, uiRefHeight;
    MUINT32 uiCount;
    RsSurface* poDestination;
    RsSurface* poReference;
    const MUINT32* puiBlocks;
    MINT32 iLookup;  // must be -1
};

// A 32-byte record of the block draws' vertex stream.
struct BlockRecord {
    MUINT32 auiWord[8];
};
static_assert(sizeof(BlockRecord) == 32);

struct BlitProgramEntry {
    MUINT32 uiStart;
    MUINT32 uiInputMask;
    MUINT32 uiElementFlags;
};

struct StoredProgramRef {
    MUINT32 uiMemory;
    MUINT32 uiStart;
};

// A 4-component constant record of the vertex-input part.
struct BlitConstantRecord {
    MUINT32 uiRegister;
    float afValue[4];
    MUINT32 uiChangeMask;
    // Stores the values, adding a change bit for each component that
    // changed or is a NaN.
    void Write(const float v[4]);
};

// Places rectangles on shelves inside an area.
class RectPacker {
public:
    void Init(const Rect32& roArea, MUINT32 uiAlignX, MUINT32 uiAlignY);
    // The place of a w x h rectangle; false with an empty rectangle when
    // the area is full.
    bool Allocate(MUINT32 w, MUINT32 h, Rect32* poOut);

private:
    Rect32 m_oArea{0, 0, 0, 0};
    Rect32 m_oShelf{0, 0, 0, 0};
    MUINT32 m_uiAlignX = 1, m_uiAlignY = 1;
};

// The parameter record of ComputeScaleOffset.
struct ScaleOffsetParams {
    MUINT32 uiFlags;  // bit 0: a power-of-two gain
    MUINT32 uiMode;
    MUINT32 uiIndexA, uiIndexB;
    MUINT32 bFlagE;
    MINT32 iShift;
    const float* pfPair;  // (q0, q1) or null
};

class BlitEngine : public MObject {
public:
    static constexpr MUINT32 kRectRecords = 5120;
    static constexpr MUINT32 kConstantSlots = 32;
    static constexpr MUINT32 kScratch = 7;
    static constexpr MUINT32 kMemoryDwords = 769;  // positions 0 to 768 of a stored-program memory
    static constexpr MUINT32 kConstantRegisters[4] = {35, 39, 43, 47};

    explicit BlitEngine(RsDeviceBase* poDevice);
    virtual ~BlitEngine();
    BlitEngine(const BlitEngine&) = delete;
    BlitEngine& operator=(const BlitEngine&) = delete;

    // Keeps a fitting surface in the slot, else makes a new one.
    MBOOL EnsureSurface(const BlitSurfaceDesc& roDesc, RsSurface** ppoSlot);
    static MBOOL DescribeSurfaceLike(RsSurface* poSurface, BlitSurfaceDesc* poDesc, MUINT32* puiSizes, MUINT32 bLinear);
    void AssembleProgram();
    void BindTransformConstants();
    void InitConstantRecords();
    MBOOL LoadStoredPrograms();
    MBOOL LoadLookupTable();
    // Copies count dwords after the position; false at an odd position or
    // when the memory's 769 dwords do not hold them.
    static MBOOL AppendProgramWords(MUINT32* puiDest, MUINT32 uiDestBytes, MUINT32* puiPosition,
                                    const MUINT32* puiSource, MUINT32 uiCount);
    // Binds the memory of a stored program into the vertex-input part;
    // false when the memory is missing or the program's words were never
    // supplied (they are not part of this driver).
    MBOOL SelectStoredProgram(MUINT32 uiReference);
    // Supplies the words of stored program r (dword pairs, low half first):
    // written into its memory at its place; false when the count or the
    // first word is not the program's or the memory cannot be written.
    MBOOL SetStoredProgramWords(MUINT32 uiReference, const MUINT32* puiWords, MUINT32 uiDwords);
    // The vertex layouts of the coefficient points and the block draws.
    void SetPointLayout();
    void SetBlockLayoutHalf();
    void SetBlockLayout();
    // Texture record u reads the lookup table (index 0) or none (-1).
    MBOOL SetLookupTexture(HwStateGroup2& u, MINT32 iIndex);
    // The state of a block draw: entry, stored program, destination, the
    // block records as vertex stream 0, one or two references.
    MBOOL SetupBlockDraw(MUINT32 uiFlags, MINT32 a, MINT32 b, RsSurface* poDest, RsSurface* const* ppoRefs,
                         MUINT32 uiEntry, MUINT32 uiReference);
    // Blocks predicted from one or two references, drawn with the stored
    // block and half-block programs.
    virtual MBOOL DrawPredictedBlocks(const BlockDrawRequest& roRequest);
    virtual MBOOL DrawPredictedBlocksHalf(const HalfBlockDrawRequest& roRequest);
    // A batch of coefficients drawn as points into the coefficient surface.
    MBOOL DrawCoefficientPoints(MUINT32 bx, MUINT32 by, RsSurface* poCoefficients, const CoefficientBatch& roBatch);
    // The rectangles of a stream drawn from S into D with two texture taps
    // (Pair) or one.
    MBOOL DrawRectStreamPair(BlitRectStreamBase* poStream, RsSurface* poDest, RsSurface* poSource);
    MBOOL DrawRectStream(BlitRectStreamBase* poStream, RsSurface* poDest, RsSurface* poSource);
    // Blocks interpolated at quarter-sample positions from the reference
    // with the four-tap filters, written into the destination.
    MBOOL ComposeRequests(const ComposeRequest& roRequest);
    // The scale and offset of a composition pass from the half-float table.
    static MBOOL ComputeScaleOffset(const MUINT16* pusHalfTable, float afOut[2], const ScaleOffsetParams& roParams);

    // The record of one list-mode rectangle blit: the origins after the byte
    // offset and the orientation, and the negated extents; false when a
    // surface is missing, flag bit 1 is clear or an element is smaller than
    // its surface's pixels.
    MBOOL ComputeBlitGeometry(const BlitRectRequest& roRequest, ::BlitRect* poOut) const;

    // One rectangle copy between surfaces read and written as elements of
    // 8 to 128 bits: drawn at once, or in list mode the state for a batch
    // of records sent with DrawRectList.
    MBOOL BlitRect(const BlitRectRequest& roRequest);
    // Sends a batch of rectangle records in chunks that fit the stream.
    MBOOL DrawRectList(const ::BlitRect* poRects, MUINT32 uiCount);
    // The three planes of a planar surface gathered into one surface (luma,
    // then plane 2 and plane 1 side by side from chroma row r) and back.
    MBOOL GatherPlanes(RsSurface* poDest, RsSurface* poPlanar, MUINT32 uiLineWidth, MUINT32 uiChromaRow);
    MBOOL SplitPlanes(RsSurface* poPlanar, RsSurface* poSource, MUINT32 uiLineWidth, MUINT32 uiChromaRow);
    // The even lines of a rectangle into the first field, the odd lines into
    // the second, each from line y0 / 2.
    MBOOL SplitFields(RsSurface* poField0, RsSurface* poField1, RsSurface* poSource, const MINT32* piRect);
    // Interleaves the lines of each rectangle, which hold first the lines of
    // the even positions and then those of the odd ones.
    MBOOL ReorderLines(RsSurface* poSurface, MUINT32 uiCount, const MINT32* piRects);
    // The same for one rectangle of 16 lines, one draw per line.
    MBOOL ReorderLinesSlow(RsSurface* poSurface, const MINT32* piRect);
    // Two copies through an intermediate of 8-, 16- or 32-bit elements: A
    // widens into the destination, B narrows from the second source.
    MBOOL CopyElementsA(const ::BlitRect* poSecond, const ::BlitRect* poFirst, MUINT32 uiCount, RsSurface* poDest,
                        RsSurface* poIntermediate, RsSurface* poSource);
    MBOOL CopyElementsB(const ::BlitRect* poSecond, const ::BlitRect* poFirst, MUINT32 uiCount, RsSurface* poDest,
                        RsSurface* poIntermediate, RsSurface* poSource);
    // Fills a rectangle (or the whole surface) with a 64-bit value.
    MBOOL Fill(RsSurface* poSurface, MUINT32 uiLow, MUINT32 uiHigh, const MINT32* piRect, MUINT32 bVariant);
    ::BlitRect* Rects() { return m_poRects; }

    // The two-pass inverse transform of the coefficient surface into the
    // request's destination, and its passes.
    virtual MBOOL Transform(const TransformRequest& roRequest);
    MBOOL ClearCoefficientSurface(RsSurface* poDestination);
    MBOOL TransformPass(RsSurface* poDest, RsSurface* poSource, MUINT32 uiLow, MUINT32 uiHigh);
    MBOOL BindGatherPass(RsSurface* poDest, RsSurface* poSource);
    MBOOL BindScatterPass(RsSurface* poDest, RsSurface* poSource);
    MBOOL RunRectPasses(const TransformRequest& roRequest, RsSurface* poFinal, RsSurface* poTiled, RsSurface* poLinear);
    MBOOL RunPassPair(const ::BlitRect* poScatter, const ::BlitRect* poGather, MUINT32 uiCount, RsSurface* poDest,
                      RsSurface* poIntermediate, RsSurface* poGatherSource);
    // Rectangles of two sources drawn into a destination with the sources'
    // texture coordinates per rectangle.
    MBOOL DrawTwoSourceRects(const TwoSourceRequest& roRequest);

    // The CPU path of the coefficient writes: both surfaces locked, then
    // each batch scattered into the mapped coefficient surface.
    MBOOL LockPair(RsSurface* poCoefficients, const CoefficientBatch& roBatch);
    MBOOL UnlockPair(RsSurface* poCoefficients, const CoefficientBatch& roBatch);
    MBOOL WriteCoefficients(MUINT32 bx, MUINT32 by, RsSurface* poCoefficients, const CoefficientBatch& roBatch);
    // Levels as truncated halves at (p & 7) + 8 bx, (p >> 3) + 8 by; false,
    // writing nothing, when a position or an entry lies outside the locked
    // surfaces.
    MBOOL ScatterCoefficients(MUINT32 bx, MUINT32 by, RsSurface* poCoefficients, const CoefficientBatch& roBatch);
    // The vertex streams of the block draws.
    MBOOL PackBlockRecords(const BlockDrawRequest& roRequest);
    MBOOL PackBlockRecordsHalf(const HalfBlockDrawRequest& roRequest);
    static BlockRecord MakeBlockRecord(MUINT32* puiBlock, MUINT32 uiSelector, bool bAdjust);
    static BlockRecord MakeHalfBlockRecord(const MUINT32* puiBlock);
    // The block records' half: truncating, with its own NaN rule.
    static MUINT16 HalfOf(float f);
    RsSurface* BlockBuffer() const { return m_poBlockBuffer; }
    MUINT16 VertexStride() const { return m_usVertexStride; }
    bool PairLocked() const { return m_oPair.bLocked; }

    const BlitProgramEntry& Entry(MUINT32 i) const { return m_aoEntry[i < blit_engine::kEntries ? i : 0]; }
    MUINT64 ProgramWord(MUINT32 i) const { return MUINT64(m_auiProgram[2 * i + 1]) << 32 | m_auiProgram[2 * i]; }
    const StoredProgramRef& StoredRef(MUINT32 i) const { return m_aoStoredRef[i & 3]; }
    RsSurface* CodeSurface() const { return m_poCodeSurface; }
    RsSurface* StoredMemory(MUINT32 i) const { return m_apoStoredMemory[i & 1]; }
    RsSurface*& StoredMemorySlot(MUINT32 i) { return m_apoStoredMemory[i & 1]; }
    RsSurface* LookupSurface() const { return m_poLookupSurface; }
    MINT32 BoundMemory() const { return m_iBoundMemory; }
    const BlitConstantRecord& ConstantRecord(MUINT32 i) const { return m_aoConstantRecord[i & 3]; }
    BuiltinColorProgram& Program() { return m_oProgram; }
    const MUINT16* HalfTable() const { return m_ausHalfTable; }
    IBlitEnginePartB* StreamB() const { return m_poStreamB; }
    IBlitEnginePartA* StreamA(MUINT32 i) const { return m_apoStreamA[i & 1]; }
    RsSurface*& ScratchSlot(MUINT32 i) { return m_apoScratch[i < kScratch ? i : 0]; }

private:
    static void ReleaseSurface(RsSurface*& s);
    // The program-start fields and program-control word of a stored program.
    void SetProgramStart(MUINT32 uiReference);
    // Writes constant record i (35, 39, 43, 47) and its constant slot.
    void WriteConstantRecord(MUINT32 i, const float v[4]);
    // Marks the constant slots of the records that changed for emission.
    void LoadConstantRecords();
    // After a vertex draw's emission: the marker, the draw packet, the tags;
    // in full also the wait for all work and the output control word.
    MBOOL DrawTail(MUINT32 uiHeader, MUINT32 uiFirst, MUINT32 uiSecond, bool bFull);
    MBOOL DrawStream(BlitRectStreamBase* Q, RsSurface* D, RsSurface* S, bool bPair);
    // The state both rectangle passes bind: D the target, S texture 0,
    // entry 0's inputs, a rectangle list; the command word and the
    // orientation word are the pass's own.
    MBOOL BindPass(RsSurface* D, RsSurface* S, MUINT32 uiCommand, MUINT32 uiOrientation);
    // The element view of a surface: width / ratio elements of the
    // element's register format over the surface's memory layout.
    static bool MakeView(RsSurface* poSurface, const BlitElement& roElement, MUINT32 uiRatio,
                         Zor::MmSurfDescEx* poView);
    // After an immediate draw: wait for the last writes of what was read,
    // start the draw, stamp the resources' tags and close the submission.
    void Fence(bool bWaitAndStamp = true);
    // Keeps the line scratch when it holds the surface, else makes it anew.
    bool EnsureLineScratch(RsSurface* poSurface);
    // Two copies through an intermediate, each a list-mode blit and a batch.
    MBOOL CopyElements(const ::BlitRect* poSecond, const ::BlitRect* poFirst, MUINT32 uiCount, RsSurface* poDest,
                       RsSurface* poIntermediate, RsSurface* poSource, bool bWiden);

    // Keeps or makes the block-record buffer and writes n records into it.
    template <class F>
    MBOOL WriteBlockBuffer(MUINT32 uiWidth, MUINT32 uiHeight, MUINT32 n, F record);

    struct PairLock {
        bool bLocked;
        bool bDirect;
        RsLockRequest oList;
        RsLockRequest oCoefficients;
    };

    RsDeviceBase* m_poDevice;
    RsSurface* m_poBlockBuffer = nullptr;
    PairLock m_oPair{};
    MUINT16 m_usVertexStride = 0;
    BuiltinColorProgram m_oProgram;
    MUINT32 m_auiProgram[2 * BuiltinProgram::kMaxWords] = {};
    Vec2f m_aoConstantSlot[kConstantSlots];
    BlitProgramEntry m_aoEntry[blit_engine::kEntries] = {};
    RsSurface* m_poCodeSurface = nullptr;
    StoredProgramRef m_aoStoredRef[4] = {};
    BlitConstantRecord m_aoConstantRecord[4] = {};
    RsSurface* m_apoStoredMemory[2] = {};
    MINT32 m_iBoundMemory = -1;
    bool m_abStoredPresent[4] = {};
    MUINT32 m_auiLookupBinding[3] = {};
    RsSurface* m_poLookupSurface = nullptr;
    RsSurface* m_apoScratch[kScratch] = {};
    MUINT16 m_ausHalfTable[10] = {};
    ::BlitRect* m_poRects = nullptr;
    BlitRectStreamB* m_poStreamB = nullptr;
    BlitRectStreamA* m_apoStreamA[2] = {};
};
