-- Brings a database made before schema versions were kept up to the first version: the
-- allergy overrides, the one-active-dispensing-per-repeat index and the script money views
-- worked out in integer arithmetic. Files made later already hold some of it; what is there
-- is kept, the views are made afresh.

-- A repeat number of a chain is carried by at most one active dispensing: two workstations
-- cannot dispense one repeat twice. (Outside repeats belong to no chain of ours.)
CREATE UNIQUE INDEX IF NOT EXISTS SCRIPTS_ACTIVE_REPEAT ON SCRIPTS (LINKEDSCRIPT, REPEAT_ID)
  WHERE REPEAT_ID IS NOT NULL AND LINKEDSCRIPT IS NOT NULL AND STATUS = 'A';

-- A pharmacist's confirmation to dispense a product whose generic the patient is allergic to:
-- the script, the allergy (the generic's key, as PATIENTINFO.INFOLINK holds it), when and by
-- whom. A script whose allergy was not confirmed is not labelled.
CREATE TABLE IF NOT EXISTS ALLERGYOVERRIDES (
  OVERRIDE_ID   INTEGER     NOT NULL PRIMARY KEY,
  SCRIPT_ID     INTEGER     NOT NULL REFERENCES SCRIPTS (SCRIPT_ID) ON DELETE CASCADE,
  GENERIC_ID    INTEGER     NOT NULL,
  OVERRIDETIME  TIMESTAMP   NOT NULL,
  OPERATOR      VARCHAR(30) NOT NULL
);
CREATE INDEX IF NOT EXISTS ALLERGYOVERRIDES_SCRIPT ON ALLERGYOVERRIDES (SCRIPT_ID);

DROP VIEW IF EXISTS SCRIPTS_VIEW;
DROP VIEW IF EXISTS SCRIPTS_TOTALS;
DROP VIEW IF EXISTS SCRIPTS_TAX_DUE;

-- The tax each script is due, by the current tax rates, worked out as the program works it out:
-- rate x line amount held to four decimals (halves to even), then rounded to whole cents
-- (halves away from zero), each tax code on its own. Stored amounts are taken to whole
-- ten-thousandths once; everything after that is integer arithmetic, so no binary fraction
-- can move a cent. P is rate x line in units of 10^-8 of a percent-cent: dividing by 10^6
-- gives the tax in ten-thousandths.
CREATE VIEW SCRIPTS_TAX_DUE AS
  SELECT SCRIPT_ID, TAXID, TAXCODE, RATE,
         (CASE WHEN TAX4 < 0 THEN -((50 - TAX4) / 100) ELSE (TAX4 + 50) / 100 END) / 100.0
           AS AMT_TAX
    FROM (SELECT SCRIPT_ID, TAXID, TAXCODE, RATE,
                 P / 1000000
                 + CASE WHEN abs(P % 1000000) * 2 > 1000000
                          OR (abs(P % 1000000) * 2 = 1000000 AND (P / 1000000) % 2 <> 0)
                        THEN CASE WHEN P < 0 THEN -1 ELSE 1 END
                        ELSE 0 END AS TAX4
            FROM (SELECT S.SCRIPT_ID, T.TAXID, T.TAXCODE, T.RATE,
                         CAST(round(T.RATE * 10000) AS INTEGER)
                         * (S.SUPPLY * CAST(round(S.PACKPRICE * 10000) AS INTEGER)
                            - CAST(round(S.AMT_CLAIM * 10000) AS INTEGER)) AS P
                    FROM SCRIPTS S
                    JOIN TaxCodes T ON T.TAXID < 16 AND (S.TAXCODES & (1 << T.TAXID)) <> 0));

-- The money of each script, the one definition every screen, list and report reads:
--   SUBTOTAL   supply x pack price
--   AMT_CLAIM  the part claimed from a third party
--   AMT_NETT   SUBTOTAL less the claim, less the tax where the price includes it
--   AMT_TAX    the stored tax of the script (SCRIPTS_TAX, summed over its tax codes)
--   AMT_ROUND  the rounding the script dialog worked out when the script was saved
--   AMT_GROSS  the total payable: AMT_NETT + AMT_TAX + AMT_ROUND
-- Worked out in integer ten-thousandths (the *4 columns of the inner select), so the figures
-- are exactly the script dialog's; each is given as an amount with at most four decimals.
CREATE VIEW SCRIPTS_TOTALS AS
  SELECT SCRIPT_ID,
         SUBTOTAL4 / 10000.0 AS SUBTOTAL,
         CLAIM4 / 10000.0 AS AMT_CLAIM,
         (SUBTOTAL4 - CLAIM4 - TAXINC * TAX4) / 10000.0 AS AMT_NETT,
         TAX4 / 10000.0 AS AMT_TAX,
         ROUND4 / 10000.0 AS AMT_ROUND,
         (SUBTOTAL4 - CLAIM4 + (1 - TAXINC) * TAX4 + ROUND4) / 10000.0 AS AMT_GROSS
    FROM (SELECT S.SCRIPT_ID,
                 CASE WHEN S.TAXINC <> 0 THEN 1 ELSE 0 END AS TAXINC,
                 S.SUPPLY * CAST(round(S.PACKPRICE * 10000) AS INTEGER) AS SUBTOTAL4,
                 CAST(round(S.AMT_CLAIM * 10000) AS INTEGER) AS CLAIM4,
                 CAST(round(S.AMT_ROUND * 10000) AS INTEGER) AS ROUND4,
                 coalesce((SELECT sum(CAST(round(X.AMT_TAX * 10000) AS INTEGER))
                             FROM SCRIPTS_TAX X WHERE X.SCRIPT_ID = S.SCRIPT_ID), 0) AS TAX4
            FROM SCRIPTS S);

-- The script list. Every value here is worked out per row, so reading the newest rows through
-- the DISPENSEDATE index never touches the rest of the table. SCRIPT_OWING and AUTHORITY are
-- text flags; AMT_TAX and AMT_GROSS are the SCRIPTS_TOTALS amounts as text in whole cents
-- (ten-thousandths first, then cents with halves away from zero). REPEATCOUNT counts
-- the active dispensings of the chain that carry a repeat number.
CREATE VIEW SCRIPTS_VIEW AS
  SELECT S.STORE_ID, S.SCRIPT_ID, S.DISPENSEDATE, S.DOCTOR_ID, S.PHARMACIST,
         CAST(S.SCRIPT_OWING AS TEXT) AS SCRIPT_OWING, S.REPEATS, S.NODISPENSED,
         CAST(S.AUTHORITY AS TEXT) AS AUTHORITY, P.GENERIC, P.BRAND, S.PACKSIZE,
         P.SIZE_UNITS, P.UNIT_SIZE, S.DETAILS, P.GENERIC_ID, P.PROD_FORM, S.OPTIONS, S.WARD_ID,
         S.SCRIPTTYPE, S.WARDCHARGE, S.STATUS, S.PRODUCT_ID, S.REPEAT_ID, S.PATIENT_ID,
         (SELECT count(*) FROM SCRIPTS R
           WHERE R.LINKEDSCRIPT = CASE WHEN S.REPEAT_ID IS NOT NULL THEN S.LINKEDSCRIPT
                                       ELSE S.SCRIPT_ID END
             AND R.REPEAT_ID IS NOT NULL AND R.STATUS = 'A') AS REPEATCOUNT,
         S.SUPPLY, S.PACKPRICE,
         printf('%.2f', round(round(T.AMT_TAX * 10000) / 100.0) / 100.0) AS AMT_TAX,
         printf('%.2f', round(round(T.AMT_GROSS * 10000) / 100.0) / 100.0) AS AMT_GROSS,
         P.STRN_UNITS, P.UNIT_STRN, P.CUSTOMSIZE, S.OPTIONS AS SCRIPTOPTIONS, P.DOSE_STRENGTH,
         S.NEXTREPEAT_ID, S.LINKEDSCRIPT, S.ACCOUNT_ID, S.SOURCE, S.SCRIPT_DATE
    FROM SCRIPTS S
    JOIN SCRIPTS_TOTALS T ON T.SCRIPT_ID = S.SCRIPT_ID
    LEFT JOIN PRODUCTS P ON P.PRODUCT_ID = S.PRODUCT_ID;

