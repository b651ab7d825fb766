-- The dispensing record: the change log reaches allergy overrides and patients' allergies,
-- and each recorded change is sealed by a row of DISPENSING_LOG (corvane-initdb seals what the
-- file already holds once the steps have run). The backup settings and the most packs a script
-- may carry get their rows.

-- Allergy overrides and patients' allergies (and their "no known allergies") are recorded
-- too: the key, and for a row keyed by its row number what it held.
CREATE TRIGGER ALLERGYOVERRIDES_log_insert AFTER INSERT ON ALLERGYOVERRIDES
BEGIN
  INSERT INTO logheaders (TABLENAME, RECORD_ID, ACTION, USERNAME)
  VALUES ('ALLERGYOVERRIDES', NEW.OVERRIDE_ID, 'I', NEW.OPERATOR);
END;

CREATE TRIGGER ALLERGYOVERRIDES_log_update AFTER UPDATE ON ALLERGYOVERRIDES
BEGIN
  INSERT INTO logheaders (TABLENAME, RECORD_ID, ACTION, USERNAME)
  VALUES ('ALLERGYOVERRIDES', NEW.OVERRIDE_ID, 'U', NEW.OPERATOR);
END;

CREATE TRIGGER ALLERGYOVERRIDES_log_delete AFTER DELETE ON ALLERGYOVERRIDES
BEGIN
  INSERT INTO logheaders (TABLENAME, RECORD_ID, ACTION, USERNAME)
  VALUES ('ALLERGYOVERRIDES', OLD.OVERRIDE_ID, 'D', OLD.OPERATOR);
END;

CREATE TRIGGER PATIENTINFO_log_insert AFTER INSERT ON PATIENTINFO
BEGIN
  INSERT INTO logheaders (TABLENAME, RECORD_ID, ACTION) VALUES ('PATIENTINFO', NEW.rowid, 'I');
  INSERT INTO LogDetail (LOG_ID, FIELDNAME, OLDVALUE, NEWVALUE)
  VALUES (last_insert_rowid(), 'PATIENT_ID', NULL, NEW.PATIENT_ID),
         (last_insert_rowid(), 'INFOTYPE', NULL, NEW.INFOTYPE),
         (last_insert_rowid(), 'INFOLINK', NULL, NEW.INFOLINK);
END;

CREATE TRIGGER PATIENTINFO_log_update AFTER UPDATE ON PATIENTINFO
BEGIN
  INSERT INTO logheaders (TABLENAME, RECORD_ID, ACTION) VALUES ('PATIENTINFO', NEW.rowid, 'U');
  INSERT INTO LogDetail (LOG_ID, FIELDNAME, OLDVALUE, NEWVALUE)
  VALUES (last_insert_rowid(), 'PATIENT_ID', OLD.PATIENT_ID, NEW.PATIENT_ID),
         (last_insert_rowid(), 'INFOTYPE', OLD.INFOTYPE, NEW.INFOTYPE),
         (last_insert_rowid(), 'INFOLINK', OLD.INFOLINK, NEW.INFOLINK);
END;

CREATE TRIGGER PATIENTINFO_log_delete AFTER DELETE ON PATIENTINFO
BEGIN
  INSERT INTO logheaders (TABLENAME, RECORD_ID, ACTION) VALUES ('PATIENTINFO', OLD.rowid, 'D');
  INSERT INTO LogDetail (LOG_ID, FIELDNAME, OLDVALUE, NEWVALUE)
  VALUES (last_insert_rowid(), 'PATIENT_ID', OLD.PATIENT_ID, NULL),
         (last_insert_rowid(), 'INFOTYPE', OLD.INFOTYPE, NULL),
         (last_insert_rowid(), 'INFOLINK', OLD.INFOLINK, NULL);
END;

CREATE TRIGGER NOKNOWNALLERGIES_log_insert AFTER INSERT ON NOKNOWNALLERGIES
BEGIN
  INSERT INTO logheaders (TABLENAME, RECORD_ID, ACTION, USERNAME)
  VALUES ('NOKNOWNALLERGIES', NEW.rowid, 'I', NEW.OPERATOR);
  INSERT INTO LogDetail (LOG_ID, FIELDNAME, OLDVALUE, NEWVALUE)
  VALUES (last_insert_rowid(), 'PATIENT_ID', NULL, NEW.PATIENT_ID),
         (last_insert_rowid(), 'RECORDED', NULL, NEW.RECORDED);
END;

CREATE TRIGGER NOKNOWNALLERGIES_log_delete AFTER DELETE ON NOKNOWNALLERGIES
BEGIN
  INSERT INTO logheaders (TABLENAME, RECORD_ID, ACTION, USERNAME)
  VALUES ('NOKNOWNALLERGIES', OLD.rowid, 'D', OLD.OPERATOR);
  INSERT INTO LogDetail (LOG_ID, FIELDNAME, OLDVALUE, NEWVALUE)
  VALUES (last_insert_rowid(), 'PATIENT_ID', OLD.PATIENT_ID, NULL),
         (last_insert_rowid(), 'RECORDED', OLD.RECORDED, NULL);
END;

-- The dispensing record: one seal per change-log row, written by the program in the
-- transaction that made the change. LOGHASH is the SHA-256 of the change-log row with its
-- details, ROWHASH that of the record's row just after the change (NULL once deleted), HASH
-- that of the seal itself chained to PREVHASH, the HASH of the seal before. Only the program
-- seals, so a change written with another tool has a change-log row and no seal. No foreign
-- key to logheaders: a seal outlives a deleted log row to tell of it.
CREATE TABLE DISPENSING_LOG (
  SEAL_ID   INTEGER     NOT NULL PRIMARY KEY,
  LOG_ID    INTEGER     NOT NULL UNIQUE,
  LOGHASH   CHAR(64)    NOT NULL,
  ROWHASH   CHAR(64),
  OPERATOR  VARCHAR(30) NOT NULL,
  SEALTIME  TIMESTAMP   NOT NULL,
  PREVHASH  CHAR(64)    NOT NULL,
  HASH      CHAR(64)    NOT NULL
);

INSERT OR IGNORE INTO ZENTRO_META (META_ID, IDENTIFIER, META_VALUE, META_BLOB, GUINAME) VALUES
  (1015, 'DISPENSE_MAXPACKS', '99', NULL, 'Dispense Packs Per Script Limit'),
  (20230, 'BACKUP_FOLDER', '', NULL, 'Backup Folder (shared default)'),
  (20231, 'BACKUP_KEEP', '30', NULL, 'Backups Kept'),
  (20232, 'BACKUP_WARN_DAYS', '7', NULL, 'Warn When The Newest Backup Is Older Than (days)');
