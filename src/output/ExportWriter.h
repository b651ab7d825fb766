#pragma once

#include <QDate>
#include <QFile>
#include <QString>
#include <QTemporaryFile>
#include <QTime>

#include <memory>
#include <vector>

class QIODevice;

namespace corvane {

// The pieces every file writer shares: a table is written as its columns, then one row of
// cells at a time, then finished. The dataset export and the template reports both feed them.

struct Column
{
    QString title;
    int width;    // in characters, as the field would be shown
    bool numeric; // a number field: its values line up on the right
};

// One value of a record as the formats write it.
struct Cell
{
    enum Kind { Empty, Number, Date, Time, DateTime, Text };
    Kind kind = Empty;
    QString text; // the value as text, in the export's date and time formats
    double number = 0;
    bool money = false; // a currency amount, shown with two decimals
    QDate date;         // Date and DateTime
    QTime time;         // Time and DateTime
};

class Writer
{
public:
    virtual ~Writer() = default;
    virtual void begin(const std::vector<Column> &columns) = 0;
    virtual void row(const std::vector<Cell> &cells) = 0;
    virtual void finish() = 0;
};

// Titles and formats of the documents that carry them.
struct TExportFormats
{
    QString Title;
    QString DateFormat = QStringLiteral("d/MM/yyyy");
    QString TimeFormat = QStringLiteral("h:mm AP");
    QString DateTimeFormat = QStringLiteral("h:mm AP d/MM/yyyy");
};

[[noreturn]] void failExport(const QString &message);
QString nativeName(const QString &path);
// A number without exponent and with no more digits than a double holds reliably.
QString numberText(double value);
// Line breaks and tabs become spaces, for formats where they would end a cell or a line.
QString oneLine(QString text, QChar tabReplacement = QLatin1Char(' '));
QString xmlEscaped(const QString &text);
// Column width for the word-processor formats, in twentieths of a point.
int columnTwips(const Column &column);

// ---------------------------------------------------------------------------------------------
// Text formats, written to a device

class StreamWriter : public Writer
{
public:
    enum Encoding { Utf8, Utf8WithBom, Latin1 };

    StreamWriter(QIODevice &out, Encoding encoding)
        : m_out(out)
        , m_encoding(encoding)
    {}

    void begin(const std::vector<Column> &columns) override
    {
        if (m_encoding == Utf8WithBom)
            putBytes(QByteArrayLiteral("\xEF\xBB\xBF"));
        start(columns);
    }

protected:
    virtual void start(const std::vector<Column> &columns) = 0;

    void put(const QString &text)
    {
        putBytes(m_encoding == Latin1 ? text.toLatin1() : text.toUtf8());
    }

    void putBytes(const QByteArray &bytes)
    {
        if (m_out.write(bytes) != bytes.size())
            failExport(QStringLiteral("Cannot write the export: %1").arg(m_out.errorString()));
    }

private:
    QIODevice &m_out;
    Encoding m_encoding;
};

// A new file beside target that takes target's place once it is complete, and is removed
// when it never does.
class StagedFile
{
public:
    explicit StagedFile(const QString &target);

    QByteArray localPath() const { return QFile::encodeName(m_path); }

    void commit();

private:
    QString m_target;
    QTemporaryFile m_temp;
    QString m_path;
};

// The writers, one for each format. Text formats write to a device; office formats build
// their file beside the target and move it into place when complete.
std::unique_ptr<Writer> makeCsvWriter(QIODevice &out);
std::unique_ptr<Writer> makeTabWriter(QIODevice &out, StreamWriter::Encoding encoding,
                                      QLatin1String lineEnd);
std::unique_ptr<Writer> makeFixedWidthWriter(QIODevice &out);
std::unique_ptr<Writer> makeHtmlWriter(QIODevice &out, const QString &title);
std::unique_ptr<Writer> makeRtfWriter(QIODevice &out, const QString &title);
std::unique_ptr<Writer> makeDifWriter(QIODevice &out, const QString &title);
std::unique_ptr<Writer> makeSylkWriter(QIODevice &out);
std::unique_ptr<Writer> makeDocxWriter(const QString &fileName, const QString &title);
std::unique_ptr<Writer> makeXlsxWriter(const QString &fileName, const TExportFormats &formats);

} // namespace corvane
