// Choice of the primitive stages and of the per-batch driver of the software
// vertex pipeline at glBegin, from the render mode, the polygon modes, the
// culling state, the rounded line width, the point size, the shade model and
// the primitive mode.
#pragma once

#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "core/runtime/MTypes.h"

// The nineteen primitive stages, in the order of the stage set.
enum class SwStageId : MUINT8 {
    None = 0,
    Null,
    RenderFill,
    RenderPolygonLine,
    RenderPolygonWideLine,
    RenderPolygonPoint,
    RenderPolygonSizedPoint,
    RenderLine,
    RenderWideLine,
    RenderPoint,
    RenderSizedPoint,
    SelectPolygon,
    SelectLine,
    SelectPoint,
    FeedbackFill,
    FeedbackPolygonLine,
    FeedbackPolygonPoint,
    FeedbackLine,
    FeedbackLineStrip,
    FeedbackPoint,
};
inline constexpr MUINT32 kSwStageCount = 19;
static_assert(static_cast<MUINT32>(SwStageId::FeedbackPoint) == kSwStageCount);

// The stage set's six slots: current, front polygons, back polygons,
// GL_LINES, line strips and loops, points.
struct SwStageSlots {
    SwStageId current = SwStageId::None;
    SwStageId front = SwStageId::None;
    SwStageId back = SwStageId::None;
    SwStageId lines = SwStageId::None;
    SwStageId strips = SwStageId::None;
    SwStageId points = SwStageId::None;
};

struct SwStageInputs {
    GLenum renderMode;  // GL_RENDER, GL_FEEDBACK or GL_SELECT
    GLenum frontMode;   // polygon modes: GL_POINT, GL_LINE or GL_FILL
    GLenum backMode;
    MUINT8 cullEnabled;
    GLenum cullFace;           // GL_FRONT, GL_BACK or GL_FRONT_AND_BACK
    MUINT32 roundedLineWidth;  // the aliased line width as an integer
    GLfloat pointSize;
    MUINT32 primitive;        // 0 GL_POINTS to 9 GL_POLYGON
    GLenum shadeModel;        // GL_FLAT or GL_SMOOTH
    MUINT8 pointAttenuation;  // the point state's distance-attenuation flag
};

// Fills the slots for the inputs. An unknown render mode, polygon mode or
// primitive mode records GL_INVALID_ENUM and leaves the slots it would
// have set as they were.
void SwSelectStages(const SwStageInputs& r, SwStageSlots& roSlots, GLErrorRecord& roErrors);

// The per-batch drivers, in the order of the driver set.
enum class SwDriverId : MUINT8 { Empty, Smooth, SmoothTwo, Flat, FlatTwo };

// The driver for the inputs; *pbPointSize answers whether output vertices
// carry a per-vertex point size (attenuated points in GL_RENDER).
SwDriverId SwSelectDriver(const SwStageInputs& r, bool* pbPointSize);
