uniform bool b; void main() { gl_FragColor = b ? vec4(1.0) : (gl_Color.r > 0.5 ? gl_Color : vec4(0.0)); }
