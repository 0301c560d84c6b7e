// Processor features the tests look for, read with CPUID (the compilers'
// feature builtins do not all know every name).
#pragma once

#include <cpuid.h>

inline bool CpuHasF16c() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) != 0 && (c & bit_F16C) != 0;
}
