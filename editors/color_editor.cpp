/*
 * Each instance edits one material channel (diffuse, ambient, specular or emission) of a
 * primitive. bind reads that channel's stored floats, shows them as a swatch and caches them as an
 * 8-bit color. Edit opens a color dialog that starts at the cached color, and setColor writes the
 * chosen color back as c / 255 floats. bind must run first, since stored() reads the primitive it
 * sets.
 */
#include "editors/color_editor.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace {

// The array is indexed by the channel value, so only channels in DIFFUSE..EMISSION reach it.
const char* const kChannelNames[] = {"Diffuse", "Ambient", "Specular", "Emission"};

// A stored component in 8 bits: value x 255 truncated, kept in 0..255. The
// small allowance lets a chosen c / 255 that a model file kept to six
// significant digits (127 as 0.498039) come back as c, not c - 1.
int eight_bits(float v)
{
    // For example, 0.498039 × 255 = 126.99995, plus 0.001 gives 127.00095, which truncates to 127.
    // Without the allowance it would truncate to 126.
    const double scaled = std::trunc(static_cast<double>(v) * 255.0 + 1e-3);
    // Zero, negative values and NaN all give 0, since NaN > 0 is false.
    if (!(scaled > 0))
        return 0;
    // Stored values of 1 or more give 255.
    return scaled < 255 ? static_cast<int>(scaled) : 255;
}

} // namespace

SVColorEditor::SVColorEditor(int channel, QWidget* parent, const char* name, Qt::WindowFlags flags)
    : SVDataEditor(parent, name, flags), channel_(channel), swatch_(new QWidget(this)),
      edit_(new QPushButton(QStringLiteral("Edit"), this))
{
    // A channel outside the range gets an empty title.
    const bool known = channel >= DIFFUSE && channel <= EMISSION;
    QLabel* title = makeTitle(known ? QString::fromLatin1(kChannelNames[channel]) : QString());
    edit_->setObjectName(QStringLiteral("qPB"));
    edit_->setFixedSize(50, 20);
    swatch_->setObjectName(QStringLiteral("qSwatch"));
    swatch_->setFixedSize(110, 20);
    swatch_->setAutoFillBackground(true);
    QGridLayout* grid = makeGrid();
    grid->addWidget(title, 0, 0, Qt::AlignLeft);
    grid->addWidget(edit_, 0, 1, Qt::AlignRight);
    grid->addWidget(swatch_, 0, 2, 1, 2, Qt::AlignCenter);
    connect(edit_, &QPushButton::clicked, this, &SVColorEditor::editColor);
}

float* SVColorEditor::stored() const
{
    // Any other channel gives null, which makes bind and setColor do nothing.
    switch (channel_) {
    case DIFFUSE: return primitive_.diffuse();
    case AMBIENT: return primitive_.ambient();
    case SPECULAR: return primitive_.specular();
    case EMISSION: return primitive_.emission();
    default: return nullptr;
    }
}

void SVColorEditor::paintSwatch(const QColor& c)
{
    QPalette palette = swatch_->palette();
    palette.setColor(QPalette::Window, c);
    swatch_->setPalette(palette);
}

void SVColorEditor::bind(SD_Struct* component, SD_Primitive* primitive)
{
    setComponent(component);
    primitive_ = svPrimitive(primitive);
    const float* rgb = stored();
    if (!rgb)
        return;
    // color_ is the starting color of the dialog.
    color_ = QColor(eight_bits(rgb[0]), eight_bits(rgb[1]), eight_bits(rgb[2]));
    paintSwatch(color_);
}

void SVColorEditor::editColor()
{
    // A cancelled dialog returns an invalid color, and nothing changes.
    const QColor chosen = QColorDialog::getColor(color_, this, QString(), QColorDialog::DontUseNativeDialog);
    if (!chosen.isValid())
        return;
    setColor(chosen);
    paintSwatch(chosen);
}

void SVColorEditor::setColor(QColor c)
{
    float* rgb = stored();
    if (!rgb || !c.isValid())
        return;
    color_ = c;
    paintSwatch(c);
    // The write is skipped when the stored floats already round to the chosen 8-bit values, unless
    // forceUpdate is set. For example, stored 0.498039 with a chosen red of 127 counts as equal.
    if (!forceUpdate() && c.red() == eight_bits(rgb[0]) && c.green() == eight_bits(rgb[1]) &&
        c.blue() == eight_bits(rgb[2]))
        return;
    const float chosen[3] = {c.red() / 255.0f, c.green() / 255.0f, c.blue() / 255.0f};
    writeBracketed([&] {
        switch (channel_) {
        case DIFFUSE: primitive_.setDiffuse(chosen); break;
        case AMBIENT: primitive_.setAmbient(chosen); break;
        case SPECULAR: primitive_.setSpecular(chosen); break;
        // Only EMISSION reaches the default branch, because stored() returned null for any other
        // channel.
        default: primitive_.setEmission(chosen); break;
        }
    });
}
