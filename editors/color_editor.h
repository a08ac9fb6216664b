#pragma once
// SVColorEditor: the data editor of one colour channel of the material of a
// component's primitive (0 diffuse, 1 ambient, 2 specular, 3 emission): the
// channel's name, an "Edit" button that opens the colour dialog, and a
// swatch painted in the colour.
//
// The model keeps each channel as three floats from 0 to 1; the editor
// works in 8 bits a component: a stored 0.5 shows as 127 (value x 255,
// truncated) and choosing 127 again is no change; a chosen component c is
// stored as c / 255 (255 gives 1.0) and shows as c again, also after a
// model file kept it to six digits. Binding only reads the colour: no
// signals, no write. A colour change is bracketed like every edit but sends
// no signal of its own.
#include "editors/data_editor.h"
#include "facade/primitive_handle.h"

#include <QColor>

class QPushButton;
struct SD_Primitive;

class SVColorEditor : public SVDataEditor {
    Q_OBJECT
public:
    enum Channel { DIFFUSE = 0, AMBIENT = 1, SPECULAR = 2, EMISSION = 3 };

    explicit SVColorEditor(int channel, QWidget* parent = nullptr, const char* name = nullptr,
                           Qt::WindowFlags flags = {});

    // A null primitive leaves the editor unbound.
    void bind(SD_Struct* component, SD_Primitive* primitive);

    // The colour last bound or chosen; invalid before.
    QColor color() const { return color_; }
    QWidget* swatch() const { return swatch_; }
    QPushButton* editButton() const { return edit_; }

public Q_SLOTS:
    void editColor();
    void setColor(QColor c);
    // A colour has no "Copy to all key frames".
    void copyToAllKeyFrames() {}

private:
    // The channel's three floats in the bound primitive's material, or null.
    float* stored() const;
    void paintSwatch(const QColor& c);

    svPrimitive primitive_;
    int channel_;
    QColor color_;
    QWidget* swatch_;
    QPushButton* edit_;
};
