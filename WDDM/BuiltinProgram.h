// The device's built-in hardware programs as the surface code uses them:
// each program keeps its own state record with its five parts and four
// source units, a source count, and the inline program words and vector
// constants its record points at. What a program draws is prepared through
// the Prepare and SetSource operations; in this form they keep their
// arguments (the last call of each) and accept.
#pragma once

#include "WDDM/HwState.h"
#include "WDDM/RsResource.h"

class RsDeviceBase;
class RsSurface;
struct RsCopyRequest;
struct RsFillRequest;

class BuiltinProgram : public MObject {
public:
    static constexpr MUINT32 kPrograms = 5;
    static constexpr MUINT32 kProgramWords = 16;  // eight 64-bit instructions, low word first
    static constexpr MUINT32 kVectorConstants = 2;

    // What the Prepare and SetSource operations were last handed.
    struct SourceCall {
        MUINT32 uiIndex;
        RsBox oDestination;
        RsBox oSource;
        MUINT32 uiScaleX, uiScaleY;
        RsBox oSourceBox;
        MUINT32 uiFlag, uiMirror, uiRotation, uiFiltering, uiOption;
    };
    struct Calls {
        MUINT32 uiPrepareSources = 0, uiPrepareConversion = 0, uiPrepareFill = 0, uiSetSource = 0;
        MUINT32 uiSetSourceSlice = 0;
        const RsSurface* poDestination = nullptr;
        MUINT32 uiFlag = 0;
        SourceCall aoSource[HwStateGroup4::kUnits] = {};
        MUINT32 auiSlice[HwStateGroup4::kUnits] = {};
        MUINT32 auiSliceDepth[HwStateGroup4::kUnits] = {};
    };

    BuiltinProgram() = default;
    ~BuiltinProgram();
    BuiltinProgram(const BuiltinProgram&) = delete;
    BuiltinProgram& operator=(const BuiltinProgram&) = delete;

    // Non-zero on success.
    MBOOL Init(RsDeviceBase* poDevice, MUINT32 uiIndex);

    HwStateRecord& Record() { return m_oState.r; }
    HwStateRecordWithParts& State() { return m_oState; }
    MUINT32 Index() const { return m_uiIndex; }
    MUINT32* ProgramWords() { return m_auiProgram; }
    float* VectorConstant(MUINT32 i) { return m_afConstant[i < kVectorConstants ? i : 0]; }
    const Calls& LastCalls() const { return m_oCalls; }

    MUINT32 m_uiSourceCount = 0;

    // The conversion request that a program copy into formats 41 and 42 runs instead.
    static MBOOL PrepareConversion(BuiltinProgram* poProgram, RsSurface* poDestination, const RsCopyRequest* poRequest,
                                   RsCopyRequest* poOut);
    // Prepares a fill of a 64-bit class-4 format; the rectangle to draw (x0, y0, x1, y1).
    static MBOOL PrepareFill(BuiltinProgram* poProgram, RsSurface* poSurface, const RsFillRequest* poRequest,
                             MUINT32 auiRect[4]);
    // Prepares a program copy of the counted source chain; may change the flag.
    static MBOOL PrepareSources(BuiltinProgram* poProgram, RsSurface* poDestination, const RsCopyRequest* poRequest,
                                MUINT32* puiFlag);
    static MBOOL SetSource(BuiltinProgram* poProgram, MUINT32 uiIndex, const RsBox& roDestination, const RsBox& roSource,
                           MUINT32 uiScaleX, MUINT32 uiScaleY, const RsBox& roSourceBox, MUINT32 uiFlag,
                           MUINT32 uiMirror, MUINT32 uiRotation, MUINT32 uiFiltering, MUINT32 uiOption);
    static void SetSourceSlice(BuiltinProgram* poProgram, MUINT32 uiIndex, MUINT32 uiSlice, MUINT32 uiDepth);

    // The quad a record of kind 5 draws: x, y, width and height as floats,
    // in the draw parameters after the four source items.
    static constexpr MUINT32 kQuadParam = 28;
    static void SetQuad(HwStateRecord& roRecord, float x, float y, float w, float h) {
        roRecord.auDrawParams[kQuadParam + 0] = __builtin_bit_cast(MUINT32, x);
        roRecord.auDrawParams[kQuadParam + 1] = __builtin_bit_cast(MUINT32, y);
        roRecord.auDrawParams[kQuadParam + 2] = __builtin_bit_cast(MUINT32, w);
        roRecord.auDrawParams[kQuadParam + 3] = __builtin_bit_cast(MUINT32, h);
    }

private:
    MUINT32 m_uiIndex = 0;
    RsDeviceBase* m_poDevice = nullptr;
    HwStateRecordWithParts m_oState;
    MUINT32 m_auiProgram[kProgramWords] = {};
    float m_afConstant[kVectorConstants][4] = {};
    Calls m_oCalls;
};

// The A8R8G8B8 colour of a pixel value of a FormatID.
MUINT32 ColorToArgb(MUINT32 uiValue, MUINT32 uiFormatId);
