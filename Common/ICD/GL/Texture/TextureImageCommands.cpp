// The texture image commands: glTexImage1D/2D/3D, their
// sub-image forms and the two-dimensional compressed forms. Each checks its
// arguments in a fixed order, defines the level and converts the client
// pixels into the level's client copy; validation uploads the changed box
// before the texture is next used.
#include <algorithm>
#include <cstring>

#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Pixel/PixelRequest.h"
#include "Common/ICD/GL/Texture/DxtEncoder.h"
#include "Common/ICD/GL/Texture/PixelFormatCheck.h"
#include "Common/ICD/GL/Texture/PixelImageWalk.h"
#include "Common/ICD/GL/Texture/TextureState.h"
#include "Common/ICD/GL/Texture/TextureStorage.h"
#include "Common/ICD/OS/Vista/WGLICDLink.h"

namespace {

// The texel code of four 32-bit floats R, G, B, A.
constexpr MUINT32 kRgba32fCode = 104;

bool IsFace(GLenum eTarget) { return eTarget >= 0x8515 && eTarget <= 0x851A; }
bool IsProxy(GLenum eTarget) {
    return eTarget == glenum::PROXY_TEXTURE_1D || eTarget == glenum::PROXY_TEXTURE_2D ||
           eTarget == glenum::PROXY_TEXTURE_3D || eTarget == glenum::PROXY_TEXTURE_CUBE_MAP ||
           eTarget == glenum::PROXY_TEXTURE_RECTANGLE_ARB;
}
bool IsRectangle(GLenum eTarget) {
    return eTarget == glenum::TEXTURE_RECTANGLE_ARB || eTarget == glenum::PROXY_TEXTURE_RECTANGLE_ARB;
}

// The inner size of a dimension: the size less both borders (negative when
// the borders do not fit, as for a size 0 with a border), in 64 bits, since
// the caller's size may be any int.
MINT64 Inner(GLsizei iSize, GLint iBorder) { return MINT64{iSize} - 2 * MINT64{iBorder}; }
bool InnerFits(GLsizei iSize, GLint iBorder, GLint iMax) {
    const MINT64 n = Inner(iSize, iBorder);
    return n >= 0 && n <= iMax;
}
bool IsPowerOfTwo(MINT64 n) { return n == 0 || (n & (n - 1)) == 0; }
// Power-of-two sizes are required unless the target is a rectangle or every
// adapter takes other sizes.
bool PowerOfTwoOk(GLenum eTarget, MINT64 iInner) {
    return IsRectangle(eTarget) || WGLICDLink::Instance().allAdaptersNonPowerOfTwo || IsPowerOfTwo(iInner);
}

GLint MaxSide() { return static_cast<GLint>(MaxTextureSize()); }

// The temporary RGBA8 image compressed levels are converted through.
const TexelFormatDesc& Rgba8Format() { return Rgba8TexelFormat(); }

// A block of the global allocator freed at the end of a scope.
class ScratchBlock {
public:
    explicit ScratchBlock(MUINT64 ullSize)
        : m_pbyData(ullSize != 0 && ullSize <= 0xFFFFFFFFu && g_poAllocator != nullptr
                        ? static_cast<MUINT8*>(g_poAllocator->Alloc(static_cast<MUINT32>(ullSize)))
                        : nullptr) {}
    ~ScratchBlock() {
        if (m_pbyData != nullptr) g_poAllocator->Free(m_pbyData);
    }
    ScratchBlock(const ScratchBlock&) = delete;
    ScratchBlock& operator=(const ScratchBlock&) = delete;
    MUINT8* Get() const { return m_pbyData; }

private:
    MUINT8* m_pbyData;
};

// Copies rows of blocks: uiRows rows of uiRowBytes from a tight source into
// a destination of the given pitch.
void CopyBlockRows(MUINT8* pbyDest, MUINT64 ullDestPitch, const MUINT8* pbySource, MUINT64 ullRowBytes,
                   MUINT64 ullRows) {
    for (MUINT64 r = 0; r < ullRows; ++r)
        std::memcpy(pbyDest + r * ullDestPitch, pbySource + r * ullRowBytes, ullRowBytes);
}

// Codes without alpha that share their pixel-path group with a code that
// has it: their texels keep a field the group's reader takes alpha from,
// holding whatever the client gave or the board wrote. Read back, alpha is
// one, as for every level whose format has none: the field is set to the
// value of one before the texels go through the pipeline.
struct AlphaField {
    MUINT32 code;
    MUINT8 texelBytes;
    MUINT8 offset;  // of the 32-bit (or, for halves, 16-bit) word holding the field
    MUINT8 wordBytes;
    MUINT32 mask;
    MUINT32 one;
};
constexpr AlphaField kAlphaFields[] = {
    {22, 4, 0, 4, 0xFF000000u, 0xFF000000u}, {32, 4, 0, 4, 0xFF000000u, 0xFF000000u},
    {41, 4, 0, 4, 0xC0000000u, 0xC0000000u}, {43, 4, 0, 4, 0xC0000000u, 0xC0000000u},
    {105, 8, 6, 2, 0xFFFFu, 0x3C00u},        {106, 16, 12, 4, 0xFFFFFFFFu, 0x3F800000u},
};

const AlphaField* AlphaFieldOf(MUINT32 uiCode) {
    for (const AlphaField& f : kAlphaFields)
        if (f.code == uiCode) return &f;
    return nullptr;
}

// Sets the alpha field of every texel of W x H x D texels.
void FillAlphaField(const AlphaField& f, MUINT8* pbyTexels, MUINT64 ullRowPitch, MUINT64 ullSlicePitch, GLsizei W,
                    GLsizei H, GLsizei D) {
    for (GLsizei z = 0; z < D; ++z)
        for (GLsizei y = 0; y < H; ++y) {
            MUINT8* pbyRow =
                pbyTexels + static_cast<MUINT64>(z) * ullSlicePitch + static_cast<MUINT64>(y) * ullRowPitch;
            for (GLsizei x = 0; x < W; ++x) {
                MUINT8* p = pbyRow + static_cast<MUINT64>(x) * f.texelBytes + f.offset;
                MUINT32 v = 0;
                std::memcpy(&v, p, f.wordBytes);
                v = (v & ~f.mask) | f.one;
                std::memcpy(p, &v, f.wordBytes);
            }
        }
}

}  // namespace

// The client format for the target, then the format and type together: the
// first error of the two.
GLenum TextureState::CheckClientPixels(GLenum eFormat, GLenum eType, GLenum eTarget) {
    if (GLenum e = CheckImageFormat(eFormat, eTarget)) return e;
    return CheckFormatTypeCombination(eFormat, eType);
}

GLenum TextureState::CheckImageFormat(GLenum eFormat, GLenum eTarget) {
    if ((eFormat >= 0x1903 && eFormat <= 0x190A) || eFormat == 0x80E0 || eFormat == 0x80E1) return 0;
    if (eFormat == 0x1900) return IsRectangle(eTarget) ? glenum::INVALID_ENUM : 0;  // GL_COLOR_INDEX
    if (eFormat == glenum::DEPTH_COMPONENT || eFormat == glenum::DEPTH_STENCIL_EXT) {
        const bool bAccepted = eTarget == glenum::TEXTURE_1D || eTarget == glenum::TEXTURE_2D ||
                               eTarget == glenum::TEXTURE_RECTANGLE_ARB || eTarget == glenum::PROXY_TEXTURE_1D ||
                               eTarget == glenum::PROXY_TEXTURE_2D || eTarget == glenum::PROXY_TEXTURE_RECTANGLE_ARB;
        return bAccepted ? 0 : glenum::INVALID_OPERATION;
    }
    return glenum::INVALID_ENUM;
}

bool TextureState::Refuse(TextureObject* poObject, GLenum eTarget, GLint iLevel, GLenum eError) {
    if (!IsProxy(eTarget)) {
        m_poErrors->Record(eError);
        return false;
    }
    // A rejected proxy level reads back as empty; a level no texture has
    // cannot be recorded, so it is refused as for the other targets.
    TextureImage* poImage = poObject->GetImage(eTarget, iLevel);
    if (poImage == nullptr) {
        m_poErrors->Record(eError);
        return false;
    }
    GLenum eInternal = glenum::RGBA8, eIgnored = 0;
    const TexelFormatDesc* poFormat = ChooseTextureDesc(m_poContext, &eInternal, eTarget, &eIgnored, glenum::RGBA);
    poImage->Define(poFormat != nullptr ? poFormat : &Rgba8Format(), 0, 0, 0, 0, glenum::RGBA8);
    poImage->proxyRejected = 1;
    return false;
}

void TextureState::NoticeFramebuffer(const TextureImage& oImage, GLsizei iWidth, GLsizei iHeight, GLsizei iDepth,
                                     const TexelFormatDesc* poFormat) {
    if (m_poContext == nullptr || !m_poContext->m_oExec.Framebuffer().IsObjectBound()) return;
    if (oImage.width != iWidth || oImage.height != iHeight || oImage.depth != iDepth ||
        oImage.DestFormat() != poFormat->destFormat)
        m_poContext->m_oExec.Framebuffer().SetChanged();
}

bool TextureState::UploadConversion(const TextureImage& oImage, GLsizei iWidth, GLsizei iHeight, GLsizei iDepth,
                                    GLenum eFormat, GLenum eType, const void* pvPixels, MUINT8* pbyDest, bool bOneRow) {
    PixelPipeline* poPipeline = nullptr;
    PixelStoreHalf* poStore = nullptr;
    if (m_poContext != nullptr) {
        GLApiExec& oExec = m_poContext->m_oExec;
        poStore = &oExec.PixelStore().unpack;
        PixelRequest oRequest;
        oRequest.init(poStore, &oExec.PixelMode(), nullptr);
        poPipeline =
            CreatePixelPipeline(&oRequest, static_cast<MUINT32>(iWidth), eFormat, eType, oImage.DestFormat(), 1);
    }
    // No conversion for this client data: the level keeps its zeroed texels.
    if (poPipeline == nullptr) {
        m_poErrors->Record(glenum::INVALID_OPERATION);
        return false;
    }
    PixelPipelineRequest oWalk;
    oWalk.span.Set(poPipeline, poStore, 0);
    if (bOneRow)
        oWalk.Init1D(iWidth, eFormat, eType, pvPixels, pbyDest);
    else
        oWalk.Run(iWidth, iHeight, iDepth, eFormat, eType, static_cast<MINT64>(oImage.rowPitch),
                  static_cast<MINT64>(oImage.slicePitch), pvPixels, pbyDest);
    delete poPipeline;
    // An RGB level's spare field is the one its format's units read as
    // alpha, and the texture environments take that alpha as the texel's:
    // it holds one, as GL gives an RGB texel, not the client's alpha.
    if (const AlphaField* poField = AlphaFieldOf(oImage.DestFormat()))
        FillAlphaField(*poField, pbyDest, oImage.rowPitch, oImage.slicePitch, iWidth, bOneRow ? 1 : iHeight,
                       std::max(iDepth, 1));
    return true;
}

bool TextureState::IsDirectLuminance16(GLenum eFormat, GLenum eType, MUINT32 uiDestFormat) const {
    if (eFormat != 0x1909 || eType != 0x1403 || uiDestFormat != 53 || m_poContext == nullptr) return false;
    GLApiExec& oExec = m_poContext->m_oExec;
    return !oExec.PixelMode().mapColor && !oExec.PixelStore().unpack.swapBytes;
}

void TextureState::CopyLuminance16(const TextureImage& oImage, GLsizei iWidth, GLsizei iHeight, const void* pvPixels,
                                   MUINT8* pbyDest) const {
    GLApiExec& oExec = m_poContext->m_oExec;
    const PixelStoreHalf& oStore = oExec.PixelStore().unpack;
    const GLfloat fScale = oExec.PixelMode().scale[0];
    const GLfloat fBias = oExec.PixelMode().bias[0] * 65535.0f;
    // The client rows as the pixel path addresses them: two bytes a texel.
    const MINT64 iRowTexels = oStore.rowLength > 0 ? oStore.rowLength : iWidth;
    const MINT64 iAlign = oStore.alignment > 0 ? oStore.alignment : 1;
    const MINT64 iRowBytes = (iRowTexels * 2 + iAlign - 1) / iAlign * iAlign;
    const MUINT8* pbySource = static_cast<const MUINT8*>(pvPixels) + static_cast<MINT64>(oStore.skipRows) * iRowBytes +
                              static_cast<MINT64>(oStore.skipPixels) * 2;
    for (GLsizei y = 0; y < iHeight; ++y) {
        const MUINT8* pbyRow = pbySource + y * iRowBytes;
        MUINT16* pusOut = reinterpret_cast<MUINT16*>(pbyDest + y * oImage.rowPitch);
        for (GLsizei x = 0; x < iWidth; ++x) {
            MUINT16 c;
            std::memcpy(&c, pbyRow + 2 * x, 2);
            const GLfloat v = static_cast<GLfloat>(c) * fScale + fBias;
            // Below 0 and NaN store 0; above the range saturates.
            pusOut[x] = !(v >= 0.0f) ? 0 : (v > 65535.0f ? 65535 : static_cast<MUINT16>(v));
        }
    }
}

bool TextureState::CompressPixels(const TextureImage& oImage, GLsizei iWidth, GLsizei iHeight, GLint iBorder,
                                  GLenum eFormat, GLenum eType, const void* pvPixels, MUINT8* pbyDest) {
    // RGBA bytes under the default unpack settings and an identity transfer
    // are compressed where they lie.
    bool bDirect = eFormat == glenum::RGBA && eType == glenum::UNSIGNED_BYTE;
    if (bDirect && m_poContext != nullptr) {
        GLApiExec& oExec = m_poContext->m_oExec;
        bDirect = oExec.PixelStore().unpack == PixelStoreHalf{} && oExec.PixelMode().IsDefaultTransfer();
    }
    if (bDirect) {
        DxtEncoder::CompressImage(iWidth, iHeight, oImage.internalFormat, pvPixels, pbyDest);
        return true;
    }
    // Otherwise through a temporary RGBA8 image.
    TextureImage oTemporary;
    oTemporary.Init();
    oTemporary.Define(&Rgba8Format(), iWidth, iHeight, 0, iBorder, glenum::RGBA8);
    if (!oTemporary.AllocateData()) {
        m_poErrors->Record(glenum::OUT_OF_MEMORY);
        return false;
    }
    oTemporary.ClearData();
    const bool bConverted =
        UploadConversion(oTemporary, iWidth, iHeight, 0, eFormat, eType, pvPixels, oTemporary.data, false);
    if (bConverted) DxtEncoder::CompressImage(iWidth, iHeight, oImage.internalFormat, oTemporary.data, pbyDest);
    oTemporary.FreeData();
    return bConverted;
}

// A defined level's storage: allocated and cleared. Without client pixels
// the zeros are the level's contents, marked for upload, and the answer is
// false; with pixels the answer is true and the caller converts them in.
// A failed allocation records GL_OUT_OF_MEMORY and answers false.
bool TextureState::StartLevelData(TextureImage& oImage, const void* pvPixels) {
    if (!oImage.AllocateData()) {
        m_poErrors->Record(glenum::OUT_OF_MEMORY);
        return false;
    }
    oImage.SetHasClientData(pvPixels != nullptr);
    oImage.ClearData();
    if (pvPixels != nullptr) return true;
    oImage.MarkAllDirty();
    MarkDirty(kDirtyImages, true);
    return false;
}

void TextureState::FlushDrawing() {
    if (m_poContext != nullptr && m_poContext->m_poCurrentRecord != nullptr &&
        m_poContext->m_poCurrentRecord->drawTable != nullptr)
        m_poContext->m_poCurrentRecord->drawTable->Flush();
}

void TextureState::RefreshRenderTarget(TextureObject* poObject) {
    if (!poObject->renderedTo) return;
    FlushDrawing();
    poObject->Validate();
}

void TextureState::FetchClientCopy(TextureObject* poObject, TextureImage& oImage, GLint iLevel, MUINT32 uiFace) {
    // Texels the board holds newer than the client copies (a copy from the
    // framebuffer) come back first: a change made to a stale copy would be
    // overwritten by the next read-back, which takes the board's texels.
    if ((poObject->stateFlags & kHwNewer) && poObject->registry != nullptr) poObject->registry->ReadBack(poObject);
    GLSurface* poStorage = poObject->HardwareImage();
    if (oImage.data != nullptr || oImage.width == 0 || poStorage == nullptr) return;
    GLint iBase, iTop;
    poObject->LevelRange(&iBase, &iTop);
    if (iLevel < iBase || !oImage.AllocateData()) return;
    // Zeros would overwrite the board's texels at the next upload: without
    // them the level stays without a client copy.
    if (!TextureUploader::ReadLevel(oImage, static_cast<MUINT32>(iLevel - iBase), uiFace, poStorage)) oImage.FreeData();
}

void TextureState::GenerateMipmapsOf(TextureObject* poObject) {
    if (poObject == nullptr) return;
    // A base level drawn into through a framebuffer object holds its texels
    // on the board only: the draws and clears before the command are carried
    // out and the texels come into the client copy, which the generation
    // would otherwise write over them.
    const GLint iBase = poObject->BaseLevel();
    GLSurface* poStorage = poObject->HardwareImage();
    if (poObject->renderedTo && poStorage != nullptr && iBase >= 0 && iBase < static_cast<GLint>(kTextureLevels) &&
        poObject->target != glenum::TEXTURE_CUBE_MAP) {
        FlushDrawing();
        TextureImage& oBase = poObject->images[0][iBase];
        if (oBase.data != nullptr && !TextureUploader::ReadLevel(oBase, 0, 0, poStorage))
            return m_poErrors->Record(glenum::OUT_OF_MEMORY);
    }
    if (poObject->GenerateMipmaps() == 0) poObject->NoteChange();
    MarkDirty(kDirtyImages, true);
}

void TextureState::FinishLevelChange(TextureObject* poObject, GLint iLevel) {
    // GL_GENERATE_MIPMAP on the base level: the board rebuilds the lower
    // levels at once. When it cannot, validation uploads what was stored.
    if (poObject->generateMipmap != 0 && static_cast<GLfloat>(iLevel) == poObject->baseLevel &&
        poObject->GenerateMipmaps() != 0)
        return;
    poObject->NoteChange();
    MarkDirty(kDirtyImages, true);
}

// ---- glTexImage ------------------------------------------------------------------

void TextureState::TexImage2D(GLenum eTarget, GLint iLevel, GLint iInternalFormat, GLsizei iWidth, GLsizei iHeight,
                              GLint iBorder, GLenum eFormat, GLenum eType, const void* pvPixels) {
    // 1. The target.
    const bool bTarget = eTarget == glenum::TEXTURE_2D || eTarget == glenum::TEXTURE_RECTANGLE_ARB || IsFace(eTarget) ||
                         eTarget == glenum::PROXY_TEXTURE_2D || eTarget == glenum::PROXY_TEXTURE_RECTANGLE_ARB ||
                         eTarget == glenum::PROXY_TEXTURE_CUBE_MAP;
    TextureObject* poObject = bTarget ? ObjectOfTarget(eTarget) : nullptr;
    if (poObject == nullptr) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    if (IsFace(eTarget) && iWidth != iHeight) {
        m_poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    // 2. The client format and type.
    if (GLenum e = CheckClientPixels(eFormat, eType, eTarget)) return (void)Refuse(poObject, eTarget, iLevel, e);
    // 3. Sizes (a border is 0 or 1), 4. powers of two and the rectangle rules.
    const GLint M = MaxSide();
    if ((iBorder != 0 && iBorder != 1) || !InnerFits(iWidth, iBorder, M) || !InnerFits(iHeight, iBorder, M) ||
        !PowerOfTwoOk(eTarget, Inner(iWidth, iBorder)) || !PowerOfTwoOk(eTarget, Inner(iHeight, iBorder)) ||
        (IsRectangle(eTarget) && (iBorder != 0 || iLevel != 0)) || iLevel < 0 ||
        iLevel >= static_cast<GLint>(kTextureLevels))
        return (void)Refuse(poObject, eTarget, iLevel, glenum::INVALID_VALUE);
    // 5. The stored format.
    GLenum eInternal = static_cast<GLenum>(iInternalFormat), eError = 0;
    const TexelFormatDesc* poFormat = ChooseTextureDesc(m_poContext, &eInternal, eTarget, &eError, eFormat);
    if (poFormat == nullptr) return (void)Refuse(poObject, eTarget, iLevel, eError);
    // 6. Depth data goes only to depth formats, and depth formats take only depth data.
    if ((eFormat == glenum::DEPTH_COMPONENT || eFormat == glenum::DEPTH_STENCIL_EXT) != IsDepthTexelFormat(*poFormat))
        return (void)Refuse(poObject, eTarget, iLevel, glenum::INVALID_OPERATION);

    TextureImage& oImage = *poObject->GetImage(eTarget, iLevel);
    NoticeFramebuffer(oImage, iWidth, iHeight, oImage.depth, poFormat);
    // 8. The level, and the hardware storage unless it can be refilled in
    // place: the same size and the same texel format, since the storage's
    // format says how the units read its texels (GL_BGRA data kept in its
    // own order has the size of GL_RGBA's but not its channels).
    const bool bKeepStorage = poObject->HardwareImage() != nullptr && oImage.width == iWidth &&
                              oImage.height == iHeight && oImage.DestFormat() == poFormat->destFormat &&
                              !(poObject->stateFlags & kNeedsValidation) && eTarget == glenum::TEXTURE_2D;
    oImage.Define(poFormat, iWidth, iHeight, 0, iBorder, eInternal);
    if (bKeepStorage)
        oImage.MarkAllDirty();
    else
        poObject->SetHardwareImage(nullptr);
    // 9. Proxies end with the level's record.
    if (IsProxy(eTarget)) return FinishLevelChange(poObject, iLevel);
    // 10. An empty level holds nothing.
    if (iWidth == 0 || iHeight == 0) return;
    // 11.
    // 11-13. Storage, zeros marked for upload when there are no pixels.
    if (!StartLevelData(oImage, pvPixels)) return;
    if (oImage.isCompressed) {
        if (!CompressPixels(oImage, iWidth, iHeight, iBorder, eFormat, eType, pvPixels, oImage.data)) return;
    } else if (IsDirectLuminance16(eFormat, eType, oImage.DestFormat())) {
        CopyLuminance16(oImage, iWidth, iHeight, pvPixels, oImage.data);
    } else if (!UploadConversion(oImage, iWidth, iHeight, 0, eFormat, eType, pvPixels, oImage.data, false)) {
        return;
    }
    // 14.
    FinishLevelChange(poObject, iLevel);
}

void TextureState::TexImage1D(GLenum eTarget, GLint iLevel, GLint iInternalFormat, GLsizei iWidth, GLint iBorder,
                              GLenum eFormat, GLenum eType, const void* pvPixels) {
    TextureObject* poObject =
        eTarget == glenum::TEXTURE_1D || eTarget == glenum::PROXY_TEXTURE_1D ? ObjectOfTarget(eTarget) : nullptr;
    if (poObject == nullptr) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    if (GLenum e = CheckClientPixels(eFormat, eType, eTarget)) return (void)Refuse(poObject, eTarget, iLevel, e);
    if ((iBorder != 0 && iBorder != 1) || !InnerFits(iWidth, iBorder, MaxSide()) ||
        !PowerOfTwoOk(eTarget, Inner(iWidth, iBorder)) || iLevel < 0 || iLevel >= static_cast<GLint>(kTextureLevels))
        return (void)Refuse(poObject, eTarget, iLevel, glenum::INVALID_VALUE);
    GLenum eInternal = static_cast<GLenum>(iInternalFormat), eError = 0;
    const TexelFormatDesc* poFormat = ChooseTextureDesc(m_poContext, &eInternal, eTarget, &eError, eFormat);
    if (poFormat == nullptr) return (void)Refuse(poObject, eTarget, iLevel, eError);
    // Only GL_DEPTH_COMPONENT counts as depth data here.
    if ((eFormat == glenum::DEPTH_COMPONENT) != IsDepthTexelFormat(*poFormat))
        return (void)Refuse(poObject, eTarget, iLevel, glenum::INVALID_OPERATION);

    TextureImage& oImage = *poObject->GetImage(eTarget, iLevel);
    const GLsizei iHeight = iBorder > 0 ? 2 * iBorder + 1 : 1;
    NoticeFramebuffer(oImage, iWidth, oImage.height, oImage.depth, poFormat);
    poObject->SetHardwareImage(nullptr);
    oImage.Define(poFormat, iWidth, iHeight, 0, iBorder, eInternal);
    if (IsProxy(eTarget)) return FinishLevelChange(poObject, iLevel);
    if (iWidth == 0) return;
    if (!StartLevelData(oImage, pvPixels)) return;
    // One client row, into the level's middle row when it has a border.
    MUINT8* pbyRow = oImage.data + (iBorder > 0 ? oImage.rowPitch : 0);
    if (!UploadConversion(oImage, iWidth, 1, 0, eFormat, eType, pvPixels, pbyRow, true)) return;
    FinishLevelChange(poObject, iLevel);
}

void TextureState::TexImage3D(GLenum eTarget, GLint iLevel, GLint iInternalFormat, GLsizei iWidth, GLsizei iHeight,
                              GLsizei iDepth, GLint iBorder, GLenum eFormat, GLenum eType, const void* pvPixels) {
    TextureObject* poObject =
        eTarget == glenum::TEXTURE_3D || eTarget == glenum::PROXY_TEXTURE_3D ? ObjectOfTarget(eTarget) : nullptr;
    if (poObject == nullptr) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    if (GLenum e = CheckClientPixels(eFormat, eType, eTarget)) return (void)Refuse(poObject, eTarget, iLevel, e);
    const GLint M = MaxSide();
    if ((iBorder != 0 && iBorder != 1) || !InnerFits(iWidth, iBorder, M) || !InnerFits(iHeight, iBorder, M) ||
        !InnerFits(iDepth, iBorder, 1024) || !PowerOfTwoOk(eTarget, Inner(iWidth, iBorder)) ||
        !PowerOfTwoOk(eTarget, Inner(iHeight, iBorder)) || !PowerOfTwoOk(eTarget, Inner(iDepth, iBorder)))
        return (void)Refuse(poObject, eTarget, iLevel, glenum::INVALID_VALUE);
    if (iLevel < 0 || iLevel >= static_cast<GLint>(kTextureLevels))
        return (void)Refuse(poObject, eTarget, iLevel, glenum::INVALID_VALUE);
    GLenum eInternal = static_cast<GLenum>(iInternalFormat), eError = 0;
    const TexelFormatDesc* poFormat = ChooseTextureDesc(m_poContext, &eInternal, eTarget, &eError, eFormat);
    if (poFormat == nullptr) return (void)Refuse(poObject, eTarget, iLevel, eError);
    poObject->SetHardwareImage(nullptr);

    TextureImage& oImage = *poObject->GetImage(eTarget, iLevel);
    NoticeFramebuffer(oImage, iWidth, iHeight, iDepth, poFormat);
    oImage.Define(poFormat, iWidth, iHeight, iDepth, iBorder, eInternal);
    if (!IsProxy(eTarget)) {
        if (iHeight == 0 || iWidth == 0 || iDepth == 0) return;
        if (!StartLevelData(oImage, pvPixels)) return;
        if (!UploadConversion(oImage, iWidth, iHeight, iDepth, eFormat, eType, pvPixels, oImage.data, false)) return;
    }
    poObject->NoteChange();
    MarkDirty(kDirtyImages, true);
}

// ---- glTexSubImage ---------------------------------------------------------------

void TextureState::TexSubImage2D(GLenum eTarget, GLint iLevel, GLint iX, GLint iY, GLsizei iWidth, GLsizei iHeight,
                                 GLenum eFormat, GLenum eType, const void* pvPixels) {
    TextureObject* poObject =
        eTarget == glenum::TEXTURE_2D || eTarget == glenum::TEXTURE_RECTANGLE_ARB || IsFace(eTarget)
            ? ObjectOfTarget(eTarget)
            : nullptr;
    if (poObject == nullptr) {
        m_poErrors->Record(glenum::INVALID_ENUM);
        return;
    }
    if (GLenum e = CheckClientPixels(eFormat, eType, eTarget)) return m_poErrors->Record(e);
    if (iLevel < 0 || iLevel >= static_cast<GLint>(kTextureLevels) ||
        (eTarget == glenum::TEXTURE_RECTANGLE_ARB && iLevel != 0))
        return m_poErrors->Record(glenum::INVALID_VALUE);
    TextureImage& oImage = *poObject->GetImage(eTarget, iLevel);
    const GLint b = oImage.border;
    // The box inside the level, in 64 bits so that no sum wraps.
    if (iWidth < 0 || iHeight < 0 || iX < -b || iY < -b ||
        static_cast<MINT64>(iX) + iWidth > static_cast<MINT64>(oImage.width) - b ||
        static_cast<MINT64>(iY) + iHeight > static_cast<MINT64>(oImage.height) - b)
        return m_poErrors->Record(glenum::INVALID_VALUE);
    if (oImage.isCompressed && !DxtEncoder::CheckSubRegion(iX, iY, iWidth, iHeight, oImage.width, oImage.height))
        return m_poErrors->Record(glenum::INVALID_OPERATION);
    if ((eFormat == glenum::DEPTH_COMPONENT) != IsDepthTexelFormat(*oImage.texelFormat))
        return m_poErrors->Record(glenum::INVALID_OPERATION);
    if (iWidth == 0 || iHeight == 0) return;
    FetchClientCopy(poObject, oImage, iLevel, IsFace(eTarget) ? eTarget - 0x8515 : 0);
    if (pvPixels == nullptr || oImage.data == nullptr) {
        oImage.SetHasClientData(false);
        return;
    }
    oImage.SetHasClientData(true);
    const GLint x = iX + b, y = iY + b;
    if (!oImage.isCompressed) {
        MUINT8* pbyDest = oImage.data + static_cast<MUINT64>(x) * oImage.texelFormat->bitsPerTexel / 8 +
                          static_cast<MUINT64>(y) * oImage.rowPitch;
        if (!UploadConversion(oImage, iWidth, iHeight, 0, eFormat, eType, pvPixels, pbyDest, false)) return;
    } else {
        // The region's blocks, then their rows into the level at their block position.
        const MUINT64 ullBlockBytes = DxtEncoder::BlockBytes(oImage.internalFormat);
        const MUINT64 ullRowBytes = (static_cast<MUINT64>(iWidth) + 3) / 4 * ullBlockBytes;
        const MUINT64 ullRows = (static_cast<MUINT64>(iHeight) + 3) / 4;
        ScratchBlock oBlocks(ullRowBytes * ullRows);
        if (oBlocks.Get() == nullptr) return m_poErrors->Record(glenum::OUT_OF_MEMORY);
        if (!CompressPixels(oImage, iWidth, iHeight, b, eFormat, eType, pvPixels, oBlocks.Get())) return;
        CopyBlockRows(
            oImage.data + static_cast<MUINT64>(y / 4) * oImage.rowPitch + static_cast<MUINT64>(x / 4) * ullBlockBytes,
            oImage.rowPitch, oBlocks.Get(), ullRowBytes, ullRows);
    }
    oImage.UnionDirtyRect(x, y, x + iWidth, y + iHeight);
    FinishLevelChange(poObject, iLevel);
    RefreshRenderTarget(poObject);
}

void TextureState::TexSubImage1D(GLenum eTarget, GLint iLevel, GLint iX, GLsizei iWidth, GLenum eFormat, GLenum eType,
                                 const void* pvPixels) {
    TextureObject* poObject = eTarget == glenum::TEXTURE_1D ? ObjectOfTarget(eTarget) : nullptr;
    if (poObject == nullptr) return m_poErrors->Record(glenum::INVALID_ENUM);
    if (GLenum e = CheckClientPixels(eFormat, eType, eTarget)) return m_poErrors->Record(e);
    if (iLevel < 0 || iLevel >= static_cast<GLint>(kTextureLevels)) return m_poErrors->Record(glenum::INVALID_VALUE);
    TextureImage& oImage = *poObject->GetImage(eTarget, iLevel);
    const GLint b = oImage.border;
    if (iWidth < 0 || iX < -b || static_cast<MINT64>(iX) + iWidth > static_cast<MINT64>(oImage.width) - b)
        return m_poErrors->Record(glenum::INVALID_VALUE);
    if ((eFormat == glenum::DEPTH_COMPONENT) != IsDepthTexelFormat(*oImage.texelFormat))
        return m_poErrors->Record(glenum::INVALID_OPERATION);
    if (iWidth == 0) return;
    FetchClientCopy(poObject, oImage, iLevel, 0);
    if (pvPixels == nullptr || oImage.data == nullptr) {
        oImage.SetHasClientData(false);
        return;
    }
    oImage.SetHasClientData(true);
    MUINT8* pbyDest = oImage.data + static_cast<MUINT64>(iX + b) * oImage.texelFormat->bitsPerTexel / 8 +
                      (b > 0 ? oImage.rowPitch : 0);
    if (!UploadConversion(oImage, iWidth, 1, 0, eFormat, eType, pvPixels, pbyDest, true)) return;
    oImage.MarkAllDirty();
    FinishLevelChange(poObject, iLevel);
    RefreshRenderTarget(poObject);
}

void TextureState::TexSubImage3D(GLenum eTarget, GLint iLevel, GLint iX, GLint iY, GLint iZ, GLsizei iWidth,
                                 GLsizei iHeight, GLsizei iDepth, GLenum eFormat, GLenum eType, const void* pvPixels) {
    TextureObject* poObject = eTarget == glenum::TEXTURE_3D ? ObjectOfTarget(eTarget) : nullptr;
    if (poObject == nullptr) return m_poErrors->Record(glenum::INVALID_ENUM);
    if (GLenum e = CheckClientPixels(eFormat, eType, eTarget)) return m_poErrors->Record(e);
    if (iLevel < 0 || iLevel >= static_cast<GLint>(kTextureLevels)) return m_poErrors->Record(glenum::INVALID_VALUE);
    TextureImage& oImage = *poObject->GetImage(eTarget, iLevel);
    const GLint b = oImage.border;
    if (iWidth < 0 || iHeight < 0 || iDepth < 0 || iX < -b || iY < -b || iZ < -b ||
        static_cast<MINT64>(iX) + iWidth > static_cast<MINT64>(oImage.width) - b ||
        static_cast<MINT64>(iY) + iHeight > static_cast<MINT64>(oImage.height) - b ||
        static_cast<MINT64>(iZ) + iDepth > static_cast<MINT64>(oImage.depth) - b)
        return m_poErrors->Record(glenum::INVALID_VALUE);
    if (IsDepthTexelFormat(*oImage.texelFormat)) return m_poErrors->Record(glenum::INVALID_OPERATION);
    if (iWidth == 0 || iHeight == 0 || iDepth == 0) return;
    if (pvPixels == nullptr || oImage.data == nullptr) {
        oImage.SetHasClientData(false);
        return;
    }
    oImage.SetHasClientData(true);
    MUINT8* pbyDest = oImage.data + static_cast<MUINT64>(iX + b) * oImage.texelFormat->bitsPerTexel / 8 +
                      static_cast<MUINT64>(iY + b) * oImage.rowPitch + static_cast<MUINT64>(iZ + b) * oImage.slicePitch;
    if (!UploadConversion(oImage, iWidth, iHeight, iDepth, eFormat, eType, pvPixels, pbyDest, false)) return;
    oImage.MarkAllDirty();
    poObject->NoteChange();
    MarkDirty(kDirtyImages, true);
    RefreshRenderTarget(poObject);
}

// ---- Compressed images -------------------------------------------------------------

namespace {

bool CompressedFormatOk(GLenum eFormat) {
    const AdapterCaps& oCaps = WGLICDLink::Instance().PrimaryCaps();
    return eFormat >= 0x83F0 && eFormat <= 0x83F3 && oCaps.valid && (oCaps.textureFormatBits & kTextureFormatDxt);
}

// The level the decompressing forms are decided by: the face's base level.
const TextureImage* BaseImageOf(const TextureObject& oObject, GLenum eTarget) {
    const GLint iBase = oObject.BaseLevel();
    return iBase >= 0 && iBase < static_cast<GLint>(kTextureLevels) ? oObject.GetImageRecord(eTarget, iBase) : nullptr;
}

}  // namespace

void TextureState::CompressedTexImage2D(GLenum eTarget, GLint iLevel, GLenum eInternalFormat, GLsizei iWidth,
                                        GLsizei iHeight, GLint iBorder, GLsizei iImageSize, const void* pvData) {
    const bool bTarget = eTarget == glenum::TEXTURE_2D || IsFace(eTarget) || eTarget == glenum::PROXY_TEXTURE_2D ||
                         eTarget == glenum::PROXY_TEXTURE_CUBE_MAP;
    TextureObject* poObject = bTarget ? ObjectOfTarget(eTarget) : nullptr;
    if (poObject == nullptr) return m_poErrors->Record(glenum::INVALID_ENUM);
    if (IsFace(eTarget) && iWidth != iHeight) return m_poErrors->Record(glenum::INVALID_VALUE);
    if (!CompressedFormatOk(eInternalFormat)) return (void)Refuse(poObject, eTarget, iLevel, glenum::INVALID_ENUM);
    if (iBorder != 0) return (void)Refuse(poObject, eTarget, iLevel, glenum::INVALID_OPERATION);
    const GLint M = MaxSide();
    if (iWidth < 0 || iHeight < 0 || iWidth > M || iHeight > M || !PowerOfTwoOk(eTarget, iWidth) ||
        !PowerOfTwoOk(eTarget, iHeight))
        return (void)Refuse(poObject, eTarget, iLevel, glenum::INVALID_VALUE);
    if (!DxtEncoder::CheckSubRegion(0, 0, iWidth, iHeight, iWidth, iHeight))
        return (void)Refuse(poObject, eTarget, iLevel, glenum::INVALID_OPERATION);
    if (iLevel < 0 || iLevel >= static_cast<GLint>(kTextureLevels))
        return (void)Refuse(poObject, eTarget, iLevel, glenum::INVALID_VALUE);
    GLenum eInternal = eInternalFormat, eError = 0;
    const TexelFormatDesc* poFormat = ChooseTextureDesc(m_poContext, &eInternal, eTarget, &eError, glenum::RGBA);
    if (poFormat == nullptr) return (void)Refuse(poObject, eTarget, iLevel, eError);
    TextureImage& oImage = *poObject->GetImage(eTarget, iLevel);
    NoticeFramebuffer(oImage, iWidth, iHeight, oImage.depth, poFormat);

    const MUINT64 ullSize = DxtEncoder::ImageSize(iWidth, iHeight, eInternalFormat);
    // A texture whose base level is uncompressed keeps its other levels
    // uncompressed; the base level itself is replaced by the compressed image.
    const TextureImage* poBase = BaseImageOf(*poObject, eTarget);
    if (poBase != nullptr && poBase != &oImage && !poBase->IsEmpty(glenum::TEXTURE_2D) && !poBase->isCompressed) {
        if (static_cast<MUINT64>(iImageSize) != ullSize)
            return (void)Refuse(poObject, eTarget, iLevel, glenum::INVALID_OPERATION);
        if (pvData == nullptr)
            return TexImage2D(eTarget, iLevel, static_cast<GLint>(glenum::RGBA8), iWidth, iHeight, 0, glenum::RGBA,
                              glenum::UNSIGNED_BYTE, nullptr);
        ScratchBlock oTexels(static_cast<MUINT64>(iWidth) * static_cast<MUINT64>(iHeight) * 4);
        if (oTexels.Get() == nullptr) return m_poErrors->Record(glenum::OUT_OF_MEMORY);
        DxtEncoder::DecodeImage(iWidth, iHeight, eInternalFormat, pvData, oTexels.Get());
        // The decoded texels are tightly packed: read them with the default unpack settings.
        PixelStoreHalf oSaved{};
        PixelStoreHalf* poUnpack = m_poContext != nullptr ? &m_poContext->m_oExec.PixelStore().unpack : nullptr;
        if (poUnpack != nullptr) std::swap(oSaved, *poUnpack);
        TexImage2D(eTarget, iLevel, static_cast<GLint>(glenum::RGBA8), iWidth, iHeight, 0, glenum::RGBA,
                   glenum::UNSIGNED_BYTE, oTexels.Get());
        if (poUnpack != nullptr) std::swap(oSaved, *poUnpack);
        return;
    }
    poObject->SetHardwareImage(nullptr);
    if (iImageSize < 0 || static_cast<MUINT64>(iImageSize) != ullSize)
        return (void)Refuse(poObject, eTarget, iLevel, glenum::INVALID_OPERATION);
    oImage.Define(poFormat, iWidth, iHeight, 0, 0, eInternal);
    if (!IsProxy(eTarget)) {
        if (iWidth == 0 || iHeight == 0) return;
        if (!oImage.AllocateData()) return m_poErrors->Record(glenum::OUT_OF_MEMORY);
        if (pvData == nullptr) {
            oImage.SetHasClientData(false);
            return;
        }
        oImage.SetHasClientData(true);
        std::memcpy(oImage.data, pvData, static_cast<size_t>(std::min<MUINT64>(ullSize, oImage.dataSize)));
    }
    poObject->NoteChange();
    MarkDirty(kDirtyImages, true);
}

void TextureState::CompressedTexSubImage2D(GLenum eTarget, GLint iLevel, GLint iX, GLint iY, GLsizei iWidth,
                                           GLsizei iHeight, GLenum eFormat, GLsizei iImageSize, const void* pvData) {
    TextureObject* poObject = eTarget == glenum::TEXTURE_2D || IsFace(eTarget) ? ObjectOfTarget(eTarget) : nullptr;
    if (poObject == nullptr) return m_poErrors->Record(glenum::INVALID_ENUM);
    if (!CompressedFormatOk(eFormat)) return m_poErrors->Record(glenum::INVALID_ENUM);
    if (iLevel < 0 || iLevel >= static_cast<GLint>(kTextureLevels)) return m_poErrors->Record(glenum::INVALID_VALUE);
    if (iWidth < 0 || iHeight < 0) return m_poErrors->Record(glenum::INVALID_VALUE);
    const TextureImage* poBase = BaseImageOf(*poObject, eTarget);
    if (poBase != nullptr && !poBase->IsEmpty(glenum::TEXTURE_2D) && !poBase->isCompressed) {
        if (iImageSize < 0 || static_cast<MUINT64>(iImageSize) != DxtEncoder::ImageSize(iWidth, iHeight, eFormat))
            return m_poErrors->Record(glenum::INVALID_OPERATION);
        if (pvData == nullptr)
            return TexSubImage2D(eTarget, iLevel, iX, iY, iWidth, iHeight, glenum::RGBA, glenum::UNSIGNED_BYTE,
                                 nullptr);
        ScratchBlock oTexels(static_cast<MUINT64>(iWidth) * static_cast<MUINT64>(iHeight) * 4);
        if (oTexels.Get() == nullptr) return m_poErrors->Record(glenum::OUT_OF_MEMORY);
        DxtEncoder::DecodeImage(iWidth, iHeight, eFormat, pvData, oTexels.Get());
        PixelStoreHalf oSaved{};
        PixelStoreHalf* poUnpack = m_poContext != nullptr ? &m_poContext->m_oExec.PixelStore().unpack : nullptr;
        if (poUnpack != nullptr) std::swap(oSaved, *poUnpack);
        TexSubImage2D(eTarget, iLevel, iX, iY, iWidth, iHeight, glenum::RGBA, glenum::UNSIGNED_BYTE, oTexels.Get());
        if (poUnpack != nullptr) std::swap(oSaved, *poUnpack);
        return;
    }
    TextureImage& oImage = *poObject->GetImage(eTarget, iLevel);
    if (!oImage.isCompressed || iImageSize < 0 ||
        static_cast<MUINT64>(iImageSize) != DxtEncoder::ImageSize(iWidth, iHeight, oImage.internalFormat))
        return m_poErrors->Record(glenum::INVALID_OPERATION);
    if (iX < 0 || iY < 0 || static_cast<MINT64>(iX) + iWidth > oImage.width ||
        static_cast<MINT64>(iY) + iHeight > oImage.height)
        return m_poErrors->Record(glenum::INVALID_VALUE);
    if (!DxtEncoder::CheckSubRegion(iX, iY, iWidth, iHeight, oImage.width, oImage.height))
        return m_poErrors->Record(glenum::INVALID_OPERATION);
    if (pvData == nullptr || oImage.data == nullptr) {
        oImage.SetHasClientData(false);
        return;
    }
    oImage.SetHasClientData(true);
    const MUINT64 ullBlockBytes = DxtEncoder::BlockBytes(oImage.internalFormat);
    const MUINT64 ullRowBytes = (static_cast<MUINT64>(iWidth) + 3) / 4 * ullBlockBytes;
    CopyBlockRows(
        oImage.data + static_cast<MUINT64>(iY / 4) * oImage.rowPitch + static_cast<MUINT64>(iX / 4) * ullBlockBytes,
        oImage.rowPitch, static_cast<const MUINT8*>(pvData), ullRowBytes, (static_cast<MUINT64>(iHeight) + 3) / 4);
    oImage.MarkAllDirty();
    poObject->NoteChange();
    MarkDirty(kDirtyImages, true);
    RefreshRenderTarget(poObject);
}

// ---- Retrieval -----------------------------------------------------------------------

void TextureState::GetTexImage(GLenum eTarget, GLint iLevel, GLenum eFormat, GLenum eType, void* pvPixels) {
    const bool bTarget = eTarget == glenum::TEXTURE_1D || eTarget == glenum::TEXTURE_2D ||
                         eTarget == glenum::TEXTURE_3D || eTarget == glenum::TEXTURE_RECTANGLE_ARB || IsFace(eTarget);
    TextureObject* poObject = bTarget ? ObjectOfTarget(eTarget) : nullptr;
    if (poObject == nullptr) return m_poErrors->Record(glenum::INVALID_ENUM);
    if (GLenum e = CheckClientPixels(eFormat, eType, eTarget)) return m_poErrors->Record(e);
    if (iLevel < 0 || iLevel >= static_cast<GLint>(kTextureLevels) ||
        (eTarget == glenum::TEXTURE_RECTANGLE_ARB && iLevel != 0))
        return m_poErrors->Record(glenum::INVALID_VALUE);
    const TextureImage& oLevel = *poObject->GetImage(eTarget, iLevel);
    if (oLevel.width == 0 || m_poContext == nullptr) return;
    // Texels the hardware wrote come back into the client copies first.
    if ((poObject->stateFlags & kHwNewer) && poObject->registry != nullptr) poObject->registry->ReadBack(poObject);

    // The source: the level's texels in their own code, or decoded blocks in code 31.
    const MUINT32 uiSource = oLevel.isCompressed ? 31 : oLevel.DestFormat();
    const GLsizei W = std::max(oLevel.width, 1), H = std::max(oLevel.height, 1), D = std::max(oLevel.depth, 1);
    TextureImage oTemporary;
    oTemporary.Init();
    oTemporary.Define(&Rgba8Format(), oLevel.width, oLevel.height, oLevel.depth, oLevel.border, glenum::RGBA8);
    const MUINT8* pbySource = oLevel.data;
    MUINT64 ullRowPitch = oLevel.rowPitch, ullSlicePitch = oLevel.slicePitch;
    if (oLevel.data == nullptr || (poObject->renderedTo && poObject->HardwareImage() != nullptr)) {
        // Texels only the hardware copy holds are read from it; without one
        // there is nothing to return. (A storage dropped since it was drawn
        // into gave its texels back to the client copies first.)
        GLSurface* poStorage = poObject->HardwareImage();
        if (poStorage == nullptr) return;
        if (oLevel.isCompressed || oLevel.texelFormat != &Rgba8Format()) {
            // The temporary takes the level's own layout for the copy.
            oTemporary.Define(oLevel.texelFormat, oLevel.width, oLevel.height, oLevel.depth, oLevel.border,
                              oLevel.internalFormat);
        }
        if (!oTemporary.AllocateData()) return m_poErrors->Record(glenum::OUT_OF_MEMORY);
        SurfaceLockRecord oLock;
        // Storage level 0 holds the base level.
        GLint iBase, iTop;
        poObject->LevelRange(&iBase, &iTop);
        if (iLevel < iBase) return oTemporary.FreeData();
        oLock.level = static_cast<MUINT32>(iLevel - iBase);
        oLock.face = IsFace(eTarget) ? eTarget - 0x8515 : 0;
        if (!poStorage->Lock(&oLock)) {
            oTemporary.FreeData();
            return m_poErrors->Record(glenum::OUT_OF_MEMORY);
        }
        // Rows of texels, or of blocks for a compressed level.
        const MUINT64 ullRowBytes = oTemporary.isCompressed
                                        ? oTemporary.rowPitch
                                        : static_cast<MUINT64>(W) * oTemporary.texelFormat->bitsPerTexel / 8;
        const GLsizei iRows = oTemporary.isCompressed ? (H + 3) / 4 : H;
        const GLsizei iSlices = oTemporary.isCompressed ? 1 : D;
        for (GLsizei z = 0; z < iSlices; ++z)
            for (GLsizei y = 0; y < iRows; ++y)
                std::memcpy(oTemporary.data + z * oTemporary.slicePitch + y * oTemporary.rowPitch,
                            static_cast<const MUINT8*>(oLock.mapped) + z * oLock.slicePitch + y * oLock.rowPitch,
                            static_cast<size_t>(std::min<MUINT64>(
                                ullRowBytes, std::min<MUINT64>(oTemporary.rowPitch, oLock.rowPitch))));
        const MUINT32 auiLevelFace[2] = {oLock.level, oLock.face};
        poStorage->Unlock(0, auiLevelFace);
        pbySource = oTemporary.data;
        ullRowPitch = oTemporary.rowPitch;
        ullSlicePitch = oTemporary.slicePitch;
    }
    if (oLevel.isCompressed) {
        // Blocks decode into RGBA8 texels, from the client copy or the copy just read.
        MUINT8* pbyBlocks = const_cast<MUINT8*>(pbySource);
        TextureImage oDecoded;
        oDecoded.Init();
        oDecoded.Define(&Rgba8Format(), oLevel.width, oLevel.height, 0, oLevel.border, glenum::RGBA8);
        if (!oDecoded.AllocateData()) {
            oTemporary.FreeData();
            return m_poErrors->Record(glenum::OUT_OF_MEMORY);
        }
        DxtEncoder::DecodeImage(oLevel.width, oLevel.height, oLevel.internalFormat, pbyBlocks, oDecoded.data);
        oTemporary.FreeData();
        oTemporary = oDecoded;
        pbySource = oTemporary.data;
        ullRowPitch = oTemporary.rowPitch;
        ullSlicePitch = oTemporary.slicePitch;
    }

    if (const AlphaField* poField = oLevel.isCompressed ? nullptr : AlphaFieldOf(uiSource)) {
        // The client copy stays as it is: its texels are read from a copy.
        if (pbySource == oLevel.data) {
            oTemporary.Define(oLevel.texelFormat, oLevel.width, oLevel.height, oLevel.depth, oLevel.border,
                              oLevel.internalFormat);
            if (!oTemporary.AllocateData()) return m_poErrors->Record(glenum::OUT_OF_MEMORY);
            std::memcpy(oTemporary.data, oLevel.data,
                        static_cast<size_t>(std::min(oTemporary.dataSize, oLevel.dataSize)));
            pbySource = oTemporary.data;
        }
        FillAlphaField(*poField, const_cast<MUINT8*>(pbySource), ullRowPitch, ullSlicePitch, W, H, D);
    }

    GLApiExec& oExec = m_poContext->m_oExec;
    // Luminance, luminance-alpha and intensity levels give their components
    // as (L, 0, 0, 1), (L, 0, 0, A) and (I, 0, 0, 1): the level's texels are
    // read into RGBA floats first, which are then re-assigned and read out.
    const GLenum eBase = oLevel.isCompressed ? 0 : oLevel.texelFormat->glFormat;
    const bool bReassign = eBase == glenum::LUMINANCE || eBase == glenum::LUMINANCE_ALPHA || eBase == glenum::INTENSITY;
    const MUINT64 ullFloatRow = static_cast<MUINT64>(W) * 16, ullFloatSlice = ullFloatRow * static_cast<MUINT64>(H);
    ScratchBlock oFloats(bReassign ? ullFloatSlice * static_cast<MUINT64>(D) : 0);
    MUINT32 uiReadSource = uiSource;
    if (bReassign) {
        if (oFloats.Get() == nullptr) {
            oTemporary.FreeData();
            return m_poErrors->Record(glenum::OUT_OF_MEMORY);
        }
        PixelStoreHalf oTight;
        PixelRequest oFloatRequest;
        oFloatRequest.init(&oTight, &oExec.PixelMode(), nullptr);
        PixelPipeline* poToFloats =
            CreatePixelPipeline(&oFloatRequest, static_cast<MUINT32>(W), glenum::RGBA, glenum::FLOAT, uiSource, 2);
        if (poToFloats == nullptr) {
            oTemporary.FreeData();
            return m_poErrors->Record(glenum::INVALID_OPERATION);
        }
        PixelPipelineRequest oWalk;
        oWalk.span.Set(poToFloats, &oTight, 0);
        oWalk.Run(W, H, oLevel.depth > 0 ? D : 0, glenum::RGBA, glenum::FLOAT, static_cast<MINT64>(ullRowPitch),
                  static_cast<MINT64>(ullSlicePitch), oFloats.Get(), const_cast<MUINT8*>(pbySource));
        delete poToFloats;
        GLfloat* pfTexel = reinterpret_cast<GLfloat*>(oFloats.Get());
        for (MUINT64 i = 0, n = static_cast<MUINT64>(W) * H * D; i < n; ++i, pfTexel += 4) {
            pfTexel[1] = pfTexel[2] = 0.0f;
            if (eBase != glenum::LUMINANCE_ALPHA) pfTexel[3] = 1.0f;
        }
        oTemporary.FreeData();
        pbySource = oFloats.Get();
        ullRowPitch = ullFloatRow;
        ullSlicePitch = ullFloatSlice;
        uiReadSource = kRgba32fCode;
    }
    PixelStoreHalf* poStore = &oExec.PixelStore().pack;
    PixelRequest oRequest;
    oRequest.init(poStore, &oExec.PixelMode(), nullptr);
    PixelPipeline* poPipeline =
        CreatePixelPipeline(&oRequest, static_cast<MUINT32>(W), eFormat, eType, uiReadSource, 2);
    if (poPipeline == nullptr) {
        // No conversion for this format and type: nothing is written.
        m_poErrors->Record(glenum::INVALID_OPERATION);
    } else if (pvPixels == nullptr) {
        // With no pack buffer objects a null destination is no client
        // memory: every check above has run, and nothing is written.
        delete poPipeline;
    } else {
        PixelPipelineRequest oWalk;
        oWalk.span.Set(poPipeline, poStore, 0);
        oWalk.Run(W, H, oLevel.depth > 0 ? D : 0, eFormat, eType, static_cast<MINT64>(ullRowPitch),
                  static_cast<MINT64>(ullSlicePitch), pvPixels, const_cast<MUINT8*>(pbySource));
        delete poPipeline;
    }
    oTemporary.FreeData();
}

void TextureState::GetCompressedTexImage(GLenum eTarget, GLint iLevel, void* pvData) {
    TextureObject* poObject = eTarget == glenum::TEXTURE_2D || IsFace(eTarget) ? ObjectOfTarget(eTarget) : nullptr;
    if (poObject == nullptr) return m_poErrors->Record(glenum::INVALID_ENUM);
    if (iLevel < 0 || iLevel >= static_cast<GLint>(kTextureLevels)) return m_poErrors->Record(glenum::INVALID_VALUE);
    const TextureImage& oLevel = *poObject->GetImage(eTarget, iLevel);
    if (!oLevel.isCompressed) return m_poErrors->Record(glenum::INVALID_OPERATION);
    if (oLevel.data != nullptr && pvData != nullptr)
        std::memcpy(pvData, oLevel.data, static_cast<size_t>(oLevel.dataSize));
}

// ---- Copies from the framebuffer ------------------------------------------------

bool TextureState::CheckReadBuffer() {
    if (m_poContext != nullptr && m_poContext->m_oExec.PixelMode().GetReadBuffer() != glenum::NONE) return true;
    m_poErrors->Record(glenum::INVALID_OPERATION);
    return false;
}

// The rectangle of the read (or depth) surface in window coordinates: rows
// count from the bottom of the window (from the top of an object's image),
// and pixels outside the framebuffer keep the zeros they were given.
void TextureState::ReadFramebuffer(GLint x, GLint y, GLsizei iWidth, GLsizei iHeight, bool bDepth, GLfloat* pfPixels) {
    GLApiExec& oExec = m_poContext->m_oExec;
    GLSurface* poSurface = bDepth ? m_poContext->GetDepthSurface() : m_poContext->GetReadSurface();
    if (poSurface == nullptr) return;
    TexelFormatDesc oFormat;
    TexelFormatDesc::Build(&oFormat, poSurface->Format(), 0);
    const MUINT32 uiBytes = oFormat.bitsPerTexel / 8;
    if (uiBytes != 1 && uiBytes != 2 && uiBytes != 4) return;
    // The window's size: the drawable's, or the image of a framebuffer object.
    const bool bObject = oExec.Framebuffer().IsObjectBound();
    // An object's texture image is the level and face its attachment names,
    // of the object's size.
    const GLenum eBuffer = bDepth ? glenum::DEPTH_ATTACHMENT_EXT : oExec.PixelMode().GetReadBuffer();
    SurfaceLockRecord oLock;
    const bool bImage = oExec.Framebuffer().BoundImage(eBuffer, poSurface, &oLock.level, &oLock.face);
    const FramebufferObject* poFbo = oExec.Framebuffer().BoundFramebuffer();
    const MINT64 llSurfaceWidth = bImage ? poFbo->width : poSurface->Width();
    const MINT64 llSurfaceHeight = bImage ? poFbo->height : poSurface->Height();
    const MINT64 llWindowHeight = bObject ? llSurfaceHeight : oExec.GetDrawableHeight();
    const MINT64 llWidth = bObject ? llSurfaceWidth : std::min<MINT64>(oExec.GetDrawableWidth(), llSurfaceWidth);
    // Window row r is row r of an object's image and row H - 1 - r of a
    // window's surface; rows the surface does not hold stay zero.
    const MINT64 llFirstRow = bObject ? 0 : std::max<MINT64>(llWindowHeight - llSurfaceHeight, 0);
    // The part of the rectangle inside the framebuffer, in 64 bits.
    const MINT64 llLeft = std::max<MINT64>(x, 0), llRight = std::min<MINT64>(MINT64{x} + iWidth, llWidth);
    const MINT64 llBottom = std::max<MINT64>(y, llFirstRow);
    const MINT64 llTop = std::min<MINT64>(MINT64{y} + iHeight, llWindowHeight);
    if (llLeft >= llRight || llBottom >= llTop) return;
    const MUINT32 auiImage[2] = {oLock.level, oLock.face};
    if (!poSurface->Lock(&oLock)) return;
    if (oLock.mapped == nullptr) {
        poSurface->Unlock(0, auiImage);
        return;
    }
    const MUINT8* pbySurface = static_cast<const MUINT8*>(oLock.mapped);
    const auto fnChannel = [&oFormat](MUINT32 uiTexel, TexelChannel eChannel, GLfloat fAbsent) {
        const MUINT32 uiSize = oFormat.size[eChannel];
        if (uiSize == 0) return fAbsent;
        const MUINT64 ullMax = (MUINT64{1} << uiSize) - 1;
        return static_cast<GLfloat>(static_cast<double>(oFormat.Extract(uiTexel, eChannel)) /
                                    static_cast<double>(ullMax));
    };
    // Depth pixels are one float each (GL_DEPTH_COMPONENT), colours four (GL_RGBA).
    const MUINT64 ullComponents = bDepth ? 1 : 4;
    for (MINT64 row = llBottom; row < llTop; ++row) {
        const MINT64 llSurfaceRow = bObject ? row : llWindowHeight - 1 - row;
        const MUINT8* pbyRow = pbySurface + static_cast<MUINT64>(llSurfaceRow) * oLock.rowPitch;
        GLfloat* pfRow = pfPixels + static_cast<MUINT64>(row - y) * static_cast<MUINT64>(iWidth) * ullComponents;
        for (MINT64 col = llLeft; col < llRight; ++col) {
            MUINT32 uiTexel = 0;
            std::memcpy(&uiTexel, pbyRow + static_cast<MUINT64>(col) * uiBytes, uiBytes);
            GLfloat* pf = pfRow + static_cast<MUINT64>(col - x) * ullComponents;
            if (bDepth) {
                pf[0] = fnChannel(uiTexel, kTexelDepth, 0.0f);
                continue;
            }
            pf[0] = fnChannel(uiTexel, kTexelRed, 0.0f);
            pf[1] = fnChannel(uiTexel, kTexelGreen, 0.0f);
            pf[2] = fnChannel(uiTexel, kTexelBlue, 0.0f);
            pf[3] = fnChannel(uiTexel, kTexelAlpha, 1.0f);
        }
    }
    poSurface->Unlock(0, auiImage);
}

bool TextureState::CanCopyDirect(GLenum eInternalFormat) const {
    // GL_ALPHA8, GL_LUMINANCE8, GL_LUMINANCE8_ALPHA8, GL_RGB5, GL_RGB8,
    // GL_RGBA4, GL_RGB5_A1, GL_RGBA8, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT24.
    constexpr GLenum kDirect[] = {0x803C, 0x8040, 0x8045, 0x8050, 0x8051, 0x8056, 0x8057, 0x8058, 0x81A5, 0x81A6};
    static_assert(sizeof kDirect / sizeof kDirect[0] == 10);
    if (std::find(std::begin(kDirect), std::end(kDirect), eInternalFormat) == std::end(kDirect)) return false;
    return m_poContext != nullptr && m_poContext->m_oExec.PixelMode().IsDefaultTransfer() &&
           WGLICDLink::Instance().MonitorCount() < 2;
}

GLSurface* TextureState::CopySource(const TextureObject* poObject, GLenum* peBuffer) const {
    // Depth textures copy from the depth buffer.
    const GLint b = poObject->IsMipmapped() ? poObject->BaseLevel() : 0;
    const TextureImage* poBase = poObject->Image(b, 0);
    const bool bDepth = poBase != nullptr && IsDepthTexelFormat(*poBase->texelFormat);
    if (peBuffer != nullptr)
        *peBuffer = bDepth ? glenum::DEPTH_ATTACHMENT_EXT : m_poContext->m_oExec.PixelMode().GetReadBuffer();
    return bDepth ? m_poContext->GetDepthSurface() : m_poContext->GetReadSurface();
}

const TexelFormatDesc* TextureState::SourceOrderFormat(const TextureObject* poObject, GLenum eTarget,
                                                       GLenum eInternalFormat, const TexelFormatDesc* poFormat) const {
    const GLSurface* poSource = CopySource(poObject);
    if (poSource == nullptr || poSource->Format() == poFormat->destFormat) return poFormat;
    GLenum eInternal = eInternalFormat, eError = 0;
    const TexelFormatDesc* poBgra = ChooseTextureDesc(m_poContext, &eInternal, eTarget, &eError, glenum::BGRA);
    return poBgra != nullptr && poBgra->destFormat == poSource->Format() ? poBgra : poFormat;
}

bool TextureState::TakesHardwareRoute(const TextureObject* poObject, GLenum eTarget, GLint iLevel,
                                      const TexelFormatDesc& oFormat, GLenum eInternalFormat, GLint iBorder) const {
    if (!CanCopyDirect(eInternalFormat) || iBorder != 0 || IsFace(eTarget)) return false;
    // The board's surface copy moves texels as they are: the level keeps
    // the source's format or the copy goes through the client copy.
    const GLSurface* poSource = CopySource(poObject);
    if (poSource == nullptr || poSource->Format() != oFormat.destFormat) return false;
    // The copy reads a surface's first image: another level or face of a
    // framebuffer object's texture goes through the client copy.
    GLenum eBuffer = 0;
    CopySource(poObject, &eBuffer);
    MUINT32 uiLevel = 0, uiFace = 0;
    if (m_poContext->m_oExec.Framebuffer().BoundImage(eBuffer, poSource, &uiLevel, &uiFace)) return false;
    if (poObject->generateMipmap != 0 && static_cast<GLfloat>(iLevel) == poObject->baseLevel) return false;
    GLint iBase, iTop;
    poObject->LevelRange(&iBase, &iTop);
    return iLevel == iBase;
}

void TextureState::CopyFramebufferToTexture(TextureObject* poObject, GLint iXOffset, GLint iYOffset, GLint x, GLint y,
                                            GLsizei iWidth, GLsizei iHeight) {
    FlushDrawing();
    GLApiExec& oExec = m_poContext->m_oExec;
    GLSurface* poSource = CopySource(poObject);
    if (poSource == nullptr) return m_poErrors->Record(glenum::INVALID_OPERATION);
    GLSurface* poStorage = poObject->HardwareImage();
    if (poStorage == nullptr) return;
    // The rectangle in surface pixels, in 64 bits.
    MINT64 X = static_cast<MINT64>(static_cast<GLfloat>(x) * oExec.ScaleX());
    MINT64 Y = static_cast<MINT64>(static_cast<GLfloat>(y) * oExec.ScaleY());
    MINT64 W = static_cast<MINT64>(static_cast<GLfloat>(iWidth) * oExec.ScaleX());
    MINT64 H = static_cast<MINT64>(static_cast<GLfloat>(iHeight) * oExec.ScaleY());
    MINT64 llXOffset = iXOffset, llYOffset = iYOffset;
    if (X < 0) {
        W += X;
        llXOffset -= X;
        X = 0;
    }
    if (Y < 0) {
        H += Y;
        llYOffset -= Y;
        Y = 0;
    }
    const MINT64 llDrawableWidth = oExec.GetDrawableWidth(), llDrawableHeight = oExec.GetDrawableHeight();
    if (X + W > llDrawableWidth) W = llDrawableWidth - X;
    if (Y + H > llDrawableHeight) H = llDrawableHeight - Y;
    // Nothing of the rectangle lies on the framebuffer.
    if (W <= 0 || H <= 0) return;
    const bool bObject = oExec.Framebuffer().IsObjectBound();
    // Window rows count from the bottom.
    if (!bObject) Y = llDrawableHeight - H - Y;
    // Texels the hardware holds newer than the client copy stay where they are.
    if ((poObject->stateFlags & kHwNewer) && poStorage->Desc().word1 == 0) {
        const MUINT32 auiPair[2] = {1, 1};
        poStorage->SendTexImageOp(auiPair);
    }
    const auto box = [](MINT64 x0, MINT64 y0, MINT64 x1, MINT64 y1, MINT32* pi) {
        const MINT64 v[6] = {x0, y0, 0, x1, y1, 1};
        for (int i = 0; i < 6; ++i) pi[i] = static_cast<MINT32>(v[i]);
    };
    MINT32 aiFrom[6], aiTo[6];
    if (bObject) {
        // An object's image keeps rows in GL order: one copy.
        box(X, Y, X + W, Y + H, aiFrom);
        box(llXOffset, llYOffset, llXOffset + W, llYOffset + H, aiTo);
        poStorage->Copy(poSource, aiFrom, aiTo);
        return;
    }
    // A window surface holds the rows top first: the board's copy does not
    // turn rows over, so the rows go one by one, the bottom row to the
    // texture's first.
    for (MINT64 k = 0; k < H; ++k) {
        box(X, Y + H - 1 - k, X + W, Y + H - k, aiFrom);
        box(llXOffset, llYOffset + k, llXOffset + W, llYOffset + k + 1, aiTo);
        poStorage->Copy(poSource, aiFrom, aiTo);
    }
}

template <class F>
void TextureState::CopyThroughFloats(GLint x, GLint y, GLsizei iWidth, GLsizei iHeight, bool bDepth, F&& fnWrite) {
    if (m_poContext == nullptr) return;
    PixelStoreState& oStore = m_poContext->m_oExec.PixelStore();
    oStore.Push();
    oStore.Assign(PixelStoreHalf{}, PixelStoreHalf{});
    // The buffer, zero-filled; without it the copy reads and writes nothing.
    const MUINT64 ullBytes =
        static_cast<MUINT64>(std::max(iWidth, 0)) * static_cast<MUINT64>(std::max(iHeight, 0)) * 16;
    ScratchBlock oBuffer(ullBytes);
    if (oBuffer.Get() != nullptr) {
        std::memset(oBuffer.Get(), 0, ullBytes);
        ReadFramebuffer(x, y, iWidth, iHeight, bDepth, reinterpret_cast<GLfloat*>(oBuffer.Get()));
    }
    if (oBuffer.Get() != nullptr || ullBytes == 0)
        fnWrite(bDepth ? glenum::DEPTH_COMPONENT : glenum::RGBA, static_cast<const void*>(oBuffer.Get()));
    oStore.Pop();
}

void TextureState::CopyTexImage2D(GLenum eTarget, GLint iLevel, GLenum eInternalFormat, GLint x, GLint y,
                                  GLsizei iWidth, GLsizei iHeight, GLint iBorder) {
    TextureObject* poObject =
        eTarget == glenum::TEXTURE_2D || eTarget == glenum::TEXTURE_RECTANGLE_ARB || IsFace(eTarget)
            ? ObjectOfTarget(eTarget)
            : nullptr;
    if (poObject == nullptr) return m_poErrors->Record(glenum::INVALID_ENUM);
    if (IsFace(eTarget) && iWidth != iHeight) return m_poErrors->Record(glenum::INVALID_VALUE);
    if (eInternalFormat >= 1 && eInternalFormat <= 4) return m_poErrors->Record(glenum::INVALID_ENUM);
    const GLint M = MaxSide();
    if ((iBorder != 0 && iBorder != 1) || !InnerFits(iWidth, iBorder, M) || !InnerFits(iHeight, iBorder, M) ||
        !PowerOfTwoOk(eTarget, Inner(iWidth, iBorder)) || !PowerOfTwoOk(eTarget, Inner(iHeight, iBorder)) ||
        (IsRectangle(eTarget) && (iBorder != 0 || iLevel != 0)) || iLevel < 0 ||
        iLevel >= static_cast<GLint>(kTextureLevels))
        return m_poErrors->Record(glenum::INVALID_VALUE);
    GLenum eInternal = eInternalFormat, eError = 0;
    const TexelFormatDesc* poFormat = ChooseTextureDesc(m_poContext, &eInternal, eTarget, &eError, glenum::RGBA);
    if (poFormat == nullptr) return m_poErrors->Record(eError);
    if (!CheckReadBuffer()) return;
    TextureImage& oImage = *poObject->GetImage(eTarget, iLevel);
    NoticeFramebuffer(oImage, iWidth, iHeight, oImage.depth, poFormat);
    // The hardware route, unless the texture is what the bound framebuffer object reads.
    const bool bReadsItself = m_poContext->m_oExec.Framebuffer().IsObjectBound() &&
                              poObject->HardwareImage() != nullptr &&
                              m_poContext->GetReadSurface() == poObject->HardwareImage();
    // Texels copied from a surface in BGRA order keep that order.
    const TexelFormatDesc* poHwFormat = SourceOrderFormat(poObject, eTarget, eInternalFormat, poFormat);
    if (!bReadsItself && TakesHardwareRoute(poObject, eTarget, iLevel, *poHwFormat, eInternal, iBorder)) {
        poObject->SetHardwareImage(nullptr);
        // The level's texels will be the board's alone.
        oImage.Define(poHwFormat, iWidth, iHeight, 0, iBorder, eInternal);
        oImage.SetHasClientData(true);
        poObject->NoteChange();
        MarkDirty(kDirtyImages, true);
        if (iWidth == 0 || iHeight == 0) return;
        FlushDrawing();
        poObject->Validate();
        if (poObject->HardwareImage() != nullptr) {
            poObject->stateFlags |= kHwNewer;
            return CopyFramebufferToTexture(poObject, 0, 0, x, y, iWidth + 2 * iBorder, iHeight + 2 * iBorder);
        }
        // No storage to be had: the texels go through the client copy.
    }
    CopyThroughFloats(x, y, iWidth, iHeight, IsDepthTexelFormat(*poFormat), [&](GLenum eFormat, const void* pv) {
        TexImage2D(eTarget, iLevel, static_cast<GLint>(eInternalFormat), iWidth, iHeight, iBorder, eFormat,
                   glenum::FLOAT, pv);
    });
}

void TextureState::CopyTexImage1D(GLenum eTarget, GLint iLevel, GLenum eInternalFormat, GLint x, GLint y,
                                  GLsizei iWidth, GLint iBorder) {
    TextureObject* poObject = eTarget == glenum::TEXTURE_1D ? ObjectOfTarget(eTarget) : nullptr;
    if (poObject == nullptr || (eInternalFormat >= 1 && eInternalFormat <= 4))
        return m_poErrors->Record(glenum::INVALID_ENUM);
    if ((iBorder != 0 && iBorder != 1) || !InnerFits(iWidth, iBorder, MaxSide()) ||
        !PowerOfTwoOk(eTarget, Inner(iWidth, iBorder)) || iLevel < 0 || iLevel >= static_cast<GLint>(kTextureLevels))
        return m_poErrors->Record(glenum::INVALID_VALUE);
    if (!CheckReadBuffer()) return;
    GLenum eInternal = eInternalFormat, eError = 0;
    const TexelFormatDesc* poFormat = ChooseTextureDesc(m_poContext, &eInternal, eTarget, &eError, glenum::RGBA);
    if (poFormat == nullptr) return m_poErrors->Record(eError);
    TextureImage& oImage = *poObject->GetImage(eTarget, iLevel);
    NoticeFramebuffer(oImage, iWidth, oImage.height, oImage.depth, poFormat);
    poObject->SetHardwareImage(nullptr);
    const TexelFormatDesc* poHwFormat = SourceOrderFormat(poObject, eTarget, eInternalFormat, poFormat);
    if (TakesHardwareRoute(poObject, eTarget, iLevel, *poHwFormat, eInternal, iBorder)) {
        oImage.Define(poHwFormat, iWidth, 1, 0, iBorder, eInternal);
        oImage.SetHasClientData(true);
        poObject->NoteChange();
        MarkDirty(kDirtyImages, true);
        if (iWidth == 0) return;
        FlushDrawing();
        poObject->Validate();
        if (poObject->HardwareImage() != nullptr) {
            poObject->stateFlags |= kHwNewer;
            return CopyFramebufferToTexture(poObject, 0, 0, x, y, iWidth + 2 * iBorder, 1);
        }
    }
    CopyThroughFloats(x, y, iWidth, 1, IsDepthTexelFormat(*poFormat), [&](GLenum eFormat, const void* pv) {
        TexImage1D(eTarget, iLevel, static_cast<GLint>(eInternalFormat), iWidth, iBorder, eFormat, glenum::FLOAT, pv);
    });
}

void TextureState::CopyTexSubImage2D(GLenum eTarget, GLint iLevel, GLint iXOffset, GLint iYOffset, GLint x, GLint y,
                                     GLsizei iWidth, GLsizei iHeight) {
    TextureObject* poObject =
        eTarget == glenum::TEXTURE_2D || eTarget == glenum::TEXTURE_RECTANGLE_ARB || IsFace(eTarget)
            ? ObjectOfTarget(eTarget)
            : nullptr;
    if (poObject == nullptr) return m_poErrors->Record(glenum::INVALID_ENUM);
    if (iLevel < 0 || iLevel >= static_cast<GLint>(kTextureLevels) ||
        (eTarget == glenum::TEXTURE_RECTANGLE_ARB && iLevel != 0))
        return m_poErrors->Record(glenum::INVALID_VALUE);
    const TextureImage& oImage = *poObject->GetImage(eTarget, iLevel);
    const GLint b = oImage.border;
    if (iWidth < 0 || iHeight < 0 || iXOffset < -b || iYOffset < -b ||
        static_cast<MINT64>(iXOffset) + iWidth > static_cast<MINT64>(oImage.width) - b ||
        static_cast<MINT64>(iYOffset) + iHeight > static_cast<MINT64>(oImage.height) - b)
        return m_poErrors->Record(glenum::INVALID_VALUE);
    if (!CheckReadBuffer()) return;
    if (TakesHardwareRoute(poObject, eTarget, iLevel, *oImage.texelFormat, oImage.internalFormat, b)) {
        if (iWidth == 0 || iHeight == 0) return;
        FlushDrawing();
        // Only a texture up to date on the board takes the copy there: the
        // board's level then holds every texel the level has.
        if (poObject->Validate() != 0) {
            poObject->GetImage(eTarget, iLevel)->SetHasClientData(true);
            poObject->stateFlags |= kHwNewer;
            return CopyFramebufferToTexture(poObject, iXOffset + b, iYOffset + b, x, y, iWidth, iHeight);
        }
    }
    CopyThroughFloats(
        x, y, iWidth, iHeight, IsDepthTexelFormat(*oImage.texelFormat), [&](GLenum eFormat, const void* pv) {
            TexSubImage2D(eTarget, iLevel, iXOffset, iYOffset, iWidth, iHeight, eFormat, glenum::FLOAT, pv);
        });
}

void TextureState::CopyTexSubImage1D(GLenum eTarget, GLint iLevel, GLint iXOffset, GLint x, GLint y, GLsizei iWidth) {
    TextureObject* poObject = eTarget == glenum::TEXTURE_1D ? ObjectOfTarget(eTarget) : nullptr;
    if (poObject == nullptr) return m_poErrors->Record(glenum::INVALID_ENUM);
    if (iLevel < 0 || iLevel >= static_cast<GLint>(kTextureLevels)) return m_poErrors->Record(glenum::INVALID_VALUE);
    const TextureImage& oImage = *poObject->GetImage(eTarget, iLevel);
    const GLint b = oImage.border;
    if (iWidth < 0 || iXOffset < -b || static_cast<MINT64>(iXOffset) + iWidth > static_cast<MINT64>(oImage.width) - b)
        return m_poErrors->Record(glenum::INVALID_VALUE);
    if (!CheckReadBuffer()) return;
    if (TakesHardwareRoute(poObject, eTarget, iLevel, *oImage.texelFormat, oImage.internalFormat, b)) {
        if (iWidth == 0) return;
        FlushDrawing();
        if (poObject->Validate() != 0) {
            poObject->GetImage(eTarget, iLevel)->SetHasClientData(true);
            poObject->stateFlags |= kHwNewer;
            return CopyFramebufferToTexture(poObject, iXOffset + b, 0, x, y, iWidth, 1);
        }
    }
    CopyThroughFloats(x, y, iWidth, 1, IsDepthTexelFormat(*oImage.texelFormat), [&](GLenum eFormat, const void* pv) {
        TexSubImage1D(eTarget, iLevel, iXOffset, iWidth, eFormat, glenum::FLOAT, pv);
    });
}

void TextureState::CopyTexSubImage3D(GLenum eTarget, GLint iLevel, GLint iXOffset, GLint iYOffset, GLint iZOffset,
                                     GLint x, GLint y, GLsizei iWidth, GLsizei iHeight) {
    if (iLevel < 0 || iLevel >= static_cast<GLint>(kTextureLevels)) return m_poErrors->Record(glenum::INVALID_VALUE);
    if (!CheckReadBuffer()) return;
    if (eTarget != glenum::TEXTURE_3D) return m_poErrors->Record(glenum::INVALID_ENUM);
    CopyThroughFloats(x, y, iWidth, iHeight, false, [&](GLenum, const void* pv) {
        TexSubImage3D(eTarget, iLevel, iXOffset, iYOffset, iZOffset, iWidth, iHeight, 1, glenum::RGBA, glenum::FLOAT,
                      pv);
    });
}
