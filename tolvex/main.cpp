#include "TolvexApp.h"

#include <clocale>
#include <csignal>

// Tolvex shows no window and no message and ends with exit code 0 whatever happened.
int main() {
    std::setlocale(LC_ALL, "");
    // An ignored SIGCHLD inherited from the caller would let the installer be reaped unseen.
    std::signal(SIGCHLD, SIG_DFL);
    try {
        tolvex::CTolvexApp app;
        app.InitInstance();
    } catch (...) {
    }
    return 0;
}
