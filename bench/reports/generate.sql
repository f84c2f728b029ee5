-- One month of 10 s records for :objects objects, interleaved by time as the archive writer
-- stores them: an hour is 40 minutes of driving (ignition on, 40 km/h north) and 20 minutes
-- parked (ignition off), with a satellite loss of a minute each sixth hour; fuel (sensor 150)
-- falls while driving and is filled by 100 litres every third day.
INSERT INTO public."Sensors" ("Id_objects", "Name", "Type")
SELECT o, 'sensor ' || s, s FROM generate_series(1, :objects) o, unnest(ARRAY[13, 145, 150]) s;

INSERT INTO archive.master_table (time_unix, type, id_object, sens_1, sens_2, sens_3, sens_4, sens_13, sens_145, sens_150,
                                  status_150)
SELECT :t0 + 10 * k,
       CASE WHEN k % 97 = 0 THEN 'a' ELSE 'r' END,
       o,
       300000000 + o * 100000,
       500000000 + (k / 360) * 240 * 111 / 10 + LEAST(k % 360, 240) * 111 / 10,
       CASE WHEN k % 360 < 240 THEN 40 ELSE 0 END,
       0,
       CASE WHEN k % 2160 BETWEEN 100 AND 105 THEN 0 ELSE 1 END,
       CASE WHEN k % 360 < 240 THEN 1 ELSE 0 END,
       400 - ((k % 25920) / 360) * 4 + CASE WHEN k % 360 >= 240 THEN 0 ELSE 0 END,
       0
FROM generate_series(0, :rows_per_object - 1) k, generate_series(1, :objects) o;

ANALYZE archive.master_table;
