// The export option dialogs driven as a user drives them: each widget
// changes the exporter's setting at once, also when the dialog is then
// cancelled; Export runs the export, whose file an independent reader
// reads. Batch conversion sets its two options through the same slots.
#include "app/batch_conversion.h"
#include "export/lwo_export.h"
#include "export/obj_writer.h"
#include "export/rib_export.h"
#include "export/threeds_export.h"
#include "tests/support/assimp_info.h"
#include "tests/support/file_text.h"
#include "tests/support/main_window_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QPushButton>
#include <QSpinBox>

#include <filesystem>
#include <functional>
#include <vector>

using namespace sylvo_test;

namespace {

// Clicks the first push button whose text equals text exactly. If there is none, it records a
// non-fatal failure, so the caller goes on and the dialog stays open.
void click_button(QWidget* dialog, const char* text)
{
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == QLatin1String(text)) {
            QTest::mouseClick(b, Qt::LeftButton);
            return;
        }
    ADD_FAILURE() << "no button " << text;
}

} // namespace

// Every test here changes exporter settings that live for the whole process, so TearDown puts back
// the starting values before the base fixture ends.
class ExportOptions : public MainWindowTest {
protected:
    void TearDown() override
    {
        // The settings are the process's: the next test starts from the
        // values the program starts with.
        ExportOBJ_mtl_format_set(0);
        ExportRIB_reverse_orientation_set(0);
        ExportRIB_negate_texcoord_set(1);
        ExportRIB_optimize_set(0);
        ExportRIB_create_shader_set(0);
        ExportRIB_binary_set(0);
        ExportLWO_y_up_set(1);
        ExportLWO_use_alpha_set(1);
        ExportLWO_apply_bump_map_set(1);
        ExportLWO_multi_layer_set(0);
        Export3DS_use_scale_set(0);
        Export3DS_scale_set(10);
        MainWindowTest::TearDown();
    }
};

TEST_F(ExportOptions, CheckBoxesChangeTheSettingsAtOnceAndKeepThemAfterCancel)
{
    using Getter = int (*)();
    // One options dialog: how to open it, the caption it must show, and its check boxes. The
    // labels and getters are in the same order, which must also be the order in which findChildren
    // returns the boxes.
    struct Row {
        const char* name;
        std::function<void()> run;
        const char* caption;
        std::vector<const char*> labels;
        std::vector<Getter> getters;
        int pointSize; // of the dialog's font; 0 for the default font
    };
    const std::vector<const char*> rib_labels = {"Reverse Normal Orientation", "Invert Texture T-Coord",
                                                 "Optimize (Tries to merge Triangles to Quads)",
                                                 "Create RenderMan Shaders", "Binary RIB"};
    const std::vector<Getter> rib_getters = {ExportRIB_reverse_orientation_get, ExportRIB_negate_texcoord_get,
                                             ExportRIB_optimize_get, ExportRIB_create_shader_get,
                                             ExportRIB_binary_get};
    const std::vector<const char*> lwo_labels = {"Y-Up", "Use Texture Alpha Channel", "Apply Bump Map",
                                                 "Create Multiple Layers"};
    const std::vector<Getter> lwo_getters = {ExportLWO_y_up_get, ExportLWO_use_alpha_get,
                                             ExportLWO_apply_bump_map_get, ExportLWO_multi_layer_get};
    // The plain and sequence dialogs of a format share one set of settings, so both twins are
    // checked against the same getters. The RIB dialogs use a 7 point font, and the LightWave ones
    // keep the application font.
    const Row rows[] = {
        {"RIB", [&] { window->fileExportRIBOptions(); }, "Rib Export Options", rib_labels, rib_getters, 7},
        {"RIB sequence", [&] { window->fileExportRIBSequenceOptions(); }, "Rib Export Options", rib_labels,
         rib_getters, 7},
        {"LightWave", [&] { window->fileExportLWOOptions(); }, "LightWave Export Options", lwo_labels, lwo_getters,
         0},
        {"LightWave sequence", [&] { window->fileExportLWOSequenceOptions(); }, "LightWave Export Options",
         lwo_labels, lwo_getters, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The settings are read before each dialog opens, so each row is checked against what the
        // row before it left behind.
        std::vector<int> before;
        for (Getter g : row.getters)
            before.push_back(g());
        // The handler is queued before row.run() opens the modal dialog. A pending() of 0
        // afterwards shows that the dialog really appeared and the handler ran.
        boxes->handle([&](QWidget* dialog) {
            EXPECT_EQ(dialog->windowTitle().toStdString(), row.caption);
            EXPECT_EQ(dialog->font().pointSize(), row.pointSize ? row.pointSize : QApplication::font().pointSize());
            const QList<QCheckBox*> boxes_shown = dialog->findChildren<QCheckBox*>();
            ASSERT_EQ(boxes_shown.size(), static_cast<qsizetype>(row.labels.size()));
            for (size_t i = 0; i < row.labels.size(); ++i) {
                QCheckBox* box = boxes_shown[static_cast<qsizetype>(i)];
                EXPECT_EQ(box->text().toStdString(), row.labels[i]) << "in the order of the settings";
                EXPECT_EQ(box->isChecked(), before[i] != 0) << row.labels[i];
                // The click lands 6 pixels from the left edge at half height, on the box's
                // indicator. Clicking the middle of a wide label might miss it.
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
                // The value flips at once, before any button is pressed: a 1 read before the click
                // must now read 0.
                EXPECT_EQ(row.getters[i](), before[i] ? 0 : 1) << row.labels[i] << " at once";
            }
            click_button(dialog, "Cancel");
        });
        row.run();
        EXPECT_EQ(boxes->pending(), 0u);
        // Cancel undoes nothing: each setting keeps the value the click gave it.
        for (size_t i = 0; i < row.getters.size(); ++i)
            EXPECT_EQ(row.getters[i](), before[i] ? 0 : 1) << row.labels[i] << " after Cancel";
    }
}

// Each dialog opens over the middle of the main window, wherever that
// stands, and wide enough for its caption and the frame's buttons.
TEST_F(ExportOptions, EachDialogOpensCentredOnTheWindowWithItsWholeCaption)
{
    // The window is moved away from the screen's corner so that the dialog's middle is compared
    // with the window's and not with the screen's.
    window->move(160, 120);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const std::function<void()> dialogs[] = {
        [&] { window->fileExportOBJOptions(); },  [&] { window->fileExportOBJSequenceOptions(); },
        [&] { window->fileExportRIBOptions(); },  [&] { window->fileExportRIBSequenceOptions(); },
        [&] { window->fileExportLWOOptions(); },  [&] { window->fileExportLWOSequenceOptions(); },
        [&] { window->fileExport3DSOptions(); },  [&] { window->fileExport3DSSequenceOptions(); },
    };
    for (const std::function<void()>& open : dialogs) {
        QString caption;
        boxes->handle([&](QWidget* dialog) {
            caption = dialog->windowTitle();
            SCOPED_TRACE(caption.toStdString());
            // The two centres may differ by up to 2 pixels in all, to allow for rounding of odd
            // sizes.
            const QPoint off = dialog->frameGeometry().center() - window->frameGeometry().center();
            EXPECT_LE(off.manhattanLength(), 2) << "off the middle by " << off.x() << ", " << off.y();
            // The frame's icon and buttons take about three title heights.
            const int needed = QFontMetrics(QApplication::font()).horizontalAdvance(caption) + 60;
            EXPECT_GE(dialog->width(), needed);
            click_button(dialog, "Cancel");
        });
        open();
        EXPECT_EQ(boxes->pending(), 0u) << caption.toStdString();
    }
}

TEST_F(ExportOptions, ScaleObjectGreysTheFactorAndThreeDStudioExportsScaled)
{
    showWithExample();
    // The spin box pointer is null while no 3D Studio dialog is open.
    ASSERT_EQ(window->scaleFactorBox(), nullptr);
    window->set3DSExportOptionScaleActive(true); // no dialog: nothing to do

    // Scale on, 100, off again: each step at once; Cancel keeps them.
    boxes->handle([&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "3D Studio Export Options");
        auto* use = dialog->findChild<QCheckBox*>();
        // The factor box is looked up by its object name, "Scale Factor"; the check box is the
        // dialog's only QCheckBox.
        auto* factor = dialog->findChild<QSpinBox*>(QStringLiteral("Scale Factor"));
        ASSERT_NE(use, nullptr);
        ASSERT_NE(factor, nullptr);
        EXPECT_EQ(window->scaleFactorBox(), factor);
        EXPECT_EQ(use->text(), "Scale Object");
        EXPECT_FALSE(use->isChecked());
        EXPECT_FALSE(factor->isEnabled()) << "greyed while scaling is off";
        EXPECT_EQ(factor->value(), 10);
        EXPECT_EQ(factor->minimum(), 1);
        EXPECT_EQ(factor->maximum(), 10000);
        QTest::mouseClick(use, Qt::LeftButton, {}, QPoint(6, use->height() / 2));
        EXPECT_EQ(Export3DS_use_scale_get(), 1);
        EXPECT_TRUE(factor->isEnabled());
        factor->setFocus();
        // Ctrl+A selects the shown 10, so typing "100" replaces it; without the selection the box
        // would read 10100.
        QTest::keyClick(factor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(factor, QStringLiteral("100"));
        EXPECT_EQ(Export3DS_scale_get(), 100);
        QTest::mouseClick(use, Qt::LeftButton, {}, QPoint(6, use->height() / 2));
        EXPECT_EQ(Export3DS_use_scale_get(), 0);
        EXPECT_FALSE(factor->isEnabled()) << "greyed at once";
        click_button(dialog, "Cancel");
    });
    window->fileExport3DSOptions();
    EXPECT_EQ(boxes->pending(), 0u);
    // After Cancel, scaling is off again but the factor keeps 100, and the pointer to the box is
    // cleared.
    EXPECT_EQ(window->scaleFactorBox(), nullptr) << "cleared when the dialog ends";
    EXPECT_EQ(Export3DS_use_scale_get(), 0);
    EXPECT_EQ(Export3DS_scale_get(), 100);
    window->set3DSExportOptionScaleActive(true);

    // Exported unscaled, then scaled by 100: both read by assimp, the same
    // faces, different coordinates.
    const std::string plain = scratchFile("plain.3ds");
    // handle() returns the queue, so chooseFile answers the file dialog that Export opens. This
    // first file is written with scaling off.
    boxes->handle([&](QWidget* dialog) { click_button(dialog, "Export"); }).chooseFile(QString::fromStdString(plain));
    window->fileExport3DSOptions();
    boxes->handle([&](QWidget* dialog) {
        auto* use = dialog->findChild<QCheckBox*>();
        // Turning scaling on in a fresh dialog shows the 100 kept from the dialog above; the
        // second file is written with scaling on.
        QTest::mouseClick(use, Qt::LeftButton, {}, QPoint(6, use->height() / 2));
        EXPECT_EQ(window->scaleFactorBox()->value(), 100);
        click_button(dialog, "Export");
    });
    const std::string scaled = scratchFile("scaled.3ds");
    boxes->chooseFile(QString::fromStdString(scaled));
    window->fileExport3DSOptions();
    EXPECT_EQ(boxes->pending(), 0u);
    const AssimpReport a = assimp_info(plain);
    const AssimpReport b = assimp_info(scaled);
    ASSERT_TRUE(a.ok) << a.output;
    ASSERT_TRUE(b.ok) << b.output;
    EXPECT_GT(a.faces, 0);
    EXPECT_EQ(a.faces, b.faces);
    // The two files are equal in length but different in content, so only the coordinates changed.
    EXPECT_EQ(file_text(plain).size(), file_text(scaled).size());
    EXPECT_NE(file_text(plain), file_text(scaled)) << "the scale reached the writer";
}

TEST_F(ExportOptions, ObjMaterialStyleFromTheComboAndTheExportReadsBack)
{
    showWithExample();
    // The sequence twin: default font, the same setting; Cancel keeps it.
    boxes->handle([&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Wavefront OBJ Export Sequence Options");
        EXPECT_EQ(dialog->font().pointSize(), QApplication::font().pointSize());
        auto* combo = dialog->findChild<QComboBox*>();
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->currentIndex(), 0);
        combo->setFocus();
        // Down moves the combo to index 1, "Create Col File", and the setting reads 1 at once.
        QTest::keyClick(combo, Qt::Key_Down);
        EXPECT_EQ(ExportOBJ_mtl_format_get(), 1);
        QTest::keyClick(combo, Qt::Key_Up);
        EXPECT_EQ(ExportOBJ_mtl_format_get(), 0);
        click_button(dialog, "Cancel");
    });
    window->fileExportOBJSequenceOptions();

    const std::string obj = scratchFile("options.obj");
    boxes->handle([&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Wavefront OBJ Export Options");
        // Unlike its sequence twin, the plain OBJ dialog uses a 7 point helvetica font.
        EXPECT_EQ(dialog->font().family(), "helvetica");
        EXPECT_EQ(dialog->font().pointSize(), 7);
        auto* combo = dialog->findChild<QComboBox*>();
        ASSERT_EQ(combo->count(), 2);
        EXPECT_EQ(combo->itemText(0), "Create MTL File");
        EXPECT_EQ(combo->itemText(1), "Create Col File");
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Down);
        EXPECT_EQ(ExportOBJ_mtl_format_get(), 1);
        click_button(dialog, "Export");
    });
    boxes->chooseFile(QString::fromStdString(obj));
    window->fileExportOBJOptions();
    EXPECT_EQ(boxes->pending(), 0u);
    EXPECT_EQ(ExportOBJ_mtl_format_get(), 1);
    // The material file of this style holds shader groups under the name
    // the OBJ's "mtllib" gives; an MTL reader refuses it (and with it the
    // whole OBJ), so the geometry is read with the material file aside.
    const std::string mtl = scratchFile("options.mtl");
    // rfind with a start of 0 tests whether the text begins with the prefix; the file is printed
    // if it does not.
    EXPECT_EQ(file_text(mtl).rfind("Group:  Shaders_", 0), 0u) << file_text(mtl);
    std::filesystem::rename(mtl, mtl + ".aside");
    const AssimpReport seen = assimp_info(obj, {"-r"});
    ASSERT_TRUE(seen.ok) << seen.output;
    EXPECT_GT(seen.faces, 0);

    // Back to MTL files: the OBJ and its materials read whole.
    const std::string whole = scratchFile("whole.obj");
    boxes->handle([&](QWidget* dialog) {
        auto* combo = dialog->findChild<QComboBox*>();
        // The dialog opens at index 1 because the setting is still 1 from the export above.
        EXPECT_EQ(combo->currentIndex(), 1) << "the dialog shows the setting";
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Up);
        click_button(dialog, "Export");
    });
    boxes->chooseFile(QString::fromStdString(whole));
    window->fileExportOBJOptions();
    EXPECT_EQ(ExportOBJ_mtl_format_get(), 0);
    const AssimpReport again = assimp_info(whole, {"-r"});
    ASSERT_TRUE(again.ok) << again.output;
    // Reading back with MTL materials gives the same face count as the Col-style file read without
    // its materials.
    EXPECT_EQ(again.faces, seen.faces);
    EXPECT_FALSE(again.materials.empty());
}

TEST_F(ExportOptions, BatchConversionSetsItsOptionsThroughTheSlots)
{
    const std::string model = copyExamples({"simple.svr", "checker.ppm"});
    ASSERT_EQ(ExportLWO_multi_layer_get(), 0);
    ASSERT_EQ(Export3DS_use_scale_get(), 0);
    // Whatever the two conversions print to stderr is captured and then thrown away, leaving only
    // the exit codes and the settings to check.
    testing::internal::CaptureStderr();
    EXPECT_EQ(runBatchConversion(window, "-lwo", model.c_str()), 0);
    EXPECT_EQ(runBatchConversion(window, "-3ds", model.c_str()), 0);
    testing::internal::GetCapturedStderr();
    // Each conversion has changed a setting away from its starting value: "-lwo" sets multiple
    // layers and "-3ds" sets scaling. TearDown clears both.
    EXPECT_EQ(ExportLWO_multi_layer_get(), 1);
    EXPECT_EQ(Export3DS_use_scale_get(), 1);
}
