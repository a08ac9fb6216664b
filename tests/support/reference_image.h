#pragma once
// Comparing a drawn frame with a reviewed picture: at most 0.5 % of the
// pixels may differ by more than 3 % (ImageMagick's compare). A failing
// frame is kept under <build>/reference_failures with the reference and the
// difference picture. SYLVO_UPDATE_REFERENCE=1 writes the reference anew
// instead (review it before committing).
#include "tests/image/image_test_util.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace sylvo_test {

inline void expect_matches_reference(const QImage& frame, const std::string& reference, const std::string& name)
{
    if (const char* update = std::getenv("SYLVO_UPDATE_REFERENCE"); update && *update == '1') {
        std::filesystem::create_directories(std::filesystem::path(reference).parent_path());
        ASSERT_TRUE(frame.save(QString::fromStdString(reference)));
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(reference)) << reference << " is missing: draw it with SYLVO_UPDATE_REFERENCE=1 and review it";
    const std::string dir = std::string(SYLVO_BINARY_DIR) + "/reference_failures";
    std::filesystem::create_directories(dir);
    const std::string drawn = dir + "/" + name + ".drawn.png";
    const std::string difference = dir + "/" + name + ".difference.png";
    ASSERT_TRUE(frame.save(QString::fromStdString(drawn)));
    std::string out;
    image_test::run_program({"compare", "-metric", "AE", "-fuzz", "3%", reference, drawn, difference}, &out, true);
    const long differing = std::atol(out.c_str());
    const long allowed = static_cast<long>(frame.width()) * frame.height() / 200;
    EXPECT_LE(differing, allowed) << name << ": " << out << " pixels differ; see " << dir;
    if (differing <= allowed && out.find_first_not_of("0123456789. e+") == std::string::npos) {
        std::filesystem::remove(drawn);
        std::filesystem::remove(difference);
    } else if (std::filesystem::exists(reference)) {
        std::filesystem::copy_file(reference, dir + "/" + name + ".reference.png",
                                   std::filesystem::copy_options::overwrite_existing);
    }
}

} // namespace sylvo_test
