// InvalidOperationDrawTable: the live draw table while a vendor fragment
// shader is recorded. Every drawing command is refused with
// GL_INVALID_OPERATION (unless an error is pending); nothing is drawn, no
// primitive opens, and the operations do nothing.
#pragma once

#include "Common/ICD/GL/API/GLDrawTable.h"
#include "Common/ICD/GL/Context/GLErrorRecord.h"

class InvalidOperationDrawTable final : public GLInertDrawTable {
public:
    explicit InvalidOperationDrawTable(GLErrorRecord* poErrorRecord) : errorRecord(poErrorRecord) {
        FillDrawEntries<InvalidOperationDrawTable>(entries);
    }
    ~InvalidOperationDrawTable() override;

    template <auto Member, class... A>
    void Handle(A...) {
        errorRecord->Record(glenum::INVALID_OPERATION);
    }

    GLErrorRecord* errorRecord;
};
