/*
 * Checks how a form's recorded answers are stored and found again, with plain JSON and neither a
 * form nor an R. A table drives the lookup: each row has a file's text, a visit index, and the
 * visit or the message expected. The round trip builds a file with add() and reads it back through
 * the same lookup, which holds writer and reader to one format.
 */
#include "AnswersFile.h"
#include "TestSupport.h"

#include <QJsonDocument>

// Answers files as --record writes them and --run reads them.
class TestAnswersFile : public QObject
{
    Q_OBJECT

    static QJsonObject json(const char *text) { return QJsonDocument::fromJson(text).object(); }

private slots:
    void visits_data()
    {
        QTest::addColumn<QByteArray>("answers");
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("visit");
        QTest::addColumn<QString>("error");
        const QByteArray one = R"({"f": {"a": 1}})";
        // The outer array counts visits. The second visit is itself an array, a list of actions,
        // so index 1 must give the whole inner array.
        const QByteArray many = R"({"f": [{"a": 1}, [{"press": "b"}]]})";
        QTest::newRow("one visit") << one << 0 << QByteArray(R"({"a": 1})") << "";
        QTest::newRow("one visit, no second")
            << one << 1 << QByteArray() << "No answers for form f (visit 2).";
        QTest::newRow("second of many") << many << 1 << QByteArray(R"([{"press": "b"}])") << "";
        QTest::newRow("past the last")
            << many << 2 << QByteArray() << "No answers for form f (visit 3).";
        QTest::newRow("no form") << QByteArray("{}") << 0 << QByteArray()
                                 << "No answers for form f (visit 1).";
        QTest::newRow("a number") << QByteArray(R"({"f": [3]})") << 0 << QByteArray()
                                  << "The answers for form f (visit 1) are neither values by "
                                     "widget nor a list of actions.";
    }
    void visits()
    {
        QFETCH(QByteArray, answers);
        QFETCH(int, index);
        QFETCH(QByteArray, visit);
        QFETCH(QString, error);
        QString why;
        const QJsonValue got = AnswersFile::visit(json(answers), "f", index, &why);
        QCOMPARE(why, error);
        // The brackets make one QJsonValue of either kind of visit, object or array.
        if (error.isEmpty())
            QCOMPARE(got, QJsonDocument::fromJson("[" + visit + "]").array().first());
    }

    // What is written reads back visit by visit.
    void roundTrip()
    {
        AnswersFile file;
        const QJsonValue values = QJsonObject{{"a", 1}};
        const QJsonValue actions = QJsonArray{QJsonObject{{"press", "b"}}};
        file.add("values.pgui", values);
        file.add("actions.pgui", actions);
        file.add("twice.pgui", values);
        file.add("twice.pgui", actions);
        const QJsonObject written = file.json();
        QCOMPARE(written.value("values.pgui"), values);
        // One visit of actions is still wrapped in an outer array. Bare, its press would be read
        // as visit 1.
        QCOMPARE(written.value("actions.pgui"), QJsonValue(QJsonArray{actions}));
        QString why;
        QCOMPARE(AnswersFile::visit(written, "actions.pgui", 0, &why), actions);
        QCOMPARE(AnswersFile::visit(written, "twice.pgui", 1, &why), actions);
        QCOMPARE(AnswersFile::visit(written, "values.pgui", 0, &why), values);
        QVERIFY(why.isEmpty());
    }
};

ORVO_TEST_MAIN(TestAnswersFile)
#include "tst_answersfile.moc"
