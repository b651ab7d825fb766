#pragma once

#include "reportengine/ReportLayout.h"

#include <QBuffer>
#include <QString>

namespace corvane::test {

// A layout read from the text of a layout file, as the program reads one from disk.
inline TReportLayout layoutOf(const QString &xml)
{
    QByteArray bytes = xml.toUtf8();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return TReportLayout::Load(buffer, QStringLiteral("test.fr3"));
}

} // namespace corvane::test
