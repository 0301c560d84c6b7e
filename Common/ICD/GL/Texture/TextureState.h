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

#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/GL/State/GLSaveStack.h"
#include "Common/ICD/GL/State/SharedGLObject.h"
#include "Common/ICD/GL/State/SharedNameTable.h"
#include "Common/ICD/OS/WDDM/GLSurface.h"
#include "Common/ICD/OS/Vista/linux.h"
#include "core/runtime/GlobalAllocator.h"

class GLContext;

constexpr MUINT32 kTextureUnitCount = 20;
constexpr MUINT32 kTextureTargets = 5;
constexpr MUINT32 kTextureLevels = 15;
constexpr MUINT32 kCubeFaces = 6;

// Target slots of a unit, and the unit's target-enable bits.
enum class TextureTarget : MUINT8 { Tex1D, Tex2D, Tex3D, Cube, Rect };
enum : MUINT8 {
    kEnable1D   = 0x1,
    kEnable2D   = 0x2,
    kEnableRect = 0x4,
    kEnable3D   = 0x8,
    kEnableCube = 0x10,
};
// The slot of a GL target (1D, 2D, 3D, cube map, rectangle); false for others.
bool TextureTargetSlot(GLenum eTarget, TextureTarget* peSlot);

// A storage format record: the DestFormatCode first, then the bit counts.
struct TextureFormatRecord {
    MUINT32 destFormat;
    MUINT32 redBits, greenBits, blueBits, alphaBits;
    MUINT32 depthBits, stencilBits;
};

// The format a texture or renderbuffer keeps for a requested internal
// format (written back as the sized format chosen); null with *peError set
// when none fits. Depth formats need a 1D, 2D or rectangle target.
const TextureFormatRecord* ChooseTextureFormat(GLContext* poContext, GLenum* peInternalFormat, GLenum eTarget,
                                               GLenum* peError, GLenum eClientFormat);

struct TextureImage {
    GLsizei width = 0;
    GLsizei height = 0;
    GLenum  internalFormat = 0;
    const TextureFormatRecord* format = nullptr;
    MUINT8  defined = 0;
};

class TextureObject : public SharedGLObject {
public:
    TextureObject(GLuint uiName, GLenum eTarget) : SharedGLObject(uiName), target(eTarget) {}
    ~TextureObject() override;

    // The base level is defined (every face of a cube map, all of one size).
    bool IsComplete() const;
    // Creates the hardware image from the base level when there is none;
    // leaves none when it cannot.
    void Validate();
    GLSurface* HardwareImage() const { return m_oHardwareImage.Get(); }
    // The image of a level (cube maps: of a face), or null outside the range.
    const TextureImage* Image(GLint iLevel, MUINT32 uiFace = 0) const;
    MUINT32 FaceCount() const { return target == glenum::TEXTURE_CUBE_MAP ? kCubeFaces : 1; }
    // A level image defined or redefined (the hardware image goes).
    void DefineImage(MUINT32 uiFace, GLint iLevel, const TextureImage& oImage);

    GLenum       target;
    GLfloat      maxLevel = 1000.0f;  // GL_TEXTURE_MAX_LEVEL
    TextureImage images[kCubeFaces][kTextureLevels];

private:
    GLSurfaceRef m_oHardwareImage;
};

// Named texture objects of a share group.
using TextureRegistry = SharedNameTable<TextureObject>;

struct TextureUnit {
    GLuint  boundNames[kTextureTargets] = {};
    MUINT8  enables = 0;
    MUINT8  texGenEnabled[4] = {};
};

// What glPushAttrib(GL_TEXTURE_BIT) saves: every unit and the active unit.
// Bindings are saved by name and found again at the restore.
struct TextureRecord {
    TextureUnit units[kTextureUnitCount];
    MUINT32     activeUnit = 0;
};

class TextureState : public SavedGroup<TextureRecord> {
public:
    static constexpr MUINT32 kDirtySurvivor = 0x80;  // survives a cleared dirty state

    explicit TextureState(GLErrorRecord* poErrors);
    ~TextureState();
    bool Allocated() const;

    void SetOwner(GLContext* poContext) { m_poContext = poContext; }
    // The share group's registry in place of the own one (which goes when
    // the state still owns it); bindings fall back to the defaults.
    void SetRegistry(TextureRegistry* poRegistry);
    // The share group takes over the registry the state made.
    void GiveUpRegistry() { m_bOwnsRegistry = false; }
    // Every binding to a registry object dropped (bindings fall back to the defaults).
    void DetachRegistry();
    TextureRegistry* Registry() const { return m_poRegistry; }

    MUINT32 ActiveUnit() const { return activeUnit; }
    TextureObject* Bound(MUINT32 uiUnit, TextureTarget eSlot) const {
        return m_apoBound[uiUnit][static_cast<MUINT8>(eSlot)];
    }
    void SetTargetEnabled(MUINT32 uiUnit, MUINT8 ucBit, MUINT8 ucFlag);
    void SetTexGenEnabled(MUINT32 uiUnit, GLenum eCoord, MUINT8 ucFlag);
    // ORs bits into the dirty word; with propagate, of every context of the share group.
    void MarkDirty(MUINT32 uiBits, bool bPropagate);
    void CheckActiveUnitChange();
    void RefreshParameters(MUINT32) {}
    void ClearDirty() { m_uiDirty.fetch_and(kDirtySurvivor, std::memory_order_relaxed); }
    MUINT32 Dirty() const { return m_uiDirty.load(std::memory_order_relaxed); }

    // glActiveTexture.
    void ActiveTexture(GLenum eTexture);
    // glBindTexture; true when the binding changed.
    bool BindTexture(GLenum eTarget, GLuint uiName);
    // glTexImage2D as far as level records go: size and format of the level.
    void TexImage2D(GLenum eTarget, GLint iLevel, GLint iInternalFormat, GLsizei iWidth, GLsizei iHeight,
                    GLint iBorder, GLenum eFormat);
    void DeleteTextures(GLsizei n, const GLuint* puiNames);

    // glPushAttrib(GL_TEXTURE_BIT) and its restore: the saved units, bindings
    // found again by name when any changed since the save.
    void Save();
    void RestoreAttributes();

    // Other contexts of the share group mark it too, from their threads.
    std::atomic<MUINT32> m_uiDirty{~0u};
    GLErrorRecord*       m_poErrors;

private:
    void Bind(MUINT32 uiUnit, TextureTarget eSlot, TextureObject* poObject);

    GLContext*       m_poContext = nullptr;
    TextureRegistry* m_poRegistry = nullptr;
    TextureObject*   m_apoDefaults[kTextureTargets] = {};
    TextureObject*   m_apoBound[kTextureUnitCount][kTextureTargets] = {};
    MUINT32          m_uiCheckedUnit = 0;
    MUINT32          m_uiBindings = 0;  // counts binding changes
    MUINT32          m_auiSavedBindings[kAttribStackDepth] = {};
    bool             m_bOwnsRegistry = false;
};
