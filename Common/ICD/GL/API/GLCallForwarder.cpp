/*
 * Each forwarded call first runs HandOver, which makes the direct table live, and is then repeated
 * on record->drawTable; Bind must come first because record starts null.
 */
#include "Common/ICD/GL/API/GLCallForwarder.h"

#include "Common/ICD/GL/API/GLCheckingFront.h"

GLCallForwarder::GLCallForwarder(GLApiExec* poExec, GlDeviceAggregate* poDevice)
    : apiExec(poExec), emitter(poExec), device(poDevice) {
    FillDrawEntries<GLCallForwarder>(entries);
}

GLCallForwarder::~GLCallForwarder() { emitter.Release(); }

void GLCallForwarder::Bind(GLCurrentRecord* poRecord) {
    record = poRecord;
    emitter.AttachDevice(poRecord, device);
}

// Pending work is flushed before new state is emitted. Only the last step switches
// record->drawTable, so callers must read it afterwards.
void GLCallForwarder::HandOver() {
    record->directDrawTable->Flush();
    emitter.ValidateAndEmitState();
    emitter.EmitFixedFunctionVertexState();
    InstallValidatedPath(record, apiExec);
}

void GLCallForwarder::ExecuteListNode(const MUINT32* puiNode) {
    HandOver();
    record->drawTable->ExecuteListNode(puiNode);
}

void GLCallForwarder::Flush() {
    HandOver();
    record->drawTable->Flush();
}
