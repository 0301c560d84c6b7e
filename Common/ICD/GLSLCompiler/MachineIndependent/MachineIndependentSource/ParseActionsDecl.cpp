// Declaration actions: prototypes and their parameters, declarator lists with
// their initialisers, qualifiers, type specifiers and structures. They enter
// functions, variables and structure names into the symbol table; only
// initialisers of non-constant variables produce tree nodes.
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/ParseActions.h"

#include "glsl/GlslGrammar.h"

namespace {

TTreeTypedNode* Typed(TTreeNode* pNode) { return pNode != nullptr ? pNode->asTyped() : nullptr; }

// Copies the type into its own allocation, because parameters and fields keep a pointer to it
// beyond the action that made it.
TType* NewType(const TType& type) {
    TType* pType = new TType(type);
    if (pType == nullptr) PoolExhausted();
    return pType;
}

// For checks that return nonzero after reporting the error themselves. It only marks the recovery;
// ReportAndMark is the one that does both.
void CheckAndMark(TContext& c, MBOOL bReported) {
    if (bReported) c.markErrorRecovered();
}

// Fills in the parts that setBasic takes no argument for. The array flag is not among the
// parameters, so a caller that wants an array sets it afterwards, as ActArrayParameter does.
TTypeSpec MakeSpec(MUINT32 uiBasic, MUINT32 uiQualifier, MINT32 iSize, MUINT32 uiMatrix, TType* pUserType,
                   MUINT32 uiLine) {
    TTypeSpec spec;
    spec.setBasic(uiBasic, uiQualifier, uiLine);
    spec.size = iSize;
    spec.matrix = uiMatrix;
    spec.userType = pUserType;
    return spec;
}

// The type keywords: their basic type and shape, and the name reported when a
// pack or unpack shader uses them (null: allowed everywhere).
struct TypeKeyword {
    int token;
    MUINT32 basic;
    MINT32 size;
    MUINT32 matrix;
    const char* packText;
};

// For vectors and matrices the size column is the dimension: MATRIX3 is size 3 with the matrix
// flag 1, VEC3 is size 3 with flag 0. In the STRUCT and TYPE_NAME rows only the token and the
// report name are used, since ActTypeSpecifier builds those two specs separately.
constexpr TypeKeyword kTypeKeywords[] = {
    {VOID_TYPE, BasicVoid, 1, 0, nullptr},
    {FLOAT_TYPE, BasicFloat, 1, 0, nullptr},
    {INT_TYPE, BasicInt, 1, 0, nullptr},
    {BOOL_TYPE, BasicBool, 1, 0, nullptr},
    {VEC2, BasicFloat, 2, 0, nullptr},
    {VEC3, BasicFloat, 3, 0, nullptr},
    {VEC4, BasicFloat, 4, 0, nullptr},
    {BVEC2, BasicBool, 2, 0, nullptr},
    {BVEC3, BasicBool, 3, 0, nullptr},
    {BVEC4, BasicBool, 4, 0, nullptr},
    {IVEC2, BasicInt, 2, 0, nullptr},
    {IVEC3, BasicInt, 3, 0, nullptr},
    {IVEC4, BasicInt, 4, 0, nullptr},
    {MATRIX2, BasicFloat, 2, 1, "mat2"},
    {MATRIX3, BasicFloat, 3, 1, "mat3"},
    {MATRIX4, BasicFloat, 4, 1, "mat4"},
    {SAMPLER1D, BasicSampler1D, 1, 0, "sampler1D"},
    {SAMPLER2D, BasicSampler2D, 1, 0, "sampler2D"},
    {SAMPLER3D, BasicSampler3D, 1, 0, "sampler3D"},
    {SAMPLERCUBE, BasicSamplerCube, 1, 0, "samplerCube"},
    {SAMPLER1DSHADOW, BasicSampler1DShadow, 1, 0, "sampler1DShadow"},
    {SAMPLER2DSHADOW, BasicSampler2DShadow, 1, 0, "sampler2DShadow"},
    {SAMPLERRECTARB, BasicSampler2DRect, 1, 0, "sampler2DRect"},
    {SAMPLERRECTSHADOWARB, BasicSampler2DRectShadow, 1, 0, "sampler2DRectShadow"},
    {STRUCT, BasicStruct, 1, 0, "struct"},
    {TYPE_NAME, BasicStruct, 1, 0, nullptr},
};
// Works out to 26 rows. A type keyword added to the grammar needs a row here and a new bound in
// this check.
static_assert(sizeof(kTypeKeywords) / sizeof(kTypeKeywords[0]) == 158 - 133 + 1, "one row per type specifier rule");

}  // namespace

// Turns the collected initialisers into a sequence once the declaration is complete. The node is
// null when no declarator produced an assignment, and then r.node is null too.
void ActInitDeclaration(TContext& c, TValue& r, const TValue& list) {
    (void)c;
    if (list.node != nullptr)
        if (TIntermAggregate* pAggregate = list.node->asAggregate()) pAggregate->changeOperator(OpSequence);
    r.node = list.node;
}

// Compares a prototype with an earlier declaration of the same filing name and then files it. The
// new symbol is returned in r even when it clashes, so a function body can still be parsed against
// it.
void ActFunctionPrototype(TContext& c, TValue& r, const TValue& declarator, const TValue& paren) {
    TFunctionSymbol* pFunction = declarator.function;
    // Must come before the insert at the end, or the lookup could find the new symbol and compare
    // it with itself.
    TSymbol* pEarlier = c.symbols.find(pFunction->getFilingName());
    // A symbol of another kind under this name gives null here and skips the comparison.
    if (TFunctionSymbol* pPrevious = pEarlier != nullptr ? pEarlier->asFunction() : nullptr) {
        if (pPrevious->getReturnType() != pFunction->getReturnType())
            ReportAndMark(c, paren.line, "overloaded functions must have the same return type",
                          GetBasicTypeName(pFunction->getReturnType().getBasic()), "");
        // Bounded by both counts, so neither parameter list is read past its end. Each position
        // that differs is reported separately.
        for (size_t i = 0; i < pPrevious->getParamCount() && i < pFunction->getParamCount(); ++i) {
            const MUINT32 uiQualifier = pFunction->getParam(i).type->getStorage();
            if (pPrevious->getParam(i).type->getStorage() != uiQualifier)
                ReportAndMark(c, paren.line, "overloaded functions must have the same parameter qualifiers",
                              GetQualifierName(uiQualifier), "");
        }
    }
    r.function = pFunction;
    r.line = paren.line;
    // A name the innermost level already files keeps its earlier declaration.
    c.symbols.insert(pFunction);
}

// Creates no symbol of its own: the header's function is extended in place and handed on, so all
// parameters of a list gather in one symbol.
void ActFirstParameter(TContext& c, TValue& r, const TValue& header, const TValue& param) {
    (void)c;
    r.function = header.function;
    // A list that is the word void alone declares no parameter.
    if (param.param.type->getBasic() != BasicVoid) header.function->addParameter(param.param);
}

void ActNextParameter(TContext& c, TValue& r, const TValue& header, const TValue& comma, const TValue& param) {
    // The void parameter is reported and left out, so (int, void) goes on as a function with one
    // int parameter. Only a first void is accepted silently, by ActFirstParameter.
    if (param.param.type->getBasic() == BasicVoid)
        ReportAndMark(c, comma.line, "cannot be an argument type except for '(void)'", "void", "");
    else
        header.function->addParameter(param.param);
    r.function = header.function;
}

// Starts the function symbol with its name and return type but no parameters; ActFirstParameter
// and ActNextParameter add those before ActFunctionPrototype files it.
void ActFunctionHeader(TContext& c, TValue& r, const TValue& type, const TValue& id) {
    const MUINT32 uiQualifier = type.typeSpec.qualifier;
    // These two are the qualifiers ActTypeSpecifier gives a type by scope alone. A different one
    // was therefore written in the source, as in "const float f()", and is refused.
    if (uiQualifier != QualTemporary && uiQualifier != QualGlobal)
        ReportAndMark(c, id.line, "no qualifiers allowed for function return", GetQualifierName(uiQualifier), "");
    CheckAndMark(c, c.checkStructQualifier(id.line, type.typeSpec));
    TFunctionSymbol* pFunction = new TFunctionSymbol(id.text, TType(type.typeSpec), EOpNull);
    if (pFunction == nullptr) PoolExhausted();
    r.function = pFunction;
}

// A named void is an error here, while a bare void comes through ActParameterTypeSpecifier without
// complaint. Both reach the list actions with basic type void and are not added to the function.
void ActParameterDeclarator(TContext& c, TValue& r, const TValue& type, const TValue& id) {
    if (type.typeSpec.basicType == BasicVoid)
        ReportAndMark(c, id.line, "illegal use of type 'void'", id.text->c_str(), "");
    CheckAndMark(c, c.checkReservedName(id.line, *id.text));
    r.param = {id.text, NewType(TType(type.typeSpec)), 0};
    r.line = id.line;
}

// Handles named and unnamed array parameters; id is null for the unnamed form, and the bracket
// then supplies the line.
void ActArrayParameter(TContext& c, TValue& r, const TValue& type, const TValue* id, const TValue& bracket,
                       const TValue& size) {
    TTypeSpec spec = type.typeSpec;
    // The specifier is already an array, so these brackets would make an array of arrays. After
    // the report the parameter goes on as a plain array.
    if (spec.array) {
        // Held in a local because the message takes a pointer into the string, which has to live
        // until the report is done.
        const TString described = TType(spec).describe();
        ReportAndMark(c, bracket.line, "cannot declare arrays of this type", described.c_str(), "");
    }
    if (id != nullptr) CheckAndMark(c, c.checkReservedName(id->line, *id->text));
    spec.array = 1;
    TType* pType = NewType(TType(spec));
    // The length is set only from a constant node that has values, and as it was written: "float
    // a[4]" sets 4. In other cases no length is set.
    if (TTreeConstantNode* pConstant = size.node != nullptr ? size.node->asConstant() : nullptr)
        if (pConstant->getValues() != nullptr) pType->setArrayLength(pConstant->getValues()[0].getInt());
    r.param = {id != nullptr ? id->text : nullptr, pType, 0};
    r.line = id != nullptr ? id->line : bracket.line;
}

void ActParameterTypeSpecifier(TContext& c, TValue& r, const TValue& type) {
    (void)c;
    r.param = {nullptr, NewType(TType(type.typeSpec)), 0};
}

// Applies the type qualifier and the direction to a parameter that is already built. The check
// gets both, because whether they are allowed together depends on the pair.
void ActQualifiedParameter(TContext& c, TValue& r, const TValue& qualifier, const TValue& direction,
                           const TValue& param) {
    // Copies the pointer, not the type: r.param.type and param.param.type are the same object, so
    // a change through one shows in the other.
    r = param;
    CheckAndMark(
        c, c.checkParameterQualifier(param.line, qualifier.typeSpec.qualifier, direction.qualifier, *r.param.type));
}

void ActDirectedParameter(TContext& c, TValue& r, const TValue& direction, const TValue& param) {
    r = param;
    CheckAndMark(c, c.checkSamplerParameter(param.line, direction.qualifier, *param.param.type));
    // No type qualifier was written in this form, so QualTemporary takes its place beside the
    // direction.
    CheckAndMark(c, c.checkParameterQualifier(param.line, QualTemporary, direction.qualifier, *r.param.type));
}

void ActParameterQualifier(TContext& c, TValue& r, MUINT32 uiQualifier) {
    (void)c;
    r.qualifier = uiQualifier;
}

// Begins a declarator list: the type is kept for the names that follow, and the null node says
// that there is no initialiser yet.
void ActSingleTypeDeclaration(TContext& c, TValue& r, const TValue& type) {
    (void)c;
    r.typeSpec = type.typeSpec;
    r.node = nullptr;
}

// Declares one name without an initialiser and adds nothing to the node. For later names r is not
// filled from list, so it must already hold the list's type and node when this is called.
void ActDeclareName(TContext& c, TValue& r, const TValue& list, const TValue& id, bool bFirst) {
    if (bFirst) {
        r.typeSpec = list.typeSpec;
        r.node = nullptr;
    }
    CheckAndMark(c, c.checkStructQualifier(id.line, r.typeSpec));
    CheckAndMark(c, c.declareUninitialized(id.line, *id.text, r.typeSpec));
}

void ActDeclareArray(TContext& c, TValue& r, const TValue& list, const TValue& id, const TValue& bracket,
                     const TValue* size, bool bFirst) {
    CheckAndMark(c, c.checkStructQualifier(id.line, list.typeSpec));
    // A null size stands both for empty brackets and for a size expression without a type. The
    // line reported is that of the bracket, not of the name.
    CheckAndMark(c, c.addVariableDeclaration(bracket.line, *id.text, list.typeSpec,
                                             size != nullptr ? Typed(size->node) : nullptr));
    if (bFirst) r.node = nullptr;
}

// Declares a name and collects its assignment. In "float a = x, b, c = y;" the assignment to a is
// wrapped in an aggregate, b leaves the node alone through ActDeclareName, and the assignment to c
// is appended to that aggregate.
void ActDeclareInitialized(TContext& c, TValue& r, const TValue& list, const TValue& id, const TValue& equal,
                           const TValue& init, bool bFirst) {
    if (bFirst) r.typeSpec = list.typeSpec;
    CheckAndMark(c, c.checkStructQualifier(id.line, list.typeSpec));
    TTreeNode* pAssignment = nullptr;
    // True means failure. On success pAssignment may still be null, because a constant's value
    // needs no assignment at run time.
    if (c.applyInitializer(id.line, *id.text, list.typeSpec, Typed(init.node), pAssignment)) {
        c.markErrorRecovered();
        r.node = nullptr;  // in a list, the earlier initialisations go too
        return;
    }
    // The first assignment is wrapped even if it stays the only one, so that ActInitDeclaration
    // finds an aggregate to turn into a sequence. A later declarator without an assignment leaves
    // r.node as it is.
    if (bFirst)
        r.node = pAssignment != nullptr ? c.builder.wrapInAggregate(pAssignment, equal.line) : nullptr;
    else if (pAssignment != nullptr)
        r.node = c.builder.appendToAggregate(list.node, pAssignment, equal.line);
}

// Puts the written qualifier in place of the one ActTypeSpecifier chose by scope, and keeps the
// basic type, shape and structure.
void ActQualifiedType(TContext& c, TValue& r, const TValue& qualifier, const TValue& type) {
    const MUINT32 uiQualifier = qualifier.typeSpec.qualifier;
    const TTypeSpec& spec = type.typeSpec;
    // Vectors share the basic type of their components, so "attribute ivec3" is refused just like
    // "attribute int".
    const bool bIntOrBool = spec.basicType == BasicInt || spec.basicType == BasicBool;
    if (bIntOrBool && (uiQualifier == QualAttribute || uiQualifier == QualVaryingIn || uiQualifier == QualVaryingOut))
        ReportAndMark(c, spec.line, "cannot be bool or int", GetQualifierName(uiQualifier), "");
    r.typeSpec = MakeSpec(spec.basicType, uiQualifier, spec.size, spec.matrix, spec.userType, 0);
}

void ActTypeQualifier(TContext& c, TValue& r, int iToken, MUINT32 uiLine) {
    // Stays in force for a token without a case below; that path has no scope or stage check.
    MUINT32 uiQualifier = QualConst;
    switch (iToken) {
    case ATTRIBUTE:
        // Reported only: the type still becomes an attribute in the other stages, and parsing
        // continues.
        if (c.stage != LanguageVertex) ReportAndMark(c, uiLine, " supported in vertex shaders only ", "attribute", "");
        CheckAndMark(c, c.checkGlobalScope(uiLine, AtGlobalLevel(c), "attribute"));
        uiQualifier = QualAttribute;
        break;
    case VARYING:
        CheckAndMark(c, c.checkGlobalScope(uiLine, AtGlobalLevel(c), "varying"));
        // The direction follows from the stage: a vertex shader writes its varyings, while in the
        // other stages they are inputs.
        uiQualifier = c.stage == LanguageVertex ? QualVaryingOut : QualVaryingIn;
        break;
    case UNIFORM:
        CheckAndMark(c, c.checkGlobalScope(uiLine, AtGlobalLevel(c), "uniform"));
        uiQualifier = QualUniform;
        break;
    default: break;
    }
    // Void and size 1 are placeholders. ActQualifiedType and ActQualifiedParameter read only the
    // qualifier from this value.
    r.typeSpec = MakeSpec(BasicVoid, uiQualifier, 1, 0, nullptr, 0);
}

// Turns a type keyword, a structure definition or a structure's name into a type spec. A
// restricted keyword is reported and the spec is built all the same.
void ActTypeSpecifier(TContext& c, TValue& r, int iToken, const TValue& v) {
    const TypeKeyword* pRow = nullptr;
    for (const TypeKeyword& row : kTypeKeywords)
        if (row.token == iToken) pRow = &row;
    // An unknown token leaves r untouched.
    if (!GLSL_ASSERT(pRow != nullptr)) return;
    // The default for a type without a written qualifier; ActQualifiedType replaces it when there
    // is one.
    const MUINT32 uiQualifier = AtGlobalLevel(c) ? QualGlobal : QualTemporary;
    // For a structure the line travels inside the spec, where ActStructSpecifier stored the line
    // of the struct token.
    const MUINT32 uiLine = iToken == STRUCT ? v.typeSpec.line : v.line;

    if (pRow->packText != nullptr) RequireVertexFragment(c, uiLine, pRow->packText);
    if (iToken == SAMPLERRECTARB || iToken == SAMPLERRECTSHADOWARB)
        CheckAndMark(c, c.checkExtension(uiLine, "GL_ARB_texture_rectangle"));

    // ActStructSpecifier has already built this spec, including the pointer to the new type. Only
    // its QualTemporary has to be replaced by the qualifier for the current scope.
    if (iToken == STRUCT) {
        r.typeSpec = v.typeSpec;
        r.typeSpec.qualifier = uiQualifier;
    } else if (iToken == TYPE_NAME) {
        // The name of a structure is filed as a variable whose type is the structure. If the
        // symbol is missing or of another kind, the spec is still a structure but has a null
        // userType.
        TVariable* pStructure = v.symbol != nullptr ? v.symbol->asVariable() : nullptr;
        r.typeSpec =
            MakeSpec(BasicStruct, uiQualifier, 1, 0, pStructure != nullptr ? &pStructure->getType() : nullptr, uiLine);
    } else {
        r.typeSpec = MakeSpec(pRow->basic, uiQualifier, pRow->size, pRow->matrix, nullptr, uiLine);
    }
}

// Builds the structure's type from its fields and, if it has a name, files that name as a variable
// of this type. That variable is what ActTypeSpecifier and ActStructConstructorName later take the
// type from.
void ActStructSpecifier(TContext& c, TValue& r, const TValue& structToken, const TValue* id, const TValue& fields) {
    const TString anonymous;
    TType* pStructure = new TType(fields.fieldList, id != nullptr ? *id->text : anonymous);
    if (pStructure == nullptr) PoolExhausted();
    if (id != nullptr) {
        TVariable* pName = new TVariable(id->text, *pStructure, 1);
        if (pName == nullptr) PoolExhausted();
        // After a redefinition the present declaration still uses its own new type, because the
        // spec below points to pStructure and not to the symbol that was found.
        if (!c.symbols.insert(pName)) ReportAndMark(c, id->line, "redefinition", id->text->c_str(), "struct");
    }
    r.typeSpec = MakeSpec(BasicStruct, QualTemporary, 1, 0, pStructure, structToken.line);
}

// Completes the fields of one declaration. ActStructDeclarator knew only names and array sizes, so
// in "vec3 a, b;" both fields arrive as void and receive float, size 3, here.
void ActStructDeclaration(TContext& c, TValue& r, const TValue& type, const TValue& declarators) {
    const TTypeSpec& spec = type.typeSpec;
    TStructFieldList* pFields = declarators.fieldList;
    r.fieldList = pFields;
    // Must come before the void check, which reads the first element.
    if (pFields->empty()) return;
    // One check is enough, since all declarators share the type; the first field's name serves for
    // the message.
    CheckAndMark(c, c.checkNotVoid(spec.line, (*pFields)[0].type->getFieldName(), spec));
    for (TStructField& field : *pFields) {
        field.type->setShapeFrom(spec.basicType, spec.size, spec.matrix, spec.userType);
        // A field that is itself a structure also takes over the name of that structure's type.
        if (spec.userType != nullptr && spec.userType->hasTypeName())
            field.type->storeTypeName(spec.userType->getTypeName());
    }
}

// Extends the list in place and returns the same pointer. A duplicate field is reported but still
// added, so a lookup by name finds the earlier one first.
void ActAppendStructDeclaration(TContext& c, TValue& r, const TValue& list, const TValue& declaration) {
    TStructFieldList* pList = list.fieldList;
    for (const TStructField& entry : *declaration.fieldList) {
        const TString& name = entry.type->getFieldName();
        // The size is read anew for each entry, so fields just added from the same declaration are
        // compared too: the second a in "float a, a" meets the first.
        for (size_t i = 0; i < pList->size(); ++i)
            if ((*pList)[i].type->getFieldName() == name)
                ReportAndMark(c, entry.line, "duplicate field name in structure:", "struct", name.c_str());
        pList->push_back(entry);
    }
    r.fieldList = pList;
}

// A null list means the first declarator and creates the list; later declarators are added to that
// same object.
void ActStructDeclaratorList(TContext& c, TValue& r, const TValue* list, const TValue& declarator) {
    (void)c;
    TStructFieldList* pList;
    if (list != nullptr) {
        pList = list->fieldList;
    } else {
        // The memory is raw pool storage, so the list has to be constructed in it before the first
        // push_back.
        void* pv = PoolNew(sizeof(TStructFieldList));
        if (pv == nullptr) PoolExhausted();
        pList = ::new (pv) TStructFieldList();
    }
    pList->push_back(declarator.field);
    r.fieldList = pList;
}

void ActStructDeclarator(TContext& c, TValue& r, const TValue& id, const TValue* bracket, const TValue* size) {
    // Void is a placeholder until ActStructDeclaration knows the type that stands in front of the
    // declarators.
    TType* pType = NewType(TType(BasicVoid, QualTemporary, 1));
    pType->storeFieldName(*id.text);
    if (bracket != nullptr) {
        // Missing, non-constant, non-integer, zero and negative sizes all end in the one error
        // below: "a[4]" sets length 4, "a[0]" is reported. After the error the field stays in the
        // structure with no length set.
        TTreeConstantNode* pConstant = size != nullptr && size->node != nullptr ? size->node->asConstant() : nullptr;
        if (pConstant != nullptr && pConstant->getBasic() == BasicInt && pConstant->getValues() != nullptr &&
            pConstant->getValues()[0].getInt() > 0)
            pType->setArrayLength(pConstant->getValues()[0].getInt());
        else
            ReportAndMark(c, bracket->line, "structure field array size must be a positive integer", id.text->c_str(),
                          "");
    }
    // The line is that of the field's name, which ActAppendStructDeclaration uses to report a
    // duplicate.
    r.field = {pType, id.line};
}
