#pragma once

#include <QStringList>
#include <QWidget>

#include <array>

class QCheckBox;
class QLabel;

namespace corvane {

class TDBEdit;
class TDataSet;
class TDataSource;
class TField;
class TPricePoints;

// The four sell prices of a product with their markups and "Fixed" boxes. Typing a price works
// out its markup, typing a markup works out its price, and with markups on price point 1 a new
// point-1 price carries through to the points that are not fixed.
class TframePricePoints : public QWidget
{
    Q_OBJECT

public:
    explicit TframePricePoints(QWidget *parent = nullptr);
    ~TframePricePoints() override;

    // Binds the frame to the product record (open) and the engine over it (not owned). With
    // usePriceEvents the record's price and markup fields get the handlers that keep them in
    // step as the user types.
    void Initialise(TDataSet *dataSet, TPricePoints *pricePointEngine, bool usePriceEvents);
    void RefreshMarkupCaptions();
    void RefreshControlAccess();

    TDBEdit *PriceEdit(int index) const { return m_prices.at(std::size_t(index - 1)); }
    TDBEdit *MarkupEdit(int index) const { return m_markups.at(std::size_t(index - 1)); }
    QCheckBox *FixedBox(int index) const { return m_fixed.at(std::size_t(index - 1)); }
    QLabel *MarkupLabel(int index) const { return m_labels.at(std::size_t(index - 1)); }

private:
    QString getMarkupCaption(int index) const;
    void fixedPriceClicked(int index);
    void setMarkupEditState(TDBEdit *edit, bool fixed);
    void dataSourceDataChange(TField *field);

    TDataSet *m_dataSet = nullptr;
    TDataSource *m_dataSource;
    QStringList m_customMarkupLabels;
    TPricePoints *m_pricePointEngine = nullptr;
    std::array<TDBEdit *, 4> m_prices{};
    std::array<TDBEdit *, 4> m_markups{};
    std::array<QCheckBox *, 4> m_fixed{};
    std::array<QLabel *, 4> m_labels{};
};

} // namespace corvane
