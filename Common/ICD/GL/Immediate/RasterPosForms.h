// The forty raster-position commands: the 24 glRasterPos and 16
// glWindowPos forms, as one list. Each row: the command, the routine it
// reaches (RasterPos: transform, light and clip; WindowPos: window
// coordinates), its coordinate count and type, and for the scalar forms
// their parameters and arguments.
#pragma once

#define R7V_RASTER_POS_SCALAR_FORMS(X)                                                                       \
    X(glRasterPos2d, RasterPos, 2, GLdouble, (GLdouble x, GLdouble y), (x, y))                               \
    X(glRasterPos2f, RasterPos, 2, GLfloat, (GLfloat x, GLfloat y), (x, y))                                  \
    X(glRasterPos2i, RasterPos, 2, GLint, (GLint x, GLint y), (x, y))                                        \
    X(glRasterPos2s, RasterPos, 2, GLshort, (GLshort x, GLshort y), (x, y))                                  \
    X(glRasterPos3d, RasterPos, 3, GLdouble, (GLdouble x, GLdouble y, GLdouble z), (x, y, z))                \
    X(glRasterPos3f, RasterPos, 3, GLfloat, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                    \
    X(glRasterPos3i, RasterPos, 3, GLint, (GLint x, GLint y, GLint z), (x, y, z))                            \
    X(glRasterPos3s, RasterPos, 3, GLshort, (GLshort x, GLshort y, GLshort z), (x, y, z))                    \
    X(glRasterPos4d, RasterPos, 4, GLdouble, (GLdouble x, GLdouble y, GLdouble z, GLdouble w), (x, y, z, w)) \
    X(glRasterPos4f, RasterPos, 4, GLfloat, (GLfloat x, GLfloat y, GLfloat z, GLfloat w), (x, y, z, w))      \
    X(glRasterPos4i, RasterPos, 4, GLint, (GLint x, GLint y, GLint z, GLint w), (x, y, z, w))                \
    X(glRasterPos4s, RasterPos, 4, GLshort, (GLshort x, GLshort y, GLshort z, GLshort w), (x, y, z, w))      \
    X(glWindowPos2d, WindowPos, 2, GLdouble, (GLdouble x, GLdouble y), (x, y))                               \
    X(glWindowPos2f, WindowPos, 2, GLfloat, (GLfloat x, GLfloat y), (x, y))                                  \
    X(glWindowPos2i, WindowPos, 2, GLint, (GLint x, GLint y), (x, y))                                        \
    X(glWindowPos2s, WindowPos, 2, GLshort, (GLshort x, GLshort y), (x, y))                                  \
    X(glWindowPos3d, WindowPos, 3, GLdouble, (GLdouble x, GLdouble y, GLdouble z), (x, y, z))                \
    X(glWindowPos3f, WindowPos, 3, GLfloat, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                    \
    X(glWindowPos3i, WindowPos, 3, GLint, (GLint x, GLint y, GLint z), (x, y, z))                            \
    X(glWindowPos3s, WindowPos, 3, GLshort, (GLshort x, GLshort y, GLshort z), (x, y, z))

#define R7V_RASTER_POS_VECTOR_FORMS(X)        \
    X(glRasterPos2dv, RasterPos, 2, GLdouble) \
    X(glRasterPos2fv, RasterPos, 2, GLfloat)  \
    X(glRasterPos2iv, RasterPos, 2, GLint)    \
    X(glRasterPos2sv, RasterPos, 2, GLshort)  \
    X(glRasterPos3dv, RasterPos, 3, GLdouble) \
    X(glRasterPos3fv, RasterPos, 3, GLfloat)  \
    X(glRasterPos3iv, RasterPos, 3, GLint)    \
    X(glRasterPos3sv, RasterPos, 3, GLshort)  \
    X(glRasterPos4dv, RasterPos, 4, GLdouble) \
    X(glRasterPos4fv, RasterPos, 4, GLfloat)  \
    X(glRasterPos4iv, RasterPos, 4, GLint)    \
    X(glRasterPos4sv, RasterPos, 4, GLshort)  \
    X(glWindowPos2dv, WindowPos, 2, GLdouble) \
    X(glWindowPos2fv, WindowPos, 2, GLfloat)  \
    X(glWindowPos2iv, WindowPos, 2, GLint)    \
    X(glWindowPos2sv, WindowPos, 2, GLshort)  \
    X(glWindowPos3dv, WindowPos, 3, GLdouble) \
    X(glWindowPos3fv, WindowPos, 3, GLfloat)  \
    X(glWindowPos3iv, WindowPos, 3, GLint)    \
    X(glWindowPos3sv, WindowPos, 3, GLshort)
