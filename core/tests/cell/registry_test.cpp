/*
 * Checks the cell registry against a literal table of 219 accepted type names grouped into 126
 * kinds. Each name must resolve to its kind's tag and constructor, and the linked registration
 * list must hold one node per kind. Lookups must match names exactly, and expand_type_names must
 * turn a compact name pattern into full names.
 */
#include "kelmora/cell/registry.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cell/cell_test_support.hpp"

namespace kelmora {
namespace {

// Every accepted type name by kind; tags below 80 carry the ASAP7 suffix.
struct KindNames {
    // The kind's registry tag; rows run from 0 to 125 in order.
    int tag;
    // Space-separated type names, written without the ASAP7 suffix.
    const char* names;
};
constexpr KindNames kKinds[] = {
    {0,
     "BUFx10 BUFx12 BUFx12f BUFx16f BUFx24 BUFx2 BUFx3 BUFx4 BUFx4f BUFx5 BUFx6f BUFx8 HB1xp67 HB2xp67 HB3xp67 "
     "HB4xp67"},
    {1,
     "CKINVDCx10 CKINVDCx11 CKINVDCx12 CKINVDCx14 CKINVDCx16 CKINVDCx20 CKINVDCx5p33 CKINVDCx6p67 CKINVDCx8 "
     "CKINVDCx9p33 INVx11 INVx13 INVx1 INVx2 INVx3 INVx4 INVx5 INVx6 INVx8 INVxp33 INVxp67"},
    {2, "AND2x2 AND2x4 AND2x6"},
    {3, "AND3x1 AND3x2 AND3x4"},
    {4, "AND4x1 AND4x2"},
    {5, "AND5x1 AND5x2"},
    {6, "FAx1"},
    {7, "HAxp5"},
    {8, "MAJIxp5"},
    {9, "MAJx2 MAJx3"},
    {10, "NAND2x1 NAND2x1p5 NAND2x2 NAND2xp33 NAND2xp5 NAND2xp67"},
    {11, "NAND3x1 NAND3x2 NAND3xp33"},
    {12, "NAND4xp25 NAND4xp75"},
    {13, "NAND5xp2"},
    {14, "NOR2x1 NOR2x1p5 NOR2x2 NOR2xp33 NOR2xp67"},
    {15, "NOR3x1 NOR3x2 NOR3xp33"},
    {16, "NOR4xp25 NOR4xp75"},
    {17, "NOR5xp2"},
    {18, "OR2x2 OR2x4 OR2x6"},
    {19, "OR3x1 OR3x2 OR3x4"},
    {20, "OR4x1 OR4x2"},
    {21, "OR5x1 OR5x2"},
    {22, "TIEHIx1"},
    {23, "TIELOx1"},
    {24, "XNOR2x1 XNOR2x2 XNOR2xp5"},
    {25, "XOR2x1 XOR2x2 XOR2xp5"},
    {26, "O2A1O1Ixp33 O2A1O1Ixp5"},
    {27, "OA211x2"},
    {28, "OA21x2"},
    {29, "OA221x2"},
    {30, "OA222x2"},
    {31, "OA22x2"},
    {32, "OA31x2"},
    {33, "OA331x1 OA331x2"},
    {34, "OA332x1 OA332x2"},
    {35, "OA333x1 OA333x2"},
    {36, "OA33x2"},
    {37, "OAI211xp5"},
    {38, "OAI21x1 OAI21xp33 OAI21xp5"},
    {39, "OAI221xp5"},
    {40, "OAI222xp33"},
    {41, "OAI22x1 OAI22xp33 OAI22xp5"},
    {42, "OAI311xp33"},
    {43, "OAI31xp33 OAI31xp67"},
    {44, "OAI321xp33"},
    {45, "OAI322xp33"},
    {46, "OAI32xp33"},
    {47, "OAI331xp33"},
    {48, "OAI332xp33"},
    {49, "OAI333xp33"},
    {50, "OAI33xp33"},
    {51, "A2O1A1Ixp33"},
    {52, "A2O1A1O1Ixp25"},
    {53, "AO211x2"},
    {54, "AO21x1 AO21x2"},
    {55, "AO221x1 AO221x2"},
    {56, "AO222x2"},
    {57, "AO22x1 AO22x2"},
    {58, "AO31x2"},
    {59, "AO322x2"},
    {60, "AO32x1 AO32x2"},
    {61, "AO331x1 AO331x2"},
    {62, "AO332x1 AO332x2"},
    {63, "AO333x1 AO333x2"},
    {64, "AO33x2"},
    {65, "AOI211x1 AOI211xp5"},
    {66, "AOI21x1 AOI21xp33 AOI21xp5"},
    {67, "AOI221x1 AOI221xp5"},
    {68, "AOI222xp33"},
    {69, "AOI22x1 AOI22xp33 AOI22xp5"},
    {70, "AOI311xp33"},
    {71, "AOI31xp33 AOI31xp67"},
    {72, "AOI321xp33"},
    {73, "AOI322xp5"},
    {74, "AOI32xp33"},
    {75, "AOI331xp33"},
    {76, "AOI332xp33"},
    {77, "AOI333xp33"},
    {78, "AOI33xp33"},
    {79, "DFFHQNx1 DFFHQNx2 DFFHQNx3"},
    {80, "$_BUF_"},
    {81, "$_NOT_"},
    {82, "$_AND_"},
    {83, "$_ANDNOT_"},
    {84, "$_NAND_"},
    {85, "$_NOR_"},
    {86, "$_OR_"},
    {87, "$_ORNOT_"},
    {88, "$_XNOR_"},
    {89, "$_XOR_"},
    {90, "$_AOI3_"},
    {91, "$_MUX_"},
    {92, "$_NMUX_"},
    {93, "$_OAI3_"},
    {94, "$_DFF_P_"},
    {95, "$_SDFF_PP0_"},
    {96, "$add"},
    {97, "$div"},
    {98, "$eq"},
    {99, "$ge"},
    {100, "$gt"},
    {101, "$le"},
    {102, "$lt"},
    {103, "$mod"},
    {104, "$mul"},
    {105, "$neg"},
    {106, "$ne"},
    {107, "$sub"},
    {108, "$aldff"},
    {109, "$adffe"},
    {110, "$bmux"},
    {111, "$logic_and"},
    {112, "$logic_not"},
    {113, "$logic_or"},
    {114, "$mux"},
    {115, "$not"},
    {116, "$pmux"},
    {117, "$pos"},
    {118, "$and"},
    {119, "$or"},
    {120, "$xor"},
    {121, "$reduce_and"},
    {122, "$reduce_or $reduce_bool"},
    {123, "$dff"},
    {124, "$shl"},
    {125, "$shr"},
};

// Splits names on whitespace and appends "_ASAP7_75t_R" to each name for tags below 80. Row 2, for
// example, gives AND2x2_ASAP7_75t_R, AND2x4_ASAP7_75t_R and AND2x6_ASAP7_75t_R.
std::vector<std::string> names_of(const KindNames& k) {
    std::vector<std::string> out;
    std::istringstream in(k.names);
    for (std::string n; in >> n;) out.push_back(k.tag < 80 ? n + "_ASAP7_75t_R" : n);
    return out;
}

// Each row of kKinds becomes one test instance.
class KindRegistration : public testing::TestWithParam<KindNames> {};

TEST_P(KindRegistration, EveryTypeNameResolvesToIt) {
    const KindNames& k = GetParam();
    for (const std::string& name : names_of(k)) {
        const CellRegistration* reg = find_registration(name);
        ASSERT_NE(reg, nullptr) << name;
        EXPECT_EQ(reg->tag, k.tag) << name;
        // find_constructor must return the very constructor stored in the registration found for
        // the same name.
        EXPECT_EQ(find_constructor(name), reg->constructor) << name;
    }
}

// Lets gtest print a row as its names when showing a failing parameter.
void PrintTo(const KindNames& k, std::ostream* os) { *os << k.names; }

INSTANTIATE_TEST_SUITE_P(Registry, KindRegistration, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<KindNames>& p) {
                             // The instance is named after the row's first name through
                             // type_label: "$_AND_" gives AND, and row 0 gives BUFx10.
                             return test::type_label(names_of(p.param).front());
                         });

// The set drops repeats, so reaching 219 also shows that no name appears in two rows.
TEST(Registry, TableHas219NamesOf126Kinds) {
    std::set<std::string> all;
    for (const KindNames& k : kKinds)
        for (const std::string& name : names_of(k)) all.insert(name);
    EXPECT_EQ(all.size(), 219u);
    EXPECT_EQ(std::size(kKinds), 126u);
}

TEST(Registry, ListHoldsOneRegistrationPerKind) {
    std::map<std::size_t, int> by_name_count;
    std::set<int> tags;
    std::set<std::string> names;
    int nodes = 0;
    // Walks the singly linked list through next() until it returns nullptr.
    for (const CellRegistrar* r = registration_list(); r != nullptr; r = r->next()) {
        ++nodes;
        tags.insert(r->registration().tag);
        const auto expanded = expand_type_names(r->registration());
        // Counts registrations by how many names each expands to.
        ++by_name_count[expanded.size()];
        names.insert(expanded.begin(), expanded.end());
        EXPECT_NE(r->registration().constructor, nullptr);
    }
    EXPECT_EQ(nodes, 126);
    EXPECT_EQ(tags.size(), 126u);
    // With 126 distinct tags and a largest tag of 125, the tags fill 0 to 125 without gaps.
    EXPECT_EQ(*tags.rbegin(), 125);
    EXPECT_EQ(names.size(), 219u);
    // Each key is a name count and each value the number of kinds with that count. The single
    // 16-name and 21-name kinds match rows 0 and 1 above. The total, 86 + 2·23 + 3·13 + 5 + 6 + 16
    // + 21, is 219.
    const std::map<std::size_t, int> expected{{1, 86}, {2, 23}, {3, 13}, {5, 1}, {6, 1}, {16, 1}, {21, 1}};
    EXPECT_EQ(by_name_count, expected);
    EXPECT_EQ(find_registration("NOR2x1_ASAP7_75t_R")->tag, 14);
    EXPECT_EQ(expand_type_names(*find_registration("NAND2x1_ASAP7_75t_R")).size(), 6u);
}

TEST(Registry, SharedKinds) {
    // Names of one kind share a single registration, so the returned pointers are equal.
    EXPECT_EQ(find_registration("$reduce_or"), find_registration("$reduce_bool"));
    EXPECT_EQ(find_registration("BUFx2_ASAP7_75t_R"), find_registration("HB1xp67_ASAP7_75t_R"));
    EXPECT_EQ(find_registration("INVx1_ASAP7_75t_R"), find_registration("CKINVDCx20_ASAP7_75t_R"));
}

TEST(Registry, MatchingIsExact) {
    for (const char* name : {"NAND2xp5_ASAP7_75t_R", "INVx1_ASAP7_75t_R", "CKINVDCx20_ASAP7_75t_R", "$add"})
        EXPECT_NE(find_registration(name), nullptr) << name;
    // clang-format off
    const char* refused[] = {
        "nand2xp5_ASAP7_75t_R", "NAND2XP5_ASAP7_75t_R", "NAND2xp5_asap7_75t_r", "NAND2xp5", "INVx1",
        "CKINVDCx20", "NAND2xp5_ASAP7_75t_R ", " INVx1_ASAP7_75t_R", "INVx1_ASAP7_75t_R\n", "INVx1_ASAP7_75t",
        "INVx1_ASAP7_75t_RR", "$ADD", "$add ", "add", "$_and_", "$_AND", "NAND2_ASAP7_75t_R", "",
        "$mem", "$mem_v2", "$memrd", "$dffe", "$sdff", "$adff", "$dlatch", "$_DFF_N_",
        "$_DFF_PP0_", "$_SDFF_PN0_", "$_DLATCH_P_", "$reduce_xor", "$sshl", "$scopeinfo",
    };
    // clang-format on
    for (const char* name : refused) {
        // Case changes, a missing or extra suffix, surrounding whitespace, a lookalike name and
        // Yosys cells outside the table must all be refused by both lookups.
        EXPECT_EQ(find_registration(name), nullptr) << '"' << name << '"';
        EXPECT_EQ(find_constructor(name), nullptr) << '"' << name << '"';
    }
    // An embedded NUL is a different name, not a terminator.
    EXPECT_EQ(find_registration(std::string_view("$add\0x", 6)), nullptr);
}

TEST(Registry, ExpandsStemsAndEndings) {
    // In the pattern, ';' separates groups. A "stem:endings" group joins the stem to each
    // space-separated ending, and a group without ':' is a whole name. The suffix goes on every
    // name, so "AB:x1 x2;C;D:y" with "_S" gives ABx1_S, ABx2_S, C_S and Dy_S.
    const CellRegistration reg{0, "AB:x1 x2;C;D:y", "_S", nullptr};
    EXPECT_EQ(expand_type_names(reg), (std::vector<std::string>{"ABx1_S", "ABx2_S", "C_S", "Dy_S"}));
    // An empty suffix adds nothing, and ';' alone lists plain names.
    const CellRegistration plain{0, "$reduce_or;$reduce_bool", "", nullptr};
    EXPECT_EQ(expand_type_names(plain), (std::vector<std::string>{"$reduce_or", "$reduce_bool"}));
}

}  // namespace
}  // namespace kelmora
