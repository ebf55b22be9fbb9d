/*
 * Reads a program package, which is a zip archive, in two stages. Opening it lists the entry names
 * and loads the step files into memory, where the parsing accessors find them; extractTo later
 * walks the still open archive again and writes the remaining entries to disk. Both stages add to
 * m_bytesRead, so the total limit covers step files and payload together. Sizes are enforced on
 * the bytes that are really decompressed, not on what the archive declares. A package filled by
 * openContents has no archive, so extraction has nothing to do there.
 */
#include "ProgramPackage.h"

#include "JsonRead.h"

#include "EntryNameCodec.h"
#include "ProgramContents.h"

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
const QString manifestName = QStringLiteral("manifest.json");

enum class ReadResult { Ok, TooLarge, Damaged, SinkFailed };

std::unique_ptr<QuaZip> openArchive(std::unique_ptr<QuaZip> archive)
{
    // Set before any name is read, since entry names are decoded with it.
    archive->setFileNameCodec(EntryNameCodec::instance());
    if (!archive->open(QuaZip::mdUnzip))
        return nullptr;
    return archive;
}

// An entry whose info cannot be read gives false, and the caller goes on to read it.
bool currentIsSymbolicLink(QuaZip &archive)
{
    QuaZipFileInfo64 info;
    return archive.getCurrentFileInfo(&info) && info.isSymbolicLink();
}

// Streams the archive's current entry to `sink` in chunks, stopping as soon as
// more than `limit` bytes came out of the decompressor.
template <typename Sink> ReadResult readCurrentEntry(QuaZip &archive, qint64 limit, Sink sink)
{
    QuaZipFile file(&archive);
    if (!file.open(QIODevice::ReadOnly))
        return ReadResult::Damaged;
    char buffer[64 * 1024];
    qint64 total = 0;
    for (;;) {
        const qint64 count = file.read(buffer, qint64(sizeof buffer));
        if (count < 0)
            return ReadResult::Damaged;
        if (count == 0)
            break;
        // Counted before the sink sees the chunk, so the sink never receives a byte of the chunk
        // that crosses the limit. An entry of exactly `limit` bytes passes.
        total += count;
        if (total > limit)
            return ReadResult::TooLarge;
        if (!sink(buffer, count))
            return ReadResult::SinkFailed;
    }
    // The checksum is verified when the entry is closed, so the error code has to be asked for
    // after close, not before.
    file.close();
    return file.getZipError() == UNZ_OK ? ReadResult::Ok : ReadResult::Damaged;
}

QString megabytes(qint64 bytes)
{
    // Whole megabytes, rounded down: 1572864 bytes give "1".
    return QString::number(bytes / (1024 * 1024));
}
} // namespace

ProgramPackage::ProgramPackage(const Limits &limits)
    : m_limits(limits)
{}

ProgramPackage::~ProgramPackage() = default;

bool ProgramPackage::isStepFile(const QString &entryName)
{
    // The comparison is case-sensitive and the manifest counts only at the top level: "sub/a.pseq"
    // is a step file, while "sub/manifest.json" and "a.PSEQ" are payload.
    return entryName == manifestName || entryName.endsWith(QLatin1String(".pseq")) ||
           entryName.endsWith(QLatin1String(".ppro")) ||
           entryName.endsWith(QLatin1String(".pgui")) || entryName.endsWith(QLatin1String(".prep"));
}

// Turns an entry name into a relative path with "/" between levels, or "" when it must not be
// written. Absolute names, drive prefixes, directory entries and names with a ".." level are
// refused; "data\.\a.csv" becomes "data/a.csv".
QString ProgramPackage::payloadPath(const QString &entryName)
{
    QString name = entryName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (name.isEmpty() || name.contains(QChar(0)) || name.startsWith(QLatin1Char('/')) ||
        name.endsWith(QLatin1Char('/')) || drive.match(name).hasMatch())
        return QString();
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Checked before cleanPath, which would resolve "a/../b" to "b" and hide the ".." level. A
    // name such as "a..b" is no such level and passes.
    for (const QString &part : parts) {
        if (part == QLatin1String(".."))
            return QString();
    }
    const QString cleaned = QDir::cleanPath(parts.join(QLatin1Char('/')));
    return cleaned == QLatin1String(".") ? QString() : cleaned;
}

bool ProgramPackage::open(const QString &path)
{
    return open(std::make_unique<QuaZip>(path));
}

// The archive stays open for extractTo, so the device has to stay valid until the archive is
// closed.
bool ProgramPackage::open(QIODevice *device)
{
    return open(std::make_unique<QuaZip>(device));
}

// Fills the package from contents already read, so that the accessors work without an archive.
void ProgramPackage::openContents(const ProgramContents &contents)
{
    clear();
    m_entryNames = contents.entryNames;
    m_stepFiles = contents.stepFiles;
}

bool ProgramPackage::open(std::unique_ptr<QuaZip> archive)
{
    clear();
    m_archive = openArchive(std::move(archive));
    // m_error stays empty here, which lets the caller word the message for something that cannot
    // be opened as an archive.
    if (!m_archive)
        return false;
    if (!readStepFiles()) {
        // clear also empties m_error, so the message is saved and put back.
        const QString error = m_error;
        clear();
        m_error = error;
        return false;
    }
    return true;
}

bool ProgramPackage::readStepFiles()
{
    QuaZip &archive = *m_archive;
    for (bool more = archive.goToFirstFile(); more; more = archive.goToNextFile()) {
        const QString name = archive.getCurrentFileName();
        // Every entry is listed, including links, directories and repeated names, even where its
        // content is not loaded.
        m_entryNames.append(name);
        if (!isStepFile(name) || currentIsSymbolicLink(archive))
            continue;
        QByteArray bytes;
        const ReadResult result =
            readCurrentEntry(archive, m_limits.stepFile, [&](const char *data, qint64 size) {
                bytes.append(data, int(size));
                return true;
            });
        m_bytesRead += bytes.size();
        if (result != ReadResult::Ok)
            return fail(name, result == ReadResult::TooLarge);
        if (m_bytesRead > m_limits.total)
            return fail(name, true);
        // When a name occurs twice, the later entry wins.
        m_stepFiles[name] = bytes;
    }
    // The loop ends in the same way after the last entry and on a broken directory; only the error
    // code tells them apart.
    if (archive.getZipError() != UNZ_OK) {
        m_error = QStringLiteral("The program package is damaged.");
        return false;
    }
    return true;
}

// Gives progress its total. It rests on declared sizes and includes links, which extractTo skips,
// so the bytes extracted may end below or above it.
qint64 ProgramPackage::declaredPayloadSize() const
{
    if (!m_archive)
        return 0;
    qint64 size = 0;
    const QList<QuaZipFileInfo64> entries = m_archive->getFileInfoList64();
    for (const QuaZipFileInfo64 &entry : entries) {
        // Capped per entry, so that one absurd declared size cannot overflow the signed sum.
        if (!isStepFile(entry.name) && !payloadPath(entry.name).isEmpty())
            size += qint64(qMin<quint64>(entry.uncompressedSize, quint64(m_limits.total)));
    }
    return size;
}

// Writes the payload entries below `folder`, which has to exist. An entry that cannot be placed on
// disk is skipped and the call still returns true; a damaged entry, an exceeded limit or a stop by
// `progress` ends it with false, leaving the files already written.
bool ProgramPackage::extractTo(const QString &folder, const Progress &progress)
{
    if (!m_archive)
        return true;
    const qint64 declared = progress ? declaredPayloadSize() : 0;
    qint64 extracted = 0;
    bool stopped = false;
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty()) {
        m_error = QStringLiteral("The program folder could not be created.");
        return false;
    }
    QuaZip &archive = *m_archive;
    for (bool more = archive.goToFirstFile(); more; more = archive.goToNextFile()) {
        const QString name = archive.getCurrentFileName();
        const QString relative = payloadPath(name);
        if (isStepFile(name) || relative.isEmpty() || currentIsSymbolicLink(archive))
            continue;

        // The parent is resolved after creating it, so a link already on disk
        // can never lead the write outside the program folder.
        const QString target = root + QLatin1Char('/') + relative;
        const QFileInfo targetInfo(target);
        if (!QDir().mkpath(targetInfo.path()))
            continue;
        // Compared with a trailing "/", because with the root "/tmp/p-1" a bare prefix test would
        // also accept "/tmp/p-10".
        const QString parent = QFileInfo(targetInfo.path()).canonicalFilePath();
        if (parent != root && !parent.startsWith(root + QLatin1Char('/')))
            continue;
        if (targetInfo.isSymLink() || targetInfo.isDir())
            continue;
        // A file already there is replaced, never written through: it may be
        // a hard link to a file elsewhere. Removing it first is also quicker
        // than truncating it, which makes the file system write back the old
        // content first.
        if (targetInfo.exists() && !QFile::remove(target))
            continue;
        // NewOnly makes the open fail if something has appeared at the target since it was
        // removed.
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            continue;

        // With 100 MB allowed in all, 30 MB already read and 80 MB allowed per entry, this entry
        // may have 70 MB.
        const qint64 allowed = qMin(m_limits.entry, m_limits.total - m_bytesRead);
        qint64 written = 0;
        const ReadResult result =
            readCurrentEntry(archive, allowed, [&](const char *data, qint64 size) {
                written += size;
                if (progress && !progress(extracted + written, declared)) {
                    stopped = true;
                    return false;
                }
                return out.write(data, size) == size;
            });
        m_bytesRead += written;
        extracted += written;
        out.close();
        // Tested before the result, because a stop also makes the sink return false and would
        // otherwise pass for a failed write.
        if (stopped) {
            out.remove();
            m_error = QStringLiteral("The unpacking of the program was stopped.");
            return false;
        }
        if (result == ReadResult::SinkFailed) {
            out.remove();
            continue;
        }
        if (result != ReadResult::Ok) {
            out.remove();
            return fail(name, result == ReadResult::TooLarge);
        }
    }
    return true;
}

// Returns false in each case, so that callers can set the message and leave in one statement.
bool ProgramPackage::fail(const QString &entryName, bool tooLarge)
{
    if (tooLarge) {
        m_error = QStringLiteral("The program package unpacks to more than ORVO allows "
                                 "(%1 MB for a step file, %2 MB for another file, %3 MB in all); "
                                 "it stopped at \"%4\".")
                      .arg(megabytes(m_limits.stepFile), megabytes(m_limits.entry),
                           megabytes(m_limits.total), entryName);
    } else {
        m_error =
            QStringLiteral("The program package is damaged: \"%1\" cannot be read.").arg(entryName);
    }
    return false;
}

// Leaves the step files in memory, so the accessors go on working; extractTo then returns true
// without writing.
void ProgramPackage::closeArchive()
{
    if (m_archive)
        m_archive->close();
    m_archive.reset();
}

void ProgramPackage::clear()
{
    m_stepFiles.clear();
    closeArchive();
    m_entryNames.clear();
    m_bytesRead = 0;
    m_error.clear();
}

std::optional<Manifest> ProgramPackage::manifest() const
{
    const auto it = m_stepFiles.find(manifestName);
    if (it == m_stepFiles.end())
        return std::nullopt;
    return Manifest::parse(it->second);
}

// Gives "" when the step file is present and JsonRead finds nothing wrong, otherwise a message
// such as "main.pseq: not in the package".
QString ProgramPackage::stepFileProblem(const QString &entryName) const
{
    const auto it = m_stepFiles.find(entryName);
    const QString problem = it == m_stepFiles.end() ? QStringLiteral("not in the package")
                                                    : JsonRead::problem(it->second);
    return problem.isEmpty() ? QString() : entryName + QStringLiteral(": ") + problem;
}

std::optional<SequenceDefinition> ProgramPackage::sequence(const QString &entryName) const
{
    const auto it = m_stepFiles.find(entryName);
    // A missing sequence can be told from an empty one, whereas form and report give a default
    // definition for a missing entry.
    if (it == m_stepFiles.end())
        return std::nullopt;
    return SequenceDefinition::parse(it->second);
}

FormDefinition ProgramPackage::form(const QString &entryName) const
{
    const auto it = m_stepFiles.find(entryName);
    return it == m_stepFiles.end() ? FormDefinition() : FormDefinition::parse(it->second);
}

ReportDefinition ProgramPackage::report(const QString &entryName) const
{
    const auto it = m_stepFiles.find(entryName);
    return it == m_stepFiles.end() ? ReportDefinition() : ReportDefinition::parse(it->second);
}

// Reads the manifest alone, without loading the other step files as open does. An archive that
// cannot be opened gives a default Manifest.
Manifest readPackageManifest(const QString &path)
{
    const std::unique_ptr<QuaZip> archive = openArchive(std::make_unique<QuaZip>(path));
    if (!archive)
        return Manifest();
    QByteArray bytes;
    for (bool more = archive->goToFirstFile(); more; more = archive->goToNextFile()) {
        if (archive->getCurrentFileName() != manifestName || currentIsSymbolicLink(*archive))
            continue;
        // The walk goes on after a match, so the last manifest wins, as in readStepFiles; clearing
        // keeps two of them from being joined.
        bytes.clear();
        const ReadResult result = readCurrentEntry(*archive, ProgramPackage::defaultLimits.stepFile,
                                                   [&](const char *data, qint64 size) {
                                                       bytes.append(data, int(size));
                                                       return true;
                                                   });
        if (result != ReadResult::Ok)
            bytes.clear();
    }
    archive->close();
    return Manifest::parse(bytes);
}
