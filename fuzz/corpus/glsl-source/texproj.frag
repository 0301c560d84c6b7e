uniform sampler2D s; uniform samplerCube c; uniform sampler2DShadow d;
void main() { gl_FragColor = texture2DProj(s, gl_TexCoord[0]) + textureCube(c, gl_TexCoord[1].xyz) + shadow2D(d, gl_TexCoord[2].xyz); }
