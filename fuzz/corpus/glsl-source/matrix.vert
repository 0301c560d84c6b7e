uniform mat4 m; uniform mat3 n; attribute vec4 p; varying vec3 v;
void main() { v = n * p.xyz; gl_Position = m * p; }
