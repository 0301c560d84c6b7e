// The headless GL side the GL benchmarks share: brought up once for the
// process on first use and kept to its end.
#pragma once

#include "testbed/board/BoardGlCapabilities.h"
#include "testbed/gl/HeadlessCoreLink.h"

inline tb::HeadlessGL& BenchHeadlessGL() {
    static tb::HeadlessGL* s_poGL = new tb::HeadlessGL(tb::BoardGlCapabilities());
    return *s_poGL;
}
