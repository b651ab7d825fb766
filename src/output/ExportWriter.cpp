#include "output/ExportWriter.h"

#include "utils/Exceptions.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace corvane {

[[noreturn]] void failExport(const QString &message)
{
    throw Exception(message);
}

QString nativeName(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A number without exponent and with no more digits than a double holds reliably.
QString numberText(double value)
{
    QString text = QString::number(value, 'g', 15);
    if (text.contains(QLatin1Char('e')))
        text = QLocale::c().toString(value, 'f', QLocale::FloatingPointShortest);
    return text;
}

// Line breaks and tabs become spaces, for formats where they would end a cell or a line.
QString oneLine(QString text, QChar tabReplacement)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar &c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
        else if (c == QLatin1Char('\t'))
            c = tabReplacement;
    }
    return text;
}

QString xmlEscaped(const QString &text)
{
    QString clean;
    clean.reserve(text.size());
    for (const QChar c : text) // characters XML cannot hold at all
        if (c.unicode() >= 0x20 || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
            c == QLatin1Char('\r'))
            clean += c;
    return clean.toHtmlEscaped();
}

int columnTwips(const Column &column)
{
    return std::clamp(column.width, 4, 40) * 110 + 150;
}

StagedFile::StagedFile(const QString &target)
    : m_target(target)
    , m_temp(QFileInfo(target).absoluteDir().filePath(
          QStringLiteral(".%1.XXXXXX").arg(QFileInfo(target).fileName())))
{
    if (!m_temp.open())
        failExport(QStringLiteral("Cannot create a file in %1: %2")
                 .arg(nativeName(QFileInfo(target).absolutePath()), m_temp.errorString()));
    m_path = m_temp.fileName();
    m_temp.close();
}

void StagedFile::commit()
{
    // The temporary file is private to its owner; the export is an ordinary document.
    const QFileInfo target(m_target);
    QFile::setPermissions(m_path, target.exists() ? target.permissions()
                                                  : QFile::ReadOwner | QFile::WriteOwner |
                                                        QFile::ReadUser | QFile::WriteUser |
                                                        QFile::ReadGroup | QFile::ReadOther);
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(m_path.toStdU16String()),
                            std::filesystem::path(m_target.toStdU16String()), error);
    if (error)
        failExport(QStringLiteral("Cannot write %1: %2")
                 .arg(nativeName(m_target), QString::fromStdString(error.message())));
    m_temp.setAutoRemove(false);
}

} // namespace corvane
