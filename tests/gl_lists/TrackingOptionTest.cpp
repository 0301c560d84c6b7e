// A list is tracked (and rebuilt into geometry batches at its first
// execution) under the display-list option in force at its glNewList, not
// under the one in force when the previous list ended.
#include "Common/ICD/GL/Lists/DisplayList.h"
#include "Common/ICD/GL/Lists/GLDisplayListCompiler.h"
#include "gl_context/ContextTestSupport.h"

namespace listtest {
namespace {

class TrackingOptionTest : public ctxtest::ContextTest {
protected:
    void TearDown() override {
        g_oDisplayListOptions = m_oSaved;
        ContextTest::TearDown();
    }
    // Compiles a lit triangle into list n under an option byte and calls it once.
    void CompileAndCall(GLuint uiName, MUINT8 ucOptions) {
        g_oDisplayListOptions.optionByte = ucOptions;
        GLEntry::glNewList(uiName, 0x1300);
        GLEntry::glBegin(0x0004);
        GLEntry::glNormal3f(0, 0, 1);
        GLEntry::glVertex3f(0, 0, 0);
        GLEntry::glVertex3f(1, 0, 0);
        GLEntry::glVertex3f(0, 1, 0);
        GLEntry::glEnd();
        GLEntry::glEndList();
        GLEntry::glCallList(uiName);
        GLEntry::glFlush();
    }
    bool HoldsBatch(GLuint uiName) {
        GLNameTable* poNames = &Context().m_oListCompiler.ListTable()->names;
        const DisplayListEntry* poEntry = GLNameTable::Find(poNames, uiName);
        const DisplayList* poList = poEntry != nullptr ? static_cast<const DisplayList*>(poEntry->poList) : nullptr;
        if (poList == nullptr) return false;
        for (const MUINT32* p = poList->FirstNode(); p != nullptr; p = DisplayList::NextNode(p))
            if (p[0] != listnode::kNextBlock && listnode::Opcode(p[0]) == DlOpGeometryBatch) return true;
        return false;
    }

    DisplayListOptions m_oSaved = g_oDisplayListOptions;
};

TEST_F(TrackingOptionTest, TheOptionAtGlNewListDecides) {
    // Bit 0 set: untracked, walked as recorded. Bit 1 keeps batches in system memory.
    const struct {
        MUINT8 options;
        bool batched;
    } kCases[] = {{1, false}, {2, true}, {1, false}, {3, false}, {2, true}};
    GLuint uiName = 1;
    for (const auto& c : kCases) {
        CompileAndCall(uiName, c.options);
        EXPECT_EQ(HoldsBatch(uiName), c.batched) << "list " << uiName << ", options " << int(c.options);
        ++uiName;
    }
    EXPECT_EQ(GLEntry::glGetError(), 0u);
}

}  // namespace
}  // namespace listtest
