#pragma once
// LineEdit: a one-line text field that hands over its text when Return is
// pressed. The animation control window, the query box and the parameter
// editors read their typed values through it.
#include <QLineEdit>
#include <QString>

// Hands over the text last reported by textChanged, so a field given its
// contents at construction and confirmed before any edit sends an empty
// text: callers rely on that to tell "no new input" apart.
class LineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit LineEdit(QWidget* parent = nullptr, const char* name = nullptr);
    LineEdit(const QString& contents, QWidget* parent = nullptr, const char* name = nullptr);

    const QString& rememberedText() const { return remembered_; }

public Q_SLOTS:
    void rememberText(const QString& text);
    void sendText();

Q_SIGNALS:
    void textReady(const QString& text);

private:
    void connectSelf();
    QString remembered_;
};
