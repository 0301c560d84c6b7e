// The sink that refuses every attribute command of a context with
// GL_INVALID_OPERATION (the first error since the last glGetError is kept):
// the current sink while a vendor fragment shader is being defined, from
// glBeginFragShaderQEL to glEndFragShaderQEL. It stores nothing; each
// handler writes the error record of the context that built it.
#pragma once

#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/GL/Immediate/AttributeSinkTable.h"

class InvalidOperationAttribSink : public AttributeSinkTable {
public:
    explicit InvalidOperationAttribSink(GLErrorRecord* poErrors) { FillTable(poErrors); }

    // Clears the table, binds the error record and writes every entry.
    void FillTable(GLErrorRecord* poErrors) {
        Clear();
        m_poErrors = poErrors;
        FillSinkEntriesWith(*this, [](auto entry) { return RejectFor(entry); });
    }

    template <class... A>
    void Reject(A...) {
        m_poErrors->Record(glenum::INVALID_OPERATION);
    }

    GLErrorRecord* m_poErrors = nullptr;

private:
    template <class... A>
    static constexpr auto RejectFor(void (AttributeSinkTable::*)(A...)) -> void (AttributeSinkTable::*)(A...) {
        return static_cast<void (AttributeSinkTable::*)(A...)>(&InvalidOperationAttribSink::Reject<A...>);
    }
};
