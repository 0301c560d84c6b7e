void main() { mat2 m = mat2(1.0, 2.0, 3.0, 4.0); vec3 a = vec3(m[1], 0.0); ivec2 b = ivec2(a.xy); bvec2 c = bvec2(b); gl_FragColor = vec4(a, float(c.x)); }
