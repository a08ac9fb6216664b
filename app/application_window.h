#pragma once
// ApplicationWindow: the one main window. It holds the six dock windows in
// three splitter columns, the status row (polygon-resolution slider,
// polygon counts, status line), the splash and the progress dialog, and
// runs the four timers that drive the core:
//   500 ms   turns reported edits into one change of the model (refresh)
//   20 ms    svGlobal::doWork: evaluation, rebuild and redraw
//   1000 ms  polygon counts
//   4000 ms  hides the splash, once
// It holds no model data: everything goes through svGlobal. Editing windows
// bracket each edit with remember() before and notify() after; a burst of
// reports becomes one undo snapshot and one rebuild.
//
// refreshState: 0 idle, 1 change reported, 2 reported again before the next
// refresh tick. `modified` is set by the refresh (and by the few changes
// that take no undo step: the stored view, the background colour) and
// cleared by New, Open and a model save. Unsaved work is `modified` or a
// report still waiting for its refresh; New, Open and Quit go on over it
// only when the user declines to save or the save wrote the file.
//
// Everything written to disk goes through saveFile, selected by a
// SaveAction code; the File slots choose the name and show the outcome.
//
// The core's messages: while it lives the window is the report sink. Every
// message still reaches the sink found before (the terminal); the lines a
// file command's reading or writing reports are kept, until the next file
// command, for the status row's "Messages:" area and the command's error
// box. The rebuild after a load keeps its diagnostics to the terminal.
#include "editors/plist.h"
#include "report/report.h"

#include <QKeySequence>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

class AnimationControlWindow;
class AnimationEditorWindow;
class AnimationTimeline;
class ClickImage;
class DragWindow;
class HierarchyViewer;
class HierarchyWindow;
class LibrariesWindow;
class ModelViewWindow;
class ParameterEditorWindow;
class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressDialog;
class QSpinBox;
class QSplitter;
class QStatusBar;
class QWidget;
class SlideBar;
struct SD_Struct;

// The product and version text of captions, the banner and the splash.
extern const char* const kProductText;

// Action codes of ApplicationWindow::saveFile.
enum SaveAction {
    SAVE_MODEL = 0,
    SAVE_ITEM = 1,
    SAVE_ITEM_ALL = 2,
    SAVE_IMAGE_PNG = 3,
    SAVE_IMAGE_JPG = 4,
    SAVE_EXPORT_RAYSHADE = 5,
    SAVE_EXPORT_OBJ = 6,
    SAVE_EXPORT_RIB = 7,
    SAVE_EXPORT_DXF = 8,
    SAVE_EXPORT_VRML = 9,
    SAVE_EXPORT_LWO = 10,
    SAVE_EXPORT_3DS = 11,
    SAVE_EXPORT_C4D = 12,
    SAVE_SEQUENCE_PNG = 13,
    SAVE_SEQUENCE_JPG = 14,
    SAVE_SEQUENCE_RAYSHADE = 15,
    SAVE_SEQUENCE_OBJ = 16,
    SAVE_SEQUENCE_RIB = 17,
    SAVE_SEQUENCE_DXF = 18,
    SAVE_SEQUENCE_VRML = 19,
    SAVE_SEQUENCE_LWO = 20,
    SAVE_SEQUENCE_3DS = 21,
    SAVE_SEQUENCE_C4D = 22,
};

// What saveFile did. Nothing written for SAVE_ABORTED: the user declined to
// overwrite, or cancelled a question on the way.
enum SaveOutcome {
    SAVE_FAILED = 0,
    SAVE_WRITTEN = 1,
    SAVE_ABORTED = 2,
};

class ApplicationWindow : public QWidget {
    Q_OBJECT
public:
    // `batch`: a window that is never shown (batch conversion); it attaches
    // no OpenGL view and asks no questions.
    explicit ApplicationWindow(bool batch = false);
    ~ApplicationWindow() override;

    // The program's font, place and size at start (the screen less a margin
    // of 100 pixels all round), before the window is first shown.
    void placeAtStart();
    void startTimers();
    void statusMessage(const QString& text);
    QString statusText() const;
    void updateCaption();
    void updatePolyCount();
    void setFileName(const char* path);
    const std::string& fileName() const { return file_name_; }
    void beginBusy();
    void endBusy();
    int dockedCount(int column) const;
    int dockedTotal() const;
    DragWindow* findDockWindow(const char* name, int* column, int* row) const;
    void enableHierarchy();
    void disableHierarchy();

    // Undo bracket.
    void enableUndo();
    void disableUndo();
    bool undoAllowed() const { return undo_allowed_; }
    void prepareModelChange(bool reselect);
    int refreshState() const { return refresh_state_; }
    bool modified() const { return modified_; }
    bool hasUnsavedWork() const { return modified_ || refresh_state_ != 0; }
    // A change saved with the model that takes no undo step.
    void markModified();
    // Filled by the menus; called wherever the undo state may have changed.
    void updateUndoMenuWidgets();
    // The component selected in the hierarchy, which the item saves and the
    // key copy of notify act on.
    SD_Struct* currentComponent() const;

    // With unsaved work, asks whether to save it first (the question ends
    // with `before`, "clearing" or "opening"); true to go on: the answer
    // was "No", or "Yes" and the file was written.
    bool saveChangesFirst(const char* before);
    bool loadFile(const char* name);
    // The steps of File > Open after its dialog.
    bool openFile(const char* name);
    // A model file dropped onto the hierarchy: the save question, then
    // openFile.
    bool openDroppedFile(const char* name);
    // With `step` the insertion is an undo step, made only when the file
    // was read.
    bool insertFile(const char* name, bool step = false);
    SaveOutcome saveFile(const char* name, const char* extension, bool batch, int code);
    // A file command's reading or writing: the core's lines are kept from
    // begin to end, and shown in the status row at the end.
    void messagesBegin();
    void messagesEnd();
    // The core's lines of the last file command, at most kMessageLines.
    static constexpr int kMessageLines = 20;
    const std::vector<std::string>& fileMessages() const { return messages_; }
    // The lines are not all there: "..." follows them.
    bool fileMessagesCut() const { return messages_cut_; }
    QLabel* messagesLabel() const { return messages_label_; }
    // The modal error box of a file command, with its messages below.
    void fileErrorBox(const char* text);
    void rememberDirectory(const char* path, bool isFile);
    const std::string& currentDirectory() const { return current_directory_; }
    // Modal file dialogs of the toolkit; the chosen file's full path, or
    // empty when cancelled. An empty start opens the remembered directory.
    std::string askOpenFileName(const std::string& start, const char* filter);
    std::string askSaveFileName(const std::string& start, const char* filter);
    const std::string& imageDimensions() const { return image_dimensions_; }
    // The spin box "Scale Factor" of the open 3D Studio options dialog;
    // null while none is open.
    QSpinBox* scaleFactorBox() const { return scale_box_; }

    HierarchyWindow* hierarchyWindow() const { return hierarchy_; }
    HierarchyViewer* hierarchyViewer() const;
    LibrariesWindow* librariesWindow() const { return libraries_; }
    ModelViewWindow* modelView() const { return model_view_; }
    AnimationControlWindow* animationControl() const { return animation_control_; }
    ParameterEditorWindow* parameterEditor() const { return parameter_editor_; }
    AnimationEditorWindow* animationEditor() const { return animation_editor_; }
    AnimationTimeline* timeline() const { return timeline_; }
    QProgressDialog* progressDialog() const { return progress_; }
    QLabel* polyCountLabel() const { return poly_count_; }
    ClickImage* splash() const { return splash_; }
    QMenuBar* menuBar() const { return menu_bar_; }
    QMenu* editMenu() const { return edit_menu_; }

public Q_SLOTS:
    void resetWidgets();
    void setPolyResolution(double value);
    void remember();
    void notify(bool copyToKeys);
    void notify() { notify(true); }
    void fileNew();
    void fileOpen();
    void fileInsert();
    void editUndo();
    void editRedo();
    void fileQuit();
    void fileSave();
    void fileSaveAs();
    void fileSaveImagePNG();
    void fileSaveImageJPG();
    void fileSaveImagePNGSequence();
    void fileSaveImageJPGSequence();
    void fileSaveItemComponent();
    void fileSaveItemComponentAll();
    void fileExportRayShade();
    void fileExportOBJ();
    void fileExportRIB();
    void fileExportDXF();
    void fileExportVRML();
    void fileExportLWO();
    void fileExport3DS();
    void fileExportC4D();
    void fileExportRayShadeSequence();
    void fileExportOBJSequence();
    void fileExportRIBSequence();
    void fileExportDXFSequence();
    void fileExportVRMLSequence();
    void fileExportLWOSequence();
    void fileExport3DSSequence();
    void fileExportC4DSequence();
    // The Edit menu's state and pop-up follow the hierarchy's selection;
    // filled by the menus.
    void updateComponentMenuWidgets(SD_Struct* component);
    void updateLinkMenuWidgets(SD_Struct* component, int kind);
    void popupHierarchyMenu(const QPoint& global);

    // Edit menu.
    void editNewComponentSimple();
    void editNewComponentHorn();
    void editNewComponentTree();
    void editNewComponentLeaf();
    void editNewComponentRevo();
    void editNewComponentHydra();
    void editNewComponentPhiBall();
    void editNewComponentWreath();
    void editNewComponentWorld();
    void editNewComponentAttractor();
    void editNewComponentPatch();
    void editCopyComponent();
    void editCopyAllComponent();
    void editHideComponent();
    void editGroupComponent();
    void editDeleteComponent();
    void editSetPrimitiveNone();
    void editSetPrimitiveTube();
    void editSetPrimitiveArea();
    void editSetPrimitiveSquare();
    void editSetPrimitiveCircle();
    void editSetPrimitiveBox();
    void editSetPrimitiveSphere();
    void editSetPrimitiveTorus();
    void editSetPrimitiveCylinder();
    void editSetPrimitiveCone();
    void editSetPrimitiveAttractor();
    void editSetPrimitiveTriangle1();
    void editSetPrimitiveTriangle2();
    void editSetLinkTypeSimple();
    void editSetLinkTypeMultiple();
    void editSetLinkReUseOn();
    void editSetLinkReUseOff();
    // Special, Window and Help menus.
    void specialReloadTextures();
    void windowShowHideHW();
    void windowShowHideLW();
    void windowShowHideMVW();
    void windowShowHideAEW();
    void windowShowHideACW();
    void windowShowHidePEW();
    void helpAbout();
    void helpWebsite();
    void helpWebsiteOnlineStore();
    void helpWebsiteDiscussionGroup();
    void helpWebsiteReference();
    void helpWebsiteTutorial();
    void fileOpenInTune() {}

    // Export option dialogs: each option changes the exporter's setting at
    // once (it stays after Cancel); Export then runs the export.
    void fileExportOBJOptions();
    void fileExportOBJSequenceOptions();
    void fileExportRIBOptions();
    void fileExportRIBSequenceOptions();
    void fileExportLWOOptions();
    void fileExportLWOSequenceOptions();
    void fileExport3DSOptions();
    void fileExport3DSSequenceOptions();
    // The options, passed on to the exporters, which keep the only copies
    // (batch conversion sets two of them here too).
    void setOBJExportMTLFormat(int format);
    void setRIBExportReverseOrientation(bool on);
    void setRIBExportNegateTexCoord(bool on);
    void setRIBExportBinary(bool on);
    void setRIBExportCreateShader(bool on);
    void setRIBExportOptimize(bool on);
    void setLWOExportYUp(bool on);
    void setLWOExportUseAlpha(bool on);
    void setLWOExportApplyBumpMap(bool on);
    void setLWOExportMultiLayer(bool on);
    void set3DSExportUseScale(bool on);
    void set3DSExportScale(int scale);
    // Greys or enables "Scale Factor" of the open 3D Studio dialog.
    void set3DSExportOptionScaleActive(bool on);

Q_SIGNALS:
    void selectedComponent(SD_Struct* component);
    void selectedLink(SD_Struct* component, int kind);
    void modelChanged();

protected:
    void timerEvent(QTimerEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void confirmQuit(QCloseEvent* e);
    // The columns' widths and the lower windows' heights at the size the
    // window has when it is first shown.
    void placeColumns();
    // Puts a dialog of the window over its middle (inside the screen),
    // wide enough for its caption, before it is shown.
    void placeDialog(QWidget* dialog) const;
    // After the model was replaced (New, Open, Undo, Redo): every control
    // enabled as the model that is open now allows.
    void controlsFollowModel();
    void workStep();
    void refreshStep();
    void connectWindows();
    void buildMenus();
    void buildFileMenu();
    void buildEditMenu();
    void buildOtherMenus();
    QAction* addEntry(QMenu* menu, const QString& text, void (ApplicationWindow::*slot)(),
                      const QKeySequence& keys = QKeySequence());
    // The command's status text when it was done (none: no text); else the
    // status line is cleared.
    void tellOutcome(bool done, const char* status);
    void newComponent(int kind, const char* status);
    void setPrimitive(int type, const char* status);
    void setLinkType(int kind, const char* status);
    void setLinkKind(int kind);
    // The Window entry's check mark inverted, the window shown or hidden.
    void showHideWindow(int index, const char* status);
    void openWebEntry(int entry);
    // The dialog of a format: true when it ended with Export.
    bool runOptionsDialog(const char* name, const char* caption, bool smallFont, int format);
    bool readFile(const char* name, bool insert, bool step = false);
    // The File slot of a save code: file dialog, saveFile and the outcome
    // in the status line or a box.
    SaveOutcome saveThroughDialog(int code);
    bool confirmSequence(int code);
    void showExportMessage(int code, const char* message);
    SaveOutcome saveImage(const std::string& path, int code);
    bool renderImage(const std::string& path, int code, bool sequence);
    SaveOutcome saveSequence(const std::string& path, int code);
    bool askImageSize(int* width, int* height);

    static void reportSink(ReportStream stream, const char* text, void* window);
    void keepMessage(const char* text);
    QStringList messageLines() const;
    QString messagesText(const QString& separator) const;

    bool batch_;
    PList columns_[3];
    QSplitter* top_split_ = nullptr;
    QSplitter* column_splitters_[3] = {};
    QWidget* central_ = nullptr;
    QWidget* menu_spacer_ = nullptr;
    QWidget* status_row_ = nullptr;
    SlideBar* resolution_ = nullptr;
    QLabel* poly_count_ = nullptr;
    QStatusBar* status_bar_ = nullptr;
    QLabel* messages_label_ = nullptr;
    ClickImage* splash_ = nullptr;
    QProgressDialog* progress_ = nullptr;
    HierarchyWindow* hierarchy_ = nullptr;
    LibrariesWindow* libraries_ = nullptr;
    ModelViewWindow* model_view_ = nullptr;
    AnimationEditorWindow* animation_editor_ = nullptr;
    ParameterEditorWindow* parameter_editor_ = nullptr;
    AnimationControlWindow* animation_control_ = nullptr;
    AnimationTimeline* timeline_ = nullptr;
    DragWindow* windows_[6] = {};

    QMenuBar* menu_bar_ = nullptr;
    QMenu* edit_menu_ = nullptr;
    // Entries the updaters keep in step with the selection and the undo
    // history.
    QAction* window_entries_[6] = {};
    QAction* save_item_entry_ = nullptr;
    QAction* undo_entry_ = nullptr;
    QAction* redo_entry_ = nullptr;
    QAction* copy_entry_ = nullptr;
    QAction* copy_all_entry_ = nullptr;
    QAction* hide_entry_ = nullptr;
    QAction* delete_entry_ = nullptr;
    QAction* group_entry_ = nullptr;
    QAction* set_primitive_entry_ = nullptr;
    QAction* reuse_link_entry_ = nullptr;
    QAction* link_simple_entry_ = nullptr;
    QAction* link_multiple_entry_ = nullptr;
    QSpinBox* scale_box_ = nullptr;

    int refresh_timer_ = 0;
    int work_timer_ = 0;
    int poly_timer_ = 0;
    int splash_timer_ = 0;

    std::string file_name_;
    std::string current_directory_;
    std::string image_dimensions_ = "200 200";
    int refresh_state_ = 0;
    bool modified_ = false;
    bool busy_on_next_work_ = false;
    bool undo_allowed_ = true;
    int no_widgets_before_ = 0;
    int busy_depth_ = 0;
    bool columns_placed_ = false;
    // Shrunk to the menu and status rows while no tool window is docked.
    bool shrunk_ = false;
    int height_before_shrinking_ = 0;

    ReportSink previous_sink_ = nullptr;
    void* previous_user_ = nullptr;
    bool keeping_ = false;
    std::string partial_line_;
    std::vector<std::string> messages_;
    bool messages_cut_ = false;
};

// The one main window, set by main in both modes.
extern ApplicationWindow* mainWindow;

// Ends the program's event-loop runs; only the quit confirmation calls it.
void clearRestartFlag();
bool restartFlag();
// Sets it again, as at start (a test's next quit).
void setRestartFlag();

// A file name up to its first line break; false when that leaves nothing.
bool fileNameLine(const char* name, std::string* out);

// Replaces the extension of the path's last part in place (a leading '.'
// of a name is not an extension); a path without one gets it appended.
void replaceExtension(std::string& path, const char* extension);
