/*
 * Lays out four rows of price edit, markup edit and Fixed box, all bound through one data source
 * to the product record that Initialise supplies. Initialise must come before use: it sets the
 * record and the TPricePoints engine, formats prices as money, sets the Fixed boxes from the
 * engine and can install OnSetText handlers on the record's fields. With those handlers a typed
 * price recomputes its markup, a typed markup recomputes its price, and a point-1 price can
 * recompute points 2 to 4. A click on a Fixed box recalculates that markup and locks its edit. The
 * destructor removes the handlers because they capture the frame.
 */
#include "products/PricePointsFrame.h"

#include "data/DataSource.h"
#include "data/MetaData.h"
#include "forms/DBControls.h"
#include "forms/ScreenContext.h"
#include "inventory/AppContext.h"
#include "inventory/PricePoints.h"
#include "utils/TextUtils.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>

namespace corvane {

TframePricePoints::TframePricePoints(QWidget *parent)
    : QWidget(parent)
    , m_dataSource(new TDataSource(this))
{
    setObjectName(QStringLiteral("TframePricePoints"));
    // Custom captions come from a comma-separated metadata string when a screen context exists;
    // otherwise the list stays empty and every caption uses its numbered default.
    if (const TAppContext *context = ScreenContext();
        const TdmMetaData *meta = context ? &context->Meta() : nullptr)
        m_customMarkupLabels = FromCommaText(meta->GetMetaString(5110));

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Price Points"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Sell Price"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Markups"), this), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Fixed"), this), 0, 3);
    // n is the price point number used in field and object names (1 to 4); i = n - 1 indexes the
    // arrays.
    for (int n = 1; n <= 4; ++n) {
        const std::size_t i = std::size_t(n - 1);
        m_labels[i] = new QLabel(this);
        m_labels[i]->setObjectName(QStringLiteral("lbMarkup%1a").arg(n));
        m_prices[i] = new TDBEdit(this);
        m_prices[i]->setObjectName(TPricePoints::PricePointFieldName(n));
        m_prices[i]->setAlignment(Qt::AlignRight);
        m_prices[i]->SetNumberInput(TNumberInput::niMoney);
        m_prices[i]->DataLink().SetDataSource(m_dataSource);
        m_prices[i]->DataLink().SetDataField(TPricePoints::PricePointFieldName(n));
        m_markups[i] = new TDBEdit(this);
        m_markups[i]->setObjectName(TPricePoints::MarkupFieldName(n));
        m_markups[i]->setAlignment(Qt::AlignRight);
        m_markups[i]->DataLink().SetDataSource(m_dataSource);
        m_markups[i]->DataLink().SetDataField(TPricePoints::MarkupFieldName(n));
        m_fixed[i] = new QCheckBox(this);
        m_fixed[i]->setObjectName(QStringLiteral("cbFixedPrice%1").arg(n));
        m_fixed[i]->setAccessibleName(QStringLiteral("Fixed %1").arg(n));
        m_labels[i]->setBuddy(m_prices[i]);
        grid->addWidget(m_labels[i], n, 0);
        grid->addWidget(m_prices[i], n, 1);
        grid->addWidget(m_markups[i], n, 2);
        grid->addWidget(m_fixed[i], n, 3, Qt::AlignCenter);
        // Only a click by the user changes the markup; setting the box from the record does not.
        connect(m_fixed[i], &QCheckBox::clicked, this, [this, n] { fixedPriceClicked(n); });
        // From row 2 on, the row's price edit comes after the previous row's Fixed box in tab
        // order.
        setTabOrder(n == 1 ? nullptr : m_fixed[i - 1], m_prices[i]);
    }
    // Only field-change events reach the caption check; other data events are ignored here.
    connect(m_dataSource, &TDataSource::dataSetEvent, this,
            [this](TDataEvent event, TField *field) {
                if (event == TDataEvent::deFieldChange)
                    dataSourceDataChange(field);
            });
}

TframePricePoints::~TframePricePoints()
{
    // The handlers hold this frame: take them off fields that outlive it.
    if (m_dataSet)
        for (int n = 1; n <= 4; ++n)
            for (const QString &name :
                 {TPricePoints::PricePointFieldName(n), TPricePoints::MarkupFieldName(n)})
                if (TField *field = m_dataSet->FindField(name)) {
                    field->OnSetText = nullptr;
                    field->OnGetText = nullptr;
                }
}

// index counts from 0. With two custom labels, index 3 falls back to "Price Point 4".
QString TframePricePoints::getMarkupCaption(int index) const
{
    return m_customMarkupLabels.value(index, QStringLiteral("Price Point %1").arg(index + 1));
}

// Point 1 is always labelled on cost. Points 2 to 4 say "(On PP 1)" only when an engine is set and
// reports markups on point 1.
void TframePricePoints::RefreshMarkupCaptions()
{
    const QString suffix = m_pricePointEngine && m_pricePointEngine->CalcMarkupOnPoint1()
                               ? QStringLiteral(" (On PP 1)")
                               : QStringLiteral(" (On Cost)");
    m_labels[0]->setText(getMarkupCaption(0) + QStringLiteral(" (On Cost)"));
    for (int n = 2; n <= 4; ++n)
        m_labels[std::size_t(n - 1)]->setText(getMarkupCaption(n - 1) + suffix);
}

// A fixed point's markup edit is disabled, and its field is marked required only when the point is
// not fixed.
void TframePricePoints::setMarkupEditState(TDBEdit *edit, bool fixed)
{
    edit->setEnabled(!fixed);
    // A fixed point's markup looks like part of the frame; the palette gives the colours.
    edit->setBackgroundRole(fixed ? QPalette::Window : QPalette::Base);
    if (TField *field = edit->DataLink().Field())
        field->Required = !fixed;
}

void TframePricePoints::RefreshControlAccess()
{
    for (std::size_t i = 0; i < 4; ++i)
        setMarkupEditState(m_markups[i], m_fixed[i]->isChecked());
}

// The money format is installed for every price field found. Null values keep the text they were
// given; 12.5 shows as "12.50".
void TframePricePoints::Initialise(TDataSet *dataSet, TPricePoints *pricePointEngine,
                                   bool usePriceEvents)
{
    m_dataSet = dataSet;
    // Sell prices are money: two decimals in the edits as everywhere else.
    for (int n = 1; dataSet && n <= 4; ++n)
        if (TField *price = dataSet->FindField(TPricePoints::PricePointFieldName(n)))
            price->OnGetText = [](TField &field, QString &text, bool) {
                if (!field.IsNull())
                    text = RoundCents(field.AsCurrency()).toString(2);
            };
    m_dataSource->SetDataSet(dataSet);
    m_pricePointEngine = pricePointEngine;
    RefreshMarkupCaptions();
    // The Fixed boxes are read from the engine only when the first markup edit found its field in
    // the record.
    if (m_markups[0]->DataLink().Field()) {
        for (int n = 1; n <= 4; ++n)
            m_fixed[std::size_t(n - 1)]->setChecked(m_pricePointEngine->IsFixedPricePoint(n));
        RefreshControlAccess();
    }
    // Without price events the fields keep their own text handling and nothing recalculates while
    // typing.
    if (!usePriceEvents)
        return;
    for (int n = 1; n <= 4; ++n) {
        // Blank text stores null. The point's markup is then taken from the engine for the new
        // price. When point 1 changes and markups are on point 1, points 2 to 4 are recomputed
        // from the engine. These fields are looked up with FieldByName, so all eight must exist in
        // the record.
        dataSet->FieldByName(TPricePoints::PricePointFieldName(n)).OnSetText =
            [this, n](TField &field, const QString &text) {
                field.SetValue(text.trimmed().isEmpty() ? QVariant() : QVariant(text));
                TPricePoints &engine = *m_pricePointEngine;
                m_dataSet->FieldByName(TPricePoints::MarkupFieldName(n))
                    .SetValue(engine.CalculateMarkup(n, field.AsCurrency()));
                if (n == 1 && engine.CalcMarkupOnPoint1())
                    for (int other = 2; other <= 4; ++other)
                        m_dataSet->FieldByName(TPricePoints::PricePointFieldName(other))
                            .SetValue(QVariant::fromValue(engine.CalcPricePoint(other)));
            };
        // Stores the typed markup, or null when it is blank, and then recomputes that point's
        // price from the engine.
        dataSet->FieldByName(TPricePoints::MarkupFieldName(n)).OnSetText =
            [this, n](TField &field, const QString &text) {
                field.SetValue(text.trimmed().isEmpty() ? QVariant() : QVariant(text));
                m_dataSet->FieldByName(TPricePoints::PricePointFieldName(n))
                    .SetValue(QVariant::fromValue(m_pricePointEngine->CalcPricePoint(n)));
            };
    }
}

// Nothing is written unless there is a record, an engine and the data source can enter edit mode.
// Otherwise the markup is recalculated for the new fixed state and its edit is locked or unlocked
// to match.
void TframePricePoints::fixedPriceClicked(int index)
{
    if (!m_dataSet || !m_pricePointEngine || !m_dataSource->Edit())
        return;
    const bool fixed = m_fixed[std::size_t(index - 1)]->isChecked();
    m_dataSet->FieldByName(TPricePoints::MarkupFieldName(index))
        .SetValue(m_pricePointEngine->CalculateMarkup(index, fixed));
    setMarkupEditState(m_markups[std::size_t(index - 1)], fixed);
}

// When MARKUPPOINT1 changes (matched in any letter case), the captions are rebuilt so their
// suffixes follow the engine's current answer.
void TframePricePoints::dataSourceDataChange(TField *field)
{
    if (field && field->FieldName.compare(QLatin1String("MARKUPPOINT1"), Qt::CaseInsensitive) == 0)
        RefreshMarkupCaptions();
}

} // namespace corvane
