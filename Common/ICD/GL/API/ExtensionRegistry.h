// The extension registry: the one process-wide object that knows which GL
// extensions the driver offers and where each GL command lives. It holds the
// extension string glGetString(GL_EXTENSIONS) returns and the GetProcAddress
// table from GL names (core, ARB, EXT, other vendors' and the driver's own
// QEL commands) to the exported entry points. Both follow the capabilities of
// the primary adapter; bring-up fills them once, after which the registry is
// only read and takes no lock.
#pragma once

#include "Common/ICD/GL/API/GLExportTables.h"
#include "core/runtime/GlobalAllocator.h"

struct AdapterCaps;

// The offered extensions, in string order, with the condition of each:
// X(Name, Condition).
#define R7V_GL_EXTENSIONS(X)                              \
    X("GL_ARB_depth_texture", Always)                     \
    X("GL_ARB_multisample", Always)                       \
    X("GL_ARB_multitexture", Always)                      \
    X("GL_ARB_point_parameters", Always)                  \
    X("GL_ARB_shadow", Always)                            \
    X("GL_EXT_shadow_funcs", ValidLevel5)                 \
    X("GL_ARB_texture_border_clamp", Always)              \
    X("GL_ARB_texture_compression", Always)               \
    X("GL_ARB_texture_cube_map", Always)                  \
    X("GL_ARB_texture_env_add", Always)                   \
    X("GL_ARB_texture_env_combine", Always)               \
    X("GL_ARB_texture_env_dot3", Always)                  \
    X("GL_ARB_texture_mirrored_repeat", Always)           \
    X("GL_ARB_transpose_matrix", Always)                  \
    X("GL_ARB_point_sprite", Always)                      \
    X("GL_ARB_texture_rectangle", Always)                 \
    X("GL_ARB_texture_float", FloatTextures)              \
    X("GL_ARB_window_pos", Always)                        \
    X("GL_ARB_texture_non_power_of_two", NonPowerOfTwo)   \
    X("GL_S3_s3tc", Dxt)                                  \
    X("GL_ARB_vertex_buffer_object", VertexBufferObjects) \
    X("GL_EXT_bgra", Always)                              \
    X("GL_EXT_blend_color", Always)                       \
    X("GL_EXT_blend_func_separate", Always)               \
    X("GL_EXT_blend_logic_op", Always)                    \
    X("GL_EXT_blend_minmax", Always)                      \
    X("GL_EXT_blend_subtract", Always)                    \
    X("GL_EXT_clip_volume_hint", Always)                  \
    X("GL_EXT_compiled_vertex_array", Always)             \
    X("GL_EXT_draw_range_elements", Always)               \
    X("GL_EXT_fog_coord", Always)                         \
    X("GL_EXT_multi_draw_arrays", Always)                 \
    X("GL_EXT_packed_pixels", Always)                     \
    X("GL_EXT_point_parameters", Always)                  \
    X("GL_EXT_rescale_normal", Always)                    \
    X("GL_EXT_secondary_color", Always)                   \
    X("GL_EXT_separate_specular_color", Always)           \
    X("GL_EXT_stencil_wrap", Always)                      \
    X("GL_EXT_subtexture", Always)                        \
    X("GL_EXT_texture3D", Always)                         \
    X("GL_EXT_texture_compression_s3tc", Dxt)             \
    X("GL_EXT_texture_cube_map", Always)                  \
    X("GL_EXT_texture_edge_clamp", Always)                \
    X("GL_EXT_texture_env_add", Always)                   \
    X("GL_EXT_texture_filter_anisotropic", Anisotropic)   \
    X("GL_EXT_texture_lod_bias", Always)                  \
    X("GL_EXT_texture_object", Always)                    \
    X("GL_EXT_vertex_array", Always)                      \
    X("GL_EXT_texture_env_combine", Always)               \
    X("GL_EXT_texture_env_dot3", Always)                  \
    X("GL_EXT_texture_rectangle", Always)                 \
    X("GL_ARB_texture_env_crossbar", Always)              \
    X("GL_IBM_texture_mirrored_repeat", Always)           \
    X("GL_NV_blend_square", Always)                       \
    X("GL_NV_texgen_reflection", Always)                  \
    X("GL_NV_texture_rectangle", Always)                  \
    X("GL_SGIS_texture_lod", Always)                      \
    X("GL_SGIS_generate_mipmap", Always)                  \
    X("WGL_EXT_swap_control", Always)                     \
    X("GL_WIN_swap_hint", Always)                         \
    X("GL_ARB_occlusion_query", Level5)                   \
    X("GL_ARB_draw_buffers", Level6)                      \
    X("GL_ATI_separate_stencil", Level6)                  \
    X("GL_EXT_blend_equation_separate", Level6)           \
    X("GL_ARB_shader_objects", Level6)                    \
    X("GL_ARB_vertex_shader", Level6)                     \
    X("GL_ARB_fragment_shader", Level6)                   \
    X("GL_ARB_shading_language_100", Level6)              \
    X("GL_EXT_framebuffer_object", Level6)                \
    X("GL_ARB_vertex_program", Level6)                    \
    X("GL_ARB_fragment_program", Level6)                  \
    X("GL_ARB_fragment_program_shadow", Level6)

// When an extension is offered. The level is the adapter's feature level,
// or 0 when its capability record is not valid.
enum class ExtensionCondition : MUINT8 {
    Always,
    ValidLevel5,          // level 5 and above
    FloatTextures,        // valid and floating-point textures
    NonPowerOfTwo,        // every adapter has non-power-of-two textures
    Dxt,                  // valid and DXT compression
    VertexBufferObjects,  // valid, buffer objects, level 5 and above
    Anisotropic,          // valid and anisotropic filtering
    Level5,               // level 5 and above
    Level6,               // level 6 and above
};

// The groups of the GetProcAddress table.
enum class ProcGroup : MUINT8 {
    None,             // not in the table
    Base,             // always
    BufferObjects,    // level 5 and above
    BackBufferHints,  // while per-drawable back buffers are offered
    Base2,            // always
    Queries,          // level 5 and above
    Programmable,     // level 6 and above
    Count,
};

// One name of the GetProcAddress table.
struct ProcName {
    const char* name;
    MUINT32 entry;  // the entry point (glentry::<name>)
    ProcGroup group;
};

class ExtensionRegistryBase : public MObject {
public:
    // Registers ExtensionRegistry::DestroyInstance to run at exit, once per process.
    ExtensionRegistryBase();
    virtual ~ExtensionRegistryBase();
};

class ExtensionRegistry final : public ExtensionRegistryBase {
public:
    ExtensionRegistry() = default;
    ~ExtensionRegistry() override;

    // The registry, created empty from the global allocator on first use;
    // null when that fails (the next call tries again).
    static ExtensionRegistry* Instance();
    // At exit: destroys the registry and forgets it.
    static void DestroyInstance();

    // Fills the extension string and the table from the primary adapter's
    // capabilities, the link's non-power-of-two flag and the per-drawable
    // back-buffer switch. A second call rebuilds both.
    void Populate(const AdapterCaps& oCaps, MUINT8 ucAllAdaptersNonPowerOfTwo, MUINT8 ucPerDrawableBackBuffers);

    // The names, each followed by one blank; empty before Populate.
    const char* GetExtensionString() const { return m_pszExtensions != nullptr ? m_pszExtensions : ""; }
    // Whether the string offers exactly this name.
    bool HasExtension(const char* pszName) const;
    // The entry point of a GL name (exact, case-sensitive), or null.
    GLProc GetProcAddress(const char* pszName) const;
    // The names the table holds now.
    MUINT32 KeyCount() const;

private:
    char* m_pszExtensions = nullptr;
    MUINT32 m_uiGroups = 0;  // bit g: group g is in the table
};

// Every GetProcAddress name, sorted bytewise.
const ProcName* ProcNames();
MUINT32 ProcNameCount();
