/*
 * Lights the vertices of a software batch in place, replacing the submitted colours by clamped
 * colours for both faces with the fog factor in the secondary alpha. The stage set selects a
 * stage, moves it to a vertex with Seek and lets Run or RunRange work forward from there, so the
 * streams must be bound and the eye-space data filled beforehand. Accumulate is the scalar form of
 * the light equation and LightPack its four-lane form; one range can use both, so a change to
 * either has to be made in the other.
 */
#include "Common/ICD/GL/swtnl/SwLighting.h"

#include <emmintrin.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "Common/ICD/GL/State/SmallStates.h"

namespace {

// Zero in the pipeline's sense: the exponent field is 0 (±0 and denormals).
bool IsZero(GLfloat f) { return (std::bit_cast<MUINT32>(f) & 0x7F800000u) == 0; }

// A vector of length 0 comes back as it is: 1 / 0 is infinity, and 0 times infinity would carry
// NaN into the colours. (3, 0, 4) has length 5 and gives (0.6, 0, 0.8).
[[gnu::always_inline]] inline GLVec3 Normalized(const GLVec3& v) {
    const GLfloat fLength = std::sqrt(v.Dot(v));
    return IsZero(fLength) ? v : v * (1.0f / fLength);
}

// A NaN fails both compares and -0 is not below 0, so both pass through unchanged; the SSE clamp
// of the unlit range has to agree with this.
void Clamp(GLfloat* pf) {
    for (int c = 0; c < 4; ++c) {
        if (pf[c] < 0.0f)
            pf[c] = 0.0f;
        else if (pf[c] > 1.0f)
            pf[c] = 1.0f;
    }
}

void Copy4(GLfloat* pfTo, const GLfloat* pfFrom) { std::memcpy(pfTo, pfFrom, 16); }

void Set4(GLfloat* pf, GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    pf[0] = r;
    pf[1] = g;
    pf[2] = b;
    pf[3] = a;
}

// rgb = emission + model ambient × ambient; alpha untouched.
void BaseColor(const LightingState& l, const MaterialRecord& m, GLfloat* pf) {
    // Writes over whatever the primary colour held, so colour material has to read the vertex
    // colour before this runs. The lights then add onto this sum.
    for (int c = 0; c < 3; ++c) pf[c] = m.emission[c] + l.modelAmbient[c] * m.ambient[c];
}

[[gnu::always_inline]] inline GLfloat Power(GLfloat x, GLfloat e) {
    // The exponents GL accepts (0 to 128) are integers in most programs: x^n
    // by squarings in double keeps every product within a few units in the
    // 53rd bit, so the float it rounds to is the one pow(double) gives.
    if (e >= 0.0f && e <= 128.0f) {
        const MUINT32 n = static_cast<MUINT32>(e);
        if (static_cast<GLfloat>(n) == e) {
            double b = x, r = 1.0;
            // Walks the bits of n from the lowest: for n = 5 (binary 101) r takes x, skips x^2 and
            // takes x^4, which makes x^5. With n = 0 the result is 1 even for x = 0, as with pow.
            for (MUINT32 u = n; u != 0; u >>= 1) {
                if (u & 1) r *= b;
                b *= b;
            }
            return static_cast<GLfloat>(r);
        }
    }
    return std::pow(x, e);
}

using SpotCone = SwLightingStage::SpotCone;

}  // namespace

GLfloat SwLightingPower(GLfloat x, GLfloat e) { return Power(x, e); }

namespace {

// The cone of light l in c, computed again only when its cutoff or its
// direction changed.
const SpotCone& ConeOf(const LightRecord& l, SpotCone& c) {
    // The key is compared as bits, so a NaN cutoff still matches itself and is not worked out
    // again at each vertex.
    MUINT32 auiDirection[3];
    std::memcpy(auiDirection, l.spotDirection, sizeof auiDirection);
    const MUINT32 uiCutoff = std::bit_cast<MUINT32>(l.spotCutoff);
    if (c.valid && c.cutoffBits == uiCutoff && c.directionBits[0] == auiDirection[0] &&
        c.directionBits[1] == auiDirection[1] && c.directionBits[2] == auiDirection[2])
        return c;
    c.cutoffBits = uiCutoff;
    std::memcpy(c.directionBits, auiDirection, sizeof auiDirection);
    c.valid = 1;
    // A cutoff of 60 degrees gives 0.5. The axis is stored against the spot direction, pointing
    // back at the light, so its dot product with the vector to the light is directly the cosine of
    // the angle off the axis.
    c.cutoffCos = static_cast<GLfloat>(std::cos(static_cast<double>(l.spotCutoff) * 0.017453292519943295));
    Normalized(-GLVec3::Load(l.spotDirection)).Store(c.axis);
    return c;
}

// The spot factor of light l for the normalised direction oL to it: false
// when oL falls outside the cone, where the light gives nothing.
bool ConeFactor(const LightRecord& l, SpotCone& oCone, const GLVec3& oL, GLfloat* pfFactor) {
    const SpotCone& c = ConeOf(l, oCone);
    GLfloat fCos = oL.Dot(GLVec3::Load(c.axis));
    if (!(fCos > 0.0f)) fCos = fCos < 0.0f ? 0.0f : fCos;
    // A wider angle has a smaller cosine. With a cutoff of 60 degrees a cosine of 0.4 is outside
    // and 0.5, on the rim, still inside; 0.8 with exponent 2 gives the factor 0.64. A NaN makes
    // the compare false and counts as inside.
    if (c.cutoffCos > fCos) return false;
    *pfFactor = Power(fCos, l.spotExponent);
    return true;
}

// One light: the ambient term, and with the light facing the vertex the
// diffuse and specular terms; nothing at all outside a spot cone.
template <bool Separate>
void Accumulate(const LightingState& oLighting, const LightRecord& l, SpotCone& oCone, const MaterialRecord& m,
                const GLVec4& oEye, const GLVec3& n, GLfloat* pfPrimary, GLfloat* pfSecondary) {
    // The cone cuts off the ambient term too, hence the returns before anything is added.
    // pfSecondary is touched only when Separate is set, so the other form may be given null.
    GLVec3 oL;
    GLfloat fAtt = 1.0f;
    if (l.directional) {
        oL = Normalized(GLVec3::Load(l.derivedPosition));
        // A directional light keeps its cone (GL 2.0 section 2.14.1): the
        // direction to the light is the same at every vertex.
        if (l.spotCutoff != 180.0f && !ConeFactor(l, oCone, oL, &fAtt)) return;
    } else {
        oL = SwLightingStage::VectorToLight(oEye, GLVec4::Load(l.position));
        // The distance both attenuates and normalises.
        const GLfloat d2 = oL.Dot(oL);
        const GLfloat d = std::sqrt(d2);
        if (!IsZero(d)) oL = oL * (1.0f / d);
        // A vertex outside the cone takes nothing: its test comes first.
        GLfloat fSpot = 1.0f;
        if (l.spotCutoff != 180.0f && !ConeFactor(l, oCone, oL, &fSpot)) return;
        // At distance 2 with factors 1, 0 and 0.25 the divisor is 1 + 0 + 0.25 × 4 = 2, so the
        // light arrives at half strength. The spot factor is multiplied in afterwards, in the
        // order LightPack uses, to keep the roundings alike.
        fAtt = 1.0f / (l.constantAttenuation + l.linearAttenuation * d + l.quadraticAttenuation * d2);
        if (l.spotCutoff != 180.0f) fAtt *= fSpot;
    }
    const GLfloat fNdotL = n.Dot(oL);
    // The specular term hangs on this test as well: a vertex facing away from the light gets no
    // highlight, even where the half vector would give one.
    if (fNdotL > 0.0f && !IsZero(fNdotL)) {
        // Without a local viewer the view direction is (0, 0, 1) at every vertex. oH lies halfway
        // between light and viewer, and the highlight peaks where the normal lines up with it.
        const GLVec3 oE = oLighting.localViewer ? Normalized(-GLVec3::Narrow(oEye)) : GLVec3{0.0f, 0.0f, 1.0f};
        const GLVec3 oH = Normalized(oL + oE);
        GLfloat fNdotH = n.Dot(oH);
        // Clamped before the power, as an even exponent would turn a negative cosine into a
        // highlight: -0.5 squared is 0.25.
        if (fNdotH < 0.0f) fNdotH = 0.0f;
        const GLfloat fSpec = Power(fNdotH, m.shininess);
        for (int c = 0; c < 3; ++c) {
            const GLfloat fAmbient = l.ambient[c] * m.ambient[c];
            const GLfloat fDiffuse = fNdotL * (l.diffuse[c] * m.diffuse[c]);
            const GLfloat fSpecular = fSpec * (l.specular[c] * m.specular[c]);
            // Separate specular is summed in the secondary colour, which GL adds after texturing,
            // so the texture does not dim the highlight.
            if constexpr (Separate) {
                pfPrimary[c] += fAtt * (fAmbient + fDiffuse);
                pfSecondary[c] += fAtt * fSpecular;
            } else {
                pfPrimary[c] += fAtt * (fAmbient + fDiffuse + fSpecular);
            }
        }
    } else {
        for (int c = 0; c < 3; ++c) pfPrimary[c] += fAtt * (l.ambient[c] * m.ambient[c]);
    }
}

// Every enabled light into one side's colours.
template <bool Separate>
void AccumulateAll(const LightingState& l, SpotCone* pCones, const MaterialRecord& m, const GLVec4& oEye,
                   const GLVec3& n, GLfloat* pfPrimary, GLfloat* pfSecondary) {
    // Float sums depend on their order. Prepare packs the enabled lights in the same index order,
    // so both forms add them alike.
    for (MUINT32 k = 0; k < kLights; ++k)
        if (l.lights[k].enabled) Accumulate<Separate>(l, l.lights[k], pCones[k], m, oEye, n, pfPrimary, pfSecondary);
}

// ---- Four vertices at a time ----
//
// Each lane takes the roundings of Accumulate in the same order (SSE adds,
// multiplies, divides and square roots round as the scalar ones do), and a
// lane that the scalar code would leave early keeps its colour unchanged.

struct Lanes {
    __m128 x, y, z;
    // Writes three floats and leaves pf[3] alone, since the alpha is set by the finishing steps.
    void StoreLane(int v, GLfloat* pf) const {
        alignas(16) GLfloat a[3][4];
        _mm_store_ps(a[0], x);
        _mm_store_ps(a[1], y);
        _mm_store_ps(a[2], z);
        pf[0] = a[0][v];
        pf[1] = a[1][v];
        pf[2] = a[2][v];
    }
};

// Four consecutive elements of a stream, component by component.
struct Pack {
    __m128 x, y, z, w;
};

// Turns four elements into one register per component, so lane v belongs to vertex v. Floats are
// read one at a time at the stream's stride, so elements need no 16-byte alignment, and a
// component that is not read stays 0.
Pack LoadPack(const GLfloat* pf, MUINT32 uiStride, int iComponents) {
    alignas(16) GLfloat a[4][4] = {};
    for (int v = 0; v < 4; ++v) {
        const GLfloat* pfAt = reinterpret_cast<const GLfloat*>(reinterpret_cast<const MUINT8*>(pf) + v * uiStride);
        for (int c = 0; c < iComponents; ++c) a[c][v] = pfAt[c];
    }
    return {_mm_load_ps(a[0]), _mm_load_ps(a[1]), _mm_load_ps(a[2]), _mm_load_ps(a[3])};
}

inline __m128 Splat(GLfloat f) { return _mm_set1_ps(f); }
// Picks bit by bit, so a mask lane has to be all ones or all zeros, as the SSE compares give it.
// Both inputs are already computed; a branch of the scalar code becomes a choice per lane.
inline __m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }
inline Lanes Select(__m128 mask, const Lanes& a, const Lanes& b) {
    return {Select(mask, a.x, b.x), Select(mask, a.y, b.y), Select(mask, a.z, b.z)};
}
// All ones where the exponent field is not 0 (IsZero false).
inline __m128 NotZero(__m128 v) {
    // The compare marks lanes whose exponent bits are 0 and the xor turns the answer round.
    // Denormals thus count as zero, NaN and infinity do not.
    const __m128i e = _mm_and_si128(_mm_castps_si128(v), _mm_set1_epi32(0x7F800000));
    return _mm_castsi128_ps(_mm_xor_si128(_mm_cmpeq_epi32(e, _mm_setzero_si128()), _mm_set1_epi32(-1)));
}
inline __m128 Dot(const Lanes& a, const Lanes& b) {
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.x, b.x), _mm_mul_ps(a.y, b.y)), _mm_mul_ps(a.z, b.z));
}
inline Lanes Scaled(const Lanes& a, __m128 s) { return {_mm_mul_ps(a.x, s), _mm_mul_ps(a.y, s), _mm_mul_ps(a.z, s)}; }
inline Lanes Normalized(const Lanes& v) {
    const __m128 fLength = _mm_sqrt_ps(Dot(v, v));
    // The division runs in all four lanes; what a lane of length 0 gets from it is thrown away by
    // the select.
    return Select(NotZero(fLength), Scaled(v, _mm_div_ps(Splat(1.0f), fLength)), v);
}

// Power in each lane.
__m128 Power(__m128 x, GLfloat e) {
    if (e >= 0.0f && e <= 128.0f) {
        const MUINT32 n = static_cast<MUINT32>(e);
        if (static_cast<GLfloat>(n) == e) {
            // A register holds two doubles, so lanes 0 and 1 go through the low pair and 2 and 3
            // through the high pair, joined again after rounding to float.
            __m128d bLow = _mm_cvtps_pd(x), bHigh = _mm_cvtps_pd(_mm_movehl_ps(x, x));
            __m128d rLow = _mm_set1_pd(1.0), rHigh = rLow;
            for (MUINT32 u = n; u != 0; u >>= 1) {
                if (u & 1) {
                    rLow = _mm_mul_pd(rLow, bLow);
                    rHigh = _mm_mul_pd(rHigh, bHigh);
                }
                bLow = _mm_mul_pd(bLow, bLow);
                bHigh = _mm_mul_pd(bHigh, bHigh);
            }
            return _mm_movelh_ps(_mm_cvtpd_ps(rLow), _mm_cvtpd_ps(rHigh));
        }
    }
    alignas(16) GLfloat a[4];
    _mm_store_ps(a, x);
    for (GLfloat& f : a) f = std::pow(f, e);
    return _mm_load_ps(a);
}

// The enabled lights as the packs need them, worked out once per batch:
// what does not depend on the vertex, and the light-by-material products of
// both sides.
struct PackLight {
    // spot is set for positional lights with a cutoff other than 180 and asks for a cone test at
    // each vertex; cutoffCos and axis are filled only then. A directional light has its cone
    // settled in coneFactor.
    MUINT8 directional, spot, lightW;
    GLfloat direction[3];  // directional: the normalised direction
    GLfloat position[3];
    GLfloat cutoffCos, axis[3], spotExponent;
    GLfloat coneFactor;  // directional: the cone's factor, the same at every vertex
    GLfloat constant, linear, quadratic;
    GLfloat ambient[2][3], diffuse[2][3], specular[2][3];  // [front, back]
};

// A snapshot for one range: its products go stale when a light or material changes. Prepare only
// adds to count, so an object is prepared once. The back entries are filled for two-sided lighting
// alone.
struct PackLights {
    PackLight lights[kLights];
    MUINT32 count = 0;
    MUINT8 localViewer = 0;
    GLfloat base[2][3], shininess[2];

    void Prepare(const LightingState& l, SpotCone* pCones, bool bTwoSided) {
        localViewer = l.localViewer;
        const MaterialRecord* apMaterials[2] = {&l.front, &l.back};
        for (int f = 0; f < (bTwoSided ? 2 : 1); ++f) {
            BaseColor(l, *apMaterials[f], base[f]);
            shininess[f] = apMaterials[f]->shininess;
        }
        for (MUINT32 k = 0; k < kLights; ++k) {
            const LightRecord& r = l.lights[k];
            if (!r.enabled) continue;
            // A directional light's cone takes the same direction at every
            // vertex: outside it the light gives nothing to any of them.
            GLfloat fConeFactor = 1.0f;
            if (r.directional && r.spotCutoff != 180.0f &&
                !ConeFactor(r, pCones[k], Normalized(GLVec3::Load(r.derivedPosition)), &fConeFactor))
                continue;
            // Enabled lights are packed without gaps: with lights 1 and 4 on they land in entries
            // 0 and 1, while their cones keep the light's own index in pCones.
            PackLight& o = lights[count++];
            o.coneFactor = fConeFactor;
            o.directional = r.directional;
            o.spot = !r.directional && r.spotCutoff != 180.0f;
            o.lightW = !IsZero(r.position[3]);
            Normalized(GLVec3::Load(r.derivedPosition)).Store(o.direction);
            GLVec3::Load(r.position).Store(o.position);
            if (o.spot) {
                const SpotCone& c = ConeOf(r, pCones[k]);
                o.cutoffCos = c.cutoffCos;
                for (int i = 0; i < 3; ++i) o.axis[i] = c.axis[i];
            }
            o.spotExponent = r.spotExponent;
            o.constant = r.constantAttenuation;
            o.linear = r.linearAttenuation;
            o.quadratic = r.quadraticAttenuation;
            for (int f = 0; f < (bTwoSided ? 2 : 1); ++f)
                for (int c = 0; c < 3; ++c) {
                    const MaterialRecord& m = *apMaterials[f];
                    // Accumulate also multiplies light by material first, so forming these
                    // products ahead leaves the roundings the same.
                    o.ambient[f][c] = r.ambient[c] * m.ambient[c];
                    o.diffuse[f][c] = r.diffuse[c] * m.diffuse[c];
                    o.specular[f][c] = r.specular[c] * m.specular[c];
                }
        }
    }
};

// Every enabled light into the colours of side f (0 front, 1 back) of four
// vertices: out[0] the primary rgb from the base colour on, out[1] the
// secondary rgb from 0 (separate specular).
template <bool Separate>
void LightPack(const PackLights& o, int f, const Pack& oEye, const Lanes& n, Lanes* pOut) {
    Lanes& prim = pOut[0];
    Lanes& sec = pOut[1];
    prim = {Splat(o.base[f][0]), Splat(o.base[f][1]), Splat(o.base[f][2])};
    sec = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    const Lanes oEye3{oEye.x, oEye.y, oEye.z};
    const __m128 bEyeW = NotZero(oEye.w);
    const __m128 fSign = Splat(-0.0f);
    const Lanes oMinusEye{_mm_xor_ps(oEye.x, fSign), _mm_xor_ps(oEye.y, fSign), _mm_xor_ps(oEye.z, fSign)};
    const Lanes oE = o.localViewer ? Normalized(oMinusEye) : Lanes{Splat(0.0f), Splat(0.0f), Splat(1.0f)};
    for (MUINT32 k = 0; k < o.count; ++k) {
        const PackLight& l = o.lights[k];
        Lanes oL;
        __m128 fAtt = Splat(1.0f);
        // Stands in for the early returns of the scalar form: a lane outside the cone goes through
        // the arithmetic with the others, and the selects that end the loop leave its sums as they
        // were.
        __m128 bTaken = _mm_castsi128_ps(_mm_set1_epi32(-1));  // inside the cone
        if (l.directional) {
            oL = {Splat(l.direction[0]), Splat(l.direction[1]), Splat(l.direction[2])};
            fAtt = Splat(l.coneFactor);
        } else {
            const Lanes oP{Splat(l.position[0]), Splat(l.position[1]), Splat(l.position[2])};
            const Lanes oDiff{_mm_sub_ps(oP.x, oEye3.x), _mm_sub_ps(oP.y, oEye3.y), _mm_sub_ps(oP.z, oEye3.z)};
            // VectorToLight, lane by lane on the eye's w.
            oL = l.lightW ? Select(bEyeW, oDiff, oMinusEye) : Select(bEyeW, oP, oDiff);
            const __m128 d2 = Dot(oL, oL);
            const __m128 d = _mm_sqrt_ps(d2);
            oL = Select(NotZero(d), Scaled(oL, _mm_div_ps(Splat(1.0f), d)), oL);
            __m128 fSpot = Splat(1.0f);
            if (l.spot) {
                __m128 fCos = Dot(oL, {Splat(l.axis[0]), Splat(l.axis[1]), Splat(l.axis[2])});
                fCos = Select(_mm_cmplt_ps(fCos, _mm_setzero_ps()), _mm_setzero_ps(), fCos);
                // A lane on the rim is inside. When all four are outside, the light is dropped for
                // the whole pack before the costly power.
                bTaken = _mm_cmpngt_ps(Splat(l.cutoffCos), fCos);
                // cmpngt is true for NaN as the scalar "not greater" is.
                if (_mm_movemask_ps(bTaken) == 0) continue;
                fSpot = Power(fCos, l.spotExponent);
            }
            fAtt = _mm_div_ps(Splat(1.0f), _mm_add_ps(_mm_add_ps(Splat(l.constant), _mm_mul_ps(Splat(l.linear), d)),
                                                      _mm_mul_ps(Splat(l.quadratic), d2)));
            if (l.spot) fAtt = _mm_mul_ps(fAtt, fSpot);
        }
        const __m128 fNdotL = Dot(n, oL);
        const __m128 bLit = _mm_and_ps(_mm_cmpgt_ps(fNdotL, _mm_setzero_ps()), NotZero(fNdotL));
        __m128 afAdd[3], afAddSecondary[3];
        for (int c = 0; c < 3; ++c) afAdd[c] = _mm_mul_ps(fAtt, Splat(l.ambient[f][c]));
        // The half vector and the power are skipped only if no lane needs them. With one lane lit
        // they are computed for all four, and unlit lanes keep the ambient term already in afAdd.
        if (_mm_movemask_ps(_mm_and_ps(bLit, bTaken)) != 0) {
            const Lanes oH = Normalized(Lanes{_mm_add_ps(oL.x, oE.x), _mm_add_ps(oL.y, oE.y), _mm_add_ps(oL.z, oE.z)});
            __m128 fNdotH = Dot(n, oH);
            fNdotH = Select(_mm_cmplt_ps(fNdotH, _mm_setzero_ps()), _mm_setzero_ps(), fNdotH);
            const __m128 fSpec = Power(fNdotH, o.shininess[f]);
            for (int c = 0; c < 3; ++c) {
                const __m128 fAmbient = Splat(l.ambient[f][c]);
                const __m128 fDiffuse = _mm_mul_ps(fNdotL, Splat(l.diffuse[f][c]));
                const __m128 fSpecular = _mm_mul_ps(fSpec, Splat(l.specular[f][c]));
                if constexpr (Separate) {
                    afAdd[c] = Select(bLit, _mm_mul_ps(fAtt, _mm_add_ps(fAmbient, fDiffuse)), afAdd[c]);
                    afAddSecondary[c] = _mm_mul_ps(fAtt, fSpecular);
                } else {
                    afAdd[c] =
                        Select(bLit, _mm_mul_ps(fAtt, _mm_add_ps(_mm_add_ps(fAmbient, fDiffuse), fSpecular)), afAdd[c]);
                }
            }
            if constexpr (Separate) {
                // Unlit lanes hold a specular value that was computed anyway, so the secondary sum
                // needs both masks. The primary sum needs bTaken alone, because afAdd is already
                // right for unlit lanes.
                const __m128 bBoth = _mm_and_ps(bLit, bTaken);
                sec.x = Select(bBoth, _mm_add_ps(sec.x, afAddSecondary[0]), sec.x);
                sec.y = Select(bBoth, _mm_add_ps(sec.y, afAddSecondary[1]), sec.y);
                sec.z = Select(bBoth, _mm_add_ps(sec.z, afAddSecondary[2]), sec.z);
            }
        }
        prim.x = Select(bTaken, _mm_add_ps(prim.x, afAdd[0]), prim.x);
        prim.y = Select(bTaken, _mm_add_ps(prim.y, afAdd[1]), prim.y);
        prim.z = Select(bTaken, _mm_add_ps(prim.z, afAdd[2]), prim.z);
    }
}

}  // namespace

// A w of 0 marks a point at infinity, beside which the finite one drops out. For an eye with w = 1
// and a light (0, 0, 5, 0) the vector is (0, 0, 5); for an eye at infinity and a finite light it
// is the eye negated; otherwise it is light minus eye. The result is not normalised.
GLVec3 SwLightingStage::VectorToLight(const GLVec4& v, const GLVec4& p) {
    const bool bEyeW = !IsZero(v.w), bLightW = !IsZero(p.w);
    if (bEyeW && !bLightW) return GLVec3::Narrow(p);
    if (!bEyeW && bLightW) return -GLVec3::Narrow(v);
    return GLVec3::Narrow(p) - GLVec3::Narrow(v);
}

void SwLightingStage::AccumulateLight(const LightingState& oLighting, const LightRecord& oLight,
                                      const MaterialRecord& oMaterial, const GLVec4& oEye, const GLVec3& oNormal,
                                      GLfloat* pfPrimary) {
    SpotCone oCone;
    Accumulate<false>(oLighting, oLight, oCone, oMaterial, oEye, oNormal, pfPrimary, nullptr);
}

void SwLightingStage::AccumulateLightSeparate(const LightingState& oLighting, const LightRecord& oLight,
                                              const MaterialRecord& oMaterial, const GLVec4& oEye,
                                              const GLVec3& oNormal, GLfloat* pfPrimary, GLfloat* pfSecondary) {
    SpotCone oCone;
    Accumulate<true>(oLighting, oLight, oCone, oMaterial, oEye, oNormal, pfPrimary, pfSecondary);
}

void SwLightingStage::ApplyColorMaterial(MaterialRecord& m, const GLfloat* pfColor, GLenum eFace, GLenum eMode,
                                         bool bBack) {
    // Changes the record handed in and not the GL state. A record on the face that is not tracked
    // stays as it is, as it does under an unknown mode.
    if (eFace != glenum::FRONT_AND_BACK && eFace != (bBack ? glenum::BACK : glenum::FRONT)) return;
    switch (eMode) {
    case glenum::AMBIENT: Copy4(m.ambient, pfColor); break;
    case glenum::DIFFUSE: Copy4(m.diffuse, pfColor); break;
    case glenum::SPECULAR: Copy4(m.specular, pfColor); break;
    case glenum::EMISSION: Copy4(m.emission, pfColor); break;
    case glenum::AMBIENT_AND_DIFFUSE:
        Copy4(m.diffuse, pfColor);
        Copy4(m.ambient, pfColor);
        break;
    default: break;
    }
}

GLfloat SwLightingStage::FogFactor(GLfloat fEyeZ, GLfloat fFogCoord) const {
    const FogState& f = *m_poFog;
    if (!f.enabled) return 1.0f;
    const bool bDepth = f.coordinateSource == glenum::FRAGMENT_DEPTH;
    if (bDepth && !f.rangeFlag) return 1.0f;  // depth fog is the hardware's
    const GLfloat c = bDepth ? fEyeZ : fFogCoord;
    // t serves the two exponential modes. With density 0.1 at distance 5 it is 0.5, so EXP gives
    // e^-0.5, about 0.61, and EXP2 e^-0.25, about 0.78.
    const GLfloat t = c * f.density;
    switch (f.mode) {
    case glenum::EXP: return static_cast<GLfloat>(std::exp(-static_cast<double>(std::fabs(t))));
    case glenum::EXP2: return static_cast<GLfloat>(std::exp(-static_cast<double>(t * t)));
    case glenum::LINEAR: {
        // From start 10 to end 20 an eye z of -15 gives (20 - 15) / 10 = 0.5; the absolute value
        // is needed because z is negative in front of the viewer. An empty span would divide by
        // zero and counts as no fog.
        const GLfloat fSpan = f.end - f.start;
        if (IsZero(fSpan)) return 1.0f;
        GLfloat v = (f.end - std::fabs(c)) / fSpan;
        if (v < 0.0f)
            v = 0.0f;
        else if (v > 1.0f)
            v = 1.0f;
        return v;
    }
    default: return 1.0f;
    }
}

// Needs the streams bound. The primary colours are both input and output, so running a vertex
// again would hand its lit colour to colour material as the vertex colour.
void SwLightingStage::Seek(MUINT32 i) {
    SwVertexStreamSet& s = *m_poStreams;
    m_pfEye = SwElement(s[swstream::kEyePosition], i);
    m_pfNormal = SwElement(s[swstream::kEyeNormal], i);
    m_pfFrontPrimary = SwElement(s[swstream::kFrontPrimary], i);
    m_pfFrontSecondary = SwElement(s[swstream::kFrontSecondary], i);
    m_pfBackPrimary = SwElement(s[swstream::kBackPrimary], i);
    m_pfBackSecondary = SwElement(s[swstream::kBackSecondary], i);
    m_pfFogCoord = SwElement(s[swstream::kFogCoord], i);
}

void SwLightingStage::Advance() {
    auto step = [&](GLfloat*& pf, MUINT32 uiStream) {
        pf = reinterpret_cast<GLfloat*>(reinterpret_cast<MUINT8*>(pf) + (*m_poStreams)[uiStream].stride);
    };
    step(m_pfEye, swstream::kEyePosition);
    // Null is the unlit stage's mark for no normal; stepping it would make a stray address that
    // passes this test at the next vertex.
    if (m_pfNormal != nullptr) step(m_pfNormal, swstream::kEyeNormal);
    step(m_pfFrontPrimary, swstream::kFrontPrimary);
    step(m_pfFrontSecondary, swstream::kFrontSecondary);
    step(m_pfBackPrimary, swstream::kBackPrimary);
    step(m_pfBackSecondary, swstream::kBackSecondary);
    step(m_pfFogCoord, swstream::kFogCoord);
}

// ---- Lighting off ----

void SwLightingUnlit::Seek(MUINT32 i) {
    SwLightingStage::Seek(i);
    m_pfNormal = nullptr;  // the unlit stage reads no normal
}

void SwLightingUnlit::Run() {
    Clamp(m_pfFrontPrimary);
    Clamp(m_pfFrontSecondary);
    m_pfFrontSecondary[3] = FogFactor(m_pfEye[2], m_pfFogCoord[0]);
    Copy4(m_pfBackPrimary, m_pfFrontPrimary);
    Copy4(m_pfBackSecondary, m_pfFrontSecondary);
    Advance();
}

void SwLightingUnlit::RunRange(MUINT32 n) {
    const FogState& f = *m_poFog;
    // Repeats the early exits of FogFactor once for the range, to save the call per vertex when
    // the factor is 1 throughout. A change to those tests belongs in both places.
    const bool bFog = f.enabled && (f.coordinateSource != glenum::FRAGMENT_DEPTH || f.rangeFlag);
    const SwVertexStreamSet& s = *m_poStreams;
    const MUINT32 uiEye = s[swstream::kEyePosition].stride, uiFog = s[swstream::kFogCoord].stride;
    const MUINT32 auiColours[4] = {s[swstream::kFrontPrimary].stride, s[swstream::kFrontSecondary].stride,
                                   s[swstream::kBackPrimary].stride, s[swstream::kBackSecondary].stride};
    // The loop steps local copies of the colour pointers, so they are written back at the end; the
    // eye and fog pointers step in the members. The stage then stands just after the range, as
    // after n calls of Run.
    GLfloat* apf[4] = {m_pfFrontPrimary, m_pfFrontSecondary, m_pfBackPrimary, m_pfBackSecondary};
    auto step = [](GLfloat*& pf, MUINT32 uiStride) {
        pf = reinterpret_cast<GLfloat*>(reinterpret_cast<MUINT8*>(pf) + uiStride);
    };
    // Clamp with SSE: max(0, x) keeps x when x is NaN or -0 (the operand
    // order matters), min(1, y) likewise, as the compares of Clamp do.
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    for (MUINT32 k = 0; k < n; ++k) {
        const __m128 p = _mm_min_ps(one, _mm_max_ps(zero, _mm_loadu_ps(apf[0])));
        __m128 q = _mm_min_ps(one, _mm_max_ps(zero, _mm_loadu_ps(apf[1])));
        // The fog factor takes the secondary colour's alpha in the register:
        // (q0, q1) and (q2, f) of (q2, f, q3, f). A store of the one float
        // read back whole would wait for the store.
        const __m128 f = _mm_set1_ps(bFog ? FogFactor(m_pfEye[2], m_pfFogCoord[0]) : 1.0f);
        q = _mm_shuffle_ps(q, _mm_unpackhi_ps(q, f), _MM_SHUFFLE(1, 0, 1, 0));
        _mm_storeu_ps(apf[0], p);
        _mm_storeu_ps(apf[1], q);
        if (copyBack) {
            _mm_storeu_ps(apf[2], p);
            _mm_storeu_ps(apf[3], q);
        }
        for (int i = 0; i < 4; ++i) step(apf[i], auiColours[i]);
        step(m_pfEye, uiEye);
        step(m_pfFogCoord, uiFog);
    }
    m_pfFrontPrimary = apf[0];
    m_pfFrontSecondary = apf[1];
    m_pfBackPrimary = apf[2];
    m_pfBackSecondary = apf[3];
}

// Seek must stand at the receiving vertex, and vertex s must have its final colours already.
void SwLightingUnlit::CopyColours(MUINT32 s) {
    SwVertexStreamSet& x = *m_poStreams;
    Copy4(m_pfFrontPrimary, SwElement(x[swstream::kFrontPrimary], s));
    Copy4(m_pfFrontSecondary, SwElement(x[swstream::kFrontSecondary], s));
    // Fog belongs to the receiving vertex, so the factor that came along with the copied secondary
    // colour is replaced by its own. The lit stages do the same.
    m_pfFrontSecondary[3] = FogFactor(m_pfEye[2], m_pfFogCoord[0]);
    Copy4(m_pfBackPrimary, m_pfFrontPrimary);
    Copy4(m_pfBackSecondary, m_pfFrontSecondary);
}

// ---- The state's materials ----

template <bool TwoSided, bool Separate>
void SwLightingStateMaterial<TwoSided, Separate>::LightSide(const MaterialRecord& m, const GLVec3& n,
                                                            GLfloat* pfPrimary, GLfloat* pfSecondary) {
    const LightingState& l = *m_poLighting;
    BaseColor(l, m, pfPrimary);
    if constexpr (Separate) pfSecondary[0] = pfSecondary[1] = pfSecondary[2] = 0.0f;
    AccumulateAll<Separate>(l, m_aoSpotCones, m, GLVec4::Load(m_pfEye), n, pfPrimary, pfSecondary);
    FinishSide(m, pfPrimary, pfSecondary);
}

template <bool TwoSided, bool Separate>
void SwLightingStateMaterial<TwoSided, Separate>::FinishSide(const MaterialRecord& m, GLfloat* pfPrimary,
                                                             GLfloat* pfSecondary) {
    // The lit alpha is the diffuse material's and takes no part in the light sums. Without
    // separate specular the secondary colour is a constant that needs no clamp; FinishVertex puts
    // the fog factor over its alpha of 1.
    pfPrimary[3] = m.diffuse[3];
    Clamp(pfPrimary);
    if constexpr (!Separate) Set4(pfSecondary, 0.0f, 0.0f, 0.0f, 1.0f);
}

template <bool TwoSided, bool Separate>
void SwLightingStateMaterial<TwoSided, Separate>::Run() {
    LightingState& l = *m_poLighting;
    const GLVec3 n = GLVec3::Load(m_pfNormal);
    if constexpr (TwoSided) {
        // The vertex colour has to be read from the primary stream before LightSide overwrites it.
        // The front side comes last, so its colour is the one left in the GL material after the
        // vertex.
        if (l.colorMaterialEnabled) l.SetMaterialfv(l.colorMaterialFace, l.colorMaterialMode, m_pfBackPrimary);
        LightSide(l.back, -n, m_pfBackPrimary, m_pfBackSecondary);
    }
    if (l.colorMaterialEnabled) l.SetMaterialfv(l.colorMaterialFace, l.colorMaterialMode, m_pfFrontPrimary);
    LightSide(l.front, n, m_pfFrontPrimary, m_pfFrontSecondary);
    FinishVertex();
}

template <bool TwoSided, bool Separate>
void SwLightingStateMaterial<TwoSided, Separate>::FinishVertex() {
    // Both faces share one fog factor. Advance has to come last, because the lines before it work
    // through the current vertex's pointers.
    m_pfFrontSecondary[3] = FogFactor(m_pfEye[2], m_pfFogCoord[0]);
    if constexpr (Separate) Clamp(m_pfFrontSecondary);
    if constexpr (TwoSided) {
        m_pfBackSecondary[3] = m_pfFrontSecondary[3];
        if constexpr (Separate) Clamp(m_pfBackSecondary);
    } else {
        Copy4(m_pfBackPrimary, m_pfFrontPrimary);
        Copy4(m_pfBackSecondary, m_pfFrontSecondary);
    }
    Advance();
}

template <bool TwoSided, bool Separate>
void SwLightingStateMaterial<TwoSided, Separate>::RunRange(MUINT32 uiCount) {
    const LightingState& l = *m_poLighting;
    MUINT32 k = 0;
    // Colour material can change the material at each vertex, which products prepared once cannot
    // follow, so such ranges go through Run alone. Otherwise 10 vertices make packs of 0 to 3 and
    // 4 to 7, and Run takes 8 and 9.
    if (!l.colorMaterialEnabled && uiCount >= 4) {
        PackLights oLights;
        oLights.Prepare(l, m_aoSpotCones, TwoSided);
        const MUINT32 auiStrides[3] = {(*m_poStreams)[swstream::kEyePosition].stride,
                                       (*m_poStreams)[swstream::kEyeNormal].stride, 0};
        for (; k + 4 <= uiCount; k += 4) {
            const Pack oEye = LoadPack(m_pfEye, auiStrides[0], 4), oNormal = LoadPack(m_pfNormal, auiStrides[1], 3);
            Lanes aoSides[2][2];  // [back, front][primary, secondary]
            if constexpr (TwoSided)
                LightPack<Separate>(oLights, 1, oEye, {-oNormal.x, -oNormal.y, -oNormal.z}, aoSides[0]);
            LightPack<Separate>(oLights, 0, oEye, {oNormal.x, oNormal.y, oNormal.z}, aoSides[1]);
            // Lanes are stored in vertex order, since FinishVertex moves the pointers on by one
            // vertex; after four lanes they stand at the next pack. With Separate off, FinishSide
            // supplies the whole secondary colour.
            for (int v = 0; v < 4; ++v) {
                if constexpr (TwoSided) {
                    aoSides[0][0].StoreLane(v, m_pfBackPrimary);
                    if constexpr (Separate) aoSides[0][1].StoreLane(v, m_pfBackSecondary);
                    FinishSide(l.back, m_pfBackPrimary, m_pfBackSecondary);
                }
                aoSides[1][0].StoreLane(v, m_pfFrontPrimary);
                if constexpr (Separate) aoSides[1][1].StoreLane(v, m_pfFrontSecondary);
                FinishSide(l.front, m_pfFrontPrimary, m_pfFrontSecondary);
                FinishVertex();
            }
        }
    }
    for (; k < uiCount; ++k) Run();
}

template <bool TwoSided, bool Separate>
void SwLightingStateMaterial<TwoSided, Separate>::CopyColours(MUINT32 s) {
    SwVertexStreamSet& x = *m_poStreams;
    Copy4(m_pfFrontPrimary, SwElement(x[swstream::kFrontPrimary], s));
    Copy4(m_pfFrontSecondary, SwElement(x[swstream::kFrontSecondary], s));
    // One-sided lighting gives both faces the same colours, so the back comes from the front just
    // copied.
    if constexpr (TwoSided) {
        Copy4(m_pfBackPrimary, SwElement(x[swstream::kBackPrimary], s));
        Copy4(m_pfBackSecondary, SwElement(x[swstream::kBackSecondary], s));
    } else {
        Copy4(m_pfBackPrimary, m_pfFrontPrimary);
        Copy4(m_pfBackSecondary, m_pfFrontSecondary);
    }
    m_pfFrontSecondary[3] = FogFactor(m_pfEye[2], m_pfFogCoord[0]);
    m_pfBackSecondary[3] = m_pfFrontSecondary[3];
}

template class SwLightingStateMaterial<false, false>;
template class SwLightingStateMaterial<false, true>;
template class SwLightingStateMaterial<true, false>;
template class SwLightingStateMaterial<true, true>;

// ---- Per-vertex materials ----

void SwLightingPerVertexMaterial::Seek(MUINT32 i) {
    SwLightingStage::Seek(i);
    // These streams hold a whole material record per vertex, and Advance has to move both pointers
    // along with the base ones.
    m_poFrontMaterial = SwElement<MaterialRecord>((*m_poStreams)[swstream::kFrontMaterial], i);
    m_poBackMaterial = SwElement<MaterialRecord>((*m_poStreams)[swstream::kBackMaterial], i);
}

void SwLightingPerVertexMaterial::Advance() {
    SwLightingStage::Advance();
    const SwVertexStreamSet& s = *m_poStreams;
    m_poFrontMaterial = reinterpret_cast<MaterialRecord*>(reinterpret_cast<MUINT8*>(m_poFrontMaterial) +
                                                          s[swstream::kFrontMaterial].stride);
    m_poBackMaterial = reinterpret_cast<MaterialRecord*>(reinterpret_cast<MUINT8*>(m_poBackMaterial) +
                                                         s[swstream::kBackMaterial].stride);
}

void SwLightingPerVertexMaterial::Run() {
    const LightingState& l = *m_poLighting;
    const bool bSeparate = l.colorControl == glenum::SEPARATE_SPECULAR_COLOR;
    const GLVec4 oEye = GLVec4::Load(m_pfEye);
    const GLVec3 n = GLVec3::Load(m_pfNormal);
    auto side = [&](MaterialRecord& m, const GLVec3& oNormal, GLfloat* pfPrimary, GLfloat* pfSecondary, bool bBack) {
        // Changes the vertex's own record in its stream and leaves the GL material alone. It has
        // to read the colour before BaseColor replaces it.
        if (l.colorMaterialEnabled) ApplyColorMaterial(m, pfPrimary, l.colorMaterialFace, l.colorMaterialMode, bBack);
        BaseColor(l, m, pfPrimary);
        pfSecondary[0] = pfSecondary[1] = pfSecondary[2] = 0.0f;
        if (bSeparate)
            AccumulateAll<true>(l, m_aoSpotCones, m, oEye, oNormal, pfPrimary, pfSecondary);
        else
            AccumulateAll<false>(l, m_aoSpotCones, m, oEye, oNormal, pfPrimary, pfSecondary);
        pfPrimary[3] = m.diffuse[3];
    };
    side(*m_poFrontMaterial, n, m_pfFrontPrimary, m_pfFrontSecondary, false);
    m_pfFrontSecondary[3] = FogFactor(m_pfEye[2], m_pfFogCoord[0]);
    Clamp(m_pfFrontPrimary);
    Clamp(m_pfFrontSecondary);
    if (l.twoSide) {
        side(*m_poBackMaterial, -n, m_pfBackPrimary, m_pfBackSecondary, true);
        m_pfBackSecondary[3] = m_pfFrontSecondary[3];
        Clamp(m_pfBackPrimary);
        Clamp(m_pfBackSecondary);
    } else {
        Copy4(m_pfBackPrimary, m_pfFrontPrimary);
        Copy4(m_pfBackSecondary, m_pfFrontSecondary);
    }
    Advance();
}

void SwLightingPerVertexMaterial::CopyColours(MUINT32 s) {
    SwVertexStreamSet& x = *m_poStreams;
    Copy4(m_pfFrontPrimary, SwElement(x[swstream::kFrontPrimary], s));
    Copy4(m_pfFrontSecondary, SwElement(x[swstream::kFrontSecondary], s));
    Copy4(m_pfBackPrimary, SwElement(x[swstream::kBackPrimary], s));
    Copy4(m_pfBackSecondary, SwElement(x[swstream::kBackSecondary], s));
    m_pfFrontSecondary[3] = FogFactor(m_pfEye[2], m_pfFogCoord[0]);
    m_pfBackSecondary[3] = m_pfFrontSecondary[3];
}

// ---- The set ----

void SwLightingStageSet::BindStreams(SwVertexStreamSet* poStreams) {
    SwLightingStage* apo[] = {&unlit, &oneSided, &oneSidedSeparate, &twoSided, &twoSidedSeparate, &perVertexMaterial};
    for (SwLightingStage* po : apo) po->BindStreams(poStreams);
}

void SwLightingStageSet::SelectForPrimitive(MUINT32 uiMode, GLErrorRecord* poErrors) {
    const LightingState& l = *m_poLighting;
    if (!l.lightingEnabled) {
        selected = &unlit;
        return;
    }
    // GL numbers its primitives from 0 (points) to 9 (polygon). A mode beyond that records the
    // error and leaves the former selection in place.
    if (uiMode > 9) {
        poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    const bool bSeparate = l.colorControl == glenum::SEPARATE_SPECULAR_COLOR;
    // Modes 0 to 3 are points and lines, which have no back face, so two-sided lighting starts at
    // triangles.
    if (uiMode >= 4 && l.twoSide)
        selected = bSeparate ? static_cast<SwLightingStage*>(&twoSidedSeparate) : &twoSided;
    else
        selected = bSeparate ? static_cast<SwLightingStage*>(&oneSidedSeparate) : &oneSided;
}

void SwLightingStageSet::LightRange(MUINT32 uiFirst, MUINT32 uiCount) {
    if (selected == nullptr || uiCount == 0) return;  // nothing selected yet: a refused glBegin
    selected->Seek(uiFirst);
    selected->RunRange(uiCount);
}

void SwLightingStageSet::LightFlatRange(MUINT32 uiFirst, MUINT32 uiCount, const MUINT16* pusSources) {
    if (selected == nullptr) return;
    for (MUINT32 k = 0; k < uiCount; ++k) {
        const MUINT32 v = uiFirst + k, s = pusSources[k];
        // A run of equal sources is lit once, at its first entry. With uiFirst 0 and sources 2, 2,
        // 2, vertex 2 is lit at k = 0 and copied to 0 and then 1; at k = 2 source and vertex
        // coincide and nothing is left to do. Equal sources have to be neighbours, or the vertex
        // is lit again over its earlier output.
        if (k == 0 || s != pusSources[k - 1]) {
            selected->Seek(s);
            selected->Run();
        }
        if (s != v) {
            selected->Seek(v);
            selected->CopyColours(s);
        }
    }
}

// ---- The raster position ----

void SwLightRasterVertex(LightingState* poLighting, FogState* poFog, const GLfloat* pfEye, const GLfloat* pfNormal,
                         GLfloat* pfColor) {
    // One element of each stream the stages touch, in place of a batch's
    // streams: the raster position never disturbs a batch, and it is lit
    // even when the path's streams have no storage.
    alignas(16) GLfloat afEye[4], afNormal[4], afFrontPrimary[4], afFrontSecondary[4] = {0, 0, 0, 0}, afBackPrimary[4],
                                                                  afBackSecondary[4], afFog[4] = {0, 0, 0, 0};
    // pfColor serves as the vertex colour for colour material and later receives the result.
    // lightingEnabled is not looked at, so the choice to light lies with the caller.
    Copy4(afEye, pfEye);
    afNormal[0] = pfNormal[0];
    afNormal[1] = pfNormal[1];
    afNormal[2] = pfNormal[2];
    afNormal[3] = 0.0f;
    Copy4(afFrontPrimary, pfColor);
    SwVertexStreamSet oScratch;
    const struct {
        MUINT32 stream;
        GLfloat* element;
    } aoWindows[] = {{swstream::kEyePosition, afEye},
                     {swstream::kEyeNormal, afNormal},
                     {swstream::kFrontPrimary, afFrontPrimary},
                     {swstream::kFrontSecondary, afFrontSecondary},
                     {swstream::kBackPrimary, afBackPrimary},
                     {swstream::kBackSecondary, afBackSecondary},
                     {swstream::kFogCoord, afFog}};
    for (const auto& w : aoWindows) {
        oScratch[w.stream].SetWindow(reinterpret_cast<MUINT8*>(w.element));
        // One element of four floats. The Advance that ends Run leaves the pointers just past the
        // arrays, where nothing reads them.
        oScratch[w.stream].stride = 16;
    }
    const bool bSeparate = poLighting->colorControl == glenum::SEPARATE_SPECULAR_COLOR;
    // A raster position has no facing, so a one-sided stage is enough; it fills the back arrays
    // from the front.
    SwLightingOneSided oSingle(poLighting, poFog);
    SwLightingOneSidedSeparate oSeparate(poLighting, poFog);
    SwLightingStage& oStage = bSeparate ? static_cast<SwLightingStage&>(oSeparate) : oSingle;
    oStage.BindStreams(&oScratch);
    oStage.Seek(0);
    oStage.Run();
    // The fog factor and, with separate specular, the highlight stay behind in the scratch arrays.
    Copy4(pfColor, afFrontPrimary);
}
