// The state getters other than the four generic queries: texture
// environment, generation, parameters and levels, evaluator maps, clip
// planes, lights, materials, pixel maps, the polygon stipple and the generic
// vertex attributes. Each answer is a list of source values of one kind per
// value; the output forms convert them as the generic queries do.
#include "Common/ICD/GL/Texture/DxtEncoder.h"
#include <cstring>

#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Context/StateQuery.h"
#include "Common/ICD/GL/Texture/TextureCodes.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"

using statequery::Kind;
using statequery::QueryConvert;

namespace {

// The values of one answer and their kind; count 0 after a refusal.
struct Answer {
    Kind kind = Kind::e;
    MUINT32 count = 0;
    double values[statequery::kMaxElements];

    void Put(Kind eKind, double v) {
        kind = eKind;
        values[count++] = v;
    }
    void PutAll(Kind eKind, const GLfloat* pf, MUINT32 n) {
        for (MUINT32 k = 0; k < n; ++k) Put(eKind, pf[k]);
    }
    template <class T>
    void WriteTo(T* pOut) const {
        for (MUINT32 k = 0; k < count; ++k) pOut[k] = QueryConvert<T>(kind, values[k]);
    }
};

// ---- Texture environment ------------------------------------------------------

Answer TexEnvAnswer(GLApiExec& e, GLenum target, GLenum pname) {
    using namespace texcodes;
    using namespace texenv;
    Answer a;
    const TextureEnvRecord& env = e.Texture().ActiveEnv();
    const MUINT32 uiArgs = env.argumentWord;
    if (target == 0x8500 && pname == 0x8501) {
        a.Put(Kind::f, env.lodBias);
    } else if (target == 0x8861 && pname == 0x8862) {
        if (!e.Texture().ActiveUnitHasCoordSet()) {
            e.m_oErrorRecord.Record(glenum::INVALID_OPERATION);
            return a;
        }
        a.Put(Kind::e, env.coordReplace ? 1 : 0);
    } else if (target == 0x2300) {
        if (pname == 0x2200)
            a.Put(Kind::e, EnumOf(kEnvModes, (env.modeWord >> kModeShift) & kModeMask));
        else if (pname == 0x2201)
            a.PutAll(Kind::c, env.color, 4);
        else if (pname == 0x8571)
            a.Put(Kind::e, EnumOf(kCombine, (env.modeWord >> kCombineRgbShift) & kCombineRgbMask));
        else if (pname == 0x8572)
            a.Put(Kind::e, EnumOf(kCombineAlpha, (env.modeWord >> kCombineAlphaShift) & kCombineAlphaMask));
        else if (pname >= 0x8580 && pname <= 0x8582)
            a.Put(Kind::e, EnumOf(kSources, (uiArgs >> kSourceRgbShift[pname - 0x8580]) & 0x7));
        else if (pname >= 0x8588 && pname <= 0x858A)
            a.Put(Kind::e, EnumOf(kSources, (uiArgs >> kSourceAlphaShift[pname - 0x8588]) & 0x7));
        else if (pname >= 0x8590 && pname <= 0x8592)
            a.Put(Kind::e, EnumOf(kOperandsRgb, (uiArgs >> kOperandRgbShift[pname - 0x8590]) & 0x3));
        else if (pname >= 0x8598 && pname <= 0x859A)
            a.Put(Kind::e, EnumOf(kOperandsAlpha, (uiArgs >> kOperandAlphaShift[pname - 0x8598]) & 0x1));
        else if (pname == 0x8573)
            a.Put(Kind::f, ScaleOf((uiArgs >> kRgbScaleShift) & 0x3));
        else if (pname == 0x0D1C)
            a.Put(Kind::f, ScaleOf((uiArgs >> kAlphaScaleShift) & 0x3));
    }
    if (a.count == 0) e.m_oErrorRecord.Record(glenum::INVALID_ENUM);
    return a;
}

Answer TexGenAnswer(GLApiExec& e, GLenum coord, GLenum pname) {
    Answer a;
    if (!e.Texture().ActiveUnitHasCoordSet()) {
        e.m_oErrorRecord.Record(glenum::INVALID_OPERATION);
        return a;
    }
    if (coord >= glenum::S && coord <= glenum::S + 3) {
        const TextureEnvRecord& env = e.Texture().ActiveEnv();
        const MUINT32 c = coord - glenum::S;
        if (pname == 0x2500)
            a.Put(Kind::e, env.genModes[c]);
        else if (pname == 0x2501)
            a.PutAll(Kind::f, env.objectPlanes[c], 4);
        else if (pname == 0x2502)
            a.PutAll(Kind::f, env.eyePlanes[c], 4);
    }
    if (a.count == 0) e.m_oErrorRecord.Record(glenum::INVALID_ENUM);
    return a;
}

Answer TexParameterAnswer(GLApiExec& e, GLenum target, GLenum pname) {
    using namespace texcodes;
    Answer a;
    const TextureObject* po = e.Texture().ObjectOfTarget(target);
    if (po == nullptr) {
        e.m_oErrorRecord.Record(glenum::INVALID_ENUM);
        return a;
    }
    const MUINT32 w = po->samplerWord;
    switch (pname) {
    case glenum::TEXTURE_MAG_FILTER: a.Put(Kind::e, po->EffectiveMagFilter()); break;
    case glenum::TEXTURE_MIN_FILTER: a.Put(Kind::e, po->EffectiveMinFilter()); break;
    case glenum::TEXTURE_WRAP_S:
        a.Put(Kind::e, EnumOf(kWrapModes, (w >> sampler::kWrapShift[0]) & sampler::kWrapMask));
        break;
    case glenum::TEXTURE_WRAP_T:
        a.Put(Kind::e, EnumOf(kWrapModes, (w >> sampler::kWrapShift[1]) & sampler::kWrapMask));
        break;
    case glenum::TEXTURE_WRAP_R:
        a.Put(Kind::e, EnumOf(kWrapModes, (w >> sampler::kWrapShift[2]) & sampler::kWrapMask));
        break;
    case glenum::TEXTURE_BORDER_COLOR: a.PutAll(Kind::c, po->borderColor, 4); break;
    case glenum::TEXTURE_PRIORITY: a.Put(Kind::f, po->priority); break;
    case glenum::TEXTURE_RESIDENT: a.Put(Kind::e, po->HardwareImage() != nullptr ? 1 : 0); break;
    case glenum::TEXTURE_MIN_LOD: a.Put(Kind::f, po->minLod); break;
    case glenum::TEXTURE_MAX_LOD: a.Put(Kind::f, po->maxLod); break;
    case glenum::TEXTURE_BASE_LEVEL: a.Put(Kind::f, po->baseLevel); break;
    case glenum::TEXTURE_MAX_LEVEL: a.Put(Kind::f, po->maxLevel); break;
    case glenum::TEXTURE_LOD_BIAS: a.Put(Kind::f, po->lodBias); break;
    case glenum::GENERATE_MIPMAP: a.Put(Kind::e, po->generateMipmap); break;
    case glenum::DEPTH_TEXTURE_MODE: a.Put(Kind::e, po->depthTextureMode); break;
    case glenum::TEXTURE_COMPARE_MODE: a.Put(Kind::e, po->compareMode); break;
    case glenum::TEXTURE_COMPARE_FUNC: a.Put(Kind::e, po->compareFunc); break;
    case glenum::TEXTURE_MAX_ANISOTROPY_EXT: {
        const AdapterCaps& oCaps = WGLICDLink::Instance().PrimaryCaps();
        if (oCaps.valid && (oCaps.textureFormatBits & kTextureFormatAnisotropic)) a.Put(Kind::f, po->maxAnisotropy);
        break;
    }
    default: break;
    }
    if (a.count == 0) e.m_oErrorRecord.Record(glenum::INVALID_ENUM);
    return a;
}

bool IsProxyTarget(GLenum eTarget) {
    return eTarget == 0x8063 || eTarget == 0x8064 || eTarget == 0x8070 || eTarget == 0x851B || eTarget == 0x84F7;
}

Answer TexLevelAnswer(GLApiExec& e, GLenum target, GLint level, GLenum pname) {
    Answer a;
    const TextureObject* po = e.Texture().ObjectOfTarget(target);
    if (po == nullptr) {
        e.m_oErrorRecord.Record(glenum::INVALID_ENUM);
        return a;
    }
    if (pname == 0x86A0 && IsProxyTarget(target)) {  // GL_TEXTURE_COMPRESSED_IMAGE_SIZE
        e.m_oErrorRecord.Record(glenum::INVALID_OPERATION);
        return a;
    }
    if (static_cast<MUINT32>(level) > 14) {
        e.m_oErrorRecord.Record(glenum::INVALID_VALUE);
        return a;
    }
    const TextureImage* poImage = po->GetImageRecord(target, level);
    if (poImage == nullptr) {
        e.m_oErrorRecord.Record(glenum::INVALID_ENUM);
        return a;
    }
    if (poImage->proxyRejected) {
        a.Put(Kind::e, 0);
        return a;
    }
    // Sizes and component types come from the level's texel descriptor.
    const TexelFormatDesc& f = *poImage->texelFormat;
    const auto Size = [&](TexelChannel c) { a.Put(Kind::e, f.size[c]); };
    const auto Type = [&](TexelChannel c) {
        const AdapterCaps& oCaps = WGLICDLink::Instance().PrimaryCaps();
        if (oCaps.valid && oCaps.floatTextures) a.Put(Kind::e, f.type[c]);
    };
    switch (pname) {
    case glenum::TEXTURE_WIDTH: a.Put(Kind::e, static_cast<MUINT32>(poImage->width)); break;
    case glenum::TEXTURE_HEIGHT: a.Put(Kind::e, static_cast<MUINT32>(poImage->height)); break;
    case glenum::TEXTURE_DEPTH: a.Put(Kind::e, static_cast<MUINT32>(poImage->depth)); break;
    case glenum::TEXTURE_INTERNAL_FORMAT: a.Put(Kind::e, poImage->internalFormat); break;
    case glenum::TEXTURE_BORDER: a.Put(Kind::e, static_cast<MUINT32>(poImage->border)); break;
    case glenum::TEXTURE_RED_SIZE: Size(kTexelRed); break;
    case glenum::TEXTURE_GREEN_SIZE: Size(kTexelGreen); break;
    case glenum::TEXTURE_BLUE_SIZE: Size(kTexelBlue); break;
    case glenum::TEXTURE_ALPHA_SIZE: Size(kTexelAlpha); break;
    case glenum::TEXTURE_LUMINANCE_SIZE: Size(kTexelLuminance); break;
    case glenum::TEXTURE_INTENSITY_SIZE: Size(kTexelIntensity); break;
    case glenum::TEXTURE_DEPTH_SIZE: Size(kTexelDepth); break;
    case glenum::TEXTURE_STENCIL_SIZE_EXT: Size(kTexelStencil); break;
    case glenum::TEXTURE_COMPRESSED: a.Put(Kind::e, poImage->isCompressed); break;
    case glenum::TEXTURE_COMPRESSED_IMAGE_SIZE:
        if (!poImage->isCompressed) {
            e.m_oErrorRecord.Record(glenum::INVALID_OPERATION);
            return a;
        }
        a.Put(Kind::e,
              static_cast<MUINT32>(DxtEncoder::ImageSize(poImage->width, poImage->height, poImage->internalFormat)));
        break;
    case glenum::TEXTURE_RED_TYPE_ARB: Type(kTexelRed); break;
    case glenum::TEXTURE_GREEN_TYPE_ARB: Type(kTexelGreen); break;
    case glenum::TEXTURE_BLUE_TYPE_ARB: Type(kTexelBlue); break;
    case glenum::TEXTURE_ALPHA_TYPE_ARB: Type(kTexelAlpha); break;
    case glenum::TEXTURE_LUMINANCE_TYPE_ARB: Type(kTexelLuminance); break;
    case glenum::TEXTURE_INTENSITY_TYPE_ARB: Type(kTexelIntensity); break;
    case glenum::TEXTURE_DEPTH_TYPE_ARB: Type(kTexelDepth); break;
    default: break;
    }
    if (a.count == 0) e.m_oErrorRecord.Record(glenum::INVALID_ENUM);
    return a;
}

// ---- Maps, planes, lights, materials ------------------------------------------------

// glGetMap writes up to 8 x 8 points of 4 values: too many for an Answer, so
// it converts as it goes.
template <class T>
void GetMap(GLApiExec& e, GLenum target, GLenum query, T* v) {
    EvaluatorState& oEval = e.Evaluator();
    const bool b1 = target >= kFirstMap1 && target < kFirstMap1 + kEvaluatorMaps;
    const bool b2 = target >= kFirstMap2 && target < kFirstMap2 + kEvaluatorMaps;
    if (!(b1 || b2) || query < 0x0A00 || query > 0x0A02) {
        e.m_oErrorRecord.Record(glenum::INVALID_ENUM);
        return;
    }
    if (b1) {
        const EvaluatorMap1& m = oEval.maps1[target - kFirstMap1];
        if (query == 0x0A01) v[0] = QueryConvert<T>(Kind::i, m.order);
        if (query == 0x0A02) {
            v[0] = QueryConvert<T>(Kind::f, m.u1);
            v[1] = QueryConvert<T>(Kind::f, m.u2);
        }
        if (query == 0x0A00)
            for (MINT32 i = 0; i < m.order; ++i)
                for (MINT32 c = 0; c < m.k; ++c) v[i * m.k + c] = QueryConvert<T>(Kind::f, m.points[i][c]);
        return;
    }
    const EvaluatorMap2& m = oEval.maps2[target - kFirstMap2];
    if (query == 0x0A01) {
        v[0] = QueryConvert<T>(Kind::i, m.uorder);
        v[1] = QueryConvert<T>(Kind::i, m.vorder);
    }
    if (query == 0x0A02) {
        const GLfloat af[4] = {m.u1, m.u2, m.v1, m.v2};
        for (MUINT32 k = 0; k < 4; ++k) v[k] = QueryConvert<T>(Kind::f, af[k]);
    }
    if (query == 0x0A00)
        for (MINT32 i = 0; i < m.uorder; ++i)
            for (MINT32 j = 0; j < m.vorder; ++j)
                for (MINT32 c = 0; c < m.k; ++c)
                    v[(i * m.vorder + j) * m.k + c] = QueryConvert<T>(Kind::f, m.points[i][j][c]);
}

Answer LightAnswer(GLApiExec& e, GLenum light, GLenum pname) {
    Answer a;
    if (light < glenum::LIGHT0 || light >= glenum::LIGHT0 + kLights) {
        e.m_oErrorRecord.Record(glenum::INVALID_ENUM);
        return a;
    }
    const LightRecord& l = e.Lighting().lights[light - glenum::LIGHT0];
    switch (pname) {
    case glenum::AMBIENT: a.PutAll(Kind::c, l.ambient, 4); break;
    case glenum::DIFFUSE: a.PutAll(Kind::c, l.diffuse, 4); break;
    case glenum::SPECULAR: a.PutAll(Kind::c, l.specular, 4); break;
    case glenum::POSITION: a.PutAll(Kind::f, l.position, 4); break;
    case glenum::SPOT_DIRECTION: a.PutAll(Kind::f, l.spotDirection, 3); break;
    case glenum::SPOT_EXPONENT: a.Put(Kind::f, l.spotExponent); break;
    case glenum::SPOT_CUTOFF: a.Put(Kind::f, l.spotCutoff); break;
    case glenum::CONSTANT_ATTENUATION: a.Put(Kind::f, l.constantAttenuation); break;
    case glenum::LINEAR_ATTENUATION: a.Put(Kind::f, l.linearAttenuation); break;
    case glenum::QUADRATIC_ATTENUATION: a.Put(Kind::f, l.quadraticAttenuation); break;
    default: e.m_oErrorRecord.Record(glenum::INVALID_ENUM); break;
    }
    return a;
}

Answer MaterialAnswer(GLApiExec& e, GLenum face, GLenum pname) {
    Answer a;
    if (face != glenum::FRONT && face != glenum::BACK) {
        e.m_oErrorRecord.Record(glenum::INVALID_ENUM);
        return a;
    }
    LightingState& oLighting = e.Lighting();
    if (oLighting.colorMaterialEnabled) oLighting.ApplyColorMaterial();
    const MaterialRecord& m = face == glenum::FRONT ? oLighting.front : oLighting.back;
    switch (pname) {
    case glenum::AMBIENT: a.PutAll(Kind::c, m.ambient, 4); break;
    case glenum::DIFFUSE: a.PutAll(Kind::c, m.diffuse, 4); break;
    case glenum::SPECULAR: a.PutAll(Kind::c, m.specular, 4); break;
    case glenum::EMISSION: a.PutAll(Kind::c, m.emission, 4); break;
    case glenum::SHININESS: a.Put(Kind::f, m.shininess); break;
    case glenum::COLOR_INDEXES: a.PutAll(Kind::f, m.colorIndexes, 3); break;
    default: e.m_oErrorRecord.Record(glenum::INVALID_ENUM); break;
    }
    return a;
}

// ---- Pixel maps ------------------------------------------------------------------

enum class MapForm { Float, UInt, UShort };

template <MapForm Form, class T>
void GetPixelMap(GLApiExec& e, GLenum map, T* values) {
    if (map < kFirstPixelMap || map >= kFirstPixelMap + kPixelMaps) {
        e.m_oErrorRecord.Record(glenum::INVALID_ENUM);
        return;
    }
    const PixelMap& m = e.PixelMode().Map(map);
    const bool bIndexMap = map == 0x0C70 || map == 0x0C71;  // I_TO_I, S_TO_S
    for (MUINT32 k = 0; k < m.size; ++k) {
        const MUINT32 uiWord = m.entries[k];
        GLfloat f;
        std::memcpy(&f, &uiWord, sizeof f);
        if constexpr (Form == MapForm::Float) {
            values[k] = bIndexMap ? static_cast<GLfloat>(uiWord) : f;
        } else if constexpr (Form == MapForm::UInt) {
            values[k] = bIndexMap ? uiWord : static_cast<GLuint>(static_cast<double>(f) * 4294967295.0);
        } else {
            values[k] =
                bIndexMap ? static_cast<GLushort>(uiWord) : static_cast<GLushort>(static_cast<MUINT32>(f * 65535.0f));
        }
    }
}

}  // namespace

void GLApiExec::glGetTexEnvfv(GLenum target, GLenum pname, GLfloat* params) {
    TexEnvAnswer(*this, target, pname).WriteTo(params);
}
void GLApiExec::glGetTexEnviv(GLenum target, GLenum pname, GLint* params) {
    TexEnvAnswer(*this, target, pname).WriteTo(params);
}
void GLApiExec::glGetTexGendv(GLenum coord, GLenum pname, GLdouble* params) {
    TexGenAnswer(*this, coord, pname).WriteTo(params);
}
void GLApiExec::glGetTexGenfv(GLenum coord, GLenum pname, GLfloat* params) {
    TexGenAnswer(*this, coord, pname).WriteTo(params);
}
void GLApiExec::glGetTexGeniv(GLenum coord, GLenum pname, GLint* params) {
    TexGenAnswer(*this, coord, pname).WriteTo(params);
}
void GLApiExec::glGetTexParameterfv(GLenum target, GLenum pname, GLfloat* params) {
    TexParameterAnswer(*this, target, pname).WriteTo(params);
}
void GLApiExec::glGetTexParameteriv(GLenum target, GLenum pname, GLint* params) {
    TexParameterAnswer(*this, target, pname).WriteTo(params);
}
void GLApiExec::glGetTexLevelParameterfv(GLenum target, GLint level, GLenum pname, GLfloat* params) {
    TexLevelAnswer(*this, target, level, pname).WriteTo(params);
}
void GLApiExec::glGetTexLevelParameteriv(GLenum target, GLint level, GLenum pname, GLint* params) {
    TexLevelAnswer(*this, target, level, pname).WriteTo(params);
}
void GLApiExec::glGetMapfv(GLenum target, GLenum query, GLfloat* v) { GetMap(*this, target, query, v); }
void GLApiExec::glGetMapdv(GLenum target, GLenum query, GLdouble* v) { GetMap(*this, target, query, v); }
void GLApiExec::glGetMapiv(GLenum target, GLenum query, GLint* v) { GetMap(*this, target, query, v); }

void GLApiExec::glGetClipPlane(GLenum plane, GLdouble* equation) {
    if (plane < glenum::CLIP_PLANE0 || plane >= glenum::CLIP_PLANE0 + kClipPlanes) {
        m_oErrorRecord.Record(glenum::INVALID_ENUM);
        return;
    }
    for (MUINT32 k = 0; k < 4; ++k) equation[k] = Transform().clipPlanes[plane - glenum::CLIP_PLANE0][k];
}

void GLApiExec::glGetLightfv(GLenum light, GLenum pname, GLfloat* params) {
    LightAnswer(*this, light, pname).WriteTo(params);
}
void GLApiExec::glGetLightiv(GLenum light, GLenum pname, GLint* params) {
    LightAnswer(*this, light, pname).WriteTo(params);
}
void GLApiExec::glGetMaterialfv(GLenum face, GLenum pname, GLfloat* params) {
    MaterialAnswer(*this, face, pname).WriteTo(params);
}
void GLApiExec::glGetMaterialiv(GLenum face, GLenum pname, GLint* params) {
    MaterialAnswer(*this, face, pname).WriteTo(params);
}
void GLApiExec::glGetPixelMapfv(GLenum map, GLfloat* values) { GetPixelMap<MapForm::Float>(*this, map, values); }
void GLApiExec::glGetPixelMapuiv(GLenum map, GLuint* values) { GetPixelMap<MapForm::UInt>(*this, map, values); }
void GLApiExec::glGetPixelMapusv(GLenum map, GLushort* values) { GetPixelMap<MapForm::UShort>(*this, map, values); }

void GLApiExec::glGetPolygonStipple(GLubyte* mask) { std::memcpy(mask, Stipple().pattern, kStippleBytes); }

namespace {

template <class T>
void GetVertexAttrib(GLApiExec& e, GLuint index, GLenum pname, T* params) {
    const CurrentAttribRecord* r = e.m_poAttribSink->CurrentAttributes();
    const GLfloat* pfCurrent = index >= 1 && index <= kGenericAttributes ? r->generic[index - 1] : nullptr;
    double ad[4];
    bool bFloat = false;
    const MUINT32 n = e.VertexArrays().GetVertexAttrib(index, pname, pfCurrent, ad, &bFloat);
    for (MUINT32 k = 0; k < n; ++k) params[k] = QueryConvert<T>(bFloat ? Kind::f : Kind::i, ad[k]);
}

}  // namespace

void GLApiExec::glGetVertexAttribdv(GLuint index, GLenum pname, GLdouble* params) {
    GetVertexAttrib(*this, index, pname, params);
}
void GLApiExec::glGetVertexAttribfv(GLuint index, GLenum pname, GLfloat* params) {
    GetVertexAttrib(*this, index, pname, params);
}
void GLApiExec::glGetVertexAttribiv(GLuint index, GLenum pname, GLint* params) {
    GetVertexAttrib(*this, index, pname, params);
}
