void main() { vec4 v = gl_Color; v.xz = v.zx; v.w = v.y + v.x; gl_FragColor = v.wzyx * vec4(v.xy, v.yx); }
