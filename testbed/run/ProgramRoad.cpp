/*
 * Draws one quad through the GL entry points with a GLSL pair, an ARB program pair and a recorded
 * vendor fragment shader in turn, and reports what each draw sent to the hardware state.
 * DrawProgramsThroughGL opens the session, hooks a vertex buffer to both vertex paths and runs the
 * three through Road. Each is drawn three times: freshly set up, unchanged, and after one constant
 * has changed. Road::Draw reads the state target's call counters around the quad and passes the
 * differences to the caller's hook, which decides whether the run goes on.
 */
#include "testbed/run/ProgramRoad.h"

#include <cstring>

#include "Common/ICD/GL/API/ExtensionRegistry.h"
#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLDispatchBringUp.h"
#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/HwBackEnd/HwStateTarget.h"
#include "Common/ICD/GL/Program/ArbProgram.h"
#include "Common/ICD/GL/Program/GLSLProgramState.h"
#include "Common/ICD/GL/Program/GLSLShaderObject.h"
#include "Common/ICD/GL/Program/VendorFragmentShader.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/GL/Vertex/VertexBuffer.h"
#include "Common/ICD/GLSLCompiler/Include/ShaderLang.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"
#include "testbed/board/BoardGlCapabilities.h"
#include "testbed/run/GlRoadSession.h"
#include "testbed/gl/GlslProgramLink.h"

namespace tb {

// The scale applies to all four components, alpha included. With the constants below, the first
// corner's colour (0.25, 0.25, 0.75, 1) leaves this stage as (0.125, 0.125, 0.375, 0.5).
const char kRoadVertexShader[] =
    "uniform vec4 offset;\n"
    "uniform float scale;\n"
    "varying vec4 colour;\n"
    "void main() {\n"
    "    colour = gl_Color * scale;\n"
    "    gl_TexCoord[0] = gl_MultiTexCoord0;\n"
    "    gl_Position = gl_Vertex + offset;\n"
    "}\n";
// Continuing that corner with the first tint (0.5, 1, 0.25, 1): the product is (0.0625, 0.125,
// 0.09375, 0.5), and a quarter of the red texel brings it to (0.3125, 0.125, 0.09375, 0.75).
const char kRoadFragmentShader[] =
    "uniform vec4 tint;\n"
    "uniform sampler2D image;\n"
    "varying vec4 colour;\n"
    "void main() { gl_FragColor = colour * tint + 0.25 * texture2D(image, gl_TexCoord[0].xy); }\n";
// Position, colour and texture coordinate of each corner, in order round the quad as GL_QUADS
// needs. The positions span -1 to 1 with w = 1, so without a matrix they cover the whole viewport.
const RoadCorner kRoadCorners[4] = {
    {{-1, -1, 0, 1}, {0.25f, 0.25f, 0.75f, 1}, {0, 0, 0, 1}},
    {{1, -1, 0, 1}, {0.75f, 0.25f, 0.75f, 1}, {1, 0, 0, 1}},
    {{1, 1, 0, 1}, {0.75f, 0.75f, 0.75f, 1}, {1, 1, 0, 1}},
    {{-1, 1, 0, 1}, {0.25f, 0.75f, 0.75f, 1}, {0, 1, 0, 1}},
};
// Moves only z, from 0 to 0.5, which is a window depth of 0.75 under GL's default depth range.
const float kRoadOffset[4] = {0.0f, 0.0f, 0.5f, 0.0f};
const float kRoadScale = 0.5f;
// RGBA bytes, with the row at t = 0 first: red, green, then blue, white.
const unsigned char kRoadTexels[2 * 2 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
// Does the GLSL vertex shader's work without the texture coordinate. Its factor, local parameter
// 0, is set to (0.5, 0.5, 0.5, 1), so alpha is kept here where the GLSL scale halves it.
const char kRoadVertexProgram[] =
    "!!ARBvp1.0\n"
    "PARAM offset = program.env[2];\n"
    "ADD result.position, vertex.position, offset;\n"
    "MUL result.color, vertex.color, program.local[0];\n"
    "END\n";
const char kRoadFragmentProgram[] =
    "!!ARBfp1.0\n"
    "MUL result.color, fragment.color, program.env[1];\n"
    "END\n";

namespace {

namespace E = GLEntry;
constexpr GLenum kVertexProgramTarget = 0x8620, kFragmentProgramTarget = 0x8804, kAscii = 0x8875;

// A quad over the window, colour and texture coordinates at each corner.
void Quad() {
    E::glBegin(0x0007);  // GL_QUADS
    // Colour and texture coordinate are current state that glVertex picks up, so the position has
    // to come last for each corner.
    for (const RoadCorner& c : kRoadCorners) {
        E::glColor4fv(c.colour);
        E::glTexCoord4fv(c.texCoord);
        E::glVertex4fv(c.position);
    }
    E::glEnd();
    // Makes sure the quad has been carried out before Draw reads the counters again.
    E::glFinish();
}

// Returns 0 when the link fails, which works as a failure value because GL does not use 0 as the
// name of a program object.
GLuint LinkPair() {
    bool bLinked = false;
    const GLuint p = tb::gl::LinkedProgram({{0x8B31, kRoadVertexShader}, {0x8B30, kRoadFragmentShader}}, {}, &bLinked);
    return bLinked ? p : 0;
}

// The vendor fragment shader of the road: the primary colour times an invariant.
void RecordFragmentShader(GLuint* puiInvariant) {
    // Recording goes into the bound shader, so the bind precedes the begin. The invariant is
    // created inside the recording, and its name is returned so that the caller can set and later
    // change its value.
    E::glBindFragShaderQEL(E::glGenFragShadersQEL(1));
    E::glBeginFragShaderQEL();
    *puiInvariant = E::glGenFragProcInvariantfvQEL(0);
    E::glFragProcRGBAOp2QEL(0x8AA1, 0x8AB0, 0x0B00, *puiInvariant);  // ADD output, primary colour, invariant
    E::glEndFragShaderQEL();
}

// Runs the three program kinds on one context. It keeps references to the hooks and to the
// context's state target, so both must outlive it. Each kind switches its programs off after its
// third draw, leaving the next to start without them; after an earlier failure this is skipped,
// and the caller runs no further kind.
class Road {
public:
    Road(GLContext* poContext, const ProgramRoadHooks& roHooks, GlDeviceRecord* poRecord)
        : m_poContext(poContext),
          m_oHooks(roHooks),
          m_poRecord(poRecord),
          m_oTarget(poContext->m_poDevice->HwState()) {}

    // Draws the quad as draw n of the program and hands what it sent to the hook.
    bool Draw(ProgramRoadDraw d) {
        using F = HwStateTarget;
        // The counters keep running across draws, so only a difference says what this quad caused:
        // 7 before and 9 after means 2 calls.
        const MUINT32 v = m_oTarget.Calls(F::kVertexConstants), p = m_oTarget.Calls(F::kPixelConstants);
        const MUINT32 f = m_oTarget.Calls(F::kFragmentProgram), s = m_oTarget.Calls(F::kStageConstant);
        Quad();
        d.vertexConstantCalls = m_oTarget.Calls(F::kVertexConstants) - v;
        d.pixelConstantCalls = m_oTarget.Calls(F::kPixelConstants) - p;
        d.fixedFragmentCalls = m_oTarget.Calls(F::kFragmentProgram) - f;
        d.stageConstantCalls = m_oTarget.Calls(F::kStageConstant) - s;
        d.programPair = m_oTarget.ProgramPair();
        // Unit 1 is where the GLSL sampler reads. The lookup follows the quad, so an image that
        // the draw itself created is found too; without an image the handle is 0.
        if (d.texture != 0) {
            const TextureObject* po = m_poContext->m_oExec.Texture().Bound(1, TextureTarget::Tex2D);
            const GLSurface* poImage = po != nullptr ? po->HardwareImage() : nullptr;
            d.textureHandle = poImage != nullptr ? poImage->Id() : 0;
        }
        // A pending GL error fails the draw before the hook is called. This also catches errors
        // from the set-up calls in Glsl, which makes no check of its own.
        return E::glGetError() == 0 && m_oHooks.drawn(m_oHooks.user, d, m_poRecord);
    }

    bool Glsl() {
        const GLuint uiProgram = LinkPair();
        if (uiProgram == 0) return false;
        // glUniform writes to the program in use, so this has to come before the uniforms are set.
        E::glUseProgram(uiProgram);
        const GLfloat afTint[4] = {0.5f, 1.0f, 0.25f, 1.0f};
        E::glUniform4fv(E::glGetUniformLocation(uiProgram, "offset"), 1, kRoadOffset);
        E::glUniform1f(E::glGetUniformLocation(uiProgram, "scale"), kRoadScale);
        E::glUniform4fv(E::glGetUniformLocation(uiProgram, "tint"), 1, afTint);
        // The fragment shader's sampler reads a 2x2 texture on unit 1.
        E::glUniform1i(E::glGetUniformLocation(uiProgram, "image"), 1);
        GLuint uiTexture = 0;
        E::glGenTextures(1, &uiTexture);
        E::glActiveTexture(0x84C1);
        E::glBindTexture(0x0DE1, uiTexture);
        // GL's default minification filter needs mipmaps. Only level 0 is loaded here, so with the
        // default the texture would be incomplete.
        E::glTexParameteri(0x0DE1, 0x2801, 0x2600);  // min filter: nearest
        E::glTexImage2D(0x0DE1, 0, 0x8058, 2, 2, 0, 0x1908, 0x1401, kRoadTexels);
        E::glActiveTexture(0x84C0);
        ProgramRoadDraw d;
        d.program = RoadProgram::Glsl;
        const GLSLProgramObject* po = m_poContext->m_oExec.GlslProgram().CurrentProgram();
        // Both stages of a linked pair share the program object's handle, unlike the ARB pair,
        // which has one for each program.
        d.vertexHandle = d.fragmentHandle = po->Handle();
        d.vertexCompiler = po->VertexShaders()[0]->Compiler();
        MUINT32 uiBytes = 0;
        // The size comes back in bytes and is turned into 32-bit words at once, because the
        // fragment shader's call below reuses the same variable. The hook gets the code by
        // pointer, so the program is deleted only after the last draw.
        d.vertexCode = static_cast<const MUINT32*>(ShGetObjectCodeEntry(d.vertexCompiler, &uiBytes));
        d.vertexCodeWords = uiBytes / 4;
        d.fragmentCompiler = po->FragmentShaders()[0]->Compiler();
        d.fragmentCode = static_cast<const MUINT32*>(ShGetObjectCodeEntry(d.fragmentCompiler, &uiBytes));
        d.fragmentCodeWords = uiBytes / 4;
        d.texture = uiTexture;
        Generic(true);
        d.n = 1, d.what = "the GLSL pair, its uniforms and sampler set";
        if (!Draw(d)) return false;
        // Nothing is set between the two draws, so the counts show what a plain repeat sends.
        d.n = 2, d.what = "the same draw again";
        if (!Draw(d)) return false;
        const GLfloat afNew[4] = {1.0f, 0.5f, 0.25f, 1.0f};
        E::glUniform4fv(E::glGetUniformLocation(uiProgram, "tint"), 1, afNew);
        // The hook receives the new values along with the counts and can look for them in what was
        // sent. Red and green of the tint differ from before; blue and alpha stay.
        std::memcpy(d.changed, afNew, sizeof afNew);
        d.n = 3, d.what = "after the tint uniform changed";
        // The result is kept instead of returned at once, so the program and texture are released
        // even if this draw fails.
        const bool bOk = Draw(d);
        E::glUseProgram(0);
        E::glDeleteProgram(uiProgram);
        E::glDeleteTextures(1, &uiTexture);
        return bOk;
    }

    bool Arb() {
        const std::pair<GLenum, const char*> programs[] = {{kVertexProgramTarget, kRoadVertexProgram},
                                                           {kFragmentProgramTarget, kRoadFragmentProgram}};
        // Environment parameters belong to the target and can be set before any program is bound.
        // The local parameter further down belongs to the bound program and has to wait for the
        // loop.
        E::glProgramEnvParameter4fARB(kVertexProgramTarget, 2, 0.0f, 0.0f, 0.5f, 0.0f);
        E::glProgramEnvParameter4fARB(kFragmentProgramTarget, 1, 0.5f, 1.0f, 0.25f, 1.0f);
        for (auto [eTarget, psz] : programs) {
            E::glBindProgramARB(eTarget, eTarget == kVertexProgramTarget ? 1 : 2);
            E::glProgramStringARB(eTarget, kAscii, GLsizei(std::strlen(psz)), psz);
            E::glEnable(eTarget);
        }
        E::glProgramLocalParameter4fARB(kVertexProgramTarget, 0, 0.5f, 0.5f, 0.5f, 1.0f);
        // Catches a program string that was rejected, before the handles of the current programs
        // are read.
        if (E::glGetError() != 0) return false;
        ProgramRoadDraw d;
        d.program = RoadProgram::Arb;
        d.vertexHandle = m_poContext->m_oExec.ArbProgram().Current(kVertexProgramTarget)->Handle();
        d.fragmentHandle = m_poContext->m_oExec.ArbProgram().Current(kFragmentProgramTarget)->Handle();
        Generic(true);
        d.n = 1, d.what = "the ARB pair, environment and local parameters set";
        if (!Draw(d)) return false;
        d.n = 2, d.what = "the same draw again";
        if (!Draw(d)) return false;
        const GLfloat afNew[4] = {1.0f, 0.5f, 0.25f, 1.0f};
        E::glProgramEnvParameter4fvARB(kFragmentProgramTarget, 1, afNew);
        std::memcpy(d.changed, afNew, sizeof afNew);
        d.n = 3, d.what = "after the fragment program's environment parameter changed";
        const bool bOk = Draw(d);
        // Both targets go off here because the vendor shader's draws that follow must not run with
        // these programs still enabled.
        for (auto [eTarget, psz] : programs) E::glDisable(eTarget);
        return bOk;
    }

    bool VendorFragmentShader() {
        GLuint uiInvariant = 0;
        RecordFragmentShader(&uiInvariant);
        const GLfloat afInvariant[4] = {0.25f, 0.5f, 0.75f, 0.0f};
        E::glSetFragProcInvariantfvQEL(uiInvariant, afInvariant);
        if (E::glGetError() != 0) return false;
        // No command switches the extension on: its record is switched here.
        GLApiFragShaderRecord& f = m_poContext->m_oExec.FragShader();
        f.m_ucEnabled = 1;
        // Raised each time the enable flag is changed directly, here and again when it is cleared
        // at the end.
        f.m_ucRebindPending = 1;
        const FixedFragmentState& st = f.Current()->m_oState;
        ProgramRoadDraw d;
        d.program = RoadProgram::VendorFragmentShader;
        // Taken from the finished recording, so the hook can relate the draw to the fixed fragment
        // state it came from.
        st.ComputeKey(&d.fixedFragmentKey);
        d.fixedFragmentStages = st.m_uiStageCount;
        // No vertex program is active for this kind, so its draws take the hardware vertex path.
        Generic(false);
        std::memcpy(d.changed, afInvariant, sizeof afInvariant);  // set before the first draw
        d.n = 1, d.what = "the recorded vendor fragment shader";
        if (!Draw(d)) return false;
        d.n = 2, d.what = "the same draw again";
        if (!Draw(d)) return false;
        const GLfloat afNew[4] = {0.5f, 0.25f, 0.125f, 0.0f};
        E::glSetFragProcInvariantfvQEL(uiInvariant, afNew);
        std::memcpy(d.changed, afNew, sizeof afNew);
        d.n = 3, d.what = "after its invariant changed";
        const bool bOk = Draw(d);
        f.m_ucEnabled = 0;
        f.m_ucRebindPending = 1;
        return bOk;
    }

private:
    // The path selection's choice while a program supplies the vertex stage,
    // or the hardware path without one.
    void Generic(bool bGeneric) {
        // Assigned outright, so mode bits from the previous kind do not linger. The selection
        // follows the new bits once they are applied on the next line.
        m_poContext->m_oSelection.m_uiModeBits = bGeneric ? kModeBitGeneric : 0;
        VertexPath::ApplyRenderModeBits(&m_poContext->m_oSelection);
    }

    GLContext* m_poContext;
    const ProgramRoadHooks& m_oHooks;
    GlDeviceRecord* m_poRecord;
    const HwStateTarget& m_oTarget;
};

}  // namespace

// Returns true only if the session, the bound hook, the vertex buffer and all the draws succeed.
// The bound hook runs once before any drawing and can stop the run by returning false.
bool DrawProgramsThroughGL(GLCoreLink* poLink, IGLCoreLink* poDevice, GLDmaBuffer* poVertices, GLDmaBuffer* poMirror,
                           GLDmaBuffer* poList, const ProgramRoadHooks& roHooks) {
    GlRoadSession oSession({.device = poDevice, .shaderTables = true});
    GLContext* poContext = oSession.Context();
    bool bOk = poContext != nullptr;
    GlDeviceAggregate* poAggregate = oSession.Device();
    GlDeviceRecord* poRecord = oSession.Record();
    bOk = bOk && roHooks.bound(roHooks.user, poRecord) && poRecord != nullptr;
    if (bOk) {
        LinkVertexBufferDevice oLinkDevice(poLink, poRecord);
        oLinkDevice.SetVertexSource(poVertices, 0);
        VertexBuffer oBuffer(&oLinkDevice, poVertices, poMirror, poList);
        bOk = oBuffer.IsUsable();
        if (bOk) {
            oBuffer.AttachContext(poContext);
            // Both paths get the buffer because the GLSL and ARB draws use the generic path and
            // the vendor shader's the other one.
            poAggregate->GetGenericVertexPath()->AttachVertexBuffer(&oBuffer);
            poAggregate->GetVertexPath()->AttachVertexBuffer(&oBuffer);
            Road oRoad(poContext, roHooks, poRecord);
            bOk = oRoad.Glsl() && oRoad.Arb() && oRoad.VendorFragmentShader();
            // The buffer is local to this block while the aggregate lives on with the session, so
            // both paths must let go of it before it is destroyed. This is done whether or not the
            // draws succeeded.
            poAggregate->GetGenericVertexPath()->AttachVertexBuffer(nullptr);
            poAggregate->GetVertexPath()->AttachVertexBuffer(nullptr);
        }
    }
    return bOk;
}

}  // namespace tb
