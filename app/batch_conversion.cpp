#include "app/batch_conversion.h"

#include "app/application_window.h"
#include "app/gui_helpers.h"


#include <glob.h>

#include <cstdio>
#include <cstring>

namespace {

struct BatchOption {
    const char* option;
    const char* extension;
    int action;
};

const BatchOption kOptions[] = {
    {"-shade", ".shade", SAVE_EXPORT_RAYSHADE}, {"-obj", ".obj", SAVE_EXPORT_OBJ},
    {"-rib", ".rib", SAVE_EXPORT_RIB},          {"-dxf", ".dxf", SAVE_EXPORT_DXF},
    {"-wrl", ".wrl", SAVE_EXPORT_VRML},         {"-lwo", ".lwo", SAVE_EXPORT_LWO},
    {"-3ds", ".3ds", SAVE_EXPORT_3DS},          {"-c4d", ".c4d", SAVE_EXPORT_C4D},
};

const BatchOption* find_option(const char* option)
{
    for (const BatchOption& o : kOptions)
        if (std::strcmp(o.option, option) == 0)
            return &o;
    return nullptr;
}

} // namespace

std::vector<std::string> batchExpandPattern(const char* pattern)
{
    std::vector<std::string> names;
    if (!pattern)
        return names;
    glob_t found{};
    if (glob(pattern, 0, nullptr, &found) == 0)
        for (size_t i = 0; i < found.gl_pathc; ++i)
            names.emplace_back(found.gl_pathv[i]);
    globfree(&found);
    return names;
}

int runBatchConversion(ApplicationWindow* window, const char* option, const char* pattern)
{
    // Loading makes each file's directory current, so the names are made
    // absolute first; outputs go beside their inputs.
    std::vector<std::string> names;
    for (const std::string& name : batchExpandPattern(pattern))
        names.push_back(absolutePath(name.c_str()));
    int exit_code = 0;
    for (const std::string& name : names) {
        window->fileNew();
        bool loaded = window->loadFile(name.c_str());
        // The option is checked after the first load, so that file's load
        // messages still appear.
        const BatchOption* row = find_option(option);
        if (!row)
            return 1;
        if (!loaded) {
            std::fprintf(stderr, "can't load %s\n", name.c_str());
            exit_code = 1;
            continue;
        }
        if (row->action == SAVE_EXPORT_LWO)
            window->setLWOExportMultiLayer(true);
        if (row->action == SAVE_EXPORT_3DS)
            window->set3DSExportUseScale(true);
        std::string output = name + row->extension;
        if (!window->saveFile(output.c_str(), row->extension, true, row->action)) {
            std::fprintf(stderr, "can't write %s\n", output.c_str());
            exit_code = 1;
        }
    }
    return exit_code;
}
