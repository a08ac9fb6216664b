#pragma once
// Answers the modal message boxes a GUI test provokes, so that exec()
// returns, and keeps what each one showed.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPoint>
#include <QStringList>
#include <QTimer>

#include <vector>

namespace sylvo_test {

// While it lives, every modal message box is answered with its first
// button as soon as the event loop runs.
class BoxAnswerer {
public:
    struct Seen {
        QString title;
        QString text;
        QStringList buttons;
        QMessageBox::Icon icon;
        QPoint position;
    };

    BoxAnswerer()
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->buttons().isEmpty())
                return;
            Seen s{box->windowTitle(), box->text(), {}, box->icon(), box->pos()};
            for (QAbstractButton* b : box->buttons())
                s.buttons << b->text();
            seen.push_back(s);
            box->buttons().first()->click();
        });
        timer_.start();
    }

    std::vector<Seen> seen;

private:
    QTimer timer_;
};

} // namespace sylvo_test
