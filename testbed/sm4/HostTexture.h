// A texture of the render core held in host memory for the CPU sampling
// tests: faces x levels of 32-bit components, rows padded so that pitches
// matter, locks counted and failable.
#pragma once

#include <string.h>

#include <vector>

#include "WDDM/Resources/RsTexture.h"

namespace swtest {

class HostTexture : public RsTexture {
public:
    // Level sizes halve down to 1; every texel component starts at 0.
    HostTexture(MUINT32 format, MUINT32 components, MUINT32 w, MUINT32 h, MUINT32 d, MUINT32 levels, MUINT32 faces = 1)
        : format_(format), comps_(components), w_(w), h_(h), d_(d), levels_(levels), faces_(faces) {
        for (MUINT32 f = 0; f < faces; ++f)
            for (MUINT32 l = 0; l < levels; ++l) {
                const MUINT32 lw = Size(w, l), lh = Size(h, l), ld = Size(d, l);
                Image img;
                img.rowPitch = lw * comps_ * 4 + 16;
                img.slicePitch = img.rowPitch * lh;
                img.bytes.assign(size_t(img.slicePitch) * ld, 0);
                images_.push_back(img);
            }
    }
    static MUINT32 Size(MUINT32 s, MUINT32 l) { return (s >> l) != 0 ? s >> l : 1; }

    // Component k of the texel (x, y, z) of level l on face f, as bits.
    void Set(MUINT32 f, MUINT32 l, MUINT32 x, MUINT32 y, MUINT32 z, MUINT32 k, MUINT32 bits) {
        Image& img = images_[f * levels_ + l];
        memcpy(img.bytes.data() + size_t(z) * img.slicePitch + size_t(y) * img.rowPitch + (size_t(x) * comps_ + k) * 4,
               &bits, 4);
    }
    void SetF(MUINT32 f, MUINT32 l, MUINT32 x, MUINT32 y, MUINT32 z, MUINT32 k, float v) {
        MUINT32 b;
        memcpy(&b, &v, 4);
        Set(f, l, x, y, z, k, b);
    }
    // Every component of every texel of a level to one value.
    void FillLevel(MUINT32 f, MUINT32 l, float v) {
        for (MUINT32 z = 0; z < Size(d_, l); ++z)
            for (MUINT32 y = 0; y < Size(h_, l); ++y)
                for (MUINT32 x = 0; x < Size(w_, l); ++x)
                    for (MUINT32 k = 0; k < comps_; ++k) SetF(f, l, x, y, z, k, v);
    }

    MUINT32 Lock(RsTextureLockRequest* q) override {
        ++lockCalls;
        lockedSubresources.push_back(q->uiSubresource);
        if (failLocks || q->uiSubresource >= images_.size()) return 0;
        ++held;
        Image& img = images_[q->uiSubresource];
        q->pvData = img.bytes.data();
        q->uiRowPitch = img.rowPitch;
        q->uiSlicePitch = img.slicePitch;
        return 1;
    }
    MUINT32 Unlock(RsTextureLockRequest*) override {
        --held;
        return 1;
    }
    MUINT32 GetWidth() override { return w_; }
    MUINT32 GetHeight() override { return h_; }
    MUINT32 GetDepth() override { return d_; }
    MUINT32 GetLevelCount() override { return levels_; }
    MUINT32 GetFormat() override { return format_; }
    MUINT32 GetFormatClass() override { return formatClass; }

    MUINT32 formatClass = 0;
    bool failLocks = false;
    int lockCalls = 0;
    int held = 0;
    std::vector<MUINT32> lockedSubresources;

private:
    struct Image {
        MUINT32 rowPitch = 0, slicePitch = 0;
        std::vector<MUINT8> bytes;
    };
    MUINT32 format_, comps_, w_, h_, d_, levels_, faces_;
    std::vector<Image> images_;
};

}  // namespace swtest
