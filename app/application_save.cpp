// The main window's one way to disk: saveFile with its action codes (the
// model, items, images of the view, exports of the current frame and
// sequences of images or exports over the playback range), and the File
// slots that choose the name and show the outcome.
#include "app/application_window.h"

#include "app/animation_control_window.h"
#include "app/frame_time.h"
#include "app/model_view_window.h"
#include "editors/dialogs.h"
#include "editors/gui_helpers.h"
#include "facade/sv_global.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>

#include <cstdio>
#include <string>

namespace {

// The facade's format code of each export action (5 to 12).
int export_format(int code)
{
    // Indexed by the distance from SAVE_EXPORT_RAYSHADE, so the eight single-frame export codes
    // must stay contiguous and in table order; e.g. the code at RAYSHADE+1 reads formats[1], which
    // is 3. Any code outside that range gives -1, and saveFile reads that as "not a single-frame
    // export".
    static const int formats[] = {0, 3, 4, 5, 6, 9, 10, 11};
    return code >= SAVE_EXPORT_RAYSHADE && code <= SAVE_EXPORT_C4D ? formats[code - SAVE_EXPORT_RAYSHADE] : -1;
}

bool is_image(int code)
{
    // Single images and image sequences both count, so saveSequence uses this to choose between
    // rendering with a size question and exporting.
    return code == SAVE_IMAGE_PNG || code == SAVE_IMAGE_JPG || code == SAVE_SEQUENCE_PNG || code == SAVE_SEQUENCE_JPG;
}

bool is_sequence(int code)
{
    // A range test, so every sequence code, image or export, must lie between SAVE_SEQUENCE_PNG
    // and SAVE_SEQUENCE_C4D.
    return code >= SAVE_SEQUENCE_PNG && code <= SAVE_SEQUENCE_C4D;
}

bool is_export(int code)
{
    // Single-frame exports and export sequences; image actions fall outside both ranges. The
    // result picks the cancel wording and decides whether saveThroughDialog looks for exporter
    // remarks.
    return (code >= SAVE_EXPORT_RAYSHADE && code <= SAVE_EXPORT_C4D) ||
           (code >= SAVE_SEQUENCE_RAYSHADE && code <= SAVE_SEQUENCE_C4D);
}

// What each File slot shows and hands to saveFile.
struct SaveSlot {
    // The action code that saveThroughDialog matches and then hands on to saveFile.
    int code;
    // The file pattern given to askSaveFileName.
    const char* filter;
    // Put on the chosen name by replaceExtension, both in saveFile and on the dialog's starting
    // name.
    const char* extension;
    // True skips saveFile's overwrite question; here only the two image sequences set it, as they
    // write files named from the chosen path by sequenceFileName.
    bool batch;
    // Status text after a write that finished without exporter remarks.
    const char* success;
    bool fromFileName; // the dialog starts at the model's name, else empty
};

// saveThroughDialog searches this linearly by code; a code with no entry makes it return
// SAVE_FAILED without any message.
const SaveSlot kSlots[] = {
    {SAVE_MODEL, "*.svr", ".svr", false, "File saved.", true},
    {SAVE_ITEM, "*.svr", ".svr", false, "Component saved.", false},
    {SAVE_ITEM_ALL, "*.svr", ".svr", false, "Component(s) saved.", false},
    {SAVE_IMAGE_PNG, "*.png", ".png", false, "Image saved.", true},
    {SAVE_IMAGE_JPG, "*.jpg", ".jpg", false, "Image saved.", true},
    {SAVE_EXPORT_RAYSHADE, "*.shade", ".shade", false, "File exported.", true},
    {SAVE_EXPORT_OBJ, "*.obj", ".obj", false, "File exported.", true},
    {SAVE_EXPORT_RIB, "*.rib", ".rib", false, "File exported.", true},
    {SAVE_EXPORT_DXF, "*.dxf", ".dxf", false, "File exported.", true},
    {SAVE_EXPORT_VRML, "*.wrl", ".wrl", false, "File exported.", true},
    {SAVE_EXPORT_LWO, "*.lwo", ".lwo", false, "File exported.", true},
    {SAVE_EXPORT_3DS, "*.3ds", ".3ds", false, "File exported.", true},
    {SAVE_EXPORT_C4D, "*.c4d", ".c4d", false, "File exported.", true},
    {SAVE_SEQUENCE_PNG, "*.png", ".png", true, "Images saved.", true},
    {SAVE_SEQUENCE_JPG, "*.jpg", ".jpg", true, "Images saved.", true},
    {SAVE_SEQUENCE_RAYSHADE, "*.shade", ".shade", false, "File exported.", true},
    {SAVE_SEQUENCE_OBJ, "*.obj", ".obj", false, "File exported.", true},
    {SAVE_SEQUENCE_RIB, "*.rib", ".rib", false, "File exported.", true},
    {SAVE_SEQUENCE_DXF, "*.dxf", ".dxf", false, "File exported.", true},
    {SAVE_SEQUENCE_VRML, "*.wrl", ".wrl", false, "File exported.", true},
    {SAVE_SEQUENCE_LWO, "*.lwo", ".lwo", false, "File exported.", true},
    {SAVE_SEQUENCE_3DS, "*.3ds", ".3ds", false, "File exported.", true},
    {SAVE_SEQUENCE_C4D, "*.c4d", ".c4d", false, "File exported.", true},
};

// Status text shown each time the user backs out: at the name dialog, the overwrite question, the
// size question or the missing component.
const char* cancel_text(int code)
{
    return is_export(code) ? "Export aborted." : "Saving aborted.";
}

// Shown by renderImage when renderToImage fails, for every case except a JPEG sequence.
const char* const kRenderFailed = "Failed.          \n\nYour graphics card needs to          \nbe able to support multiple"
                                  "          \ncontexts.          \n";
// The JPEG sequence's own wording of the same failure.
const char* const kRenderFailedJpegSequence =
    "Failed.          \n\nYour graphics card needs to          \nbe able to support multiple\ncontexts.          \n";

} // namespace

// --------------------------------------------------------------- saveFile

SaveOutcome ApplicationWindow::saveFile(const char* name, const char* extension, bool batch, int code)
{
    std::string path;
    // A false return from fileNameLine ends the save before playback is touched or anything is
    // asked.
    if (!fileNameLine(name, &path))
        return SAVE_FAILED;
    // The extension is forced on before the existence test, so the question checks the file that
    // will really be written.
    replaceExtension(path, extension);
    // Playback stops before anything is written.
    prepareModelChange(true);
    // Batch saves (the model's own file from fileSave, and image sequences) skip the question; any
    // answer but yes returns SAVE_ABORTED, which the caller shows as the cancel text.
    if (!batch && QFileInfo::exists(QString::fromLocal8Bit(path.c_str()))) {
        QString full = QString::fromLocal8Bit(absolutePath(path.c_str()).c_str());
        QString text = QStringLiteral("The file '%1' exists.\nWould you like to overwrite this file?").arg(full);
        if (askQuestion(this, QStringLiteral("Overwrite?"), text, false) != ANSWER_YES)
            return SAVE_ABORTED;
    }
    rememberDirectory(path.c_str(), true);
    if (code == SAVE_MODEL) {
        beginBusy();
        // Between messagesBegin and messagesEnd the core's report lines are collected; on failure
        // the caller's fileErrorBox lists them under its heading.
        messagesBegin();
        bool saved = svGlobal::saveQueue(path.c_str());
        messagesEnd();
        endBusy();
        // Only a written file clears the modified mark and becomes the window's file; setFileName
        // runs before updateCaption so the title shows the new name without the star.
        if (saved) {
            modified_ = false;
            setFileName(path.c_str());
            updateCaption();
        }
        return saved ? SAVE_WRITTEN : SAVE_FAILED;
    }
    if (code == SAVE_ITEM || code == SAVE_ITEM_ALL) {
        SD_Struct* component = currentComponent();
        // With no selected component there is nothing to write: saveFile returns failed without a
        // box of its own.
        if (!component)
            return SAVE_FAILED;
        beginBusy();
        messagesBegin();
        svStruct item(component);
        // SAVE_ITEM writes the component's own tree; SAVE_ITEM_ALL has the facade write the model
        // part found by the component's name.
        bool saved = code == SAVE_ITEM ? item.saveTree(path.c_str()) : svGlobal::saveModelPart(item.name(), path.c_str());
        messagesEnd();
        endBusy();
        return saved ? SAVE_WRITTEN : SAVE_FAILED;
    }
    if (code == SAVE_IMAGE_PNG || code == SAVE_IMAGE_JPG)
        return saveImage(path, code);
    // export_format gives -1 for everything but the single-frame exports, so sequences fall
    // through to the test below.
    if (int format = export_format(code); format >= 0) {
        beginBusy();
        messagesBegin();
        bool exported = svGlobal::exportFrame(format, path.c_str(), nullptr);
        messagesEnd();
        endBusy();
        return exported ? SAVE_WRITTEN : SAVE_FAILED;
    }
    if (is_sequence(code))
        return saveSequence(path, code);
    statusMessage(QStringLiteral("Unknown save action requested!"));
    return SAVE_WRITTEN;
}

// ------------------------------------------------------------------ images

// The "Dimensions" question; false when the user cancelled it or the size
// cannot be rendered (after saying so).
bool ApplicationWindow::askImageSize(int* width, int* height)
{
    std::string answer = image_dimensions_;
    QueryBox::ask(QStringLiteral("Dimensions (i.e. \"200 300\")"), &answer, QString(), this, nullptr, true);
    // An answer of only whitespace counts as a cancel: false with no box.
    if (QString::fromLocal8Bit(answer.c_str()).trimmed().isEmpty())
        return false;
    // The last size asked is the next default; a cancelled question keeps it.
    image_dimensions_ = answer;
    *width = 0;
    *height = 0;
    // Fields that sscanf cannot read stay 0 and fail the test below; e.g. "200" gives 200 by 0 and
    // "abc" gives 0 by 0, and both are refused.
    std::sscanf(answer.c_str(), "%d %d", width, height);
    const int most = model_view_->maxImageSize();
    // A limit of 0 or less from the view turns off the upper bound, so only the lower one applies.
    const bool too_big = most > 0 && (*width > most || *height > most);
    if (*width < 1 || *height < 1 || too_big) {
        QString text = QStringLiteral("The image size \"%1\" cannot be rendered.\nWidth and height must lie between 1 and %2.")
                           .arg(QString::fromLocal8Bit(answer.c_str()))
                           .arg(most);
        errorBox(text.toLocal8Bit().constData());
        return false;
    }
    return true;
}

// Renders the view at its current size and writes the picture.
bool ApplicationWindow::renderImage(const std::string& path, int code, bool sequence)
{
    const bool jpeg = code == SAVE_IMAGE_JPG || code == SAVE_SEQUENCE_JPG;
    QPixmap pixmap;
    // Zero width and height render at the view's present size, which the caller has already set to
    // the asked dimensions.
    if (!model_view_->renderToImage(0, 0, &pixmap)) {
        errorBox(jpeg && sequence ? kRenderFailedJpegSequence : kRenderFailed);
        return false;
    }
    if (!pixmap.save(QString::fromLocal8Bit(path.c_str()), jpeg ? "JPEG" : "PNG")) {
        errorBox("Image could not be saved.          \n");
        return false;
    }
    return true;
}

SaveOutcome ApplicationWindow::saveImage(const std::string& path, int code)
{
    int width = 0;
    int height = 0;
    // A cancelled size question and a refused size both end here as aborted, with no file written.
    if (!askImageSize(&width, &height))
        return SAVE_ABORTED;
    beginBusy();
    // The screen size is saved before the resize and restored after the render, whether or not the
    // render worked.
    model_view_->saveViewSize();
    model_view_->resizeView(width, height);
    bool written = renderImage(path, code, false);
    model_view_->restoreViewSize();
    endBusy();
    return written ? SAVE_WRITTEN : SAVE_FAILED;
}

// --------------------------------------------------------------- sequences

// One file per frame of the playback range, named by sequenceFileName;
// "Stop" in the progress dialog ends it, keeping the frames written.
SaveOutcome ApplicationWindow::saveSequence(const std::string& path, int code)
{
    const bool images = is_image(code);
    int width = 0;
    int height = 0;
    if (images && !askImageSize(&width, &height))
        return SAVE_ABORTED;
    beginBusy();
    if (images) {
        model_view_->saveViewSize();
        model_view_->resizeView(width, height);
    }
    int low, high;
    frameRange(low, high);
    // One progress step per frame; e.g. frames 1 to 3 give a maximum of 3.
    progress_->setMaximum(high - low + 1);
    progress_->reset();
    placeDialog(progress_);
    progress_->show();

    bool written = true;
    // Rewinds to the start of the range; a frame of -1 or less ends the loop before anything is
    // written.
    animation_control_->fastReverse();
    for (int step = 0; animation_control_->getFrame() > -1; ++step) {
        progress_->setValue(step);
        // Lets the Stop button and repaints get through between frames, spending at most 3000 ms
        // on waiting events.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 3000);
        // A Stop leaves written true, so the frames already saved count as a written sequence.
        if (progress_->wasCanceled())
            break;
        const int frame = animation_control_->getFrame();
        const std::string name = sequenceFileName(path.c_str(), frame);
        // What a frame's writing reports, not the rebuild of the frame; the
        // lines of a failed frame stay for its error box.
        messagesBegin();
        const bool ok = images ? renderImage(name, code, true)
                               : svGlobal::exportFrame(export_format(code - 10), name.c_str(), nullptr);
        messagesEnd();
        // The first failing frame ends the sequence; its lines, kept by messagesEnd just above, go
        // to the caller's error box.
        if (!ok) {
            written = false;
            break;
        }
        animation_control_->stepForward();
        // The range is done when a step does not move past the frame just written; e.g. with
        // frames 1 to 3, after frame 3 the frame reads 3 or less and the loop ends.
        if (animation_control_->getFrame() <= frame)
            break;
    }
    // The dialog's own timer, started by the first value, would show it
    // again seconds later, at the last value: reset stops it.
    progress_->reset();
    progress_->hide();
    if (images)
        model_view_->restoreViewSize();
    endBusy();
    return written ? SAVE_WRITTEN : SAVE_FAILED;
}

// The question before a sequence: how many files, from which frame on.
bool ApplicationWindow::confirmSequence(int code)
{
    // Chooses the noun in the question: "images" for these five codes, "files" for all others.
    const bool counts_images = code == SAVE_SEQUENCE_PNG || code == SAVE_SEQUENCE_JPG || code == SAVE_SEQUENCE_VRML ||
                               code == SAVE_SEQUENCE_3DS || code == SAVE_SEQUENCE_C4D;
    int low, high;
    frameRange(low, high);
    // Count and bounds come from frameRange, the same range saveSequence walks; e.g. frames 10 to
    // 24 announce 15.
    QString text = QStringLiteral("This will save out the entire sequence as %1 %2,\nfrom frame %3 to frame %4.\n\n"
                                  "Do you wish to continue?")
                       .arg(high - low + 1)
                       .arg(counts_images ? QStringLiteral("images") : QStringLiteral("files"))
                       .arg(low)
                       .arg(high);
    QMessageBox box(QMessageBox::Information, QStringLiteral("Saving sequence."), ruledText(text),
                    QMessageBox::NoButton, this);
    QAbstractButton* yes = box.addButton(QStringLiteral("Yes"), QMessageBox::YesRole);
    QAbstractButton* no = box.addButton(QStringLiteral("No"), QMessageBox::NoRole);
    // Enter goes ahead and Esc declines; only a click on Yes returns true.
    box.setDefaultButton(static_cast<QPushButton*>(yes));
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

// ------------------------------------------------------------------- slots

// An exporter's remarks: in an error box, or for 3DS in a log window.
void ApplicationWindow::showExportMessage(int code, const char* message)
{
    if (code != SAVE_EXPORT_3DS && code != SAVE_SEQUENCE_3DS) {
        errorBox(message);
        return;
    }
    // The 3DS remarks go to a modal log whose single button is relabelled Close.
    qtSimpleDialog log(this, "Export Error Log", DIALOG_OK, true);
    log.setWindowTitle(QStringLiteral("Export Error Log"));
    log.okButton()->setText(QStringLiteral("Close"));
    log.addWidget(new QLabel(QString::fromLocal8Bit(message)));
    placeDialog(&log);
    log.exec();
}

SaveOutcome ApplicationWindow::saveThroughDialog(int code)
{
    const SaveSlot* slot = nullptr;
    for (const SaveSlot& s : kSlots)
        if (s.code == code)
            slot = &s;
    if (!slot)
        return SAVE_FAILED;
    // The sequence question comes first, before the component check and the name dialog.
    if (is_sequence(code) && !confirmSequence(code))
        return SAVE_ABORTED;
    // A missing component is caught before the dialog, so no name is asked for nothing to save.
    if ((code == SAVE_ITEM || code == SAVE_ITEM_ALL) && !currentComponent()) {
        errorBox("No component selected to save.          ");
        statusMessage(QString::fromLatin1(cancel_text(code)));
        return SAVE_ABORTED;
    }
    std::string start;
    // The dialog starts at the model's file with this slot's extension; item saves and an unnamed
    // model start with an empty name.
    if (slot->fromFileName && !file_name_.empty()) {
        start = file_name_;
        replaceExtension(start, slot->extension);
    }
    std::string name = askSaveFileName(start, slot->filter);
    // An empty name is the dialog's cancel.
    if (name.empty()) {
        statusMessage(QString::fromLatin1(cancel_text(code)));
        return SAVE_ABORTED;
    }
    SaveOutcome outcome = saveFile(name.c_str(), slot->extension, slot->batch, code);
    // An overwrite or size question answered "no" shows only the cancel text.
    if (outcome == SAVE_ABORTED) {
        statusMessage(QString::fromLatin1(cancel_text(code)));
        return outcome;
    }
    // Model, item and image saves end with either the success text or a box that lists the
    // collected core lines.
    if (!is_export(code)) {
        if (outcome == SAVE_WRITTEN)
            statusMessage(QString::fromLatin1(slot->success));
        else
            fileErrorBox("File could not be saved.");
        return outcome;
    }
    // Read after the export, so it holds what this export reported; a null or empty text counts as
    // no remarks.
    const char* message = svGlobal::exportMessage();
    const bool has_message = message && *message;
    // A failed export uses the exporter's text as the box heading; a success with remarks shows
    // those remarks in place of the success text.
    if (outcome == SAVE_FAILED)
        fileErrorBox(has_message ? message : "File could not be saved.");
    else if (has_message)
        showExportMessage(code, message);
    else
        statusMessage(QString::fromLatin1(slot->success));
    return outcome;
}

void ApplicationWindow::fileSave()
{
    // An unnamed model goes through Save As and its dialog.
    if (file_name_.empty()) {
        fileSaveAs();
        return;
    }
    // The model's own file is written without the overwrite question.
    const std::string name = file_name_;
    if (saveFile(name.c_str(), ".svr", true, SAVE_MODEL) == SAVE_WRITTEN)
        statusMessage(QStringLiteral("File saved."));
    else
        fileErrorBox("File could not be saved.");
}

// Each File slot passes its action code to saveThroughDialog and ignores the outcome, which that
// method has already reported.
void ApplicationWindow::fileSaveAs() { saveThroughDialog(SAVE_MODEL); }
void ApplicationWindow::fileSaveImagePNG() { saveThroughDialog(SAVE_IMAGE_PNG); }
void ApplicationWindow::fileSaveImageJPG() { saveThroughDialog(SAVE_IMAGE_JPG); }
void ApplicationWindow::fileSaveImagePNGSequence() { saveThroughDialog(SAVE_SEQUENCE_PNG); }
void ApplicationWindow::fileSaveImageJPGSequence() { saveThroughDialog(SAVE_SEQUENCE_JPG); }
void ApplicationWindow::fileSaveItemComponent() { saveThroughDialog(SAVE_ITEM); }
void ApplicationWindow::fileSaveItemComponentAll() { saveThroughDialog(SAVE_ITEM_ALL); }
void ApplicationWindow::fileExportRayShade() { saveThroughDialog(SAVE_EXPORT_RAYSHADE); }
void ApplicationWindow::fileExportOBJ() { saveThroughDialog(SAVE_EXPORT_OBJ); }
void ApplicationWindow::fileExportRIB() { saveThroughDialog(SAVE_EXPORT_RIB); }
void ApplicationWindow::fileExportDXF() { saveThroughDialog(SAVE_EXPORT_DXF); }
void ApplicationWindow::fileExportVRML() { saveThroughDialog(SAVE_EXPORT_VRML); }
void ApplicationWindow::fileExportLWO() { saveThroughDialog(SAVE_EXPORT_LWO); }
void ApplicationWindow::fileExport3DS() { saveThroughDialog(SAVE_EXPORT_3DS); }
void ApplicationWindow::fileExportC4D() { saveThroughDialog(SAVE_EXPORT_C4D); }
void ApplicationWindow::fileExportRayShadeSequence() { saveThroughDialog(SAVE_SEQUENCE_RAYSHADE); }
void ApplicationWindow::fileExportOBJSequence() { saveThroughDialog(SAVE_SEQUENCE_OBJ); }
void ApplicationWindow::fileExportRIBSequence() { saveThroughDialog(SAVE_SEQUENCE_RIB); }
void ApplicationWindow::fileExportDXFSequence() { saveThroughDialog(SAVE_SEQUENCE_DXF); }
void ApplicationWindow::fileExportVRMLSequence() { saveThroughDialog(SAVE_SEQUENCE_VRML); }
void ApplicationWindow::fileExportLWOSequence() { saveThroughDialog(SAVE_SEQUENCE_LWO); }
void ApplicationWindow::fileExport3DSSequence() { saveThroughDialog(SAVE_SEQUENCE_3DS); }
void ApplicationWindow::fileExportC4DSequence() { saveThroughDialog(SAVE_SEQUENCE_C4D); }
