/*
 * Fetches the update answer in its own thread and emits it once, as text with true, or the error
 * with false.
 */
#include "DialogUpdateCheck.h"

DialogUpdateCheck::DialogUpdateCheck(const QString &url, UpdateTransfer::Proxy proxy)
    : m_url(url)
    , m_proxy(std::move(proxy))
{}

void DialogUpdateCheck::run()
{
    QString error;
    const std::optional<QByteArray> answer =
        UpdateTransfer(m_proxy).fetch(m_url, &error, &m_cancel);
    emit result(answer ? QString::fromUtf8(*answer) : error, answer.has_value());
}
