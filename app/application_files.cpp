// The main window's file operations: loading a file by name, New, Open, the
// save and export dispatcher and the directory memory.
#include "app/application_window.h"

#include "app/drag_window.h"
#include "editors/gui_helpers.h"
#include "facade/sv_global.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <cstdio>
#include <string>

namespace {

// Names handed to the file operations end at their first line break.
bool first_line(const char* name, std::string* out)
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

// The facade's format code of each export action (5 to 12).
int export_format(int code)
{
    static const int formats[] = {0, 3, 4, 5, 6, 9, 10, 11};
    return code >= SAVE_EXPORT_RAYSHADE && code <= SAVE_EXPORT_C4D ? formats[code - SAVE_EXPORT_RAYSHADE] : -1;
}

} // namespace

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

bool ApplicationWindow::loadFile(const char* name)
{
    std::string path;
    if (!first_line(name, &path))
        return false;
    // The name is made absolute before its directory becomes current, so a
    // relative name (from the command line) still names the same file.
    path = absolutePath(path.c_str());
    // Relative paths inside the model resolve from the model's own directory.
    rememberDirectory(path.c_str(), true);
    prepareModelChange(true);
    beginBusy();
    messagesBegin();
    bool loaded = svGlobal::loadQueue(path.c_str());
    messagesEnd();
    endBusy();
    if (!loaded)
        return false;
    beginBusy();
    svGlobal::cameraRecall();
    svGlobal::doWork();
    endBusy();
    setFileName(path.c_str());
    updateCaption();
    svGlobal::clearUndo();
    busy_on_next_work_ = true;
    resetWidgets();
    return true;
}

bool ApplicationWindow::saveQuestion(const QString& text)
{
    if (!modified_ || batch_)
        return true;
    int answer = askQuestion(this, QStringLiteral("Save?"), text, true, false);
    if (answer == ANSWER_CANCEL)
        return false;
    if (answer == ANSWER_YES)
        fileSaveAs();
    return true;
}

void ApplicationWindow::fileNew()
{
    if (!saveQuestion(QStringLiteral("Would you like to save your changes before\nclearing?"))) {
        statusMessage(QStringLiteral("New file."));
        return;
    }
    // A new model has nothing to report.
    messagesBegin();
    messagesEnd();
    prepareModelChange(true);
    svGlobal::flushTextures();
    svGlobal::newScene();
    svGlobal::doWork();
    modified_ = false;
    setFileName("");
    updateCaption();
    resetWidgets();
    statusMessage(QStringLiteral("New file."));
}

void ApplicationWindow::fileOpen()
{
    if (!saveQuestion(QStringLiteral("Would you like to save your changes before\nopening?"))) {
        statusMessage(QStringLiteral("Loading aborted."));
        return;
    }
    QString start = QString::fromLocal8Bit(file_name_.c_str());
    QString chosen = QFileDialog::getOpenFileName(this, QString(), start, QStringLiteral("*.svr"));
    if (chosen.isEmpty()) {
        updateCaption();
        statusMessage(QStringLiteral("Loading aborted."));
        return;
    }
    openFile(absolutePath(chosen.toLocal8Bit().constData()).c_str());
}

bool ApplicationWindow::openFile(const char* name)
{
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

void ApplicationWindow::fileSaveAs()
{
    QString start = QString::fromLocal8Bit(file_name_.c_str());
    QString chosen = QFileDialog::getSaveFileName(this, QString(), start, QStringLiteral("*.svr"));
    if (chosen.isEmpty()) {
        statusMessage(QStringLiteral("Saving aborted."));
        return;
    }
    std::string name = absolutePath(chosen.toLocal8Bit().constData());
    if (saveFile(name.c_str(), ".svr", false, SAVE_MODEL))
        statusMessage(QStringLiteral("File saved."));
    else
        fileErrorBox("File could not be saved.");
}

bool ApplicationWindow::saveFile(const char* name, const char* extension, bool batch, int code)
{
    std::string path;
    if (!first_line(name, &path))
        return false;
    replaceExtension(path, extension);
    prepareModelChange(true);
    if (!batch && QFileInfo::exists(QString::fromLocal8Bit(path.c_str()))) {
        QString full = QString::fromLocal8Bit(absolutePath(path.c_str()).c_str());
        QString text = QStringLiteral("The file '%1' exists.\nWould you like to overwrite this file?").arg(full);
        if (askQuestion(this, QStringLiteral("Overwrite?"), text, false, false) != ANSWER_YES)
            return true;
    }
    rememberDirectory(path.c_str(), true);
    if (code == SAVE_MODEL) {
        beginBusy();
        messagesBegin();
        bool saved = svGlobal::saveQueue(path.c_str());
        messagesEnd();
        endBusy();
        if (saved) {
            modified_ = false;
            setFileName(path.c_str());
            updateCaption();
        }
        return saved;
    }
    int format = export_format(code);
    if (format >= 0) {
        beginBusy();
        messagesBegin();
        bool exported = svGlobal::exportFrame(format, path.c_str(), nullptr);
        messagesEnd();
        endBusy();
        return exported;
    }
    if ((code >= SAVE_ITEM && code <= SAVE_IMAGE_JPG) || (code >= 13 && code <= 22)) {
        // Items need the hierarchy's selection, images the off-screen render
        // and sequences the animation windows; they come with those windows.
        statusMessage(QStringLiteral("This save action is not available yet."));
        return false;
    }
    statusMessage(QStringLiteral("Unknown save action requested!"));
    return true;
}
