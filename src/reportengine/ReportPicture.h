#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>

namespace corvane {

// The image of a picture kept in a file of the report folder (the pharmacy's logo). The name is
// relative to the folder; absolute names, "..", and symbolic links anywhere below the folder are
// refused, and the file's real path must lie inside the folder's real path. Images are kept for
// reuse until their file changes. Throws EReportLayout naming the file and the reason.
QImage ReportPictureFromFile(const QString &name, const QString &folder);

// The image held in bytes (a blob field); what names them in the message when they hold no
// image the program can read. Empty bytes give a null image.
QImage ReportPictureFromBytes(const QByteArray &bytes, const QString &what);

// Where a picture of the given pixel size goes in its box: the whole box, or with keepAspect
// the largest rectangle of the picture's proportions, centred.
QRectF FitPicture(const QRectF &box, const QSize &picture, bool keepAspect);

} // namespace corvane
