#pragma once
// Shared by the renderer's tests: a fresh renderer state per test, the
// renderer's messages collected, and scene texts read from a string.
#include "render/shade_reader.h"
#include "render/shade_scene.h"
#include "render/shade_state.h"
#include "runtime/formula.h"
#include "runtime/text_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace render_test {

// Collects what the renderer's two printers are handed while alive.
class Printed {
public:
    Printed()
    {
        errors().clear();
        messages().clear();
        Shade_error_printer_set([](const char* t) { errors() += t; });
        Shade_message_printer_set([](const char* t) { messages() += t; });
    }
    ~Printed() { Shade_printers_reset(); }
    Printed(const Printed&) = delete;
    Printed& operator=(const Printed&) = delete;
    static std::string& errors()
    {
        static std::string text;
        return text;
    }
    static std::string& messages()
    {
        static std::string text;
        return text;
    }
};

// Every test starts from a fresh process's renderer state with a new scene
// and the generator at seed 1, and leaves nothing behind.
class Scene : public testing::Test {
protected:
    void SetUp() override
    {
        Shade_state_clear();
        ASSERT_EQ(Shade_init(), 1);
        SF_random_seed(1);
    }
    void TearDown() override { Shade_state_clear(); }
};

// Reads from a text the way a scene reader does: the tokenizer is open on
// the text for the object's life. A text input ends with an empty line, as
// every text the tokenizer is handed does.
class TextInput {
public:
    explicit TextInput(const std::string& text)
        : open_(scope_.ok() && Text_string_open((text + "\n\n").c_str()))
    {
    }
    ~TextInput()
    {
        if (open_)
            Text_string_close();
    }
    TextInput(const TextInput&) = delete;
    TextInput& operator=(const TextInput&) = delete;
    bool ok() const { return open_; }

private:
    TextReaderScope scope_;
    bool open_;
};

// Reads a scene text into the scene's lists (the current scene grows).
inline int read_scene(const std::string& text);

// A scene the engine works on: the shading-state table made (its first
// state cleared), and scene() reads a text, checks its triangles, prepares
// its textures and makes its lists the engine's.
class Engine : public Scene {
protected:
    void SetUp() override
    {
        Scene::SetUp();
        ASSERT_NE(Shade_parallel_setup(), nullptr);
        state_ = Shade_state_first();
        *state_ = ShadeState{};
    }
    void TearDown() override
    {
        Shade_parallel_free();
        Scene::TearDown();
    }
    void scene(const std::string& text)
    {
        Printed printed;
        ASSERT_EQ(read_scene(text), 1) << Printed::errors();
        ASSERT_EQ(Shade_triangles_check(Shade_scene.triangles, Shade_scene.vertices), 1);
        Shade_textures_prepare();
        Shade_engine_arrays_set(Shade_scene.triangles, Shade_scene.vertices);
    }
    ShadeState* state_ = nullptr;
};

inline int read_scene(const std::string& text)
{
    return Shade_read_commands(text.c_str(), Shade_scene.triangles, Shade_scene.vertices);
}

// One text of a table of texts that must fail: in a new scene, it fails
// with exactly these messages.
struct FailingText {
    const char* text;
    const char* errors;
};

inline void expect_read_fails(const FailingText& c)
{
    SCOPED_TRACE(c.text);
    ASSERT_EQ(Shade_init(), 1);
    Printed printed;
    EXPECT_EQ(read_scene(c.text), 0);
    EXPECT_EQ(Printed::errors(), c.errors);
}

inline void expect3(const float* v, float x, float y, float z, double tolerance = 1e-6)
{
    EXPECT_NEAR(v[0], x, tolerance);
    EXPECT_NEAR(v[1], y, tolerance);
    EXPECT_NEAR(v[2], z, tolerance);
}

} // namespace render_test
