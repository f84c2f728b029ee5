-- Fuel events of one object over one interval, for the report server's mileage and fuel
-- reports: api.get_filling (fillings) and api.get_discharge (discharges), both from one pass,
-- api.fuel_event_rows, which gives the rows of both with their kind (0 the level rows, 1 a
-- filling, -1 a discharge) for readers that want both at once.
--
-- Both take (object id, from, to), Unix seconds, the interval being from <= time_unix < to, and
-- return rows (date_time integer, fuel_level double precision, filling_value double precision,
-- duration integer) in time order: first the level at the first sample of the interval
-- (filling_value NULL), then one row per event (the time of its first sample, the level there,
-- the amount, the seconds to its last sample), then the level at the last sample (filling_value
-- NULL) when the interval holds more than one sample. No samples, no rows. The level rows have
-- a duration of 0. Levels are the smoothed ones.
--
-- Samples: the tanks of the object are its sensors 150 and 151 in "Sensors" (without either
-- there, the columns that carry a value in the interval). A record counts only when every tank
-- has a value with status 0 (or none): a tank missing from one record, or a sensor reporting an
-- error, would otherwise read as a sudden drain and filling. The level is the sum of the tanks;
-- of several records of one second the last is taken. Smoothing: the median of each sample and
-- its two neighbours, which removes single spikes and dips and keeps the corners of a ramp.
--
-- Detection, over the steps between successive samples: a step counts towards a filling when
-- the level rises at 60 L/h or more with the vehicle standing at both ends (speed "sens_3" at
-- most 5 km/h, or none); towards a discharge when it falls at 30 L/h or more standing, or at
-- 120 L/h or more while driving (one end moving), far above any road consumption. An event is
-- a run of successive steps of one kind; it is kept when its amount exceeds the sensor noise,
-- 3 L per tank, and, if the vehicle drove during it, when the amount over at least 10 minutes
-- still makes 120 L/h (a coarse sensor drops a few litres at once while driving). The report
-- filters the amounts by its own minimum.

-- The result gained a column: a function of the older form is dropped first (the two readers
-- depend on it).
DO $$
BEGIN
    IF EXISTS (SELECT 1 FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
               WHERE n.nspname = 'api' AND p.proname = 'fuel_events'
                 AND NOT 'duration' = ANY (coalesce(p.proargnames, '{}'::text[]))) THEN
        DROP FUNCTION IF EXISTS api.get_filling(integer, integer, integer);
        DROP FUNCTION IF EXISTS api.get_discharge(integer, integer, integer);
        DROP FUNCTION api.fuel_events(integer, integer, integer, integer);
    END IF;
END
$$;

CREATE OR REPLACE FUNCTION api.fuel_event_rows(p_object integer, p_from integer, p_to integer)
RETURNS TABLE(kind integer, date_time integer, fuel_level double precision, filling_value double precision, duration integer)
LANGUAGE plpgsql STABLE AS $$
DECLARE
    fill_rate constant double precision := 60;         -- L/h, standing
    drain_rate constant double precision := 30;        -- L/h, standing
    drive_drain_rate constant double precision := 120; -- L/h, driving
    drive_window constant integer := 600;              -- s
    use150 boolean;
    use151 boolean;
    noise double precision;
    ts integer[];
    raw double precision[];
    moving boolean[];
    n integer;
    i integer;
    lv double precision;
    lv_new double precision;
    d double precision;
    driving boolean;
    k integer;
    run_kind integer := 0;
    run_start integer := 1;
    run_level double precision;
    run_driving boolean := false;
    amount double precision;
    span integer;
BEGIN
    SELECT coalesce(bool_or(s."Type" = 150), false), coalesce(bool_or(s."Type" = 151), false)
      INTO use150, use151
      FROM public."Sensors" s WHERE s."Id_objects" = p_object AND s."Type" IN (150, 151);
    IF NOT use150 AND NOT use151 THEN
        SELECT coalesce(bool_or(m.sens_150 IS NOT NULL), false), coalesce(bool_or(m.sens_151 IS NOT NULL), false)
          INTO use150, use151
          FROM archive.master_table m
         WHERE m.id_object = p_object AND m.time_unix >= p_from AND m.time_unix < p_to;
        IF NOT use150 AND NOT use151 THEN
            RETURN;
        END IF;
    END IF;
    noise := 3 * (use150::integer + use151::integer);

    -- The subquery's order feeds the three aggregates alike.
    SELECT array_agg(x.t), array_agg(x.level), array_agg(x.moving)
      INTO ts, raw, moving
      FROM (SELECT DISTINCT ON (m.time_unix) m.time_unix AS t,
                   (CASE WHEN use150 THEN m.sens_150 ELSE 0 END
                    + CASE WHEN use151 THEN m.sens_151 ELSE 0 END)::double precision AS level,
                   coalesce(m.sens_3, 0) > 5 AS moving
              FROM archive.master_table m
             WHERE m.id_object = p_object AND m.time_unix >= p_from AND m.time_unix < p_to
               AND (NOT use150 OR (m.sens_150 IS NOT NULL AND coalesce(m.status_150, 0) = 0))
               AND (NOT use151 OR (m.sens_151 IS NOT NULL AND coalesce(m.status_151, 0) = 0))
             ORDER BY m.time_unix, m.id_time DESC) x;
    n := coalesce(array_length(ts, 1), 0);
    IF n = 0 THEN
        RETURN;
    END IF;

    kind := 0; date_time := ts[1]; fuel_level := raw[1]; filling_value := NULL; duration := 0;
    RETURN NEXT;

    -- Step i leads from sample i - 1 (smoothed level lv) to sample i (lv_new); i = n + 1 only
    -- closes the last run.
    lv := raw[1];
    FOR i IN 2 .. n + 1 LOOP
        -- Nothing changes over a flat stretch outside an event.
        IF run_kind = 0 AND raw[i] = lv AND raw[i + 1] = lv THEN
            CONTINUE;
        END IF;
        k := 0;
        IF i <= n THEN
            IF i < n THEN
                lv_new := raw[i - 1] + raw[i] + raw[i + 1]
                          - greatest(raw[i - 1], raw[i], raw[i + 1]) - least(raw[i - 1], raw[i], raw[i + 1]);
            ELSE
                lv_new := raw[n];
            END IF;
            IF lv_new <> lv THEN
                d := (lv_new - lv) * 3600 / (ts[i] - ts[i - 1]);
                driving := moving[i - 1] OR moving[i];
                IF d > 0 THEN
                    IF NOT driving AND d >= fill_rate THEN
                        k := 1;
                    END IF;
                ELSIF -d >= (CASE WHEN driving THEN drive_drain_rate ELSE drain_rate END) THEN
                    k := -1;
                END IF;
            END IF;
        END IF;
        IF k <> run_kind THEN
            IF run_kind <> 0 THEN
                amount := abs(lv - run_level);
                span := ts[i - 1] - ts[run_start];
                IF amount > noise
                   AND (NOT run_driving OR amount * 3600 / greatest(span, drive_window) >= drive_drain_rate) THEN
                    kind := run_kind; date_time := ts[run_start]; fuel_level := run_level;
                    filling_value := amount; duration := span;
                    RETURN NEXT;
                END IF;
            END IF;
            run_kind := k;
            run_start := i - 1;
            run_level := lv;
            run_driving := false;
        END IF;
        IF k <> 0 AND driving THEN
            run_driving := true;
        END IF;
        IF i <= n THEN
            lv := lv_new;
        END IF;
    END LOOP;

    IF n > 1 THEN
        kind := 0; date_time := ts[n]; fuel_level := lv; filling_value := NULL; duration := 0;
        RETURN NEXT;
    END IF;
END
$$;

-- The older name of the pass, which returned one kind at a time.
DROP FUNCTION IF EXISTS api.fuel_events(integer, integer, integer, integer);

CREATE OR REPLACE FUNCTION api.get_filling(p_object integer, p_from integer, p_to integer)
RETURNS TABLE(date_time integer, fuel_level double precision, filling_value double precision, duration integer)
LANGUAGE sql STABLE AS $$
    SELECT e.date_time, e.fuel_level, e.filling_value, e.duration
      FROM api.fuel_event_rows(p_object, p_from, p_to) WITH ORDINALITY AS e
     WHERE e.kind IN (0, 1) ORDER BY e.ordinality
$$;

CREATE OR REPLACE FUNCTION api.get_discharge(p_object integer, p_from integer, p_to integer)
RETURNS TABLE(date_time integer, fuel_level double precision, filling_value double precision, duration integer)
LANGUAGE sql STABLE AS $$
    SELECT e.date_time, e.fuel_level, e.filling_value, e.duration
      FROM api.fuel_event_rows(p_object, p_from, p_to) WITH ORDINALITY AS e
     WHERE e.kind IN (0, -1) ORDER BY e.ordinality
$$;
