// The software path's output: the processed-vertex format, the reservation
// in the buffer set's vertex buffer (and its mirror), the processed vertices
// and their range draws.
#include <math.h>
#include <string.h>

#include <array>
#include <utility>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/HwBackEnd/HwStateShadow.h"
#include "Common/ICD/GL/State/RasterState.h"
#include "Common/ICD/GL/State/SmallStates.h"
#include "Common/ICD/GL/Texture/TextureState.h"
#include "Common/ICD/GL/Vertex/SoftwareVertexPath.h"

SwOutputFormat DeriveSwOutputFormat(const SwOutputInputs& r) {
    SwOutputFormat f;
    f.word0 = kSwRecordWord0;
    f.size = 32;
    if (r.separateSpecular || (r.fogEnabled && (r.fogSecondFlag || !r.fogCoordFromDepth)) ||
        (!r.lightingEnabled && r.colorSumEnabled)) {
        f.word0 = (f.word0 & ~0xFF00u) | kSwRecordSecondary;
        f.size = 48;
    }
    if (r.pointSize) {
        f.word0 |= kSwRecordPointSize;
        f.size += 4;
    }
    bool abPresent[4] = {};
    MUINT32 n = 0;
    for (MUINT32 k = 0; k < 4; ++k) {
        if (!r.textureEnabled[k]) continue;
        abPresent[k] = true;
        f.word0 |= 4u << SwSetCodeShift(k);
        f.size += 16;
        n += 1;
        if (r.depthCompare[k]) {
            f.depthEncode = 1;
            f.depthUnit = k;
            f.depthSign = r.compareLequal[k];
        }
    }
    auto addSet = [&](MUINT32 k) {
        abPresent[k] = true;
        f.word0 |= 4u << SwSetCodeShift(k);
        f.size += 16;
        n += 1;
    };
    if (f.depthEncode && !r.fragmentShaderExt && n < 4 && !abPresent[n]) {
        f.depthSet = static_cast<MINT32>(n);
        addSet(n);
    }
    if (r.lineStipple || r.polygonStipple) {
        f.extraSet = static_cast<MINT32>(n);
        if (n < 4 && !abPresent[n])
            addSet(n);
        else
            f.clearStipple = 1;
    }
    return f;
}

void SwDepthEncode(GLfloat r, GLfloat q, GLfloat s, MUINT8 ucSign, GLfloat* pfOut) {
    const GLfloat fBias = ucSign ? q * (1.0f / 1024.0f) : q * (-1.0f / 1024.0f);
    GLfloat t = (r - fBias) * s;
    // Clamped before the integer conversion: t of NaN or infinity (all-zero r
    // gives an infinite scale) converts to nothing undefined.
    if (!(t > 0.0f)) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    GLfloat d = floorf(16777216.0f * t);
    if (d > 16777215.0f) d = 16777215.0f;
    const MUINT32 ui = static_cast<MUINT32>(d);
    const MUINT32 auiBytes[3] = {ui >> 16, (ui >> 8) & 0xFF, ui & 0xFF};
    for (MUINT32 k = 0; k < 3; ++k) {
        const GLfloat x = static_cast<GLfloat>(auiBytes[k]);
        pfOut[k] = (4.0f * x + x / 64.0f) / 1024.0f;
    }
    pfOut[3] = q * s;
}

void SoftwareVertexPath::UpdateOutputFormat() {
    SwOutputInputs r;
    GLApiExec& x = *m_poExec;
    r.separateSpecular = x.Lighting().colorControl == glenum::SEPARATE_SPECULAR_COLOR;
    r.fogEnabled = x.Fog().enabled;
    r.fogSecondFlag = x.Fog().rangeFlag;
    r.fogCoordFromDepth = x.Fog().coordinateSource == glenum::FRAGMENT_DEPTH;
    r.lightingEnabled = x.Lighting().lightingEnabled;
    r.colorSumEnabled = x.Fog().colorSumEnabled;
    r.pointSize = pointSizeFlag;
    for (MUINT32 k = 0; k < 4; ++k) {
        r.textureEnabled[k] = x.Texture().units[k].enables != 0;
        // Shadow comparison of depth textures comes with the sampler shadow of the back end.
        r.depthCompare[k] = depthCompare[k];
        r.compareLequal[k] = compareLequal[k];
    }
    r.fragmentShaderExt = x.FragShader().m_ucEnabled;
    r.lineStipple = x.Line().stippleEnabled && x.Line().stipplePattern != 0xFFFF;
    r.polygonStipple = x.Polygon().stippleEnabled;
    ApplyOutputFormat(r);
    if (format.clearStipple) {
        x.Line().stippleEnabled = 0;
        x.Polygon().stippleEnabled = 0;
    }
}

void SoftwareVertexPath::ApplyOutputFormat(const SwOutputInputs& r) {
    format = DeriveSwOutputFormat(r);
    const MUINT32 uiSize = format.size;
    const bool bSame = outputRecord[0] == format.word0 && outputRecord[1] == 0 && outputRecord[2] == 0 &&
                       outputRecord[3] == ~0u && outputRecord[4] == ~0u && outputRecord[5] == ~0u &&
                       outputRecord[6] == ~0u;
    if (bSame) return;
    outputRecord[0] = format.word0;
    outputRecord[1] = outputRecord[2] = 0;
    for (MUINT32 k = 3; k < 7; ++k) outputRecord[k] = ~0u;
    recordEmissions += 1;
    // What was written at the old size is drawn first; then the record and
    // the stream's stride of the new vertices.
    SubmitPending();
    for (MUINT32 k = 0; k < 1u + mirrorInUse; ++k) views[k].firstIndex = views[k].nextIndex;
    if (HwStateShadow* poShadow = m_poRecord != nullptr ? m_poRecord->hwShadow : nullptr; poShadow != nullptr)
        poShadow->WriteVertexRecord(outputRecord);
    if (VertexBufferDevice* d = m_oSubmitter.device; d != nullptr) {
        d->SetVertexStride(uiSize);
        d->SetVertexLayout(format.word0);
    }
    // The write position moves to the next whole vertex of the new size
    // counted from the buffer start (a position already on a boundary still
    // advances by one vertex), so vertex indices count from the start.
    for (MUINT32 k = 0; k < 1u + mirrorInUse; ++k) {
        GLDmaBuffer& b = views[k].dma;
        if (b.Start() == nullptr) continue;
        const MUINT64 uiWritten = static_cast<MUINT64>(b.WritePointer() - b.Start());
        const MUINT64 uiTo = (uiWritten / uiSize + 1) * uiSize;
        if (uiTo > static_cast<MUINT64>(b.End() - b.Start())) continue;
        b.Advance(static_cast<MUINT32>(uiTo - uiWritten));
        views[k].remaining = views[k].capacity = 0;
    }
}

void SoftwareVertexPath::SetPrimitiveMode(MUINT32 uiCode) {
    if (uiCode == hwPrimitive) return;
    // What was written in the old code is drawn before the code changes.
    SubmitPending();
    for (MUINT32 k = 0; k < 1u + mirrorInUse; ++k) views[k].firstIndex = views[k].nextIndex;
    outputDirty |= 2;
    hwPrimitive = uiCode;
}

bool SoftwareVertexPath::EnsureCapacity(MUINT32 n) {
    if (views[0].remaining >= n && (!mirrorInUse || views[1].remaining >= n)) return true;
    for (MUINT32 k = 0; k < 1u + mirrorInUse; ++k) views[k].dma.Begin();
    SubmitPending();
    const MUINT32 uiSize = format.size;
    const MUINT32 m = n > kMinReservation ? n : kMinReservation;
    for (MUINT32 k = 0; k < 1u + mirrorInUse; ++k) {
        SwOutputView& v = views[k];
        v.remaining = v.capacity = 0;
        if (uiSize == 0 || v.dma.Reserve(m * uiSize) == 0) return false;
        v.reservationOffset = v.dma.GetUsedBytes();
        const MUINT8* pucFill = v.dma.ReservationStart();
        v.capacity = v.remaining = static_cast<MUINT32>((v.dma.End() - pucFill) / uiSize);
        v.firstIndex = v.nextIndex = static_cast<MUINT32>((v.dma.WritePointer() - pucFill) / uiSize);
    }
    outputDirty |= 4;
    return true;
}

GLfloat SoftwareVertexPath::ReciprocalOfLargestZ(MUINT32 i0, MUINT32 i1, MINT32 i2) const {
    const SwVertexStream& s = (*m_poStreams)[kSwTexCoordOut0 + format.depthUnit];
    auto r = [&](MUINT32 i) {
        GLfloat af[4];
        memcpy(af, s.first + static_cast<size_t>(i) * s.stride, 16);
        return af[2];
    };
    const GLfloat r0 = r(i0), r1 = r(i1);
    GLfloat fKept = fabsf(r0) > fabsf(r1) ? r0 : r1;
    if (i2 >= 0 && fabsf(r(static_cast<MUINT32>(i2))) > fabsf(fKept)) fKept = r(static_cast<MUINT32>(i2));
    return 1.0f / fKept;
}

void SoftwareVertexPath::EmitProcessedVertex(MUINT32 i, bool bBack, GLfloat fDepthOffset, GLfloat fDepthScale,
                                             MUINT32 uiEdge) {
    // Never past the reservation: a vertex without room is dropped.
    if (views[0].remaining == 0 || (mirrorInUse && views[1].remaining == 0)) return;
    const SwVertexStreamSet& s = *m_poStreams;
    auto at = [&](MUINT32 k) { return s[k].first + static_cast<size_t>(i) * s[k].stride; };
    // The vertex is built where it goes: in the one view's memory, written
    // front to back, or (with a mirror) on the stack and copied to both.
    alignas(16) MUINT8 aucVertex[(4 + 1 + 4 + 4 + 16) * 4];
    MUINT8* const pucOut = mirrorInUse ? aucVertex : views[0].dma.WritePointer();
    MUINT8* p = pucOut;
    const auto put = [&p](const void* pvFrom, MUINT32 uiBytes) {
        memcpy(p, pvFrom, uiBytes);
        p += uiBytes;
    };
    GLfloat afPosition[4];
    memcpy(afPosition, at(kSwWindowPosition), 16);
    const GLfloat z = afPosition[2] + fDepthOffset;
    afPosition[2] = z < 0.0f ? 0.0f : (z > 1.0f ? 1.0f : z);
    if (!drawBufferAvailable) {
        afPosition[0] += originX;
        afPosition[1] += originY;
    }
    const GLfloat fW = afPosition[3];
    put(afPosition, 16);
    if (pointSizeFlag) put(at(kSwPointSize), 4);
    put(at(bBack ? kSwBackColor : kSwFrontColor), 16);
    if ((format.word0 & 0xFF00u) == kSwRecordSecondary)
        put(at(bBack ? kSwBackSecondaryColor : kSwFrontSecondaryColor), 16);
    for (MUINT32 k = 0; k < 4; ++k) {
        if (((format.word0 >> SwSetCodeShift(k)) & 7) == 0) continue;
        GLfloat afSet[4];
        if (static_cast<MINT32>(k) == format.depthSet) {
            GLfloat afCoord[4];
            memcpy(afCoord, at(kSwTexCoordOut0 + format.depthUnit), 16);
            SwDepthEncode(afCoord[2], afCoord[3], fDepthScale, format.depthSign, afSet);
        } else if ((uiEdge == 1 || uiEdge == 2) && static_cast<MINT32>(k) == format.extraSet) {
            const GLfloat e = uiEdge == 1 ? 1.0f / 32.0f : 31.0f / 32.0f;
            afSet[0] = e / fW;
            afSet[1] = afSet[2] = 0.0f;
            afSet[3] = 1.0f / fW;
        } else {
            put(at(kSwTexCoordOut0 + k), 16);
            continue;
        }
        put(afSet, 16);
    }
    const MUINT32 uiBytes = static_cast<MUINT32>(p - pucOut);
    for (MUINT32 k = 0; k < 1u + mirrorInUse; ++k) {
        SwOutputView& v = views[k];
        if (mirrorInUse) memcpy(v.dma.WritePointer(), aucVertex, uiBytes);
        v.dma.Advance(uiBytes);
        v.remaining -= 1;
        v.nextIndex += 1;
    }
}

namespace {

// One source stream of the processed vertices: element i at first + i * stride.
struct EmitSource {
    const MUINT8* first;
    size_t stride;
};

// What a run of processed vertices needs, resolved once: the window
// positions' stream, the depth offset and the drawable origin, the point
// sizes' stream, and the streams of the 16-byte elements that follow, in
// their order in the vertex.
struct EmitPlan {
    EmitSource position, pointSize;
    EmitSource copies[6];
    GLfloat depthOffset, originX, originY;
    bool origin;
};

// The vertices of n indices, each written front to back as
// EmitProcessedVertex writes it: the position with its depth offset, depth
// clamp and origin, the point size, then kCopies 16-byte elements. The
// loop knows the layout (and, kFixed, the streams' own strides of 16 and 4
// bytes); its sources stay in registers.
template <MUINT32 kCopies, bool kPointSize, bool kFixed>
MUINT8* EmitRun(const EmitPlan& r, const MUINT32* puiIndices, MUINT32 n, MUINT8* p) {
    // Everything the loop reads in locals: the stores into the vertices
    // cannot then make the compiler load the plan again.
    const MUINT8* apucCopy[kCopies];
    size_t auiCopyStride[kCopies];
    for (MUINT32 k = 0; k < kCopies; ++k) {
        apucCopy[k] = r.copies[k].first;
        auiCopyStride[k] = kFixed ? 16 : r.copies[k].stride;
    }
    const MUINT8* const pucPosition = r.position.first;
    const size_t uiPositionStride = kFixed ? 16 : r.position.stride;
    const MUINT8* const pucPointSize = r.pointSize.first;
    const size_t uiPointSizeStride = kFixed ? 4 : r.pointSize.stride;
    const GLfloat fOffset = r.depthOffset, fOriginX = r.originX, fOriginY = r.originY;
    const bool bOrigin = r.origin;
    for (MUINT32 v = 0; v < n; ++v) {
        const size_t i = puiIndices[v];
        // The position as it is, then its z with the offset, clamped to
        // [0, 1] (NaN kept), and x, y moved by the origin.
        const MUINT8* const pucFrom = pucPosition + i * uiPositionStride;
        memcpy(p, pucFrom, 16);
        GLfloat z;
        memcpy(&z, pucFrom + 8, 4);
        z += fOffset;
        z = z < 0.0f ? 0.0f : (z > 1.0f ? 1.0f : z);
        memcpy(p + 8, &z, 4);
        if (bOrigin) {
            GLfloat af[2];
            memcpy(af, pucFrom, 8);
            af[0] += fOriginX;
            af[1] += fOriginY;
            memcpy(p, af, 8);
        }
        p += 16;
        if constexpr (kPointSize) {
            memcpy(p, pucPointSize + i * uiPointSizeStride, 4);
            p += 4;
        }
#pragma GCC unroll 6
        for (MUINT32 k = 0; k < kCopies; ++k) memcpy(p + 16 * k, apucCopy[k] + i * auiCopyStride[k], 16);
        p += 16 * kCopies;
    }
    return p;
}

using EmitRunFn = MUINT8* (*)(const EmitPlan&, const MUINT32*, MUINT32, MUINT8*);

template <bool kPointSize, bool kFixed, MUINT32... kCopies>
constexpr std::array<EmitRunFn, sizeof...(kCopies)> EmitRuns(std::integer_sequence<MUINT32, kCopies...>) {
    return {&EmitRun<kCopies + 1, kPointSize, kFixed>...};
}
// By the streams' strides (any, or their own), point size, then the number
// of 16-byte elements after the position (1 to 6).
constexpr std::array<EmitRunFn, 6> kEmitRuns[2][2] = {{EmitRuns<false, false>(std::make_integer_sequence<MUINT32, 6>()),
                                                       EmitRuns<true, false>(std::make_integer_sequence<MUINT32, 6>())},
                                                      {EmitRuns<false, true>(std::make_integer_sequence<MUINT32, 6>()),
                                                       EmitRuns<true, true>(std::make_integer_sequence<MUINT32, 6>())}};

}  // namespace

void SoftwareVertexPath::EmitProcessedVertices(const MUINT32* puiIndices, MUINT32 n, bool bBack, GLfloat fDepthOffset,
                                               GLfloat fDepthScale, MUINT32 uiEdge) {
    // A depth-encoded set and an edge's coordinates are computed per vertex:
    // those runs go vertex by vertex.
    if (format.depthSet >= 0 || ((uiEdge == 1 || uiEdge == 2) && format.extraSet >= 0)) {
        for (MUINT32 v = 0; v < n; ++v) EmitProcessedVertex(puiIndices[v], bBack, fDepthOffset, fDepthScale, uiEdge);
        return;
    }
    // Never past the reservation: the vertices without room are dropped.
    MUINT32 m = n < views[0].remaining ? n : views[0].remaining;
    if (mirrorInUse && views[1].remaining < m) m = views[1].remaining;
    if (m == 0) return;
    const SwVertexStreamSet& s = *m_poStreams;
    const auto source = [&](MUINT32 k) { return EmitSource{s[k].first, s[k].stride}; };
    EmitPlan r;
    r.position = source(kSwWindowPosition);
    r.pointSize = source(kSwPointSize);
    r.depthOffset = fDepthOffset;
    r.origin = !drawBufferAvailable;
    r.originX = originX;
    r.originY = originY;
    MUINT32 uiCopies = 0;
    r.copies[uiCopies++] = source(bBack ? kSwBackColor : kSwFrontColor);
    if ((format.word0 & 0xFF00u) == kSwRecordSecondary)
        r.copies[uiCopies++] = source(bBack ? kSwBackSecondaryColor : kSwFrontSecondaryColor);
    for (MUINT32 k = 0; k < 4; ++k)
        if (((format.word0 >> SwSetCodeShift(k)) & 7) != 0) r.copies[uiCopies++] = source(kSwTexCoordOut0 + k);
    bool bFixed = r.position.stride == 16 && (!pointSizeFlag || r.pointSize.stride == 4);
    for (MUINT32 k = 0; k < uiCopies; ++k) bFixed = bFixed && r.copies[k].stride == 16;
    MUINT8* const pucOut = views[0].dma.WritePointer();
    const MUINT8* const pucEnd =
        kEmitRuns[bFixed ? 1 : 0][pointSizeFlag ? 1 : 0][uiCopies - 1](r, puiIndices, m, pucOut);
    const MUINT32 uiBytes = static_cast<MUINT32>(pucEnd - pucOut);
    for (MUINT32 k = 0; k < 1u + mirrorInUse; ++k) {
        SwOutputView& v = views[k];
        if (k != 0) memcpy(v.dma.WritePointer(), pucOut, uiBytes);
        v.dma.Advance(uiBytes);
        v.remaining -= m;
        v.nextIndex += m;
    }
}

void SoftwareVertexPath::SubmitPending() {
    if (views[0].nextIndex == views[0].firstIndex) return;
    m_oSubmitter.Begin(hwPrimitive, views[0].reservationOffset, views[1].reservationOffset);
    outputDirty = 0;
    m_oSubmitter.DrawRange(views[0].firstIndex, views[0].nextIndex);
}

void SoftwareVertexPath::CommitAndFlush() {
    SubmitPending();
    for (MUINT32 k = 0; k < 1u + mirrorInUse; ++k) views[k].firstIndex = views[k].nextIndex;
    Flush();
}
