/*
 * Evaluates OpenGL's one- and two-dimensional polynomial maps and keeps their state across
 * attribute pushes. The Map1 and Map2 overloads convert control points to packed floats in the
 * record; an evaluation then turns a parameter into t and s, these into weights, and sums the
 * weighted points. A two-dimensional map keeps the weights of its last u and v, so a change of its
 * domain or order has to call ForgetParameters. Save copies the small fields alone; whatever
 * changes a map calls CaptureMap before the first write, and Restore puts back just the captured
 * maps. Enable flags go through the setters, which keep the selectors in step.
 */
#include "Common/ICD/GL/State/EvaluatorState.h"

#include <cfloat>
#include <cmath>
#include <new>

namespace {

// A row is indexed by degree, which is the order minus one. Row 3 holds 1, 3, 1, 1/3, whose
// running products 1, 3, 3, 1 are the binomial coefficients. Entries past the diagonal keep the 0
// of the value initialisation.
constexpr BernsteinRatioTable MakeRatios() {
    BernsteinRatioTable oTable{};
    for (int d = 0; d < 8; ++d) {
        oTable.rows[d][0] = 1.0f;
        for (int i = 1; i <= d; ++i) oTable.rows[d][i] = static_cast<GLfloat>(d - i + 1) / static_cast<GLfloat>(i);
    }
    return oTable;
}

// Components and default control point of map index i.
struct MapDefault {
    MINT32 k;
    GLfloat point[4];
};
// The order follows the GL map enums, because target minus first enum is the index.
// UpdateSelectors relies on it too: 0 colour, 1 index, 2 normal, 3-6 texture with one to four
// components, 7-8 vertex with three or four.
constexpr MapDefault kMapDefaults[kEvaluatorMaps] = {
    {4, {1, 1, 1, 1}}, {1, {1, 0, 0, 0}}, {3, {0, 0, 1, 0}}, {1, {0, 0, 0, 0}}, {2, {0, 0, 0, 0}},
    {3, {0, 0, 0, 0}}, {4, {0, 0, 0, 1}}, {3, {0, 0, 0, 0}}, {4, {0, 0, 0, 1}},
};

// Computed in double and rounded once to single. A power of 0 gives 1, so a map of order 1 gets
// the weight 1.
GLfloat Power(GLfloat x, MINT32 n) { return static_cast<GLfloat>(std::pow(static_cast<double>(x), n)); }

// t and s = 1 - t of a parameter in a domain.
void Parameter(GLfloat p, GLfloat p1, GLfloat p2, GLfloat* pfT, GLfloat* pfS) {
    // The ends have to differ, which the Map methods check before they store a domain. A reversed
    // domain works: from 2 to 0, p = 0.5 gives t = 0.75 and s = 0.25. A parameter outside the
    // domain is not clamped.
    const GLfloat fInverse = 1.0f / (p2 - p1);
    *pfT = fInverse * (p - p1);
    *pfS = 1.0f - *pfT;
}

// The Bernstein values of order n at (t, s); with s == 0 only the last one.
void Bernstein(GLfloat* pfOut, MINT32 n, GLfloat t, GLfloat s) {
    // The recurrence below divides by s. The earlier entries stay unwritten here, so a caller with
    // s == 0 may read the last one only.
    if (s == 0.0f) {
        pfOut[n - 1] = Power(t, n - 1);
        return;
    }
    // Each value comes from the one before it times t / s and the table's ratio. For order 3 and t
    // = 0.25, q is 1/3 and the values are 0.5625, 0.375 and 0.0625, which add up to 1.
    const GLfloat q = (1.0f / s) * t;
    pfOut[0] = Power(s, n - 1);
    for (MINT32 i = 1; i < n; ++i) pfOut[i] = (q * pfOut[i - 1]) * kBernsteinRatios.rows[n - 1][i];
}

// Coefficients and derivative coefficients of order m by raising the degree.
void BasisWithDerivative(GLfloat* pfB, GLfloat* pfD, MINT32 m, GLfloat t, GLfloat s) {
    // A single control point makes a constant, so its derivative is zero. The code below writes
    // two entries at least and does not fit this order.
    if (m == 1) {
        pfB[0] = 1.0f;
        pfD[0] = 0.0f;
        return;
    }
    pfB[0] = s;
    pfB[1] = t;
    if (m == 2) {
        pfD[0] = -1.0f;
        pfD[1] = 1.0f;
        return;
    }
    // Turns iLength values into iLength + 1 of the next degree in place: the new value j is t
    // times the old j - 1 plus s times the old j. fOld carries the product of an entry that is
    // already overwritten. With t = 0.25, {0.75, 0.25} becomes {0.5625, 0.375, 0.0625}.
    auto raise = [&](MINT32 iLength) {
        GLfloat fOld = pfB[0] * t;
        pfB[0] = pfB[0] * s;
        for (MINT32 j = 1; j < iLength; ++j) {
            const GLfloat fTmp = fOld;
            fOld = pfB[j] * t;
            pfB[j] = fTmp + s * pfB[j];
        }
        pfB[iLength] = fOld;
    };
    // Stops one degree short, because the derivatives are differences of the lower degree's
    // values. For m = 4 this raises once, to three values.
    for (MINT32 iLength = 2; iLength < m - 1; ++iLength) raise(iLength);
    // Has to run before the last raise overwrites the lower-degree values. For m = 3 and t = 0.25
    // these are {0.75, 0.25}, and the differences are -0.75, 0.5 and 0.25, which add up to 0.
    pfD[0] = -pfB[0];
    for (MINT32 j = 1; j <= m - 2; ++j) pfD[j] = pfB[j - 1] - pfB[j];
    pfD[m - 1] = pfB[m - 2];
    raise(m - 1);
}

// Compares single-precision values, so two double ends that round to the same float are refused as
// well.
bool DomainEmpty(GLfloat a, GLfloat b) { return a == b; }

}  // namespace

// The initialiser is a constant expression, so the table is filled before any dynamic
// initialisation runs.
const BernsteinRatioTable kBernsteinRatios = MakeRatios();
static_assert(MakeRatios().rows[7][0] == 1.0f && MakeRatios().rows[7][1] == 7.0f && MakeRatios().rows[7][2] == 3.0f &&
              MakeRatios().rows[7][4] == 1.0f && MakeRatios().rows[7][7] == 1.0f / 7.0f &&
              MakeRatios().rows[3][4] == 0.0f);

// Fills all the control points with the map's default, not just the one that the initial order of
// 1 reads. The cache arrays have no initialisers of their own and are set here.
EvaluatorRecord::EvaluatorRecord() {
    for (MUINT32 i = 0; i < kEvaluatorMaps; ++i) {
        maps1[i].k = maps2[i].k = kMapDefaults[i].k;
        for (int c = 0; c < 4; ++c) {
            for (int p = 0; p < kMaxEvalOrder; ++p) {
                maps1[i].points[p][c] = kMapDefaults[i].point[c];
                for (int q = 0; q < kMaxEvalOrder; ++q) maps2[i].points[p][q][c] = kMapDefaults[i].point[c];
            }
        }
        maps2[i].ForgetParameters();
        for (int p = 0; p < kMaxEvalOrder; ++p) {
            maps2[i].uCoefficients[p] = maps2[i].vCoefficients[p] = 0.0f;
            maps2[i].uBasis[p] = maps2[i].vBasis[p] = maps2[i].uDerivative[p] = maps2[i].vDerivative[p] = 0.0f;
        }
    }
}

// The save stack is raw memory, so each record is constructed in place. Without an allocator or
// memory m_poEntries stays null: Allocated tells the caller, Save and Restore do nothing, and the
// depth stays 0, so CaptureMap never touches the stack.
EvaluatorState::EvaluatorState(GLErrorRecord* poErrors) : m_poErrors(poErrors) {
    if (g_poAllocator == nullptr) return;
    void* pv = g_poAllocator->Alloc(static_cast<MUINT32>(sizeof(EvaluatorRecord) * kAttribStackDepth));
    if (pv == nullptr) return;
    m_poEntries = static_cast<EvaluatorRecord*>(pv);
    for (MUINT32 i = 0; i < kAttribStackDepth; ++i) ::new (&m_poEntries[i]) EvaluatorRecord();
}

// The records hold plain values only, so the memory goes back without destructor calls.
EvaluatorState::~EvaluatorState() {
    if (m_poEntries != nullptr) g_poAllocator->Free(m_poEntries);
}

namespace {
// The fields of a record other than the maps.
void CopySmallFields(EvaluatorRecord& oTo, const EvaluatorRecord& oFrom) {
    // A field added to the record outside the maps has to be listed here too, or a push and pop
    // would not bring it back.
    oTo.autoNormal = oFrom.autoNormal;
    oTo.selectors1 = oFrom.selectors1;
    oTo.grid1Un = oFrom.grid1Un;
    oTo.grid1U1 = oFrom.grid1U1;
    oTo.grid1U2 = oFrom.grid1U2;
    oTo.selectors2 = oFrom.selectors2;
    oTo.grid2Un = oFrom.grid2Un;
    oTo.grid2Vn = oFrom.grid2Vn;
    oTo.grid2U1 = oFrom.grid2U1;
    oTo.grid2U2 = oFrom.grid2U2;
    oTo.grid2V1 = oFrom.grid2V1;
    oTo.grid2V2 = oFrom.grid2V2;
}
// Maps are numbered through both dimensions: 0-8 are one-dimensional, 9-17 two-dimensional, so 11
// is maps2[2].
void CopyMap(EvaluatorRecord& oTo, const EvaluatorRecord& oFrom, MUINT32 uiMap) {
    if (uiMap < kEvaluatorMaps)
        oTo.maps1[uiMap] = oFrom.maps1[uiMap];
    else
        oTo.maps2[uiMap - kEvaluatorMaps] = oFrom.maps2[uiMap - kEvaluatorMaps];
}
}  // namespace

// A save on a full stack is ignored. The new entry starts with no captured map, so the maps in its
// slot are stale until CaptureMap fills them.
void EvaluatorState::Save() {
    if (m_poEntries == nullptr || m_uiDepth >= kAttribStackDepth) return;
    CopySmallFields(m_poEntries[m_uiDepth], *this);
    m_auiCaptured[m_uiDepth++] = 0;
}

// False on an empty stack, with nothing changed. A map without a captured bit has not changed
// since the save and is left as it is.
bool EvaluatorState::Restore() {
    if (m_poEntries == nullptr || m_uiDepth == 0) return false;
    const EvaluatorRecord& oSaved = m_poEntries[--m_uiDepth];
    CopySmallFields(*this, oSaved);
    // Each round takes the lowest set bit and clears it. A mask of 0x401 restores map 0, then map
    // 10, which is maps2[1].
    for (MUINT32 uiBits = m_auiCaptured[m_uiDepth]; uiBits != 0; uiBits &= uiBits - 1) {
        const MUINT32 uiMap = static_cast<MUINT32>(__builtin_ctz(uiBits));
        CopyMap(*this, oSaved, uiMap);
        // The copy brings the cached weights along; dropping them makes the next evaluation work
        // from the restored domain and order.
        if (uiMap >= kEvaluatorMaps) maps2[uiMap - kEvaluatorMaps].ForgetParameters();
    }
    return true;
}

// Copies the live map, so it has to run before the change. With two saves and neither holding map
// 3, the first change fills both and a second one stops at the top entry. After a third save, only
// that new entry takes a copy.
void EvaluatorState::CaptureMap(MUINT32 uiMap) {
    // A save that holds the map has all saves below it holding it too.
    for (MUINT32 d = m_uiDepth; d-- > 0;) {
        if (m_auiCaptured[d] & (1u << uiMap)) return;
        CopyMap(m_poEntries[d], *this, uiMap);
        m_auiCaptured[d] |= 1u << uiMap;
    }
}

// FLT_MAX stands for no parameter kept. Both caches go together, as both depend on the same domain
// and order.
void EvaluatorMap2::ForgetParameters() { keptU = keptV = keptNormalU = keptNormalV = FLT_MAX; }

MUINT32 EvaluatorMap1::Evaluate(GLfloat* pfOut, GLfloat u) const {
    if (!enabled) return 0;
    GLfloat t, s;
    Parameter(u, u1, u2, &t, &s);
    const MINT32 n = order;
    // s is 0 just when t is 1, so the weight is 1 and the result is the last control point
    // exactly, with no division by s.
    if (s == 0.0f) {
        const GLfloat p = Power(t, n - 1);
        for (MINT32 c = 0; c < k; ++c) pfOut[c] = points[n - 1][c] * p;
        return 1;
    }
    GLfloat b[kMaxEvalOrder];
    Bernstein(b, n, t, s);
    for (MINT32 c = 0; c < k; ++c) pfOut[c] = b[0] * points[0][c];
    for (MINT32 i = 1; i < n; ++i)
        for (MINT32 c = 0; c < k; ++c) pfOut[c] = pfOut[c] + b[i] * points[i][c];
    return 1;
}

MUINT32 EvaluatorMap2::Evaluate(GLfloat* pfOut, GLfloat u, GLfloat v) {
    if (!enabled) return 0;
    GLfloat tu, su, tv, sv;
    Parameter(u, u1, u2, &tu, &su);
    Parameter(v, v1, v2, &tv, &sv);
    const MINT32 m = uorder, n = vorder;
    // Points that share one parameter compute only the other's weights again. A NaN differs from
    // itself and so is computed each time.
    if (u != keptU) {
        keptU = u;
        Bernstein(uCoefficients, m, tu, su);
    }
    if (v != keptV) {
        keptV = v;
        Bernstein(vCoefficients, n, tv, sv);
    }
    const GLfloat* U = uCoefficients;
    const GLfloat* V = vCoefficients;
    for (MINT32 c = 0; c < k; ++c) {
        // With s == 0 Bernstein wrote the last weight alone and the rest of the array is stale, so
        // each such edge needs its own sum. su and sv are computed on every call for this choice,
        // even when the weights are kept.
        if (su == 0.0f && sv == 0.0f) {
            pfOut[c] = points[m - 1][n - 1][c] * (U[m - 1] * V[n - 1]);
        } else if (su == 0.0f) {
            GLfloat fSum = V[0] * points[m - 1][0][c];
            for (MINT32 j = 1; j < n; ++j) fSum = fSum + V[j] * points[m - 1][j][c];
            pfOut[c] = U[m - 1] * fSum;
        } else if (sv == 0.0f) {
            GLfloat fSum = U[0] * points[0][n - 1][c];
            for (MINT32 i = 1; i < m; ++i) fSum = fSum + U[i] * points[i][n - 1][c];
            pfOut[c] = V[n - 1] * fSum;
        } else {
            GLfloat fOuter = 0.0f;
            // The inner sum blends row i over v, the outer one blends the rows over u.
            for (MINT32 i = 0; i < m; ++i) {
                GLfloat fInner = V[0] * points[i][0][c];
                for (MINT32 j = 1; j < n; ++j) fInner = fInner + V[j] * points[i][j][c];
                fOuter = i == 0 ? U[0] * fInner : fOuter + U[i] * fInner;
            }
            pfOut[c] = fOuter;
        }
    }
    return 1;
}

MUINT32 EvaluatorMap2::EvaluateWithNormal(GLfloat* pfOut, GLfloat* pfNormal, bool bNormalize, GLfloat u, GLfloat v) {
    if (!enabled) return 0;
    if (u != keptNormalU) {
        keptNormalU = u;
        GLfloat t, s;
        Parameter(u, u1, u2, &t, &s);
        BasisWithDerivative(uBasis, uDerivative, uorder, t, s);
    }
    if (v != keptNormalV) {
        keptNormalV = v;
        GLfloat t, s;
        Parameter(v, v1, v2, &t, &s);
        BasisWithDerivative(vBasis, vDerivative, vorder, t, s);
    }
    GLfloat afPoint[4] = {}, afDu[4] = {}, afDv[4] = {};
    for (MINT32 c = 0; c < k; ++c) {
        for (MINT32 i = 0; i < uorder; ++i) {
            // fA is row i blended with the v weights, fE with the v derivatives. Weighting fA by
            // the u basis gives the point and by the u derivatives the u tangent; fE with the u
            // basis gives the v tangent.
            GLfloat fA = vBasis[0] * points[i][0][c];
            GLfloat fE = vDerivative[0] * points[i][0][c];
            for (MINT32 j = 1; j < vorder; ++j) {
                fA = fA + vBasis[j] * points[i][j][c];
                fE = fE + vDerivative[j] * points[i][j][c];
            }
            afPoint[c] = i == 0 ? uBasis[0] * fA : afPoint[c] + uBasis[i] * fA;
            afDu[c] = i == 0 ? uDerivative[0] * fA : afDu[c] + uDerivative[i] * fA;
            afDv[c] = i == 0 ? uBasis[0] * fE : afDv[c] + uBasis[i] * fE;
        }
        pfOut[c] = afPoint[c];
    }
    GLfloat afTu[3], afTv[3];
    for (int c = 0; c < 3; ++c) {
        // With a fourth component the surface is x / w, and this is the numerator of its
        // derivative. The divisor w * w is left out, which scales a tangent but does not turn it:
        // x = 2, w = 2, dx = 1, dw = 0 gives 2 in place of 0.5. The point itself stays undivided.
        if (k == 4) {
            afTu[c] = afDu[c] * afPoint[3] - afPoint[c] * afDu[3];
            afTv[c] = afDv[c] * afPoint[3] - afPoint[c] * afDv[3];
        } else {
            afTu[c] = afDu[c];
            afTv[c] = afDv[c];
        }
    }
    GLfloat afN[3] = {afTu[1] * afTv[2] - afTu[2] * afTv[1], afTu[2] * afTv[0] - afTu[0] * afTv[2],
                      afTu[0] * afTv[1] - afTu[1] * afTv[0]};
    if (bNormalize) {
        const GLfloat fLength = std::sqrt(afN[0] * afN[0] + afN[1] * afN[1] + afN[2] * afN[2]);
        // Parallel or zero tangents give a zero normal, which is returned as it is to avoid
        // dividing by 0.
        if (fLength != 0.0f) {
            const GLfloat fInverse = 1.0f / fLength;
            for (GLfloat& f : afN) f = f * fInverse;
        }
    }
    for (int c = 0; c < 3; ++c) pfNormal[c] = afN[c];
    return 1;
}

template <class T>
void EvaluatorState::Map1From(GLenum eTarget, GLfloat fU1, GLfloat fU2, GLint iStride, GLint iOrder, const T* pPoints) {
    if (eTarget < kFirstMap1 || eTarget >= kFirstMap1 + kEvaluatorMaps) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    EvaluatorMap1& oMap = maps1[eTarget - kFirstMap1];
    // The checks come before the capture and the first write, so a refused call leaves the map as
    // it was. The stride has to cover the map's own component count.
    if (iOrder < 1 || iStride < oMap.k || iOrder > kMaxEvalOrder || DomainEmpty(fU1, fU2)) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    CaptureMap(eTarget - kFirstMap1);
    oMap.order = iOrder;
    oMap.u1 = fU1;
    oMap.u2 = fU2;
    // Strides count elements of T, not bytes. The 64-bit indices keep the product from overflowing
    // with a huge stride. A three-component map with stride 5 reads its point 2 from elements 10
    // to 12.
    for (MINT64 p = 0; p < iOrder; ++p)
        for (MINT64 c = 0; c < oMap.k; ++c) oMap.points[p][c] = static_cast<GLfloat>(pPoints[p * iStride + c]);
}

template <class T>
void EvaluatorState::Map2From(GLenum eTarget, GLfloat fU1, GLfloat fU2, GLint iUStride, GLint iUOrder, GLfloat fV1,
                              GLfloat fV2, GLint iVStride, GLint iVOrder, const T* pPoints) {
    if (eTarget < kFirstMap2 || eTarget >= kFirstMap2 + kEvaluatorMaps) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    EvaluatorMap2& oMap = maps2[eTarget - kFirstMap2];
    if (iUOrder < 1 || oMap.k > iUStride || iUOrder > kMaxEvalOrder || oMap.k > iVStride || DomainEmpty(fU1, fU2) ||
        iVOrder < 1 || iVOrder > kMaxEvalOrder || DomainEmpty(fV1, fV2)) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    CaptureMap(kEvaluatorMaps + eTarget - kFirstMap2);
    oMap.uorder = iUOrder;
    oMap.vorder = iVOrder;
    oMap.u1 = fU1;
    oMap.u2 = fU2;
    oMap.v1 = fV1;
    oMap.v2 = fV2;
    // The kept weights belong to the old domain and order; without this, an evaluation at the same
    // u or v would use them again.
    oMap.ForgetParameters();
    // With a u stride of 12 and a v stride of 3, point (1, 2) starts at element 18.
    for (MINT64 i = 0; i < iUOrder; ++i)
        for (MINT64 j = 0; j < iVOrder; ++j)
            for (MINT64 c = 0; c < oMap.k; ++c)
                oMap.points[i][j][c] = static_cast<GLfloat>(pPoints[i * iUStride + j * iVStride + c]);
}

void EvaluatorState::Map1(GLenum eTarget, GLfloat fU1, GLfloat fU2, GLint iStride, GLint iOrder, const GLfloat* pf) {
    Map1From(eTarget, fU1, fU2, iStride, iOrder, pf);
}

// The domain is narrowed before the check for equal ends, the points one by one as they are
// stored.
void EvaluatorState::Map1(GLenum eTarget, GLdouble dU1, GLdouble dU2, GLint iStride, GLint iOrder, const GLdouble* pd) {
    Map1From(eTarget, static_cast<GLfloat>(dU1), static_cast<GLfloat>(dU2), iStride, iOrder, pd);
}

void EvaluatorState::Map2(GLenum eTarget, GLfloat fU1, GLfloat fU2, GLint iUStride, GLint iUOrder, GLfloat fV1,
                          GLfloat fV2, GLint iVStride, GLint iVOrder, const GLfloat* pf) {
    Map2From(eTarget, fU1, fU2, iUStride, iUOrder, fV1, fV2, iVStride, iVOrder, pf);
}

void EvaluatorState::Map2(GLenum eTarget, GLdouble dU1, GLdouble dU2, GLint iUStride, GLint iUOrder, GLdouble dV1,
                          GLdouble dV2, GLint iVStride, GLint iVOrder, const GLdouble* pd) {
    Map2From(eTarget, static_cast<GLfloat>(dU1), static_cast<GLfloat>(dU2), iUStride, iUOrder,
             static_cast<GLfloat>(dV1), static_cast<GLfloat>(dV2), iVStride, iVOrder, pd);
}

// Needs no capture, as Save has already copied the grid fields.
void EvaluatorState::MapGrid1(GLint iUn, GLfloat fU1, GLfloat fU2) {
    if (iUn < 1) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    grid1Un = iUn;
    grid1U1 = fU1;
    grid1U2 = fU2;
}

void EvaluatorState::MapGrid2(GLint iUn, GLfloat fU1, GLfloat fU2, GLint iVn, GLfloat fV1, GLfloat fV2) {
    if (iUn < 1 || iVn < 1) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    grid2Un = iUn;
    grid2U1 = fU1;
    grid2U2 = fU2;
    grid2Vn = iVn;
    grid2V1 = fV1;
    grid2V2 = fV2;
}

namespace {
// The selectors of a dimension after map i changed.
template <class Map>
void UpdateSelectors(EvaluatorSelectors& oSelectors, const Map* poMaps, MUINT32 i, MUINT8 ucFlag) {
    // Has to run after the flag is stored, since the vertex and texture cases read the flags of
    // several maps.
    switch (i) {
    case 0: oSelectors.color = ucFlag ? 0 : kNoMap; return;
    case 1: oSelectors.index = ucFlag ? 1 : kNoMap; return;
    case 2: oSelectors.normal = ucFlag ? 2 : kNoMap; return;
    case 7:
    // The four-component map wins over the three-component one while both are enabled.
    case 8: oSelectors.vertex = poMaps[8].enabled ? 8 : poMaps[7].enabled ? 7 : kNoMap; return;
    default:
        oSelectors.texture = kNoMap;
        // Takes the enabled texture map with the most components. With maps 3 and 5 enabled it
        // selects 5, and disabling 5 falls back to 3.
        for (MUINT32 t = 6; t >= 3 && oSelectors.texture == kNoMap; --t)
            if (poMaps[t].enabled) oSelectors.texture = t;
        return;
    }
}
}  // namespace

void EvaluatorState::SetMap1Enabled(MUINT32 uiIndex, MUINT8 ucFlag) {
    // Setting the same value again returns before the capture and so copies no map into the saves.
    if (maps1[uiIndex].enabled == ucFlag) return;
    CaptureMap(uiIndex);
    maps1[uiIndex].enabled = ucFlag;
    UpdateSelectors(selectors1, maps1, uiIndex, ucFlag);
}

void EvaluatorState::SetMap2Enabled(MUINT32 uiIndex, MUINT8 ucFlag) {
    if (maps2[uiIndex].enabled == ucFlag) return;
    CaptureMap(kEvaluatorMaps + uiIndex);
    maps2[uiIndex].enabled = ucFlag;
    UpdateSelectors(selectors2, maps2, uiIndex, ucFlag);
}
