// Texture instructions of geometry shaders run on the CPU: texel loads,
// resource queries and the explicit-level, explicit-derivative and
// comparison samples, over render-core textures locked on demand and read
// from their CPU mapping. Views (t0-t127) and sampler states (s0-s15) are
// bound between draws; every mapping is released after each draw. All float
// arithmetic flushes denormals (FlushedFloat).
#pragma once

#include "core/runtime/MTypes.h"

class RsTexture;

// One register: four 32-bit values x, y, z, w.
// The render core's format class of its floating-point formats.
inline constexpr MUINT32 kFloatFormatClass = 3;

struct GsVec4 {
    MUINT32 v[4];
};

// The operand block a texture instruction works on: slot 0 the address,
// 1 the resource register, 2 the sampler register, 3 and 4 the further
// sources, the texel offsets after the last source, slot 8 the result.
struct CpuOperandBlock {
    static constexpr MUINT32 kSlots = 10;
    static constexpr MUINT32 kResult = 8;
    GsVec4 a[kSlots];
};

// Resource dimensions of the declaration.
enum CpuResourceDimension : MUINT32 {
    kDimBuffer = 1,
    kDim1d = 2,
    kDim2d = 3,
    kDim2dMs = 4,
    kDim3d = 5,
    kDimCube = 6,
    kDim1dArray = 7,
    kDim2dArray = 8,
    kDim2dMsArray = 9,
    kDimCubeArray = 10,
};

// The components of a texel format the views accept (32-bit components), 0
// for any other format.
MUINT32 CpuTexelComponents(MUINT32 uiFormatId);

// A coordinate off a cube face: before 0 becomes size + 1, past the end size
// (both answer 1); any other is kept (0).
MUINT32 CubeEdgeCoordinate(MUINT32 uiSize, MINT32 iCoordinate, MUINT32* puiOut);
// Turns a pair of three-component derivatives into the same lengths and
// angle in the plane of the first two axes.
void ReduceDerivatives3d(MUINT32* X, MUINT32* Y);
// Replaces a pair of two-component derivatives by the principal axes of
// their footprint ellipse.
void FootprintAxes(MUINT32* X, MUINT32* Y);

class CpuResourceView {
public:
    // The texture, its component count and conversion flag; null or a format
    // the views do not read unbinds.
    void Bind(RsTexture* poTexture);
    void SetDeclaration(MUINT32 uiDimension) { m_uiDimension = uiDimension; }
    void ReleaseMapping();
    void Reset();

    MUINT32 GetCoordinateCount() const;
    bool IsArray() const;
    bool IsCube() const;
    bool IsBound() const { return m_poTexture != nullptr; }
    // max(size >> level, 1) of axis 0, 1 or 2 (width, height, depth).
    MUINT32 LevelSize(MUINT32 uiAxis, MUINT32 uiLevel) const;

    void AddTexelOffsets(MUINT32* puiCoords, const MUINT32* puiOffsets) const;
    // Level and slice from the address; the coordinates scaled to texels of
    // the level (cube: the face coordinates). Sets the out-of-range flag.
    void PrepareCoordinates(const MUINT32* puiAddress, MUINT32* puiScaled);
    // Projects a direction onto its cube face (and the derivatives, when
    // given, into face-texel units), caching the result.
    void ProjectCube(const MUINT32* puiDirection, MUINT32* puiDdx, MUINT32* puiDdy);
    // The texel at integer coordinates of the mapped subresource; zeros when
    // out of range or unreadable.
    void FetchTexel(const MUINT32* puiCoords, MUINT32* puiResult);
    // For a cube: a coordinate off the face moves to the neighbouring face.
    void SelectCubeFace(MUINT32* puiCoords);
    MUINT32 CrossCubeEdge(MUINT32 uiSize, MUINT32 uiFace, MUINT32 uiAxis, MUINT32* puiCoords) const;
    // The level of detail of SAMPLE_D; the derivatives change in place.
    MUINT32 ComputeLod(const MUINT32* puiAddress, MUINT32* puiDdx, MUINT32* puiDdy);
    MUINT32 LodFromDerivatives(const MUINT32* X, const MUINT32* Y) const;

    RsTexture* m_poTexture = nullptr;
    const MUINT8* m_pbMapped = nullptr;
    MUINT32 m_uiRowPitch = 0;
    MUINT32 m_uiSlicePitch = 0;
    MUINT32 m_uiComponents = 0;
    MUINT32 m_bConvertToInt = 0;
    MUINT32 m_uiDimension = 0;
    MUINT32 m_uiMappedSubresource = 0;
    MUINT32 m_bOutOfRange = 0;
    MUINT32 m_auiDirection[3] = {};
    MUINT32 m_uiFaceS = 0;
    MUINT32 m_uiFaceT = 0;
    MUINT32 m_uiFace = 0;
    // Level-0 sizes and level count, read at binding.
    MUINT32 m_auiSize[3] = {};
    MUINT32 m_uiLevels = 0;

private:
    void MoveToSubresource(MUINT32 uiSubresource);
};

class CpuSamplerState {
public:
    MUINT32 MagFilter() const { return auiWord[0] & 0xF; }
    MUINT32 MinFilter() const { return (auiWord[0] >> 4) & 0xF; }
    MUINT32 MipFilter() const { return (auiWord[0] >> 8) & 3; }
    MUINT32 AddressMode(MUINT32 uiAxis) const { return (auiWord[0] >> (10 + 3 * uiAxis)) & 7; }
    bool CompareEnabled() const { return ((auiWord[0] >> 24) & 1) != 0; }
    MUINT32 CompareFunction() const { return (auiWord[0] >> 25) & 0xF; }

    // 1 when the coordinate leaves for the border colour; else 0 with the
    // addressed coordinate.
    static MUINT32 ApplyAddressMode(MUINT32 uiMode, MUINT32 uiSize, MINT32 iCoordinate, MINT32* piOut);
    // One addressed texel at float coordinates (the fourth the level); 1
    // when a cube texel lies off its face on both axes (no result).
    MUINT32 FetchAddressed(CpuResourceView& roView, const MUINT32* puiCoords, const MUINT32* puiOffsets,
                           MUINT32* puiResult) const;
    void FilterLevel(CpuResourceView& roView, CpuOperandBlock& roBlock, const MUINT32* puiOffsets, MUINT32 uiFilter,
                     MUINT32* puiResult) const;
    void Sample(CpuResourceView& roView, CpuOperandBlock& roBlock, const MUINT32* puiOffsets, MUINT32* puiResult) const;
    void SetReference(MUINT32 uiValue) { auiWord[8] = uiValue; }

    // 0 filters and modes, bias and limits, border colour, comparison
    // reference.
    MUINT32 auiWord[9] = {};
};

class CpuTextureBindings {
public:
    static constexpr MUINT32 kViews = 128;
    static constexpr MUINT32 kSamplers = 16;

    // Every view unbound, with the zero direction's projection cached.
    void Reset();
    MBOOL SetResource(MUINT32 uiRegister, RsTexture* poTexture);
    MBOOL SetSampler(MUINT32 uiRegister, const MUINT32* puiState);
    void ReleaseMappings();
    void DeclareResource(MUINT32 uiRegister, MUINT32 uiDimension);
    void DeclareSampler(MUINT32, MUINT32) {}

    // The instructions, over an operand block.
    void Load(CpuOperandBlock& roBlock);
    void ResInfo(CpuOperandBlock& roBlock, MUINT32 uiReturnType);
    void SampleL(CpuOperandBlock& roBlock);
    void SampleD(CpuOperandBlock& roBlock);
    void SampleCLz(CpuOperandBlock& roBlock);

    CpuResourceView aViews[kViews];
    CpuSamplerState aSamplers[kSamplers];

private:
    // The view and sampler the block names; null for a register out of range.
    CpuResourceView* ViewOf(const CpuOperandBlock& b) { return b.a[1].v[0] < kViews ? &aViews[b.a[1].v[0]] : nullptr; }
    CpuSamplerState* SamplerOf(const CpuOperandBlock& b) {
        return b.a[2].v[0] < kSamplers ? &aSamplers[b.a[2].v[0]] : nullptr;
    }
    void SampleWith(CpuOperandBlock& roBlock, MUINT32 uiOffsetSlot);
};
