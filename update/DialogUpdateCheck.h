#pragma once

#include "UpdateTransfer.h"

#include <QThread>

#include <atomic>

// Asks the update server whether there is a newer version.
class DialogUpdateCheck : public QThread
{
    Q_OBJECT

public:
    DialogUpdateCheck(const QString &url, UpdateTransfer::Proxy proxy);

    void cancel() { m_cancel = true; }
    bool cancelled() const { return m_cancel; }

signals:
    // The server's answer; when it could not be asked, `ok` is false and
    // `res` says why.
    void result(QString res, bool ok);

protected:
    void run() override;

private:
    QString m_url;
    UpdateTransfer::Proxy m_proxy;
    std::atomic<bool> m_cancel{false};
};
