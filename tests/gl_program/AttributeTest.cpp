// Attribute locations and the vertex input declaration the link lays out.
#include <map>
#include <string>

#include "ProgramFixture.h"

namespace {

// Links small programs and checks where the link puts their vertex attributes. LinkBound attaches
// the given vertex text and a fixed white fragment shader, applies the bindings and links. The
// tests then compare two views of the result: the GL index GetAttribLocation answers, and the
// elements of Declaration() with their offsets, types and the vertex stride. An attribute record
// leads to its elements through firstElement. Errors collect in m_oErrors, so a test that provokes
// one takes it before going on.
class AttributeTest : public ProgramFixture {
protected:
    // A program over the vertex text with the given bindings, linked.
    GLSLProgramObject* LinkBound(const std::string& sVertex, std::vector<std::pair<GLuint, const char*>> aBindings) {
        GLSLProgramObject* po = Program();
        po->AttachShader(Shader(GLSLShaderObject::kVertexShader, sVertex));
        po->AttachShader(Shader(GLSLShaderObject::kFragmentShader, kWhiteFragment));
        // Bindings go in before the link, which applies them, and in list order, so {4, "a"}
        // followed by {6, "a"} leaves a at 6.
        for (auto& o : aBindings) po->BindAttribLocation(o.first, o.second, &m_oErrors);
        // The link result is left to the caller, because some rows expect the link to fail.
        Link(po);
        return po;
    }
};

TEST_F(AttributeTest, DeclarationOfPositionNormalAndGeneric) {
    GLSLProgramObject* po = LinkBound(
        "attribute vec2 g; void main() { gl_Position = gl_Vertex + vec4(gl_Normal, 1.0) + vec4(g, 0.0, 0.0); }", {});
    ASSERT_EQ(po->m_ucLinkStatus, 1) << po->InfoLog();
    // 16 bytes of position, 12 of normal and 8 of the vec2 make 36.
    EXPECT_EQ(po->m_uiVertexStride, 36u);
    ASSERT_EQ(po->Declaration().size(), 3u);
    // Offsets by usage: position at 0, then the others in record order.
    MUINT32 uiSeen = 0;
    // The loop accepts the elements in whatever order the link put them. Each usage sets its own
    // bit in uiSeen, so 1 + 2 + 4 = 7 proves that all three turned up.
    for (const VertexInputElement& e : po->Declaration()) {
        EXPECT_EQ(e.stream, 0);
        EXPECT_EQ(e.method, 0);
        if (e.usage == 0) {
            EXPECT_EQ(e.offset, 0);
            // The type is the number of floats less one: 3 for the position's four, 2 for the
            // normal's three, 1 for the vec2.
            EXPECT_EQ(e.type, 3);
            // The table holds an element's index in the declaration, which the pointer difference
            // recovers.
            EXPECT_EQ(po->m_aucElementTable[0], &e - po->Declaration().data());
            uiSeen |= 1;
        } else if (e.usage == 3) {
            EXPECT_EQ(e.type, 2);
            EXPECT_EQ(po->m_aucElementTable[1], &e - po->Declaration().data());
            uiSeen |= 2;
        } else if (e.usage == 15) {
            EXPECT_EQ(e.type, 1);
            uiSeen |= 4;
        }
    }
    EXPECT_EQ(uiSeen, 7u);
    // Past the position's 16 bytes, each attribute in record order takes its size.
    const std::map<std::string, MUINT16> kBytes = {{"gl_Vertex", 0}, {"gl_Normal", 12}, {"g", 8}};
    // gl_Vertex counts 0 bytes in kBytes because its 16 are already in this start value. With the
    // normal recorded before g the offsets are 16 and 28; the other way round, g is at 16 and the
    // normal at 24.
    MUINT16 uiOffset = 16;
    for (MINT32 i = 0; i < po->m_iAttributeCount; ++i) {
        const GLSLAttributeEntry& o = po->m_aoAttributes[i];
        const VertexInputElement& e = po->Declaration()[o.firstElement];
        EXPECT_EQ(e.offset, std::string_view(o.name) == "gl_Vertex" ? 0 : uiOffset) << o.name;
        uiOffset += kBytes.at(o.name);
    }
    EXPECT_EQ(Param(po, 0x8B89), 3);
    // GL index 0 stands for the vertex, so internal location n is answered as n + 1.
    EXPECT_EQ(po->GetAttribLocation("g", &m_oErrors), 1);  // first free internal location 0
    // A built-in attribute is active and has an element, but no index to answer.
    EXPECT_EQ(po->GetAttribLocation("gl_Normal", &m_oErrors), -1);
}

TEST_F(AttributeTest, WithoutPositionTheFirstElementStartsAtZero) {
    GLSLProgramObject* po = LinkBound("attribute vec4 p; void main() { gl_Position = p; }", {});
    ASSERT_EQ(po->m_ucLinkStatus, 1) << po->InfoLog();
    ASSERT_EQ(po->Declaration().size(), 1u);
    // Nothing stands in the vertex's place here, so no 16 bytes are kept free ahead of p and the
    // stride is p's own size.
    EXPECT_EQ(po->Declaration()[0].offset, 0);
    EXPECT_EQ(po->Declaration()[0].type, 3);
    EXPECT_EQ(po->m_uiVertexStride, 16u);
}

TEST_F(AttributeTest, BoundLocations) {
    const std::string kOne = "attribute vec4 a; void main() { gl_Position = a; }";
    const std::string kMat = "attribute mat4 m; void main() { gl_Position = m * gl_Vertex; }";
    const std::string kTwo = "attribute vec4 a; attribute vec4 b; void main() { gl_Position = a + b; }";
    struct Row {
        const char* what;
        std::string vertex;
        std::vector<std::pair<GLuint, const char*>> bindings;
        GLint status;
        const char* name;
        GLint location;  // GL index answered
        const char* log;
    };
    // Generic locations run from 0 to 14 internally, for GL indices 1 to 15. A mat4 needs four in
    // a row: at index 11 it takes 10 to 13, while at index 13 it would need 12 to 15 and the link
    // fails, naming the first of them.
    const Row kRows[] = {
        {"index 3", kOne, {{3, "a"}}, 1, "a", 3, ""},
        // GL index 15 is a valid generic index.
        {"index 15", kOne, {{15, "a"}}, 1, "a", 15, ""},
        // GL index 0 is the vertex: bound there, the attribute answers 0.
        {"index 0", kOne, {{0, "a"}}, 1, "a", 0, ""},
        {"index 0 beside gl_Vertex", kMat, {{0, "m"}}, 1, "m", 0, ""},
        {"mat4 at index 11", kMat, {{11, "m"}}, 1, "m", 11, ""},
        {"mat4 at index 10", kMat, {{10, "m"}}, 1, "m", 10, ""},
        {"mat4 at index 13", kMat, {{13, "m"}}, 0, "m", -1, "ERROR: Unable to reserve location 12 for attribute m\n"},
        {"two on one index", kTwo, {{4, "a"}, {4, "b"}}, 0, "a", -1, nullptr},
        {"rebinding replaces", kOne, {{4, "a"}, {6, "a"}}, 1, "a", 6, ""},
    };
    for (const Row& r : kRows) {
        GLSLProgramObject* po = LinkBound(r.vertex, r.bindings);
        EXPECT_EQ(po->m_ucLinkStatus, r.status) << r.what << po->InfoLog();
        // A null log marks the row where a and b compete for one index. Either name may be the one
        // reported, so only the text before it is matched; GL index 4 appears there as location 3.
        if (r.log != nullptr) {
            EXPECT_EQ(po->InfoLog(), r.log) << r.what;
        } else {
            EXPECT_NE(po->InfoLog().find("ERROR: Unable to reserve location 3 for attribute "), std::string::npos)
                << po->InfoLog();
        }
        if (r.status == 1) {
            EXPECT_EQ(po->GetAttribLocation(r.name, &m_oErrors), r.location) << r.what;
        }
        // Drops whatever error the row left, so that the next row starts with none pending.
        m_oErrors.Take();
    }
}

TEST_F(AttributeTest, MatrixTakesConsecutiveLocationsAndElements) {
    GLSLProgramObject* po =
        LinkBound("attribute mat3 m; void main() { gl_Position = vec4(m * gl_Vertex.xyz, 1.0); }", {{2, "m"}});
    ASSERT_EQ(po->m_ucLinkStatus, 1) << po->InfoLog();
    MUINT32 uiColumns = 0;
    // Usage 15 picks out the matrix columns and passes over gl_Vertex, whose 16 bytes still count
    // in the stride: 16 + 3 * 12 = 52.
    for (const VertexInputElement& e : po->Declaration())
        if (e.usage == 15) {
            EXPECT_EQ(e.type, 2);
            ++uiColumns;
        }
    EXPECT_EQ(uiColumns, 3u);
    EXPECT_EQ(po->m_uiVertexStride, 16u + 3 * 12);
    // An unbound attribute fills the first free location after the matrix's.
    GLSLProgramObject* po2 = LinkBound(
        "attribute mat2 m; attribute float f; void main() { gl_Position = vec4(m[0], m[1]) * f; }", {{1, "m"}});
    ASSERT_EQ(po2->m_ucLinkStatus, 1) << po2->InfoLog();
    EXPECT_EQ(po2->GetAttribLocation("m", &m_oErrors), 1);
    // The mat2 holds GL indices 1 and 2, so f gets 3.
    EXPECT_EQ(po2->GetAttribLocation("f", &m_oErrors), 3);
}

// An attribute bound to GL index 0 takes the vertex's place at the start of
// the vertex (four floats, whatever its size), as gl_Vertex does, and no
// generic location: the vertex paths feed it from the vertex stream. A
// matrix's later columns take the generic locations from GL index 1 on.
TEST_F(AttributeTest, IndexZeroTakesThePlaceOfTheVertex) {
    struct Element {
        MUINT16 offset;
        MUINT8 type;
    };
    struct Row {
        const char* what;
        const char* vertex;
        std::vector<std::pair<GLuint, const char*>> bindings;
        std::map<std::string, GLint> locations;                // GL index answered
        std::map<std::string, std::vector<Element>> elements;  // each column's element
        MUINT16 stride;
    };
    // In the mat2 row the first column is widened to four floats at 0, the second keeps its two
    // floats at 16, f follows at 24, and the stride is 24 + 4 = 28.
    const Row kRows[] = {
        {"vec2 at 0, an unbound vec4",
         "attribute vec2 p; attribute vec4 c; void main() { gl_Position = vec4(p, 0.0, 1.0) + c; }",
         {{0, "p"}},
         {{"p", 0}, {"c", 1}},
         {{"p", {{0, 3}}}, {"c", {{16, 3}}}},
         32},
        {"float at 0, a vec3 at 1",
         "attribute float f; attribute vec3 g; void main() { gl_Position = vec4(g, f); }",
         {{0, "f"}, {1, "g"}},
         {{"f", 0}, {"g", 1}},
         {{"f", {{0, 3}}}, {"g", {{16, 2}}}},
         28},
        // Both read the vertex's four floats.
        {"vec4 at 0 beside gl_Vertex",
         "attribute vec4 p; void main() { gl_Position = gl_Vertex + p; }",
         {{0, "p"}},
         {{"p", 0}},
         {{"p", {{0, 3}}}, {"gl_Vertex", {{0, 3}}}},
         16},
        {"mat2 at 0, an unbound float",
         "attribute mat2 m; attribute float f; void main() { gl_Position = vec4(m[0], m[1]) * f; }",
         {{0, "m"}},
         {{"m", 0}, {"f", 2}},
         {{"m", {{0, 3}, {16, 1}}}, {"f", {{24, 0}}}},
         28},
    };
    for (const Row& r : kRows) {
        GLSLProgramObject* po = LinkBound(r.vertex, r.bindings);
        ASSERT_EQ(po->m_ucLinkStatus, 1) << r.what << po->InfoLog();
        // gl_Vertex is listed only under elements, since it has no index to look up.
        for (const auto& [name, location] : r.locations)
            EXPECT_EQ(po->GetAttribLocation(name.c_str(), &m_oErrors), location) << r.what << " " << name;
        for (MINT32 i = 0; i < po->m_iAttributeCount; ++i) {
            const GLSLAttributeEntry& o = po->m_aoAttributes[i];
            // at() throws for a name the row doesn't list, so an unexpected attribute can't slip
            // through unchecked.
            const std::vector<Element>& expected = r.elements.at(o.name);
            // Only an attribute answering index 0 carries the vertex mark. gl_Vertex itself is
            // expected to have 0 here, and count() keeps at() from throwing for it.
            EXPECT_EQ(o.vertex, r.locations.count(o.name) != 0 && r.locations.at(o.name) == 0 ? 1 : 0) << r.what;
            for (std::size_t k = 0; k < expected.size(); ++k) {
                // A matrix's columns are consecutive elements, starting at firstElement.
                const VertexInputElement& e = po->Declaration()[o.firstElement + k];
                EXPECT_EQ(e.offset, expected[k].offset) << r.what << " " << o.name << " column " << k;
                EXPECT_EQ(e.type, expected[k].type) << r.what << " " << o.name << " column " << k;
            }
        }
        EXPECT_EQ(po->m_uiVertexStride, r.stride) << r.what;
        m_oErrors.Take();
    }
}

TEST_F(AttributeTest, BindRefusals) {
    GLSLProgramObject* po = Program();
    po->BindAttribLocation(3, "gl_Vertex", &m_oErrors);
    EXPECT_EQ(m_oErrors.Take(), glenum::INVALID_OPERATION);
    // 15 is the last valid index, so 16 is the first one refused.
    po->BindAttribLocation(16, "a", &m_oErrors);
    EXPECT_EQ(m_oErrors.Take(), glenum::INVALID_VALUE);
    // Neither refused call may leave a binding behind for a later link.
    EXPECT_TRUE(po->m_oAttributeBindings.IsEmpty());
    // Unlinked: the lookup still answers, with the error.
    EXPECT_EQ(po->GetAttribLocation("a", &m_oErrors), -1);
    EXPECT_EQ(m_oErrors.Take(), glenum::INVALID_OPERATION);
}

TEST_F(AttributeTest, ActiveAttributes) {
    GLSLProgramObject* po =
        LinkBound("attribute mat4 mm; attribute vec3 vv; void main() { gl_Position = mm * vec4(vv, 1.0); }", {});
    ASSERT_EQ(po->m_ucLinkStatus, 1);
    // Keyed by name, so the test doesn't depend on which attribute gets index 0.
    std::map<std::string, GLenum> oTypes;
    for (GLuint i = 0; i < 2; ++i) {
        char ach[8];
        GLsizei iLength;
        GLint iSize = 0;
        GLenum eType = 0;
        po->GetActiveAttrib(i, sizeof(ach), &iLength, &iSize, &eType, ach, &m_oErrors);
        EXPECT_EQ(iSize, 1);
        EXPECT_EQ(iLength, 2);
        oTypes[ach] = eType;
    }
    EXPECT_EQ(oTypes["mm"], 0x8B5Cu);
    EXPECT_EQ(oTypes["vv"], 0x8B51u);
    // The two-character names count 3 here, with the terminating null, whereas iLength above
    // leaves it out.
    EXPECT_EQ(Param(po, 0x8B8A), 3);
    char ach[8];
    // Index 2 is one past the last active attribute.
    po->GetActiveAttrib(2, sizeof(ach), nullptr, nullptr, nullptr, ach, &m_oErrors);
    EXPECT_EQ(m_oErrors.Take(), glenum::INVALID_VALUE);
    // An unlinked program answers an empty name without an error.
    GLSLProgramObject* poNew = Program();
    GLsizei iLength = 5;
    // The count is set by hand so that index 0 is in range and the missing link alone decides the
    // answer.
    poNew->m_iAttributeCount = 1;
    poNew->GetActiveAttrib(0, sizeof(ach), &iLength, nullptr, nullptr, ach, &m_oErrors);
    EXPECT_EQ(iLength, 0);
    EXPECT_STREQ(ach, "");
    EXPECT_FALSE(m_oErrors.pending);
}

}  // namespace
