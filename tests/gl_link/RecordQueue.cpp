/*
 * Lends a device record one batch shared by the whole process; attaching clears it first, so
 * counts start afresh, and two records cannot use it independently. With none attached, the count
 * is 0.
 */
#include "gl_link/RecordQueue.h"

#include "Common/ICD/OS/WDDM/GLDeviceRecord.h"

namespace linktest {

namespace {
GlDrawRecordBatch g_oBatch;
}  // namespace

void AttachBatch(GlDeviceRecord* poRecord) {
    g_oBatch = GlDrawRecordBatch{};
    poRecord->AttachUploadRecord(&g_oBatch);
}

void DetachBatch(GlDeviceRecord* poRecord) { poRecord->AttachUploadRecord(nullptr); }

void QueueRecord(GlDeviceRecord* poRecord) { poRecord->QueueDrawRecord(0, 4, 0, 0, 0, 3, 2); }

MUINT32 QueuedRecords(const GlDeviceRecord* poRecord) {
    return poRecord->Batch() != nullptr ? poRecord->Batch()->uiCount : 0;
}

}  // namespace linktest
