/*
 * Implements a labelled one-line text editor bound to a fixed-capacity char buffer. bind copies
 * the buffer into the field without emitting signals. setText is reached from the field's
 * textReady or from the Browse dialog: it checks the local 8-bit byte count against the capacity,
 * writes inside a change bracket when write-back is on, and then emits textReady.
 */
#include "editors/string_editor.h"

#include "editors/gui_helpers.h"
#include "editors/line_edit.h"

#include <QByteArray>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <cstring>
#include <string>

SVStringEditor::SVStringEditor(const QString& label, int browse, QWidget* parent, const char* name,
                               Qt::WindowFlags flags)
    : SVDataEditor(parent, name, flags), field_(new LineEdit(this, "qCB"))
{
    QLabel* title = makeTitle(label);
    field_->setFixedWidth(110);
    QGridLayout* grid = makeGrid();
    grid->addWidget(title, 0, 0, Qt::AlignLeft);
    // The Browse button exists only when browse is nonzero; otherwise browse_ stays null, which
    // setEnabled checks.
    if (browse) {
        browse_ = new QPushButton(QStringLiteral("Browse"), this);
        browse_->setObjectName(QStringLiteral("qPB"));
        browse_->setFixedSize(50, 20);
        grid->addWidget(browse_, 0, 1, Qt::AlignRight);
        connect(browse_, &QPushButton::clicked, this, &SVStringEditor::getFileName);
    }
    grid->addWidget(field_, 0, 2, 1, 2, Qt::AlignCenter);
    setFixedSize(field_->width() + title->width(), field_->sizeHint().height());
    // The field's textReady comes back through setText, so typed and browsed texts pass the same
    // capacity check.
    connect(field_, &LineEdit::textReady, this, &SVStringEditor::setText);
    connect(field_, &QLineEdit::textChanged, this, &SVStringEditor::textChanged);
}

void SVStringEditor::bind(SD_Struct* component, char* text, int capacity)
{
    setComponent(component);
    text_ = text;
    capacity_ = capacity;
    if (!text_)
        return;
    LoadScope load(this);
    // strnlen stops at capacity_, so a buffer without a terminator is read no further than its
    // capacity.
    field_->setText(QString::fromLocal8Bit(text_, static_cast<int>(strnlen(text_, capacity_))));
}

void SVStringEditor::setText(const QString& s)
{
    if (!text_)
        return;
    const QByteArray bytes = s.toLocal8Bit();
    const QString stored = QString::fromLocal8Bit(text_, static_cast<int>(strnlen(text_, capacity_)));
    // The terminator needs a byte: with a capacity of 30, a 29-byte text fits and a 30-byte text
    // is refused.
    if (bytes.size() >= capacity_) {
        field_->setText(stored);
        const std::string message = "This text has " + std::to_string(bytes.size()) +
                                    " characters; the field holds at most " + std::to_string(capacity_ - 1) + ".";
        errorBox(message.c_str());
        return;
    }
    const bool force = forceUpdate() != 0;
    if (force || field_->text() != s)
        field_->setText(s);
    // An unforced text equal to the stored one writes nothing and emits nothing.
    if (!force && stored == s)
        return;
    // Without write-back the receiver of textReady makes the edit and its
    // undo step: a text it refuses leaves none.
    if (writeBack())
        writeBracketed([&] {
            std::memcpy(text_, bytes.constData(), static_cast<size_t>(bytes.size()));
            // bytes.size() is below capacity_ here, so the terminator lands inside the buffer.
            text_[bytes.size()] = '\0';
        });
    Q_EMIT textReady(s);
}

void SVStringEditor::getFileName()
{
    const QString chosen = QFileDialog::getOpenFileName(this, QString(), QString(), QString(), nullptr,
                                                        QFileDialog::DontUseNativeDialog);
    // Cancelling the dialog gives an empty name, which changes nothing.
    if (chosen.isEmpty())
        return;
    QString name = QString::fromLocal8Bit(absolutePath(chosen.toLocal8Bit().constData()).c_str());
    stripWorkingDirectory(name);
    setText(name);
}

void SVStringEditor::setEnabled(bool on)
{
    field_->setEnabled(on);
    if (browse_)
        browse_->setEnabled(on);
}
