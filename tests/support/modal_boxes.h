#pragma once
// Answers the modal boxes and dialogs a GUI test provokes, so that exec()
// returns, and keeps what each one showed. Each showing is answered once,
// a box shown again (the same widget) as a new one.
//
// Made plain, it answers every message box with its first button and
// rejects any other dialog. Given a script (press, escape, closeBox,
// chooseFile, cancelFile, type, colour, handle), it answers the modal
// widgets in order, one step each: a message box by a named button, Escape
// or its close box; a file dialog with a file or by Cancel; a query box by
// typed text and Return, or its close box; a colour dialog with a colour;
// any dialog by the test's own function, which works its widgets and ends
// it (a dialog left open fails the test). A scripted answerer fails the
// test for a box that finds no step left (and closes it, so the test goes
// on instead of blocking) and for steps never used.
#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QColorDialog>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <vector>

namespace sylvo_test {

class BoxAnswerer {
public:
    struct Seen {
        QString title;
        QString text;
        QStringList buttons;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QPoint position;
        QString kind; // the widget's class name
    };

    BoxAnswerer() : shows_(this)
    {
        // A box already up when the answerer starts is one to answer.
        if (QWidget* w = QApplication::activeModalWidget(); w && w->isVisible())
            shown_.push_back(w);
        qApp->installEventFilter(&shows_);
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { poll(); });
        timer_.start();
    }
    ~BoxAnswerer()
    {
        qApp->removeEventFilter(&shows_);
        if (!steps_.empty())
            ADD_FAILURE() << steps_.size() << " scripted answer(s) found no box; the next: "
                          << steps_.front().value.toStdString();
    }
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    // Script steps, in the order the boxes come.
    BoxAnswerer& press(const QString& button) { return add(PRESS, button); }
    BoxAnswerer& escape() { return add(ESCAPE, "Escape"); }
    BoxAnswerer& closeBox() { return add(CLOSE, "close box"); }
    BoxAnswerer& chooseFile(const QString& path) { return add(FILE_NAME, path); }
    BoxAnswerer& cancelFile() { return add(CANCEL_FILE, "cancel file dialog"); }
    BoxAnswerer& type(const QString& text) { return add(TYPE, text); }
    BoxAnswerer& colour(const QColor& c)
    {
        add(COLOUR, c.name());
        steps_.back().colour = c;
        return *this;
    }

    // The test's function works the dialog (it is given the dialog) and
    // ends it, e.g. by a button.
    BoxAnswerer& handle(std::function<void(QWidget*)> fn)
    {
        add(HANDLE, "handle");
        steps_.back().fn = std::move(fn);
        return *this;
    }

    // Scripted from now on, with no step yet: any box fails the test.
    void expectNoBox() { scripted_ = true; }
    size_t pending() const { return steps_.size(); }

    std::vector<Seen> seen;

private:
    enum Kind { PRESS, ESCAPE, CLOSE, FILE_NAME, CANCEL_FILE, TYPE, COLOUR, HANDLE };
    struct Step {
        Kind kind;
        QString value;
        QColor colour;
        std::function<void(QWidget*)> fn;
    };

    BoxAnswerer& add(Kind kind, const QString& value)
    {
        scripted_ = true;
        steps_.push_back({kind, value, {}, {}});
        return *this;
    }

    static QString plain(QString text) { return text.remove('&'); }

    void record(QWidget* w)
    {
        Seen s;
        s.title = w->windowTitle();
        s.position = w->pos();
        s.kind = QString::fromLatin1(w->metaObject()->className());
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            s.text = box->text();
            s.icon = box->icon();
            for (QAbstractButton* b : box->buttons())
                s.buttons << plain(b->text());
        } else {
            if (QLabel* label = w->findChild<QLabel*>())
                s.text = label->text();
            for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
                if (b->isVisible())
                    s.buttons << plain(b->text());
        }
        seen.push_back(s);
    }

    // Each showing of a window is one to answer, once: the shared boxes
    // come back as the same widget, and one may be hidden and shown again
    // (by the answer itself, or before a poll comes) without a poll seeing
    // it hidden.
    class Shows : public QObject {
    public:
        explicit Shows(BoxAnswerer* owner) : owner_(owner) {}
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Show && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow())
                owner_->shown(static_cast<QWidget*>(o));
            return false;
        }

    private:
        BoxAnswerer* owner_;
    };

    void shown(QWidget* w)
    {
        std::erase_if(shown_, [](const QPointer<QWidget>& p) { return !p || !p->isVisible(); });
        if (std::find(shown_.begin(), shown_.end(), w) == shown_.end())
            shown_.push_back(w);
    }

    // Takes the showing of w still to answer, if there is one.
    bool takeShowing(QWidget* w)
    {
        const auto it = std::find(shown_.begin(), shown_.end(), w);
        if (it == shown_.end())
            return false;
        shown_.erase(it);
        return true;
    }

    void poll()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && box->buttons().isEmpty())
            return;
        if (!takeShowing(w))
            return;
        record(w);
        // The answer runs as a posted call, not inside this timer's handler:
        // a dialog it opens in turn runs its own loop, in which this timer
        // must fire again.
        if (!scripted_) {
            act(w, [w, box] {
                if (box)
                    box->buttons().first()->click();
                else
                    dismiss(w);
                return true;
            });
            return;
        }
        if (steps_.empty()) {
            ADD_FAILURE() << "a box found no answer: \"" << w->windowTitle().toStdString() << "\" "
                          << seen.back().text.toStdString();
            act(w, [w] {
                dismiss(w);
                return true;
            });
            return;
        }
        Step step = steps_.front();
        steps_.pop_front();
        act(w, [w, step] {
            if (answer(w, step))
                return true;
            ADD_FAILURE() << "the answer \"" << step.value.toStdString() << "\" does not fit the box \""
                          << w->windowTitle().toStdString() << "\"";
            dismiss(w);
            return true;
        });
    }

    template <typename Fn>
    void act(QWidget* w, Fn fn)
    {
        QPointer<QWidget> guard(w);
        QMetaObject::invokeMethod(
            &timer_,
            [guard, fn] {
                if (guard)
                    fn();
            },
            Qt::QueuedConnection);
    }

    static void dismiss(QWidget* w)
    {
        if (auto* dialog = qobject_cast<QDialog*>(w))
            dialog->done(QDialog::Rejected);
        else
            w->close();
    }

    static bool answer(QWidget* w, const Step& step)
    {
        switch (step.kind) {
        case PRESS:
            for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
                if (b->isVisible() && plain(b->text()) == step.value) {
                    b->click();
                    return true;
                }
            return false;
        case ESCAPE:
            QTest::keyClick(w, Qt::Key_Escape);
            return true;
        case CLOSE:
            w->close();
            return true;
        case FILE_NAME:
        case CANCEL_FILE: {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog)
                return false;
            if (step.kind == CANCEL_FILE) {
                dialog->reject();
            } else {
                // The typed name decides, as when a user types a full path.
                dialog->selectFile(step.value);
                if (auto* typed = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    typed->setText(step.value);
                static_cast<QDialog*>(dialog)->accept();
            }
            return true;
        }
        case TYPE: {
            auto* line = w->findChild<QLineEdit*>();
            if (!line || qobject_cast<QFileDialog*>(w))
                return false;
            line->selectAll();
            QTest::keyClicks(line, step.value);
            QTest::keyClick(line, Qt::Key_Return);
            return true;
        }
        case HANDLE:
            step.fn(w);
            if (w->isVisible()) {
                ADD_FAILURE() << "the test's function left \"" << w->windowTitle().toStdString() << "\" open";
                dismiss(w);
            }
            return true;
        case COLOUR: {
            auto* dialog = qobject_cast<QColorDialog*>(w);
            if (!dialog)
                return false;
            dialog->setCurrentColor(step.colour);
            dialog->accept();
            return true;
        }
        }
        return false;
    }

    QTimer timer_;
    std::deque<Step> steps_;
    bool scripted_ = false;
    // The windows shown and not yet answered, oldest first.
    std::vector<QPointer<QWidget>> shown_;
    Shows shows_;
};

} // namespace sylvo_test
