// The framebuffer-object commands, and the texture commands as far as the
// context's state reaches them (binding, level records and deletion).
#include "Common/ICD/GL/Context/GLApiExec.h"

// Tells whether the current framebuffer can be used. Without an object the answer is true at once;
// with one, the status is worked out again only if something changed since, and otherwise the
// stored answer serves. On false the error is already recorded, so the caller only has to give up.
bool GLApiExec::FramebufferReady() {
    FramebufferState& oFramebuffer = Framebuffer();
    if (!oFramebuffer.IsObjectBound()) return true;
    // The returned status is not used; the call is made for its effect on m_ucComplete, which the
    // next line reads. Swapping the two would test the answer from before the change.
    if (oFramebuffer.Changed()) oFramebuffer.FramebufferStatus(glenum::FRAMEBUFFER_EXT);
    if (oFramebuffer.m_ucComplete) return true;
    m_oErrorRecord.Record(glenum::INVALID_FRAMEBUFFER_OPERATION);
    return false;
}

GLboolean GLApiExec::glIsRenderbufferEXT(GLuint renderbuffer) { return Framebuffer().IsRenderbuffer(renderbuffer); }
// The renderbuffer and framebuffer commands up to the status query test nothing here; targets,
// names and sizes reach the framebuffer state as they came.
void GLApiExec::glBindRenderbufferEXT(GLenum target, GLuint renderbuffer) {
    Framebuffer().BindRenderbuffer(target, renderbuffer);
}
void GLApiExec::glDeleteRenderbuffersEXT(GLsizei n, const GLuint* renderbuffers) {
    Framebuffer().DeleteRenderbuffers(n, renderbuffers);
}
void GLApiExec::glGenRenderbuffersEXT(GLsizei n, GLuint* renderbuffers) {
    Framebuffer().GenRenderbuffers(n, renderbuffers);
}
void GLApiExec::glRenderbufferStorageEXT(GLenum target, GLenum internalformat, GLsizei width, GLsizei height) {
    Framebuffer().RenderbufferStorage(target, internalformat, width, height);
}
void GLApiExec::glGetRenderbufferParameterivEXT(GLenum target, GLenum pname, GLint* params) {
    Framebuffer().GetRenderbufferParameteriv(target, pname, params);
}
GLboolean GLApiExec::glIsFramebufferEXT(GLuint framebuffer) { return Framebuffer().IsFramebuffer(framebuffer); }
void GLApiExec::glBindFramebufferEXT(GLenum target, GLuint framebuffer) {
    Framebuffer().BindFramebuffer(target, framebuffer);
}
void GLApiExec::glDeleteFramebuffersEXT(GLsizei n, const GLuint* framebuffers) {
    Framebuffer().DeleteFramebuffers(n, framebuffers);
}
void GLApiExec::glGenFramebuffersEXT(GLsizei n, GLuint* framebuffers) {
    Framebuffer().GenFramebuffers(n, framebuffers);
}
// The same function that FramebufferReady calls after a change, but here the status itself goes to
// the caller.
GLenum GLApiExec::glCheckFramebufferStatusEXT(GLenum target) { return Framebuffer().FramebufferStatus(target); }

void GLApiExec::glFramebufferTexture1DEXT(GLenum target, GLenum attachment, GLenum textarget, GLuint texture,
                                          GLint level) {
    // The three texture variants differ in the textarget they accept. Each tests it first, so a
    // wrong one gives INVALID_ENUM and the attachment stays as it was.
    if (textarget != glenum::TEXTURE_1D)
        m_oErrorRecord.Record(glenum::INVALID_ENUM);
    else
        Framebuffer().FramebufferTexture(target, attachment, textarget, texture, level);
}

void GLApiExec::glFramebufferTexture2DEXT(GLenum target, GLenum attachment, GLenum textarget, GLuint texture,
                                          GLint level) {
    // The six cube faces have consecutive values from POSITIVE_X on, so a range test covers them:
    // offsets 0 to 5 pass, offset 6 does not.
    const bool bFace =
        textarget >= glenum::TEXTURE_CUBE_MAP_POSITIVE_X && textarget < glenum::TEXTURE_CUBE_MAP_POSITIVE_X + 6;
    if (textarget != glenum::TEXTURE_2D && !bFace)
        m_oErrorRecord.Record(glenum::INVALID_ENUM);
    else
        Framebuffer().FramebufferTexture(target, attachment, textarget, texture, level);
}

void GLApiExec::glFramebufferTexture3DEXT(GLenum target, GLenum attachment, GLenum textarget, GLuint texture,
                                          GLint level, GLint zoffset) {
    // Only this variant hands on a zoffset, which picks the layer of the 3D texture; the 1D and 2D
    // variants leave that argument to its default.
    if (textarget != glenum::TEXTURE_3D)
        m_oErrorRecord.Record(glenum::INVALID_ENUM);
    else
        Framebuffer().FramebufferTexture(target, attachment, textarget, texture, level, zoffset);
}

void GLApiExec::glFramebufferRenderbufferEXT(GLenum target, GLenum attachment, GLenum renderbuffertarget,
                                             GLuint renderbuffer) {
    // Unlike the texture variants, the renderbuffer target is not tested before the call.
    Framebuffer().FramebufferRenderbuffer(target, attachment, renderbuffertarget, renderbuffer);
}

void GLApiExec::glGetFramebufferAttachmentParameterivEXT(GLenum target, GLenum attachment, GLenum pname,
                                                         GLint* params) {
    Framebuffer().GetAttachmentParameteriv(target, attachment, pname, params);
}

void GLApiExec::glGenerateMipmapEXT(GLenum target) { Framebuffer().GenerateMipmap(target); }

void GLApiExec::glActiveTexture(GLenum texture) { Texture().ActiveTexture(texture); }

void GLApiExec::glBindTexture(GLenum target, GLuint texture) {
    // BindTexture's result decides about the mark, so a call for which it returns false causes no
    // texture validation.
    if (Texture().BindTexture(target, texture)) Mark(kDirtyTexture);
}

void GLApiExec::glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                             GLint border, GLenum format, GLenum type, const void* pixels) {
    Texture().TexImage2D(target, level, internalFormat, width, height, border, format, type, pixels);
    // A base level whose mipmaps are generated is left to the generation.
    const TextureObject* poObject = Texture().ObjectOfTarget(target);
    // The base level is held as a float, hence the cast. With baseLevel 0 and generateMipmap set,
    // level 0 takes this branch while level 1 goes on to the ordinary mark. A target without an
    // object also gets the ordinary mark.
    if (poObject != nullptr && poObject->generateMipmap && static_cast<GLfloat>(level) == poObject->baseLevel) {
        // In place of kDirtyTexture, the journal is declared invalid and the draw entry reset, so
        // the next draw still validates.
        m_ucJournalValid = 0;
        ResetDrawEntry();
        return;
    }
    Mark(kDirtyTexture);
}

void GLApiExec::glDeleteTextures(GLsizei n, const GLuint* textures) {
    Texture().DeleteTextures(n, textures);
    // Set without asking whether a name existed or was bound. By the GL rules deleting a bound
    // texture puts the default texture in its place, so the bindings may have changed.
    Mark(kDirtyTexture);
}
