#include <cmath>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "features/LinearSystem.h"

namespace {

bool Fill(LinearSystem& s, int n, std::initializer_list<double> a, std::initializer_list<double> b)
{
    if (!s.SetSize(n))
        return false;
    int i = 0;
    for (double v : a)
        s.matrix[i++] = v;
    i = 0;
    for (double v : b)
        s.b[i++] = v;
    return true;
}

TEST(LinearSystem, SolvesSmallSystems)
{
    struct Case {
        const char* name;
        int n;
        std::initializer_list<double> a, b, x;
    } cases[] = {
        {"two by two", 2, {2, 1, 1, 3}, {5, 10}, {1, 3}},
        {"one by one", 1, {4}, {10}, {2.5}},
        // Largest element in the last row and column: rows and columns both
        // move, and x still comes back in the caller's order of unknowns.
        {"pivot in the corner", 3, {1, 2, 0, 0, 1, 1, 3, 0, 20}, {5, 5, 63}, {1, 2, 3}},
        {"zero in the first element", 3, {0, 1, 2, 1, 0, 3, 4, -3, 8}, {8, 10, 22}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        LinearSystem s;
        ASSERT_TRUE(Fill(s, c.n, c.a, c.b)) << c.name;
        ASSERT_TRUE(s.Solve()) << c.name;
        int i = 0;
        for (double expected : c.x)
            EXPECT_NEAR(s.x[i++], expected, 1e-12) << c.name;
    }
}

TEST(LinearSystem, SingularSystemsAnswerFalse)
{
    struct Case {
        const char* name;
        int n;
        std::initializer_list<double> a, b;
    } cases[] = {
        {"all zero", 2, {0, 0, 0, 0}, {1, 1}},
        {"rank one", 2, {1, 2, 2, 4}, {3, 6}},
        {"zero single element", 1, {0}, {1}},
        {"rank two of three", 3, {1, 2, 3, 2, 4, 6, 1, 0, 1}, {1, 2, 3}},
        {"not a number", 2, {std::nan(""), std::nan(""), std::nan(""), std::nan("")}, {1, 1}},
    };
    for (const Case& c : cases) {
        LinearSystem s;
        ASSERT_TRUE(Fill(s, c.n, c.a, c.b)) << c.name;
        EXPECT_FALSE(s.Solve()) << c.name;
    }

    LinearSystem empty;
    EXPECT_FALSE(empty.Solve());
    EXPECT_FALSE(empty.SetSize(0));
    EXPECT_FALSE(empty.SetSize(-3));
    EXPECT_FALSE(empty.SetSize(1 << 20)); // the matrix would overflow a count
    EXPECT_EQ(empty.n, 0);
    EXPECT_EQ(empty.matrix, nullptr);
}

TEST(LinearSystem, FreeAndReuse)
{
    LinearSystem s;
    ASSERT_TRUE(Fill(s, 2, {2, 1, 1, 3}, {5, 10}));
    s.Free();
    EXPECT_EQ(s.n, 0);
    EXPECT_EQ(s.x, nullptr);
    ASSERT_TRUE(Fill(s, 1, {2}, {1}));
    ASSERT_TRUE(s.Solve());
    EXPECT_EQ(s.x[0], 0.5);
}

TEST(LinearSystem, AgreesWithReferenceSolutions)
{
    std::ifstream file(RAVOLIN_TEST_DATA "/features/reference_solver.txt");
    std::string line;
    int systems = 0;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string tag;
        int n = 0;
        if (!(in >> tag >> n) || tag != "sys")
            continue;
        LinearSystem s;
        ASSERT_TRUE(s.SetSize(n));
        for (int i = 0; i < n * n; ++i)
            in >> s.matrix[i];
        for (int i = 0; i < n; ++i)
            in >> s.b[i];
        std::vector<double> expected(n);
        for (double& v : expected)
            in >> v;
        ASSERT_TRUE(s.Solve()) << "system " << systems;
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(s.x[i], expected[i], 1e-9 * (1 + std::fabs(expected[i])))
                << "system " << systems << " unknown " << i;
        ++systems;
    }
    EXPECT_GT(systems, 40);
}

} // namespace
