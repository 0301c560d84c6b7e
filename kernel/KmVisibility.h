// Forced first into every file of the kernel-side core: every symbol, defined
// or only declared, binds inside the module, so that position-independent
// code reaches globals directly and never through a global offset table that
// a kernel does not provide.
#pragma once
#pragma GCC visibility push(hidden)
