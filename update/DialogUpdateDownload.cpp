/*
 * Fetches an archive and then its signature on a worker thread, and leaves both on disk only when
 * the check passes. run() uses one UpdateTransfer for the two requests, hands the signature to
 * keep(), and reports a single code through downloadSuccess. The cancel flag is shared with both
 * transfers, which poll it while they run.
 */
#include "DialogUpdateDownload.h"

#include "SignedUpdate.h"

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
    // The object deletes itself once run() has returned, so it must be created on the heap.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void DialogUpdateDownload::run()
{
    UpdateTransfer transfer(m_proxy);
    const UpdateTransfer::Result result = transfer.download(m_url, m_target, m_percent, &m_cancel);
    if (result != UpdateTransfer::Succeeded) {
        // The cast holds because both enums number Succeeded, CannotCreate and Failed alike, as 0,
        // 1 and 2.
        emit downloadSuccess(m_cancel ? Cancelled : int(result));
        return;
    }
    // The signature beside the archive: its address with ".minisig".
    const std::optional<QByteArray> signature =
        transfer.fetch(m_url + QStringLiteral(".minisig"), nullptr, &m_cancel);
    // A cancelled fetch brings no signature either, so the flag is tested first; keep() would call
    // it NotAuthentic.
    const Result kept = m_cancel ? Cancelled : keep(signature);
    if (kept != Succeeded) {
        QFile::remove(m_target);
        QFile::remove(m_target + QStringLiteral(".minisig"));
    }
    emit downloadSuccess(kept);
}

DialogUpdateDownload::Result
DialogUpdateDownload::keep(const std::optional<QByteArray> &signature) const
{
    if (!signature)
        return NotAuthentic;
    const SignedUpdate update =
        SignedUpdate::check(m_target, *signature, m_publicKey, QStringLiteral(ORVO_VERSION));
    if (update.verdict != SignedUpdate::Newer)
        return update.verdict == SignedUpdate::NotNewer ? NotNewer : NotAuthentic;
    QSaveFile file(m_target + QStringLiteral(".minisig"));
    const bool saved = file.open(QIODevice::WriteOnly) &&
                       file.write(*signature) == signature->size() && file.commit();
    return saved ? Succeeded : CannotCreate;
}
