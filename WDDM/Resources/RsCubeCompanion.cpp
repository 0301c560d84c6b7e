// The border companion of a cube texture: a cube of the same face size and
// levels whose faces also carry two columns and two rows of the neighbouring
// faces' edge texels, and the 2 x 2 corner blocks where they cross.
// Refreshed from its owner whenever the engine is about to use it after the
// owner's faces changed.
#include <string.h>

#include "WDDM/RsDevice.h"
#include "WDDM/Resources/RsTexture.h"

namespace {

// Edge strips of a W x H face.
enum Strip : MUINT8 { kLeft, kRight, kTop, kBottom };
// Corner texels: top-left, top-right, bottom-left, bottom-right.
enum Corner : MUINT8 { kTL, kTR, kBL, kBR };

// One border strip: which strip of which owner face feeds it, and the rotation passed on as
// uiRotation. In kEdges the rotation is 1 or 3 exactly where a column feeds a row or a row feeds a
// column; strips of equal direction use 0 or 2. Changing a strip therefore means rechecking its
// rotation.
struct EdgeCopy {
    MUINT8 face, strip, rotation;
};
// By destination face: column W, column W + 1, row H + 1, row H.
constexpr EdgeCopy kEdges[6][4] = {
    {{5, kLeft, 0}, {4, kRight, 0}, {2, kRight, 1}, {3, kRight, 3}},
    {{4, kLeft, 0}, {5, kRight, 0}, {2, kLeft, 3}, {3, kLeft, 1}},
    {{0, kTop, 3}, {1, kTop, 1}, {5, kTop, 2}, {4, kTop, 0}},
    {{0, kBottom, 1}, {1, kBottom, 3}, {4, kBottom, 0}, {5, kBottom, 2}},
    {{0, kLeft, 0}, {1, kRight, 0}, {2, kBottom, 0}, {3, kTop, 0}},
    {{1, kLeft, 0}, {0, kRight, 0}, {2, kTop, 2}, {3, kBottom, 2}},
};
static_assert(sizeof kEdges / sizeof kEdges[0][0] == 24);
static_assert(kEdges[0][2].face == 2 && kEdges[0][2].rotation == 1 && kEdges[5][3].strip == kBottom);

// One corner texel is made from two owner texels, one from face A and one from face B, which
// BuildCubeCorners joins in a chained copy. For face 0 the texel at (W, H) takes the bottom-left
// of face 5 and the bottom-right of face 3.
struct CornerCopy {
    MUINT8 faceA, cornerA, faceB, cornerB;
};
// By destination face: texels (W, H), (W + 1, H), (W, H + 1), (W + 1, H + 1).
constexpr CornerCopy kCorners[6][4] = {
    {{5, kBL, 3, kBR}, {4, kBR, 3, kTR}, {5, kTL, 2, kTR}, {4, kTR, 2, kBR}},
    {{4, kBL, 3, kTL}, {5, kBR, 3, kBL}, {4, kTL, 2, kBL}, {5, kTR, 2, kTL}},
    {{4, kTR, 0, kTL}, {1, kTR, 4, kTL}, {0, kTR, 5, kTL}, {1, kTL, 5, kTR}},
    {{0, kBR, 5, kBL}, {1, kBL, 5, kBR}, {4, kBR, 0, kBL}, {1, kBR, 4, kBL}},
    {{0, kBL, 3, kTR}, {1, kBR, 3, kTL}, {0, kTL, 2, kBR}, {1, kTR, 2, kBL}},
    {{1, kBL, 3, kBL}, {0, kBR, 3, kBR}, {1, kTL, 2, kTL}, {0, kTR, 2, kTR}},
};
static_assert(sizeof kCorners / sizeof kCorners[0][0] == 24);

// Boxes hold a start and an exclusive end, so the right strip of a 64 x 64 face is x 63 to 64, y 0
// to 64. Any value other than the first three strips gives the bottom row.
RsBox StripBox(MUINT32 strip, MINT32 w, MINT32 h) {
    switch (strip) {
    case kLeft: return RsBox{0, 0, 0, 1, h, 1};
    case kRight: return RsBox{w - 1, 0, 0, w, h, 1};
    case kTop: return RsBox{0, 0, 0, w, 1, 1};
    default: return RsBox{0, h - 1, 0, w, h, 1};
    }
}

RsBox TexelBox(MUINT32 corner, MINT32 w, MINT32 h) {
    const MINT32 x = (corner == kTR || corner == kBR) ? w - 1 : 0;
    const MINT32 y = (corner == kBL || corner == kBR) ? h - 1 : 0;
    return RsBox{x, y, 0, x + 1, y + 1, 1};
}

}  // namespace

MUINT32 RsTexture::NeedsCubeCompanion() {
    return m_uiKind == kCube && m_poDevice != nullptr && m_poDevice->OptionWord(kOptWordEngineVeto) != 0 ? 1 : 0;
}

// Builds the companion on first demand and returns the same one afterwards. Each failure returns
// null and leaves m_poCompanion null, so a later call tries again.
RsTexture* RsTexture::GetCubeCompanion() {
    if (m_poCompanion != nullptr || GetMemoryKind() == 1 || SubresourceCount() == 0) return m_poCompanion;
    RsTexture* c = MNew<RsTexture>();
    if (c == nullptr) return nullptr;
    // The format: the owner's when its descriptor takes location 9, tested on a copy.
    Zor::MmSurfDescEx copy = *GetSubresourceSurface(0)->GetDescriptor();
    MUINT32 fmt = 12;
    if (copy.IsInitialised() && copy.IsLocationSupported(9)) {
        fmt = GetFormat();
        // By the FormatID table 54 and 53 have 16-bit elements; each is replaced by a 32-bit
        // FormatID of its own class, 55 and 57.
        if (fmt == 54)
            fmt = 55;
        else if (fmt == 53)
            fmt = 57;
    }
    // Records run face by face with all levels of a face together, so subresource = face * levels
    // + level. With 4 levels, index 9 is face 2, level 1. The refresh and border code relies on
    // this order.
    const MUINT32 levels = m_uiLevels, n = 6 * levels;
    auto* records = static_cast<RsSurfaceMemory*>(g_poAllocator->Alloc(n * sizeof(RsSurfaceMemory)));
    if (records == nullptr) {
        delete c;
        return nullptr;
    }
    // Faces of W x H carry their borders in columns W, W + 1 and rows H, H + 1.
    for (MUINT32 i = 0; i < n; ++i) {
        const MUINT32 l = i % levels;
        // The 2 is added after the shift because the border is two texels wide at every level: a
        // 64-texel width gives 66 at level 0 and 18 at level 2.
        records[i] = RsSurfaceMemory::Of((GetWidth() >> l) + 2, (GetHeight() >> l) + 2, GetDepth());
    }
    RsResourceDesc d = RsResourceDesc::Make(fmt, 2, 16, records, n, levels);
    d.uiFlags1 = kDesc1Bit0 | kDesc1Levels | kDesc1Cube;
    if (c->Init(m_poDevice, &d) == 0) {
        c->m_bIsCompanion = 1;
        // A new companion holds no copied texels yet, so its first refresh has to take all six
        // faces whatever the owner's access bits say.
        c->m_bRefreshAll = 1;
        c->SetOwner(this);
        m_poCompanion = c;
    } else {
        c->ReleaseAll();
        delete c;
    }
    g_poAllocator->Free(records);
    return m_poCompanion;
}

// ReleaseAll comes before the delete, as on the failure path of GetCubeCompanion. Clearing the
// pointer lets that method build a new companion later.
void RsTexture::ReleaseCompanion() {
    if (m_poCompanion == nullptr) return;
    m_poCompanion->ReleaseAll();
    delete m_poCompanion;
    m_poCompanion = nullptr;
}

// Runs on the companion. It gathers the changed faces, copies them with all their levels and then
// rebuilds the borders. The result is nonzero when a full refresh was requested or at least one
// face was copied.
MUINT32 RsTexture::RefreshFromOwner() {
    const MUINT32 all = m_bRefreshAll;
    m_bRefreshAll = 0;
    RsTexture* o = m_poOwner;
    if (o == nullptr || o == this) return all;
    bool dirty[6];
    for (bool& b : dirty) b = all != 0;
    // A level count of 0 is taken as 1, since it divides the subresource index below.
    const MUINT32 ownerLevels = o->m_uiLevels != 0 ? o->m_uiLevels : 1;
    for (MUINT32 i = 0; i < o->SubresourceCount(); ++i) {
        RsSurface* s = o->GetSubresourceSurface(i);
        if (s->m_uiAccessState & 1) {
            // The division turns a subresource index into its face; the test keeps indices past
            // the sixth face out of dirty.
            if (i / ownerLevels < 6) dirty[i / ownerLevels] = true;
            // The bit is consumed here, so the next refresh copies the face again only if it has
            // been set anew.
            s->m_uiAccessState &= ~1u;
        }
    }
    bool copied = false;
    for (MUINT32 f = 0; f < 6; ++f)
        if (dirty[f]) {
            CopyFaceFromOwner(f);
            copied = true;
        }
    if (!copied) return all;
    // Borders are rebuilt for all faces, not just the copied ones, because a changed face also
    // feeds the strips and corners of its neighbours.
    BuildCubeBorders();
    return 1;
}

// Returns 0 if a copy fails or an owner surface is missing. A failed copy does not stop the later
// levels, but a missing surface ends the loop with the earlier levels already copied.
MUINT32 RsTexture::CopyFaceFromOwner(MUINT32 uiFace) {
    RsTexture* o = m_poOwner;
    if (o == nullptr || o == this) return 0;
    // Each level with its own size: a level-0 box would leave the smaller levels.
    MUINT32 r = 1;
    for (MUINT32 l = 0; l < m_uiLevels; ++l) {
        RsSurface* s = o->GetSubresourceSurface(uiFace * o->m_uiLevels + l);
        if (s == nullptr) return 0;
        const MINT32 w = static_cast<MINT32>(s->GetWidth()), h = static_cast<MINT32>(s->GetHeight());
        RsTextureCopyRequest q{};
        q.oSrc = q.oDst = RsBox{0, 0, 0, w, h, 1};
        // Each side is indexed with its own level count, as the owner and the companion need not
        // store the same number.
        q.uiFirstSource = uiFace * o->m_uiLevels + l;
        q.uiFirstDestination = uiFace * m_uiLevels + l;
        q.uiCount = 1;
        q.uiPlaneMask = 0xFFFFFFFFu;
        q.auiPassThrough[0] = q.auiPassThrough[1] = q.auiPassThrough[2] = 0xFFFFFFFFu;
        q.uiRop = 12;
        r &= CopySubresources(o, &q);
    }
    return r;
}

// Sources are read from the owner, never from the companion's own faces, so the order in which
// faces are processed does not matter.
MUINT32 RsTexture::BuildCubeBorders() {
    RsTexture* o = m_poOwner;
    if (o == nullptr || o == this) return 0;
    for (MUINT32 l = 0; l < m_uiLevels; ++l) {
        RsSurface* face0 = o->GetSubresourceSurface(l);
        if (face0 == nullptr) return 0;
        const MINT32 w = static_cast<MINT32>(face0->GetWidth()), h = static_cast<MINT32>(face0->GetHeight());
        // The order must match the columns of kEdges, where row H + 1 comes before row H. For a 64
        // x 64 face these are columns 64 and 65, then rows 65 and 64.
        const RsBox dst[4] = {
            {w, 0, 0, w + 1, h, 1}, {w + 1, 0, 0, w + 2, h, 1}, {0, h + 1, 0, w, h + 2, 1}, {0, h, 0, w, h + 1, 1}};
        for (MUINT32 f = 0; f < 6; ++f) {
            RsSurface* target = GetSubresourceSurface(f * m_uiLevels + l);
            for (MUINT32 k = 0; k < 4; ++k) {
                const EdgeCopy& e = kEdges[f][k];
                RsCopyRequest c = RsCopyRequest::Plain(o->GetSubresourceSurface(e.face * o->m_uiLevels + l),
                                                       StripBox(e.strip, w, h), dst[k]);
                c.uiFlags = kCopyRotate | kCopyNoWait;
                c.uiRotation = e.rotation;
                if (target != nullptr && c.poSource != nullptr) target->Copy(&c);
            }
        }
        BuildCubeCorners(l);
    }
    return 1;
}

MUINT32 RsTexture::BuildCubeCorners(MUINT32 uiLevel) {
    RsTexture* o = m_poOwner;
    if (o == nullptr || o == this) return 0;
    RsSurface* face0 = o->GetSubresourceSurface(uiLevel);
    if (face0 == nullptr) return 0;
    const MINT32 w = static_cast<MINT32>(face0->GetWidth()), h = static_cast<MINT32>(face0->GetHeight());
    const MINT32 at[4][2] = {{w, h}, {w + 1, h}, {w, h + 1}, {w + 1, h + 1}};
    MUINT32 r = 0;
    for (MUINT32 f = 0; f < 6; ++f) {
        RsSurface* target = GetSubresourceSurface(f * m_uiLevels + uiLevel);
        for (MUINT32 k = 0; k < 4; ++k) {
            const CornerCopy& c = kCorners[f][k];
            RsCopyRequest second = RsCopyRequest::Plain(o->GetSubresourceSurface(c.faceB * o->m_uiLevels + uiLevel),
                                                        TexelBox(c.cornerB, w, h), RsBox{0, 0, 0, 1, 1, 1});
            RsCopyRequest first = RsCopyRequest::Plain(o->GetSubresourceSurface(c.faceA * o->m_uiLevels + uiLevel),
                                                       TexelBox(c.cornerA, w, h),
                                                       RsBox{at[k][0], at[k][1], 0, at[k][0] + 1, at[k][1] + 1, 1});
            first.uiFlags = kCopyChain | kCopySelector4 | kCopyNoWait;
            // second is a local of this iteration, so the chain is valid only while the Copy call
            // below runs.
            first.poNext = &second;
            if (target != nullptr && first.poSource != nullptr && second.poSource != nullptr) r = target->Copy(&first);
        }
    }
    // This is the result of the last copy made, or 0 if none was.
    return r;
}
