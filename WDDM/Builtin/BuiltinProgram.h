// The device's built-in hardware programs: blits, fills and copies that the
// render core draws without the shader pipeline. Each program keeps one
// complete draw state (a state record with its five parts and four texture
// units), hand-assembled 64-bit instruction words and the constant registers
// they read. The device builds them once; an operation patches rectangles,
// surface addresses, constants and, for the colour program, the program's
// tail, then hands the record to the state emitter.
//
// Parts of the record: Raster is the output stage (HwStateGroup6), Shading
// the pixel stage with the program block (HwStateGroup4), Sampler and
// SamplerView the four units of each kind, Inputs the program and constant
// part (HwStateGroup9), Geometry HwStateGroup5 and Output HwStateGroup1,
// whose uiRegF0 is the program control word.
#pragma once

#include "WDDM/Interface/HwState.h"
#include "WDDM/Resources/RsResource.h"
#include "core/runtime/MathVector.h"

class RsDeviceBase;
class RsSurface;
struct RsCopyRequest;
struct RsFillRequest;

// The per-source texture-coordinate record of a draw header: the source
// coordinates of the destination's top-left, top-right and bottom-left
// corners and the slice coordinate.
struct SourceCoordRecord {
    float s0, t0, s1, t1, s2, t2, r;
};
static_assert(sizeof(SourceCoordRecord) == 28);

class BuiltinProgram : public MObject {
public:
    static constexpr MUINT32 kPrograms = 5;
    static constexpr MUINT32 kMaxWords = 192;
    static constexpr MUINT32 kMaxConstants = 64;
    static constexpr MUINT32 kFirstConstantRegister = 16;
    static constexpr MUINT32 kSourceRecords = 4;
    // The draw parameters hold the four source records, then the quad.
    static constexpr MUINT32 kQuadParam = 28;

    BuiltinProgram();
    virtual ~BuiltinProgram();
    BuiltinProgram(const BuiltinProgram&) = delete;
    BuiltinProgram& operator=(const BuiltinProgram&) = delete;

    // The common initialisation; never fails.
    MBOOL Init();

    HwStateRecord& Record() { return m_oState.r; }
    HwStateRecordWithParts& State() { return m_oState; }
    HwStateGroup6& Raster() { return m_oState.g6; }
    HwStateGroup4& Shading() { return m_oState.g4; }
    HwStateGroup9& Inputs() { return m_oState.g9; }
    HwStateGroup5& Geometry() { return m_oState.g5; }
    HwStateGroup1& Output() { return m_oState.g1; }

    // The instruction words, two 32-bit halves each (low first).
    MUINT32* ProgramWords() { return m_auiWords; }
    MUINT64 Word(MUINT32 i) const { return MUINT64(m_auiWords[2 * i + 1]) << 32 | m_auiWords[2 * i]; }
    void SetWord(MUINT32 i, MUINT64 w) {
        m_auiWords[2 * i] = static_cast<MUINT32>(w);
        m_auiWords[2 * i + 1] = static_cast<MUINT32>(w >> 32);
    }
    MUINT32 InstructionCount() const { return m_oState.g4.uiProgramLength; }
    void SetInstructionCount(MUINT32 n) { m_oState.g4.uiProgramLength = n; }
    // Appends a word at the instruction count.
    void Append(MUINT64 w) {
        SetWord(InstructionCount(), w);
        SetInstructionCount(InstructionCount() + 1);
    }
    // Sets (or clears) the marker of word i; false when its class has none.
    bool SetMarker(MUINT32 i, MUINT32 set);

    MUINT32 ConstantCount() const { return m_oState.g4.uiVectorConstantCount; }
    void SetConstantCount(MUINT32 n) { m_oState.g4.uiVectorConstantCount = n; }
    // Binds a constant pair as the next register (16 up); no bound test:
    // callers test ConstantCount + their number < 65 first.
    MUINT32 AddConstant(const Vec2f* poData, MUINT32 uiFlag);
    // Binds a pair at a given register into binding slot i.
    void BindConstant(MUINT32 i, MUINT32 uiRegister, const Vec2f* poData);
    MUINT32 ConstantRegister(MUINT32 i) const { return m_oState.g4.aVectorConstant[i].usHeader >> 1; }
    const float* ConstantData(MUINT32 i) const { return m_oState.g4.aVectorConstant[i].pfValues; }

    // Number of source samples of the current operation (0 for a fill).
    MUINT32 SourceCount() const { return m_oState.r.uiKind5Count; }
    void SetSourceCount(MUINT32 n) { m_oState.r.uiKind5Count = n; }
    SourceCoordRecord GetSourceRecord(MUINT32 i) const;
    void SetSourceRecord(MUINT32 i, const SourceCoordRecord& roRecord);

    // Picks count free temporary codes after the source registers, skipping
    // the excluded codes (one per list entry up to uiLength); 0 past code 33.
    MBOOL AllocateTemporaries(MUINT32* puiOut, MUINT32 uiCount, const MUINT32* puiExcludedA,
                              const MUINT32* puiExcludedB, MUINT32 uiLength) const;
    MBOOL AllocateTemporaries(MUINT32* puiOut, MUINT32 uiCount, MUINT32 uiExcludedA, MUINT32 uiExcludedB) const {
        return AllocateTemporaries(puiOut, uiCount, &uiExcludedA, &uiExcludedB, 1);
    }

    // The source-coordinate record i of a destination rectangle drawn from a
    // source rectangle of a texture, with mirroring and quarter turns; 0 for
    // an empty destination or clip, or a texture without size.
    MBOOL ComputeSourceCoords(MUINT32 i, const MRECT32& roDst, const MRECT32& roClip, MUINT32 uiTexWidth,
                              MUINT32 uiTexHeight, const MRECT32& roSrc, MUINT32 bMirrorX, MUINT32 bMirrorY,
                              MUINT32 uiRotation, MUINT32 bExact, MUINT32 bNoYOffset);
    static void RotateCoords(MUINT32 q, float* ua, float* ub, float* va, float* vb);
    void SetSourceSlice(MUINT32 i, MUINT32 uiSlice, MUINT32 uiDepth);

    // The quad a record of kind 5 draws: x, y, width and height as floats.
    static void SetQuad(HwStateRecord& roRecord, float x, float y, float w, float h) {
        roRecord.auDrawParams[kQuadParam + 0] = __builtin_bit_cast(MUINT32, x);
        roRecord.auDrawParams[kQuadParam + 1] = __builtin_bit_cast(MUINT32, y);
        roRecord.auDrawParams[kQuadParam + 2] = __builtin_bit_cast(MUINT32, w);
        roRecord.auDrawParams[kQuadParam + 3] = __builtin_bit_cast(MUINT32, h);
    }

    // The start code of the temporaries for the colour program's source layout.
    virtual MINT32 TemporaryLayout() const { return -1; }

protected:
    // Writes words[0..n) at word 0 and sets the count.
    void LoadWords(const MUINT64* pWords, MUINT32 n);
    // The state of the three four-word programs (depth and sub-surface).
    struct SmallProgramState {
        MUINT32 uiRaster5, uiRaster6, uiRasterBounds, uiControl, uiOutput8, uiShading2, uiShading4;
    };
    void InitSmallProgram(const SmallProgramState& roState, const MUINT64* pWords, bool bMarkerByClass);

    HwStateRecordWithParts m_oState;
    MUINT32 m_auiWords[2 * kMaxWords];
    Vec2f m_oZeroOne;
};

class BuiltinBlitProgram : public BuiltinProgram {
public:
    static constexpr MUINT32 kWords = 80;
    MBOOL Init();
    MUINT32 BuildProgram();
    MUINT32 EmitBlock(MUINT32 uiFirst, MUINT32 uiCodeA, MUINT32 uiCodeB);
};

class BuiltinDepthProgramA : public BuiltinProgram {
public:
    MBOOL Init();
};

class BuiltinDepthProgramB : public BuiltinProgram {
public:
    MBOOL Init();
};

class BuiltinSubSurfaceProgram : public BuiltinProgram {
public:
    MBOOL Init();
    Vec2f m_oParam0{0.0f, 0.0f};
    Vec2f m_oParam1{0.0f, 0.0f};
    // The two pairs the program reads (registers 0 and 1).
    float* VectorConstant(MUINT32 i) { return i == 0 ? &m_oParam0.x : &m_oParam1.x; }
};

// The fixed words of the blit program and of the four-word programs.
extern const MUINT64 kBlitProgramWords[BuiltinBlitProgram::kWords];
extern const MUINT64 kDepthProgramWords[4];
extern const MUINT64 kSubSurfaceProgramWords[4];
