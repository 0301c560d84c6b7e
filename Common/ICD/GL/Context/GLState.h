// The state of a context: one allocation of the state groups in fixed order,
// each constructed with its GL defaults, and the pixel-scale override byte.
#pragma once

#include "Common/ICD/GL/Program/ProgramStates.h"
#include "Common/ICD/GL/State/DrawBufferState.h"
#include "Common/ICD/GL/State/EvaluatorState.h"
#include "Common/ICD/GL/State/FragmentState.h"
#include "Common/ICD/GL/State/FramebufferState.h"
#include "Common/ICD/GL/State/LightingState.h"
#include "Common/ICD/GL/State/PixelState.h"
#include "Common/ICD/GL/State/QueryState.h"
#include "Common/ICD/GL/State/RasterState.h"
#include "Common/ICD/GL/State/RenderModeState.h"
#include "Common/ICD/GL/State/SmallStates.h"
#include "Common/ICD/GL/State/TransformState.h"
#include "Common/ICD/GL/State/ViewportState.h"
#include "Common/ICD/GL/Texture/TextureState.h"
#include "Common/ICD/GL/Vertex/VertexArrayState.h"

class GLAttribSink;
struct GLCurrentRecord;

// Members are constructed in the order written here, whatever the constructor's initialiser list
// says, and destroyed in reverse. Groups hold the addresses of their neighbours, so moving a
// member or copying the whole object would need those pointers looked at again.
class GLState : public MObject {
public:
    // Lighting keeps poErrors for later use, so the error record has to outlive this object.
    GLState(GLErrorRecord* poErrors, GLAttribSink* poSink, GLCurrentRecord** ppoRecord);

    // Every group got the storage it makes at construction.
    bool Allocated() const;

    // Both stacks have the same type, so the state query tells them apart by a tag and not by
    // their class.
    AttribStackState m_oServerStack;
    AttribStackState m_oClientStack;
    TransformState m_oTransform;
    LightingState m_oLighting;
    PolygonState m_oPolygon;
    FogState m_oFog;
    HintState m_oHint;
    PointLineState m_oLine;
    PointParameterState m_oPoint;
    PixelStoreState m_oPixelStore;
    PixelModeState m_oPixelMode;
    // Placed after the two pixel groups, whose addresses its constructor receives.
    PolygonStippleState m_oStipple;
    ScissorState m_oScissor;
    StencilState m_oStencil;
    ViewportState m_oViewport;
    DepthState m_oDepth;
    DrawBufferState m_oDrawBuffer;
    EvaluatorState m_oEvaluator;
    AccumState m_oAccum;
    ListBaseState m_oListBase;
    TextureState m_oTexture;
    QueryState m_oQuery;
    // Stands before the assembly programs and vertex arrays because both are given its address.
    GLSLProgramState m_oGlslProgram;
    ContextArbProgramState m_oArbProgram;
    FramebufferState m_oFramebuffer;
    VertexArrayState m_oVertexArrays;
    RenderModeState m_oRenderMode;
    SelectionState m_oSelection;
    FeedbackState m_oFeedback;
    GLApiFragShaderRecord m_oFragShader;
    MultisampleState m_oMultisample;
    // Kept beside the groups, as a plain byte that starts off.
    MUINT8 m_ucPixelScaleOverride = 0;  // capability 0x8A90
};
