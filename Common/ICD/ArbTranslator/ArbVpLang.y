/* The ARB vertex-program grammar. Bison generates the LALR(1) parser at build
 * time; every action is a call into the translator (or into the action
 * helpers both grammars share), guarded by ARB_TRY, which turns an operation's
 * status into error recovery (1) or the end of the parse (2). The grammar is
 * conflict-free; its token codes and state count are checked at the end. */

%require "3.8"
%define api.prefix {ArbVpLang_}
%define api.token.prefix {ARBVP_}
%define api.pure full
%define api.value.type {ArbSemanticValue}
%define api.location.type {ArbSourceLocation}
%define parse.error custom
%locations
%parse-param {ArbTranslator* T} {void* scanner}
%lex-param {void* scanner}
%expect 0

%code requires {
#include "Common/ICD/ArbTranslator/ArbTypes.h"
class ArbTranslator;
}

%code {
#include "Common/ICD/ArbTranslator/ArbParserSupport.h"
#define ARB_INTCONSTANT ARBVP_INTCONSTANT
#define ARB_FLOATCONSTANT ARBVP_FLOATCONSTANT
#define ARB_YYEOF ARBVP_YYEOF
}

%token VERTEX_PROGRAM_1_0 DIRECTIVE_END DIRECTIVE_OPTION DIRECTIVE_ATTRIB DIRECTIVE_PARAM
%token DIRECTIVE_TEMP DIRECTIVE_ADDRESS DIRECTIVE_OUTPUT DIRECTIVE_ALIAS
%token ABS FLR FRC LIT MOV EX2 EXP LG2 LOG RCP RSQ POW ADD DP3 DP4 DPH DST MAX MIN MUL SGE SLT SUB
%token XPD MAD SWZ ARL
%token VERTEX_FIELD STATE_FIELD PROGRAM_FIELD RESULT_FIELD POSITION_FIELD WEIGHT_FIELD NORMAL_FIELD
%token COLOR_FIELD FOGCOORD_FIELD TEXCOORD_FIELD MATRIXINDEX_FIELD ATTRIB_FIELD MATERIAL_FIELD
%token AMBIENT_FIELD DIFFUSE_FIELD SPECULAR_FIELD EMISSION_FIELD SHININESS_FIELD LIGHT_FIELD
%token ATTENUATION_FIELD SPOT_FIELD HALF_FIELD DIRECTION_FIELD LIGHTMODEL_FIELD SCENECOLOR_FIELD
%token LIGHTPROD_FIELD TEXGEN_FIELD EYE_FIELD OBJECT_FIELD FOG_FIELD PARAMS_FIELD CLIP_FIELD
%token PLANE_FIELD POINT_FIELD SIZE_FIELD ROW_FIELD MATRIX_FIELD INVERSE_FIELD TRANSPOSE_FIELD
%token INVTRANS_FIELD MODELVIEW_FIELD PROJECTION_FIELD MVP_FIELD TEXTURE_FIELD PALETTE_FIELD
%token PROGRAM_MATRIX_FIELD ENV_FIELD POINTSIZE_FIELD LOCAL_FIELD FRONT_FIELD BACK_FIELD
%token PRIMARY_FIELD SECONDARY_FIELD
%token IDENTIFIER FLOATCONSTANT INTCONSTANT XYZW_SWIZZLE S_COORD T_COORD R_COORD Q_COORD
%token LEFT_PAREN RIGHT_PAREN LEFT_BRACKET RIGHT_BRACKET LEFT_BRACE RIGHT_BRACE DOT DOUBLE_DOT
%token COMMA COLON EQUAL SEMICOLON EXCLAMATION DASH TILDE PLUS STAR SLASH PERCENT LEFT_ANGLE
%token RIGHT_ANGLE VERTICAL_BAR CARET AMPERSAND QUESTION LAST_TOKEN

%start translation_unit

%%

translation_unit
    : VERTEX_PROGRAM_1_0 optionSequence statementSequence DIRECTIVE_END
        { ARB_TRY(T->AssembleProgram(&$$, &$2, &$3)); }
    ;

optionSequence
    : %empty                    { ARB_TRY(T->NewStatementList(&$$)); }
    | optionSequence option     { ARB_TRY(T->AppendStatement(&$$, &$1, &$2)); }
    ;

statementSequence
    : %empty                        { ARB_TRY(T->NewStatementList(&$$)); }
    | statementSequence statement   { ARB_TRY(T->AppendStatement(&$$, &$1, &$2)); }
    | statementSequence error       { ARB_SKIP_STATEMENT(); }
    ;

option
    : DIRECTIVE_OPTION IDENTIFIER SEMICOLON     { ARB_TRY(T->HandleOption(&$$, &$1, &$2)); }
    ;

statement
    : instructionStatement SEMICOLON
    | namingStatement SEMICOLON
    ;

instructionStatement
    : ARL_instructionStatement
    | VECTORop_instructionStatement
    | SCALARop_instructionStatement
    | BINSCop_instructionStatement
    | BINop_instructionStatement
    | TRIop_instructionStatement
    | SWZ_instructionStatement
    ;

ARL_instructionStatement
    : ARL maskedAddrReg COMMA arlSrcReg     { ARB_TRY(T->EmitArl(&$$, &$1, &$2, &$4)); }
    ;

VECTORop_instructionStatement
    : VECTORop maskedDstReg COMMA swizzleSrcReg     { ARB_TRY(T->EmitVectorOp(&$$, &$1, &$2, &$4)); }
    ;

VECTORop
    : ABS | FLR | FRC | LIT | MOV
    ;

SCALARop_instructionStatement
    : SCALARop maskedDstReg COMMA scalarSrcReg      { ARB_TRY(T->EmitScalarOp(&$$, &$1, &$2, &$4)); }
    ;

SCALARop
    : EX2 | EXP | LG2 | LOG | RCP | RSQ
    ;

BINSCop_instructionStatement
    : BINSCop maskedDstReg COMMA scalarSrcReg COMMA scalarSrcReg
        { ARB_TRY(T->EmitBinScalarOp(&$$, &$1, &$2, &$4, &$6)); }
    ;

BINSCop
    : POW
    ;

BINop_instructionStatement
    : BINop maskedDstReg COMMA swizzleSrcReg COMMA swizzleSrcReg
        { ARB_TRY(T->EmitBinOp(&$$, &$1, &$2, &$4, &$6)); }
    ;

BINop
    : ADD | DP3 | DP4 | DPH | DST | MAX | MIN | MUL | SGE | SLT | SUB | XPD
    ;

TRIop_instructionStatement
    : TRIop maskedDstReg COMMA swizzleSrcReg COMMA swizzleSrcReg COMMA swizzleSrcReg
        { ARB_TRY(T->EmitTriOp(&$$, &$1, &$2, &$4, &$6, &$8)); }
    ;

TRIop
    : MAD
    ;

SWZ_instructionStatement
    : SWZ maskedDstReg COMMA srcReg COMMA extendedSwizzle
        { ARB_TRY(T->EmitSwizzle(&$$, &$1, &$2, &$4, &$6)); }
    ;

scalarSrcReg
    : srcRegScalarSuffix
    ;

arlSrcReg
    : optionalSign srcReg   { ARB_TRY(T->MakeScalarSource(&$$, &$1, &$2, &kArbXText)); }
    | srcRegScalarSuffix
    ;

swizzleSrcReg
    : optionalSign srcReg   { ARB_TRY(T->MakeSwizzleSource(&$$, &$1, &$2, &kArbEmptyText)); }
    | srcRegSwizzleSuffix
    ;

maskedDstReg
    : dstReg                { ARB_TRY(T->MakeMaskedDest(&$$, &$1, &kArbEmptyText)); }
    | dstRegWriteMask
    ;

maskedAddrReg
    : addrReg addrWriteMask { ARB_TRY(T->MakeMaskedAddress(&$$, &$1, &$2)); }
    ;

extendedSwizzle
    : extSwizComp COMMA extSwizComp COMMA extSwizComp COMMA extSwizComp
        { ARB_TRY(T->MakeExtendedSwizzle(&$$, &$1, &$3, &$5, &$7)); }
    ;

extSwizComp
    : optionalSign INTCONSTANT  { ARB_TRY(T->MakeExtSwizzleConstant(&$$, &$1, &$2)); }
    | optionalSign IDENTIFIER   { ARB_TRY(T->MakeExtSwizzleComponent(&$$, &$1, &$2, "xyzw")); }
    ;

srcReg
    : establishedName       { ARB_TRY(T->UseNameAsSource(&$$, &$1)); }
    | establishedName LEFT_BRACKET progParamArrayMem RIGHT_BRACKET
        { ARB_TRY(T->UseArrayElement(&$$, &$1, &$3, ARB_IS_INT($3))); }
    | vtxAttribBinding
    | paramSingleItemUse
    ;

srcRegScalarSuffix
    : optionalSign establishedName scalarSuffix
        { ARB_TRY(ArbActNamedSource(T, &$$, &$1, &$2, &$3)); }
    | optionalSign establishedName LEFT_BRACKET progParamArrayMem RIGHT_BRACKET scalarSuffix
        { ARB_TRY(ArbActElementSource(T, &$$, &$1, &$2, &$4, ARB_IS_INT($4), &@5, &$6)); }
    | vtxAttribBindingScalarSuffix
    | optionalSign paramSingleItemUse scalarSuffix
        { ARB_TRY(T->MakeScalarSource(&$$, &$1, &$2, &$3)); }
    ;

srcRegSwizzleSuffix
    : optionalSign establishedName swizzleSuffix
        { ARB_TRY(ArbActNamedSource(T, &$$, &$1, &$2, &$3)); }
    | optionalSign establishedName LEFT_BRACKET progParamArrayMem RIGHT_BRACKET swizzleSuffix
        { ARB_TRY(ArbActElementSource(T, &$$, &$1, &$2, &$4, ARB_IS_INT($4), &@5, &$6)); }
    | vtxAttribBindingSwizzleSuffix
    | optionalSign paramSingleItemUse swizzleSuffix
        { ARB_TRY(T->MakeSwizzleSource(&$$, &$1, &$2, &$3)); }
    ;

dstReg
    : establishedName       { ARB_TRY(T->UseNameAsDest(&$$, &$1)); }
    | resultBinding
    ;

dstRegWriteMask
    : establishedName writeMask     { ARB_TRY(ArbActMaskedName(T, &$$, &$1, &$2)); }
    | resultBindingWriteMask
    ;

progParamArrayMem
    : INTCONSTANT
    | addrReg addrComponent     { ARB_TRY(T->MakeRelativeIndex(&$$, &$1, &$2)); }
    | addrReg addrComponent PLUS INTCONSTANT
        { ARB_TRY(T->MakeRelativeIndexOffset(&$$, &$1, &$2, "+", &$4)); }
    | addrReg addrComponent DASH INTCONSTANT
        { ARB_TRY(T->MakeRelativeIndexOffset(&$$, &$1, &$2, "-", &$4)); }
    ;

addrReg
    : establishedName       { ARB_TRY(T->UseNameAsAddress(&$$, &$1)); }
    ;

addrComponent
    : DOT XYZW_SWIZZLE      { ARB_TRY(T->CheckAddressComponent(&$$, &$2)); }
    ;

addrWriteMask
    : DOT XYZW_SWIZZLE      { ARB_TRY(T->CheckAddressWriteMask(&$$, &$2)); }
    ;

scalarSuffix
    : DOT XYZW_SWIZZLE      { ARB_TRY(T->CheckScalarSuffix(&$$, &$2)); }
    ;

swizzleSuffix
    : DOT XYZW_SWIZZLE      { ARB_TRY(T->CheckSwizzleSuffix(&$$, &$2)); }
    ;

writeMask
    : DOT XYZW_SWIZZLE      { ARB_TRY(T->CheckWriteMask(&$$, &$2)); }
    ;

namingStatement
    : ATTRIB_statement
    | PARAM_statement
    | TEMP_statement
    | ADDRESS_statement
    | OUTPUT_statement
    | ALIAS_statement
    ;

ATTRIB_statement
    : DIRECTIVE_ATTRIB establishName EQUAL vtxAttribBinding
        { ARB_TRY(T->DeclareAttrib(&$$, &$2, &$4)); }
    ;

vtxAttribBindingBase
    : VERTEX_FIELD DOT POSITION_FIELD
        { ARB_TRY(ArbActVertexAttrib(T, &$$, nullptr, 0, 0, ArbAttribBuiltIn, "gl_Vertex")); }
    | VERTEX_FIELD DOT WEIGHT_FIELD
        { ARB_REQUIRE(ArbHasVertexWeighting(T), @$, kArbNoVertexWeighting, "vertex.weight");
          ARB_TRY(ArbActVertexAttrib(T, &$$, nullptr, 0, 0, ArbAttribWeight, "vertex_weight_%d")); }
    | VERTEX_FIELD DOT WEIGHT_FIELD LEFT_BRACKET INTCONSTANT RIGHT_BRACKET
        { ARB_REQUIRE(ArbHasVertexWeighting(T), @$, kArbNoVertexWeighting, "vertex.weight");
          ARB_TRY(ArbActVertexAttrib(T, &$$, &$5, ARB_INT($5), T->limits.vertexUnitLimit, ArbAttribWeight,
                                     "vertex_weight_%d")); }
    | VERTEX_FIELD DOT NORMAL_FIELD
        { ARB_TRY(ArbActVertexAttrib(T, &$$, nullptr, 0, 0, ArbAttribBuiltIn, "vec4(gl_Normal, 1.0)")); }
    | VERTEX_FIELD DOT FOGCOORD_FIELD
        { ARB_TRY(ArbActVertexAttrib(T, &$$, nullptr, 0, 0, ArbAttribBuiltIn,
                                     "vec4(gl_FogCoord, 0.0, 0.0, 1.0)")); }
    | VERTEX_FIELD DOT TEXCOORD_FIELD
        { ARB_TRY(ArbActVertexAttrib(T, &$$, nullptr, 0, 0, ArbAttribBuiltIn, "gl_MultiTexCoord%d")); }
    | VERTEX_FIELD DOT TEXCOORD_FIELD LEFT_BRACKET INTCONSTANT RIGHT_BRACKET
        { ARB_TRY(ArbActVertexAttrib(T, &$$, &$5, ARB_INT($5), T->limits.textureCoordLimit, ArbAttribBuiltIn,
                                     "gl_MultiTexCoord%d")); }
    | VERTEX_FIELD DOT MATRIXINDEX_FIELD LEFT_BRACKET INTCONSTANT RIGHT_BRACKET
        { ARB_REQUIRE(T->extensionFlags & ArbExtMatrixPalette, @$, kArbNoMatrixPalette, "vertex.matrixindex");
          ARB_TRY(ArbActVertexAttrib(T, &$$, &$5, ARB_INT($5), T->limits.vertexUnitLimit, ArbAttribMatrixIndex,
                                     "vertex_matrixindex_%d")); }
    | VERTEX_FIELD DOT ATTRIB_FIELD LEFT_BRACKET INTCONSTANT RIGHT_BRACKET
        { ARB_TRY(ArbActVertexAttrib(T, &$$, &$5, ARB_INT($5), T->limits.vertexAttribLimit, ArbAttribGeneric,
                                     "vertex_attrib_%d")); }
    ;

vtxAttribBinding
    : VERTEX_FIELD DOT COLOR_FIELD
        { ARB_TRY(ArbActVertexAttrib(T, &$$, nullptr, 0, 0, ArbAttribBuiltIn, "gl_Color")); }
    | VERTEX_FIELD DOT COLOR_FIELD DOT PRIMARY_FIELD
        { ARB_TRY(ArbActVertexAttrib(T, &$$, nullptr, 0, 0, ArbAttribBuiltIn, "gl_Color")); }
    | VERTEX_FIELD DOT COLOR_FIELD DOT SECONDARY_FIELD
        { ARB_TRY(ArbActVertexAttrib(T, &$$, nullptr, 0, 0, ArbAttribBuiltIn, "gl_SecondaryColor")); }
    | vtxAttribBindingBase
    ;

vtxAttribBindingScalarSuffix
    : optionalSign VERTEX_FIELD DOT COLOR_FIELD scalarSuffix
        { ARB_TRY(ArbActColorSource(T, &$$, &$1, &@2, &@4, "gl_Color", &$5)); }
    | optionalSign VERTEX_FIELD DOT COLOR_FIELD DOT PRIMARY_FIELD scalarSuffix
        { ARB_TRY(ArbActColorSource(T, &$$, &$1, &@2, &@6, "gl_Color", &$7)); }
    | optionalSign VERTEX_FIELD DOT COLOR_FIELD DOT SECONDARY_FIELD scalarSuffix
        { ARB_TRY(ArbActColorSource(T, &$$, &$1, &@2, &@6, "gl_SecondaryColor", &$7)); }
    | optionalSign vtxAttribBindingBase scalarSuffix
        { ARB_TRY(T->MakeScalarSource(&$$, &$1, &$2, &$3)); }
    ;

vtxAttribBindingSwizzleSuffix
    : optionalSign VERTEX_FIELD DOT COLOR_FIELD swizzleSuffix
        { ARB_TRY(ArbActColorSource(T, &$$, &$1, &@2, &@4, "gl_Color", &$5)); }
    | optionalSign VERTEX_FIELD DOT COLOR_FIELD DOT PRIMARY_FIELD swizzleSuffix
        { ARB_TRY(ArbActColorSource(T, &$$, &$1, &@2, &@6, "gl_Color", &$7)); }
    | optionalSign VERTEX_FIELD DOT COLOR_FIELD DOT SECONDARY_FIELD swizzleSuffix
        { ARB_TRY(ArbActColorSource(T, &$$, &$1, &@2, &@6, "gl_SecondaryColor", &$7)); }
    | optionalSign vtxAttribBindingBase swizzleSuffix
        { ARB_TRY(T->MakeSwizzleSource(&$$, &$1, &$2, &$3)); }
    ;

PARAM_statement
    : DIRECTIVE_PARAM establishName EQUAL paramSingleItemDecl
        { ARB_TRY(T->DeclareParam(&$$, &$2, &$4)); }
    | DIRECTIVE_PARAM establishName LEFT_BRACKET RIGHT_BRACKET EQUAL LEFT_BRACE paramMultiInitList RIGHT_BRACE
        { ARB_TRY(T->DeclareParamArray(&$$, &$2, 0, &$7)); }
    | DIRECTIVE_PARAM establishName LEFT_BRACKET INTCONSTANT RIGHT_BRACKET EQUAL LEFT_BRACE paramMultiInitList RIGHT_BRACE
        { ARB_TRY(T->DeclareParamArray(&$$, &$2, ARB_INT($4), &$8)); }
    ;

paramMultiInitList
    : paramMultipleItem                             { ARB_TRY(T->StartParamList(&$$, &$1)); }
    | paramMultiInitList COMMA paramMultipleItem    { ARB_TRY(T->AppendParamItem(&$$, &$1, &$3)); }
    ;

paramSingleItemDecl
    : stateSingleItem
    | programSingleItem
    | paramConstDecl
    ;

paramSingleItemUse
    : stateSingleItem
    | programSingleItem
    | paramConstUse
    ;

paramMultipleItem
    : stateMultipleItem
    | programMultipleItem
    | paramConstDecl        { ARB_TRY(T->MakeParamItem(&$$, &$1)); }
    ;

stateMultipleItem
    : stateSingleItem                   { ARB_TRY(T->MakeParamItem(&$$, &$1)); }
    | STATE_FIELD DOT stateMatrixRows   { $$ = $3; }
    ;

stateSingleItem
    : STATE_FIELD DOT stateMaterialItem     { ARB_TRY(ArbActStateItem(T, &$$, &$3)); }
    | STATE_FIELD DOT stateLightItem        { ARB_TRY(ArbActStateItem(T, &$$, &$3)); }
    | STATE_FIELD DOT stateLightModelItem   { ARB_TRY(ArbActStateItem(T, &$$, &$3)); }
    | STATE_FIELD DOT stateLightProdItem    { ARB_TRY(ArbActStateItem(T, &$$, &$3)); }
    | STATE_FIELD DOT stateTexGenItem       { ARB_TRY(ArbActStateItem(T, &$$, &$3)); }
    | STATE_FIELD DOT stateFogItem          { ARB_TRY(ArbActStateItem(T, &$$, &$3)); }
    | STATE_FIELD DOT stateClipPlaneItem    { ARB_TRY(ArbActStateItem(T, &$$, &$3)); }
    | STATE_FIELD DOT statePointItem        { ARB_TRY(ArbActStateItem(T, &$$, &$3)); }
    | STATE_FIELD DOT stateMatrixRow        { ARB_TRY(ArbActStateItem(T, &$$, &$3)); }
    ;

stateMaterialItem
    : MATERIAL_FIELD DOT stateMatProperty
        { ARB_TRY(T->SetNameFormatted(&$$, kArbMaterialFront, ARB_TEXT($3))); }
    | MATERIAL_FIELD DOT FRONT_FIELD DOT stateMatProperty
        { ARB_TRY(T->SetNameFormatted(&$$, kArbMaterialFront, ARB_TEXT($5))); }
    | MATERIAL_FIELD DOT BACK_FIELD DOT stateMatProperty
        { ARB_TRY(T->SetNameFormatted(&$$, kArbMaterialBack, ARB_TEXT($5))); }
    ;

stateMatProperty
    : stateLProdProperty
    | EMISSION_FIELD        { ARB_TRY(ArbActKeywordName(T, &$$, &$1)); }
    | SHININESS_FIELD       { ARB_TRY(ArbActKeywordName(T, &$$, &$1)); }
    ;

stateLightItem
    : LIGHT_FIELD LEFT_BRACKET INTCONSTANT RIGHT_BRACKET DOT stateLightProperty
        { ARB_TRY(ArbActLightName(T, &$$, &$3, kArbLightProperty, ARB_TEXT($6))); }
    | LIGHT_FIELD LEFT_BRACKET INTCONSTANT RIGHT_BRACKET DOT ATTENUATION_FIELD
        { ARB_TRY(ArbActLightName(T, &$$, &$3, kArbLightAttenuation, nullptr)); }
    | LIGHT_FIELD LEFT_BRACKET INTCONSTANT RIGHT_BRACKET DOT SPOT_FIELD DOT DIRECTION_FIELD
        { ARB_TRY(ArbActLightName(T, &$$, &$3, kArbLightSpotDirection, nullptr)); }
    ;

stateLightProperty
    : stateLProdProperty
    | POSITION_FIELD        { ARB_TRY(T->SetNameFormatted(&$$, "position")); }
    | HALF_FIELD            { ARB_TRY(T->SetNameFormatted(&$$, "half")); }
    ;

stateLightModelItem
    : LIGHTMODEL_FIELD DOT AMBIENT_FIELD
        { ARB_TRY(T->SetNameFormatted(&$$, kArbLightModelAmbient)); }
    | LIGHTMODEL_FIELD DOT SCENECOLOR_FIELD
        { ARB_TRY(T->SetNameFormatted(&$$, kArbLightModelFrontSceneColor)); }
    | LIGHTMODEL_FIELD DOT FRONT_FIELD DOT SCENECOLOR_FIELD
        { ARB_TRY(T->SetNameFormatted(&$$, kArbLightModelFrontSceneColor)); }
    | LIGHTMODEL_FIELD DOT BACK_FIELD DOT SCENECOLOR_FIELD
        { ARB_TRY(T->SetNameFormatted(&$$, kArbLightModelBackSceneColor)); }
    ;

stateLightProdItem
    : LIGHTPROD_FIELD LEFT_BRACKET INTCONSTANT RIGHT_BRACKET DOT stateLProdProperty
        { ARB_TRY(ArbActLightName(T, &$$, &$3, kArbLightProdFront, ARB_TEXT($6))); }
    | LIGHTPROD_FIELD LEFT_BRACKET INTCONSTANT RIGHT_BRACKET DOT FRONT_FIELD DOT stateLProdProperty
        { ARB_TRY(ArbActLightName(T, &$$, &$3, kArbLightProdFront, ARB_TEXT($8))); }
    | LIGHTPROD_FIELD LEFT_BRACKET INTCONSTANT RIGHT_BRACKET DOT BACK_FIELD DOT stateLProdProperty
        { ARB_TRY(ArbActLightName(T, &$$, &$3, kArbLightProdBack, ARB_TEXT($8))); }
    ;

stateLProdProperty
    : AMBIENT_FIELD         { ARB_TRY(ArbActKeywordName(T, &$$, &$1)); }
    | DIFFUSE_FIELD         { ARB_TRY(ArbActKeywordName(T, &$$, &$1)); }
    | SPECULAR_FIELD        { ARB_TRY(ArbActKeywordName(T, &$$, &$1)); }
    ;

stateTexGenItem
    : TEXGEN_FIELD DOT EYE_FIELD DOT stateTexGenCoord
        { ARB_TRY(ArbActTexGenName(T, &$$, &$1, 0, kArbTexGenEye, ARB_TEXT($5))); }
    | TEXGEN_FIELD DOT OBJECT_FIELD DOT stateTexGenCoord
        { ARB_TRY(ArbActTexGenName(T, &$$, &$1, 0, kArbTexGenObject, ARB_TEXT($5))); }
    | TEXGEN_FIELD LEFT_BRACKET INTCONSTANT RIGHT_BRACKET DOT EYE_FIELD DOT stateTexGenCoord
        { ARB_TRY(ArbActTexGenName(T, &$$, &$3, ARB_INT($3), kArbTexGenEye, ARB_TEXT($8))); }
    | TEXGEN_FIELD LEFT_BRACKET INTCONSTANT RIGHT_BRACKET DOT OBJECT_FIELD DOT stateTexGenCoord
        { ARB_TRY(ArbActTexGenName(T, &$$, &$3, ARB_INT($3), kArbTexGenObject, ARB_TEXT($8))); }
    ;

stateTexGenCoord
    : S_COORD               { ARB_TRY(T->SetNameFormatted(&$$, "s")); }
    | T_COORD               { ARB_TRY(T->SetNameFormatted(&$$, "t")); }
    | R_COORD               { ARB_TRY(T->SetNameFormatted(&$$, "r")); }
    | Q_COORD               { ARB_TRY(T->SetNameFormatted(&$$, "q")); }
    ;

stateFogItem
    : FOG_FIELD DOT COLOR_FIELD     { ARB_TRY(T->SetNameFormatted(&$$, kArbFogColor)); }
    | FOG_FIELD DOT PARAMS_FIELD    { ARB_TRY(T->SetNameFormatted(&$$, kArbFogParams)); }
    ;

stateClipPlaneItem
    : CLIP_FIELD LEFT_BRACKET INTCONSTANT RIGHT_BRACKET DOT PLANE_FIELD
        { ARB_TRY(ArbActIndexedName(T, &$$, &$3, ARB_INT($3), T->limits.clipPlaneLimit, kArbClipPlane)); }
    ;

statePointItem
    : POINT_FIELD DOT SIZE_FIELD            { ARB_TRY(T->SetNameFormatted(&$$, kArbPointSize)); }
    | POINT_FIELD DOT ATTENUATION_FIELD     { ARB_TRY(T->SetNameFormatted(&$$, kArbPointAttenuation)); }
    ;

stateMatrixRow
    : MATRIX_FIELD DOT stateMatrixName DOT ROW_FIELD LEFT_BRACKET INTCONSTANT RIGHT_BRACKET
        { ARB_TRY(ArbActMatrixRow(T, &$$, &$3, nullptr, &$7)); }
    | MATRIX_FIELD DOT stateMatrixName DOT stateMatModifier DOT ROW_FIELD LEFT_BRACKET INTCONSTANT RIGHT_BRACKET
        { ARB_TRY(ArbActMatrixRow(T, &$$, &$3, &$5, &$9)); }
    ;

stateMatrixRows
    : MATRIX_FIELD DOT stateMatrixName
        { ARB_TRY(ArbActMatrixRows(T, &$$, &$3, nullptr, nullptr, nullptr, ARB_INTCONSTANT)); }
    | MATRIX_FIELD DOT stateMatrixName DOT stateMatModifier
        { ARB_TRY(ArbActMatrixRows(T, &$$, &$3, &$5, nullptr, nullptr, ARB_INTCONSTANT)); }
    | MATRIX_FIELD DOT stateMatrixName DOT ROW_FIELD LEFT_BRACKET INTCONSTANT DOUBLE_DOT INTCONSTANT RIGHT_BRACKET
        { ARB_TRY(ArbActMatrixRows(T, &$$, &$3, nullptr, &$7, &$9, ARB_INTCONSTANT)); }
    | MATRIX_FIELD DOT stateMatrixName DOT stateMatModifier DOT ROW_FIELD LEFT_BRACKET INTCONSTANT DOUBLE_DOT INTCONSTANT RIGHT_BRACKET
        { ARB_TRY(ArbActMatrixRows(T, &$$, &$3, &$5, &$9, &$11, ARB_INTCONSTANT)); }
    ;

stateMatModifier
    : INVERSE_FIELD         { ARB_TRY(T->SetNameFormatted(&$$, "inverse")); }
    | TRANSPOSE_FIELD       { ARB_TRY(T->SetNameFormatted(&$$, "transpose")); }
    | INVTRANS_FIELD        { ARB_TRY(T->SetNameFormatted(&$$, "invtrans")); }
    ;

stateMatrixName
    : MODELVIEW_FIELD
        { ARB_TRY(ArbActMatrixName(T, &$$, &$1, 0, ArbMatrixModelview)); }
    | MODELVIEW_FIELD LEFT_BRACKET INTCONSTANT RIGHT_BRACKET
        { ARB_TRY(ArbActMatrixName(T, &$$, &$3, ARB_INT($3), ArbMatrixModelview)); }
    | PROJECTION_FIELD
        { ARB_TRY(ArbActMatrixName(T, &$$, nullptr, 0, ArbMatrixProjection)); }
    | MVP_FIELD
        { ARB_TRY(ArbActMatrixName(T, &$$, nullptr, 0, ArbMatrixMvp)); }
    | TEXTURE_FIELD
        { ARB_TRY(ArbActMatrixName(T, &$$, &$1, 0, ArbMatrixTexture)); }
    | TEXTURE_FIELD LEFT_BRACKET INTCONSTANT RIGHT_BRACKET
        { ARB_TRY(ArbActMatrixName(T, &$$, &$3, ARB_INT($3), ArbMatrixTexture)); }
    | PALETTE_FIELD LEFT_BRACKET INTCONSTANT RIGHT_BRACKET
        { ARB_REQUIRE(T->extensionFlags & ArbExtMatrixPalette, @$, kArbNoMatrixPalette, "matrix.palette");
          ARB_TRY(ArbActMatrixName(T, &$$, &$3, ARB_INT($3), ArbMatrixPalette)); }
    | PROGRAM_MATRIX_FIELD LEFT_BRACKET INTCONSTANT RIGHT_BRACKET
        { ARB_TRY(ArbActMatrixName(T, &$$, &$3, ARB_INT($3), ArbMatrixProgram)); }
    ;

programSingleItem
    : PROGRAM_FIELD DOT ENV_FIELD LEFT_BRACKET INTCONSTANT RIGHT_BRACKET
        { ARB_TRY(ArbActProgramParameter(T, &$$, &$5, ArbEnvParameter)); }
    | PROGRAM_FIELD DOT LOCAL_FIELD LEFT_BRACKET INTCONSTANT RIGHT_BRACKET
        { ARB_TRY(ArbActProgramParameter(T, &$$, &$5, ArbLocalParameter)); }
    ;

programMultipleItem
    : programSingleItem     { ARB_TRY(T->MakeParamItem(&$$, &$1)); }
    | PROGRAM_FIELD DOT ENV_FIELD LEFT_BRACKET INTCONSTANT DOUBLE_DOT INTCONSTANT RIGHT_BRACKET
        { ARB_TRY(T->DeclareEnvRange(&$$, &$5, &$7, T->limits.envParamLimit, kArbProgramEnvRange)); }
    | PROGRAM_FIELD DOT LOCAL_FIELD LEFT_BRACKET INTCONSTANT DOUBLE_DOT INTCONSTANT RIGHT_BRACKET
        { ARB_TRY(T->DeclareLocalRange(&$$, &$5, &$7, T->limits.localParamLimit, kArbProgramLocalRange)); }
    ;

paramConstDecl
    : signedFloatConstant   { ARB_TRY(ArbActConstant(T, &$$, &$1)); }
    | paramConstVector
    ;

paramConstUse
    : FLOATCONSTANT         { ARB_TRY(ArbActConstant(T, &$$, &$1)); }
    | INTCONSTANT           { ArbIntToFloat(&$1, ARB_FLOATCONSTANT);
                              ARB_TRY(ArbActConstant(T, &$$, &$1)); }
    | paramConstVector
    ;

paramConstVector
    : LEFT_BRACE signedFloatConstant RIGHT_BRACE
        { ARB_TRY(ArbActConstantVector(T, &$$, &$2, nullptr, nullptr, nullptr)); }
    | LEFT_BRACE signedFloatConstant COMMA signedFloatConstant RIGHT_BRACE
        { ARB_TRY(ArbActConstantVector(T, &$$, &$2, &$4, nullptr, nullptr)); }
    | LEFT_BRACE signedFloatConstant COMMA signedFloatConstant COMMA signedFloatConstant RIGHT_BRACE
        { ARB_TRY(ArbActConstantVector(T, &$$, &$2, &$4, &$6, nullptr)); }
    | LEFT_BRACE signedFloatConstant COMMA signedFloatConstant COMMA signedFloatConstant COMMA signedFloatConstant RIGHT_BRACE
        { ARB_TRY(ArbActConstantVector(T, &$$, &$2, &$4, &$6, &$8)); }
    ;

optionalSign
    : %empty                { $$.slot[0].text = ""; }
    | DASH                  { $$.slot[0].text = "-"; }
    | PLUS                  { $$.slot[0].text = "+"; }
    ;

signedFloatConstant
    : optionalSign FLOATCONSTANT    { ARB_TRY(T->ApplySign(&$$, &$1, &$2)); }
    | optionalSign INTCONSTANT      { ArbIntToFloat(&$2, ARB_FLOATCONSTANT); ARB_TRY(T->ApplySign(&$$, &$1, &$2)); }
    ;

TEMP_statement
    : DIRECTIVE_TEMP varNameList    { ARB_TRY(T->DeclareTemps(&$$, &$2)); }
    ;

ADDRESS_statement
    : DIRECTIVE_ADDRESS varNameList { ARB_TRY(T->DeclareAddresses(&$$, &$2)); }
    ;

varNameList
    : establishName                         { ARB_TRY(T->StartNameList(&$$, &$1)); }
    | varNameList COMMA establishName       { ARB_TRY(T->AppendName(&$$, &$1, &$3)); }
    ;

OUTPUT_statement
    : DIRECTIVE_OUTPUT establishName EQUAL resultBinding
        { ARB_TRY(T->DeclareOutput(&$$, &$2, &$4)); }
    ;

resultBindingBase
    : RESULT_FIELD DOT POSITION_FIELD
        { ARB_REQUIRE(!T->positionInvariant, @$, kArbPositionInvariantResult, "result.position");
          ARB_TRY(ArbActResult(T, &$$, "gl_Position")); }
    | RESULT_FIELD DOT FOGCOORD_FIELD   { ARB_TRY(ArbActResult(T, &$$, "gl_FogFragCoord")); }
    | RESULT_FIELD DOT POINTSIZE_FIELD  { ARB_TRY(ArbActResult(T, &$$, "gl_PointSize")); }
    | RESULT_FIELD DOT TEXCOORD_FIELD
        { ARB_TRY(ArbActIndexedResult(T, &$$, &$3, 0, "gl_TexCoord[%d]")); }
    | RESULT_FIELD DOT TEXCOORD_FIELD LEFT_BRACKET INTCONSTANT RIGHT_BRACKET
        { ARB_TRY(ArbActIndexedResult(T, &$$, &$5, ARB_INT($5), "gl_TexCoord[%d]")); }
    ;

resultBinding
    : RESULT_FIELD DOT COLOR_FIELD
        { ARB_TRY(ArbActResult(T, &$$, "gl_FrontColor")); }
    | RESULT_FIELD DOT COLOR_FIELD DOT FRONT_FIELD
        { ARB_TRY(ArbActResult(T, &$$, "gl_FrontColor")); }
    | RESULT_FIELD DOT COLOR_FIELD DOT BACK_FIELD
        { ARB_TRY(ArbActResult(T, &$$, "gl_BackColor")); }
    | RESULT_FIELD DOT COLOR_FIELD DOT PRIMARY_FIELD
        { ARB_TRY(ArbActResult(T, &$$, "gl_FrontColor")); }
    | RESULT_FIELD DOT COLOR_FIELD DOT SECONDARY_FIELD
        { ARB_TRY(ArbActResult(T, &$$, "gl_FrontSecondaryColor")); }
    | RESULT_FIELD DOT COLOR_FIELD DOT FRONT_FIELD DOT PRIMARY_FIELD
        { ARB_TRY(ArbActResult(T, &$$, "gl_FrontColor")); }
    | RESULT_FIELD DOT COLOR_FIELD DOT FRONT_FIELD DOT SECONDARY_FIELD
        { ARB_TRY(ArbActResult(T, &$$, "gl_FrontSecondaryColor")); }
    | RESULT_FIELD DOT COLOR_FIELD DOT BACK_FIELD DOT PRIMARY_FIELD
        { ARB_TRY(ArbActResult(T, &$$, "gl_BackColor")); }
    | RESULT_FIELD DOT COLOR_FIELD DOT BACK_FIELD DOT SECONDARY_FIELD
        { ARB_TRY(ArbActResult(T, &$$, "gl_BackSecondaryColor")); }
    | resultBindingBase
    ;

resultBindingWriteMask
    : RESULT_FIELD DOT COLOR_FIELD writeMask
        { ARB_TRY(ArbActMaskedResult(T, &$$, &@1, &@3, "gl_FrontColor", &$4)); }
    | RESULT_FIELD DOT COLOR_FIELD DOT FRONT_FIELD writeMask
        { ARB_TRY(ArbActMaskedResult(T, &$$, &@1, &@5, "gl_FrontColor", &$6)); }
    | RESULT_FIELD DOT COLOR_FIELD DOT BACK_FIELD writeMask
        { ARB_TRY(ArbActMaskedResult(T, &$$, &@1, &@5, "gl_BackColor", &$6)); }
    | RESULT_FIELD DOT COLOR_FIELD DOT PRIMARY_FIELD writeMask
        { ARB_TRY(ArbActMaskedResult(T, &$$, &@1, &@5, "gl_FrontColor", &$6)); }
    | RESULT_FIELD DOT COLOR_FIELD DOT SECONDARY_FIELD writeMask
        { ARB_TRY(ArbActMaskedResult(T, &$$, &@1, &@5, "gl_FrontSecondaryColor", &$6)); }
    | RESULT_FIELD DOT COLOR_FIELD DOT FRONT_FIELD DOT PRIMARY_FIELD writeMask
        { ARB_TRY(ArbActMaskedResult(T, &$$, &@1, &@7, "gl_FrontColor", &$8)); }
    | RESULT_FIELD DOT COLOR_FIELD DOT FRONT_FIELD DOT SECONDARY_FIELD writeMask
        { ARB_TRY(ArbActMaskedResult(T, &$$, &@1, &@7, "gl_FrontSecondaryColor", &$8)); }
    | RESULT_FIELD DOT COLOR_FIELD DOT BACK_FIELD DOT PRIMARY_FIELD writeMask
        { ARB_TRY(ArbActMaskedResult(T, &$$, &@1, &@7, "gl_BackColor", &$8)); }
    | RESULT_FIELD DOT COLOR_FIELD DOT BACK_FIELD DOT SECONDARY_FIELD writeMask
        { ARB_TRY(ArbActMaskedResult(T, &$$, &@1, &@7, "gl_BackSecondaryColor", &$8)); }
    | resultBindingBase writeMask
        { ARB_TRY(T->MakeMaskedDest(&$$, &$1, &$2)); }
    ;

ALIAS_statement
    : DIRECTIVE_ALIAS establishName EQUAL establishedName
        { ARB_TRY(T->DeclareAlias(&$$, &$2, &$4)); }
    ;

establishName
    : IDENTIFIER            { ARB_TRY(T->EstablishName(&$$, &$1)); }
    ;

establishedName
    : IDENTIFIER            { ARB_TRY(T->LookUpName(&$$, &$1)); }
    ;

%%

ARB_PARSER_EPILOGUE(518)
static_assert(ARBVP_ABS == 267 && ARBVP_ARL == 293 && ARBVP_IDENTIFIER == 347, "vertex token codes");
static_assert(ARBVP_FLOATCONSTANT == 348 && ARBVP_INTCONSTANT == 349, "vertex token codes");
static_assert(ARBVP_SEMICOLON == 366 && ARBVP_LAST_TOKEN == 380, "vertex token codes");
