/* The GLSL 1.10 grammar. Bison generates the LALR(1) parser from it at build
 * time; the actions are one-line calls into the ParseActions files, which
 * build the typed tree through the parse context. The grammar has no error
 * productions: a syntax error ends the parse. The one conflict is the
 * dangling else, resolved by shifting (an else belongs to the nearest if).
 *
 * Six actions run in the middle of their rule (scopes, loop depth, the start
 * of a function body); the trace names their empty nonterminals "@1" to "@6". */

%require "3.8"
%define api.prefix {glsl_yy}
%define api.pure full
%define api.value.type {TParserValue}
%define parse.trace
%define parse.error simple
%parse-param {TParseHelper* context}
%lex-param {TParseHelper* context}
%expect 1

%code requires {
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/ParserValue.h"
class TParseHelper;
}

%code {
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/ParseActions.h"
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/Scan.h"

/* Parser values are plain records, so the stacks may grow by copying. */
#define GLSL_YYSTYPE_IS_TRIVIAL 1

static int glsl_yylex(GLSL_YYSTYPE* value, TParseHelper* context) {
    const int token = LexNextToken(value, *context);
    /* The error token is never a lexer's answer: treat it as an undefined one,
       so that it gives an ordinary, reported syntax error. */
    return token == GLSL_YYerror ? GLSL_YYUNDEF : token;
}

static void glsl_yyerror(TParseHelper* context, const char* message) {
    ReportSyntaxError(*context, message);
}

#define CTX (*context)
}

%token ATTRIBUTE CONST_QUAL BOOL_TYPE FLOAT_TYPE INT_TYPE BREAK CONTINUE DO ELSE FOR IF
%token DISCARD RETURN BVEC2 BVEC3 BVEC4 IVEC2 IVEC3 IVEC4 VEC2 VEC3 VEC4 MATRIX2 MATRIX3
%token MATRIX4 IN_QUAL OUT_QUAL INOUT_QUAL UNIFORM VARYING STRUCT VOID_TYPE WHILE SAMPLER1D
%token SAMPLER2D SAMPLER3D SAMPLERCUBE SAMPLER1DSHADOW SAMPLER2DSHADOW SAMPLERRECTARB
%token SAMPLERRECTSHADOWARB IDENTIFIER TYPE_NAME FLOATCONSTANT INTCONSTANT BOOLCONSTANT
%token FIELD_SELECTION LEFT_OP RIGHT_OP INC_OP DEC_OP LE_OP GE_OP EQ_OP NE_OP AND_OP OR_OP
%token XOR_OP MUL_ASSIGN DIV_ASSIGN ADD_ASSIGN MOD_ASSIGN LEFT_ASSIGN RIGHT_ASSIGN AND_ASSIGN
%token XOR_ASSIGN OR_ASSIGN SUB_ASSIGN LEFT_PAREN RIGHT_PAREN LEFT_BRACKET RIGHT_BRACKET
%token LEFT_BRACE RIGHT_BRACE DOT COMMA COLON EQUAL SEMICOLON BANG DASH TILDE PLUS STAR SLASH
%token PERCENT LEFT_ANGLE RIGHT_ANGLE VERTICAL_BAR CARET AMPERSAND QUESTION LAST_TOKEN

/* Nonterminals in the order of their first rule. */
%nterm variable_identifier primary_expression postfix_expression integer_expression
%nterm function_call function_call_generic function_call_header_no_parameters
%nterm function_call_header_with_parameters function_call_header function_identifier
%nterm constructor_identifier unary_expression unary_operator multiplicative_expression
%nterm additive_expression shift_expression relational_expression equality_expression
%nterm and_expression exclusive_or_expression inclusive_or_expression logical_and_expression
%nterm logical_xor_expression logical_or_expression conditional_expression
%nterm assignment_expression assignment_operator expression constant_expression declaration
%nterm function_prototype function_declarator function_header_with_parameters function_header
%nterm parameter_declarator parameter_declaration parameter_qualifier parameter_type_specifier
%nterm init_declarator_list single_declaration fully_specified_type type_qualifier
%nterm type_specifier struct_specifier struct_declaration_list struct_declaration
%nterm struct_declarator_list struct_declarator initializer declaration_statement statement
%nterm simple_statement compound_statement statement_no_new_scope
%nterm compound_statement_no_new_scope statement_list expression_statement selection_statement
%nterm selection_rest_statement condition iteration_statement
%nterm for_init_statement conditionopt for_rest_statement jump_statement translation_unit
%nterm external_declaration function_definition

%start translation_unit

%%

variable_identifier
    : IDENTIFIER                        { ActVariableIdentifier(CTX, $$, $1); }
    ;

primary_expression
    : variable_identifier               { $$.node = $1.node; }
    | INTCONSTANT                       { ActIntConstant(CTX, $$, $1); }
    | FLOATCONSTANT                     { ActFloatConstant(CTX, $$, $1); }
    | BOOLCONSTANT                      { ActBoolConstant(CTX, $$, $1); }
    | LEFT_PAREN expression RIGHT_PAREN { $$.node = $2.node; }
    ;

postfix_expression
    : primary_expression                { $$.node = $1.node; }
    | postfix_expression LEFT_BRACKET integer_expression RIGHT_BRACKET
                                        { ActIndex(CTX, $$, $1, $2, $3); }
    | function_call                     { $$.node = $1.node; }
    | postfix_expression DOT FIELD_SELECTION
                                        { ActFieldSelection(CTX, $$, $1, $2, $3); }
    | postfix_expression INC_OP         { ActIncDec(CTX, $$, OpPostIncrement, $1, $2.line); }
    | postfix_expression DEC_OP         { ActIncDec(CTX, $$, OpPostDecrement, $1, $2.line); }
    ;

integer_expression
    : expression                        { ActIntegerExpression(CTX, $$, $1); }
    ;

function_call
    : function_call_generic             { if (!ActFunctionCall(CTX, $$, $1)) YYERROR; }
    ;

function_call_generic
    : function_call_header_with_parameters RIGHT_PAREN { $$ = $1; $$.line = $2.line; }
    | function_call_header_no_parameters RIGHT_PAREN   { $$ = $1; $$.line = $2.line; }
    ;

function_call_header_no_parameters
    : function_call_header VOID_TYPE    { $$.function = $1.function; $$.node = nullptr; }
    | function_call_header              { $$.function = $1.function; $$.node = nullptr; }
    ;

function_call_header_with_parameters
    : function_call_header assignment_expression
                                        { ActCallArgument(CTX, $$, $1, nullptr, $2); }
    | function_call_header_with_parameters COMMA assignment_expression
                                        { ActCallArgument(CTX, $$, $1, &$2, $3); }
    ;

function_call_header
    : function_identifier LEFT_PAREN    { $$.function = $1.function; }
    ;

function_identifier
    : constructor_identifier            { ActConstructorIdentifier(CTX, $$, $1); }
    | IDENTIFIER                        { ActFunctionIdentifier(CTX, $$, $1); }
    ;

constructor_identifier
    : FLOAT_TYPE                        { ActConstructorName(CTX, $$, OpConstructFloat); }
    | INT_TYPE                          { ActConstructorName(CTX, $$, OpConstructInt); }
    | BOOL_TYPE                         { ActConstructorName(CTX, $$, OpConstructBool); }
    | VEC2                              { ActConstructorName(CTX, $$, OpConstructVec2); }
    | VEC3                              { ActConstructorName(CTX, $$, OpConstructVec3); }
    | VEC4                              { ActConstructorName(CTX, $$, OpConstructVec4); }
    | BVEC2                             { ActConstructorName(CTX, $$, OpConstructBVec2); }
    | BVEC3                             { ActConstructorName(CTX, $$, OpConstructBVec3); }
    | BVEC4                             { ActConstructorName(CTX, $$, OpConstructBVec4); }
    | IVEC2                             { ActConstructorName(CTX, $$, OpConstructIVec2); }
    | IVEC3                             { ActConstructorName(CTX, $$, OpConstructIVec3); }
    | IVEC4                             { ActConstructorName(CTX, $$, OpConstructIVec4); }
    | MATRIX2                           { ActConstructorName(CTX, $$, OpConstructMat2); }
    | MATRIX3                           { ActConstructorName(CTX, $$, OpConstructMat3); }
    | MATRIX4                           { ActConstructorName(CTX, $$, OpConstructMat4); }
    | TYPE_NAME                         { ActStructConstructorName(CTX, $$, $1); }
    ;

unary_expression
    : postfix_expression                { $$.node = $1.node; }
    | INC_OP unary_expression           { ActIncDec(CTX, $$, OpPreIncrement, $2, $1.line); }
    | DEC_OP unary_expression           { ActIncDec(CTX, $$, OpPreDecrement, $2, $1.line); }
    | unary_operator unary_expression   { ActUnary(CTX, $$, $1, $2); }
    ;

unary_operator
    : PLUS                              { ActUnaryOperator(CTX, $$, EOpNull); }
    | DASH                              { ActUnaryOperator(CTX, $$, OpNegateValue); }
    | BANG                              { ActUnaryOperator(CTX, $$, OpNegateConditional); }
    | TILDE                             { ActUnaryOperator(CTX, $$, OpBitwiseNot); }
    ;

multiplicative_expression
    : unary_expression                  { $$.node = $1.node; }
    | multiplicative_expression STAR unary_expression
                                        { ActBinary(CTX, $$, OpComponentWiseMultiply, $1, $2, $3); }
    | multiplicative_expression SLASH unary_expression
                                        { ActBinary(CTX, $$, OpDivide, $1, $2, $3); }
    | multiplicative_expression PERCENT unary_expression
                                        { ActBinary(CTX, $$, OpMod, $1, $2, $3); }
    ;

additive_expression
    : multiplicative_expression         { $$.node = $1.node; }
    | additive_expression PLUS multiplicative_expression
                                        { ActBinary(CTX, $$, OpAdd, $1, $2, $3); }
    | additive_expression DASH multiplicative_expression
                                        { ActBinary(CTX, $$, OpSubtract, $1, $2, $3); }
    ;

shift_expression
    : additive_expression               { $$.node = $1.node; }
    | shift_expression LEFT_OP additive_expression
                                        { ActBinary(CTX, $$, OpLeftShift, $1, $2, $3); }
    | shift_expression RIGHT_OP additive_expression
                                        { ActBinary(CTX, $$, OpRightShift, $1, $2, $3); }
    ;

relational_expression
    : shift_expression                  { $$.node = $1.node; }
    | relational_expression LEFT_ANGLE shift_expression
                                        { ActBinary(CTX, $$, OpCompareLessThan, $1, $2, $3); }
    | relational_expression RIGHT_ANGLE shift_expression
                                        { ActBinary(CTX, $$, OpCompareGreaterThan, $1, $2, $3); }
    | relational_expression LE_OP shift_expression
                                        { ActBinary(CTX, $$, OpCompareLessThanOrEqual, $1, $2, $3); }
    | relational_expression GE_OP shift_expression
                                        { ActBinary(CTX, $$, OpCompareGreaterThanOrEqual, $1, $2, $3); }
    ;

equality_expression
    : relational_expression             { $$.node = $1.node; }
    | equality_expression EQ_OP relational_expression
                                        { ActBinary(CTX, $$, OpCompareEqual, $1, $2, $3); }
    | equality_expression NE_OP relational_expression
                                        { ActBinary(CTX, $$, OpCompareNotEqual, $1, $2, $3); }
    ;

and_expression
    : equality_expression               { $$.node = $1.node; }
    | and_expression AMPERSAND equality_expression
                                        { ActBinary(CTX, $$, OpBitwiseAnd, $1, $2, $3); }
    ;

exclusive_or_expression
    : and_expression                    { $$.node = $1.node; }
    | exclusive_or_expression CARET and_expression
                                        { ActBinary(CTX, $$, OpExclusiveOr, $1, $2, $3); }
    ;

inclusive_or_expression
    : exclusive_or_expression           { $$.node = $1.node; }
    | inclusive_or_expression VERTICAL_BAR exclusive_or_expression
                                        { ActBinary(CTX, $$, OpInclusiveOr, $1, $2, $3); }
    ;

logical_and_expression
    : inclusive_or_expression           { $$.node = $1.node; }
    | logical_and_expression AND_OP inclusive_or_expression
                                        { ActBinary(CTX, $$, OpLogicalAnd, $1, $2, $3); }
    ;

logical_xor_expression
    : logical_and_expression            { $$.node = $1.node; }
    | logical_xor_expression XOR_OP logical_and_expression
                                        { ActBinary(CTX, $$, OpLogicalXor, $1, $2, $3); }
    ;

logical_or_expression
    : logical_xor_expression            { $$.node = $1.node; }
    | logical_or_expression OR_OP logical_xor_expression
                                        { ActBinary(CTX, $$, OpLogicalOr, $1, $2, $3); }
    ;

conditional_expression
    : logical_or_expression             { $$.node = $1.node; }
    | logical_or_expression QUESTION expression COLON assignment_expression
                                        { ActConditional(CTX, $$, $1, $2, $3, $5); }
    ;

assignment_expression
    : conditional_expression            { $$.node = $1.node; }
    | unary_expression assignment_operator assignment_expression
                                        { ActAssign(CTX, $$, $1, $2, $3); }
    ;

assignment_operator
    : EQUAL                             { ActAssignmentOperator(CTX, $$, OpAssign); }
    | MUL_ASSIGN                        { ActAssignmentOperator(CTX, $$, OpMultiplyAssign); }
    | DIV_ASSIGN                        { ActAssignmentOperator(CTX, $$, OpDivideAssign); }
    | MOD_ASSIGN                        { ActAssignmentOperator(CTX, $$, OpModAssign); }
    | ADD_ASSIGN                        { ActAssignmentOperator(CTX, $$, OpAddAssign); }
    | SUB_ASSIGN                        { ActAssignmentOperator(CTX, $$, OpSubtractAssign); }
    | LEFT_ASSIGN                       { ActAssignmentOperator(CTX, $$, OpLeftShiftAssign); }
    | RIGHT_ASSIGN                      { ActAssignmentOperator(CTX, $$, OpRightShiftAssign); }
    | AND_ASSIGN                        { ActAssignmentOperator(CTX, $$, OpAndAssign); }
    | XOR_ASSIGN                        { ActAssignmentOperator(CTX, $$, OpExclusiveOrAssign); }
    | OR_ASSIGN                         { ActAssignmentOperator(CTX, $$, OpOrAssign); }
    ;

expression
    : assignment_expression             { $$.node = $1.node; }
    | expression COMMA assignment_expression
                                        { ActComma(CTX, $$, $1, $2, $3); }
    ;

constant_expression
    : conditional_expression            { ActConstantExpression(CTX, $$, $1); }
    ;

declaration
    : function_prototype SEMICOLON      { $$.node = nullptr; }
    | init_declarator_list SEMICOLON    { ActInitDeclaration(CTX, $$, $1); }
    ;

function_prototype
    : function_declarator RIGHT_PAREN   { ActFunctionPrototype(CTX, $$, $1, $2); }
    ;

function_declarator
    : function_header                   { $$.function = $1.function; }
    | function_header_with_parameters   { $$.function = $1.function; }
    ;

function_header_with_parameters
    : function_header parameter_declaration
                                        { ActFirstParameter(CTX, $$, $1, $2); }
    | function_header_with_parameters COMMA parameter_declaration
                                        { ActNextParameter(CTX, $$, $1, $2, $3); }
    ;

function_header
    : fully_specified_type IDENTIFIER LEFT_PAREN
                                        { ActFunctionHeader(CTX, $$, $1, $2); }
    ;

parameter_declarator
    : type_specifier IDENTIFIER         { ActParameterDeclarator(CTX, $$, $1, $2); }
    | type_specifier IDENTIFIER LEFT_BRACKET constant_expression RIGHT_BRACKET
                                        { ActArrayParameter(CTX, $$, $1, &$2, $3, $4); }
    ;

parameter_declaration
    : type_qualifier parameter_qualifier parameter_declarator
                                        { ActQualifiedParameter(CTX, $$, $1, $2, $3); }
    | parameter_qualifier parameter_declarator
                                        { ActDirectedParameter(CTX, $$, $1, $2); }
    | type_qualifier parameter_qualifier parameter_type_specifier
                                        { ActQualifiedParameter(CTX, $$, $1, $2, $3); }
    | parameter_qualifier parameter_type_specifier
                                        { ActDirectedParameter(CTX, $$, $1, $2); }
    ;

parameter_qualifier
    : %empty                            { ActParameterQualifier(CTX, $$, QualIn); }
    | IN_QUAL                           { ActParameterQualifier(CTX, $$, QualIn); }
    | OUT_QUAL                          { ActParameterQualifier(CTX, $$, QualOut); }
    | INOUT_QUAL                        { ActParameterQualifier(CTX, $$, QualInOut); }
    ;

parameter_type_specifier
    : type_specifier                    { ActParameterTypeSpecifier(CTX, $$, $1); }
    | type_specifier LEFT_BRACKET constant_expression RIGHT_BRACKET
                                        { ActArrayParameter(CTX, $$, $1, nullptr, $2, $3); }
    ;

init_declarator_list
    : single_declaration                { $$ = $1; }
    | init_declarator_list COMMA IDENTIFIER
                                        { ActDeclareName(CTX, $$, $1, $3, false); }
    | init_declarator_list COMMA IDENTIFIER LEFT_BRACKET RIGHT_BRACKET
                                        { ActDeclareArray(CTX, $$, $1, $3, $4, nullptr, false); }
    | init_declarator_list COMMA IDENTIFIER LEFT_BRACKET constant_expression RIGHT_BRACKET
                                        { ActDeclareArray(CTX, $$, $1, $3, $4, &$5, false); }
    | init_declarator_list COMMA IDENTIFIER EQUAL initializer
                                        { ActDeclareInitialized(CTX, $$, $1, $3, $4, $5, false); }
    ;

single_declaration
    : fully_specified_type              { ActSingleTypeDeclaration(CTX, $$, $1); }
    | fully_specified_type IDENTIFIER   { ActDeclareName(CTX, $$, $1, $2, true); }
    | fully_specified_type IDENTIFIER LEFT_BRACKET RIGHT_BRACKET
                                        { ActDeclareArray(CTX, $$, $1, $2, $3, nullptr, true); }
    | fully_specified_type IDENTIFIER LEFT_BRACKET constant_expression RIGHT_BRACKET
                                        { ActDeclareArray(CTX, $$, $1, $2, $3, &$4, true); }
    | fully_specified_type IDENTIFIER EQUAL initializer
                                        { ActDeclareInitialized(CTX, $$, $1, $2, $3, $4, true); }
    ;

fully_specified_type
    : type_specifier                    { $$.typeSpec = $1.typeSpec; }
    | type_qualifier type_specifier     { ActQualifiedType(CTX, $$, $1, $2); }
    ;

type_qualifier
    : CONST_QUAL                        { ActTypeQualifier(CTX, $$, CONST_QUAL, $1.line); }
    | ATTRIBUTE                         { ActTypeQualifier(CTX, $$, ATTRIBUTE, $1.line); }
    | VARYING                           { ActTypeQualifier(CTX, $$, VARYING, $1.line); }
    | UNIFORM                           { ActTypeQualifier(CTX, $$, UNIFORM, $1.line); }
    ;

type_specifier
    : VOID_TYPE                         { ActTypeSpecifier(CTX, $$, VOID_TYPE, $1); }
    | FLOAT_TYPE                        { ActTypeSpecifier(CTX, $$, FLOAT_TYPE, $1); }
    | INT_TYPE                          { ActTypeSpecifier(CTX, $$, INT_TYPE, $1); }
    | BOOL_TYPE                         { ActTypeSpecifier(CTX, $$, BOOL_TYPE, $1); }
    | VEC2                              { ActTypeSpecifier(CTX, $$, VEC2, $1); }
    | VEC3                              { ActTypeSpecifier(CTX, $$, VEC3, $1); }
    | VEC4                              { ActTypeSpecifier(CTX, $$, VEC4, $1); }
    | BVEC2                             { ActTypeSpecifier(CTX, $$, BVEC2, $1); }
    | BVEC3                             { ActTypeSpecifier(CTX, $$, BVEC3, $1); }
    | BVEC4                             { ActTypeSpecifier(CTX, $$, BVEC4, $1); }
    | IVEC2                             { ActTypeSpecifier(CTX, $$, IVEC2, $1); }
    | IVEC3                             { ActTypeSpecifier(CTX, $$, IVEC3, $1); }
    | IVEC4                             { ActTypeSpecifier(CTX, $$, IVEC4, $1); }
    | MATRIX2                           { ActTypeSpecifier(CTX, $$, MATRIX2, $1); }
    | MATRIX3                           { ActTypeSpecifier(CTX, $$, MATRIX3, $1); }
    | MATRIX4                           { ActTypeSpecifier(CTX, $$, MATRIX4, $1); }
    | SAMPLER1D                         { ActTypeSpecifier(CTX, $$, SAMPLER1D, $1); }
    | SAMPLER2D                         { ActTypeSpecifier(CTX, $$, SAMPLER2D, $1); }
    | SAMPLER3D                         { ActTypeSpecifier(CTX, $$, SAMPLER3D, $1); }
    | SAMPLERCUBE                       { ActTypeSpecifier(CTX, $$, SAMPLERCUBE, $1); }
    | SAMPLER1DSHADOW                   { ActTypeSpecifier(CTX, $$, SAMPLER1DSHADOW, $1); }
    | SAMPLER2DSHADOW                   { ActTypeSpecifier(CTX, $$, SAMPLER2DSHADOW, $1); }
    | SAMPLERRECTARB                    { ActTypeSpecifier(CTX, $$, SAMPLERRECTARB, $1); }
    | SAMPLERRECTSHADOWARB              { ActTypeSpecifier(CTX, $$, SAMPLERRECTSHADOWARB, $1); }
    | struct_specifier                  { ActTypeSpecifier(CTX, $$, STRUCT, $1); }
    | TYPE_NAME                         { ActTypeSpecifier(CTX, $$, TYPE_NAME, $1); }
    ;

struct_specifier
    : STRUCT IDENTIFIER LEFT_BRACE struct_declaration_list RIGHT_BRACE
                                        { ActStructSpecifier(CTX, $$, $1, &$2, $4); }
    | STRUCT LEFT_BRACE struct_declaration_list RIGHT_BRACE
                                        { ActStructSpecifier(CTX, $$, $1, nullptr, $3); }
    ;

struct_declaration_list
    : struct_declaration                { $$.fieldList = $1.fieldList; }
    | struct_declaration_list struct_declaration
                                        { ActAppendStructDeclaration(CTX, $$, $1, $2); }
    ;

struct_declaration
    : type_specifier struct_declarator_list SEMICOLON
                                        { ActStructDeclaration(CTX, $$, $1, $2); }
    ;

struct_declarator_list
    : struct_declarator                 { ActStructDeclaratorList(CTX, $$, nullptr, $1); }
    | struct_declarator_list COMMA struct_declarator
                                        { ActStructDeclaratorList(CTX, $$, &$1, $3); }
    ;

struct_declarator
    : IDENTIFIER                        { ActStructDeclarator(CTX, $$, $1, nullptr, nullptr); }
    | IDENTIFIER LEFT_BRACKET constant_expression RIGHT_BRACKET
                                        { ActStructDeclarator(CTX, $$, $1, &$2, &$3); }
    ;

initializer
    : assignment_expression             { $$.node = $1.node; }
    ;

declaration_statement
    : declaration                       { $$.node = $1.node; }
    ;

statement
    : compound_statement                { $$.node = $1.node; }
    | simple_statement                  { $$.node = $1.node; }
    ;

simple_statement
    : declaration_statement             { $$.node = $1.node; }
    | expression_statement              { $$.node = $1.node; }
    | selection_statement               { $$.node = $1.node; }
    | iteration_statement               { $$.node = $1.node; }
    | jump_statement                    { $$.node = $1.node; }
    ;

compound_statement
    : LEFT_BRACE RIGHT_BRACE            { $$.node = nullptr; }
    | LEFT_BRACE { CTX.symbols.push(); } statement_list { CTX.symbols.pop(); } RIGHT_BRACE
                                        { ActBlock(CTX, $$, $3); }
    ;

statement_no_new_scope
    : compound_statement_no_new_scope   { $$.node = $1.node; }
    | simple_statement                  { $$.node = $1.node; }
    ;

compound_statement_no_new_scope
    : LEFT_BRACE RIGHT_BRACE            { $$.node = nullptr; }
    | LEFT_BRACE statement_list RIGHT_BRACE
                                        { ActBlock(CTX, $$, $2); }
    ;

statement_list
    : statement                         { ActStatementList(CTX, $$, nullptr, $1); }
    | statement_list statement          { ActStatementList(CTX, $$, &$1, $2); }
    ;

expression_statement
    : SEMICOLON                         { $$.node = nullptr; }
    | expression SEMICOLON              { $$.node = $1.node; }
    ;

selection_statement
    : IF LEFT_PAREN expression RIGHT_PAREN selection_rest_statement
                                        { ActIf(CTX, $$, $1, $3, $5); }
    ;

selection_rest_statement
    : statement ELSE statement          { $$.node = $1.node; $$.node2 = $3.node; }
    | statement                         { $$.node = $1.node; $$.node2 = nullptr; }
    ;

condition
    : expression                        { ActExpressionCondition(CTX, $$, $1); }
    | fully_specified_type IDENTIFIER EQUAL initializer
                                        { ActDeclarationCondition(CTX, $$, $1, $2, $4); }
    ;

iteration_statement
    : WHILE LEFT_PAREN { ActLoopHeader(CTX, true); } condition RIGHT_PAREN statement_no_new_scope
                                        { ActWhile(CTX, $$, $1, $4, $6); }
    | DO { ActLoopHeader(CTX, false); } statement WHILE LEFT_PAREN expression RIGHT_PAREN SEMICOLON
                                        { ActDoWhile(CTX, $$, $3, $4, $6, $8); }
    | FOR LEFT_PAREN { ActLoopHeader(CTX, true); } for_init_statement for_rest_statement RIGHT_PAREN
      statement_no_new_scope            { ActFor(CTX, $$, $1, $2, $4, $5, $7); }
    ;

for_init_statement
    : expression_statement              { $$.node = $1.node; }
    | declaration_statement             { $$.node = $1.node; }
    ;

conditionopt
    : condition                         { $$.node = $1.node; }
    | %empty                            { $$.node = nullptr; }
    ;

for_rest_statement
    : conditionopt SEMICOLON            { $$.node = $1.node; $$.node2 = nullptr; }
    | conditionopt SEMICOLON expression { $$.node = $1.node; $$.node2 = $3.node; }
    ;

jump_statement
    : CONTINUE SEMICOLON                { ActContinueOrBreak(CTX, $$, OpContinue, $1); }
    | BREAK SEMICOLON                   { ActContinueOrBreak(CTX, $$, OpBreak, $1); }
    | RETURN SEMICOLON                  { ActReturn(CTX, $$, $1, nullptr); }
    | RETURN expression SEMICOLON       { ActReturn(CTX, $$, $1, &$2); }
    | DISCARD SEMICOLON                 { ActDiscard(CTX, $$, $1); }
    ;

translation_unit
    : external_declaration              { ActTranslationUnit(CTX, $$, nullptr, $1); }
    | translation_unit external_declaration
                                        { ActTranslationUnit(CTX, $$, &$1, $2); }
    ;

external_declaration
    : function_definition               { $$.node = $1.node; }
    | declaration                       { $$.node = $1.node; }
    ;

function_definition
    : function_prototype { ActFunctionBodyStart(CTX, $1); } compound_statement_no_new_scope
                                        { ActFunctionDefinition(CTX, $$, $1, $3); }
    ;

%%

int RunGrammarParser(TParseHelper& context) { return glsl_yyparse(&context); }
