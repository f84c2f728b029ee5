-- Map exchange formats: the links of imported OpenStreetMap elements (kind, 32-bit id) to the
-- graphic objects that stand for them.
CREATE TABLE IF NOT EXISTS public."OSM" (
    "osm_type" char NOT NULL,
    "osm_id" integer NOT NULL,
    "velt_graph_id" bigint NOT NULL,
    CONSTRAINT "OSM_pkey1" PRIMARY KEY ("osm_type", "osm_id")
);
