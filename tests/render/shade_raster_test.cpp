// The index image: exact coverage of pixel centres, the nearest triangle,
// ties, both faces, left-out triangles, near-plane clipping, and random
// triangles against a brute-force test of every pixel centre.
#include "image/image.h"
#include "render/shade_projection.h"
#include "render/shade_raster.h"
#include "tests/render/shading_scene.h"
#include "tests/support/gl_context.h"

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <random>
#include <vector>

namespace {

class Raster : public render_test::Shading {
protected:
    void SetUp() override
    {
        Shading::SetUp();
        // Screen coordinates are scene x and y (the view-projection is the
        // identity); every point lies 100 in front of the camera.
        for (float* m : {Shade_scene.view_matrix, Shade_scene.projection, Shade_scene.view_projection})
            for (int i = 0; i < 16; ++i)
                m[i] = i % 5 == 0 ? 1.0f : 0.0f;
        Shade_scene.view_matrix[13] = 100;
        surface_ = surface("s");
    }
    void TearDown() override
    {
        Image_free(image_);
        Shading::TearDown();
    }
    // A triangle with screen corners (x, y, depth).
    int tri(const float (&p)[3][3])
    {
        int v[3];
        for (int i = 0; i < 3; ++i)
            v[i] = vertex(p[i][0], p[i][1], p[i][2]);
        return triangle(v[0], v[1], v[2], surface_);
    }
    using Corners = std::array<std::array<float, 3>, 3>;
    // n random triangles in screen coordinates: each about a random centre
    // in the spread, corners within size of it, depths near a random one.
    std::vector<Corners> random_triangles(unsigned seed, int n, float spread, float size, float z_low, float z_high,
                                          float z_spread)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> coord(-spread, spread), unit(-1, 1), depth(z_low, z_high);
        std::vector<Corners> out;
        for (int k = 0; k < n; ++k) {
            float p[3][3];
            const float cx = coord(random), cy = coord(random), z = depth(random);
            for (auto& c : p) {
                c[0] = cx + unit(random) * size;
                c[1] = cy + unit(random) * size;
                c[2] = z + std::fabs(unit(random)) * z_spread;
            }
            tri(p);
            out.push_back({{{p[0][0], p[0][1], p[0][2]}, {p[1][0], p[1][1], p[1][2]}, {p[2][0], p[2][1], p[2][2]}}});
        }
        return out;
    }
    void make(int w, int h)
    {
        Image_free(image_);
        image_ = Shade_index_image_make(Shade_scene.triangles, Shade_scene.vertices, w, h);
        ASSERT_NE(image_, nullptr);
    }
    uint32_t at(int x, int y) const { return image_->pixels[y * image_->width + x] & 0xFFFFFF; }
    ShadeSurface* surface_ = nullptr;
    Image* image_ = nullptr;
};

TEST_F(Raster, SquareOnPixelBoundariesFillsExactlyItsRectangle)
{
    // Pixels 2..5 by 1..3 of a 10 x 8 picture: x' = px / 5 - 1, y' = py / 4 - 1.
    const float x0 = 2 / 5.0f - 1, x1 = 6 / 5.0f - 1, y0 = 1 / 4.0f - 1, y1 = 4 / 4.0f - 1;
    tri({{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}});
    tri({{x0, y0, 0}, {x1, y1, 0}, {x0, y1, 0}}); // shares the diagonal
    make(10, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const bool in = x >= 2 && x <= 5 && y >= 1 && y <= 3;
            EXPECT_EQ(at(x, y) != 0, in);
        }
}

TEST_F(Raster, NearestWinsTiesGoToTheLowerNumberBothFacesDrawn)
{
    const int far = tri({{-1, -1, 0.5f}, {1, -1, 0.5f}, {-1, 1, 0.5f}});
    const int near = tri({{-1, -1, 0.2f}, {-1, 1, 0.2f}, {1, -1, 0.2f}}); // wound the other way
    const int tie = tri({{-1, -1, 0.2f}, {1, -1, 0.2f}, {-1, 1, 0.2f}});
    make(4, 4);
    EXPECT_EQ(at(0, 0), static_cast<uint32_t>(near));
    EXPECT_NE(far, near);
    EXPECT_NE(tie, near);
    EXPECT_EQ(at(3, 3), 0u); // beyond the diagonal
}

TEST_F(Raster, HiddenTrianglesAndShadowObjectsAreLeftOut)
{
    const int shadow_only = tri({{-1, -1, 0.1f}, {1, -1, 0.1f}, {-1, 1, 0.1f}});
    Shade_scene.triangles->items[shadow_only].flags |= SHADE_TRI_SHADOW_OBJECT;
    const int behind = tri({{-1, -1, 0.2f}, {1, -1, 0.2f}, {-1, 1, 0.2f}});
    for (int i = 0; i < 3; ++i) // every vertex 200 behind the camera
        Shade_scene.vertices->items[Shade_scene.triangles->items[behind].vertex[i]].position[1] = -300;
    const int seen = tri({{-1, -1, 0.5f}, {1, -1, 0.5f}, {-1, 1, 0.5f}});
    make(4, 4);
    EXPECT_EQ(at(0, 0), static_cast<uint32_t>(seen));
}

TEST_F(Raster, TrianglesCutByTheNearPlaneKeepTheirFrontPart)
{
    // A triangle standing in depth: scene y is the distance, x and z map to
    // the screen by a projection that divides by the distance.
    float* v = Shade_scene.view_matrix;
    v[13] = 0;
    float* p = Shade_scene.projection;
    // Camera space (x, d, z) to clip space (x, z, d - 2, d): x / d, z / d.
    for (int i = 0; i < 16; ++i)
        p[i] = 0;
    p[0] = 1;     // x -> x
    p[9] = 1;     // z -> y
    p[6] = 1;     // d -> z
    p[7] = 1;     // d -> w
    p[14] = -2;   // z - 2
    std::copy(p, p + 16, Shade_scene.view_projection);
    Shade_near_set(1);
    const int k = tri({{-4, 4, -0.5f}, {4, 4, -0.5f}, {0, -4, -0.5f}}); // its tip behind the camera
    make(16, 16);
    ASSERT_TRUE(Shade_scene.triangles->items[k].flags & SHADE_TRI_CLIPPED);
    // The part in front runs from the near plane (d = 1, seen at y' = -0.5)
    // to the far edge (d = 4, y' = -0.125); nearer than the near plane
    // nothing is drawn.
    for (int y = 0; y < 16; ++y) {
        SCOPED_TRACE(y);
        const double screen_y = (y + 0.5) / 8 - 1;
        EXPECT_EQ(at(8, y) != 0, screen_y > -0.5 && screen_y < -0.125);
    }
    EXPECT_EQ(at(8, 5), static_cast<uint32_t>(k));
}

TEST_F(Raster, RandomTrianglesAgreeWithABruteForceTest)
{
    const int w = 37, h = 29, n = 60;
    struct Corner {
        double x, y, z;
    };
    std::vector<std::array<Corner, 3>> tris;
    for (const Corners& p : random_triangles(5, n, 1.2f, 0.6f, 0, 1, 0.2f)) {
        std::array<Corner, 3> t;
        for (size_t i = 0; i < 3; ++i)
            t[i] = {(p[i][0] + 1.0) * 0.5 * w, (p[i][1] + 1.0) * 0.5 * h, p[i][2]};
        tris.push_back(t);
    }
    make(w, h);
    int compared = 0, covered = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            double best = INFINITY, second = INFINITY, edge_gap = INFINITY;
            int winner = 0;
            for (int k = 0; k < n; ++k) {
                const auto& c = tris[static_cast<size_t>(k)];
                // Weights by solving p = c0 + s (c1 - c0) + t (c2 - c0).
                const double ax = c[1].x - c[0].x, ay = c[1].y - c[0].y, bx = c[2].x - c[0].x, by = c[2].y - c[0].y;
                const double det = ax * by - ay * bx;
                if (det == 0)
                    continue;
                const double s = ((px - c[0].x) * by - (py - c[0].y) * bx) / det;
                const double t = (ax * (py - c[0].y) - ay * (px - c[0].x)) / det;
                const double m = std::min({s, t, 1 - s - t});
                edge_gap = std::min(edge_gap, std::fabs(m) * std::sqrt(std::fabs(det)));
                if (m < 0)
                    continue;
                const double z = c[0].z + s * (c[1].z - c[0].z) + t * (c[2].z - c[0].z);
                if (z < best) {
                    second = best;
                    best = z;
                    winner = k + 1;
                } else {
                    second = std::min(second, z);
                }
            }
            if (edge_gap < 1e-4 || second - best < 1e-5)
                continue; // on an edge, or two depths too close to call
            ++compared;
            covered += winner != 0;
            ASSERT_EQ(at(x, y), static_cast<uint32_t>(winner)) << x << "," << y;
        }
    EXPECT_GT(compared, w * h / 2);
    EXPECT_GT(covered, 100);
}

TEST_F(Raster, AgreesWithMesaButNearEdges)
{
    // The same triangles drawn by OpenGL in flat colours that spell their
    // numbers, nearest depth first with ties to the one drawn first.
    constexpr int kSize = 48, n = 40;
    sylvo_test::OffscreenGL gl(kSize);
    ASSERT_TRUE(gl.ok());
    const std::vector<Corners> tris = random_triangles(9, n, 1.1f, 0.66f, -0.9f, 0.9f, 0.09f);
    make(kSize, kSize);
    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DITHER);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glShadeModel(GL_FLAT);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBegin(GL_TRIANGLES);
    for (int k = 0; k < n; ++k) {
        const int id = k + 1;
        glColor3ub(static_cast<GLubyte>(id & 0xFF), static_cast<GLubyte>((id >> 8) & 0xFF), 0);
        for (const auto& v : tris[static_cast<size_t>(k)])
            glVertex3f(v[0], v[1], v[2]);
    }
    glEnd();
    std::vector<uint8_t> rgba(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    int compared = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Within 1/64 pixel of an edge either answer serves; so do depths
            // too close for the depth buffer to tell apart.
            const double px = x + 0.5, py = y + 0.5;
            bool near = false;
            for (const auto& t : tris) {
                for (int i = 0; i < 3; ++i) {
                    const auto& a = t[static_cast<size_t>(i)];
                    const auto& b = t[static_cast<size_t>((i + 1) % 3)];
                    const double ax = (a[0] + 1) * kSize / 2, ay = (a[1] + 1) * kSize / 2;
                    const double bx = (b[0] + 1) * kSize / 2, by = (b[1] + 1) * kSize / 2;
                    const double len = std::hypot(bx - ax, by - ay);
                    const double d = ((bx - ax) * (py - ay) - (by - ay) * (px - ax)) / (len > 0 ? len : 1);
                    near = near || std::fabs(d) < 1.0 / 64;
                }
            }
            if (near)
                continue;
            ++compared;
            const uint8_t* c = &rgba[static_cast<size_t>(y * kSize + x) * 4];
            const uint32_t theirs = c[0] | (c[1] << 8);
            const uint32_t mine = at(x, y);
            if (mine != theirs) {
                // Only a near tie in depth may differ.
                const auto depth_at = [&](uint32_t k) {
                    const auto& t = tris[k - 1];
                    const double ax = t[1][0] - t[0][0], ay = t[1][1] - t[0][1], bx = t[2][0] - t[0][0],
                                 by = t[2][1] - t[0][1];
                    const double sx = px / kSize * 2 - 1 - t[0][0], sy = py / kSize * 2 - 1 - t[0][1];
                    const double det = ax * by - ay * bx;
                    const double u = (sx * by - sy * bx) / det, v = (ax * sy - ay * sx) / det;
                    return t[0][2] + u * (t[1][2] - t[0][2]) + v * (t[2][2] - t[0][2]);
                };
                ASSERT_TRUE(mine && theirs) << x << "," << y << ": " << mine << " vs " << theirs;
                EXPECT_LT(std::fabs(depth_at(mine) - depth_at(theirs)), 1e-4) << x << "," << y;
            }
        }
    EXPECT_GT(compared, kSize * kSize * 3 / 4);
}

} // namespace
