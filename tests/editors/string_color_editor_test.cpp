// The string and colour editors in the main window's parameter dock, over
// the example box's primitive: Browse below and outside the working
// directory, texts too long for their field, keystrokes without Return;
// colours in 8 bits, the colour dialog chosen and cancelled.
#include "editors/color_editor.h"
#include "editors/line_edit.h"
#include "editors/string_editor.h"
#include "facade/primitive_handle.h"
#include "model/primitive.h"
#include "tests/editors/editor_window_fixture.h"

#include <QColor>
#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using editor_test::EditorWindowTest;
using editor_test::typeInto;

namespace {

// Fixture that places an SVStringEditor labelled "Texture File" and binds it to the example box's
// texture_file before each test; `other` holds a directory outside scratch that only the browse
// test creates.
class StringEditor : public EditorWindowTest {
protected:
    void SetUp() override
    {
        EditorWindowTest::SetUp();
        // After a fatal failure in the base SetUp, box() and place() cannot be relied on, so the
        // editor is neither made nor bound.
        if (HasFatalFailure())
            return;
        editor = place(new SVStringEditor("Texture File", 1));
        // Each test starts with the field already showing the box's texture_file.
        bindFile();
    }
    void TearDown() override
    {
        // The sibling directory made by the browse test lies outside scratch, so it is removed
        // here, before the base TearDown runs.
        if (!other.empty())
            std::filesystem::remove_all(other);
        EditorWindowTest::TearDown();
    }
    // Reads the model's buffer itself, so checks see what was stored rather than what the field
    // shows.
    char* file() const { return box()->primitive->texture_file; }
    void bindFile()
    {
        bindQuietly([&] { editor->bind(box(), box()->primitive->texture_file); });
    }
    // A copy of the example's texture at a path; its full name.
    std::string textureAt(const std::filesystem::path& path) const
    {
        // std::filesystem::copy_file neither creates missing parent directories nor, by default,
        // overwrites an existing file, so the parents are made first and each path can be used
        // once per test.
        std::filesystem::create_directories(path.parent_path());
        std::filesystem::copy_file(scratch / "checker.ppm", path);
        return path.string();
    }

    SVStringEditor* editor = nullptr;
    std::filesystem::path other;
};

// Fixture that places an SVColorEditor for the DIFFUSE channel but leaves it unbound; a test sets
// the colour it wants, then calls bindBox so the editor reads it.
class ColorEditor : public EditorWindowTest {
protected:
    void SetUp() override
    {
        EditorWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        editor = place(new SVColorEditor(SVColorEditor::DIFFUSE));
    }
    float* diffuse() const { return svPrimitive(box()->primitive).diffuse(); }
    void bindBox()
    {
        bindQuietly([&] { editor->bind(box(), box()->primitive); });
    }
    QColor swatch() const
    {
        // The swatch is checked as painted: grab renders the widget and the centre pixel is taken,
        // away from any edge.
        const QImage image = editor->swatch()->grab().toImage();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }
    // The colour dialog's answer (a colour, or escape) must be queued on boxes before this click,
    // as each test does.
    void chooseInDialog() { QTest::mouseClick(editor->editButton(), Qt::LeftButton); }

    SVColorEditor* editor = nullptr;
};

} // namespace

TEST_F(StringEditor, BrowseMakesNamesBelowTheWorkingDirectoryRelative)
{
    // Relative names are formed against the current directory, so the test first needs scratch to
    // be current.
    ASSERT_EQ(std::filesystem::current_path(), scratch) << "opening the model made its directory current";
    const std::string below = textureAt(scratch / "maps" / "t.ppm");
    // Set before the copy, so TearDown removes the directory even if a later check fails; scratch
    // plus "_elsewhere" is a sibling of scratch, not below it.
    other = scratch.string() + "_elsewhere";
    const std::string elsewhere = textureAt(std::filesystem::path(other) / "t.ppm");
    struct Case {
        std::string chosen;
        const char* stored;
    };
    // A file under scratch is stored relative to it ("maps/t.ppm"); a file in the sibling
    // directory keeps its full path.
    const Case cases[] = {{below, "maps/t.ppm"}, {elsewhere, elsewhere.c_str()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        // Zeroes remembers so each case counts only its own bracket: exactly one per accepted
        // browse.
        resetCounts();
        // The file dialog's answer is queued before the click that opens the dialog.
        boxes->chooseFile(QString::fromStdString(c.chosen));
        QTest::mouseClick(editor->browseButton(), Qt::LeftButton);
        EXPECT_STREQ(file(), c.stored);
        EXPECT_EQ(editor->field()->text(), c.stored);
        EXPECT_EQ(remembers, 1);
    }

    resetCounts();
    boxes->cancelFile();
    QTest::mouseClick(editor->browseButton(), Qt::LeftButton);
    // The last case left the full path stored; a cancelled browse leaves it and opens no bracket.
    EXPECT_STREQ(file(), elsewhere.c_str()) << "Cancel changes nothing";
    EXPECT_EQ(remembers, 0);

    // The full path must survive a save and reload of the model.
    saveAndReopen();
    EXPECT_STREQ(file(), elsewhere.c_str());
}

TEST_F(StringEditor, ATextTooLongForItsFieldIsRefused)
{
    struct Case {
        const char* name;
        bool texture; // else the colour name
        int length;
        bool taken;
        const char* limit;
    };
    // Limits taken from the error text: a colour name holds at most 29 characters and a texture
    // name at most 199; each fitting case sits right at its limit, and each refused case is one or
    // more past it.
    const Case cases[] = {
        {"colour name that fits", false, 29, true, ""},
        {"colour name one too long", false, 30, false, "at most 29."},
        {"40-character colour name", false, 40, false, "at most 29."},
        {"texture name that fits", true, 199, true, ""},
        {"texture name one too long", true, 200, false, "at most 199."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The field pointer and its old text are taken first, so a refused case can be compared
        // with what was there.
        char* field = c.texture ? box()->primitive->texture_name : box()->primitive->color_name;
        const std::string before = field;
        // The same editor is rebound to the colour or texture field for each case.
        bindQuietly([&] {
            if (c.texture)
                editor->bind(box(), box()->primitive->texture_name);
            else
                editor->bind(box(), box()->primitive->color_name);
        });
        resetCounts();
        const QString typed(c.length, 'q');
        // A refused text raises an Error box; its OK is queued before typing so the box is
        // answered and does not wait.
        if (!c.taken)
            boxes->press("OK");
        typeInto(editor->field(), typed);
        if (c.taken) {
            EXPECT_EQ(std::string(field), typed.toStdString());
            EXPECT_EQ(remembers, 1);
            saveAndReopen();
            // Reopening loads the model again, so the field is looked up afresh instead of reusing
            // the old pointer.
            field = c.texture ? box()->primitive->texture_name : box()->primitive->color_name;
            EXPECT_EQ(std::string(field), typed.toStdString()) << "read back";
        } else {
            EXPECT_EQ(std::string(field), before) << "nothing written";
            EXPECT_EQ(editor->field()->text().toStdString(), before) << "the stored text shown again";
            EXPECT_EQ(remembers, 0) << "no bracket";
            ASSERT_FALSE(boxes->seen.empty());
            EXPECT_EQ(boxes->seen.back().title, "Error");
            // For example, 30 and 40 characters both give a message ending "at most 29.".
            EXPECT_TRUE(boxes->seen.back().text.endsWith(c.limit)) << boxes->seen.back().text.toStdString();
        }
    }
}

TEST_F(StringEditor, KeystrokesChangeNothingUntilReturn)
{
    // Copied, because file() points at the model's buffer, which Return will overwrite.
    const std::string before = file();
    editor->field()->clear();
    // The spies are made after clear(), so only the typed keys are counted.
    QSignalSpy keystrokes(editor, &SVStringEditor::textChanged);
    QSignalSpy applied(editor, &SVStringEditor::textReady);
    QTest::keyClicks(editor->field(), "ab");
    // One textChanged per key: "ab" gives 2.
    EXPECT_EQ(keystrokes.count(), 2);
    EXPECT_EQ(file(), before) << "the model waits for Return";
    EXPECT_EQ(remembers, 0);
    // Only Return applies the text: the model then holds "ab" and textReady fires once.
    QTest::keyClick(editor->field(), Qt::Key_Return);
    EXPECT_STREQ(file(), "ab");
    EXPECT_EQ(applied.count(), 1);
}

TEST_F(ColorEditor, EightBitsAComponentEitherWay)
{
    const float half[3] = {0.5f, 0.5f, 0.5f};
    svPrimitive(box()->primitive).setDiffuse(half);
    bindBox();
    // 0.5 x 255 = 127.5, shown as 127, not rounded up to 128.
    EXPECT_EQ(editor->color(), QColor(127, 127, 127)) << "0.5 x 255, truncated";
    EXPECT_EQ(swatch(), QColor(127, 127, 127));

    // The dialog returns the colour already shown, so no write, bracket or undo step follows.
    boxes->colour(QColor(127, 127, 127));
    chooseInDialog();
    EXPECT_FLOAT_EQ(diffuse()[0], 0.5f) << "the same colour writes nothing";
    EXPECT_EQ(remembers, 0);
    EXPECT_EQ(svGlobal::undoCount(), 0);

    boxes->escape();
    chooseInDialog();
    EXPECT_FLOAT_EQ(diffuse()[0], 0.5f) << "Cancel changes nothing";
    EXPECT_EQ(swatch(), QColor(127, 127, 127));
    EXPECT_EQ(remembers, 0);

    // Stored as component / 255: 255 gives 1.0, 127 gives 127/255 (about 0.498), 0 gives 0,
    // compared exactly.
    boxes->colour(QColor(255, 127, 0));
    chooseInDialog();
    EXPECT_EQ(diffuse()[0], 1.0f) << "255 stores 1.0";
    EXPECT_EQ(diffuse()[1], 127 / 255.0f);
    EXPECT_EQ(diffuse()[2], 0.0f);
    EXPECT_EQ(swatch(), QColor(255, 127, 0));
    // Only the real change made an undo step.
    EXPECT_EQ(svGlobal::undoCount(), 1);

    saveAndReopen();
    // Reopening needs a fresh bind; 127/255 stored maps back to 127.
    bindBox();
    EXPECT_EQ(editor->color(), QColor(255, 127, 0)) << "read back as it was chosen";
}

TEST_F(ColorEditor, EveryChannelAndAnUnboundEditor)
{
    // Each channel is paired with the svPrimitive getter that returns that channel's stored
    // floats.
    const struct {
        int channel;
        float* (svPrimitive::*stored)() const;
    } channels[] = {{SVColorEditor::DIFFUSE, &svPrimitive::diffuse},
                    {SVColorEditor::AMBIENT, &svPrimitive::ambient},
                    {SVColorEditor::SPECULAR, &svPrimitive::specular},
                    {SVColorEditor::EMISSION, &svPrimitive::emission}};
    for (const auto& c : channels) {
        SCOPED_TRACE(c.channel);
        SVColorEditor* channel = place(new SVColorEditor(c.channel));
        bindQuietly([&] { channel->bind(box(), box()->primitive); });
        // setColor writes to the bound primitive directly, without the dialog; 51 / 255 is 0.2 and
        // 255 is 1.0.
        channel->setColor(QColor(0, 51, 255));
        const float* rgb = (svPrimitive(box()->primitive).*c.stored)();
        EXPECT_EQ(rgb[1], 51 / 255.0f);
        EXPECT_EQ(rgb[2], 1.0f);
    }

    // With no primitive bound, setColor has nowhere to write, and color() answers an invalid
    // QColor.
    SVColorEditor unbound(SVColorEditor::DIFFUSE);
    unbound.setColor(Qt::red);
    EXPECT_FALSE(unbound.color().isValid()) << "unbound, a colour goes nowhere";
}
