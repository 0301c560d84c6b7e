// A vertex program run on the CPU through the geometry-shader interpreter:
// the draw's vertices one at a time, inputs fetched from the draw's
// streams, outputs written to the planar store the geometry stage reads.
#include <string.h>

#include "shader/sw/GsEmulator.h"

namespace {

constexpr MUINT32 kOne = 0x3F800000u;

// The input register block of one vertex: (0, 0, 0, 1) where nothing
// writes, then each stream's element words.
void FetchInputs(const CpuVertexRun& r, MUINT32 v, GsVec4* in) {
    for (MUINT32 i = 0; i < GsRegisters::kInputs; ++i) in[i] = GsVec4{{0, 0, 0, kOne}};
    for (MUINT32 s = 0; s < r.uiStreamCount; ++s) {
        const CpuVertexStream& st = r.aStreams[s];
        const MUINT64 element = st.bPerInstance ? (st.uiDivisor != 0 ? r.uiInstance / st.uiDivisor : 0) : v;
        const MUINT64 at = element * st.uiStride;
        // An element past the stream's end reads as zeros.
        if (st.pbData == nullptr || at > st.ullBytes || st.ullBytes - at < st.uiElementBytes) {
            in[st.uiRegister] = GsVec4{{0, 0, 0, 0}};
            continue;
        }
        memcpy(in[st.uiRegister].v, st.pbData + at, st.uiElementBytes & ~3u);
    }
}

bool RunFits(const CpuVertexRun& r) {
    if (r.poProgram == nullptr || r.uiMinIndex > r.uiMaxIndex || r.uiStreamCount > CpuVertexRun::kStreams ||
        r.uiPlaneCount > CpuVertexRun::kPlanes)
        return false;
    if (MUINT64(r.uiMaxIndex) - r.uiMinIndex + 1 > r.uiCapacity) return false;
    for (MUINT32 s = 0; s < r.uiStreamCount; ++s)
        if (r.aStreams[s].uiRegister >= GsRegisters::kInputs || r.aStreams[s].uiElementBytes > 16) return false;
    for (MUINT32 j = 0; j < r.uiPlaneCount; ++j)
        if (r.apPlane[j] == nullptr) return false;
    return true;
}

}  // namespace

MBOOL GsEmulator::RunVertexProgram(const CpuVertexRun& r) {
    // The register block is shared: never inside a suspended geometry run.
    if (m_poRegisters == nullptr || m_bSuspended || !RunFits(r)) return MFALSE;
    if (m_poVertexModule == nullptr && (m_poVertexModule = MNew<GsModule>()) == nullptr) return MFALSE;
    GsModule& m = *m_poVertexModule;
    m.poLent = r.poProgram;
    // The declarations and flow table of this program (a pipeline's
    // program may be replaced at the same address between draws).
    if (!m.Prepare()) {
        m.poLent = nullptr;
        return MFALSE;
    }
    GsModule* const selected = m_poCurrent;
    const MUINT32 pc = m_uiPc;
    m_poCurrent = &m;
    m_poVertexRun = &r;
    GsRegisters& R = *m_poRegisters;
    const SystemValueRecord& vid = m.aInputSv[kSvVertexId];
    const SystemValueRecord& iid = m.aInputSv[kSvInstanceId];
    MBOOL ok = MTRUE;
    for (MUINT32 v = r.uiMinIndex, k = 0; ok; ++v, ++k) {
        FetchInputs(r, v, m_aVertexInputs);
        if (vid.bPresent && vid.uiRegister < GsRegisters::kInputs)
            for (MUINT32& c : m_aVertexInputs[vid.uiRegister].v) c = v - r.uiIdBase;
        if (iid.bPresent && iid.uiRegister < GsRegisters::kInputs)
            for (MUINT32& c : m_aVertexInputs[iid.uiRegister].v) c = r.uiInstance;
        memset(R.aOutput, 0, sizeof R.aOutput);
        m_uiPc = 0;
        m.oFrames.Clear();
        ok = ExecuteProgram();
        for (MUINT32 j = 0; ok && j < r.uiPlaneCount; ++j) memcpy(r.apPlane[j] + 16 * size_t(k), R.aOutput[j].v, 16);
        if (v == r.uiMaxIndex) break;
    }
    m.oFrames.Clear();
    m.poLent = nullptr;
    m_poVertexRun = nullptr;
    m_poCurrent = selected;
    m_uiPc = pc;
    m_bSuspended = 0;
    return ok;
}

MBOOL SwShaderHooks::Run(GsEmulator* e, const CpuVertexRun& r) { return e != nullptr && e->RunVertexProgram(r); }
