// Feeds arbitrary bytes to the package reader and the step file parsers.
// The first byte picks the target: 0 reads the rest as a package (from
// memory) and extracts it into a scratch folder, checking nothing lands
// outside; any other value parses the rest as every kind of step file.

#include "FormDefinition.h"
#include "Manifest.h"
#include "ProgramPackage.h"
#include "ReportDefinition.h"
#include "SequenceDefinition.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {
void parseAll(const QByteArray &bytes)
{
    const Manifest manifest = Manifest::parse(bytes);
    manifest.history();
    manifest.listType();
    manifest.kelVersion();
    const SequenceDefinition sequence = SequenceDefinition::parse(bytes);
    sequence.step(sequence.start());
    FormDefinition::parse(bytes);
    const ReportDefinition report = ReportDefinition::parse(bytes);
    report.toc();
    report.titleTemplate();
}

int filesBelow(const QString &folder)
{
    int count = 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++count;
    }
    return count;
}

void readPackage(QByteArray bytes)
{
    static QTemporaryDir scratch;
    const QString folder = scratch.filePath(QStringLiteral("a/b/program"));
    QBuffer device(&bytes);
    ProgramPackage package(ProgramPackage::Limits{1 << 20, 4 << 20, 8 << 20});
    if (!package.open(&device))
        return;
    for (const auto &step : package.stepFiles())
        parseAll(step.second);
    if (package.manifest())
        package.manifest()->history();
    QDir(scratch.filePath(QStringLiteral("a"))).removeRecursively();
    QDir().mkpath(folder);
    package.extractTo(folder);
    // Everything extracted stays inside the program folder.
    if (filesBelow(scratch.filePath(QStringLiteral("a"))) != filesBelow(folder) + 2)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    if (data[0] == 0)
        readPackage(bytes);
    else
        parseAll(bytes);
    return 0;
}
