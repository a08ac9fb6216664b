#pragma once
// The graphs of the file drivers' tests: a root, a scratch directory, export
// groups made of triangle fans, and texture images of a chosen channel
// count cached under files of their own. Textures and the status text are
// cleared after each test.
#include "image/image.h"
#include "runtime/texture_cache.h"
#include "tests/export/export_graph.h"
#include "tests/support/paths.h"
#include "view/view_bridge.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <string>
#include <vector>

namespace export_test {

class DriverGraph : public testing::Test {
protected:
    void SetUp() override
    {
        root = cro_object_new(fixtures::holder_class, 2, nullptr);
        dir = sylvo_test::scratch_dir();
    }
    void TearDown() override
    {
        release(root);
        Texture_cache_reset();
        ViewClearStatusText();
    }
    // A group of `triangles` triangles in a fan, its first point at `first`,
    // its material named after the group unless a name is given.
    cro_object* group(const std::string& name, int triangles, P first = {0, 0, 0}, const char* material = nullptr)
    {
        const char* kept = keep(name);
        cro_object* holder = gfx_holder(root);
        GFX_get(holder)->group = kept;
        GFX_get(holder)->export_material = material ? material : kept;
        std::vector<P> points{first};
        for (int i = 0; i <= triangles; ++i)
            points.push_back({static_cast<float>(i), 1, 0});
        cro_object* r = ring(holder, points);
        for (int i = 0; i < triangles; ++i)
            tri(pt(r, 0), pt(r, i + 1), pt(r, i + 2));
        return holder;
    }
    // An image file name in the scratch directory whose cached image has
    // that many channels.
    const char* texture(const std::string& file, int channels)
    {
        const char* path = keep(dir + "/" + file);
        std::ofstream(path) << "image";
        Image* image = Image_init(Image_new());
        image->channels = static_cast<int16_t>(channels);
        EXPECT_EQ(Texture_image_add(image, path), 1);
        return path;
    }
    // A text the graph may point at for the test's whole life.
    const char* keep(const std::string& text)
    {
        kept_.push_back(text);
        return kept_.back().c_str();
    }
    cro_object* root = nullptr;
    std::string dir;

private:
    std::deque<std::string> kept_;
};

} // namespace export_test
