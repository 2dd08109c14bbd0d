-- Accounting database tables of the usage-status component, SQLite.
-- Every statement may run again on a database that already has them.

CREATE TABLE IF NOT EXISTS t_FAStatus (
  FID INTEGER PRIMARY KEY AUTOINCREMENT,
  FNumber VARCHAR(80) NOT NULL,
  FName VARCHAR(80),
  FLevel INTEGER NOT NULL DEFAULT 1,
  FParentID INTEGER NOT NULL DEFAULT 0,
  FDetail INTEGER NOT NULL DEFAULT 1,
  FWhetherDepr INTEGER,
  FShortNumber VARCHAR(40)
);
CREATE UNIQUE INDEX IF NOT EXISTS ix_FAStatus_FNumber ON t_FAStatus (FNumber);
CREATE INDEX IF NOT EXISTS ix_FAStatus_FParentID ON t_FAStatus (FParentID);

CREATE TABLE IF NOT EXISTS T_FaCard (
  FCardID INTEGER PRIMARY KEY AUTOINCREMENT,
  FNumber VARCHAR(80),
  FName VARCHAR(80),
  FStatusId INTEGER
);
CREATE INDEX IF NOT EXISTS ix_FaCard_FStatusId ON T_FaCard (FStatusId);

CREATE TABLE IF NOT EXISTS T_FaBalCard (
  FBalCardID INTEGER PRIMARY KEY AUTOINCREMENT,
  FCardID INTEGER,
  FStatusId INTEGER
);
CREATE INDEX IF NOT EXISTS ix_FaBalCard_FStatusId ON T_FaBalCard (FStatusId);

CREATE TABLE IF NOT EXISTS t_SystemProfile (
  FCategory VARCHAR(30) NOT NULL,
  FKey VARCHAR(30) NOT NULL,
  FValue VARCHAR(255),
  PRIMARY KEY (FCategory, FKey)
);

CREATE TABLE IF NOT EXISTS t_DataTypeInfo (
  FDataType INTEGER PRIMARY KEY,
  FTypeName VARCHAR(64) NOT NULL,
  FMaxPrecision INTEGER,
  FMinScale INTEGER,
  FMaxScale INTEGER,
  FActualType INTEGER NOT NULL,
  FBindType INTEGER NOT NULL,
  FActualSize INTEGER
);

CREATE TABLE IF NOT EXISTS t_SupportedProc (
  FProcName VARCHAR(128) PRIMARY KEY
);

-- Rights of users: FRights holds the granted right bits of one subsystem
-- and object type.
CREATE TABLE IF NOT EXISTS t_AccessRight (
  FUserID INTEGER NOT NULL,
  FSubSystem INTEGER NOT NULL,
  FObjectType INTEGER NOT NULL,
  FRights INTEGER NOT NULL,
  PRIMARY KEY (FUserID, FSubSystem, FObjectType)
);

CREATE TABLE IF NOT EXISTS t_OperationLog (
  FID INTEGER PRIMARY KEY AUTOINCREMENT,
  FUserID INTEGER,
  FDate DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  FLogCode VARCHAR(20) NOT NULL,
  FKind INTEGER NOT NULL,
  FDescription VARCHAR(255),
  FMachineName VARCHAR(80),
  FIP VARCHAR(64),
  FDescriptor TEXT
);

-- Bearer tokens of the HTTP service: only the SHA-256 of each token's
-- secret (64 hex digits), never the token. FCreated is UTC.
CREATE TABLE IF NOT EXISTS t_ApiToken (
  FID INTEGER PRIMARY KEY AUTOINCREMENT,
  FTokenHash VARCHAR(64) NOT NULL UNIQUE,
  FUserID INTEGER NOT NULL,
  FNote VARCHAR(255),
  FCreated DATETIME NOT NULL,
  FRevoked INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS t_KeyNumber (
  FTableName VARCHAR(80) PRIMARY KEY,
  FNextNumber INTEGER NOT NULL
);

-- The history of t_FAStatus: one entry for every row that a change
-- creates, changes or deletes, written by the table's triggers in the
-- change's own transaction, so that no change is kept without its entry.
-- FChanged holds a bit for each column the entry covers (1 FNumber,
-- 2 FName, 4 FLevel, 8 FParentID, 16 FDetail, 32 FWhetherDepr,
-- 64 FShortNumber): every column for a create or a delete, the changed
-- ones for an update or a repair. A covered column's value before the
-- change is in its ...Before column (not for a create), after it in its
-- ...After column (not for a delete); FNumber is the row's code after the
-- change, before it for a delete. FTime is UTC, "YYYY-MM-DD HH:MM:SS.mmm".
-- Nothing in the component edits or deletes an entry, so a new entry's FID
-- (the rowid) is always past every other's without AUTOINCREMENT, whose
-- counter would cost each commit a page more.
CREATE TABLE IF NOT EXISTS t_FAStatusHistory (
  FID INTEGER PRIMARY KEY,
  FChangeID INTEGER,
  FStatusID INTEGER NOT NULL,
  FAction VARCHAR(10) NOT NULL,
  FUserID INTEGER,
  FTime VARCHAR(23) NOT NULL,
  FMachineName VARCHAR(80),
  FIP VARCHAR(64),
  FChanged INTEGER NOT NULL,
  FNumber VARCHAR(80) NOT NULL,
  FNumberBefore VARCHAR(80),
  FNumberAfter VARCHAR(80),
  FNameBefore VARCHAR(80),
  FNameAfter VARCHAR(80),
  FLevelBefore INTEGER,
  FLevelAfter INTEGER,
  FParentIDBefore INTEGER,
  FParentIDAfter INTEGER,
  FDetailBefore INTEGER,
  FDetailAfter INTEGER,
  FWhetherDeprBefore INTEGER,
  FWhetherDeprAfter INTEGER,
  FShortNumberBefore VARCHAR(40),
  FShortNumberAfter VARCHAR(40)
);
-- One entry per row and call: a row that one call changes in several
-- statements (a code change renumbers, then mends parent ids and flags)
-- has its entry brought up to date (see the triggers' ON CONFLICT).
-- The index also finds a status's entries.
CREATE UNIQUE INDEX IF NOT EXISTS ix_FAStatusHistory_Entry ON t_FAStatusHistory (FStatusID, FChangeID);
CREATE INDEX IF NOT EXISTS ix_FAStatusHistory_FTime ON t_FAStatusHistory (FTime);
-- The two indexes that ix_FAStatusHistory_Entry replaces: each commit
-- wrote a page more for each.
DROP INDEX IF EXISTS ix_FAStatusHistory_FStatusID;
DROP INDEX IF EXISTS ix_FAStatusHistory_Change;

-- The change a call of the component is making, for the history triggers:
-- written by the call before its first change and deleted before it ends,
-- in its transaction, so that no other connection ever reads it. A change
-- made without it (another program) is recorded without a change id, user
-- or machine, at the time it is made.
CREATE TABLE IF NOT EXISTS t_FAStatusChange (
  FSlot INTEGER PRIMARY KEY CHECK (FSlot = 1),
  FChangeID INTEGER NOT NULL,
  FAction VARCHAR(10),
  FUserID INTEGER,
  FTime VARCHAR(23) NOT NULL,
  FMachineName VARCHAR(80),
  FIP VARCHAR(64)
);

CREATE TRIGGER IF NOT EXISTS tr_FAStatus_HistoryInsert AFTER INSERT ON t_FAStatus
BEGIN
  INSERT INTO t_FAStatusHistory (FChangeID, FStatusID, FAction, FUserID, FTime, FMachineName, FIP,
    FChanged, FNumber, FNumberAfter, FNameAfter, FLevelAfter, FParentIDAfter, FDetailAfter, FWhetherDeprAfter, FShortNumberAfter)
  SELECT c.FChangeID, NEW.FID, 'create', c.FUserID, COALESCE(c.FTime, strftime('%Y-%m-%d %H:%M:%f', 'now')), c.FMachineName, c.FIP,
    127, NEW.FNumber, NEW.FNumber, NEW.FName, NEW.FLevel, NEW.FParentID, NEW.FDetail, NEW.FWhetherDepr, NEW.FShortNumber
  FROM (SELECT 1) LEFT JOIN t_FAStatusChange AS c ON c.FSlot = 1 WHERE true
  ON CONFLICT (FStatusID, FChangeID) DO UPDATE SET
    FChanged = FChanged | excluded.FChanged,
    FNumber = excluded.FNumber,
    FAction = CASE WHEN FAction = 'create' AND excluded.FAction <> 'delete' THEN 'create' ELSE excluded.FAction END,
    FNumberBefore = CASE WHEN (FChanged & 1) <> 0 THEN FNumberBefore ELSE excluded.FNumberBefore END,
    FNumberAfter = CASE WHEN (excluded.FChanged & 1) <> 0 THEN excluded.FNumberAfter ELSE FNumberAfter END,
    FNameBefore = CASE WHEN (FChanged & 2) <> 0 THEN FNameBefore ELSE excluded.FNameBefore END,
    FNameAfter = CASE WHEN (excluded.FChanged & 2) <> 0 THEN excluded.FNameAfter ELSE FNameAfter END,
    FLevelBefore = CASE WHEN (FChanged & 4) <> 0 THEN FLevelBefore ELSE excluded.FLevelBefore END,
    FLevelAfter = CASE WHEN (excluded.FChanged & 4) <> 0 THEN excluded.FLevelAfter ELSE FLevelAfter END,
    FParentIDBefore = CASE WHEN (FChanged & 8) <> 0 THEN FParentIDBefore ELSE excluded.FParentIDBefore END,
    FParentIDAfter = CASE WHEN (excluded.FChanged & 8) <> 0 THEN excluded.FParentIDAfter ELSE FParentIDAfter END,
    FDetailBefore = CASE WHEN (FChanged & 16) <> 0 THEN FDetailBefore ELSE excluded.FDetailBefore END,
    FDetailAfter = CASE WHEN (excluded.FChanged & 16) <> 0 THEN excluded.FDetailAfter ELSE FDetailAfter END,
    FWhetherDeprBefore = CASE WHEN (FChanged & 32) <> 0 THEN FWhetherDeprBefore ELSE excluded.FWhetherDeprBefore END,
    FWhetherDeprAfter = CASE WHEN (excluded.FChanged & 32) <> 0 THEN excluded.FWhetherDeprAfter ELSE FWhetherDeprAfter END,
    FShortNumberBefore = CASE WHEN (FChanged & 64) <> 0 THEN FShortNumberBefore ELSE excluded.FShortNumberBefore END,
    FShortNumberAfter = CASE WHEN (excluded.FChanged & 64) <> 0 THEN excluded.FShortNumberAfter ELSE FShortNumberAfter END;
END;

CREATE TRIGGER IF NOT EXISTS tr_FAStatus_HistoryDelete AFTER DELETE ON t_FAStatus
BEGIN
  INSERT INTO t_FAStatusHistory (FChangeID, FStatusID, FAction, FUserID, FTime, FMachineName, FIP,
    FChanged, FNumber, FNumberBefore, FNameBefore, FLevelBefore, FParentIDBefore, FDetailBefore, FWhetherDeprBefore, FShortNumberBefore)
  SELECT c.FChangeID, OLD.FID, 'delete', c.FUserID, COALESCE(c.FTime, strftime('%Y-%m-%d %H:%M:%f', 'now')), c.FMachineName, c.FIP,
    127, OLD.FNumber, OLD.FNumber, OLD.FName, OLD.FLevel, OLD.FParentID, OLD.FDetail, OLD.FWhetherDepr, OLD.FShortNumber
  FROM (SELECT 1) LEFT JOIN t_FAStatusChange AS c ON c.FSlot = 1 WHERE true
  ON CONFLICT (FStatusID, FChangeID) DO UPDATE SET
    FChanged = FChanged | excluded.FChanged,
    FNumber = excluded.FNumber,
    FAction = CASE WHEN FAction = 'create' AND excluded.FAction <> 'delete' THEN 'create' ELSE excluded.FAction END,
    FNumberBefore = CASE WHEN (FChanged & 1) <> 0 THEN FNumberBefore ELSE excluded.FNumberBefore END,
    FNumberAfter = CASE WHEN (excluded.FChanged & 1) <> 0 THEN excluded.FNumberAfter ELSE FNumberAfter END,
    FNameBefore = CASE WHEN (FChanged & 2) <> 0 THEN FNameBefore ELSE excluded.FNameBefore END,
    FNameAfter = CASE WHEN (excluded.FChanged & 2) <> 0 THEN excluded.FNameAfter ELSE FNameAfter END,
    FLevelBefore = CASE WHEN (FChanged & 4) <> 0 THEN FLevelBefore ELSE excluded.FLevelBefore END,
    FLevelAfter = CASE WHEN (excluded.FChanged & 4) <> 0 THEN excluded.FLevelAfter ELSE FLevelAfter END,
    FParentIDBefore = CASE WHEN (FChanged & 8) <> 0 THEN FParentIDBefore ELSE excluded.FParentIDBefore END,
    FParentIDAfter = CASE WHEN (excluded.FChanged & 8) <> 0 THEN excluded.FParentIDAfter ELSE FParentIDAfter END,
    FDetailBefore = CASE WHEN (FChanged & 16) <> 0 THEN FDetailBefore ELSE excluded.FDetailBefore END,
    FDetailAfter = CASE WHEN (excluded.FChanged & 16) <> 0 THEN excluded.FDetailAfter ELSE FDetailAfter END,
    FWhetherDeprBefore = CASE WHEN (FChanged & 32) <> 0 THEN FWhetherDeprBefore ELSE excluded.FWhetherDeprBefore END,
    FWhetherDeprAfter = CASE WHEN (excluded.FChanged & 32) <> 0 THEN excluded.FWhetherDeprAfter ELSE FWhetherDeprAfter END,
    FShortNumberBefore = CASE WHEN (FChanged & 64) <> 0 THEN FShortNumberBefore ELSE excluded.FShortNumberBefore END,
    FShortNumberAfter = CASE WHEN (excluded.FChanged & 64) <> 0 THEN excluded.FShortNumberAfter ELSE FShortNumberAfter END;
END;

CREATE TRIGGER IF NOT EXISTS tr_FAStatus_HistoryUpdate AFTER UPDATE ON t_FAStatus
-- An update that changes nothing leaves no entry. (This comment stands
-- inside the statement: the SQLite ODBC driver takes a statement that
-- opens with a comment for more than one.)
WHEN OLD.FNumber IS NOT NEW.FNumber OR OLD.FName IS NOT NEW.FName OR OLD.FLevel IS NOT NEW.FLevel OR OLD.FParentID IS NOT NEW.FParentID OR OLD.FDetail IS NOT NEW.FDetail OR OLD.FWhetherDepr IS NOT NEW.FWhetherDepr OR OLD.FShortNumber IS NOT NEW.FShortNumber
BEGIN
  INSERT INTO t_FAStatusHistory (FChangeID, FStatusID, FAction, FUserID, FTime, FMachineName, FIP,
    FChanged, FNumber, FNumberBefore, FNumberAfter, FNameBefore, FNameAfter, FLevelBefore, FLevelAfter, FParentIDBefore, FParentIDAfter, FDetailBefore, FDetailAfter, FWhetherDeprBefore, FWhetherDeprAfter, FShortNumberBefore, FShortNumberAfter)
  SELECT c.FChangeID, NEW.FID, COALESCE(c.FAction, 'update'), c.FUserID, COALESCE(c.FTime, strftime('%Y-%m-%d %H:%M:%f', 'now')), c.FMachineName, c.FIP,
    ((OLD.FNumber IS NOT NEW.FNumber) << 0) | ((OLD.FName IS NOT NEW.FName) << 1) | ((OLD.FLevel IS NOT NEW.FLevel) << 2) | ((OLD.FParentID IS NOT NEW.FParentID) << 3) | ((OLD.FDetail IS NOT NEW.FDetail) << 4) | ((OLD.FWhetherDepr IS NOT NEW.FWhetherDepr) << 5) | ((OLD.FShortNumber IS NOT NEW.FShortNumber) << 6),
    NEW.FNumber,
    CASE WHEN OLD.FNumber IS NOT NEW.FNumber THEN OLD.FNumber END, CASE WHEN OLD.FNumber IS NOT NEW.FNumber THEN NEW.FNumber END,
    CASE WHEN OLD.FName IS NOT NEW.FName THEN OLD.FName END, CASE WHEN OLD.FName IS NOT NEW.FName THEN NEW.FName END,
    CASE WHEN OLD.FLevel IS NOT NEW.FLevel THEN OLD.FLevel END, CASE WHEN OLD.FLevel IS NOT NEW.FLevel THEN NEW.FLevel END,
    CASE WHEN OLD.FParentID IS NOT NEW.FParentID THEN OLD.FParentID END, CASE WHEN OLD.FParentID IS NOT NEW.FParentID THEN NEW.FParentID END,
    CASE WHEN OLD.FDetail IS NOT NEW.FDetail THEN OLD.FDetail END, CASE WHEN OLD.FDetail IS NOT NEW.FDetail THEN NEW.FDetail END,
    CASE WHEN OLD.FWhetherDepr IS NOT NEW.FWhetherDepr THEN OLD.FWhetherDepr END, CASE WHEN OLD.FWhetherDepr IS NOT NEW.FWhetherDepr THEN NEW.FWhetherDepr END,
    CASE WHEN OLD.FShortNumber IS NOT NEW.FShortNumber THEN OLD.FShortNumber END, CASE WHEN OLD.FShortNumber IS NOT NEW.FShortNumber THEN NEW.FShortNumber END
  FROM (SELECT 1) LEFT JOIN t_FAStatusChange AS c ON c.FSlot = 1 WHERE true
  ON CONFLICT (FStatusID, FChangeID) DO UPDATE SET
    FChanged = FChanged | excluded.FChanged,
    FNumber = excluded.FNumber,
    FAction = CASE WHEN FAction = 'create' AND excluded.FAction <> 'delete' THEN 'create' ELSE excluded.FAction END,
    FNumberBefore = CASE WHEN (FChanged & 1) <> 0 THEN FNumberBefore ELSE excluded.FNumberBefore END,
    FNumberAfter = CASE WHEN (excluded.FChanged & 1) <> 0 THEN excluded.FNumberAfter ELSE FNumberAfter END,
    FNameBefore = CASE WHEN (FChanged & 2) <> 0 THEN FNameBefore ELSE excluded.FNameBefore END,
    FNameAfter = CASE WHEN (excluded.FChanged & 2) <> 0 THEN excluded.FNameAfter ELSE FNameAfter END,
    FLevelBefore = CASE WHEN (FChanged & 4) <> 0 THEN FLevelBefore ELSE excluded.FLevelBefore END,
    FLevelAfter = CASE WHEN (excluded.FChanged & 4) <> 0 THEN excluded.FLevelAfter ELSE FLevelAfter END,
    FParentIDBefore = CASE WHEN (FChanged & 8) <> 0 THEN FParentIDBefore ELSE excluded.FParentIDBefore END,
    FParentIDAfter = CASE WHEN (excluded.FChanged & 8) <> 0 THEN excluded.FParentIDAfter ELSE FParentIDAfter END,
    FDetailBefore = CASE WHEN (FChanged & 16) <> 0 THEN FDetailBefore ELSE excluded.FDetailBefore END,
    FDetailAfter = CASE WHEN (excluded.FChanged & 16) <> 0 THEN excluded.FDetailAfter ELSE FDetailAfter END,
    FWhetherDeprBefore = CASE WHEN (FChanged & 32) <> 0 THEN FWhetherDeprBefore ELSE excluded.FWhetherDeprBefore END,
    FWhetherDeprAfter = CASE WHEN (excluded.FChanged & 32) <> 0 THEN excluded.FWhetherDeprAfter ELSE FWhetherDeprAfter END,
    FShortNumberBefore = CASE WHEN (FChanged & 64) <> 0 THEN FShortNumberBefore ELSE excluded.FShortNumberBefore END,
    FShortNumberAfter = CASE WHEN (excluded.FChanged & 64) <> 0 THEN excluded.FShortNumberAfter ELSE FShortNumberAfter END;
END;

-- The product's types. SQLite stores every integer as INTEGER and every
-- real as an 8-byte REAL, texts and dates as TEXT.
INSERT INTO t_DataTypeInfo
  (FDataType, FTypeName, FMaxPrecision, FMinScale, FMaxScale, FActualType, FBindType, FActualSize)
VALUES
  (2, 'smallint', NULL, NULL, NULL, 2, 2, 2),
  (3, 'integer', NULL, NULL, NULL, 3, 3, 4),
  (4, 'real', NULL, NULL, NULL, 5, 5, 8),
  (5, 'real', NULL, NULL, NULL, 5, 5, 8),
  (6, 'numeric(19,4)', NULL, NULL, NULL, 6, 6, 8),
  (7, 'datetime', NULL, NULL, NULL, 135, 135, 16),
  (11, 'boolean', NULL, NULL, NULL, 11, 11, 2),
  (14, 'numeric()', 38, 0, 38, 131, 131, NULL),
  (16, 'tinyint', NULL, NULL, NULL, 16, 16, 1),
  (20, 'bigint', NULL, NULL, NULL, 20, 20, 8),
  (72, 'varchar(38)', NULL, NULL, NULL, 200, 200, 38),
  (128, 'blob', 1000000000, NULL, NULL, 205, 205, NULL),
  (129, 'char()', 1000000000, NULL, NULL, 129, 200, NULL),
  (130, 'nchar()', 1000000000, NULL, NULL, 130, 202, NULL),
  (131, 'numeric()', 38, 0, 38, 131, 131, NULL),
  (133, 'date', NULL, NULL, NULL, 133, 133, 16),
  (134, 'time', NULL, NULL, NULL, 134, 134, 16),
  (135, 'datetime', NULL, NULL, NULL, 135, 135, 16),
  (200, 'varchar()', 1000000000, NULL, NULL, 200, 200, NULL),
  (201, 'text', NULL, NULL, NULL, 201, 201, NULL),
  (202, 'nvarchar()', 1000000000, NULL, NULL, 202, 202, NULL),
  (203, 'text', NULL, NULL, NULL, 203, 203, NULL),
  (204, 'blob', 1000000000, NULL, NULL, 205, 205, NULL),
  (205, 'blob', NULL, NULL, NULL, 205, 205, NULL)
ON CONFLICT (FDataType) DO NOTHING;

INSERT INTO t_SystemProfile (FCategory, FKey, FValue) VALUES
  ('FA', 'ChangeBaseDataNumber', '1'),
  ('Base', 'AutoNumbers', '1')
ON CONFLICT (FCategory, FKey) DO NOTHING;

-- User 1 holds the four rights of usage statuses (subsystem 30, object 1):
-- read 0x200000, create 0x20000, modify 0x400000, delete 0x10000.
INSERT INTO t_AccessRight (FUserID, FSubSystem, FObjectType, FRights) VALUES
  (1, 30, 1, 6488064)
ON CONFLICT (FUserID, FSubSystem, FObjectType) DO NOTHING;
