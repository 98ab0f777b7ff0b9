#pragma once

// The main() of a desktop test: a fixed time zone and locale (so dates in export files are
// known), the offscreen platform unless another is asked for, then the QTest run.

#include <QApplication>
#include <QTest>

#include <clocale>
#include <cstdlib>

#define ZUZOZAV_UI_TEST_MAIN(TestClass)                                                            \
    int main(int argc, char** argv) {                                                              \
        setenv("TZ", "UTC", 1);                                                                    \
        setenv("LC_ALL", "C.UTF-8", 1);                                                            \
        setenv("QT_QPA_PLATFORM", "offscreen", 0);                                                 \
        std::setlocale(LC_ALL, "");                                                                \
        QApplication application(argc, argv);                                                      \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
