// The GUI helpers that need no open animation: drag texts, kind and type
// tables, file names and the working directory.
#include "editors/gui_helpers.h"
#include "editors/plist.h"

#include "devices/node_records.h"
#include "model/deform_records.h"
#include "model/node.h"
#include "model/primitive.h"
#include "model/type_record.h"
#include "tests/support/modal_boxes.h"
#include "tests/support/qt_app.h"

#include <QDir>
#include <QString>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Turns findKeyValue's answer into a string the table can compare: a null answer becomes the
// marker "<null>", and a found value is copied before it is released with free, which the helper
// does because the call hands back heap memory.
std::string value_of(const char* text, const char* key)
{
    char* v = findKeyValue(text, key);
    if (!v)
        return "<null>";
    std::string s = v;
    std::free(v);
    return s;
}

// Installs the node records before each create, then makes a node of the named type called "c"; a
// failed create is reported with its type but still returns null, so each caller asserts before
// using it.
SD_Struct* node_of(const char* type)
{
    SD_node_records_install();
    SD_Struct* s = SD_node_create(type, "c");
    EXPECT_NE(s, nullptr) << type;
    return s;
}

} // namespace

TEST(GuiHelpers, FindKeyValue)
{
    struct Case {
        const char* text;
        const char* key;
        const char* value;
    };
    // The key must match whole: in "idx:1;id:2;" the key "id" skips "idx" and finds 2. A value
    // ends at ';' or at the end of the text ("id:12" gives 12), keeps its spaces, and a null text
    // or key finds nothing.
    const Case cases[] = {
        {"type:primitive;id:4;", "id", "4"},
        {"type:primitive;id:4;", "type", "primitive"},
        {"type:primitive;id:4;", "file", "<null>"},
        {"type:component;id:12", "id", "12"},
        {"type:file;file:/data/a b.svr;", "file", "/data/a b.svr"},
        {"idx:1;id:2;", "id", "2"},
        {nullptr, "id", "<null>"},
        {"id:3;", nullptr, "<null>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(value_of(c.text, c.key), c.value) << (c.text ? c.text : "null") << " / " << (c.key ? c.key : "null");
}

TEST(GuiHelpers, ComponentKindsFollowTypeAndAttractorFlag)
{
    struct Case {
        const char* type;
        int kind;
    };
    // Types without a component palette kind, such as MetaMesh, Leaf_Heart, Import and Script,
    // give -1, as does a null node below.
    const Case cases[] = {
        {"Simple", COMP_SIMPLE},   {"Horn", COMP_HORN},         {"Tree", COMP_TREE},
        {"Leaf", COMP_LEAF},       {"Revo", COMP_REVO},         {"Hydra", COMP_HYDRA},
        {"PhiBall", COMP_PHIBALL}, {"Wreath", COMP_WREATH},     {"HyperPatch", COMP_PATCH},
        {"World", COMP_WORLD},     {"Instance", COMP_INSTANCE}, {"Camera", COMP_CAMERA},
        {"Prune", COMP_PRUNE},     {"MetaMesh", -1},            {"Leaf_Heart", -1},
        {"Import", -1},            {"Script", -1},
    };
    for (const Case& c : cases) {
        SD_Struct* s = node_of(c.type);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(componentKindIndex(s), c.kind) << c.type;
        SD_node_free(s);
    }
    EXPECT_EQ(componentKindIndex(nullptr), -1);

    // An FFD's kind is chosen by flag2 alone: set, it is an attractor; cleared while bezier stays
    // 1, it is functional.
    SD_Struct* ffd = node_of("FFD");
    ASSERT_NE(ffd, nullptr);
    SD_FFD* record = static_cast<SD_FFD*>(ffd->type_record);
    record->field.flag2 = 1;
    record->field.bezier = 1;
    EXPECT_EQ(componentKindIndex(ffd), COMP_ATTRACTOR);
    record->field.flag2 = 0;
    EXPECT_EQ(componentKindIndex(ffd), COMP_FUNCTIONAL) << "the Bezier flag plays no part";
    SD_node_free(ffd);
}

TEST(GuiHelpers, PrimitiveTypesMapBothWays)
{
    SD_Struct* s = node_of("Simple");
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->primitive, nullptr);
    // Each palette type is turned into its primitive kind, set on the node, and mapped back by
    // primitiveTypeIndex to the same index; type 0 may fail to set, and then kind 0 is set
    // directly.
    for (int type = 0; type < GUI_PRIMITIVE_TYPE_COUNT; ++type) {
        ASSERT_TRUE(SD_primitive_set_kind_index(s->primitive, primitiveKindOfType(type)) || type == 0);
        if (type == 0)
            SD_primitive_set_kind_index(s->primitive, 0);
        EXPECT_EQ(primitiveTypeIndex(s), type) << guiPrimitiveTypeNames[type];
    }
    // MeshBall is a primitive kind with no palette type, so the reverse map gives -1; index 13
    // gives no kind and 15 no component type, while the attractor kind maps back to the FFD type.
    SD_primitive_set_kind_index(s->primitive, SD_primitive_kind_index("MeshBall"));
    EXPECT_EQ(primitiveTypeIndex(s), -1) << "a kind without a palette entry";
    EXPECT_EQ(primitiveKindOfType(13), -1);
    EXPECT_EQ(componentTypeOfKind(15), -1);
    EXPECT_EQ(componentTypeOfKind(COMP_ATTRACTOR), SD_TYPE_FFD);
    SD_node_free(s);
}

TEST(GuiHelpers, SequenceFileName)
{
    struct Case {
        const char* name;
        int frame;
        const char* result;
    };
    // The frame goes in as "_" and five digits before the extension, as "image.png" with frame 7
    // giving "image_00007.png". Only a dot in the last path part counts, so "dir.old/shot" gets no
    // split. A sixth digit widens the number, and an empty or null name leaves only the suffix.
    const Case cases[] = {
        {"image.png", 7, "image_00007.png"},
        {"/shots/run.2/frame.jpg", 12, "/shots/run.2/frame_00012.jpg"},
        {"/shots/run.2/frame", 3, "/shots/run.2/frame_00003"},
        {"dir.old/shot", 3, "dir.old/shot_00003"},
        {"shot", 123456, "shot_123456"},
        {"", 1, "_00001"},
        {nullptr, 0, "_00000"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(sequenceFileName(c.name, c.frame), c.result) << (c.name ? c.name : "null");
}

TEST(GuiHelpers, UnescapeHex)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // Escapes decode with either case of hex digit. A cut-off escape drops its percent sign
    // ("end%4" gives "end4", "end%" gives "end"), and non-hex digits leave the text unchanged.
    const Case cases[] = {
        {"a%20b", "a b"},      {"%2Fdata%2ftree.svr", "/data/tree.svr"},
        {"end%4", "end4"},     {"end%", "end"},
        {"100%zz", "100%zz"},  {"", ""},
    };
    for (const Case& c : cases) {
        char buffer[64];
        // unescapeHex rewrites its argument in place, so each input is first copied into a
        // writable buffer.
        std::snprintf(buffer, sizeof buffer, "%s", c.in);
        unescapeHex(buffer);
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
    // A null pointer is accepted.
    unescapeHex(nullptr);
}

TEST(GuiHelpers, WorkingDirectoryAndPaths)
{
    // Records the directory that workingDirectory then returns, always with a trailing slash.
    rememberWorkingDirectory();
    std::string dir = workingDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');

    const QString current = QDir::currentPath() + "/";
    // The upper-case copy must differ from the path, or the case-sensitivity row below would test
    // nothing.
    ASSERT_NE(current.toUpper(), current) << "the test needs a directory name with letters";
    struct Case {
        QString in, out;
    };
    // Only a leading, exact-case copy of the current directory is stripped; a path that merely
    // contains it, an unrelated path and an empty text are left as they are.
    const Case cases[] = {
        {current + "models/tree.svr", "models/tree.svr"},
        {current.toUpper() + "models/tree.svr", current.toUpper() + "models/tree.svr"}, // another directory
        {"/x" + current + "t.ppm", "/x" + current + "t.ppm"},                          // not below it
        {"/nowhere/tree.svr", "/nowhere/tree.svr"},
        {"", ""},
    };
    for (const Case& c : cases) {
        QString text = c.in;
        stripWorkingDirectory(text);
        EXPECT_EQ(text, c.out) << c.in.toStdString();
    }

    char buffer[4096];
    int n = fullPathName("tree.svr", buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer), dir + "tree.svr");
    // The length returned counts the whole joined path: the directory plus the 8 characters of
    // "tree.svr".
    EXPECT_EQ(n, static_cast<int>(dir.size() + 8));
    char tiny[4];
    // A 4-byte buffer cannot hold the path, so the call returns 0.
    EXPECT_EQ(fullPathName("tree.svr", tiny, sizeof tiny), 0) << "a path that does not fit";
}

TEST(GuiHelpers, FindTreeByName)
{
    PTree a("a", nullptr), b("b", nullptr);
    PList list;
    list.append(&a);
    list.append(&b);
    // Lookup compares names, so an unknown name and a null name both give null.
    EXPECT_EQ(findTreeByName("b", list), &b);
    EXPECT_EQ(findTreeByName("c", list), nullptr);
    EXPECT_EQ(findTreeByName(nullptr, list), nullptr);
}

TEST(GuiHelpers, SharedMessageBoxes)
{
    ASSERT_NE(sylvo_test::qt_app(), nullptr);
    struct Case {
        void (*show)(const char*);
        const char* title;
        QMessageBox::Icon icon;
    };
    const Case cases[] = {
        {errorBox, "Error", QMessageBox::Critical},
        {warningBox, "Warning", QMessageBox::Warning},
        {messageBox, "Message", QMessageBox::Information},
    };
    // Records every box the helpers raise, in the order they appear.
    sylvo_test::BoxAnswerer boxes;
    for (const Case& c : cases) {
        // Each helper gets three texts: two lines, 1500 characters and null, so 3 helpers make the
        // 9 boxes counted below.
        c.show("Line one\nline two");
        c.show(std::string(1500, 'x').c_str());
        c.show(nullptr);
    }
    ASSERT_EQ(boxes.seen.size(), 9u);
    for (size_t i = 0; i < 9; ++i) {
        // i / 3 picks the helper: box 5 is warningBox's third, the null text.
        const Case& c = cases[i / 3];
        const sylvo_test::BoxAnswerer::Seen& seen = boxes.seen[i];
        EXPECT_EQ(seen.title, c.title) << i;
        EXPECT_EQ(seen.icon, c.icon) << i;
        EXPECT_EQ(seen.buttons, QStringList{"OK"}) << i;
        EXPECT_EQ(seen.position, QPoint(300, 300)) << i;
    }
    EXPECT_EQ(boxes.seen[0].text, "Line one\nline two");
    // The 1500-character text arrives cut to 1023 characters, and the null text shows as empty.
    EXPECT_EQ(boxes.seen[1].text, QString(1023, 'x')) << "long messages are cut";
    EXPECT_EQ(boxes.seen[2].text, "");
}
