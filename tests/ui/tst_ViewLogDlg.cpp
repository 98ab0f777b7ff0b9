// The View Log dialog: the log's lines, then the parts of the drop that could not be read,
// read-only but selectable and copyable, no wrapping, a fresh text at every showing, and its
// help context.

#include "catalogue/ProcessingLog.h"
#include "support/DialogTestSupport.h"
#include "support/UiTestMain.h"
#include "ui/CViewLogDlg.h"

#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <cerrno>
#include <cstring>

using namespace zuzozav;
using dialogtest::HelpRecorder;

namespace {

// Walks the document's blocks in order, so each entry is one paragraph as the box shows it; an
// empty paragraph comes back as "", which lets the callers check for blank lines.
QStringList BlocksOf(const QPlainTextEdit* edit) {
    QStringList lines;
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
        lines << block.text();
    }
    return lines;
}

// The second line carries its own "\r\n" in front, so the log text is the two lines joined by one
// CRLF; the dialog must show that as one break, not a break plus an empty line.
ProcessingLog TwoLineLog() {
    ProcessingLog log;
    log.AppendToLog("CD01-01\t/home/user/photos");
    log.AppendToLog("\r\nCD01-02\t/home/user/music");
    return log;
}

} // namespace

class ViewLogDlgTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void template_texts_and_focus_on_ok();
    void shows_the_lines_without_empty_lines();
    void unreadable_parts_follow_the_lines_data();
    void unreadable_parts_follow_the_lines();
    void text_box_is_read_only_selectable_and_unwrapped();
    void long_line_scrolls_sideways_with_the_caret();
    void typing_changes_nothing_and_enter_stays_in_the_box();
    void every_showing_shows_the_log_of_that_moment();
    void f1_asks_for_view_log_context();
};

void ViewLogDlgTest::template_texts_and_focus_on_ok() {
    const ProcessingLog log = TwoLineLog();
    // Focus should start on control 1, so Return presses that button and the dialog ends Accepted
    // and hidden.
    CViewLogDlg dialog(log);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Zevuzov Uvozuvi View Log"));
    const auto* note = dialog.findChild<QLabel*>();
    QVERIFY(note != nullptr);
    QCOMPARE(note->text(), QStringLiteral("You may copy the above text to the clipboard if you "
                                          "wish to use it in a text editor"));
    QCOMPARE(QApplication::focusWidget(), dialog.controlAs<QPushButton>(1));
    QTest::keyClick(&dialog, Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
}

void ViewLogDlgTest::shows_the_lines_without_empty_lines() {
    const ProcessingLog log = TwoLineLog();
    CViewLogDlg dialog(log);
    dialog.show();
    QCOMPARE(BlocksOf(dialog.logEdit()),
             QStringList({"CD01-01\t/home/user/photos", "CD01-02\t/home/user/music"}));
}

// The expected messages use strerror, so they match whatever the C library says for EACCES and
// ENOENT. The second name is expected with '?' where it holds a line break.
void ViewLogDlgTest::unreadable_parts_follow_the_lines_data() {
    QTest::addColumn<QStringList>("logLines");
    QTest::addColumn<QStringList>("blocks");
    const QString denied = QString::fromUtf8(std::strerror(EACCES));
    const QString gone = QString::fromUtf8(std::strerror(ENOENT));
    const QStringList parts = {QStringLiteral("Cannot read /data/locked: %1").arg(denied),
                               QStringLiteral("Cannot read /data/a?b.txt: %1").arg(gone)};
    // With an empty log the unreadable parts are the whole text, with no blank line before them.
    QTest::newRow("parts alone") << QStringList() << parts;
    // After log lines, one empty block separates the lines from the parts: two lines, "", then two
    // parts.
    QTest::newRow("after the log")
        << QStringList({"CD01-01\t/data", "CD01-02\t/more"})
        << (QStringList({"CD01-01\t/data", "CD01-02\t/more", ""}) + parts);
}

void ViewLogDlgTest::unreadable_parts_follow_the_lines() {
    QFETCH(QStringList, logLines);
    QFETCH(QStringList, blocks);
    ProcessingLog log;
    for (const QString& line : logLines) {
        // Only lines after the first get a "\r\n" in front, the same layout as TwoLineLog; for the
        // first row nothing is appended and the log stays empty.
        log.AppendToLog((log.IsLogEmpty() ? "" : "\r\n") + line.toStdString());
    }
    // Taken before AddUnreadable, so the later check shows that the unreadable parts never enter
    // text().
    const std::string logText = log.text();
    log.AddUnreadable("/data/locked", EACCES);
    log.AddUnreadable("/data/a\nb.txt", ENOENT); // a line break in a name stays in its line
    CViewLogDlg dialog(log);
    dialog.show();
    QCOMPARE(BlocksOf(dialog.logEdit()), blocks);
    QCOMPARE(log.text(), logText); // what a log file holds does not change
    // ClearLog must also drop the unreadable parts, not only the lines.
    log.ClearLog();
    QVERIFY(log.unreadable().empty());
}

void ViewLogDlgTest::text_box_is_read_only_selectable_and_unwrapped() {
    const ProcessingLog log = TwoLineLog();
    CViewLogDlg dialog(log);
    dialog.show();
    QPlainTextEdit* edit = dialog.logEdit();
    QVERIFY(edit->isReadOnly());
    QCOMPARE(edit->lineWrapMode(), QPlainTextEdit::NoWrap);
    QVERIFY(edit->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    QVERIFY(edit->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
    QVERIFY(!edit->textInteractionFlags().testFlag(Qt::TextEditable));
    // The horizontal bar is never drawn, yet its value still follows the view, which the
    // sideways-scrolling test relies on.
    QCOMPARE(edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(edit->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(edit->focusPolicy() & Qt::TabFocus);

    edit->selectAll();
    edit->copy();
    // Copying joins the lines with "\n", although the log holds "\r\n" between them.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("CD01-01\t/home/user/photos\nCD01-02\t/home/user/music"));
}

void ViewLogDlgTest::long_line_scrolls_sideways_with_the_caret() {
    ProcessingLog log;
    // A single line of over 400 characters, far wider than the box, so only sideways scrolling can
    // reach its end.
    log.AppendToLog("CD01-01\t/" + std::string(400, 'x') + "/end");
    CViewLogDlg dialog(log);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QPlainTextEdit* edit = dialog.logEdit();
    QCOMPARE(edit->document()->blockCount(), 1);
    // blockCount counts paragraphs and lineCount counts laid-out lines; both being 1 means the
    // long line was not wrapped.
    QCOMPARE(edit->document()->lineCount(), 1); // one line on screen too: not wrapped
    QCOMPARE(edit->horizontalScrollBar()->value(), 0);
    edit->setFocus();
    // End moves the caret to the line's end, and the view must scroll to keep it visible, so the
    // value leaves 0.
    QTest::keyClick(edit, Qt::Key_End);
    QVERIFY(edit->horizontalScrollBar()->value() > 0);
}

void ViewLogDlgTest::typing_changes_nothing_and_enter_stays_in_the_box() {
    const ProcessingLog log = TwoLineLog();
    CViewLogDlg dialog(log);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QPlainTextEdit* edit = dialog.logEdit();
    const QString before = edit->toPlainText();
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral("typed"));
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClick(edit, Qt::Key_Backspace);
    // With focus in the box, Return must not reach the default button: the dialog stays visible,
    // unlike when focus is on Ok.
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(edit->toPlainText(), before);
    QVERIFY(dialog.isVisible());
    // The log itself is untouched and still holds its CRLF-joined text.
    QCOMPARE(log.text(), std::string("CD01-01\t/home/user/photos\r\nCD01-02\t/home/user/music"));
}

void ViewLogDlgTest::every_showing_shows_the_log_of_that_moment() {
    ProcessingLog log;
    log.AppendToLog("first");
    CViewLogDlg dialog(log);
    dialog.show();
    QCOMPARE(dialog.logEdit()->toPlainText(), QStringLiteral("first"));
    // The same dialog object is shown again after the log is cleared and refilled; the box must
    // show "second" and "third" rather than the "first" it held at construction.
    dialog.accept();
    log.ClearLog();
    log.AppendToLog("second");
    log.AppendToLog("\r\nthird");
    dialog.show();
    QCOMPARE(BlocksOf(dialog.logEdit()), QStringList({"second", "third"}));
}

void ViewLogDlgTest::f1_asks_for_view_log_context() {
    const ProcessingLog log = TwoLineLog();
    CViewLogDlg dialog(log);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    HelpRecorder help;
    // F1 is pressed in the text box, yet the request must name the dialog as its caller and ask
    // for the context number below.
    QTest::keyClick(dialog.logEdit(), Qt::Key_F1);
    QVERIFY(!help.requests().empty());
    QCOMPARE(help.requests()[0].kind, HelpRequest::Kind::Context);
    QCOMPARE(help.requests()[0].context, quint32(0x20082));
    QCOMPARE(help.requests()[0].caller, &dialog);
}

ZUZOZAV_UI_TEST_MAIN(ViewLogDlgTest)
#include "tst_ViewLogDlg.moc"
