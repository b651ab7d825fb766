/*
 * Gives the program's widgets a common look and makes its input fields readable by assistive
 * tools. A proxy style over Fusion fixes margins, spacing and icon sizes, and takes the four
 * message-box icons from the icon theme. ThemedIcon installs the bundled fallback theme on first
 * use; the style's icons and ApplyActionIcons both depend on it. ApplyAccessibleNames names fields
 * from label buddies, then form rows, then grid captions, then placeholder hints. A field that
 * already has a name is skipped, so the first of these sources to name a field wins.
 */
#include "appearance/Look.h"

#include <QAction>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QStyleFactory>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>

namespace corvane {

namespace {

// Shared by pixelMetric and layoutSpacing, so layouts get the same gap whichever of the two the
// style is asked.
constexpr int kSpacing = 7;

// Wraps Fusion so every platform starts from the same base style; only the metrics and icons below
// differ from it.
class TModernStyle : public QProxyStyle
{
public:
    TModernStyle()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {
        setObjectName(QStringLiteral("CorvaneModern"));
    }

    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override
    {
        // One set of distances for every screen: windows get a wider margin than the groups
        // inside them, and fields stand a little apart.
        switch (metric) {
        case PM_LayoutLeftMargin:
        case PM_LayoutTopMargin:
        case PM_LayoutRightMargin:
        case PM_LayoutBottomMargin:
            // e.g. a top-level dialog gets an 11-pixel margin and a group box inside it gets 9;
            // when no widget is given, the inner value applies.
            return widget && widget->isWindow() ? 11 : 9;
        case PM_LayoutHorizontalSpacing:
        case PM_LayoutVerticalSpacing:
            // One value both ways: a grid passes its spacing on to the layouts inside it only
            // when the two agree.
            return kSpacing;
        case PM_ToolBarIconSize:
            return 22;
        case PM_SmallIconSize:
        case PM_ButtonIconSize:
            return 16;
        case PM_MessageBoxIconSize:
            return 48;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    // Ignores the control types and the orientation, so any two neighbouring widgets are placed
    // kSpacing apart.
    int layoutSpacing(QSizePolicy::ControlType, QSizePolicy::ControlType, Qt::Orientation,
                      const QStyleOption *, const QWidget *) const override
    {
        return kSpacing;
    }

    // The four message-box icons come from the icon theme under their freedesktop names, with the
    // bundled files as backup; every other icon is left to Fusion.
    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option,
                       const QWidget *widget) const override
    {
        const char *name = nullptr;
        switch (icon) {
        case SP_MessageBoxInformation:
            name = "dialog-information";
            break;
        case SP_MessageBoxWarning:
            name = "dialog-warning";
            break;
        case SP_MessageBoxCritical:
            name = "dialog-error";
            break;
        case SP_MessageBoxQuestion:
            name = "dialog-question";
            break;
        default:
            break;
        }
        if (name)
            return ThemedIcon(QLatin1String(name));
        return QProxyStyle::standardIcon(icon, option, widget);
    }
};

// Turns a label's text into a field name, or returns an empty string when the label holds rich
// text.
QString labelName(const QLabel *label)
{
    QString text = label->text();
    if (label->textFormat() != Qt::PlainText && Qt::mightBeRichText(text))
        return QString(); // a formatted text is no field name
    // "&Save" is "Save", "Qty && Pack" is "Qty & Pack".
    text.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
    // simplified folds line breaks and runs of spaces, then trailing colons are removed; e.g.
    // "Pack  Size::" becomes "Pack Size".
    text = text.simplified();
    while (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

void nameField(QWidget *field, const QLabel *label)
{
    // Never overwrites a name that is already set, which is why the first source to name a field
    // keeps it.
    if (!field || !label || !field->accessibleName().isEmpty())
        return;
    const QString name = labelName(label);
    if (!name.isEmpty())
        field->setAccessibleName(name);
}

// The field of a row laid out with its companions (a code and the name it stands for): the
// first widget of the row that is not a label.
QWidget *firstField(QLayout *row)
{
    // Searches nested layouts depth-first, in item order; returns null when the row holds only
    // labels or nothing at all.
    if (!row)
        return nullptr;
    for (int i = 0; i < row->count(); ++i) {
        QWidget *widget = row->itemAt(i)->widget();
        if (widget && !qobject_cast<const QLabel *>(widget))
            return widget;
        if (QWidget *inner = firstField(row->itemAt(i)->layout()))
            return inner;
    }
    return nullptr;
}

} // namespace

QStyle *CreateModernStyle()
{
    return new TModernStyle;
}

void InstallIconFallback()
{
    // Runs once per process; later calls return at once, which lets ThemedIcon call it before
    // every lookup.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QStringList paths = QIcon::themeSearchPaths();
    // The resource path is appended rather than prepended, so desktop themes keep priority over
    // it.
    if (!paths.contains(QLatin1String(":/icons")))
        paths.append(QStringLiteral(":/icons"));
    QIcon::setThemeSearchPaths(paths);
    // Also made the fallback theme, so a name missing from the desktop theme is looked up in the
    // bundled set.
    QIcon::setFallbackThemeName(QStringLiteral("corvane-fallback"));
    // No desktop theme (no desktop, or only the bare hicolor set): the bundled one serves.
    const QString desktop = QIcon::themeName();
    if (desktop.isEmpty() || desktop == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("corvane-fallback"));
}

QIcon ThemedIcon(const QString &name)
{
    InstallIconFallback();
    // A null icon means neither the current theme nor its fallback has this name.
    QIcon icon = QIcon::fromTheme(name);
    if (!icon.isNull())
        return icon;
    // A desktop theme that names no fallback of its own: the bundled files directly.
    for (const char *size : {"24x24", "48x48"}) {
        const QString file = QStringLiteral(":/icons/corvane-fallback/%1/actions/%2.png")
                                 .arg(QLatin1String(size), name);
        if (QFile::exists(file))
            icon.addFile(file);
    }
    return icon;
}

// Maps action object names to theme icon names; an unknown name gives an empty string, which
// callers take to mean no icon.
QString ActionIconName(const QString &actionName)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("actAdd"), QStringLiteral("list-add")},
        {QStringLiteral("actAddAllergy"), QStringLiteral("list-add")},
        {QStringLiteral("actDeleteAllergy"), QStringLiteral("list-remove")},
        {QStringLiteral("actEdit"), QStringLiteral("document-properties")},
        {QStringLiteral("actDelete"), QStringLiteral("edit-delete")},
        {QStringLiteral("actCancel"), QStringLiteral("process-stop")},
        {QStringLiteral("actPrint"), QStringLiteral("document-print")},
        {QStringLiteral("actPrintLabel"), QStringLiteral("document-print")},
        {QStringLiteral("actPrintRepeat"), QStringLiteral("document-print")},
        {QStringLiteral("actPreview"), QStringLiteral("document-print-preview")},
        {QStringLiteral("actPreviewLabel"), QStringLiteral("document-print-preview")},
        {QStringLiteral("actPreviewRepeat"), QStringLiteral("document-print-preview")},
        {QStringLiteral("actReports"), QStringLiteral("emblem-documents")},
        {QStringLiteral("actFind"), QStringLiteral("edit-find")},
        {QStringLiteral("actFilterOnSelectedValue"), QStringLiteral("edit-find")},
        {QStringLiteral("actFilterSet"), QStringLiteral("edit-find-replace")},
        {QStringLiteral("actFilterOn"), QStringLiteral("system-search")},
        {QStringLiteral("actFilterOff"), QStringLiteral("view-refresh")},
        {QStringLiteral("actSearchReset"), QStringLiteral("view-refresh")},
        {QStringLiteral("actScripts"), QStringLiteral("document-open")},
        {QStringLiteral("actDispenseScripts"), QStringLiteral("document-open")},
        {QStringLiteral("actAddScript"), QStringLiteral("document-new")},
        {QStringLiteral("actOutsideRepeat"), QStringLiteral("media-playlist-repeat")},
        {QStringLiteral("actRepeatSelected"), QStringLiteral("media-playlist-repeat")},
        {QStringLiteral("actRepeatRepeatNo"), QStringLiteral("media-playlist-repeat")},
        {QStringLiteral("actTag"), QStringLiteral("bookmark-new")},
        {QStringLiteral("actClearTags"), QStringLiteral("edit-undo")},
        {QStringLiteral("actSelect"), QStringLiteral("edit-select-all")},
        {QStringLiteral("actCopy"), QStringLiteral("edit-copy")},
        {QStringLiteral("actCalender"), QStringLiteral("appointment-new")},
        {QStringLiteral("actFileOpen"), QStringLiteral("document-open")},
        {QStringLiteral("actFileSave"), QStringLiteral("document-save")},
        {QStringLiteral("actFileExport"), QStringLiteral("document-save-as")},
        {QStringLiteral("actSystemOptions"), QStringLiteral("preferences-system")},
        {QStringLiteral("actHelpContents"), QStringLiteral("help-contents")},
        {QStringLiteral("actAbout"), QStringLiteral("help-about")},
        {QStringLiteral("actExit"), QStringLiteral("application-exit")},
    };
    return names.value(actionName);
}

void ApplyActionIcons(QWidget *window)
{
    for (QAction *action : window->findChildren<QAction *>()) {
        // An icon already set, by the form itself or by an earlier call, is kept; separators never
        // get an icon.
        if (!action->icon().isNull() || action->isSeparator())
            continue;
        const QString name = ActionIconName(action->objectName());
        if (!name.isEmpty())
            action->setIcon(ThemedIcon(name));
    }
    // Every toolbar in the window shows text beside its icons, including actions that got no icon.
    for (QToolBar *toolbar : window->findChildren<QToolBar *>())
        toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

void ApplyAccessibleNames(QWidget *window)
{
    // Buddy links go first, since they state the pairing of label and field outright.
    for (const QLabel *label : window->findChildren<QLabel *>())
        nameField(label->buddy(), label);
    for (const QFormLayout *form : window->findChildren<QFormLayout *>())
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem *labelItem = form->itemAt(row, QFormLayout::LabelRole);
            QLayoutItem *fieldItem = form->itemAt(row, QFormLayout::FieldRole);
            if (!labelItem || !fieldItem)
                continue;
            const auto *label = qobject_cast<const QLabel *>(labelItem->widget());
            // When a row's field is a layout, such as a code beside its description, its first
            // non-label widget is named; a label cell that holds no QLabel casts to null, so
            // nothing is named.
            nameField(fieldItem->widget() ? fieldItem->widget() : firstField(fieldItem->layout()),
                      label);
        }
    // A caption in a grid (ending with a colon, with no buddy) names what stands to its right.
    for (QGridLayout *grid : window->findChildren<QGridLayout *>())
        for (int i = 0; i < grid->count(); ++i) {
            const auto *label = qobject_cast<const QLabel *>(grid->itemAt(i)->widget());
            // Only colon-ending captions without a buddy count here; labels with a buddy were
            // already handled above.
            if (!label || label->buddy() || !label->text().trimmed().endsWith(QLatin1Char(':')))
                continue;
            int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
            // Looks at the cell just past the label's span; e.g. a label at column 0 that spans 2
            // columns looks at column 2.
            QLayoutItem *beside = grid->itemAtPosition(row, column + columnSpan);
            if (!beside)
                continue;
            QWidget *field = beside->widget();
            // A label or a nested layout in that cell is searched for its first field instead.
            if (!field || qobject_cast<QLabel *>(field))
                field = firstField(beside->layout());
            nameField(field, label);
        }
    // A field without a label is named by the hint it shows while empty.
    auto byHint = [](QWidget *field, const QString &hint) {
        // Used only when no label has named the field and the hint is not empty.
        if (field->accessibleName().isEmpty() && !hint.isEmpty())
            field->setAccessibleName(hint);
    };
    for (QLineEdit *line : window->findChildren<QLineEdit *>())
        byHint(line, line->placeholderText());
    for (QPlainTextEdit *memo : window->findChildren<QPlainTextEdit *>())
        byHint(memo, memo->placeholderText());
    for (QTextEdit *memo : window->findChildren<QTextEdit *>())
        byHint(memo, memo->placeholderText());
}

} // namespace corvane
