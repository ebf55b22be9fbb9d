/*
 * Checks the text protocol spoken with R, using strings in place of R's output. The first tests
 * cover single conversions: argument decoding, R string literals, launch paths and the splitting
 * of raw bytes into messages, prompts and text. The later ones join a decoder and a statement
 * tracker in one Conversation: a statement is sent, made-up output is read, and the resulting
 * actions are compared as lines of a log. Order matters there, since the tracker carries its state
 * from read to read: begin report, output, prompt, end report.
 */
#include "RLaunch.h"
#include "ROutputDecoder.h"
#include "RProtocol.h"
#include "RStatementTracker.h"
#include "TestSupport.h"

namespace {
// The bullet opens a frame and the currency sign closes it. A frame with nothing after the percent
// sign is the prompt marker, and the visible prompt text follows it. The section sign in angle
// brackets stands between arguments.
const QString bullet = QStringLiteral("\u2022");
const QString marker = QStringLiteral("\u2022%\u00A4");
const QString sep = QStringLiteral("<\u00A7>");
const QString end = QStringLiteral("\u00A4");

// Frames a message as R would print it, so message("a", "string:1") gives bullet, "%a:string:1"
// and the end sign. Nothing is escaped: an end sign inside the arguments would close the frame
// early.
QString message(const QString &name, const QString &arguments)
{
    return bullet + QLatin1Char('%') + name + QLatin1Char(':') + arguments + end;
}

// Everything a decoder made of a whole output, fed in the given pieces.
struct Collected
{
    QVector<RCommand> commands;
    int prompts = 0;
    QString console;
    int handledReads = 0;
};

// Runs the pieces through one decoder, which keeps its state between them. A read that is not
// handled adds nothing here; its content is expected back with a later read. Continuation prompts
// go into the console text as "<+>", so that a test sees where they fell.
Collected feedAll(ROutputDecoder &decoder, const QList<QByteArray> &pieces)
{
    Collected all;
    for (const QByteArray &piece : pieces) {
        const ROutputDecoder::Result result = decoder.feed(piece);
        if (!result.handled)
            continue;
        ++all.handledReads;
        for (const ROutputDecoder::Event &event : result.events) {
            if (event.kind == ROutputDecoder::Event::Message)
                all.commands.append(event.command);
            else if (event.kind == ROutputDecoder::Event::Prompt)
                ++all.prompts;
            else if (event.kind == ROutputDecoder::Event::Continuation)
                all.console += QStringLiteral("<+>");
            else
                all.console += event.text;
        }
    }
    return all;
}

// What a statement tracker asks for, one line per action, as R's output
// arrives in the given reads.
struct Conversation
{
    // MIB number 106 is UTF-8, matching the toUtf8() used for the reads.
    ROutputDecoder decoder{QTextCodec::codecForMib(106)};
    RStatementTracker tracker;
    QStringList log;

    // The helpers begin(), ended(), write() and endLine() use the same token; with another one
    // their reports would not be taken as this R's.
    Conversation() { tracker.restart(QStringLiteral("tok")); }
    void record(const RStatementTracker::Actions &actions)
    {
        // Indexed by action.end, so the order has to follow the values of that enum.
        static const char *const ends[] = {"finished", "interrupted", "lost"};
        for (const RStatementTracker::Action &action : actions) {
            switch (action.kind) {
            case RStatementTracker::Action::Write:
                log << QStringLiteral("write ") + action.text;
                break;
            case RStatementTracker::Action::Echo:
                log << QStringLiteral("echo ") + action.text;
                break;
            case RStatementTracker::Action::Console:
                log << QStringLiteral("console ") + action.text;
                break;
            case RStatementTracker::Action::Command: {
                // Name and arguments are joined by spaces: gui.show with the argument "x" is
                // logged as "command gui.show x".
                QStringList parts{QStringLiteral("command ") + action.command.name};
                for (const QVariant &argument : action.command.arguments)
                    parts << argument.toString();
                log << parts.join(QLatin1Char(' '));
                break;
            }
            case RStatementTracker::Action::Finished:
                // Without a file the third place stays empty and trimmed() removes the space
                // before it, giving "1 finished"; with one the line reads "2 finished /tmp/b.R".
                log << QStringLiteral("%1 %2 %3")
                           .arg(action.id)
                           .arg(QLatin1String(ends[action.end]), action.file)
                           .trimmed();
                break;
            case RStatementTracker::Action::Cancel:
                log << QStringLiteral("cancel %1").arg(action.id);
                break;
            case RStatementTracker::Action::Debugger:
                log << QStringLiteral("debugger ") + action.text;
                break;
            }
        }
    }
    // Queues a line and logs what the tracker wants done at once, which is nothing while an
    // earlier statement is running. The echo text is the line in square brackets, so the log tells
    // the echoed text from the written one.
    qint64 send(const QString &line, const QString &file = QString())
    {
        RStatementTracker::Actions actions;
        const qint64 id = tracker.enqueue(line, QStringLiteral("[") + line + ']', file, actions);
        record(actions);
        return id;
    }
    // One call stands for one read from R. Frames and prompts may be split over calls, as decoder
    // and tracker live as long as the Conversation.
    void read(const QString &output)
    {
        const ROutputDecoder::Result result = decoder.feed(output.toUtf8());
        RStatementTracker::Actions actions;
        tracker.feed(result.events, actions);
        record(actions);
    }
    // Empties the log, so the next comparison sees only what happened since this one.
    QStringList take() { return std::exchange(log, QStringList()); }
};

QString begin(int id)
{
    return message(QStringLiteral("S"), QStringLiteral("tok") + sep + QString::number(id));
}
// The last argument is the length of the prompt after the report, counting the marker's three
// characters. The default 5 fits marker plus "> "; a visible prompt of four characters needs 7.
QString ended(int id, int prompt = 5)
{
    return message(QStringLiteral("E"), QStringLiteral("tok") + sep + QString::number(id) + sep +
                                            QString::number(prompt));
}
// The expected text comes from RProtocol itself, so these tests fix when a line is written and for
// which id, not how the begin and end statements are worded.
QString write(int id, const QString &line)
{
    return QStringLiteral("write ") + RProtocol::beginStatement(QStringLiteral("tok"), id) + line;
}
QString endLine(int id)
{
    return QStringLiteral("write ") + RProtocol::endStatement(QStringLiteral("tok"), id);
}
} // namespace

Q_DECLARE_METATYPE(QVariantList)

class TestRProtocol : public QObject
{
    Q_OBJECT

private slots:
    void arguments_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariantList>("expected");
        QTest::newRow("string") << "string:abc" << QVariantList{"abc"};
        // A part without a type prefix is read as a string.
        QTest::newRow("plain part") << "abc" << QVariantList{"abc"};
        QTest::newRow("empty string") << "string:" << QVariantList{""};
        // Two separators in a row enclose an empty part, so three arguments come out: "a", the
        // empty middle and the empty string at the end.
        QTest::newRow("two separators")
            << "string:a" + sep + sep + "string:" << QVariantList{"a", "", ""};
        QTest::newRow("trailing separator") << "string:a" + sep << QVariantList{"a", ""};
        // A vector is one argument holding a string list, not one argument per item.
        QTest::newRow("vector") << "vector:\"main.pseq\",\"s1\""
                                << QVariantList{QStringList{"main.pseq", "s1"}};
        QTest::newRow("quote in vector item") << "vector:\"say {{quote}}hi{{quote}}\",\"b\""
                                              << QVariantList{QStringList{"say \"hi\"", "b"}};
        QTest::newRow("quote in string stays") << "string:say \"hi\"" << QVariantList{"say \"hi\""};
        // Only what is between quotes counts; the spaces, the x and the junk are skipped.
        QTest::newRow("noise between items")
            << "vector: \"a\" ,x, \"b\"junk" << QVariantList{QStringList{"a", "b"}};
        QTest::newRow("open item dropped") << "vector:\"a\",\"b" << QVariantList{QStringList{"a"}};
        // Still one argument, an empty list, where a reader might expect no arguments.
        QTest::newRow("empty vector") << "vector:" << QVariantList{QStringList{}};
        QTest::newRow("line breaks") << "string:a\nb" << QVariantList{"a\nb"};
    }
    void arguments()
    {
        QFETCH(QString, text);
        QFETCH(QVariantList, expected);
        QCOMPARE(RProtocol::decodeArguments(text), expected);
    }

    void literalsAndStatements()
    {
        // Backslashes are doubled and quotes escaped, so that R reads back the same characters.
        QCOMPARE(RProtocol::rStringLiteral(QStringLiteral("C:\\a \"b\"")),
                 QStringLiteral("\"C:\\\\a \\\"b\\\"\""));
        // Carriage return and line feed are escaped one by one, so no real line break is left in
        // the literal.
        QCOMPARE(RProtocol::rStringLiteral(QStringLiteral("a\r\nb\rc\n")),
                 QStringLiteral("\"a\\r\\nb\\rc\\n\""));
        // An expression of several lines still makes a statement of one.
        QCOMPARE(
            RProtocol::variableCommand(QStringLiteral("x"), QStringLiteral("{\n1 # one\n}")),
            QStringLiteral("orvo.reportValue(\"x\", eval(parse(text = \"{\\n1 # one\\n}\")));"));
        // The input holds a backslash and an n, not a line break. Doubling the backslash lets
        // parse() see the same two characters, and R's own string syntax then turns them into the
        // break.
        QCOMPARE(
            RProtocol::variableCommand(QStringLiteral("x"), QStringLiteral("f(\"a\\n\")")),
            QStringLiteral("orvo.reportValue(\"x\", eval(parse(text = \"f(\\\"a\\\\n\\\")\")));"));
    }

    void networkShareLaunch()
    {
        const QString share = QStringLiteral("\\\\server\\share\\R\\bin\\x64\\R.exe");
        QVERIFY(RLaunch::isNetworkSharePath(share));
        // The Windows command shell cannot use a network path as its current directory. pushd maps
        // the share to a temporary drive letter, R.exe is then started by its bare name from
        // there, and popd releases the letter.
        QCOMPARE(RLaunch::networkShareBatch(share),
                 QStringLiteral("@echo off\npushd \"\\\\server\\share\\R\\bin\\x64\\\"\n"
                                "R.exe --vanilla --ess -q\npopd\n"));
        // A share alone is not enough: this path ends in Rterm.exe and is refused, as is R.exe on
        // a local drive.
        QVERIFY(!RLaunch::isNetworkSharePath(QStringLiteral("\\\\server\\share\\Rterm.exe")));
        QVERIFY(!RLaunch::isNetworkSharePath(QStringLiteral("C:\\R\\bin\\R.exe")));
    }

    void decoding_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("prompts");
        QTest::addColumn<QString>("console");
        // Only the marker is taken out; the visible "> " stays in the console text.
        QTest::newRow("text and prompt")
            << "[1] 2\n" + marker + "> " << QStringList() << 1 << "[1] 2\n> ";
        QTest::newRow("messages only")
            << message("gui.show", "string:a") + message("gui.hide", "string:b") + marker + "> "
            << QStringList{"gui.show", "gui.hide"} << 1 << "> ";
        QTest::newRow("message between text")
            << "a" + message("x.y", "string:1") + "b" << QStringList{"x.y"} << 0 << "ab";
        // A frame with a name and a colon but no arguments is no message. It has to reach the
        // console unchanged, signs included.
        QTest::newRow("empty arguments are text")
            << message("gui.show", "") << QStringList() << 0 << bullet + "%gui.show:" + end;
        QTest::newRow("bad name is text") << message("gui_show", "string:a") << QStringList() << 0
                                          << message("gui_show", "string:a");
        // The first end sign closes the message, so "y" and the second sign are left over as plain
        // text.
        QTest::newRow("end sign cuts a message")
            << bullet + "%a:string:x" + end + "y" + end << QStringList{"a"} << 0 << "y" + end;
        // A backspace removes the character before it, so each underscore gives way to its letter:
        // "_", backspace, "B" leaves "B".
        QTest::newRow("overstrike") << "_\bB_\bo_\bl_\bd" << QStringList() << 0 << "Bold";
        QTest::newRow("two prompts")
            << marker + "> " + marker + "> " << QStringList() << 2 << "> > ";
        // The real control character U+0001 makes this a continuation prompt. In the next row the
        // same place holds a backslash and three digits, which stay text.
        QTest::newRow("continuation")
            << "x" + bullet + "%+\u0001" + end + "+ " << QStringList() << 0 << "x<+>+ ";
        // As print() shows the option: no continuation prompt.
        QTest::newRow("continuation printed")
            << "[1] \"" + bullet + "%+\\001" + end + "+ \"\n"
            << QStringList() << 0 << "[1] \"" + bullet + "%+\\001" + end + "+ \"\n";
    }
    void decoding()
    {
        QFETCH(QString, output);
        QFETCH(QStringList, names);
        QFETCH(int, prompts);
        QFETCH(QString, console);
        // Whole, and cut at every byte.
        const QByteArray bytes = output.toUtf8();
        // The bullet takes three bytes in UTF-8 and the other signs two, so some cuts fall inside
        // a character. The first and last rounds pass an empty piece, and each round must give the
        // same result as the uncut output.
        for (int cut = 0; cut <= bytes.size(); ++cut) {
            // A new decoder each round, so nothing held back from one cut leaks into the next.
            ROutputDecoder decoder(QTextCodec::codecForMib(106));
            const Collected all = feedAll(decoder, {bytes.left(cut), bytes.mid(cut)});
            QStringList got;
            for (const RCommand &command : all.commands)
                got << command.name;
            QCOMPARE(got, names);
            QCOMPARE(all.prompts, prompts);
            QCOMPARE(all.console, console);
        }
    }

    void unfinishedMessageHoldsTheWholeRead()
    {
        ROutputDecoder decoder(QTextCodec::codecForMib(106));
        // A complete message, plain text and the start of a second message in one read. The open
        // end holds back the finished parts too, which keeps the events in order.
        const QString first = message("a", "string:1") + "text" + bullet + "%b:string:x";
        ROutputDecoder::Result result = decoder.feed(first.toUtf8());
        QVERIFY(!result.handled);
        result = decoder.feed(QStringLiteral("yz\u00A4").toUtf8());
        QVERIFY(result.handled);
        // All three events arrive with the second read, and the argument is joined from both: "x"
        // and "yz" make "xyz".
        QCOMPARE(result.events.size(), 3);
        QCOMPARE(result.events[0].command.name, QStringLiteral("a"));
        QCOMPARE(result.events[1].text, QStringLiteral("text"));
        QCOMPARE(result.events[2].command.arguments, QVariantList{"xyz"});

        // A lone bullet at the end waits too.
        QVERIFY(!decoder.feed(QStringLiteral("x\u2022").toUtf8()).handled);
        // The held "x" comes out as text and the bullet completes the frame, hence two events. The
        // bytes C2 A4 are the end sign in UTF-8.
        QCOMPARE(decoder.feed("%c:string:1\xC2\xA4").events.size(), 2);
    }

    // One statement at a time, each ended by its own report; the prompt of
    // the report's line is not shown.
    void statementsEndByTheirReports()
    {
        Conversation r;
        QCOMPARE(r.send("a()"), 1);
        QCOMPARE(r.send("b()", "/tmp/b.R"), 2);
        // Only the first statement is echoed and written; b() waits for the end report of a().
        QCOMPARE(r.take(), (QStringList{"echo [a()]", write(1, "a()")}));
        // Written is not yet running: the id is given out only from the begin report to the next
        // prompt, as the checks below show.
        QCOMPARE(r.tracker.interruptible(), 0);
        r.read(begin(1) + "out\n");
        QCOMPARE(r.tracker.interruptible(), 1);
        r.read(marker + "> ");
        QCOMPARE(r.tracker.interruptible(), 0);
        // The prompt after the code makes the tracker write the end line, whose report then ends
        // the statement.
        QCOMPARE(r.take(), (QStringList{"console out\n", endLine(1), "console > "}));
        r.read(ended(1) + marker + "> ");
        QCOMPARE(r.take(), (QStringList{"1 finished", "echo [b()]", write(2, "b()")}));
        // The report's prompt may come in pieces.
        r.read(begin(2) + message("gui.show", "tok" + sep + "string:x") + marker + "> ");
        r.read(ended(2, 7) + marker + "R");
        r.read("> ! more");
        // The report announces 7 characters: three for the marker and four for "R> !". These are
        // dropped although they came in two reads, and " more" is shown.
        QCOMPARE(r.take(), (QStringList{"command gui.show x", endLine(2), "console > ",
                                        "2 finished /tmp/b.R", "console  more"}));
        QVERIFY(!r.tracker.isBusy());
    }

    // What R prints while it runs a statement's code is the statement's; the
    // prompt after it, and what comes outside statements, is R's own.
    void outputBelongsToItsStatement()
    {
        Conversation r;
        r.send("a()");
        // Feeds the tracker directly to see the id on each console piece, which the log leaves
        // out. Id 0 means no statement.
        const auto console = [&r](const QString &output) {
            RStatementTracker::Actions actions;
            r.tracker.feed(r.decoder.feed(output.toUtf8()).events, actions);
            QStringList pieces;
            for (const RStatementTracker::Action &action : qAsConst(actions)) {
                if (action.kind == RStatementTracker::Action::Console)
                    pieces << QStringLiteral("%1:%2").arg(action.id).arg(action.text);
            }
            return pieces;
        };
        // The statement is current as soon as it is sent, before its begin report.
        QCOMPARE(r.tracker.current(), 1);
        QCOMPARE(console(begin(1) + "out " + message("gui.show", "tok" + sep + "string:x") +
                         "more\n" + marker + "> "),
                 (QStringList{"1:out ", "1:more\n", "0:> "}));
        // Still its own until its end report, for its errors.
        QCOMPARE(r.tracker.current(), 1);
        QCOMPARE(console(ended(1) + marker + "> after"), QStringList{"0:after"});
        QCOMPARE(r.tracker.current(), 0);
    }

    // Prompts that program output fakes, and reports of another R process,
    // end nothing.
    void fakesEndNothing()
    {
        Conversation r;
        r.send("f()");
        r.take();
        // The marker and "> " here are printed by the program, but the tracker cannot tell them
        // from a prompt and moves on to its end line.
        r.read(begin(1) + "options: " + marker + "> " + "\n");
        // The end line is written early and waits in R's input.
        QCOMPARE(r.take(), (QStringList{"console options: ", endLine(1), "console > \n"}));
        const QString foreign = message("E", "other" + sep + "1" + sep + "5");
        // The first report has a foreign token and is shown as text. The second has the right
        // token but an id that is not running; it is neither shown nor acted on.
        r.read(foreign + message("S", "tok" + sep + "9"));
        r.read(marker + "> ");
        // No second end line is written for the real prompt, as the first is still waiting to be
        // read by R.
        QCOMPARE(r.take(), (QStringList{"console " + foreign, "console > "}));
        QVERIFY(r.tracker.isBusy());
        r.read(ended(1) + marker + "> ");
        QCOMPARE(r.take(), QStringList{"1 finished"});
    }

    // Messages count only with this R's token, which is not an argument;
    // others are shown as R printed them.
    void messagesNeedTheToken_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("log");
        const QString own = message("gui.show", "tok" + sep + "string:a");
        QTest::newRow("own") << own << QStringList{"command gui.show a"};
        QTest::newRow("own, no arguments")
            << message("report.clear", "tok") << QStringList{"command report.clear"};
        // None of these may run as a command. The last one does carry the token but has one part
        // more than begin() sends, so it too is only text.
        for (const QString &other :
             {message("gui.show", "string:a"), message("gui.show", "tak" + sep + "string:a"),
              message("setNextSequence", "vector:\"main.pseq\",\"x\""),
              message("S", "tok" + sep + "tok" + sep + "1")})
            QTest::newRow(qPrintable(other)) << "[1] " + other + "\n"
                                             << QStringList{"console [1] " + other + "\n"};
    }
    void messagesNeedTheToken()
    {
        QFETCH(QString, output);
        QFETCH(QStringList, log);
        Conversation r;
        r.read(output);
        QStringList got;
        // Console pieces of one read come together in the window.
        for (const QString &line : r.take()) {
            // Joins neighbouring console lines, cutting the eight characters of "console " from
            // the later one. A command between them keeps them apart.
            if (line.startsWith("console ") && !got.isEmpty() && got.last().startsWith("console "))
                got.last() += line.mid(8);
            else
                got << line;
        }
        QCOMPARE(got, log);
    }

    // An interrupt that stopped the code leaves one prompt before the end
    // report; one that came after the code had ended hits the idle R, which
    // prints a second one.
    void interruptsAreToldFromPrompts_data()
    {
        // Each prompt beyond the first accounts for one interrupt that hit the idle R. Two
        // interrupts and two prompts leave one interrupt that stopped the code; with three prompts
        // none is left and the statement finished.
        QTest::addColumn<int>("interrupts");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("end");
        QTest::newRow("stopped the code") << 1 << marker + "> "
                                          << "interrupted";
        QTest::newRow("after the code") << 1 << marker + "> " + marker + "> "
                                        << "finished";
        // The code caught the first; the second stopped it, or hit the idle R.
        QTest::newRow("second stopped the code") << 2 << marker + "> "
                                                 << "interrupted";
        QTest::newRow("second after the stop") << 2 << marker + "> " + marker + "> "
                                               << "interrupted";
        QTest::newRow("both after the code") << 2 << marker + "> " + marker + "> " + marker + "> "
                                             << "finished";
    }
    void interruptsAreToldFromPrompts()
    {
        QFETCH(int, interrupts);
        QFETCH(QString, output);
        // This local hides the end sign of the same name; ended() still uses the sign.
        QFETCH(QString, end);
        Conversation r;
        r.send("Sys.sleep(9)");
        r.read(begin(1));
        for (int i = 0; i < interrupts; ++i) {
            // An interrupt sent does not close the window: the code may catch it, so another must
            // remain possible until a prompt arrives.
            QCOMPARE(r.tracker.interruptible(), 1);
            r.tracker.interruptSent();
        }
        r.take();
        r.read(output);
        QCOMPARE(r.tracker.interruptible(), 0);
        r.read(ended(1) + marker + "> ");
        QCOMPARE(r.take().last(), QStringLiteral("1 ") + end);
    }

    void unfinishedStatementsAreCancelled()
    {
        Conversation r;
        r.send("f(");
        r.read(begin(1) + bullet + "%+\u0001" + end + "+ ");
        // mid(2) skips the echo and the write from send(). A continuation prompt means that R
        // wants more input for a statement already sent whole, so it is cancelled.
        QCOMPARE(r.take().mid(2), (QStringList{"cancel 1", "console + "}));
        r.read(marker + "> ");
        r.read(ended(1) + marker + "> ");
        // The test never calls interruptSent(); the cancel alone makes the end count as
        // interrupted.
        QCOMPARE(r.take().last(), QStringLiteral("1 interrupted"));
    }

    // R's debugger holds R behind a prompt of its own: it is quit.
    void debuggerIsQuit()
    {
        Conversation r;
        r.send("f()");
        // The debugger's prompt carries no marker, so it is known only by its text at the end of
        // the output.
        r.read(begin(1) + "Called from: f()\nBrowse[1]> ");
        QCOMPARE(r.take().mid(2),
                 (QStringList{"console Called from: f()\nBrowse[1]> ", "debugger Q"}));
        // Only at the end of what R printed: R waits there.
        r.read("Browse[1]> is a prompt\n");
        QCOMPARE(r.take(), QStringList{"console Browse[1]> is a prompt\n"});
        r.read(marker + "> ");
        r.read(ended(1) + marker + "> ");
        // Quitting the debugger does not count as an interrupt.
        QCOMPARE(r.take().last(), QStringLiteral("1 finished"));
    }

    void rGoingAwayLosesEverything()
    {
        Conversation r;
        r.send("a()", "/tmp/a.R");
        r.send("b()");
        r.read(begin(1));
        r.take();
        RStatementTracker::Actions actions;
        // Drops the running statement and the waiting one alike, in the order they were sent, each
        // with its file.
        r.tracker.dropAll(actions);
        r.record(actions);
        // Nothing more goes to the R that is gone.
        QCOMPARE(r.take(), (QStringList{"1 lost /tmp/a.R", "2 lost"}));
        QVERIFY(!r.tracker.isBusy());
        // A new R starts afresh; ids go on.
        r.tracker.restart("tok");
        // Ids continue over a restart, so a late report about statement 1 or 2 cannot match a new
        // statement.
        QCOMPARE(r.send("c()"), 3);
    }
};

// The moc file included below is needed because the class with Q_OBJECT is defined in this source
// file and not in a header.
ORVO_TEST_MAIN(TestRProtocol)
#include "tst_rprotocol.moc"
