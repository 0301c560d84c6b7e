// The colour maths of the processed blit: the YCbCr/RGB matrix with the
// picture controls, and the gamma curves fitted as polynomials.
#include <cmath>

#include "WDDM/Builtin/BuiltinColorProgram.h"
#include "WDDM/Blit/ColorConverter.h"
#include "shader/hw/HwInstructionWord.h"

namespace {

constexpr MUINT32 K = kKeepOperand;

constexpr MUINT64 Op(MUINT64 base, MUINT32 dest, MUINT32 a = K, MUINT32 b = K, MUINT32 c = K, MUINT32 e = K) {
    return StageWord(base, dest, a, b, c, e);
}

// The matrix stage: three word pairs (offset row plus input times row 0,
// then the previous pair plus input times rows 1 and 2), and the extra word
// that keeps alpha on RGB-to-RGB paths.
constexpr MUINT64 kMatrix[6] = {0xB04601DFE00B041C, 0xB04641DFE00B851C, 0xA0468D1FE002061C,
                                0xA046CD1FE002871C, 0xA0470D1FE083081C, 0xA0474D1FE083891C};
constexpr MUINT64 kMatrixAlpha = 0xA0840C3FFFC1091E;

// The gamma stage: the polynomial pairs (the first reads two coefficient
// rows, each later one the previous result and one row), then the selections.
constexpr MUINT64 kPolyFirst[2] = {0xB047015FE00D041C, 0xB047415FE08D851C};
constexpr MUINT64 kPolyStep[2] = {0xAC460150803F861C, 0xAC464150A0BF871C};
constexpr MUINT64 kEncodeSelect[8] = {0xA3CA004FE03F837C, 0xAE9FCF1FFFC3040C, 0xA3CA004FE0BF837C, 0xAE9FCF1FFFC3850C,
                                      0xA3CA034FE03F831C, 0xAE84030FFFFF840C, 0xA3CA034FE0BF811C, 0xAE84030FFFFF8508};
constexpr MUINT64 kDecodeSelect[4] = {0xA3C7804FE03F831C, 0xAE87833FFFFF840C, 0xA3C7804FE0BF811C, 0xAE87833FFFFF8508};

// Conversion tables, rows as input channels (Y, Cb, Cr or R, G, B).
struct ColorTables {
    // A colour is a row vector multiplied from the left, so an output channel is read down a
    // column.
    double toRgb[3][3];
    double toYcc[3][3];
};
// Code 0 (and unknown codes) is the studio BT.601 pair; codes 1 to 3 give
// each standard's studio-range matrices (luma 16-235, chroma 16-240) so that
// studio white maps to 1.0 and back.
constexpr double kL = 255.0 / 219.0, kC = 255.0 / 224.0;
// Built from the red and blue luma weights. Green takes what is left of 1 and must not be 0,
// because the green terms divide by it. In toYcc the luma column adds up to 219/255 and the chroma
// columns to 0, so white with the 1/16 offset gives about 0.921.
constexpr ColorTables Studio(double kr, double kb) {
    const double kg = 1.0 - kr - kb;
    return ColorTables{
        {{kL, kL, kL},
         {0, -kC * 2 * (1 - kb) * kb / kg, kC * 2 * (1 - kb)},
         {kC * 2 * (1 - kr), -kC * 2 * (1 - kr) * kr / kg, 0}},
        {{kr / kL, -kr / (2 * (1 - kb)) / kC, 0.5 / kC},
         {kg / kL, -kg / (2 * (1 - kb)) / kC, -kg / (2 * (1 - kr)) / kC},
         {kb / kL, 0.5 / kC, -kb / (2 * (1 - kr)) / kC}},
    };
}
constexpr ColorTables kTables[4] = {
    {{{1.164, 1.164, 1.164}, {0, -0.392, 2.017}, {1.596, -0.813, 0}},
     {{0.257, -0.148, 0.439}, {0.504, -0.291, -0.368}, {0.098, 0.439, -0.071}}},
    Studio(0.2126, 0.0722),
    Studio(0.299, 0.114),
    Studio(0.212, 0.087),
};

const ColorTables& TablesOf(MUINT32 code) { return kTables[code >= 1 && code <= 3 ? code : 0]; }

using M4 = double[4][4];

// Works in t and copies at the end, so out may be the same matrix as a or b; ComputeMatrix
// multiplies into M while reading it.
void Mul(const M4 a, const M4 b, M4 out) {
    double t[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += a[i][k] * b[k][j];
            t[i][j] = s;
        }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[i][j] = t[i][j];
}

void RowTimes(const double v[4], const M4 m, double out[4]) {
    double t[4];
    for (int j = 0; j < 4; ++j) t[j] = v[0] * m[0][j] + v[1] * m[1][j] + v[2] * m[2][j] + v[3] * m[3][j];
    for (int j = 0; j < 4; ++j) out[j] = t[j];
}

void Load3(const double src[3][3], M4 out) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[i][j] = (i < 3 && j < 3) ? src[i][j] : (i == j ? 1.0 : 0.0);
}

}  // namespace

const double (*YCbCrToRgbTable(MUINT32 uiCode))[3] { return TablesOf(uiCode).toRgb; }
const double (*RgbToYCbCrTable(MUINT32 uiCode))[3] { return TablesOf(uiCode).toYcc; }

// The result is used as output = input * M + R. Class 1 to class 2 chains contrast, hue rotation,
// saturation and the table; class 2 to class 1 takes the table and fixed offsets. Other pairings
// keep the identity and a zero offset, so the stage then only regroups channels.
void BuiltinColorProgram::ComputeMatrix(double M[4][4], double R[4]) const {
    for (int i = 0; i < 4; ++i) {
        R[i] = 0;
        for (int j = 0; j < 4; ++j) M[i][j] = i == j ? 1.0 : 0.0;
    }
    const ColorTables& t = TablesOf(m_uiTransferMatrix);
    if (m_uiSourceClass == 1 && m_uiDestClass == 2) {
        const double b = m_adProcAmp[0], c = m_adProcAmp[1], h = m_adProcAmp[2], s = m_adProcAmp[3];
        const double ch = std::cos(h), sh = std::sin(h);
        const M4 Kc = {{c, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}};
        const M4 H = {{1, 0, 0, 0}, {0, ch, -sh, 0}, {0, sh, ch, 0}, {0, 0, 0, 0}};
        const M4 S = {{1, 0, 0, 0}, {0, s, 0, 0}, {0, 0, s, 0}, {0, 0, 0, 0}};
        M4 T;
        Load3(t.toRgb, T);
        Mul(Kc, H, M);
        Mul(M, S, M);
        Mul(M, T, M);
        // The vector a takes 1/16 and 0.5 off the input ahead of the picture controls, while b
        // goes through T alone, so contrast does not scale brightness. With neutral controls and
        // code 0, R[0] is -0.0625 * 1.164 - 0.5 * 1.596 = -0.87075, and Y = 235/255 with Cr = 0.5
        // gives a red of about 1.0.
        const double a[4] = {-1.0 / 16, -0.5, -0.5, 1}, tb[4] = {b, 0, 0, 0};
        double aM[4], tT[4];
        RowTimes(a, M, aM);
        RowTimes(tb, T, tT);
        for (int j = 0; j < 4; ++j) R[j] = aM[j] + tT[j];
    } else if (m_uiSourceClass == 2 && m_uiDestClass == 1) {
        Load3(t.toYcc, M);
        R[0] = 1.0 / 16, R[1] = 0.5, R[2] = 0.5, R[3] = 0;
    }
    // Layout 6 wants the first two output channels exchanged. Columns 0 and 1 swap in every row,
    // but the offsets only once, at i == 0.
    if (m_uiDestClass == 1 && m_iDestLayout == 6)
        for (int i = 0; i < 4; ++i) {
            double x = M[i][0];
            M[i][0] = M[i][1], M[i][1] = x;
            if (i == 0) x = R[0], R[0] = R[1], R[1] = x;
        }
}

MBOOL BuiltinColorProgram::EmitMatrix(Registers& r) {
    const bool rgbIn = m_uiSourceFormat == 72 || m_uiSourceClass == 2;
    const bool extra = rgbIn && (m_uiDestFormat == 72 || m_uiDestClass == 2);
    MUINT32 t[6];
    if (!RoomFor(extra ? 7 : 6, 8) || !AllocateTemporaries(t, 6, r.a[0], r.b[0])) return MFALSE;
    double M[4][4], R[4];
    ComputeMatrix(M, R);
    // The first two entries hold the colour key that Prepare compares against, so the matrix
    // starts behind them: offsets in c[0] and c[1], row i in c[2 + 2i] and c[3 + 2i].
    Vec2f* c = m_aoMatrixConst + 2;
    c[0] = Vec2f(R[0], R[1]), c[1] = Vec2f(R[2], R[3]);
    for (int i = 0; i < 3; ++i) c[2 + 2 * i] = Vec2f(M[i][0], M[i][1]), c[3 + 2 * i] = Vec2f(M[i][2], M[i][3]);
    MUINT32 k[8];
    for (MUINT32 i = 0; i < 8; ++i) k[i] = Bind(c[i]);
    // The input codes of the three rows, by source layout; code 0 and 2 are
    // the sample's current pair.
    MUINT32 in[3];
    if (m_uiSourceFormat == 72)
        in[0] = 2, in[1] = 0, in[2] = 0;
    else if (m_iSourceLayout == 2)
        in[0] = 0, in[1] = 8, in[2] = 4;
    else if (m_iSourceLayout == 3)
        in[0] = 2, in[1] = 4, in[2] = 6;
    else if (m_iSourceLayout == 4)
        in[0] = 0, in[1] = 4, in[2] = 6;
    else if (m_iSourceLayout == 5)
        in[0] = 0, in[1] = 4, in[2] = 4;
    else
        in[0] = 0, in[1] = 0, in[2] = 2;
    // Earlier stages may have moved the first sample to other registers. Codes from 4 up follow
    // the numbering BuildTail starts with, 4i and 4i + 2 for sample i, so 8 is the first pair of
    // sample 2.
    for (MUINT32& x : in) x = x == 0 ? r.a[0] : x == 2 ? r.b[0] : x;
    // Which pairs read their input's second half (flag pair 38).
    bool half[3] = {true, false, false};
    // In layout 5 rows 1 and 2 both take code 4 and only row 2 reads the second half, so one
    // register pair supplies two channels.
    if (rgbIn)
        half[0] = false, half[1] = true;
    else if (m_iSourceLayout >= 3 && m_iSourceLayout <= 5)
        half[2] = true;
    for (MUINT32 p = 0; p < 3; ++p)
        for (MUINT32 h = 0; h < 2; ++h) {
            const MUINT32 a = p == 0 ? k[h] : t[2 * p - 2 + h];
            const MUINT64 w = Op(kMatrix[2 * p + h], t[2 * p + h], a, in[p], K, k[2 + 2 * p + h]);
            Append(SetHwField(w, HwField::Pair38, half[p] ? 3 : 0));
        }
    // Needs the old r.b[0], so it must come before r is redirected.
    if (extra) Append(Op(kMatrixAlpha, t[5], r.b[0]));
    r.a[0] = t[4], r.b[0] = t[5];
    return MTRUE;
}

// Samples the curve at n + 1 Chebyshev nodes on [a, b], forms the series coefficients c, then
// rewrites the series in powers of x. The caller provides n + 1 entries in out; kCheb ends at
// degree 4, hence the limit. An exponent above 1 selects the decoding form, otherwise the encoding
// one, and both give 1 at x = 1.
MBOOL BuiltinColorProgram::ComputeGammaCurve(double* out, double g, double a, double b, MUINT32 n) {
    if (n > 4) return MFALSE;
    static constexpr double kCheb[5][5] = {
        {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {-1, 0, 2, 0, 0}, {0, -3, 0, 4, 0}, {1, 0, -8, 0, 8}};
    const double lo = static_cast<double>(0.055f), hi = static_cast<double>(1.055f);
    auto f = [&](double x) { return g > 1.0 ? std::pow((x + lo) / hi, g) : hi * std::pow(x, g) - lo; };
    const MUINT32 N = n + 1;
    const double pi = 3.14159265358979323846;
    double c[5] = {};
    for (MUINT32 k = 0; k <= n; ++k) {
        double s = 0;
        for (MUINT32 j = 1; j <= N; ++j) {
            const double u = pi * (j - 0.5) / N;
            s += f((b - a) / 2 * std::cos(u) + (b + a) / 2) * std::cos(k * u);
        }
        c[k] = 2.0 / N * s;
    }
    // Multiplies before dividing, so the steps stay whole: binom(4, 2) goes 3, then 3 * 4 / 2 = 6.
    // It needs j >= m, which the loops below keep.
    auto binom = [](MUINT32 j, MUINT32 m) {
        double v = 1;
        for (MUINT32 i = 1; i <= m; ++i) v = v * (j - m + i) / i;
        return v;
    };
    for (MUINT32 m = 0; m <= n; ++m) {
        double s = 0;
        for (MUINT32 j = m; j <= n; ++j)
            for (MUINT32 k = 0; k <= n; ++k) {
                // kCheb[k][j]: the coefficient of y^j in T_k.
                if (kCheb[k][j] == 0) continue;
                // Expands y^j for y = 2x / (b - a) + (b + a) / (a - b), which maps [a, b] onto
                // [-1, 1], and collects the share of x^m.
                s += c[k] * kCheb[k][j] * binom(j, m) * std::pow(2 / (b - a), m) *
                     std::pow((b + a) / (a - b), static_cast<double>(j - m));
            }
        out[m] = s;
    }
    // A Chebyshev series counts c[0] by half, while the loop added it in full.
    out[0] -= c[0] / 2;
    return MTRUE;
}

MBOOL BuiltinColorProgram::EmitGamma(Registers& r) {
    const float* g = m_afGammaExponent;
    const bool encode = g[0] > 0.35f && g[0] < 1.0f && g[1] > 0.35f && g[1] < 1.0f && g[2] > 0.35f && g[2] < 1.0f;
    const bool decode = g[0] > 1.0f && g[1] > 1.0f && g[2] > 1.0f;
    // Three exponents of 1.0 succeed without adding a word; a mixture of ranges fails.
    if (!encode && !decode) return (g[0] == 1.0f && g[1] == 1.0f && g[2] == 1.0f) ? MTRUE : MFALSE;
    // A fit of degree n takes 2n words and 2(n + 1) constants. Encoding: 6 + 8 words and 8 for the
    // selections make 22; 8 + 10 constants and the split make 19. Decoding: 6 + 4 words, 8 + 1
    // constants. Changing a degree means changing these counts.
    const MUINT32 words = encode ? 22 : 10, pairs = encode ? 19 : 9, temps = encode ? 6 : 4;
    MUINT32 t[6];
    if (!RoomFor(words, pairs) || !AllocateTemporaries(t, temps, r.a[0], r.b[0])) return MFALSE;
    // The coefficient rows of one curve per channel; alpha passes through.
    MUINT32 next = 0;
    auto curve = [&](double a, double b, MUINT32 n, MUINT32* regs) {
        double coef[3][5];
        for (MUINT32 ch = 0; ch < 3; ++ch) ComputeGammaCurve(coef[ch], g[ch], a, b, n);
        for (MUINT32 k = 0; k <= n; ++k) {
            m_aoCurveConst[next] = Vec2f(coef[0][k], coef[1][k]);
            m_aoCurveConst[next + 1] = Vec2f(coef[2][k], k == 1 ? 1.0 : 0.0);
            regs[2 * k] = Bind(m_aoCurveConst[next]);
            regs[2 * k + 1] = Bind(m_aoCurveConst[next + 1]);
            next += 2;
        }
    };
    // The polynomial of degree n in rows regs over the pairs of temporaries
    // x and y, highest coefficient first; the result lies in the pair that
    // takes the last step.
    const MUINT32 in[2] = {r.a[0], r.b[0]};
    auto poly = [&](const MUINT32* regs, MUINT32 n, const MUINT32* x, const MUINT32* y) -> const MUINT32* {
        for (MUINT32 h = 0; h < 2; ++h)
            Append(Op(kPolyFirst[h], x[h], regs[2 * (n - 1) + h], in[h], K, regs[2 * n + h]));
        const MUINT32* from = x;
        const MUINT32* to = y;
        // Runs n - 1 times and swaps the pairs after each step, so degree 3 ends in x and degree 4
        // in y.
        for (MUINT32 k = n - 1; k-- > 0;) {
            for (MUINT32 h = 0; h < 2; ++h) Append(Op(kPolyStep[h], to[h], K, in[h], from[h], regs[2 * k + h]));
            const MUINT32* s = from;
            from = to, to = s;
        }
        return from;
    };
    MUINT32 lower[10], upper[10];
    if (encode) {
        curve(1.0 / 255, 19.0 / 255, 3, lower);
        curve(19.0 / 255, 1.0, 4, upper);
        m_aoCurveConst[next] = Vec2f(19.0 / 255, 1.0 / 255);
        const MUINT32 split = Bind(m_aoCurveConst[next]);
        poly(lower, 3, t, t + 2);
        // The lower fit ended in t[0] and t[1] and must survive. This one uses t + 4 and t + 2,
        // which held only scratch values, and ends in t + 2.
        const MUINT32* u = poly(upper, 4, t + 4, t + 2);
        for (MUINT32 h = 0; h < 2; ++h) {
            Append(Op(kEncodeSelect[2 * h], K, K, in[h], K, split));
            Append(Op(kEncodeSelect[2 * h + 1], t[h], u[h]));
        }
        // Goes on with the joined result in t[h], so it must follow the loop above. The test still
        // takes the original input, which neither poly call overwrites.
        for (MUINT32 h = 0; h < 2; ++h) {
            Append(Op(kEncodeSelect[4 + 2 * h], K, K, in[h], K, split));
            Append(Op(kEncodeSelect[5 + 2 * h], t[h]));
        }
    } else {
        curve(11.0 / 255, 1.0, 3, lower);
        m_aoCurveConst[next] = Vec2f(11.0 / 255, 0.0);
        const MUINT32 split = Bind(m_aoCurveConst[next]);
        poly(lower, 3, t, t + 2);
        for (MUINT32 h = 0; h < 2; ++h) {
            Append(Op(kDecodeSelect[2 * h], K, K, in[h], K, split));
            Append(Op(kDecodeSelect[2 * h + 1], t[h], K, K, K, split));
        }
    }
    r.a[0] = t[0], r.b[0] = t[1];
    return MTRUE;
}
