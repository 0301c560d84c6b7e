// Evaluators: nine one- and nine two-dimensional maps with their control
// points and domains, the two grids, the auto-normal flag and the active-map
// selectors the vertex paths read. A map turns a parameter into a point of
// up to four floats through its Bernstein polynomials, in single precision.
#pragma once

#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/GL/State/GLSaveStack.h"

constexpr MUINT32 kEvaluatorMaps = 9;
constexpr MINT32 kMaxEvalOrder = 8;
constexpr MUINT32 kNoMap = 9;  // selector of no active map
constexpr GLenum kFirstMap1 = glenum::MAP1_COLOR_4;
constexpr GLenum kFirstMap2 = glenum::MAP2_COLOR_4;

// (d - i + 1) / i for 1 <= i <= d in row d, 1 in column 0, 0 elsewhere:
// turns the Bernstein value of index i - 1 into that of index i.
struct BernsteinRatioTable {
    GLfloat rows[8][8];
};
extern const BernsteinRatioTable kBernsteinRatios;

class EvaluatorMap {
public:
    MUINT8 enabled = 0;
    MINT32 k = 0;  // components per control point
};

class EvaluatorMap1 : public EvaluatorMap {
public:
    // 1 with k floats written when enabled; 0 and nothing written otherwise.
    MUINT32 Evaluate(GLfloat* pfOut, GLfloat u) const;

    MINT32 order = 1;
    GLfloat points[kMaxEvalOrder][4];
    GLfloat u1 = 0.0f, u2 = 1.0f;
};

class EvaluatorMap2 : public EvaluatorMap {
public:
    MUINT32 Evaluate(GLfloat* pfOut, GLfloat u, GLfloat v);
    // As Evaluate, and the surface normal (normalised when asked) in three floats.
    MUINT32 EvaluateWithNormal(GLfloat* pfOut, GLfloat* pfNormal, bool bNormalize, GLfloat u, GLfloat v);
    // The coefficients computed again at the next evaluation.
    void ForgetParameters();

    MINT32 uorder = 1, vorder = 1;
    GLfloat points[kMaxEvalOrder][kMaxEvalOrder][4];  // (u index i, v index j)
    GLfloat u1 = 0.0f, u2 = 1.0f, v1 = 0.0f, v2 = 1.0f;
    // Evaluate's cache: the parameters its coefficients belong to.
    GLfloat keptU, keptV;
    GLfloat uCoefficients[kMaxEvalOrder], vCoefficients[kMaxEvalOrder];
    // EvaluateWithNormal's own cache, so neither form reads the other's arrays.
    GLfloat keptNormalU, keptNormalV;
    GLfloat uBasis[kMaxEvalOrder], vBasis[kMaxEvalOrder];
    GLfloat uDerivative[kMaxEvalOrder], vDerivative[kMaxEvalOrder];
};

// The five selectors of a dimension: vertex, index, colour, normal, texture.
struct EvaluatorSelectors {
    MUINT32 vertex = kNoMap, index = kNoMap, color = kNoMap, normal = kNoMap, texture = kNoMap;
};

// What glPushAttrib(GL_EVAL_BIT) saves.
struct EvaluatorRecord {
    EvaluatorRecord();

    MUINT8 autoNormal = 0;
    EvaluatorMap1 maps1[kEvaluatorMaps];
    EvaluatorSelectors selectors1;
    MINT32 grid1Un = 1;
    GLfloat grid1U1 = 0.0f, grid1U2 = 1.0f;
    EvaluatorMap2 maps2[kEvaluatorMaps];
    EvaluatorSelectors selectors2;
    MINT32 grid2Un = 1, grid2Vn = 1;
    GLfloat grid2U1 = 0.0f, grid2U2 = 1.0f, grid2V1 = 0.0f, grid2V2 = 1.0f;
};

// The saves of glPushAttrib(GL_EVAL_BIT) copy the small fields at once and a
// map only when it is about to change while saved (its control points are
// most of the record), so a push and pop that change no map copy no map.
class EvaluatorState : public EvaluatorRecord {
public:
    explicit EvaluatorState(GLErrorRecord* poErrors);
    ~EvaluatorState();
    bool Allocated() const { return m_poEntries != nullptr; }
    void Save();
    bool Restore();
    const EvaluatorRecord& AttributeRecord() const { return *this; }

    void Map1(GLenum eTarget, GLfloat fU1, GLfloat fU2, GLint iStride, GLint iOrder, const GLfloat* pfPoints);
    void Map1(GLenum eTarget, GLdouble dU1, GLdouble dU2, GLint iStride, GLint iOrder, const GLdouble* pdPoints);
    void Map2(GLenum eTarget, GLfloat fU1, GLfloat fU2, GLint iUStride, GLint iUOrder, GLfloat fV1, GLfloat fV2,
              GLint iVStride, GLint iVOrder, const GLfloat* pfPoints);
    void Map2(GLenum eTarget, GLdouble dU1, GLdouble dU2, GLint iUStride, GLint iUOrder, GLdouble dV1, GLdouble dV2,
              GLint iVStride, GLint iVOrder, const GLdouble* pdPoints);
    void MapGrid1(GLint iUn, GLfloat fU1, GLfloat fU2);
    void MapGrid2(GLint iUn, GLfloat fU1, GLfloat fU2, GLint iVn, GLfloat fV1, GLfloat fV2);

    bool IsMap1Enabled(MUINT32 uiIndex) const { return maps1[uiIndex].enabled != 0; }
    bool IsMap2Enabled(MUINT32 uiIndex) const { return maps2[uiIndex].enabled != 0; }
    void SetMap1Enabled(MUINT32 uiIndex, MUINT8 ucFlag);
    void SetMap2Enabled(MUINT32 uiIndex, MUINT8 ucFlag);

    GLErrorRecord* m_poErrors;

private:
    // Map i (maps2: 9 + i) about to change: every save that does not hold it yet takes it now.
    void CaptureMap(MUINT32 uiMap);

    EvaluatorRecord* m_poEntries = nullptr;
    MUINT32 m_auiCaptured[kAttribStackDepth] = {};
    MUINT32 m_uiDepth = 0;

    template <class T>
    void Map1From(GLenum eTarget, GLfloat fU1, GLfloat fU2, GLint iStride, GLint iOrder, const T* pPoints);
    template <class T>
    void Map2From(GLenum eTarget, GLfloat fU1, GLfloat fU2, GLint iUStride, GLint iUOrder, GLfloat fV1, GLfloat fV2,
                  GLint iVStride, GLint iVOrder, const T* pPoints);
};
