// A draw table that stands in for the context's vertex path while a pixel
// command draws pixels as points or quads: it keeps each primitive with its
// vertices and the current colour each vertex was given.
#pragma once

#include <vector>

#include "Common/ICD/GL/API/GLCurrentRecord.h"
#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/Immediate/GLAttribSink.h"

namespace pixeltest {

struct DrawnVertex {
    GLfloat x, y, z, w;
    GLfloat color[4];
};

struct DrawnPrimitive {
    GLenum mode;
    std::vector<DrawnVertex> vertices;
};

class VertexRecorder final : public GLDrawTable {
public:
    explicit VertexRecorder(GLAttribSink* poSink) : m_poSink(poSink) { FillDrawEntries<VertexRecorder>(entries); }

    void ExecuteListNode(const MUINT32*) override {}
    void Flush() override { ++flushes; }
    void Validate() override {}
    void FlushAll() override { ++flushes; }
    bool InBeginEnd() override { return open; }
    void Activate() override {}
    void Configure(MUINT32, MUINT32) override {}
    void ReselectEmitters() override {}
    void EmitRenderTargets() override {}

    template <auto Member, class... A>
    void Handle(A... args) {
        if constexpr (kDrawEntryIndex<Member> == kDrawEntryIndex<&GLDrawEntries::Begin>) {
            primitives.push_back(DrawnPrimitive{static_cast<GLenum>(args)..., {}});
            open = true;
        } else if constexpr (kDrawEntryIndex<Member> == kDrawEntryIndex<&GLDrawEntries::End>) {
            open = false;
        } else if constexpr (kDrawEntryIndex<Member> == kDrawEntryIndex<&GLDrawEntries::Vertex4f>) {
            const GLfloat* c = m_poSink->CurrentAttributes()->color;
            if (primitives.empty()) primitives.push_back(DrawnPrimitive{~0u, {}});
            primitives.back().vertices.push_back(DrawnVertex{static_cast<GLfloat>(args)..., {c[0], c[1], c[2], c[3]}});
        }
    }

    // Every vertex of every primitive, in order.
    std::vector<DrawnVertex> Vertices() const {
        std::vector<DrawnVertex> v;
        for (const DrawnPrimitive& p : primitives) v.insert(v.end(), p.vertices.begin(), p.vertices.end());
        return v;
    }

    std::vector<DrawnPrimitive> primitives;
    bool open = false;
    int flushes = 0;

private:
    GLAttribSink* m_poSink;
};

// Installs a recorder as every draw table of a record for its lifetime.
class RecorderScope {
public:
    RecorderScope(GLCurrentRecord* poRecord, GLAttribSink* poSink) : recorder(poSink), m_poRecord(poRecord) {
        m_apoSaved[0] = poRecord->drawTable;
        m_apoSaved[1] = poRecord->directDrawTable;
        m_apoSaved[2] = poRecord->checkingDrawTable;
        poRecord->drawTable = poRecord->directDrawTable = poRecord->checkingDrawTable = &recorder;
    }
    ~RecorderScope() {
        m_poRecord->drawTable = m_apoSaved[0];
        m_poRecord->directDrawTable = m_apoSaved[1];
        m_poRecord->checkingDrawTable = m_apoSaved[2];
    }
    RecorderScope(const RecorderScope&) = delete;
    RecorderScope& operator=(const RecorderScope&) = delete;

    VertexRecorder recorder;

private:
    GLCurrentRecord* m_poRecord;
    GLDrawTable* m_apoSaved[3];
};

}  // namespace pixeltest
