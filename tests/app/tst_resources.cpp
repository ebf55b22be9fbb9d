#include "TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>

namespace {
QStringList capturedWarnings;

void captureWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        capturedWarnings << message;
}

QString styleSheet()
{
    QFile file(QStringLiteral(":/resources/style.qss"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}
} // namespace

class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void everyImageIsCompiledIn_data()
    {
        QTest::addColumn<QString>("path");
        const QStringList images = {":/resources/about.png",
                                    ":/resources/about_window.png",
                                    ":/resources/app.png",
                                    ":/resources/back.png",
                                    ":/resources/bullet_feed.png",
                                    ":/resources/cancel.png",
                                    ":/resources/clean.png",
                                    ":/resources/close.png",
                                    ":/resources/cog.png",
                                    ":/resources/console.png",
                                    ":/resources/error.png",
                                    ":/resources/exit.png",
                                    ":/resources/help.png",
                                    ":/resources/link_break.png",
                                    ":/resources/open-folder.png",
                                    ":/resources/open.png",
                                    ":/resources/options.png",
                                    ":/resources/reload.png",
                                    ":/resources/save-data.png",
                                    ":/resources/start.png",
                                    ":/resources/stop.png",
                                    ":/resources/submit.png",
                                    ":/resources/terminal.png",
                                    ":/resources/update.png",
                                    ":/resources/zoom.png",
                                    ":/program-chooser/images/execute.png",
                                    ":/program-chooser/images/refresh.png",
                                    ":/program-chooser/images/remove.png",
                                    ":/program-chooser/images/update.png",
                                    ":/program-viewer/images/sequence-end.png",
                                    ":/program-viewer/images/sequence-gui.png",
                                    ":/program-viewer/images/sequence-report.png",
                                    ":/program-viewer/images/sequence-script.png",
                                    ":/sequence-end/images/exit.png",
                                    ":/sequence-end/images/open.png",
                                    ":/sequence-end/images/restart.png",
                                    ":/sequence-gui/images/continue.png",
                                    ":/sequence-gui/images/error.png",
                                    ":/sequence-gui/images/file.png",
                                    ":/sequence-report/images/continue.png",
                                    ":/sequence-report/images/details.png",
                                    ":/sequence-report/images/save.png",
                                    ":/sequence-report/images/text.png",
                                    ":/sequence-report/images/view.png",
                                    ":/sequence-script/images/timer.png"};
        for (const QString &image : images)
            QTest::newRow(qPrintable(image)) << image;
    }
    void everyImageIsCompiledIn()
    {
        QFETCH(QString, path);
        const QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path));
        QVERIFY(image.width() >= 16 && image.height() >= 16);
    }

    void backgroundImagesKeepTheirSize()
    {
        // Style sheet backgrounds are drawn unscaled.
        QCOMPARE(QImage(QStringLiteral(":/resources/about_window.png")).size(), QSize(622, 280));
        QCOMPARE(QImage(QStringLiteral(":/resources/error.png")).size(), QSize(16, 16));
    }

    void styleSheetParsesAndResolvesItsImages()
    {
        const QString css = styleSheet();
        QVERIFY(!css.isEmpty());

        const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
        auto matches = url.globalMatch(css);
        int urls = 0;
        while (matches.hasNext()) {
            const QString path = matches.next().captured(1);
            QVERIFY2(!QImage(path).isNull(), qPrintable(path));
            ++urls;
        }
        QCOMPARE(urls, 3);

        capturedWarnings.clear();
        const auto previous = qInstallMessageHandler(captureWarnings);
        qApp->setStyleSheet(css);
        QWidget widget;
        widget.setObjectName(QStringLiteral("topbar"));
        widget.ensurePolished();
        qInstallMessageHandler(previous);
        qApp->setStyleSheet(QString());
        QVERIFY2(capturedWarnings.isEmpty(), qPrintable(capturedWarnings.join(QLatin1Char('\n'))));
    }

    void styleSheetStylesEveryNamedWidget()
    {
        const QString css = styleSheet();
        const QStringList names = {"nicebutton",
                                   "lineeditclear",
                                   "topbar",
                                   "topbar-title",
                                   "topbar-message",
                                   "about",
                                   "options",
                                   "options_title",
                                   "options_firstime",
                                   "console_topbar",
                                   "console_text",
                                   "console_input",
                                   "sidebar-title",
                                   "sidebar-list",
                                   "home",
                                   "home-folders",
                                   "home-title",
                                   "home-open",
                                   "home-recent-title",
                                   "home-list-container",
                                   "home-list",
                                   "viewer-form-scroll",
                                   "viewer-form",
                                   "viewer-form-bottombar",
                                   "viewer-form-submit",
                                   "viewer-script",
                                   "viewer-report",
                                   "viewer-end",
                                   "viewer-message"};
        for (const QString &name : names) {
            const QRegularExpression selector(QStringLiteral("#") +
                                              QRegularExpression::escape(name) +
                                              QStringLiteral("[\\s,:{]"));
            QVERIFY2(selector.match(css).hasMatch(), qPrintable(name));
        }
    }
};

ORVO_TEST_MAIN(TestResources)
#include "tst_resources.moc"
