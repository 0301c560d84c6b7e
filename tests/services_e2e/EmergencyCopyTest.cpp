// The aperture mapper's emergency copy in the X-side build, on the
// translating CPU window of a board with a session.
#include "kernel_place/EmergencyCopy.h"
#include "testbed/board/E2eFixture.h"

namespace e2e {
namespace {

using EmergencyCopy = Scope;

TEST_F(EmergencyCopy, KeepsToItsSurfaceWhenTheWindowPageShowsANeighbour) {
    // Page tables, CPU-window table and the system-memory aperture the
    // emergency pool reserves from; evictable tiled surfaces go to the pool.
    Rig rig(512 * MiB, 128 * MiB, 0x10068, kMmDebugEmergency);
    ASSERT_TRUE(rig.opened);
    CoreSession* s = rig.Session();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->m_poMapper->m_poEmergency->m_poReservedBlock, nullptr) << "no emergency pool";
    emergency::CheckCopyKeepsToItsSurface(s->m_poMapper, s->m_poDevice, rig.window, 120 * MiB, 200 * MiB);
}

}  // namespace
}  // namespace e2e
