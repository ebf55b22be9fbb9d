/*
 * Exercises the update path piece by piece and then whole: the parsed answer, signatures and
 * versions, transfers, the dialog, and the real updater program on a made-up installation. The
 * HTTP server lives on the test's own thread, so transfers that block run on a second thread
 * through offThread() while this one answers them; the dialog is driven directly and watched with
 * the QTRY macros. One temporary folder holds the keys, archives and installed trees of the whole
 * run, and initTestCase() has to put the key pair there before anything can be signed. The folder
 * and the stored settings are shared between tests, so tests clear what an earlier row or test may
 * have left. The programs minisign and tinyproxy must be installed.
 */
#include "DialogUpdate.h"
#include "MinisignSignature.h"
#include "SignedUpdate.h"
#include "TestSupport.h"
#include "UpdateResponse.h"
#include "UpdateTransfer.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QVersionNumber>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <thread>

namespace {
// A small HTTP server on loopback: "/archive" with its size, "/nosize"
// without, "/stall" that never sends its body, "/short" that sends less than
// it says, anything else 404.
class HttpServer : public QObject
{
public:
    // The size matters to bounds(), which allows half of it, 150000 bytes, so that this body goes
    // over the limit.
    QByteArray archive = QByteArray(300000, 'a');
    // More answers, by path.
    QHash<QByteArray, QByteArray> files;
    // Redirects, by path: where to.
    QHash<QByteArray, QByteArray> moved;
    // Paths whose requests wait for release().
    QSet<QByteArray> held;
    // Paths whose body of 60 bytes comes 2 bytes a second.
    QSet<QByteArray> trickled;
    // The paths asked, in order.
    QByteArrayList asked;
    // Connections the client has not closed yet.
    int open = 0;

    // Everything runs in slots on the thread that made the server, so nothing is answered unless
    // that thread processes events.
    HttpServer()
    {
        // No port is given, so the system picks a free one; url() reads it back.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting clients, hence the loop until
            // null.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++open;
                // The count falls through events too, so tests wait for it with QTRY macros after
                // a client has gone.
                connect(socket, &QTcpSocket::disconnected, this, [this] { --open; });
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request may come in pieces: it is answered once whole.
                    if (!socket->peek(socket->bytesAvailable()).contains("\r\n\r\n"))
                        return;
                    // Until here the bytes were only peeked at, so a partial request stays in the
                    // buffer and is seen again in full when the rest arrives.
                    const QByteArray request = socket->readAll();
                    // "GET /check?version=2.0.2 HTTP/1.1" splits at the spaces into three, the
                    // second part is "/check?version=2.0.2", and the cut at "?" leaves "/check".
                    // Tests can so name a path without its query. It is noted before the answer,
                    // so held and stalled requests count as well.
                    asked << request.split(' ').value(1).split('?').first();
                    answer(socket, asked.last());
                });
            }
        });
    }
    // The path is appended right after the port, so it has to begin with a slash.
    QString url(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2")
            .arg(m_server.serverPort())
            .arg(QLatin1String(path));
    }
    void release()
    {
        // Cleared first, because answer() looks here again and would put the same requests back to
        // wait. Requests that come later are answered at once, until a test holds the path anew.
        held.clear();
        for (const auto &[socket, path] : std::exchange(m_waiting, {}))
            if (socket)
                answer(socket, path);
    }

private:
    // The order of the checks is a rule: held comes before trickled, and both before the fixed
    // answers, so a test can hold or slow down "/archive" although it has an answer of its own.
    // Every path that gets to the end has its connection closed, which "/nosize" and "/short"
    // depend on.
    void answer(QTcpSocket *socket, const QByteArray &path)
    {
        if (held.contains(path)) {
            m_waiting.emplace_back(socket, path);
            return;
        }
        if (trickled.contains(path)) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 60\r\nConnection: close\r\n\r\n");
            // A child of the socket, so it goes when the socket goes.
            auto *timer = new QTimer(socket);
            // The lambda keeps its own count, which is why it is mutable: 2 bytes a tick reach 60
            // after 30 ticks, about 30 seconds. Tests that expect a transfer to end in a few
            // seconds rely on this being much longer.
            connect(timer, &QTimer::timeout, socket, [socket, sent = 0]() mutable {
                socket->write("ab");
                if ((sent += 2) == 60)
                    socket->disconnectFromHost();
            });
            // A closed socket object lives on, so without this the timer would keep writing to it
            // until the count reached 60.
            connect(socket, &QTcpSocket::disconnected, timer, &QTimer::stop);
            timer->start(1000);
            return;
        }
        if (path == "/archive") {
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(archive.size()) +
                "\r\nConnection: close\r\n\r\n" + archive);
        } else if (path == "/nosize") {
            // With no Content-Length the closing of the connection marks the end of the body. The
            // client cannot know the size beforehand and has to count what arrives.
            socket->write("HTTP/1.0 200 OK\r\nConnection: close\r\n\r\n" + archive);
        } else if (files.contains(path)) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " +
                          QByteArray::number(files.value(path).size()) +
                          "\r\nConnection: close\r\n\r\n" + files.value(path));
        } else if (moved.contains(path)) {
            socket->write("HTTP/1.1 302 Found\r\nLocation: " + moved.value(path) +
                          "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        } else if (path == "/short") {
            // The connection closes after 500 of the 1000 promised bytes, so the client sees an
            // end that comes too early.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" +
                          QByteArray(500, 's'));
        } else if (path == "/stall") {
            // Returns without closing: 3 of 1000 bytes have come and the connection stays open, so
            // it is up to the client to give up.
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nabc");
            return;
        } else {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: "
                          "close\r\n\r\nnot found");
        }
        // Closes once the written data has gone out, so even the 300000 bytes of the archive are
        // not cut off.
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    // The pointers turn null when a socket is destroyed, so release() can pass over it.
    std::vector<std::pair<QPointer<QTcpSocket>, QByteArray>> m_waiting;
};

// Runs `work` on a thread of its own while this one serves.
template <typename Work> auto offThread(Work work)
{
    // An optional, so the type that `work` returns needs no default constructor. It is written on
    // the other thread before `done` is set, and read here after the join, so the two threads
    // never touch it at once.
    std::optional<decltype(work())> result;
    std::atomic<bool> done{false};
    std::thread thread([&] {
        result = work();
        done = true;
    });
    // The transfers give up on their own; the server answers meanwhile.
    while (!done.load())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    // Needed before returning: the thread refers to locals of this function, and destroying a
    // std::thread that was not joined ends the program.
    thread.join();
    return *result;
}

// Versions around the running one, as the trusted comment names them.
QString newerVersion()
{
    // A running 2.0.2 gives 2.0.3. Parts that are missing count as 0, so 2.1 would give 2.1.1.
    const QVersionNumber running = QVersionNumber::fromString(QStringLiteral(ORVO_VERSION));
    return QVersionNumber(running.majorVersion(), running.minorVersion(),
                          running.microVersion() + 1)
        .toString();
}
QString olderVersion()
{
    // Just the major number less one: a running 2.0.2 gives "1", which is older whatever follows.
    // The running major version has to be at least 1, as 0 would give "-1".
    return QString::number(QVersionNumber::fromString(QStringLiteral(ORVO_VERSION)).majorVersion() -
                           1);
}

using Entries = QList<QPair<QString, QByteArray>>;
} // namespace

// Lets the list travel in a QVariant, as the test data tables of updater() need. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(Entries)

// The update path's parts: the answer, signatures made by minisign, and
// transfers from a server on loopback, directly and through tinyproxy.
class TestUpdate : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Gives a name inside the temporary folder and creates nothing, so subfolders need mkpath()
    // before write() can put a file there.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    bool run(const QString &program, const QStringList &arguments)
    {
        // Relative names in the arguments, such as "key.pub", land in the temporary folder. The
        // result is false when the program does not start, takes over 30 seconds or exits with
        // anything but 0.
        QProcess process;
        process.setWorkingDirectory(m_dir.path());
        process.start(program, arguments);
        // A program that asks for input then meets the end of it instead of waiting until the time
        // limit.
        process.closeWriteChannel();
        return process.waitForFinished(30000) && process.exitCode() == 0;
    }
    // Empty for a file that is not there.
    QByteArray read(const QString &name)
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void write(const QString &name, const QByteArray &data)
    {
        // Replaces a file that is there. The file gets no right to execute, so scripts written
        // this way need setPermissions() before they can run.
        QFile file(path(name));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(data);
    }
    // Signs with the key of initTestCase, as a release would.
    bool sign(const QString &file, const QString &trustedComment)
    {
        // The signature goes beside the file, as its name with ".minisig" added. Signing the same
        // file again replaces it, so a test that needs both has to read the first one before.
        return run("minisign", {"-S", "-s", path("key.sec"), "-m", file, "-t", trustedComment});
    }
    QString publicKey() { return QString::fromLatin1(read("key.pub")); }

private slots:
    void initTestCase()
    {
        // -W makes a key without a password, so sign() runs without being asked for one. If this
        // fails, QtTest runs none of the test functions.
        QVERIFY(run("minisign", {"-G", "-W", "-p", "key.pub", "-s", "key.sec"}));
    }

    void responses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("changelog");
        // The text is cut at the first "|changelog:": what stands before it is the address, and
        // what follows, up to the line's end, is the changelog.
        QTest::newRow("first line only")
            << "https://x/u.zip|changelog:Fixes\nMore fixes" << true << "https://x/u.zip"
            << "Fixes";
        // The marker alone decides that there is an update, even with no address before it.
        // dialog() shows that such an answer fails later, at the download.
        QTest::newRow("marker at the start") << "|changelog:Fixes" << true << ""
                                             << "Fixes";
        // Text that looks like an address is not taken for one when the marker is absent: the
        // address stays empty.
        QTest::newRow("no marker") << "https://x/u.zip" << false << ""
                                   << "";
        QTest::newRow("empty") << "" << false << ""
                               << "";
        QTest::newRow("two markers") << "u|changelog:a|changelog:b" << true << "u"
                                     << "a|changelog:b";
    }
    void responses()
    {
        QFETCH(QString, text);
        QFETCH(bool, available);
        QFETCH(QString, url);
        QFETCH(QString, changelog);
        const UpdateResponse response = UpdateResponse::parse(text);
        QCOMPARE(response.available, available);
        QCOMPARE(response.url, url);
        QCOMPARE(response.changelog, changelog);
    }

    // Signatures made here with minisign; every alteration is refused.
    void signatures()
    {
        // A second key pair, for a signature that is valid but checked against the wrong key.
        QVERIFY(run("minisign", {"-G", "-W", "-p", "other.pub", "-s", "other.sec"}));
        write("update.zip", QByteArray(100000, 'z') + "end");
        QVERIFY(sign(path("update.zip"), "ORVO 2.1"));
        const QString key = publicKey();
        const QByteArray signature = read("update.zip.minisig");
        // verify() returns the reason for a refusal, so an empty string means the signature holds.
        QCOMPARE(MinisignSignature::verify(path("update.zip"), signature, key), QString());

        // Takes the data by value and turns over its lowest bit at one place, so the original
        // stays as it is and the length does not change.
        const auto flipped = [](QByteArray data, int index) {
            data[index] = char(data[index] ^ 1);
            return data;
        };
        // A minisign file has four lines: an untrusted comment, the signature in base64, the
        // trusted comment, and a second signature that covers the first one and the trusted
        // comment.
        QList<QByteArray> lines = signature.split('\n');
        // A byte of the signature itself, and of the trusted comment.
        QByteArray raw = QByteArray::fromBase64(lines.at(1));
        // The last byte belongs to the signature proper. The first ten hold the algorithm and the
        // key's id, and a change there would be refused for another reason than the one expected
        // here.
        lines[1] = flipped(raw, raw.size() - 1).toBase64();
        const QByteArray changedSignature = lines.join('\n');
        lines = signature.split('\n');
        lines[2] = "trusted comment: ORVO 9.9";
        const QByteArray changedComment = lines.join('\n');

        QCOMPARE(MinisignSignature::verify(path("update.zip"), changedSignature, key),
                 QStringLiteral("the signature does not match the file"));
        QCOMPARE(MinisignSignature::verify(path("update.zip"), changedComment, key),
                 QStringLiteral("the trusted comment was changed"));
        QCOMPARE(MinisignSignature::verify(path("update.zip"), signature,
                                           QString::fromLatin1(read("other.pub"))),
                 QStringLiteral("the signature was made with another key"));
        QCOMPARE(MinisignSignature::verify(path("update.zip"), QByteArray(), key),
                 QStringLiteral("the signature file is not a minisign signature"));
        // Comes last, because it overwrites the archive that the checks above need unchanged.
        write("update.zip", flipped(read("update.zip"), 500));
        QCOMPARE(MinisignSignature::verify(path("update.zip"), signature, key),
                 QStringLiteral("the signature does not match the file"));
    }

    // The trusted comment names the version an archive brings: only a
    // newer one passes, however well signed an older one is.
    void versions_data()
    {
        QTest::addColumn<QString>("comment");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("version");
        // The rows are measured against 2.0.2, which versions() passes in, and not against the
        // version being built. They stay right when that one moves on.
        QTest::newRow("newer") << "version:2.0.3" << int(SignedUpdate::Newer) << "2.0.3";
        QTest::newRow("among minisign's fields")
            << "timestamp:1700000000\tfile:update.zip\tversion:2.1" << int(SignedUpdate::Newer)
            << "2.1";
        // Compared as text "2.0.10" would come before "2.0.2", since "1" sorts before "2".
        QTest::newRow("newer by number, not by text")
            << "version:2.0.10" << int(SignedUpdate::Newer) << "2.0.10";
        QTest::newRow("the same") << "version:2.0.2" << int(SignedUpdate::NotNewer) << "2.0.2";
        QTest::newRow("older") << "version:2.0.1" << int(SignedUpdate::NotNewer) << "2.0.1";
        QTest::newRow("no version") << "ORVO 2.1" << int(SignedUpdate::NotNewer) << "";
        // The suffix makes it no plain number, so it is refused, yet the text is still reported as
        // the version.
        QTest::newRow("no number")
            << "version:2.1-beta" << int(SignedUpdate::NotNewer) << "2.1-beta";
        // With two version fields neither is believed, and the version stays empty, although the
        // first alone would have passed as newer.
        QTest::newRow("two versions")
            << "version:3.0\tversion:1.0" << int(SignedUpdate::NotNewer) << "";
    }
    void versions()
    {
        QFETCH(QString, comment);
        QFETCH(int, verdict);
        QFETCH(QString, version);
        // The content does not matter here, since the signed comment is what differs between the
        // rows.
        write("versioned.zip", "an archive");
        QVERIFY(sign(path("versioned.zip"), comment));
        // The signature is a real one in every row, so a refusal can come only from the comment.
        const SignedUpdate update = SignedUpdate::check(
            path("versioned.zip"), read("versioned.zip.minisig"), publicKey(), "2.0.2");
        QCOMPARE(int(update.verdict), verdict);
        QCOMPARE(update.version, version);
        // A reason is given exactly when the update is refused.
        QCOMPARE(update.problem.isEmpty(), verdict == SignedUpdate::Newer);
    }

    void downloads()
    {
        HttpServer server;
        QVERIFY(QDir().mkpath(path("dl")));
        // The same object makes every transfer below, so a failed or cancelled one must not spoil
        // the next.
        UpdateTransfer transfer({}, {5, 1, 2});
        // Atomic, because the transfer writes it on the other thread. It starts at -1 so that a 0
        // later on proves that progress was reported and not just left alone.
        std::atomic<int> percent{-1};
        QCOMPARE(offThread([&] {
                     return transfer.download(server.url("/archive"), path("dl/a.zip"), &percent,
                                              nullptr);
                 }),
                 UpdateTransfer::Succeeded);
        QCOMPARE(read("dl/a.zip"), server.archive);
        QCOMPARE(percent.load(), 100);

        // Without a size the bar stays at 0 until the end.
        percent = -1;
        QCOMPARE(offThread([&] {
                     return transfer.download(server.url("/nosize"), path("dl/b.zip"), &percent,
                                              nullptr);
                 }),
                 UpdateTransfer::Succeeded);
        QCOMPARE(percent.load(), 0);
        QCOMPARE(read("dl/b.zip"), server.archive);

        // A 404, a server that stalls, an address where nobody listens: no
        // file is left, and an older one stays.
        write("dl/c.zip", "older");
        for (const QString &url : {server.url("/missing"), server.url("/stall"),
                                   QStringLiteral("http://127.0.0.1:1/x")}) {
            // Declared inside the loop, so a reason left by one address cannot pass for that of
            // the next.
            QString error;
            QCOMPARE(offThread([&] {
                         return transfer.download(url, path("dl/c.zip"), nullptr, nullptr, &error);
                     }),
                     UpdateTransfer::Failed);
            QVERIFY(!error.isEmpty());
            QCOMPARE(read("dl/c.zip"), QByteArray("older"));
        }
        // Hidden files are listed too, so a partial file left under a temporary name would show
        // up.
        QCOMPARE(QDir(path("dl")).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"a.zip", "b.zip", "c.zip"}));

        // Already set when the transfer starts, so the download has to fail although the server
        // would answer it.
        const std::atomic<bool> cancel{true};
        QCOMPARE(offThread([&] {
                     return transfer.download(server.url("/archive"), path("dl/d.zip"), nullptr,
                                              &cancel);
                 }),
                 UpdateTransfer::Failed);
        QVERIFY(!QFileInfo::exists(path("dl/d.zip")));
        // Runs on this thread, so the server cannot answer meanwhile: the missing folder has to be
        // noticed without it. The result differs from Failed, which lets a caller tell a local
        // trouble from one of the network.
        QCOMPARE(transfer.download(server.url("/archive"), path("no/such/folder/e.zip"), nullptr,
                                   nullptr),
                 UpdateTransfer::CannotCreate);
        QCOMPARE(offThread([&] { return transfer.fetch(server.url("/missing")).has_value(); }),
                 false);
    }

    // Whatever the server sends, a transfer ends and keeps at most its bound:
    // more than that, less than it states, or too slowly, and it fails.
    void bounds_data()
    {
        QTest::addColumn<bool>("archive");
        QTest::addColumn<QByteArray>("path");
        // The first column chooses the call: false for fetch(), which returns the body, true for
        // download(), which writes a file. Both have limits of their own, so most cases appear
        // twice.
        QTest::newRow("answer over its bound, size stated") << false << QByteArray("/archive");
        QTest::newRow("answer over its bound, size not stated") << false << QByteArray("/nosize");
        QTest::newRow("answer trickles") << false << QByteArray("/trickle");
        QTest::newRow("archive over its bound, size stated") << true << QByteArray("/archive");
        QTest::newRow("archive over its bound, size not stated") << true << QByteArray("/nosize");
        QTest::newRow("archive shorter than stated") << true << QByteArray("/short");
        QTest::newRow("archive trickles") << true << QByteArray("/trickle");
    }
    void bounds()
    {
        QFETCH(bool, archive);
        // This local hides the method path(), which is why the calls below say this->path().
        QFETCH(QByteArray, path);
        HttpServer server;
        server.trickled.insert("/trickle");
        UpdateTransfer::Limits limits;
        // The trickle brings 2 bytes a second, which is above 1, so it is the limit of 3 seconds
        // that has to end it.
        limits.lowSpeed = 1;
        limits.answerSeconds = limits.archiveSeconds = 3;
        // 300000 / 2 = 150000 bytes. The 500 bytes of "/short" and the 60 of "/trickle" stay far
        // below, so those rows cannot fail for their size.
        limits.answerBytes = limits.archiveBytes = server.archive.size() / 2;
        UpdateTransfer transfer({}, limits);
        const QString url = server.url(path.constData());
        QString error;
        if (archive) {
            // A failed download leaves an older file in place, so one from before would upset the
            // check that none exists.
            QFile::remove(this->path("bounded.zip"));
            QCOMPARE(offThread([&] {
                         return transfer.download(url, this->path("bounded.zip"), nullptr, nullptr,
                                                  &error);
                     }),
                     UpdateTransfer::Failed);
            QVERIFY(!QFileInfo::exists(this->path("bounded.zip")));
        } else {
            QVERIFY(!offThread([&] { return transfer.fetch(url, &error); }).has_value());
        }
        QVERIFY(!error.isEmpty());
    }

    // A failed transfer says why, in words a user can act on.
    void reasons_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<QString>("reason");
        // A url that begins with a slash is completed by reasons() with the server's address,
        // whose port is not known while the table is made. An empty proxy column means a direct
        // connection.
        QTest::newRow("HTTP status") << "/missing"
                                     << ""
                                     << "127.0.0.1 answered with HTTP status 404.";
        QTest::newRow("time-out") << "/stall"
                                  << ""
                                  << "Time-out: 127.0.0.1 did not answer in time.";
        QTest::newRow("nobody listens") << "http://127.0.0.1:1/x"
                                        << ""
                                        << "Cannot connect to 127.0.0.1.";
        // Names under ".invalid" are reserved and never resolve, so the row does not depend on the
        // network it runs in.
        QTest::newRow("name not found") << "http://orvo-update.invalid/x"
                                        << ""
                                        << "Name not found: orvo-update.invalid.";
        // The archive itself could be had, so the message has to name the proxy and its port, not
        // the server.
        QTest::newRow("proxy not listening") << "/archive"
                                             << "127.0.0.1"
                                             << "Cannot connect to the proxy 127.0.0.1:1.";
        QTest::newRow("proxy name not found") << "/archive"
                                              << "no-such-proxy.invalid"
                                              << "Proxy name not found: no-such-proxy.invalid.";
    }
    void reasons()
    {
        QFETCH(QString, url);
        QFETCH(QString, proxy);
        QFETCH(QString, reason);
        HttpServer server;
        UpdateTransfer::Proxy through;
        through.enabled = !proxy.isEmpty();
        through.address = proxy;
        // Used by the rows that name a proxy. Nothing is expected to listen on port 1, and it is
        // the ":1" in the expected message.
        through.port = 1;
        UpdateTransfer transfer(through, {5, 1, 2});
        const QString address = url.startsWith('/') ? server.url(url.toLatin1().constData()) : url;
        QString error;
        QVERIFY(!offThread([&] { return transfer.fetch(address, &error); }).has_value());
        // The whole sentence is compared, so a change of wording in the transfer has to be made in
        // the table too.
        QCOMPARE(error, reason);
    }

    // Only http and https, after a redirect too: an answer that names a
    // file, or a server that redirects to one, reads nothing.
    void addresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        // Just the address is made here; addresses() writes the file before it is asked for.
        const QString secret = QUrl::fromLocalFile(path("secret")).toString();
        QTest::newRow("file") << secret << false;
        QTest::newRow("redirect to a file") << "/to-file" << false;
        QTest::newRow("redirect on the server") << "/to-archive" << true;
    }
    void addresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        HttpServer server;
        // The file has to exist and be readable: otherwise a transfer that did follow the address
        // would fail as well, and the test would prove nothing.
        write("secret", "secret");
        const QString address = url.startsWith('/') ? server.url(url.toLatin1().constData()) : url;
        server.moved.insert("/to-file", QUrl::fromLocalFile(path("secret")).toEncoded());
        // A target without a host, so the client has to resolve it against the address it asked.
        server.moved.insert("/to-archive", "/archive");
        UpdateTransfer transfer({}, {5, 1, 2});
        const QByteArray expected = allowed ? server.archive : QByteArray();
        // A refused fetch has no value and becomes an empty array here, so one comparison serves
        // both outcomes.
        QCOMPARE(offThread([&] { return transfer.fetch(address); }).value_or(QByteArray()),
                 expected);
        // As a failed download keeps an older file, one left by an earlier row would be read as
        // this row's result.
        QFile::remove(path("fetched.zip"));
        QCOMPARE(offThread([&] {
                     return transfer.download(address, path("fetched.zip"), nullptr, nullptr);
                 }),
                 allowed ? UpdateTransfer::Succeeded : UpdateTransfer::Failed);
        // read() gives nothing for a missing file, so a refused row also proves that no content
        // was written.
        QCOMPARE(read("fetched.zip"), expected);
    }

    // The proxy as the options store it: the tunnel only when its key
    // exists, the login only with "proxyAuth".
    void proxySettings()
    {
        QSettings settings;
        // Starts from nothing and ends so, since other tests use the same stored settings.
        settings.clear();
        settings.setValue("proxy", true);
        settings.setValue("proxyAddress", "proxy.example");
        // Stored as text and read as a number; text that is no number gives 0, as the second half
        // shows.
        settings.setValue("proxyPort", "8080");
        settings.setValue("proxyAuth", false);
        settings.setValue("proxyLogin", "ann");
        UpdateTransfer::Proxy proxy = UpdateTransfer::Proxy::fromSettings(settings);
        QVERIFY(proxy.enabled);
        QCOMPARE(proxy.port, 8080);
        // The tunnel has three states: no key leaves it unset, and a stored false, further down,
        // is a choice of its own and not the same as unset.
        QVERIFY(!proxy.tunnel.has_value());
        QVERIFY(!proxy.authenticate);
        settings.setValue("proxyTunnel", false);
        settings.setValue("proxyPort", "not a number");
        // The values are taken at the time of the call, so the changed settings need a second
        // read.
        proxy = UpdateTransfer::Proxy::fromSettings(settings);
        QCOMPARE(proxy.tunnel, std::optional<bool>(false));
        QCOMPARE(proxy.port, 0);
        settings.clear();
    }

    // Through tinyproxy, with and without basic authentication.
    void proxy()
    {
        const QString config = path("tinyproxy.conf");
        // Has the system name a free port for the configuration below. It must be closed again
        // before tinyproxy can listen there.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const quint16 port = probe.serverPort();
        probe.close();
        write("tinyproxy.conf", QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 30\n"
                                               "Allow 127.0.0.1\nBasicAuth orvo s3cret\n"
                                               "LogLevel Error\nMaxClients 20\n")
                                    .arg(port)
                                    .toUtf8());
        QProcess tinyproxy;
        // With -d tinyproxy stays in the foreground, so this process is the proxy itself and
        // kill() reaches it.
        tinyproxy.start("tinyproxy", {"-d", "-c", config});
        QVERIFY(tinyproxy.waitForStarted());
        QTcpSocket socket;
        // A started process may not listen yet, so connecting is tried again and again for up to
        // 10 seconds.
        QVERIFY(QTest::qWaitFor(
            [&] {
                socket.connectToHost(QHostAddress::LocalHost, port);
                return socket.waitForConnected(200);
            },
            10000));
        socket.close();

        HttpServer server;
        UpdateTransfer::Proxy proxy;
        proxy.enabled = true;
        proxy.address = "127.0.0.1";
        proxy.port = port;
        proxy.authenticate = true;
        proxy.login = "orvo";
        proxy.password = QStringLiteral("s3cret");
        QString error;
        // Makes a new transfer for each call, because the cases below change the proxy's settings
        // in between. `error` is shared and holds the reason of the latest failure.
        const auto fetch = [&](const UpdateTransfer::Proxy &through) {
            return offThread(
                [&] { return UpdateTransfer(through).fetch(server.url("/archive"), &error); });
        };
        // Compared inside QVERIFY2 so that a failure prints the transfer's reason and not 300000
        // bytes.
        QVERIFY2(fetch(proxy).value_or(QByteArray()) == server.archive, qPrintable(error));
        proxy.password = "wrong";
        QVERIFY(!fetch(proxy).has_value());
        // tinyproxy refuses a login with 401, not with 407.
        QCOMPARE(error, QStringLiteral("127.0.0.1 answered with HTTP status 401 (through the "
                                       "proxy 127.0.0.1:%1).")
                            .arg(port));
        // Through a tunnel, the refusal is the proxy's own.
        proxy.tunnel = true;
        // The password is still the wrong one. Without a tunnel the 401 is put down to the
        // server's address, as it comes in place of the server's answer; with one it comes while
        // the tunnel is being set up, before the server is involved.
        QVERIFY(!fetch(proxy).has_value());
        QCOMPARE(error,
                 QStringLiteral("The proxy 127.0.0.1:%1 answered with HTTP status 401.").arg(port));
        // Back to unset, so that the next case differs from the first, successful one in nothing
        // but the missing login.
        proxy.tunnel.reset();
        // Without authentication the login is not sent: refused.
        proxy.password = QStringLiteral("s3cret");
        proxy.authenticate = false;
        QVERIFY(!fetch(proxy).has_value());
        // Of the four fetches the first alone reached the server; the three refused ones ended at
        // the proxy.
        QCOMPARE(server.asked.size(), 1);
        tinyproxy.kill();
        tinyproxy.waitForFinished();
    }

    // The dialog: the answer's pages, a signed download handed to the
    // updater, and every failure on the result page. ORVO as installed: the
    // updater in the helper folder is told which folder to replace.
    void dialog()
    {
        HttpServer server;
        write("archive", server.archive);
        // The same bytes are signed twice, and the second signature replaces the first, so the
        // older one is stored before it is made. "/old" and "/archive" then differ only in the
        // version their signatures name.
        QVERIFY(sign(path("archive"), "version:" + olderVersion()));
        server.files.insert("/old", server.archive);
        server.files.insert("/old.minisig", read("archive.minisig"));
        QVERIFY(sign(path("archive"), "version:" + newerVersion()));
        server.files.insert("/archive.minisig", read("archive.minisig"));
        // The same form as a real answer. The query that checkUrl() adds is cut off by the server,
        // so the plain path is enough.
        server.files.insert("/check", server.url("/archive").toUtf8() + "|changelog:Fixes\nMore");
        // An updater that says it was started.
        const QString folder = path("tree/bin");
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(path("tree/libexec/orvo")));
        // "started" is a relative name, so the place where it turns up also shows in which folder
        // the updater was run.
        write("tree/libexec/orvo/orvo-updater", "#!/bin/sh\necho \"$@\" > started\n");
        QFile(path("tree/libexec/orvo/orvo-updater"))
            .setPermissions(QFileDevice::ExeOwner | QFileDevice::ReadOwner);

        DialogUpdate dialog;
        dialog.setApplicationFolder(folder);
        dialog.setHelperFolder(path("tree/libexec/orvo"));
        dialog.setPublicKey(publicKey());
        const auto page = [&] { return dialog.pages()->currentWidget()->objectName(); };
        // Hands an answer straight to the dialog, with no request behind it.
        dialog.checkResult("no marker");
        QCOMPARE(page(), QStringLiteral("pageResult"));
        QCOMPARE(dialog.resultLabel()->text(), QStringLiteral("Your version is up to date!"));

        QSettings().setValue("updateUrl", server.url("/check"));
        QVERIFY(DialogUpdate::checkUrl().startsWith(server.url("/check") + "?version="));
        dialog.checkForUpdate();
        // Holds for certain, as the server shares this thread and cannot answer before events are
        // processed again, which QTRY_COMPARE does next.
        QCOMPARE(page(), QStringLiteral("pageChecking"));
        QTRY_COMPARE(page(), QStringLiteral("pageInfo"));
        QCOMPARE(dialog.changelog()->toPlainText(), QStringLiteral("Fixes"));
        QVERIFY(dialog.downloadButton()->isVisible() && !dialog.packageNote()->isVisible());

        // Has to be listening before the click, or an early signal would be missed.
        QSignalSpy started(&dialog, &DialogUpdate::updaterStarted);
        dialog.downloadButton()->click();
        QCOMPARE(page(), QStringLiteral("pageDownload"));
        QTRY_COMPARE(started.size(), 1);
        // The signal tells of the start alone; the file comes later, when the script has run.
        QTRY_VERIFY(QFileInfo::exists(path("tree/bin/started")));
        // The updater is told to wait for this very process, whose files it is to replace, and
        // then which folder to work on.
        QCOMPARE(read("tree/bin/started").trimmed(),
                 "--wait " + QByteArray::number(QCoreApplication::applicationPid()) + " --folder " +
                     QFile::encodeName(folder));
        // The checked archive stays in the application's folder, where the updater takes it from.
        QCOMPARE(read("tree/bin/update.zip"), server.archive);
        QCOMPARE(dialog.progressBar()->value(), 100);

        // The first address gives a 404 and the second answer has no address at all. "/nosize"
        // delivers an archive but has no ".minisig" beside it, so the signature is what is
        // missing. "/old" is correctly signed, for a version that is too old.
        const struct
        {
            QString response;
            QString result;
        } failures[] = {
            {server.url("/missing") + "|changelog:x", "Error: Could not download the update."},
            {"|changelog:marker first", "Error: Could not download the update."},
            {server.url("/nosize") + "|changelog:x", "Error: The update is not authentic."},
            {server.url("/old") + "|changelog:x",
             "Error: The update is not newer than this version."},
        };
        for (const auto &failure : failures) {
            // The success above left its archive here, and it would break the check at the end of
            // the loop.
            QFile::remove(path("tree/bin/update.zip"));
            dialog.checkResult(failure.response);
            dialog.downloadButton()->click();
            QTRY_COMPARE(page(), QStringLiteral("pageResult"));
            QCOMPARE(dialog.resultLabel()->text(), failure.result);
            QVERIFY(!QFileInfo::exists(path("tree/bin/update.zip")));
        }

        QSettings().setValue("updateUrl", QStringLiteral("http://127.0.0.1:1/check"));
        dialog.checkForUpdate();
        // A failed check shows a second line with the transfer's own reason, the same sentence
        // that reasons() expects.
        QTRY_COMPARE(dialog.resultLabel()->text(),
                     QStringLiteral("Error: Could not check for updates.\n"
                                    "Cannot connect to 127.0.0.1."));

        // Installed where the user cannot write: the package manager updates.
        dialog.setApplicationFolder(path("no/such/folder"));
        // The address is never asked for: the dialog judges by the folder alone and offers no
        // download.
        dialog.checkResult("u|changelog:x");
        QVERIFY(!dialog.downloadButton()->isVisible() && dialog.packageNote()->isVisible());
    }

    // Cancel stops the transfer under way in every phase, and so does
    // closing the dialog, however slowly the server trickles.
    void cancel_data()
    {
        QTest::addColumn<QByteArray>("trickled");
        QTest::addColumn<bool>("close");
        // Three phases with two ways to stop each, so six rows.
        for (const char *phase : {"/check", "/archive", "/archive.minisig"}) {
            QTest::addRow("%s, Cancel", phase) << QByteArray(phase) << false;
            QTest::addRow("%s, closed", phase) << QByteArray(phase) << true;
        }
    }
    void cancel()
    {
        QFETCH(QByteArray, trickled);
        QFETCH(bool, close);
        HttpServer server;
        // Goes before the other answers, so the chosen phase hangs while those before it finish at
        // once. For "/archive.minisig" the archive arrives whole and the signature trickles.
        server.trickled.insert(trickled);
        server.files.insert("/archive.minisig", "no signature");
        QSettings().setValue("updateUrl", server.url("/check"));
        QVERIFY(QDir().mkpath(path("cancel")));
        auto dialog = std::make_unique<DialogUpdate>();
        dialog->setApplicationFolder(path("cancel"));
        const bool checking = trickled == "/check";
        if (checking) {
            dialog->checkForUpdate();
        } else {
            dialog->checkResult(server.url("/archive") + "|changelog:x");
            dialog->downloadButton()->click();
        }
        // Waits until the server has the request of this phase, so the stop comes in the middle of
        // the transfer and not before it.
        QTRY_VERIFY(server.asked.contains(trickled));
        QCOMPARE(server.open, 1);
        if (close) {
            QElapsedTimer closing;
            closing.start();
            dialog.reset();
            // Destroying the dialog has to wait for its transfer, yet the trickle would go on for
            // about 30 seconds, so less than 5 shows that it was stopped.
            QVERIFY(closing.elapsed() < 5000);
        } else if (checking) {
            // Looked up by its object name, which gives null if the button is renamed, hence the
            // check.
            auto *stop = dialog->findChild<QPushButton *>("buttonCheckCancel");
            QVERIFY(stop);
            stop->click();
            // Cancelling a check just closes the dialog, while a cancelled download, below, ends
            // on the result page with a message.
            QVERIFY(!dialog->isVisible());
        } else {
            dialog->cancelButton()->click();
            QTRY_COMPARE(dialog->resultLabel()->text(),
                         QStringLiteral("The download was cancelled."));
        }
        // The server itself would close only after some 30 seconds, so a connection gone within 3
        // was closed by the client.
        QTRY_COMPARE_WITH_TIMEOUT(server.open, 0, 3000);
        QVERIFY(!QFileInfo::exists(path("cancel/update.zip")));
        // Later tests must not ask a server that has stopped with this one.
        QSettings().remove("updateUrl");
    }

    // One check at a time: asked again meanwhile, the dialog waits for the
    // answer under way; closed meanwhile, it stops the check and waits for it.
    void checkOnceAtATime()
    {
        HttpServer server;
        server.files.insert("/check", "no update");
        // Keeps the first check without an answer, so that the second call below really meets one
        // under way.
        server.held.insert("/check");
        QSettings().setValue("updateUrl", server.url("/check"));
        auto dialog = std::make_unique<DialogUpdate>();
        const auto page = [&] { return dialog->pages()->currentWidget()->objectName(); };
        dialog->checkForUpdate();
        QTRY_COMPARE(server.asked.size(), 1);
        dialog->checkForUpdate();
        // Also ends the holding of "/check", so the later check is answered without another
        // release.
        server.release();
        QTRY_COMPARE(page(), QStringLiteral("pageResult"));
        // Both calls were served by one request.
        QCOMPARE(server.asked.size(), 1);

        // Once answered, the next request asks again.
        dialog->checkForUpdate();
        QCOMPARE(page(), QStringLiteral("pageChecking"));
        QTRY_COMPARE(page(), QStringLiteral("pageResult"));
        QCOMPARE(server.asked.size(), 2);

        // From here on nobody releases the request, so nothing but the dialog can end it.
        server.held.insert("/check");
        dialog->checkForUpdate();
        QTRY_COMPARE(server.asked.size(), 3);
        QCOMPARE(server.open, 1);
        // Far sooner than the transfer would give up on its own.
        QElapsedTimer closing;
        closing.start();
        dialog.reset();
        QVERIFY(closing.elapsed() < 10000);
        // The dialog is gone already; this gives the server's side the events it needs to notice
        // the closed connection.
        QTRY_COMPARE_WITH_TIMEOUT(server.open, 0, 1000);
        QSettings().remove("updateUrl");
    }

    // The real updater on a folder of its own: the new files replace the old,
    // and an archive that is not authentic, leaves its folder, is not newer
    // or holds no ORVO that runs as the signed version changes nothing. ORVO
    // starts again either way, and what else the folder held stays.
    void updater_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("executable");
        QTest::addColumn<bool>("tampered");
        QTest::addColumn<bool>("installed");
        // A script in place of the program. Asked for --version it prints a line such as "ORVO
        // 2.0.3" and does nothing more; started normally it writes "new" beside its folder, so a
        // version check cannot be mistaken for the restart.
        const auto orvo = [](const QString &says) {
            return QPair<QString, QByteArray>(
                "orvo", "#!/bin/sh\n[ \"$1\" = --version ] && { echo 'ORVO " + says.toUtf8() +
                            "'; exit 0; }\necho new > ../started\n");
        };
        const QString newer = newerVersion(), older = olderVersion();
        // "sub/x.txt" is in a folder that the installation does not have, so the updater has to
        // create it.
        const Entries version{orvo(newer), {"data.txt", "new"}, {"sub/x.txt", "x"}};
        QTest::newRow("newer") << version << newer << true << false << true;
        QTest::newRow("not authentic") << version << newer << true << true << false;
        // Taken literally the name would put evil.txt beside the installation's folder, where
        // updater() lists what is there at the end. The signature is good, so it is the name that
        // has to be refused.
        QTest::newRow("leaves its folder")
            << Entries{orvo(newer), {"data.txt", "new"}, {"../evil.txt", "evil"}} << newer << true
            << false << false;
        QTest::newRow("older") << Entries{orvo(older), {"data.txt", "new"}} << older << true
                               << false << false;
        QTest::newRow("the same") << Entries{orvo(ORVO_VERSION), {"data.txt", "new"}}
                                  << QStringLiteral(ORVO_VERSION) << true << false << false;
        QTest::newRow("no orvo") << Entries{{"data.txt", "new"}} << newer << true << false << false;
        // The same entries and signature as in the row that installs; the missing right to execute
        // is the one difference.
        QTest::newRow("orvo not executable") << version << newer << false << false << false;
        // The signed comment promises the newer version but the program names the older one, so
        // the signature alone is not enough.
        QTest::newRow("orvo says another version")
            << Entries{orvo(older), {"data.txt", "new"}} << newer << true << false << false;
    }
    void updater()
    {
        QFETCH(Entries, entries);
        QFETCH(QString, version);
        QFETCH(bool, executable);
        QFETCH(bool, tampered);
        QFETCH(bool, installed);
        const QString folder = path("install/orvo");
        // Each row starts with a new tree, or "started" from the row before would be read as this
        // row's result.
        QDir(path("install")).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        write("install/orvo/orvo", "#!/bin/sh\necho old > ../started\n");
        QFile(folder + "/orvo").setPermissions(QFileDevice::ExeOwner | QFileDevice::ReadOwner);
        write("install/orvo/data.txt", "old");
        // In no archive, so it has to survive an installation as well as a refusal.
        write("install/orvo/other-program", "not ORVO's");

        QuaZip zip(folder + "/update.zip");
        QVERIFY(zip.open(QuaZip::mdCreate));
        for (const auto &entry : entries) {
            QuaZipNewInfo info(entry.first);
            // The rights are stored in the archive and apply to all entries of a row, data files
            // included.
            info.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                (executable ? QFileDevice::ExeOwner : QFileDevice::Permissions()));
            // An archive takes one open entry at a time; this one is closed by its destructor at
            // the end of each pass, before the next is opened.
            QuaZipFile file(&zip);
            file.open(QIODevice::WriteOnly, info);
            file.write(entry.second);
        }
        // Writes the archive's directory at its end, so the file is complete, and can be signed,
        // only after this.
        zip.close();
        QVERIFY(sign(folder + "/update.zip", "version:" + version));
        if (tampered) {
            QByteArray bytes = read("install/orvo/update.zip");
            // Changed after signing and by one bit, so the size and the signature file stay as
            // they were.
            bytes[40] = char(bytes[40] ^ 1);
            write("install/orvo/update.zip", bytes);
        }

        QProcess process;
        // No dialog is about to quit here, so 0 takes the place of its process id. The key made by
        // initTestCase() is passed in, because the archives are signed with it.
        process.start(QStringLiteral(ORVO_UPDATER),
                      {"--wait", "0", "--folder", folder, "--key", path("key.pub")});
        QVERIFY(process.waitForFinished(60000));
        // A refusal is an exit code of 1, even though the old ORVO is started again.
        QCOMPARE(process.exitCode(), installed ? 0 : 1);
        // ORVO is started either way. It runs on its own, so the file may
        // exist before its line is written.
        QTRY_COMPARE(read("install/started").trimmed(), installed ? "new" : "old");
        QCOMPARE(read("install/orvo/data.txt"), installed ? "new" : "old");
        // The empty text also stands for a missing file, which is what a refused update has to
        // leave.
        QCOMPARE(read("install/orvo/sub/x.txt"), installed ? "x" : "");
        QCOMPARE(read("install/orvo/other-program"), QByteArray("not ORVO's"));
        // Names the whole content of the outer folder, hidden entries too, so a leftover working
        // folder or an evil.txt outside the installation would fail it.
        QCOMPARE(
            QDir(path("install")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            (QStringList{"orvo", "started"}));
        // The archive and its signature go in either case, so a refused one is not left to be
        // tried again.
        QCOMPARE(QDir(folder).entryList({"update.zip*"}), QStringList());
    }
};

// The moc file has to be included after the class, because a class with Q_OBJECT that is defined
// in a source file has its generated code compiled here.
ORVO_TEST_MAIN(TestUpdate)
#include "tst_update.moc"
