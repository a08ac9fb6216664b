#pragma once
// The 22 x 22 pictures of the hierarchy and the palettes, drawn once on
// first use (the program has no image files of its own): one per GUI
// component kind (0..14) and GUI primitive type (0..12), each in eight
// variants indexed group + 2 hidden + 4 selected. The four group variants
// show the group symbol (a node with three children) instead of the
// kind's picture; hidden pictures are washed out over a grid, selected
// ones darkened. The camera cannot be hidden: its hidden variants equal
// the plain ones.
//
// Needs a QGuiApplication; the pixmaps live until the program ends.
#include <QPixmap>

constexpr int kIconSize = 22;
constexpr int kIconVariants = 8;
constexpr int kComponentIconKinds = 15;
constexpr int kPrimitiveIconTypes = 13;

int iconVariant(bool group, bool hidden, bool selected);
// Out-of-range kinds, types or variants give an empty pixmap.
const QPixmap& componentIcon(int kind, int variant);
const QPixmap& primitiveIcon(int type, int variant);
