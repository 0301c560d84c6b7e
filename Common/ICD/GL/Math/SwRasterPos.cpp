/*
 * Computes the current raster position, either by carrying an object point through model-view,
 * projection, clipping and viewport, or by taking window coordinates directly. Both routes first
 * note their input in a per-thread record, then write the attribute record of the given block, and
 * on success finish by copying the current colours and texture coordinates beside the position.
 * They also leave a kept point there, which the eye-distance routine later transforms by whichever
 * model-view matrix is on top at that time.
 */
#include "Common/ICD/GL/Math/SwRasterPos.h"

#include <cmath>
#include <cstring>

#include "Common/ICD/GL/Context/GLContext.h"

RasterPosNote& ThreadRasterPosNote() {
    static thread_local RasterPosNote oNote;
    return oNote;
}

namespace {

void Note(char cRoutine, const GLfloat* pfPoint) {
    RasterPosNote& oNote = ThreadRasterPosNote();
    oNote.routine = cRoutine;
    std::memcpy(oNote.point, pfPoint, sizeof oNote.point);
}

// The raster colour and texture coordinates follow the current ones.
void TakeCurrentAttributes(CurrentAttribRecord& r) {
    std::memcpy(r.rasterColor, r.color, sizeof r.rasterColor);
    std::memcpy(r.rasterSecondaryColor, r.secondaryColor, sizeof r.rasterSecondaryColor);
    r.rasterIndex = r.colorIndex;
    std::memcpy(r.rasterTexCoords, r.texCoords, sizeof r.rasterTexCoords);
}

}  // namespace

void TransformRasterPos(CurrentAttribStack* poBlock, const GLfloat* pfPoint) {
    // Noted before the context check, so a call without a context still leaves its trace.
    Note('T', pfPoint);
    CurrentAttribRecord& r = poBlock->AttributeRecord();
    GLContext* poContext = poBlock->Context();
    if (poContext == nullptr) return;
    GLApiExec& oExec = poContext->m_oExec;
    TransformState& oTransform = oExec.Transform();
    GLfloat afEye[4], afClip[4];
    GLMatrix4::TransformPoint(GLVec4::Load(pfPoint), *oTransform.m_oModelView.Top()).Store(afEye);
    GLMatrix4::TransformPoint(GLVec4::Load(afEye), *oTransform.m_oProjection.Top()).Store(afClip);
    // Cleared ahead of the clip tests, so a rejected point clears it too.
    oTransform.m_uiRasterDirty = 0;
    const GLfloat w = afClip[3];
    // Outside the clip volume (or at w = 0) the raster position is invalid.
    bool bInside = w != 0.0f;
    // A negative w fails here as well, since -w then exceeds w. With w = 2, each of x, y and z
    // must lie in [-2, 2].
    for (MUINT32 k = 0; k < 3 && bInside; ++k) bInside = -w <= afClip[k] && afClip[k] <= w;
    for (MUINT32 p = 0; p < kClipPlanes && bInside; ++p) {
        if (!oTransform.clipPlaneEnabled[p]) continue;
        const GLfloat* pl = oTransform.clipPlanes[p];
        // The planes are tested against the eye-space point, and a point exactly on a plane counts
        // as inside.
        bInside = pl[0] * afEye[0] + pl[1] * afEye[1] + pl[2] * afEye[2] + pl[3] * afEye[3] >= 0.0f;
    }
    // An invalid raster position leaves the rest of the raster state as it was.
    if (!bInside) {
        r.rasterValid = 0;
        return;
    }
    // Despite the field's name this keeps the object-space point, because ComputeEyeDistance
    // applies the model-view matrix itself.
    std::memcpy(r.rasterEyePoint, pfPoint, sizeof r.rasterEyePoint);
    MINT32 aiViewport[4];
    oExec.Viewport().GetRect(aiViewport);
    const ViewportState& oViewport = oExec.Viewport();
    const GLfloat fX = afClip[0] / w, fY = afClip[1] / w, fZ = afClip[2] / w;
    // Maps [-1, 1] onto the viewport: with origin 10 and width 200, fX = 0.5 gives 1.5 * 0.5 * 200
    // + 10 = 160.
    r.rasterPosition[0] = (fX + 1.0f) * 0.5f * static_cast<GLfloat>(aiViewport[2]) + static_cast<GLfloat>(aiViewport[0]);
    r.rasterPosition[1] = (fY + 1.0f) * 0.5f * static_cast<GLfloat>(aiViewport[3]) + static_cast<GLfloat>(aiViewport[1]);
    r.rasterPosition[2] = (fZ + 1.0f) * 0.5f * (oViewport.depthFar - oViewport.depthNear) + oViewport.depthNear;
    r.rasterPosition[3] = w;
    r.rasterValid = 1;
    TakeCurrentAttributes(r);
    if (oExec.RenderMode().m_eRenderMode == glenum::SELECT)
        oExec.Selection().RecordHit(r.rasterPosition[2], r.rasterPosition[2]);
}

void SetWindowRasterPos(CurrentAttribStack* poBlock, const GLfloat* pfPoint) {
    Note('W', pfPoint);
    CurrentAttribRecord& r = poBlock->AttributeRecord();
    GLContext* poContext = poBlock->Context();
    GLfloat fNear = 0.0f, fFar = 1.0f;
    if (poContext != nullptr) {
        fNear = poContext->m_oExec.Viewport().depthNear;
        fFar = poContext->m_oExec.Viewport().depthFar;
    }
    // Clamped before the depth range is applied: z = 1.5 becomes 1 and lands exactly on fFar.
    const GLfloat fZ = pfPoint[2] < 0.0f ? 0.0f : (pfPoint[2] > 1.0f ? 1.0f : pfPoint[2]);
    r.rasterPosition[0] = pfPoint[0];
    r.rasterPosition[1] = pfPoint[1];
    r.rasterPosition[2] = fNear + fZ * (fFar - fNear);
    r.rasterPosition[3] = 1.0f;
    r.rasterValid = 1;
    // The kept point of a window position is the null vector: distance 0
    // under every model-view matrix.
    for (GLfloat& f : r.rasterEyePoint) f = 0.0f;
    TakeCurrentAttributes(r);
}

GLfloat ComputeEyeDistance(CurrentAttribStack* poBlock) {
    const CurrentAttribRecord& r = poBlock->AttributeRecord();
    GLContext* poContext = poBlock->Context();
    if (poContext == nullptr) return 0.0f;
    // After a window position the kept w is 0 too, so the matrix's translation drops out and the
    // length is 0.
    GLfloat afEye[4];
    GLMatrix4::TransformPoint(GLVec4::Load(r.rasterEyePoint), *poContext->m_oExec.Transform().m_oModelView.Top())
        .Store(afEye);
    return std::sqrt(afEye[0] * afEye[0] + afEye[1] * afEye[1] + afEye[2] * afEye[2]);
}
