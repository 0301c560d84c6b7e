/*
 * Translates one small fragment program and one small vertex program and prints the result, log
 * and listing of each for reading, without comparing them.
 */
#include "tests/arb/ArbTestSupport.h"
using namespace arbtest;
TEST_F(ArbTest, Smoke) {
    Translation f = Fragment("TEMP r;\nTEX r, fragment.texcoord[0], texture[1], 2D;\nMUL_SAT result.color, r, {0.5, 1, 2}.xyzw;");
    printf("%d\n%s\n%s\n", f.result, f.log.c_str(), f.Listing().c_str());
    Translation v = Vertex("PARAM p[4] = {state.matrix.mvp};\nDP4 result.position.x, p[0], vertex.position;\nMOV result.color, vertex.color;");
    printf("%d\n%s\n%s\n", v.result, v.log.c_str(), v.Listing().c_str());
}
