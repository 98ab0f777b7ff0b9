#include "cli/CliApp.h"

#include <clocale>

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    return zuzozav::RunCli(std::vector<std::string>(argv + 1, argv + argc));
}
