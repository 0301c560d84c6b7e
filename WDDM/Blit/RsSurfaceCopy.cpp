// The dispatch strategies of RsSurface::Copy: multi-plane surfaces plane by
// plane, the engine (blit, then program copy), and the staged copy through
// a temporary surface between caller memory and video memory.
#include "WDDM/RsDevice.h"
#include "WDDM/Resources/RsSurface.h"
#include "WDDM/Resources/RsTexture.h"

namespace B4 = Group4Blocks;

namespace {

// A box's coordinates scaled from one plane size to another.
RsBox Scaled(const RsBox& b, RsSurface* from, RsSurface* to) {
    auto s = [](MINT32 v, MUINT32 num, MUINT32 den) {
        return den != 0 ? static_cast<MINT32>(MINT64(v) * num / MINT64(den)) : v;
    };
    return RsBox{s(b.x0, to->GetWidth(), from->GetWidth()), s(b.y0, to->GetHeight(), from->GetHeight()), b.z0,
                 s(b.x1, to->GetWidth(), from->GetWidth()), s(b.y1, to->GetHeight(), from->GetHeight()), b.z1};
}

RsBox Even(const RsBox& b) { return RsBox{b.x0 & ~1, b.y0 & ~1, b.z0, (b.x1 + 1) & ~1, (b.y1 + 1) & ~1, b.z1}; }

void SetPlaneSelector(RsDeviceBase* d, float v) {
    HwStateGroup4& g4 = d->Program(1).State().g4;
    g4.uiReg90 = __builtin_bit_cast(MUINT32, v);
    g4.uiDirty |= B4::Flag(B4::kKey);
}

bool CopyPlane(RsSurface* dst, RsCopyRequest& r) {
    return RsSurfaceOps::CopyByEngine(dst, &r) || RsSurfaceOps::CopyStaged(dst, &r);
}

}  // namespace

namespace RsSurfaceOps {

MUINT32 CopyByEngine(RsSurface* poDst, RsCopyRequest* q) {
    return BlitByEngine(poDst, q) || ProgramCopy(poDst, q) ? 1 : 0;
}

MUINT32 CopyMultiPlane(RsSurface* poDst, RsCopyRequest* q) {
    RsSurface* src = q->poSource;
    if (src == nullptr) return 0;
    const bool sm = src->IsMultiPlane() != 0, dm = poDst->IsMultiPlane() != 0;
    if (!sm && !dm) return 0;
    if ((!sm && src->IsAllocationPlanar()) || (!dm && poDst->IsAllocationPlanar())) return 0;
    if (q->uiFlags & kCopyRectList) return 0;
    const MUINT32 dfmt = poDst->GetFormat();
    const bool same = sm && dm && src->GetFormat() == dfmt;
    if (!same && dm && (dfmt < 62 || dfmt > 67)) return 0;
    RsCopyRequest w = *q;
    poDst->BeginEngineAccess();
    src->BeginEngineAccess();
    if (same) {
        w.oSrc = Even(q->oSrc);
        w.oDst = Even(q->oDst);
        const RsBox sMain = w.oSrc, dMain = w.oDst;
        bool ok = true;
        for (MUINT32 p = 0; p < poDst->GetPlaneCount() && ok; ++p) {
            RsSurface* sp = src->GetPlane(p);
            RsSurface* dp = poDst->GetPlane(p);
            if (sp == nullptr || dp == nullptr) {
                ok = false;
                break;
            }
            RsCopyRequest r = w;
            r.poSource = sp;
            r.oSrc = p == 0 ? sMain : Scaled(sMain, src, sp);
            r.oDst = p == 0 ? dMain : Scaled(dMain, poDst, dp);
            ok = dp->Copy(&r) != 0;
        }
        poDst->EndEngineAccess();
        return ok ? 1 : 0;
    }
    // The chain of the source's planes.
    RsCopyRequest planes[2];
    if (sm) {
        RsCopyRequest* prev = &w;
        for (MUINT32 p = 1; p < src->GetPlaneCount() && p <= 2; ++p) {
            RsSurface* sp = src->GetPlane(p);
            if (sp == nullptr) break;
            RsCopyRequest& r = planes[p - 1];
            r = *q;
            r.uiFlags &= ~kCopyChain;
            r.poSource = sp;
            r.oSrc = Scaled(q->oSrc, src, sp);
            prev->uiFlags |= kCopyChain;
            prev->poNext = &r;
            prev = &r;
        }
    }
    RsDeviceBase* d = poDst->Device();
    if (dm && d != nullptr) SetPlaneSelector(d, 0.0f);
    bool ok = CopyPlane(poDst, w);
    if (ok && dm) {
        RsSurface* dp = poDst->GetPlane(1);
        ok = dp != nullptr && d != nullptr;
        if (ok) {
            SetPlaneSelector(d, 1.0f);
            RsCopyRequest r = w;
            r.oDst = Scaled(q->oDst, poDst, dp);
            ok = CopyPlane(dp, r);
        }
    }
    poDst->EndEngineAccess();
    return ok ? 1 : 0;
}

MUINT32 CopyStaged(RsSurface* poDst, RsCopyRequest* q) {
    RsSurface* src = q->poSource;
    RsDeviceBase* d = poDst->Device();
    if (src == nullptr || d == nullptr) return 0;
    const MINT32 sw = q->oSrc.x1 - q->oSrc.x0, sh = q->oSrc.y1 - q->oSrc.y0, sd = q->oSrc.z1 - q->oSrc.z0;
    const MINT32 dw = q->oDst.x1 - q->oDst.x0, dh = q->oDst.y1 - q->oDst.y0, dd = q->oDst.z1 - q->oDst.z0;
    const bool sameSize = sw == dw && sh == dh && sd == dd;
    MUINT32 fmt, pool = 3;
    MINT32 w, h, depth;
    if (src == poDst) {
        if (poDst->Allocation() == nullptr)
            fmt = poDst->GetFormat(), w = dw, h = dh, depth = dd;
        else
            fmt = poDst->GetFormat(), w = sw, h = sh, depth = sd;
    } else if (poDst->Allocation() == nullptr) {
        if (src->Allocation() == nullptr || src->Pool() == 4) return 0;
        if (sameSize && src->GetFormat() == poDst->GetFormat() && src->Allocation()->PlacementKind() == 2) return 0;
        pool = 4;
        fmt = poDst->GetFormat(), w = dw, h = dh, depth = dd;
    } else {
        if (src->Allocation() != nullptr || poDst->Pool() == 4) return 0;
        fmt = src->GetFormat(), w = sw, h = sh, depth = sd;
        // Into an idle surface the CPU copies directly.
        if (sameSize && !poDst->Allocation()->HasTagAheadOfDevice() &&
            (CopyByCpu(poDst, q) || CopyByCpuStretch(poDst, q)))
            return 1;
    }
    if (w <= 0 || h <= 0 || depth <= 0) return 0;
    RsSurfaceMemory m =
        RsSurfaceMemory::Of(static_cast<MUINT32>(w), static_cast<MUINT32>(h), static_cast<MUINT32>(depth));
    RsResourceDesc desc = RsResourceDesc::Make(fmt, pool, 16, &m);
    desc.uiFlags1 = kDesc1Bit0 | kDesc1Levels | (depth >= 2 ? kDesc1Volume : 0);
    RsPlanarSurface* temp = MNew<RsPlanarSurface>();
    if (temp == nullptr) return 0;
    MUINT32 ok = 0;
    RsSubSurface* t = temp->Init(d, &desc) == 0 ? temp->GetSubSurface(0) : nullptr;
    if (t != nullptr) {
        const RsBox whole{0, 0, 0, w, h, depth};
        RsCopyRequest in = *q;
        in.oDst = whole;
        in.uiFlags &= ~kCopyClip;
        const bool first = CopyByEngine(t, &in) || CopyByCpu(t, &in) || CopyByCpuStretch(t, &in);
        if (first) {
            RsCopyRequest out = *q;
            out.poSource = t;
            out.oSrc = whole;
            ok = CopyByEngine(poDst, &out) || CopyByCpu(poDst, &out) || CopyByCpuStretch(poDst, &out) ? 1 : 0;
        }
    }
    temp->Release();
    delete temp;
    return ok;
}

}  // namespace RsSurfaceOps
