// The compile attribute sink: every attribute form records one node with
// the GL conversions, forwards first to the executing sink when the list is
// compiled and executed, and makes its tracking note; repeated colours are
// recorded once, and any other colour node clears that cache.
#include <cmath>
#include <limits>

#include "Common/ICD/GL/Lists/DisplayListCompileSink.h"
#include "ListGeometrySupport.h"

namespace listgeo {
namespace {

using gltest::RecordingSink;

// A recorded node in comparable form. Equality is on raw words, so a float payload has to match
// bit for bit: here -0.0f and 0.0f are different, unlike in the colour cache.
struct Node {
    MUINT32 header;
    std::vector<MUINT32> payload;
    bool operator==(const Node&) const = default;
};
void PrintTo(const Node& n, std::ostream* os) {
    *os << std::hex << n.header << " {";
    for (MUINT32 w : n.payload) *os << w << " ";
    *os << "}";
}
// Builds a node whose payload is float words; an integer in the list becomes a float first, so
// F(0x160004, {1, 0, 0, 1}) starts with 0x3F800000. Nodes that hold integers are written out as
// braces instead.
Node F(MUINT32 uiHeader, std::initializer_list<GLfloat> values) { return {uiHeader, Bits(values)}; }

class CompileSink : public gltest::GLDispatchTest {
public:
    // The list begins in compile-only mode (second argument 0) although an executing sink is
    // attached, so an empty executing.calls shows that the mode, and not a missing sink, stops the
    // forwarding.
    void SetUp() override {
        GLDispatchTest::SetUp();
        list = MNew<DisplayList>();
        sink.SetExecutingSink(&executing);
        sink.BeginList(list, 0);
    }
    void TearDown() override {
        MDelete(list);
        GLDispatchTest::TearDown();
    }
    // Copies each payload, since the list owns the words that p points to. The length comes from
    // the header alone: in the headers expected below, the low 16 bits are the payload's word
    // count, as in 0x150003 with three floats.
    std::vector<Node> Nodes() const {
        std::vector<Node> nodes;
        list->ForEachNode([&](MUINT32 uiHeader, const MUINT32* p) {
            nodes.push_back({uiHeader, std::vector<MUINT32>(p, p + listnode::Words(uiHeader))});
        });
        return nodes;
    }
    template <MUINT32 Index, class... A>
    void Call(A... args) {
        CallSinkEntry<Index>(&sink, args...);
    }
    template <MUINT32 Form, class... A>
    void Tex(A... args) {
        // Looks up the slot in the sink's own table and then calls the member function stored
        // there on the sink, so a slot filled with the wrong form fails the test as well.
        AttributeSinkTable* t = &sink;
        (t->*(t->texCoord.*kTexFormMember<Form>))(args...);
    }
    template <MUINT32 Form, class... A>
    void Multi(MUINT32 uiUnit, A... args) {
        AttributeSinkTable* t = &sink;
        (t->*(t->multiTexCoord[uiUnit].*kTexFormMember<Form>))(args...);
    }

    // Constructed with the fixture, before SetUp creates the list, so the list sees option byte 0;
    // the destructor puts the saved options back.
    Options options{0};
    DisplayList* list = nullptr;
    DisplayListCompileSink sink;
    RecordingSink executing;
};

// Makes the calls in one list and compares all the nodes at once, so order and headers are checked
// along with the values. Consecutive colours differ, which keeps the colour cache from dropping
// one.
TEST_F(CompileSink, ConversionsAtRecordTime) {
    const GLuint auiN[4] = {4294967295u, 0, 0, 4294967295u};
    const GLshort asN[4] = {-32768, 32767, 0, 1};
    const GLdouble adCoord[2] = {0.25, 4.0};
    const GLbyte acNormal[3] = {-128, 127, 0};
    // Signed bytes convert as (2c + 1) / 255: 127 gives 1, -128 gives -1, and 0 gives 1/255 rather
    // than zero. That is why fByteZero is expected below.
    Call<sinkentry::Color3b>(GLbyte{127}, GLbyte{-128}, GLbyte{0});
    Call<sinkentry::Color4us>(GLushort{65535}, GLushort{0}, GLushort{0}, GLushort{65535});
    Call<sinkentry::SecondaryColor3ub>(GLubyte{255}, GLubyte{0}, GLubyte{0});
    Call<sinkentry::Normal3i>(0, 0, 0);
    Call<sinkentry::Normal3bv>(acNormal);
    Call<sinkentry::VertexAttrib4Nuiv>(3u, auiN);
    // The shorts are not turned into floats but packed two to a word, the first in the low half:
    // -32768 and 32767 become 0x7FFF8000, then 0 and 1 become 0x00010000. The attribute index 2
    // goes in front.
    Call<sinkentry::VertexAttrib4Nsv>(2u, asN);
    // One coordinate is recorded as two, with t = 0, so there is no separate node for the
    // one-component form.
    Tex<texform::TexCoord1f>(0.5f);
    Tex<texform::TexCoord3s>(GLshort{1}, GLshort{2}, GLshort{3});
    // Multitexture nodes begin with the unit's enum, 0x84C0 plus the unit: unit 5 gives 0x84C5.
    // The doubles are narrowed to floats.
    Multi<texform::TexCoord2dv>(5, adCoord);
    Multi<texform::TexCoord4i>(7, 1, -2, 3, 4);
    Call<sinkentry::Color4d>(0.1, 0.2, 0.3, 0.4);
    Call<sinkentry::Index>(9);
    Call<sinkentry::FogCoord>(0.75f);
    Call<sinkentry::EdgeFlag>(GLboolean{0});
    const GLfloat fByteZero = 0.003921569f, fIntZero = 2.3283064e-10f;
    EXPECT_EQ(Nodes(), (std::vector<Node>{
                           F(0x150003, {1.0f, -1.0f, fByteZero}),
                           F(0x160004, {1, 0, 0, 1}),
                           F(0x930003, {1, 0, 0}),
                           F(0x650003, {fIntZero, fIntZero, fIntZero}),
                           F(0x650003, {-1.0f, 1.0f, fByteZero}),
                           {0xD20005, {3, Bits(1.0f), 0, 0, Bits(1.0f)}},
                           {0xD80003, {2, 0x7FFF8000, 0x00010000}},
                           F(0xA10002, {0.5f, 0}),
                           F(0xA20003, {1, 2, 3}),
                           {0x600003, {0x84C5, Bits(0.25f), Bits(4.0f)}},
                           {0x620005, {0x84C7, Bits(1.0f), Bits(-2.0f), Bits(3.0f), Bits(4.0f)}},
                           F(0x160004, {0.1f, 0.2f, 0.3f, 0.4f}),
                           {0x400001, {9}},
                           F(0x380001, {0.75f}),
                           {0x2D0001, {0}},
                       }));
    EXPECT_TRUE(executing.calls.empty()) << "GL_COMPILE forwards nothing";
    EXPECT_EQ(list->Commands(), 3u) << "edge flag, index and fog coordinate are command nodes";
}

TEST_F(CompileSink, CompileAndExecuteForwardsFirstInTheForwardedForm) {
    // Begins the same list again, now with the execute flag set, so each call below has to show up
    // both in executing.calls and among the nodes.
    sink.BeginList(list, 1);
    const GLuint auiN[4] = {4294967295u, 0, 0, 4294967295u};
    const GLboolean ucFlag = 1;
    const GLfloat afColor[3] = {0.5f, 0.25f, 1};
    // The forwarded call keeps the caller's integers (4294967295), while the recorded node holds
    // the converted floats; the executing sink does its own conversion.
    Call<sinkentry::VertexAttrib4Nuiv>(3u, auiN);
    Call<sinkentry::EdgeFlagv>(&ucFlag);
    Tex<texform::TexCoord1f>(0.5f);
    Multi<texform::TexCoord3s>(2, GLshort{1}, GLshort{2}, GLshort{3});
    Call<sinkentry::Color3ub>(GLubyte{1}, GLubyte{2}, GLubyte{3});
    Call<sinkentry::Color3fv>(afColor);
    // Shorts convert as (2c + 1) / 65535, so 0 becomes 1/65535, 32767 becomes 1 and -32768 becomes
    // -1. The float vector form is what gets forwarded.
    Call<sinkentry::Normal3s>(GLshort{0}, GLshort{32767}, GLshort{-32768});
    EXPECT_EQ(executing.calls,
              (std::vector<RecordedCall>{{sinkentry::VertexAttrib4Nuiv, {3, 4294967295.0, 0, 0, 4294967295.0}},
                                         {sinkentry::EdgeFlag, {1}},
                                         {sinkentry::TexCoord2fv, {0.5, 0}},
                                         {MultiTexCoordEntry(2, texform::TexCoord3fv), {1, 2, 3}},
                                         {sinkentry::Color4ubv, {1, 2, 3, 255}},
                                         {sinkentry::Color3fv, {0.5, 0.25, 1}},
                                         {sinkentry::Normal3fv, {static_cast<GLfloat>(1 / 65535.0), 1, -1}}}));
    EXPECT_EQ(Nodes().size(), 7u) << "each forwarded command is recorded too";
    // The bytes are packed with red lowest: 1, 2, 3 and the added alpha 255 make 0xFF030201.
    EXPECT_EQ(Nodes()[4], (Node{0x170001, {0xFF030201}}));
}

// The steps form one sequence, and each depends on the cache the previous one left, so they can't
// be reordered or removed singly. A colour is skipped only if both its form and its values match
// the last one. Values compare as floats: -0 equals +0, and a NaN never equals itself, so it is
// recorded each time.
TEST_F(CompileSink, TheColourCache) {
    struct Step {
        const char* what;
        void (*call)(CompileSink&);
        bool recorded;
    } steps[] = {
        {"3f", [](CompileSink& t) { t.Call<sinkentry::Color3f>(1.0f, 0.0f, 0.0f); }, true},
        {"3f again", [](CompileSink& t) { t.Call<sinkentry::Color3f>(1.0f, 0.0f, 0.0f); }, false},
        {"-0 equals +0", [](CompileSink& t) { t.Call<sinkentry::Color3f>(1.0f, -0.0f, 0.0f); }, false},
        {"4f of the same colour", [](CompileSink& t) { t.Call<sinkentry::Color4f>(1.0f, 0.0f, 0.0f, 1.0f); }, true},
        {"4ub", [](CompileSink& t) { t.Call<sinkentry::Color4ub>(GLubyte{255}, GLubyte{0}, GLubyte{0}, GLubyte{255}); },
         true},
        {"3ub is four bytes with alpha 255",
         [](CompileSink& t) { t.Call<sinkentry::Color3ub>(GLubyte{255}, GLubyte{0}, GLubyte{0}); }, false},
        {"3f after bytes", [](CompileSink& t) { t.Call<sinkentry::Color3f>(1.0f, 0.0f, 0.0f); }, true},
        {"NaN", [](CompileSink& t) { t.Call<sinkentry::Color3f>(std::nanf(""), 0.0f, 0.0f); }, true},
        {"NaN again", [](CompileSink& t) { t.Call<sinkentry::Color3f>(std::nanf(""), 0.0f, 0.0f); }, true},
        {"3f", [](CompileSink& t) { t.Call<sinkentry::Color3f>(0.0f, 0.0f, 1.0f); }, true},
        {"after glCallList's reset",
         [](CompileSink& t) { t.sink.ResetColorCache(), t.Call<sinkentry::Color3f>(0.0f, 0.0f, 1.0f); }, true},
        {"after another recorder's colour node",
         [](CompileSink& t) {
             // Writes a colour node past the sink, as other recorders do. The sink last recorded
             // (0, 0, 1); if it still trusted that, the repeat would be dropped and replay would
             // go on with (0, 1, 0).
             MUINT32* p = t.list->AllocNode(listnode::kColor3f);
             memcpy(p, Bits({0, 1, 0}).data(), 12);
             t.list->NoteColor(3);
             t.Call<sinkentry::Color3f>(0.0f, 0.0f, 1.0f);
         },
         true},
        {"in a new list",
         [](CompileSink& t) { t.sink.BeginList(t.list, 1), t.Call<sinkentry::Color3f>(0.0f, 0.0f, 1.0f); }, true},
        {"forwarded once", [](CompileSink& t) { t.Call<sinkentry::Color3f>(0.0f, 0.0f, 1.0f); }, false},
    };
    for (const Step& s : steps) {
        // The step that adds a node by hand raises the expected count by one. It is recognised by
        // the word "another" in its label, so that label can't be reworded freely, nor the word
        // used in other labels.
        const size_t before = Nodes().size() + (std::string(s.what).find("another") != std::string::npos ? 1 : 0);
        const size_t forwarded = executing.calls.size();
        s.call(*this);
        EXPECT_EQ(Nodes().size(), before + (s.recorded ? 1 : 0)) << s.what;
        // Read after the call, because the "in a new list" step is itself the one that switches
        // execution on.
        if (sink.m_ucExecute) {
            EXPECT_EQ(executing.calls.size(), forwarded + (s.recorded ? 1 : 0)) << s.what;
        }
    }
    EXPECT_EQ(executing.calls.size(), 1u) << "with GL_COMPILE_AND_EXECUTE the repeat is not forwarded";
}

TEST_F(CompileSink, NotesOfAPrimitive) {
    const GLshort asAttrib[4] = {1, 2, 3, 4};
    // Opens a primitive record directly on the list; the notes made by the sink's calls then land
    // in OpenRecord().
    list->RecordBegin(glenum::POINTS);
    Call<sinkentry::Color4ub>(GLubyte{1}, GLubyte{2}, GLubyte{3}, GLubyte{4});
    Call<sinkentry::SecondaryColor3f>(0.0f, 0.0f, 0.0f);
    Call<sinkentry::Normal3f>(0.0f, 0.0f, 1.0f);
    Tex<texform::TexCoord4f>(1.0f, 2.0f, 3.0f, 4.0f);
    Multi<texform::TexCoord1f>(3, 0.5f);
    Call<sinkentry::VertexAttrib4Nsv>(5u, asAttrib);
    const MUINT8* c = list->OpenRecord().slotFormats;
    // For the float forms and byte colours the code is the component count less one: 4 gives 3, 3
    // gives 2. TexCoord1f notes 1, not 0, because it is recorded with two components.
    EXPECT_EQ(c[attribslot::kColor], 3);
    EXPECT_EQ(c[attribslot::kSecondaryColor], 2);
    EXPECT_EQ(c[attribslot::kNormal], 2);
    EXPECT_EQ(c[attribslot::kTexCoord0], 3);
    EXPECT_EQ(c[attribslot::kTexCoord0 + 3], 1);
    // Generic attribute 5 is found five slots after the fog coordinate. Its four packed shorts
    // have a code of their own, outside the count-less-one pattern.
    EXPECT_EQ(c[attribslot::kFogCoord + 5], 10);
    EXPECT_TRUE(list->OpenRecord().convertible);
    // Convertibility was still true just before, so this one call is what clears it for the open
    // primitive.
    Call<sinkentry::FogCoord>(1.0f);
    EXPECT_FALSE(list->OpenRecord().convertible) << "the fog coordinate is recorded as a command";
}

}  // namespace
}  // namespace listgeo
