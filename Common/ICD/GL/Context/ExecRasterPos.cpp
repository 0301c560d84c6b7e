// glRasterPos and glWindowPos: handed to the attribute sink unchanged.
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Immediate/GLAttribSink.h"

#define R7V_DEFINE_SCALAR(Name, Op, N, T, Params, Args) \
    void GLApiExec::Name Params {                       \
        const T aValues[] = {R7V_GL_UNPAREN Args};      \
        m_poAttribSink->Op<N>(aValues);                 \
    }
#define R7V_DEFINE_VECTOR(Name, Op, N, T) \
    void GLApiExec::Name(const T* v) { m_poAttribSink->Op<N>(v); }
R7V_RASTER_POS_SCALAR_FORMS(R7V_DEFINE_SCALAR)
R7V_RASTER_POS_VECTOR_FORMS(R7V_DEFINE_VECTOR)
#undef R7V_DEFINE_SCALAR
#undef R7V_DEFINE_VECTOR
