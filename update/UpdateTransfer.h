#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <optional>

class QIODevice;
class QSettings;

// HTTP transfers of the update path through libcurl, with the proxy of the
// options: the check's answer and the signature into memory, the archive
// into a file that appears only when it is whole. Whatever the server
// sends, a transfer ends: its size and its time are bounded, and only http
// and https are spoken, after a redirect too.
class UpdateTransfer
{
public:
    enum Result { Succeeded = 0, CannotCreate = 1, Failed = 2 };

    struct Proxy
    {
        bool enabled = false;
        QString address;
        int port = 0;
        // Set only when the setting exists.
        std::optional<bool> tunnel;
        bool authenticate = false;
        QString login;
        QString password;

        // From the proxy settings; the password through the protected store.
        static Proxy fromSettings(QSettings &settings);
    };
    // A transfer gives up when it cannot connect in time, when it stays
    // below `lowSpeed` bytes a second for `lowSpeedSeconds`, when it lasts
    // longer than its whole time, or when more arrives than its size allows.
    struct Limits
    {
        long connectSeconds = 30;
        long lowSpeed = 1024;
        long lowSpeedSeconds = 60;
        // A text answer or a signature is small: it comes at once or never.
        long answerSeconds = 60;
        qint64 answerBytes = 1 << 20;
        // An archive may take a slow line a while.
        long archiveSeconds = 2 * 60 * 60;
        qint64 archiveBytes = qint64(1) << 30;
    };

    explicit UpdateTransfer(Proxy proxy);
    UpdateTransfer(Proxy proxy, Limits limits);

    // The body of `url`; nothing when the transfer or the server failed
    // (a status of 400 or more), a limit was passed, or `cancel` stopped it.
    std::optional<QByteArray> fetch(const QString &url, QString *error = nullptr,
                                    const std::atomic<bool> *cancel = nullptr);
    // Downloads `url` to `target` through a temporary file beside it.
    // `percent` follows the transfer (0 while the size is unknown);
    // `cancel` stops it.
    Result download(const QString &url, const QString &target, std::atomic<int> *percent,
                    const std::atomic<bool> *cancel, QString *error = nullptr);

private:
    // One transfer into `device`: "" when all of it arrived, else why not.
    QString receive(const QString &url, QIODevice *device, qint64 maxBytes, long seconds,
                    std::atomic<int> *percent, const std::atomic<bool> *cancel) const;

    Proxy m_proxy;
    Limits m_limits;
};
