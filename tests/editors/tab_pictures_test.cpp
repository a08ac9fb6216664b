// The three shared tabs as the user sees them, against reviewed pictures:
// the Basic tab of the box, the Primitive tab of a tube with its profile
// curve, the Material tab of the torus with its own colour and a texture.
#include "tests/editors/component_page_fixture.h"

#include "model/primitive.h"
#include "tests/support/paths.h"
#include "tests/support/reference_image.h"
#include "tests/support/widget_layout.h"

#include <QScrollArea>
#include <QScrollBar>

namespace editor_test {
namespace {

using TabPictures = ComponentPageTest;

// The tab's picture against the reviewed one, and the texts it shows
// against the reviewed list.
void expectTabAsReviewed(SVComponentEditor* page, int tab, const std::string& name)
{
    showTab(page, tab);
    QScrollArea* view = page->scrollView(tab);
    view->verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    const std::string reference = sylvo_test::source_path("tests/editors/reference/" + name);
    sylvo_test::expect_matches_reference(view->grab().toImage().convertToFormat(QImage::Format_RGB32),
                                         reference + ".png", name);
    sylvo_test::expect_texts_match_reference(view->widget(), reference + ".txt", name);
}

TEST_F(TabPictures, TheSharedTabsLookAsReviewed)
{
    TestPage* page = makePage();
    page->setFixedSize(290, 640);
    QCoreApplication::processEvents();

    bind(page, "box");
    expectTabAsReviewed(page, BASIC_TAB, "basic_tab");

    findComponent("tube")->primitive->profile_flags = SD_PROFILE_APPLY_3D;
    bind(page, "tube");
    expectTabAsReviewed(page, PRIMITIVE_TAB, "primitive_tab");

    findComponent("torus")->primitive->texture_handler = 1;
    bind(page, "torus");
    expectTabAsReviewed(page, MATERIAL_TAB, "material_tab");
}

} // namespace
} // namespace editor_test
