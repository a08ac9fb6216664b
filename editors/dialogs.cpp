/*
 * Builds the shared dialogs: a one-line text query, a dialog that reports its closing without
 * being deleted, and a framed dialog with a row of standard buttons. QueryBox keeps its answer in
 * reply_. That value follows the line's text as it is typed, and the button that ends the dialog
 * clears it or replaces it. ask() runs the box and copies reply_ back to the caller's string.
 * qtSimpleDialog places its standard buttons through addButton and then wires Ok to accept and
 * Cancel to reject. When its close box is used, qtDialog first reports closed(), then cancel() is
 * emitted.
 */
#include "editors/dialogs.h"

#include "editors/line_edit.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Every query button gets a fixed 50 by 20 pixel size, whatever its label.
QPushButton* query_button(const QString& text, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setFixedSize(50, 20);
    // Return belongs to the line: it answers like OK, whichever button
    // had the focus last.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// ---------------------------------------------------------------- QueryBox

void QueryBox::ask(const QString& prompt, std::string* answer, const QString& button3, QWidget* parent,
                   const char* name, bool modal)
{
    // The box lives on the stack and is destroyed when ask() returns; exec() blocks until one of
    // the slots below ends it.
    QueryBox box(prompt, answer, button3, parent, name, modal);
    box.exec();
    // reply_ is copied back whatever the outcome, so Cancel leaves the caller's string empty and
    // the third button leaves its label there.
    if (answer)
        *answer = box.replyText().toLocal8Bit().toStdString();
}

QueryBox::QueryBox(const QString& prompt, const std::string* answer, const QString& button3, QWidget* parent,
                   const char* name, bool modal)
    : QDialog(parent), button3_(button3)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setModal(modal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);

    auto* label = new QLabel(prompt, this);
    label->setObjectName(QStringLiteral("qL"));
    layout->addWidget(label);

    line_ = new LineEdit(this, "qLE");
    line_->setFixedWidth(200);
    line_->setAlignment(Qt::AlignCenter);
    // Both the line and reply_ stop at kReplyLimit characters, and a longer default answer is cut.
    // For example, a 2000-character string keeps its first 1023.
    line_->setMaxLength(kReplyLimit);
    // reply_ follows every edit, so OK needs no read of the line. Return ends the box the same way
    // as the OK button.
    connect(line_, &QLineEdit::textChanged, this, &QueryBox::setReturnString);
    connect(line_, &QLineEdit::returnPressed, this, &QueryBox::ok);
    if (answer && !answer->empty()) {
        reply_ = QString::fromLocal8Bit(answer->c_str()).left(kReplyLimit);
        line_->setText(reply_);
    }
    layout->addWidget(line_);

    auto* row = new QWidget(this);
    auto* buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(0, 0, 0, 0);
    QPushButton* ok_button = query_button(QStringLiteral("OK"), row);
    connect(ok_button, &QPushButton::clicked, this, &QueryBox::ok);
    buttons->addWidget(ok_button);
    QPushButton* cancel_button = query_button(QStringLiteral("Cancel"), row);
    connect(cancel_button, &QPushButton::clicked, this, &QueryBox::cancel);
    buttons->addWidget(cancel_button);
    // The third button appears only for a non-empty label and gets its own Button palette colour.
    if (!button3_.isEmpty()) {
        QPushButton* third = query_button(button3_, row);
        QPalette palette = third->palette();
        palette.setColor(QPalette::Button, QColor(255, 190, 190));
        third->setPalette(palette);
        connect(third, &QPushButton::clicked, this, &QueryBox::button3);
        buttons->addWidget(third);
    }
    layout->addWidget(row);
    layout->activate();
}

void QueryBox::setReturnString(const QString& text)
{
    reply_ = text.left(kReplyLimit);
}

void QueryBox::ok()
{
    // answered_ records that a button chose the outcome, so a later reject() through the override
    // leaves reply_ as set here.
    answered_ = true;
    accept();
}

void QueryBox::cancel()
{
    // This goes to QDialog::reject directly, past the override, after emptying the answer itself.
    answered_ = true;
    reply_.clear();
    QDialog::reject();
}

void QueryBox::button3()
{
    answered_ = true;
    // The answer becomes the button's label, so the caller tells this outcome by comparing the
    // string with that label.
    reply_ = button3_;
    QDialog::reject();
}

void QueryBox::reject()
{
    // Escape arrives here with answered_ still false and empties the answer. A reject() that
    // follows a button's choice keeps that choice.
    if (!answered_)
        reply_.clear();
    QDialog::reject();
}

void QueryBox::closeEvent(QCloseEvent* e)
{
    // The close box counts as Cancel: the answer is emptied and the event accepted, so the window
    // closes.
    cancel();
    e->accept();
}

// ---------------------------------------------------------------- qtDialog

qtDialog::qtDialog(QWidget* parent, const char* name, bool modal) : QDialog(parent)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    setModal(modal);
    // With WA_DeleteOnClose off, the object stays alive after closing; close() below turns it off
    // again before each close.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Small at first, so it grows only to what its layout needs.
    setGeometry(x(), y(), 10, 10);
}

bool qtDialog::close()
{
    // Whoever made the dialog deletes it, so closing never does.
    setAttribute(Qt::WA_DeleteOnClose, false);
    return QDialog::close();
}

// Every way of closing (close(), the window's close box) reports it.
void qtDialog::closeEvent(QCloseEvent* e)
{
    // QDialog's own handler decides whether the close goes ahead, and closed() is emitted only if
    // the event is still accepted after it.
    QDialog::closeEvent(e);
    if (e->isAccepted())
        Q_EMIT closed();
}

// ---------------------------------------------------------- qtSimpleDialog

qtSimpleDialog::qtSimpleDialog(QWidget* parent, const char* name, int buttons, bool modal)
    : qtDialog(parent, name, modal)
{
    // The frame holds content_, where addWidget and addLayout put the caller's widgets. It gets
    // stretch 5, so the frame, not the button row, grows with the dialog.
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(8, 8, 8, 8);
    buttons_ = new QHBoxLayout();
    frame_ = new QFrame(this);
    frame_->setFrameStyle(QFrame::Box | QFrame::Sunken);
    frame_->setLineWidth(1);
    frame_->setMidLineWidth(1);
    frame_->setContentsMargins(0, 0, 0, 0);
    content_ = new QVBoxLayout(frame_);
    content_->setContentsMargins(8, 8, 8, 8);
    layout_->addWidget(frame_, 5);
    layout_->addLayout(buttons_);

    // Each requested bit creates its button, in the order Ok, Apply, Cancel, Help. addButton gets
    // bits 0 so it only places the button, and the Ok and Cancel wiring follows once below.
    struct Standard {
        int bit;
        const char* text;
        QPushButton** slot;
    };
    const Standard standard[] = {
        {DIALOG_OK, "Ok", &ok_},
        {DIALOG_APPLY, "Apply", &apply_},
        {DIALOG_CANCEL, "Cancel", &cancel_},
        {DIALOG_HELP, "Help", &help_},
    };
    for (const Standard& s : standard) {
        if (!(buttons & s.bit))
            continue;
        *s.slot = new QPushButton(QString::fromLatin1(s.text), this);
        addButton(*s.slot, 0);
    }
    if (ok_)
        connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    if (cancel_)
        connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // This closing stretch matches the stretch addButton puts before each button, so the row
    // spreads evenly.
    buttons_->addStretch(10);

    // Every button as large as the widest standard label needs.
    QPushButton* model = cancel_ ? cancel_ : apply_ ? apply_ : help_ ? help_ : ok_;
    // The first present of Cancel, Apply, Help and Ok supplies the size hint; with DIALOG_OK |
    // DIALOG_HELP, Help's hint sizes both. Buttons added later through addButton keep their own
    // size.
    if (model) {
        const QSize size = model->sizeHint();
        for (QPushButton* b : {ok_, apply_, cancel_, help_})
            if (b)
                b->setFixedSize(size);
    }
}

void qtSimpleDialog::addWidget(QWidget* widget, int stretch)
{
    // A null widget is ignored; any other is reparented into the frame before joining content_.
    if (!widget)
        return;
    widget->setParent(frame_);
    widget->move(0, 0);
    content_->addWidget(widget, stretch);
}

void qtSimpleDialog::addLayout(QLayout* layout)
{
    if (layout)
        content_->addLayout(layout);
}

void qtSimpleDialog::addButton(QPushButton* button, int bits)
{
    if (!button)
        return;
    // A button given several bits takes each of their roles. Bits 4 and 8 only record the pointer,
    // with no connection.
    buttons_->addStretch(10);
    buttons_->addWidget(button);
    if (bits & DIALOG_OK) {
        ok_ = button;
        connect(button, &QPushButton::clicked, this, &QDialog::accept);
    }
    if (bits & DIALOG_CANCEL) {
        cancel_ = button;
        connect(button, &QPushButton::clicked, this, &QDialog::reject);
    }
    if (bits & DIALOG_APPLY)
        apply_ = button;
    if (bits & DIALOG_HELP)
        help_ = button;
}

void qtSimpleDialog::closeEvent(QCloseEvent* e)
{
    // The base handler emits closed() if it accepts the close. The event is then accepted
    // regardless, and cancel() and button(DIALOG_CANCEL) follow, so a close-box exit looks like
    // Cancel to listeners.
    qtDialog::closeEvent(e);
    e->accept();
    Q_EMIT cancel();
    Q_EMIT button(DIALOG_CANCEL);
}
