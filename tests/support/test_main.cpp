#include <clocale>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Every text format writes numbers with a '.' decimal point.
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
