// GenericPathDrawTable: the front table of the generic vertex path, live
// after every state change while a program object supplies the vertex
// stage. Each drawing command is checked against an incomplete framebuffer
// object (glEvalMesh2 excepted), then the state is validated once: when the
// render-mode bits no longer call for the generic path the path selection
// switches paths and the command goes to the table it installs; otherwise
// the path is flushed, the changed state (clip planes with it), programs and program
// constants are emitted, the attribute sink is put back to storing after a
// path switch, the path validates its program and sources and becomes the
// live table, so later commands reach it directly. glAccum's entry does
// nothing here.
#pragma once

#include "Common/ICD/GL/API/GLCheckingFront.h"

class GenericPathDrawTable final : public GLCheckingFront<GenericPathDrawTable> {
public:
    using GLCheckingFront::GLCheckingFront;
    ~GenericPathDrawTable() override;

    void EmitRenderTargets() override;
    void Prepare();

    template <auto Member, class... A>
    void Handle(A... args) {
        if constexpr (kSameMember<Member, &GLDrawEntries::Accum>) {
            return;
        } else if constexpr (kSameMember<Member, &GLDrawEntries::EvalMesh2>) {
            Prepare();
            CallDrawEntry<Member>(record->drawTable, args...);
        } else {
            GLCheckingFront::Handle<Member>(args...);
        }
    }
};
