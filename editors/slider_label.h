#pragma once
// SliderLabel: the small number label over each end of a value bar (the
// minimum and maximum of the number and range editors). It shows its number
// in the short form (three decimals at most, shortNumberText); a double
// click puts a text field over it, and Return in the field emits the typed
// number as valChanged(double) and hides the field again. While the field is
// open it holds the keyboard and the mouse, so the edit ends with Return.
//
// The label's number lives in the field's text: value() reads it back. After
// an edit the label shows the typed number with six significant digits
// until the next setVal.
#include <QLabel>

class LineEdit;
class QMouseEvent;
class QSize;

class SliderLabel : public QLabel {
    Q_OBJECT
public:
    explicit SliderLabel(double value, QWidget* parent = nullptr, const char* name = nullptr,
                         Qt::WindowFlags flags = {});

    double value() const;
    LineEdit* lineEdit() const { return line_; }

public Q_SLOTS:
    void setVal(int n);
    void setVal(double v);
    void emitFloat(const QString& text);
    void hideLE();
    void setEnabled(bool on);
    void setAlignment(int alignment);
    // These four size the label and its field alike.
    void setFixedSize(const QSize& size);
    void setFixedWidth(int w);
    void setFixedHeight(int h);

Q_SIGNALS:
    void valChanged(int v);
    void valChanged(double v);

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    LineEdit* line_;
    unsigned char enabled_ = 1;
};
