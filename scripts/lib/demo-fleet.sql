-- A small demo fleet for a fresh local database, so that the client has something to show: three
-- groups, six vehicles with cards and sensors, their last positions a few minutes
-- old, the rights of the user named by the psql variable "admin" to watch and manage them, that
-- user's subscription to the alarm button of every vehicle (scripts/demo-alarm presses it), one
-- command a vehicle ("Request position", sent to its TR-206 receiver) and that user's first map
-- view.
-- Loaded by scripts/run (start-server-side.sh) only, never by the tests; the fleet is made only
-- while "Objects" is empty. psql -v admin=<login> [-v lang=ru] -f demo-fleet.sql
-- Its names, card fields, sensors and their values are data as an administrator types them: in
-- English, or in Russian with lang=ru (the client shows stored data as it is).
\set ON_ERROR_STOP on
SET client_min_messages = warning;
\if :{?lang}
\else
\set lang en
\endif
SELECT set_config('demo.lang', :'lang', false) \gset

CREATE FUNCTION pg_temp.demo_text(en text, ru text) RETURNS text LANGUAGE sql STABLE AS
  $$ SELECT CASE WHEN current_setting('demo.lang', true) = 'ru' THEN ru ELSE en END $$;

ALTER TABLE archive.lastdata ADD COLUMN IF NOT EXISTS sens_13 real, ADD COLUMN IF NOT EXISTS status_13 smallint,
  ADD COLUMN IF NOT EXISTS sens_54 real, ADD COLUMN IF NOT EXISTS status_54 smallint,
  ADD COLUMN IF NOT EXISTS sens_76 real, ADD COLUMN IF NOT EXISTS status_76 smallint;
ALTER TABLE archive.master_table ADD COLUMN IF NOT EXISTS sens_13 real, ADD COLUMN IF NOT EXISTS status_13 smallint,
  ADD COLUMN IF NOT EXISTS sens_54 real, ADD COLUMN IF NOT EXISTS status_54 smallint,
  ADD COLUMN IF NOT EXISTS sens_76 real, ADD COLUMN IF NOT EXISTS status_76 smallint;

CREATE TEMP TABLE demo_admin AS
  SELECT "Id" AS id FROM public."Connections" WHERE "Login" = :'admin' ORDER BY "Id" LIMIT 1;

DO $demo$
DECLARE
  admin_id integer := (SELECT id FROM demo_admin);
  now_s integer := extract(epoch FROM now())::integer;
  v record;
  oid integer;
BEGIN
  IF EXISTS (SELECT 1 FROM public."Objects") THEN
    RETURN;
  END IF;
  INSERT INTO public."Groups" ("Id", "Name", "IsRoot") VALUES
    (9001, pg_temp.demo_text('City centre', 'Центр города'), true),
    (9002, pg_temp.demo_text('Depot', 'Автобаза'), true),
    (9003, pg_temp.demo_text('Night shift', 'Ночная смена'), true);
  -- Within the generated town of the client's map, each on its own row of latitude some 2 km from
  -- the next and several km apart along it, so that the labels on the map stay apart.
  FOR v IN SELECT * FROM (VALUES
      (pg_temp.demo_text('Ambulance 03', 'Скорая 03'), '860000000000001', 9001, 375176000, 557058000, 42, 90, 120, 1.0),
      (pg_temp.demo_text('Ambulance 07', 'Скорая 07'), '860000000000002', 9001, 376043000, 556658000, 0, 0, 300, 1.0),
      (pg_temp.demo_text('Patrol 12', 'Патруль 12'), '860000000000003', 9001, 374402000, 557458000, 75, 210, 60, 1.0),
      (pg_temp.demo_text('Tow truck 2', 'Эвакуатор 2'), '860000000000004', 9002, 373952000, 556858000, 18, 45, 240, 1.0),
      (pg_temp.demo_text('Bus 41', 'Автобус 41'), '860000000000005', 9003, 375752000, 556458000, 95, 180, 90, 1.0),
      (pg_temp.demo_text('Van 9', 'Фургон 9'), '860000000000006', 9003, 376201000, 557258000, 0, 0, 3600, 0.0))
    AS t(name, modem, grp, x, y, speed, course, age, nav)
  LOOP
    INSERT INTO public."Objects" ("Id_owner", "Id_shema_sensors", "guid")
      VALUES (0, 1, gen_random_uuid()::text) RETURNING "Id" INTO oid;
    -- The client shows the name field's "Name" in its own language whichever is stored (the
    -- objects server writes it in Russian for objects it makes). The key 'name' is what the
    -- client reads the vehicle's name by.
    INSERT INTO public."Objects_property" ("Id_objects", "Name", "Description", "Type", "Value", "Visible") VALUES
      (oid, 'name', pg_temp.demo_text('Name', 'Имя'), 10, convert_to(v.name, 'UTF8'), 't'),
      (oid, 'modem', pg_temp.demo_text('Device number', 'Номер устройства'), 10, convert_to(v.modem, 'UTF8'), 't'),
      (oid, 'driver', pg_temp.demo_text('Driver', 'Водитель'), 10, convert_to('', 'UTF8'), 'r'),
      (oid, 'max_speed', pg_temp.demo_text('Speed limit, km/h', 'Ограничение скорости, км/ч'), 2,
       convert_to('90', 'UTF8'), 'r');
    INSERT INTO public."Sensors" ("Id_objects", "Name", "Measure", "Type", "Calculate", "Vid", "Quality", "Enum")
      VALUES (oid, pg_temp.demo_text('Navigation', 'Навигация'), '', 13, '', 'e', 0, pg_temp.demo_text('no;yes', 'нет;да')),
             (oid, pg_temp.demo_text('Active', 'Активен'), '', 54, '', 'e', 0, pg_temp.demo_text('no;yes', 'нет;да')),
             (oid, pg_temp.demo_text('Alarm button', 'Тревожная кнопка'), '', 76, '', 'e', 0,
              pg_temp.demo_text('released;pressed', 'отпущена;нажата'));
    -- The alarm button's event is code 39 (attack alarm); the command runs on the receiver the
    -- vehicles report to in the demo (TR-206 on port 4061) under management (operation 2).
    INSERT INTO public."Commands" ("Id_object", "Name", "Operation", "Description", "ExecBy")
      VALUES (oid, 'ping', 2, pg_temp.demo_text('Request position', 'Запросить местоположение'), 'Tr206Inlet1');
    INSERT INTO public."Groups_objects" ("Id_group", "Id_object") VALUES (v.grp, oid);
    IF admin_id IS NOT NULL THEN
      INSERT INTO public."Person_Setup" ("Type", "Id_connect", "Id_object", "Id_PersProp")
        VALUES (1, admin_id, oid, 201), (1, admin_id, oid, 202), (1, admin_id, oid, 39);
    END IF;
    INSERT INTO archive.lastdata (id_object, time_unix, sens_1, sens_2, sens_3, sens_4,
                                  sens_13, status_13, sens_54, status_54, sens_76, status_76)
      VALUES (oid, now_s - v.age, v.x, v.y, v.speed, v.course, v.nav, 0, 1.0, 0, 0, 0);
  END LOOP;
END
$demo$;

-- The first map window opens on the fleet at a town scale, where the labels stand apart (the whole
-- generated map would put all six on one spot). Only for a user without a profile of its own.
INSERT INTO public."Profile_data" (id, var_name, var_data)
  SELECT a.id, v.name, convert_to(v.value, 'UTF8')
  FROM demo_admin a,
       (VALUES ('MapPlugin/CountWidgets', '1'), ('MapPlugin/index1_0/CountMaps', '1'),
               ('MapPlugin/index1_0/Map_0/Scale', '3000'), ('MapPlugin/index1_0/Map_0/X', '375076500'),
               ('MapPlugin/index1_0/Map_0/Y', '556958000')) AS v(name, value)
  WHERE NOT EXISTS (SELECT 1 FROM public."Profile_data" p WHERE p.id = a.id)
    AND EXISTS (SELECT 1 FROM public."Objects_property" WHERE "Name" = 'modem' AND "Value" = convert_to('860000000000001', 'UTF8'));
