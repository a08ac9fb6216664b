/*
 * Implements LineEdit: each textChanged stores the text in remembered_, and Return emits textReady
 * with that stored copy rather than reading the field.
 */
#include "editors/line_edit.h"

LineEdit::LineEdit(QWidget* parent, const char* name) : QLineEdit(parent)
{
    // With a null name the object name stays unset.
    if (name)
        setObjectName(QString::fromUtf8(name));
    connectSelf();
}

LineEdit::LineEdit(const QString& contents, QWidget* parent, const char* name) : QLineEdit(contents, parent)
{
    if (name)
        setObjectName(QString::fromUtf8(name));
    connectSelf();
}

void LineEdit::connectSelf()
{
    // Connected after the base constructor has set any contents, so the initial text never reaches
    // remembered_.
    connect(this, &QLineEdit::textChanged, this, &LineEdit::rememberText);
    connect(this, &QLineEdit::returnPressed, this, &LineEdit::sendText);
}

void LineEdit::rememberText(const QString& text)
{
    remembered_ = text;
}

void LineEdit::sendText()
{
    Q_EMIT textReady(remembered_);
}
