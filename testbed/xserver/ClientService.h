// Stand-in X server: the client service through which the display library
// of one board finds the display-library instances of the other boards in
// the process. Tests and r7v-run list the contexts of their boards here.
#pragma once

namespace tb {

// Kind 0: boards taking part in synchronisation; kind 1: boards whose I2C
// buses may be searched.
void ClientContextAdd(unsigned kind, void* context);
void ClientContextsClear();

}  // namespace tb
