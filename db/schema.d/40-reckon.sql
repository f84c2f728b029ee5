-- Fuel events of one object over one interval, for the report server's mileage and fuel
-- reports: api.get_filling (fillings) and api.get_discharge (discharges).
--
-- Both take (object id, from, to), Unix seconds, the interval being from <= time_unix < to, and
-- return rows (date_time integer, fuel_level double precision, filling_value double precision,
-- duration integer) in time order: first the level at the first sample of the interval
-- (filling_value NULL), then one row per event (its time, the level after it, the amount, the
-- seconds from the sample before the run to its last sample), then the level at the last sample
-- (filling_value NULL) when the interval holds more than one sample. No samples, no rows.
-- The level rows have a duration of 0.
--
-- Level series: the fuel level sensors 150 and 151 of the archive (their sum when both carry a
-- value), samples without either left out. Detection: runs of equal levels are taken as one
-- sample; a filling is a maximal run of successive rises, its amount the level at the run's top
-- less the level before the run; a discharge is a maximal run of successive falls, its amount
-- the level before the run less the level at its bottom. The report filters the amounts by its
-- own minimum, so small jitter never counts as an event there.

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

CREATE OR REPLACE FUNCTION api.fuel_events(p_object integer, p_from integer, p_to integer, p_sign integer)
RETURNS TABLE(date_time integer, fuel_level double precision, filling_value double precision, duration integer)
LANGUAGE plpgsql STABLE AS $$
DECLARE
    r record;
    n integer := 0;
    prev double precision;
    run_start double precision;
    run_start_time integer;
    run_dir integer := 0;
    last_time integer;
    last_level double precision;
    dir integer;
BEGIN
    FOR r IN
        SELECT m.time_unix AS t,
               (COALESCE(m.sens_150, 0) + COALESCE(m.sens_151, 0))::double precision AS level
        FROM archive.master_table m
        WHERE m.id_object = p_object AND m.time_unix >= p_from AND m.time_unix < p_to
          AND (m.sens_150 IS NOT NULL OR m.sens_151 IS NOT NULL)
        ORDER BY m.time_unix, m.id_time
    LOOP
        n := n + 1;
        IF n = 1 THEN
            date_time := r.t; fuel_level := r.level; filling_value := NULL; duration := 0;
            RETURN NEXT;
            prev := r.level;
        ELSIF r.level <> prev THEN
            dir := CASE WHEN r.level > prev THEN 1 ELSE -1 END;
            IF dir <> run_dir THEN
                -- the run in the other direction ends at the previous sample
                IF run_dir = p_sign THEN
                    date_time := last_time; fuel_level := last_level;
                    filling_value := abs(last_level - run_start);
                    duration := last_time - run_start_time;
                    RETURN NEXT;
                END IF;
                run_dir := dir;
                run_start := prev;
                run_start_time := last_time;
            END IF;
            prev := r.level;
        END IF;
        last_time := r.t;
        last_level := r.level;
    END LOOP;
    IF n > 0 AND run_dir = p_sign THEN
        date_time := last_time; fuel_level := last_level;
        filling_value := abs(last_level - run_start);
        duration := last_time - run_start_time;
        RETURN NEXT;
    END IF;
    IF n > 1 THEN
        date_time := last_time; fuel_level := last_level; filling_value := NULL; duration := 0;
        RETURN NEXT;
    END IF;
END
$$;

CREATE OR REPLACE FUNCTION api.get_filling(p_object integer, p_from integer, p_to integer)
RETURNS TABLE(date_time integer, fuel_level double precision, filling_value double precision, duration integer)
LANGUAGE sql STABLE AS $$
    SELECT * FROM api.fuel_events(p_object, p_from, p_to, 1)
$$;

CREATE OR REPLACE FUNCTION api.get_discharge(p_object integer, p_from integer, p_to integer)
RETURNS TABLE(date_time integer, fuel_level double precision, filling_value double precision, duration integer)
LANGUAGE sql STABLE AS $$
    SELECT * FROM api.fuel_events(p_object, p_from, p_to, -1)
$$;
