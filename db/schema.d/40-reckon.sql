-- Fuel events of one object over one interval, for the report server's mileage and fuel
-- reports: api.get_filling (fillings) and api.get_discharge (discharges), both from one pass,
-- api.fuel_event_rows, which gives the rows of both with their kind (0 the level rows, 1 a
-- filling, -1 a discharge) for readers that want both at once.
--
-- Both take (object id, from, to), Unix seconds, the interval being from <= time_unix < to, and
-- return rows (date_time integer, fuel_level double precision, filling_value double precision,
-- duration integer, across_gap boolean) in time order: first the level at the first sample of the interval
-- (filling_value NULL), then one row per event (the time of its first sample, the level there,
-- the amount, the seconds to its last sample), then the level at the last sample (filling_value
-- NULL) when the interval holds more than one sample. No samples, no rows. The level rows have
-- a duration of 0. Levels are the smoothed ones.
--
-- Samples: the tanks of the object are its sensors 150 and 151 in "Sensors" (without either
-- there, the columns that carry a value in the interval). A record counts only when every tank
-- has a value with status 0 (or none): a tank missing from one record, or a sensor reporting an
-- error, would otherwise read as a sudden drain and filling. The level is the sum of the tanks;
-- of several records of one second the last is taken.
--
-- Devices record every few seconds or every few minutes, and sensors are noisy or read whole
-- litres, so nothing is judged on one step between samples. The reach is 4 sample periods (the
-- median step, of those up to 10 minutes) but at least 120 s, so that a window always holds
-- enough samples to average the noise out. A silence (a step longer than the reach, over which
-- no trend can be seen) splits the series into pieces, each judged on its own:
-- - level: the median of the samples within 60 s either side (removes spikes and noise, keeps
--   the corners of a ramp);
-- - trend: the least-squares slope of those levels within the reach either side.
-- A discharge starts where the trend falls at 30 L/h or more standing, or at 120 L/h or more
-- while driving (far above any road consumption); a filling where it rises at 60 L/h or more
-- standing. It goes on while the trend keeps half that rate, and through flat or noisy stretches
-- shorter than the reach. Its ends are the highest and the lowest level (for a filling the
-- lowest and the highest) within the run widened by the reach; while driving, the ends are
-- moved in over the steps of road consumption (a step slower than 120 L/h or a trend slower than
-- 60 L/h), standing they move in to where the level leaves the median of the still stretch
-- beside it by a third of the noise, and the amount is the difference of those two medians. It is kept when its net change exceeds the sensor
-- noise, 3 L per tank, and, if the vehicle drove during it, when the change over at least 10
-- minutes still makes 120 L/h (a coarse sensor drops a few litres at once while driving).
--
-- Across a silence the levels before and after (the medians of the samples within the reach
-- of it) are compared: a rise of more than the noise is a
-- filling, a fall of more than the noise a discharge when the vehicle stood at both ends within
-- 200 m of one place. Such an event starts at the last sample before the silence, lasts the
-- silence and is marked across_gap. The report filters the amounts by its own minimum.

-- The result gained columns: a function of an older form is dropped first (the two readers
-- depend on it).
DO $$
BEGIN
    IF EXISTS (SELECT 1 FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
               WHERE n.nspname = 'api' AND p.proname IN ('fuel_events', 'fuel_event_rows')
                 AND NOT 'across_gap' = ANY (coalesce(p.proargnames, '{}'::text[]))) THEN
        DROP FUNCTION IF EXISTS api.get_filling(integer, integer, integer);
        DROP FUNCTION IF EXISTS api.get_discharge(integer, integer, integer);
        DROP FUNCTION IF EXISTS api.fuel_events(integer, integer, integer, integer);
        DROP FUNCTION IF EXISTS api.fuel_event_rows(integer, integer, integer);
    END IF;
END
$$;

-- The median of the levels of samples first .. last whose times lie in [t_from, t_to]; NULL
-- without one. Within a reach of a sample no silence lies, so the times keep it to one piece.
CREATE OR REPLACE FUNCTION api.fuel_median(ts integer[], raw double precision[], first integer, last integer, t_from integer,
                                           t_to integer)
RETURNS double precision
LANGUAGE sql IMMUTABLE AS $$
    SELECT percentile_cont(0.5) WITHIN GROUP (ORDER BY raw[g]) FROM generate_series(first, last) g WHERE ts[g] BETWEEN t_from AND t_to
$$;

CREATE OR REPLACE FUNCTION api.fuel_event_rows(p_object integer, p_from integer, p_to integer)
RETURNS TABLE(kind integer, date_time integer, fuel_level double precision, filling_value double precision, duration integer,
              across_gap boolean)
LANGUAGE plpgsql STABLE AS $$
DECLARE
    fill_rate constant double precision := 60;         -- L/h, standing
    drain_rate constant double precision := 30;        -- L/h, standing
    drive_drain_rate constant double precision := 120; -- L/h, driving
    drive_window constant integer := 600;              -- s
    longest_step constant integer := 600;              -- s, of the steps that set the reach
    level_reach constant integer := 60;                -- s, the median either side
    still_distance constant double precision := 200;   -- m
    use150 boolean;
    use151 boolean;
    noise double precision;
    ts integer[];
    raw double precision[];
    moving boolean[];
    xs double precision[];
    ys double precision[];
    piece integer[] := '{}';
    lo integer[] := '{}';
    hi integer[] := '{}';
    lv double precision[];
    trend double precision[];
    reach integer;
    n integer;
    i integer;
    j integer;
    k integer;
    p integer;
    q integer;
    piece_start integer := 1;
    last_end integer := 0;
    run_kind integer := 0;
    run_a integer;
    run_b integer;
    ending boolean;
    drove boolean;
    rate double precision;
    d double precision;
    amount double precision;
    before double precision;
    first_level double precision;
    at_first boolean;
    at_last boolean;
    last_level double precision;
    e_kind integer[] := '{}';
    e_time integer[] := '{}';
    e_level double precision[] := '{}';
    e_amount double precision[] := '{}';
    e_span integer[] := '{}';
    e_gap boolean[] := '{}';
    after double precision;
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

    -- The subquery's order feeds the aggregates alike.
    SELECT array_agg(x.t), array_agg(x.level), array_agg(x.moving), array_agg(x.px), array_agg(x.py)
      INTO ts, raw, moving, xs, ys
      FROM (SELECT DISTINCT ON (m.time_unix) m.time_unix AS t,
                   (CASE WHEN use150 THEN m.sens_150 ELSE 0 END
                    + CASE WHEN use151 THEN m.sens_151 ELSE 0 END)::double precision AS level,
                   coalesce(m.sens_3, 0) > 5 AS moving,
                   m.sens_1::double precision AS px, m.sens_2::double precision AS py
              FROM archive.master_table m
             WHERE m.id_object = p_object AND m.time_unix >= p_from AND m.time_unix < p_to
               AND (NOT use150 OR (m.sens_150 IS NOT NULL AND coalesce(m.status_150, 0) = 0))
               AND (NOT use151 OR (m.sens_151 IS NOT NULL AND coalesce(m.status_151, 0) = 0))
             ORDER BY m.time_unix, m.id_time DESC) x;
    n := coalesce(array_length(ts, 1), 0);
    IF n = 0 THEN
        RETURN;
    END IF;

    -- The reach, then pieces between silences (steps longer than the reach, over which no trend
    -- can be judged), and the median's window of each sample within its piece.
    SELECT greatest(120, 4 * coalesce(percentile_disc(0.5) WITHIN GROUP (ORDER BY ts[g + 1] - ts[g]), 0))
      INTO reach
      FROM generate_series(1, n - 1) g WHERE ts[g + 1] - ts[g] <= longest_step;
    piece[1] := 1;
    FOR i IN 2 .. n LOOP
        piece[i] := piece[i - 1] + (ts[i] - ts[i - 1] > reach)::integer;
    END LOOP;
    j := 1;
    k := 1;
    FOR i IN 1 .. n LOOP
        WHILE piece[j] <> piece[i] OR ts[j] < ts[i] - level_reach LOOP
            j := j + 1;
        END LOOP;
        k := greatest(k, i);
        WHILE k < n AND piece[k + 1] = piece[i] AND ts[k + 1] <= ts[i] + level_reach LOOP
            k := k + 1;
        END LOOP;
        lo[i] := j;
        hi[i] := k;
    END LOOP;

    SELECT array_agg((SELECT percentile_cont(0.5) WITHIN GROUP (ORDER BY r) FROM unnest(raw[lo[g]:hi[g]]) r) ORDER BY g)
      INTO lv
      FROM generate_series(1, n) g;
    SELECT array_agg(z.slope ORDER BY z.ord)
      INTO trend
      FROM (SELECT u.ord, coalesce(regr_slope(u.uv, u.ut::double precision) OVER w * 3600, 0) AS slope
              FROM unnest(ts, lv, piece) WITH ORDINALITY AS u(ut, uv, upc, ord)
            WINDOW w AS (PARTITION BY u.upc ORDER BY u.ut RANGE BETWEEN reach PRECEDING AND reach FOLLOWING)) z;

    -- The events are kept until the end: an event that reaches back to the first sample or on to
    -- the last gives the level row there its own level, so that the level rows and the events add
    -- up.
    first_level := lv[1];
    last_level := lv[n];

    -- i = n + 1 only closes the last run.
    FOR i IN 1 .. n + 1 LOOP
        IF run_kind <> 0 THEN
            IF i > n OR piece[i] <> piece[i - 1] THEN
                ending := true;
            ELSE
                rate := CASE WHEN moving[i] THEN drive_drain_rate ELSE drain_rate END;
                IF (run_kind < 0 AND trend[i] <= -rate / 2) OR (run_kind > 0 AND NOT moving[i] AND trend[i] >= fill_rate / 2) THEN
                    run_b := i;
                    ending := false;
                ELSE
                    -- a flat or noisy stretch inside the run, unless it turns the other way
                    ending := ts[i] - ts[run_b] > reach
                              OR (run_kind < 0 AND NOT moving[i] AND trend[i] >= fill_rate)
                              OR (run_kind > 0 AND trend[i] <= -rate);
                END IF;
            END IF;
            IF ending THEN
                -- The run widened by the reach, and further while the trend still goes its way
                -- and the vehicle keeps standing or driving (a slow ramp whose first minutes the
                -- noise hid), within its piece, after the last event and before i.
                j := run_a;
                WHILE j > greatest(piece_start, last_end)
                      AND (ts[j - 1] >= ts[run_a] - reach OR (trend[j - 1] * run_kind > 0 AND moving[j - 1] = moving[run_a])) LOOP
                    j := j - 1;
                END LOOP;
                k := run_b;
                WHILE k < i - 1 AND piece[k + 1] = piece[run_b]
                      AND (ts[k + 1] <= ts[run_b] + reach OR (trend[k + 1] * run_kind > 0 AND moving[k + 1] = moving[run_b])) LOOP
                    k := k + 1;
                END LOOP;
                -- p: the level before (the latest of equal ones), q: the level after (the earliest).
                p := j;
                FOR g IN j .. k LOOP
                    IF (run_kind < 0 AND lv[g] >= lv[p]) OR (run_kind > 0 AND lv[g] <= lv[p]) THEN
                        p := g;
                    END IF;
                END LOOP;
                q := p;
                FOR g IN p .. k LOOP
                    IF (run_kind < 0 AND lv[g] < lv[q]) OR (run_kind > 0 AND lv[g] > lv[q]) THEN
                        q := g;
                    END IF;
                END LOOP;
                IF run_kind < 0 THEN
                    -- Road consumption at either end is no part of a drain.
                    WHILE p < q AND (moving[p] OR moving[p + 1])
                          AND ((lv[p] - lv[p + 1]) * 3600 / (ts[p + 1] - ts[p]) < drive_drain_rate
                               OR trend[p + 1] > -drive_drain_rate / 2) LOOP
                        p := p + 1;
                    END LOOP;
                    WHILE q > p AND (moving[q - 1] OR moving[q])
                          AND ((lv[q - 1] - lv[q]) * 3600 / (ts[q] - ts[q - 1]) < drive_drain_rate
                               OR trend[q - 1] > -drive_drain_rate / 2) LOOP
                        q := q - 1;
                    END LOOP;
                END IF;
                at_first := p = 1;
                at_last := q = n;
                drove := false;
                FOR g IN p .. q LOOP
                    drove := drove OR moving[g];
                END LOOP;
                before := lv[p];
                after := lv[q];
                IF NOT drove THEN
                    -- Standing: the levels of the still stretches either side (medians of the
                    -- reach beyond p and q); the ends move in to where the level leaves them by a
                    -- tenth of the change (or a third of the noise). The medians are then taken
                    -- again beyond the ends of the ramp extrapolated from those tenth points, so
                    -- that neither a noise peak at p or q nor a slow ramp biases them.
                    before := api.fuel_median(ts, raw, greatest(piece_start, last_end), p, ts[p] - reach, ts[p]);
                    after := api.fuel_median(ts, raw, q, n, ts[q], ts[q] + reach);
                    d := greatest(noise / 3, abs(after - before) / 10);
                    WHILE p < q AND abs(lv[p + 1] - before) < d LOOP
                        p := p + 1;
                    END LOOP;
                    WHILE q > p AND abs(lv[q - 1] - after) < d LOOP
                        q := q - 1;
                    END LOOP;
                    span := (ts[q] - ts[p]) / 8;
                    before := coalesce(api.fuel_median(ts, raw, greatest(piece_start, last_end), p, ts[p] - span - reach, ts[p] - span),
                                       before);
                    after := coalesce(api.fuel_median(ts, raw, q, n, ts[q] + span, ts[q] + span + reach), after);
                END IF;
                amount := abs(after - before);
                span := ts[q] - ts[p];
                IF q > p AND amount > noise
                   AND (NOT drove OR amount * 3600 / greatest(span, drive_window) >= drive_drain_rate) THEN
                    e_kind := e_kind || run_kind;
                    e_time := e_time || ts[p];
                    e_level := e_level || before;
                    e_amount := e_amount || amount;
                    e_span := e_span || span;
                    e_gap := e_gap || false;
                    IF at_first THEN
                        first_level := before;
                    END IF;
                    IF at_last THEN
                        last_level := after;
                    END IF;
                    last_end := q;
                END IF;
                run_kind := 0;
            END IF;
        END IF;
        EXIT WHEN i > n;

        IF i > 1 AND piece[i] <> piece[i - 1] THEN
            -- The levels either side: the medians of the samples within the reach of the silence.
            before := api.fuel_median(ts, raw, piece_start, i - 1, ts[i - 1] - reach, ts[i - 1]);
            after := api.fuel_median(ts, raw, i, n, ts[i], ts[i] + reach);
            d := after - before;
            IF d > noise
               OR (-d > noise AND NOT moving[i - 1] AND NOT moving[i]
                   AND sqrt(((xs[i] - xs[i - 1]) * cos(radians(ys[i] * 1e-7))) ^ 2 + (ys[i] - ys[i - 1]) ^ 2)
                       * 1e-7 * 111320 <= still_distance) THEN
                e_kind := e_kind || sign(d)::integer;
                e_time := e_time || ts[i - 1];
                e_level := e_level || before;
                e_amount := e_amount || abs(d);
                e_span := e_span || (ts[i] - ts[i - 1]);
                e_gap := e_gap || true;
            END IF;
            piece_start := i;
            last_end := i - 1;
        END IF;

        IF run_kind = 0 AND i > last_end THEN
            rate := CASE WHEN moving[i] THEN drive_drain_rate ELSE drain_rate END;
            IF trend[i] <= -rate THEN
                run_kind := -1;
            ELSIF NOT moving[i] AND trend[i] >= fill_rate THEN
                run_kind := 1;
            END IF;
            run_a := i;
            run_b := i;
        END IF;
    END LOOP;

    kind := 0; date_time := ts[1]; fuel_level := first_level; filling_value := NULL; duration := 0; across_gap := false;
    RETURN NEXT;
    FOR g IN 1 .. coalesce(array_length(e_kind, 1), 0) LOOP
        kind := e_kind[g]; date_time := e_time[g]; fuel_level := e_level[g];
        filling_value := e_amount[g]; duration := e_span[g]; across_gap := e_gap[g];
        RETURN NEXT;
    END LOOP;
    IF n > 1 THEN
        kind := 0; date_time := ts[n]; fuel_level := last_level; filling_value := NULL; duration := 0; across_gap := false;
        RETURN NEXT;
    END IF;
END
$$;

-- The older name of the pass, which returned one kind at a time.
DROP FUNCTION IF EXISTS api.fuel_events(integer, integer, integer, integer);

CREATE OR REPLACE FUNCTION api.get_filling(p_object integer, p_from integer, p_to integer)
RETURNS TABLE(date_time integer, fuel_level double precision, filling_value double precision, duration integer, across_gap boolean)
LANGUAGE sql STABLE AS $$
    SELECT e.date_time, e.fuel_level, e.filling_value, e.duration, e.across_gap
      FROM api.fuel_event_rows(p_object, p_from, p_to) WITH ORDINALITY AS e
     WHERE e.kind IN (0, 1) ORDER BY e.ordinality
$$;

CREATE OR REPLACE FUNCTION api.get_discharge(p_object integer, p_from integer, p_to integer)
RETURNS TABLE(date_time integer, fuel_level double precision, filling_value double precision, duration integer, across_gap boolean)
LANGUAGE sql STABLE AS $$
    SELECT e.date_time, e.fuel_level, e.filling_value, e.duration, e.across_gap
      FROM api.fuel_event_rows(p_object, p_from, p_to) WITH ORDINALITY AS e
     WHERE e.kind IN (0, -1) ORDER BY e.ordinality
$$;
