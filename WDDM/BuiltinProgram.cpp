/*
 * Binds each built-in program's state record to its own inline words and constants, and logs the
 * draw preparations asked of it. Init must run first: it wires the record and clears the log. The
 * static operations then take the program as an argument, refuse a null one, raise a counter in
 * m_oCalls and keep their latest arguments there, which LastCalls exposes.
 */
#include "WDDM/BuiltinProgram.h"

#include "WDDM/RsFormats.h"
#include "WDDM/RsSurface.h"

// Runs while the inline words and parts still exist, since members are destroyed only after this
// body.
BuiltinProgram::~BuiltinProgram() { m_oState.r.Release(); }

MBOOL BuiltinProgram::Init(RsDeviceBase* poDevice, MUINT32 uiIndex) {
    m_poDevice = poDevice;
    m_uiIndex = uiIndex;
    m_uiSourceCount = 0;
    m_oCalls = Calls{};
    // The record points at the program's own inline words and constants.
    HwStateGroup4& g4 = m_oState.g4;
    // These pointers lead into this object, so it must stay at its address. The length counts
    // 64-bit instructions: 16 words make 8.
    g4.pProgramWords = m_auiProgram;
    g4.uiProgramLength = kProgramWords / 2;
    for (MUINT32 i = 0; i < kVectorConstants; ++i) g4.aVectorConstant[i] = HwVectorConstant{static_cast<MUINT16>(i << 4), m_afConstant[i]};
    g4.uiVectorConstantCount = kVectorConstants;
    return MTRUE;
}

MBOOL BuiltinProgram::PrepareConversion(BuiltinProgram* p, RsSurface* poDestination, const RsCopyRequest* poRequest,
                                        RsCopyRequest* poOut) {
    if (p == nullptr || poRequest == nullptr || poOut == nullptr) return MFALSE;
    ++p->m_oCalls.uiPrepareConversion;
    p->m_oCalls.poDestination = poDestination;
    *poOut = *poRequest;
    return MTRUE;
}

MBOOL BuiltinProgram::PrepareFill(BuiltinProgram* p, RsSurface* poSurface, const RsFillRequest* poRequest,
                                  MUINT32 auiRect[4]) {
    if (p == nullptr || poRequest == nullptr) return MFALSE;
    ++p->m_oCalls.uiPrepareFill;
    p->m_oCalls.poDestination = poSurface;
    // Corners are copied unclipped, and a negative one wraps: -1 becomes 0xFFFFFFFF.
    auiRect[0] = static_cast<MUINT32>(poRequest->oBox.x0);
    auiRect[1] = static_cast<MUINT32>(poRequest->oBox.y0);
    auiRect[2] = static_cast<MUINT32>(poRequest->oBox.x1);
    auiRect[3] = static_cast<MUINT32>(poRequest->oBox.y1);
    return MTRUE;
}

MBOOL BuiltinProgram::PrepareSources(BuiltinProgram* p, RsSurface* poDestination, const RsCopyRequest*,
                                     MUINT32* puiFlag) {
    if (p == nullptr) return MFALSE;
    ++p->m_oCalls.uiPrepareSources;
    p->m_oCalls.poDestination = poDestination;
    // The flag is only read here; a null pointer is logged as 0.
    p->m_oCalls.uiFlag = puiFlag != nullptr ? *puiFlag : 0;
    return MTRUE;
}

MBOOL BuiltinProgram::SetSource(BuiltinProgram* p, MUINT32 uiIndex, const RsBox& roDestination, const RsBox& roSource,
                                MUINT32 uiScaleX, MUINT32 uiScaleY, const RsBox& roSourceBox, MUINT32 uiFlag,
                                MUINT32 uiMirror, MUINT32 uiRotation, MUINT32 uiFiltering, MUINT32 uiOption) {
    if (p == nullptr || uiIndex >= HwStateGroup4::kUnits) return MFALSE;
    ++p->m_oCalls.uiSetSource;
    // Each unit has its own slot, so a second call for one index replaces the first while the
    // counter counts both.
    p->m_oCalls.aoSource[uiIndex] = SourceCall{uiIndex,   roDestination, roSource,   uiScaleX,    uiScaleY, roSourceBox,
                                               uiFlag,    uiMirror,      uiRotation, uiFiltering, uiOption};
    return MTRUE;
}

void BuiltinProgram::SetSourceSlice(BuiltinProgram* p, MUINT32 uiIndex, MUINT32 uiSlice, MUINT32 uiDepth) {
    if (p == nullptr || uiIndex >= HwStateGroup4::kUnits) return;
    ++p->m_oCalls.uiSetSourceSlice;
    p->m_oCalls.auiSlice[uiIndex] = uiSlice;
    p->m_oCalls.auiSliceDepth[uiIndex] = uiDepth;
}

MUINT32 ColorToArgb(MUINT32 uiValue, MUINT32 uiFormatId) { return Zor::ExpandClearColour(uiValue, uiFormatId); }
