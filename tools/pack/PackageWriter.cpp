#include "PackageWriter.h"

#include "ProgramContents.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {
bool setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Unix mode bits in the high half of the external attributes.
constexpr quint32 regularFileMode = 0100644u << 16;
constexpr quint32 symbolicLinkMode = 0120777u << 16;
} // namespace

namespace {
// Deflated at zlib's default level, as zip does: the best level takes twice
// as long for a package a few percent smaller.
constexpr int level = Z_DEFAULT_COMPRESSION;

// One entry, its bytes written by `writeData`: deflated on the way unless
// `stored`, or already deflated when `deflated` (a raw stream of
// `size` bytes with checksum `crc`).
struct EntryData
{
    bool symbolicLink = false;
    bool stored = false;
    bool deflated = false;
    qint64 size = 0;
    quint32 crc = 0;
    bool text = false; // deflated: zlib took the bytes for text, as the zip writer notes
};

bool addEntry(QuaZip &zip, const QString &name, const EntryData &entry,
              const std::function<bool(QuaZipFile &)> &writeData)
{
    QuaZipNewInfo info(name);
    info.dateTime = QDateTime(QDate(1980, 1, 1), QTime(0, 0));
    info.externalAttr = entry.symbolicLink ? symbolicLinkMode : regularFileMode;
    info.uncompressedSize = ulong(entry.size);
    info.internalAttr = entry.text ? Z_TEXT : 0;
    QuaZipFile file(&zip);
    const int method = entry.stored ? 0 : Z_DEFLATED;
    if (!file.open(QIODevice::WriteOnly, info, nullptr, entry.crc, method, entry.stored ? 0 : level,
                   entry.deflated) ||
        !writeData(file))
        return false;
    file.close();
    return file.getZipError() == ZIP_OK;
}

// Writes a package through `addEntries` into a file beside it that takes
// its place only when the package is whole: a failure leaves what was there.
bool writePackage(const QString &packagePath, QString *error,
                  const std::function<bool(QuaZip &, QString *)> &addEntries)
{
    QSaveFile file(packagePath);
    if (!file.open(QIODevice::WriteOnly))
        return setError(error, QStringLiteral("Cannot create %1").arg(packagePath));
    QuaZip zip(&file);
    zip.setAutoClose(false);
    zip.setUtf8Enabled(true);
    if (!zip.open(QuaZip::mdCreate))
        return setError(error, QStringLiteral("Cannot create %1").arg(packagePath));
    const bool added = addEntries(zip, error);
    zip.close();
    if (added && zip.getZipError() == ZIP_OK && file.commit())
        return true;
    file.cancelWriting();
    return added ? setError(error, QStringLiteral("Cannot finish %1").arg(packagePath)) : false;
}

// A file as helper threads read and deflate it, ahead of the thread that
// writes the package.
struct DeflatedFile
{
    bool ready = false;
    bool readable = true;
    bool large = false; // left to stream through the writer
    QByteArray data;    // raw deflate stream
    qint64 size = 0;
    quint32 crc = 0;
    bool text = false;
    bool failed = false; // zlib could not deflate it
};

// Files read and deflated on every core, a window of them ahead of the
// writer: the package's bytes are those of deflating them one by one, and
// memory stays bounded by the window.
class FileDeflater
{
public:
    FileDeflater(const QDir &root, const QStringList &names)
        : m_root(root)
        , m_names(names)
        , m_files(size_t(names.size()))
    {
        const int threads = qMax(1, QThread::idealThreadCount());
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { work(); });
    }
    ~FileDeflater()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopped = true;
        }
        m_changed.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }
    Q_DISABLE_COPY(FileDeflater)

    // File `index`, once deflated; files are taken in order.
    DeflatedFile take(int index)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_files[size_t(index)].ready; });
        DeflatedFile file = std::move(m_files[size_t(index)]);
        m_taken = index + 1;
        lock.unlock();
        m_changed.notify_all();
        return file;
    }

private:
    // Larger files are not held whole.
    static constexpr qint64 wholeFileLimit = 4 << 20;
    static constexpr int window = 64;

    void work()
    {
        for (;;) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [&] {
                return m_stopped || m_next >= m_names.size() || m_next < m_taken + window;
            });
            if (m_stopped || m_next >= m_names.size())
                return;
            const int index = m_next++;
            lock.unlock();
            DeflatedFile file = deflated(m_root.filePath(m_names.at(index)));
            lock.lock();
            m_files[size_t(index)] = std::move(file);
            m_files[size_t(index)].ready = true;
            lock.unlock();
            m_changed.notify_all();
        }
    }

    static DeflatedFile deflated(const QString &path)
    {
        DeflatedFile out;
        QFile source(path);
        if (!source.open(QIODevice::ReadOnly)) {
            out.readable = false;
            return out;
        }
        if (source.size() > wholeFileLimit) {
            out.large = true;
            return out;
        }
        const QByteArray bytes = source.readAll();
        if (source.error() != QFileDevice::NoError) {
            out.readable = false;
            return out;
        }
        out.size = bytes.size();
        const auto *in = reinterpret_cast<const Bytef *>(bytes.constData());
        out.crc = quint32(crc32(crc32(0, nullptr, 0), in, uInt(bytes.size())));
        // As the zip writer sets its deflater up.
        z_stream stream{};
        if (deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            out.failed = true;
            return out;
        }
        // The bound holds the whole stream.
        out.data.resize(int(deflateBound(&stream, uLong(bytes.size()))));
        stream.next_in = const_cast<Bytef *>(in);
        stream.avail_in = uInt(bytes.size());
        stream.next_out = reinterpret_cast<Bytef *>(out.data.data());
        stream.avail_out = uInt(out.data.size());
        out.failed = deflate(&stream, Z_FINISH) != Z_STREAM_END;
        out.data.resize(int(stream.total_out));
        out.text = stream.data_type == Z_TEXT;
        deflateEnd(&stream);
        return out;
    }

    const QDir m_root;
    const QStringList m_names;
    std::vector<DeflatedFile> m_files;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_next = 0;
    int m_taken = 0;
    bool m_stopped = false;
};

// Streams a file into its entry in pieces, deflating on the way.
bool addStreamed(QuaZip &zip, const QString &name, QFile &source, bool *readFailed)
{
    return addEntry(zip, name, {}, [&](QuaZipFile &file) {
        char buffer[64 * 1024];
        qint64 count;
        while ((count = source.read(buffer, qint64(sizeof buffer))) > 0) {
            if (file.write(buffer, count) != count)
                return false;
        }
        *readFailed = count < 0;
        return !*readFailed;
    });
}
} // namespace

bool PackageWriter::write(const QString &packagePath, const QVector<Entry> &entries, QString *error)
{
    return writePackage(packagePath, error, [&](QuaZip &zip, QString *failure) {
        for (const Entry &entry : entries) {
            EntryData data;
            data.symbolicLink = entry.symbolicLink;
            data.stored = entry.stored;
            const bool added = addEntry(zip, entry.name, data, [&](QuaZipFile &file) {
                return file.write(entry.data) == entry.data.size();
            });
            if (!added)
                return setError(failure, QStringLiteral("Cannot write entry %1").arg(entry.name));
        }
        return true;
    });
}

bool PackageWriter::packFolder(const QString &folder, const QString &packagePath, QString *error)
{
    const QDir root(QFileInfo(folder).absoluteFilePath());
    if (!root.exists(QStringLiteral("manifest.json")))
        return setError(error, QStringLiteral("%1 has no manifest.json").arg(folder));

    // Memory stays flat however large the folder: a window of small files
    // at a time, large ones in pieces.
    const QStringList names = ProgramContents::folderEntryNames(root.path());
    return writePackage(packagePath, error, [&](QuaZip &zip, QString *failure) {
        FileDeflater deflater(root, names);
        for (int i = 0; i < names.size(); ++i) {
            const QString &name = names.at(i);
            const DeflatedFile deflated = deflater.take(i);
            QFile source(root.filePath(name));
            bool readFailed = !deflated.readable;
            bool added = false;
            if (deflated.large) {
                readFailed = !source.open(QIODevice::ReadOnly);
                added = !readFailed && addStreamed(zip, name, source, &readFailed);
            } else if (!readFailed && !deflated.failed) {
                EntryData data;
                data.deflated = true;
                data.size = deflated.size;
                data.crc = deflated.crc;
                data.text = deflated.text;
                added = addEntry(zip, name, data, [&](QuaZipFile &file) {
                    return file.write(deflated.data) == deflated.data.size();
                });
            }
            if (readFailed)
                return setError(failure, QStringLiteral("Cannot read %1").arg(source.fileName()));
            if (!added)
                return setError(failure, QStringLiteral("Cannot write entry %1").arg(name));
        }
        return true;
    });
}

bool PackageWriter::list(const QString &packagePath, QStringList *names, QString *error)
{
    QuaZip zip(packagePath);
    if (!zip.open(QuaZip::mdUnzip))
        return setError(error, QStringLiteral("%1 is not a package").arg(packagePath));
    *names = zip.getFileNameList();
    zip.close();
    return true;
}
