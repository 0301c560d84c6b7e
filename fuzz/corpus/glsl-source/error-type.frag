void main() { vec3 a = 1; gl_FragColor = a; }
