#pragma once
// What the code under test prints on the standard output while in scope.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace sylvo_test {

class StdoutCapture {
public:
    StdoutCapture() { testing::internal::CaptureStdout(); }
    // Call once: ends the capture.
    std::string text()
    {
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }
};

} // namespace sylvo_test
