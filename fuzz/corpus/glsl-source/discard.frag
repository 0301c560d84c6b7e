uniform float k;
void main() { if (gl_FragCoord.x < k) discard; gl_FragColor = gl_Color; gl_FragDepth = 0.5; }
