/*
 * Answers each query from the context's current state and caches nothing. The matrices are the
 * tops of their stacks, and the references point at live state, so a caller should use them before
 * that state changes. Unit numbers index the arrays directly, without a range check, so callers
 * must keep within the limits declared for the interface.
 */
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Program/BuiltInUniforms.h"

const GLMatrix4& ExecBuiltInState::ModelView() { return *m_oExec.Transform().m_oModelView.Top(); }
const GLMatrix4& ExecBuiltInState::Projection() { return *m_oExec.Transform().m_oProjection.Top(); }
const GLMatrix4& ExecBuiltInState::TextureMatrix(MUINT32 u) { return *m_oExec.Transform().m_aoTexture[u].Top(); }
const TransformRecord& ExecBuiltInState::Transform() { return m_oExec.Transform(); }
const PointRecord& ExecBuiltInState::Point() { return m_oExec.Point(); }
const ViewportRecord& ExecBuiltInState::Viewport() { return m_oExec.Viewport(); }
MINT32 ExecBuiltInState::DrawHeight() { return m_oExec.GetDrawableHeight(); }
bool ExecBuiltInState::DrawsIntoObject() { return m_oExec.Framebuffer().IsObjectBound(); }
const LightingRecord& ExecBuiltInState::Lighting() { return m_oExec.Lighting(); }
const TextureEnvRecord& ExecBuiltInState::TextureEnv(MUINT32 u) { return m_oExec.Texture().units[u].env; }
const FogRecord& ExecBuiltInState::Fog() { return m_oExec.Fog(); }
GLenum ExecBuiltInState::FrontFace() { return m_oExec.Polygon().frontFace; }
