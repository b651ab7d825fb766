/*
 * Builds and runs the address part of a patient screen: a street column, a postal column, four
 * phone and mail edits and a note on linked addresses, all bound through one data source to the
 * patient row given to Initialise. The two "Default" boxes say whether an address is taken from
 * the account's record, and the "Street" box says whether the postal address follows the street
 * address. Panels are disabled and greyed while they follow something else. User clicks write the
 * address keys into the row (0 meaning "own record") and may copy values from an ADDRESSES or
 * ACCOUNTS_VIEW lookup. Initialise must run before any box is clicked or street text edited.
 */
#include "patients/AddressFrame.h"

#include "data/DataSource.h"
#include "data/LookupTools.h"
#include "data/Query.h"
#include "forms/CommonControls.h"
#include "forms/DBControls.h"
#include "forms/ScreenContext.h"
#include "inventory/AppContext.h"
#include "patients/AddressUnit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace corvane {

namespace {
// The column suffixes shared by the street (ST_) and postal (PL_) fields, in screen order; each
// edit is named after its full field name, so Edit can find it by that name.
const char *const kSuffixes[] = {"ADDRES1", "ADDRES2", "SUBURB", "STATE", "PSTCODE"};
} // namespace

TframeAddress::TframeAddress(QWidget *parent)
    : QWidget(parent)
    , m_dataSource(new TDataSource(this))
{
    setObjectName(QStringLiteral("frameAddress"));
    // Box text is drawn left of the box by the right-to-left direction; strong focus lets the
    // boxes join the tab order built below.
    auto box = [this](const char *caption, const char *name) {
        auto *check = new QCheckBox(QLatin1String(caption), this);
        check->setObjectName(QLatin1String(name));
        check->setFocusPolicy(Qt::StrongFocus);
        check->setLayoutDirection(Qt::RightToLeft);
        return check;
    };
    m_streetDefault = box("Default", "cbStreetDefault");
    m_postalDefault = box("Default", "cbPostalDefault");
    m_groupPostal = box("Street", "cbGroupPostal");

    // Each column is a divider heading with its boxes at the right, above the five address edits;
    // addressPanel also stores the panel in m_streetPanel or m_postalPanel, which the toggled
    // handlers below read.
    auto column = [&](const char *title, std::initializer_list<QCheckBox *> boxes,
                      const QString &prefix, bool street) {
        auto *panel = new QWidget(this);
        auto *layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *header = new QHBoxLayout;
        auto *label = new QLabel(QLatin1String(title), panel);
        label->setProperty("role", QStringLiteral("divider"));
        header->addWidget(label, 1);
        for (QCheckBox *check : boxes)
            header->addWidget(check);
        layout->addLayout(header);
        layout->addWidget(addressPanel(prefix, panel, street));
        return panel;
    };
    auto *addresses = new QHBoxLayout;
    addresses->addWidget(column("Street Address", {m_streetDefault}, QStringLiteral("ST_"), true));
    addresses->addWidget(
        column("Postal Address", {m_postalDefault, m_groupPostal}, QStringLiteral("PL_"), false));

    auto *phones = new QHBoxLayout;
    auto *left = new QFormLayout;
    auto *right = new QFormLayout;
    // Each edit is bound to m_dataSource, so it shows the row only once Initialise has given that
    // source a dataset.
    auto phone = [this](const char *name, const char *field) {
        auto *edit = new TDBEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->DataLink().SetDataSource(m_dataSource);
        edit->DataLink().SetDataField(QLatin1String(field));
        return edit;
    };
    left->addRow(QStringLiteral("Phone"), phone("Phone1", "PHONE1"));
    left->addRow(QStringLiteral("Mobile"), phone("Mobile", "PHONE2"));
    right->addRow(QStringLiteral("E-Mail"), phone("EMAIL", "EMAIL"));
    right->addRow(QStringLiteral("Fax"), phone("Fax", "FAX"));
    phones->addLayout(left);
    phones->addLayout(right);

    m_linkMessage = new QLabel(QStringLiteral("Editing a linked address changes all clients "
                                              "linked to the same account. Unlink to edit "
                                              "independantly."),
                               this);
    m_linkMessage->setObjectName(QStringLiteral("lbLinkMessage"));
    m_linkMessage->setAlignment(Qt::AlignCenter);
    m_linkMessage->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(addresses);
    layout->addLayout(phones);
    layout->addWidget(m_linkMessage);
    layout->addStretch(1);

    // Tab in reading order: the street column with its box, the postal column with its
    // boxes, then the phones column by column.
    QList<QWidget *> order{m_streetDefault};
    // Edit searches by object name, so this order can only be built after both address columns
    // exist.
    for (const char *suffix : kSuffixes)
        order << Edit(QStringLiteral("ST_") + QLatin1String(suffix));
    order << m_postalDefault << m_groupPostal;
    for (const char *suffix : kSuffixes)
        order << Edit(QStringLiteral("PL_") + QLatin1String(suffix));
    for (const char *name : {"Phone1", "Mobile", "EMAIL", "Fax"})
        order << findChild<QWidget *>(QLatin1String(name));
    SetTabOrder(order);

    // Toggled also fires for the setChecked calls in Initialise, so panel state and colour track
    // the boxes however they change; the row itself is only written by the clicked handlers below,
    // which fire only on user action.
    connect(m_streetDefault, &QCheckBox::toggled, this, [this] {
        updateAddressPanels();
        colourAddressEdits(m_streetPanel, m_streetPanel->isEnabled());
    });
    for (QCheckBox *postal : {m_postalDefault, m_groupPostal})
        connect(postal, &QCheckBox::toggled, this, [this] {
            updateAddressPanels();
            colourAddressEdits(m_postalPanel, m_postalPanel->isEnabled());
        });
    connect(m_streetDefault, &QCheckBox::clicked, this, &TframeAddress::streetDefaultClicked);
    connect(m_postalDefault, &QCheckBox::clicked, this, &TframeAddress::postalDefaultClicked);
    connect(m_groupPostal, &QCheckBox::clicked, this, &TframeAddress::groupPostalClicked);
}

// Unbinds the data source from the row before the child edits, still bound to it, are destroyed
// with the widget.
TframeAddress::~TframeAddress()
{
    m_dataSource->SetDataSet(nullptr);
}

// Every edit is upper case and bound to the field named by prefix plus suffix, for example "PL_" +
// "SUBURB" gives PL_SUBURB. Only street edits report typing, so a postal address that follows the
// street can be kept in step.
QWidget *TframeAddress::addressPanel(const QString &prefix, QWidget *parent, bool street)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(street ? QStringLiteral("pnlStreetAddress")
                                : QStringLiteral("pnlPostalAddress"));
    auto *form = new QFormLayout(panel);
    const char *const labels[] = {"Street", "", "Suburb", "State", "Postcode"};
    for (int i = 0; i < 5; ++i) {
        const QString field = prefix + QLatin1String(kSuffixes[i]);
        auto *edit = new TDBEdit(panel);
        edit->setObjectName(field);
        edit->UpperCase = true;
        edit->DataLink().SetDataSource(m_dataSource);
        edit->DataLink().SetDataField(field);
        if (street)
            connect(edit, &QLineEdit::textEdited, this,
                    [this, field](const QString &text) { streetEdited(field, text); });
        // The second line has an empty label, so both street lines read as one "Street" entry.
        form->addRow(QLatin1String(labels[i]), edit);
    }
    (street ? m_streetPanel : m_postalPanel) = panel;
    return panel;
}

TDBEdit *TframeAddress::Edit(const QString &fieldName) const
{
    return findChild<TDBEdit *>(fieldName);
}

// Sets the boxes from the row. With no account the Default boxes and message are hidden and
// unchecked. For a new patient (null key) in an account they are shown and both checked, and the
// account's addresses are then loaded from ADDRESS_STREET and ADDRESS_POSTAL. For a stored patient
// they are shown unless the patient is the account's default client, and each is checked when that
// address's source ID is the default client's ID. "Street" is checked when both address keys are
// equal, for example 17 and 17.
void TframeAddress::Initialise(TDataSet *dataSet, const QVariant &keyValue, QChar recordSource)
{
    m_dataSet = dataSet;
    m_dataSource->SetDataSet(dataSet);
    m_keyValue = keyValue;
    m_recordSource = recordSource;
    const TField &account = dataSet->FieldByName(QStringLiteral("ACCOUNT_ID"));
    const TField *defaultClient = dataSet->FindField(QStringLiteral("DEFAULTCLIENT_ID"));
    // Without a DEFAULTCLIENT_ID column the ID is empty, so a stored patient is compared with an
    // empty string and its boxes are shown.
    const QString defaultId = defaultClient ? defaultClient->AsString() : QString();
    bool shown;
    if (account.IsNull())
        shown = false;
    else if (keyValue.isNull())
        shown = true;
    else
        shown = defaultId != keyValue.toString();
    m_streetDefault->setVisible(shown);
    m_postalDefault->setVisible(shown);
    m_linkMessage->setVisible(shown);
    m_streetDefault->setChecked(
        shown && (keyValue.isNull() || IsDefaultAddress(*dataSet, defaultId, false)));
    m_postalDefault->setChecked(shown &&
                                (keyValue.isNull() || IsDefaultAddress(*dataSet, defaultId, true)));
    m_groupPostal->setChecked(dataSet->FieldByName(QStringLiteral("ADDRESS_POSTAL")).AsLargeInt() ==
                              dataSet->FieldByName(QStringLiteral("ADDRESS_STREET")).AsLargeInt());
    // The panels and colours are set here as well, because setChecked emits nothing when a box
    // already had that state.
    updateAddressPanels();
    colourAddressEdits(m_streetPanel, m_streetPanel->isEnabled());
    colourAddressEdits(m_postalPanel, m_postalPanel->isEnabled());
    if (m_streetDefault->isChecked() && keyValue.isNull())
        loadAddress(dataSet->FieldByName(QStringLiteral("ADDRESS_STREET")).AsInteger(), false);
    if (m_postalDefault->isChecked() && keyValue.isNull())
        loadAddress(dataSet->FieldByName(QStringLiteral("ADDRESS_POSTAL")).AsInteger(), true);
}

// The postal panel is editable only when it is neither taken from the account nor following the
// street address.
void TframeAddress::updateAddressPanels()
{
    m_streetPanel->setEnabled(!m_streetDefault->isChecked());
    m_postalPanel->setEnabled(!m_postalDefault->isChecked() && !m_groupPostal->isChecked());
}

// Enabled edits take the frame's Base colour and disabled ones its Window colour; only direct
// children are touched, which is where addressPanel creates the edits.
void TframeAddress::colourAddressEdits(QWidget *panel, bool enabled)
{
    // Edits of a panel that follows another address take the frame's colour.
    for (TDBEdit *edit : panel->findChildren<TDBEdit *>(QString(), Qt::FindDirectChildrenOnly)) {
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, enabled ? this->palette().color(QPalette::Base)
                                                 : this->palette().color(QPalette::Window));
        edit->setPalette(palette);
    }
}

// Copies address record addressID into the row's street or postal fields; if the lookup reports
// failure the row is left unchanged.
void TframeAddress::loadAddress(int addressID, bool postal)
{
    TLookupTools *tools = &RequireScreenContext().Lookups();
    if (!tools->LookupKey(QStringLiteral("Select * from ADDRESSES where ADDRESS_ID = :ADDRESS_ID"),
                          {addressID}))
        return;
    if (postal)
        ScatterPostalAddress(*tools->LookupDataSet(), *m_dataSet);
    else
        ScatterStreetAddress(*tools->LookupDataSet(), *m_dataSet);
}

// Puts a browsing row into edit so the clicked handlers can write to it; a row already in insert
// or edit is left as it is.
void TframeAddress::editRow()
{
    if (m_dataSet->State() == TDataSetState::dsBrowse)
        m_dataSet->Edit();
}

// While postal follows street, each keystroke in a street edit is copied, upper-cased, to the
// matching postal field: ST_SUBURB maps to PL_SUBURB by dropping the three-character prefix.
// Nothing is copied unless the row is already being edited or inserted.
void TframeAddress::streetEdited(const QString &field, const QString &text)
{
    if (!m_groupPostal->isChecked() || !m_dataSet)
        return;
    const TDataSetState state = m_dataSet->State();
    if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert)
        return;
    m_dataSet->FieldByName(QStringLiteral("PL_") + field.mid(3)).SetValue(text.toUpper());
}

// Checking copies the street edits' current text into the postal fields and gives the postal
// address the street key; unchecking sets the postal key to 0, so the postal text shown is saved
// as a record of its own.
void TframeAddress::groupPostalClicked(bool checked)
{
    editRow();
    if (checked) {
        for (const char *suffix : kSuffixes)
            m_dataSet->FieldByName(QStringLiteral("PL_") + QLatin1String(suffix))
                .SetValue(Edit(QStringLiteral("ST_") + QLatin1String(suffix))->text());
        m_dataSet->FieldByName(QStringLiteral("ADDRESS_POSTAL"))
            .SetValue(m_dataSet->FieldByName(QStringLiteral("ADDRESS_STREET")).Value());
    } else {
        m_dataSet->FieldByName(QStringLiteral("ADDRESS_POSTAL")).SetValue(0);
    }
}

void TframeAddress::streetDefaultClicked(bool checked)
{
    defaultClicked(checked, false);
}

void TframeAddress::postalDefaultClicked(bool checked)
{
    defaultClicked(checked, true);
}

// Checking looks up the patient's account in ACCOUNTS_VIEW, reads its street or postal address
// key, loads that address into the row and stores the key. If the account lookup fails the box
// stays checked but the row keeps its previous address and key.
void TframeAddress::defaultClicked(bool checked, bool postal)
{
    editRow();
    const QString keyField =
        postal ? QStringLiteral("ADDRESS_POSTAL") : QStringLiteral("ADDRESS_STREET");
    if (!checked) {
        // Unlinked: the text shown becomes a record of its own when saved. A postal address
        // that follows the street address is unlinked with it, so that it is not written
        // into the account's record.
        m_dataSet->FieldByName(keyField).SetValue(0);
        if (!postal && m_groupPostal->isChecked())
            m_dataSet->FieldByName(QStringLiteral("ADDRESS_POSTAL")).SetValue(0);
        return;
    }
    TLookupTools *tools = &RequireScreenContext().Lookups();
    if (!tools->LookupKey(
            QStringLiteral("select * from ACCOUNTS_VIEW Where ACCOUNT_ID = :ACCOUNT_ID"),
            {m_dataSet->FieldByName(QStringLiteral("ACCOUNT_ID")).AsString()}))
        return;
    const int id = tools->LookupDataSet()->FieldByName(keyField).AsInteger();
    loadAddress(id, postal);
    m_dataSet->FieldByName(keyField).SetValue(id);
}

} // namespace corvane
