#include "app/application_window.h"

#include "app/animation_control_window.h"
#include "app/animation_editor_window.h"
#include "app/drag_window.h"
#include "app/hierarchy_viewer.h"
#include "app/hierarchy_window.h"
#include "app/libraries_window.h"
#include "app/model_view_window.h"
#include "app/parameter_editor_window.h"
#include "editors/gui_helpers.h"
#include "editors/editor_hooks.h"
#include "editors/slide_bar.h"
#include "facade/sv_global.h"
#include "view/view_record.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QProgressDialog>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QThread>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <ctime>

const char* const kProductText = "Sylvo 3.5 (051204)";

ApplicationWindow* mainWindow = nullptr;

namespace {

int restart_flag = 1;

constexpr int kStatusMillis = 4000;

// The splash and the window icon are drawn here rather than shipped as
// image files, so the program carries no data beside its binary.
QPixmap splash_picture()
{
    QPixmap pixmap(500, 362);
    QPainter p(&pixmap);
    QLinearGradient sky(0, 0, 0, 362);
    sky.setColorAt(0, QColor(24, 48, 32));
    sky.setColorAt(1, QColor(96, 150, 80));
    p.fillRect(pixmap.rect(), sky);
    p.setPen(QColor(235, 240, 220));
    QFont font("helvetica", 28, QFont::Bold);
    p.setFont(font);
    p.drawText(pixmap.rect(), Qt::AlignCenter, QString::fromLatin1(kProductText));
    return pixmap;
}

QIcon window_icon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(QColor(40, 90, 40));
    QPainter p(&pixmap);
    p.setPen(QColor(200, 230, 160));
    p.drawLine(8, 15, 8, 4);
    p.drawLine(8, 8, 3, 3);
    p.drawLine(8, 6, 13, 2);
    return QIcon(pixmap);
}

} // namespace

void clearRestartFlag()
{
    restart_flag = 0;
}

bool restartFlag()
{
    return restart_flag != 0;
}

void setRestartFlag()
{
    restart_flag = 1;
}

ApplicationWindow::ApplicationWindow(bool batch) : QWidget(nullptr), batch_(batch)
{
    setObjectName(QStringLiteral("Sylvo"));
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    setFileName("");
    setWindowIcon(window_icon());

    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("qLayout"));
    layout->setContentsMargins(0, 0, 0, 0);

    menu_spacer_ = new QWidget(this);
    menu_spacer_->setObjectName(QStringLiteral("qMenuSpacer"));
    buildMenus();

    central_ = new QWidget(this);
    central_->setObjectName(QStringLiteral("qCentral"));
    auto* dock_layout = new QHBoxLayout(central_);
    dock_layout->setObjectName(QStringLiteral("qDragWindowLayout"));
    dock_layout->setContentsMargins(0, 0, 0, 0);
    top_split_ = new QSplitter(Qt::Horizontal, central_);
    top_split_->setObjectName(QStringLiteral("qTopSplit"));
    top_split_->setOpaqueResize(true);
    dock_layout->addWidget(top_split_);
    for (int i = 0; i < 3; ++i) {
        column_splitters_[i] = new QSplitter(Qt::Vertical, top_split_);
        column_splitters_[i]->setObjectName(QStringLiteral("qSubSplit%1").arg(i));
        column_splitters_[i]->setOpaqueResize(true);
        column_splitters_[i]->setMinimumWidth(0);
        top_split_->setStretchFactor(i, 1);
    }

    splash_ = new ClickImage(QString::fromLatin1(kProductText), splash_picture(), nullptr, "qAbout",
                             Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    connect(splash_, &ClickImage::clicked, splash_, &QWidget::close);
    // Shown over the window, it must not take the keyboard from it: the
    // menu shortcuts work only in the active main window.
    splash_->setAttribute(Qt::WA_ShowWithoutActivating);

    progress_ = new QProgressDialog(QStringLiteral("Progress"), QStringLiteral("Stop"), 0, 0, nullptr,
                                    Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    progress_->setObjectName(QStringLiteral("qProgress"));
    progress_->setModal(false);
    progress_->reset();
    progress_->hide();

    hierarchy_ = new HierarchyWindow(nullptr, "qHierarchy");
    hierarchy_->resize(hierarchy_->minimumWidth(), hierarchy_->height());
    libraries_ = new LibrariesWindow(nullptr, "qLibraries");
    libraries_->resize(hierarchy_->minimumWidth(), 200);
    // The batch window is never shown: the core starts its scene as always
    // but makes no OpenGL widget, which would only complain on a machine
    // without a display.
    if (batch_) {
        no_widgets_before_ = ViewGetNoWidgets();
        ViewSetNoWidgets(1);
    }
    model_view_ = new ModelViewWindow(nullptr, "qModelView");
    animation_editor_ = new AnimationEditorWindow(nullptr, "qAnimationEditor");
    animation_editor_->resize(animation_editor_->minimumWidth(), 125);
    parameter_editor_ = new ParameterEditorWindow(nullptr, "qParameterEditor");
    animation_control_ = new AnimationControlWindow(nullptr, "qAnimationControl");
    animation_control_->resize(animation_control_->minimumWidth(), 125);
    timeline_ = animation_editor_->timeline();
    DragWindow* order[6] = {hierarchy_, libraries_, model_view_, animation_editor_, parameter_editor_,
                            animation_control_};
    for (int i = 0; i < 6; ++i) {
        windows_[i] = order[i];
        columns_[i / 2].append(order[i]);
        connect(order[i], &DragWindow::toggled, this, &ApplicationWindow::resetWidgets);
    }
    connectWindows();
    // The menu's keys work in a tool window pulled out of the main window
    // too (docked, the main window around it carries them).
    for (QAction* keyed : actions())
        for (DragWindow* w : windows_)
            w->addAction(keyed);

    status_row_ = new QWidget(this);
    auto* row = new QHBoxLayout(status_row_);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral(" Polys: "), status_row_));
    resolution_ = new SlideBar(0, 6, status_row_);
    resolution_->setFixedSize(100, 10);
    resolution_->setMin(0.0);
    resolution_->setMax(1.0);
    resolution_->setVal(1.0, 0);
    row->addWidget(resolution_);
    poly_count_ = new QLabel(QStringLiteral("?"), status_row_);
    poly_count_->setFixedWidth(150);
    row->addWidget(poly_count_);
    row->addWidget(new QLabel(QStringLiteral("| Messages:"), status_row_));
    status_bar_ = new QStatusBar(status_row_);
    status_bar_->setObjectName(QStringLiteral("qStatusBar"));
    status_bar_->setSizeGripEnabled(false);
    // The core's lines of the last file command; a status text covers them
    // for its 4 s. However long they are, they never widen the window.
    messages_label_ = new QLabel(status_bar_);
    messages_label_->setObjectName(QStringLiteral("qMessages"));
    messages_label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    status_bar_->addWidget(messages_label_, 1);
    row->addWidget(status_bar_, 1);
    connect(resolution_, static_cast<void (SlideBar::*)(double)>(&SlideBar::valChanged), this,
            &ApplicationWindow::setPolyResolution);
    statusMessage(QStringLiteral("Welcome to %1").arg(QString::fromLatin1(kProductText)));

    layout->addWidget(menu_spacer_);
    layout->addWidget(central_, 1);
    layout->addWidget(status_row_);
    layout->activate();

    resetWidgets();
    // A larger window goes to the upper window of each column, and to the
    // model view's column.
    for (int c = 0; c < 3; ++c) {
        column_splitters_[c]->setStretchFactor(0, 1);
        column_splitters_[c]->setStretchFactor(1, 0);
    }
    top_split_->setStretchFactor(0, 0);
    top_split_->setStretchFactor(1, 1);
    top_split_->setStretchFactor(2, 0);

    previous_sink_ = Report_sink_get(&previous_user_);
    Report_sink_set(reportSink, this);
    for (QAction* entry : window_entries_)
        entry->setChecked(true);
    updateComponentMenuWidgets(nullptr);
    updateLinkMenuWidgets(nullptr, -1);
    updateUndoMenuWidgets();
    // The parameter editors bracket their edits through these; their
    // pop-ups lock what they edit and hold Undo off while shown; a rename
    // that changed the typed name redraws the hierarchy at once.
    EditorHooks hooks;
    hooks.remember = [this] { remember(); };
    hooks.notify = [this] { notify(); };
    hooks.repaintHierarchy = [this] { hierarchyViewer()->repaint(); };
    hooks.statusMessage = [this](const std::string& text) { statusMessage(QString::fromLocal8Bit(text.c_str())); };
    hooks.prepareChange = [this] { prepareModelChange(true); };
    hooks.lock = [this](SD_Struct* c) {
        if (HierarchyViewer* viewer = hierarchyViewer())
            viewer->lockComponent(c);
    };
    hooks.unlock = [this](SD_Struct* c) {
        if (HierarchyViewer* viewer = hierarchyViewer())
            viewer->unlockComponent(c);
    };
    hooks.disableUndo = [this] { disableUndo(); };
    hooks.enableUndo = [this] { enableUndo(); };
    hooks.repaintHierarchy = [this] { hierarchyViewer()->repaint(); };
    installEditorHooks(std::move(hooks));
}

// The animation windows talk to each other through the main window's
// wiring: the control's key buttons act on the timeline, each shows the
// other's frame, and a key change is a change of the model.
void ApplicationWindow::connectWindows()
{
    AnimationControlWindow* control = animation_control_;
    AnimationTimeline* timeline = timeline_;
    AnimationSequences* sequences = animation_editor_->sequences();
    connect(control, &AnimationControlWindow::newKey, timeline, &AnimationTimeline::newKey);
    connect(control, &AnimationControlWindow::copyKey, timeline, &AnimationTimeline::copyKey);
    connect(control, &AnimationControlWindow::deleteKey, timeline, &AnimationTimeline::deleteKey);
    connect(control, &AnimationControlWindow::cameraKey, timeline, &AnimationTimeline::cameraKey);
    connect(control, &AnimationControlWindow::newTrack, timeline, &AnimationTimeline::newTrack);
    connect(control, &AnimationControlWindow::copyTrack, timeline, &AnimationTimeline::copyTrack);
    connect(control, &AnimationControlWindow::deleteTrack, timeline, &AnimationTimeline::deleteTrack);
    connect(control, &AnimationControlWindow::frameChanged, timeline, &AnimationTimeline::resetWidgets);
    connect(timeline, &AnimationTimeline::frameChanged, control, &AnimationControlWindow::resetWidgets);
    connect(timeline, &AnimationTimeline::deletingEnabled, control, &AnimationControlWindow::enableDelete);
    connect(timeline, &AnimationTimeline::stepForwardRequest, control, &AnimationControlWindow::stepForward);
    connect(timeline, &AnimationTimeline::stepReverseRequest, control, &AnimationControlWindow::stepReverse);
    // The hierarchy shows the current key's model.
    HierarchyViewer* viewer = hierarchyViewer();
    connect(timeline, &AnimationTimeline::keyChanged, viewer, &HierarchyViewer::resetWidgets);
    connect(viewer, &HierarchyViewer::selectedComponent, this, &ApplicationWindow::updateComponentMenuWidgets);
    connect(viewer, &HierarchyViewer::selectedLink, this, &ApplicationWindow::updateLinkMenuWidgets);
    connect(viewer, &HierarchyViewer::rightClick, this, &ApplicationWindow::popupHierarchyMenu);
    // The parameter editor shows the component opened in the hierarchy, and
    // its values anew when the hierarchy changed it.
    connect(hierarchy_, &HierarchyWindow::openedComponent, parameter_editor_, &ParameterEditorWindow::edit);
    connect(hierarchy_, &HierarchyWindow::aComponentChanged, parameter_editor_, &ParameterEditorWindow::resetWidgets);
    connect(timeline, &AnimationTimeline::keyChanged, this, &ApplicationWindow::modelChanged);
    connect(sequences, &AnimationSequences::usingTrack, timeline, &AnimationTimeline::useTrack);
    connect(sequences, &AnimationSequences::usingTrack, control, &AnimationControlWindow::useTrack);
    connect(sequences, &AnimationSequences::usingCamera, control, &AnimationControlWindow::useCamera);
    // The Del button starts as the timeline sees the keys.
    timeline->resetWidgets();
}

ApplicationWindow::~ApplicationWindow()
{
    void* user = nullptr;
    if (Report_sink_get(&user) == reportSink && user == this)
        Report_sink_set(previous_sink_, previous_user_);
    installEditorHooks({});
    if (batch_)
        ViewSetNoWidgets(no_widgets_before_);
    for (int* timer : {&refresh_timer_, &work_timer_, &poly_timer_, &splash_timer_})
        if (*timer)
            killTimer(*timer);
    // The tool windows live in the columns or float on their own.
    for (DragWindow* w : windows_)
        if (w && w->parent() == nullptr)
            delete w;
    delete splash_;
    delete progress_;
}

void ApplicationWindow::resetWidgets()
{
    // All windows gone: the window shrinks to its rows (below); the first
    // one back gives it the height it had.
    const bool all_gone = dockedTotal() == 0;
    if (all_gone && !shrunk_)
        height_before_shrinking_ = height();
    central_->hide();
    for (int c = 0; c < 3; ++c) {
        QSplitter* split = column_splitters_[c];
        // A column without docked windows is hidden in its place: shown
        // again it gets back its width, which the splitter keeps.
        split->setVisible(dockedCount(c) > 0);
        for (int r = 0; r < columns_[c].count(); ++r) {
            DragWindow* w = static_cast<DragWindow*>(columns_[c].get(r));
            if (w->dockState() != 0)
                continue;
            if (w->parent() != split)
                split->insertWidget(r, w);
            split->setStretchFactor(split->indexOf(w), 1);
            if (!batch_)
                w->show();
        }
    }
    central_->show();
    if (all_gone) {
        resize(width(), status_row_->sizeHint().height() + menu_spacer_->height());
        shrunk_ = true;
    } else if (shrunk_) {
        shrunk_ = false;
        resize(width(), height_before_shrinking_);
    }
    updateUndoMenuWidgets();
    for (DragWindow* w : windows_)
        w->update();
    // Hiding the dock area drops a paint the OpenGL view had asked for (a
    // load or New draws just before this), and the parent's repaint does not
    // reach into the view: it would go on showing the model it drew last.
    model_view_->resetWidgets();
}

void ApplicationWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // Sizes given before the window has its own would be scaled to it.
    if (!columns_placed_) {
        columns_placed_ = true;
        placeColumns();
    }
}

void ApplicationWindow::placeColumns()
{
    // The hierarchy at its least width, the parameter editor at 300 or what
    // its pages need, the model view the rest.
    const int first = hierarchy_->minimumWidth();
    const int third = std::max(300, parameter_editor_->minimumSizeHint().width());
    const int handles = 2 * top_split_->handleWidth();
    top_split_->setSizes({first, std::max(0, top_split_->width() - first - third - handles), third});
    // Every icon of the libraries, and the animation windows at 125.
    const int lower[3] = {std::max(200, libraries_->wholeHeight()), 125, 125};
    for (int c = 0; c < 3; ++c) {
        QSplitter* split = column_splitters_[c];
        split->setSizes({std::max(0, split->height() - lower[c] - split->handleWidth()), lower[c]});
    }
}

void ApplicationWindow::controlsFollowModel()
{
    // The key buttons and the timeline's menu by the new key count, the
    // frame fields by the new sequence.
    timeline_->resetWidgets();
    animation_control_->resetWidgets();
    // The component and link controls by the hierarchy's selection, which
    // the replacement emptied or found again; the grid by the new model.
    hierarchyViewer()->relayout();
    hierarchy_->resetWidgets();
    updateComponentMenuWidgets(nullptr);
    updateLinkMenuWidgets(nullptr, -1);
    updateUndoMenuWidgets();
}

int ApplicationWindow::dockedCount(int column) const
{
    if (column < 0 || column > 2)
        return 0;
    int n = 0;
    for (int r = 0; r < columns_[column].count(); ++r)
        if (static_cast<DragWindow*>(columns_[column].get(r))->dockState() == 0)
            ++n;
    return n;
}

int ApplicationWindow::dockedTotal() const
{
    return dockedCount(0) + dockedCount(1) + dockedCount(2);
}

DragWindow* ApplicationWindow::findDockWindow(const char* name, int* column, int* row) const
{
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < columns_[c].count(); ++r) {
            DragWindow* w = static_cast<DragWindow*>(columns_[c].get(r));
            if (name && w->objectName() == QLatin1String(name)) {
                *column = c;
                *row = r;
                return w;
            }
        }
    *column = -1;
    *row = -1;
    return nullptr;
}

HierarchyViewer* ApplicationWindow::hierarchyViewer() const
{
    return hierarchy_->hierarchyViewer();
}

SD_Struct* ApplicationWindow::currentComponent() const
{
    return hierarchyViewer()->currentComponent();
}

void ApplicationWindow::enableHierarchy()
{
    hierarchyViewer()->setEnabled(true);
}

void ApplicationWindow::disableHierarchy()
{
    hierarchyViewer()->setEnabled(false);
}

void ApplicationWindow::placeDialog(QWidget* dialog) const
{
    // The frame draws the caption in the desktop's font, beside its icon and
    // buttons.
    constexpr int kFrameButtons = 100;
    dialog->adjustSize();
    const int caption = QFontMetrics(QApplication::font()).horizontalAdvance(dialog->windowTitle());
    if (!dialog->windowTitle().isEmpty() && dialog->width() < caption + kFrameButtons)
        dialog->resize(caption + kFrameButtons, dialog->height());
    QRect place(QPoint(0, 0), dialog->size());
    place.moveCenter(frameGeometry().center());
    if (QScreen* screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        place.moveRight(std::min(place.right(), room.right()));
        place.moveBottom(std::min(place.bottom(), room.bottom()));
        place.moveLeft(std::max(place.left(), room.left()));
        place.moveTop(std::max(place.top(), room.top()));
    }
    dialog->move(place.topLeft());
}

void ApplicationWindow::placeAtStart()
{
    setFont(QFont(QStringLiteral("helvetica"), 7, QFont::Normal, false));
    move(100, 100);
    const QSize desktop = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size() : QSize(1224, 968);
    resize(desktop.width() - 200, desktop.height() - 200);
}

void ApplicationWindow::startTimers()
{
    repaint();
    splash_->move(width() / 2 - splash_->width() / 2, height() / 2 - splash_->height() / 2);
    splash_->show();
    refresh_timer_ = startTimer(500);
    work_timer_ = startTimer(20);
    poly_timer_ = startTimer(1000);
    splash_timer_ = startTimer(4000);
    updateCaption();
    rememberWorkingDirectory();
    rememberDirectory(workingDirectory(), false);
}

void ApplicationWindow::timerEvent(QTimerEvent* e)
{
    if (e->timerId() == refresh_timer_) {
        refreshStep();
    } else if (e->timerId() == work_timer_) {
        workStep();
    } else if (e->timerId() == poly_timer_) {
        updatePolyCount();
    } else if (e->timerId() == splash_timer_) {
        splash_->hide();
        killTimer(splash_timer_);
        splash_timer_ = 0;
    }
}

void ApplicationWindow::refreshStep()
{
    if (refresh_state_ == 2) {
        refresh_state_ = 1;
        return;
    }
    if (refresh_state_ != 1)
        return;
    svGlobal::modelChanged();
    hierarchyViewer()->update();
    modified_ = true;
    updateCaption();
    refresh_state_ = 0;
    busy_on_next_work_ = true;
}

void ApplicationWindow::workStep()
{
    bool changed = svGlobal::needsUpdate();
    bool busy = busy_on_next_work_;
    if (busy)
        beginBusy();
    svGlobal::doWork();
    if (busy)
        endBusy();
    if (changed)
        Q_EMIT modelChanged();
    busy_on_next_work_ = false;
}

void ApplicationWindow::statusMessage(const QString& text)
{
    status_bar_->showMessage(text, kStatusMillis);
}

QString ApplicationWindow::statusText() const
{
    return status_bar_->currentMessage();
}

void ApplicationWindow::updateCaption()
{
    QString caption = file_name_.empty() ? QStringLiteral("[untitled]") : QString::fromLocal8Bit(file_name_.c_str());
    if (modified_)
        caption += '*';
    caption += QStringLiteral(" - ") + QString::fromLatin1(kProductText);
    setWindowTitle(caption);
}

void ApplicationWindow::updatePolyCount()
{
    int displayed = 0;
    int generated = 0;
    svGlobal::polygonCounts(&displayed, &generated);
    poly_count_->setText(QString::asprintf(" %d disp. / %d gen.", displayed, generated));
}

void ApplicationWindow::setFileName(const char* path)
{
    if (!path || !*path) {
        file_name_.clear();
        return;
    }
    file_name_ = absolutePath(path);
}

void ApplicationWindow::setPolyResolution(double value)
{
    svGlobal::setGlobalResolution(static_cast<float>(value));
    svGlobal::modelChanged();
    busy_on_next_work_ = true;
}

void ApplicationWindow::beginBusy()
{
    ++busy_depth_;
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void ApplicationWindow::endBusy()
{
    if (busy_depth_ <= 0)
        return;
    --busy_depth_;
    QApplication::restoreOverrideCursor();
}

// ------------------------------------------------------------ undo bracket

void ApplicationWindow::prepareModelChange(bool reselect)
{
    animation_control_->pause();
    svGlobal::stopPlayback();
    if (reselect) {
        svKeySequence seq = svGlobal::keySequence();
        if (seq)
            svGlobal::selectKey(seq.currentKey());
        animation_control_->resetWidgets();
        timeline_->resetWidgets();
    }
}

void ApplicationWindow::remember()
{
    prepareModelChange(true);
    // Later reports of the same burst belong to this snapshot.
    if (refresh_state_ == 0) {
        svGlobal::remember();
        updateUndoMenuWidgets();
    }
}

void ApplicationWindow::notify(bool copyToKeys)
{
    if (copyToKeys)
        if (SD_Struct* component = currentComponent())
            svGlobal::keySequence().propagateStruct(component);
    if (refresh_state_ < 2)
        ++refresh_state_;
}

void ApplicationWindow::markModified()
{
    modified_ = true;
    updateCaption();
}

void ApplicationWindow::enableUndo()
{
    undo_allowed_ = true;
    updateUndoMenuWidgets();
}

void ApplicationWindow::disableUndo()
{
    undo_allowed_ = false;
    updateUndoMenuWidgets();
}

void ApplicationWindow::editUndo()
{
    // A pop-up with its own undo is shown: its edits are not a step yet.
    // With no step the model stays as it is, unchanged.
    if (!undo_allowed_ || svGlobal::undoCount() == 0) {
        tellOutcome(false, nullptr);
        return;
    }
    prepareModelChange(true);
    // The step frees the model the page is bound to; the reselection below
    // binds it to the component of the restored model.
    parameter_editor_->edit(nullptr);
    svGlobal::undo();
    // The step freed the models the shown graph was built from: rebuild
    // before anything paints it.
    svGlobal::modelChanged();
    svGlobal::doWork();
    notify(false);
    hierarchyViewer()->reselect();
    controlsFollowModel();
    statusMessage(QStringLiteral("Change undone."));
}

void ApplicationWindow::editRedo()
{
    if (!undo_allowed_ || svGlobal::redoCount() == 0) {
        tellOutcome(false, nullptr);
        return;
    }
    prepareModelChange(true);
    // The step frees the model the page is bound to; the reselection below
    // binds it to the component of the restored model.
    parameter_editor_->edit(nullptr);
    svGlobal::redo();
    // The step freed the models the shown graph was built from: rebuild
    // before anything paints it.
    svGlobal::modelChanged();
    svGlobal::doWork();
    hierarchyViewer()->reselect();
    notify(true);
    controlsFollowModel();
    statusMessage(QStringLiteral("Change redone."));
}

// ----------------------------------------------------------------- quitting

void ApplicationWindow::fileQuit()
{
    close();
}

void ApplicationWindow::closeEvent(QCloseEvent* e)
{
    confirmQuit(e);
}

void ApplicationWindow::confirmQuit(QCloseEvent* e)
{
    // Anything but a plain "No" or a written file keeps the program (and
    // the work) going.
    if (saveChangesFirst("quitting"))
        clearRestartFlag();
    // The window stays: main decides by the restart flag whether to run the
    // loop again. Qt 6 does not end its loop on an ignored close, so the
    // window ends the running loop itself.
    e->ignore();
    // Without a running loop (a close before the program's loop runs) there
    // is nothing to end, and a pending exit would end the next modal box.
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}
