// Programs drawn through the GL entry points on the board's link: kept in a
// unit of its own, since the GL side's state records share names with the
// render core's.
#pragma once

#include "core/runtime/MTypes.h"

class GLCoreLink;
class IGLCoreLink;
class GLDmaBuffer;
class GlDeviceRecord;

namespace tb {

// The program kinds of the road, in the order it draws them.
enum class RoadProgram : MUINT32 { Glsl, Arb, VendorFragmentShader };

// What one draw sent through the device's setters.
struct ProgramRoadDraw {
    RoadProgram program = RoadProgram::Glsl;
    const char* what = "";
    // 1 the first draw of the program, 2 the identical one after it, 3 the
    // one after a single value changed (a uniform, an environment parameter,
    // an invariant).
    MUINT32 n = 0;
    MUINT32 vertexConstantCalls = 0;
    MUINT32 pixelConstantCalls = 0;
    MUINT32 fixedFragmentCalls = 0;  // fixed fragment descriptions sent
    MUINT32 stageConstantCalls = 0;  // fixed-fragment stage constants sent
    MUINT32 programPair = 0;         // the program pair bound by handle (0 none)
    // The handles of the program objects of the vertex and fragment stages
    // (one GLSL program object serves both).
    MUINT32 vertexHandle = 0, fragmentHandle = 0;
    MUINT32 fixedFragmentKey = 0;  // the vendor shader's description's key
    MUINT32 fixedFragmentStages = 0;
    float changed[4] = {};  // the value draw 3 changed, after the change
    // The GLSL pair's vertex shader as its compile left it: the compiler
    // handle (its export lists name the registers) and its object code.
    void* vertexCompiler = nullptr;
    const MUINT32* vertexCode = nullptr;
    MUINT32 vertexCodeWords = 0;
    // The fragment shader alike, the name of the texture its sampler reads,
    // and the handle of that texture's storage on the link after the draw.
    void* fragmentCompiler = nullptr;
    const MUINT32* fragmentCode = nullptr;
    MUINT32 fragmentCodeWords = 0;
    MUINT32 texture = 0;
    MUINT32 textureHandle = 0;
};

struct ProgramRoadHooks {
    void* user = nullptr;
    // The context current: its device record on the core link (null when it
    // has none). False ends the road.
    bool (*bound)(void* user, GlDeviceRecord* record) = nullptr;
    // After each draw. False ends the road.
    bool (*drawn)(void* user, const ProgramRoadDraw& draw, GlDeviceRecord* record) = nullptr;
};

// The road's GLSL pair and the values its draws give it: the quad's four
// corners (position, colour, texture coordinates) and the vertex shader's
// uniforms.
extern const char kRoadVertexShader[];
extern const char kRoadFragmentShader[];
struct RoadCorner {
    float position[4], colour[4], texCoord[4];
};
extern const RoadCorner kRoadCorners[4];
extern const float kRoadOffset[4];
extern const float kRoadScale;
// The 2x2 RGBA texture (nearest filtering) the fragment shader's sampler
// reads on unit 1, rows from the bottom.
extern const unsigned char kRoadTexels[2 * 2 * 4];
// The ARB pair.
extern const char kRoadVertexProgram[];
extern const char kRoadFragmentProgram[];

// Brings the GL side up over the core link with the link device that makes
// GL surfaces (the sampled texture among them) as board surfaces, makes a
// context current and draws a quad through a vertex buffer over the three
// DMA buffers: three times with a GLSL pair (its uniforms set; the third
// draw after one uniform changed), three times with an ARB pair
// (the third after one environment parameter changed), and three times with
// a recorded vendor fragment shader (the third after one invariant changed).
bool DrawProgramsThroughGL(GLCoreLink* poLink, IGLCoreLink* poDevice, GLDmaBuffer* poVertices, GLDmaBuffer* poMirror,
                           GLDmaBuffer* poList, const ProgramRoadHooks& roHooks);

}  // namespace tb
