/*
 * Shows error boxes, opens files and addresses with the desktop's program, and makes filler
 * widgets for layouts. Opening goes through an external opener where the platform names one and
 * through Qt otherwise. The opener runs on its own, so its failures come back later through the
 * signals of its process and end in cannotOpen().
 */
#include "Helpers.h"

#include "Platform.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QUrl>
#include <QWidget>

void showErrorBox(const QString &text, const QString &details)
{
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Error"));
    box.setIcon(QMessageBox::Critical);
    box.setWindowIcon(QIcon(QStringLiteral(":/resources/app.png")));
    box.setText(text);
    if (!details.isEmpty())
        box.setDetailedText(details);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

namespace {
void cannotOpen(const QString &shown, const QString &reason, QWidget *parent)
{
    // open() returns at once, so the box has to outlive this function; it is made with new and
    // deletes itself when closed.
    auto *box =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Open"),
                        QStringLiteral("Could not open %1").arg(shown), QMessageBox::Ok, parent);
    box->setInformativeText(reason);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// Why the desktop's opener gave up, by its documented exit statuses.
QString openerFailure(const QString &opener, int status)
{
    switch (status) {
    case 2:
        return QStringLiteral("It does not exist.");
    case 3:
        return QStringLiteral("The desktop has no program for it.");
    default:
        return QStringLiteral("%1 ended with status %2.").arg(opener).arg(status);
    }
}
} // namespace

void openOnDesktop(const QUrl &url, QWidget *parent)
{
    const QString shown =
        url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : url.toString();
    // Checked here because a missing file can be told at once, without starting the opener.
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) {
        cannotOpen(shown, QStringLiteral("It does not exist."), parent);
        return;
    }
    const QString opener = Platform::desktopOpener();
    if (opener.isEmpty()) {
        if (!QDesktopServices::openUrl(url))
            cannotOpen(shown, QStringLiteral("The desktop has no program for it."), parent);
        return;
    }
    // Not a child of `parent`: closing the window must not end the program
    // the desktop started for the file.
    auto *process = new QProcess;
    // The window may be closed before the opener ends. The pointer is then null and the box
    // appears without a parent.
    const QPointer<QWidget> owner(parent);
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, shown, opener, owner](QProcess::ProcessError error) {
                         // A process that fails to start never emits finished, so it is reported
                         // and deleted here. After a crash finished does follow, and handling both
                         // would delete and report twice.
                         if (error != QProcess::FailedToStart)
                             return;
                         cannotOpen(shown, QStringLiteral("%1 cannot be started.").arg(opener),
                                    owner);
                         process->deleteLater();
                     });
    QObject::connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), process,
                     [process, shown, opener, owner](int status, QProcess::ExitStatus how) {
                         if (how != QProcess::NormalExit || status != 0)
                             cannotOpen(shown, openerFailure(opener, status), owner);
                         process->deleteLater();
                     });
    process->setStandardOutputFile(QProcess::nullDevice());
    // The path is passed as one argument with no shell in between, so spaces in it need no
    // quoting.
    process->start(opener, {url.isLocalFile() ? url.toLocalFile() : url.toString()});
}

QWidget *createHorizontalFiller()
{
    // It has no parent, so it belongs to the caller until a layout on a widget takes it in.
    auto *filler = new QWidget;
    filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    return filler;
}

QWidget *createVerticalFiller()
{
    auto *filler = new QWidget;
    filler->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    return filler;
}
