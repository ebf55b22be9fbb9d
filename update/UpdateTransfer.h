#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <optional>

class QSettings;

// HTTP transfers of the update path through libcurl, with the proxy of the
// options: the check's answer into memory, the archive into a file that
// appears only when it is whole.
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
    // A transfer gives up when it cannot connect in time, or when it stays
    // below `lowSpeed` bytes a second for `lowSpeedSeconds`.
    struct Limits
    {
        long connectSeconds = 30;
        long lowSpeed = 1;
        long lowSpeedSeconds = 60;
    };

    explicit UpdateTransfer(Proxy proxy);
    UpdateTransfer(Proxy proxy, Limits limits);

    // The body of `url`; nothing when the transfer or the server failed
    // (a status of 400 or more), or `cancel` stopped it.
    std::optional<QByteArray> fetch(const QString &url, QString *error = nullptr,
                                    const std::atomic<bool> *cancel = nullptr);
    // Downloads `url` to `target` through a temporary file beside it.
    // `percent` follows the transfer (0 while the size is unknown);
    // `cancel` stops it.
    Result download(const QString &url, const QString &target, std::atomic<int> *percent,
                    const std::atomic<bool> *cancel, QString *error = nullptr);

private:
    Proxy m_proxy;
    Limits m_limits;
};
