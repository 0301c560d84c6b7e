/*
 * Turns the state captured in SwStageInputs into table ids: which stage handles each kind of
 * primitive, and which driver runs the batch. SwSelectStages fills the line, strip and point slots
 * from the render mode, then the two polygon slots through PolygonStage, and last copies one of
 * these into the current slot, so that order matters. SwSelectDriver is independent of the slots
 * and reads only the inputs. Neither function keeps state between calls.
 */
#include "Common/ICD/GL/swtnl/SwStageSelect.h"

#include <initializer_list>
#include <utility>

namespace {

// The polygon stage of one polygon mode, or None for an unknown mode.
SwStageId PolygonStage(const SwStageInputs& r, GLenum eMode) {
    const bool bThin = r.roundedLineWidth == 1;
    const bool bUnitPoint = r.pointSize == 1.0f;
    switch (r.renderMode) {
    case glenum::FEEDBACK:
        return eMode == glenum::POINT  ? SwStageId::FeedbackPolygonPoint
               : eMode == glenum::LINE ? SwStageId::FeedbackPolygonLine
               : eMode == glenum::FILL ? SwStageId::FeedbackFill
                                       : SwStageId::None;
    case glenum::SELECT:
        // Selection does not depend on the polygon mode.
        return SwStageId::SelectPolygon;
    // Reached only for GL_RENDER, since SwSelectStages returns on other unknown render modes
    // before calling here.
    default:
        return eMode == glenum::POINT
                   ? (bUnitPoint ? SwStageId::RenderPolygonPoint : SwStageId::RenderPolygonSizedPoint)
               : eMode == glenum::LINE ? (bThin ? SwStageId::RenderPolygonLine : SwStageId::RenderPolygonWideLine)
               : eMode == glenum::FILL ? SwStageId::RenderFill
                                       : SwStageId::None;
    }
}

}  // namespace

void SwSelectStages(const SwStageInputs& r, SwStageSlots& s, GLErrorRecord& roErrors) {
    switch (r.renderMode) {
    case glenum::FEEDBACK:
        s.lines = SwStageId::FeedbackLine;
        s.strips = SwStageId::FeedbackLineStrip;
        s.points = SwStageId::FeedbackPoint;
        break;
    case glenum::SELECT:
        s.lines = s.strips = SwStageId::SelectLine;
        s.points = SwStageId::SelectPoint;
        break;
    case glenum::RENDER:
        s.lines = s.strips = r.roundedLineWidth == 1 ? SwStageId::RenderLine : SwStageId::RenderWideLine;
        s.points = r.pointSize == 1.0f ? SwStageId::RenderPoint : SwStageId::RenderSizedPoint;
        break;
    default: roErrors.Record(glenum::INVALID_ENUM); return;
    }
    // Each face is checked on its own, so a bad front mode does not stop the back slot from being
    // set.
    for (auto [eMode, pSlot] : {std::pair{r.frontMode, &s.front}, std::pair{r.backMode, &s.back}}) {
        const SwStageId id = PolygonStage(r, eMode);
        if (id == SwStageId::None)
            roErrors.Record(glenum::INVALID_ENUM);
        else
            *pSlot = id;
    }
    switch (r.primitive) {
    case 0: s.current = s.points; break;
    case 1: s.current = s.lines; break;
    case 2:
    case 3: s.current = s.strips; break;
    default:
        // The other five slots have been handled by now; only the current one stays unchanged.
        if (r.primitive > 9) {
            roErrors.Record(glenum::INVALID_ENUM);
            break;
        }
        // Polygons start with the front stage unless front faces alone are culled, when only back
        // faces can be drawn.
        s.current = (r.cullEnabled && r.cullFace == glenum::FRONT) ? s.back : s.front;
        break;
    }
}

// Writes through pbPointSize unconditionally, so it must not be null.
SwDriverId SwSelectDriver(const SwStageInputs& r, bool* pbPointSize) {
    *pbPointSize = r.renderMode == glenum::RENDER && r.pointAttenuation &&
                   (r.frontMode == glenum::POINT || r.backMode == glenum::POINT || r.primitive == 0);
    const bool bFlat = r.shadeModel != glenum::SMOOTH;
    // A two-sided driver is needed only when both faces can appear with different modes. GL_FILL
    // front and GL_LINE back on flat triangles give FlatTwo; enabling culling gives Flat.
    if (r.frontMode != r.backMode && !r.cullEnabled && r.primitive >= 4 && r.primitive <= 9)
        return bFlat ? SwDriverId::FlatTwo : SwDriverId::SmoothTwo;
    // A point has one vertex and nothing to interpolate, so flat-shaded points use Smooth.
    if (bFlat && r.primitive != 0) return SwDriverId::Flat;
    return SwDriverId::Smooth;
}
