#include "app/program.h"

#include "app/application_window.h"
#include "app/batch_conversion.h"
#include "app/command_line.h"
#include "devices/node_records.h"
#include "facade/sv_global.h"
#include "generate/state.h"
#include "installation/subworld_hooks.h"
#include "report/report.h"

#include <QApplication>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

bool has_display()
{
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM");
}

} // namespace

int programMain(int argc, char** argv)
{
    // A write past the file size limit (a quota, an administrator's
    // limit) fails with EFBIG and is reported like any failed write,
    // instead of ending the program with the temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    Report_out("\n%s\n", kProductText);
    std::fflush(stdout);
    // Everything the command line decides is decided before the toolkit
    // starts, so that none of it needs a display.
    const CommandLine line = commandLineRead(argc, argv);
    const char* program = argc > 0 ? argv[0] : "sylvo";
    if (line.mode == CommandMode::HELP) {
        Report_text(REPORT_OUT, commandLineUsage(program).c_str());
        return 0;
    }
    if (line.mode == CommandMode::USAGE_ERROR) {
        if (!line.error.empty())
            Report_err("%s\n", line.error.c_str());
        Report_text(REPORT_ERR, commandLineUsage(program).c_str());
        return 1;
    }
    const bool batch = line.mode == CommandMode::BATCH;
    // Batch conversion shows nothing, so it needs no display.
    if (batch && !has_display())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Without one the toolkit would abort the window with a core dump.
    if (!batch && !has_display()) {
        Report_err("The modeller's window needs a display (DISPLAY is not set); batch conversion does not.\n");
        return 1;
    }

    QApplication app(argc, argv);
    // Qt takes the user's locale; every text format of the core writes
    // numbers with a '.' decimal point.
    std::setlocale(LC_NUMERIC, "C");
    SD_init_jpeg_io();
    SD_node_records_install();
    // The mutation passes reach the installation's trackers through this.
    SD_subworld_hooks_install();
    svGlobal::initialize();

    if (batch) {
        ApplicationWindow window(true);
        mainWindow = &window;
        int code = runBatchConversion(&window, line.option, line.file);
        mainWindow = nullptr;
        return code;
    }

    auto* window = new ApplicationWindow();
    mainWindow = window;
    window->placeAtStart();
    window->show();
    window->raise();
    window->startTimers();
    if (line.file) {
        Report_err("Loading: [%s]\n", line.file);
        window->loadFile(line.file);
    }
    window->setMouseTracking(true);
    int result = 0;
    while (restartFlag())
        result = app.exec();
    return result;
}
