#include "UpdateTransfer.h"

#include "SecretStore.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

#include <curl/curl.h>

#include <memory>

namespace {
struct Progress
{
    std::atomic<int> *percent;
    const std::atomic<bool> *cancel;
};

int progress(void *data, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    auto *state = static_cast<Progress *>(data);
    if (state->percent)
        state->percent->store(total > 0 ? int(qBound<curl_off_t>(0, now * 100 / total, 100)) : 0);
    return state->cancel && state->cancel->load() ? 1 : 0;
}

size_t toDevice(char *data, size_t size, size_t count, void *device)
{
    return size_t(static_cast<QIODevice *>(device)->write(data, qint64(size * count)));
}

size_t toBuffer(char *data, size_t size, size_t count, void *buffer)
{
    static_cast<QByteArray *>(buffer)->append(data, int(size * count));
    return size * count;
}

// libcurl's global state, set up by the first transfer of the process and
// never torn down: a transfer on another thread may still be using it.
bool curlReady()
{
    static const bool ready = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    return ready;
}

struct Curl
{
    Curl()
        : handle(curlReady() ? curl_easy_init() : nullptr)
    {}
    ~Curl()
    {
        if (handle)
            curl_easy_cleanup(handle);
    }
    CURL *handle;
};
} // namespace

UpdateTransfer::Proxy UpdateTransfer::Proxy::fromSettings(QSettings &settings)
{
    Proxy proxy;
    proxy.enabled = settings.value(QStringLiteral("proxy")).toBool();
    proxy.address = settings.value(QStringLiteral("proxyAddress")).toString();
    proxy.port = settings.value(QStringLiteral("proxyPort")).toString().toInt();
    if (settings.contains(QStringLiteral("proxyTunnel")))
        proxy.tunnel = settings.value(QStringLiteral("proxyTunnel")).toBool();
    proxy.authenticate = settings.value(QStringLiteral("proxyAuth")).toBool();
    proxy.login = settings.value(QStringLiteral("proxyLogin")).toString();
    proxy.password =
        SecretStore::forUser().read(settings, QStringLiteral("proxyPassword")).value_or(QString());
    return proxy;
}

UpdateTransfer::UpdateTransfer(Proxy proxy)
    : UpdateTransfer(std::move(proxy), Limits())
{}

UpdateTransfer::UpdateTransfer(Proxy proxy, Limits limits)
    : m_proxy(std::move(proxy))
    , m_limits(limits)
{}

namespace {
// The options every transfer of the update path shares.
void configure(CURL *curl, const QByteArray &url, const UpdateTransfer::Proxy &proxy,
               const UpdateTransfer::Limits &limits, const QByteArray &address,
               const QByteArray &login, const QByteArray &password, char *errorBuffer,
               Progress *state)
{
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, state);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    // A server's error page is no update.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeed);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
    if (!proxy.enabled)
        return;
    curl_easy_setopt(curl, CURLOPT_PROXY, address.constData());
    curl_easy_setopt(curl, CURLOPT_PROXYPORT, long(proxy.port));
    if (proxy.tunnel)
        curl_easy_setopt(curl, CURLOPT_HTTPPROXYTUNNEL, *proxy.tunnel ? 1L : 0L);
    if (proxy.authenticate) {
        curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, login.constData());
        curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, password.constData());
    }
}
} // namespace

std::optional<QByteArray> UpdateTransfer::fetch(const QString &url, QString *error,
                                                const std::atomic<bool> *cancel)
{
    Curl curl;
    if (!curl.handle)
        return std::nullopt;
    const QByteArray urlBytes = url.toUtf8(), address = m_proxy.address.toUtf8(),
                     login = m_proxy.login.toUtf8(), password = m_proxy.password.toUtf8();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Progress state{nullptr, cancel};
    configure(curl.handle, urlBytes, m_proxy, m_limits, address, login, password, errorBuffer,
              &state);
    QByteArray body;
    curl_easy_setopt(curl.handle, CURLOPT_WRITEFUNCTION, toBuffer);
    curl_easy_setopt(curl.handle, CURLOPT_WRITEDATA, &body);
    const CURLcode code = curl_easy_perform(curl.handle);
    if (code != CURLE_OK) {
        if (error)
            *error = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
        return std::nullopt;
    }
    return body;
}

UpdateTransfer::Result UpdateTransfer::download(const QString &url, const QString &target,
                                                std::atomic<int> *percent,
                                                const std::atomic<bool> *cancel, QString *error)
{
    Curl curl;
    if (!curl.handle)
        return Failed;
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return CannotCreate;
    const QByteArray urlBytes = url.toUtf8(), address = m_proxy.address.toUtf8(),
                     login = m_proxy.login.toUtf8(), password = m_proxy.password.toUtf8();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Progress state{percent, cancel};
    configure(curl.handle, urlBytes, m_proxy, m_limits, address, login, password, errorBuffer,
              &state);
    curl_easy_setopt(curl.handle, CURLOPT_WRITEFUNCTION, toDevice);
    curl_easy_setopt(curl.handle, CURLOPT_WRITEDATA, static_cast<QIODevice *>(&file));
    const CURLcode code = curl_easy_perform(curl.handle);
    if (code != CURLE_OK) {
        if (error)
            *error = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
        file.cancelWriting();
        return Failed;
    }
    return file.commit() ? Succeeded : CannotCreate;
}
