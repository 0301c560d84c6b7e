// The grammar's reduce actions. Each takes the parse context, the result
// value r (which the parser starts as a copy of the first right-hand value)
// and the right-hand values it needs. A wrong construct is reported through
// the context, marked recovered and still yields a usable value, so the parse
// goes on; only a syntax error (or the one action that asks for it) ends it.
#pragma once

#include "core/runtime/MTypes.h"
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/ParseHelper.h"
#include "Common/ICD/GLSLCompiler/MachineIndependent/MachineIndependentSource/ParserValue.h"

typedef TParseHelper TContext;
typedef TParserValue TValue;

// ---- shared helpers
// The symbol table is at global level while it holds at most three levels.
inline MBOOL AtGlobalLevel(const TContext& c) { return c.symbols.getLevelCount() <= 3 ? MTRUE : MFALSE; }
// Reports (and marks) when the shader's language is a pack/unpack one.
void RequireVertexFragment(TContext& c, MUINT32 uiLine, const char* pszText);
// Reports (and marks) when the shader's language is vertex or fragment.
void RequirePackUnpack(TContext& c, MUINT32 uiLine, const char* pszText);
// reportError followed by markErrorRecovered.
void ReportAndMark(TContext& c, MUINT32 uiLine, const char* pszReason, const char* pszToken, const char* pszExtra);
// A one-cell const scalar constant.
TTreeConstantNode* MakeIntConstant(TContext& c, MINT32 iValue, MUINT32 uiLine);
TTreeConstantNode* MakeFloatConstant(TContext& c, MFLOAT32 fValue, MUINT32 uiLine);
TTreeConstantNode* MakeBoolConstant(TContext& c, MBOOL bValue, MUINT32 uiLine);

// ---- expressions (rules 2-14, 41-96)
void ActVariableIdentifier(TContext& c, TValue& r, const TValue& id);
void ActIntConstant(TContext& c, TValue& r, const TValue& v);
void ActFloatConstant(TContext& c, TValue& r, const TValue& v);
void ActBoolConstant(TContext& c, TValue& r, const TValue& v);
void ActIndex(TContext& c, TValue& r, const TValue& base, const TValue& bracket, const TValue& index);
void ActIntegerExpression(TContext& c, TValue& r, const TValue& v);
void ActFieldSelection(TContext& c, TValue& r, const TValue& base, const TValue& dot, const TValue& field);
// Increment and decrement (uiOp one of the four), both forms.
void ActIncDec(TContext& c, TValue& r, MUINT32 uiOp, const TValue& operand, MUINT32 uiLine);
void ActUnary(TContext& c, TValue& r, const TValue& op, const TValue& operand);
void ActUnaryOperator(TContext& c, TValue& r, MUINT32 uiOp);
void ActBinary(TContext& c, TValue& r, MUINT32 uiOp, const TValue& left, const TValue& op, const TValue& right);
void ActConditional(TContext& c, TValue& r, const TValue& cond, const TValue& question, const TValue& whenTrue,
                    const TValue& whenFalse);
void ActAssign(TContext& c, TValue& r, const TValue& left, const TValue& op, const TValue& right);
void ActAssignmentOperator(TContext& c, TValue& r, MUINT32 uiOp);
void ActComma(TContext& c, TValue& r, const TValue& left, const TValue& comma, const TValue& right);
void ActConstantExpression(TContext& c, TValue& r, const TValue& v);

// ---- calls and constructors (rules 15-40)
// Rule 15; false asks the parser to abort (a refused unary built-in).
bool ActFunctionCall(TContext& c, TValue& r, const TValue& call);
void ActFunctionIdentifier(TContext& c, TValue& r, const TValue& id);
void ActConstructorIdentifier(TContext& c, TValue& r, const TValue& ctor);
void ActCallArgument(TContext& c, TValue& r, const TValue& header, const TValue* comma, const TValue& arg);
void ActConstructorName(TContext& c, TValue& r, MUINT32 uiOp);
void ActStructConstructorName(TContext& c, TValue& r, const TValue& typeName);

// ---- declarations (rules 97-168)
void ActInitDeclaration(TContext& c, TValue& r, const TValue& list);
void ActFunctionPrototype(TContext& c, TValue& r, const TValue& declarator, const TValue& paren);
void ActFirstParameter(TContext& c, TValue& r, const TValue& header, const TValue& param);
void ActNextParameter(TContext& c, TValue& r, const TValue& header, const TValue& comma, const TValue& param);
void ActFunctionHeader(TContext& c, TValue& r, const TValue& type, const TValue& id);
void ActParameterDeclarator(TContext& c, TValue& r, const TValue& type, const TValue& id);
// Rules 106 and 116; id is null for the unnamed form.
void ActArrayParameter(TContext& c, TValue& r, const TValue& type, const TValue* id, const TValue& bracket,
                       const TValue& size);
void ActParameterTypeSpecifier(TContext& c, TValue& r, const TValue& type);
void ActQualifiedParameter(TContext& c, TValue& r, const TValue& qualifier, const TValue& direction,
                           const TValue& param);
void ActDirectedParameter(TContext& c, TValue& r, const TValue& direction, const TValue& param);
void ActParameterQualifier(TContext& c, TValue& r, MUINT32 uiQualifier);
void ActSingleTypeDeclaration(TContext& c, TValue& r, const TValue& type);
// Rules 118 and 123: list is the list (118) or the type (123).
void ActDeclareName(TContext& c, TValue& r, const TValue& list, const TValue& id, bool bFirst);
// Rules 119, 120, 124, 125; size is null for empty brackets.
void ActDeclareArray(TContext& c, TValue& r, const TValue& list, const TValue& id, const TValue& bracket,
                     const TValue* size, bool bFirst);
void ActDeclareInitialized(TContext& c, TValue& r, const TValue& list, const TValue& id, const TValue& equal,
                           const TValue& init, bool bFirst);
void ActQualifiedType(TContext& c, TValue& r, const TValue& qualifier, const TValue& type);
void ActTypeQualifier(TContext& c, TValue& r, int iToken, MUINT32 uiLine);
void ActTypeSpecifier(TContext& c, TValue& r, int iToken, const TValue& v);
void ActStructSpecifier(TContext& c, TValue& r, const TValue& structToken, const TValue* id, const TValue& fields);
void ActStructDeclaration(TContext& c, TValue& r, const TValue& type, const TValue& declarators);
void ActAppendStructDeclaration(TContext& c, TValue& r, const TValue& list, const TValue& declaration);
void ActStructDeclaratorList(TContext& c, TValue& r, const TValue* list, const TValue& declarator);
void ActStructDeclarator(TContext& c, TValue& r, const TValue& id, const TValue* bracket, const TValue* size);

// ---- statements and function definitions (rules 169-216)
void ActBlock(TContext& c, TValue& r, const TValue& list);
void ActStatementList(TContext& c, TValue& r, const TValue* list, const TValue& statement);
void ActIf(TContext& c, TValue& r, const TValue& ifToken, const TValue& cond, const TValue& rest);
void ActExpressionCondition(TContext& c, TValue& r, const TValue& expression);
void ActDeclarationCondition(TContext& c, TValue& r, const TValue& type, const TValue& id, const TValue& init);
void ActLoopHeader(TContext& c, bool bNewScope);
void ActWhile(TContext& c, TValue& r, const TValue& whileToken, const TValue& cond, const TValue& body);
void ActDoWhile(TContext& c, TValue& r, const TValue& body, const TValue& whileToken, const TValue& cond,
                const TValue& semicolon);
void ActFor(TContext& c, TValue& r, const TValue& forToken, const TValue& paren, const TValue& init, const TValue& rest,
            const TValue& body);
void ActContinueOrBreak(TContext& c, TValue& r, MUINT32 uiOp, const TValue& keyword);
void ActReturn(TContext& c, TValue& r, const TValue& keyword, const TValue* value);
void ActDiscard(TContext& c, TValue& r, const TValue& keyword);
void ActTranslationUnit(TContext& c, TValue& r, const TValue* unit, const TValue& declaration);
void ActFunctionBodyStart(TContext& c, TValue& prototype);
void ActFunctionDefinition(TContext& c, TValue& r, const TValue& prototype, const TValue& body);
