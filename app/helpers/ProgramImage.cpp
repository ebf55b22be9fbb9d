/*
 * Measures a picture from its header, refuses it if it is too large, and only then decodes it at
 * the size it is shown.
 */
#include "ProgramImage.h"

#include <QImageReader>

ProgramImage::Result ProgramImage::load(const QString &path,
                                        const std::function<QSize(const QSize &)> &shown)
{
    QImageReader reader(path);
    const QSize size = reader.size(); // from the file's header
    if (!size.isValid())
        return {QImage(), tr("The picture %1 cannot be read: %2").arg(path, reader.errorString())};
    // Widened before multiplying: 65536 x 65536 is 4294967296, more than a 32-bit int holds.
    if (qint64(size.width()) * size.height() > largestPixels)
        return {QImage(), tr("The picture %1 was not shown: at %2 x %3 pixels it is "
                             "too large.")
                              .arg(path)
                              .arg(size.width())
                              .arg(size.height())};
    const QSize target = shown(size);
    // Must be set before read(), which then returns the picture already scaled.
    if (target != size)
        reader.setScaledSize(target);
    QImage image = reader.read();
    // A good header does not promise good data, so decoding can still fail.
    if (image.isNull())
        return {QImage(), tr("The picture %1 cannot be read: %2").arg(path, reader.errorString())};
    return {image, QString()};
}
