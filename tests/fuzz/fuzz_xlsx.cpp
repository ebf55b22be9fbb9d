// Feeds arbitrary bytes to the spreadsheet tool's readers. The first byte
// picks the target: 0 reads the rest as a worksheet and its shared strings
// (streamed, as cells are read), 1 as instruction lines, 2 as a workbook
// package (from a scratch file, as the tool reads one).

#include "XlsxInstructions.h"
#include "XlsxReference.h"
#include "XlsxSheetReader.h"
#include "XlsxWorkbook.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, int(size - 1));
    switch (data[0] % 3) {
    case 0: {
        QString error;
        const QStringList strings = XlsxSheetReader::sharedStrings(bytes, &error);
        XlsxSheetReader::values(bytes, strings, {1, 1}, {40, 8}, &error);
        break;
    }
    case 1:
        for (const QString &line : QString::fromUtf8(bytes).split(QLatin1Char('\n')))
            XlsxInstructions::parse(line);
        break;
    default: {
        static QTemporaryDir scratch;
        const QString path = scratch.filePath(QStringLiteral("input.xlsx"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(bytes);
        file.close();
        XlsxWorkbook workbook;
        if (workbook.open(path).isEmpty()) {
            QString error;
            workbook.cells(QStringLiteral("A1:H40"), &error);
        }
        break;
    }
    }
    return 0;
}
