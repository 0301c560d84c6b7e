uniform vec4 a[16]; attribute float i;
void main() { gl_Position = a[int(i)] + a[3]; }
