// The leak checker of sanitizer builds leaves OSMesa's own allocations, and
// those of the rasteriser libraries behind it, to OSMesa: the library keeps
// process-wide state (and the framebuffers of a make-current) past its
// contexts. Built into every test program that compares with OSMesa, which
// exports the function so that the checker finds it.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libOSMesa.so\nleak:libLLVM\nleak:libgallium\n";
}
