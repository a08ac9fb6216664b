#include <clocale>
#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Every text format writes numbers with a '.' decimal point.
    std::setlocale(LC_NUMERIC, "C");
    // Pictures drawn by the tests (and by the programs they start) use the
    // fonts of tests/support/fonts.conf, whatever else is installed.
    setenv("FONTCONFIG_FILE", SYLVO_SOURCE_DIR "/tests/support/fonts.conf", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
