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
