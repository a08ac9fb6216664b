#pragma once
// SVStringEditor: the data editor of one text field of the model (a
// component's name, a primitive's colour name, texture name or texture
// file): a label, a one-line field and, for file names, a "Browse" button.
// A text is applied when Return is pressed in the field; Browse picks a file
// and applies its name, relative to the working directory when the file
// lies below it.
//
// The model's text fields have a fixed capacity (a component or colour name
// holds 29 characters, a texture name or file 199). A longer text is
// refused: nothing is written and no change is bracketed, the field shows
// the stored text again and an error box names the limit.
//
// Binding puts the stored text into the field (signals blocked, no change
// bracket). An unbound editor applies nothing. Otherwise it follows the
// binding protocol of editors/data_editor.h.
#include "editors/data_editor.h"

#include <cstddef>

class LineEdit;
class QPushButton;

class SVStringEditor : public SVDataEditor {
    Q_OBJECT
public:
    SVStringEditor(const QString& label, int browse, QWidget* parent = nullptr, const char* name = nullptr,
                   Qt::WindowFlags flags = {});

    // Binds a zero-terminated field of `capacity` bytes (the terminator
    // included); a null field leaves the editor unbound.
    void bind(SD_Struct* component, char* text, int capacity);
    template <size_t N>
    void bind(SD_Struct* component, char (&text)[N])
    {
        bind(component, text, static_cast<int>(N));
    }

    char* boundText() const { return text_; }
    LineEdit* field() const { return field_; }
    QPushButton* browseButton() const { return browse_; }

public Q_SLOTS:
    void setText(const QString& s);
    void getFileName();
    void setEnabled(bool on);

Q_SIGNALS:
    // Every keystroke, passed on from the field.
    void textChanged(const QString& s);
    // A text that was applied.
    void textReady(const QString& s);

private:
    char* text_ = nullptr;
    int capacity_ = 0;
    LineEdit* field_;
    QPushButton* browse_ = nullptr;
};
