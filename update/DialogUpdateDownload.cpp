#include "DialogUpdateDownload.h"

#include "MinisignSignature.h"

#include <QFile>
#include <QSaveFile>

DialogUpdateDownload::DialogUpdateDownload(const QString &url, const QString &target,
                                           const QString &publicKey, UpdateTransfer::Proxy proxy,
                                           std::atomic<int> *percent)
    : m_url(url)
    , m_target(target)
    , m_publicKey(publicKey)
    , m_proxy(std::move(proxy))
    , m_percent(percent)
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void DialogUpdateDownload::run()
{
    UpdateTransfer transfer(m_proxy);
    const UpdateTransfer::Result result = transfer.download(m_url, m_target, m_percent, &m_cancel);
    if (result != UpdateTransfer::Succeeded) {
        emit downloadSuccess(m_cancel ? Cancelled : int(result));
        return;
    }
    // The signature beside the archive: its address with ".minisig".
    const std::optional<QByteArray> signature = transfer.fetch(m_url + QStringLiteral(".minisig"));
    QSaveFile signatureFile(m_target + QStringLiteral(".minisig"));
    const bool kept = signature && signatureFile.open(QIODevice::WriteOnly) &&
                      signatureFile.write(*signature) == signature->size() &&
                      signatureFile.commit();
    if (!kept || !MinisignSignature::verify(m_target, *signature, m_publicKey).isEmpty()) {
        QFile::remove(m_target);
        QFile::remove(m_target + QStringLiteral(".minisig"));
        emit downloadSuccess(NotAuthentic);
        return;
    }
    emit downloadSuccess(Succeeded);
}
