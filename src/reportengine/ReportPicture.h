#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QString>

namespace corvane {

class TDataSet;
struct TLayoutObject;

// The image of a picture object: its own data, its blob field's (from the datasets by upper-case
// alias) or its file's in the report folder. Throws EReportLayout naming the report and the
// field or file when there is no such field or file or it holds no image that can be read.
QImage LayoutPicture(const TLayoutObject &object, const QHash<QString, TDataSet *> &dataSets,
                     const QString &report);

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
