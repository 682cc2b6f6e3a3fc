#include "tools/TreeValues.h"

#include "features/Record.h"
#include "foundation/Value.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

struct TreeCase {
    int zone;
    double health;
    int diameter;
    int pdbe0, pdbe1, pfte0, pfte1;
};

TEST(TreeValues, ReplacementCountsAndValues)
{
    const TreeCase cases[] = {
        {4, 3, 85, 40, 8, 1120000, 230000},
        {4, 4.5, 85, 50, 12, 1400000, 350000},
        {4, 2, 85, 20, 4, 560000, 20000},
        {7, 3, 85, 0, 0, 0, 0},
        {8, 3, 85, 99999, 99999, 1, 1},
        {0, 3, 85, 99999, 99999, 1, 1},
        {1, 4, 0, 5, 1, 150000, 30000},       // category A
        {1, 4, 30, 10, 2, 300000, 60000},     // 30 is B
        {1, 4, 200, 35, 7, 1050000, 350000},  // 200 is E
        {1, 4, -9999, 35, 7, 1050000, 350000}, // missing is E
        {6, 2.5, 150, 25, 5, 700000, 140000}, // 2.5 is class 2
        {6, 2.49, 150, 25, 5, 700000, 140000}, // 2.49 is class 3 (same row values)
        {5, 2.49, 150, 25, 5, 700000, 140000},
        {5, 2.5, 150, 50, 8, 1400000, 230000},
    };
    for (const TreeCase& c : cases) {
        const TreeValues::TreeValue v = TreeValues::ComputeTreeValue(c.zone, c.health, c.diameter);
        EXPECT_EQ(v.pdbe0, c.pdbe0) << c.zone << " " << c.health << " " << c.diameter;
        EXPECT_EQ(v.pdbe1, c.pdbe1) << c.zone << " " << c.health << " " << c.diameter;
        EXPECT_EQ(v.pfte0, c.pfte0) << c.zone << " " << c.health << " " << c.diameter;
        EXPECT_EQ(v.pfte1, c.pfte1) << c.zone << " " << c.health << " " << c.diameter;
    }
    ASSERT_TRUE(TreeValues::LoadValueTables());
    EXPECT_EQ(TreeValues::ReplacementCountTable().GetCount(), 30);
    EXPECT_EQ(TreeValues::ReplacementValueTable().GetCount(), 30);
}

TEST(TreeValues, Classes)
{
    EXPECT_EQ(TreeValues::HealthClass(4), 1);
    EXPECT_EQ(TreeValues::HealthClass(3.99), 2);
    EXPECT_EQ(TreeValues::HealthClass(2.5), 2);
    EXPECT_EQ(TreeValues::HealthClass(2.49), 3);
    EXPECT_EQ(TreeValues::HealthClass(std::numeric_limits<double>::quiet_NaN()), 3);
    const struct {
        int d;
        char k;
    } diameters[] = {{0, 'A'}, {29, 'A'}, {30, 'B'}, {79, 'B'}, {80, 'C'}, {119, 'C'}, {120, 'D'},
        {199, 'D'}, {200, 'E'}, {1000000, 'E'}, {-1, 'E'}, {-9999, 'E'}};
    for (const auto& c : diameters)
        EXPECT_EQ(TreeValues::DiameterCategory(c.d), c.k) << c.d;
}

TEST(TreeValues, EnvironmentalValues)
{
    const struct {
        int d;
        double h, s;
        const char* species;
        double co2, o2, leaf;
    } cases[] = {
        // The same as the formula evaluated with float32 constants in python.
        {40, 10, 4, "Tilia europaea", 194.83956204817332, 233.8074837484823, 54},
        {40, 10, 4, "Quercus robur", 136.38769473441573, 150.02646745959333, 32.4},
        {40, 10, 4, nullptr, 136.38769473441573, 150.02646745959333, 32.4},
        {40, 10, 4, "TILIA EUROPAEA", 194.83956204817332, 233.8074837484823, 54},
        {40, 10, 3, "Tilia europaea", 0.7 * 194.83956204817332, 0.7 * 233.8074837484823, 54},
        {40, 10, 2, "Tilia europaea", 0.4 * 194.83956204817332, 0.4 * 233.8074837484823, 54},
        {0, 10, 4, "Tilia europaea", 0, 0, 0},
        {0, 10, 4, "x", 0, 0, 0},
    };
    for (const auto& c : cases) {
        const TreeValues::EnvValues v = TreeValues::ComputeEnvValues(c.d, c.h, c.s, c.species);
        EXPECT_DOUBLE_EQ(v.co2, c.co2) << c.d << " " << (c.species ? c.species : "-");
        EXPECT_DOUBLE_EQ(v.o2, c.o2) << c.d << " " << (c.species ? c.species : "-");
        EXPECT_DOUBLE_EQ(v.leaf, c.leaf) << c.d << " " << (c.species ? c.species : "-");
    }
    // The small-tree factor 0.4 from 28 cm down.
    const TreeValues::EnvValues small = TreeValues::ComputeEnvValues(28, 10, 4, "Tilia europaea");
    const TreeValues::EnvValues big = TreeValues::ComputeEnvValues(29, 10, 4, "Tilia europaea");
    EXPECT_NEAR(small.co2 / 28, 0.4 / 0.6 * big.co2 / 29, 1e-9);
    // A huge diameter does not overflow into a negative value.
    EXPECT_GT(TreeValues::ComputeEnvValues(1000000, 10, 4, nullptr).co2, 0);
}

// The environmental values beside numpy's float32 evaluation of the same
// formula: the divisor and the constants are single-precision numbers used at
// double precision. numpy also confirms the published checkpoints.
TEST(TreeValues, EnvironmentalValuesMatchAFloat32Evaluation)
{
    const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    const std::string script = TestFiles::TempFolder("treevalues", "numpy") + "env.py";
    TestFiles::WriteAll(script, R"(
import sys
import numpy as np
f = np.float32
def env(d, h, s, listed):
    divisor = float(f(d) if listed else f(d) / f(0.7))
    k = 0.4 if d <= 28 else 0.6
    base = (d * d) * h * float(f(0.508523)) * k * float(f(1.59645)) / divisor if divisor > 0 else 0.0
    co2 = (1.0 if s >= 4 else 0.7 if s >= 3 else 0.4) * base
    return co2, co2 * float(f(1.2) if listed else f(1.1)), d * 27 / 100 * (5 if listed else 3)
for listed, values in ((True, (194.83956204817332, 233.8074837484823, 54)),
                       (False, (136.38769473441573, 150.02646745959333, 32.4))):
    co2, o2, leaf = env(40, 10, 4, listed)
    assert (co2, o2, round(leaf, 9)) == values, (co2, o2, leaf)
for line in sys.stdin:
    d, h, s, listed = line.split()
    print(*map(repr, env(int(d), float(h), float(s), listed == "1")))
)");
    const struct {
        int d;
        double h, s;
        const char* species;
    } cases[] = {
        {40, 10, 4, "Tilia europaea"}, {40, 10, 4, "Quercus robur"}, {28, 7.5, 3.5, "Acer campestre"},
        {29, 7.5, 3.5, "Acer campestre"}, {29, 12.25, 2.99, nullptr}, {37, 13.3, 3, "Ulmus sp."},
        {123, 21.7, 4.5, "Fraxinus excelsior"}, {1, 2, 1, "Salix alba"}, {3, 0.5, 0, "x"},
        {0, 10, 4, "Populus sp."}, {457, 31.1, 3.25, "Platanus acerifolia"}, {999, 40, 4, "Quercus"},
    };
    std::ostringstream input;
    for (const auto& c : cases)
        input << c.d << ' ' << c.h << ' ' << c.s << ' ' << TreeValues::IsInSpeciesList(c.species) << '\n';
    TestFiles::WriteAll(script + ".in", input.str());
    const std::string said = TestFiles::RunCommand(python + " '" + script + "' < '" + script + ".in' 2>&1");
    std::istringstream out(said);
    for (const auto& c : cases) {
        double co2, o2, leaf;
        ASSERT_TRUE(out >> co2 >> o2 >> leaf) << said;
        const TreeValues::EnvValues v = TreeValues::ComputeEnvValues(c.d, c.h, c.s, c.species);
        EXPECT_DOUBLE_EQ(v.co2, co2) << c.d << " " << c.h << " " << c.s;
        EXPECT_DOUBLE_EQ(v.o2, o2) << c.d << " " << c.h << " " << c.s;
        EXPECT_DOUBLE_EQ(v.leaf, leaf) << c.d << " " << c.h << " " << c.s;
    }
}

TEST(TreeValues, SpeciesList)
{
    EXPECT_TRUE(TreeValues::IsInSpeciesList("Tilia europaea"));
    EXPECT_TRUE(TreeValues::IsInSpeciesList("tilia europaea"));
    EXPECT_TRUE(TreeValues::IsInSpeciesList("Populus nigra ''Italica''"));
    EXPECT_TRUE(TreeValues::IsInSpeciesList("Ulmus sp."));
    EXPECT_FALSE(TreeValues::IsInSpeciesList("Tilia europaea "));
    EXPECT_FALSE(TreeValues::IsInSpeciesList("Tilia"));
    EXPECT_FALSE(TreeValues::IsInSpeciesList(""));
    EXPECT_FALSE(TreeValues::IsInSpeciesList(nullptr));
}

void AddCell(Record& r, int type, const char* name)
{
    Property p;
    p.SetType(type);
    p.name.Set(name);
    r.values.Add(p);
}

// Cells of every kind: the inputs are read and the outputs written by kind.
TEST(TreeValues, RecordCellsByKind)
{
    Record tree;
    AddCell(tree, ValueString, "TORZSATM_2"); // 0: diameter as text
    AddCell(tree, ValueReal, "EG_K_PONT");    // 1
    AddCell(tree, ValueInt, "MAGASSAG_1");    // 2
    AddCell(tree, ValueInt, "pdbe0");         // 3
    AddCell(tree, ValueReal, "pdbe1");        // 4
    AddCell(tree, ValueString, "pfte0");      // 5
    AddCell(tree, ValueInt, "pfte1");         // 6
    AddCell(tree, ValueString, "LATIN_NEV");  // 7
    tree.values[0].SetText("85.7");
    tree.values[1].SetReal(3);
    tree.values[2].SetInt(10);
    tree.values[7].SetText("Tilia europaea");

    TreeValueCalc calc;
    calc.diamField = 0;
    calc.healthField = 1;
    calc.heightField = 2;
    calc.out[0] = 3;
    calc.out[1] = 4;
    calc.out[2] = 5;
    calc.out[3] = 6;
    ASSERT_TRUE(calc.CalcTreeValue(4, tree));
    EXPECT_EQ(tree.values[3].GetInt(), 40);
    EXPECT_DOUBLE_EQ(tree.values[4].GetReal(), 8);
    EXPECT_STREQ(tree.values[5].GetText(), "1120000");
    EXPECT_EQ(tree.values[6].GetInt(), 230000);

    // Environmental values into a real, an int and a text cell.
    tree.values[0].SetText("40");
    tree.values[1].SetReal(4);
    calc.out[0] = 4;
    calc.out[1] = 3;
    calc.out[2] = 5;
    calc.out[3] = 7;
    ASSERT_TRUE(calc.CalcEnvValues(tree));
    EXPECT_DOUBLE_EQ(tree.values[4].GetReal(), 194.83956204817332);
    EXPECT_EQ(tree.values[3].GetInt(), 233);
    EXPECT_STREQ(tree.values[5].GetText(), "54");

    // A field outside the record stops the writes and fails.
    calc.out[1] = 99;
    EXPECT_FALSE(calc.CalcEnvValues(tree));
    calc.out[0] = 3;
    calc.out[1] = 4;
    calc.out[2] = -1;
    EXPECT_FALSE(calc.CalcTreeValue(4, tree));

    // Broken inputs: text without a number, NaN height; nothing non-finite is stored.
    tree.values[0].SetText("abc");
    tree.values[2].SetType(ValueReal);
    tree.values[2].SetReal(std::numeric_limits<double>::quiet_NaN());
    calc.out[0] = 4;
    calc.out[1] = 4;
    calc.out[2] = 4;
    calc.out[3] = 7;
    ASSERT_TRUE(calc.CalcEnvValues(tree));
    EXPECT_DOUBLE_EQ(tree.values[4].GetReal(), 0);
}

} // namespace
