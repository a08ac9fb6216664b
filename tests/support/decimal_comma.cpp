/*
 * Switches the C locale to one that writes a decimal comma, building one with localedef if none is
 * installed, and restores the previous locale after running a body inside it.
 */
#include "tests/support/decimal_comma.h"

#include "tests/support/paths.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace sylvo_test {

bool decimal_comma_locale()
{
    // Tries installed locales first.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_ALL, name))
            return true;
    const std::string dir = scratch_dir();
    QProcess p;
    p.start("localedef", QStringList{"-i", "de_DE", "-f", "UTF-8", QString::fromStdString(dir + "/de_DE.UTF-8")});
    if (!p.waitForFinished(120000))
        return false;
    // Points the C library at the scratch folder, where localedef built de_DE.UTF-8 if it
    // succeeded.
    setenv("LOCPATH", dir.c_str(), 1);
    return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

bool in_decimal_comma_locale(const std::function<void()>& body)
{
    // Copied into a string because the pointer setlocale returns may change on the next call.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (!decimal_comma_locale())
        return false;
    char probe[16];
    std::snprintf(probe, sizeof probe, "%g", 0.5);
    EXPECT_STREQ(probe, "0,5"); // the locale is in force
    body();
    std::setlocale(LC_ALL, saved.c_str());
    // After restoring, LC_NUMERIC is forced to "C" so later number formatting uses a point.
    std::setlocale(LC_NUMERIC, "C");
    return true;
}

} // namespace sylvo_test
