// Through the entry points of a current context: a list compiled with
// tracking is rebuilt at its first glCallList and drawn from its batches at
// the second; the hardware path submits the same vertices every time as for
// the list compiled untracked, and the current attributes afterwards are the
// same.
#include <unistd.h>

#include "Common/ICD/GL/Lists/DisplayList.h"
#include "Common/ICD/GL/Vertex/VertexPath.h"
#include "gl_immediate/ImmediateSupport.h"

namespace listgeo {
namespace {

using gltest::BatchRecorder;
using gltest::SubmittedBatch;

void Geometry() {
    GLEntry::glNormal3f(0, 0, 1);
    GLEntry::glBegin(glenum::TRIANGLES);
    GLEntry::glColor4ub(255, 0, 0, 255);
    GLEntry::glTexCoord2f(0, 0);
    GLEntry::glVertex3f(0, 0, 0);
    GLEntry::glColor3f(0, 1, 0);
    GLEntry::glTexCoord2f(1, 0);
    GLEntry::glVertex3f(1, 0, 0);
    GLEntry::glColor3f(0, 0, 1);
    GLEntry::glTexCoord2f(1, 1);
    GLEntry::glVertex3f(1, 1, 0);
    GLEntry::glVertex3f(5, 5, 5);  // an incomplete fourth vertex
    GLEntry::glEnd();
    GLEntry::glNormal3f(0, 1, 0);
    GLEntry::glLoadName(4);
    GLEntry::glBegin(7);
    for (int i = 0; i < 4; ++i) {
        GLEntry::glColor3f(static_cast<GLfloat>(i) / 4, 0, 0);
        GLEntry::glTexCoord2f(static_cast<GLfloat>(i), 2);
        GLEntry::glVertex2f(static_cast<GLfloat>(i), 1);
    }
    GLEntry::glEnd();
    GLEntry::glBegin(2);
    GLEntry::glVertex3f(0, 0, 0);
    GLEntry::glVertex3f(1, 0, 0);
    GLEntry::glVertex3f(0, 1, 0);
    GLEntry::glEnd();
}

class EndToEnd : public gltest::ImmediateTest {
protected:
    struct Drawn {
        std::vector<std::pair<GLenum, std::vector<MUINT8>>> batches;
        std::vector<MUINT32> color, tex;
        bool operator==(const Drawn&) const = default;
        friend void PrintTo(const Drawn& d, std::ostream* os) {
            for (const auto& [mode, bytes] : d.batches) {
                *os << "\n mode " << mode << ":";
                for (size_t i = 0; i < bytes.size(); i += 4) {
                    GLfloat f;
                    memcpy(&f, bytes.data() + i, 4);
                    *os << " " << f;
                }
            }
            *os << "\n colour " << std::hex;
            for (MUINT32 w : d.color) *os << w << " ";
            *os << " tex ";
            for (MUINT32 w : d.tex) *os << w << " ";
        }
    };
    // Compiles the geometry into list n under the option byte.
    void Compile(GLuint n, MUINT8 ucOptions) {
        const MUINT8 ucSaved = g_oDisplayListOptions.optionByte;
        g_oDisplayListOptions.optionByte = ucOptions;
        GLEntry::glNewList(n, 0x1300);
        Geometry();
        GLEntry::glEndList();
        g_oDisplayListOptions.optionByte = ucSaved;
    }
    Drawn Call(GLuint n) {
        BatchRecorder r;
        r.Attach(Hardware());
        GLEntry::glColor3f(0.5f, 0.5f, 0.5f);
        GLEntry::glCallList(n);
        GLEntry::glFlush();
        Hardware()->SetSubmitObserver(nullptr, nullptr);
        Drawn d;
        for (const SubmittedBatch& b : r.batches) {
            // The path may submit a line loop as the strip that closes it.
            std::vector<MUINT8> bytes = b.bytes;
            if (b.mode == 2 && b.Count() > 0) bytes.insert(bytes.end(), b.bytes.begin(), b.bytes.begin() + b.stride);
            d.batches.push_back({b.mode == 2 ? 3u : b.mode, bytes});
        }
        d.color = ColorBits();
        d.tex = TexBits(0);
        return d;
    }
};

TEST_F(EndToEnd, TrackedListsDrawWhatUntrackedListsDraw) {
    for (MUINT8 ucOptions : {MUINT8{0}, MUINT8{4}}) {
        Compile(1, 1);
        Compile(2, ucOptions);
        const Drawn expected = Call(1);
        ASSERT_FALSE(expected.batches.empty());
        EXPECT_EQ(Call(2), expected) << "the first call, rebuilding the list";
        EXPECT_EQ(Call(2), expected) << "the second call, from the batches";
        EXPECT_EQ(Call(1), expected);
        EXPECT_EQ(GLEntry::glGetError(), 0u);
        GLEntry::glDeleteLists(1, 2);
    }
}

}  // namespace
}  // namespace listgeo
