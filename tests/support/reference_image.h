#pragma once
// Comparing a drawn frame with a reviewed picture: at most 0.5 % of the
// pixels may differ by more than 3 % (ImageMagick's compare). A failing
// frame is kept under <build>/reference_failures with the reference and the
// difference picture. A missing reference fails. SYLVO_UPDATE_REFERENCE=1
// writes the references that are missing or no longer match instead (and
// says which: review them before committing).
#include "tests/image/image_test_util.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace sylvo_test {

inline bool updating_references()
{
    const char* update = std::getenv("SYLVO_UPDATE_REFERENCE");
    return update && *update == '1';
}

inline void expect_matches_reference(const QImage& frame, const std::string& reference, const std::string& name)
{
    const bool update = updating_references();
    if (!update) {
        ASSERT_TRUE(std::filesystem::exists(reference))
            << reference << " is missing: draw it with SYLVO_UPDATE_REFERENCE=1 and review it";
    }
    const std::string dir = std::string(SYLVO_BINARY_DIR) + "/reference_failures";
    std::filesystem::create_directories(dir);
    const std::string drawn = dir + "/" + name + ".drawn.png";
    const std::string difference = dir + "/" + name + ".difference.png";
    ASSERT_TRUE(frame.save(QString::fromStdString(drawn)));
    long differing = -1;
    std::string out;
    if (std::filesystem::exists(reference)) {
        image_test::run_program({"compare", "-metric", "AE", "-fuzz", "3%", reference, drawn, difference}, &out, true);
        if (out.find_first_not_of("0123456789. e+") == std::string::npos)
            differing = std::atol(out.c_str());
    }
    const long allowed = static_cast<long>(frame.width()) * frame.height() / 200;
    const bool matches = differing >= 0 && differing <= allowed;
    if (update && !matches) {
        std::filesystem::create_directories(std::filesystem::path(reference).parent_path());
        ASSERT_TRUE(frame.save(QString::fromStdString(reference)));
        std::printf("wrote %s: review it\n", reference.c_str());
    } else if (!update) {
        EXPECT_TRUE(matches) << name << ": " << out << " pixels differ (" << allowed << " allowed); see " << dir;
    }
    if (matches || update) {
        std::filesystem::remove(drawn);
        std::filesystem::remove(difference);
    } else {
        std::filesystem::copy_file(reference, dir + "/" + name + ".reference.png",
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

} // namespace sylvo_test
