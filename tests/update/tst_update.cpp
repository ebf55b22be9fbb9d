#include "DialogUpdate.h"
#include "MinisignSignature.h"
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

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <thread>

namespace {
// A small HTTP server on loopback: "/archive" with its size, "/nosize"
// without, "/stall" that never sends its body, anything else 404.
class HttpServer : public QObject
{
public:
    QByteArray archive = QByteArray(300000, 'a');
    // More answers, by path.
    QHash<QByteArray, QByteArray> files;
    // Paths whose requests wait for release().
    QSet<QByteArray> held;
    int requests = 0;
    // Connections the client has not closed yet.
    int open = 0;

    HttpServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++open;
                connect(socket, &QTcpSocket::disconnected, this, [this] { --open; });
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request may come in pieces: it is answered once whole.
                    if (!socket->peek(socket->bytesAvailable()).contains("\r\n\r\n"))
                        return;
                    const QByteArray request = socket->readAll();
                    ++requests;
                    answer(socket, request.split(' ').value(1).split('?').first());
                });
            }
        });
    }
    QString url(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2")
            .arg(m_server.serverPort())
            .arg(QLatin1String(path));
    }
    void release()
    {
        held.clear();
        for (const auto &[socket, path] : std::exchange(m_waiting, {}))
            if (socket)
                answer(socket, path);
    }

private:
    void answer(QTcpSocket *socket, const QByteArray &path)
    {
        if (held.contains(path)) {
            m_waiting.emplace_back(socket, path);
            return;
        }
        if (path == "/archive") {
            socket->write(
                "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(archive.size()) +
                "\r\nConnection: close\r\n\r\n" + archive);
        } else if (path == "/nosize") {
            socket->write("HTTP/1.0 200 OK\r\nConnection: close\r\n\r\n" + archive);
        } else if (files.contains(path)) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " +
                          QByteArray::number(files.value(path).size()) +
                          "\r\nConnection: close\r\n\r\n" + files.value(path));
        } else if (path == "/stall") {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nabc");
            return;
        } else {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: "
                          "close\r\n\r\nnot found");
        }
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    std::vector<std::pair<QPointer<QTcpSocket>, QByteArray>> m_waiting;
};

// Runs `work` on a thread of its own while this one serves.
template <typename Work> auto offThread(Work work)
{
    std::optional<decltype(work())> result;
    std::atomic<bool> done{false};
    std::thread thread([&] {
        result = work();
        done = true;
    });
    // The transfers give up on their own; the server answers meanwhile.
    while (!done.load())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    thread.join();
    return *result;
}
} // namespace

// The update path's parts: the answer, signatures made by minisign, and
// transfers from a server on loopback, directly and through tinyproxy.
class TestUpdate : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }
    bool run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.setWorkingDirectory(m_dir.path());
        process.start(program, arguments);
        process.closeWriteChannel();
        return process.waitForFinished(30000) && process.exitCode() == 0;
    }
    QByteArray read(const QString &name)
    {
        QFile file(path(name));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    void write(const QString &name, const QByteArray &data)
    {
        QFile file(path(name));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(data);
    }

private slots:
    void responses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("changelog");
        QTest::newRow("first line only")
            << "https://x/u.zip|changelog:Fixes\nMore fixes" << true << "https://x/u.zip"
            << "Fixes";
        QTest::newRow("marker at the start") << "|changelog:Fixes" << true << ""
                                             << "Fixes";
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
        QVERIFY(run("minisign", {"-G", "-W", "-p", "key.pub", "-s", "key.sec"}));
        QVERIFY(run("minisign", {"-G", "-W", "-p", "other.pub", "-s", "other.sec"}));
        write("update.zip", QByteArray(100000, 'z') + "end");
        QVERIFY(run("minisign", {"-S", "-s", "key.sec", "-m", "update.zip", "-t", "ORVO 2.1"}));
        const QString key = QString::fromLatin1(read("key.pub"));
        const QByteArray signature = read("update.zip.minisig");
        QCOMPARE(MinisignSignature::verify(path("update.zip"), signature, key), QString());

        const auto flipped = [](QByteArray data, int index) {
            data[index] = char(data[index] ^ 1);
            return data;
        };
        QList<QByteArray> lines = signature.split('\n');
        // A byte of the signature itself, and of the trusted comment.
        QByteArray raw = QByteArray::fromBase64(lines.at(1));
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
        write("update.zip", flipped(read("update.zip"), 500));
        QCOMPARE(MinisignSignature::verify(path("update.zip"), signature, key),
                 QStringLiteral("the signature does not match the file"));
    }

    void downloads()
    {
        HttpServer server;
        QVERIFY(QDir().mkpath(path("dl")));
        UpdateTransfer transfer({}, {5, 1, 2});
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
            QString error;
            QCOMPARE(offThread([&] {
                         return transfer.download(url, path("dl/c.zip"), nullptr, nullptr, &error);
                     }),
                     UpdateTransfer::Failed);
            QVERIFY(!error.isEmpty());
            QCOMPARE(read("dl/c.zip"), QByteArray("older"));
        }
        QCOMPARE(QDir(path("dl")).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"a.zip", "b.zip", "c.zip"}));

        const std::atomic<bool> cancel{true};
        QCOMPARE(offThread([&] {
                     return transfer.download(server.url("/archive"), path("dl/d.zip"), nullptr,
                                              &cancel);
                 }),
                 UpdateTransfer::Failed);
        QVERIFY(!QFileInfo::exists(path("dl/d.zip")));
        QCOMPARE(transfer.download(server.url("/archive"), path("no/such/folder/e.zip"), nullptr,
                                   nullptr),
                 UpdateTransfer::CannotCreate);
        QCOMPARE(offThread([&] { return transfer.fetch(server.url("/missing")).has_value(); }),
                 false);
    }

    // The proxy as the options store it: the tunnel only when its key
    // exists, the login only with "proxyAuth".
    void proxySettings()
    {
        QSettings settings;
        settings.clear();
        settings.setValue("proxy", true);
        settings.setValue("proxyAddress", "proxy.example");
        settings.setValue("proxyPort", "8080");
        settings.setValue("proxyAuth", false);
        settings.setValue("proxyLogin", "ann");
        UpdateTransfer::Proxy proxy = UpdateTransfer::Proxy::fromSettings(settings);
        QVERIFY(proxy.enabled);
        QCOMPARE(proxy.port, 8080);
        QVERIFY(!proxy.tunnel.has_value());
        QVERIFY(!proxy.authenticate);
        settings.setValue("proxyTunnel", false);
        settings.setValue("proxyPort", "not a number");
        proxy = UpdateTransfer::Proxy::fromSettings(settings);
        QCOMPARE(proxy.tunnel, std::optional<bool>(false));
        QCOMPARE(proxy.port, 0);
        settings.clear();
    }

    // Through tinyproxy, with and without basic authentication.
    void proxy()
    {
        const QString config = path("tinyproxy.conf");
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
        tinyproxy.start("tinyproxy", {"-d", "-c", config});
        QVERIFY(tinyproxy.waitForStarted());
        QTcpSocket socket;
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
        const auto fetch = [&](const UpdateTransfer::Proxy &through) {
            return offThread(
                [&] { return UpdateTransfer(through).fetch(server.url("/archive"), &error); });
        };
        QVERIFY2(fetch(proxy).value_or(QByteArray()) == server.archive, qPrintable(error));
        proxy.password = "wrong";
        QVERIFY(!fetch(proxy).has_value());
        // Without authentication the login is not sent: refused.
        proxy.password = QStringLiteral("s3cret");
        proxy.authenticate = false;
        QVERIFY(!fetch(proxy).has_value());
        QCOMPARE(server.requests, 1);
        tinyproxy.kill();
        tinyproxy.waitForFinished();
    }

    // The dialog: the answer's pages, a signed download handed to the
    // updater, and every failure on the result page.
    void dialog()
    {
        HttpServer server;
        QVERIFY(run("minisign", {"-G", "-W", "-p", "dialog.pub", "-s", "dialog.sec"}));
        write("archive", server.archive);
        QVERIFY(run("minisign", {"-S", "-s", "dialog.sec", "-m", "archive"}));
        server.files.insert("/archive.minisig", read("archive.minisig"));
        server.files.insert("/check", server.url("/archive").toUtf8() + "|changelog:Fixes\nMore");
        // An updater that says it was started.
        const QString folder = path("app");
        QVERIFY(QDir().mkpath(folder));
        write("app/orvo-updater", "#!/bin/sh\necho \"$@\" > started\n");
        QFile(path("app/orvo-updater"))
            .setPermissions(QFileDevice::ExeOwner | QFileDevice::ReadOwner);

        DialogUpdate dialog;
        dialog.setApplicationFolder(folder);
        dialog.setPublicKey(QString::fromLatin1(read("dialog.pub")));
        const auto page = [&] { return dialog.pages()->currentWidget()->objectName(); };
        dialog.checkResult("no marker");
        QCOMPARE(page(), QStringLiteral("pageResult"));
        QCOMPARE(dialog.resultLabel()->text(), QStringLiteral("Your version is up to date!"));

        QSettings().setValue("updateUrl", server.url("/check"));
        QVERIFY(DialogUpdate::checkUrl().startsWith(server.url("/check") + "?version="));
        dialog.checkForUpdate();
        QCOMPARE(page(), QStringLiteral("pageChecking"));
        QTRY_COMPARE(page(), QStringLiteral("pageInfo"));
        QCOMPARE(dialog.changelog()->toPlainText(), QStringLiteral("Fixes"));
        QVERIFY(dialog.downloadButton()->isVisible() && !dialog.packageNote()->isVisible());

        QSignalSpy started(&dialog, &DialogUpdate::updaterStarted);
        dialog.downloadButton()->click();
        QCOMPARE(page(), QStringLiteral("pageDownload"));
        QTRY_COMPARE(started.size(), 1);
        QTRY_VERIFY(QFileInfo::exists(path("app/started")));
        QCOMPARE(read("app/started").trimmed(),
                 "--wait " + QByteArray::number(QCoreApplication::applicationPid()));
        QCOMPARE(read("app/update.zip"), server.archive);
        QCOMPARE(dialog.progressBar()->value(), 100);

        const struct
        {
            QString response;
            QString result;
        } failures[] = {
            {server.url("/missing") + "|changelog:x", "Error: Could not download the update."},
            {"|changelog:marker first", "Error: Could not download the update."},
            {server.url("/nosize") + "|changelog:x", "Error: The update is not authentic."},
        };
        for (const auto &failure : failures) {
            QFile::remove(path("app/update.zip"));
            dialog.checkResult(failure.response);
            dialog.downloadButton()->click();
            QTRY_COMPARE(page(), QStringLiteral("pageResult"));
            QCOMPARE(dialog.resultLabel()->text(), failure.result);
            QVERIFY(!QFileInfo::exists(path("app/update.zip")));
        }

        QSettings().setValue("updateUrl", QStringLiteral("http://127.0.0.1:1/check"));
        dialog.checkForUpdate();
        QTRY_COMPARE(dialog.resultLabel()->text(),
                     QStringLiteral("Error: Could not check for updates."));

        // Installed where the user cannot write: the package manager updates.
        dialog.setApplicationFolder(path("no/such/folder"));
        dialog.checkResult("u|changelog:x");
        QVERIFY(!dialog.downloadButton()->isVisible() && dialog.packageNote()->isVisible());
    }

    // One check at a time: asked again meanwhile, the dialog waits for the
    // answer under way; closed meanwhile, it stops the check and waits for it.
    void checkOnceAtATime()
    {
        HttpServer server;
        server.files.insert("/check", "no update");
        server.held.insert("/check");
        QSettings().setValue("updateUrl", server.url("/check"));
        auto dialog = std::make_unique<DialogUpdate>();
        const auto page = [&] { return dialog->pages()->currentWidget()->objectName(); };
        dialog->checkForUpdate();
        QTRY_COMPARE(server.requests, 1);
        dialog->checkForUpdate();
        QTest::qWait(300);
        QCOMPARE(server.requests, 1);
        server.release();
        QTRY_COMPARE(page(), QStringLiteral("pageResult"));
        QCOMPARE(server.requests, 1);

        // Once answered, the next request asks again.
        dialog->checkForUpdate();
        QCOMPARE(page(), QStringLiteral("pageChecking"));
        QTRY_COMPARE(page(), QStringLiteral("pageResult"));
        QCOMPARE(server.requests, 2);

        server.held.insert("/check");
        dialog->checkForUpdate();
        QTRY_COMPARE(server.requests, 3);
        QCOMPARE(server.open, 1);
        // Far sooner than the transfer would give up on its own.
        QElapsedTimer closing;
        closing.start();
        dialog.reset();
        QVERIFY(closing.elapsed() < 10000);
        QTRY_COMPARE_WITH_TIMEOUT(server.open, 0, 1000);
        QSettings().remove("updateUrl");
    }

    // The updater in a folder of its own: the new files replace the old,
    // and an archive that is not authentic or leaves its folder changes
    // nothing; ORVO starts again either way.
    void updater()
    {
        QVERIFY(run("minisign", {"-G", "-W", "-p", "updater.pub", "-s", "updater.sec"}));
        const QString folder = path("install/orvo");
        const auto prepare = [&] {
            QDir(path("install")).removeRecursively();
            QVERIFY(QDir().mkpath(folder));
            write("install/orvo/orvo", "#!/bin/sh\necho old > ../started\n");
            QFile(folder + "/orvo").setPermissions(QFileDevice::ExeOwner | QFileDevice::ReadOwner);
            write("install/orvo/data.txt", "old");
        };
        const auto archive = [&](const QList<QPair<QString, QByteArray>> &entries) {
            QuaZip zip(folder + "/update.zip");
            zip.open(QuaZip::mdCreate);
            for (const auto &entry : entries) {
                QuaZipNewInfo info(entry.first);
                info.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ExeOwner);
                QuaZipFile file(&zip);
                file.open(QIODevice::WriteOnly, info);
                file.write(entry.second);
            }
            zip.close();
            QVERIFY(
                run("minisign", {"-S", "-s", path("updater.sec"), "-m", folder + "/update.zip"}));
        };
        const auto update = [&] {
            QProcess process;
            process.start(QStringLiteral(ORVO_UPDATER),
                          {"--wait", "0", "--folder", folder, "--key", path("updater.pub")});
            process.waitForFinished(60000);
            // ORVO is started either way.
            if (!QTest::qWaitFor([&] { return QFileInfo::exists(path("install/started")); }, 10000))
                return -1;
            return process.exitCode();
        };
        const QList<QPair<QString, QByteArray>> newVersion{
            {"orvo", "#!/bin/sh\necho new > ../started\n"},
            {"data.txt", "new"},
            {"sub/x.txt", "x"}};

        prepare();
        archive(newVersion);
        QCOMPARE(update(), 0);
        QCOMPARE(read("install/orvo/data.txt"), QByteArray("new"));
        QCOMPARE(read("install/orvo/sub/x.txt"), QByteArray("x"));
        QCOMPARE(read("install/started").trimmed(), QByteArray("new"));
        QCOMPARE(
            QDir(path("install")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            (QStringList{"orvo", "started"}));
        QVERIFY(!QFileInfo::exists(folder + "/update.zip"));

        // Not authentic: a byte changed after signing.
        prepare();
        archive(newVersion);
        QByteArray zip = read("install/orvo/update.zip");
        zip[40] = char(zip[40] ^ 1);
        write("install/orvo/update.zip", zip);
        QCOMPARE(update(), 1);
        QCOMPARE(read("install/orvo/data.txt"), QByteArray("old"));
        QCOMPARE(read("install/started").trimmed(), QByteArray("old"));
        QVERIFY(!QFileInfo::exists(folder + "/update.zip"));

        // Signed, but a name that leaves the folder.
        prepare();
        archive({{"data.txt", "new"}, {"../evil.txt", "evil"}});
        QCOMPARE(update(), 1);
        QCOMPARE(read("install/orvo/data.txt"), QByteArray("old"));
        QVERIFY(!QFileInfo::exists(path("install/evil.txt")));
        QCOMPARE(
            QDir(path("install")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            (QStringList{"orvo", "started"}));
    }
};

ORVO_TEST_MAIN(TestUpdate)
#include "tst_update.moc"
