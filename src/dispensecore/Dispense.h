#pragma once

#include "data/AllergyMatcher.h"
#include "data/DataModule.h"
#include "data/Query.h"
#include "inventory/HeaderTotals.h"
#include "inventory/PriceExplanation.h"
#include "inventory/PricePoints.h"
#include "utils/Currency.h"
#include "utils/Exceptions.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace corvane {

class TAppContext;
class TdmMain;

// The names of the script types, by SCRIPTTYPE value (0 "Private" .. 6 "Narcotic").
const QStringList &ScriptTypes();
// The names of the script options, by bit position of OPTIONS (0 "Hold / Multidose" ..
// 4 "Script Owing").
const QStringList &ScriptOptions();

// Script types and option positions the program tests by value.
enum TScriptType {
    stPrivate = 0,
    stGovernment,
    stConcession,
    stDental,
    stVeterans,
    stDoctorsBag,
    stNarcotic
};
enum TScriptOption {
    soHold = 0,
    soDeferred = 1,
    soOutsideRepeat = 2,
    soAuthority = 3,
    soScriptOwing = 4
};

// A script's state in words, as the script list shows it: "Cancelled", "On hold" (option
// bit soHold), "Repeat" (a dispensing of a repeat) or "Active".
QString ScriptStatusText(const QString &status, int options, bool repeat);
// A patient's age and date of birth as the script dialog's banner shows them: "Age 68 (born
// 14/03/1958)", "Age 14 months (born ...)" under two years; "Date of birth not recorded".
QString PatientAgeText(const QDate &birth, const QDate &today);

// An amount as the dispensing screens show it: "$12.50", "-$1.00".
QString MoneyText(Currency amount);

// What a script's label holds: the directions column's length, the repeats a script may carry,
// and the setting (with its default) for the most packs one script dispenses.
constexpr int kDirectionsLength = 100;
constexpr int kMaxRepeats = 9;
constexpr int kMaxPacksMeta = 1015;
constexpr int kDefaultMaxPacks = 99;
// The dispensing options (a number of bits) and the bit that asks for the pack to be scanned
// before the label of a product picked by name prints.
constexpr int kDispenseOptionsMeta = 1005;
constexpr int kScanPackBeforeLabel = 1;
// The doctor code a script gets before its prescriber is known.
inline constexpr const char *kUnknownDoctor = "0000";

// Directions with their sig codes spelt out: each word that is a code (keys in capitals; the
// word's case and a trailing , . ; or : do not matter) becomes its meaning. Directions that
// start with "/" are taken as typed, without the "/".
QString ExpandSigCodes(const QString &directions, const QHash<QString, QString> &codes);
// The text cut to at most length characters at the end of a whole word (a single word longer
// than that is cut at the length).
QString CutAtWord(const QString &text, int length);

// A doctor of the store, as the prescriber field finds it.
struct TDoctorMatch
{
    QString DoctorID;
    QString Name; // "SURNAME, FIRSTNAME"
};

// Which of count tax codes a TAXCODES bit set checks (position n for bit n); none for 0.
QList<bool> TaxCodeChecks(int taxCodes, int count);

// A query whose cached changes are written with the database's recursive triggers on; the
// setting is put back as it was whatever happens to the statements.
class TRecursiveTriggersQuery : public TZQuery
{
public:
    using TZQuery::TZQuery;

protected:
    void InternalApplyChange(TUpdateKind kind, TRecordData &record) override;
};

// What ValidateRepeat answers about a repeat number.
enum TRepeatCheck {
    rcValid = 0,     // the repeat may be dispensed
    rcNotFound = 1,  // no script of this system carries the number
    rcDispensed = 2, // an active row already carries the number
    rcNoRepeats = 3, // the script has no repeats, or none left
    rcCancelled = 4, // the script (or its chain's initial script) is cancelled
};
// The message the user sees for a failed repeat check (empty for rcValid).
QString RepeatCheckMessage(TRepeatCheck check);

// A repeat that may not be dispensed: when it is staged, or when its save finds that it was
// dispensed (or cancelled) elsewhere meanwhile. Nothing has been written; the message is for
// the pharmacist as it stands.
class ERepeatRefused : public Exception
{
public:
    ERepeatRefused(TRepeatCheck check, const QString &message)
        : Exception(message)
        , m_check(check)
    {}
    const char *className() const override { return "ERepeatRefused"; }
    TRepeatCheck Check() const { return m_check; }

private:
    TRepeatCheck m_check;
};

// Everything read and written about prescriptions ("scripts"): the script list, one script
// being edited (cached until saved in one transaction), its patient and allergies, the
// warnings of the picked generic, the allergy overrides confirmed for it, repeat dispensing
// and the script's money totals. The pack price of a script is worked out here.
class TdmDispense : public THVDataModule
{
    Q_OBJECT

public:
    explicit TdmDispense(TAppContext &context, QObject *parent = nullptr);
    ~TdmDispense() override;

    // Every script of SCRIPTS_VIEW except hidden ones; for one script when SCRIPTID is set,
    // for one patient when PATIENTID is set (both bound, null for all). Cancelling a row
    // (STATUS "C") and applying writes it through updCancelScript.
    TRecursiveTriggersQuery qryScriptsBrowse;
    // One script with its product, doctor, ward, account notes and totals; the module's
    // editable dataset.
    TRecursiveTriggersQuery qryScriptsEdit;
    // The script's patient (patients_View with INSURANCE, REPAT and CONCESSION).
    TZQuery qryPatients;
    // The patient's allergies: ALLERGYTYPE (0 a generic or allergen, 1 a drug class),
    // GENERIC_ID (the generic's or the class's key) and DETAILS (its name).
    TZQuery qryAllergies;
    // Checks a repeat number before it is dispensed.
    TZQuery qryValidateRepeat;
    // The sig codes (text list "SC").
    TZQuery qrySigCodes;
    // The warnings of the picked product's generic (GENERICSINFO type 0, list "W"): DETAILS.
    TZQuery qryGenericWarnings;
    // The allergy overrides of the script being edited: stored ones and those confirmed since
    // it was opened (written with the script). ALLERGYTYPE, GENERIC_ID, DETAILS (the allergy),
    // MATCHED (what of the product matched it), OVERRIDETIME, OPERATOR.
    TZQuery qryAllergyOverrides;
    TZUpdateSQL updCancelScript;
    TZUpdateSQL updScriptsEdit;
    TZUpdateSQL updAllergyOverrides;

    // Called after every move in the script list, when set.
    std::function<void(TDataSet &)> ScriptsAfterScroll;

    TdmMain *Main() const { return m_main; }
    TAppContext &Context() const { return m_context; }

    // Opens a script for editing; false (the query open and empty) when there is none.
    bool EditScript(int ScriptID);
    // Starts a new script for the patient with the new-script defaults. No key is drawn until
    // the script is saved. Throws when the defaults fail ("Doctor not found", "Value not
    // found"); then no record is appended.
    void NewScript(const QString &PatientID);
    // Opens the script list on one script.
    void ShowScript(int ScriptID);
    // Restricts the script list to one patient (a bound value; every patient when empty): the
    // list's statement then carries "PATIENT_ID = :PATIENTID". The list is closed; a search
    // form over it takes qryScriptsBrowse.SQL() as its new base.
    void SetPatientFilter(const QString &PatientID);
    // The same, and opens the list.
    void ShowPatientScripts(const QString &PatientID);
    QString BrowsePatientFilter() const { return m_browsePatient; }
    QString PatientIDFilter() const { return FPatientIDFilter; }

    // The key of the script this module saved last (a new script or a dispensed repeat); 0
    // before any.
    int LastPrimaryKey() const;
    // The position of the script label among the dispensing report names (per-user setting
    // "DefaultReports/ScriptLabel", 0 when unset).
    static int DefaultScriptLabel();

    // Copies a picked product into the record (not PRODUCT_ID: the caller sets that first);
    // setting the pack size prices the script and the totals are worked out again. The
    // generic's warnings are read again.
    void ScatterProduct(const TProductRequest &ProductRequest);
    // Takes a picked product into the record: its key, its particulars and its price, and
    // the allergy overrides the pharmacist confirmed for it. All of it or none: when the
    // product cannot be priced (a zero price, no pricing for the store), the record, its
    // totals and its overrides stay as they were and the error is thrown.
    // The pack's batch and expiry, when its code was scanned, are kept with the script (so
    // that a recall finds who received a batch) and the pack counts as checked; a product
    // picked by name clears them.
    void TakeProduct(const TProductRequest &Picked, const QList<TAllergyMatch> &Overrides = {});
    // Whether the pack of a product picked by name is to be scanned before the label prints
    // (the dispensing option kScanPackBeforeLabel).
    bool PackCheckWanted() const;
    // Whether the record's pack was checked (scanned, or the check skipped).
    bool PackChecked();
    // The pack scanned for the check, found to be the script's product: checked, with its
    // batch and expiry. Or the check skipped: recorded with the script, and so in the
    // dispensing record under the operator's name.
    void TakeCheckedPack(const QString &batch, const QDate &expiry);
    void SkipPackCheck();

    // Type 4 needs a repatriation number; type 2 a concession number or a concession that has
    // not expired; every other type is allowed.
    bool ValidateScriptType(int ScriptType);
    // The type a new script of the patient starts with: 4 with a repatriation number, else 2
    // while a concession holds (see ValidateScriptType), else 0. It always passes
    // ValidateScriptType.
    int DefaultScriptType();

    // Whether a repeat number may be dispensed now. The check's query is closed again in
    // every case.
    TRepeatCheck ValidateRepeat(const QString &NextRepeatID);
    // Stages the dispensing of a repeat as a new record of the edit query, as a new script is
    // staged: the values of its chain, today's date, this store, the next dispensing count.
    // Nothing is written and no key or repeat number is drawn until the script is saved; the
    // save checks the repeat again, draws them and inserts the row in one unit of work, and
    // refuses (ERepeatRefused) a repeat dispensed elsewhere meanwhile, the record kept as it
    // is. Cancelling the changes drops it. Throws ERepeatRefused when the repeat may not be
    // dispensed now.
    void StageRepeat(int RepeatID);
    // The repeat number of the staged repeat; 0 when the record is no staged repeat.
    int StagedRepeat() const { return m_stagedRepeat; }

    // Allergies of the script's patient that the generic matches: by the generic, an
    // ingredient or a drug class (stops), or by a related class (cautions).
    QList<TAllergyMatch> MatchingAllergies(int GenericID);
    // Matches of the record's product, stops and cautions, that no override or acknowledgement
    // of this script covers: the pharmacist answers them before the script is saved (a repeat
    // or an edit brings its product without a pick).
    QList<TAllergyMatch> PendingAllergies();
    // The stops among them: while there are any, the script must not be labelled.
    QList<TAllergyMatch> UnconfirmedAllergies();
    // Records the pharmacist's confirmation to dispense despite the allergy (or the
    // acknowledgement of a caution); it is stored with the script (script, allergy, what
    // matched, date and time, operator) when the script is saved.
    void ConfirmAllergyOverride(const TAllergyMatch &Allergy);
    // The matcher over the script's patient.
    TAllergyMatcher &AllergyMatcher() { return *m_allergyMatcher; }
    // Reads the warnings of the record's generic (GENERIC_ID) into qryGenericWarnings.
    void RefreshWarnings();
    // The warnings of the picked generic, in order.
    QStringList GenericWarnings();

    // Reloads the header totals from the edit record.
    void RefreshHeaderRecord();
    // Works the header totals out again from the edit record: its tax codes, SUBTOTAL less
    // AMT_CLAIM, the module's rounding.
    void RefreshTotals();
    // The steps that made the record's pack price and its totals.
    TPriceExplanation ExplainPrice();
    // The directions as they print: the sig codes of list "SC" spelt out (ExpandSigCodes).
    QString Sigs2Directions(const QString &Directions) const;
    THeaderTotalValues HeaderTotals() const;

    // The most packs one script may dispense (setting kMaxPacksMeta; kDefaultMaxPacks when
    // unset or not a number of 1 or more).
    int MaxPacks() const;
    // The doctors of the record's store whose code is the typed text, or whose code or surname
    // starts with it (typed text is taken literally; case does not matter), by surname. An
    // exact code comes first. Empty text lists them all. The unknown doctor is never listed.
    QList<TDoctorMatch> FindDoctors(const QString &Typed);
    // Makes the doctor of that code the script's prescriber; throws EInvalidValue in plain
    // words for the unknown doctor or a code the store does not have.
    void SetDoctor(const QString &DoctorID);
    // True once a repeat of the record's chain has been dispensed: its total of repeats is then
    // fixed.
    bool RepeatsFixed();
    // Why the record cannot be saved, in the order the pharmacist fills it in: the product,
    // the packs, pack size and price, the directions, the prescriber, the repeats; then any
    // required value missing. Empty when it can be saved.
    QString Refusal() override;

protected:
    // The pack price of the record's product for its patient and store, repacked when the
    // pack size differs from the product's, plus the patient's fee with a price point.
    Currency ScriptPackPrice(TPriceExplanation *explanation = nullptr);

private:
    void setupBrowse();
    void setupEdit();
    // The record's pack: its check ("S", "K" or empty), batch and expiry (empty: none).
    void setPack(const QString &check, const QString &batch, const QDate &expiry);
    void setupPatient();
    void setupRepeats();
    void setupWarningsAndOverrides();
    // The save's own check of a staged repeat, inside its unit of work.
    void recheckStagedRepeat();
    void editOpened();
    void newScriptDefaults(TDataSet &dataSet);
    void defineEditFields();
    bool assignNewScriptKey();
    void openPatient(const QString &patientID);
    int recordGenericID() const;
    // The first column of the row a keyed statement finds, through a query kept for that
    // statement; false (and nothing read) when a value is empty or no row is found.
    bool lookupText(const char *sql, std::initializer_list<QVariant> params, QString &value);

    TAppContext &m_context;
    TdmMain *m_main;
    QString FPatientIDFilter;
    std::unique_ptr<THeaderTotals> FHeaderTotals;
    QString m_browsePatient;
    int m_savedScriptID = 0;
    std::vector<std::pair<const char *, std::unique_ptr<TZQuery>>> m_lookups;
    int m_stagedRepeat = 0;
    QHash<QString, QString> m_sigCodes;
    std::unique_ptr<TAllergyMatcher> m_allergyMatcher;
};

} // namespace corvane
