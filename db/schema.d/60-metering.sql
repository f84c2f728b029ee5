-- Metering branch: the archive of meter readings, meter clocks and the metering event log, and
-- the schema "meter" with the metering object tree, cards, placements and the meter registry.
-- The metering programs put "meter" first on their search_path, so their "Objects" and
-- "Objects_property" are these, while "Connections", "Person_Setup" and "Objects_permission"
-- stay the shared ones of public. Loaded twice in tests: everything here is idempotent.

CREATE SCHEMA IF NOT EXISTS archive;
CREATE SCHEMA IF NOT EXISTS meter;

-- One row per meter reading or missed reading. Registers are numeric: a site sends floats and
-- the writer stores the shortest decimal that reads back as that float, so sums and differences
-- come out exact. restored: the gap filling replaced the register values by interpolated ones.
CREATE TABLE IF NOT EXISTS archive.main_arch (
    id             bigserial PRIMARY KEY,
    id_object      integer NOT NULL,
    pwr            numeric,
    pwr1           numeric,
    pwr2           numeric,
    pwr3           numeric,
    pwr4           numeric,
    datetime_data  timestamp(0) without time zone NOT NULL,
    datetime_write timestamp without time zone DEFAULT now(),
    status         integer DEFAULT 0,
    restored       boolean DEFAULT false,
    CONSTRAINT main_arch_object_time_key UNIQUE (id_object, datetime_data)
);
CREATE INDEX IF NOT EXISTS main_arch_time_idx ON archive.main_arch (datetime_data);
-- The gap filling looks for good readings and unfilled missed ones of a few objects at a time.
CREATE INDEX IF NOT EXISTS main_arch_good_idx ON archive.main_arch (id_object, datetime_data) WHERE status = 0;
CREATE INDEX IF NOT EXISTS main_arch_gap_idx ON archive.main_arch (id_object, datetime_data)
    WHERE status <> 0 AND NOT restored;

-- Meter clock readings: the meter's clock (time_c) at the real time time_r.
CREATE TABLE IF NOT EXISTS archive.time_arch (
    id        bigserial PRIMARY KEY,
    id_object integer NOT NULL,
    time_c    timestamp(0) without time zone,
    time_r    timestamp(0) without time zone
);
CREATE INDEX IF NOT EXISTS time_arch_object_time_idx ON archive.time_arch (id_object, time_r);

-- The metering event log. source 0: the server itself, else the object a site reported for;
-- type 0 ordinary, 1 needs attention, 2 a ZigBee network error of a site.
CREATE TABLE IF NOT EXISTS archive.main_logs (
    id             bigserial PRIMARY KEY,
    datetime_write timestamp without time zone,
    source         bigint,
    type           integer,
    message        text
);
CREATE INDEX IF NOT EXISTS main_logs_time_idx ON archive.main_logs (datetime_write);
CREATE INDEX IF NOT EXISTS main_logs_source_idx ON archive.main_logs (source, datetime_write);

-- Metering objects take their ids from the vehicles' sequence, so that a meter id never names a
-- vehicle too (the supervisor routes events and rights by object id for both).
CREATE TABLE IF NOT EXISTS meter."Objects" (
    "Id"       integer PRIMARY KEY DEFAULT nextval('public."Objects_Id_seq"'::regclass),
    "Id_owner" integer DEFAULT 0
);
CREATE INDEX IF NOT EXISTS meter_objects_owner_idx ON meter."Objects" ("Id_owner");

-- A metering object's card, one row per property ("name", "norma" and free ones).
CREATE TABLE IF NOT EXISTS meter."Objects_property" (
    "Id"          serial PRIMARY KEY,
    "Id_objects"  integer,
    "Name"        text,
    "Description" text,
    "Type"        integer,
    "Value"       bytea,
    "Visible"     boolean DEFAULT true
);
CREATE INDEX IF NOT EXISTS meter_objects_property_object_idx ON meter."Objects_property" ("Id_objects", "Name");
CREATE INDEX IF NOT EXISTS meter_objects_property_desc_idx ON meter."Objects_property" ("Description");

-- Placement of a metering object on the scheme; only ever inserted, the first row counts.
CREATE TABLE IF NOT EXISTS meter."Objects_cor" (
    "Id"     serial PRIMARY KEY,
    id_obj   integer,
    xcor     bigint,
    ycor     bigint,
    obj_type bigint
);
CREATE INDEX IF NOT EXISTS meter_objects_cor_object_idx ON meter."Objects_cor" (id_obj, "Id");

-- The meter registry, replaced as a whole by its editor.
CREATE TABLE IF NOT EXISTS meter."Counters" (
    "Id"          serial PRIMARY KEY,
    "Number"      text,
    "Type"        integer,
    "Model"       text,
    "UIN"         text,
    "Description" text,
    global_id     bigint,
    "KI_Number"   text
);

-- Keys of bodies a relay sent with a key (SHA-256 of its file's name and content), stored in the
-- body's transaction: a body sent again because its acknowledgement was lost is recognised and
-- not stored twice. Forgotten after 30 days.
CREATE TABLE IF NOT EXISTS archive.stored_bodies (
    body_key       text PRIMARY KEY,
    datetime_write timestamp without time zone
);
CREATE INDEX IF NOT EXISTS stored_bodies_time_idx ON archive.stored_bodies (datetime_write);
