// The intermediate tree: operator codes, constant cells, the node classes and
// the traversal record through which every walk over a tree goes.
#pragma once

#include <stdlib.h>
#include <string.h>
#include "core/runtime/MTypes.h"
#include "Common/ICD/GLSLCompiler/Include/Common.h"
#include "Common/ICD/GLSLCompiler/Include/InfoSink.h"
#include "Common/ICD/GLSLCompiler/Include/Types.h"

// Node classes on which an operator code occurs.
enum : MUINT32 {
    // Each class is one bit, so a row can name several with |. OpMod carries KB | KA, which is 6,
    // because it occurs both as a binary node and as an aggregate. Test for a class with &, not
    // with ==.
    KU = 1,  // unary node
    KB = 2,  // binary node
    KA = 4,  // aggregate
    KR = 8,  // branch node
};

// X(name, printer text, node classes), in code order from 0.
#define R7V_GLSL_OPERATORS(X)                                                               \
    X(EOpNull, "node is still EOpNull!", KA)                                      /* 0 */   \
    X(OpSequence, "Sequence", KA)                                                 /* 1 */   \
    X(OpFunctionCall, "Function Call: ", KA)                                      /* 2 */   \
    X(OpFunctionDefinition, "Function Definition: ", KA)                          /* 3 */   \
    X(OpFunctionParameters, "Function Parameters: ", KA)                          /* 4 */   \
    X(OpSwizzlingIndices, "Swizzling Indices", KA)                                /* 5 */   \
    X(OpNegateValue, "Negate value", KU)                                          /* 6 */   \
    X(OpNegateConditional, "Negate conditional", KU)                              /* 7 */   \
    X(OpVectorNegateConditional, "Negate conditional", KU)                        /* 8 */   \
    X(OpBitwiseNot, "Bitwise not", KU)                                            /* 9 */   \
    X(OpPostIncrement, "Post-Increment", KU)                                      /* 10 */  \
    X(OpPostDecrement, "Post-Decrement", KU)                                      /* 11 */  \
    X(OpPreIncrement, "Pre-Increment", KU)                                        /* 12 */  \
    X(OpPreDecrement, "Pre-Decrement", KU)                                        /* 13 */  \
    X(OpConvertIntToBool, "Convert int to bool", KU)                              /* 14 */  \
    X(OpConvertFloatToBool, "Convert float to bool", KU)                          /* 15 */  \
    X(OpConvertBoolToFloat, "Convert bool to float", KU)                          /* 16 */  \
    X(OpConvertIntToFloat, "Convert int to float", KU)                            /* 17 */  \
    X(OpConvertFloatToInt, "Convert float to int", KU)                            /* 18 */  \
    X(OpConvertBoolToInt, "Convert bool to int", KU)                              /* 19 */  \
    X(OpAdd, "add", KB)                                                           /* 20 */  \
    X(OpSubtract, "subtract", KB)                                                 /* 21 */  \
    X(OpComponentWiseMultiply, "component-wise multiply", KB | KA)                /* 22 */  \
    X(OpDivide, "divide", KB)                                                     /* 23 */  \
    X(OpMod, "mod", KB | KA)                                                      /* 24 */  \
    X(OpRightShift, "right-shift", KB)                                            /* 25 */  \
    X(OpLeftShift, "left-shift", KB)                                              /* 26 */  \
    X(OpBitwiseAnd, "bitwise and", KB)                                            /* 27 */  \
    X(OpInclusiveOr, "inclusive-or", KB)                                          /* 28 */  \
    X(OpExclusiveOr, "exclusive-or", KB)                                          /* 29 */  \
    X(OpCompareEqual, "Compare Equal", KB)                                        /* 30 */  \
    X(OpCompareNotEqual, "Compare Not Equal", KB)                                 /* 31 */  \
    X(OpEqual, "Equal", KA)                                                       /* 32 */  \
    X(OpNotEqual, "NotEqual", KA)                                                 /* 33 */  \
    X(OpCompareLessThan, "Compare Less Than", KB | KA)                            /* 34 */  \
    X(OpCompareGreaterThan, "Compare Greater Than", KB | KA)                      /* 35 */  \
    X(OpCompareLessThanOrEqual, "Compare Less Than or Equal", KB | KA)            /* 36 */  \
    X(OpCompareGreaterThanOrEqual, "Compare Greater Than or Equal", KB | KA)      /* 37 */  \
    X(OpComma, "Comma", KA)                                                       /* 38 */  \
    X(OpVectorScale, "vector-scale", KB)                                          /* 39 */  \
    X(OpVectorTimesMatrix, "vector-times-matrix", KB)                             /* 40 */  \
    X(OpMatrixTimesVector, "matrix-times-vector", KB)                             /* 41 */  \
    X(OpMatrixScale, "matrix-scale", KB)                                          /* 42 */  \
    X(OpLogicalOr, "logical-or", KB)                                              /* 43 */  \
    X(OpLogicalXor, "logical-xor", KB)                                            /* 44 */  \
    X(OpLogicalAnd, "logical-and", KB)                                            /* 45 */  \
    X(OpDirectIndex, "direct index", KB)                                          /* 46 */  \
    X(OpIndirectIndex, "indirect index", KB)                                      /* 47 */  \
    X(OpDirectIndexForStructure, "direct index for structure", KB)                /* 48 */  \
    X(OpVectorSwizzle, "vector swizzle", KB)                                      /* 49 */  \
    X(OpRadians, "radians", KU)                                                   /* 50 */  \
    X(OpDegrees, "degrees", KU)                                                   /* 51 */  \
    X(OpSine, "sine", KU)                                                         /* 52 */  \
    X(OpCosine, "cosine", KU)                                                     /* 53 */  \
    X(OpTangent, "tangent", KU)                                                   /* 54 */  \
    X(OpArcSine, "arc sine", KU)                                                  /* 55 */  \
    X(OpArcCosine, "arc cosine", KU)                                              /* 56 */  \
    X(OpArcTangent, "arc tangent", KU | KA)                                       /* 57 */  \
    X(OpPow, "pow", KA)                                                           /* 58 */  \
    X(OpExp, "exp", KU)                                                           /* 59 */  \
    X(OpLog, "log", KU)                                                           /* 60 */  \
    X(OpExp2, "exp2", KU)                                                         /* 61 */  \
    X(OpLog2, "log2", KU)                                                         /* 62 */  \
    X(OpSqrt, "sqrt", KU)                                                         /* 63 */  \
    X(OpInverseSqrt, "inverse sqrt", KU)                                          /* 64 */  \
    X(OpAbsoluteValue, "Absolute value", KU)                                      /* 65 */  \
    X(OpSign, "Sign", KU)                                                         /* 66 */  \
    X(OpFloor, "Floor", KU)                                                       /* 67 */  \
    X(OpCeiling, "Ceiling", KU)                                                   /* 68 */  \
    X(OpFraction, "Fraction", KU)                                                 /* 69 */  \
    X(OpMin, "min", KA)                                                           /* 70 */  \
    X(OpMax, "max", KA)                                                           /* 71 */  \
    X(OpClamp, "clamp", KA)                                                       /* 72 */  \
    X(OpMix, "mix", KA)                                                           /* 73 */  \
    X(OpStep, "step", KA)                                                         /* 74 */  \
    X(OpSmoothstep, "smoothstep", KA)                                             /* 75 */  \
    X(OpFtransform, "ftransform", KU)                                             /* 76 */  \
    X(OpLength, "length", KU)                                                     /* 77 */  \
    X(OpDistance, "distance", KA)                                                 /* 78 */  \
    X(OpDotProduct, "dot-product", KA)                                            /* 79 */  \
    X(OpCrossProduct, "cross-product", KA)                                        /* 80 */  \
    X(OpNormalize, "normalize", KU)                                               /* 81 */  \
    X(OpFaceForward, "face-forward", KA)                                          /* 82 */  \
    X(OpReflect, "reflect", KA)                                                   /* 83 */  \
    X(OpRefract, "refract", KA)                                                   /* 84 */  \
    X(OpTexture1D, "texture1D", KA)                                               /* 85 */  \
    X(OpTexture1DProj, "texture1DProj", KA)                                       /* 86 */  \
    X(OpTexture1DLod, "texture1DLod", KA)                                         /* 87 */  \
    X(OpTexture1DProjLod, "texture1DProjLod", KA)                                 /* 88 */  \
    X(OpTexture2D, "texture2D", KA)                                               /* 89 */  \
    X(OpTexture2DProj, "texture2DProj", KA)                                       /* 90 */  \
    X(OpTexture2DLod, "texture2DLod", KA)                                         /* 91 */  \
    X(OpTexture2DProjLod, "texture2DProjLod", KA)                                 /* 92 */  \
    X(OpTexture2DRect, "texture2DRect", KA)                                       /* 93 */  \
    X(OpTexture2DRectProj, "texture2DRectProj", KA)                               /* 94 */  \
    X(OpTexture3D, "texture3D", KA)                                               /* 95 */  \
    X(OpTexture3DProj, "texture3DProj", KA)                                       /* 96 */  \
    X(OpTexture3DLod, "texture3DLod", KA)                                         /* 97 */  \
    X(OpTexture3DProjLod, "texture3DProjLod", KA)                                 /* 98 */  \
    X(OpTextureCube, "textureCube", KA)                                           /* 99 */  \
    X(OpTextureCubeLod, "textureCubeLod", KA)                                     /* 100 */ \
    X(OpShadow1D, "shadow1D", KA)                                                 /* 101 */ \
    X(OpShadow1DProj, "shadow1DProj", KA)                                         /* 102 */ \
    X(OpShadow1DLod, "shadow1DLod", KA)                                           /* 103 */ \
    X(OpShadow1DProjLod, "shadow1DProjLod", KA)                                   /* 104 */ \
    X(OpShadow2D, "shadow2D", KA)                                                 /* 105 */ \
    X(OpShadow2DProj, "shadow2DProj", KA)                                         /* 106 */ \
    X(OpShadow2DLod, "shadow2DLod", KA)                                           /* 107 */ \
    X(OpShadow2DProjLod, "shadow2DProjLod", KA)                                   /* 108 */ \
    X(OpShadow2DRect, "shadow2DRect", KA)                                         /* 109 */ \
    X(OpShadow2DRectProj, "shadow2DRectProj", KA)                                 /* 110 */ \
    X(OpDPdx, "dPdx", KU)                                                         /* 111 */ \
    X(OpDPdy, "dPdy", KU)                                                         /* 112 */ \
    X(OpFwidth, "fwidth", KU)                                                     /* 113 */ \
    X(OpMatrixMultiply, "matrix-multiply", KB)                                    /* 114 */ \
    X(OpAny, "any", KU)                                                           /* 115 */ \
    X(OpAll, "all", KU)                                                           /* 116 */ \
    X(OpItof, "itof", KA)                                                         /* 117 */ \
    X(OpFtoi, "ftoi", KA)                                                         /* 118 */ \
    X(OpSkipPixels, "skipPixels", KA)                                             /* 119 */ \
    X(OpReadInput, "readInput", KA)                                               /* 120 */ \
    X(OpWritePixel, "writePixel", KA)                                             /* 121 */ \
    X(OpBitmapLSB, "bitmapLSB", KA)                                               /* 122 */ \
    X(OpBitmapMSB, "bitmapMSB", KA)                                               /* 123 */ \
    X(OpWriteOutput, "writeOutput", KA)                                           /* 124 */ \
    X(OpReadPixel, "readPixel", KA)                                               /* 125 */ \
    X(OpKill, "Branch: Kill", KR)                                                 /* 126 */ \
    X(OpReturn, "Branch: Return", KR)                                             /* 127 */ \
    X(OpBreak, "Branch: Break", KR)                                               /* 128 */ \
    X(OpContinue, "Branch: Continue", KR)                                         /* 129 */ \
    X(OpConstructInt, "Construct int", KA)                                        /* 130 */ \
    X(OpConstructBool, "Construct bool", KA)                                      /* 131 */ \
    X(OpConstructFloat, "Construct float", KA)                                    /* 132 */ \
    X(OpConstructVec2, "Construct vec2", KA)                                      /* 133 */ \
    X(OpConstructVec3, "Construct vec3", KA)                                      /* 134 */ \
    X(OpConstructVec4, "Construct vec4", KA)                                      /* 135 */ \
    X(OpConstructBVec2, "Construct bvec2", KA)                                    /* 136 */ \
    X(OpConstructBVec3, "Construct bvec3", KA)                                    /* 137 */ \
    X(OpConstructBVec4, "Construct bvec4", KA)                                    /* 138 */ \
    X(OpConstructIVec2, "Construct ivec2", KA)                                    /* 139 */ \
    X(OpConstructIVec3, "Construct ivec3", KA)                                    /* 140 */ \
    X(OpConstructIVec4, "Construct ivec4", KA)                                    /* 141 */ \
    X(OpConstructMat2, "Construct mat2", KA)                                      /* 142 */ \
    X(OpConstructMat3, "Construct mat3", KA)                                      /* 143 */ \
    X(OpConstructMat4, "Construct mat4", KA)                                      /* 144 */ \
    X(OpConstructStructure, "Construct structure", KA)                            /* 145 */ \
    X(OpAssign, "move second child to first child", KB)                           /* 146 */ \
    X(OpAddAssign, "add second child into first child", KB)                       /* 147 */ \
    X(OpSubtractAssign, "subtract second child into first child", KB)             /* 148 */ \
    X(OpMultiplyAssign, "multiply second child into first child", KB)             /* 149 */ \
    X(OpVectorTimesMatrixAssign, "matrix mult second child into first child", KB) /* 150 */ \
    X(OpVectorScaleAssign, "vector scale second child into first child", KB)      /* 151 */ \
    X(OpMatrixScaleAssign, "matrix scale second child into first child", KB)      /* 152 */ \
    X(OpMatrixMultiplyAssign, "matrix mult second child into first child", KB)    /* 153 */ \
    X(OpDivideAssign, "divide second child into first child", KB)                 /* 154 */ \
    X(OpModAssign, "mod second child into first child", KB)                       /* 155 */ \
    X(OpAndAssign, "and second child into first child", KB)                       /* 156 */ \
    X(OpOrAssign, "or second child into first child", KB)                         /* 157 */ \
    X(OpExclusiveOrAssign, "exclusive or second child into first child", KB)      /* 158 */ \
    X(OpLeftShiftAssign, "left shift second child into first child", KB)          /* 159 */ \
    X(OpRightShiftAssign, "right shift second child into first child", KB)        /* 160 */

// The row position in R7V_GLSL_OPERATORS is the operator code. Each row contributes its name
// followed by a comma, so OpCodeCount, placed behind the last row, equals the number of rows. A
// row inserted in the middle shifts every later code, and with it the ranges that
// IsConstructorCode and ChangesStateCode test.
enum TOperator : MUINT32 {
#define R7V_GLSL_OP_ENUM(name, text, kinds) name,
    R7V_GLSL_OPERATORS(R7V_GLSL_OP_ENUM)
#undef R7V_GLSL_OP_ENUM
        OpCodeCount
};

namespace GlslOperatorTables {
// These two macros pick one column each from the same list that made the enum. That keeps both
// tables in code order without a second list to maintain: kText[20] is "add" because OpAdd is row
// 20.
#define R7V_GLSL_OP_TEXT(name, text, kinds) text,
#define R7V_GLSL_OP_KINDS(name, text, kinds) static_cast<MUINT32>(kinds),
// Declared inline constexpr in a header, so the including sources share one table, and the lookups
// below can be evaluated at compile time.
inline constexpr const char* kText[] = {R7V_GLSL_OPERATORS(R7V_GLSL_OP_TEXT)};
// The cast turns the | of two enumerators, which has a promoted integer type, back into the 32-bit
// mask that the table stores.
inline constexpr MUINT32 kKinds[] = {R7V_GLSL_OPERATORS(R7V_GLSL_OP_KINDS)};
#undef R7V_GLSL_OP_TEXT
#undef R7V_GLSL_OP_KINDS
}  // namespace GlslOperatorTables

// Pins the list length. A row added or removed stops the build here, as a reminder to check the
// range tests and the numbers written beside the rows.
static_assert(OpCodeCount == 161, "operator codes run from 0 to 160");
// An adjacent pair of string literals would merge into one entry if a comma were lost, and every
// later text would slip by one code. Comparing the entry count with OpCodeCount catches that.
static_assert(sizeof(GlslOperatorTables::kText) / sizeof(const char*) == OpCodeCount);
// Anchors the two ranges that are tested by subtraction: the constructors fill 130 to 145, which
// is 16 codes, and the assignments start directly behind them at 146.
static_assert(OpConstructInt == 130 && OpConstructStructure == 145 && OpAssign == 146);
// More anchors between the ranges and at the end of the list. Two edits that cancel out in the
// total count still fail here when they move one of these codes.
static_assert(OpKill == 126 && OpMatrixMultiply == 114 && OpRightShiftAssign == 160);

// The printer text of an operator code, or null for a code above 160.
constexpr const char* GetOperatorText(MUINT32 uiOp) {
    // The bound is checked before the table is indexed, so OpCodeCount itself (161) gives null
    // instead of reading past the last entry. A caller that prints the text has to allow for null.
    return uiOp < OpCodeCount ? GlslOperatorTables::kText[uiOp] : nullptr;
}
// The node classes (KU, KB, KA, KR) on which a code occurs; 0 above 160.
constexpr MUINT32 GetOperatorNodeKinds(MUINT32 uiOp) {
    // The result 0 has no class bit set, so a test such as GetOperatorNodeKinds(op) & KB fails for
    // an out-of-range code without a check of its own.
    return uiOp < OpCodeCount ? GlslOperatorTables::kKinds[uiOp] : 0;
}
// One unsigned comparison covers both ends of the range. OpConstructStructure gives 145 - 130 = 15
// and passes, OpAssign gives 16 and fails, and OpContinue (129) wraps round to 0xFFFFFFFF and
// fails as well. The subtraction has to stay unsigned for that.
constexpr bool IsConstructorCode(MUINT32 uiOp) { return uiOp - OpConstructInt < 16u; }
// Two ranges with the same wrap-around test: the increments and decrements 10 to 13, and the
// assignments 146 to 160. OpConvertIntToBool gives 14 - 10 = 4 and is out, while
// OpRightShiftAssign gives 160 - 146 = 14 and is in. A new assignment operator needs the 15
// raised.
constexpr bool ChangesStateCode(MUINT32 uiOp) { return uiOp - OpPostIncrement < 4u || uiOp - OpAssign < 15u; }

// One scalar component of a constant: an int (two's complement), a float
// (IEEE single) or a bool (0 false, any other value true). Which one is
// given by the basic type of the type that owns the array.
class TConstantCell {
public:
    // Returns the stored bits as a signed number, without conversion from another component kind:
    // a cell set with setFloat(1.0f) holds 0x3F800000 and reads as 1065353216 here. The caller
    // picks the getter by the owning type's basic code.
    MINT32 getInt() const { return static_cast<MINT32>(word); }
    MFLOAT32 getFloat() const {
        MFLOAT32 f;
        // The bits are copied rather than read through a cast pointer, which the aliasing rules of
        // C++ forbid. The copy also keeps the bit pattern, where a cast of the value would convert
        // the number.
        memcpy(&f, &word, sizeof f);
        return f;
    }
    // Brings any nonzero word to MTRUE, so a bool stored by setWord with a value other than 1
    // still compares equal to another true answer of this getter.
    MBOOL getBool() const { return word != 0 ? MTRUE : MFALSE; }
    // The raw bits, whatever the component kind. Comparing words is not the same as comparing
    // floats: 0.0 and -0.0 differ in their words but are equal as numbers.
    MUINT32 getWord() const { return word; }

    void setInt(MINT32 i) { word = static_cast<MUINT32>(i); }
    void setFloat(MFLOAT32 f) { memcpy(&word, &f, sizeof word); }
    // Stores exactly 1 or 0, so two bools written here can also be compared by their words.
    void setBool(MBOOL b) { word = b ? 1u : 0u; }
    void setWord(MUINT32 w) { word = w; }

private:
    // Has no initial value, because the cell declares no constructor. A new array of cells must be
    // filled by the setters before any getter runs. It also keeps no tag of the component kind.
    MUINT32 word;
};
static_assert(sizeof(TConstantCell) == 4, "a constant cell is one 32-bit word");

// A constant float converted to int: truncation toward zero; NaN and values
// outside the int range give the smallest int. The one rule for every
// constant conversion (explicit conversions and constant variables gathered
// into a constructor), computed without the undefined out-of-range cast.
constexpr MINT32 ConstantFloatToInt(MFLOAT32 f) {
    // Both bounds are exact as floats. The lower one is a valid int, so it is included; the upper
    // one is 2^31, one more than the largest int, so it is excluded. The largest float that passes
    // is 2147483520. A NaN fails both comparisons and takes the INT32_MIN path, so the cast runs
    // on representable values only.
    return f >= -2147483648.0f && f < 2147483648.0f ? static_cast<MINT32>(f) : INT32_MIN;
}
// Checks at compile time that the fraction is dropped toward zero for both signs; rounding down
// would turn -2.75 into -3.
static_assert(ConstantFloatToInt(-2.75f) == -2 && ConstantFloatToInt(2.75f) == 2);
// Values too large in either direction share one result, so 3.0e9 does not saturate to the largest
// int but gives the smallest.
static_assert(ConstantFloatToInt(3.0e9f) == INT32_MIN && ConstantFloatToInt(-3.0e9f) == INT32_MIN);
static_assert(ConstantFloatToInt(__builtin_nanf("")) == INT32_MIN);

// The base class names its derived classes in the as... methods before they are defined, and its
// traverse() takes the traversal record, so all of them are declared ahead.
class TTreeNode;
class TTreeTypedNode;
class TTreeOperatorNode;
class TTreeBinaryNode;
class TTreeUnaryNode;
class TIntermAggregate;
class TTreeConstantNode;
class TTreeSymbolNode;
class TTreeSelectionNode;
class TTreeLoopNode;
class TTreeBranchNode;
struct TTreeTraverser;

// Holds pointers only. Destroying or clearing a sequence leaves the nodes themselves untouched.
typedef TVector<TTreeNode*> TNodeSequence;
typedef TVector<MUINT32> TQualifierCodeList;
// The pragmas of a compilation other than optimize and debug, name to value.
typedef TMap<TString, TString> TPragmaTable;

// Common base of the tree. Code that holds a plain node asks one of the as... methods for the
// class it wants: the base answers null, and the matching class overrides the method to return
// itself. This is a checked downcast without run-time type information, so the result must be
// tested before use.
class TTreeNode {
public:
    // The class's operator new is declared noexcept, so when the pool answers null the new
    // expression yields null and skips the constructor. Derived nodes inherit this.
    GLSL_POOL_OBJECT

    TTreeNode() : location(0) {}

    virtual MUINT32 getLocation() const { return location; }
    // A node starts at location 0, which FormatSourceLocation writes as "0:? ", so whoever builds
    // a node from source text sets the location afterwards if messages are to point at a line.
    virtual void setLocation(MUINT32 uiLocation) { location = uiLocation; }
    // Walks the node and its subtree with the record's callbacks.
    virtual void traverse(TTreeTraverser* pTraverser) = 0;
    // Loop and branch nodes keep this null answer, since they have no value and no type. Every
    // other node class here derives from TTreeTypedNode, including an if statement, whose type is
    // void. A non-null answer therefore does not prove that the node yields a value.
    virtual TTreeTypedNode* asTyped() { return nullptr; }
    virtual TTreeConstantNode* asConstant() { return nullptr; }
    virtual TIntermAggregate* asAggregate() { return nullptr; }
    virtual TTreeBinaryNode* asBinary() { return nullptr; }
    virtual TTreeSelectionNode* asSelection() { return nullptr; }
    virtual TTreeSymbolNode* asSymbol() { return nullptr; }
    virtual TTreeUnaryNode* asUnary() { return nullptr; }
    virtual TTreeLoopNode* asLoop() { return nullptr; }
    // Virtual so that deleting through a base pointer runs the destructors of the derived class's
    // members, such as names and child lists. The node's own bytes stay in the pool until its mark
    // is popped.
    virtual ~TTreeNode() {}

protected:
    MUINT32 location;  // source-string number in the upper 16 bits, line in the lower
};

// A node with a type of its own, held by value. The shape getters forward to that type, so callers
// can ask the node directly.
class TTreeTypedNode : public TTreeNode {
public:
    // The copy of the type is shallow: the shape bits and lengths become the node's own, while the
    // field list and the name strings stay shared with the source type. They must live as long as
    // the node, and a change inside a shared field list shows in both. TType::copyType is the deep
    // copy.
    explicit TTreeTypedNode(const TType& t) : type(t) {}

    TTreeTypedNode* asTyped() override { return this; }

    // Replaces the whole type, the storage qualifier and array lengths included, with the same
    // shallow copy as the constructor.
    virtual void assignType(const TType& t) { type = t; }
    // Returns the node's own type, not a copy, so a setter called on the result changes this node
    // in place. The two methods below give the same reference.
    virtual TType& getNodeType() { return type; }
    virtual TType& getNodeTypeRef() { return type; }
    virtual TType& getNodeTypeObject() { return type; }
    virtual MUINT32 getBasic() const { return type.getBasic(); }
    virtual MUINT32 getStorage() const { return type.getStorage(); }
    virtual MINT32 getVectorSize() const { return type.getVectorSize(); }
    // Counts one instance by its vector size: a vec3 gives 3 and a mat3 gives 3 * 3 = 9. Array
    // elements are not multiplied in, and a structure's fields are not counted;
    // getStructComponentCount() serves for those.
    virtual MINT32 getComponentCount() const { return type.getComponentCount(); }
    virtual MUINT32 isMatrixType() const { return type.isMatrixType(); }
    virtual MUINT32 isArrayType() const { return type.isArrayType(); }
    virtual MUINT32 isVectorType() const { return type.isVectorType(); }
    virtual MINT32 getArrayLength() const { return type.getArrayLength(); }
    virtual MINT32 getMaxArrayLength() const { return type.getMaxArrayLength(); }
    // Answers the count stored in the type and does not walk the fields. It is as current as the
    // last computeStructSize() on that type.
    virtual MINT32 getStructComponentCount() const { return type.getStructComponentCount(); }

    // Chosen for a const node. Unlike the overload above it is not virtual, so an override of that
    // one does not affect it.
    const TType& getNodeType() const { return type; }

protected:
    TType type;
};

// Base of the nodes that apply an operator to operands. Neither constructor compares the code with
// the node classes of the operator table, so the builder has to pair them correctly.
class TTreeOperatorNode : public TTreeTypedNode {
public:
    // The scalar float is a starting value, not a result. It stays until settleType() or
    // assignType() replaces it, so the type of a fresh operator node should not be relied on.
    explicit TTreeOperatorNode(MUINT32 uiOp)
        : TTreeTypedNode(TType(BasicFloat, QualTemporary, 1)), operatorCode(uiOp) {}
    TTreeOperatorNode(MUINT32 uiOp, const TType& t) : TTreeTypedNode(t), operatorCode(uiOp) {}

    // Type resolution: checks the operand types, sets the result type and may
    // pick the operator variant; false when the operands do not fit. The
    // default (aggregates) accepts without change.
    virtual MBOOL settleType(TInfoStream& sink) {
        (void)sink;
        // An aggregate therefore keeps the type it already has, which after construction is the
        // scalar float. Its real result type has to be given with assignType().
        return MTRUE;
    }

    MUINT32 getOperator() const { return operatorCode; }
    MUINT32 isConstructorOp() const { return IsConstructorCode(operatorCode) ? 1u : 0u; }
    // Judges this node's operator alone. A function call (code 2) answers 0 whatever the function
    // does, and an add whose operand is an assignment answers 0 as well, so a search for side
    // effects has to look at the subtree too.
    MUINT32 changesState() const { return ChangesStateCode(operatorCode) ? 1u : 0u; }

protected:
    MUINT32 operatorCode;
};

// An operator with two operands. The order of use is to construct it, set both operands, and then
// call settleType(), which works from the operand types.
class TTreeBinaryNode : public TTreeOperatorNode {
public:
    // Both operands start as null, and the constructor reads nothing from them.
    explicit TTreeBinaryNode(MUINT32 uiOp) : TTreeOperatorNode(uiOp), leftOperand(nullptr), rightOperand(nullptr) {}

    void traverse(TTreeTraverser* pTraverser) override;
    TTreeBinaryNode* asBinary() override { return this; }
    // Operand checks and multiply variants; defined with conversion and promotion.
    MBOOL settleType(TInfoStream& sink) override;

    // Stores the pointer and nothing more: the node's type is not settled again. After exchanging
    // an operand for one of another shape, the type has to be brought up to date separately.
    virtual void setLeftOperand(TTreeTypedNode* p) { leftOperand = p; }
    virtual void setRightOperand(TTreeTypedNode* p) { rightOperand = p; }
    virtual TTreeTypedNode* getLeftOperand() const { return leftOperand; }
    virtual TTreeTypedNode* getRightOperand() const { return rightOperand; }

    // Changes the code only. This is how a general multiply (OpComponentWiseMultiply) can become a
    // variant such as OpVectorScale while the node and its operands stay in place.
    void setOperator(MUINT32 uiOp) { operatorCode = uiOp; }

protected:
    // Plain pool pointers. The node's destructor does not follow them; DestroyTree() is what
    // visits the subtree.
    TTreeTypedNode* leftOperand;
    TTreeTypedNode* rightOperand;
};

// An operator with one operand, built in the same steps as a binary node: construct, set the
// operand, settle the type.
class TTreeUnaryNode : public TTreeOperatorNode {
public:
    explicit TTreeUnaryNode(MUINT32 uiOp) : TTreeOperatorNode(uiOp), operand(nullptr) {}
    // For a result type that is already known when the node is made. The operand still starts as
    // null.
    TTreeUnaryNode(MUINT32 uiOp, const TType& t) : TTreeOperatorNode(uiOp, t), operand(nullptr) {}

    void traverse(TTreeTraverser* pTraverser) override;
    TTreeUnaryNode* asUnary() override { return this; }
    // Operand checks; defined with conversion and promotion.
    MBOOL settleType(TInfoStream& sink) override;

    virtual void setOperand(TTreeTypedNode* p) { operand = p; }
    virtual TTreeTypedNode* getOperand() const { return operand; }

    // Leaves the type and the operand as they were, so the new code must suit both.
    void setOperator(MUINT32 uiOp) { operatorCode = uiOp; }

protected:
    TTreeTypedNode* operand;
};

// A node with any number of children: sequences, function definitions and calls, constructors, and
// built-in functions with several arguments. It can be made with EOpNull, filled through
// getChildren(), and given its final code by changeOperator().
class TIntermAggregate : public TTreeOperatorNode {
public:
    // EOpNull marks an aggregate whose role is not settled yet. Its printer text, "node is still
    // EOpNull!", makes one that was left that way easy to spot in a dump.
    TIntermAggregate() : TTreeOperatorNode(EOpNull), userDefined(0), optimizeOn(0), debugOn(0), pragmaTable(nullptr) {}
    explicit TIntermAggregate(MUINT32 uiOp)
        : TTreeOperatorNode(uiOp), userDefined(0), optimizeOn(0), debugOn(0), pragmaTable(nullptr) {}

    void traverse(TTreeTraverser* pTraverser) override;
    TIntermAggregate* asAggregate() override { return this; }

    // Keeps the children, type, name and flags, so a list collected under one code can be turned
    // into a call or a constructor.
    virtual void changeOperator(MUINT32 uiOp) { operatorCode = uiOp; }
    // The live list: appending to the result adds a child to this node. A reference to a single
    // entry may be invalidated when the list grows.
    virtual TNodeSequence& getChildren() { return children; }
    virtual void setFunctionName(const TString& name) { functionName = name; }
    virtual const TString& getFunctionName() const { return functionName; }
    // Sets the flag for good; no method of the class clears it.
    virtual void markUserDefined() { userDefined = 1; }
    virtual MUINT32 isUserDefined() const { return userDefined; }
    virtual TQualifierCodeList& getParameterQualifiers() { return parameterQualifiers; }

    const TNodeSequence& getChildren() const { return children; }
    void setOptimize(MBOOL b) { optimizeOn = b; }
    MBOOL getOptimize() const { return optimizeOn; }
    void setDebug(MBOOL b) { debugOn = b; }
    MBOOL getDebug() const { return debugOn; }
    const TPragmaTable* getPragmaTable() const { return pragmaTable; }

    // Gives the aggregate (a function definition) its own copy of the
    // compilation's pragma table, in the pool like the aggregate itself, so a
    // definition that never reaches the tree's root leaks nothing. A second
    // call is an internal fault and keeps the first copy; false then and
    // when the pool has no memory.
    MBOOL addToPragmaTable(const TPragmaTable& table) {
        // With a recovery point armed, a second call leaves from inside the check by a jump.
        // Without one the check evaluates to false and this return is taken, before the existing
        // table is touched.
        if (!GLSL_ASSERT(!pragmaTable)) return MFALSE;
        void* pv = PoolNew(sizeof(TPragmaTable));
        if (pv == nullptr) {
            PoolExhausted();
            return MFALSE;
        }
        // The global placement new builds the map in the pool bytes, since the map type has no
        // pool operator new of its own. Nothing here runs its destructor: its nodes and characters
        // also lie in the pool and go back with it.
        pragmaTable = ::new (pv) TPragmaTable();
        // The source map is walked in key order, so each entry belongs behind the last one
        // inserted. The hint end() is then always right, which saves a search per entry.
        for (const auto& entry : table) {
            // The strings are rebuilt from pointer and length with a fresh adapter, so their
            // characters lie in the calling thread's current pool. A plain copy could take over
            // the allocator of the source table, whose memory may end at a different time. Passing
            // the length also keeps any NUL inside a string.
            pragmaTable->emplace_hint(pragmaTable->end(),
                                      TString(entry.first.data(), entry.first.size(), TPoolAdapter<char>()),
                                      TString(entry.second.data(), entry.second.size(), TPoolAdapter<char>()));
        }
        return MTRUE;
    }

protected:
    // In source order as the builder appends them; a walk with reverseOrder set goes through them
    // from the back.
    TNodeSequence children;
    TQualifierCodeList parameterQualifiers;
    TString functionName;
    MUINT32 userDefined;
    MBOOL optimizeOn;
    MBOOL debugOn;
    TPragmaTable* pragmaTable;  // in the pool, like its entries
};

// A constant value: a type plus a pointer to its cells. A vec3 needs 3 cells and a mat4 needs 16.
// The cells must outlive the node, and nodes given the same pointer share them, so writing a cell
// through one changes the others.
class TTreeConstantNode : public TTreeTypedNode {
public:
    // The cells are kept as given (not copied): one per scalar component.
    TTreeConstantNode(TConstantCell* pValues, const TType& t) : TTreeTypedNode(t), values(pValues) {}

    void traverse(TTreeTraverser* pTraverser) override;
    TTreeConstantNode* asConstant() override { return this; }

    // Applies an operator to this constant and an optional second constant;
    // defined with constant folding.
    virtual TTreeTypedNode* foldWith(MUINT32 uiOp, TTreeConstantNode* pOther, TInfoStream& sink, MBOOL bLeftFirst);

    // Gives write access to the cells in place. The number of valid cells is not stored here; it
    // follows from the node's type.
    TConstantCell* getValues() const { return values; }
    // Swaps the pointer without releasing the old cells or adjusting the type. When the new array
    // has another length or component kind, assignType() has to go with it.
    void setValues(TConstantCell* pValues) { values = pValues; }

protected:
    TConstantCell* values;
};

// A use of a variable and a leaf of the tree. Each use is a node of its own; uses are matched by
// the id they carry.
class TTreeSymbolNode : public TTreeTypedNode {
public:
    // The characters are copied with an adapter for the thread's current pool, so the node does
    // not depend on the storage of the caller's string. The type is still the shallow copy of
    // TTreeTypedNode.
    TTreeSymbolNode(MUINT32 uiId, const TString& name, const TType& t)
        : TTreeTypedNode(t), symbolId(uiId), symbolName(name.data(), name.size(), TPoolAdapter<char>()) {}

    void traverse(TTreeTraverser* pTraverser) override;
    TTreeSymbolNode* asSymbol() override { return this; }

    virtual MUINT32 getSymbolId() const { return symbolId; }
    virtual const TString& getSymbolName() const { return symbolName; }

protected:
    MUINT32 symbolId;
    TString symbolName;
};

// Serves both the if statement and the ?: operator. The constructor used decides which: the short
// one fixes the type to void, the long one takes the type of the value.
class TTreeSelectionNode : public TTreeTypedNode {
public:
    // An if statement (type void).
    TTreeSelectionNode(TTreeTypedNode* pCondition, TTreeNode* pTrue, TTreeNode* pFalse)
        : TTreeTypedNode(TType(BasicVoid, QualTemporary, 1)),
          conditionNode(pCondition),
          trueNode(pTrue),
          falseNode(pFalse) {}
    // The ?: operator, of the type of its values.
    TTreeSelectionNode(TTreeTypedNode* pCondition, TTreeNode* pTrue, TTreeNode* pFalse, const TType& t)
        : TTreeTypedNode(t), conditionNode(pCondition), trueNode(pTrue), falseNode(pFalse) {}

    void traverse(TTreeTraverser* pTraverser) override;
    TTreeSelectionNode* asSelection() override { return this; }

    virtual TTreeTypedNode* getConditionNode() const { return conditionNode; }
    // The two branches are plain nodes because an if may hold statements. For a ?: node, asTyped()
    // gets back to the value. The constructors store the pointers as given, null included, so test
    // them before use.
    virtual TTreeNode* getTrueNode() const { return trueNode; }
    virtual TTreeNode* getFalseNode() const { return falseNode; }

protected:
    TTreeTypedNode* conditionNode;
    TTreeNode* trueNode;
    TTreeNode* falseNode;
};

// A loop statement of any form. It has no type, and no place for the initialiser of a for loop,
// which has to stand elsewhere in the tree.
class TTreeLoopNode : public TTreeNode {
public:
    // The flag is brought to exactly 1 or 0, whatever nonzero value the caller passes. The three
    // node pointers are kept unchecked, so a part that the source leaves out can be null.
    TTreeLoopNode(TTreeNode* pBody, TTreeTypedNode* pTest, TTreeTypedNode* pTerminal, MBOOL bTestFirst)
        : loopBody(pBody), loopTest(pTest), loopTerminal(pTerminal), testFirst(bTestFirst ? 1u : 0u) {}

    void traverse(TTreeTraverser* pTraverser) override;
    TTreeLoopNode* asLoop() override { return this; }

    TTreeNode* getBody() const { return loopBody; }
    TTreeTypedNode* getTest() const { return loopTest; }
    TTreeTypedNode* getTerminal() const { return loopTerminal; }
    MBOOL testsFirst() const { return testFirst; }

protected:
    TTreeNode* loopBody;
    TTreeTypedNode* loopTest;
    TTreeTypedNode* loopTerminal;
    MBOOL testFirst;  // 1 for while and for, 0 for do-while
};

// A jump out of the normal flow. The base class has no as... method for it, so code finds these
// nodes through the onBranch callback of a walk.
class TTreeBranchNode : public TTreeNode {
public:
    TTreeBranchNode(MUINT32 uiOp, TTreeTypedNode* pExpression) : branchOp(uiOp), branchExpression(pExpression) {}

    void traverse(TTreeTraverser* pTraverser) override;

    MUINT32 getBranchOp() const { return branchOp; }
    // Null when the branch was made without a value. In GLSL only a return statement can carry
    // one.
    TTreeTypedNode* getExpression() const { return branchExpression; }

protected:
    MUINT32 branchOp;  // OpKill, OpReturn, OpBreak or OpContinue
    TTreeTypedNode* branchExpression;
};

// The record of one walk. The visit argument is 1 before a node's children
// and 0 after them; a callback that returns 0 before the children stops the
// walk below that node. A walk with data of its own derives from the record.
struct TTreeTraverser {
    // Symbols and constants are leaves, so their callbacks have no visit argument and no answer to
    // stop the descent with. Each callback receives the record itself; a walk with its own data
    // casts it to the derived record with static_cast, since the record has no virtual functions
    // for dynamic_cast.
    typedef void (*SymbolFn)(TTreeSymbolNode*, TTreeTraverser*);
    typedef void (*ConstantFn)(TTreeConstantNode*, TTreeTraverser*);
    // The first argument tells the two visits apart. A callback used with both flags set must
    // check it, or it does its work twice for each node.
    typedef MBOOL (*BinaryFn)(MBOOL, TTreeBinaryNode*, TTreeTraverser*);
    typedef MBOOL (*UnaryFn)(MBOOL, TTreeUnaryNode*, TTreeTraverser*);
    typedef MBOOL (*SelectionFn)(MBOOL, TTreeSelectionNode*, TTreeTraverser*);
    typedef MBOOL (*AggregateFn)(MBOOL, TIntermAggregate*, TTreeTraverser*);
    typedef MBOOL (*LoopFn)(MBOOL, TTreeLoopNode*, TTreeTraverser*);
    typedef MBOOL (*BranchFn)(MBOOL, TTreeBranchNode*, TTreeTraverser*);

    SymbolFn onSymbol = nullptr;
    ConstantFn onConstant = nullptr;
    BinaryFn onBinary = nullptr;
    UnaryFn onUnary = nullptr;
    SelectionFn onSelection = nullptr;
    AggregateFn onAggregate = nullptr;
    LoopFn onLoop = nullptr;
    BranchFn onBranch = nullptr;
    // Lets a callback know how deep its node lies: with the start at 0, the root sees 0, its
    // children 1 and their children 2. The printer's header turns a depth of 3 into six blanks.
    // Reset it before using a record for an unrelated tree if the walk was cut off by a jump.
    MINT32 depth = 0;        // raised by one while a node's children are walked
    // With the defaults each inner node is reported once, ahead of its children. Setting this to 0
    // and visitAfter to 1 reports operands before their operator, which suits work that needs the
    // results of the subtree first.
    MBOOL visitBefore = 1;   // call the visit callbacks before the children
    MBOOL visitAfter = 0;    // and again after them
    // For a binary node this means the right operand before the left one. It changes the order
    // among children, not whether the node is reported before or after them.
    MBOOL reverseOrder = 0;  // walk children last to first
    MUINT32 spareWord = 0;
};

// True when the walk meets a symbol node of the given storage qualifier;
// false for a null root.
MBOOL FindQualifierInTree(TTreeNode* pRoot, MUINT32 uiQualifier);

// Runs the destructors of the symbol, constant, binary, unary, selection and
// aggregate nodes of a tree, each after its subtree. Frees no pool memory.
void DestroyTree(TTreeNode* pRoot);

// Writes the tree as indented text into the sink's debug stream; nothing for
// a null root.
void PrintTree(TInfoSink& sink, TTreeNode* pRoot);

// The node-line header of the printer: location text and two blanks per depth.
void PrintNodeHeader(TInfoSink& sink, TTreeNode* pNode, MINT32 iDepth);
