#pragma once
// InfoWindow: a small panel "Polygon Reduction" with the displayed and the
// generated polygon counts and a number editor for the global polygon
// resolution. While it is visible it reads the counts once a second, and at
// once when it is shown; a hidden panel leaves the core alone. The main
// window's status row carries the same counts and a slider, so the program
// itself opens no InfoWindow.
#include <QWidget>

class QLabel;
class SVNumberEditor;

class InfoWindow : public QWidget {
    Q_OBJECT
public:
    explicit InfoWindow(QWidget* parent = nullptr, const char* name = nullptr, Qt::WindowFlags flags = {});

    QLabel* displayedLabel() const { return displayed_; }
    QLabel* generatedLabel() const { return generated_; }
    SVNumberEditor* resolutionEditor() const { return resolution_; }
    int refreshTimer() const { return timer_; }

public Q_SLOTS:
    void setGlobalResolution(double value);

protected:
    void timerEvent(QTimerEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void refresh();

    QLabel* displayed_ = nullptr;
    QLabel* generated_ = nullptr;
    SVNumberEditor* resolution_ = nullptr;
    int timer_ = 0;
};
