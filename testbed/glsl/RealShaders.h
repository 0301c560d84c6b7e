// Shaders of real size for the end-to-end tests: a fixed-function style
// lighting vertex shader, a skinning vertex shader and a post-processing
// fragment shader, written the way applications write them.
#pragma once

namespace glsl_api_test {

// Per-vertex lighting of up to gl_MaxLights lights with directional, point
// and spot lights, two-sided colours, texture-coordinate generation and fog.
inline const char kLightingVertexShader[] = R"(#version 110
// Lighting of the fixed-function pipeline, done per vertex.
uniform int   lightCount;
uniform bool  twoSided;
uniform bool  separateSpecular;
uniform bool  localViewer;
uniform int   fogMode;        // 0 linear, 1 exp, 2 exp2
uniform int   texGenMode;     // 0 none, 1 object linear, 2 eye linear, 3 sphere map

varying vec3  eyePosition;
varying vec3  eyeNormal;

const float kEpsilon = 0.0001;
const vec4  kBlack = vec4(0.0, 0.0, 0.0, 1.0);

struct LightTerms {
    vec4 ambient;
    vec4 diffuse;
    vec4 specular;
};

LightTerms zeroTerms()
{
    return LightTerms(vec4(0.0), vec4(0.0), vec4(0.0));
}

float attenuation(in int i, in float d)
{
    float k = gl_LightSource[i].constantAttenuation
            + gl_LightSource[i].linearAttenuation * d
            + gl_LightSource[i].quadraticAttenuation * d * d;
    return k > kEpsilon ? 1.0 / k : 1.0;
}

float spotFactor(in int i, in vec3 toLight)
{
    if (gl_LightSource[i].spotCutoff >= 180.0)
        return 1.0;
    float cosAngle = dot(-toLight, normalize(gl_LightSource[i].spotDirection));
    if (cosAngle < gl_LightSource[i].spotCosCutoff)
        return 0.0;
    return pow(max(cosAngle, 0.0), gl_LightSource[i].spotExponent);
}

void addLight(in int i, in vec3 N, in vec3 V, in vec3 P, inout LightTerms front, inout LightTerms back)
{
    vec3 L;
    float att = 1.0;
    if (gl_LightSource[i].position.w == 0.0) {
        L = normalize(gl_LightSource[i].position.xyz);
    } else {
        vec3 d = gl_LightSource[i].position.xyz - P;
        float dist = length(d);
        L = d / dist;
        att = attenuation(i, dist) * spotFactor(i, L);
    }

    vec3 H = localViewer ? normalize(L + V) : gl_LightSource[i].halfVector.xyz;
    float nDotL = dot(N, L);
    float nDotH = dot(N, normalize(H));

    front.ambient += gl_FrontLightProduct[i].ambient * att;
    if (nDotL > 0.0) {
        front.diffuse += gl_FrontLightProduct[i].diffuse * nDotL * att;
        if (nDotH > 0.0)
            front.specular += gl_FrontLightProduct[i].specular * pow(nDotH, gl_FrontMaterial.shininess) * att;
    }

    if (twoSided) {
        back.ambient += gl_BackLightProduct[i].ambient * att;
        if (-nDotL > 0.0) {
            back.diffuse += gl_BackLightProduct[i].diffuse * -nDotL * att;
            if (-nDotH > 0.0)
                back.specular += gl_BackLightProduct[i].specular * pow(-nDotH, gl_BackMaterial.shininess) * att;
        }
    }
}

vec4 combine(in LightTerms t, in vec4 sceneColor)
{
    vec4 color = sceneColor + t.ambient + t.diffuse;
    if (!separateSpecular)
        color += t.specular;
    color = clamp(color, 0.0, 1.0);
    color.a = gl_FrontMaterial.diffuse.a;
    return color;
}

float fogCoordinate(in vec3 P)
{
    return abs(P.z);
}

float fogFactor(in float z)
{
    float f;
    if (fogMode == 0)
        f = (gl_Fog.end - z) * gl_Fog.scale;
    else if (fogMode == 1)
        f = exp(-gl_Fog.density * z);
    else {
        float dz = gl_Fog.density * z;
        f = exp(-dz * dz);
    }
    return clamp(f, 0.0, 1.0);
}

vec4 sphereMap(in vec3 P, in vec3 N)
{
    vec3 u = normalize(P);
    vec3 r = reflect(u, N);
    r.z += 1.0;
    float m = 2.0 * sqrt(dot(r, r));
    return vec4(r.x / m + 0.5, r.y / m + 0.5, 0.0, 1.0);
}

vec4 generateTexCoord(in vec4 objectPos, in vec4 eyePos, in vec3 N)
{
    vec4 tc = gl_MultiTexCoord0;
    if (texGenMode == 1) {
        tc = vec4(dot(gl_ObjectPlaneS[0], objectPos), dot(gl_ObjectPlaneT[0], objectPos),
                  dot(gl_ObjectPlaneR[0], objectPos), dot(gl_ObjectPlaneQ[0], objectPos));
    } else if (texGenMode == 2) {
        tc = vec4(dot(gl_EyePlaneS[0], eyePos), dot(gl_EyePlaneT[0], eyePos),
                  dot(gl_EyePlaneR[0], eyePos), dot(gl_EyePlaneQ[0], eyePos));
    } else if (texGenMode == 3) {
        tc = sphereMap(eyePos.xyz, N);
    }
    return gl_TextureMatrix[0] * tc;
}

void main()
{
    vec4 eyePos = gl_ModelViewMatrix * gl_Vertex;
    vec3 P = eyePos.xyz / eyePos.w;
    vec3 N = normalize(gl_NormalMatrix * gl_Normal) * gl_NormalScale;
    vec3 V = localViewer ? -normalize(P) : vec3(0.0, 0.0, 1.0);

    LightTerms front = zeroTerms();
    LightTerms back = zeroTerms();
    for (int i = 0; i < gl_MaxLights; ++i) {
        if (i >= lightCount)
            break;
        addLight(i, N, V, P, front, back);
    }

    gl_FrontColor = combine(front, gl_FrontLightModelProduct.sceneColor);
    gl_BackColor = twoSided ? combine(back, gl_BackLightModelProduct.sceneColor) : gl_FrontColor;
    gl_FrontSecondaryColor = separateSpecular ? vec4(front.specular.rgb, 1.0) : kBlack;
    gl_BackSecondaryColor = separateSpecular ? vec4(back.specular.rgb, 1.0) : kBlack;

    gl_TexCoord[0] = generateTexCoord(gl_Vertex, eyePos, N);
    gl_TexCoord[1] = gl_TextureMatrix[1] * gl_MultiTexCoord1;
    gl_FogFragCoord = fogCoordinate(P);
    eyePosition = P;
    eyeNormal = N;
    gl_PointSize = gl_Point.size * fogFactor(gl_FogFragCoord);
    gl_ClipVertex = eyePos;
    gl_Position = ftransform();
}
)";

// Linear-blend skinning with four bones per vertex, two morph targets and a
// tangent frame for normal mapping in the fragment shader.
inline const char kSkinningVertexShader[] = R"(#version 110
#define MAX_BONES 48
#define BONES_PER_VERTEX 4
#define MORPH_TARGETS 2

uniform mat4  boneMatrices[MAX_BONES];
uniform float morphWeights[MORPH_TARGETS];
uniform vec3  lightPosition;      // in eye space
uniform vec3  cameraPosition;     // in object space
uniform bool  useDualQuaternions;
uniform vec4  dualQuaternions[MAX_BONES * 2];

attribute vec4 boneIndices;
attribute vec4 boneWeights;
attribute vec3 morphDelta0;
attribute vec3 morphDelta1;
attribute vec3 morphNormal0;
attribute vec3 morphNormal1;
attribute vec4 tangent;           // w: handedness

varying vec3 tangentLight;
varying vec3 tangentView;
varying vec2 baseUV;
varying float rimFactor;

struct Skinned {
    vec4 position;
    vec3 normal;
    vec3 tangent;
};

mat4 boneMatrix(in float index)
{
    return boneMatrices[int(index)];
}

// Rotation of a unit quaternion applied to a vector.
vec3 rotate(in vec4 q, in vec3 v)
{
    return v + 2.0 * cross(q.xyz, cross(q.xyz, v) + q.w * v);
}

Skinned skinLinear(in vec4 position, in vec3 normal, in vec3 tangentDir)
{
    Skinned s;
    s.position = vec4(0.0);
    s.normal = vec3(0.0);
    s.tangent = vec3(0.0);
    float total = 0.0;
    for (int b = 0; b < BONES_PER_VERTEX; b++) {
        float w = boneWeights[b];
        if (w <= 0.0)
            continue;
        mat4 m = boneMatrix(boneIndices[b]);
        mat3 r = mat3(m[0].xyz, m[1].xyz, m[2].xyz);
        s.position += w * (m * position);
        s.normal += w * (r * normal);
        s.tangent += w * (r * tangentDir);
        total += w;
    }
    if (total > 0.0) {
        s.position /= total;
    } else {
        s.position = position;
        s.normal = normal;
        s.tangent = tangentDir;
    }
    return s;
}

Skinned skinDualQuaternion(in vec4 position, in vec3 normal, in vec3 tangentDir)
{
    vec4 real = vec4(0.0);
    vec4 dual = vec4(0.0);
    vec4 pivot = dualQuaternions[int(boneIndices.x) * 2];
    int b = 0;
    do {
        int index = int(boneIndices[b]) * 2;
        vec4 r = dualQuaternions[index];
        vec4 d = dualQuaternions[index + 1];
        float w = boneWeights[b];
        if (dot(r, pivot) < 0.0)
            w = -w;
        real += w * r;
        dual += w * d;
        b++;
    } while (b < BONES_PER_VERTEX);

    float len = length(real);
    real /= len;
    dual /= len;
    vec3 translation = 2.0 * (real.w * dual.xyz - dual.w * real.xyz + cross(real.xyz, dual.xyz));

    Skinned s;
    s.position = vec4(rotate(real, position.xyz) + translation, 1.0);
    s.normal = rotate(real, normal);
    s.tangent = rotate(real, tangentDir);
    return s;
}

vec3 applyMorph(in vec3 base, in vec3 delta0, in vec3 delta1)
{
    return base + morphWeights[0] * delta0 + morphWeights[1] * delta1;
}

mat3 tangentFrame(in vec3 n, in vec3 t, in float handedness)
{
    vec3 N = normalize(n);
    vec3 T = normalize(t - N * dot(N, t));
    vec3 B = cross(N, T) * handedness;
    return mat3(T, B, N);
}

vec3 toTangentSpace(in mat3 frame, in vec3 v)
{
    // The frame's columns are the basis; its transpose maps into it.
    return vec3(dot(frame[0], v), dot(frame[1], v), dot(frame[2], v));
}

void main()
{
    vec4 position = vec4(applyMorph(gl_Vertex.xyz, morphDelta0, morphDelta1), 1.0);
    vec3 normal = applyMorph(gl_Normal, morphNormal0, morphNormal1);

    Skinned s;
    if (useDualQuaternions)
        s = skinDualQuaternion(position, normal, tangent.xyz);
    else
        s = skinLinear(position, normal, tangent.xyz);

    vec4 eyePos = gl_ModelViewMatrix * s.position;
    mat3 frame = tangentFrame(gl_NormalMatrix * s.normal, gl_NormalMatrix * s.tangent, tangent.w);

    vec3 toLight = lightPosition - eyePos.xyz;
    vec3 toEye = -eyePos.xyz;
    tangentLight = toTangentSpace(frame, toLight);
    tangentView = toTangentSpace(frame, toEye);

    vec3 viewDir = normalize(cameraPosition - s.position.xyz);
    rimFactor = 1.0 - max(dot(normalize(s.normal), viewDir), 0.0);
    rimFactor = smoothstep(0.6, 1.0, rimFactor);

    baseUV = gl_MultiTexCoord0.st;
    gl_FrontColor = gl_Color;
    gl_Position = gl_ProjectionMatrix * eyePos;
}
)";

// Post-processing of a rendered frame: bloom from a blurred bright pass,
// depth of field, tone mapping, colour grading, vignette and dithering.
inline const char kPostProcessFragmentShader[] = R"(#version 110
uniform sampler2D     sceneColor;
uniform sampler2D     bloomTexture;
uniform sampler2D     depthTexture;
uniform sampler3D     gradingLut;
uniform sampler2DRect noiseTexture;
uniform vec2  texelSize;
uniform float exposure;
uniform float bloomStrength;
uniform float focusDepth;
uniform float focusRange;
uniform int   toneMapper;          // 0 Reinhard, 1 filmic, 2 exposure only
uniform float vignetteStrength;
uniform float aberration;
uniform float time;

const int   kBlurTaps = 9;
const float kLutSize = 32.0;
const vec3  kLuminance = vec3(0.2126, 0.7152, 0.0722);

float luminance(in vec3 c)
{
    return dot(c, kLuminance);
}

float gaussianWeight(in int offset)
{
    float x = float(offset);
    return exp(-x * x / 8.0) * 0.1994711;
}

vec3 blur(in sampler2D s, in vec2 uv, in vec2 direction)
{
    vec3 sum = vec3(0.0);
    float total = 0.0;
    for (int i = -kBlurTaps / 2; i <= kBlurTaps / 2; ++i) {
        float w = gaussianWeight(i);
        sum += texture2D(s, uv + direction * float(i) * texelSize).rgb * w;
        total += w;
    }
    return sum / total;
}

float linearDepth(in vec2 uv)
{
    float d = texture2D(depthTexture, uv).r;
    float zNear = 0.1;
    float zFar = 1000.0;
    return 2.0 * zNear * zFar / (zFar + zNear - (2.0 * d - 1.0) * (zFar - zNear));
}

vec3 depthOfField(in vec2 uv, in vec3 sharp)
{
    float blurAmount = clamp(abs(linearDepth(uv) - focusDepth) / focusRange, 0.0, 1.0);
    if (blurAmount < 0.01)
        return sharp;
    vec3 soft = 0.5 * (blur(sceneColor, uv, vec2(1.0, 0.0)) + blur(sceneColor, uv, vec2(0.0, 1.0)));
    return mix(sharp, soft, blurAmount);
}

vec3 reinhard(in vec3 c)
{
    float l = luminance(c);
    return c / (1.0 + l);
}

vec3 filmic(in vec3 c)
{
    vec3 x = max(vec3(0.0), c - 0.004);
    return (x * (6.2 * x + 0.5)) / (x * (6.2 * x + 1.7) + 0.06);
}

vec3 toneMap(in vec3 hdr)
{
    vec3 c = hdr * exposure;
    if (toneMapper == 0)
        return pow(reinhard(c), vec3(1.0 / 2.2));
    else if (toneMapper == 1)
        return filmic(c);   // includes the display curve
    return pow(clamp(c, 0.0, 1.0), vec3(1.0 / 2.2));
}

vec3 grade(in vec3 c)
{
    vec3 scale = vec3((kLutSize - 1.0) / kLutSize);
    vec3 offset = vec3(0.5 / kLutSize);
    return texture3D(gradingLut, c * scale + offset).rgb;
}

float vignette(in vec2 uv)
{
    vec2 d = uv - vec2(0.5);
    return 1.0 - vignetteStrength * dot(d, d) * 2.0;
}

vec3 chromaticAberration(in vec2 uv)
{
    vec2 dir = (uv - 0.5) * aberration;
    float r = texture2D(sceneColor, uv + dir).r;
    float g = texture2D(sceneColor, uv).g;
    float b = texture2D(sceneColor, uv - dir).b;
    return vec3(r, g, b);
}

vec3 dither(in vec3 c)
{
    vec2 p = mod(gl_FragCoord.xy + vec2(time * 61.0, time * 37.0), 64.0);
    float n = texture2DRect(noiseTexture, p).r - 0.5;
    return c + vec3(n / 255.0);
}

bool outsideFrame(in vec2 uv)
{
    bvec2 low = lessThan(uv, vec2(0.0));
    bvec2 high = greaterThan(uv, vec2(1.0));
    return any(low) || any(high);
}

void main()
{
    vec2 uv = gl_TexCoord[0].st;
    if (outsideFrame(uv))
        discard;

    vec3 color = aberration > 0.0 ? chromaticAberration(uv) : texture2D(sceneColor, uv).rgb;
    color = depthOfField(uv, color);

    vec3 bloom = texture2D(bloomTexture, uv, 1.0).rgb;
    float edge = length(vec2(dFdx(luminance(color)), dFdy(luminance(color))));
    color += bloom * bloomStrength * (1.0 - clamp(edge, 0.0, 0.5));

    color = toneMap(color);
    color = grade(clamp(color, 0.0, 1.0));
    color *= vignette(uv);
    color = dither(color);

    gl_FragColor = vec4(color, luminance(color));
}
)";

}  // namespace glsl_api_test
