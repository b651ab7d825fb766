#include "dispensecore/GenericWarnings.h"

namespace corvane {

namespace {

// The warnings of the generic whose key is %1 (aliases of their own, so that the text can sit
// inside any statement).
const char *const kWarningsFrom =
    "from GENERICSINFO WI\n"
    "join TEXTLISTS WL on WL.TEXTLIST_ID = WI.INFOLINK and WL.LISTTYPE = 'W'\n"
    "where WI.GENERIC_ID = %1 and WI.INFOTYPE = 0";
const char *const kWarningsOrder = "WL.DETAILS, WL.TEXTLIST_ID";

} // namespace

QString GenericWarningsSelect()
{
    return QStringLiteral("select WL.DETAILS, WL.TEXTLIST_ID\n%1\norder by %2")
        .arg(QString::fromLatin1(kWarningsFrom).arg(QStringLiteral(":GENERIC_ID")),
             QLatin1String(kWarningsOrder));
}

QString GenericWarningsText(const QString &genericKey)
{
    // A window over all the generic's warnings concatenates them in the window's order (an
    // aggregate's own ORDER BY needs a newer SQLite); its first row holds the whole text.
    return QStringLiteral(
               "coalesce((select group_concat(WL.DETAILS, char(10)) over (order by %2 rows "
               "between unbounded preceding and unbounded following)\n%1\nlimit 1), '')")
        .arg(QString::fromLatin1(kWarningsFrom).arg(genericKey), QLatin1String(kWarningsOrder));
}

} // namespace corvane
