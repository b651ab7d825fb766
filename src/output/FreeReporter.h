#pragma once

#include "utils/Exceptions.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

namespace corvane {

class TDataSet;
class TField;

// Document templates filled from datasets. A template is an RTF, HTML or XML file in which a
// backslash and "{" open a tag and a backslash and "}" close it (in RTF that is how a brace
// typed as text is stored). Tags are values ("ds.FIELD", "sum(ds.FIELD)", "date"), loops over
// the rows or groups of a dataset ("for ds", "for ds.FIELD") and loop ends ("end").

enum class TDocType { dtAutoDetect, dtRtf, dtHtml, dtXml };
enum class TPieceKind { pkNone, pkFor, pkEnd, pkTag };

// One piece of a template: literal text or a tag, in template order.
struct TPiece
{
    qsizetype Pos = 0; // byte offset in the (rewritten) template
    qsizetype Len = 0; // bytes up to the next piece
    TPieceKind PieceKind = TPieceKind::pkNone;
    QByteArray Param;  // the loop's argument or the value tag's text
    int iPairTag = -1; // the matching end of a for, the matching for of an end
};

class TReporterException : public Exception
{
public:
    using Exception::Exception;
    const char *className() const override { return "TReporterException"; }
};

class TDbReporterException : public TReporterException
{
public:
    using TReporterException::TReporterException;
    const char *className() const override { return "TDbReporterException"; }
};

// Splits a template into pieces and writes the output, asking descendants for tag values and
// loop decisions.
class TFreeReporter
{
public:
    TFreeReporter();
    virtual ~TFreeReporter();
    TFreeReporter(const TFreeReporter &) = delete;
    TFreeReporter &operator=(const TFreeReporter &) = delete;

    TDocType DocType() const { return m_docType; }
    void SetDocType(TDocType type) { m_docType = type; }
    // ".rtf" and ".doc" are RTF, ".xml" XML, anything else HTML.
    static TDocType DetectDocType(const QString &fileName);

    // Asked at a loop's start whether to run its body; without a handler the body is skipped.
    std::function<void(const QByteArray &param, bool &doCycle)> OnForTag;
    // Asked at a loop's end whether to stop; without a handler the loop stops.
    std::function<void(bool &stopCycle)> OnEndTag;

    // Splits the template into pieces and pairs the loops; TReporterException naming the
    // place for a tag without closer and for unpaired loops.
    void SplitTemplate(const QByteArray &templ);
    const QByteArray &Template() const { return m_template; }
    const std::vector<TPiece> &Pieces() const { return m_pieces; }

    // The filled document from a template already split (the document type must be known).
    QByteArray Render();
    // Reads the template file, fills it and writes the output file in one go, so that a
    // template error leaves no half-written output.
    void CreateReport(const QString &templateName, const QString &outputName);

    // How a value is written into each kind of document.
    static QByteArray EncodeValue(const QString &value, TDocType type);

protected:
    virtual void GetTagValue(const QByteArray &tag, QString &value) = 0;
    // "line L, column C" of a byte offset in the template, for messages.
    QString PlaceOf(qsizetype pos) const;
    // The text of a tag as the document stores it: Latin-1 for RTF, else UTF-8.
    QString TagText(const QByteArray &tag) const;
    [[noreturn]] void Fail(const QString &message, qsizetype pos) const;
    // Where the piece being written stands, as a further line for messages.
    QString Where() const;

private:
    void processPieces(int first, int last, QByteArray &out);
    void runLoop(int forIndex, QByteArray &out);
    // Separates an RTF tag's inner text into what it says and the formatting around it.
    void splitRtfTag(const QByteArray &inner, QByteArray &plain, QByteArray &format) const;

    QByteArray m_template;
    std::vector<TPiece> m_pieces;
    TDocType m_docType = TDocType::dtAutoDetect;
    qsizetype m_currentPos = 0;
};

// Answers the tags of a template from a list of datasets: field values of the current rows,
// loops over rows or over groups of equal values, and aggregates of the rows a loop visited.
class TDbFreeReporter : public TFreeReporter
{
public:
    TDbFreeReporter();
    ~TDbFreeReporter() override;

    // The datasets are known by their names (TDataSet::Name), ignoring case; not owned.
    void AddDataSet(TDataSet *dataSet) { AddDataSet(dataSet, QString()); }
    // Also known as alias (a report's name for it), ignoring case.
    void AddDataSet(TDataSet *dataSet, const QString &alias)
    {
        m_dataSets.push_back(dataSet);
        m_aliases.push_back(alias);
    }
    const std::vector<TDataSet *> &DataSets() const { return m_dataSets; }

    // Asked for any tag the datasets do not answer; false when it has no value either.
    std::function<bool(const QByteArray &tag, QString &value)> OnGetCustomTagValue;

    // A field's value as the document shows it.
    QString FormatFieldValue(const TField &field) const;

protected:
    void GetTagValue(const QByteArray &tag, QString &value) override;

private:
    struct TAggregates
    {
        TField *Field = nullptr;
        bool HasSum = false;
        qint64 IntSum = 0;
        double RealSum = 0;
        qint64 CurrencyRaw = 0;
        int Count = 0;
        QVariant Min, Max;
    };
    struct TCycleData
    {
        bool Active = false;
        int iParentCycle = -1;
        TDataSet *DataSet = nullptr;
        TField *Field = nullptr;
        QVariant InitFieldValue;
        int iAgg1 = 0, iAgg2 = -1;
        int RecordCount = 0;
    };

    void forTag(const QByteArray &param, bool &doCycle);
    void endTag(bool &stopCycle);
    TDataSet *findDataSet(const QString &name) const;
    TDataSet *openDataSet(const QString &name, const QString &tagText) const;
    bool anyActiveCycleOver(const TDataSet *dataSet) const;
    void countRow(TCycleData &cycle);
    // A sum past the 64-bit range: refused naming the field, no wrapped-around total.
    [[noreturn]] void sumTooLarge(const TField &field) const;
    // An enclosing active group loop over the same dataset whose group has ended.
    bool leftEnclosingGroup(const TCycleData &cycle) const;
    bool aggregateValue(const QString &tag, QString &value);
    QString custom(const QByteArray &tag) const;

    std::vector<TDataSet *> m_dataSets;
    std::vector<QString> m_aliases; // one a dataset, empty when none
    std::vector<TCycleData> m_cycles;
    int m_currentCycle = -1;
    std::vector<TAggregates> m_aggregates;
};

} // namespace corvane
