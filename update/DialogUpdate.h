#pragma once

#include <QDialog>

#include <atomic>
#include <memory>

class DialogUpdateCheck;
class DialogUpdateDownload;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;

// Offers a new version: asks the update server, shows the changelog,
// downloads the signed archive with a progress bar and hands it to the
// updater, which replaces ORVO's folder and starts it again. Every phase
// can be cancelled, and closing the dialog cancels what is under way.
class DialogUpdate : public QDialog
{
    Q_OBJECT

public:
    static DialogUpdate *getInstance(QWidget *parent = nullptr);
    explicit DialogUpdate(QWidget *parent = nullptr);
    ~DialogUpdate() override;

    // The address asked: the setting "updateUrl" (else the project's), with
    // the running version and platform.
    static QString checkUrl();
    // Where the application lives, and so the archive; where the updater
    // lives; the key that signs updates.
    void setApplicationFolder(const QString &folder) { m_folder = folder; }
    void setHelperFolder(const QString &folder) { m_helpers = folder; }
    void setPublicKey(const QString &key) { m_publicKey = key; }

    QStackedWidget *pages() const { return m_pages; }
    QLabel *resultLabel() const { return m_result; }
    QPlainTextEdit *changelog() const { return m_changelog; }
    QPushButton *downloadButton() const { return m_download; }
    QPushButton *cancelButton() const { return m_cancel; }
    QProgressBar *progressBar() const { return m_progress; }
    QLabel *packageNote() const { return m_packageNote; }

signals:
    // The updater was started; the application quits.
    void updaterStarted();

public slots:
    void checkForUpdate();
    void checkResult(const QString &res);
    void on_buttonDownload_clicked();
    void progressBarTick();
    void downloadSuccess(int res);
    void on_buttonNotNow_clicked();
    void on_buttonResultExit_clicked();

private:
    void showResult(const QString &text);

    QString m_folder;
    QString m_helpers;
    QString m_publicKey;
    QString m_url;
    std::atomic<int> m_percent{0};
    QTimer *m_timer = nullptr;
    // The last check asked; a new one starts only once it has ended.
    std::unique_ptr<DialogUpdateCheck> m_check;
    DialogUpdateDownload *m_worker = nullptr;
    QStackedWidget *m_pages;
    QPlainTextEdit *m_changelog;
    QLabel *m_packageNote;
    QPushButton *m_download;
    QProgressBar *m_progress;
    QPushButton *m_cancel;
    QLabel *m_result;
};
