#version 110
#define SCALE(x) ((x) * 2.0)
#if defined(SCALE) && __VERSION__ >= 110
void main() { gl_FragColor = vec4(SCALE(0.25)); }
#else
#error no
#endif
