// The main window's file operations: New, Open, Insert, loading a file by
// name, the save question, the file dialogs and the directory memory.
#include "app/application_window.h"

#include "app/animation_editor_window.h"
#include "app/drag_window.h"
#include "app/hierarchy_viewer.h"
#include "app/parameter_editor_window.h"
#include "editors/editor_popups.h"
#include "editors/gui_helpers.h"
#include "facade/sv_global.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <string>

bool fileNameLine(const char* name, std::string* out)
{
    if (!name)
        return false;
    std::string s(name);
    size_t nl = s.find('\n');
    if (nl != std::string::npos)
        s.resize(nl);
    *out = s;
    return !s.empty();
}

void replaceExtension(std::string& path, const char* extension)
{
    for (size_t i = path.size(); i-- > 1;) {
        if (path[i] == '/')
            break;
        if (path[i] == '.') {
            path.resize(i);
            break;
        }
    }
    path += extension ? extension : "";
}

void ApplicationWindow::rememberDirectory(const char* path, bool isFile)
{
    if (!path || !*path)
        return;
    if (isFile) {
        std::string full = absolutePath(path);
        size_t slash = full.rfind('/');
        if (slash != std::string::npos)
            full.resize(slash + 1);
        current_directory_ = full;
    } else {
        current_directory_ = path;
    }
    QDir::setCurrent(QString::fromLocal8Bit(current_directory_.c_str()));
}

// Loading and inserting share everything up to the reading itself.
bool ApplicationWindow::readFile(const char* name, bool insert, bool step)
{
    std::string path;
    if (!fileNameLine(name, &path))
        return false;
    // The name is made absolute before its directory becomes current, so a
    // relative name (from the command line) still names the same file.
    path = absolutePath(path.c_str());
    // Relative paths inside the model resolve from the model's own directory.
    rememberDirectory(path.c_str(), true);
    prepareModelChange(true);
    // A load frees the model the hierarchy's selection points into, and
    // the one the parameter editor's page is bound to: the next component
    // the page shows is one of the new model, even at the address of an
    // old one.
    if (!insert) {
        parameter_editor_->edit(nullptr);
        hierarchyViewer()->clearGrid(true);
    }
    beginBusy();
    messagesBegin();
    bool read = insert ? svGlobal::insertFile(path.c_str(), step) : svGlobal::loadQueue(path.c_str());
    messagesEnd();
    endBusy();
    if (!read)
        return false;
    beginBusy();
    svGlobal::cameraRecall();
    svGlobal::doWork();
    endBusy();
    if (!insert) {
        timeline_->resetStartAndEndFrames();
        setFileName(path.c_str());
        updateCaption();
        svGlobal::clearUndo();
    }
    busy_on_next_work_ = true;
    resetWidgets();
    controlsFollowModel();
    return true;
}

bool ApplicationWindow::loadFile(const char* name)
{
    return readFile(name, false);
}

bool ApplicationWindow::insertFile(const char* name, bool step)
{
    return readFile(name, true, step);
}

bool ApplicationWindow::saveChangesFirst(const char* before)
{
    if (batch_ || !hasUnsavedWork())
        return true;
    int answer = askQuestion(this, QStringLiteral("Save?"),
                             QStringLiteral("Would you like to save your changes before\n%1?")
                                 .arg(QString::fromLatin1(before)),
                             true);
    if (answer == ANSWER_NO)
        return true;
    // A cancelled dialog, a declined overwrite or a failed write keep the
    // work, as "Cancel" does; so do Escape and a box closed unanswered.
    return answer == ANSWER_YES && saveThroughDialog(SAVE_MODEL) == SAVE_WRITTEN;
}

void ApplicationWindow::fileNew()
{
    if (!saveChangesFirst("clearing")) {
        statusMessage(QStringLiteral("New file."));
        return;
    }
    // The pop-up editors let go of the model before it goes.
    closeEditorPopups();
    // A new model has nothing to report.
    messagesBegin();
    messagesEnd();
    prepareModelChange(true);
    // The page lets go of the component before the model goes.
    parameter_editor_->edit(nullptr);
    hierarchyViewer()->clearGrid(true);
    svGlobal::flushTextures();
    svGlobal::newScene();
    svGlobal::doWork();
    modified_ = false;
    // An edit still waiting for its refresh belonged to the old model.
    refresh_state_ = 0;
    setFileName("");
    updateCaption();
    resetWidgets();
    controlsFollowModel();
    statusMessage(QStringLiteral("New file."));
}

void ApplicationWindow::fileOpen()
{
    if (!saveChangesFirst("opening")) {
        statusMessage(QStringLiteral("Loading aborted."));
        return;
    }
    std::string name = askOpenFileName(file_name_, "*.svr");
    if (name.empty()) {
        updateCaption();
        statusMessage(QStringLiteral("Loading aborted."));
        return;
    }
    openFile(name.c_str());
}

bool ApplicationWindow::openFile(const char* name)
{
    // The pop-up editors let go of the model before it goes.
    closeEditorPopups();
    svGlobal::flushTextures();
    if (!loadFile(name)) {
        fileErrorBox("File could not be loaded.");
        return false;
    }
    refresh_state_ = 0;
    modified_ = false;
    updateCaption();
    statusMessage(QStringLiteral("File opened."));
    return true;
}

bool ApplicationWindow::openDroppedFile(const char* name)
{
    if (!saveChangesFirst("opening")) {
        statusMessage(QStringLiteral("Loading aborted."));
        return false;
    }
    return openFile(name);
}

void ApplicationWindow::fileInsert()
{
    std::string name = askOpenFileName(file_name_, "*.svr");
    if (name.empty()) {
        statusMessage(QStringLiteral("Insert aborted."));
        return;
    }
    // Inserting is an edit like any other: one undo step, and unsaved work
    // until the model is saved. A file that does not read is no edit. An
    // edit still waiting for its refresh takes the insertion into its step.
    prepareModelChange(true);
    const bool read = insertFile(name.c_str(), refresh_state_ == 0);
    updateUndoMenuWidgets();
    if (!read) {
        fileErrorBox("File could not be loaded.\n(Was it saved with Save Item.?)");
        return;
    }
    notify(false);
    hierarchyViewer()->repaint();
    statusMessage(QStringLiteral("Elements inserted."));
}

namespace {

std::string ask_file_name(QWidget* parent, const std::string& start, const std::string& directory, const char* filter,
                          bool save)
{
    // With no start the dialog opens in the remembered directory.
    QString from = QString::fromLocal8Bit(start.empty() ? directory.c_str() : start.c_str());
    QString filters = QString::fromLatin1(filter ? filter : "");
    // Qt's own dialog; the overwrite question is the main window's.
    QString chosen = save ? QFileDialog::getSaveFileName(parent, QString(), from, filters, nullptr,
                                                         QFileDialog::DontUseNativeDialog |
                                                             QFileDialog::DontConfirmOverwrite)
                          : QFileDialog::getOpenFileName(parent, QString(), from, filters, nullptr,
                                                         QFileDialog::DontUseNativeDialog);
    if (chosen.isEmpty())
        return std::string();
    return absolutePath(chosen.toLocal8Bit().constData());
}

} // namespace

std::string ApplicationWindow::askOpenFileName(const std::string& start, const char* filter)
{
    return ask_file_name(this, start, current_directory_, filter, false);
}

std::string ApplicationWindow::askSaveFileName(const std::string& start, const char* filter)
{
    return ask_file_name(this, start, current_directory_, filter, true);
}
