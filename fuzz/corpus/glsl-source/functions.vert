float sq(float x) { return x * x; }
vec3 f(in vec3 a, out float l) { l = length(a); return normalize(a); }
void main() { float l; vec3 n = f(gl_Normal, l); gl_FrontColor = vec4(n * sq(l), 1.0); gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }
