// How long the desktop program takes to stop a walk once the user says Yes to "Stop
// cataloguing?". The main dialog (offscreen) is given TREE, as a drop; once the walk has run
// for --after-ms, the stop is asked for as Yes asks it, from inside the window's event
// handling as the run polls; the time from then until the window takes drops again is
// measured. One line a round: the milliseconds, and whether the status said "Stopped".
// bench/stop.sh mounts TREE on the slow file system with several delays and runs this.
//
//   zuzozav_stop_time TREE [--after-ms N] [--rounds N]

#include "app/SettingsStore.h"
#include "ui/CZuzozavDlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Round {
    double ms = -1;
    bool stopped = false;
};

// One drop of tree on a fresh window, stopped after afterMs of walking.
Round StopOnce(zuzozav::SettingsStore& store, const std::string& tree, int afterMs) {
    zuzozav::CZuzozavDlg dialog(&store);
    dialog.show();
    zuzozav::CatalogueState& state = dialog.session().state();
    QElapsedTimer walking;
    QElapsedTimer sinceYes;
    Round round;
    QEventLoop loop;
    QTimer look;
    look.setInterval(1);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!sinceYes.isValid()) {
            if (!dialog.canStop() || state.m_bBusy != 1) {
                return;
            }
            if (!walking.isValid()) {
                walking.start();
            } else if (walking.elapsed() >= afterMs) {
                sinceYes.start();
                state.m_stop.request(); // what Yes does
            }
            return;
        }
        if (!dialog.isRunActive() && dialog.CanAcceptDrop()) {
            round.ms = static_cast<double>(sinceYes.nsecsElapsed()) / 1e6;
            round.stopped = state.m_strStatus == "Stopped";
            loop.quit();
        }
    });
    look.start();
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    dialog.AcceptDroppedPaths({tree});
    loop.exec();
    return round;
}

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::setlocale(LC_ALL, "");
    std::string tree;
    int afterMs = 300;
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--after-ms") == 0 && i + 1 < argc) {
            afterMs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else if (tree.empty() && argv[i][0] != '-') {
            tree = argv[i];
        } else {
            tree.clear();
            break;
        }
    }
    if (tree.empty() || afterMs < 0 || rounds < 1) {
        std::fprintf(stderr, "usage: zuzozav_stop_time TREE [--after-ms N] [--rounds N]\n");
        return 2;
    }
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    // Settings of its own: a listing, no automatic export, no library.
    const QTemporaryDir folder;
    zuzozav::SettingsStore store(folder.filePath(QStringLiteral("zuzozav.INI")).toStdString());
    store.WriteProfileInt("Options", "ExportData", 0);
    store.WriteProfileInt("Options", "AutoView", 0);
    store.WriteProfileInt("Options", "KeepInLibrary", 0);
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const Round round = StopOnce(store, tree, afterMs);
        std::printf("%.1f ms%s\n", round.ms, round.stopped ? "" : " (not stopped)");
        std::fflush(stdout);
        if (round.ms < 0 || !round.stopped) {
            return 1;
        }
        times.push_back(round.ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("median %.1f ms, max %.1f ms\n", times[times.size() / 2], times.back());
    // The requests the stopped walks left in the file system end on their own threads,
    // which the end of the process takes with it.
    return 0;
}
