/*
 * Keeps the one new product of the new-product wizard in an empty INVENTORY_SINGLESTORE record and
 * saves it with an INSERT built from a fixed column list. NewProduct opens the record, appends to
 * it and fills its defaults with the form check held off. While the product is edited, field
 * events keep DOSE_STRENGTH and the calculated description and minimum-buy caption in step. On
 * save, BeforePost sets the broken-pack option, then the insert's BeforeExecute runs beforeInsert,
 * which checks the barcode and form again and draws the key into the statement's parameters. Only
 * once the updates are applied does that key become SavedProductID.
 */
#include "products/ProductWizardData.h"

#include "products/FieldDefs.h"
#include "products/Products.h"

#include "data/DataConnector.h"
#include "data/LookupTools.h"
#include "data/MainDataModule.h"
#include "data/ProductDescription.h"
#include "data/RuntimeData.h"
#include "utils/Exceptions.h"

namespace corvane {

namespace {

// The OPTIONS bit that BeforePost ORs in for a pack of more than one unit.
constexpr int kBrokenPacksAllowed = 8;

using enum TFieldType;

// The new product: the edit record's fields without the ledger, tax, stock and hire-rate
// columns, with the vendor's carton size and minimum order.
const TFieldDef kWizardFields[] = {
    {"PRODUCT_ID", ftLargeint},
    {"BARCODE", ftString, 10},
    {"APN", ftString, 13},
    {"GENERIC", ftString, 30, true, "Generic"},
    {"BRAND", ftString, 30, true, "Brand"},
    {"SHPA_CODE", ftString, 7},
    {"CUSTOMSIZE", ftString, 10, false, "Custom Size"},
    {"PROD_FORM", ftString, 12},
    {"PACKSIZE", ftLargeint, 0, true, "Pack Size"},
    {"SCHEDULE", ftString, 2},
    {"MANUFACT", ftString, 4},
    {"MARKUP_1", ftFloat},
    {"MARKUP_2", ftFloat},
    {"MARKUP_3", ftFloat},
    {"MARKUP_4", ftFloat},
    {"STATUS", ftString, 2},
    {"PRODTYPE", ftString, 10},
    {"UNIT_SIZE", ftFloat, 0, true, "Unit Size"},
    {"SIZE_UNITS", ftString, 8},
    {"UNIT_STRN", ftFloat, 0, true, "Unit Strength"},
    {"STRN_UNITS", ftString, 8},
    {"DOSE_STRENGTH", ftString, 25},
    {"GENERIC_ID", ftLargeint},
    {"SUPPLIER", ftString, 5},
    {"PTYPE_DESC", ftString, 30},
    {"THDETAILS", ftString, 30},
    {"HIRE_DAILY", ftFloat},
    {"HIRE_WEEKLY", ftFloat},
    {"HIRE_MONTHLY", ftFloat},
    {"HIRE_DEPPERIOD", ftString, 1},
    {"HIRE_DEPRATE", ftFloat},
    {"HIRE_SALVAGE", ftFloat},
    {"PBS_QTY", ftSmallint},
    {"OPTIONS", ftSmallint},
    {"LOCATION", ftString, 3},
    {"SCHEDULEDETAILS", ftString, 100},
    {"LOCATIONDETAILS", ftString, 100},
    {"PRICEOUT_1", ftCurrency},
    {"PRICEOUT_2", ftCurrency},
    {"PRICEOUT_3", ftCurrency},
    {"PRICEOUT_4", ftCurrency},
    {"OVERIDE_PR", ftCurrency},
    {"COSTPERUNIT", ftCurrency, 0, true, "Nett Vendor Cost"},
    {"DISCOUNT", ftFloat},
    {"SUPPLIER_REF", ftString, 12},
    {"COSTOFGOODS", ftCurrency, 0, true, "Cost of Goods"},
    {"SUPP_NAME", ftString, 35},
    {"STORE_ID", ftString, 2},
    {"MANUFACTURER", ftString, 100},
    {"MARKUPPOINT1", ftSmallint},
    {"DOSE_FORM", ftString, 50},
    {"UNITSPERCARTON", ftSmallint},
    {"MINORDERUNITS", ftSmallint},
};

// Space-separated column names. The constructor turns each one into a column of the INSERT and a
// parameter of the same name, so a wizard field left out of this list is not written by the
// insert.
const char *const kInsertColumns =
    "PRODUCT_ID BARCODE APN GENERIC BRAND SHPA_CODE CUSTOMSIZE PROD_FORM PACKSIZE SCHEDULE "
    "MANUFACT STORE_ID SUPPLIER MARKUPPOINT1 MARKUP_1 MARKUP_2 MARKUP_3 MARKUP_4 PRICEOUT_1 "
    "PRICEOUT_2 PRICEOUT_3 PRICEOUT_4 OVERIDE_PR PRODTYPE UNIT_SIZE SIZE_UNITS UNIT_STRN "
    "STRN_UNITS DOSE_STRENGTH GENERIC_ID HIRE_DAILY HIRE_WEEKLY HIRE_MONTHLY HIRE_DEPPERIOD "
    "HIRE_DEPRATE HIRE_SALVAGE OPTIONS LOCATION COSTPERUNIT DISCOUNT COSTOFGOODS SUPPLIER_REF";

// "5mg": the unit strength as typed, without a trailing ".0", followed by its units; a
// strength in percent reads "1 %".
QString doseStrength(const TDataSet &record)
{
    // A null strength gives an empty text, so clearing UNIT_STRN clears DOSE_STRENGTH as well.
    const TField &strength = record.FieldByName(QStringLiteral("UNIT_STRN"));
    if (strength.IsNull())
        return {};
    // The units are trimmed and compared without regard to case, so "PERCENT " also reads as " %".
    // Any other units are appended directly: 2.5 with "mL" gives "2.5mL".
    const QString units = record.FieldByName(QStringLiteral("STRN_UNITS")).AsString().trimmed();
    return ProductNumberText(strength.AsFloat()) +
           (units.compare(QLatin1String("Percent"), Qt::CaseInsensitive) == 0 ? QStringLiteral(" %")
                                                                              : units);
}

} // namespace

TdmProductWizard::TdmProductWizard(TdmMain *main, QObject *parent)
    : THVDataModule(parent)
    , m_main(main)
{
    SetDataConnector(main->DataConnector());
    qryProductsWizard.SetConnection(main->Connection());
    qryProductsWizard.Name = QStringLiteral("qryProductsWizard");
    // The statement returns no rows. It only serves as the record's source, which NewProduct opens
    // empty and appends to.
    qryProductsWizard.SetSQL(QStringLiteral("select * from INVENTORY_SINGLESTORE LIMIT 0"));
    AddEditableDataSets({&qryProductsWizard});
    ValidateBeforeSave = true;
    // The active store replaces the default "00" only when the runtime data exists and names a
    // store.
    if (TRuntimeData *runtime = main->Runtime(); runtime && !runtime->ActiveStore.isEmpty())
        m_storeID = runtime->ActiveStore;
    // Must come before InstallProductRecordEvents, which looks fields up by name and silently
    // gives up the event of any field not yet defined.
    defineFields();
    FPricePoints = std::make_unique<TPricePoints>(qryProductsWizard);
    InstallProductRecordEvents(qryProductsWizard, *FPricePoints);

    // For the columns "PRODUCT_ID BARCODE" this gives "(PRODUCT_ID, BARCODE) VALUES (:PRODUCT_ID,
    // :BARCODE)".
    QStringList names;
    QStringList values;
    for (const QString &column :
         QString::fromLatin1(kInsertColumns).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        names << column;
        values << QLatin1Char(':') + column;
    }
    updProduct.InsertSQL =
        QStringLiteral("INSERT INTO INVENTORY_SINGLESTORE (%1) VALUES (%2)")
            .arg(names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
    // Only an insert runs beforeInsert, which either throws and stops the save or returns true.
    // Any other kind of update goes ahead unchanged.
    updProduct.BeforeExecute = [this](TUpdateKind kind) {
        return kind != TUpdateKind::ukInsert || beforeInsert();
    };
    qryProductsWizard.SetUpdateObject(&updProduct);
    // The key moves from pending to saved only after the updates are applied, so a failed save
    // leaves SavedProductID as it was, which is 0 after NewProduct.
    qryProductsWizard.AfterApplyUpdates = [this](TDataSet &) {
        m_savedProductID = m_pendingProductID;
    };
}

TdmProductWizard::~TdmProductWizard() = default;

void TdmProductWizard::defineFields()
{
    DefineFields(qryProductsWizard, kWizardFields);
    qryProductsWizard.AddField(QStringLiteral("PRODUCTDESC"), ftString, 40,
                               TFieldKind::fkCalculated);
    qryProductsWizard.AddField(QStringLiteral("MINBUYCAPTION"), ftString, 80,
                               TFieldKind::fkCalculated);
    // With UNITSPERCARTON 12 and MINORDERUNITS 6, the caption reads "...a minimum of 12 units, in
    // multiples of 6".
    qryProductsWizard.OnCalcFields = [this](TDataSet &record) {
        record.FieldByName(QStringLiteral("PRODUCTDESC")).SetValue(Description());
        record.FieldByName(QStringLiteral("MINBUYCAPTION"))
            .SetValue(QStringLiteral("You must purchase a minimum of %1 units, in multiples of %2")
                          .arg(record.FieldByName(QStringLiteral("UNITSPERCARTON")).AsInteger())
                          .arg(record.FieldByName(QStringLiteral("MINORDERUNITS")).AsInteger()));
    };
    // The strength the product is described by follows its unit strength and units.
    for (const char *name : {"UNIT_STRN", "STRN_UNITS"})
        qryProductsWizard.FieldByName(QLatin1String(name)).OnChange = [this](TField &) {
            // Rebuilt from both fields whenever either of them changes.
            qryProductsWizard.FieldByName(QStringLiteral("DOSE_STRENGTH"))
                .SetValue(doseStrength(qryProductsWizard));
        };
    // The form is a code of the forms list. The defaults are checked when the product is
    // saved, so that a list without the default form still lets the wizard open.
    qryProductsWizard.FieldByName(QStringLiteral("PROD_FORM")).OnValidate = [this](TField &f) {
        // m_fillingDefaults is true only while NewProduct is filling the defaults.
        if (!m_fillingDefaults)
            checkForm(f.AsString());
    };
    qryProductsWizard.BeforePost = [](TDataSet &record) {
        // A pack of more than one unit may be broken; the product's other options stay.
        if (record.FieldByName(QStringLiteral("PACKSIZE")).AsInteger() > 1) {
            // The OR keeps the other bits, so OPTIONS 16 with PACKSIZE 10 becomes 24. A pack of
            // one leaves OPTIONS as it is, including a bit 8 that is already set.
            TField &options = record.FieldByName(QStringLiteral("OPTIONS"));
            options.SetValue(options.AsInteger() | kBrokenPacksAllowed);
        }
    };
}

QString TdmProductWizard::Description() const
{
    const TDataSet &record = qryProductsWizard;
    // Before NewProduct has opened the record there is nothing to describe, so the text is empty.
    if (!record.Active())
        return {};
    // The new product has no key yet, so it is described from its own fields.
    auto text = [&record](const char *name) {
        return record.FieldByName(QLatin1String(name)).AsString();
    };
    return ProductDescriptionText({text("DOSE_STRENGTH"), text("SIZE_UNITS"), text("CUSTOMSIZE"),
                                   text("PROD_FORM"), text("UNIT_SIZE"), text("PACKSIZE")},
                                  true);
}

void TdmProductWizard::NewProduct()
{
    // The previous save's key is forgotten first, so SavedProductID reads 0 until this product is
    // saved.
    m_savedProductID = 0;
    qryProductsWizard.Close();
    DataConnector()->DSOpenEmpty(&qryProductsWizard);
    qryProductsWizard.Append();
    m_fillingDefaults = true;
    // If filling the defaults throws, the flag is reset before the exception goes on, so the form
    // check is not left switched off.
    try {
        SetNewProductDefaults(qryProductsWizard, 0, m_storeID, m_main->Lookups());
    } catch (...) {
        m_fillingDefaults = false;
        throw;
    }
    m_fillingDefaults = false;
    qryProductsWizard.FieldByName(QStringLiteral("STATUS")).SetValue(QStringLiteral("A"));
}

void TdmProductWizard::NewBarcode()
{
    // No check is made here. beforeInsert checks the barcode for duplicates when the product is
    // saved.
    qryProductsWizard.FieldByName(QStringLiteral("BARCODE")).SetValue(m_main->GenerateBarcode());
}

void TdmProductWizard::checkForm(const QString &form) const
{
    // A blank code, after trimming, is not looked up and passes.
    const QString code = form.trimmed();
    if (code.isEmpty())
        return;
    QString found;
    // Only whether the code is found in the TEXTLISTS rows of type PF matters; the identifier that
    // was found is not used.
    if (!m_main->Lookups().ValidateKey(
            QStringLiteral("select IDENTIFIER from TEXTLISTS where LISTTYPE = 'PF' and "
                           "IDENTIFIER = :IDENTIFIER"),
            {code}, QStringLiteral("IDENTIFIER"), false, found))
        throw EInvalidValue(QStringLiteral("The form \"%1\" is not in the list of forms: pick "
                                           "one with the button beside the form.")
                                .arg(code));
}

bool TdmProductWizard::beforeInsert()
{
    // The checks read the statement's parameters, so they see the values exactly as they will be
    // inserted.
    TParams &params = updProduct.Params();
    // Checked again where nobody can take the barcode in between: another workstation may
    // have used it since it was typed.
    const QString barcode = params.ParamByName(QStringLiteral("BARCODE")).AsString();
    // A blank barcode is not checked. A ValidateBarcode result of 2 is refused as a duplicate; any
    // other result passes here.
    if (!barcode.trimmed().isEmpty() && ValidateBarcode(m_main->Lookups(), barcode) == 2)
        throw EInvalidValue(QStringLiteral("Duplicate Barcode"));
    checkForm(params.ParamByName(QStringLiteral("PROD_FORM")).AsString());
    // The key is drawn only after both checks pass, so a refused save takes no key.
    const int key = m_main->GetNewPrimaryKey(QStringLiteral("PRODUCTS"));
    params.ParamByName(QStringLiteral("PRODUCT_ID")).SetValue(key);
    // Kept as pending until AfterApplyUpdates confirms the save.
    m_pendingProductID = key;
    return true;
}

} // namespace corvane
