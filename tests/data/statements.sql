-- The SQL statements the program runs against its database, one entry per statement or batch.
-- A test prepares every entry against a freshly built demonstration database, so a missing
-- table, view or column is caught before any screen runs it. Macro queries are shown expanded
-- to their default "0=0" (column list P.*, table PRODUCTPICKERBYSTORE, ordering BRAND).
-- Parameters are named :NAME. An entry runs from its "-- @" line to the next blank line.

-- @ connection: enable foreign keys
PRAGMA foreign_keys = 1

-- @ connection: last inserted row id
SELECT LAST_INSERT_ROWID()

-- @ keys: next primary key from the sequence table
SELECT seq FROM SQLITE_SEQUENCE WHERE name = 'SCRIPTS' LIMIT 1

-- @ keys: advance a self-generated key
update Generators set KEY_VALUE = KEY_VALUE + 1 where KEY_ID = 'ADDRESS_ID'

-- @ keys: read a self-generated key
select KEY_VALUE from Generators where KEY_ID = 'ADDRESS_ID'

-- @ meta store: all settings
select META_ID, IDENTIFIER, META_VALUE
from ZENTRO_META

-- @ meta store: setting blob
select META_ID, 
cast(META_BLOB as BLOB) as META_BLOB 
from ZENTRO_META
where META_ID = :PA_META_ID

-- @ meta store: save setting blob
update Zentro_Meta_view
set
  META_BLOB = :META_BLOB
where
  META_ID = :OLD_META_ID

-- @ meta store: text list of one type
Select * 
from TextLists
Where 
LISTTYPE = :LISTTYPE

-- @ system options: settings list
Select
 META_ID,
  IDENTIFIER,
  META_VALUE,
  META_BLOB,
  GUINAME
from
  ZENTRO_META
where 
  META_ID < 30000
order by
  GUINAME

-- @ system options: save setting
update Zentro_Meta
set
  META_VALUE = :META_VALUE,
  META_BLOB = :META_BLOB
where
  META_ID = :OLD_META_ID

-- @ system options: all text lists
Select *
from
  TextLists
order by
  details

-- @ system options: text list insert
insert into TextLists
  ( TEXTLIST_ID, LISTTYPE, DETAILS, IDENTIFIER)
values
  (:TEXTLIST_ID, :LISTTYPE, :DETAILS, :IDENTIFIER)

-- @ system options: text list update
update TextLists
set
  LISTTYPE = :LISTTYPE,
  DETAILS = :DETAILS,
  IDENTIFIER = :IDENTIFIER
where
  TEXTLIST_ID = :OLD_TEXTLIST_ID

-- @ system options: text list delete
delete from TextLists
where
  TEXTLIST_ID = :OLD_TEXTLIST_ID

-- @ system options and tax tables: tax codes in id order
select * from TaxCodes
order by TaxID

-- @ system options: save tax code
update TAXCODES
set
  TAXCODE = :TAXCODE,
  RATE = :RATE,
  TAXGROUP = :TAXGROUP,
  TAXDESCRIP = :TAXDESCRIP,
  GLID_TAXPAID = :GLID_TAXPAID,
  GLID_TAXCOLLECTED = :GLID_TAXCOLLECTED
where
  TAXID = :OLD_TAXID

-- @ system options: stores list
select * from stores

-- @ system options: save store
UPDATE stores SET
  APPROVALNO = :APPROVALNO,
  SHORTAPPROVALNO = :SHORTAPPROVALNO,
  ST_ADDRES1 = :ST_ADDRES1,
  ST_ADDRES2 = :ST_ADDRES2,
  ST_SUBURB = :ST_SUBURB,
  ST_STATE = :ST_STATE,
  ST_PSTCODE = :ST_PSTCODE,
  PHONE1 = :PHONE1,
  FAX = :FAX,
  EMAIL_ADDRESS = :EMAIL_ADDRESS,
  PIC = :PIC,
  ABN = :ABN,
  PL_ADDRES1 = :PL_ADDRES1,
  PL_SUBURB = :PL_SUBURB,
  PL_STATE = :PL_STATE,
  PL_ADDRES2 = :PL_ADDRES2,
  PL_PSTCODE = :PL_PSTCODE,
  BSBNO = :BSBNO,
  BANKACNO = :BANKACNO,
  APCANO = :APCANO
WHERE
  stores.STORE_ID = :OLD_STORE_ID

-- @ lookups: store by code (new script, patient store check, report e-mail sender)
select * from Stores where STORE_ID = :STORE_ID

-- @ lookups: product by barcode (barcode check)
SELECT Product_ID from Products where Barcode = :Barcode

-- @ dispensing: script change log
select L.* from logheaders L
where L.tablename = 'SCRIPTS'
and 0=0

-- @ dispensing: sig codes
select * from textLists where listtype = 'SC'

-- @ dispensing: script list
select * from SCRIPTS_VIEW
where status <> 'R'
and ((:SCRIPTID is null) or (SCRIPT_ID = :SCRIPTID))

-- @ script browse: one patient's scripts, newest first
select * from SCRIPTS_VIEW
where PATIENT_ID  = '1234A'  and  status <> 'R'
and ((:SCRIPTID is null) or (SCRIPT_ID = :SCRIPTID))
ORDER BY DISPENSEDATE DESC

-- @ dispensing: script edit record
SELECT S.*,
       P.Generic, P.BRAND, P.GENERIC_ID, P.PROD_FORM, P.CUSTOMSIZE,
       P.PACKSIZE as SOURCEPACKSIZE, P.SIZE_UNITS, P.UNIT_SIZE, P.SCHEDULE,
       P.OPTIONS as ProductOptions,
       D.SURNAME || ', ' || D.FIRSTNAME as DOCTORNAME,
       W.ccname as WARDNAME,
       A.Notes,
       S.ACCOUNT_ID || '#' as CLIENT_ID,
       S.SUPPLY * S.PACKPRICE as SUBTOTAL,
       Tax.Amt_Tax,
       (S.SUPPLY * S.PACKPRICE - (S.TaxInc * Tax.AMT_TAX)) as Amt_nett,
       COALESCE (Repeats.REPEATCOUNT, 0) as REPEATCOUNT
FROM Scripts S
LEFT JOIN products P  ON P.product_id = S.product_id
LEFT JOIN doctors D   ON D.doctor_id = S.doctor_id
LEFT JOIN ccentres W  ON W.client_id2 = s.ward_id
LEFT JOIN Clients A   ON A.account_id = S.account_id
LEFT JOIN (select X.SCRIPT_ID, Cast(COALESCE(SUM(X.AMT_TAX), 0) as Decimal) as AMT_TAX
           from SCRIPTS_TAX X group by X.SCRIPT_ID) Tax
       ON Tax.SCRIPT_ID = S.SCRIPT_ID
LEFT JOIN (select R.linkedscript as LINKID, CAST (COUNT (*) AS Integer) AS [REPEATCOUNT]
           from SCRIPTS R
           where R.repeat_id is not null and R.status = 'A'
           group by R.linkedscript) Repeats
       ON (REPEATS.LINKID = S.linkedscript and S.repeat_id is not null)
       or (REPEATS.LINKID = S.Script_iD and S.repeat_id is null)
WHERE S.SCRIPT_ID = :SCRIPT_ID

-- @ dispensing: patient of the script
select
P.*,
P.HEALTH_FND || ':' || P.HFUNDMEMNO as INSURANCE,
P.REPAT_TYPE || ':' || P.REPAT_NO as REPAT,
P.CONC_TYPE || ':' || P.CONC_NO as CONCESSION
from patients_View P
where P.PATIENT_ID = :PATIENTID

-- @ dispensing: patient's allergies
select G.Details
from patientinfo I
left join TextLists G on I.infolink = G.textlist_id and G.listtype = 'GE'
where I.infotype = 0
and I.Patient_ID = :PatientID

-- @ dispensing: ward name of a new script
select * from CLIENTS_VIEW Where CLIENT_ID2 = :CLIENT_ID

-- @ dispensing: doctor check
select * from DOCTORS where DOCTOR_ID = :DOCTOR_ID and STORE_ID = :STORE_ID

-- @ lookups: cost centre by key (script ward check, patient ward check)
select * from CCENTRES Where CLIENT_ID2 = :CLIENT_ID

-- @ dispensing: script insert batch
PRAGMA recursive_triggers = on;
update Generators
set KEY_VALUE = KEY_VALUE + 1
where
KEY_ID = 'REPEAT_ID'
and (:REPEATS > 0);
insert into Scripts
  (SCRIPT_ID, STORE_ID, DISPENSEDATE, SOURCE, FIRST_SCRIPT, PATIENT_ID, PRODUCT_ID, DIRECTIONS, DOCTOR_ID,
   PHARMACIST, SCRIPT_OWING, REPEATS, NODISPENSED, SCRIPTTYPE, AUTHORITY, DETAILS, WARDCHARGE, STATUS,
   EXTPROD_ID, REPEAT_ID, PHARMACY_ID, EXTPHARMACY, SCRIPT_DATE, ACCOUNT_ID, WARD_ID, TAXINC, AMT_ROUND,
   SUPPLY, PACKSIZE, PACKPRICE, AMT_CLAIM, TAXCODES, OPTIONS, NEXTREPEAT_ID)
values
  (:SCRIPT_ID, :STORE_ID, :DISPENSEDATE, :SOURCE, :FIRST_SCRIPT, :PATIENT_ID, :PRODUCT_ID, :DIRECTIONS, :DOCTOR_ID,
   :PHARMACIST, :SCRIPT_OWING, :REPEATS, :NODISPENSED, :SCRIPTTYPE, :AUTHORITY, :DETAILS, :WARDCHARGE, :STATUS,
   :EXTPROD_ID, :REPEAT_ID, :PHARMACY_ID, :EXTPHARMACY, :SCRIPT_DATE, :ACCOUNT_ID, :WARD_ID, :TAXINC, :AMT_ROUND,
   :SUPPLY, :PACKSIZE, :PACKPRICE, :AMT_CLAIM, :TAXCODES, :OPTIONS,
   case when :REPEATS > 0 then (Select KEY_VALUE from Generators where KEY_ID = 'REPEAT_ID') else 0 end);
PRAGMA recursive_triggers = off;

-- @ dispensing: script update batch
PRAGMA recursive_triggers = on;
update Scripts set
  DISPENSEDATE = :DISPENSEDATE, SOURCE = :SOURCE, PRODUCT_ID = :PRODUCT_ID, DIRECTIONS = :DIRECTIONS,
  DOCTOR_ID = :DOCTOR_ID, PHARMACIST = :PHARMACIST, SCRIPT_OWING = :SCRIPT_OWING, REPEATS = :REPEATS,
  NODISPENSED = :NODISPENSED, SCRIPTTYPE = :SCRIPTTYPE, AUTHORITY = :AUTHORITY, DETAILS = :DETAILS,
  WARDCHARGE = :WARDCHARGE, STATUS = :STATUS, EXTPROD_ID = :EXTPROD_ID, REPEAT_ID = :REPEAT_ID,
  PHARMACY_ID = :PHARMACY_ID, EXTPHARMACY = :EXTPHARMACY, SCRIPT_DATE = :SCRIPT_DATE, WARD_ID = :WARD_ID,
  TAXINC = :TAXINC, AMT_ROUND = :AMT_ROUND, SUPPLY = :SUPPLY, PACKSIZE = :PACKSIZE, PACKPRICE = :PACKPRICE,
  AMT_CLAIM = :AMT_CLAIM, TAXCODES = :TAXCODES, OPTIONS = :OPTIONS
where
SCRIPT_ID = :OLD_SCRIPT_ID;
PRAGMA recursive_triggers = off;

-- @ dispensing: script delete
delete from Scripts
where
SCRIPT_ID = :OLD_SCRIPT_ID

-- @ dispensing: cancel script batch
PRAGMA recursive_triggers = on;
update Scripts
set
STATUS = :STATUS
where
SCRIPT_ID = :OLD_SCRIPT_ID;
PRAGMA recursive_triggers = off;

-- @ dispensing: cancelled script refresh
select * from SCRIPTS_VIEW
where
SCRIPT_ID = :OLD_SCRIPT_ID

-- @ dispensing: validate repeat number
select S.SCRIPT_ID, S.LINKEDSCRIPT, S.REPEATS, NextRx.REPEAT_ID as DispensedRepeat
from scripts S
left join Scripts NextRx
  on NextRx.Repeat_ID = S.nextrepeat_id
  and NextRx.Status = 'A'
where s.nextrepeat_id = :RepeatID
and s.source = 'D'

-- @ dispensing: dispense repeat batch
update Generators
set KEY_VALUE = KEY_VALUE + 1
where
KEY_ID = 'REPEAT_ID'
and (Select Repeats - NoDispensed from Scripts where NEXTREPEAT_ID = :REPEATID) > 1;
INSERT INTO SCRIPTS
  (ACCOUNT_ID, PATIENT_ID, SOURCE, PRODUCT_ID, DIRECTIONS, DOCTOR_ID, SCRIPT_OWING, SCRIPTTYPE, AUTHORITY, DETAILS,
   WARDCHARGE, EXTPROD_ID, SCRIPT_DATE, WARD_ID, TAXINC, AMT_ROUND, SUPPLY, PACKSIZE, PACKPRICE, AMT_CLAIM, TAXCODES,
   OPTIONS, STORE_ID, SCRIPT_ID, LINKEDSCRIPT, DISPENSEDATE, PHARMACIST, REPEATS, NODISPENSED, STATUS, REPEAT_ID,
   NEXTREPEAT_ID, PHARMACY_ID)
SELECT
   ACCOUNT_ID, PATIENT_ID, SOURCE, PRODUCT_ID, DIRECTIONS, DOCTOR_ID, SCRIPT_OWING, SCRIPTTYPE, AUTHORITY, DETAILS,
   WARDCHARGE, EXTPROD_ID, SCRIPT_DATE, WARD_ID, TAXINC, AMT_ROUND, SUPPLY, PACKSIZE, PACKPRICE, AMT_CLAIM, TAXCODES,
   OPTIONS,
   :DISPENSESTORE,
   :NEWSCRIPT_ID,
   case when LINKEDSCRIPT is null then SCRIPT_ID else LINKEDSCRIPT end,
   DATE ('now'),
   :PHARMACIST,
   case when LINKEDSCRIPT is null then Repeats else (Select REPEATS from Scripts L where L.Script_ID = Scripts.LINKEDSCRIPT) end,
   NODISPENSED + 1,
   'A',
   NEXTREPEAT_ID,
   case When (Repeats - NoDispensed) > 1 then (Select KEY_VALUE from Generators where KEY_ID = 'REPEAT_ID') else 0 end,
   (Select APPROVALNO from stores where store_id = :DISPENSESTORE)
FROM
SCRIPTS
WHERE
NEXTREPEAT_ID = :REPEATID
and ((REPEATS - NoDispensed) > 0)
and (not Exists (Select D.Repeat_ID from Scripts D where D.Repeat_ID = Scripts.NEXTREPEAT_ID and Status = 'A'));

-- @ script browse: patient name for the caption
select PATIENTNAME from patients_view where patient_id = :patient_id

-- @ dispensing reports: script label
SELECT S.*,
       P.Generic, P.BRAND, P.GENERIC_ID, P.PROD_FORM, P.DOSE_STRENGTH,
       P.PACKSIZE as SOURCEPACKSIZE, P.SIZE_UNITS, P.UNIT_SIZE, P.SCHEDULE, P.OPTIONS,
       D.SURNAME || ', ' || D.FIRSTNAME as DOCTORNAME,
       W.ccname,
       A.Notes,
       S.ACCOUNT_ID || '#' as CLIENT_ID,
       S.SUPPLY * S.PACKPRICE as SUBTOTAL,
       (S.SUPPLY * S.PACKPRICE - (S.TaxInc * COALESCE(Tax.AMT_TAX, 0))) + COALESCE(Tax.Amt_Tax,0)
         - COALESCE(S.amt_claim,0) + COALESCE(s.AMT_ROUND, 0) as PATIENTCHG
FROM Scripts S
LEFT JOIN products P ON P.PRODUCT_ID = S.PRODUCT_ID
LEFT JOIN doctors D  ON D.DOCTOR_ID = S.DOCTOR_ID and D.Store_ID = S.Store_ID
LEFT JOIN ccentres W ON W.CLIENT_ID2 = S.WARD_ID
LEFT JOIN Clients A  ON A.ACCOUNT_ID = S.ACCOUNT_ID
left join (select X.SCRIPT_ID, SUM(X.AMT_TAX) as AMT_TAX from SCRIPTS_TAX X group by X.SCRIPT_ID) Tax
       ON Tax.SCRIPT_ID = S.SCRIPT_ID
WHERE
S.SCRIPT_ID = :RXSCRIPT

-- @ dispensing reports: patient of the script
select P.*,
P.HEALTH_FND || ':' || P.HFUNDMEMNO as INSURANCE,
P.REPAT_TYPE || ':' || P.REPAT_NO as REPAT,
P.CONC_TYPE || ':' || P.CONC_NO as CONCESSION
from patients_View P
where P.PATIENT_ID = :PATIENT_ID

-- @ dispensing reports: script repeat form
SELECT S.STORE_ID, S.SCRIPT_ID, S.SCRIPTTYPE, S.DISPENSEDATE, S.PATIENT_ID, S.REPEATS, S.NODISPENSED,
       S.DIRECTIONS, S.EXTPHARMACY, S.PHARMACY_ID, S.SCRIPT_DATE, S.SUPPLY, S.PACKSIZE, S.LINKEDSCRIPT,
       S.REPEAT_ID, S.NEXTREPEAT_ID,
       P.GENERIC, P.BRAND, P.GENERIC_ID, P.PROD_FORM, P.DOSE_STRENGTH, P.PACKSIZE as SOURCEPACKSIZE,
       P.SIZE_UNITS, P.UNIT_SIZE, P.SCHEDULE, P.OPTIONS,
       D.SURNAME || ', ' || D.FIRSTNAME as DOCTORNAME, D.PRESCRIBE_ID,
       S.ACCOUNT_ID || '#' as CLIENT_ID,
       S.SUPPLY * S.PACKSIZE as Units,
       ST.STORENAME, ST.ST_ADDRES1, ST.ST_ADDRES2, ST.ST_SUBURB, ST.ST_STATE, ST.ST_PSTCODE, ST.APPROVALNO
FROM SCRIPTS S
LEFT JOIN PRODUCTS P ON P.PRODUCT_ID = S.PRODUCT_ID
LEFT JOIN DOCTORS D  ON D.DOCTOR_ID = S.DOCTOR_ID and D.STORE_ID = S.STORE_ID
LEFT JOIN stores ST  ON ST.STORE_ID = S.STORE_ID
WHERE S.SCRIPT_ID = :RXSCRIPT

-- @ dispensing reports: script invoice
SELECT S.SCRIPT_ID, S.STORE_ID, S.PATIENT_ID, S.PRODUCT_ID, S.SCRIPTTYPE, S.SOURCE, S.STATUS,
       S.SUPPLY, S.PACKSIZE, S.PACKPRICE, S.DIRECTIONS,
       S.REPEATS, S.NODISPENSED, S.REPEAT_ID, S.NEXTREPEAT_ID, S.LINKEDSCRIPT,
       S.DISPENSEDATE, S.SCRIPT_DATE, S.PHARMACIST, S.PHARMACY_ID, S.EXTPHARMACY,
       P.SURNAME, P.FIRSTNAME, P.TITLE, S.WARD_ID as ward,
       P.ST_ADDRES1, P.ST_ADDRES2, P.ST_SUBURB, P.ST_STATE, P.ST_PSTCODE,
       P.HEALTHCARD, P.CONC_NO, P.REPAT_NO, P.PSAFENTNO, P.CONCEXPIRY,
       D.TITLE as DR_TITLE, D.SURNAME as DR_SURNAME, D.FIRSTNAME as DR_FIRSTNAME, D.PRESCRIBE_ID,
       PR.BRAND, PR.GENERIC, PR.GENERIC_ID, PR.DOSE_STRENGTH, PR.PROD_FORM, PR.SCHEDULE,
       R.storename, R.st_addres1 as StoreAddress1, R.ST_ADDRES2 as StoreAddress2,
       R.st_suburb as StoreSuburb, R.st_state as StoreState, R.st_pstcode as StorePostCode,
       S.AMT_ROUND, S.amt_claim,
       COALESCE(Tax.AMT_TAX,0) as AMT_TAX,
       (S.SUPPLY * S.PACKPRICE - (S.TaxInc * COALESCE(Tax.AMT_TAX, 0)) - COALESCE(S.amt_claim,0)) as Amt_nett,
       (S.SUPPLY * S.PACKPRICE - (S.TaxInc * COALESCE(Tax.AMT_TAX, 0))) + COALESCE(Tax.Amt_Tax,0)
         - COALESCE(S.amt_claim,0) + COALESCE(s.AMT_ROUND, 0) as PATIENTCHG,
       CASE WHEN S.Taxcodes > 0 THEN 'Y' ELSE 'N' END AS Taxable
FROM SCRIPTS S
LEFT JOIN PATIENTS_View P ON P.Patient_ID = S.Patient_ID
LEFT JOIN DOCTORS D       ON D.DOCTOR_ID = S.DOCTOR_ID and D.STORE_ID = S.STORE_ID
LEFT JOIN PRODUCTS PR     ON PR.PRODUCT_ID = S.PRODUCT_ID
LEFT JOIN STORES R        ON R.STORE_ID = S.STORE_ID
LEFT JOIN (select X.SCRIPT_ID, SUM(X.AMT_TAX) as AMT_TAX from SCRIPTS_TAX X group by X.SCRIPT_ID) Tax
       ON Tax.SCRIPT_ID = S.SCRIPT_ID
WHERE S.SCRIPT_ID = :RXSCRIPT

-- @ dispensing reports: doctor list
select * from DOCTORS
where STORE_ID = :Store

-- @ dispensing reports: drug distribution by ward
SELECT S.WARD_ID, Wards.CCNAME, S.PATIENT_ID,
       A.surname || ', ' || A.firstname as PATIENTNAME,
       S.script_id, S.dispensedate, S.PACKSIZE,
       S.PACKSIZE * S.SUPPLY as TOTALUNITS
FROM
SCRIPTS S
left join CCENTRES Wards on S.ward_id = Wards.client_id2
left join Clients A on A.ACCOUNT_ID = S.ACCOUNT_ID
WHERE S.PRODUCT_ID = :Product
and S.dispensedate between :StartDate and :EndDate
and Wards.account_id like :Client
ORDER BY S.CCENTRE_ID, S.dispensedate

-- @ patients: patient list
select Surname, Firstname, Title, ST_Addres1, ST_Addres2, ST_State, ST_Suburb, ST_Pstcode, Phone1, Phone2, PatientName, Store_ID, Ward_ID, Account_ID, ACCOUNTCAT, PATIENT_ID, UR_MR_NO
from PATIENTS_VIEW

-- @ patients: patient list searched by surname and first name
select Surname, Firstname, Title, ST_Addres1, ST_Addres2, ST_State, ST_Suburb, ST_Pstcode, Phone1, Phone2, PatientName, Store_ID, Ward_ID, Account_ID, ACCOUNTCAT, PATIENT_ID, UR_MR_NO
from PATIENTS_VIEW
where (SURNAME like 'SMITH%') and upper(Firstname) like upper('JOHN%') 
ORDER BY SURNAME

-- @ patients: patient edit record
select P.*, 'P' as ACCOUNTTYPE, W.CCNAME as WARDNAME
from PATIENTS_VIEW P
left join CCENTRES W on W.client_id2 = P.ward_id
where P.PATIENT_ID = :PATIENTID

-- @ patients: patient's allergies
select I.patient_id, I.INFOLINK, G.Details
from patientinfo I
left join TextLists G on I.infolink = G.textlist_id and G.listtype = 'GE'
where I.infotype = 0
and I.Patient_ID = :PatientID

-- @ patients: health funds
select DETAILS as HEALTH_FUND, IDENTIFIER as HEALTHFUND_ID
from TEXTLISTS
where LISTTYPE = 'HI'
ORDER BY LISTTYPE,  DETAILS

-- @ patients: veterans card types
select DETAILS as VETERANSTYPE, IDENTIFIER as VETERANSTYPE_ID
from TEXTLISTS
where LISTTYPE = 'VT'
ORDER BY LISTTYPE,  DETAILS

-- @ patients: patient insert through the view
insert into PATIENTS_VIEW (ACCOUNT_ID, ACCOUNTCAT, ACCOUNTTYPE, ADDRESS_POSTAL, ADDRESS_STREET, ADDRESSCONTROL, AGEDTODATE, BIRTHDATE, CONC_NO, CONC_TYPE, CONCEXPIRY, CREDITMAX, CREDITSTOP, DISCOUNT, EMAIL, ENTRYDATE, EXT_REF, EXT_STATE, EXT_STATUS, EXT1, EXT2, FAX, FIRSTNAME, HEALTH_FND, HEALTHCARD, HEIGHT, HFUNDMEMNO, MOBILE, NOTES, OKTOAGE, OPTIONS, OVER30, OVER60, OVER90, PATIENT_ID, PATIENTNAME, PHONE1, PHONE2, PL_ADDRES1, PL_ADDRES2, PL_PSTCODE, PL_STATE, PL_SUBURB, PRICEPOINT, PSAFENTNO, REPACK_CHG, REPACK_FEE, REPAT_NO, REPAT_TYPE, SAFENET_EXTERNAL, SAFENET_LOCAL, SCRIPTCOUNT_EXTERNAL, SCRIPTCOUNT_LOCAL, SEX, ST_ADDRES1, ST_ADDRES2, ST_PSTCODE, ST_STATE, ST_SUBURB, STATUS, STORE_ID, SURNAME, TAXEXEMPTIONS, TITLE, TOTALOS, UR_MR_NO, WARD_ID, WEIGHT)
values (:ACCOUNT_ID, :ACCOUNTCAT, :ACCOUNTTYPE, :ADDRESS_POSTAL, :ADDRESS_STREET, :ADDRESSCONTROL, :AGEDTODATE, :BIRTHDATE, :CONC_NO, :CONC_TYPE, :CONCEXPIRY, :CREDITMAX, :CREDITSTOP, :DISCOUNT, :EMAIL, :ENTRYDATE, :EXT_REF, :EXT_STATE, :EXT_STATUS, :EXT1, :EXT2, :FAX, :FIRSTNAME, :HEALTH_FND, :HEALTHCARD, :HEIGHT, :HFUNDMEMNO, :MOBILE, :NOTES, :OKTOAGE, :OPTIONS, :OVER30, :OVER60, :OVER90, :PATIENT_ID, :PATIENTNAME, :PHONE1, :PHONE2, :PL_ADDRES1, :PL_ADDRES2, :PL_PSTCODE, :PL_STATE, :PL_SUBURB, :PRICEPOINT, :PSAFENTNO, :REPACK_CHG, :REPACK_FEE, :REPAT_NO, :REPAT_TYPE, :SAFENET_EXTERNAL, :SAFENET_LOCAL, :SCRIPTCOUNT_EXTERNAL, :SCRIPTCOUNT_LOCAL, :SEX, :ST_ADDRES1, :ST_ADDRES2, :ST_PSTCODE, :ST_STATE, :ST_SUBURB, :STATUS, :STORE_ID, :SURNAME, :TAXEXEMPTIONS, :TITLE, :TOTALOS, :UR_MR_NO, :WARD_ID, :WEIGHT)

-- @ patients: patient update through the view
update PATIENTS_VIEW set
  ACCOUNTCAT = :ACCOUNTCAT, ADDRESS_POSTAL = :ADDRESS_POSTAL, ADDRESS_STREET = :ADDRESS_STREET, BIRTHDATE = :BIRTHDATE,
  CONC_NO = :CONC_NO, CONC_TYPE = :CONC_TYPE, CONCEXPIRY = :CONCEXPIRY, EMAIL = :EMAIL, FAX = :FAX, FIRSTNAME = :FIRSTNAME,
  HEALTH_FND = :HEALTH_FND, HEALTHCARD = :HEALTHCARD, HEIGHT = :HEIGHT, HFUNDMEMNO = :HFUNDMEMNO, NOTES = :NOTES,
  OPTIONS = :OPTIONS, PHONE1 = :PHONE1, PHONE2 = :PHONE2, PL_ADDRES1 = :PL_ADDRES1, PL_ADDRES2 = :PL_ADDRES2,
  PL_PSTCODE = :PL_PSTCODE, PL_STATE = :PL_STATE, PL_SUBURB = :PL_SUBURB, PRICEPOINT = :PRICEPOINT, PSAFENTNO = :PSAFENTNO,
  REPACK_CHG = :REPACK_CHG, REPACK_FEE = :REPACK_FEE, REPAT_NO = :REPAT_NO, REPAT_TYPE = :REPAT_TYPE,
  SAFENET_EXTERNAL = :SAFENET_EXTERNAL, SAFENET_LOCAL = :SAFENET_LOCAL, SCRIPTCOUNT_EXTERNAL = :SCRIPTCOUNT_EXTERNAL,
  SCRIPTCOUNT_LOCAL = :SCRIPTCOUNT_LOCAL, SEX = :SEX, ST_ADDRES1 = :ST_ADDRES1, ST_ADDRES2 = :ST_ADDRES2,
  ST_PSTCODE = :ST_PSTCODE, ST_STATE = :ST_STATE, ST_SUBURB = :ST_SUBURB, SURNAME = :SURNAME, TITLE = :TITLE,
  UR_MR_NO = :UR_MR_NO, WARD_ID = :WARD_ID, WEIGHT = :WEIGHT
where PATIENT_ID = :OLD_PATIENT_ID

-- @ patients: account delete through the view
delete from PATIENTS_VIEW where ACCOUNT_ID = :OLD_ACCOUNT_ID

-- @ patients: patient delete from the list
delete from CCENTRES where CLIENT_ID2 = :OLD_PATIENT_ID

-- @ patients: allergy insert
insert into PATIENTINFO (Patient_ID, INFOTYPE, INFOLINK) Values (:PATIENT_ID, 0, :INFOLINK)

-- @ patients: allergy delete
delete from PAtientInfo where PATIENT_ID = :OLD_PATIENT_ID and INFOLINK = :OLD_INFOLINK and INFOTYPE = 0;

-- @ patients: account category check
select * from TEXTLISTS where LISTTYPE = 'AC' and IDENTIFIER = :IDENTIFIER

-- @ lookups: generic by identifier (allergy text, product generic check)
select * from TEXTLISTS where LISTTYPE = 'GE' and IDENTIFIER = :IDENTIFIER

-- @ patients: generics picker for a new allergy
select * from TEXTLISTS where LISTTYPE = 'GE'

-- @ new patient: empty patient record
select 'P' as ACCOUNTTYPE, PATIENT_ID, ACCOUNT_ID, MEMBER_ID, WARD_ID, PATIENTNAME, ADDRESS_POSTAL, ADDRESS_STREET, ST_ADDRES1, ST_ADDRES2, ST_SUBURB, ST_STATE, ST_PSTCODE, PL_ADDRES1, PL_ADDRES2, PL_SUBURB, PL_STATE, PL_PSTCODE, PHONE1, PHONE2, FAX, TITLE, FIRSTNAME, SURNAME, EMAIL, BIRTHDATE, STORE_ID, PRICEPOINT
from patients_view

-- @ new patient: patient insert
insert into Patients_view (PATIENT_ID, MEMBER_ID, EMAIL, FAX, FIRSTNAME, ACCOUNT_ID, PHONE2, PHONE1, PL_ADDRES1, PL_ADDRES2, PL_PSTCODE, PL_STATE, PL_SUBURB, ST_ADDRES1, ST_ADDRES2, ST_PSTCODE, ST_STATE, ST_SUBURB, ADDRESS_STREET, ADDRESS_POSTAL, SURNAME, TITLE, STORE_ID, PRICEPOINT)
values (:PATIENT_ID, :MEMBER_ID, :EMAIL, :FAX, :FIRSTNAME, :ACCOUNT_ID, :PHONE2, :PHONE1, :PL_ADDRES1, :PL_ADDRES2, :PL_PSTCODE, :PL_STATE, :PL_SUBURB, :ST_ADDRES1, :ST_ADDRES2, :ST_PSTCODE, :ST_STATE, :ST_SUBURB, :ADDRESS_STREET, :ADDRESS_POSTAL, :SURNAME, :TITLE, :STORE_ID, :PRICEPOINT)

-- @ addresses: account by key
select * from ACCOUNTS_VIEW Where ACCOUNT_ID = :ACCOUNT_ID

-- @ addresses: address by key
Select * from ADDRESSES where ADDRESS_ID = :ADDRESS_ID

-- @ products: product list for one store
SELECT S.STORE_ID, P.PRODUCT_ID, P.BARCODE, P.APN, P.GENERIC, P.GENERIC_ID, P.BRAND, P.SHPA_CODE, P.CUSTOMSIZE, P.PROD_FORM, P.PACKSIZE, P.SCHEDULE, P.MANUFACT, P.STATUS, P.PRODTYPE, P.UNIT_SIZE, P.SIZE_UNITS, P.DOSE_STRENGTH, P.BUILD_QTY, P.OPTIONS, case WHEN P.GLASSET_ID is null THEN 'N' ELSE 'Y' END As Inventoried FROM PRODUCTS P left join storeholding S on P.product_id = s.product_id where S.STORE_ID = :STORE_ID

-- @ products: product list searched by brand
SELECT S.STORE_ID, P.PRODUCT_ID, P.BARCODE, P.APN, P.GENERIC, P.GENERIC_ID, P.BRAND, P.SHPA_CODE, P.CUSTOMSIZE, P.PROD_FORM, P.PACKSIZE, P.SCHEDULE, P.MANUFACT, P.STATUS, P.PRODTYPE, P.UNIT_SIZE, P.SIZE_UNITS, P.DOSE_STRENGTH, P.BUILD_QTY, P.OPTIONS, case WHEN P.GLASSET_ID is null THEN 'N' ELSE 'Y' END As Inventoried FROM PRODUCTS P left join storeholding S on P.product_id = s.product_id where (BRAND like 'PANA%') and  S.STORE_ID = :STORE_ID

-- @ products: product list row refresh
SELECT P.PRODUCT_ID, P.BARCODE, P.APN, P.GENERIC, P.GENERIC_ID, P.BRAND, P.SHPA_CODE, P.CUSTOMSIZE, P.PROD_FORM, P.PACKSIZE, P.SCHEDULE, P.MANUFACT, P.STATUS, P.PRODTYPE, P.UNIT_SIZE, P.SIZE_UNITS, P.DOSE_STRENGTH, P.BUILD_QTY, P.OPTIONS, case WHEN P.GLASSET_ID is null THEN 'N' ELSE 'Y' END As Inventoried FROM PRODUCTS P left join storeholding S on P.product_id = s.product_id where P.PRODUCT_ID = :OLD_PRODUCT_ID and S.STORE_ID = :OLD_STORE_ID

-- @ products: archive product
update products set STATUS = 'O' where PRODUCT_ID = :OLD_PRODUCT_ID

-- @ products: product edit record
select * from INVENTORY_SINGLESTORE where Product_ID = :PA_PRODUCT_ID AND store_id = :PA_STORE_ID

-- @ products: product save through the view
update INVENTORY_SINGLESTORE set
  BARCODE = :BARCODE, APN = :APN, GENERIC = :GENERIC, BRAND = :BRAND, SHPA_CODE = :SHPA_CODE, CUSTOMSIZE = :CUSTOMSIZE,
  PROD_FORM = :PROD_FORM, DOSE_FORM = :DOSE_FORM, PACKSIZE = :PACKSIZE, SCHEDULE = :SCHEDULE, MANUFACT = :MANUFACT,
  SUPPLIER = :SUPPLIER, MARKUP_1 = :MARKUP_1, MARKUP_2 = :MARKUP_2, MARKUP_3 = :MARKUP_3, MARKUP_4 = :MARKUP_4,
  PRICEOUT_1 = :PRICEOUT_1, PRICEOUT_2 = :PRICEOUT_2, PRICEOUT_3 = :PRICEOUT_3, PRICEOUT_4 = :PRICEOUT_4,
  COSTPERUNIT = :COSTPERUNIT, COSTOFGOODS = :COSTOFGOODS, ACTIVE_COST = :ACTIVE_COST, GLCOST_ID = :GLCOST_ID,
  GLSALES_ID = :GLSALES_ID, GLHIRE_ID = :GLHIRE_ID, GLASSET_ID = :GLASSET_ID, STATUS = :STATUS, PRODTYPE = :PRODTYPE,
  UNIT_SIZE = :UNIT_SIZE, SIZE_UNITS = :SIZE_UNITS, DOSE_STRENGTH = :DOSE_STRENGTH, DEFAULT_TAXCODES = :DEFAULT_TAXCODES,
  DIS_TAXCODES = :DIS_TAXCODES, HIRE_TAXCODES = :HIRE_TAXCODES, LIKENESS = :LIKENESS, GENERIC_ID = :GENERIC_ID,
  TRADE_TYPE = :TRADE_TYPE, HIRE_DAILY = :HIRE_DAILY, HIRE_WEEKLY = :HIRE_WEEKLY, HIRE_MONTHLY = :HIRE_MONTHLY,
  HIRE_DEPPERIOD = :HIRE_DEPPERIOD, HIRE_DEPRATE = :HIRE_DEPRATE, HIRE_SALVAGE = :HIRE_SALVAGE, PBS_QTY = :PBS_QTY,
  OPTIONS = :OPTIONS, LOCATION = :LOCATION, LIFE_DAYS = :LIFE_DAYS, MIN_STOCK = :MIN_STOCK, MAX_STOCK = :MAX_STOCK,
  BUILD_QTY = :BUILD_QTY
where PRODUCT_ID = :OLD_PRODUCT_ID and STORE_ID = :OLD_STORE_ID

-- @ products: re-read after save
select COM_STOCK, COSTOFGOODS, COSTPERUNIT, DISCOUNT, GENERIC_ID, LAST_COST, MAX_STOCK, MIN_STOCK, OVERIDE_PR from Inventory_SingleStore where PRODUCT_ID = :OLD_PRODUCT_ID

-- @ products: schedule check
select * from TEXTLISTS where LISTTYPE = 'PS' and IDENTIFIER = :IDENTIFIER

-- @ products: manufacturer check
select * from TEXTLISTS where LISTTYPE = 'MF' and IDENTIFIER = :IDENTIFIER

-- @ products: category check
select * from TEXTLISTS where LISTTYPE = 'PT' and IDENTIFIER = :IDENTIFIER

-- @ products: location check
select * from TEXTLISTS where LISTTYPE = 'L' and IDENTIFIER = :IDENTIFIER

-- @ products: therapeutic class check
select * from TEXTLISTS where LISTTYPE = 'TC' and IDENTIFIER = :IDENTIFIER

-- @ products: vendor check for a new product
select * from SUPPLIERS where SUPPLIER_ID = :VENDOR_ID

-- @ products: vendor check for an existing product
SELECT S.supp_name, P.supplier_ref, P.CostPerUnit from productsuppliers P left JOIN suppliers S ON S.supplier_id=P.supplier_id where P.PRODUCT_ID = :PRODUCT_ID and P.supplier_id = :SUPPLIER_ID

-- @ products: store holdings of a product
SELECT H.store_id, H.supplier, H.priceout_1, H.priceout_2, H.priceout_3, H.priceout_4, cast(H.stock_bal / I.packsize as Integer) as PACKSINSTOCK FROM storeholding H LEFT JOIN PRODUCTS I ON H.product_id=I.product_id WHERE H.product_id = :PRODUCT_ID

-- @ products: store holding delete
delete from storeholding where PRODUCT_ID = :OLD_PRODUCT_ID and STORE_ID = :OLD_STORE_ID

-- @ products: components of a product
select C.parent_product, C.component_product, C.units, P.BRAND, (Select D.Description from ProductDescription D where D.PRODUCT_ID = C.component_product) as Description from productcomponents C left join PRODUCTS P on P.PRODUCT_ID = C.component_product where C.parent_product = :PA_PRODUCT_ID

-- @ products: component insert
insert into productcomponents (PARENT_PRODUCT, COMPONENT_PRODUCT, UNITS) values (:PARENT_PRODUCT, :COMPONENT_PRODUCT, :UNITS)

-- @ products: component update
update productcomponents set COMPONENT_PRODUCT = :COMPONENT_PRODUCT, UNITS = :UNITS where PARENT_PRODUCT = :OLD_PARENT_PRODUCT AND COMPONENT_PRODUCT = :OLD_COMPONENT_PRODUCT

-- @ products: component delete
delete from productcomponents where PARENT_PRODUCT = :OLD_PARENT_PRODUCT AND COMPONENT_PRODUCT = :OLD_COMPONENT_PRODUCT

-- @ products: component lookup
SELECT * FROM INVENTORY_LOOKUP WHERE (BUILD_QTY is null) or (BUILD_QTY = 0)

-- @ products: vendor price list
SELECT P.*, S.supp_name from productsuppliers P left JOIN suppliers S ON S.supplier_id=P.supplier_id where P.PRODUCT_ID = :PRODUCT_ID

-- @ product dialog: dose form choices
Select 0 as Include, Identifier as Code, Details as Form from TextLists Where LISTTYPE = 'PF'

-- @ product selector: product search with every criterion open
SELECT P.* from PRODUCTPICKERBYSTORE P WHERE STATUS <> 'I ' and 0=0 and 0=0 and 0=0 and 0=0 and 0=0 and 0=0 and 0=0 and 0=0 and 0=0 ORDER By BRAND

-- @ product selector: typed brand in one store
SELECT P.* from PRODUCTPICKERBYSTORE P WHERE STATUS <> 'I ' and 0=0 and STORE_ID =  '00' and 0=0 and 0=0 and 0=0 and 0=0 and BRAND Like 'PANA%' and 0=0 and 0=0 ORDER By BRAND

-- @ product selector: typed generic and form, preferred brands first
SELECT P.* from PRODUCTPICKERBYSTORE P WHERE STATUS <> 'I ' and 0=0 and STORE_ID =  '00' and PROD_FORM Like 'TAB%' and 0=0 and 0=0 and 0=0 and GENERIC Like 'PARA%' and 0=0 and 0=0 ORDER By GENERIC,CASE WHEN (16 = (16 & OPTIONS)) THEN 0 ELSE 1 END

-- @ product wizard: empty product record
select * from INVENTORY_SINGLESTORE LIMIT 0

-- @ product wizard: product insert through the view
INSERT INTO INVENTORY_SINGLESTORE
  (PRODUCT_ID, BARCODE, APN, GENERIC, BRAND, SHPA_CODE, CUSTOMSIZE, PROD_FORM, PACKSIZE, SCHEDULE,
   MANUFACT, STORE_ID, SUPPLIER, MARKUPPOINT1, MARKUP_1, MARKUP_2, MARKUP_3, MARKUP_4,
   PRICEOUT_1, PRICEOUT_2, PRICEOUT_3, PRICEOUT_4, OVERIDE_PR, PRODTYPE, UNIT_SIZE, SIZE_UNITS,
   UNIT_STRN, STRN_UNITS, DOSE_STRENGTH, GENERIC_ID, HIRE_DAILY, HIRE_WEEKLY, HIRE_MONTHLY,
   HIRE_DEPPERIOD, HIRE_DEPRATE, HIRE_SALVAGE, OPTIONS, LOCATION, COSTPERUNIT, DISCOUNT,
   COSTOFGOODS, SUPPLIER_REF)
VALUES
  (:PRODUCT_ID, :BARCODE, :APN, :GENERIC, :BRAND, :SHPA_CODE, :CUSTOMSIZE, :PROD_FORM, :PACKSIZE, :SCHEDULE,
   :MANUFACT, :STORE_ID, :SUPPLIER, :MARKUPPOINT1, :MARKUP_1, :MARKUP_2, :MARKUP_3, :MARKUP_4,
   :PRICEOUT_1, :PRICEOUT_2, :PRICEOUT_3, :PRICEOUT_4, :OVERIDE_PR, :PRODTYPE, :UNIT_SIZE, :SIZE_UNITS,
   :UNIT_STRN, :STRN_UNITS, :UNIT_STRN || :STRN_UNITS, :GENERIC_ID, :HIRE_DAILY, :HIRE_WEEKLY, :HIRE_MONTHLY,
   :HIRE_DEPPERIOD, :HIRE_DEPRATE, :HIRE_SALVAGE, :OPTIONS, :LOCATION, :COSTPERUNIT, :DISCOUNT,
   :COSTOFGOODS, :SUPPLIER_REF)

-- @ product wizard: store list
select S.STORE_ID, S.STORENAME from stores S

-- @ product wizard: store holding insert
insert into storeholding (PRODUCT_ID, STORE_ID, SUPPLIER, COSTOFGOODS, MARKUP_1, MARKUP_2, MARKUP_3, MARKUP_4, HIRE_DAILY, HIRE_WEEKLY, HIRE_MONTHLY) Select :PRODUCTID, :STOREID, :VendorID, ((100 - v.DISCOUNT) * v.CostPerUnit / 100), P.MARKUP_1, P.MARKUP_2, P.MARKUP_3, P.MARKUP_4, P.HIRE_DAILY, P.HIRE_WEEKLY, P.HIRE_MONTHLY FROM Products P left join ProductSuppliers V on V.product_id = P.product_id and v.supplier_id = :VendorID WHERE P.Product_ID = :ProductID;

-- @ generics: generic list
select DETAILS as GENERIC_NAME, TEXTLIST_ID as GENERIC_ID from TEXTLISTS WHERE LISTTYPE = 'GE' ORDER BY LISTTYPE, DETAILS

-- @ generics: generic insert
insert into TEXTLISTS (TEXTLIST_ID, IDENTIFIER, LISTTYPE, DETAILS) VALUES (:GENERIC_ID, :GENERIC_ID, 'GE', :GENERIC_NAME)

-- @ generics: generic rename
update TEXTLISTS set DETAILS = :GENERIC_NAME where TEXTLIST_ID = :OLD_GENERIC_ID

-- @ generics: generic delete
delete from TEXTLISTS where TEXTLIST_ID = :OLD_GENERIC_ID

-- @ generics: brands of a generic
select P.STORE_ID, p.product_id, p.generic_id, p.brand, p.packsize, p.prod_form, cast(p.unit_strn AS Numeric(15,2)) || p.strn_units as UnitStrength, cast(p.unit_size AS Numeric(15,2)) || p.size_units as UnitSize, P.OPTIONS, case when 16 = (16 & P.Options) then 1 else 0 end as Preferred from productpickerbystore p where p.generic_id = :generic_id and ((:STORE_ID = '%%') or (P.STORE_ID = :STORE_ID)) Order by P.BRAND, P.PROD_FORM, P.DOSE_STRENGTH, P.PACKSIZE

-- @ generics: add a brand to the generic
update products set GENERIC_ID = :GENERIC_ID where PRODUCT_ID = :PRODUCT_ID

-- @ generics: preferred brand flag
update products set Options = :Options where PRODUCT_ID = :OLD_PRODUCT_ID

-- @ generics: remove a brand from the generic
update products set GENERIC_ID = 0 where PRODUCT_ID = :OLD_PRODUCT_ID

-- @ generics: warnings of a generic
select I.generic_id, I.INFOLINK, G.Details from genericsinfo I left join TextLists G on I.infolink = G.identifier and G.listtype = 'W' where I.infotype = 0 and I.GENERIC_ID = :GENERIC_ID

-- @ generics: warning insert
insert into GENERICSINFO ( GENERIC_ID, INFOTYPE, INFOLINK) Values ( :GENERIC_ID, :INFOTYPE, :INFOLINK)

-- @ generics: warning delete
delete from GENERICSINFO where GENERIC_ID = :OLD_GENERIC_ID and INFOLINK = :OLD_INFOLINK and INFOTYPE = 0;

-- @ lookups: product by key (new brand check, product description, product request)
select * from PRODUCTS where PRODUCT_ID = :product_ID

-- @ generics: warning text by key
select * from TEXTLISTS where LISTTYPE = 'W' and TEXTLIST_ID = :TEXTLISTID

-- @ inventory: setting value for new product defaults
select META_VALUE from ZENTRO_META where META_ID = :META_ID

-- @ pricing: product row for the sell price
SELECT P.* from productpickerbystore P WHERE PRODUCT_ID = :PRODUCTID and STORE_ID = :STOREID

-- @ pricing: client pricing and special price
Select C.PricePoint, C.HI_VALUE, C.HI_MARKUP, C.LOW_MARKUP, C.MARKUPOPTIONS, C.MINMARKUP, S.SPECIAL_TYPE, S.SPECIAL_VALUE, S.expiry_date from CCentres C left join specialpricing S on S.account_id = C.account_id and s.product_id = :productId where C.CLIENT_ID2 = :CLIENT_ID

-- @ pricing: cost of goods
Select v.VendorCost, s.LAST_COST, S.STOCK_BAL, S.STOCKVALUE FROM storeholding S left join products P on s.product_id = p.product_id left join ( SELECT supplier_id, product_id, ((100 - discount) * costperunit / 100) as VendorCost FROM productSuppliers ) V on S.supplier = V.supplier_id and s.product_id = V.product_id where s.product_id = :ProductID and S.Store_id = :StoreID

-- @ pricing: component build cost
select sum(C.Units * H.costofgoods / P.PACKSIZE) as BUILDCOST from ProductComponents C left join products P on P.product_id = c.component_product left join storeholding H on h.product_id = c.component_product and h.store_id = :STORE_ID left join productsuppliers S on S.supplier_id = h.supplier and s.product_id = h.product_id where C.parent_product = :PRODUCT_ID

-- @ report options: all report options
select * from reportoptions

-- @ report options: one report's options
select * from reportoptions where REPORT_ID = :REPORT_ID

-- @ report options: insert
insert into reportoptions (REPORT_ID, BOTTOMMARGIN, LEFTMARGIN, OPTIONS, PRINTERNAME, RIGHTMARGIN, TEMPLATEFILE, TOPMARGIN, CustomSections)
values (:REPORT_ID, :BOTTOMMARGIN, :LEFTMARGIN, :OPTIONS, :PRINTERNAME, :RIGHTMARGIN, :TEMPLATEFILE, :TOPMARGIN, :CustomSections)

-- @ report options: update
update reportoptions set
  BOTTOMMARGIN = :BOTTOMMARGIN,
  LEFTMARGIN = :LEFTMARGIN,
  OPTIONS = :OPTIONS,
  PRINTERNAME = :PRINTERNAME,
  RIGHTMARGIN = :RIGHTMARGIN,
  TEMPLATEFILE = :TEMPLATEFILE,
  TOPMARGIN = :TOPMARGIN,
  CustomSections = :CustomSections
where REPORT_ID = :OLD_REPORT_ID

-- @ report options: delete
delete from reportoptions where REPORT_ID = :OLD_REPORT_ID

-- @ report options: refresh after save
select BOTTOMMARGIN, LEFTMARGIN, OPTIONS, PRINTERNAME, RIGHTMARGIN, TEMPLATEFILE, TOPMARGIN from reportoptions where REPORT_ID = :OLD_REPORT_ID
