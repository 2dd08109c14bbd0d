-- Accounting database tables of the usage-status component, Microsoft SQL
-- Server (Transact-SQL). Every statement may run again on a database that
-- already has them.

IF OBJECT_ID('t_FAStatus') IS NULL
CREATE TABLE t_FAStatus (
  FID INT IDENTITY(1,1) PRIMARY KEY,
  FNumber VARCHAR(80) NOT NULL,
  FName VARCHAR(80) NULL,
  FLevel INT NOT NULL DEFAULT 1,
  FParentID INT NOT NULL DEFAULT 0,
  FDetail INT NOT NULL DEFAULT 1,
  FWhetherDepr INT NULL,
  FShortNumber VARCHAR(40) NULL
);
IF NOT EXISTS (SELECT * FROM sys.indexes WHERE name = 'ix_FAStatus_FNumber')
CREATE UNIQUE INDEX ix_FAStatus_FNumber ON t_FAStatus (FNumber);
IF NOT EXISTS (SELECT * FROM sys.indexes WHERE name = 'ix_FAStatus_FParentID')
CREATE INDEX ix_FAStatus_FParentID ON t_FAStatus (FParentID);

IF OBJECT_ID('T_FaCard') IS NULL
CREATE TABLE T_FaCard (
  FCardID INT IDENTITY(1,1) PRIMARY KEY,
  FNumber VARCHAR(80) NULL,
  FName VARCHAR(80) NULL,
  FStatusId INT NULL
);

IF OBJECT_ID('T_FaBalCard') IS NULL
CREATE TABLE T_FaBalCard (
  FBalCardID INT IDENTITY(1,1) PRIMARY KEY,
  FCardID INT NULL,
  FStatusId INT NULL
);

IF OBJECT_ID('t_SystemProfile') IS NULL
CREATE TABLE t_SystemProfile (
  FCategory VARCHAR(30) NOT NULL,
  FKey VARCHAR(30) NOT NULL,
  FValue VARCHAR(255) NULL,
  PRIMARY KEY (FCategory, FKey)
);

IF OBJECT_ID('t_DataTypeInfo') IS NULL
CREATE TABLE t_DataTypeInfo (
  FDataType INT PRIMARY KEY,
  FTypeName VARCHAR(64) NOT NULL,
  FMaxPrecision INT NULL,
  FMinScale INT NULL,
  FMaxScale INT NULL,
  FActualType INT NOT NULL,
  FBindType INT NOT NULL,
  FActualSize INT NULL
);

IF OBJECT_ID('t_SupportedProc') IS NULL
CREATE TABLE t_SupportedProc (FProcName VARCHAR(128) PRIMARY KEY);

IF OBJECT_ID('t_AccessRight') IS NULL
CREATE TABLE t_AccessRight (
  FUserID INT NOT NULL,
  FSubSystem INT NOT NULL,
  FObjectType INT NOT NULL,
  FRights INT NOT NULL,
  PRIMARY KEY (FUserID, FSubSystem, FObjectType)
);

IF OBJECT_ID('t_OperationLog') IS NULL
CREATE TABLE t_OperationLog (
  FID INT IDENTITY(1,1) PRIMARY KEY,
  FUserID INT NULL,
  FDate DATETIME NOT NULL DEFAULT GETDATE(),
  FLogCode VARCHAR(20) NOT NULL,
  FKind INT NOT NULL,
  FDescription VARCHAR(255) NULL,
  FMachineName VARCHAR(80) NULL,
  FIP VARCHAR(64) NULL,
  FDescriptor TEXT NULL
);

-- Bearer tokens of the HTTP service: only the SHA-256 of each token's
-- secret (64 hex digits), never the token. FCreated is UTC.
IF OBJECT_ID('t_ApiToken') IS NULL
CREATE TABLE t_ApiToken (
  FID INT IDENTITY(1,1) PRIMARY KEY,
  FTokenHash VARCHAR(64) NOT NULL UNIQUE,
  FUserID INT NOT NULL,
  FNote VARCHAR(255) NULL,
  FCreated DATETIME NOT NULL,
  FRevoked INT NOT NULL DEFAULT 0
);

IF OBJECT_ID('t_KeyNumber') IS NULL
CREATE TABLE t_KeyNumber (FTableName VARCHAR(80) PRIMARY KEY, FNextNumber INT NOT NULL);

-- The history of t_FAStatus (see the SQLite and PostgreSQL scripts for the
-- meaning of each column), written by the table's trigger in the change's
-- own transaction. The change a call is making is named in the session
-- context (sp_set_session_context) for the trigger.
IF OBJECT_ID('t_FAStatusHistory') IS NULL
CREATE TABLE t_FAStatusHistory (
  FID BIGINT IDENTITY(1,1) PRIMARY KEY,
  FChangeID BIGINT NULL,
  FStatusID INT NOT NULL,
  FAction VARCHAR(10) NOT NULL,
  FUserID INT NULL,
  FTime VARCHAR(23) NOT NULL,
  FMachineName VARCHAR(80) NULL,
  FIP VARCHAR(64) NULL,
  FChanged INT NOT NULL,
  FNumber VARCHAR(80) NOT NULL,
  FNumberBefore VARCHAR(80) NULL,
  FNumberAfter VARCHAR(80) NULL,
  FNameBefore VARCHAR(80) NULL,
  FNameAfter VARCHAR(80) NULL,
  FLevelBefore INT NULL,
  FLevelAfter INT NULL,
  FParentIDBefore INT NULL,
  FParentIDAfter INT NULL,
  FDetailBefore INT NULL,
  FDetailAfter INT NULL,
  FWhetherDeprBefore INT NULL,
  FWhetherDeprAfter INT NULL,
  FShortNumberBefore VARCHAR(40) NULL,
  FShortNumberAfter VARCHAR(40) NULL
);
IF NOT EXISTS (SELECT * FROM sys.indexes WHERE name = 'ix_FAStatusHistory_FStatusID')
CREATE INDEX ix_FAStatusHistory_FStatusID ON t_FAStatusHistory (FStatusID);
IF NOT EXISTS (SELECT * FROM sys.indexes WHERE name = 'ix_FAStatusHistory_FTime')
CREATE INDEX ix_FAStatusHistory_FTime ON t_FAStatusHistory (FTime);
-- One entry per row and call (see the trigger's MERGE); entries of changes
-- made outside the component have no change id and are never merged.
IF NOT EXISTS (SELECT * FROM sys.indexes WHERE name = 'ix_FAStatusHistory_Change')
CREATE UNIQUE INDEX ix_FAStatusHistory_Change ON t_FAStatusHistory (FChangeID, FStatusID)
  WHERE FChangeID IS NOT NULL;
IF OBJECT_ID('fastatus_change_id') IS NULL
CREATE SEQUENCE fastatus_change_id AS BIGINT START WITH 1;

-- CREATE TRIGGER must open a batch of its own, hence EXEC. Texts compare
-- byte for byte (BIN2), so that a change of letter case is a change.
EXEC(N'CREATE OR ALTER TRIGGER tr_FAStatus_History ON t_FAStatus AFTER INSERT, UPDATE, DELETE AS
BEGIN
  SET NOCOUNT ON;
  DECLARE @change BIGINT = CAST(SESSION_CONTEXT(N''fastatus.change_id'') AS BIGINT);
  DECLARE @action VARCHAR(10) = CAST(SESSION_CONTEXT(N''fastatus.change_action'') AS VARCHAR(10));
  DECLARE @user INT = CAST(SESSION_CONTEXT(N''fastatus.change_user'') AS INT);
  DECLARE @at VARCHAR(23) = COALESCE(CAST(SESSION_CONTEXT(N''fastatus.change_time'') AS VARCHAR(23)),
      CONVERT(VARCHAR(23), SYSUTCDATETIME(), 121));
  DECLARE @machine VARCHAR(80) = CAST(SESSION_CONTEXT(N''fastatus.change_machine'') AS VARCHAR(80));
  DECLARE @ip VARCHAR(64) = CAST(SESSION_CONTEXT(N''fastatus.change_ip'') AS VARCHAR(64));
  DECLARE @entries TABLE (FChangeID BIGINT, FStatusID INT, FAction VARCHAR(10), FUserID INT, FTime VARCHAR(23), FMachineName VARCHAR(80), FIP VARCHAR(64), FChanged INT, FNumber VARCHAR(80), FNumberBefore VARCHAR(80), FNumberAfter VARCHAR(80), FNameBefore VARCHAR(80), FNameAfter VARCHAR(80), FLevelBefore INT, FLevelAfter INT, FParentIDBefore INT, FParentIDAfter INT, FDetailBefore INT, FDetailAfter INT, FWhetherDeprBefore INT, FWhetherDeprAfter INT, FShortNumberBefore VARCHAR(40), FShortNumberAfter VARCHAR(40));
  INSERT INTO @entries (FChangeID, FStatusID, FAction, FUserID, FTime, FMachineName, FIP,
      FChanged, FNumber, FNumberAfter, FNameAfter, FLevelAfter, FParentIDAfter, FDetailAfter, FWhetherDeprAfter, FShortNumberAfter)
  SELECT @change, n.FID, ''create'', @user, @at, @machine, @ip, 127, n.FNumber, n.FNumber, n.FName, n.FLevel, n.FParentID, n.FDetail, n.FWhetherDepr, n.FShortNumber
  FROM inserted AS n WHERE NOT EXISTS (SELECT * FROM deleted);
  INSERT INTO @entries (FChangeID, FStatusID, FAction, FUserID, FTime, FMachineName, FIP,
      FChanged, FNumber, FNumberBefore, FNameBefore, FLevelBefore, FParentIDBefore, FDetailBefore, FWhetherDeprBefore, FShortNumberBefore)
  SELECT @change, o.FID, ''delete'', @user, @at, @machine, @ip, 127, o.FNumber, o.FNumber, o.FName, o.FLevel, o.FParentID, o.FDetail, o.FWhetherDepr, o.FShortNumber
  FROM deleted AS o WHERE NOT EXISTS (SELECT * FROM inserted);
  INSERT INTO @entries (FChangeID, FStatusID, FAction, FUserID, FTime, FMachineName, FIP,
      FChanged, FNumber, FNumberBefore, FNumberAfter, FNameBefore, FNameAfter, FLevelBefore, FLevelAfter, FParentIDBefore, FParentIDAfter, FDetailBefore, FDetailAfter, FWhetherDeprBefore, FWhetherDeprAfter, FShortNumberBefore, FShortNumberAfter)
  SELECT @change, n.FID, COALESCE(@action, ''update''), @user, @at, @machine, @ip,
      (CASE WHEN EXISTS (SELECT o.FNumber COLLATE Latin1_General_BIN2 EXCEPT SELECT n.FNumber COLLATE Latin1_General_BIN2) THEN 1 ELSE 0 END) | (CASE WHEN EXISTS (SELECT o.FName COLLATE Latin1_General_BIN2 EXCEPT SELECT n.FName COLLATE Latin1_General_BIN2) THEN 2 ELSE 0 END) | (CASE WHEN EXISTS (SELECT o.FLevel EXCEPT SELECT n.FLevel) THEN 4 ELSE 0 END) | (CASE WHEN EXISTS (SELECT o.FParentID EXCEPT SELECT n.FParentID) THEN 8 ELSE 0 END) | (CASE WHEN EXISTS (SELECT o.FDetail EXCEPT SELECT n.FDetail) THEN 16 ELSE 0 END) | (CASE WHEN EXISTS (SELECT o.FWhetherDepr EXCEPT SELECT n.FWhetherDepr) THEN 32 ELSE 0 END) | (CASE WHEN EXISTS (SELECT o.FShortNumber COLLATE Latin1_General_BIN2 EXCEPT SELECT n.FShortNumber COLLATE Latin1_General_BIN2) THEN 64 ELSE 0 END),
      n.FNumber,
      CASE WHEN EXISTS (SELECT o.FNumber COLLATE Latin1_General_BIN2 EXCEPT SELECT n.FNumber COLLATE Latin1_General_BIN2) THEN o.FNumber END, CASE WHEN EXISTS (SELECT o.FNumber COLLATE Latin1_General_BIN2 EXCEPT SELECT n.FNumber COLLATE Latin1_General_BIN2) THEN n.FNumber END,
      CASE WHEN EXISTS (SELECT o.FName COLLATE Latin1_General_BIN2 EXCEPT SELECT n.FName COLLATE Latin1_General_BIN2) THEN o.FName END, CASE WHEN EXISTS (SELECT o.FName COLLATE Latin1_General_BIN2 EXCEPT SELECT n.FName COLLATE Latin1_General_BIN2) THEN n.FName END,
      CASE WHEN EXISTS (SELECT o.FLevel EXCEPT SELECT n.FLevel) THEN o.FLevel END, CASE WHEN EXISTS (SELECT o.FLevel EXCEPT SELECT n.FLevel) THEN n.FLevel END,
      CASE WHEN EXISTS (SELECT o.FParentID EXCEPT SELECT n.FParentID) THEN o.FParentID END, CASE WHEN EXISTS (SELECT o.FParentID EXCEPT SELECT n.FParentID) THEN n.FParentID END,
      CASE WHEN EXISTS (SELECT o.FDetail EXCEPT SELECT n.FDetail) THEN o.FDetail END, CASE WHEN EXISTS (SELECT o.FDetail EXCEPT SELECT n.FDetail) THEN n.FDetail END,
      CASE WHEN EXISTS (SELECT o.FWhetherDepr EXCEPT SELECT n.FWhetherDepr) THEN o.FWhetherDepr END, CASE WHEN EXISTS (SELECT o.FWhetherDepr EXCEPT SELECT n.FWhetherDepr) THEN n.FWhetherDepr END,
      CASE WHEN EXISTS (SELECT o.FShortNumber COLLATE Latin1_General_BIN2 EXCEPT SELECT n.FShortNumber COLLATE Latin1_General_BIN2) THEN o.FShortNumber END, CASE WHEN EXISTS (SELECT o.FShortNumber COLLATE Latin1_General_BIN2 EXCEPT SELECT n.FShortNumber COLLATE Latin1_General_BIN2) THEN n.FShortNumber END
  FROM deleted AS o JOIN inserted AS n ON n.FID = o.FID
  WHERE EXISTS (SELECT o.FNumber COLLATE Latin1_General_BIN2, o.FName COLLATE Latin1_General_BIN2, o.FLevel, o.FParentID, o.FDetail, o.FWhetherDepr, o.FShortNumber COLLATE Latin1_General_BIN2 EXCEPT SELECT n.FNumber COLLATE Latin1_General_BIN2, n.FName COLLATE Latin1_General_BIN2, n.FLevel, n.FParentID, n.FDetail, n.FWhetherDepr, n.FShortNumber COLLATE Latin1_General_BIN2);
  -- A row that one call changes in several statements keeps one entry:
  -- the first values before and the last after, for each column.
  MERGE t_FAStatusHistory AS h
  USING @entries AS e ON e.FChangeID IS NOT NULL AND h.FChangeID = e.FChangeID AND h.FStatusID = e.FStatusID
  WHEN MATCHED THEN UPDATE SET
      FChanged = h.FChanged | e.FChanged,
      FNumber = e.FNumber,
      FAction = CASE WHEN h.FAction = ''create'' AND e.FAction <> ''delete'' THEN ''create'' ELSE e.FAction END,
      FNumberBefore = CASE WHEN (h.FChanged & 1) <> 0 THEN h.FNumberBefore ELSE e.FNumberBefore END,
      FNumberAfter = CASE WHEN (e.FChanged & 1) <> 0 THEN e.FNumberAfter ELSE h.FNumberAfter END,
      FNameBefore = CASE WHEN (h.FChanged & 2) <> 0 THEN h.FNameBefore ELSE e.FNameBefore END,
      FNameAfter = CASE WHEN (e.FChanged & 2) <> 0 THEN e.FNameAfter ELSE h.FNameAfter END,
      FLevelBefore = CASE WHEN (h.FChanged & 4) <> 0 THEN h.FLevelBefore ELSE e.FLevelBefore END,
      FLevelAfter = CASE WHEN (e.FChanged & 4) <> 0 THEN e.FLevelAfter ELSE h.FLevelAfter END,
      FParentIDBefore = CASE WHEN (h.FChanged & 8) <> 0 THEN h.FParentIDBefore ELSE e.FParentIDBefore END,
      FParentIDAfter = CASE WHEN (e.FChanged & 8) <> 0 THEN e.FParentIDAfter ELSE h.FParentIDAfter END,
      FDetailBefore = CASE WHEN (h.FChanged & 16) <> 0 THEN h.FDetailBefore ELSE e.FDetailBefore END,
      FDetailAfter = CASE WHEN (e.FChanged & 16) <> 0 THEN e.FDetailAfter ELSE h.FDetailAfter END,
      FWhetherDeprBefore = CASE WHEN (h.FChanged & 32) <> 0 THEN h.FWhetherDeprBefore ELSE e.FWhetherDeprBefore END,
      FWhetherDeprAfter = CASE WHEN (e.FChanged & 32) <> 0 THEN e.FWhetherDeprAfter ELSE h.FWhetherDeprAfter END,
      FShortNumberBefore = CASE WHEN (h.FChanged & 64) <> 0 THEN h.FShortNumberBefore ELSE e.FShortNumberBefore END,
      FShortNumberAfter = CASE WHEN (e.FChanged & 64) <> 0 THEN e.FShortNumberAfter ELSE h.FShortNumberAfter END
  WHEN NOT MATCHED THEN INSERT (FChangeID, FStatusID, FAction, FUserID, FTime, FMachineName, FIP, FChanged, FNumber, FNumberBefore, FNumberAfter, FNameBefore, FNameAfter, FLevelBefore, FLevelAfter, FParentIDBefore, FParentIDAfter, FDetailBefore, FDetailAfter, FWhetherDeprBefore, FWhetherDeprAfter, FShortNumberBefore, FShortNumberAfter)
    VALUES (e.FChangeID, e.FStatusID, e.FAction, e.FUserID, e.FTime, e.FMachineName, e.FIP, e.FChanged, e.FNumber, e.FNumberBefore, e.FNumberAfter, e.FNameBefore, e.FNameAfter, e.FLevelBefore, e.FLevelAfter, e.FParentIDBefore, e.FParentIDAfter, e.FDetailBefore, e.FDetailAfter, e.FWhetherDeprBefore, e.FWhetherDeprAfter, e.FShortNumberBefore, e.FShortNumberAfter);
END');

IF NOT EXISTS (SELECT * FROM t_DataTypeInfo)
INSERT INTO t_DataTypeInfo
  (FDataType, FTypeName, FMaxPrecision, FMinScale, FMaxScale, FActualType, FBindType, FActualSize)
VALUES
  (2, 'smallint', NULL, NULL, NULL, 2, 2, 2),
  (3, 'int', NULL, NULL, NULL, 3, 3, 4),
  (4, 'real', NULL, NULL, NULL, 4, 4, 4),
  (5, 'float', NULL, NULL, NULL, 5, 5, 8),
  (6, 'money', NULL, NULL, NULL, 6, 6, 8),
  (7, 'datetime', NULL, NULL, NULL, 135, 135, 16),
  (11, 'bit', NULL, NULL, NULL, 11, 11, 2),
  (14, 'decimal()', 38, 0, 38, 131, 131, NULL),
  (16, 'tinyint', NULL, NULL, NULL, 17, 17, 1),
  (20, 'bigint', NULL, NULL, NULL, 20, 20, 8),
  (72, 'uniqueidentifier', NULL, NULL, NULL, 72, 72, 16),
  (128, 'binary()', 8000, NULL, NULL, 128, 128, NULL),
  (129, 'char()', 8000, NULL, NULL, 129, 129, NULL),
  (130, 'nchar()', 4000, NULL, NULL, 130, 130, NULL),
  (131, 'numeric()', 38, 0, 38, 131, 131, NULL),
  (133, 'datetime', NULL, NULL, NULL, 135, 135, 16),
  (134, 'datetime', NULL, NULL, NULL, 135, 135, 16),
  (135, 'datetime', NULL, NULL, NULL, 135, 135, 16),
  (200, 'varchar()', 8000, NULL, NULL, 200, 200, NULL),
  (201, 'text', NULL, NULL, NULL, 201, 201, NULL),
  (202, 'nvarchar()', 4000, NULL, NULL, 202, 202, NULL),
  (203, 'ntext', NULL, NULL, NULL, 203, 203, NULL),
  (204, 'varbinary()', 8000, NULL, NULL, 204, 204, NULL),
  (205, 'image', NULL, NULL, NULL, 205, 205, NULL);

IF NOT EXISTS (SELECT * FROM t_SystemProfile WHERE FCategory = 'FA' AND FKey = 'ChangeBaseDataNumber')
INSERT INTO t_SystemProfile (FCategory, FKey, FValue) VALUES ('FA', 'ChangeBaseDataNumber', '1');
IF NOT EXISTS (SELECT * FROM t_SystemProfile WHERE FCategory = 'Base' AND FKey = 'AutoNumbers')
INSERT INTO t_SystemProfile (FCategory, FKey, FValue) VALUES ('Base', 'AutoNumbers', '1');

-- User 1 holds the four rights of usage statuses (subsystem 30, object 1).
IF NOT EXISTS (SELECT * FROM t_AccessRight WHERE FUserID = 1 AND FSubSystem = 30 AND FObjectType = 1)
INSERT INTO t_AccessRight (FUserID, FSubSystem, FObjectType, FRights) VALUES (1, 30, 1, 6488064);
