// The geometry optimizer at a tracked list's first execution: the rebuilt
// list's nodes (batches for groups, gaps of state 0, 1 and 2, folded
// normals, kept names, primitives kept as recorded), and what executions 1
// and 2 draw, decoded into primitives of vertices with their attributes and
// the commands between them, against the same list recorded untracked.
#include <map>
#include <set>

#include "Common/ICD/GL/Lists/GeometryBatch.h"
#include "Common/ICD/GL/Vertex/ListGeometry.h"
#include "ListGeometrySupport.h"

namespace listgeo {
namespace {

using gltest::RecordingSink;

// What a list execution drew: primitives of vertices with the attributes
// current at each vertex, and the commands between them.
struct Event {
    std::string what;  // "prim" or the command
    GLenum mode = 0;
    std::vector<std::vector<double>> vertices;
    bool operator==(const Event&) const = default;
};
void PrintTo(const Event& e, std::ostream* os) {
    *os << e.what << " " << e.mode << " [";
    for (const auto& v : e.vertices) {
        *os << "(";
        for (double d : v) *os << d << " ";
        *os << ")";
    }
    *os << "]";
}

// Folds a primitive as GL draws it: incomplete trailing vertices dropped,
// a line loop as the strip that closes it.
Event Normalised(Event e) {
    // PrimitiveVertexFit lowers n to the vertices that form whole primitives: five triangle
    // vertices leave three. When none fits, a "nothing" event still holds the primitive's place in
    // the order.
    MUINT32 n = static_cast<MUINT32>(e.vertices.size());
    if (!DisplayList::PrimitiveVertexFit(e.mode, &n)) return {"nothing", 0, {}};
    e.vertices.resize(n);
    // A loop a, b, c becomes the strip a, b, c, a, so a path that draws loops as closed strips
    // compares equal to one that keeps mode 2.
    if (e.mode == 2) {
        e.vertices.push_back(e.vertices.front());
        e.mode = 3;
    }
    return e;
}

// The attribute state the sink's calls leave.
class Decoder {
public:
    // Handles only the calls added since the last time, with m_uiSeen as the position in the
    // sink's log. If the log is cleared, the decoder has to be reset with it, or new calls would
    // be passed over.
    void Consume(const std::vector<RecordedCall>& calls) {
        for (; m_uiSeen < calls.size(); ++m_uiSeen) {
            const RecordedCall& c = calls[m_uiSeen];
            const MUINT32 i = c.index;
            std::vector<double> a = c.args;
            if (i == sinkentry::Color3fv)
                state["color"] = {a[0], a[1], a[2], 1};
            else if (i == sinkentry::Color4fv)
                state["color"] = a;
            else if (i == sinkentry::Color4ubv) {
                // A byte colour is kept as floats, each byte / 255 rounded to float.
                for (double& d : a) d = static_cast<GLfloat>(d / 255.0);
                state["color"] = a;
            } else if (i == sinkentry::Normal3fv)
                state["normal"] = a;
            else if (i >= kSinkFirstTexCoord) {
                // The multitexture entries follow the plain ones, 32 to a unit, and each component
                // count has eight forms. An offset of 70 is therefore unit 2, form 6, which has 6
                // / 8 + 1 = 1 component.
                const bool bMulti = i >= kSinkFirstMultiTexCoord;
                const MUINT32 uiForm = bMulti ? (i - kSinkFirstMultiTexCoord) % 32 : i - kSinkFirstTexCoord;
                const MUINT32 uiUnit = bMulti ? (i - kSinkFirstMultiTexCoord) / 32 : 0;
                // Components not given take GL's defaults of 0, 0 and 1, so (s) and (s, 0) decode
                // to the same value whichever form was sent.
                std::vector<double> v = {0, 0, 0, 1};
                for (MUINT32 k = 0; k < uiForm / 8 + 1 && k < a.size(); ++k) v[k] = a[k];
                state["tex" + std::to_string(uiUnit)] = v;
            } else {
                state["entry" + std::to_string(i)] = a;
            }
        }
    }
    // Ordered by name, so that two runs append the attributes to a vertex in the same order. An
    // attribute that was never sent is absent instead of defaulted, which makes the vertices
    // differ in length.
    std::map<std::string, std::vector<double>> state;
    size_t m_uiSeen = 0;
};

// The thread's draw table: glBegin, vertices and glEnd decoded; a batch
// node drawn as a vertex path draws it.
class DecodingDrawTable final : public GLDrawTable {
public:
    DecodingDrawTable(RecordingSink& s, std::vector<Event>& e) : sink(s), events(e) {
        FillDrawEntries<DecodingDrawTable>(entries);
    }
    // The batch is drawn back through this table and sink, so its vertices are decoded by the same
    // Handle and Decoder as those of an ordinary glBegin. The counter runs on over several
    // executions.
    void ExecuteListNode(const MUINT32* p) override {
        batches += 1;
        DrawListBatch(GeometryBatch::FromPayload(p), &sink, drawBuffer, this);
    }
    void Flush() override {}
    void Validate() override {}
    void FlushAll() override {}
    bool InBeginEnd() override { return open; }
    void Activate() override {}
    void Configure(MUINT32, MUINT32) override {}
    void ReselectEmitters() override {}
    void EmitRenderTargets() override {}

    // Every draw entry ends up here, and the branch is chosen at compile time from the entry's
    // index, so each instantiation compiles only the code that fits its arguments.
    template <auto Member, class... A>
    void Handle([[maybe_unused]] A... args) {
        constexpr MUINT32 uiEntry = kDrawEntryIndex<Member>;
        if constexpr (uiEntry == kDrawEntryIndex<&GLDrawEntries::Begin>) {
            open = true;
            current = {"prim", static_cast<GLenum>(args)..., {}};
        } else if constexpr (uiEntry == kDrawEntryIndex<&GLDrawEntries::End>) {
            open = false;
            events.push_back(Normalised(current));
        } else if constexpr (uiEntry == kDrawEntryIndex<&GLDrawEntries::Vertex3fv> ||
                             uiEntry == kDrawEntryIndex<&GLDrawEntries::Vertex4fv>) {
            Vertex(args..., uiEntry == kDrawEntryIndex<&GLDrawEntries::Vertex4fv> ? 4 : 3);
        } else {
            // An entry that isn't decoded becomes an event of its own, so an unexpected draw call
            // shows as a mismatch instead of vanishing.
            events.push_back({"draw entry " + std::to_string(uiEntry), 0, {}});
        }
    }
    void Vertex(const GLfloat* v, MUINT32 n) {
        // The sink calls made so far must be taken in before the vertex is built, because GL gives
        // a vertex the attributes current when it is issued.
        decoder.Consume(sink.calls);
        // A three-component vertex gets w = 1, so the 3fv and 4fv forms of the same point compare
        // equal.
        std::vector<double> vertex = {v[0], v[1], v[2], n == 4 ? v[3] : 1.0};
        for (const auto& [name, values] : decoder.state) vertex.insert(vertex.end(), values.begin(), values.end());
        current.vertices.push_back(vertex);
    }

    RecordingSink& sink;
    std::vector<Event>& events;
    Decoder decoder;
    Event current;
    bool open = false;
    MUINT32 batches = 0;
    ListBufferDraw drawBuffer = nullptr;
};

// Commands go into the same vector as the primitives, which makes their order relative to the
// drawing part of the comparison.
class EventCommands final : public GLApiUnimplemented {
public:
    explicit EventCommands(std::vector<Event>& e) : events(e) {}
    void glLoadName(GLuint name) override { events.push_back({"name " + std::to_string(name), 0, {}}); }
    void glEnable(GLenum cap) override { events.push_back({"enable " + std::to_string(cap), 0, {}}); }
    std::vector<Event>& events;
};

struct DecodingThread {
    DecodingThread() {
        record.Init(&draw, &commands, &sink);
        BindCurrentContext(&record);
    }
    // The record is a member and dies with this object, so the thread is bound to the default
    // record again first.
    ~DecodingThread() { BindCurrentContext(&DefaultCurrentRecord); }
    // Starts from an empty log and a fresh decoder, which must go together, and returns a copy, so
    // a later run doesn't change an earlier result. draw.batches is not reset.
    std::vector<Event> Run(DisplayList& l) {
        events.clear();
        draw.decoder = Decoder{};
        sink.calls.clear();
        l.Execute(nullptr, &record);
        return events;
    }
    std::vector<Event> events;
    RecordingSink sink;
    DecodingDrawTable draw{sink, events};
    EventCommands commands{events};
    GLCurrentRecord record{};
};

using Script = void (*)(Recorder&);

// The second vertex has no colour of its own and takes the first one's, so a batch has to carry
// current attributes forward to match.
void Triangle(Recorder& r, GLfloat x) {
    r.Begin(glenum::TRIANGLES);
    r.Color3(x, 0.5f, 0);
    r.Vertex(x, 0, 0);
    r.Vertex(x, 1, 0);
    r.Color3(x, 0.25f, 1);
    r.Vertex(x, 1, 1);
    r.End();
}
void TexturedTriangle(Recorder& r, GLfloat x) {
    r.Begin(glenum::TRIANGLES);
    r.Color3(x, 0.5f, 0);
    r.TexCoord2(x, 2);
    r.Vertex(x, 0, 0);
    r.Vertex(x, 1, 0);
    r.TexCoord2(x, 3);
    r.Vertex(x, 1, 1);
    r.End();
}

struct Row {
    const char* name;
    Script script;
    std::vector<MUINT32> rebuilt;  // opcodes of the rebuilt list, DlOpEndOfList left out
};

constexpr MUINT32 B = DlOpGeometryBatch;
// Other tests pick rows by position (0, 5 and 9), so a new row belongs at the end.
const Row kRows[] = {
    {"two triangles, nothing between: one batch", [](Recorder& r) { Triangle(r, 1), Triangle(r, 2); }, {B}},
    {"a colour between: two batches and the colour",
     [](Recorder& r) { Triangle(r, 1), r.Color3(0, 0, 1), Triangle(r, 2); },
     {B, DlOpColor3fv, B}},
    {"a command between", [](Recorder& r) { Triangle(r, 1), r.Enable(0x0B50), Triangle(r, 2); }, {B, DlOpEnable, B}},
    {"texture coordinates from the second on: two batches side by side",
     [](Recorder& r) { Triangle(r, 1), TexturedTriangle(r, 2), TexturedTriangle(r, 3); },
     {B, B}},
    {"one normal between: folded",
     [](Recorder& r) {
         // This normal comes before any primitive and stays a node. The two later ones go into the
         // batches, so no normal node is left between them.
         r.Normal(0, 0, 1);
         Triangle(r, 1);
         r.Normal(0, 1, 0);
         Triangle(r, 2);
         r.Normal(1, 0, 0);
         Triangle(r, 3);
     },
     {DlOpNormal3fv, B, B}},
    {"one name between: kept in the batch",
     [](Recorder& r) {
         r.LoadName(5);
         Triangle(r, 1);
         r.LoadName(6);
         Triangle(r, 2);
         r.LoadName(7);
         r.Normal(0, 1, 0);
         Triangle(r, 3);
     },
     {DlOpLoadName, B, B}},
    {"two names between: a group starts",
     [](Recorder& r) { Triangle(r, 1), r.LoadName(6), r.LoadName(7), Triangle(r, 2); },
     {B, DlOpLoadName, DlOpLoadName, B}},
    {"a line loop and a quad strip",
     [](Recorder& r) {
         // Two different modes with nothing between them and the same vertex form still share one
         // batch.
         r.Begin(2);
         for (GLfloat x : {0.0f, 1.0f, 2.0f, 3.0f}) r.Vertex(x, x * x, 0);
         r.End();
         r.Begin(8);
         for (GLfloat x : {0.0f, 1.0f, 0.0f, 1.0f, 2.0f, 3.0f}) r.Vertex(x, 1, 0);
         r.End();
     },
     {B}},
    {"trimmed triangles and quads",
     [](Recorder& r) {
         // Five triangle vertices draw one triangle, and seven quad vertices below draw one quad.
         // The quads also use four components where the triangles use three, yet one batch is
         // expected.
         r.Begin(glenum::TRIANGLES);
         for (int i = 0; i < 5; ++i) r.Vertex(static_cast<GLfloat>(i), 0, 0);
         r.End();
         r.Begin(7);
         for (int i = 0; i < 7; ++i) r.Vertex4(static_cast<GLfloat>(i), 1, 0, 2);
         r.End();
     },
     {B}},
    {"a primitive kept as recorded between groups; its gap stays",
     [](Recorder& r) {
         Triangle(r, 1);
         // Two vertices make no triangle, so this primitive keeps its nodes. The normal and name
         // after it stay nodes too, though in other rows such a gap is folded into a batch.
         r.Begin(glenum::TRIANGLES);
         r.Vertex(0, 0, 0);
         r.Vertex(1, 0, 0);
         r.End();
         r.Normal(0, 1, 0);
         r.LoadName(3);
         Triangle(r, 2);
     },
     {B, DlOpBegin, DlOpVertex3fv, DlOpVertex3fv, DlOpEnd, DlOpNormal3fv, DlOpLoadName, B}},
    {"four-byte colours and points",
     [](Recorder& r) {
         r.Begin(0);
         // Red is the lowest byte, so this is red 16, green 0, blue 255, alpha 128. The next point
         // switches to a float colour within the same primitive, and the batch has to hold both.
         r.Color4ub(0x80FF0010);
         r.Vertex(1, 2, 3);
         r.Color4(0.5f, 0.5f, 0.5f, 1);
         r.Vertex(4, 5, 6);
         r.End();
     },
     {B}},
};

class ListFixture : public gltest::GLDispatchTest {
protected:
    // Records a script into a new list under the option byte.
    DisplayList* Compile(Script script, MUINT8 ucOptions) {
        // Holds only while recording; on return the previous options are back. A test that needs
        // the byte during execution must set it again itself.
        Options o(ucOptions);
        DisplayList* l = MNew<DisplayList>();
        Recorder r(*l);
        script(r);
        l->Finish();
        lists.push_back(l);
        return l;
    }
    void TearDown() override {
        for (DisplayList* l : lists) MDelete(l);
        GLDispatchTest::TearDown();
    }
    std::vector<DisplayList*> lists;
};

class Optimizer : public ListFixture, public ::testing::WithParamInterface<MUINT8> {};

TEST_P(Optimizer, ExecutionsOneAndTwoDrawWhatTheUntrackedListDraws) {
    const MUINT8 ucOptions = GetParam();
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        DisplayList* plain = Compile(row.script, 1);
        DisplayList* tracked = Compile(row.script, ucOptions);
        ASSERT_TRUE(tracked->Tracked());
        DecodingThread t;
        const std::vector<Event> expected = t.Run(*plain);
        ASSERT_FALSE(expected.empty());
        // The rebuild happens inside the first Run, after Compile has restored the options, so the
        // byte is set once more here.
        Options o(ucOptions);
        EXPECT_EQ(t.Run(*tracked), expected) << "the first execution, while the list is rebuilt";
        // The first execution must draw without going through a batch node, even though it builds
        // them.
        EXPECT_EQ(t.draw.batches, 0u);
        std::vector<MUINT32> ops = Opcodes(*tracked);
        ASSERT_EQ(ops.back(), static_cast<MUINT32>(DlOpEndOfList));
        ops.pop_back();
        EXPECT_EQ(ops, row.rebuilt);
        EXPECT_EQ(tracked->Blocks(), 1u);
        EXPECT_EQ(tracked->PrimitiveRecords(), 0u);
        EXPECT_EQ(t.Run(*tracked), expected) << "the second execution, from the batches";
        // The counter was 0 after the first execution, so this also shows that each batch node was
        // executed exactly once in the second.
        EXPECT_EQ(t.draw.batches, static_cast<MUINT32>(std::count(row.rebuilt.begin(), row.rebuilt.end(), B)));
        EXPECT_EQ(t.Run(*plain), expected) << "the plain list is never rebuilt";
    }
}

INSTANTIATE_TEST_SUITE_P(NotIndexedAndIndexed, Optimizer, ::testing::Values(MUINT8{0}, MUINT8{4}));

class Rebuilt : public ListFixture {};

TEST_F(Rebuilt, AListWithoutPrimitivesIsWalkedAsRecorded) {
    DisplayList* l = Compile([](Recorder& r) { r.Enable(0x0B50), r.Color3(1, 0, 0); }, 0);
    MUINT8* pucBlock = l->FirstBlock();
    DecodingThread t;
    // 0x0B50 is 2896 in decimal. The colour goes to the sink and makes no event, since no vertex
    // follows to carry it.
    EXPECT_EQ(t.Run(*l), (std::vector<Event>{{"enable 2896", 0, {}}}));
    // The same first block means that the nodes were left in place; the cleared flag below means
    // that later executions don't try again.
    EXPECT_EQ(l->FirstBlock(), pucBlock);
    EXPECT_EQ(l->m_uiOptimizeAtFirstExecution, 0u);
}

TEST_F(Rebuilt, GroupsCountTheirPrimitivesVerticesAndNames) {
    DisplayList* l = Compile(kRows[5].script, 0);
    DecodingThread t;
    t.Run(*l);
    // The name before the first primitive is copied; the batch of the second
    // and third keeps name 6 and 7 in front of them, the normal folded.
    std::vector<GeometryBatch*> batches;
    // Has to come after Run, as the batch nodes exist only once the first execution has rebuilt
    // the list.
    for (MUINT32* p = l->FirstNode(); p != nullptr; p = DisplayList::NextNode(p))
        if (p[0] == GeometryBatch::kHeader) batches.push_back(GeometryBatch::AtNode(reinterpret_cast<MUINT8*>(p)));
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(l->AttachedObjects(), 2u) << "the list tells its batches when it goes";
    EXPECT_EQ(batches[0]->PrimitiveCount(), 2u);
    EXPECT_EQ(batches[0]->m_puiKeptCounts[0], 0u);
    EXPECT_EQ(batches[0]->m_puiKeptCounts[1], 1u);
    EXPECT_EQ(batches[1]->PrimitiveCount(), 1u);
    EXPECT_EQ(batches[1]->m_puiKeptCounts[0], 1u) << "a new format: the batch lies right after the first";
    EXPECT_EQ(batches[1]->Codes()[attribslot::kNormal], 2);
    // Two triangles of three vertices at 28 bytes each, 168 bytes in all.
    EXPECT_EQ(batches[0]->VertexBytes(), 6u * 28);
}

TEST_F(Rebuilt, VideoMemoryByThresholdAndOptionBits) {
    struct Case {
        MUINT8 options;
        MUINT16 threshold;
        bool video;
    } cases[] = {
        {0, 0, true},                     // threshold 0: every batch
        {0, 43, false},                   // 6 vertices x 28 bytes = 168 < 4 x 43
        {0, 42, true},                    // 168 >= 168
        {0x10, 6, true},                  // counted in vertices
        {0x10, 7, false}, {2, 0, false},  // never in video memory
        {4, 0, false},                    // indexed batches are replayed
    };
    for (const Case& c : cases) {
        // Set around both recording and execution. Compile nests its own Options with threshold 0
        // and restores this one on return, so c.threshold is in force when Run rebuilds the list.
        Options o(c.options, c.threshold);
        DisplayList* l = Compile(kRows[0].script, c.options);
        DecodingThread t;
        t.Run(*l);
        GeometryBatch* b = GeometryBatch::AtNode(reinterpret_cast<MUINT8*>(l->FirstNode()));
        ASSERT_EQ(l->FirstNode()[0], GeometryBatch::kHeader);
        EXPECT_EQ(b->m_bVideoMemory, c.video) << int(c.options) << " " << c.threshold;
    }
}

TEST_F(Rebuilt, UnitsFourToSevenStayAsRecorded) {
    DisplayList* l = Compile(
        [](Recorder& r) {
            r.Begin(0);
            // One coordinate on unit 5 is enough to keep the whole primitive out of a batch; its
            // opcodes must come back in the recorded order.
            r.MultiTexCoord(5, {0.5f, 0.25f});
            r.Vertex(1, 1, 1);
            r.End();
        },
        0);
    DecodingThread t;
    const std::vector<Event> first = t.Run(*l);
    std::vector<MUINT32> ops = Opcodes(*l);
    EXPECT_EQ(ops, (std::vector<MUINT32>{DlOpBegin, DlOpMultiTexCoord2fv, DlOpVertex3fv, DlOpEnd, DlOpEndOfList}));
    EXPECT_EQ(t.Run(*l), first);
}

// Fails every allocation after the first uiLeft; keeps the blocks it handed
// out that are still live.
class FailingAllocator : public IAllocator {
public:
    FailingAllocator(IAllocator* poReal, MUINT32 uiLeft) : m_poReal(poReal), m_uiLeft(uiLeft) {}
    void* Alloc(MUINT32 uiSize) override {
        if (m_uiLeft == 0) return nullptr;
        m_uiLeft -= 1;
        void* pv = m_poReal->Alloc(uiSize);
        if (pv != nullptr) live.insert(pv);
        return pv;
    }
    // Also takes blocks that the real allocator handed out before the swap: erasing an unknown
    // pointer from the set does nothing, and the block goes back to its owner.
    void Free(void* pv) override {
        live.erase(pv);
        m_poReal->Free(pv);
    }
    std::set<void*> live;

private:
    IAllocator* m_poReal;
    MUINT32 m_uiLeft;
};

TEST_P(Optimizer, AllocationFailuresLeakNothingAndLeaveListsCallable) {
    const MUINT8 ucOptions = GetParam();
    const Row& row = kRows[9];  // groups, a primitive kept as recorded, a folded normal and a name
    DisplayList* plain = Compile(row.script, 1);
    DecodingThread t;
    const std::vector<Event> expected = t.Run(*plain);
    IAllocator* poReal = g_poAllocator;
    // Moves the point of failure along: with 0 the first allocation after the swap fails, with 3
    // the fourth. The list is compiled before the swap, so recording uses up none of the
    // allowance.
    for (MUINT32 uiLeft = 0; uiLeft < 4; ++uiLeft) {
        SCOPED_TRACE(uiLeft);
        DisplayList* tracked = Compile(row.script, ucOptions);
        // This test deletes the list itself; left in the vector, it would be deleted a second time
        // by TearDown.
        lists.pop_back();
        Options o(ucOptions);
        FailingAllocator oFailing(poReal, uiLeft);
        g_poAllocator = &oFailing;
        EXPECT_EQ(t.Run(*tracked), expected);
        EXPECT_EQ(t.Run(*tracked), expected);
        g_poAllocator = poReal;
        EXPECT_EQ(t.Run(*tracked), expected);
        // The list is deleted through the failing allocator so that its frees are seen; freed
        // through the real one, the blocks would stay in live and count as leaks.
        g_poAllocator = &oFailing;
        MDelete(tracked);
        g_poAllocator = poReal;
        EXPECT_TRUE(oFailing.live.empty()) << oFailing.live.size() << " blocks left";
    }
}

}  // namespace
}  // namespace listgeo
