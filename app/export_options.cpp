// The option dialogs of the four export formats with options, and the
// option slots behind their widgets. Every widget changes the exporter's
// setting at once, so the setting stays in force after Cancel too, for
// later exports and for batch conversion in the same run; Export then runs
// the export. The exporters keep the only copies of the settings.
#include "app/application_window.h"

#include "editors/dialogs.h"
#include "export/lwo_export.h"
#include "export/obj_writer.h"
#include "export/rib_export.h"
#include "export/threeds_export.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QPushButton>
#include <QSpinBox>

namespace {

// Values of runOptionsDialog's format argument, which choose the widgets built. Any other value
// builds a dialog with only its buttons.
enum OptionFormat { OPTIONS_OBJ, OPTIONS_RIB, OPTIONS_LWO, OPTIONS_3DS };

// A check box showing the setting, wired to the option slot.
QCheckBox* option_box(qtSimpleDialog* dialog, const char* text, int value, ApplicationWindow* window,
                      void (ApplicationWindow::*slot)(bool))
{
    // The box starts from the exporter's current value, so it shows settings changed earlier in
    // the run.
    auto* box = new QCheckBox(QString::fromLatin1(text), dialog);
    box->setChecked(value != 0);
    // The slot runs on the window for every toggle, receiving the new checked state.
    QObject::connect(box, &QCheckBox::toggled, window, slot);
    dialog->addWidget(box, 0);
    return box;
}

} // namespace

// Builds a dialog for one format and returns true only when Export, the renamed OK button, was
// pressed; callers then run the export. While a 3DS dialog is open, scale_box_ points at its spin
// box.
bool ApplicationWindow::runOptionsDialog(const char* name, const char* caption, bool smallFont, int format)
{
    qtSimpleDialog dialog(this, name, DIALOG_OK | DIALOG_CANCEL, true);
    dialog.setWindowTitle(QString::fromLatin1(caption));
    // The small 7-point helvetica font is used by the OBJ single-export dialog and both RIB
    // dialogs.
    if (smallFont)
        dialog.setFont(QFont(QStringLiteral("helvetica"), 7));
    dialog.okButton()->setText(QStringLiteral("Export"));
    switch (format) {
    case OPTIONS_OBJ: {
        auto* combo = new QComboBox(&dialog);
        combo->addItem(QStringLiteral("Create MTL File"));
        combo->addItem(QStringLiteral("Create Col File"));
        // The item index equals the exporter's MTL format value: 0 for MTL and 1 for Col. Because
        // activated fires only on a user choice, setting the index here does not call the setter.
        combo->setCurrentIndex(ExportOBJ_mtl_format_get());
        connect(combo, &QComboBox::activated, this, &ApplicationWindow::setOBJExportMTLFormat);
        dialog.addWidget(combo, 0);
        break;
    }
    case OPTIONS_RIB:
        option_box(&dialog, "Reverse Normal Orientation", ExportRIB_reverse_orientation_get(), this,
                   &ApplicationWindow::setRIBExportReverseOrientation);
        option_box(&dialog, "Invert Texture T-Coord", ExportRIB_negate_texcoord_get(), this,
                   &ApplicationWindow::setRIBExportNegateTexCoord);
        option_box(&dialog, "Optimize (Tries to merge Triangles to Quads)", ExportRIB_optimize_get(), this,
                   &ApplicationWindow::setRIBExportOptimize);
        option_box(&dialog, "Create RenderMan Shaders", ExportRIB_create_shader_get(), this,
                   &ApplicationWindow::setRIBExportCreateShader);
        option_box(&dialog, "Binary RIB", ExportRIB_binary_get(), this, &ApplicationWindow::setRIBExportBinary);
        break;
    case OPTIONS_LWO:
        option_box(&dialog, "Y-Up", ExportLWO_y_up_get(), this, &ApplicationWindow::setLWOExportYUp);
        option_box(&dialog, "Use Texture Alpha Channel", ExportLWO_use_alpha_get(), this,
                   &ApplicationWindow::setLWOExportUseAlpha);
        option_box(&dialog, "Apply Bump Map", ExportLWO_apply_bump_map_get(), this,
                   &ApplicationWindow::setLWOExportApplyBumpMap);
        option_box(&dialog, "Create Multiple Layers", ExportLWO_multi_layer_get(), this,
                   &ApplicationWindow::setLWOExportMultiLayer);
        break;
    case OPTIONS_3DS: {
        // The check box sets the exporter flag through option_box and also, through the connection
        // below, enables or disables the spin box.
        QCheckBox* use = option_box(&dialog, "Scale Object", Export3DS_use_scale_get(), this,
                                    &ApplicationWindow::set3DSExportUseScale);
        auto* scale = new QSpinBox(&dialog);
        scale->setObjectName(QStringLiteral("Scale Factor"));
        // The range 1 to 10000 keeps the scale factor positive, and every value change reaches the
        // exporter at once.
        scale->setRange(1, 10000);
        scale->setSingleStep(1);
        scale->setFixedWidth(60);
        scale->setValue(Export3DS_scale_get());
        // The spin box starts enabled only if scaling is already on.
        scale->setEnabled(Export3DS_use_scale_get() != 0);
        connect(use, &QCheckBox::toggled, this, &ApplicationWindow::set3DSExportOptionScaleActive);
        connect(scale, &QSpinBox::valueChanged, this, &ApplicationWindow::set3DSExportScale);
        dialog.addWidget(scale, 0);
        // Stored so set3DSExportOptionScaleActive can reach a spin box that exists only inside
        // this dialog.
        scale_box_ = scale;
        break;
    }
    }
    placeDialog(&dialog);
    // exec blocks until the dialog closes, and every widget change has already been applied by
    // then.
    const bool exported = dialog.exec() == QDialog::Accepted;
    // The box dies with the dialog.
    scale_box_ = nullptr;
    return exported;
}

// Each Options entry runs the dialog and exports only when Export was pressed.
void ApplicationWindow::fileExportOBJOptions()
{
    if (runOptionsDialog("OBJ Export Options", "Wavefront OBJ Export Options", true, OPTIONS_OBJ))
        fileExportOBJ();
}

// Differs from the single OBJ entry only in its caption and its normal-size font.
void ApplicationWindow::fileExportOBJSequenceOptions()
{
    if (runOptionsDialog("OBJ Export Options", "Wavefront OBJ Export Sequence Options", false, OPTIONS_OBJ))
        fileExportOBJSequence();
}

void ApplicationWindow::fileExportRIBOptions()
{
    if (runOptionsDialog("Rib Export Options", "Rib Export Options", true, OPTIONS_RIB))
        fileExportRIB();
}

// Same dialog as the single RIB export; only the export run afterwards differs.
void ApplicationWindow::fileExportRIBSequenceOptions()
{
    if (runOptionsDialog("Rib Export Options", "Rib Export Options", true, OPTIONS_RIB))
        fileExportRIBSequence();
}

void ApplicationWindow::fileExportLWOOptions()
{
    if (runOptionsDialog("LightWave Export Options", "LightWave Export Options", false, OPTIONS_LWO))
        fileExportLWO();
}

void ApplicationWindow::fileExportLWOSequenceOptions()
{
    if (runOptionsDialog("LightWave Export Options", "LightWave Export Options", false, OPTIONS_LWO))
        fileExportLWOSequence();
}

void ApplicationWindow::fileExport3DSOptions()
{
    if (runOptionsDialog("3D Studio Export Options", "3D Studio Export Options", false, OPTIONS_3DS))
        fileExport3DS();
}

void ApplicationWindow::fileExport3DSSequenceOptions()
{
    if (runOptionsDialog("3D Studio Export Options", "3D Studio Export Options", false, OPTIONS_3DS))
        fileExport3DSSequence();
}

// Each slot forwards to the exporter's setter, turning a bool into the 1 or 0 the setters take.
void ApplicationWindow::setOBJExportMTLFormat(int format) { ExportOBJ_mtl_format_set(format); }
void ApplicationWindow::setRIBExportReverseOrientation(bool on) { ExportRIB_reverse_orientation_set(on ? 1 : 0); }
void ApplicationWindow::setRIBExportNegateTexCoord(bool on) { ExportRIB_negate_texcoord_set(on ? 1 : 0); }
void ApplicationWindow::setRIBExportBinary(bool on) { ExportRIB_binary_set(on ? 1 : 0); }
void ApplicationWindow::setRIBExportCreateShader(bool on) { ExportRIB_create_shader_set(on ? 1 : 0); }
void ApplicationWindow::setRIBExportOptimize(bool on) { ExportRIB_optimize_set(on ? 1 : 0); }
void ApplicationWindow::setLWOExportYUp(bool on) { ExportLWO_y_up_set(on ? 1 : 0); }
void ApplicationWindow::setLWOExportUseAlpha(bool on) { ExportLWO_use_alpha_set(on ? 1 : 0); }
void ApplicationWindow::setLWOExportApplyBumpMap(bool on) { ExportLWO_apply_bump_map_set(on ? 1 : 0); }
void ApplicationWindow::setLWOExportMultiLayer(bool on) { ExportLWO_multi_layer_set(on ? 1 : 0); }
void ApplicationWindow::set3DSExportUseScale(bool on) { Export3DS_use_scale_set(on ? 1 : 0); }
void ApplicationWindow::set3DSExportScale(int scale) { Export3DS_scale_set(scale); }

// Runs on every toggle of the Scale Object box. The null check matters because scale_box_ is
// cleared when the dialog ends.
void ApplicationWindow::set3DSExportOptionScaleActive(bool on)
{
    if (scale_box_)
        scale_box_->setEnabled(on);
}
