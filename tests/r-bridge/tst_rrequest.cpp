#include "FakeRSession.h"
#include "RRequest.h"
#include "TestSupport.h"

// A request against the scripted R: when its code goes to R, which
// statement ends it, and what happens when R goes away.
class TestRRequest : public QObject
{
    Q_OBJECT

    struct Watch
    {
        explicit Watch(RRequest &request)
            : waiting(&request, &RRequest::waiting)
            , sent(&request, &RRequest::sent)
            , finished(&request, &RRequest::finished)
        {}
        IRSession::StatementEnd end() const
        {
            return finished.last().at(0).value<IRSession::StatementEnd>();
        }
        QSignalSpy waiting, sent, finished;
    };

private slots:
    // Written at once to a ready R, and ended by its own statement only:
    // code written before it ends first and does not end the request.
    void endsWithItsOwnStatement()
    {
        FakeRSession r;
        RRequest request(&r);
        Watch watch(request);
        request.send("x", "[label]", RRequest::GiveUp);
        QCOMPARE(r.written.size(), 1);
        QCOMPARE(r.written.first().label, QStringLiteral("[label]"));
        QCOMPARE(watch.sent.size(), 1);
        QVERIFY(watch.waiting.isEmpty());
        QCOMPARE(request.statement(), r.written.first().id);

        r.execute("after", "[other]");
        request.send("y", "[label]", RRequest::GiveUp, RRequest::AtOnce);
        QCOMPARE(r.written.last().code, QStringLiteral("y"));
        // "x" was replaced: its end is not the request's.
        r.finishNext();
        r.finishNext();
        QVERIFY(watch.finished.isEmpty());
        r.finishNext();
        QCOMPARE(watch.finished.size(), 1);
        QCOMPARE(watch.end(), IRSession::Finished);
        QCOMPARE(request.state(), RRequest::Idle);
        QCOMPARE(request.statement(), 0);
    }

    // A busy or absent R: the code waits until R is ready.
    void waitsForR()
    {
        FakeRSession r(IRSession::Starting);
        RRequest request(&r);
        Watch watch(request);
        request.send("x", "[label]", RRequest::GiveUp);
        QCOMPARE(request.state(), RRequest::Waiting);
        QCOMPARE(watch.waiting.size(), 1);
        r.setStatus(IRSession::Started);
        QCOMPARE(r.written.size(), 1);
        QCOMPARE(watch.sent.size(), 1);
        r.finishAll();
        QCOMPARE(watch.finished.size(), 1);

        // Busy with someone else's code: written when that ends.
        r.execute("busy", "[other]");
        request.send("y", "[label]", RRequest::GiveUp);
        QCOMPARE(r.written.size(), 2);
        r.finishNext();
        QCOMPARE(r.written.last().code, QStringLiteral("y"));
        r.finishNext();
        QCOMPARE(watch.finished.size(), 2);
    }

    // Lost with R: asked again of the next R, or told as lost.
    void lostWithR_data()
    {
        QTest::addColumn<int>("whenLost");
        QTest::addColumn<int>("start");
        QTest::newRow("ask again") << int(RRequest::AskAgain) << int(RRequest::WhenReady);
        QTest::newRow("ask again, at once") << int(RRequest::AskAgain) << int(RRequest::AtOnce);
        QTest::newRow("give up") << int(RRequest::GiveUp) << int(RRequest::WhenReady);
        QTest::newRow("give up, at once") << int(RRequest::GiveUp) << int(RRequest::AtOnce);
    }
    void lostWithR()
    {
        QFETCH(int, whenLost);
        QFETCH(int, start);
        FakeRSession r;
        RRequest request(&r);
        Watch watch(request);
        request.send("x", "[label]", RRequest::WhenLost(whenLost), RRequest::Start(start));
        r.setStatus(IRSession::Error);
        if (whenLost == RRequest::GiveUp) {
            QCOMPARE(watch.finished.size(), 1);
            QCOMPARE(watch.end(), IRSession::Lost);
            r.setStatus(IRSession::Started);
            QCOMPARE(r.written.size(), 1);
            return;
        }
        QVERIFY(watch.finished.isEmpty());
        QCOMPARE(request.state(), RRequest::Waiting);
        r.setStatus(IRSession::Started);
        QCOMPARE(r.written.size(), 2);
        QCOMPARE(r.written.last().code, QStringLiteral("x"));
        r.finishNext();
        QCOMPARE(watch.finished.size(), 1);
        QCOMPARE(watch.end(), IRSession::Finished);
    }

    // At once to an R that is not there: nothing written, and the end is
    // told before send returns (or the request waits for the next R).
    void atOnceWithoutR()
    {
        FakeRSession r(IRSession::Stopped);
        RRequest request(&r);
        Watch watch(request);
        request.send("x", "[label]", RRequest::GiveUp, RRequest::AtOnce);
        QVERIFY(r.written.isEmpty());
        QCOMPARE(watch.finished.size(), 1);
        QCOMPARE(watch.end(), IRSession::Lost);

        request.send("x", "[label]", RRequest::AskAgain, RRequest::AtOnce);
        QCOMPARE(request.state(), RRequest::Waiting);
        r.setStatus(IRSession::Started);
        QCOMPARE(r.written.size(), 1);
    }

    // Without code the request only waits for R to be ready.
    void withoutCode()
    {
        FakeRSession r;
        RRequest request(&r);
        Watch watch(request);
        r.execute("busy", "[other]");
        request.send(QString(), "[label]", RRequest::AskAgain);
        QVERIFY(watch.finished.isEmpty());
        r.finishNext();
        QCOMPARE(watch.finished.size(), 1);
        QCOMPARE(r.written.size(), 1);
        QVERIFY(watch.sent.isEmpty());
    }

    void cancelled()
    {
        FakeRSession r(IRSession::Starting);
        RRequest request(&r);
        Watch watch(request);
        request.send("x", "[label]", RRequest::AskAgain);
        request.cancel();
        r.setStatus(IRSession::Started);
        QVERIFY(r.written.isEmpty());
        request.send("y", "[label]", RRequest::AskAgain);
        request.cancel();
        r.finishAll();
        QVERIFY(watch.finished.isEmpty());
        QCOMPARE(request.state(), RRequest::Idle);
    }
};

ORVO_TEST_MAIN(TestRRequest)
#include "tst_rrequest.moc"
