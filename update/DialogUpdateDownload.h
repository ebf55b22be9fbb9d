#pragma once

#include "UpdateTransfer.h"

#include <QThread>

#include <atomic>

// Downloads the update archive and its signature beside the application,
// and keeps the archive only when the signature proves it authentic and
// newer than this ORVO. Cancelling stops whichever transfer is under way.
class DialogUpdateDownload : public QThread
{
    Q_OBJECT

public:
    enum Result {
        Succeeded = 0,
        CannotCreate = 1,
        Failed = 2,
        NotAuthentic = 3,
        Cancelled = 4,
        NotNewer = 5
    };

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
    // Checks the archive against its signature and keeps the signature
    // beside an archive that passes.
    Result keep(const std::optional<QByteArray> &signature) const;

    QString m_url;
    QString m_target;
    QString m_publicKey;
    UpdateTransfer::Proxy m_proxy;
    std::atomic<int> *m_percent;
    std::atomic<bool> m_cancel{false};
};
