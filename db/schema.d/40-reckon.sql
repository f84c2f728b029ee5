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
-- litres, so nothing is judged on one step between samples. The samples of an hour before and
-- after the interval are read too, so that its first and last readings are judged with their
-- neighbours; an event belongs to the interval it starts in. The sample period is taken at each
-- sample (the median of the steps of up to 5 records either side, of those up to 10 minutes), as
-- devices change it within the data; every window below is counted at that local period. The
-- reach is 4 sample periods but at least 120 s, so that a window always holds enough samples to
-- average the noise out. A silence (a step longer than the reach at either of its ends and
-- than 4 of the step after it, over which no trend can be seen; a short stop recorded every 5
-- min between drives recorded every 10 s is none) splits the series into pieces, each judged
-- on its own:
-- - level: the median of the samples within 60 s either side, counted in samples and at least
--   one either side, the window keeping its size at a piece's start by leaning inward and
--   shrinking towards its end to the samples left (at least three), so that a change in the
--   last minute before a silence or the data's end reads whole (removes spikes and noise, keeps
--   the corners of a ramp; a wrong first or last reading is outvoted, a last reading that goes
--   on as the two before it went stands, as does the last before a silence on the level after
--   it when the one before it had already left the level); with records further apart than
--   that a reading is outvoted only when the other two of its window agree within twice the
--   noise (the difference of two readings; the noise of a few samples may read low);
-- - trend: the least-squares slope of those levels within 2 sample periods (at least 120 s)
--   either side, short enough not to reach over a still stretch into the next event.
-- The noise is each tank sensor's own, over the samples read: 2.4 times the 0.9 quantile of
-- the readings' distances from the median of each three in a row where the vehicle stands
-- (a ramp keeps its readings, so events add nothing to it; for readings spread evenly about the
-- level that is about the span they spread over), at least 1 L a tank (a sensor's resolution);
-- the tanks' noises add up.
-- A discharge starts where the trend falls at 30 L/h or more standing, or at 120 L/h or more
-- while driving (far above any road consumption); a filling where it rises at 60 L/h or more,
-- whatever the speed reads (a queue creeping at the pump, a wandering fix). It goes on while the trend keeps half that rate, and through flat or noisy stretches
-- shorter than the reach, but ends where the level has stood still (within a third of the
-- noise, slower than 15 L/h) for 5 minutes or 2 sample periods, or, for a run four times faster
-- than the noise could move the level over the pause (a filling twice: a pump runs far faster
-- than any siphon, whose whole-litre steps stand still as long), within the noise on three
-- records or more, 2 sample periods (a pump stopped between two fillings; the pause counted
-- back from each sample, so that the tail of the ramp before it does not hide its start; on
-- fast records the rate sets how long it must be): a change after that is another event. Its
-- ends are the highest and the lowest level (for a filling the lowest and the highest) within
-- the run widened by the reach, the widening stopping where the level turns the
-- other way by more than the noise; while driving, the ends are moved in over the steps of road
-- consumption (a step slower than 120 L/h or a trend slower than 60 L/h); standing (for a
-- filling always), the ramp
-- runs from where the level leaves the band of the still stretch before it (the medians and
-- spread of the raw levels within twice the reach, up to a turn) to where it enters that of
-- the stretch after, and the amount is the difference of those two medians. It is kept when its
-- net change exceeds the sensor noise, when it starts after the start edge of its piece, and,
-- if the vehicle drove during a discharge, when the change over at least 10 minutes still
-- makes 120 L/h (a coarse sensor drops a few litres at once while driving).
-- The start edge of a piece is its first sample and those next to it on which the trend runs
-- at half an event's rate or more: a change there has no data before it to be judged by (nor
-- whether it began in the silence), so it is no event of its own, and the level beyond it
-- stands for the edge: in the level row at the data's first sample, and across a silence. A
-- change running up to a piece's end is seen from its start: it is an event told from what the
-- data shows up to the end (a theft the tracker went silent right after, or one in the data's
-- last minute), and the level after it stands for the end.
--
-- Across a silence the levels before and after (the medians of the samples within the reach
-- of it, after an event that ran up to it, beyond one at the start of the piece after) are
-- compared: a rise of more than the noise is a
-- filling, a fall of more than the noise a discharge when the vehicle stood at both ends within
-- 200 m of one place. Such an event starts at the last sample before the silence, lasts the
-- silence and is marked across_gap; a change within the noise across it, right after an event
-- that ran up to the silence with few samples after it, is that event's (the level after the
-- silence is the better reading of where it ended), and so is a change its way of any size
-- when the level still ran so at the last record before the silence. The report filters the amounts by its own
-- minimum.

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
-- The times rise, so the bounds are found by halving: the cost is that of the window, not of
-- the distance to the series' ends (an event near the start of a month's series would otherwise
-- walk the month).
CREATE OR REPLACE FUNCTION api.fuel_median(ts integer[], raw double precision[], first integer, last integer, t_from integer,
                                           t_to integer)
RETURNS double precision
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    a integer := first;
    b integer := last + 1;
    c integer;
    z integer;
BEGIN
    -- a: the first sample at or after t_from; z: the last at or before t_to.
    WHILE a < b LOOP
        c := (a + b) / 2;
        IF ts[c] < t_from THEN a := c + 1; ELSE b := c; END IF;
    END LOOP;
    z := a - 1;
    b := last + 1;
    WHILE z + 1 < b LOOP
        c := (z + 1 + b) / 2;
        IF ts[c] <= t_to THEN z := c; ELSE b := c; END IF;
    END LOOP;
    IF z < a THEN
        RETURN NULL;
    END IF;
    RETURN (SELECT percentile_cont(0.5) WITHIN GROUP (ORDER BY raw[g]) FROM generate_series(a, z) g);
END
$$;

-- Of the samples first .. last (a piece between silences, or the data's edge), the first one
-- (at_start) or the last one not on an event running at that edge (ramp: the trend at half an
-- event's rate or more). Such an event has no data on that side to be judged by, so it is no
-- event of its own; the level beyond it keeps the level rows and an event across the silence
-- whole, where the level at the edge itself would read part of the way up the ramp. The pass
-- asks for a piece's start only: a change up to a piece's end is told from its start.
CREATE OR REPLACE FUNCTION api.fuel_edge(ramp boolean[], first integer, last integer, at_start boolean)
RETURNS integer
LANGUAGE plpgsql IMMUTABLE AS $$
DECLARE
    k integer;
BEGIN
    IF at_start THEN
        -- the first sample goes with the ramp after it: its trend may be read from a
        -- window of two samples, whose medians can agree (records a few seconds late)
        k := first;
        WHILE k < last AND (ramp[k] OR (k = first AND ramp[k + 1])) LOOP
            k := k + 1;
        END LOOP;
    ELSE
        k := last;
        WHILE k > first AND ramp[k] LOOP
            k := k - 1;
        END LOOP;
    END IF;
    RETURN k;
END
$$;

-- A tank's record that reads a level: a value, no error status, and a number (a sensor's
-- float decoded as NaN or an infinity would stand beyond every level, and a ramp's trend
-- through it would be no number).
CREATE OR REPLACE FUNCTION api.fuel_reading(v real, status smallint)
RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$
    SELECT v IS NOT NULL AND coalesce(status, 0) = 0 AND abs(v) < 'Infinity'::real
$$;

CREATE OR REPLACE FUNCTION api.fuel_event_rows(p_object integer, p_from integer, p_to integer)
RETURNS TABLE(kind integer, date_time integer, fuel_level double precision, filling_value double precision, duration integer,
              across_gap boolean)
-- Each call plans its archive read for its own object and interval: a plan made once for any
-- object (as a session gets after a few calls) reads the whole table's interval. A month of
-- 10 s records sorts in memory rather than on disk.
LANGUAGE plpgsql STABLE SET plan_cache_mode = force_custom_plan SET work_mem = '64MB' AS $$
DECLARE
    fill_rate constant double precision := 60;         -- L/h, standing
    drain_rate constant double precision := 30;        -- L/h, standing
    drive_drain_rate constant double precision := 120; -- L/h, driving
    drive_window constant integer := 600;              -- s
    longest_step constant integer := 600;              -- s, of the steps that set the reach
    level_reach constant integer := 60;                -- s, the median either side (at least a sample)
    still_distance constant double precision := 200;   -- m
    margin constant integer := 3600;                   -- s read beyond either end
    read_from integer;
    read_to integer;
    shortest_still constant integer := 300;            -- s, a still stretch that splits a run
    use150 boolean;
    use151 boolean;
    noise double precision;
    nz double precision[];                            -- the noise at each sample
    wide boolean[];
    noise_window constant integer := 15;              -- samples either side whose spread may raise it
    med double precision[];
    resolution constant double precision := 1;         -- L a tank, the least noise a sensor shows
    spread_share constant double precision := 0.9;     -- of the standing samples, those whose spread sets the noise
    spread_scale constant double precision := 2.4;     -- from that quantile to the span of the readings
    ts integer[];
    raw double precision[];
    tank150 double precision[];
    tank151 double precision[];
    devs double precision[];
    devs_all double precision[];
    dv double precision[];
    moving boolean[];
    xs double precision[];
    ys double precision[];
    piece integer[] := '{}';
    pfirst integer[] := '{}';
    plast integer[] := '{}';
    estart integer[] := '{}';
    eend integer[] := '{}';
    lo integer[] := '{}';
    hi integer[] := '{}';
    lv double precision[];
    trend double precision[];
    ramp boolean[];
    half integer;
    pe integer;
    qb integer;
    keep_rate double precision;
    per integer[];
    hf integer[];
    tu bigint[];
    chg integer[];
    n integer;
    f integer;
    l integer;
    i integer;
    j integer;
    k integer;
    p integer;
    q integer;
    lim integer;
    still_from integer := 1;
    still_min double precision;
    still_max double precision;
    pause_from integer := 1;
    pause_min double precision;
    pause_max double precision;
    run_peak double precision;
    piece_start integer := 1;
    last_end integer := 0;
    run_kind integer := 0;
    run_a integer;
    run_b integer;
    ending boolean;
    drove boolean;
    rate double precision;
    ext double precision;
    amount double precision;
    before double precision;
    first_level double precision;
    last_level double precision;
    band double precision;
    floor_band double precision;
    d double precision;
    e_kind integer[] := '{}';
    e_time integer[] := '{}';
    e_level double precision[] := '{}';
    e_amount double precision[] := '{}';
    e_span integer[] := '{}';
    e_gap boolean[] := '{}';
    after double precision;
    span integer;
    short_after boolean;
    near boolean;
    lk_short boolean := false;
    lk_kind integer;
    lk_p integer;
    lk_q integer;
    lk_idx integer;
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

    -- The samples of the interval and of a margin either side: a reading at either end of the
    -- interval is judged with its neighbours, as any other. A silence over either end is read
    -- whole, with the margin beyond it: a change across the silence belongs to the interval of
    -- its last record before, and the other interval's level row takes the level after it (a
    -- night without records would otherwise hide a theft in it from both days).
    SELECT least(p_from - margin, max(m.time_unix) - margin) INTO read_from
      FROM archive.master_table m
     WHERE m.id_object = p_object AND m.time_unix < p_from
       AND (NOT use150 OR api.fuel_reading(m.sens_150, m.status_150))
       AND (NOT use151 OR api.fuel_reading(m.sens_151, m.status_151));
    SELECT greatest(p_to + margin, min(m.time_unix) + margin) INTO read_to
      FROM archive.master_table m
     WHERE m.id_object = p_object AND m.time_unix >= p_to
       AND (NOT use150 OR api.fuel_reading(m.sens_150, m.status_150))
       AND (NOT use151 OR api.fuel_reading(m.sens_151, m.status_151));
    SELECT array_agg(x.t), array_agg(x.a + x.b), array_agg(x.a), array_agg(x.b), array_agg(x.moving), array_agg(x.px), array_agg(x.py)
      INTO ts, raw, tank150, tank151, moving, xs, ys
      FROM (SELECT DISTINCT ON (m.time_unix) m.time_unix AS t,
                   (CASE WHEN use150 THEN m.sens_150 ELSE 0 END)::double precision AS a,
                   (CASE WHEN use151 THEN m.sens_151 ELSE 0 END)::double precision AS b,
                   coalesce(m.sens_3, 0) > 5 AS moving,
                   m.sens_1::double precision AS px, m.sens_2::double precision AS py
              FROM archive.master_table m
             WHERE m.id_object = p_object AND m.time_unix >= read_from AND m.time_unix < read_to
               AND (NOT use150 OR api.fuel_reading(m.sens_150, m.status_150))
               AND (NOT use151 OR api.fuel_reading(m.sens_151, m.status_151))
             ORDER BY m.time_unix, m.id_time DESC) x;
    n := coalesce(array_length(ts, 1), 0);
    -- f .. l: the samples of the interval itself.
    f := 1;
    WHILE f <= n AND ts[f] < p_from LOOP
        f := f + 1;
    END LOOP;
    l := f - 1;
    WHILE l < n AND ts[l + 1] < p_to LOOP
        l := l + 1;
    END LOOP;
    IF l < f THEN
        RETURN;
    END IF;

    -- The record period of each sample: the median of the steps of up to 5 records either
    -- side (of those up to 10 minutes), so that the windows follow the period where it changes
    -- within the data. Mostly the steps of a window are all alike (those over 10 minutes
    -- counted alike): there it is that step, and the median is taken only within 4 samples of
    -- a step unlike the one before (chg). Where one step in 18 or more changes (records a few
    -- seconds late), those samples are half of all or more, and one pass over all is cheaper.
    SELECT array_agg(c ORDER BY c)
      INTO chg
      FROM generate_series(2, n - 1) c
     WHERE least(ts[c + 1] - ts[c], longest_step + 1) <> least(ts[c] - ts[c - 1], longest_step + 1);
    IF 18 * coalesce(cardinality(chg), 0) > n THEN
        SELECT array_agg((SELECT coalesce(percentile_disc(0.5) WITHIN GROUP (ORDER BY ts[s + 1] - ts[s]), 0)
                            FROM generate_series(greatest(1, g - 5), least(n - 1, g + 4)) s
                           WHERE ts[s + 1] - ts[s] <= longest_step) ORDER BY g)
          INTO per
          FROM generate_series(1, n) g;
    ELSE
        SELECT array_agg(CASE WHEN ts[b + 1] - ts[b] <= longest_step THEN ts[b + 1] - ts[b] ELSE 0 END ORDER BY g)
          INTO per
          FROM generate_series(1, n) g, LATERAL (SELECT least(n - 1, g + 4) AS b) w;
        FOR j, k IN SELECT z.g, (SELECT coalesce(percentile_disc(0.5) WITHIN GROUP (ORDER BY ts[s + 1] - ts[s]), 0)
                                   FROM generate_series(greatest(1, z.g - 5), least(n - 1, z.g + 4)) s
                                  WHERE ts[s + 1] - ts[s] <= longest_step)
                      FROM (SELECT DISTINCT c + o AS g FROM unnest(chg) c, generate_series(-4, 4) o WHERE c + o BETWEEN 1 AND n) z LOOP
            per[j] := k;
        END LOOP;
    END IF;
    -- The reach of each sample, and pieces between silences (steps longer than the reach, over
    -- which no trend can be judged): a step is a silence against the longer period of its two
    -- ends, so the first record every 5 min after records every 10 s ends no silence. The
    -- trend's window is 2 periods (at least 120 s) either side at the local period: its frame
    -- is taken on a time axis counted in those windows, in millionths (rounded down, so that a
    -- record just on the window's end stays in).
    tu[1] := 0;
    piece[1] := 1;
    pfirst[1] := 1;
    FOR i IN 2 .. n LOOP
        -- A step the records after it go on at (a short stop recorded every 5 min between
        -- drives recorded every 10 s) is the period changing, no silence.
        piece[i] := piece[i - 1] + (ts[i] - ts[i - 1] > greatest(120, 4 * greatest(per[i - 1], per[i]))
                                    AND (i = n OR ts[i] - ts[i - 1] > 4 * (ts[i + 1] - ts[i])))::integer;
        IF piece[i] <> piece[i - 1] THEN
            plast[piece[i - 1]] := i - 1;
            pfirst[piece[i]] := i;
        END IF;
        -- a step longer than the window, within a piece (a short stop recorded every few
        -- minutes), counts as one window, so that the trend sees across it
        tu[i] := tu[i - 1] + (ts[i] - ts[i - 1])::bigint * 1000000 / greatest(120, 2 * greatest(per[i - 1], per[i]), ts[i] - ts[i - 1]);
    END LOOP;
    plast[piece[n]] := n;
    -- The median's window is counted in samples, at least one either side, and keeps its
    -- size at a piece's ends by leaning inward: one wrong reading on the first or the last
    -- record of the data is outvoted there as anywhere else.
    -- Towards a piece's end the window shrinks to the samples left after it (at least three
    -- samples): the level there is what the data shows up to its end, so that a change in the
    -- last minute before a silence or the data's end reads whole, and one wrong last reading
    -- is still outvoted.
    FOR i IN 1 .. n LOOP
        half := greatest(1, round(level_reach::double precision / greatest(per[i], 1))::integer);
        hf[i] := half;
        IF plast[piece[i]] - i < half THEN
            k := plast[piece[i]];
            j := greatest(pfirst[piece[i]], i - greatest(k - i, 2 - (k - i)));
        ELSE
            j := greatest(pfirst[piece[i]], i - half);
            k := least(plast[piece[i]], j + 2 * half);
            j := greatest(pfirst[piece[i]], k - 2 * half);
        END IF;
        lo[i] := j;
        hi[i] := k;
    END LOOP;
    SELECT array_agg((SELECT percentile_cont(0.5) WITHIN GROUP (ORDER BY raw[r]) FROM generate_series(lo[g], hi[g]) r) ORDER BY g)
      INTO med
      FROM generate_series(1, n) g;
    -- The noise is each sensor's own, the span of its readings about the median of each three
    -- in a row where the vehicle stands (a ramp keeps its readings, so events add nothing to
    -- it), taken at the quantile that leaves out wrong readings: for readings spread evenly
    -- over a span, 0.9 of the deviations lie within 0.47 of it. With too few standing samples
    -- all are taken; a sensor shows at least its resolution. The tanks' noises add up.
    noise := 0;
    FOR k IN 0 .. 1 LOOP
        CONTINUE WHEN (k = 0 AND NOT use150) OR (k = 1 AND NOT use151);
        -- dv: each sample's deviation from the median of the three around it, -1 at a piece's
        -- ends (an array without NULLs: an element of one with NULLs is found by walking it).
        SELECT array_agg(CASE WHEN g > 1 AND g < n AND piece[g - 1] = piece[g + 1]
                              THEN abs(v[g] - (v[g - 1] + v[g] + v[g + 1] - greatest(v[g - 1], v[g], v[g + 1])
                                               - least(v[g - 1], v[g], v[g + 1]))) ELSE -1 END ORDER BY g)
          INTO dv
          FROM (SELECT CASE WHEN k = 0 THEN tank150 ELSE tank151 END AS v) t, generate_series(1, n) g;
        SELECT array_agg(dv[g]) FILTER (WHERE NOT moving[g]), array_agg(dv[g])
          INTO devs, devs_all
          FROM generate_series(2, n - 1) g
         WHERE dv[g] >= 0;
        IF coalesce(cardinality(devs), 0) < 20 THEN
            devs := devs_all;
        END IF;
        -- Of many samples the 0.9 quantile, on which the scale to the span is worked out (a
        -- higher one reads the rare far deviations of evenly spread noise, and the span twice
        -- over); of a few the quantile still leaves out one wrong reading.
        SELECT coalesce(spread_scale * percentile_cont(least(spread_share, 1 - 1.0 / cardinality(devs))) WITHIN GROUP (ORDER BY x), 0)
          INTO band
          FROM unnest(devs) x;
        noise := noise + greatest(resolution, band);
        -- A sensor's spread may change within the interval (one that turns noisy for a while):
        -- where of the standing samples within 15 either side more than twice the share the
        -- quantile leaves out spread half as wide again as the whole interval's (more than
        -- evenly spread noise does by chance), the sample lies in a noisy stretch, whose noise is the
        -- quantile of those stretches' samples that spread at all (beyond the resolution: the
        -- quiet records either side would read it low). Counted in samples, so that a change
        -- read by a quiet sensor keeps its own noise a few records before the sensor turns
        -- noisy.
        SELECT array_agg(coalesce(z.share, 0) > 2 * (1 - spread_share) ORDER BY z.g)
          INTO wide
          FROM (SELECT g, avg((spread_scale * dv[g] > 1.5 * greatest(resolution, band))::integer) FILTER (WHERE dv[g] >= 0 AND NOT moving[g])
                              OVER (ORDER BY g ROWS BETWEEN noise_window PRECEDING AND noise_window FOLLOWING) AS share
                  FROM generate_series(1, n) g) z;
        SELECT coalesce(spread_scale * percentile_cont(spread_share) WITHIN GROUP (ORDER BY dv[g]), 0)
          INTO d
          FROM generate_series(1, n) g
         WHERE wide[g] AND spread_scale * dv[g] > resolution AND NOT moving[g];
        SELECT array_agg(coalesce(nz[g], 0) + greatest(resolution, band, CASE WHEN wide[g] THEN d ELSE 0 END) ORDER BY g)
          INTO nz
          FROM generate_series(1, n) g;
    END LOOP;

    -- Records further apart than the median's reach have minutes between them, so a real
    -- change may show on one record only: there a reading is outvoted only when the other two
    -- of its window agree with each other (a lone wrong reading, not the bottom of a dip),
    -- within twice the noise: the difference of two readings, the noise of the few samples
    -- of such records reading as little as half the span.
    SELECT array_agg(CASE WHEN per[g] > level_reach AND hi[g] - lo[g] = 2
                               AND abs(raw[CASE WHEN g = lo[g] THEN g + 1 ELSE lo[g] END]
                                       - raw[CASE WHEN g = hi[g] THEN g - 1 ELSE hi[g] END]) > 2 * nz[g]
                          THEN raw[g]
                          -- a piece's last reading that goes on as the two before it went is
                          -- the level the data ends on (a ramp up to the end); one off that
                          -- course is outvoted by the window (the change of step of three
                          -- readings spreads over twice their span, nearly all of it within
                          -- one and a half)
                          WHEN g = plast[piece[g]] AND g - pfirst[piece[g]] >= 2
                               AND sign(raw[g] - raw[g - 1]) * sign(raw[g - 1] - raw[g - 2]) > 0
                               AND abs((raw[g] - raw[g - 1]) - (raw[g - 1] - raw[g - 2])) <= 1.5 * nz[g]
                          THEN raw[g]
                          -- before a silence, a last reading on the level after it, the one
                          -- before it already off the level before by more than a reading's
                          -- noise (half the span), is the end of a ramp the records saw, not a
                          -- wrong reading: the level after the silence bears it out
                          WHEN g = plast[piece[g]] AND g < n AND g - pfirst[piece[g]] >= 2
                               AND abs(raw[g] - med[g + 1]) <= nz[g]
                               AND (raw[g - 1] - med[g - 2]) * sign(raw[g] - med[g - 2]) > nz[g] / 2
                               AND (raw[g] - raw[g - 1]) * sign(raw[g] - med[g - 2]) > 0
                          THEN raw[g]
                          ELSE med[g]
                     END ORDER BY g)
      INTO lv
      FROM generate_series(1, n) g;
    SELECT array_agg(z.slope ORDER BY z.ord)
      INTO trend
      FROM (SELECT u.ord, coalesce(regr_slope(u.uv, u.ut::double precision) OVER w * 3600, 0) AS slope
              FROM unnest(ts, lv, piece, tu) WITH ORDINALITY AS u(ut, uv, upc, uu, ord)
            WINDOW w AS (PARTITION BY u.upc ORDER BY u.uu RANGE BETWEEN 1000000 PRECEDING AND 1000000 FOLLOWING)) z;

    -- The events are kept until the end: an event that reaches over the first sample of the
    -- interval or on over its last gives the level row there its level beyond the event, so
    -- that the level rows and the events add up.
    SELECT array_agg(trend[g] <= -(CASE WHEN moving[g] THEN drive_drain_rate ELSE drain_rate END) / 2
                     OR trend[g] >= fill_rate / 2 ORDER BY g)
      INTO ramp
      FROM generate_series(1, n) g;
    -- estart .. eend: the samples of each piece beyond an event running at its start. An event
    -- running up to its end is seen from its start: it is told from what the data shows (a
    -- theft the tracker went silent right after, or one in the data's last minute).
    FOR g IN 1 .. piece[n] LOOP
        estart[g] := api.fuel_edge(ramp, pfirst[g], plast[g], true);
        eend[g] := plast[g];
    END LOOP;
    first_level := lv[CASE WHEN f = pfirst[piece[f]] THEN estart[piece[f]] ELSE f END];
    last_level := lv[CASE WHEN l = plast[piece[l]] THEN eend[piece[l]] ELSE l END];

    -- i = n + 1 only closes the last run.
    FOR i IN 1 .. n + 1 LOOP
        noise := nz[least(i, n)];
        -- still_from .. i - 1: the samples since the level last left a band of a third of the
        -- noise.
        IF i <= n THEN
            IF i = 1 OR piece[i] <> piece[i - 1] OR greatest(still_max, lv[i]) - least(still_min, lv[i]) > noise / 3 THEN
                still_from := i;
                still_min := lv[i];
                still_max := lv[i];
            ELSE
                still_min := least(still_min, lv[i]);
                still_max := greatest(still_max, lv[i]);
            END IF;
            -- pause_from .. i: within a run, the samples up to i back to where the level
            -- leaves a band of the noise, no further than a pause's length. Counted back from
            -- i, so that the tail of the ramp before, entering the band, does not set where it
            -- starts.
            IF run_kind <> 0 AND piece[i] = piece[run_a] THEN
                pause_from := i;
                pause_min := lv[i];
                pause_max := lv[i];
                WHILE pause_from > run_a AND ts[i] - ts[pause_from] < greatest(shortest_still, 2 * per[i])
                      AND greatest(pause_max, lv[pause_from - 1]) - least(pause_min, lv[pause_from - 1]) <= noise LOOP
                    pause_from := pause_from - 1;
                    pause_min := least(pause_min, lv[pause_from]);
                    pause_max := greatest(pause_max, lv[pause_from]);
                END LOOP;
            END IF;
        END IF;
        IF run_kind <> 0 THEN
            IF i > n OR piece[i] <> piece[i - 1] THEN
                ending := true;
            ELSIF still_from > run_a AND ts[i] - ts[still_from] >= greatest(shortest_still, 2 * per[i])
                  AND abs(lv[i] - lv[still_from]) * 3600 / (ts[i] - ts[still_from]) < drain_rate / 2 THEN
                -- the level has stood still after the run: the run ends there, and a change
                -- after it is another event
                ending := true;
            ELSIF pause_from > run_a AND pause_from <= i - 2 AND ts[i] - ts[pause_from] >= 2 * per[i]
                  AND run_peak >= (CASE WHEN run_kind > 0 THEN 2 ELSE 4 END) * noise * 3600 / (ts[i] - ts[pause_from]) THEN
                -- a fast run (a filling from a pump) paused for two records or more, the
                -- level kept within the noise, far slower than the run went: two events (the
                -- rate, not a fixed length, keeps the noisy medians of a ramp on fast records
                -- from reading as a pause; a pump's run twice as fast will do, as a noisy
                -- sensor hides the pause's flatness; a slow siphon read in whole litres
                -- stands as long between steps)
                ending := true;
            ELSE
                rate := CASE WHEN moving[i] THEN drive_drain_rate ELSE drain_rate END;
                IF (run_kind < 0 AND trend[i] <= -rate / 2) OR (run_kind > 0 AND trend[i] >= fill_rate / 2) THEN
                    run_b := i;
                    run_peak := greatest(run_peak, trend[i] * run_kind);
                    ending := false;
                ELSE
                    -- a flat or noisy stretch inside the run, unless it turns the other way
                    ending := ts[i] - ts[run_b] > greatest(120, 4 * greatest(per[run_b], per[i]))
                              OR (run_kind < 0 AND trend[i] >= fill_rate)
                              OR (run_kind > 0 AND trend[i] <= -rate);
                END IF;
            END IF;
            IF ending THEN
                -- judged by the noisier of the run's start and its end
                noise := greatest(noise, nz[run_a]);
                -- The run widened by the reach, and further while the trend still goes its way
                -- and the vehicle keeps standing or driving (a slow ramp whose first minutes the
                -- noise hid), within its piece, after the last event and up to i; never over a
                -- turn of the level the other way by more than the noise (an event just before
                -- or after, such as a refuel minutes after a theft).
                -- never back over the start edge of the piece: its change is the edge's,
                -- told by the level rows or the event across the silence
                lim := greatest(piece_start, last_end, estart[piece[run_a]]);
                keep_rate := CASE WHEN run_kind > 0 THEN fill_rate
                                  WHEN moving[run_a] THEN drive_drain_rate ELSE drain_rate END / 2;
                j := run_a;
                ext := lv[run_a];
                WHILE j > lim
                      AND (ts[j - 1] >= ts[run_a] - greatest(120, 4 * greatest(per[run_a], per[j - 1])) OR (trend[j - 1] * run_kind >= keep_rate AND (run_kind > 0 OR moving[j - 1] = moving[run_a])))
                      AND (lv[j - 1] - ext) * run_kind <= noise LOOP
                    j := j - 1;
                    IF (lv[j] - ext) * run_kind < 0 THEN
                        ext := lv[j];
                    END IF;
                END LOOP;
                k := run_b;
                ext := lv[run_b];
                WHILE k < least(i, n) AND piece[k + 1] = piece[run_b]
                      AND (ts[k + 1] <= ts[run_b] + greatest(120, 4 * greatest(per[run_b], per[k + 1])) OR (trend[k + 1] * run_kind >= keep_rate AND (run_kind > 0 OR moving[k + 1] = moving[run_b])))
                      AND (lv[k + 1] - ext) * run_kind >= -noise LOOP
                    k := k + 1;
                    IF (lv[k] - ext) * run_kind > 0 THEN
                        ext := lv[k];
                    END IF;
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
                -- A rise that stays is a filling whatever the speed reads (a queue creeping
                -- at the pump, a wandering fix): only a fall is judged against the road.
                drove := false;
                FOR g IN p .. q LOOP
                    drove := drove OR (run_kind < 0 AND moving[g]);
                END LOOP;
                before := lv[p];
                after := lv[q];
                short_after := false;
                IF NOT drove THEN
                    -- Standing: the levels of the still stretches either side, the medians of
                    -- twice the reach beyond p and q up to where the level leaves p's or q's by more
                    -- than the noise (the next event's ramp stays out). The ramp runs from
                    -- where the level leaves the band of the samples of the stretch before to
                    -- where it enters that of the stretch after.
                    j := p;
                    WHILE j > lim AND ts[j - 1] >= ts[p] - 2 * greatest(120, 4 * greatest(per[p], per[j - 1])) AND abs(lv[j - 1] - lv[p]) <= noise LOOP
                        j := j - 1;
                    END LOOP;
                    k := q;
                    WHILE k < n AND piece[k + 1] = piece[q] AND ts[k + 1] <= ts[q] + 2 * greatest(120, 4 * greatest(per[q], per[k + 1])) AND abs(lv[k + 1] - lv[q]) <= noise LOOP
                        k := k + 1;
                    END LOOP;
                    -- A stretch cut short by the event before (or after) holds too few samples
                    -- for a level (counted at the longer period of its ends: records every few
                    -- minutes before a change to seconds are no short stretch): it takes those on its other side within the noise, the
                    -- rest of the pause between the two.
                    pe := p;
                    IF p - j < 2 * least(hf[p], hf[j]) THEN
                        WHILE pe < q AND abs(lv[pe + 1] - lv[p]) <= noise LOOP
                            pe := pe + 1;
                        END LOOP;
                    END IF;
                    qb := q;
                    -- up to the piece's end with few samples after it: the level after it is
                    -- read from those few (a silence after it may tell it better, below)
                    short_after := k = plast[piece[q]] AND k - q < 2 * least(hf[q], hf[k]);
                    IF k - q < 2 * least(hf[q], hf[k]) THEN
                        WHILE qb > pe AND abs(lv[qb - 1] - lv[q]) <= noise LOOP
                            qb := qb - 1;
                        END LOOP;
                    END IF;
                    SELECT percentile_cont(0.5) WITHIN GROUP (ORDER BY raw[g]) INTO before FROM generate_series(j, pe) g;
                    SELECT percentile_cont(0.5) WITHIN GROUP (ORDER BY raw[g]) INTO after FROM generate_series(qb, k) g;
                    -- up to the data's end the level after it is where the data ends (the
                    -- level row's), the median of those few samples reading part of the ramp
                    IF short_after AND k = n THEN
                        after := lv[k];
                    END IF;
                    -- The last sample within the band before and the first within the band
                    -- after: a noise peak in a still stretch stops neither. The band is the
                    -- spread of the stretch without its far end, at most the noise: the first
                    -- sample of the next ramp, within the noise of the stretch, widens it no
                    -- further. A run that crosses half the noise within a record takes at least
                    -- that as the band (the most a level read from a few readings lies off the
                    -- still level): the few readings of a stretch may spread less than the
                    -- sensor does, and a level within it is no more than a record up the ramp.
                    floor_band := CASE WHEN run_peak * per[p] / 3600 >= noise / 2 THEN noise / 2 ELSE 0 END;
                    SELECT greatest(floor_band, least(noise, max(abs(raw[g] - before)))) INTO band
                      FROM generate_series(CASE WHEN pe - j >= 2 THEN j + 1 ELSE j END, pe) g;
                    SELECT coalesce(max(g), p) INTO j FROM generate_series(p, q) g WHERE abs(lv[g] - before) <= band;
                    SELECT greatest(floor_band, least(noise, max(abs(raw[g] - after)))) INTO band
                      FROM generate_series(qb, CASE WHEN k - qb >= 2 THEN k - 1 ELSE k END) g;
                    SELECT coalesce(min(g), q) INTO k FROM generate_series(j, q) g WHERE abs(lv[g] - after) <= band;
                    p := j;
                    q := greatest(k, j);
                END IF;
                amount := abs(after - before);
                span := ts[q] - ts[p];
                -- Judged only with data on either side: a change on the first samples of a
                -- piece is the piece's edge, whose change the level rows and an event across the
                -- silence take. The change's own start counts, not the run's: noise may start a
                -- run on the edge that goes on into a theft minutes later.
                IF q > p AND amount > noise
                   AND (NOT drove OR amount * 3600 / greatest(span, drive_window) >= drive_drain_rate)
                   AND p >= estart[piece[p]] AND run_b <= eend[piece[run_b]] THEN
                    lk_short := short_after;
                    lk_kind := run_kind;
                    lk_p := p;
                    lk_q := q;
                    lk_idx := 0;
                    IF p >= f AND p <= l THEN
                        e_kind := e_kind || run_kind;
                        e_time := e_time || ts[p];
                        e_level := e_level || before;
                        e_amount := e_amount || amount;
                        e_span := e_span || span;
                        e_gap := e_gap || false;
                        lk_idx := cardinality(e_kind);
                        IF p = f THEN
                            first_level := before;
                        END IF;
                    ELSIF p < f AND q >= f THEN
                        -- the previous interval's
                        first_level := after;
                    END IF;
                    IF p <= l AND q >= l THEN
                        last_level := after;
                    END IF;
                    last_end := q;
                END IF;
                run_kind := 0;
            END IF;
        END IF;
        EXIT WHEN i > n;

        IF i > 1 AND piece[i] <> piece[i - 1] THEN
            -- The levels either side: the medians of the samples within the reach of the silence,
            -- after an event that ran up to it and beyond one that starts the piece after it.
            before := api.fuel_median(ts, raw, greatest(piece_start, last_end), i - 1, ts[eend[piece[i - 1]]] - greatest(120, 4 * per[eend[piece[i - 1]]]), ts[eend[piece[i - 1]]]);
            after := api.fuel_median(ts, raw, i, n, ts[estart[piece[i]]], ts[estart[piece[i]]] + greatest(120, 4 * per[estart[piece[i]]]));
            d := after - before;
            noise := greatest(nz[i - 1], nz[i]);
            near := NOT moving[i - 1] AND NOT moving[i]
                    AND sqrt(((xs[i] - xs[i - 1]) * cos(radians(ys[i] * 1e-7))) ^ 2 + (ys[i] - ys[i - 1]) ^ 2)
                        * 1e-7 * 111320 <= still_distance;
            IF lk_short AND piece[lk_q] = piece[i - 1] AND (lk_kind > 0 OR near)
               AND (abs(d) <= noise OR (sign(d) = lk_kind AND ramp[i - 1])) THEN
                -- An event ran up to the silence, its level after read from its last few
                -- samples: the level after the silence, within the noise of that, is the
                -- better reading of where it ended.
                IF lk_idx > 0 THEN
                    e_amount[lk_idx] := e_amount[lk_idx] + lk_kind * d;
                    -- still running at the last record before the silence: it ran up to it
                    IF ramp[i - 1] AND sign(d) = lk_kind THEN
                        e_span[lk_idx] := greatest(e_span[lk_idx], ts[i - 1] - e_time[lk_idx]);
                    END IF;
                END IF;
                IF l >= lk_q AND l <= i - 1 THEN
                    last_level := after;
                END IF;
                IF lk_p < f AND f >= lk_q AND f <= i - 1 THEN
                    first_level := after;
                END IF;
            ELSIF d > noise OR (-d > noise AND near) THEN
                IF i - 1 >= f AND i - 1 <= l THEN
                    e_kind := e_kind || sign(d)::integer;
                    e_time := e_time || ts[i - 1];
                    e_level := e_level || before;
                    e_amount := e_amount || abs(d);
                    e_span := e_span || (ts[i] - ts[i - 1]);
                    e_gap := e_gap || true;
                    IF i > l THEN
                        last_level := after;
                    END IF;
                ELSIF i - 1 < f AND i >= f THEN
                    first_level := after;
                END IF;
            END IF;
            piece_start := i;
            last_end := i - 1;
            lk_short := false;
        END IF;

        IF run_kind = 0 AND i > last_end THEN
            rate := CASE WHEN moving[i] THEN drive_drain_rate ELSE drain_rate END;
            IF trend[i] <= -rate THEN
                run_kind := -1;
            ELSIF trend[i] >= fill_rate THEN
                run_kind := 1;
            END IF;
            run_a := i;
            run_b := i;
            run_peak := trend[i] * run_kind;
        END IF;
    END LOOP;

    kind := 0; date_time := ts[f]; fuel_level := first_level; filling_value := NULL; duration := 0; across_gap := false;
    RETURN NEXT;
    FOR g IN 1 .. coalesce(array_length(e_kind, 1), 0) LOOP
        kind := e_kind[g]; date_time := e_time[g]; fuel_level := e_level[g];
        filling_value := e_amount[g]; duration := e_span[g]; across_gap := e_gap[g];
        RETURN NEXT;
    END LOOP;
    IF l > f THEN
        kind := 0; date_time := ts[l]; fuel_level := last_level; filling_value := NULL; duration := 0; across_gap := false;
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
