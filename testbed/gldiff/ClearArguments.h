// The arguments of a random clear that the generators use to pattern the
// 64 x 48 window: a scissor box inside it (i[0..3]), the buffer bits
// (colour, depth, stencil: i[4]), the colour write mask (i[5]), the depth
// write mask (i[6]), the stencil value and write mask (i[7], i[8]), the
// clear colour (f[0..3]) and depth (f[4]). The draws come from the
// generator's own random stream in a fixed order, so a seed always makes
// the same clear.
#pragma once

template <class Call, class Int>
void MakeClearArguments(Call& c, Int&& fnInt) {
    const auto chance = [&](int iPercent) { return fnInt(0, 99) < iPercent; };
    c.i[0] = fnInt(0, 60), c.i[1] = fnInt(0, 44);
    c.i[2] = fnInt(1, 64 - c.i[0]), c.i[3] = fnInt(1, 48 - c.i[1]);
    c.i[4] = (chance(80) ? 0x4000 : 0) | (chance(40) ? 0x0100 : 0) | (chance(40) ? 0x0400 : 0);
    c.i[5] = chance(70) ? 0xF : fnInt(0, 15);
    c.i[6] = chance(80) ? 1 : 0;
    c.i[7] = fnInt(0, 255);
    c.i[8] = chance(70) ? 0xFF : fnInt(0, 255);
    for (int k = 0; k < 4; ++k) c.f[k] = float(fnInt(0, 255)) / 255.0f;
    c.f[4] = float(fnInt(0, 256)) / 256.0f;
}
