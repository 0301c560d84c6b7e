// The scenes of the fixed-function vertex road: each sets up a GL state of
// lighting, texture-coordinate generation or texture matrices and draws the
// same two triangles (one facing the viewer, one facing away) through any
// GL whose entry points a policy class names. Written once for Mesa and for
// the driver's GL, without either's headers.
#pragma once

#include <cstdint>

namespace mesavertex {

using Enum = unsigned int;

// The GL enumerants the scenes use.
enum : Enum {
    kLight0 = 0x4000,
    kLighting = 0x0B50,
    kAmbient = 0x1200,
    kDiffuse = 0x1201,
    kSpecular = 0x1202,
    kPosition = 0x1203,
    kSpotDirection = 0x1204,
    kSpotExponent = 0x1205,
    kSpotCutoff = 0x1206,
    kConstantAttenuation = 0x1207,
    kLinearAttenuation = 0x1208,
    kQuadraticAttenuation = 0x1209,
    kEmission = 0x1600,
    kShininess = 0x1601,
    kFront = 0x0404,
    kBack = 0x0405,
    kFrontAndBack = 0x0408,
    kLightModelLocalViewer = 0x0B51,
    kLightModelTwoSide = 0x0B52,
    kLightModelAmbient = 0x0B53,
    kColorMaterial = 0x0B57,
    kAmbientAndDiffuse = 0x1602,
    kModelView = 0x1700,
    kProjection = 0x1701,
    kTextureMatrix = 0x1702,
    kTriangles = 0x0004,
    kS = 0x2000,
    kT = 0x2001,
    kR = 0x2002,
    kQ = 0x2003,
    kTextureGenMode = 0x2500,
    kObjectPlane = 0x2501,
    kEyePlane = 0x2502,
    kEyeLinear = 0x2400,
    kObjectLinear = 0x2401,
    kSphereMap = 0x2402,
    kNormalMap = 0x8511,
    kReflectionMap = 0x8512,
    kTextureGenS = 0x0C60,
    kTextureGenT = 0x0C61,
    kTextureGenR = 0x0C62,
    kTextureGenQ = 0x0C63,
    kTexture2D = 0x0DE1,
    kRgba = 0x1908,
    kUnsignedByte = 0x1401,
    kPoints = 0x0000,
    kFog = 0x0B60,
    kFogDensity = 0x0B62,
    kFogStart = 0x0B63,
    kFogEnd = 0x0B64,
    kFogMode = 0x0B65,
    kFogColour = 0x0B66,
    kFramebuffer = 0x8D40,
    kRenderbuffer = 0x8D41,
    kRgba8 = 0x8058,
    kColourAttachment0 = 0x8CE0,
    kExp = 0x0800,
    kExp2 = 0x0801,
    kLinear = 0x2601,
    kFogCoordinateSource = 0x8450,
    kFogCoordinate = 0x8451,
};

// One vertex as the scenes draw it.
struct Vertex {
    float position[3];
    float normal[3];
    float colour[4];
    float texture[4];
};
// One vertex as a GL's feedback or the driver's program gives it: window
// x, y, z and the clip w, the primary colour and texture set 0, and the
// fog factor that blends the colour towards the fog colour (1 unfogged).
struct Result {
    float window[4];
    float colour[4];
    float texture[4];
    float fog = 1.0f;
};

// A triangle facing the viewer (counter-clockwise on the screen) and one
// facing away, inside the view volume of the scenes' frustum.
inline constexpr Vertex kVertices[6] = {
    {{-0.6f, -0.4f, -0.2f}, {0.1f, 0.2f, 0.97f}, {0.9f, 0.2f, 0.1f, 1.0f}, {0.1f, 0.2f, 0.3f, 1.0f}},
    {{0.5f, -0.3f, 0.1f}, {0.6f, -0.1f, 0.79f}, {0.2f, 0.8f, 0.3f, 0.9f}, {0.7f, 0.1f, 0.5f, 1.0f}},
    {{0.1f, 0.6f, 0.3f}, {-0.3f, 0.5f, 0.81f}, {0.1f, 0.3f, 0.9f, 0.8f}, {0.4f, 0.9f, 0.2f, 1.0f}},
    {{-0.5f, 0.1f, 0.4f}, {-0.7f, 0.1f, 0.7f}, {0.6f, 0.6f, 0.2f, 1.0f}, {0.3f, 0.3f, 0.6f, 1.0f}},
    {{0.2f, 0.5f, -0.3f}, {0.2f, 0.7f, 0.68f}, {0.3f, 0.5f, 0.7f, 0.7f}, {0.8f, 0.6f, 0.1f, 1.0f}},
    {{0.4f, -0.5f, 0.2f}, {0.5f, -0.6f, 0.62f}, {0.7f, 0.2f, 0.6f, 1.0f}, {0.2f, 0.8f, 0.9f, 1.0f}},
};
inline constexpr int kWidth = 64, kHeight = 48;

// The scenes.
enum class Scene {
    Directional,
    Point,
    Spot,
    LocalViewer,
    TwoSided,
    TwoSidedFramebuffer,
    ColourMaterial,
    SphereMap,
    ObjectLinear,
    EyeLinear,
    NormalMap,
    ReflectionMap,
    TextureMatrix,
    FogLinear,
    FogExp,
    FogExp2,
    FogCoordinate,
};
inline constexpr Scene kScenes[] = {Scene::Directional,    Scene::Point,        Scene::Spot,
                                    Scene::LocalViewer,    Scene::TwoSided,     Scene::TwoSidedFramebuffer,
                                    Scene::ColourMaterial, Scene::SphereMap,    Scene::ObjectLinear,
                                    Scene::EyeLinear,      Scene::NormalMap,    Scene::ReflectionMap,
                                    Scene::TextureMatrix,  Scene::FogLinear,    Scene::FogExp,
                                    Scene::FogExp2,        Scene::FogCoordinate};
inline const char* Name(Scene s) {
    static const char* const kNames[] = {
        "Directional",    "Point",     "Spot",         "LocalViewer", "TwoSided",     "TwoSidedFramebuffer",
        "ColourMaterial", "SphereMap", "ObjectLinear", "EyeLinear",   "NormalMap",    "ReflectionMap",
        "TextureMatrix",  "FogLinear", "FogExp",       "FogExp2",     "FogCoordinate"};
    return kNames[static_cast<int>(s)];
}
inline bool Lit(Scene s) { return static_cast<int>(s) <= static_cast<int>(Scene::ColourMaterial); }
inline bool Fogged(Scene s) { return static_cast<int>(s) >= static_cast<int>(Scene::FogLinear); }
// The fog coordinates the fog-coordinate scene gives its vertices.
inline constexpr float kFogCoordinates[6] = {0.5f, 1.25f, 2.0f, 2.75f, 3.25f, 3.5f};
// The fog colour of the fog scenes.
inline constexpr float kFogRgba[4] = {0.25f, 0.5f, 0.125f, 1.0f};

// The scene's state and its two triangles through the GL of G, which names
// the entry points the scenes call as static members. With points set the
// six vertices are drawn as points without the texture, so that each
// fogged vertex colour lands in a pixel of its own.
template <class G>
void Draw(Scene s, bool points = false) {
    // Two-sided lighting into a framebuffer object of the window's size:
    // its rows run the other way from the window's.
    if (s == Scene::TwoSidedFramebuffer) {
        unsigned framebuffer = 0, renderbuffer = 0;
        G::GenFramebuffers(1, &framebuffer);
        G::GenRenderbuffers(1, &renderbuffer);
        G::BindFramebuffer(kFramebuffer, framebuffer);
        G::BindRenderbuffer(kRenderbuffer, renderbuffer);
        G::RenderbufferStorage(kRenderbuffer, kRgba8, kWidth, kHeight);
        G::FramebufferRenderbuffer(kFramebuffer, kColourAttachment0, kRenderbuffer, renderbuffer);
    }
    G::MatrixMode(kProjection);
    G::LoadIdentity();
    // Fog from the eye depth is computed per vertex under a parallel
    // projection; the fog-coordinate scene keeps the perspective.
    if (Fogged(s) && s != Scene::FogCoordinate)
        G::Ortho(-1.5, 1.5, -1.2, 1.2, 1.0, 10.0);
    else
        G::Frustum(-0.5, 0.5, -0.4, 0.4, 1.0, 10.0);
    G::MatrixMode(kModelView);
    G::LoadIdentity();
    // The eye-linear planes are taken under the identity.
    if (s == Scene::EyeLinear) {
        const float planeS[4] = {0.5f, 0.25f, 0.0f, 0.125f}, planeT[4] = {0.0f, 0.5f, -0.25f, 0.5f};
        G::TexGenfv(kS, kEyePlane, planeS);
        G::TexGenfv(kT, kEyePlane, planeT);
    }
    G::Translatef(0.1f, -0.05f, -3.0f);
    // A texture on unit 0, so that the vertex program writes texture set 0.
    const unsigned char texel[4] = {200, 150, 100, 255};
    G::BindTexture(kTexture2D, 1);
    G::TexImage2D(kTexture2D, 0, kRgba, 1, 1, 0, kRgba, kUnsignedByte, texel);
    if (!points) G::Enable(kTexture2D);
    G::Rotatef(25.0f, 0.3f, 1.0f, 0.2f);
    if (Lit(s)) {
        G::Enable(kLighting);
        G::Enable(kLight0);
        const float diffuse[4] = {0.6f, 0.5f, 0.4f, 1.0f}, specular[4] = {0.3f, 0.35f, 0.4f, 1.0f};
        const float ambient[4] = {0.05f, 0.04f, 0.03f, 1.0f}, model[4] = {0.06f, 0.05f, 0.07f, 1.0f};
        G::Lightfv(kLight0, kDiffuse, diffuse);
        G::Lightfv(kLight0, kSpecular, specular);
        G::Lightfv(kLight0, kAmbient, ambient);
        G::LightModelfv(kLightModelAmbient, model);
        const float front[4] = {0.7f, 0.6f, 0.5f, 1.0f}, frontSpecular[4] = {0.5f, 0.5f, 0.4f, 1.0f};
        const float emission[4] = {0.02f, 0.01f, 0.03f, 1.0f}, frontAmbient[4] = {0.2f, 0.25f, 0.3f, 1.0f};
        G::Materialfv(kFront, kDiffuse, front);
        G::Materialfv(kFront, kSpecular, frontSpecular);
        G::Materialfv(kFront, kEmission, emission);
        G::Materialfv(kFront, kAmbient, frontAmbient);
        G::Materialf(kFront, kShininess, 12.0f);
        const float back[4] = {0.2f, 0.5f, 0.6f, 1.0f}, backSpecular[4] = {0.1f, 0.2f, 0.3f, 1.0f};
        G::Materialfv(kBack, kDiffuse, back);
        G::Materialfv(kBack, kSpecular, backSpecular);
        G::Materialf(kBack, kShininess, 5.0f);
        switch (s) {
        case Scene::Directional: {
            const float p[4] = {0.3f, 0.5f, 1.0f, 0.0f};
            G::Lightfv(kLight0, kPosition, p);
            break;
        }
        case Scene::Point:
        case Scene::LocalViewer:
        case Scene::TwoSided:
        case Scene::TwoSidedFramebuffer:
        case Scene::ColourMaterial: {
            const float p[4] = {0.8f, 1.2f, 1.5f, 1.0f};
            G::Lightfv(kLight0, kPosition, p);
            G::Lightf(kLight0, kConstantAttenuation, 0.8f);
            G::Lightf(kLight0, kLinearAttenuation, 0.15f);
            G::Lightf(kLight0, kQuadraticAttenuation, 0.05f);
            if (s == Scene::LocalViewer) G::LightModeli(kLightModelLocalViewer, 1);
            if (s == Scene::TwoSided || s == Scene::TwoSidedFramebuffer) G::LightModeli(kLightModelTwoSide, 1);
            if (s == Scene::ColourMaterial) {
                G::ColorMaterial(kFront, kAmbientAndDiffuse);
                G::Enable(kColorMaterial);
            }
            break;
        }
        case Scene::Spot: {
            const float p[4] = {0.2f, 0.3f, 2.0f, 1.0f}, d[3] = {-0.1f, -0.1f, -1.0f};
            G::Lightfv(kLight0, kPosition, p);
            G::Lightfv(kLight0, kSpotDirection, d);
            G::Lightf(kLight0, kSpotCutoff, 40.0f);
            G::Lightf(kLight0, kSpotExponent, 6.0f);
            break;
        }
        default: break;
        }
    } else if (Fogged(s)) {
        G::Enable(kFog);
        G::Fogfv(kFogColour, kFogRgba);
        const Enum mode = s == Scene::FogExp ? kExp : s == Scene::FogExp2 ? kExp2 : kLinear;
        G::Fogi(kFogMode, static_cast<int>(mode));
        G::Fogf(kFogDensity, 0.3f);
        G::Fogf(kFogStart, s == Scene::FogCoordinate ? 0.25f : 2.0f);
        G::Fogf(kFogEnd, 4.0f);
        if (s == Scene::FogCoordinate) G::Fogi(kFogCoordinateSource, static_cast<int>(kFogCoordinate));
    } else {
        const auto gen = [](Enum mode, bool r) {
            G::TexGeni(kS, kTextureGenMode, mode);
            G::TexGeni(kT, kTextureGenMode, mode);
            G::Enable(kTextureGenS);
            G::Enable(kTextureGenT);
            if (r) {
                G::TexGeni(kR, kTextureGenMode, mode);
                G::Enable(kTextureGenR);
            }
        };
        switch (s) {
        case Scene::SphereMap: gen(kSphereMap, false); break;
        case Scene::ObjectLinear: {
            const float planeS[4] = {1.0f, 0.5f, 0.0f, 0.25f}, planeT[4] = {0.0f, -0.5f, 1.0f, 0.5f};
            G::TexGenfv(kS, kObjectPlane, planeS);
            G::TexGenfv(kT, kObjectPlane, planeT);
            gen(kObjectLinear, false);
            break;
        }
        case Scene::EyeLinear: gen(kEyeLinear, false); break;
        case Scene::NormalMap: gen(kNormalMap, true); break;
        case Scene::ReflectionMap: gen(kReflectionMap, true); break;
        case Scene::TextureMatrix: {
            G::MatrixMode(kTextureMatrix);
            G::LoadIdentity();
            G::Translatef(0.25f, -0.5f, 0.125f);
            G::Rotatef(30.0f, 0.0f, 0.0f, 1.0f);
            G::Scalef(2.0f, 0.5f, 1.5f);
            G::MatrixMode(kModelView);
            break;
        }
        default: break;
        }
    }
    G::Begin(points ? kPoints : kTriangles);
    for (int n = 0; n < 6; ++n) {
        const Vertex& v = kVertices[n];
        G::Normal3fv(v.normal);
        G::Color4fv(v.colour);
        G::TexCoord4fv(v.texture);
        if (s == Scene::FogCoordinate) G::FogCoordf(kFogCoordinates[n]);
        G::Vertex3fv(v.position);
    }
    G::End();
}

}  // namespace mesavertex
