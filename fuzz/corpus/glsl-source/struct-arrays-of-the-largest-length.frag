struct S { vec3 c; float a[2147483647]; };
uniform S s[4];
void main() { S t = s[1]; t.a[0] = 0.0; gl_FragColor = vec4(t.a[0] + s[3].c.x); }
