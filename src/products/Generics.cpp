/*
 * Keeps the list of generic names and, for the current generic, four detail lists: its brands, its
 * warnings, its ingredients and its ATC code. The constructor gives every query the main
 * connection and sets each one's SQL, fields and update object. After that, each scroll of
 * qryGenerics runs GenericScrolled, which reopens every detail query with the current generic's
 * key. The Add and New methods check their input and throw EInvalidValue before anything is
 * appended. NewGeneric(value, id) alone writes at once, and it draws the new key inside the saving
 * transaction.
 */
#include "products/Generics.h"

#include "products/FieldDefs.h"

#include "data/DataConnector.h"
#include "data/DbErrors.h"
#include "data/LookupTools.h"
#include "data/MainDataModule.h"
#include "platform/Dialogs.h"
#include "utils/Exceptions.h"

#include <QRegularExpression>

namespace corvane {

namespace {

// Bit of a product's OPTIONS that marks it as the preferred brand; the members SQL reads the same
// bit into its Preferred column.
constexpr int kPreferredBrand = 16;
// The native database error code that NewGeneric reports as a duplicate name.
constexpr int kConstraintViolation = 19;

const QString kDuplicateGeneric = QStringLiteral("Duplicate Generic - record has not been added");

using enum TFieldType;

} // namespace

TdmGenerics::TdmGenerics(TdmMain *main, QObject *parent)
    : THVDataModule(parent)
    , m_main(main)
{
    SetDataConnector(main->DataConnector());
    // All five queries share the main module's connection, so they read and write through the same
    // database session.
    for (TZQuery *query : {&qryGenerics, &qryMembers, &qryWarnings, &qryIngredients, &qryAtc})
        query->SetConnection(main->Connection());
    AddEditableDataSets({&qryGenerics, &qryMembers, &qryWarnings, &qryIngredients, &qryAtc});
    // The queries are configured here, before anything opens them, so their fields exist when the
    // first row is read.
    setupGenerics();
    setupMembers();
    setupWarnings();
    setupIngredients();
}

TdmGenerics::~TdmGenerics()
{
    // Cleared first, so that no scroll event during tear-down reaches GenericScrolled, whose
    // detail queries and callback are being destroyed with the module.
    qryGenerics.AfterScroll = nullptr;
}

void TdmGenerics::setupGenerics()
{
    qryGenerics.Name = QStringLiteral("qryGenerics");
    qryGenerics.SetSQL(QStringLiteral(
        "select DETAILS as GENERIC_NAME, TEXTLIST_ID as GENERIC_ID from TEXTLISTS WHERE "
        "LISTTYPE = 'GE' ORDER BY LISTTYPE, DETAILS"));
    const TFieldDef fields[] = {
        {"GENERIC_NAME", ftString, 100, true, "Generic"},
        {"GENERIC_ID", ftLargeint, 0, false, "Generic ID"},
    };
    DefineFields(qryGenerics, fields);
    // The new key is written to both TEXTLIST_ID and IDENTIFIER, so a generic's list key and its
    // identifier always match.
    updGenerics.InsertSQL = QStringLiteral(
        "insert into TEXTLISTS (TEXTLIST_ID, IDENTIFIER, LISTTYPE, DETAILS) VALUES (:GENERIC_ID, "
        ":GENERIC_ID, 'GE', :GENERIC_NAME)");
    // Renames and deletes find the row by the key it had when it was read (OLD_GENERIC_ID).
    updGenerics.ModifySQL = QStringLiteral(
        "update TEXTLISTS set DETAILS = :GENERIC_NAME where TEXTLIST_ID = :OLD_GENERIC_ID");
    updGenerics.DeleteSQL =
        QStringLiteral("delete from TEXTLISTS where TEXTLIST_ID = :OLD_GENERIC_ID");
    // A generic's name is unique: the saved row is found again by it, with the key it was
    // actually given.
    updGenerics.RefreshSQL = QStringLiteral(
        "select DETAILS as GENERIC_NAME, TEXTLIST_ID as GENERIC_ID from TEXTLISTS where "
        "LISTTYPE = 'GE' and DETAILS = :GENERIC_NAME");
    // The key of a new generic is drawn by the saving transaction, which holds the database's
    // write lock: two workstations never draw the same one, and a failed save gives it back.
    updGenerics.BeforeExecute = [this](TUpdateKind kind) {
        // Only inserts need a key. Edits and deletes go by OLD_GENERIC_ID.
        if (kind != TUpdateKind::ukInsert)
            return true;
        TParam &key = updGenerics.Params().ParamByName(QStringLiteral("GENERIC_ID"));
        // A key that is already set is kept, so only rows that have none draw a new one.
        if (key.IsNull())
            key.SetValue(m_main->GetNewPrimaryKey(QStringLiteral("TEXTLISTS")));
        return true;
    };
    qryGenerics.SetUpdateObject(&updGenerics);
    qryGenerics.KeyFields = QStringLiteral("GENERIC_ID");
    // Names typed into the list are kept in upper case, and one name is one generic.
    qryGenerics.FieldByName(QStringLiteral("GENERIC_NAME")).OnSetText =
        [](TField &field, const QString &text) { field.SetValue(text.trimmed().toUpper()); };
    // A row without a key yet checks against every generic (-1). For example, renaming generic 12
    // to a name that generic 30 already has throws, while keeping generic 12's own name does not.
    qryGenerics.FieldByName(QStringLiteral("GENERIC_NAME")).OnValidate = [this](TField &field) {
        const QVariant id = qryGenerics.FieldByName(QStringLiteral("GENERIC_ID")).Value();
        if (GenericNameInUse(field.AsString(), id.isNull() ? -1 : id.toLongLong()))
            throw EInvalidValue(
                QStringLiteral("Duplicate Generic - another generic has that name"));
    };
    // Each cursor move in the generics list re-reads all the detail lists for the new current
    // generic.
    qryGenerics.AfterScroll = [this](TDataSet &) { GenericScrolled(); };
}

void TdmGenerics::setupMembers()
{
    qryMembers.Name = QStringLiteral("qryMembers");
    // When the STORE_ID parameter is '%%', rows from every store are listed; otherwise only that
    // store's rows are listed.
    qryMembers.SetSQL(QStringLiteral(
        "select P.STORE_ID, p.product_id, p.generic_id, p.brand, p.packsize, p.prod_form, "
        "cast(p.unit_strn AS Numeric(15,2)) || p.strn_units as UnitStrength, cast(p.unit_size "
        "AS Numeric(15,2)) || p.size_units as UnitSize, P.OPTIONS, case when 16 = (16 & "
        "P.Options) then 1 else 0 end as Preferred from productpickerbystore p where "
        "p.generic_id = :generic_id and ((:STORE_ID = '%%') or (P.STORE_ID = :STORE_ID)) Order by "
        "P.BRAND, P.PROD_FORM, P.DOSE_STRENGTH, P.PACKSIZE"));
    const TFieldDef fields[] = {
        {"STORE_ID", ftString, 10, false, "Store"},
        {"PRODUCT_ID", ftLargeint, 0, false, "ID #"},
        {"GENERIC_ID", ftLargeint},
        {"BRAND", ftString, 30, false, "Brand"},
        {"PACKSIZE", ftLargeint, 0, false, "Packsize"},
        {"PROD_FORM", ftString, 10, false, "Form"},
        {"UNITSTRENGTH", ftString, 30, false, "Unit Strength"},
        {"UNITSIZE", ftString, 30, false, "Unit Size"},
        {"OPTIONS", ftInteger},
        {"PREFERRED", ftSmallint, 0, false, "Preferred"},
    };
    DefineFields(qryMembers, fields);
    qryMembers.FieldByName(QStringLiteral("GENERIC_ID")).Visible = false;
    qryMembers.FieldByName(QStringLiteral("OPTIONS")).Visible = false;
    // Products are not created or removed here. Adding a member sets the product's GENERIC_ID, and
    // removing it sets that to 0, so the product row itself stays.
    updMembers.InsertSQL = QStringLiteral(
        "update products set GENERIC_ID = :GENERIC_ID where PRODUCT_ID = :PRODUCT_ID");
    // Only Options is written on edit, so a change to the Preferred flag reaches the database
    // through the OPTIONS bits set by the validator below.
    updMembers.ModifySQL =
        QStringLiteral("update products set Options = :Options where PRODUCT_ID = :OLD_PRODUCT_ID");
    updMembers.DeleteSQL =
        QStringLiteral("update products set GENERIC_ID = 0 where PRODUCT_ID = :OLD_PRODUCT_ID");
    qryMembers.SetUpdateObject(&updMembers);
    // A product can be listed once for each store, so the key needs both fields.
    qryMembers.KeyFields = QStringLiteral("PRODUCT_ID;STORE_ID");
    // The flag is the preferred-brand option bit; the product's other options stay as they are.
    qryMembers.FieldByName(QStringLiteral("PREFERRED")).OnValidate = [this](TField &field) {
        TField &options = qryMembers.FieldByName(QStringLiteral("OPTIONS"));
        const int bits = options.AsInteger();
        const bool preferred = (bits & kPreferredBrand) == kPreferredBrand;
        // The bit changes only when the flag differs from it. For example, options 20 (16 + 4)
        // with the flag cleared become 4, options 4 with the flag set become 20, and setting the
        // flag when the bit is already on leaves 20.
        if (preferred && field.AsInteger() == 0)
            options.SetValue(bits - kPreferredBrand);
        else if (!preferred && field.AsInteger() == 1)
            options.SetValue(bits + kPreferredBrand);
    };
}

void TdmGenerics::setupWarnings()
{
    qryWarnings.Name = QStringLiteral("qryWarnings");
    // The left join keeps a warning row even when its text row is missing; DETAILS is then null.
    qryWarnings.SetSQL(QStringLiteral(
        "select I.generic_id, I.INFOLINK, G.Details from genericsinfo I left join TextLists G on "
        "I.infolink = G.identifier and G.listtype = 'W' where I.infotype = 0 and I.GENERIC_ID = "
        ":GENERIC_ID"));
    const TFieldDef fields[] = {
        {"GENERIC_ID", ftLargeint},
        {"INFOLINK", ftLargeint, 0, false, "Warning ID"},
        {"DETAILS", ftString, 255, false, "Warning"},
    };
    DefineFields(qryWarnings, fields);
    qryWarnings.FieldByName(QStringLiteral("GENERIC_ID")).Visible = false;
    // Every row of the list is a warning (information type 0).
    TField &infoType =
        qryWarnings.AddField(QStringLiteral("INFOTYPE"), ftSmallint, 0, TFieldKind::fkCalculated);
    infoType.Visible = false;
    // The fixed 0 feeds :INFOTYPE in InsertSQL, so every added row is stored as a warning.
    qryWarnings.OnCalcFields = [](TDataSet &warnings) {
        warnings.FieldByName(QStringLiteral("INFOTYPE")).SetValue(0);
    };
    // There is no ModifySQL, so warnings are only added or removed, never edited in place.
    updWarnings.InsertSQL =
        QStringLiteral("insert into GENERICSINFO ( GENERIC_ID, INFOTYPE, INFOLINK) Values ( "
                       ":GENERIC_ID, :INFOTYPE, :INFOLINK)");
    updWarnings.DeleteSQL =
        QStringLiteral("delete from GENERICSINFO where GENERIC_ID = :OLD_GENERIC_ID and INFOLINK = "
                       ":OLD_INFOLINK and INFOTYPE = 0;");
    qryWarnings.SetUpdateObject(&updWarnings);
    qryWarnings.KeyFields = QStringLiteral("GENERIC_ID;INFOLINK");
}

void TdmGenerics::setupIngredients()
{
    qryIngredients.Name = QStringLiteral("qryIngredients");
    // The inner join leaves out any ingredient that has no TEXTLISTS row.
    qryIngredients.SetSQL(QStringLiteral(
        "select I.GENERIC_ID, I.INGREDIENT_ID, G.DETAILS from GENERICINGREDIENTS I join TEXTLISTS "
        "G on G.TEXTLIST_ID = I.INGREDIENT_ID where I.GENERIC_ID = :GENERIC_ID order by "
        "G.DETAILS"));
    const TFieldDef ingredients[] = {
        {"GENERIC_ID", ftLargeint},
        {"INGREDIENT_ID", ftLargeint, 0, false, "Generic ID"},
        {"DETAILS", ftString, 255, false, "Ingredient"},
    };
    DefineFields(qryIngredients, ingredients);
    qryIngredients.FieldByName(QStringLiteral("GENERIC_ID")).Visible = false;
    updIngredients.InsertSQL = QStringLiteral(
        "insert into GENERICINGREDIENTS (GENERIC_ID, INGREDIENT_ID) values (:GENERIC_ID, "
        ":INGREDIENT_ID)");
    updIngredients.DeleteSQL = QStringLiteral(
        "delete from GENERICINGREDIENTS where GENERIC_ID = :OLD_GENERIC_ID and INGREDIENT_ID = "
        ":OLD_INGREDIENT_ID");
    qryIngredients.SetUpdateObject(&updIngredients);
    qryIngredients.KeyFields = QStringLiteral("GENERIC_ID;INGREDIENT_ID");

    qryAtc.Name = QStringLiteral("qryAtc");
    // Keyed by GENERIC_ID alone, so the code expects at most one ATC row per generic, and
    // ModifySQL and DeleteSQL act on that generic's row.
    qryAtc.SetSQL(QStringLiteral(
        "select GENERIC_ID, ATC_CODE from GENERICATC where GENERIC_ID = :GENERIC_ID"));
    const TFieldDef atc[] = {
        {"GENERIC_ID", ftLargeint},
        {"ATC_CODE", ftString, 7, false, "ATC Code"},
    };
    DefineFields(qryAtc, atc);
    updAtc.InsertSQL = QStringLiteral(
        "insert into GENERICATC (GENERIC_ID, ATC_CODE) values (:GENERIC_ID, :ATC_CODE)");
    updAtc.ModifySQL = QStringLiteral(
        "update GENERICATC set ATC_CODE = :ATC_CODE where GENERIC_ID = :OLD_GENERIC_ID");
    updAtc.DeleteSQL = QStringLiteral("delete from GENERICATC where GENERIC_ID = :OLD_GENERIC_ID");
    qryAtc.SetUpdateObject(&updAtc);
    qryAtc.KeyFields = QStringLiteral("GENERIC_ID");
}

void TdmGenerics::AddIngredient(int ingredientID)
{
    QString details;
    // The ingredient must be an existing generic (list 'GE'); its name is fetched so the new row
    // shows it without a re-read.
    if (!m_main->Lookups().ValidateKey(
            QStringLiteral(
                "select * from TEXTLISTS where LISTTYPE = 'GE' and TEXTLIST_ID = :TEXTLISTID"),
            {ingredientID}, QStringLiteral("DETAILS"), false, details))
        throw EInvalidValue(QStringLiteral("Invalid Generic"));
    const QVariant generic = qryGenerics.FieldByName(QStringLiteral("GENERIC_ID")).Value();
    // Compared with the current generic's key, so a generic cannot list itself.
    if (generic.toLongLong() == ingredientID)
        throw EInvalidValue(QStringLiteral("A generic cannot be an ingredient of itself"));
    // Duplicates are looked for only among the rows already read for the current generic.
    if (qryIngredients.Locate(QStringLiteral("INGREDIENT_ID"), {ingredientID}))
        throw EInvalidValue(QStringLiteral("Ingredient already listed"));
    qryIngredients.Append();
    qryIngredients.FieldByName(QStringLiteral("GENERIC_ID")).SetValue(generic);
    qryIngredients.FieldByName(QStringLiteral("INGREDIENT_ID")).SetValue(ingredientID);
    qryIngredients.FieldByName(QStringLiteral("DETAILS")).SetValue(details);
    qryIngredients.Post();
}

QString TdmGenerics::AtcCode() const
{
    // Returns an empty string both when the query is closed and when the generic has no ATC row.
    return qryAtc.Active() && !const_cast<TZQuery &>(qryAtc).IsEmpty()
               ? qryAtc.FieldByName(QStringLiteral("ATC_CODE")).AsString()
               : QString();
}

void TdmGenerics::SetAtcCode(const QString &code)
{
    // Input is trimmed and upper-cased first, so " j01ca04 " becomes "J01CA04" and passes. The
    // pattern allows 1 to 7 characters, which matches the field size, and rejects text that starts
    // with a digit, such as "1AB".
    const QString value = code.trimmed().toUpper();
    static const QRegularExpression valid(QStringLiteral("^[A-Z][A-Z0-9]{0,6}$"));
    if (!value.isEmpty() && !valid.match(value).hasMatch())
        throw EInvalidValue(QStringLiteral("An ATC code is a letter followed by up to six letters "
                                           "and digits (J01CA04)"));
    const bool has = !qryAtc.IsEmpty();
    // An empty code removes the existing row, and does nothing when there is none.
    if (value.isEmpty()) {
        if (has)
            qryAtc.Delete();
        return;
    }
    if (has) {
        qryAtc.Edit();
    } else {
        // A new row takes the current generic's key, because qryAtc holds no GENERIC_ID until a
        // row exists.
        qryAtc.Append();
        qryAtc.FieldByName(QStringLiteral("GENERIC_ID"))
            .SetValue(qryGenerics.FieldByName(QStringLiteral("GENERIC_ID")).Value());
    }
    qryAtc.FieldByName(QStringLiteral("ATC_CODE")).SetValue(value);
    qryAtc.Post();
}

bool TdmGenerics::GenericNameInUse(const QString &name, qint64 genericID) const
{
    // A separate query is used, so the cursors of the module's own lists do not move. The name
    // must match exactly, and the row keyed genericID is skipped, so a generic never clashes with
    // itself; -1 compares against all rows.
    auto query = DataConnector()->CreateNewQuery(QStringLiteral(
        "select TEXTLIST_ID from TEXTLISTS where LISTTYPE = 'GE' and DETAILS = :DETAILS and "
        "TEXTLIST_ID <> :TEXTLIST_ID"));
    query->ParamByName(QStringLiteral("DETAILS")).SetValue(name);
    query->ParamByName(QStringLiteral("TEXTLIST_ID")).SetValue(genericID);
    query->Open();
    return !query->IsEmpty();
}

bool TdmGenerics::NewGeneric(const QString &value, int &genericID)
{
    // A blank name returns false without a message.
    if (value.trimmed().isEmpty())
        return false;
    // Refused before anything is written, so the list and the database stay as they were.
    if (GenericNameInUse(value, -1)) {
        dialogs::Message(kDuplicateGeneric);
        return false;
    }
    // When the list is closed it is opened empty rather than read in full, so only the new row is
    // held. It is closed again at the end.
    const bool wasOpen = qryGenerics.Active();
    if (!wasOpen)
        DataConnector()->DSOpenEmpty(&qryGenerics);
    bool added = false;
    QString failure;
    try {
        // Other pending edits of the list are not saved with it.
        qryGenerics.Append();
        qryGenerics.FieldByName(QStringLiteral("GENERIC_NAME")).SetValue(value);
        qryGenerics.Post();
        // The row is written at once. This runs BeforeExecute, which draws the key, and RefreshSQL
        // then reads the row back by its name.
        DataConnector()->DBApplyUpdatesWithoutEvents({&qryGenerics});
        genericID = qryGenerics.FieldByName(QStringLiteral("GENERIC_ID")).AsInteger();
        // The key read back must be positive for the add to count.
        added = genericID > 0;
    } catch (const std::exception &error) {
        // A constraint violation at save time, for example another workstation saving the same
        // name after the check above, gets the same duplicate message as the early check.
        failure = DataConnector()->IsNativeDBErrorCode(error, kConstraintViolation)
                      ? kDuplicateGeneric
                      : QString::fromUtf8(error.what());
    }
    if (!added) {
        // On failure the unfinished insert is cancelled and the dataset's pending updates are
        // dropped before the list is closed.
        if (qryGenerics.State() == TDataSetState::dsInsert)
            qryGenerics.Cancel();
        qryGenerics.CancelUpdates();
    }
    if (!wasOpen)
        qryGenerics.Close();
    // The message is shown only after the dataset has been put back.
    if (!failure.isEmpty())
        dialogs::Message(failure);
    return added;
}

void TdmGenerics::OpenGenerics(int genericID, const QString &storeID)
{
    // An empty store becomes "%%", which the members SQL reads as every store.
    FStoreFilter = storeID.isEmpty() ? QStringLiteral("%%") : storeID;
    if (!qryGenerics.Active())
        qryGenerics.Open();
    // A negative genericID leaves the cursor where opening put it.
    if (genericID >= 0)
        qryGenerics.Locate(QStringLiteral("GENERIC_ID"), {genericID});
    // Called explicitly so the detail lists are read even when opening or locating did not move
    // the cursor.
    GenericScrolled();
}

void TdmGenerics::SetStoreFilter(const QString &value)
{
    FStoreFilter = value.isEmpty() ? QStringLiteral("%%") : value;
    // When the list is closed, the filter is only stored and is used by the next OpenGenerics.
    if (qryGenerics.Active())
        GenericScrolled();
}

void TdmGenerics::GenericScrolled()
{
    // With no current generic, the detail queries are opened with -1 as their key.
    const QVariant generic = qryGenerics.Active() && !qryGenerics.IsEmpty()
                                 ? qryGenerics.FieldByName(QStringLiteral("GENERIC_ID")).Value()
                                 : QVariant();
    // Each detail query is closed before its parameters change and is opened again afterwards.
    qryMembers.Close();
    qryMembers.ParamByName(QStringLiteral("generic_id")).SetValue(generic.isNull() ? -1 : generic);
    qryMembers.ParamByName(QStringLiteral("STORE_ID")).SetValue(FStoreFilter);
    qryMembers.Open();
    qryWarnings.Close();
    qryWarnings.ParamByName(QStringLiteral("GENERIC_ID")).SetValue(generic.isNull() ? -1 : generic);
    qryWarnings.Open();
    for (TZQuery *query : {&qryIngredients, &qryAtc}) {
        query->Close();
        query->ParamByName(QStringLiteral("GENERIC_ID")).SetValue(generic.isNull() ? -1 : generic);
        query->Open();
    }
    // The callback runs last, after every detail list holds the new generic's rows.
    if (AfterGenericScroll)
        AfterGenericScroll(qryGenerics);
}

void TdmGenerics::NewGeneric()
{
    if (!qryGenerics.Active())
        qryGenerics.Open();
    // The blank row is named through GENERIC_NAME's OnSetText, which trims and upper-cases the
    // text, and it gets its key when it is saved.
    qryGenerics.Append();
}

void TdmGenerics::NewMember(int productID)
{
    TLookupTools &lookup = m_main->Lookups();
    // The product is looked up first, so an unknown ID throws before the members list is touched.
    if (!lookup.LookupKey(QStringLiteral("select * from PRODUCTS where PRODUCT_ID = :product_ID"),
                          {productID}))
        throw EInvalidValue(QStringLiteral("Invalid Product ID"));
    TZQuery &product = *lookup.LookupDataSet();
    auto value = [&product](const char *name) {
        return product.FieldByName(QLatin1String(name)).Value();
    };
    auto text = [&product](const char *name) {
        return product.FieldByName(QLatin1String(name)).AsString().trimmed();
    };
    // Strength and size are joined as trimmed text, for example "500" + "MG" gives "500MG", in the
    // same form as the members SQL's concatenated columns.
    const QVariantList row{value("BRAND"),
                           value("PROD_FORM"),
                           value("PACKSIZE"),
                           text("UNIT_STRN") + text("STRN_UNITS"),
                           text("UNIT_SIZE") + text("SIZE_UNITS"),
                           value("OPTIONS")};
    // Only PRODUCT_ID is compared, so a product already listed for any store shown is refused.
    if (qryMembers.Locate(QStringLiteral("PRODUCT_ID"), {productID}))
        throw EInvalidValue(QStringLiteral("The product is already a brand of this generic"));
    qryMembers.Append();
    auto set = [this](const char *name, const QVariant &v) {
        qryMembers.FieldByName(QLatin1String(name)).SetValue(v);
    };
    set("PRODUCT_ID", productID);
    set("STORE_ID", FStoreFilter == QLatin1String("%%") ? QVariant() : QVariant(FStoreFilter));
    set("GENERIC_ID", qryGenerics.FieldByName(QStringLiteral("GENERIC_ID")).Value());
    set("BRAND", row[0]);
    set("PROD_FORM", row[1]);
    set("PACKSIZE", row[2]);
    set("UNITSTRENGTH", row[3]);
    set("UNITSIZE", row[4]);
    set("OPTIONS", row[5]);
    // A brand added here is shown as not preferred.
    qryMembers.FieldByName(QStringLiteral("PREFERRED")).SetValue(0);
    qryMembers.Post();
}

void TdmGenerics::AddWarning(int textListID)
{
    QString details;
    // The warning must exist in list 'W'; its text is fetched so the new row can display it.
    if (!m_main->Lookups().ValidateKey(
            QStringLiteral(
                "select * from TEXTLISTS where LISTTYPE = 'W' and TEXTLIST_ID = :TEXTLISTID"),
            {textListID}, QStringLiteral("DETAILS"), false, details))
        throw EInvalidValue(QStringLiteral("Invalid Warning"));
    // INFOLINK holds the warning's list key, so this finds a warning that is already kept for the
    // current generic.
    if (qryWarnings.Locate(QStringLiteral("INFOLINK"), {textListID}))
        throw EInvalidValue(QStringLiteral("Warning already listed"));
    qryWarnings.Append();
    qryWarnings.FieldByName(QStringLiteral("GENERIC_ID"))
        .SetValue(qryGenerics.FieldByName(QStringLiteral("GENERIC_ID")).Value());
    qryWarnings.FieldByName(QStringLiteral("INFOLINK")).SetValue(textListID);
    qryWarnings.FieldByName(QStringLiteral("DETAILS")).SetValue(details);
    qryWarnings.Post();
}

} // namespace corvane
