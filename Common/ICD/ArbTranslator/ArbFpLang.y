/* The ARB fragment-program grammar. Bison generates the LALR(1) parser at
 * build time; every action is a call into the translator (or into the action
 * helpers both grammars share), guarded by ARB_TRY, which turns an operation's
 * status into error recovery (1) or the end of the parse (2). The grammar is
 * conflict-free; its token codes and state count are checked at the end. */

%require "3.8"
%define api.prefix {ArbFpLang_}
%define api.token.prefix {ARBFP_}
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
#define ARB_INTCONSTANT ARBFP_INTCONSTANT
#define ARB_FLOATCONSTANT ARBFP_FLOATCONSTANT
#define ARB_YYEOF ARBFP_YYEOF
}

%token FRAGMENT_PROGRAM_1_0 DIRECTIVE_END DIRECTIVE_OPTION DIRECTIVE_ATTRIB DIRECTIVE_PARAM
%token DIRECTIVE_TEMP DIRECTIVE_OUTPUT DIRECTIVE_ALIAS
%token ABS FLR FRC LIT MOV COS EX2 LG2 RCP RSQ SIN SCS POW ADD DP3 DP4 DPH DST MAX MIN MUL SGE SLT
%token SUB XPD CMP LRP MAD SWZ TEX TXP TXB KIL
%token ABS_SAT FLR_SAT FRC_SAT LIT_SAT MOV_SAT COS_SAT EX2_SAT LG2_SAT RCP_SAT RSQ_SAT SIN_SAT
%token SCS_SAT POW_SAT ADD_SAT DP3_SAT DP4_SAT DPH_SAT DST_SAT MAX_SAT MIN_SAT MUL_SAT SGE_SAT
%token SLT_SAT SUB_SAT XPD_SAT CMP_SAT LRP_SAT MAD_SAT SWZ_SAT TEX_SAT TXP_SAT TXB_SAT KIL_SAT
%token TEXTURE_UNIT TEXTURE_1D TEXTURE_2D TEXTURE_3D TEXTURE_CUBE TEXTURE_RECT TEXTURE_SHADOW1D
%token TEXTURE_SHADOW2D TEXTURE_SHADOWRECT
%token FRAGMENT_FIELD STATE_FIELD PROGRAM_FIELD RESULT_FIELD COLOR_FIELD TEXCOORD_FIELD
%token FOGCOORD_FIELD POSITION_FIELD MATERIAL_FIELD AMBIENT_FIELD DIFFUSE_FIELD SPECULAR_FIELD
%token EMISSION_FIELD SHININESS_FIELD LIGHT_FIELD ATTENUATION_FIELD SPOT_FIELD HALF_FIELD
%token DIRECTION_FIELD LIGHTMODEL_FIELD SCENECOLOR_FIELD LIGHTPROD_FIELD TEXENV_FIELD FOG_FIELD
%token PARAMS_FIELD DEPTH_FIELD RANGE_FIELD ROW_FIELD MATRIX_FIELD INVERSE_FIELD TRANSPOSE_FIELD
%token INVTRANS_FIELD MODELVIEW_FIELD PROJECTION_FIELD MVP_FIELD TEXTURE_FIELD PALETTE_FIELD
%token PROGRAM_MATRIX_FIELD ENV_FIELD LOCAL_FIELD FRONT_FIELD BACK_FIELD PRIMARY_FIELD
%token SECONDARY_FIELD
%token IDENTIFIER FLOATCONSTANT INTCONSTANT XYZW_SWIZZLE RGBA_SWIZZLE
%token LEFT_PAREN RIGHT_PAREN LEFT_BRACKET RIGHT_BRACKET LEFT_BRACE RIGHT_BRACE DOT DOUBLE_DOT
%token COMMA COLON EQUAL SEMICOLON EXCLAMATION DASH TILDE PLUS STAR SLASH PERCENT LEFT_ANGLE
%token RIGHT_ANGLE VERTICAL_BAR CARET AMPERSAND QUESTION LAST_TOKEN

%start translation_unit

%%

translation_unit
    : FRAGMENT_PROGRAM_1_0 optionSequence statementSequence DIRECTIVE_END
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
    : ALU_instructionStatement
    | Tex_instructionStatement
    ;

ALU_instructionStatement
    : VECTORop_instructionStatement
    | SCALARop_instructionStatement
    | BINSCop_instructionStatement
    | BINop_instructionStatement
    | TRIop_instructionStatement
    | SWZ_instructionStatement
    ;

Tex_instructionStatement
    : SAMPLE_instructionStatement
    | KIL_instructionStatement
    ;

VECTORop_instructionStatement
    : VECTORop maskedDstReg COMMA swizzleSrcReg     { ARB_TRY(T->EmitVectorOp(&$$, &$1, &$2, &$4)); }
    ;

VECTORop
    : ABS | ABS_SAT | FLR | FLR_SAT | FRC | FRC_SAT | LIT | LIT_SAT | MOV | MOV_SAT
    ;

SCALARop_instructionStatement
    : SCALARop maskedDstReg COMMA scalarSrcReg      { ARB_TRY(T->EmitScalarOp(&$$, &$1, &$2, &$4)); }
    ;

SCALARop
    : COS | COS_SAT | EX2 | EX2_SAT | LG2 | LG2_SAT | RCP | RCP_SAT | RSQ | RSQ_SAT | SIN | SIN_SAT
    | SCS | SCS_SAT
    ;

BINSCop_instructionStatement
    : BINSCop maskedDstReg COMMA scalarSrcReg COMMA scalarSrcReg
        { ARB_TRY(T->EmitBinScalarOp(&$$, &$1, &$2, &$4, &$6)); }
    ;

BINSCop
    : POW | POW_SAT
    ;

BINop_instructionStatement
    : BINop maskedDstReg COMMA swizzleSrcReg COMMA swizzleSrcReg
        { ARB_TRY(T->EmitBinOp(&$$, &$1, &$2, &$4, &$6)); }
    ;

BINop
    : ADD | ADD_SAT | DP3 | DP3_SAT | DP4 | DP4_SAT | DPH | DPH_SAT | DST | DST_SAT | MAX | MAX_SAT
    | MIN | MIN_SAT | MUL | MUL_SAT | SGE | SGE_SAT | SLT | SLT_SAT | SUB | SUB_SAT | XPD | XPD_SAT
    ;

TRIop_instructionStatement
    : TRIop maskedDstReg COMMA swizzleSrcReg COMMA swizzleSrcReg COMMA swizzleSrcReg
        { ARB_TRY(T->EmitTriOp(&$$, &$1, &$2, &$4, &$6, &$8)); }
    ;

TRIop
    : CMP | CMP_SAT | LRP | LRP_SAT | MAD | MAD_SAT
    ;

SWZ_instructionStatement
    : SWZop maskedDstReg COMMA srcReg COMMA extendedSwizzle
        { ARB_TRY(T->EmitSwizzle(&$$, &$1, &$2, &$4, &$6)); }
    ;

SWZop
    : SWZ | SWZ_SAT
    ;

SAMPLE_instructionStatement
    : SAMPLEop maskedDstReg COMMA swizzleSrcReg COMMA texUnitTarget
        { ARB_TRY(T->EmitSample(&$$, &$1, &$2, &$4, &$6)); }
    ;

SAMPLEop
    : TEX | TEX_SAT | TXP | TXP_SAT | TXB | TXB_SAT
    ;

KIL_instructionStatement
    : KIL swizzleSrcReg             { ARB_TRY(T->EmitKill(&$$, &$1, &$2)); }
    ;

texUnitTarget
    : texImageUnit COMMA texTarget  { ARB_TRY(ArbActSampler(T, &$$, &$1, &$3)); }
    ;

texImageUnit
    : TEXTURE_UNIT
        { $$.slot[0].n = 0; ARB_TRY(T->CheckArrayIndex(&$1, 0, T->limits.textureUnitLimit)); }
    | TEXTURE_UNIT LEFT_BRACKET INTCONSTANT RIGHT_BRACKET
        { $$ = $3; ARB_TRY(T->CheckArrayIndex(&$3, ARB_INT($3), T->limits.textureUnitLimit)); }
    ;

texTarget
    : TEXTURE_1D
    | TEXTURE_2D
    | TEXTURE_3D
    | TEXTURE_CUBE
    | TEXTURE_RECT          { ARB_REQUIRE(ArbHasRectangle(T), @1, kArbNoRectangle, "RECT"); }
    | TEXTURE_SHADOW1D      { ARB_REQUIRE(T->fragmentProgramShadow, @1, kArbNoShadow, "SHADOW1D"); }
    | TEXTURE_SHADOW2D      { ARB_REQUIRE(T->fragmentProgramShadow, @1, kArbNoShadow, "SHADOW2D"); }
    | TEXTURE_SHADOWRECT
        { ARB_REQUIRE(ArbHasRectangle(T), @1, kArbNoRectangle, "SHADOWRECT");
          ARB_REQUIRE(T->fragmentProgramShadow, @1, kArbNoShadow, "SHADOWRECT"); }
    ;

scalarSrcReg
    : srcRegScalarSuffix
    ;

swizzleSrcReg
    : optionalSign srcReg   { ARB_TRY(T->MakeSwizzleSource(&$$, &$1, &$2, &kArbEmptyText)); }
    | srcRegSwizzleSuffix
    ;

maskedDstReg
    : dstReg writeMask      { ARB_TRY(T->MakeMaskedDest(&$$, &$1, &$2)); }
    ;

extendedSwizzle
    : extSwizComp COMMA extSwizComp COMMA extSwizComp COMMA extSwizComp
        { ARB_TRY(T->MakeExtendedSwizzle(&$$, &$1, &$3, &$5, &$7)); }
    ;

extSwizComp
    : optionalSign INTCONSTANT  { ARB_TRY(T->MakeExtSwizzleConstant(&$$, &$1, &$2)); }
    | optionalSign IDENTIFIER   { ARB_TRY(T->MakeExtSwizzleComponent(&$$, &$1, &$2, "xyzwrgba")); }
    ;

srcReg
    : establishedName       { ARB_TRY(T->UseNameAsSource(&$$, &$1)); }
    | establishedName LEFT_BRACKET INTCONSTANT RIGHT_BRACKET
        { ARB_TRY(T->UseArrayElement(&$$, &$1, &$3, ARB_IS_INT($3))); }
    | frgAttribBinding
    | paramSingleItemUse
    ;

srcRegScalarSuffix
    : optionalSign establishedName scalarSuffix
        { ARB_TRY(ArbActNamedSource(T, &$$, &$1, &$2, &$3)); }
    | optionalSign establishedName LEFT_BRACKET INTCONSTANT RIGHT_BRACKET scalarSuffix
        { ARB_TRY(ArbActElementSource(T, &$$, &$1, &$2, &$4, ARB_IS_INT($4), &@5, &$6)); }
    | frgAttribBindingScalarSuffix
    | optionalSign paramSingleItemUse scalarSuffix
        { ARB_TRY(T->MakeScalarSource(&$$, &$1, &$2, &$3)); }
    ;

srcRegSwizzleSuffix
    : optionalSign establishedName swizzleSuffix
        { ARB_TRY(ArbActNamedSource(T, &$$, &$1, &$2, &$3)); }
    | optionalSign establishedName LEFT_BRACKET INTCONSTANT RIGHT_BRACKET swizzleSuffix
        { ARB_TRY(ArbActElementSource(T, &$$, &$1, &$2, &$4, ARB_IS_INT($4), &@5, &$6)); }
    | frgAttribBindingSwizzleSuffix
    | optionalSign paramSingleItemUse swizzleSuffix
        { ARB_TRY(T->MakeSwizzleSource(&$$, &$1, &$2, &$3)); }
    ;

dstReg
    : establishedName       { ARB_TRY(T->UseNameAsDest(&$$, &$1)); }
    | resultBinding
    ;

scalarSuffix
    : DOT XYZW_SWIZZLE      { ARB_TRY(T->CheckScalarSuffix(&$$, &$2)); }
    | DOT RGBA_SWIZZLE      { ARB_TRY(T->CheckScalarSuffix(&$$, &$2)); }
    ;

swizzleSuffix
    : DOT XYZW_SWIZZLE      { ARB_TRY(T->CheckSwizzleSuffix(&$$, &$2)); }
    | DOT RGBA_SWIZZLE      { ARB_TRY(T->CheckSwizzleSuffix(&$$, &$2)); }
    ;

writeMask
    : %empty                { $$.slot[0].text = ""; }
    | DOT XYZW_SWIZZLE      { ARB_TRY(T->CheckWriteMask(&$$, &$2)); }
    | DOT RGBA_SWIZZLE      { ARB_TRY(T->CheckWriteMask(&$$, &$2)); }
    ;

namingStatement
    : ATTRIB_statement
    | PARAM_statement
    | TEMP_statement
    | OUTPUT_statement
    | ALIAS_statement
    ;

ATTRIB_statement
    : DIRECTIVE_ATTRIB establishName EQUAL frgAttribBinding
        { ARB_TRY(T->DeclareAttrib(&$$, &$2, &$4)); }
    ;

frgAttribBindingBase
    : FRAGMENT_FIELD DOT TEXCOORD_FIELD
        { ARB_TRY(ArbActFragmentAttrib(T, &$$, &$3, 0, "gl_TexCoord[%d]")); }
    | FRAGMENT_FIELD DOT TEXCOORD_FIELD LEFT_BRACKET INTCONSTANT RIGHT_BRACKET
        { ARB_TRY(ArbActFragmentAttrib(T, &$$, &$5, ARB_INT($5), "gl_TexCoord[%d]")); }
    | FRAGMENT_FIELD DOT FOGCOORD_FIELD
        { ARB_TRY(ArbActFragmentAttrib(T, &$$, nullptr, 0, "vec4(gl_FogFragCoord, 0.0, 0.0, 1.0)")); }
    | FRAGMENT_FIELD DOT POSITION_FIELD
        { ARB_TRY(ArbActFragmentAttrib(T, &$$, nullptr, 0, "gl_FragCoord")); }
    ;

frgAttribBinding
    : FRAGMENT_FIELD DOT COLOR_FIELD
        { ARB_TRY(ArbActFragmentAttrib(T, &$$, nullptr, 0, "gl_Color")); }
    | FRAGMENT_FIELD DOT COLOR_FIELD DOT PRIMARY_FIELD
        { ARB_TRY(ArbActFragmentAttrib(T, &$$, nullptr, 0, "gl_Color")); }
    | FRAGMENT_FIELD DOT COLOR_FIELD DOT SECONDARY_FIELD
        { ARB_TRY(ArbActFragmentAttrib(T, &$$, nullptr, 0, "gl_SecondaryColor")); }
    | frgAttribBindingBase
    ;

frgAttribBindingScalarSuffix
    : optionalSign FRAGMENT_FIELD DOT COLOR_FIELD scalarSuffix
        { ARB_TRY(ArbActColorSource(T, &$$, &$1, &@2, &@4, "gl_Color", &$5)); }
    | optionalSign FRAGMENT_FIELD DOT COLOR_FIELD DOT PRIMARY_FIELD scalarSuffix
        { ARB_TRY(ArbActColorSource(T, &$$, &$1, &@2, &@6, "gl_Color", &$7)); }
    | optionalSign FRAGMENT_FIELD DOT COLOR_FIELD DOT SECONDARY_FIELD scalarSuffix
        { ARB_TRY(ArbActColorSource(T, &$$, &$1, &@2, &@6, "gl_SecondaryColor", &$7)); }
    | optionalSign frgAttribBindingBase scalarSuffix
        { ARB_TRY(T->MakeScalarSource(&$$, &$1, &$2, &$3)); }
    ;

frgAttribBindingSwizzleSuffix
    : optionalSign FRAGMENT_FIELD DOT COLOR_FIELD swizzleSuffix
        { ARB_TRY(ArbActColorSource(T, &$$, &$1, &@2, &@4, "gl_Color", &$5)); }
    | optionalSign FRAGMENT_FIELD DOT COLOR_FIELD DOT PRIMARY_FIELD swizzleSuffix
        { ARB_TRY(ArbActColorSource(T, &$$, &$1, &@2, &@6, "gl_Color", &$7)); }
    | optionalSign FRAGMENT_FIELD DOT COLOR_FIELD DOT SECONDARY_FIELD swizzleSuffix
        { ARB_TRY(ArbActColorSource(T, &$$, &$1, &@2, &@6, "gl_SecondaryColor", &$7)); }
    | optionalSign frgAttribBindingBase swizzleSuffix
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
    | STATE_FIELD DOT stateTexEnvItem       { ARB_TRY(ArbActStateItem(T, &$$, &$3)); }
    | STATE_FIELD DOT stateFogItem          { ARB_TRY(ArbActStateItem(T, &$$, &$3)); }
    | STATE_FIELD DOT stateDepthItem        { ARB_TRY(ArbActStateItem(T, &$$, &$3)); }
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

stateTexEnvItem
    : TEXENV_FIELD DOT COLOR_FIELD
        { ARB_TRY(ArbActIndexedName(T, &$$, &$3, 0, T->limits.textureCoordLimit, kArbTexEnvColor)); }
    | TEXENV_FIELD LEFT_BRACKET INTCONSTANT RIGHT_BRACKET DOT COLOR_FIELD
        { ARB_TRY(ArbActIndexedName(T, &$$, &$3, ARB_INT($3), T->limits.textureCoordLimit, kArbTexEnvColor)); }
    ;

stateFogItem
    : FOG_FIELD DOT COLOR_FIELD     { ARB_TRY(T->SetNameFormatted(&$$, kArbFogColor)); }
    | FOG_FIELD DOT PARAMS_FIELD    { ARB_TRY(T->SetNameFormatted(&$$, kArbFogParams)); }
    ;

stateDepthItem
    : DEPTH_FIELD DOT RANGE_FIELD   { ARB_TRY(T->SetNameFormatted(&$$, kArbDepthRange)); }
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

varNameList
    : establishName                         { ARB_TRY(T->StartNameList(&$$, &$1)); }
    | varNameList COMMA establishName       { ARB_TRY(T->AppendName(&$$, &$1, &$3)); }
    ;

OUTPUT_statement
    : DIRECTIVE_OUTPUT establishName EQUAL resultBinding
        { ARB_TRY(T->DeclareOutput(&$$, &$2, &$4)); }
    ;

resultBinding
    : RESULT_FIELD DOT COLOR_FIELD  { ARB_TRY(ArbActResult(T, &$$, "gl_FragColor")); }
    | RESULT_FIELD DOT DEPTH_FIELD  { ARB_TRY(ArbActResult(T, &$$, "gl_FragDepth")); }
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

ARB_PARSER_EPILOGUE(470)
static_assert(ARBFP_ABS == 266 && ARBFP_ABS_SAT == 299 && ARBFP_IDENTIFIER == 385, "fragment token codes");
static_assert(ARBFP_FLOATCONSTANT == 386 && ARBFP_INTCONSTANT == 387, "fragment token codes");
static_assert(ARBFP_SEMICOLON == 401 && ARBFP_LAST_TOKEN == 415, "fragment token codes");
