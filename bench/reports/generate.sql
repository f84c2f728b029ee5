-- One month of 10 s records for :objects objects, interleaved by time as the archive writer
-- stores them. An hour is 40 minutes of driving (records 0-239 of the hour: ignition on,
-- 40 km/h) and 20 minutes parked (ignition off), except hours 10 and 11 of each day: parked from
-- 09:40 to 12:00 (one stop of 2 h 20 min), inside zone 901 "Depot" (zone sensor 52) from 10:00 to
-- 12:00. Positions follow the speed: a driving record moves 9 981 units of 1e-7 degree of
-- latitude (111.108 m at the engine's 6 378.14 km radius, 39.999 km/h over 10 s), north on even
-- days and back south on odd ones (22 driving hours, 52 699 680 units = 586.65 km a day), so
-- that a month stays between 50 and 55.3 degrees. A satellite loss of a minute each sixth hour;
-- fuel (sensor 150) falls by 4 litres at minute 50 of each hour, parked, and is filled back to
-- 400 litres at 23:50 of every third day (284 litres).
INSERT INTO public."Sensors" ("Id_objects", "Name", "Type")
SELECT o, 'sensor ' || s, s FROM generate_series(1, :objects) o, unnest(ARRAY[13, 52, 145, 150]) s;

INSERT INTO public."OpChk_GraphObjs" ("Id", "Type", "Desc") VALUES (901, 0, 'Depot') ON CONFLICT ("Id") DO NOTHING;

INSERT INTO archive.master_table (time_unix, type, id_object, sens_1, sens_2, sens_3, sens_4, sens_13, sens_52, sens_145,
                                  sens_150, status_52, status_150)
SELECT :t0 + 10 * k,
       CASE WHEN k % 97 = 0 THEN 'a' ELSE 'r' END,
       o,
       300000000 + o * 100000,
       500000000 + CASE WHEN (k / 8640) % 2 = 0 THEN way ELSE 52699680 - way END,
       CASE WHEN k % 360 < 240 AND hd NOT IN (10, 11) THEN 40 ELSE 0 END,
       0,
       CASE WHEN k % 2160 BETWEEN 100 AND 105 THEN 0 ELSE 1 END,
       CASE WHEN hd IN (10, 11) THEN 901 ELSE 0 END,
       CASE WHEN k % 360 < 240 AND hd NOT IN (10, 11) THEN 1 ELSE 0 END,
       400 - (((k + 60) % 25920) / 360) * 4,
       CASE WHEN hd IN (10, 11) THEN 1 ELSE 0 END,
       0
FROM generate_series(0, :rows_per_object - 1) k
     CROSS JOIN LATERAL (SELECT (k % 8640) / 360 AS hd) h
     -- The day's way so far in units: driving hours done, 240 records each, and this hour's.
     CROSS JOIN LATERAL (SELECT ((CASE WHEN hd >= 12 THEN hd - 2 WHEN hd >= 10 THEN 10 ELSE hd END) * 240
                                 + CASE WHEN hd IN (10, 11) THEN 0 ELSE LEAST(k % 360, 240) END) * 9981 AS way) w,
     generate_series(1, :objects) o;

ANALYZE archive.master_table;
