varying vec2 uv;
void main() { vec2 a = abs(uv); float s = smoothstep(0.0, 1.0, a.x) + step(0.5, a.y) + fract(uv.x) + mod(uv.y, 0.3);
 gl_FragColor = vec4(clamp(s, 0.0, 1.0), pow(a.x, 2.0), exp2(a.y), inversesqrt(a.x + 1.0)); }
