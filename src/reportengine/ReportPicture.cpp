/*
 * Produces images for report picture objects from three sources: bytes stored in the layout, a
 * blob field of a bound dataset, or a file under the report folder. File names pass a series of
 * path checks before anything is read. Decoded file images go into a process-wide cache keyed by
 * canonical path, guarded by a mutex and skipped when the file's modification time or size has
 * changed. LayoutPicture picks the source and prefixes any EReportLayout with the report name, and
 * FitPicture computes where a picture is drawn inside its box.
 */
#include "reportengine/ReportPicture.h"

#include "data/DataSet.h"
#include "platform/AppFolders.h"
#include "reportengine/ReportErrors.h"
#include "reportengine/ReportLayout.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QMutex>

#include <algorithm>

namespace corvane {

namespace {

// Pictures kept for reuse; the cache starts afresh when it holds more.
constexpr qsizetype kCachedPictures = 64;

[[noreturn]] void refuse(const QString &name, const QString &reason)
{
    throw EReportLayout(QStringLiteral("picture file \"%1\" cannot be used: %2").arg(name, reason));
}

bool isLink(const QFileInfo &file)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 4, 0)
    // Windows junctions are treated like symbolic links; isJunction exists only from Qt 6.4.
    if (file.isJunction())
        return true;
#endif
    return file.isSymLink();
}

// The modification time and size identify which version of the file the image was read from.
struct CachedPicture
{
    QDateTime modified;
    qint64 size = 0;
    QImage image;
};

} // namespace

QImage ReportPictureFromFile(const QString &name, const QString &folder)
{
    if (name.trimmed().isEmpty())
        refuse(name, QStringLiteral("no file is named"));
    const QString slashed = QDir::fromNativeSeparators(name);
    // The colon test rejects drive forms such as "C:/logo.png" and "C:logo.png" on every platform,
    // and a leading slash rejects "/logo.png".
    if (QDir::isAbsolutePath(name) || QDir::isAbsolutePath(slashed) ||
        slashed.startsWith(QLatin1Char('/')) ||
        (slashed.size() > 1 && slashed.at(1) == QLatin1Char(':')))
        refuse(name,
               QStringLiteral("it must be a file in the report folder, not an absolute path"));
    // Empty parts are skipped, so "img//logo.png" is walked as img then logo.png.
    const QStringList parts = slashed.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.contains(QStringLiteral("..")))
        refuse(name, QStringLiteral("it must be a file in the report folder (\"..\" is refused)"));

    // canonicalFilePath resolves links and is empty for a path that does not exist, which is how a
    // missing folder is detected.
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    if (realFolder.isEmpty())
        refuse(name, QStringLiteral("the report folder %1 does not exist").arg(folder));
    // Every step below the folder must be a plain folder or file, not a link elsewhere.
    QString path = QDir(folder).absolutePath();
    // isLink is tested before exists, so a link whose target is missing is still refused as a
    // link.
    for (const QString &part : parts) {
        path += QLatin1Char('/') + part;
        const QFileInfo step(path);
        if (isLink(step))
            refuse(name, QStringLiteral("symbolic links are refused"));
        if (!step.exists())
            refuse(name,
                   QStringLiteral("there is no such file in the report folder %1").arg(folder));
    }
    const QFileInfo file(path);
    const QString real = file.canonicalFilePath();
    // The trailing slash in the prefix test keeps a sibling such as "/reports2/x.png" from passing
    // for the folder "/reports". A name that leads to a directory fails isFile.
    if (real.isEmpty() || !real.startsWith(realFolder + QLatin1Char('/')) || !file.isFile())
        refuse(name, QStringLiteral("it is not a file inside the report folder %1").arg(folder));

    // Shared by every call in the process. The lock covers only the lookup and the insert, not the
    // file read, so two callers may decode the same file at once and the later insert wins.
    static QMutex mutex;
    static QHash<QString, CachedPicture> pictures;
    const QDateTime modified = file.lastModified();
    {
        const QMutexLocker lock(&mutex);
        const auto found = pictures.constFind(real);
        // A hit needs both the modification time and the size to match, so a rewritten file is
        // read again.
        if (found != pictures.cend() && found->modified == modified && found->size == file.size())
            return found->image;
    }
    QImageReader reader(real);
    reader.setAutoTransform(true);
    QImage image;
    if (!reader.read(&image))
        refuse(
            name,
            QStringLiteral("it is not an image that can be read (%1)").arg(reader.errorString()));
    const QMutexLocker lock(&mutex);
    // Reaching 64 entries empties the whole cache rather than evicting one entry; the new image
    // then becomes its only entry.
    if (pictures.size() >= kCachedPictures)
        pictures.clear();
    pictures.insert(real, CachedPicture{modified, file.size(), image});
    return image;
}

QImage ReportPictureFromBytes(const QByteArray &bytes, const QString &what)
{
    if (bytes.isEmpty())
        return {};
    // QBuffer needs a non-const QByteArray, hence the local copy; the buffer is opened read-only.
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QImage image;
    if (!reader.read(&image))
        throw EReportLayout(QStringLiteral("%1 holds no image that can be read (%2)")
                                .arg(what, reader.errorString()));
    return image;
}

QImage LayoutPicture(const TLayoutObject &object, const QHash<QString, TDataSet *> &dataSets,
                     const QString &report)
{
    try {
        // A picture file takes precedence over a field, and a field over the stored bytes; empty
        // stored bytes give a null image.
        if (!object.pictureFile.isEmpty())
            return ReportPictureFromFile(object.pictureFile, platform::reportsFolder());
        if (object.pictureField.isEmpty())
            return ReportPictureFromBytes(object.picture, QStringLiteral("a picture"));
        // pictureField is "alias.field". Everything after the first dot is the field name, with
        // one pair of surrounding double quotes removed, so 'Shop."Logo"' looks up alias SHOP and
        // field Logo.
        const QString alias = object.pictureField.section(QLatin1Char('.'), 0, 0).trimmed();
        QString name = object.pictureField.section(QLatin1Char('.'), 1).trimmed();
        if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) &&
            name.endsWith(QLatin1Char('"')))
            name = name.mid(1, name.size() - 2);
        const TDataSet *data = dataSets.value(alias.toUpper());
        const TField *field = data ? data->FindField(name) : nullptr;
        const QString what = QStringLiteral("picture field \"%1\"").arg(object.pictureField);
        if (!field)
            throw EReportLayout(
                QStringLiteral("%1 is not a field of the data bound to the report").arg(what));
        return ReportPictureFromBytes(field->Value().toByteArray(), what);
    } catch (const EReportLayout &error) {
        throw EReportLayout(QStringLiteral("Report %1: %2").arg(report, error.message()));
    }
}

QRectF FitPicture(const QRectF &box, const QSize &picture, bool keepAspect)
{
    // The empty checks also keep the division below from using a zero width or height.
    if (!keepAspect || picture.isEmpty() || box.isEmpty())
        return box;
    // Example: a 200x100 box at (0,0) with a 400x400 picture gives scale = min(0.5, 0.25) = 0.25,
    // a size of 100x100, and a placement at (50,0).
    const double scale = std::min(box.width() / picture.width(), box.height() / picture.height());
    const QSizeF size(picture.width() * scale, picture.height() * scale);
    return {box.left() + (box.width() - size.width()) / 2,
            box.top() + (box.height() - size.height()) / 2, size.width(), size.height()};
}

} // namespace corvane
