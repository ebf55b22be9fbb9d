/*
 * Drives a GUIConsole through its widgets and through addLine(), then reads back the text,
 * colours, history and status label that a user would see. A new RManager and a console bound to
 * it are made before each test, and R stays stopped until a test starts it. Text tests call
 * addLine() directly with the text, an error flag and a label flag, so they need no R process.
 * Tests of commands and buttons launch a real R and wait for the status label to change, because R
 * answers through the event loop.
 */
#include "GUIConsole.h"
#include "RManager.h"
#include "TestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QToolButton>

#include <memory>

class TestConsole : public QObject
{
    Q_OBJECT

    std::unique_ptr<RManager> m_r;
    // Declared after m_r so that it is also destroyed first if cleanup() does not run: the console
    // works on the RManager it was given as a plain pointer.
    std::unique_ptr<GUIConsole> m_console;

    // Adds to whatever the input field already holds, since nothing clears it first. Return then
    // submits the whole field.
    void type(const QString &text)
    {
        QTest::keyClicks(m_console->input(), text);
        QTest::keyClick(m_console->input(), Qt::Key_Return);
    }
    // The key event is handled before keyClick() returns, so the field can be read at once without
    // waiting.
    QString up()
    {
        QTest::keyClick(m_console->input(), Qt::Key_Up);
        return m_console->input()->text();
    }
    QString down()
    {
        QTest::keyClick(m_console->input(), Qt::Key_Down);
        return m_console->input()->text();
    }

private slots:
    // Qt Test calls this before each test function, so neither history nor output carries over
    // from one test to the next.
    void init()
    {
        m_r = std::make_unique<RManager>();
        m_console = std::make_unique<GUIConsole>(nullptr, m_r.get());
        m_console->displayConsole();
    }
    void cleanup()
    {
        // The console goes before the RManager it points to; the other order would leave it with a
        // dangling pointer.
        m_console.reset();
        m_r.reset();
    }

    void textIsShownAsPrinted()
    {
        // A label that is only a line feed, and an empty text, must leave no trace, not even an
        // empty line.
        m_console->addLine(QStringLiteral("\n"), false, true);
        m_console->addLine(QString(), false, false);
        QCOMPARE(m_console->output()->toPlainText(), QString());
        // Holds tags, entities and a bare less-than sign. If any kind of text were inserted as
        // HTML, toPlainText() would lose the tags or turn the entities into single characters.
        const QString tricky = QStringLiteral("<b>bold</b> <img src=\"x.png\"> &lt; &amp; a<b");
        m_console->addLine(tricky + "\n", true, false);
        m_console->addLine(tricky + "\n", false, true);
        m_console->addLine(tricky, false, false);
        QCOMPARE(m_console->output()->toPlainText(), tricky + "\n" + tricky + "\n" + tricky);
    }

    // Endless output keeps the last lines; what arrives within a frame shows
    // together, without waiting for a later line.
    void lineLimit()
    {
        // Goes past the limit by two floods, so old lines have to be dropped while text is still
        // coming in.
        const int total = ROutputBacklog::maximumLines + 2 * ROutputView::floodLines;
        for (int i = 1; i <= total; ++i)
            m_console->addLine(QStringLiteral("line %1\n").arg(i), false, false);
        QTextDocument *document = m_console->output()->document();
        QCOMPARE(document->blockCount(), ROutputBacklog::maximumLines);
        // Each text ends in a line feed, so the last block is the empty one after it and the
        // newest line is the block before.
        QCOMPARE(document->lastBlock().previous().text(), QStringLiteral("line %1").arg(total));
        m_console->addLine(QStringLiteral("more\n"), false, false);
        QCOMPARE(m_console->output()->document()->blockCount(), ROutputBacklog::maximumLines);
        // Of the blocks kept, one is the empty last block and one is "more", which leaves
        // maximumLines - 2 numbered lines. The first of them is total - (maximumLines - 2) + 1,
        // that is total - maximumLines + 3.
        QCOMPARE(document->firstBlock().text(),
                 QStringLiteral("line %1").arg(total - ROutputBacklog::maximumLines + 3));

        // This text has no line feed and nothing follows it, so it can only appear if the console
        // shows unfinished lines by itself.
        m_console->addLine(QStringLiteral("later"), true, false);
        QTRY_VERIFY(m_console->output()->document()->lastBlock().text() == "later");
    }

    // Hidden, the console keeps what it would show and shows it when opened:
    // the last lines, cut across pieces of every kind.
    void hiddenConsoleKeepsTheLastLines()
    {
        m_console->hide();
        m_console->addLine(QStringLiteral("[Statement]\n"), false, true);
        // Three times the limit, so two thirds of the numbered lines have to go while nothing is
        // on screen.
        const int total = 3 * ROutputBacklog::maximumLines;
        for (int i = 1; i <= total; ++i) {
            // Every 1000th line is sent as an error and every 7000th is followed by a label, so
            // the kept tail is made of many pieces and the cut has to count lines across them.
            m_console->addLine(QStringLiteral("line %1\n").arg(i), i % 1000 == 0, false);
            if (i % 7000 == 0)
                m_console->addLine(QStringLiteral("[Statement %1]\n").arg(i), false, true);
        }
        m_console->addLine(QStringLiteral("last, without a line feed"), false, false);
        m_console->show();
        QTextDocument *document = m_console->output()->document();
        // The last lines, up to the one not ended yet.
        QCOMPARE(document->blockCount(), ROutputBacklog::maximumLines);
        QCOMPARE(document->lastBlock().text(), QStringLiteral("last, without a line feed"));
        QCOMPARE(document->lastBlock().previous().text(), QStringLiteral("line %1").arg(total));
        const QString text = document->toPlainText();
        QVERIFY(text.contains(QStringLiteral("[Statement 56000]\nline 56001\n")));
        QVERIFY(!text.contains(QStringLiteral("line 10\n")));
    }

    void colouredLines()
    {
        // One error text of two lines: only its first line is expected in red, the second in the
        // plain colour.
        m_console->addLine(QStringLiteral("first\nsecond\n"), true, false);
        m_console->addLine(QStringLiteral("[Populating R]\n"), false, true);
        m_console->addLine(QStringLiteral("plain\n"), false, false);
        // The colour of each piece of text, in order.
        QStringList pieces;
        for (QTextBlock block = m_console->output()->document()->begin(); block.isValid();
             block = block.next()) {
            // A block is split into fragments wherever the format changes, so a line with two
            // colours would add two pieces here. Empty blocks have no fragments and add none.
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QColor colour = it.fragment().charFormat().foreground().color();
                const QString name = colour == QColor(Qt::red)    ? QStringLiteral("red")
                                     : colour == QColor(Qt::blue) ? QStringLiteral("blue")
                                                                  : QStringLiteral("plain");
                pieces << name + QLatin1Char(':') + it.fragment().text();
            }
        }
        QCOMPARE(pieces,
                 (QStringList{"red:first", "plain:second", "blue:[Populating R]", "plain:plain"}));
    }

    // R's errors arrive on a pipe of their own: they never land inside a
    // line of output, and a label never follows a prompt on its line.
    void kindsKeepLinesOfTheirOwn()
    {
        // The unfinished "abc" gets a line break before the error, and the prompt "> " gets one
        // before the label. Text of one kind that starts on a fresh line gets no extra break, so
        // no empty lines appear in the result.
        m_console->addLine(QStringLiteral("abc"), false, false);
        m_console->addLine(QStringLiteral("Error: x\n"), true, false);
        m_console->addLine(QStringLiteral("def\n> "), false, false);
        m_console->addLine(QStringLiteral("[User script: a.R]\n"), false, true);
        m_console->addLine(QStringLiteral("[1] 1\n"), false, false);
        m_console->addLine(QStringLiteral("more"), false, false);
        QCOMPARE(m_console->output()->toPlainText(),
                 QStringLiteral("abc\nError: x\ndef\n> \n[User script: a.R]\n[1] 1\nmore"));
    }

    void historyWhileRIsStopped()
    {
        for (const char *text : {"a", "b", "c"})
            type(QLatin1String(text));
        // A blank command is not kept in the history.
        type(" ");
        QCOMPARE(m_console->history(), (QStringList{"a", "b", "c"}));
        // Nothing was sent, so nothing was echoed.
        QCOMPARE(m_console->output()->toPlainText(), QString());
        // Up walks c, b, a, then an empty field, and then starts again at c.
        QCOMPARE(up(), QStringLiteral("c"));
        QCOMPARE(up(), QStringLiteral("b"));
        QCOMPARE(up(), QStringLiteral("a"));
        QCOMPARE(up(), QString());
        QCOMPARE(up(), QStringLiteral("c"));
        QCOMPARE(up(), QStringLiteral("b"));
        QCOMPARE(down(), QStringLiteral("c"));
        QCOMPARE(down(), QString());
        QCOMPARE(down(), QString());
        // Down has emptied the field after c, yet Up gives b and not c: the place in the history
        // stays on c while the field is empty, and a second Down does not move it either.
        QCOMPARE(up(), QStringLiteral("b"));
    }

    void emptyHistoryConsumesArrows()
    {
        // With no history, the arrows must leave a half-typed command as it is.
        m_console->input()->setText(QStringLiteral("typed"));
        QCOMPARE(up(), QStringLiteral("typed"));
        QCOMPARE(down(), QStringLiteral("typed"));
    }

    void statusAndCommands()
    {
        QCOMPARE(m_console->statusLabel()->text(), QStringLiteral("R: Stopped"));
        m_r->setRPath(QStringLiteral("/nonexistent/R"));
        m_r->start();
        QTRY_COMPARE(m_console->statusLabel()->text(),
                     QStringLiteral("R: Error (Failed to start)"));
        // No start() follows: after a failed start, setting a new path launches R by itself.
        m_r->setRPath(QStringLiteral(R_EXECUTABLE));
        QTRY_COMPARE_WITH_TIMEOUT(m_console->statusLabel()->text(),
                                  QStringLiteral("R: Started (Idle)"), 30000);
        // The sleep is far longer than the waits below, so a return to Idle can only come from the
        // interrupt. In R's source the line feed is a backslash and an n, while the printed text
        // has a real one; that is how the next check tells output from statement.
        type(QStringLiteral("cat('typed <here>\\n'); Sys.sleep(60)"));
        // Checked without waiting, because the status turns busy as soon as the command is
        // submitted.
        QCOMPARE(m_console->statusLabel()->text(), QStringLiteral("R: Started (Busy)"));
        // (What R printed, not the statement shown in its place.)
        QTRY_VERIFY_WITH_TIMEOUT(m_console->output()->toPlainText().contains("typed <here>\n"),
                                 10000);
        // The statement shows as typed, in place of generated code.
        QVERIFY(
            m_console->output()->toPlainText().contains("cat('typed <here>\\n'); Sys.sleep(60)"));
        // The stop button has no accessor here and is found by its label, so a change to that text
        // must be made in this loop too.
        QToolButton *stop = nullptr;
        for (QToolButton *button : m_console->findChildren<QToolButton *>()) {
            if (button->text() == QStringLiteral("Stop current command"))
                stop = button;
        }
        QTest::mouseClick(stop, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_console->statusLabel()->text(),
                                  QStringLiteral("R: Started (Idle)"), 10000);
        // With nothing running, stopping must leave R started and idle.
        m_console->stopCommand();
        QCOMPARE(m_console->statusLabel()->text(), QStringLiteral("R: Started (Idle)"));
    }

    void startStopButton()
    {
        m_r->setRPath(QStringLiteral(R_EXECUTABLE));
        // R has not been started yet, and right after this click the label still reads Stopped.
        // Once R has run and been stopped through the button, a further click does launch it
        // again, as the end of this test checks.
        QTest::mouseClick(m_console->startStopButton(), Qt::LeftButton);
        QCOMPARE(m_console->statusLabel()->text(), QStringLiteral("R: Stopped"));
        m_r->start();
        QTRY_COMPARE_WITH_TIMEOUT(m_console->statusLabel()->text(),
                                  QStringLiteral("R: Started (Idle)"), 30000);
        QTest::mouseClick(m_console->startStopButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_console->statusLabel()->text(), QStringLiteral("R: Stopped"),
                                  10000);
        QVERIFY(m_console->output()->toPlainText().contains("R normally terminated"));
        QTest::mouseClick(m_console->startStopButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_console->statusLabel()->text(),
                                  QStringLiteral("R: Started (Idle)"), 30000);
        m_r->stop();
    }

    void cleanAsksFirst()
    {
        m_console->addLine(QStringLiteral("keep me\n"), false, false);
        // Cancel comes first because it must leave the text in place for the Yes round to clear.
        for (auto answer : {QMessageBox::Cancel, QMessageBox::Yes}) {
            // Set up before cleanOutput(), which blocks in the message box until this handler
            // presses a button. A new one is made for each answer.
            TestSupport::ModalBoxes boxes([answer](QWidget *modal) {
                auto *box = qobject_cast<QMessageBox *>(modal);
                QCOMPARE(box->text(), QStringLiteral("Do you want to clear the console?"));
                box->button(answer)->click();
            });
            m_console->cleanOutput();
            QCOMPARE(m_console->output()->toPlainText().isEmpty(), answer == QMessageBox::Yes);
        }
    }

    void ctrlRHides()
    {
        // Qt matches window shortcuts only in the active window, so the key press has to wait for
        // activation.
        QVERIFY(QTest::qWaitForWindowActive(m_console.get()));
        QTest::keyClick(m_console->input(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY(!m_console->isVisible());
    }
};

ORVO_TEST_MAIN(TestConsole)
#include "tst_console.moc"
