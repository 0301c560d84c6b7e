/*
 * Compresses RGBA8 images into DXT1, DXT3 and DXT5 blocks and decodes them again. Each 4x4 block
 * is gathered column by column into sixteen packed colours; alpha, where the format has its own,
 * goes into the first eight bytes and colour into the last eight. Colour goes either through a
 * fast integer encoder working on luma alone, or through a slower one that refines endpoints by
 * clustering and may fall back on an octree search. The texture compression hint of the thread's
 * context picks between them. In DXT1 the order of the two endpoints selects four colours or three
 * plus transparent, so both encoders order them with care.
 */
#include "Common/ICD/GL/Texture/DxtEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/Context/GLApiExec.h"
#include "Common/ICD/GL/Context/GLState.h"
#include "Common/ICD/GL/Texture/TexelFormatDesc.h"

namespace {

// Channels of a packed colour A8R8G8B8.
constexpr MUINT32 Red(MUINT32 c) { return (c >> 16) & 0xFF; }
constexpr MUINT32 Green(MUINT32 c) { return (c >> 8) & 0xFF; }
constexpr MUINT32 Blue(MUINT32 c) { return c & 0xFF; }
constexpr MUINT32 Alpha(MUINT32 c) { return c >> 24; }
// The channels are not masked, so each must already lie in 0 to 255 or it spills into its
// neighbour.
constexpr MUINT32 Pack(MUINT32 a, MUINT32 r, MUINT32 g, MUINT32 b) { return a << 24 | r << 16 | g << 8 | b; }

// 5:6:5 value of a packed colour, truncating.
constexpr MUINT16 To565(MUINT32 c) {
    // For example 0xFF8040 gives 31, 32 and 8, packed as 0xFC08. The low bits are dropped, so
    // different 8-bit colours can end up as equal endpoints, a case both encoders treat
    // separately.
    return static_cast<MUINT16>((Red(c) >> 3) << 11 | (Green(c) >> 2) << 5 | (Blue(c) >> 3));
}

// Bytes are written low first by shifting, so the block layout does not depend on the byte order
// of the host.
void Store16(MUINT8* p, MUINT32 v) {
    p[0] = static_cast<MUINT8>(v);
    p[1] = static_cast<MUINT8>(v >> 8);
}
void Store32(MUINT8* p, MUINT32 v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<MUINT8>(v >> (8 * i));
}
MUINT32 Load16(const MUINT8* p) { return p[0] | p[1] << 8; }
MUINT32 Load32(const MUINT8* p) { return Load16(p) | Load16(p + 2) << 16; }
MUINT64 Load48(const MUINT8* p) { return Load32(p) | static_cast<MUINT64>(Load16(p + 4)) << 32; }

// The gathered entry of the texel at published index i = 4y + x.
constexpr MUINT32 GatheredOf(MUINT32 i) { return 4 * (i & 3) + (i >> 2); }

void WriteColorBlock(MUINT8* pbyOut, MUINT32 uiColor0, MUINT32 uiColor1, MUINT32 uiIndices) {
    Store16(pbyOut, uiColor0);
    Store16(pbyOut + 2, uiColor1);
    Store32(pbyOut + 4, uiIndices);
}

// ---------------------------------------------------------------------------
// Fast colour encoder: a line of lumas between the darkest and the brightest
// texel, integers only.

constexpr int Luma(MUINT32 c) {
    return 54 * static_cast<int>(Red(c)) + 106 * static_cast<int>(Green(c)) + 21 * static_cast<int>(Blue(c));
}
constexpr int kWhiteLuma = Luma(0xFFFFFF);
// The largest luma is 181 x 255 = 46155, and its square still fits a signed 32-bit int, so squared
// luma differences need no wider type.
static_assert(kWhiteLuma == 46155 && static_cast<long long>(kWhiteLuma) * kWhiteLuma < (1ll << 31));

// ---------------------------------------------------------------------------
// High-quality colour encoder.

struct Yuva {
    float y, u, v, a;
};

// Every product and every sum in single precision (the build keeps
// multiply-adds apart).
Yuva ColorToYuva(MUINT32 c) {
    const float r = static_cast<float>(Red(c)), g = static_cast<float>(Green(c)), b = static_cast<float>(Blue(c));
    Yuva q;
    q.y = 0.299f * r + 0.587f * g + 0.114f * b;
    q.u = -0.147f * r - 0.289f * g + 0.436f * b;
    q.v = 0.615f * r - 0.515f * g - 0.1f * b;
    q.a = static_cast<float>(Alpha(c));
    return q;
}

// A squared distance without a root, which is enough for comparing. Alpha takes no part, so
// transparent texels have to be sorted out before this is used.
float YuvDistance(const Yuva& p, const Yuva& q) {
    const float dy = p.y - q.y, du = p.u - q.u, dv = p.v - q.v;
    return dy * dy + du * du + dv * dv;
}

// Interpolates each channel and truncates: halfway from 0 to 255 gives 127. The result has alpha
// 0, while cluster means carry 0xFF, so comparisons between the two must mask the alpha off.
MUINT32 LerpColor(MUINT32 a, MUINT32 b, float t) {
    auto channel = [t](MUINT32 ca, MUINT32 cb) -> MUINT32 {
        const float fa = static_cast<float>(ca);
        const float c = fa + (static_cast<float>(cb) - fa) * t;
        if (c < 0.0f) return 0;
        if (c > 255.0f) return 255;
        return static_cast<MUINT32>(c);
    };
    return Pack(0, channel(Red(a), Red(b)), channel(Green(a), Green(b)), channel(Blue(a), Blue(b)));
}

constexpr float kThird = 1.0f / 3.0f;
constexpr float kTwoThirds = 2.0f / 3.0f;

// The one-bit alpha of a punch-through block takes the nearer of 0 and 1:
// a texel whose alpha lies below one half is transparent, whatever the
// encoder (an alpha of 0.25 stored as 1 would be off by three quarters).
constexpr bool IsTransparent(MUINT32 uiAlpha) { return uiAlpha < 128; }
static_assert(IsTransparent(127) && !IsTransparent(128));
bool IsTransparentNicest(const Yuva& q) { return IsTransparent(static_cast<MUINT32>(q.a)); }

struct OctreeLevel;

// A colour box with the texels that fall inside it. The members keep pointers to their quads in
// the encoder's own array, and minYIndex and maxYIndex are positions in the member arrays, not
// texel numbers.
struct OctreeNode {
    MUINT32 boxMin, boxMax;
    MUINT32 minYIndex, maxYIndex;
    MUINT32 mean;
    Yuva meanYuva;
    MUINT32 count;
    MUINT32 memberColor[16];
    const Yuva* memberYuva[16];
    MUINT32 childCount;
    OctreeNode* children[8];
    OctreeNode* parent;
    OctreeLevel* level;
};

// Sixteen nodes are enough for a level: a block has sixteen texels, and each one adds at most one
// node per level on its way down.
struct OctreeLevel {
    MUINT32 used;
    MUINT32 number;
    OctreeNode nodes[16];
};

// The root is level 0 and the leaves are level 5, so five halvings take a channel from 256 values
// to a box about 8 wide.
constexpr MUINT32 kOctreeLevels = 6;
constexpr MUINT32 kLeafLevel = kOctreeLevels - 1;

struct Cluster {
    MUINT32 mean;
    Yuva meanYuva;
    MUINT32 count;
};

// Only kModeThreeColor changes the palette; the other two modes both encode four colours.
enum : MUINT32 { kModeOpaque = 0, kModeNoTransparent = 1, kModeThreeColor = 2 };

// Everything a refinement step can change sits in this one struct, so a trial is undone by copying
// the whole struct back. The quads and tree nodes it points to live outside it and are not
// restored by that copy.
struct BlockEncoderState {
    Yuva yuva[4];
    MUINT32 packed[4];
    MUINT32 color0, color1, indices;
    MUINT32 mode;
    MUINT32 transparentCount;
    const Yuva* texelYuva;  // the 16 texels in gathered order
    float error;
    OctreeNode* node;
    // One cluster for each palette entry and one more, at index PaletteSize(), for members too far
    // from all of them.
    Cluster clusters[5];
};

// The working area of one compression: the block state, the texels' quads
// and the octree. One per call, so compressions on several threads never
// meet.
class NicestEncoder {
public:
    void Encode(MUINT8* pbyOut, const MUINT32 auiColors[16], bool bPunchThrough);

private:
    bool ThreeColor() const { return m_oState.mode == kModeThreeColor; }
    MUINT32 PaletteSize() const { return ThreeColor() ? 3 : 4; }
    // Palette entries are kept in order along the line, so the far endpoint is entry 2 of three or
    // entry 3 of four. This order differs from the index codes stored in the block.
    MUINT32 EndIndex() const { return ThreeColor() ? 2 : 3; }

    void ResetTree();
    void AddMember(OctreeNode* poNode, MUINT32 uiColor, const Yuva* poQuad, bool bFirstResets);
    OctreeNode* TakeNode(MUINT32 uiLevel);
    void SetPalette(MUINT32 uiP0, MUINT32 uiEnd);
    void EncodePalette();
    MUINT32 NearestPaletteEntry(const Yuva& q, MUINT32 uiCount, float* pfDistance) const;
    void ClusterMembers();
    bool Refine();
    void RefineWhileMoving();
    void Insert(OctreeNode* poNode, MUINT32 uiColor, const Yuva* poQuad);
    void ComputeMeans(OctreeNode* poNode);
    void DeepSearch();

    BlockEncoderState m_oState;
    Yuva m_aoQuads[16];
    OctreeLevel m_aoTree[kOctreeLevels];
};

// Only the counters are reset; the contents of a node are set up when it is taken.
void NicestEncoder::ResetTree() {
    for (MUINT32 l = 0; l < kOctreeLevels; ++l) {
        m_aoTree[l].used = 0;
        m_aoTree[l].number = l;
    }
}

// A node taken from a level starts empty, pointing to its level.
OctreeNode* NicestEncoder::TakeNode(MUINT32 uiLevel) {
    OctreeLevel& level = m_aoTree[uiLevel];
    OctreeNode* poNode = &level.nodes[level.used++];
    poNode->count = 0;
    poNode->childCount = 0;
    std::fill(std::begin(poNode->children), std::end(poNode->children), nullptr);
    poNode->minYIndex = poNode->maxYIndex = 0;
    poNode->parent = nullptr;
    poNode->level = &level;
    return poNode;
}

void NicestEncoder::AddMember(OctreeNode* poNode, MUINT32 uiColor, const Yuva* poQuad, bool bFirstResets) {
    // Only the root is filled with bFirstResets set. For a child it would put the level's counter
    // back to 1, and the next TakeNode would hand out a node already in use.
    if (poNode->count == 0 && bFirstResets) {
        poNode->boxMin = 0x00000000;
        poNode->boxMax = 0xFFFFFFFF;
        poNode->childCount = 0;
        std::fill(std::begin(poNode->children), std::end(poNode->children), nullptr);
        poNode->level->used = 1;
    }
    const MUINT32 n = poNode->count++;
    poNode->memberColor[n] = uiColor;
    poNode->memberYuva[n] = poQuad;
    if (n == 0) {
        poNode->minYIndex = poNode->maxYIndex = 0;
        return;
    }
    // Strict comparisons keep the earliest member when several share the lowest or highest luma.
    if (poQuad->y < poNode->memberYuva[poNode->minYIndex]->y) poNode->minYIndex = n;
    if (poQuad->y > poNode->memberYuva[poNode->maxYIndex]->y) poNode->maxYIndex = n;
}

// Endpoints P0 and the last palette entry, the inner entries between them.
void NicestEncoder::SetPalette(MUINT32 uiP0, MUINT32 uiEnd) {
    BlockEncoderState& s = m_oState;
    s.packed[0] = uiP0;
    if (ThreeColor()) {
        s.packed[2] = uiEnd;
        s.packed[1] = LerpColor(uiP0, uiEnd, 0.5f);
        // The quads are computed from the 8-bit entries, not from the 5:6:5 endpoints that are
        // later stored, so the error measures distance to the unrounded palette.
        for (MUINT32 k = 0; k < 3; ++k) s.yuva[k] = ColorToYuva(s.packed[k]);
    } else {
        s.packed[3] = uiEnd;
        s.packed[1] = LerpColor(uiP0, uiEnd, kThird);
        s.packed[2] = LerpColor(uiP0, uiEnd, kTwoThirds);
        for (MUINT32 k = 0; k < 4; ++k) s.yuva[k] = ColorToYuva(s.packed[k]);
    }
}

// Equal distances keep the lowest entry. Only the first uiCount entries are read, because the
// fourth may hold leftovers in three-colour mode.
MUINT32 NicestEncoder::NearestPaletteEntry(const Yuva& q, MUINT32 uiCount, float* pfDistance) const {
    MUINT32 uiBest = 0;
    float fBest = YuvDistance(m_oState.yuva[0], q);
    for (MUINT32 k = 1; k < uiCount; ++k) {
        const float d = YuvDistance(m_oState.yuva[k], q);
        if (d < fBest) {
            fBest = d;
            uiBest = k;
        }
    }
    *pfDistance = fBest;
    return uiBest;
}

void NicestEncoder::EncodePalette() {
    BlockEncoderState& s = m_oState;
    const Yuva* q = s.texelYuva;
    if (!ThreeColor()) {
        MUINT32 c0 = To565(s.packed[0]), c1 = To565(s.packed[3]);
        float fSum = 0.0f;
        // Equal endpoints would select the three-colour palette in DXT1. As c0 is not 0, setting
        // the other endpoint to 0 keeps c0 greater, and index 0 everywhere gives the one colour.
        if (c0 == c1 && c0 != 0) {
            for (MUINT32 i = 0; i < 16; ++i) fSum += YuvDistance(s.yuva[0], q[GatheredOf(i)]);
            s.color0 = c0;
            s.color1 = 0;
            s.indices = 0;
            s.error = fSum * 0.0625f;
            return;
        }
        // Black cannot be the greater endpoint, so white takes that place and each texel gets
        // index 1, the black endpoint.
        if (c0 == 0 && c1 == 0) {
            for (MUINT32 i = 0; i < 16; ++i) fSum += YuvDistance(s.yuva[3], q[GatheredOf(i)]);
            s.color0 = 0xFFFF;
            s.color1 = 0;
            s.indices = 0x55555555;
            s.error = fSum * 0.0625f;
            return;
        }
        // Translates a position along the line into the block's index code: the endpoints have
        // codes 0 and 1, the inner entries 2 and 3. The second row serves swapped endpoints, so
        // position 0 becomes code 1 and position 1 becomes code 3.
        static constexpr MUINT32 kIndexOf[2][4] = {{0, 2, 3, 1}, {1, 3, 2, 0}};
        const bool bSwap = c0 < c1;
        // DXT1 decodes four colours only while the first endpoint is greater.
        if (bSwap) std::swap(c0, c1);
        MUINT32 uiIndices = 0;
        for (MUINT32 i = 0; i < 16; ++i) {
            float d;
            const MUINT32 k = NearestPaletteEntry(q[GatheredOf(i)], 4, &d);
            uiIndices |= kIndexOf[bSwap][k] << (2 * i);
            fSum += d;
        }
        s.color0 = c0;
        s.color1 = c1;
        s.indices = uiIndices;
        s.error = fSum * 0.0625f;
        return;
    }
    MUINT32 c0 = To565(s.packed[0]), c1 = To565(s.packed[2]);
    static constexpr MUINT32 kIndexOf[2][3] = {{0, 2, 1}, {1, 2, 0}};
    const bool bSwap = c0 > c1;
    // Here the first endpoint must not be greater, or code 3 would decode as a colour instead of
    // transparent. Equal endpoints are fine in this mode.
    if (bSwap) std::swap(c0, c1);
    MUINT32 uiIndices = 0, uiCounted = 0;
    float fSum = 0.0f;
    for (MUINT32 i = 0; i < 16; ++i) {
        const Yuva& t = q[GatheredOf(i)];
        // Transparent texels take code 3 and stay out of the error, which is averaged over the
        // visible ones only.
        if (IsTransparentNicest(t)) {
            uiIndices |= 3u << (2 * i);
            continue;
        }
        float d;
        const MUINT32 k = NearestPaletteEntry(t, 3, &d);
        uiIndices |= kIndexOf[bSwap][k] << (2 * i);
        fSum += d;
        ++uiCounted;
    }
    s.color0 = c0;
    s.color1 = c1;
    s.indices = uiIndices;
    // A block with no visible texel gets error 0, so it does not trigger the deep search.
    s.error = uiCounted != 0 ? fSum / static_cast<float>(uiCounted) : 0.0f;
}

// Assigns each member to its nearest palette entry and averages the groups; the means of the two
// end clusters are the endpoints the next refinement tries.
void NicestEncoder::ClusterMembers() {
    BlockEncoderState& s = m_oState;
    const MUINT32 n = PaletteSize();
    // Members further away than half the squared distance between the first two entries count as
    // outliers. When those entries coincide the limit would be 0, so 1 is used instead.
    float fThreshold = 0.5f * YuvDistance(s.yuva[0], s.yuva[1]);
    if (!(fThreshold > 0.0f)) fThreshold = 1.0f;
    MUINT32 auiSum[5][3] = {};
    for (Cluster& c : s.clusters) c = Cluster{0, {0, 0, 0, 0}, 0};
    const OctreeNode* poNode = s.node;
    for (MUINT32 m = 0; m < poNode->count; ++m) {
        float d;
        MUINT32 k = NearestPaletteEntry(*poNode->memberYuva[m], n, &d);
        // Outliers are only counted. They do not pull on any mean, and a large count later sends
        // the block to the deep search.
        if (d > fThreshold) k = n;
        const MUINT32 c = poNode->memberColor[m];
        ++s.clusters[k].count;
        auiSum[k][0] += Red(c);
        auiSum[k][1] += Green(c);
        auiSum[k][2] += Blue(c);
    }
    for (MUINT32 k = 0; k < n; ++k) {
        Cluster& cl = s.clusters[k];
        // An empty cluster keeps its palette colour. This avoids a division by zero and makes the
        // endpoint look settled to RefineWhileMoving.
        if (cl.count == 0) {
            cl.mean = s.packed[k];
            cl.meanYuva = s.yuva[k];
            continue;
        }
        const float fCount = static_cast<float>(cl.count);
        auto mean = [fCount](MUINT32 uiSum) { return static_cast<MUINT32>(static_cast<float>(uiSum) / fCount); };
        cl.mean = Pack(0xFF, mean(auiSum[k][0]), mean(auiSum[k][1]), mean(auiSum[k][2]));
        cl.meanYuva = ColorToYuva(cl.mean);
    }
}

// Tries the end clusters' means as new endpoints. The clusters are rebuilt only after a gain;
// otherwise the earlier palette, indices, error and clusters all come back together.
bool NicestEncoder::Refine() {
    const BlockEncoderState oSaved = m_oState;
    SetPalette(m_oState.clusters[0].mean, m_oState.clusters[EndIndex()].mean);
    EncodePalette();
    // The comparison is strict, so an equal error counts as failure. The loop in RefineWhileMoving
    // relies on this to end.
    if (m_oState.error < oSaved.error) {
        ClusterMembers();
        return true;
    }
    m_oState = oSaved;
    return false;
}

// Refinement runs while an endpoint differs from its cluster's mean (in
// colour: the means are opaque) and each step lowers the error.
void NicestEncoder::RefineWhileMoving() {
    for (;;) {
        const BlockEncoderState& s = m_oState;
        const bool bMoves = ((s.packed[0] ^ s.clusters[0].mean) & 0xFFFFFF) != 0 ||
                            ((s.packed[EndIndex()] ^ s.clusters[EndIndex()].mean) & 0xFFFFFF) != 0;
        if (!bMoves || !Refine()) return;
    }
}

// Walks one texel from the given node down to a leaf, creating children on demand and adding the
// texel to each node it passes. The starting node is not given the texel again, since it already
// holds it.
void NicestEncoder::Insert(OctreeNode* poNode, MUINT32 uiColor, const Yuva* poQuad) {
    while (poNode->level->number < kLeafLevel) {
        MUINT32 uiMid[3], uiOctant = 0;
        for (MUINT32 c = 0; c < 3; ++c) {
            const MUINT32 uiShift = 16 - 8 * c;  // red, green, blue
            const MUINT32 lo = (poNode->boxMin >> uiShift) & 0xFF, hi = (poNode->boxMax >> uiShift) & 0xFF;
            uiMid[c] = lo + (hi - lo) / 2;
            // Bit 0 is red, bit 1 green and bit 2 blue. At the root the middle is 127, so 0xFF0040
            // sets only the red bit and goes to octant 1.
            if (((uiColor >> uiShift) & 0xFF) >= uiMid[c]) uiOctant |= 1u << c;
        }
        OctreeNode* poChild = poNode->children[uiOctant];
        if (poChild == nullptr) {
            poChild = TakeNode(poNode->level->number + 1);
            // The child box takes the upper or lower half of each channel by its octant bit. Both
            // halves include the middle value, but the test above sends a colour equal to it to
            // the upper one.
            MUINT32 uiMin = 0xFF000000, uiMax = 0xFF000000;
            for (MUINT32 c = 0; c < 3; ++c) {
                const MUINT32 uiShift = 16 - 8 * c;
                const MUINT32 lo = (poNode->boxMin >> uiShift) & 0xFF, hi = (poNode->boxMax >> uiShift) & 0xFF;
                const bool bHigh = (uiOctant >> c) & 1;
                uiMin |= (bHigh ? uiMid[c] : lo) << uiShift;
                uiMax |= (bHigh ? hi : uiMid[c]) << uiShift;
            }
            poChild->boxMin = uiMin;
            poChild->boxMax = uiMax;
            poChild->parent = poNode;
            poNode->children[uiOctant] = poChild;
            ++poNode->childCount;
        }
        AddMember(poChild, uiColor, poQuad, false);
        poNode = poChild;
    }
}

void NicestEncoder::ComputeMeans(OctreeNode* poNode) {
    MUINT32 r = 0, g = 0, b = 0;
    for (MUINT32 m = 0; m < poNode->count; ++m) {
        r += Red(poNode->memberColor[m]);
        g += Green(poNode->memberColor[m]);
        b += Blue(poNode->memberColor[m]);
    }
    // The divisor is kept at 1 or more so that an empty node gives black instead of a division by
    // zero.
    const MUINT32 n = std::max<MUINT32>(poNode->count, 1);
    poNode->mean = Pack(0xFF, r / n, g / n, b / n);
    poNode->meanYuva = ColorToYuva(poNode->mean);
    for (OctreeNode* poChild : poNode->children)
        if (poChild != nullptr) ComputeMeans(poChild);
}

// Looks for new endpoints where the texels crowd together in colour space, for blocks where the
// darkest and brightest texels served badly. The block must have at least one member, and the tree
// below the root must still be empty.
void NicestEncoder::DeepSearch() {
    const BlockEncoderState oSaved = m_oState;
    BlockEncoderState& s = m_oState;
    OctreeNode* poNode = s.node;
    for (MUINT32 m = 0; m < poNode->count; ++m) Insert(poNode, poNode->memberColor[m], poNode->memberYuva[m]);
    ComputeMeans(poNode);
    // While all members share one child, the parent says nothing about how they split, so the
    // search moves down to the first node with a real division or to a leaf.
    while (poNode->childCount == 1 && poNode->level->number < kLeafLevel) {
        // The loop is bound to the children of the node it started on, so reassigning poNode
        // inside it does not change what is walked.
        for (OctreeNode* poChild : poNode->children)
            if (poChild != nullptr) poNode = poChild;
    }
    // Later clustering works on the members of this node. These are still all the visible texels,
    // because each step down followed an only child.
    s.node = poNode;

    MUINT32 uiP0, uiP3;
    if (poNode->level->number == kLeafLevel) {
        uiP0 = poNode->mean;
        // All texels sit in one leaf, so a single colour is enough and the other endpoint only has
        // to differ from it. White is used, unless the mean itself becomes white in 5:6:5, in
        // which case black is.
        uiP3 = (poNode->mean & 0xF8FCF8) == 0xF8FCF8 ? 0 : 0xF8FCF8;
    } else {
        int iFirst = -1, iSecond = -1;
        for (int o = 0; o < 8; ++o) {
            const OctreeNode* c = poNode->children[o];
            // Picks the most populated child; the strict comparison gives ties to the lower
            // octant. The second loop does the same for the runner-up.
            if (c != nullptr && (iFirst < 0 || c->count > poNode->children[iFirst]->count)) iFirst = o;
        }
        for (int o = 0; o < 8; ++o) {
            const OctreeNode* c = poNode->children[o];
            if (c != nullptr && o != iFirst && (iSecond < 0 || c->count > poNode->children[iSecond]->count))
                iSecond = o;
        }
        uiP0 = poNode->children[iFirst]->mean;
        uiP3 = iSecond >= 0 ? poNode->children[iSecond]->mean : uiP0;
    }
    // P1 and P2 at a third and two thirds; in three-colour mode P0, P1 and P2
    // are the palette (P1 is the midpoint of P0 and P2).
    s.packed[0] = uiP0;
    s.packed[3] = uiP3;
    s.packed[1] = LerpColor(uiP0, uiP3, kThird);
    s.packed[2] = LerpColor(uiP0, uiP3, kTwoThirds);
    for (MUINT32 k = 0; k < 4; ++k) s.yuva[k] = ColorToYuva(s.packed[k]);
    EncodePalette();
    if (s.error != 0.0f) {
        ClusterMembers();
        RefineWhileMoving();
    }
    // The search result stays only if its error is strictly lower. Otherwise the whole earlier
    // state returns, the member node included.
    if (!(s.error < oSaved.error)) m_oState = oSaved;
}

// Encodes one block from scratch: the mode, tree, quads and palette are set again, so one encoder
// can serve many blocks in turn. The first palette runs from the darkest to the brightest visible
// texel, then refinement moves the endpoints.
void NicestEncoder::Encode(MUINT8* pbyOut, const MUINT32 auiColors[16], bool bPunchThrough) {
    BlockEncoderState& s = m_oState;
    s.mode = bPunchThrough ? kModeNoTransparent : kModeOpaque;
    s.transparentCount = 0;
    s.texelYuva = m_aoQuads;
    ResetTree();
    OctreeNode* poRoot = TakeNode(0);
    poRoot->boxMin = 0x00000000;
    poRoot->boxMax = 0xFFFFFFFF;
    s.node = poRoot;

    for (MUINT32 i = 0; i < 16; ++i) {
        m_aoQuads[i] = ColorToYuva(auiColors[i]);
        if (bPunchThrough && IsTransparentNicest(m_aoQuads[i])) {
            // Transparent texels get a quad, which EncodePalette tests again, but do not join the
            // root, so their colour does not influence the endpoints.
            ++s.transparentCount;
            continue;
        }
        AddMember(poRoot, auiColors[i], &m_aoQuads[i], true);
    }
    // The mode must be settled before the palette is built, since it decides which entry is the
    // far endpoint. One transparent texel is enough to switch.
    if (s.transparentCount > 0) s.mode = kModeThreeColor;

    if (poRoot->count == 0) {
        // With each texel transparent there is no endpoint to choose. A black palette is set up so
        // that the steps below do not read values left by an earlier block.
        for (MUINT32 k = 0; k < 4; ++k) {
            s.packed[k] = 0;
            s.yuva[k] = Yuva{0, 0, 0, 0};
        }
    } else {
        SetPalette(poRoot->memberColor[poRoot->minYIndex], poRoot->memberColor[poRoot->maxYIndex]);
        // The endpoints keep their texels' own quads.
        s.yuva[0] = *poRoot->memberYuva[poRoot->minYIndex];
        s.yuva[EndIndex()] = *poRoot->memberYuva[poRoot->maxYIndex];
    }
    EncodePalette();
    ClusterMembers();
    RefineWhileMoving();
    // The deep search runs when the mean squared distance is still above 30 or when six or more
    // members are outliers.
    if (s.error > 30.0f || s.clusters[PaletteSize()].count >= 6) DeepSearch();
    WriteColorBlock(pbyOut, s.color0, s.color1, s.indices);
}

// ---------------------------------------------------------------------------
// Image loops.

template <typename EncodeBlock>
void CompressBlocks(GLsizei iWidth, GLsizei iHeight, GLenum eFormat, const void* pSource, void* pDestination,
                    EncodeBlock&& encode) {
    const MUINT32 uiBlockBytes = DxtEncoder::BlockBytes(eFormat);
    if (uiBlockBytes == 0 || iWidth < 1 || iHeight < 1) return;
    // The count is 64 bits wide so that the block offset below is computed in 64 bits as well.
    // Partial blocks at the edge count as whole ones.
    const MUINT64 uiBlocksPerRow = (static_cast<MUINT64>(iWidth) + 3) / 4;
    const MUINT8* pbySource = static_cast<const MUINT8*>(pSource);
    MUINT8* pbyDest = static_cast<MUINT8*>(pDestination);
    MUINT32 auiColors[16];
    for (GLsizei by = 0; by < iHeight; by += 4) {
        for (GLsizei bx = 0; bx < iWidth; bx += 4) {
            DxtEncoder::GatherBlock(pbySource, iWidth, iHeight, bx, by, auiColors);
            MUINT8* pbyBlock = pbyDest + (bx / 4 + (by / 4) * uiBlocksPerRow) * uiBlockBytes;
            switch (eFormat) {
            case dxt::kRgbDxt1: encode(pbyBlock, auiColors, DxtColorMode::Opaque); break;
            case dxt::kRgbaDxt1: encode(pbyBlock, auiColors, DxtColorMode::PunchThrough); break;
            case dxt::kRgbaDxt3:
                // The alpha half comes first, and the colour half follows at byte 8.
                DxtEncoder::EncodeAlphaExplicit(pbyBlock, auiColors);
                encode(pbyBlock + 8, auiColors, DxtColorMode::FourColor);
                break;
            // Only DXT5 gets here, because formats without a block size returned at the top.
            default:
                DxtEncoder::EncodeAlphaInterpolated(pbyBlock, auiColors);
                encode(pbyBlock + 8, auiColors, DxtColorMode::FourColor);
                break;
            }
        }
    }
}

}  // namespace

// A result of 0 marks a format that is not handled here; the image loops test it and do nothing.
MUINT32 DxtEncoder::BlockBytes(GLenum eFormat) {
    switch (eFormat) {
    case dxt::kRgbDxt1:
    case dxt::kRgbaDxt1: return 8;
    case dxt::kRgbaDxt3:
    case dxt::kRgbaDxt5: return 16;
    default: return 0;
    }
}

MUINT64 DxtEncoder::ImageSize(GLsizei iWidth, GLsizei iHeight, GLenum eFormat) {
    if (iWidth < 1 || iHeight < 1) return 0;
    // Sizes are rounded up to whole blocks: a 5x5 DXT5 image takes 2 x 2 x 16 = 64 bytes.
    return ((static_cast<MUINT64>(iWidth) + 3) / 4) * ((static_cast<MUINT64>(iHeight) + 3) / 4) * BlockBytes(eFormat);
}

bool DxtEncoder::CheckSubRegion(GLint iX, GLint iY, GLsizei iWidth, GLsizei iHeight, GLsizei iLevelWidth,
                                GLsizei iLevelHeight) {
    if (iX < 0 || iY < 0 || (iX & 3) != 0 || (iY & 3) != 0) return false;
    if (iWidth < 1 || iHeight < 1) return false;
    // A size that is not a multiple of four is accepted only when it ends at the level's edge. In
    // a level 10 wide, width 2 passes at x = 8 but not at x = 4. The sum is made in 64 bits so
    // that it cannot overflow.
    const bool bWidthOk = (iWidth & 3) == 0 || static_cast<MINT64>(iX) + iWidth == iLevelWidth;
    const bool bHeightOk = (iHeight & 3) == 0 || static_cast<MINT64>(iY) + iHeight == iLevelHeight;
    return bWidthOk && bHeightOk;
}

void DxtEncoder::GatherBlock(const MUINT8* pbySource, GLsizei iWidth, GLsizei iHeight, GLsizei iBlockX, GLsizei iBlockY,
                             MUINT32 auiColors[16]) {
    const TexelFormatDesc& fmt = Rgba8TexelFormat();
    // Texels actually present in this block, 1 to 4 each way; the block origin must lie inside the
    // image, or the remainders below would divide by 0 or less.
    const GLsizei bw = std::min<GLsizei>(4, iWidth - iBlockX), bh = std::min<GLsizei>(4, iHeight - iBlockY);
    const size_t uiPitch = static_cast<size_t>(iWidth) * (fmt.bitsPerTexel / 8);
    for (GLsizei y = 0; y < 4; ++y) {
        // Missing rows and columns repeat existing texels, so padding adds no new colour to the
        // block. In an image 5 wide, the second block repeats column 4 four times.
        const MUINT8* pbyRow = pbySource + static_cast<size_t>(iBlockY + y % bh) * uiPitch;
        for (GLsizei x = 0; x < 4; ++x) {
            const MUINT8* p = pbyRow + static_cast<size_t>(iBlockX + x % bw) * 4;
            const MUINT32 t = p[0] | p[1] << 8 | p[2] << 16 | static_cast<MUINT32>(p[3]) << 24;
            auiColors[4 * x + y] = Pack(fmt.Extract(t, kTexelAlpha), fmt.Extract(t, kTexelRed),
                                        fmt.Extract(t, kTexelGreen), fmt.Extract(t, kTexelBlue));
        }
    }
}

void DxtEncoder::EncodeColorFast(MUINT8 abyOut[8], const MUINT32 auiColors[16], DxtColorMode eMode) {
    bool abTransparent[16] = {};
    MUINT32 uiTransparent = 0;
    if (eMode == DxtColorMode::PunchThrough)
        for (MUINT32 i = 0; i < 16; ++i)
            if (IsTransparent(Alpha(auiColors[i]))) {
                abTransparent[i] = true;
                ++uiTransparent;
            }
    if (uiTransparent == 16) {
        // The first endpoint is smaller, so DXT1 decodes three colours plus transparent, and code
        // 3 throughout makes the whole block transparent.
        WriteColorBlock(abyOut, 0, 0xFFFF, 0xFFFFFFFF);
        return;
    }
    // Darkest and brightest texel, scanning rows.
    MUINT32 uiMin = 0, uiMax = 0;
    int iMin = 0, iMax = 0;
    bool bFirst = true;
    for (MUINT32 i = 0; i < 16; ++i) {
        const MUINT32 g = GatheredOf(i);
        // The flags are indexed in gathered order, like the colours, so both use g. At least one
        // texel passes this test, since the fully transparent block has already returned.
        if (abTransparent[g]) continue;
        const int l = Luma(auiColors[g]);
        if (bFirst || l < iMin) {
            iMin = l;
            uiMin = auiColors[g];
        }
        if (bFirst || l > iMax) {
            iMax = l;
            uiMax = auiColors[g];
        }
        bFirst = false;
    }
    MUINT32 c0 = To565(uiMax), c1 = To565(uiMin);
    const bool bThree = uiTransparent > 0;
    const int n = bThree ? 2 : 3;
    // Lumas along the line: entry 0 belongs to c1 and entry n to c0. Each swap or replacement of
    // an endpoint below must change its luma too, or texels would be matched to the wrong colour.
    int aiPos[4] = {iMin, 0, 0, iMax};
    int& iLast = aiPos[n];
    iLast = iMax;
    // The colour half of DXT3 and DXT5 is decoded with four colours whatever the endpoint order,
    // so no swap is needed; equal endpoints are only spread by using black as the second.
    if (eMode == DxtColorMode::FourColor) {
        if (c0 == c1) {
            c1 = 0;
            aiPos[0] = 0;
        }
    } else if (!bThree) {
        // Luma order and 5:6:5 order can disagree. Pure green is brighter than pure red, 27030
        // against 13770, yet 0x07E0 is less than 0xF800, so the endpoints must be swapped to keep
        // four colours.
        if (c0 < c1) {
            std::swap(c0, c1);
            aiPos[0] = iMax;
            iLast = iMin;
        } else if (c0 == c1) {
            // A single colour stays in c1 and white becomes c0, which keeps c0 greater. For white
            // itself that is impossible, so it stays in c0 and c1 becomes black.
            if (c0 < 0xFFFF) {
                c0 = 0xFFFF;
                iLast = kWhiteLuma;
            } else {
                c1 = 0;
                aiPos[0] = 0;
            }
        }
    } else if (c1 < c0) {
        std::swap(c0, c1);
        aiPos[0] = iMax;
        iLast = iMin;
    }
    // The step is negative after a swap. Ends at 0 and 300 with n = 3 give the lumas 0, 100, 200
    // and 300.
    const int iStep = (iLast - aiPos[0]) / n;
    for (int k = 1; k < n; ++k) aiPos[k] = aiPos[0] + k * iStep;

    // Maps a position on the luma line to the block's code. Position 0 is c1 and so has code 1,
    // the last position is c0 with code 0, and the inner codes run from c1 towards c0.
    static constexpr MUINT32 kFour[4] = {1, 3, 2, 0}, kThree[3] = {1, 2, 0};
    MUINT32 uiIndices = 0;
    for (MUINT32 i = 0; i < 16; ++i) {
        const MUINT32 g = GatheredOf(i);
        MUINT32 uiIndex = 3;
        if (!abTransparent[g]) {
            const int l = Luma(auiColors[g]);
            // The search starts at c0's end, and a strict comparison leaves ties there.
            int iBest = n;
            int iBestDiff = (l - aiPos[n]) * (l - aiPos[n]);
            for (int k = 0; k < n; ++k) {
                const int d = (l - aiPos[k]) * (l - aiPos[k]);
                if (d < iBestDiff) {
                    iBestDiff = d;
                    iBest = k;
                }
            }
            uiIndex = bThree ? kThree[iBest] : kFour[iBest];
        }
        uiIndices |= uiIndex << (2 * i);
    }
    WriteColorBlock(abyOut, c0, c1, uiIndices);
}

void DxtEncoder::EncodeColorNicest(MUINT8 abyOut[8], const MUINT32 auiColors[16]) {
    NicestEncoder oEncoder;
    oEncoder.Encode(abyOut, auiColors, false);
}

void DxtEncoder::EncodeColorPunchThrough(MUINT8 abyOut[8], const MUINT32 auiColors[16]) {
    NicestEncoder oEncoder;
    oEncoder.Encode(abyOut, auiColors, true);
}

void DxtEncoder::EncodeAlphaExplicit(MUINT8 abyOut[8], const MUINT32 auiColors[16]) {
    MUINT64 uiBits = 0;
    // Alpha is cut to its upper four bits, so 200 is stored as 12 and decodes to 12 x 17 = 204.
    for (MUINT32 i = 0; i < 16; ++i) uiBits |= static_cast<MUINT64>(Alpha(auiColors[GatheredOf(i)]) >> 4) << (4 * i);
    for (MUINT32 b = 0; b < 8; ++b) abyOut[b] = static_cast<MUINT8>(uiBits >> (8 * b));
}

namespace {
// Codes of the 16 alphas against an eight-entry palette (the lowest code
// among equal differences) and the sum of their differences.
float NearestAlphaCodes(const float afPalette[8], const MUINT32 auiAlpha[16], MUINT64* puiCodes) {
    float fError = 0.0f;
    MUINT64 uiCodes = 0;
    for (MUINT32 i = 0; i < 16; ++i) {
        const float a = static_cast<float>(auiAlpha[i]);
        MUINT32 uiBest = 0;
        float fBest = std::fabs(afPalette[0] - a);
        for (MUINT32 k = 1; k < 8; ++k) {
            const float d = std::fabs(afPalette[k] - a);
            if (d < fBest) {
                fBest = d;
                uiBest = k;
            }
        }
        fError += fBest;
        uiCodes |= static_cast<MUINT64>(uiBest) << (3 * i);
    }
    *puiCodes = uiCodes;
    return fError;
}

void WriteAlphaBlock(MUINT8* pbyOut, MUINT32 a0, MUINT32 a1, MUINT64 uiCodes) {
    pbyOut[0] = static_cast<MUINT8>(a0);
    pbyOut[1] = static_cast<MUINT8>(a1);
    for (MUINT32 b = 0; b < 6; ++b) pbyOut[2 + b] = static_cast<MUINT8>(uiCodes >> (8 * b));
}
}  // namespace

void DxtEncoder::EncodeAlphaInterpolated(MUINT8 abyOut[8], const MUINT32 auiColors[16]) {
    MUINT32 auiAlpha[16];
    for (MUINT32 i = 0; i < 16; ++i) auiAlpha[i] = Alpha(auiColors[GatheredOf(i)]);
    const MUINT32 uiMax = *std::max_element(auiAlpha, auiAlpha + 16);
    const MUINT32 uiMin = *std::min_element(auiAlpha, auiAlpha + 16);
    // With equal endpoints code 0 still returns the first one, so a constant alpha is kept
    // exactly.
    if (uiMax == uiMin) {
        WriteAlphaBlock(abyOut, uiMax, uiMin, 0);
        return;
    }
    const float a0 = static_cast<float>(uiMax), a1 = static_cast<float>(uiMin);
    // Entries stand in the order of the block's codes: the two endpoints first, then the steps
    // from a0 towards a1. Writing the larger alpha first is what selects this eight-value palette.
    const float afEight[8] = {a0,
                              a1,
                              (6 * a0 + a1) / 7,
                              (5 * a0 + 2 * a1) / 7,
                              (4 * a0 + 3 * a1) / 7,
                              (3 * a0 + 4 * a1) / 7,
                              (2 * a0 + 5 * a1) / 7,
                              (a0 + 6 * a1) / 7};
    MUINT64 uiEightCodes;
    const float fError8 = NearestAlphaCodes(afEight, auiAlpha, &uiEightCodes);

    MUINT32 uiLo = uiMin, uiHi = uiMax;
    // The six-value palette has 0 and 255 built in, so those alphas need not stretch its ends. For
    // alphas 0, 100, 140 and 255 the ends become 100 and 140, and all four are matched exactly.
    if (uiMax == 255 || uiMin == 0) {
        uiLo = 255;
        uiHi = 0;
        for (MUINT32 a : auiAlpha) {
            if (a == 0 || a == 255) continue;
            uiLo = std::min(uiLo, a);
            uiHi = std::max(uiHi, a);
        }
        // Only 0 and 255 occur, so no value was left to narrow the range.
        if (uiLo > uiHi) {
            uiLo = 0;
            uiHi = 255;
        } else if (uiLo == uiHi) {
            uiLo = 0;
        }
    }
    const float lo = static_cast<float>(uiLo), hi = static_cast<float>(uiHi);
    const float afSix[8] = {
        lo, hi, (4 * lo + hi) / 5, (3 * lo + 2 * hi) / 5, (2 * lo + 3 * hi) / 5, (lo + 4 * hi) / 5, 0.0f, 255.0f};
    MUINT64 uiSixCodes;
    const float fError6 = NearestAlphaCodes(afSix, auiAlpha, &uiSixCodes);
    // The smaller endpoint goes first here, which selects the six-value palette with 0 and 255 as
    // codes 6 and 7. Equal errors favour this palette.
    if (fError6 <= fError8)
        WriteAlphaBlock(abyOut, uiLo, uiHi, uiSixCodes);
    else
        WriteAlphaBlock(abyOut, uiMax, uiMin, uiEightCodes);
}

void DxtEncoder::CompressFast(GLsizei iWidth, GLsizei iHeight, GLenum eFormat, const void* pSource,
                              void* pDestination) {
    CompressBlocks(iWidth, iHeight, eFormat, pSource, pDestination,
                   [](MUINT8* p, const MUINT32* c, DxtColorMode m) { EncodeColorFast(p, c, m); });
}

void DxtEncoder::CompressNicest(GLsizei iWidth, GLsizei iHeight, GLenum eFormat, const void* pSource,
                                void* pDestination) {
    // One encoder serves the whole image, as Encode sets its state up again for each block.
    NicestEncoder oEncoder;
    CompressBlocks(iWidth, iHeight, eFormat, pSource, pDestination,
                   [&oEncoder](MUINT8* p, const MUINT32* c, DxtColorMode m) {
                       oEncoder.Encode(p, c, m == DxtColorMode::PunchThrough);
                   });
}

void DxtEncoder::CompressImage(GLsizei iWidth, GLsizei iHeight, GLenum eFormat, const void* pSource,
                               void* pDestination) {
    if (BlockBytes(eFormat) == 0) return;
    // A thread without a context or without state keeps this default and gets the fast encoder.
    GLenum eHint = glenum::DONT_CARE;
    GLApiExec* poExec = ThreadCurrentRecord()->homeCommands;
    if (poExec != nullptr && poExec->HasState()) eHint = poExec->State().m_oHint.Hint(glenum::TEXTURE_COMPRESSION_HINT);
    if (eHint == glenum::NICEST)
        CompressNicest(iWidth, iHeight, eFormat, pSource, pDestination);
    else
        CompressFast(iWidth, iHeight, eFormat, pSource, pDestination);
}

void DxtEncoder::DecodeImage(GLsizei iWidth, GLsizei iHeight, GLenum eFormat, const void* pSource, void* pDestination) {
    const MUINT32 uiBlockBytes = BlockBytes(eFormat);
    if (uiBlockBytes == 0 || iWidth < 1 || iHeight < 1) return;
    const MUINT8* pbySource = static_cast<const MUINT8*>(pSource);
    MUINT8* pbyDest = static_cast<MUINT8*>(pDestination);
    const size_t uiBlocksPerRow = (static_cast<size_t>(iWidth) + 3) / 4;
    const size_t uiColorOffset = uiBlockBytes == 16 ? 8 : 0;
    for (GLsizei y = 0; y < iHeight; ++y) {
        for (GLsizei x = 0; x < iWidth; ++x) {
            // Blocks are found and decoded anew for each texel, so an image of any size needs no
            // intermediate block buffer, and padding texels beyond the edge are not written.
            const MUINT8* pbyBlock = pbySource + ((y / 4) * uiBlocksPerRow + x / 4) * uiBlockBytes;
            const MUINT32 i = 4 * (y & 3) + (x & 3);
            MUINT32 uiAlpha = 255;
            if (eFormat == dxt::kRgbaDxt3) {
                // Eight texels share each 32-bit half. Multiplying by 17 spreads four bits over
                // the full range, so 15 becomes 255.
                uiAlpha = ((Load32(pbyBlock + (i >= 8 ? 4 : 0)) >> (4 * (i & 7))) & 0xF) * 17;
            } else if (eFormat == dxt::kRgbaDxt5) {
                const MUINT32 a0 = pbyBlock[0], a1 = pbyBlock[1];
                // The sixteen 3-bit codes fill the 48 bits after the two endpoints, lowest texel
                // first.
                const MUINT32 uiCode = (Load48(pbyBlock + 2) >> (3 * i)) & 7;
                if (uiCode == 0)
                    uiAlpha = a0;
                else if (uiCode == 1)
                    uiAlpha = a1;
                else if (a0 <= a1)
                    uiAlpha = uiCode == 6 ? 0 : uiCode == 7 ? 255 : ((6 - uiCode) * a0 + (uiCode - 1) * a1) / 5;
                else
                    uiAlpha = ((8 - uiCode) * a0 + (uiCode - 1) * a1) / 7;
            }
            const MUINT8* pbyColor = pbyBlock + uiColorOffset;
            const MUINT32 c0 = Load16(pbyColor), c1 = Load16(pbyColor + 2);
            const MUINT32 uiCode = (Load32(pbyColor + 4) >> (2 * i)) & 3;
            auto expand = [](MUINT32 c, MUINT32 out[3]) {
                const MUINT32 r = c >> 11, g = (c >> 5) & 0x3F, b = c & 0x1F;
                // The top bits are repeated at the bottom so that full scale stays full: 31
                // becomes 248 + 7 = 255.
                out[0] = r << 3 | r >> 2;
                out[1] = g << 2 | g >> 4;
                out[2] = b << 3 | b >> 2;
            };
            MUINT32 e0[3], e1[3], rgb[3];
            expand(c0, e0);
            expand(c1, e1);
            const bool bDxt1 = uiBlockBytes == 8;
            for (int c = 0; c < 3; ++c) {
                switch (uiCode) {
                case 0: rgb[c] = e0[c]; break;
                case 1: rgb[c] = e1[c]; break;
                case 2:
                    // The weights are two thirds and one third in 4096ths, with 2048 added for
                    // rounding. Their sum is 4095, yet two endpoints of 255 still give 255. The
                    // halfway colour applies only to DXT1 with c0 not above c1.
                    rgb[c] = bDxt1 && c0 <= c1 ? (e0[c] + e1[c]) >> 1 : (2730 * e0[c] + 1365 * e1[c] + 2048) >> 12;
                    break;
                default: rgb[c] = bDxt1 && c0 <= c1 ? 0 : (1365 * e0[c] + 2730 * e1[c] + 2048) >> 12; break;
                }
            }
            // A punch-through texel is black and transparent; the RGB format keeps it opaque.
            if (bDxt1 && c0 <= c1 && uiCode == 3 && eFormat == dxt::kRgbaDxt1) uiAlpha = 0;
            MUINT8* p = pbyDest + (static_cast<size_t>(y) * iWidth + x) * 4;
            p[0] = static_cast<MUINT8>(rgb[0]);
            p[1] = static_cast<MUINT8>(rgb[1]);
            p[2] = static_cast<MUINT8>(rgb[2]);
            p[3] = static_cast<MUINT8>(uiAlpha);
        }
    }
}
