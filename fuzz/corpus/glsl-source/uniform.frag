uniform vec4 c;
uniform sampler2D t;
void main() { gl_FragColor = c * texture2D(t, gl_TexCoord[0].xy); }
