// The raster-position operations of the immediate-mode sink.
#include "Common/ICD/GL/API/GLApi.h"
#include "Common/ICD/GL/Immediate/GLAttribSink.h"
#include "Common/ICD/GL/Immediate/RasterPosForms.h"
#include "Common/ICD/GL/swtnl/CurrentAttribState.h"

namespace {

template <MUINT32 N, class T>
void ToPoint(const T* pValues, GLfloat* pfPoint) {
    pfPoint[2] = 0.0f;
    pfPoint[3] = 1.0f;
    for (MUINT32 k = 0; k < N; ++k) pfPoint[k] = static_cast<GLfloat>(pValues[k]);
}

}  // namespace

template <MUINT32 N, class T>
void GLAttribSink::RasterPos(const T* pValues) {
    GLfloat afPoint[4];
    ToPoint<N>(pValues, afPoint);
    m_oCurrent.TransformRasterPos(afPoint);
}

template <MUINT32 N, class T>
void GLAttribSink::WindowPos(const T* pValues) {
    GLfloat afPoint[4];
    ToPoint<N>(pValues, afPoint);
    m_oCurrent.SetWindowRasterPos(afPoint);
}

#define R7V_INSTANTIATE(Name, Op, N, T) template void GLAttribSink::Op<N, T>(const T*);
R7V_RASTER_POS_VECTOR_FORMS(R7V_INSTANTIATE)
#undef R7V_INSTANTIATE
