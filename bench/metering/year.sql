-- A year of 30-minute readings (17,520 a meter) of METERS meters: ten feeders (ids 900000 to
-- 900009), the other meters children of feeder (id - 900010) % 10. About 1 % of readings missed
-- (status 1, register 0), half of those restored; every 97th meter is replaced at mid-year, its
-- counter starting again from 0. The bench puts the number of meters in place of METERS.
INSERT INTO meter."Objects" ("Id", "Id_owner")
SELECT 900000 + f, 0 FROM generate_series(0, 9) AS f;
INSERT INTO meter."Objects" ("Id", "Id_owner")
SELECT 900010 + c, 900000 + c % 10 FROM generate_series(0, METERS - 11) AS c;
INSERT INTO meter."Objects_property" ("Id_objects", "Name", "Description", "Value")
SELECT "Id", 'name', 'Наименование', convert_to('meter ' || "Id", 'UTF8') FROM meter."Objects" WHERE "Id" >= 900000;

INSERT INTO archive.main_arch (id_object, datetime_data, pwr, pwr1, pwr2, status, restored)
SELECT 900000 + m, timestamp '2014-01-01 00:00:00' + s * interval '30 minutes',
       CASE WHEN missed AND NOT restored THEN 0 ELSE v END,
       CASE WHEN missed AND NOT restored THEN 0 ELSE round(v * 0.6, 2) END,
       CASE WHEN missed AND NOT restored THEN 0 ELSE v - round(v * 0.6, 2) END,
       CASE WHEN missed THEN 1 ELSE 0 END, restored
FROM (SELECT m, s, (m * 7919 + s * 31) % 100 = 0 AS missed, (m * 7919 + s * 31) % 200 = 0 AS restored,
             round(((CASE WHEN m % 97 = 5 AND s >= 8760 THEN s - 8760 ELSE s END) * (0.25 + (m % 7) * 0.05)
                    + m / 10.0)::numeric, 2) AS v
      FROM generate_series(0, METERS - 1) AS m, generate_series(0, 17519) AS s) AS g;
ANALYZE archive.main_arch;
