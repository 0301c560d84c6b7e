/*
 * Builds the block of state groups a context keeps, handing them a shared error record and the
 * pointers by which some groups reach others. Construction reports no failure itself, so Allocated
 * has to be asked afterwards, before the groups are relied on.
 */
#include "Common/ICD/GL/Context/GLState.h"

#include "Common/ICD/GL/Immediate/GLAttribSink.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"

namespace {
MUINT8 InitialDither() {
    // Without valid adapter caps the context starts with dithering off.
    const AdapterCaps& oCaps = WGLICDLink::Instance().PrimaryCaps();
    return oCaps.valid ? oCaps.dither : 0;
}
}  // namespace

// The texture, feedback and selection groups are declared after groups that receive their
// addresses, so those constructors may keep the pointer but must not use the object yet. The
// record arrives as a pointer to a pointer, which lets the pixel mode follow a later change of
// record.
GLState::GLState(GLErrorRecord* poErrors, GLAttribSink* poSink, GLCurrentRecord** ppoRecord)
    : m_oServerStack(poErrors),
      m_oClientStack(poErrors),
      m_oTransform(poErrors, &m_oTexture),
      m_oLighting(poErrors, poSink, &m_oTransform),
      m_oPolygon(poErrors),
      m_oFog(poErrors),
      m_oHint(poErrors),
      m_oLine(poErrors),
      m_oPoint(poErrors),
      m_oPixelStore(poErrors),
      m_oPixelMode(poErrors, ppoRecord),
      m_oStipple(poErrors, &m_oPixelMode, &m_oPixelStore),
      m_oScissor(poErrors),
      m_oStencil(poErrors),
      m_oViewport(poErrors),
      m_oDepth(poErrors),
      m_oDrawBuffer(poErrors, InitialDither()),
      m_oEvaluator(poErrors),
      m_oAccum(poErrors),
      m_oTexture(poErrors),
      m_oGlslProgram(poSink, poErrors),
      m_oArbProgram(&m_oGlslProgram, poErrors),
      m_oFramebuffer(poErrors),
      m_oVertexArrays(poErrors, &m_oGlslProgram, &m_oTransform, poSink),
      m_oRenderMode(poErrors, &m_oFeedback, &m_oSelection),
      m_oSelection(poErrors),
      m_oFeedback(poErrors),
      m_oFragShader(poErrors) {}

// The two attribute stacks and the render-mode, selection and feedback groups take no part in this
// test.
bool GLState::Allocated() const {
    return m_oTransform.Allocated() && m_oLighting.Allocated() && m_oPolygon.Allocated() && m_oFog.Allocated() &&
           m_oHint.Allocated() && m_oLine.Allocated() && m_oPoint.Allocated() && m_oPixelStore.Allocated() &&
           m_oPixelMode.Allocated() && m_oStipple.Allocated() && m_oScissor.Allocated() && m_oStencil.Allocated() &&
           m_oViewport.Allocated() && m_oDepth.Allocated() && m_oDrawBuffer.Allocated() && m_oEvaluator.Allocated() &&
           m_oAccum.Allocated() && m_oListBase.Allocated() && m_oTexture.Allocated() && m_oQuery.Allocated() &&
           m_oGlslProgram.Allocated() && m_oArbProgram.Allocated() && m_oFramebuffer.Allocated() &&
           m_oVertexArrays.Allocated() && m_oFragShader.Allocated() && m_oMultisample.Allocated();
}
