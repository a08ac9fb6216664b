#pragma once
// What a user reads on a pane, apart from its pixels: the texts of its
// shown labels, fields, buttons and choosers in reading order, and whether
// each of those widgets lies whole inside the pane, clear of the others,
// with its label's text not cut. Pictures compared with reviewed ones
// depend on the fonts drawn with; these checks do not.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <gtest/gtest.h>

#include "tests/support/reference_image.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace sylvo_test {

struct ShownWidget {
    QWidget* widget;
    QRect rect; // in the pane's coordinates
    std::string text;
};

// The widgets a user reads or works, shown on pane: the outermost label,
// field, button, chooser or slider (a chooser's own field is part of it),
// in reading order: by rows (tops within half a row of each other), then
// from the left.
inline std::vector<ShownWidget> shown_widgets(QWidget* pane)
{
    auto readable = [](QWidget* w) {
        return qobject_cast<QLabel*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w) ||
               qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSlider*>(w);
    };
    std::vector<ShownWidget> shown;
    for (QWidget* w : pane->findChildren<QWidget*>()) {
        if (!readable(w) || !w->isVisibleTo(pane) || w->width() <= 0 || w->height() <= 0)
            continue;
        bool inner = false;
        for (QWidget* up = w->parentWidget(); up && up != pane; up = up->parentWidget())
            inner = inner || readable(up);
        if (inner)
            continue;
        std::string text;
        if (auto* l = qobject_cast<QLabel*>(w))
            text = l->text().toStdString();
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            text = e->text().toStdString();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            text = b->text().toStdString();
        else if (auto* c = qobject_cast<QComboBox*>(w))
            text = c->currentText().toStdString();
        QRect rect(w->mapTo(pane, QPoint(0, 0)), w->size());
        // A label may be laid out wider than its text; what the user reads is the text.
        if (auto* l = qobject_cast<QLabel*>(w); l && !l->wordWrap() && (l->alignment() & Qt::AlignLeft)) {
            const int used = l->contentsMargins().left() + l->margin() + l->fontMetrics().horizontalAdvance(l->text());
            rect.setWidth(std::min(rect.width(), std::max(used, 1)));
        }
        shown.push_back({w, rect, text});
    }
    std::sort(shown.begin(), shown.end(), [](const ShownWidget& a, const ShownWidget& b) {
        const int row = std::min(a.rect.height(), b.rect.height()) / 2;
        if (std::abs(a.rect.center().y() - b.rect.center().y()) > row)
            return a.rect.center().y() < b.rect.center().y();
        return a.rect.left() < b.rect.left();
    });
    return shown;
}

// The non-empty texts of shown_widgets, in reading order.
inline std::vector<std::string> shown_texts(QWidget* pane)
{
    std::vector<std::string> texts;
    for (const ShownWidget& s : shown_widgets(pane))
        if (!s.text.empty())
            texts.push_back(s.text);
    return texts;
}

// Every shown widget lies inside the pane and overlaps no other, and no
// label is narrower than its text.
inline void expect_widgets_whole(QWidget* pane, const std::string& where)
{
    const std::vector<ShownWidget> shown = shown_widgets(pane);
    EXPECT_FALSE(shown.empty()) << where;
    for (size_t i = 0; i < shown.size(); ++i) {
        const ShownWidget& s = shown[i];
        const std::string name = where + ": " + s.widget->metaObject()->className() + " '" + s.text + "'";
        EXPECT_TRUE(pane->rect().contains(s.rect)) << name << " is cut by the pane's edge";
        for (size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(s.rect.intersects(shown[j].rect)) << name << " overlaps '" << shown[j].text << "'";
        if (auto* l = qobject_cast<QLabel*>(s.widget); l && !l->wordWrap() && !l->text().isEmpty()) {
            EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << name << " is cut";
        }
    }
}

// The texts pane shows, one a line in reading order, against a reviewed
// list (reference, beside the pane's reviewed picture): what the picture
// holds, told apart from how the fonts draw it. SYLVO_UPDATE_REFERENCE=1
// writes a list that is missing or differs (review it before committing).
inline void expect_texts_match_reference(QWidget* pane, const std::string& reference, const std::string& name)
{
    std::string shown;
    for (const std::string& text : shown_texts(pane))
        shown += text + "\n";
    std::ifstream in(reference, std::ios::binary);
    std::stringstream reviewed;
    reviewed << in.rdbuf();
    if (updating_references() && reviewed.str() != shown) {
        std::ofstream(reference, std::ios::binary) << shown;
        std::printf("wrote %s: review it\n", reference.c_str());
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(reference))
        << reference << " is missing: write it with SYLVO_UPDATE_REFERENCE=1 and review it";
    EXPECT_EQ(shown, reviewed.str()) << name << ": the shown texts differ from " << reference;
}

} // namespace sylvo_test
