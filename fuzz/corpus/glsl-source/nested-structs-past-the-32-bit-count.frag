struct S { float a[1073741824]; float b[1073741824]; };
struct T { S x[3]; };
uniform T u;
void main() { gl_FragColor = vec4(u.x[2].b[5]); }
