// The draw-record batch of a GL context's device record, reached from the
// GL side's tests (whose headers keep apart from the render context's).
#pragma once

#include "core/runtime/MTypes.h"

class GlDeviceRecord;

namespace linktest {

// A batch of the test's attached to the record (replacing none), and taken off again.
void AttachBatch(GlDeviceRecord* poRecord);
void DetachBatch(GlDeviceRecord* poRecord);
// One indexed draw queued; the records queued.
void QueueRecord(GlDeviceRecord* poRecord);
MUINT32 QueuedRecords(const GlDeviceRecord* poRecord);

}  // namespace linktest
