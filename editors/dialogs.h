#pragma once
// The small dialogs the whole interface shares.
//
// QueryBox asks for one line of text with "OK", "Cancel" and an optional
// third button. QueryBox::ask builds it, runs it modally and destroys it
// within the call; the caller's string holds the default answer before and
// the answer after: the typed text after OK or Return, an empty text after
// Cancel or the window's close box, the third button's text after that
// button. Callers tell the outcome from the string alone, and the string
// remembers the last answer for the next question.
//
// qtDialog reports its closing with closed() and is never deleted by it.
// qtSimpleDialog is a qtDialog with a framed content area, into which the
// caller puts its own widgets, and a row of standard buttons of equal size
// (bits: 1 Ok, 2 Cancel, 4 Apply, 8 Help). Ok accepts and Cancel rejects
// the dialog; Apply and Help are the caller's to connect. Closing it with
// the window's close box emits cancel() and button(2).
#include <QDialog>
#include <QString>

#include <string>

class LineEdit;
class QBoxLayout;
class QCloseEvent;
class QFrame;
class QLayout;
class QPushButton;
class QVBoxLayout;

class QueryBox : public QDialog {
    Q_OBJECT
public:
    // The longest answer a query keeps.
    static constexpr int kReplyLimit = 1023;

    // answer: the default answer in, the answer out; null runs the question
    // and keeps nothing. An empty button3 shows no third button.
    static void ask(const QString& prompt, std::string* answer, const QString& button3 = QString(),
                    QWidget* parent = nullptr, const char* name = nullptr, bool modal = true);

    QueryBox(const QString& prompt, const std::string* answer, const QString& button3, QWidget* parent,
             const char* name, bool modal);

    const QString& replyText() const { return reply_; }

public Q_SLOTS:
    void setReturnString(const QString& text);
    void ok();
    void cancel();
    void button3();

    // Escape leaves like Cancel: an empty answer.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QString reply_;
    QString button3_;
    LineEdit* line_ = nullptr;
    bool answered_ = false;
};

class qtDialog : public QDialog {
    Q_OBJECT
public:
    qtDialog(QWidget* parent = nullptr, const char* name = nullptr, bool modal = false);

public Q_SLOTS:
    // Closes without deleting the dialog; closed() follows.
    bool close();

Q_SIGNALS:
    void closed();

protected:
    void closeEvent(QCloseEvent* e) override;
};

enum SimpleDialogButton {
    DIALOG_OK = 1,
    DIALOG_CANCEL = 2,
    DIALOG_APPLY = 4,
    DIALOG_HELP = 8,
};

class qtSimpleDialog : public qtDialog {
    Q_OBJECT
public:
    qtSimpleDialog(QWidget* parent = nullptr, const char* name = nullptr, int buttons = DIALOG_OK | DIALOG_CANCEL,
                   bool modal = false);

    void addWidget(QWidget* widget, int stretch = 0);
    void addLayout(QLayout* layout);
    // Appends a button to the button row; bit 1 makes it the Ok button
    // (accepts), 2 the Cancel button (rejects), 4 Apply, 8 Help.
    void addButton(QPushButton* button, int bits);

    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* applyButton() const { return apply_; }
    QPushButton* helpButton() const { return help_; }
    QFrame* contentFrame() const { return frame_; }

Q_SIGNALS:
    void ok();
    void cancel();
    void apply();
    void help();
    void button(int which);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* help_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QBoxLayout* buttons_ = nullptr;
    QVBoxLayout* content_ = nullptr;
    QFrame* frame_ = nullptr;
};
