#pragma once

#include "UpdateTransfer.h"

#include <QThread>

#include <atomic>

// Downloads the update archive and its signature beside the application,
// and keeps the archive only when the signature proves it authentic.
class DialogUpdateDownload : public QThread
{
    Q_OBJECT

public:
    enum Result { Succeeded = 0, CannotCreate = 1, Failed = 2, NotAuthentic = 3, Cancelled = 4 };

    DialogUpdateDownload(const QString &url, const QString &target, const QString &publicKey,
                         UpdateTransfer::Proxy proxy, std::atomic<int> *percent);

    void cancel() { m_cancel = true; }

signals:
    void downloadSuccess(int res);
    // Declared for its listeners; the percentage is shared instead.
    void downloadProgress(int p);

protected:
    void run() override;

private:
    QString m_url;
    QString m_target;
    QString m_publicKey;
    UpdateTransfer::Proxy m_proxy;
    std::atomic<int> *m_percent;
    std::atomic<bool> m_cancel{false};
};
