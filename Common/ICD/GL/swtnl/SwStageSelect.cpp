#include "Common/ICD/GL/swtnl/SwStageSelect.h"

#include <initializer_list>
#include <utility>

namespace {

constexpr GLenum kRender = 0x1C00, kFeedback = 0x1C01, kSelect = 0x1C02;
constexpr GLenum kPoint = 0x1B00, kLine = 0x1B01, kFill = 0x1B02;
constexpr GLenum kFront = 0x404;
constexpr GLenum kSmooth = 0x1D01;
constexpr GLenum kInvalidEnum = 0x500;

// The polygon stage of one polygon mode, or None for an unknown mode.
SwStageId PolygonStage(const SwStageInputs& r, GLenum eMode) {
    const bool bThin = r.roundedLineWidth == 1;
    const bool bUnitPoint = r.pointSize == 1.0f;
    switch (r.renderMode) {
    case kFeedback:
        return eMode == kPoint  ? SwStageId::FeedbackPolygonPoint
               : eMode == kLine ? SwStageId::FeedbackPolygonLine
               : eMode == kFill ? SwStageId::FeedbackFill
                                : SwStageId::None;
    case kSelect:
        // Selection does not depend on the polygon mode.
        return SwStageId::SelectPolygon;
    default:
        return eMode == kPoint  ? (bUnitPoint ? SwStageId::RenderPolygonPoint : SwStageId::RenderPolygonSizedPoint)
               : eMode == kLine ? (bThin ? SwStageId::RenderPolygonLine : SwStageId::RenderPolygonWideLine)
               : eMode == kFill ? SwStageId::RenderFill
                                : SwStageId::None;
    }
}

}  // namespace

void SwSelectStages(const SwStageInputs& r, SwStageSlots& s, GLErrorRecord& roErrors) {
    switch (r.renderMode) {
    case kFeedback:
        s.lines = SwStageId::FeedbackLine;
        s.strips = SwStageId::FeedbackLineStrip;
        s.points = SwStageId::FeedbackPoint;
        break;
    case kSelect:
        s.lines = s.strips = SwStageId::SelectLine;
        s.points = SwStageId::SelectPoint;
        break;
    case kRender:
        s.lines = s.strips = r.roundedLineWidth == 1 ? SwStageId::RenderLine : SwStageId::RenderWideLine;
        s.points = r.pointSize == 1.0f ? SwStageId::RenderPoint : SwStageId::RenderSizedPoint;
        break;
    default:
        roErrors.Record(kInvalidEnum);
        return;
    }
    for (auto [eMode, pSlot] : {std::pair{r.frontMode, &s.front}, std::pair{r.backMode, &s.back}}) {
        const SwStageId id = PolygonStage(r, eMode);
        if (id == SwStageId::None)
            roErrors.Record(kInvalidEnum);
        else
            *pSlot = id;
    }
    switch (r.primitive) {
    case 0: s.current = s.points; break;
    case 1: s.current = s.lines; break;
    case 2:
    case 3: s.current = s.strips; break;
    default:
        if (r.primitive > 9) {
            roErrors.Record(kInvalidEnum);
            break;
        }
        s.current = (r.cullEnabled && r.cullFace == kFront) ? s.back : s.front;
        break;
    }
}

SwDriverId SwSelectDriver(const SwStageInputs& r, bool* pbPointSize) {
    *pbPointSize = r.renderMode == kRender && r.pointAttenuation &&
                   (r.frontMode == kPoint || r.backMode == kPoint || r.primitive == 0);
    const bool bFlat = r.shadeModel != kSmooth;
    if (r.frontMode != r.backMode && !r.cullEnabled && r.primitive >= 4 && r.primitive <= 9)
        return bFlat ? SwDriverId::FlatTwo : SwDriverId::SmoothTwo;
    if (bFlat && r.primitive != 0) return SwDriverId::Flat;
    return SwDriverId::Smooth;
}
