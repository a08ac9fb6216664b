// The Material tab of every component page: whether the primitive has its
// own colour and texture or inherits them, and which.
#include "editors/component_editor.h"

#include "editors/color_editor.h"
#include "editors/component_tabs.h"
#include "editors/editor_hooks.h"
#include "editors/flag_editor.h"
#include "editors/line_edit.h"
#include "editors/number_editor.h"
#include "editors/string_editor.h"
#include "model/primitive.h"

#include <QSignalBlocker>

#include <cstring>
#include <initializer_list>

namespace {

// Texture_Handler: the model has not decided yet, the primitive's own
// texture, the parent's.
enum TextureHandler { TEXTURE_UNDECIDED = 0, TEXTURE_SET = 1, TEXTURE_INHERIT = 2 };
enum Usage { USAGE_INHERIT = 0, USAGE_SET = 1 };

} // namespace

// Builds the tab in a fixed order: the name, then the colour group (usage switch, colour name,
// alpha, the colour editors), then the texture group (usage switch, name, file, U and V shift and
// scale, mapping). Each group is followed by a separator. The usage handlers later only hide or
// show widgets of a group, so the layout stays as built here.
void SVComponentEditor::createMaterialWidgets()
{
    const MaterialTabWidgets& w = createdMaterialTabWidgets();
    insertWidget(w.name);
    insertSeparator();
    insertWidget(w.colorUsage);
    insertWidget(w.colorName);
    insertWidget(w.alpha);
    for (SVColorEditor* e : w.colors)
        insertWidget(e);
    insertSeparator();
    insertWidget(w.textureUsage);
    insertWidget(w.textureName);
    insertWidget(w.textureFile);
    insertWidget(w.shiftU);
    insertWidget(w.shiftV);
    insertWidget(w.scaleU);
    insertWidget(w.scaleV);
    insertWidget(w.mapping);
    insertSeparator();
}

// Needs the tab's widgets and node_ to exist. A node without a primitive binds every primitive
// field to null, while the name still binds to the node itself.
void SVComponentEditor::bindMaterialTab()
{
    const MaterialTabWidgets& w = *materialTabWidgets();
    SD_Struct* s = node_;
    SD_Primitive* p = s->primitive;
    w.name->bind(s, s->name);
    w.colorUsage->bindShort(s, p ? &p->use_gfx_color : nullptr, 0);
    w.colorName->bind(s, p ? p->color_name : nullptr, SD_PRIMITIVE_NAME_SIZE);
    w.alpha->bindFloat2(s, p ? &p->alpha[0] : nullptr);
    for (SVColorEditor* e : w.colors)
        e->bind(s, p);
    w.textureName->bind(s, p ? p->texture_name : nullptr, SD_PRIMITIVE_FILE_SIZE);
    w.textureFile->bind(s, p ? p->texture_file : nullptr, SD_PRIMITIVE_FILE_SIZE);
    w.shiftU->bindFloat2(s, p ? &p->texture_shift_s[0] : nullptr);
    w.shiftV->bindFloat2(s, p ? &p->texture_shift_t[0] : nullptr);
    w.scaleU->bindFloat2(s, p ? &p->texture_scale_s[0] : nullptr);
    w.scaleV->bindFloat2(s, p ? &p->texture_scale_t[0] : nullptr);
    w.mapping->bindShort(s, p ? &p->texture_mode : nullptr, 0);

    // All connections from each of these widgets are dropped before the one used here is made, so
    // binding a page again leaves exactly one connection per widget.
    QObject::disconnect(w.name, nullptr, nullptr, nullptr);
    connect(w.name, &SVStringEditor::textReady, this, &SVComponentEditor::updateNames);
    QObject::disconnect(w.colorUsage, nullptr, nullptr, nullptr);
    connect(w.colorUsage, &SVFlagEditor::selectedIndex, this, &SVComponentEditor::updateColorUsageWidgets);
    // The texture usage switch has no field of its own: updateMaterialWidgets derives its index
    // from texture_handler, and updateTextureUsageWidgets writes the handler back.
    QObject::disconnect(w.textureUsage, nullptr, nullptr, nullptr);
    connect(w.textureUsage, &SVFlagEditor::selectedIndex, this, &SVComponentEditor::updateTextureUsageWidgets);
}

void SVComponentEditor::updateMaterialWidgets()
{
    const MaterialTabWidgets* w = materialTabWidgets();
    if (!w || !node_ || !node_->primitive)
        return;
    const SD_Primitive* p = node_->primitive;
    lockUpdates();
    // A texture the model left undecided counts as set when it names a file.
    int texture = p->texture_handler == TEXTURE_SET ? USAGE_SET : USAGE_INHERIT;
    // Examples: handler 1 gives set and handler 2 gives inherit. Handler 0 with a file name gives
    // set; handler 0 with an empty name gives inherit.
    if (p->texture_handler == TEXTURE_UNDECIDED)
        texture = p->texture_file[0] ? USAGE_SET : USAGE_INHERIT;
    // Texture first: this call also writes texture_handler, and an undecided texture that is
    // decided as set is recorded as an undo step there.
    updateTextureUsageWidgets(texture);
    updateColorUsageWidgets(p->use_gfx_color);
    unlockUpdates();
}

void SVComponentEditor::updateColorUsageWidgets(int index)
{
    const MaterialTabWidgets* w = materialTabWidgets();
    if (!w)
        return;
    {
        // The blocker keeps selectIndex from emitting selectedIndex, which bindMaterialTab
        // connects back to this method.
        const QSignalBlocker quiet(w->colorUsage);
        w->colorUsage->selectIndex(index);
    }
    std::initializer_list<QWidget*> colour = {w->colorName, w->alpha,      w->colors[0],
                                              w->colors[1], w->colors[2], w->colors[3]};
    for (QWidget* e : colour) {
        // An index other than USAGE_INHERIT or USAGE_SET leaves the widgets as they are, though
        // the switch still shows that index.
        if (index == USAGE_INHERIT)
            hideWidget(e);
        else if (index == USAGE_SET)
            showWidget(e);
    }
    updateWidgets();
}

void SVComponentEditor::updateTextureUsageWidgets(int index)
{
    const MaterialTabWidgets* w = materialTabWidgets();
    if (!w)
        return;
    {
        const QSignalBlocker quiet(w->textureUsage);
        w->textureUsage->selectIndex(index);
    }
    SD_Primitive* p = node_ ? node_->primitive : nullptr;
    // Without a primitive the handler counts as undecided, and nothing in the model is written or
    // remembered.
    const int handler = p ? p->texture_handler : static_cast<int>(TEXTURE_UNDECIDED);
    // Deciding an undecided texture as inherited is no change the user
    // made; anything else is one undo step, also while a page is bound.
    const bool bracket = p && ((index == USAGE_INHERIT && handler != TEXTURE_UNDECIDED && handler != TEXTURE_INHERIT) ||
                               (index == USAGE_SET && handler != TEXTURE_SET));
    if (bracket)
        editorRemember();
    std::initializer_list<QWidget*> texture = {w->textureName, w->textureFile, w->shiftU, w->shiftV,
                                               w->scaleU,      w->scaleV,      w->mapping};
    if (index == USAGE_INHERIT) {
        if (p)
            p->texture_handler = TEXTURE_INHERIT;
        for (QWidget* e : texture)
            hideWidget(e);
    } else if (index == USAGE_SET) {
        if (p)
            p->texture_handler = TEXTURE_SET;
        for (QWidget* e : texture)
            showWidget(e);
        // A texture file named "None" is emptied when the texture is set, both in the model and in
        // the field. The field's signals are blocked so that clearing it is no new input, and any
        // bracket opened above also covers this change.
        if (p && std::strcmp(p->texture_file, "None") == 0) {
            p->texture_file[0] = '\0';
            const QSignalBlocker quiet(w->textureFile);
            w->textureFile->field()->setText(QString());
        }
    }
    if (bracket)
        editorNotify();
    updateWidgets();
}
