/*
 * Carries out single libcurl transfers and turns their failures into readable messages. fetch()
 * and download() differ in where the body goes and which limits apply; both hand a device to
 * receive(), which sets up a fresh handle, runs it to the end on the calling thread and returns an
 * empty string on success. While it runs, libcurl calls progress() to publish the percentage and
 * poll for cancelling, and toSink() to store and count the bytes.
 */
#include "UpdateTransfer.h"

#include "SecretStore.h"

#include <QBuffer>
#include <QSaveFile>
#include <QSettings>
#include <QUrl>

#include <curl/curl.h>

namespace {
struct Progress
{
    // Both pointers may be null: fetch() passes no percentage, and a caller may leave out the
    // cancel flag.
    std::atomic<int> *percent;
    const std::atomic<bool> *cancel;
};

int progress(void *data, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
{
    auto *state = static_cast<Progress *>(data);
    // For example, 300 of 1200 bytes store 25. A total of 0 means the size is unknown, and testing
    // it also avoids a division by zero.
    if (state->percent)
        state->percent->store(total > 0 ? int(qBound<curl_off_t>(0, now * 100 / total, 100)) : 0);
    // A nonzero return makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which receive() reports
    // as "Cancelled."
    return state->cancel && state->cancel->load() ? 1 : 0;
}

// Where a body goes, and how much of it may come.
struct Sink
{
    QIODevice *device;
    qint64 limit;
    qint64 received = 0;
};

size_t toSink(char *data, size_t size, size_t count, void *sink)
{
    auto *state = static_cast<Sink *>(sink);
    const qint64 bytes = qint64(size * count);
    // Counted before the test and the write, so a passed limit stays visible in `received` and
    // receive() can tell it from a failed write.
    state->received += bytes;
    // Anything but the count taken ends the transfer.
    if (state->received > state->limit)
        return 0;
    // A failed write returns -1, which as size_t differs from the count taken and so ends the
    // transfer too.
    return size_t(state->device->write(data, bytes));
}

// libcurl's global state, set up by the first transfer of the process and
// never torn down: a transfer on another thread may still be using it.
bool curlReady()
{
    // A static local is initialised once even when several threads arrive together, and the later
    // ones wait for the result.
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
        // Frees the handle on whichever return leaves receive().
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
    // Text that is not a number gives port 0.
    proxy.port = settings.value(QStringLiteral("proxyPort")).toString().toInt();
    // A missing key leaves `tunnel` empty, and receive() then does not touch libcurl's own
    // setting.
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

QString UpdateTransfer::receive(const QString &url, QIODevice *device, qint64 maxBytes,
                                long seconds, std::atomic<int> *percent,
                                const std::atomic<bool> *cancel) const
{
    Curl curl;
    if (!curl.handle)
        return QStringLiteral("libcurl cannot start a transfer");
    CURL *handle = curl.handle;
    // Only the web: an answer naming file://, dict:// or gopher:// would
    // have ORVO read or talk where it must not, directly or by a redirect.
    if (curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK ||
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") != CURLE_OK)
        return QStringLiteral("libcurl cannot keep to http and https");
    const QByteArray urlBytes = url.toUtf8(), address = m_proxy.address.toUtf8(),
                     login = m_proxy.login.toUtf8(), password = m_proxy.password.toUtf8();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Progress state{percent, cancel};
    Sink sink{device, maxBytes};
    curl_easy_setopt(handle, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    // A sixth redirect fails the transfer, so a redirect loop ends.
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    // Progress reporting is off by default in libcurl; without this line progress() would not be
    // called and cancelling would have no effect.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &state);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, toSink);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    // A server's error page is no update.
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, m_limits.connectSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, m_limits.lowSpeed);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, m_limits.lowSpeedSeconds);
    // Bounds the whole transfer, connecting included, even when the speed stays above the low
    // limit.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, seconds);
    // Refuses a stated size at once; the sink counts what is not stated.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
    if (m_proxy.enabled) {
        curl_easy_setopt(handle, CURLOPT_PROXY, address.constData());
        curl_easy_setopt(handle, CURLOPT_PROXYPORT, long(m_proxy.port));
        if (m_proxy.tunnel)
            curl_easy_setopt(handle, CURLOPT_HTTPPROXYTUNNEL, *m_proxy.tunnel ? 1L : 0L);
        // The login and password are handed over only when the proxy settings ask for
        // authentication.
        if (m_proxy.authenticate) {
            curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, login.constData());
            curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, password.constData());
        }
    }
    const CURLcode code = curl_easy_perform(handle);
    if (code == CURLE_OK)
        return QString();
    // A stated size over the limit gives the first condition. An unstated one ends in toSink() as
    // a plain write error, which only the count reveals; exactly maxBytes is still allowed.
    if (code == CURLE_FILESIZE_EXCEEDED || sink.received > maxBytes)
        return QStringLiteral("The server sends more than %1 bytes.").arg(maxBytes);
    // Both stay 0 when no response came, so the status tests below do not match.
    long status = 0, proxyStatus = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &proxyStatus);
    const QString host = QUrl(url).host();
    const QString proxy = QStringLiteral("%1:%2").arg(m_proxy.address).arg(m_proxy.port);
    // These failures have a message of their own; the rest fall through to the status tests.
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("Name not found: %1.").arg(host);
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("Proxy name not found: %1.").arg(m_proxy.address);
    case CURLE_COULDNT_CONNECT:
        // With a proxy enabled the connection goes to the proxy, so that is the address to name.
        return m_proxy.enabled ? QStringLiteral("Cannot connect to the proxy %1.").arg(proxy)
                               : QStringLiteral("Cannot connect to %1.").arg(host);
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("Time-out: %1 did not answer in time.").arg(host);
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("Cancelled.");
    default:
        break;
    }
    // A proxy's refusal comes as the status of the tunnel, or, without a
    // tunnel, as the answer itself.
    if (proxyStatus >= 400 || (m_proxy.enabled && status == 407))
        return QStringLiteral("The proxy %1 answered with HTTP status %2.")
            .arg(proxy)
            .arg(proxyStatus >= 400 ? proxyStatus : status);
    // Through a proxy, the proxy may have answered in the server's name.
    if (code == CURLE_HTTP_RETURNED_ERROR)
        return m_proxy.enabled
                   ? QStringLiteral("%1 answered with HTTP status %2 (through the "
                                    "proxy %3).")
                         .arg(host)
                         .arg(status)
                         .arg(proxy)
                   : QStringLiteral("%1 answered with HTTP status %2.").arg(host).arg(status);
    // The buffer holds the more specific text when libcurl filled it; otherwise the general one
    // for the code serves.
    return QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
}

std::optional<QByteArray> UpdateTransfer::fetch(const QString &url, QString *error,
                                                const std::atomic<bool> *cancel)
{
    QByteArray body;
    QBuffer buffer(&body);
    buffer.open(QIODevice::WriteOnly);
    const QString problem =
        receive(url, &buffer, m_limits.answerBytes, m_limits.answerSeconds, nullptr, cancel);
    // A body received in part is dropped here.
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return std::nullopt;
    }
    // An empty body is still a value, distinct from the nullopt of a failure.
    return body;
}

UpdateTransfer::Result UpdateTransfer::download(const QString &url, const QString &target,
                                                std::atomic<int> *percent,
                                                const std::atomic<bool> *cancel, QString *error)
{
    // QSaveFile writes to a temporary file, so `target` keeps its earlier content until commit()
    // succeeds.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return CannotCreate;
    const QString problem =
        receive(url, &file, m_limits.archiveBytes, m_limits.archiveSeconds, percent, cancel);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        // Discards the partial file and leaves `target` as it was.
        file.cancelWriting();
        return Failed;
    }
    // Replaces `target` with the finished file; when that fails the transfer was fine but the file
    // was not, hence CannotCreate.
    return file.commit() ? Succeeded : CannotCreate;
}
