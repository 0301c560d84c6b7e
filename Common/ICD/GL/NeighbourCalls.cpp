/*
 * Logs calls per thread without locking; past capacity only the count grows, so bound reads by
 * kCapacity.
 */
#include "Common/ICD/GL/NeighbourCalls.h"

namespace {
thread_local NeighbourCallLog t_oLog;
}  // namespace

NeighbourCallLog& ThreadNeighbourCalls() { return t_oLog; }

void NoteNeighbourCall(NeighbourCall eCall) {
    if (t_oLog.uiCount < NeighbourCallLog::kCapacity) t_oLog.aeCalls[t_oLog.uiCount] = eCall;
    t_oLog.uiCount += 1;
}
