uniform int n;
void main() { int i = 0; vec4 p = gl_Vertex; while (i < n) { p.x += 1.0; i++; if (p.x > 4.0) continue; } do { p.y -= 1.0; } while (p.y > 0.0); gl_Position = p; }
