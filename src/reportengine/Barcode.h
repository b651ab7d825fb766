#pragma once

#include "reportengine/ReportEngine.h"
#include "reportengine/ReportLayout.h"

#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

namespace corvane {

// A barcode drawn as vectors into a box: its bars or modules as one filled path and the
// human-readable text under a linear code, all in millimetres from the box's top left corner.
struct TBarcodeDrawing
{
    struct Caption
    {
        QString text;
        double left = 0, width = 0; // the room it is aligned in
        double baseline = 0;
        double pointSize = 0;
        int alignment = 0; // Qt::AlignLeft, AlignHCenter or AlignRight
    };
    QPainterPath ink;
    std::vector<Caption> captions;
};

// How a barcode type is called in messages ("Code 128", "EAN-13", ...).
QString BarcodeTypeName(TBarcodeType type);

// Encodes data as a barcode of the given type, scaled into a box of the given size in
// millimetres: a linear code fills the box with its bars grown to the box's height, a
// two-dimensional code keeps square modules and is centred. EAN-13 takes 12 digits (the check
// digit is added) or 13 (the check digit must be right). Drawings are kept for reuse, so a
// barcode that repeats on every page is encoded once. Throws EReportLayout naming the report,
// the data and the encoder's reason when the data cannot be encoded.
std::shared_ptr<const TBarcodeDrawing> DrawBarcode(TBarcodeType type, const QString &data,
                                                   QSizeF box, bool humanReadable,
                                                   const QString &report = {});

// Draws a barcode object with its data into its box on the page: appends the human-readable
// text to items and returns the ink, from the box's top left corner. Throws as DrawBarcode.
QPainterPath PutBarcode(const TLayoutObject &object, const QString &data, const QRectF &box,
                        const QString &report, std::vector<TPrimitive> &items);

} // namespace corvane
