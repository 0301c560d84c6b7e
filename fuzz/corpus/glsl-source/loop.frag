uniform int n;
void main() { vec4 s = vec4(0.0); for (int i = 0; i < 8; ++i) { if (i == n) break; s += vec4(float(i)); } gl_FragColor = s / 8.0; }
