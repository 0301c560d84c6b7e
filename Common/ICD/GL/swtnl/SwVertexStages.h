// The software vertex pipeline run over a flushed batch: the per-batch
// drivers (eye space, texture coordinates, lighting, then the primitive
// stage, once or per run of equally facing triangles) and the nineteen
// primitive stages that clip, transform and deliver an index range to the
// path's output vertices (GL_RENDER), the feedback buffer (GL_FEEDBACK) or
// the selection hit (GL_SELECT).
#pragma once

#include "Common/ICD/GL/swtnl/SwStageSelect.h"
#include "Common/ICD/GL/swtnl/SwUserClip.h"

class SoftwareVertexPath;

class SwVertexStage {
public:
    virtual ~SwVertexStage() = default;
    virtual void Run(SoftwareVertexPath& p) = 0;
    virtual void SetClipScale(const GLVec3& s) { clipScale = s; }

    GLVec3 clipScale{0, 0, 0};
    SwStageRange range{0, 0, 0, 0};  // first, count, appended count, appended first
};

// One class per stage of the set, all from this template.
template <SwStageId Id>
class SwVertexStageOf final : public SwVertexStage {
public:
    static constexpr bool kExact = Id >= SwStageId::SelectPolygon;  // feedback and selection
    SwVertexStageOf() {
        if constexpr (kExact) clipScale = {1, 1, 1};
    }
    void Run(SoftwareVertexPath& p) override;
    // The feedback and selection stages clip exactly, except the polygon
    // point feedback stage, which takes the path's scale like GL_RENDER.
    void SetClipScale(const GLVec3& s) override {
        if constexpr (!kExact || Id == SwStageId::FeedbackPolygonPoint) clipScale = s;
    }
};

using SwNullVertexStage = SwVertexStageOf<SwStageId::Null>;
using SwRenderFillStage = SwVertexStageOf<SwStageId::RenderFill>;
using SwRenderPolygonLineStage = SwVertexStageOf<SwStageId::RenderPolygonLine>;
using SwRenderPolygonWideLineStage = SwVertexStageOf<SwStageId::RenderPolygonWideLine>;
using SwRenderPolygonPointStage = SwVertexStageOf<SwStageId::RenderPolygonPoint>;
using SwRenderPolygonSizedPointStage = SwVertexStageOf<SwStageId::RenderPolygonSizedPoint>;
using SwRenderLineStage = SwVertexStageOf<SwStageId::RenderLine>;
using SwRenderWideLineStage = SwVertexStageOf<SwStageId::RenderWideLine>;
using SwRenderPointStage = SwVertexStageOf<SwStageId::RenderPoint>;
using SwRenderSizedPointStage = SwVertexStageOf<SwStageId::RenderSizedPoint>;
using SwSelectPolygonStage = SwVertexStageOf<SwStageId::SelectPolygon>;
using SwSelectLineStage = SwVertexStageOf<SwStageId::SelectLine>;
using SwSelectPointStage = SwVertexStageOf<SwStageId::SelectPoint>;
using SwFeedbackFillStage = SwVertexStageOf<SwStageId::FeedbackFill>;
using SwFeedbackPolygonLineStage = SwVertexStageOf<SwStageId::FeedbackPolygonLine>;
using SwFeedbackPolygonPointStage = SwVertexStageOf<SwStageId::FeedbackPolygonPoint>;
using SwFeedbackLineStage = SwVertexStageOf<SwStageId::FeedbackLine>;
using SwFeedbackLineStripStage = SwVertexStageOf<SwStageId::FeedbackLineStrip>;
using SwFeedbackPointStage = SwVertexStageOf<SwStageId::FeedbackPoint>;

// The stages in set order, with the six slot pointers.
class SwVertexStageSet {
public:
    SwVertexStageSet() = default;
    SwVertexStageSet(const SwVertexStageSet&) = delete;
    SwVertexStageSet& operator=(const SwVertexStageSet&) = delete;

    // The slots for the render mode, polygon modes, culling, line width,
    // point size and primitive mode, then the path's clip scale handed to
    // the current and the back-polygon stage.
    void SelectStages(SoftwareVertexPath& p);
    void RunCurrent(SoftwareVertexPath& p);
    void RunRange(SoftwareVertexPath& p, MUINT32 uiFirst, MUINT32 uiCount);
    void UseFrontStage() { current = front; }
    void UseBackStage() { current = back; }
    void UseLinesStage() { current = lines; }
    void UsePointsStage() { current = points; }
    SwVertexStage* Stage(SwStageId id);

    SwVertexStage* current = nullptr;
    SwVertexStage* front = nullptr;
    SwVertexStage* back = nullptr;
    SwVertexStage* lines = nullptr;
    SwVertexStage* strips = nullptr;
    SwVertexStage* points = nullptr;

    SwNullVertexStage null;
    SwRenderFillStage renderFill;
    SwRenderPolygonLineStage renderPolygonLine;
    SwRenderPolygonWideLineStage renderPolygonWideLine;
    SwRenderPolygonPointStage renderPolygonPoint;
    SwRenderPolygonSizedPointStage renderPolygonSizedPoint;
    SwRenderLineStage renderLine;
    SwRenderWideLineStage renderWideLine;
    SwRenderPointStage renderPoint;
    SwRenderSizedPointStage renderSizedPoint;
    SwSelectPolygonStage selectPolygon;
    SwSelectLineStage selectLine;
    SwSelectPointStage selectPoint;
    SwFeedbackFillStage feedbackFill;
    SwFeedbackPolygonLineStage feedbackPolygonLine;
    SwFeedbackPolygonPointStage feedbackPolygonPoint;
    SwFeedbackLineStage feedbackLine;
    SwFeedbackLineStripStage feedbackLineStrip;
    SwFeedbackPointStage feedbackPoint;
};

// ---- Per-batch drivers ---------------------------------------------------------------

class SwRenderModeStage {
public:
    virtual ~SwRenderModeStage() = default;
    virtual void Run(SoftwareVertexPath& p) = 0;
};

template <SwDriverId Id>
class SwRenderModeStageOf final : public SwRenderModeStage {
public:
    void Run(SoftwareVertexPath& p) override;
};

using SwEmptyModeStage = SwRenderModeStageOf<SwDriverId::Empty>;
using SwSmoothModeStage = SwRenderModeStageOf<SwDriverId::Smooth>;
using SwSmoothTwoModeStage = SwRenderModeStageOf<SwDriverId::SmoothTwo>;
using SwFlatModeStage = SwRenderModeStageOf<SwDriverId::Flat>;
using SwFlatTwoModeStage = SwRenderModeStageOf<SwDriverId::FlatTwo>;

struct SwRenderModeStageSet {
    SwRenderModeStage* current = nullptr;
    SwEmptyModeStage empty;
    SwSmoothModeStage smooth;
    SwSmoothTwoModeStage smoothTwo;
    SwFlatModeStage flat;
    SwFlatTwoModeStage flatTwo;
};

// At glBegin: the driver for the state and the path's per-vertex point-size
// flag (the output format rebuilt when it changes).
void SelectRenderModeStage(SwRenderModeStageSet& roSet, SoftwareVertexPath& p);

// The fragments a segment between window positions a and b (on the 1/16
// grid, y downwards) produces along its major axis by GL's diamond-exit
// rule: the pixel index of the first one and how many there are.
void SwDiamondExitRun(GLfloat ax, GLfloat ay, GLfloat bx, GLfloat by, bool bXMajor, GLfloat* pfFirst, GLfloat* pfCount);
