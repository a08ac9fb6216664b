// Decoding what is dropped onto the hierarchy: the palettes' text, file
// names in the text and in URL lists, and whatever else a drag may carry.
#include "app/drop_text.h"

#include "editors/gui_helpers.h"
#include "fuzz/drop_text_harness.h"
#include "tests/support/fuzz_corpus.h"

#include <QDir>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

#include <climits>

TEST(DropText, TheTextProtocolAndItsFileNames)
{
    // Relative file names are resolved against this directory further down.
    const std::string cwd = QDir::currentPath().toStdString();
    struct Case {
        const char* text;
        DropKind kind;
        int id;
        std::string file;
    };
    // For the palette kinds, the file column holds a note rather than a file; it is compared only
    // for DROP_FILE. Worked cases: an id of "x" gives 0, and an id of twenty nines gives INT_MAX.
    // "%20" becomes a space, while a tab and "%0A" are dropped, so "/a\tb%0A.svr" gives "/ab.svr".
    // "%zz" is kept as it stands, and "%00" refuses the whole name. A host must be empty or
    // localhost in any case.
    const Case cases[] = {
        {"type:component;id:9;", DROP_COMPONENT, 9, ""},
        {"type:primitive;id:5;", DROP_PRIMITIVE, 5, ""},
        {"id:3;type:component;", DROP_COMPONENT, 3, "pairs in any order"},
        {"type:component;id:x;", DROP_COMPONENT, 0, "no number: 0, which the tables refuse or take"},
        {"type:component;id:99999999999999999999;", DROP_COMPONENT, INT_MAX, ""},
        {"type:component;", DROP_UNKNOWN, 0, ""},
        {"type:texture;id:1;", DROP_UNKNOWN, 0, ""},
        {"file:/models/tree%20one.svr;", DROP_FILE, 0, "/models/tree one.svr"},
        {"file:///models/a.svr", DROP_FILE, 0, "/models/a.svr"},
        {"file://localhost/models/a.svr\r\n", DROP_FILE, 0, "/models/a.svr"},
        {"file://LOCALHOST/models/a.svr", DROP_FILE, 0, "/models/a.svr"},
        {"file://elsewhere/models/a.svr", DROP_UNKNOWN, 0, ""},
        {"file://", DROP_UNKNOWN, 0, ""},
        {"file:", DROP_UNKNOWN, 0, ""},
        {"file:/a\tb%0A.svr", DROP_FILE, 0, "/ab.svr"},
        {"file:/r%C3%A9sum%C3%A9.svr", DROP_FILE, 0, "/r\xC3\xA9sum\xC3\xA9.svr"},
        {"file:/cut%00rest.svr", DROP_UNKNOWN, 0, ""},
        {"file:/keep%zz.svr", DROP_FILE, 0, "/keep%zz.svr"},
        {"plain words", DROP_UNKNOWN, 0, ""},
        {"", DROP_UNKNOWN, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const DropRequest r = decodeDropText(c.text);
        EXPECT_EQ(r.kind, c.kind);
        // An id is only compared for the two palette kinds; other kinds may carry any id.
        if (c.kind == DROP_COMPONENT || c.kind == DROP_PRIMITIVE) {
            EXPECT_EQ(r.id, c.id);
        }
        if (c.kind == DROP_FILE) {
            EXPECT_EQ(r.file, c.file);
        } else {
            // Every kind but DROP_FILE must leave the file name empty, so no stray path can reach
            // an open call.
            EXPECT_TRUE(r.file.empty());
        }
    }
    // A relative name is taken from the current directory.
    const DropRequest relative = decodeDropText("file:models/b.svr");
    EXPECT_EQ(relative.kind, DROP_FILE);
    EXPECT_EQ(relative.file, cwd + "/models/b.svr");
    // A name may begin with ':' (no resource of the toolkit's).
    EXPECT_EQ(decodeDropText("file::b.svr").file, cwd + "/:b.svr");
    // A null text gives DROP_NONE, while an empty or unreadable text gives DROP_UNKNOWN.
    EXPECT_EQ(decodeDropText(nullptr).kind, DROP_NONE);
}

TEST(DropText, UrlListsAndPlainTextInAMimeDrop)
{
    QMimeData urls;
    urls.setUrls({QUrl::fromLocalFile(QStringLiteral("/models/first one.svr")),
                  QUrl::fromLocalFile(QStringLiteral("/models/second.svr"))});
    DropRequest r = decodeDrop(&urls);
    EXPECT_EQ(r.kind, DROP_FILE);
    // Only the first of the two URLs is taken, with its space decoded from the list.
    EXPECT_EQ(r.file, "/models/first one.svr") << "the first file counts";

    QMimeData nul;
    // The list is set as raw bytes so the escaped NUL reaches the decoder as written, instead of
    // being built through QUrl.
    nul.setData(QStringLiteral("text/uri-list"), QByteArray("file:///models/x.svr%00.png\r\n"));
    EXPECT_EQ(decodeDrop(&nul).kind, DROP_UNKNOWN) << "a name cut at a NUL would open another file";

    QMimeData remote;
    remote.setUrls({QUrl(QStringLiteral("https://example.org/model.svr"))});
    // Only local files count; a URL with another scheme is unknown rather than none.
    EXPECT_EQ(decodeDrop(&remote).kind, DROP_UNKNOWN);

    QMimeData text;
    text.setText(QStringLiteral("type:primitive;id:11;"));
    EXPECT_TRUE(dropHasText(&text));
    r = decodeDrop(&text);
    EXPECT_EQ(r.kind, DROP_PRIMITIVE);
    EXPECT_EQ(r.id, 11);

    QMimeData both;
    both.setUrls({QUrl::fromLocalFile(QStringLiteral("/models/x.svr"))});
    both.setText(QStringLiteral("type:component;id:1;"));
    EXPECT_EQ(decodeDrop(&both).kind, DROP_FILE) << "a file manager's list wins over its text";

    QMimeData image;
    image.setData(QStringLiteral("image/png"), QByteArray("\x89PNG", 4));
    EXPECT_FALSE(dropHasText(&image));
    // Data of another MIME type, with neither text nor URLs, gives DROP_NONE, just like a null
    // pointer.
    EXPECT_EQ(decodeDrop(&image).kind, DROP_NONE);
    EXPECT_EQ(decodeDrop(nullptr).kind, DROP_NONE);
}

TEST(DropText, KeptFuzzCorpusReplaysClean)
{
    // Each kept input is run through drop_text_fuzz_one, and the result must be greater than 10.
    EXPECT_GT(sylvo_test::replay_corpus("drop_text", drop_text_fuzz_one), 10);
}
