-- Operative check: layer tree, graphic objects, route check rules and interception plans, alarm
-- zones and the alarm journal. Written and read by Routewatch; the reckoning and report servers
-- read the rules in force and the alarms.
--
-- Ids are 32-bit; times are unix seconds. "T_start"/"T_stop" are bigint so that the
-- coalesce("T_stop", 4294967295) that readers use stays a plain number comparison.
-- Integer lists are integer[] (looked up with = SOME(...)), point lists are open paths, stream
-- bodies are bytea. Idempotent: loading again changes nothing.

SET client_min_messages = warning;

-- Layer tree. Ids 1 to 4 are the fixed roots (graphic objects, check rules, interception plans,
-- alarm zones, "Id_parent" 0); every other layer descends from one of them.
ALTER TABLE public."OpChk_Layers" ADD COLUMN IF NOT EXISTS "Id_parent" integer DEFAULT 0;
ALTER TABLE public."OpChk_Layers" ADD COLUMN IF NOT EXISTS "Desc" text DEFAULT '';
ALTER TABLE public."OpChk_Layers" ADD COLUMN IF NOT EXISTS "Is_checkable" boolean DEFAULT false;
CREATE INDEX IF NOT EXISTS "OpChk_Layers_parent_idx" ON public."OpChk_Layers" ("Id_parent", "Desc");

INSERT INTO public."OpChk_Layers" ("Id", "Id_parent", "Desc", "Is_checkable") VALUES
    (1, 0, 'Graph objects', false),
    (2, 0, 'Check rules', false),
    (3, 0, 'Plan Perehvat', false),
    (4, 0, 'Alarm zones', false)
ON CONFLICT ("Id") DO NOTHING;

-- New layers never take a root's id.
SELECT setval(pg_get_serial_sequence('public."OpChk_Layers"', 'Id'),
              GREATEST((SELECT max("Id") FROM public."OpChk_Layers"), 4));

-- Graphic objects: icons, lines, polygons, circles. "Map_props" is the stream image of the
-- object's property map; "Points" NULL for an object without points.
CREATE TABLE IF NOT EXISTS public."OpChk_GraphObjs" (
    "Id"        serial PRIMARY KEY,
    "Id_layer"  integer,
    "Type"      integer DEFAULT 0,
    "Desc"      text DEFAULT '',
    "Points"    path,
    "Map_props" bytea
);
CREATE INDEX IF NOT EXISTS "OpChk_GraphObjs_layer_idx" ON public."OpChk_GraphObjs" ("Id_layer", "Desc");

-- Versions of a rule (route id = its layer id). "T_start" 0: the edited version; > 0: put in
-- force at that time, with frozen "Sections" and "GraphObjs"; "T_stop" NULL while in force.
-- "Seq" keeps the order rows were written in.
CREATE TABLE IF NOT EXISTS public."OpChk_Routes" (
    "Seq"             bigserial PRIMARY KEY,
    "Id_layer"        integer,
    "Check_time_type" integer DEFAULT 0,
    "Objects"         integer[] DEFAULT '{}',
    "T_start"         bigint DEFAULT 0,
    "T_stop"          bigint,
    "Sections"        bytea,
    "GraphObjs"       bytea
);
CREATE INDEX IF NOT EXISTS "OpChk_Routes_layer_idx" ON public."OpChk_Routes" ("Id_layer", "T_start");
CREATE INDEX IF NOT EXISTS "OpChk_Routes_in_force_idx" ON public."OpChk_Routes" ("Id_layer")
    WHERE "T_start" > 0 AND "T_stop" IS NULL;

-- Sections of the current definition of a rule or plan, and the single row of an alarm zone.
-- Rows are rewritten whole on every save; "Seq" is the saved order, which decides ties.
CREATE TABLE IF NOT EXISTS public."OpChk_RouteSects" (
    "Seq"               bigserial PRIMARY KEY,
    "Id_route"          integer,
    "N_section"         integer DEFAULT 0,
    "Desc"              text DEFAULT '',
    "Id_graphobjs"      integer[] DEFAULT '{}',
    "Chk_T_in"          integer DEFAULT -1,
    "Chk_T_out"         integer DEFAULT -1,
    "Mess_on_in"        boolean DEFAULT false,
    "Mess_on_out"       boolean DEFAULT false,
    "DeltaT_in_ahead"   integer DEFAULT 0,
    "DeltaT_in_behind"  integer DEFAULT 0,
    "DeltaT_out_ahead"  integer DEFAULT 0,
    "DeltaT_out_behind" integer DEFAULT 0
);
CREATE INDEX IF NOT EXISTS "OpChk_RouteSects_route_idx" ON public."OpChk_RouteSects" ("Id_route", "Seq");

-- Interception plan runs: a row per closed section ("N_section" >= 0, "Patrol" who closed it)
-- and the run's comments ("N_section" -1 reason, -2 result; "Closed_T" 0 while the run is open).
CREATE TABLE IF NOT EXISTS public."OpChk_Perehvat" (
    "Seq"       bigserial PRIMARY KEY,
    "Patrol"    text DEFAULT '',
    "Closed_T"  bigint DEFAULT 0,
    "Id_route"  integer,
    "N_section" integer DEFAULT 0
);
CREATE INDEX IF NOT EXISTS "OpChk_Perehvat_route_idx" ON public."OpChk_Perehvat" ("Id_route", "N_section");

-- Preset comment texts of the alarm journal, per alarm status.
CREATE TABLE IF NOT EXISTS public."AlarmComments" (
    "Id"     serial PRIMARY KEY,
    "Status" integer,
    "Text"   text DEFAULT ''
);
CREATE INDEX IF NOT EXISTS "AlarmComments_status_idx" ON public."AlarmComments" ("Status");

-- Alarm journal: every change of an alarm is a row; the newest row ("Id") of an "Alarm" is its
-- current state ("Status" 0: closed). A new alarm takes "Alarm" from the sequence, later rows
-- repeat it. "Id_connection" is the user the alarm belongs to.
CREATE SEQUENCE IF NOT EXISTS archive."Alarms_Alarm_seq" AS integer;
CREATE TABLE IF NOT EXISTS archive."Alarms" (
    "Id"            serial PRIMARY KEY,
    "Alarm"         integer DEFAULT nextval('archive."Alarms_Alarm_seq"'),
    "Time_unix"     integer,
    "Id_object"     integer,
    "Status"        integer,
    "Id_connection" integer,
    "Text"          text,
    "X"             integer,
    "Y"             integer
);
ALTER SEQUENCE archive."Alarms_Alarm_seq" OWNED BY archive."Alarms"."Alarm";
CREATE INDEX IF NOT EXISTS "Alarms_alarm_idx" ON archive."Alarms" ("Alarm", "Id");
CREATE INDEX IF NOT EXISTS "Alarms_user_idx" ON archive."Alarms" ("Id_connection", "Alarm");
CREATE INDEX IF NOT EXISTS "Alarms_object_time_idx" ON archive."Alarms" ("Id_object", "Time_unix");
