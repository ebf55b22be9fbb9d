/*
 * Runs an update through four pages of one dialog: checking, the offer, the download and the
 * result. The check and the download each run in a thread of their own and report back by signals,
 * which the dialog turns into the next page. Download progress travels apart from the signals,
 * through an atomic percentage that a timer polls. A successful download ends with the updater
 * started and the application quitting; any other outcome lands on the result page. The folder,
 * helper folder and key are read when they are needed, so they can be set after construction.
 */
#include "DialogUpdate.h"

#include "DialogUpdateCheck.h"
#include "DialogUpdateDownload.h"
#include "Platform.h"
#include "UpdateResponse.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {
const char *labelStyle =
    "color: #333333;\nfont-family: Arial, Verdana, sans-serif;\nfont-size: 25px;";

QLabel *pageLabel(const QString &text, const char *name = nullptr)
{
    auto *label = new QLabel(text);
    if (name)
        label->setObjectName(QLatin1String(name));
    label->setStyleSheet(QLatin1String(labelStyle));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// The layout installs itself on the widget, which is how callers reach it through layout(). Pages
// are numbered in the order they are added here.
QWidget *page(QStackedWidget *pages, const char *name)
{
    auto *widget = new QWidget(pages);
    widget->setObjectName(QLatin1String(name));
    new QVBoxLayout(widget);
    pages->addWidget(widget);
    return widget;
}

QPushButton *button(const char *name, const QString &text, const char *icon)
{
    auto *made = new QPushButton(QIcon(QLatin1String(icon)), text);
    made->setObjectName(QLatin1String(name));
    return made;
}

// The updater swaps the folder for the new one by renames: the user must be
// able to write it and the folder that holds it.
bool replaceable(const QString &folder)
{
    // cleanPath() drops a trailing slash, which matters for the parent: "/opt/orvo/" would
    // otherwise give "/opt/orvo" as its own holder instead of "/opt".
    const QFileInfo info(QDir::cleanPath(folder));
    return info.isDir() && info.isWritable() && QFileInfo(info.absolutePath()).isWritable();
}

// Turns null by itself when the dialog is deleted, for instance along with its parent, so
// getInstance() then makes a new one instead of returning a dangling pointer.
QPointer<DialogUpdate> instance;
} // namespace

// `parent` counts only when a dialog is made; a call that finds one keeps the parent it has.
DialogUpdate *DialogUpdate::getInstance(QWidget *parent)
{
    if (!instance)
        instance = new DialogUpdate(parent);
    return instance;
}

DialogUpdate::DialogUpdate(QWidget *parent)
    : QDialog(parent)
    , m_folder(Platform::applicationFolder())
    , m_helpers(Platform::helperFolder())
    , m_publicKey(QStringLiteral(ORVO_UPDATE_PUBLIC_KEY))
    , m_pages(new QStackedWidget(this))
    , m_changelog(new QPlainTextEdit)
    , m_packageNote(new QLabel(tr("ORVO was installed by the package manager: update it there.")))
    , m_download(button("buttonDownload", tr("Update now"), ":/resources/update.png"))
    , m_progress(new QProgressBar)
    , m_cancel(button("buttonCancel", tr("Cancel"), ":/resources/cancel.png"))
    , m_result(pageLabel(QString(), "labelResult"))
{
    setWindowTitle(tr("ORVO Update"));
    setWindowIcon(QIcon(QStringLiteral(":/resources/app.png")));
    resize(554, 262);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);

    // The four pages must be added in this order, as the rest of the class selects them by number:
    // 0 checking, 1 offer, 2 download, 3 result.
    QWidget *checking = page(m_pages, "pageChecking");
    checking->layout()->addWidget(pageLabel(tr("Checking version information...")));
    QPushButton *stopCheck = button("buttonCheckCancel", tr("Cancel"), ":/resources/cancel.png");
    checking->layout()->addWidget(stopCheck);

    QWidget *info = page(m_pages, "pageInfo");
    info->layout()->addWidget(pageLabel(tr("A new update is available!"), "lblUpdate"));
    m_changelog->setObjectName(QStringLiteral("changelog"));
    m_changelog->setReadOnly(true);
    m_changelog->setFont(QFont(QStringLiteral("Courier"), 9));
    info->layout()->addWidget(m_changelog);
    m_packageNote->setWordWrap(true);
    info->layout()->addWidget(m_packageNote);
    auto *infoButtons = new QHBoxLayout;
    infoButtons->addStretch();
    QPushButton *notNow = button("buttonNotNow", tr("Not now"), ":/resources/cancel.png");
    infoButtons->addWidget(notNow);
    infoButtons->addWidget(m_download);
    // QWidget::layout() returns a plain QLayout, which has no addLayout(); page() made it a
    // QVBoxLayout, so the cast holds.
    static_cast<QVBoxLayout *>(info->layout())->addLayout(infoButtons);

    QWidget *download = page(m_pages, "pageDownload");
    download->layout()->addWidget(pageLabel(tr("Downloading...")));
    m_progress->setObjectName(QStringLiteral("downloadProgress"));
    m_progress->setValue(0);
    m_progress->setAlignment(Qt::AlignCenter);
    m_progress->setFormat(tr("%p% downloaded."));
    download->layout()->addWidget(m_progress);
    download->layout()->addWidget(m_cancel);

    QWidget *result = page(m_pages, "pageResult");
    result->layout()->addWidget(m_result);
    QPushButton *close = button("buttonResultExit", tr("Close"), ":/resources/submit.png");
    result->layout()->addWidget(close);

    connect(m_download, &QPushButton::clicked, this, &DialogUpdate::on_buttonDownload_clicked);
    connect(notNow, &QPushButton::clicked, this, &DialogUpdate::on_buttonNotNow_clicked);
    connect(close, &QPushButton::clicked, this, &DialogUpdate::on_buttonResultExit_clicked);
    // Only asks the check to stop and does not wait, so the window stays responsive.
    // checkForUpdate() does the waiting if another check is wanted before this one has ended.
    connect(stopCheck, &QPushButton::clicked, this, [this] {
        if (m_check)
            m_check->cancel();
        hide();
    });
    // The download page stays up until the worker reports back; downloadSuccess() then shows that
    // it was cancelled.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_worker)
            m_worker->cancel();
    });
}

// Both threads must have ended before the members go: destroying a running QThread aborts the
// program, and the download holds a pointer to m_percent. Cancelling first keeps the waits short.
DialogUpdate::~DialogUpdate()
{
    if (m_check) {
        m_check->cancel();
        m_check->wait();
    }
    if (m_worker) {
        m_worker->cancel();
        m_worker->wait();
    }
}

QString DialogUpdate::checkUrl()
{
    QUrl url(
        QSettings().value(QStringLiteral("updateUrl"), QStringLiteral(ORVO_UPDATE_URL)).toString());
    // Starts from the query the address already has, so parameters in the setting survive:
    // "?channel=beta" becomes "?channel=beta&version=...&platform=...".
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("version"), QStringLiteral(ORVO_VERSION));
    query.addQueryItem(QStringLiteral("platform"), QSysInfo::productType());
    url.setQuery(query);
    return url.toString();
}

void DialogUpdate::checkForUpdate()
{
    m_pages->setCurrentIndex(0);
    show();
    if (m_check && m_check->isRunning()) {
        // The answer of the check under way serves this request too.
        if (!m_check->cancelled())
            return;
        // A cancelled transfer ends within a second.
        m_check->wait();
    }
    QSettings settings;
    m_check = std::make_unique<DialogUpdateCheck>(checkUrl(),
                                                  UpdateTransfer::Proxy::fromSettings(settings));
    // The check is the context: its answers go with it.
    DialogUpdateCheck *check = m_check.get();
    // The signal is emitted in the check's thread and delivered here later, in the dialog's. An
    // answer already queued when the user cancels would still arrive, hence the test on delivery.
    connect(check, &DialogUpdateCheck::result, check, [this, check](const QString &res, bool ok) {
        if (check->cancelled())
            return;
        if (ok)
            checkResult(res);
        else
            showResult(tr("Error: Could not check for updates.") + QLatin1Char('\n') + res);
    });
    m_check->start();
}

// Keeps the address for on_buttonDownload_clicked(), which has no other source for it. The offer
// shows either the download button or the package manager note, not both.
void DialogUpdate::checkResult(const QString &res)
{
    const UpdateResponse response = UpdateResponse::parse(res);
    if (!response.available) {
        m_result->setText(tr("Your version is up to date!"));
        m_pages->setCurrentIndex(3);
        return;
    }
    m_url = response.url;
    m_changelog->setPlainText(response.changelog);
    // A folder the user cannot replace belongs to the package manager.
    const bool writable = replaceable(m_folder);
    m_download->setVisible(writable);
    m_packageNote->setVisible(!writable);
    m_pages->setCurrentIndex(1);
    show();
}

void DialogUpdate::on_buttonDownload_clicked()
{
    // Cleared before the worker starts, or a second attempt would open with the percentage of the
    // first.
    m_percent = 0;
    m_progress->setValue(0);
    m_pages->setCurrentIndex(2);
    QSettings settings;
    // The archive goes into the application folder under the same name that downloadSuccess()
    // looks for; the two paths must stay alike.
    m_worker =
        new DialogUpdateDownload(m_url, m_folder + QStringLiteral("/update.zip"), m_publicKey,
                                 UpdateTransfer::Proxy::fromSettings(settings), &m_percent);
    connect(m_worker, &DialogUpdateDownload::downloadSuccess, this, &DialogUpdate::downloadSuccess);
    // From here on the cancel button and the destructor find no worker and leave it alone.
    connect(m_worker, &QThread::finished, this, [this] { m_worker = nullptr; });
    // Made once and reused, so that repeated downloads do not connect several timers to the same
    // slot.
    if (!m_timer) {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, &DialogUpdate::progressBarTick);
    }
    m_timer->start(100);
    m_worker->start(QThread::InheritPriority);
}

void DialogUpdate::progressBarTick()
{
    // The worker's thread may be writing the value at this moment; the atomic makes the read well
    // defined, and the widget is touched only from the dialog's thread.
    m_progress->setValue(m_percent.load());
}

void DialogUpdate::downloadSuccess(int res)
{
    // Polling ends with the download, and one last tick picks up progress made since the previous
    // one. The timer exists because on_buttonDownload_clicked() made it.
    m_timer->stop();
    progressBarTick();
    switch (res) {
    case DialogUpdateDownload::CannotCreate:
        showResult(tr("Error: Could not create update file."));
        return;
    case DialogUpdateDownload::Failed:
        showResult(tr("Error: Could not download the update."));
        return;
    case DialogUpdateDownload::NotAuthentic:
        showResult(tr("Error: The update is not authentic."));
        return;
    case DialogUpdateDownload::NotNewer:
        showResult(tr("Error: The update is not newer than this version."));
        return;
    case DialogUpdateDownload::Cancelled:
        showResult(tr("The download was cancelled."));
        return;
    // A code not listed above counts as success and goes on to the updater.
    default:
        break;
    }
    if (!QFileInfo(m_folder + QStringLiteral("/update.zip")).isFile()) {
        showResult(tr("Error: Update file could not be found."));
        return;
    }
    // The updater waits for this process to end before it replaces the folder.
    if (!QProcess::startDetached(m_helpers + QLatin1Char('/') + Platform::updaterName(),
                                 {QStringLiteral("--wait"),
                                  QString::number(QCoreApplication::applicationPid()),
                                  QStringLiteral("--folder"), m_folder},
                                 m_folder)) {
        showResult(tr("Error: The updater could not be started."));
        return;
    }
    // Reached only when the updater has started; after a failed start the application keeps
    // running and shows why.
    emit updaterStarted();
    QCoreApplication::quit();
}

// Also shows the dialog, since an outcome can arrive after it was hidden.
void DialogUpdate::showResult(const QString &text)
{
    m_result->setText(text);
    m_pages->setCurrentIndex(3);
    show();
}

void DialogUpdate::on_buttonNotNow_clicked()
{
    hide();
}

void DialogUpdate::on_buttonResultExit_clicked()
{
    hide();
}
