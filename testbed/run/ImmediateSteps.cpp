// r7v-run step of immediate mode: a context made current, attribute
// commands with the format switches they cause and publish, a primitive
// written into the hardware path's vertex buffer and read back, the nodes a
// display list records from client arrays, and the refusal of attributes
// while a vendor fragment shader is defined.
#include <cstdio>
#include <vector>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLEntryPoints.h"
#include "Common/ICD/GL/Context/GLContext.h"
#include "Common/ICD/GL/Lists/GLDrawCompile.h"
#include "Common/ICD/GL/Vertex/GlDeviceAggregate.h"
#include "testbed/board/BoardGlCapabilities.h"
#include "testbed/gl/HeadlessCoreLink.h"
#include "testbed/run/RunSteps.h"

namespace tb {

namespace {

// Prints the publications since the previous call, then moves the caller's mark: a total going
// from 3 to 5 prints 2 and leaves 5. Every call must therefore share one uiPublished.
void PrintFormat(const char* pszAfter, GLAttribSink& s, VertexPath* poPath, MUINT32& uiPublished) {
    std::printf("     %-44s colour mode %d, words %08X %08X, counts %08X, %u publication(s)\n", pszAfter,
                s.ColorModeInstalled(), s.m_uiFormatWord0, s.m_uiFormatWord1, s.m_uiCountWord,
                poPath->m_uiFormatUpdates - uiPublished);
    uiPublished = poPath->m_uiFormatUpdates;
}

// Collects submitted batches for decoding after glEnd. The vertex bytes are copied inside the
// callback, so decoding does not depend on the vertex buffer still holding them; read bytes, not
// batch.data, afterwards.
struct Batches {
    static void Observe(void* pv, const VertexBatch& b) {
        static_cast<Batches*>(pv)->all.push_back({b, std::vector<MUINT8>(b.data, b.data + b.count * b.stride)});
    }
    struct Copy {
        VertexBatch batch;
        std::vector<MUINT8> bytes;
    };
    std::vector<Copy> all;
};

}  // namespace

// The stages share one context and run in order, each starting from the state the last one left.
// The result rests on three things: a current context, at least one observed batch and the
// expected GL error. The other values are printed, not compared.
bool RunImmediate() {
    HeadlessGL oGL(BoardGlCapabilities());
    GLContext* poContext = oGL.Up() ? ICDCreateContext(kFormatDoubleD24S8) : nullptr;
    bool bOk = poContext != nullptr && ICDMakeCurrent(poContext, 64, 48);
    if (!bOk) {
        std::printf("   no context could be made current\n");
        ICDDeleteContext(poContext);
        return false;
    }
    // A reference into the context, valid only until ICDDeleteContext.
    GLAttribSink& s = poContext->m_oAttribSink;
    VertexPath* poPath = poContext->m_poDevice->GetVertexPath();
    MUINT32 uiPublished = 0;
    std::printf("   attribute commands and the per-vertex format they need:\n");
    PrintFormat("bound (revalidated):", s, poPath, uiPublished);
    GLEntry::glColor3f(1.0f, 0.5f, 0.25f);
    PrintFormat("glColor3f(1, 0.5, 0.25): stored", s, poPath, uiPublished);
    GLEntry::glColor4f(1.0f, 0.5f, 0.25f, 0.5f);
    PrintFormat("glColor4f(.., 0.5): colour RGB -> RGBA", s, poPath, uiPublished);
    GLEntry::glTexCoord2f(0.5f, 0.5f);
    PrintFormat("glTexCoord2f: stored", s, poPath, uiPublished);
    GLEntry::glTexCoord3f(0.5f, 0.5f, 0.25f);
    PrintFormat("glTexCoord3f(.., 0.25): unit 0 s,t -> s,t,r", s, poPath, uiPublished);
    GLEntry::glMultiTexCoord4f(0x84C2, 1.0f, 2.0f, 3.0f, 4.0f);
    PrintFormat("glMultiTexCoord4f(unit 2, q 4): s,t -> s,t,r,q", s, poPath, uiPublished);
    // Under GL's classic signed mapping, (2c + 1) / 255, 127 becomes 1, -128 becomes -1 and 0
    // becomes 1/255, about 0.0039, rather than zero.
    GLEntry::glSecondaryColor3b(127, -128, 0);
    // The refusal stage at the end prints its colour through this same reference, whatever sink is
    // in force by then.
    const CurrentAttribRecord& c = *s.CurrentAttributes();
    std::printf("     glSecondaryColor3b(127, -128, 0) stores (%g, %g, %.9g, %.9g)\n", c.secondaryColor[0],
                c.secondaryColor[1], c.secondaryColor[2], c.secondaryColor[3]);

    std::printf("   a triangle through the hardware path's vertex buffer:\n");
    Batches oBatches;
    poPath->SetSubmitObserver(&Batches::Observe, &oBatches);
    AttributePresence oPresence;
    oPresence.texCoord[0] = true;
    // Set before Revalidate, so that the formats are chosen with unit 0 counted as present. The
    // commands above had widened the colour and texture formats, and the triangle is meant to
    // start narrow.
    poPath->SetAttributePresence(oPresence);
    s.Revalidate();  // as a path selection does: the narrowest formats again
    GLEntry::glBegin(0x0004);
    GLEntry::glColor3f(1, 0, 0);
    GLEntry::glTexCoord2f(0, 0);
    GLEntry::glVertex2f(-1, -1);
    GLEntry::glColor3f(0, 1, 0);
    GLEntry::glTexCoord2f(1, 0);
    GLEntry::glVertex3f(1, -1, 0);
    // Alpha 0.5 arrives after two vertices are already written: the same RGB to RGBA change as
    // above, this time inside a primitive.
    GLEntry::glColor4f(0, 0, 1, 0.5f);
    GLEntry::glTexCoord2f(0, 1);
    GLEntry::glVertex3f(0, 1, 0.5f);
    GLEntry::glEnd();
    for (const Batches::Copy& o : oBatches.all) {
        // Each batch is decoded with its own layout and stride, since these may differ between
        // batches. With a stride of 24, vertex 2 starts at byte 48.
        const VertexLayout& l = o.batch.layout;
        std::printf("     batch of %u vertices, %u bytes each: position %u, colour %u, unit 0 %u floats\n",
                    o.batch.count, o.batch.stride, l.position, l.color, l.texCoord[0]);
        for (MUINT32 i = 0; i < o.batch.count; ++i) {
            GLfloat aaf[kWriterCount][4];
            DecodeVertex(l, o.bytes.data() + i * o.batch.stride, aaf);
            std::printf("       (%g, %g, %g, %g) colour (%g, %g, %g, %g) st (%g, %g)\n", aaf[0][0], aaf[0][1],
                        aaf[0][2], aaf[0][3], aaf[kWriterColor][0], aaf[kWriterColor][1], aaf[kWriterColor][2],
                        aaf[kWriterColor][3], aaf[kWriterTexCoord0][0], aaf[kWriterTexCoord0][1]);
        }
    }
    // Checks only that something was submitted, not the decoded values.
    bOk = bOk && !oBatches.all.empty();

    std::printf("   a display list compiled from client arrays (glDrawArrays of two points):\n");
    ClientArraySet oArrays;
    const GLubyte aucColours[8] = {255, 0, 0, 255, 0, 255, 0, 128};
    const GLshort asVertices[4] = {3, 4, -5, 6};
    // Both arrays advance 4 bytes per element: four colour bytes, or two shorts. The second point
    // is (-5, 6) with colour (0, 255, 0, 128).
    oArrays.color = {1, 4, 0x1401, 4, aucColours, 0, 0};
    oArrays.vertex = {1, 2, 0x1402, 4, asVertices, 0, 0};
    DisplayList* poList = MNew<DisplayList>();
    DisplayListCompileSink oCompileSink;
    GLDrawCompile oCompile(&poContext->m_oExec, &oArrays);
    oCompile.SetTargetList(poList, 0, &oCompileSink);
    oCompile.DrawArrays(0x0000, 0, 2);
    // Payload words may hold integers or floats, so each is shown both ways: 3F800000 reads as 1.
    // The copy reinterprets the bits without a pointer cast.
    poList->ForEachNode([](MUINT32 uiHeader, const MUINT32* p) {
        std::printf("     node %06X:", uiHeader);
        for (MUINT32 i = 0; i < listnode::Words(uiHeader); ++i) {
            GLfloat f;
            __builtin_memcpy(&f, &p[i], 4);
            std::printf(" %08X (%g)", p[i], f);
        }
        std::printf("\n");
    });
    MDelete(poList);

    std::printf("   attributes while a vendor fragment shader is defined:\n");
    GLCurrentRecord* poRecord = poContext->m_poCurrentRecord;
    // No shader is defined here; the invalid-operation table and sink are pushed directly.
    // Commands up to the matching pop go to them, so the pair must stay balanced.
    PushAttribSink(poRecord, &poContext->m_oExec, poContext->m_poDevice->GetInvalidOperationDrawTable(),
                   &poContext->m_oInvalidOperationSink);
    GLEntry::glColor3f(0.0f, 0.0f, 0.0f);
    GLEntry::glMultiTexCoord2f(0x84C5, 9.0f, 9.0f);
    PopAttribSink(poRecord);
    // Two commands are refused but one read is enough, as GL keeps the first error until it is
    // fetched. An earlier error of another kind would therefore show up here and fail the step.
    // The last colour accepted before the push was (0, 0, 1, 0.5).
    const GLenum eError = GLEntry::glGetError();
    std::printf("     glColor3f and glMultiTexCoord2f refused: glGetError() = 0x%X, colour still (%g, %g, %g, %g)\n",
                eError, c.color[0], c.color[1], c.color[2], c.color[3]);
    bOk = bOk && eError == 0x502;

    // Released first, so that the context is not current when it is deleted.
    ICDMakeCurrent(nullptr, 0, 0);
    ICDDeleteContext(poContext);
    return bOk;
}

}  // namespace tb
