/*
 * Paints every hierarchy and palette icon with QPainter on first request and keeps them for the
 * rest of the run. Each kind or type has a small drawing function on a 22-pixel canvas. picture()
 * puts that drawing on a rounded tile, tinted by the function's position in its table. variants()
 * then derives the eight group, hidden and selected combinations from that plain picture and one
 * shared group picture. icons() builds the whole cache once through a function-local static, and
 * the two public getters index into it after a bounds check.
 */
#include "app/hierarchy_icons.h"

#include "editors/gui_helpers.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <array>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

using Draw = void (*)(QPainter&);

// ---------------------------------------------------- component pictures

void simple(QPainter& p)
{
    p.drawRect(6, 6, 10, 10);
}

void horn(QPainter& p)
{
    // Rings shrinking along a bent spine.
    for (int i = 0; i < 5; ++i) {
        // The radius shrinks by 0.8 per ring, x steps right by 3.2 and y rises by 0.5·i², so the
        // spine bends upward; ring 4 sits at (17.8, 8) with radius 1.3.
        const double r = 4.5 - 0.8 * i;
        const double x = 5 + 3.2 * i;
        const double y = 16 - 0.5 * i * i;
        p.drawEllipse(QPointF(x, y), r, r);
    }
}

void tree(QPainter& p)
{
    p.drawLine(11, 20, 11, 4);
    p.drawLine(11, 13, 5, 7);
    p.drawLine(11, 10, 17, 5);
    p.drawLine(11, 16, 16, 12);
}

void leaf(QPainter& p)
{
    QPainterPath path(QPointF(4, 18));
    path.cubicTo(QPointF(4, 8), QPointF(12, 3), QPointF(19, 3));
    path.cubicTo(QPointF(19, 11), QPointF(13, 18), QPointF(4, 18));
    p.drawPath(path);
    p.drawLine(QPointF(4, 18), QPointF(15, 7));
}

void revo(QPainter& p)
{
    // A vase: one profile turned about the middle.
    QPainterPath path(QPointF(7, 3));
    path.cubicTo(QPointF(9, 8), QPointF(3, 13), QPointF(7, 19));
    path.lineTo(15, 19);
    path.cubicTo(QPointF(19, 13), QPointF(13, 8), QPointF(15, 3));
    p.drawPath(path);
}

void hydra(QPainter& p)
{
    for (int i = 0; i < 6; ++i) {
        // Six spokes π/3 apart, each 8 pixels long from the centre (11, 11).
        const double a = i * kPi / 3;
        p.drawLine(QPointF(11, 11), QPointF(11 + 8 * std::cos(a), 11 + 8 * std::sin(a)));
    }
    p.drawEllipse(QPointF(11, 11), 2.5, 2.5);
}

void phiball(QPainter& p)
{
    // Dots at the golden angle, as the component places its children.
    for (int i = 1; i < 18; ++i) {
        const double a = i * 2.39996;
        // The radius grows with the square root of the index, so the dots fill the disc with even
        // spacing; i starts at 1 so no dot lands on the centre.
        const double r = 2 * std::sqrt(static_cast<double>(i));
        p.drawEllipse(QPointF(11 + r * std::cos(a), 11 + r * std::sin(a)), 0.8, 0.8);
    }
}

void wreath(QPainter& p)
{
    for (int i = 0; i < 8; ++i) {
        // Eight dots π/4 apart on a circle of radius 6.5 about the centre.
        const double a = i * kPi / 4;
        p.drawEllipse(QPointF(11 + 6.5 * std::cos(a), 11 + 6.5 * std::sin(a)), 1.8, 1.8);
    }
}

void attractor(QPainter& p)
{
    // Arrows pointing in to one point.
    p.drawEllipse(QPointF(11, 11), 2, 2);
    for (int i = 0; i < 4; ++i) {
        // The diagonals at π/4, 3π/4, 5π/4 and 7π/4; each line runs from radius 9 in to radius
        // 4.5, short of the centre ring.
        const double a = kPi / 4 + i * kPi / 2;
        const QPointF tip(11 + 4.5 * std::cos(a), 11 + 4.5 * std::sin(a));
        p.drawLine(QPointF(11 + 9 * std::cos(a), 11 + 9 * std::sin(a)), tip);
    }
}

void patch(QPainter& p)
{
    for (int i = 0; i < 3; ++i) {
        // Three lines each way: the horizontal ones at y 6, 11 and 16 arch through a control point
        // 3 pixels higher, and the vertical ones at x 6, 11 and 16 bow 2 pixels left.
        QPainterPath across(QPointF(4, 6 + 5 * i));
        across.quadTo(QPointF(11, 3 + 5 * i), QPointF(18, 6 + 5 * i));
        p.drawPath(across);
        QPainterPath down(QPointF(6 + 5 * i, 4));
        down.quadTo(QPointF(4 + 5 * i, 11), QPointF(6 + 5 * i, 18));
        p.drawPath(down);
    }
}

void world(QPainter& p)
{
    p.drawEllipse(QPointF(11, 11), 8, 8);
    p.drawEllipse(QPointF(11, 11), 3.5, 8);
    p.drawLine(3, 11, 19, 11);
}

void letter(QPainter& p, const char* text)
{
    QFont font = p.font();
    // A pixel size rather than a point size keeps the letter the same size in the 22-pixel tile
    // whatever the screen resolution.
    font.setPixelSize(15);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(0, 0, kIconSize, kIconSize), Qt::AlignCenter, QString::fromLatin1(text));
}

void functional(QPainter& p)
{
    letter(p, "f");
}

void instance(QPainter& p)
{
    p.drawRect(4, 4, 9, 9);
    p.drawRect(9, 9, 9, 9);
}

void camera(QPainter& p)
{
    p.drawRect(3, 8, 12, 9);
    p.drawPolygon(QPolygonF({QPointF(15, 11), QPointF(19, 8), QPointF(19, 17), QPointF(15, 14)}));
    p.drawEllipse(QPointF(7, 6), 2.5, 2.5);
    p.drawEllipse(QPointF(12, 6), 2, 2);
}

void prune(QPainter& p)
{
    // Shears.
    p.drawLine(5, 4, 15, 17);
    p.drawLine(17, 4, 7, 17);
    p.drawEllipse(QPointF(6, 18), 2.5, 2.5);
    p.drawEllipse(QPointF(16, 18), 2.5, 2.5);
}

// Indexed by component kind number. A std::array accepts fewer initialisers and leaves null
// entries that picture() would call, so the list must hold exactly kComponentIconKinds functions.
// The constructor compares positions with COMP_CAMERA, so the camera's place here must agree with
// that value.
constexpr std::array<Draw, kComponentIconKinds> kComponentPictures = {
    simple, horn, tree, leaf, revo, hydra, phiball, wreath, attractor, patch, world, functional, instance, camera, prune,
};

// ---------------------------------------------------- primitive pictures

void none(QPainter& p)
{
    p.drawLine(5, 17, 17, 5);
}

void tube(QPainter& p)
{
    p.drawLine(6, 5, 6, 17);
    p.drawLine(16, 5, 16, 17);
    p.drawEllipse(QRectF(6, 3, 10, 4));
    // Angles are in sixteenths of a degree: starting at 180° with a span of 180° draws the lower
    // half of the ellipse, the bottom rim, while the top rim is a full ellipse.
    p.drawArc(QRectF(6, 15, 10, 4), 180 * 16, 180 * 16);
}

void area(QPainter& p)
{
    p.drawPolygon(QPolygonF({QPointF(3, 16), QPointF(8, 6), QPointF(19, 6), QPointF(14, 16)}));
}

void square(QPainter& p)
{
    p.drawRect(5, 5, 12, 12);
}

void circle(QPainter& p)
{
    p.drawEllipse(QPointF(11, 11), 6.5, 6.5);
}

void box(QPainter& p)
{
    p.drawRect(4, 8, 10, 10);
    p.drawPolyline(QPolygonF({QPointF(4, 8), QPointF(8, 4), QPointF(18, 4), QPointF(18, 14), QPointF(14, 18)}));
    p.drawLine(14, 8, 18, 4);
}

void sphere(QPainter& p)
{
    p.drawEllipse(QPointF(11, 11), 7, 7);
    p.drawEllipse(QPointF(11, 11), 7, 2.5);
}

void torus(QPainter& p)
{
    p.drawEllipse(QRectF(2, 6, 18, 10));
    p.drawEllipse(QRectF(7, 9.5, 8, 3));
}

void cylinder(QPainter& p)
{
    p.drawEllipse(QRectF(5, 3, 12, 5));
    p.drawLine(5, 5, 5, 16);
    p.drawLine(17, 5, 17, 16);
    p.drawArc(QRectF(5, 14, 12, 5), 180 * 16, 180 * 16);
}

void cone(QPainter& p)
{
    p.drawLine(11, 3, 5, 16);
    p.drawLine(11, 3, 17, 16);
    p.drawEllipse(QRectF(5, 14, 12, 5));
}

void point_attractor(QPainter& p)
{
    for (int i = 0; i < 8; ++i) {
        const double a = i * kPi / 4;
        p.drawLine(QPointF(11 + 3 * std::cos(a), 11 + 3 * std::sin(a)),
                   QPointF(11 + 8 * std::cos(a), 11 + 8 * std::sin(a)));
    }
}

void triangle_up(QPainter& p)
{
    p.drawPolygon(QPolygonF({QPointF(11, 4), QPointF(18, 17), QPointF(4, 17)}));
}

void triangle_down(QPainter& p)
{
    p.drawPolygon(QPolygonF({QPointF(4, 5), QPointF(18, 5), QPointF(11, 18)}));
}

// Indexed by primitive type number and, like the component table, it must hold exactly
// kPrimitiveIconTypes functions.
constexpr std::array<Draw, kPrimitiveIconTypes> kPrimitivePictures = {
    none, tube, area, square, circle, box, sphere, torus, cylinder, cone, point_attractor, triangle_up, triangle_down,
};

void group_symbol(QPainter& p)
{
    p.drawLine(11, 6, 11, 11);
    p.drawLine(4, 11, 18, 11);
    for (int x : {4, 11, 18})
        p.drawLine(x, 11, x, 15);
    // The pen colour becomes the fill, so the four nodes drawn below are solid dots.
    p.setBrush(p.pen().color());
    p.drawEllipse(QPointF(11, 5), 2.5, 2.5);
    for (int x : {4, 11, 18})
        p.drawEllipse(QPointF(x, 17), 2, 2);
}

// ------------------------------------------------------------- variants

QPixmap picture(Draw draw, const QColor& tile)
{
    QPixmap pixmap(kIconSize, kIconSize);
    // A transparent start leaves the corners outside the rounded tile showing whatever lies behind
    // the icon.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline is the tile colour darkened by a factor of 1.7, to about 59% of its brightness.
    p.setPen(QPen(tile.darker(170), 1));
    p.setBrush(tile);
    // The half-pixel inset puts the 1-pixel antialiased outline on whole pixels, so it stays sharp
    // and inside the 22-pixel square.
    p.drawRoundedRect(QRectF(0.5, 0.5, kIconSize - 1, kIconSize - 1), 3, 3);
    // Every drawing function starts with this dark 1.4-wide pen and no brush, so shapes are
    // outlined unless a function sets a brush itself.
    p.setPen(QPen(QColor(30, 30, 30), 1.4));
    p.setBrush(Qt::NoBrush);
    draw(p);
    return pixmap;
}

QPixmap hidden_of(const QPixmap& plain)
{
    QPixmap pixmap(kIconSize, kIconSize);
    // An opaque white square with a grid line every 4 pixels; drawing the plain picture over it at
    // 40% opacity lets the grid show through. The result has no transparent corners.
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setPen(QColor(170, 170, 170));
    for (int i = 0; i < kIconSize; i += 4) {
        p.drawLine(i, 0, i, kIconSize - 1);
        p.drawLine(0, i, kIconSize - 1, i);
    }
    p.setOpacity(0.4);
    p.drawPixmap(0, 0, plain);
    return pixmap;
}

QPixmap selected_of(const QPixmap& plain)
{
    QPixmap pixmap = plain;
    QPainter p(&pixmap);
    // SourceAtop paints only where the picture already has alpha, so the tint (alpha 110 of 255)
    // follows the rounded tile and leaves the transparent corners alone.
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(pixmap.rect(), QColor(0, 0, 40, 110));
    return pixmap;
}

using IconSet = std::array<QPixmap, kIconVariants>;

IconSet variants(const QPixmap& plain, const QPixmap& group, bool can_hide)
{
    IconSet set;
    for (int v = 0; v < kIconVariants; ++v) {
        // The bits match iconVariant: bit 0 takes the group picture, bit 1 hides, bit 2 selects;
        // variant 6, for example, is a hidden, selected, non-group icon. With can_hide false,
        // variants 2, 3, 6 and 7 equal 0, 1, 4 and 5.
        const bool is_group = v & 1;
        const bool hidden = can_hide && (v & 2);
        const bool selected = v & 4;
        QPixmap base = is_group ? group : plain;
        if (hidden)
            base = hidden_of(base);
        set[v] = selected ? selected_of(base) : base;
    }
    return set;
}

QColor tile_colour(int index, int count, int saturation)
{
    // Hues are spread evenly around the colour circle by position, with integer division; with 15
    // kinds, kind 5 gets hue 360·5/15 = 120.
    return QColor::fromHsv(360 * index / count, saturation, 235);
}

struct Icons {
    std::array<IconSet, kComponentIconKinds> components;
    std::array<IconSet, kPrimitiveIconTypes> primitives;

    Icons()
    {
        // One group picture shared by every kind and type, so all group variants look alike
        // whatever the component.
        const QPixmap group = picture(group_symbol, QColor(225, 225, 200));
        for (int k = 0; k < kComponentIconKinds; ++k)
            components[k] = variants(picture(kComponentPictures[k], tile_colour(k, kComponentIconKinds, 70)), group,
                                     k != COMP_CAMERA);
        // Primitives get half the saturation of components (35 against 70), which tells the two
        // palettes' tiles apart.
        for (int t = 0; t < kPrimitiveIconTypes; ++t)
            primitives[t] = variants(picture(kPrimitivePictures[t], tile_colour(t, kPrimitiveIconTypes, 35)), group,
                                     true);
    }
};

const Icons& icons()
{
    // Built on the first call and never deleted, so every reference the getters return stays valid
    // until the program ends; the static pointer's initialisation runs only once.
    static const Icons* made = new Icons;
    return *made;
}

const QPixmap& none_pixmap()
{
    // A null QPixmap returned for out-of-range requests, so callers always get a reference;
    // drawing it draws nothing.
    static const QPixmap* empty = new QPixmap;
    return *empty;
}

} // namespace

int iconVariant(bool group, bool hidden, bool selected)
{
    // For example, a selected, hidden group gives 1 + 2 + 4 = 7.
    return (group ? 1 : 0) + (hidden ? 2 : 0) + (selected ? 4 : 0);
}

const QPixmap& componentIcon(int kind, int variant)
{
    if (kind < 0 || kind >= kComponentIconKinds || variant < 0 || variant >= kIconVariants)
        return none_pixmap();
    return icons().components[kind][variant];
}

const QPixmap& primitiveIcon(int type, int variant)
{
    if (type < 0 || type >= kPrimitiveIconTypes || variant < 0 || variant >= kIconVariants)
        return none_pixmap();
    return icons().primitives[type][variant];
}
