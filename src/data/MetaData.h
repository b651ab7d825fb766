#pragma once

#include "data/DataModule.h"
#include "data/Query.h"

#include <QDate>
#include <QHash>
#include <QImage>
#include <QObject>

namespace corvane {

class THVDataConnector;
class TdmMain;

// Reads the system-wide settings of the meta table by integer ID, their blobs, and the short
// code lists. The settings are read once when the connection opens; changes saved later take
// effect at the next start.
class TdmMetaData : public QObject
{
    Q_OBJECT

public:
    explicit TdmMetaData(QObject *parent = nullptr);
    ~TdmMetaData() override;

    void InitialiseConnection(THVDataConnector *connector);
    THVDataConnector *Connector() const { return m_connector; }

    QString GetMetaString(int metaID) const;
    // 0 for a missing or empty value; EConvertError for text that is not a number.
    int GetMetaInteger(int metaID) const;
    double GetMetaFloat(int metaID) const;
    // Day/month/year with "/", "." or "-" between; an invalid date for an empty value.
    QDate GetMetaDate(int metaID) const;
    bool GetMetaBoolean(int metaID) const { return GetMetaInteger(metaID) != 0; }
    QByteArray GetMetaBlob(int metaID);
    QString GetMetaBlobString(int metaID) { return QString::fromUtf8(GetMetaBlob(metaID)); }
    // Writes a blob at once through the settings view.
    void GatherMetaBlob(const QByteArray &blob, int metaID);
    // Writes a value at once (the row is made when missing); the getters see it after a
    // restart.
    bool SetMetaValue(int metaID, const QString &metaValue);
    // The code list query for a list type; the caller opens or refreshes it.
    TZQuery &GetTextListDataSet(const QString &listType);

    TZQuery qryMeta;
    TZQuery qryMetaBlob;
    TZUpdateSQL updBlobMeta;
    TZQuery qryTextLists;

private:
    THVDataConnector *m_connector = nullptr;
    QHash<int, QVariant> m_values; // META_ID -> META_VALUE of qryMeta
};

// A JPEG picture from a blob value; a null value leaves picture unchanged.
void ScatterBlobAsJPG(const QVariant &blob, QImage &picture);

// Edits settings, code lists, tax codes and the store record for the system options dialog.
class TdmSettings : public THVDataModule
{
    Q_OBJECT

public:
    TdmSettings(THVDataConnector *connector, TdmMain *main, QObject *parent = nullptr);

    void NewTextList(const QString &listType);
    std::function<void(TDataSet &)> OnSettingsScroll;

    TZQuery qrySettings;
    TZUpdateSQL updSettings;
    TZQuery qryTextLists;
    TZUpdateSQL updTextLists;
    TZQuery qryTaxCodes;
    TZUpdateSQL updTaxCodes;
    TZQuery qryStores;
    TZUpdateSQL updStores;

private:
    void textListsOpened();
    TdmMain *m_main;
};

} // namespace corvane
