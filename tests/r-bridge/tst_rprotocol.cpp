#include "RLaunch.h"
#include "ROutputDecoder.h"
#include "RProtocol.h"
#include "TestSupport.h"

namespace {
const QString bullet = QStringLiteral("\u2022");
const QString marker = QStringLiteral("\u2022%\u00A4");
const QString sep = QStringLiteral("<\u00A7>");
const QString end = QStringLiteral("\u00A4");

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

Collected feedAll(ROutputDecoder &decoder, const QList<QByteArray> &pieces)
{
    Collected all;
    for (const QByteArray &piece : pieces) {
        const ROutputDecoder::Result result = decoder.feed(piece);
        if (!result.handled)
            continue;
        ++all.handledReads;
        all.commands += result.commands;
        all.prompts += result.prompts;
        all.console += result.console;
    }
    return all;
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
        QTest::newRow("plain part") << "abc" << QVariantList{"abc"};
        QTest::newRow("empty string") << "string:" << QVariantList{""};
        QTest::newRow("two separators")
            << "string:a" + sep + sep + "string:" << QVariantList{"a", "", ""};
        QTest::newRow("trailing separator") << "string:a" + sep << QVariantList{"a", ""};
        QTest::newRow("vector") << "vector:\"main.pseq\",\"s1\""
                                << QVariantList{QStringList{"main.pseq", "s1"}};
        QTest::newRow("quote in vector item") << "vector:\"say {{quote}}hi{{quote}}\",\"b\""
                                              << QVariantList{QStringList{"say \"hi\"", "b"}};
        QTest::newRow("quote in string stays") << "string:say \"hi\"" << QVariantList{"say \"hi\""};
        QTest::newRow("noise between items")
            << "vector: \"a\" ,x, \"b\"junk" << QVariantList{QStringList{"a", "b"}};
        QTest::newRow("open item dropped") << "vector:\"a\",\"b" << QVariantList{QStringList{"a"}};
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
        QCOMPARE(RProtocol::rStringLiteral(QStringLiteral("C:\\a \"b\"")),
                 QStringLiteral("\"C:\\\\a \\\"b\\\"\""));
        QCOMPARE(
            RProtocol::variableCommand(QStringLiteral("x"), QStringLiteral("f(\"a\\n\")")),
            QStringLiteral("orvo.reportValue(\"x\", eval(parse(text = \"f(\\\"a\\\\n\\\")\")));"));
    }

    void networkShareLaunch()
    {
        const QString share = QStringLiteral("\\\\server\\share\\R\\bin\\x64\\R.exe");
        QVERIFY(RLaunch::isNetworkSharePath(share));
        QCOMPARE(RLaunch::networkShareBatch(share),
                 QStringLiteral("@echo off\npushd \"\\\\server\\share\\R\\bin\\x64\\\"\n"
                                "R.exe --vanilla --ess -q\npopd\n"));
        QVERIFY(!RLaunch::isNetworkSharePath(QStringLiteral("\\\\server\\share\\Rterm.exe")));
        QVERIFY(!RLaunch::isNetworkSharePath(QStringLiteral("C:\\R\\bin\\R.exe")));
    }

    void decoding_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("prompts");
        QTest::addColumn<QString>("console");
        QTest::newRow("text and prompt")
            << "[1] 2\n" + marker + "> " << QStringList() << 1 << "[1] 2\n> ";
        QTest::newRow("messages only")
            << message("gui.show", "string:a") + message("gui.hide", "string:b") + marker + "> "
            << QStringList{"gui.show", "gui.hide"} << 1 << "> ";
        QTest::newRow("message between text")
            << "a" + message("x.y", "string:1") + "b" << QStringList{"x.y"} << 0 << "ab";
        QTest::newRow("empty arguments are text")
            << message("gui.show", "") << QStringList() << 0 << bullet + "%gui.show:" + end;
        QTest::newRow("bad name is text") << message("gui_show", "string:a") << QStringList() << 0
                                          << message("gui_show", "string:a");
        QTest::newRow("end sign cuts a message")
            << bullet + "%a:string:x" + end + "y" + end << QStringList{"a"} << 0 << "y" + end;
        QTest::newRow("overstrike") << "_\bB_\bo_\bl_\bd" << QStringList() << 0 << "Bold";
        QTest::newRow("two prompts")
            << marker + "> " + marker + "> " << QStringList() << 2 << "> > ";
    }
    void decoding()
    {
        QFETCH(QString, output);
        QFETCH(QStringList, names);
        QFETCH(int, prompts);
        QFETCH(QString, console);
        // Whole, and cut at every byte.
        const QByteArray bytes = output.toUtf8();
        // An overstrike is removed within one read only.
        const int cuts = QByteArray(QTest::currentDataTag()) == "overstrike" ? 0 : bytes.size();
        for (int cut = 0; cut <= cuts; ++cut) {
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
        const QString first = message("a", "string:1") + "text" + bullet + "%b:string:x";
        ROutputDecoder::Result result = decoder.feed(first.toUtf8());
        QVERIFY(!result.handled);
        result = decoder.feed(QStringLiteral("yz\u00A4").toUtf8());
        QVERIFY(result.handled);
        QCOMPARE(result.commands.size(), 2);
        QCOMPARE(result.commands[0].name, QStringLiteral("a"));
        QCOMPARE(result.commands[1].arguments, QVariantList{"xyz"});
        QCOMPARE(result.console, QStringLiteral("text"));

        // A lone bullet at the end waits too.
        QVERIFY(!decoder.feed(QStringLiteral("x\u2022").toUtf8()).handled);
        QCOMPARE(decoder.feed("%c:string:1\xC2\xA4").commands.size(), 1);
    }
};

ORVO_TEST_MAIN(TestRProtocol)
#include "tst_rprotocol.moc"
