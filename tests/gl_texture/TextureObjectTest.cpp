// Texture objects through the GL commands: names, bindings and the defaults
// a target gives, the flag of untouched extended parameters, completeness
// of mipmap chains and cube maps, and the parameters glPushAttrib saves.
#include "gl_context/ContextTestSupport.h"

namespace ctxtest {
namespace {

namespace E = GLEntry;

constexpr GLenum k1D = 0x0DE0, k2D = 0x0DE1, k3D = 0x806F, kCube = 0x8513, kRect = 0x84F5;
constexpr GLenum kMinFilter = 0x2801, kMagFilter = 0x2800, kWrapS = 0x2802, kWrapT = 0x2803, kWrapR = 0x8072;
constexpr GLenum kNearest = 0x2600, kLinear = 0x2601, kLinearMipmapLinear = 0x2703, kNearestMipmapLinear = 0x2702;
constexpr GLenum kRepeat = 0x2901, kClampToEdge = 0x812F;

class TextureObjectTest : public ContextTest {
protected:
    GLint Param(GLenum eTarget, GLenum ePname) {
        GLint i = -1;
        E::glGetTexParameteriv(eTarget, ePname, &i);
        return i;
    }
    TextureObject* Object(GLuint uiName) { return Exec().Texture().Registry()->Find(uiName); }
    TextureObject* Bound(TextureTarget eSlot) { return Exec().Texture().Bound(Exec().Texture().ActiveUnit(), eSlot); }
    // Level l of a 2-D texture, w x h RGBA.
    void Level2D(GLenum eTarget, GLint l, GLsizei w, GLsizei h) {
        E::glTexImage2D(eTarget, l, 0x1908, w, h, 0, 0x1908, 0x1401, nullptr);
    }
};

TEST_F(TextureObjectTest, TheFirstBindGivesTheTargetsDefaults) {
    struct Case {
        GLenum target;
        GLenum min, mag, wrap;
    };
    const Case kCases[] = {
        {k1D, kNearestMipmapLinear, kLinear, kRepeat}, {k2D, kNearestMipmapLinear, kLinear, kRepeat},
        {k3D, kNearestMipmapLinear, kLinear, kRepeat}, {kCube, kNearestMipmapLinear, kLinear, kRepeat},
        {kRect, kLinear, kLinear, kClampToEdge},
    };
    GLuint uiName = 5;
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.target);
        // A fresh name bound at once, and a generated one bound later.
        GLuint uiGenerated = 0;
        E::glGenTextures(1, &uiGenerated);
        EXPECT_FALSE(E::glIsTexture(uiGenerated)) << "no target until bound";
        for (GLuint uiObject : {uiName, uiGenerated}) {
            E::glBindTexture(c.target, uiObject);
            EXPECT_TRUE(E::glIsTexture(uiObject));
            EXPECT_EQ(Param(c.target, kMinFilter), static_cast<GLint>(c.min));
            EXPECT_EQ(Param(c.target, kMagFilter), static_cast<GLint>(c.mag));
            for (GLenum eWrap : {kWrapS, kWrapT, kWrapR}) EXPECT_EQ(Param(c.target, eWrap), static_cast<GLint>(c.wrap));
            EXPECT_EQ(Object(uiObject)->target, c.target);
            EXPECT_TRUE(Object(uiObject)->stateFlags & kNeedsValidation);
        }
        uiName += 100;
    }
    EXPECT_EQ(Error(), 0u);
}

TEST_F(TextureObjectTest, NamesBindingsAndTheirErrors) {
    GLuint auiNames[3] = {};
    E::glGenTextures(3, auiNames);
    EXPECT_EQ(Values(auiNames, 3), (std::vector<GLuint>{1, 2, 3}));
    const GLuint uiTwo = 2;
    E::glDeleteTextures(1, &uiTwo);
    GLuint uiNext = 0;
    E::glGenTextures(1, &uiNext);
    EXPECT_EQ(uiNext, 2u) << "the lowest unused name";

    // A name keeps the target of its first binding.
    E::glBindTexture(k2D, 7);
    E::glBindTexture(k3D, 7);
    EXPECT_EQ(Error(), 0x502u);
    EXPECT_EQ(Bound(TextureTarget::Tex3D)->name, 0u) << "the 3-D binding is unchanged";
    E::glBindTexture(0x8064, 7);  // a proxy target cannot be bound
    EXPECT_EQ(Error(), 0x500u);

    // Binding what is bound changes nothing and marks nothing.
    Exec().Texture().ClearDirty();
    E::glBindTexture(k2D, 7);
    EXPECT_EQ(Exec().Texture().Dirty() & kDirtyBinding, 0u);
    E::glBindTexture(k2D, 0);
    EXPECT_NE(Exec().Texture().Dirty() & kDirtyBinding, 0u);
    EXPECT_EQ(Error(), 0u);
}

// Bit 15 of the sampler word says every parameter beyond filters and wraps
// still has its default; the first change of one clears it for good.
TEST_F(TextureObjectTest, ExtendedParametersLoseTheirDefaultFlagOnce) {
    E::glBindTexture(k2D, 3);
    TextureObject* po = Object(3);
    EXPECT_TRUE(po->samplerWord & sampler::kExtendedDefault);
    E::glTexParameteri(k2D, kMinFilter, kNearest);
    E::glTexParameteri(k2D, kWrapT, kClampToEdge);
    E::glTexParameteri(k2D, kMagFilter, 0x1234);  // refused: nothing changes
    EXPECT_EQ(Error(), 0x500u);
    EXPECT_TRUE(po->samplerWord & sampler::kExtendedDefault) << "filters and wraps keep it";
    E::glTexParameterf(k2D, 0x813A, -4.0f);  // GL_TEXTURE_MIN_LOD
    EXPECT_FALSE(po->samplerWord & sampler::kExtendedDefault);
    EXPECT_EQ(Param(k2D, kMinFilter), static_cast<GLint>(kNearest)) << "the filters survive";
    EXPECT_EQ(Param(k2D, kWrapT), static_cast<GLint>(kClampToEdge));

    // glPrioritizeTextures clamps and clears the flag too.
    E::glBindTexture(k2D, 4);
    E::glBindTexture(k2D, 5);
    const GLuint auiNames[3] = {4, 5, 99};
    const GLfloat afPriorities[3] = {1.5f, -3.0f, 0.5f};
    E::glPrioritizeTextures(3, auiNames, afPriorities);
    EXPECT_EQ(Object(4)->priority, 1.0f);
    EXPECT_EQ(Object(5)->priority, 0.0f);
    EXPECT_FALSE(Object(4)->samplerWord & sampler::kExtendedDefault);
    EXPECT_EQ(Error(), 0u);
}

// Levels as (width, height); a width of 0 leaves the level undefined.
struct Chain {
    const char* text;
    GLenum min;
    GLfloat base, max;
    GLsizei levels[5][2];
    bool complete;
};

TEST_F(TextureObjectTest, CompletenessOfTwoDimensionalChains) {
    const Chain kChains[] = {
        {"full chain", kLinearMipmapLinear, 0, 1000, {{8, 8}, {4, 4}, {2, 2}, {1, 1}}, true},
        {"level 2 as 3x3", kLinearMipmapLinear, 0, 1000, {{8, 8}, {4, 4}, {3, 3}, {1, 1}}, false},
        {"level 3 missing", kLinearMipmapLinear, 0, 1000, {{8, 8}, {4, 4}, {2, 2}}, false},
        {"non-square chain ends at 1 on the short side",
         kNearestMipmapLinear,
         0,
         1000,
         {{8, 2}, {4, 1}, {2, 1}, {1, 1}},
         true},
        {"max level 1 needs two levels", kLinearMipmapLinear, 0, 1, {{8, 8}, {4, 4}}, true},
        {"max level below the base", kLinearMipmapLinear, 2, 1, {{8, 8}, {4, 4}, {2, 2}, {1, 1}}, false},
        {"from base level 1", kLinearMipmapLinear, 1, 1000, {{0, 0}, {4, 4}, {2, 2}, {1, 1}}, true},
        {"without mipmaps only the base counts", kLinear, 0, 1000, {{8, 8}}, true},
        {"an empty base", kLinear, 0, 1000, {{0, 0}, {4, 4}}, false},
        {"a base level no texture has", kLinear, 15, 1000, {{8, 8}}, false},
        {"a negative base level", kLinear, -1, 1000, {{8, 8}}, false},
    };
    GLuint uiName = 10;
    for (const Chain& c : kChains) {
        SCOPED_TRACE(c.text);
        E::glBindTexture(k2D, ++uiName);
        for (GLint l = 0; l < 5; ++l)
            if (c.levels[l][0] != 0) Level2D(k2D, l, c.levels[l][0], c.levels[l][1]);
        E::glTexParameteri(k2D, kMinFilter, c.min);
        E::glTexParameterf(k2D, 0x813C, c.base);
        E::glTexParameterf(k2D, 0x813D, c.max);
        EXPECT_EQ(Error(), 0u);
        EXPECT_EQ(Object(uiName)->IsComplete(), c.complete);
    }
}

TEST_F(TextureObjectTest, CompletenessOfOtherTargets) {
    // 1-D: widths halve down to 1.
    E::glBindTexture(k1D, 20);
    for (GLint l = 0; l < 4; ++l) E::glTexImage1D(k1D, l, 0x1908, 8 >> l, 0, 0x1908, 0x1401, nullptr);
    EXPECT_TRUE(Object(20)->IsComplete());
    E::glTexImage1D(k1D, 2, 0x1907, 2, 0, 0x1907, 0x1401, nullptr);  // another internal format
    EXPECT_FALSE(Object(20)->IsComplete());

    // 3-D: every side halves.
    E::glBindTexture(k3D, 21);
    const GLsizei aiSides[4][3] = {{4, 2, 8}, {2, 1, 4}, {1, 1, 2}, {1, 1, 1}};
    for (GLint l = 0; l < 4; ++l)
        E::glTexImage3D(k3D, l, 0x1908, aiSides[l][0], aiSides[l][1], aiSides[l][2], 0, 0x1908, 0x1401, nullptr);
    EXPECT_TRUE(Object(21)->IsComplete());
    E::glTexImage3D(k3D, 2, 0x1908, 1, 1, 1, 0, 0x1908, 0x1401, nullptr);
    EXPECT_FALSE(Object(21)->IsComplete());

    // Cube map: six faces of one size, then face 3 of another.
    E::glBindTexture(kCube, 22);
    E::glTexParameteri(kCube, kMinFilter, kLinear);
    for (GLenum face = 0x8515; face < 0x8515 + 6; ++face) Level2D(face, 0, 8, 8);
    EXPECT_TRUE(Object(22)->IsComplete());
    Level2D(0x8518, 0, 4, 4);
    EXPECT_FALSE(Object(22)->IsComplete());
    EXPECT_EQ(Error(), 0u);
}

// glPushAttrib(GL_TEXTURE_BIT) keeps the bound objects' parameters: after a
// rebind and a filter change, the pop brings back the binding and the
// parameters of the object bound again.
TEST_F(TextureObjectTest, PopAttribRestoresBindingsAndTheirParameters) {
    E::glBindTexture(k2D, 30);
    E::glTexParameteri(k2D, kMinFilter, kNearest);
    E::glPushAttrib(0x40000);
    E::glTexParameteri(k2D, kMinFilter, kLinearMipmapLinear);
    E::glTexParameterf(k2D, 0x813D, 3.0f);
    E::glBindTexture(k2D, 31);
    E::glTexParameteri(k2D, kMagFilter, kNearest);
    Exec().Texture().ClearDirty();
    E::glPopAttrib();
    EXPECT_EQ(Bound(TextureTarget::Tex2D)->name, 30u);
    EXPECT_EQ(Param(k2D, kMinFilter), static_cast<GLint>(kNearest));
    EXPECT_EQ(Object(30)->maxLevel, 1000.0f);
    EXPECT_EQ(Object(31)->EffectiveMagFilter(), kNearest) << "an object not bound at the push keeps its own";
    EXPECT_EQ(Exec().Texture().Dirty() & 0x7F, 0x7Fu);

    // A texture deleted in between: the default object takes the binding
    // but not the deleted object's parameters.
    E::glPushAttrib(0x40000);
    const GLuint uiName = 30;
    E::glDeleteTextures(1, &uiName);
    E::glPopAttrib();
    EXPECT_EQ(Bound(TextureTarget::Tex2D)->name, 0u);
    EXPECT_EQ(Param(k2D, kMinFilter), static_cast<GLint>(kNearestMipmapLinear));
    EXPECT_EQ(Error(), 0u);
}

// Units above every one a texture was ever bound on hold the default
// objects: a pop gives the default object back the parameters it had at
// the push, and unbinds what such a unit took in between.
TEST_F(TextureObjectTest, PopAttribRestoresUnitsThatHeldOnlyDefaults) {
    E::glBindTexture(k2D, 40);  // unit 0
    E::glPushAttrib(0x40000);
    E::glActiveTexture(0x84C0 + 5);
    E::glTexParameteri(k2D, kMinFilter, kNearest);  // the default object
    E::glBindTexture(k2D, 41);
    E::glTexParameteri(k2D, kMagFilter, kNearest);
    E::glPopAttrib();
    EXPECT_EQ(Bound(TextureTarget::Tex2D)->name, 40u);
    E::glActiveTexture(0x84C0 + 5);
    EXPECT_EQ(Bound(TextureTarget::Tex2D)->name, 0u);
    EXPECT_EQ(Param(k2D, kMinFilter), static_cast<GLint>(kNearestMipmapLinear));
    EXPECT_EQ(Object(41)->EffectiveMagFilter(), kNearest);

    // Once bound above, a unit's object is saved and restored as its own.
    E::glBindTexture(k2D, 41);
    E::glPushAttrib(0x40000);
    E::glTexParameteri(k2D, kMagFilter, kLinear);
    E::glBindTexture(k2D, 0);
    E::glPopAttrib();
    E::glActiveTexture(0x84C0 + 5);
    EXPECT_EQ(Bound(TextureTarget::Tex2D)->name, 41u);
    EXPECT_EQ(Object(41)->EffectiveMagFilter(), kNearest);
    EXPECT_EQ(Error(), 0u);
}

}  // namespace
}  // namespace ctxtest
