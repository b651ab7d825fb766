#pragma once

#include "reportengine/ReportEngine.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QScrollArea;
class QSpinBox;
class QToolButton;

namespace corvane {

// Every page of a report on screen, painted from the same laid-out pages that print and that
// are written to PDF, so what the preview shows is what prints. PgUp/PgDn turn pages, Home/End
// go to the first and last, + and - zoom, Ctrl+P prints, Ctrl+S saves as PDF, Escape closes.
class TfrmReportPreview : public QDialog
{
    Q_OBJECT

public:
    // The layout gives the title, and the printer and paper that "Print..." preselects.
    explicit TfrmReportPreview(std::vector<TRenderedPage> pages, const TReportLayout &layout,
                               QWidget *parent = nullptr);

    // Lays the report out and shows it modally.
    static void ShowReport(TReportEngine &engine, QWidget *parent = nullptr);

    int PageCount() const { return int(m_pages.size()); }
    int CurrentPage() const { return m_current; } // from 1
    void SetCurrentPage(int page);
    // Zoom as a factor of the page's real size; 0 fits the page, -1 fits the width.
    double Zoom() const { return m_zoom; }
    void SetZoom(double zoom);
    // The current page as shown.
    QImage PageImage() const;

    // Prints through the print dialog on the layout's printer and paper (see PrintReport).
    bool Print();
    // Writes every page to a PDF file; throws EReportLayout when the file cannot be written.
    void SaveAsPdf(const QString &path) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    double effectiveScale() const; // screen pixels per millimetre
    void savePdf();

    std::vector<TRenderedPage> m_pages;
    TReportLayout m_layout; // its settings only, without the bands
    QString m_title;
    int m_current = 1;
    double m_zoom = 0;
    QScrollArea *m_scroll = nullptr;
    QLabel *m_page = nullptr;
    QSpinBox *m_pageNumber = nullptr;
    QLabel *m_pageTotal = nullptr;
    QComboBox *m_zoomBox = nullptr;
};

} // namespace corvane
