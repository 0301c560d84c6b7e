// The GL device link on the simulated board: the road's services (either
// requester) with the drawing buffer taken, a GLCoreLink on them and its
// device initialised with a render context of its own.
#pragma once

#include "Common/ICD/OS/WDDM/GLCoreLinkDevice.h"
#include "tests/rs_e2e/RoadFixture.h"

namespace gl_link_test {

class LinkRoad : public rsroad::Road {
protected:
    // The link's device on the road's services, or on services in front of them.
    void StartLink(IServices* poFront = nullptr) {
        ASSERT_TRUE(services->AcquireDrawingBuffer());
        drawingBuffer = true;
        link = MNew<GLCoreLink>();
        ASSERT_NE(link, nullptr);
        link->SetServices(poFront != nullptr ? poFront : services);
        DeviceLockScope lock;
        ASSERT_TRUE(link->InitDevice(&context));
    }
    // After the test's own releases: the link, then the drawing buffer.
    void EndLink() {
        delete link;
        link = nullptr;
        if (drawingBuffer) services->ReleaseDrawingBuffer();
        drawingBuffer = false;
    }

    GLCoreLink* link = nullptr;
    RsContext context;
    bool drawingBuffer = false;
};

}  // namespace gl_link_test
