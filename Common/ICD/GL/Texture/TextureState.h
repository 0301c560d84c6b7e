// The texture state of a context as the context and its state groups use it
// until texturing is built: texture units with their bindings (never null:
// each target has a default object of name 0), target enables and
// texture-generation switches, the active unit, the dirty word, the shared
// registry of named texture objects with their level-image records, the
// choice of a storage format and the hardware image a framebuffer attachment
// draws to. Objects are reference counted: the registry and every binding or
// attachment hold one reference each.
#pragma once

#include <atomic>
#include <cstdint>

#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/GL/State/GLSaveStack.h"
#include "Common/ICD/GL/State/SharedGLObject.h"
#include "Common/ICD/GL/State/SharedNameTable.h"
#include "Common/ICD/GL/Texture/TextureImage.h"
#include "Common/ICD/GL/Texture/TextureRegistry.h"
#include "Common/ICD/OS/WDDM/GLSurface.h"
#include "Common/ICD/OS/Vista/linux.h"
#include "core/runtime/GlobalAllocator.h"

class GLContext;

constexpr MUINT32 kTextureUnitCount = 20;
// The units with a texture-coordinate set (GL_MAX_TEXTURE_COORDS): on the
// units past them glActiveTexture still selects the image units, but the
// state of coordinate processing (generation and its enables, coordinate
// replacement, the current coordinates) is refused with
// GL_INVALID_OPERATION, for commands and queries alike.
constexpr MUINT32 kTexCoordSets = 8;
constexpr MUINT32 kTextureTargets = 5;
constexpr MUINT32 kTextureLevels = 15;
constexpr MUINT32 kCubeFaces = 6;

// Target slots of a unit, and the unit's target-enable bits.
enum class TextureTarget : MUINT8 { Tex1D, Tex2D, Tex3D, Cube, Rect };
enum : MUINT8 {
    kEnable1D = 0x1,
    kEnable2D = 0x2,
    kEnableRect = 0x4,
    kEnable3D = 0x8,
    kEnableCube = 0x10,
};
// The slot of a GL target (1D, 2D, 3D, cube map, rectangle); false for others.
bool TextureTargetSlot(GLenum eTarget, TextureTarget* peSlot);

// A storage format record: the DestFormatCode first, then the bit counts.
struct TextureFormatRecord {
    MUINT32 destFormat;
    MUINT32 redBits, greenBits, blueBits, alphaBits;
    MUINT32 depthBits, stencilBits;
    MUINT32 luminanceBits = 0, intensityBits = 0;
    GLenum glFormat = 0;  // the GL format of the texel descriptor (its base format)
    // Component type of a component the format has: GL_FLOAT for the float
    // formats, else GL_UNSIGNED_NORMALIZED_ARB; GL_NONE for one it lacks.
    GLenum ComponentType(MUINT32 uiBits) const {
        if (uiBits == 0) return glenum::NONE;
        return destFormat >= 103 && destFormat <= 114 ? glenum::FLOAT : 0x8C17;
    }
};

// The format a texture or renderbuffer keeps for a requested internal
// format (written back as the sized format chosen); null with *peError set
// when none fits. Depth formats need a 1D, 2D or rectangle target.
const TextureFormatRecord* ChooseTextureFormat(GLContext* poContext, GLenum* peInternalFormat, GLenum eTarget,
                                               GLenum* peError, GLenum eClientFormat);

// The descriptor a texture level keeps for a requested internal format
// (written back as the sized format chosen); null with *peError set when
// none fits. Descriptors live as long as the process.
const TexelFormatDesc* ChooseTextureDesc(GLContext* poContext, GLenum* peInternalFormat, GLenum eTarget,
                                         GLenum* peError, GLenum eClientFormat);
// A depth format: GL_DEPTH_COMPONENT16, 24 or 32 is the descriptor's GL format.
inline bool IsDepthTexelFormat(const TexelFormatDesc& oFormat) {
    return oFormat.glFormat >= 0x81A5 && oFormat.glFormat <= 0x81A7;
}

// The sampler word of a texture object: bits 0-1 minification filter (1
// GL_NEAREST, 2 GL_LINEAR), 2-3 mipmap filter (0 none, 1 nearest, 2 linear),
// 4-5 magnification filter, 6-8, 9-11, 12-14 wrap S, T, R codes; bit 15 set
// while every parameter beyond filters and wraps keeps its default (cleared
// for good by the first change of one).
namespace sampler {
constexpr MUINT32 kMinShift = 0, kMinMask = 0xF;  // minification and mipmap filter together
constexpr MUINT32 kMagShift = 4, kMagMask = 0x3;
constexpr MUINT32 kWrapShift[3] = {6, 9, 12};
constexpr MUINT32 kWrapMask = 0x7;
constexpr MUINT16 kExtendedDefault = 0x8000;
constexpr MUINT16 kFiltersAndWraps = 0x7FFF;
// A new object: no filters or wraps until its first binding gives it its target's.
constexpr MUINT16 kInitial = kExtendedDefault;
// Target defaults: GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR and GL_REPEAT; for
// rectangles GL_LINEAR, GL_LINEAR and GL_CLAMP_TO_EDGE.
constexpr MUINT16 kTargetDefaults = 1 | 2 << 2 | 2 << 4 | 1 << 6 | 1 << 9 | 1 << 12;
constexpr MUINT16 kRectangleDefaults = 2 | 2 << 4 | 3 << 6 | 3 << 9 | 3 << 12;
}  // namespace sampler

// Object flags and state flags of a texture object.
constexpr MUINT8 kTargetDefaultsApplied = 0x1;
constexpr MUINT32 kNeedsValidation = 0x1;  // images or level range changed since the last validation
constexpr MUINT32 kHwNewer = 0x2;          // the hardware storage holds texels the client copy lacks

// The sampling parameters of a texture object: what glPushAttrib saves of
// each bound texture and its restore gives back.
struct TextureParams {
    MUINT16 samplerWord = sampler::kInitial;
    MUINT8 objectFlags = 0;
    GLfloat borderColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GLfloat priority = 1.0f;
    GLfloat minLod = -1000.0f;
    GLfloat maxLod = 1000.0f;
    GLfloat lodBias = 0.0f;
    GLfloat baseLevel = 0.0f;
    GLfloat maxLevel = 1000.0f;  // GL_TEXTURE_MAX_LEVEL
    MUINT32 generateMipmap = 0;
    GLfloat maxAnisotropy = 1.0f;
    GLenum depthTextureMode = glenum::LUMINANCE;
    GLenum compareMode = glenum::NONE;
    GLenum compareFunc = 0x0203;  // GL_LEQUAL

    // GL_TEXTURE_BASE_LEVEL and GL_TEXTURE_MAX_LEVEL as level numbers. The
    // parameters are stored as given, any float; their integer forms are
    // truncated toward zero and held within the int range (NaN names level 0),
    // so a level past either end is simply outside the 15 levels.
    static GLint LevelOf(GLfloat f) {
        if (!(f == f)) return 0;
        if (f <= -2147483648.0f) return INT32_MIN;
        if (f >= 2147483648.0f) return INT32_MAX;
        return static_cast<GLint>(f);
    }
    GLint BaseLevel() const { return LevelOf(baseLevel); }
    GLint MaxLevel() const { return LevelOf(maxLevel); }
    MUINT32 MinFilterCode() const { return samplerWord & 0x3; }
    MUINT32 MipFilterCode() const { return samplerWord >> 2 & 0x3; }
    MUINT32 MagFilterCode() const { return samplerWord >> sampler::kMagShift & sampler::kMagMask; }
    // A change of a parameter other than a filter or a wrap.
    void NoteExtendedChange() { samplerWord &= sampler::kFiltersAndWraps; }
};

class TextureObject : public SharedGLObject, public TextureParams {
public:
    // eTarget 0 leaves the object without a target; one of the five texture
    // targets gives it that target with its defaults; a proxy target only
    // names the proxy object.
    TextureObject(GLuint uiName, GLenum eTarget);
    ~TextureObject() override;

    // The target of the object's first binding, with the target's filters
    // and wraps unless they were given before.
    void ApplyTarget(GLenum eTarget);
    // The sampling parameters of another object (or of a saved copy).
    void CopyParams(const TextureParams& oSource) { static_cast<TextureParams&>(*this) = oSource; }

    // Complete for sampling under its filters: every level of the range,
    // of every face, has the size the level below implies and the base
    // level's format and border. Holds without a test while nothing changed
    // since the last validation.
    bool IsComplete() const;
    // The base level is defined (every face of a cube map, all of one size).
    bool IsBaseLevelComplete() const;
    // The gate to the hardware before the texture is sampled or drawn to:
    // the storage made (or remade when it cannot hold the level chain the
    // filter needs) and every level changed on the client side since the
    // last upload written into it. The storage's surface id, or 0 when the
    // texture cannot be used (no usable levels, an empty base image, no
    // storage to be had, incomplete, a failed upload: then it retries next
    // time). *puiStorageChanged becomes 1 when the storage was replaced.
    MUINT32 Validate(MUINT32* puiStorageChanged = nullptr);
    // GL_GENERATE_MIPMAP: the base level written into the storage and the
    // lower levels rebuilt by the board and read back into their images.
    // The storage's surface id, or 0 (one- and two-dimensional textures only).
    // A compressed base's levels are built in the client copies instead,
    // and 0 is returned: validation uploads them.
    MUINT32 GenerateMipmaps();
    // The levels below a compressed base iBase up to iTop, built from it in
    // the client copies; false when memory runs out.
    bool GenerateCompressedLevels(GLint iBase, GLint iTop);
    // The levels in use: the base level and, under a mipmap filter, up to
    // the top level the base image and GL_TEXTURE_MAX_LEVEL allow (else the
    // base level alone). *piTop below *piBase: no usable level.
    void LevelRange(GLint* piBase, GLint* piTop) const;
    // Every image of every face marked for upload, and validation due.
    void MarkAllImagesDirty();
    GLSurface* HardwareImage() const { return m_oHardwareImage.Get(); }
    // The image of a level (cube maps: of a face), or null outside the range.
    const TextureImage* Image(GLint iLevel, MUINT32 uiFace = 0) const;
    MUINT32 FaceCount() const { return target == glenum::TEXTURE_CUBE_MAP ? kCubeFaces : 1; }

    // GL_NEAREST or GL_LINEAR; 0 while the object has no filters.
    GLenum EffectiveMagFilter() const;
    // One of the six minification filters; 0 while the object has no filters.
    GLenum EffectiveMinFilter() const;
    bool IsMipmapped() const { return EffectiveMinFilter() >= 0x2700 && EffectiveMinFilter() <= 0x2703; }
    // The image record of a level of a target's face (cube faces: their own;
    // the other targets and their proxies: the first face); null for others.
    const TextureImage* GetImageRecord(GLenum eTarget, GLint iLevel) const;
    TextureImage* GetImage(GLenum eTarget, GLint iLevel) {
        return const_cast<TextureImage*>(GetImageRecord(eTarget, iLevel));
    }
    // A storage in place of the current one; null drops the storage through
    // the registry (hardware-newer texels read back first).
    void SetHardwareImage(GLSurface* poImage);

    // Images, level range or storage changed: validation is due, and the
    // completeness a framebuffer object cached with the texture attached is
    // computed anew (the change count moved).
    void NoteChange() {
        stateFlags |= kNeedsValidation;
        ++changeCount;
    }

    GLenum target;
    MUINT32 registryStamp = 0;
    MUINT32 changeCount = 0;
    MUINT8 renderedTo = 0;
    MUINT32 stateFlags = kNeedsValidation;
    TextureImage images[kCubeFaces][kTextureLevels];
    // The registry whose resident list keeps the storage: the one that made
    // the object, or the context's for its default objects.
    TextureRegistry* registry = nullptr;

private:
    friend class TextureRegistry;
    void ApplyTargetDefaults(GLenum eTarget);

    GLSurfaceRef m_oHardwareImage;
    bool m_bResident = false;  // on its registry's resident list
};

// The texture environment of a unit. Mode word: bits 0-2 environment mode
// code, 3-6 combine RGB code, 7-9 combine alpha code. Argument word: bits
// 0-2, 3-5, 6-8 sources 0-2 RGB; 9-10, 11-12, 13-14 operands 0-2 RGB; 15-17,
// 18-20, 21-23 sources 0-2 alpha; 24, 25, 26 operands 0-2 alpha; 27-28 RGB
// scale code; 29-30 alpha scale code. Class word: bits 11-13 environment
// class. The argument-use mask marks the argument-word fields the combine
// functions use.
namespace texenv {
constexpr MUINT32 kModeShift = 0, kModeMask = 0x7;
constexpr MUINT32 kCombineRgbShift = 3, kCombineRgbMask = 0xF;
constexpr MUINT32 kCombineAlphaShift = 7, kCombineAlphaMask = 0x7;
constexpr MUINT32 kSourceRgbShift[3] = {0, 3, 6};
constexpr MUINT32 kOperandRgbShift[3] = {9, 11, 13};
constexpr MUINT32 kSourceAlphaShift[3] = {15, 18, 21};
constexpr MUINT32 kOperandAlphaShift[3] = {24, 25, 26};
constexpr MUINT32 kRgbScaleShift = 27, kAlphaScaleShift = 29;
constexpr MUINT32 kClassShift = 11, kClassMask = 0x7;
// The argument-word fields of each argument and of the two halves.
constexpr MUINT32 kRgbFields = 0x7FFF | 0x3u << 27;
constexpr MUINT32 kAlphaFields = 0x7FF8000 | 0x3u << 29;
constexpr MUINT32 kRgbArgument[3] = {0x7 | 0x3 << 9, 0x7 << 3 | 0x3 << 11, 0x7 << 6 | 0x3 << 13};
constexpr MUINT32 kAlphaArgument[3] = {0x7 << 15 | 1 << 24, 0x7 << 18 | 1 << 25, 0x7 << 21 | 1 << 26};
// GL_MODULATE, combining with GL_MODULATE; sources texture, previous,
// constant; operands colour, colour, alpha and alpha, alpha, alpha; scale 1.
constexpr MUINT32 kInitialMode = 1 | 2 << 3 | 2 << 7;
constexpr MUINT32 kInitialArguments = 3 << 3 | 1 << 6 | 2 << 13 | 3 << 18 | 1 << 21;
constexpr MUINT32 kInitialClass = 1 << 11;
// The fields a combine function uses: GL_REPLACE argument 0, GL_INTERPOLATE
// all three, the others arguments 0 and 1 (with the half's scale).
constexpr MUINT32 UsedFields(MUINT32 uiCode, const MUINT32* puiArguments, MUINT32 uiHalf) {
    if (uiCode == 1) return uiHalf & ~(puiArguments[1] | puiArguments[2]);
    if (uiCode == 6) return uiHalf;
    return uiHalf & ~puiArguments[2];
}
constexpr MUINT32 kInitialUse = UsedFields(2, kRgbArgument, kRgbFields) | UsedFields(2, kAlphaArgument, kAlphaFields);
}  // namespace texenv

struct TextureEnvRecord {
    GLfloat color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GLfloat lodBias = 0.0f;
    GLenum genModes[4] = {0x2400, 0x2400, 0x2400, 0x2400};  // GL_EYE_LINEAR
    GLfloat eyePlanes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    GLfloat objectPlanes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    MUINT32 coordReplace = 0;
    MUINT32 modeWord = texenv::kInitialMode;
    MUINT32 argumentWord = texenv::kInitialArguments;
    MUINT32 classWord = texenv::kInitialClass;
    MUINT32 argumentUse = texenv::kInitialUse;
};

struct TextureUnit {
    GLuint boundNames[kTextureTargets] = {};
    MUINT8 enables = 0;
    MUINT8 texGenEnabled[4] = {};
    TextureEnvRecord env;
};

// What glPushAttrib(GL_TEXTURE_BIT) saves: every unit and the active unit.
// Bindings are saved by name and found again at the restore.
static_assert(std::is_trivially_copyable_v<TextureUnit>, "saved units are copied as bytes");
struct TextureRecord {
    TextureUnit units[kTextureUnitCount];
    MUINT32 activeUnit = 0;
};

// Bits of the texture dirty word.
constexpr MUINT32 kDirtyTexGen = 0x1;
constexpr MUINT32 kDirtyUnitEnables = 0x2;
constexpr MUINT32 kDirtyBinding = 0x8;
constexpr MUINT32 kDirtyImages = 0x40;

class TextureState : public SavedGroup<TextureRecord> {
public:
    static constexpr MUINT32 kDirtySurvivor = 0x80;  // survives a cleared dirty state

    explicit TextureState(GLErrorRecord* poErrors);
    ~TextureState();
    bool Allocated() const;

    // The context the state belongs to (and the registry it made, until a share group takes that).
    void SetOwner(GLContext* poContext);
    // The share group's registry in place of the own one (which goes when
    // the state still owns it); bindings fall back to the defaults.
    void SetRegistry(TextureRegistry* poRegistry);
    // The share group takes over the registry the state made.
    void GiveUpRegistry();
    // What a program's sampler of an incomplete texture samples in its
    // place: a texture of target eTarget (one-, two- or three-dimensional,
    // a cube map of six faces, a rectangle) of one texel of (0, 0, 0, 1),
    // sampled nearest. Made at its first use and kept with the context;
    // null when it cannot be made or for another target.
    TextureObject* IncompleteStandIn(GLenum eTarget);
    // Every binding to a registry object dropped (bindings fall back to the defaults).
    void DetachRegistry();
    TextureRegistry* Registry() const { return m_poRegistry; }

    MUINT32 ActiveUnit() const { return activeUnit; }
    bool ActiveUnitHasCoordSet() const { return activeUnit < kTexCoordSets; }
    TextureObject* Bound(MUINT32 uiUnit, TextureTarget eSlot) const {
        return m_apoBound[uiUnit][static_cast<MUINT8>(eSlot)];
    }
    void SetTargetEnabled(MUINT32 uiUnit, MUINT8 ucBit, MUINT8 ucFlag);
    void SetTexGenEnabled(MUINT32 uiUnit, GLenum eCoord, MUINT8 ucFlag);
    // ORs bits into the dirty word; with propagate, of every context of the share group.
    void MarkDirty(MUINT32 uiBits, bool bPropagate);
    // Before a draw: bindings of textures another context deleted fall back
    // to the defaults, and a change of the enabled targets of units 0-3
    // since the last draw marks dirty bit 0x2 (over the share group).
    void CheckUnitEnableChange();
    // Textures deleted in the share group leave this context's bindings (on
    // its own thread); the last binding frees them.
    void SyncDeletions();
    void RefreshParameters(MUINT32) {}
    void ClearDirty() { m_uiDirty.fetch_and(kDirtySurvivor, std::memory_order_relaxed); }
    MUINT32 Dirty() const { return m_uiDirty.load(std::memory_order_relaxed); }

    // glActiveTexture.
    void ActiveTexture(GLenum eTexture);
    // glBindTexture; true when the binding changed.
    bool BindTexture(GLenum eTarget, GLuint uiName);
    // The image commands: arguments checked in a fixed order
    // (proxy targets record a rejected level instead of an error), the
    // level defined, and the client pixels converted into its client copy,
    // which validation uploads later.
    void TexImage1D(GLenum eTarget, GLint iLevel, GLint iInternalFormat, GLsizei iWidth, GLint iBorder, GLenum eFormat,
                    GLenum eType, const void* pvPixels);
    void TexImage2D(GLenum eTarget, GLint iLevel, GLint iInternalFormat, GLsizei iWidth, GLsizei iHeight, GLint iBorder,
                    GLenum eFormat, GLenum eType, const void* pvPixels);
    void TexImage3D(GLenum eTarget, GLint iLevel, GLint iInternalFormat, GLsizei iWidth, GLsizei iHeight,
                    GLsizei iDepth, GLint iBorder, GLenum eFormat, GLenum eType, const void* pvPixels);
    void TexSubImage1D(GLenum eTarget, GLint iLevel, GLint iX, GLsizei iWidth, GLenum eFormat, GLenum eType,
                       const void* pvPixels);
    void TexSubImage2D(GLenum eTarget, GLint iLevel, GLint iX, GLint iY, GLsizei iWidth, GLsizei iHeight,
                       GLenum eFormat, GLenum eType, const void* pvPixels);
    void TexSubImage3D(GLenum eTarget, GLint iLevel, GLint iX, GLint iY, GLint iZ, GLsizei iWidth, GLsizei iHeight,
                       GLsizei iDepth, GLenum eFormat, GLenum eType, const void* pvPixels);
    void CompressedTexImage2D(GLenum eTarget, GLint iLevel, GLenum eInternalFormat, GLsizei iWidth, GLsizei iHeight,
                              GLint iBorder, GLsizei iImageSize, const void* pvData);
    void CompressedTexSubImage2D(GLenum eTarget, GLint iLevel, GLint iX, GLint iY, GLsizei iWidth, GLsizei iHeight,
                                 GLenum eFormat, GLsizei iImageSize, const void* pvData);
    // glGetTexImage: a level's texels converted into the client's format
    // under the pack settings (DXT levels decoded first).
    void GetTexImage(GLenum eTarget, GLint iLevel, GLenum eFormat, GLenum eType, void* pvPixels);
    // glGenerateMipmapEXT on a bound object: the levels below the base are
    // built from it once the drawing before has been carried out.
    void GenerateMipmapsOf(TextureObject* poObject);
    // glGetCompressedTexImage: a DXT level's blocks as they are.
    void GetCompressedTexImage(GLenum eTarget, GLint iLevel, void* pvData);
    // The compressed forms of one and three dimensions: GL_INVALID_ENUM.
    void RejectCompressed() { m_poErrors->Record(glenum::INVALID_ENUM); }
    // The client format's first check: 0 or the error.
    static GLenum CheckImageFormat(GLenum eFormat, GLenum eTarget);
    static GLenum CheckClientPixels(GLenum eFormat, GLenum eType, GLenum eTarget);
    // The copy commands: a rectangle of the current read buffer (window
    // coordinates, rows from the bottom) read as floats and handed to the
    // image commands, with the same argument checks and a read buffer
    // other than GL_NONE.
    void CopyTexImage1D(GLenum eTarget, GLint iLevel, GLenum eInternalFormat, GLint x, GLint y, GLsizei iWidth,
                        GLint iBorder);
    void CopyTexImage2D(GLenum eTarget, GLint iLevel, GLenum eInternalFormat, GLint x, GLint y, GLsizei iWidth,
                        GLsizei iHeight, GLint iBorder);
    void CopyTexSubImage1D(GLenum eTarget, GLint iLevel, GLint iXOffset, GLint x, GLint y, GLsizei iWidth);
    void CopyTexSubImage2D(GLenum eTarget, GLint iLevel, GLint iXOffset, GLint iYOffset, GLint x, GLint y,
                           GLsizei iWidth, GLsizei iHeight);
    void CopyTexSubImage3D(GLenum eTarget, GLint iLevel, GLint iXOffset, GLint iYOffset, GLint iZOffset, GLint x,
                           GLint y, GLsizei iWidth, GLsizei iHeight);
    void DeleteTextures(GLsizei n, const GLuint* puiNames);
    void GenTextures(GLsizei n, GLuint* puiNames);
    GLboolean IsTexture(GLuint uiName);
    void PrioritizeTextures(GLsizei n, const GLuint* puiNames, const GLfloat* pfPriorities);
    // The texture a target names on the active unit: the bound object of
    // GL_TEXTURE_1D/2D/3D/RECTANGLE, the cube map for GL_TEXTURE_CUBE_MAP and
    // its faces, the proxy object of a proxy target; null for others.
    TextureObject* ObjectOfTarget(GLenum eTarget) const;
    TextureEnvRecord& ActiveEnv() { return units[activeUnit].env; }

    // glPushAttrib(GL_TEXTURE_BIT) and its restore: the saved units, bindings
    // found again by name when any changed since the save.
    void Save();
    void RestoreAttributes();

    // Other contexts of the share group mark it too, from their threads.
    std::atomic<MUINT32> m_uiDirty{~0u};
    // Units 0-3: whether the texture transform with coordinate generation
    // folded in has a projective last row. The fixed-function vertex state
    // emission writes it and the vertex path reads it (the unit's
    // coordinates are then divided by q); not saved with the attributes.
    MUINT8 projectiveUnit[4] = {};
    GLErrorRecord* m_poErrors;

private:
    // The parameters of the bound objects at one glPushAttrib(GL_TEXTURE_BIT):
    // those of the units below the bound-unit mark at the save (the units
    // above it held nothing but the default objects), and of the defaults.
    struct SavedParams {
        MUINT32 uiUnits = 0;
        TextureParams aoUnits[kTextureUnitCount][kTextureTargets];
        TextureParams aoDefaults[kTextureTargets];
    };
    void Bind(MUINT32 uiUnit, TextureTarget eSlot, TextureObject* poObject);
    // The copy commands' shared steps: the read buffer is not GL_NONE (else
    // GL_INVALID_OPERATION), and the framebuffer's rectangle read as four
    // floats a pixel (RGBA, or depth in the first) and handed to `fnWrite`
    // under the default pixel-store settings.
    bool CheckReadBuffer();
    // The hardware route of the copies: identity transfer on a single
    // monitor into a format the board copies into as it stands.
    bool CanCopyDirect(GLenum eInternalFormat) const;
    // The route applies: CanCopyDirect, no border, no mipmap generation for
    // the level, and a level the board's surface copy reaches (the storage's
    // first level of a one- or two-dimensional texture).
    bool TakesHardwareRoute(const TextureObject* poObject, GLenum eTarget, GLint iLevel, const TexelFormatDesc& oFormat,
                            GLenum eInternalFormat, GLint iBorder) const;
    // The surface a copy into the texture reads: the depth buffer for depth textures, else the read buffer.
    // (*peBuffer, when given: the buffer name it stands for.)
    GLSurface* CopySource(const TextureObject* poObject, GLenum* peBuffer = nullptr) const;
    // A whole-image copy's format: the chosen one, or its BGRA-ordered twin
    // when that is the source surface's (the board copies without conversion).
    const TexelFormatDesc* SourceOrderFormat(const TextureObject* poObject, GLenum eTarget, GLenum eInternalFormat,
                                             const TexelFormatDesc* poFormat) const;
    // Copies the framebuffer's rectangle (window coordinates, scaled by the
    // drawable's factors and clipped to it) into the storage's first level
    // at the offsets; window rows arrive bottom row first.
    void CopyFramebufferToTexture(TextureObject* poObject, GLint iXOffset, GLint iYOffset, GLint x, GLint y,
                                  GLsizei iWidth, GLsizei iHeight);
    // The context's pending drawing sent before the storage is read or written.
    void FlushDrawing();
    // A level whose texels only the storage holds gets its client copy back
    // before a sub-image changes part of it.
    void FetchClientCopy(TextureObject* poObject, TextureImage& oImage, GLint iLevel, MUINT32 uiFace);
    template <class F>
    void CopyThroughFloats(GLint x, GLint y, GLsizei iWidth, GLsizei iHeight, bool bDepth, F&& fnWrite);
    void ReadFramebuffer(GLint x, GLint y, GLsizei iWidth, GLsizei iHeight, bool bDepth, GLfloat* pfPixels);
    // Shared steps of the image commands.
    bool Refuse(TextureObject* poObject, GLenum eTarget, GLint iLevel, GLenum eError);
    void NoticeFramebuffer(const TextureImage& oImage, GLsizei iWidth, GLsizei iHeight, GLsizei iDepth,
                           const TexelFormatDesc* poFormat);
    // Converts client pixels into a level's copy through the pixel path; false
    // (recording GL_INVALID_OPERATION) when it has no conversion for them.
    bool UploadConversion(const TextureImage& oImage, GLsizei iWidth, GLsizei iHeight, GLsizei iDepth, GLenum eFormat,
                          GLenum eType, const void* pvPixels, MUINT8* pbyDest, bool bOneRow);
    bool IsDirectLuminance16(GLenum eFormat, GLenum eType, MUINT32 uiDestFormat) const;
    void CopyLuminance16(const TextureImage& oImage, GLsizei iWidth, GLsizei iHeight, const void* pvPixels,
                         MUINT8* pbyDest) const;
    // Compresses client pixels into blocks at pbyDest (whole image of w x h).
    bool CompressPixels(const TextureImage& oImage, GLsizei iWidth, GLsizei iHeight, GLint iBorder, GLenum eFormat,
                        GLenum eType, const void* pvPixels, MUINT8* pbyDest);
    // The end of a command that changed a level: mipmap generation when it
    // applies, else validation is due and the images are marked dirty.
    void FinishLevelChange(TextureObject* poObject, GLint iLevel);
    bool StartLevelData(TextureImage& oImage, const void* pvPixels);
    void RefreshRenderTarget(TextureObject* poObject);

    GLContext* m_poContext = nullptr;
    TextureRegistry* m_poRegistry = nullptr;
    TextureObject* m_apoDefaults[kTextureTargets] = {};
    // IncompleteStandIn's textures: two-dimensional, cube map, one-dimensional, volume, rectangle.
    TextureObject* m_apoStandIns[5] = {};
    TextureObject* m_apoProxies[kTextureTargets] = {};
    TextureObject* m_apoBound[kTextureUnitCount][kTextureTargets] = {};
    MUINT32 m_uiLastEnables0to3 = 0;  // the enable bytes of units 0-3 the draws last saw
    MUINT32 m_uiBindings = 0;         // counts binding changes
    MUINT32 m_auiSavedBindings[kAttribStackDepth] = {};
    SavedParams* m_poSavedParams = nullptr;  // one per save-stack entry
    MUINT32 m_uiBoundUnits = 0;              // 1 + the highest unit a non-default object was ever bound on
    // Units from this one up hold their initial values: none was ever made
    // active, bound or switched (the enable record reaches units 0-3). A save
    // copies the units below it, and the mark at each save.
    MUINT32 m_uiTouchedUnits = 4;
    MUINT32 m_auiSavedTouched[kAttribStackDepth] = {};
    void TouchUnit(MUINT32 uiUnit) {
        if (uiUnit >= m_uiTouchedUnits) m_uiTouchedUnits = uiUnit + 1;
    }
    bool m_bOwnsRegistry = false;
};
