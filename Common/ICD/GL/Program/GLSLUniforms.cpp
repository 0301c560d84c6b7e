// The uniform table of a linked program: the merge of both stages' compiler
// records, the table queries, and the values kept in the constant images and
// queued for the hardware back end.
#include <cmath>
#include <cstring>

#include "Common/ICD/GL/Program/GLSLProgramObject.h"
#include "Common/ICD/GL/Program/GLSLShaderObject.h"
#include "Common/ICD/GL/Program/ProgramConstantPool.h"
#include "Common/ICD/GLSLCompiler/Tolvan/BackEnd.h"

// clang-format off
#define R7V_GLSL_BUILTIN_UNIFORMS(X)                                                                    \
    X("gl_ModelViewMatrix", 0, 0) X("gl_ProjectionMatrix", 1, 1) X("gl_ModelViewProjectionMatrix", 2, 2) \
    X("gl_TextureMatrix[0]", 3, 3) X("gl_NormalMatrix", 4, 4) X("gl_ModelViewMatrixInverse", 5, 5)      \
    X("gl_ProjectionMatrixInverse", 6, 6) X("gl_ModelViewProjectionMatrixInverse", 7, 7)                 \
    X("gl_TextureMatrixInverse[0]", 8, 8) X("gl_ModelViewMatrixTranspose", 9, 9)                         \
    X("gl_ProjectionMatrixTranspose", 10, 10) X("gl_ModelViewProjectionMatrixTranspose", 11, 11)         \
    X("gl_TextureMatrixTranspose[0]", 12, 12) X("gl_ModelViewMatrixInverseTranspose", 13, 13)            \
    X("gl_ProjectionMatrixInverseTranspose", 14, 14) X("gl_ModelViewProjectionMatrixInverseTranspose", 15, 15) \
    X("gl_TextureMatrixInverseTranspose[0]", 16, 16) X("gl_NormalScale", 17, 17) X("gl_ClipPlane[0]", 18, 18) \
    X("gl_DepthRange.near", 19, 19) X("gl_Point.size", 20, 21) X("gl_FrontMaterial.emission", 21, 22)     \
    X("gl_BackMaterial.emission", 22, 23) X("gl_LightSource[0].ambient", 23, 24)                         \
    X("gl_LightModel.ambient", 24, 25) X("gl_FrontLightModelProduct.sceneColor", 25, 26)                 \
    X("gl_BackLightModelProduct.sceneColor", 26, 27) X("gl_FrontLightProduct[0].ambient", 27, 28)        \
    X("gl_BackLightProduct[0].ambient", 28, 29) X("gl_TextureEnvColor[0]", 32, 30)                       \
    X("gl_EyePlaneS[0]", 33, 31) X("gl_EyePlaneT[0]", 34, 32) X("gl_EyePlaneR[0]", 35, 33)               \
    X("gl_EyePlaneQ[0]", 36, 34) X("gl_ObjectPlaneS[0]", 37, 35) X("gl_ObjectPlaneT[0]", 38, 36)         \
    X("gl_ObjectPlaneR[0]", 39, 37) X("gl_ObjectPlaneQ[0]", 40, 38) X("gl_Fog.color", 41, 39)            \
    X("__Tolvan_FaceConversion", 42, 40) X("__Tolvan_FragCoordCorrection", 43, 20)
// clang-format on

#define R7V_BUILTIN_ROW(Name, Bit, Slot) {Name, Bit, Slot},
// Ties each built-in name to two numbers: a bit of the 64-bit m_uiBuiltinMask and an index into
// m_aiBuiltinSlots, where MergeStageUniforms puts the record's index. The two part ways after the
// first rows: gl_Fog.color has bit 41 but slot 39, so neither can be derived from the other.
constexpr GLSLBuiltinUniform kGLSLBuiltinUniforms[GLSLProgramObject::kBuiltinSlots] = {
    R7V_GLSL_BUILTIN_UNIFORMS(R7V_BUILTIN_ROW)};
#undef R7V_BUILTIN_ROW

namespace {
// Each row expands to +1, so the sum below is the number of rows.
#define R7V_BUILTIN_COUNT(...) +1
// A table with too few rows would still compile, its tail filled with null names and zeros, and
// the strcmp over the names would then meet a null pointer. This assertion stops that at build
// time.
static_assert(0 R7V_GLSL_BUILTIN_UNIFORMS(R7V_BUILTIN_COUNT) == GLSLProgramObject::kBuiltinSlots);
#undef R7V_BUILTIN_COUNT

// Every slot is named once; bits 29-31 and 44-63 are never used.
constexpr bool BuiltinTableIsSound() {
    // With as many rows as slots and no slot taken twice, every slot must be covered, so no
    // separate check for gaps is needed.
    bool abSeen[GLSLProgramObject::kBuiltinSlots] = {};
    for (const GLSLBuiltinUniform& o : kGLSLBuiltinUniforms) {
        // The range test has to come first, because it guards the index into abSeen.
        if (o.slot >= GLSLProgramObject::kBuiltinSlots || abSeen[o.slot]) return false;
        if ((o.bit >= 29 && o.bit <= 31) || o.bit >= 44) return false;
        abSeen[o.slot] = true;
    }
    return true;
}
static_assert(BuiltinTableIsSound());
// The irregular rows: bit 20 to slot 21, bit 43 to slot 20.
static_assert(kGLSLBuiltinUniforms[20].bit == 20 && kGLSLBuiltinUniforms[20].slot == 21);
static_assert(kGLSLBuiltinUniforms[40].bit == 43 && kGLSLBuiltinUniforms[40].slot == 20);

// Tests plain ASCII ranges, so the locale has no influence. A NUL is not an identifier character,
// which GetUniformLocation relies on to drop spaces at either end of a name.
bool IsIdentChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Indexed by basicType - 5: the sampler basic types run from 5 to 12, so type 5 reads the first
// entry and type 12 the last.
constexpr GLenum kSamplerTypes[8] = {0x8B5D, 0x8B5E, 0x8B5F, 0x8B60, 0x8B61, 0x8B62, 0x8B63, 0x8B64};
// An array rather than a pointer, so that sizeof gives its length; the NUL is counted too, hence
// the - 1 where it is used.
constexpr char kTexRectPrefix[] = "__Tolvan_TexRectConst";

// The first key of the sorted name map not below the name.
MUINT32 LowerBound(const RecordArray<GLSLUniformName>& a, std::string_view name) {
    // A binary search, valid only while the names stay sorted by the same string_view comparison.
    // The result equals Size() when every key is below the name, so callers test it before
    // indexing.
    return a.PartitionPoint([name](const GLSLUniformName& n) { return n.View() < name; });
}

const GLSLUniformName* FindName(const RecordArray<GLSLUniformName>& a, std::string_view name) {
    const MUINT32 i = LowerBound(a, name);
    return i < a.Size() && a[i].View() == name ? &a[i] : nullptr;
}

}  // namespace

// Adds a name at its sorted place and returns the stored text, or null when memory runs out. A
// name already present keeps its first location and uiLocation is ignored, so the first record to
// claim a name wins.
const char* GLSLProgramObject::EnterUniformName(const char* pszName, MUINT32 uiLocation) {
    const std::string_view name(pszName);
    const MUINT32 i = LowerBound(m_oUniformNames, name);
    if (i < m_oUniformNames.Size() && m_oUniformNames[i].View() == name) return m_oUniformNames[i].name;
    // The length must fit the 32-bit field of the key. Room in the map is taken before the text is
    // added, so a refusal here leaves no unused text behind.
    if (name.size() > 0xFFFFFFF0u || !m_oUniformNames.MakeRoom(1)) return nullptr;
    const char* pszKey = m_oLinkText.Add(name.data(), name.size());
    if (pszKey == nullptr) return nullptr;
    const GLSLUniformName oKey{pszKey, MUINT32(name.size()), uiLocation};
    // Inserting at the index LowerBound gave keeps the map sorted without another search.
    return m_oUniformNames.Insert(i, 1, oKey) ? pszKey : nullptr;
}

// Adds one stage's records to the table, or joins them to records of the same name. The branch for
// a known name fills in only the fragment side, so the vertex stage has to be merged first. False
// with *pbNoMemory set means memory ran out; false without it means the program cannot link.
bool GLSLProgramObject::MergeStageUniforms(const void* pvRecords, bool bVertex, bool* pbNoMemory) {
    const auto* poList = static_cast<const TUniformList*>(pvRecords);
    const auto NoMemory = [pbNoMemory] {
        if (pbNoMemory != nullptr) *pbNoMemory = true;
        return false;
    };
    for (MUINT32 i = 0; i < poList->count; ++i) {
        const UniformExportRecord& r = poList->records[i];
        const char* pszName = r.name != nullptr ? r.name : "";
        // The register of this very record: the base location plus the record's offset from it.
        const MINT32 iRegister = static_cast<MINT32>(r.location + r.offset);
        const bool bSampler = r.basicType >= 5 && r.basicType <= 12;
        // A matrix takes one register for each unit of nominalSize, so size 3 means three
        // registers; anything else takes one, since an array element has a record of its own.
        const MUINT32 uiRegisters = r.isMatrix ? r.nominalSize : 1;
        const char* pszType = r.typeKey != nullptr ? r.typeKey : "";
        // A run past the constant image fails the link before any value is stored.
        if (!bSampler && !FitsImage(iRegister, uiRegisters)) return false;

        // The name is known, so the uniform is shared: it keeps its index and gains a fragment
        // register instead of a second record.
        if (const GLSLUniformName* poFound = FindName(m_oUniformNames, pszName); poFound != nullptr) {
            GLSLUniformRecord& k = m_aoUniforms[poFound->location];
            // The type keys are compared as text, and any difference fails the link, because one
            // location could not serve two types.
            if (std::strcmp(k.typeName, pszType) != 0) {
                LogMessage(2, "Uniform \"%s\" is defined with different types in the vertex and the fragment shader.\n",
                           pszName);
                return false;
            }
            k.stageCount = 2;
            k.fragmentRegister = iRegister;
            if (bSampler) {
                // Checked before the register is used as an index: fragment samplers take slots 0
                // to 15 directly.
                if (iRegister < 0 || iRegister > 15) return false;
                m_aoSamplers[iRegister].samplerType = static_cast<MINT32>(r.basicType);
                m_aoSamplers[iRegister].samplerByte = static_cast<MUINT8>(r.samplerWord);
                // The count is the highest register used plus one, not the number of samplers: a
                // lone sampler in register 3 gives 4.
                if (m_iFragmentSamplerCount < iRegister + 1) m_iFragmentSamplerCount = iRegister + 1;
            } else {
                m_iFragmentRegisterCount = iRegister + static_cast<MINT32>(uiRegisters);
            }
            continue;
        }

        // Room for the record, its active entry and its two names first: the
        // entries below then cannot fail half-way.
        if (!m_aoUniforms.MakeRoom(1) || !m_auiActiveUniforms.MakeRoom(1) || !m_oUniformNames.MakeRoom(2))
            return NoMemory();
        // This index is also the GL location that the names map to and GetUniform looks up. The
        // record must therefore be appended at exactly this position, and m_uiUniformRecordCount
        // must keep step with the size of m_aoUniforms.
        const MUINT32 uiIndex = m_uiUniformRecordCount;
        GLSLUniformRecord o;
        o.stageCount = 1;
        o.typeName = m_oLinkText.Add(pszType);
        // Skipped when the type text could not be stored, so the one null test below covers both
        // failures.
        o.activeName = o.typeName != nullptr ? EnterUniformName(pszName, uiIndex) : nullptr;
        if (o.activeName == nullptr) return NoMemory();
        o.vector = r.isVector ? 1 : 0;
        o.matrix = r.isMatrix ? 1 : 0;
        o.array = r.isArray ? 1 : 0;
        o.elementIndex = r.elementIndex;
        o.arraySize = r.arraySize;
        o.dimension = r.nominalSize;
        o.basicType = r.basicType;
        if (bVertex) {
            o.vertexRegister = iRegister;
            if (bSampler) {
                // Vertex samplers have four registers, starting at kFirstVertexSampler. They are
                // moved to the slots from kVertexSamplerSlot on, so that both stages share
                // m_aoSamplers without touching each other's entries.
                if (iRegister < kFirstVertexSampler || iRegister > kFirstVertexSampler + 3) return false;
                GLSLSamplerSlot& oSlot = m_aoSamplers[kVertexSamplerSlot + (iRegister - kFirstVertexSampler)];
                oSlot.samplerType = static_cast<MINT32>(r.basicType);
                oSlot.samplerByte = static_cast<MUINT8>(r.samplerWord);
                if (m_iVertexSamplerCount < iRegister - 256) m_iVertexSamplerCount = iRegister - 256;
            } else {
                m_iVertexRegisterCount = iRegister + static_cast<MINT32>(uiRegisters);
            }
        } else {
            o.fragmentRegister = iRegister;
            if (bSampler) {
                if (iRegister < 0 || iRegister > 15) return false;
                m_aoSamplers[iRegister].samplerType = static_cast<MINT32>(r.basicType);
                m_aoSamplers[iRegister].samplerByte = static_cast<MUINT8>(r.samplerWord);
                if (m_iFragmentSamplerCount < iRegister + 1) m_iFragmentSamplerCount = iRegister + 1;
            } else {
                m_iFragmentRegisterCount = iRegister + static_cast<MINT32>(uiRegisters);
            }
        }
        // Every array element has its own record and location, but only element 0 is listed as
        // active. Records for elements 0 to 3 thus make four locations and one active entry, whose
        // reported size is arraySize.
        if (!o.array || o.elementIndex == 0) {
            if (o.array) {
                const char* pszAlias = r.arrayBaseName != nullptr ? r.arrayBaseName : "";
                // Enters the array's base name beside the element's own name, both leading to the
                // same index, so a lookup by either finds element 0. The base name also becomes
                // the one GetActiveUniform reports.
                o.activeName = EnterUniformName(pszAlias, uiIndex);
                if (o.activeName == nullptr) return NoMemory();
            }
            m_auiActiveUniforms.Append(uiIndex);
            m_uiActiveUniformCount += 1;
            // Measured without the NUL, and only for active names, after an array's base name has
            // replaced the element name.
            const MINT32 iLength = static_cast<MINT32>(std::strlen(o.activeName));
            if (m_iLongestUniformName < iLength) m_iLongestUniformName = iLength;
        }
        m_aoUniforms.Append(o);
        m_uiUniformRecordCount += 1;

        // Reached only for a new record. A built-in used by both stages needs no second visit,
        // since the index noted here already stands for both. The flag is set by the prefix alone,
        // even when the table has no such name.
        if (std::strncmp(pszName, "gl_", 3) == 0 || std::strncmp(pszName, "__Tolvan", 8) == 0) {
            m_ucUsesBuiltins = 1;
            for (const GLSLBuiltinUniform& b : kGLSLBuiltinUniforms)
                if (std::strcmp(pszName, b.name) == 0) {
                    // The constant must be 64 bits wide because the bits go up to 43. For
                    // gl_Point.size this sets bit 20, while the next line fills slot 21.
                    m_uiBuiltinMask |= 1ull << b.bit;
                    m_aiBuiltinSlots[b.slot] = static_cast<MINT32>(uiIndex);
                    break;
                }
            if (std::strncmp(pszName, kTexRectPrefix, sizeof(kTexRectPrefix) - 1) == 0) {
                const char* psz = pszName + sizeof(kTexRectPrefix) - 1;
                MUINT32 k = 0;
                // Accepts one digit, or two without a leading zero, so each number has just one
                // spelling: "0", "7" and "12" pass, while "", "07" and "123" do not. The order of
                // the tests keeps every read at or before the NUL.
                bool bDigits = *psz != '\0' && (psz[1] == '\0' || (psz[0] != '0' && psz[2] == '\0'));
                for (const char* p = psz; bDigits && *p != '\0'; ++p) {
                    if (*p < '0' || *p > '9')
                        bDigits = false;
                    else
                        k = k * 10 + static_cast<MUINT32>(*p - '0');
                }
                // A number past the last slot is ignored rather than failing the link; the uniform
                // remains an ordinary record.
                if (bDigits && k < kTexRectSlots) {
                    m_uiTexRectMask |= 1u << k;
                    m_aiTexRectSlots[k] = static_cast<MINT32>(uiIndex);
                }
            }
        }
    }
    return true;
}

// Fetches both stages' lists before merging either, so a missing list fails the link with the
// table untouched. It then reserves space, merges vertex before fragment and uploads the
// built-ins. A stage marked as present but without a shader or a list returns false with
// *pbNoMemory left alone.
bool GLSLProgramObject::LinkUniforms(GLContext* poContext, bool* pbNoMemory) {
    const TUniformList* poVertex = nullptr;
    const TUniformList* poFragment = nullptr;
    bool bOk = true;
    if (m_ucHasVertex) {
        poVertex = m_poVertexShader != nullptr
                       ? static_cast<const TUniformList*>(ShGetSymbolMapB(ShaderCompiler(m_poVertexShader)))
                       : nullptr;
        bOk = poVertex != nullptr;
    }
    if (bOk && m_ucHasFragment) {
        poFragment = m_poFragmentShader != nullptr
                         ? static_cast<const TUniformList*>(ShGetSymbolMapB(ShaderCompiler(m_poFragmentShader)))
                         : nullptr;
        bOk = poFragment != nullptr;
    }
    if (bOk) {
        // Added in 64 bits so that two large counts cannot wrap.
        const MUINT64 n =
            MUINT64(poVertex != nullptr ? poVertex->count : 0) + (poFragment != nullptr ? poFragment->count : 0);
        // The sum is the upper limit, reached when the stages share no name. Names need twice as
        // much, since element 0 of an array enters two. Keeping n to half the 32-bit range lets 2
        // * n still fit.
        if (n > 0xFFFFFFFFull / 2 || !m_aoUniforms.Reserve(MUINT32(n)) || !m_auiActiveUniforms.Reserve(MUINT32(n)) ||
            !m_oUniformNames.Reserve(MUINT32(2 * n))) {
            if (pbNoMemory != nullptr) *pbNoMemory = true;
            bOk = false;
        }
        if (bOk && poVertex != nullptr) bOk = MergeStageUniforms(poVertex, true, pbNoMemory);
        if (bOk && poFragment != nullptr) bOk = MergeStageUniforms(poFragment, false, pbNoMemory);
    }
    if (!bOk) return false;
    // Comes after both merges because the built-in mask and slots are complete only then.
    UploadBuiltinUniforms(poContext, 0, 1);
    return true;
}

const GLSLUniformRecord* GLSLProgramObject::GetUniform(GLint iLocation) const {
    // The sign is tested before the cast, which would turn -1 into a huge index. Null for a
    // location past the end also serves SetUniformMatrix, whose runs stop at the first null
    // record.
    if (iLocation < 0 || static_cast<MUINT32>(iLocation) >= m_aoUniforms.Size()) return nullptr;
    return &m_aoUniforms[static_cast<MUINT32>(iLocation)];
}

// Looks the name up after removing the spaces that do not matter. Both an unknown name and a lack
// of memory give -1; only *pbNoMemory tells them apart. pszName must not be null.
GLint GLSLProgramObject::GetUniformLocation(const char* pszName, bool* pbNoMemory) const {
    // The application's name, of any length, is read into storage that can
    // be refused.
    TextBuffer s;
    char cLast = 0;  // none yet
    for (const char* p = pszName; *p != '\0'; ++p) {
        // A space stays only between two identifier characters, so "a [ 1 ]" is looked up as
        // "a[1]". Of several spaces in a row only the last can stay, since the others are followed
        // by a space: "a  b" becomes "a b".
        if (*p == ' ' && !(IsIdentChar(cLast) && IsIdentChar(p[1]))) continue;
        if (!s.Append(p, 1)) {
            if (pbNoMemory != nullptr) *pbNoMemory = true;
            return -1;
        }
        // Updated only for characters that were kept, so a dropped space does not hide the
        // identifier character before it.
        cLast = *p;
    }
    const GLSLUniformName* po = FindName(m_oUniformNames, s.View());
    return po != nullptr ? static_cast<GLint>(po->location) : -1;
}

void GLSLProgramObject::GetActiveUniform(GLuint uiIndex, GLsizei iBufSize, GLsizei* piLength, GLint* piSize,
                                         GLenum* peType, GLchar* pszName, GLErrorRecord* poErrors) const {
    if (iBufSize < 0 || uiIndex >= m_uiActiveUniformCount || uiIndex >= m_auiActiveUniforms.Size()) {
        poErrors->Record(glenum::INVALID_VALUE);
        return;
    }
    // An unlinked program answers with an empty name and length 0; type and size are left
    // unwritten.
    if (m_ucLinkStatus == 0) {
        if (piLength != nullptr) *piLength = 0;
        if (iBufSize > 0 && pszName != nullptr) pszName[0] = '\0';
        return;
    }
    // Two steps: the active index selects a record index, which differs from it once an array has
    // added records for its further elements.
    const GLSLUniformRecord& o = m_aoUniforms[m_auiActiveUniforms[uiIndex]];
    GLsizei iLength = 0;
    // With size 0 the copy is skipped and the length stays 0. With size 4, a longer name is cut to
    // three bytes and a NUL.
    if (iBufSize > 0) CopyGLText(o.activeName, std::strlen(o.activeName), iBufSize, &iLength, pszName, poErrors);
    if (piLength != nullptr) *piLength = iLength;
    if (peType != nullptr) {
        const MUINT32 d = o.dimension;
        // Any dimension other than 2 or 3 gets the third choice, so 4 is assumed, not checked.
        const auto Pick = [d](GLenum e2, GLenum e3, GLenum e4) { return d == 2 ? e2 : d == 3 ? e3 : e4; };
        switch (o.basicType) {
        case 1:
            *peType = o.vector ? Pick(0x8B50, 0x8B51, 0x8B52) : o.matrix ? Pick(0x8B5A, 0x8B5B, 0x8B5C) : 0x1406;
            break;
        case 2: *peType = o.vector ? Pick(0x8B53, 0x8B54, 0x8B55) : 0x1404; break;
        case 3: *peType = o.vector ? Pick(0x8B57, 0x8B58, 0x8B59) : 0x8B56; break;
        default:
            // A basic type that is neither handled above nor a sampler leaves *peType as the
            // caller had it.
            if (o.IsSampler()) *peType = kSamplerTypes[o.basicType - 5];
            break;
        }
    }
    if (piSize != nullptr) *piSize = o.array ? static_cast<GLint>(o.arraySize) : 1;
}

namespace {
// Shared by the float and integer queries. Constants are read back from the program's own images,
// not from the hardware, and packed without the unused components of each register.
template <class T>
void ReadUniform(const GLSLProgramObject& oProgram, GLint iLocation, T* pValues, GLErrorRecord* poErrors) {
    const GLSLUniformRecord* po = oProgram.GetUniform(iLocation);
    if (po == nullptr || oProgram.m_ucLinkStatus == 0) poErrors->Record(glenum::INVALID_OPERATION);
    if (po == nullptr || pValues == nullptr) return;
    if (po->IsSampler()) {
        // A sampler holds the unit glUniform1i gave it, in its sampler slot
        // (its register names a sampler, not a constant of the image); a
        // unit never set reads as unit 0, the one the sampler uses.
        const MINT32 iSlot = po->vertexRegister != -1
                                 ? static_cast<MINT32>(GLSLProgramObject::kVertexSamplerSlot) +
                                       (po->vertexRegister - GLSLProgramObject::kFirstVertexSampler)
                                 : po->fragmentRegister;
        // The slot comes from a register number, so it is checked before it indexes m_aoSamplers.
        if (iSlot < 0 || iSlot >= static_cast<MINT32>(GLSLProgramObject::kSamplerSlots)) return;
        const MINT32 iUnit = oProgram.m_aoSamplers[iSlot].unit;
        *pValues = static_cast<T>(iUnit < 0 ? 0 : iUnit);
        return;
    }
    const float* pfImage;
    MINT32 iRegister;
    // The vertex image is preferred when both stages have the uniform. Either would do, because
    // the setters here write the same values to both.
    if (po->vertexRegister != -1) {
        pfImage = oProgram.VertexImage();
        iRegister = po->vertexRegister;
    } else {
        pfImage = oProgram.FragmentImage();
        iRegister = po->fragmentRegister;
    }
    const MUINT32 uiRegisters = po->Registers();
    const MUINT32 uiComponents = po->dimension <= 4 ? po->dimension : 4;
    // A negative register is ruled out before the cast, and the whole run must end inside the
    // image.
    if (iRegister < 0 || static_cast<MUINT32>(iRegister) + uiRegisters > GLSLProgramObject::kImageRegisters) return;
    for (MUINT32 r = 0; r < uiRegisters; ++r)
        for (MUINT32 c = 0; c < uiComponents; ++c) {
            // Registers lie four floats apart whatever the component count. Three registers of
            // three components at register 10 are read from floats 40-42, 44-46 and 48-50.
            const float f = pfImage[(iRegister + r) * 4 + c];
            // Integers are kept as floats too, so one beyond 2^24 may come back rounded: 16777217
            // reads as 16777216. Fractions are cut towards zero, -2.9 giving -2.
            if constexpr (std::is_same_v<T, GLint>)
                *pValues++ = static_cast<GLint>(std::trunc(f));
            else
                *pValues++ = f;
        }
}
}  // namespace

void GLSLProgramObject::GetUniformfv(GLint iLocation, GLfloat* pfValues, GLErrorRecord* poErrors) const {
    ReadUniform(*this, iLocation, pfValues, poErrors);
}

void GLSLProgramObject::GetUniformiv(GLint iLocation, GLint* piValues, GLErrorRecord* poErrors) const {
    ReadUniform(*this, iLocation, piValues, poErrors);
}

// Counts elements, not registers, so matrix callers multiply the result. Anything but an array
// gives 1 whatever iCount says. An array gives at most what is left from this element on: size 8,
// element 5 and count 10 give 3, and a negative count gives 0.
MUINT32 GLSLProgramObject::UniformRegisters(const GLSLUniformRecord* poRecord, GLsizei iCount) const {
    if (!poRecord->array) return 1;
    const MUINT32 uiLeft =
        poRecord->arraySize > poRecord->elementIndex ? poRecord->arraySize - poRecord->elementIndex : 0;
    const MUINT32 uiCount = iCount > 0 ? static_cast<MUINT32>(iCount) : 0;
    return static_cast<MUINT16>(uiCount < uiLeft ? uiCount : uiLeft);
}

// Writes one block to each stage that has the uniform and, if asked, queues that block. It checks
// neither the register range nor the result of Append, so the caller must have done the range
// check and made queue room beforehand.
void GLSLProgramObject::QueueRun(ProgramConstantPool* poPool, const GLSLUniformRecord* poRecord, MUINT32 uiRegisters,
                                 const float* pfBlock, bool bQueue) {
    if (poRecord->vertexRegister != -1) {
        // A register is four floats, 16 bytes. The block must hold whole registers, including
        // components the uniform does not use.
        std::memcpy(m_afVertexImage[poRecord->vertexRegister], pfBlock, uiRegisters * 16);
        if (bQueue) m_aoVertexUpdates.Append({static_cast<MUINT32>(poRecord->vertexRegister), uiRegisters, pfBlock});
    }
    if (poRecord->fragmentRegister != -1) {
        std::memcpy(m_afFragmentImage[poRecord->fragmentRegister], pfBlock, uiRegisters * 16);
        if (bQueue)
            m_aoFragmentUpdates.Append({static_cast<MUINT32>(poRecord->fragmentRegister), uiRegisters, pfBlock});
    }
    (void)poPool;
}

namespace {
// The first stage image a record lives in, or null.
const float* StoredRun(const GLSLProgramObject& o, const GLSLUniformRecord* po) {
    if (po->vertexRegister != -1) return o.VertexImage() + po->vertexRegister * 4;
    if (po->fragmentRegister != -1) return o.FragmentImage() + po->fragmentRegister * 4;
    return nullptr;
}

// Whether a run's values differ from the stored ones: floats by their bits,
// integers by their value as floats.
template <class T, class ValueOf>
bool RunChanges(const float* pfStored, MUINT32 uiRegisters, MUINT32 uiComponents, ValueOf value) {
    for (MUINT32 i = 0; i < uiRegisters; ++i)
        for (MUINT32 c = 0; c < uiComponents; ++c) {
            const T v = value(i, c);
            if constexpr (std::is_same_v<T, GLfloat>) {
                // Comparing bits makes -0.0 differ from 0.0 and lets an identical NaN count as
                // unchanged, which == would get wrong in both cases.
                if (std::memcmp(&pfStored[i * 4 + c], &v, 4) != 0) return true;
            } else if (pfStored[i * 4 + c] != static_cast<float>(v)) {
                return true;
            }
        }
    return false;
}

// The runs of one uniform command: run k is the record `record(k)` (a null
// one ends the runs), uiRegisters registers long, and `value(k, i, c)` is
// component c of its register i. Every run is checked and compared, and the
// block and the queue room of the changed ones are taken, before any is
// stored, so a command that finds no memory changes nothing.
template <class T, class RecordOf, class ValueOf>
MUINT32 SetRuns(GLSLProgramObject& o, ProgramConstantPool* poPool, MUINT32 uiRuns, MUINT32 uiRegisters,
                MUINT32 uiComponents, RecordOf record, ValueOf value) {
    if (uiRegisters == 0 || uiComponents == 0 || uiComponents > 4) return 0;
    MUINT32 uiChanged = 0, uiVertexRuns = 0, uiFragmentRuns = 0;
    // Used in both passes, which must agree on the changed runs, as the block is sized by the
    // first and filled by the second. That holds because the runs do not overlap, so storing one
    // leaves the comparison of the next unaffected.
    const auto Changes = [&](MUINT32 k, const GLSLUniformRecord* po) {
        return RunChanges<T>(StoredRun(o, po), uiRegisters, uiComponents,
                             [&](MUINT32 i, MUINT32 c) { return value(k, i, c); });
    };
    for (MUINT32 k = 0; k < uiRuns; ++k) {
        const GLSLUniformRecord* po = record(k);
        if (po == nullptr) {
            // Shortening uiRuns makes the second pass stop at the same place and never meet the
            // null record.
            uiRuns = k;
            break;
        }
        // Without a register in either stage StoredRun returns null and there is nothing to
        // compare with, so the whole command is dropped.
        if (po->vertexRegister == -1 && po->fragmentRegister == -1) return 0;
        // Every run stays inside both images it is written to.
        if (po->vertexRegister != -1 && !GLSLProgramObject::FitsImagePublic(po->vertexRegister, uiRegisters)) return 0;
        if (po->fragmentRegister != -1 && !GLSLProgramObject::FitsImagePublic(po->fragmentRegister, uiRegisters))
            return 0;
        if (!Changes(k, po)) continue;
        uiChanged += 1;
        // A run used by both stages needs a queue entry in each, though it takes space in the
        // block only once.
        uiVertexRuns += po->vertexRegister != -1 ? 1 : 0;
        uiFragmentRuns += po->fragmentRegister != -1 ? 1 : 0;
    }
    if (uiChanged == 0) return 0;
    // The runs of one uniform lie apart in one image, so their block fits
    // one pool block.
    if (MUINT64(uiChanged) * uiRegisters > ProgramConstantPool::kBlockVectors) return 0;
    if (!o.RoomForRuns(uiVertexRuns, uiFragmentRuns)) {
        poPool->RecordNoMemory();
        return 0;
    }
    // One allocation for all changed runs: two runs of three registers take six, the second
    // starting at float 12.
    float* pfBlock = poPool->AllocConstants(uiChanged * uiRegisters);
    if (pfBlock == nullptr) return 0;
    for (MUINT32 k = 0; k < uiRuns; ++k) {
        const GLSLUniformRecord* po = record(k);
        if (!Changes(k, po)) continue;
        // The components past the value's own keep the stored ones, so that
        // the image never holds undefined words.
        std::memcpy(pfBlock, StoredRun(o, po), uiRegisters * 16);
        for (MUINT32 i = 0; i < uiRegisters; ++i)
            for (MUINT32 c = 0; c < uiComponents; ++c) pfBlock[i * 4 + c] = static_cast<float>(value(k, i, c));
        o.StoreRun(po, uiRegisters, pfBlock);
        pfBlock += uiRegisters * 4;
    }
    return 1;
}

// One run of uiCount registers from values packed uiComponents a register.
template <class T>
MUINT32 SetValues(GLSLProgramObject& o, ProgramConstantPool* poPool, const GLSLUniformRecord* po, MUINT32 uiCount,
                  MUINT32 uiComponents, const T* pValues) {
    if (po == nullptr || pValues == nullptr) return 0;
    // A single run whose values lie without gaps: with three components, component 1 of register 2
    // is pValues[7].
    return SetRuns<T>(
        o, poPool, 1, uiCount, uiComponents, [po](MUINT32) { return po; },
        [=](MUINT32, MUINT32 i, MUINT32 c) { return pValues[i * uiComponents + c]; });
}
}  // namespace

MUINT32 GLSLProgramObject::SetUniformFloats(ProgramConstantPool* poPool, const GLSLUniformRecord* poRecord,
                                            MUINT32 uiCount, MUINT32 uiComponents, const GLfloat* pfValues) {
    return SetValues(*this, poPool, poRecord, uiCount, uiComponents, pfValues);
}

MUINT32 GLSLProgramObject::SetUniformInts(ProgramConstantPool* poPool, const GLSLUniformRecord* poRecord,
                                          MUINT32 uiCount, MUINT32 uiComponents, const GLint* piValues) {
    return SetValues(*this, poPool, poRecord, uiCount, uiComponents, piValues);
}

// Copies uiFloats consecutive values over whole registers, which suits data that fills all four
// components. With bQueue zero only the images change. A result of 0 means nothing was written,
// either because the values were the same or because the write was refused.
MUINT32 GLSLProgramObject::SetUniformRaw(ProgramConstantPool* poPool, MUINT32 bQueue, const GLSLUniformRecord* poRecord,
                                         MUINT32 uiRegisters, MUINT32 uiFloats, const GLfloat* pfValues) {
    // The values must fit the registers claimed, since the range checks below count registers, not
    // floats.
    if (poRecord == nullptr || pfValues == nullptr || uiFloats > uiRegisters * 4) return 0;
    if (poRecord->vertexRegister != -1 && !FitsImage(poRecord->vertexRegister, uiRegisters)) return 0;
    if (poRecord->fragmentRegister != -1 && !FitsImage(poRecord->fragmentRegister, uiRegisters)) return 0;
    const float* pfStored = StoredRun(*this, poRecord);
    if (pfStored != nullptr && std::memcmp(pfStored, pfValues, uiFloats * 4) == 0) return 0;
    const float* pfBlock = nullptr;
    if (bQueue && pfStored != nullptr) {
        // The queue room first: a write that cannot be queued is not made.
        if (!RoomForRuns(poRecord->vertexRegister != -1 ? 1 : 0, poRecord->fragmentRegister != -1 ? 1 : 0)) {
            poPool->RecordNoMemory();
            return 0;
        }
        float* pf = poPool->AllocConstants(uiRegisters);
        if (pf == nullptr) return 0;
        // The stored registers go in first and the new values over them. With two registers and
        // five floats, the last three floats keep what the image had, so the queued block and the
        // image agree.
        std::memcpy(pf, pfStored, uiRegisters * 16);
        std::memcpy(pf, pfValues, uiFloats * 4);
        pfBlock = pf;
    }
    if (poRecord->vertexRegister != -1) {
        // Only the given floats are written; the rest of the last register already holds what was
        // copied into the block.
        std::memcpy(m_afVertexImage[poRecord->vertexRegister], pfValues, uiFloats * 4);
        if (pfBlock != nullptr)
            m_aoVertexUpdates.Append({static_cast<MUINT32>(poRecord->vertexRegister), uiRegisters, pfBlock});
    }
    if (poRecord->fragmentRegister != -1) {
        std::memcpy(m_afFragmentImage[poRecord->fragmentRegister], pfValues, uiFloats * 4);
        if (pfBlock != nullptr)
            m_aoFragmentUpdates.Append({static_cast<MUINT32>(poRecord->fragmentRegister), uiRegisters, pfBlock});
    }
    return 1;
}

MUINT32 GLSLProgramObject::SetUniformMatrix(ProgramConstantPool* poPool, MUINT32 uiN, GLint iLocation, GLsizei iCount,
                                            GLboolean bTranspose, const GLfloat* pfValues) {
    const GLSLUniformRecord* po = GetUniform(iLocation);
    if (po == nullptr || pfValues == nullptr || uiN < 2 || uiN > 4) return 0;
    // The number of matrices, already limited to the end of the array.
    const MUINT32 n = UniformRegisters(po, iCount);
    const MUINT32 uiSize = uiN * uiN;
    // Untransposed input is already in column order, one register a column, so all matrices are
    // stored as one run from the first record. The transposed path below picks single values
    // instead: for size 3, column 1 and component 2 of the first matrix come from pfValues[2 * 3 +
    // 1], which is element 7.
    if (!bTranspose) {
        // Four-component columns fill their registers, so the input can be compared and copied
        // whole. Smaller matrices go through SetUniformFloats, which keeps the stored value of the
        // unused components.
        if (uiN == 4) return SetUniformRaw(poPool, 1, po, n * 4, n * 16, pfValues);
        return SetUniformFloats(poPool, po, n * uiN, uiN, pfValues);
    }
    // Each matrix at its element's record, element (r, c) of the input as
    // component r of column c; all of them or, without memory, none.
    return SetRuns<GLfloat>(
        *this, poPool, n, uiN, uiN, [&](MUINT32 m) { return GetUniform(iLocation + static_cast<GLint>(m)); },
        [&](MUINT32 m, MUINT32 c, MUINT32 r) { return pfValues[m * uiSize + r * uiN + c]; });
}

// Stores texture units in the sampler slots; no constant is written and nothing is queued. Element
// i of an array uses the i-th slot after the record's own, in each stage that has the sampler.
void GLSLProgramObject::SetSamplerUnits(const GLSLUniformRecord* poRecord, GLsizei iCount, const GLint* piValues) {
    if (poRecord == nullptr || piValues == nullptr) return;
    const MINT32 n = static_cast<MINT32>(UniformRegisters(poRecord, iCount));
    // A value that names no unit stores unit 0.
    const auto Unit = [](GLint v) { return v >= 0 && v < GLSLSamplerSlot::kUnits ? v : 0; };
    for (MINT32 i = 0; i < n; ++i) {
        if (poRecord->vertexRegister != -1) {
            // The same mapping from register to slot as in MergeStageUniforms and ReadUniform; the
            // three must stay alike, or a unit would be read from another slot than it was stored
            // in.
            const MINT32 s =
                static_cast<MINT32>(kVertexSamplerSlot) + (poRecord->vertexRegister - kFirstVertexSampler) + i;
            if (s >= static_cast<MINT32>(kVertexSamplerSlot) && s < static_cast<MINT32>(kSamplerSlots))
                m_aoSamplers[s].unit = Unit(piValues[i]);
        }
        if (poRecord->fragmentRegister != -1) {
            const MINT32 s = poRecord->fragmentRegister + i;
            // Fragment slots end where the vertex slots begin, so this limit keeps a long fragment
            // array from overwriting vertex units. Elements outside the range are skipped.
            if (s >= 0 && s < static_cast<MINT32>(kVertexSamplerSlot)) m_aoSamplers[s].unit = Unit(piValues[i]);
        }
    }
}
