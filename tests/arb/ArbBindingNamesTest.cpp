// The names under which bindings reach the GLSL text, the limits that guard
// their indices, and the contract with the program state: every state name
// the grammars can produce is in the program state's state-uniform table.
#include <set>

#include "tests/arb/ArbTestSupport.h"

using namespace arbtest;

namespace {

// Translates small ARB programs that each use a binding, then checks the GLSL names, declarations,
// counts and messages that come out. Two helpers feed the broadest test: one expands a compact
// table into the full set of state names, the other lists the binding texts for one grammar. Each
// text is translated alone and the uniform it declares is looked up in that set. The remaining
// tests are driven by rows of source text and expected output, or inspect one translation
// directly. The table is a copy kept here, so a change to the program state's names has to be
// repeated in it.
class ArbBindingNamesTest : public ArbTest {};

// The program state's table of state uniform names: base names, each with
// the range of the decimal index that follows it (none when lo > hi).
struct StateName {
    // Ends in an underscore when an index follows, because StateTable appends the number directly:
    // "light_half_" with index 7 gives "light_half_7".
    const char* base;
    // For the modelview, projection and mvp rows this index is the matrix row (0 to 3). For the
    // texture and program rows it is the matrix number (0 to 7), and the row comes from the second
    // range.
    int lo, hi;        // the index after the base
    // An empty range is written 1, 0 so that lo > hi. A second range is read just when the first
    // one is not empty.
    int rowLo, rowHi;  // a second index "_r" (texture and program matrices)
};
// Expanded, the table holds 504 names: 256 come from the eight texture and program matrix bases (8
// matrices x 4 rows each), and 248 from all the others.
const StateName kStateUniformNames[] = {
    {"material_front_ambient", 1, 0, 1, 0},
    {"material_front_diffuse", 1, 0, 1, 0},
    {"material_front_specular", 1, 0, 1, 0},
    {"material_front_emission", 1, 0, 1, 0},
    {"material_front_shininess", 1, 0, 1, 0},
    {"material_back_ambient", 1, 0, 1, 0},
    {"material_back_diffuse", 1, 0, 1, 0},
    {"material_back_specular", 1, 0, 1, 0},
    {"material_back_emission", 1, 0, 1, 0},
    {"material_back_shininess", 1, 0, 1, 0},
    {"light_ambient_", 0, 7, 1, 0},
    {"light_diffuse_", 0, 7, 1, 0},
    {"light_specular_", 0, 7, 1, 0},
    {"light_position_", 0, 7, 1, 0},
    {"light_attenuation_", 0, 7, 1, 0},
    {"light_spot_direction_", 0, 7, 1, 0},
    {"light_half_", 0, 7, 1, 0},
    {"lightmodel_ambient", 1, 0, 1, 0},
    {"lightmodel_front_scenecolor", 1, 0, 1, 0},
    {"lightmodel_back_scenecolor", 1, 0, 1, 0},
    {"lightprod_front_ambient_", 0, 7, 1, 0},
    {"lightprod_front_diffuse_", 0, 7, 1, 0},
    {"lightprod_front_specular_", 0, 7, 1, 0},
    {"lightprod_back_ambient_", 0, 7, 1, 0},
    {"lightprod_back_diffuse_", 0, 7, 1, 0},
    {"lightprod_back_specular_", 0, 7, 1, 0},
    {"texgen_eye_s_", 0, 7, 1, 0},
    {"texgen_eye_t_", 0, 7, 1, 0},
    {"texgen_eye_r_", 0, 7, 1, 0},
    {"texgen_eye_q_", 0, 7, 1, 0},
    {"texgen_object_s_", 0, 7, 1, 0},
    {"texgen_object_t_", 0, 7, 1, 0},
    {"texgen_object_r_", 0, 7, 1, 0},
    {"texgen_object_q_", 0, 7, 1, 0},
    {"texenv_color_", 0, 7, 1, 0},
    {"fog_color", 1, 0, 1, 0},
    {"fog_params", 1, 0, 1, 0},
    {"depth_range", 1, 0, 1, 0},
    {"clip_plane_", 0, 5, 1, 0},
    {"point_size", 1, 0, 1, 0},
    {"point_attenuation", 1, 0, 1, 0},
    {"modelview_", 0, 3, 1, 0},
    {"modelview_inverse_", 0, 3, 1, 0},
    {"modelview_transpose_", 0, 3, 1, 0},
    {"modelview_invtrans_", 0, 3, 1, 0},
    {"projection_", 0, 3, 1, 0},
    {"projection_inverse_", 0, 3, 1, 0},
    {"projection_transpose_", 0, 3, 1, 0},
    {"projection_invtrans_", 0, 3, 1, 0},
    {"mvp_", 0, 3, 1, 0},
    {"mvp_inverse_", 0, 3, 1, 0},
    {"mvp_transpose_", 0, 3, 1, 0},
    {"mvp_invtrans_", 0, 3, 1, 0},
    {"texture_", 0, 7, 0, 3},
    {"texture_inverse_", 0, 7, 0, 3},
    {"texture_transpose_", 0, 7, 0, 3},
    {"texture_invtrans_", 0, 7, 0, 3},
    {"program_", 0, 7, 0, 3},
    {"program_inverse_", 0, 7, 0, 3},
    {"program_transpose_", 0, 7, 0, 3},
    {"program_invtrans_", 0, 7, 0, 3},
};
// The array takes its size from its initialisers, so a row lost or added by accident stops the
// build here. A deliberate change to the table must change this number too.
static_assert(sizeof kStateUniformNames / sizeof kStateUniformNames[0] == 61, "61 base names");

// Expands each row in one of three ways, chosen by which of its ranges are empty. The result is a
// set, so a name entered twice would not show up as an error.
std::set<std::string> StateTable() {
    std::set<std::string> names;
    for (const StateName& n : kStateUniformNames) {
        // An empty first range means the base is the whole name: {"fog_color", 1, 0, 1, 0} adds
        // just "fog_color".
        if (n.lo > n.hi) {
            names.insert(n.base);
            continue;
        }
        for (int i = n.lo; i <= n.hi; ++i) {
            // One index: {"clip_plane_", 0, 5, 1, 0} adds clip_plane_0 to clip_plane_5.
            if (n.rowLo > n.rowHi) {
                names.insert(n.base + std::to_string(i));
            } else {
                // Two indices: "texture_inverse_" with i = 3 and r = 0 adds "texture_inverse_3_0",
                // the matrix number first and the row second.
                for (int r = n.rowLo; r <= n.rowHi; ++r)
                    names.insert(n.base + std::to_string(i) + "_" + std::to_string(r));
            }
        }
    }
    return names;
}

// The uniform names a translation declares, other than constants.
std::set<std::string> Uniforms(const Translation& t) {
    std::set<std::string> out;
    for (const std::string& l : t.lines) {
        // The prefix is 13 characters long and the line ends in a semicolon, so 14 characters are
        // taken off in total. "uniform vec4 mvp_1;" has 19 characters, and the 5 from position 13
        // on are "mvp_1". A declaration with another type or different spacing is not picked up.
        if (l.rfind("uniform vec4 ", 0) == 0) out.insert(l.substr(13, l.size() - 14));
    }
    return out;
}

// Every state binding text of a grammar, with every index its limits allow.
std::vector<std::string> StateBindings(bool vertex) {
    std::vector<std::string> b;
    // The form without a side is listed beside "front." because both must be accepted. They stand
    // for the same name, so the 15 texts made here yield 10 names.
    for (const char* side : {"", "front.", "back."}) {
        for (const char* p : {"ambient", "diffuse", "specular", "emission", "shininess"}) {
            b.push_back(std::string("state.material.") + side + p);
        }
    }
    // The same 0 to 7 serves as light number and as texture unit, matching the 0, 7 ranges in the
    // table. Raising one without the other would either leave names untested or look up names the
    // table lacks.
    for (int n = 0; n < 8; ++n) {
        const std::string i = "[" + std::to_string(n) + "]";
        for (const char* p : {"ambient", "diffuse", "specular", "position", "half", "attenuation", "spot.direction"}) {
            b.push_back("state.light" + i + "." + p);
        }
        for (const char* side : {"", "front.", "back."}) {
            for (const char* p : {"ambient", "diffuse", "specular"})
                b.push_back("state.lightprod" + i + "." + side + p);
        }
        // Texture generation planes are asked of the vertex grammar and the texture environment
        // colour of the fragment grammar. The clip plane, point and depth range bindings further
        // down are split in the same way.
        if (vertex) {
            for (const char* kind : {"eye", "object"}) {
                for (const char* c : {"s", "t", "r", "q"}) b.push_back("state.texgen" + i + "." + kind + "." + c);
            }
        } else {
            b.push_back("state.texenv" + i + ".color");
        }
    }
    for (const char* s :
         {"state.lightmodel.ambient", "state.lightmodel.scenecolor", "state.lightmodel.front.scenecolor",
          "state.lightmodel.back.scenecolor", "state.fog.color", "state.fog.params"}) {
        b.push_back(s);
    }
    if (vertex) {
        for (int n = 0; n < 6; ++n) b.push_back("state.clip[" + std::to_string(n) + "].plane");
        // The texgen texts without a unit number stand for unit 0, so they repeat names already
        // produced by the loop above and test the short spelling.
        for (const char* s :
             {"state.point.size", "state.point.attenuation", "state.texgen.eye.s", "state.texgen.object.q"}) {
            b.push_back(s);
        }
    } else {
        b.push_back("state.texenv.color");
        b.push_back("state.depth.range");
    }
    // "modelview" and "modelview[0]" must lead to the same names, and so must "texture" and
    // "texture[0]". They are listed separately to cover both spellings.
    std::vector<std::string> matrices = {"modelview", "modelview[0]", "projection", "mvp", "texture"};
    for (int n = 0; n < 8; ++n) {
        matrices.push_back("texture[" + std::to_string(n) + "]");
        matrices.push_back("program[" + std::to_string(n) + "]");
    }
    // 21 matrix spellings x 4 modifiers x 4 rows make 336 texts. "program[2]", "inverse." and row
    // 0 give "state.matrix.program[2].inverse.row[0]", whose name is program_inverse_2_0.
    for (const std::string& m : matrices) {
        for (const char* mod : {"", "inverse.", "transpose.", "invtrans."}) {
            for (int r = 0; r < 4; ++r) b.push_back("state.matrix." + m + "." + mod + "row[" + std::to_string(r) + "]");
        }
    }
    return b;
}

TEST_F(ArbBindingNamesTest, EveryStateNameIsInTheProgramStateTable) {
    const std::set<std::string> table = StateTable();
    for (const bool vertex : {false, true}) {
        std::set<std::string> produced;
        // Each binding gets a program of its own, so the one uniform declared there must belong to
        // it and a failure names the exact text.
        for (const std::string& binding : StateBindings(vertex)) {
            const std::string body =
                "PARAM p = " + binding + ";\nMOV " + (vertex ? "result.color" : "result.color") + ", p;";
            const Translation t = vertex ? Vertex(body) : Fragment(body);
            ASSERT_EQ(t.result, ArbTranslated) << binding << "\n" << t.log;
            const std::set<std::string> u = Uniforms(t);
            // This has to be an ASSERT: the next line dereferences the first element, which an
            // empty set does not have.
            ASSERT_EQ(u.size(), 1u) << binding;
            produced.insert(*u.begin());
        }
        // The check runs one way. Table entries that a grammar does not produce are not reported,
        // since neither grammar reaches all of them: texenv_color_0, for one, is not asked of the
        // vertex grammar.
        for (const std::string& name : produced) EXPECT_EQ(table.count(name), 1u) << name;
        // Guards against many bindings collapsing into a few valid names, which the lookup alone
        // would accept. With a distinct name for each distinct state the vertex texts give 495
        // names and the fragment texts 432, so the floors leave some room.
        EXPECT_GT(produced.size(), vertex ? 400u : 300u);
    }
}

// Shared by two tests that read it differently. In Names the binding is a source operand and the
// name the expression it becomes; in ResultNames the binding is a destination, write mask
// included, and the name is what stands left of the equals sign.
struct NameRow {
    Lang lang;
    std::string binding;  // a source operand, or a PARAM initialiser list when it starts with '{'
    std::string name;     // the GLSL text it stands for
};

TEST_F(ArbBindingNamesTest, Names) {
    // Several rows pin what an omitted part means. A texture matrix without a number is matrix 0
    // and shows it (texture_0_1), while modelview has no number in its name at all. A material,
    // light product or scene colour without a side is the front one.
    const NameRow rows[] = {
        {Lang::Vertex, "state.matrix.modelview.row[2]", "modelview_2"},
        {Lang::Vertex, "state.matrix.modelview[0].row[2]", "modelview_2"},
        {Lang::Fragment, "state.matrix.texture.row[1]", "texture_0_1"},
        {Lang::Vertex, "state.matrix.texture[3].invtrans.row[0]", "texture_invtrans_3_0"},
        {Lang::Vertex, "state.matrix.texture[3].inverse.row[0]", "texture_inverse_3_0"},
        {Lang::Fragment, "state.matrix.program[2].inverse.row[0]", "program_inverse_2_0"},
        {Lang::Vertex, "state.matrix.modelview.invtrans.row[3]", "modelview_invtrans_3"},
        {Lang::Vertex, "state.matrix.mvp.row[1]", "mvp_1"},
        {Lang::Fragment, "state.material.shininess", "material_front_shininess"},
        {Lang::Fragment, "state.material.back.ambient", "material_back_ambient"},
        {Lang::Vertex, "state.lightmodel.scenecolor", "lightmodel_front_scenecolor"},
        {Lang::Vertex, "state.lightprod[2].ambient", "lightprod_front_ambient_2"},
        {Lang::Vertex, "state.lightprod[3].back.specular", "lightprod_back_specular_3"},
        {Lang::Fragment, "state.light[2].position", "light_position_2"},
        {Lang::Fragment, "state.light[7].spot.direction", "light_spot_direction_7"},
        {Lang::Fragment, "state.texenv[5].color", "texenv_color_5"},
        {Lang::Vertex, "state.texgen.object.q", "texgen_object_q_0"},
        {Lang::Vertex, "state.texgen[2].eye.s", "texgen_eye_s_2"},
        {Lang::Vertex, "state.clip[5].plane", "clip_plane_5"},
        {Lang::Vertex, "program.env[511]", "program_env_511"},
        {Lang::Fragment, "program.local[0]", "program_local_0"},
        {Lang::Vertex, "vertex.texcoord", "gl_MultiTexCoord0"},
        {Lang::Vertex, "vertex.texcoord[7]", "gl_MultiTexCoord7"},
        {Lang::Vertex, "vertex.attrib[15]", "vertex_attrib_15"},
        {Lang::Vertex, "vertex.normal", "vec4(gl_Normal, 1.0)"},
        {Lang::Vertex, "vertex.fogcoord", "vec4(gl_FogCoord, 0.0, 0.0, 1.0)"},
        {Lang::Vertex, "vertex.color.secondary", "gl_SecondaryColor"},
        {Lang::Fragment, "fragment.texcoord", "gl_TexCoord[0]"},
        {Lang::Fragment, "fragment.texcoord[7]", "gl_TexCoord[7]"},
        {Lang::Fragment, "fragment.color.primary", "gl_Color"},
        {Lang::Fragment, "fragment.fogcoord", "vec4(gl_FogFragCoord, 0.0, 0.0, 1.0)"},
        {Lang::Fragment, "fragment.position", "gl_FragCoord"},
    };
    for (const NameRow& row : rows) {
        SCOPED_TRACE(row.binding);
        const Translation t = row.lang == Lang::Fragment ? Fragment("MOV result.color, " + row.binding + ";")
                                                         : Vertex("MOV result.color, " + row.binding + ";");
        EXPECT_EQ(t.result, ArbTranslated) << t.log;
        // The same ARB destination, result.color, has a different GLSL target in each language.
        // The first row therefore expects "gl_FrontColor = (modelview_2);".
        const std::string target = row.lang == Lang::Fragment ? "gl_FragColor" : "gl_FrontColor";
        EXPECT_TRUE(t.HasLine(target + " = (" + row.name + ");")) << t.Listing();
    }
    // A signed binding with a suffix builds its source in one rule.
    EXPECT_TRUE(Fragment("MOV result.color, -fragment.color.secondary.x;")
                    .HasLine("gl_FragColor = (-gl_SecondaryColor.xxxx);"));
}

TEST_F(ArbBindingNamesTest, ResultNames) {
    const NameRow rows[] = {
        {Lang::Vertex, "result.color", "gl_FrontColor"},
        {Lang::Vertex, "result.color.primary", "gl_FrontColor"},
        {Lang::Vertex, "result.color.secondary", "gl_FrontSecondaryColor"},
        {Lang::Vertex, "result.color.back", "gl_BackColor"},
        {Lang::Vertex, "result.color.back.secondary", "gl_BackSecondaryColor"},
        {Lang::Vertex, "result.color.front.secondary.xyz", "gl_FrontSecondaryColor.xyz"},
        {Lang::Vertex, "result.texcoord", "gl_TexCoord[0]"},
        {Lang::Vertex, "result.texcoord[7].xy", "gl_TexCoord[7].xy"},
        {Lang::Vertex, "result.position", "gl_Position"},
        {Lang::Fragment, "result.color", "gl_FragColor"},
    };
    for (const NameRow& row : rows) {
        SCOPED_TRACE(row.binding);
        const Translation t = row.lang == Lang::Fragment ? Fragment("TEMP t;\nMOV " + row.binding + ", t;")
                                                         : Vertex("TEMP t;\nMOV " + row.binding + ", t;");
        EXPECT_EQ(t.result, ArbTranslated) << t.log;
        // The searched text stops at the closing parenthesis, so whatever follows the operand on
        // that line is left unchecked. The temporary t appears under its mangled name, __ARB__t.
        EXPECT_NE(t.Source().find(row.name + " = (__ARB__t)"), std::string::npos) << t.Listing();
    }
}

TEST_F(ArbBindingNamesTest, IndexLimitsAndUnsupportedBindings) {
    // Most index rows sit one past the last index accepted: Names takes program.env[511] and
    // vertex.attrib[15], and here 512 and 16 fail. The token is the text the message quotes, which
    // is the bare number for an index but the binding without its index for an unsupported one, as
    // with vertex.weight[0].
    const struct {
        Lang lang;
        std::string binding;
        std::string message;
        std::string token;
    } rows[] = {
        {Lang::Vertex, "state.matrix.modelview[1].row[0]", "invalid array index", "1"},
        {Lang::Vertex, "state.matrix.mvp.row[4]", "invalid array index", "4"},
        {Lang::Fragment, "state.light[8].diffuse", "invalid array index", "8"},
        {Lang::Fragment, "state.texenv[8].color", "invalid array index", "8"},
        {Lang::Vertex, "state.clip[6].plane", "invalid array index", "6"},
        {Lang::Vertex, "program.env[512]", "invalid array index", "512"},
        {Lang::Vertex, "vertex.texcoord[8]", "invalid array index", "8"},
        {Lang::Vertex, "vertex.attrib[16]", "invalid array index", "16"},
        {Lang::Fragment, "fragment.texcoord[8]", "invalid array index", "8"},
        {Lang::Vertex, "state.matrix.program[8].row[0]", "invalid array index", "8"},
        {Lang::Vertex, "vertex.weight",
         "Symbol not available: neither EXT_vertex_weighting nor EXT_vertex_blend are supported.", "vertex.weight"},
        {Lang::Vertex, "vertex.weight[0]",
         "Symbol not available: neither EXT_vertex_weighting nor EXT_vertex_blend are supported.", "vertex.weight"},
        {Lang::Vertex, "vertex.matrixindex[0]", "Symbol not available: ARB_matrix_palette is not supported.",
         "vertex.matrixindex"},
        {Lang::Vertex, "state.matrix.palette[0].row[0]", "Symbol not available: ARB_matrix_palette is not supported.",
         "matrix.palette"},
        {Lang::Fragment, "state.matrix.palette[0].row[0]", "Symbol not available: ARB_matrix_palette is not supported.",
         "matrix.palette"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.binding);
        const Translation t = row.lang == Lang::Fragment ? Fragment("MOV result.color, " + row.binding + ";")
                                                         : Vertex("MOV result.color, " + row.binding + ";");
        EXPECT_EQ(t.result, ArbErrorsReported);
        // The message is searched for rather than compared with the whole log, so further messages
        // may accompany it. The newline in the pattern makes sure the message ends where expected.
        EXPECT_NE(t.log.find("'" + row.token + "' : " + row.message + "\n"), std::string::npos) << t.log;
    }
    const Translation invariant = Vertex("OPTION ARB_position_invariant;\nOUTPUT o = result.position;");
    EXPECT_EQ(
        invariant.log,
        "ERROR: (line 3, column 12) 'result.position' : symbol cannot be used with the ARB_position_invariant option\n");
    // The range end equal to the limit, and a range that runs backwards.
    EXPECT_NE(Vertex("PARAM p[] = {program.local[510..512]};").log.find("'512' : invalid array index"),
              std::string::npos);
    // Both ends are within the limit of the local parameters, so it is the order that is refused.
    // The message blames the end of the range, 1, and not its start.
    EXPECT_NE(Vertex("PARAM p[] = {program.local[3..1]};").log.find("'1' : invalid array index"), std::string::npos);
    EXPECT_NE(Vertex("PARAM p[] = {state.matrix.mvp.row[1..4]};").log.find("'4' : invalid array index"),
              std::string::npos);
}

TEST_F(ArbBindingNamesTest, RangesAndRegistrationOnce) {
    Translation t = Vertex(
        "PARAM p[] = {state.matrix.projection};\nADDRESS A0;\nARL A0.x, vertex.position.x;\n"
        "MOV result.position, p[A0.x];");
    // A matrix given without a row stands for its four rows in order, so all of them must be
    // declared even though the program reads the array through an address register.
    for (int r = 0; r < 4; ++r)
        EXPECT_TRUE(t.HasLine("uniform vec4 projection_" + std::to_string(r) + ";")) << t.Listing();
    t = Fragment(
        "PARAM p[] = {state.matrix.texture[2].row[1..2], program.local[0..2], program.env[5]};\n"
        "MOV result.color, program.env[5];\nMOV result.color, p[0];");
    // Two rows, three locals and one env parameter make six names. The direct use of
    // program.env[5] in the MOV adds no seventh, and the whole array is declared although just
    // p[0] is read from it.
    EXPECT_EQ(Uniforms(t), (std::set<std::string>{"texture_2_1", "texture_2_2", "program_local_0", "program_local_1",
                                                  "program_local_2", "program_env_5"}));
    EXPECT_EQ(t.counts.parameters, 6);
    // A binding used twice is entered and declared once.
    t = Vertex("MOV result.color, vertex.attrib[3];\nADD result.color, vertex.attrib[3], vertex.attrib[3];");
    int declarations = 0;
    // The comparison is evaluated before the addition, so each matching line adds 1. The attribute
    // is read three times over two instructions and must still be declared once.
    for (const std::string& l : t.lines) declarations += l == "attribute vec4 vertex_attrib_3;";
    EXPECT_EQ(declarations, 1);
    EXPECT_EQ(t.counts.attributes, 1);
}

TEST_F(ArbBindingNamesTest, GenericAttributesAreBoundByIndex) {
    IArbTranslator* t = Make(Lang::Vertex);
    // Two attributes are read, one generic and one conventional, to show that just the generic one
    // ends up in the binding list.
    ASSERT_EQ(t->Translate("!!ARBvp1.0\nATTRIB a = vertex.attrib[9];\nMOV result.color, a;\n"
                           "MOV result.position, vertex.position;\nEND",
                           0),
              ArbTranslated);
    // The bindings are read through the translator, so every check on them comes before the
    // delete.
    const ArbArray<AttribBinding>& b = t->GetAttribBindings();
    ASSERT_EQ(b.Size(), 1u);  // gl_Vertex is a GLSL built-in and needs no binding
    EXPECT_STREQ(b[0].name, "vertex_attrib_9");
    EXPECT_EQ(b[0].attribClass, 3);
    EXPECT_EQ(b[0].index, 9);
    delete t;
}

}  // namespace
