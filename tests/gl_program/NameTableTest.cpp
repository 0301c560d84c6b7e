// The share group's name tables and the object base: names and handles as
// the application sees them, reserved names, reuse after release, exhaustion,
// and lifetimes through references.
#include <string>
#include <thread>
#include <vector>

#include "Common/ICD/GL/Program/ObjectNameTable.h"
#include "Common/ICD/GLSLCompiler/Include/InfoSink.h"
#include "ProgramTestSupport.h"

namespace {

// Gives each test fresh tables and a count of destroyed objects. The allocator scope is set up
// before the tables and torn down after them, since the tables and the objects come from MNew and
// must go while it is still in place.
class NameTableTest : public AllocatorScope {
protected:
    void SetUp() override {
        AllocatorScope::SetUp();
        m_poShared = MNew<SharedObjectNameTable>();
        ASSERT_NE(m_poShared, nullptr);
    }
    void TearDown() override {
        // Deleting the tables also destroys the objects still registered. A test that deletes them
        // itself must set the pointer to null, which makes this delete do nothing.
        delete static_cast<SharedObjectNameTableBase*>(m_poShared);
        AllocatorScope::TearDown();
    }
    // The caller owns the new object until a registration succeeds; from then on the tables hold
    // that reference. After a failed registration it is still the caller's to drop.
    CountedObject* Make(GLenum eType = GLSLObject::kProgramObjectType) {
        return MNew<CountedObject>(&m_iDestroyed, eType);
    }

    SharedObjectNameTable* m_poShared = nullptr;
    // Read by the tests to see when an object's last reference went, not merely when its name was
    // released.
    int m_iDestroyed = 0;
};

// Handles 1 to 3 are every context's own programs: the tables' start at 4.
constexpr MUINT32 kFirst = SharedObjectNameTable::kFirstHandle;
static_assert(kFirst == 4 && SharedObjectNameTable::kFixedFunctionVertexHandle == 3);

TEST_F(NameTableTest, ProgramsAndShadersShareNamesAndHandlesStartAtFour) {
    struct Row {
        GLenum type;
        MUINT32 name, handle;
    };
    // Names 1/4 then 2/5, whether program or shader.
    const Row kRows[] = {{GLSLObject::kShaderObjectType, 1, 4},
                         {GLSLObject::kProgramObjectType, 2, 5},
                         {GLSLObject::kProgramObjectType, 3, 6}};
    // Shaders and programs draw from one sequence, so the handle is the name plus 3 whatever the
    // type. The lookup under the other kind finds nothing, because each kind has its own names.
    for (const Row& r : kRows) {
        CountedObject* po = Make(r.type);
        EXPECT_EQ(m_poShared->Register(po, kGlslObjectKind), r.name);
        EXPECT_EQ(po->Name(), r.name);
        EXPECT_EQ(po->Handle(), r.handle);
        EXPECT_EQ(po->Kind(), kGlslObjectKind);
        EXPECT_EQ(po->Type(), r.type);
        EXPECT_EQ(m_poShared->Find(kGlslObjectKind, r.name), po);
        EXPECT_EQ(m_poShared->Find(kArbProgramKind, r.name), nullptr);
    }
}

TEST_F(NameTableTest, RegistrationSetsHandleThenNameThenKind) {
    // Notes each setter call before passing it on to the base, so the string shows both the order
    // and the values.
    class OrderObject : public GLSLObject {
    public:
        OrderObject() : GLSLObject(kProgramObjectType) {}
        void SetHandle(MUINT32 v) override {
            order += "h" + std::to_string(v);
            GLSLObject::SetHandle(v);
        }
        void SetName(MUINT32 v) override {
            order += "n" + std::to_string(v);
            GLSLObject::SetName(v);
        }
        void SetKind(MUINT32 v) override {
            order += "k" + std::to_string(v);
            GLSLObject::SetKind(v);
        }
        std::string order;
    };
    OrderObject* po = MNew<OrderObject>();
    ASSERT_EQ(m_poShared->Register(po, kArbProgramKind), 1u);
    // Handle 4, name 1, kind 1, in that order.
    EXPECT_EQ(po->order, "h4n1k1");
}

TEST_F(NameTableTest, KindAboveOneNamesNoTable) {
    CountedObject* po = Make();
    // The refused call must leave no trace: handle still 0 and no name or handle used up, which
    // the last registration of this test confirms.
    EXPECT_EQ(m_poShared->Register(po, 2), 0u);
    EXPECT_EQ(po->Handle(), 0u);
    EXPECT_EQ(m_poShared->Find(2, 1), nullptr);
    EXPECT_FALSE(m_poShared->Acquire(2, 1));
    // Still the caller's; the next registration gets the first name and handle.
    EXPECT_EQ(m_poShared->Register(po, kGlslObjectKind), 1u);
    EXPECT_EQ(po->Handle(), kFirst);
}

TEST_F(NameTableTest, GeneratedNamesAreReservedAndSkipChosenOnes) {
    ObjectNameTable& oArb = m_poShared->Names(kArbProgramKind);
    MUINT32 auiNames[3] = {};
    ASSERT_EQ(oArb.GenerateNames(3, auiNames), 1u);
    EXPECT_EQ(std::vector<MUINT32>(auiNames, auiNames + 3), (std::vector<MUINT32>{1, 2, 3}));
    EXPECT_EQ(m_poShared->Find(kArbProgramKind, 2), nullptr);  // reserved, no object
    // Binding the reserved name 2 fills it with a new program.
    CountedObject* po = Make();
    EXPECT_EQ(m_poShared->RegisterName(po, kArbProgramKind, 2), 2u);
    EXPECT_EQ(m_poShared->Find(kArbProgramKind, 2), po);
    EXPECT_EQ(po->Handle(), kFirst);
    // Filling the reserved name 2 does not move the counter, which stands at 4 after handing out 1
    // to 3.
    EXPECT_EQ(oArb.NextName(), 4u);
}

TEST_F(NameTableTest, BindTenThenGenerateTwelveSkipsTen) {
    CountedObject* po = Make();
    // A name chosen by the application leaves the counter at the start, so generating begins at 1
    // and has to step over 10 when it gets there. Twelve names therefore end at 13.
    ASSERT_EQ(m_poShared->RegisterName(po, kArbProgramKind, 10), 10u);
    MUINT32 auiNames[12] = {};
    ASSERT_EQ(m_poShared->Names(kArbProgramKind).GenerateNames(12, auiNames), 1u);
    EXPECT_EQ(std::vector<MUINT32>(auiNames, auiNames + 12),
              (std::vector<MUINT32>{1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13}));
}

TEST_F(NameTableTest, SetIfFreeOnBoundNameChangesNothing) {
    ObjectNameTable& oArb = m_poShared->Names(kArbProgramKind);
    CountedObject* po = Make();
    ASSERT_EQ(m_poShared->Register(po, kArbProgramKind), 1u);
    const MUINT32 uiNext = oArb.NextName();
    CountedObject* poOther = Make();
    // Zero reports that the name is taken. The holder, the counter and the size must all stay as
    // they were.
    EXPECT_EQ(oArb.SetIfFree(poOther, 1), 0u);
    EXPECT_EQ(oArb.Find(1), po);
    EXPECT_EQ(oArb.NextName(), uiNext);
    EXPECT_EQ(oArb.Size(), 1u);
    // Nor does a second application-chosen registration of the name.
    EXPECT_EQ(m_poShared->RegisterName(poOther, kArbProgramKind, 1), 0u);
    EXPECT_EQ(poOther->Handle(), 0u);
    // Neither attempt took the object over, so the test drops the reference itself, and the count
    // shows it was the last one.
    poOther->DropReference();
    EXPECT_EQ(m_iDestroyed, 1);
}

TEST_F(NameTableTest, GenerateZeroNamesWritesNothing) {
    MUINT32 uiSentinel = 0xDEAD;
    // Asking for no names is a success, not an error, and the output is left alone.
    EXPECT_EQ(m_poShared->Names(kArbProgramKind).GenerateNames(0, &uiSentinel), 1u);
    EXPECT_EQ(uiSentinel, 0xDEADu);
    EXPECT_EQ(m_poShared->Names(kArbProgramKind).Size(), 0u);
}

TEST_F(NameTableTest, ReleasedNameIsHandedOutAgain) {
    CountedObject* apo[3];
    for (CountedObject*& po : apo) {
        po = Make();
        m_poShared->Register(po, kGlslObjectKind);
    }
    // Unregistering drops the tables' reference, the only one here, so the object dies at once and
    // both its name and its handle become free.
    m_poShared->Unregister(apo[1]);  // name 2, handle 5
    EXPECT_EQ(m_iDestroyed, 1);
    EXPECT_EQ(m_poShared->Find(kGlslObjectKind, 2), nullptr);
    CountedObject* po = Make();
    EXPECT_EQ(m_poShared->Register(po, kGlslObjectKind), 2u);
    EXPECT_EQ(po->Handle(), 5u);
    // The counter steps over the names still in use.
    EXPECT_EQ(m_poShared->Register(Make(), kGlslObjectKind), 4u);
}

TEST_F(NameTableTest, WrappedCounterHandsOutNoMoreNames) {
    // Starts two names below the wrap, so running out can be tested without handing out four
    // billion names.
    ObjectNameTable oTable(0xFFFFFFFEu);
    MUINT32 auiNames[3] = {0, 0, 0xAB};
    // The last two names, then the counter wraps with a name still asked for.
    EXPECT_EQ(oTable.GenerateNames(3, auiNames), 0u);
    EXPECT_EQ(auiNames[0], 0xFFFFFFFEu);
    EXPECT_EQ(auiNames[1], 0xFFFFFFFFu);
    EXPECT_EQ(auiNames[2], 0xABu);
    // Zero is never a valid name, so a counter at 0 means the table has run out, and from then on
    // each request returns 0.
    EXPECT_EQ(oTable.NextName(), 0u);
    EXPECT_EQ(oTable.GenerateName(nullptr), 0u);
    // Releasing does not revive a counter that ran out.
    oTable.Release(0xFFFFFFFEu);
    EXPECT_EQ(oTable.GenerateName(nullptr), 0u);
    EXPECT_EQ(oTable.GenerateNames(1, auiNames), 0u);
}

TEST_F(NameTableTest, LastNameHandedOutExhaustsTheTable) {
    // The highest 32-bit value is itself still a usable name. Only the request after it fails.
    ObjectNameTable oTable(0xFFFFFFFFu);
    EXPECT_EQ(oTable.GenerateName(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(oTable.GenerateName(nullptr), 0u);
}

TEST_F(NameTableTest, FoundObjectOutlivesItsDeletionUntilReleased) {
    CountedObject* po = Make();
    ASSERT_EQ(m_poShared->Register(po, kGlslObjectKind), 1u);
    {
        GLSLObjectRef oRef = m_poShared->Acquire(kGlslObjectKind, 1);
        ASSERT_EQ(oRef.Get(), po);
        // Takes the name away while oRef still holds a reference. The object stays alive and keeps
        // reporting name 1 until the inner scope ends.
        m_poShared->Unregister(po);
        EXPECT_EQ(m_poShared->Find(kGlslObjectKind, 1), nullptr);
        EXPECT_EQ(m_iDestroyed, 0);
        EXPECT_EQ(oRef->Name(), 1u);
    }
    EXPECT_EQ(m_iDestroyed, 1);
}

TEST_F(NameTableTest, ReservedNameFindsNothingAndHandleLookupFindsObjects) {
    MUINT32 uiName = 0;
    m_poShared->Names(kArbProgramKind).GenerateNames(1, &uiName);
    // A reserved name has no object behind it, so acquiring it gives an empty reference, as an
    // unknown name would.
    EXPECT_FALSE(m_poShared->Acquire(kArbProgramKind, uiName));
    EXPECT_FALSE(m_poShared->AcquireHandle(1));  // reserved handles
    EXPECT_FALSE(m_poShared->AcquireHandle(2));
    EXPECT_FALSE(m_poShared->AcquireHandle(3));
    CountedObject* po = Make();
    m_poShared->Register(po, kGlslObjectKind);
    EXPECT_EQ(m_poShared->AcquireHandle(4).Get(), po);
}

TEST_F(NameTableTest, DestroyingTheTablesDestroysRemainingObjects) {
    // The remainder alternates between kinds 0 and 1, so objects are left in both tables.
    for (int i = 0; i < 5; ++i) m_poShared->Register(Make(), i % 2);
    GLSLObjectRef oHeld = m_poShared->Acquire(kGlslObjectKind, 1);
    delete static_cast<SharedObjectNameTableBase*>(m_poShared);
    // Keeps TearDown from deleting the tables a second time.
    m_poShared = nullptr;
    EXPECT_EQ(m_iDestroyed, 4);  // the held one goes with its holder
    oHeld.Reset();
    EXPECT_EQ(m_iDestroyed, 5);
}

TEST_F(NameTableTest, ConcurrentRegistrationsGetDistinctNamesAndHandles) {
    constexpr int kThreads = 4, kEach = 200;
    std::vector<std::thread> aoThreads;
    // Sized before the threads start, so each thread appends only to its own element and the outer
    // vector never moves.
    std::vector<std::vector<CountedObject*>> aaoMade(kThreads);
    for (int t = 0; t < kThreads; ++t)
        aoThreads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                CountedObject* po = Make();
                m_poShared->Register(po, kGlslObjectKind);
                aaoMade[t].push_back(po);
                // The reference is dropped at once. It mixes lookups with registrations from other
                // threads, and cannot destroy the object, as the tables still hold it.
                if (i % 3 == 0) m_poShared->Acquire(kGlslObjectKind, po->Name());
            }
        });
    // All threads must be done before the lists they filled are read.
    for (std::thread& o : aoThreads) o.join();
    std::vector<bool> abNames(kThreads * kEach + 1), abHandles(kThreads * kEach + 3);
    for (const auto& a : aaoMade)
        for (CountedObject* po : a) {
            // The bound is checked before the name is used as an index. With 800 objects, names
            // stay at or below 800.
            ASSERT_LE(po->Name(), static_cast<MUINT32>(kThreads * kEach));
            ASSERT_FALSE(abNames[po->Name()]);
            abNames[po->Name()] = true;
            ASSERT_GE(po->Handle(), kFirst);
            ASSERT_FALSE(abHandles[po->Handle()]);
            abHandles[po->Handle()] = true;
        }
}

TEST(InfoLogPrefix, SeverityPrefixes) {
    struct Row {
        MUINT32 severity;
        const char* text;
    };
    // Severity 0 adds nothing, and 7 stands for a value without a prefix of its own.
    const Row kRows[] = {
        {0, ""},       {1, "WARNING: "},     {2, "ERROR: "}, {3, "INTERNAL ERROR: "}, {4, "UNIMPLEMENTED: "},
        {5, "NOTE: "}, {7, "UNKOWN ERROR: "}};
    for (const Row& r : kRows) {
        TInfoSink oSink;
        // Text already in the sink shows that the prefix is appended rather than replacing it.
        oSink.info.write("x");
        AppendInfoLogPrefix(oSink, r.severity);
        EXPECT_EQ(oSink.info.getText(), std::string("x") + r.text) << r.severity;
        EXPECT_TRUE(oSink.debug.getText().empty());
    }
}

TEST(GLSLNames, EqualityIsExactStringComparison) {
    EXPECT_TRUE(GLSLNameEquals("color", "color"));
    EXPECT_FALSE(GLSLNameEquals("color", "colour"));
    // An array's first element and its bare name are different strings here; no index is stripped
    // before comparing.
    EXPECT_FALSE(GLSLNameEquals("a[0]", "a"));
}

}  // namespace
