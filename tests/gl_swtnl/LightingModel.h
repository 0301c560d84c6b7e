// The lighting of one side in double precision, for the lighting checks.
#pragma once

#include <algorithm>
#include <cmath>

#include "Common/ICD/GL/State/LightingState.h"

// Computes the reference colours that the lighting checks compare the float code with. ModelSide
// lights one vertex for one side of the material and is called a second time with the negated
// normal for the back. The results are sums over the enabled lights and are clamped only at the
// end.
struct Rgb {
    double c[3] = {0, 0, 0};
};

// The lighting of one side in double precision: emission + model ambient ×
// ambient, then per light (attenuation × spot) × (ambient + max(n·L, 0)
// diffuse + (n·L > 0) (n·H)^shininess specular), a light outside its spot
// cone adding nothing.
inline void ModelSide(const LightingState& l, const MaterialRecord& m, const double* v, const double* n, bool bSeparate,
                      Rgb& prim, Rgb& sec) {
    auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    // Normalizes in place; a zero vector stays zero instead of turning into NaN.
    auto norm = [&](double* a) {
        const double d = std::sqrt(dot(a, a));
        if (d != 0)
            for (int k = 0; k < 3; ++k) a[k] /= d;
    };
    for (int c = 0; c < 3; ++c) prim.c[c] = m.emission[c] + double(l.modelAmbient[c]) * m.ambient[c];
    for (int c = 0; c < 3; ++c) sec.c[c] = 0;
    for (const LightRecord& L : l.lights) {
        if (!L.enabled) continue;
        double vp[3], att = 1;
        // A directional position is already the vector to the light and has no distance, so its
        // attenuation stays 1.
        if (L.directional) {
            for (int k = 0; k < 3; ++k) vp[k] = L.position[k];
        } else {
            for (int k = 0; k < 3; ++k) vp[k] = L.position[k] / L.position[3] - v[k];
            const double d = std::sqrt(dot(vp, vp));
            att = 1 / (L.constantAttenuation + L.linearAttenuation * d + L.quadraticAttenuation * d * d);
        }
        norm(vp);
        if (L.spotCutoff != 180.0f) {
            double s[3] = {-L.spotDirection[0], -L.spotDirection[1], -L.spotDirection[2]};
            norm(s);
            const double cosa = std::max(dot(vp, s), 0.0);
            // The cone test compares cosines: a larger angle has a smaller cosine. The continue
            // comes before the ambient term, so a light outside its cone gives no ambient either.
            if (std::cos(L.spotCutoff * M_PI / 180) > cosa) continue;
            att *= std::pow(cosa, L.spotExponent);
        }
        const double nl = dot(n, vp);
        for (int c = 0; c < 3; ++c) prim.c[c] += att * L.ambient[c] * m.ambient[c];
        // Ambient has been added by now; a surface facing away gets neither diffuse nor specular.
        if (nl <= 0) continue;
        double h[3];
        double e[3] = {0, 0, 1};
        if (l.localViewer) {
            for (int k = 0; k < 3; ++k) e[k] = -v[k];
            norm(e);
        }
        for (int k = 0; k < 3; ++k) h[k] = vp[k] + e[k];
        norm(h);
        const double spec = std::pow(std::max(dot(n, h), 0.0), m.shininess);
        for (int c = 0; c < 3; ++c) {
            prim.c[c] += att * nl * L.diffuse[c] * m.diffuse[c];
            (bSeparate ? sec : prim).c[c] += att * spec * L.specular[c] * m.specular[c];
        }
    }
    // Clamping inside the loop would change the sum when one light saturates a channel and another
    // has negative components.
    for (Rgb* p : {&prim, &sec})
        for (double& x : p->c) x = std::min(std::max(x, 0.0), 1.0);
}
