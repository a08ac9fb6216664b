// The built program started as a process: its command-line forms and batch
// conversion without a display, which writes what the shown window exports.
#include "app/application_window.h"
#include "app/batch_conversion.h"

#include "facade/sv_global.h"
#include "tests/export/chunk_walk.h"
#include "tests/export/iff_walk.h"
#include "tests/export/obj_check.h"
#include "tests/export/python_readers.h"
#include "tests/export/rib_structure.h"
#include "tests/export/scene_text_check.h"
#include "tests/support/assimp_info.h"
#include "tests/support/file_text.h"
#include "tests/support/decimal_comma.h"
#include "tests/support/paths.h"
#include "tests/support/program_run.h"
#include "tests/support/qt_app.h"

#include <QString>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using sylvo_test::face_lines;
using sylvo_test::ProgramRun;
using sylvo_test::run_sylvo;

namespace {

// The names in a folder.
std::set<std::string> folder_listing(const std::string& dir)
{
    // Collects only the plain file names, so two listings of one folder compare equal whatever
    // path was used to reach it.
    std::set<std::string> names;
    // Not recursive: only the folder's direct entries are listed.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

} // namespace

// Each row runs in a folder of its own holding good.svr (an example),
// broken.svr (an unknown command on line 5), empty.svr and a folder
// named folder.svr.
TEST(Program, CommandLineFormsWithoutADisplay)
{
    namespace fs = std::filesystem;
    // Selects which captured output of the run a text is searched in.
    enum Stream { OUT, ERR };
    struct Expect {
        Stream stream;
        // The "@" is replaced before the search, so expected messages can hold full paths without
        // knowing the scratch folder in advance.
        const char* text; // "@" stands for the row's folder
    };
    // One command line and all that is checked after it runs: the exit code, texts that must and
    // must not appear, and the exact files the run adds.
    struct Case {
        const char* what;
        QStringList args; // "@" stands for the row's folder
        int exit_code;
        std::vector<Expect> present;
        std::vector<Expect> absent;
        // Only these names may be added to the folder; anything else written, or any fixture
        // removed, fails the listing comparison at the end of the row.
        std::vector<const char*> written; // files the run leaves in the folder
    };
    // Searched for as a substring, so it matches the usage text on whichever stream it appears.
    const char* usage = "Usage: ";
    // Each row is run against the same four fixtures, rebuilt in a fresh folder for every row.
    const Case cases[] = {
        {"no arguments: the window needs a display", {}, 1, {{ERR, "needs a display"}}, {{OUT, usage}}, {}},
        {"-h", {"-h"}, 0, {{OUT, usage}, {OUT, " -obj "}, {OUT, " -c4d "}, {OUT, "--help"}}, {{ERR, usage}}, {}},
        {"--help", {"--help"}, 0, {{OUT, usage}, {OUT, " -shade "}}, {{ERR, usage}}, {}},
        {"-obj alone", {"-obj"}, 1, {{ERR, "option -obj needs a file pattern\n"}, {ERR, usage}}, {{OUT, usage}}, {}},
        {"unknown option before a file",
         {"-foo", "@/good.svr"},
         1,
         {{ERR, "unknown option -foo\n"}, {ERR, usage}},
         {{ERR, "Loading"}, {OUT, usage}},
         {}},
        {"unknown option before a pattern that matches nothing",
         {"-foo", "@/nomatch*"},
         1,
         {{ERR, "unknown option -foo\n"}},
         {},
         {}},
        {"options are case-sensitive", {"-OBJ", "@/*.svr"}, 1, {{ERR, "unknown option -OBJ\n"}}, {}, {}},
        {"a missing file",
         {"-obj", "@/missing.svr"},
         1,
         {{ERR, "can't open @/missing.svr: No such file or directory !!!\n"}, {ERR, "can't load @/missing.svr\n"}},
         {},
         {}},
        {"a pattern that matches nothing", {"-obj", "@/nomatch*"}, 1, {{ERR, "can't load @/nomatch*\n"}}, {}, {}},
        {"one pattern over a good and a broken file",
         {"-obj", "@/[gb]*.svr"},
         1,
         {{ERR, "Line 5: unknown command:  NoSuchKeyword"},
          {ERR, "can't load @/broken.svr\n"},
          {ERR, "wrote @/good.svr.obj\n"},
          {ERR, "wrote @/good.svr.mtl\n"}},
         {},
         {"good.svr.obj", "good.svr.mtl"}},
        {"the good file alone",
         {"-obj", "@/good.svr"},
         0,
         {{ERR, "wrote @/good.svr.obj\n"}, {ERR, "wrote @/good.svr.mtl\n"}},
         {{ERR, "can't"}},
         {"good.svr.obj", "good.svr.mtl"}},
        {"the broken file alone", {"-obj", "@/broken.svr"}, 1, {{ERR, "can't load @/broken.svr\n"}}, {}, {}},
        {"both files unquoted: one argument too many",
         {"-obj", "@/good.svr", "@/broken.svr"},
         1,
         {{ERR, usage}},
         {},
         {}},
        {"an empty file",
         {"-obj", "@/empty.svr"},
         1,
         {{ERR, "empty file '@/empty.svr' !!!\n"}, {ERR, "can't load @/empty.svr\n"}},
         {{ERR, "unknown command"}},
         {}},
        {"a folder",
         {"-obj", "@/folder.svr"},
         1,
         {{ERR, "can't open @/folder.svr: Is a directory !!!\n"}, {ERR, "can't load @/folder.svr\n"}},
         {},
         {}},
        {"a path through a regular file",
         {"-obj", "@/good.svr/x.svr"},
         1,
         {{ERR, "can't open @/good.svr/x.svr: Not a directory !!!\n"}, {ERR, "can't load @/good.svr/x.svr\n"}},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new scratch folder per row keeps a file written by one row from satisfying the next
        // row's checks.
        const std::string dir = sylvo_test::scratch_dir();
        fs::copy_file(sylvo_test::source_path("examples/simple.svr"), dir + "/good.svr");
        std::ofstream(dir + "/broken.svr") << "Version 0.93\nModel {\nStruct {\nName \"a\"\nNoSuchKeyword 1\n}\n}\n";
        std::ofstream(dir + "/empty.svr");
        fs::create_directory(dir + "/folder.svr");
        // Taken after the fixtures exist, so the final comparison sees only what the run itself
        // changed.
        const auto before = folder_listing(dir);
        const auto here = [&](const char* text) {
            // Replaces every "@" with the row's folder: with folder D, "@/good.svr" becomes
            // "D/good.svr".
            return QString::fromUtf8(text).replace('@', QString::fromStdString(dir)).toStdString();
        };
        QStringList args;
        for (const QString& a : c.args)
            args << QString::fromStdString(here(a.toUtf8().constData()));
        const ProgramRun r = run_sylvo(args, false);
        // Both streams are attached to every failure message so a mismatch shows the whole run.
        const std::string seen = "\nstdout:\n" + r.out + "\nstderr:\n" + r.err;
        EXPECT_EQ(r.exit_code, c.exit_code) << seen;
        for (const Expect& e : c.present)
            EXPECT_NE((e.stream == OUT ? r.out : r.err).find(here(e.text)), std::string::npos) << e.text << seen;
        for (const Expect& e : c.absent)
            EXPECT_EQ((e.stream == OUT ? r.out : r.err).find(here(e.text)), std::string::npos) << e.text << seen;
        // No row may print anything from QOpenGLWidget, even the ones that convert files without a
        // display.
        EXPECT_EQ(r.err.find("QOpenGLWidget"), std::string::npos) << seen;
        // The banner goes to stdout on every row, including those that fail or only print usage.
        EXPECT_NE(r.out.find("Sylvo 3.5 (051204)"), std::string::npos) << "the banner";
        auto after = folder_listing(dir);
        for (const char* name : c.written) {
            // erase returns 1 only when the name was present, so this checks the file was written
            // and removes it before the comparison.
            EXPECT_EQ(after.erase(name), 1u) << name;
            // Only the OBJ file is given to assimp; the MTL file is checked just by its presence.
            if (std::string(name).ends_with(".obj")) {
                const sylvo_test::AssimpReport seen_obj = sylvo_test::assimp_info(dir + "/" + name, {"-r"});
                EXPECT_TRUE(seen_obj.ok) << seen_obj.output;
            }
        }
        // With the expected files erased, any other new file or any leftover from a failed input
        // makes this differ.
        EXPECT_EQ(after, before) << "nothing else written, nothing left for a failed input";
    }
}

// Options are matched case-sensitively, so "-OBJ" must stop the run before any model is converted
// under either spelling of the extension.
TEST(Program, UnknownOptionInCapitalsConvertsNothing)
{
    std::string dir = sylvo_test::scratch_dir();
    std::filesystem::copy_file(sylvo_test::source_path("examples/simple.svr"), dir + "/simple.svr");
    ProgramRun r = run_sylvo({"-OBJ", QString::fromStdString(dir + "/*.svr")}, false);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir + "/simple.svr.OBJ"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/simple.svr.obj"));
}


TEST(Program, BatchConversionWithoutADisplay)
{
    namespace fs = std::filesystem;
    const std::string dir = sylvo_test::scratch_dir();
    std::vector<std::string> models;
    // Every entry of the examples folder is copied, so files the models read are present too, but
    // only .svr files count as models to check.
    for (const auto& e : fs::directory_iterator(sylvo_test::source_path("examples"))) {
        fs::copy(e.path(), dir + "/" + e.path().filename().string());
        if (e.path().extension() == ".svr")
            models.push_back(e.path().filename().string());
    }
    ASSERT_FALSE(models.empty());
    // Same broken model as in the command-line test: it must fail while the others still convert.
    std::ofstream(dir + "/broken.svr") << "Version 0.93\nModel {\nStruct {\nName \"a\"\nNoSuchKeyword 1\n}\n}\n";

    ProgramRun r = run_sylvo({"-obj", QString::fromStdString(dir + "/*.svr")}, false);
    // A nonzero exit is expected because broken.svr cannot be loaded; -1 would mean the run did
    // not finish.
    EXPECT_NE(r.exit_code, 0) << "one model could not be loaded";
    EXPECT_NE(r.exit_code, -1) << "the program finished";
    EXPECT_NE(r.err.find("can't load " + dir + "/broken.svr"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir + "/broken.svr.obj"));
    EXPECT_FALSE(fs::exists(dir + "/broken.svr.mtl"));
    for (const std::string& model : models) {
        SCOPED_TRACE(model);
        const std::string obj = dir + "/" + model + ".obj";
        ASSERT_TRUE(fs::exists(obj)) << r.err;
        EXPECT_TRUE(fs::exists(dir + "/" + model + ".mtl"));
        // Models whose OBJ has no face lines are only checked for existence, since assimp is given
        // nothing to count.
        const int faces = face_lines(obj);
        if (faces > 0) {
            const sylvo_test::AssimpReport seen = sylvo_test::assimp_info(obj, {"-r"});
            ASSERT_TRUE(seen.ok) << seen.output;
            // The face count assimp reads must match the face lines written, so no face is dropped
            // or split on reading.
            EXPECT_EQ(seen.faces, faces);
        }
    }

    // RIB: every main file with its archives passes the structural checks
    // and holds the triangles of the OBJ export of the same model.
    r = run_sylvo({"-rib", QString::fromStdString(dir + "/*.svr")}, false);
    EXPECT_NE(r.exit_code, -1) << "the program finished";
    EXPECT_FALSE(fs::exists(dir + "/broken.svr.rib"));
    for (const std::string& model : models) {
        SCOPED_TRACE(model);
        const std::string rib = dir + "/" + model + ".rib";
        ASSERT_TRUE(fs::exists(rib)) << r.err;
        const export_test::RibReport seen = export_test::RibChecker(rib).run();
        EXPECT_TRUE(seen.problems.empty()) << seen.problems.front();
        // Relies on the OBJ files written by the -obj run above; the RIB triangle count must equal
        // the OBJ face line count.
        EXPECT_EQ(seen.triangles, face_lines(dir + "/" + model + ".obj"));
    }

    // RayShade: every file a scene the structural reader accepts.
    r = run_sylvo({"-shade", QString::fromStdString(dir + "/*.svr")}, false);
    EXPECT_NE(r.exit_code, -1) << "the program finished";
    EXPECT_FALSE(fs::exists(dir + "/broken.svr.shade"));
    for (const std::string& model : models) {
        SCOPED_TRACE(model);
        const std::string shade = dir + "/" + model + ".shade";
        ASSERT_TRUE(fs::exists(shade)) << r.err;
        const export_test::SceneCheck c = export_test::rayshade_check(export_test::slurp(shade));
        EXPECT_EQ(c.error, "");
        // Each scene must name an object called "Model" besides reading without error.
        EXPECT_TRUE(c.names.count("Model"));
    }

    // DXF and VRML: every file one the independent readers take.
    for (const char* option : {"-dxf", "-wrl"}) {
        r = run_sylvo({option, QString::fromStdString(dir + "/*.svr")}, false);
        EXPECT_NE(r.exit_code, -1) << "the program finished";
        for (const std::string& model : models) {
            SCOPED_TRACE(model + " " + option);
            // option + 1 skips the leading dash, so "-dxf" gives the extension ".dxf" and "-wrl"
            // gives ".wrl".
            const std::string path = dir + "/" + model + "." + (option + 1);
            ASSERT_TRUE(fs::exists(path)) << r.err;
            if (std::string(option) == "-dxf") {
                const export_test::DxfSeen seen = export_test::ezdxf_read(path);
                EXPECT_TRUE(seen.run.ok) << seen.run.out << seen.run.err;
            } else {
                const export_test::VrmlSeen seen = export_test::pivy_read(path);
                EXPECT_TRUE(seen.run.ok) << seen.run.out << seen.run.err;
                // An empty string means tovrmlx3d reported nothing about the file.
                EXPECT_EQ(export_test::tovrmlx3d_complaints(path), "");
            }
        }
    }

    // The chunk files: 3D Studio scaled and LightWave in layers, as the batch
    // options ask, and C4D; the same faces as the OBJ, read by assimp (the
    // C4D file once its form type says LWO2).
    const struct {
        const char* option;
        const char* extension;
    } chunk_files[] = {{"-3ds", ".3ds"}, {"-lwo", ".lwo"}, {"-c4d", ".c4d"}};
    for (const auto& c : chunk_files) {
        SCOPED_TRACE(c.option);
        r = run_sylvo({c.option, QString::fromStdString(dir + "/*.svr")}, false);
        EXPECT_NE(r.exit_code, -1) << "the program finished";
        EXPECT_FALSE(fs::exists(dir + "/broken.svr" + c.extension));
        for (const std::string& model : models) {
            SCOPED_TRACE(model);
            std::string file = dir + "/" + model + c.extension;
            ASSERT_TRUE(fs::exists(file)) << r.err;
            std::string bytes = export_test::slurp(file);
            if (std::string(c.extension) == ".3ds") {
                const chunk_walk::File ours = chunk_walk::read_3ds(bytes);
                ASSERT_TRUE(ours.walk.ok) << ours.walk.error;
            } else {
                const iff_walk::File ours = iff_walk::walk_lwo(bytes);
                ASSERT_TRUE(ours.ok) << ours.error;
                EXPECT_GT(ours.layers.size(), 0u);
                // This example has several groups, so more than one layer shows the batch option
                // for layers reached the LWO and C4D writers.
                if (model == "simple.svr") { // its groups become layers: the batch option reached the writer
                    EXPECT_GT(ours.layers.size(), 1u);
                }
                if (std::string(c.extension) == ".c4d") {
                    EXPECT_EQ(ours.type, "LC4D");
                    // Bytes 8 to 11 of an IFF file are its form type, after "FORM" and the 4-byte
                    // size; changing it to LWO2 lets assimp read the file as LightWave.
                    bytes.replace(8, 4, "LWO2");
                    // The patched copy is written beside the original under a .lwo name, and file
                    // now points to it for the assimp check below.
                    file += ".lwo";
                    std::ofstream(file, std::ios::binary) << bytes;
                }
            }
            // Again taken from the earlier OBJ run, so the chunk formats must carry the same
            // number of faces.
            const int faces = face_lines(dir + "/" + model + ".obj");
            if (faces > 0) {
                const sylvo_test::AssimpReport seen = sylvo_test::assimp_info(file, {"-r"});
                ASSERT_TRUE(seen.ok) << seen.output;
                EXPECT_EQ(seen.faces, faces);
            }
        }
    }

    // The same bytes under a decimal-comma locale.
    std::string comma_locale;
    // Skipping here still keeps the results of all checks above; only the locale comparison is
    // left out.
    if (!sylvo_test::in_decimal_comma_locale([&] { comma_locale = std::setlocale(LC_ALL, nullptr); }))
        GTEST_SKIP() << "no decimal-comma locale can be made here";
    const std::string comma_dir = sylvo_test::scratch_dir();
    // The models with the files they read (the pot that import.svr imports).
    for (const auto& e : fs::directory_iterator(sylvo_test::source_path("examples")))
        fs::copy(e.path(), comma_dir + "/" + e.path().filename().string());
    // The name of the decimal-comma locale, captured while it was in force, is passed so the child
    // process runs under it.
    run_sylvo({"-rib", QString::fromStdString(comma_dir + "/*.svr")}, false, {}, comma_locale.c_str());
    // Compares every RIB file of the first run with the file at the same relative path in the
    // comma-locale folder; any difference means a number was written with a comma.
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.path().extension() == ".rib") {
            const fs::path other = fs::path(comma_dir) / fs::relative(e.path(), dir);
            EXPECT_EQ(export_test::slurp(other.string()), export_test::slurp(e.path().string())) << other;
        }
}

namespace {

// A written file's text without the line that dates it.
std::string file_text(const std::string& path)
{
    // Removes the lines holding the date, which differ between two writes of the same model.
    return sylvo_test::without_lines(sylvo_test::file_text(path), "# \"date: ");
}

} // namespace

// The batch window makes no OpenGL view; what it writes must not depend on
// that: the shown window exports every example to the same bytes.
TEST(Program, BatchWritesWhatTheShownWindowExports)
{
    namespace fs = std::filesystem;
    // Two folders with identical copies of the examples: one converted by the batch process, one
    // through a shown window in this process.
    const std::string batch_dir = sylvo_test::scratch_dir();
    const std::string window_dir = sylvo_test::scratch_dir();
    std::vector<std::string> models;
    for (const auto& e : fs::directory_iterator(sylvo_test::source_path("examples"))) {
        for (const std::string& dir : {batch_dir, window_dir})
            fs::copy(e.path(), dir + "/" + e.path().filename().string());
        if (e.path().extension() == ".svr")
            models.push_back(e.path().filename().string());
    }
    const ProgramRun r = run_sylvo({"-obj", QString::fromStdString(batch_dir + "/*.svr")}, false);
    // Every example must convert here; a failure would leave nothing to compare.
    ASSERT_EQ(r.exit_code, 0) << r.err;

    ASSERT_NE(sylvo_test::qt_app(), nullptr);
    // The working directory is put back after the window is gone, so whatever directory the
    // window's file operations leave does not reach later tests.
    const std::string cwd = fs::current_path().string();
    // The window's stdout output is captured and discarded at the matching GetCapturedStdout call.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(svGlobal::initialize());
    {
        ApplicationWindow window;
        // The global is cleared while the window is still alive, before it is destroyed at the end
        // of the block.
        mainWindow = &window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        for (const std::string& model : models) {
            const std::string path = window_dir + "/" + model;
            // Each model is loaded into a new, empty document so nothing of the previous model is
            // exported with it.
            window.fileNew();
            ASSERT_TRUE(window.loadFile(path.c_str())) << model;
            ASSERT_TRUE(window.saveFile((path + ".obj").c_str(), ".obj", true, SAVE_EXPORT_OBJ)) << model;
        }
        mainWindow = nullptr;
    }
    testing::internal::GetCapturedStdout();
    fs::current_path(cwd);
    for (const std::string& model : models) {
        SCOPED_TRACE(model);
        for (const char* ext : {".obj", ".mtl"}) {
            std::string from_batch = file_text(batch_dir + "/" + model + ext);
            std::string from_window = file_text(window_dir + "/" + model + ext);
            // An empty batch file would compare equal to an empty window file, so it is refused
            // first.
            ASSERT_FALSE(from_batch.empty()) << ext;
            // Paths written into the files name their own folder.
            for (size_t at; (at = from_batch.find(batch_dir)) != std::string::npos;)
                from_batch.replace(at, batch_dir.size(), window_dir);
            EXPECT_TRUE(from_batch == from_window) << ext;
        }
    }
}

// A file size limit (a quota, an administrator's limit) met by a batch
// conversion is a failed write like any other, in every format: the file
// is named with the reason, the earlier file stays as it was, nothing is
// left beside it, and the run fails.
TEST(Program, AFileSizeLimitFailsTheWriteAndKeepsTheEarlierFile)
{
    namespace fs = std::filesystem;
    // Runs through every batch option row until batchOptionAt returns null.
    for (int i = 0; const BatchOption* row = batchOptionAt(i); ++i) {
        SCOPED_TRACE(row->option);
        const std::string dir = sylvo_test::scratch_dir();
        const std::string model = dir + "/tree6.svr";
        fs::copy_file(sylvo_test::source_path("examples/tree6.svr"), model);
        std::vector<std::string> earlier = {model + row->extension};
        // Formats that write a second file get an earlier copy of it too, so it is also checked
        // for being kept.
        if (row->companion)
            earlier.push_back(model + row->companion);
        for (const std::string& path : earlier)
            std::ofstream(path, std::ios::binary) << "earlier " << path << "\n";
        const std::set<std::string> before = folder_listing(dir);

        // The model is copied fresh for every row, so each format starts from the same source and
        // the same earlier files.
        const ProgramRun r = run_sylvo({row->option, QString::fromStdString(model)}, false, {}, nullptr, 2000);
        // The exit code must be the ordinary failure 1; the message notes that -2 means the
        // process ended by a signal.
        EXPECT_EQ(r.exit_code, 1) << "-2: ended by a signal\n" << r.err;
        EXPECT_NE(r.err.find("can't write '" + model + row->extension + "': File too large !!!"), std::string::npos)
            << r.err;
        for (const std::string& path : earlier)
            EXPECT_EQ(sylvo_test::file_text(path), "earlier " + path + "\n");
        // The listing includes the model and the earlier files, so a leftover temporary or a
        // removed earlier file makes it differ.
        EXPECT_EQ(folder_listing(dir), before) << "no temporary file left";
    }
}
