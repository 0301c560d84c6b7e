struct S { vec3 c; float a[3]; };
uniform S s;
void main() { S t = s; t.a[1] = 0.5; gl_FragColor = vec4(t.c, t.a[1] + t.a[2]); }
