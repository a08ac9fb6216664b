// The three shared tabs as the user sees them, against reviewed pictures:
// the Basic tab of the box, the Primitive tab of a tube with its profile
// curve, the Material tab of the torus with its own colour and a texture.
#include "tests/editors/component_page_fixture.h"

#include "model/primitive.h"
#include "tests/support/paths.h"
#include "tests/support/reference_image.h"

#include <QScrollArea>
#include <QScrollBar>

namespace editor_test {
namespace {

using TabPictures = ComponentPageTest;

QImage tabPicture(SVComponentEditor* page, int tab)
{
    showTab(page, tab);
    QScrollArea* view = page->scrollView(tab);
    view->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    return view->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST_F(TabPictures, TheSharedTabsLookAsReviewed)
{
    TestPage* page = makePage();
    page->setFixedSize(290, 640);
    QCoreApplication::processEvents();

    bind(page, "box");
    sylvo_test::expect_matches_reference(tabPicture(page, BASIC_TAB),
                                         sylvo_test::source_path("tests/editors/reference/basic_tab.png"), "basic_tab");

    findComponent("tube")->primitive->profile_flags = SD_PROFILE_APPLY_3D;
    bind(page, "tube");
    sylvo_test::expect_matches_reference(tabPicture(page, PRIMITIVE_TAB),
                                         sylvo_test::source_path("tests/editors/reference/primitive_tab.png"),
                                         "primitive_tab");

    findComponent("torus")->primitive->texture_handler = 1;
    bind(page, "torus");
    sylvo_test::expect_matches_reference(tabPicture(page, MATERIAL_TAB),
                                         sylvo_test::source_path("tests/editors/reference/material_tab.png"),
                                         "material_tab");
}

} // namespace
} // namespace editor_test
