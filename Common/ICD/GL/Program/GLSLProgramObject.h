// One shading-language program: the shaders attached to it, everything its
// last link produced (object code of each stage, the varying map, the
// attribute table with the vertex input declaration, the uniform table with
// its built-in and sampler slots, the two constant images), its info log and
// its status bytes. Assembly programs derive from it and link and draw the
// same way.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "Common/ICD/GL/Context/GLErrorRecord.h"
#include "Common/ICD/GL/Program/AttribBindingList.h"
#include "Common/ICD/GL/Program/GLSLObject.h"
#include "Common/ICD/GL/Vertex/ProgramVertexLayout.h"
#include "Common/ICD/GLSLCompiler/Include/InfoSink.h"
#include "core/runtime/RecordArray.h"
#include "core/runtime/TextArena.h"

class GLContext;
class GLSLShaderObject;
class ProgramConstantPool;
class SharedObjectNameTable;
struct ProgramBinding;
class ProgramHardwareLink;

// The texture unit and sampler type of one sampler register.
struct GLSLSamplerSlot {
    // The texture image units a sampler may name: every unit glActiveTexture
    // selects (GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), whichever stage samples.
    static constexpr MINT32 kUnits = 20;
    MINT32 unit = -1;         // set by glUniform1i, 0 to kUnits - 1; -1 = not set
    MINT32 samplerType = -1;  // compiler basic type 5 to 12; -1 = no sampler here
    MUINT8 samplerByte = 0xFF;
};

// One attribute the vertex shader reads.
struct GLSLAttributeEntry {
    MUINT8 generic = 0;            // 1: application-defined, 0: a gl_ attribute
    MINT32 internalLocation = -1;  // GL index - 1, 0 to 14; -1 = none, or GL index 0 when vertex is 1
    // 1: bound to GL index 0, generic attribute 0, which is the vertex: its
    // first column reads the vertex stream (the vertex array or glVertex),
    // as gl_Vertex does, at the start of the vertex.
    MUINT8 vertex = 0;
    const char* name = "";         // in the program's link texts
    MUINT8 matrix = 0;
    MUINT8 vector = 0;
    MINT32 size = 0;           // components of a vector, columns of a matrix
    MINT32 firstElement = -1;  // first VertexInputElement; -1 = none
};

// One element of a vertex input declaration, as the vertex path and the
// declaration cache read it.
struct VertexInputElement {
    MUINT16 stream;  // always 0
    MUINT16 offset;  // byte offset in the vertex
    MUINT8 type;     // 0 to 3: one to four floats
    MUINT8 method;   // always 0
    MUINT8 usage;    // 0 position, 3 normal, 5 texcoord, 10 colour, 11 fog, 15 generic
    MUINT8 usageIndex;
};
static_assert(sizeof(VertexInputElement) == 8);

// A run of constant registers of one stage waiting for the next draw; the
// values live in the context's constant pool.
struct ConstantUpdateRecord {
    MUINT32 firstRegister;
    MUINT32 registerCount;
    const float* values;  // registerCount x 4 floats
};

// One uniform of a linked program; its location is its index.
struct GLSLUniformRecord {
    MUINT32 stageCount = 1;
    const char* activeName = "";  // a key of the program's uniform name map
    const char* typeName = "";    // the compiler's type key, in the program's link texts
    MINT32 vertexRegister = -1;
    MINT32 fragmentRegister = -1;
    MUINT8 vector = 0;
    MUINT8 matrix = 0;
    MUINT8 array = 0;
    MUINT32 elementIndex = 0;
    MUINT32 arraySize = 0;
    MUINT32 dimension = 1;
    MUINT32 basicType = 0;

    MUINT32 Registers() const { return matrix ? dimension : 1; }
    bool IsSampler() const { return basicType >= 5 && basicType <= 12; }
};

// One key of a program's uniform name map: a name (in the program's link
// texts) and the location it answers.
struct GLSLUniformName {
    const char* name;
    MUINT32 length;
    MUINT32 location;

    std::string_view View() const { return std::string_view(name, length); }
};

// Output-flag bits of a program, copied from its shaders' compiler records.
enum : MUINT32 {
    kProgramWritesPosition = 1u << 0,
    kProgramVertexFlag1 = 1u << 1,
    kProgramVertexClipFlag = 1u << 2,  // user clip planes apply to the vertex stage
    kProgramWritesFragColor = 1u << 3,
    kProgramWritesFragData = 1u << 4,
    kProgramFragmentFlag5 = 1u << 5,
    kProgramDiscards = 1u << 6,
};

class GLSLProgramObject : public GLSLObject {
public:
    static constexpr MUINT32 kImageRegisters = 700;
    static constexpr MUINT32 kSamplerSlots = 20;
    static constexpr MUINT32 kVertexSamplerSlot = 16;  // slots 16-19: registers 257-260
    static constexpr MINT32 kFirstVertexSampler = 257;
    static constexpr MUINT32 kAttributeEntries = 15;
    // A matrix attribute takes one element per column.
    static constexpr MUINT32 kMaxDeclarationElements = 4 * kAttributeEntries;
    static constexpr MUINT32 kVaryingSlots = 14;
    static constexpr MUINT32 kElementTableEntries = 29;
    static constexpr MUINT32 kBuiltinSlots = 41;
    static constexpr MUINT32 kTexRectSlots = 20;
    static constexpr MUINT32 kUpdateListRoom = 300;

    GLSLProgramObject();
    ~GLSLProgramObject() override;

    // Never the same for two program objects of the process: a context's
    // record of a handle names the object it was made for, as a deleted
    // object's handle is given out again.
    MUINT64 Identity() const { return m_uiIdentity; }

    // The program kinds append these after the setters.
    virtual GLenum Target() const { return kProgramObjectType; }
    // The built-in state uniforms fed from the context (a program without
    // built-in uniforms does nothing).
    virtual void UploadBuiltinUniforms(GLContext* poContext, MUINT32 uiRecord, MUINT32 uiForce);

    // Creation: the share group, then a reset without a context.
    void InitForShareGroup(void* pvShareGroup);
    // Forgets every result of the previous link. With a binding, its
    // hardware objects are released first through the link.
    void ResetLinkState(ProgramBinding* poBinding = nullptr, ProgramHardwareLink* poLink = nullptr);

    // ---- attachment
    // False, nothing attached, when the list finds no memory.
    bool AttachShader(GLSLShaderObject* poShader);
    bool IsAttached(const GLSLShaderObject* poShader) const;
    // The shader may be destroyed by this call (its last attachment of a
    // pending deletion): nothing reads it afterwards.
    void DetachShader(GLSLShaderObject* poShader, SharedObjectNameTable* poTables);
    void DetachAllShaders(SharedObjectNameTable* poTables);

    // ---- queries
    // False (GL_INVALID_ENUM recorded, nothing written) for a pname outside the table.
    bool GetParameter(GLenum ePname, GLint* piResult, GLErrorRecord* poErrors) const;
    void GetInfoLog(GLsizei iMaxLength, GLsizei* piLength, GLchar* pszText, GLErrorRecord* poErrors) const;
    // A negative maximum writes no name; the count out is then that value.
    void GetAttachedShaders(GLsizei iMaxCount, GLsizei* piCount, GLuint* puiShaders) const;
    const std::string& InfoLog() const { return m_oInfoLog.info.getText(); }
    TInfoSink& InfoSink() { return m_oInfoLog; }

    // ---- constants
    // Queues both whole constant images for the next draw.
    void CommitConstants(ProgramConstantPool* poPool);
    // Whether a commit could not queue a stage's image (0 vertex, 1
    // fragment): the draw then sends the image whole. Taking clears it.
    bool TakeImageDue(MUINT32 uiStage) {
        const bool b = m_abImageDue[uiStage & 1];
        m_abImageDue[uiStage & 1] = false;
        return b;
    }
    // Becoming current: built-in uniforms, then the images queued.
    void PrepareForBind(GLContext* poContext, ProgramConstantPool* poPool);

    // ---- the fragment outputs the vertex path selects its routines by
    bool WritesColorOutput(MUINT32 i) const { return m_ucHasFragment && m_uiColorOutputs > i; }
    bool FragmentIndicator1() const { return m_ucHasFragment && m_uiFragmentIndicator1 != 0; }
    bool FragmentIndicator2() const { return m_ucHasFragment && m_uiFragmentIndicator2 != 0; }
    // The texture coordinate sets the fragment code reads (bit k: set k).
    MUINT32 FragmentTexCoordReads() const { return m_ucHasFragment ? m_uiFragmentTexCoordReads : 0; }

    // ---- uniforms (location = record index)
    // Enters the compiler's uniform records of one stage; false fails the
    // link (*pbNoMemory, when given, set when it failed for memory).
    bool MergeStageUniforms(const void* pvRecords, bool bVertex, bool* pbNoMemory = nullptr);
    const GLSLUniformRecord* GetUniform(GLint iLocation) const;
    // The location of a uniform name (blanks between words dropped), or -1;
    // *pbNoMemory, when given, tells whether the name found no memory to be
    // read into.
    GLint GetUniformLocation(const char* pszName, bool* pbNoMemory = nullptr) const;
    void GetActiveUniform(GLuint uiIndex, GLsizei iBufSize, GLsizei* piLength, GLint* piSize, GLenum* peType,
                          GLchar* pszName, GLErrorRecord* poErrors) const;
    void GetUniformfv(GLint iLocation, GLfloat* pfValues, GLErrorRecord* poErrors) const;
    void GetUniformiv(GLint iLocation, GLint* piValues, GLErrorRecord* poErrors) const;
    // Setters: 1 when a value changed, 0 when nothing was stored. A setter
    // whose block or queue finds no memory records GL_OUT_OF_MEMORY through
    // the pool and stores nothing: all of a command's values or none.
    MUINT32 SetUniformFloats(ProgramConstantPool* poPool, const GLSLUniformRecord* poRecord, MUINT32 uiCount,
                             MUINT32 uiComponents, const GLfloat* pfValues);
    MUINT32 SetUniformInts(ProgramConstantPool* poPool, const GLSLUniformRecord* poRecord, MUINT32 uiCount,
                           MUINT32 uiComponents, const GLint* piValues);
    // The command forms: the count of registers from the command's count.
    MUINT32 UniformRegisters(const GLSLUniformRecord* poRecord, GLsizei iCount) const;
    MUINT32 SetUniformMatrix(ProgramConstantPool* poPool, MUINT32 uiN, GLint iLocation, GLsizei iCount,
                             GLboolean bTranspose, const GLfloat* pfValues);
    MUINT32 SetUniformRaw(ProgramConstantPool* poPool, MUINT32 bQueue, const GLSLUniformRecord* poRecord,
                          MUINT32 uiRegisters, MUINT32 uiFloats, const GLfloat* pfValues);
    void SetSamplerUnits(const GLSLUniformRecord* poRecord, GLsizei iCount, const GLint* piValues);

    // ---- link steps
    bool CheckOutputs();
    bool CheckResources();
    bool LinkVaryings();
    bool LinkUniforms(GLContext* poContext, bool* pbNoMemory = nullptr);
    static const char* ErrorText(MUINT32 uiResult);
    // Copies the object code of a stage's shader; false without code or
    // room (*pbNoMemory, when given, set when it found no memory).
    bool CopyObjectCode(bool bVertex, bool* pbNoMemory = nullptr);

    // ---- attributes
    void BindAttribLocation(GLuint uiIndex, const GLchar* pszName, GLErrorRecord* poErrors);
    // False fails the link (*pbNoMemory, when given, set when it failed for memory).
    bool BindAttributes(bool* pbNoMemory = nullptr);
    bool ApplyAttribBindings(const void* pvRecords, MUINT8* pucUsed);
    bool ReserveAttribLocation(GLSLAttributeEntry& oEntry, MUINT8* pucUsed);
    void GetActiveAttrib(GLuint uiIndex, GLsizei iBufSize, GLsizei* piLength, GLint* piSize, GLenum* peType,
                         GLchar* pszName, GLErrorRecord* poErrors) const;
    GLint GetAttribLocation(const GLchar* pszName, GLErrorRecord* poErrors) const;
    // The hand-off of the linked code to the device's shader store under
    // the program's handle; the binding records what exists.
    void CreateHardwareShader(ProgramBinding* poBinding, ProgramHardwareLink* poLink, GLenum eStage,
                              MUINT32* puiResult);
    // With gl_FragData written, the pixel shaders of draw buffers 1 to 3
    // beside the program's own (FragDataPassHandle).
    void CreateFragDataPassShaders(ProgramBinding* poBinding, ProgramHardwareLink* poLink);
    void CreateHardwareProgram(ProgramBinding* poBinding, ProgramHardwareLink* poLink);
    void ReleaseHardwareObjects(ProgramBinding* poBinding, ProgramHardwareLink* poLink);
    void FindSamplerConflicts();
    MUINT32 FailsValidation() const { return m_ucSamplerConflict == 1 || m_ucLinkStatus == 0 ? 1 : 0; }
    void Validate();
    // Writes the prefix of the severity, the formatted message, into the log.
    void LogMessage(MUINT32 uiSeverity, const char* pszFormat, ...) R7V_PRINTF(3, 4);

    // ---- read by the program state, the link and the draw paths
    // The attached shaders of each list, in attachment order.
    const RecordArray<GLSLShaderObject*>& VertexShaders() const { return m_oVertexShaders; }
    const RecordArray<GLSLShaderObject*>& FragmentShaders() const { return m_oFragmentShaders; }
    const RecordArray<GLSLUniformRecord>& Uniforms() const { return m_aoUniforms; }
    // The uniform name map in name order (array base names included).
    const RecordArray<GLSLUniformName>& UniformNames() const { return m_oUniformNames; }
    const float* VertexImage() const { return m_afVertexImage[0]; }
    const float* FragmentImage() const { return m_afFragmentImage[0]; }
    RecordArray<ConstantUpdateRecord>& VertexUpdates() { return m_aoVertexUpdates; }
    RecordArray<ConstantUpdateRecord>& FragmentUpdates() { return m_aoFragmentUpdates; }
    std::span<const VertexInputElement> Declaration() const {
        return std::span<const VertexInputElement>(m_aoDeclaration, m_uiDeclarationSize);
    }
    // The generic vertex path's layout of the inputs, rebuilt at each link.
    ProgramVertexLayout& VertexLayout() { return m_oVertexLayout; }
    const ProgramVertexLayout& VertexLayout() const { return m_oVertexLayout; }

    GLSLSamplerSlot m_aoSamplers[kSamplerSlots];
    MINT32 m_iVertexSamplerCount = 0;
    MINT32 m_iFragmentSamplerCount = 0;
    GLSLAttributeEntry m_aoAttributes[kAttributeEntries];
    MINT32 m_iAttributeCount = 0;
    MINT32 m_iLongestAttributeName = 0;
    MINT32 m_iVertexRegisterCount = 0;
    MINT32 m_iFragmentRegisterCount = 0;
    MINT32 m_iLongestUniformName = 0;
    MUINT32 m_uiLinkSerial = 0;
    const MUINT64 m_uiIdentity;
    GLSLShaderObject* m_poVertexShader = nullptr;
    GLSLShaderObject* m_poFragmentShader = nullptr;
    MUINT32* m_puiVertexCode = nullptr;
    MUINT32* m_puiFragmentCode = nullptr;
    MUINT32 m_uiVertexCodeSize = 0;
    MUINT32 m_uiFragmentCodeSize = 0;
    MINT32 m_aiVaryingMap[kVaryingSlots];
    MUINT32 m_uiVaryingSlotCount = 0;
    MUINT8 m_aucElementTable[kElementTableEntries];
    MUINT32 m_uiTexRectMask = 0;
    MINT32 m_aiTexRectSlots[kTexRectSlots];
    MUINT64 m_uiBuiltinMask = 0;
    MINT32 m_aiBuiltinSlots[kBuiltinSlots];
    void* m_pvShareGroup = nullptr;
    MUINT32 m_uiVertexStride = 0;
    // The stride of the vertex of a program that reads no attribute.
    static constexpr MUINT32 kUnreadVertexBytes = 16;
    MUINT32 m_uiActiveUniformCount = 0;
    MUINT32 m_uiUniformRecordCount = 0;
    MUINT8 m_ucHasVertex = 0;
    MUINT8 m_ucHasFragment = 0;
    MUINT8 m_ucUsesBuiltins = 0;
    AttribBindingList m_oAttributeBindings;  // glBindAttribLocation: name -> GL index - 1
    MUINT32 m_uiOutputFlags = 0;
    MUINT32 m_uiColorOutputs = 0;
    MUINT32 m_uiFragmentIndicator1 = 0;
    MUINT32 m_uiFragmentIndicator2 = 0;
    MUINT32 m_uiFragmentTexCoordReads = 0;
    MUINT8 m_ucSamplerConflict = 0;
    MUINT8 m_ucLinkStatus = 0;
    MUINT8 m_ucDeleteStatus = 0;
    MUINT8 m_ucValidateStatus = 1;

    static bool FitsImagePublic(MINT32 iRegister, MUINT32 uiRegisters) { return FitsImage(iRegister, uiRegisters); }
    // Room in the update lists for that many more runs of each stage; false
    // without memory.
    bool RoomForRuns(MUINT32 uiVertexRuns, MUINT32 uiFragmentRuns) {
        return m_aoVertexUpdates.MakeRoom(uiVertexRuns) && m_aoFragmentUpdates.MakeRoom(uiFragmentRuns);
    }
    // Writes a run of whole registers at the record's registers of both
    // stages and queues it (room for the runs taken before).
    void StoreRun(const GLSLUniformRecord* poRecord, MUINT32 uiRegisters, const float* pfBlock) {
        QueueRun(nullptr, poRecord, uiRegisters, pfBlock, true);
    }
    // The compiler handle of a shader.
    static void* ShaderCompiler(const GLSLShaderObject* poShader);

protected:
    void FreeObjectCode();
    // Compares and stores uiFloats floats at a stage register; false when
    // the run reaches past the image.
    static bool FitsImage(MINT32 iRegister, MUINT32 uiRegisters) {
        return iRegister >= 0 && static_cast<MUINT32>(iRegister) <= kImageRegisters &&
               uiRegisters <= kImageRegisters - static_cast<MUINT32>(iRegister);
    }
    void QueueRun(ProgramConstantPool* poPool, const GLSLUniformRecord* poRecord, MUINT32 uiRegisters,
                  const float* pfBlock, bool bQueue);

    RecordArray<GLSLShaderObject*> m_oVertexShaders;
    RecordArray<GLSLShaderObject*> m_oFragmentShaders;
    // The uniform name entered at a location unless the name is there
    // already; the map's key (its own or the one found), null without memory.
    const char* EnterUniformName(const char* pszName, MUINT32 uiLocation);
    // The link's records: fallible storage, so that a link without memory
    // fails instead of ending the process.
    RecordArray<GLSLUniformRecord> m_aoUniforms;
    RecordArray<MUINT32> m_auiActiveUniforms;
    RecordArray<GLSLUniformName> m_oUniformNames;  // sorted by name
    TextArena m_oLinkText;                         // uniform names, type keys, attribute names
    RecordArray<ConstantUpdateRecord> m_aoVertexUpdates;
    RecordArray<ConstantUpdateRecord> m_aoFragmentUpdates;
    bool m_abImageDue[2] = {};
    VertexInputElement m_aoDeclaration[kMaxDeclarationElements];
    MUINT32 m_uiDeclarationSize = 0;
    ProgramVertexLayout m_oVertexLayout;
    float m_afVertexImage[kImageRegisters][4];
    float m_afFragmentImage[kImageRegisters][4];
    TInfoSink m_oInfoLog;
};

// The built-in uniforms the link recognises, in table order: the name, its
// presence bit and its slot.
struct GLSLBuiltinUniform {
    const char* name;
    MUINT8 bit;
    MUINT8 slot;
};
extern const GLSLBuiltinUniform kGLSLBuiltinUniforms[GLSLProgramObject::kBuiltinSlots];
