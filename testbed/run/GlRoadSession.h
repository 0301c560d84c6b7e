#pragma once
// One GL context of the driver brought up headless for a road of r7v-run:
// the GL side with the board's capabilities and the standard pixel formats,
// a double-buffered context with depth and stencil current on a small
// drawable. The session takes all of it down again when it ends, so that
// the next road starts from a clean GL side.

#include "core/runtime/MTypes.h"
#include "testbed/gl/HeadlessCoreLink.h"

class GLContext;
class GlDeviceAggregate;
class GlDeviceRecord;
class GLCoreLink;
class IGLCoreLink;

namespace tb {

struct GlRoadOptions {
    // The OS layer the GL side talks to; null gives a headless one.
    IGLCoreLink* device = nullptr;
    // The shader unit's built-in tables and start-up, for roads that compile programs.
    bool shaderTables = false;
    MINT32 width = 64, height = 48;
};

class GlRoadSession {
public:
    explicit GlRoadSession(const GlRoadOptions& roOptions = {});
    ~GlRoadSession();
    GlRoadSession(const GlRoadSession&) = delete;
    GlRoadSession& operator=(const GlRoadSession&) = delete;

    // Null when the bring-up failed.
    GLContext* Context() const { return m_poContext; }
    GlDeviceAggregate* Device() const;
    GlDeviceRecord* Record() const;

private:
    GLContext* m_poContext = nullptr;
};

// The GL side brought up on a board's core link and its link device, with
// one context of the given pixel format current on a window of the given
// size, each step checked with its road line; the session takes the
// context, the link's buffer sets and the GL side down again.
class GlLinkSession {
public:
    GlLinkSession(GLCoreLink* poLink, IGLCoreLink* poDevice, MUINT32 uiFormat, MINT32 iWidth, MINT32 iHeight,
                  const char* pszContextCheck);
    ~GlLinkSession();
    GlLinkSession(const GlLinkSession&) = delete;
    GlLinkSession& operator=(const GlLinkSession&) = delete;

    // Null when a step failed.
    GLContext* Context() const { return m_poContext; }

private:
    HeadlessGL m_oGl;
    GLContext* m_poContext = nullptr;
};

}  // namespace tb
