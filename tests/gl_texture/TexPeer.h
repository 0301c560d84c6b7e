// One GL implementation's texture-image commands behind plain function
// pointers, so that the same table of cases can drive the driver's entry
// points and Mesa's (through OSMesa) from translation units that include
// only one of the two sets of GL headers.
#pragma once

namespace texpeer {

using Enum = unsigned int;

struct Api {
    void (*PixelStorei)(Enum, int);
    void (*BindTexture)(Enum, unsigned);
    void (*DeleteTextures)(int, const unsigned*);
    void (*TexImage1D)(Enum, int, int, int, int, Enum, Enum, const void*);
    void (*TexImage2D)(Enum, int, int, int, int, int, Enum, Enum, const void*);
    void (*TexImage3D)(Enum, int, int, int, int, int, int, Enum, Enum, const void*);
    void (*TexSubImage1D)(Enum, int, int, int, Enum, Enum, const void*);
    void (*TexSubImage2D)(Enum, int, int, int, int, int, Enum, Enum, const void*);
    void (*TexSubImage3D)(Enum, int, int, int, int, int, int, int, Enum, Enum, const void*);
    void (*CopyTexImage1D)(Enum, int, Enum, int, int, int, int);
    void (*CopyTexImage2D)(Enum, int, Enum, int, int, int, int, int);
    void (*CopyTexSubImage1D)(Enum, int, int, int, int, int);
    void (*CopyTexSubImage2D)(Enum, int, int, int, int, int, int, int);
    void (*CopyTexSubImage3D)(Enum, int, int, int, int, int, int, int, int);
    void (*GetTexImage)(Enum, int, Enum, Enum, void*);
    void (*GetTexLevelParameteriv)(Enum, int, Enum, int*);
    Enum (*GetError)();
    void (*ClearColor)(float, float, float, float);
    void (*Scissor)(int, int, int, int);
    void (*Enable)(Enum);
    void (*Disable)(Enum);
    void (*Clear)(unsigned);
    void (*Finish)();
};

// Mesa's side: a current OSMesa RGBA context over a w x h window; Open
// returns nullptr when none can be made.
const Api* MesaOpen(int w, int h);
void MesaClose();

}  // namespace texpeer
