// A share group's tables, shaders compiled by the real compiler, programs
// linked through the real link, and a model of the device's shader store
// that keeps one vertex shader, pixel shader and linked program per handle.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Common/ICD/GL/Program/GLSLLinker.h"
#include "Common/ICD/GL/Program/GLSLShaderObject.h"
#include "Common/ICD/GL/Program/ObjectNameTable.h"
#include "Common/ICD/GL/Program/ProgramBinding.h"
#include "Common/ICD/GL/Program/ProgramConstantPool.h"
#include "ProgramTestSupport.h"

// The shader store: what exists under each handle, and the answer of each
// stage's compile.
class ModelShaderStore : public ProgramHardwareLink {
public:
    // One entry serves both stages of a handle. Destroy calls clear flags and leave the entry in
    // the map, so a test can still read it afterwards.
    struct Objects {
        bool vertex = false, pixel = false, program = false;
        MUINT32 varyingSlots = 0;
    };
    // The flag follows the code and not the answer: with vertexAnswer set to a failure,
    // well-formed code still marks the shader as present. Malformed code answers 3 and clears the
    // flag an earlier shader set under the same handle.
    void CreateShader(MUINT32 uiHandle, bool bVertex, const MUINT32* puiCode, MUINT32 uiSize,
                      MUINT32* puiResult) override {
        // The store reads a whole token stream; no code is a failure.
        const bool bCode = puiCode != nullptr && uiSize != 0 && uiSize % 4 == 0;
        (bVertex ? objects[uiHandle].vertex : objects[uiHandle].pixel) = bCode;
        *puiResult = !bCode ? 3 : bVertex ? vertexAnswer : pixelAnswer;
    }
    void DestroyShader(MUINT32 uiHandle, bool bVertex) override {
        (bVertex ? objects[uiHandle].vertex : objects[uiHandle].pixel) = false;
    }
    // More than 15 slots returns before the entry is touched, so an earlier program under the
    // handle stays as it was. Otherwise both shaders must be present at the time of the call;
    // destroying one later does not clear the program flag.
    void CreateLinkedProgram(MUINT32 uiHandle, const MINT32*, MUINT32 uiSlots) override {
        if (uiSlots > 15) return;
        objects[uiHandle].program = objects[uiHandle].vertex && objects[uiHandle].pixel;
        objects[uiHandle].varyingSlots = uiSlots;
    }
    void DestroyLinkedProgram(MUINT32 uiHandle) override { objects[uiHandle].program = false; }

    std::map<MUINT32, Objects> objects;
    MUINT32 vertexAnswer = 0, pixelAnswer = 0;
};

class ProgramFixture : public CompilerScope {
protected:
    void SetUp() override {
        CompilerScope::SetUp();
        m_oTables.emplace();
        m_oPool.emplace(&m_oErrors);
    }
    void TearDown() override {
        // Teardown runs against the order of SetUp. m_oErrors is declared after m_oPool and so is
        // destroyed before it; resetting the pool here ends it while the error record it was given
        // still exists.
        m_oBindings.clear();
        m_oPool.reset();
        m_oTables.reset();
        CompilerScope::TearDown();
    }

    // Pass false for bMustCompile when a failed compile is part of the test. Even when it is true,
    // a failure is recorded without stopping, and the shader is returned either way.
    GLSLShaderObject* Shader(GLenum eType, const std::string& sText, bool bMustCompile = true) {
        auto* po = MNew<GLSLShaderObject>();
        m_oTables->Register(po, kGlslObjectKind);
        po->SetShaderType(eType);
        const char* apsz[] = {sText.c_str()};
        po->SetSource(1, apsz, nullptr);
        po->Compile();
        if (bMustCompile) {
            EXPECT_EQ(po->CompileStatus(), 1) << ShGetInfoLogText(po->Compiler()) << sText;
        }
        return po;
    }
    GLSLProgramObject* Program() {
        auto* po = MNew<GLSLProgramObject>();
        m_oTables->Register(po, kGlslObjectKind);
        po->InitForShareGroup(nullptr);
        return po;
    }
    // An empty string leaves that stage out. The link status is not checked here, so callers
    // assert it themselves.
    GLSLProgramObject* Linked(const std::string& sVertex, const std::string& sFragment) {
        GLSLProgramObject* po = Program();
        if (!sVertex.empty()) po->AttachShader(Shader(GLSLShaderObject::kVertexShader, sVertex));
        if (!sFragment.empty()) po->AttachShader(Shader(GLSLShaderObject::kFragmentShader, sFragment));
        Link(po);
        return po;
    }
    void Link(GLSLProgramObject* po) {
        GLSLLinkContext o;
        o.state = this;
        o.link = &m_oStore;
        o.errors = &m_oErrors;
        // Looks up with find so that an unknown handle yields null and no empty binding is added
        // to the map.
        o.findBinding = [](void* pv, MUINT32 h) -> ProgramBinding* {
            auto& m = static_cast<ProgramFixture*>(pv)->m_oBindings;
            auto it = m.find(h);
            return it != m.end() ? &it->second : nullptr;
        };
        o.createBinding = [](void* pv, GLSLProgramObject* p) -> ProgramBinding* {
            // Reuses the binding of a handle that has one. Map nodes do not move, so the returned
            // pointer stays valid while other programs are linked, until TearDown clears the map.
            return &static_cast<ProgramFixture*>(pv)->m_oBindings[p->Handle()];
        };
        LinkProgram(*po, o);
    }
    GLint Param(const GLSLProgramObject* po, GLenum e) {
        // -77 marks a query that wrote nothing, which lets tests tell a refused name from an
        // answer of 0.
        GLint i = -77;
        po->GetParameter(e, &i, &m_oErrors);
        return i;
    }

    std::optional<SharedObjectNameTable> m_oTables;
    std::optional<ProgramConstantPool> m_oPool;
    std::map<MUINT32, ProgramBinding> m_oBindings;
    ModelShaderStore m_oStore;
    GLErrorRecord m_oErrors;
};

inline const char kPassVertex[] = "void main() { gl_Position = gl_Vertex; }";
inline const char kWhiteFragment[] = "void main() { gl_FragColor = vec4(1.0); }";
