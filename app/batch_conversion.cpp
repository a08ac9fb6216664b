/*
 * Converts every model matching a file pattern into one export format, with no window shown. A
 * static table maps each command-line option to its extension, save action, usage name and
 * optional companion extension. batchOptionAt walks that table by index for the usage text, and
 * batchOptionFind picks a row by option. runBatchConversion finds the row and expands the pattern
 * with glob. It then makes every name absolute and, for each file, clears the window, loads the
 * file, sets the per-format exporter settings and saves the result beside the input, reporting
 * each outcome.
 */
#include "app/batch_conversion.h"

#include "app/application_window.h"
#include "editors/gui_helpers.h"
#include "facade/sv_global.h"
#include "report/report.h"

#include <glob.h>
#include <sys/stat.h>

#include <cstring>

namespace {

// Rows are in the usage's order, and batchOptionAt indexes them directly. Only the OBJ row names a
// companion file.
const BatchOption kOptions[] = {
    {"-shade", ".shade", SAVE_EXPORT_RAYSHADE, "RayShade", nullptr},
    {"-obj", ".obj", SAVE_EXPORT_OBJ, "Wavefront OBJ", ".mtl"},
    {"-rib", ".rib", SAVE_EXPORT_RIB, "RenderMan RIB", nullptr},
    {"-dxf", ".dxf", SAVE_EXPORT_DXF, "AutoCAD DXF", nullptr},
    {"-wrl", ".wrl", SAVE_EXPORT_VRML, "VRML 1.0", nullptr},
    {"-lwo", ".lwo", SAVE_EXPORT_LWO, "LightWave object, one layer per part", nullptr},
    {"-3ds", ".3ds", SAVE_EXPORT_3DS, "3D Studio, scaled", nullptr},
    {"-c4d", ".c4d", SAVE_EXPORT_C4D, "LightWave LWO2 for Cinema 4D", nullptr},
};

// True when stat succeeds on the path, whatever kind of entry it names. It is used to tell whether
// the companion file was written.
bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

const BatchOption* batchOptionAt(int index)
{
    // The element count comes from the array itself, so adding a row needs no other change. With
    // eight rows, indexes 0 to 7 give a row and 8 gives null, which ends the usage loop.
    const int count = static_cast<int>(sizeof kOptions / sizeof kOptions[0]);
    return index >= 0 && index < count ? &kOptions[index] : nullptr;
}

const BatchOption* batchOptionFind(const char* option)
{
    // Linear scan by exact string match. A null option matches nothing and yields null.
    for (const BatchOption& o : kOptions)
        if (option && std::strcmp(o.option, option) == 0)
            return &o;
    return nullptr;
}

std::vector<std::string> batchExpandPattern(const char* pattern)
{
    std::vector<std::string> names;
    if (!pattern)
        return names;
    // Zero-initialised, so the globfree below always releases a well-defined structure, whether or
    // not glob matched.
    glob_t found{};
    // With no flags, glob returns the matches sorted. Any nonzero result, including no match,
    // leaves the list empty.
    if (glob(pattern, 0, nullptr, &found) == 0)
        for (size_t i = 0; i < found.gl_pathc; ++i)
            names.emplace_back(found.gl_pathv[i]);
    globfree(&found);
    return names;
}

int runBatchConversion(ApplicationWindow* window, const char* option, const char* pattern)
{
    // An unknown option returns before the pattern is expanded or the window is touched.
    const BatchOption* row = batchOptionFind(option);
    if (!row) {
        Report_err("unknown option %s\n", option ? option : "");
        return 1;
    }
    std::vector<std::string> matches = batchExpandPattern(pattern);
    // A pattern that names no file is loaded as it stands, so that the
    // reader says why it cannot be opened and the run fails.
    if (matches.empty() && pattern)
        matches.emplace_back(pattern);
    // Loading makes each file's directory current, so the names are made
    // absolute first; outputs go beside their inputs.
    std::vector<std::string> names;
    for (const std::string& name : matches)
        names.push_back(absolutePath(name.c_str()));
    int exit_code = 0;
    // A failing file sets the exit code to 1, and the loop goes on with the next name.
    for (const std::string& name : names) {
        // fileNew comes first, so each load starts from an empty model rather than the previous
        // file's.
        window->fileNew();
        if (!window->loadFile(name.c_str())) {
            Report_err("can't load %s\n", name.c_str());
            exit_code = 1;
            continue;
        }
        // LWO output forces multiple layers and 3DS forces scaling. These are exporter settings,
        // so they stay on for the later files of the loop.
        if (row->action == SAVE_EXPORT_LWO)
            window->setLWOExportMultiLayer(true);
        if (row->action == SAVE_EXPORT_3DS)
            window->set3DSExportUseScale(true);
        // The extension is appended, not substituted: model.svr with -obj becomes model.svr.obj.
        std::string output = name + row->extension;
        if (window->saveFile(output.c_str(), row->extension, true, row->action)) {
            Report_err("wrote %s\n", output.c_str());
            // The companion name is the output with its extension replaced, giving name.svr.mtl
            // beside name.svr.obj as the usage states. It is reported only when that file exists.
            std::string second = output;
            replaceExtension(second, row->companion);
            if (row->companion && exists(second))
                Report_err("wrote %s\n", second.c_str());
            // Written, but empty: a model that built nothing should not pass unnoticed.
            if (svGlobal::exportFaceCount() == 0)
                Report_err("no face written to %s\n", output.c_str());
        } else {
            Report_err("can't write %s\n", output.c_str());
            exit_code = 1;
        }
    }
    return exit_code;
}
