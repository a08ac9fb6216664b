// The binding protocol, one table over every data editor in the real main
// window: a bind with the notify switch off or on, a value the model already
// holds, a user's edit, write-back off, an unbound editor, and "Copy to all
// key frames". Each row counts the undo steps, the remember and notify calls
// that reach the window and the editors' change signals, and checks the
// model; a row that writes also saves and reopens the model, which must hold
// what the widgets show.
#include "editors/color_editor.h"
#include "editors/flag_editor.h"
#include "editors/line_edit.h"
#include "editors/number_editor.h"
#include "editors/number_text.h"
#include "editors/range_editor.h"
#include "editors/string_editor.h"
#include "facade/primitive_handle.h"
#include "model/primitive.h"
#include "tests/editors/editor_window_fixture.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QColor>
#include <QComboBox>
#include <QPushButton>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using editor_test::EditorWindowTest;
using editor_test::typeInto;
using editor_test::nodeInKey;

namespace {

// One editor of each kind over the example's box.
struct Rig {
    SVNumberEditor* number = nullptr;
    SVFlagEditor* flag = nullptr;
    SVStringEditor* text = nullptr;
    SVColorEditor* colour = nullptr;
    SVRangeEditor* range = nullptr;
    // This is the node every editor binds. The key-frame rows swap in key 0's node before they
    // bind.
    SD_Struct* box = nullptr;
    // The window's box answerer, through which a row sets the colour the dialog will return.
    sylvo_test::BoxAnswerer* boxes = nullptr;
    // There is one spy per change signal: three on the number editor, one on the flag, one on the
    // string and four on the range. The colour editor has none, so its edits never add to
    // signals().
    std::vector<std::unique_ptr<QSignalSpy>> spies;

    // Sums the recorded emissions over all spies, for comparison with a row's signals column.
    int signals() const
    {
        int n = 0;
        for (const auto& spy : spies)
            n += static_cast<int>(spy->count());
        return n;
    }

    // Binds all five editors to fields of the same box. The first two rows show that whether these
    // binds remember and notify depends on whether the call runs inside bindQuietly.
    void bindAll() const
    {
        number->bindFloat(box, &box->primitive->texture_scale_s[0]);
        flag->bindShort(box, &box->primitive->attractor_mode, 0);
        text->bind(box, box->primitive->color_name);
        colour->bind(box, box->primitive);
        range->bindRange(box, &box->existence);
    }
};

// Clicks the option's own button in the group, as a user would, rather than setting the index
// directly.
void clickOption(SVFlagEditor* flag, int index)
{
    QTest::mouseClick(flag->buttonGroup()->button(index), Qt::LeftButton);
}

// The label's menu, as a user opens it and picks its one entry.
void copyToAllKeyFrames(SVDataEditorLabel* label)
{
    // The click opens the label's menu. The helper waits until the menu is exposed, checks the
    // first entry's text, and clicks at the centre of that entry.
    QTest::mouseClick(label, Qt::LeftButton);
    QMenu* menu = label->menu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QAction* entry = menu->actions().first();
    EXPECT_EQ(entry->text(), "Copy to all key frames");
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
}

float scaleS(const SD_Struct* s)
{
    return s->primitive->texture_scale_s[0].value;
}

// Describes one row of the table: the act to perform and the counts it must produce.
struct Row {
    const char* name;
    bool boundFirst; // bound with the switch off before the counts start
    std::function<void(Rig&)> act;
    // These are the undo steps, the remember and notify calls reaching the window, and the summed
    // spy emissions expected after the act.
    int undoSteps, remembers, notifies, signals;
    // The model against the widgets, after the act and, for a row that
    // writes, after saving and reopening.
    std::function<void(const Rig&)> check;
    // True when the act changes the model; such a row is saved, reopened and checked a second
    // time.
    bool writes;
};

class BindingProtocol : public EditorWindowTest {
protected:
    // Places one editor of each kind and attaches the spies. The flag's three options set the low
    // three bits to 000, 010 and 111, which read as 0, 2 and 7.
    void makeRig(Rig& rig)
    {
        rig.number = place(new SVNumberEditor("Scale S"));
        rig.flag = place(new SVFlagEditor("Mode", {"plain=*****000", "on=*****010", "all=*****111"}, 0));
        rig.text = place(new SVStringEditor("Color", 0));
        rig.colour = place(new SVColorEditor(SVColorEditor::DIFFUSE));
        rig.range = place(new SVRangeEditor("Existence"));
        rig.box = box();
        rig.boxes = boxes.get();
        rig.spies.push_back(std::make_unique<QSignalSpy>(rig.number, &SVNumberEditor::valChanged));
        rig.spies.push_back(std::make_unique<QSignalSpy>(rig.number, &SVNumberEditor::minChanged));
        rig.spies.push_back(std::make_unique<QSignalSpy>(rig.number, &SVNumberEditor::maxChanged));
        rig.spies.push_back(std::make_unique<QSignalSpy>(rig.flag, &SVFlagEditor::selectedValue));
        rig.spies.push_back(std::make_unique<QSignalSpy>(rig.text, &SVStringEditor::textReady));
        rig.spies.push_back(std::make_unique<QSignalSpy>(rig.range, &SVRangeEditor::lowValChanged));
        rig.spies.push_back(std::make_unique<QSignalSpy>(rig.range, &SVRangeEditor::highValChanged));
        rig.spies.push_back(std::make_unique<QSignalSpy>(rig.range, &SVRangeEditor::minChanged));
        rig.spies.push_back(std::make_unique<QSignalSpy>(rig.range, &SVRangeEditor::maxChanged));
    }

    // Clears the spies and then deletes each editor, so every row starts from a new rig.
    void destroyRig(Rig& rig)
    {
        rig.spies.clear();
        delete rig.number;
        delete rig.flag;
        delete rig.text;
        delete rig.colour;
        delete rig.range;
    }
};

} // namespace

TEST_F(BindingProtocol, EveryEditorFollowsTheProtocol)
{
    // These are the box's values as the example file holds them: scale S of 2, attractor mode 0
    // and an empty colour name.
    const auto unchanged = [](const Rig& r) {
        EXPECT_FLOAT_EQ(scaleS(r.box), 2.0f);
        EXPECT_EQ(r.box->primitive->attractor_mode, 0);
        EXPECT_STREQ(r.box->primitive->color_name, "");
    };
    // A model read from a file has its two keys, start and end.
    const auto firstKey = [](Rig& r) {
        ASSERT_EQ(svGlobal::keySequence().keyCount(), 2);
        // Binding key 0's box lets a copy reach the other key.
        r.box = nodeInKey(0, "box");
    };
    const Row rows[] = {
        {"bound with the switch off", false,
         [](Rig& r) { EditorWindowTest::bindQuietly([&] { r.bindAll(); }); }, 0, 0, 0, 0,
         [&](const Rig& r) {
             unchanged(r);
             // A quiet bind still loads the widgets: the number shows 2, the flag shows option 0
             // and the range chooser shows "id".
             EXPECT_EQ(r.number->textField()->text(), "2");
             EXPECT_EQ(r.flag->currentIndex(), 0);
             EXPECT_EQ(r.range->chooser()->currentText(), "id");
         },
         false},
        // Number 3, flag 1 (the one matching option), range 5 (minimum,
        // maximum, begin, end, function); string and colour run no bracket.
        {"bound with the switch on", false, [](Rig& r) { r.bindAll(); }, 1, 9, 9, 0, unchanged, false},
        {"number: the value the model holds", true, [](Rig& r) { r.number->setVal(2.0); }, 0, 0, 0, 0, unchanged,
         false},
        {"flag: the option already chosen", true, [](Rig& r) { clickOption(r.flag, 0); }, 0, 0, 0, 0, unchanged,
         false},
        {"string: the stored text", true, [](Rig& r) { typeInto(r.text->field(), ""); }, 0, 0, 0, 0, unchanged, false},
        {"range: the begin it holds", true, [](Rig& r) { r.range->setBeginVal(r.box->existence.begin); }, 0, 0, 0,
         0, unchanged, false},
        {"number: typed", true, [](Rig& r) { typeInto(r.number->textField(), "0.25"); }, 1, 1, 1, 1,
         [](const Rig& r) {
             EXPECT_FLOAT_EQ(scaleS(r.box), 0.25f);
             // The field's text, parsed back, must equal the stored value both after typing and
             // after reopening.
             EXPECT_FLOAT_EQ(numberFromText(r.number->textField()->text()), scaleS(r.box));
         },
         true},
        {"flag: another option", true, [](Rig& r) { clickOption(r.flag, 1); }, 1, 1, 1, 1,
         [](const Rig& r) {
             // Option 1, whose pattern is 010, writes 2 into the mode word.
             EXPECT_EQ(r.box->primitive->attractor_mode, 2);
             EXPECT_EQ(r.flag->currentIndex(), 1);
         },
         true},
        {"string: typed", true, [](Rig& r) { typeInto(r.text->field(), "Xgreen"); }, 1, 1, 1, 1,
         [](const Rig& r) {
             EXPECT_STREQ(r.box->primitive->color_name, "Xgreen");
             EXPECT_EQ(r.text->field()->text(), "Xgreen");
         },
         true},
        {"colour: chosen in the dialog",
         true,
         [](Rig& r) {
             // The answerer is primed before the click opens the dialog. The colour 255, 0, 51
             // must become diffuse 1, 0 and 51/255.
             r.boxes->colour(QColor(255, 0, 51));
             QTest::mouseClick(r.colour->editButton(), Qt::LeftButton);
         },
         1, 1, 1, 0,
         [](const Rig& r) {
             // The colour editor has no spy, so this row expects zero signals even though it
             // writes.
             const float* diffuse = svPrimitive(r.box->primitive).diffuse();
             EXPECT_FLOAT_EQ(diffuse[0], 1.0f);
             EXPECT_FLOAT_EQ(diffuse[1], 0.0f);
             EXPECT_FLOAT_EQ(diffuse[2], 51 / 255.0f);
             EXPECT_EQ(r.colour->color(), QColor(255, 0, 51));
         },
         true},
        {"range: end typed", true, [](Rig& r) { typeInto(r.range->endText(), "0.5"); }, 1, 1, 1, 1,
         [](const Rig& r) {
             // Typing into the end field writes existence.end only.
             EXPECT_FLOAT_EQ(r.box->existence.end, 0.5f);
             EXPECT_EQ(r.range->endText()->text(), "0.5");
         },
         true},
        {"number: write-back off",
         true,
         [](Rig& r) {
             // With write-back cleared, the number editor still makes an undo step, remembers,
             // notifies and signals, yet the box keeps 2.
             r.number->clearWriteBack();
             typeInto(r.number->textField(), "0.25");
         },
         1, 1, 1, 1, unchanged, false},
        {"flag: write-back off",
         true,
         [](Rig& r) {
             r.flag->clearWriteBack();
             clickOption(r.flag, 2);
         },
         1, 1, 1, 1, unchanged, false},
        {"string: write-back off",
         true,
         [](Rig& r) {
             // Unlike the number and flag editors, a string editor without write-back only emits
             // textReady, with no undo step, remember or notify.
             r.text->clearWriteBack();
             typeInto(r.text->field(), "Xgreen");
         },
         // The receiver of the text makes the edit and its undo step: the
         // editor alone leaves none.
         0, 0, 0, 1, unchanged, false},
        {"unbound editors",
         false,
         [](Rig& r) {
             // Every setter runs twice. Unbound, none of this reaches the undo history or the box,
             // and the row expects three emissions in total.
             for (int twice = 0; twice < 2; ++twice) {
                 r.number->setVal(3.0);
                 r.flag->selectIndex(2);
                 r.range->setMin(-1.0);
                 r.text->setText("Xgreen");
                 r.colour->setColor(Qt::red);
             }
         },
         0, 0, 0, 3,
         [&](const Rig& r) {
             unchanged(r);
             EXPECT_DOUBLE_EQ(r.number->value(), 3.0);
             // selectIndex(2) picks "all", whose bits 111 read as 7.
             EXPECT_EQ(r.flag->value(), 7);
             EXPECT_DOUBLE_EQ(r.range->min(), -1.0);
         },
         false},
        {"copy to all key frames, unbound", false,
         [](Rig& r) {
             // Copying from an unbound editor's menu produces no step, no call and no signal.
             copyToAllKeyFrames(r.number->label());
             copyToAllKeyFrames(r.range->label());
         },
         0, 0, 0, 0, unchanged, false},
        {"number: copy to all key frames",
         false,
         [&](Rig& r) {
             // Key 0's box is given 4 before a quiet bind, so the copy spreads 4 to every key in
             // one undo step.
             firstKey(r);
             r.box->primitive->texture_scale_s[0].value = 4.0f;
             EditorWindowTest::bindQuietly([&] { r.number->bindFloat(r.box, &r.box->primitive->texture_scale_s[0]); });
             copyToAllKeyFrames(r.number->label());
         },
         1, 1, 1, 0,
         [](const Rig&) {
             // Every key's box must hold 4, both before and after reopening.
             for (int key = 0; key < 2; ++key) {
                 ASSERT_NE(nodeInKey(key, "box"), nullptr);
                 EXPECT_FLOAT_EQ(scaleS(nodeInKey(key, "box")), 4.0f) << "key " << key;
             }
         },
         true},
        {"range: copy to all key frames",
         false,
         [&](Rig& r) {
             firstKey(r);
             // Key 0's begin of 0.25 is the value the copy must spread to both keys.
             r.box->existence.begin = 0.25f;
             EditorWindowTest::bindQuietly([&] { r.range->bindRange(r.box, &r.box->existence); });
             copyToAllKeyFrames(r.range->label());
         },
         1, 1, 1, 0,
         [](const Rig&) {
             for (int key = 0; key < 2; ++key) {
                 ASSERT_NE(nodeInKey(key, "box"), nullptr);
                 EXPECT_FLOAT_EQ(nodeInKey(key, "box")->existence.begin, 0.25f) << "key " << key;
             }
         },
         true},
    };
    // This scratch copy of the example model is reopened before every row, so no row sees another
    // row's edits.
    const std::string model = scratchFile("simple.svr");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(window->openFile(model.c_str()));
        // Opening leaves an empty undo history, so each row's undo count starts from zero.
        ASSERT_EQ(svGlobal::undoCount(), 0);
        // A mode word with no bit set: the first option matches.
        box()->primitive->attractor_mode = 0;
        Rig rig;
        makeRig(rig);
        // Rows marked boundFirst bind quietly before the counts are reset, so only their act is
        // measured.
        if (row.boundFirst)
            bindQuietly([&] { rig.bindAll(); });
        // The counters and spies are reset after any pre-bind, which keeps that bind out of the
        // row's counts.
        resetCounts();
        for (const auto& spy : rig.spies)
            spy->clear();
        row.act(rig);
        EXPECT_EQ(svGlobal::undoCount(), row.undoSteps);
        EXPECT_EQ(remembers, row.remembers);
        EXPECT_EQ(notifies, row.notifies);
        EXPECT_EQ(rig.signals(), row.signals);
        row.check(rig);
        // A writing row is saved and reopened, and the box is fetched again. The check then
        // compares the file's values against the widgets that still show them.
        if (row.writes) {
            saveAndReopen();
            rig.box = box();
            ASSERT_NE(rig.box, nullptr);
            SCOPED_TRACE("saved and reopened");
            row.check(rig);
        }
        // Each row destroys the rig it built.
        destroyRig(rig);
    }
}
