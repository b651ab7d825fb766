/*
 * TdmMetaData reads every row of the meta table into m_values once, in InitialiseConnection. Its
 * typed getters then parse that cached text without touching the database again. Blobs are read
 * and written live through qryMetaBlob, whose changes reach the database through updBlobMeta and
 * the connector's DBApplyUpdates. SetMetaValue writes a value straight to the table. TdmSettings
 * sets up four editable datasets, each with its own update statements, and attaches them to the
 * connector. Its text-list handlers give list types W and GE a key-derived identifier that the
 * user cannot edit.
 */
#include "data/MetaData.h"

#include "data/DataConnector.h"
#include "data/DbErrors.h"
#include "data/MainDataModule.h"
#include "data/Transaction.h"
#include "platform/Dialogs.h"
#include "utils/Exceptions.h"

namespace corvane {

namespace {

bool generatedIdentifier(const QString &listType)
{
    // For list types W and GE the identifier comes from the TEXTLISTS sequence instead of the
    // user, so their IDENTIFIER field is kept read-only.
    return listType == QLatin1String("W") || listType == QLatin1String("GE");
}

} // namespace

TdmMetaData::TdmMetaData(QObject *parent)
    : QObject(parent)
{
    qryMeta.Name = QStringLiteral("qryMeta");
    // Loads every setting at once. InitialiseConnection walks this result to fill the cache.
    qryMeta.SetSQL(QStringLiteral("select META_ID, IDENTIFIER, META_VALUE\nfrom ZENTRO_META"));
    qryMetaBlob.Name = QStringLiteral("qryMetaBlob");
    qryMetaBlob.SetSQL(
        QStringLiteral("select META_ID, \ncast(META_BLOB as BLOB) as META_BLOB \nfrom ZENTRO_META\n"
                       "where META_ID = :PA_META_ID"));
    // The blob is an expression, so its type is given here rather than guessed from a value.
    qryMetaBlob.AddField(QStringLiteral("META_ID"), TFieldType::ftLargeint);
    qryMetaBlob.AddField(QStringLiteral("META_BLOB"), TFieldType::ftBlob);
    // A blob is written through the view, matched on the row's original META_ID.
    updBlobMeta.ModifySQL = QStringLiteral(
        "update Zentro_Meta_view\nset\n  META_BLOB = :META_BLOB\nwhere\n  META_ID = :OLD_META_ID");
    qryMetaBlob.SetUpdateObject(&updBlobMeta);
    qryTextLists.Name = QStringLiteral("qryTextLists");
    qryTextLists.SetSQL(QStringLiteral("Select * \nfrom TextLists\nWhere \nLISTTYPE = :LISTTYPE"));
}

TdmMetaData::~TdmMetaData() = default;

void TdmMetaData::InitialiseConnection(THVDataConnector *connector)
{
    m_connector = connector;
    // All three queries are attached to the connector's database before any of them is opened.
    for (TDataSet *dataSet :
         {static_cast<TDataSet *>(&qryMeta), static_cast<TDataSet *>(&qryMetaBlob),
          static_cast<TDataSet *>(&qryTextLists)})
        connector->SetDataSetDB(dataSet);
    qryMeta.Close();
    qryMeta.Open();
    // The cache is cleared first, so reconnecting keeps no ids from an earlier database. It is
    // keyed by the first column, META_ID.
    m_values.clear();
    for (qryMeta.First(); !qryMeta.Eof(); qryMeta.Next())
        m_values.insert(qryMeta.Fields(0).AsInteger(),
                        qryMeta.FieldByName(QStringLiteral("META_VALUE")).Value());
}

QString TdmMetaData::GetMetaString(int metaID) const
{
    // An id not in the cache reads as empty text. The typed getters below turn that into 0 or a
    // null date.
    return m_values.value(metaID).toString();
}

int TdmMetaData::GetMetaInteger(int metaID) const
{
    // Text that is blank after trimming counts as 0. Text that is not a whole number, such as
    // "12a" or "1.5", throws EConvertError quoting the trimmed text.
    const QString text = GetMetaString(metaID).trimmed();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

double TdmMetaData::GetMetaFloat(int metaID) const
{
    const QString text = GetMetaString(metaID).trimmed();
    if (text.isEmpty())
        return 0;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return value;
}

QDate TdmMetaData::GetMetaDate(int metaID) const
{
    QString text = GetMetaString(metaID).trimmed();
    if (text.isEmpty())
        return {};
    // Dots and dashes become slashes, so d.M.yyyy and d-M-yyyy are read like d/M/yyyy, day first.
    // A failure reports the untrimmed setting text.
    text.replace(QLatin1Char('.'), QLatin1Char('/')).replace(QLatin1Char('-'), QLatin1Char('/'));
    const QDate date = QDate::fromString(text, QStringLiteral("d/M/yyyy"));
    if (!date.isValid())
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(GetMetaString(metaID)));
    return date;
}

QByteArray TdmMetaData::GetMetaBlob(int metaID)
{
    // Closed first so the new id takes effect when the query opens. It is closed again on every
    // path, so the shared query never stays open.
    qryMetaBlob.Close();
    qryMetaBlob.ParamByName(QStringLiteral("PA_META_ID")).SetValue(metaID);
    QByteArray blob;
    try {
        qryMetaBlob.Open();
        if (!qryMetaBlob.IsEmpty())
            blob = qryMetaBlob.FieldByName(QStringLiteral("META_BLOB")).AsBytes();
    } catch (...) {
        qryMetaBlob.Close();
        throw;
    }
    qryMetaBlob.Close();
    return blob;
}

void TdmMetaData::GatherMetaBlob(const QByteArray &blob, int metaID)
{
    qryMetaBlob.Close();
    qryMetaBlob.ParamByName(QStringLiteral("PA_META_ID")).SetValue(metaID);
    qryMetaBlob.Open();
    try {
        // Only an existing row is edited, so an id with no row throws instead of inserting one.
        if (qryMetaBlob.IsEmpty())
            throw EInvalidValue(QStringLiteral("There is no setting %1").arg(metaID));
        qryMetaBlob.Edit();
        qryMetaBlob.FieldByName(QStringLiteral("META_BLOB")).SetValue(blob);
        qryMetaBlob.Post();
        // The change reaches the database through the connector, which uses updBlobMeta's update
        // statement keyed on the original META_ID.
        m_connector->DBApplyUpdates(QList<TDataSet *>{&qryMetaBlob});
    } catch (...) {
        qryMetaBlob.Close();
        throw;
    }
    qryMetaBlob.Close();
}

bool TdmMetaData::SetMetaValue(int metaID, const QString &metaValue)
{
    // Inserts the setting, or for an existing META_ID replaces only META_VALUE and leaves
    // META_BLOB as it was. SQLite accepts this conflict target only when META_ID is unique or the
    // key. m_values is not updated, so GetMetaString keeps returning the value loaded at
    // connection until InitialiseConnection runs again.
    auto query = m_connector->CreateNewQuery(
        QStringLiteral("INSERT INTO ZENTRO_META (META_ID, META_VALUE) VALUES (:METAID, :METAVALUE) "
                       "ON CONFLICT (META_ID) DO UPDATE SET META_VALUE = excluded.META_VALUE"));
    query->ParamByName(QStringLiteral("METAID")).SetValue(metaID);
    query->ParamByName(QStringLiteral("METAVALUE")).SetValue(metaValue);
    TUnitOfWork work(*m_connector);
    query->ExecSQL();
    work.Commit();
    return true;
}

TZQuery &TdmMetaData::GetTextListDataSet(const QString &listType)
{
    // This only sets the parameter. The caller opens or reopens the dataset for the new list type.
    qryTextLists.ParamByName(QStringLiteral("LISTTYPE")).SetValue(listType);
    return qryTextLists;
}

void ScatterBlobAsJPG(const QVariant &blob, QImage &picture)
{
    // A null variant, or data that does not decode as JPEG, leaves picture as it was.
    if (blob.isNull())
        return;
    QImage image;
    if (image.loadFromData(blob.toByteArray(), "JPG"))
        picture = image;
}

// ---------------------------------------------------------------------------------------------

TdmSettings::TdmSettings(THVDataConnector *connector, TdmMain *main, QObject *parent)
    : THVDataModule(parent)
    , m_main(main)
{
    SetDataConnector(connector);
    qrySettings.Name = QStringLiteral("qrySettings");
    // Only settings whose ids are below 30000 are offered for editing, sorted by their on-screen
    // name.
    qrySettings.SetSQL(QStringLiteral(
        "Select\n META_ID,\n  IDENTIFIER,\n  META_VALUE,\n  META_BLOB,\n  GUINAME\nfrom\n"
        "  ZENTRO_META\nwhere \n  META_ID < 30000\norder by\n  GUINAME"));
    updSettings.ModifySQL =
        QStringLiteral("update Zentro_Meta\nset\n  META_VALUE = :META_VALUE,\n  META_BLOB = "
                       ":META_BLOB\nwhere\n  META_ID = :OLD_META_ID");
    qrySettings.SetUpdateObject(&updSettings);
    qrySettings.AfterScroll = [this](TDataSet &dataSet) {
        // The scroll is forwarded only when a handler has been assigned.
        if (OnSettingsScroll)
            OnSettingsScroll(dataSet);
    };

    qryTextLists.Name = QStringLiteral("qryTextLists");
    qryTextLists.SetSQL(QStringLiteral("Select *\nfrom\n  TextLists\norder by\n  details"));
    updTextLists.InsertSQL =
        QStringLiteral("insert into TextLists\n  ( TEXTLIST_ID, LISTTYPE, DETAILS, IDENTIFIER)\n"
                       "values\n  (:TEXTLIST_ID, :LISTTYPE, :DETAILS, :IDENTIFIER)");
    updTextLists.ModifySQL =
        QStringLiteral("update TextLists\nset\n  LISTTYPE = :LISTTYPE,\n  DETAILS = :DETAILS,\n"
                       "  IDENTIFIER = :IDENTIFIER\nwhere\n  TEXTLIST_ID = :OLD_TEXTLIST_ID");
    updTextLists.DeleteSQL =
        QStringLiteral("delete from TextLists\nwhere\n  TEXTLIST_ID = :OLD_TEXTLIST_ID");
    // A new code without identifier or details is left out, without an error.
    updTextLists.BeforeExecute = [this](TUpdateKind kind) {
        return kind != TUpdateKind::ukInsert ||
               (!qryTextLists.FieldByName(QStringLiteral("IDENTIFIER")).IsNull() &&
                !qryTextLists.FieldByName(QStringLiteral("DETAILS")).IsNull());
    };
    qryTextLists.SetUpdateObject(&updTextLists);
    qryTextLists.AfterOpen = [this](TDataSet &) { textListsOpened(); };
    qryTextLists.BeforeInsert = [this](TDataSet &) {
        // FindField rather than FieldByName: the IDENTIFIER field may not be found.
        if (TField *identifier = qryTextLists.FindField(QStringLiteral("IDENTIFIER")))
            identifier->ReadOnly = generatedIdentifier(
                qryTextLists.FieldByName(QStringLiteral("LISTTYPE")).AsString());
    };
    qryTextLists.BeforePost = [this](TDataSet &dataSet) {
        // Only a new row of a generated type gets a key. The field is unlocked so SetValue is
        // allowed, and TEXTLIST_ID and IDENTIFIER both take the next TEXTLISTS value, so seq 57
        // gives 58 and "58". AfterPost locks the field again.
        if (dataSet.State() != TDataSetState::dsInsert)
            return;
        if (!generatedIdentifier(dataSet.FieldByName(QStringLiteral("LISTTYPE")).AsString()))
            return;
        TField &identifier = dataSet.FieldByName(QStringLiteral("IDENTIFIER"));
        identifier.ReadOnly = false;
        const int key = m_main->GetPrimaryKey(QStringLiteral("TEXTLISTS"), 1);
        dataSet.FieldByName(QStringLiteral("TEXTLIST_ID")).SetValue(key);
        identifier.SetValue(QString::number(key));
    };
    qryTextLists.AfterPost = [this](TDataSet &dataSet) {
        dataSet.FieldByName(QStringLiteral("IDENTIFIER")).ReadOnly = true;
    };
    qryTextLists.OnApplyUpdateError = [this](TDataSet &, const std::exception &error,
                                             TUpdateAction &action) {
        // A failed apply cancels every pending text-list change, sets the action to uaFail and
        // shows the error to the user.
        DataConnector()->DBCancelUpdates({&qryTextLists});
        action = TUpdateAction::uaFail;
        dialogs::Message(QString::fromUtf8(error.what()));
    };

    qryTaxCodes.Name = QStringLiteral("qryTaxCodes");
    qryTaxCodes.SetSQL(QStringLiteral("select * from TaxCodes\norder by TaxID"));
    updTaxCodes.ModifySQL =
        QStringLiteral("update TAXCODES\nset\n  TAXCODE = :TAXCODE,\n  RATE = :RATE,\n  TAXGROUP = "
                       ":TAXGROUP,\n  TAXDESCRIP = :TAXDESCRIP,\n"
                       "  GLID_TAXPAID = :GLID_TAXPAID,\n  GLID_TAXCOLLECTED = "
                       ":GLID_TAXCOLLECTED\nwhere\n  TAXID = :OLD_TAXID");
    qryTaxCodes.SetUpdateObject(&updTaxCodes);

    qryStores.Name = QStringLiteral("qryStores");
    qryStores.SetSQL(QStringLiteral("select * from stores"));
    QString stores = QStringLiteral("UPDATE stores SET\n");
    const char *const columns[] = {"APPROVALNO", "SHORTAPPROVALNO", "ST_ADDRES1", "ST_ADDRES2",
                                   "ST_SUBURB",  "ST_STATE",        "ST_PSTCODE", "PHONE1",
                                   "FAX",        "EMAIL_ADDRESS",   "PIC",        "ABN",
                                   "PL_ADDRES1", "PL_SUBURB",       "PL_STATE",   "PL_ADDRES2",
                                   "PL_PSTCODE", "BSBNO",           "BANKACNO",   "APCANO"};
    // Adds one SET line per column, bound to the parameter of the same name, with a comma after
    // all but the last, such as "  APPROVALNO = :APPROVALNO,".
    for (std::size_t i = 0; i < std::size(columns); ++i)
        stores += QStringLiteral("  %1 = :%1%2\n")
                      .arg(QLatin1String(columns[i]),
                           i + 1 < std::size(columns) ? QStringLiteral(",") : QString());
    stores += QStringLiteral("WHERE\n  stores.STORE_ID = :OLD_STORE_ID");
    updStores.ModifySQL = stores;
    qryStores.SetUpdateObject(&updStores);

    for (TDataSet *dataSet :
         {static_cast<TDataSet *>(&qrySettings), static_cast<TDataSet *>(&qryTextLists),
          static_cast<TDataSet *>(&qryTaxCodes), static_cast<TDataSet *>(&qryStores)})
        connector->SetDataSetDB(dataSet);
    // The four datasets are registered as the module's editable datasets.
    AddEditableDataSets({&qrySettings, &qryTextLists, &qryTaxCodes, &qryStores});
}

void TdmSettings::textListsOpened()
{
    // Runs on every open. IDENTIFIER starts read-only, and any text entered into it is stored
    // upper-cased, so "ab" is saved as "AB".
    TField &identifier = qryTextLists.FieldByName(QStringLiteral("IDENTIFIER"));
    identifier.ReadOnly = true;
    identifier.OnSetText = [](TField &field, const QString &text) {
        field.SetValue(text.toUpper());
    };
    qryTextLists.FieldByName(QStringLiteral("TEXTLIST_ID")).DisplayLabel =
        QStringLiteral("List ID");
    qryTextLists.FieldByName(QStringLiteral("LISTTYPE")).DisplayLabel = QStringLiteral("Type");
    identifier.DisplayLabel = QStringLiteral("Identifier");
    qryTextLists.FieldByName(QStringLiteral("DETAILS")).DisplayLabel = QStringLiteral("Details");
}

void TdmSettings::NewTextList(const QString &listType)
{
    if (!qryTextLists.Active())
        qryTextLists.Open();
    qryTextLists.Append();
    TField &identifier = qryTextLists.FieldByName(QStringLiteral("IDENTIFIER"));
    qryTextLists.FieldByName(QStringLiteral("LISTTYPE")).SetValue(listType);
    // The lock is set here, once the new row's LISTTYPE is known, so a generated type cannot be
    // typed over before BeforePost fills it.
    identifier.ReadOnly = generatedIdentifier(listType);
}

} // namespace corvane
