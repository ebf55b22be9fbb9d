#pragma once

#include <QCoreApplication>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

// Pictures a program shows (its logo, and images in its forms) come from its
// package, and a few kilobytes of PNG can claim a picture of gigapixels. They
// are measured before they are read, refused beyond a sane size, and read at
// the size they are shown.
class ProgramImage
{
    Q_DECLARE_TR_FUNCTIONS(ProgramImage)

public:
    // About 40 megapixels: a large photograph, 160 MB once decoded.
    static constexpr qint64 largestPixels = 40'000'000;

    struct Result
    {
        QImage image;
        // Why there is no image, for the R console; empty when there is one.
        QString error;
    };
    // `shown` gives the size the picture is shown at from its own size.
    static Result load(const QString &path, const std::function<QSize(const QSize &)> &shown);
};
