// GLApiExec: the command implementation of a context. It checks arguments,
// records GL errors (the first one kept), changes the state groups of its
// GLState and marks what changed: every state command ORs its area bits into
// dirty word A and makes the record's checking draw table live, so the next
// draw validates once; capability switches go through the capability
// journal instead, so that a capability switched back before the next draw
// costs no validation. The commands of other parts still ignore their calls.
#pragma once

#include "Common/ICD/GL/API/NullGlCommands.h"
#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/GL/Context/GLState.h"
#include "Common/ICD/GL/Context/ProgramForwards.h"
#include "Common/ICD/GL/Immediate/RasterPosForms.h"

// This header uses these types through pointers only, so declarations are enough. Code that looks
// inside them needs their own headers, as GLApiExec.cpp includes GLContext.h and
// GlDeviceAggregate.h.
class BufferRegionList;
class GLAttribSink;
class GLSurfaceRef;
struct PixelListCache;
class GLContext;
class GLDisplayListCompiler;
class GlDeviceAggregate;
struct GLCurrentRecord;

// Dirty word A: one bit per hardware area.
enum : MUINT32 {
    kDirtyTransform = 0x1,
    kDirtyLighting = 0x2,
    kDirtyPolygon = 0x4,
    kDirtyFog = 0x8,
    kDirtyLine = 0x10,
    kDirtyPoint = 0x20,
    kDirtyStipple = 0x40,
    kDirtyScissor = 0x80,
    kDirtyStencil = 0x100,
    kDirtyViewport = 0x200,
    kDirtyDepth = 0x400,
    kDirtyColorBuffer = 0x800,
    kDirtyTexture = 0x1000,
    kDirtyRenderMode = 0x2000,
    kDirtyFragShader = 0x8000,
    kDirtyMultisample = 0x10000,
    kDirtyPrograms = 0x20000,
    // The mask covers lighting, polygon, fog, line, point, stencil, depth, colour buffer, texture,
    // render mode, fragment shader and programs, plus 0x4000, which has no name above. Transform,
    // stipple, scissor, viewport and multisample are left out: 0x2FD3E & 0x80 is 0, for example.
    // It is a literal, so a new area that affects the path choice has to be added to the number by
    // hand.
    kDirtyRenderModeBits = 0x2FD3E,  // areas that can change the vertex-path choice
};

// The version stamps of areas that change wholesale.
enum class ChangeCounter : MUINT32 { Transform, Viewport, Point, Lighting, Texture, Fog, FrontFace, Count };

// Valid indices run from 0 to 90. NoteCapabilityChange treats the nine from 82 to 90 as per-unit
// capabilities and indexes the arrays directly, so callers must keep the index below this count.
// New capabilities that do not belong to a unit have to go below 82.
constexpr MUINT32 kCapabilityJournalEntries = 91;
// The enables glPushAttrib(GL_ENABLE_BIT) saves, one byte each.
constexpr MUINT32 kEnableRecordBytes = 101;

// Bytes alone, so the records lie 101 bytes apart in the one block of kAttribStackDepth records
// that the constructor allocates. The block is raw memory: a record holds nothing meaningful until
// it is filled.
struct EnableRecord {
    MUINT8 bytes[kEnableRecordBytes];
};

// A command with no override here falls back to GLApiUnimplemented. The override keyword on each
// command matters for that reason: a signature that drifts from the base fails to compile instead
// of quietly leaving the base's version in the table.
class GLApiExec : public GLApiUnimplemented {
public:
    // The enable records stay null when there is no allocator or it returns null, and construction
    // goes on. HasState therefore has to be asked before AttachContext or any state accessor,
    // which dereference m_poState.
    explicit GLApiExec(GLAttribSink* poSink);
    ~GLApiExec() override;

    // Whether everything construction allocates is there; a context cannot
    // work without it.
    bool HasState() const;
    // Once, at context initialisation: the groups take their owners.
    void AttachContext(GLContext* poContext, GLDisplayListCompiler* poCompiler, GLCurrentRecord* poRecord,
                       void* pvSharedArea, GlDeviceAggregate* poDevice);

    // After validation and emission: nothing is dirty.
    void ClearDirtyState();
    // Forgets the noted changes and makes the journal valid again. It belongs after validation:
    // called earlier, it would drop changes that are still pending, and a later switch back could
    // make the direct table live too soon.
    void ResetCapabilityJournal();
    // A capability goes from old to new; whether changes since the last
    // validation remain. Texture capabilities keep the unit they were noted on.
    bool NoteCapabilityChange(MUINT32 uiIndex, MUINT8 ucOld, MUINT8 ucNew, MUINT32 uiUnit);
    // The vertex path changed: everything must be emitted again.
    void MarkAllDirty();
    // Whether the vertex path has an open primitive (glBegin without glEnd).
    bool InBeginEnd() const;
    // A material change must reach a software vertex path.
    void SetDirtyModeFlag(MUINT8 ucFlag);
    // The argument reads the other way round from the name: nonzero means the sink is active, 0
    // that it went idle. The first 0 ends a primitive that is open on the live table; with the
    // handled flag set, later zeros only store the value.
    void SetSinkIdleFlag(MUINT8 ucFlag);
    bool IsSoftwareVertexPathActive() const;
    // The generic (vertex program) path draws: its vertices carry no
    // material colour, and it shares the fixed-function path's vertex buffer.
    bool IsGenericVertexPathActive() const;
    // Stores the size and nothing else. It has to come before SetWindowSize, which divides this
    // size by the window's and passes it to the viewport; in the other order the scale would come
    // from the previous size, or from the initial -1.
    void SetDrawableSize(MINT32 iWidth, MINT32 iHeight) {
        m_iDrawableWidth = iWidth;
        m_iDrawableHeight = iHeight;
    }
    void SetWindowSize(MINT32 iWidth, MINT32 iHeight);
    // Raises no bit in dirty word A. The new origin shows through the Viewport counter and the
    // reset draw entry.
    void SetWindowOrigin(MINT32 iX, MINT32 iY);
    // The bound framebuffer object's size when one is bound, else the drawable's.
    MINT32 GetDrawableWidth() const;
    // With a 256 by 128 framebuffer object bound this is 128, whatever the window measures. Code
    // that needs the window's own drawable reads m_iDrawableHeight, as SetWindowSize does.
    MINT32 GetDrawableHeight() const;
    // Drawable pixels per window pixel, 1.0 until SetWindowSize first runs.
    GLfloat ScaleX() const { return m_fScaleX; }
    GLfloat ScaleY() const { return m_fScaleY; }
    // Swaps the pointer only. What becomes of the list held before, and whether
    // m_bOwnsBufferRegions still fits the new one, is the caller's to settle, because the
    // destructor deletes whatever list is held while that flag is set.
    void SetBufferRegionObject(BufferRegionList* poRegions) { m_poBufferRegions = poRegions; }
    // The edge flag of the immediate-mode sink; its first 0 lets an open
    // primitive take edge flags from then on.
    void SetEdgeFlag(MUINT8 ucFlag);

    // General marking: the areas dirty, the journal invalid, the checking table live.
    void Mark(MUINT32 uiAreas);
    // For changes that must both be validated and move a version stamp. The bits in word A are
    // cleared by ClearDirtyState, whereas the stamp stays raised, so a reader that was not part of
    // that validation can still notice the change.
    void MarkAndCount(MUINT32 uiAreas, ChangeCounter eCounter) {
        Mark(uiAreas);
        CountChange(eCounter);
    }
    // Capability marking: the area dirty; the checking table live while
    // changes remain, the direct one again when none do.
    void MarkCapability(MUINT32 uiArea, bool bChangesRemain);
    // Does nothing before AttachContext has stored a record, which lets setters run that early. It
    // leaves the journal alone; a general state change needs Mark instead.
    void ResetDrawEntry();
    // The stamp wraps to 0 after 2^32 changes, so a reader should compare it with its saved copy
    // for inequality, not for order. ChangeCounter::Count is the array size and must not be
    // passed.
    void CountChange(ChangeCounter eCounter) { m_auiCounters[static_cast<MUINT32>(eCounter)] += 1; }
    MUINT32 Counter(ChangeCounter eCounter) const { return m_auiCounters[static_cast<MUINT32>(eCounter)]; }

    // glPushAttrib(GL_ENABLE_BIT) and its restore.
    void PushEnableBits();
    void PopEnableBits();

    // The state groups.
    GLState& State() { return *m_poState; }
    // These accessors return references into the one GLState object without testing the pointer.
    // They need HasState to have been true, and the references end with this object. A caller that
    // changes a group through them has to mark the area itself.
    AttribStackState& ServerStack() { return m_poState->m_oServerStack; }
    AttribStackState& ClientStack() { return m_poState->m_oClientStack; }
    TransformState& Transform() { return m_poState->m_oTransform; }
    LightingState& Lighting() { return m_poState->m_oLighting; }
    PolygonState& Polygon() { return m_poState->m_oPolygon; }
    FogState& Fog() { return m_poState->m_oFog; }
    HintState& Hint() { return m_poState->m_oHint; }
    PointLineState& Line() { return m_poState->m_oLine; }
    PointParameterState& Point() { return m_poState->m_oPoint; }
    PixelStoreState& PixelStore() { return m_poState->m_oPixelStore; }
    PixelModeState& PixelMode() { return m_poState->m_oPixelMode; }
    PolygonStippleState& Stipple() { return m_poState->m_oStipple; }
    ScissorState& Scissor() { return m_poState->m_oScissor; }
    StencilState& Stencil() { return m_poState->m_oStencil; }
    ViewportState& Viewport() { return m_poState->m_oViewport; }
    DepthState& Depth() { return m_poState->m_oDepth; }
    DrawBufferState& DrawBuffer() { return m_poState->m_oDrawBuffer; }
    EvaluatorState& Evaluator() { return m_poState->m_oEvaluator; }
    AccumState& Accum() { return m_poState->m_oAccum; }
    ListBaseState& ListBase() { return m_poState->m_oListBase; }
    TextureState& Texture() { return m_poState->m_oTexture; }
    QueryState& Query() { return m_poState->m_oQuery; }
    GLSLProgramState& GlslProgram() { return m_poState->m_oGlslProgram; }
    ContextArbProgramState& ArbProgram() { return m_poState->m_oArbProgram; }
    FramebufferState& Framebuffer() { return m_poState->m_oFramebuffer; }
    // The const form lets GetDrawableWidth and GetDrawableHeight stay const; the other groups can
    // be reached from non-const code only.
    const FramebufferState& Framebuffer() const { return m_poState->m_oFramebuffer; }
    // The framebuffer-object check of the commands that read or draw
    // rectangles: false (GL_INVALID_FRAMEBUFFER_OPERATION recorded) when the
    // bound object is incomplete.
    bool FramebufferReady();
    VertexArrayState& VertexArrays() { return m_poState->m_oVertexArrays; }
    RenderModeState& RenderMode() { return m_poState->m_oRenderMode; }
    SelectionState& Selection() { return m_poState->m_oSelection; }
    FeedbackState& Feedback() { return m_poState->m_oFeedback; }
    GLApiFragShaderRecord& FragShader() { return m_poState->m_oFragShader; }
    MultisampleState& Multisample() { return m_poState->m_oMultisample; }

    // ---- Commands ----
    // Transform.
    void glMatrixMode(GLenum mode) override;
    // Matrices come as 16 values in column-major order, so the translation sits in elements 12, 13
    // and 14. The Transpose forms further down take the same matrix row by row.
    void glLoadMatrixf(const GLfloat* m) override;
    void glLoadMatrixd(const GLdouble* m) override;
    void glMultMatrixf(const GLfloat* m) override;
    void glMultMatrixd(const GLdouble* m) override;
    void glLoadIdentity() override;
    void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) override;
    void glRotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z) override;
    void glTranslatef(GLfloat x, GLfloat y, GLfloat z) override;
    void glTranslated(GLdouble x, GLdouble y, GLdouble z) override;
    void glScalef(GLfloat x, GLfloat y, GLfloat z) override;
    void glScaled(GLdouble x, GLdouble y, GLdouble z) override;
    // Like the rotate, translate and scale commands, this multiplies the current matrix and does
    // not replace it; callers load the identity first when they want the projection alone. Near
    // and far must both be positive here, while glOrtho accepts negative ones.
    void glFrustum(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) override;
    void glOrtho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) override;
    void glPushMatrix() override;
    void glPopMatrix() override;
    // The equation is taken to eye space with the modelview matrix current at this call, so later
    // matrix changes do not move the plane.
    void glClipPlane(GLenum plane, const GLdouble* equation) override;
    void glLoadTransposeMatrixf(const GLfloat* m) override;
    void glLoadTransposeMatrixd(const GLdouble* m) override;
    void glMultTransposeMatrixf(const GLfloat* m) override;
    void glMultTransposeMatrixd(const GLdouble* m) override;
    // Lighting.
    void glColorMaterial(GLenum face, GLenum mode) override;
    void glLightf(GLenum light, GLenum pname, GLfloat param) override;
    // A GL_POSITION or GL_SPOT_DIRECTION goes through the modelview matrix current at the call.
    // Setting the same values again under another matrix is thus a real change, and comparing the
    // caller's numbers would not reveal it.
    void glLightfv(GLenum light, GLenum pname, const GLfloat* params) override;
    void glLighti(GLenum light, GLenum pname, GLint param) override;
    void glLightiv(GLenum light, GLenum pname, const GLint* params) override;
    void glLightModelf(GLenum pname, GLfloat param) override;
    void glLightModelfv(GLenum pname, const GLfloat* params) override;
    void glLightModeli(GLenum pname, GLint param) override;
    void glLightModeliv(GLenum pname, const GLint* params) override;
    // Legal between glBegin and glEnd, unlike most state commands, so a change can arrive while a
    // primitive is open. SetDirtyModeFlag exists for the software path's side of this.
    void glMaterialf(GLenum face, GLenum pname, GLfloat param) override;
    void glMaterialfv(GLenum face, GLenum pname, const GLfloat* params) override;
    void glMateriali(GLenum face, GLenum pname, GLint param) override;
    void glMaterialiv(GLenum face, GLenum pname, const GLint* params) override;
    void glShadeModel(GLenum mode) override;
    // Rasterization, fog and hints.
    void glCullFace(GLenum mode) override;
    void glFrontFace(GLenum mode) override;
    void glPolygonMode(GLenum face, GLenum mode) override;
    void glPolygonOffset(GLfloat factor, GLfloat units) override;
    void glFogf(GLenum pname, GLfloat param) override;
    void glFogfv(GLenum pname, const GLfloat* params) override;
    void glFogi(GLenum pname, GLint param) override;
    void glFogiv(GLenum pname, const GLint* params) override;
    void glHint(GLenum target, GLenum mode) override;
    void glLineWidth(GLfloat width) override;
    // The factor is clamped to 1 to 256, and the pattern is used from its lowest bit up: 0x00FF
    // with factor 1 draws eight pixels, then skips eight.
    void glLineStipple(GLint factor, GLushort pattern) override;
    void glPointSize(GLfloat size) override;
    // The 32 by 32 mask is read under the current unpack pixel-store settings, so the same pointer
    // can give different patterns after glPixelStorei.
    void glPolygonStipple(const GLubyte* mask) override;
    void glPointParameterf(GLenum pname, GLfloat param) override;
    void glPointParameterfv(GLenum pname, const GLfloat* params) override;
    // Viewport, scissor, depth and list base.
    void glScissor(GLint x, GLint y, GLsizei width, GLsizei height) override;
    // A negative width or height is GL_INVALID_VALUE and must leave the old rectangle in place;
    // zero is legal.
    void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) override;
    // Both values are clamped to 0 to 1. Near may be larger than far, which reverses the depth
    // mapping, so the two must not be sorted.
    void glDepthRange(GLdouble near_val, GLdouble far_val) override;
    void glDepthFunc(GLenum func) override;
    void glDepthMask(GLboolean flag) override;
    void glClearDepth(GLdouble depth) override;
    // Stored here and added to each name by glCallLists: base 100 with names 1 and 2 runs lists
    // 101 and 102. glCallList does not use it.
    void glListBase(GLuint base) override;
    // Textures, as far as the context's state reaches them.
    void glActiveTexture(GLenum texture) override;
    // The first bind of a name fixes its target; a later bind to a different target is
    // GL_INVALID_OPERATION. Name 0 selects the target's default texture and is never created or
    // deleted.
    void glBindTexture(GLenum target, GLuint texture) override;
    void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                      GLenum format, GLenum type, const void* pixels) override;
    // Zeros and unused names in the array are skipped without an error. A texture that is bound
    // falls back to 0 on the current context's units, so a delete can change the state the next
    // draw uses.
    void glDeleteTextures(GLsizei n, const GLuint* textures) override;
    // The copy commands read from the current read buffer, so their source depends on glReadBuffer
    // and on the bound framebuffer object as well as on the arguments.
    void glCopyTexImage1D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width,
                          GLint border) override;
    void glCopyTexImage2D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width,
                          GLsizei height, GLint border) override;
    void glCopyTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLint x, GLint y, GLsizei width) override;
    void glCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width,
                             GLsizei height) override;
    void glCopyTexSubImage3D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLint x, GLint y,
                             GLsizei width, GLsizei height) override;
    void glPrioritizeTextures(GLsizei n, const GLuint* textures, const GLfloat* priorities) override;
    // Unit state: the environment and generation commands act on the unit glActiveTexture
    // selected, whereas glTexParameter changes the texture object bound there and is seen by each
    // unit that has it bound.
    void glTexEnvf(GLenum target, GLenum pname, GLfloat param) override;
    void glTexEnvfv(GLenum target, GLenum pname, const GLfloat* params) override;
    void glTexEnvi(GLenum target, GLenum pname, GLint param) override;
    void glTexEnviv(GLenum target, GLenum pname, const GLint* params) override;
    void glTexGend(GLenum coord, GLenum pname, GLdouble param) override;
    void glTexGendv(GLenum coord, GLenum pname, const GLdouble* params) override;
    void glTexGenf(GLenum coord, GLenum pname, GLfloat param) override;
    void glTexGenfv(GLenum coord, GLenum pname, const GLfloat* params) override;
    void glTexGeni(GLenum coord, GLenum pname, GLint param) override;
    void glTexGeniv(GLenum coord, GLenum pname, const GLint* params) override;
    void glTexImage1D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLint border, GLenum format,
                      GLenum type, const void* pixels) override;
    void glTexImage3D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLsizei depth,
                      GLint border, GLenum format, GLenum type, const void* pixels) override;
    void glTexParameterf(GLenum target, GLenum pname, GLfloat param) override;
    void glTexParameterfv(GLenum target, GLenum pname, const GLfloat* params) override;
    void glTexParameteri(GLenum target, GLenum pname, GLint param) override;
    void glTexParameteriv(GLenum target, GLenum pname, const GLint* params) override;
    // Replaces texels inside an existing level. The region must lie within it, border included,
    // and the size and internal format stay as glTexImage set them.
    void glTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format, GLenum type,
                         const void* pixels) override;
    void glTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,
                         GLenum format, GLenum type, const void* pixels) override;
    void glTexSubImage3D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width,
                         GLsizei height, GLsizei depth, GLenum format, GLenum type, const void* pixels) override;
    // Reserves names only. A name becomes a texture when it is first bound, so glIsTexture returns
    // GL_FALSE for it until then.
    void glGenTextures(GLsizei n, GLuint* textures) override;
    GLboolean glIsTexture(GLuint texture) override;
    // imageSize must equal the size that the format and dimensions imply. For a format of 8-byte
    // blocks covering 4 by 4 texels, a 16 by 16 image has 16 blocks and needs 128 bytes.
    void glCompressedTexImage3D(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height,
                                GLsizei depth, GLint border, GLsizei imageSize, const void* data) override;
    void glCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height,
                                GLint border, GLsizei imageSize, const void* data) override;
    void glCompressedTexImage1D(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLint border,
                                GLsizei imageSize, const void* data) override;
    void glCompressedTexSubImage3D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset,
                                   GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLsizei imageSize,
                                   const void* data) override;
    void glCompressedTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                                   GLsizei height, GLenum format, GLsizei imageSize, const void* data) override;
    void glCompressedTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format,
                                   GLsizei imageSize, const void* data) override;
    // Colour buffers and per-fragment operations.
    void glAlphaFunc(GLenum func, GLfloat ref) override;
    // Sets the RGB and alpha factors together; the Separate form sets them apart. State that keeps
    // four factors has to write all four here.
    void glBlendFunc(GLenum sfactor, GLenum dfactor) override;
    void glBlendFuncSeparate(GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha) override;
    void glBlendColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) override;
    void glBlendEquation(GLenum mode) override;
    void glBlendEquationSeparate(GLenum modeRGB, GLenum modeAlpha) override;
    // With several draw buffers this selects output 0 and sets the others to GL_NONE, so it also
    // undoes an earlier glDrawBuffers.
    void glDrawBuffer(GLenum mode) override;
    void glDrawBuffers(GLsizei n, const GLenum* bufs) override;
    void glReadBuffer(GLenum mode) override;
    void glLogicOp(GLenum opcode) override;
    void glClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) override;
    void glClearIndex(GLfloat c) override;
    void glIndexMask(GLuint mask) override;
    void glColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) override;
    // The value is masked to the stencil bits present: with 8 bits, 0x1FF clears to 0xFF.
    void glClearStencil(GLint s) override;
    void glStencilOp(GLenum fail, GLenum zfail, GLenum zpass) override;
    // The reference is clamped to the stencil range, and the mask is applied to both the reference
    // and the stored value before they are compared. This form sets front and back faces alike;
    // the Separate forms name the face.
    void glStencilFunc(GLenum func, GLint ref, GLuint mask) override;
    void glStencilMask(GLuint mask) override;
    void glStencilOpSeparate(GLenum face, GLenum sfail, GLenum dpfail, GLenum dppass) override;
    void glStencilFuncSeparate(GLenum face, GLenum func, GLint ref, GLuint mask) override;
    void glStencilMaskSeparate(GLenum face, GLuint mask) override;
    void glClearAccum(GLfloat r, GLfloat g, GLfloat b, GLfloat a) override;
    void glSampleCoverage(GLfloat value, GLboolean invert) override;
    // Capabilities and attribute stacks.
    void glEnable(GLenum cap) override;
    void glDisable(GLenum cap) override;
    GLboolean glIsEnabled(GLenum cap) override;
    // A push on a full stack records GL_STACK_OVERFLOW, a pop on an empty one GL_STACK_UNDERFLOW,
    // and neither may change state. Each pop restores just the groups its push saved, so the mask
    // must be kept with the entry.
    void glPushAttrib(GLbitfield mask) override;
    void glPopAttrib() override;
    void glPushClientAttrib(GLbitfield mask) override;
    void glPopClientAttrib() override;
    // Evaluators.
    void glMap1f(GLenum target, GLfloat u1, GLfloat u2, GLint stride, GLint order, const GLfloat* points) override;
    void glMap1d(GLenum target, GLdouble u1, GLdouble u2, GLint stride, GLint order, const GLdouble* points) override;
    void glMap2f(GLenum target, GLfloat u1, GLfloat u2, GLint ustride, GLint uorder, GLfloat v1, GLfloat v2,
                 GLint vstride, GLint vorder, const GLfloat* points) override;
    void glMap2d(GLenum target, GLdouble u1, GLdouble u2, GLint ustride, GLint uorder, GLdouble v1, GLdouble v2,
                 GLint vstride, GLint vorder, const GLdouble* points) override;
    // The grid divides u1 to u2 into un equal steps: un 20 over 0 to 1 puts grid index 5 at 0.25.
    // un must be at least 1.
    void glMapGrid1f(GLint un, GLfloat u1, GLfloat u2) override;
    void glMapGrid1d(GLint un, GLdouble u1, GLdouble u2) override;
    void glMapGrid2f(GLint un, GLfloat u1, GLfloat u2, GLint vn, GLfloat v1, GLfloat v2) override;
    void glMapGrid2d(GLint un, GLdouble u1, GLdouble u2, GLint vn, GLdouble v1, GLdouble v2) override;
    // Pixel store, transfer and maps.
    void glPixelTransferf(GLenum pname, GLfloat param) override;
    void glPixelTransferi(GLenum pname, GLint param) override;
    // For the index-sourced maps mapsize must be a power of two, because lookups mask the index
    // with mapsize - 1.
    void glPixelMapfv(GLenum map, GLsizei mapsize, const GLfloat* values) override;
    void glPixelMapuiv(GLenum map, GLsizei mapsize, const GLuint* values) override;
    void glPixelMapusv(GLenum map, GLsizei mapsize, const GLushort* values) override;
    void glPixelZoom(GLfloat xfactor, GLfloat yfactor) override;
    // Client state: it takes effect at once even while a list is being recorded, and it governs
    // how later calls read or write the caller's image memory.
    void glPixelStorei(GLenum pname, GLint param) override;
    void glPixelStoref(GLenum pname, GLfloat param) override;
    // Render mode, feedback and selection.
    GLint glRenderMode(GLenum mode) override;
    // Has to come before glRenderMode(GL_SELECT), which is GL_INVALID_OPERATION without a buffer.
    // The memory stays the caller's and is written later, so it must outlive the selection pass.
    // The same order holds for glFeedbackBuffer.
    void glSelectBuffer(GLsizei size, GLuint* buffer) override;
    void glInitNames() override;
    // Replaces the top of the name stack, so an empty stack is GL_INVALID_OPERATION; a glPushName
    // has to come first after glInitNames. Outside selection mode the name commands are ignored.
    void glLoadName(GLuint name) override;
    void glPopName() override;
    void glPushName(GLuint name) override;
    void glFeedbackBuffer(GLsizei size, GLenum type, GLfloat* buffer) override;
    void glPassThrough(GLfloat token) override;
    // State queries.
    void glGetBooleanv(GLenum pname, GLboolean* params) override;
    void glGetDoublev(GLenum pname, GLdouble* params) override;
    void glGetIntegerv(GLenum pname, GLint* params) override;
    void glGetFloatv(GLenum pname, GLfloat* params) override;
    void glGetTexEnvfv(GLenum target, GLenum pname, GLfloat* params) override;
    void glGetTexEnviv(GLenum target, GLenum pname, GLint* params) override;
    void glGetTexGendv(GLenum coord, GLenum pname, GLdouble* params) override;
    void glGetTexGenfv(GLenum coord, GLenum pname, GLfloat* params) override;
    void glGetTexGeniv(GLenum coord, GLenum pname, GLint* params) override;
    void glGetTexParameterfv(GLenum target, GLenum pname, GLfloat* params) override;
    void glGetTexParameteriv(GLenum target, GLenum pname, GLint* params) override;
    void glGetTexLevelParameterfv(GLenum target, GLint level, GLenum pname, GLfloat* params) override;
    void glGetTexLevelParameteriv(GLenum target, GLint level, GLenum pname, GLint* params) override;
    // Writes to the caller's memory under the pack pixel-store settings, so row length and
    // alignment decide how many bytes are touched.
    void glGetTexImage(GLenum target, GLint level, GLenum format, GLenum type, void* pixels) override;
    void glGetCompressedTexImage(GLenum target, GLint lod, void* img) override;
    void glGetMapfv(GLenum target, GLenum query, GLfloat* v) override;
    void glGetMapdv(GLenum target, GLenum query, GLdouble* v) override;
    void glGetMapiv(GLenum target, GLenum query, GLint* v) override;
    void glGetClipPlane(GLenum plane, GLdouble* equation) override;
    void glGetLightfv(GLenum light, GLenum pname, GLfloat* params) override;
    void glGetLightiv(GLenum light, GLenum pname, GLint* params) override;
    void glGetMaterialfv(GLenum face, GLenum pname, GLfloat* params) override;
    void glGetMaterialiv(GLenum face, GLenum pname, GLint* params) override;
    void glGetPixelMapfv(GLenum map, GLfloat* values) override;
    void glGetPixelMapuiv(GLenum map, GLuint* values) override;
    void glGetPixelMapusv(GLenum map, GLushort* values) override;
    void glGetPolygonStipple(GLubyte* mask) override;
    void glGetVertexAttribdv(GLuint index, GLenum pname, GLdouble* params) override;
    void glGetVertexAttribfv(GLuint index, GLenum pname, GLfloat* params) override;
    void glGetVertexAttribiv(GLuint index, GLenum pname, GLint* params) override;
    // Raster and window positions: handed to the attribute sink.
#define R7V_DECLARE_SCALAR(Name, Op, N, T, Params, Args) void Name Params override;
// Both macros use just the name and what the parameter list needs; Op, N and Args go unused. The
// lists in RasterPosForms.h thus stay the one place where a form is added or dropped, and a
// definition expanded from the same lists matches these declarations.
#define R7V_DECLARE_VECTOR(Name, Op, N, T) void Name(const T* v) override;
    R7V_RASTER_POS_SCALAR_FORMS(R7V_DECLARE_SCALAR)
    R7V_RASTER_POS_VECTOR_FORMS(R7V_DECLARE_VECTOR)
#undef R7V_DECLARE_SCALAR
#undef R7V_DECLARE_VECTOR
    // Clear and the pixel rectangles.
    void glClear(GLbitfield mask) override;
    // The raster position moves by xmove and ymove even for a 0 by 0 bitmap, which programs use
    // just to move it. An early return on an empty size must still do the move.
    void glBitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,
                  const GLubyte* bitmap) override;
    void glCopyPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum type) override;
    void glDrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels) override;
    // The two as a display list replays them, with the cache record the list
    // keeps for the image (null: none).
    void ReplayBitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,
                      const GLubyte* bitmap, GLSurfaceRef* poCachedSurface);
    void ReplayDrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels,
                          PixelListCache* poListCache);
    // Client arrays and buffer objects.
    void glClientActiveTexture(GLenum texture) override;
    void glEnableClientState(GLenum cap) override;
    void glDisableClientState(GLenum cap) override;
    // With a buffer bound to GL_ARRAY_BUFFER the pointer arguments are byte offsets into it. That
    // binding is taken at this call, so a later glBindBuffer does not redirect an array already
    // set. Stride 0 means tightly packed: three floats give 12 bytes.
    void glColorPointer(GLint size, GLenum type, GLsizei stride, const void* ptr) override;
    void glEdgeFlagPointer(GLsizei stride, const void* ptr) override;
    void glIndexPointer(GLenum type, GLsizei stride, const void* ptr) override;
    void glNormalPointer(GLenum type, GLsizei stride, const void* ptr) override;
    void glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const void* ptr) override;
    void glVertexPointer(GLint size, GLenum type, GLsizei stride, const void* ptr) override;
    // While the lock holds, the caller promises not to change elements first to first + count - 1,
    // which is what lets transformed vertices be reused between draws.
    void glLockArraysEXT(GLint first, GLsizei count) override;
    void glUnlockArraysEXT() override;
    void glGetPointerv(GLenum pname, void** params) override;
    void glInterleavedArrays(GLenum format, GLsizei stride, const void* pointer) override;
    GLuint glNewObjectBufferATI(GLsizei size, const void* pointer, GLenum usage) override;
    void glDeleteObjectBufferATI(GLuint buffer) override;
    GLboolean glIsObjectBufferATI(GLuint buffer) override;
    void glUpdateObjectBufferATI(GLuint buffer, GLuint offset, GLsizei size, const void* pointer,
                                 GLenum preserve) override;
    void glArrayObjectATI(GLenum array, GLint size, GLenum type, GLsizei stride, GLuint buffer, GLuint offset) override;
    void glGetObjectBufferfvATI(GLuint buffer, GLenum pname, GLfloat* params) override;
    void glGetObjectBufferivATI(GLuint buffer, GLenum pname, GLint* params) override;
    void glGetArrayObjectfvATI(GLenum array, GLenum pname, GLfloat* params) override;
    void glGetArrayObjectivATI(GLenum array, GLenum pname, GLint* params) override;
    void glGenBuffers(GLsizei n, GLuint* buffers) override;
    void glBindBuffer(GLenum target, GLuint buffer) override;
    void glDeleteBuffers(GLsizei n, const GLuint* buffers) override;
    GLboolean glIsBuffer(GLuint buffer) override;
    // Gives the buffer a new store and drops the old contents. Null data is legal and leaves the
    // contents undefined; glBufferSubData, by contrast, must stay inside the existing store.
    void glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) override;
    void glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) override;
    void* glMapBuffer(GLenum target, GLenum access) override;
    // GL_FALSE means the contents were lost while mapped and have to be written again; it is a
    // result, not a GL error.
    GLboolean glUnmapBuffer(GLenum target) override;
    void glGetBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, void* data) override;
    void glGetBufferParameteriv(GLenum target, GLenum pname, GLint* params) override;
    void glGetBufferPointerv(GLenum target, GLenum pname, void** params) override;
    void glElementPointerATI(GLenum type, const void* pointer) override;
    void glSecondaryColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) override;
    void glFogCoordPointer(GLenum type, GLsizei stride, const void* pointer) override;
    void glGetVertexAttribPointerv(GLuint index, GLenum pname, void** pointer) override;
    void glEnableVertexAttribArray(GLuint index) override;
    void glDisableVertexAttribArray(GLuint index) override;
    // With normalized set, integers map to the unit range, so an unsigned byte 255 arrives as 1.0;
    // without it the same byte arrives as 255.0.
    void glVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                               const void* pointer) override;
    // Programs.
    GLhandleARB glGetHandleARB(GLenum pname) override;
    // Program 0 returns to the fixed-function pipeline, or to assembly programs that are enabled.
    void glUseProgram(GLuint program) override;
    void glBindProgramARB(GLenum target, GLuint program) override;
    void glBindFragShaderQEL(GLuint id) override;
    void glEndFragShaderQEL() override;
    void glFragProcAlphaOp3QEL(GLuint op0, GLuint op1, GLuint op2, GLuint op3, GLuint op4) override;
    void glFragProcOpParamQEL(GLuint op, GLuint pname, GLuint value) override;
    void glFragProcRGBAOp3QEL(GLuint op0, GLuint op1, GLuint op2, GLuint op3, GLuint op4) override;
    GLuint glGenFragProcInvariantbvQEL(GLuint range) override;
    GLuint glGenFragProcInvariantdvQEL(GLuint range) override;
    GLuint glGenFragProcInvariantfvQEL(GLuint range) override;
    GLuint glGenFragProcInvariantivQEL(GLuint range) override;
    GLuint glGenFragProcInvariantsvQEL(GLuint range) override;
    void glTexAddressHintsQEL(GLuint unit, GLuint hints) override;
    void glTexAddressOp4QEL(GLuint op0, GLuint op1, GLuint op2, GLuint op3, GLuint op4) override;
    void glTexAddressParamuiQEL(GLuint unit, GLenum pname, GLuint param) override;
    void glTexAddressParamfvQEL(GLuint unit, GLenum pname, const GLfloat* params) override;
    void glDeleteProgramsARB(GLsizei n, const GLuint* programs) override;
    // The assembly-program commands, carried out by the context's ArbProgramState.
    void glProgramStringARB(GLenum target, GLenum format, GLsizei len, const void* string) override;
    void glGenProgramsARB(GLsizei n, GLuint* programs) override;
    // Environment parameters are shared by all programs of a target. The local ones below belong
    // to the program bound at the call, so binding another program changes which values apply.
    void glProgramEnvParameter4dARB(GLenum target, GLuint index, GLdouble x, GLdouble y, GLdouble z,
                                    GLdouble w) override;
    void glProgramEnvParameter4dvARB(GLenum target, GLuint index, const GLdouble* params) override;
    void glProgramEnvParameter4fARB(GLenum target, GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w) override;
    void glProgramEnvParameter4fvARB(GLenum target, GLuint index, const GLfloat* params) override;
    void glProgramLocalParameter4dARB(GLenum target, GLuint index, GLdouble x, GLdouble y, GLdouble z,
                                      GLdouble w) override;
    void glProgramLocalParameter4dvARB(GLenum target, GLuint index, const GLdouble* params) override;
    void glProgramLocalParameter4fARB(GLenum target, GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w) override;
    void glProgramLocalParameter4fvARB(GLenum target, GLuint index, const GLfloat* params) override;
    void glGetProgramEnvParameterdvARB(GLenum target, GLuint index, GLdouble* params) override;
    void glGetProgramEnvParameterfvARB(GLenum target, GLuint index, GLfloat* params) override;
    void glGetProgramLocalParameterdvARB(GLenum target, GLuint index, GLdouble* params) override;
    void glGetProgramLocalParameterfvARB(GLenum target, GLuint index, GLfloat* params) override;
    void glGetProgramivARB(GLenum target, GLenum pname, GLint* params) override;
    // Writes GL_PROGRAM_LENGTH_ARB bytes with no terminating zero; the caller sizes the buffer
    // from glGetProgramivARB.
    void glGetProgramStringARB(GLenum target, GLenum pname, void* string) override;
    void glGetObjectParameterfvARB(GLhandleARB obj, GLenum pname, GLfloat* params) override;
    void glGetObjectParameterivARB(GLhandleARB obj, GLenum pname, GLint* params) override;
    GLboolean glIsProgram(GLuint program) override;
    GLboolean glIsShader(GLuint shader) override;
    GLboolean glIsProgramARB(GLuint program) override;
    // The vendor fragment-shader commands taken outside a recording.
    GLuint glGenFragShadersQEL(GLuint range) override;
    void glDeleteFragShadersQEL(GLuint id, GLuint range) override;
    void glBeginFragShaderQEL() override;
    GLboolean glIsFragShaderQEL(GLuint id) override;
    void glGetFragProcInvariantbvQEL(GLuint id, GLboolean* value) override;
    void glGetFragProcInvariantsvQEL(GLuint id, GLshort* value) override;
    void glGetFragProcInvariantivQEL(GLuint id, GLint* value) override;
    void glGetFragProcInvariantfvQEL(GLuint id, GLfloat* value) override;
    void glGetFragProcInvariantdvQEL(GLuint id, GLdouble* value) override;
    void glSetFragProcInvariantbvQEL(GLuint id, const GLboolean* value) override;
    void glSetFragProcInvariantsvQEL(GLuint id, const GLshort* value) override;
    void glSetFragProcInvariantivQEL(GLuint id, const GLint* value) override;
    void glSetFragProcInvariantfvQEL(GLuint id, const GLfloat* value) override;
    void glSetFragProcInvariantdvQEL(GLuint id, const GLdouble* value) override;
    void glGetTexAddressParamfvQEL(GLuint unit, GLenum pname, GLfloat* params) override;
    void glGetTexAddressParamuivQEL(GLuint unit, GLenum pname, GLuint* params) override;
// Slot and the trailing arguments are dropped here, as a declaration needs only result, name and
// parameters. A forward added to R7V_GL_PROGRAM_FORWARDS is declared by this expansion and still
// needs its definition.
#define R7V_PROGRAM_FORWARD_DECLARE(Slot, Name, Result, Params, ...) Result Name Params override;
    R7V_GL_PROGRAM_FORWARDS(R7V_PROGRAM_FORWARD_DECLARE)
#undef R7V_PROGRAM_FORWARD_DECLARE
    // Display lists and buffer regions.
    void glNewList(GLuint list, GLenum mode) override;
    void glEndList() override;
    void glCallList(GLuint list) override;
    void glCallLists(GLsizei n, GLenum type, const void* lists) override;
    // The names are consecutive: range 3 with result 10 gives 10, 11 and 12. A result of 0 means
    // that no such run was free or that range was 0.
    GLuint glGenLists(GLsizei range) override;
    GLboolean glIsList(GLuint list) override;
    // Names in the range without a list are skipped without an error.
    void glDeleteLists(GLuint list, GLsizei range) override;
    GLuint glNewBufferRegion(GLenum type) override;
    // region is the handle glNewBufferRegion returned, although its type here is GLenum.
    void glDeleteBufferRegion(GLenum region) override;
    void glReadBufferRegion(GLenum region, GLint x, GLint y, GLsizei width, GLsizei height) override;
    void glDrawBufferRegion(GLenum region, GLint x, GLint y, GLsizei width, GLsizei height, GLint xDest,
                            GLint yDest) override;
    GLuint glBufferRegionEnabled() override;
    // Errors and queries.
    GLenum glGetError() override;
    void glGenQueries(GLsizei n, GLuint* ids) override;
    void glDeleteQueries(GLsizei n, const GLuint* ids) override;
    GLboolean glIsQuery(GLuint id) override;
    void glBeginQuery(GLenum target, GLuint id) override;
    // Makes the result pending, not ready: GL_QUERY_RESULT_AVAILABLE can be asked without waiting,
    // while GL_QUERY_RESULT waits for it.
    void glEndQuery(GLenum target) override;
    void glGetQueryiv(GLenum target, GLenum pname, GLint* params) override;
    void glGetQueryObjectiv(GLuint id, GLenum pname, GLint* params) override;
    // Framebuffer objects.
    GLboolean glIsRenderbufferEXT(GLuint renderbuffer) override;
    void glBindRenderbufferEXT(GLenum target, GLuint renderbuffer) override;
    void glDeleteRenderbuffersEXT(GLsizei n, const GLuint* renderbuffers) override;
    void glGenRenderbuffersEXT(GLsizei n, GLuint* renderbuffers) override;
    void glRenderbufferStorageEXT(GLenum target, GLenum internalformat, GLsizei width, GLsizei height) override;
    void glGetRenderbufferParameterivEXT(GLenum target, GLenum pname, GLint* params) override;
    GLboolean glIsFramebufferEXT(GLuint framebuffer) override;
    // Binding 0 returns to the window's drawable, and GetDrawableWidth and GetDrawableHeight
    // follow the binding, so sizes kept from before a bind may no longer hold.
    void glBindFramebufferEXT(GLenum target, GLuint framebuffer) override;
    void glDeleteFramebuffersEXT(GLsizei n, const GLuint* framebuffers) override;
    void glGenFramebuffersEXT(GLsizei n, GLuint* framebuffers) override;
    // Incompleteness is the return value, not a GL error; the error appears when a command then
    // tries to read or draw.
    GLenum glCheckFramebufferStatusEXT(GLenum target) override;
    void glFramebufferTexture1DEXT(GLenum target, GLenum attachment, GLenum textarget, GLuint texture,
                                   GLint level) override;
    void glFramebufferTexture2DEXT(GLenum target, GLenum attachment, GLenum textarget, GLuint texture,
                                   GLint level) override;
    // zoffset picks one slice of the 3D texture as the attachment, where the 1D and 2D forms name
    // a whole level.
    void glFramebufferTexture3DEXT(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level,
                                   GLint zoffset) override;
    void glFramebufferRenderbufferEXT(GLenum target, GLenum attachment, GLenum renderbuffertarget,
                                      GLuint renderbuffer) override;
    void glGetFramebufferAttachmentParameterivEXT(GLenum target, GLenum attachment, GLenum pname,
                                                  GLint* params) override;
    void glGenerateMipmapEXT(GLenum target) override;

    // ---- Fields ----
    MUINT8 m_ucJournalValid = 1;
    // Its address goes to the GLState at construction. As a member it outlives the destructor
    // body, in which that state is deleted.
    GLErrorRecord m_oErrorRecord;
    // Starts with all bits set, so the first validation treats the whole hardware state as never
    // emitted.
    MUINT32 m_uiDirtyA = ~0u;
    MUINT32 m_uiDirtyB = ~0u;
    MUINT32 m_auiCounters[static_cast<MUINT32>(ChangeCounter::Count)] = {};
    // Borrowed, like the four pointers below: the destructor frees none of them. It has no default
    // value because the constructor sets it.
    GLAttribSink* m_poAttribSink;
    GlDeviceAggregate* m_poDevice = nullptr;
    // GLState keeps the address of this pointer, so the object must stay where it was constructed.
    // Null until AttachContext, which is why the methods that use it test it first.
    GLCurrentRecord* m_poCurrentRecord = nullptr;
    GLDisplayListCompiler* m_poListCompiler = nullptr;
    GLContext* m_poContext = nullptr;
    // The number of entries in m_aiJournal that are not -1; 0 in a valid journal means each noted
    // capability is back at its old value.
    MUINT32 m_uiJournalCount = 0;
    MINT32 m_aiJournal[kCapabilityJournalEntries];
    // Meaningful only while the entry of the same index is not -1, and compared only for indices
    // from 82 up. Units are stored as a byte, so they have to stay below 256.
    MUINT8 m_aucJournalUnit[kCapabilityJournalEntries] = {};
    GLState* m_poState = nullptr;
    BufferRegionList* m_poBufferRegions = nullptr;
    // Decides whether the destructor deletes the list; true at first, because the constructor
    // makes one.
    bool m_bOwnsBufferRegions = true;
    // Owned and released through g_poAllocator, so whatever replaces it has to come from the same
    // allocator, with m_uiScratchCapacity kept in step.
    void* m_pvScratch = nullptr;
    MUINT32 m_uiScratchCapacity = 0;
    MUINT32 m_uiEnableDepth = 0;
    EnableRecord* m_poEnableRecords = nullptr;
    // -1 until SetDrawableSize is called; GetDrawableWidth returns it unchanged when no
    // framebuffer object is bound.
    MINT32 m_iDrawableWidth = -1;
    MINT32 m_iDrawableHeight = -1;
    GLfloat m_fScaleX = 1.0f;
    GLfloat m_fScaleY = 1.0f;
    // The last value given to SetDirtyModeFlag, which returns early on a repeat and marks lighting
    // only when the value changes.
    MUINT8 m_ucMaterialPending = 0;
    MUINT8 m_ucSinkActive = 1;
    MUINT8 m_ucSinkIdleHandled = 0;
    // Starts at 1, GL's initial edge flag, under which each polygon edge is a boundary edge.
    MUINT8 m_ucEdgeFlag = 1;
    // Latched by the first edge flag of 0, so programs that never use edge flags do not pay for a
    // new path choice, and later zeros only update m_ucEdgeFlag.
    MUINT8 m_ucEdgeFlagUsed = 0;

private:
    // glEnable and glDisable share everything but the new value.
    void SwitchCapability(GLenum eCap, MUINT8 ucValue);
    // glGetQueryObjectiv's wait for GL_QUERY_RESULT.
    bool WaitForQueryResult(GLuint uiId);
};
