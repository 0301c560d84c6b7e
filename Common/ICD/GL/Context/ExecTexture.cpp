// The texture command layer: environment, coordinate generation and
// parameters set here over the texture state's records; the object, image
// and binding commands handed to the texture state. Every command marks the
// texture area and resets the draw entry (glActiveTexture,
// glPrioritizeTextures and the queries excepted).
#include <cstring>

#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Texture/TextureCodes.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"

namespace {

// Texture-state dirty bits.
constexpr MUINT32 kTexDirtyGeneration = 1;
constexpr MUINT32 kTexDirtyLodBias = 4;
constexpr MUINT32 kTexDirtyEnvironment = 16;
constexpr MUINT32 kTexDirtyParameters = 32;
constexpr MUINT32 kTexDirtyLevels = 64;
constexpr MUINT32 kTexDirtyEnvColor = 128;

using namespace texcodes;

// An integer colour component as a float: (2c + 1) / (2^32 - 1).
GLfloat ColorFrom(GLint c) { return static_cast<GLfloat>((2.0 * c + 1.0) / 4294967295.0); }
GLfloat ColorFrom(GLfloat f) { return f; }

// An enum, flag or integer carried by a float parameter is truncated.
GLenum EnumFrom(GLint i) { return static_cast<GLenum>(i); }
GLenum EnumFrom(GLfloat f) { return static_cast<GLenum>(static_cast<MINT64>(f)); }
// The environment mode given as a float must be an enum's exact value.
bool IsExactEnum(GLint) { return true; }
bool IsExactEnum(GLfloat f) { return f >= 0.0f && f < 65536.0f && static_cast<GLfloat>(EnumFrom(f)) == f; }

void SetField(MUINT32& uiWord, MUINT32 uiShift, MUINT32 uiMask, MUINT32 uiCode) {
    uiWord = (uiWord & ~(uiMask << uiShift)) | (uiCode & uiMask) << uiShift;
}

bool IsRectangle(const TextureObject* po) { return po->target == 0x84F5 || po->target == 0x84F7; }

}  // namespace

// ---- Environment ------------------------------------------------------------

template <class T>
void TexEnvOf(GLApiExec& e, GLenum target, GLenum pname, const T* pValues, bool bVector) {
    TextureState& oTexture = e.Texture();
    TextureEnvRecord& oEnv = oTexture.ActiveEnv();
    GLErrorRecord& oErrors = e.m_oErrorRecord;
    switch (target) {
    case glenum::TEXTURE_FILTER_CONTROL:
        if (pname == 0x8501) {
            oEnv.lodBias = static_cast<GLfloat>(pValues[0]);
            oTexture.MarkDirty(kTexDirtyLodBias, true);
        } else {
            oErrors.Record(glenum::INVALID_ENUM);
        }
        e.Mark(kDirtyTexture);
        return;
    case glenum::POINT_SPRITE:
        if (pname != 0x8862) {
            oErrors.Record(glenum::INVALID_ENUM);
        } else if (!oTexture.ActiveUnitHasCoordSet()) {
            // Coordinate replacement belongs to the coordinate sets.
            oErrors.Record(glenum::INVALID_OPERATION);
            return;
        } else {
            oEnv.coordReplace = static_cast<MUINT32>(EnumFrom(pValues[0]));
        }
        e.Mark(kDirtyTexture | kDirtyPoint);
        return;
    case glenum::TEXTURE_ENV: break;
    default: oErrors.Record(glenum::INVALID_ENUM); return;
    }
    e.Mark(kDirtyTexture);
    if (pname == 0x2201 && bVector) {  // GL_TEXTURE_ENV_COLOR
        for (MUINT32 k = 0; k < 4; ++k) oEnv.color[k] = ColorFrom(pValues[k]);
        oTexture.MarkDirty(kTexDirtyEnvColor, true);
        e.CountChange(ChangeCounter::Texture);
        return;
    }
    const GLenum eValue = EnumFrom(pValues[0]);
    MUINT32 uiCode = 0;
    bool bAccepted = false;
    using namespace texenv;
    if (pname == 0x2200) {  // GL_TEXTURE_ENV_MODE
        MUINT32 uiClass = 0;
        bAccepted =
            IsExactEnum(pValues[0]) && CodeOf(kEnvModes, eValue, &uiCode) && CodeOf(kEnvClasses, eValue, &uiClass);
        if (bAccepted) {
            SetField(oEnv.modeWord, kModeShift, kModeMask, uiCode);
            SetField(oEnv.classWord, kClassShift, kClassMask, uiClass);
        }
    } else if (pname == 0x8571) {  // GL_COMBINE_RGB
        bAccepted = CodeOf(kCombine, eValue, &uiCode);
        if (bAccepted) {
            SetField(oEnv.modeWord, kCombineRgbShift, kCombineRgbMask, uiCode);
            oEnv.argumentUse = (oEnv.argumentUse & ~kRgbFields) | UsedFields(uiCode, kRgbArgument, kRgbFields);
        }
    } else if (pname == 0x8572) {  // GL_COMBINE_ALPHA
        bAccepted = CodeOf(kCombineAlpha, eValue, &uiCode);
        if (bAccepted) {
            SetField(oEnv.modeWord, kCombineAlphaShift, kCombineAlphaMask, uiCode);
            oEnv.argumentUse = (oEnv.argumentUse & ~kAlphaFields) | UsedFields(uiCode, kAlphaArgument, kAlphaFields);
        }
    } else if (pname >= 0x8580 && pname <= 0x8582) {  // GL_SOURCE0_RGB..2
        bAccepted = CodeOf(kSources, eValue, &uiCode);
        if (bAccepted) SetField(oEnv.argumentWord, kSourceRgbShift[pname - 0x8580], 0x7, uiCode);
    } else if (pname >= 0x8588 && pname <= 0x858A) {  // GL_SOURCE0_ALPHA..2
        bAccepted = CodeOf(kSources, eValue, &uiCode);
        if (bAccepted) SetField(oEnv.argumentWord, kSourceAlphaShift[pname - 0x8588], 0x7, uiCode);
    } else if (pname >= 0x8590 && pname <= 0x8592) {  // GL_OPERAND0_RGB..2
        bAccepted = CodeOf(kOperandsRgb, eValue, &uiCode);
        if (bAccepted) SetField(oEnv.argumentWord, kOperandRgbShift[pname - 0x8590], 0x3, uiCode);
    } else if (pname >= 0x8598 && pname <= 0x859A) {  // GL_OPERAND0_ALPHA..2
        bAccepted = CodeOf(kOperandsAlpha, eValue, &uiCode);
        if (bAccepted) SetField(oEnv.argumentWord, kOperandAlphaShift[pname - 0x8598], 0x1, uiCode);
    } else if (pname == 0x8573 || pname == 0x0D1C) {  // GL_RGB_SCALE, GL_ALPHA_SCALE
        const GLfloat fScale = static_cast<GLfloat>(pValues[0]);
        bAccepted = fScale == 1.0f || fScale == 2.0f || fScale == 4.0f;
        uiCode = fScale == 1.0f ? 0 : (fScale == 2.0f ? 1 : 2);
        if (bAccepted) SetField(oEnv.argumentWord, pname == 0x8573 ? kRgbScaleShift : kAlphaScaleShift, 0x3, uiCode);
    }
    if (!bAccepted) oErrors.Record(glenum::INVALID_ENUM);
    oTexture.MarkDirty(kTexDirtyEnvironment, true);
}

void GLApiExec::glTexEnvf(GLenum target, GLenum pname, GLfloat param) { TexEnvOf(*this, target, pname, &param, false); }
void GLApiExec::glTexEnvfv(GLenum target, GLenum pname, const GLfloat* params) {
    TexEnvOf(*this, target, pname, params, true);
}
void GLApiExec::glTexEnvi(GLenum target, GLenum pname, GLint param) { TexEnvOf(*this, target, pname, &param, false); }
void GLApiExec::glTexEnviv(GLenum target, GLenum pname, const GLint* params) {
    TexEnvOf(*this, target, pname, params, true);
}

// ---- Coordinate generation ------------------------------------------------------

template <class T>
void TexGenOf(GLApiExec& e, GLenum coord, GLenum pname, const T* pValues, bool bVector) {
    GLErrorRecord& oErrors = e.m_oErrorRecord;
    // A unit past the coordinate sets has no coordinate generation.
    if (!e.Texture().ActiveUnitHasCoordSet()) {
        oErrors.Record(glenum::INVALID_OPERATION);
        return;
    }
    e.Mark(kDirtyTexture);
    if (coord < glenum::S || coord > glenum::S + 3) {
        oErrors.Record(glenum::INVALID_ENUM);
        return;
    }
    const MUINT32 c = coord - glenum::S;
    TextureState& oTexture = e.Texture();
    TextureEnvRecord& oEnv = oTexture.ActiveEnv();
    if (pname == 0x2501 || pname == 0x2502) {  // GL_OBJECT_PLANE, GL_EYE_PLANE
        if (!bVector) {
            oErrors.Record(glenum::INVALID_ENUM);
            return;
        }
        GLfloat afPlane[4];
        for (MUINT32 k = 0; k < 4; ++k) afPlane[k] = static_cast<GLfloat>(pValues[k]);
        if (pname == 0x2501) {
            for (MUINT32 k = 0; k < 4; ++k) oEnv.objectPlanes[c][k] = afPlane[k];
        } else {
            // The plane as a row vector times the inverse model-view matrix.
            const GLMatrix4 oPlaneMap = GLMatrix4::Transpose(GLMatrix4::Invert(*e.Transform().m_oModelView.Top()));
            GLMatrix4::TransformPoint(GLVec4::Load(afPlane), oPlaneMap).Store(oEnv.eyePlanes[c]);
        }
        oTexture.MarkDirty(kTexDirtyGeneration, true);
        e.CountChange(ChangeCounter::Texture);
        return;
    }
    if (pname != 0x2500) {  // GL_TEXTURE_GEN_MODE
        oErrors.Record(glenum::INVALID_ENUM);
        return;
    }
    const GLenum eMode = EnumFrom(pValues[0]);
    bool bAccepted = eMode == 0x2400 || eMode == 0x2401;         // eye, object linear
    if (eMode == 0x2402) bAccepted = c <= 1;                     // sphere map: S and T
    if (eMode == 0x8511 || eMode == 0x8512) bAccepted = c <= 2;  // normal, reflection map: S, T, R
    if (!bAccepted) {
        oErrors.Record(glenum::INVALID_ENUM);
        return;
    }
    oEnv.genModes[c] = eMode;
    oTexture.MarkDirty(kTexDirtyGeneration, true);
}

void GLApiExec::glTexGend(GLenum coord, GLenum pname, GLdouble param) {
    const GLfloat f = static_cast<GLfloat>(param);
    TexGenOf(*this, coord, pname, &f, false);
}
void GLApiExec::glTexGendv(GLenum coord, GLenum pname, const GLdouble* params) {
    GLfloat af[4] = {static_cast<GLfloat>(params[0]), 0.0f, 0.0f, 0.0f};
    if (pname == 0x2501 || pname == 0x2502)
        for (MUINT32 k = 1; k < 4; ++k) af[k] = static_cast<GLfloat>(params[k]);
    TexGenOf(*this, coord, pname, af, true);
}
void GLApiExec::glTexGenf(GLenum coord, GLenum pname, GLfloat param) { TexGenOf(*this, coord, pname, &param, false); }
void GLApiExec::glTexGenfv(GLenum coord, GLenum pname, const GLfloat* params) {
    TexGenOf(*this, coord, pname, params, true);
}
void GLApiExec::glTexGeni(GLenum coord, GLenum pname, GLint param) { TexGenOf(*this, coord, pname, &param, false); }
void GLApiExec::glTexGeniv(GLenum coord, GLenum pname, const GLint* params) {
    TexGenOf(*this, coord, pname, params, true);
}

// ---- Parameters -------------------------------------------------------------------

template <class T>
void TexParameterOf(GLApiExec& e, GLenum target, GLenum pname, const T* pValues, bool bVector) {
    e.Mark(kDirtyTexture);
    GLErrorRecord& oErrors = e.m_oErrorRecord;
    TextureState& oTexture = e.Texture();
    TextureObject* po = oTexture.ObjectOfTarget(target);
    if (po == nullptr) {
        oErrors.Record(glenum::INVALID_ENUM);
        return;
    }
    oTexture.MarkDirty(kTexDirtyParameters, true);
    if (bVector && pname == 0x1004) {  // GL_TEXTURE_BORDER_COLOR
        for (MUINT32 k = 0; k < 4; ++k) po->borderColor[k] = ColorFrom(pValues[k]);
        po->NoteExtendedChange();
        return;
    }
    const T value = pValues[0];
    const GLfloat f = static_cast<GLfloat>(value);
    const GLenum eValue = EnumFrom(value);
    MUINT32 uiCode = 0;
    GLenum eError = glenum::NO_ERROR;
    switch (pname) {
    case glenum::TEXTURE_MIN_FILTER:
        if (!CodeOf(kMinFilters, eValue, &uiCode) || (IsRectangle(po) && uiCode > 2)) {
            eError = glenum::INVALID_ENUM;
            break;
        }
        po->samplerWord = static_cast<MUINT16>((po->samplerWord & ~(sampler::kMinMask << sampler::kMinShift)) |
                                               uiCode << sampler::kMinShift);
        if (!IsRectangle(po)) po->NoteChange();
        break;
    case glenum::TEXTURE_MAG_FILTER:
        if (!CodeOf(kMagFilters, eValue, &uiCode)) {
            eError = glenum::INVALID_ENUM;
            break;
        }
        po->samplerWord = static_cast<MUINT16>((po->samplerWord & ~(sampler::kMagMask << sampler::kMagShift)) |
                                               uiCode << sampler::kMagShift);
        break;
    case glenum::TEXTURE_WRAP_S:
    case glenum::TEXTURE_WRAP_T:
    case glenum::TEXTURE_WRAP_R: {
        const bool bKnown =
            IsRectangle(po) ? CodeOf(kRectWrapModes, eValue, &uiCode) : CodeOf(kWrapModes, eValue, &uiCode);
        if (!bKnown) {
            eError = glenum::INVALID_ENUM;
            break;
        }
        const MUINT32 uiShift = sampler::kWrapShift[pname == 0x8072 ? 2 : pname - 0x2802];
        po->samplerWord =
            static_cast<MUINT16>((po->samplerWord & ~(sampler::kWrapMask << uiShift)) | uiCode << uiShift);
        break;
    }
    case glenum::TEXTURE_PRIORITY: po->priority = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f); break;
    case glenum::TEXTURE_MIN_LOD: po->minLod = f; break;
    case glenum::TEXTURE_MAX_LOD: po->maxLod = f; break;
    case glenum::TEXTURE_LOD_BIAS: po->lodBias = f; break;
    case glenum::TEXTURE_BASE_LEVEL:
    case glenum::TEXTURE_MAX_LEVEL: {
        if (pname == 0x813C && IsRectangle(po) && f != 0.0f) {
            eError = glenum::INVALID_VALUE;
            break;
        }
        // The storage goes first, read back under the level range it was made
        // for (its levels are numbered from the old base level); it is
        // rebuilt on next use.
        po->SetHardwareImage(nullptr);
        (pname == 0x813C ? po->baseLevel : po->maxLevel) = f;
        po->NoteChange();
        oTexture.MarkDirty(kTexDirtyLevels, true);
        break;
    }
    case glenum::GENERATE_MIPMAP: po->generateMipmap = static_cast<MUINT32>(EnumFrom(value)); break;
    case glenum::TEXTURE_MAX_ANISOTROPY_EXT: {
        const AdapterCaps& oCaps = WGLICDLink::Instance().PrimaryCaps();
        if (!(oCaps.valid && (oCaps.textureFormatBits & kTextureFormatAnisotropic)))
            eError = glenum::INVALID_ENUM;
        else if (!(f >= 1.0f))
            eError = glenum::INVALID_VALUE;
        else
            po->maxAnisotropy = f > 2.0f ? 2.0f : f;
        break;
    }
    case glenum::DEPTH_TEXTURE_MODE:  // luminance, intensity, alpha
        if (eValue == 0x1909 || eValue == 0x8049 || eValue == 0x1906)
            po->depthTextureMode = eValue;
        else
            eError = glenum::INVALID_ENUM;
        break;
    case glenum::TEXTURE_COMPARE_MODE:  // none, compare R to texture
        if (eValue == 0 || eValue == 0x884E)
            po->compareMode = eValue;
        else
            eError = glenum::INVALID_ENUM;
        break;
    case glenum::TEXTURE_COMPARE_FUNC:
        if (eValue >= glenum::NEVER && eValue <= glenum::ALWAYS)
            po->compareFunc = eValue;
        else
            eError = glenum::INVALID_ENUM;
        break;
    default: eError = glenum::INVALID_ENUM; break;
    }
    if (eError != glenum::NO_ERROR) {
        oErrors.Record(eError);
        return;
    }
    // Filters and wraps leave the other parameters' default flag alone.
    if (pname != 0x2800 && pname != 0x2801 && pname != 0x2802 && pname != 0x2803 && pname != 0x8072)
        po->NoteExtendedChange();
}

void GLApiExec::glTexParameterf(GLenum target, GLenum pname, GLfloat param) {
    TexParameterOf(*this, target, pname, &param, false);
}
void GLApiExec::glTexParameterfv(GLenum target, GLenum pname, const GLfloat* params) {
    TexParameterOf(*this, target, pname, params, true);
}
void GLApiExec::glTexParameteri(GLenum target, GLenum pname, GLint param) {
    TexParameterOf(*this, target, pname, &param, false);
}
void GLApiExec::glTexParameteriv(GLenum target, GLenum pname, const GLint* params) {
    TexParameterOf(*this, target, pname, params, true);
}

// ---- Objects, images and bindings -------------------------------------------------------

// The copy commands refuse an incomplete framebuffer object before anything.
void GLApiExec::glCopyTexImage1D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width,
                                 GLint border) {
    if (!FramebufferReady()) return;
    Texture().CopyTexImage1D(target, level, internalformat, x, y, width, border);
    Mark(kDirtyTexture);
}

void GLApiExec::glCopyTexImage2D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width,
                                 GLsizei height, GLint border) {
    if (!FramebufferReady()) return;
    Texture().CopyTexImage2D(target, level, internalformat, x, y, width, height, border);
    Mark(kDirtyTexture);
}

void GLApiExec::glCopyTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLint x, GLint y, GLsizei width) {
    if (!FramebufferReady()) return;
    Texture().CopyTexSubImage1D(target, level, xoffset, x, y, width);
    Mark(kDirtyTexture);
}

void GLApiExec::glCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y,
                                    GLsizei width, GLsizei height) {
    if (!FramebufferReady()) return;
    Texture().CopyTexSubImage2D(target, level, xoffset, yoffset, x, y, width, height);
    Mark(kDirtyTexture);
}

void GLApiExec::glCopyTexSubImage3D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLint x,
                                    GLint y, GLsizei width, GLsizei height) {
    if (!FramebufferReady()) return;
    Texture().CopyTexSubImage3D(target, level, xoffset, yoffset, zoffset, x, y, width, height);
    Mark(kDirtyTexture);
}

void GLApiExec::glPrioritizeTextures(GLsizei n, const GLuint* textures, const GLfloat* priorities) {
    Texture().PrioritizeTextures(n, textures, priorities);
}

void GLApiExec::glTexImage1D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLint border,
                             GLenum format, GLenum type, const void* pixels) {
    Texture().TexImage1D(target, level, internalFormat, width, border, format, type, pixels);
    Mark(kDirtyTexture);
}

void GLApiExec::glTexImage3D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                             GLsizei depth, GLint border, GLenum format, GLenum type, const void* pixels) {
    Texture().TexImage3D(target, level, internalFormat, width, height, depth, border, format, type, pixels);
    Mark(kDirtyTexture);
}

void GLApiExec::glTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format, GLenum type,
                                const void* pixels) {
    Texture().TexSubImage1D(target, level, xoffset, width, format, type, pixels);
    Mark(kDirtyTexture);
}

void GLApiExec::glTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,
                                GLenum format, GLenum type, const void* pixels) {
    Texture().TexSubImage2D(target, level, xoffset, yoffset, width, height, format, type, pixels);
    Mark(kDirtyTexture);
}

void GLApiExec::glTexSubImage3D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width,
                                GLsizei height, GLsizei depth, GLenum format, GLenum type, const void* pixels) {
    Texture().TexSubImage3D(target, level, xoffset, yoffset, zoffset, width, height, depth, format, type, pixels);
    Mark(kDirtyTexture);
}

void GLApiExec::glGetTexImage(GLenum target, GLint level, GLenum format, GLenum type, void* pixels) {
    Texture().GetTexImage(target, level, format, type, pixels);
}

void GLApiExec::glGetCompressedTexImage(GLenum target, GLint lod, void* img) {
    Texture().GetCompressedTexImage(target, lod, img);
}

void GLApiExec::glGenTextures(GLsizei n, GLuint* textures) {
    Texture().GenTextures(n, textures);
    Mark(kDirtyTexture);
}

GLboolean GLApiExec::glIsTexture(GLuint texture) { return Texture().IsTexture(texture); }

void GLApiExec::glCompressedTexImage3D(GLenum, GLint, GLenum, GLsizei, GLsizei, GLsizei, GLint, GLsizei, const void*) {
    Texture().RejectCompressed();
    Mark(kDirtyTexture);
}

void GLApiExec::glCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height,
                                       GLint border, GLsizei imageSize, const void* data) {
    Texture().CompressedTexImage2D(target, level, internalformat, width, height, border, imageSize, data);
    Mark(kDirtyTexture);
}

void GLApiExec::glCompressedTexImage1D(GLenum, GLint, GLenum, GLsizei, GLint, GLsizei, const void*) {
    Texture().RejectCompressed();
    Mark(kDirtyTexture);
}

void GLApiExec::glCompressedTexSubImage3D(GLenum, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei, GLenum,
                                          GLsizei, const void*) {
    Texture().RejectCompressed();
    Mark(kDirtyTexture);
}

void GLApiExec::glCompressedTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                                          GLsizei height, GLenum format, GLsizei imageSize, const void* data) {
    Texture().CompressedTexSubImage2D(target, level, xoffset, yoffset, width, height, format, imageSize, data);
    Mark(kDirtyTexture);
}

void GLApiExec::glCompressedTexSubImage1D(GLenum, GLint, GLint, GLsizei, GLenum, GLsizei, const void*) {
    Texture().RejectCompressed();
    Mark(kDirtyTexture);
}
