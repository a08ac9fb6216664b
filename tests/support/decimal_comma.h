#pragma once
// A locale whose decimal separator is a comma, for the tests that show a
// writer's bytes do not depend on the locale.
#include <functional>

namespace sylvo_test {

// Sets such a locale for the whole process (made from the system's locale
// sources when none is installed); false when there is none. The caller
// restores its own afterwards.
bool decimal_comma_locale();

// Runs body under such a locale (expecting printf to write "0,5") and
// restores the locale before; false, without running body, when none can
// be made (the caller skips its test).
bool in_decimal_comma_locale(const std::function<void()>& body);

} // namespace sylvo_test
