#pragma once

#include "data/DataModule.h"
#include "data/Query.h"

#include <functional>

namespace corvane {

class TdmMain;

// Generic names: rows of the code lists of type "GE", whose key is both their list key and
// their identifier. Besides the list of generics the module holds the brands that belong to
// the current generic (with their preferred flag), the warnings kept for it, which the
// dispensing warnings read, and what the allergy check reads: its ingredients (for a
// combination) and its WHO ATC code.
class TdmGenerics : public THVDataModule
{
    Q_OBJECT

public:
    explicit TdmGenerics(TdmMain *main, QObject *parent = nullptr);
    ~TdmGenerics() override;

    TZQuery qryGenerics;
    TZQuery qryMembers;
    TZQuery qryWarnings;
    // The generics the current generic contains: GENERIC_ID, INGREDIENT_ID, DETAILS.
    TZQuery qryIngredients;
    // The current generic's ATC code: GENERIC_ID, ATC_CODE (no row when it has none).
    TZQuery qryAtc;
    TZUpdateSQL updGenerics;
    TZUpdateSQL updMembers;
    TZUpdateSQL updWarnings;
    TZUpdateSQL updIngredients;
    TZUpdateSQL updAtc;

    // Adds a generic named value (its case kept) and saves it at once. A name already in use
    // is refused with "Duplicate Generic - record has not been added" before anything is
    // written; false then, and on any other failure (told to the user).
    bool NewGeneric(const QString &value, int &genericID);

    // Lists the generics and moves to genericID when it is 0 or more; the members are those
    // held by storeID (every store when empty).
    void OpenGenerics(int genericID, const QString &storeID);
    QString StoreFilter() const { return FStoreFilter; }
    // Re-reads the members for the store ("%%" for every store).
    void SetStoreFilter(const QString &value);
    // Reads the members and warnings of the current generic.
    void GenericScrolled();
    std::function<void(TDataSet &)> AfterGenericScroll;

    // Appends a generic row to the list (named by typing, saved with the module).
    void NewGeneric();
    // Makes the product a brand of the current generic; EInvalidValue "Invalid Product ID"
    // when there is no such product.
    void NewMember(int productID);
    // Keeps the warning (a row of list "W") for the current generic; EInvalidValue "Invalid
    // Warning" when there is no such warning, "Warning already listed" for a second time.
    void AddWarning(int textListID);

    // Lists the generic ingredientID as an ingredient of the current generic; EInvalidValue
    // "Invalid Generic" when there is no such generic, and refused for the generic itself and
    // for a second time.
    void AddIngredient(int ingredientID);
    // The current generic's ATC code ("" when it has none).
    QString AtcCode() const;
    // Sets the current generic's ATC code (upper-cased; empty removes it); written with the
    // module. EInvalidValue when the code is not a letter followed by up to six letters and
    // digits.
    void SetAtcCode(const QString &code);

    // True when a generic other than genericID is named name.
    bool GenericNameInUse(const QString &name, qint64 genericID) const;

private:
    void setupGenerics();
    void setupMembers();
    void setupIngredients();
    void setupWarnings();

    TdmMain *m_main;
    QString FStoreFilter = QStringLiteral("%%");
};

} // namespace corvane
