// Framebuffer and renderbuffer objects: names, storage, attachments and
// completeness; draw and read buffers of the window and of objects.
#include "ContextTestSupport.h"

namespace ctxtest {
namespace {

constexpr GLenum kFb = glenum::FRAMEBUFFER_EXT;
constexpr GLenum kRb = glenum::RENDERBUFFER_EXT;
// Colour attachment enumerants are consecutive, so the tests write kColor0 + n for attachment n.
constexpr GLenum kColor0 = glenum::COLOR_ATTACHMENT0_EXT;
constexpr GLenum kDepth = glenum::DEPTH_ATTACHMENT_EXT;
constexpr GLenum kStencil = glenum::STENCIL_ATTACHMENT_EXT;

class FramebufferTest : public ContextTest {
public:
    // Leaves the renderbuffer bound, so a later storage call without a bind acts on it. It is
    // public because the builders of StatusCase hold a plain FramebufferTest reference and could
    // not reach a protected member through it.
    void Renderbuffer(GLuint uiName, GLenum eFormat, GLsizei w, GLsizei h) {
        Exec().glBindRenderbufferEXT(kRb, uiName);
        Exec().glRenderbufferStorageEXT(kRb, eFormat, w, h);
    }
    // The null pointer allocates level 0 without filling it, which is enough for an attachment.
    // The texture stays bound to GL_TEXTURE_2D afterwards.
    void Texture2D(GLuint uiName, GLenum eFormat, GLsizei w, GLsizei h) {
        Exec().glBindTexture(glenum::TEXTURE_2D, uiName);
        Exec().glTexImage2D(glenum::TEXTURE_2D, 0, static_cast<GLint>(eFormat), w, h, 0, glenum::RGBA,
                            glenum::UNSIGNED_BYTE, nullptr);
    }

protected:
    GLenum Status() { return Exec().glCheckFramebufferStatusEXT(kFb); }
};

TEST_F(FramebufferTest, TheWindowFramebufferIsComplete) {
    EXPECT_EQ(Status(), glenum::FRAMEBUFFER_COMPLETE_EXT);
    // A wrong target gives 0, which is no status at all, and the reason goes to the error record.
    EXPECT_EQ(Exec().glCheckFramebufferStatusEXT(kRb), 0u);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
}

// Attachment sets and their statuses.
struct StatusCase {
    const char* text;
    // Sets up the attachments while framebuffer 9 is bound. It is a plain function pointer, so the
    // lambdas cannot capture and get the fixture and the command interface as arguments.
    void (*build)(FramebufferTest&, GLApiExec&);
    GLenum status;
};

TEST_F(FramebufferTest, StatusesOfAttachmentSets) {
    const StatusCase kCases[] = {
        {"nothing attached", [](FramebufferTest&, GLApiExec&) {}, 0x8CD7},
        {"only depth, draw buffer colour 0",
         [](FramebufferTest& t, GLApiExec& e) {
             // A new object draws to colour 0, which is empty here; that, and not the depth
             // attachment, makes it incomplete. The next case takes the draw and read buffers
             // away, and the same attachment is complete.
             t.Renderbuffer(1, 0x81A6, 16, 16);
             e.glFramebufferRenderbufferEXT(kFb, kDepth, kRb, 1);
         },
         0x8CDB},
        {"only depth, no draw or read buffer",
         [](FramebufferTest& t, GLApiExec& e) {
             t.Renderbuffer(1, 0x81A6, 16, 16);
             e.glFramebufferRenderbufferEXT(kFb, kDepth, kRb, 1);
             e.glDrawBuffer(glenum::NONE);
             e.glReadBuffer(glenum::NONE);
         },
         0x8CD5},
        {"colour 64x64 texture and 64x32 renderbuffer",
         [](FramebufferTest& t, GLApiExec& e) {
             t.Texture2D(5, glenum::RGBA, 64, 64);
             e.glFramebufferTexture2DEXT(kFb, kColor0, glenum::TEXTURE_2D, 5, 0);
             // The widths agree at 64, so the heights, 64 against 32, are what the size check has
             // to catch.
             t.Renderbuffer(1, 0x8058, 64, 32);
             e.glFramebufferRenderbufferEXT(kFb, kColor0 + 1, kRb, 1);
         },
         0x8CD9},
        {"two colour formats",
         [](FramebufferTest& t, GLApiExec& e) {
             t.Renderbuffer(1, 0x8058, 8, 8);
             // Both renderbuffers are 8 x 8, so the size check passes and only the formats can
             // decide the status.
             t.Renderbuffer(2, 0x8051, 8, 8);
             e.glFramebufferRenderbufferEXT(kFb, kColor0, kRb, 1);
             e.glFramebufferRenderbufferEXT(kFb, kColor0 + 1, kRb, 2);
         },
         0x8CDA},
        {"depth and stencil on two renderbuffers",
         [](FramebufferTest& t, GLApiExec& e) {
             t.Renderbuffer(1, 0x8058, 8, 8);
             t.Renderbuffer(2, 0x81A6, 8, 8);
             // Colour is present and all sizes match; what is refused is depth and stencil living
             // in separate storage. The next case differs in attaching renderbuffer 2 to both
             // points, and is complete.
             t.Renderbuffer(3, 0x8D48, 8, 8);
             e.glFramebufferRenderbufferEXT(kFb, kColor0, kRb, 1);
             e.glFramebufferRenderbufferEXT(kFb, kDepth, kRb, 2);
             e.glFramebufferRenderbufferEXT(kFb, kStencil, kRb, 3);
         },
         0x8CD6},
        {"one depth-stencil renderbuffer on both",
         [](FramebufferTest& t, GLApiExec& e) {
             t.Renderbuffer(1, 0x8058, 8, 8);
             t.Renderbuffer(2, 0x88F0, 8, 8);
             e.glFramebufferRenderbufferEXT(kFb, kColor0, kRb, 1);
             e.glFramebufferRenderbufferEXT(kFb, kDepth, kRb, 2);
             e.glFramebufferRenderbufferEXT(kFb, kStencil, kRb, 2);
         },
         0x8CD5},
        {"read buffer names an empty attachment",
         [](FramebufferTest& t, GLApiExec& e) {
             t.Renderbuffer(1, 0x8058, 8, 8);
             e.glFramebufferRenderbufferEXT(kFb, kColor0, kRb, 1);
             // Colour 0 is attached and is still the draw buffer, so the read buffer alone points
             // at nothing.
             e.glReadBuffer(kColor0 + 2);
         },
         0x8CDC},
        {"a renderbuffer without storage",
         [](FramebufferTest&, GLApiExec& e) {
             // Binding creates the renderbuffer without storage. Attaching it is accepted, and the
             // lack shows only in the status.
             e.glBindRenderbufferEXT(kRb, 1);
             e.glFramebufferRenderbufferEXT(kFb, kColor0, kRb, 1);
         },
         0x8CD6},
        {"a depth renderbuffer as colour",
         [](FramebufferTest& t, GLApiExec& e) {
             // The format that serves as depth in the cases above. The mismatch is reported by the
             // status, not by an error when it is attached.
             t.Renderbuffer(1, 0x81A6, 8, 8);
             e.glFramebufferRenderbufferEXT(kFb, kColor0, kRb, 1);
         },
         0x8CD6},
        {"a texture without an image",
         [](FramebufferTest&, GLApiExec& e) {
             e.glBindTexture(glenum::TEXTURE_2D, 5);
             e.glFramebufferTexture2DEXT(kFb, kColor0, glenum::TEXTURE_2D, 5, 0);
         },
         0x8CD6},
    };
    for (const StatusCase& c : kCases) {
        // Object 9 is deleted at the end of each turn, so this bind makes a new one. Otherwise the
        // attachments and the GL_NONE draw buffer of one case would carry over to the next.
        Exec().glBindFramebufferEXT(kFb, 9);
        c.build(*this, Exec());
        EXPECT_EQ(Status(), c.status) << c.text;
        // The flag kept in the state must agree with the status just computed; 0x8CD5 is the
        // complete one, so the query has to come first.
        EXPECT_EQ(Exec().Framebuffer().m_ucComplete, c.status == 0x8CD5) << c.text;
        EXPECT_EQ(Error(), glenum::NO_ERROR) << c.text;
        // A case uses only some of these names. Deleting the others must raise no error, or the
        // error check of the next turn would report it.
        const GLuint auiFb[1] = {9}, auiRb[3] = {1, 2, 3}, auiTex[1] = {5};
        Exec().glDeleteFramebuffersEXT(1, auiFb);
        Exec().glDeleteRenderbuffersEXT(3, auiRb);
        Exec().glDeleteTextures(1, auiTex);
    }
    EXPECT_EQ(Exec().Framebuffer().Renderbuffers()->Count(), 0u);
}

TEST_F(FramebufferTest, AColourlessObjectDrawsToTheScratchSurface) {
    Exec().glBindFramebufferEXT(kFb, 1);
    Renderbuffer(1, 0x81A6, 24, 12);
    Exec().glFramebufferRenderbufferEXT(kFb, kDepth, kRb, 1);
    Exec().glDrawBuffer(glenum::NONE);
    Exec().glReadBuffer(glenum::NONE);
    ASSERT_EQ(Status(), glenum::FRAMEBUFFER_COMPLETE_EXT);
    // With no colour attachment the object gets a scratch surface that takes its size from the
    // depth renderbuffer, hence the width of 24.
    GLSurface* poScratch = Exec().Framebuffer().ScratchSurface();
    ASSERT_NE(poScratch, nullptr);
    EXPECT_EQ(poScratch->Format(), 28u);
    EXPECT_EQ(poScratch->Width(), 24u);
    EXPECT_TRUE(Exec().m_uiDirtyA & kDirtyDepth) << "depth became present";
    // The armed failure hits one creation only. Here the renderbuffer's own surface uses it up, so
    // the storage is asked for a second time and succeeds. Arming it again lets the status check
    // run into it when it needs a scratch surface 48 wide instead of 24.
    Link().FailSurfaceCreationAt(1);
    Renderbuffer(1, 0x81A6, 48, 12);
    Exec().glRenderbufferStorageEXT(kRb, 0x81A6, 48, 12);  // the first try failed
    Link().FailSurfaceCreationAt(1);
    EXPECT_EQ(Status(), 0x8CDDu) << "no larger scratch surface";
}

TEST_F(FramebufferTest, RenderbufferStorageRows) {
    Exec().glRenderbufferStorageEXT(kRb, 0x8058, 4, 4);
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION) << "none bound";
    Exec().glBindRenderbufferEXT(kRb, 1);
    Exec().glRenderbufferStorageEXT(kRb, 0x8058, 16320, 16320);
    EXPECT_EQ(Error(), glenum::NO_ERROR);
    // 16320 is the largest side accepted. With a height of 1 the area is tiny, so the refusal
    // shows that the sides are checked by themselves.
    Exec().glRenderbufferStorageEXT(kRb, 0x8058, 16321, 1);
    EXPECT_EQ(Error(), glenum::INVALID_VALUE);
    // A width of 0 is valid, unlike one above the limit.
    Exec().glRenderbufferStorageEXT(kRb, 0x8058, 0, 4);
    EXPECT_EQ(Error(), glenum::NO_ERROR);
    Exec().glRenderbufferStorageEXT(kRb, 0x1234, 4, 4);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
    Exec().glRenderbufferStorageEXT(kRb, 0x8058, 4, 4);
    GLSurface* poFirst = Exec().Framebuffer().BoundRenderbuffer()->GetSurface(false);
    // The unsized GL_RGBA resolves to the same storage as 0x8058, so the surface is kept; the 4 x
    // 8 request after it needs a new one.
    Exec().glRenderbufferStorageEXT(kRb, glenum::RGBA, 4, 4);
    EXPECT_EQ(Exec().Framebuffer().BoundRenderbuffer()->GetSurface(false), poFirst) << "same size and format";
    Exec().glRenderbufferStorageEXT(kRb, 0x8058, 4, 8);
    EXPECT_NE(Exec().Framebuffer().BoundRenderbuffer()->GetSurface(false), poFirst);
    GLint iValue = 0;
    Exec().glGetRenderbufferParameterivEXT(kRb, 0x8D43, &iValue);
    EXPECT_EQ(iValue, 8);
    Exec().glGetRenderbufferParameterivEXT(kRb, 0x8D53, &iValue);
    EXPECT_EQ(iValue, 8) << "alpha bits of RGBA8";
    Exec().glGetRenderbufferParameterivEXT(kRb, 0x8D44, &iValue);
    EXPECT_EQ(iValue, 0x8058);
    // A failed re-creation keeps the storage there was.
    Link().FailSurfaceCreationAt(1);
    Exec().glRenderbufferStorageEXT(kRb, 0x8058, 32, 32);
    EXPECT_EQ(Error(), glenum::OUT_OF_MEMORY);
    Exec().glGetRenderbufferParameterivEXT(kRb, 0x8D42, &iValue);
    // The width is still that of the 4 x 8 storage, not the 32 that failed.
    EXPECT_EQ(iValue, 4);
}

TEST_F(FramebufferTest, FloatFormatsNeedFloatColourBuffers) {
    Exec().glBindRenderbufferEXT(kRb, 1);
    Exec().glRenderbufferStorageEXT(kRb, 0x881A, 4, 4);
    EXPECT_EQ(Error(), glenum::NO_ERROR);
    // The format and size are unchanged between the two calls; only this capability decides
    // whether the format is known.
    WGLICDLink::Instance().m_oPrimaryCaps.floatTextures = 0;
    Exec().glRenderbufferStorageEXT(kRb, 0x881A, 4, 4);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
}

TEST_F(FramebufferTest, AttachmentRows) {
    Exec().glFramebufferRenderbufferEXT(kFb, kColor0, kRb, 1);
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION) << "no framebuffer object bound";
    Exec().glBindFramebufferEXT(kFb, 1);
    EXPECT_TRUE(Exec().glIsFramebufferEXT(1)) << "binding an unused name made it";
    Exec().glFramebufferRenderbufferEXT(kFb, kColor0, kRb, 99);
    EXPECT_EQ(Error(), glenum::INVALID_VALUE) << "an unknown renderbuffer";
    // The first bind fixes texture 4 as a cube map, even without an image. It can then be attached
    // by one of its faces but not as a 2D texture.
    Exec().glBindTexture(glenum::TEXTURE_CUBE_MAP, 4);
    Exec().glFramebufferTexture2DEXT(kFb, kColor0, glenum::TEXTURE_2D, 4, 0);
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION) << "a cube map with GL_TEXTURE_2D";
    Exec().glFramebufferTexture2DEXT(kFb, kColor0, 0x8517, 4, 0);
    EXPECT_EQ(Error(), glenum::NO_ERROR);
    GLint iValue = 0;
    Exec().glGetFramebufferAttachmentParameterivEXT(kFb, kColor0, 0x8CD3, &iValue);
    EXPECT_EQ(iValue, 0x8517);
    Texture2D(5, glenum::RGBA, 4, 4);
    Exec().glFramebufferTexture2DEXT(kFb, kColor0 + 1, glenum::TEXTURE_2D, 5, 0);
    Exec().glGetFramebufferAttachmentParameterivEXT(kFb, kColor0 + 1, 0x8CD3, &iValue);
    // The face query answers 0 for a 2D texture, although the attachment point is in use, as the
    // name query that follows shows.
    EXPECT_EQ(iValue, 0);
    Exec().glGetFramebufferAttachmentParameterivEXT(kFb, kColor0 + 1, 0x8CD1, &iValue);
    EXPECT_EQ(iValue, 5);
    Exec().glFramebufferTexture2DEXT(kFb, kColor0 + 1, glenum::TEXTURE_2D, 5, 1001);
    EXPECT_EQ(Error(), glenum::INVALID_VALUE);
    Exec().glFramebufferTexture2DEXT(kFb, kColor0 + 1, glenum::TEXTURE_RECTANGLE_ARB, 5, 0);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
    Exec().glGetFramebufferAttachmentParameterivEXT(kFb, kColor0 + 2, 0x8CD2, &iValue);
    EXPECT_EQ(iValue, 0) << "nothing attached";
    // Colour 2 is a valid point that happens to be empty, while colour 5 is beyond the points
    // there are. As the first error is kept, the check below also shows that the queries before it
    // raised none.
    Exec().glGetFramebufferAttachmentParameterivEXT(kFb, kColor0 + 5, 0x8CD0, &iValue);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
}

TEST_F(FramebufferTest, GeneratedNamesAreTheSmallestFree) {
    Exec().glBindFramebufferEXT(kFb, 1);
    Exec().glBindFramebufferEXT(kFb, 3);
    GLuint auiNames[3];
    Exec().glGenFramebuffersEXT(3, auiNames);
    // Binding took 1 and 3, so the search fills the gap at 2 and goes on with 4 and 5.
    EXPECT_EQ(Values(auiNames, 3), (std::vector<GLuint>{2, 4, 5}));
    // Name 4 was generated and not bound, and already counts as an object.
    EXPECT_TRUE(Exec().glIsFramebufferEXT(4));
    Exec().glGenRenderbuffersEXT(0, auiNames);
    EXPECT_EQ(Error(), glenum::NO_ERROR);
}

TEST_F(FramebufferTest, DeletingTheBoundObjectReturnsToTheWindow) {
    Exec().glEnable(0x0C11);
    Exec().glBindFramebufferEXT(kFb, 1);
    // Validation clears the marks left by the enable and the bind, so the bits checked below come
    // from the deletion.
    Validated();
    const GLuint auiNames[1] = {1};
    Exec().glDeleteFramebuffersEXT(1, auiNames);
    EXPECT_FALSE(Exec().Framebuffer().IsObjectBound());
    // Window and object count their rows in opposite directions, so what depends on that
    // direction, the viewport, the facing and the scissor, has to be set again.
    EXPECT_EQ(Exec().m_uiDirtyA & (kDirtyViewport | kDirtyPolygon | kDirtyScissor),
              kDirtyViewport | kDirtyPolygon | kDirtyScissor);
    EXPECT_TRUE(Checking());
    EXPECT_FALSE(Exec().glIsFramebufferEXT(1));
}

TEST_F(FramebufferTest, ADeletedTextureLeavesTheBoundObjectAndLivesWhileAttachedElsewhere) {
    Texture2D(5, glenum::RGBA, 4, 4);
    Exec().glBindFramebufferEXT(kFb, 1);
    Exec().glFramebufferTexture2DEXT(kFb, kColor0, glenum::TEXTURE_2D, 5, 0);
    Exec().glBindFramebufferEXT(kFb, 2);
    Exec().glFramebufferTexture2DEXT(kFb, kColor0, glenum::TEXTURE_2D, 5, 0);
    const GLuint auiTex[1] = {5};
    // Object 2 is bound, so the deletion detaches the texture there. Object 1 keeps its
    // attachment, which must hold the image alive although the name is gone.
    Exec().glDeleteTextures(1, auiTex);
    EXPECT_EQ(Exec().Framebuffer().BoundFramebuffer()->attachments[0].type, 0u);
    Exec().glBindFramebufferEXT(kFb, 1);
    EXPECT_EQ(Status(), glenum::FRAMEBUFFER_COMPLETE_EXT) << "still attached to the object not bound";
}

// Completeness follows the current state of the attached texture: a
// change of its filter or level range that takes the attached level out of
// its storage refuses the next clear and gives the new status, and the
// change undone makes the object complete again.
TEST_F(FramebufferTest, AnAttachedTexturesChangeIsSeenByTheNextCheck) {
    struct Change {
        const char* text;
        GLenum pname;
        // The value that takes level 1 out of the texture, and the one in force before it, which
        // the loop restores.
        GLint value, undo;
    };
    static constexpr Change kChanges[] = {
        {"GL_NEAREST minification", glenum::TEXTURE_MIN_FILTER, 0x2600, 0x2700},
        {"base level 2", glenum::TEXTURE_BASE_LEVEL, 2, 0},
        {"maximum level 0", glenum::TEXTURE_MAX_LEVEL, 0, 1000},
    };
    Exec().glBindTexture(glenum::TEXTURE_2D, 5);
    // Makes the full chain 8, 4, 2, 1 as levels 0 to 3.
    for (GLint l = 0, d = 8; d > 0; ++l, d /= 2)
        Exec().glTexImage2D(glenum::TEXTURE_2D, l, glenum::RGBA, d, d, 0, glenum::RGBA, glenum::UNSIGNED_BYTE, nullptr);
    // A mipmapped filter is needed for level 1 to count as part of the texture. Each change in the
    // table then excludes that level: without mipmaps only the base level is used, base level 2
    // starts after it, and maximum level 0 ends before it.
    Exec().glTexParameteri(glenum::TEXTURE_2D, glenum::TEXTURE_MIN_FILTER, 0x2700);
    Exec().glBindFramebufferEXT(kFb, 1);
    Exec().glFramebufferTexture2DEXT(kFb, kColor0, glenum::TEXTURE_2D, 5, 1);
    ASSERT_EQ(Status(), glenum::FRAMEBUFFER_COMPLETE_EXT);
    for (const Change& c : kChanges) {
        SCOPED_TRACE(c.text);
        Exec().glClear(0x4000);
        EXPECT_EQ(Error(), glenum::NO_ERROR);
        Exec().glTexParameteri(glenum::TEXTURE_2D, c.pname, c.value);
        // The clear runs before Status() on purpose: a status query would refresh the result, and
        // the test could not tell whether the clear notices the change by itself.
        Exec().glClear(0x4000);
        EXPECT_EQ(Error(), glenum::INVALID_FRAMEBUFFER_OPERATION) << "the clear before any status query";
        EXPECT_EQ(Status(), glenum::FRAMEBUFFER_UNSUPPORTED_EXT);
        Exec().glTexParameteri(glenum::TEXTURE_2D, c.pname, c.undo);
        Exec().glClear(0x4000);
        EXPECT_EQ(Error(), glenum::NO_ERROR) << "complete again";
    }
}

TEST_F(FramebufferTest, DrawBufferRows) {
    Exec().glDrawBuffer(0x1234);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
    // A known buffer name that this window lacks is an invalid operation, whereas the unknown
    // value above is an invalid enum.
    Exec().glDrawBuffer(glenum::FRONT_RIGHT);
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION);
    Exec().glDrawBuffer(glenum::AUX0);
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION);
    const GLenum aeTwo[2] = {glenum::FRONT_LEFT, glenum::BACK_LEFT};
    Exec().glDrawBuffers(2, aeTwo);
    EXPECT_EQ(Exec().DrawBuffer().GetDrawBufferCount(), 2u);
    // The array holds two names, so the count must be refused before any name is read.
    Exec().glDrawBuffers(5, aeTwo);
    EXPECT_EQ(Error(), glenum::INVALID_VALUE);
    Exec().glDrawBuffers(-1, aeTwo);
    EXPECT_EQ(Error(), glenum::INVALID_VALUE);
    // Reading from GL_NONE is refused for the window but accepted further down, where an object is
    // bound.
    Exec().glReadBuffer(glenum::NONE);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
    Exec().glReadBuffer(glenum::BACK);
    EXPECT_EQ(Error(), glenum::NO_ERROR);

    Exec().glBindFramebufferEXT(kFb, 1);
    Exec().glDrawBuffer(glenum::BACK);
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION);
    Exec().glDrawBuffer(glenum::BACK_RIGHT);
    EXPECT_EQ(Error(), glenum::INVALID_ENUM);
    // An empty attachment may be named here; completeness is judged later, not by glDrawBuffer.
    Exec().glDrawBuffer(kColor0 + 2);
    EXPECT_EQ(Exec().DrawBuffer().GetDrawBuffer(0), kColor0 + 2);
    EXPECT_EQ(Exec().DrawBuffer().GetDrawBufferCount(), 1u);
    const GLenum aeSame[2] = {kColor0, kColor0};
    Exec().glDrawBuffers(2, aeSame);
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION);
    const GLenum aeNone[3] = {0, 0, 0};
    // GL_NONE entries are accepted more than once, unlike the repeated colour 0 above, and the
    // three of them leave a count of 1.
    Exec().glDrawBuffers(3, aeNone);
    EXPECT_EQ(Exec().DrawBuffer().GetDrawBufferCount(), 1u);
    Exec().glReadBuffer(glenum::NONE);
    EXPECT_EQ(Error(), glenum::NO_ERROR);
    // A draw buffer on an empty attachment fails at the next check.
    Renderbuffer(1, 0x8058, 8, 8);
    Exec().glFramebufferRenderbufferEXT(kFb, kColor0, kRb, 1);
    Exec().glDrawBuffer(kColor0 + 3);
    EXPECT_TRUE(Exec().Framebuffer().Changed());
    // Changing the draw buffer marked the object as changed, so this check judges it anew. Unlike
    // the status query, it also records an error when the object is incomplete.
    EXPECT_FALSE(Exec().Framebuffer().CheckComplete());
    EXPECT_EQ(Error(), glenum::INVALID_FRAMEBUFFER_OPERATION);
}

class SingleBufferedTest : public ContextTest {
protected:
    SingleBufferedTest() : ContextTest(tb::kFormatSingleMultisample) {}
};

TEST_F(SingleBufferedTest, BackIsRefusedAndReadsAreAccepted) {
    // Without a back buffer, both drawing and reading start on the front left one.
    EXPECT_EQ(Exec().DrawBuffer().GetDrawBuffer(0), glenum::FRONT_LEFT);
    EXPECT_EQ(Exec().PixelMode().readBuffer, glenum::FRONT_LEFT);
    Exec().glDrawBuffer(glenum::BACK);
    EXPECT_EQ(Error(), glenum::INVALID_OPERATION);
    // The refusal is one-sided: GL_BACK is an error as the draw buffer but is accepted as the read
    // buffer.
    Exec().glReadBuffer(glenum::BACK);
    EXPECT_EQ(Error(), glenum::NO_ERROR);
    EXPECT_EQ(Exec().Multisample().samples, 8u);
    EXPECT_EQ(Context().m_ucMultisample, 1);
}

}  // namespace
}  // namespace ctxtest
