#pragma once
// The horizontal value bar of the number and range editors, also used
// unbound as a plain control (the main window's polygon-resolution slider).
//
// The bar keeps a value between a minimum and a maximum (-10, 10 and 0 at
// construction); the value is clamped into the range whenever it is set,
// but changing the range does not move it. Value signals come in six forms
// (double, int truncated toward zero and held in the int range, text with
// `precision` significant digits, and the same three carrying the bar's id
// first). Texts are read with numberFromText: one that is no finite number
// gives 0. A drag moves the bar without signals and emits once, on release,
// so the model changes once per drag.
//
// Painting: a frame; inside it the filled part runs from zero (a range
// through zero, with a line at zero), from the left end (a range of 0 and
// above) or to the right end (0 and below) up to the value's position. An
// empty range (minimum == maximum) draws the frame alone.
#include "editors/number_text.h"

#include <QString>
#include <QWidget>

class SlideBar : public QWidget {
    Q_OBJECT
public:
    SlideBar(int id, int precision, QWidget* parent = nullptr, const char* name = nullptr,
             Qt::WindowFlags flags = {});

    double min() const { return minimum_; }
    double max() const { return maximum_; }
    double value() const { return value_; }
    void setPrecision(int digits) { precision_ = digits; }
    bool barEnabled() const { return enabled_ != 0; }

public Q_SLOTS:
    void setVal(double v, int emit);
    void setVal(int v, int emit);
    void setValByText(const QString& text, int emit);
    void setValByPercent(double p, int emit);
    void setMin(double m);
    void setMin(int m);
    void setMinByText(const QString& text);
    void setMax(double m);
    void setMax(int m);
    void setMaxByText(const QString& text);
    void setEnabled(bool on);

Q_SIGNALS:
    void valChanged(double v);
    void valChanged(int v);
    void valChanged(const QString& v);
    void valChanged(int id, double v);
    void valChanged(int id, int v);
    void valChanged(int id, const QString& v);
    void minChanged(double v);
    void minChanged(int v);
    void minChanged(const QString& v);
    void minChanged(int id, double v);
    void minChanged(int id, int v);
    void minChanged(int id, const QString& v);
    void maxChanged(double v);
    void maxChanged(int v);
    void maxChanged(const QString& v);
    void maxChanged(int id, double v);
    void maxChanged(int id, int v);
    void maxChanged(int id, const QString& v);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString text_of(double v) const;
    void move_to_pointer(int x, int emit);

    int precision_;
    int id_;
    double minimum_ = -10.0;
    double maximum_ = 10.0;
    double value_ = 0.0;
    int dragging_ = 0;
    int enabled_ = 1;
};
