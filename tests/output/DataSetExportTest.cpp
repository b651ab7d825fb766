// Exporting a dataset's visible fields to files of the usual office formats and to the
// clipboard's text.
#include "common/TestDatabase.h"

#include "data/Connection.h"
#include "output/DataSetExport.h"
#include "data/DbErrors.h"
#include "data/Query.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>
#include <zip.h>

#include <vector>

using namespace corvane;
using corvane::test::TempDataFolder;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper returns only from this helper, so the calling test keeps running. A
// failed write then shows up as wrong contents later. Opening with WriteOnly truncates any earlier
// contents of the file.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// One member of a zip archive (an Office document), or empty when it cannot be read.
QByteArray zipEntry(const QString &path, const char *name)
{
    // libzip's error code is received here but never inspected, because any failure to open simply
    // yields an empty result.
    int code = 0;
    // ZIP_CHECKCONS makes libzip check the archive's consistency on open, so a malformed document
    // fails here and the member comes back empty.
    zip_t *archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive)
        return {};
    QByteArray data;
    zip_stat_t stat;
    // zip_stat supplies the uncompressed size that the buffer is sized to. A name absent from the
    // archive skips straight to discarding it, giving an empty result.
    if (zip_stat(archive, name, 0, &stat) == 0) {
        if (zip_file_t *file = zip_fopen(archive, name, 0)) {
            data.resize(qsizetype(stat.size));
            // A short read clears the buffer, so a partly read member is never compared as if it
            // were complete.
            if (zip_fread(file, data.data(), stat.size) != zip_int64_t(stat.size))
                data.clear();
            zip_fclose(file);
        }
    }
    // The archive was opened read-only, so it is discarded rather than closed, and nothing is
    // written back.
    zip_discard(archive);
    return data;
}

// Counts only deDataSetScroll events. The export test uses it to prove that walking the records
// never announced a cursor move to the dataset's observers.
struct ScrollWatcher : TDataSetObserver
{
    void DataSetEvent(TDataEvent event, TField *) override
    {
        if (event == TDataEvent::deDataSetScroll)
            ++scrolls;
    }
    int scrolls = 0;
};

class DataExportTest : public ::testing::Test
{
protected:
    // Each test gets a fresh database in its own temporary folder. The four rows exercise quoting:
    // a comma in row 1, doubled quotes and a semicolon in row 2, a line feed from char(10) in row
    // 3, and an accent with angle brackets in row 4. The NULLs in rows 2 to 4 must become empty
    // cells.
    DataExportTest()
    {
        writeFile(databasePath, {}); // an empty file is an empty database
        connection.open(databasePath);
        // PRICE is NUMERIC(10,2) and is written with two decimals (12.5 becomes 12.50, 7 becomes
        // 7.00). WEIGHT is DOUBLE and keeps its shortest form (1.5).
        connection.exec(
            QStringLiteral("CREATE TABLE Items (ID INTEGER, NAME VARCHAR(40), PRICE NUMERIC(10,2), "
                           "WEIGHT DOUBLE, SOLD DATE, STAMP DATETIME, NOTE TEXT)"));
        connection.exec(QStringLiteral(
            "INSERT INTO Items VALUES (1, 'Paracetamol, 500mg', 12.5, 0.25, '2024-03-05', "
            "'2024-03-05 14:07:00', 'hidden-1');"
            "INSERT INTO Items VALUES (2, 'Say \"ah\"; twice', NULL, 1.5, NULL, NULL, "
            "'hidden-2');"
            "INSERT INTO Items VALUES (3, 'Line one' || char(10) || 'line two', 7, NULL, "
            "'2023-12-31', NULL, 'hidden-3');"
            "INSERT INTO Items VALUES (4, 'Crème <b>', 0.1, 2.75, NULL, NULL, 'hidden-4');"));
        query.SetSQL(QStringLiteral("SELECT * FROM Items ORDER BY ID"));
        query.Open();
        // The relabelled and hidden fields set what every format must show: the header reads "Item
        // Name", and no "hidden-N" value from NOTE may appear anywhere.
        query.FieldByName(QStringLiteral("NAME")).DisplayLabel = QStringLiteral("Item Name");
        query.FieldByName(QStringLiteral("NOTE")).Visible = false;
        // Exports go to their own subfolder, so outFiles can prove that an export leaves exactly
        // its target and no temporary files.
        QDir(folder.path()).mkdir(QStringLiteral("out"));
    }

    QString outPath(const QString &name) const
    {
        return folder.filePath(QStringLiteral("out/") + name);
    }
    QStringList outFiles() const
    {
        // Hidden files are listed too, so a leftover hidden temporary file would also fail the
        // single-file checks.
        return QDir(folder.filePath(QStringLiteral("out")))
            .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    TDataSetExport exporter(TExportType type, const QString &fileName)
    {
        TDataSetExport result;
        result.DataSet = &query;
        result.ExportType = type;
        result.FileName = fileName;
        // The title appears in the HTML heading, the DIF table name, the Word text and the Excel
        // sheet name, as the expected fragments show.
        result.Title = QStringLiteral("Stock list");
        return result;
    }

    // Members initialise in declaration order. folder therefore exists before databasePath calls
    // filePath on it, and connection exists before query is built on it.
    TempDataFolder folder;
    QString databasePath = folder.filePath(QStringLiteral("items.db3"));
    SqliteConnection connection;
    TZQuery query{&connection};
};

TEST_F(DataExportTest, CsvQuotesOnlyWhatNeedsItAndKeepsTheCursor)
{
    // The cursor sits on record 3 before the export. Afterwards the record number, the field
    // values, the controls state and the scroll count must all show that it never visibly moved.
    query.SetRecNo(3);
    ScrollWatcher watcher;
    query.AddObserver(&watcher);
    TDataSetExport csv = exporter(TExportType::etCsv, outPath(QStringLiteral("items.csv")));

    ASSERT_EQ(csv.Execute(), TExportResult::erOk) << csv.ErrorDetail().toStdString();
    // The observer is removed while the local watcher still exists, so the fixture's query keeps
    // no pointer to it after the test.
    query.RemoveObserver(&watcher);

    // Expected CSV: a UTF-8 byte order mark and CRLF row ends. A cell is quoted only when it holds
    // a comma, a quote or a line feed, and inner quotes are doubled. Row 3's line feed stays a
    // bare LF inside its quotes, while row 4's accent and brackets stay unquoted.
    EXPECT_EQ(readFile(outPath(QStringLiteral("items.csv"))),
              QByteArray("\xEF\xBB\xBF"
                         "ID,Item Name,PRICE,WEIGHT,SOLD,STAMP\r\n"
                         "1,\"Paracetamol, 500mg\",12.50,0.25,5/03/2024,2:07 PM 5/03/2024\r\n"
                         "2,\"Say \"\"ah\"\"; twice\",,1.5,,\r\n"
                         "3,\"Line one\nline two\",7.00,,31/12/2023,\r\n"
                         "4,Crème <b>,0.10,2.75,,\r\n"));
    // Checking both RecNo and the ID value shows the cursor is back on the same record, not merely
    // at the same position.
    EXPECT_EQ(query.RecNo(), 3);
    EXPECT_EQ(query.FieldByName(QStringLiteral("ID")).AsInteger(), 3);
    EXPECT_FALSE(query.ControlsDisabled());
    EXPECT_EQ(watcher.scrolls, 0);
}

TEST_F(DataExportTest, EveryFileFormatHoldsTheCellsInItsOwnEncoding)
{
    struct Case
    {
        TExportType type;
        const char *fileName;
        const char *member; // the part of a zip document that holds the text
        // Each fragment only has to occur somewhere in the content, so whatever a format writes
        // between fragments is left free.
        std::vector<QByteArray> expected;
    };
    // Row 3's line feed becomes a blank in tab and text output, <br> in HTML, \line in RTF, and a
    // w:br between two runs in Word. Excel keeps it inside the shared string. DIF and SYLK write
    // the accent as the single byte \xE8, where the other formats use UTF-8. Text output
    // right-aligns numbers and drops trailing padding. In DIF, VECTORS 0,6 counts the six visible
    // fields and TUPLES 0,5 counts the header plus four records. In SYLK, Y is the row and X the
    // column, and a semicolon in text is doubled.
    const std::vector<Case> cases = {
        {TExportType::etTab,
         "items.tsv",
         nullptr,
         {"\xEF\xBB\xBFID\tItem Name\tPRICE\tWEIGHT\tSOLD\tSTAMP\r\n",
          "\r\n3\tLine one line two\t7.00\t\t31/12/2023\t\r\n",
          "\r\n4\tCrème <b>\t0.10\t2.75\t\t\r\n"}},
        {TExportType::etText,
         "items.txt",
         nullptr,
         {"ID  Item Name           PRICE  WEIGHT  SOLD        STAMP\r\n",
          "\r\n 1  Paracetamol, 500mg  12.50    0.25  5/03/2024   2:07 PM 5/03/2024\r\n",
          "\r\n 3  Line one line two    7.00          31/12/2023\r\n",
          "\r\n 4  Crème <b>            0.10    2.75\r\n"}},
        {TExportType::etHtml,
         "items.html",
         nullptr,
         {"<meta charset=\"utf-8\">", "<h1>Stock list</h1>", "<th>Item Name</th>",
          "<td>Say &quot;ah&quot;; twice</td>", "<td>Line one<br>line two</td>",
          "<td>Crème &lt;b&gt;</td>", "<td class=\"number\">12.50</td>", "</html>"}},
        {TExportType::etRtf,
         "items.rtf",
         nullptr,
         {"{\\rtf1", "{\\b Item Name}\\cell", "\\pard\\intbl Line one\\line line two\\cell",
          "\\pard\\intbl Cr\\u232?me <b>\\cell", "\\pard\\intbl\\qr 12.50\\cell", "\\row"}},
        {TExportType::etDif,
         "items.dif",
         nullptr,
         {"TABLE\r\n0,1\r\n\"Stock list\"\r\nVECTORS\r\n0,6\r\n\"\"\r\nTUPLES\r\n0,5\r\n",
          "-1,0\r\nBOT\r\n1,0\r\n\"ID\"\r\n1,0\r\n\"Item Name\"\r\n",
          "-1,0\r\nBOT\r\n0,2\r\nV\r\n1,0\r\n\"Say \"\"ah\"\"; twice\"\r\n"
          "1,0\r\n\"\"\r\n0,1.5\r\nV",
          "1,0\r\n\"Cr\xE8me <b>\"\r\n", "\r\n-1,0\r\nEOD\r\n"}},
        {TExportType::etSylk,
         "items.slk",
         nullptr,
         {"ID;P", "\r\nC;Y1;X2;K\"Item Name\"\r\n", "\r\nC;Y2;X3;K12.50\r\n",
          "\r\nC;Y3;X2;K\"Say \"ah\";; twice\"\r\nC;Y3;X4;K1.5\r\n",
          "\r\nC;Y5;X2;K\"Cr\xE8me <b>\"\r\n", "\r\nE\r\n"}},
        {TExportType::etWord,
         "items.docx",
         "word/document.xml",
         {"<w:t xml:space=\"preserve\">Stock list</w:t>",
          "<w:b/></w:rPr><w:t xml:space=\"preserve\">Item Name</w:t>",
          "<w:t xml:space=\"preserve\">Say &quot;ah&quot;; twice</w:t>",
          "<w:t xml:space=\"preserve\">Line one</w:t><w:br/>"
          "<w:t xml:space=\"preserve\">line two</w:t>",
          "<w:t xml:space=\"preserve\">Crème &lt;b&gt;</w:t>"}},
        {TExportType::etWord,
         "items.docx",
         "[Content_Types].xml",
         {"PartName=\"/word/document.xml\""}},
        {TExportType::etExcel,
         "items.xlsx",
         "xl/sharedStrings.xml",
         {">Item Name<", ">Say \"ah\"; twice<", ">Line one\nline two<", ">Crème &lt;b&gt;<"}},
        // Numbers and dates are numbers in the sheet, 5 March 2024 being day 45356.
        {TExportType::etExcel,
         "items.xlsx",
         "xl/worksheets/sheet1.xml",
         {"<v>12.5</v>", "<v>0.25</v>", "<v>45356</v>", "<v>45356.58819444"}},
        {TExportType::etExcel, "items.xlsx", "xl/workbook.xml", {"name=\"Stock list\""}},
    };

    // Each case writes its file afresh, checks that it is the only file in out, and removes it so
    // the next case's check holds. Word and Excel appear more than once, so that different members
    // of the same archive can be inspected.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fileName) + (c.member ? std::string(" ") + c.member : ""));
        const QString path = outPath(QLatin1String(c.fileName));
        TDataSetExport exporting = exporter(c.type, path);

        ASSERT_EQ(exporting.Execute(), TExportResult::erOk)
            << exporting.ErrorDetail().toStdString();
        EXPECT_EQ(outFiles(), QStringList{QLatin1String(c.fileName)});
        // An unreadable zip member gives empty content, so every fragment check for that case
        // fails instead of crashing.
        const QByteArray content = c.member ? zipEntry(path, c.member) : readFile(path);
        for (const QByteArray &text : c.expected)
            EXPECT_TRUE(content.contains(text)) << "missing: " << text.toStdString();
        EXPECT_FALSE(content.contains("hidden-")) << "a hidden field was written";
        QFile::remove(path);
    }
}

TEST_F(DataExportTest, ClipboardTextIsTabSeparatedLines)
{
    // The clipboard export needs no file name. Its text uses bare LF line ends with no byte order
    // mark, and it flattens row 3's line feed to a blank, as the tab format does.
    TDataSetExport clipboard = exporter(TExportType::etClipboard, QString());

    EXPECT_EQ(clipboard.ExportText(),
              QStringLiteral("ID\tItem Name\tPRICE\tWEIGHT\tSOLD\tSTAMP\n"
                             "1\tParacetamol, 500mg\t12.50\t0.25\t5/03/2024\t2:07 PM 5/03/2024\n"
                             "2\tSay \"ah\"; twice\t\t1.5\t\t\n"
                             "3\tLine one line two\t7.00\t\t31/12/2023\t\n"
                             "4\tCrème <b>\t0.10\t2.75\t\t\n"));
    // This test program has no window system, so there is no clipboard to put it on.
    EXPECT_EQ(clipboard.Execute(), TExportResult::erGeneral);
    EXPECT_FALSE(clipboard.ErrorDetail().isEmpty());
}

TEST_F(DataExportTest, RefusesWhatItCannotWrite)
{
    // existing.csv must remain the only file in out through every refused case, with its contents
    // untouched.
    writeFile(outPath(QStringLiteral("existing.csv")), "old contents");
    struct Case
    {
        const char *what;
        bool withDataSet;
        QString fileName;
        bool allowOverwrite;
        TExportResult expected;
    };
    // The no-dataset case also has no name and still reports erNoDataSet, so the dataset is
    // checked before the file name. The folder case allows overwriting, so its refusal must come
    // from the path being a directory, not from the existing-file check.
    const std::vector<Case> cases = {
        {"no dataset", false, QString(), false, TExportResult::erNoDataSet},
        {"no name", true, QString(), false, TExportResult::erInvalidFileName},
        {"blank name", true, QStringLiteral("   "), false, TExportResult::erInvalidFileName},
        {"missing folder", true, outPath(QStringLiteral("missing/items.csv")), false,
         TExportResult::erInvalidFileName},
        {"a folder", true, outPath(QStringLiteral(".")), true, TExportResult::erInvalidFileName},
        {"existing file", true, outPath(QStringLiteral("existing.csv")), false,
         TExportResult::erFileExists},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TDataSetExport exporting = exporter(TExportType::etCsv, c.fileName);
        exporting.DataSet = c.withDataSet ? &query : nullptr;
        exporting.AllowOverwrite = c.allowOverwrite;
        EXPECT_EQ(exporting.Execute(), c.expected);
        EXPECT_EQ(outFiles(), QStringList{QStringLiteral("existing.csv")});
    }
    EXPECT_EQ(readFile(outPath(QStringLiteral("existing.csv"))), QByteArray("old contents"));

    // With AllowOverwrite set, the same path is accepted and replaced by a fresh export that
    // starts with the byte order mark and the header.
    TDataSetExport overwrite =
        exporter(TExportType::etCsv, outPath(QStringLiteral("existing.csv")));
    overwrite.AllowOverwrite = true;
    EXPECT_EQ(overwrite.Execute(), TExportResult::erOk);
    EXPECT_TRUE(readFile(outPath(QStringLiteral("existing.csv"))).startsWith("\xEF\xBB\xBFID,"));
}

TEST_F(DataExportTest, AFailureHalfwayLeavesTheOldFileAndTheCursorAlone)
{
    // Reading the third record fails after two have been written.
    query.FieldByName(QStringLiteral("NAME")).OnGetText = [](TField &field, QString &, bool) {
        // Only row 3's name starts with "Line", so rows 1 and 2 are read successfully before the
        // handler throws.
        if (field.AsString().startsWith(QLatin1String("Line")))
            throw EZDatabaseError(QStringLiteral("The name cannot be read"));
    };
    // Starting on record 2 lets the check after each failure prove the cursor is restored, not
    // merely left where the failure struck.
    query.SetRecNo(2);
    for (const auto &[type, name] :
         {std::pair{TExportType::etCsv, "items.csv"}, std::pair{TExportType::etWord, "items.docx"},
          std::pair{TExportType::etExcel, "items.xlsx"}}) {
        SCOPED_TRACE(name);
        const QString path = outPath(QLatin1String(name));
        // Each format starts with an existing target and overwriting allowed. The checks below
        // require a failed export to leave those old bytes in place and no extra file beside them.
        writeFile(path, "old contents");
        TDataSetExport exporting = exporter(type, path);
        exporting.AllowOverwrite = true;

        EXPECT_EQ(exporting.Execute(), TExportResult::erGeneral);
        // ErrorDetail must carry the thrown database error's message unchanged.
        EXPECT_EQ(exporting.ErrorDetail(), QStringLiteral("The name cannot be read"));
        EXPECT_EQ(readFile(path), QByteArray("old contents"));
        EXPECT_EQ(outFiles(), QStringList{QLatin1String(name)});
        EXPECT_EQ(query.RecNo(), 2);
        EXPECT_FALSE(query.ControlsDisabled());
        QFile::remove(path);
    }
}

} // namespace
