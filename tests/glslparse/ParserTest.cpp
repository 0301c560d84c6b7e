// The grammar and its actions over whole shaders: the printed tree of a
// shader that uses every kind of construct, one failing shader per action
// message, the dangling else, scopes, the parser's stack limit, the parse
// entry's own cases and the trace.
#include <string>

#include "ParseFixture.h"

namespace {

// Pins what the parser makes of whole shaders: a test hands source text to Parse, then checks the
// returned 0 or 1, the info log and, where structure matters, the printed tree. Parse works on the
// context, symbol table and sink that the fixture owns, and the fixture clears them only when a
// context is dropped. A test that needs fresh names or a clean log therefore calls MakeContext
// before its next source. FinishedTree works on the root that a successful Parse leaves behind.
class ParserTest : public ParseTest {
protected:
    // The printed tree with the root made a sequence, as the compiler does after a parse.
    std::string FinishedTree() {
        // The added root is read back through context->root, so this has to run before Tree(). It
        // belongs to no source line and prints as '0:?'; without it a lone function definition is
        // the root and everything prints one level further left.
        builder->finishTree(context->root);
        return Tree();
    }
};

TEST_F(ParserTest, ShaderOfEveryStatementKindBuildsItsTree) {
    ASSERT_EQ(Parse("struct S { float f; vec2 v[2]; };\n"
                    "uniform S u;\n"
                    "float g(in float a, out float b) { b = a; return a * 2.0; }\n"
                    "void main() {\n"
                    "  vec4 v = vec4(1.0, 2.0, 3.0, 4.0);\n"
                    "  float x = v.x + v.yz.y - u.v[1].x;\n"
                    "  int i;\n"
                    "  for (i = 0; i < 4; ++i) { if (i == 2) continue; x += 1.0; }\n"
                    "  while (x > 0.0) x -= 1.0;\n"
                    "  do { x = x / 2.0; } while (x > 1.0);\n"
                    "  if (x < 0.5) x = sin(x); else if (x > 2.0) discard;\n"
                    "  g(x, x);\n"
                    "}\n"),
              0)
        << Info();
    // Checked apart from the result, so that a message written by a parse that returns 0 also
    // fails the test.
    EXPECT_EQ(Info(), "");
    // Function names carry their parameters: 'g(f1;f1;' is g with two floats. Selections become
    // indexes: in u.v[1].x the field v is number 1 of S, the element is 1 and x is 0, which gives
    // three nested index nodes. They are not merged: v.yz.y stays a swizzle of 1 and 2 indexed by
    // 1, not component 2 of v. The constructor of constants likewise remains a node, and an
    // initializer becomes a move inside a Sequence.
    EXPECT_EQ(FinishedTree(),
              "0:? Sequence\n"
              "0:3  Function Definition: g(f1;f1; (float)\n"
              "0:3    Function Parameters: \n"
              "0:3      'a' (in float)\n"
              "0:3      'b' (out float)\n"
              "0:3    Sequence\n"
              "0:3      move second child to first child (float)\n"
              "0:3        'b' (out float)\n"
              "0:3        'a' (in float)\n"
              "0:3      Branch: Return with expression\n"
              "0:3        component-wise multiply (float)\n"
              "0:3          'a' (in float)\n"
              "0:3          2.000000 (const float)\n"
              "0:4  Function Definition: main( (void)\n"
              "0:4    Function Parameters: \n"
              "0:5    Sequence\n"
              "0:5      Sequence\n"
              "0:5        move second child to first child (4-component vector of float)\n"
              "0:5          'v' (4-component vector of float)\n"
              "0:5          Construct vec4 (const 4-component vector of float)\n"
              "0:5            1.000000 (const float)\n"
              "0:5            2.000000 (const float)\n"
              "0:5            3.000000 (const float)\n"
              "0:5            4.000000 (const float)\n"
              "0:6      Sequence\n"
              "0:6        move second child to first child (float)\n"
              "0:6          'x' (float)\n"
              "0:6          subtract (float)\n"
              "0:6            add (float)\n"
              "0:6              direct index (float)\n"
              "0:6                'v' (4-component vector of float)\n"
              "0:6                0 (const int)\n"
              "0:6              direct index (float)\n"
              "0:6                vector swizzle (2-component vector of float)\n"
              "0:6                  'v' (4-component vector of float)\n"
              "0:6                  Swizzling Indices\n"
              "0:6                    1 (const int)\n"
              "0:6                    2 (const int)\n"
              "0:6                1 (const int)\n"
              "0:6            direct index (float)\n"
              "0:6              direct index (2-component vector of float)\n"
              "0:6                direct index for structure (array of 2-component vector of float)\n"
              "0:6                  'u' (uniform structure)\n"
              "0:6                  1 (const int)\n"
              "0:6                1 (const int)\n"
              "0:6              0 (const int)\n"
              "0:8      Sequence\n"
              "0:8        move second child to first child (int)\n"
              "0:8          'i' (int)\n"
              "0:8          0 (const int)\n"
              "0:8        Loop with condition tested first\n"
              "0:8          Loop Condition\n"
              "0:8          Compare Less Than (bool)\n"
              "0:8            'i' (int)\n"
              "0:8            4 (const int)\n"
              "0:8          Loop Body\n"
              "0:8          Sequence\n"
              "0:8            Test condition and select (void)\n"
              "0:8              Condition\n"
              "0:8              Compare Equal (bool)\n"
              "0:8                'i' (int)\n"
              "0:8                2 (const int)\n"
              "0:8              true case\n"
              "0:8              Branch: Continue\n"
              "0:8            add second child into first child (float)\n"
              "0:8              'x' (float)\n"
              "0:8              1.000000 (const float)\n"
              "0:8          Loop Terminal Expression\n"
              "0:8          Pre-Increment (int)\n"
              "0:8            'i' (int)\n"
              "0:9      Loop with condition tested first\n"
              "0:9        Loop Condition\n"
              "0:9        Compare Greater Than (bool)\n"
              "0:9          'x' (float)\n"
              "0:9          0.000000 (const float)\n"
              "0:9        Loop Body\n"
              "0:9        subtract second child into first child (float)\n"
              "0:9          'x' (float)\n"
              "0:9          1.000000 (const float)\n"
              "0:10      Loop with condition not tested first\n"
              "0:10        Loop Condition\n"
              "0:10        Compare Greater Than (bool)\n"
              "0:10          'x' (float)\n"
              "0:10          1.000000 (const float)\n"
              "0:10        Loop Body\n"
              "0:10        Sequence\n"
              "0:10          move second child to first child (float)\n"
              "0:10            'x' (float)\n"
              "0:10            divide (float)\n"
              "0:10              'x' (float)\n"
              "0:10              2.000000 (const float)\n"
              "0:11      Test condition and select (void)\n"
              "0:11        Condition\n"
              "0:11        Compare Less Than (bool)\n"
              "0:11          'x' (float)\n"
              "0:11          0.500000 (const float)\n"
              "0:11        true case\n"
              "0:11        move second child to first child (float)\n"
              "0:11          'x' (float)\n"
              "0:11          sine (float)\n"
              "0:11            'x' (float)\n"
              "0:11        false case\n"
              "0:11        Test condition and select (void)\n"
              "0:11          Condition\n"
              "0:11          Compare Greater Than (bool)\n"
              "0:11            'x' (float)\n"
              "0:11            2.000000 (const float)\n"
              "0:11          true case\n"
              "0:11          Branch: Kill\n"
              "0:12      Function Call: g(f1;f1; (float)\n"
              "0:12        'x' (float)\n"
              "0:12        'x' (float)\n");
}

// Constructs that compile without any message; each is a row so that a
// change in what the grammar accepts shows up by name.
TEST_F(ParserTest, AcceptedConstructs) {
    // Some rows sit right beside a limit that the rejected table crosses: 65535 passes and 65536
    // overflows; '(void, int a)' passes and '(int a, void)' does not. In the digraph row '<%' and
    // '%>' stand for braces, '<:' and ':>' for brackets, so it declares 'float a[2]'.
    struct Case {
        const char* name;
        // Part of the case: '%' and '~' are rejected in a vertex shader, attribute in a fragment
        // shader and discard in a vertex shader.
        EShLanguage stage;
        const char* text;
    } cases[] = {
        {"prototype with void list", LanguageFragment, "float f(void); float f() { return 1.0; }"},
        {"void then int parameter", LanguageFragment, "void f(void, int a) {}"},
        {"unnamed and array parameters", LanguageFragment, "void f(float, float b[2], inout vec2 c) {}"},
        {"const parameter", LanguageFragment, "void f(const in float a) {}"},
        {"declarator list with arrays", LanguageFragment, "float a, b[3], c[], d = 1.0;"},
        {"const declaration", LanguageFragment, "const float k = 2.0; float f() { return k * k; }"},
        {"anonymous structure", LanguageFragment, "struct { float a; } s;"},
        {"structure in structure", LanguageFragment, "struct A { float x; }; struct B { A a; float y[2]; }; B b;"},
        {"structure constructor", LanguageFragment, "struct A { float x; }; void main() { A a = A(1.0); }"},
        {"matrix fields and columns", LanguageFragment, "void main() { mat3 m; float e = m[1][2]; vec3 c = m[0]; }"},
        {"swizzle sets", LanguageFragment, "void main() { vec4 v; vec2 a = v.rg + v.st + v.xy; }"},
        {"unary operators", LanguageFragment, "void main() { float x = 1.0; x = -x; x = +x; bool b = !true; }"},
        {"post and pre increment", LanguageFragment, "void main() { int i = 0; i++; i--; --i; }"},
        {"all comparisons and logic", LanguageFragment,
         "void main() { bool b = 1.0 < 2.0 && 1.0 > 2.0 || 1.0 <= 2.0 ^^ 1.0 >= 2.0 && 1 == 2 && 1 != 2; }"},
        {"comma expression", LanguageFragment, "void main() { float a, b; a = 1.0, b = 2.0; }"},
        {"while with declaration", LanguageFragment, "void main() { float x; while (bool go = x > 1.0) x = 0.0; }"},
        {"for with empty parts", LanguageFragment, "void main() { for (;;) { break; } }"},
        {"empty statements and blocks", LanguageFragment, "void main() { ; {} { ; } }"},
        {"call without arguments", LanguageFragment, "vec4 f() { return ftransform(); } void main() { f(); }"},
        {"built-in without operator", LanguageFragment, "void main() { vec4 v = smear(1.0); }"},
        {"discard in fragment shader", LanguageFragment, "void main() { discard; }"},
        {"attribute in vertex shader", LanguageVertex, "attribute vec4 p; varying vec2 t; uniform mat4 m;"},
        {"rectangle sampler", LanguageFragment, "uniform sampler2DRect r; uniform sampler2DRectShadow s;"},
        {"bit operators in pack shader", LanguageUnpack,
         "void main() { int a = 1; a = a % 2 << 1 >> 1 & 3 ^ 1 | ~a; a %= 2; a <<= 1; a >>= 1; a &= 1; a |= 1; "
         "a ^= 1; }"},
        {"integer literal 65535", LanguageFragment, "int i = 65535;"},
        {"digraphs", LanguageFragment, "void main() <% float a<:2:>; %>"},
        {"main prototype before body", LanguageFragment, "void main(); void main() {}"},
    };
    for (const Case& c : cases) {
        // Rows need their own context for the stage, and because many of them define main or f: a
        // second body in the same table would be reported as 'function already has a body'.
        MakeContext(c.stage);
        EXPECT_EQ(Parse(c.text), 0) << c.name << "\n" << Info();
        // The fresh context means that nothing from an earlier row can be in the log here.
        EXPECT_EQ(Info(), "") << c.name;
    }
}

// One failing shader per message of the actions; the line must be in the log.
TEST_F(ParserTest, RejectedConstructsReportTheirMessage) {
    struct Case {
        EShLanguage stage;
        const char* text;
        const char* line;
    } cases[] = {
        // expressions
        {LanguageFragment, "void main() { y = 1.0; y = 2.0; }", "ERROR: 0:1: 'y' : undeclared identifier \n"},
        {LanguageFragment, "int i = 65536;", "ERROR: 0:1: '' :  integer constant overflow \n"},
        {LanguageFragment, "void main() { vec4 v; float f = v[4]; }",
         "ERROR: 0:1: '[' :  field selection out of range '4'\n"},
        {LanguageFragment, "void main() { vec4 v; float f = v[-1]; }",
         "ERROR: 0:1: '[' :  field selection out of range '-1'\n"},
        {LanguageFragment, "void main() { float a[3]; float f = a[3]; }",
         "ERROR: 0:1: '[' :  array index out of range '3'\n"},
        {LanguageFragment, "float a[]; void main() { int i; float f = a[i]; }",
         "ERROR: 0:1: '[' :  array must be redeclared with a size before being indexed with a variable\n"},
        {LanguageFragment, "void main() { float x; float f = x[0]; }",
         "ERROR: 0:1: 'x' :  left of '[' is not of type array, matrix, or vector  \n"},
        {LanguageFragment, "void main() { vec2 a[2]; float f = a.x; }",
         "ERROR: 0:1: '.' : cannot apply dot operator to an array \n"},
        {LanguageFragment, "struct S { float f; }; void main() { S s; float g = s.h; }",
         "ERROR: 0:1: 'h' :  no such field in structure \n"},
        {LanguageFragment, "void main() { float x; float g = x.y; }",
         "ERROR: 0:1: 'y' :  field selection requires structure, vector, or matrix on left hand side \n"},
        {LanguageFragment, "void main() { bool b = true; b++; }", "'++' : "},
        {LanguageFragment, "void main() { float f = 1.0 + true; }", "'+' :  wrong operand types "},
        {LanguageFragment, "void main() { bool b = 1.0 < true; }", "'<' :  wrong operand types "},
        {LanguageFragment, "void main() { float f = true ? 1 : 2.0; }",
         "ERROR: 0:1: ':' :  wrong operand types  no operation ':' exists that takes a left-hand operand of type "
         "'const int' and a right operand of type 'const float' (or there is no acceptable conversion)\n"},
        {LanguageFragment, "void main() { vec2 v; v = true; }", "'assign' :  cannot convert from"},
        {LanguageFragment, "const float k = 1.0; void main() { k = 2.0; }", "'assign' : "},
        // calls and constructors
        {LanguageFragment, "void main() { h(1.0); }", "'h' : no matching overloaded function found"},
        {LanguageFragment, "void f(out float a) {} void main() { f(1.0); }",
         "ERROR: 0:1: 'Error' : Constant value cannot be passed for 'out' or 'inout' parameters. \n"},
        {LanguageFragment, "void main() { vec2 v = vec2(1.0, 2.0, 3.0); }", "'constructor' : too many arguments"},
        // declarations
        {LanguageFragment, "float f(float a); int f(float a);",
         "ERROR: 0:1: 'int' : overloaded functions must have the same return type \n"},
        {LanguageFragment, "void g(in float a); void g(out float a);",
         "ERROR: 0:1: 'out' : overloaded functions must have the same parameter qualifiers \n"},
        {LanguageFragment, "void f(int a, void);",
         "ERROR: 0:1: 'void' : cannot be an argument type except for '(void)' \n"},
        {LanguageFragment, "const float f();", "ERROR: 0:1: 'const' : no qualifiers allowed for function return \n"},
        {LanguageFragment, "void f(void a);", "ERROR: 0:1: 'a' : illegal use of type 'void' \n"},
        {LanguageFragment, "varying int v;", "ERROR: 0:1: 'varying' : cannot be bool or int \n"},
        {LanguageVertex, "attribute bool b;", "ERROR: 0:1: 'attribute' : cannot be bool or int \n"},
        {LanguageFragment, "attribute vec4 p;", "ERROR: 0:1: 'attribute' :  supported in vertex shaders only  \n"},
        {LanguageFragment, "float S; struct S { int b; };", "ERROR: 0:1: 'S' : redefinition struct\n"},
        {LanguageFragment, "struct S { float a; int a; };",
         "ERROR: 0:1: 'struct' : duplicate field name in structure: a\n"},
        {LanguageFragment, "struct S { float a[0]; };",
         "ERROR: 0:1: 'a' : structure field array size must be a positive integer \n"},
        {LanguageFragment, "struct S { float a[1.0]; };",
         "ERROR: 0:1: 'a' : structure field array size must be a positive integer \n"},
        {LanguagePack, "void main() { mat2 m; }",
         "ERROR: 0:1: 'mat2' :  supported in vertex/fragment shaders only  \n"},
        {LanguagePack, "void main() { float x = 1.0 * 2.0; }",
         "ERROR: 0:1: '*' :  supported in vertex/fragment shaders only  \n"},
        {LanguagePack, "void main() { vec2 v = vec2(1.0); mat2 m = mat2(1.0); }",
         "ERROR: 0:1: 'mat2' :  supported in vertex/fragment shaders only  \n"},
        {LanguageVertex, "void main() { int x = 1; x >>= 1; }",
         "ERROR: 0:1: '>>=' :  supported in pack/unpack shaders only  \n"},
        {LanguageVertex, "void main() { int x = 1 % 2; }",
         "ERROR: 0:1: '%' :  supported in pack/unpack shaders only  \n"},
        {LanguageVertex, "void main() { int x = ~1; }", "ERROR: 0:1: '~' :  supported in pack/unpack shaders only  \n"},
        // statements and function definitions: jumps are reported on their
        // keyword's line, a definition's checks on the line of its
        // prototype's closing parenthesis, conditions on their keyword's
        {LanguageFragment, "void main() {\n\n  break;\n}", "ERROR: 0:3: '' : break statement only allowed in loops \n"},
        {LanguageFragment, "void main() {\n  continue\n;\n}",
         "ERROR: 0:2: '' : continue statement only allowed in loops \n"},
        {LanguageFragment, "float f() {\n  return\n;\n}",
         "ERROR: 0:2: 'return' : non-void function must return a value \n"},
        {LanguageFragment, "void f() {\n\n  return\n 1.0; }",
         "ERROR: 0:3: 'return' : void function cannot return a value \n"},
        {LanguageFragment, "float f() {\n  return\n 1; }",
         "ERROR: 0:2: 'return' : function return is not matching type: \n"},
        {LanguageFragment, "float f(\n  float a\n)\n{\n}\n", "ERROR: 0:3: '' : function does not return a value: f\n"},
        {LanguageVertex, "void main() {\n  discard;\n}",
         "ERROR: 0:2: 'discard' :  supported in fragment shaders only  \n"},
        {LanguageFragment, "void f() {}\nvoid f(\n) {\n}", "ERROR: 0:3: 'f' : function already has a body \n"},
        {LanguageFragment, "void main(\nfloat a\n)\n{}",
         "ERROR: 0:3: 'main' : function cannot take any parameter(s) \n"},
        {LanguageFragment, "float main(\n) {\n return 1.0; }",
         "ERROR: 0:2: 'float' :  main function cannot return a value\n"},
        {LanguageFragment, "void f(float a,\n float a\n) {}", "ERROR: 0:3: 'a' : redefinition \n"},
        {LanguageFragment, "void main() {\n if\n (1.0) {} }", "ERROR: 0:2: '' : boolean expression expected"},
        {LanguageFragment, "void main() {\n while\n (1.0) {} }", "ERROR: 0:3: '' : boolean expression expected"},
        {LanguageFragment, "void main() {\n do {}\n while\n (1.0); }", "ERROR: 0:4: '' : boolean expression expected"},
        {LanguageFragment, "void main() { x = ; }", "ERROR: 0:1: ';' : syntax error syntax error\n"},
        {LanguageFragment, "void main() {", "ERROR: 0:1: 'pre-mature EOF' : syntax error syntax error\n"},
        {LanguageFragment, "float f", "ERROR: 0:1: 'pre-mature EOF' : syntax error syntax error\n"},
    };
    for (const Case& c : cases) {
        // Without a fresh log the search below could find the text of an earlier row: the 'mat2'
        // message, for one, is expected by two rows.
        MakeContext(c.stage);
        EXPECT_EQ(Parse(c.text), 1) << c.text;
        // A search and not an equality, because a rejected construct may draw further messages;
        // their number is left open here.
        EXPECT_NE(Info().find(c.line), std::string::npos) << c.text << "\n--- log:\n" << Info();
    }
}

// The first use reports y and enters it as a float so that the parse can go on: 'y + 2.0' then has
// a float operand and adds no message of its own.
TEST_F(ParserTest, UndeclaredNameIsReportedOnceAndDeclaredAsFloat) {
    EXPECT_EQ(Parse("void main() { y = 1.0; y = y + 2.0; }"), 1);
    // Equality is the point: the table above only searches for this line and would also accept it
    // twice.
    EXPECT_EQ(Info(), "ERROR: 0:1: 'y' : undeclared identifier \n");
}

// Two readings of this source are possible. With the else on the inner if, 'false case' prints at
// the depth of the inner 'true case', eight spaces in; on the outer if it would stand at six.
TEST_F(ParserTest, ElseBelongsToTheNearestIf) {
    ASSERT_EQ(Parse("void main() { bool a, b; float x;\n"
                    "if (a) if (b) x = 1.0; else x = 2.0; }"),
              0)
        << Info();
    const std::string tree = Tree();
    // Four leading spaces fit Tree(): definition, body, statement. FinishedTree() puts a Sequence
    // above the definition and shifts the text by two, as in the first test, where an if in main
    // starts six spaces in.
    const std::string expected =
        "0:2    Test condition and select (void)\n"
        "0:2      Condition\n"
        "0:2      'a' (bool)\n"
        "0:2      true case\n"
        "0:2      Test condition and select (void)\n"
        "0:2        Condition\n"
        "0:2        'b' (bool)\n"
        "0:2        true case\n"
        "0:2        move second child to first child (float)\n"
        "0:2          'x' (float)\n"
        "0:2          1.000000 (const float)\n"
        "0:2        false case\n"
        "0:2        move second child to first child (float)\n"
        "0:2          'x' (float)\n"
        "0:2          2.000000 (const float)\n";
    EXPECT_NE(tree.find(expected), std::string::npos) << tree;
}

// The exact logs work in both directions: the expected message must appear and no other may. The
// level count of 3 at the end is what MakeContext pushed before the parse.
TEST_F(ParserTest, ScopesFollowBlocksLoopsAndBodies) {
    // The for header's names live in the loop's scope, not after it.
    EXPECT_EQ(Parse("void main() { for (int i = 0; i < 2; i++) { i = i; } i = 1.0; }"), 1);
    // 'i = i' in the loop is silent and 'i = 1.0' after it is reported. Had the loop's int i
    // survived, the complaint would be about assigning a float to an int, not about an undeclared
    // name.
    EXPECT_EQ(Info(), "ERROR: 0:1: 'i' : undeclared identifier \n");
    // A block's names end with the block; a name may be declared again inside.
    MakeContext(LanguageFragment);
    // The outer a is a float and the inner one an int, so each assignment fits just one of them:
    // 'a = 1' needs the inner, 'a = 1.0' after the block the outer.
    EXPECT_EQ(Parse("void main() { float a; { int a; a = 1; } a = 1.0; { float b; } b = 1.0; }"), 1);
    EXPECT_EQ(Info(), "ERROR: 0:1: 'b' : undeclared identifier \n");
    // A prototype inside a body is gone after it; a global definition sees no earlier declaration.
    MakeContext(LanguageFragment);
    // The prototype returns int and the definition float. If the prototype were still visible, the
    // pair would be rejected for its different return types, as a row of the rejected table shows.
    EXPECT_EQ(Parse("void main() { int f(float a); } float f(float a) { return a; }"), 0) << Info();
    // Every level opened by the parse is closed again.
    EXPECT_EQ(symbols->getLevelCount(), 3u);
}

TEST_F(ParserTest, FunctionDefinitionCarriesPragmasAndParameterIds) {
    ASSERT_EQ(Parse("#pragma optimize(off)\n#pragma debug(on)\nfloat f(float a) { return a; }"), 0) << Info();
    TIntermAggregate* pDefinition = context->root->asAggregate();
    ASSERT_NE(pDefinition, nullptr);
    EXPECT_EQ(pDefinition->getOperator(), static_cast<MUINT32>(OpFunctionDefinition));
    // The name, an opening parenthesis and 'f1;' for the float parameter; the same string is the
    // key for the symbol lookup below.
    EXPECT_EQ(pDefinition->getFunctionName(), "f(f1;");
    EXPECT_EQ(pDefinition->getOptimize(), 0);
    EXPECT_EQ(pDefinition->getDebug(), 1);
    ASSERT_NE(pDefinition->getPragmaTable(), nullptr);
    // The declaration in the table knows the id of the parameter's variable.
    TSymbol* pSymbol = symbols->find(TString("f(f1;"));
    ASSERT_NE(pSymbol, nullptr);
    TTreeSymbolNode* pParameter = pDefinition->getChildren()[0]->asAggregate()->getChildren()[0]->asSymbol();
    ASSERT_NE(pParameter, nullptr);
    // The table entry and the tree node are separate objects; the shared id connects the declared
    // parameter with the variable in the tree.
    EXPECT_EQ(pSymbol->asFunction()->getParam(0).symbolId, pParameter->getSymbolId());
    // Two ids of 0 would be equal as well, so the check above proves something only together with
    // this one.
    EXPECT_NE(pParameter->getSymbolId(), 0u);
}

// The fixture declares negb as taking a vec4, so the call resolves and the refusal comes from the
// tree builder, not from overload matching. The exact log shows that no 'syntax error' line is
// added when the parse stops.
TEST_F(ParserTest, RefusedUnaryBuiltInEndsTheParseWithoutSyntaxError) {
    EXPECT_EQ(Parse("void main() { vec4 v; bool b = negb(v); float after = 1.0; }"), 1);
    EXPECT_EQ(Info(),
              "ERROR: 0:1: 'Internal Error' :  wrong operand type built in unary operator function.  Type: "
              "4-component vector of float\n");
}

TEST_F(ParserTest, ParseEntryCases) {
    // No strings at all is a failure, whereas a string with nothing but blanks is accepted further
    // down.
    EXPECT_EQ(Parse(std::vector<const char*>{}), 1);

    EXPECT_EQ(Parse(std::vector<const char*>{"void main() {}", nullptr}), 1);
    EXPECT_EQ(Info(), "ERROR: 0:? : '' : Null shader source string \n");

    // Only directives or blanks: no token, no error.
    MakeContext(LanguageFragment);
    // A define leaves the grammar no token, and that is accepted. It differs from input that ends
    // in the middle of a declaration, such as 'float f', which is a syntax error.
    EXPECT_EQ(Parse("#define GL_ARB_texture_rectangle 1\n"), 0);
    EXPECT_EQ(Parse("   \n\t "), 0);
    EXPECT_EQ(Info(), "");

    // Several strings form one translation unit; locations name the string.
    EXPECT_EQ(Parse(std::vector<const char*>{"void main() {\n", "float x = 1.0;\ny = x; }"}), 1);
    EXPECT_EQ(Info(), "ERROR: 1:2: 'y' : undeclared identifier \n");

    // A negative length marks a zero-terminated string: it is parsed all the same.
    MakeContext(LanguageFragment);
    // Lengths form an array parallel to the strings; one string needs one entry, so the address of
    // a single int is enough.
    const int minusOne = -1;
    // The source contains an error on purpose. If the negative length made the text look empty,
    // the parse would return 0 with an empty log, like the blank string above, and a valid shader
    // could not show the difference.
    EXPECT_EQ(Parse(std::vector<const char*>{"void main() { nothing = 1.0; }"}, &minusOne), 1);
    EXPECT_EQ(Info(), "ERROR: 0:1: 'nothing' : undeclared identifier \n");

    // A character that matches nothing fails the compile even after a complete unit.
    MakeContext(LanguageFragment);
    // The text before '$' passes by itself, so the 1 comes from the stray character.
    EXPECT_EQ(Parse("void main() {} $"), 1);
    EXPECT_NE(Info().find("FLEX: Unknown char $\n"), std::string::npos) << Info();
}

// Nested parentheses hold one parser state each: 6400 of them grow the stacks
// to their limit and parse on; more than 10000 exhaust them.
TEST_F(ParserTest, ParserStackGrowsToItsLimit) {
    // Builds one declaration with balanced parentheses: nested(2) gives 'float x = ((1.0));'. The
    // depth must not be negative, as the cast would turn it into a huge count.
    auto nested = [](int depth) {
        std::string s = "float x = ";
        s.append(static_cast<size_t>(depth), '(');
        s += "1.0";
        s.append(static_cast<size_t>(depth), ')');
        return s + ";";
    };
    // Held in a named variable because the fixture stores the bare pointer from c_str() and does
    // not copy the text.
    const std::string deep = nested(6400);
    // 6400 parentheses need a little more than 6400 states, since the start of the declaration is
    // on the stack as well, but still fewer than 10000. The log is cut to 200 characters to keep a
    // failure readable; substr also accepts a shorter or empty one.
    EXPECT_EQ(Parse(deep.c_str()), 0) << Info().substr(0, 200);

    // x was declared by the parse above; in the same table a second 'float x' would be a
    // redefinition.
    MakeContext(LanguageFragment);
    const std::string tooDeep = nested(10001);
    EXPECT_EQ(Parse(tooDeep.c_str()), 1);
    // The token named is '(' because the stack runs out while parentheses are still being opened,
    // before 1.0 is reached.
    EXPECT_EQ(Info(), "ERROR: 0:1: '(' : syntax error memory exhausted\n");
}

TEST_F(ParserTest, TraceNamesStatesAndSymbols) {
    // A global switch that outlives the test. It is cleared right after the capture and before
    // anything is checked, so that a failing assertion cannot leave the trace on for later tests.
    glsl_yydebug = 1;
    // googletest holds one stderr capture at a time, so this must be closed by GetCapturedStderr
    // before the next one starts.
    testing::internal::CaptureStderr();
    const int result = Parse("float x;");
    const std::string trace = testing::internal::GetCapturedStderr();
    glsl_yydebug = 0;
    EXPECT_EQ(result, 0);
    // rfind with position 0 can match only at the start of the string, so this is a prefix test:
    // the trace must open with these lines and may go on freely.
    EXPECT_EQ(trace.rfind("Starting parse\nEntering state 0\nReading a token: Next token is token FLOAT_TYPE ()\n"
                          "Shifting token FLOAT_TYPE ()\n",
                          0),
              0u)
        << trace;
    // Rule 134 (type_specifier: FLOAT_TYPE) is traced as rule 133; the stack
    // is shown after the pops of a reduction.
    EXPECT_NE(trace.find("Reducing stack by rule 133 (line "), std::string::npos) << trace;
    // '$1' is the symbol the rule consumes and '$$' its result. After the pop just state 0 is
    // left; the text stops before the number of the next state, which stays open.
    EXPECT_NE(trace.find("   $1 = token FLOAT_TYPE ()\n-> $$ = nterm type_specifier ()\nStack now 0\nEntering state "),
              std::string::npos)
        << trace;
    // Acceptance does not push the final state: one popping line, for the unit.
    const std::string accept = "Reading a token: Now at end of input.\nStack now 0 ";
    const size_t tail = trace.rfind(accept);
    ASSERT_NE(tail, std::string::npos) << trace;
    const std::string rest = trace.substr(tail + accept.size());
    // Skips the state numbers left on the 'Stack now' line and compares everything after it, so a
    // second popping line would fail. Without a newline, npos + 1 wraps to 0 and the whole rest is
    // compared.
    EXPECT_EQ(rest.substr(rest.find('\n') + 1), "Cleanup: popping nterm translation_unit ()\n") << trace;

    // The mid-rule symbols print as @n; an error unwinds with "Error: popping".
    MakeContext(LanguageFragment);
    glsl_yydebug = 1;
    testing::internal::CaptureStderr();
    // ')' cannot begin a statement, so the error comes when the body is already open. Only the
    // trace matters here; the result is dropped.
    Parse("void main() { ) }");
    const std::string failed = testing::internal::GetCapturedStderr();
    glsl_yydebug = 0;
    // Bison numbers the actions inside rules in grammar order, so adding one earlier in the
    // grammar can change this 6.
    EXPECT_NE(failed.find("-> $$ = nterm @6 ()\n"), std::string::npos) << failed;
    EXPECT_NE(failed.find("Error: popping token LEFT_BRACE ()\n"), std::string::npos) << failed;
    // The offending ')' was read but never shifted, so it is discarded as the lookahead and not
    // popped like the brace.
    EXPECT_NE(failed.find("Cleanup: discarding lookahead token RIGHT_PAREN ()\n"), std::string::npos) << failed;
}

}  // namespace
