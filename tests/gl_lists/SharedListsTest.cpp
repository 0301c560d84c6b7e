// Contexts that share their lists compile at the same time on two threads:
// each compiles into a slot of its own, so every list holds exactly the
// commands of the context that defined it.
#include <condition_variable>
#include <mutex>

#include "gl_context/ContextTestSupport.h"

namespace listtest {
namespace {

namespace E = GLEntry;
constexpr GLenum kCompile = 0x1300, kModelView = 0x1700, kModelViewMatrix = 0x0BA6;

// Lets the threads take their steps in turn.
class Turns {
public:
    void Await(int n) {
        std::unique_lock<std::mutex> lock(m_oMutex);
        m_oChanged.wait(lock, [&] { return m_iTurn == n; });
    }
    void Pass() {
        {
            std::lock_guard<std::mutex> lock(m_oMutex);
            ++m_iTurn;
        }
        m_oChanged.notify_all();
    }

private:
    std::mutex m_oMutex;
    std::condition_variable m_oChanged;
    int m_iTurn = 0;
};

class SharedListsTest : public ctxtest::HeadlessTest {};

TEST_F(SharedListsTest, ContextsCompilingAtOnceEachKeepTheirOwnCommands) {
    GLContext* poA = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    GLContext* poB = tb::ICDCreateContext(tb::kFormatDoubleD24S8);
    ASSERT_NE(poA, nullptr);
    ASSERT_NE(poB, nullptr);
    ASSERT_TRUE(poB->ShareLists(poA));
    Turns turns;
    // Turns 0 and 2 are the first context's, 1 and 3 the second's: the two
    // lists are open at the same time.
    auto compile = [&](GLContext* poContext, GLuint uiName, GLfloat fStep, int iFirstTurn) {
        EXPECT_TRUE(tb::ICDMakeCurrent(poContext, 64, 48));
        turns.Await(iFirstTurn);
        E::glNewList(uiName, kCompile);
        E::glTranslatef(fStep, 0, 0);
        turns.Pass();
        turns.Await(iFirstTurn + 2);
        E::glTranslatef(2 * fStep, 0, 0);
        E::glEndList();
        turns.Pass();
        tb::ICDMakeCurrent(nullptr, 0, 0);
    };
    std::thread a(compile, poA, 1, 1.0f, 0), b(compile, poB, 2, 10.0f, 1);
    a.join();
    b.join();

    ASSERT_TRUE(tb::ICDMakeCurrent(poA, 64, 48));
    E::glMatrixMode(kModelView);
    GLfloat af[16];
    for (const auto& [uiName, fX] : {std::pair{1u, 3.0f}, std::pair{2u, 30.0f}}) {
        E::glLoadIdentity();
        E::glCallList(uiName);
        E::glGetFloatv(kModelViewMatrix, af);
        EXPECT_EQ(af[12], fX) << "list " << uiName << " moves by its own two steps";
    }
    EXPECT_EQ(E::glGetError(), 0u);
    tb::ICDMakeCurrent(nullptr, 0, 0);
    tb::ICDDeleteContext(poB);
    tb::ICDDeleteContext(poA);
}

}  // namespace
}  // namespace listtest
