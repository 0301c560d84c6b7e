// Framebuffer and renderbuffer objects: names shared in a share group,
// bindings per context, attachments of texture levels and renderbuffers,
// renderbuffer storage and the cached completeness check that every drawing
// and pixel command consults while an object is bound.
//
// Bindings and attachments hold references, so an object deleted by one
// context lives on while another still has it bound or attached. A context
// drops deleted objects itself, on its own thread, before its next check or
// bind: the name tables count their deletions and each context compares the
// count with the one it saw last.
#pragma once

#include <atomic>

#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/GL/State/DrawBufferState.h"
#include "Common/ICD/GL/State/SharedGLObject.h"
#include "Common/ICD/GL/State/SharedNameTable.h"
#include "Common/ICD/GL/Texture/TextureState.h"
#include "Common/ICD/OS/Vista/linux.h"
#include "Common/ICD/OS/WDDM/GLSurface.h"

class GLApiExec;
class GLContext;

class RenderbufferObject : public SharedGLObject {
public:
    explicit RenderbufferObject(GLuint uiName) : SharedGLObject(uiName) {}
    ~RenderbufferObject() override;

    // The held surface; with create set and storage defined, one is made
    // from the descriptor when none is held (a failure leaves none).
    GLSurface* GetSurface(bool bCreate);
    void ReleaseSurface() { m_oSurface.Release(); }

    MUINT8 defined = 0;
    GLSurfaceDesc desc = {};
    GLenum internalFormat = glenum::RGBA;
    const TextureFormatRecord* format = nullptr;
    GLSurfaceRef m_oSurface;
};

struct FramebufferAttachment {
    GLenum type = 0;  // 0, GL_TEXTURE or GL_RENDERBUFFER_EXT
    SharedRef<TextureObject> texture;
    GLint level = 0;
    MUINT32 face = 0;
    MUINT32 zOffset = 0;
    SharedRef<RenderbufferObject> renderbuffer;

    bool Empty() const { return type == 0; }
    void Clear() {
        type = 0;
        texture.Reset();
        level = 0;
        face = 0;
        zOffset = 0;
        renderbuffer.Reset();
    }
    // The storage drawn to: the texture's hardware image (validated when it
    // has none) or the renderbuffer's surface (made on demand); null otherwise.
    GLSurface* GetImage(GLint* piLevel, MUINT32* puiFace);
    // The surface id of that storage, 0 without one.
    MUINT32 GetSurface();
    // The image of that storage the attachment names: a texture's level as
    // the storage counts it (from its base level) and its cube face, or a
    // 3D texture's slice (its z offset) in the face's place; level and face
    // 0 for a renderbuffer or no attachment. A texture level the
    // storage does not hold (below the base level or above the levels in
    // use) gives kNoStorageLevel, which the device binds to no image at all,
    // and false.
    static constexpr MUINT32 kNoStorageLevel = 0xFFFFFFFFu;
    bool StorageImage(MUINT32* puiLevel, MUINT32* puiFace) const;
    MUINT32 StorageLevel() const {
        MUINT32 uiLevel = 0, uiFace = 0;
        StorageImage(&uiLevel, &uiFace);
        return uiLevel;
    }
    // Both renderbuffer attachments of one renderbuffer or both texture
    // attachments of one texture.
    static bool SameObject(const FramebufferAttachment& a, const FramebufferAttachment& b);
};

// Attachment slots: colour 0-3, depth, stencil.
constexpr MUINT32 kColorAttachments = 4;
constexpr MUINT32 kDepthSlot = 4;
constexpr MUINT32 kStencilSlot = 5;
constexpr MUINT32 kAttachmentSlots = 6;
// The slot of an attachment enum; false for others.
bool AttachmentSlot(GLenum eAttachment, MUINT32* puiSlot);

class FramebufferObject : public SharedGLObject {
public:
    explicit FramebufferObject(GLuint uiName);
    ~FramebufferObject() override;

    MUINT32 width = 0;
    MUINT32 height = 0;
    FramebufferAttachment attachments[kAttachmentSlots];
    FramebufferAttachment* depthStencil = nullptr;
    GLenum drawBuffers[kMaxDrawBuffers];
    MUINT32 drawBufferCount = 1;
    GLenum readBuffer = glenum::COLOR_ATTACHMENT0_EXT;

    // The attachment a buffer name stands for while the object is bound: a
    // colour attachment's own, GL_DEPTH and GL_DEPTH_ATTACHMENT_EXT the
    // depth attachment, GL_STENCIL and GL_STENCIL_ATTACHMENT_EXT the
    // stencil one; null for any other name.
    const FramebufferAttachment* AttachmentOf(GLenum eBuffer) const;
};

using RenderbufferTable = SharedNameTable<RenderbufferObject>;
using FramebufferTable = SharedNameTable<FramebufferObject>;

class FramebufferState {
public:
    static constexpr MUINT32 kChanged = 0x1;  // a change may have altered completeness

    explicit FramebufferState(GLErrorRecord* poErrors);
    ~FramebufferState();
    bool Allocated() const { return m_poRenderbuffers != nullptr && m_poFramebuffers != nullptr; }

    void SetOwners(GLContext* poContext, GLApiExec* poExec) {
        m_poContext = poContext;
        m_poExec = poExec;
    }
    // The share group's tables in place of the current ones; bindings go.
    void ShareTables(RenderbufferTable* poRenderbuffers, FramebufferTable* poFramebuffers);
    // The share group takes over the tables the state made.
    void GiveUpTables() { m_bOwnsTables = false; }

    bool IsObjectBound() const { return m_oBoundFramebuffer.Get() != nullptr; }
    FramebufferObject* BoundFramebuffer() const { return m_oBoundFramebuffer.Get(); }
    RenderbufferObject* BoundRenderbuffer() const { return m_oBoundRenderbuffer.Get(); }
    // A change may have altered completeness: of the attachments or the
    // binding, or of an attached texture's images, level range or storage
    // since the last check (completeness follows the current state).
    bool Changed() {
        if (!(m_uiFlags & kChanged) && AttachedTexturesChanged()) MarkAttachmentsChanged();
        return (m_uiFlags & kChanged) != 0;
    }
    void SetChanged() { m_uiFlags |= kChanged; }

    // The completeness protocol of every checked path: true when the window
    // framebuffer is bound or the bound object is complete; otherwise
    // GL_INVALID_FRAMEBUFFER_OPERATION is recorded.
    bool CheckComplete();
    GLenum FramebufferStatus(GLenum eTarget);
    // The level (as the storage counts them) and face of a surface that a
    // buffer name reaches: those of the bound object's texture attachment
    // when the surface is its storage, else 0 and 0. True when that is an
    // image other than the surface's first.
    bool BoundImage(GLenum eBuffer, const GLSurface* poSurface, MUINT32* puiLevel, MUINT32* puiFace) const;

    // The commands.
    GLboolean IsRenderbuffer(GLuint uiName);
    void BindRenderbuffer(GLenum eTarget, GLuint uiName);
    void DeleteRenderbuffers(GLsizei n, const GLuint* puiNames);
    void GenRenderbuffers(GLsizei n, GLuint* puiNames);
    void RenderbufferStorage(GLenum eTarget, GLenum eInternalFormat, GLsizei iWidth, GLsizei iHeight);
    void GetRenderbufferParameteriv(GLenum eTarget, GLenum ePname, GLint* piParams);
    GLboolean IsFramebuffer(GLuint uiName);
    void BindFramebuffer(GLenum eTarget, GLuint uiName);
    void DeleteFramebuffers(GLsizei n, const GLuint* puiNames);
    void GenFramebuffers(GLsizei n, GLuint* puiNames);
    // A 3D texture's attachment names the slice at the z offset of the level.
    void FramebufferTexture(GLenum eTarget, GLenum eAttachment, GLenum eTexTarget, GLuint uiTexture, GLint iLevel,
                            GLint iZOffset = 0);
    void FramebufferRenderbuffer(GLenum eTarget, GLenum eAttachment, GLenum eRenderbufferTarget, GLuint uiRenderbuffer);
    void GetAttachmentParameteriv(GLenum eTarget, GLenum eAttachment, GLenum ePname, GLint* piParams);
    void GenerateMipmap(GLenum eTarget);

    // A deleted texture leaves every attachment of the bound object.
    void OnTextureDeleted(TextureObject* poTexture);
    // Deleted objects of the share group dropped from this context's
    // bindings and bound object (on the context's own thread).
    void SyncDeletions();

    bool EnsureScratchSurface(MUINT32 uiWidth, MUINT32 uiHeight);
    void ReleaseScratchSurface() { m_oScratch.Release(); }
    GLSurface* ScratchSurface() const { return m_oScratch.Get(); }

    RenderbufferTable* Renderbuffers() const { return m_poRenderbuffers; }
    FramebufferTable* Framebuffers() const { return m_poFramebuffers; }

    MUINT32 m_uiFlags = 0;
    MUINT8 m_ucComplete = 0;
    MUINT8 m_ucColorFound = 0;
    MUINT8 m_ucDepthPresent = 1;
    MUINT8 m_ucStencilPresent = 1;
    MUINT32 m_uiFirstColorIndex = 0;
    GLContext* m_poContext = nullptr;
    GLErrorRecord* m_poErrors;
    GLApiExec* m_poExec = nullptr;

private:
    // The status of the bound object, with the change counts of its
    // attached textures kept for Changed.
    GLenum CheckCompleteness();
    GLenum EvaluateCompleteness();
    bool AttachedTexturesChanged() const;
    // A texture attachment's image is one the storage holds and draws can
    // write; any other attachment passes.
    bool IsDrawableImage(const FramebufferAttachment& roAttachment);
    // Marks that go with every change of the attachments or the binding.
    void MarkAttachmentsChanged();
    // Back to the window framebuffer (unbinding or a deleted object).
    void BindWindow(bool bFromObject);
    void MarkBindingSwitch(bool bWindowObjectSwitch);
    void DetachRenderbuffer(RenderbufferObject* poRenderbuffer);

    SharedRef<RenderbufferObject> m_oBoundRenderbuffer;
    SharedRef<FramebufferObject> m_oBoundFramebuffer;
    GLSurfaceRef m_oScratch;
    RenderbufferTable* m_poRenderbuffers = nullptr;
    FramebufferTable* m_poFramebuffers = nullptr;
    bool m_bOwnsTables = true;
    MUINT32 m_uiSeenRenderbufferDeletions = 0;
    MUINT32 m_uiSeenFramebufferDeletions = 0;
    MUINT32 m_auiSeenTextureChanges[kAttachmentSlots] = {};
};
