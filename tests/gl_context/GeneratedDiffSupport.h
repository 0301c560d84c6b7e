// The generated comparisons with OSMesa: the seeds a run takes, what one
// side answered to a sequence (the error after every call, the bytes every
// read-back returned, each tagged with the call that made it), and the
// sequences replayed on both sides, ours on the simulated board so that
// what the window holds is what the board's memory holds.
#pragma once

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "PeerSupport.h"
#include "testbed/glboard/BoardGL.h"

namespace ctxtest {

// R7V_DIFF_SEEDS=n runs n seeds of every generated comparison instead of its default.
inline int DiffSeeds(int iDefault) {
    const char* psz = std::getenv("R7V_DIFF_SEEDS");
    const int n = psz != nullptr ? std::atoi(psz) : 0;
    return n > 0 ? n : iDefault;
}

// The seed of sequence s: spread, so that neighbouring runs share nothing.
inline std::uint32_t DiffSeed(int s) { return std::uint32_t(s) * 2654435761u + 1; }

struct DiffOutcome {
    std::vector<GLenum> errors;
    std::vector<std::size_t> errorCall;
    std::vector<std::vector<std::uint8_t>> blobs;
    std::vector<std::size_t> blobCall;
    std::size_t call = 0;  // the call being replayed

    void Error(GLenum e) {
        errors.push_back(e);
        errorCall.push_back(call);
    }
    void Blob(std::vector<std::uint8_t> v) {
        blobs.push_back(std::move(v));
        blobCall.push_back(call);
    }
    template <class T>
    void Values(const T* p, std::size_t n) {
        const auto* pb = reinterpret_cast<const std::uint8_t*>(p);
        Blob(std::vector<std::uint8_t>(pb, pb + n * sizeof(T)));
    }
};

// A scissored, masked clear of the window: the scissor's x, y, w, h, the
// clear bits, the colour mask bits, the depth mask, the stencil value and
// mask in i; the colour and the depth in f. The masks and the scissor are
// put back afterwards.
inline void ClearWindow(Resolver r, const std::int32_t* i, const float* f) {
    R7V_PROC(r, glEnable)(0x0C11);
    R7V_PROC(r, glScissor)(i[0], i[1], i[2], i[3]);
    R7V_PROC(r, glColorMask)(i[5] & 1, (i[5] >> 1) & 1, (i[5] >> 2) & 1, (i[5] >> 3) & 1);
    R7V_PROC(r, glDepthMask)(GLboolean(i[6]));
    R7V_PROC(r, glStencilMask)(GLuint(i[8]));
    R7V_PROC(r, glClearColor)(f[0], f[1], f[2], f[3]);
    R7V_PROC(r, glClearDepth)(f[4]);
    R7V_PROC(r, glClearStencil)(i[7]);
    R7V_PROC(r, glClear)(GLbitfield(i[4]));
    R7V_PROC(r, glColorMask)(1, 1, 1, 1);
    R7V_PROC(r, glDepthMask)(1);
    R7V_PROC(r, glStencilMask)(0xFF);
    R7V_PROC(r, glDisable)(0x0C11);
}

// Replays every sequence on each side: OSMesa's on one thread, ours
// (single-buffered, as OSMesa's one colour buffer is) on the simulated
// board on another. One context a side serves every sequence: fnReplay
// first puts back the state its sequences change.
template <class Seq>
void ReplayOnBothSides(const std::vector<Seq>& sequences,
                       const std::function<void(Resolver, const Seq&, DiffOutcome&)>& fnReplay,
                       std::vector<DiffOutcome>& ours, std::vector<DiffOutcome>& theirs, bool bSoftpipe = true) {
    // The peer's software rasteriser without a compiler (softpipe): the
    // sequences draw nothing a rasteriser decides, and programs compiled
    // for every new clear and copy would take most of the time otherwise.
    // It takes effect when no OSMesa context was made before in the process
    // (each test runs in a process of its own under CTest); GALLIUM_DRIVER
    // set by the caller is kept. Feedback takes the default (llvmpipe):
    // softpipe's feedback path fails.
    if (bSoftpipe) setenv("GALLIUM_DRIVER", "softpipe", 0);
    OnNewThread([&] {
        MesaThreadContext oMesa;
        for (const Seq& q : sequences) {
            theirs.emplace_back();
            fnReplay(PeerProc, q, theirs.back());
        }
    });
    tb::HeadlessGL oGL(tb::BoardGlCapabilities());
    ASSERT_TRUE(oGL.Up());
    BoardGL oBoard;
    ASSERT_TRUE(oBoard.Start());
    OnNewThread([&] {
        OurThreadContext oContext(tb::kFormatSingle);
        for (const Seq& q : sequences) {
            ours.emplace_back();
            fnReplay(OurProc, q, ours.back());
        }
    });
}

// Both sides' answers compared seed by seed: the first error and the first
// read-back that differ are reported with the call that made them (named by
// fnDescribe); fnSame decides whether two read-backs agree (bytes equal
// unless it says otherwise), fnAllowed whether two errors that differ are a
// listed difference. At most iMaxSeeds failing seeds are reported.
template <class Seq>
int CompareOutcomes(const std::vector<Seq>& sequences, const std::vector<DiffOutcome>& ours,
                    const std::vector<DiffOutcome>& theirs,
                    const std::function<std::string(const Seq&, std::size_t)>& fnDescribe,
                    const std::function<bool(const Seq&, std::size_t, const std::vector<std::uint8_t>&,
                                             const std::vector<std::uint8_t>&)>& fnSame = nullptr,
                    const std::function<bool(const Seq&, std::size_t, GLenum, GLenum)>& fnAllowed = nullptr,
                    int iMaxSeeds = 10) {
    if (const char* psz = std::getenv("R7V_DIFF_REPORT")) iMaxSeeds = std::atoi(psz);
    int iFailing = 0;
    for (std::size_t s = 0; s < ours.size() && s < theirs.size() && iFailing < iMaxSeeds; ++s) {
        const DiffOutcome& a = ours[s];
        const DiffOutcome& b = theirs[s];
        bool bSame = true;
        for (std::size_t k = 0; k < a.errors.size() || k < b.errors.size(); ++k) {
            const std::size_t call = k < a.errors.size() ? a.errorCall[k] : b.errorCall[k];
            if (k < a.errors.size() && k < b.errors.size() &&
                (a.errors[k] == b.errors[k] || (fnAllowed && fnAllowed(sequences[s], call, a.errors[k], b.errors[k]))))
                continue;
            ADD_FAILURE() << "seed " << s << ", call " << call << " (" << fnDescribe(sequences[s], call)
                          << "): error ours 0x" << std::hex << (k < a.errors.size() ? a.errors[k] : 0xDEAD)
                          << ", Mesa's 0x" << (k < b.errors.size() ? b.errors[k] : 0xDEAD);
            bSame = false;
            break;
        }
        for (std::size_t k = 0; k < a.blobs.size() || k < b.blobs.size(); ++k) {
            if (k < a.blobs.size() && k < b.blobs.size()) {
                const std::size_t call = a.blobCall[k];
                if (a.blobs[k] == b.blobs[k] || (fnSame && fnSame(sequences[s], call, a.blobs[k], b.blobs[k])))
                    continue;
                std::string oBytes;
                for (std::size_t j = 0, n = 0; j < a.blobs[k].size() && j < b.blobs[k].size() && n < 8; ++j)
                    if (a.blobs[k][j] != b.blobs[k][j]) {
                        oBytes += " [" + std::to_string(j) + "] " + std::to_string(a.blobs[k][j]) + "/" +
                                  std::to_string(b.blobs[k][j]);
                        ++n;
                    }
                ADD_FAILURE() << "seed " << s << ", call " << call << " (" << fnDescribe(sequences[s], call)
                              << "): read-back " << k << " differs (byte ours/Mesa's):" << oBytes;
            } else {
                ADD_FAILURE() << "seed " << s << ": read-backs ours " << a.blobs.size() << ", Mesa's "
                              << b.blobs.size();
            }
            bSame = false;
            break;
        }
        if (!bSame) ++iFailing;
    }
    return iFailing;
}

}  // namespace ctxtest
