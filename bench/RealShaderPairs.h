// The real shader pairs of the GLSL benchmarks: the real vertex shaders of
// the GLSL tests with fragment shaders that read what they write, and the
// real post-processing fragment shader with a vertex shader for it.
#pragma once

#include "testbed/glsl/RealShaders.h"

namespace bench {

inline constexpr char kLightingPartnerFragmentShader[] = R"(#version 110
uniform sampler2D tex;
varying vec3 eyePosition;
varying vec3 eyeNormal;
void main()
{
    vec3 n = normalize(eyeNormal);
    float d = max(dot(n, normalize(-eyePosition)), 0.0);
    gl_FragColor = texture2D(tex, gl_TexCoord[0].st) * d + gl_TexCoord[1] * 0.1;
}
)";
inline constexpr char kSkinningPartnerFragmentShader[] = R"(#version 110
uniform sampler2D baseMap;
uniform sampler2D normalMap;
varying vec3 tangentLight;
varying vec3 tangentView;
varying vec2 baseUV;
varying float rimFactor;
void main()
{
    vec3 n = normalize(texture2D(normalMap, baseUV).xyz * 2.0 - 1.0);
    vec3 h = normalize(normalize(tangentLight) + normalize(tangentView));
    float d = max(dot(n, normalize(tangentLight)), 0.0);
    float s = pow(max(dot(n, h), 0.0), 16.0);
    gl_FragColor = texture2D(baseMap, baseUV) * gl_Color * d + vec4(s + rimFactor);
}
)";
inline constexpr char kPostProcessPartnerVertexShader[] = R"(#version 110
void main()
{
    gl_TexCoord[0] = gl_MultiTexCoord0;
    gl_Position = ftransform();
}
)";

struct RealShaderPair {
    const char* name;
    const char* vertex;
    const char* fragment;
};
inline constexpr RealShaderPair kRealShaderPairs[] = {
    {"lighting", glsl_api_test::kLightingVertexShader, kLightingPartnerFragmentShader},
    {"skinning", glsl_api_test::kSkinningVertexShader, kSkinningPartnerFragmentShader},
    {"postprocess", kPostProcessPartnerVertexShader, glsl_api_test::kPostProcessFragmentShader},
};

}  // namespace bench
