// The one program: the modeller, and batch conversion from the command line.
#include "app/application_window.h"
#include "app/batch_conversion.h"
#include "devices/node_records.h"
#include "facade/sv_global.h"
#include "generate/state.h"
#include "installation/subworld_hooks.h"

#include <QApplication>
#include <QFont>
#include <QScreen>

#include <clocale>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    std::printf("\n%s\n", kProductText);
    std::fflush(stdout);
    if (argc < 1 || argc > 3) {
        std::fprintf(stderr, "Usage: %s [file.svr]\n", argc > 0 ? argv[0] : "sylvo");
        return 1;
    }
    const bool batch = argc == 3;
    // Batch conversion shows nothing, so it needs no display.
    if (batch && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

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
        int code = runBatchConversion(&window, argv[1], argv[2]);
        mainWindow = nullptr;
        return code;
    }

    auto* window = new ApplicationWindow();
    mainWindow = window;
    window->setFont(QFont("helvetica", 7, QFont::Normal, false));
    window->move(100, 100);
    QSize desktop = app.primaryScreen() ? app.primaryScreen()->size() : QSize(1224, 968);
    window->resize(desktop.width() - 200, desktop.height() - 200);
    window->show();
    window->raise();
    window->startTimers();
    if (argc == 2) {
        std::fprintf(stderr, "Loading: [%s]\n", argv[1]);
        window->loadFile(argv[1]);
    }
    window->setMouseTracking(true);
    int result = 0;
    while (restartFlag())
        result = app.exec();
    return result;
}
