-- The metering database as an SQLite file ("db/z.db" of Wattserver, Wattregistry and Wattreckon
-- when their "DBType" is "sqlite3"). The programs attach the file to itself under the name
-- "archive", so archive.main_arch is main_arch here. Times are "yyyy-MM-dd hh:mm:ss" texts,
-- flags 0 and 1. Statements end with ";" at the end of a line.
CREATE TABLE IF NOT EXISTS main_arch (
    id             INTEGER PRIMARY KEY AUTOINCREMENT,
    id_object      INTEGER NOT NULL,
    pwr            REAL,
    pwr1           REAL,
    pwr2           REAL,
    pwr3           REAL,
    pwr4           REAL,
    datetime_data  TEXT NOT NULL,
    datetime_write TEXT DEFAULT (datetime('now', 'localtime')),
    status         INTEGER DEFAULT 0,
    restored       INTEGER DEFAULT 0,
    UNIQUE (id_object, datetime_data)
);
CREATE TABLE IF NOT EXISTS time_arch (
    id        INTEGER PRIMARY KEY AUTOINCREMENT,
    id_object INTEGER NOT NULL,
    time_c    TEXT,
    time_r    TEXT
);
CREATE TABLE IF NOT EXISTS main_logs (
    id             INTEGER PRIMARY KEY AUTOINCREMENT,
    datetime_write TEXT,
    source         INTEGER,
    type           INTEGER,
    message        TEXT
);
CREATE TABLE IF NOT EXISTS stored_bodies (
    body_key       TEXT PRIMARY KEY,
    datetime_write TEXT
);
CREATE TABLE IF NOT EXISTS "Objects" (
    "Id"       INTEGER PRIMARY KEY AUTOINCREMENT,
    "Id_owner" INTEGER DEFAULT 0
);
CREATE TABLE IF NOT EXISTS "Objects_property" (
    "Id"          INTEGER PRIMARY KEY AUTOINCREMENT,
    "Id_objects"  INTEGER,
    "Name"        TEXT,
    "Description" TEXT,
    "Type"        INTEGER,
    "Value"       BLOB,
    "Visible"     INTEGER DEFAULT 1
);
CREATE TABLE IF NOT EXISTS "Objects_cor" (
    "Id"     INTEGER PRIMARY KEY AUTOINCREMENT,
    id_obj   INTEGER,
    xcor     INTEGER,
    ycor     INTEGER,
    obj_type INTEGER
);
CREATE TABLE IF NOT EXISTS "Counters" (
    "Id"          INTEGER PRIMARY KEY AUTOINCREMENT,
    "Number"      TEXT,
    "Type"        INTEGER,
    "Model"       TEXT,
    "UIN"         TEXT,
    "Description" TEXT,
    global_id     INTEGER,
    "KI_Number"   TEXT
);
CREATE TABLE IF NOT EXISTS "Connections" (
    "Id"          INTEGER PRIMARY KEY AUTOINCREMENT,
    "Login"       TEXT,
    "Password"    TEXT,
    "Description" TEXT,
    "Admin"       INTEGER DEFAULT 0,
    "Email"       TEXT,
    "Phone"       TEXT
);
CREATE TABLE IF NOT EXISTS "Person_Setup" (
    "Type"        INTEGER,
    "Id_connect"  INTEGER,
    "Id_object"   INTEGER,
    "Id_PersProp" INTEGER
);
CREATE TABLE IF NOT EXISTS "Objects_permission" (
    "Id"            INTEGER PRIMARY KEY AUTOINCREMENT,
    "Id_connection" INTEGER,
    "Id_object"     INTEGER
);
