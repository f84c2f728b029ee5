-- Database of the whole server side: schemas public (objects, users, rights, templates),
-- archive (records, last states, logs) and api (stored functions).
--
-- Loaded by psql as a superuser, on a fresh database or on one that already holds it: every
-- statement is idempotent (IF NOT EXISTS, DO blocks), so loading the file twice changes nothing.
--
-- Names are the exact spellings the programs use, mixed case included; note the differences
-- between tables ("Id_objects" in "Objects_property" and "Sensors", "Id_object" elsewhere,
-- "Groups_groups"."Id_qroup" with a q). Values that the programs store as raw bytes (stream
-- images, UTF-8 text handled as bytes) are bytea.
--
-- Several tables deliberately have no unique key: the programs rely on repeated rows (a right
-- granted twice, a property name used twice) and on id 0 ("no single object"). They get plain
-- indexes for their look-ups.
--
-- Later modules append their own tables at the end of this file, in the same style.

-- Loading again only produces "already exists, skipping" notices; keep the output quiet.
SET client_min_messages = warning;

CREATE SCHEMA IF NOT EXISTS public;
CREATE SCHEMA IF NOT EXISTS archive;
CREATE SCHEMA IF NOT EXISTS api;

-- The servers that detect missing tables and columns read PostgreSQL's error texts in English:
-- they wrap the probe in "SET lc_messages TO 'en_US.UTF-8'" ... "RESET lc_messages". Since
-- PostgreSQL 15 an ordinary role may do that only when granted. Granting again is harmless.
DO $$
BEGIN
    IF current_setting('server_version_num')::int >= 150000 THEN
        EXECUTE 'GRANT SET ON PARAMETER lc_messages TO PUBLIC';
    END IF;
END
$$;

------------------------------------------------------------------------------------------------
-- Users and rights
------------------------------------------------------------------------------------------------

-- One row per user account. "Id" is the user id that travels with every client command.
-- "Password" holds an Argon2id string from hashPassword(); older rows may still hold the
-- password itself until the owner's next good login replaces it.
-- "Email" and "Phone" came later: the objects server adds them to older databases with
-- exactly these types, and so does the ALTER below.
CREATE TABLE IF NOT EXISTS public."Connections" (
    "Id"          serial PRIMARY KEY,
    "Login"       text,
    "Password"    text,
    "Description" text,
    "Admin"       boolean DEFAULT false,
    "Email"       character varying(150),
    "Phone"       character varying(10)
);
ALTER TABLE public."Connections" ADD COLUMN IF NOT EXISTS "Email" character varying(150);
ALTER TABLE public."Connections" ADD COLUMN IF NOT EXISTS "Phone" character varying(10);
-- Login check looks users up by login; not unique, the editors never relied on it.
CREATE INDEX IF NOT EXISTS "Connections_Login_idx" ON public."Connections" ("Login");

-- Granted codes per user: "Type" 1, 3, 4 per-object setups, 2 rights on operative-check layers;
-- "Id_object" 0 stands for rights tied to no single object; "Id_PersProp" the code
-- (201 visible in the tree, 200 + n commands of operation n, ...). No key: rows repeat.
CREATE TABLE IF NOT EXISTS public."Person_Setup" (
    "Type"        integer,
    "Id_connect"  integer,
    "Id_object"   integer,
    "Id_PersProp" integer
);
CREATE INDEX IF NOT EXISTS "Person_Setup_user_idx"
    ON public."Person_Setup" ("Id_connect", "Type", "Id_object");
CREATE INDEX IF NOT EXISTS "Person_Setup_object_idx"
    ON public."Person_Setup" ("Id_object", "Id_PersProp");

-- Per-user object permissions of older clients; only ever deleted with the user or the object.
CREATE TABLE IF NOT EXISTS public."Objects_permission" (
    "Id"            serial PRIMARY KEY,
    "Id_connection" integer,
    "Id_object"     integer
);
CREATE INDEX IF NOT EXISTS "Objects_permission_user_idx" ON public."Objects_permission" ("Id_connection");
CREATE INDEX IF NOT EXISTS "Objects_permission_object_idx" ON public."Objects_permission" ("Id_object");

------------------------------------------------------------------------------------------------
-- Tracked objects: rows, cards, sensors, commands
------------------------------------------------------------------------------------------------

-- One row per tracked object. "guid" is its identity between sites: the braced 38-character
-- UUID text ("{xxxxxxxx-xxxx-...}"). A retranslator may insert a row holding only the guid,
-- hence the defaults (those that object creation writes anyway).
CREATE TABLE IF NOT EXISTS public."Objects" (
    "Id"               serial PRIMARY KEY,
    "Id_owner"         integer DEFAULT 0,
    "Id_shema_sensors" integer DEFAULT 1,
    "guid"             text
);
CREATE INDEX IF NOT EXISTS "Objects_guid_idx" ON public."Objects" ("guid");

-- An object's card: one row per named property, read in "Id" order. The "name" row holds the
-- object's name as UTF-8 bytes, "modem" its device number, "subdivision" its subdivision;
-- "pic", "font_color", "background_color" hold QDataStream images. "Visible" is one character
-- ('t' when shown). No key on ("Id_objects", "Name"): names may repeat.
CREATE TABLE IF NOT EXISTS public."Objects_property" (
    "Id"          serial PRIMARY KEY,
    "Id_objects"  integer,
    "Name"        text,
    "Description" text,
    "Type"        integer,
    "Value"       bytea,
    "Visible"     text
);
CREATE INDEX IF NOT EXISTS "Objects_property_object_idx" ON public."Objects_property" ("Id_objects", "Name");
CREATE INDEX IF NOT EXISTS "Objects_property_name_idx" ON public."Objects_property" ("Name", "Id_objects");

-- An object's sensors, read in "Id" order. "Type" is the sensor number: the N of the archive
-- columns sens_N / status_N. "Vid" is one character, "Enum" the value texts joined by ';',
-- "Rate" the calibration data as the clients store it.
CREATE TABLE IF NOT EXISTS public."Sensors" (
    "Id"         serial PRIMARY KEY,
    "Id_objects" integer,
    "Name"       text,
    "Measure"    text,
    "Type"       integer,
    "Calculate"  text,
    "Vid"        text,
    "Quality"    integer,
    "Enum"       text,
    "Rate"       bytea
);
CREATE INDEX IF NOT EXISTS "Sensors_object_idx" ON public."Sensors" ("Id_objects", "Id");

-- Device commands of an object. "ExecBy" is the bus name of the server instance that carries
-- the command out (bytes); "Operation" the action code that rights are checked against.
CREATE TABLE IF NOT EXISTS public."Commands" (
    "Id"          serial PRIMARY KEY,
    "Id_object"   integer,
    "Name"        text,
    "Operation"   integer,
    "Description" text,
    "ExecBy"      bytea
);
CREATE INDEX IF NOT EXISTS "Commands_object_idx" ON public."Commands" ("Id_object", "Name");

-- Parameters of one command, in "Id" order.
CREATE TABLE IF NOT EXISTS public."Params" (
    "Id"          serial PRIMARY KEY,
    "Id_command"  integer,
    "Name"        text,
    "Description" text,
    "Value"       bytea,
    "Type"        integer
);
CREATE INDEX IF NOT EXISTS "Params_command_idx" ON public."Params" ("Id_command", "Id");

------------------------------------------------------------------------------------------------
-- Object tree: rewritten whole by the objects server, ids chosen by the client
------------------------------------------------------------------------------------------------

-- Groups: "Id" comes from the client, not from a sequence; "IsRoot" when under the root.
CREATE TABLE IF NOT EXISTS public."Groups" (
    "Id"     integer,
    "Name"   text,
    "IsRoot" boolean
);
CREATE INDEX IF NOT EXISTS "Groups_Id_idx" ON public."Groups" ("Id");

-- Nesting: parent group, then child group ("Id_qroup", spelled with a q).
CREATE TABLE IF NOT EXISTS public."Groups_groups" (
    "Id_owner_group" integer,
    "Id_qroup"       integer
);
CREATE INDEX IF NOT EXISTS "Groups_groups_child_idx" ON public."Groups_groups" ("Id_qroup");

-- Membership of objects in groups; objects at the root have no row.
CREATE TABLE IF NOT EXISTS public."Groups_objects" (
    "Id_group"  integer,
    "Id_object" integer
);
CREATE INDEX IF NOT EXISTS "Groups_objects_group_idx" ON public."Groups_objects" ("Id_group");
CREATE INDEX IF NOT EXISTS "Groups_objects_object_idx" ON public."Groups_objects" ("Id_object");

------------------------------------------------------------------------------------------------
-- Object templates and example catalogues
------------------------------------------------------------------------------------------------

-- Object templates kept by administrators. The rows of one template share its number in
-- "Owner"; "Class" tells the row kind: 't' header (title in "Description"), 'p' card property,
-- 's' sensor, 'c' command, 'd' command parameter (its "Owner" is the command row's "Id").
-- "SpecificData" is the rest of the record as a QDataStream (version 11) image.
CREATE TABLE IF NOT EXISTS public."Templates" (
    "Id"           serial PRIMARY KEY,
    "Owner"        integer,
    "Class"        character(1),
    "Name"         text,
    "Description"  text,
    "SpecificData" bytea
);
CREATE INDEX IF NOT EXISTS "Templates_owner_idx" ON public."Templates" ("Owner", "Class");

-- Firm templates, same layout. Device receivers create child tables at run time
-- (CREATE TABLE "TemplatesFirm-<device>"() INHERITS("TemplatesFirm")), which share this
-- table's id sequence through the inherited default; the children are not created here.
CREATE TABLE IF NOT EXISTS public."TemplatesFirm" (
    "Id"           serial PRIMARY KEY,
    "Owner"        integer,
    "Class"        character(1),
    "Name"         text,
    "Description"  text,
    "SpecificData" bytea
);
CREATE INDEX IF NOT EXISTS "TemplatesFirm_owner_idx" ON public."TemplatesFirm" ("Owner", "Class");

-- Example card properties offered by the editors. Columns in the order the objects server
-- reads them; "Visible" is a boolean here (read back as the character 't' or 'f').
CREATE TABLE IF NOT EXISTS public."ExampleObjProps" (
    "Name"        text,
    "Description" text,
    "Type"        integer,
    "Value"       bytea,
    "Visible"     boolean,
    "Id"          serial PRIMARY KEY
);

-- Example sensors, in the order the objects server reads them; the row id comes last so that
-- the ten read columns keep their positions.
CREATE TABLE IF NOT EXISTS public."ExampleSensors" (
    "Name"      text,
    "Measure"   text,
    "Quality"   integer,
    "Type"      integer,
    "Vid"       text,
    "Enum"      text,
    "Calculate" text,
    "Rate"      bytea,
    "MayEdit"   boolean,
    "MayDelete" boolean,
    "Id"        serial PRIMARY KEY
);

-- Example device commands, four kinds of rows told apart by "Owner": -1 a hardware type
-- (its text in "Description"), -2 a catalogue command ("SpecificInt" its operation), the "Id"
-- of a hardware type: a command it supports, the "Id" of a catalogue command: one of its
-- parameters ("SpecificInt" its type). Receivers add rows in child tables
-- ("ExampleControls-<device>", INHERITS), created at run time and not here.
CREATE TABLE IF NOT EXISTS public."ExampleControls" (
    "Id"          serial PRIMARY KEY,
    "Owner"       integer,
    "Name"        text,
    "Description" text,
    "SpecificInt" integer
);
CREATE INDEX IF NOT EXISTS "ExampleControls_owner_idx" ON public."ExampleControls" ("Owner", "Name");

------------------------------------------------------------------------------------------------
-- Operative check
------------------------------------------------------------------------------------------------

-- Layers of the operative check; the module that owns them adds its columns.
CREATE TABLE IF NOT EXISTS public."OpChk_Layers" (
    "Id" serial PRIMARY KEY
);

------------------------------------------------------------------------------------------------
-- Archive
------------------------------------------------------------------------------------------------

-- Last state of every object, one row per object. After the base values come pairs
-- sens_N real / status_N smallint, one per sensor number N in use; the archive writer adds
-- missing pairs at run time. sens_55 is read by report statements, so it exists from the start.
CREATE TABLE IF NOT EXISTS archive.lastdata (
    id_object integer PRIMARY KEY,
    time_unix integer,
    sens_1    integer,
    sens_2    integer,
    sens_3    integer,
    sens_4    integer
);
ALTER TABLE archive.lastdata ADD COLUMN IF NOT EXISTS sens_55 real, ADD COLUMN IF NOT EXISTS status_55 smallint;

-- Every stored record. Column positions matter: the track player reads rows of "SELECT *" by
-- position, time_unix at 1 and id_object at 3 (0-based). id_time gives the order of records of
-- one second, "type" the record kind ('r' live, 'a' black box), source_packet the raw device
-- packet. Sensor pairs sens_N / status_N follow, added at run time like those of lastdata
-- (the pairs that statements name are made below).
-- May be partitioned by time later; readers already run with constraint_exclusion on.
CREATE TABLE IF NOT EXISTS archive.master_table (
    id_time       bigserial PRIMARY KEY,
    time_unix     integer,
    type          character(1),
    id_object     integer,
    source_packet bytea,
    sens_1        integer,
    sens_2        integer,
    sens_3        integer,
    sens_4        integer
);
CREATE INDEX IF NOT EXISTS master_table_object_time_idx ON archive.master_table (id_object, time_unix);
CREATE INDEX IF NOT EXISTS master_table_time_idx ON archive.master_table (time_unix);

-- The sensor pairs that reports and checks name in their statements exist from the start, so a
-- statement naming one that the archive writer has not met yet still runs. Same names and types
-- as the writer gives the pairs it adds on first use (sens_N real, status_N smallint).
DO $$
DECLARE
    n integer;
BEGIN
    FOREACH n IN ARRAY ARRAY[6, 13, 14, 15, 20, 49, 50, 52, 53, 54, 55, 65, 66, 72, 76, 97, 98, 99, 100, 101,
                             106, 117, 118, 119, 121, 122, 123, 143, 145, 150, 151, 162, 163, 164, 165,
                             172, 173, 174]
    LOOP
        EXECUTE format('ALTER TABLE archive.master_table ADD COLUMN IF NOT EXISTS sens_%s real, '
                       'ADD COLUMN IF NOT EXISTS status_%s smallint', n, n);
    END LOOP;
END
$$;

-- Information messages shown to operators; column order as the archive writer inserts them
-- and the track player reads them by position. "Id_object" 0 is a server's own line, "Type"
-- the level byte, "Text" ends with an event code in braces. "Id_plugins": 0, a user's id on his
-- request lines (common/logkinds.h) and on his lines of an object, a route event's rule negated.
CREATE TABLE IF NOT EXISTS archive."Logs" (
    "Id"         bigserial PRIMARY KEY,
    "Time_unix"  integer,
    "Id_object"  integer,
    "Id_plugins" integer,
    "Type"       smallint,
    "Text"       text
);
CREATE INDEX IF NOT EXISTS "Logs_object_time_idx" ON archive."Logs" ("Id_object", "Time_unix");
CREATE INDEX IF NOT EXISTS "Logs_time_idx" ON archive."Logs" ("Time_unix");
