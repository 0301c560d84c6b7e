// Draw-time validation: the dirty areas of a context's GL state derived into
// render-context values and written through the current hardware state
// shadow, step by step in a fixed order.
#include <bit>
#include <cstring>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/HwBackEnd/GLHwStateEmitter.h"
#include "Common/ICD/GL/HwBackEnd/HwStateTarget.h"
#include "Common/ICD/GL/Program/GLSLProgramObject.h"
#include "Common/ICD/GL/Program/GLSLProgramState.h"
#include "Common/ICD/GL/Program/VendorFragmentShader.h"
#include "Common/ICD/GL/State/StencilEmission.h"
#include "Common/ICD/GL/swtnl/SwFragmentOps.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "Common/ICD/GL/NeighbourCalls.h"
#include "Common/ICD/OS/WDDM/GLCoreLink.h"

namespace {

// Takes each dirty area of the context in turn and turns its GL values into hardware codes.
// ValidateAndEmitState is the entry and calls the Emit steps. On/off switches, codes and floats go
// out through SetRegister, WriteExtendedState and WriteStageExtra, while the scissor box, window
// and eye depth range go straight to the target under the device lock. Steps share m_uiDirtyA, the
// emitter's flags and the fog state's rangeFlag, so a step that feeds another must run before it.
enum : MUINT32 {
    kRsDepthEnable = 7,
    kRsShadeMode = 9,
    kRsLogicOp = 12,
    kRsDepthWrite = 14,
    kRsAlphaTest = 15,
    kRsSrcBlend = 19,
    kRsDstBlend = 20,
    kRsDepthFunc = 23,
    kRsAlphaRef = 24,
    kRsAlphaFunc = 25,
    kRsDither = 26,
    kRsBlendEnable = 27,
    kRsFogEnable = 28,
    kRsSpecular = 29,
    kRsFogColor = 34,
    kRsTableFog = 35,
    kRsFogStart = 36,
    kRsFogEnd = 37,
    kRsFogDensity = 38,
    kRsStipple0 = 64,
    kRsVertexFog = 140,
    kRsPointSize = 154,
    kRsPointMin = 155,
    kRsPointSprite = 156,
    kRsPointMax = 166,
    kRsColorMask0 = 168,
    kRsBlendOp = 171,
    kRsScissorEnable = 174,
    kRsColorMask1 = 190,
    kRsSrcBlendAlpha = 207,
    kRsDstBlendAlpha = 208,
    kRsBlendOpAlpha = 209,
};
// A separate number space from the enum above: 9 is the shade mode for SetRegister but the line
// stipple for WriteExtendedState, so each constant belongs with its own writer.
enum : MUINT32 {
    kEsPointSmooth = 6,
    kEsLineSmooth = 7,
    kEsFogCoordinate = 19,
    kEsPolygonSmooth = 8,
    kEsLineStipple = 9,
    kEsPolygonStipple = 10,
    kEsLineStipplePattern = 22,
    kEsMultisample = 23,
    kEsCoverageInvert = 24,
    kEsCoverageValue = 25,
    kEsSpriteLowerLeft = 26,
    kEsPointPolygons = 29,
    kEsFixedFragment = 30,
};
constexpr MUINT32 kSxCoordReplace = 13;
constexpr MUINT32 kDeviceLockEmit = 12;
constexpr MUINT32 kForceScissorEnable = 0x80;  // in the second dirty word
constexpr MUINT32 kPointSpriteUnits = 4;
constexpr GLfloat kLowerLeft = 36001.0f;  // GL_LOWER_LEFT held as a float

// Registers hold 32-bit words, so a float travels as its bit pattern: 1.0f becomes 0x3F800000, not
// 1.
MUINT32 Bits(GLfloat f) { return std::bit_cast<MUINT32>(f); }

// Every mode other than EXP2 and LINEAR, EXP included, gives 1.
MUINT32 FogModeCode(GLenum e) { return e == glenum::EXP2 ? 2 : e == glenum::LINEAR ? 3 : 1; }

// Multiples of 5 (0, 5, 10, 15) are the diagonal. The comparison is exact, so a matrix that
// returns to identity with a rounding residue counts as changed, and so does one holding a NaN.
bool IsIdentity(const GLMatrix4& m) {
    for (int i = 0; i < 16; ++i)
        if (m[i] != (i % 5 == 0 ? 1.0f : 0.0f)) return false;
    return true;
}

// The integer part of a float, saturated to the 32-bit range (NaN gives 0).
MINT64 Truncate(double d) {
    // NaN and the range limits are tested before the cast, because converting a double that the
    // integer type can't hold is undefined.
    if (!(d == d)) return 0;
    if (d >= 2147483647.0) return 2147483647;
    if (d <= -2147483648.0) return -2147483648LL;
    return static_cast<MINT64>(d);
}

}  // namespace

// Adding 0.5 before truncation rounds to nearest: 0.5 gives 128 and 1.0 gives 255, so opaque red
// packs to 0xFFFF0000. The mask keeps a channel inside its byte but doesn't clamp, so components
// are expected in [0, 1].
MUINT32 PackColorArgb(const GLfloat* c) {
    auto channel = [](GLfloat v) { return static_cast<MUINT32>(Truncate(v * 255.0f + 0.5f)) & 0xFF; };
    return channel(c[3]) << 24 | channel(c[0]) << 16 | channel(c[1]) << 8 | channel(c[2]);
}

// Sprites win over smoothing, and the capability counts only once the caps are valid. EmitPoints
// and EmitPolygons share this test so that real points and polygons drawn as points agree.
bool GLHwStateEmitter::AntialiasedPointsPossible() const {
    return m_ucCapsValid && m_ucAntialiasedPoints && !m_poExec->Point().spriteEnabled &&
           m_poExec->Point().smoothEnabled;
}

void GLHwStateEmitter::ValidateAndEmitState() {
    NoteNeighbourCall(NeighbourCall::ValidateAndEmitState);
    // With no shadow or device nothing is written, and the steps below may use both without
    // testing them again.
    if (CurrentShadow() == nullptr || m_poDevice == nullptr) return;
    GLApiExec& x = *m_poExec;
    // This must stay a reference: EmitDepthRangeFromProjection raises kDirtyFog in this word, and
    // the EmitFogMode test near the end has to see it.
    const MUINT32& d = x.m_uiDirtyA;  // re-read after every step

    if (x.DrawBuffer().m_uiDirty != 0) EmitFragmentOpState(*this, x.DrawBuffer().m_uiDirty);
    if (d & kDirtyDepth) EmitDepth();
    // Programs count here because an active fragment program switches the fog blend off.
    if (d & (kDirtyFog | kDirtyPrograms)) EmitFog();
    // Fog counts here because the colour-sum enable, which drives specular when lighting is off,
    // lives in the fog state.
    if (d & (kDirtyLighting | kDirtyFog)) EmitShading();
    if (d & kDirtyLine) EmitLines();
    if (d & kDirtyPoint) EmitPoints();
    if (d & kDirtyPolygon) EmitPolygons();
    if (d & (kDirtyPoint | kDirtyPolygon)) {
        const PolygonState& p = x.Polygon();
        // Must follow EmitPoints, which writes the plain size to the same register when the point
        // state is dirty; in the other order 1.0 would replace 1.001.
        if (p.smoothEnabled && x.Point().size == 1.0f && (p.frontMode == glenum::POINT || p.backMode == glenum::POINT))
            SetRegister(kRsPointSize, Bits(1.001f));
    }
    if (d & kDirtyStipple) EmitPolygonStipple();
    if (d & kDirtyScissor) EmitScissor();
    if (d & kDirtyStencil) EmitStencilState(*this, x);
    EmitTextureSelection();
    if (d & kDirtyPrograms) WriteExtendedState(kEsFixedFragment, x.GlslProgram().HasFragmentShader() ? 0 : 1);
    {
        const GLApiFragShaderRecord& f = x.FragShader();
        const FragShader* poShader = f.Current();
        // A pending rebind is handled even with the extension off, whereas dirty programs or
        // constants matter only for an enabled, current shader.
        if (f.m_ucRebindPending ||
            (f.m_ucEnabled && poShader != nullptr && (poShader->m_ucProgramDirty || poShader->m_ucConstantsDirty)))
            EmitFragmentShaderExtension();
    }
    // The extension's shader stands in for the texture environment while it is on.
    if ((d & kDirtyTexture) && !x.GlslProgram().HasFragmentShader() && !x.FragShader().m_ucEnabled)
        EmitTextureEnvironment(0);
    // In wide-span mode EmitViewport chooses its rectangle by whether the model-view matrix is
    // identity, so a matrix change alone can move the window.
    if ((d & kDirtyViewport) || (m_ucWideSpanMode && (x.Transform().m_uiDirty & kTransformModelView))) EmitViewport();
    // Goes before EmitFogMode, which reads the rangeFlag set here.
    if (x.Transform().m_uiDirty & kTransformProjection) EmitDepthRangeFromProjection();
    if (d & kDirtyFog) EmitFogMode();
    if (d & kDirtyMultisample) EmitMultisample();
}

void GLHwStateEmitter::EmitDepth() {
    GLApiExec& x = *m_poExec;
    if (x.Framebuffer().m_ucDepthPresent) {
        SetRegister(kRsDepthEnable, x.Depth().testEnabled);
        SetRegister(kRsDepthWrite, x.Depth().writeMask);
        SetRegister(kRsDepthFunc, CompareCode(x.Depth().func));
    } else {
        // The depth function keeps its last value, as nothing is compared while the test is off.
        SetRegister(kRsDepthEnable, 0);
        SetRegister(kRsDepthWrite, 0);
    }
}

void GLHwStateEmitter::EmitFog() {
    const FogState& f = m_poExec->Fog();
    // A fragment program or shader takes the place of fog (GL 2.0 section
    // 3.11; an ARB program's fog option is built into the program itself):
    // the board's fog blend stays off under it.
    const GLSLProgramObject* poFragment = m_poExec->GlslProgram().EffectiveFragmentProgram();
    // An effective program without a fragment part leaves fog to the application's own enable.
    const bool bProgram = poFragment != nullptr && poFragment->m_ucHasFragment;
    SetRegister(kRsFogEnable, bProgram ? 0u : f.enabled);
    SetRegister(kRsFogColor, PackColorArgb(f.color));
    SetRegister(kRsFogDensity, Bits(f.density));
    SetRegister(kRsFogStart, Bits(f.start));
    SetRegister(kRsFogEnd, Bits(f.end));
}

void GLHwStateEmitter::EmitShading() {
    const LightingState& l = m_poExec->Lighting();
    SetRegister(kRsShadeMode, l.shadeModel == glenum::FLAT ? 1 : 2);
    // With lighting on, the colour control decides; with it off, the colour sum does. The result
    // is also mirrored in m_uiFlags.
    const MUINT32 uiSpecular =
        l.lightingEnabled ? (l.colorControl == 0x81FA ? 1u : 0u) : (m_poExec->Fog().colorSumEnabled ? 1u : 0u);
    SetRegister(kRsSpecular, uiSpecular);
    m_uiFlags = uiSpecular ? m_uiFlags | kFlagSeparateSpecular : m_uiFlags & ~kFlagSeparateSpecular;
}

void GLHwStateEmitter::EmitLines() {
    const PointLineState& l = m_poExec->Line();
    // A pattern of all ones drops no pixel, so it is treated as no stipple at all.
    const bool bStippled = l.stippleEnabled && l.stipplePattern != 0xFFFF;
    // The width is truncated, not rounded: 1.9 is still a thin line and 2.0 is a wide one.
    const bool bWide = Truncate(l.width) > 1;
    // Smoothing gives way only when a line is both stippled and wide; either one alone keeps it.
    WriteExtendedState(kEsLineSmooth, bStippled && l.smoothEnabled && bWide ? 0 : l.smoothEnabled);
    WriteExtendedState(kEsLineStipple, bStippled ? 1 : 0);
    m_uiFlags = bStippled ? m_uiFlags | kFlagLineStipple : m_uiFlags & ~kFlagLineStipple;
    const bool bWideLine = bWide && !m_poExec->FragShader().m_ucEnabled;
    m_uiFlags = bWideLine ? m_uiFlags | kFlagWideLine : m_uiFlags & ~kFlagWideLine;
    // Pattern in the high half, repeat count in the low: pattern 0x00FF with repeat 3 gives
    // 0x00FF0003.
    WriteExtendedState(kEsLineStipplePattern,
                       static_cast<MUINT32>(l.stipplePattern) << 16 | (l.stippleRepeat & 0xFFFF));
}

void GLHwStateEmitter::EmitPoints() {
    GLApiExec& x = *m_poExec;
    const PointParameterState& p = x.Point();
    const GLDrawTable* poTable = m_poRecord->drawTable;
    // Depends on the mode of the draw table as well as on point state; with no table, smoothing is
    // written as off.
    const bool bPointsDrawn = poTable != nullptr && poTable->modeWord == glenum::POINTS;
    WriteExtendedState(kEsPointSmooth, bPointsDrawn && AntialiasedPointsPossible() ? 1 : 0);
    SetRegister(kRsPointSize, Bits(p.size));
    GLfloat fMin = p.minSize, fMax = p.maxSize;
    // Crossed limits are settled in favour of the minimum: 10 and 4 become 10 and 10. The limits
    // for smooth or plain points are applied afterwards, so a smooth range of 0 to 64 goes out as
    // 0.25 to 32.
    if (fMin > fMax) fMax = fMin;
    if (p.smoothEnabled) {
        if (fMax > 32.0f) fMax = 32.0f;
        if (fMin <= 0.25f) fMin = 0.25f;
    } else {
        if (fMax > 2048.0f) fMax = 2048.0f;
        if (fMin <= 1.0f) fMin = 1.0f;
    }
    SetRegister(kRsPointMin, Bits(fMin));
    SetRegister(kRsPointMax, Bits(fMax));
    // Each unit's coordinate replacement reaches the set-up through its
    // stage; the render core's sprite enable replaces the coordinates of
    // every unit, so it is on only when GL replaces those of all four.
    bool bAllReplaced = p.spriteEnabled != 0;
    for (MUINT32 u = 0; u < kPointSpriteUnits; ++u) {
        // Written for all four units even with sprites off, so a replacement left from an earlier
        // draw is cleared.
        const MUINT32 uiReplace = p.spriteEnabled && x.Texture().units[u].env.coordReplace ? 1 : 0;
        WriteStageExtra(u, kSxCoordReplace, uiReplace);
        bAllReplaced = bAllReplaced && uiReplace != 0;
    }
    SetRegister(kRsPointSprite, bAllReplaced ? 1 : 0);
    WriteExtendedState(kEsSpriteLowerLeft, p.spriteEnabled && p.spriteOrigin == kLowerLeft ? 1 : 0);
}

void GLHwStateEmitter::EmitPolygons() {
    GLApiExec& x = *m_poExec;
    const PolygonState& p = x.Polygon();
    // An all-set stipple masks nothing, so it is left off; this reads the class held with the
    // pattern.
    WriteExtendedState(kEsPolygonStipple, p.stippleEnabled && x.Stipple().m_uiClass != kStippleAllSet ? 1 : 0);
    WriteExtendedState(kEsPolygonSmooth, p.smoothEnabled);
    const bool bFront = p.frontMode == glenum::POINT, bBack = p.backMode == glenum::POINT;
    MUINT32 uiPointMode = 0;
    if ((bFront || bBack) && AntialiasedPointsPossible()) {
        // The bits follow winding, not face: 2 stands for counter-clockwise polygons and 1 for
        // clockwise ones. Front-only points give 2 when the front is CCW and 1 when it is CW; both
        // faces give 3 either way.
        if (p.frontFace == glenum::CCW)
            uiPointMode = (bFront ? 2 : 0) + (bBack ? 1 : 0);
        else if (p.frontFace == glenum::CW)
            uiPointMode = (bFront ? 1 : 0) + (bBack ? 2 : 0);
    }
    WriteExtendedState(kEsPointPolygons, uiPointMode);
}

void GLHwStateEmitter::EmitPolygonStipple() {
    const PolygonStippleState& s = m_poExec->Stipple();
    auto row = [&](MUINT32 i) {
        MUINT32 w;
        std::memcpy(&w, s.pattern + 4 * i, 4);
        return ReverseBitsInBytes(w);
    };
    // For a uniform class row 0 fills all 32 registers, so the class must match the pattern, or
    // the other rows are lost.
    const bool bUniform = s.m_uiClass != kStippleMixed;
    for (MUINT32 i = 0; i < 32; ++i) SetRegister(kRsStipple0 + i, row(bUniform ? 0 : i));
}

void GLHwStateEmitter::EmitScissor() {
    GLApiExec& x = *m_poExec;
    const ScissorState& s = x.Scissor();
    // The second dirty word can force the enable out even when the cache
    // holds it: the cache is made to differ first.
    HwStateShadow* poShadow = CurrentShadow();
    if (x.m_uiDirtyB & kForceScissorEnable) poShadow->renderStates[kRsScissorEnable] = ~static_cast<MUINT32>(s.enabled);
    SetRegister(kRsScissorEnable, s.enabled);
    // The box is left as it was while the test is off; enabling it comes back through here and
    // writes the current one.
    if (!s.enabled) return;
    // Held in 64 bits so that x + width can't overflow when both are large 32-bit values.
    const MINT64 iDrawW = x.GetDrawableWidth(), iDrawH = x.GetDrawableHeight();
    MINT64 bx = s.x, by = s.y, bw = s.width, bh = s.height;
    // Trims the part past the drawable's edge: x 700 and width 200 in a drawable 800 wide leave
    // width 100.
    if (bx + bw - iDrawW > 0) bw -= bx + bw - iDrawW;
    if (by + bh - iDrawH > 0) bh -= by + bh - iDrawH;
    const bool bWindow = !x.Framebuffer().IsObjectBound();
    // Windows are flipped from GL's bottom-left origin, using the height already trimmed: y 10 and
    // height 100 in a drawable 600 high give 490. Framebuffer objects keep GL's own y.
    if (bWindow) by = iDrawH - bh - by;
    // In wide-span mode a partial box is squeezed into the middle third: in a drawable 2400 wide,
    // x 300 and width 600 become 900 and 200. A box covering the whole drawable keeps its full
    // span.
    if (bWindow && m_ucWideSpanMode && !(bx == 0 && by == 0 && bw == iDrawW && bh == iDrawH)) {
        bx = bx / 3 + iDrawW / 3;
        bw = bw / 3;
    }
    DeviceLockGuard oLock(m_poDevice, kDeviceLockEmit);
    Target()->SetScissorRect(static_cast<MINT32>(bx), static_cast<MINT32>(by), static_cast<MINT32>(bw),
                             static_cast<MINT32>(bh));
}

void GLHwStateEmitter::EmitViewport() {
    GLApiExec& x = *m_poExec;
    const ViewportState& v = x.Viewport();
    const bool bFramebuffer = x.Framebuffer().IsObjectBound();
    MINT32 vx = v.x, vy = bFramebuffer ? v.glY : v.y, vw = v.width, vh = v.height;
    if (!bFramebuffer && m_ucWideSpanMode) {
        const MINT32 iDrawW = x.GetDrawableWidth(), iDrawH = x.GetDrawableHeight();
        const bool bWhole = vx == 0 && vy == 0 && vw == iDrawW && vh == iDrawH;
        // Only a viewport over the whole drawable with a non-identity model-view matrix keeps the
        // full span. With an identity matrix, a 2400-wide one shrinks to x 800 and width 800.
        if (!(bWhole && !IsIdentity(*x.Transform().m_oModelView.Top()))) {
            vx = vx / 3 + iDrawW / 3;
            vw = vw / 3;
        }
    }
    DeviceLockGuard oLock(m_poDevice, kDeviceLockEmit);
    Target()->SetWindow(vx, vy, vw, vh, bFramebuffer ? 1 : 0);
}

void GLHwStateEmitter::EmitDepthRangeFromProjection() {
    GLApiExec& x = *m_poExec;
    const GLMatrix4& m = *x.Transform().m_oProjection.Top();
    GLfloat fNear = 1.0f, fFar = 1.0f;
    // -1 here marks a perspective matrix in column-major storage, and the planes are solved back
    // from its depth terms. For near 1 and far 3, m[10] is -2 and m[14] is -3, giving -3 / -3 = 1
    // and -3 / -1 = 3. Any other matrix sends 1 and 1 and sets rangeFlag, which rules out table
    // fog.
    if (m[11] == -1.0f) {
        fNear = m[14] / (m[10] - 1.0f);
        fFar = m[14] / (m[10] + 1.0f);
        x.Fog().rangeFlag = 0;
    } else {
        x.Fog().rangeFlag = 1;
    }
    // The choice between table and vertex fog hangs on rangeFlag, so fog is marked dirty even if
    // the application never touched it.
    x.m_uiDirtyA |= kDirtyFog;
    DeviceLockGuard oLock(m_poDevice, kDeviceLockEmit);
    Target()->SetEyeDepthRange(fNear, fFar);
}

void GLHwStateEmitter::EmitFogMode() {
    const FogState& f = m_poExec->Fog();
    const MUINT32 uiMode = FogModeCode(f.mode);
    // One register gets the mode and the other 0, so fog is never applied twice: LINEAR goes out
    // as 3 and 0, or as 0 and 3.
    const bool bTable = f.rangeFlag == 0 && f.coordinateSource == 0x8452;
    SetRegister(kRsTableFog, bTable ? uiMode : 0);
    SetRegister(kRsVertexFog, bTable ? 0 : uiMode);
    // Vertex fog takes its distance from the vertex's fog coordinate, not
    // from the eye depth, while the source is the fog coordinate.
    WriteExtendedState(kEsFogCoordinate, f.coordinateSource == glenum::FOG_COORDINATE ? 1 : 0);
}

void GLHwStateEmitter::EmitMultisample() {
    const MultisampleState& m = m_poExec->Multisample();
    // The switches combine as bits: alpha to coverage with sample coverage gives 6.
    WriteExtendedState(kEsMultisample,
                       (m.alphaToCoverage ? 2u : 0) | (m.sampleCoverage ? 4u : 0) | (m.alphaToOne ? 8u : 0));
    WriteExtendedState(kEsCoverageValue, Bits(m.coverageValue));
    WriteExtendedState(kEsCoverageInvert, m.coverageInvert);
}
